#!/usr/bin/env python3
"""Every instruction of clang-built RISC-V objects, as llvm-objdump -d prints it and as our disassembler does.

    riscv-objdump-compare.py DIS_DUMP CLANG LLVM_OBJDUMP LLVM_OBJCOPY LLVM_MC WORK_DIR INCLUDE_DIR SOURCE...

The sources are built for RV64GC (with Zba, Zbb, Zbc) and RV32IMAFC; the .text of each object goes through our
printer (walking it from the start) and llvm-objdump, with and without pseudo-instructions, and the two texts of
each address must agree once the notations are made the same:
  - operands are compared without blanks; numbers in hexadecimal (our shift amounts, upper immediates and
    unnamed CSRs) are compared as their values; llvm-objdump's <symbol+offset> and our " # address" comments
    are left out;
  - the pseudo-instruction forms LLVM has and we do not print are listed in LLVM_ONLY_FORMS.
Then every 16-bit word goes through both, llvm-mc --disassemble for LLVM: the compressed instructions must be
the same words with the same texts, and the words neither has must be the same too.
"""
import os
import random
import re
import subprocess
import sys

TARGETS = (
    ("rv64", "riscv64-unknown-elf", "rv64gc_zba_zbb_zbc", "+m,+a,+f,+d,+c,+zba,+zbb,+zbc", "164"),
    ("rv32", "riscv32-unknown-elf", "rv32imafc", "+m,+a,+f,+d,+c,+zba,+zbb,+zbc", "132"),
)

# LLVM's printing of forms we print in the canonical way (their meanings are the same):
#   jalr rd, rs        for jalr rd, 0(rs)  with rd neither zero nor ra
#   OP ..., dyn        the dynamic rounding mode, which we leave out as the default (LLVM does with aliases)
#   c.lui zero, -N     the hint's immediate as a signed number, where c.lui shows the 20-bit upper immediate
#   c.nop [N]          c.addi zero,N: c.nop and its hints are that instruction, which we print without aliases
LLVM_ONLY_FORMS = (
    (re.compile(r"^c\.nop$"), "c.addi zero,0"),
    (re.compile(r"^c\.nop (-?\d+)$"), r"c.addi zero,\1"),
    (re.compile(r"^jalr ([a-z0-9]+),([a-z0-9]+)$"), r"jalr \1,0(\2)"),
    (re.compile(r",dyn$"), ""),
    (re.compile(r"^c\.lui zero,-(\d+)$"), lambda m: f"c.lui zero,{0x100000 - int(m.group(1))}"),
)

# Reserved 16-bit encodings the two show differently: c.addi16sp with a zero immediate, which we print (its
# match rule asks only for rd = sp), and c.lui with a zero immediate, which LLVM prints.
def reserved_compressed(word):
    zero_immediate = (word & 0x107c) == 0
    return zero_immediate and ((word & 0xef83) == 0x6101 or ((word & 0xe003) == 0x6001 and (word & 0xf80) != 0x100))

NUMBER = re.compile(r"(?<![\w.])(-?)0x([0-9a-f]+)\b")


def canonical(text, llvm):
    text = text.split(" # ")[0] if not llvm else re.sub(r"\s*<[^>]*>", "", text)
    parts = text.strip().split(None, 1)
    if not parts:
        return ""
    mnemonic, operands = parts[0], (parts[1].replace(" ", "") if len(parts) > 1 else "")
    operands = NUMBER.sub(lambda m: str(int(m.group(1) + m.group(2), 16)), operands)
    result = f"{mnemonic} {operands}".strip()
    if llvm:
        for pattern, replacement in LLVM_ONLY_FORMS:
            result = pattern.sub(replacement, result)
    return result


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, check=True, **kw).stdout


