#!/usr/bin/env bash
# The one benchmark report: builds in Release (with the test ports, which the logic bench runs
# the game core on), then runs every benchmark on one virtual 1920 x 1080 display with software
# OpenGL and prints one figure a line, `name: value`. The machine's load average comes first and
# last: figures from a busy machine say more about the machine than about the game.
#
# Needs port 13666 free (the network round trip runs the game's own server).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRANE_BUILD_DIR:-$top/build}
# The build talks on stderr; stdout is the report alone.
"$top/scripts/setup.sh" "$build" Release -DKESTRANE_TESTS=ON >&2

benches=(render_bench frame_clock_bench logic_bench startup_bench rtt_bench)
export QT_QPA_PLATFORM=xcb
# -noreset: the start-up bench launches the game again as soon as the last one has gone, which
# an X server that resets after its last client would refuse for a moment.
exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash -c '
  set -uo pipefail
  build=$1; shift
  load() { echo "load_average: $(cut -d" " -f1 /proc/loadavg)"; }
  load
  status=0
  for b in "$@"; do
    # Only the figures; a bench that fails says why on stderr and fails the report.
    if ! "$build/$b" | grep -E "^[a-z0-9_]+: [-+0-9.eE]+$"; then
      echo "$b failed" >&2
      status=1
    fi
  done
  load
  exit $status
' bench "$build" "${benches[@]}"
