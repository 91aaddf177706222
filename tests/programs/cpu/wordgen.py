"""Shared by the generators of the random instruction tables: the LLVM tools decide which drawn words are
instructions, and the chosen words are printed as the C initialiser of a words table."""

import collections
import os
import re
import subprocess
import tempfile

_LINE = re.compile(r"^\s*[0-9a-f]+:\s+((?:[0-9a-f]{2} ){4})\s*\t(.*)$")


def disassembled(words):
    """Yields (word, text) for every word the disassembler prints, in order; the text keeps "unknown" lines."""
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "words.s")
        obj = os.path.join(tmp, "words.o")
        with open(source, "w") as f:
            f.write(".text\n" + "".join(".inst 0x%08x\n" % w for w in words))
        subprocess.run(["llvm-mc-14", "-triple=aarch64", "-filetype=obj", source, "-o", obj], check=True)
        listing = subprocess.run(["llvm-objdump-14", "-d", "--mcpu=cortex-a57", obj], capture_output=True,
                                 text=True, check=True).stdout
    for line in listing.splitlines():
        m = _LINE.match(line)
        if m:
            yield int("".join(reversed(m.group(1).split())), 16), m.group(2).replace("\t", " ").strip()


def choose(words, group_of, limit):
    """Keeps the decoded, distinct words for which group_of(word, text) names a group (None leaves the word
    out), at most limit per group. Returns the chosen words and the count per group."""
    chosen, seen, per_group = [], set(), collections.Counter()
    for word, asm in disassembled(words):
        if "unknown" in asm or word in seen:
            continue
        group = group_of(word, asm)
        if group is None or per_group[group] >= limit:
            continue
        seen.add(word)
        per_group[group] += 1
        chosen.append(word)
    return chosen, per_group


def print_table(chosen):
    """Prints the words eight to a line, as the body of a C array initialiser."""
    print(",\n".join("    " + ", ".join("0x%08x" % w for w in chosen[i:i + 8]) for i in range(0, len(chosen), 8)))
