#!/usr/bin/env bash
# Checks a release as its users and its verifiers meet it.
#  - Reproducible as Debian checks it: reprotest builds a clean clone of the commit twice
#    (tests/release/reproducible-build.sh), both with no network and a /dev/shm of their own
#    (namespaces of their own, where the machine allows them). The first build is as from a
#    source tarball, without the package's tests. The second is from the clone, as Debian's
#    builders build, by another user (nobody, umask 077), with the package's tests, in another
#    folder, a year later (faketime), with another locale, time zone, home (one that does not
#    exist), PATH, CPU count and kernel personality, on a file system that shuffles directory
#    order (disorderfs). Every artifact must be the same bytes. So must the Debian packages rebuilt
#    from the .dsc alone in a third folder (nocheck), and the Windows zips and installers and the
#    page's zip and its one file that the presets made in the folders given (the windows-x86 and windows-x64
#    presets, and web-tests, whose page the suite tested), with nothing set by hand: what was
#    tested is what is released.
#  - The README's set-up commands (the program, the page) each work in a fresh Debian 12 root
#    after the apt-get line the README gives them (readme-set-up.sh).
#  - scripts/package refuses a tree with uncommitted changes, and a version that differs from
#    debian/changelog's.
#  - lintian --pedantic on each .changes (source and binaries, arm64, armhf) reports nothing;
#    autopkgtest runs the package's own test on it, in a throwaway Debian 12 root that mmdebstrap
#    makes and deletes (the package is never installed on this machine); the program unpacked from each package
#    runs the end-to-end table (arm64's and armhf's under qemu-user), is linked dynamically as
#    Debian links programs, the package carries the desktop entry, icon and metainfo, and the
#    manual page reads cleanly; each Windows zip holds one console executable of its kind with its version
#    resource and manifest.
# Usage: check-release.sh PIPE_TEST OBJDUMP PRESET_FOLDER...
set -euo pipefail
pipe_test=$(realpath "$1")
objdump=$2
preset_folders=("${@:3}")
repository=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
# The commit checked, from start to end, whatever is committed meanwhile.
revision=$(git -C "$repository" rev-parse HEAD)
windows_tests=$repository/tests/windows

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"

failed=0
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/failing.sh"
fail_goes_on=1
# Each step is named as it starts and timed as the next starts, so that a slow run shows where
# its time went.
step_title='' step_started=$SECONDS
step() { # Usage: step TITLE (an empty TITLE ends the last step)
    [[ -z $step_title ]] || echo "    (that took $((SECONDS - step_started)) s)"
    step_title=$1 step_started=$SECONDS
    [[ -z $1 ]] || echo "--- $1"
}
artifacts=(SHA256SUMS '*.dsc' '*.tar.xz' '*.deb' '*.zip' '*.msi' '*.html')
clone_at_revision() { # Usage: clone_at_revision FOLDER (a clone of the commit checked)
    git clone --quiet "$repository" "$1"
    git -C "$1" checkout --quiet "$revision"
}
step "reprotest: a clean clone built twice, the second time varied and by another user"
# The clone at the commit checked; each build works in its own copy (reproducible-build.sh).
source_tree=$work/source
clone_at_revision "$source_tree"
records=$work/records builder_tmp=$work/builder-tmp
mkdir "$records" "$builder_tmp" "$work/bin"
builder=$(id -un)
if ((EUID == 0)); then
    builder=nobody
    chown nobody "$records" "$builder_tmp"
    # disorderfs, which shuffles the second build's file order, lets that builder in.
    printf '#!/bin/sh\nexec /usr/bin/disorderfs --multi-user=yes "$@"\n' >"$work/bin/disorderfs"
    chmod +x "$work/bin/disorderfs"
fi
# No build may fetch anything: both have no network but their own loopback. And both have a
# /dev/shm of their own, which goes with them: under reprotest's later time every process of the
# second build runs with libfaketime, whose clock is an object there named after the process,
# and one that is killed (a pipe's writer, a daemon stopped) leaves its object behind, where a
# later faketime of the same process number would refuse to start.
isolated=(unshare --net --mount --propagation private --
          sh -c 'mount -t tmpfs -o mode=1777 somma-builds-shm /dev/shm && exec "$@"' isolated)
