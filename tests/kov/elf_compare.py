#!/usr/bin/python3
"""Builds ELF files with clang and ld.lld for several machines and compares what the object-file library reads
(printed by kov_elf_dump) with pyelftools and llvm-readelf: format, entry, sections with load addresses, symbols,
dynamic symbols with versions, relocations and build ids."""

import json
import math
import os
import shutil
import struct
import subprocess
import sys

SKIP = 77

try:
    from elftools.elf.elffile import ELFFile
    from elftools.elf.sections import SymbolTableSection
    from elftools.elf.relocation import RelocationSection
    from elftools.elf.enums import ENUM_ST_INFO_BIND, ENUM_ST_INFO_TYPE
except ImportError:
    print("pyelftools is not installed; skipping")
    sys.exit(SKIP)

TOOLS = ["clang", "ld.lld", "llvm-objcopy", "llvm-readelf"]
for tool in TOOLS:
    if shutil.which(tool) is None:
        print(f"{tool} not found; skipping")
        sys.exit(SKIP)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from elf_corpus import read_kov_dump, LIBRARY, LINKER_SCRIPT, PROGRAM, VERSION_SCRIPT  # noqa: E402

DUMP = sys.argv[1]
WORK = sys.argv[2]
os.makedirs(WORK, exist_ok=True)

TARGETS = [
    # (clang target, expected vector name or None for "a generic vector of the right class and order")
    ("aarch64-linux", "elf64-littleaarch64"),
    ("aarch64_be-linux", "elf64-bigaarch64"),
    ("arm-linux-eabi", None),
    ("armeb-linux-eabi", None),
    ("x86_64-linux", None),
    ("i386-linux", None),
    ("riscv32-linux", None),
    ("riscv64-linux", None),
]





failures = []


def fail(name, message):
    failures.append(f"{name}: {message}")


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


def build(target):
    base = os.path.join(WORK, target)
    src = base + ".c"
    lib_src = base + "-lib.c"
    with open(src, "w") as f:
        f.write(PROGRAM)
    with open(lib_src, "w") as f:
        f.write(LIBRARY)
    vs = base + ".map"
    with open(vs, "w") as f:
        f.write(VERSION_SCRIPT)
    ls = base + ".ld"
    with open(ls, "w") as f:
        f.write(LINKER_SCRIPT)
    outputs = []
    cflags = ["clang", f"--target={target}", "-O1", "-ffreestanding", "-fno-asynchronous-unwind-tables"]
    run(cflags + ["-c", src, "-o", base + ".o"])
    outputs.append(base + ".o")
    # 32-bit Arm reaches thread-local data through a runtime helper; any address serves a file that never runs.
    extra = ["--defsym=__aeabi_read_tp=_start"] if target.startswith("arm") else []
    run(["ld.lld", "-static", "--build-id=sha1", base + ".o", "-o", base + ".exe"] + extra)
    outputs.append(base + ".exe")
    run(["ld.lld", "-static", "-T", ls, base + ".o", "-o", base + "-lma.exe"] + extra)
    outputs.append(base + "-lma.exe")
    run(cflags + ["-fPIC", "-c", lib_src, "-o", base + "-lib.o"])
    run(["ld.lld", "-shared", "--version-script", vs, "-soname", "libt.so", base + "-lib.o", "-o", base + ".so"])
    outputs.append(base + ".so")
    # The build id travels in the project's own note owner; give the executable one with known bytes.
    desc = bytes(range(1, 21))
    note = struct.pack("<III" if "be" not in target and "eb" not in target else ">III", 4, len(desc), 3)
    note += b"ZUL\0" + desc
    note_file = base + ".note"
    with open(note_file, "wb") as f:
        f.write(note)
    run(["llvm-objcopy", "--add-section", f".note.zul.build-id={note_file}", base + ".exe", base + "-id.exe"])
    outputs.append(base + "-id.exe")
    return outputs


def kov_read(path):
    got, error = read_kov_dump(DUMP, path)
    if error is not None:
        fail(path, error)
    return got


def log2_align(a):
    return 0 if a <= 1 else math.ceil(math.log2(a))


