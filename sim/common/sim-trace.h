// Trace output: the trace kinds' line prefixes, trace lines, the disassembly trace and program symbols.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A trace line is formatted once and goes out in one piece: the kind's prefix, a blank, the processor's prefix
// text, the message and the newline, in at most this many bytes (a longer one goes out in its pieces).
inline constexpr std::size_t TRACE_LINE_SIZE = 1024;
// The named kinds' prefixes, nine characters each; the other kinds have none of their own.
inline constexpr std::string_view TRACE_KIND_PREFIXES[16] = {
    {},          "insn:    ", "disasm:  ", "decode:  ", "extract: ", {},          "memory:  ", {},
    "alu:     ", "core:    ", "events:  ", "fpu:     ", "vpu:     ", "branch:  ", "syscall: ", "reg:     ",
};
// The simulator's trace record whose file buffer holds the lines not yet written, if any.
extern trace_data *trace_pending_file_lines;

// The same line made in place: where its message of exactly `length` bytes goes in the trace file's buffer, its
// start and newline already written around that room; null when the line cannot be made there (no trace file
// or its buffer full, or not the one whose lines wait; a prefix text; a kind without a prefix of its own), and
// sim_trace_text_line prints it. A line made for every instruction or access thus has no buffer of its own to
// be copied from; and the test is inline, the kind mostly a constant, so that the line's maker keeps its values
// in registers.
inline char *sim_trace_line_in_place(simulator_state *sd, processor_state *cpu, int kind, std::size_t length) {
  constexpr std::size_t NAMED = 9;
  if (kind < 0 || kind >= 16 || TRACE_KIND_PREFIXES[kind].size() != NAMED || cpu->trace.trace_prefix[0] != '\0' ||
      cpu->trace.trace_file == nullptr || length >= TRACE_LINE_SIZE - NAMED - 2)
    return nullptr;
  trace_data *const held = trace_pending_file_lines;
  const std::size_t total = NAMED + 2 + length;
  if (held != &(sd != nullptr ? sd : cpu->owner)->trace || held->trace_file != cpu->trace.trace_file ||
      held->trace_file_buffer == nullptr || TRACE_FILE_BUFFER_SIZE - held->trace_file_used < total)
    return nullptr;
  char *const out = held->trace_file_buffer + held->trace_file_used;
  held->trace_file_used += total;
  __builtin_memcpy(out, TRACE_KIND_PREFIXES[kind].data(), NAMED);
  out[NAMED] = ' ';
  out[NAMED + 1 + length] = '\n';
  return out + NAMED + 1;
}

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

// Digits as trace_hex8 makes them with their leading zeros made blanks: the zeros before the first other digit,
// all eight when every digit is zero, unless `keep_last` (the last digit of a field is printed even when zero).
// A digit's byte less '0' has its lowest set bit below bit 4 unless it is zero; so the bits below the lowest set
// bit of those differences have bit 4 set in just the bytes of the leading zeros, and '0' less 16 is ' '.
inline std::uint64_t trace_blank_leading_zeros(std::uint64_t digits, bool keep_last) {
  std::uint64_t differences = digits ^ 0x3030303030303030ull;
  if (keep_last) differences |= std::uint64_t{1} << 56;  // the last digit's byte, the word's highest
  return digits - (((differences & (0 - differences)) - 1) & 0x1010101010101010ull);
}

// A value as "%8x" prints a 32-bit one, and as "%16llx" a 64-bit one, into 8 or 16 places: fixed-width stores,
// with no count of digits.
inline char *trace_format_hex8_field(char *out, std::uint32_t value) {
  const std::uint64_t text = trace_blank_leading_zeros(trace_hex8(value), true);
  __builtin_memcpy(out, &text, 8);
  return out + 8;
}
inline char *trace_format_hex16_field(char *out, std::uint64_t value) {
  const bool high_zero = value >> 32 == 0;
  const std::uint64_t high = trace_blank_leading_zeros(trace_hex8(static_cast<std::uint32_t>(value >> 32)), false);
  const std::uint64_t low = trace_hex8(static_cast<std::uint32_t>(value));
  const std::uint64_t low_text = high_zero ? trace_blank_leading_zeros(low, true) : low;
  __builtin_memcpy(out, &high, 8);
  __builtin_memcpy(out + 8, &low_text, 8);
  return out + 16;
}

