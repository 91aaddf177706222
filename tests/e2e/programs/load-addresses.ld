/* zulsim layout with sections whose load addresses differ from their run addresses. */
ENTRY(_start)
SECTIONS
{
  . = 0x80000;
  .text : { KEEP(*(.text.boot)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  . = ALIGN(16);
  .bss : { __bss_start = .; *(.bss .bss.* COMMON) . = ALIGN(16); __bss_end = .; }
  end = .;
  _end = .;
  /* Runs at 0x200000, loaded at 0x300000. */
  .moved 0x200000 : AT(0x300000) { KEEP(*(.moved)) }
  /* Runs at 0x210000, loaded above 4 GiB: the simulator keeps the low 32 bits of the address. */
  .high 0x210000 : AT(0x100210000) { KEEP(*(.high)) }
  __stack_top = 0x7ffff00;
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
