#!/usr/bin/env python3
"""ludra-host under Wine, as a person and a script use it: exit statuses,
one CSV table a csv reader takes as it is, quiet output a script captures,
a process ended by its id, --version, Ctrl-C, write errors, plain load errors, and crashes of broken
libraries contained in one line.

Run by ctest:
  ludra_host_command_test.py --host ludra-host.exe --faulty DIR -- EMULATOR...
where EMULATOR is the command that runs a Windows program (env ... wine64).
Every run of ludra-host is bounded by a timeout, and its output goes to files,
never to a pipe that Wine's background processes could hold open.
"""
import argparse
import csv
import io
import json
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

TIMEOUT = 60  # seconds for one run; a run under a running server takes < 1
OPTIONS = None

PROCESS_COLUMNS = ["szExeFile", "ProcessID", "CntThreads", "ParentProcessID",
                   "PriClassbase", "PriorityClass"]
MODULE_COLUMNS = ["ModuleName", "ImagePath", "ModuleProcID"]
THREAD_COLUMNS = ["ThreadID", "BasePriority"]


class Run:
    def __init__(self, status, out, err):
        self.status, self.out, self.err = status, out, err

    def __repr__(self):
        return f"exit {self.status}\nstdout:\n{self.out[:2000]}\nstderr:\n{self.err[:2000]}"


