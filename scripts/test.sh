#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test: natively, then under the
# address and undefined-behaviour sanitizers, then the fuzz targets for a bounded time, the
# benchmarks, and last the Windows builds under Wine. Pass preset names (or "bench",
# "windows") to run only those.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# "windows" names the Windows builds and their runs under Wine (scripts/windows.sh);
# "bench" the benchmarks of the default build: the transfer counts of the library's jobs and
# Beamdesk's memory.
presets=()
windows=0
bench=0
for name in "$@"; do
  case "$name" in
    windows) windows=1 ;;
    bench) bench=1 ;;
    *) presets+=("$name") ;;
  esac
done
if [ $# -eq 0 ]; then
  presets=(default asan fuzz)
  windows=1
  bench=1
fi

jobs=$(nproc)
for preset in "${presets[@]+"${presets[@]}"}"; do
  echo "=== $preset: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

if [ "$bench" -eq 1 ]; then
  echo "=== bench: transfers of the library's jobs against the fewest they need, Beamdesk's memory"
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$jobs" --target bench_transfers Beamdesk orvex2-sim
  build/bin/bench_transfers --benchmark_counters_tabular=true
  bash bench/beamdesk_memory.sh build
fi

if [ "$windows" -eq 1 ]; then
  bash scripts/windows.sh
fi
