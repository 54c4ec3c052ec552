# Sourced by the tests that look at a terminal as a person sees it: a terminal rendered by
# tmux, on a tmux server of the test's own, whose one pane is the target "terminal".
# The sourcing test starts the session (new-session -s terminal) and kills the server at exit.

terminal_socket=somma-test-$$
tmux_() { tmux -L "$terminal_socket" "$@"; }
type_text() { tmux_ send-keys -t terminal -l "$1"; }
press() { tmux_ send-keys -t terminal "$@"; }

# Runs COMMAND... every 50 ms until it succeeds; fails when it still has not after SECONDS.
# Usage: eventually SECONDS COMMAND...
eventually() {
    local tries=$(($1 * 20)) try
    shift
    for ((try = 0; try < tries; ++try)); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

# Whether the terminal is in single-key mode, as the program's pause sets it for its key (and
# Wine's console throughout): a key typed before then is typed ahead, which the pause drops.
in_single_key_mode() {
    stty -F "$(tmux_ display-message -p -t terminal '#{pane_tty}')" -a | grep -qw -- -icanon
}
