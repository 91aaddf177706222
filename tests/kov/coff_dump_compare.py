#!/usr/bin/python3
"""Dumps the private headers of PE images made by lld-link (executables and DLLs for x86-64 and i386, with imports,
exports, base relocations, exception tables and resources from llvm-rc and llvm-cvtres) with the object-file library
(kov_coff_dump --private) and compares what both print with llvm-objdump -p, llvm-readobj --unwind,
llvm-readobj --coff-basereloc and llvm-readobj --coff-resources. The resource trees are also written again in the
library's own layout (kov_coff_copy --rewrite-resources) and dumped by both.

Where the texts differ on purpose:
- llvm-objdump prints the time stamp of a reproducible build as a date; the library says it is a hash.
- DllCharacteristics bit 0x8000 is "TERMINAL_SERVICE_AWARE" in the library and "TERMINAL_SERVER_AWARE" in LLVM.
- Imports, exports, unwind codes, base relocations and resources are printed in each tool's own layout: their
  values are compared.
"""

import os
import re
import subprocess
import sys

from coff_tools import Checks, blocks, build_images, field, parse_readobj

DUMP, COPY = sys.argv[1], sys.argv[2]
checks = Checks(sys.argv[3], ["clang", "lld-link", "llvm-objdump", "llvm-readobj", "llvm-rc", "llvm-cvtres"],
                env=dict(os.environ, TZ="UTC"))
fail, path, run = checks.fail, checks.path, checks.run


# A time stamp that is a time: the dump renders it as a date.
images = [name for name, _ in build_images(checks, ["/timestamp:1234567890"])]


def ours_of(name):
    return run(DUMP, "--private", path(name))


def words(line):
    return line.split()


# ---------------------------------------------------------------------------------------------------------------
# The headers and the data directory


def header_lines(text, first, last):
    lines = text.splitlines()
    start = next(i for i, l in enumerate(lines) if l.startswith(first))
    end = next(i for i, l in enumerate(lines) if l.startswith(last) and i > start)
    return [words(l) for l in lines[start:end + 1] if l.strip()]


def compare_headers(name, ours, theirs):
    a = header_lines(ours, "Characteristics", "NumberOfRvaAndSizes")
    b = header_lines(theirs, "Characteristics", "NumberOfRvaAndSizes")
    repro = any("reproducible" in l for l in ours.splitlines())
    a = [[w.replace("TERMINAL_SERVICE_AWARE", "TERMINAL_SERVER_AWARE") for w in l] for l in a]
    if repro:
        a = [l for l in a if l[0] != "Time/Date"]
        b = [l for l in b if l[0] != "Time/Date"]
    if a != b:
        diff = [(x, y) for x, y in zip(a, b) if x != y][:3]
        fail(name, f"headers differ from llvm-objdump -p: {diff or (len(a), len(b))}")
    if not repro and not any(l[:1] == ["Time/Date"] for l in a):
        fail(name, "no time stamp line")
    directory = lambda text: [words(l) for l in text.splitlines() if l.startswith("Entry ")]
    if directory(ours) != directory(theirs):
        fail(name, "data directory differs from llvm-objdump -p")


# ---------------------------------------------------------------------------------------------------------------
# Imports and exports


def imports_ours(text):
    dlls = []
    for m in re.finditer(r"^ ([0-9a-f]{8})\t([0-9a-f]{8}) ([0-9a-f]{8}) ([0-9a-f]{8}) ([0-9a-f]{8}) ([0-9a-f]{8})\n"
                         r"\n\tDLL Name: (.*)\n\tvma:  Hint/Ord Member-Name Bound-To\n((?:\t.*\n)*)", text, re.M):
        names = [(int(h), n) for h, n in re.findall(r"^\t[0-9a-f]+\t +(\d+)  (.*)$", m.group(8), re.M)]
        dlls.append(([int(x, 16) for x in m.groups()[1:6]], m.group(7), names))
    return dlls


