#!/usr/bin/env python3
"""Compares every item of clang-built ARM programs with llvm-objdump -d: the programs are compiled for armv7-a
(ARM and Thumb code), thumbv7m and armv8.1-m.main with MVE, and each code section is listed by arm_listing with
the object's own symbols (mapping symbols $a, $t and $d, function symbols).
Usage: arm-objdump-compare.py <arm_listing> <clang> <llvm-objdump> <llvm-readelf> <llvm-objcopy> <source.c>..."""
import os
import re
import subprocess
import sys
import tempfile

listing, clang, objdump, readelf, objcopy = sys.argv[1:6]
sources = sys.argv[6:]
# (label, compiler flags, machine for the listing, llvm-objdump flags)
TARGETS = [
    ("armv7-a ARM", ["--target=armv7a-none-eabi", "-marm", "-mfloat-abi=hard", "-mfpu=neon"], 0, []),
    ("armv7-a Thumb", ["--target=armv7a-none-eabi", "-mthumb", "-mfloat-abi=hard", "-mfpu=neon"], 0, []),
    ("thumbv7m", ["--target=thumbv7m-none-eabi", "-mcpu=cortex-m3"], 0, []),
    # The build attributes of cortex-m55 code do not tell llvm-objdump about double-precision floating point.
    ("armv8.1-m.main with MVE", ["--target=thumbv8.1m.main-none-eabi", "-mcpu=cortex-m55", "-mfloat-abi=hard"], 27,
     ["--mattr=+fp64,+mve.fp"]),
]
OPTIMISATIONS = ["-O0", "-O2", "-Os"]


def code_sections(obj):
    """(index, name, size) of the executable PROGBITS sections."""
    out = subprocess.run([readelf, "-SW", obj], check=True, capture_output=True, text=True).stdout
    sections = []
    for line in out.splitlines():
        m = re.match(r"\s*\[\s*(\d+)\]\s+(\S+)\s+PROGBITS\s+\S+\s+\S+\s+([0-9a-f]+)\s+\S+\s+(\S*)", line)
        if m and "X" in m.group(4) and int(m.group(3), 16) > 0:
            sections.append((int(m.group(1)), m.group(2), int(m.group(3), 16)))
    return sections


def symbols(obj, index):
    """The symbols of a section: value, name, st_info, branch kind."""
    out = subprocess.run([readelf, "-sW", obj], check=True, capture_output=True, text=True).stdout
    types = {"NOTYPE": 0, "OBJECT": 1, "FUNC": 2, "SECTION": 3, "FILE": 4, "IFUNC": 10}
    binds = {"LOCAL": 0, "GLOBAL": 1, "WEAK": 2}
    result = []
    for line in out.splitlines():
        m = re.match(r"\s*\d+:\s+([0-9a-f]+)\s+\d+\s+(\S+)\s+(\S+)\s+\S+\s+(\d+)\s+(\S+)", line)
        if not m or int(m.group(4)) != index or m.group(2) == "SECTION":
            continue
        value, kind = int(m.group(1), 16), 0
        if m.group(2) == "FUNC" and value & 1:
            value, kind = value & ~1, 1  # Thumb functions carry bit 0
        info = binds.get(m.group(3), 0) << 4 | types.get(m.group(2), 0)
        result.append((value, m.group(5), info, kind))
    return result


def expected(obj, name, flags):
    """llvm-objdump's text by address for one section."""
    out = subprocess.run([objdump, "-d", "-j", name] + flags + [obj], check=True, capture_output=True,
                         text=True).stdout
    lines = {}
    for line in out.splitlines():
        m = re.match(r"\s*([0-9a-f]+):\s+((?:[0-9a-f]{2}[ \t])+)\s*(.*)$", line)
        if m:
            lines[int(m.group(1), 16)] = m.group(3).strip()
    return lines


failures = 0
with tempfile.TemporaryDirectory() as tmp:
    for label, flags, machine, objdump_flags in TARGETS:
        for source in sources:
            for opt in OPTIMISATIONS:
                obj = os.path.join(tmp, "p.o")
                subprocess.run([clang] + flags + [opt, "-ffreestanding", "-fno-builtin", "-c", source, "-o", obj],
                               check=True)
                for index, name, size in code_sections(obj):
                    raw = os.path.join(tmp, "s.bin")
                    subprocess.run([objcopy, "-O", "binary", "--only-section=" + name, obj, raw], check=True)
                    data = open(raw, "rb").read()
                    description = [f"machine {machine}", "bytes " + data.hex()]
                    description += [f"symbol {v:x} {n} {i:x} {k}" for v, n, i, k in symbols(obj, index)]
                    description += [f"expect {a:x} {t}" for a, t in sorted(expected(obj, name, objdump_flags).items())]
                    result = subprocess.run([listing], input="\n".join(description) + "\n", capture_output=True,
                                            text=True)
                    status = "ok" if result.returncode == 0 else "FAILED"
                    summary = result.stdout.strip().splitlines()[-1] if result.stdout.strip() else result.stderr
                    print(f"{status}  {label} {opt} {os.path.basename(source)} {name}: {summary}")
                    if result.returncode != 0:
                        failures += 1
                        print(result.stdout)
sys.exit(1 if failures else 0)
