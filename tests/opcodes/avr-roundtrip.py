#!/usr/bin/env python3
"""Round trip of the AVR disassembler through llvm-mc: every 16-bit first word, each followed by a random second
word, is printed by our disassembler at its address; the listing is assembled again (llvm-mc for the ATmega2560,
linked at address 0 by ld.lld so that the relative branches are resolved) and must give back every byte.

    avr-roundtrip.py DIS_DUMP LLVM_MC LD_LLD LLVM_OBJCOPY WORK_DIR

Notations and limits of LLVM 14 the test allows for:
  - a relative target ".+N" of ours counts from the next instruction, LLVM's "." is the instruction itself: the
    text goes to llvm-mc as ".+(N+2)";
  - the ATmega2560 lacks spm Z+, des, xch, las, lac and lat, and LLVM 14 gives it no eijmp and eicall: those
    lines are assembled for the ATxmega128A1U;
  - a second word our printer does not consume goes back as ".short", as do the words we show as ".word".
"""
import os
import random
import re
import subprocess
import sys

XMEGA_ONLY = re.compile(r"^(spm\s+Z\+|des|xch|las|lac|lat|eijmp|eicall)(\s|$)")


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def llvm_text(text):
    text = text.split(";")[0].strip()
    return re.sub(r"\.([+-]\d+)", lambda m: f".{int(m.group(1)) + 2:+d}", text)


def show_encoding(llvm_mc, cpu, lines):
    result = run([llvm_mc, "-triple=avr", f"-mcpu={cpu}", "-show-encoding"], input="".join(l + "\n" for l in lines))
    return [bytes(int(b, 0) for b in m.group(1).split(","))
            for m in re.finditer(r"encoding: \[([^\]]*)\]", result.stdout)], result.stderr


def main():
    if len(sys.argv) != 6:
        print(__doc__)
        return 2
    dis_dump, llvm_mc, ld_lld, objcopy, work = sys.argv[1:]
    os.makedirs(work, exist_ok=True)
    rng = random.Random(20261227)
    pairs = [(w, rng.getrandbits(16)) for w in range(0x10000)]
    image = b"".join(w.to_bytes(2, "little") + w2.to_bytes(2, "little") for w, w2 in pairs)
    binary = os.path.join(work, "words.bin")
    with open(binary, "wb") as f:
        f.write(image)
    listing = run([dis_dump, "avr", "--at", binary], input="".join(f"{4 * i:x}\n" for i in range(len(pairs))),
                  check=True).stdout.splitlines()

    lines, xmega = [], []  # xmega: (pair index, text)
    for i, line in enumerate(listing):
        _, length, text = line.split("\t", 2)
        text = llvm_text(text.replace("\t", " "))
        w, w2 = pairs[i]
        if XMEGA_ONLY.match(text):
            xmega.append((i, text))
            text = f".short {w:#06x}"
        lines.append(text)
        if int(length) == 2:
            lines.append(f".short {w2:#06x}")

    source = os.path.join(work, "words.s")
    obj, elf, out = (os.path.join(work, n) for n in ("words.o", "words.elf", "words.out"))
    with open(source, "w") as f:
        f.write("".join(l + "\n" for l in lines))
    failures = []
    assembled = run([llvm_mc, "-triple=avr", "-mcpu=atmega2560", "-filetype=obj", source, "-o", obj])
    for m in re.finditer(r":(\d+):\d+: error: (.*)", assembled.stderr):
        failures.append(f"line {m.group(1)} {lines[int(m.group(1)) - 1]!r}: {m.group(2)}")
    if assembled.returncode == 0:
        run([ld_lld, "-Ttext=0", "--entry=0", "--noinhibit-exec", obj, "-o", elf], check=True)
        run([objcopy, "-O", "binary", "--only-section=.text", elf, out], check=True)
        with open(out, "rb") as f:
            back = f.read()
        for i, (w, _) in enumerate(pairs):
            if back[4 * i:4 * i + 4] != image[4 * i:4 * i + 4]:
                failures.append(f"{w:04x} {listing[i].split(chr(9), 2)[2]!r} -> {back[4 * i:4 * i + 4].hex()}")

    encodings, errors = show_encoding(llvm_mc, "atxmega128a1u", [t for _, t in xmega])
    if errors:
        failures.append(f"xmega forms: {errors.strip()[:200]}")
    for (i, text), encoding in zip(xmega, encodings):
        if encoding != image[4 * i:4 * i + len(encoding)]:
            failures.append(f"{pairs[i][0]:04x} {text!r} -> {encoding.hex()}")

    print(f"{len(pairs)} words, {len(xmega)} of them xmega forms, {len(failures)} failures")
    for f in failures[:60]:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
