#!/usr/bin/env python3
"""Round trip of the RISC-V disassembler through llvm-mc.

Random words from the encoding space of every table row are printed by our disassembler (the sampler), the texts
are assembled again by llvm-mc, and each encoding must give back its word. This runs for RV32 and RV64, with and
without pseudo-instructions.

    riscv-roundtrip.py SAMPLER DIS_DUMP LLVM_MC PER_ROW

Words the comparison leaves out, each for a reason of the architecture or of LLVM 14:
  - the Q extension (LLVM 14 has none);
  - texts with "unknown": an empty fence set and the reserved rounding modes 5 and 6, which no assembler reads;
  - on RV32, shift amounts of 32 and more (slli, srli, srai, rori and their compressed forms): they are reserved
    there, and are printed as on RV64;
  - c.addi16sp with a zero immediate, a reserved encoding printed as "addi sp,sp,0";
  - with pseudo-instructions, the hint c.addi rd,0, printed "addi rd,rd,0", which llvm-mc compresses as c.mv.
CSR names that LLVM 14 reads differently or not at all are given to it as numbers: tinfo and tcontrol (it has
neither), scontext (it names 0x5a8 so, where the debug specification's scontext is 0x7aa) and, on RV64, the
high halves of the counters (cycleh ... mhpmcounter31h) and the odd pmpcfg registers, which it knows on
RV32 only.
A compressed word printed under its plain name may come back as another compressed encoding of the same
instruction (c.addi sp,16 and c.addi16sp sp,16 both read "addi sp,sp,16"); that counts as a match when our text
for the returned word is the same.
"""
import re
import subprocess
import sys

BASE_FEATURES = "+m,+a,+f,+d,+zba,+zbb,+zbc"


def skipped(word, length, insn_class, text, xlen):
    if insn_class == "q" or "unknown" in text:
        return True
    if length == 4:
        is_shift_imm = (word & 0x7f) == 0x13 and ((word >> 12) & 7) in (1, 5)
        return xlen == 32 and is_shift_imm and (word >> 25) & 1 == 1
    if (word & 0xe003) == 0x0001 and (word & 0x107c) == 0 and (word & 0xf80) != 0 and text.startswith("addi"):
        return True
    quadrant, funct3 = word & 3, (word >> 13) & 7
    if (word & 0xef83) == 0x6101 and (word & 0x107c) == 0:
        return True
    compressed_shift = (quadrant == 2 and funct3 == 0) or (quadrant == 1 and funct3 == 4 and (word >> 10) & 3 < 2)
    return xlen == 32 and compressed_shift and (word >> 12) & 1 == 1


LLVM_UNKNOWN_CSRS = re.compile(r"^(tinfo|tcontrol|scontext)$")
LLVM_RV32_ONLY_CSRS = re.compile(r"^(cycleh|timeh|instreth|mcycleh|minstreth|m?hpmcounter\d+h|pmpcfg[13])$")


def with_csr_number(word, text, xlen):
    """The text with its CSR name replaced by the number, when LLVM 14 does not read that name as we print it."""
    if (word & 0x7f) != 0x73 or (word >> 12) & 7 == 0 or "\t" not in text:
        return None
    name, operands = text.split("\t", 1)
    tokens = operands.split(",")
    for i, token in enumerate(tokens):
        if LLVM_UNKNOWN_CSRS.match(token) or (xlen == 64 and LLVM_RV32_ONLY_CSRS.match(token)):
            tokens[i] = hex(word >> 20)
            return name + "\t" + ",".join(tokens)
    return None


def assemble(llvm_mc, xlen, features, texts):
    """Encodings of the texts, in order; None for a line llvm-mc rejects."""
    source = "".join(t.split(" #")[0] + "\n" for t in texts)
    run = subprocess.run([llvm_mc, f"-triple=riscv{xlen}", f"-mattr={features}", "-show-encoding"],
                         input=source, capture_output=True, text=True)
    rejected = {int(m.group(1)) for m in re.finditer(r"<stdin>:(\d+):\d+: error", run.stderr)}
    encodings = [bytes(int(b, 0) for b in m.group(1).split(","))
                 for m in re.finditer(r"encoding: \[([^\]]*)\]", run.stdout)]
    out, it = [], iter(encodings)
    for line in range(1, len(texts) + 1):
        out.append(None if line in rejected else next(it, None))
    return out, run.stderr


def our_text(dis_dump, xlen, options, word_hex):
    args = [dis_dump, "riscv", "-m", "164" if xlen == 64 else "132", "--offsets"]
    if options:
        args += ["-M", options]
    run = subprocess.run(args + ["-"], input=f"0 {word_hex}\n", capture_output=True, text=True, check=True)
    return run.stdout.split("\t", 2)[2].strip()


def check(sampler, dis_dump, llvm_mc, per_row, xlen, options):
    args = [sampler, str(per_row), str(20261227 + xlen), str(xlen)] + ([options] if options else [])
    lines = subprocess.run(args, capture_output=True, text=True, check=True).stdout.splitlines()
    samples = []
    for line in lines:
        word_hex, length, insn_class, text = line.split("\t", 3)
        word, length = int(word_hex, 16), int(length)
        if not skipped(word, length, insn_class, text, xlen):
            samples.append((word_hex, word, length, text))
    failures = []
    for length, features in ((4, BASE_FEATURES), (2, BASE_FEATURES + ",+c")):
        group = [s for s in samples if s[2] == length]
        texts = [with_csr_number(s[1], s[3], xlen) or s[3] for s in group]
        encodings, _ = assemble(llvm_mc, xlen, features, texts)
        for (word_hex, word, _, text), encoding in zip(group, encodings):
            expected = word.to_bytes(length, "little")
            if encoding == expected:
                continue
            if encoding is not None and len(encoding) == 2 and length == 2 and not options:
                if our_text(dis_dump, xlen, options, encoding.hex()) == text:
                    continue
            got = "rejected" if encoding is None else encoding[::-1].hex()
            failures.append(f"rv{xlen} {options or 'aliases'}: {word_hex} {text!r} -> {got}")
    print(f"rv{xlen} {options or 'aliases'}: {len(samples)} words, {len(failures)} failures")
    return failures


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    sampler, dis_dump, llvm_mc, per_row = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    failures = []
    for xlen in (64, 32):
        for options in ("", "no-aliases"):
            failures += check(sampler, dis_dump, llvm_mc, per_row, xlen, options)
    for f in failures[:400]:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
