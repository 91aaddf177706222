#!/usr/bin/env python3
"""Times the AArch64 link of generated programs by the test link driver (zul-link) and by ld.lld with one thread.

Usage: link-bench.py --zul-link ZUL_LINK [--before ZUL_LINK] --lld LD_LLD --clang CLANG --picolibc DIR
                     --runtime DIR [--work DIR] [--units N...] [--rounds N] [--cpu N] [--zulsim ZULSIM] [--checked]

A program of N units, each of 100 functions (code, data, read-only data, strings and unwind tables in sections
of their own, calls into the next unit and into picolibc's libc.a), is linked as the linked-program tests link
theirs: with collection of unused sections and .eh_frame_hdr, the test runtime's start-up and console, the same
layout. Both linkers run in one rotation, best of the rounds; with --before an earlier zul-link runs beside them,
so that a change is judged under the same load. zul-link links without its relocation checker, as ld.lld checks
nothing either; --checked times it with the checker too. With --cpu every link runs pinned to that processor.
The table gives the objects' size, the best times and kov's time over ld.lld's, and, from one size to the next,
how much each time grew against how much the objects grew. With --zulsim both images run and must print the
same digest. The command lines of each size are left in commands.txt in its folder.
"""

import argparse
import importlib.util
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

FUNCTIONS_PER_UNIT = 100

# picolibc calls of a function by its number, every tenth function one of them.
LIBRARY_CALLS = [
    "s += strlen(unit_names[k & 7]);",
    "memcpy(scratch, unit_names[k & 7], 8); s += (uint8_t)scratch[k & 3];",
    "snprintf(scratch, sizeof scratch, \"%lu\", (unsigned long)s); s += (uint8_t)scratch[0];",
    "s += (uint64_t)strtoul(unit_names[k & 7] + 1, 0, 16);",
    "memset(scratch, (int)(s & 0x7f), sizeof scratch); s += (uint8_t)scratch[5];",
    "s += (uint64_t)(strchr(unit_names[k & 7], 'a') != 0);",
    "s += (uint64_t)memcmp(unit_names[k & 7], unit_names[(k + 1) & 7], 4);",
    "qsort(local, 4, sizeof local[0], compare_words); s += local[0];",
    "s += (uint64_t)abs((int)(s & 0xffff) - 0x8000);",
    "s += (uint64_t)(strncmp(unit_names[k & 7], \"unit\", 4) == 0);",
]


