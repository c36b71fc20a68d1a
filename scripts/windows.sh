#!/usr/bin/env bash
# Builds the Windows library, tools and probes for 32 and 64 bit with mingw-w64, together with
# the Wine built-ins and the simulator's launcher of each bitness, and runs their tests under
# Wine. The Windows tools are compared with the native ones, so the native tools and
# launcher are built first.
set -euo pipefail
cd "$(dirname "$0")/.."

# The cross compilers, Wine and the 32-bit libraries; the native build's packages for the
# native tools it compares with.
bash scripts/setup.sh native windows

jobs=$(nproc)
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target Slotlister Octaview orvex2-sim linkshim

for preset in mingw32 mingw64; do
  echo "=== $preset: configure, build, test under Wine"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
