# SPDX-License-Identifier: MIT
# Sourced by scripts/test and scripts/build-windows: what the scripts keep in the user's cache
# folder, outside the work tree: Debian chroots of a named release, built once with mmdebstrap and
# entered with bubblewrap, and what is built once from Debian's sources. Each entry is locked
# (flock) while it changes, and shared by the runs that only use it.
# shellcheck shell=bash

# The cache folder: one folder per entry, beside its lock file.
chroot_cache=${XDG_CACHE_HOME:-$HOME/.cache}/triangle-rendering

# Locks the cache entry NAME, shared or exclusive (MODE -s or -x), through a descriptor that is
# left in the variable named VARIABLE: the lock holds until that descriptor is closed, here and in
# whatever was started meanwhile. Says so when it has to wait for another run.
lock_cache_entry() {
    local mode=$1 name=$2 fd
    mkdir -p "$chroot_cache"
    exec {fd}>>"$chroot_cache/$name.lock"
    if ! flock -n "$mode" "$fd"; then
        echo "Waiting for another run to let go of $chroot_cache/$name ..." >&2
        flock "$mode" "$fd"
    fi
    printf -v "$3" %s "$fd"
}

# Removes the cache tree DIR, after unmounting whatever is still mounted under it (by a build
# killed half-way), so that nothing outside it is deleted through a mount. A tree of the user's own
# (GLFW for Windows, built by that user) goes without root.
remove_cache_tree() {
    local dir=$1 mount_point
    [ -e "$dir" ] || return 0
    dir=$(realpath "$dir")
    awk -v dir="$dir" '$5 == dir || index($5, dir "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r |
        while read -r mount_point; do
            as_root umount --lazy "$mount_point"
        done
    if awk -v dir="$dir" '$5 == dir || index($5, dir "/") == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo; then
        echo "Something is still mounted under $dir: it is left as it is." >&2
        return 1
    fi
    if [ -O "$dir" ]; then
        rm -rf --one-file-system "$dir"
    else
        as_root rm -rf --one-file-system "$dir"
    fi
}

# Removes everything in the cache folder, entry by entry, each under its exclusive lock (waiting
# for the runs that use it). The lock files stay, so that a run waiting on one keeps its lock.
clean_cache() {
    local entry name lock
    for entry in "$chroot_cache"/*; do
        [ -d "$entry" ] || continue
        name=${entry##*/}
        lock_cache_entry -x "${name%.partial}" lock
        echo "Removing $entry"
        remove_cache_tree "$entry"
        exec {lock}>&-
    done
}

# Prints why no chroot of another Debian release can be made here, or nothing when one can.
chroot_unavailable_reason() {
    local id
    id=$(. /etc/os-release && echo "${ID:-}")
    if [ "$id" != debian ]; then
        echo "the chroot is made from Debian's archive as this machine's apt reaches it, and this is $id, not Debian"
    elif ! command -v mmdebstrap >/dev/null; then
        echo "mmdebstrap is not installed"
    elif ! command -v bwrap >/dev/null; then
        echo "bubblewrap (bwrap) is not installed"
    elif ! mountpoint -q /; then
        echo "/ is not a mount point here (a plain chroot?), and bubblewrap builds its sandbox on one"
    elif [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
        echo "it needs root, or sudo"
    fi
}

# Prints apt source lines of SUITE, one of each TYPE (deb, deb-src) per archive: this machine's own
# archives of its release, with its release's code name swapped for SUITE (so that
# bookworm-security becomes trixie-security).
apt_sources_of() {
    local suite=$1 codename uri release components type
    shift
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    # shellcheck disable=SC2016 # apt's own placeholders
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' | sort -u |
        while read -r uri release components; do
            case $release in
            "$codename" | "$codename"-*) echo "${release/#$codename/$suite} $uri $components" ;;
            esac
        done | sort -u -k1,2 | while read -r release uri components; do
            for type in "$@"; do
                echo "$type $uri $release $components"
            done
        done
}