def llvm_lines(objdump, obj, mattr, options):
    """{address: (length, text)} of the .text section."""
    args = [objdump, "-d", f"--mattr={mattr}", "--section=.text", obj] + (["-M", options] if options else [])
    out = {}
    for line in run(args).splitlines():
        m = re.match(r"^\s*([0-9a-f]+):\s+((?:[0-9a-f]{2} )+)\s*(.*)$", line)
        if m:
            out[int(m.group(1), 16)] = (len(m.group(2).split()), m.group(3).replace("\t", " "))
    return out


def our_lines(dis_dump, machine, binary, options):
    args = [dis_dump, "riscv", "-m", machine] + (["-M", options] if options else []) + [binary]
    out = {}
    for line in run(args).splitlines():
        address, length, text = line.split("\t", 2)
        out[int(address, 16)] = (int(length), text.replace("\t", " "))
    return out


def compare_objects(tools, work, include, sources):
    dis_dump, clang, objdump, objcopy = tools[:4]
    failures, compared = [], 0
    for name, triple, march, mattr, machine in TARGETS:
        for source in sources:
            stem = os.path.join(work, f"{os.path.splitext(os.path.basename(source))[0]}-{name}")
            run([clang, f"--target={triple}", f"-march={march}", "-O2", "-ffreestanding", "-fno-stack-protector",
                 "-w", f"-I{include}", "-c", source, "-o", stem + ".o"])
            run([objcopy, "-O", "binary", "--only-section=.text", stem + ".o", stem + ".text"])
            for options in ("", "no-aliases"):
                theirs = llvm_lines(objdump, stem + ".o", mattr, options)
                ours = our_lines(dis_dump, machine, stem + ".text", options)
                for address, (length, text) in sorted(theirs.items()):
                    compared += 1
                    mine = ours.get(address)
                    if mine is None or mine[0] != length or canonical(mine[1], False) != canonical(text, True):
                        failures.append(f"{stem} {options or 'aliases'} {address:#x}: llvm {text!r}, ours {mine}")
    print(f"{compared} instructions of {len(sources)} programs compared, {len(failures)} differences")
    return failures


def both_texts(tools, name, mattr, machine, words, width):
    """(word, our text, LLVM's text or None) for each word: llvm-mc's disassembler and ours, no pseudo-instructions."""
    dis_dump, llvm_mc = tools[0], tools[4]
    encoded = [w.to_bytes(width, "little") for w in words]
    result = subprocess.run([llvm_mc, "--disassemble", f"-triple=riscv{name[2:]}", f"-mattr={mattr}", "-M",
                             "no-aliases"], input="".join(" ".join(f"{b:#04x}" for b in e) + "\n" for e in encoded),
                            capture_output=True, text=True)
    invalid = {int(m.group(1)) for m in re.finditer(r"<stdin>:(\d+):\d+: warning: invalid instruction", result.stderr)}
    texts = iter(l.strip() for l in result.stdout.splitlines() if l.strip() and not l.strip().startswith("."))
    ours = run([dis_dump, "riscv", "-m", machine, "-M", "no-aliases", "--offsets", "-"],
               input="".join(f"0 {e.hex()}\n" for e in encoded)).splitlines()
    for line_number, (w, mine) in enumerate(zip(words, ours), start=1):
        yield w, mine.split("\t", 2)[2], None if line_number in invalid else next(texts, None)


def compare_compressed(tools):
    """Every 16-bit word, ours against llvm-mc's disassembler, without pseudo-instructions."""
    words = [w for w in range(0x10000) if (w & 3) != 3 and not reserved_compressed(w)]
    failures = []
    for name, _, _, mattr, machine in TARGETS:
        for w, mine, theirs in both_texts(tools, name, mattr, machine, words, 2):
            mine_known = not mine.startswith("0x")
            if theirs is None and not mine_known:
                continue
            if theirs is None or not mine_known or canonical(mine, False) != canonical(theirs, True):
                failures.append(f"{name} {w:04x}: llvm {theirs!r}, ours {mine!r}")
    print(f"{len(words)} compressed words per width compared, {len(failures)} differences")
    return failures


