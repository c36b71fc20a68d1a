#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test: natively, then the builds with
# warnings as errors under gcc and clang, under the address and undefined-behaviour
# sanitizers, the fuzz targets for a bounded time, the benchmarks, and last the Windows builds
# under Wine. Pass stage names (presets, "ci", "bench" or "windows") to run only those.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh native tests

# "ci" names the builds with warnings as errors, gcc (preset ci) and clang (preset ci-clang):
# built only, their tests are the default preset's. "bench" the benchmarks of the default
# build: the transfer counts of the library's jobs and Beamdesk's memory. "windows" the
# Windows builds and their runs under Wine (scripts/windows.sh, which installs what it needs).
stages=("$@")
[ $# -gt 0 ] || stages=(default ci asan fuzz bench windows)

jobs=$(nproc)
for stage in "${stages[@]}"; do
  case "$stage" in
    ci)
      for preset in ci ci-clang; do
        echo "=== $preset: configure, build (warnings are errors)"
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset" -j "$jobs"
      done
      ;;
    bench)
      echo "=== bench: transfers of the library's jobs against the fewest they need, Beamdesk's memory"
      cmake --preset default >/dev/null
      cmake --build --preset default -j "$jobs" --target bench_transfers Beamdesk orvex2-sim
      build/bin/bench_transfers --benchmark_counters_tabular=true
      bash bench/beamdesk_memory.sh build
      ;;
    windows)
      bash scripts/windows.sh
      ;;
    *)
      echo "=== $stage: configure, build, test"
      cmake --preset "$stage" >/dev/null
      cmake --build --preset "$stage" -j "$jobs"
      ctest --preset "$stage" -j "$jobs"
      ;;
  esac
done
