#!/usr/bin/env python3
"""Draws the load and store instruction words of random-ls.c: random words of the general-register pair and
single-register groups with X0 as the base and X1 as the index register, data registers other than those two,
leaving out the forms that the processor model refuses or that a single processor with no exclusive monitor
answers differently (no-allocate pairs, unprivileged and atomic forms, PRFUM, writeback onto a data register,
pair loads into one register). At most 60 per mnemonic. Prints the C initialiser of the words table; paste it
into random-ls.c and renew random-ls.expect from a QEMU run."""

import random
import sys

import wordgen


def candidates(rng):
    words = []
    for _ in range(60000):
        w = rng.getrandbits(32)
        group = rng.choice([0b10, 0b11, 0b11])
        w &= ~((0b11 << 28) | (1 << 26) | (1 << 25) | (1 << 27))
        w |= (group << 28) | (1 << 27)  # bits 28:25 = x1x0, V = 0
        w = (w & ~(0x1F << 5)) | (0 << 5)  # base X0
        rt = rng.randrange(2, 32)
        w = (w & ~0x1F) | rt
        if group == 0b10:
            w = (w & ~(0x1F << 10)) | (rng.randrange(2, 32) << 10)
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
    mode, bit21 = (word >> 10) & 3, (word >> 21) & 1
    if bit21:
        return mode != 0b10  # atomic memory operations
    return mode == 0b10  # unprivileged forms


def group_of(word, asm):
    """The mnemonic of a word the model takes, or None."""
    mnemonic = asm.split(" ")[0]
    return None if mnemonic == "prfum" or refused(word) else mnemonic


def main():
    chosen, per_mnemonic = wordgen.choose(candidates(random.Random(20261222)), group_of, 60)
    wordgen.print_table(chosen)
    print(f"{len(chosen)} words: {sorted(per_mnemonic.items())}", file=sys.stderr)


if __name__ == "__main__":
    main()
