#!/bin/sh
# Writes seeds for the .eh_frame fuzz target into a directory: the .eh_frame sections of llvm-mc and clang objects
# (C, C++ with exceptions, personality and LSDA pointers), each behind the target's two option bytes.
# Usage: eh-frame-seeds.sh <output dir>
set -e
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v clang >/dev/null 2>&1 || exit 0
command -v llvm-objcopy >/dev/null 2>&1 || exit 0
printf 'int g(int);\nint f(int x) { return g(x) + 1; }\nint h(int x) { return x * 3; }\n' >"$work/a.c"
printf 'void t(int);\nint f(int x) { try { t(x); } catch (int e) { return e; } return 0; }\n' >"$work/b.cpp"
cat >"$work/c.s" <<'S'
.text
f:
.cfi_startproc
.cfi_personality 0x9b, p
.cfi_lsda 0x1b, l
.cfi_signal_frame
stp x29, x30, [sp, -16]!
.cfi_def_cfa_offset 16
.cfi_offset 30, -8
ret
.cfi_endproc
g:
.cfi_startproc
.cfi_escape 0x16, 0x1e, 0x01, 0x30
ret
.cfi_endproc
.data
p: .quad 0
l: .quad 0
S
clang --target=aarch64-linux -O1 -funwind-tables -c "$work/a.c" -o "$work/a.o"
clang --target=aarch64-linux -O1 -fexceptions -c "$work/b.cpp" -o "$work/b.o"
clang --target=aarch64-linux -c "$work/c.s" -o "$work/c.o"
for o in a b c; do
  llvm-objcopy -O binary --only-section=.eh_frame "$work/$o.o" "$work/$o.eh"
  # Relocations at every FDE's initial location (option bit 2), each output kind.
  for kind in 4 5 6 7; do
    { printf "\\$(printf '%03o' $kind)\\000"; cat "$work/$o.eh"; } >"$out/eh-$o-$kind"
  done
done
