#!/usr/bin/env python3
"""Times source-line lookups: a generated AArch64 program of many compile units (about 200,000 instructions), and
100,000 of its code addresses looked up by the kov library (dwarf-lookups) and by llvm-addr2line -f.

Usage: dwarf-lookups.py --lookups DWARF_LOOKUPS [--work DIR] [--units N] [--addresses N]
Prints both times and how many answers agree.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

FUNCTIONS_PER_UNIT = 40


def unit_source(index):
    lines = [f"int u{index}_f{f}(int a, int b);" for f in range(FUNCTIONS_PER_UNIT)]
    lines.append(f"volatile int sink{index};")
    for f in range(FUNCTIONS_PER_UNIT):
        lines.append(f"__attribute__((noinline)) int u{index}_f{f}(int a, int b) {{")
        lines.append("  int s = 0;")
        lines.append("  for (int i = 0; i < a; ++i) {")
        lines.append(f"    s += (i * {f + 3}) ^ b;")
        lines.append(f"    if (s > {1000 + f}) s -= a;")
        lines.append(f"    sink{index} = s;")
        lines.append("  }")
        lines.append(f"  return s + u{index}_f{(f + 1) % FUNCTIONS_PER_UNIT}(a - 1, b) * (a > 0);" if f % 7 == 0
                     else "  return s;")
        lines.append("}")
    return "\n".join(lines) + "\n"


def build(work, units):
    flags = ["--target=aarch64-none-elf", "-ffreestanding", "-nostdlib", "-O1", "-g"]
    objects = []
    for i in range(units):
        source = os.path.join(work, f"unit{i}.c")
        with open(source, "w") as f:
            f.write(unit_source(i))
        objects.append(source[:-2] + ".o")
    start = os.path.join(work, "start.c")
    with open(start, "w") as f:
        f.write("void _start(void) { for (;;) {} }\n")
    objects.append(os.path.join(work, "start.o"))
    commands = [["clang"] + flags + ["-c", o[:-2] + ".c", "-o", o] for o in objects]
    running = []
    for command in commands:
        running.append(subprocess.Popen(command))
        if len(running) >= 8:
            if running.pop(0).wait() != 0:
                sys.exit("clang failed")
    for process in running:
        if process.wait() != 0:
            sys.exit("clang failed")
    program = os.path.join(work, "program.elf")
    subprocess.run(["ld.lld", "-e", "_start", "-o", program] + objects, check=True)
    return program


def text_range(program):
    out = subprocess.run(["llvm-readelf", "-S", "-W", program], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        words = line.replace("[", " ").replace("]", " ").split()
        if len(words) > 5 and words[1] == ".text":
            return int(words[3], 16), int(words[5], 16)
    sys.exit("no .text section")


def normalise(text):
    lines = []
    for line in text.splitlines():
        cut = line.find(" (discriminator")
        lines.append(line[:cut] if cut >= 0 else line)
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lookups", required=True, help="the dwarf-lookups program")
    parser.add_argument("--work", help="folder for the generated program (default: a temporary one)")
    parser.add_argument("--units", type=int, default=240)
    parser.add_argument("--addresses", type=int, default=100000)
    options = parser.parse_args()
    addr2line = shutil.which("llvm-addr2line") or shutil.which("llvm-addr2line-14")
    if addr2line is None or shutil.which("clang") is None or shutil.which("ld.lld") is None:
        sys.exit("clang, ld.lld and llvm-addr2line are needed")

    work = options.work or tempfile.mkdtemp(prefix="dwarf-lookups-")
    os.makedirs(work, exist_ok=True)
    program = build(work, options.units)
    address, size = text_range(program)
    print(f"{program}: {options.units + 1} units, {size // 4} instructions")
    generator = random.Random(2024)
    addresses = [address + 4 * generator.randrange(size // 4) for _ in range(options.addresses)]
    address_file = os.path.join(work, "addresses.txt")
    with open(address_file, "w") as f:
        f.write("".join(f"0x{a:x}\n" for a in addresses))

    with open(address_file) as f:
        began = time.monotonic()
        theirs = subprocess.run([addr2line, "-f", "-e", program], stdin=f, capture_output=True, text=True,
                                check=True).stdout
        their_time = time.monotonic() - began
    began = time.monotonic()
    ours = subprocess.run([options.lookups, program, address_file], capture_output=True, text=True, check=True)
    our_process_time = time.monotonic() - began
    our_time = float(ours.stderr.split()[3])
    their_lines = normalise(theirs)
    our_lines = normalise(ours.stdout)
    agree = sum(1 for i in range(0, min(len(our_lines), len(their_lines)) - 1, 2)
                if our_lines[i:i + 2] == their_lines[i:i + 2])
    print(f"kov:            {our_time:.3f} s for {len(addresses)} lookups ({our_process_time:.3f} s whole process)")
    print(f"llvm-addr2line: {their_time:.3f} s (whole process)")
    print(f"answers agreeing: {agree} of {len(addresses)}")
    if options.work is None:
        shutil.rmtree(work)
    return 0 if agree == len(addresses) else 1


if __name__ == "__main__":
    sys.exit(main())
