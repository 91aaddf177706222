#!/usr/bin/python3
"""Builds COFF objects (clang for x86-64 and i686, a big object from llvm-mc), PE images (lld-link: executables
and DLLs, PE32 and PE32+, with CodeView and repro debug entries and a resource section from llvm-rc and
llvm-cvtres) and import libraries (llvm-dlltool), and compares what the object-file library reads (printed by
kov_coff_dump) with llvm-readobj, llvm-objdump and pefile.

Documented differences:
- Section sizes: the library's size of an image section is its raw data size (SizeOfRawData); llvm-objdump -h
  prints the virtual size.
- Image section addresses include the image base; llvm-readobj prints them relative to it.
- Symbol values: an undefined symbol reads 0 and a common symbol's value is its size; a section symbol of a PE
  file reads value 0.
- File symbols are named by the file name of their aux entries; llvm-readobj prints ".file" and the name apart.
- An i386 object fits "pe-i386" and "coff-i386" equally well; detection takes "pe-i386", the family of the
  default target.
- Import members: llvm-readobj names the member's type and symbols; the library builds the member into an object
  whose symbols are those names plus section symbols and the import descriptor reference.
"""

import json
import re
import subprocess
import sys

from coff_tools import ARCHES, Checks, blocks, build_images, field, h, name_of, number, parse_readobj

checks = Checks(sys.argv[2], ["clang", "lld-link", "llvm-ar", "llvm-mc", "llvm-readobj", "llvm-objdump",
                              "llvm-dlltool", "llvm-rc", "llvm-cvtres"], need_pefile=True)
import pefile  # noqa: E402

DUMP = sys.argv[1]
fail, path, run = checks.fail, checks.path, checks.run


def dump(name, target=None):
    out = subprocess.run([DUMP] + (["--target", target] if target else []) + [path(name)], capture_output=True,
                         text=True)
    if out.returncode != 0:
        fail(name, f"kov_coff_dump failed: {out.stdout} {out.stderr}")
        return None
    return json.loads(out.stdout)


# ---------------------------------------------------------------------------------------------------------------
# Inputs

PROGRAM = r"""
int counter = 5;
static int hidden;
__declspec(selectany) int shared_value = 3;
inline int twice(int x) { return 2 * x; }
int helper(int x) { return x + counter + hidden + shared_value; }
int use(void) { return twice(helper(2)); }
int entry(void) { hidden = use(); return hidden; }
"""
DEF = "LIBRARY bar.dll\nEXPORTS\n  foo\n  data_item DATA\n  byord @5 NONAME\n  decorated@8\n"

with open(path("p.c"), "w") as f:
    f.write(PROGRAM)
with open(path("bar.def"), "w") as f:
    f.write(DEF)

images = build_images(checks, ["/Brepro", "/debug"])
objects, libraries, archives = [], [], []
for arch, machine, image_vector in ARCHES:
    target = f"--target={arch}-pc-windows-msvc"
    run("clang", target, "-mno-incremental-linker-compatible", "-O1", "-c", "-gdwarf", "-x", "c++", "p.c", "-o",
        f"p-{arch}.o")
    objects.append((f"p-{arch}.o", "pe-x86-64" if arch == "x86_64" else "pe-i386"))
    dlltool_machine = "i386:x86-64" if arch == "x86_64" else "i386"
    run("llvm-dlltool", "-m", dlltool_machine, "-d", "bar.def", "-l", f"bar-{arch}.lib")
    libraries.append((f"bar-{arch}.lib", image_vector))
    object_vector = objects[-1][1]
    run("llvm-ar", "rcs", f"objects-{arch}.lib", f"p-{arch}.o", f"m-{arch}.o", f"l-{arch}.o")
    archives += [(f"objects-{arch}.lib", object_vector, object_vector), (f"bar-{arch}.lib", None, object_vector),
                 (f"l-{arch}.lib", None, object_vector)]

# More than 65279 sections make the assembler write a big object.
with open(path("big.s"), "w") as f:
    for i in range(65300):
        f.write(f'.section .t${i},"xr"\n.globl f{i}\nf{i}:\nret\n')
run("llvm-mc", "-triple=x86_64-pc-windows-msvc", "-filetype=obj", "big.s", "-o", "big.o")
objects.append(("big.o", "pe-bigobj-x86-64"))

# ---------------------------------------------------------------------------------------------------------------
# Comparisons


