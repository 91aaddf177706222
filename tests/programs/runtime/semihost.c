// Semihosting call and the console, clock and exit operations built on it.
#include "zrt.h"

long zrt_semihost(unsigned operation, void *block) {
  register unsigned long w0 __asm__("x0") = operation;
  register void *x1 __asm__("x1") = block;
  __asm__ volatile("hlt #0xf000" : "+r"(w0) : "r"(x1) : "memory");
  return (long)w0;
}

// Console handles. QEMU and zulsim hand out different numbers for ":tt", so they are asked for at start-up.
static long stdout_handle = -1;
static long stderr_handle = -1;

// Opens ":tt" in the given mode (0 read, 4 write, 8 append), which names standard input, output and error.
static long open_console(unsigned long mode) {
  static const char name[] = ":tt";
  unsigned long block[3] = {(unsigned long)name, mode, sizeof name - 1};
  return zrt_semihost(ZRT_SYS_OPEN, block);
}

void zrt_console_open(void) {
  (void)open_console(0);
  stdout_handle = open_console(4);
  stderr_handle = open_console(8);
}

long zrt_console_handle(int stream) { return stream == ZRT_STDERR ? stderr_handle : stdout_handle; }

// Output buffer for standard output; one write per buffer keeps the semihosting calls few.
// zulsim accepts at most 1280 bytes per write.
enum { OUT_BUFFER_SIZE = 1024 };
static char out_buffer[OUT_BUFFER_SIZE];
static size_t out_length;

static void write_handle(long handle, const void *bytes, size_t length) {
  while (length > 0) {
    size_t chunk = length < OUT_BUFFER_SIZE ? length : OUT_BUFFER_SIZE;
    unsigned long block[3] = {(unsigned long)handle, (unsigned long)bytes, chunk};
    (void)zrt_semihost(ZRT_SYS_WRITE, block);
    bytes = (const char *)bytes + chunk;
    length -= chunk;
  }
}

void zrt_flush(void) {
  if (out_length > 0) {
    write_handle(stdout_handle, out_buffer, out_length);
    out_length = 0;
  }
}

void zrt_write(int stream, const void *bytes, size_t length) {
  if (stream == ZRT_STDERR) {
    zrt_flush();
    write_handle(stderr_handle, bytes, length);
    return;
  }
  const char *p = bytes;
  while (length > 0) {
    size_t room = OUT_BUFFER_SIZE - out_length;
    size_t chunk = length < room ? length : room;
    memcpy(out_buffer + out_length, p, chunk);
    out_length += chunk;
    p += chunk;
    length -= chunk;
    if (out_length == OUT_BUFFER_SIZE) zrt_flush();
  }
}

void zrt_putc(char c) { zrt_write(ZRT_STDOUT, &c, 1); }

void zrt_puts(const char *text) { zrt_write(ZRT_STDOUT, text, strlen(text)); }

long zrt_clock(void) { return zrt_semihost(ZRT_SYS_CLOCK, 0); }

_Noreturn void zrt_exit(int status) {
  zrt_flush();
  unsigned long block[2] = {ZRT_ADP_STOPPED_APPLICATION_EXIT, (unsigned long)(unsigned)status};
  for (;;) (void)zrt_semihost(ZRT_SYS_EXIT, block);
}

_Noreturn void zrt_check_failed(const char *file, int line, const char *text) {
  zrt_eprintf("%s:%d: check failed: %s\n", file, line, text);
  zrt_exit(99);
}
