// Internal helpers shared by the disassemblers: table assertions and fixed-width address text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "opcodes/dis-asm.h"

struct dis_hex_text {
  char text[17];
};
// The address as sixteen lower-case hexadecimal digits with leading zeros.
dis_hex_text dis_hex16(uint64_t value);

// Internal-consistency check of the constant tables: reports the place and aborts.
inline void dis_assert(bool condition, unsigned line = __builtin_LINE()) {
  if (!condition) disassembler_assertion_failed("../../opcodes/aarch64-opc", static_cast<int>(line));
}
