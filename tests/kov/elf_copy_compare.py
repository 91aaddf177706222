#!/usr/bin/python3
"""Copies a corpus of ELF files made here by clang and ld.lld (objects with debug information, static programs,
shared libraries with versions, programs with notes, properties and unusual segments) with kov_elf_copy, and checks
that each copy reads back through the library as the original does (kov_elf_dump), that llvm-readelf shows the same
headers, sections, segments, symbols, relocations, notes and versions, and that copied objects link with ld.lld to
the same bytes as the originals.

Documented differences that the comparison allows:
- non-allocated sections may come in another order and at other offsets, and the copy always writes ".symtab",
  ".strtab" and ".shstrtab" last (an original may share one string table for names and symbols);
- a symbol of a thread-local section is written as STT_TLS, whatever type it had;
- without a machine back end (every target but AArch64) a relocation section of a program (".rela.plt") links to
  ".plt" by name rather than to ".got.plt";
- sections of a relocatable object may lie at other offsets (its group sections come first);
- an ELF32 symbol hash section of type 0x6ffffff6 (the ".zul.hash" kind) has entry size 4, and every relocation
  section has the info-link flag;
- a load segment without file contents has its offset within the first page;
- a program whose segments the writer rebuilds (--rebuild-segments) may group sections into other load segments,
  but every section keeps its address and every TLS and note segment its extent.
Usage: elf_copy_compare.py COPY DUMP WORKDIR
"""

import concurrent.futures
import functools
import json
import os
import re
import shutil
import struct
import subprocess
import sys

SKIP = 77
TOOLS = ["clang", "ld.lld", "llvm-objcopy", "llvm-readelf"]
for tool in TOOLS:
    if shutil.which(tool) is None:
        print(f"{tool} not found; skipping")
        sys.exit(SKIP)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from elf_corpus import read_kov_dump, LIBRARY, LINKER_SCRIPT, VERSION_SCRIPT, PROGRAM as BASE_PROGRAM  # noqa: E402

COPY, DUMP, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(WORK, exist_ok=True)

TARGETS = ["aarch64-linux", "aarch64_be-linux", "arm-linux-eabi", "armeb-linux-eabi", "x86_64-linux", "i386-linux",
           "riscv32-linux", "riscv64-linux"]

# The corpus program, with a group section whose member has relocations.
PROGRAM = BASE_PROGRAM + r"""
__asm__(".section .data.grouped,\"awG\",%progbits,grouped_sig,comdat\n"
        ".globl grouped_sig\ngrouped_sig:\n.long 7\n.long counter\n.previous");
"""

# No thread-local data: its relinked copy must equal the original byte for byte, symbol table included.
PLAIN = r"""
int value = 3;
const char text[] = "plain";
static int twice(int x) { return x * 2; }
int entry(int x) { return twice(x) + value + text[0]; }
void _start(void) { for (;;) value = entry(value); }
"""




failures = []
checked = []


def fail(name, message):
    failures.append(f"{name}: {message}")


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


def write(path, text):
    with open(path, "w") as f:
        f.write(text)
    return path


def big_endian(target):
    return "_be" in target or "eb" in target


def zul_note(target, note_type, desc):
    fmt = ">III" if big_endian(target) else "<III"
    return struct.pack(fmt, 4, len(desc), note_type) + b"ZUL\0" + desc


def property_note(target, bits64):
    """A ZUL program-property note: a stack size and an AND-range feature word."""
    e = ">" if big_endian(target) else "<"
    align = 8 if bits64 else 4
    props = struct.pack(e + "II", 1, align) + (struct.pack(e + "Q", 0x20000) if bits64 else struct.pack(e + "I", 0x20000))
    word = struct.pack(e + "III", 0xb0000001, 4, 5)
    props += word + b"\0" * ((-len(word)) % align)
    return zul_note(target, 5, props)


