// Reaches devices the command line attaches: with FLASH it shows the first bytes of a flash and programs its first
// byte; otherwise it writes a register of a glue device whose port has no edge, which ends the run.
#include <stdint.h>

#include "zrt.h"

#define GLUE_BASE 0x10002000ul
#define FLASH_BASE 0x20000000ul

#if FLASH
static void show_flash(void) {
  for (int i = 0; i < 4; i++) zrt_putc((char)*(volatile uint8_t *)(FLASH_BASE + i));
  zrt_putc('\n');
}
#endif

int main(void) {
#if FLASH
  show_flash();
  *(volatile uint8_t *)FLASH_BASE = 0x40;  // program: the next write is the data, which can only clear bits
  *(volatile uint8_t *)FLASH_BASE = 0x40;
  *(volatile uint8_t *)FLASH_BASE = 0xff;  // back to reading the array
  show_flash();
#else
  zrt_puts("before the device error\n");
  zrt_flush();
  *(volatile uint32_t *)GLUE_BASE = 1;  // drives port 0 of the glue device, which nothing is wired to
  zrt_puts("not reached\n");
#endif
  return 0;
}
