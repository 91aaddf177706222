// Vector register loads that fault: the memory is read before the register is written, so the registers the
// load would write are as they were when the run stops.
#include "tests/sim/aarch64/cpu-fixture.h"

namespace aarch64_test {
namespace {

constexpr std::uint64_t UNMAPPED = 0x10000000;  // above the 128 MiB of memory
constexpr std::uint64_t NEAR_THE_TOP = 0x7f80000;  // a literal 1 MiB ahead lies above the memory

struct vector_fault_case {
  const char *name;
  std::uint32_t word;
  stop expect;
  std::uint64_t code = CODE_BASE;
};

const vector_fault_case CASES[] = {
    {"ldr_b", 0x3d400001, stopped(SIG_SEGV)},                      // ldr b1, [x0]
    {"ldr_h", 0x7d400001, stopped(SIG_SEGV)},                      // ldr h1, [x0]
    {"ldr_s", 0xbd400001, stopped(SIG_SEGV)},                      // ldr s1, [x0]
    {"ldr_d", 0xfd400001, stopped(SIG_SEGV)},                      // ldr d1, [x0]
    {"ldr_q", 0x3dc00001, stopped(SIG_SEGV)},                      // ldr q1, [x0]
    {"ldur_s_misaligned", 0xbc401001, stopped(SIG_BUS)},           // ldur s1, [x0, #1]
    {"ldr_d_post_index", 0xfc408401, stopped(SIG_SEGV)},           // ldr d1, [x0], #8
    {"ldr_q_pre_index", 0x3cc10c01, stopped(SIG_SEGV)},            // ldr q1, [x0, #16]!
    {"ldr_s_register_offset", 0xbc636801, stopped(SIG_SEGV)},      // ldr s1, [x0, x3]
    {"ldr_s_literal", 0x1c7fffe1, stopped(SIG_SEGV), NEAR_THE_TOP},  // ldr s1, . + 0xffffc
    {"ldr_d_literal", 0x5c7fffe1, stopped(SIG_BUS), NEAR_THE_TOP},  // misaligned as well
    {"ldr_q_literal", 0x9c7fffe1, stopped(SIG_BUS), NEAR_THE_TOP},
    {"ldp_s", 0x2d400801, stopped(SIG_SEGV)},                      // ldp s1, s2, [x0]
    {"ldp_d", 0x6d400801, stopped(SIG_SEGV)},                      // ldp d1, d2, [x0]
    {"ldp_q", 0xad400801, stopped(SIG_SEGV)},                      // ldp q1, q2, [x0]
    {"ldp_q_post_index", 0xacc10801, stopped(SIG_SEGV)},           // ldp q1, q2, [x0], #32
    {"ld1_8b", 0x0c407001, stopped(SIG_SEGV)},                     // ld1 {v1.8b}, [x0]
    {"ld1_two_registers", 0x4c40a001, stopped(SIG_SEGV)},          // ld1 {v1.16b, v2.16b}, [x0]
    {"ld2_4s", 0x4c408801, stopped(SIG_SEGV)},                     // ld2 {v1.4s, v2.4s}, [x0]
    {"ld1_single_lane", 0x0d409001, stopped(SIG_SEGV)},            // ld1 {v1.s}[1], [x0]
    {"ld1r_4s", 0x4d40c801, stopped(SIG_SEGV)},                    // ld1r {v1.4s}, [x0]
    {"ld1r_8b", 0x0d40c001, stopped(SIG_SEGV)},                    // ld1r {v1.8b}, [x0]
    {"ld4_single_lane", 0x4d60b001, stopped(SIG_SEGV)},            // ld4 {v1.s-v4.s}[3], [x0]
};

std::ostream &operator<<(std::ostream &os, const vector_fault_case &c) { return os << c.name; }

class vector_load_fault : public testing::TestWithParam<vector_fault_case> {};

TEST_P(vector_load_fault, leaves_the_registers_as_they_were) {
  const vector_fault_case &c = GetParam();
  for (const bool traced : {false, true}) {
    simulated_cpu sim;
    ASSERT_TRUE(sim.ok());
    if (traced) sim.keep_word_by_word();
    for (unsigned r = 0; r < 32; ++r) {
      const std::uint64_t q[2] = {0x1111111111111111u * (r % 15 + 1), 0xa5a5a5a5a5a5a5a5u ^ r};
      aarch64_fp_write_128(sim.cpu(), r, q);
    }
    sim.set_x(0, UNMAPPED);
    sim.set_x(3, 0);
    sim.load_code(c.code, {c.word});
    std::string err;
    EXPECT_EQ(sim.run_capturing_stderr(err), c.expect) << err;
    for (unsigned r = 0; r < 32; ++r) {
      std::uint64_t q[2];
      aarch64_fp_read_128(sim.cpu(), r, q);
      EXPECT_EQ(q[0], 0x1111111111111111u * (r % 15 + 1)) << "V" << r << (traced ? " (traced)" : "");
      EXPECT_EQ(q[1], 0xa5a5a5a5a5a5a5a5u ^ r) << "V" << r << (traced ? " (traced)" : "");
    }
    EXPECT_EQ(sim.x(0), UNMAPPED) << "the base is written back only after the transfer";
  }
}

INSTANTIATE_TEST_SUITE_P(forms, vector_load_fault, testing::ValuesIn(CASES),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace aarch64_test
