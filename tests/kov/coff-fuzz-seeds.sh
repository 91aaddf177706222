#!/bin/sh
# Writes small COFF and PE seed files for the kov fuzz target into a directory: x86-64 and i386 objects with
# COMDAT and DWARF sections, a big object, executables and DLLs with debug directories, resources and unwind
# information, an import library and a library of i386 objects.
# Usage: coff-fuzz-seeds.sh <output dir>
set -e
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v clang >/dev/null 2>&1 || exit 0
command -v lld-link >/dev/null 2>&1 || exit 0

cat >"$work/p.c" <<'C'
int counter = 5;
static int hidden;
__declspec(selectany) int shared_value = 3;
int helper(int x) { return x + counter + hidden + shared_value; }
int entry(void) { hidden = helper(2); return hidden; }
C
printf '__declspec(dllexport) int exported(int x) { return x + 1; }\n' >"$work/l.c"
for t in x86_64 i686; do
  m=$([ $t = x86_64 ] && echo x64 || echo x86)
  clang --target=$t-pc-windows-msvc -mno-incremental-linker-compatible -O1 -gdwarf -c "$work/p.c" -o "$out/coff-$t.o"
  clang --target=$t-pc-windows-msvc -mno-incremental-linker-compatible -O1 -c "$work/l.c" -o "$work/l-$t.o"
  lld-link /nodefaultlib /noentry /dll /machine:$m /Brepro /debug "$work/l-$t.o" /out:"$out/pe-$t.dll" \
    /implib:"$out/pe-$t.lib" >/dev/null 2>&1
  lld-link /nodefaultlib /entry:entry /subsystem:console /machine:$m /Brepro /debug "$out/coff-$t.o" \
    /out:"$out/pe-$t.exe" >/dev/null 2>&1
done
# A DLL whose functions have exception handlers, frame registers and large frames, and an executable with resources.
cat >"$work/u.c" <<'C'
int __C_specific_handler(void) { return 0; }
void __chkstk(void) {}
int ext(int x) { return x * 3; }
int guarded(int x) { int r = 0; __try { r = ext(x); } __except (1) { r = -1; } return r; }
__declspec(dllexport) int framed(int n) { volatile char* p = __builtin_alloca(n); p[0] = 1; return guarded(p[0]); }
__declspec(dllexport) int large(int n) { volatile char b[70000]; b[n] = 1; return b[n / 2]; }
C
clang --target=x86_64-pc-windows-msvc -O2 -c "$work/u.c" -o "$work/u.o"
lld-link /nodefaultlib /noentry /dll /machine:x64 /Brepro "$work/u.o" /out:"$out/pe-unwind.dll" >/dev/null 2>&1 || true
if command -v llvm-rc >/dev/null 2>&1 && command -v llvm-cvtres >/dev/null 2>&1; then
  printf 'STRINGTABLE\nBEGIN\n  1, "hello"\nEND\nname RCDATA\nBEGIN\n  "abc"\nEND\n' >"$work/r.rc"
  llvm-rc /fo "$work/r.res" "$work/r.rc"
  llvm-cvtres /machine:x64 /out:"$work/r.obj" "$work/r.res"
  cp "$work/r.obj" "$out/coff-resources.obj"
  lld-link /nodefaultlib /entry:entry /subsystem:console /machine:x64 /Brepro "$out/coff-x86_64.o" "$work/r.obj" \
    /out:"$out/pe-resources.exe" >/dev/null 2>&1 || true
fi
rm -f "$out"/*.pdb
# A library of plain i386 objects: each member is found as pe-i386 and read on.
if command -v llvm-ar >/dev/null 2>&1; then
  llvm-ar rcs "$out/coff-i686-objects.lib" "$out/coff-i686.o" "$work/l-i686.o"
fi
if command -v llvm-mc >/dev/null 2>&1; then
  printf '.section .t$a,"xr"\nret\n.section .t$b,"xr"\nret\n' >"$work/b.s"
  llvm-mc -triple=x86_64-pc-windows-msvc -filetype=obj "$work/b.s" -o "$work/b.o"
  cp "$work/b.o" "$out/coff-sections.o"
fi
# The assembler writes a big object only past 65279 sections; this one is written here with two.
python3 - "$out/coff-bigobj.o" <<'PY' || true
import struct, sys
sections = [(b".text\0\0\0", b"\xc3\x90\x90\x90", 0x60500020), (b".data\0\0\0", b"\1\0\0\0", 0xc0300040)]
head = 56 + 40 * len(sections)
data = b"".join(s[1] for s in sections)
symtab = head + len(data)
symbols = b""
for i, (name, body, _) in enumerate(sections):
    symbols += struct.pack("<8sIiHBB", name, 0, i + 1, 0, 3, 1) + struct.pack("<IHHIHBBH2x", len(body), 0, 0, 0, 0, 0, 0, 0)
symbols += struct.pack("<IIIiHBB", 0, 4, 0, 1, 0x20, 2, 0)
strings = b"a_long_function_name\0"
out = struct.pack("<HHHHI", 0, 0xffff, 2, 0x8664, 0)
out += bytes.fromhex("c7a1bad1eebaa94baf20faf66aa4dcb8") + struct.pack("<IIIIIII", 0, 0, 0, 0, len(sections), symtab, 5)
pos = head
for name, body, flags in sections:
    out += struct.pack("<8sIIIIIIHHI", name, 0, 0, len(body), pos, 0, 0, 0, 0, flags)
    pos += len(body)
out += data + symbols + struct.pack("<I", 4 + len(strings)) + strings
open(sys.argv[1], "wb").write(out)
PY
if command -v llvm-dlltool >/dev/null 2>&1; then
  printf 'LIBRARY s.dll\nEXPORTS\n  f\n  d DATA\n  o @3 NONAME\n' >"$work/s.def"
  llvm-dlltool -m i386:x86-64 -d "$work/s.def" -l "$out/ilf-x86_64.lib"
  llvm-dlltool -m i386 -d "$work/s.def" -l "$out/ilf-i386.lib"
fi
