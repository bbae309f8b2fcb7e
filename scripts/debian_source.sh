# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the build scripts: fetches and unpacks a Debian source package from a suite of the
# archive the machine already uses, with an apt state of its own, so that the machine's sources,
# lists and caches stay as they are. Needs apt and dpkg-source (dpkg-dev).
#
#   fetch_debian_source PACKAGE SUITE FOLDER
#
# SUITE is a release codename: the machine's own (bookworm on Debian 12) or another one the
# archive serves, such as the next release (trixie). FOLDER is replaced by the unpacked tree.

# Writes deb-src entries, in deb822 form, for the machine's own Debian entries with their release
# swapped for SUITE: bookworm, bookworm-updates and bookworm-security become SUITE, SUITE-updates
# and SUITE-security. An entry counts when its suite is the machine's release (by codename or
# by a name such as stable); all are checked against the distribution's archive keyring, whatever
# key the original named.
debian_source_entries() {
    local keyring=$1 codename=$2 suite=$3 file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*; do
        [ -f "$file" ] || continue
        case $file in
        *.sources) awk -f - "$file" <<'AWK' ;;
function flush() {
    if (types ~ /(^| )deb(-src)?( |$)/ && tolower(enabled) != "no")
        for (u = 1; u <= nu; u++) for (s = 1; s <= ns; s++) print uris[u], suites[s], components
    types = ""; enabled = ""; components = ""; nu = 0; ns = 0; key = ""
}
BEGIN { flush() }
/^[ \t]*#/ { next }
/^[ \t]*$/ { flush(); next }
/^[ \t]/ { next }  # continuation lines: only Signed-By has them, and it is not kept
{
    key = tolower(substr($0, 1, index($0, ":") - 1))
    value = substr($0, index($0, ":") + 1)
    gsub(/^[ \t]+|[ \t]+$/, "", value)
    if (key == "types") types = value
    else if (key == "enabled") enabled = value
    else if (key == "uris") nu = split(value, uris, /[ \t]+/)
    else if (key == "suites") ns = split(value, suites, /[ \t]+/)
    else if (key == "components") components = value
}
END { flush() }
AWK
        *.list) awk -f - "$file" <<'AWK' ;;
{
    sub(/#.*/, "")
    if ($1 != "deb" && $1 != "deb-src") next
    i = 2
    if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
    if (i + 1 > NF) next
    line = $i " " $(i + 1)
    for (j = i + 2; j <= NF; j++) line = line " " $j
    print line
}
AWK
        esac
    done | awk -v codename="$codename" -v suite="$suite" -v keyring="$keyring" '
        # URI SUITE COMPONENTS...; flat repositories ("./") are no Debian archive.
        $2 !~ /\/$/ && NF >= 3 && match($2, "^(" codename "|stable|oldstable|testing|unstable|sid)") &&
        (length($2) == RLENGTH || substr($2, RLENGTH + 1, 1) == "-") {
            components = $3
            for (j = 4; j <= NF; j++) components = components " " $j
            entry = $1 " " suite substr($2, RLENGTH + 1) " " components
            if (seen[entry]++) next
            printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\nSigned-By: %s\n\n",
                   $1, suite substr($2, RLENGTH + 1), components, keyring
        }'
}

# The body runs in a subshell, so that its temporary apt state goes whatever happens.
fetch_debian_source() (
    set -euo pipefail
    local package=$1 suite=$2 folder=$3 distribution codename keyring apt
    distribution=$(. /etc/os-release && echo "${ID:-}")
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    keyring=/usr/share/keyrings/$distribution-archive-keyring.gpg
    if [ -z "$codename" ] || [ ! -f "$keyring" ]; then
        echo "Cannot fetch $package's source: no codename in /etc/os-release, or no $keyring." >&2
        exit 1
    fi

    # As root, apt downloads as its own unprivileged user _apt, and warns and downloads as root
    # when _apt cannot write where it is told to. A build tree may sit under a folder _apt cannot
    # enter (a home, or a private temporary folder), so the apt state and the download live in a
    # temporary folder that _apt owns, under TMPDIR or else /tmp, wherever _apt can reach it.
    local sandbox=() base
    apt=
    for base in "${TMPDIR:-/tmp}" /tmp; do
        apt=$(mktemp -d -p "$base" 2>/dev/null) || continue
        if [ "$(id -u)" -ne 0 ] || ! id _apt >/dev/null 2>&1; then
            break
        fi
        chown _apt "$apt"
        chmod 755 "$apt"
        runuser -u _apt -- test -w "$apt" && break
        rm -rf "$apt"
        apt=
    done
    if [ -z "$apt" ]; then
        # Said once here rather than as apt's warning on every file.
        echo "apt's user _apt can reach no temporary folder here; apt downloads as root." >&2
        sandbox=(-o APT::Sandbox::User=root)
        apt=$(mktemp -d)
    fi
    trap 'rm -rf "$apt"' EXIT
    mkdir -p "$apt/sources.list.d" "$apt/state" "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/download"
    : >"$apt/sources.list"
    debian_source_entries "$keyring" "$codename" "$suite" >"$apt/sources.list.d/debian-src.sources"
    if [ ! -s "$apt/sources.list.d/debian-src.sources" ]; then
        echo "Cannot fetch $package's source: no Debian entry for $codename in /etc/apt/sources.list" >&2
        echo "or /etc/apt/sources.list.d/ to make a deb-src entry for $suite from." >&2
        exit 1
    fi
    [ ${#sandbox[@]} -ne 0 ] || [ "$(id -u)" -ne 0 ] || ! id _apt >/dev/null 2>&1 || chown -R _apt "$apt"

    # Index signatures are checked whatever the machine's configuration says.
    local options=(
        -o Dir::Etc::SourceList="$apt/sources.list"
        -o Dir::Etc::SourceParts="$apt/sources.list.d"
        -o Dir::State="$apt/state"
        -o Dir::State::Lists="$apt/lists"
        -o Dir::Cache="$apt/cache"
        -o Acquire::AllowInsecureRepositories=false
        -o Acquire::AllowDowngradeToInsecureRepositories=false
        -o APT::Get::AllowUnauthenticated=false
        -o Acquire::Languages=none
        "${sandbox[@]}"
    )
    # An entry that the archive does not serve for this suite, or that is not Debian's after all,
    # fails and is left out; what apt could verify is still used.
    if ! apt-get "${options[@]}" -qq update; then
        echo "Some $suite source indices could not be fetched or verified; going on with the others." >&2
    fi
    if ! (cd "$apt/download" && apt-get "${options[@]}" -qq source --download-only "$package"); then
        echo "Cannot fetch $package's source from $suite." >&2
        exit 1
    fi

    local dsc
    dsc=$(find "$apt/download" -maxdepth 1 -name "${package}_*.dsc" | head -n 1)
    [ -n "$dsc" ] || { echo "apt fetched no $package source from $suite." >&2; exit 1; }
    # apt has checked the files against the signed index; without the uploaders' keys installed,
    # dpkg-source warns that it cannot check the .dsc's own signature, so its output is shown only
    # when it fails.
    rm -rf "$folder"
    mkdir -p "$(dirname "$folder")"
    local log
    if ! log=$(dpkg-source --no-copy -x "$dsc" "$folder" 2>&1); then
        echo "$log" >&2
        exit 1
    fi
    echo "Fetched $(basename "$dsc" .dsc) from $suite into $folder"
)
