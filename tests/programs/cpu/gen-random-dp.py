#!/usr/bin/env python3
"""Draws the data-processing instruction words of random-dp.c: random words of the immediate and register
data-processing classes that llvm-objdump accepts, without SP operands, ADR/ADRP and CRC32, at most 50 per
mnemonic. Prints the C initialiser of the words table; paste it into random-dp.c and renew random-dp.expect
from a QEMU run (run-program.py --write-expect)."""

import collections
import os
import random
import re
import subprocess
import sys
import tempfile

MISC = [0b11010000, 0b11010010, 0b11010100, 0b11010110]  # carry, conditional compare and select, 1/2 source


def candidates(rng):
    words = []
    for _ in range(80000):
        w = rng.getrandbits(32)
        g = rng.random()
        if g < 0.3:
            w = (w & ~(0xF << 25)) | (rng.choice([0b1000, 0b1001]) << 25)
        elif g < 0.55:
            w = (w & ~(0xF << 25)) | (0b0101 << 25)
        elif g < 0.8:
            w = (w & ~(0xFF << 21)) | (rng.choice(MISC) << 21)
        else:
            w = (w & ~(0xF << 25)) | (0b1101 << 25) | (1 << 24)
        words.append(w)
    for _ in range(3000):
        sf = rng.getrandbits(1) << 31
        rd, rn, rm = rng.randrange(31), rng.randrange(31), rng.randrange(31)
        op = rng.choice([0b000010, 0b000011, 0b001000, 0b001001, 0b001010, 0b001011])
        words.append(sf | 0x1AC00000 | (rm << 16) | (op << 10) | (rn << 5) | rd)
        words.append(sf | 0x5AC00000 | (rng.randrange(6) << 10) | (rn << 5) | rd)
        words.append(sf | (rng.getrandbits(2) << 29) | 0x1A000000 | (rm << 16) | (rn << 5) | rd)
    return words


def disassemble(words):
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "words.s")
        obj = os.path.join(tmp, "words.o")
        with open(source, "w") as f:
            f.write(".text\n" + "".join(".inst 0x%08x\n" % w for w in words))
        subprocess.run(["llvm-mc-14", "-triple=aarch64", "-filetype=obj", source, "-o", obj], check=True)
        return subprocess.run(["llvm-objdump-14", "-d", "--mcpu=cortex-a57", obj], capture_output=True, text=True,
                              check=True).stdout


def main():
    rng = random.Random(20261221)
    pattern = re.compile(r"^\s*[0-9a-f]+:\s+((?:[0-9a-f]{2} ){4})\s*\t(.*)$")
    chosen, seen, per_mnemonic = [], set(), collections.Counter()
    for line in disassemble(candidates(rng)).splitlines():
        m = pattern.match(line)
        if not m:
            continue
        word = int("".join(reversed(m.group(1).split())), 16)
        asm = m.group(2).replace("\t", " ").strip()
        if "unknown" in asm or asm.startswith(("adr", "crc32")) or word in seen:
            continue
        mnemonic, _, operands = asm.partition(" ")
        if any(t.strip().split(" ")[0] in ("sp", "wsp") for t in operands.split(",")):
            continue
        if mnemonic in ("umulh", "smulh") and ((word >> 10) & 31) != 31:
            continue  # the Ra field of the high multiplies must be 31
        if per_mnemonic[mnemonic] >= 50:
            continue
        seen.add(word)
        per_mnemonic[mnemonic] += 1
        chosen.append(word)
    print(",\n".join("    " + ", ".join("0x%08x" % w for w in chosen[i:i + 8]) for i in range(0, len(chosen), 8)))
    print(f"{len(chosen)} words", file=sys.stderr)


if __name__ == "__main__":
    main()
