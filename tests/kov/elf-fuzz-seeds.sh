#!/bin/sh
# Writes small seed files for the kov fuzz target into a directory: AArch64 objects, executables and shared
# libraries of both byte orders, the other ELF machines' objects, programs and libraries, WebAssembly objects and
# modules, an Xtensa object with relocations, a core file and files with notes and attributes.
# Usage: elf-fuzz-seeds.sh <output dir>
set -e
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v clang >/dev/null 2>&1 || exit 0
command -v ld.lld >/dev/null 2>&1 || exit 0

cat >"$work/p.c" <<'C'
int counter = 5;
static int hidden;
__thread int per_thread = 3;
int helper(int x) { return x + counter + hidden + per_thread; }
void _start(void) { hidden = helper(2); for (;;) {} }
C
cat >"$work/l.c" <<'C'
int lib_value = 1;
int lib_f(void) { return lib_value; }
int lib_g(void) { return 2; }
C
printf 'V1 { global: lib_f; lib_value; local: *; };\nV2 { global: lib_g; } V1;\n' >"$work/l.map"
printf 'int lib_f(void); int lib_g(void);\nvoid _start(void) { lib_f(); lib_g(); for (;;) {} }\n' >"$work/m.c"

for t in aarch64-linux aarch64_be-linux; do
  clang --target=$t -O1 -g -c "$work/p.c" -o "$out/elf-$t.o"
  ld.lld -static "$out/elf-$t.o" -o "$out/elf-$t.exe"
  clang --target=$t -O1 -fPIC -c "$work/l.c" -o "$work/l-$t.o"
  ld.lld -shared --version-script "$work/l.map" -soname libl.so "$work/l-$t.o" -o "$out/elf-$t.so"
  clang --target=$t -O1 -fPIC -c "$work/m.c" -o "$work/m-$t.o"
  ld.lld "$work/m-$t.o" "$out/elf-$t.so" -o "$out/elf-$t-dyn.exe"
done
# An archive whose members reference each other, so that a link pulls members through the map in several passes.
if command -v llvm-ar >/dev/null 2>&1; then
  printf 'int b(void);\nint a(void) { return b() + 1; }\n' >"$work/a.c"
  printf 'int c;\nint b(void) { return c; }\n' >"$work/b.c"
  printf 'int unused(void) { return 0; }\n' >"$work/u.c"
  for m in a b u; do clang --target=aarch64-linux -O1 -fcommon -c "$work/$m.c" -o "$work/$m.o"; done
  (cd "$work" && llvm-ar rcs "$out/elf-linked.a" u.o b.o a.o)
fi
# Objects for the AArch64 link: merged strings and constants with unwind tables, C++ groups with exception tables,
# every TLS access model, far calls for stubs and an erratum-843419 sequence.
cat >"$work/merge.c" <<'C'
const char *names[] = {"alpha", "beta", "alpha", "gamma"};
const double scale[] = {1.5, 2.5};
int pick(int i) { return names[i & 3][0] + (int)scale[i & 1]; }
C
cat >"$work/groups.cpp" <<'C'
template <typename T> struct box { T v; T get() const { if (!v) throw v; return v; } };
inline int twice(int x) { return 2 * x; }
int use(int x) { try { return box<int>{x}.get() + twice(x); } catch (int) { return -1; } }
C
cat >"$work/tls.s" <<'S'
    .text
    .globl f
f:  adrp x0, :tlsdesc:gv
    ldr x1, [x0, :tlsdesc_lo12:gv]
    add x0, x0, :tlsdesc_lo12:gv
    .tlsdesccall gv
    blr x1
    adrp x2, :gottprel:gv
    ldr x2, [x2, :gottprel_lo12:gv]
    .reloc ., R_AARCH64_TLSGD_ADR_PAGE21, lv
    adrp x0, 0
    .reloc ., R_AARCH64_TLSGD_ADD_LO12_NC, lv
    add x0, x0, #0
    .reloc ., R_AARCH64_CALL26, __tls_get_addr
    bl 0
    nop
    mrs x9, tpidr_el0
    add x10, x9, #:tprel_hi12:lv
    add x10, x10, #:tprel_lo12_nc:lv
    adrp x3, :got:gv2
    ldr x3, [x3, :got_lo12:gv2]
    bl far_fn
    .rept 1009
    nop
    .endr
    adrp x4, gv2
    ldr x5, [x1]
    ldr x6, [x4, :lo12:gv2]
    ret
    .section .far, "ax", %progbits
    .globl far_fn
far_fn: b f
    .section .tdata, "awT", %progbits
    .globl gv
gv: .quad 1
lv: .quad 2
    .data
    .globl gv2
