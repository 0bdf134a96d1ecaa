# Runs Windows programs under Wine without ever hanging the caller. The one
# place the scripts spell the Wine environment (CMake's is the emulator
# command in cmake/mingw-w64-x86_64.cmake); scripts/wine-env gives a shell
# the same. Sourced, never run; it sets no shell options and never exits, so
# that an interactive shell can source it too.
#
# Wine keeps background processes (its server, services.exe, winedevice.exe,
# ...) that inherit the standard output of whatever started them; a caller that
# reads a pipe to its end would then wait forever. So the server is started
# once, persistent, with every stream away from the caller, before any program
# runs: the background processes hang off it, and the programs that follow
# start no new ones. wine_stop_server ends it all; wine_session arranges for
# that to happen when the script exits.

WINE64=${WINE64:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}

# The prefix the user chose, if any, before any function of this file sets
# WINEPREFIX.
LUDRA_USER_WINEPREFIX=${LUDRA_USER_WINEPREFIX-${WINEPREFIX:-}}

# wine_use_prefix DIR: every later Wine command of this shell uses DIR.
wine_use_prefix() {
    export WINEPREFIX=$1
    export WINEDEBUG=-all
    # Keeps wineboot from offering to download Mono and Gecko.
    export WINEDLLOVERRIDES="mscoree,mshtml="
}

# The prefix: the user's WINEPREFIX when one was set, otherwise
# build/windows/wineprefix (beside the Windows build, which the configure
# step tells about it with -DLUDRA_WINEPREFIX).
# Wine wants it absolute: a relative one is taken from the current folder.
wine_choose_prefix() {
    local prefix=${LUDRA_USER_WINEPREFIX:-$LUDRA_ROOT/build/windows/wineprefix}
    [[ $prefix == /* ]] || prefix=$PWD/$prefix
    wine_use_prefix "$prefix"
}


# Starts the persistent server for $WINEPREFIX, creating the prefix first
# when it is new, and waits until Wine's own services are up. Returns
# non-zero, having said why, when the server or wineboot cannot start.
wine_start_server() {
    [[ -n ${WINEPREFIX:-} ]] || {
        printf 'error: wine_start_server: no prefix chosen\n' >&2
        return 1
    }
    mkdir -p "$WINEPREFIX" || return 1
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
        # Right after creation the prefix's services are still starting and
        # stopping for a while; one restart of the server leaves them settled,
        # the way every later start finds them.
        printf '\n==> Creating the Wine prefix %s\n' "$WINEPREFIX"
        wine_server_up || return 1
        timeout 600 "$WINE64" wineboot --init </dev/null >/dev/null 2>&1 || {
            printf 'error: wineboot --init failed in %s (status %s)\n' "$WINEPREFIX" "$?" >&2
            return 1
        }
        wine_stop_server
    fi
    wine_server_up || return 1
    timeout 300 "$WINE64" wineboot </dev/null >/dev/null 2>&1 || {
        printf 'error: wineboot failed in %s (status %s)\n' "$WINEPREFIX" "$?" >&2
        return 1
    }
}

# The persistent server, started unless one already runs for the prefix
# (wineserver -p exits with 2 then, saying nothing). Its own streams go to a
# file, never to the caller's, and that file is shown when it fails.
wine_server_up() {
    local log status=0
    log=$(mktemp) || return 1
    "$WINESERVER" -p </dev/null >"$log" 2>&1 || status=$?
    if ((status != 0 && status != 2)); then
        printf 'error: the Wine server did not start for %s (status %s):\n' \
            "$WINEPREFIX" "$status" >&2
        cat "$log" >&2
        rm -f "$log"
        return 1
    fi
    rm -f "$log"
}

# The process id of the Wine server that runs for $WINEPREFIX, or nothing
# when none does. The server works in a folder named after the prefix's
# device and inode numbers (server-DEV-INODE, in hexadecimal).
wine_server_pid() {
    local folder pid
    folder=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX" 2>/dev/null)" \
        "$(stat -c %i "$WINEPREFIX" 2>/dev/null)") || return 0
    for pid in $(pgrep -x wineserver64; pgrep -x wineserver); do
        if [[ $(readlink "/proc/$pid/cwd" 2>/dev/null) == */"$folder" ]]; then
            printf '%s\n' "$pid"
            return 0
        fi
    done
}

# wine_server_lived PID: true when the server that ran for $WINEPREFIX as PID
# still does. Otherwise says so and returns 1: when a Wine server ends, every
# Windows program of its prefix ends with it, under Wine 8 with status 0 and
# no output, so the tests that failed at that moment are its victims.
wine_server_lived() {
    [[ -z ${1:-} || $(wine_server_pid) == "$1" ]] && return 0
    printf 'error: the Wine server of %s (pid %s) ended while the tests ran: it crashed or was stopped, and every Windows program running then ended with it\n' \
        "$WINEPREFIX" "$1" >&2
    return 1
}

# Ends the server and every Wine process of $WINEPREFIX, and waits until the
# server is gone (it saves the prefix's registry on the way out). Safe to call
# when none is running.
wine_stop_server() {
    [[ -n ${WINEPREFIX:-} ]] || return 0
    "$WINESERVER" -k </dev/null >/dev/null 2>&1
    timeout 60 "$WINESERVER" -w </dev/null >/dev/null 2>&1
    return 0
}

# For a script that runs Windows programs: the prefix chosen, and the server
# stopped whenever the script ends, an interrupt included (the server itself
# is started by wine_start_server, when it is first needed).
wine_session() {
    wine_choose_prefix
    trap wine_stop_server EXIT
    trap 'exit 130' INT TERM
}

# wine_run PROGRAM.exe [ARG...]: runs a Windows console program, its output
# copied to ours only once it has finished (through a file, never a pipe Wine
# could keep open). Returns the program's exit status; gives up after 5 minutes.
wine_run() {
    local log status=0
    log=$(mktemp)
    timeout 300 "$WINE64" "$@" </dev/null >"$log" 2>&1 || status=$?
    tr -d '\r' <"$log"
    rm -f "$log"
    return "$status"
}
