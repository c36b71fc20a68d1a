#!/usr/bin/env bash
# Sets the machine up for the native build, builds what the demo runs and starts it against
# the simulated demo device: Beamdesk when there is a display, else a Slotlister listing.
# Arguments go to the program started (Slotlister's defaults: -INST=0 -NOWAIT).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh native
cmake --preset default >/dev/null

# The launcher, and the bridge the library and the tools reach the simulated device through.
targets=(orvex2-sim linkshim)
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  cmake --build --preset default -j "$(nproc)" --target "${targets[@]}" Beamdesk Orvex2_Lib
  exec build/bin/orvex2-sim -- build/bin/Beamdesk "$@"
fi

cmake --build --preset default -j "$(nproc)" --target "${targets[@]}" Slotlister
echo "demo: no display (DISPLAY or WAYLAND_DISPLAY), so Slotlister lists the demo device." >&2
echo "demo: with a display this script starts Beamdesk on it; by hand:" >&2
echo "  cmake --build --preset default --target Beamdesk Orvex2_Lib && build/bin/orvex2-sim -- build/bin/Beamdesk" >&2
# Slotlister lists the demo device (instance 0); with no switches given it would also try
# instances 1..7, find nothing there and end with the last one's error code.
[ $# -gt 0 ] || set -- -INST=0 -NOWAIT
exec build/bin/orvex2-sim -- build/bin/Slotlister "$@"
