#!/usr/bin/env bash
# Sets everything up and runs the whole test suite; the exit status is the suite's. Extra
# arguments go to ctest (for example -R test_app to run one group).
#
# The tests that drive the real game open windows, move the pointer and press keys, so they
# always run on a virtual X display of their own, never on the desktop in front of you.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
build=${KESTRANE_BUILD_DIR:-$top/build}
# ./run.sh builds without the tests; switch them back on here.
# shellcheck disable=SC2086
"$top/scripts/setup.sh" "$build" Release -DKESTRANE_TESTS=ON ${KESTRANE_CMAKE_ARGS:-}

cd "$build"
export QT_QPA_PLATFORM=xcb
exec xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure "$@"
