#!/usr/bin/env bash
# The desktop files as `cmake --install` installs them: the entry and the AppStream metainfo
# pass Debian's validators, and what the validators do not check holds too: the entry's Exec
# and TryExec name the installed program, its Icon an installed icon, the metainfo's
# launchable the installed entry and its binary the program; the release in the metainfo is
# the project's version with debian/changelog's date.
# Usage: check-desktop-files.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1
source_dir=$2
version=$3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
failed=0
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/failing.sh"
fail_goes_on=1

entries=("$prefix"/share/applications/*.desktop)
metainfos=("$prefix"/share/metainfo/*.metainfo.xml)
((${#entries[@]} == 1)) || fail "one desktop entry expected, found ${entries[*]}"
((${#metainfos[@]} == 1)) || fail "one metainfo file expected, found ${metainfos[*]}"
entry=${entries[0]}
metainfo=${metainfos[0]}

desktop-file-validate "$entry" || fail "desktop-file-validate"
appstreamcli validate --pedantic --no-net "$metainfo" || fail "appstreamcli validate --pedantic"

key() { sed -n "s/^$1=//p" "$entry"; }
# A name that is an installed program: an empty one would name bin/ itself, which is
# executable too.
installed_program() { [[ -n $1 && $1 != */* && -f $prefix/bin/$1 && -x $prefix/bin/$1 ]]; }
for exec_key in Exec TryExec; do
    installed_program "$(key $exec_key)" || fail "$exec_key=$(key $exec_key) is not the installed program"
done
[[ $(key Terminal) == true ]] || fail "the entry must open a terminal"
# The program draws no window of its own: a launcher waiting for one would show a busy cursor
# until its time-out.
[[ $(key StartupNotify) != true ]] || fail "the entry asks for startup notification, which a terminal program never gives"
# What the menu shows, the same name as the Windows Start menu's, and the words its search finds
# the program by.
[[ $(key Name) == "Somma di frazioni" ]] || fail "the menu shows the name '$(key Name)'"
for word in frazioni somma numeratore denominatore matematica; do
    [[ ";$(key Keywords)" == *";$word;"* ]] || fail "a search for '$word' does not find the entry"
done
[[ $(key Categories) == "Education;Math;" ]] || fail "the entry belongs under Education and Math"
icon=$(key Icon)
[[ -f $prefix/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "Icon=$icon names no installed icon"
grep -q '<text' "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" && fail "the icon holds text, which depends on fonts"

# What the metainfo says, read by one interpreter (Debian's own, which starts at once): one
# line per field, in the order read below.
{
    read -r component_type
    read -r component_id
    read -r summary
    read -r launchable
    read -r binary
    read -r release_version
    read -r release_date
} < <(/usr/bin/python3 - "$metainfo" <<'PYTHON'
import sys, xml.etree.ElementTree as ElementTree
root = ElementTree.parse(sys.argv[1]).getroot()
release = root.find("releases/release")
for value in (root.get("type"), root.findtext("id"), root.findtext("summary"), root.findtext("launchable"),
              root.findtext("provides/binary"), release.get("version"), release.get("date")):
    print(value or "")
PYTHON
)
[[ $(basename "$entry") == "$component_id.desktop" ]] || fail "the entry is not named after the component $component_id"
[[ $(basename "$metainfo") == "$component_id.metainfo.xml" ]] || fail "the metainfo is not named after the component"
[[ $icon == "$component_id" ]] || fail "the icon is not named after the component"
[[ -f $prefix/share/applications/$launchable ]] || fail "the launchable $launchable is not installed"
installed_program "$binary" || fail "the provided binary $binary is not installed"
changelog_date=$(date -u -d "@$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -STimestamp)" +%F)
[[ $release_version == "$version" ]] || fail "the metainfo's release is $release_version, not $version"
[[ $release_date == "$changelog_date" ]] || fail "the metainfo's release date is $release_date, not $changelog_date"
manual_date=$(sed -n 's/^\.TH [^ ]* 1 \([^ ]*\) .*/\1/p' "$prefix/share/man/man1/somma-frazioni.1")
[[ $manual_date == "$changelog_date" ]] || fail "the manual page is dated $manual_date, not $changelog_date"
# One description in Italian wherever the program is described: the menu's tooltip (Comment),
# the software centre's summary and the manual page's NAME line.
manual_description=$(sed -n '/^\.SH NOME/{n;s/^[^ ]* \\- //p}' "$prefix/share/man/man1/somma-frazioni.1")
[[ $(key Comment) == "$summary" ]] || fail "the entry's Comment '$(key Comment)' is not the metainfo's summary '$summary'"
[[ ${summary,} == "$manual_description" ]] || fail "the metainfo's summary '$summary' is not the manual page's '$manual_description'"
# Software centres list it as what it is, a program that runs in a terminal, as its entry says.
[[ $component_type == console-application ]] || fail "the component's type is '$component_type', not console-application (Terminal=$(key Terminal))"
# The maintainer's domain, reversed, starts the component ID.
domain=$(sed -n 's/^Maintainer:.*@\([^>]*\)>.*/\1/p' "$source_dir/debian/control")
reversed=$(tr . '\n' <<<"$domain" | tac | paste -sd .)
[[ $component_id == "$reversed".* ]] || fail "the component ID $component_id is not under $reversed"
((failed == 0)) && echo "desktop files: $component_id, valid and consistent with what is installed"
exit "$failed"
