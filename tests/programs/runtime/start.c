// Program start shared by both start-up variants: clear .bss, open the console, run main, exit.
#include "zrt.h"

extern char __bss_start[], __bss_end[];
extern int main(void);
void zrt_console_open(void);
_Noreturn void zrt_start(void);

_Noreturn void zrt_start(void) {
  // Volatile stores: the loop must not become a call to memset before the runtime is ready for it.
  for (volatile char *p = __bss_start; p < __bss_end; p++) *p = 0;
  zrt_console_open();
  zrt_exit(main());
}

// QEMU's exception vectors land here: a fault the program did not expect ends the run with status 98.
void zrt_unexpected_exception(unsigned long kind, unsigned long syndrome, unsigned long address,
                              unsigned long fault_address);
void zrt_unexpected_exception(unsigned long kind, unsigned long syndrome, unsigned long address,
                              unsigned long fault_address) {
  zrt_eprintf("unexpected exception %lu: ESR 0x%lx at 0x%lx, FAR 0x%lx\n", kind, syndrome, address, fault_address);
  zrt_exit(98);
}
