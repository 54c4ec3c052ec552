# shellcheck shell=bash
# Sourced by the tests that wait on a program or a screen.

# Runs COMMAND... every 50 ms until it succeeds; fails once SECONDS have passed, however long
# each try takes (a screen capture on a loaded machine may take longer than the pause between).
# Usage: eventually SECONDS COMMAND...
eventually() {
    local deadline=$((${EPOCHREALTIME/[.,]/} + $1 * 1000000))
    shift
    until "$@"; do
        ((${EPOCHREALTIME/[.,]/} < deadline)) || return 1
        sleep 0.05
    done
}
