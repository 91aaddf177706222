#!/usr/bin/python3
"""Builds ELF files with clang, llvm-mc and ld.lld for several machines and compares what the object-file library
reads (printed by kov_elf_dump) with pyelftools and llvm-readelf: the vector each machine's back end wins with,
its architecture, entry, sections with load addresses, symbols, dynamic symbols with versions, relocations with
their description names, and build ids."""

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

TOOLS = ["clang", "ld.lld", "llvm-mc", "llvm-objcopy", "llvm-readelf"]
for tool in TOOLS:
    if shutil.which(tool) is None:
        print(f"{tool} not found; skipping")
        sys.exit(SKIP)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from elf_corpus import read_kov_dump, LIBRARY, LINKER_SCRIPT, PROGRAM, VERSION_SCRIPT  # noqa: E402

DUMP = sys.argv[1]
WORK = sys.argv[2]
os.makedirs(WORK, exist_ok=True)

# One row per machine: clang target, expected vector, extra compiler flags, the kinds of files to make beyond the
# object and the plain program ("tls": thread-local data, "lma": a program whose data loads apart from where it
# runs, "so": a shared library), and assembly with more of its relocation types (assembled by llvm-mc).
ALL_KINDS = ("tls", "lma", "so")
TARGETS = [
    ("aarch64-linux", "elf64-littleaarch64", [], ALL_KINDS, None),
    ("aarch64_be-linux", "elf64-bigaarch64", [], ALL_KINDS, None),
    ("arm-linux-eabi", "elf32-littlearm", [], ALL_KINDS, "arm"),
    ("armeb-linux-eabi", "elf32-bigarm", [], ALL_KINDS, "arm"),
    ("thumbv7-linux-eabi", "elf32-littlearm", [], ALL_KINDS, None),
    # ld.lld cannot reach the big-endian Thumb unwind index from the split layout of the linker script.
    ("thumbv7eb-linux-eabi", "elf32-bigarm", [], ("tls", "so"), None),
    ("x86_64-linux", "elf64-x86-64", [], ALL_KINDS, None),
    ("x86_64-linux-gnux32", "elf32-x86-64", [], ALL_KINDS, None),
    ("i386-linux", "elf32-i386", [], ALL_KINDS, None),
    ("riscv32-linux", "elf32-littleriscv", [], ALL_KINDS, "riscv"),
    ("riscv64-linux", "elf64-littleriscv", [], ALL_KINDS, "riscv"),
    # AVR has neither thread-local storage nor shared libraries.
    ("avr", "elf32-avr", ["-mmcu=atmega2560"], ("lma",), "avr"),
]

# The architecture each back end gives its files (the 32-bit Arm machine comes from the build attributes).
ARCH_PREFIX = {"elf64-littleaarch64": "aarch64", "elf64-bigaarch64": "aarch64", "elf32-littlearm": "arm",
               "elf32-bigarm": "arm", "elf64-x86-64": "i386:x86-64", "elf32-x86-64": "i386:x64-32",
               "elf32-i386": "i386", "elf32-littleriscv": "riscv:rv32", "elf64-littleriscv": "riscv:rv64",
               "elf32-avr": "avr:6"}

ASSEMBLY = {
    "arm": """
.syntax unified
.text
.global af
.type af, %function
af: movw r0, #:lower16:counter
    movt r0, #:upper16:counter
    bl helper
    b helper
    blx tf
    ldr r1, =message
.thumb
.type tf, %function
tf: bl helper
    b.w helper
    movw r2, #:lower16:counter
    movt r2, #:upper16:counter
.data
    .word counter(GOT)
    .word counter(GOTOFF)
    .word helper(TARGET1)
    .word helper(TARGET2)
    .word helper(PREL31)
""",
    "riscv": """
.text
.global rf
rf: lui a0, %hi(sym)
    addi a0, a0, %lo(sym)
    sw a0, %lo(sym)(a0)
1:  auipc a1, %pcrel_hi(sym)
    addi a1, a1, %pcrel_lo(1b)
    call helper
    tail helper
    beq a0, a1, rf
    jal rf
    lui a2, %tprel_hi(tsym)
    add a2, a2, tp, %tprel_add(tsym)
    lw a2, %tprel_lo(tsym)(a2)
2:  auipc a3, %got_pcrel_hi(helper)
3:  auipc a4, %tls_ie_pcrel_hi(tsym)
4:  auipc a5, %tls_gd_pcrel_hi(tsym)
.data
sym: .word rf - .
    .word 2b - 1b
    .byte 3b - 2b
    .half 4b - 3b
    .quad rf
.section .tdata,"awT",@progbits
tsym: .word 0
""",
    "avr": """
.text
.global af
af: ldi r24, lo8(data)
    ldi r25, hi8(data)
    ldi r26, hh8(data)
    ldi r24, pm_lo8(af)
    ldi r25, pm_hi8(af)
    ldi r24, lo8(-(data))
    ldi r24, lo8(gs(af))
    call helper
    rjmp af
    brne af
    lds r24, data
    sts data, r24
.data
data: .word pm(af)
    .byte lo8(data)
    .long data
    .word af
""",
}
ASSEMBLER_TRIPLE = {"arm-linux-eabi": "armv7-linux-eabi", "armeb-linux-eabi": "armebv7-linux-eabi",
                    "riscv32-linux": "riscv32", "riscv64-linux": "riscv64", "avr": "avr"}
