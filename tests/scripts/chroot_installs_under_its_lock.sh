#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cached chroot's install path: packages missing from it are installed under its exclusive
# lock alone, once the runs that hold its shared lock have ended, and a chroot that lacks nothing
# is handed out beside a run at once, without an install. On a tiny chroot in a cache of the
# test's own, whose apt-get is a stand-in that lists the packages it is given as installed; a
# stand-in for bubblewrap checks from outside, before it runs the real one, that the chroot's lock
# cannot be shared meanwhile. Skips unless root, on a / that bubblewrap can build its sandbox on.
# Usage: chroot_installs_under_its_lock.sh SOURCE_DIR
set -euo pipefail
root=$1
work=$(mktemp -d)
export XDG_CACHE_HOME=$work/cache
# shellcheck source=scripts/dependencies.sh
. "$root/scripts/dependencies.sh"
# shellcheck source=scripts/debian_chroot.sh
. "$root/scripts/debian_chroot.sh"
# shellcheck source=tests/support/test_script.sh
. "$root/tests/support/test_script.sh"
# shellcheck source=tests/support/tiny_chroot.sh
. "$root/tests/support/tiny_chroot.sh"
trap 'rm -rf --one-file-system "$work"' EXIT
skip_unless_bubblewrap_runs
dir=$chroot_cache/tiny
make_tiny_chroot "$dir" sh sleep touch rm
dpkg_status_entry present "install ok installed" >"$dir/var/lib/dpkg/status"
# The archive the chroot's apt-get installs from: a status stanza a package.
mkdir "$dir/archive"
dpkg_status_entry wanted "install ok installed" >"$dir/archive/wanted"
cat >"$dir/usr/bin/apt-get" <<'STAND_IN'
#!/bin/sh
[ "$1" = install ] || exit 0
for package; do
    case $package in install | -*) continue ;; esac
    [ -f "/archive/$package" ] || { echo "E: Unable to locate package $package" >&2; exit 100; }
    while IFS= read -r line; do printf '%s\n' "$line"; done <"/archive/$package" >>/var/lib/dpkg/status
done
STAND_IN
chmod +x "$dir/usr/bin/apt-get"

mkdir "$work/bin" "$work/tree" "$work/tree/build"
cat >"$work/bin/bwrap" <<STAND_IN
#!/bin/sh
{
    echo ran
    flock -n -s "$chroot_cache/tiny.lock" true && echo "the chroot's lock could be shared"
    [ ! -e "$work/tree/holding" ] || echo "a run still held the chroot"
} >>"$work/installs"
exec $(command -v bwrap) "\$@"
STAND_IN
printf '#!/bin/sh\necho "mmdebstrap was run, for a chroot that was built" >&2\nexit 1\n' >"$work/bin/mmdebstrap"
chmod +x "$work/bin"/*
cat >"$work/chroot" <<DRIVER
#!/usr/bin/env bash
set -euo pipefail
. "$root/scripts/dependencies.sh"
. "$root/scripts/debian_chroot.sh"
cached_chroot tiny "\$@"
DRIVER
chmod +x "$work/chroot"

# Whether the install has asked for the lock (and waits), or has run.
install_waits_or_ran() {
    grep -q '^Waiting for another run to let go of ' "$work/install.log" || [ -e "$work/installs" ]
}

# A run holds the chroot, until told to let go; then it says so, and ends.
touch "$work/tree/holding"
run_in_chroot "$dir" "$work/tree" "$work/tree/build" \
    sh -c 'touch held; until [ -e let-go ]; do sleep 0.1; done; rm holding' &
run=$!
wait_for [ -e "$work/tree/held" ] || fail "the run never started"
PATH=$work/bin:$PATH "$work/chroot" present wanted >"$work/install.out" 2>"$work/install.log" &
install=$!
wait_for install_waits_or_ran || fail "the install neither waited for the run nor ran"
touch "$work/tree/let-go"
wait "$run" || fail "the run beside the install failed"
status=0
wait "$install" || status=$?
[ "$status" = 0 ] || fail "the install failed (status $status): $(cat "$work/install.log")"
[ "$(cat "$work/install.out")" = "$dir" ] || fail "the install did not print the chroot's path: $(cat "$work/install.out")"
grep -q '^Waiting for another run to let go of ' "$work/install.log" || fail "the install did not say it waited for the run"
[ "$(grep -c '^ran$' "$work/installs" 2>/dev/null)" = 1 ] || fail "bubblewrap was not run once for the install"
while read -r line; do
    fail "during the install, $line"
done < <(grep -v '^ran$' "$work/installs" 2>/dev/null || true)
[ -z "$(missing_in_chroot "$dir" present wanted)" ] || fail "the install left missing: $(missing_in_chroot "$dir" present wanted)"

# Nothing missing: handed out beside a run that holds the shared lock, with no install.
exec {held}>>"$chroot_cache/tiny.lock"
flock -s "$held"
rm -f "$work/installs"
status=0
output=$(PATH=$work/bin:$PATH timeout 60 "$work/chroot" present wanted 2>&1) || status=$?
exec {held}>&-
{ [ "$status" = 0 ] && [ "$output" = "$dir" ]; } ||
    fail "the chroot that lacks nothing was not handed out beside a run (status $status): $output"
[ ! -e "$work/installs" ] || fail "bubblewrap was run for a chroot that lacks nothing"

[ "$failures" -eq 0 ] && echo "ok: the missing package installed under the exclusive lock once the run ended; nothing installed when nothing lacks"
[ "$failures" -eq 0 ]
