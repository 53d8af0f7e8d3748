#!/usr/bin/env bash
# The one benchmark report: builds in Release (with the test ports, which the logic bench runs
# the game core on), then runs every benchmark on one virtual 1920 x 1080 display with software
# OpenGL, and the frame clock, the steps of a frame and the floor again on a 3840 x 2160 one
# (their figures prefixed heavy_), and prints one figure a line, `name: value`. The machine's
# load average comes first and last: figures from a busy machine say more about the machine
# than about the game.
#
# Needs port 13666 free (the network round trip runs the game's own server).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRANE_BUILD_DIR:-$top/build}
# The build talks on stderr; stdout is the report alone.
"$top/scripts/setup.sh" "$build" Release -DKESTRANE_TESTS=ON >&2

benches=(render_bench floor_bench frame_clock_bench logic_bench startup_bench rtt_bench lan_bench
  demo_bench timedemo_bench blend_bench)
export QT_QPA_PLATFORM=xcb
# -noreset: the start-up bench launches the game again as soon as the last one has gone, which
# an X server that resets after its last client would refuse for a moment.
# shellcheck disable=SC2016
run_on_display() {
  local screen=$1 prefix=$2
  shift 2
  # In a private network namespace: the game the round trip hosts stays on this machine.
  "$top/scripts/private_network.sh" xvfb-run -a -s "-screen 0 ${screen}x24 -noreset" bash -c '
    set -uo pipefail
    build=$1 prefix=$2; shift 2
    status=0
    for b in "$@"; do
      # Only the figures; a bench that fails says why on stderr and fails the report.
      # shellcheck disable=SC2086
      if ! "$build/"$b | grep -E "^[a-z0-9_]+: [-+0-9.eE]+$" | sed "s/^/$prefix/"; then
        echo "$b failed" >&2
        status=1
      fi
    done
    exit $status
  ' bench "$build" "$prefix" "$@"
}

load() { echo "load_average: $(cut -d" " -f1 /proc/loadavg)"; }
status=0
load
run_on_display 1920x1080 "" "${benches[@]}" || status=1
# A display so large that a frame costs the software rasteriser more than a tick: the tick must
# keep its pace, and a network client must still send one block per tick.
run_on_display 3840x2160 heavy_ "render_bench --steps" floor_bench frame_clock_bench \
  "frame_clock_bench --client" || status=1
load
exit $status
