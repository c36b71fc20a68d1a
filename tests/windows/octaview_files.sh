#!/bin/sh
# Octaview's Windows build under Wine on files that would harm its input: the input named as
# the output (also by another spelling of its name) and a folder as input are refused, and the
# input keeps its bytes.   octaview_files.sh WINE OCTAVIEW_EXE
set -u
wine=$1 octaview=$2
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d ./octaview_files.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf '0123456789' > ten.bin
mkdir folder

"$wine" "$octaview" ten.bin ten.bin -LEN=0 -NOWAIT </dev/null >out.txt 2>&1
rc=$?
[ $rc -eq 3 ] || fail "the input named as the output ended with $rc, not 3"
grep -q "it is the input file" out.txt || fail "no reason given"
"$wine" "$octaview" ten.bin .\\TEN.BIN -LEN=0 -NOWAIT </dev/null >/dev/null 2>&1
rc=$?
[ $rc -eq 3 ] || fail "another spelling of the input ended with $rc, not 3"
[ "$(cat ten.bin)" = 0123456789 ] || fail "the input file changed"

"$wine" "$octaview" folder -LEN=0 -NOWAIT </dev/null >/dev/null 2>&1
rc=$?
[ $rc -eq 1 ] || fail "a folder as input ended with $rc, not 1"

"$wine" "$octaview" ten.bin copy.txt -LEN=0 -NOWAIT </dev/null >/dev/null 2>&1
rc=$?
[ $rc -eq 0 ] || fail "a dump to another file ended with $rc"
grep -q " 0x00000000 :   30313233" copy.txt || fail "no dump in the output file"
echo PASS
