#!/bin/sh
# Runs a console tool natively and its Windows build under Wine, each inside the simulator's
# launcher of its bitness, and compares what they print and how they end.
#   same_listing.sh NATIVE_LAUNCHER NATIVE_TOOL WINDOWS_LAUNCHER WINE WINDOWS_TOOL EXPECT -- ARGS...
# EXPECT: an extended regular expression the listing must match (so that two listings of
# nothing do not pass).
set -eu
native_launcher=$1 native_tool=$2 windows_launcher=$3 wine=$4 windows_tool=$5 expect=$6
shift 6
[ "${1:-}" = "--" ] && shift

for f in "$native_launcher" "$native_tool"; do
  if [ ! -x "$f" ]; then
    echo "same_listing: $f is missing: build the native tree first (cmake --build --preset default)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

native_rc=0
"$native_launcher" -- "$native_tool" "$@" </dev/null >"$work/native" 2>&1 || native_rc=$?
windows_rc=0
"$windows_launcher" -- "$wine" "$windows_tool" "$@" </dev/null >"$work/windows.crlf" 2>&1 || windows_rc=$?
# Windows ends lines with CR LF; the library's version text names its bitness (1.2.32. or
# 1.2.64.), which may differ from the native build's.
for side in native windows; do
  src=$work/$side
  [ "$side" = windows ] && src=$work/windows.crlf
  tr -d '\r' <"$src" | sed -E 's/(^|[^0-9.])1\.2\.(32|64)\./\11.2.NN./g' >"$work/$side.cmp"
done

status=0
if ! diff -u "$work/native.cmp" "$work/windows.cmp"; then
  echo "same_listing: the Windows build printed other lines (- native, + Windows)" >&2
  status=1
fi
if [ "$native_rc" -ne "$windows_rc" ]; then
  echo "same_listing: exit codes differ: native $native_rc, Windows $windows_rc" >&2
  status=1
fi
if ! grep -Eq -- "$expect" "$work/native"; then
  echo "same_listing: the listing has no line matching '$expect'" >&2
  cat "$work/native" >&2
  status=1
fi
if [ "$status" -eq 0 ]; then
  echo "same_listing: $(wc -l <"$work/native") lines alike, exit code $native_rc"
  cat "$work/native"
fi
exit "$status"
