# shellcheck shell=bash disable=SC2154  # wine and wineserver are the sourcing script's
# Sourced by the tests of the Windows installers: a Wine prefix of the test's own, in a fresh
# folder, with one server for the whole test (Wine processes started while a server shuts down
# after its last client can fail to start), and what the tests ask of it. The sourcing script
# sets wine and wineserver and defines fail MESSAGE.

# Makes the folder ($work) and exports the prefix's settings; remove_wine_prefix ends them.
make_wine_prefix() {
    work=$(mktemp -d)
    export WINEPREFIX=$work/prefix WINEDEBUG=-all
    # Wine's menu builder would copy the shortcut into this machine's own desktop menus.
    export WINEDLLOVERRIDES=winemenubuilder.exe=d
}

# Starts the prefix's server, for the whole test, and fills the prefix.
start_wine_prefix() {
    mkdir -p "$WINEPREFIX"
    "$wineserver" --persistent </dev/null >/dev/null 2>&1
    "$wine" wineboot --init </dev/null >/dev/null 2>&1
}

# Ends the prefix's server; the folder goes unless the test failed, when it is kept for what
# the failure left there (the prefix, the logs), and named.
# Usage: remove_wine_prefix [STATUS]   (by default, the status the test is ending with)
remove_wine_prefix() {
    local status=${1:-$?}
    "$wineserver" --kill 2>/dev/null || true
    "$wineserver" --wait 2>/dev/null || true
    if ((status == 0)); then
        rm -rf "$work"
    else
        echo "the test's work folder is kept, with what the failure left: $work"
    fi
}

# Usage: settled COMMAND...: whether the command holds within a minute, tried every half
# second. On a loaded machine, two reads of the Apps & features entries a moment apart, right
# after msiexec had returned, once gave two counts (a reg query of Wine's that failed, or the
# product replaced removed a moment late): a state is waited for, not read once, and a wrong
# one fails all the same, a minute later.
settled() {
    local deadline=$((SECONDS + 60))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.5
    done
}

# Usage: install_msi MSI / remove_product PRODUCT_CODE; silent, as msiexec /qn is.
install_msi() {
    "$wine" msiexec /i "Z:${1//\//\\}" /qn </dev/null >"$work/msiexec.log" 2>&1 ||
        { cat "$work/msiexec.log"; fail "msiexec /i $(basename "$1") failed"; }
}
remove_product() {
    "$wine" msiexec /x "$1" /qn </dev/null >"$work/msiexec.log" 2>&1 ||
        { cat "$work/msiexec.log"; fail "msiexec /x failed"; }
}

# Usage: msi_property MSI NAME: a value of the installer's Property table.
msi_property() {
    msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name { print $2 }'
}

# The Start-menu shortcuts "Somma di frazioni", one a line.
start_menu_shortcuts() { find "$WINEPREFIX/drive_c" -iname 'Somma di frazioni.lnk' 2>/dev/null; }

# The Apps & features entries, as reg query lists them, in both registry views.
apps_and_features() {
    local view
    for view in /reg:64 /reg:32; do
        "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s "$view" 2>/dev/null || true
    done | tr -d '\r'
}
