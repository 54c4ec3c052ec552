#!/bin/sh
# Writes into a wixl-made installer what wixl 0.101 leaves out: the database's code page (1252,
# in which wixl wrote its texts), the program's file version, so that Windows Installer
# replaces it as a versioned file, and an upgrade bound that takes in the same version, so
# that the 32- and 64-bit installers of one version replace each other (Attributes 1, migrate
# features, + 512, VersionMaxInclusive).
# Usage: finish-windows-installer.sh MSI FILE_VERSION   (run in a folder of its own)
set -eu
msi=$1
file_version=$2

printf '\r\n\r\n1252\t_ForceCodepage\r\n' >_ForceCodepage.idt
msibuild "$msi" -i _ForceCodepage.idt
msibuild "$msi" -q "UPDATE File SET Version = '$file_version' WHERE File = 'Program'"
msiinfo export "$msi" Upgrade |
    awk -F'\t' 'BEGIN { OFS = "\t" } NR > 3 && $7 ~ /^WIX_UPGRADE_DETECTED\r?$/ { $5 = 513 } { print }' >Upgrade.idt
msibuild "$msi" -i Upgrade.idt
