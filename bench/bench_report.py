#!/usr/bin/env python3
"""The report of scripts/bench: every figure as a ratio (or a rate) taken
round by round from measurements made side by side, with its median and its
spread (least..most) over the rounds.

    bench_report.py RESULTS-DIR [--machine TEXT]

RESULTS-DIR holds native-ROUND.json and lean-ROUND.json (Google Benchmark's
JSON output of one run of ludra_native_bench and of ludra_native_lean_bench
per round), callgrind-CASE.out and callgrind-CASE.txt (callgrind's counts of
one instruction case and the case's line "CASE REPEATS ROWS") and *.txt (the
output of the Windows benchmarks, whose lines "sample SERIES ROUND
MICROSECONDS" give each series' time in each round).
"""
import argparse
import json
import pathlib
import re
import statistics
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import callgrind_costs  # noqa: E402

# Keys of a Google Benchmark entry that are not user counters.
STANDARD_KEYS = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type",
    "repetitions", "repetition_index", "threads", "iterations", "real_time",
    "cpu_time", "time_unit", "label", "error_occurred", "error_message",
    "aggregate_name", "aggregate_unit", "big_o", "rms",
}
TO_MICROSECONDS = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def load_series(results):
    """{series name: {round: value}}; times in microseconds; a native
    benchmark's counters as "NAME:COUNTER"."""
    series = {}

    def put(name, round_number, value):
        series.setdefault(name, {})[round_number] = float(value)

    for path in sorted(results.glob("*.json")):
        match = re.search(r"^(native|lean)-(\d+)\.json$", path.name)
        if not match:
            continue
        round_number = int(match.group(2))
        for entry in json.loads(path.read_text())["benchmarks"]:
            if entry.get("run_type") != "iteration" or entry.get("error_occurred"):
                continue
            name = entry["name"]
            put(name, round_number, entry["real_time"] * TO_MICROSECONDS[entry["time_unit"]])
            for key, value in entry.items():
                if key not in STANDARD_KEYS and isinstance(value, (int, float)):
                    put(f"{name}:{key}", round_number, value)
    # Instruction counts, a call (or a listing) of each case: "ir:CASE:total",
    # "ir:CASE:library" and "ir:CASE:rows", as round 1 (they do not vary).
    for path in sorted(results.glob("callgrind-*.txt")):
        fields = path.read_text().split()
        counts = path.with_suffix(".out")
        if len(fields) != 3 or not counts.exists():
            continue
        name, repeats, rows = fields[0], int(fields[1]), int(fields[2])
        costs, total = callgrind_costs.exclusive_costs(counts)
        put(f"ir:{name}:total", 1, total / repeats)
        put(f"ir:{name}:library", 1, callgrind_costs.library_share(costs) / repeats)
        put(f"ir:{name}:rows", 1, rows)
    for path in sorted(results.glob("*.txt")):
        if path.name.startswith("callgrind-"):
            continue
        for line in path.read_text(errors="replace").splitlines():
            fields = line.split()
            if len(fields) == 4 and fields[0] == "sample":
                put(fields[1], int(fields[2]), fields[3])
    return series


def paired(series, top, bottom):
    """Round by round top / bottom, for the rounds that have both."""
    a, b = series.get(top, {}), series.get(bottom, {})
    return [a[r] / b[r] for r in sorted(a) if r in b and b[r] != 0]


def spread(values, digits):
    if not values:
        return "not measured"
    fmt = f"{{:.{digits}f}}"
    median = fmt.format(statistics.median(values))
    if len(values) == 1:
        return f"{median}  (1 round)"
    return f"{median}  ({fmt.format(min(values))}..{fmt.format(max(values))}, {len(values)} rounds)"


def time_text(microseconds):
    if microseconds >= 1e5:
        return f"{microseconds / 1e3:.0f} ms"
    if microseconds >= 1e3:
        return f"{microseconds / 1e3:.1f} ms"
    if microseconds >= 1:
        return f"{microseconds:.2f} us"
    return f"{microseconds * 1e3:.0f} ns"


