#!/bin/sh
# Regenerates the seed lists of the demangler fuzz targets from real compiler output: the C++, Rust and Ada
# sources of tests/support/demangle compiled by clang++, rustc and GNAT, their symbol names read by
# llvm-readelf. The D seeds are written by hand (seeds/d.txt), since no D compiler is at hand.
# Usage: make-seeds.sh (from anywhere; writes seeds/itanium.txt, seeds/rust.txt and seeds/ada.txt)
set -e
here=$(cd "$(dirname "$0")" && pwd)
sources=$here/../demangle
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names() { llvm-readelf -s --wide "$1" | awk 'NR > 3 && $8 != "" { print $8 }'; }
for level in -O0 -O2; do
  clang++ -std=c++20 $level -c "$sources/names.cpp" -o "$work/cxx$level.o"
  names "$work/cxx$level.o"
done | grep '^_Z' | sort -u >"$here/seeds/itanium.txt"
rustc --edition 2021 -O --emit=obj -C symbol-mangling-version=v0 -o "$work/v0.o" "$sources/names.rs"
rustc --edition 2021 -O --emit=obj -o "$work/legacy.o" "$sources/names.rs"
{ names "$work/v0.o"; names "$work/legacy.o"; } | grep -E '^(_R|_ZN)' | sort -u >"$here/seeds/rust.txt"
cp "$sources/shapes.ads" "$sources/shapes.adb" "$work/"
(cd "$work" && gcc-12 -c shapes.adb -o shapes.o)
names "$work/shapes.o" | grep -E '^(shapes|ada|_ada_)' | sort -u >"$here/seeds/ada.txt"
