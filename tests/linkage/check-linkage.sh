#!/usr/bin/env bash
# Checks how an ELF program is linked. static: no program interpreter and no shared library,
# so that the one file runs where it is copied (a Raspberry Pi, say). dynamic: the interpreter
# and the shared C and C++ runtimes, as Debian links its programs.
# Usage: check-linkage.sh READELF PROGRAM static|dynamic
set -euo pipefail
export LC_ALL=C # readelf translates the words this reads
readelf=$1
program=$2
expected=$3

interpreter=$("$readelf" --program-headers --wide "$program" | sed -n 's/.*\[Requesting program interpreter: \(.*\)\]/\1/p')
needed=$("$readelf" --dynamic --wide "$program" | sed -n 's/.*(NEEDED).*Shared library: \[\(.*\)\]/\1/p' | tr '\n' ' ')
echo "$program: interpreter ${interpreter:-none}; shared libraries: ${needed:-none}"
case $expected in
static)
    [[ -z $interpreter && -z $needed ]] || { echo "FAILED: not statically linked"; exit 1; }
    ;;
dynamic)
    [[ -n $interpreter && $needed == *libstdc++* && $needed == *libc.so* ]] ||
        { echo "FAILED: not linked against the shared C and C++ runtimes"; exit 1; }
    ;;
*)
    echo "usage: $0 READELF PROGRAM static|dynamic" >&2
    exit 2
    ;;
esac
echo "linked $expected, as expected"
