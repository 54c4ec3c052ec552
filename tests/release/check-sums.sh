#!/usr/bin/env bash
# Checks that a release's SHA256SUMS covers the release: it names every file of DIST but
# itself and the build's records (.buildinfo, .changes, which name the build's date and
# machine), no file that is not there, and each with its sum.
# Usage: check-sums.sh DIST
set -euo pipefail
cd "$1"
listed=$(sed 's/^[0-9a-f]\{64\} [ *]//' SHA256SUMS | sort)
released=$(find . -maxdepth 1 -type f ! -name SHA256SUMS ! -name '*.buildinfo' ! -name '*.changes' -printf '%f\n' | sort)
if [[ $listed != "$released" ]]; then
    echo "SHA256SUMS does not list the release's files:"
    diff <(echo "$released") <(echo "$listed") | sed -n 's/^< /  missing from SHA256SUMS: /p; s/^> /  listed, but not in the release: /p'
    exit 1
fi
sha256sum --check --quiet SHA256SUMS
