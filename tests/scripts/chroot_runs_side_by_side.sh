#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cached chroot, shared: two runs in it at once each keep the machine's name service after the
# other has started (the same resolv.conf, and the archive's host resolves where the machine
# resolves it), both pass, and each holds the chroot's lock against changes while it runs.
# Neither changes the cached tree, and none leaves a lock or a mount behind: ended normally, or
# killed with SIGKILL. The cache's removal unmounts what a killed build left mounted in it, and
# deletes nothing through such a mount. The cache is the test's own, so that no other run's lock
# can stand in for a missing one, and its chroot a tiny one made of this machine's programs.
# Skips unless root, on a / that bubblewrap can build its sandbox on.
# Usage: chroot_runs_side_by_side.sh SOURCE_DIR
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
trap 'umount "$chroot_cache/tiny/mnt" 2>/dev/null || true; rm -rf --one-file-system "$work"' EXIT
skip_unless_bubblewrap_runs
dir=$chroot_cache/tiny
lock=$chroot_cache/tiny.lock
make_tiny_chroot "$dir" sh cmp getent touch sleep env
tree=$work/tree
mkdir -p "$tree/build/a" "$tree/build/b" "$tree/started"
# Whether anything is mounted at or under DIR, in this machine's mounts.
mounted_under() {
    awk -v dir="$(realpath "$1")" '$5 == dir || index($5, dir "/") == 1 { found = 1 } END { exit !found }' \
        /proc/self/mountinfo
}

# The processes that PID started, and theirs.
descendants() {
    local child
    for child in $(pgrep -P "$1" || true); do
        echo "$child"
        descendants "$child"
    done
}
# Whether none of the processes PID... runs still (a zombie no longer runs).
none_alive() {
    local pid state
    for pid in "$@"; do
        state=$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null || true)
        [ -z "$state" ] || [ "$state" = Z ] || return 1
    done
}
# Whether the chroot's lock could be taken for a change (exclusive) now.
lock_free() {
    flock -n -x "$lock" true
}

# The archive's host, from the machine's own apt sources; looked up inside only where it resolves.
# shellcheck disable=SC2016 # apt's placeholder
host=$(apt-get indextargets --format '$(SITE)' 2>/dev/null | sed -n 's|^[a-z]*://\([^/:]*\).*|\1|p' | head -n 1)
[ -n "$host" ] && getent hosts "$host" >/dev/null || host=
cp /etc/resolv.conf "$tree/machine-resolv.conf"
before=$(stat -c '%n %i %Y %s' "$dir/etc/resolv.conf" "$dir/etc/hosts" "$dir/tmp" "$dir/root")

# Each run checks its name service, says it started, waits for the other to start, and checks again.
# shellcheck disable=SC2016 # expanded by the chroot's shell
check='cmp -s /etc/resolv.conf machine-resolv.conf && { [ -z "$2" ] || getent hosts "$2" >/dev/null; }'
# Then it waits until the lock has been tried from outside.
# shellcheck disable=SC2016
run='name=$1 other=$3
    await() {
        tries=600
        until [ -e "started/$1" ]; do
            tries=$((tries - 1)); [ "$tries" -gt 0 ] || { echo "$name: $1 never started"; exit 1; }
            sleep 0.1
        done
    }
    eval "$check" || { echo "$name: no name service at its start"; exit 1; }
    touch "/root/left-by-$name" "started/$name"
    await "$other"
    eval "$check" || { echo "$name: its name service went when $other started"; exit 1; }
    await lock-tried'
run_in_chroot "$dir" "$tree" "$tree/build/a" env check="$check" sh -c "$run" sh a "$host" b &
first=$!
wait_for [ -e "$tree/started/a" ] || fail "the first run never started"
lock_free && fail "the chroot could be locked for a change while a run used it"
run_in_chroot "$dir" "$tree" "$tree/build/b" env check="$check" sh -c "$run" sh b "$host" a &
second=$!
wait_for [ -e "$tree/started/b" ] || fail "the second run never started"
lock_free && fail "the chroot could be locked for a change while two runs used it"
touch "$tree/started/lock-tried"
wait "$first" || fail "the first run, beside the second"
wait "$second" || fail "the second run, beside the first"
lock_free || fail "the chroot's lock is held after the runs ended"
mounted_under "$dir" && fail "mounts are left under $dir after the runs"
[ -e "$dir/root/left-by-a" ] || [ -e "$dir/root/left-by-b" ] && fail "a run wrote into the cached tree"
[ "$(stat -c '%n %i %Y %s' "$dir/etc/resolv.conf" "$dir/etc/hosts" "$dir/tmp" "$dir/root")" = "$before" ] ||
    fail "the runs changed the cached tree's /etc/resolv.conf, /etc/hosts, /tmp or /root"

# A run killed with SIGKILL: what it started ends with it, and its lock and mounts go.
# shellcheck disable=SC2016 # expanded by the killed run's shell
bash -c '. "$1/scripts/dependencies.sh"; . "$1/scripts/debian_chroot.sh"
    run_in_chroot "$2" "$3" "$3/build/a" sh -c "touch started/killed && exec sleep 600"' \
    sh "$root" "$dir" "$tree" >/dev/null 2>&1 &
killed=$!
wait_for [ -e "$tree/started/killed" ] || fail "the run to kill never started"
lock_free && fail "the chroot could be locked for a change while the run to kill used it"
mapfile -t started < <(descendants "$killed")
kill -KILL "$killed"
{ wait "$killed"; } 2>/dev/null || true
if ! wait_for none_alive "${started[@]}"; then
    fail "the killed run's processes outlived it"
    kill -KILL "${started[@]}" 2>/dev/null || true
fi
lock_free || fail "the killed run's lock outlived it"
mounted_under "$dir" && fail "mounts are left under $dir after a run killed with SIGKILL"

# The cache's removal, of a cache whose chroot still has the machine's folder mounted in it.
mkdir -p "$dir/mnt" "$work/kept"
touch "$work/kept/file"
mount --bind "$work/kept" "$dir/mnt"
clean_cache >/dev/null || fail "the cache's removal"
[ -e "$work/kept/file" ] || fail "the cache's removal deleted through a mount"
mounted_under "$chroot_cache" && fail "the cache's removal left a mount"
[ ! -e "$dir" ] || fail "the cache's removal left the chroot"

[ "$failures" -eq 0 ] && echo "ok: two runs side by side kept their name service and held the lock; no lock or mount left; the cache unchanged"
[ "$failures" -eq 0 ]
