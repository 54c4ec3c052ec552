#!/usr/bin/env bash
# The program as a desktop user starts it: its installed menu entry launched as a menu launches
# it (gio launch, which opens a terminal, xterm, for an entry with Terminal=true), on a private
# X server with a window manager, typed at with xdotool. For each ending of the final wait (one
# key; the window manager's close; the window destroyed): the window shows the exact dialogue
# (xterm logs the bytes it receives), stays open on the result, then program and window are
# gone within seconds, and nothing is left running.
# Usage: menu-window.sh BUILD_DIR PAUSE_PROMPT [PICTURE]   (PICTURE: a PNG of the window, also
# named by SOMMA_WINDOW_PICTURE when CTest runs it)
# The dialogue's texts come from the environment, as CMake gives them to every test:
# SOMMA_TITLE, SOMMA_FIRST_PROMPT, SOMMA_SECOND_PROMPT, SOMMA_RESULT_TEXT.
set -euo pipefail
build=$1
pause_prompt=$2
picture=${3:-${SOMMA_WINDOW_PICTURE:-}}

source "$(dirname "$0")/../e2e/private-x-display.sh"
work=$(mktemp -d)
cleanup() {
    stop_started_processes
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/failing.sh"
fail_context() { echo "$ending"; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$(echo "$prefix"/share/applications/*.desktop)

start_private_x_display "$work"

# The terminal the launcher opens is the one this test drives, whatever else is installed: the
# launcher looks in PATH for the terminals GLib knows, in its order (xterm last), so it is given
# a PATH with every program of the machine's but those others.
others_glib_knows=" gnome-terminal mate-terminal xfce4-terminal tilix konsole nxterm color-xterm rxvt dtterm "
# One link command per directory: the copy is made in seconds however many programs there are.
mkdir "$work/path"
IFS=: read -ra directories <<<"$PATH"
for directory in "${directories[@]}"; do
    programs=()
    for program in "$directory"/*; do
        name=${program##*/}
        [[ $others_glib_knows == *" $name "* || -e $work/path/$name || ! -x $program ]] ||
            programs+=("$program")
    done
    ((${#programs[@]} == 0)) || ln -s -t "$work/path" -- "${programs[@]}"
done
dialogue=${SOMMA_TITLE:?}$'\r\n'${SOMMA_FIRST_PROMPT:?}$'1 2\r\n'
dialogue+=${SOMMA_SECOND_PROMPT:?}$'1 3\r\n'${SOMMA_RESULT_TEXT:?}$'5/6\r\n\r\n'
dialogue+=$pause_prompt

# The system call a process is blocked in, by the first field of /proc/PID/syscall ("running"
# while it runs): a number the kernel keeps stable, unlike the names of its own functions, which
# change between kernels. The numbers come from this machine's headers.
read -r read_call pselect_call < <(printf '#include <sys/syscall.h>\nSYS_read SYS_pselect6\n' | cpp -P | tail -n 1)
waiting_in() {
    local call
    read -r call _ <"/proc/$1/syscall" 2>/dev/null && [[ $call == "$2" ]]
}
gone() { ! kill -0 "$1" 2>/dev/null; }
window_gone() { ! xdotool getwindowname "$1" >/dev/null 2>&1; }

for ending in key close destroy; do
    started=$(date +%s%N)
    log=$work/$ending.log
    printf 'XTerm*logging: true\nXTerm*logFile: %s\n' "$log" | xrdb -merge
    PATH=$prefix/bin:$work/path XDG_DATA_DIRS=$prefix/share:/usr/share "$(command -v gio)" launch "$entry" \
        2>"$work/launcher.log" &
    launcher=$!
    # The terminal's top window, once the window manager shows it and it names its process: 90 s
    # by the clock at most, so that an entry that opens no window fails here with its reason.
    terminal_window() {
        window=$(xdotool search --onlyvisible --class xterm 2>/dev/null | head -n 1) &&
            terminal=$(xdotool getwindowpid "$window" 2>/dev/null)
    }
    eventually 90 terminal_window || {
        for candidate in $(xdotool search --class xterm 2>/dev/null); do
            echo "xterm window $candidate: $(xwininfo -id "$candidate" | grep -E 'Map State|geometry' | paste -sd ' '), pid $(xdotool getwindowpid "$candidate" 2>&1)"
        done
        echo "window manager: $(xprop -root _NET_SUPPORTING_WM_CHECK 2>&1); openbox: $(pgrep -x openbox | wc -l) running"
        fail "no terminal window opened (the launcher said: $(cat "$work/launcher.log"))"
    }
    eventually 30 pgrep -P "$terminal" -x somma-frazioni >/dev/null || fail "the program did not start in the window"
    program=$(pgrep -P "$terminal" -x somma-frazioni)
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    eventually 30 waiting_in "$program" "$read_call" || fail "the program never waited for the fractions"
    # Each answer typed once its prompt is on the screen, as a person types it (the window's
    # log holds what it has shown).
    shows() { [[ -e $log && $(cat "$log") == *"$1" ]]; }
    eventually 30 shows "$SOMMA_FIRST_PROMPT" || fail "the first prompt never showed"
    xdotool type --delay 20 "1 2"
    xdotool key Return
    eventually 30 shows "$SOMMA_SECOND_PROMPT" || fail "the second prompt never showed"
    xdotool type --delay 20 "1 3"
    xdotool key Return
    eventually 30 waiting_in "$program" "$pselect_call" || fail "the program never waited for its key"
    sleep 1
    kill -0 "$program" 2>/dev/null || fail "the program did not wait for a key"
    window_gone "$window" && fail "the window closed before the result was read"
    if [[ -n $picture && $ending == key ]]; then
        import -window root "$picture" && convert "$picture" -trim +repage "$picture"
    fi
    case $ending in
    key) xdotool key x ;;
    close) wmctrl -i -c "$window" ;;
    destroy) xdotool windowclose "$window" ;;
    esac
    eventually 20 gone "$program" || fail "the program is still running"
    eventually 20 window_gone "$window" || fail "the window is still open"
    eventually 20 gone "$terminal" || fail "the terminal is still running"
    wait "$launcher" 2>/dev/null || true
    expected=$dialogue
    [[ $ending == key ]] && expected+=$'\r\n'
    eventually 20 test -s "$log" || fail "xterm logged nothing"
    [[ $(cat "$log"; echo .) == "$expected." ]] || {
        echo "--- expected, +++ what the window received (control characters shown by cat -A):"
        diff <(printf '%s' "$expected" | cat -A) <(cat -A "$log") || true
        fail "the window did not show the exact dialogue"
    }
    pgrep -x somma-frazioni -P "$terminal" >/dev/null && fail "a program is left running"
    printf '%s: the dialogue shown, the window kept on the result, then gone (%.1f s)\n' \
        "$ending" "$((($(date +%s%N) - started) / 1000000))e-3"
done