gv2: .quad 3
S
clang --target=aarch64-linux -O2 -funwind-tables -c "$work/merge.c" -o "$out/link-merge.o" || true
clang --target=aarch64-linux -O2 -fPIC -c "$work/merge.c" -o "$out/link-merge-pic.o" || true
clang++ --target=aarch64-linux -O1 -c "$work/groups.cpp" -o "$out/link-groups.o" || true
llvm-mc -triple=aarch64-linux -filetype=obj "$work/tls.s" -o "$out/link-tls.o" 2>/dev/null || true
# The other machines' back ends: an object, a program and a shared library each (AVR has no thread-local data and
# no shared libraries; 32-bit Arm reaches thread-local data through a runtime helper that any address stands for).
sed 's/__thread //' "$work/p.c" >"$work/p-no-tls.c"
for t in x86_64-linux x86_64-linux-gnux32 i386-linux riscv32-linux riscv64-linux arm-linux-eabi armeb-linux-eabi \
         thumbv7-linux-eabi avr; do
  src="$work/p.c" flags="" extra=""
  case $t in
    avr) src="$work/p-no-tls.c" flags="-mmcu=atmega2560" ;;
    arm*|thumb*) extra="--defsym=__aeabi_read_tp=_start" ;;
  esac
  clang --target=$t $flags -O1 -c "$src" -o "$out/elf-$t.o" || continue
  ld.lld -static $extra "$out/elf-$t.o" -o "$out/elf-$t.exe" 2>/dev/null || true
  [ $t = avr ] && continue
  clang --target=$t -O1 -fPIC -c "$work/l.c" -o "$work/l-$t.o" &&
    ld.lld -shared --version-script "$work/l.map" -soname libl.so "$work/l-$t.o" -o "$out/elf-$t.so" || true
  # The 32-bit Arm position-independent objects also seed the link target's PIE and shared-library links.
  case $t in arm*|thumb*) cp "$work/l-$t.o" "$out/link-$t-pic.o" 2>/dev/null || true ;; esac
done
# A 32-bit Arm C++ object with unwind index tables, exception tables and COMDAT groups (the unwind index editing).
clang++ --target=armv7a-none-eabi -O1 -fexceptions -funwind-tables -ffunction-sections -c "$work/groups.cpp" \
  -o "$out/link-arm-unwind.o" || true
# Links that relax: a RISC-V object of the medium model with its PC-relative pairs, calls and alignment left to
# the linker, and an AVR object marked for relaxation with calls, jumps before rets and ".avr.prop" records.
printf 'int g = 3;\n__attribute__((noinline)) int h(int x) { return x * 2 + g; }\nint f(int x) { return h(x) + g; }\n' \
  >"$work/r.c"
# (Through assembly text: the compiler's own object output carries no R_RISCV_RELAX marks.)
clang --target=riscv64-unknown-elf -march=rv64gc -mcmodel=medany -mrelax -O1 -S "$work/r.c" -o "$work/r.s" &&
  clang --target=riscv64-unknown-elf -march=rv64gc -mrelax -c "$work/r.s" -o "$out/elf-riscv-relax.o" || true
if command -v llvm-mc >/dev/null 2>&1; then
  printf '.text\nnop\ncall far\nrjmp far\nret\npoint: nop\n.skip 6\nfar: ret\n.data\n.word gs(far)\n' >"$work/a.s"
  printf '.section .avr.prop,"",@progbits\n.byte 1,0\n.short 2\n.long point\n.byte 2\n.long 1\n.long far\n.byte 0\n' \
    >>"$work/a.s"
  if llvm-mc -triple=avr -mcpu=atmega2560 -filetype=obj "$work/a.s" -o "$out/elf-avr-relax.o"; then
    # The relaxation mark, bit 0x80 of e_flags (byte 36 of an ELF32 header).
    printf '\206' | dd of="$out/elf-avr-relax.o" bs=1 seek=36 conv=notrunc 2>/dev/null
  fi
fi
# WebAssembly: an object (its data kept outside, so that LLVM writes no data-count section) and a linked module.
if command -v wasm-ld >/dev/null 2>&1; then
  printf 'extern int c;\nint f(int x) { return x + c; }\n' >"$work/w.c"
  clang --target=wasm32 -O1 -mno-bulk-memory -c "$work/w.c" -o "$out/wasm-object.o" || true
  printf 'int c = 5;\nint f(int x) { return x + c; }\nint g(int y) { return f(y) * 2; }\n' >"$work/m.c"
  clang --target=wasm32 -O1 -g -mno-bulk-memory -c "$work/m.c" -o "$work/m.o" &&
    wasm-ld --no-entry --export-all "$work/m.o" -o "$out/wasm-module.wasm" || true
fi

command -v yaml2obj >/dev/null 2>&1 || exit 0
cat >"$work/notes.yaml" <<'Y'
--- !ELF
FileHeader: { Class: ELFCLASS64, Data: ELFDATA2LSB, Type: ET_EXEC, Machine: EM_AARCH64 }
Sections:
  - { Name: .text, Type: SHT_PROGBITS, Flags: [ SHF_ALLOC, SHF_EXECINSTR ], Address: 0x400000, Content: "1f2003d5" }
  - { Name: .note.zul.build-id, Type: SHT_NOTE, AddressAlign: 4, Content: "0400000004000000030000005a554c00deadbeef" }
  - { Name: .note.zul.property, Type: SHT_NOTE, AddressAlign: 8, Content: "0400000010000000050000005a554c00000000c0040000000300000000000000" }
  - { Name: .zul.attributes, Type: 0x6ffffff5, Content: "41140000007a756c00010c00000004800105616200" }
