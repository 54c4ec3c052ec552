#!/usr/bin/env bash
# Configuring needs CMake and a compiler, nothing of GNU's userland and no debian/: the source
# without debian/ is configured once with a `date` on PATH that fails if called, and its
# release's day is today's. The rules for that day are then checked case by case with the
# project's own CMake code: SOURCE_DATE_EPOCH when it is set, else the newest entry of
# debian/changelog (read by CMake as dpkg reads it), else the clock.
# Usage: configure-with-cmake-alone.sh SOURCE-DIR CMAKE
set -euo pipefail
source_dir=$1 cmake=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A copy of the source as a non-Debian user has it: no debian/, no build trees.
mkdir "$work/source" "$work/bin"
tar -C "$source_dir" --exclude=./build --exclude=./debian --exclude=./.git -cf - . | tar -C "$work/source" -xf -
printf '#!/bin/sh\necho "date was called: $*" >&2\nexit 1\n' >"$work/bin/date"
chmod +x "$work/bin/date"

release_day() { # BUILD-DIR: the day the manual page carries
    sed -n 's/^\.TH [^ ]* 1 \([0-9-]*\) .*/\1/p' "$1/doc/somma-frazioni.1"
}
configure() { # SOURCE BUILD [VAR=VALUE...]: configure the program alone, date shadowed
    local source=$1 build=$2
    shift 2
    env PATH="$work/bin:$PATH" "$@" "$cmake" -S "$source" -B "$build" -DSOMMA_BUILD_TESTS=OFF \
        >"$build.log" 2>&1 || { cat "$build.log"; echo "FAILED: configure of $source"; exit 1; }
    if grep -q 'date was called' "$build.log"; then
        cat "$build.log"; echo "FAILED: configure called date"; exit 1
    fi
}

today=$(date -u +%F)
configure "$work/source" "$work/clock"
day=$(release_day "$work/clock")
[[ $day == "$today" || $day == "$(date -u +%F)" ]] || { echo "FAILED: no debian/: release day $day, not today"; exit 1; }
echo "ok: no debian/, no SOURCE_DATE_EPOCH: today, $day"

# The rules for the day, each case by the project's own CMake code (cmake -P: a fraction of a
# second, where a whole configure takes seconds), with date shadowed as above. Usage:
# expect_rule SOURCE EXPECTED WHAT [VAR=VALUE...]
expect_rule() {
    local source=$1 expected=$2 what=$3 day
    shift 3
    day=$(env PATH="$work/bin:$PATH" "$@" "$cmake" -DSOURCE="$source" -P "$(dirname "$0")/print-release-day.cmake" 2>&1) ||
        { echo "$day"; echo "FAILED: $what: the rule failed"; exit 1; }
    [[ $day == "$expected" ]] || { echo "FAILED: $what: release day $day, expected $expected"; exit 1; }
    echo "ok: $what: $day"
}
changelog() { # DATE...: a changelog whose entries, newest first, carry these dates
    local date
    for date in "$@"; do
        printf 'somma-frazioni (1.0.0) unstable; urgency=medium\n\n  * A release.\n\n -- A <a@example.org>  %s\n\n' "$date"
    done >"$work/source/debian/changelog"
}

expect_rule "$work/source" 2027-02-28 "no debian/, SOURCE_DATE_EPOCH=1803774600" SOURCE_DATE_EPOCH=1803774600

# A changelog's date, its offset included, as GNU date reads it: an offset that moves the day,
# a leap day, the turn of a century that is not a leap year, and one that is.
mkdir "$work/source/debian"
for date in "Mon, 01 Mar 2027 00:30:00 +0100" "Tue, 29 Feb 2028 23:59:59 -0500" \
            "Sun, 28 Feb 2100 12:00:00 +0000" "Mon, 01 Mar 2100 00:00:00 +0000" \
            "Wed, 01 Mar 2000 00:00:00 +0000" "Sun, 31 Dec 2400 23:00:00 -0100" \
            "Thu, 01 Jan 1970 00:00:00 +0000"; do
    changelog "$date"
    expect_rule "$work/source" "$(date -u -d "$date" +%F)" "debian/changelog dated $date"
done
# Nor do the builder's time zone and language move the day: in St John's (UTC-03:30) it is
# still 28 February when that UTC day has begun.
changelog "Mon, 01 Mar 2027 02:00:00 +0000"
expect_rule "$work/source" 2027-03-01 "a changelog of 2027-03-01 02:00 UTC, built in St John's in Italian" \
    TZ=America/St_Johns LANG=it_IT.UTF-8 LC_ALL=it_IT.UTF-8

# The newest entry dates the release, however many the changelog has; and the builder's
# SOURCE_DATE_EPOCH wins over the changelog (Debian's builders set it from the changelog, but
# another builder may not).
changelog "Tue, 02 Mar 2027 10:00:00 +0000" "Mon, 01 Feb 2027 10:00:00 +0000"
expect_rule "$work/source" 2027-03-02 "two changelog entries: the newest"
expect_rule "$work/source" 2027-02-28 "a changelog of 2027-03-02 and SOURCE_DATE_EPOCH=1803774600" \
    SOURCE_DATE_EPOCH=1803774600
