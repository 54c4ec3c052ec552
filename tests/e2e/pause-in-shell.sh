#!/usr/bin/env bash
# The final wait as a person meets it in an interactive shell with job control, in a real
# terminal (tmux): stopped with Ctrl-Z and brought back with fg, killed while stopped, ended
# by a signal, and typed ahead in one burst. After each, the shell's terminal must be as it
# was before the program ran, and nothing typed may reach the shell.
# Usage: pause-in-shell.sh SHELL SCENARIO PROGRAM
#   SCENARIO: stop_and_resume | background_then_foreground | kill_while_stopped |
#             killing_signal | typed_ahead_burst
set -euo pipefail
shell=$1
scenario=$2
program=$3

source "$(dirname "$0")/tmux-terminal.sh"
work=$(mktemp -d)
cleanup() {
    tmux_ kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

screen() { tmux_ capture-pane -p -N -t terminal; }

fail() {
    echo "FAILED ($shell, $scenario): $1"
    echo "--- the screen:"
    screen
    exit 1
}

# Waits until the screen holds a line matching the extended regular expression.
screen_has() { screen | grep -Eq -- "$1"; }
wait_for() { eventually 10 screen_has "$1" || fail "never saw /$1/"; }

# Runs a command line in the shell and waits for the marker it prints last.
marker=0
run_in_shell() {
    marker=$((marker + 1))
    type_text "$1; echo done-$marker"
    press Enter
    wait_for "^done-$marker\$"
}

# The terminal's modes, compared with those saved before the program ran.
expect_terminal_as_before() {
    run_in_shell "stty -g | cmp -s - $work/modes-before && echo modes-kept || echo modes-changed"
    screen | grep -qx 'modes-kept' || fail "the terminal's modes were not given back"
}

# The program as the shell's child, so that other runs of it (tests running beside this one)
# are never taken for it.
program_pid() { pgrep -P "$(tmux_ display-message -p -t terminal '#{pane_pid}')"; }

# Whether the process is in a state whose ps code starts with one of the letters given, or gone
# ("-"). Usage: in_state PID LETTERS
in_state() {
    local state
    state=$(ps -o stat= -p "$1") || state=-
    [[ $2 == *"${state:0:1}"* ]]
}

# Waits until the program has ended (or is a zombie the shell has yet to reap). Typing on at
# once would make the next command part of the burst that ended the wait, which is dropped.
wait_for_program_end() {
    eventually 10 in_state "$1" Z- || fail "the program is still there (state $(ps -o stat= -p "$1"))"
}

wait_for_key_mode() {
    eventually 10 in_single_key_mode || fail "the program never took the terminal for its key"
}

# The run up to the pause, answered with one half and one third.
start_program_up_to_the_pause() {
    type_text "$program"
    press Enter
    wait_for 'Leggi la prima frazione \(num den\):  $'
    type_text "1 2 1 3"
    press Enter
    wait_for '^Premere un tasto per continuare \. \. \. $'
    wait_for_key_mode
}

interactive_shell=("$shell" -i)
if [[ $(basename "$shell") == bash ]]; then
    interactive_shell=("$shell" --norc --noprofile -i)
fi
tmux_ -f /dev/null new-session -d -s terminal -x 200 -y 50 \
    env -i PATH="$PATH" HOME="$work" TERM=screen PS1='$ ' ENV=/dev/null "${interactive_shell[@]}"
wait_for '^\$ $'
run_in_shell "stty -g > $work/modes-before"

case $scenario in
stop_and_resume)
    start_program_up_to_the_pause
    press C-z
    wait_for 'Stopped'
    expect_terminal_as_before
    type_text "fg"
    press Enter
    # Back in the foreground the prompt is written again and the wait goes on for one key.
    wait_for '^Premere un tasto per continuare \. \. \. $'
    wait_for_key_mode
    pid=$(program_pid) || fail "the program ended on fg"
    type_text "x"
    wait_for_program_end "$pid"
    run_in_shell 'echo "status=$?"'
    screen | grep -qx 'status=0' || fail "the program did not end with status 0 on one key"
    screen | grep -q 'continuare \. \. \. x' && fail "the key was echoed"
    expect_terminal_as_before
    ;;
background_then_foreground)
    # After bg the wait leaves the shell's terminal alone and stops until fg.
    start_program_up_to_the_pause
    pid=$(program_pid)
    press C-z
    wait_for 'Stopped'
    run_in_shell 'bg'
    eventually 5 in_state "$pid" T ||
        fail "in the background the program did not stop (state $(ps -o stat= -p "$pid"))"
    expect_terminal_as_before
    type_text "fg"
    press Enter
    wait_for '^Premere un tasto per continuare \. \. \. $'
    wait_for_key_mode
    type_text "x"
    wait_for_program_end "$pid"
    run_in_shell 'echo "status=$?"'
    screen | grep -qx 'status=0' || fail "after fg one key did not end the program with status 0"
    expect_terminal_as_before
    ;;
kill_while_stopped)
    start_program_up_to_the_pause
    pid=$(program_pid)
    press C-z
    wait_for 'Stopped'
    if [[ $(basename "$shell") == bash ]]; then
        run_in_shell 'kill %1'
    else
        # dash sends the signal alone: a stopped job, any program, takes it when continued.
        run_in_shell 'kill %1; kill -CONT %1'
    fi
    wait_for_program_end "$pid"
    expect_terminal_as_before
    ;;
killing_signal)
    start_program_up_to_the_pause
    pid=$(program_pid)
    kill -USR1 "$pid"
    wait_for_program_end "$pid"
    run_in_shell 'echo "status=$?"'
    screen | grep -qx "status=$((128 + $(kill -l USR1)))" || fail "the program did not die by SIGUSR1"
    expect_terminal_as_before
    ;;
typed_ahead_burst)
    # Everything typed before the pause prompt is on the screen is dropped; the rest of the
    # burst that ends the wait is dropped too.
    type_text "$program"
    press Enter
    wait_for 'Leggi la prima frazione \(num den\):  $'
    type_text "1 2 1 3"$'\r'"$(printf 'a%.0s' $(seq 40))"$'\r'"echo LEAK"$'\r'
    wait_for '^Premere un tasto per continuare \. \. \. $'
    wait_for_key_mode
    sleep 0.3
    pid=$(program_pid) || fail "text typed ahead of the prompt ended the wait"
    type_text "x"$(printf 'b%.0s' $(seq 40))$'\r'"echo LEAK"$'\r'
    wait_for_program_end "$pid"
    run_in_shell 'echo "status=$?"'
    screen | grep -qx 'status=0' || fail "the program did not end with status 0"
    if screen | grep -Eq '^LEAK$|not found|bbbb'; then
        fail "typed text reached the shell"
    fi
    expect_terminal_as_before
    ;;
*)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac
echo "$shell, $scenario: passed"
