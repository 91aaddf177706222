#!/usr/bin/python3
"""Copies COFF objects (clang for x86-64 and i686, with function sections, DWARF and COMDAT sections, and a big
object made by llvm-mc) and PE images (lld-link executables and DLLs with /debug and /Brepro, resources from llvm-rc
and llvm-cvtres) through the object-file library's writer (kov_coff_copy), and checks that llvm-readobj and pefile
read each copy as they read its original; the copied objects are linked again by lld-link and must give the same
image. The resource trees of the images are also written again in the library's own layout.

Differences the writer makes on purpose (each is checked to be exactly that):
- Objects: section sizes are rounded up to the section's alignment (zero padding); the time stamp is 0; the file
  header says that line numbers are stripped (and, for i386, that the machine is 32-bit); symbols are ordered with
  the locals and functions first, so symbol indices differ; a section flagged as link information (".drectve") is
  written as discardable initialised data to be removed by the link.
- Images: the DOS header is the library's own (its new-header offset is 0x80); the linker version is 2.37; the
  checksum is computed (it equals pefile's); the file header says that line numbers, local symbols and debugging
  information are stripped; ".rsrc" is writable, as for every image the library writes.
- A linked copy equals the linked original, but for the alignment padding of code, which the copy holds as zeros
  where lld-link fills int3, so the code section may end later; padded data sections move what follows them, so a
  linked DLL is compared by its exports.
"""

import re
import subprocess
import sys

from coff_tools import ARCHES, Checks, blocks, build_images, field, name_of, number, parse_readobj

checks = Checks(sys.argv[2], ["clang", "lld-link", "llvm-mc", "llvm-readobj", "llvm-rc", "llvm-cvtres"],
                need_pefile=True)
import pefile  # noqa: E402

COPY = sys.argv[1]
fail, path, run = checks.fail, checks.path, checks.run


def copy(source, target, *options):
    out = subprocess.run([COPY, *options, path(source), path(target)], capture_output=True, text=True)
    if out.returncode != 0:
        fail(source, f"kov_coff_copy failed: {out.stderr.strip()}")
        return False
    return True


def readobj(name, *options):
    return parse_readobj(run("llvm-readobj", *options, path(name)))


def round_up(value, alignment):
    return (value + alignment - 1) // alignment * alignment


# ---------------------------------------------------------------------------------------------------------------
# Inputs

PROGRAM = r"""
extern "C" {
int counter = 5;
static int hidden;
__declspec(selectany) int shared_value = 3;
}
inline int twice(int x) { return 2 * x; }
int helper(int x) { return x + counter + hidden + shared_value; }
extern "C" int use(void) { return twice(helper(2)); }
extern "C" int other_use(void);
extern "C" int entry(void) { hidden = use() + other_use(); return hidden; }
"""
OTHER = r"""
inline int twice(int x) { return 2 * x; }
extern "C" int counter;
extern "C" int other_use(void) { return twice(counter); }
"""
for name, text in (("p.cc", PROGRAM), ("q.cc", OTHER)):
    with open(path(name), "w") as f:
        f.write(text)

images = [name for name, _ in build_images(checks, ["/Brepro", "/debug"])]
objects, links = [], []
for arch, machine, _ in ARCHES:
    vector = "pe-x86-64" if arch == "x86_64" else "pe-i386"
    for src, extra in (("p", ["-gdwarf"]), ("q", [])):
        run("clang", f"--target={arch}-pc-windows-msvc", "-O1", "-ffunction-sections", "-c", *extra, f"{src}.cc",
            "-o", f"{src}-{arch}.o")
        objects.append((f"{src}-{arch}.o", vector))
    objects.append((f"l-{arch}.o", vector))
    links.append((arch, machine, vector))

# More than 65279 sections make the assembler write a big object.
with open(path("big.s"), "w") as f:
    # A file name longer than one aux entry holds.
    f.write('.file "a/source/file/name/longer/than/twenty.c"\n')
    for i in range(65300):
        f.write(f'.section .t${i},"xr"\nret\n')
run("llvm-mc", "-triple=x86_64-pc-windows-msvc", "-filetype=obj", "big.s", "-o", "big.o")
objects.append(("big.o", "pe-bigobj-x86-64"))

