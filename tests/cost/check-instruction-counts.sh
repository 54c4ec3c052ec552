#!/usr/bin/env bash
# Counts the machine instructions of whole runs with callgrind (repeatable, unlike time). The
# program writes its dialogue through C++ streams, whose start-up (the standard streams and
# their locale) costs a fixed amount that a C program does not pay: measured here as a C++
# program writing one line minus a C program writing the same line, all linked as the program
# is. The program must cost no more than 10% above the minimal C program that writes the same
# dialogue plus that fixed cost, and its hardest inputs for reduction must cost no more than
# 10% above its easiest.
# Usage: check-instruction-counts.sh PROGRAM C_REFERENCE STREAM_SETUP STDIO_SETUP
set -euo pipefail
program=$1
reference=$2
stream_setup=$3
stdio_setup=$4

# instructions INPUT COMMAND: the instructions of one run of COMMAND reading INPUT.
instructions() {
    local input=$1
    shift
    printf '%b' "$input" |
        valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/^==[0-9]*== Collected : //p'
}

failed=0
easiest='1 2\n1 3\n'
ours=$(instructions "$easiest" "$program")
theirs=$(instructions "$easiest" "$reference")
streams=$(($(instructions '' "$stream_setup") - $(instructions '' "$stdio_setup")))
bound=$(((theirs + streams) * 110 / 100))
echo "1 2 + 1 3: $ours instructions; the C reference: $theirs; C++ streams' fixed cost: $streams;" \
     "bound: $bound"
if ((ours > bound)); then
    echo "FAILED: the program costs more than 10% above the C reference and the streams' set-up"
    failed=1
fi

# Longer numbers take a few more instructions to read and write (the C reference shows the
# same); the reduction itself must add nothing that grows with the values.
for hardest in '2147483647 2147483646\n0 1\n' '1000003 1000005\n0 1\n'; do
    n=$(instructions "$hardest" "$program")
    echo "${hardest//\\n/ }: $n instructions"
    if ((n * 100 > ours * 110)); then
        echo "FAILED: more than 10% above the easiest input"
        failed=1
    fi
done
exit "$failed"
