#!/bin/sh
# The Wine prefix of a Windows build's tests (ctest fixture).
#   wine_prefix.sh start PREFIX   creates the prefix once and starts its wineserver, which stays
#                                 until stopped, so the tests do not wait for a server each
#   wine_prefix.sh stop PREFIX    ends that wineserver and every Wine process of the prefix
set -eu
action=$1
WINEPREFIX=$2
WINEDEBUG=-all
# Wine's own USB driver would take the simulated devices before the bridge does.
WINEDLLOVERRIDES=wineusb.sys=d
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

case $action in
start)
  # The server and the prefix's own processes outlive this script: they get none of its
  # streams, or ctest would wait for them to close.
  log="$WINEPREFIX.start.log"
  wineserver -k 2>/dev/null || true  # one left over from a run that did not end
  rm -f "$log" "$log".*
  # Wine's first set-up of a prefix can leave it unable to load kernel32 ("could not load
  # kernel32.dll"); every test would then fail for it. Such a prefix is made again, once.
  for attempt in 1 2; do
    mkdir -p "$WINEPREFIX"
    : >"$log"
    wineserver -p </dev/null >>"$log" 2>&1
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      # No Mono or Gecko: nothing here needs them, and their installers would ask.
      WINEDLLOVERRIDES="mscoree,mshtml=;$WINEDLLOVERRIDES" wineboot --init </dev/null >>"$log" 2>&1 || true
    fi
    # The prefix's services start with its first program: here, not inside a test.
    if wine cmd.exe /c echo wine-prefix-ready </dev/null 2>>"$log" | grep -q wine-prefix-ready &&
       ! grep -q "could not load" "$log"; then
      exit 0
    fi
    echo "wine_prefix.sh: the prefix $WINEPREFIX does not run programs (attempt $attempt)" >>"$log"
    mv "$log" "$log.$attempt"
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  done
  cat "$log".* >&2
  exit 1
  ;;
stop)
  wineserver -k 2>/dev/null || true
  ;;
*)
  echo "usage: $0 start|stop PREFIX" >&2
  exit 2
  ;;
esac
