#!/usr/bin/env bash
# Starts or stops the Wine session that the Windows end-to-end suite runs in: a persistent
# wineserver and Wine's own services, started here with their output sent nowhere, so that
# none of these long-lived processes holds a test's output pipes. The first start creates
# the prefix named by WINEPREFIX, which takes some seconds.
# Usage: wine-session.sh start|stop WINE64 WINESERVER WINE32
set -euo pipefail
trap 'echo "FAILED: $BASH_COMMAND (line $LINENO) exited with status $?"' ERR
: "${WINEPREFIX:?names the prefix}"
action=$1
wine64=$2
wineserver=$3
wine32=$4

case $action in
start)
    # A server left from an earlier run of the suite would refuse the new one.
    "$wineserver" --kill 2>/dev/null || true
    # A prefix made while 32-bit code could not run cannot run it later either (its 32-bit
    # side was never set up): when the machine's ability differs from the prefix's, the
    # prefix is made again.
    can_run_32_bit=no
    if "$wine32" --version >/dev/null 2>&1; then
        can_run_32_bit=yes
    fi
    made_with=$WINEPREFIX/.made-when-32-bit-code-ran
    if [[ -d $WINEPREFIX && $(cat "$made_with" 2>/dev/null) != "$can_run_32_bit" ]]; then
        rm -rf "$WINEPREFIX"
    fi
    mkdir -p "$WINEPREFIX"  # the server starts in the prefix, before wineboot fills it
    "$wineserver" --wait
    # A server that is already there for this prefix serves as well; without one, wineboot
    # starts one, only not persistent.
    if ! "$wineserver" --persistent </dev/null >"$WINEPREFIX/.server.log" 2>&1; then
        echo "wineserver --persistent: $(cat "$WINEPREFIX/.server.log")"
    fi
    "$wine64" wineboot --init </dev/null >"$WINEPREFIX/.wineboot.log" 2>&1 ||
        { cat "$WINEPREFIX/.wineboot.log"; exit 1; }
    echo "$can_run_32_bit" >"$made_with"
    ;;
stop)
    "$wineserver" --kill || true  # nothing to stop is fine
    "$wineserver" --wait
    ;;
*)
    echo "usage: $0 start|stop WINE64 WINESERVER WINE32" >&2
    exit 2
    ;;
esac
