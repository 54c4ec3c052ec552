#!/usr/bin/env bash
# The final wait as a person meets it in an interactive shell with job control, in a real
# terminal (tmux): stopped (Ctrl-Z, SIGTTOU, SIGSTOP) and brought back with fg, continued in
# the background, killed while stopped, ended by a signal or not by an ignored one, typed ahead
# in one burst, continued without a stop, and run where nobody would
# see it wait. After each, the shell's terminal must be as it was before the program ran, and
# nothing typed may reach the shell.
# Usage: pause-in-shell.sh SHELL SCENARIO PAUSE_PROMPT PROGRAM
#   SCENARIO: one of the names in the case below
# The first prompt comes from the environment (SOMMA_FIRST_PROMPT), as CMake gives it to every
# test.
set -euo pipefail
shell=$1
scenario=$2
pause_prompt=$3
program=$4
# The first prompt at the end of a line of the screen, as a pattern.
first_prompt_at_end=$(sed 's/[][\\.*^$()+?{}|]/\\&/g' <<<"${SOMMA_FIRST_PROMPT:?}")'$'

source "$(dirname "$0")/tmux-terminal.sh"
work=$(mktemp -d)
cleanup() {
    tmux_ kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

screen() { tmux_ capture-pane -p -N -t terminal; }

source "$(dirname "${BASH_SOURCE[0]}")/failing.sh"
fail_context() { echo "$shell, $scenario"; }
fail_details() {
    echo "--- the screen:"
    screen
}

# Waits until the screen holds a line matching the extended regular expression.
screen_has() { grep -Eq -- "$1" <<<"$(screen)"; }
wait_for() { eventually 30 screen_has "$1" || fail "never saw /$1/"; }

# Waits until the pause prompt is shown exactly COUNT times on the screen (dash writes its
# "Stopped" after it on the same line).
prompts_shown() { prompts_shown_on terminal "$1"; }
prompts_shown_on() { [[ $(tmux_ capture-pane -p -N -t "$1" | grep -oF -- "$pause_prompt" | wc -l) == "$2" ]]; }
wait_for_prompts() {
    eventually 30 prompts_shown "$1" ||
        fail "the pause prompt is shown $(screen | grep -oF -- "$pause_prompt" | wc -l) times, not $1"
}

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
    grep -qx 'modes-kept' <<<"$(screen)" || fail "the terminal's modes were not given back"
}

# The terminal's modes as seen from outside the shell, whatever the shell is doing (bash's line
# editor sets its own while it waits for a command).
modes_from_outside() { stty -F "$(tmux_ display-message -p -t terminal '#{pane_tty}')" -g; }

shell_name=$(basename "$shell")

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
    eventually 30 in_state "$1" Z- || fail "the program is still there (state $(ps -o stat= -p "$1"))"
}

