// Advanced SIMD decode routing, element moves, permutes, table lookups, reversals and modified immediates.
#include "tests/sim/aarch64/simd-fixture.h"

namespace {

using namespace fpsimd_test;

// Checks that words with nearly the same bits reach the right instruction, and that instructions
// moving data without arithmetic put each element in the right place. Nearly all rows go through
// run_cases; the one test that needs the text of an error message drives the simulator itself. The
// byte constants hold their own index, 0x00 to 0x0f here and 0x10 to 0x1f in the second pair, so
// an output byte tells which register and position it came from.
constexpr std::uint64_t BYTES_LO = 0x0706050403020100ull, BYTES_HI = 0x0f0e0d0c0b0a0908ull;
constexpr std::uint64_t OTHER_LO = 0x1716151413121110ull, OTHER_HI = 0x1f1e1d1c1b1a1918ull;

// Several rows sit one bit away from a supported instruction. FRINTN differs from the byte form of
// CMGT #0 only in bit 16, and RBIT from NOT only in the size field. A decoder that ignored those
// bits would finish with SIG_TRAP and a wrong result instead of stopping with SIG_ABRT.
TEST(SimdDecode, Routing) {
  run_cases({
      {.name = "ORR with equal sources is a register copy", .words = {0x4ea11c20}, .vin = {{1, BYTES_LO, BYTES_HI}},
       .vout = {{0, BYTES_LO, BYTES_HI}}},
      {.name = "ORR with different sources", .words = {0x4ea21c20}, .vin = {{1, 0x0f, 0xf0}, {2, 0xf000, 0x1}},
       .vout = {{0, 0xf00f, 0xf1}}},
      {.name = "TRN2 with 8-bit elements is unimplemented", .words = {0x4e026820}, .expect = stopped(SIG_ABRT)},
      {.name = "FMAX vector is unimplemented", .words = {0x4e22f420}, .expect = stopped(SIG_ABRT)},
      {.name = "FMAXV is unimplemented", .words = {0x6e30f820}, .expect = stopped(SIG_ABRT)},
      {.name = "FRINTN vector is not CMGT (zero)", .words = {0x4e218820}, .expect = stopped(SIG_ABRT)},
      {.name = "SQADD is unimplemented", .words = {0x4e220c20}, .expect = stopped(SIG_ABRT)},
      {.name = "EXT with Q = 0 is unimplemented", .words = {0x2e021820}, .expect = stopped(SIG_ABRT)},
      {.name = "RBIT (NOT with size 01) is unimplemented", .words = {0x6e605820}, .expect = stopped(SIG_ABRT)},
  });
}

// Drives the simulator directly because run_case prints standard error only when a case fails and
// never checks it. Searching for a substring leaves room for other text around the message, but
// the word must appear as eight hex digits.
TEST(SimdDecode, UnimplementedReportsTheWord) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.load_code({0x4e220c20});
  std::string err;
  EXPECT_EQ(sim.run(err), stopped(SIG_ABRT));
  EXPECT_NE(err.find("SIM Error: Unimplemented instruction: 0x4e220c20"), std::string::npos) << err;
}

