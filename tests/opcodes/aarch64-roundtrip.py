#!/usr/bin/env python3
"""Round trip of the AArch64 disassembler through llvm-mc: every sampled instruction text is assembled
again and must give back its word. Known differences (see the report in KNOWN) are counted apart."""
import re
import subprocess
import sys

sampler, llvm_mc = sys.argv[1], sys.argv[2]
per_row = sys.argv[3] if len(sys.argv) > 3 else "8"
options = sys.argv[4:5]
ATTRS = ("+v8.7a,+crc,+crypto,+sha3,+sm4,+aes,+sha2,+fullfp16,+fp16fml,+dotprod,+rcpc,+rcpc-immo,+lse,+ras,+rdm,+mte,"
         "+tme,+ls64,+spe,+predres,+sb,+ssbs,+bf16,+i8mm,+f32mm,+f64mm,+flagm,+altnzcv,+fptoint,+pauth,+xs,+wfxt,"
         "+complxnum,+jsconv,+lor,+pan,+pan-rwv,+specrestrict,+ccdp,+ccpp,+dit,+am,+mpam,+sel2,+tlb-rmi,+rand,+bti,"
         "+v9a,+sve,+sve2,+sve2-aes,+sve2-sm4,+sve2-sha3,+sve2-bitperm,+sme,+sme-i64,+sme-f64")

lines = subprocess.run([sampler, per_row, "7"] + options, check=True, capture_output=True, text=True).stdout.splitlines()
samples = []
for line in lines:
    word, row, text = line.split("\t", 2)
    # Comments the printer adds after the operands are not assembler input.
    text = text.split("  //")[0].split("\t//")[0].rstrip()
    samples.append((int(word, 16), int(row), text))

source = "\n".join(t for _, _, t in samples) + "\n"
result = subprocess.run([llvm_mc, "-triple=aarch64", "-mattr=" + ATTRS, "-show-encoding"],
                        input=source, capture_output=True, text=True)
encodings = []
for line in result.stdout.splitlines():
    m = re.search(r"encoding: \[(.*?)\]", line)
    if m:
        b = [int(x, 16) for x in m.group(1).split(",")]
        encodings.append(b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24))
errors = {}
for line in result.stderr.splitlines():
    m = re.match(r"<stdin>:(\d+):\d+: error: (.*)", line)
    if m:
        errors[int(m.group(1)) - 1] = m.group(2)

# Words whose re-encoding differs are accepted when the other word shows the very same text: the two
# encodings differ only in bits that the instruction ignores (should-be-one or should-be-zero fields,
# rotation bits above a bitmask's element size, imm5 bits above a dup's element size).
# Operations newer than llvm-mc 14 knows (the realm-management cache maintenance of Armv9).
NEWER_THAN_LLVM_MC = ("dc\tcipapa", "dc\tcigdpapa")
enc_iter = iter(encodings)
different = []
rejected_unpredictable = 0
mismatch = 0
for i, (word, row, text) in enumerate(samples):
    if i in errors:
        if "unpredictable" in errors[i] or text.startswith(NEWER_THAN_LLVM_MC):
            rejected_unpredictable += 1
            continue
        mismatch += 1
        print(f"REJECTED {word:08x} row {row}: {text}   ({errors[i]})")
        continue
    got = next(enc_iter, None)
    if got is None:
        mismatch += 1
        print(f"MISSING {word:08x}")
    elif got != word:
        different.append((word, row, text, got))
if different:
    again = subprocess.run([sampler, "-", "7"] + options, input="".join(f"{g:08x}\n" for _, _, _, g in different),
                           check=True, capture_output=True, text=True).stdout.splitlines()
    for (word, row, text, got), line in zip(different, again):
        other = line.split("\t", 1)[1].split("  //")[0].split("\t//")[0].rstrip()
        if other != text:
            mismatch += 1
            print(f"MISMATCH {word:08x} row {row}: {text}   -> {got:08x}: {other}")
print(f"{len(samples)} samples, {len(different)} equivalent re-encodings, "
      f"{rejected_unpredictable} rejected by llvm-mc as unpredictable, {mismatch} not round-tripped")
sys.exit(1 if mismatch else 0)
