#!/usr/bin/python3
"""Prints what a final link decided about an ELF file, one fact per line, for the link tests to compare two links
of the same inputs: the entry, every allocated section (address, size, flags, a digest of its bytes), the PT_LOAD
ranges, and every named symbol (value, size, type, binding, the name of its section); for a dynamic output the
section each address-valued .dynamic entry names, and whether each dynamic symbol is found through .hash."""

import hashlib
import sys

from elftools.elf.elffile import ELFFile
from elftools.elf.sections import SymbolTableSection


def section_name(elf, index):
    if index == "SHN_UNDEF":
        return "UND"
    if isinstance(index, str):
        return index.replace("SHN_", "")
    return elf.get_section(index).name


def main(path, what):
    with open(path, "rb") as f:
        elf = ELFFile(f)
        out = []
        if "entry" in what:
            out.append(f"entry {elf.header.e_entry:#x}")
        if "sections" in what:
            for s in elf.iter_sections():
                if not s["sh_flags"] & 2:
                    continue
                data = b"" if s["sh_type"] == "SHT_NOBITS" else s.data()
                digest = hashlib.sha1(data).hexdigest()[:12]
                out.append(f"section {s.name} addr={s['sh_addr']:#x} size={s['sh_size']:#x} "
                           f"flags={s['sh_flags']:#x} bytes={digest}")
        if "loads" in what:
            for p in elf.iter_segments():
                if p["p_type"] == "PT_LOAD":
                    out.append(f"load vaddr={p['p_vaddr']:#x} memsz={p['p_memsz']:#x} flags={p['p_flags']:#x}")
        if "symbols" in what:
            table = elf.get_section_by_name(".symtab")
            if isinstance(table, SymbolTableSection):
                for sym in table.iter_symbols():
                    if not sym.name or sym["st_info"]["type"] in ("STT_FILE", "STT_SECTION"):
                        continue
                    out.append(f"symbol {sym.name} value={sym['st_value']:#x} size={sym['st_size']} "
                               f"type={sym['st_info']['type']} bind={sym['st_info']['bind']} "
                               f"section={section_name(elf, sym['st_shndx'])}")
        if "dynamic" in what:
            dynamic = elf.get_section_by_name(".dynamic")
            by_address = {sec["sh_addr"]: sec.name for sec in elf.iter_sections() if sec["sh_flags"] & 2}
            for tag in dynamic.iter_tags() if dynamic is not None else []:
                name = tag.entry.d_tag
                if name in ("DT_HASH", "DT_STRTAB", "DT_SYMTAB", "DT_VERSYM", "DT_VERDEF", "DT_VERNEED",
                            "DT_RELA", "DT_INIT_ARRAY", "DT_FINI_ARRAY"):
                    out.append(f"dynamic {name} {by_address.get(tag.entry.d_val, hex(tag.entry.d_val))}")
                elif name in ("DT_STRSZ", "DT_RELASZ", "DT_SONAME", "DT_INIT_ARRAYSZ"):
                    out.append(f"dynamic {name} {tag.entry.d_val:#x}")
        if "hash" in what:
            from elftools.elf.hash import ELFHashSection
            dynsym = elf.get_section_by_name(".dynsym")
            hash_section = elf.get_section_by_name(".hash")
            table = ELFHashSection(elf.stream, hash_section["sh_offset"], elf, dynsym) if hash_section else None
            for sym in dynsym.iter_symbols() if dynsym is not None else []:
                if not sym.name:
                    continue
                found = table.get_symbol(sym.name) if table is not None else None
                state = "found" if found is not None and found["st_value"] == sym["st_value"] else "missing"
                out.append(f"dynsym {sym.name} value={sym['st_value']:#x} {state}")
        print("\n".join(sorted(out) if "sorted" in what else out))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2].split(","))