#if defined(__SSE2__)
// The digit characters of 16 nibbles, one a byte.
inline __m128i trace_hex_digit_chars(__m128i nibbles) {
  const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
  return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
}
// 16 bytes, 0x10 in the first `blanks` of them ('0' less 0x10 is ' '): a window slid over 16 such bytes and 16
// zeros.
inline constexpr char TRACE_BLANK_WINDOW[32] = {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
                                                0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10};
inline __m128i trace_leading_blanks16(int blanks) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(TRACE_BLANK_WINDOW + 16 - blanks));
}
inline __m128i trace_leading_blanks8(int blanks) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(TRACE_BLANK_WINDOW + 16 - blanks));
}
// The two nibbles of each byte of `bytes` as the two bytes of a digit each, most significant first: the first
// eight bytes' digits, then the last eight's.
inline void trace_spread_hex_digits(__m128i bytes, __m128i &first, __m128i &second) {
  const __m128i low4 = _mm_set1_epi8(0x0f);
  const __m128i high_nibbles = _mm_and_si128(_mm_srli_epi16(bytes, 4), low4);
  const __m128i low_nibbles = _mm_and_si128(bytes, low4);
  first = trace_hex_digit_chars(_mm_unpacklo_epi8(high_nibbles, low_nibbles));
  second = trace_hex_digit_chars(_mm_unpackhi_epi8(high_nibbles, low_nibbles));
}
#endif

// Two 64-bit values as "%16llx" prints them, into the 16 places at `first` and the 16 at `second`; and two
// 32-bit ones as "%8x", into 8 places each. The register trace prints its values so, two to a line: the digits
// of both are made at once, 16 or 8 in one vector each where the host has them, and the leading zeros made
// blanks by a window of as many 0x10 bytes.
inline void trace_format_hex16_pair(char *first, std::uint64_t a, char *second, std::uint64_t b) {
#if defined(__SSE2__)
  __m128i digits_a, digits_b;
  trace_spread_hex_digits(_mm_set_epi64x(static_cast<long long>(__builtin_bswap64(b)),
                                         static_cast<long long>(__builtin_bswap64(a))),
                          digits_a, digits_b);
  const int blanks_a = __builtin_clzll(a | 1) / 4;
  const int blanks_b = __builtin_clzll(b | 1) / 4;
  _mm_storeu_si128(reinterpret_cast<__m128i *>(first), _mm_sub_epi8(digits_a, trace_leading_blanks16(blanks_a)));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(second), _mm_sub_epi8(digits_b, trace_leading_blanks16(blanks_b)));
#else
  trace_format_hex16_field(first, a);
  trace_format_hex16_field(second, b);
#endif
}
inline void trace_format_hex8_pair(char *first, std::uint32_t a, char *second, std::uint32_t b) {
#if defined(__SSE2__)
  __m128i digits, unused;
  const std::uint64_t both = (static_cast<std::uint64_t>(a) << 32) | b;
  trace_spread_hex_digits(_mm_cvtsi64_si128(static_cast<long long>(__builtin_bswap64(both))), digits, unused);
  const __m128i blanks = _mm_unpacklo_epi64(trace_leading_blanks8(__builtin_clz(a | 1) / 4),
                                            trace_leading_blanks8(__builtin_clz(b | 1) / 4));
  digits = _mm_sub_epi8(digits, blanks);
  _mm_storel_epi64(reinterpret_cast<__m128i *>(first), digits);
  _mm_storel_epi64(reinterpret_cast<__m128i *>(second), _mm_unpackhi_epi64(digits, digits));
#else
  trace_format_hex8_field(first, a);
  trace_format_hex8_field(second, b);
#endif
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

// A double as "%f" prints it (six decimals, the exact value rounded to nearest, ties to even): answers the end
// of what was written, at most 29 bytes, or null for the values it leaves to printf (infinities, NaNs, and
// magnitudes of 2^63 and more). The register trace prints every floating-point change so.
char *trace_format_double_f(char *out, double value);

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
