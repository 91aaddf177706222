/* Memory layout for QEMU virt: RAM at 0x40000000 (128 MiB by default), the program above the device tree blob. */
ENTRY(_start)
SECTIONS
{
  . = 0x40080000;
  .text : { KEEP(*(.text.boot)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  . = ALIGN(16);
  .bss : { __bss_start = .; *(.bss .bss.* COMMON) . = ALIGN(16); __bss_end = .; }
  end = .;
  _end = .;
  __stack_top = 0x47ffff00;
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
