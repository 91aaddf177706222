#!/usr/bin/env python3
"""Compares the mnemonic of every instruction word of clang-built AArch64 objects with llvm-objdump's.
Usage: aarch64-objdump-compare.py <aarch64_rows_sample> <clang> <llvm-objdump> <source.c> <work directory>

The source is compiled for each target below (SVE2 on Armv8.5, SVE2 with SME on Armv9, vector-length agnostic
and fixed-length, with and without predicated tails). llvm-objdump lists each word with its mnemonic; the
sampler disassembles the same words; the mnemonics must agree after the spellings both disassemblers accept."""
import os
import re
import subprocess
import sys

sampler, clang, objdump, source, work = sys.argv[1:6]
TARGETS = [
    ["-march=armv8.5-a+sve2"],
    ["-march=armv9-a+sme"],
    ["-march=armv9-a+sme", "-mllvm", "-prefer-predicate-over-epilogue=predicate-dont-vectorize"],
    ["-march=armv8.5-a+sve2", "-msve-vector-bits=256"],
    ["-march=armv9-a+sme", "-msve-vector-bits=512", "-mllvm", "-prefer-predicate-over-epilogue=predicate-dont-vectorize"],
]
# llvm-objdump 14 needs the extensions named to show SVE, SVE2 and SME words.
MATTR = "+v9a,+sve2,+sve2-aes,+sve2-sm4,+sve2-sha3,+sve2-bitperm,+sme,+sme-i64,+sme-f64,+fullfp16,+bf16,+i8mm,+f32mm,+f64mm"
# Spellings that differ while naming the same instruction.
SAME = {"b.hs": "b.cs", "b.lo": "b.cc", "sxtl": "sshll", "sxtl2": "sshll2", "uxtl": "ushll", "uxtl2": "ushll2"}
WORD = re.compile(r"\s*[0-9a-f]+:\s+([0-9a-f]{2}) ([0-9a-f]{2}) ([0-9a-f]{2}) ([0-9a-f]{2})\s+(\S+)")

os.makedirs(work, exist_ok=True)
total = differ = 0
for n, flags in enumerate(TARGETS):
    obj = os.path.join(work, f"sve-loops-{n}.o")
    subprocess.run([clang, "--target=aarch64-linux", "-ffreestanding", "-O3", "-ffast-math", *flags, "-c", source,
                    "-o", obj], check=True)
    listing = subprocess.run([objdump, "-d", "--mattr=" + MATTR, obj], check=True, capture_output=True,
                             text=True).stdout
    words, theirs = [], []
    for line in listing.splitlines():
        m = WORD.match(line)
        if m:
            words.append(m.group(4) + m.group(3) + m.group(2) + m.group(1))
            theirs.append(m.group(5))
    ours = subprocess.run([sampler, "-"], input="\n".join(words) + "\n", check=True, capture_output=True,
                          text=True).stdout.splitlines()
    for word, t, o in zip(words, theirs, ours):
        mine = o.split("\t")[1]
        total += 1
        if SAME.get(mine, mine) != SAME.get(t, t):
            differ += 1
            if differ <= 30:
                print(f"{' '.join(flags)}: {word}  ours: {o.split(chr(9), 1)[1]}  llvm-objdump: {t}")
print(f"{total} words, {differ} differ")
sys.exit(1 if differ or total == 0 else 0)
