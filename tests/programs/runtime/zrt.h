// Runtime interface of the AArch64 test programs: console output, exit and formatting over semihosting.
#ifndef ZRT_H
#define ZRT_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

// Semihosting operation numbers of the AArch64 semihosting interface.
enum {
  ZRT_SYS_OPEN = 0x01,
  ZRT_SYS_CLOSE = 0x02,
  ZRT_SYS_WRITE = 0x05,
  ZRT_SYS_ISTTY = 0x09,
  ZRT_SYS_CLOCK = 0x10,
  ZRT_SYS_ERRNO = 0x13,
  ZRT_SYS_GET_CMDLINE = 0x15,
  ZRT_SYS_HEAPINFO = 0x16,
  ZRT_SYS_EXIT = 0x18,
};

// Reason code of SYS_EXIT for an ordinary application exit.
#define ZRT_ADP_STOPPED_APPLICATION_EXIT 0x20026

// The two console streams a program writes to.
enum { ZRT_STDOUT = 1, ZRT_STDERR = 2 };

// One semihosting call: HLT #0xF000 with the operation in W0 and the parameter block in X1.
long zrt_semihost(unsigned operation, void *block);

// The semihosting handle of a console stream, as the start-up code opened it.
long zrt_console_handle(int stream);

void zrt_write(int stream, const void *bytes, size_t length);
void zrt_flush(void);
void zrt_putc(char c);
void zrt_puts(const char *text);  // no newline is added
int zrt_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int zrt_eprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int zrt_vprintf(int stream, const char *format, va_list args);
// Formats into buffer like snprintf: answers the full length, stores at most size - 1 characters and a NUL.
int zrt_snprintf(char *buffer, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
int zrt_vsnprintf(char *buffer, size_t size, const char *format, va_list args);

// Flushes standard output and ends the program with the given status (SYS_EXIT, application exit).
_Noreturn void zrt_exit(int status);

// Processor time in centiseconds since the program started (SYS_CLOCK).
long zrt_clock(void);

// Reports a failed check with its source position on standard error and exits with status 99.
_Noreturn void zrt_check_failed(const char *file, int line, const char *text);
#define ZRT_CHECK(cond) ((cond) ? (void)0 : zrt_check_failed(__FILE__, __LINE__, #cond))

// Folds a 64-bit value into a running FNV-1a digest, byte by byte, low byte first. Programs digest long
// tables of results into one line of output each, so that both runs compare in a few lines.
#define ZRT_DIGEST_START 0xcbf29ce484222325ull
static inline uint64_t zrt_digest(uint64_t digest, uint64_t value) {
  for (int i = 0; i < 8; i++) {
    digest ^= (value >> (8 * i)) & 0xff;
    digest *= 0x100000001b3ull;
  }
  return digest;
}

// The C library routines that the compiler may call on its own for copies and clears.
void *memcpy(void *destination, const void *source, size_t count);
void *memmove(void *destination, const void *source, size_t count);
void *memset(void *destination, int value, size_t count);
int memcmp(const void *a, const void *b, size_t count);
size_t strlen(const char *text);
int strcmp(const char *a, const char *b);

#endif
