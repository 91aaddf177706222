#!/usr/bin/env python3
"""Turns the seed files of a corpus directory into inputs of one of the link fuzz targets that go through the test
link driver: each object the target links gets the target's header (the link's options and the object's size) in
a few variants, and files the target does not link are removed. The regression inputs of the target are added as
they are.

Usage: link-fuzz-seeds.py <corpus dir> <kov_elf_link_fuzz | kov_aarch64_link_fuzz | kov_pe_link_fuzz> <regressions dir>
"""
import os
import shutil
import struct
import sys

# The elf link target's rows by ELF machine (and class for RISC-V).
ELF_ROWS = {40: [0, 3, 5], 62: [6], 3: [8, 14], 83: [11], 94: [12]}
RISCV = 243
EM_AARCH64 = 183
REGRESSION_PREFIX = {"kov_elf_link_fuzz": "elflink-", "kov_aarch64_link_fuzz": "link-", "kov_pe_link_fuzz": "pelink-"}


def size_bytes(n):
    return bytes([n & 0xff, (n >> 8) & 0xff, (n >> 16) & 0xff])


def elf_machine(data):
    if len(data) < 20 or data[:4] != b"\x7fELF":
        return None
    order = "<" if data[5] == 1 else ">"
    return struct.unpack(order + "H", data[18:20])[0], data[4]


def coff_machine(data):
    if len(data) >= 2 and data[:2] in (b"\x64\x86", b"\x4c\x01"):
        return data[:2] == b"\x4c\x01"
    if data[:2] == b"MZ" or data[:8] == b"!<arch>\n":
        return False
    return None


def elf_link_inputs(data):
    m = elf_machine(data)
    if m is None:
        return []
    machine, elf_class = m
    rows = ELF_ROWS.get(machine, [])
    if machine == RISCV:
        rows = [9] if elf_class == 1 else [10]
    out = []
    for row in rows:
        # executable; shared library with the erratum fixes and stubs; position-independent executable with
        # relaxation and the relocation checker; relocatable with emitted relocations
        for options, b in ((0x00, 0x80), (0x22, 0x00), (0x41, 0x80), (0x0b, 0x00)):
            out.append(bytes([row, options, 0, b]) + size_bytes(len(data)) + data)
    return out


def aarch64_link_inputs(data):
    m = elf_machine(data)
    if m is None or m[0] != EM_AARCH64:
        return []
    vector = 2 if m[1] == 1 else 0
    # executable with stubs and the erratum fixes; shared; position-independent with collection
    return [bytes([options, more | vector]) + size_bytes(len(data)) + data
            for options, more in ((0x20, 0x80), (0x22, 0x00), (0x25, 0x00))]


def pe_link_inputs(data):
    i386 = coff_machine(data)
    if i386 is None:
        return []
    machine = 1 if i386 else 0
    # program with the checker; DLL; relocatable object; program without base relocations, copied again
    return [bytes([machine | options, more]) + size_bytes(len(data)) + data
            for options, more in ((0x40, 0x00), (0x42, 0x00), (0x04, 0x00), (0xc6, 0x01))]


MAKERS = {"kov_elf_link_fuzz": elf_link_inputs, "kov_aarch64_link_fuzz": aarch64_link_inputs,
          "kov_pe_link_fuzz": pe_link_inputs}


def main():
    corpus, target, regressions = sys.argv[1], sys.argv[2], sys.argv[3]
    make = MAKERS[target]
    for name in sorted(os.listdir(corpus)):
        path = os.path.join(corpus, name)
        with open(path, "rb") as f:
            data = f.read()
        os.remove(path)
        if len(data) >= 1 << 24:
            continue
        for i, made in enumerate(make(data)):
            with open(f"{path}.{i}", "wb") as f:
                f.write(made)
    if os.path.isdir(regressions):
        for name in sorted(os.listdir(regressions)):
            if name.startswith(REGRESSION_PREFIX[target]):
                shutil.copy(os.path.join(regressions, name), os.path.join(corpus, name))


if __name__ == "__main__":
    main()
