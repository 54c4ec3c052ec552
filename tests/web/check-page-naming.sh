#!/bin/sh
# Two layouts of the page from sources that differ by one byte of one file, with the same
# version: the service worker's cache name and the mark the page asks its files with both
# differ, so that a rebuild never shares a cache, or marked addresses, with the build before.
# Usage: check-page-naming.sh CMAKE WEB_SOURCE ICON PROGRAM PROGRAM_JAVASCRIPT LAYOUT_SCRIPT
set -eu
cmake=$1 source=$2 icon=$3 program=$4 program_javascript=$5 layout=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

lay_out() { # SOURCE_FOLDER PAGE_FOLDER
    "$cmake" -DSOURCE="$1" -DICON="$icon" -DPAGE="$2" -DPROGRAM="$program" \
        -DPROGRAM_JAVASCRIPT="$program_javascript" -DVERSION=1.0.0 -DRELEASE_TIME=0 -P "$layout"
}
names() { # PAGE_FOLDER: the cache's name and the mark, one a line
    sed -n "s/^const CACHE = \`\${CACHE_PREFIX}\(.*\)\`;$/\1/p; s/^const MARK = '\(.*\)';$/\1/p" "$1/service-worker.js"
}

cp -R "$source" "$work/source"
lay_out "$work/source" "$work/before"
# One byte of the stylesheet changed: its first letter 'a' made a 'b'.
sed -i '0,/a/s//b/' "$work/source/page.css"
cmp -s "$source/page.css" "$work/source/page.css" && { echo "FAIL: the stylesheet did not change"; exit 1; }
lay_out "$work/source" "$work/after"

before=$(names "$work/before") after=$(names "$work/after")
[ "$(echo "$before" | wc -l)" = 2 ] || { echo "FAIL: no cache name and mark in the service worker: $before"; exit 1; }
echo "before: $(echo $before)"
echo "after:  $(echo $after)"
status=0
for line in 1 2; do
    what=$(echo "cache name
mark" | sed -n "${line}p")
    if [ "$(echo "$before" | sed -n "${line}p")" = "$(echo "$after" | sed -n "${line}p")" ]; then
        echo "FAIL: the $what is the same for both builds"
        status=1
    fi
done
[ $status = 0 ] && echo "ok: the cache name and the mark differ"
exit $status