# Whether the process has ended by the signal named: gone (its shell has reaped it), or a zombie
# whose exit code (field 52 of /proc/PID/stat) says that signal. Usage: ended_by PID SIGNAL
ended_by() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    [[ ${stat##*) } == Z* ]] || return 1
    local fields
    read -ra fields <<<"${stat##*) }"
    # Fields from the state on: the exit code is field 52, here the 50th; the core flag aside.
    (((fields[49] & 0x7f) == $(kill -l "$2")))
}
expect_ended_by() {
    eventually 30 ended_by "$1" "$2" ||
        fail "the program did not end by SIG$2 (state $(ps -o stat= -p "$1"))"
}

wait_for_key_mode() {
    eventually 30 in_single_key_mode || fail "the program never took the terminal for its key"
}

# The run up to the pause, answered with one half and one third.
start_program_up_to_the_pause() {
    type_text "$program"
    press Enter
    wait_for "$first_prompt_at_end"
    type_text "1 2 1 3"
    press Enter
    wait_for_prompts 1
    wait_for_key_mode
}

# fg brings the stopped job back: the prompt is written again (now on COUNT lines) and the
# wait goes on for one key.
foreground_again() {
    type_text "fg"
    press Enter
    wait_for_prompts "$1"
    wait_for_key_mode
}

# Ctrl-Z at the wait: the job stops with the terminal given back. Then fg, as above.
stop_then_foreground() { stop_then_foreground_checked_on terminal "$1"; }

# The same, with the prompts counted on the given tmux window. Usage: ... WINDOW COUNT
stop_then_foreground_checked_on() {
    press C-z
    eventually 30 in_state "$pid" T || fail "Ctrl-Z did not stop the program"
    expect_terminal_as_before
    type_text "fg"
    press Enter
    eventually 30 prompts_shown_on "$1" "$2" ||
        fail "the pause prompt is not shown $2 times on $1"
    wait_for_key_mode
}

# One key, without Enter, ends the wait: the program ends with status 0, the key unechoed,
# and the shell's terminal as it was. Usage: end_the_wait_with_one_key PID
end_the_wait_with_one_key() {
    type_text "x"
    wait_for_program_end "$1"
    run_in_shell 'echo "status=$?"'
    grep -qx 'status=0' <<<"$(screen)" || fail "one key did not end the program with status 0"
    grep -q 'continuare \. \. \. x' <<<"$(screen)" && fail "the key was echoed"
    expect_terminal_as_before
}

interactive_shell=("$shell" -i)
if [[ $(basename "$shell") == bash ]]; then
    interactive_shell=("$shell" --norc --noprofile -i)
fi
tmux_ -f /dev/null new-session -d -s terminal -x 200 -y 50 \
    env -i PATH="$PATH" HOME="$work" HISTFILE=/dev/null TERM=screen PS1='$ ' ENV=/dev/null "${interactive_shell[@]}"
wait_for '^\$ $'
run_in_shell "stty -g > $work/modes-before"

case $scenario in
stop_and_resume)
    start_program_up_to_the_pause
    pid=$(program_pid)
    stop_then_foreground 2
    end_the_wait_with_one_key "$pid"
    ;;
stopped_twice_then_interrupted)
    # Back from a stop, the wait handles stops and signals as before it.
    start_program_up_to_the_pause
    pid=$(program_pid)
    stop_then_foreground 2
    stop_then_foreground 3
    press C-c
    wait_for_program_end "$pid"
    run_in_shell 'echo "status=$?"'
    grep -qx "status=$((128 + $(kill -l INT)))" <<<"$(screen)" || fail "Ctrl-C did not end the program"
    expect_terminal_as_before
    ;;
continued_without_a_stop)
    # A continue alone writes nothing and keeps the terminal: a key typed then ends the wait.
    start_program_up_to_the_pause
    pid=$(program_pid)
    kill -CONT "$pid"
    sleep 0.1
    kill -CONT "$pid"
    end_the_wait_with_one_key "$pid"
    prompts_shown 1 || fail "the prompt was written again on a continue"
    ;;
not_the_controlling_terminal)
    # In a session of its own (setsid) the terminal is not the program's controlling terminal:
    # its keys would not reach it once the shell takes the terminal back, so there is no wait.
    type_text "setsid -w $program; echo \"ended-\$?\""
    press Enter
    type_text "1 2 1 3"
    press Enter
    wait_for '^ended-0$'
    prompts_shown 1 || fail "no pause prompt on the screen"
    expect_terminal_as_before
    ;;
output_not_on_the_terminal)
    # With the output in a file nobody sees a result on the screen: no wait, as with
    # x=$(somma-frazioni). The pause prompt is still written, into the file.
    type_text "$program > $work/out; echo \"ended-\$?\""
    press Enter
    type_text "1 2 1 3"
    press Enter
    wait_for '^ended-0$'
    [[ $(tail -n 1 "$work/out") == "$pause_prompt" ]] || fail "no pause prompt at the end of the output"
    expect_terminal_as_before
    ;;
background_then_foreground)
    # After bg the wait leaves the shell's terminal alone and stops until fg.
    start_program_up_to_the_pause
    pid=$(program_pid)
    press C-z
    wait_for 'Stopped'
    run_in_shell 'bg'
    eventually 20 in_state "$pid" T ||
        fail "in the background the program did not stop (state $(ps -o stat= -p "$pid"))"
    expect_terminal_as_before
    foreground_again 2
    end_the_wait_with_one_key "$pid"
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
stopped_then_sigterm | stopped_then_sigint | stopped_then_sighup | stopped_then_sigquit)
    # A killing signal sent to the stopped wait ends the program by it once it is continued
    # (bash sends SIGCONT itself after TERM and HUP), with no second stop and nothing written;
    # in the background, it leaves the terminal as the shell has it.
    signal=${scenario#stopped_then_sig}
    signal=${signal^^}
    start_program_up_to_the_pause
    pid=$(program_pid)
    press C-z
    wait_for 'Stopped'
    run_in_shell "kill -$signal %1; kill -CONT $pid 2>/dev/null"
    expect_ended_by "$pid" "$signal"
    prompts_shown 1 || fail "the program wrote its prompt again"
    expect_terminal_as_before
    ;;
shell_exits_with_a_stopped_pause)
    # A shell that exits warns of the stopped job, then on a second exit leaves: bash sends it
    # TERM then CONT, and the kernel sends a stopped job left without its shell HUP then CONT.
    start_program_up_to_the_pause
    pid=$(program_pid)
    press C-z
    wait_for 'Stopped'
    type_text "exit"
    press Enter
    wait_for 'stopped jobs'
    type_text "exit"
    press Enter
    eventually 30 ended_by "$pid" "$([[ $shell_name == bash ]] && echo TERM || echo HUP)" ||
        fail "the program outlived its shell (state $(ps -o stat= -p "$pid"))"
    ;;
