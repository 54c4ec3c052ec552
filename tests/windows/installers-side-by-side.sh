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

source "$(dirname "$0")/fresh-wine-prefix.sh"
make_wine_prefix
trap remove_wine_prefix EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/failing.sh"
cd "$work"

folder64="$WINEPREFIX/drive_c/Program Files/somma-frazioni"
folder32="$WINEPREFIX/drive_c/Program Files (x86)/somma-frazioni"
# The Apps & features entries named "Somma di frazioni", in both registry views.
entries() { apps_and_features | grep -c 'DisplayName.*Somma di frazioni' || true; }
shortcuts() { start_menu_shortcuts | wc -l; }

# What the prefix holds, for a failure's message: whether each program folder is there, and how
# many Apps & features entries and Start-menu shortcuts.
state() {
    echo "64-bit folder $([[ -e $folder64 ]] && echo there || echo gone)," \
         "32-bit folder $([[ -e $folder32 ]] && echo there || echo gone), $(entries) entries, $(shortcuts) shortcuts"
}
# Usage: expect_only FOLDER_KEPT FOLDER_GONE WHAT
expect_only() {
    only() { [[ -f $1/somma-frazioni.exe && ! -e $2 && $(entries) == 1 && $(shortcuts) == 1 ]]; }
    settled only "$1" "$2" || fail "$3: not the last one alone, with one entry and one shortcut: $(state)"
}
expect_nothing() {
    none() { [[ ! -e $folder64 && ! -e $folder32 && $(entries) == 0 && $(shortcuts) == 0 ]]; }
    settled none || fail "$1: something is left: $(state)"
}

start_wine_prefix

install_msi "$msi64"
install_msi "$msi32"
expect_only "$folder32" "$folder64" "64-bit, then 32-bit"
remove_product "$(msi_property "$msi32" ProductCode)"
expect_nothing "the 32-bit one removed"

install_msi "$msi32"
install_msi "$msi64"
expect_only "$folder64" "$folder32" "32-bit, then 64-bit"
remove_product "$(msi_property "$msi64" ProductCode)"
expect_nothing "the 64-bit one removed"
echo "each installer replaced the other; each removal left nothing"
