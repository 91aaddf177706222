// Prints "word<TAB>length<TAB>class<TAB>text" for random words from the encoding space of every RISC-V table row
// of one register width, for the llvm-mc round trip: each printed instruction is assembled again and must give
// back its word. Branch targets print as offsets from the instruction, the form the assembler reads.
//   riscv-rows-sample PER_ROW SEED XLEN [OPTIONS]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "opcodes/dis-asm.h"
#include "opcodes/riscv-opc.h"
#include "tests/opcodes/dis-test-util.h"

namespace {

unsigned xlen = 64;

// Every instruction is printed at address 0, so a target is its offset.
void print_offset(uint64_t address, disassembler_context* context) {
  int64_t offset = xlen == 32 ? static_cast<int32_t>(static_cast<uint32_t>(address)) : static_cast<int64_t>(address);
  static_cast<text_capture*>(context->output_stream)->text += std::to_string(offset);
}

const char* class_name(riscv_insn_class c) {
  switch (c) {
    case RISCV_CLASS_I: return "i";
    case RISCV_CLASS_M: return "m";
    case RISCV_CLASS_A: return "a";
    case RISCV_CLASS_F: return "f";
    case RISCV_CLASS_D: return "d";
    case RISCV_CLASS_Q: return "q";
    case RISCV_CLASS_C: return "c";
    case RISCV_CLASS_F_AND_C: return "f_and_c";
    case RISCV_CLASS_D_AND_C: return "d_and_c";
    case RISCV_CLASS_ZICSR: return "zicsr";
    case RISCV_CLASS_ZIFENCEI: return "zifencei";
    case RISCV_CLASS_ZBA: return "zba";
    case RISCV_CLASS_ZBB: return "zbb";
    case RISCV_CLASS_ZBC: return "zbc";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: riscv-rows-sample PER_ROW SEED XLEN [OPTIONS]\n");
    return 2;
  }
  int per_row = std::atoi(argv[1]);
  std::mt19937_64 rng(std::strtoull(argv[2], nullptr, 0));
  xlen = static_cast<unsigned>(std::atoi(argv[3]));
  disassembler_context ctx;
  text_capture out;
  disassembler_context_init(&ctx, &out, capture_printf);
  ctx.architecture = 65;
  ctx.machine = xlen == 32 ? 132 : 164;
  ctx.options_text = argc > 4 ? argv[4] : nullptr;
  ctx.print_target_address = print_offset;
  disassembler_target_setup(&ctx);
  uint8_t bytes[4];
  ctx.buffer = bytes;
  ctx.buffer_length = sizeof bytes;
  for (unsigned r = 0; r < riscv_opcode_table_size; ++r) {
    const riscv_opcode_entry& e = riscv_opcode_table[r];
    if (e.pinfo == RISCV_INSN_MACRO || (e.xlen != 0 && e.xlen != xlen)) continue;
    uint64_t width_mask = riscv_insn_length(e.match) == 2 ? 0xffff : 0xffffffff;
    for (int k = 0; k < per_row; ++k) {
      // Draw until the row's own field conditions hold too (a nonzero immediate, rd not zero, ...).
      uint64_t word = 0;
      bool found = false;
      for (int attempt = 0; attempt < 64 && !found; ++attempt) {
        word = (e.match | (rng() & ~e.mask)) & width_mask;
        found = e.match_fn(e, word);
      }
      if (!found) continue;
      for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
      out.text.clear();
      // The address tracking of one sample must not reach into the next.
      disassembler_target_release(&ctx);
      int length = riscv_print_instruction(0, &ctx);
      std::printf("%0*llx\t%d\t%s\t%s\n", width_mask == 0xffff ? 4 : 8, static_cast<unsigned long long>(word), length,
                  class_name(e.insn_class), out.text.c_str());
    }
  }
  disassembler_target_release(&ctx);
  return 0;
}
