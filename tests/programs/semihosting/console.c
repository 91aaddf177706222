// Console writes through semihosting: exact lengths with zero bytes inside, empty writes, the largest single
// write zulsim accepts, standard error, and an exit status above 255 as the host sees it.
#include "zrt.h"

static long raw_write(int stream, const void *bytes, unsigned long length) {
  unsigned long block[3] = {(unsigned long)zrt_console_handle(stream), (unsigned long)bytes, length};
  return zrt_semihost(ZRT_SYS_WRITE, block);
}

int main(void) {
  // Zero bytes are written like any other byte.
  static const char with_zeros[] = {'a', 'b', 0, 'c', 'd', '\n'};
  long unwritten = raw_write(ZRT_STDOUT, with_zeros, sizeof with_zeros);
  zrt_printf("unwritten after the zero-byte write: %ld\n", unwritten);
  zrt_flush();
  unwritten = raw_write(ZRT_STDOUT, "ignored", 0);
  zrt_printf("unwritten after the empty write: %ld\n", unwritten);
  zrt_flush();

  static char line[1280];
  for (int i = 0; i < 1279; i++) line[i] = (char)('a' + i % 26);
  line[1279] = '\n';
  unwritten = raw_write(ZRT_STDOUT, line, sizeof line);
  zrt_printf("unwritten after the 1280-byte write: %ld\n", unwritten);

  zrt_eprintf("standard error: %d %s\n", 7, "lines");
  zrt_puts("the status 0x1234 arrives as 0x34\n");
  return 0x1234;
}
