"""What pefile reads in a PE image, one fact a line ("kind: value"), for the PE link tests to compare two links of
the same inputs. Exits 77 when pefile is not installed."""

import sys

try:
    import pefile
except ImportError:
    print("pefile is not installed")
    sys.exit(77)


def summary(path):
    pe = pefile.PE(path)
    o = pe.OPTIONAL_HEADER
    lines = [
        f"machine: {pe.FILE_HEADER.Machine:#x}",
        f"dll: {pe.is_dll()}",
        f"magic: {o.Magic:#x}",
        f"image base: {o.ImageBase:#x}",
        f"section alignment: {o.SectionAlignment:#x}",
        f"file alignment: {o.FileAlignment:#x}",
        f"entry: {o.AddressOfEntryPoint:#x}",
        f"subsystem: {o.Subsystem}",
        f"dll characteristics: {o.DllCharacteristics:#x}",
        f"stack: {o.SizeOfStackReserve:#x} {o.SizeOfStackCommit:#x}",
        f"heap: {o.SizeOfHeapReserve:#x} {o.SizeOfHeapCommit:#x}",
    ]
    for s in pe.sections:
        name = s.Name.rstrip(b"\0").decode("latin-1")
        lines.append(f"section: {name} {s.VirtualAddress:#x} {s.Misc_VirtualSize:#x} {s.Characteristics:#x}")
    for d in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        names = [i.name.decode() if i.name else f"#{i.ordinal}" for i in d.imports]
        lines.append(f"import: {d.dll.decode()} {' '.join(names)}")
    if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        e = pe.DIRECTORY_ENTRY_EXPORT
        lines.append(f"export name: {pe.get_string_at_rva(e.struct.Name).decode()}")
        for s in e.symbols:
            lines.append(f"export: {s.ordinal} {s.name.decode() if s.name else ''} {s.address:#x}")
    if hasattr(pe, "DIRECTORY_ENTRY_TLS"):
        t = pe.DIRECTORY_ENTRY_TLS.struct
        lines.append(
            f"tls: {t.StartAddressOfRawData:#x} {t.EndAddressOfRawData:#x} {t.AddressOfIndex:#x} "
            f"{t.AddressOfCallBacks:#x} {t.SizeOfZeroFill:#x}")
    for block in getattr(pe, "DIRECTORY_ENTRY_BASERELOC", []):
        for entry in block.entries:
            lines.append(f"base relocation: {entry.rva:#x} {entry.type}")
    for warning in pe.get_warnings():
        lines.append(f"warning: {warning}")
    return lines


if __name__ == "__main__":
    for line in summary(sys.argv[1]):
        print(line)
