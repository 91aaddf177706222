// The fixed-width address text of the disassembler library.
#include "opcodes/dis-report.h"

#include <cinttypes>
#include <cstdio>

dis_hex_text dis_hex16(uint64_t value) {
  dis_hex_text out{};
  std::snprintf(out.text, sizeof out.text, "%016" PRIx64, value);
  return out;
}