ASSEMBLER_FLAGS = {"riscv32-linux": ["-mattr=+relax,+c"], "riscv64-linux": ["-mattr=+relax,+c"],
                   "avr": ["-mcpu=atmega2560"]}


failures = []


def fail(name, message):
    failures.append(f"{name}: {message}")


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


def build(target, cflags_extra, kinds, assembly):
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
    cflags = ["clang", f"--target={target}", "-O1", "-ffreestanding", "-fno-asynchronous-unwind-tables"] + cflags_extra
    if "tls" not in kinds:
        cflags.append("-DNO_TLS")
    run(cflags + ["-c", src, "-o", base + ".o"])
    outputs.append(base + ".o")
    if assembly is not None:
        asm = base + "-asm.s"
        with open(asm, "w") as f:
            f.write(assembly)
        run(["llvm-mc", f"-triple={ASSEMBLER_TRIPLE[target]}", "-filetype=obj"] + ASSEMBLER_FLAGS.get(target, []) +
            [asm, "-o", base + "-asm.o"])
        outputs.append(base + "-asm.o")
    # 32-bit Arm reaches thread-local data through a runtime helper; any address serves a file that never runs.
    extra = ["--defsym=__aeabi_read_tp=_start"] if target.startswith(("arm", "thumb")) else []
    run(["ld.lld", "-static", "--build-id=sha1", base + ".o", "-o", base + ".exe"] + extra)
    outputs.append(base + ".exe")
    if "lma" in kinds:
        run(["ld.lld", "-static", "-T", ls, base + ".o", "-o", base + "-lma.exe"] + extra)
        outputs.append(base + "-lma.exe")
    if "so" in kinds:
        run(cflags + ["-fPIC", "-c", lib_src, "-o", base + "-lib.o"])
        run(["ld.lld", "-shared", "--version-script", vs, "-soname", "libt.so", base + "-lib.o", "-o", base + ".so"])
        outputs.append(base + ".so")
    # The build id travels in the project's own note owner; give the executable one with known bytes.
    desc = bytes(range(1, 21))
    big = "be" in target.split("-")[0] or "eb" in target.split("-")[0]
    note = struct.pack(">III" if big else "<III", 4, len(desc), 3)
    note += b"ZUL\0" + desc
    note_file = base + ".note"
    with open(note_file, "wb") as f:
        f.write(note)
    run(["llvm-objcopy", "--add-section", f".note.zul.build-id={note_file}", base + ".exe", base + "-id.exe"])
    outputs.append(base + "-id.exe")
    return outputs


# Types that llvm-readelf names by the ABI's newer names; the library's table keeps the older ones.
READELF_NAMES = {"R_ARM_GOT32": "R_ARM_GOT_BREL", "R_ARM_GOTPC": "R_ARM_BASE_PREL"}


def readelf_relocs(path, elf):
    """(relocated section, offset, type name) of every relocation that llvm-readelf -r lists; relocation sections
    of linked files count under the name "" (their offsets are addresses)."""
    out = run(["llvm-readelf", "-r", path]).stdout
    target_of = {}
    for rs in elf.iter_sections():
        if isinstance(rs, RelocationSection):
            linked = elf["e_type"] in ("ET_EXEC", "ET_DYN")
            target_of[rs.name] = "" if linked or rs["sh_info"] == 0 else elf.get_section(rs["sh_info"]).name
    relocs = []
    section = None
    for line in out.splitlines():
        if line.startswith("Relocation section '"):
            section = target_of.get(line.split("'")[1])
            continue
        words = line.split()
        if section is None or len(words) < 3 or not words[2].startswith("R_"):
            continue
        try:
            relocs.append((section, int(words[0], 16), words[2]))
        except ValueError:
            continue
    return relocs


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
TYPE_FUNCTION = 2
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


