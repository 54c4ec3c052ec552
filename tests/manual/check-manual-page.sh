#!/usr/bin/env bash
# The manual page as a reader gets it: man formats it without a warning, and pairs of numbers
# meant to stay together (1 -2, 20 ms) are never split at a line's end, at any width.
# Usage: check-manual-page.sh MAN PAGE
set -euo pipefail
man=$1
page=$2
warnings=$("$man" --warnings -l "$page" 2>&1 >/dev/null)
if [[ -n $warnings ]]; then
    echo "FAILED: man warns: $warnings"
    exit 1
fi
failed=0
for width in 40 50 60 70 80 100; do
    # A line that ends in a number and is followed by one starting with a number or "ms".
    split=$(MANWIDTH=$width "$man" -l "$page" 2>/dev/null | col -b |
            awk 'prev ~ /[0-9]$/ && $1 ~ /^(-?[0-9]|ms)/ { print prev " / " $0 } { prev = $0 }')
    if [[ -n $split ]]; then
        echo "FAILED at width $width: a pair split at a line's end: $split"
        failed=1
    fi
done
exit "$failed"
