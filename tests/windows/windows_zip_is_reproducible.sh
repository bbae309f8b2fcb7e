#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows zip again from a clone of the tree in another folder, later, under umask 077
# and another time zone, and, as root, on another file system (a tmpfs, as Debian 13's /tmp is,
# whose folders list their files in another order), and checks that it is byte for byte the zip
# given, with no build folder named in any of its files. GLFW is not built again: the clone gets
# a copy of the tree's.
# Usage: windows_zip_is_reproducible.sh ROOT ZIP   (ZIP: what ROOT's scripts/build-windows made)
set -euo pipefail
# As root, in a mount namespace of its own, which the tmpfs goes with.
if [ "$(id -u)" -eq 0 ] && [ -z "${ZIP_TEST_OWN_MOUNTS:-}" ]; then
    exec env ZIP_TEST_OWN_MOUNTS=1 unshare --mount --propagation private "$0" "$@"
fi
root=$(cd "$1" && pwd) zip=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d)
trap 'umount "$work/another" 2>/dev/null || true; rm -rf "$work"' EXIT
clone=$work/another/checkout
mkdir "$work/another"
[ -z "${ZIP_TEST_OWN_MOUNTS:-}" ] || mount -t tmpfs tmpfs "$work/another"

(
    umask 077
    git clone --quiet "$root" "$clone"
    # The tree's changes since its last commit, and its new files, so that both builds are of
    # the same sources.
    git -C "$root" diff HEAD --binary | git -C "$clone" apply --allow-empty
    (cd "$root" && git ls-files -z --others --exclude-standard | xargs -0r cp --parents -t "$clone")
    mkdir -p "$clone/build/windows"
    cp -a "$root/build/windows/glfw-prefix" "$clone/build/windows/"
    TZ=NZST-12 "$clone/scripts/build-windows" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
)
again=$(tail -n 1 "$work/build.log")

status=0
mkdir "$work/first" "$work/again"
(cd "$work/first" && cmake -E tar xf "$zip")
(cd "$work/again" && cmake -E tar xf "$again")
if ! cmp -s "$zip" "$again"; then
    echo "Two builds of the same sources gave different zips: $(basename "$zip")" >&2
    # The files, or else what the zips say of them (modes, times).
    if diff -r "$work/first" "$work/again" >&2; then
        diff <(cmake -E tar tvf "$zip") <(cmake -E tar tvf "$again") >&2 || true
    fi
    status=1
fi
if paths=$(grep -r -a -l -F -e "$root" -e "$clone" "$work/first" "$work/again"); then
    echo "Files in the zip name the folder they were built in:" >&2
    echo "${paths//$work\//}" >&2
    status=1
fi
[ $status -eq 0 ] && echo "$(basename "$zip"): the same bytes from another folder, later, under umask 077"
exit $status
