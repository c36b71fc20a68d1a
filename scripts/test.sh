#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test: natively, then under the
# address and undefined-behaviour sanitizers, then the fuzz targets for a bounded time. Pass
# preset names to run only those.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default asan fuzz)

jobs=$(nproc)
for preset in "${presets[@]}"; do
  echo "=== $preset: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
