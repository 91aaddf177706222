// Ends the run with status 42 through the semihosting exit, or with 7 by returning to the top-level marker.
#include "zrt.h"

int main(void) {
  zrt_puts("exiting\n");
#if RETURN_MARKER
  zrt_flush();
  // The simulator puts the marker -20 in X30 at reset; a return to it ends the run with W0 as the status.
  __asm__ volatile("mov x0, #7\n\tmov x30, #-20\n\tret" ::: "x0", "x30");
#endif
  return 42;
}
