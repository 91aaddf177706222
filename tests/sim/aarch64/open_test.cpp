// Opening the simulator for the AArch64 processor: failures undo the open, the reset state, the default memory.
#include "tests/sim/aarch64/cpu-fixture.h"

namespace aarch64_test {
namespace {

// Expected in register 30 both right after a bare open and after the fixture has prepared the
// processor.
constexpr std::uint64_t RETURN_MARKER = 0xffffffffffffffec;

// Captures only what the open itself prints. A non-null result belongs to the caller, who has to
// pass it to sim_close_instance.
simulator_state *open_with(std::vector<const char *> words, std::string &err) {
  std::vector<char *> argv;
  for (const char *w : words) argv.push_back(const_cast<char *>(w));
  // argv must end in a null pointer, as it does for main, because no count is passed.
  argv.push_back(nullptr);
  testing::internal::CaptureStderr();
  simulator_state *sd = sim_open_instance(OPEN_KIND_STANDALONE, &default_host_interface, nullptr, argv.data());
  err = testing::internal::GetCapturedStderr();
  return sd;
}

TEST(open, without_program_or_byte_order_fails) {
  target_byte_order = BYTE_ORDER_UNKNOWN;  // a process-wide setting that earlier opens settled
  std::string err;
  simulator_state *sd = open_with({"zulsim"}, err);
  EXPECT_EQ(sd, nullptr);
  EXPECT_EQ(err, "Target byte order unspecified\n");
  if (sd != nullptr) sim_close_instance(sd, 0);
}

TEST(open, unknown_option_fails_and_undoes_the_open) {
  std::string err;
  // The byte order is given, so a missing one cannot be the cause of the failure; the unknown
  // option is.
  EXPECT_EQ(open_with({"zulsim", "--endian", "little", "--no-such-option"}, err), nullptr);
  EXPECT_NE(err, "");
}

TEST(open, leaves_pc_zero_and_the_return_marker_in_lr) {
  std::string err;
  simulator_state *sd = open_with({"zulsim", "--endian", "little"}, err);
  ASSERT_NE(sd, nullptr) << err;
  processor_state *cpu = STATE_CPU(sd, 0);
  EXPECT_EQ(aarch64_pc_read(cpu), 0u);
  // After a bare open the stack pointer and register 29 are still 0. The stack top seen in the
  // next test comes from the later preparation.
  EXPECT_EQ(aarch64_gpr_read_u64(cpu, 31, AARCH64_R31_IS_SP), 0u);
  EXPECT_EQ(aarch64_gpr_read_u64(cpu, 29, AARCH64_R31_IS_ZR), 0u);
  EXPECT_EQ(aarch64_gpr_read_u64(cpu, 30, AARCH64_R31_IS_ZR), RETURN_MARKER);
  EXPECT_NE(cpu->pc_fetch, nullptr);
  EXPECT_NE(cpu->reg_fetch, nullptr);
  EXPECT_NE(cpu->reg_store, nullptr);
  EXPECT_NE(cpu->pc_store, nullptr);
  sim_close_instance(sd, 0);
}

TEST(prepare, without_program_starts_at_zero_with_the_stack_top) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  EXPECT_EQ(sim.pc(), 0u);
  EXPECT_EQ(sim.x(31), 0x7ffff00u);
  EXPECT_EQ(sim.x(29), 0x7ffff00u);
  EXPECT_EQ(sim.x(30), RETURN_MARKER);
}

TEST(prepare, reset_keeps_the_other_registers) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.set_x(5, 55);
  sim.set_nzcv(Z);
  // Captured and dropped, which keeps any output of the reset out of the test log.
  testing::internal::CaptureStderr();
  aarch64_cpu_reset(sim.cpu(), 0x4000);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(sim.pc(), 0x4000u);
  EXPECT_EQ(sim.x(5), 55u);
  EXPECT_EQ(sim.nzcv(), static_cast<std::uint32_t>(Z));
}

TEST(open, default_memory_is_128_mib_at_zero) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  const unsigned char byte = 0x5a;
  // 128 MiB is 0x8000000 bytes, so 0x7ffffff is the last valid address. The call returns the
  // number of bytes written: 1 there and 0 one byte further.
  EXPECT_EQ(sim_write_memory(sim.sd(), 0x7ffffff, &byte, 1), 1u);
  EXPECT_EQ(sim_write_memory(sim.sd(), 0x8000000, &byte, 1), 0u);
}

}  // namespace
}  // namespace aarch64_test
