#!/bin/sh
# The built tools as programs: inside the launcher's test bed (real libusb behind the bridge)
# and without it. The system keeps 8 bits of an exit code, so 1248 arrives as 224 and -3204
# as 124. Usage: programs_check.sh MODE LAUNCHER SLOTLISTER OCTAVIEW GOLDEN_DIR
set -u
mode=$1
sim=$2
slotlister=$3
octaview=$4
golden=$5

fail() { echo "FAIL: $*"; exit 1; }
expect_rc() { [ "$1" -eq "$2" ] || fail "$3 ended with $1, not $2"; }

case "$mode" in
slotlister-demo)
  out=$("$sim" -- "$slotlister" -NOWAIT </dev/null 2>/dev/null)
  rc=$?
  expect_rc $rc 124 "the demo listing"
  printf '%s\n' "$out" | diff - "$golden/slotlister_demo.txt" || fail "the listing differs from the golden one"
  ;;
slotlister-trace)
  # The native path writes the USB call trace through the bridge, and the listing stays as it is.
  rm -f trace.txt
  out=$(ORVEX2_TRACE=trace.txt "$sim" -- "$slotlister" -INST=0 -NOWAIT </dev/null 2>/dev/null)
  expect_rc $? 0 "the traced listing"
  [ "$(head -n 1 trace.txt)" = ">>> entering UsbOpenDevice(%d, %u, %s, 0x%4.4X, 0x%4.4X, '%s', '%s')" ] ||
    fail "the trace does not begin with the open"
  grep -qxF "<<< leaving  UsbCloseDevice; returns %d" trace.txt || fail "the trace has no close"
  printf '%s\n' "$out" | grep -qF "module map entries" || fail "no map in the traced listing"
  ;;
slotlister-restart)
  out=$("$sim" --restart-window 300 -- "$slotlister" -RESTART -INST=0 -NOWAIT </dev/null 2>/dev/null)
  expect_rc $? 0 "the restart listing"
  # A device that goes while its firmware restarts ends the wait at once with "no device"
  # (-3204, whose low 8 bits are 124), not after the whole restart wait.
  start=$(date +%s)
  out2=$("$sim" --restart-window 600000 --unplug-after 1500 -- "$slotlister" -RESTART -INST=0 -NOWAIT </dev/null 2>/dev/null)
  rc=$?
  [ $(($(date +%s) - start)) -lt 20 ] || fail "the restart wait went on after the unplug"
  expect_rc $rc 124 "the listing of a device unplugged during its restart"
  printf '%s\n' "$out2" | grep -qF "error code: -3204" || fail "the map reading does not say no device"
  printf '%s\n' "$out" | grep -qF "	restarting FW (this may take up to 25 sec.)..." || fail "no restart line"
  printf '%s\n' "$out" | grep -qF "	module map entries =    6" || fail "no map after the restart"
  ;;
slotlister-two)
  out=$("$sim" --devices 2 -- "$slotlister" -NOWAIT </dev/null 2>/dev/null)
  expect_rc $? 124 "the listing of two devices"
  [ "$(printf '%s\n' "$out" | grep -c "== USB Device: -inst=")" -eq 2 ] || fail "not two devices listed"
  # libusb's list decides which device gets which index.
  for serial in OX2-0001 OX2-0002; do
    printf '%s\n' "$out" | grep -qE "^	[01]         $serial     Orvex II     no error" || fail "$serial not in the table"
  done
  ;;
slotlister-codes)
  # Without the test bed there is no device.
  out=$("$slotlister" -NOWAIT </dev/null 2>/dev/null)
  expect_rc $? 224 "a run without devices"
  printf '%s\n' "$out" | grep -qF "no device found" || fail "no \"no device found\""
  "$slotlister" -a -b -c -d -e -f </dev/null >/dev/null 2>&1
  expect_rc $? 0 "six arguments"
  out=$("$slotlister" nowait -NOWAIT </dev/null 2>/dev/null)
  expect_rc $? 255 "an argument without prefix"
  printf '%s\n' "$out" | grep -qF "press RETURN" || fail "no prompt before -NOWAIT was read"
  ;;
octaview-module)
  out=$("$sim" -- "$octaview" -PATH=1,0 -ADR=0x1808 -LEN=4 -NOWAIT </dev/null 2>/dev/null)
  expect_rc $? 0 "the module dump"
  printf '%s\n' "$out" | grep -qF "dumping standard module at muxpath '01,00,00' of inst. 0" || fail "no dumping line"
  printf '%s\n' "$out" | grep -qF " 0x00001808 :   4B474420" || fail "no dump line with the module ID"
  "$sim" -- "$octaview" -INST=3 -PATH=1,0 -NOWAIT </dev/null >/dev/null 2>&1
  expect_rc $? 10 "a dump from an instance without device"
  ;;
