#!/usr/bin/env bash
# Checks a Windows zip of the program without running it: it holds somma-frazioni.exe and
# LEGGIMI.txt (the user's text, in Italian with Windows line ends, with the copyright statement
# of debian/copyright); the executable is a console program of the expected kind that imports
# only DLLs every Windows has, so that it runs on its own, and carries the project's icon,
# version resource and manifest.
# Usage: inspect-executable.sh OBJDUMP ZIP PE32|PE32+
set -euo pipefail
objdump=$1
zip=$(realpath "$2")
expected_kind=$3

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
contents=$(cmake -E tar tf "$zip")
echo "$zip: $(stat -c %s "$zip") bytes, holds: $(echo $contents)"
if [[ $(sort <<<"$contents" | tr '\n' ' ') != "LEGGIMI.txt somma-frazioni.exe " ]]; then
    echo "FAILED: the zip should hold somma-frazioni.exe and LEGGIMI.txt, nothing else"
    exit 1
fi
(cd "$unpacked" && cmake -E tar xf "$zip")
exe=$unpacked/somma-frazioni.exe
readme=$unpacked/LEGGIMI.txt

headers=$("$objdump" -p "$exe")
kind=$(sed -n 's/^Magic[[:space:]]*[0-9a-f]*[[:space:]]*(\(.*\))$/\1/p' <<<"$headers")
subsystem=$(sed -n 's/^Subsystem[[:space:]]*[0-9a-f]*[[:space:]]*(\(.*\))$/\1/p' <<<"$headers")
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
echo "somma-frazioni.exe: $kind, $subsystem, $(stat -c %s "$exe") bytes, imports: $(echo $imports)"

failed=0
if [[ $kind != "$expected_kind" ]]; then
    echo "FAILED: $kind, not $expected_kind"
    failed=1
fi
if [[ $subsystem != "Windows CUI" ]]; then
    echo "FAILED: not a console program"
    failed=1
fi
for dll in $imports; do
    case ${dll,,} in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll | ws2_32.dll | ntdll.dll) ;;
    *)
        echo "FAILED: imports $dll, which a Windows machine need not have"
        failed=1
        ;;
    esac
done
source_dir=$(realpath "$(dirname "$0")/../..")
lines=$(wc -l <"$readme")
if [[ $(grep -c $'\r$' "$readme") != "$lines" ]] || ((lines < 5)); then
    echo "FAILED: LEGGIMI.txt should have Windows line ends on every line"
    failed=1
fi
holder=$(sed -n 's/^Copyright: //p' "$source_dir/debian/copyright" | head -n 1)
if ! grep -q "^Copyright $holder\. Tutti i diritti riservati\." <(tr -d '\r' <"$readme"); then
    echo "FAILED: LEGGIMI.txt should state the copyright as debian/copyright does ($holder)"
    failed=1
fi
grep -q "somma-frazioni" "$readme" && echo "LEGGIMI.txt: $lines lines, Windows line ends, copyright $holder"
"$(dirname "$0")/file-properties.py" "$exe" "$source_dir" || failed=1
exit "$failed"
