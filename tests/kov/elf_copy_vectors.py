#!/usr/bin/python3
"""Copies ELF files made here by llvm-mc, clang and ld.lld into another vector of their machine (another class or
byte order) or of a related machine with kov_elf_copy, and checks the copies with llvm-readelf:
- every relocation keeps its meaning: a type the output's machine also has keeps its name, a plain word or
  PC-relative field becomes the output's plain one, and a relocation with no such type in the output's table fails
  the copy with its message instead of being written as a plain field of the same size;
- after a change of class the program headers' segment (PT_PHDR) lies where the output's own headers are, at its
  physical address as at its virtual one.
Usage: elf_copy_vectors.py COPY WORKDIR
"""

import os
import re
import shutil
import subprocess
import sys

SKIP = 77
for tool in ("llvm-mc", "clang", "ld.lld", "llvm-readelf"):
    if shutil.which(tool) is None:
        print(f"{tool} not found; skipping")
        sys.exit(SKIP)

COPY, WORK = sys.argv[1], sys.argv[2]
os.makedirs(WORK, exist_ok=True)

X86_64 = r"""
.text
.globl f
f:
  movq ext@GOTPCREL(%rip), %rax
  movl %fs:tv@TPOFF, %eax
  movq tv@GOTTPOFF(%rip), %rax
  call g@PLT
  leaq ext(%rip), %rax
  movl $ext, %eax
  ret
.data
  .quad ext
  .long ext
  .long ext - .
"""

X86_64_PLAIN = r"""
.text
  leaq ext(%rip), %rax
  movl $ext, %eax
.data
  .long ext
  .long ext - .
"""

ARM = r"""
.text
.globl f
f:
  bl g
  ldr r0, 1f
  movw r1, #:lower16:ext
  movt r1, #:upper16:ext
  bx lr
1: .word ext(GOT_PREL)
.data
  .word ext
  .word ext - .
  .word ext(TARGET1)
"""

AARCH64 = r"""
.text
.globl f
f:
  adrp x0, ext
  add x0, x0, :lo12:ext
  adrp x1, :got:ext
  ldr x1, [x1, :got_lo12:ext]
  bl g
  ret
.data
  .xword ext
  .word ext - .
"""

# (name, triple, source, output vector, expected types or None to keep the input's, message of a refused copy)
RELOCATION_CASES = [
    ("x86-64-to-x32", "x86_64-linux", X86_64, "elf32-x86-64", None, None),
    ("x86-64-plain-to-i386", "x86_64-linux", X86_64_PLAIN, "elf32-i386",
     ["R_386_PC32", "R_386_32", "R_386_32", "R_386_PC32"], None),
    ("x86-64-got-to-i386", "x86_64-linux", X86_64, "elf32-i386", None, "R_X86_64_REX_GOTPCRELX unsupported"),
    ("arm-little-to-big", "armv7-linux-gnueabi", ARM, "elf32-bigarm", None, None),
    ("aarch64-little-to-big", "aarch64-linux", AARCH64, "elf64-bigaarch64", None, None),
]

PROGRAM = "int v = 3;\nint _start(void) { return v; }\n"

# (name, clang target, link options, output vector)
PROGRAM_CASES = [
    ("x86-64-static-to-x32", "x86_64-linux", ["-static"], "elf32-x86-64"),
    ("x86-64-pie-to-x32", "x86_64-linux", ["-pie"], "elf32-x86-64"),
]

failures = []


def fail(name, message):
    failures.append(f"{name}: {message}")


def run(args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def path(name):
    return os.path.join(WORK, name)


def relocation_types(file):
    return re.findall(r"^\s*[0-9a-f]+\s+[0-9a-f]+\s+(R_\w+)", run(["llvm-readelf", "-r", file]), re.M)


def program_headers(file):
    """(type, virtual address, physical address) of each program header."""
    rows = re.findall(r"^\s+([A-Z_]+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s",
                      run(["llvm-readelf", "-l", "-W", file]), re.M)
    return [(t, int(v, 16), int(p, 16)) for t, v, p in rows]


def copy(name, source, target):
    out = path(name + ".copy")
    if os.path.exists(out):
        os.remove(out)
    return out, subprocess.run([COPY, "--target", target, source, out], capture_output=True, text=True)


for name, triple, text, target, want, refusal in RELOCATION_CASES:
    with open(path(name + ".s"), "w") as f:
        f.write(text)
    obj = path(name + ".o")
    run(["llvm-mc", f"-triple={triple}", "-filetype=obj", path(name + ".s"), "-o", obj])
    out, result = copy(name, obj, target)
    if refusal is not None:
        if result.returncode == 0:
            fail(name, f"copied as {relocation_types(out)}, expected the refusal {refusal!r}")
        elif refusal not in result.stderr:
            fail(name, f"refused with {result.stderr!r}, expected {refusal!r}")
        continue
    if result.returncode != 0:
        fail(name, f"copy failed: {result.stderr}")
        continue
    expected = want if want is not None else relocation_types(obj)
    got = relocation_types(out)
    if got != expected:
        fail(name, f"relocations {got}, expected {expected}")

with open(path("program.c"), "w") as f:
    f.write(PROGRAM)
for name, triple, options, target in PROGRAM_CASES:
    obj = path(name + ".o")
    program = path(name)
    run(["clang", f"--target={triple}", "-O1", "-fno-pic" if "-static" in options else "-fPIE", "-c",
         path("program.c"), "-o", obj])
    run(["ld.lld", *options, obj, "-o", program])
    out, result = copy(name, program, target)
    if result.returncode != 0:
        fail(name, f"copy failed: {result.stderr}")
        continue
    # The headers' segment and the load segments: the loads keep their addresses, and every one of them lies at
    # its physical address as at its virtual one.
    original = [h for h in program_headers(program) if h[0] in ("PHDR", "LOAD")]
    copied = [h for h in program_headers(out) if h[0] in ("PHDR", "LOAD")]
    if [h[0] for h in copied] != [h[0] for h in original]:
        fail(name, f"segments {copied}, the input has {original}")
    loads = [h for h in copied if h[0] == "LOAD"]
    if loads != [h for h in original if h[0] == "LOAD"]:
        fail(name, f"load segments {loads}, the input has {original}")
    for kind, vaddr, paddr in copied:
        if vaddr != paddr:
            fail(name, f"{kind} at virtual {vaddr:#x} but physical {paddr:#x}")

for f in failures:
    print(f)
print(f"{len(RELOCATION_CASES)} relocation copies and {len(PROGRAM_CASES)} program copies checked; "
      f"{len(failures)} differences")
sys.exit(1 if failures else 0)
