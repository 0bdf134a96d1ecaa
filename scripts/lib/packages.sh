# Installs Debian packages the project needs, only those that are missing, so
# a fresh machine and a ready one run the same command. Sourced, never run.

# Everything the full test run needs: both builds, the native tests, the
# libFuzzer and LeakSanitizer runtime, Wine for the Windows tests, and the
# Prometheus parser (for Debian's own /usr/bin/python3) that reads
# ludra-host's metrics.
LUDRA_TEST_PACKAGES=(
    cmake ninja-build g++ clang clang-format
    mingw-w64 wine wine64
    googletest libgtest-dev libclang-rt-14-dev
    python3 python3-prometheus-client
)

# What building the Windows flavour and running it under Wine needs.
LUDRA_RUN_PACKAGES=(
    cmake ninja-build
    mingw-w64 wine wine64
    googletest
)

# What scripts/package needs: the Windows build with its binutils, zip and
# unzip, and Wine for --check.
LUDRA_PACKAGE_PACKAGES=(
    cmake ninja-build
    mingw-w64 wine wine64
    zip unzip
)

# What scripts/bench needs: the native Release build with Google Benchmark,
# valgrind for the instruction counts, the Windows flavour (its tests build
# too) and Wine, Python for the report.
LUDRA_BENCH_PACKAGES=(
    cmake ninja-build g++ libbenchmark-dev valgrind
    mingw-w64 wine wine64
    googletest python3
)

package_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

# ensure_packages PACKAGE...: installs the missing ones with apt-get (through
# sudo unless already root); says nothing when all are present.
ensure_packages() {
    local missing=() package
    for package in "$@"; do
        package_installed "$package" || missing+=("$package")
    done
    ((${#missing[@]} == 0)) && return 0

    local as_root=()
    if ((EUID != 0)); then
        command -v sudo >/dev/null || die "need root or sudo to install: ${missing[*]}"
        as_root=(sudo)
    fi
    say "Installing ${missing[*]}"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null ||
        die "apt-get update failed"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq "${missing[@]}" </dev/null ||
        die "could not install ${missing[*]}"
}
