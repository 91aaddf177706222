#!/bin/sh
# Builds the device-tree fuzz target with clang in its own build directory and runs it briefly over a copy of
# the seeds: the device files of the test programs and a tree of every kind of line.
# Usage: run-fuzz.sh <source dir of the fuzz project> <build dir> <seconds>
set -e
src=$1
build=$2
seconds=${3:-20}
. "$src/../../../fuzz-steps.sh"
fuzz_build "$src" "$build" hw_tree_fuzz
corpus="$build/corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
cp "$src"/seeds/* "$src"/../../../programs/devices/*.hw "$corpus"/
fuzz_run "$build/hw_tree_fuzz" "$corpus" "$seconds" 4096
