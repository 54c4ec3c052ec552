#!/usr/bin/env bash
# Runs a test of the 32-bit Windows program, or reports it skipped (status 77, which CTest shows
# as skipped, never as passed) when this machine can execute the 32-bit Wine loader neither
# natively nor through an emulator registered with binfmt_misc (enable-32-bit-code.sh
# registers one, as root). Any other failure of the loader fails the test.
# Usage: unless-32-bit-is-unavailable.sh WINE32_LOADER COMMAND...
set -euo pipefail
loader=$1
shift
if ! probe=$(export LC_ALL=C; "$loader" --version 2>&1); then
    if [[ $probe == *"Exec format error"* ]]; then
        binfmt=/proc/sys/fs/binfmt_misc
        if [[ ! -e $binfmt/status ]]; then
            why="binfmt_misc is not mounted, so no emulator can be registered for it"
        elif [[ ! -e $binfmt/qemu-i386 ]]; then
            why="no emulator is registered for it in binfmt_misc; as root, $(dirname "$0")/enable-32-bit-code.sh registers qemu-user's"
        else
            why="the emulator registered for it in binfmt_misc does not run it: $(tr '\n' ' ' <"$binfmt/qemu-i386")"
        fi
        echo "SKIPPED: this machine's kernel cannot execute 32-bit x86 code ($loader: Exec format error), and $why"
        exit 77
    fi
    echo "FAILED: the 32-bit Wine loader does not start: $probe"
    exit 1
fi
exec "$@"
