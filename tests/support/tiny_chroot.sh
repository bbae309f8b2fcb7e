# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by the tests of the cached chroots: a chroot made in a moment from this machine's own
# programs, which scripts/debian_chroot.sh takes for one that mmdebstrap built (it has a dpkg
# database and is marked complete), so that those tests need neither the network nor the big
# cached Debian 13 chroot, and run the same on Debian 12, on Debian 13 and inside its chroot.

# Skips the test (exit status 77, with the reason) where the scripts cannot run bubblewrap: not as
# root, or where / is no mount point.
skip_unless_bubblewrap_runs() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "skipped: needs root, as the scripts run bubblewrap"
        exit 77
    elif ! mountpoint -q /; then
        echo "skipped: / is not a mount point here (a plain chroot?), and bubblewrap builds its sandbox on one"
        exit 77
    fi
}

# Prints a dpkg status stanza of the package NAME in the STATUS that dpkg writes ("install ok
# installed", say), for ARCHITECTURE (this machine's by default), with any further FIELD lines.
dpkg_status_entry() {
    local name=$1 status=$2 architecture=${3:-$(dpkg --print-architecture)}
    shift $(($# < 3 ? $# : 3))
    printf 'Package: %s\nStatus: %s\nPriority: optional\nSection: misc\nMaintainer: Nobody <nobody@localhost>\n' \
        "$name" "$status"
    printf 'Architecture: %s\nVersion: 1.0\n' "$architecture"
    [ $# -eq 0 ] || printf '%s\n' "$@"
    printf 'Description: a package of a made-up dpkg database\n\n'
}

# Makes the chroot DIR of the named programs, each where PATH finds it here, with the libraries ldd
# names for them, and name service from files and DNS: the sandbox mounts the machine's
# /etc/resolv.conf and /etc/hosts over the empty ones. Its dpkg database is empty: the test writes
# its status file (dpkg_status_entry).
make_tiny_chroot() {
    local dir=$1 link program file folder
    shift
    mkdir -p "$dir"/{dev,proc,sys,tmp,root,etc,var/lib/dpkg/updates,var/lib/dpkg/info}
    # The machine's layout (/bin a link to usr/bin on a merged /usr), so that each file named by
    # any of its paths is found there.
    for link in bin sbin lib lib64; do
        [ ! -L "/$link" ] || ln -s "$(readlink "/$link")" "$dir/$link"
    done
    for program in "$@"; do
        program=$(command -v "$program")
        for file in "$program" $(ldd "$program" 2>/dev/null | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'); do
            folder=$dir$(realpath "$(dirname "$file")")
            mkdir -p "$folder"
            cp -L "$file" "$folder/${file##*/}"
        done
    done
    [ -e "$dir/bin/sh" ] || ln -s "$(command -v sh)" "$dir/bin/sh"
    printf 'passwd: files\ngroup: files\nhosts: files dns\n' >"$dir/etc/nsswitch.conf"
    printf 'root:x:0:0:root:/root:/bin/sh\n' >"$dir/etc/passwd"
    printf 'root:x:0:\n' >"$dir/etc/group"
    touch "$dir/etc/resolv.conf" "$dir/etc/hosts" "$dir/var/lib/dpkg/status" "$dir/.complete"
}