// The lowest set bit of imm5 selects the element size and the bits above it are the index: 11100
// means a word with index 3, 11111 a byte with index 15. With no bit set there is no size, hence
// SIG_ILL for 00000. INS keeps its source index in imm4, where a halfword leaves bit 0 unused;
// setting that bit stops the run.
TEST(SimdCopy, MovesDuplicatesAndInserts) {
  // Inserts change one lane and keep the rest, so writing S[1] leaves 0xcafef00d below it, whereas
  // DUP and the 8B move replace the whole register. Moves to a W register must clear the upper 32
  // bits, which is why X0 starts as all ones: SMOV of 0x80 gives 0xffffff80, sign-extended only to
  // 32 bits.
  run_cases({
      {.name = "MOV V0.8B clears the high half", .words = {0x0ea11c20}, .vin = {{0, JUNK, JUNK}, {1, BYTES_LO, BYTES_HI}},
       .vout = {{0, BYTES_LO, 0}}},
      {.name = "DUP V0.16B, W1", .words = {0x4e010c20}, .xin = {{1, 0x1234}}, .vout = {{0, 0x3434343434343434ull, 0x3434343434343434ull}}},
      {.name = "DUP V0.2D, X1", .words = {0x4e080c20}, .xin = {{1, JUNK}}, .vout = {{0, JUNK, JUNK}}},
      {.name = "DUP V0.16B with imm5 00011 is unimplemented", .words = {0x4e030c20}, .expect = stopped(SIG_ABRT)},
      {.name = "DUP V0.2D, X1 with Q = 0 is unimplemented", .words = {0x0e080c20}, .expect = stopped(SIG_ABRT)},
      {.name = "DUP V0.4S, V1.S[3]", .words = {0x4e1c0420}, .vin = {{1, BYTES_LO, BYTES_HI}},
       .vout = {{0, 0x0f0e0d0c0f0e0d0cull, 0x0f0e0d0c0f0e0d0cull}}},
      {.name = "DUP V0.8B, V1.B[15]", .words = {0x0e1f0420}, .vin = {{0, JUNK, JUNK}, {1, BYTES_LO, BYTES_HI}},
       .vout = {{0, 0x0f0f0f0f0f0f0f0full, 0}}},
      {.name = "DUP element with imm5 00000 is unallocated", .words = {0x4e000420}, .expect = stopped(SIG_ILL)},
      {.name = "INS V0.H[3], V1.H[5]", .words = {0x6e0e5420}, .vin = {{0, 0, JUNK}, {1, BYTES_LO, BYTES_HI}},
       .vout = {{0, 0x0b0a000000000000ull, JUNK}}},
      {.name = "INS with imm4<0> set is unimplemented", .words = {0x6e0e5c20}, .expect = stopped(SIG_ABRT)},
      {.name = "MOV V0.S[1], W1", .words = {0x4e0c1c20}, .vin = {{0, JUNK, JUNK}}, .xin = {{1, 0x11223344}},
       .vout = {{0, 0x11223344cafef00dull, JUNK}}},
      {.name = "MOV V0.D[1], X1", .words = {0x4e181c20}, .vin = {{0, 1, 2}}, .xin = {{1, JUNK}}, .vout = {{0, 1, JUNK}}},
      {.name = "UMOV X0, V1.D[1]", .words = {0x4e183c20}, .vin = {{1, 1, JUNK}}, .xout = {{0, JUNK}}},
      {.name = "UMOV W0, V1.B[15]", .words = {0x0e1f3c20}, .vin = {{1, 0, 0x8000000000000000ull}}, .xin = {{0, ~0ull}},
       .xout = {{0, 0x80}}},
      {.name = "MOV W0, V1.S[3]", .words = {0x0e1c3c20}, .vin = {{1, 0, 0xfedcba9800000000ull}}, .xout = {{0, 0xfedcba98}}},
      {.name = "SMOV W0, V1.B[0]", .words = {0x0e012c20}, .vin = {{1, 0x80}}, .xin = {{0, ~0ull}}, .xout = {{0, 0xffffff80}}},
      {.name = "SMOV X0, V1.H[2]", .words = {0x4e0a2c20}, .vin = {{1, 0x0000800000000000ull}}, .xout = {{0, ~0ull << 15}}},
      {.name = "SMOV X0, V1.S[1]", .words = {0x4e0c2c20}, .vin = {{1, 0x8000000100000000ull}}, .xout = {{0, 0xffffffff80000001ull}}},
      {.name = "SMOV W0 of a word is unallocated", .words = {0x0e0c2c20}, .expect = stopped(SIG_ILL)},
  });
}

