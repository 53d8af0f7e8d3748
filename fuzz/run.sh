#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for SECONDS from the seed corpus kept here. Exits non-zero on any crash or
# sanitizer report. New inputs found go to fuzz/out/<target>, never into the seed corpus.
#
#   fuzz/run.sh [SECONDS [TARGET...]]   TARGET: x_mesh, texture, net_stream, wave,
#                                       lan_announcement or demo (all if none)
#
# FUZZ_OPTIONS adds libFuzzer flags, which win over the ones here, e.g.
#   FUZZ_OPTIONS="-timeout=1 -rss_limit_mb=2048" fuzz/run.sh 600 texture
set -euo pipefail
seconds=${1:-60}
shift || true
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-fuzz
out=$top/fuzz/out

if ! command -v clang++ >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "ok installed"; then
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends clang libclang-rt-14-dev
  else
    echo "Fuzzing needs clang and its runtime: sudo apt-get install clang libclang-rt-14-dev"
    exit 1
  fi
fi
"$top/scripts/setup.sh" --packages-only
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRANE_FUZZ=ON \
  -DKESTRANE_TESTS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
all=(x_mesh texture net_stream wave lan_announcement demo)
targets=()
for name in "${@:-${all[@]}}"; do
  name=${name#fuzz_}
  if [[ " ${all[*]} " != *" $name "* ]]; then
    echo "No fuzz target '$name'; there are: ${all[*]}"
    exit 2
  fi
  targets+=("fuzz_$name")
done
cmake --build "$build" --target "${targets[@]}" -j"$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$top/fuzz/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in "${targets[@]}"; do
  corpus=${t#fuzz_}
  mkdir -p "$out/$corpus"
  echo "== $t for ${seconds}s"
  # shellcheck disable=SC2086 # the options are split into flags on purpose
  if ! "$build/fuzz/$t" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 \
      -artifact_prefix="$out/$corpus-" ${FUZZ_OPTIONS:-} "$out/$corpus" "$top/fuzz/corpus/$corpus" \
      > "$out/$corpus.log" 2>&1; then
    echo "!! $t failed; see $out/$corpus.log"
    tail -n 40 "$out/$corpus.log"
    status=1
  else
    grep -E "^Done|stat::number_of_executed_units" "$out/$corpus.log" | tail -n 1 || true
    # Coverage reached: the last status line of the run (cov: edges, ft: features).
    grep -E "^#[0-9]+.*cov:" "$out/$corpus.log" | tail -n 1 || true
  fi
done
exit $status
