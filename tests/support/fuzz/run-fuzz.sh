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
flock "$build.lock" sh -c '
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$2.log" 2>&1 || { cat "$2.log"; exit 1; }
  ninja -C "$2" -j4 >>"$2.log" 2>&1 || { tail -50 "$2.log"; exit 1; }
' sh "$src" "$build"
corpus="$build/corpus-$target"
rm -rf "$corpus"
mkdir -p "$corpus"
awk -v dir="$corpus" '{ f = sprintf("%s/seed-%05d", dir, NR); printf "A%s", $0 > f; close(f) }' "$seeds"
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
  "$build/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=4096 -timeout=10 "$corpus"