def compare_sections(name, ours, readobj, image_base):
    theirs = blocks(blocks(readobj, "Sections")[0], "Section")
    if len(theirs) != len(ours["sections"]):
        fail(name, f"{len(ours['sections'])} sections, llvm-readobj has {len(theirs)}")
        return
    for mine, s in zip(ours["sections"], theirs):
        where = f"{name} section {field(s, 'Number')}"
        flags = number(field(s, "Characteristics") or "(0x0)") if field(s, "Characteristics") else None
        characteristics = [i for i in s if isinstance(i, list) and i[0].startswith("Characteristics")]
        flags = int(re.search(r"0x[0-9A-Fa-f]+", characteristics[0][0]).group(0), 16) if characteristics else 0
        expect = {
            "name": name_of(field(s, "Name")),
            "vma": int(field(s, "VirtualAddress"), 16) + (image_base if int(field(s, "VirtualAddress"), 16) else 0),
            "filepos": int(field(s, "PointerToRawData"), 16),
            "relocs": int(field(s, "RelocationCount")),
        }
        got = {"name": mine["name"], "vma": h(mine["vma"]), "filepos": h(mine["filepos"]), "relocs": mine["relocs"]}
        raw = int(field(s, "RawDataSize"))
        virtual = int(field(s, "VirtualSize"), 16)
        expect["size"] = virtual if (flags & 0x80) and virtual else raw
        got["size"] = h(mine["size"])
        if expect != got:
            fail(where, f"ours {got}, llvm-readobj {expect}")
        align_field = (flags >> 20) & 0xF
        if 1 <= align_field <= 14 and mine["align"] != align_field - 1:
            fail(where, f"alignment power {mine['align']}, header field {align_field}")
        ours_flags = h(mine["flags"])
        checks = [
            ("code", bool(flags & 0x20), bool(ours_flags & 0x10)),
            ("read-only", not (flags & 0x80000000), bool(ours_flags & 0x8)),
            ("alloc", bool(flags & 0xE0) and not name_of(field(s, "Name")).startswith(".debug"), bool(ours_flags & 0x1)),
            ("contents", int(field(s, "PointerToRawData"), 16) != 0, bool(ours_flags & 0x100)),
        ]
        for what, want, have in checks:
            if want != have:
                fail(where, f"{what}: flags {ours_flags:#x} against characteristics {flags:#x}")


def compare_symbols(name, ours, readobj):
    theirs = blocks(blocks(readobj, "Symbols")[0], "Symbol") if blocks(readobj, "Symbols") else []
    mine = ours["symbols"]
    if len(theirs) != len(mine):
        fail(name, f"{len(mine)} symbols, llvm-readobj has {len(theirs)}")
        return
    for s, m in zip(theirs, mine):
        section = field(s, "Section")
        number_ = number(section)
        storage = number(field(s, "StorageClass"))
        value = int(field(s, "Value"))
        where = f"{name} symbol {field(s, 'Name')}"
        want_name = field(s, "Name")
        if storage == 103:
            aux = blocks(s, "AuxFileRecord")
            want_name = field(aux[0], "FileName") if aux else want_name
        if m["name"] != want_name:
            fail(where, f"name {m['name']}, expected {want_name}")
        if m["class"] != storage and not (storage == 104 and m["class"] == 3):
            fail(where, f"storage class {m['class']}, llvm-readobj {storage}")
        if number_ > 0:
            expected_section = name_of(section).rsplit(" (", 1)[0]
            expected_value = 0 if storage == 104 else value
        elif number_ == 0:
            expected_section = "*COM*" if value != 0 and storage == 2 else "*UND*"
            expected_value = value if expected_section == "*COM*" else 0
        else:
            expected_section, expected_value = "*ABS*", value
        if m["section"] != expected_section or h(m["value"]) != expected_value:
            fail(where, f"ours {m['section']}+{m['value']}, expected {expected_section}+{expected_value:#x}")
        flags = h(m["flags"])
        if storage == 2 and number_ > 0 and not flags & 0x2:
            fail(where, f"external defined symbol without the global flag ({flags:#x})")
        if storage == 3 and number_ > 0 and not flags & 0x1:
            fail(where, f"static symbol without the local flag ({flags:#x})")


def compare_relocs(name, ours, readobj):
    """Relocations by section, offset, type number and symbol (the i386 howtos have names of their own)."""
    expected = []
    for block in readobj:
        if isinstance(block, list) and block[0] == "Relocations":
            for sec in block[1]:
                m = re.match(r"Section \((\d+)\) (.*)", sec[0])
                for r in blocks(sec[1], "Relocation"):
                    expected.append((m.group(2), int(field(r, "Offset"), 16), number(field(r, "Type")),
                                     field(r, "Symbol")))
    got = [(r["section"], h(r["address"]), r["type"], r["symbol"]) for r in ours["relocs"]]
    if sorted(got) != sorted(expected):
        fail(name, f"relocations differ: ours {sorted(got)[:4]}..., llvm-readobj {sorted(expected)[:4]}...")


