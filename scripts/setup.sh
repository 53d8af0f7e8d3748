#!/usr/bin/env bash
# Shared set-up of ./run.sh and ./test.sh: install what is missing, then build.
# Usage: scripts/setup.sh BUILD_DIR BUILD_TYPE [extra cmake args...]
#        scripts/setup.sh --packages-only   (install what is missing, build nothing)
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
packages_only=false
if [ "${1:-}" = --packages-only ]; then
  packages_only=true
  shift
fi
build=${1:-$top/build}
type=${2:-Release}
shift 2 || true

# Every Debian package the game, its tests and its tools need.
packages=(
  build-essential cmake pkg-config
  qt6-base-dev libqt6opengl6-dev libgl-dev libgl1-mesa-dri libx11-dev libxcb1-dev libxcb-shm0-dev
  libassimp-dev libjpeg-dev libstb-dev zlib1g-dev
  libopenal-dev libopenal1 libsndfile1-dev
  libgtest-dev
  xvfb xauth xdotool imagemagick iproute2
  dpkg-dev desktop-file-utils appstream lintian
  fonts-liberation fonts-dejavu-core
)

missing=()
if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "Not a Debian-based system: make sure the equivalents of these are installed:"
  echo "  ${packages[*]}"
  packages=()
fi
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || true
    apt-get install -y --no-install-recommends "${missing[@]}"
  else
    echo "These packages are missing. Install them, then run this again:"
    echo "  sudo apt-get install ${missing[*]}"
    exit 1
  fi
fi

$packages_only && exit 0

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
cmake --build "$build" -j"$jobs"
