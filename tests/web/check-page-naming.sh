#!/bin/sh
# Two layouts of the page from sources that differ by one byte of one file, with the same
# version: the service worker's cache name differs, and so its bytes, so that a rebuild is a new
# version for every browser that keeps the page, and never shares a cache with the build before.
# Usage: check-page-naming.sh PYTHON WEB_SOURCE ICON PROGRAM LAYOUT_SCRIPT NODE TERSER_FOLDER
#        RSVG_CONVERT
set -eu
python=$1 source=$2 icon=$3 program=$4 layout=$5 node=$6 terser=$7 rsvg=$8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

lay_out() { # SOURCE_FOLDER PAGE_FOLDER
    mkdir "$2"
    "$python" "$layout" --parts "$1/page-parts.json" --program "$program" --icon "$icon" --page "$2" --version 1.0.0 \
        --release-time 0 --node "$node" --terser-folder "$terser" --rsvg-convert "$rsvg"
}
cache_name() { # PAGE_FOLDER
    sed -n "s/^const CACHE = \`\${CACHE_PREFIX}\(.*\)\`;$/\1/p" "$1/service-worker.js"
}

cp -R "$source" "$work/source"
lay_out "$work/source" "$work/before"
# One byte of the stylesheet changed: its first colour's last digit, e made f.
sed -i '0,/#1e1e1e/s//#1e1e1f/' "$work/source/page.css"
cmp -s "$source/page.css" "$work/source/page.css" && { echo "FAIL: the stylesheet did not change"; exit 1; }
lay_out "$work/source" "$work/after"

before=$(cache_name "$work/before") after=$(cache_name "$work/after")
[ -n "$before" ] || { echo "FAIL: no cache name in the service worker"; exit 1; }
echo "before: $before"
echo "after:  $after"
if [ "$before" = "$after" ]; then
    echo "FAIL: the cache name is the same for both builds"
    exit 1
fi
echo "ok: the cache name differs"