def median_time(series, name):
    values = list(series.get(name, {}).values())
    return time_text(statistics.median(values)) if values else "?"


def median_counter_time(series, name, to_microseconds):
    """The median of a counter holding a time, as a time."""
    values = list(series.get(name, {}).values())
    return time_text(statistics.median(values) * to_microseconds) if values else "?"


def count_text(value):
    return f"{value:,.0f}" if value >= 100 else f"{value:,.1f}"


class Report:
    def __init__(self, series):
        self.series = series
        self.missing = 0

    def heading(self, text):
        print(f"\n{text}")

    def line(self, label, value, detail=""):
        if value == "not measured":
            self.missing += 1
        print(f"  {label:<66} {value:<34} {detail}".rstrip())

    def ratio(self, label, top, bottom, digits=2):
        detail = f"{median_time(self.series, top)} / {median_time(self.series, bottom)}"
        self.line(label, spread(paired(self.series, top, bottom), digits), detail)

    def counter_ratio(self, label, name, top, bottom, digits=2, unit="ns"):
        """A ratio a native benchmark measured itself, side by side (counters
        "TOP UNIT", "BOTTOM UNIT" and "TOP/BOTTOM")."""
        scale = {"ns": 1e-3, "ms": 1e3}[unit]
        detail = (f"{median_counter_time(self.series, f'{name}:{top} {unit}', scale)} / "
                  f"{median_counter_time(self.series, f'{name}:{bottom} {unit}', scale)}")
        values = list(self.series.get(f"{name}:{top}/{bottom}", {}).values())
        self.line(label, spread(values, digits), detail)

    def count(self, label, name, per=None, scale=1.0):
        """An instruction count (callgrind, one run: it does not vary)."""
        value = self.series.get(name, {}).get(1)
        divisor = self.series.get(per, {}).get(1) if per else 1.0
        if value is None or not divisor:
            self.line(label, "not measured")
            return
        self.line(label, count_text(value * scale / divisor), "instructions (callgrind)")

    def count_ratio(self, label, top, bottom, digits=2):
        a, b = self.series.get(top, {}).get(1), self.series.get(bottom, {}).get(1)
        if a is None or not b:
            self.line(label, "not measured")
            return
        self.line(label, f"{a / b:.{digits}f}",
                  f"{count_text(a)} / {count_text(b)} instructions (callgrind)")

    def value(self, label, name, digits=2, scale=1.0):
        self.line(label, spread([v * scale for v in self.series.get(name, {}).values()], digits))


