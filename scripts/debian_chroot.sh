# SPDX-License-Identifier: MIT
# Sourced by scripts/test: a Debian chroot of a named release, built once with mmdebstrap into the
# user's cache folder and reused, and commands run in it on this work tree.
# shellcheck shell=bash

# Where the chroots are kept, one folder per release, outside the work tree.
chroot_cache=${XDG_CACHE_HOME:-$HOME/.cache}/triangle-rendering

# Prints why no chroot of another Debian release can be made here, or nothing when one can.
chroot_unavailable_reason() {
    local id
    id=$(. /etc/os-release && echo "${ID:-}")
    if [ "$id" != debian ]; then
        echo "the chroot is made from Debian's archive as this machine's apt reaches it, and this is $id, not Debian"
    elif ! command -v mmdebstrap >/dev/null; then
        echo "mmdebstrap is not installed"
    elif [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
        echo "it needs root, or sudo"
    elif ! command -v unshare >/dev/null; then
        echo "unshare (util-linux) is not installed"
    fi
}

# Prints the apt sources of SUITE: this machine's own, with its release's code name swapped for
# SUITE (so bookworm-security becomes trixie-security), one deb and one deb-src line each.
swapped_apt_sources() {
    local suite=$1 codename uri release components
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    # shellcheck disable=SC2016 # apt's own placeholders
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' | sort -u |
        while read -r uri release components; do
            case $release in
            "$codename" | "$codename"-*) echo "${release/#$codename/$suite} $uri $components" ;;
            esac
        done | sort -u -k1,2 | while read -r release uri components; do
            echo "deb $uri $release $components"
            echo "deb-src $uri $release $components"
        done
}

# Prints the path of the chroot of SUITE, building it first if there is none: a minimal Debian
# with apt, git and sudo. The packages the legs need are installed by the legs themselves, into
# the chroot, so a later run finds them there.
cached_chroot() {
    local suite=$1 dir=$chroot_cache/$1 proxies=() setting sources
    if [ ! -f "$dir/.complete" ]; then
        mapfile -t sources < <(swapped_apt_sources "$suite")
        [ ${#sources[@]} -gt 0 ] || { echo "No apt sources of this machine to derive $suite's from." >&2; return 1; }
        # The machine's proxies, if it has any, so that the chroot reaches the same archive.
        while read -r setting; do
            proxies+=(--aptopt="$setting")
        done < <(apt-config dump | grep -E '^Acquire::[a-z]+::Proxy ' || true)
        echo "Building a Debian $suite chroot into $dir (once) with mmdebstrap:" >&2
        printf '  %s\n' "${sources[@]}" >&2
        as_root rm -rf "$dir.partial"
        mkdir -p "$chroot_cache"
        as_root mmdebstrap --variant=apt --include=ca-certificates,git,sudo "${proxies[@]}" \
            "$suite" "$dir.partial" "${sources[@]}" >&2
        as_root touch "$dir.partial/.complete"
        as_root rm -rf "$dir"
        as_root mv "$dir.partial" "$dir"
    fi
    echo "$dir"
}

# Runs COMMAND... as root in the chroot DIR, in this work tree ROOT, mounted at the same path, with
# BUILD (a folder of the work tree's) as its build folder, so that the chroot's builds keep apart
# from this machine's.
# The mounts are made in a mount namespace of their own, so they go when the command ends, however
# it ends.
run_in_chroot() {
    local dir=$1 root=$2 build=$3 git_dir
    shift 3
    mkdir -p "$build"
    # A worktree's git folder lies outside it: it is mounted where the worktree says it is.
    git_dir=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
    case $git_dir in "$root"/*) git_dir= ;; esac
    # Private, so that nothing mounted here reaches the machine's mounts. In a chroot (such as that
    # of scripts/test --in, whose own mounts are private already) the root is no mount point, and
    # its propagation cannot be changed.
    local propagation=private
    mountpoint -q / || propagation=unchanged
    # shellcheck disable=SC2016 # expanded by the inner shell
    as_root unshare --mount --propagation "$propagation" -- /bin/sh -euc '
        dir=$1 root=$2 build=$3 ci=$4 git_dir=$5
        shift 5
        mount --rbind /dev "$dir/dev"
        mount -t proc proc "$dir/proc"
        mount --rbind /sys "$dir/sys"
        # A temporary folder of its own, emptied each time, on the work tree'"'"'s file system: the
        # order in which CPack packs a folder follows the file system'"'"'s, and the reproducibility
        # checks build again in a temporary folder.
        rm -rf "$build/.tmp" && mkdir -m 1777 "$build/.tmp"
        mount --bind "$build/.tmp" "$dir/tmp"
        # The machine'"'"'s own name service, so that the chroot reaches what the machine reaches.
        for file in /etc/resolv.conf /etc/hosts; do
            if [ -f "$file" ]; then
                rm -f "$dir$file" && touch "$dir$file" && mount --bind "$file" "$dir$file"
            fi
        done
        mkdir -p "$dir$root"
        mount --bind "$root" "$dir$root"
        mount --bind "$build" "$dir$root/build"
        if [ -n "$git_dir" ]; then
            mkdir -p "$dir$git_dir"
            mount --bind "$git_dir" "$dir$git_dir"
        fi
        # git, as root, reads the work tree of whoever owns it.
        exec chroot "$dir" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
            CI="$ci" GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0="*" \
            /bin/sh -c "cd \"\$0\" && exec \"\$@\"" "$root" "$@"
    ' sh "$dir" "$root" "$build" "${CI:-}" "$git_dir" "$@"
}
