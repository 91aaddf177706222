"""Helpers of the COFF and PE comparisons: readers of llvm-readobj's nested blocks and field values, and the work
directory, commands and findings of a comparison."""

import os
import re
import shutil
import subprocess
import sys


FLAG_BLOCK = re.compile(r"^\w[\w ]*\[ \(0x[0-9A-Fa-f]+\)$")


def parse_readobj(text):
    """The LLVM-style output as nested lists: each block is [name, items], each field (key, value)."""
    root = []
    stack = [root]
    for line in text.splitlines():
        s = line.strip()
        if not s:
            continue
        if s[-1] in "{[" or (s[-1] == ")" and FLAG_BLOCK.match(s)):
            block = [s.rstrip("{[ ").strip(), []]
            stack[-1].append(block)
            stack.append(block[1])
        elif s in ("}", "]"):
            stack.pop()
        elif ": " in s:
            key, value = s.split(": ", 1)
            stack[-1].append((key, value))
        else:
            stack[-1].append(("", s))
    return root


def blocks(items, name):
    return [b[1] for b in items if isinstance(b, list) and b[0] == name]


def field(items, key):
    for item in items:
        if isinstance(item, tuple) and item[0] == key:
            return item[1]
    return None


def number(text):
    m = re.search(r"\((-?0x[0-9A-Fa-f]+|-?\d+)\)\s*$", text)
    if m:
        return int(m.group(1), 0)
    return int(text.split()[0], 0)


def name_of(text):
    return re.sub(r" \([0-9A-F ]+\)$", "", text)


def h(v):
    return int(v, 16)


class Checks:
    """A comparison's work directory, the commands it runs there and the differences it finds. Missing tools or
    pefile make the test skip (exit 77)."""

    SKIP = 77

    def __init__(self, work, tools, need_pefile=False, env=None):
        for tool in tools:
            if shutil.which(tool) is None:
                print(f"{tool} not found; skipping")
                sys.exit(self.SKIP)
        if need_pefile:
            try:
                import pefile  # noqa: F401
            except ImportError:
                print("pefile is not installed; skipping")
                sys.exit(self.SKIP)
        self.work = work
        self.env = env
        self.failures = []
        os.makedirs(work, exist_ok=True)

    def path(self, name):
        return os.path.join(self.work, name)

    def run(self, *args):
        return subprocess.run(list(args), check=True, capture_output=True, text=True, cwd=self.work,
                              env=self.env).stdout

    def fail(self, where, text):
        self.failures.append(f"{where}: {text}")

    def finish(self, summary):
        for f in self.failures:
            print(f)
        print(f"{summary}; {len(self.failures)} differences")
        sys.exit(1 if self.failures else 0)


# The images the comparisons read: an executable that imports functions and data from a DLL, the DLL with exports,
# base relocations, an exception handler, a frame register and a large frame, and resources named by ids and by
# names.
IMAGE_MAIN = r"""
__declspec(dllimport) int imported(int);
__declspec(dllimport) int other(void);
__declspec(dllimport) extern int exported_data;
int value = 3;
int* pointer = &value;
int entry(void) { return imported(value) + other() + exported_data + *pointer; }
"""
IMAGE_LIBRARY = r"""
#ifdef _M_IX86
void _except_handler3(void) {}
void _chkstk(void) {}
#else
int __C_specific_handler(void) { return 0; }
void __chkstk(void) {}
#endif
int _fltused;
__declspec(dllexport) int imported(int x) { return x + 1; }
__declspec(dllexport) int other(void) { return 2; }
__declspec(dllexport) int exported_data = 4;
int table[4] = {1, 2, 3, 4};
int* table_pointer = table;
int guarded(int x) { int r = 0; __try { r = imported(x); } __except (1) { r = -1; } return r; }
__declspec(dllexport) int framed(int n) { volatile char* p = __builtin_alloca(n); p[0] = 1; return guarded(p[0]); }
__declspec(dllexport) int large(int n) { volatile char b[70000]; b[n] = 1; return b[n / 2] + *table_pointer; }
"""
IMAGE_RESOURCES = ('STRINGTABLE\nBEGIN\n  1, "hello"\n  2, "world"\n  17, "more"\nEND\n'
                   'greeting RCDATA\nBEGIN\n  "abc", 1, 2\nEND\n'
                   'MYNAME MYTYPE\nBEGIN\n  "custom"\nEND\n')
ARCHES = (("x86_64", "x64", "pei-x86-64"), ("i686", "x86", "pei-i386"))


def build_images(checks, exe_options):
    """Compiles and links l-ARCH.dll (/Brepro /debug, with its import library l-ARCH.lib) and m-ARCH.exe (linked
    with the given options and the resources through llvm-rc and llvm-cvtres) for both processors; the objects
    m-ARCH.o and l-ARCH.o stay. Answers [(image, vector)]."""
    for name, text in (("m.c", IMAGE_MAIN), ("l.c", IMAGE_LIBRARY), ("r.rc", IMAGE_RESOURCES)):
        with open(checks.path(name), "w") as f:
            f.write(text)
    run = checks.run
    images = []
    for arch, machine, vector in ARCHES:
        for src in ("m", "l"):
            run("clang", f"--target={arch}-pc-windows-msvc", "-O1", "-c", f"{src}.c", "-o", f"{src}-{arch}.o")
        run("llvm-rc", "/fo", f"r-{arch}.res", "r.rc")
        run("llvm-cvtres", f"/machine:{machine}", f"/out:r-{arch}.obj", f"r-{arch}.res")
        run("lld-link", "/nodefaultlib", "/noentry", "/dll", f"/machine:{machine}", "/Brepro", "/debug",
            f"l-{arch}.o", f"/out:l-{arch}.dll", f"/implib:l-{arch}.lib")
        run("lld-link", "/nodefaultlib", "/entry:entry", "/subsystem:console", f"/machine:{machine}", *exe_options,
            f"m-{arch}.o", f"r-{arch}.obj", f"l-{arch}.lib", f"/out:m-{arch}.exe")
        images += [(f"l-{arch}.dll", vector), (f"m-{arch}.exe", vector)]
    return images