MAJOR_OPCODES = (0x03, 0x07, 0x0f, 0x13, 0x17, 0x1b, 0x23, 0x27, 0x2f, 0x33, 0x37, 0x3b, 0x43, 0x47, 0x4b, 0x4f,
                 0x53, 0x63, 0x67, 0x6f, 0x73)


# CSR names of our table that LLVM 14 shows as numbers: its unknown tinfo and tcontrol, scontext (LLVM's is
# 0x5a8) and, on RV64, the RV32-only high counter halves and odd pmpcfg registers.
LLVM_UNNAMED_CSRS = re.compile(r"^(tinfo|tcontrol|scontext)$")
LLVM_UNNAMED_RV64_CSRS = re.compile(r"^(cycleh|timeh|instreth|mcycleh|minstreth|m?hpmcounter\d+h|pmpcfg[13])$")


def same_but_csr_name(word, ours, theirs, xlen):
    """A CSR instruction whose only difference is the CSR operand: a CSR we show by number (the names are those
    of our table) or one of the names LLVM 14 shows by number."""
    if (word & 0x7f) != 0x73 or (word >> 12) & 7 == 0:
        return False
    a, b = ours.split(" ", 1), theirs.split(" ", 1)
    if len(a) != 2 or len(b) != 2 or a[0] != b[0]:
        return False
    ta, tb = a[1].split(","), b[1].split(",")
    csr = str(word >> 20)

    def same(x, y):
        if x == y:
            return True
        if x == csr and y.isidentifier():
            return True
        return y == csr and (LLVM_UNNAMED_CSRS.match(x) or (xlen == 64 and LLVM_UNNAMED_RV64_CSRS.match(x)))
    return len(ta) == len(tb) and all(same(x, y) for x, y in zip(ta, tb))


# Words LLVM 14 has no instruction for and we print: the Q extension, the reserved rounding modes 5 and 6 and
# the empty fence sets ("unknown").
LLVM_LACKS = re.compile(r"\.q\b|^f[ls]q\b|\.q\.|unknown")


def rv32_reserved_shift(word, name):
    """Shift amounts of 32 and more are reserved on RV32; we print them as on RV64."""
    return name == "rv32" and (word & 0x7f) == 0x13 and (word >> 12) & 3 == 1 and (word >> 25) & 1 == 1


def compare_random_words(tools, count):
    """Random 32-bit words of the major opcodes, ours against llvm-mc's disassembler, without pseudo-instructions:
    the same words must be instructions, with the same texts."""
    rng = random.Random(20261227)
    failures, compared = [], 0
    for name, _, _, mattr, machine in TARGETS:
        words = [(rng.getrandbits(32) & ~0x7f) | rng.choice(MAJOR_OPCODES) for _ in range(count)]
        for w, mine_text, theirs in both_texts(tools, name, mattr, machine, words, 4):
            known = not mine_text.startswith("0x")
            compared += 1
            if theirs is None and (not known or LLVM_LACKS.search(mine_text) or rv32_reserved_shift(w, name)):
                continue
            if theirs is not None and known:
                a, b = canonical(mine_text, False), canonical(theirs, True)
                if a == b or same_but_csr_name(w, a, b, int(name[2:])):
                    continue
            failures.append(f"{name} {w:08x}: llvm {theirs!r}, ours {mine_text!r}")
    print(f"{compared} random words compared, {len(failures)} differences")
    return failures


def main():
    if len(sys.argv) < 9:
        print(__doc__)
        return 2
    tools, work, include, sources = sys.argv[1:6], sys.argv[6], sys.argv[7], sys.argv[8:]
    os.makedirs(work, exist_ok=True)
    failures = (compare_objects(tools, work, include, sources)[:40] + compare_compressed(tools)[:40] +
                compare_random_words(tools, int(os.environ.get("RISCV_RANDOM_WORDS", "100000")))[:40])
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
