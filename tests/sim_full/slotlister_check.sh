#!/bin/sh
# Slotlister inside the launcher's test bed with the built-in full device lists every module
# the launcher reports for it without a request that fails, and the launcher's help names the
# device.
# Usage: slotlister_check.sh LAUNCHER SLOTLISTER
set -u
sim=$1
slotlister=$2

fail() { echo "FAIL: $*"; exit 1; }

"$sim" --help | grep -qF -- "--device full" || fail "--help does not name --device full"

# The launcher's own list: "  map slot path type serial constraints", one line per entry.
entries=$("$sim" --device full --list | awk '$1 ~ /^[0-9]+$/ { print $4, $5 }')
[ -n "$entries" ] || fail "the launcher lists no entries of the full device"
count=$(printf '%s\n' "$entries" | wc -l)

log=$(mktemp)
trap 'rm -f "$log"' EXIT
out=$("$sim" --device full --log -- "$slotlister" -INST=0 -NOWAIT </dev/null 2>"$log")
rc=$?
printf '%s\n' "$out"
[ $rc -eq 0 ] || fail "Slotlister ended with $rc"
# Nothing it asks is refused: no request in the device's transfer log failed.
grep -q ' -> ok' "$log" || fail "no transfer log"
failed=$(grep ' -> ' "$log" | grep -v ' -> ok')
[ -z "$failed" ] || fail "requests that failed: $failed"
printf '%s\n' "$out" | grep -qE "^	module map entries = +$count\$" || fail "not $count map entries"

printf '%s\n' "$entries" | while read -r type serial; do
  id=$(printf '%-4s' "$type")
  printf '%s\n' "$out" | grep -A1 -F "   Module ID    = '$id'" | grep -qF "   SerNum       = '$serial'" ||
    fail "$type $serial not listed"
done || exit 1
echo "every one of the $count entries listed"