def ludra_host(*args, stdout=None):
    """Runs ludra-host with ARGS; its output is read back from files."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            done = subprocess.run(OPTIONS.emulator + [OPTIONS.host, *args],
                                  stdin=subprocess.DEVNULL,
                                  stdout=out if stdout is None else stdout,
                                  stderr=err, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"ludra-host {' '.join(args)} ran over {TIMEOUT} s")
        out.seek(0)
        err.seek(0)
        return Run(done.returncode, out.read().decode("utf-8"),
                   err.read().decode("utf-8").replace("\r\n", "\n"))


def faulty(name):
    return os.path.join(OPTIONS.faulty, name, "LUDRA.dll")


class CommandLine(unittest.TestCase):
    def test_statuses_of_the_usual_forms(self):
        cases = [
            (0, "Ludra", ["catalogue"]),
            (0, "ffffffffffffffff", ["call", "$dectohex", "-1"]),
            (0, "255", ["call", "$hextodec", "ff"]),
            (0, "255", ["call", "$hextodec", "--", "ff"]),
            (0, "usage: ludra-host", ["call", "$dectohex", "--help"]),
            (0, "usage: ludra-host", ["-h"]),
            (0, "usage: ludra-host", ["/?"]),
            (0, "Result: ff", ["call", "dectohex", "255"]),
            (0, "Result: ", ["call", "GETOSVERSION"]),
            (8, "Result: -10 (kLudRefusedByLibrary)", ["call", "endprocess", "4"]),
            (0, "Result: -1", ["call", "hextodec", "ffffffff"]),
            (2, "unknown command", ["bogus"]),
            (2, "-q takes no value", ["-q=1", "catalogue"]),
            (2, "unknown option '-x'", ["-x", "catalogue"]),
            (2, "unknown function '$nosuchfunction'", ["call", "$nosuchfunction"]),
            (2, "quote it, as in call '$dectohex' 255", ["call", "", "255"]),
            (2, "unknown format 'xml'", ["--format=xml", "catalogue"]),
            (2, "parameter 2 of $getprocesslist is given twice (--modules and the argument "
                "'true')", ["call", "$getprocesslist", "--modules", "true"]),
        ]
        for status, shown, args in cases:
            with self.subTest(args=args):
                run = ludra_host(*args)
                self.assertEqual(run.status, status, run)
                self.assertIn(shown, run.out + run.err, run)

    def test_endprocess_ends_a_process_by_its_id(self):
        # A process of the test's own: Wine's ping, for a minute at most,
        # found by its name in the listing.
        ping = subprocess.Popen(OPTIONS.emulator + ["ping", "-n", "60", "127.0.0.1"],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            ids = []
            deadline = time.monotonic() + 20
            while not ids and time.monotonic() < deadline:
                listed = ludra_host("--format", "csv", "call", "$getprocesslist")
                rows = list(csv.reader(io.StringIO(listed.out, newline="")))
                ids = [row[1] for row in rows[1:] if row[0].lower() == "ping.exe"]
            self.assertEqual(len(ids), 1, ids)
            run = ludra_host("-q", "call", "endprocess", ids[0])
            self.assertEqual((run.status, run.out, run.err), (0, "1\n", ""), run)
            # Ended with taskkill's exit code, which Wine hands on.
            self.assertEqual(ping.wait(timeout=TIMEOUT), 1)
            again = ludra_host("-q", "call", "endprocess", ids[0])
            self.assertEqual((again.status, again.out), (8, "-7\n"), again)
            self.assertEqual(again.err, "ludra-host: $endprocess failed: status -7, "
                             "kLudNoSuchProcess (No process with that id (and creation time) "
                             "runs)\n")
        finally:
            if ping.poll() is None:
                ping.kill()
                ping.wait(timeout=TIMEOUT)

    def test_a_wrong_or_missing_argument_is_refused_and_nothing_printed(self):
        integer = "a 32-bit integer in decimal (-2147483648 to 2147483647)"
        cases = [
            (["-q", "call", "dectohex", "abc"], f"parameter 1 of $dectohex takes {integer}, not 'abc'"),
            (["-q", "call", "dectohex"], f"parameter 1 of $dectohex is required: {integer}"),
            (["--strict", "-q", "call", "getprocessdetails", "abc"],
             f"parameter 2 (processId) of $getprocessdetails takes {integer}, not 'abc'"),
            (["call", "getprocessdetails", ""],
             f"parameter 2 (processId) of $getprocessdetails takes {integer}, not ''"),
            (["call", "getprocessdetails", "4294967296"],
             f"parameter 2 (processId) of $getprocessdetails takes {integer}, not '4294967296'"),
        ]
        for args, error in cases:
            with self.subTest(args=args):
                run = ludra_host(*args)
                self.assertEqual((run.status, run.out), (2, ""), run)
                self.assertEqual(run.err, f"ludra-host: {error} (--unchecked sends it as given)\n")

    def test_booleans_as_powershell_passes_them(self):
        run = ludra_host("--format", "csv", "call", "getprocesslist", "False", "True")
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.out.splitlines()[0].split(","), PROCESS_COLUMNS + THREAD_COLUMNS)

    def test_a_call_the_library_refuses_is_sent_on_purpose(self):
        cases = [
            (["--unchecked", "call", "$dectohex"], "Result: \n",
             "ludra-host: $dectohex expects 1 parameter; sent 0 as given\n"),
            (["--unchecked", "call", "hextodec", "ff", "1"], "Result: -1\n",
             "ludra-host: $hextodec declares no parameter 2; sent '1' as an integer\n"),
            (["--unchecked", "call", "dectohex", "ff"], "Result: 0\n",
             "ludra-host: argument 'ff' is not an integer (parameter 1 of $dectohex); sent as "
             "a text\n"),
        ]
        for args, out, err in cases:
            with self.subTest(args=args):
                run = ludra_host(*args)
                self.assertEqual(run.status, 0, run)
                self.assertEqual(run.out, out)
                self.assertEqual(run.err, err)


def only_reports(err):
    """Standard error of a successful listing: nothing but the library's
    reports about processes of other tests that ended while it was read."""
    return all(line.startswith("ludra-host: LUDRA.dll reported error ")
               for line in err.splitlines())


class ForScripts(unittest.TestCase):
    """What a script captures: the data alone, and a success that says
    nothing on standard error."""

    def test_quiet_gives_the_bare_value(self):
        for args, out in [(["-q", "call", "$dectohex", "255"], "ff\n"),
                          (["--quiet", "call", "hextodec", "ff"], "255\n")]:
            with self.subTest(args=args):
                run = ludra_host(*args)
                self.assertEqual((run.status, run.out, run.err), (0, out, ""), run)

    def test_quiet_listing_is_the_table_alone(self):
        run = ludra_host("-q", "call", "getservicelist")
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.err, "")
        self.assertRegex(run.out, r"^Display Name +Name +Status\n-+ +-+ +-+\n")

    def test_a_text_cut_to_the_hosts_characters_is_noted(self):
        name = "s" * 300
        run = ludra_host("call", "getservicedetails", name)
        self.assertEqual(run.status, 0, run)
        self.assertIn("was given 300 characters; a host text holds 255", run.err)
        self.assertEqual(ludra_host("--strict", "call", "getservicedetails", name).status, 6)

    def test_a_failed_listing_fails_and_csv_prints_nothing(self):
        run = ludra_host("--strict", "--format", "csv", "--unchecked", "call", "getservicelist",
                         "extra")
        self.assertEqual((run.status, run.out), (7, ""), run)
        self.assertIn("ludra-host: $getservicelist failed: status -1, kLudParamError (Incorrect "
                      "number of parameters passed)\n", run.err)
        run = ludra_host("-q", "--format", "json", "--unchecked", "call", "getservicelist", "x")
        self.assertEqual(run.status, 7, run)
        self.assertEqual(json.loads(run.out)["result"], -1)
        # The shape of a successful listing: the list, its columns, no rows.
        self.assertEqual(json.loads(run.out)["lists"][0]["rows"], [])
        self.assertIsInstance(json.loads(run.out)["lists"][0]["columns"], list)

    def test_version_in_json(self):
        run = ludra_host("--version", "--format", "json")
        self.assertEqual((run.status, run.err), (0, ""), run)
        version = json.loads(run.out)
        self.assertRegex(version["ludraHost"], r"^\d+\.\d+\.\d+\.\d+$")
        self.assertEqual(version["library"]["name"], "LUDRA.dll")
        self.assertEqual(version["library"]["version"], version["ludraHost"])
        self.assertRegex(version["library"]["path"], r"^[A-Z]:\\.*\\LUDRA.dll$")

    def test_version_names_the_tool_and_the_library(self):
        run = ludra_host("--version")
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.err, "")
        lines = run.out.splitlines()
        self.assertEqual(len(lines), 2, run)
        self.assertRegex(lines[0], r"^ludra-host \d+\.\d+\.\d+\.\d+$")
        version = lines[0].split()[1]
        self.assertRegex(lines[1], rf"^LUDRA.dll {re.escape(version)} [A-Z]:\\.*\\LUDRA.dll$")
        run = ludra_host("--dll", faulty("silent"), "--version")
        self.assertEqual(run.status, 0, run)
        self.assertRegex(run.out.splitlines()[1], r"^LUDRA.dll \(no version resource\) ")

    def test_ctrl_c_ends_the_call_with_its_own_status_and_one_line(self):
        # Wine turns SIGINT into a Ctrl-C event; without a handler of its
        # own a program then ends with status 0, as if it had answered.
        status, out, err = interrupted(lambda out, err: b"answering" in err,
                                       "--dll", faulty("slow"), "catalogue")
        self.assertEqual(status, 130, err)
        self.assertEqual(out, "")
        self.assertEqual(err.splitlines()[1:], ["ludra-host: interrupted (Ctrl-C) while the "
                                                "library was answering; nothing was printed"])


def interrupted(ready, *args):
    """Runs ludra-host with ARGS, sends it SIGINT (a Ctrl-C under Wine) once
    ready(stdout, stderr) holds of what it wrote so far, and returns its
    status, standard output and standard error."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen(OPTIONS.emulator + [OPTIONS.host, *args],
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        def written(stream):
            stream.seek(0)
            return stream.read()
        try:
            deadline = time.monotonic() + TIMEOUT
            while not ready(written(out), written(err)):
                assert time.monotonic() < deadline, f"ludra-host {args} never got ready"
                assert process.poll() is None, f"ludra-host {args} ended before the interrupt"
                time.sleep(0.1)
            process.send_signal(2)
            status = process.wait(timeout=TIMEOUT)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        return (status, written(out).decode("utf-8"),
                written(err).decode("utf-8").replace("\r\n", "\n"))


