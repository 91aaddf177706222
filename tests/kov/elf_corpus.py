"""The sources of the ELF corpus that the comparison scripts build with clang and ld.lld, and the reading of
what the library prints of a file."""

import json
import subprocess

PROGRAM = r"""
int counter = 5;
static int hidden_state;
__thread int per_thread = 3;
const char message[] = "hello";
extern int external_value;
int helper(int x) { return x + counter + hidden_state + per_thread; }
int use_external(void) { return external_value + helper(2); }
int external_value = 7;
void _start(void) { hidden_state = use_external(); for (;;) {} }
"""

LIBRARY = r"""
int lib_value = 1;
int lib_old(void) { return 1; }
int lib_new(void) { return 2; }
__asm__(".symver lib_old, lib_entry@VERS_1");
__asm__(".symver lib_new, lib_entry@@VERS_2");
int lib_call(void) { return lib_new() + lib_value; }
"""

VERSION_SCRIPT = """
VERS_1 { global: lib_old; lib_value; local: *; };
VERS_2 { global: lib_new; lib_call; } VERS_1;
"""

# Places .data at a load address away from its run address, so that the LMA comes from the program header.
LINKER_SCRIPT = """
SECTIONS {
  . = 0x400000;
  .text : { *(.text*) }
  .rodata : { *(.rodata*) }
  . = 0x500000;
  .data : AT(0x410000) { *(.data*) }
  .tdata : AT(0x410800) { *(.tdata*) }
  .tbss : { *(.tbss*) }
  .bss : { *(.bss*) *(COMMON) }
}
"""


def read_kov_dump(dump, path):
    """What kov_elf_dump prints of a file, parsed; or None and the reason."""
    p = subprocess.run([dump, path], capture_output=True, text=True)
    try:
        return json.loads(p.stdout), None
    except json.JSONDecodeError:
        return None, f"dump output is not JSON: {p.stdout[:200]!r} {p.stderr[:200]!r}"
