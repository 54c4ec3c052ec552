# shellcheck shell=bash
# Sourced by the tests that open real windows: a private X server, which picks a free display
# and says which (never a fixed number, which other work on the machine may hold), and a window
# manager, without which focus and closing behave unlike a desktop's.
source "$(dirname "${BASH_SOURCE[0]}")/eventually.sh"

# The processes a test started in the background (the server, the window manager, and any the
# test adds), stopped by stop_started_processes when the test ends.
pids=()
stop_started_processes() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}

# Starts both and exports DISPLAY. Usage: start_private_x_display WORK_DIR
# The server listens on Linux's abstract socket alone: a socket in the file system would make
# /tmp/.X11-unix where the machine has none, and leave it there.
start_private_x_display() {
    : >"$1/display" # emptied before the server starts: a number left there would be taken for its
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -nolisten unix 3>"$1/display" 2>/dev/null &
    pids+=($!)
    eventually 30 test -s "$1/display" || { echo "FAILED: Xvfb did not start"; exit 1; }
    DISPLAY=:$(head -n 1 "$1/display")
    export DISPLAY
    openbox >/dev/null 2>&1 &
    pids+=($!)
    eventually 30 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || { echo "FAILED: no window manager"; exit 1; }
}
