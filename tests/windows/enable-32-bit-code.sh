#!/usr/bin/env bash
# Makes this machine run 32-bit x86 Linux programs, as Wine's 32-bit side is (its loader, and
# the cmd.exe that runs PAUSE), so that the 32-bit Windows program can be tested.
#
# Where the kernel runs them natively nothing is done: a registration would shadow native
# execution. Where it refuses them (some virtual machines' kernels do), qemu-user 10 from the
# backports suite of Debian 12 is installed and registered for i386 through binfmt_misc; the
# suite's own qemu 7.2 takes about a minute per 32-bit Wine process. The registration lasts
# until reboot. Needs root; without it, or without binfmt_misc, the 32-bit runs are reported as
# skipped, with the reason.
set -euo pipefail

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
# The smallest static i386 program: it only exits.
printf '.globl _start\n_start:\n movl $1, %%eax\n xorl %%ebx, %%ebx\n int $0x80\n' >"$probe/exit.s"
as --32 -o "$probe/exit.o" "$probe/exit.s"
ld -m elf_i386 -o "$probe/exit" "$probe/exit.o"
runs_32_bit_code() { "$probe/exit" 2>/dev/null; }

if runs_32_bit_code; then
    echo "32-bit x86 code runs here"
    exit 0
fi
if ((EUID != 0)); then
    echo "32-bit x86 code does not run here, and registering an emulator for it needs root"
    exit 0
fi

# qemu-user 10 from bookworm-backports, through the mirror the machine's Debian sources use.
handler=/usr/libexec/qemu-binfmt/i386-binfmt-P
if ! dpkg --compare-versions "$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || echo 0)" ge 1:10; then
    backports=/etc/apt/sources.list.d/bookworm-backports.sources
    if [[ ! -e $backports ]]; then
        mirror=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
                 grep -v -e security -e '^$' | head -n 1 || true)
        if [[ -z $mirror && -e /etc/apt/sources.list ]]; then
            mirror=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' /etc/apt/sources.list)
        fi
        if [[ -z $mirror ]]; then
            echo "No Debian mirror found in the apt sources: qemu-user 10 cannot be installed"
            exit 0
        fi
        printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            "$mirror" >"$backports"
    fi
    # Another package manager (unattended upgrades) may hold the lock for minutes.
    apt-get -o DPkg::Lock::Timeout=900 update
    # qemu-user 10 replaces bookworm's qemu-user-static, which it breaks.
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends -t bookworm-backports qemu-user
fi

binfmt=/proc/sys/fs/binfmt_misc
if [[ ! -e $binfmt/register ]] && ! mount -t binfmt_misc binfmt_misc "$binfmt"; then
    echo "binfmt_misc cannot be mounted here: 32-bit x86 code stays unable to run"
    exit 0
fi
# The F flag opens the handler now, so a registration made before an upgrade of qemu is made
# again; i386 ELF executables (ET_EXEC or ET_DYN), as the kernel would take them.
if [[ -e $binfmt/qemu-i386 ]]; then
    echo -1 >"$binfmt/qemu-i386"
fi
echo ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$handler"':OPF' \
    >"$binfmt/register"
if runs_32_bit_code; then
    echo "32-bit x86 code now runs here through $handler ($(dpkg-query -W -f='${Version}' qemu-user))"
else
    echo "32-bit x86 code still does not run here, even through $handler"
fi