# Fetches the Debian source package SOURCE at VERSION and unpacks it into the folder DEST, through
# an apt configuration of its own: deb-src lines derived from this machine's own apt sources, and
# lists and cache in a temporary folder. The machine's apt configuration is read, never changed.
fetch_debian_source() {
    local source=$1 version=$2 dest=$3 apt codename options tree
    if ! command -v apt-get >/dev/null; then
        echo "The Debian source of $source is fetched with apt, and this machine has no apt-get: run this" >&2
        echo "on Debian or Ubuntu, or in a Debian chroot (scripts/test --in trixie)." >&2
        return 1
    fi
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    # apt downloads as its own unprivileged user, who may not reach the cache folder (under a home,
    # say): so it works in a temporary folder of that user's, and the tree is moved from there.
    apt=$(mktemp -d)
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d" "$apt/source"
    apt_sources_of "$codename" deb-src >"$apt/sources.list"
    if [ ! -s "$apt/sources.list" ]; then
        echo "This machine's apt sources name no archive of its release, $codename (apt-get indextargets" >&2
        echo "lists none), from which to take the source of $source." >&2
        rm -rf "$apt"
        return 1
    fi
    if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
        chown -R _apt "$apt"
    fi
    options=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/sources.list.d"
             -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache")
    echo "Fetching the Debian source of $source $version with apt, from:" >&2
    sed 's/^/  /' "$apt/sources.list" >&2
    if ! apt-get "${options[@]}" update -qq >&2; then
        echo "apt could not fetch the lists of sources (deb-src) of $codename named above." >&2
        rm -rf "$apt"
        return 1
    fi
    if ! (cd "$apt/source" && apt-get "${options[@]}" source -qq "$source=$version" >/dev/null); then
        echo "apt found no source $source $version in the archives named above. If this machine's lists" >&2
        echo "are older than the archive's, apt-get update, then run this again." >&2
        rm -rf "$apt"
        return 1
    fi
    tree=$(find "$apt/source" -mindepth 1 -maxdepth 1 -type d -name "$source-*")
    mkdir -p "$(dirname "$dest")"
    mv "$tree" "$dest"
    rm -rf "$apt"
}

# Prints those of the named packages that are not installed in the chroot DIR. Only an instance of
# the chroot's architecture (the machine's, as mmdebstrap builds it) or of all counts: apt installs
# a name without one for that architecture, whatever another has.
missing_in_chroot() {
    local dir=$1 installed
    shift
    installed=" $(dpkg-query --admindir="$dir/var/lib/dpkg" -W -f='${Package} ${Architecture} ${db:Status-Status}\n' "$@" 2>/dev/null |
        awk -v native="$(dpkg --print-architecture)" '($2 == native || $2 == "all") && $3 == "installed" { print $1 }' |
        tr '\n' ' ' || true) "
    local package
    for package in "$@"; do
        [[ $installed == *" $package "* ]] || echo "$package"
    done
}

# The bubblewrap options that make the machine's devices, processes, name service and a fresh
# temporary folder TMP seen in a chroot: a PID namespace of its own, so that nothing started in it
# outlives it, and everything mounted goes when it ends, however it ends.
sandbox_options() {
    local tmp=$1 file
    options=(--dev-bind /dev /dev --proc /proc --ro-bind /sys /sys --bind "$tmp" /tmp
             --unshare-pid --die-with-parent --cap-add ALL --clearenv
             --setenv HOME /root --setenv PATH /usr/sbin:/usr/bin:/sbin:/bin --setenv LANG C.UTF-8)
    for file in /etc/resolv.conf /etc/hosts; do
        [ ! -f "$file" ] || options+=(--ro-bind "$file" "$file")
    done
}

