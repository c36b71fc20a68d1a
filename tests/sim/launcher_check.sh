#!/bin/sh
# Checks of orvex2-sim with real programs. Usage: launcher_check.sh lsusb|exit-code LAUNCHER VID
set -u
mode=$1
sim=$2
vid=$3

case "$mode" in
lsusb)
  if ! command -v lsusb >/dev/null 2>&1; then
    echo "SKIP: lsusb is not installed (package usbutils)"
    exit 77
  fi
  out=$("$sim" -- lsusb -v -d "$vid:0007" 2>&1)
  rc=$?
  printf '%s\n' "$out"
  [ $rc -eq 0 ] || { echo "FAIL: lsusb ended with $rc"; exit 1; }
  for want in "idVendor           0x$vid" "idProduct          0x0007" "iProduct                2 Orvex II" \
              "iSerial                 4 OX2-0001" "bcdDevice            2.01"; do
    printf '%s\n' "$out" | grep -qF "$want" || { echo "FAIL: missing \"$want\""; exit 1; }
  done
  count=$("$sim" --devices 2 -- lsusb -d "$vid:0007" | grep -c "ID $vid:0007")
  [ "$count" -eq 2 ] || { echo "FAIL: --devices 2 shows $count devices"; exit 1; }
  ;;
exit-code)
  "$sim" -- sh -c 'exit 3'
  rc=$?
  [ $rc -eq 3 ] || { echo "FAIL: the command's exit code 3 came back as $rc"; exit 1; }
  "$sim" --list | grep -q "KGD-21000042" || { echo "FAIL: --list does not show the controller"; exit 1; }
  "$sim" --bogus >/dev/null 2>&1
  [ $? -eq 2 ] || { echo "FAIL: an unknown option is not refused with 2"; exit 1; }
  ;;
*)
  echo "unknown mode $mode"
  exit 2
  ;;
esac
echo PASS