if ! "${isolated[@]}" true 2>/dev/null; then
    echo "this machine allows no namespaces of the builds' own: they have the network and its /dev/shm"
    isolated=()
fi
store=$work/reprotest
(cd "$work" && PATH=$work/bin:$PATH "${isolated[@]}" reprotest --store-dir="$store" \
    --vary=-user_group,-domain_host,time.faketimes+=+365days \
    --vary=environment.variables+=SOMMA_RELEASE_BUILD=varied \
    -c "tests/release/reproducible-build.sh $(printf '%q %q' "$records" "$builder_tmp")" source "${artifacts[*]/#/dist/}") \
    >"$work/reprotest.log" 2>&1 || {
    # What the builds said, without reprotest's own traceback.
    sed '/^Traceback/,$d' "$work/reprotest.log" | tail -n 60
    fail "reprotest found differences (or the build failed)"
}
dist=$store/control/source-root/dist
[[ -e $dist/SHA256SUMS ]] || { echo "FAILED: no release was built"; exit 1; }
grep -q '^Reproduction successful' "$work/reprotest.log" &&
    echo "reprotest: reproduction successful, the second build by $builder, umask 077, from a clone${isolated:+, both with no network}"
[[ ! -e /nonexistent ]] || fail "a build made /nonexistent"
"$repository/tests/release/check-sums.sh" "$dist" || fail "SHA256SUMS does not cover dist/"
cat "$dist/SHA256SUMS"

step "the Windows programs and the page as the presets made them"
for folder in "${preset_folders[@]}"; do
    made=0
    for file in "$folder"/somma-frazioni-*.{zip,msi,html}; do
        [[ -e $file ]] || continue
        made=1
        if cmp "$dist/$(basename "$file")" "$file"; then
            echo "same bytes: $(basename "$file") from $folder"
        else
            fail "$(basename "$file") from $folder differs from the release's"
        fi
    done
    ((made)) || fail "$folder holds no zip or installer"
done

