#!/usr/bin/env bash
# Checks a Windows zip of the program without running it: it holds somma-frazioni.exe alone,
# a console executable of the expected kind that imports only DLLs every Windows has, so that
# it runs on its own, and that carries the project's version resource and manifest.
# Usage: inspect-executable.sh OBJDUMP ZIP PE32|PE32+
set -euo pipefail
objdump=$1
zip=$2
expected_kind=$3

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
contents=$(cmake -E tar tf "$zip")
echo "$zip: $(stat -c %s "$zip") bytes, holds: $(echo $contents)"
if [[ $contents != "somma-frazioni.exe" ]]; then
    echo "FAILED: the zip should hold somma-frazioni.exe alone"
    exit 1
fi
(cd "$unpacked" && cmake -E tar xf "$zip")
exe=$unpacked/somma-frazioni.exe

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
"$(dirname "$0")/file-properties.py" "$exe" "$(realpath "$(dirname "$0")/../..")" || failed=1
exit "$failed"
