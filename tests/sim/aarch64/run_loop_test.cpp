// The run loop: pseudo-instructions, unallocated classes, the return marker, instruction fetch faults and the logical-immediate table.
#include "tests/sim/aarch64/cpu-fixture.h"

namespace aarch64_test {
namespace {

// A case puts this value in x30, so its ret lands here and ends the run with an exit instead of a
// signal. The exit status is w0 read as signed 32 bits: 0xffffffff gives exited(-1).
constexpr std::uint64_t RETURN_MARKER = 0xffffffffffffffec;

class run_loop : public testing::TestWithParam<insn_case> {};
TEST_P(run_loop, executes) { run_case(GetParam()); }

// Fields a row leaves out keep the defaults of insn_case. Bits 28 to 25 of a word pick its class:
// 0x02000000 sets only bit 25, giving 0001, and 0x06000000 sets bits 26 and 25, giving 0011. In
// the last row register 31 means sp to the add, so 0x100 becomes 0x103, but xzr to the mov. x0
// starts at 9 so that a mov which wrote nothing would fail.
const insn_case RUN_LOOP_CASES[] = {
    {.name = "pseudo_halt_traps_on_itself", .words = {}, .pc_out = CODE_BASE},
    {.name = "callout_aborts", .words = {0xC0001234}, .expect_stop = stopped(SIG_ABRT), .pc_out = CODE_BASE},
    {.name = "notify_continues", .words = {0xA0000005}, .pc_out = CODE_BASE + 4},
    {.name = "zero_word_unallocated", .words = {0x00000000}, .expect_stop = stopped(SIG_ILL), .pc_out = CODE_BASE},
    {.name = "class_0001_unallocated", .words = {0x02000000}, .expect_stop = stopped(SIG_ILL)},
    {.name = "class_0011_unallocated", .words = {0x06000000}, .expect_stop = stopped(SIG_ILL)},
    {.name = "ret_to_marker_status_from_w0", .words = {0xd65f03c0}, .in = {{0, 0xffffffff}, {30, RETURN_MARKER}},
     .expect_stop = exited(-1)},
    {.name = "zero_register_reads_zero_after_sp_writes", .words = {0x91000fff, 0xaa1f03e0},  // add sp, sp, #3; mov x0, xzr
     .in = {{0, 9}, {31, 0x100}}, .out = {{0, 0}, {31, 0x103}}},
};

// GoogleTest needs each generated name to be unique within the suite and made only of letters,
// digits and underscores, so a new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(cases, run_loop, testing::ValuesIn(RUN_LOOP_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(run_loop_reports, zero_word_prints_nothing_without_trace) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.load_code(CODE_BASE, {0x00000000});
  std::string err;
  EXPECT_EQ(sim.run_capturing_stderr(err), stopped(SIG_ILL));
  EXPECT_EQ(err, "");
}

TEST(run_loop_reports, callout_prints_no_unimplemented_message) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.load_code(CODE_BASE, {0xC0001234});
  std::string err;
  EXPECT_EQ(sim.run_capturing_stderr(err), stopped(SIG_ABRT));
  EXPECT_EQ(err, "");
}

// One run yields both messages: the notify lets execution go on to the next word, which halts with
// SIG_TRAP. The type 0x5 comes from the low bits of 0xA0000005.
TEST(run_loop_reports, events_trace_of_pseudo_instructions) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.trace(TRACE_EVENTS_IDX);
  sim.load_code(CODE_BASE, {0xA0000005});
  std::string err;
  EXPECT_EQ(sim.run_capturing_stderr(err), stopped(SIG_TRAP));
  EXPECT_NE(err.find("events:   Notify Insn encountered, type = 0x5\n"), std::string::npos) << err;
  EXPECT_NE(err.find("events:    Pseudo Halt Instruction\n"), std::string::npos) << err;
}

TEST(run_loop_reports, insn_trace_line) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.trace(TRACE_INSN_IDX);
  sim.load_code(CODE_BASE, {0xd503201f});  // nop
  std::string err;
  EXPECT_EQ(sim.run_capturing_stderr(err), stopped(SIG_TRAP));
  // rfind with position 0 can match only at the start, so this is a prefix test; trace output for
  // the halt that follows may come after it.
  EXPECT_EQ(err.rfind("insn:      pc = 10000 instr = d503201f\n", 0), 0u) << err;
}

