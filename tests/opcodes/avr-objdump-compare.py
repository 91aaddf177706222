#!/usr/bin/env python3
"""Clang-built AVR objects (ATmega2560), as llvm-objdump -d prints them and as our disassembler does.

    avr-objdump-compare.py DIS_DUMP CLANG LLVM_OBJDUMP LLVM_OBJCOPY WORK_DIR INCLUDE_DIR SOURCE...

Our printer walks the .text of each object from its start, which fixes where the instructions begin; every
instruction that LLVM 14 can disassemble at such an address must have the same length and text, once
  - operands are compared without blanks, numbers as their values, and our "; comment" left out;
  - LLVM's aliases are written in the canonical form we print (LLVM_ALIASES);
  - relative branches and calls are compared by mnemonic only: LLVM 14 prints their target as <unknown>.
LLVM 14 shows many instructions as <unknown> (four bytes at a time); those addresses are not compared, nor are
its lines that start inside one of our instructions.
"""
import os
import re
import subprocess
import sys

# LLVM's alias -> the instruction with the same bits that our table chooses.
LLVM_ALIASES = (
    (re.compile(r"^clr (r\d+)$"), r"eor \1,\1"),
    (re.compile(r"^lsl (r\d+)$"), r"add \1,\1"),
    (re.compile(r"^rol (r\d+)$"), r"adc \1,\1"),
    (re.compile(r"^tst (r\d+)$"), r"and \1,\1"),
    (re.compile(r"^brlo "), "brcs "),
    (re.compile(r"^brsh "), "brcc "),
)
RELATIVE = re.compile(r"^(rjmp|rcall|br[a-z]{2}|brb[cs])\b")
NUMBER = re.compile(r"(?<![\w.])0x([0-9a-fA-F]+)\b")


def canonical(text, llvm):
    text = text.split(";")[0].strip()
    parts = text.split(None, 1)
    if not parts:
        return ""
    mnemonic, operands = parts[0], (parts[1].replace(" ", "") if len(parts) > 1 else "")
    operands = NUMBER.sub(lambda m: str(int(m.group(1), 16)), operands)
    result = f"{mnemonic} {operands}".strip()
    if llvm:
        for pattern, replacement in LLVM_ALIASES:
            result = pattern.sub(replacement, result)
    if RELATIVE.match(result):
        result = result.split(" ")[0]
    return result


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, check=True, **kw).stdout


def main():
    if len(sys.argv) < 8:
        print(__doc__)
        return 2
    dis_dump, clang, objdump, objcopy, work, include = sys.argv[1:7]
    sources = sys.argv[7:]
    os.makedirs(work, exist_ok=True)
    failures, compared = [], 0
    for source in sources:
        stem = os.path.join(work, os.path.splitext(os.path.basename(source))[0] + "-avr")
        run([clang, "--target=avr", "-mmcu=atmega2560", "-O2", "-ffreestanding", "-w", f"-I{include}", "-c", source,
             "-o", stem + ".o"])
        run([objcopy, "-O", "binary", "--only-section=.text", stem + ".o", stem + ".text"])
        ours = {}
        for line in run([dis_dump, "avr", stem + ".text"]).splitlines():
            address, length, text = line.split("\t", 2)
            ours[int(address, 16)] = (int(length), text.replace("\t", " "))
        for line in run([objdump, "-d", "--section=.text", stem + ".o"]).splitlines():
            m = re.match(r"^\s*([0-9a-f]+):\s+((?:[0-9a-f]{2} )+)\s*(.*)$", line)
            if not m or "<unknown>" in m.group(3) or int(m.group(1), 16) not in ours:
                continue
            address, length, text = int(m.group(1), 16), len(m.group(2).split()), m.group(3).replace("\t", " ")
            mine = ours[address]
            compared += 1
            if mine[0] != length or canonical(mine[1], False) != canonical(text, True):
                failures.append(f"{stem} {address:#x}: llvm {text!r} ({length}), ours {mine[1]!r} ({mine[0]})")
    print(f"{compared} instructions of {len(sources)} programs compared, {len(failures)} differences")
    for f in failures[:60]:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
