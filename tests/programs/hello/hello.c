// The sample program: a greeting and a few formatted numbers on the console.
#include "zrt.h"

static unsigned long fibonacci(unsigned n) {
  unsigned long a = 0, b = 1;
  for (unsigned i = 0; i < n; i++) {
    unsigned long next = a + b;
    a = b;
    b = next;
  }
  return a;
}

int main(void) {
  zrt_puts("Hello, world!\n");
  for (unsigned n = 10; n <= 90; n += 40) {
    zrt_printf("fibonacci(%u) = %lu = 0x%lx\n", n, fibonacci(n), fibonacci(n));
  }
  zrt_printf("[%5d] [%-5d] [%05d] [%+d] [%x] [%#o] [%s] [%.2s] [%c]\n", 42, 42, -42, 7, 0xbeefu, 8u, "text",
             "text", '!');
  return 0;
}
