#!/usr/bin/env python3
"""Compares the whole instruction text with llvm-mc's disassembly for random words of every opcode-table row:
mnemonic and every operand, after folding the spellings in which the two disassemblers differ on purpose
(register-list ranges, number bases, floating-point digits, condition synonyms, PC-relative targets, an omitted
xzr offset). A register or immediate taken from the wrong field shows here even where the llvm-mc round trip
re-encodes the printed text into an equivalent word.
Usage: aarch64-text-compare.py <aarch64_rows_sample> <llvm-mc> [words per row]"""
import re
import subprocess
import sys

sampler, llvm_mc = sys.argv[1], sys.argv[2]
per_row = sys.argv[3] if len(sys.argv) > 3 else "6"
ATTRS = ("+v8.7a,+v9a,+crc,+crypto,+sha3,+sm4,+fullfp16,+fp16fml,+rcpc-immo,+lse,+ras,+rdm,+mte,+tme,+ls64,+spe,"
         "+predres,+sb,+ssbs,+flagm,+altnzcv,+fptoint,+pauth,+xs,+wfxt,+complxnum,+jsconv,+lor,+pan,+specrestrict,"
         "+ccdp,+ccpp,+dit,+am,+mpam,+sel2,+tlb-rmi,+rand,+bti,+bf16,+i8mm,+f32mm,+f64mm,+sve2,+sve2-aes,+sve2-sm4,"
         "+sve2-sha3,+sve2-bitperm")
# Spellings that differ on purpose, as (ours, LLVM's) mnemonics: subps into xzr shows as cmpp, dgh as the hint
# that decodes first, and a long shift by zero as the sign or zero extension it is.
KNOWN = {("cmpp", "subps"), ("hint", "dgh"), ("sxtl", "sshll"), ("sxtl2", "sshll2"), ("uxtl", "ushll"),
         ("uxtl2", "ushll2")}


def known_difference(a, b):
    """Differences explained by the two tables: the spelling pairs above, a bitmask move into the stack pointer
    (no wide move writes it, so it shows as mov), a sys naming a register for an operation that takes none (it
    stays sys; llvm-mc drops the register), the realm-management cache operations and the Armv8-R and later system
    registers, which llvm-mc 14 shows as generic encodings."""
    (m, ours), (t, theirs) = a, b
    if (m, t) in KNOWN:
        return True
    if m == "mov" and t == "orr" and ours[:1] in (["sp"], ["wsp"]):
        return True
    if m == "sys" and t in ("ic", "tlbi") and len(theirs) == 1 and ours[-1] != "xzr":
        return True
    if m == "dc" and t == "sys" and ours[:1] in (["cipapa"], ["cigdpapa"]):
        return True
    generic = re.compile(r"s\d_\d_c\d+_c\d+_\d")
    return m == t and m in ("mrs", "msr") and any(generic.fullmatch(str(o)) for o in theirs)


PC_RELATIVE = re.compile(r"(b|bl|cbz|cbnz|b\.\w+|adr|adrp|tbz|tbnz|ldr|ldrsw|prfm) ")


def expand_ranges(text):
    """{z1.b-z3.b} and {v1.4s-v3.4s} become the registers one by one."""
    def one_by_one(m):
        prefix, first, size, last = m.group(1), int(m.group(2)), m.group(3), int(m.group(4))
        return ",".join(f"{prefix}{(first + i) % 32}.{size}" for i in range((last - first) % 32 + 1))
    return re.sub(r"([zv])(\d+)\.(\w+)-[zv](\d+)\.\w+", one_by_one, text)


def number(token):
    token = token.lstrip("#")
    for base, pattern in ((16, r"-?0x[0-9a-f]+"), (10, r"-?\d+")):
        if re.fullmatch(pattern, token):
            return int(token, base) & 0xffffffff
    try:
        return round(float(token), 6)
    except ValueError:
        return None


def normalised(text):
    text = text.replace("\t", " ").split("//")[0].strip().lower()
    text = re.sub(r"\bhs$", "cs", text).replace("b.hs", "b.cs")
    text = re.sub(r"\blo$", "cc", text).replace("b.lo", "b.cc")
    if PC_RELATIVE.match(text) and "[" not in text:
        text = re.sub(r"(0x[0-9a-f]{16}|#-?\d+)$", "target", text)
    text = expand_ranges(text).replace("{ ", "{").replace(" }", "}").replace(", ", ",")
    text = re.sub(r",xzr(,lsl #\d)?\]", "]", text)
    mnemonic, _, rest = text.partition(" ")
    operands, parts = [], rest.split(",") if rest else []
    # SVE immediates are compared within the element: llvm-mc shows them sign-extended to 64 bits.
    size = re.fullmatch(r"[zp]\d+\.([bhsd])", parts[0]) if parts else None
    element_mask = (1 << {"b": 8, "h": 16, "s": 32, "d": 32}[size.group(1)]) - 1 if size else 0xffffffff
    i = 0
    while i < len(parts):
        value = number(parts[i]) if parts[i].startswith("#") else None
        # An immediate followed by its shift is compared by the value it stands for.
        if isinstance(value, int) and i + 1 < len(parts) and re.fullmatch(r"lsl #\d+", parts[i + 1]):
            value = (value << int(parts[i + 1][5:])) & 0xffffffff
            i += 1
        if isinstance(value, int):
            value &= element_mask
        operands.append(("#", value) if value is not None else parts[i])
        i += 1
    return mnemonic, operands


samples = []
for line in subprocess.run([sampler, per_row, "11"], check=True, capture_output=True, text=True).stdout.splitlines():
    word, row, text = line.split("\t", 2)
    samples.append((int(word, 16), int(row), text))
source = "".join(" ".join(f"0x{(w >> s) & 0xff:02x}" for s in (0, 8, 16, 24)) + "\n" for w, _, _ in samples)
result = subprocess.run([llvm_mc, "-triple=aarch64", "-disassemble", "-mattr=" + ATTRS], input=source,
                        capture_output=True, text=True)
theirs = [l.strip() for l in result.stdout.splitlines() if l.strip() and not l.strip().startswith(".text")]
if len(theirs) != len(samples):
    print(f"llvm-mc gave {len(theirs)} lines for {len(samples)} words")
    sys.exit(1)
bad_rows = set()
for (word, row, mine), other in zip(samples, theirs):
    a, b = normalised(mine), normalised(other)
    if a == b or known_difference(a, b) or row in bad_rows:
        continue
    bad_rows.add(row)
    print(f"{word:08x} row {row}: ours {mine!r}  llvm-mc {other!r}")
print(f"{len(samples)} words, {len(bad_rows)} rows differ")
sys.exit(1 if bad_rows else 0)
