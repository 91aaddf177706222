// Tests of the AArch64 relocation arithmetic and field encodings, the ADR immediates and the decoders of the
// Cortex-A53 erratum scans.
#include "kov/elfxx-aarch64.h"
#include "kov/elf64-aarch64.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// An output file of one AArch64 vector: it gives the byte order of data fields.
class vector_file {
 public:
  explicit vector_file(const char* vector) {
    path_ = "/tmp/zul-a64-field-" + std::to_string(getpid()) + "-" + vector;
    file_ = kov_open_for_writing(path_.c_str(), vector);
    if (file_ != nullptr) kov_assign_format(file_, KOV_FORMAT_OBJECT);
  }
  ~vector_file() {
    if (file_ != nullptr) kov_close_without_writing(file_);
    unlink(path_.c_str());
  }
  kov_file* get() const { return file_; }

 private:
  std::string path_;
  kov_file* file_ = nullptr;
};

struct field_case {
  const char* name;
  kov_reloc_code code;
  uint64_t S, A, P;
  bool weak;
  uint32_t old_word;
  uint32_t new_word;  // the field after placing (unchanged when the status says nothing was written)
  kov_reloc_status status;
};

constexpr uint32_t BL = 0x94000000, B = 0x14000000, ADRP_X0 = 0x90000000, ADD_X0 = 0x91000000;
constexpr uint32_t LDR_X0 = 0xf9400000, LDR_LIT = 0x58000000, BCOND = 0x54000000, TBZ = 0x36000000;
constexpr uint32_t MOVZ_X0 = 0xd2800000, MOVK_X0 = 0xf2800000, MOVN_X0 = 0x92800000;

