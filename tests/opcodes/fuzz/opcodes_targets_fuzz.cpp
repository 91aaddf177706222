// Fuzz target: a listing's walk over fuzzed code with the RISC-V, AVR or WebAssembly printer. The first byte
// chooses the printer, its machine and options and whether a symbol table is there; the rest is the code, held
// in a heap block of exactly its size and read through a reader that fails past its end.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "kov/kov.h"
#include "opcodes/dis-asm.h"
#include "tests/opcodes/dis-test-util.h"

namespace {

struct fuzz_printer {
  uint32_t architecture;
  uint32_t machine;
  const char* options;
  int longest;  // the most bytes one item may take (a WebAssembly item has no bound but its bytes)
};

constexpr fuzz_printer PRINTERS[] = {
    {65, 164, nullptr, 8},        {65, 132, "no-aliases,numeric", 8}, {65, 0, "priv-spec=1.9.1", 8},
    {60, 0, nullptr, 4},          {60, 100, nullptr, 4},               {84, 0, "registers,globals", INT32_MAX},
    {84, 0, nullptr, INT32_MAX},  {65, 164, "priv-spec=1.10", 8},
};

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const fuzz_printer& printer = PRINTERS[data[0] % std::size(PRINTERS)];
  bool with_symbols = (data[0] & 0x80) != 0;

  bounded_memory memory;
  memory.bytes.assign(data + 1, data + size);
  memory.bytes.shrink_to_fit();
  text_capture out;
  disassembler_context ctx;
  init_bounded_context(&ctx, &out, &memory, printer.architecture, printer.machine, printer.options);
  // A global pointer gives the RISC-V address tracking something to add to; symbols keep the AVR prefix "0x".
  kov_symbol global_pointer{};
  global_pointer.name = "__global_pointer$";
  global_pointer.value = 0x12800;
  kov_symbol* symbols[] = {&global_pointer};
  if (with_symbols) {
    ctx.symbol_table = symbols;
    ctx.symbol_table_size = 1;
  }
  disassembler_target_setup(&ctx);
  disassembler_function print = disassembler_for_architecture(printer.architecture, false, printer.machine, nullptr);
  require(print != nullptr);

  // A listing shows what cannot be printed as one data byte and moves on.
  uint64_t end = memory.base + memory.bytes.size();
  for (uint64_t pc = memory.base; pc < end;) {
    out.text.clear();
    memory.reported = 0;
    int n = print(pc, &ctx);
    require(n == -1 || (n >= 1 && n <= printer.longest && pc + static_cast<uint64_t>(n) <= end));
    require(n > 0 || printer.architecture == 84 || memory.reported == 1);
    require(n < 0 || memory.reported == 0);
    pc += n > 0 ? static_cast<uint64_t>(n) : 1;
  }

  disassembler_target_release(&ctx);
  riscv_disassembler_reset_state();
  avr_disassembler_reset_state();
  return 0;
}
