#!/bin/sh
# Builds a fuzz target with clang in its own build directory and runs it briefly over a copy of the seeds.
# Usage: run-fuzz.sh <source dir of the fuzz project> <build dir> <seconds> [kov_fuzz | kov_link_fuzz |
#        kov_eh_frame_fuzz | kov_elf_link_fuzz | kov_aarch64_link_fuzz | kov_pe_link_fuzz]
set -e
src=$1
build=$2
seconds=${3:-20}
target=${4:-kov_fuzz}
. "$src/../../fuzz-steps.sh"
fuzz_build "$src" "$build" "$target"
corpus="$build/corpus-$target"
rm -rf "$corpus"
mkdir -p "$corpus"
cp "$src"/corpus/* "$corpus"/
if [ "$target" = kov_eh_frame_fuzz ]; then
  # The .eh_frame target reads section bytes behind two option bytes, not whole files.
  rm -f "$corpus"/*
  sh "$src/eh-frame-seeds.sh" "$corpus" || true
else
  # Real ELF objects, programs, libraries and an archive, made by the LLVM tools when they are there.
  sh "$src/../elf-fuzz-seeds.sh" "$corpus" || true
  sh "$src/../coff-fuzz-seeds.sh" "$corpus" || true
fi
if [ "$target" = kov_link_fuzz ]; then
  # The link target reads its options from a first byte: each seed once plain (0), once relocatable (1) and once
  # collecting unused sections with emitted relocations (0xc0).
  for f in "$corpus"/*; do
    { printf '\001'; cat "$f"; } >"$f.r"
    { printf '\300'; cat "$f"; } >"$f.g"
    { printf '\000'; cat "$f"; } >"$f.tmp" && mv "$f.tmp" "$f"
  done
  # Position-independent Arm objects: a shared library (8), a PIE (0x80) and the VxWorks (0x0a) and NaCl (0x0c)
  # shared libraries.
  for f in "$corpus"/link-*-pic.o; do
    [ -f "$f" ] || continue
    for b in '\010' '\200' '\012' '\014'; do
      { printf "$b"; tail -c +2 "$f"; } >"$f.$(printf "$b" | od -An -tx1 | tr -d ' ')"
    done
  done
fi
case "$target" in
  kov_elf_link_fuzz | kov_aarch64_link_fuzz | kov_pe_link_fuzz)
    # The targets that link through the test link driver read a header of link options before each input: the
    # seeds they link get it in a few variants, the rest go, and their regression inputs join the seeds.
    python3 "$src/link-fuzz-seeds.py" "$corpus" "$target" "$src/regressions"
    # The driver writes its inputs and outputs to files in the current directory.
    cd "$build" ;;
esac
fuzz_run "$build/$target" "$corpus" "$seconds" 65536