// type, S, A, P, old bytes -> new bytes or the overflow status. Expected words are the architecture's encodings of
// the offsets written by hand.
const field_case cases[] = {
    {"call26_forward", KOV_RELOC_AARCH64_CALL26, 0x10100, 0, 0x10000, false, BL, BL | 0x40, RELOC_STATUS_OK},
    {"call26_backward", KOV_RELOC_AARCH64_CALL26, 0x10000, 0, 0x10100, false, BL, BL | 0x3ffffc0, RELOC_STATUS_OK},
    {"call26_reach_back", KOV_RELOC_AARCH64_CALL26, 0x10000000, 0, 0x18000000, false, BL, BL | 0x2000000,
     RELOC_STATUS_OK},
    {"call26_beyond", KOV_RELOC_AARCH64_CALL26, 0x18000000, 0, 0x10000000, false, BL, BL | 0x2000000,
     RELOC_STATUS_OVERFLOW},
    {"jump26_addend", KOV_RELOC_AARCH64_JUMP26, 0x2000, 8, 0x1000, false, B, B | 0x402, RELOC_STATUS_OK},
    {"adrp_page", KOV_RELOC_AARCH64_ADR_HI21_PCREL, 0x3000, 0, 0x1ffc, false, ADRP_X0, ADRP_X0 | (2u << 29),
     RELOC_STATUS_OK},
    {"adrp_far_pages", KOV_RELOC_AARCH64_ADR_HI21_PCREL, 0x12345000, 0, 0x1000, false, ADRP_X0 | 3,
     ADRP_X0 | 3 | ((0x12344 & 3u) << 29) | ((0x12344 >> 2) << 5), RELOC_STATUS_OK},
    {"adrp_weak_counts_page", KOV_RELOC_AARCH64_ADR_HI21_PCREL, 0, 0x2000, 0x1ffc, true, ADRP_X0,
     ADRP_X0 | (2u << 29), RELOC_STATUS_OK},
    {"add_lo12", KOV_RELOC_AARCH64_ADD_LO12, 0x12345, 2, 0, false, ADD_X0, ADD_X0 | (0x347u << 10), RELOC_STATUS_OK},
    {"ldst64_lo12", KOV_RELOC_AARCH64_LDST64_LO12, 0x12348, 0, 0, false, LDR_X0, LDR_X0 | (0x69u << 10),
     RELOC_STATUS_OK},
    {"ldst64_misaligned", KOV_RELOC_AARCH64_LDST64_LO12, 0x1234c, 0, 0, false, LDR_X0, LDR_X0,
     RELOC_STATUS_OVERFLOW},
    {"ld_lo19_misaligned", KOV_RELOC_AARCH64_LD_LO19_PCREL, 0x1006, 0, 0x1000, false, LDR_LIT, LDR_LIT,
     RELOC_STATUS_OVERFLOW},
    {"ld_lo19", KOV_RELOC_AARCH64_LD_LO19_PCREL, 0x1100, 0, 0x1000, false, LDR_LIT, LDR_LIT | (0x40u << 5),
     RELOC_STATUS_OK},
    {"condbr19_unaligned_writes", KOV_RELOC_AARCH64_BRANCH19, 0x1006, 0, 0x1000, false, BCOND, BCOND | (1u << 5),
     RELOC_STATUS_OK},
    {"tstbr14_back", KOV_RELOC_AARCH64_TSTBR14, 0x1000, 0, 0x1010, false, TBZ, TBZ | (0x3ffcu << 5), RELOC_STATUS_OK},
    {"tstbr14_beyond", KOV_RELOC_AARCH64_TSTBR14, 0x10000, 0, 0x1000, false, TBZ, TBZ | ((0x3c00u & 0x3fff) << 5),
     RELOC_STATUS_OVERFLOW},
    {"movw_g0", KOV_RELOC_AARCH64_MOVW_G0, 0xbeef, 0, 0, false, MOVZ_X0, MOVZ_X0 | (0xbeefu << 5), RELOC_STATUS_OK},
    {"movw_g0_overflow", KOV_RELOC_AARCH64_MOVW_G0, 0x1beef, 0, 0, false, MOVZ_X0, MOVZ_X0 | (0xbeefu << 5),
     RELOC_STATUS_OVERFLOW},
    {"movw_g1_nc", KOV_RELOC_AARCH64_MOVW_G1_NC, 0x123456789, 0, 0, false, MOVK_X0, MOVK_X0 | (0x2345u << 5),
     RELOC_STATUS_OK},
    {"movw_g3", KOV_RELOC_AARCH64_MOVW_G3, 0xfedc000000000000, 0, 0, false, MOVK_X0, MOVK_X0 | (0xfedcu << 5),
     RELOC_STATUS_OK},
    {"movw_sabs_g0_minus_one", KOV_RELOC_AARCH64_MOVW_G0_S, 0, ~uint64_t{0}, 0, false, MOVZ_X0, MOVN_X0,
     RELOC_STATUS_OK},
    {"movw_sabs_g0_zero", KOV_RELOC_AARCH64_MOVW_G0_S, 0, 0, 0, false, MOVN_X0, MOVZ_X0, RELOC_STATUS_OK},
    {"movw_prel_g1_negative", KOV_RELOC_AARCH64_MOVW_PREL_G1, 0x10000, 0, 0x50000, false, MOVZ_X0 | (1u << 21),
     MOVN_X0 | (1u << 21) | (3u << 5), RELOC_STATUS_OK},
    {"tprel_g1_masks_high", KOV_RELOC_AARCH64_TLSLE_MOVW_TPREL_G1, 0x123456789, 0, 0, false, MOVZ_X0 | (1u << 21),
     MOVZ_X0 | (1u << 21) | (0x2345u << 5), RELOC_STATUS_OK},
    {"tprel_g0_weak_writes_addend", KOV_RELOC_AARCH64_TLSLE_MOVW_TPREL_G0_NC, 0, 0x10, 0x4000, true, MOVK_X0,
     MOVK_X0 | (0x10u << 5), RELOC_STATUS_OK},
    {"tprel_hi12_overflow", KOV_RELOC_AARCH64_TLSLE_ADD_TPREL_HI12, 0x1000000, 0, 0, false, ADD_X0 | (1u << 22),
     ADD_X0 | (1u << 22), RELOC_STATUS_OVERFLOW},
    {"tprel_hi12", KOV_RELOC_AARCH64_TLSLE_ADD_TPREL_HI12, 0x345000, 0x10, 0, false, ADD_X0 | (1u << 22),
     ADD_X0 | (1u << 22) | (0x345u << 10), RELOC_STATUS_OK},
    {"got_page_lo15", KOV_RELOC_AARCH64_LD64_GOTPAGE_LO15, 0x20018, 0x20010, 0, false, LDR_X0,
     LDR_X0 | (3u << 10), RELOC_STATUS_OK},
    {"tlsdesc_call_unchanged", KOV_RELOC_AARCH64_TLSDESC_CALL, 0x1234, 0, 0, false, 0xd63f0020, 0xd63f0020,
     RELOC_STATUS_OK},
    {"prel32_data", KOV_RELOC_AARCH64_32_PCREL, 0x1000, 4, 0x2000, false, 0, 0xfffff004, RELOC_STATUS_OK},
    {"prel32_weak_is_addend", KOV_RELOC_AARCH64_32_PCREL, 0, 12, 0x7fff0000, true, 0, 12, RELOC_STATUS_OK},
    {"abs32_overflow", KOV_RELOC_AARCH64_32, 0x100000000, 0, 0, false, 0, 0, RELOC_STATUS_OVERFLOW},
};

