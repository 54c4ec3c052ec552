#!/usr/bin/env bash
# Runs a test of the 32-bit Windows program, or reports it skipped (status 77, which CTest shows
# as skipped, never as passed) when this machine's kernel cannot execute the 32-bit Wine
# loader. Any other failure of the loader fails the test.
# Usage: unless-32-bit-is-unavailable.sh WINE32_LOADER COMMAND...
set -euo pipefail
loader=$1
shift
if ! probe=$(export LC_ALL=C; "$loader" --version 2>&1); then
    if [[ $probe == *"Exec format error"* ]]; then
        echo "SKIPPED: this machine's kernel cannot execute 32-bit x86 code ($loader: Exec format error)"
        exit 77
    fi
    echo "FAILED: the 32-bit Wine loader does not start: $probe"
    exit 1
fi
exec "$@"
