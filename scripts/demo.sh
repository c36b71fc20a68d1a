#!/usr/bin/env bash
# Sets the machine up, builds the native programs and runs the main job against the
# simulated demo device.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

if [ -x build/bin/Slotlister ]; then
  exec build/bin/orvex2-sim -- build/bin/Slotlister -NOWAIT "$@"
else
  exec build/bin/orvex2-sim --list "$@"
fi
