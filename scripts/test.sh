#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test: natively, then under the
# address and undefined-behaviour sanitizers, then the fuzz targets for a bounded time, and
# last the Windows builds under Wine. Pass preset names (or "windows") to run only those.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# "windows" names the Windows builds and their runs under Wine (scripts/windows.sh).
presets=()
windows=0
for name in "$@"; do
  if [ "$name" = windows ]; then windows=1; else presets+=("$name"); fi
done
if [ $# -eq 0 ]; then
  presets=(default asan fuzz)
  windows=1
fi

jobs=$(nproc)
for preset in "${presets[@]+"${presets[@]}"}"; do
  echo "=== $preset: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

if [ "$windows" -eq 1 ]; then
  bash scripts/windows.sh
fi