def imports_theirs(text):
    dlls = []
    for m in re.finditer(r"lookup ([0-9a-f]+) time ([0-9a-f]+) fwd ([0-9a-f]+) name ([0-9a-f]+) addr ([0-9a-f]+)\n\n"
                         r" +DLL Name: (.*)\n +Hint/Ord  Name\n((?: +\d+  .*\n)*)", text):
        names = [(int(h), n) for h, n in re.findall(r"^ +(\d+)  (.*)$", m.group(7), re.M)]
        dlls.append(([int(x, 16) for x in m.groups()[:5]], m.group(6), names))
    return dlls


def exports_ours(text):
    rvas = {int(i): int(r, 16) for i, r in re.findall(r"^\t\[ *(\d+)\] \+base\[ *\d+\] ([0-9a-f]+) Export RVA$", text,
                                                       re.M)}
    base = re.search(r"^Ordinal Base \t\t\t(\d+)$", text, re.M)
    table = text.split("[Ordinal/Name Pointer] Table")[-1]
    named = re.findall(r"^\t\[ *(\d+)\] (\S+)$", table, re.M)
    return int(base.group(1)) if base else None, sorted((int(i), rvas.get(int(i)), n) for i, n in named)


def exports_theirs(text):
    base = re.search(r"Ordinal base: (\d+)", text)
    rows = re.findall(r"^ +(\d+) +0x([0-9a-f]+)  (\S+)$", text, re.M)
    b = int(base.group(1)) if base else None
    return b, sorted((int(o) - (b or 0), int(r, 16), n) for o, r, n in rows)


# ---------------------------------------------------------------------------------------------------------------
# Function tables and unwind information

REGISTERS = ["rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi"] + [f"r{i}" for i in range(8, 16)]
FLAG_TEXTS = {"none": 0, "UNW_FLAG_EHANDLER": 1, "UNW_FLAG_UHANDLER": 2, "UNW_FLAG_EHANDLER | UNW_FLAG_UHANDLER": 3,
              "UNW_FLAG_CHAININFO": 4}


def our_code(text):
    patterns = [
        (r"push (\w+)", lambda m: ("PUSH_NONVOL", m[1])),
        (r"alloc large area: rsp = rsp - 0x([0-9a-f]+)", lambda m: ("ALLOC_LARGE", int(m[1], 16))),
        (r"alloc small area: rsp = rsp - 0x([0-9a-f]+)", lambda m: ("ALLOC_SMALL", int(m[1], 16))),
        (r"FPReg: (\w+) = rsp \+ 0x([0-9a-f]+)", lambda m: ("SET_FPREG", m[1], int(m[2], 16))),
        (r"save (r\w+) at rsp \+ 0x([0-9a-f]+)", lambda m: ("SAVE_NONVOL", m[1], int(m[2], 16))),
        (r"save xmm(\d+) at rsp \+ 0x([0-9a-f]+)", lambda m: ("SAVE_XMM128", f"xmm{m[1]}", int(m[2], 16))),
    ]
    for pattern, make in patterns:
        m = re.match(pattern, text)
        if m:
            return make(m)
    return ("other", text)


def their_code(text):
    op, _, args = text.partition(" ")
    values = dict(a.split("=") for a in args.replace(",", " ").split() if "=" in a)
    if op == "PUSH_NONVOL":
        return (op, values["reg"].lower())
    if op in ("ALLOC_LARGE", "ALLOC_SMALL"):
        return (op, int(values["size"], 0))
    if op in ("SET_FPREG", "SAVE_NONVOL", "SAVE_XMM128"):
        return (op, values["reg"].lower(), int(values["offset"], 0))
    return ("other", text)