// --trace-linenum: the instruction's prefix (its address and, in a program with source lines, the line and
// function) starts its trace line; without a program the location stays blank.
TEST(run_loop_reports, linenum_trace_prefixes_the_insn_line) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.trace(TRACE_INSN_IDX);
  sim.trace(TRACE_LINENUM_IDX);
  sim.load_code(CODE_BASE, {0xd503201f});  // nop
  std::string err;
  EXPECT_EQ(sim.run_capturing_stderr(err), stopped(SIG_TRAP));
  EXPECT_EQ(err.rfind("insn:     0x010000                                         - pc = 10000 instr = d503201f\n", 0),
            0u)
      << err;
}

TEST(run_loop_reports, unallocated_under_insn_trace_names_the_pc) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.trace(TRACE_INSN_IDX);
  sim.load_code(CODE_BASE, {0x02000000});
  std::string err;
  EXPECT_EQ(sim.run_capturing_stderr(err), stopped(SIG_ILL));
  // The text is matched in two pieces because the simulator's own line number stands between them
  // and changes whenever its source is edited.
  EXPECT_NE(err.find("Unallocated instruction detected at sim line "), std::string::npos) << err;
  EXPECT_NE(err.find(", exe addr 10000\n"), std::string::npos) << err;
}

// Nothing executes from bytes that were never fetched: an unmapped PC stops
// the run after the core's report of the address.
TEST(run_loop_fetch, unmapped_pc_stops_with_segv) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.set_pc(0x9000000);
  std::string err;
  EXPECT_EQ(sim.run_capturing_stderr(err), stopped(SIG_SEGV));
  // The address appears twice because in a fetch the address read and the pc are the same.
  EXPECT_EQ(err, "core: 4 byte read to unmapped address 0x9000000 at 0x9000000\n");
  EXPECT_EQ(sim.pc(), 0x9000000u);
}

TEST(run_loop_fetch, word_straddling_the_end_of_memory_is_not_executed) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  // A four-byte fetch from here covers 0x7fffffe to 0x8000001, so it crosses 0x8000000 with two
  // bytes on each side.
  sim.set_pc(0x7fffffe);
  std::string err;
  EXPECT_EQ(sim.run_capturing_stderr(err), stopped(SIG_SEGV));
}

TEST(run_loop_fetch, code_that_rewrites_itself_runs_the_new_word) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  // str w1, [x2] replaces the next instruction before it is fetched.
  sim.set_x(1, 0xd2800540);  // mov x0, #42
  sim.set_x(2, CODE_BASE + 4);
  // The second word is a placeholder that would stop with SIG_ILL if it ran. SIG_TRAP together
  // with 42 in x0 therefore shows that the stored word was fetched.
  sim.load_code(CODE_BASE, {0xb9000041, 0x00000000});
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  EXPECT_EQ(sim.x(0), 42u);
}

TEST(logical_immediates, table_entries) {
  // Fills the global table, so it must come before the lookups. The index is N in bit 12, the
  // rotation in bits 11 to 6, and the element size and run of ones in bits 5 to 0.
  aarch64_build_logical_immediates();
  EXPECT_EQ(aarch64_logical_immediates[0], 0x0000000100000001u);
  EXPECT_EQ(aarch64_logical_immediates[0x1000], 1u);
  // This would be 64 ones, which has no encoding. Zero can mark such entries because no valid
  // logical immediate is zero.
  EXPECT_EQ(aarch64_logical_immediates[0x1000 | 63], 0u);
  // The leading 11110 selects two-bit elements and the last 0 asks for a single one, so 01 repeats
  // 32 times.
  EXPECT_EQ(aarch64_logical_immediates[0b111100], 0x5555555555555555u);
  EXPECT_EQ(aarch64_logical_immediates[0x1000 | (1 << 6)], 0x8000000000000000u);  // one bit rotated right by 1
  EXPECT_EQ(aarch64_logical_immediates[0b111110], 0u);                            // element size 2 is reserved
  EXPECT_EQ(aarch64_logical_immediates[0x1000 | 62], 0x7fffffffffffffffu);
}

}  // namespace
}  // namespace aarch64_test