class FieldEncoding : public ::testing::TestWithParam<field_case> {};

TEST_P(FieldEncoding, PlacesTheFieldOrReportsTheStatus) {
  const field_case& c = GetParam();
  vector_file out("elf64-littleaarch64");
  ASSERT_NE(out.get(), nullptr);
  const kov_howto* howto = elf64_aarch64_howto_for_internal_code(c.code);
  ASSERT_NE(howto, nullptr);
  uint64_t value = aarch64_compute_reloc_value(out.get(), c.code, c.P, c.S, c.A, c.weak);
  uint8_t field[4];
  aarch64_write_insn(field, c.old_word);
  kov_reloc_status status = aarch64_place_reloc_value(out.get(), field, c.code, howto, static_cast<int64_t>(value));
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(aarch64_read_insn(field), c.new_word) << std::hex << "got 0x" << aarch64_read_insn(field);
}

INSTANTIATE_TEST_SUITE_P(Aarch64, FieldEncoding, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<field_case>& i) { return std::string(i.param.name); });

TEST(FieldEncodingByteOrder, DataFieldsFollowTheFileAndInstructionsStayLittleEndian) {
  vector_file be("elf64-bigaarch64");
  ASSERT_NE(be.get(), nullptr);
  const kov_howto* abs32 = elf64_aarch64_howto_for_internal_code(KOV_RELOC_AARCH64_32);
  uint8_t data[4] = {0, 0, 0, 0};
  ASSERT_EQ(aarch64_place_reloc_value(be.get(), data, KOV_RELOC_AARCH64_32, abs32, 0x11223344), RELOC_STATUS_OK);
  EXPECT_EQ(data[0], 0x11);
  EXPECT_EQ(data[3], 0x44);
  const kov_howto* call = elf64_aarch64_howto_for_internal_code(KOV_RELOC_AARCH64_CALL26);
  uint8_t insn[4];
  aarch64_write_insn(insn, BL);
  ASSERT_EQ(aarch64_place_reloc_value(be.get(), insn, KOV_RELOC_AARCH64_CALL26, call, 0x40), RELOC_STATUS_OK);
  EXPECT_EQ(insn[0], 0x10);  // BL #0x40 stored little-endian: 10 00 00 94
  EXPECT_EQ(insn[3], 0x94);
  const kov_howto* abs64 = elf64_aarch64_howto_for_internal_code(KOV_RELOC_AARCH64_64);
  uint8_t wide[8] = {};
  // The full-width data kind takes S alone; its addend is the caller's.
  EXPECT_EQ(aarch64_compute_reloc_value(be.get(), KOV_RELOC_AARCH64_64, 0, 0x1000, 0x10, false), 0x1000u);
  ASSERT_EQ(aarch64_place_reloc_value(be.get(), wide, KOV_RELOC_AARCH64_64, abs64, 0x0102030405060708),
            RELOC_STATUS_OK);
  EXPECT_EQ(wide[0], 0x01);
  EXPECT_EQ(wide[7], 0x08);
}

