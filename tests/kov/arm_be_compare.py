#!/usr/bin/python3
"""Compares a big-endian ARM link with the little-endian link of the same sources at the same addresses.

The code of both is disassembled by capstone, each in its own byte order, region by region as the little-endian
link's mapping symbols ($a, $t, $d) mark it (a region of sized functions ends with them: the padding between input
sections is no code); literal pools and the sections named as word sections compare by 32-bit value, the others
byte for byte. Prints one line per difference and exits 1 when there is any.

usage: arm_be_compare.py BIG.elf LITTLE.elf CODE,SECTIONS WORD,SECTIONS BYTE,SECTIONS
"""
import struct
import sys

import capstone
from elftools.elf.elffile import ELFFile


def sections_and_maps(path):
    f = ELFFile(open(path, "rb"))
    sections = {}
    for s in f.iter_sections():
        if s["sh_flags"] & 2:  # SHF_ALLOC
            sections[s.name] = (s["sh_addr"], s.data() if s["sh_type"] != "SHT_NOBITS" else b"")
    maps, functions = [], []
    symtab = f.get_section_by_name(".symtab")
    for sym in symtab.iter_symbols() if symtab is not None else []:
        name = sym.name
        if len(name) >= 2 and name[0] == "$" and name[1] in "atd" and (len(name) == 2 or name[2] == "."):
            maps.append((sym["st_value"], name[1]))
        elif sym["st_info"]["type"] == "STT_FUNC" and sym["st_size"] > 0:
            start = sym["st_value"] & ~1
            functions.append((start, start + sym["st_size"]))
    maps.sort()
    return sections, maps, functions


def disassemble(code, address, thumb, big):
    mode = capstone.CS_MODE_THUMB if thumb else capstone.CS_MODE_ARM
    mode |= capstone.CS_MODE_BIG_ENDIAN if big else capstone.CS_MODE_LITTLE_ENDIAN
    md = capstone.Cs(capstone.CS_ARCH_ARM, mode)
    return [(i.address, i.mnemonic, i.op_str) for i in md.disasm(code, address)]


def words(data, big):
    n = len(data) // 4
    return struct.unpack((">" if big else "<") + "%dI" % n, data[: 4 * n])


def compare_code(name, address, big, little, maps, functions, out):
    regions = [(a, k) for a, k in maps if address <= a < address + len(little)]
    if not regions or regions[0][0] != address:
        regions.insert(0, (address, "d"))
    for i, (start, kind) in enumerate(regions):
        end = regions[i + 1][0] if i + 1 < len(regions) else address + len(little)
        ends = [e for s, e in functions if start <= s < end]
        if kind != "d" and ends:
            end = min(end, max(ends))
        a, b = big[start - address:end - address], little[start - address:end - address]
        if kind == "d":
            if words(a, True) != words(b, False) or a[len(a) // 4 * 4:] != b[len(b) // 4 * 4:]:
                out.append("%s+0x%x: data words differ" % (name, start - address))
            continue
        x, y = disassemble(a, start, kind == "t", True), disassemble(b, start, kind == "t", False)
        for p, q in zip(x, y):
            if p != q:
                out.append("%s 0x%x: %s %s vs %s %s" % (name, p[0], p[1], p[2], q[1], q[2]))
        if len(x) != len(y):
            out.append("%s+0x%x: %d instructions vs %d" % (name, start - address, len(x), len(y)))


def main():
    big_path, little_path, code, word, byte = sys.argv[1:6]
    big, _, _ = sections_and_maps(big_path)
    little, maps, functions = sections_and_maps(little_path)
    out = []
    for kind, names in (("code", code), ("word", word), ("byte", byte)):
        for name in filter(None, names.split(",")):
            if name not in big or name not in little:
                out.append("%s: missing in one link" % name)
                continue
            (a_addr, a), (b_addr, b) = big[name], little[name]
            if a_addr != b_addr or len(a) != len(b):
                out.append("%s: placed differently" % name)
            elif kind == "code":
                compare_code(name, a_addr, a, b, maps, functions, out)
            elif kind == "word" and (words(a, True) != words(b, False) or len(a) % 4 != 0):
                out.append("%s: words differ" % name)
            elif kind == "byte" and a != b:
                out.append("%s: bytes differ" % name)
    for line in out:
        print(line)
    return 1 if out else 0


if __name__ == "__main__":
    sys.exit(main())