// ZIP interleaves one half of each source, UZP gathers the even or odd elements of V1 and then V2,
// and TRN pairs elements of equal parity: TRN1 gives 0, 8, 2, 10. EXT #3 starts at byte 3 of V1
// and ends with the first three bytes of V2.
TEST(SimdPermute, ZipUnzipTransposeExtractTable) {
  // In the two-register TBL row the table is V31 followed by V0, and V0 is also the destination.
  // It must be read before it is written: index 17 means byte 1 of V0, 0x11, but the result
  // already puts 0x0f there. Indexes past the table, 32 and 255, give 0. REV reverses elements
  // inside a container of the named size, so the element must be smaller than the container.
  run_cases({
      {.name = "ZIP1 V0.4S", .words = {0x4e823820}, .vin = {{1, W2(1, 2), W2(3, 4)}, {2, W2(5, 6), W2(7, 8)}},
       .vout = {{0, W2(1, 5), W2(2, 6)}}},
      {.name = "ZIP2 V0.8B", .words = {0x0e027820}, .vin = {{0, JUNK, JUNK}, {1, BYTES_LO}, {2, OTHER_LO}},
       .vout = {{0, B8({4, 0x14, 5, 0x15, 6, 0x16, 7, 0x17}), 0}}},
      {.name = "UZP1 V0.8H", .words = {0x4e421820}, .vin = {{1, H4(0, 1, 2, 3), H4(4, 5, 6, 7)}, {2, H4(8, 9, 10, 11), H4(12, 13, 14, 15)}},
       .vout = {{0, H4(0, 2, 4, 6), H4(8, 10, 12, 14)}}},
      {.name = "UZP2 V0.4S", .words = {0x4e825820}, .vin = {{1, W2(1, 2), W2(3, 4)}, {2, W2(5, 6), W2(7, 8)}},
       .vout = {{0, W2(2, 4), W2(6, 8)}}},
      {.name = "TRN1 V0.8H", .words = {0x4e422820}, .vin = {{1, H4(0, 1, 2, 3), H4(4, 5, 6, 7)}, {2, H4(8, 9, 10, 11), H4(12, 13, 14, 15)}},
       .vout = {{0, H4(0, 8, 2, 10), H4(4, 12, 6, 14)}}},
      {.name = "TRN2 V0.2D", .words = {0x4ec26820}, .vin = {{1, 1, 2}, {2, 3, 4}}, .vout = {{0, 2, 4}}},
      {.name = "TRN1 V0.16B", .words = {0x4e022820}, .vin = {{1, BYTES_LO, BYTES_HI}, {2, OTHER_LO, OTHER_HI}},
       .vout = {{0, B8({0, 0x10, 2, 0x12, 4, 0x14, 6, 0x16}), B8({8, 0x18, 10, 0x1a, 12, 0x1c, 14, 0x1e})}}},
      {.name = "UZP1 V0.2D with Q = 0 is unallocated", .words = {0x0ec21820}, .expect = stopped(SIG_ILL)},
      {.name = "EXT V0.16B, #3", .words = {0x6e021820}, .vin = {{1, BYTES_LO, BYTES_HI}, {2, OTHER_LO, OTHER_HI}},
       .vout = {{0, 0x0a09080706050403ull, 0x1211100f0e0d0c0bull}}},
      {.name = "TBL with two table registers wrapping to V0", .words = {0x4e0223e0},
       .vin = {{31, BYTES_LO, BYTES_HI}, {0, OTHER_LO, OTHER_HI}, {2, B8({0, 15, 16, 31, 32, 255, 1, 17}), 0}},
       .vout = {{0, B8({0, 0x0f, 0x10, 0x1f, 0, 0, 1, 0x11}), 0}}},
      {.name = "TBL V0.8B clears the high half", .words = {0x0e020020}, .vin = {{0, JUNK, JUNK}, {1, BYTES_LO, BYTES_HI}, {2, BYTES_LO}},
       .vout = {{0, BYTES_LO, 0}}},
      {.name = "REV64 V0.4S", .words = {0x4ea00820}, .vin = {{1, W2(1, 2), W2(3, 4)}}, .vout = {{0, W2(2, 1), W2(4, 3)}}},
      {.name = "REV16 V0.16B", .words = {0x4e201820}, .vin = {{1, BYTES_LO, BYTES_HI}},
       .vout = {{0, 0x0607040502030001ull, 0x0e0f0c0d0a0b0809ull}}},
      {.name = "REV32 V0.8H", .words = {0x6e600820}, .vin = {{1, H4(0, 1, 2, 3), H4(4, 5, 6, 7)}},
       .vout = {{0, H4(1, 0, 3, 2), H4(5, 4, 7, 6)}}},
      {.name = "REV16 with 16-bit elements is unallocated", .words = {0x4e601820}, .expect = stopped(SIG_ILL)},
      {.name = "REV64 with 64-bit elements is unallocated", .words = {0x4ee00820}, .expect = stopped(SIG_ILL)},
  });
}