# ---------------------------------------------------------------------------------------------------------------
# Objects


def section_data(name):
    """Each section's bytes as llvm-readobj prints them."""
    text = run("llvm-readobj", "--sections", "--section-data", path(name))
    data = []
    for chunk in text.split("Section {")[1:]:
        hexes = re.findall(r"^\s+[0-9A-F]{4,}: ((?:[0-9A-F]{2,8} ?)+)", chunk, re.M)
        data.append(bytes.fromhex("".join(h.replace(" ", "") for h in hexes)))
    return data


def characteristics_of(section):
    for item in section:
        if isinstance(item, list) and item[0].startswith("Characteristics"):
            return int(re.search(r"0x[0-9A-Fa-f]+", item[0]).group(0), 16)
    return 0


def expected_object_characteristics(original, name):
    """Link information (".drectve") is written as discardable initialised data, without its information bit."""
    if original & 0x200:
        return (original & ~0x200) | 0x40 | 0x2000000
    return original


def symbol_rows(parsed):
    rows = []
    for s in blocks(blocks(parsed, "Symbols")[0], "Symbol") if blocks(parsed, "Symbols") else []:
        aux = []
        for kind in ("AuxSectionDef", "AuxWeakExternal", "AuxFileRecord", "AuxFunctionDef"):
            for a in blocks(s, kind):
                aux.append((kind, tuple((k, v) for k, v in a if isinstance((k, v), tuple))))
        rows.append((field(s, "Name"), field(s, "Value"), name_of(field(s, "Section")), field(s, "StorageClass"),
                     field(s, "BaseType"), field(s, "ComplexType"), field(s, "AuxSymbolCount"), tuple(aux)))
    return rows


def relocation_rows(parsed):
    rows = []
    for block in parsed:
        if isinstance(block, list) and block[0] == "Relocations":
            for sec in block[1]:
                for r in blocks(sec[1], "Relocation"):
                    rows.append((sec[0], field(r, "Offset"), field(r, "Type"), field(r, "Symbol")))
    return rows


def compare_object(name, vector):
    copied = name.replace(".o", "-copy.o")
    if not copy(name, copied, "--target", vector):
        return
    options = ("--file-headers", "--sections", "--symbols", "--relocations", "--expand-relocs")
    a, b = readobj(name, *options), readobj(copied, *options)
    ha, hb = blocks(a, "ImageFileHeader")[0], blocks(b, "ImageFileHeader")[0]
    for key in ("Machine", "SectionCount", "SymbolCount"):
        if field(ha, key) != field(hb, key):
            fail(copied, f"{key} {field(hb, key)}, original {field(ha, key)}")
    if number(field(hb, "TimeDateStamp")) != 0:
        fail(copied, f"time stamp {field(hb, 'TimeDateStamp')}")
    flags_a = int(re.search(r"0x[0-9A-Fa-f]+", [i for i in ha if isinstance(i, list)][0][0]).group(0), 16)
    flags_b = int(re.search(r"0x[0-9A-Fa-f]+", [i for i in hb if isinstance(i, list)][0][0]).group(0), 16)
    # A big object's header has no characteristics.
    want = 0 if vector.startswith("pe-bigobj") else flags_a | 0x4 | (0x100 if vector == "pe-i386" else 0)
    if flags_b != want:
        fail(copied, f"file characteristics {flags_b:#x}, original {flags_a:#x}")
    sa = blocks(blocks(a, "Sections")[0], "Section")
    sb = blocks(blocks(b, "Sections")[0], "Section")
    da, db = section_data(name), section_data(copied)
    for i, (x, y) in enumerate(zip(sa, sb)):
        where = f"{copied} section {i + 1} {name_of(field(x, 'Name'))}"
        ca, cb = characteristics_of(x), characteristics_of(y)
        alignment = 1 << max(((ca >> 20) & 0xF) - 1, 0)
        # Long names are string-table offsets, which follow the writer's own table.
        if name_of(field(x, "Name")) != name_of(field(y, "Name")):
            fail(where, f"name {field(y, 'Name')}, original {field(x, 'Name')}")
        for key in ("VirtualAddress", "RelocationCount"):
            if field(x, key) != field(y, key):
                fail(where, f"{key} {field(y, key)}, original {field(x, key)}")
        if int(field(y, "RawDataSize")) != round_up(int(field(x, "RawDataSize")), alignment):
            fail(where, f"raw size {field(y, 'RawDataSize')}, original {field(x, 'RawDataSize')}")
        if cb != expected_object_characteristics(ca, name_of(field(x, "Name"))):
            fail(where, f"characteristics {cb:#x}, original {ca:#x}")
        if db[i][:len(da[i])] != da[i] or db[i][len(da[i]):].strip(b"\0"):
            fail(where, "contents differ")
    if sorted(symbol_rows(a)) != sorted(symbol_rows(b)):
        diff = set(symbol_rows(a)) ^ set(symbol_rows(b))
        fail(copied, f"symbols differ: {sorted(diff)[:4]}")
    if relocation_rows(a) != relocation_rows(b):
        fail(copied, "relocations differ")


