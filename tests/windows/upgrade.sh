#!/usr/bin/env bash
# A newer version replaces the installed one: the 64-bit installer of this version, then one
# built from the same source with the version raised, leave one product, of the newer version,
# in one folder with one shortcut; its removal leaves nothing. Under Wine, in a fresh prefix.
# Usage: upgrade.sh SOURCE_DIR MSI WINE64 WINESERVER VERSION
set -euo pipefail
source_dir=$1
msi=$(realpath "$2")
wine=$3
wineserver=$4
version=$5

source "$(dirname "$0")/fresh-wine-prefix.sh"
make_wine_prefix
trap remove_wine_prefix EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/failing.sh"

# The same source, one patch version up, built as the preset builds it.
IFS=. read -r major minor patch <<<"$version"
newer=$major.$minor.$((patch + 1))
mkdir "$work/source"
tar -C "$source_dir" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$work/source" -xf -
sed -i "s/^project(somma_frazioni VERSION $version /project(somma_frazioni VERSION $newer /" "$work/source/CMakeLists.txt"
(cmake -S "$work/source" --preset windows-x64 -B "$work/build" && cmake --build "$work/build" --target windows_installer) \
    >"$work/build.log" 2>&1 || { tail -n 20 "$work/build.log"; fail "the newer installer could not be built"; }
newer_msi=$work/build/somma-frazioni-$newer-win64.msi
[[ -f $newer_msi ]] || fail "no installer for $newer"

cd "$work"
folder="$WINEPREFIX/drive_c/Program Files/somma-frazioni"
# The versions of the Apps & features entries named "Somma di frazioni", in both views.
shown_versions() {
    apps_and_features | awk '/DisplayName.*Somma di frazioni/ { named = 1 } /^HKEY/ { named = 0 }
                             named && /DisplayVersion/ { print $NF }'
}
start_wine_prefix
install_msi "$msi"
install_msi "$newer_msi"
newer_alone() { [[ $(shown_versions | paste -sd ' ') == "$newer" ]]; }
settled newer_alone || fail "Apps & features shows the versions '$(shown_versions | paste -sd ' ')', not $newer alone"
[[ -f $folder/somma-frazioni.exe ]] || fail "the program is missing after the upgrade"
[[ $(start_menu_shortcuts | wc -l) == 1 ]] || fail "not one Start-menu shortcut"
remove_product "$(msi_property "$newer_msi" ProductCode)"
nothing_left() { [[ -z $(shown_versions) && ! -e $folder ]]; }
settled nothing_left || fail "removing the newer version left something"
echo "$version replaced by $newer; its removal left nothing"
