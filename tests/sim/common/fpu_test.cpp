// The software floating point on its own: the unpacked form, rounding at the edges, integer conversions, the
// arithmetic cases the library defines, printing, and where its rules and x86's part.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdarg>
#include <string>

#include "tests/sim/common/fpu-reference.h"

namespace {

using namespace fpu_reference;

soft_float_value from32(std::uint32_t bits) {
  soft_float_value v;
  soft_float_from_32(&v, bits);
  return v;
}

soft_float_value from64(std::uint64_t bits) {
  soft_float_value v;
  soft_float_from_64(&v, bits);
  return v;
}

// Unpacks a host double. Tests that depend on a NaN's exact bits use from64 instead, which takes
// the encoding itself.
soft_float_value of(double value) {
  soft_float_value v;
  soft_float_from_double(&v, value);
  return v;
}

// Packing takes no rounding mode: guard bits still present go to nearest even, as the
// soft_float_pack tests show. A test of a directed mode therefore has to call soft_float_round_32
// first.
std::uint32_t to32(const soft_float_value &v) {
  std::uint32_t bits;
  soft_float_to_32(&bits, &v);
  return bits;
}

std::uint64_t to64(const soft_float_value &v) {
  std::uint64_t bits;
  soft_float_to_64(&bits, &v);
  return bits;
}

// A signalling NaN comes out of this conversion quiet, so tests that care about the kind of a NaN
// look at value_class or at the packed bits.
double value(const soft_float_value &v) { return soft_float_to_double(&v); }

// 1 + k x 2^-n as a number of the unpacked form.
soft_float_value one_plus(std::uint64_t k, int n) {
  // The leading one is bit NR_FRAC_GUARD, so k x 2^-n is k shifted up by NR_FRAC_GUARD - n. n may
  // not exceed NR_FRAC_GUARD, and k has to stay below 2^n or the fraction would reach IMPLICIT_2.
  return {sim_fpu_class_number, 0, IMPLICIT_1 + (k << (NR_FRAC_GUARD - n)), 0};
}

TEST(soft_float_unpack, holds_each_class_as_the_library_defines_it) {
  const soft_float_value one = from32(0x3f800000);
  EXPECT_EQ(one.value_class, sim_fpu_class_number);
  EXPECT_EQ(one.sign, 0);
  EXPECT_EQ(one.normal_exp, 0);
  EXPECT_EQ(one.fraction, IMPLICIT_1);
  EXPECT_EQ(to64(one), 0x3ff0000000000000u);

  // A denormal is held normalised: the fraction has its leading one and the exponent goes below
  // the format's normal range, to -149 here. The class alone records that it was a denormal, and
  // packing restores the original bits.
  const soft_float_value smallest = from32(0x00000001);
  EXPECT_EQ(smallest.value_class, sim_fpu_class_denorm);
  EXPECT_EQ(smallest.normal_exp, -149);
  EXPECT_EQ(smallest.fraction, IMPLICIT_1);
  EXPECT_EQ(to32(smallest), 0x00000001u);
  EXPECT_EQ(from64(1).normal_exp, -1074);

  EXPECT_EQ(from32(0x7fc00000).value_class, sim_fpu_class_quiet_nan);
  const soft_float_value signalling = from32(0x7f800001);
  EXPECT_EQ(signalling.value_class, sim_fpu_class_signalling_nan);
  const std::uint64_t as_double = std::bit_cast<std::uint64_t>(value(signalling));
  EXPECT_TRUE(is_nan<double>(as_double) && !is_signalling<double>(as_double));
  EXPECT_EQ(from64(0xfff0000000000000u).value_class, sim_fpu_class_infinite);
  EXPECT_EQ(from64(0x8000000000000000u).sign, 1);

  std::uint32_t high, low;
  // The high word comes first in both directions. 0x40090000 over 0 is 1.5625 x 2, which is 3.125.
  soft_float_to_2x32(&high, &low, &one);
  EXPECT_EQ(high, 0x3ff00000u);
  EXPECT_EQ(low, 0u);
  soft_float_value joined;
  soft_float_from_2x32(&joined, 0x40090000, 0);
  EXPECT_EQ(value(joined), 3.125);
}

TEST(soft_float_pack, rounds_guard_bits_to_nearest_even_and_overflows_to_infinity) {
  // The last place of binary32 at 1 is 2^-23, so 2^-24 is half of it and 3 x 2^-24 is one and a
  // half. The first tie goes down to 0 units and the second up to 2, both even. 3 x 2^-25 is three
  // quarters of a unit and goes up to 1.
  EXPECT_EQ(to32(one_plus(1, 24)), 0x3f800000u);  // a tie, kept even
  EXPECT_EQ(to32(one_plus(3, 24)), 0x3f800002u);  // a tie, rounded up to even
  EXPECT_EQ(to32(one_plus(3, 25)), 0x3f800001u);  // above half
  // Exponent 127 with all 23 kept bits set and the guard bits above half: the carry reaches infinity.
  const soft_float_value largest_and_more = {sim_fpu_class_number, 0, IMPLICIT_2 - 1, 127};
  EXPECT_EQ(to32(largest_and_more), 0x7f800000u);
  // Below the normal range the fraction is truncated onto the denormal grid, and below it is zero.
  EXPECT_EQ(to32({sim_fpu_class_number, 1, IMPLICIT_2 - 1, -127}), 0x807fffffu);
  // 2^-150 is half the smallest denormal 2^-149, and truncation leaves nothing of it.
  EXPECT_EQ(to32({sim_fpu_class_number, 0, IMPLICIT_1, -150}), 0u);
}

// A signalling NaN whose payload lies wholly below the binary32 field stays a NaN when packed narrow.
TEST(soft_float_pack, keeps_a_narrowed_signalling_nan_a_nan) {
  // Narrowing drops the low 29 payload bits, so payload 1 would vanish and leave 0x7f800000, an
  // infinity. Packing sets the lowest bit instead.
  EXPECT_EQ(to32(from64(0x7ff0000000000001u)), 0x7f800001u);
  EXPECT_EQ(to32(from64(0xfff0000000000100u)), 0xff800001u);
  // This payload is bit 50, which lands on bit 21 of the narrow fraction. Since it survives, no
  // extra bit is added.
  EXPECT_EQ(to32(from64(0x7ff4000000000000u)), 0x7fa00000u);
}

TEST(soft_float_round, rounds_guard_bits_in_each_mode) {
  // Guard bits 0x80 over a kept 0: a tie that stays down in near mode, inexact only.
  soft_float_value tie = {sim_fpu_class_number, 0, IMPLICIT_1 | 0x80, 0};
  // Binary64 leaves 8 guard bits below its last place, so 0x80 is exactly half. SF_INEXACT says
  // that bits were lost; SF_ROUNDED would say that the fraction was raised as well.
  EXPECT_EQ(soft_float_round_64(&tie, SF_ROUND_NEAR, 0), SF_INEXACT);
  EXPECT_EQ(tie.fraction, IMPLICIT_1);
  soft_float_value up = {sim_fpu_class_number, 0, IMPLICIT_1 | 0x80, 0};
  // The same tie rounded up raises the fraction by one last place, which is 0x100 in the unpacked
  // form.
  EXPECT_EQ(soft_float_round_64(&up, SF_ROUND_UP, 0), SF_INEXACT | SF_ROUNDED);
  EXPECT_EQ(up.fraction, IMPLICIT_1 + 0x100);
  soft_float_value untouched = {sim_fpu_class_number, 0, IMPLICIT_1 | 0x81, 0};
  // The default mode neither rounds nor reports. The guard bits stay in place although 0x81 is
  // above half.
  EXPECT_EQ(soft_float_round_64(&untouched, SF_ROUND_DEFAULT, 0), 0);
  EXPECT_EQ(untouched.fraction, IMPLICIT_1 | 0x81);

  soft_float_value signalling = from64(0x7ff0000000000001u);
  // Rounding is also where a signalling NaN turns quiet, and it reports this.
  EXPECT_EQ(soft_float_round_64(&signalling, SF_ROUND_NEAR, 0), SF_INVALID_SNAN);
  EXPECT_EQ(signalling.value_class, sim_fpu_class_quiet_nan);
}

TEST(soft_float_round, overflows_and_underflows_by_the_rounding_direction) {
  struct row {
    // The columns are the mode, the sign, and the packed results of a value too large and of one
    // too small. A mode that points away from the value's infinity stops at the largest finite
    // number, and one that points away from zero gives the smallest denormal in place of zero.
    int mode;
    int sign;
    std::uint32_t overflow, underflow;
  };
  const row rows[] = {
      {SF_ROUND_NEAR, 0, 0x7f800000, 0x00000000}, {SF_ROUND_ZERO, 0, 0x7f7fffff, 0x00000000},
      {SF_ROUND_UP, 0, 0x7f800000, 0x00000001},   {SF_ROUND_DOWN, 0, 0x7f7fffff, 0x00000000},
      {SF_ROUND_UP, 1, 0xff7fffff, 0x80000000},   {SF_ROUND_DOWN, 1, 0xff800000, 0x80000001},
  };
  for (const row &r : rows) {
    // 2^128 is one exponent past binary32's largest, 127.
    soft_float_value big = {sim_fpu_class_number, r.sign, IMPLICIT_1, 128};
    EXPECT_EQ(soft_float_round_32(&big, r.mode, 0), SF_OVERFLOW | SF_INEXACT);
    EXPECT_EQ(to32(big), r.overflow) << r.mode;
    // 2^-200 lies far below the smallest denormal, 2^-149, so no bit of it can be kept. The status
    // is the same in each row, whether the result is a zero or a denormal.
    soft_float_value tiny = {sim_fpu_class_number, r.sign, IMPLICIT_1, -200};
    EXPECT_EQ(soft_float_round_32(&tiny, r.mode, 0), SF_UNDERFLOW | SF_INEXACT);
    EXPECT_EQ(to32(tiny), r.underflow) << r.mode;
  }
  // An exact denormal is a denormal, without underflow; flushed, it underflows.
  soft_float_value exact = from32(0x00000003);
  // 3 x 2^-149 lies on the denormal grid, so nothing is lost and the status names only the
  // denormal.
  EXPECT_EQ(soft_float_round_32(&exact, SF_ROUND_NEAR, 0), SF_DENORM);
  EXPECT_EQ(exact.value_class, sim_fpu_class_denorm);
  soft_float_value flushed = from32(0x00000003);
  EXPECT_EQ(soft_float_round_32(&flushed, SF_ROUND_NEAR, SF_DENORM_ZERO), SF_UNDERFLOW | SF_INEXACT);
  EXPECT_EQ(to32(flushed), 0u);
}

// Tininess is decided on the denormal grid. 2^-126 x (1 - 3 x 2^-26) rounds there to the smallest normal, so the
// library reports no underflow (and does with SF_DENORM_UNDERFLOW_INEXACT); x86 rounds with an unbounded
// exponent first, finds a result below 2^-126, and reports underflow for the same smallest normal.
TEST(soft_float_round, finds_tininess_on_the_denormal_grid) {
  // The distance below 2^-126 is 3 x 2^-26 of it. The denormal grid has steps of 2^-23 of it, so
  // this is 0.375 of a step and rounds up to 2^-126. With an unbounded exponent the steps are half
  // as large, the distance is 0.75 of one, and the result stays one step below.
  const double just_below = std::ldexp(1.0 - 3 * std::ldexp(1.0, -26), -126);
  soft_float_value v = of(just_below);
  EXPECT_EQ(soft_float_round_32(&v, SF_ROUND_NEAR, 0), SF_INEXACT | SF_ROUNDED);
  EXPECT_EQ(to32(v), 0x00800000u);
  // Unpacked afresh because rounding changes its argument in place. A second rounding of v would
  // start from the already rounded value.
  soft_float_value strict = of(just_below);
  EXPECT_EQ(soft_float_round_32(&strict, SF_ROUND_NEAR, SF_DENORM_UNDERFLOW_INEXACT),
            SF_INEXACT | SF_ROUNDED | SF_UNDERFLOW);
#if defined(__x86_64__)
  // The volatile source makes the narrowing happen at run time, where it can raise the flags.
  const auto [host, flags] = on_host<float>([&] {
    volatile double source = just_below;
    return static_cast<float>(source);
  });
  EXPECT_EQ(std::bit_cast<std::uint32_t>(host), 0x00800000u);
  EXPECT_EQ(flags, FE_INEXACT | FE_UNDERFLOW);
#endif
}

TEST(soft_float_convert, to_integers_truncates_and_reports) {
  struct row {
    double value;
    int mode;
    std::int32_t expected;
    int status;
  };
  // The first two rows show where the mode matters: -2147483648.5 truncates to INT32_MIN and is
  // merely inexact towards zero, but counts as out of range when rounding down. The 2.75 and -2.75
  // rows give the truncated value in each mode they name. A NaN answers INT32_MIN.
  const row rows[] = {
      {-2147483648.5, SF_ROUND_ZERO, INT32_MIN, SF_INEXACT},
      {-2147483648.5, SF_ROUND_DOWN, INT32_MIN, SF_INVALID_CVI},
      {-2147483648.0, SF_ROUND_DOWN, INT32_MIN, 0},
      {-2147483649.0, SF_ROUND_NEAR, INT32_MIN, SF_INVALID_CVI},
      {2147483648.0, SF_ROUND_NEAR, INT32_MAX, SF_INVALID_CVI},
      {2.75, SF_ROUND_NEAR, 2, SF_INEXACT},
      {2.75, SF_ROUND_ZERO, 2, SF_INEXACT},
      {2.75, SF_ROUND_UP, 2, SF_INEXACT},
      {-2.75, SF_ROUND_DOWN, -2, SF_INEXACT},
      {0.25, SF_ROUND_NEAR, 0, SF_INEXACT},
      {-0.0, SF_ROUND_NEAR, 0, 0},
      {INFINITY, SF_ROUND_NEAR, INT32_MAX, SF_INVALID_CVI},
      {-INFINITY, SF_ROUND_NEAR, INT32_MIN, SF_INVALID_CVI},
      {NAN, SF_ROUND_NEAR, INT32_MIN, SF_INVALID_CVI},
  };
  for (const row &r : rows) {
    const soft_float_value v = of(r.value);
    // No row expects 1, so a conversion that leaves its output unwritten is noticed.
    std::int32_t i = 1;
    EXPECT_EQ(soft_float_to_i32(&i, &v, r.mode), r.status) << r.value << " mode " << r.mode;
    EXPECT_EQ(i, r.expected) << r.value << " mode " << r.mode;
  }
  std::uint32_t u = 1;
  const soft_float_value minus_one = of(-1.0);
  // A negative value becomes 0 with no status at all, unlike the signed conversions, which report
  // SF_INVALID_CVI out of range.
  EXPECT_EQ(soft_float_to_u32(&u, &minus_one, SF_ROUND_NEAR), 0);
  EXPECT_EQ(u, 0u);
  std::int64_t wide = 0;
  // -2^63 fits although +2^63 does not, so this magnitude must be accepted for the negative sign
  // alone.
  const soft_float_value most_negative = of(-9223372036854775808.0);
  EXPECT_EQ(soft_float_to_i64(&wide, &most_negative, SF_ROUND_NEAR), 0);
  EXPECT_EQ(wide, INT64_MIN);
}

TEST(soft_float_convert, from_integers_keeps_lost_bits_sticky) {
  soft_float_value v;
  // The integer needs 64 bits and the unpacked fraction holds 61, so the low bits are shifted out
  // and the lost 1 is folded into bit 0. The status is still 0: the loss shows up as inexact when
  // the value is rounded to a format.
  EXPECT_EQ(soft_float_from_u64(&v, (std::uint64_t{1} << 63) + 1, SF_ROUND_NEAR), 0);
  EXPECT_EQ(v.normal_exp, 63);
  EXPECT_EQ(v.fraction, IMPLICIT_1 | 1);
  // INT32_MIN has no positive counterpart in 32 bits, so its magnitude has to be formed without
  // overflow.
  EXPECT_EQ(soft_float_from_i32(&v, INT32_MIN, SF_ROUND_NEAR), 0);
  EXPECT_EQ(value(v), -2147483648.0);
  // Zero has no leading one to normalise and gets a class of its own.
  EXPECT_EQ(soft_float_from_i64(&v, 0, SF_ROUND_NEAR), 0);
  EXPECT_EQ(v.value_class, sim_fpu_class_zero);
  EXPECT_EQ(soft_float_from_i64(&v, -12345, SF_ROUND_NEAR), 0);
  EXPECT_EQ(value(v), -12345.0);
}

TEST(soft_float_fields, answer_fractions_guards_and_kinds) {
  soft_float_value v;
  // The arguments after the value are the sign, the exponent, the fraction and the number of its
  // bits. 5 in 4 bits is 5/16, so the value is -(1 + 5/16) x 8 = -10.5.
  soft_float_from_fraction(&v, 1, 3, 0x5, 4);  // -1.0101b x 2^3
  EXPECT_EQ(value(v), -10.5);
  EXPECT_EQ(soft_float_to_fraction(&v, 4), 0x5u);
  EXPECT_EQ(soft_float_sign(&v), 1);
  EXPECT_EQ(soft_float_exponent(&v), 3);
  EXPECT_EQ(soft_float_fraction(&v), IMPLICIT_1 | (std::uint64_t{5} << 56));
  // The second argument of soft_float_guard picks the format: 1 answers the 8 bits below
  // binary64's last place. With 0 it answers the top of the bits below binary32's, here bits 30 to
  // 36, and the low 0xab does not appear in it.
  const soft_float_value guarded = {sim_fpu_class_number, 0, IMPLICIT_1 | (std::uint64_t{0x55} << 30) | 0xab, 0};
  EXPECT_EQ(soft_float_guard(&guarded, 1), 0xabu);
  EXPECT_EQ(soft_float_guard(&guarded, 0), 0x55u);

  const std::pair<std::uint64_t, int> kinds[] = {
      {0x7ff0000000000001, SF_KIND_SNAN},    {0x7ff8000000000000, SF_KIND_QNAN},
      {0xfff0000000000000, SF_KIND_NINF},    {0x7ff0000000000000, SF_KIND_PINF},
      {0xbff0000000000000, SF_KIND_NNUMBER}, {0x3ff0000000000000, SF_KIND_PNUMBER},
      {0x8000000000000001, SF_KIND_NDENORM}, {0x0000000000000001, SF_KIND_PDENORM},
      {0x8000000000000000, SF_KIND_NZERO},   {0x0000000000000000, SF_KIND_PZERO},
  };
  for (auto [bits, kind] : kinds) {
    const soft_float_value v = from64(bits);
    EXPECT_EQ(soft_float_classify(&v), kind) << bits;
  }
}

// ---------------------------------------------------------------------------
// Arithmetic.

struct arithmetic_row {
  const char *name;
  int (*op)(soft_float_value *, const soft_float_value *, const soft_float_value *);
  // The operands are host doubles, so the rows can be read as arithmetic. Each is unpacked with
  // of() before the call.
  double l, r;
  double expected;  // after rounding to nearest binary64
  int status;       // of the operation itself
};

TEST(soft_float_arithmetic, defines_its_special_cases) {
  const double inf = INFINITY;
  // The remainder takes the quotient to the nearest integer, ties to even: 7 / 2 = 3.5 goes to 4
  // and leaves -1, while 5 / 2 = 2.5 goes to 2 and leaves 1. A zero remainder has the dividend's
  // sign, so -6 rem 2 is -0.
  const arithmetic_row rows[] = {
      {"1 + 2^-70", soft_float_add, 1.0, std::ldexp(1.0, -70), 1.0, SF_INEXACT},
      {"1 + -1", soft_float_add, 1.0, -1.0, 0.0, 0},
      {"-0 + -0", soft_float_add, -0.0, -0.0, -0.0, 0},
      {"+0 - +0", soft_float_sub, 0.0, 0.0, 0.0, 0},
      {"-0 - +0", soft_float_sub, -0.0, 0.0, -0.0, 0},
      {"inf + -inf", soft_float_add, inf, -inf, NAN, SF_INVALID_ISI},
      {"inf - inf", soft_float_sub, inf, inf, NAN, SF_INVALID_ISI},
      {"inf * 0", soft_float_mul, inf, 0.0, NAN, SF_INVALID_IMZ},
      {"0 / 0", soft_float_div, 0.0, 0.0, NAN, SF_INVALID_ZDZ},
      {"inf / inf", soft_float_div, inf, inf, NAN, SF_INVALID_IDI},
      {"1 / 0", soft_float_div, 1.0, 0.0, inf, SF_INVALID_DIV0},
      {"1 / 3", soft_float_div, 1.0, 3.0, 1.0 / 3.0, SF_INEXACT},
      {"1 / 4", soft_float_div, 1.0, 4.0, 0.25, 0},
      {"rem 7 2", soft_float_rem, 7.0, 2.0, -1.0, 0},
      {"rem 5 2", soft_float_rem, 5.0, 2.0, 1.0, 0},
      {"rem -5 2", soft_float_rem, -5.0, 2.0, -1.0, 0},
      {"rem 6 2", soft_float_rem, 6.0, 2.0, 0.0, 0},
      {"rem -6 2", soft_float_rem, -6.0, 2.0, -0.0, 0},
      {"rem inf 2", soft_float_rem, inf, 2.0, NAN, SF_INVALID_IRX},
      {"rem 2 0", soft_float_rem, 2.0, 0.0, NAN, SF_INVALID_DIV0},
      {"rem 2 inf", soft_float_rem, 2.0, inf, 2.0, 0},
      {"max +0 0.5", soft_float_max, 0.0, 0.5, 0.5, 0},
      {"max -0 +0", soft_float_max, -0.0, 0.0, 0.0, 0},
      {"min -0.5 -0", soft_float_min, -0.5, -0.0, -0.5, 0},
      {"min +0 -0", soft_float_min, 0.0, -0.0, -0.0, 0},
      {"max -3 -2", soft_float_max, -3.0, -2.0, -2.0, 0},
      {"min -3 -2", soft_float_min, -3.0, -2.0, -3.0, 0},
      {"max inf inf", soft_float_max, inf, inf, NAN, SF_INVALID_ISI},
      {"min -inf -inf", soft_float_min, -inf, -inf, NAN, SF_INVALID_ISI},
      {"max -inf 1", soft_float_max, -inf, 1.0, 1.0, 0},
  };
  for (const arithmetic_row &row : rows) {
    const soft_float_value l = of(row.l), r = of(row.r);
    soft_float_value result;
    // The status is checked before the rounding below, whose own status is dropped.
    EXPECT_EQ(row.op(&result, &l, &r), row.status) << row.name;
    soft_float_round_64(&result, SF_ROUND_NEAR, 0);
    const double got = value(result);
    // Bits are compared because NaN equals nothing, itself included, and because == cannot tell -0
    // from +0. An invalid operation has to give the default NaN exactly.
    if (std::isnan(row.expected))
      EXPECT_EQ(std::bit_cast<std::uint64_t>(got), format<double>::default_nan) << row.name;
    else
      EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(row.expected)) << row.name;
  }
  // The quotient keeps its lost bits sticky.
  soft_float_value third;
  const soft_float_value one = of(1.0), three = of(3.0);
  soft_float_div(&third, &one, &three);
  EXPECT_EQ(third.fraction & 1, 1u);
}

