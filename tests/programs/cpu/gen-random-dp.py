#!/usr/bin/env python3
"""Draws the data-processing instruction words of random-dp.c: random words of the immediate and register
data-processing classes that llvm-objdump accepts, without SP operands, ADR/ADRP and CRC32, at most 50 per
mnemonic. Prints the C initialiser of the words table; paste it into random-dp.c and renew random-dp.expect
from a QEMU run (run-program.py --write-expect)."""

import random
import sys

import wordgen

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


def group_of(word, asm):
    """The mnemonic of a word the model takes, or None."""
    if asm.startswith(("adr", "crc32")):
        return None
    mnemonic, _, operands = asm.partition(" ")
    if any(t.strip().split(" ")[0] in ("sp", "wsp") for t in operands.split(",")):
        return None
    if mnemonic in ("umulh", "smulh") and ((word >> 10) & 31) != 31:
        return None  # the Ra field of the high multiplies must be 31
    return mnemonic


def main():
    chosen, _ = wordgen.choose(candidates(random.Random(20261221)), group_of, 50)
    wordgen.print_table(chosen)
    print(f"{len(chosen)} words", file=sys.stderr)


if __name__ == "__main__":
    main()
