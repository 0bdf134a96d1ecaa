#!/usr/bin/env python3
"""OsVersion of $getsysteminfo is the Windows that runs, whatever the host's
manifest declares. In a Wine prefix of its own, set to Windows 10, two builds
of a small host (os_version_probe.cpp), one without a manifest and one whose
manifest declares Windows 10, both call $getsysteminfo and $getosversion:
OsVersion must be the same "10.0.build" through both, while $getosversion
shows that the manifest took effect (6.2 without it, 10.0 with it).

Run by ctest:
  os_version_test.py --plain PROBE.exe --win10 PROBE_WIN10.exe
                     --prefix DIR -- EMULATOR...
where EMULATOR is the command that runs a Windows program (env ... wine64);
its WINEPREFIX is replaced by DIR. Every run is bounded by a timeout and
writes to files, never to a pipe Wine's background processes could hold
open; the prefix's Wine server is stopped at the end whatever happens.
Exit status 0 when the checks pass, 1 when one fails, 2 for a bad command line.
"""
import argparse
import os
import subprocess
import sys
import tempfile

TIMEOUT = 120  # seconds for one run; a new prefix takes about 10


def run(emulator, *args):
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            done = subprocess.run(emulator + list(args), stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=err, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{' '.join(args)} ran over {TIMEOUT} s")
        out.seek(0)
        err.seek(0)
        return done.returncode, out.read().decode("utf-8", "replace"), err.read().decode(
            "utf-8", "replace")


def probe(emulator, program):
    """What one probe printed: {"OsVersion": ..., "OsBuild": ..., "getosversion": ...}."""
    status, out, err = run(emulator, program)
    if status != 0:
        raise AssertionError(f"{program}: exit {status}\n{out}\n{err}")
    return dict(word.split("=", 1) for word in out.split())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--plain", required=True, help="the probe without a manifest")
    parser.add_argument("--win10", required=True, help="the probe declaring Windows 10")
    parser.add_argument("--prefix", required=True)
    parser.add_argument("emulator", nargs="+")
    options = parser.parse_args()

    prefix = os.path.abspath(options.prefix)
    emulator = [("WINEPREFIX=" + prefix) if word.startswith("WINEPREFIX=") else word
                for word in options.emulator]
    if not any(word.startswith("WINEPREFIX=") for word in emulator):
        emulator = ["env", "WINEPREFIX=" + prefix] + emulator
    wine = emulator[-1]
    server = os.path.join(os.path.dirname(wine), "wineserver")
    environment = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    try:
        subprocess.run([server, "-p"], env=environment, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=TIMEOUT)
        if not os.path.exists(os.path.join(prefix, "system.reg")):
            run(emulator, "wineboot", "--init")
        status, out, err = run(emulator, "reg", "add", "HKCU\\Software\\Wine", "/v", "Version",
                               "/d", "win10", "/f")
        if status != 0:
            raise AssertionError(f"reg add failed: {out}{err}")

        plain = probe(emulator, options.plain)
        declared = probe(emulator, options.win10)
        print(f"without the manifest: {plain}")
        print(f"with the manifest:    {declared}")
        failures = []
        if not plain["OsVersion"].startswith("10.0."):
            failures.append(f"OsVersion {plain['OsVersion']} in a prefix set to Windows 10")
        if plain["OsVersion"] != declared["OsVersion"]:
            failures.append("OsVersion differs with the host's manifest")
        if plain["OsBuild"] != plain["OsVersion"].split(".")[-1]:
            failures.append("OsBuild is not the build of OsVersion")
        if (plain["getosversion"], declared["getosversion"]) != ("6.2", "10.0"):
            failures.append("the manifest did not take effect: $getosversion "
                            f"{plain['getosversion']} and {declared['getosversion']}")
        for failure in failures:
            print("FAILED: " + failure, file=sys.stderr)
        return 1 if failures else 0
    except AssertionError as error:
        print(f"FAILED: {error}", file=sys.stderr)
        return 1
    finally:
        subprocess.run([server, "-k"], env=environment, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=TIMEOUT)


if __name__ == "__main__":
    sys.exit(main())
