# Shared by the project's scripts: where the tree is, and how to say what is
# happening. Sourced, never run.

LUDRA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export LUDRA_ROOT

# A heading line, so a long log can be skimmed for the step that failed.
say() {
    printf '\n==> %s\n' "$*"
}

warn() {
    printf 'warning: %s\n' "$*" >&2
}

die() {
    printf 'error: %s\n' "$*" >&2
    exit 1
}

# Number of parallel jobs for builds and test runs.
job_count() {
    nproc 2>/dev/null || echo 2
}