TEST(soft_float_arithmetic, defines_its_unary_cases) {
  struct row {
    const char *name;
    int (*op)(soft_float_value *, const soft_float_value *);
    std::uint64_t operand, expected;
    int status;
  };
  // Operands are encodings, since payload, sign and the quiet bit of a NaN matter here. The square
  // root of a NaN is the default NaN, whatever its sign and payload; neg and abs keep the payload
  // and set the quiet bit. Negation leaves a NaN's sign alone.
  const row rows[] = {
      {"sqrt 4", soft_float_sqrt, 0x4010000000000000, 0x4000000000000000, 0},
      {"sqrt 2", soft_float_sqrt, 0x4000000000000000, 0x3ff6a09e667f3bcd, SF_INEXACT},
      {"sqrt -0", soft_float_sqrt, 0x8000000000000000, 0x8000000000000000, 0},
      {"sqrt -1", soft_float_sqrt, 0xbff0000000000000, 0x7ff8000000000000, SF_INVALID_SQRT},
      {"sqrt -inf", soft_float_sqrt, 0xfff0000000000000, 0x7ff8000000000000, SF_INVALID_SQRT},
      {"sqrt qnan", soft_float_sqrt, 0xfff8000000000123, 0x7ff8000000000000, 0},
      {"sqrt snan", soft_float_sqrt, 0x7ff0000000000123, 0x7ff8000000000000, SF_INVALID_SNAN},
      {"neg 1", soft_float_neg, 0x3ff0000000000000, 0xbff0000000000000, 0},
      {"neg qnan", soft_float_neg, 0x7ff8000000000001, 0x7ff8000000000001, 0},
      {"neg snan", soft_float_neg, 0x7ff0000000000001, 0x7ff8000000000001, SF_INVALID_SNAN},
      {"abs -2", soft_float_abs, 0xc000000000000000, 0x4000000000000000, 0},
      {"abs -qnan", soft_float_abs, 0xfff8000000000001, 0x7ff8000000000001, 0},
      {"abs -snan", soft_float_abs, 0xfff0000000000001, 0x7ff8000000000001, SF_INVALID_SNAN},
      {"inv 4", soft_float_inv, 0x4010000000000000, 0x3fd0000000000000, 0},
      {"inv -0", soft_float_inv, 0x8000000000000000, 0xfff0000000000000, SF_INVALID_DIV0},
  };
  for (const row &r : rows) {
    const soft_float_value operand = from64(r.operand);
    soft_float_value result;
    EXPECT_EQ(r.op(&result, &operand), r.status) << r.name;
    soft_float_round_64(&result, SF_ROUND_NEAR, 0);
    EXPECT_EQ(to64(result), r.expected) << r.name;
  }
}

