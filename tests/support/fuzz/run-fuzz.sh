#!/bin/sh
# Builds the demangler fuzz targets with clang in one build directory (the targets' tests may start together,
# so the build is serialised by a lock) and runs one of them briefly over its seeds.
# Usage: run-fuzz.sh <source dir of the fuzz project> <build dir> <seconds> <target> <seed list>
# The seed list holds one name per line; each becomes a seed file behind the option byte 'A'.
set -e
src=$1
build=$2
seconds=$3
target=$4
seeds=$5
mkdir -p "$build"
steps="$src/../../fuzz-steps.sh"
. "$steps"
flock "$build.lock" sh -c '. "$1" && fuzz_build "$2" "$3"' sh "$steps" "$src" "$build"
corpus="$build/corpus-$target"
rm -rf "$corpus"
mkdir -p "$corpus"
awk -v dir="$corpus" '{ f = sprintf("%s/seed-%05d", dir, NR); printf "A%s", $0 > f; close(f) }' "$seeds"
fuzz_run "$build/$target" "$corpus" "$seconds" 4096