def compare_comdats(name, ours, readobj):
    symbols = blocks(blocks(readobj, "Symbols")[0], "Symbol") if blocks(readobj, "Symbols") else []
    defined = {}
    for s in symbols:
        n = number(field(s, "Section"))
        if n > 0 and number(field(s, "StorageClass")) == 2:
            defined.setdefault(n, set()).add(field(s, "Name"))
    for s in ours["sections"]:
        if s["comdat"] is not None and s["comdat"] not in defined.get(s["index"], set()):
            fail(name, f"COMDAT name {s['comdat']} of section {s['index']} is not a global defined there")
    if not any(s["comdat"] for s in ours["sections"]) and name.startswith("p-"):
        fail(name, "no COMDAT section read from an object with selectany and inline definitions")


def compare_pe(name, ours, pe_path):
    pe = pefile.PE(pe_path, fast_load=False)
    o = pe.OPTIONAL_HEADER
    mine = ours["pe"]
    pairs = [
        ("magic", o.Magic), ("image_base", o.ImageBase), ("entry", o.AddressOfEntryPoint),
        ("section_alignment", o.SectionAlignment), ("file_alignment", o.FileAlignment),
        ("size_of_image", o.SizeOfImage), ("size_of_headers", o.SizeOfHeaders),
        ("dll_characteristics", o.DllCharacteristics), ("stack_reserve", o.SizeOfStackReserve),
        ("stack_commit", o.SizeOfStackCommit), ("heap_reserve", o.SizeOfHeapReserve),
        ("heap_commit", o.SizeOfHeapCommit), ("size_of_code", o.SizeOfCode), ("base_of_code", o.BaseOfCode),
        ("checksum", o.CheckSum), ("header_flags", pe.FILE_HEADER.Characteristics),
    ]
    for key, want in pairs:
        if h(mine[key]) != want:
            fail(name, f"{key} {mine[key]}, pefile {want:#x}")
    if mine["subsystem"] != o.Subsystem:
        fail(name, f"subsystem {mine['subsystem']}, pefile {o.Subsystem}")
    if mine["is_dll"] != int(pe.is_dll()):
        fail(name, f"is_dll {mine['is_dll']}, pefile {pe.is_dll()}")
    for i, d in enumerate(o.DATA_DIRECTORY):
        want = (d.VirtualAddress if d.Size else 0, d.Size)
        got = (h(mine["directories"][i][0]), h(mine["directories"][i][1]))
        if got != want:
            fail(name, f"data directory {i} {got}, pefile {want}")
    if ours["start"] != hex(o.ImageBase + o.AddressOfEntryPoint) and o.AddressOfEntryPoint:
        fail(name, f"start address {ours['start']}")
    if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") and not any(s["name"] == ".rsrc" for s in ours["sections"]):
        fail(name, "the image has resources but no .rsrc section was read")


def compare_imports(name, ours, readobj):
    expected = []
    for imp in blocks(readobj, "Import"):
        symbols = []
        for key, value in [i for i in imp if isinstance(i, tuple)]:
            if key == "Symbol":
                symbols.append(value.rsplit(" (", 1)[0])
        expected.append({"dll": field(imp, "Name"), "symbols": symbols})
    if ours.get("imports", []) != expected:
        fail(name, f"imports {ours.get('imports')}, llvm-readobj {expected}")


def compare_debug(name, ours, readobj):
    entries = blocks(blocks(readobj, "DebugDirectory")[0], "DebugEntry") if blocks(readobj, "DebugDirectory") else []
    got = [(d["type"], h(d["size"]), h(d["rva"]), h(d["pointer"]), h(d["time_stamp"])) for d in ours["debug"]]
    want = [(number(field(e, "Type")), int(field(e, "SizeOfData"), 16), int(field(e, "AddressOfRawData"), 16),
             int(field(e, "PointerToRawData"), 16), number(field(e, "TimeDateStamp"))) for e in entries]
    if got != want:
        fail(name, f"debug directory {got}, llvm-readobj {want}")
    if 16 not in [w[0] for w in want]:
        fail(name, "no repro entry in an image linked with /Brepro")
    for e in entries:
        info = blocks(e, "PDBInfo")
        if info:
            b = [int(x, 16) for x in field(info[0], "PDBGUID").strip("()").split()]
            guid = bytes(b[3::-1] + b[5:3:-1] + b[7:5:-1] + b[8:])
            if ours["build_id"] != guid.hex():
                fail(name, f"build id {ours['build_id']}, CodeView GUID {guid.hex()}")
            break


