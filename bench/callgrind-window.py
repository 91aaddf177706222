#!/usr/bin/env python3
"""Host instructions per simulated instruction of zulsim, counted by callgrind over a fixed window of each run.

Usage: callgrind-window.py --zulsim ZULSIM --programs DIR [--from N] [--to M] [--scale S] [--qemu QEMU] KERNEL...

Each kernel's image (bench-KERNEL.elf, or bench-KERNEL-xS.elf with --scale S) runs twice under callgrind, once
stopped by a cycle watchpoint after N simulated instructions and once after M; the difference of the two
totals of host instructions, over M - N, is the cost of one simulated instruction in the window, without the
simulator's start-up and the program's set-up. The counts are exact and do not depend on the machine's load,
so they judge a change where wall times are noisy. The figure depends on the build (use a Release build).

With --qemu, QEMU's own figure stands beside it: QEMU cannot be stopped after a number of instructions, so it
runs the whole of bench-KERNEL.qemu.elf and bench-KERNEL-xS.qemu.elf under callgrind (which follows the code it
translates), and the difference of the two totals, over the difference of the two programs' instruction counts
(zulsim's event clock on the same programs), is its cost of one instruction of the kernel without its start-up.
It counts every thread of QEMU. Host instructions per simulated instruction and the wall time are apart: a host
runs translated straight-line code at more instructions a cycle than a chain of handlers.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

SUMMARY = re.compile(r"^summary:\s+(\d+)", re.MULTILINE)
EVENT_TIME = re.compile(rb"^event issued at (\d+) ", re.MULTILINE)


def callgrind_total(command, finished, options=()):
    """Host instructions of a whole run of `command` under callgrind; `finished(result)` says whether the run ended
    as it should."""
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "callgrind.out")
        result = subprocess.run(["valgrind", "--tool=callgrind", *options, f"--callgrind-out-file={out}", *command],
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=3600)
        if not finished(result):
            sys.exit(f"{' '.join(command)}: the run did not end as it should (status {result.returncode}):\n"
                     f"{result.stderr.decode(errors='replace')[-2000:]}")
        with open(out) as f:
            match = SUMMARY.search(f.read())
        if not match:
            sys.exit(f"{out}: no summary line")
        return int(match.group(1))


def host_instructions(zulsim, image, stop_after):
    """Host instructions of a run stopped after `stop_after` simulated instructions."""
    return callgrind_total([zulsim, "--watch-cycles-breakpoint", str(stop_after), image],
                           lambda result: b"program stopped with signal 2" in result.stderr)


def counted_instructions(zulsim, image):
    """Ticks of the whole run of `image`, from the last event the events trace shows."""
    result = subprocess.run([zulsim, "--trace-events=on", image], stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=600)
    times = [int(t) for t in EVENT_TIME.findall(result.stderr)]
    if not times:
        sys.exit(f"{image}: no events in the events trace")
    return max(times)


def qemu_per_instruction(options, kernel):
    """QEMU's host instructions per instruction of the kernel: its longer run less its shorter one."""
    names = [f"bench-{kernel}", f"bench-{kernel}-x{options.scale}"]
    counts = [counted_instructions(options.zulsim, os.path.join(options.programs, n + ".elf")) for n in names]
    totals = [callgrind_total([options.qemu, "-M", "virt", "-cpu", "cortex-a57", "-nographic", "-monitor", "none",
                               "-semihosting", "-kernel", os.path.join(options.programs, n + ".qemu.elf")],
                              lambda result: result.returncode == 0, ["--smc-check=all"]) for n in names]
    return (totals[1] - totals[0]) / (counts[1] - counts[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zulsim", required=True)
    parser.add_argument("--programs", required=True)
    parser.add_argument("--from", dest="first", type=int, default=10_000_000)
    parser.add_argument("--to", dest="last", type=int, default=60_000_000)
    parser.add_argument("--scale", type=int, default=10)
    parser.add_argument("--qemu")
    parser.add_argument("kernels", nargs="+")
    options = parser.parse_args()
    if options.last <= options.first:
        parser.error("--to must be above --from")
    if options.qemu and options.scale == 1:
        parser.error("--qemu needs a --scale above 1")

    window = options.last - options.first
    print(f"host instructions per simulated instruction, instructions {options.first} to {options.last}")
    print(f"{'kernel':<16} {'host instructions':>18} {'per instruction':>16}" +
          (f" {'QEMU per instruction':>21}" if options.qemu else ""))
    for kernel in options.kernels:
        name = f"bench-{kernel}.elf" if options.scale == 1 else f"bench-{kernel}-x{options.scale}.elf"
        image = os.path.join(options.programs, name)
        total = host_instructions(options.zulsim, image, options.last) - \
            host_instructions(options.zulsim, image, options.first)
        qemu = f" {qemu_per_instruction(options, kernel):>21.2f}" if options.qemu else ""
        print(f"{kernel:<16} {total:>18} {total / window:>16.2f}{qemu}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
