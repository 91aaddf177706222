#!/usr/bin/python3
"""Rewrites an ELF file's debug sections in the older ".zdebug" compressed form, for tests of its reader.

Each non-empty .debug_* section that is not already compressed becomes .zdebug_*, holding "ZLIB", the
uncompressed size as a big-endian 64-bit number and the zlib stream. The compressed contents and a new
section-name table are appended to the file; section indexes, relocations and the rest stay as they were.
Usage: zdebug.py INPUT OUTPUT
"""
import struct
import sys
import zlib

SHT_PROGBITS = 1
SHF_COMPRESSED = 0x800


def main(source, target):
    data = bytearray(open(source, "rb").read())
    if data[:4] != b"\x7fELF":
        sys.exit(f"{source}: not an ELF file")
    wide = data[4] == 2
    order = "<" if data[5] == 1 else ">"
    if wide:
        shoff, = struct.unpack_from(order + "Q", data, 0x28)
        shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 0x3a)
        layout = order + "IIQQQQIIQQ"
    else:
        shoff, = struct.unpack_from(order + "I", data, 0x20)
        shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 0x2e)
        layout = order + "IIIIIIIIII"
    headers = [list(struct.unpack_from(layout, data, shoff + i * shentsize)) for i in range(shnum)]
    names = headers[shstrndx]
    strtab = bytearray(data[names[4]:names[4] + names[5]])

    def name_of(header):
        return bytes(strtab[header[0]:strtab.index(b"\0", header[0])]).decode()

    for header in headers:
        name = name_of(header)
        if not name.startswith(".debug_") or header[1] != SHT_PROGBITS or header[5] == 0:
            continue
        if header[2] & SHF_COMPRESSED:
            continue
        plain = bytes(data[header[4]:header[4] + header[5]])
        packed = b"ZLIB" + struct.pack(">Q", len(plain)) + zlib.compress(plain)
        header[4], header[5] = len(data), len(packed)
        data += packed
        header[0] = len(strtab)
        strtab += b".z" + name[1:].encode() + b"\0"
    names[4], names[5] = len(data), len(strtab)
    data += strtab
    for i, header in enumerate(headers):
        struct.pack_into(layout, data, shoff + i * shentsize, *header)
    open(target, "wb").write(data)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