def expected_flags(sec):
    sh_flags = sec["sh_flags"]
    f = 0
    if sec["sh_type"] == "SHT_NOBITS":
        if sh_flags & 2:
            f |= 0x1
    else:
        f |= 0x100
        if sec["sh_type"] == "SHT_GROUP":
            f |= 0x2000000
        if sh_flags & 2:
            f |= 0x3
    if not sh_flags & 1:
        f |= 0x8
    if sh_flags & 4:
        f |= 0x10
    elif f & 0x2:
        f |= 0x20
    if sh_flags & 0x10:
        f |= 0x800000
    if sh_flags & 0x20:
        f |= 0x1000000
    if sh_flags & 0x400:
        f |= 0x400
    if sh_flags & 0x80000000:
        f |= 0x8000
    return f


def expected_lma(elf, sec):
    """The load address rule: the physical address of the program header that holds the section."""
    vma = sec["sh_addr"]
    phdrs = list(elf.iter_segments())
    if not any(p["p_paddr"] for p in phdrs) and sum(1 for p in phdrs if p["p_type"] == "PT_LOAD" and p["p_memsz"]) > 1:
        return vma
    tls = bool(sec["sh_flags"] & 0x400)
    lma = vma
    loaded = sec["sh_type"] != "SHT_NOBITS"
    for p in phdrs:
        if not ((p["p_type"] == "PT_LOAD" and not tls) or (p["p_type"] == "PT_TLS" and tls)):
            continue
        if loaded and not (p["p_offset"] <= sec["sh_offset"] and sec["sh_offset"] - p["p_offset"] + sec["sh_size"] <= p["p_filesz"]):
            continue
        if not (p["p_vaddr"] <= vma and vma - p["p_vaddr"] + sec["sh_size"] <= p["p_memsz"]):
            continue
        lma = p["p_paddr"] + (sec["sh_offset"] - p["p_offset"] if loaded else vma - p["p_vaddr"])
        if vma + sec["sh_size"] <= p["p_vaddr"] + p["p_memsz"]:
            break
    return lma


# Symbol bindings and types, and section types, by their ELF numbers (pyelftools spells some of them in a
# vendor form): unique global binding 10, indirect-function type 10, version sections 0x6ffffffd-0x6fffffff.
BIND_UNIQUE = 10
TYPE_INDIRECT_FUNCTION = 10
SHT_VERSION_DEFINITIONS, SHT_VERSION_NEEDS, SHT_VERSION_SYMBOLS = 0x6ffffffd, 0x6ffffffe, 0x6fffffff


def enum_number(enum, value):
    return value if isinstance(value, int) else enum.get(value, -1)


def raw_section_type(elf, index):
    """The sh_type word of section `index`, read from the file itself."""
    elf.stream.seek(elf["e_shoff"] + index * elf["e_shentsize"] + 4)
    return int.from_bytes(elf.stream.read(4), "little" if elf.little_endian else "big")


def section_of_type(elf, sh_type):
    return next((s for i, s in enumerate(elf.iter_sections()) if raw_section_type(elf, i) == sh_type), None)


def symbol_flags(sym):
    bind, typ, shndx = sym["st_info"]["bind"], sym["st_info"]["type"], sym["st_shndx"]
    f = 0
    if bind == "STB_LOCAL":
        f |= 0x1
    elif bind == "STB_GLOBAL" and shndx not in ("SHN_UNDEF", "SHN_COMMON"):
        f |= 0x2
    elif bind == "STB_WEAK":
        f |= 0x80
    elif enum_number(ENUM_ST_INFO_BIND, bind) == BIND_UNIQUE:
        f |= 0x800000
    f |= {"STT_OBJECT": 0x10000, "STT_FUNC": 0x8, "STT_SECTION": 0x1000104, "STT_FILE": 0x4004,
          "STT_COMMON": 0x10040, "STT_TLS": 0x40000}.get(typ, 0)
    if enum_number(ENUM_ST_INFO_TYPE, typ) == TYPE_INDIRECT_FUNCTION:
        f |= 0x400000
    return f


def section_name_of(elf, shndx):
    if shndx == "SHN_UNDEF":
        return "*UND*"
    if shndx == "SHN_ABS":
        return "*ABS*"
    if shndx == "SHN_COMMON":
        return "*COM*"
    return elf.get_section(shndx).name