// A sum whose smaller operand lies 60 or more binary places below the larger still rounds the way it must in the
// directed modes: the smaller operand leaves a sticky bit.
TEST(soft_float_arithmetic, far_apart_sums_round_by_direction) {
  struct row {
    double l, r;
    int mode;
    double expected;
  };
  const double tiny = std::ldexp(1.0, -70);
  // 2^-70 lies below the last bit of an unpacked 1, so it survives only as a sticky bit. 1 - 2^-70
  // must then round down to the double just below 1 and up to 1 itself. One row swaps the
  // operands, and the last has exponents 2000 apart, far more than the width of the fraction.
  const row rows[] = {
      {1.0, tiny, SF_ROUND_NEAR, 1.0},
      {1.0, tiny, SF_ROUND_UP, std::nextafter(1.0, 2.0)},
      {1.0, tiny, SF_ROUND_ZERO, 1.0},
      {1.0, -tiny, SF_ROUND_DOWN, std::nextafter(1.0, 0.0)},
      {1.0, -tiny, SF_ROUND_ZERO, std::nextafter(1.0, 0.0)},
      {1.0, -tiny, SF_ROUND_UP, 1.0},
      {-tiny, 1.0, SF_ROUND_DOWN, std::nextafter(1.0, 0.0)},
      {std::ldexp(1.0, 1000), std::ldexp(1.0, -1000), SF_ROUND_UP, std::nextafter(std::ldexp(1.0, 1000), INFINITY)},
  };
  for (const row &r : rows) {
    const soft_float_value l = of(r.l), rv = of(r.r);
    soft_float_value sum;
    // The sum is inexact at once, and rounding has to find it inexact again from the sticky bit.
    EXPECT_EQ(soft_float_add(&sum, &l, &rv), SF_INEXACT);
    EXPECT_EQ(soft_float_round_64(&sum, r.mode, 0) & SF_INEXACT, SF_INEXACT);
    EXPECT_EQ(value(sum), r.expected) << r.l << " + " << r.r << " mode " << r.mode;
  }
}

