// Untrusted input for the RISC-V, AVR and WebAssembly printers: random bytes, cut at every length, read through a
// reader that fails past the bytes there are. Every call prints or reports and never consumes more than it could
// read; a listing's walk over a long random buffer always moves on and ends at its end. Run under the sanitizer
// build, the heap block of exactly the readable bytes also catches any access beyond it.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kov/kov.h"
#include "opcodes/dis-asm.h"
#include "tests/opcodes/dis-test-util.h"

namespace {

struct fuzz_target {
  const char* name;
  uint32_t architecture;
  uint32_t machine;
  const char* options;
  int longest;          // the most bytes one item may take
  bool reports_errors;  // whether a failed read is reported (the WebAssembly printer stays silent)
};

const fuzz_target TARGETS[] = {
    {"Rv64", 65, 164, nullptr, 8, true},       {"Rv32NoAliases", 65, 132, "no-aliases,numeric", 8, true},
    {"RiscvWithoutWidth", 65, 0, nullptr, 8, true}, {"Avr", 60, 0, nullptr, 4, true},
    {"AvrTiny", 60, 100, nullptr, 4, true},    {"Wasm32", 84, 0, "registers,globals", 1 << 30, false},
};

std::string target_name(const testing::TestParamInfo<fuzz_target>& info) { return info.param.name; }
void PrintTo(const fuzz_target& t, std::ostream* os) { *os << t.name; }

struct fuzz_context {
  disassembler_context ctx{};
  text_capture out;
  bounded_memory memory;
  disassembler_function print;
  fuzz_target target;
  kov_symbol global_pointer{};
  kov_symbol* symbols[1] = {&global_pointer};

  explicit fuzz_context(const fuzz_target& t) : target(t) {
    init_bounded_context(&ctx, &out, &memory, t.architecture, t.machine, t.options);
    // A global pointer gives the RISC-V address tracking something to add to.
    global_pointer.name = "__global_pointer$";
    global_pointer.value = 0x12800;
    ctx.symbol_table = symbols;
    ctx.symbol_table_size = 1;
    disassembler_target_setup(&ctx);
    print = disassembler_for_architecture(t.architecture, false, t.machine, nullptr);
  }
  ~fuzz_context() { disassembler_target_release(&ctx); }
  fuzz_context(const fuzz_context&) = delete;
  fuzz_context& operator=(const fuzz_context&) = delete;

  // Prints the item at the start of exactly these bytes and checks what the call promises.
  int decode(const uint8_t* bytes, size_t n) {
    memory.bytes.assign(bytes, bytes + n);
    memory.bytes.shrink_to_fit();
    memory.reported = 0;
    out.text.clear();
    int length = print(memory.base, &ctx);
    if (length < 0) {
      EXPECT_EQ(length, -1);
      EXPECT_EQ(memory.reported, target.reports_errors ? 1 : 0);
    } else {
      EXPECT_GE(length, 1);
      EXPECT_LE(length, static_cast<int>(std::min<size_t>(n, static_cast<size_t>(target.longest))));
      EXPECT_FALSE(out.text.empty());
      EXPECT_EQ(memory.reported, 0);
    }
    return length;
  }
};

class TargetFuzz : public testing::TestWithParam<fuzz_target> {
 protected:
  void TearDown() override {
    riscv_disassembler_reset_state();
    avr_disassembler_reset_state();
  }
};

TEST_P(TargetFuzz, EveryCutOfRandomBytesPrintsOrReports) {
  fuzz_context context(GetParam());
  std::mt19937_64 rng(0x5eed + GetParam().architecture + GetParam().machine);
  uint8_t bytes[12];
  for (int i = 0; i < 20000; ++i) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    // Continuation bytes make the WebAssembly immediates long; low bits 11 make the RISC-V words long.
    if (rng() % 4 == 0)
      for (size_t k = 1; k < sizeof bytes; ++k) bytes[k] |= 0x80;
    if (rng() % 4 == 0) bytes[0] |= 0x7f;
    for (size_t n = sizeof bytes; n-- > 0;) context.decode(bytes, n + 1);
  }
  context.decode(bytes, 0);
}

TEST_P(TargetFuzz, ListingWalkStaysInsideTheBuffer) {
  fuzz_context context(GetParam());
  std::mt19937_64 rng(0xfeed + GetParam().architecture + GetParam().machine);
  std::vector<uint8_t> text(64 * 1024);
  for (uint8_t& b : text) b = static_cast<uint8_t>(rng());
  context.memory.bytes = text;
  context.memory.bytes.shrink_to_fit();
  uint64_t end = context.memory.base + text.size();
  uint64_t pc = context.memory.base;
  size_t steps = 0;
  // A listing skips what cannot be printed one unit at a time, as it would show a data byte.
  while (pc < end) {
    context.out.text.clear();
    int n = context.print(pc, &context.ctx);
    ASSERT_LE(pc + (n > 0 ? n : 0), end);
    pc += n > 0 ? static_cast<uint64_t>(n) : 1;
    ASSERT_LT(++steps, text.size() + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Printers, TargetFuzz, testing::ValuesIn(TARGETS), target_name);

}  // namespace
