#!/usr/bin/env bash
# The program as a Windows user starts it after installing it: from its Start-menu shortcut,
# in a console window of its own, under Wine on a private X server with a window manager,
# typed at with xdotool. The console window opens, stays open on the result until a key is
# pressed, then closes, and nothing is left running.
# Usage: start-menu-window.sh MSI WINE64 WINESERVER [PICTURE]   (PICTURE: a PNG of the window)
set -euo pipefail
msi=$(realpath "$1")
wine=$2
wineserver=$3
picture=${4:-}

source "$(dirname "$0")/fresh-wine-prefix.sh"
make_wine_prefix
# An Italian user's Windows: cmd.exe's PAUSE speaks Italian where the locale exists.
if grep -qx it_IT.utf8 <<<"$(locale -a 2>/dev/null)"; then
    export LANG=it_IT.UTF-8
fi
source "$(dirname "$0")/../e2e/private-x-display.sh"
cleanup() {
    local status=$?
    "$wineserver" --kill 2>/dev/null || true
    stop_started_processes
    remove_wine_prefix "$status"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/failing.sh"

start_private_x_display "$work"

start_wine_prefix
install_msi "$msi"
shortcut=$(start_menu_shortcuts | head -n 1)
[[ -n $shortcut ]] || fail "no Start-menu shortcut"

# As a click on the shortcut starts it: in a new console.
"$wine" start /unix "$shortcut" </dev/null >"$work/start.log" 2>&1 &
pids+=($!)
console_window() { window=$(xdotool search --onlyvisible --name 'somma-frazioni' 2>/dev/null | head -n 1) && [[ -n $window ]]; }
# What the display and Wine showed instead, for a failure's message.
shown_instead() {
    local shown=() id
    for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
        shown+=("\"$(xdotool getwindowname "$id" 2>/dev/null)\"")
    done
    echo "visible windows: ${shown[*]:-none}; wine start said: $(tail -n 5 "$work/start.log" | tr '\n' ' ')"
}
eventually 180 console_window || fail "no console window opened ($(shown_instead))"
# The program of this test's own Wine prefix: other runs of it on the machine are not looked at.
program_running() {
    local pid
    for pid in $(pgrep -f 'somma-frazioni\.exe'); do
        grep -qxF "WINEPREFIX=$WINEPREFIX" <<<"$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null)" && return 0
    done
    return 1
}
eventually 90 program_running || fail "the program is not running"
xdotool windowactivate --sync "$window" 2>/dev/null || true
sleep 2
xdotool type --delay 50 "1 2"
xdotool key Return
xdotool type --delay 50 "1 3"
xdotool key Return
sleep 3
program_running || fail "the program ended before a key was pressed"
xdotool getwindowname "$window" >/dev/null 2>&1 || fail "the console window closed before the key"
if [[ -n $picture ]]; then
    import -window root "$picture" && convert "$picture" -trim +repage "$picture"
fi
xdotool key x
window_gone() { ! xdotool getwindowname "$window" >/dev/null 2>&1; }
eventually 90 window_gone || fail "the console window is still open after the key"
eventually 30 eval '! program_running' || fail "the program is still running"
echo "started from the Start menu in a console window, kept open on the result, closed by a key"
