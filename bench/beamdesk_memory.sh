#!/usr/bin/env bash
# Beamdesk's resident memory and file-watcher threads once its start-up has settled, on the
# simulated demo and full devices, against the goals (35 MB demo, 50 MB full, one watcher).
# Usage: bench/beamdesk_memory.sh [BUILD_DIR]   (default: build). Runs offscreen, or on the
# platform QT_QPA_PLATFORM names (xcb with DISPLAY set), with a settings folder of its own;
# exits 1 when a goal is missed.
set -u
build=${1:-build}
bin="$build/bin"
if [ ! -x "$bin/Beamdesk" ] || [ ! -x "$bin/orvex2-sim" ]; then
    echo "no $bin/Beamdesk or $bin/orvex2-sim" >&2
    exit 2
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# Resident now (VmRSS) and at most so far (VmHWM), in KB.
status_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status" 2>/dev/null; }
# Qt names a file dialog's watcher thread after its class; Linux keeps 15 characters.
watchers() { cat /proc/"$1"/task/*/comm 2>/dev/null | grep -c '^QFileInfoGather'; }
# The Beamdesk process below the simulator (it runs the command as its child or grandchild).
beamdesk_below() {
    local pid
    for pid in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        if [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = Beamdesk ]; then echo "$pid"; return; fi
        beamdesk_below "$pid" && return
    done
    return 1
}

failed=0
for device in demo full; do
    case $device in demo) goal_mb=35 ;; full) goal_mb=50 ;; esac
    HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
        "$bin/orvex2-sim" --device "$device" -- "$bin/Beamdesk" >/dev/null 2>&1 &
    sim=$!
    app=
    for _ in $(seq 100); do app=$(beamdesk_below "$sim") && break; sleep 0.1; done
    if [ -z "$app" ]; then echo "$device: Beamdesk did not start" >&2; kill "$sim"; wait "$sim"; failed=1; continue; fi
    # Settled: the same resident size (within 256 KB) for four seconds, at most a minute.
    last=0 steady=0 now=0
    for _ in $(seq 120); do
        sleep 0.5
        now=$(status_kb "$app" VmRSS); [ -n "$now" ] || break
        if [ $((now > last ? now - last : last - now)) -le 256 ]; then steady=$((steady + 1)); else steady=0; last=$now; fi
        [ "$steady" -ge 8 ] && break
    done
    if [ -z "$now" ]; then echo "$device: Beamdesk ended during its start" >&2; wait "$sim"; failed=1; continue; fi
    peak=$(status_kb "$app" VmHWM)
    threads=$(watchers "$app")
    kill "$app" 2>/dev/null
    wait "$sim" 2>/dev/null
    verdict=ok
    if [ "$now" -gt $((goal_mb * 1024)) ] || [ "$threads" -gt 1 ]; then verdict=MISSED; failed=1; fi
    awk -v d="$device" -v n="$now" -v p="$peak" -v g="$goal_mb" -v t="$threads" -v v="$verdict" 'BEGIN {
        printf "%-5s resident %6.1f MB (peak %6.1f MB, goal %d MB), file-watcher threads %d (goal 1): %s\n",
               d, n / 1024, p / 1024, g, t, v }'
done
exit $failed
