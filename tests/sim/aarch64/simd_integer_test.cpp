// Advanced SIMD integer arithmetic, logic, compares, shifts, widening and narrowing, and across-lane reductions.
#include "tests/sim/aarch64/simd-fixture.h"

namespace {

using namespace fpsimd_test;

// Checks integer vector instructions one word at a time, with inputs picked so that a wrong lane
// width, signedness or source half changes the result. Each table goes through run_cases, where
// the rows share no state because each gets a new simulator. Inputs are written as doublewords
// with element 0 in the lowest bits, so a short constant such as 0xff sets only the first byte and
// the remaining lanes are zero. Those zero lanes are compared as well and have to be right in the
// expected value.
constexpr std::uint64_t ONES = ~0ull;

// Lanes wrap on their own and no carry crosses them: 0xff + 0x02 leaves 0x01 with byte 1 still
// zero, and in the 2D row all ones plus 1 gives 0 while the high lane is just 5 + 6 = 11. Products
// keep their low bits, so 0x100 * 0x100 is 0 and 0xffff * 0xffff is 1 in a halfword. ABS and NEG
// do not saturate: 0x80 stays 0x80.
TEST(SimdInteger, Arithmetic) {
  // By-element rows multiply all lanes by one element of V2, as in 100 - 1 * 10 = 90 for MLS with
  // S[1]. A halfword index is built from the bits H, L and M: 6 is 110 with M clear, 5 is 101 with
  // M set. MLS stops when M is set, but MUL takes H[7], which sets it too.
  run_cases({
      {.name = "ADD V0.8B wraps and clears the high half", .words = {0x0e228420}, .vin = {{0, JUNK, JUNK}, {1, 0xff}, {2, 0x02}},
       .vout = {{0, 0x01, 0}}},
      {.name = "ADD V0.2D", .words = {0x4ee28420}, .vin = {{1, ONES, 5}, {2, 1, 6}}, .vout = {{0, 0, 11}}},
      {.name = "ADD V0.2D with Q = 0 is unallocated", .words = {0x0ee28420}, .expect = stopped(SIG_ILL)},
      {.name = "SUB V0.4S", .words = {0x6ea28420}, .vin = {{1, W2(1, 10), W2(0, 7)}, {2, W2(2, 3), W2(1, 7)}},
       .vout = {{0, W2(0xffffffff, 7), W2(0xffffffff, 0)}}},
      {.name = "MUL V0.8H", .words = {0x4e629c20}, .vin = {{1, H4(3, 0x100, 0xffff, 0), H4(1, 2, 3, 4)}, {2, H4(5, 0x100, 0xffff, 9), H4(1, 2, 3, 4)}},
       .vout = {{0, H4(15, 0, 1, 0), H4(1, 4, 9, 16)}}},
      {.name = "MLA V0.4S", .words = {0x4ea29420}, .vin = {{0, W2(1, 1), W2(1, 1)}, {1, W2(2, 3), W2(4, 5)}, {2, W2(10, 10), W2(10, 10)}},
       .vout = {{0, W2(21, 31), W2(41, 51)}}},
      {.name = "MLS V0.16B", .words = {0x6e229420}, .vin = {{0, 0x10, 0}, {1, 2, 0}, {2, 3, 0}}, .vout = {{0, 0x0a, 0}}},
      {.name = "MUL V0.8H, V1.8H, V2.H[7]", .words = {0x4f728820}, .vin = {{1, H4(1, 2, 3, 4), H4(5, 6, 7, 8)}, {2, 0, H4(0, 0, 0, 3)}},
       .vout = {{0, H4(3, 6, 9, 12), H4(15, 18, 21, 24)}}},
      {.name = "MUL V0.4S, V1.4S, V2.S[3]", .words = {0x4fa28820}, .vin = {{1, W2(1, 2), W2(3, 4)}, {2, 0, W2(0, 7)}},
       .vout = {{0, W2(7, 14), W2(21, 28)}}},
      {.name = "MLS V0.4S, V1.4S, V2.S[1]", .words = {0x6fa24020}, .vin = {{0, W2(100, 100), W2(100, 100)}, {1, W2(1, 2), W2(3, 4)}, {2, W2(0, 10)}},
       .vout = {{0, W2(90, 80), W2(70, 60)}}},
      {.name = "MLS by element H[5] (M = 1) is unimplemented", .words = {0x6f524820}, .expect = stopped(SIG_ABRT)},
      {.name = "MLS V0.8H, V1.8H, V2.H[6]", .words = {0x6f624820}, .vin = {{0, H4(9, 9, 9, 9), H4(9, 9, 9, 9)}, {1, H4(1, 2, 3, 4), 0}, {2, 0, H4(0, 0, 2, 0)}},
       .vout = {{0, H4(7, 5, 3, 1), H4(9, 9, 9, 9)}}},
      {.name = "ADDP V0.4S", .words = {0x4ea2bc20}, .vin = {{1, W2(1, 2), W2(3, 4)}, {2, W2(5, 6), W2(7, 8)}},
       .vout = {{0, W2(3, 7), W2(11, 15)}}},
      {.name = "SMAX V0.16B", .words = {0x4e226420}, .vin = {{1, 0x80017f}, {2, 0x7f0280}}, .vout = {{0, 0x7f027f, 0}}},
      {.name = "UMIN V0.8H", .words = {0x6e626c20}, .vin = {{1, H4(0xffff, 1, 5, 0)}, {2, H4(2, 0x8000, 5, 1)}}, .vout = {{0, H4(2, 1, 5, 0), 0}}},
      {.name = "ABS V0.16B of 0x80 and -1", .words = {0x4e20b820}, .vin = {{1, 0xff80}}, .vout = {{0, 0x0180, 0}}},
      {.name = "NEG V0.16B of 0x80 and 1", .words = {0x6e20b820}, .vin = {{1, 0x0180}}, .vout = {{0, 0xff80, 0}}},
      {.name = "ABS V0.2D", .words = {0x4ee0b820}, .vin = {{1, ONES, 3}}, .vout = {{0, 1, 3}}},
      {.name = "ABS with 64-bit elements and Q = 0 is unimplemented", .words = {0x0ee0b820}, .expect = stopped(SIG_ABRT)},
  });
}

// BSL, BIT and BIF differ in which register is the mask. BSL uses the old V0: 0xf0 picks 0xa0 from
// V1 and 0x05 from V2, giving 0xa5. BIT copies V1 where V2 is set, so 0xf0 becomes 0xfa; BIF
// copies where V2 is clear and gives 0xa0. All three therefore need V0 as an input.
TEST(SimdInteger, LogicAndCounts) {
  // The AND row loads no V2 and expects zero, so it counts on a new simulator starting with that
  // register clear. CLZ of a zero lane must give the full width, 32.
  run_cases({
      {.name = "AND", .words = {0x4e221c20}, .vin = {{1, 0xff00, 0xf}}, .vout = {{0, 0, 0}}},
      {.name = "BIC V0.8B", .words = {0x0e621c20}, .vin = {{0, JUNK, JUNK}, {1, 0xff, ONES}, {2, 0x0f, 0}}, .vout = {{0, 0xf0, 0}}},
      {.name = "ORN", .words = {0x4ee21c20}, .vin = {{1, 1, 0}, {2, ONES, ONES}}, .vout = {{0, 1, 0}}},
      {.name = "EOR", .words = {0x6e221c20}, .vin = {{1, 0xff, 1}, {2, 0x0f, 1}}, .vout = {{0, 0xf0, 0}}},
      {.name = "BSL", .words = {0x6e621c20}, .vin = {{0, 0xf0}, {1, 0xaa}, {2, 0x55}}, .vout = {{0, 0xa5, 0}}},
      {.name = "BIT", .words = {0x6ea21c20}, .vin = {{0, 0xf0}, {1, 0xaa}, {2, 0x0f}}, .vout = {{0, 0xfa, 0}}},
      {.name = "BIF", .words = {0x6ee21c20}, .vin = {{0, 0xf0}, {1, 0xaa}, {2, 0x0f}}, .vout = {{0, 0xa0, 0}}},
      {.name = "NOT", .words = {0x6e205820}, .vin = {{1, 0, ONES}}, .vout = {{0, ONES, 0}}},
      {.name = "CNT V0.8B", .words = {0x0e205820}, .vin = {{1, 0x0301ff}}, .vout = {{0, 0x020108, 0}}},
      {.name = "CNT with size 01 is unallocated", .words = {0x0e605820}, .expect = stopped(SIG_ILL)},
      {.name = "CLZ V0.4S", .words = {0x6ea04820}, .vin = {{1, W2(0, 1), W2(0x80000000, 0xffff)}}, .vout = {{0, W2(32, 31), W2(0, 16)}}},
  });
}

// The first two rows share their operands to separate signed from unsigned order: 0x80 against
// 0x7f is -128 > 127, false, for CMGT, but 128 > 127, true, for CMHI.
TEST(SimdInteger, Compares) {
  // Unset lanes compare zero with zero, which is false for the strict forms and true for the
  // inclusive ones. CMHS on 0x0201 and 0x0202 thus fails only in byte 0 and gives
  // 0xffffffffffffff00. CMTST asks whether the operands share a set bit: 1 & 3 does, 2 & 1 does
  // not.
  run_cases({
      {.name = "CMGT is signed", .words = {0x4e223420}, .vin = {{1, 0x80}, {2, 0x7f}}, .vout = {{0, 0, 0}}},
      {.name = "CMHI is unsigned", .words = {0x6e223420}, .vin = {{1, 0x80}, {2, 0x7f}}, .vout = {{0, 0xff, 0}}},
      {.name = "CMEQ V0.4S", .words = {0x6ea28c20}, .vin = {{1, W2(1, 2), W2(3, 4)}, {2, W2(1, 0), W2(3, 0)}},
       .vout = {{0, W2(0xffffffff, 0), W2(0xffffffff, 0)}}},
      {.name = "CMTST V0.8H", .words = {0x4e628c20}, .vin = {{1, H4(1, 2, 0, 0)}, {2, H4(3, 1, 0, 0)}}, .vout = {{0, H4(0xffff, 0, 0, 0), 0}}},
      {.name = "CMGE V0.2D", .words = {0x4ee23c20}, .vin = {{1, ONES, 5}, {2, 0, 5}}, .vout = {{0, 0, ONES}}},
      {.name = "CMHS V0.8B", .words = {0x2e223c20}, .vin = {{0, JUNK, JUNK}, {1, 0x0201}, {2, 0x0202}}, .vout = {{0, 0xffffffffffffff00ull, 0}}},
      {.name = "CMEQ V0.16B, #0", .words = {0x4e209820}, .vin = {{1, 0xff00000000000001ull, ONES}}, .vout = {{0, 0x00ffffffffffff00ull, 0}}},
      {.name = "CMLT V0.4S, #0", .words = {0x4ea0a820}, .vin = {{1, W2(0x80000000, 1), W2(0, 0xffffffff)}},
       .vout = {{0, W2(0xffffffff, 0), W2(0, 0xffffffff)}}},
      {.name = "CMGT V0.8H, #0", .words = {0x4e608820}, .vin = {{1, H4(1, 0, 0x8000, 0x7fff)}}, .vout = {{0, H4(0xffff, 0, 0, 0xffff), 0}}},
      {.name = "CMGE V0.16B, #0", .words = {0x6e208820}, .vin = {{1, 0x80007f}}, .vout = {{0, 0xffffffffff00ffffull, ONES}}},
      {.name = "CMLE V0.16B, #0", .words = {0x6e209820}, .vin = {{1, 0x800001, ONES}}, .vout = {{0, 0xffffffffffffff00ull, ONES}}},
  });
}

// Shifts by the full lane width are valid here but undefined for a C++ shift of that width, so
// they need handling of their own: SSHR #64 fills with the sign, USHR #32 gives 0. Immediate left
// shifts are encoded as width plus amount, right shifts as twice the width minus amount: 0x23
// means 35 - 32 = 3, and 0x0f means 16 - 15 = 1. Register shifts read the low byte of each lane as
// signed, so 0xe0 is -32 and shifts right.
TEST(SimdInteger, ShiftsWideningNarrowing) {
  // Long forms widen before they operate: 0xff000000 shifted by 8 keeps its top bits as
  // 0xff00000000, and 1 - 2 borrows through all 64 bits. The XTN2 row uses V0 as source and
  // destination, so all eight halfwords must be read before the high half is overwritten;
  // otherwise 8 to 11 would be lost.
  run_cases({
      {.name = "SHL V0.4S, #3", .words = {0x4f235420}, .vin = {{1, W2(1, 0x80000001), 0}}, .vout = {{0, W2(8, 8), 0}}},
      {.name = "SHL V0.2D, #63", .words = {0x4f7f5420}, .vin = {{1, 1, 3}}, .vout = {{0, 0x8000000000000000ull, 0x8000000000000000ull}}},
      {.name = "SHL V0.2D with Q = 0 is unallocated", .words = {0x0f7f5420}, .expect = stopped(SIG_ILL)},
      {.name = "SSHR V0.2D, #64", .words = {0x4f400420}, .vin = {{1, 0x8000000000000000ull, 0x7fffffffffffffffull}}, .vout = {{0, ONES, 0}}},
      {.name = "USHR V0.4S, #32", .words = {0x6f200420}, .vin = {{1, ONES, ONES}}, .vout = {{0, 0, 0}}},
      {.name = "USHR V0.8B, #8", .words = {0x2f080420}, .vin = {{0, JUNK, JUNK}, {1, ONES, ONES}}, .vout = {{0, 0, 0}}},
      {.name = "SSHR V0.16B, #1", .words = {0x4f0f0420}, .vin = {{1, 0x7f80}}, .vout = {{0, 0x3fc0, 0}}},
      {.name = "USHL V0.4S by 32 and -32", .words = {0x6ea24420}, .vin = {{1, ONES, W2(8, 8)}, {2, W2(32, 0xe0), W2(1, 0xff)}},
       .vout = {{0, 0, W2(16, 4)}}},
      {.name = "SSHL V0.4S by -40 on a negative word", .words = {0x4ea24420}, .vin = {{1, W2(0x80000000, 0x40)}, {2, W2(0xd8, 0xfe)}},
       .vout = {{0, W2(0xffffffff, 0x10), 0}}},
      {.name = "USHL V0.16B by -127", .words = {0x6e224420}, .vin = {{1, 0xff}, {2, 0x81}}, .vout = {{0, 0, 0}}},
      {.name = "USHLL V0.2D, V1.2S, #8", .words = {0x2f28a420}, .vin = {{1, W2(0xff000000, 1)}}, .vout = {{0, 0x000000ff00000000ull, 0x100}}},
      {.name = "SSHLL V0.2D, V1.2S, #1", .words = {0x0f21a420}, .vin = {{1, W2(0x80000000, 2)}}, .vout = {{0, 0xffffffff00000000ull, 4}}},
      {.name = "UXTL2 V0.8H, V1.16B", .words = {0x6f08a420}, .vin = {{1, 0, 0xff00000000000080ull}}, .vout = {{0, 0x80, H4(0, 0, 0, 0xff)}}},
      {.name = "SXTL V0.4S, V1.4H", .words = {0x0f10a420}, .vin = {{1, H4(0x8000, 1, 0, 0xffff)}}, .vout = {{0, W2(0xffff8000, 1), W2(0, 0xffffffff)}}},
      {.name = "USUBL V0.2D 1 - 2", .words = {0x2ea22020}, .vin = {{1, W2(1, 5)}, {2, W2(2, 3)}}, .vout = {{0, ONES, 2}}},
      {.name = "SSUBL V0.2D of -2^31 and 1", .words = {0x0ea22020}, .vin = {{1, W2(0x80000000, 0)}, {2, W2(1, 0)}},
       .vout = {{0, static_cast<std::uint64_t>(-0x80000001ll), 0}}},
      {.name = "SSUBL2 V0.8H uses bytes 8 to 15", .words = {0x4e222020}, .vin = {{1, 0x05, 0x05}, {2, 0, 0x06}},
       .vout = {{0, H4(0xffff, 0, 0, 0), 0}}},
      {.name = "SMULL V0.2D of -1 and -1", .words = {0x0ea2c020}, .vin = {{1, W2(0xffffffff, 2)}, {2, W2(0xffffffff, 3)}}, .vout = {{0, 1, 6}}},
      {.name = "UMULL V0.2D", .words = {0x2ea2c020}, .vin = {{1, W2(0xffffffff, 0)}, {2, W2(0xffffffff, 0)}}, .vout = {{0, 0xfffffffe00000001ull, 0}}},
      {.name = "UMULL2 V0.8H", .words = {0x6e22c020}, .vin = {{1, 0, 0xff}, {2, 0, 0xff}}, .vout = {{0, 0xfe01, 0}}},
      {.name = "XTN V0.8B clears the high half", .words = {0x0e212820}, .vin = {{0, JUNK, JUNK}, {1, H4(0x1234, 0xff01, 2, 3), H4(4, 5, 6, 7)}},
       .vout = {{0, B8({0x34, 0x01, 2, 3, 4, 5, 6, 7}), 0}}},
      {.name = "XTN2 V0.16B, V0.8H narrows the old halfwords", .words = {0x4e212800}, .vin = {{0, H4(0x0100, 0x0302, 0x0504, 0x0706), H4(8, 9, 10, 11)}},
       .vout = {{0, H4(0x0100, 0x0302, 0x0504, 0x0706), B8({0, 2, 4, 6, 8, 9, 10, 11})}}},
      {.name = "XTN with size 11 is unallocated", .words = {0x0ee12820}, .expect = stopped(SIG_ILL)},
      {.name = "XTN V0.2S, V1.2D", .words = {0x0ea12820}, .vin = {{1, 0x1111111122222222ull, 0x3333333344444444ull}}, .vout = {{0, W2(0x22222222, 0x44444444), 0}}},
  });
}

// Sums wrap at the element size: sixteen bytes of 0x10 make 0x100, which leaves 0, and 0xffff + 2
// + ... + 8 leaves 34 in a halfword. The result is zero-extended into V0 even for signed forms, so
// SMINV returns -1 as 0xffff and not as all ones.
TEST(SimdInteger, AcrossLanes) {
  // SMAXV shares most of its bits with CMLT #0, and the routing is visible in the result: the only
  // nonzero byte is 5, in lane 15, so SMAXV gives 5 where CMLT would give 0.
  run_cases({
      {.name = "ADDV B0, V1.16B wraps, clears the rest", .words = {0x4e31b820}, .vin = {{0, JUNK, JUNK}, {1, 0x1010101010101010ull, 0x1010101010101010ull}},
       .vout = {{0, 0, 0}}},
      {.name = "ADDV H0, V1.8H", .words = {0x4e71b820}, .vin = {{1, H4(0xffff, 2, 3, 4), H4(5, 6, 7, 8)}}, .vout = {{0, 34, 0}}},
      {.name = "ADDV S0, V1.4S", .words = {0x4eb1b820}, .vin = {{1, W2(1, 2), W2(3, 0xffffffff)}}, .vout = {{0, 5, 0}}},
      {.name = "ADDV S0, V1.2S is unallocated", .words = {0x0eb1b820}, .expect = stopped(SIG_ILL)},
      {.name = "SMAXV B0, V1.8B", .words = {0x0e30a820}, .vin = {{1, 0x7f80}}, .vout = {{0, 0x7f, 0}}},
      {.name = "UMAXV B0, V1.8B", .words = {0x2e30a820}, .vin = {{1, 0x7f80}}, .vout = {{0, 0x80, 0}}},
      {.name = "SMINV H0, V1.4H", .words = {0x0e71a820}, .vin = {{0, JUNK, JUNK}, {1, H4(0xffff, 1, 1, 1)}}, .vout = {{0, 0xffff, 0}}},
      {.name = "UMINV S0, V1.4S", .words = {0x6eb1a820}, .vin = {{1, W2(7, 3), W2(9, 4)}}, .vout = {{0, 3, 0}}},
      {.name = "SMAXV B0, V1.16B is not CMLT", .words = {0x4e30a820}, .vin = {{1, 0, 0x0500000000000000ull}}, .vout = {{0, 5, 0}}},
      {.name = "UMAXV B0, V1.16B", .words = {0x6e30a820}, .vin = {{1, 0x80, 0xfe}}, .vout = {{0, 0xfe, 0}}},
      {.name = "SMAXV with 64-bit elements is unallocated", .words = {0x4ef0a820}, .expect = stopped(SIG_ILL)},
  });
}

}  // namespace
