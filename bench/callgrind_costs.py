#!/usr/bin/env python3
"""Exclusive instruction counts by function from a callgrind output file
(written with --compress-strings=no --compress-pos=no), and the share of
them that is the library's own code.

    callgrind_costs.py FILE [--top N]    prints the total, the library's share
                                         and the N costliest functions

The library's code is told apart by name: its functions live in namespace
ludra (and LudraProc), except the reference host's (ludra::refhost) and the
benchmarks' own (ludra::bench); templates instantiated for the library's
types (a std::sort of its thread table) count as the library's. What it calls
in the C library, the fake Windows or the host is not its own.
"""
import argparse
import re
import sys

NOT_LIBRARY = ("ludra::refhost::", "ludra::bench::")


def is_library(function):
    if function.startswith("LudraProc"):
        return True
    return "ludra::" in function and not any(part in function for part in NOT_LIBRARY)


def exclusive_costs(path):
    """{function: exclusive Ir} and the file's total."""
    costs, total = {}, 0
    function, after_calls = None, False
    with open(path, errors="replace") as lines:
        for line in lines:
            if line.startswith("fn="):
                function = line[3:].strip()
            elif line.startswith("calls="):
                after_calls = True
            elif line.startswith("totals:") or line.startswith("summary:"):
                total = max(total, int(line.split()[1]))
            elif line[:1].isdigit() or line[:1] in "+-*":
                if after_calls:
                    after_calls = False  # the inclusive cost of that call
                    continue
                fields = line.split()
                if function is not None and len(fields) >= 2:
                    costs[function] = costs.get(function, 0) + int(fields[1])
    return costs, total


def library_share(costs):
    return sum(cost for function, cost in costs.items() if is_library(function))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file")
    parser.add_argument("--top", type=int, default=15)
    args = parser.parse_args()
    costs, total = exclusive_costs(args.file)
    print(f"total {total:,}  library {library_share(costs):,}")
    for function, cost in sorted(costs.items(), key=lambda item: -item[1])[:args.top]:
        mark = "L" if is_library(function) else " "
        print(f"{cost:>14,} {mark} {function[:110]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
