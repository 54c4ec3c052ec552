#!/usr/bin/env bash
# Checks a Windows build of the program without running it: a console executable of the
# expected kind that imports only DLLs every Windows has, so that the .exe runs on its own,
# and a zip that holds it.
# Usage: inspect-executable.sh OBJDUMP BUILD_DIR PE32|PE32+
set -euo pipefail
objdump=$1
build_dir=$2
expected_kind=$3
exe=$build_dir/src/somma-frazioni.exe

headers=$("$objdump" -p "$exe")
kind=$(sed -n 's/^Magic[[:space:]]*[0-9a-f]*[[:space:]]*(\(.*\))$/\1/p' <<<"$headers")
subsystem=$(sed -n 's/^Subsystem[[:space:]]*[0-9a-f]*[[:space:]]*(\(.*\))$/\1/p' <<<"$headers")
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
echo "$exe: $kind, $subsystem, $(stat -c %s "$exe") bytes, imports: $(echo $imports)"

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

zips=("$build_dir"/somma-frazioni-*.zip)
if [[ ! -f ${zips[0]} ]]; then
    echo "FAILED: no zip in $build_dir"
    failed=1
else
    contents=$(cmake -E tar tf "${zips[0]}")
    echo "${zips[0]}: $(stat -c %s "${zips[0]}") bytes, holds: $(echo $contents)"
    if [[ $contents != "somma-frazioni.exe" ]]; then
        echo "FAILED: the zip should hold somma-frazioni.exe alone"
        failed=1
    fi
fi
exit "$failed"
