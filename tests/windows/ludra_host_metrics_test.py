#!/usr/bin/python3
"""ludra-host --format prometheus under Wine, read by the real parser of
the format (Debian's python3-prometheus-client, installed for the system's
own interpreter, which is why this runs as /usr/bin/python3): every listing
the catalogue offers, its integer columns as gauges and its identifying
columns as labels, and command lines holding quotes, backslashes and line
ends asked for as labels.

Run by ctest:
  ludra_host_metrics_test.py --host ludra-host.exe --sleeper SLEEPER -- EMULATOR...
"""
import argparse
import json
import subprocess
import sys
import tempfile
import time
import unittest

from prometheus_client.parser import text_string_to_metric_families

TIMEOUT = 60
OPTIONS = None


def ludra_host(*args):
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            done = subprocess.run(OPTIONS.emulator + [OPTIONS.host, *args],
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"ludra-host {' '.join(args)} ran over {TIMEOUT} s")
        out.seek(0)
        err.seek(0)
        return done.returncode, out.read().decode("utf-8"), err.read().decode("utf-8")


def snake(name):
    """The tool's documented rule, as a reader of the reference applies it."""
    out = ""
    for i, c in enumerate(name):
        if "A" <= c <= "Z":
            after_lower = i > 0 and (name[i - 1].islower() or name[i - 1].isdigit())
            ends_capitals = (i > 0 and "A" <= name[i - 1] <= "Z" and i + 1 < len(name)
                             and "a" <= name[i + 1] <= "z")
            if (after_lower or ends_capitals) and out and out[-1] != "_":
                out += "_"
            out += c.lower()
        elif c.isascii() and (c.islower() or c.isdigit()):
            out += c
        elif out and out[-1] != "_":
            out += "_"
    return out.rstrip("_") or "column"


def families_of(text):
    return {family.name: family for family in text_string_to_metric_families(text)}


class Metrics(unittest.TestCase):
    def test_every_listing_parses_with_its_columns_as_gauges(self):
        status, out, err = ludra_host("--format", "json", "catalogue", "functions")
        self.assertEqual(status, 0, err)
        functions = json.loads(out)
        listings = [f["name"] for f in functions
                    if any(p["type"] == "list" for p in f["parameters"])]
        self.assertGreater(len(listings), 0)
        for name in listings:
            with self.subTest(function=name):
                status, text, err = ludra_host("--format", "prometheus", "call", name)
                self.assertEqual(status, 0, err)
                families = families_of(text)
                prefix = "ludra_" + name.lstrip("$") + "_"
                rows = families[prefix + "rows"].samples[0].value
                # Every integer column with a number somewhere is a gauge,
                # or else a label; the HELP line comes from the reference.
                # (A second call, for the columns: the rows may differ, as
                # processes come and go.)
                status, document, err = ludra_host("--format", "json", "call", name)
                listed = json.loads(document)["lists"][0]
                labels = set()
                for family in families.values():
                    self.assertEqual(family.type, "gauge")
                    self.assertTrue(family.name.startswith(prefix), family.name)
                    self.assertNotEqual(family.documentation, "")
                    for sample in family.samples:
                        labels.update(sample.labels)
                for column in listed["columns"]:
                    numbers = [row[column] for row in listed["rows"]
                               if isinstance(row[column], int)
                               and not isinstance(row[column], bool)]
                    metric = prefix + snake(column)
                    if metric in families:
                        self.assertLessEqual(len(families[metric].samples), rows)
                    elif numbers and len(families) > 1:
                        # Not a gauge: then a label of the gauges' samples.
                        self.assertIn(snake(column), labels, (column, sorted(families)))
                # One series a row: no two samples of a metric alike.
                for family in families.values():
                    keys = [tuple(sorted(s.labels.items())) for s in family.samples]
                    self.assertEqual(len(keys), len(set(keys)), family.name)

    def test_process_names_and_command_lines_as_labels(self):
        awkward = 'say "hi" C:\\dir\\ \\"x\\" \\\\ line\nend'
        sleeper = subprocess.Popen(OPTIONS.emulator + [OPTIONS.sleeper, "-", "60000", awkward],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + TIMEOUT
            while True:
                status, document, err = ludra_host("--format", "json", "call",
                                                   "getprocessdetails")
                rows = [r for r in json.loads(document)["lists"][0]["rows"]
                        if r["CommandLine"] and "say" in r["CommandLine"]]
                if rows:
                    break
                self.assertLess(time.monotonic(), deadline, "the sleeper never showed")
                time.sleep(0.2)
            row = rows[0]
            self.assertIn("\n", row["CommandLine"])
            status, text, err = ludra_host("--format", "prometheus", "--labels", "CommandLine",
                                           "call", "getprocessdetails", str(row["ProcessID"]))
            self.assertEqual(status, 0, err)
            families = families_of(text)
            threads = families["ludra_getprocessdetails_threads"].samples
            self.assertEqual(len(threads), 1, threads)
            self.assertEqual(threads[0].labels["command_line"], row["CommandLine"])
            self.assertEqual(threads[0].labels["name"], row["Name"])
            self.assertEqual(threads[0].labels["process_id"], str(row["ProcessID"]))
            # Without asking, the command line is no label.
            status, text, err = ludra_host("--format", "prometheus", "call",
                                           "getprocessdetails", str(row["ProcessID"]))
            sample = families_of(text)["ludra_getprocessdetails_threads"].samples[0]
            self.assertNotIn("command_line", sample.labels)
            self.assertNotIn("image_path", sample.labels)
        finally:
            sleeper.kill()
            sleeper.wait()

    def test_what_gives_no_metrics(self):
        for args, status_wanted in ((["call", "dectohex", "255"], 2),
                                    (["call", "endprocess", "4"], 2),
                                    (["--unchecked", "call", "getservicelist", "x"], 7)):
            with self.subTest(args=args):
                status, out, err = ludra_host("--format", "prometheus", *args)
                self.assertEqual((status, out), (status_wanted, ""), err)


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--sleeper", required=True)
    parser.add_argument("emulator", nargs="+")
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
