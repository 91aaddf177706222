#!/usr/bin/env python3
"""Traced runs of zulsim: lines a second for each trace kind, beside the disk's plain write rate.

Usage: trace-bench.py --zulsim ZULSIM --programs DIR [--instructions N] [--runs R] [--dir DIR]
                      [--kinds KIND,...] [--callgrind-from M] [KERNEL...]

Each kernel's image (bench-KERNEL.elf) runs for N simulated instructions (a cycle watchpoint stops it) once
untraced and once for each trace kind, with --trace-file into a file in DIR; the best of R runs counts. For
each kind the table gives the lines and bytes written, the time, the lines and megabytes a second, and the
time over the untraced run's. The disk's rates are those of writing the same number of bytes to a file in
DIR in writes of 1 MiB (the trace file's buffer): without a sync, as the trace file is written (the rate a
trace could reach if making its lines cost nothing), and with a sync before the file is closed (the rate at
which the disk itself takes the bytes).

With --callgrind-from M the runs go under callgrind instead of the clock: each kind's run stopped after M and
after N instructions, the difference of the two totals of host instructions over the difference of the lines
(and of the bytes) written is what one line (one byte) of that kind costs, running its instructions included.
The counts are exact and do not depend on the machine's load (use a Release build).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

KINDS = ["insn", "disasm", "memory", "branch", "register"]
BLOCK = 1 << 20


def timed(command):
    start = time.perf_counter()
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=900)
    elapsed = time.perf_counter() - start
    if b"program stopped with signal 2" not in result.stderr and result.returncode != 0:
        sys.exit(f"{' '.join(command)} exited with status {result.returncode}:\n"
                 f"{result.stderr.decode(errors='replace')[-2000:]}")
    return elapsed


SUMMARY = re.compile(r"^summary:\s+(\d+)", re.MULTILINE)


def host_instructions(command):
    """Host instructions callgrind counts for a run of the command."""
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "callgrind.out")
        result = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", *command],
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=3600)
        if b"program stopped with signal 2" not in result.stderr and result.returncode != 0:
            sys.exit(f"{' '.join(command)} exited with status {result.returncode}")
        with open(out) as f:
            match = SUMMARY.search(f.read())
        if not match:
            sys.exit(f"{out}: no summary line")
        return int(match.group(1))


def callgrind_costs(options, trace):
    """Host instructions a line and a byte of each kind, over instructions --callgrind-from to --instructions."""
    print(f"host instructions over instructions {options.callgrind_from} to {options.instructions} of each kernel")
    print(f"{'kernel':<12} {'kind':<10} {'lines':>10} {'bytes/line':>10} {'per line':>10} {'per byte':>9}"
          f" {'per instruction':>16}")
    window = options.instructions - options.callgrind_from
    for kernel in options.kernels:
        image = os.path.join(options.programs, f"bench-{kernel}.elf")
        for kind in options.kinds:
            counts = []
            for stop_after in (options.callgrind_from, options.instructions):
                command = [options.zulsim, f"--trace-{kind}", "--trace-file", trace,
                           "--watch-cycles-breakpoint", str(stop_after), image]
                host = host_instructions(command)
                counts.append((host, *trace_file_counts(trace)))
                os.remove(trace)
            host, lines, size = (after - before for before, after in zip(*counts))
            if lines == 0:
                print(f"{kernel:<12} {kind:<10} {0:>10}", flush=True)
                continue
            print(f"{kernel:<12} {kind:<10} {lines:>10} {size / lines:>10.1f} {host / lines:>10.1f}"
                  f" {host / size:>9.2f} {host / window:>16.1f}", flush=True)


def trace_file_counts(path):
    lines = 0
    size = 0
    with open(path, "rb") as f:
        while chunk := f.read(BLOCK * 16):
            lines += chunk.count(b"\n")
            size += len(chunk)
    return lines, size


def disk_rate(directory, size, runs, sync):
    """Bytes a second of writing `size` bytes in 1 MiB writes to a new file in the directory."""
    path = os.path.join(directory, "trace-bench-disk.tmp")
    block = b"x" * (BLOCK - 1) + b"\n"
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        with open(path, "wb", buffering=0) as f:
            left = size
            while left > 0:
                left -= f.write(block[:min(left, BLOCK)])
            if sync:
                os.fsync(f.fileno())
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
        os.remove(path)
    return size / best


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zulsim", required=True)
    parser.add_argument("--programs", required=True)
    parser.add_argument("--instructions", type=int, default=10_000_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--dir", default=".")
    parser.add_argument("--kinds", type=lambda text: text.split(","), default=KINDS,
                        help="the trace kinds to run, separated by commas (default: all)")
    parser.add_argument("--callgrind-from", type=int)
    parser.add_argument("kernels", nargs="*", default=["interpreter", "integer"])
    options = parser.parse_args()

    trace = os.path.join(options.dir, "trace-bench.trace")
    if unknown := [kind for kind in options.kinds if kind not in KINDS]:
        parser.error(f"unknown trace kinds {', '.join(unknown)}: the kinds are {', '.join(KINDS)}")
    if options.callgrind_from is not None:
        if not 0 <= options.callgrind_from < options.instructions:
            parser.error("--callgrind-from must be below --instructions")
        callgrind_costs(options, trace)
        return 0
    print(f"{options.instructions} instructions of each kernel; trace file in {os.path.abspath(options.dir)}")
    print(f"{'kernel':<12} {'kind':<10} {'lines':>10} {'MB':>8} {'s':>8} {'lines/s':>12} {'MB/s':>8}"
          f" {'x untraced':>10} {'disk MB/s':>10} {'synced':>8}")
    for kernel in options.kernels:
        image = os.path.join(options.programs, f"bench-{kernel}.elf")
        stop = ["--watch-cycles-breakpoint", str(options.instructions)]
        untraced = min(timed([options.zulsim, *stop, image]) for _ in range(options.runs))
        print(f"{kernel:<12} {'none':<10} {'-':>10} {'-':>8} {untraced:>8.3f} {'-':>12} {'-':>8} {1.0:>10.2f}",
              flush=True)
        for kind in options.kinds:
            command = [options.zulsim, f"--trace-{kind}", "--trace-file", trace, *stop, image]
            elapsed = min(timed(command) for _ in range(options.runs))
            lines, size = trace_file_counts(trace)
            os.remove(trace)
            disk = f"{disk_rate(options.dir, size, options.runs, False) / 1e6:.0f}" if size else "-"
            synced = f"{disk_rate(options.dir, size, 1, True) / 1e6:.0f}" if size > BLOCK else "-"
            rate = f"{lines / elapsed:.0f}" if lines else "0"
            print(f"{kernel:<12} {kind:<10} {lines:>10} {size / 1e6:>8.1f} {elapsed:>8.3f} {rate:>12}"
                  f" {size / elapsed / 1e6:>8.1f} {elapsed / untraced:>10.2f} {disk:>10} {synced:>8}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
