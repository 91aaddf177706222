// The AArch64 disassembler front end: options, code/data choice, reading and printing one item.
#include <cstring>

#include "opcodes/dis-asm.h"
#include "opcodes/dis-report.h"

int aarch64_print_instruction(uint64_t address, disassembler_context* context) {
  uint8_t bytes[4] = {};
  int error = context->read_bytes(address, bytes, 4, context);
  if (error != 0) {
    context->report_read_error(error, address, context);
    return -1;
  }
  uint32_t word = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  context->print_text(context->output_stream, ".inst\t0x%08x ; %s", word, "undefined");
  return 4;
}

bool aarch64_accept_symbol(const kov_symbol* symbol, disassembler_context*) { return symbol != nullptr; }

void aarch64_print_options_help(FILE* stream) {
  std::fprintf(stream,
               "\nThe following AARCH64 specific disassembler options are supported for use\n"
               "with the -M switch (multiple options should be separated by commas):\n");
  std::fprintf(stream, "\n  no-aliases         Don't print instruction aliases.\n");
  std::fprintf(stream, "\n  aliases            Do print instruction aliases.\n");
  std::fprintf(stream, "\n  no-notes         Don't print instruction notes.\n");
  std::fprintf(stream, "\n  notes            Do print instruction notes.\n");
  std::fprintf(stream, "\n");
}

void aarch64_disassembler_reset_state() {}
