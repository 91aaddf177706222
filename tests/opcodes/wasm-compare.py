#!/usr/bin/env python3
"""The WebAssembly disassembler against LLVM 14: every opcode of our table through llvm-mc --disassemble, and
every instruction of clang-built wasm32 objects through llvm-objdump -d.

    wasm-compare.py DIS_DUMP CLANG LLVM_MC LLVM_OBJDUMP WORK_DIR INCLUDE_DIR SOURCE...

Our printer keeps the names of the first WebAssembly drafts; LLVM uses those of the standard. The comparison
maps ours to LLVM's (get_local -> local.get, current_memory -> memory.size, i32.trunc_s/f32 -> i32.trunc_f32_s,
...) and compares the immediates as values:
  - block types: our [] [i] [l] [f] [d] are LLVM's empty, i32, i64, f32, f64;
  - br_table: our count and targets, LLVM's {targets};
  - loads and stores: our "a=ALIGN OFFSET", LLVM's OFFSET with ":p2align=ALIGN" unless the alignment is natural;
  - call_indirect: LLVM 14 shows the type index only;
  - floating constants: our decimal and LLVM's hexadecimal forms as numbers;
  - select: LLVM 14 names it after a type (f32.select).
Opcodes outside our table (bulk memory, sign extension, ...) are ones we show as data bytes; the object
comparison passes over them.
"""
import os
import re
import struct
import subprocess
import sys

OLD_NAMES = {"get_local": "local.get", "set_local": "local.set", "tee_local": "local.tee",
             "get_global": "global.get", "set_global": "global.set", "current_memory": "memory.size",
             "grow_memory": "memory.grow"}
BLOCK_TYPES = {"[]": "", "[i]": "i32", "[l]": "i64", "[f]": "f32", "[d]": "f64"}
NATURAL_ALIGNMENT = {"8": 0, "16": 1, "32": 2}

# One sample of every opcode of our table: the opcode byte and the immediates to follow it.
TABLE_SAMPLES = (
    [("02 40", None), ("03 7f", None), ("04 7e", None), ("02 7d", None), ("03 7c", None)] +
    [(f"{op:02x}", None) for op in (0x00, 0x01, 0x05, 0x0b, 0x0f, 0x1a, 0x1b)] +
    [("0c 03", None), ("0d 00", None), ("0e 02 00 01 02", None), ("0e 00 05", None), ("10 05", None),
     ("11 02 00", None), ("20 08", None), ("21 1f", None), ("22 03", None), ("23 00", None), ("24 02", None),
     ("41 7f", None), ("41 80 01", None), ("42 80 80 80 80 80 80 80 80 80 7f", None), ("43 00 00 c0 3f", None),
     ("44 00 00 00 00 00 00 f0 3f", None), ("44 18 2d 44 54 fb 21 09 40", None), ("3f 00", None), ("40 00", None)] +
    [(f"{op:02x} {align:02x} {offset}", None)
     for op, align in ((0x28, 2), (0x29, 3), (0x2a, 2), (0x2b, 3), (0x2c, 0), (0x2d, 0), (0x2e, 1), (0x2f, 1),
                       (0x30, 0), (0x31, 0), (0x32, 1), (0x33, 1), (0x34, 2), (0x35, 2), (0x36, 2), (0x37, 3),
                       (0x38, 2), (0x39, 3), (0x3a, 0), (0x3b, 1), (0x3c, 0), (0x3d, 1), (0x3e, 2))
     for offset in ("10", "80 02")] +
    [("28 00 04", None), ("37 01 00", None)] +
    [(f"{op:02x}", None) for op in list(range(0x45, 0x61)) + list(range(0x61, 0xc0))]
)


def new_name(old):
    if old in OLD_NAMES:
        return OLD_NAMES[old]
    m = re.match(r"^(\w+)\.(\w+?)(_[su])?/(\w+)$", old)
    return f"{m.group(1)}.{m.group(2)}_{m.group(4)}{m.group(3) or ''}" if m else old


def natural_alignment(name):
    size = re.search(r"(8|16|32)(_[su])?$", name)
    if size:
        return NATURAL_ALIGNMENT[size.group(1)]
    return 3 if name.startswith(("i64", "f64")) else 2


def number(text):
    text = text.strip()
    if text in ("nan", "-nan", "inf", "-inf"):
        return float(text.replace("-nan", "nan"))
    if "0x" in text and "p" in text:
        return float.fromhex(text)
    return float(text) if re.search(r"[.eE]", text) else int(text, 0)


def same_number(a, b, single):
    x, y = number(a), number(b)
    if single:  # our nine digits name the single-precision value, not the double one
        x, y = (struct.unpack("<f", struct.pack("<f", v))[0] for v in (x, y))
    return (x != x and y != y) or x == y


