#!/bin/sh
# Builds a fuzz target with clang in its own build directory and runs it briefly over a copy of the seeds.
# Usage: run-fuzz.sh <source dir of the fuzz project> <build dir> <seconds> [kov_fuzz | kov_link_fuzz | kov_eh_frame_fuzz]
set -e
src=$1
build=$2
seconds=${3:-20}
target=${4:-kov_fuzz}
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
ninja -C "$build" -j4 "$target" >>"$build.log" 2>&1 || { tail -50 "$build.log"; exit 1; }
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
fi
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
  "$build/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 -timeout=10 "$corpus"
