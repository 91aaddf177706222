#!/usr/bin/env python3
"""Draws the load and store instruction words of vector-ls.c: random words of the SIMD&FP register pair and
single-register groups with X0 as the base and X1 as the index register, leaving out the forms that the
processor model refuses (no-allocate pairs, pair loads into one register, the unscaled and writeback forms of
the byte and halfword registers and their register-offset loads). At most 60 per mnemonic and register size.
Prints the C initialiser of the words table; paste it into vector-ls.c and renew vector-ls.expect from a QEMU
run."""

import collections
import os
import random
import re
import subprocess
import sys
import tempfile


def candidates(rng):
    words = []
    for _ in range(60000):
        w = rng.getrandbits(32)
        group = rng.choice([0b10, 0b11, 0b11])
        w &= ~((0b11 << 28) | (1 << 26) | (1 << 25) | (1 << 27))
        w |= (group << 28) | (1 << 27) | (1 << 26)  # bits 28:25 = x1x0, V = 1
        w = (w & ~(0x1F << 5)) | (0 << 5)  # base X0
        if group == 0b10:
            pass
        elif not (w >> 24) & 1 and (w >> 21) & 1:
            w = (w & ~(0x1F << 16)) | (1 << 16)  # register offset: index X1
        words.append(w)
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


def refused(word):
    group = (word >> 28) & 3
    rt, rt2 = word & 31, (word >> 10) & 31
    if group == 0b10:
        mode, load = (word >> 23) & 3, (word >> 22) & 1
        return mode == 0 or (load and rt == rt2)
    if (word >> 24) & 1:
        return False
    size, opc = (word >> 30) & 3, (word >> 22) & 3
    small = size in (0, 1) and opc in (0, 1)  # the byte and halfword registers
    mode, bit21 = (word >> 10) & 3, (word >> 21) & 1
    if bit21:
        return mode != 0b10 or (small and opc == 1)
    return mode == 0b10 or small


def main():
    rng = random.Random(20261223)
    pattern = re.compile(r"^\s*[0-9a-f]+:\s+((?:[0-9a-f]{2} ){4})\s*\t(.*)$")
    chosen, seen, per_mnemonic = [], set(), collections.Counter()
    for line in disassemble(candidates(rng)).splitlines():
        m = pattern.match(line)
        if not m:
            continue
        word = int("".join(reversed(m.group(1).split())), 16)
        asm = m.group(2).replace("\t", " ").strip()
        if "unknown" in asm:
            continue
        mnemonic = asm.split(" ")[0] + " " + asm.split(" ")[1][0]  # the register size letter as well
        if word in seen or refused(word):
            continue
        if per_mnemonic[mnemonic] >= 60:
            continue
        seen.add(word)
        per_mnemonic[mnemonic] += 1
        chosen.append(word)
    print(",\n".join("    " + ", ".join("0x%08x" % w for w in chosen[i:i + 8]) for i in range(0, len(chosen), 8)))
    print(f"{len(chosen)} words: {sorted(per_mnemonic.items())}", file=sys.stderr)


if __name__ == "__main__":
    main()
