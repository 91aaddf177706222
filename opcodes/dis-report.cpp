// Error reports of the disassembler library and the fixed-width address text.
#include "opcodes/dis-report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void dis_report_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

dis_hex_text dis_hex16(uint64_t value) {
  dis_hex_text out{};
  std::snprintf(out.text, sizeof out.text, "%016" PRIx64, value);
  return out;
}

void* dis_checked_malloc(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    std::fprintf(stderr, "\nout of memory allocating %lu bytes\n", static_cast<unsigned long>(size));
    std::exit(1);
  }
  return block;
}
