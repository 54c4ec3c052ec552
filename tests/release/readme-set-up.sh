#!/usr/bin/env bash
# The README's set-up as a newcomer follows it: each command that the README says needs an
# `apt-get install ...` first runs in a fresh Debian 12 root of its own (Debian's essential
# packages and apt, nothing more), which mmdebstrap makes and deletes, after that apt-get line
# and nothing else, on the source of the commit checked. The program built must answer 1/2 +
# 1/3 with 5/6; the page's build must leave its one file.
# Usage: readme-set-up.sh REPOSITORY REVISION WORK_FOLDER
set -euo pipefail
repository=$1 revision=$2 work=$3
readme=$repository/README.md

# Each "(it needs `apt-get install PACKAGES` first" and the command of the code block after it,
# as PACKAGES<tab>COMMAND lines.
set_ups=$(git -C "$repository" show "$revision:README.md" | python3 -c '
import re, sys
text = sys.stdin.read()
for packages, command in re.findall(r"it needs `apt-get install ([^`]+)`\s+first[^`]*?```\n([^\n]+)\n```", text):
    print(packages + "\t" + command)
')
[[ $(wc -l <<<"$set_ups") -ge 2 ]] || { echo "FAILED: $readme names fewer than two set-up commands with their apt-get line"; exit 1; }

failed=0
while IFS=$'\t' read -r packages command; do
    echo "in a fresh root: apt-get install $packages, then $command"
    log=$work/readme-set-up.log
    # What the command leaves that shows it worked, checked in the root before it goes.
    case $command in
    *'--preset default'*) judge='grep -F "La frazione risultato della somma e'"'"':  5/6" "$1/output"' ;;
    *'--preset web'*) judge='ls "$1"/src/build/web/somma-frazioni-*.html' ;;
    *) echo "FAILED: no check for the README's command: $command"; exit 1 ;;
    esac
    # shellcheck disable=SC2016  # $1 is the root, expanded by mmdebstrap's hooks
    if TMPDIR=$work mmdebstrap --quiet --variant=apt \
        --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get install -y $packages >/dev/null" \
        --customize-hook='mkdir "$1/src"' \
        --customize-hook="git -C $(printf '%q' "$repository") archive $revision | tar -x -C \"\$1/src\"" \
        --customize-hook="printf '1 2\\n1 3\\n' | chroot \"\$1\" sh -c $(printf '%q' "cd /src && $command") >\"\$1/output\" 2>&1 || { cat \"\$1/output\"; exit 1; }" \
        --customize-hook="$judge" \
        bookworm /dev/null >"$log" 2>&1; then
        echo "    passed"
    else
        tail -n 30 "$log"
        echo "FAILED: the README's $command, after apt-get install $packages, in a fresh Debian 12 root"
        failed=1
    fi
done <<<"$set_ups"
exit "$failed"