step "the Debian packages rebuilt from the .dsc alone"
from_dsc=$work/from-dsc
mkdir "$from_dsc"
cp "$dist"/*.dsc "$dist"/*.tar.xz "$from_dsc/"
(cd "$from_dsc" && dpkg-source --extract ./*.dsc unpacked >"$work/from-dsc.log" 2>&1 &&
    cd unpacked && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage --build=binary --unsigned-changes \
        >>"$work/from-dsc.log" 2>&1) || {
    tail -n 40 "$work/from-dsc.log"
    fail "the rebuild from the .dsc"
}
for deb in "$dist"/*_"$(dpkg --print-architecture)".deb; do
    cmp "$deb" "$from_dsc/$(basename "$deb")" || fail "from the .dsc, $(basename "$deb") differs"
done
echo "rebuilt from the .dsc: $(cd "$from_dsc" && echo *.deb)"

step "scripts/package refuses an uncommitted change and a version mismatch"
refused=$work/refused
clone_at_revision "$refused"
echo >>"$refused/README.md"
message=$(cd "$refused" && scripts/package 2>&1) && fail "it packaged a tree with uncommitted changes"
[[ $message == *"uncommitted changes"* ]] || fail "no clear message for a dirty tree: $message"
git -C "$refused" checkout --quiet README.md
sed -i 's/^project(somma_frazioni VERSION [0-9.]*/project(somma_frazioni VERSION 9.9.9/' "$refused/CMakeLists.txt"
message=$(cd "$refused" && scripts/package 2>&1) && fail "it packaged a version debian/changelog does not have"
[[ $message == *"version 9.9.9, but debian/changelog"* ]] || fail "no clear message for a version mismatch: $message"

# The records (.buildinfo, .changes) are the second build's, beside the files they list.
cp "$dist"/*.dsc "$dist"/*.tar.xz "$dist"/*.deb "$records/"
# As root (where the test command runs as root), lintian warns that it is root; told so, it
# reads the packages all the same, and says only what it finds in them.
lintian_as_root=()
((EUID != 0)) || lintian_as_root=(--allow-root)
for changes in "$records"/*.changes; do
    step "lintian --pedantic on $(basename "$changes")"
    TMPDIR=$work lintian "${lintian_as_root[@]}" --pedantic --display-info --fail-on error,warning,info,pedantic "$changes" ||
        fail "lintian reports tags on $(basename "$changes")"
done

step "autopkgtest on the package, in a throwaway Debian 12 root"
# The testbed is a fresh root that mmdebstrap makes, with the test's dependencies, and deletes
# when the test has run: the package is installed there, never on this machine. Its mounts
# (/proc, /dev) are in a mount namespace of its own.
testbed_log=$work/autopkgtest.log
deb=$(echo "$dist"/somma-frazioni_*_"$(dpkg --print-architecture)".deb)
# The test's dependencies, as debian/tests/control names them, but the package itself (@).
test_depends=$(sed -n 's/^Depends: *//p' "$source_tree/debian/tests/control" | tr -d ' ' | tr ',' '\n' | grep -vx '@' | paste -sd,)
TMPDIR=$work mmdebstrap --quiet --variant=apt --include="autopkgtest,$test_depends" \
    --customize-hook='mkdir "$1/release"' \
    --customize-hook="copy-in $(printf '%q %q' "$deb" "$source_tree") /release" \
    --customize-hook="chroot \"\$1\" autopkgtest /release/$(basename "$deb") /release/source -- null \
        >$(printf '%q' "$testbed_log") 2>&1" \
    bookworm /dev/null >"$work/testbed.log" 2>&1 || {
    tail -n 40 "$testbed_log" "$work/testbed.log"
    fail "autopkgtest"
}
grep -E '^end-to-end +(PASS|FAIL|SKIP)' "$testbed_log" || true

step "the README's set-up commands, each in a fresh Debian 12 root"
"$repository/tests/release/readme-set-up.sh" "$repository" "$revision" "$work" || fail "the README's set-up"

step "the packaged program"
unpacked=$work/unpacked
dpkg -x "$deb" "$unpacked"
"$pipe_test" --gtest_brief=1 "$unpacked/usr/bin/somma-frazioni" || fail "the packaged program fails the end-to-end table"
"$repository/tests/linkage/check-linkage.sh" readelf "$unpacked/usr/bin/somma-frazioni" dynamic ||
    fail "the packaged program is not linked as Debian links programs"
# The Raspberry Pi's programs, unpacked, under qemu-user with their machine's shared libraries.
for machine in arm64:aarch64:aarch64-linux-gnu armhf:arm:arm-linux-gnueabihf; do
    IFS=: read -r architecture qemu triplet <<<"$machine"
    dpkg -x "$(echo "$dist"/somma-frazioni_*_"$architecture".deb)" "$work/unpacked-$architecture"
    echo "the $architecture package's program under qemu-$qemu:"
    "$pipe_test" --gtest_brief=1 "qemu-$qemu" -L "/usr/$triplet" "$work/unpacked-$architecture/usr/bin/somma-frazioni" ||
        fail "the $architecture package's program fails the end-to-end table"
done
for file in usr/share/applications/org.example.somma_frazioni.desktop \
    usr/share/icons/hicolor/scalable/apps/org.example.somma_frazioni.svg \
    usr/share/metainfo/org.example.somma_frazioni.metainfo.xml; do
    [[ -f $unpacked/$file ]] || fail "the package does not carry /$file"
done
LC_ALL=C.UTF-8 "$repository/tests/manual/check-manual-page.sh" man "$unpacked/usr/share/man/man1/somma-frazioni.1.gz" ||
    fail "the packaged manual page"

"$windows_tests/inspect-executable.sh" "$objdump" "$(echo "$dist"/somma-frazioni-*-win32.zip)" PE32 ||
    fail "the 32-bit zip"
"$windows_tests/inspect-executable.sh" "$objdump" "$(echo "$dist"/somma-frazioni-*-win64.zip)" PE32+ ||
    fail "the 64-bit zip"
step ""
ls -l "$dist"
exit "$failed"
