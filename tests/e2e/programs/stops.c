// Programs that end in each of the simulator's stops; STOP selects one at build time.
#include "zrt.h"

#ifndef STOP
#error "STOP selects the way the program ends"
#endif

// Semihosting write of a block longer than the simulator accepts in one call.
static void overlong_write(void) {
  static char text[1281];
  memset(text, 'x', sizeof text);
  unsigned long block[3] = {1, (unsigned long)text, sizeof text};
  (void)zrt_semihost(ZRT_SYS_WRITE, block);
}

int main(void) {
  zrt_puts("before the stop\n");
  zrt_flush();
  switch (STOP) {
    case 4:  // an unallocated word of the simulator's pseudo-instruction class
      __asm__ volatile(".inst 0x00000000");
      break;
    case 5:  // the simulator's pseudo halt
      __asm__ volatile(".inst 0xe0000000");
      break;
    case 6:  // a callout pseudo-instruction
      __asm__ volatile(".inst 0xc0000000");
      break;
    case 7:  // a supervisor call: a valid instruction the simulator does not implement
      __asm__ volatile("svc #0");
      break;
    case 10:
      overlong_write();
      break;
    case 11:  // a store beyond the 128 MiB of simulated memory
      *(volatile unsigned *)0x10000000 = 1;
      break;
    case 2:  // looped until Ctrl-C; the note on standard error tells the test that the run is under way
      zrt_eprintf("looping\n");
      for (;;) __asm__ volatile("");
  }
  zrt_puts("after the stop\n");
  return 0;
}
