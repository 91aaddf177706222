#!/usr/bin/env python3
"""Traced runs of real programs through the decoded blocks print what the word-by-word loop prints.

Usage: traced-runs.py --zulsim ZULSIM --scratch DIR PROGRAM[:INSTRUCTIONS]...

Each program runs under several sets of trace options, with and without watchpoints, twice: as zulsim runs
it, and with a memory alias far above the program's memory, which lets no decoded word be kept and so keeps
the run to the word-by-word loop. The two runs must give the same exit status, standard output, error output
and trace file, byte for byte. INSTRUCTIONS stops a long program by a cycle watchpoint.
"""

import argparse
import os
import subprocess
import sys

TRACE_SETS = [
    ["--trace-insn"],
    ["--trace-disasm"],
    ["--trace-memory"],
    ["--trace-branch"],
    ["--trace-linenum", "--trace-insn", "--trace-disasm", "--trace-memory", "--trace-branch", "--trace-syscall",
     "--trace-alu"],
]
# No address of the programs' 128 MiB: an alias there changes nothing the program sees.
WORD_BY_WORD = ["--memory-alias", "0x9000000,0x1000,0xa000000"]


def run(zulsim, options, program, trace):
    command = [zulsim, *options, "--trace-file", trace, program]
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    with open(trace, "rb") as f:
        lines = f.read()
    os.remove(trace)
    return result.returncode, result.stdout, result.stderr, lines


def first_difference(a, b):
    a_lines, b_lines = a.split(b"\n"), b.split(b"\n")
    for n, (x, y) in enumerate(zip(a_lines, b_lines)):
        if x != y:
            return f"line {n + 1}:\n  decoded:      {x!r}\n  word by word: {y!r}"
    return f"the traces have {len(a_lines)} and {len(b_lines)} lines"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zulsim", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("programs", nargs="+")
    options = parser.parse_args()
    os.makedirs(options.scratch, exist_ok=True)
    trace = os.path.join(options.scratch, f"traced-runs-{os.getpid()}.trace")
    failures = 0
    runs = 0
    for entry in options.programs:
        program, _, limit = entry.partition(":")
        stops = [[]] if not limit else [["--watch-cycles-breakpoint", limit]]
        # A stop in the middle of the run, at an instruction that no block boundary need fall on.
        stops.append(["--watch-cycles-breakpoint", str(int(limit or 20000) // 3 + 1)])
        for trace_options in TRACE_SETS:
            for stop in stops:
                decoded = run(options.zulsim, [*trace_options, *stop], program, trace)
                word_by_word = run(options.zulsim, [*WORD_BY_WORD, *trace_options, *stop], program, trace)
                runs += 1
                what = f"{os.path.basename(program)} {' '.join(trace_options + stop)}"
                for name, a, b in zip(["exit status", "standard output", "error output", "trace"], decoded,
                                      word_by_word):
                    if a != b:
                        failures += 1
                        detail = first_difference(a, b) if name == "trace" else f"{a!r} against {b!r}"
                        print(f"FAIL {what}: the {name} differs: {detail}")
                        break
                else:
                    lines = decoded[3].count(b"\n")
                    print(f"ok   {what}: {lines} lines")
    print(f"{runs - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
