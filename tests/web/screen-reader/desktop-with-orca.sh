#!/usr/bin/env bash
# Runs COMMAND on a desktop of its own with a screen reader listening, as a blind pupil's
# machine runs a browser: a private X display with a window manager, a D-Bus session of its own
# with its AT-SPI bus, Debian's Orca speaking (a copy under a process name of its own, which
# leaves any other Orca of the machine alone), and a listener of the AT-SPI events Orca speaks
# from. COMMAND finds what Orca says in $SOMMA_ORCA_LOG (its "SPEECH OUTPUT" lines) and the
# events, one JSON line each, in $SOMMA_AT_SPI_EVENTS. Everything it starts ends with it.
# Usage: desktop-with-orca.sh WORK_FOLDER COMMAND...
set -euo pipefail
here=$(dirname "$0")
work=$1
shift

if [[ ${1:-} != --in-the-session ]]; then
    # The folder holds this run's logs alone.
    rm -rf "$work"
    mkdir -p "$work"
    work=$(realpath "$work")
    source "$here/../../e2e/private-x-display.sh"
    trap stop_started_processes EXIT
    start_private_x_display "$work"
    # Settings in memory, none in a home; Firefox exposes its tree to the AT-SPI bus.
    export GSETTINGS_BACKEND=memory GNOME_ACCESSIBILITY=1
    status=0
    # The session's daemons say what they start on standard error: that goes to a log, and the
    # command's own standard error to this one's (descriptor 3).
    dbus-run-session -- "$0" "$work" --in-the-session "$@" 3>&2 2>"$work/session.log" || status=$?
    exit "$status"
fi
shift

# Debian's Python, whose pyatspi and Orca these are (a python3 earlier on PATH may lack them).
python=/usr/bin/python3
export SOMMA_ORCA_LOG=$work/orca.log SOMMA_AT_SPI_EVENTS=$work/at-spi-events.jsonl
started=()
stop() {
    local pid
    for pid in "${started[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap stop EXIT
"$python" "$here/listen-at-spi.py" >"$SOMMA_AT_SPI_EVENTS" 2>"$work/listener.log" &
started+=($!)
"$python" "$here/start-orca.py" "orca-somma-$$" "$SOMMA_ORCA_LOG" "$work/orca-preferences" >"$work/orca.out" 2>&1 &
started+=($!)
source "$here/../../e2e/eventually.sh"
eventually 60 grep -q "SPEECH OUTPUT: 'Screen reader on.'" "$SOMMA_ORCA_LOG" 2>/dev/null ||
    { echo "FAILED: Orca did not start"; cat "$work/orca.out"; exit 1; }
eventually 60 grep -q '"listening"' "$SOMMA_AT_SPI_EVENTS" ||
    { echo "FAILED: the AT-SPI listener did not start"; cat "$work/listener.log"; exit 1; }
"$@" 2>&3
