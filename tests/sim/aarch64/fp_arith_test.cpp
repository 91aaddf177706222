// NaN, signed-zero, half-precision and integer-conversion rules of the AArch64 floating-point arithmetic.
#include <gtest/gtest.h>

#include <cstdint>

#include "sim/aarch64/aarch64-fp-arith.h"

namespace {

// Calls the floating-point helpers directly, without running an instruction, and checks results
// together with the exception flags they report. Most tests loop over a local table of inputs and
// expected values. NaNs and signed zeros pass through the bit conversions here, because NaN never
// compares equal to itself and -0.0 equals +0.0, so == on the values would miss the rules under
// test. Helpers that report exceptions take a pointer to a flags word, which must be cleared
// before an expectation that should not see earlier bits.
float f32(std::uint32_t b) { return aarch64_fp_from_bits<float>(b); }
double f64(std::uint64_t b) { return aarch64_fp_from_bits<double>(b); }
std::uint32_t b32(float f) { return aarch64_fp_bits(f); }
std::uint64_t b64(double d) { return aarch64_fp_bits(d); }

// Bit 22 separates quiet from signalling: quieting SNAN_B sets 0x00400000 and gives 0xffc00004.
// The A values are positive and the B values negative, and each has its own low bits, so a result
// shows which operand it came from.
constexpr std::uint32_t QNAN_A = 0x7fc00001u, QNAN_B = 0xffc00002u, SNAN_A = 0x7f800003u, SNAN_B = 0xff800004u;
constexpr std::uint32_t PLUS_ZERO = 0, MINUS_ZERO = 0x80000000u, ONE = 0x3f800000u, INF = 0x7f800000u;

// Operands and result are stored as bit patterns, so a row can name an exact NaN payload or the
// sign of a zero.
struct binary_case {
  const char *name;
  float (*op)(float, float);
  std::uint32_t a, b, result;
};

// These wrappers fix the operand type to float, which gives them the one signature that
// binary_case::op can point to.
float add(float a, float b) { return aarch64_fp_add(a, b); }
float sub(float a, float b) { return aarch64_fp_sub(a, b); }
float mul(float a, float b) { return aarch64_fp_mul(a, b); }
float div(float a, float b) { return aarch64_fp_div(a, b); }
float maxnm(float a, float b) { return aarch64_maxnm_float(a, b); }
float minnm(float a, float b) { return aarch64_minnm_float(a, b); }
// Differs from maxnm when one operand is a quiet NaN: with ONE and a quiet NaN, max returns the
// NaN and maxnm returns ONE.
float max(float a, float b) { return aarch64_fp_max(a, b); }

TEST(FpArith, BinaryNanAndZeroRules) {
  // A signalling NaN is chosen before a quiet one whatever the order, and between two quiet NaNs
  // the first operand wins. An invalid operation on operands that are not NaNs gives the positive
  // default 0x7fc00000. Host hardware can differ here (x86 produces 0xffc00000 for 0/0), so the
  // exact bits matter. Zeros are tried in both orders because a plain comparison sees them as
  // equal and would return whichever operand it happens to favour.
  const binary_case cases[] = {
      {"0/0 gives the default NaN", div, PLUS_ZERO, PLUS_ZERO, 0x7fc00000u},
      {"inf-inf gives the default NaN", sub, INF, INF, 0x7fc00000u},
      {"inf*0 gives the default NaN", mul, INF, PLUS_ZERO, 0x7fc00000u},
      {"first quiet NaN propagates", add, QNAN_B, QNAN_A, QNAN_B},
      {"quiet NaN with a number", add, ONE, QNAN_A, QNAN_A},
      {"signalling NaN wins over an earlier quiet one", mul, QNAN_A, SNAN_B, 0xffc00004u},
      {"signalling NaN is quieted", sub, SNAN_A, ONE, 0x7fc00003u},
      {"1 + 1", add, ONE, ONE, 0x40000000u},
      {"maxnm prefers the number to a quiet NaN", maxnm, QNAN_A, ONE, ONE},
      {"maxnm prefers the number in either order", maxnm, ONE, QNAN_B, ONE},
      {"minnm prefers the number", minnm, QNAN_A, 0xbf800000u, 0xbf800000u},
      {"maxnm of two quiet NaNs gives the first", maxnm, QNAN_B, QNAN_A, QNAN_B},
      {"maxnm with a signalling NaN propagates it quieted", maxnm, SNAN_A, ONE, 0x7fc00003u},
      {"maxnm: +0 beats -0", maxnm, MINUS_ZERO, PLUS_ZERO, PLUS_ZERO},
      {"maxnm: +0 beats -0, other order", maxnm, PLUS_ZERO, MINUS_ZERO, PLUS_ZERO},
      {"minnm: -0 is smaller", minnm, PLUS_ZERO, MINUS_ZERO, MINUS_ZERO},
      {"minnm: -0 is smaller, other order", minnm, MINUS_ZERO, PLUS_ZERO, MINUS_ZERO},
      {"max propagates a quiet NaN", max, ONE, QNAN_A, QNAN_A},
  };
  for (const auto &c : cases) EXPECT_EQ(b32(c.op(f32(c.a), f32(c.b))), c.result) << c.name;
}

TEST(FpArith, SqrtAndMultiplyAdd) {
  // The result must be the positive default NaN, which only a bit comparison can confirm.
  EXPECT_EQ(b64(aarch64_fp_sqrt(-1.0)), 0x7ff8000000000000ull);
  EXPECT_EQ(b64(aarch64_fp_sqrt(-0.0)), 0x8000000000000000ull);
  EXPECT_EQ(aarch64_fp_sqrt(4.0), 2.0);
  // One rounding: (1 + 2^-27)^2 - (1 + 2^-26) is 2^-54, not the 0 of a rounded product.
  double x = 1 + 0x1p-27;
  // The addend comes first, then the two factors.
  EXPECT_EQ(aarch64_fp_muladd(-(1 + 0x1p-26), x, x), 0x1p-54);
  float y = 1 + 0x1p-12f;
  // The same check in single precision: the square is 1 + 2^-11 + 2^-24, and its last term does
  // not fit in a float's 24 significant bits, so a product rounded to float would lose it.
  EXPECT_EQ(aarch64_fp_muladd(-(1 + 0x1p-11f), y, y), 0x1p-24f);
  // Invalid products give the default NaN even with a quiet NaN addend.
  EXPECT_EQ(b32(aarch64_fp_muladd(f32(QNAN_A), f32(INF), 0.0f)), 0x7fc00000u);
  // Here the product is an ordinary 2, so the addend's NaN comes through with its payload, unlike
  // the inf x 0 case above.
  EXPECT_EQ(b32(aarch64_fp_muladd(f32(QNAN_A), 1.0f, 2.0f)), QNAN_A);
  // The signalling NaN in the second factor takes priority over the quiet one in the first.
  EXPECT_EQ(b32(aarch64_fp_muladd(1.0f, f32(QNAN_A), f32(SNAN_B))), 0xffc00004u);
  EXPECT_EQ(b32(aarch64_fp_muladd(f32(INF), f32(INF), -1.0f)), 0x7fc00000u);
}

TEST(FpArith, ImmediateExpansion) {
  const struct {
    std::uint32_t imm8;
    // Bit 7 is the sign, bits 6:4 select a power of two and bits 3:0 are sixteenths added to 1.
    // With bit 6 set the exponent is bits 5:4 minus 3, otherwise bits 5:4 plus 1. So 0x40 is 2^-3
    // = 0.125, and 0x3f is 1.9375 x 2^4 = 31.
    double value;
  } cases[] = {{0x70, 1.0}, {0x00, 2.0}, {0x7f, 1.9375}, {0x40, 0.125}, {0x80, -2.0}, {0x3f, 31.0}};
  for (const auto &c : cases) {
    EXPECT_EQ(aarch64_fp_expand_imm_double(c.imm8), c.value) << c.imm8;
    EXPECT_EQ(aarch64_fp_expand_imm_single(c.imm8), static_cast<float>(c.value)) << c.imm8;
  }
}

TEST(FpArith, RoundIntegral) {
  using r = aarch64_rounding;
  const struct {
    double x;
    aarch64_rounding mode;
    double result;
  } cases[] = {
      {2.5, r::nearest_even, 2.0}, {3.5, r::nearest_even, 4.0}, {2.5, r::nearest_away, 3.0},
      {2.1, r::plus_infinity, 3.0}, {-2.1, r::plus_infinity, -2.0}, {2.7, r::minus_infinity, 2.0},
      {-2.1, r::minus_infinity, -3.0}, {-0.5, r::zero, -0.0}, {-0.4, r::nearest_even, -0.0},
      {0x1p60, r::zero, 0x1p60},
  };
  for (const auto &c : cases) {
    double got = aarch64_fp_round_integral(c.x, c.mode);
    // Bits are compared so that the -0.0 rows fail if the sign is lost.
    EXPECT_EQ(b64(got), b64(c.result)) << c.x << " mode " << static_cast<unsigned>(c.mode);
  }
  EXPECT_EQ(b32(aarch64_fp_round_integral(f32(SNAN_A), r::zero)), 0x7fc00003u);
  // The mode sits in FPCR bits 23:22; both bits set means rounding toward zero.
  EXPECT_EQ(aarch64_fpcr_rounding(0x00c00000), r::zero);
}

TEST(FpArith, HalfPrecision) {
  // Half precision steps by 32 near its maximum, so 65520 lies midway between 65504 and 65536 and
  // the tie goes up to infinity, while 65519 falls back. 0x1.ffcp-15 is 1023.5 units of 2^-24 and
  // rounds to 1024 units, the smallest normal 0x0400; underflow is still reported because the
  // value was tiny before rounding.
  const struct {
    double x;
    std::uint16_t h;
    std::uint32_t flags;
  } to_half[] = {
      {1.0, 0x3c00, 0},
      {-2.0, 0xc000, 0},
      {65504.0, 0x7bff, 0},
      {65520.0, 0x7c00, AARCH64_FPSR_OFC | AARCH64_FPSR_IXC},  // rounds up past the largest half
      {65519.0, 0x7bff, AARCH64_FPSR_IXC},
      {0x1p-24, 0x0001, 0},                                      // smallest subnormal
      {0x1p-25, 0x0000, AARCH64_FPSR_IXC | AARCH64_FPSR_UFC},    // tie rounds to even zero
      {0x1.8p-24, 0x0002, AARCH64_FPSR_IXC | AARCH64_FPSR_UFC},  // tie rounds to even 2
      {0x1.ffcp-15, 0x0400, AARCH64_FPSR_IXC | AARCH64_FPSR_UFC},  // rounds up into the normal range
      {1.0 + 0x1p-11, 0x3c00, AARCH64_FPSR_IXC},                 // tie to even
      {1.0 + 0x1.8p-11, 0x3c01, AARCH64_FPSR_IXC},
      {-0.0, 0x8000, 0},
      {f64(0x7ff0000000000000ull), 0x7c00, 0},
      {f64(0x7ff4000000000000ull), 0x7f00, AARCH64_FPSR_IOC},  // signalling NaN quieted
  };
  for (const auto &c : to_half) {
    std::uint32_t flags = 0;
    EXPECT_EQ(aarch64_fp_double_to_half(c.x, &flags), c.h) << c.x;
    EXPECT_EQ(flags, c.flags) << c.x;
  }
  // One flags word runs through the four exact conversions that follow and must still be 0 after
  // them.
  std::uint32_t flags = 0;
  EXPECT_EQ(aarch64_fp_half_to_double(0x3c00, &flags), 1.0);
  EXPECT_EQ(aarch64_fp_half_to_double(0x0001, &flags), 0x1p-24);
  EXPECT_EQ(aarch64_fp_half_to_double(0x7bff, &flags), 65504.0);
  EXPECT_EQ(b64(aarch64_fp_half_to_double(0xfc00, &flags)), 0xfff0000000000000ull);
  EXPECT_EQ(flags, 0u);
  // A signalling half is widened with its payload and quieted: fraction bit 8 becomes
  // 0x0004000000000000, and the quiet bit adds 0x0008000000000000.
  EXPECT_EQ(b64(aarch64_fp_half_to_double(0x7d00, &flags)), 0x7ffc000000000000ull);
  EXPECT_EQ(flags, AARCH64_FPSR_IOC);
}

TEST(FpArith, ConversionToInteger) {
  const unsigned IOC = AARCH64_FPSR_IOC, IXC = AARCH64_FPSR_IXC;
  const double nan = f64(0x7ff8000000000000ull), inf = f64(0x7ff0000000000000ull);
  const struct {
    double x;
    bool is_signed;
    unsigned width;
    // A 32-bit result is zero-extended, so -3 is expected as 0xfffffffd and not as a 64-bit -3.
    std::uint64_t result;
    // Out-of-range input and NaN report IOC alone, and a discarded fraction reports IXC alone. The
    // range applies after truncation: 2147483647.5 becomes the largest int and is merely inexact,
    // and unsigned -0.5 becomes 0 with IXC, while -1.5 becomes -1 and is invalid.
    std::uint32_t flags;
  } cases[] = {
      {3.7, true, 32, 3, IXC},
      {-3.7, true, 32, 0xfffffffd, IXC},
      {3e9, true, 32, 0x7fffffff, IOC},
      {2147483647.0, true, 32, 0x7fffffff, 0},  // exactly the largest: exact
      {2147483647.5, true, 32, 0x7fffffff, IXC},
      {-2147483648.0, true, 32, 0x80000000, 0},
      {-2147483649.0, true, 32, 0x80000000, IOC},
      {inf, true, 32, 0x7fffffff, IOC},
      {-inf, true, 64, 0x8000000000000000ull, IOC},
      {nan, true, 32, 0, IOC},
      {nan, false, 64, 0, IOC},
      {3e9, true, 64, 3000000000ull, 0},
      {0x1p63, true, 64, 0x7fffffffffffffffull, IOC},
      {-0x1p63, true, 64, 0x8000000000000000ull, 0},
      {-1.5, false, 32, 0, IOC},
      {-0.5, false, 32, 0, IXC},
      {4294967295.0, false, 32, 0xffffffff, 0},
      {4294967296.0, false, 32, 0xffffffff, IOC},
      {0x1p63, false, 64, 0x8000000000000000ull, 0},
      {0x1p64, false, 64, ~0ull, IOC},
      {f64(1), true, 32, 0, IXC},  // a subnormal truncates to 0, inexactly
      {-0.0, true, 32, 0, 0},
  };
  for (const auto &c : cases) {
    std::uint32_t flags = 0;
    std::uint64_t r = c.is_signed ? aarch64_fp_to_signed(c.x, c.width, &flags) : aarch64_fp_to_unsigned(c.x, c.width, &flags);
    EXPECT_EQ(r, c.result) << c.x << (c.is_signed ? " signed " : " unsigned ") << c.width;
    EXPECT_EQ(flags, c.flags) << c.x << (c.is_signed ? " signed " : " unsigned ") << c.width;
  }
}

TEST(FpArith, ConversionFromIntegerAndPrecision) {
  std::uint32_t flags = 0;
  // 2^64 - 1 needs 64 significant bits and a double has 53, so it rounds up to 2^64.
  EXPECT_EQ(aarch64_fp_from_integer<double>(~0ull, &flags), 0x1p64);
  EXPECT_EQ(flags, AARCH64_FPSR_IXC);
  flags = 0;
  // The argument's type decides whether the integer is read as signed, hence the explicit int64_t
  // and uint64_t.
  EXPECT_EQ(aarch64_fp_from_integer<float>(std::int64_t{-1}, &flags), -1.0f);
  EXPECT_EQ(aarch64_fp_from_integer<float>(std::uint64_t{0xffffffffu}, &flags), 0x1p32f);
  EXPECT_EQ(flags, AARCH64_FPSR_IXC);
  flags = 0;
  // The minimum is written as a subtraction because the literal 0x8000000000000000 would have an
  // unsigned type. Being a power of two, it converts exactly.
  EXPECT_EQ(aarch64_fp_from_integer<double>(std::int64_t{-0x7fffffffffffffff - 1}, &flags), -0x1p63);
  EXPECT_EQ(flags, 0u);

  EXPECT_EQ(aarch64_fp_double_to_single(1e300, &flags), f32(INF));
  EXPECT_EQ(flags, AARCH64_FPSR_OFC | AARCH64_FPSR_IXC);
  flags = 0;
  // Narrowing keeps the top payload bits and drops the trailing 1; the surviving bit 0x00200000
  // and the quiet bit 0x00400000 give 0xffe00000.
  EXPECT_EQ(b32(aarch64_fp_double_to_single(f64(0xfff4000000000001ull), &flags)), 0xffe00000u);
  EXPECT_EQ(flags, AARCH64_FPSR_IOC);
  flags = 0;
  EXPECT_EQ(b64(aarch64_fp_single_to_double(f32(0x7fc00001u), &flags)), 0x7ff8000020000000ull);
  EXPECT_EQ(flags, 0u);
}

}  // namespace
