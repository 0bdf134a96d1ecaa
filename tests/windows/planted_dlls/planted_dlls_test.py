#!/usr/bin/env python3
"""Nothing planted beside the host is loaded. iphlpapi.dll and netapi32.dll
are not among Windows' KnownDLLs, so Windows looks for them first in the
folder of the host's program. In a folder holding ludra-host.exe, LUDRA.dll
and a planted iphlpapi.dll and netapi32.dll (planted_dll.cpp: each leaves
"<name>.ran" beside itself when loaded), with Wine told to search as
Windows does (WINEDLLOVERRIDES="iphlpapi,netapi32=n,b"):

  - the control, a program importing both (importing_probe.cpp), loads the
    planted ones: the planting works;
  - ludra-host loading LUDRA.dll and calling $dectohex, $getosversion and
    $getconnections loads neither, and the functions answer from the real
    DLLs (a version that is not 0.0, endpoint rows).

Run by ctest:
  planted_dlls_test.py --host ludra-host.exe --library LUDRA.dll
                       --planted DIR --probe PROBE.exe -- EMULATOR...
where DIR holds the planted iphlpapi.dll and netapi32.dll and EMULATOR is
the command that runs a Windows program (env ... wine64); its
WINEDLLOVERRIDES gets the two DLLs added. Every run is bounded by a timeout
and writes to files, never to a pipe Wine's background processes could hold
open. Exit status 0 when the checks pass, 1 when one fails, 2 for a bad
command line.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 120  # seconds for one run
PLANTED = ["iphlpapi.dll", "netapi32.dll"]


def run(emulator, folder, program, *args):
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            done = subprocess.run(emulator + [os.path.join(folder, program)] + list(args),
                                  cwd=folder, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{program} {' '.join(args)} ran over {TIMEOUT} s")
        out.seek(0)
        err.seek(0)
        return done.returncode, out.read().decode("utf-8", "replace"), err.read().decode(
            "utf-8", "replace")


def marks(folder):
    """The marks the planted DLLs left, in lower case (a DLL's file name is
    given as the loader was asked for it)."""
    return sorted(name for name in os.listdir(folder) if name.lower().endswith(".ran"))


def clear_marks(folder):
    for name in marks(folder):
        os.remove(os.path.join(folder, name))


def with_overrides(emulator):
    words = []
    for word in emulator:
        if word.startswith("WINEDLLOVERRIDES="):
            kept = word[len("WINEDLLOVERRIDES="):]
            word = "WINEDLLOVERRIDES=iphlpapi,netapi32=n,b" + (";" + kept if kept else "")
        words.append(word)
    if not any(word.startswith("WINEDLLOVERRIDES=") for word in words):
        words = ["env", "WINEDLLOVERRIDES=iphlpapi,netapi32=n,b"] + words
    return words


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--planted", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("emulator", nargs="+")
    options = parser.parse_args()
    emulator = with_overrides(options.emulator)

    failures = []
    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(options.host, os.path.join(folder, "ludra-host.exe"))
        shutil.copy(options.library, os.path.join(folder, "LUDRA.dll"))
        shutil.copy(options.probe, os.path.join(folder, "probe.exe"))
        for name in PLANTED:
            shutil.copy(os.path.join(options.planted, name), os.path.join(folder, name))

        status, out, err = run(emulator, folder, "probe.exe")
        if [mark.lower() for mark in marks(folder)] != [name + ".ran" for name in PLANTED]:
            print(f"the control loaded {marks(folder)} of the planted DLLs (exit {status}: "
                  f"{out}{err}): the planting shows nothing here", file=sys.stderr)
            return 1
        clear_marks(folder)

        calls = [(["call", "$dectohex", "255"], lambda text: text.strip() == "Result: ff"),
                 (["call", "$getosversion"],
                  lambda text: text.startswith("Result: ") and text.strip() != "Result: 0.0"),
                 (["--format", "csv", "call", "$getconnections"],
                  lambda text: text.startswith("Protocol"))]
        for command, answers in calls:
            status, out, err = run(emulator, folder, "ludra-host.exe", *command)
            if status != 0 or not answers(out):
                failures.append(f"{' '.join(command)}: exit {status}, printed {out!r} {err!r}")
            if marks(folder):
                failures.append(f"{' '.join(command)} loaded the planted {marks(folder)}")
                clear_marks(folder)

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
