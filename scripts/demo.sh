#!/usr/bin/env bash
# Sets the machine up, builds the native programs and runs the main job against the
# simulated demo device.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

# Slotlister lists the demo device (instance 0); with no switches given it would also try
# instances 1..7, find nothing there and end with the last one's error code.
[ $# -gt 0 ] || set -- -INST=0 -NOWAIT
exec build/bin/orvex2-sim -- build/bin/Slotlister "$@"
