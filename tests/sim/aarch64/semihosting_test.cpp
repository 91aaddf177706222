// Semihosting calls: console writes, open, clock, command line, heap information, exit and the failures that stop a run.
#include "tests/sim/aarch64/cpu-fixture.h"

namespace aarch64_test {
namespace {

// Executes a single semihosting HLT per case on a simulator of its own and checks how the run
// stopped, what X0 holds and what reached the two consoles. The constructor lays out the parameter
// block and registers, the test may then fill BUFFER or replace a register, and run() must come
// last because out and err are empty until it returns. An answered call goes on to the halt behind
// the code word and shows up as SIG_TRAP, so the answer itself has to be checked separately.
constexpr std::uint32_t HLT_SEMIHOSTING = 0xd45e0000;  // hlt #0xf000
constexpr std::uint64_t BLOCK = 0x20000;
constexpr std::uint64_t BUFFER = 0x21000;

// A simulator about to make one semihosting call with W0 = operation and X1 = the block.
struct semihosting_call {
  simulated_cpu sim;
  std::string out, err;

  // Entry i of the block goes to BLOCK + 8 * i, so {1, BUFFER, 6} puts the handle at 0x20000, the
  // buffer address at 0x20008 and the length at 0x20010. An empty block writes nothing, yet X1
  // still points at BLOCK.
  semihosting_call(std::uint32_t operation, const std::vector<std::uint64_t> &block) {
    for (std::size_t i = 0; i < block.size(); ++i) sim.write_u64(BLOCK + 8 * i, block[i]);
    sim.set_x(0, operation);
    sim.set_x(1, BLOCK);
    sim.load_code(CODE_BASE, {HLT_SEMIHOSTING});
  }

