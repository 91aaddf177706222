// Ends the run with status 42 through the semihosting exit, with 7 by returning to the top-level marker, or
// with 9 through BRK, which the simulator takes as an exit with W0.
#include "zrt.h"

int main(void) {
  zrt_puts("exiting\n");
#if RETURN_MARKER
  zrt_flush();
  // The simulator puts the marker -20 in X30 at reset; a return to it ends the run with W0 as the status.
  __asm__ volatile("mov x0, #7\n\tmov x30, #-20\n\tret" ::: "x0", "x30");
#endif
#if BRK_EXIT
  zrt_flush();
  __asm__ volatile("mov w0, #9\n\tbrk #1" ::: "x0");
#endif
  return 42;
}