# The letters of the mapping symbols that a back end keeps through a strip in relocatable objects.
MAPPING_LETTERS = {"aarch64": "xd", "arm": "adtx"}


def family_of(vector):
    return "aarch64" if "aarch64" in vector else "arm" if "arm" in vector else ""


def compare_symbols(name, elf, table, got, linked, dynamic, vector):
    syms = list(table.iter_symbols())[1:]
    if len(syms) != len(got):
        fail(name, f"{table.name}: {len(got)} symbols read, {len(syms)} in the file")
        return
    family = family_of(vector)
    for s, g in zip(syms, got):
        shndx = s["st_shndx"]
        sname = s.name
        if not sname and s["st_info"]["type"] == "STT_SECTION":
            sname = elf.get_section(shndx).name
        sec_name = section_name_of(elf, shndx)
        value = s["st_value"]
        # A Thumb function's address has bit 0 set in the file; the ARM back end reads the even address.
        if family == "arm" and enum_number(ENUM_ST_INFO_TYPE, s["st_info"]["type"]) in (TYPE_FUNCTION,
                                                                                         TYPE_INDIRECT_FUNCTION):
            value &= ~1
        if linked and isinstance(shndx, int):
            value -= elf.get_section(shndx)["sh_addr"]
        checks = [("name", g["name"], sname), ("section", g["section"], sec_name),
                  ("value", int(g["value"], 16), value & 0xffffffffffffffff)]
        if not dynamic:
            want_flags = symbol_flags(s)
            letters = MAPPING_LETTERS.get(family, "")
            if not linked and len(sname) >= 2 and sname[0] == "$" and sname[1] in letters and sname[2:3] in ("", "."):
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
        # Each machine's own vector wins over the generic ELF vectors by its priority.
        if got["format"] != expected_vector:
            fail(name, f"format {got['format']} != {expected_vector}")
        if not got["arch"].startswith(ARCH_PREFIX[expected_vector]):
            fail(name, f"architecture {got['arch']} for {expected_vector}")
        if not got["format"].startswith(f"elf{bits}-") or ("big" in got["format"]) != big:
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
            compare_symbols(name, elf, symtab, got["symbols"], linked, False, expected_vector)
        dynsym = elf.get_section_by_name(".dynsym")
        if isinstance(dynsym, SymbolTableSection):
            compare_symbols(name, elf, dynsym, got["dynamic_symbols"], linked, True, expected_vector)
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
                        sname = s.name
                        if not sname and s["st_info"]["type"] == "STT_SECTION":
                            sname = elf.get_section(s["st_shndx"]).name
                    addend = r["r_addend"] if r.is_RELA() else 0
                    want_relocs.append((tsec.name, r["r_offset"], r["r_info_type"], sname, addend & 0xffffffffffffffff))
            have_relocs = [(r["section"], int(r["address"], 16), r["type"], r["symbol"], int(r["addend"], 16))
                           for r in got["relocs"]]
            if sorted(have_relocs) != sorted(want_relocs):
                fail(name, f"relocations differ:\n  read {sorted(have_relocs)}\n  file {sorted(want_relocs)}")
        # Every relocation's description by name, section and dynamic relocations alike, against llvm-readelf.
        named = [(r["section"], int(r["address"], 16), READELF_NAMES.get(r["name"], r["name"]))
                 for r in got["relocs"] + got["dynamic_relocs"]]
        if linked:
            named = [("", address, n) for _, address, n in named if _ == ""]
        listed = readelf_relocs(path, elf)
        if sorted(named) != sorted(listed):
            fail(name, f"relocation names differ:\n  read {sorted(named)}\n  llvm-readelf {sorted(listed)}")
        if path.endswith("-id.exe"):
            if got["build_id"] != bytes(range(1, 21)).hex():
                fail(name, f"build id {got['build_id']!r}")
            readelf = run(["llvm-readelf", "-n", path]).stdout
            if "ZUL" not in readelf:
                fail(name, "llvm-readelf does not show the ZUL note")


checked = 0
for target, vector, cflags, kinds, assembly in TARGETS:
    try:
        files = build(target, cflags, kinds, ASSEMBLY.get(assembly) if assembly else None)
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
