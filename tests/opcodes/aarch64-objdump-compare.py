#!/usr/bin/env python3
"""Compares the mnemonics of every instruction of compiled AArch64 programs with llvm-objdump's.
Usage: aarch64-objdump-compare.py <aarch64_rows_sample> <program.elf>...  (a manual check, not in CI:
the test programs are built by the programs' own targets)."""
import re, subprocess, sys
sampler = sys.argv[1]
SAME = {"b.hs":"b.cs","b.lo":"b.cc","sxtl":"sshll","sxtl2":"sshll2","uxtl":"ushll","uxtl2":"ushll2"}
total = bad = 0
for f in sys.argv[2:]:
    out = subprocess.run(["llvm-objdump-14", "-d", "--no-show-raw-insn", "--mattr=+all", f], capture_output=True, text=True).stdout
    raw = subprocess.run(["llvm-objdump-14", "-d", f], capture_output=True, text=True).stdout
    words, theirs = [], []
    for line in raw.splitlines():
        m = re.match(r"\s*[0-9a-f]+:\s+([0-9a-f]{2}) ([0-9a-f]{2}) ([0-9a-f]{2}) ([0-9a-f]{2})\s+(\S+)", line)
        if m:
            words.append(m.group(4)+m.group(3)+m.group(2)+m.group(1)); theirs.append(m.group(5))
    ours = subprocess.run([sampler, "-"], input="\n".join(words)+"\n", capture_output=True, text=True).stdout.splitlines()
    for w, t, o in zip(words, theirs, ours):
        om = o.split("\t")[1]
        total += 1
        if SAME.get(om, om) != SAME.get(t, t) and not (t.startswith("<") or t == ".word"):
            bad += 1
            if bad < 30: print(f, w, repr(o), t)
print(total, "words", bad, "differ")
