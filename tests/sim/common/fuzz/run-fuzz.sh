#!/bin/sh
# Builds the device-tree fuzz target with clang in its own build directory and runs it briefly over a copy of
# the seeds: the device files of the test programs and a tree of every kind of line.
# Usage: run-fuzz.sh <source dir of the fuzz project> <build dir> <seconds>
set -e
src=$1
build=$2
seconds=${3:-20}
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
ninja -C "$build" -j4 hw_tree_fuzz >>"$build.log" 2>&1 || { tail -50 "$build.log"; exit 1; }
corpus="$build/corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
cp "$src"/seeds/* "$src"/../../../programs/devices/*.hw "$corpus"/
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
  "$build/hw_tree_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=4096 -timeout=10 "$corpus"
