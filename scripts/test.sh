#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test: natively, then under the
# address and undefined-behaviour sanitizers. Pass a preset name to run only that one.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default asan)

jobs=$(nproc)
for preset in "${presets[@]}"; do
  echo "=== $preset: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
