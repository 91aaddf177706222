#!/bin/sh
# Builds the disassembler fuzz target with clang in its own build directory and runs it briefly over the seeds.
# Usage: run-fuzz.sh <source dir of the fuzz project> <build dir> <seconds>
# Each line of seeds.txt is one seed in hexadecimal: the printer byte, then the code.
set -e
src=$1
build=$2
seconds=${3:-20}
target=opcodes_targets_fuzz
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
ninja -C "$build" -j4 "$target" >>"$build.log" 2>&1 || { tail -50 "$build.log"; exit 1; }
corpus="$build/corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
python3 -c '
import sys
for number, line in enumerate(open(sys.argv[1]), start=1):
    if line.strip() and not line.startswith("#"):
        open(f"{sys.argv[2]}/seed-{number:03d}", "wb").write(bytes.fromhex(line))
' "$src/seeds.txt" "$corpus"
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
  "$build/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=4096 -timeout=10 "$corpus"
