#!/usr/bin/env python3
"""Times the benchmark kernels under zulsim and QEMU and prints simulated instructions per second.

Usage: run-bench.py [--zulsim ZULSIM] [--qemu QEMU] --programs DIR [--runs N] KERNEL...
DIR holds bench-KERNEL.elf (zulsim) and bench-KERNEL.qemu.elf (QEMU). Each kernel prints its own instruction
count; the start-up code around it adds a few thousand instructions, which the rate ignores. The best of N
runs counts. QEMU's time includes its own start-up of the virt board.
"""

import argparse
import os
import re
import subprocess
import sys
import time

COUNT = re.compile(r"^(\S+): (\d+) kernel instructions, result ([0-9a-f]+)$", re.MULTILINE)


def timed_run(command, runs):
    best = None
    output = ""
    for _ in range(runs):
        start = time.perf_counter()
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
        elapsed = time.perf_counter() - start
        if result.returncode != 0:
            sys.exit(f"{' '.join(command)} exited with status {result.returncode}:\n"
                     f"{result.stderr.decode(errors='replace')}")
        output = result.stdout.decode(errors="replace")
        best = elapsed if best is None else min(best, elapsed)
    match = COUNT.search(output)
    if not match:
        sys.exit(f"{' '.join(command)}: no instruction count in its output:\n{output}")
    return best, int(match.group(2)), match.group(3)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zulsim")
    parser.add_argument("--qemu")
    parser.add_argument("--programs", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("kernels", nargs="+")
    options = parser.parse_args()
    if not options.zulsim and not options.qemu:
        parser.error("give --zulsim, --qemu or both")

    print(f"{'kernel':<12} {'instructions':>13} {'zulsim s':>9} {'zulsim MIPS':>12} {'qemu s':>8}")
    for kernel in options.kernels:
        sim_image = os.path.join(options.programs, f"bench-{kernel}.elf")
        qemu_image = os.path.join(options.programs, f"bench-{kernel}.qemu.elf")
        count = None
        sim_time = qemu_time = None
        results = set()
        if options.zulsim:
            sim_time, count, result = timed_run([options.zulsim, sim_image], options.runs)
            results.add(result)
        if options.qemu:
            qemu_command = [options.qemu, "-M", "virt", "-cpu", "cortex-a57", "-nographic", "-monitor", "none",
                            "-semihosting", "-kernel", qemu_image]
            qemu_time, count, result = timed_run(qemu_command, options.runs)
            results.add(result)
        sim_text = f"{sim_time:9.3f} {count / sim_time / 1e6:12.1f}" if sim_time else f"{'-':>9} {'-':>12}"
        qemu_text = f"{qemu_time:8.3f}" if qemu_time else f"{'-':>8}"
        print(f"{kernel:<12} {count:>13} {sim_text} {qemu_text}")
        if len(results) > 1:
            print(f"  the two runs of {kernel} computed different results: {sorted(results)}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
