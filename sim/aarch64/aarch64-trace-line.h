// Trace lines made by hand, as their printf formats print them, for the traces that print a line for nearly every instruction or access.
#pragma once

#include <cstdint>
#include <cstring>

#include "sim/common/sim-base.h"
#include "sim/common/sim-trace.h"

// The text of one line after its start: pieces of text, hexadecimal numbers ("%llx", or "%<width>llx", blank
// padded to a width of at most 16) and decimal ones ("%d" or "%<width>d", for values that are not negative).
// Every line that uses it is short: the text keeps room for the 16 blanks or digits that the hexadecimal
// formatter may store past its end.
struct aarch64_trace_line {
  char text[160];
  char *end = text;

  void add(const char *s, std::size_t n) {
    std::memcpy(end, s, n);
    end += n;
  }
  template <std::size_t N>
  void add(const char (&s)[N]) {
    add(s, N - 1);
  }
  void add(char c) { *end++ = c; }
  // The padding is one store of 16 blanks, the digits written after as many of them as the width leaves: the
  // register trace pads nearly every value of its lines, most of them to 16 places.
  void hex(std::uint64_t value, int width = 0) {
    static constexpr char BLANKS[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    const int digits = trace_hex_digits(value);
    if (digits < width) {
      std::memcpy(end, BLANKS, sizeof BLANKS);
      end += width - digits;
    }
    end = trace_format_hex(end, value);
  }
  void decimal(unsigned value, int width = 0) {
    char digits[10];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    for (int pad = n; pad < width; ++pad) *end++ = ' ';
    while (n > 0) *end++ = digits[--n];
  }
  void print(processor_state *cpu, int kind) const {
    sim_trace_text_line(CPU_STATE(cpu), cpu, kind, text, static_cast<std::size_t>(end - text));
  }
};
