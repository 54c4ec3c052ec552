# shellcheck shell=bash disable=SC2154  # work is the sourcing script's
# Sourced by the tests that look at a terminal as a person sees it: a terminal rendered by
# tmux, on a tmux server of the test's own, whose one pane is the target "terminal".
# The sourcing test makes its work folder ($work), starts the session (new-session -s terminal)
# and, at exit, kills the server and removes the folder: the server's socket is in it, so it
# goes too (a killed server leaves its socket file behind).

source "$(dirname "${BASH_SOURCE[0]}")/eventually.sh"

tmux_() { tmux -S "$work/tmux.socket" "$@"; }
type_text() { tmux_ send-keys -t terminal -l "$1"; }
press() { tmux_ send-keys -t terminal "$@"; }

# Whether the terminal is in single-key mode, as the program's pause sets it for its key (and
# Wine's console throughout): a key typed before then is typed ahead, which the pause drops.
in_single_key_mode() {
    grep -qw -- -icanon <<<"$(stty -F "$(tmux_ display-message -p -t terminal '#{pane_tty}')" -a)"
}