for name, vector in objects:
    compare_object(name, vector)

# ---------------------------------------------------------------------------------------------------------------
# Images


def pe_sections(pe):
    return [(s.Name.rstrip(b"\0"), s.VirtualAddress, s.Misc_VirtualSize, s.SizeOfRawData, s.PointerToRawData)
            for s in pe.sections]


def debug_rows(name):
    parsed = readobj(name, "--coff-debug-directory")
    entries = blocks(blocks(parsed, "DebugDirectory")[0], "DebugEntry") if blocks(parsed, "DebugDirectory") else []
    return [tuple(i for i in e if isinstance(i, tuple)) for e in entries]


def imports_of(pe):
    return [(i.dll, [(s.name, s.ordinal, s.hint, s.address) for s in i.imports])
            for i in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]


def exports_of(pe):
    e = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    return [] if e is None else [(s.name, s.ordinal, s.address) for s in e.symbols]


def resource_rows(name):
    """llvm-readobj's resource tree without the offsets and RVAs that depend on the layout."""
    text = run("llvm-readobj", "--coff-resources", path(name))
    keep = []
    for line in text.splitlines():
        if re.search(r"(Table Offset|Entry Offset|Base Table Address|DataRVA|^File:)", line):
            continue
        keep.append(line.strip())
    return keep


def warnings_of(pe):
    """pefile's warnings, but for the share of zero bytes, which the library's own DOS stub changes."""
    return [w for w in pe.get_warnings() if not w.startswith("Byte 0x00 makes up")]


def compare_image(name, copied, rewritten):
    a, b = pefile.PE(path(name)), pefile.PE(path(copied))
    oa, ob = a.OPTIONAL_HEADER, b.OPTIONAL_HEADER
    for key in ("Magic", "SizeOfCode", "SizeOfInitializedData", "SizeOfUninitializedData", "AddressOfEntryPoint",
                "BaseOfCode", "ImageBase", "SectionAlignment", "FileAlignment", "MajorOperatingSystemVersion",
                "MinorOperatingSystemVersion", "MajorImageVersion", "MinorImageVersion", "MajorSubsystemVersion",
                "MinorSubsystemVersion", "SizeOfImage", "SizeOfHeaders", "Subsystem", "DllCharacteristics",
                "SizeOfStackReserve", "SizeOfStackCommit", "SizeOfHeapReserve", "SizeOfHeapCommit",
                "NumberOfRvaAndSizes"):
        if getattr(oa, key) != getattr(ob, key):
            fail(copied, f"{key} {getattr(ob, key):#x}, original {getattr(oa, key):#x}")
    if (ob.MajorLinkerVersion, ob.MinorLinkerVersion) != (2, 37):
        fail(copied, f"linker version {ob.MajorLinkerVersion}.{ob.MinorLinkerVersion}")
    if ob.CheckSum != b.generate_checksum():
        fail(copied, f"checksum {ob.CheckSum:#x}, pefile computes {b.generate_checksum():#x}")
    if b.FILE_HEADER.TimeDateStamp != a.FILE_HEADER.TimeDateStamp:
        fail(copied, "time stamp differs")
    if b.FILE_HEADER.Characteristics != a.FILE_HEADER.Characteristics | 0x4 | 0x8 | 0x200:
        fail(copied, f"file characteristics {b.FILE_HEADER.Characteristics:#x}, "
                     f"original {a.FILE_HEADER.Characteristics:#x}")
    if b.DOS_HEADER.e_lfanew != 0x80:
        fail(copied, f"new-header offset {b.DOS_HEADER.e_lfanew:#x}")
    da = [(d.VirtualAddress, d.Size) for d in oa.DATA_DIRECTORY]
    db = [(d.VirtualAddress, d.Size) for d in ob.DATA_DIRECTORY]
    if rewritten:
        da[2] = db[2] = None
    if da != db:
        fail(copied, f"data directories {db}, original {da}")
    if pe_sections(a) != pe_sections(b) and not rewritten:
        fail(copied, f"sections {pe_sections(b)}, original {pe_sections(a)}")
    for x, y in zip(a.sections, b.sections):
        name_x = x.Name.rstrip(b"\0")
        want = x.Characteristics | (0x80000000 if name_x == b".rsrc" else 0)
        if y.Characteristics != want:
            fail(copied, f"section {name_x} characteristics {y.Characteristics:#x}, original {x.Characteristics:#x}")
        if name_x != b".rsrc" and x.get_data() != y.get_data():
            fail(copied, f"section {name_x} contents differ")
    if debug_rows(name) != debug_rows(copied):
        fail(copied, "debug directory differs")
    if imports_of(a) != imports_of(b) or exports_of(a) != exports_of(b):
        fail(copied, "imports or exports differ")
    if warnings_of(a) != warnings_of(b):
        fail(copied, f"pefile warns {warnings_of(b)}, for the original {warnings_of(a)}")
    if resource_rows(name) != resource_rows(copied):
        fail(copied, "resources differ")


