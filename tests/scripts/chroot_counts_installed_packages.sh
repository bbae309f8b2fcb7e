#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the cached chroot lacks, on a made-up dpkg database: a package counts as there only when
# dpkg has it installed, for the machine's architecture or for all; every other state (removed,
# half done, awaiting its triggers, unknown) is missing, so that the install path runs apt on it.
# Usage: chroot_counts_installed_packages.sh SOURCE_DIR
set -euo pipefail
root=$1
# shellcheck source=scripts/dependencies.sh
. "$root/scripts/dependencies.sh"
# shellcheck source=scripts/debian_chroot.sh
. "$root/scripts/debian_chroot.sh"
# shellcheck source=tests/support/test_script.sh
. "$root/tests/support/test_script.sh"
# shellcheck source=tests/support/tiny_chroot.sh
. "$root/tests/support/tiny_chroot.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/var/lib/dpkg/updates" "$work/var/lib/dpkg/info"
native=$(dpkg --print-architecture)
foreign=i386
[ "$native" != i386 ] || foreign=amd64

packages=()
declare -A expected
# package | dpkg's Status (none: unknown to dpkg) | architecture | a further field | missing
while IFS='|' read -r package status architecture field missing; do
    packages+=("$package")
    expected[$package]=$missing
    [ "$status" = none ] || dpkg_status_entry "$package" "$status" "${architecture/foreign/$foreign}" ${field:+"$field"}
done >"$work/var/lib/dpkg/status" <<CASES
installed|install ok installed|$native||no
installed-to-be-removed|deinstall ok installed|$native||no
installed-on-hold|hold ok installed|$native||no
installed-for-all-architectures|install ok installed|all||no
installed-for-another-architecture-alone|install ok installed|foreign|Multi-Arch: same|yes
removed-with-its-configuration-left|deinstall ok config-files|$native||yes
purged|purge ok not-installed|$native||yes
unpacked|install ok unpacked|$native||yes
half-configured|install ok half-configured|$native||yes
half-installed|install reinstreq half-installed|$native||yes
awaiting-triggers|install ok triggers-awaited|$native|Triggers-Awaited: installed|yes
triggers-pending|install ok triggers-pending|$native|Triggers-Pending: some-trigger|yes
unknown-to-dpkg|none|||yes
CASES
mapfile -t missing < <(missing_in_chroot "$work" "${packages[@]}")
declare -A found
for package in "${missing[@]}"; do
    found[$package]=yes
done
for package in "${packages[@]}"; do
    [ "${found[$package]:-no}" = "${expected[$package]}" ] ||
        fail "$package: counted missing: ${found[$package]:-no}, where it should be: ${expected[$package]}"
done
[ "$failures" -eq 0 ] && echo "ok: of ${#packages[@]} dpkg states, only a package installed for this architecture or all counts as there"
[ "$failures" -eq 0 ]