// The remainder is exact however large the quotient: it agrees with the host's remainder where a product of a
// rounded quotient would have lost its low bits.
TEST(soft_float_arithmetic, remainders_of_large_quotients_are_exact) {
  // The largest double over the smallest denormal has a quotient near 2^2098, far beyond what a
  // fraction can hold, and still leaves exactly 0.
  const std::pair<double, double> rows[] = {
      {1e10, 3.3}, {1e300, 3.3}, {1.7976931348623157e308, 4.9406564584124654e-324}, {123456789.0, 0.1},
      {-7.5e200, 1.25e-10},
  };
  for (auto [l, r] : rows) {
    const soft_float_value a = of(l), b = of(r);
    soft_float_value result;
    // The status is 0 because a remainder of finite numbers is always representable.
    EXPECT_EQ(soft_float_rem(&result, &a, &b), 0);
    soft_float_round_64(&result, SF_ROUND_NEAR, 0);
    EXPECT_EQ(value(result), std::remainder(l, r)) << l << " rem " << r;
  }
}

// An exact zero sum is +0 in every mode: the sum is formed before a rounding mode is known. IEEE (and x86) give
// -0 for x - x when rounding towards minus infinity.
TEST(soft_float_arithmetic, exact_zero_sums_are_positive_in_every_mode) {
  const soft_float_value one = of(1.0);
  soft_float_value difference;
  soft_float_sub(&difference, &one, &one);
  // The mode arrives after the difference has been formed, so even rounding down leaves the zero
  // positive and the status 0.
  EXPECT_EQ(soft_float_round_64(&difference, SF_ROUND_DOWN, 0), 0);
  EXPECT_EQ(to64(difference), 0u);
  // Zeros of opposite sign also add to +0. Two negative zeros give -0, as the table of special
  // cases shows.
  const soft_float_value plus_zero = of(0.0), minus_zero = of(-0.0);
  soft_float_add(&difference, &plus_zero, &minus_zero);
  EXPECT_EQ(to64(difference), 0u);
}