def compare_objdump_headers(name, ours):
    text = run("llvm-objdump", "-h", path(name))
    rows = re.findall(r"^\s*\d+ (\S+)\s+([0-9a-f]+) ([0-9a-f]+)", text, re.M)
    got = [(s["name"], h(s["vma"])) for s in ours["sections"]]
    want = [(n, int(v, 16)) for n, _, v in rows]
    if got != want:
        fail(name, f"llvm-objdump -h sections {want}, ours {got}")


def compare_import_members(name, ours):
    text = run("llvm-readobj", path(name))
    members = []
    for chunk in text.split("\nFile: ")[1:]:
        if "COFF-import-file" not in chunk:
            continue
        members.append({
            "type": re.search(r"Type: (\w+)", chunk).group(1),
            "name_type": re.search(r"Name type: (\w+)", chunk).group(1),
            "symbols": re.findall(r"Symbol: (\S+)", chunk),
        })
    built = [m for m in ours["members"] if m["format"].startswith("pei-")]
    if len(built) != len(members):
        fail(name, f"{len(built)} import members built, llvm-readobj lists {len(members)}")
        return
    for m, want in zip(built, members):
        names = [s["name"] for s in m["symbols"]]
        sections = [s["name"] for s in m["sections"]]
        where = f"{name} member {want['symbols'][0]}"
        plain = [n for n in names if not n.startswith(".") and not n.startswith("__IMPORT_DESCRIPTOR_")]
        if plain != want["symbols"]:
            fail(where, f"symbols {plain}, llvm-readobj {want['symbols']}")
        if (".text" in sections) != (want["type"] == "code"):
            fail(where, f"sections {sections} for a {want['type']} import")
        if (".idata$6" in sections) != (want["name_type"] != "ordinal"):
            fail(where, f"sections {sections} for name type {want['name_type']}")
        if "__IMPORT_DESCRIPTOR_bar" not in names:
            fail(where, "no reference to the import descriptor")
        if m["format"] != ours["members"][-1]["format"]:
            fail(where, f"member vector {m['format']}")


for name, vector in objects:
    ours = dump(name)
    if ours is None:
        continue
    if ours["format"] != vector:
        fail(name, f"read as {ours['format']}, expected {vector}")
    readobj = parse_readobj(run("llvm-readobj", "--sections", "--symbols", "--relocations", "--expand-relocs",
                                path(name)))
    compare_sections(name, ours, readobj, 0)
    compare_symbols(name, ours, readobj)
    compare_relocs(name, ours, readobj)
    compare_comdats(name, ours, readobj)
    if name == "big.o" and len(ours["sections"]) <= 65279:
        fail(name, f"only {len(ours['sections'])} sections")

for name, vector in images:
    ours = dump(name)
    if ours is None:
        continue
    if ours["format"] != vector:
        fail(name, f"read as {ours['format']}, expected {vector}")
    readobj = parse_readobj(run("llvm-readobj", "--sections", "--symbols", "--relocations", "--coff-imports",
                                "--coff-debug-directory", path(name)))
    compare_sections(name, ours, readobj, h(ours["pe"]["image_base"]))
    compare_pe(name, ours, path(name))
    compare_imports(name, ours, readobj)
    compare_debug(name, ours, readobj)
    compare_objdump_headers(name, ours)

for name, vector in libraries:
    ours = dump(name)
    if ours is None:
        continue
    if ours["members"][-1]["format"] != vector:
        fail(name, f"import members read as {ours['members'][-1]['format']}, expected {vector}")
    compare_import_members(name, ours)

# Every member of a library is recognised without naming a target: objects (and the full objects of an import
# library) as the object vector of their machine, short import members as its image vector.
for name, archive_vector, object_vector in archives:
    ours = dump(name)
    if ours is None:
        continue
    if archive_vector is not None and ours["archive"] != archive_vector:
        fail(name, f"archive read as {ours['archive']}, expected {archive_vector}")
    listed = run("llvm-ar", "t", path(name)).split()
    if len(ours["members"]) != len(listed):
        fail(name, f"{len(ours['members'])} members recognised, llvm-ar lists {len(listed)}")
    image_vector = object_vector.replace("pe-", "pei-")
    for m in ours["members"]:
        if m["format"] not in (object_vector, image_vector):
            fail(name, f"member {m['name']} read as {m['format']}")

checks.finish(f"{len(objects)} objects, {len(images)} images, {len(libraries)} import libraries, "
              f"{len(archives)} libraries compared")
