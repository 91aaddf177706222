// Test helpers: a disassembler context reading from a byte buffer and collecting the printed text.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// The text that a help printer writes to a C stream.
inline std::string help_text(void (*print_help)(FILE*)) {
  char* text = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&text, &size);
  print_help(stream);
  std::fclose(stream);
  std::string help(text, size);
  std::free(text);
  return help;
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