def build(target):
    base = os.path.join(WORK, target)
    bits64 = "64" in target
    outputs = []
    src = write(base + ".c", PROGRAM)
    plain = write(base + "-plain.c", PLAIN)
    lib = write(base + "-lib.c", LIBRARY)
    vs = write(base + ".map", VERSION_SCRIPT)
    ls = write(base + ".ld", LINKER_SCRIPT)
    cflags = ["clang", f"--target={target}", "-O1", "-ffreestanding", "-fno-addrsig", "-fno-asynchronous-unwind-tables"]
    # ld.lld cannot link big-endian 32-bit Arm objects with DWARF 5 debug information: those go without.
    debug = [] if target.startswith("armeb") else ["-g"]
    run(cflags + debug + ["-ffunction-sections", "-c", src, "-o", base + ".o"])
    run(cflags + ["-c", plain, "-o", base + "-plain.o"])
    outputs += [base + ".o", base + "-plain.o"]
    extra = ["--defsym=__aeabi_read_tp=_start"] if target.startswith("arm") else []
    run(["ld.lld", "-static", "--build-id=sha1", base + ".o", "-o", base + ".exe"] + extra)
    run(["ld.lld", "-static", "-z", "separate-code", base + ".o", "-o", base + "-separate.exe"] + extra)
    run(["ld.lld", "-static", "--no-rosegment", "-z", "execstack", base + ".o", "-o", base + "-rwx.exe"] + extra)
    run(["ld.lld", "-static", "-T", ls, base + ".o", "-o", base + "-lma.exe"] + extra)
    outputs += [base + ".exe", base + "-separate.exe", base + "-rwx.exe", base + "-lma.exe"]
    run(cflags + ["-fPIC", "-c", lib, "-o", base + "-lib.o"])
    run(["ld.lld", "-shared", "--version-script", vs, "-soname", "libt.so", base + "-lib.o", "-o", base + ".so"])
    outputs.append(base + ".so")
    run(["ld.lld", "--dynamic-linker=/lib/ld.so.1", base + "-plain.o", base + ".so", "-o", base + "-dyn.exe"])
    outputs.append(base + "-dyn.exe")
    notes = base + ".notes"
    with open(notes, "wb") as f:
        f.write(zul_note(target, 3, bytes(range(1, 21))))
    props = base + ".props"
    with open(props, "wb") as f:
        f.write(property_note(target, bits64))
    run(["llvm-objcopy", "--add-section", f".note.zul.build-id={notes}", "--add-section",
         f".note.zul.property={props}", "--add-section", f".note.ZUL-stack={os.devnull}", base + ".o",
         base + "-notes.o"])
    outputs.append(base + "-notes.o")
    return outputs


@functools.lru_cache(maxsize=None)
def readelf(path, *options):
    p = subprocess.run(["llvm-readelf", *options, path], capture_output=True, text=True)
    return p.stdout.replace(path, "FILE").splitlines()


def is_object(path):
    return any("REL (Relocatable file)" in l for l in readelf(path, "-h"))


# The section type of the symbol hash table that the ".zul.hash" section holds.
SHT_ZUL_HASH = 0x6ffffff6


