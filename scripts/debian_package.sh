# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by scripts/test, after scripts/dependencies.sh and scripts/debian_chroot.sh: runs the
# Debian package's own tests in a throwaway testbed.

# shellcheck disable=SC2034 # read by the package tests that source this
package_name=triangle-rendering
# The tree whose debian/tests the package's own tests are.
package_tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Runs the package's own tests (debian/tests) on the Debian package PACKAGE with autopkgtest, as
# Debian runs them, and writes autopkgtest's summary (a line a test, with its verdict) to SUMMARY;
# fails unless every test passed. The testbed is a throwaway layer over the cached chroot of this
# machine's own release (autopkgtest's null runner, run_in_chroot's overlay), where what the tests
# need is installed once (the testbed group): the run installs nothing into the machine, fetches
# nothing, and leaves nothing but SUMMARY. Its work folder lies beside SUMMARY.
run_package_tests() {
    local package=$1 summary=$2 codename chroot work status=0 packages
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    mapfile -t packages < <(packages_of testbed)
    chroot=$(cached_chroot "$codename" "${packages[@]}")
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
