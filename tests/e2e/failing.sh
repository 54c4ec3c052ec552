# shellcheck shell=bash
# Sourced by the shell tests: how a check says that it failed.

# Says "FAILED (CONTEXT): MESSAGE", where the test's own fail_context function, when it has one,
# names the case being checked, then shows what its fail_details function shows (a screen), if
# it has one. Ends the test with status 1, unless the test set fail_goes_on=1 to report every
# failure of a run at once: the failure is then recorded in $failed, and the test goes on.
# Usage: fail MESSAGE
fail() {
    local context=
    if declare -F fail_context >/dev/null; then
        context=" ($(fail_context))"
    fi
    echo "FAILED$context: $1"
    if declare -F fail_details >/dev/null; then
        fail_details
    fi
    if [[ ${fail_goes_on:-0} == 1 ]]; then
        # shellcheck disable=SC2034 # the sourcing test reads it
        failed=1
    else
        exit 1
    fi
}
