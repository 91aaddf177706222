// Program symbols for the call trace: preparation keeps only code and data symbols, sorted by address, and answers names by address.
#include <cstdlib>

#include "kov/kov.h"
#include "tests/sim/aarch64/cpu-fixture.h"

namespace aarch64_test {
namespace {

// Builds symbol tables by hand, installs them in a simulator and checks what run preparation makes
// of them. A test sets section addresses, creates its symbols with this helper and passes them to
// prepare_with, which must come before the lookups because filtering and sorting happen there. A
// symbol's address is its section's vma plus its value. The sorted table then answers function
// names and the start of the heap.
kov_symbol symbol(const char *name, std::uint64_t value, kov_section *section, kov_symbol_flags flags = 0) {
  kov_symbol s{};
  s.name = name;
  s.value = value;
  s.section = section;
  s.flags = flags;
  return s;
}

class program_symbols : public testing::Test {
 protected:
  // The installed table points into the caller's vector, so that vector must outlive the later
  // lookups and must not be resized.
  void prepare_with(std::vector<kov_symbol> &symbols) {
    ASSERT_TRUE(sim.ok());
    // The simulator owns the pointer vector, as if it had read the program's table.
    auto **vector = static_cast<kov_symbol **>(std::malloc(sizeof(kov_symbol *) * symbols.size()));
    for (std::size_t i = 0; i < symbols.size(); ++i) vector[i] = &symbols[i];
    sim.sd()->prog_syms = vector;
    sim.sd()->prog_syms_count = static_cast<long>(symbols.size());
    // Keeps preparation's messages out of the test output. The capture has to end before a test
    // starts its own, since googletest allows one stderr capture at a time.
    testing::internal::CaptureStderr();
    EXPECT_EQ(sim_prepare_run(sim.sd(), nullptr, sim.sd()->prog_argv, nullptr), 1);
    testing::internal::GetCapturedStderr();
  }
  std::vector<std::string> kept_names() {
    std::vector<std::string> names;
    for (long i = 0; i < sim.sd()->prog_syms_count; ++i) names.emplace_back(sim.sd()->prog_syms[i]->name);
    return names;
  }

  simulated_cpu sim;
  kov_section text{};
  kov_section data{};
  kov_section common{};
};

// Three entries are dropped for their names ($x, the empty one and lib_tzk2_compiled), the others
// for the debugging flag or for an undefined or common section.
TEST_F(program_symbols, preparation_drops_what_names_no_location_and_sorts) {
  text.vma = 0x80000;
  data.vma = 0x90000;
  common.flags = KOV_SEC_IS_COMMON;
  std::vector<kov_symbol> symbols = {
      symbol("helper", 0x100, &text),
      symbol("$x", 0, &text),
      symbol("", 0x10, &text),
      symbol("lib_tzk2_compiled", 0x20, &text),
      symbol("debug_info", 0x30, &text, KOV_SYM_DEBUGGING),
      symbol("printf", 0, &kov_undefined_section),
      symbol("shared", 8, &common),
      symbol("table", 0x40, &data),
      symbol("_start", 0, &text),
      symbol("main", 0x40, &text),
  };
  prepare_with(symbols);
  EXPECT_EQ(kept_names(), (std::vector<std::string>{"_start", "main", "helper", "table"}));

  // A lookup answers the last symbol at or below the address: 0x8003c lies before main at 0x80040
  // and so belongs to _start. No upper limit applies, so the highest address still gives table.
  simulator_state *sd = sim.sd();
  EXPECT_STREQ(aarch64_function_name_at(sd, 0x7ffff), "");  // below every symbol
  EXPECT_STREQ(aarch64_function_name_at(sd, 0x80000), "_start");
  EXPECT_STREQ(aarch64_function_name_at(sd, 0x8003c), "_start");
  EXPECT_STREQ(aarch64_function_name_at(sd, 0x80040), "main");
  EXPECT_STREQ(aarch64_function_name_at(sd, 0x80044), "main");
  EXPECT_STREQ(aarch64_function_name_at(sd, 0x80100), "helper");
  EXPECT_STREQ(aarch64_function_name_at(sd, 0x9ffff), "table");
  EXPECT_STREQ(aarch64_function_name_at(sd, ~0ull), "table");
}

TEST_F(program_symbols, two_symbols_at_one_address_answer_one_of_them) {
  text.vma = 0x1000;
  std::vector<kov_symbol> symbols = {symbol("alias_a", 0, &text), symbol("alias_b", 0, &text),
                                     symbol("after", 8, &text)};
  prepare_with(symbols);
  const std::string name = aarch64_function_name_at(sim.sd(), 0x1000);
  EXPECT_TRUE(name == "alias_a" || name == "alias_b") << name;
  // Between the shared address and 0x1008 the later of the two equal entries answers, whichever
  // one the sort put there.
  EXPECT_STREQ(aarch64_function_name_at(sim.sd(), 0x1004), sim.sd()->prog_syms[1]->name);
}

TEST_F(program_symbols, without_symbols_every_address_is_unnamed) {
  ASSERT_TRUE(sim.ok());
  EXPECT_STREQ(aarch64_function_name_at(sim.sd(), 0x80000), "");
}

// end wins over _end: 0x100000 + 0x10 gives 0x100010, not 0x100020.
TEST_F(program_symbols, heap_start_comes_from_the_end_symbol) {
  data.vma = 0x100000;
  std::vector<kov_symbol> symbols = {symbol("_end", 0x20, &data), symbol("end", 0x10, &data)};
  prepare_with(symbols);
  testing::internal::CaptureStderr();
  EXPECT_EQ(aarch64_heap_start(sim.cpu()), 0x100010u);
  EXPECT_EQ(aarch64_stack_start(sim.cpu()), 0x7ffff00u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The heap start equals the stack top here, and equality already counts as too big.
TEST_F(program_symbols, start_address_of_an_oversized_program_stays_the_stack_top) {
  data.vma = 0x7ffff00;
  std::vector<kov_symbol> symbols = {symbol("end", 0, &data)};
  prepare_with(symbols);
  sim.trace(TRACE_MEMORY_IDX);
  testing::internal::CaptureStderr();
  EXPECT_EQ(aarch64_stack_start(sim.cpu()), 0x7ffff00u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "memory:   ERROR: executable is too big: 7ffff00\n");
}

}  // namespace
}  // namespace aarch64_test
