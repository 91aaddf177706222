// Test helpers: a disassembler context reading from a byte buffer and collecting the printed text.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "opcodes/dis-asm.h"

struct text_capture {
  std::string text;
};

inline int capture_printf(void* stream, const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  static_cast<text_capture*>(stream)->text += buf;
  return n;
}

// The bytes that hexadecimal text spells, two digits each; other characters (blanks, commas) are passed over.
inline std::vector<uint8_t> parse_hex(const char* text) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (const char* p = text; *p != '\0'; ++p)
    if (std::strchr("0123456789abcdefABCDEF", *p) != nullptr) digits += *p;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
  return bytes;
}

// Target memory of exactly the bytes [base, base + size), for a context's read_bytes: a read of anything else
// fails, as memory past the end of a mapping would. Kept in client_data.
struct bounded_memory {
  std::vector<uint8_t> bytes;
  uint64_t base = 0x8000;
  int reads_past_end = 0;
  int reported = 0;
};

inline int bounded_read(uint64_t address, uint8_t* destination, uint32_t length, disassembler_context* context) {
  auto* m = static_cast<bounded_memory*>(context->client_data);
  uint64_t size = m->bytes.size();
  if (address < m->base || address - m->base > size || length > size - (address - m->base)) {
    ++m->reads_past_end;
    return 5;
  }
  std::memcpy(destination, m->bytes.data() + (address - m->base), length);
  return 0;
}

// A report_read_error that only counts the reports.
inline void count_report(int, uint64_t, disassembler_context* context) {
  ++static_cast<bounded_memory*>(context->client_data)->reported;
}

// A context of one architecture, machine and options text that prints into out and reads the bounded memory.
inline void init_bounded_context(disassembler_context* ctx, text_capture* out, bounded_memory* memory,
                                 uint32_t architecture, uint32_t machine, const char* options) {
  disassembler_context_init(ctx, out, capture_printf);
  ctx->architecture = architecture;
  ctx->machine = machine;
  ctx->options_text = options;
  ctx->client_data = memory;
  ctx->read_bytes = bounded_read;
  ctx->report_read_error = count_report;
}

// Everything a C stream receives while a function runs.
template <typename F>
std::string stream_text(F write) {
  FILE* f = std::tmpfile();
  write(f);
  std::rewind(f);
  std::string text;
  int c;
  while ((c = std::fgetc(f)) != EOF) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

// One AArch64 context over a small buffer, as a listing or the simulator's trace would prepare it.
struct aarch64_test_context {
  disassembler_context ctx{};
  text_capture out;
  uint8_t bytes[64] = {};

  aarch64_test_context() {
    disassembler_context_init(&ctx, &out, capture_printf);
    ctx.architecture = 81;
    disassembler_target_setup(&ctx);
    ctx.buffer = bytes;
  }

  // Prints the word at the address and answers the text; the length goes to *length.
  std::string print(uint32_t word, uint64_t pc = 0, int* length = nullptr) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    ctx.buffer_address = pc;
    ctx.buffer_length = 4;
    out.text.clear();
    int n = aarch64_print_instruction(pc, &ctx);
    if (length != nullptr) *length = n;
    return out.text;
  }
};