killed_as_it_stops_again)
    # Continued in the background, the wait stops itself again (SIGTTIN) until fg. A killing
    # signal and a SIGCONT that arrive just as it does must end it, not leave it stopped with
    # the killing signal pending: the system call that stops it is held up (strace) while they
    # arrive.
    start_program_up_to_the_pause
    pid=$(program_pid)
    press C-z
    wait_for 'Stopped'
    read -r kill_number tgkill_number < <(printf '#include <sys/syscall.h>\nSYS_kill SYS_tgkill\n' | cpp -P | tail -n 1)
    # Held far longer than the shell needs to send the signals under load; ending strace
    # releases the call at once.
    strace -qq -o /dev/null -p "$pid" -e trace=kill,tgkill -e inject=kill,tgkill:delay_enter=30000000 &
    tracer=$!
    traced() { [[ $(awk '/^TracerPid:/ { print $2 }' "/proc/$pid/status") == "$tracer" ]]; }
    # The call that sends SIGTTIN, not the one that sent the Ctrl-Z's SIGTSTP: stopped, the
    # program still shows that one, with its arguments.
    held_stopping() {
        local call a2 a3
        read -r call _ a2 a3 _ <"/proc/$pid/syscall" || return 1
        [[ ($call == "$kill_number" && $((a2)) == $(kill -l TTIN)) ||
            ($call == "$tgkill_number" && $((a3)) == $(kill -l TTIN)) ]]
    }
    eventually 30 traced || fail "strace did not attach to the program"
    kill -CONT "$pid"
    eventually 30 held_stopping || fail "continued in the background, the program did not stop itself again"
    if [[ $shell_name == bash ]]; then
        run_in_shell 'kill %1'
    else
        run_in_shell "kill %1; kill -CONT $pid"
    fi
    kill "$tracer" 2>/dev/null || fail "the stop was released before the signals arrived"
    wait "$tracer" || true
    expect_ended_by "$pid" TERM
    expect_terminal_as_before
    ;;
killing_signal)
    start_program_up_to_the_pause
    pid=$(program_pid)
    kill -USR1 "$pid"
    wait_for_program_end "$pid"
    run_in_shell 'echo "status=$?"'
    grep -qx "status=$((128 + $(kill -l USR1)))" <<<"$(screen)" || fail "the program did not die by SIGUSR1"
    expect_terminal_as_before
    ;;
typed_ahead_burst)
    # Everything typed before the pause prompt is on the screen is dropped; the rest of the
    # burst that ends the wait is dropped too.
    type_text "$program"
    press Enter
    wait_for "$first_prompt_at_end"
    type_text "1 2 1 3"$'\r'"$(printf 'a%.0s' $(seq 40))"$'\r'"echo LEAK"$'\r'
    wait_for_prompts 1
    wait_for_key_mode
    sleep 0.3
    pid=$(program_pid) || fail "text typed ahead of the prompt ended the wait"
    type_text "x$(printf 'b%.0s' {1..40})"$'\r'"echo LEAK"$'\r'
    wait_for_program_end "$pid"
    run_in_shell 'echo "status=$?"'
    grep -qx 'status=0' <<<"$(screen)" || fail "the program did not end with status 0"
    if grep -Eq '^LEAK$|not found|bbbb' <<<"$(screen)"; then
        fail "typed text reached the shell"
    fi
    expect_terminal_as_before
    ;;