TEST(soft_float_compare, orders_values_and_reports_nans) {
  const soft_float_value one = of(1.0), two = of(2.0), quiet = from64(0x7ff8000000000000u),
                         signalling = from64(0x7ff0000000000001u);
  EXPECT_EQ(soft_float_is_lt(&one, &two), 1);
  EXPECT_EQ(soft_float_is_gt(&one, &two), 0);
  EXPECT_EQ(soft_float_is_ne(&one, &quiet), 0);  // ordered: false for a NaN operand
  // Starts at neither truth value, so the check for 0 also shows that the call wrote its answer.
  int is = -1;
  EXPECT_EQ(soft_float_eq(&is, &one, &quiet), SF_INVALID_QNAN);
  EXPECT_EQ(is, 0);
  // One operand is signalling and the other quiet, and the signalling one decides the status.
  EXPECT_EQ(soft_float_lt(&is, &signalling, &quiet), SF_INVALID_SNAN);
  EXPECT_EQ(soft_float_ge(&is, &two, &one), 0);
  EXPECT_EQ(is, 1);
  EXPECT_EQ(soft_float_compare(&one, &two), SF_KIND_NNUMBER);
  // Equal values compare as a positive zero, the kind of their difference.
  EXPECT_EQ(soft_float_compare(&two, &two), SF_KIND_PZERO);
  EXPECT_EQ(soft_float_is_number(&one), 1);
  EXPECT_EQ(soft_float_is_nan(&signalling), 1);
  EXPECT_EQ(soft_float_is_qnan(&signalling), 0);
  const soft_float_value denormal = from64(1);
  EXPECT_EQ(soft_float_is_denorm(&denormal), 1);
  // A denormal counts as a number too, so the two predicates overlap.
  EXPECT_EQ(soft_float_is_number(&denormal), 1);
  const soft_float_value inf = of(INFINITY), zero = of(0.0);
  EXPECT_EQ(soft_float_is_infinity(&inf), 1);
  EXPECT_EQ(soft_float_is_zero(&zero), 1);
}

