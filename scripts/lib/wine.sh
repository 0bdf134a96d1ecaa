# Runs Windows programs under Wine without ever hanging the caller.
#
# Wine keeps background processes (its server, services.exe, winedevice.exe,
# ...) that inherit the standard output of whatever started them; a caller that
# reads a pipe to its end would then wait forever. So the server is started
# once, persistent, with every stream on /dev/null, before any program runs:
# the background processes hang off it, and the programs that follow start no
# new ones. wine_stop_server ends it all; callers arrange for it to run on exit.
# Sourced, never run.

WINE64=${WINE64:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}

# wine_use_prefix DIR: every later Wine command of this script uses DIR.
wine_use_prefix() {
    export WINEPREFIX=$1
    export WINEDEBUG=-all
    # Keeps wineboot from offering to download Mono and Gecko.
    export WINEDLLOVERRIDES="mscoree,mshtml="
}

# Starts the persistent server for $WINEPREFIX, creating the prefix first
# when it is new, and waits until Wine's own services are up.
wine_start_server() {
    [[ -n ${WINEPREFIX:-} ]] || die "wine_start_server: no prefix chosen"
    mkdir -p "$WINEPREFIX"
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
        # Right after creation the prefix's services are still starting and
        # stopping for a while; one restart of the server leaves them settled,
        # the way every later start finds them.
        say "Creating the Wine prefix $WINEPREFIX"
        "$WINESERVER" -p </dev/null >/dev/null 2>&1 || true
        timeout 600 "$WINE64" wineboot --init </dev/null >/dev/null 2>&1 ||
            warn "wineboot --init did not finish cleanly"
        wine_stop_server
    fi
    "$WINESERVER" -p </dev/null >/dev/null 2>&1 || true
    timeout 300 "$WINE64" wineboot </dev/null >/dev/null 2>&1 ||
        warn "wineboot did not finish cleanly"
}

# Ends the server and every Wine process of $WINEPREFIX, and waits until the
# server is gone (it saves the prefix's registry on the way out). Safe to call
# when none is running.
wine_stop_server() {
    [[ -n ${WINEPREFIX:-} ]] || return 0
    "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
    timeout 60 "$WINESERVER" -w </dev/null >/dev/null 2>&1 || true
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