octaview-file)
  dir=$(mktemp -d ./octaview_file.XXXXXX)
  trap 'rm -rf "$dir"' EXIT
  printf '0123456789' > "$dir/ten.bin"
  out=$("$octaview" "$dir/ten.bin" -LEN=0 -NOWAIT 2>/dev/null)
  expect_rc $? 0 "the file dump"
  printf '%s\n' "$out" | grep -qF " 0x00000000 :   30313233   34353637   3839" || fail "no dump line"
  "$octaview" "$dir/ten.bin" -ADR=0xFFFFFF00 -LEN=0x200 -NOWAIT >/dev/null 2>&1
  expect_rc $? 7 "a range past the end"
  "$octaview" "$dir/ten.bin" -X -NOWAIT >/dev/null 2>&1
  expect_rc $? 6 "an illegal switch"
  "$octaview" "$dir/ten.bin" "$dir/ten.bin" -NOWAIT >/dev/null 2>&1
  expect_rc $? 3 "the input named as the output"
  [ "$(cat "$dir/ten.bin")" = 0123456789 ] || fail "the input file changed"
  if [ -w /dev/full ]; then
    "$octaview" "$dir/ten.bin" /dev/full -LEN=0 -NOWAIT >/dev/null 2>&1
    expect_rc $? 8 "a dump to a full disk"
  fi
  ;;
two-processes)
  # Two programs on one device inside one launcher run: while one holds it, the other is
  # refused in its own words; once the holder ends (or is killed) the other gets in; two
  # listings at once both end.
  dir=$(mktemp -d ./two_processes.XXXXXX)
  trap 'rm -rf "$dir"' EXIT
  printf '0123456789' > "$dir/ten.bin"
  "$sim" -- sh -c '
    set -u
    octaview=$1 slotlister=$2 dir=$3
    fail() { echo "FAIL: $*"; exit 1; }
    # With an input file and -PATH= Octaview keeps the device open until it ends, and it ends
    # only when RETURN comes through the pipe.
    hold() {
      rm -f "$dir/answer" "$dir/holder.txt"
      mkfifo "$dir/answer"
      "$octaview" "$dir/ten.bin" -PATH=1,0 -LEN=0 <"$dir/answer" >"$dir/holder.txt" 2>&1 &
      holder=$!
      exec 3>"$dir/answer"
      n=0
      until grep -q "press RETURN" "$dir/holder.txt" 2>/dev/null; do
        n=$((n + 1)); [ $n -lt 100 ] || fail "the holder did not get the device"; sleep 0.1
      done
    }
    hold
    out=$("$octaview" -PATH=1,0 -LEN=4 -NOWAIT 2>&1); rc=$?
    [ $rc -eq 10 ] || fail "a second Octaview ended with $rc, not 10"
    printf "%s\n" "$out" | grep -qF "cannot open USB device as input stream!" || fail "no refusal text"
    # Its device table finds no device it may list, and with -OUTERR says why.
    out=$("$slotlister" -INST=0 -NOWAIT -OUTERR 2>&1); rc=$?
    [ $rc -eq 224 ] || fail "Slotlister ended with $rc, not 224 (1248)"
    printf "%s\n" "$out" | grep -q "^	0	Error -9004$" || fail "Slotlister does not say busy"
    echo >&3; exec 3>&-
    wait $holder || fail "the holder ended with $?"
    "$octaview" -PATH=1,0 -LEN=4 -NOWAIT >/dev/null 2>&1 || fail "not let in after the holder ended"

    hold
    kill -9 $holder; wait $holder 2>/dev/null; exec 3>&-
    n=0
    until "$octaview" -PATH=1,0 -LEN=4 -NOWAIT >/dev/null 2>&1; do
      n=$((n + 1)); [ $n -lt 20 ] || fail "not let in after the holder was killed"; sleep 0.1
    done

    timeout -s KILL 20 "$slotlister" -NOWAIT >"$dir/one.txt" 2>&1 </dev/null & one=$!
    timeout -s KILL 20 "$slotlister" -NOWAIT >"$dir/two.txt" 2>&1 </dev/null & two=$!
    wait $one; rc1=$?
    wait $two; rc2=$?
    [ $rc1 -ne 137 ] && [ $rc2 -ne 137 ] || fail "two listings at once hang"
    exit 0
  ' sh "$octaview" "$slotlister" "$dir" </dev/null
  expect_rc $? 0 "the two-process run"
  ;;
*)
  echo "unknown mode $mode"
  exit 2
  ;;
esac
echo PASS
