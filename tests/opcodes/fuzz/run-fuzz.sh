#!/bin/sh
# Builds the disassembler fuzz target with clang in its own build directory and runs it briefly over the seeds.
# Usage: run-fuzz.sh <source dir of the fuzz project> <build dir> <seconds> [target [seeds file]]
# Each line of the seeds file (seeds.txt by default) is one seed in hexadecimal: the printer byte, then the code.
set -e
src=$1
build=$2
seconds=${3:-20}
target=${4:-opcodes_targets_fuzz}
seeds=${5:-seeds.txt}
. "$src/../../fuzz-steps.sh"
fuzz_build "$src" "$build" "$target"
corpus="$build/corpus-$target"
rm -rf "$corpus"
mkdir -p "$corpus"
python3 -c '
import sys
for number, line in enumerate(open(sys.argv[1]), start=1):
    if line.strip() and not line.startswith("#"):
        open(f"{sys.argv[2]}/seed-{number:03d}", "wb").write(bytes.fromhex(line))
' "$src/$seeds" "$corpus"
fuzz_run "$build/$target" "$corpus" "$seconds" 4096
