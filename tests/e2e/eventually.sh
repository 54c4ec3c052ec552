# shellcheck shell=bash
# Sourced by the tests that wait on a program or a screen.

# Runs COMMAND... every 50 ms until it succeeds; fails when it still has not after SECONDS
# worth of tries: a loaded machine stretches that budget with each try's own time, as a slow
# start (Wine's first, under qemu) needs.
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

# Runs COMMAND... every 50 ms until it succeeds; fails once SECONDS of the clock have passed,
# however long each try takes on a loaded machine: for a wait whose failure must come in time.
# Usage: within SECONDS COMMAND...
within() {
    # Microseconds: EPOCHREALTIME's separator is the locale's (a comma in Italian).
    local deadline=$((${EPOCHREALTIME//[!0-9]/} + $1 * 1000000))
    shift
    until "$@"; do
        ((${EPOCHREALTIME//[!0-9]/} < deadline)) || return 1
        sleep 0.05
    done
}