def matches(ours, theirs):
    """True when our text and LLVM's say the same."""
    theirs = theirs.split("#")[0].strip()
    block = re.match(r"^(block|loop|if)(\[.*\])$", ours)
    if block:
        return theirs.split() == [block.group(1)] + ([BLOCK_TYPES[block.group(2)]] if BLOCK_TYPES[block.group(2)] else [])
    name, *args = ours.split()
    their_name, _, operands = theirs.partition(" ")
    operands = operands.strip()
    name = new_name(name)
    if name == "select":
        return their_name.endswith("select") and not operands
    if name != their_name:
        return False
    if name == "br_table":
        return [int(t) for t in args[1:]] == [int(t) for t in re.findall(r"-?\d+", operands)] and int(args[0]) + 1 == len(args) - 1
    if re.search(r"\.(load|store)", name):
        alignment, offset = int(args[0][2:]), args[1]
        m = re.match(r"^(\d+)(?::p2align=(\d+))?$", operands)
        return bool(m) and m.group(1) == offset and int(m.group(2) or natural_alignment(name)) == alignment
    if name == "call_indirect":
        return operands == args[0]
    if name.endswith(".const"):
        return same_number(args[0], operands, name.startswith("f32"))
    if name == "call":
        return int(args[0], 0) == int(operands, 0)
    return args == operands.split()


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, check=True, **kw).stdout


def ours_at(dis_dump, lines):
    out = run([dis_dump, "wasm32", "-"], input="".join(f"0 {line}\n" for line in lines)).splitlines()
    return [(int(l.split("\t", 2)[1]), l.split("\t", 2)[2].strip()) for l in out]


def compare_table(dis_dump, llvm_mc):
    samples = [hex_bytes for hex_bytes, _ in TABLE_SAMPLES]
    theirs = subprocess.run([llvm_mc, "--disassemble", "-triple=wasm32"],
                            input="".join(" ".join(f"0x{b}" for b in s.split()) + "\n" for s in samples),
                            capture_output=True, text=True)
    their_lines = [l.strip() for l in theirs.stdout.splitlines()
                   if l.strip() and l.strip() != ".text" and not l.strip().startswith("#")]
    failures = []
    ours = ours_at(dis_dump, samples)
    if len(their_lines) != len(samples):
        return [f"llvm-mc printed {len(their_lines)} lines for {len(samples)} samples: {theirs.stderr[:300]}"]
    for sample, (length, mine), their in zip(samples, ours, their_lines):
        if length != len(sample.split()) or not matches(mine, their.replace("\t", " ")):
            failures.append(f"table {sample}: llvm {their!r}, ours {mine!r} ({length})")
    names = {new_name(m.split()[0].split("[")[0]) for _, m in ours}
    print(f"{len(samples)} table samples ({len(names)} opcodes) compared, {len(failures)} differences")
    return failures


def code_section(module):
    """The contents of the code section (id 10) of a WebAssembly module."""
    def leb(i):
        value, shift = 0, 0
        while True:
            b = module[i]
            i += 1
            value |= (b & 0x7f) << shift
            shift += 7
            if b < 0x80:
                return value, i
    i = 8
    while i < len(module):
        size, start = leb(i + 1)
        if module[i] == 10:
            return module[start:start + size]
        i = start + size
    raise ValueError("no code section")


def compare_objects(dis_dump, clang, objdump, work, include, sources):
    failures, compared, data_bytes = [], 0, 0
    for source in sources:
        stem = os.path.join(work, os.path.splitext(os.path.basename(source))[0] + "-wasm32")
        run([clang, "--target=wasm32", "-O2", "-ffreestanding", "-w", f"-I{include}", "-c", source, "-o", stem + ".o"])
        with open(stem + ".o", "rb") as f:
            code = code_section(f.read())
        with open(stem + ".code", "wb") as f:
            f.write(code)
        theirs = []
        for line in run([objdump, "-d", stem + ".o"]).splitlines():
            m = re.match(r"^\s*([0-9a-f]+):((?: [0-9a-f]{2})+) *\t(.*)$", line)
            if m:
                theirs.append((int(m.group(1), 16), len(m.group(2).split()), m.group(3).replace("\t", " ")))
        out = run([dis_dump, "wasm32", "--at", stem + ".code"], input="".join(f"{a:x}\n" for a, _, _ in theirs))
        for (address, length, text), line in zip(theirs, out.splitlines()):
            _, my_length, mine = line.split("\t", 2)
            mine = mine.strip()
            if mine.startswith(".byte"):
                data_bytes += 1
                continue
            compared += 1
            if int(my_length) != length or not matches(mine, text):
                failures.append(f"{stem} {address:#x}: llvm {text!r} ({length}), ours {mine!r} ({my_length})")
    print(f"{compared} instructions of {len(sources)} programs compared ({data_bytes} opcodes outside our table), "
          f"{len(failures)} differences")
    return failures


def main():
    if len(sys.argv) < 8:
        print(__doc__)
        return 2
    dis_dump, clang, llvm_mc, objdump, work, include = sys.argv[1:7]
    os.makedirs(work, exist_ok=True)
    failures = compare_table(dis_dump, llvm_mc) + compare_objects(dis_dump, clang, objdump, work, include,
                                                                   sys.argv[7:])
    for f in failures[:60]:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