@functools.lru_cache(maxsize=None)
def section_types(path):
    """The sh_type word of every section by index, read from the file's own section headers."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 0x34 or data[:4] != b"\x7fELF":
        return {}
    e = "<" if data[5] == 1 else ">"
    if data[4] == 2:
        (shoff,) = struct.unpack_from(e + "Q", data, 0x28)
        shentsize, shnum = struct.unpack_from(e + "HH", data, 0x3a)
        size_at, size_format = 0x20, "Q"
    else:
        (shoff,) = struct.unpack_from(e + "I", data, 0x20)
        shentsize, shnum = struct.unpack_from(e + "HH", data, 0x2e)
        size_at, size_format = 0x14, "I"
    if shoff == 0 or shentsize == 0:
        return {}
    if shnum == 0 and shoff + shentsize <= len(data):
        (shnum,) = struct.unpack_from(e + size_format, data, shoff + size_at)
    types = {}
    for i in range(shnum):
        at = shoff + i * shentsize
        if at + 8 > len(data):
            break
        (types[i],) = struct.unpack_from(e + "I", data, at + 4)
    return types


@functools.lru_cache(maxsize=None)
def sections(path):
    """Section rows by name: type, address, size, entry size, flags, link and info by name, alignment."""
    rows = {}
    names = {}
    relocatable = is_object(path)
    types = section_types(path)
    lines = readelf(path, "-S", "-W")
    pattern = re.compile(r"\s*\[\s*(\d+)\]\s+(\S*)\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+"
                         r"(\S*)\s+(\d+)\s+(\d+)\s+(\d+)$")
    parsed = []
    for line in lines:
        m = pattern.match(line)
        if m:
            parsed.append(m.groups())
            names[int(m.group(1))] = m.group(2)
    for (index, name, typ, addr, off, size, es, flg, lk, inf, al) in parsed:
        if index == "0":
            continue
        link = names.get(int(lk), lk) if lk != "0" else ""
        relocations = typ in ("REL", "RELA")
        info = names.get(int(inf), inf) if "I" in flg or relocations else inf
        if relocations:
            flg = flg.replace("I", "")
        placed = "A" in flg and not relocatable
        if types.get(int(index)) == SHT_ZUL_HASH and len(addr) == 8:
            es = "04"
        rows[name] = {"type": typ, "addr": addr, "off": off if placed else None, "size": size, "es": es,
                      "flags": flg, "link": link, "info": info, "align": al}
    return rows


def symbol_rows(path, option):
    """Symbol rows with section names in place of indices; TLS-section symbols are written as TLS."""
    names = {}
    for line in readelf(path, "-S", "-W"):
        m = re.match(r"\s*\[\s*(\d+)\]\s+(\S+)", line)
        if m:
            names[m.group(1)] = m.group(2)
    tls_sections = {n for n, r in sections(path).items() if "T" in r["flags"]}
    rows = []
    for line in readelf(path, option, "-W"):
        m = re.match(r"\s*\d+:\s+([0-9a-f]+)\s+(\d+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s*(.*)$", line)
        if not m:
            continue
        value, size, typ, bind, vis, ndx, name = m.groups()
        section = names.get(ndx, ndx)
        if section in tls_sections and typ == "NOTYPE":
            typ = "TLS"
        rows.append((value, size, typ, bind, vis, section, name))
    return rows


def reloc_rows(path):
    rows = []
    current = None
    for line in readelf(path, "-r", "-W"):
        m = re.match(r"Relocation section '(\S+)'", line)
        if m:
            current = re.sub(r"^\.rela?", "", m.group(1))
            continue
        m = re.match(r"([0-9a-f]{8,16})\s+([0-9a-f]+)\s+(\S+)\s+(.*)$", line)
        if m and current is not None:
            rows.append((current, m.group(1), m.group(3), m.group(4).strip()))
    return sorted(rows)


def header_rows(path):
    skip = ("Start of section headers", "Number of section headers", "Section header string table index")
    return [l for l in readelf(path, "-h") if not l.strip().startswith(skip)]


def segment_rows(path):
    """Program headers, and the segment mapping without the sections outside all segments."""
    rows = []
    for line in readelf(path, "-l", "-W"):
        if line.strip().startswith("None"):
            continue
        m = re.match(r"(\s*LOAD\s+)0x[0-9a-f]+(\s+\S+\s+\S+\s+0x0+\s.*)$", line)
        rows.append(m.group(1) + "(no contents)" + m.group(2) if m else line)
    return rows


def compare_sections(name, a, b, generic):
    sa, sb = sections(a), sections(b)
    own_tables = {".symtab", ".strtab", ".shstrtab"}
    for sec, row in sa.items():
        if sec in own_tables:
            continue
        other = sb.get(sec)
        if other is None:
            fail(name, f"section {sec} missing from the copy")
            continue
        for key in row:
            want, have = row[key], other[key]
            if key == "info" and generic and sec.startswith(".rel") and sec.endswith(".plt"):
                continue
            if want != have:
                fail(name, f"section {sec}: {key} {have!r} != {want!r}")
    for sec in sb:
        if sec not in sa and sec not in own_tables:
            fail(name, f"section {sec} only in the copy")


def compare_exact(name, what, want, have):
    if want != have:
        import difflib
        diff = "\n".join(list(difflib.unified_diff(want, have, lineterm=""))[:30])
        fail(name, f"{what} differs:\n{diff}")


def kov_dump(path):
    got, error = read_kov_dump(DUMP, path)
    if error is not None:
        fail(path, error)
    return got


def comparable_dump(d):
    """What the library reads, without the file positions of non-allocated sections and the writer's own tables."""
    out = dict(d)
    secs = []
    for s in d.get("sections", []):
        s = dict(s)
        if int(s["flags"], 16) & 0x1 == 0:
            s.pop("filepos", None)
        secs.append(s)
    if d.get("relocatable"):
        for s in secs:
            s.pop("filepos", None)
    out["sections"] = sorted(secs, key=lambda s: (s["name"], s["vma"]))
    tls = {s["name"] for s in secs if int(s["flags"], 16) & 0x400}
    syms = []
    for s in d.get("symbols", []):
        s = dict(s)
        if s["section"] in tls:
            s["flags"] = hex(int(s["flags"], 16) | 0x40000)
        syms.append(s)
    out["symbols"] = syms
    return out


