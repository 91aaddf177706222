#!/usr/bin/env python3
"""Times the benchmark kernels under zulsim and QEMU side by side and prints instructions per second and the ratio.

Usage: run-bench.py [--zulsim ZULSIM] [--before ZULSIM] [--qemu QEMU] --programs DIR [--runs N] KERNEL...
                    [--scales S...]
DIR holds bench-KERNEL.elf (zulsim) and bench-KERNEL.qemu.elf (QEMU), and for each scale S other than 1 the
variants bench-KERNEL-xS.elf and bench-KERNEL-xS.qemu.elf, which run the kernel S times as long. The assembly
kernels print their own instruction count; for the C kernels zulsim counts them once, from the event queue's
clock under the events trace (to within the 4096 ticks of its poll event). The start-up code around a kernel
adds a few thousand instructions, which the rates ignore. The runs of zulsim and QEMU alternate and the best of
N runs of each counts, since the machine may be busy with other work. QEMU's time includes its own start-up of
the virt board, about 70 ms, which the longer variants make small; the ratio is zulsim's time over QEMU's, and
a last table puts the ratios of every scale side by side. With --before, a second zulsim (an earlier build) runs
in the same rotation, so that a change is judged by runs made under the same load; its columns stand before
zulsim's, and the geometric means of the ratios close the tables.
"""

import argparse
import math
import os
import re
import subprocess
import sys
import time

RESULT = re.compile(r"^(\S+): (?:(\d+) kernel instructions, )?result ([0-9a-f]+)$", re.MULTILINE)
EVENT_TIME = re.compile(rb"^event issued at (\d+) ", re.MULTILINE)


def run_once(command):
    start = time.perf_counter()
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} exited with status {result.returncode}:\n"
                 f"{result.stderr.decode(errors='replace')}")
    output = result.stdout.decode(errors="replace")
    match = RESULT.search(output)
    if not match:
        sys.exit(f"{' '.join(command)}: no result in its output:\n{output}")
    count = int(match.group(2)) if match.group(2) else None
    return elapsed, count, match.group(3)


def counted_instructions(zulsim, image):
    """Ticks of the whole run, from the last event the events trace shows."""
    result = subprocess.run([zulsim, "--trace-events=on", image], stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=600)
    times = [int(t) for t in EVENT_TIME.findall(result.stderr)]
    return max(times) if times else None


def image_name(kernel, scale):
    return f"bench-{kernel}.elf" if scale == 1 else f"bench-{kernel}-x{scale}.elf"


def measure(options, kernel, scale):
    """The best times of zulsim and QEMU on the kernel at the scale, and its instruction count."""
    sim_image = os.path.join(options.programs, image_name(kernel, scale))
    qemu_image = sim_image[:-len(".elf")] + ".qemu.elf"
    commands = {}
    if options.before:
        commands["before"] = [options.before, sim_image]
    if options.zulsim:
        commands["zulsim"] = [options.zulsim, sim_image]
    if options.qemu:
        commands["qemu"] = [options.qemu, "-M", "virt", "-cpu", "cortex-a57", "-nographic", "-monitor", "none",
                            "-semihosting", "-kernel", qemu_image]
    best = {}
    count = None
    results = set()
    for _ in range(options.runs):
        for name, command in commands.items():
            elapsed, printed, result = run_once(command)
            best[name] = min(best.get(name, elapsed), elapsed)
            count = printed if printed is not None else count
            results.add(result)
    if count is None and options.zulsim:
        count = counted_instructions(options.zulsim, sim_image)
    if len(results) > 1:
        sys.exit(f"the runs of {image_name(kernel, scale)} computed different results: {sorted(results)}")
    return best, count


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zulsim")
    parser.add_argument("--before")
    parser.add_argument("--qemu")
    parser.add_argument("--programs", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--scales", type=int, nargs="+", default=[1])
    parser.add_argument("kernels", nargs="+")
    options = parser.parse_args()
    if not options.zulsim and not options.qemu:
        parser.error("give --zulsim, --qemu or both")

    before = options.before is not None
    head = f"{'before s':>9} {'MIPS':>8} {'ratio':>6} " if before else ""
    print(f"{'kernel':<16} {'instructions':>13} {head}{'zulsim s':>9} {'zulsim MIPS':>12} {'qemu s':>8}"
          f" {'qemu MIPS':>10} {'zulsim/qemu':>12}")
    ratios = {}
    before_ratios = {}
    for kernel in options.kernels:
        for scale in options.scales:
            best, count = measure(options, kernel, scale)

            def rate(name):
                if name not in best:
                    return f"{'-':>9}", "-"
                mips = f"{count / best[name] / 1e6:.1f}" if count else "-"
                return f"{best[name]:.3f}", mips

            sim_s, sim_mips = rate("zulsim")
            qemu_s, qemu_mips = rate("qemu")
            ratio = best["zulsim"] / best["qemu"] if "zulsim" in best and "qemu" in best else None
            ratios[kernel, scale] = ratio
            columns = ""
            if before:
                before_s, before_mips = rate("before")
                before_ratio = best["before"] / best["qemu"] if "qemu" in best else None
                before_ratios[kernel, scale] = before_ratio
                columns = f"{before_s:>9} {before_mips:>8} {shown(before_ratio):>6} "
            label = kernel if scale == 1 else f"{kernel} x{scale}"
            print(f"{label:<16} {count if count else '-':>13} {columns}{sim_s:>9} {sim_mips:>12} {qemu_s:>8}"
                  f" {qemu_mips:>10} {shown(ratio):>12}", flush=True)
    if len(options.scales) > 1:
        print()
        print(f"{'zulsim/qemu':<16}" + "".join(f" {f'x{scale}':>8}" for scale in options.scales))
        for kernel in options.kernels:
            print(f"{kernel:<16}" + "".join(f" {shown(ratios[kernel, scale]):>8}" for scale in options.scales))
    print()
    if before:
        print(f"geometric mean of the ratios to QEMU, before: {shown(geometric_mean(before_ratios.values()))}")
    print(f"geometric mean of the ratios to QEMU: {shown(geometric_mean(ratios.values()))}")
    return 0


def shown(ratio):
    return f"{ratio:.2f}" if ratio is not None else "-"


def geometric_mean(values):
    values = [v for v in values if v is not None]
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else None


if __name__ == "__main__":
    sys.exit(main())
