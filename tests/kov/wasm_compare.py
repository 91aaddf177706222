#!/usr/bin/python3
"""Builds WebAssembly objects with clang and modules with wasm-ld and compares what the object-file library reads
(printed by kov_elf_dump) with llvm-objdump and llvm-readobj: the format, every section with its size, order, file
position and address, and the function names of the "name" section."""

import json
import os
import re
import shutil
import subprocess
import sys

SKIP = 77

TOOLS = ["clang", "wasm-ld", "llvm-objdump", "llvm-readobj"]
for tool in TOOLS:
    if shutil.which(tool) is None:
        print(f"{tool} not found; skipping")
        sys.exit(SKIP)

DUMP = sys.argv[1]
WORK = sys.argv[2]
os.makedirs(WORK, exist_ok=True)

# An object without data of its own (an extern global), and objects and modules with data: LLVM 14 writes a
# data-count section (id 12) into every object with data segments, whatever the features, and wasm-ld writes one
# into a module whose data segments are passive (shared memory).
OBJECT_SOURCE = r"""
extern int counter;
int helper(int x) { return x + counter; }
int other(int y) { return helper(y) * 2; }
"""

MODULE_SOURCE = r"""
int counter = 5;
static int hidden_state;
const char message[] = "hello";
extern int imported(int);
int helper(int x) { return x + counter + hidden_state + message[x & 3]; }
int use_imported(int y) { return imported(y) + helper(y); }
"""

failures = []


def fail(name, message):
    failures.append(f"{name}: {message}")


def run(args):
    return subprocess.run(args, check=True, capture_output=True, text=True)


def build():
    files = []
    for name, source in (("object", OBJECT_SOURCE), ("module", MODULE_SOURCE)):
        with open(os.path.join(WORK, name + ".c"), "w") as f:
            f.write(source)
    memories = (("plain", ["-mno-bulk-memory"], []),
                ("shared", ["-matomics", "-mbulk-memory", "-mmutable-globals"],
                 ["--shared-memory", "--max-memory=131072"]))
    for memory, features, link in memories:
        cc = ["clang", "--target=wasm32", "-O1", *features, "-c"]
        for debug in ("", "-g"):
            tag = f"-{memory}{debug}"
            obj = os.path.join(WORK, f"object{tag}.o")
            run(cc + ([debug] if debug else []) + [os.path.join(WORK, "object.c"), "-o", obj])
            files.append(obj)
            mod_obj = os.path.join(WORK, f"module{tag}.o")
            run(cc + ([debug] if debug else []) + [os.path.join(WORK, "module.c"), "-o", mod_obj])
            files.append(mod_obj)
            module = os.path.join(WORK, f"module{tag}.wasm")
            run(["wasm-ld", "--no-entry", "--export-all", "--allow-undefined", *link, mod_obj, "-o", module])
            files.append(module)
    return files


def objdump_sections(path):
    """(name, size) of each section in file order, as llvm-objdump -h lists them."""
    out = run(["llvm-objdump", "-h", path]).stdout
    rows = []
    for line in out.splitlines():
        m = re.match(r"\s*\d+\s+(\S+)\s+([0-9a-f]{8})\s", line)
        if m:
            rows.append((m.group(1), int(m.group(2), 16)))
    return rows


def readobj_offsets(path):
    """The file offset at which each section's header starts, in file order (llvm-readobj --sections): the first
    Offset line of each Section block (nested records such as data segments have offsets of their own)."""
    offsets = []
    in_section = False
    for line in run(["llvm-readobj", "--sections", path]).stdout.splitlines():
        if line.strip() == "Section {":
            in_section = True
        elif in_section and line.strip().startswith("Offset:"):
            offsets.append(int(line.split(":")[1]))
            in_section = False
    return offsets


def objdump_function_names(path):
    """The names of the defined functions in code order, from the labels of llvm-objdump -d."""
    out = run(["llvm-objdump", "-d", path]).stdout
    return [m.group(1) for m in re.finditer(r"^[0-9a-f]{8} <([^>]+)>:$", out, re.M) if m.group(1) != "CODE"]


# Section names of the library by the ids of llvm-objdump's names.
STANDARD = {"TYPE": "type", "IMPORT": "import", "FUNCTION": "function", "TABLE": "table", "MEMORY": "memory",
            "GLOBAL": "global", "EXPORT": "export", "START": "start", "ELEM": "element", "CODE": "code",
            "DATA": "data", "DATACOUNT": "datacount"}


def compare(path):
    name = os.path.basename(path)
    p = subprocess.run([DUMP, path], capture_output=True, text=True)
    try:
        got = json.loads(p.stdout)
    except json.JSONDecodeError:
        fail(name, f"dump output is not JSON: {p.stdout[:200]!r} {p.stderr[:200]!r}")
        return
    if got.get("format") != "wasm" or got.get("arch") != "wasm32":
        fail(name, f"read as {got.get('format')!r} / {got.get('arch')!r}")
        return
    sections = [s for s in got["sections"] if s["name"] != ".space.function_index"]
    listed = objdump_sections(path)
    want_names = [".wasm." + STANDARD.get(n, n) for n, _ in listed]
    if [s["name"] for s in sections] != want_names:
        fail(name, f"sections {[s['name'] for s in sections]} != {want_names}")
        return
    offsets = readobj_offsets(path)
    ends = offsets[1:] + [os.path.getsize(path)]
    vma = 0x80000000
    for s, (_, size), end in zip(sections, listed, ends):
        checks = [("size", int(s["size"], 16), size), ("end", int(s["filepos"], 16) + size, end),
                  ("vma", int(s["vma"], 16), vma), ("lma", int(s["lma"], 16), vma), ("flags", int(s["flags"], 16), 0x100)]
        for what, have, want in checks:
            if have != want:
                fail(name, f"section {s['name']}: {what} {have:#x} != {want:#x}")
        vma += size
    symbols = got["symbols"]
    if path.endswith(".wasm"):
        # Every function of the module is named, the imported ones first: the defined ones close the list.
        defined = objdump_function_names(path)
        names = [s["name"] for s in symbols]
        if names[len(names) - len(defined):] != defined:
            fail(name, f"function names {names} do not end with the defined functions {defined}")
        for i, s in enumerate(symbols):
            if int(s["value"], 16) != i or s["section"] != ".space.function_index" or int(s["flags"], 16) != 0xa:
                fail(name, f"function symbol {s}")
    elif symbols:
        fail(name, f"an object without a name section has symbols {symbols}")


try:
    fixtures = build()
except subprocess.CalledProcessError as e:
    print(f"building the fixtures failed: {e.stderr}")
    sys.exit(1)
for path in fixtures:
    compare(path)
for line in failures:
    print("FAIL", line)
print(f"{len(fixtures)} files compared, {len(failures)} differences")
sys.exit(1 if failures else 0)
