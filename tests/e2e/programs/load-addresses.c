// Shows where the loader put two sections: one whose load address differs from its run address, one whose
// load address lies above 4 GiB.
#include "zrt.h"

__attribute__((section(".moved"), used)) static volatile uint64_t moved = 0x1111222233334444ull;
__attribute__((section(".high"), used)) static volatile uint64_t high = 0x5555666677778888ull;

int main(void) {
  volatile uint64_t *at_load_address = (volatile uint64_t *)0x300000;
  zrt_printf("run address %016lx\n", moved);
  zrt_printf("load address %016lx\n", *at_load_address);
  zrt_printf("above 4 GiB %016lx\n", high);
  return 0;
}
