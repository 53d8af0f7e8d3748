#!/usr/bin/env bash
# Sets everything up (missing Debian packages, a Release build in build/, the game's files in
# build/data) and starts the game.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/setup.sh" "$top/build" Release -DKESTRANE_TESTS=OFF

# Mouse look warps the pointer, which Wayland does not allow: run through XWayland there.
if [ "${XDG_SESSION_TYPE:-}" = "wayland" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=xcb
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "No display is available, so the game cannot open its window."
  echo "To run it on a virtual display instead:"
  echo "  xvfb-run -a -s '-screen 0 1920x1080x24' ./run.sh"
  exit 1
fi
# With no sound card the audio library would fill the terminal with its failed attempts to open
# one; the game says "no sound" once by itself.
if [ -z "$(ls -A /dev/snd 2>/dev/null)" ]; then
  export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:--alsa}" ALSOFT_LOGLEVEL="${ALSOFT_LOGLEVEL:-0}"
fi
cd "$top/build/data"
exec "$top/build/kestrane"