def compare_symbols(name, elf, table, got, linked, dynamic, aarch64=False):
    syms = list(table.iter_symbols())[1:]
    if len(syms) != len(got):
        fail(name, f"{table.name}: {len(got)} symbols read, {len(syms)} in the file")
        return
    for s, g in zip(syms, got):
        shndx = s["st_shndx"]
        sname = s.name
        if not sname and s["st_info"]["type"] == "STT_SECTION":
            sname = elf.get_section(shndx).name
        sec_name = section_name_of(elf, shndx)
        value = s["st_value"]
        if linked and isinstance(shndx, int):
            value -= elf.get_section(shndx)["sh_addr"]
        checks = [("name", g["name"], sname), ("section", g["section"], sec_name),
                  ("value", int(g["value"], 16), value & 0xffffffffffffffff)]
        if not dynamic:
            want_flags = symbol_flags(s)
            # AArch64 mapping symbols of relocatable objects are kept through a strip.
            if aarch64 and not linked and (sname in ("$x", "$d") or sname.startswith(("$x.", "$d."))):
                want_flags |= 0x20
            checks.append(("flags", int(g["flags"], 16), want_flags))
        for what, have, want in checks:
            if have != want:
                fail(name, f"symbol {sname}: {what} {have!r} != {want!r}")


def version_texts(elf):
    """Version text of each dynamic symbol (the library's convention: empty for index 0, Base only when asked)."""
    versym = section_of_type(elf, SHT_VERSION_SYMBOLS)
    verdef = section_of_type(elf, SHT_VERSION_DEFINITIONS)
    verneed = section_of_type(elf, SHT_VERSION_NEEDS)
    if versym is None or (verdef is None and verneed is None):
        return None
    names = {}
    base_first = False
    if verdef is not None:
        for i, (vd, auxes) in enumerate(verdef.iter_versions()):
            aux = next(iter(auxes), None)
            names[vd["vd_ndx"]] = aux.name if aux else ""
            if i == 0 and vd["vd_flags"] & 1:
                base_first = True
    if verneed is not None:
        for vn, auxes in verneed.iter_versions():
            for a in auxes:
                names[a["vna_other"]] = a.name
    out = []
    dynsym = elf.get_section_by_name(".dynsym")
    for i, s in enumerate(dynsym.iter_symbols()):
        if i == 0:
            continue
        raw = versym.get_symbol(i)["ndx"]
        idx = raw if isinstance(raw, int) else {"VER_NDX_LOCAL": 0, "VER_NDX_GLOBAL": 1}[raw]
        hidden = bool(idx & 0x8000)
        idx &= 0x7fff
        if idx == 0 or (idx == 1 and (verdef is None or base_first)):
            text = ""
        else:
            text = names.get(idx, "<corrupt>")
            if text == s.name:
                text = ""
        out.append((s.name, text, hidden))
    return out