class Watch(unittest.TestCase):
    """call ... --every MS: the rounds of one call in one host, each with
    its UTC time, ended by --count or Ctrl-C."""

    TIME = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z"

    def test_each_format_stamps_its_rounds(self):
        table = ludra_host("--every", "100", "--count", "2", "call", "getprocessusage", "0", "4")
        self.assertEqual(table.status, 0, table)
        self.assertEqual(len(re.findall("^Round [12] at " + self.TIME + "$", table.out,
                                        re.MULTILINE)), 2, table)
        run = ludra_host("--format", "csv", "--every", "100", "--count", "3", "call",
                         "getprocessusage", "0")
        self.assertEqual(run.status, 0, run)
        rows = list(csv.reader(io.StringIO(run.out, newline="")))
        self.assertEqual(rows[0][:3], ["Time", "ProcessID", "Name"])
        self.assertEqual(sum(row == rows[0] for row in rows), 1)  # the header once
        times = sorted({row[0] for row in rows[1:]})
        self.assertEqual(len(times), 3, times)
        self.assertTrue(all(re.fullmatch(self.TIME, t) for t in times), times)
        # JSON: one document a line, each with its time.
        run = ludra_host("--format", "json", "--every", "100", "--count", "2", "call",
                         "getprocessusage", "0", "4")
        self.assertEqual(run.status, 0, run)
        documents = [json.loads(line) for line in run.out.splitlines()]
        self.assertEqual(len(documents), 2, run)
        self.assertEqual([d["lists"][0]["rows"][0]["Name"] for d in documents], ["_Total"] * 2)
        self.assertLess(documents[0]["time"], documents[1]["time"])

    def test_ctrl_c_ends_a_watch_between_rounds(self):
        status, printed, err = interrupted(lambda out, err: b"Round 3 at" in out,
                                           "--every", "300", "call", "dectohex", "255")
        said = err.splitlines()
        self.assertEqual(status, 130, said)
        rounds = re.findall(r"^Round (\d+) at ", printed, re.MULTILINE)
        self.assertGreaterEqual(len(rounds), 3)
        # Every round printed whole.
        self.assertEqual(printed.count("Result: ff\n"), len(rounds), printed)
        self.assertEqual(said[-1], f"ludra-host: interrupted (Ctrl-C); the watch ended after "
                                   f"{len(rounds)} rounds", said)

    def test_output_replaces_the_file_whole_in_every_round(self):
        folder = tempfile.mkdtemp()
        try:
            target = os.path.join(folder, "ludra.prom")
            run = ludra_host("--format", "prometheus", "--output", to_windows(target),
                             "--every", "100", "--count", "3", "call", "getservicelist")
            self.assertEqual((run.status, run.out), (0, ""), run)
            self.assertEqual(os.listdir(folder), ["ludra.prom"])  # no temporary left
            with open(target, encoding="utf-8") as f:
                metrics = f.read()
            self.assertTrue(metrics.startswith("# HELP ludra_getservicelist_status "), metrics)
            self.assertEqual(metrics.count("# TYPE ludra_getservicelist_status gauge"), 1)
            # A failed call leaves the file as the last good one wrote it.
            failed = ludra_host("--format", "prometheus", "--output", to_windows(target),
                                "--unchecked", "call", "getservicelist", "extra")
            self.assertEqual(failed.status, 7, failed)
            with open(target, encoding="utf-8") as f:
                self.assertEqual(f.read(), metrics)
            json_run = ludra_host("--format", "json", "--output", to_windows(target), "call",
                                  "dectohex", "255")
            self.assertEqual((json_run.status, json_run.out), (0, ""), json_run)
            with open(target, encoding="utf-8") as f:
                self.assertEqual(json.load(f)["result"], "ff")
            # A folder that is not there: one line, status 4.
            missing = ludra_host("--output", to_windows(os.path.join(folder, "no", "x.prom")),
                                 "call", "dectohex", "255")
            self.assertEqual(missing.status, 4, missing)
            self.assertTrue(missing.err.startswith("ludra-host: cannot write "), missing)
        finally:
            shutil.rmtree(folder)