def copy(src, dst, *options):
    p = subprocess.run([COPY, *options, src, dst], capture_output=True, text=True)
    if p.returncode != 0:
        fail(os.path.basename(src), f"copy failed: {p.stderr.strip()}")
        return False
    return True


def check_copy(path, target):

    name = os.path.basename(path)
    dst = path + ".copy"
    if not copy(path, dst):
        return None
    checked.append(path)
    generic = not target.startswith("aarch64")
    compare_exact(name, "file header", header_rows(path), header_rows(dst))
    compare_sections(name, path, dst, generic)
    compare_exact(name, "program headers", segment_rows(path), segment_rows(dst))
    compare_exact(name, "symbols", symbol_rows(path, "-s"), symbol_rows(dst, "-s"))
    compare_exact(name, "dynamic symbols", symbol_rows(path, "--dyn-syms"), symbol_rows(dst, "--dyn-syms"))
    compare_exact(name, "relocations", reloc_rows(path), reloc_rows(dst))
    compare_exact(name, "notes", readelf(path, "-n"), readelf(dst, "-n"))
    compare_exact(name, "versions", readelf(path, "-V"), readelf(dst, "-V"))
    groups = lambda p: [re.sub(r"\[\s*\d+\]", "[]", l) for l in readelf(p, "--section-groups")]
    compare_exact(name, "section groups", groups(path), groups(dst))
    a, b = kov_dump(path), kov_dump(dst)
    if a is not None and b is not None:
        a["relocatable"] = b["relocatable"] = is_object(path)
        a, b = comparable_dump(a), comparable_dump(b)
        for key in sorted(set(a) | set(b)):
            if a.get(key) != b.get(key):
                fail(name, f"library reads {key} differently from the copy")
    return dst


def check_relink(obj, target):
    """A copied object links to the same program as the original."""
    name = os.path.basename(obj)
    extra = ["--defsym=__aeabi_read_tp=_start"] if target.startswith("arm") else []
    copied = obj + ".copy"
    a, b = obj + ".linked", copied + ".linked"
    try:
        run(["ld.lld", "-static", obj, "-o", a] + extra)
        run(["ld.lld", "-static", copied, "-o", b] + extra)
    except subprocess.CalledProcessError as e:
        if os.path.exists(a):
            fail(name, f"the copy does not link: {e.stderr.strip()}")
        return
    if "-plain" in obj:
        if open(a, "rb").read() != open(b, "rb").read():
            fail(name, "the copy links to other bytes")
        return
    # Symbols of thread-local sections change type in a copy; all that is loaded must stay the same.
    for f in (a, b):
        run(["llvm-objcopy", "--strip-all", f, f + ".stripped"])
    if open(a + ".stripped", "rb").read() != open(b + ".stripped", "rb").read():
        fail(name, "the copy links to another program")


