# Configuring, building and testing one CMake preset. Sourced, never run.

# configure_preset NAME: configures the preset quietly; the Windows one with
# the Wine prefix the script chose (wine.sh), so that its tests run there.
configure_preset() {
    local args=()
    [[ $1 == windows && -n ${WINEPREFIX:-} ]] && args=("-DLUDRA_WINEPREFIX=$WINEPREFIX")
    (cd "$LUDRA_ROOT" && cmake --preset "$1" "${args[@]}" >/dev/null)
}

# build_preset NAME [TARGET...]: configures and builds the preset (only the
# given targets, when there are any).
build_preset() {
    local preset=$1
    shift
    local targets=()
    (($# == 0)) || targets=(--target "$@")
    say "Building the $preset preset"
    configure_preset "$preset" &&
        (cd "$LUDRA_ROOT" &&
            cmake --build --preset "$preset" --parallel "$(job_count)" "${targets[@]}")
}

# test_preset NAME [CTEST-ARG...]: runs the preset's ctest suite. A test that
# hangs is ended after 5 minutes instead of stalling the whole run.
test_preset() {
    local preset=$1
    shift
    say "Running the $preset tests"
    (cd "$LUDRA_ROOT" &&
        ctest --preset "$preset" --parallel "$(job_count)" --timeout 300 "$@")
}

# preset_binary_dir NAME: the build folder of a preset (as CMakePresets.json
# names it).
preset_binary_dir() {
    printf '%s/build/%s\n' "$LUDRA_ROOT" "$1"
}

# cache_value DIR VARIABLE: a variable of the CMake cache in DIR, or nothing.
cache_value() {
    sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" 2>/dev/null
}

# build_preset_at NAME DIR: as build_preset, but into DIR instead of the
# preset's own folder (for a second tree of builds beside the usual one).
build_preset_at() {
    local preset=$1 dir=$2
    say "Building the $preset preset in $dir"
    (cd "$LUDRA_ROOT" &&
        cmake --preset "$preset" -B "$dir" >/dev/null &&
        cmake --build "$dir" --parallel "$(job_count)")
}