def on_console(mode, *args):
    """Runs ludra-host with ARGS on a console of 60 columns, through the
    console probe under a pseudo-terminal (which gives Wine a console);
    returns the probe's report: status, code pages before and after, width,
    the screen's rows."""
    import fcntl
    import pty
    import select
    import termios
    folder = tempfile.mkdtemp()
    report = os.path.join(folder, "report.txt")
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 60, 0, 0))
    command = subprocess.list2cmdline([to_windows(OPTIONS.host), *args])
    try:
        probe = subprocess.Popen(OPTIONS.emulator + [OPTIONS.console_probe, to_windows(report),
                                                     mode, command],
                                 stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
        os.close(slave)
        deadline = time.monotonic() + TIMEOUT
        while probe.poll() is None and time.monotonic() < deadline:
            # The console's rendering is read off and dropped; the report
            # holds what is on the screen.
            if select.select([master], [], [], 0.2)[0]:
                try:
                    os.read(master, 65536)
                except OSError:
                    pass
        if probe.poll() is None:
            probe.kill()
        probe.wait()
        with open(report, encoding="utf-8") as f:
            lines = f.read().split("\n")
        status = int(lines[0].split()[1])
        before, after = (int(n) for n in lines[1].split()[1:])
        return status, (before, after), int(lines[2].split()[1]), lines[3:]
    finally:
        os.close(master)
        shutil.rmtree(folder)


def to_windows(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Console(unittest.TestCase):
    """On a console: the code page is left as the shell had it, whatever way
    ludra-host ends, and a table fits the window."""

    def test_the_code_page_is_left_as_found(self):
        cases = [
            ("run", 0, ["call", "dectohex", "255"]),
            ("run", 2, ["-q", "call", "dectohex", "abc"]),
            ("run", 5, ["--dll", to_windows(faulty("null_write")), "catalogue"]),
            ("interrupt", 130, ["--dll", to_windows(faulty("slow")), "catalogue"]),
            ("interrupt", 130, ["--every", "500", "call", "dectohex", "255"]),
        ]
        for mode, status, args in cases:
            with self.subTest(args=args):
                shown = on_console(mode, *args)
                self.assertEqual(shown[0], status, shown)
                self.assertEqual(shown[1], (850, 850), shown)

    def test_a_table_fits_the_console_and_wide_keeps_cells_whole(self):
        status, _, width, rows = on_console("run", "--columns", "Name,CommandLine", "call",
                                            "getprocessdetails")
        self.assertEqual((status, width), (0, 60), rows)
        self.assertTrue(any(row.endswith("\u2026") for row in rows), rows)
        self.assertEqual([row for row in rows if len(row) >= width], [])
        status, _, width, rows = on_console("run", "--wide", "--columns", "Name,CommandLine",
                                            "call", "getprocessdetails")
        self.assertEqual(status, 0, rows)
        self.assertFalse(any("\u2026" in row for row in rows), rows)
        self.assertTrue(any(len(row) == width for row in rows), rows)  # wrapped

    def test_a_table_fits_the_window_of_a_wider_buffer(self):
        status, _, width, rows = on_console("run-wide-buffer", "--columns", "Name,CommandLine",
                                            "call", "getprocessdetails")
        self.assertEqual((status, width), (0, 60), rows)
        self.assertTrue(any(row.endswith("\u2026") for row in rows), rows)
        self.assertEqual([row for row in rows if len(row) >= width], [])
        # The buffer is wider indeed: whole cells run past the window.
        status, _, _, rows = on_console("run-wide-buffer", "--wide", "--columns",
                                        "Name,CommandLine", "call", "getprocessdetails")
        self.assertTrue(any(len(row) > width for row in rows), rows)

    def test_a_watch_on_the_console_ends_cleanly_at_ctrl_c(self):
        status, pages, _, rows = on_console("interrupt", "--every", "500", "call", "dectohex",
                                            "255")
        self.assertEqual((status, pages), (130, (850, 850)), rows)
        shown = [row for row in rows if row]
        # The last line, wrapped at the window's 60 columns.
        self.assertRegex("".join(shown[-2:]), r"ludra-host: interrupted \(Ctrl-C\); the watch "
                                              r"ended after \d+ rounds?$")
        self.assertEqual(sum(row == "Result: ff" for row in shown),
                         sum(row.startswith("Round ") for row in shown), shown)

    def test_csv_and_metrics_on_the_console_show_control_characters(self):
        attack = TerminalSafety.ATTACK
        sleeper = subprocess.Popen(
            OPTIONS.emulator + [OPTIONS.sleeper, "-", "60000", attack],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + TIMEOUT
            while "pwned" not in ludra_host("--format", "csv", "call", "getprocessdetails").out:
                self.assertLess(time.monotonic(), deadline, "the sleeper never showed")
                time.sleep(0.2)
            for args in (["--format", "csv", "--columns", "CommandLine"],
                         ["--format", "prometheus", "--labels", "CommandLine"]):
                with self.subTest(args=args):
                    status, _, _, rows = on_console("run", *args, "call", "getprocessdetails")
                    self.assertEqual(status, 0, rows)
                    # Shown, not obeyed: the screen was not cleared, the
                    # escapes are there as text.
                    self.assertTrue(any("pwned" in row for row in rows), rows)
                    self.assertTrue(any("x1b]0;pwned" in row for row in rows), rows)
                    self.assertFalse(any("\x1b" in row for row in rows), rows)
        finally:
            sleeper.kill()
            sleeper.wait()


class CsvOutput(unittest.TestCase):
    """Every list and every catalogue table is one table csv.reader reads
    into the list's own columns, with nothing else on standard output."""

    def read(self, *args):
        run = ludra_host("--format", "csv", *args)
        self.assertEqual(run.status, 0, run)
        rows = list(csv.reader(io.StringIO(run.out, newline="")))
        self.assertGreater(len(rows), 0, run)
        for row in rows[1:]:
            self.assertEqual(len(row), len(rows[0]), row)
        return run, rows

    def test_lists(self):
        cases = [
            (["call", "$getservicelist"], ["Display Name", "Name", "Status"]),
            (["call", "$getprocesslist"], PROCESS_COLUMNS),
            (["call", "$getprocesslist", "--modules"], PROCESS_COLUMNS + MODULE_COLUMNS),
            (["call", "$getprocesslist", "--threads"], PROCESS_COLUMNS + THREAD_COLUMNS),
            (["--list", "1", "call", "$getprocesslist", "--modules", "--threads"],
             PROCESS_COLUMNS + MODULE_COLUMNS + THREAD_COLUMNS),
            (["call", "$dectohex", "255"], ["result"]),
        ]
        for args, columns in cases:
            with self.subTest(args=args):
                run, rows = self.read(*args)
                self.assertEqual(rows[0], columns)
                self.assertGreater(len(rows), 1)
                # A success says nothing on standard error.
                self.assertTrue(only_reports(run.err), run)
        run = ludra_host("-v", "--format", "csv", "call", "$dectohex", "255")
        self.assertTrue(run.err.endswith("ludra-host: $dectohex gave ff\n"), run)

    def test_every_listing_as_csv(self):
        # Every function that fills the list it is given, as the catalogue
        # describes it, called without arguments: the CSV table has the
        # columns its JSON rows carry, in their order, and a success says
        # nothing on standard error.
        catalogue = json.loads(ludra_host("--format", "json", "catalogue").out)
        listings = [f["name"] for f in catalogue["functions"]
                    if f["parameters"][0]["type"] == "list"
                    and f["parameters"][0]["flags"] & 0x200000]
        self.assertGreater(len(listings), 0)
        for name in listings:
            with self.subTest(function=name):
                run, rows = self.read("call", name)
                self.assertGreater(len(rows), 1)
                self.assertTrue(only_reports(run.err), run)
                document = ludra_host("--format", "json", "call", name)
                self.assertEqual(document.status, 0, document)
                first_row = json.loads(document.out)["lists"][0]["rows"][0]
                self.assertEqual(rows[0], list(first_row.keys()))

    def test_process_details_fill_every_column_for_wines_processes(self):
        run, rows = self.read("call", "$getprocessdetails")
        columns = rows[0]
        # ludra-host's own row has every cell. Other tests' processes may be
        # starting or ending meanwhile, which leaves some of their cells
        # empty; still, every column is filled in most rows.
        own = [row for row in rows[1:]
               if row[2] == "ludra-host.exe" and "$getprocessdetails" in row[4]]
        self.assertEqual(len(own), 1, rows)
        self.assertEqual([name for name, cell in zip(columns, own[0]) if cell == ""], [],
                         own[0])
        for index, name in enumerate(columns):
            filled = sum(1 for row in rows[1:] if row[index] != "")
            self.assertGreater(filled * 2, len(rows) - 1, name)

    def test_catalogue_tables(self):
        # The rows each table must have, counted in the catalogue's JSON document.
        run = ludra_host("--format", "json", "catalogue")
        self.assertEqual(run.status, 0, run)
        catalogue = json.loads(run.out)
        self.assertGreater(len(catalogue["functions"]), 0)
        cases = [
            ("library", ["name", "constantPrefix"], 1),
            ("constants", ["number", "name", "value", "text"], len(catalogue["constants"])),
            ("functions", ["id", "name", "resultType", "flags", "extendedFlags", "help"],
             len(catalogue["functions"])),
            ("parameters",
             ["function", "position", "type", "flags", "extendedFlags", "text"],
             sum(len(f["parameters"]) for f in catalogue["functions"])),
        ]
        for table, columns, count in cases:
            with self.subTest(table=table):
                run, rows = self.read("catalogue", table)
                self.assertEqual(rows[0], columns)
                self.assertEqual(len(rows) - 1, count)
                self.assertEqual(run.err, "")


class JsonOutput(unittest.TestCase):
    def test_one_document_with_numbers_as_numbers(self):
        run = ludra_host("--format", "json", "catalogue")
        self.assertEqual(run.status, 0, run)
        catalogue = json.loads(run.out)
        self.assertEqual(catalogue["library"], "Ludra")
        lists = [p for f in catalogue["functions"] for p in f["parameters"] if p["type"] == "list"]
        self.assertGreater(len(lists), 0)
        # Every list a function takes is one it fills.
        self.assertEqual([p["flags"] for p in lists], [0x200000] * len(lists))
        self.assertGreater(len(catalogue["constants"]), 0)
        self.assertEqual([type(c["number"]) for c in catalogue["constants"]],
                         [int] * len(catalogue["constants"]))

        run = ludra_host("--format", "json", "call", "$getprocesslist", "--modules", "--threads")
        self.assertEqual(run.status, 0, run)
        call = json.loads(run.out)
        self.assertEqual(call["result"], 0)
        self.assertEqual([l["parameter"] for l in call["lists"]], [1])
        rows = call["lists"][0]["rows"]
        self.assertEqual(list(rows[0]), PROCESS_COLUMNS + MODULE_COLUMNS + THREAD_COLUMNS)
        self.assertIsInstance(rows[0]["ProcessID"], int)


class WriteErrors(unittest.TestCase):
    def test_a_full_disk(self):
        with open("/dev/full", "wb") as full:
            run = ludra_host("catalogue", stdout=full)
        self.assertEqual(run.status, 4, run)
        self.assertIn("ludra-host: cannot write the output", run.err)

    def test_a_closed_pipe_ends_quietly(self):
        # What | head -1 or | Select-Object -First 1 does: the reader goes.
        read_end, write_end = os.pipe()
        os.close(read_end)  # nobody will ever read: every write fails
        try:
            run = ludra_host("call", "$getprocesslist", "--modules", stdout=write_end)
        finally:
            os.close(write_end)
        self.assertEqual((run.status, run.err), (4, ""), run)


class TerminalSafety(unittest.TestCase):
    """A process whose command line sets the terminal's title and clears
    its screen: what ludra-host writes carries none of it as such."""

    ATTACK = "\x1b]0;pwned\x07\x1b[2J"

    def test_control_characters_in_a_command_line(self):
        with tempfile.TemporaryFile() as out:
            sleeper = subprocess.Popen(
                OPTIONS.emulator + [OPTIONS.sleeper, "-", "60000", self.ATTACK],
                stdin=subprocess.DEVNULL, stdout=out, stderr=out)
            try:
                deadline = time.monotonic() + TIMEOUT
                while True:
                    table = self.bytes_of("--columns", "Name,CommandLine",
                                          "call", "getprocessdetails")
                    if b"pwned" in table:
                        break
                    self.assertLess(time.monotonic(), deadline, "the sleeper never showed")
                    time.sleep(0.2)
                csv_out = self.bytes_of("--format", "csv", "call", "getprocessdetails")
                json_out = self.bytes_of("--format", "json", "call", "getprocessdetails")
            finally:
                sleeper.kill()
                sleeper.wait()
        line = [l for l in table.split(b"\n") if b"pwned" in l][0]
        self.assertTrue(line.endswith(b"\\x1b]0;pwned\\x07\\x1b[2J"), line)
        for shown in (table, json_out):
            self.assertEqual([b for b in shown if b < 0x20 and b != 0x0A or b == 0x7F], [])
        self.assertNotIn(b"\0", csv_out)
        self.assertIn(self.ATTACK.encode(), csv_out)  # CSV is data, kept as it is
        rows = json.loads(json_out)["lists"][0]["rows"]
        self.assertIn(self.ATTACK, [row["CommandLine"].split(" ")[-1] for row in rows])

    def test_control_characters_in_a_word_are_shown_in_the_error(self):
        run = ludra_host("call", "dectohex", self.ATTACK)
        self.assertEqual((run.status, run.out), (2, ""), run)
        self.assertIn("not '\\x1b]0;pwned\\x07\\x1b[2J'", run.err)
        self.assertNotIn("\x1b", run.err)

    def bytes_of(self, *args):
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run(OPTIONS.emulator + [OPTIONS.host, *args],
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  timeout=TIMEOUT)
            out.seek(0)
            err.seek(0)
            self.assertEqual(done.returncode, 0, err.read())
            return out.read()


class LoadErrors(unittest.TestCase):
    def test_each_problem_has_its_own_message(self):
        folder = tempfile.mkdtemp()
        text = os.path.join(folder, "notes.dll")
        with open(text, "w") as f:
            f.write("not a library\n")
        # A 64-bit DLL whose headers Windows refuses (SizeOfImage 0): the
        # system's message has an insert for the file name.
        with open(faulty("silent"), "rb") as f:
            image = bytearray(f.read())
        pe = struct.unpack_from("<I", image, 0x3C)[0]
        struct.pack_into("<I", image, pe + 24 + 56, 0)
        refused = os.path.join(folder, "LUDRA.dll")
        with open(refused, "wb") as f:
            f.write(image)
        try:
            cases = [
                (["--dll", ""], "ludra-host: --dll was given an empty path"),
                (["--dll", folder], "is a folder; --dll takes the path of the DLL itself"),
                (["--dll", os.path.join(folder, "missing.dll")], "ludra-host: no file "),
                (["--dll", text], "not a Windows DLL (no PE header)"),
                (["--dll", faulty("32-bit")], "32-bit; a 64-bit LUDRA.dll is needed"),
                (["--dll", faulty("no_export")], "has no LudraProc export"),
                (["--dll", refused], "LUDRA.dll: Bad EXE format for LUDRA.dll. (error 193)"),
            ]
            for args, shown in cases:
                with self.subTest(args=args):
                    run = ludra_host(*args, "catalogue")
                    self.assertEqual(run.status, 2, run)
                    self.assertIn(shown, run.err)
                    self.assertNotIn("%1", run.err)
                    self.assertEqual(run.err.count("\n"), 1, run)
                    self.assertEqual(run.out, "")
        finally:
            shutil.rmtree(folder)

    def test_a_library_that_answers_nothing_is_warned_about(self):
        run = ludra_host("--dll", faulty("silent"), "catalogue")
        self.assertEqual(run.status, 0, run)
        self.assertIn("ludra-host: warning: LUDRA.dll answered none of the catalogue messages",
                      run.err)


class Crashes(unittest.TestCase):
    def test_a_fault_in_ludraproc_is_one_line(self):
        # The stand-ins fail while answering MSG_FUNCTIONS (0x360000): in
        # their own code, caught first; or in Windows' code raising an
        # exception nobody handles, caught last.
        cases = [
            ("null_write", "0xC0000005", r"LUDRA.dll\+0x[0-9a-f]+"),
            ("stack_overflow", "0xC00000FD", r"LUDRA.dll\+0x[0-9a-f]+"),
            ("raise", "0xE0000001", r"[\w.]+\+0x[0-9a-f]+"),
        ]
        for fault, code, where in cases:
            with self.subTest(fault=fault):
                run = ludra_host("--dll", faulty(fault), "catalogue")
                self.assertEqual(run.status, 5, run)
                self.assertRegex(run.err, rf"^ludra-host: LUDRA.dll crashed in LudraProc "
                                          rf"\(exception {code} at {where}\) while answering "
                                          rf"0x360000\n$")
                self.assertEqual(run.out, "")

    def test_a_corrupted_library_ends_at_once(self):
        # The real library with every byte after the first 4096 replaced
        # (fixed seeds, so a failure can be repeated): it fails to load or
        # crashes, either way in one line and without Wine's debugger.
        folder = tempfile.mkdtemp()
        try:
            with open(OPTIONS.library, "rb") as f:
                image = bytearray(f.read())
            for seed in (1, 2, 3):
                generator = random.Random(seed)
                corrupted = image[:4096] + bytes(generator.getrandbits(8)
                                                 for _ in range(len(image) - 4096))
                path = os.path.join(folder, f"{seed}", "LUDRA.dll")
                os.makedirs(os.path.dirname(path))
                with open(path, "wb") as f:
                    f.write(corrupted)
                with self.subTest(seed=seed):
                    run = ludra_host("--dll", path, "catalogue")
                    self.assertIn(run.status, (2, 5), run)
                    self.assertEqual(run.err.count("\n"), 1, run)
                    self.assertRegex(run.err, r"^ludra-host: (cannot load|LUDRA.dll crashed)")
        finally:
            shutil.rmtree(folder)


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--faulty", required=True)
    parser.add_argument("--sleeper", required=True)
    parser.add_argument("--console-probe", required=True)
    parser.add_argument("emulator", nargs="+")
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