# Builds the chroot of SUITE into DIR with mmdebstrap: a minimal Debian with apt, git and sudo, and
# deb lines alone, as container and cloud images have them (source packages come through
# fetch_debian_source).
build_chroot() {
    local suite=$1 dir=$2 proxies=() setting sources
    mapfile -t sources < <(apt_sources_of "$suite" deb)
    [ ${#sources[@]} -gt 0 ] || { echo "No apt sources of this machine to derive $suite's from." >&2; return 1; }
    # The machine's proxies, if it has any, so that the chroot reaches the same archive.
    while read -r setting; do
        proxies+=(--aptopt="$setting")
    done < <(apt-config dump | grep -E '^Acquire::[a-z]+::Proxy ' || true)
    echo "Building a Debian $suite chroot into $dir (once) with mmdebstrap:" >&2
    printf '  %s\n' "${sources[@]}" >&2
    remove_cache_tree "$dir.partial"
    if ! as_root mmdebstrap --variant=apt --include=ca-certificates,git,sudo "${proxies[@]}" \
        "$suite" "$dir.partial" "${sources[@]}" >&2; then
        echo "mmdebstrap could not build the Debian $suite chroot (is Debian's archive reachable?)." >&2
        return 1
    fi
    as_root touch "$dir.partial/.complete"
    remove_cache_tree "$dir"
    as_root mv "$dir.partial" "$dir"
}

# Prints the path of the chroot of SUITE, with the named packages installed in it: building it,
# or installing what is missing, under the entry's exclusive lock, once no run uses it. Runs find
# it ready, and share it.
cached_chroot() {
    local suite=$1 dir=$chroot_cache/$1 lock missing options tmp reason
    shift
    reason=$(chroot_unavailable_reason)
    [ -z "$reason" ] || { echo "No Debian $suite chroot can be made here: $reason." >&2; return 1; }
    lock_cache_entry -s "$suite" lock
    if [ ! -f "$dir/.complete" ] || [ -n "$(missing_in_chroot "$dir" "$@")" ]; then
        exec {lock}>&-
        lock_cache_entry -x "$suite" lock
        [ -f "$dir/.complete" ] || build_chroot "$suite" "$dir"
        mapfile -t missing < <(missing_in_chroot "$dir" "$@")
        if [ ${#missing[@]} -gt 0 ]; then
            echo "Installing into the Debian $suite chroot: ${missing[*]}" >&2
            # Open to apt's own user, who checks the archive's signatures there.
            tmp=$(mktemp -d)
            chmod 1777 "$tmp"
            sandbox_options "$tmp"
            # The mount points are made once, here, in the cache: runs only mount over them.
            # shellcheck disable=SC2016 # expanded by the chroot's shell
            if ! as_root bwrap --bind "$dir" / "${options[@]}" --setenv DEBIAN_FRONTEND noninteractive \
                /bin/sh -ec 'apt-get update -qq && apt-get install -y -qq --no-install-recommends "$@"' \
                sh "${missing[@]}" >&2; then
                echo "apt could not install the packages above into the Debian $suite chroot $dir." >&2
                rm -rf "$tmp"
                return 1
            fi
            rm -rf "$tmp"
        fi
    fi
    exec {lock}>&-
    echo "$dir"
}

# Runs COMMAND... as root in the chroot DIR, in this work tree ROOT, mounted at the same path, with
# BUILD (a folder of the work tree's) as its build folder, so that the chroot's builds keep apart
# from this machine's. The cache folder is mounted at its own path too, so that what is cached
# there (GLFW for Windows) is shared with the machine's runs.
# The run holds a shared lock on the chroot, and never changes it: it writes to an overlay of its
# own (in BUILD), made afresh each time, and bubblewrap mounts everything else over it.
run_in_chroot() {
    local dir=$1 root=$2 build=$3 git_dir lock layer=$3/.chroot-layer options status=0
    shift 3
    lock_cache_entry -s "${dir##*/}" lock
    if [ ! -f "$dir/.complete" ]; then
        echo "The chroot $dir is gone (scripts/test --clean-cache?): run again to build it." >&2
        return 1
    fi
    # A temporary folder of its own, emptied each time, on the work tree's file system: the order in
    # which CPack packs a folder follows the file system's, and the reproducibility checks build
    # again in a temporary folder.
    as_root rm -rf "$layer" "$build/.tmp"
    mkdir -p "$layer/upper" "$layer/work"
    mkdir -m 1777 "$build/.tmp"
    sandbox_options "$build/.tmp"
    # A worktree's git folder lies outside it: it is mounted where the worktree says it is.
    git_dir=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
    case $git_dir in "$root"/* | '') ;; *) options+=(--bind "$git_dir" "$git_dir") ;; esac
    # git, as root, reads the work tree of whoever owns it.
    as_root bwrap --overlay-src "$dir" --overlay "$layer/upper" "$layer/work" / "${options[@]}" \
        --bind "$root" "$root" --bind "$build" "$root/build" --bind "$chroot_cache" "$chroot_cache" \
        --setenv XDG_CACHE_HOME "${chroot_cache%/*}" --setenv CI "${CI:-}" --setenv GIT_CONFIG_COUNT 1 \
        --setenv GIT_CONFIG_KEY_0 safe.directory --setenv GIT_CONFIG_VALUE_0 '*' --chdir "$root" \
        -- "$@" || status=$?
    exec {lock}>&-
    return "$status"
}
