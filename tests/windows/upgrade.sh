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
    local view
    for view in /reg:64 /reg:32; do
        "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s "$view" 2>/dev/null || true
    done | tr -d '\r' | awk '/DisplayName.*Somma di frazioni/ { named = 1 } /^HKEY/ { named = 0 }
                             named && /DisplayVersion/ { print $NF }'
}
mkdir -p "$WINEPREFIX"
"$wineserver" --persistent </dev/null >/dev/null 2>&1
"$wine" wineboot --init </dev/null >/dev/null 2>&1
for installer in "$msi" "$newer_msi"; do
    "$wine" msiexec /i "Z:${installer//\//\\}" /qn </dev/null >"$work/msiexec.log" 2>&1 ||
        { cat "$work/msiexec.log"; fail "msiexec /i $(basename "$installer") failed"; }
done
versions=$(shown_versions | paste -sd ' ')
[[ $versions == "$newer" ]] || fail "Apps & features shows the versions '$versions', not $newer alone"
[[ -f $folder/somma-frazioni.exe ]] || fail "the program is missing after the upgrade"
[[ $(find "$WINEPREFIX/drive_c" -iname 'Somma di frazioni.lnk' | wc -l) == 1 ]] || fail "not one Start-menu shortcut"
product=$(msiinfo export "$newer_msi" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }')
"$wine" msiexec /x "$product" /qn </dev/null >"$work/msiexec.log" 2>&1 || { cat "$work/msiexec.log"; fail "msiexec /x failed"; }
[[ -z $(shown_versions) && ! -e $folder ]] || fail "removing the newer version left something"
echo "$version replaced by $newer; its removal left nothing"
