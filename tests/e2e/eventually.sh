# shellcheck shell=bash
# Sourced by the tests that wait on a program or a screen.

# Runs COMMAND... every 50 ms until it succeeds; fails once SECONDS of the clock have passed,
# however long each try takes on a loaded machine, so that a failing wait fails in time. A
# budget is a bound on failing, not on passing: it leaves room for the slowest start seen
# loaded (Wine's, under qemu), and a wait that succeeds ends at once.
# Usage: eventually SECONDS COMMAND...
eventually() {
    # Microseconds: EPOCHREALTIME's separator is the locale's (a comma in Italian).
    local deadline=$((${EPOCHREALTIME//[!0-9]/} + $1 * 1000000))
    shift
    until "$@"; do
        ((${EPOCHREALTIME//[!0-9]/} < deadline)) || return 1
        sleep 0.05
    done
}
