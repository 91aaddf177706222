// Advanced SIMD floating point: element-wise and pairwise arithmetic, fused FMLA, compares, conversions, FMAXNMV.
#include <limits>

#include "tests/sim/aarch64/simd-fixture.h"

namespace {

using namespace fpsimd_test;

// Feeds tables of single instruction words to run_cases, which builds a new simulator for each
// row, loads the input registers, runs the word up to the halt and compares the outputs. Results
// are compared as bit patterns over all 128 bits, so the sign of a zero and the payload of a NaN
// count, and a high half left out of vout must be zero. Rows that expect a stop tell encodings
// reported as unallocated (SIG_ILL) from those reported as unimplemented (SIG_ABRT).
constexpr std::uint32_t QNAN = 0x7fc00000u;
constexpr std::uint64_t ONES = ~0ull;
// Serves as an input through F2, while QNAN is the exact pattern expected in a result. Comparing
// bits is what makes NaN results testable, as a NaN never equals itself as a float.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// The fused row only works with these numbers: (1 + 2^-12) squared is 1 + 2^-11 + 2^-24, and
// adding -(1 + 2^-11) leaves 2^-24. Rounding the product to single precision first would drop the
// last term and give 0. The invalid cases, infinity times zero and the root of -4, must give QNAN
// with a clear sign bit, whereas x86 hosts produce 0xffc00000 for them.
TEST(SimdFloat, Arithmetic) {
  // Pairwise rows take their pairs from V1 first and then V2, so FADDP gives 1+2, 3+4, 5+6, 7+8;
  // the 2S form ignores both high halves and gives 3 and 11. The NM forms prefer a number to a
  // quiet NaN and order -0 below +0. FABS clears only the sign, so 0xffc00001 keeps its payload
  // and becomes 0x7fc00001.
  run_cases({
      {.name = "FADD V0.4S", .words = {0x4e22d420}, .vin = {{1, F2(1, 2), F2(3, 4)}, {2, F2(0.5, 0.25), F2(-3, 1e30f)}},
       .vout = {{0, F2(1.5, 2.25), F2(0, 1e30f)}}},
      {.name = "FADD V0.2S clears the high half", .words = {0x0e22d420}, .vin = {{0, JUNK, JUNK}, {1, F2(1, 2)}, {2, F2(1, 2)}},
       .vout = {{0, F2(2, 4), 0}}},
      {.name = "FADD V0.2D", .words = {0x4e62d420}, .vin = {{1, D(1.0), D(2.0)}, {2, D(0.5), D(-2.0)}}, .vout = {{0, D(1.5), D(0.0)}}},
      {.name = "FADD V0.2D with Q = 0 is unimplemented", .words = {0x0e62d420}, .expect = stopped(SIG_ABRT)},
      {.name = "FMUL V0.2D with Q = 0 is unallocated", .words = {0x2e62dc20}, .expect = stopped(SIG_ILL)},
      {.name = "FSUB V0.2D", .words = {0x4ee2d420}, .vin = {{1, D(1.0), D(2.0)}, {2, D(3.0), D(2.0)}}, .vout = {{0, D(-2.0), D(0.0)}}},
      {.name = "FMUL V0.4S with inf x 0", .words = {0x6e22dc20}, .vin = {{1, F2(__builtin_inff(), 3)}, {2, F2(0, 2)}},
       .vout = {{0, W2(QNAN, F(6)), 0}}},
      {.name = "FDIV V0.2D", .words = {0x6e62fc20}, .vin = {{1, D(1.0), D(-1.0)}, {2, D(4.0), D(0.0)}},
       .vout = {{0, D(0.25), D(-__builtin_inf())}}},
      {.name = "FMLA V0.4S is fused", .words = {0x4e22cc20},
       .vin = {{0, F2(-(1 + 0x1p-11f), 1), F2(1, 1)}, {1, F2(1 + 0x1p-12f, 2), F2(0, 0)}, {2, F2(1 + 0x1p-12f, 3), F2(0, 0)}},
       .vout = {{0, F2(0x1p-24f, 7), F2(1, 1)}}},
      {.name = "FMLS vector is unimplemented", .words = {0x4ea2cc20}, .expect = stopped(SIG_ABRT)},
      {.name = "FMLA V0.4S, V1.4S, V2.S[3]", .words = {0x4fa21820},
       .vin = {{0, F2(1, 1), F2(1, 1)}, {1, F2(1, 2), F2(3, 4)}, {2, 0, F2(0, 10)}}, .vout = {{0, F2(11, 21), F2(31, 41)}}},
      {.name = "FMLA V0.2D, V1.2D, V2.D[1] (L = 1) is unallocated", .words = {0x4fe21820}, .expect = stopped(SIG_ILL)},
      {.name = "FMLA V0.2D, V1.2D, V2.D[1]", .words = {0x4fc21820}, .vin = {{0, D(1), D(2)}, {1, D(3), D(4)}, {2, D(0), D(0.5)}},
       .vout = {{0, D(2.5), D(4)}}},
      {.name = "FADDP V0.4S", .words = {0x6e22d420}, .vin = {{1, F2(1, 2), F2(3, 4)}, {2, F2(5, 6), F2(7, 8)}},
       .vout = {{0, F2(3, 7), F2(11, 15)}}},
      {.name = "FADDP V0.2S", .words = {0x2e22d420}, .vin = {{0, JUNK, JUNK}, {1, F2(1, 2), F2(3, 4)}, {2, F2(5, 6)}},
       .vout = {{0, F2(3, 11), 0}}},
      {.name = "FMAXNM V0.4S with NaN and signed zeros", .words = {0x4e22c420},
       .vin = {{1, F2(NaN, -0.0f), F2(1, 2)}, {2, F2(1, 0.0f), F2(NaN, 3)}}, .vout = {{0, F2(1, 0.0f), F2(1, 3)}}},
      {.name = "FMINNM V0.2D", .words = {0x4ee2c420}, .vin = {{1, D(0.0), D(5)}, {2, D(-0.0), D(__builtin_nan(""))}},
       .vout = {{0, D(-0.0), D(5)}}},
      {.name = "FMAXNMP V0.2D", .words = {0x6e62c420}, .vin = {{1, D(1), D(7)}, {2, D(-3), D(-4)}}, .vout = {{0, D(7), D(-3)}}},
      {.name = "FMINNMP V0.4S", .words = {0x6ea2c420}, .vin = {{1, F2(1, 7), F2(NaN, 2)}, {2, F2(-3, -4), F2(0.0f, -0.0f)}},
       .vout = {{0, F2(1, 2), F2(-4, -0.0f)}}},
      {.name = "FABS of -NaN clears the sign", .words = {0x4ea0f820}, .vin = {{1, W2(0xffc00001, F(-2)), 0}}, .vout = {{0, W2(0x7fc00001, F(2)), 0}}},
      {.name = "FNEG V0.2D of +0", .words = {0x6ee0f820}, .vin = {{1, D(0.0), D(-1)}}, .vout = {{0, D(-0.0), D(1)}}},
      {.name = "FSQRT V0.4S", .words = {0x6ea1f820}, .vin = {{1, F2(-4, -0.0f), F2(9, 2)}}, .vout = {{0, W2(QNAN, F(-0.0f)), F2(3, 1.41421354f)}}},
  });
}

// A true lane becomes all ones and a false lane zero. Any comparison with a NaN is false, even NaN
// with itself, while -0 and +0 are equal. Lanes left at zero therefore matter: in the FCMEQ #0 row
// the untouched high half yields two true lanes.
TEST(SimdFloat, Compares) {
  run_cases({
      {.name = "FCMEQ V0.4S with NaNs", .words = {0x4e22e420}, .vin = {{1, F2(NaN, 1), F2(2, 0)}, {2, F2(NaN, 1), F2(3, -0.0f)}},
       .vout = {{0, W2(0, 0xffffffff), W2(0, 0xffffffff)}}},
      {.name = "FCMGE V0.2D", .words = {0x6e62e420}, .vin = {{1, D(1), D(1)}, {2, D(1), D(2)}}, .vout = {{0, ONES, 0}}},
      {.name = "FCMGT V0.4S", .words = {0x6ea2e420}, .vin = {{1, F2(2, 1), 0}, {2, F2(1, 1), 0}}, .vout = {{0, W2(0xffffffff, 0), 0}}},
      {.name = "FCMEQ V0.4S, #0 of -0", .words = {0x4ea0d820}, .vin = {{1, F2(-0.0f, 1), 0}}, .vout = {{0, W2(0xffffffff, 0), W2(0xffffffff, 0xffffffff)}}},
      {.name = "FCMLT V0.4S, #0 of NaN", .words = {0x4ea0e820}, .vin = {{1, F2(NaN, -1), F2(1, 0)}}, .vout = {{0, W2(0, 0xffffffff), 0}}},
      {.name = "FCMGT V0.2D, #0", .words = {0x4ee0c820}, .vin = {{1, D(1), D(0)}}, .vout = {{0, ONES, 0}}},
      {.name = "FCMGE V0.4S, #0", .words = {0x6ea0c820}, .vin = {{1, F2(0, -1), F2(1, NaN)}}, .vout = {{0, W2(0xffffffff, 0), W2(0xffffffff, 0)}}},
      {.name = "FCMLE V0.2S, #0 clears the high half", .words = {0x2ea0d820}, .vin = {{0, JUNK, JUNK}, {1, F2(0, 1)}},
       .vout = {{0, W2(0xffffffff, 0), 0}}},
  });
}

// FCVTZS truncates toward zero and saturates: 3.9 gives 3, -3.9 gives 0xfffffffd, 1e10 gives
// 0x7fffffff. FPSR 0x11 combines invalid (bit 0, from the saturated lanes) with inexact (bit 4,
// from the truncated ones). Saturation or a NaN alone sets only bit 0, hence 0x01 in the other two
// rows.
TEST(SimdFloat, Conversions) {
  // FCVTL reads the low two singles and FCVTL2 the high two. The expected value is D(-0.1f), not
  // D(-0.1), because widening is exact and keeps the rounding the single already had.
  run_cases({
      {.name = "SCVTF V0.4S", .words = {0x4e21d820}, .vin = {{1, W2(0xffffffff, 7), W2(0x80000000, 0)}},
       .vout = {{0, F2(-1, 7), F2(-0x1p31f, 0)}}, .fpsr_out = 0},
      {.name = "SCVTF V0.2D", .words = {0x4e61d820}, .vin = {{1, 0x8000000000000000ull, 3}}, .vout = {{0, D(-0x1p63), D(3)}}},
      {.name = "FCVTZS V0.4S", .words = {0x4ea1b820}, .vin = {{1, F2(3.9f, -3.9f), F2(1e10f, -1e10f)}},
       .vout = {{0, W2(3, 0xfffffffd), W2(0x7fffffff, 0x80000000)}}, .fpsr_out = 0x11},
      {.name = "FCVTZS V0.4S of NaN", .words = {0x4ea1b820}, .vin = {{1, F2(NaN, 2), 0}}, .vout = {{0, W2(0, 2), 0}}, .fpsr_out = 0x01},
      {.name = "FCVTZS V0.2D", .words = {0x4ee1b820}, .vin = {{1, D(-2.0), D(1e300)}},
       .vout = {{0, static_cast<std::uint64_t>(-2), 0x7fffffffffffffffull}}, .fpsr_out = 0x01},
      {.name = "FCVTL V0.2D, V1.2S", .words = {0x0e617820}, .vin = {{1, F2(1.5f, -0.1f), F2(7, 8)}}, .vout = {{0, D(1.5), D(-0.1f)}}},
      {.name = "FCVTL2 V0.2D, V1.4S", .words = {0x4e617820}, .vin = {{1, F2(1.5f, -0.1f), F2(7, 8)}}, .vout = {{0, D(7), D(8)}}},
      {.name = "FCVTL from half is unimplemented", .words = {0x0e217820}, .expect = stopped(SIG_ABRT)},
  });
}

// Two doubles need the full register, so Q = 0 must stop the run. The kind of stop depends on the
// instruction: the first seven rows expect SIG_ILL, the last three SIG_ABRT.
TEST(SimdFloat, DoublePrecisionNeedsQ) {
  run_cases({
      {.name = "FDIV V0.2D with Q = 0", .words = {0x2e62fc20}, .expect = stopped(SIG_ILL)},
      {.name = "FMLA V0.2D with Q = 0", .words = {0x0e62cc20}, .expect = stopped(SIG_ILL)},
      {.name = "FADDP V0.2D with Q = 0", .words = {0x2e62d420}, .expect = stopped(SIG_ILL)},
      {.name = "FNEG V0.2D with Q = 0", .words = {0x2ee0f820}, .expect = stopped(SIG_ILL)},
      {.name = "FSQRT V0.2D with Q = 0", .words = {0x2ee1f820}, .expect = stopped(SIG_ILL)},
      {.name = "SCVTF V0.2D with Q = 0", .words = {0x0e61d820}, .expect = stopped(SIG_ILL)},
      {.name = "FCVTZS V0.2D with Q = 0", .words = {0x0ee1b820}, .expect = stopped(SIG_ILL)},
      {.name = "FABS V0.2D with Q = 0", .words = {0x0ee0f820}, .expect = stopped(SIG_ABRT)},
      {.name = "FMAXNMP V0.2D with Q = 0", .words = {0x2e62c420}, .expect = stopped(SIG_ABRT)},
      {.name = "FCMEQ V0.2D with Q = 0", .words = {0x0e62e420}, .expect = stopped(SIG_ABRT)},
  });
}

// The reduction works on pairs: NaN and 1 give 1, NaN and -3 give -3, and the larger is 1. With
// nothing but NaNs the first lane's payload, 0x7fc00001, survives. The junk in V0 proves that all
// bits above the single result are cleared.
TEST(SimdFloat, AcrossLanes) {
  run_cases({
      {.name = "FMAXNMV of NaN, 1, NaN, -3", .words = {0x6e30c820}, .vin = {{0, JUNK, JUNK}, {1, F2(NaN, 1), F2(NaN, -3)}},
       .vout = {{0, F(1), 0}}},
      {.name = "FMINNMV of 2, NaN, NaN, NaN", .words = {0x6eb0c820}, .vin = {{1, F2(2, NaN), F2(NaN, NaN)}}, .vout = {{0, F(2), 0}}},
      {.name = "FMAXNMV of four NaNs", .words = {0x6e30c820}, .vin = {{1, W2(0x7fc00001, 0x7fc00002), W2(0x7fc00003, 0x7fc00004)}},
       .vout = {{0, 0x7fc00001, 0}}},
      {.name = "FMAXNMV of +0 and -0 gives +0", .words = {0x6e30c820}, .vin = {{1, F2(-0.0f, 0.0f), F2(-0.0f, -1)}}, .vout = {{0, F(0.0f), 0}}},
      {.name = "FMAXNMV over halves is unimplemented", .words = {0x0e30c820}, .expect = stopped(SIG_ABRT)},
  });
}

}  // namespace
