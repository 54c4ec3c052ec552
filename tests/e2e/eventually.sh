# shellcheck shell=bash
# Sourced by the tests that wait on a program or a screen.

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
