#!/usr/bin/env bash
# One whole run as a person sees it: the program alone on a terminal rendered by tmux, typed at
# as a person types, and the rendered screen compared line by line. Blanks at a line's end
# cannot be seen, so they are not compared; where the cursor waits after a prompt is, since
# that is where the user's typing appears.
# Usage: console-screen.sh two_lines|one_line PAUSE_PROMPT COMMAND...
#   two_lines: "1 2", Enter, "1 3", Enter; one_line: "1 2 1 3", Enter at the first prompt.
#   PAUSE_PROMPT: the pause prompt as shown (the program's own, or the interpreter's).
# The dialogue's texts come from the environment, as CMake gives them to every test:
# SOMMA_TITLE, SOMMA_FIRST_PROMPT, SOMMA_SECOND_PROMPT, SOMMA_RESULT_TEXT.
set -euo pipefail
scenario=$1
pause_prompt=$2
shift 2

source "$(dirname "$0")/tmux-terminal.sh"
work=$(mktemp -d)
echo 'set -g remain-on-exit on' >"$work/tmux.conf" # the screen stays after the program ends
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# The screen as rendered, history included, without the blanks at line ends.
rendered() { tmux_ capture-pane -p -S - -t terminal | sed 's/[[:space:]]*$//'; }
cursor() { tmux_ display-message -p -t terminal '#{cursor_y} #{cursor_x}'; }

source "$(dirname "${BASH_SOURCE[0]}")/failing.sh"
fail_context() { echo "$scenario"; }
fail_details() {
    echo "--- the screen:"
    rendered | head -n 10 | cat -n
}

# Whether the screen begins with the given lines and, when a row and a column are given, the
# cursor waits there. Usage: shows ROW COL LINE... (ROW COL as "-" "-": anywhere).
shows() {
    local row=$1 col=$2
    shift 2
    [[ $(rendered | head -n $#) == "$(printf '%s\n' "$@")" ]] &&
        [[ $row == - || $(cursor) == "$row $col" ]]
}

# Waits until the screen shows what a person should see, 25 s at most by the clock, so that a
# wrong text fails in time.
expect_screen() {
    if ! eventually 25 shows "$@"; then
        echo "--- expected, cursor at $1 $2 (now $(cursor)):"
        printf '%s\n' "${@:3}" | cat -n
        fail "the screen never showed what a person should see"
    fi
}

title=${SOMMA_TITLE:?}
first_prompt=${SOMMA_FIRST_PROMPT:?}
second_prompt=${SOMMA_SECOND_PROMPT:?}
result=${SOMMA_RESULT_TEXT:?}5/6
strip_end() { sed 's/[[:space:]]*$//' <<<"$1"; }

# A plain sh starts the program and notes how it ended (tmux's own note of that can be missed
# when the terminal closes first); it writes nothing on the screen.
tmux_ -f "$work/tmux.conf" new-session -d -s terminal -x 100 -y 30 \
    sh -c '"$@"; echo $? >"$0"' "$work/status" "$@"

# Whether line N of the screen has text, whatever it says: the program (or Wine's console) has
# got that far. Wine's first start, and the start of its command interpreter for the pause,
# take a minute or more on a loaded machine: these waits allow two minutes, and the texts are
# then compared within 25 s each.
written() { [[ -n $(rendered | sed -n "$1p") ]]; }
eventually 120 written 1 || fail "the program wrote nothing"
# Each prompt is on the screen, the cursor after its two blanks, before its input is typed.
expect_screen 1 ${#first_prompt} "$title" "$(strip_end "$first_prompt")"
case $scenario in
two_lines)
    type_text "1 2"
    press Enter
    expect_screen 2 ${#second_prompt} "$title" "${first_prompt}1 2" "$(strip_end "$second_prompt")"
    type_text "1 3"
    press Enter
    screen=("$title" "${first_prompt}1 2" "${second_prompt}1 3" "$result" "" "$(strip_end "$pause_prompt")")
    ;;
one_line)
    # The second prompt is still written, and the result follows it at once.
    type_text "1 2 1 3"
    press Enter
    screen=("$title" "${first_prompt}1 2 1 3" "${second_prompt}${result}" "" "$(strip_end "$pause_prompt")")
    ;;
*)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac
eventually 120 written ${#screen[@]} || fail "the screen never reached its line ${#screen[@]}"
expect_screen - - "${screen[@]}"

eventually 30 in_single_key_mode || fail "the program never took the terminal for its key"
sleep 0.5
[[ ! -e $work/status ]] || fail "the program did not wait for a key"
type_text "x" # one key, no Enter
eventually 30 test -s "$work/status" || fail "one key did not end the wait"
[[ $(<"$work/status") == 0 ]] || fail "the program ended with status $(<"$work/status"), not 0"
# The key is not echoed: the screen is as it was, the pause prompt alone on its line.
expect_screen - - "${screen[@]}"
echo "passed: the screen showed"
rendered | head -n ${#screen[@]} | cat -n