def check_rebuilt_segments(path):
    """The writer's own segment map keeps every section at its address and the TLS and note segments whole."""
    name = os.path.basename(path) + " (rebuilt segments)"
    dst = path + ".rebuilt"
    if not copy(path, dst, "--rebuild-segments"):
        return
    def phdrs(p):
        rows = []
        for line in readelf(p, "-l", "-W"):
            m = re.match(r"\s*(\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(.{3})\s+0x([0-9a-f]+)", line)
            if m:
                rows.append(m.groups())
        return rows
    want, have = phdrs(path), phdrs(dst)
    # A program with an interpreter starts with PT_PHDR and PT_INTERP (after the ARM unwind index header, which the
    # ARM back end puts first), and keeps its dynamic segment and its unwind index segment.
    if any(r[0] == "INTERP" for r in want):
        leading = [r[0] for r in have if r[0] != "EXIDX"][:2]
        if leading != ["PHDR", "INTERP"] or [r[0] for r in have[:3]].count("EXIDX") > 1:
            fail(name, f"segments start {[r[0] for r in have[:3]]}, not PHDR and INTERP")
    for kind in ("TLS", "NOTE", "INTERP", "DYNAMIC", "EXIDX"):
        w = sorted((r[2], r[5]) for r in want if r[0] == kind)
        h = sorted((r[2], r[5]) for r in have if r[0] == kind)
        if w != h:
            fail(name, f"{kind} segments {h} != {w}")
    loads = [(int(r[2], 16), int(r[5], 16)) for r in have if r[0] == "LOAD"]
    for sec, row in sections(path).items():
        if "A" not in row["flags"] or int(row["size"], 16) == 0 or "T" in row["flags"] and row["type"] == "NOBITS":
            continue
        addr = int(row["addr"], 16)
        if not any(v <= addr < v + m for v, m in loads):
            fail(name, f"section {sec} at {addr:#x} is in no load segment")
    rebuilt = sections(dst)
    for sec, row in sections(path).items():
        if "A" in row["flags"] and rebuilt.get(sec, {}).get("addr") != row["addr"]:
            fail(name, f"section {sec} moved")


def check_removed_section(path):
    """Removing a section from a load segment rebuilds the program headers around the remaining sections."""
    name = os.path.basename(path) + " (without .rodata)"
    dst = path + ".removed"
    if not copy(path, dst, "--remove-section", ".rodata"):
        return
    for sec, row in sections(dst).items():
        if "A" not in row["flags"] or int(row["size"], 16) == 0:
            continue
        covered = False
        for line in readelf(dst, "-l", "-W"):
            m = re.match(r"\s*LOAD\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", line)
            if m and int(m.group(2), 16) <= int(row["addr"], 16) < int(m.group(2), 16) + int(m.group(5), 16):
                covered = True
        if not covered and not ("T" in row["flags"] and row["type"] == "NOBITS"):
            fail(name, f"section {sec} is in no load segment")


def check_target(target):
    try:
        files = build(target)
    except subprocess.CalledProcessError as e:
        fail(target, f"corpus not built: {e.stderr.strip()[:300]}")
        return
    for path in files:
        check_copy(path, target)
        if path.endswith(".o") and not path.endswith("-notes.o"):
            check_relink(path, target)
        if path.endswith(("-separate.exe", "-dyn.exe", "/" + target + ".exe")):
            check_rebuilt_segments(path)
        if path.endswith("/" + target + ".exe"):
            check_removed_section(path)


# The targets are independent: each is built and checked in a thread of its own (the work is in the tools).
with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
    list(pool.map(check_target, TARGETS))

for f in failures:
    print(f)
print(f"{max(len(checked) - len(failures), 0)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
