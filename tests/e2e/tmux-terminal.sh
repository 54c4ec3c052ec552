# shellcheck shell=bash
# Sourced by the tests that look at a terminal as a person sees it: a terminal rendered by
# tmux, on a tmux server of the test's own, whose one pane is the target "terminal".
# The sourcing test starts the session (new-session -s terminal) and kills the server at exit.

source "$(dirname "${BASH_SOURCE[0]}")/eventually.sh"

terminal_socket=somma-test-$$
tmux_() { tmux -L "$terminal_socket" "$@"; }
type_text() { tmux_ send-keys -t terminal -l "$1"; }
press() { tmux_ send-keys -t terminal "$@"; }

# Whether the terminal is in single-key mode, as the program's pause sets it for its key (and
# Wine's console throughout): a key typed before then is typed ahead, which the pause drops.
in_single_key_mode() {
    grep -qw -- -icanon <<<"$(stty -F "$(tmux_ display-message -p -t terminal '#{pane_tty}')" -a)"
}