def compare(path, expected_vector, target):
    name = os.path.basename(path)
    got = kov_read(path)
    if got is None:
        return
    if "error" in got:
        fail(name, f"not opened: {got['error']}")
        return
    with open(path, "rb") as f:
        elf = ELFFile(f)
        bits = elf.elfclass
        big = not elf.little_endian
        if expected_vector is not None:
            if got["format"] != expected_vector:
                fail(name, f"format {got['format']} != {expected_vector}")
        elif not got["format"].startswith(f"elf{bits}-") or ("big" in got["format"]) != big or "aarch64" in got["format"]:
            fail(name, f"format {got['format']} is not an ELF{bits} {'big' if big else 'little'}-endian vector")
        if int(got["start"], 16) != elf["e_entry"]:
            fail(name, f"start {got['start']} != {elf['e_entry']:#x}")
        linked = elf["e_type"] in ("ET_EXEC", "ET_DYN")
        by_name = {}
        for s in got["sections"]:
            by_name.setdefault(s["name"], s)
        for sec in elf.iter_sections():
            t = sec["sh_type"]
            if t in ("SHT_NULL", "SHT_SYMTAB", "SHT_STRTAB", "SHT_SYMTAB_SHNDX") or not sec.name:
                if t != "SHT_STRTAB" or sec.name not in (".dynstr",):
                    continue
            if t in ("SHT_REL", "SHT_RELA") and not linked:
                continue
            g = by_name.get(sec.name)
            if g is None:
                fail(name, f"section {sec.name} missing")
                continue
            want = {"vma": sec["sh_addr"], "size": sec["sh_size"], "filepos": sec["sh_offset"],
                    "lma": expected_lma(elf, sec) if sec["sh_flags"] & 2 else sec["sh_addr"]}
            for k, v in want.items():
                if int(g[k], 16) != v:
                    fail(name, f"section {sec.name}: {k} {g[k]} != {v:#x}")
            if g["align"] != log2_align(sec["sh_addralign"]):
                fail(name, f"section {sec.name}: align {g['align']} != {log2_align(sec['sh_addralign'])}")
            flags = int(g["flags"], 16) & 0x0180ff3f
            want_flags = expected_flags(sec) & 0x0180ff3f
            if not linked and any(r["sh_info"] == elf.get_section_index(sec.name)
                                  for r in elf.iter_sections() if r["sh_type"] in ("SHT_REL", "SHT_RELA")):
                want_flags |= 0x4
            if flags != want_flags:
                fail(name, f"section {sec.name}: flags {flags:#x} != {want_flags:#x}")
        symtab = elf.get_section_by_name(".symtab")
        if isinstance(symtab, SymbolTableSection):
            compare_symbols(name, elf, symtab, got["symbols"], linked, False, expected_vector is not None)
        dynsym = elf.get_section_by_name(".dynsym")
        if isinstance(dynsym, SymbolTableSection):
            compare_symbols(name, elf, dynsym, got["dynamic_symbols"], linked, True)
            texts = version_texts(elf)
            if texts is not None:
                for (sname, text, hidden), g in zip(texts, got["dynamic_symbols"]):
                    if g["version"] != text or bool(g["hidden"]) != hidden:
                        fail(name, f"dynamic symbol {sname}: version {g['version']!r}/{g['hidden']} != {text!r}/{hidden}")
        if not linked:
            want_relocs = []
            for rs in elf.iter_sections():
                if not isinstance(rs, RelocationSection):
                    continue
                tsec = elf.get_section(rs["sh_info"])
                syms = elf.get_section(rs["sh_link"])
                for r in rs.iter_relocations():
                    si = r["r_info_sym"]
                    if si == 0:
                        sname = "*ABS*"
                    else:
                        s = syms.get_symbol(si)
                        sname = s.name or (elf.get_section(s["st_shndx"]).name if isinstance(s["st_shndx"], int) else "")
                    addend = r["r_addend"] if r.is_RELA() else 0
                    want_relocs.append((tsec.name, r["r_offset"], r["r_info_type"], sname, addend & 0xffffffffffffffff))
            have_relocs = [(r["section"], int(r["address"], 16), r["type"], r["symbol"], int(r["addend"], 16))
                           for r in got["relocs"]]
            aarch64 = expected_vector is not None
            if aarch64:
                if sorted(have_relocs) != sorted(want_relocs):
                    fail(name, f"relocations differ:\n  read {sorted(have_relocs)}\n  file {sorted(want_relocs)}")
            else:
                # Generic vectors describe every relocation as UNKNOWN: compare place, symbol and addend only.
                strip = lambda rs: sorted((a, b, d, e) for a, b, c, d, e in rs)
                if strip(have_relocs) != strip(want_relocs):
                    fail(name, f"relocations differ:\n  read {strip(have_relocs)}\n  file {strip(want_relocs)}")
        if path.endswith("-id.exe"):
            if got["build_id"] != bytes(range(1, 21)).hex():
                fail(name, f"build id {got['build_id']!r}")
            readelf = run(["llvm-readelf", "-n", path]).stdout
            if "ZUL" not in readelf:
                fail(name, "llvm-readelf does not show the ZUL note")


checked = 0
for target, vector in TARGETS:
    try:
        files = build(target)
    except subprocess.CalledProcessError as e:
        fail(target, f"building the fixtures failed: {e.stderr}")
        continue
    for path in files:
        compare(path, vector, target)
        checked += 1

for line in failures:
    print("FAIL", line)
print(f"{checked} files compared, {len(failures)} differences")
sys.exit(1 if failures else 0)