for name in images:
    copied = name.replace(".", "-copy.")
    if copy(name, copied):
        compare_image(name, copied, False)
    if name.startswith("m-"):
        rewritten = name.replace(".", "-rsrc.")
        if copy(name, rewritten, "--rewrite-resources"):
            compare_image(name, rewritten, True)

# ---------------------------------------------------------------------------------------------------------------
# The copied objects linked again


def linked_equal(arch, original, copied):
    a, b = pefile.PE(path(original)), pefile.PE(path(copied))
    if [s.Name for s in a.sections] != [s.Name for s in b.sections]:
        fail(copied, "sections differ from the link of the originals")
        return
    if a.OPTIONAL_HEADER.AddressOfEntryPoint != b.OPTIONAL_HEADER.AddressOfEntryPoint:
        fail(copied, "entry point differs")
    for x, y in zip(a.sections, b.sections):
        dx, dy = x.get_data(), y.get_data()
        code = x.Characteristics & 0x20
        same = len(dx) == len(dy) and all(p == q or (code and p == 0xCC and q == 0) for p, q in zip(dx, dy))
        if x.VirtualAddress != y.VirtualAddress or not same:
            fail(copied, f"section {x.Name.rstrip(bytes(1))} differs from the link of the originals")


for arch, machine, vector in links:
    inputs = [f"p-{arch}.o", f"q-{arch}.o"]
    copies = [n.replace(".o", "-copy.o") for n in inputs]
    options = ["/nodefaultlib", "/entry:entry", "/subsystem:console", f"/machine:{machine}", "/timestamp:0"]
    run("lld-link", *options, *inputs, f"/out:linked-{arch}.exe")
    run("lld-link", *options, *copies, f"/out:linked-copy-{arch}.exe")
    linked_equal(arch, f"linked-{arch}.exe", f"linked-copy-{arch}.exe")
    # The exports of a DLL come from its object's ".drectve" options. Its read-only data moves, since the copy's
    # unwind data is padded to its alignment.
    options = ["/nodefaultlib", "/noentry", "/dll", f"/machine:{machine}", "/timestamp:0"]
    run("lld-link", *options, f"l-{arch}.o", f"/out:linked-{arch}.dll")
    run("lld-link", *options, f"l-{arch}-copy.o", f"/out:linked-copy-{arch}.dll")
    if exports_of(pefile.PE(path(f"linked-{arch}.dll"))) != exports_of(pefile.PE(path(f"linked-copy-{arch}.dll"))):
        fail(f"linked-copy-{arch}.dll", "exports differ")

checks.finish(f"{len(objects)} objects and {len(images)} images copied, {2 * len(links)} links of copies")