def unwind_ours(text):
    functions = {}
    listing = re.findall(r"^ [0-9a-f]{16}:\t([0-9a-f]{16}) ([0-9a-f]{16}) ([0-9a-f]{16})$", text, re.M)
    blocks_ = re.split(r"^ ([0-9a-f]{16}) \(rva: [0-9a-f]{8}\): ([0-9a-f]{16}) - ([0-9a-f]{16})$", text, flags=re.M)
    for i in range(1, len(blocks_) - 3, 4):
        unwind, begin, end, body = int(blocks_[i], 16), int(blocks_[i + 1], 16), int(blocks_[i + 2], 16), blocks_[i + 3]
        m = re.search(r"\tVersion: (\d+), Flags: (.*)\n\tNbr codes: (\d+), Prologue size: 0x([0-9a-f]+), "
                      r"Frame offset: 0x([0-9a-f]+), Frame reg: (\w+)", body)
        codes = [(int(o, 16), our_code(t)) for o, t in re.findall(r"^\t  pc\+0x([0-9a-f]+): (.*)$", body, re.M)]
        handler = re.search(r"\tHandler: ([0-9a-f]{16})\.", body)
        functions[begin] = {
            "end": end, "unwind": unwind, "version": int(m[1]), "flags": FLAG_TEXTS.get(m[2], m[2]),
            "count": int(m[3]), "prolog": int(m[4], 16),
            "frame": None if m[6] == "none" else (m[6], int(m[5], 16)), "codes": codes,
            "handler": int(handler[1], 16) if handler else None,
        }
    return [tuple(int(x, 16) for x in row) for row in listing], functions


def unwind_theirs(name):
    parsed = parse_readobj(run("llvm-readobj", "--unwind", path(name)))
    table, functions = [], {}
    for f in blocks(blocks(parsed, "UnwindInformation")[0], "RuntimeFunction") if blocks(parsed, "UnwindInformation") else []:
        begin = int(field(f, "StartAddress").strip("()"), 16)
        end = int(field(f, "EndAddress").strip("()"), 16)
        unwind = int(field(f, "UnwindInfoAddress").strip("()"), 16)
        table.append((begin, end, unwind))
        info = blocks(f, "UnwindInfo")[0]
        flags = [b for b in info if isinstance(b, list) and b[0].startswith("Flags")]
        register = field(info, "FrameRegister")
        codes = []
        for block in blocks(info, "UnwindCodes"):
            for key, value in block:
                codes.append((int(key, 16), their_code(value)))
        handler = field(info, "Handler")
        functions[begin] = {
            "end": end, "unwind": unwind, "version": int(field(info, "Version")),
            "flags": int(re.search(r"0x[0-9A-Fa-f]+", flags[0][0]).group(0), 16) if flags else 0,
            "count": int(field(info, "UnwindCodeCount")), "prolog": int(field(info, "PrologSize")),
            "frame": None if register == "-" else (register.split()[0].lower(), int(field(info, "FrameOffset"), 16)),
            "codes": codes, "handler": int(handler.strip("()").split()[0], 16) if handler else None,
        }
    return table, functions


def compare_unwind(name, ours):
    table, functions = unwind_ours(ours)
    their_table, their_functions = unwind_theirs(name)
    if table != their_table:
        fail(name, f"function table {table}, llvm-readobj {their_table}")
    if functions != their_functions:
        diff = {k: (functions.get(k), their_functions.get(k)) for k in set(functions) | set(their_functions)
                if functions.get(k) != their_functions.get(k)}
        fail(name, f"unwind information differs from llvm-readobj --unwind: {diff}")
    if "warning" in ours:
        fail(name, "the dump warns of corrupt unwind data")


# ---------------------------------------------------------------------------------------------------------------
# Base relocations and resources


def relocs_ours(text):
    rows = []
    for page, body in re.findall(r"^Virtual Address: ([0-9a-f]{8}) Chunk size.*\n((?:\treloc.*\n)*)", text, re.M):
        for offset, place, kind in re.findall(r"offset +([0-9a-f]+) \[ *([0-9a-f]+)\] (\w+)", body):
            if kind != "ABSOLUTE":
                rows.append((int(place, 16), kind))
    return rows


def relocs_theirs(name):
    parsed = parse_readobj(run("llvm-readobj", "--coff-basereloc", path(name)))
    rows = []
    for r in blocks(blocks(parsed, "BaseReloc")[0], "Entry") if blocks(parsed, "BaseReloc") else []:
        if field(r, "Type") != "ABSOLUTE":
            rows.append((int(field(r, "Address"), 16), field(r, "Type")))
    return rows


