#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package twice with scripts/package, from two clones of the last commit in two
# temporary folders of different depths: one under umask 022, the other under umask 077 with
# every file of its clone dated years back. The two packages must be the same bytes, and neither
# program may hold the folder it was built in.
# Usage: package_is_reproducible.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each build takes it from its own clone.
unset SOURCE_DATE_EPOCH

# Clones into CLONE and builds there under UMASK; the package goes to OUTPUT.
build_in_clone() {
    local clone=$1 mask=$2 output=$3 package
    # Cloned under the umask too, so that the second build's sources are closed to others as well.
    (umask "$mask" && git clone --quiet --no-hardlinks "$source_dir" "$clone")
    if [ "$mask" = 077 ]; then
        find "$clone" -exec touch -h -d '2001-09-09 01:46:40 UTC' {} +
    fi
    if ! (cd "$clone" && umask "$mask" && scripts/package --no-install) >"$output.log" 2>&1; then
        echo "scripts/package failed in a clone under umask $mask:"
        cat "$output.log"
        return 1
    fi
    package=$(tail -n 1 "$output.log")
    cp "$package" "$output"
}
build_in_clone "$work/first/triangle_rendering" 022 "$work/first.deb"
build_in_clone "$work/second/a/longer/path/to/triangle_rendering" 077 "$work/second.deb"

status=0
for which in first second; do
    mkdir "$work/$which.unpacked"
    dpkg-deb -R "$work/$which.deb" "$work/$which.unpacked"
    if strings -a "$work/$which.unpacked/usr/bin/triangle_rendering" | grep -F "$work"; then
        echo "The $which build's program holds the folder it was built in (above)."
        status=1
    fi
done
if ! cmp "$work/first.deb" "$work/second.deb"; then
    echo "The two builds differ. Their members:"
    diff <(ar tv "$work/first.deb") <(ar tv "$work/second.deb") || true
    echo "Their files:"
    diff <(dpkg-deb -c "$work/first.deb") <(dpkg-deb -c "$work/second.deb") || true
    diff -r "$work/first.unpacked" "$work/second.unpacked" || true
    status=1
else
    echo "Two builds in other folders, at other times and under umasks 022 and 077: the same $(wc -c <"$work/first.deb") bytes."
fi
exit $status
