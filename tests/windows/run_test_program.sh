#!/bin/bash
# Usage: run_test_program.sh COMMAND [ARGUMENT...]
#
# Runs one Windows test program (COMMAND is the Wine command ctest was given,
# environment and program included) and passes on its output and its exit
# status. A program that wrote nothing at all, on either stream, is started
# once more, with a note on standard error: now and then Wine ends a program
# it was starting with status 0 before the program ran a line of its own
# (seen here once, in 0.01 s, while the whole suite ran), and a
# test program always writes something, its listing or GoogleTest's first
# lines, before any test runs. So a second start hides no fault of a test:
# whatever a test finds, it has written something by then.
#
# The output is held in files until the program ends, never in a pipe: a
# Wine background process the program starts (wmic's desktop) inherits its
# streams and would keep a pipe open.
set -u

output=$(mktemp) && errors=$(mktemp) || exit 1
trap 'rm -f "$output" "$errors"' EXIT

program=
for word in "$@"; do
    [[ $word == *.exe ]] && { program=$word; break; }
done

for start in 1 2; do
    "$@" >"$output" 2>"$errors" </dev/null
    status=$?
    if [[ -s $output || -s $errors || $start == 2 ]]; then
        break
    fi
    echo "run_test_program.sh: ${program:-$1} wrote nothing and ended with status $status; starting it once more" >&2
done

cat "$output"
cat "$errors" >&2
exit "$status"
