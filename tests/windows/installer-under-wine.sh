#!/usr/bin/env bash
# The Windows installer as a Windows user meets it, under Wine in a fresh prefix: a silent
# install puts the program and its text into Program Files, a Start-menu shortcut "Somma di
# frazioni" and an Apps & features entry (name, version, publisher); the installed program is
# the program built, byte for byte (which the suite's own table tests), and runs a whole
# dialogue there; a silent uninstall leaves no file, shortcut or registry key.
# Usage: installer-under-wine.sh MSI PROGRAM PIPE_TEST WINE64 WINESERVER PROGRAM_LOADER 32|64 VERSION PUBLISHER
set -euo pipefail
msi=$(realpath "$1")
program=$(realpath "$2")
pipe_test=$(realpath "$3")
wine=$4
wineserver=$5
loader=$6
bits=$7
version=$8
publisher=$9

source "$(dirname "$0")/fresh-wine-prefix.sh"
make_wine_prefix
trap remove_wine_prefix EXIT
failed=0
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/failing.sh"
fail_goes_on=1

cd "$work" # msiinfo writes a table's binary streams into a folder of the current one
product=$(msi_property "$msi" ProductCode)
if ((bits == 64)); then
    folder="$WINEPREFIX/drive_c/Program Files/somma-frazioni"
    view=/reg:64
else
    folder="$WINEPREFIX/drive_c/Program Files (x86)/somma-frazioni"
    view=/reg:32
fi
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
registry_value() { # Usage: registry_value KEY NAME
    "$wine" reg query "$1" /v "$2" "$view" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

# The shortcut carries the program's icon, which the installer carries.
shortcut_icon=$(msiinfo export "$msi" Shortcut | tr -d '\r' | awk -F'\t' '$1 == "StartMenuShortcut" { print $9 }')
[[ -n $shortcut_icon ]] && grep -q "^$shortcut_icon" <<<"$(msiinfo export "$msi" Icon)" ||
    fail "the Start-menu shortcut has no icon of the installer's"

# What the installer's tables and summary say, as a review of a Windows installer reads them.
property() { msi_property "$msi" "$1"; }
# The upgrade code of every release: a changed one would install beside the old version.
[[ $(property UpgradeCode) == "{BDAE905D-DC30-43BD-BF32-BD8404BB1807}" ]] ||
    fail "the upgrade code is not the releases' own: $(property UpgradeCode)"
[[ $(property ALLUSERS) == 1 ]] || fail "the installer is not per machine (ALLUSERS '$(property ALLUSERS)')"
[[ $(property ARPNOMODIFY) == 1 ]] || fail "Apps & features offers to modify the program"
summary=$(msiinfo suminfo "$msi")
grep -qx 'Version: 400 (190)' <<<"$summary" || fail "the installer does not run on Windows Vista's Windows Installer 4.0"
grep -q '^Comments: Installa Somma di frazioni' <<<"$summary" || fail "the summary's comments are not Italian"
file_version=$(msiinfo export "$msi" File | tr -d '\r' | awk -F'\t' '$1 == "Program" { print $5 }')
[[ $file_version == "$version.0" ]] || fail "the program's file version is '$file_version'"
grep -q 'Una versione più recente di Somma di frazioni è già installata' <<<"$(msiinfo export "$msi" LaunchCondition)" ||
    fail "the downgrade message is not in proper Italian"
[[ $(msiinfo export "$msi" _ForceCodepage | tr -d '\r' | grep -c '^1252') == 1 ]] || fail "the database's code page is not 1252"

start_wine_prefix
started=$SECONDS
install_msi "$msi"
echo "installed in $((SECONDS - started)) s: $(cd "$folder" 2>/dev/null && echo *)"
[[ -f $folder/somma-frazioni.exe ]] || fail "no somma-frazioni.exe in Program Files"
[[ -f $folder/LEGGIMI.txt ]] || fail "no LEGGIMI.txt in Program Files"
[[ -n $(start_menu_shortcuts) ]] || fail "no Start-menu shortcut"
echo "shortcut: $(start_menu_shortcuts | sed "s|$WINEPREFIX/||")"
name=$(registry_value "$uninstall_key" DisplayName)
shown_version=$(registry_value "$uninstall_key" DisplayVersion)
shown_publisher=$(registry_value "$uninstall_key" Publisher)
echo "Apps & features: $name, $shown_version, $shown_publisher"
[[ $name == "Somma di frazioni" ]] || fail "Apps & features shows the name '$name'"
[[ $shown_version == "$version" ]] || fail "Apps & features shows the version '$shown_version'"
[[ $shown_publisher == "$publisher" ]] || fail "Apps & features shows the publisher '$shown_publisher'"
location=$(registry_value "$uninstall_key" InstallLocation)
[[ $location == *'\somma-frazioni\' ]] || fail "Apps & features shows the install folder '$location'"
[[ $(registry_value "$uninstall_key" NoModify) == 0x1 ]] || fail "Apps & features offers Modify"
# Apps & features shows an installed product's icon from its advertised ProductIcon, which
# Windows Installer keeps in the 64-bit registry view for either kind of product.
grep -q 'ProductIcon.*somma\.ico' <<<"$("$wine" reg query 'HKLM\Software\Classes\Installer\Products' /s /reg:64 2>/dev/null)" ||
    fail "Apps & features shows no icon"

cmp "$program" "$folder/somma-frazioni.exe" || fail "the installed program is not the program built"
"$pipe_test" --gtest_brief=1 --gtest_filter='Cases/PipedRun.*/one_half_plus_one_third' \
    --windows "$loader" "$folder/somma-frazioni.exe" || fail "the installed program does not run a dialogue"

remove_product "$product"
[[ ! -e $folder ]] || fail "uninstalling left $(ls -A "$folder")"
[[ -z $(start_menu_shortcuts) ]] || fail "uninstalling left the shortcut"
"$wine" reg query "$uninstall_key" "$view" >/dev/null 2>&1 && fail "uninstalling left the Apps & features entry"
"$wine" reg query 'HKLM\Software\somma-frazioni' "$view" >/dev/null 2>&1 && fail "uninstalling left the program's key"
((failed == 0)) && echo "installed, run and uninstalled cleanly"
exit "$failed"
