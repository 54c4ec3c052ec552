#!/usr/bin/env bash
# Checks a release as its users and its verifiers meet it. The commit checked out is packaged
# twice by scripts/package, from two clones in different folders, at different times, by
# different users with different umasks, and the two dist/ folders must match byte for byte. Then, on those files: lintian finds no error and
# no warning in the Debian package; the package's program, unpacked (not installed), runs the
# end-to-end table and its manual page reads without a warning; each Windows zip holds one
# console executable of its kind.
# Usage: check-release.sh PIPE_TEST OBJDUMP
set -euo pipefail
pipe_test=$(realpath "$1")
objdump=$2
repository=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
windows_tests=$repository/tests/windows

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
fail() {
    echo "FAILED: $1"
    failed=1
}

# The second build runs at another time, in a deeper folder, and, where this check runs as
# root, as another user (nobody) with a umask that keeps everything private.
first=$work/first
second=$work/a/second/clone/in/a/deeper/folder
chmod 0755 "$work"
for clone in "$first" "$second"; do
    git clone --quiet "$repository" "$clone"
    as_builder=()
    if [[ $clone == "$second" ]] && ((EUID == 0)); then
        chmod -R a+rX "$work/a"
        chown -R nobody "$second"
        as_builder=(runuser -u nobody -- env HOME="$second")
    fi
    (cd "$clone" && "${as_builder[@]}" bash -c 'umask 077; scripts/package' >"$clone.log" 2>&1) || {
        cat "$clone.log"
        echo "FAILED: scripts/package in $clone"
        exit 1
    }
    sleep 2
done
if diff -r "$first/dist" "$second/dist"; then
    echo "dist/ is the same, byte for byte, from both clones:"
    cat "$first/dist/SHA256SUMS"
else
    fail "the two builds of dist/ differ"
fi
dist=$first/dist
(cd "$dist" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not match dist/"

deb=$(echo "$dist"/somma-frazioni_*.deb)
echo "lintian on $(basename "$deb"):"
lintian --fail-on error,warning --info "$deb" || fail "lintian reports errors or warnings"

unpacked=$work/unpacked
dpkg -x "$deb" "$unpacked"
"$pipe_test" "$unpacked/usr/bin/somma-frazioni" || fail "the packaged program fails the end-to-end table"
manual=$unpacked/usr/share/man/man1/somma-frazioni.1.gz
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "the manual page has warnings: $warnings"

"$windows_tests/inspect-executable.sh" "$objdump" "$(echo "$dist"/somma-frazioni-*-win32.zip)" PE32 ||
    fail "the 32-bit zip"
"$windows_tests/inspect-executable.sh" "$objdump" "$(echo "$dist"/somma-frazioni-*-win64.zip)" PE32+ ||
    fail "the 64-bit zip"
exit "$failed"