  // Capture has to start before the simulator runs. GoogleTest allows one stdout capture at a
  // time, so it is closed here before anything else can start another.
  stop run() {
    testing::internal::CaptureStdout();
    const stop s = sim.run_capturing_stderr(err);
    out = testing::internal::GetCapturedStdout();
    return s;
  }
  // The signed view lets a failed call, with all bits of X0 set, compare equal to -1.
  std::int64_t result() { return static_cast<std::int64_t>(sim.x(0)); }
};

TEST(semihosting_write, prints_exactly_length_bytes_on_stdout) {
  semihosting_call call(5, {1, BUFFER, 6});
  call.sim.write_bytes(BUFFER, "hello\n", 6);
  EXPECT_EQ(call.run(), stopped(SIG_TRAP));
  EXPECT_EQ(call.out, "hello\n");
  EXPECT_EQ(call.result(), 0);
}

TEST(semihosting_write, zero_byte_does_not_end_the_output) {
  semihosting_call call(5, {1, BUFFER, 5});
  call.sim.write_bytes(BUFFER, "ab\0cd", 5);
  EXPECT_EQ(call.run(), stopped(SIG_TRAP));
  // The explicit length keeps the bytes after the zero; building the string from the literal alone
  // would stop at "ab".
  EXPECT_EQ(call.out, std::string("ab\0cd", 5));
  EXPECT_EQ(call.result(), 0);
}

TEST(semihosting_write, handle_two_goes_to_the_error_console) {
  semihosting_call call(5, {2, BUFFER, 4});
  call.sim.write_bytes(BUFFER, "oops", 4);
  EXPECT_EQ(call.run(), stopped(SIG_TRAP));
  EXPECT_EQ(call.err, "oops");
  EXPECT_EQ(call.out, "");
}

TEST(semihosting_write, zero_byte_reaches_the_error_console_too) {
  semihosting_call call(5, {2, BUFFER, 6});
  call.sim.write_bytes(BUFFER, "ab\0\0cd", 6);
  EXPECT_EQ(call.run(), stopped(SIG_TRAP));
  EXPECT_EQ(call.err, std::string("ab\0\0cd", 6));
}

TEST(semihosting_write, length_zero_prints_nothing) {
  semihosting_call call(5, {1, BUFFER, 0});
  EXPECT_EQ(call.run(), stopped(SIG_TRAP));
  EXPECT_EQ(call.out, "");
  EXPECT_EQ(call.result(), 0);
}

TEST(semihosting_write, limit_is_1280_bytes) {
  const std::string text(1280, 'x');
  {
    semihosting_call call(5, {1, BUFFER, 1280});
    call.sim.write_bytes(BUFFER, text.data(), 1280);
    EXPECT_EQ(call.run(), stopped(SIG_TRAP));
    EXPECT_EQ(call.out, text);
  }
  {
    // One byte over the limit stops the run before any output, so no truncated text is expected
    // either.
    semihosting_call call(5, {1, BUFFER, 1281});
    EXPECT_EQ(call.run(), stopped(SIG_BUS));
    EXPECT_EQ(call.out, "");
  }
}

TEST(semihosting_write, buffer_running_into_unmapped_memory_stops_with_bus) {
  // The eight bytes span 0x7fffffc to 0x8000003 and cross 0x8000000. Empty output shows that the
  // first four are not printed before the stop.
  semihosting_call call(5, {1, 0x7fffffc, 8});
  EXPECT_EQ(call.run(), stopped(SIG_BUS));
  EXPECT_EQ(call.out, "");
}

TEST(semihosting_write, unexpected_handle_aborts) {
  semihosting_call call(5, {3, BUFFER, 1});
  EXPECT_EQ(call.run(), stopped(SIG_ABRT));
}

TEST(semihosting_write, block_at_unmapped_address_faults) {
  semihosting_call call(5, {});
  // Replaces the BLOCK address set by the constructor. An unreadable block gives SIG_SEGV, unlike
  // an unreadable buffer, which gives SIG_BUS.
  call.sim.set_x(1, 0x9000000);
  EXPECT_EQ(call.run(), stopped(SIG_SEGV));
}

// The handle counter outlives a simulator: the second console open, on a new one, must answer
// handle + 1. Comparing with the first answer avoids assuming a start value, and the failed open
// in between must not use up a handle. The length 3 excludes the terminating zero, though four
// bytes are stored.
TEST(semihosting_open, console_answers_the_counter_other_names_fail) {
  semihosting_call first(1, {BUFFER, 0, 3});
  first.sim.write_bytes(BUFFER, ":tt", 4);
  EXPECT_EQ(first.run(), stopped(SIG_TRAP));
  const std::int64_t handle = first.result();
  EXPECT_GE(handle, 0);

  semihosting_call file(1, {BUFFER, 0, 8});
  file.sim.write_bytes(BUFFER, "data.txt", 9);
  EXPECT_EQ(file.run(), stopped(SIG_TRAP));
  EXPECT_EQ(file.result(), -1);

  semihosting_call second(1, {BUFFER, 4, 3});
  second.sim.write_bytes(BUFFER, ":tt", 4);
  EXPECT_EQ(second.run(), stopped(SIG_TRAP));
  EXPECT_EQ(second.result(), handle + 1);
}

TEST(semihosting_command_line, writes_an_empty_line_and_zero_length) {
  semihosting_call call(21, {BUFFER, 64});
  // Filling with ones makes each written byte visible: a lone terminator changes only the lowest
  // byte, giving 0x...ff00.
  call.sim.write_u64(BUFFER, 0xffffffffffffffff);
  EXPECT_EQ(call.run(), stopped(SIG_TRAP));
  EXPECT_EQ(call.result(), 0);
  EXPECT_EQ(call.sim.read_u64(BUFFER), 0xffffffffffffff00u);  // one zero byte only
  EXPECT_EQ(call.sim.read_u64(BLOCK + 8), 0u);
}

TEST(semihosting_command_line, zero_length_buffer_is_not_written) {
  semihosting_call call(21, {BUFFER, 0});
  call.sim.write_u64(BUFFER, 0xffffffffffffffff);
  EXPECT_EQ(call.run(), stopped(SIG_TRAP));
  EXPECT_EQ(call.sim.read_u64(BUFFER), 0xffffffffffffffffu);
  EXPECT_EQ(call.sim.read_u64(BLOCK + 8), 0u);
}

// The block holds only the address of the result area, so the four answers land in BUFFER and not
// in BLOCK. They form two equal pairs whose values lie 0x100000 apart.
TEST(semihosting_heap_info, without_end_symbol_uses_the_stack_based_default) {
  semihosting_call call(22, {BUFFER});
  EXPECT_EQ(call.run(), stopped(SIG_TRAP));
  EXPECT_EQ(call.sim.read_u64(BUFFER), 0x7efff00u);
  EXPECT_EQ(call.sim.read_u64(BUFFER + 8), 0x7ffff00u);
  EXPECT_EQ(call.sim.read_u64(BUFFER + 16), 0x7efff00u);
  EXPECT_EQ(call.sim.read_u64(BUFFER + 24), 0x7ffff00u);
  EXPECT_NE(call.err.find("Unable to find 'end' symbol - using addr based upon stack instead 7efff00\n"),
            std::string::npos);
}

TEST(semihosting_exit, application_exit_reports_the_status) {
  semihosting_call call(24, {0x20026, 42});
  EXPECT_EQ(call.run(), exited(42));
}

TEST(semihosting_exit, other_exception_stops_with_interrupt) {
  semihosting_call call(24, {0x20023, 0});
  EXPECT_EQ(call.run(), stopped(SIG_INT));
}

TEST(semihosting_simple, answers) {
  struct simple_operation {
    std::uint32_t operation;
    std::int64_t result;
  };
  // Each expected answer differs from its operation number, so an X0 left untouched by the call
  // would fail.
  const simple_operation operations[] = {{2, 0}, {9, 1}, {19, 0}};
  for (const simple_operation &op : operations) {
    semihosting_call call(op.operation, {});
    EXPECT_EQ(call.run(), stopped(SIG_TRAP)) << op.operation;
    EXPECT_EQ(call.result(), op.result) << op.operation;
  }
}

TEST(semihosting_clock, answers_non_negative_centiseconds) {
  semihosting_call call(16, {});
  EXPECT_EQ(call.run(), stopped(SIG_TRAP));
  EXPECT_GE(call.result(), 0);
}

TEST(semihosting_unknown, write_character_traps) {
  semihosting_call call(3, {});
  // Tracing has to be on before run(), since the message is looked for in the captured standard
  // error.
  call.sim.trace(TRACE_SYSCALL_IDX);
  EXPECT_EQ(call.run(), stopped(SIG_TRAP));
  EXPECT_NE(call.err.find("syscall:   HLT [Unknown angel 3]\n"), std::string::npos) << call.err;
}

}  // namespace
}  // namespace aarch64_test