stopped_by_sigttou_then_foreground | stopped_by_sigttin_then_foreground)
    # Any stopping signal gives the terminal back first, as Ctrl-Z does.
    signal=${scenario#stopped_by_sig}
    signal=${signal%%_*}
    start_program_up_to_the_pause
    pid=$(program_pid)
    kill -"${signal^^}" "$pid"
    eventually 30 in_state "$pid" T || fail "SIG${signal^^} did not stop the program"
    wait_for 'Stopped'
    expect_terminal_as_before
    foreground_again 2
    end_the_wait_with_one_key "$pid"
    ;;
key_right_after_ctrl_z)
    # Ctrl-Z came first, so the job stops; the key typed just after it (a space, here) stays
    # unread, for the shell, which reads it as the start of its next command line: fg.
    start_program_up_to_the_pause
    pid=$(program_pid)
    press C-z Space
    eventually 30 in_state "$pid" T || fail "the key after Ctrl-Z ended the wait (state $(ps -o stat= -p "$pid"))"
    foreground_again 2
    # bash's line editor shows what it read; dash's terminal did not echo a key typed while
    # the program had echo off.
    if [[ $shell_name == bash ]]; then
        grep -q '^\$  fg$' <<<"$(screen)" || fail "the key did not stay for the shell"
    fi
    end_the_wait_with_one_key "$pid"
    ;;
output_on_another_terminal)
    # The result goes to another terminal, where nobody prints over the prompt while the job
    # is stopped: after fg it stays written once there.
    tmux_ new-window -d -t terminal -n other 'exec sleep 600'
    other_tty=$(tmux_ display-message -p -t terminal:other '#{pane_tty}')
    type_text "$program > $other_tty"
    press Enter
    type_text "1 2 1 3"
    press Enter
    eventually 30 in_single_key_mode || fail "the program never took the terminal for its key"
    pid=$(program_pid)
    stop_then_foreground_checked_on terminal:other 1
    end_the_wait_with_one_key "$pid"
    [[ $(tmux_ capture-pane -p -N -t terminal:other | grep -oF -- "$pause_prompt" | wc -l) == 1 ]] ||
        fail "the pause prompt was written again on the other terminal: $(tmux_ capture-pane -p -t terminal:other)"
    ;;
sigstop_then_foreground)
    # SIGSTOP cannot be caught: the terminal stays in single-key mode while the job is stopped.
    # After fg one key, unechoed, ends the wait all the same. bash sets its own modes meanwhile,
    # so the wait sees that the shell has used the terminal and writes its prompt again; dash
    # leaves the modes alone, and a continue alone cannot tell that it printed over the prompt.
    start_program_up_to_the_pause
    pid=$(program_pid)
    kill -STOP "$pid"
    wait_for 'Stopped'
    type_text "fg"
    press Enter
    if [[ $shell_name == bash ]]; then
        wait_for_prompts 2
    fi
    wait_for_key_mode
    sleep 0.3
    if [[ $shell_name == dash ]]; then
        prompts_shown 1 || fail "dash left the modes alone, yet the prompt was written again"
    fi
    end_the_wait_with_one_key "$pid"
    ;;
continued_in_the_background)
    # Stopped by SIGSTOP, then continued by kill -CONT: the job is in the background, and must
    # leave the terminal as the shell has set it (bash's line editor, say), and stop until fg.
    start_program_up_to_the_pause
    pid=$(program_pid)
    kill -STOP "$pid"
    wait_for 'Stopped'
    sleep 0.3
    shell_modes=$(modes_from_outside)
    kill -CONT "$pid"
    sleep 0.3
    eventually 20 in_state "$pid" T ||
        fail "in the background the program did not stop (state $(ps -o stat= -p "$pid"))"
    [[ $(modes_from_outside) == "$shell_modes" ]] ||
        fail "the job in the background changed the shell's terminal modes"
    foreground_again 2
    end_the_wait_with_one_key "$pid"
    ;;
ignored_signal_stays_ignored)
    # Signals the caller ignores (trap '' HUP INT) stay ignored during the wait, through a
    # stop too: Ctrl-C does nothing, and Ctrl-Z gives the terminal back as ever.
    run_in_shell "trap '' HUP INT"
    start_program_up_to_the_pause
    pid=$(program_pid)
    kill -HUP "$pid"
    press C-c
    sleep 0.3
    in_state "$pid" S || fail "an ignored signal ended the wait (state $(ps -o stat= -p "$pid"))"
    stop_then_foreground 2
    end_the_wait_with_one_key "$pid"
    ;;
*)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac
echo "$shell, $scenario: passed"
