/* Memory layout for zulsim: 128 MiB of memory at address 0, the program at 0x80000, the stack top where the simulator puts it. */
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
  __stack_top = 0x7ffff00;
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