def report(series):
    r = Report(series)
    r.heading("1. Listing overhead under Wine, real LUDRA.dll through the reference host "
              "(library / the same Windows calls alone)")
    r.ratio("$getprocesslist, modules and threads / plain loop", "process_list_library",
            "process_list_plain_calls")
    r.ratio("  with 75 extra processes (sleepers) / plain loop", "crowd_75_library",
            "crowd_75_plain_calls")
    r.ratio("  with 150 extra processes / plain loop", "crowd_150_library",
            "crowd_150_plain_calls")
    r.ratio("  time growth, 150 / 75 extra processes: $getprocesslist", "crowd_150_library",
            "crowd_75_library")
    r.ratio("    the plain loop", "crowd_150_plain_calls", "crowd_75_plain_calls")
    r.ratio("$getservicelist / the two EnumServicesStatusW calls", "service_list_library",
            "service_list_plain_calls")
    r.ratio("  / those calls and the host's share of the listing", "service_list_library",
            "service_list_plain_calls_and_host")
    r.ratio("$getservicedetails / a plain loop of its calls", "service_details_library",
            "service_details_plain_calls")
    r.ratio("$getsysteminfo / its calls alone", "system_info_library", "system_info_plain_calls")
    r.ratio("  / those calls and the host's share of the listing", "system_info_library",
            "system_info_plain_calls_and_host")
    for processes in (15, 150, 500, 750):
        r.ratio(f"$getprocessusage(list, 10), thread CPU / its Windows calls, answer of {processes}"
                " processes", f"usage_{processes}_library", f"usage_{processes}_plain_calls")
        r.ratio("  / those calls and the host's share of the listing",
                f"usage_{processes}_library", f"usage_{processes}_plain_calls_and_host")
        r.ratio("  filtered to one process / its Windows calls",
                f"usage_{processes}_library_one", f"usage_{processes}_plain_calls")
    r.ratio("  thread CPU growth, answer of 750 / 15 processes: $getprocessusage",
            "usage_750_library", "usage_15_library")
    r.ratio("    the plain loop", "usage_750_plain_calls", "usage_15_plain_calls")
    r.ratio("$getvolumes, network drives too / a plain loop of its calls", "volumes_library",
            "volumes_plain_calls")
    r.ratio("  / those calls and the host's share of the listing", "volumes_library",
            "volumes_plain_calls_and_host")
    for endpoints in (80, 1000, 5000):
        size = f"connections_{endpoints}"
        r.ratio(f"$getconnections, {endpoints} endpoints / a plain loop of its four table calls",
                f"{size}_library", f"{size}_plain_calls")
        r.ratio("  / those calls and the host's share of the listing", f"{size}_library",
                f"{size}_plain_calls_and_host")
        r.ratio("  / the calls with each table's size asked first", f"{size}_library",
                f"{size}_size_then_read")
        r.ratio("  / one answer of each table and the host's share", f"{size}_library",
                f"{size}_one_answer_and_host")
    r.ratio("$getprocessorusage(list, 10), thread CPU / its Windows calls",
            "processor_usage_library", "processor_usage_plain_calls")
    r.ratio("  / those calls and the host's share of the listing", "processor_usage_library",
            "processor_usage_plain_calls_and_host")
    r.ratio("$getmemoryinfo / its calls alone", "memory_info_library", "memory_info_plain_calls")
    r.ratio("  / those calls and the host's share of the listing", "memory_info_library",
            "memory_info_plain_calls_and_host")
    r.ratio("$getnetworkadapters(list, 10), thread CPU / its Windows calls", "adapters_library",
            "adapters_plain_calls")
    r.ratio("  / those calls and the host's share of the listing", "adapters_library",
            "adapters_plain_calls_and_host")

    r.heading("2. Against wmic under Wine (wmic started, output read and parsed / library)")
    r.ratio("wmic process get Name,ProcessId,... / $getprocesslist", "wmic_processes",
            "library_processes", digits=1)
    r.ratio("wmic path win32_service get ... / $getservicelist", "wmic_services",
            "library_services", digits=1)
    r.ratio("wmic path win32_service get ... / $getservicedetails", "wmic_service_details",
            "library_service_details", digits=1)
    r.ratio("sc qc NAME for every service / $getservicedetails", "sc_qc_each_service",
            "library_service_details", digits=1)
    r.ratio("netstat -ano / ludra-host call getconnections (whole commands)", "netstat_command",
            "ludra_host_connections", digits=2)

    r.heading("3. At scale, native, fake Windows: 1000 processes x 40 modules x 20 threads, "
              "both flags")
    r.line("  through the lean host (keeps the list's cells, logs nothing):", "")
    r.value("rows listed", "ScaleFull/500/1000:rows", digits=0)
    r.value("rows per second (millions)", "ScaleFull/500/1000:rows/s", digits=3, scale=1e-6)
    r.counter_ratio("time growth, 1000 / 500 processes (both flags)", "ScaleFull/500/1000",
                    "large", "small", unit="ms")
    r.counter_ratio("time growth, 400 / 200 processes (threads only, 10 each)",
                    "ScaleThreadsOnly/200/400", "large", "small", unit="ms")
    r.count_ratio("instructions, 1000 / 500 processes: all", "ir:full_1000:total",
                  "ir:full_500:total")
    r.count_ratio("  the library's own", "ir:full_1000:library", "ir:full_500:library")
    r.count_ratio("instructions, 400 / 200 processes (threads only): all", "ir:threads_400:total",
                  "ir:threads_200:total")
    r.count_ratio("  the library's own", "ir:threads_400:library", "ir:threads_200:library")
    r.count("the library's own instructions a row (1000 processes)", "ir:full_1000:library",
            per="ir:full_1000:rows")
    r.count_ratio("  its share of all instructions of the listing", "ir:full_1000:library",
                  "ir:full_1000:total")
    r.line("  through the reference host (logs and checks every call):", "")
    r.count_ratio("instructions, 400 / 200 processes (threads only): all",
                  "ir:reference_threads_400:total", "ir:reference_threads_200:total")
    r.count_ratio("  the library's own", "ir:reference_threads_400:library",
                  "ir:reference_threads_200:library")
    r.value("rows per second (millions)", "ProcessListFull/1000:rows/s", digits=3, scale=1e-6)
    r.value("library heap allocations per listing", "ProcessListFull/1000:library allocations",
            digits=0)
    r.value("library heap allocations per row", "ProcessListFull/1000:allocations/row", digits=6)
    r.value("  modules only (process and module rows), per listing",
            "ProcessListModules:library allocations", digits=0)
    r.value("thread snapshots per listing", "ProcessListFull/1000:thread snapshots", digits=0)

    r.heading("4. Messages (library + host / the host's own share alone)")
    for function, name in (("$dectohex", "BM_DecToHexRoundTrip"),
                           ("$hextodec", "BM_HexToDecRoundTrip")):
        r.counter_ratio(f"{function}: MSG_CALL_FUNCTION + MSG_RELEASE_RECORDS, native", name,
                        "library", "host")
    for function, case in (("$dectohex", "dectohex"), ("$hextodec", "hextodec")):
        r.count(f"{function}: the library's own instructions a round trip", f"ir:{case}:library")
        r.count("  all instructions of the round trip (reference host included)",
                f"ir:{case}:total")
    r.count("MSG_OFFER_STRINGS: the library's own instructions a string number",
            "ir:offer_strings:library", scale=1 / 32767)
    r.ratio("MSG_OFFER_STRINGS (32767 loads) / LoadStringW alone, Wine",
            "offer_strings_library", "offer_strings_loadstring")
    r.ratio("  / LoadStringW and the host's share of the message, Wine",
            "offer_strings_library", "offer_strings_loadstring_and_host")
    r.ratio("MSG_OFFER_STRINGS (host included) / the fake LoadStringW alone, native",
            "BM_OfferStrings", "BM_LoadStringAlone")

    r.heading("5. Text conversion, native (utf16ToUtf32 side by side with a plain widening)")
    for arg, kind in (("0", "no surrogates"), ("1", "a pair every 9 units")):
        name = f"BM_Utf16ToUtf32_255Units/{arg}"
        r.value(f"utf16ToUtf32, 255 units, {kind}: code points/s (millions)",
                f"{name}:code_points_per_s", digits=0, scale=1e-6)
        r.counter_ratio("  its time / the plain widening's", name, "convert", "widen")
    r.count("utf16ToUtf32 instructions a text, no surrogates", "ir:text_plain:total")
    r.count("  with a pair every 9 units", "ir:text_surrogates:total")
    r.count_ratio("  no surrogates / the plain widening's", "ir:text_plain:total",
                  "ir:text_widen:total")
    for units in ("16", "255", "1024"):
        r.value(f"heap allocations converting a {units}-unit text",
                f"BM_ConvertWithoutHeap/{units}:allocations_per_conversion", digits=0)
    r.value("heap allocations loading a string of the table",
            "BM_LoadStringsWithoutHeap:allocations_per_load", digits=0)
    return r.missing


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results", type=pathlib.Path)
    parser.add_argument("--machine", default="")
    args = parser.parse_args()
    series = load_series(args.results)
    if args.machine:
        print(args.machine)
    print("Each figure: median over the rounds, (least..most) of the round-by-round values.")
    missing = report(series)
    if missing:
        print(f"\n{missing} figure(s) not measured: see the logs in {args.results}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
