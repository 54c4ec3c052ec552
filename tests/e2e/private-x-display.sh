# Sourced by the tests that open real windows: a private X server, which picks a free display
# and says which (never a fixed number, which other work on the machine may hold), and a window
# manager, without which focus and closing behave unlike a desktop's.
source "$(dirname "${BASH_SOURCE[0]}")/eventually.sh"

# Starts both, exports DISPLAY, and appends their process IDs to the array pids, which the
# sourcing test kills at exit. Usage: start_private_x_display WORK_DIR
start_private_x_display() {
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$1/display" 2>/dev/null &
    pids+=($!)
    eventually 10 test -s "$1/display" || { echo "FAILED: Xvfb did not start"; exit 1; }
    export DISPLAY=:$(head -n 1 "$1/display")
    openbox >/dev/null 2>&1 &
    pids+=($!)
    eventually 10 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || { echo "FAILED: no window manager"; exit 1; }
}
