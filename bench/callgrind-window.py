#!/usr/bin/env python3
"""Host instructions per simulated instruction of zulsim, counted by callgrind over a fixed window of each run.

Usage: callgrind-window.py --zulsim ZULSIM --programs DIR [--from N] [--to M] [--scale S] KERNEL...

Each kernel's image (bench-KERNEL.elf, or bench-KERNEL-xS.elf with --scale S) runs twice under callgrind, once
stopped by a cycle watchpoint after N simulated instructions and once after M; the difference of the two
totals of host instructions, over M - N, is the cost of one simulated instruction in the window, without the
simulator's start-up and the program's set-up. The counts are exact and do not depend on the machine's load,
so they judge a change where wall times are noisy. The figure depends on the build (use a Release build).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

SUMMARY = re.compile(r"^summary:\s+(\d+)", re.MULTILINE)


def host_instructions(zulsim, image, stop_after):
    """Host instructions of a run stopped after `stop_after` simulated instructions."""
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "callgrind.out")
        command = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", zulsim,
                   "--watch-cycles-breakpoint", str(stop_after), image]
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=1800)
        if b"program stopped with signal 2" not in result.stderr:
            sys.exit(f"{image}: the run did not stop at the watchpoint after {stop_after} instructions:\n"
                     f"{result.stderr.decode(errors='replace')[-2000:]}")
        with open(out) as f:
            match = SUMMARY.search(f.read())
        if not match:
            sys.exit(f"{out}: no summary line")
        return int(match.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zulsim", required=True)
    parser.add_argument("--programs", required=True)
    parser.add_argument("--from", dest="first", type=int, default=10_000_000)
    parser.add_argument("--to", dest="last", type=int, default=60_000_000)
    parser.add_argument("--scale", type=int, default=10)
    parser.add_argument("kernels", nargs="+")
    options = parser.parse_args()
    if options.last <= options.first:
        parser.error("--to must be above --from")

    window = options.last - options.first
    print(f"host instructions per simulated instruction, instructions {options.first} to {options.last}")
    print(f"{'kernel':<16} {'host instructions':>18} {'per instruction':>16}")
    for kernel in options.kernels:
        name = f"bench-{kernel}.elf" if options.scale == 1 else f"bench-{kernel}-x{options.scale}.elf"
        image = os.path.join(options.programs, name)
        total = host_instructions(options.zulsim, image, options.last) - \
            host_instructions(options.zulsim, image, options.first)
        print(f"{kernel:<16} {total:>18} {total / window:>16.2f}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
