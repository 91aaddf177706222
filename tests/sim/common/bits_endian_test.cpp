// Bit-field and byte-order helpers: the documented examples and the checks that end the process.
#include <gtest/gtest.h>

#include "sim/common/sim-bits.h"
#include "sim/common/sim-endian.h"
#include "tests/sim/common/test-model.h"

// Checks the bit-field and byte-order helpers against constants worked out by hand. The ls forms
// count bits from the least significant end, the ms forms from the most significant: in 0xb4,
// binary 10110100, ls bits 5 to 2 and ms bits 2 to 5 are the same four bits, 0xd. The byte-order
// cases depend on the global target_byte_order and expect a little-endian host. Broken
// preconditions end the process, so they are checked in death tests.
TEST(SimBits, FieldOperationsOfEachWidth) {
  EXPECT_EQ(sim_bits_ls_extracted_8(0xb4, 5, 2), 0xd);
  EXPECT_EQ(sim_bits_ms_extracted_8(0xb4, 2, 5), 0xd);
  EXPECT_EQ(sim_bits_ls_inserted_16(3, 5, 4), 0x30);
  EXPECT_EQ(sim_bits_ls_masked_32(0xffffffffu, 7, 4), 0xf0u);
  EXPECT_EQ(sim_bits_ms_masked_64(~0ull, 0, 3), 0xf000000000000000ull);
  EXPECT_EQ(sim_bits_ls_masked_64(~0ull, 63, 0), ~0ull);  // a full-width field
  EXPECT_EQ(sim_bits_ms_inserted_32(1, 0, 0), 0x80000000u);
  EXPECT_EQ(sim_bits_ls_extracted_32(0x12345678u, 31, 0), 0x12345678u);
}

// A positive count rotates right and a negative one left, so 1 by -1 gives 2. Sign extension
// copies the named bit upwards: bit 3 of 0x08 is set, giving 0xf8, while bit 7 of 0x7f is clear
// and changes nothing.
TEST(SimBits, RotationsAndSignExtension) {
  EXPECT_EQ(sim_bits_rotate_32(1, -1), 2u);
  EXPECT_EQ(sim_bits_rotate_32(1, 1), 0x80000000u);
  EXPECT_EQ(sim_bits_rotate_32(0x1234, 0), 0x1234u);
  EXPECT_EQ(sim_bits_rotate_left_8(0x81, 8), 0x81);
  EXPECT_EQ(sim_bits_rotate_right_16(0x0001, 4), 0x1000);
  EXPECT_EQ(sim_bits_ls_sign_extend_8(0x08, 3), 0xf8);
  EXPECT_EQ(sim_bits_ms_sign_extend_8(0x10, 3), 0xf0);
  EXPECT_EQ(sim_bits_ls_sign_extend_32(0x7f, 7), 0x7fu);
  EXPECT_EQ(sim_bits_ls_sign_extend_64(0x80, 7), 0xffffffffffffff80ull);
}

// Positions are numbered as in a 64-bit value although the word has 32 bits. The ms position 32 is
// therefore the word's top bit, and ms 0 to 31 select nothing. A field from 40 to 28 is clipped to
// bits 31 to 28.
TEST(SimBits, TargetWordNumbering) {
  EXPECT_EQ(sim_bits_ls_masked_word(0xffffffffu, 3, 28), 0xf000000fu);  // a wrapping field
  EXPECT_EQ(sim_bits_ls_masked_word(0xffffffffu, 40, 32), 0u);
  EXPECT_EQ(sim_bits_ls_masked_word(0xffffffffu, 40, 28), 0xf0000000u);
  EXPECT_EQ(sim_bits_ms_masked_word(0xffffffffu, 32, 35), 0xf0000000u);
  EXPECT_EQ(sim_bits_ms_masked_word(0xffffffffu, 0, 31), 0u);
  EXPECT_EQ(sim_bits_ms_extracted_word(0xf0000000u, 32, 35), 0xfu);
  EXPECT_EQ(sim_bits_ms_inserted_word(0xf, 32, 35), 0xf0000000u);
  EXPECT_EQ(sim_bits_ls_inserted_word(0xf, 7, 4), 0xf0u);
  EXPECT_EQ(sim_bits_ls_sign_extend_word(0x80, 40), 0x80u);
  EXPECT_EQ(sim_bits_ms_sign_extend_word(0x80, 56), 0xffffff80u);
}

// A rotation by the full width is still allowed, so 33 is the first count to fail. Extraction
// refuses the wrapping order that masking accepts.
TEST(SimBitsDeathTest, FailedChecksEndTheProcess) {
  EXPECT_DEATH(sim_bits_rotate_32(1, 33), "sim-n-bits:[0-9]+: assertion failed - shift <= N");
  EXPECT_DEATH(sim_bits_ls_extracted_word(0, 2, 5), "sim-bits:[0-9]+: assertion failed - start >= stop");
}

TEST(SimEndian, TargetOrderConversions) {
  reset_framework_globals();
  target_byte_order = BYTE_ORDER_BIG;
  EXPECT_EQ(sim_endian_target_to_host_2(0x1234), 0x3412);
  EXPECT_EQ(sim_endian_host_to_target_4(0x11223344u), 0x44332211u);
  target_byte_order = BYTE_ORDER_LITTLE;
  EXPECT_EQ(sim_endian_target_to_host_2(0x1234), 0x1234);
  EXPECT_EQ(sim_endian_big_to_host_4(0x11223344u), 0x44332211u);
  EXPECT_EQ(sim_endian_little_to_host_8(0x1122334455667788ull), 0x1122334455667788ull);
}

// Words are numbered from the most significant end, so word 0 of four sits at byte 12 on a
// little-endian host.
TEST(SimEndian, SixteenByteValues) {
  sim_uint128 v;
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(i);
  std::memcpy(&v, bytes, 16);
  sim_uint128 s = sim_endian_swap_16(v);
  unsigned char out[16];
  std::memcpy(out, &s, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], 15 - i);
  EXPECT_EQ(sim_endian_half_16(sim_endian_join_16(5, 7), 0), 5u);
  EXPECT_EQ(sim_endian_half_16(sim_endian_join_16(5, 7), 1), 7u);
  EXPECT_EQ(static_cast<unsigned char *>(sim_endian_word_offset_16(&v, 4, 0)), reinterpret_cast<unsigned char *>(&v) + 12);
}

// Two 4-byte words fit in eight bytes, so index 2 is the first one out of range, and a width of 3
// does not divide the value.
TEST(SimEndianDeathTest, WordOffsets) {
  std::uint64_t v = 0;
  EXPECT_EQ(sim_endian_word_offset_8(&v, 4, 1), static_cast<void *>(&v));
  EXPECT_DEATH(sim_endian_word_offset_8(&v, 3, 0),
               "sim-n-endian:[0-9]+: assertion failed - \\(sizeof \\(unsigned_N\\) % sizeof_word\\) == 0");
  EXPECT_DEATH(sim_endian_word_offset_8(&v, 4, 2),
               "sim-n-endian:[0-9]+: assertion failed - offset \\+ sizeof_word <= sizeof\\(unsigned_N\\)");
}
