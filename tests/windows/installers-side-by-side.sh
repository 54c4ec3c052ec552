#!/usr/bin/env bash
# One product at a time: the 64-bit installer over the 32-bit one, and the 32-bit over the
# 64-bit one (same version), leave one program, one Start-menu shortcut and one Apps & features
# entry, the last installed; removing it leaves nothing. Under Wine, in a fresh prefix.
# Usage: installers-side-by-side.sh MSI64 MSI32 WINE64 WINESERVER
set -euo pipefail
msi64=$(realpath "$1")
msi32=$(realpath "$2")
wine=$3
wineserver=$4

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
cleanup() {
    "$wineserver" --kill 2>/dev/null || true
    "$wineserver" --wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $1"
    exit 1
}
cd "$work"

product_code() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }'; }
folder64="$WINEPREFIX/drive_c/Program Files/somma-frazioni"
folder32="$WINEPREFIX/drive_c/Program Files (x86)/somma-frazioni"
# The Apps & features entries named "Somma di frazioni", in both registry views.
entries() {
    local view
    for view in /reg:64 /reg:32; do
        "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s "$view" 2>/dev/null || true
    done | tr -d '\r' | grep -c 'DisplayName.*Somma di frazioni' || true
}
shortcuts() { find "$WINEPREFIX/drive_c" -iname 'Somma di frazioni.lnk' 2>/dev/null | wc -l; }
install() { "$wine" msiexec /i "Z:${1//\//\\}" /qn </dev/null >"$work/msiexec.log" 2>&1 || { cat "$work/msiexec.log"; fail "msiexec /i $(basename "$1") failed"; }; }
remove() { "$wine" msiexec /x "$1" /qn </dev/null >"$work/msiexec.log" 2>&1 || { cat "$work/msiexec.log"; fail "msiexec /x failed"; }; }

# Usage: expect_only FOLDER_KEPT FOLDER_GONE WHAT
expect_only() {
    [[ -f $1/somma-frazioni.exe ]] || fail "$3: the program installed last is missing"
    [[ ! -e $2 ]] || fail "$3: the program installed first is still there"
    [[ $(entries) == 1 ]] || fail "$3: $(entries) Apps & features entries, not 1"
    [[ $(shortcuts) == 1 ]] || fail "$3: $(shortcuts) Start-menu shortcuts, not 1"
}
expect_nothing() {
    [[ ! -e $folder64 && ! -e $folder32 ]] || fail "$1: a program folder is left"
    [[ $(entries) == 0 ]] || fail "$1: an Apps & features entry is left"
    [[ $(shortcuts) == 0 ]] || fail "$1: a Start-menu shortcut is left"
}

mkdir -p "$WINEPREFIX"
"$wineserver" --persistent </dev/null >/dev/null 2>&1
"$wine" wineboot --init </dev/null >/dev/null 2>&1

install "$msi64"
install "$msi32"
expect_only "$folder32" "$folder64" "64-bit, then 32-bit"
remove "$(product_code "$msi32")"
expect_nothing "the 32-bit one removed"

install "$msi32"
install "$msi64"
expect_only "$folder64" "$folder32" "32-bit, then 64-bit"
remove "$(product_code "$msi64")"
expect_nothing "the 64-bit one removed"
echo "each installer replaced the other; each removal left nothing"
