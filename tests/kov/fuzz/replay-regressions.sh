#!/bin/sh
# Replays every input of the regressions folder once through the fuzz target its name's prefix names (elflink-:
# kov_elf_link_fuzz, link-: kov_aarch64_link_fuzz, pelink-: kov_pe_link_fuzz), with library assertions made fatal,
# leaks counted and allocations past 2 GB refused; fails when any input crashes, reports, asserts, leaks or runs
# out of its time.
# Usage: replay-regressions.sh <source dir of the fuzz project> <build dir>
set -e
src=$1
build=$2
. "$src/../../fuzz-steps.sh"
fuzz_build "$src" "$build" "kov_elf_link_fuzz kov_aarch64_link_fuzz kov_pe_link_fuzz"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
failed=0
count=0
for input in "$src"/regressions/*.bin; do
  [ -f "$input" ] || continue
  name=$(basename "$input")
  case "$name" in
    elflink-*) target=kov_elf_link_fuzz ;;
    link-*) target=kov_aarch64_link_fuzz ;;
    pelink-*) target=kov_pe_link_fuzz ;;
    *) echo "no target for $name"; failed=1; continue ;;
  esac
  count=$((count + 1))
  if KOVFUZZ_HARD_ASSERT=1 ASAN_OPTIONS=detect_leaks=1 \
     "$build/$target" -rss_limit_mb=2048 -timeout=10 "$input" >"$scratch/log" 2>&1; then
    echo "clean  $name"
  else
    echo "FAULT  $name"
    tail -40 "$scratch/log"
    failed=1
  fi
done
echo "$count inputs replayed"
exit $failed
