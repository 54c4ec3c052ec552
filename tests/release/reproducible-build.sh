#!/usr/bin/env bash
# One of reprotest's two builds of the release, run in its copy of a clean clone. The two must
# give the same bytes, and they are built in as many unlike ways as a release meets:
#  - the first, as from an unpacked source tarball (the clone's .git removed), by this user,
#    without the package's own tests;
#  - the second, which reprotest marks with SOMMA_RELEASE_BUILD in its environment, from the
#    clone itself, as Debian's builders build: by another user (nobody, when this runs as root)
#    with umask 077 and a temporary folder of its own, TEMPORARY, in the check's work folder,
#    and with the package's own tests. reprotest's other variations
#    (folder, time, home, file order...) apply to it too.
# The second build's records (.buildinfo, .changes), which reprotest does not keep, are copied
# into RECORDS for lintian.
# Usage: reproducible-build.sh RECORDS TEMPORARY
set -euo pipefail
records=$1 temporary=$2
if [[ -z ${SOMMA_RELEASE_BUILD:-} ]]; then
    rm -rf .git
    DEB_BUILD_OPTIONS=nocheck scripts/package
    exit
fi
export TMPDIR=$temporary
if ((EUID == 0)); then
    chown -R nobody .
    # faketime's shared clock belongs to this user; nobody's processes keep its offset each alone.
    runuser --preserve-environment -u nobody -- env -u FAKETIME_SHARED bash -c 'umask 077 && scripts/package'
else
    (umask 077 && scripts/package)
fi
cp dist/*.buildinfo dist/*.changes "$records/"
