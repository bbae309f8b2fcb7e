# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by scripts/test, after scripts/dependencies.sh and scripts/debian_chroot.sh: runs the
# program that the Debian package holds, either installed system-wide (and purged again) or
# unpacked into a temporary root; or runs the package's own tests in a throwaway testbed.

package_name=triangle-rendering
# The tree whose debian/tests the package's own tests are.
package_tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Runs the package's own tests (debian/tests) on the Debian package PACKAGE with autopkgtest, as
# Debian runs them, and writes autopkgtest's summary (a line a test, with its verdict) to SUMMARY;
# fails unless every test passed. The testbed is a throwaway layer over the cached chroot of this
# machine's own release (autopkgtest's null runner, run_in_chroot's overlay), where what the tests
# need is installed once (testbed_packages): the run installs nothing into the machine, fetches
# nothing, and leaves nothing but SUMMARY. Its work folder lies beside SUMMARY.
run_package_tests() {
    local package=$1 summary=$2 codename chroot work status=0
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    # shellcheck disable=SC2154 # testbed_packages: scripts/dependencies.sh
    chroot=$(cached_chroot "$codename" "${testbed_packages[@]}")
    # Whole, since bubblewrap mounts it.
    work=$(mktemp -d "$(cd "$(dirname "$summary")" && pwd)/package-tests.XXXXXX")
    mkdir "$work/source"
    cp -r "$package_tree/debian" "$work/source/"
    cp "$package" "$work/"
    # Inside, the work folder is the tree's build folder. autopkgtest puts the testbed's apt sources
    # back at the end with a full apt-get update: with none, it has no archive to fetch from, and a
    # dependency missing from the chroot fails the run, named, rather than coming from the archive.
    # The layer is thrown away, so the test that breaks the testbed may run there.
    # shellcheck disable=SC2016 # expanded by the chroot's shell
    run_in_chroot "$chroot" "$package_tree" "$work" sh -ec \
        'rm -f /etc/apt/sources.list /etc/apt/sources.list.d/*
        exec autopkgtest --summary-file=build/summary --ignore-restrictions=breaks-testbed \
            --no-built-binaries "build/$1" build/source/ -- null' sh "$(basename "$package")" || status=$?
    if [ -f "$work/summary" ]; then
        cp "$work/summary" "$summary"
    else
        : >"$summary"
    fi
    as_root rm -rf "$work"
    if [ "$status" != 0 ]; then
        echo "The package's own tests did not all pass: autopkgtest ended with status $status (autopkgtest(1)" \
            "says what each means; 2: a test was skipped, 4: one failed). Its summary:" >&2
        sed 's/^/  /' "$summary" >&2
        return 1
    fi
    echo "The package's own tests passed in a throwaway $codename testbed:"
    sed 's/^/  /' "$summary"
}

# Runs PROGRAM headless with the runner of the build folder BUILD, and checks that it drew its
# scene, wrote its version line and exited 0.
run_packaged_program() {
    local program=$1 build=$2 report
    report=$("$build/tools/run_headless" "$program" "$build/packaged.png")
    echo "$report"
    if ! grep -Eq '^[0-9]+\.[0-9]+' <<<"$report" || ! grep -q '^triangle_rendering: exit status 0$' <<<"$report"; then
        echo "The packaged program did not run as it should." >&2
        return 1
    fi
}

# Says which of the package's dependencies are not installed here, and fails if any is not. apt
# judges the relations: what it would install or upgrade to satisfy them is what is missing.
check_package_depends() {
    local package=$1 depends plan missing
    depends=$(dpkg-deb -f "$package" Depends)
    if ! plan=$(apt-get satisfy -s -qq --no-install-recommends "$depends" 2>&1); then
        echo "apt cannot satisfy the package's dependencies here ($depends): $plan" >&2
        return 1
    fi
    missing=$(sed -n 's/^Inst \([^ ]*\).*/\1/p' <<<"$plan" | paste -sd, - | sed 's/,/, /g')
    if [ -n "$missing" ]; then
        echo "The package depends on what is not installed here: $missing" >&2
        return 1
    fi
    echo "Its dependencies are installed: $depends"
}

# Unpacks PACKAGE into a temporary root and runs its program from there; installs nothing.
unpack_and_run_package() {
    local package=$1 build=$2
    unpacked_root=$(mktemp -d)
    trap 'rm -rf "$unpacked_root"' EXIT
    dpkg-deb -x "$package" "$unpacked_root"
    check_package_depends "$package"
    run_packaged_program "$unpacked_root/usr/bin/triangle_rendering" "$build"
    echo "Debian package: unpacked into a temporary root and ran from there; nothing installed."
}

# The package's own files (not its folders), as absolute paths once installed.
package_files() {
    dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sed 's|^\./|/|'
}

# Purges the package if this script installed it.
purge_package_installed_here() {
    [ "${installed_here:-0}" = 1 ] || return 0
    as_root apt-get -o DPkg::Lock::Timeout=300 purge -y -qq "$package_name" >/dev/null
    installed_here=0
}

# Installs PACKAGE with apt, runs the installed program, purges the package and checks that none
# of its files is left. A copy installed before is left alone; the package is unpacked instead.
install_run_and_purge_package() {
    local package=$1 build=$2 status file left=()
    status=$(package_status "$package_name")
    if [ -n "$status" ] && [ "$status" != not-installed ]; then
        echo "$package_name is already on this machine ($status, version" \
            "$(dpkg-query -W -f='${Version}' "$package_name")): left alone, so the package is not" \
            "installed, run and purged here."
        unpack_and_run_package "$package" "$build"
        return
    fi

    # apt reads a local package as its own unprivileged user, who may not reach the build folder:
    # a copy in a folder open to all spares it falling back to reading it as root, with a warning.
    package_copy=$(mktemp -d)
    chmod 755 "$package_copy"
    install -m 644 "$package" "$package_copy/"
    installed_here=1
    trap 'purge_package_installed_here; rm -rf "$package_copy"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    as_root apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends \
        "$package_copy/$(basename "$package")" >/dev/null
    run_packaged_program /usr/bin/triangle_rendering "$build"
    purge_package_installed_here

    while read -r file; do
        if [ -e "$file" ] || [ -L "$file" ]; then
            left+=("$file")
        fi
    done < <(package_files "$package")
    [ -d "/usr/share/doc/$package_name" ] && left+=("/usr/share/doc/$package_name/")
    status=$(package_status "$package_name")
    if [ ${#left[@]} -gt 0 ] || { [ -n "$status" ] && [ "$status" != not-installed ]; }; then
        echo "After the purge, dpkg says '${status:-unknown}' and these are left: ${left[*]:-nothing}" >&2
        return 1
    fi
    echo "Debian package: installed with apt, ran, and purged with none of its files left."
}