// ---------------------------------------------------------------------------
// Printing.

void append_to(void *arg, const char *format, ...) {
  // The callback for the library's printing. arg has to point to a std::string, and pieces are
  // appended because one value may arrive in several calls. vsnprintf cuts a piece at 127
  // characters, so a longer one would be shortened rather than overrun the buffer.
  char piece[128];
  std::va_list ap;
  va_start(ap, format);
  std::vsnprintf(piece, sizeof piece, format, ap);
  va_end(ap);
  *static_cast<std::string *>(arg) += piece;
}

TEST(soft_float_print, prints_values_as_binary_fractions) {
  struct row {
    std::uint64_t bits;
    int digits;
    const char *expected;
  };
  // Digits are the binary fraction, with a comma between groups of four: -10 is -1.01b x 2^3. A
  // zero or an infinity ignores the digit count, and a NaN prints its fraction after a leading 0,
  // the quiet bit first. The last row is 1 + 2^-52, whose set bit is the 52nd of 60 digits.
  const row rows[] = {
      {0x3ff8000000000000, 4, "+1.1000*2^+0"},
      {0x3ff8000000000000, 6, "+1.1000,00*2^+0"},
      {0x3ff8000000000000, 0, "+1.*2^+0"},
      {0xc024000000000000, 8, "-1.0100,0000*2^+3"},
      {0x3fb0000000000000, 1, "+1.0*2^-4"},
      {0x0000000000000001, 3, "+1.000*2^-1074"},
      {0x0000000000000000, 4, "+0.0"},
      {0x8000000000000000, -1, "-0.0"},
      {0xfff0000000000000, 4, "-INF"},
      {0x7ff8000000000000, 5, "+0.1000,0*QuietNaN"},
      {0x7ff4000000000000, 4, "+0.0100*SignalNaN"},
      {0x3ff0000000000001, -1,
       "+1.0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0001,0000,0000*2^+0"},
  };
  for (const row &r : rows) {
    const soft_float_value v = from64(r.bits);
    std::string text;
    // A negative count in a row selects soft_float_print, which takes no count and prints all 60
    // fraction digits.
    if (r.digits < 0)
      soft_float_print(&v, append_to, &text);
    else
      soft_float_print_n(&v, append_to, r.digits, &text);
    EXPECT_EQ(text, r.expected) << std::hex << r.bits;
  }
}