def unit_source(unit, units):
    """One unit: 100 functions, each with a table of its own, calling one function of the next unit."""
    following = (unit + 1) % units
    out = ["#include <stdint.h>", "#include <stdio.h>", "#include <stdlib.h>", "#include <string.h>", ""]
    out.append(f"static const char *const unit_names[8] = {{" +
               ", ".join(f'"unit{unit}a{i}"' for i in range(8)) + "};")
    out.append("static char scratch[32];")
    out.append("static int compare_words(const void *a, const void *b) {")
    out.append("  uint64_t x = *(const uint64_t *)a, y = *(const uint64_t *)b;")
    out.append("  return x < y ? -1 : x > y;")
    out.append("}")
    for k in range(FUNCTIONS_PER_UNIT):
        out.append(f"uint64_t u{following}_f{(k * 7 + 3) % FUNCTIONS_PER_UNIT}(uint64_t x, int depth);")
    for k in range(FUNCTIONS_PER_UNIT):
        out.append(f"static const uint64_t table_{k}[8] = {{" +
                   ", ".join(f"{(unit * 131 + k * 17 + i * 7919) & 0xffffffff:#x}u" for i in range(8)) + "};")
        out.append(f"uint64_t u{unit}_state_{k}[4];")
        out.append(f"__attribute__((noinline)) uint64_t u{unit}_f{k}(uint64_t x, int depth) {{")
        out.append(f"  const int k = {k};")
        out.append("  uint64_t local[4] = {x, x >> 7, x ^ 0x5a5a, x + 3};")
        out.append(f"  uint64_t s = x ^ table_{k}[x & 7];")
        out.append("  for (int i = 0; i < 4; i++) {")
        out.append(f"    s = s * 6364136223846793005ull + {k * 2 + 1}u;")
        out.append(f"    u{unit}_state_{k}[i] ^= s + local[i];")
        out.append("  }")
        if k % 10 == 0:
            out.append("  " + LIBRARY_CALLS[(k // 10) % len(LIBRARY_CALLS)])
        out.append(f"  if (depth > 0) s += u{following}_f{(k * 7 + 3) % FUNCTIONS_PER_UNIT}(s, depth - 1);")
        out.append("  (void)k; (void)local;")
        out.append("  return s;")
        out.append("}")
    # The unit's entry calls three functions in four; the others stay only where another unit calls them, and
    # those no call reaches are collected.
    out.append(f"uint64_t u{unit}_entry(uint64_t x) {{")
    out.append("  uint64_t s = x;")
    for k in range(FUNCTIONS_PER_UNIT):
        if k % 4 != 3:
            out.append(f"  s = u{unit}_f{k}(s, 1);")
    out.append("  return s;")
    out.append("}")
    return "\n".join(out) + "\n"


def main_source(units):
    out = ["#include <stdint.h>", '#include "zrt.h"', ""]
    out += [f"uint64_t u{u}_entry(uint64_t x);" for u in range(units)]
    out.append("int main(void) {")
    out.append("  uint64_t digest = ZRT_DIGEST_START;")
    for u in range(units):
        out.append(f"  digest = zrt_digest(digest, u{u}_entry({u}));")
    out.append('  zrt_printf("digest %016lx\\n", (unsigned long)digest);')
    out.append("  return 0;")
    out.append("}")
    return "\n".join(out) + "\n"


# The compiler support routines picolibc's objects call for 128-bit shifts (tests/link/programs/support.c).
SUPPORT_SOURCE = """typedef unsigned __int128 u128;
u128 __lshrti3(u128 value, int shift);
u128 __ashlti3(u128 value, int shift);
u128 __lshrti3(u128 value, int shift) { return value >> shift; }
u128 __ashlti3(u128 value, int shift) { return value << shift; }
"""

BASE, STACK_TOP, HEAP_END = "0x80000", "0x7ffff00", "0x7000000"


def compile_all(options, commands):
    running = []
    for command in commands:
        running.append(subprocess.Popen(command, stdin=subprocess.DEVNULL))
        if len(running) >= options.jobs and running.pop(0).wait() != 0:
            sys.exit("clang failed")
    for process in running:
        if process.wait() != 0:
            sys.exit("clang failed")


def build(options, units, work):
    """The program's objects, compiled once per size; the list of inputs in link order."""
    os.makedirs(work, exist_ok=True)
    resources = subprocess.run([options.clang, "-print-resource-dir"], capture_output=True, text=True,
                               check=True).stdout.strip()
    flags = ["--target=aarch64-none-elf", "-march=armv8-a+nosimd", "-fno-pic", "-fno-stack-protector",
             "-ffp-contract=off", "-O2", "-DZRT_FP=1", "-ffunction-sections", "-fdata-sections", "-funwind-tables",
             "-nostdinc", "-isystem", os.path.join(options.picolibc, "include"), "-isystem",
             os.path.join(resources, "include"), "-I", options.runtime]
    sources = []
    for u in range(units):
        sources.append((os.path.join(work, f"unit{u}.c"), unit_source(u, units)))
    sources.append((os.path.join(work, "main.c"), main_source(units)))
    sources.append((os.path.join(work, "support.c"), SUPPORT_SOURCE))
    commands, objects = [], []
    for path, text in sources:
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        objects.append(path[:-2] + ".o")
    for name in ("start.c", "semihost.c", "format.c", "start-sim.S"):
        sources.append((os.path.join(options.runtime, name), None))
        objects.append(os.path.join(work, "runtime-" + name + ".o"))
    for (path, _), obj in zip(sources, objects):
        if not os.path.exists(obj) or os.path.getmtime(obj) < os.path.getmtime(path):
            commands.append([options.clang] + flags + ["-c", path, "-o", obj])
    compile_all(options, commands)
    return objects + [os.path.join(options.picolibc, "lib", "libc.a")]


def load_link_and_run():
    """The linked-program tests' script (tests/link/programs/link-and-run.py), whose layout the bench links by."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "link", "programs",
                        "link-and-run.py")
    spec = importlib.util.spec_from_file_location("link_and_run", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def lld_script():
    # The layout of tests/link/programs/link-and-run.py, at the bench's addresses.
    return load_link_and_run().lld_script(argparse.Namespace(base=BASE, heap_end=HEAP_END, stack_top=STACK_TOP))


def commands_for(options, inputs, work):
    script = os.path.join(work, "layout.ld")
    with open(script, "w", encoding="utf-8") as f:
        f.write(lld_script())
    symbols = ["--symbol", "__bss_start=.bss", "--symbol", "__bss_end=.bss:end", "--symbol", "end=.bss:end",
               "--symbol", "__heap_start=.bss:end", "--symbol", f"__heap_end={HEAP_END}",
               "--symbol", f"__stack_top={STACK_TOP}", "--discard", ".comment", "--discard", ".note*"]
    extra = ["--gc-sections", "--eh-frame-hdr"]
    # The link alone: the relocation checker, which zul-link runs on its output unless told not to, is timed
    # apart with --checked.
    commands = {}
    if options.before:
        commands["before"] = [options.before, "-o", os.path.join(work, "before.elf"), "--base", BASE,
                              "--no-check"] + symbols + extra + inputs
    commands["kov"] = [options.zul_link, "-o", os.path.join(work, "kov.elf"), "--base", BASE, "--no-check"] + \
        symbols + extra + inputs
    if options.checked:
        commands["kov+check"] = [options.zul_link, "-o", os.path.join(work, "checked.elf"), "--base", BASE] + \
            symbols + extra + inputs
    commands["ld.lld"] = [options.lld, "--threads=1", "-static", "--build-id=none", "-z", "max-page-size=4096",
                          "-T", script, "-o", os.path.join(work, "lld.elf")] + extra + inputs
    # The command lines, one a line, to repeat a link by hand (under a profiler, say).
    with open(os.path.join(work, "commands.txt"), "w", encoding="utf-8") as f:
        for name, command in commands.items():
            f.write(f"{name}: {shlex.join(command)}\n")
    return commands


def run_once(options, command):
    pin = (lambda: os.sched_setaffinity(0, {options.cpu})) if options.cpu is not None else None
    start = time.perf_counter()
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, preexec_fn=pin, timeout=1200)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"{' '.join(command[:3])} ... exited with status {result.returncode}:\n"
                 f"{result.stderr.decode(errors='replace')[-4000:]}")
    return elapsed


def digest_of(options, image):
    result = subprocess.run([options.zulsim, image], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=600)
    if result.returncode != 0:
        sys.exit(f"{image} exited with status {result.returncode} under zulsim:\n{result.stdout}{result.stderr}")
    return result.stdout.strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zul-link", required=True)
    parser.add_argument("--before", help="an earlier zul-link, timed in the same rotation")
    parser.add_argument("--lld", required=True)
    parser.add_argument("--clang", required=True)
    parser.add_argument("--picolibc", required=True, help="picolibc's folder with include/ and lib/libc.a")
    parser.add_argument("--runtime", required=True, help="the test runtime (tests/programs/runtime)")
    parser.add_argument("--work", help="where the programs are built (kept); a temporary folder by default")
    parser.add_argument("--units", type=int, nargs="+", default=[32, 128, 512])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--cpu", type=int, help="pin every link to this processor")
    parser.add_argument("--jobs", type=int, default=6, help="compilations at once")
    parser.add_argument("--zulsim", help="run both images and compare their digests")
    parser.add_argument("--checked", action="store_true",
                        help="also time zul-link with its relocation checker on the output")
    options = parser.parse_args()

    work = options.work or tempfile.mkdtemp(prefix="link-bench-")
    names = (["before"] if options.before else []) + ["kov"] + (["kov+check"] if options.checked else []) + \
        ["ld.lld"]
    rows = []
    for units in options.units:
        folder = os.path.join(work, f"units{units}")
        inputs = build(options, units, folder)
        size = sum(os.path.getsize(i) for i in inputs[:-1])
        commands = commands_for(options, inputs, folder)
        best = {}
        for _ in range(options.rounds):
            for name in names:
                elapsed = run_once(options, commands[name])
                best[name] = min(best.get(name, elapsed), elapsed)
        if options.zulsim:
            digests = {digest_of(options, os.path.join(folder, image)) for image in ("kov.elf", "lld.elf")}
            if len(digests) != 1:
                sys.exit(f"{units} units: the two images print different digests: {sorted(digests)}")
        rows.append((units, size, best))
        print(f"{units} units linked: " + ", ".join(f"{n} {best[n]:.3f} s" for n in names), flush=True)

    header = f"{'units':>6} {'objects MB':>10}" + "".join(f" {n + ' s':>10}" for n in names) + f" {'kov/lld':>8}"
    if options.before:
        header += f" {'kov/before':>10}"
    print()
    print(header)
    for units, size, best in rows:
        line = f"{units:>6} {size / 1e6:>10.1f}" + "".join(f" {best[n]:>10.3f}" for n in names)
        line += f" {best['kov'] / best['ld.lld']:>8.2f}"
        if options.before:
            line += f" {best['kov'] / best['before']:>10.2f}"
        print(line)
    if len(rows) > 1:
        print()
        print(f"{'growth':>13} {'objects':>8}" + "".join(f" {n:>10}" for n in names))
        for (u0, s0, b0), (u1, s1, b1) in zip(rows, rows[1:]):
            print(f"{f'{u0} -> {u1}':>13} {s1 / s0:>7.2f}x" + "".join(f" {b1[n] / b0[n]:>9.2f}x" for n in names))
    if not options.work:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
