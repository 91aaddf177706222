// Prints "word<TAB>text" for random words from the encoding space of every opcode-table row, for the
// llvm-mc round trip: each printed instruction is assembled again and must give back its word.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "opcodes/aarch64-opc.h"
#include "opcodes/dis-asm.h"

namespace {

std::string sink;

int sink_printf(void*, const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  sink += buf;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  int per_row = argc > 1 ? std::atoi(argv[1]) : 8;
  unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 0)) : 7;
  // A third argument is a disassembler options text, for example no-aliases.
  const char* options = argc > 3 ? argv[3] : nullptr;
  std::mt19937 rng(seed);
  disassembler_context ctx;
  disassembler_context_init(&ctx, nullptr, sink_printf);
  ctx.architecture = 81;
  disassembler_target_setup(&ctx);
  ctx.options_text = options;
  uint8_t bytes[4];
  ctx.buffer = bytes;
  ctx.buffer_length = 4;
  // With "-" as the count, disassemble the hexadecimal words read from standard input instead.
  if (argc > 1 && std::string(argv[1]) == "-") {
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
      uint32_t word = static_cast<uint32_t>(std::strtoul(line, nullptr, 16));
      for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
      sink.clear();
      aarch64_print_instruction(0, &ctx);
      std::printf("%08x\t%s\n", word, sink.c_str());
    }
    return 0;
  }
  for (uint32_t r = 0; r < aarch64_opcode_table_size; ++r) {
    const aarch64_opcode_entry& e = aarch64_opcode_table[r];
    if (e.flags & OPC_PSEUDO) continue;
    for (int k = 0; k < per_row; ++k) {
      uint32_t word = e.opcode | (static_cast<uint32_t>(rng()) & ~e.mask);
      for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
      sink.clear();
      if (std::getenv("ZUL_TRACE_WORDS")) std::fprintf(stderr, "%08x\n", word);
      aarch64_print_instruction(0, &ctx);
      if (sink.rfind(".inst", 0) == 0) continue;
      std::printf("%08x\t%u\t%s\n", word, r, sink.c_str());
    }
  }
  return 0;
}
