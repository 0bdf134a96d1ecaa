# Shared by the project's scripts: where the tree is, and how to say what is
# happening. Sourced, never run.

LUDRA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export LUDRA_ROOT

# A heading line, so a long log can be skimmed for the step that failed.
say() {
    printf '\n==> %s\n' "$*"
}

# shell_word WORD: WORD as a person pastes it into a shell: bare when it is
# plain, else in single quotes ('$dectohex' rather than \$dectohex).
shell_word() {
    if [[ $1 =~ ^[A-Za-z0-9_./:=+-]+$ ]]; then
        printf '%s' "$1"
    else
        printf "'%s'" "${1//\'/\'\\\'\'}"
    fi
}

warn() {
    printf 'warning: %s\n' "$*" >&2
}

die() {
    printf 'error: %s\n' "$*" >&2
    exit 1
}

# Number of parallel jobs for builds and test runs: the script's -j N
# (LUDRA_JOBS), else CMAKE_BUILD_PARALLEL_LEVEL, else one a processor.
job_count() {
    if [[ -n ${LUDRA_JOBS:-} ]]; then
        echo "$LUDRA_JOBS"
    elif [[ -n ${CMAKE_BUILD_PARALLEL_LEVEL:-} ]]; then
        echo "$CMAKE_BUILD_PARALLEL_LEVEL"
    else
        nproc 2>/dev/null || echo 2
    fi
}

# set_job_count N: what -j N asks for, refused unless a positive number.
set_job_count() {
    [[ ${1:-} =~ ^[1-9][0-9]*$ ]] || {
        printf 'error: -j takes a positive number of jobs, not "%s"\n' "${1:-}" >&2
        exit 2
    }
    LUDRA_JOBS=$1
}