// The 8-bit immediate is split over two fields, and cmode decides how it expands. LSL fills with
// zeros, MSL with ones, so 0x12 becomes 0x0012ffff; MVNI inverts after the shift, turning 0x1200
// into 0xedff. The 64-bit MOVI turns each immediate bit into a whole byte: 0x81 has bits 7 and 0
// set and gives 0xff000000000000ff.
TEST(SimdImmediate, MoviMvniFmov) {
  // Q = 0 is valid for the 64-bit MOVI, where it names D0 and clears the high half, but not for
  // the double-precision FMOV, which must stop with SIG_ILL.
  run_cases({
      {.name = "MOVI V0.4S, #0xab, LSL #24", .words = {0x4f056560}, .vout = {{0, W2(0xab000000, 0xab000000), W2(0xab000000, 0xab000000)}}},
      {.name = "MOVI V0.2S clears the high half", .words = {0x0f056560}, .vin = {{0, JUNK, JUNK}},
       .vout = {{0, W2(0xab000000, 0xab000000), 0}}},
      {.name = "MOVI V0.4S, #0x12, MSL #16", .words = {0x4f00d640}, .vout = {{0, W2(0x0012ffff, 0x0012ffff), W2(0x0012ffff, 0x0012ffff)}}},
      {.name = "MVNI V0.8H, #0x12, LSL #8", .words = {0x6f00a640}, .vout = {{0, H4(0xedff, 0xedff, 0xedff, 0xedff), H4(0xedff, 0xedff, 0xedff, 0xedff)}}},
      {.name = "MOVI V0.2D", .words = {0x6f04e420}, .vout = {{0, 0xff000000000000ffull, 0xff000000000000ffull}}},
      {.name = "MOVI D0 clears the high doubleword", .words = {0x2f04e420}, .vin = {{0, JUNK, JUNK}},
       .vout = {{0, 0xff000000000000ffull, 0}}},
      {.name = "MOVI V0.16B, #0x7f", .words = {0x4f03e7e0}, .vout = {{0, 0x7f7f7f7f7f7f7f7full, 0x7f7f7f7f7f7f7f7full}}},
      {.name = "FMOV V0.4S, #1.0", .words = {0x4f03f600}, .vout = {{0, F2(1.0f, 1.0f), F2(1.0f, 1.0f)}}},
      {.name = "FMOV V0.2D, #-2.0", .words = {0x6f04f400}, .vout = {{0, D(-2.0), D(-2.0)}}},
      {.name = "FMOV V0.2D with Q = 0 is unallocated", .words = {0x2f04f400}, .expect = stopped(SIG_ILL)},
      {.name = "ORR V0.4S, #1 is unimplemented", .words = {0x4f001420}, .expect = stopped(SIG_ABRT)},
      {.name = "BIC V0.4S, #1 is unimplemented", .words = {0x6f001420}, .expect = stopped(SIG_ABRT)},
  });
}

}  // namespace
