#!/bin/sh
# Copies an AArch64 test program with kov_elf_copy and runs the copy with the program runner.
# Usage: elf-copy-run.sh COPIER PROGRAM COPY PYTHON RUNNER [runner options...]
set -e
copier=$1
program=$2
copy=$3
python=$4
runner=$5
shift 5
"$copier" "$program" "$copy"
exec "$python" "$runner" "$@" "$copy"
