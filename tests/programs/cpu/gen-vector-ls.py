#!/usr/bin/env python3
"""Draws the load and store instruction words of vector-ls.c: random words of the SIMD&FP register pair and
single-register groups with X0 as the base and X1 as the index register, leaving out the forms that the
processor model refuses (no-allocate pairs, pair loads into one register, the unscaled and writeback forms of
the byte and halfword registers and their register-offset loads). At most 60 per mnemonic and register size.
Prints the C initialiser of the words table; paste it into vector-ls.c and renew vector-ls.expect from a QEMU
run."""

import random
import sys

import wordgen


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


def group_of(word, asm):
    """The mnemonic and register size letter of a word the model takes, or None."""
    return None if refused(word) else asm.split(" ")[0] + " " + asm.split(" ")[1][0]


def main():
    chosen, per_mnemonic = wordgen.choose(candidates(random.Random(20261223)), group_of, 60)
    wordgen.print_table(chosen)
    print(f"{len(chosen)} words: {sorted(per_mnemonic.items())}", file=sys.stderr)


if __name__ == "__main__":
    main()