TEST(soft_float_print, names_the_status_bits) {
  // Names come out in one fixed order with commas between them, whatever the combination. 0xffff
  // sets the low sixteen bits and yields all sixteen names, while 0 and -1 print nothing.
  const std::pair<int, const char *> rows[] = {
      {0, ""},
      {-1, ""},
      {SF_INVALID_ISI | SF_INEXACT, "ISI,X"},
      {SF_INVALID_SNAN, "SNaN"},
      {SF_INVALID_DIV0 | SF_OVERFLOW, "/,O"},
      {0xffff, "SNaN,QNaN,ISI,IDI,ZDZ,IMZ,CVI,/,CMP,SQRT,IRX,R,X,O,U,D"},
      {SF_DENORM | SF_UNDERFLOW | SF_ROUNDED, "R,U,D"},
  };
  for (auto [status, expected] : rows) {
    std::string text;
    soft_float_print_status(status, append_to, &text);
    EXPECT_EQ(text, expected) << status;
  }
}

TEST(soft_float_invariants, a_broken_value_ends_the_process_with_its_assertion) {
  // A number needs its leading one, so a fraction one below IMPLICIT_1 breaks the form.
  // EXPECT_DEATH runs the call in a child process and matches the child's error output; the
  // pattern accepts any line number, so moving the assertion does not break the test.
  const soft_float_value broken = {sim_fpu_class_number, 0, IMPLICIT_1 - 1, 0};
  EXPECT_DEATH(to64(broken), "sim-fpu:[0-9]+: assertion failed - src->fraction >= IMPLICIT_1");
}

}  // namespace