def resources_ours(text):
    """Each leaf of the dump with its path of names and ids, its RVA, size and code page."""
    leaves, path_ = [], {}
    for line in text.split("The .rsrc Resource Directory section:")[-1].splitlines():
        entry = re.match(r"^[0-9a-f]{3} ( *) Entry: (?:ID: (0x[0-9a-f]+)|name: \[val: [0-9a-f]+ len \d+\]: (.*)), Value",
                         line)
        if entry:
            path_[len(entry[1])] = int(entry[2], 16) if entry[2] else entry[3]
            continue
        leaf = re.match(r"^[0-9a-f]{3} ( *)  Leaf: Addr: (0x[0-9a-f]+), Size: (0x[0-9a-f]+), Codepage: (\d+)", line)
        if leaf:
            leaves.append((tuple(path_[k] for k in sorted(path_) if k <= len(leaf[1])), int(leaf[2], 16),
                           int(leaf[3], 16), int(leaf[4])))
    return sorted(leaves, key=str)


def resources_theirs(name):
    text = run("llvm-readobj", "--coff-resources", path(name))
    leaves, stack = [], []
    for line in text.splitlines():
        s = line.strip()
        m = re.match(r"^(Type|Name|Language): (?:.*\(ID (\d+)\)|(\S+)) \[$", s)
        if m:
            depth = ["Type", "Name", "Language"].index(m[1])
            del stack[depth:]
            stack.append(int(m[2]) if m[2] else m[3])
        elif s.startswith("DataRVA:"):
            rva = int(s.split()[1], 16)
        elif s.startswith("DataSize:"):
            size = int(s.split()[1])
        elif s.startswith("Codepage:"):
            leaves.append((tuple(stack), rva, size, int(s.split()[1])))
    return sorted(leaves, key=str)


counts = {"imports": 0, "exports": 0, "relocations": 0, "functions": 0}
for name in images:
    ours = ours_of(name)
    theirs = run("llvm-objdump", "-p", path(name))
    counts["imports"] += len(imports_ours(ours))
    counts["exports"] += len(exports_ours(ours)[1])
    counts["relocations"] += len(relocs_ours(ours))
    counts["functions"] += len(unwind_ours(ours)[1])
    compare_headers(name, ours, theirs)
    if imports_ours(ours) != imports_theirs(theirs):
        fail(name, f"imports {imports_ours(ours)}, llvm-objdump {imports_theirs(theirs)}")
    if exports_ours(ours) != exports_theirs(theirs):
        fail(name, f"exports {exports_ours(ours)}, llvm-objdump {exports_theirs(theirs)}")
    if relocs_ours(ours) != relocs_theirs(name):
        fail(name, f"base relocations {relocs_ours(ours)}, llvm-readobj {relocs_theirs(name)}")
    if "x86_64" in name:
        compare_unwind(name, ours)
    if name.startswith("m-"):
        if resources_ours(ours) != resources_theirs(name) or not resources_ours(ours):
            fail(name, f"resources {resources_ours(ours)}, llvm-readobj {resources_theirs(name)}")
        rewritten = name.replace(".", "-rsrc.")
        subprocess.run([COPY, "--rewrite-resources", path(name), path(rewritten)], check=True)
        again = ours_of(rewritten)
        if resources_ours(again) != resources_theirs(rewritten):
            fail(rewritten, f"resources {resources_ours(again)}, llvm-readobj {resources_theirs(rewritten)}")
        strip = lambda leaves: [(p, s, c) for p, _, s, c in leaves]
        if strip(resources_ours(again)) != strip(resources_ours(ours)):
            fail(rewritten, "the rewritten tree holds other resources")
        if "Corrupt" in again or "WARNING" in again:
            fail(rewritten, "the dump finds the rewritten tree corrupt")

# Each kind of table was met, so that the comparisons above compared something.
for kind, count in counts.items():
    if count == 0:
        fail(kind, "none found in the dumps")
checks.finish(f"{len(images)} images dumped: {counts}")
