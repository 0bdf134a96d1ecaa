#!/usr/bin/env bash
# scripts/test and scripts/run as a person calls them, without building
# anything: --help lists the steps, -j N and WINEPREFIX are honoured, wrong
# arguments are refused with status 2, and a Wine server that does not start
# is an error rather than something to carry on past.
#   script_options_test.sh SOURCE-DIR
set -u
root=$1
failures=0

# expect DESCRIPTION EXPECTED ACTUAL
expect() {
    if [[ $2 == "$3" ]]; then
        printf 'ok      %s\n' "$1"
    else
        printf 'FAILED  %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    fi
}

# expect_in DESCRIPTION TEXT PIECE...: every PIECE occurs in TEXT.
expect_in() {
    local description=$1 text=$2 piece
    shift 2
    for piece in "$@"; do
        [[ $text == *"$piece"* ]] && continue
        printf 'FAILED  %s: no "%s" in\n%s\n' "$description" "$piece" "$text"
        failures=$((failures + 1))
        return
    done
    printf 'ok      %s\n' "$description"
}

# Every step scripts/test runs, as its own run_step lines name them.
mapfile -t steps < <(sed -n 's/^ *run_step \([a-z_]*\).*/\1/p' "$root/scripts/test")
expect "scripts/test has steps" yes "$( ((${#steps[@]} >= 5)) && echo yes)"
help=$("$root/scripts/test" --help) || failures=$((failures + 1))
expect_in "scripts/test --help lists every step and option" "$help" "${steps[@]}" \
    "-j N" "WINEPREFIX" "CMAKE_BUILD_PARALLEL_LEVEL"
expect "scripts/test -h is --help" "$help" "$("$root/scripts/test" build_native -h)"
help=$("$root/scripts/run" --help) || failures=$((failures + 1))
expect_in "scripts/run --help lists its steps and options" "$help" "-j N" "WINEPREFIX" \
    "source scripts/wine-env" "build/windows/bin/ludra-host.exe"

# Every step is taken by name (a listing of none runs no step at all: -h).
for step in "${steps[@]}"; do
    "$root/scripts/test" "$step" -h >/dev/null 2>&1
    expect "scripts/test takes the step $step" 0 "$?"
done

for wrong in "test nosuchstep" "test -j 0" "test -j" "test --bogus" "run --bogus" "run -j x"; do
    # shellcheck disable=SC2086
    "$root/scripts/${wrong%% *}" ${wrong#* } >/dev/null 2>&1
    expect "scripts/$wrong exits 2" 2 "$?"
done

# The tour prints its commands for pasting: each word reads back as itself.
words=('$getprocesslist' --modules -1 "it's" "a b" 'ff"x' "")
shown=$(source "$root/scripts/lib/common.sh" &&
    for word in "${words[@]}"; do printf '%s ' "$(shell_word "$word")"; done)
eval "read_back=($shown)"
expect "words printed by the tour read back as they ran" "$(declare -p words | cut -d= -f2-)" \
    "$(declare -p read_back | cut -d= -f2-)"
expect "a script function's name is quoted, not escaped" "'\$dectohex'" \
    "$(source "$root/scripts/lib/common.sh" && shell_word '$dectohex')"

jobs() { (source "$root/scripts/lib/common.sh" && "$@" && job_count); }
expect "-j N sets the job count" 3 "$(jobs set_job_count 3)"
expect "CMAKE_BUILD_PARALLEL_LEVEL sets it" 5 "$(CMAKE_BUILD_PARALLEL_LEVEL=5 jobs true)"
expect "-j N wins over it" 3 "$(CMAKE_BUILD_PARALLEL_LEVEL=5 jobs set_job_count 3)"

prefix() {
    (unset LUDRA_USER_WINEPREFIX
    source "$root/scripts/lib/common.sh" && source "$root/scripts/lib/wine.sh" &&
        wine_choose_prefix && echo "$WINEPREFIX $WINEDEBUG $WINEDLLOVERRIDES")
}
expect "a WINEPREFIX of the user's is used" "/tmp/mine -all mscoree,mshtml=" \
    "$(WINEPREFIX=/tmp/mine prefix)"
expect "a relative one is made absolute" "$PWD/mine -all mscoree,mshtml=" \
    "$(WINEPREFIX=mine prefix)"
expect "else the one beside the Windows build" \
    "$root/build/windows/wineprefix -all mscoree,mshtml=" "$(unset WINEPREFIX; prefix)"

# A stand-in wineserver that exits with the given status.
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
for status in 0 1 2; do
    printf '#!/bin/sh\necho "server says %s" >&2\nexit %s\n' "$status" "$status" >"$fake/ws$status"
    chmod +x "$fake/ws$status"
done
server() {
    (source "$root/scripts/lib/common.sh" && source "$root/scripts/lib/wine.sh" &&
        WINEPREFIX=$fake WINESERVER=$fake/ws$1 wine_server_up 2>&1; echo "status $?")
}
expect "a server started is fine" "status 0" "$(server 0)"
expect "a server already running is fine" "status 0" "$(server 2)"
expect_in "a server that fails is an error, with what it said" "$(server 1)" \
    "error: the Wine server did not start" "server says 1" "status 1"

((failures == 0)) || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