ProgramHeaders:
  - { Type: PT_LOAD, VAddr: 0x400000, FirstSec: .text, LastSec: .text }
Y
yaml2obj "$work/notes.yaml" -o "$out/elf-notes.elf" || true
# LLVM 14 compiles no ILP32 code: an ILP32 AArch64 object with a call, page and low-12 pairs, a GOT load and a
# data word, for the ILP32 link back end.
cat >"$work/ilp32.yaml" <<'Y'
--- !ELF
FileHeader: { Class: ELFCLASS32, Data: ELFDATA2LSB, Type: ET_REL, Machine: EM_AARCH64 }
Sections:
  - { Name: .text, Type: SHT_PROGBITS, Flags: [ SHF_ALLOC, SHF_EXECINSTR ], AddressAlign: 4, Content: "060000940000009000000091010040b902000090420040b9c0035fd6" }
  - { Name: .data, Type: SHT_PROGBITS, Flags: [ SHF_ALLOC, SHF_WRITE ], AddressAlign: 4, Content: "00000000" }
  - Name: .rela.text
    Type: SHT_RELA
    Info: .text
    Relocations:
      - { Offset: 0x4, Symbol: .data, Type: 0xb }
      - { Offset: 0x8, Symbol: .data, Type: 0xc }
      - { Offset: 0xc, Symbol: .data, Type: 0xf }
      - { Offset: 0x10, Symbol: .data, Type: 0x1a }
      - { Offset: 0x14, Symbol: .data, Type: 0x1b }
  - Name: .rela.data
    Type: SHT_RELA
    Info: .data
    Relocations:
      - { Offset: 0x0, Symbol: .data, Type: 0x1 }
Symbols:
  - { Name: f, Section: .text, Value: 0x18 }
  - { Name: d, Section: .data }
  - { Name: .data, Type: STT_SECTION, Section: .data }
  - { Name: _start, Section: .text, Binding: STB_GLOBAL }
Y
yaml2obj "$work/ilp32.yaml" -o "$out/link-ilp32.o" || true
# Xtensa has no compiler here: an object with data and operand relocations, and an ARM object with attributes.
cat >"$work/xtensa.yaml" <<'Y'
--- !ELF
FileHeader: { Class: ELFCLASS32, Data: ELFDATA2LSB, Type: ET_REL, Machine: 94 }
Sections:
  - { Name: .text, Type: SHT_PROGBITS, Flags: [ SHF_ALLOC, SHF_EXECINSTR ], Content: "0000000000000000" }
  - { Name: .literal, Type: SHT_PROGBITS, Flags: [ SHF_ALLOC, SHF_EXECINSTR ], Content: "00000000" }
  - Name: .rela.text
    Type: SHT_RELA
    Info: .text
    Relocations:
      - { Offset: 0, Symbol: f, Type: 20 }
      - { Offset: 3, Symbol: f, Type: 11 }
  - Name: .rela.literal
    Type: SHT_RELA
    Info: .literal
    Relocations:
      - { Offset: 0, Symbol: f, Type: 1 }
Symbols:
  - { Name: f, Section: .text, Binding: STB_GLOBAL, Type: STT_FUNC }
Y
yaml2obj "$work/xtensa.yaml" -o "$out/elf-xtensa.o" || true
cat >"$work/arm-attributes.yaml" <<'Y'
--- !ELF
FileHeader: { Class: ELFCLASS32, Data: ELFDATA2LSB, Type: ET_REL, Machine: EM_ARM }
Sections:
  - { Name: .text, Type: SHT_PROGBITS, Flags: [ SHF_ALLOC, SHF_EXECINSTR ], Content: "00000000" }
  - { Name: .ARM.attributes, Type: SHT_ARM_ATTRIBUTES, Content: "411b000000616561626900011100000005585343414c450006040b02" }
Symbols:
  - { Name: t, Section: .text, Binding: STB_GLOBAL, Type: STT_FUNC, Value: 1 }
Y
yaml2obj "$work/arm-attributes.yaml" -o "$out/elf-arm-attributes.o" || true
# ARM code with a VFP11 hazard and a Thumb load of nine words: the erratum scans of the link target find both.
printf '.arch armv6\n.fpu vfp\n.text\n.arm\nvmul.f64 d0, d1, d2\nvadd.f64 d1, d3, d4\n.thumb\nldm.w r0, {r1-r9}\nbx lr\n' |
  llvm-mc -triple=armv7a-none-eabi -mattr=+vfp2 -filetype=obj -o "$out/elf-arm-errata.o" || true
