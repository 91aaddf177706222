// Data processing on registers: shifted and extended operands, carries, conditional compare and select, one-, two- and three-source operations.
#include "tests/sim/aarch64/cpu-fixture.h"

namespace aarch64_test {
namespace {

// Checks register-operand instructions at two levels. The table rows run whole encodings through
// run_case, which covers decoding as well as the result. Two plain tests then call the condition
// and add-with-carry helpers directly, where flag combinations and carry edges are easier to list
// in full. This constant is the 64-bit value with only the sign bit set; negating it overflows
// back to itself, which makes it the edge input for division, high multiply and bit counting.
constexpr std::uint64_t MOST_NEGATIVE = 0x8000000000000000;

// TEST_P and INSTANTIATE_TEST_SUITE_P find their fixture through this class name, so a rename has
// to reach both.
class data_register : public testing::TestWithParam<insn_case> {};
TEST_P(data_register, executes) { run_case(GetParam()); }

// Destinations often start with a value that a skipped write would leave behind: X0 holds 9 before
// both X-form divisions by zero, which must give 0. UXTW takes the low word before shifting, so
// 0xffffffff << 2 plus 1 is 0x3fffffffd. SBC without carry subtracts one more: 5 - 3 - 1 = 1.
// Register shifts use the amount modulo the width, so LSLV by 65 shifts by 1. SMULH of -2^63 by 2
// is exactly -2^64, whose low half is 0 and high half is all ones, so negating the halves
// separately would give a wrong answer.
const insn_case DATA_REGISTER_CASES[] = {
    // Logical (shifted register).
    {.name = "orr_copies", .words = {0xaa0103e0}, .in = {{1, 0x1234}, {31, 0x999}}, .out = {{0, 0x1234}}},
    {.name = "orr_ror", .words = {0xaac12040}, .in = {{1, 0x12}, {2, 0}}, .out = {{0, 0x1200000000000000}}},
    {.name = "ands_negative_sets_only_n", .words = {0x6a020020}, .in = {{1, 0x80000001}, {2, 0xffffffff80000000}},
     .nzcv_in = Z | C | V, .out = {{0, 0x80000000}}, .nzcv_out = N},
    {.name = "bic", .words = {0x8a220020}, .in = {{1, 0xff}, {2, 0x0f}}, .out = {{0, 0xf0}}},
    {.name = "eon_lsl", .words = {0xca221020}, .in = {{1, 0}, {2, 1}}, .out = {{0, 0xffffffffffffffef}}},
    {.name = "logical_w_imm6_32_unallocated", .words = {0x2a018020}, .expect_stop = stopped(SIG_ILL)},
    // Add/subtract (shifted and extended).
    {.name = "adds_asr", .words = {0xab820420}, .in = {{1, 1}, {2, 0xfffffffffffffffe}}, .out = {{0, 0}},
     .nzcv_out = Z | C},
    {.name = "sub_w_lsl31", .words = {0x4b027c20}, .in = {{1, 0}, {2, 1}}, .out = {{0, 0x80000000}}},
    {.name = "add_sub_shift_ror_unallocated", .words = {0x8bc20020}, .expect_stop = stopped(SIG_ILL)},
    {.name = "add_uxtw_shifted", .words = {0x8b224820}, .in = {{1, 1}, {2, 0xffffffffffffffff}},
     .out = {{0, 0x3fffffffd}}},
    {.name = "add_extended_reads_sp", .words = {0x8b2163e0}, .in = {{31, 0x8000}, {1, 8}}, .out = {{0, 0x8008}}},
    {.name = "add_extended_imm3_5_unallocated", .words = {0x8b225420}, .expect_stop = stopped(SIG_ILL)},
    // With carry.
    {.name = "adcs_all_ones_with_carry", .words = {0xba020020}, .in = {{1, 0x55}, {2, 0xffffffffffffffff}},
     .nzcv_in = C, .out = {{0, 0x55}}, .nzcv_out = C},
    {.name = "sbc_w_without_carry_borrows", .words = {0x5a020020}, .in = {{1, 5}, {2, 3}}, .out = {{0, 1}}},
    {.name = "adc_nonzero_bits_15_10_unallocated", .words = {0x9a020420}, .expect_stop = stopped(SIG_ILL)},
    // Conditional compare and select.
    {.name = "ccmn_zero_never_carries", .words = {0xba400800}, .in = {{0, 5}}, .nzcv_in = Z | C, .nzcv_out = 0},
    {.name = "ccmn_condition_false_takes_immediate", .words = {0xba400800}, .nzcv_in = C, .nzcv_out = 0},
    {.name = "ccmp_xzr_is_zero_not_sp", .words = {0xfa5f1025}, .in = {{1, 0}, {31, 0x1234}}, .nzcv_out = Z | C},
    {.name = "csel_true", .words = {0x9a820020}, .in = {{1, 1}, {2, 2}}, .nzcv_in = Z, .out = {{0, 1}}},
    {.name = "csinc_false", .words = {0x1a821420}, .in = {{1, 1}, {2, 0xffffffff}}, .nzcv_in = Z, .out = {{0, 0}}},
    {.name = "csinv_false", .words = {0xda820020}, .in = {{2, 0}}, .out = {{0, 0xffffffffffffffff}}},
    {.name = "csneg_false", .words = {0xda820420}, .in = {{2, 5}}, .out = {{0, 0xfffffffffffffffb}}},
    {.name = "csel_with_s_unallocated", .words = {0xba820020}, .expect_stop = stopped(SIG_ILL)},
    // One source.
    {.name = "clz_top_bit", .words = {0xdac01020}, .in = {{1, MOST_NEGATIVE}}, .out = {{0, 0}}},
    {.name = "clz_one", .words = {0xdac01020}, .in = {{1, 1}}, .out = {{0, 63}}},
    {.name = "clz_w_zero", .words = {0x5ac013e0}, .out = {{0, 32}}},
    {.name = "cls_zero", .words = {0xdac01420}, .in = {{1, 0}}, .out = {{0, 63}}},
    {.name = "cls_w_minus_one", .words = {0x5ac01420}, .in = {{1, 0xffffffff}}, .out = {{0, 31}}},
    {.name = "rev32", .words = {0xdac00820}, .in = {{1, 0x0102030405060708}}, .out = {{0, 0x0403020108070605}}},
    {.name = "rev_w", .words = {0x5ac00820}, .in = {{1, 0xff11223344}}, .out = {{0, 0x44332211}}},
    {.name = "rev16", .words = {0xdac00420}, .in = {{1, 0x0102030405060708}}, .out = {{0, 0x0201040306050807}}},
    {.name = "rev", .words = {0xdac00c20}, .in = {{1, 0x0102030405060708}}, .out = {{0, 0x0807060504030201}}},
    {.name = "rbit_w", .words = {0x5ac00020}, .in = {{1, 1}}, .out = {{0, 0x80000000}}},
    {.name = "rev32_in_w_form_unallocated", .words = {0x5ac00c20}, .expect_stop = stopped(SIG_ILL)},
    // Two source.
    {.name = "sdiv_w_negative", .words = {0x1ac20c20}, .in = {{1, 0xfffffff8}, {2, 2}}, .out = {{0, 0xfffffffc}}},
    {.name = "sdiv_w_most_negative_by_minus_one", .words = {0x1ac20c20}, .in = {{1, 0x80000000}, {2, 0xffffffff}},
     .out = {{0, 0x80000000}}},
    {.name = "udiv_by_zero", .words = {0x9ac20820}, .in = {{0, 9}, {1, 7}, {2, 0}}, .out = {{0, 0}}},
    {.name = "sdiv_by_zero", .words = {0x9ac20c20}, .in = {{0, 9}, {1, 7}, {2, 0}}, .out = {{0, 0}}},
    {.name = "sdiv_most_negative_by_minus_one", .words = {0x9ac20c20},
     .in = {{1, MOST_NEGATIVE}, {2, 0xffffffffffffffff}}, .out = {{0, MOST_NEGATIVE}}},
    {.name = "sdiv_truncates_toward_zero", .words = {0x9ac20c20}, .in = {{1, 0xfffffffffffffff9}, {2, 2}},
     .out = {{0, 0xfffffffffffffffd}}},
    {.name = "lslv_modulo_64", .words = {0x9ac22020}, .in = {{1, 1}, {2, 65}}, .out = {{0, 2}}},
    {.name = "rorv_w", .words = {0x1ac22c20}, .in = {{1, 1}, {2, 33}}, .out = {{0, 0x80000000}}},
    {.name = "asrv", .words = {0x9ac22820}, .in = {{1, MOST_NEGATIVE}, {2, 63}}, .out = {{0, 0xffffffffffffffff}}},
    {.name = "two_source_op_000_unallocated", .words = {0x9ac20020}, .expect_stop = stopped(SIG_ILL)},
    // Three source.
    {.name = "madd", .words = {0x9b020c20}, .in = {{1, 3}, {2, 4}, {3, 5}}, .out = {{0, 17}}},
    {.name = "msub_w", .words = {0x1b028c20}, .in = {{1, 3}, {2, 4}, {3, 5}}, .out = {{0, 0xfffffff9}}},
    {.name = "smaddl", .words = {0x9b220c20}, .in = {{1, 0xffffffff}, {2, 2}, {3, 0}}, .out = {{0, 0xfffffffffffffffe}}},
    {.name = "umsubl", .words = {0x9ba28c20}, .in = {{1, 0xffffffff}, {2, 2}, {3, 0x200000000}}, .out = {{0, 2}}},
    {.name = "umulh", .words = {0x9bc27c20}, .in = {{1, 0xffffffffffffffff}, {2, 2}}, .out = {{0, 1}}},
    {.name = "umulh_max", .words = {0x9bc27c20}, .in = {{1, 0xffffffffffffffff}, {2, 0xffffffffffffffff}},
     .out = {{0, 0xfffffffffffffffe}}},
    {.name = "smulh_minus_one_by_one", .words = {0x9b427c20}, .in = {{1, 0xffffffffffffffff}, {2, 1}},
     .out = {{0, 0xffffffffffffffff}}},
    {.name = "smulh_exact_negative_high", .words = {0x9b427c20}, .in = {{1, MOST_NEGATIVE}, {2, 2}},
     .out = {{0, 0xffffffffffffffff}}},
    {.name = "smulh_positive", .words = {0x9b427c20}, .in = {{1, MOST_NEGATIVE}, {2, MOST_NEGATIVE}},
     .out = {{0, 0x4000000000000000}}},
    {.name = "umulh_with_ra_unallocated", .words = {0x9bc20c20}, .expect_stop = stopped(SIG_ILL)},
    {.name = "madd_w_with_op31_unallocated", .words = {0x1b220c20}, .expect_stop = stopped(SIG_ILL)},
};

// The row name ends up in the full test name, for example
// cases/data_register.executes/udiv_by_zero, so renaming a row also changes the filter that
// selects it.
INSTANTIATE_TEST_SUITE_P(cases, data_register, testing::ValuesIn(DATA_REGISTER_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// The condition codes against every flag combination, from the architecture's definitions.
TEST(condition_holds, matches_the_definitions) {
  // One processor serves all 256 checks, since the loop sets the flags afresh before it reads any
  // condition.
  simulated_cpu sim;
  // ASSERT leaves the test here if the processor could not be set up; EXPECT would go on and use
  // it.
  ASSERT_TRUE(sim.ok());
  for (std::uint32_t flags = 0; flags < 16; ++flags) {
    sim.set_nzcv(flags);
    // Conversion to bool reduces each masked bit to true or false. The n == v comparisons below
    // need this, because the raw masks N and V are different bits and would not compare equal when
    // both are set.
    const bool n = flags & N, z = flags & Z, c = flags & C, v = flags & V;
    // The index is the condition code. An even code and the odd code after it are opposites,
    // except 14 and 15, which both hold regardless of the flags. With only N set, for example,
    // code 4 (n) and code 11 (n != v) hold, while 5 and 10 do not.
    const bool expected[16] = {z, !z, c, !c, n, !n, v, !v, c && !z, !c || z, n == v, n != v, !z && n == v, z || n != v,
                               true, true};
    for (unsigned cond = 0; cond < 16; ++cond) {
      EXPECT_EQ(aarch64_condition_holds(sim.cpu(), cond), expected[cond]) << "cond " << cond << " flags " << flags;
    }
  }
}

// Calls the helper without an instruction around it, so a failure here points at the flag
// arithmetic and not at decoding.
TEST(add_with_carry, thirty_two_bit_edges) {
  struct edge {
    std::uint32_t a, b;
    // Carry going in, 0 or 1. The sum is a + b + carry, and a subtraction a - b is passed as a, ~b
    // and 1.
    unsigned carry;
    std::uint32_t sum, flags;
  };
  // In the second row the carry alone causes the overflow: 0x7fffffff + 0 + 1 is 0x80000000, so V
  // must take the carry into account. In the third, two negative values add to 2^32, which leaves
  // 0 and sets Z, C and V together. For 5 - 3 the wide sum is 0x100000002, so C is set, meaning no
  // borrow; 3 - 5 stays below 2^32 and leaves C clear.
  const edge edges[] = {
      {0xffffffff, 1, 0, 0, Z | C},
      {0x7fffffff, 0, 1, 0x80000000, N | V},
      {0x80000000, 0x80000000, 0, 0, Z | C | V},
      {5, ~3u, 1, 2, C},           // 5 - 3
      {3, ~5u, 1, 0xfffffffe, N},  // 3 - 5
  };
  for (const edge &e : edges) {
    std::uint32_t sum = 0;
    // The explicit template argument fixes the width at 32 bits, so that carry and sign are taken
    // from bit 31. The helper returns the flags and delivers the result through its last argument,
    // which is why sum is checked after this call.
    EXPECT_EQ(aarch64_add_with_carry_flags<std::uint32_t>(e.a, e.b, e.carry, sum), e.flags) << e.a << " " << e.b;
    EXPECT_EQ(sum, e.sum);
  }
}

}  // namespace
}  // namespace aarch64_test
