// Scalar floating-point instructions run on the simulated processor: arithmetic, fused multiply-add, conversions, compares.
#include "tests/sim/aarch64/simd-fixture.h"

namespace {

using namespace fpsimd_test;

// Runs encoded scalar floating-point instructions on the simulated processor and compares vector
// registers, general registers, condition flags and FPSR with expected values. Each test passes
// one list of rows to run_cases, grouped by instruction family. A vector register entry holds the
// register number, the low 64 bits and then the high 64 bits. The arithmetic rules are tested
// through whole instructions here, so operand decoding, register width and the clearing of unused
// bits are covered too.
constexpr std::uint64_t DNAN = 0x7ff8000000000000ull;  // the default double NaN
// Signalling, since bit 51 is clear. Quieting sets that bit and turns it into 0x7ffc000000000000,
// the value the FADD row expects.
constexpr std::uint64_t SNAN_D = 0x7ff4000000000000ull;
// Bit positions in FPSR: invalid operation is bit 0 and inexact is bit 4.
constexpr int IOC = 1, IXC = 0x10;
// NZCV as a four-bit number with N on top, the same layout as the immediate of FCCMP.
constexpr int N = 8, Z = 4, C = 2, V = 1;

// A scalar write must zero the rest of the 128-bit register. Rows that fill V0 with JUNK first
// would show any bits left over, and for single precision the expected low half also has zeros in
// its upper 32 bits.
TEST(FpScalar, ArithmeticClearsTheRestOfTheRegister) {
  // The 0/0 rows list no inputs, so they rely on V1 and V2 starting as zero. FMAXNM with a NaN and
  // the zero pairs of FMINNM appear in both operand orders, since a plain comparison could get one
  // order right by chance. FMOV between registers has to copy the signalling NaN unchanged, while
  // FADD must quiet the same value; routing FMOV through arithmetic would break that row.
  run_cases({
      {.name = "FMOV D0, #1.0", .words = {0x1e6e1000}, .vin = {{0, JUNK, JUNK}}, .vout = {{0, D(1.0), 0}}},
      {.name = "FMOV S0, #31.0", .words = {0x1e27f000}, .vin = {{0, JUNK, JUNK}}, .vout = {{0, F(31.0f), 0}}},
      {.name = "FMOV D0, #-2.0", .words = {0x1e701000}, .vout = {{0, D(-2.0), 0}}},
      {.name = "FADD S0, S1, S2", .words = {0x1e222820}, .vin = {{0, JUNK, JUNK}, {1, F(1.5f)}, {2, F(2.25f)}},
       .vout = {{0, F(3.75f), 0}}},
      {.name = "FADD D0, D1, D2", .words = {0x1e622820}, .vin = {{0, JUNK, JUNK}, {1, D(0.1)}, {2, D(0.2)}},
       .vout = {{0, D(0.1 + 0.2), 0}}},
      {.name = "FSUB D0, D1, D2", .words = {0x1e623820}, .vin = {{1, D(1.0)}, {2, D(3.0)}}, .vout = {{0, D(-2.0), 0}}},
      {.name = "FMUL S0, S1, S2", .words = {0x1e220820}, .vin = {{1, F(3.0f)}, {2, F(-0.5f)}}, .vout = {{0, F(-1.5f), 0}}},
      {.name = "FDIV D0, D1, D2", .words = {0x1e621820}, .vin = {{1, D(1.0)}, {2, D(3.0)}}, .vout = {{0, D(1.0 / 3.0), 0}}},
      {.name = "FDIV 0/0 is the default NaN", .words = {0x1e621820}, .vout = {{0, DNAN, 0}}},
      {.name = "FDIV S 0/0 is the default NaN", .words = {0x1e221820}, .vout = {{0, 0x7fc00000, 0}}},
      {.name = "FADD with a signalling NaN quiets it", .words = {0x1e622820}, .vin = {{1, D(1.0)}, {2, SNAN_D}},
       .vout = {{0, 0x7ffc000000000000ull, 0}}},
      {.name = "FNMUL D0, D1, D2", .words = {0x1e628820}, .vin = {{1, D(2.0)}, {2, D(3.0)}}, .vout = {{0, D(-6.0), 0}}},
      {.name = "FMAXNM NaN, 1.0", .words = {0x1e626820}, .vin = {{1, DNAN}, {2, D(1.0)}}, .vout = {{0, D(1.0), 0}}},
      {.name = "FMAXNM 1.0, NaN", .words = {0x1e626820}, .vin = {{1, D(1.0)}, {2, DNAN}}, .vout = {{0, D(1.0), 0}}},
      {.name = "FMAXNM -0, +0 gives +0", .words = {0x1e626820}, .vin = {{1, D(-0.0)}, {2, D(0.0)}}, .vout = {{0, D(0.0), 0}}},
      {.name = "FMINNM +0, -0 gives -0", .words = {0x1e227820}, .vin = {{1, F(0.0f)}, {2, F(-0.0f)}}, .vout = {{0, F(-0.0f), 0}}},
      {.name = "FMINNM -0, +0 gives -0", .words = {0x1e227820}, .vin = {{1, F(-0.0f)}, {2, F(0.0f)}}, .vout = {{0, F(-0.0f), 0}}},
      {.name = "FABS D0, D1", .words = {0x1e60c020}, .vin = {{1, D(-2.5)}}, .vout = {{0, D(2.5), 0}}},
      {.name = "FNEG S0, S1 of +0", .words = {0x1e214020}, .vin = {{1, F(0.0f)}}, .vout = {{0, F(-0.0f), 0}}},
      {.name = "FSQRT D0, D1", .words = {0x1e61c020}, .vin = {{1, D(2.0)}}, .vout = {{0, D(1.4142135623730951), 0}}},
      {.name = "FSQRT of -1 is the default NaN", .words = {0x1e61c020}, .vin = {{1, D(-1.0)}}, .vout = {{0, DNAN, 0}}},
      {.name = "FSQRT S of -0 is -0", .words = {0x1e21c020}, .vin = {{1, F(-0.0f)}}, .vout = {{0, F(-0.0f), 0}}},
      {.name = "FMOV D0, D1 copies the bits", .words = {0x1e604020}, .vin = {{0, JUNK, JUNK}, {1, SNAN_D, JUNK}},
       .vout = {{0, SNAN_D, 0}}},
  });
}

TEST(FpScalar, FusedMultiplyAdd) {
  // x squared is exactly 1 + 2^-26 + 2^-54, and a cancels the first two terms. Rounding the
  // product to double before the addition would drop 2^-54 and leave 0.
  const double x = 1 + 0x1p-27, a = -(1 + 0x1p-26);
  // The operands 2, 3 and 10 give each sign variant its own answer: FMSUB 10 - 6 = 4, FNMADD -10 -
  // 6 = -16, FNMSUB 6 - 10 = -4, whereas plain FMADD would give 16. Mixing up two variants
  // therefore always shows. FMSUB negates the first factor before multiplying, so a NaN there
  // comes out with its sign flipped: 0x7ff8000000000005 becomes 0xfff8000000000005.
  run_cases({
      {.name = "FMADD rounds once", .words = {0x1f420c20}, .vin = {{0, JUNK, JUNK}, {1, D(x)}, {2, D(x)}, {3, D(a)}},
       .vout = {{0, D(0x1p-54), 0}}},
      {.name = "FMSUB: Ra - Rn x Rm", .words = {0x1f428c20}, .vin = {{1, D(2.0)}, {2, D(3.0)}, {3, D(10.0)}},
       .vout = {{0, D(4.0), 0}}},
      {.name = "FNMADD: -Ra - Rn x Rm", .words = {0x1f620c20}, .vin = {{1, D(2.0)}, {2, D(3.0)}, {3, D(10.0)}},
       .vout = {{0, D(-16.0), 0}}},
      {.name = "FNMSUB: Rn x Rm - Ra", .words = {0x1f628c20}, .vin = {{1, D(2.0)}, {2, D(3.0)}, {3, D(10.0)}},
       .vout = {{0, D(-4.0), 0}}},
      {.name = "FMADD single rounds once", .words = {0x1f020c20},
       .vin = {{1, F(1 + 0x1p-12f)}, {2, F(1 + 0x1p-12f)}, {3, F(-(1 + 0x1p-11f))}}, .vout = {{0, F(0x1p-24f), 0}}},
      {.name = "FMADD inf x 0 + NaN is the default NaN", .words = {0x1f420c20},
       .vin = {{1, D(__builtin_inf())}, {2, D(0.0)}, {3, 0x7ff8000000000001ull}}, .vout = {{0, DNAN, 0}}},
      {.name = "FMSUB negates a NaN multiplicand", .words = {0x1f428c20}, .vin = {{1, 0x7ff8000000000005ull}, {2, D(1.0)}},
       .vout = {{0, 0xfff8000000000005ull, 0}}},
  });
}

TEST(FpScalar, RoundingAndPrecision) {
  // FRINTN, FRINTA, FRINTP, FRINTM and FRINTZ carry their rounding mode in the encoding, while
  // FRINTI and FRINTX take it from FPCR. Their rows set bits 23:22 to 2 (down, 2.7 gives 2) and 1
  // (up, 2.1 gives 3), results that the default nearest mode would not give. Narrowing 0.1 to
  // single is inexact, but widening 0.1f is exact and must leave FPSR at 0. The overflow row
  // expects 0x14, which is overflow (0x04) together with inexact (0x10).
  run_cases({
      {.name = "FRINTN 2.5", .words = {0x1e644020}, .vin = {{1, D(2.5)}}, .vout = {{0, D(2.0), 0}}},
      {.name = "FRINTN 3.5", .words = {0x1e644020}, .vin = {{1, D(3.5)}}, .vout = {{0, D(4.0), 0}}},
      {.name = "FRINTA 2.5", .words = {0x1e664020}, .vin = {{1, D(2.5)}}, .vout = {{0, D(3.0), 0}}},
      {.name = "FRINTP -2.1", .words = {0x1e64c020}, .vin = {{1, D(-2.1)}}, .vout = {{0, D(-2.0), 0}}},
      {.name = "FRINTM S -2.1", .words = {0x1e254020}, .vin = {{1, F(-2.1f)}}, .vout = {{0, F(-3.0f), 0}}},
      {.name = "FRINTZ -0.5 gives -0", .words = {0x1e65c020}, .vin = {{1, D(-0.5)}}, .vout = {{0, D(-0.0), 0}}},
      {.name = "FRINTI follows FPCR (toward minus infinity)", .words = {0x1e67c020}, .vin = {{1, D(2.7)}},
       .vout = {{0, D(2.0), 0}}, .fpcr = 0x00800000},
      {.name = "FRINTX follows FPCR (toward plus infinity)", .words = {0x1e674020}, .vin = {{1, D(2.1)}},
       .vout = {{0, D(3.0), 0}}, .fpcr = 0x00400000},
      {.name = "FCVT S0, D1", .words = {0x1e624020}, .vin = {{0, JUNK, JUNK}, {1, D(0.1)}}, .vout = {{0, F(0.1f), 0}},
       .fpsr_out = IXC},
      {.name = "FCVT D0, S1", .words = {0x1e22c020}, .vin = {{1, F(0.1f)}}, .vout = {{0, D(0.1f), 0}}, .fpsr_out = 0},
      {.name = "FCVT H0, S1 of 1.0", .words = {0x1e23c020}, .vin = {{0, JUNK, JUNK}, {1, F(1.0f)}}, .vout = {{0, 0x3c00, 0}}},
      {.name = "FCVT H0, D1 of -65504", .words = {0x1e63c020}, .vin = {{1, D(-65504.0)}}, .vout = {{0, 0xfbff, 0}}},
      {.name = "FCVT S0, H1 of 0x3c00", .words = {0x1ee24020}, .vin = {{1, 0x3c00}}, .vout = {{0, F(1.0f), 0}}},
      {.name = "FCVT D0, H1 of the smallest subnormal", .words = {0x1ee2c020}, .vin = {{1, 0x0001}},
       .vout = {{0, D(0x1p-24), 0}}},
      {.name = "FCVT S0, D0 of 1e300 overflows", .words = {0x1e624020}, .vin = {{1, D(1e300)}},
       .vout = {{0, 0x7f800000, 0}}, .fpsr_out = 0x14},
  });
}

TEST(FpScalar, CompareAndSelect) {
  // Infinities are compared in both orders and with each other, because deriving the flags from a
  // subtraction would turn inf - inf into a NaN and report equal values as unordered.
  const double inf = __builtin_inf();
  // Less sets N, equal sets Z and C, greater sets C, and unordered sets C and V. FCCMP compares
  // only if its EQ condition holds. With Z clear it loads the immediate 0b0101, which is Z and V,
  // a pattern no comparison produces, so the two paths cannot be confused. FCSEL copies the low
  // part alone: the JUNK in the high half of V1 must not reach V0. The SIG_ABRT rows record
  // instructions the simulator does not implement, and have to be replaced by result rows once it
  // does.
  run_cases({
      {.name = "FCMP 1.0, NaN", .words = {0x1e612000}, .vin = {{0, D(1.0)}, {1, DNAN}}, .nzcv_out = C | V, .fpsr_out = 0},
      {.name = "FCMP +0, -0", .words = {0x1e612000}, .vin = {{0, D(0.0)}, {1, D(-0.0)}}, .nzcv_out = Z | C},
      {.name = "FCMP 1.0, 2.0", .words = {0x1e612000}, .vin = {{0, D(1.0)}, {1, D(2.0)}}, .nzcv_out = N},
      {.name = "FCMP +inf, -inf", .words = {0x1e612000}, .vin = {{0, D(inf)}, {1, D(-inf)}}, .nzcv_out = C},
      {.name = "FCMP -inf, +inf", .words = {0x1e612000}, .vin = {{0, D(-inf)}, {1, D(inf)}}, .nzcv_out = N},
      {.name = "FCMP +inf, +inf", .words = {0x1e612000}, .vin = {{0, D(inf)}, {1, D(inf)}}, .nzcv_out = Z | C},
      {.name = "FCMP S0, #0.0", .words = {0x1e202008}, .vin = {{0, F(-1.0f)}}, .nzcv_out = N},
      {.name = "FCMPE with a NaN leaves FPSR", .words = {0x1e612010}, .vin = {{0, DNAN}}, .nzcv_out = C | V, .fpsr_out = 0},
      {.name = "FCCMP, condition fails", .words = {0x1e610405}, .nzcv_in = 0, .nzcv_out = 0b0101},
      {.name = "FCCMP, condition holds, NaN", .words = {0x1e610405}, .vin = {{0, DNAN}}, .nzcv_in = Z, .nzcv_out = C | V},
      {.name = "FCSEL EQ taken", .words = {0x1e620c20}, .vin = {{0, JUNK, JUNK}, {1, D(1.0), JUNK}, {2, D(2.0)}},
       .vout = {{0, D(1.0), 0}}, .nzcv_in = Z},
      {.name = "FCSEL NE not taken", .words = {0x1e221c20}, .vin = {{1, F(1.0f)}, {2, F(2.0f)}},
       .vout = {{0, F(2.0f), 0}}, .nzcv_in = Z},
      {.name = "FCCMPE is unimplemented", .words = {0x1e610415}, .expect = stopped(SIG_ABRT)},
      {.name = "FMAX is unimplemented", .words = {0x1e624820}, .expect = stopped(SIG_ABRT)},
  });
}

// Covers conversions in both directions and the FMOV forms that move raw bits between the register
// files. A SIG_ILL row marks an encoding that does not exist, and a SIG_ABRT row marks one that
// the simulator does not support.
TEST(FpScalar, IntegerConversions) {
  // W results clear the top of X0: -3.7 gives 0xfffffffd even though X0 started as JUNK. FPSR bits
  // accumulate, so the +inf row, entered with IXC set, ends with IOC and IXC. W sources use the
  // low word alone: 0xffffffff is -1 for SCVTF and 2^32 - 1 for UCVTF, which rounds to 2^32 in
  // single precision. FMOV to V1.D[1] is the exception to the clearing rule: it replaces the high
  // half and keeps the 5 in the low half.
  run_cases({
      {.name = "FCVTZS W0, S1 of 3.7", .words = {0x1e380020}, .vin = {{1, F(3.7f)}}, .xout = {{0, 3}}, .fpsr_out = IXC},
      {.name = "FCVTZS W0, S1 of -3.7", .words = {0x1e380020}, .vin = {{1, F(-3.7f)}}, .xin = {{0, JUNK}},
       .xout = {{0, 0xfffffffd}}, .fpsr_out = IXC},
      {.name = "FCVTZS W0, S1 of 3e9 saturates", .words = {0x1e380020}, .vin = {{1, F(3e9f)}}, .xout = {{0, 0x7fffffff}},
       .fpsr_out = IOC},
      {.name = "FCVTZS W0, S1 of +inf", .words = {0x1e380020}, .vin = {{1, 0x7f800000}}, .xout = {{0, 0x7fffffff}},
       .fpsr_in = IXC, .fpsr_out = IOC | IXC},
      {.name = "FCVTZS W0, S1 of NaN", .words = {0x1e380020}, .vin = {{1, 0x7fc00000}}, .xin = {{0, 5}}, .xout = {{0, 0}},
       .fpsr_out = IOC},
      {.name = "FCVTZS W0, D1 of 2147483647.0 is exact", .words = {0x1e780020}, .vin = {{1, D(2147483647.0)}},
       .xout = {{0, 0x7fffffff}}, .fpsr_out = 0},
      {.name = "FCVTZS X0, D1 of 3e9", .words = {0x9e780020}, .vin = {{1, D(3e9)}}, .xout = {{0, 3000000000ull}}, .fpsr_out = 0},
      {.name = "FCVTZS X0, D1 of -2^63 is exact", .words = {0x9e780020}, .vin = {{1, D(-0x1p63)}},
       .xout = {{0, 0x8000000000000000ull}}, .fpsr_out = 0},
      {.name = "FCVTZU W0, D1 of -1.5", .words = {0x1e790020}, .vin = {{1, D(-1.5)}}, .xout = {{0, 0}}, .fpsr_out = IOC},
      {.name = "FCVTZU W0, D1 of a subnormal", .words = {0x1e790020}, .vin = {{1, 1}}, .xout = {{0, 0}}, .fpsr_out = IXC},
      {.name = "FCVTZU X0, D1 of 2^63", .words = {0x9e790020}, .vin = {{1, D(0x1p63)}}, .xout = {{0, 0x8000000000000000ull}},
       .fpsr_out = 0},
      {.name = "FCVTZU X0, D1 of NaN", .words = {0x9e790020}, .vin = {{1, DNAN}}, .xout = {{0, 0}}, .fpsr_out = IOC},
      {.name = "SCVTF D0, W1 of -1", .words = {0x1e620020}, .vin = {{0, JUNK, JUNK}}, .xin = {{1, 0xffffffff}},
       .vout = {{0, D(-1.0), 0}}, .fpsr_out = 0},
      {.name = "SCVTF S0, X1 inexact", .words = {0x9e220020}, .xin = {{1, 0x7fffffffffffffffull}},
       .vout = {{0, F(0x1p63f), 0}}, .fpsr_out = IXC},
      {.name = "UCVTF D0, X1 of all ones", .words = {0x9e630020}, .xin = {{1, ~0ull}}, .vout = {{0, D(0x1p64), 0}}},
      {.name = "UCVTF S0, W1 of 0xffffffff", .words = {0x1e230020}, .xin = {{1, 0xffffffff}}, .vout = {{0, F(0x1p32f), 0}}},
      {.name = "FMOV W0, S1", .words = {0x1e260020}, .vin = {{1, JUNK, JUNK}}, .xin = {{0, ~0ull}}, .xout = {{0, 0xcafef00d}}},
      {.name = "FMOV X0, D1", .words = {0x9e660020}, .vin = {{1, JUNK, 7}}, .xout = {{0, JUNK}}},
      {.name = "FMOV S0, W1 clears the rest", .words = {0x1e270020}, .vin = {{0, JUNK, JUNK}}, .xin = {{1, 0x123456789ull}},
       .vout = {{0, 0x23456789, 0}}},
      {.name = "FMOV D0, X1 clears the high half", .words = {0x9e670020}, .vin = {{0, 1, JUNK}}, .xin = {{1, JUNK}},
       .vout = {{0, JUNK, 0}}},
      {.name = "FMOV X0, V1.D[1]", .words = {0x9eae0020}, .vin = {{1, 1, JUNK}}, .xout = {{0, JUNK}}},
      {.name = "FMOV V1.D[1], X0 keeps the low half", .words = {0x9eaf0001}, .vin = {{1, 5, 6}}, .xin = {{0, JUNK}},
       .vout = {{1, 5, JUNK}}},
      {.name = "FMOV W0, D1 is unallocated", .words = {0x1e660020}, .expect = stopped(SIG_ILL)},
      {.name = "FCVTNS is unimplemented", .words = {0x1e200000}, .expect = stopped(SIG_ABRT)},
      {.name = "fixed-point SCVTF is unimplemented", .words = {0x1e42f020}, .expect = stopped(SIG_ABRT)},
  });
}

}  // namespace
