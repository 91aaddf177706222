// Test helpers for the byte-stream printers (RISC-V, AVR, WebAssembly): a context whose buffer holds exactly the
// bytes given, the printed text, and the messages reported through the object-file library.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "kov/kov.h"
#include "opcodes/dis-asm.h"
#include "tests/opcodes/dis-test-util.h"

struct byte_printer {
  disassembler_context ctx{};
  text_capture out;
  std::vector<uint8_t> bytes;
  disassembler_function printer;

  explicit byte_printer(uint32_t architecture, uint32_t machine = 0, const char* options = nullptr) {
    disassembler_context_init(&ctx, &out, capture_printf);
    ctx.architecture = architecture;
    ctx.machine = machine;
    ctx.options_text = options;
    disassembler_target_setup(&ctx);
    printer = disassembler_for_architecture(architecture, false, machine, nullptr);
  }
  ~byte_printer() { disassembler_target_release(&ctx); }
  byte_printer(const byte_printer&) = delete;
  byte_printer& operator=(const byte_printer&) = delete;

  // Prints the item at pc from a buffer that starts there and holds just these bytes.
  std::string print(std::vector<uint8_t> b, uint64_t pc = 0, int* length = nullptr) {
    bytes = std::move(b);
    bytes.shrink_to_fit();
    ctx.buffer = bytes.data();
    ctx.buffer_address = pc;
    ctx.buffer_length = bytes.size();
    out.text.clear();
    int n = printer(pc, &ctx);
    if (length != nullptr) *length = n;
    return out.text;
  }
};

inline std::vector<uint8_t> le16(uint32_t w) { return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)}; }
inline std::vector<uint8_t> le32(uint32_t w) {
  return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16),
          static_cast<uint8_t>(w >> 24)};
}

// Collects what kov_report_error reports while it lives.
struct reported_messages {
  static std::vector<std::string>& list() {
    static std::vector<std::string> messages;
    return messages;
  }
  static void capture(const char* format, va_list args) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, format, args);
    list().push_back(buf);
  }
  kov_error_handler_fn previous;
  reported_messages() : previous(kov_replace_error_handler(capture)) { list().clear(); }
  ~reported_messages() { kov_replace_error_handler(previous); }
  reported_messages(const reported_messages&) = delete;
  reported_messages& operator=(const reported_messages&) = delete;
  const std::vector<std::string>& messages() const { return list(); }
};
