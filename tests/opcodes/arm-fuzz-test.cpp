// Untrusted input for the ARM disassembler: random bytes in ARM, Thumb and v8.1-M state, as code and as data,
// behind hostile symbol tables (mapping and function symbols anywhere and in any order, caller positions out of
// range, foreign sections), always print one item or report one failed read, and every item fits in the bytes
// there are. Run under the sanitizer build, the sweep also checks the printers' own accesses.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "opcodes/dis-asm.h"
#include "tests/opcodes/arm-elf-section.h"
#include "tests/opcodes/arm-test-util.h"

namespace {

int reports = 0;
void count_report(int, uint64_t, disassembler_context*) { ++reports; }

// One section of an ELF object whose bytes and symbols change from call to call.
struct hostile_section : arm_elf_section {
  disassembler_context ctx{};
  text_capture out;
  std::string options;

  explicit hostile_section(arm_state state) : arm_elf_section(true, 0x1000) {
    arm_prepare_context(ctx, state, &out, capture_printf, nullptr, options, nullptr);
    ctx.report_read_error = count_report;
  }

  // New bytes (an exact heap block, so that the sanitizer sees any access past it) and new symbols.
  void randomise(std::mt19937_64& rng) {
    static const char* const NAMES[] = {"$a", "$t", "$d", "$t.x", "$d.1", "$tx", "f", ""};
    static const uint8_t TYPES[] = {0, 2, 10, 15};
    bytes.assign(rng() % 9, 0);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    bytes.shrink_to_fit();
    section.flags = rng() % 4 == 0 ? 0 : KOV_SEC_CODE;
    records.clear();
    for (size_t n = rng() % 5; n > 0; --n)
      add_symbol(NAMES[rng() % std::size(NAMES)], rng() % (bytes.size() + 3), TYPES[rng() % std::size(TYPES)],
                 static_cast<uint8_t>(rng() % 4), rng() % 5 == 0 ? &other_section : &section);
    attach(ctx);
    ctx.symbol_table_position = static_cast<int32_t>(rng() % (table.size() + 6)) - 3;
    ctx.stop_offset = rng() % 2;
  }
};

}  // namespace

TEST(ArmUntrustedInput, EveryCallPrintsOneItemInsideTheBytesOrReportsOneFailedRead) {
  std::mt19937_64 rng(20261227);
  for (arm_state state : {arm_state::arm, arm_state::thumb, arm_state::v8_1m}) {
    hostile_section h(state);
    for (int i = 0; i < 30000; ++i) {
      h.randomise(rng);
      uint64_t offset = rng() % (h.bytes.size() + 1);
      uint64_t address = h.section.vma + offset;
      h.out.text.clear();
      reports = 0;
      int n = rng() % 2 ? arm_print_instruction_little(address, &h.ctx) : arm_print_instruction_big(address, &h.ctx);
      if (n == -1) {
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(h.out.text, "");
        continue;
      }
      ASSERT_GE(n, 1) << i;
      ASSERT_LE(offset + static_cast<uint64_t>(n), h.bytes.size()) << i;
      EXPECT_EQ(reports, 0);
      EXPECT_NE(h.out.text, "") << i;
    }
  }
  arm_disassembler_reset_state();
}
