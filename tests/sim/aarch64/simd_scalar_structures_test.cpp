// Advanced SIMD scalar instructions and the structure loads and stores LD1-LD4, ST1-ST4.
#include <limits>

#include "tests/sim/aarch64/simd-fixture.h"

namespace {

using namespace fpsimd_test;

// Feeds single A64 instruction words to the simulator and compares the machine state afterwards. A
// case seeds vector registers, general registers and memory, then names the values expected once
// the word has run, or the signal that must end the run. Vector entries give the register number,
// its low 64 bits and then its high 64 bits. Registers are often filled with JUNK first, so that a
// result which ought to clear or keep part of a register shows up as a difference. The tables go
// to run_cases, and the one faulting store goes through run_case.
constexpr std::uint64_t ONES = ~0ull;
constexpr std::uint64_t DATA = 0x20000;  // where the structure cases keep their memory

// Byte i gets first + i, cut to eight bits, so a loaded value tells which addresses it came from.
// With first = 0, the little-endian word at offset 4 reads 0x07060504, and a swapped lane or wrong
// offset is visible at once.
std::vector<std::uint8_t> counting_bytes(unsigned count, std::uint8_t first = 0) {
  std::vector<std::uint8_t> b(count);
  for (unsigned i = 0; i < count; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

// A scalar result fills the low end of the register and zeroes the rest, which is why D0 starts as
// JUNK and the expected high half is 0. The 9s in the high halves of the ADD sources must not
// reach the sum.
TEST(SimdScalar, IntegerAndMoves) {
  // SSHL and USHL take a signed count from the low byte of the second source: 0xff is -1, a right
  // shift by one. From 0x8000000000000000 the signed form copies the sign and gives
  // 0xc000000000000000, the unsigned form gives 0x4000000000000000. A count of 64 moves each bit
  // out, leaving 0. The last two words are valid instructions that the simulator does not
  // implement, so they stop with SIG_ABRT and not with SIG_ILL.
  run_cases({
      {.name = "ADD D0, D1, D2", .words = {0x5ee28420}, .vin = {{0, JUNK, JUNK}, {1, 1, 9}, {2, 2, 9}}, .vout = {{0, 3, 0}}},
      {.name = "ADD D0 wraps", .words = {0x5ee28420}, .vin = {{1, ONES}, {2, 1}}, .vout = {{0, 0, 0}}},
      {.name = "NEG D0, D1", .words = {0x7ee0b820}, .vin = {{1, 1}}, .vout = {{0, ONES, 0}}},
      {.name = "SSHR D0, D1, #64", .words = {0x5f400420}, .vin = {{1, 0x8000000000000000ull}}, .vout = {{0, ONES, 0}}},
      {.name = "USHR D0, D1, #64", .words = {0x7f400420}, .vin = {{1, ONES}}, .vout = {{0, 0, 0}}},
      {.name = "SHL D0, D1, #63", .words = {0x5f7f5420}, .vin = {{1, 1}}, .vout = {{0, 0x8000000000000000ull, 0}}},
      {.name = "SSHL D0 by -1", .words = {0x5ee24420}, .vin = {{1, 0x8000000000000000ull}, {2, 0xff}}, .vout = {{0, 0xc000000000000000ull, 0}}},
      {.name = "SSHL D0 by 64", .words = {0x5ee24420}, .vin = {{1, 1}, {2, 64}}, .vout = {{0, 0, 0}}},
      {.name = "USHL D0 by -1", .words = {0x7ee24420}, .vin = {{1, 0x8000000000000000ull}, {2, 0xff}}, .vout = {{0, 0x4000000000000000ull, 0}}},
      {.name = "MOV B0, V1.B[15] clears the rest", .words = {0x5e1f0420}, .vin = {{0, JUNK, JUNK}, {1, 0, 0xab00000000000000ull}},
       .vout = {{0, 0xab, 0}}},
      {.name = "MOV D0, V1.D[1]", .words = {0x5e180420}, .vin = {{1, 1, JUNK}}, .vout = {{0, JUNK, 0}}},
      {.name = "SQADD D0 is unimplemented", .words = {0x5ee20c20}, .expect = stopped(SIG_ABRT)},
      {.name = "CMGT D0 is unimplemented", .words = {0x5ee23420}, .expect = stopped(SIG_ABRT)},
  });
}

// Comparisons answer with a mask as wide as the element: 64 ones for D, 0xffffffff for S with the
// bits above it zero. FACGE and FACGT compare magnitudes, so -3 against 3 is true for "greater or
// equal" and false for "greater".
TEST(SimdScalar, FloatingPoint) {
  // A NaN operand makes an ordered comparison false, so FCMGE must give 0 and not the mask of
  // ones.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // UCVTF of 2^64-1 needs 64 significant bits, but a double holds 53. The value rounds up to 2^64,
  // and the expected FPSR of 0x10 is the cumulative inexact flag. In the FADDP S0 case only the
  // two low singles are added, 1 + 2 = 3, while the JUNK above them is ignored.
  run_cases({
      {.name = "FCMGT D0, D1, #0.0", .words = {0x5ee0c820}, .vin = {{0, JUNK, JUNK}, {1, D(1.0)}}, .vout = {{0, ONES, 0}}},
      {.name = "FCMGE S0, S1, S2 with NaN", .words = {0x7e22e420}, .vin = {{0, JUNK, JUNK}, {1, F(nan)}, {2, F(1)}}, .vout = {{0, 0, 0}}},
      {.name = "FCMEQ D0, D1, D2", .words = {0x5e62e420}, .vin = {{1, D(2.5)}, {2, D(2.5)}}, .vout = {{0, ONES, 0}}},
      {.name = "FCMEQ S0, S1, #0.0 of -0", .words = {0x5ea0d820}, .vin = {{1, F(-0.0f)}}, .vout = {{0, 0xffffffff, 0}}},
      {.name = "FCMLT D0, D1, #0.0", .words = {0x5ee0e820}, .vin = {{1, D(-1.0)}}, .vout = {{0, ONES, 0}}},
      {.name = "FCMGE D0, D1, #0.0", .words = {0x7ee0c820}, .vin = {{1, D(-1.0)}}, .vout = {{0, 0, 0}}},
      {.name = "FCMLE S0, S1, #0.0", .words = {0x7ea0d820}, .vin = {{1, F(0.0f)}}, .vout = {{0, 0xffffffff, 0}}},
      {.name = "FCMGT S0, S1, S2", .words = {0x7ea2e420}, .vin = {{1, F(2)}, {2, F(1)}}, .vout = {{0, 0xffffffff, 0}}},
      {.name = "FACGE D0, D1, D2", .words = {0x7e62ec20}, .vin = {{1, D(-3)}, {2, D(3)}}, .vout = {{0, ONES, 0}}},
      {.name = "FACGT S0, S1, S2", .words = {0x7ea2ec20}, .vin = {{1, F(-3)}, {2, F(3)}}, .vout = {{0, 0, 0}}},
      {.name = "UCVTF D0, D1 of all ones", .words = {0x7e61d820}, .vin = {{1, ONES}}, .vout = {{0, D(0x1p64), 0}}, .fpsr_out = 0x10},
      {.name = "UCVTF S0, S1 of 0xffffffff", .words = {0x7e21d820}, .vin = {{0, JUNK, JUNK}, {1, 0xffffffff}}, .vout = {{0, F(0x1p32f), 0}}},
      {.name = "FADDP D0, V1.2D", .words = {0x7e70d820}, .vin = {{1, D(1.5), D(2.25)}}, .vout = {{0, D(3.75), 0}}},
      {.name = "FADDP S0, V1.2S", .words = {0x7e30d820}, .vin = {{1, F2(1, 2), JUNK}}, .vout = {{0, F(3), 0}}},
      {.name = "FABD D0, D1, D2", .words = {0x7ee2d420}, .vin = {{1, D(1)}, {2, D(3.5)}}, .vout = {{0, D(2.5), 0}}},
      {.name = "FABD S0, S1, S2", .words = {0x7ea2d420}, .vin = {{1, F(-1)}, {2, F(-3.5f)}}, .vout = {{0, F(2.5f), 0}}},
  });
}

// LD2 to LD4 deal consecutive elements out to the registers in turn. For LD2 with 4S, memory words
// 0, 2, 4 and 6 go to V0 and words 1, 3, 5 and 7 to V1. Register lists wrap modulo 32, so a list
// of four starting at V30 goes on with V31, V0 and V1. Single-lane loads keep the other lanes,
// whereas whole-register and replicating loads of 64-bit vectors zero the high half.
TEST(SimdStructures, LoadsAndStores) {
  // Post-indexing adds the transfer size when Rm is 31, 16 bytes for one Q register, and otherwise
  // adds the named register whatever the size: X2 = 100 moves the base by 100. Register 31 as base
  // means SP. Expected memory may run past the stored bytes to prove that the neighbours are
  // untouched, as with the 9 after 0xaa. Unallocated encodings stop with SIG_ILL, unimplemented
  // ones with SIG_ABRT.
  run_cases({
      {.name = "LD1 {V0.16B}", .words = {0x4c407000}, .xin = {{0, DATA}}, .mem_in = {{DATA, counting_bytes(16)}},
       .vout = {{0, 0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull}}},
      {.name = "LD1 {V0.8B} clears the high half", .words = {0x0c407000}, .vin = {{0, JUNK, JUNK}}, .xin = {{0, DATA}},
       .mem_in = {{DATA, counting_bytes(16)}}, .vout = {{0, 0x0706050403020100ull, 0}}},
      {.name = "LD2 {V0.4S, V1.4S}", .words = {0x4c408800}, .xin = {{0, DATA}}, .mem_in = {{DATA, counting_bytes(32)}},
       .vout = {{0, W2(0x03020100, 0x0b0a0908), W2(0x13121110, 0x1b1a1918)}, {1, W2(0x07060504, 0x0f0e0d0c), W2(0x17161514, 0x1f1e1d1c)}}},
      {.name = "LD1 {V31.16B, V0.16B} wraps", .words = {0x4c40a01f}, .xin = {{0, DATA}}, .mem_in = {{DATA, counting_bytes(32)}},
       .vout = {{31, 0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull}, {0, 0x1716151413121110ull, 0x1f1e1d1c1b1a1918ull}}},
      {.name = "LD4 single lane {V30.S-V1.S}[1]", .words = {0x0d60b01e}, .vin = {{30, JUNK, JUNK}, {1, 0, 7}}, .xin = {{0, DATA}},
       .mem_in = {{DATA, counting_bytes(16)}},
       .vout = {{30, W2(0xcafef00d, 0x03020100), JUNK}, {31, W2(0, 0x07060504), 0}, {0, W2(0, 0x0b0a0908), 0}, {1, W2(0, 0x0f0e0d0c), 7}}},
      {.name = "LD1 post-index #16", .words = {0x4cdf7000}, .xin = {{0, DATA}}, .mem_in = {{DATA, counting_bytes(16)}},
       .xout = {{0, DATA + 16}}},
      {.name = "LD1 post-index X2", .words = {0x4cc27000}, .xin = {{0, DATA}, {2, 100}}, .xout = {{0, DATA + 100}}},
      {.name = "LD1 from SP with post-index", .words = {0x4cdf73e0}, .xin = {{31, DATA}}, .mem_in = {{DATA, counting_bytes(16, 1)}},
       .vout = {{0, 0x0807060504030201ull, 0x100f0e0d0c0b0a09ull}}, .xout = {{31, DATA + 16}}},
      {.name = "LD1R {V0.4S}", .words = {0x4d40c800}, .xin = {{0, DATA}}, .mem_in = {{DATA, counting_bytes(4)}},
       .vout = {{0, W2(0x03020100, 0x03020100), W2(0x03020100, 0x03020100)}}},
      {.name = "LD1R {V0.2S} clears the high half", .words = {0x0d40c800}, .vin = {{0, 0, JUNK}}, .xin = {{0, DATA}},
       .mem_in = {{DATA, counting_bytes(4)}}, .vout = {{0, W2(0x03020100, 0x03020100), 0}}},
      {.name = "ST1 {V0.D}[1]", .words = {0x4d008400}, .vin = {{0, 0, 0x8877665544332211ull}}, .xin = {{0, DATA}},
       .mem_out = {{DATA, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0}}}},
      {.name = "ST2 {V0.4S, V1.4S} post-index X2", .words = {0x4c828800}, .vin = {{0, W2(1, 2), W2(3, 4)}, {1, W2(5, 6), W2(7, 8)}},
       .xin = {{0, DATA}, {2, 32}}, .xout = {{0, DATA + 32}},
       .mem_out = {{DATA, {1, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 6, 0, 0, 0, 3, 0, 0, 0, 7, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0}}}},
      {.name = "ST1 four registers", .words = {0x4c002000}, .vin = {{0, 0x11, 0}, {1, 0x22, 0}, {2, 0x33, 0}, {3, 0x44, 0}},
       .xin = {{0, DATA}},
       .mem_out = {{DATA, {0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x33}}}},
      {.name = "LD3 {V0.8B-V2.8B}", .words = {0x0c404000}, .xin = {{0, DATA}}, .mem_in = {{DATA, counting_bytes(24)}},
       .vout = {{0, B8({0, 3, 6, 9, 12, 15, 18, 21}), 0}, {1, B8({1, 4, 7, 10, 13, 16, 19, 22}), 0}, {2, B8({2, 5, 8, 11, 14, 17, 20, 23}), 0}}},
      {.name = "ST1 {V0.B}[5]", .words = {0x0d001400}, .vin = {{0, 0x0000aa0000000000ull}}, .xin = {{0, DATA}},
       .mem_in = {{DATA, {9, 9}}}, .mem_out = {{DATA, {0xaa, 9}}}},
      {.name = "LD1 {V0.H}[3] post-index #2 keeps the other lanes", .words = {0x0ddf5800}, .vin = {{0, JUNK, JUNK}}, .xin = {{0, DATA}},
       .mem_in = {{DATA, {0x34, 0x12}}}, .vout = {{0, 0x1234beefcafef00dull, JUNK}}, .xout = {{0, DATA + 2}}},
      {.name = "ST4 {V0.8H-V3.8H} post-index #64", .words = {0x4c9f0400}, .vin = {{0, 1}, {1, 2}, {2, 3}, {3, 4}},
       .xin = {{0, DATA}}, .xout = {{0, DATA + 64}}, .mem_out = {{DATA, {1, 0, 2, 0, 3, 0, 4, 0, 0, 0}}}},
      {.name = "LD2R {V0.8H, V1.8H} post-index #4", .words = {0x4dffc400}, .xin = {{0, DATA}}, .mem_in = {{DATA, {1, 0, 2, 0}}},
       .vout = {{0, H4(1, 1, 1, 1), H4(1, 1, 1, 1)}, {1, H4(2, 2, 2, 2), H4(2, 2, 2, 2)}}, .xout = {{0, DATA + 4}}},
      {.name = "multiple structures with bit 21 set are unallocated", .words = {0x4c607000}, .expect = stopped(SIG_ILL)},
      {.name = "LD1 {V0.H}[0] with size bit 0 set is unallocated", .words = {0x0d404400}, .expect = stopped(SIG_ILL)},
      {.name = "a non-zero Rm without post-index is unimplemented", .words = {0x4c427000}, .expect = stopped(SIG_ABRT)},
  });
}

// X0 must read 0x10000000 + 32 = 0x10000020 although the store itself ends in SIG_SEGV. Moving the
// write-back behind the transfer would leave the old base and fail here.
TEST(SimdStructures, FaultLeavesTheBaseWrittenBack) {
  // ST2 with a post-index register to an unmapped address: the base is updated first.
  fpsimd_case c{.name = "ST2 faulting", .words = {0x4c828800}, .xin = {{0, 0x10000000}, {2, 32}},
                .xout = {{0, 0x10000020}}, .expect = stopped(SIG_SEGV)};
  run_case(c);
}

}  // namespace
