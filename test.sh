#!/usr/bin/env bash
# Sets everything up and runs the whole test suite. Extra arguments go to ctest.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
build=${KESTRANE_BUILD_DIR:-$top/build}
"$top/scripts/setup.sh" "$build" Release ${KESTRANE_CMAKE_ARGS:-}

cd "$build"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure "$@"
fi
exec ctest --output-on-failure "$@"