TEST(AdrImmediate, ReadsAndWritesImmhiAndImmlo) {
  const uint32_t adrp = 0xb0000003;  // adrp x3, with immlo 1
  EXPECT_EQ(aarch64_set_adr_immediate(adrp, aarch64_get_adr_immediate(adrp)), adrp);
  uint32_t set = aarch64_set_adr_immediate(0x90000000, 0x1fffff);
  EXPECT_EQ(aarch64_get_adr_immediate(set), 0x1fffffu);
  EXPECT_EQ(aarch64_set_adr_immediate(0x90000005, 0x200001) & 0x9f00001f, 0x90000005u);
  EXPECT_EQ(aarch64_sign_extend_from(0x100000000, 33), 0xffffffff00000000u | 0x100000000);
  EXPECT_EQ(aarch64_sign_extend_from(0x0ffffffff, 33), 0x0ffffffffu);
}

struct sequence_case {
  const char* name;
  uint32_t first, second, third;
  bool erratum;
};

// The 835769 pattern is (memory access, multiply-accumulate); the 843419 one (ADRP, access, unsigned-offset access).
const sequence_case sequences_835769[] = {
    {"load_then_madd", 0xf9400041 /* ldr x1,[x2] */, 0x9b041460 /* madd x0,x3,x4,x5 */, 0, true},
    {"load_into_rn", 0xf9400043 /* ldr x3,[x2] */, 0x9b041460, 0, false},
    {"store_always", 0xf9000041 /* str x1,[x2] */, 0x9b041420 /* madd x0,x1,x4,x5 */, 0, true},
    {"mul_has_no_accumulator", 0xf9400041, 0x9b047c60 /* mul x0,x3,x4 */, 0, false},
    {"umaddl", 0xf9400041, 0x9ba41460 /* umaddl x0,w3,w4,x5 */, 0, true},
    {"fp_load_counts", 0xfd400043 /* ldr d3,[x2] */, 0x9b041460, 0, true},
};

const sequence_case sequences_843419[] = {
    {"ldr_then_ldr", 0x90000000 /* adrp x0 */, 0xf9400021 /* ldr x1,[x1] */, 0xf9400402 /* ldr x2,[x0,#8] */, true},
    {"ldp_rules_out", 0x90000000, 0xa9400821 /* ldp x1,x2,[x1] */, 0xf9400402, false},
    {"stp_does_not", 0x90000000, 0xa9000821 /* stp x1,x2,[x1] */, 0xf9400402, true},
    {"other_base", 0x90000000, 0xf9400021, 0xf9400462 /* ldr x2,[x3,#8] */, false},
    {"not_memory", 0x90000000, 0x91000421 /* add x1,x1,#1 */, 0xf9400402, false},
};

class Erratum835769Sequence : public ::testing::TestWithParam<sequence_case> {};
class Erratum843419Sequence : public ::testing::TestWithParam<sequence_case> {};

TEST_P(Erratum835769Sequence, Detects) {
  EXPECT_EQ(aarch64_835769_sequence(GetParam().first, GetParam().second), GetParam().erratum);
}
TEST_P(Erratum843419Sequence, Detects) {
  EXPECT_EQ(aarch64_843419_sequence(GetParam().first, GetParam().second, GetParam().third), GetParam().erratum);
}

auto sequence_name = [](const ::testing::TestParamInfo<sequence_case>& i) { return std::string(i.param.name); };
INSTANTIATE_TEST_SUITE_P(Aarch64, Erratum835769Sequence, ::testing::ValuesIn(sequences_835769), sequence_name);
INSTANTIATE_TEST_SUITE_P(Aarch64, Erratum843419Sequence, ::testing::ValuesIn(sequences_843419), sequence_name);

TEST(MemoryAccessDecoding, PairsLoadsAndStructureRegisters) {
  unsigned rt, rt2;
  bool pair, load;
  ASSERT_TRUE(aarch64_decode_mem_op(0xa9400821, &rt, &rt2, &pair, &load));  // ldp x1, x2, [x1]
  EXPECT_TRUE(pair);
  EXPECT_TRUE(load);
  EXPECT_EQ(rt, 1u);
  EXPECT_EQ(rt2, 2u);
  ASSERT_TRUE(aarch64_decode_mem_op(0x4c402c20, &rt, &rt2, &pair, &load));  // ld1 {v0.2d-v3.2d}, [x1]
  EXPECT_EQ(rt2, rt + 3);
  EXPECT_TRUE(load);
  EXPECT_FALSE(aarch64_decode_mem_op(0x8b020020, &rt, &rt2, &pair, &load));  // add x0, x1, x2
}

}  // namespace
