#!/usr/bin/env bash
# Sets everything up and runs the whole test suite; the exit status is the suite's. Extra
# arguments go to ctest (for example -R test_app to run one group).
#
#   ./test.sh --sanitize [ctest args]   the same suite built with AddressSanitizer and
#                                       UndefinedBehaviorSanitizer (in build-asan): any report,
#                                       a leak of our own included, fails the test it shows in.
#
# The tests that drive the real game open windows, move the pointer and press keys, so they
# always run on a virtual X display of their own, never on the desktop in front of you.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = --sanitize ]; then
  shift
  build=${KESTRANE_BUILD_DIR:-$top/build-asan}
  type=RelWithDebInfo
  # Figures from an instrumented build mean nothing: the benchmarks are left out of it.
  extra="-DKESTRANE_SANITIZE=ON -DKESTRANE_BENCH=OFF"
  # Reports go to the test's own output; the real game, started by the tests, inherits these.
  # intercept_tls_get_addr=0: GCC 12's runtime can take an ordinary block of dynamic thread-local
  # storage for an old glibc's header and read past it, which crashes LeakSanitizer's tracer at
  # exit now and then (fixed in later runtimes); leaks are still found without the interceptor.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:intercept_tls_get_addr=0
  export LSAN_OPTIONS=suppressions=$top/scripts/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  build=${KESTRANE_BUILD_DIR:-$top/build}
  type=Release
  extra="-DKESTRANE_SANITIZE=OFF"
fi
# ./run.sh builds without the tests; switch them back on here.
# shellcheck disable=SC2086
"$top/scripts/setup.sh" "$build" "$type" -DKESTRANE_TESTS=ON $extra ${KESTRANE_CMAKE_ARGS:-}

cd "$build"
export QT_QPA_PLATFORM=xcb
# -noreset: an X server resets whenever its last client leaves, and a game started during that
# moment cannot connect; the tests start and end the game many times in a row.
# In a private network namespace with loopback alone: what the tests host stays on this machine.
# First the logic tests (and the install checks), side by side on every core; then the tests of
# the real parts (label "real"), which share the display, the pointer and the duel's ports, one
# at a time and with the machine to themselves: they run the game in real time.
# shellcheck disable=SC2016
exec "$top/scripts/private_network.sh" \
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash -c '
    jobs=$1; shift
    status=0
    ctest --output-on-failure -j "$jobs" -LE "^real$" "$@" || status=1
    ctest --output-on-failure -L "^real$" "$@" || status=1
    exit $status
  ' test.sh "$(nproc 2>/dev/null || echo 2)" "$@"
