#!/usr/bin/env bash
# Checks that a demo recorded by the game's normal build (g++) replays with the same rules' state
# at every tick in a build of the same sources by the project's other compiler (clang, which the
# fuzz targets use). Demos of each line-up and of both sides of a duel are recorded by the normal
# build's logic tests, then replayed by the clang build's. Not part of CI: run it after a change
# that may touch the arithmetic (compiler flags, a new compiler, the maths of the rules).
#
#   scripts/replay_in_clang_build.sh [NORMAL_BUILD_DIR]   (build by default)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
normal=${1:-$top/build}
clang_build=$top/build-clang
if ! command -v clang++ >/dev/null; then
  echo "This needs clang: sudo apt-get install clang"
  exit 1
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$top" -B "$normal" -DCMAKE_BUILD_TYPE=Release -DKESTRANE_TESTS=ON >/dev/null
cmake --build "$normal" --target test_app -j"$jobs"
cmake -S "$top" -B "$clang_build" -DCMAKE_BUILD_TYPE=Release -DKESTRANE_TESTS=ON \
  -DKESTRANE_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$clang_build" --target test_app -j"$jobs"

demos=$(mktemp -d)
trap 'rm -rf "$demos"' EXIT
test=DemosAcrossBuilds.ReplayWithTheSameStateAtEveryTick
compiler() {
  "$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$1/CMakeCache.txt")" --version | head -n 1
}
echo "== recording with $(compiler "$normal")"
KESTRANE_DEMOS_RECORD_INTO=$demos "$normal/tests/test_app" --gtest_filter=$test --gtest_brief=1
echo "== replaying with $(compiler "$clang_build")"
KESTRANE_DEMOS_REPLAY_FROM=$demos "$clang_build/tests/test_app" --gtest_filter=$test --gtest_brief=1
