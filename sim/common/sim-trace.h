// Trace output: the trace kinds' line prefixes, trace lines, the disassembly trace and program symbols.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "sim/common/sim-base.h"

int trace_module_install(simulator_state *sd);

// Text with no prefix and no newline, to the trace file or the error console.
void trace_output_printf(simulator_state *sd, processor_state *cpu, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
void trace_output_vprintf(simulator_state *sd, processor_state *cpu, const char *fmt, std::va_list ap);
// Writes out a trace line still gathered for the error console (one without its newline yet), and the lines
// gathered for the trace file.
void trace_output_flush(simulator_state *sd, processor_state *cpu);
// Text that is already formatted, to the same place as trace_output_printf.
void trace_output_text(simulator_state *sd, processor_state *cpu, const char *text, std::size_t length);

// One complete trace line; the caller tests trace_p (cpu, kind) first.
void sim_trace_line(simulator_state *sd, processor_state *cpu, int kind, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
void sim_trace_vline(simulator_state *sd, processor_state *cpu, int kind, const char *fmt, std::va_list ap);
// The same line with its message already formatted.
void sim_trace_text_line(simulator_state *sd, processor_state *cpu, int kind, const char *message, std::size_t length);

// The eight hexadecimal digits of a 32-bit value, most significant first, made without a loop: each nibble is
// spread into a byte of its own, and a byte that holds 10 or more gets the distance from '9' + 1 to 'a'.
inline std::uint64_t trace_hex8(std::uint32_t value) {
  std::uint64_t x = value;
  x = (x | (x << 16)) & 0x0000ffff0000ffffull;
  x = (x | (x << 8)) & 0x00ff00ff00ff00ffull;
  x = (x | (x << 4)) & 0x0f0f0f0f0f0f0f0full;  // byte k holds nibble k, from the low end
  const std::uint64_t letters = ((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
  return __builtin_bswap64(x + 0x3030303030303030ull + letters * ('a' - '9' - 1));
}

// The number of hexadecimal digits "%llx" prints for a value.
inline int trace_hex_digits(std::uint64_t value) { return (64 - __builtin_clzll(value | 1) + 3) / 4; }

// Lower-case hexadecimal digits of a value, as "%llx" prints it (at least `min_digits` of them, zero-filled
// as "%0*llx" does); answers the end of what was written. `out` needs room for 16 digits, which it may
// write past the end of the digits. Trace lines made by hand for every instruction or access use it, so it
// is inline: the digits are stored eight at a time, each group shifted so that it starts with its first digit
// wanted; the bytes stored past the last digit stay inside the room for 16 digits.
inline char *trace_format_hex(char *out, std::uint64_t value, int min_digits = 1) {
  int length = trace_hex_digits(value);
  if (length < min_digits) length = min_digits;
  const std::uint64_t low = trace_hex8(static_cast<std::uint32_t>(value));
  if (length <= 8) {
    const std::uint64_t digits = low >> (8 * (8 - length));
    __builtin_memcpy(out, &digits, 8);
  } else {
    const std::uint64_t high = trace_hex8(static_cast<std::uint32_t>(value >> 32)) >> (8 * (16 - length));
    __builtin_memcpy(out, &high, 8);
    __builtin_memcpy(out + length - 8, &low, 8);
  }
  return out + length;
}

// The disassembly line of the instruction at cia.
void sim_trace_disassemble(simulator_state *sd, processor_state *cpu, sim_address cia);
// The same line's text after its start ("disasm:  ", a blank and the prefix text) and before its newline, into
// `out` (not NUL-terminated): its length, or SIM_TRACE_TEXT_OVERFLOW when it needs more than `room` bytes. A
// processor that keeps the text of an instruction word prints the line with sim_trace_text_line.
inline constexpr std::size_t SIM_TRACE_TEXT_OVERFLOW = ~std::size_t{0};
std::size_t sim_trace_disassembly_text(simulator_state *sd, processor_state *cpu, sim_address cia, char *out,
                                       std::size_t room);

const char *trace_kind_prefix(int kind);

int sim_program_symbols_read(simulator_state *sd);
int sim_program_symbols_loaded(simulator_state *sd);
std::int64_t sim_program_symbol_value(simulator_state *sd, const char *name);

void trace_debug_printf(processor_state *cpu, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Trace options.
int trace_option_dispatch(simulator_state *sd, processor_state *cpu, int opt, char *arg, int is_command);
int trace_set_kinds_option(simulator_state *sd, const char *name, std::uint32_t mask, const char *arg);
extern const option_entry trace_options[];
