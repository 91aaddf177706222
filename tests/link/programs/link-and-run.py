#!/usr/bin/env python3
"""Links one test program twice, by the test link driver (zul-link) and by ld.lld, checks every relocated field of
both links with the relocation checker, and runs both under zulsim or QEMU against one expectation file.

Usage:
  link-and-run.py --zul-link Z --checker C --lld LD --runner RUN_PROGRAM_PY (--zulsim ZULSIM | --qemu QEMU)
                  --expect FILE --base ADDRESS --stack-top ADDRESS --heap-end ADDRESS [--unwind] --work DIR
                  INPUT...

The layout of both links: code from the base, then read-only data with .eh_frame_hdr and .eh_frame, data with the
TLS sections, and .bss, each on its own page; __bss_start, __bss_end, end and __heap_start at the end of .bss,
__heap_end and __stack_top as given. With --unwind the objects carry unwind tables: both links collect unused
sections and make .eh_frame_hdr.
"""

import argparse
import os
import subprocess
import sys


def lld_script(options):
    return f"""ENTRY(_start)
SECTIONS
{{
  . = {options.base};
  .text : {{ *(.text.boot) *(.text .text.*) }}
  . = ALIGN(4096);
  .rodata : {{ *(.rodata .rodata.*) }}
  .eh_frame_hdr : {{ *(.eh_frame_hdr) }}
  .eh_frame : {{ KEEP(*(.eh_frame)) }}
  . = ALIGN(4096);
  .data : {{ *(.data .data.*) }}
  .tdata : {{ *(.tdata .tdata.*) }}
  .tbss : {{ *(.tbss .tbss.*) }}
  . = ALIGN(4096);
  .bss : {{ __bss_start = .; *(.bss .bss.* COMMON) __bss_end = .; }}
  end = .;
  __heap_start = .;
  __heap_end = {options.heap_end};
  __stack_top = {options.stack_top};
  /DISCARD/ : {{ *(.comment) *(.note*) }}
}}
"""


def run(command, what):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    sys.stdout.write(result.stdout)
    sys.stdout.write(result.stderr)
    if result.returncode != 0:
        print(f"{what} failed (status {result.returncode}): {' '.join(command)}")
    return result.returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zul-link", required=True)
    parser.add_argument("--checker", required=True)
    parser.add_argument("--lld", required=True)
    parser.add_argument("--runner", required=True)
    runner = parser.add_mutually_exclusive_group(required=True)
    runner.add_argument("--zulsim")
    runner.add_argument("--qemu")
    parser.add_argument("--expect", required=True)
    parser.add_argument("--base", required=True)
    parser.add_argument("--stack-top", required=True)
    parser.add_argument("--heap-end", required=True)
    parser.add_argument("--unwind", action="store_true")
    parser.add_argument("--work", required=True)
    parser.add_argument("inputs", nargs="+")
    options = parser.parse_args()

    os.makedirs(options.work, exist_ok=True)
    script = os.path.join(options.work, "layout.ld")
    with open(script, "w", encoding="utf-8") as f:
        f.write(lld_script(options))
    theirs, their_map = os.path.join(options.work, "lld.elf"), os.path.join(options.work, "lld.map")
    ours = os.path.join(options.work, "ours.elf")
    extra = ["--gc-sections", "--eh-frame-hdr"] if options.unwind else []

    ok = run([options.lld, "-static", "--build-id=none", "-z", "max-page-size=4096", "-T", script, "-Map", their_map,
              "-o", theirs] + extra + options.inputs, "ld.lld")
    if ok:
        print("ld.lld's link: ", end="", flush=True)
        ok = run([options.checker, theirs, their_map], "the relocation checker on ld.lld's link")
    symbols = ["--symbol", "__bss_start=.bss", "--symbol", "__bss_end=.bss:end", "--symbol", "end=.bss:end",
               "--symbol", "__heap_start=.bss:end", "--symbol", f"__heap_end={options.heap_end}",
               "--symbol", f"__stack_top={options.stack_top}", "--discard", ".comment", "--discard", ".note*"]
    print("the driver's link: ", end="", flush=True)
    ours_ok = run([options.zul_link, "-o", ours, "--base", options.base, "--print-check"] + symbols + extra +
                  options.inputs, "zul-link")
    if not (ok and ours_ok):
        return 1
    how = ["--zulsim", options.zulsim] if options.zulsim else ["--qemu", options.qemu]
    for name, image in (("the driver's link", ours), ("ld.lld's link", theirs)):
        print(f"running {name}")
        ok = run([sys.executable, options.runner] + how + ["--expect", options.expect, image], f"running {name}") and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
