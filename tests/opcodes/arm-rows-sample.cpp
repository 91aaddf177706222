// Prints "word<TAB>row<TAB>text" for random words from the encoding space of every opcode-table row of the ARM
// disassembler, for the llvm-mc round trip: each printed instruction is assembled again and must give back its
// word. Branch targets print as offsets ("#-8"), the form in which the assembler reads them back.
//   arm_rows_sample <arm|thumb|v81m> <per-row> <seed> [options]
//   arm_rows_sample <arm|thumb|v81m> - [options]     (hexadecimal words on standard input)
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "opcodes/arm-dis.h"
#include "opcodes/dis-asm.h"
#include "tests/opcodes/arm-test-util.h"

namespace {

text_capture sink;
int pc_offset = 8;

// The assembler reads a branch operand as the offset from the PC the instruction sees. Targets are 32-bit
// addresses: one below the instruction at 0 has wrapped round to the top of the address space.
void print_offset(uint64_t address, disassembler_context*) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "#%" PRId64,
                static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(address))) - pc_offset);
  sink.text += buf;
}

struct sampler {
  disassembler_context ctx{};
  uint8_t bytes[4] = {};
  arm_state state;
  std::mt19937 rng;
  std::string options;

  sampler(arm_state s, unsigned seed, const char* extra) : state(s), rng(seed) {
    arm_prepare_context(ctx, s, &sink, capture_printf, bytes, options, extra);
    ctx.print_target_address = print_offset;
    pc_offset = s == arm_state::arm ? 8 : 4;
  }

  std::string print(uint32_t word) {
    // Every word stands alone: no VPT block carries over from the word before.
    vpt_block_state = mve_vpt_block{};
    bool thumb = state != arm_state::arm;
    bool thumb32 = thumb && (word >> 16) != 0;
    store_arm_word(bytes, word, thumb32);
    ctx.buffer_length = thumb && !thumb32 ? 2 : 4;
    sink.text.clear();
    arm_print_instruction_little(0, &ctx);
    return sink.text;
  }

  uint32_t random_word(uint32_t value, uint32_t mask) { return value | (static_cast<uint32_t>(rng()) & ~mask); }

  void emit(uint32_t word, const char* table, size_t row) {
    if (word == 0 && std::strcmp(table, "a32") != 0) return;  // a row left out of this state's sample
    std::string text = print(word);
    // Undefined words, and Thumb halfwords that would start a 32-bit instruction, are not assembler input.
    if (text.find("UNDEFINED") != std::string::npos || text.rfind("undefined", 0) == 0 ||
        text.find("out of bounds") != std::string::npos)
      return;
    for (char& c : text)
      if (c == '\n') c = ' ';  // the IT-block branch note ends its line
    std::printf("%08x\t%s:%zu\t%s\n", word, table, row, text.c_str());
  }
};

// An ARM-form NEON word in its Thumb form.
uint32_t thumb_neon_form(uint32_t word) {
  uint32_t top = word >> 24;
  if (top == 0xf2 || top == 0xf3) return 0xef000000 | ((word & 0x01000000) << 4) | (word & 0x00ffffff);
  if (top == 0xf4) return word ^ 0x0d000000;
  return (word & 0x0fffffff) | 0xe0000000;
}

void sample_tables(sampler& s, int per_row) {
  bool thumb = s.state != arm_state::arm;
  auto each = [&](const char* name, auto table, auto make) {
    for (size_t r = 0; r < table.size(); ++r)
      for (int k = 0; k < per_row; ++k) s.emit(make(table[r]), name, r);
  };
  auto conditional = [&](uint32_t word, uint32_t mask) {
    // Conditional ARM forms take any condition but the unconditional space.
    if ((mask & 0xf0000000) == 0) word = (word & 0x0fffffff) | ((s.rng() % 15) << 28);
    return word;
  };
  // In v8.1-M state the Thumb rows of the M profile are sampled (the others belong to the Thumb state).
  constexpr uint32_t M_PROFILE = ARM2_V8_1M | ARM2_CMSE | ARM2_V8M_MAIN;
  auto m_profile_row = [&](const arm_features& f) { return s.state != arm_state::v8_1m || (f.core1 & M_PROFILE); };
  if (!thumb) {
    each("a32", arm_a32_opcodes, [&](const arm_opcode& e) { return conditional(s.random_word(e.value, e.mask), e.mask); });
  } else {
    each("t16", arm_t16_opcodes, [&](const arm_opcode16& e) {
      return m_profile_row(e.features) ? s.random_word(e.value, e.mask) & 0xffff : 0u;
    });
    each("t32", arm_t32_opcodes, [&](const arm_opcode& e) {
      return m_profile_row(e.features) ? s.random_word(e.value, e.mask) : 0u;
    });
  }
  auto coproc = [&](const arm_coproc_opcode& e) {
    if (!thumb) return conditional(s.random_word(e.value, e.mask), e.mask);
    return s.random_word(e.value | 0xe0000000, e.mask | 0xf0000000);
  };
  each("coproc", arm_coproc_opcodes, coproc);
  each("generic", arm_generic_coproc_opcodes, coproc);
  if (s.state == arm_state::v8_1m) {
    each("mve", arm_mve_opcodes, [&](const arm_mve_opcode& e) { return s.random_word(e.value, e.mask); });
    // Custom datapath instructions of coprocessor 0, the one the assembler is told about.
    each("cde", arm_cde_opcodes, [&](const arm_cde_opcode& e) { return s.random_word(e.value, e.mask) & ~0x700u; });
  } else {
    each("neon", arm_neon_opcodes, [&](const arm_opcode& e) {
      uint32_t word = conditional(s.random_word(e.value, e.mask), e.mask);
      return thumb ? thumb_neon_form(word) : word;
    });
  }
}

arm_state parse_state(const char* name) {
  if (std::strcmp(name, "thumb") == 0) return arm_state::thumb;
  if (std::strcmp(name, "v81m") == 0) return arm_state::v8_1m;
  return arm_state::arm;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <arm|thumb|v81m> <per-row|-> [seed] [options]\n", argv[0]);
    return 2;
  }
  arm_state state = parse_state(argv[1]);
  bool from_input = std::strcmp(argv[2], "-") == 0;
  unsigned seed = !from_input && argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 0)) : 7;
  const char* options = from_input ? (argc > 3 ? argv[3] : nullptr) : (argc > 4 ? argv[4] : nullptr);
  sampler s(state, seed, options);
  if (from_input) {
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
      uint32_t word = static_cast<uint32_t>(std::strtoul(line, nullptr, 16));
      std::string text = s.print(word);
      for (char& c : text)
        if (c == '\n') c = ' ';
      std::printf("%08x\t%s\n", word, text.c_str());
    }
    return 0;
  }
  sample_tables(s, std::atoi(argv[2]));
  return 0;
}
