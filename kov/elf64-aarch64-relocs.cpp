// AArch64 relocation descriptions for LP64 and ILP32, and their lookups by library code, ELF type and name.
#include "kov/elf64-aarch64.h"

#include <array>
#include <strings.h>

namespace {

// Builds one description from the columns that vary between relocations. The size code is not a
// byte count: the 16-bit data rows use 1, the 32-bit ones 2, the 64-bit ABS and PREL rows 4 and
// the NONE rows 3. Shift is how far the value moves right before it is stored, and position is
// where its field starts. MOVW_UABS_G1, with shift 16 and 16 bits, takes 0x1234 out of 0x12345678.
constexpr kov_howto row(uint32_t type, unsigned size_code, unsigned bits, unsigned shift, unsigned position,
                        kov_overflow_rule overflow, unsigned pc_relative, unsigned in_place, uint64_t source_mask,
                        uint64_t destination_mask, const char* name) {
  // The initializer is positional, so its order must follow the fields of kov_howto. The
  // pc_relative argument fills two of them, which keeps both flags equal in each row, and the rows
  // built here share elf_generic_reloc as their handler.
  return kov_howto{type,          size_code,   bits, shift, position, overflow, 0, pc_relative, in_place, pc_relative,
                   source_mask, destination_mask, elf_generic_reloc, name};
}

// Marks a code that the data model does not have. Lookups recognise it by type 0 and the name
// search by its null name, so both must stay zero.
constexpr kov_howto EMPTY = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr};

// Covers the codes from RELOC_START to RELOC_END inclusive, with the two markers in rows 0 and
// 115. A new library code needs a row in both tables, at the same index, and a larger count here.
constexpr unsigned ROWS = 116;
// Subtracting this from a library code gives its row, so the rows must stay in the order of the
// library's codes.
constexpr uint32_t FIRST_CODE = KOV_RELOC_AARCH64_RELOC_START;
// Row 2 in both tables. NONE needs its own handling because its ELF type is 0, the same value that
// marks an empty row.
constexpr unsigned NONE_ROW = KOV_RELOC_AARCH64_NONE - FIRST_CODE;
// The highest ELF type in the LP64 table, that of R_AARCH64_IRELATIVE. It also sizes the type
// maps, so a row with a higher type would be left out of them until this is raised.
constexpr uint32_t MAX_TYPE = 1032;

// One row per library code from KOV_RELOC_AARCH64_RELOC_START; rows a data model lacks are empty.
constexpr std::array<kov_howto, ROWS> lp64_table = {{
    EMPTY,  // 0 RELOC_START
    row(256, 3, 0, 0, 0, OVERFLOW_NONE, 0, 0, 0x0, 0x0, "R_AARCH64_NULL"),  // 1 NULL
    row(0, 3, 0, 0, 0, OVERFLOW_NONE, 0, 0, 0x0, 0x0, "R_AARCH64_NONE"),  // 2 NONE
    row(257, 4, 64, 0, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffffffffffffffff, 0xffffffffffffffff, "R_AARCH64_ABS64"),  // 3 64
    row(258, 2, 32, 0, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffffffff, 0xffffffff, "R_AARCH64_ABS32"),  // 4 32
    row(259, 1, 16, 0, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_ABS16"),  // 5 16
    row(260, 4, 64, 0, 0, OVERFLOW_SIGNED, 1, 0, 0xffffffffffffffff, 0xffffffffffffffff, "R_AARCH64_PREL64"),  // 6 64_PCREL
    row(261, 2, 32, 0, 0, OVERFLOW_SIGNED, 1, 0, 0xffffffff, 0xffffffff, "R_AARCH64_PREL32"),  // 7 32_PCREL
    row(262, 1, 16, 0, 0, OVERFLOW_SIGNED, 1, 0, 0xffff, 0xffff, "R_AARCH64_PREL16"),  // 8 16_PCREL
    row(263, 2, 16, 0, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_UABS_G0"),  // 9 MOVW_G0
    row(264, 2, 16, 0, 0, OVERFLOW_NONE, 0, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_UABS_G0_NC"),  // 10 MOVW_G0_NC
    row(265, 2, 16, 16, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_UABS_G1"),  // 11 MOVW_G1
    row(266, 2, 16, 16, 0, OVERFLOW_NONE, 0, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_UABS_G1_NC"),  // 12 MOVW_G1_NC
    row(267, 2, 16, 32, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_UABS_G2"),  // 13 MOVW_G2
    row(268, 2, 16, 32, 0, OVERFLOW_NONE, 0, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_UABS_G2_NC"),  // 14 MOVW_G2_NC
    row(269, 2, 16, 48, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_UABS_G3"),  // 15 MOVW_G3
    row(270, 2, 17, 0, 0, OVERFLOW_SIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_SABS_G0"),  // 16 MOVW_G0_S
    row(271, 2, 17, 16, 0, OVERFLOW_SIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_SABS_G1"),  // 17 MOVW_G1_S
    row(272, 2, 17, 32, 0, OVERFLOW_SIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_SABS_G2"),  // 18 MOVW_G2_S
    row(287, 2, 17, 0, 0, OVERFLOW_SIGNED, 1, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_PREL_G0"),  // 19 MOVW_PREL_G0
    row(288, 2, 16, 0, 0, OVERFLOW_NONE, 1, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_PREL_G0_NC"),  // 20 MOVW_PREL_G0_NC
    row(289, 2, 17, 16, 0, OVERFLOW_SIGNED, 1, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_PREL_G1"),  // 21 MOVW_PREL_G1
    row(290, 2, 16, 16, 0, OVERFLOW_NONE, 1, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_PREL_G1_NC"),  // 22 MOVW_PREL_G1_NC
    row(291, 2, 17, 32, 0, OVERFLOW_SIGNED, 1, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_PREL_G2"),  // 23 MOVW_PREL_G2
    row(292, 2, 16, 32, 0, OVERFLOW_NONE, 1, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_PREL_G2_NC"),  // 24 MOVW_PREL_G2_NC
    row(293, 2, 16, 48, 0, OVERFLOW_NONE, 1, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_PREL_G3"),  // 25 MOVW_PREL_G3
    row(273, 2, 19, 2, 0, OVERFLOW_SIGNED, 1, 0, 0x7ffff, 0x7ffff, "R_AARCH64_LD_PREL_LO19"),  // 26 LD_LO19_PCREL
    row(274, 2, 21, 0, 0, OVERFLOW_SIGNED, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_ADR_PREL_LO21"),  // 27 ADR_LO21_PCREL
    row(275, 2, 21, 12, 0, OVERFLOW_SIGNED, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_ADR_PREL_PG_HI21"),  // 28 ADR_HI21_PCREL
    row(276, 2, 21, 12, 0, OVERFLOW_NONE, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_ADR_PREL_PG_HI21_NC"),  // 29 ADR_HI21_NC_PCREL
    row(277, 2, 12, 0, 10, OVERFLOW_NONE, 0, 0, 0x3ffc00, 0x3ffc00, "R_AARCH64_ADD_ABS_LO12_NC"),  // 30 ADD_LO12
    row(278, 2, 12, 0, 0, OVERFLOW_NONE, 0, 0, 0xfff, 0xfff, "R_AARCH64_LDST8_ABS_LO12_NC"),  // 31 LDST8_LO12
    row(279, 2, 14, 2, 0, OVERFLOW_SIGNED, 1, 0, 0x3fff, 0x3fff, "R_AARCH64_TSTBR14"),  // 32 TSTBR14
    row(280, 2, 19, 2, 0, OVERFLOW_SIGNED, 1, 0, 0x7ffff, 0x7ffff, "R_AARCH64_CONDBR19"),  // 33 BRANCH19
    row(282, 2, 26, 2, 0, OVERFLOW_SIGNED, 1, 0, 0x3ffffff, 0x3ffffff, "R_AARCH64_JUMP26"),  // 34 JUMP26
    row(283, 2, 26, 2, 0, OVERFLOW_SIGNED, 1, 0, 0x3ffffff, 0x3ffffff, "R_AARCH64_CALL26"),  // 35 CALL26
    row(284, 2, 12, 1, 0, OVERFLOW_NONE, 0, 0, 0xffe, 0xffe, "R_AARCH64_LDST16_ABS_LO12_NC"),  // 36 LDST16_LO12
    row(285, 2, 12, 2, 0, OVERFLOW_NONE, 0, 0, 0xffc, 0xffc, "R_AARCH64_LDST32_ABS_LO12_NC"),  // 37 LDST32_LO12
    row(286, 2, 12, 3, 0, OVERFLOW_NONE, 0, 0, 0xff8, 0xff8, "R_AARCH64_LDST64_ABS_LO12_NC"),  // 38 LDST64_LO12
    row(299, 2, 12, 4, 0, OVERFLOW_NONE, 0, 0, 0xff0, 0xff0, "R_AARCH64_LDST128_ABS_LO12_NC"),  // 39 LDST128_LO12
    row(309, 2, 19, 2, 0, OVERFLOW_SIGNED, 1, 0, 0xffffe0, 0xffffe0, "R_AARCH64_GOT_LD_PREL19"),  // 40 GOT_LD_PREL19
    row(311, 2, 21, 12, 0, OVERFLOW_NONE, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_ADR_GOT_PAGE"),  // 41 ADR_GOT_PAGE
    row(312, 2, 12, 3, 0, OVERFLOW_NONE, 0, 0, 0xff8, 0xff8, "R_AARCH64_LD64_GOT_LO12_NC"),  // 42 LD64_GOT_LO12_NC
    EMPTY,  // 43 LD32_GOT_LO12_NC
    row(301, 2, 16, 0, 0, OVERFLOW_NONE, 0, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_GOTOFF_G0_NC"),  // 44 MOVW_GOTOFF_G0_NC
    row(302, 2, 16, 16, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_MOVW_GOTOFF_G1"),  // 45 MOVW_GOTOFF_G1
    row(310, 2, 12, 3, 0, OVERFLOW_UNSIGNED, 0, 0, 0x7ff8, 0x7ff8, "R_AARCH64_LD64_GOTOFF_LO15"),  // 46 LD64_GOTOFF_LO15
    EMPTY,  // 47 LD32_GOTPAGE_LO14
    row(313, 2, 12, 3, 0, OVERFLOW_UNSIGNED, 0, 0, 0x7ff8, 0x7ff8, "R_AARCH64_LD64_GOTPAGE_LO15"),  // 48 LD64_GOTPAGE_LO15
    row(513, 2, 21, 12, 0, OVERFLOW_NONE, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_TLSGD_ADR_PAGE21"),  // 49 TLSGD_ADR_PAGE21
    row(512, 2, 21, 0, 0, OVERFLOW_NONE, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_TLSGD_ADR_PREL21"),  // 50 TLSGD_ADR_PREL21
    row(514, 2, 12, 0, 0, OVERFLOW_NONE, 0, 0, 0xfff, 0xfff, "R_AARCH64_TLSGD_ADD_LO12_NC"),  // 51 TLSGD_ADD_LO12_NC
    row(516, 2, 16, 0, 0, OVERFLOW_NONE, 0, 0, 0xffff, 0xffff, "R_AARCH64_TLSGD_MOVW_G0_NC"),  // 52 TLSGD_MOVW_G0_NC
    row(515, 2, 16, 16, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_TLSGD_MOVW_G1"),  // 53 TLSGD_MOVW_G1
    row(541, 2, 21, 12, 0, OVERFLOW_NONE, 0, 0, 0x1fffff, 0x1fffff, "R_AARCH64_TLSIE_ADR_GOTTPREL_PAGE21"),  // 54 TLSIE_ADR_GOTTPREL_PAGE21
    row(542, 2, 12, 3, 0, OVERFLOW_NONE, 0, 0, 0xff8, 0xff8, "R_AARCH64_TLSIE_LD64_GOTTPREL_LO12_NC"),  // 55 TLSIE_LD64_GOTTPREL_LO12_NC
    EMPTY,  // 56 TLSIE_LD32_GOTTPREL_LO12_NC
    row(543, 2, 19, 2, 0, OVERFLOW_NONE, 0, 0, 0x1ffffc, 0x1ffffc, "R_AARCH64_TLSIE_LD_GOTTPREL_PREL19"),  // 57 TLSIE_LD_GOTTPREL_PREL19
    row(540, 2, 16, 0, 0, OVERFLOW_NONE, 0, 0, 0xffff, 0xffff, "R_AARCH64_TLSIE_MOVW_GOTTPREL_G0_NC"),  // 58 TLSIE_MOVW_GOTTPREL_G0_NC
    row(539, 2, 16, 16, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_TLSIE_MOVW_GOTTPREL_G1"),  // 59 TLSIE_MOVW_GOTTPREL_G1
    row(528, 2, 12, 12, 0, OVERFLOW_UNSIGNED, 0, 0, 0xfff, 0xfff, "R_AARCH64_TLSLD_ADD_DTPREL_HI12"),  // 60 TLSLD_ADD_DTPREL_HI12
    row(529, 2, 12, 0, 0, OVERFLOW_UNSIGNED, 0, 0, 0xfff, 0xfff, "R_AARCH64_TLSLD_ADD_DTPREL_LO12"),  // 61 TLSLD_ADD_DTPREL_LO12
    row(530, 2, 12, 0, 0, OVERFLOW_NONE, 0, 0, 0xfff, 0xfff, "R_AARCH64_TLSLD_ADD_DTPREL_LO12_NC"),  // 62 TLSLD_ADD_DTPREL_LO12_NC
    row(519, 2, 12, 0, 0, OVERFLOW_NONE, 0, 0, 0xfff, 0xfff, "R_AARCH64_TLSLD_ADD_LO12_NC"),  // 63 TLSLD_ADD_LO12_NC
    row(518, 2, 21, 12, 0, OVERFLOW_SIGNED, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_TLSLD_ADR_PAGE21"),  // 64 TLSLD_ADR_PAGE21
    row(517, 2, 21, 0, 0, OVERFLOW_SIGNED, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_TLSLD_ADR_PREL21"),  // 65 TLSLD_ADR_PREL21
    row(533, 2, 11, 1, 10, OVERFLOW_UNSIGNED, 0, 0, 0x1ffc00, 0x1ffc00, "R_AARCH64_TLSLD_LDST16_DTPREL_LO12"),  // 66 TLSLD_LDST16_DTPREL_LO12
    row(534, 2, 11, 1, 10, OVERFLOW_NONE, 0, 0, 0x1ffc00, 0x1ffc00, "R_AARCH64_TLSLD_LDST16_DTPREL_LO12_NC"),  // 67 TLSLD_LDST16_DTPREL_LO12_NC
    row(535, 2, 10, 2, 10, OVERFLOW_UNSIGNED, 0, 0, 0x3ffc00, 0x3ffc00, "R_AARCH64_TLSLD_LDST32_DTPREL_LO12"),  // 68 TLSLD_LDST32_DTPREL_LO12
    row(536, 2, 10, 2, 10, OVERFLOW_NONE, 0, 0, 0xffc00, 0xffc00, "R_AARCH64_TLSLD_LDST32_DTPREL_LO12_NC"),  // 69 TLSLD_LDST32_DTPREL_LO12_NC
    row(537, 2, 9, 3, 10, OVERFLOW_UNSIGNED, 0, 0, 0x3ffc00, 0x3ffc00, "R_AARCH64_TLSLD_LDST64_DTPREL_LO12"),  // 70 TLSLD_LDST64_DTPREL_LO12
    row(538, 2, 9, 3, 10, OVERFLOW_NONE, 0, 0, 0x7fc00, 0x7fc00, "R_AARCH64_TLSLD_LDST64_DTPREL_LO12_NC"),  // 71 TLSLD_LDST64_DTPREL_LO12_NC
    row(531, 2, 12, 0, 10, OVERFLOW_UNSIGNED, 0, 0, 0x3ffc00, 0x3ffc00, "R_AARCH64_TLSLD_LDST8_DTPREL_LO12"),  // 72 TLSLD_LDST8_DTPREL_LO12
    row(532, 2, 12, 0, 10, OVERFLOW_NONE, 0, 0, 0x3ffc00, 0x3ffc00, "R_AARCH64_TLSLD_LDST8_DTPREL_LO12_NC"),  // 73 TLSLD_LDST8_DTPREL_LO12_NC
    row(526, 2, 16, 0, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_TLSLD_MOVW_DTPREL_G0"),  // 74 TLSLD_MOVW_DTPREL_G0
    row(527, 2, 16, 0, 0, OVERFLOW_NONE, 0, 0, 0xffff, 0xffff, "R_AARCH64_TLSLD_MOVW_DTPREL_G0_NC"),  // 75 TLSLD_MOVW_DTPREL_G0_NC
    row(524, 2, 16, 16, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_TLSLD_MOVW_DTPREL_G1"),  // 76 TLSLD_MOVW_DTPREL_G1
    row(525, 2, 16, 16, 0, OVERFLOW_NONE, 0, 0, 0xffff, 0xffff, "R_AARCH64_TLSLD_MOVW_DTPREL_G1_NC"),  // 77 TLSLD_MOVW_DTPREL_G1_NC
    row(523, 2, 16, 32, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_TLSLD_MOVW_DTPREL_G2"),  // 78 TLSLD_MOVW_DTPREL_G2
    row(544, 2, 16, 32, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_TLSLE_MOVW_TPREL_G2"),  // 79 TLSLE_MOVW_TPREL_G2
    row(545, 2, 16, 16, 0, OVERFLOW_NONE, 0, 0, 0xffff, 0xffff, "R_AARCH64_TLSLE_MOVW_TPREL_G1"),  // 80 TLSLE_MOVW_TPREL_G1
    row(546, 2, 16, 16, 0, OVERFLOW_NONE, 0, 0, 0xffff, 0xffff, "R_AARCH64_TLSLE_MOVW_TPREL_G1_NC"),  // 81 TLSLE_MOVW_TPREL_G1_NC
    row(547, 2, 16, 0, 0, OVERFLOW_NONE, 0, 0, 0xffff, 0xffff, "R_AARCH64_TLSLE_MOVW_TPREL_G0"),  // 82 TLSLE_MOVW_TPREL_G0
    row(548, 2, 16, 0, 0, OVERFLOW_NONE, 0, 0, 0xffff, 0xffff, "R_AARCH64_TLSLE_MOVW_TPREL_G0_NC"),  // 83 TLSLE_MOVW_TPREL_G0_NC
    row(549, 2, 12, 12, 0, OVERFLOW_UNSIGNED, 0, 0, 0xfff, 0xfff, "R_AARCH64_TLSLE_ADD_TPREL_HI12"),  // 84 TLSLE_ADD_TPREL_HI12
    row(550, 2, 12, 0, 0, OVERFLOW_UNSIGNED, 0, 0, 0xfff, 0xfff, "R_AARCH64_TLSLE_ADD_TPREL_LO12"),  // 85 TLSLE_ADD_TPREL_LO12
    row(551, 2, 12, 0, 0, OVERFLOW_NONE, 0, 0, 0xfff, 0xfff, "R_AARCH64_TLSLE_ADD_TPREL_LO12_NC"),  // 86 TLSLE_ADD_TPREL_LO12_NC
    row(554, 2, 11, 1, 10, OVERFLOW_UNSIGNED, 0, 0, 0x1ffc00, 0x1ffc00, "R_AARCH64_TLSLE_LDST16_TPREL_LO12"),  // 87 TLSLE_LDST16_TPREL_LO12
    row(555, 2, 11, 1, 10, OVERFLOW_NONE, 0, 0, 0x1ffc00, 0x1ffc00, "R_AARCH64_TLSLE_LDST16_TPREL_LO12_NC"),  // 88 TLSLE_LDST16_TPREL_LO12_NC
    row(556, 2, 10, 2, 10, OVERFLOW_UNSIGNED, 0, 0, 0xffc00, 0xffc00, "R_AARCH64_TLSLE_LDST32_TPREL_LO12"),  // 89 TLSLE_LDST32_TPREL_LO12
    row(557, 2, 10, 2, 10, OVERFLOW_NONE, 0, 0, 0xffc00, 0xffc00, "R_AARCH64_TLSLE_LDST32_TPREL_LO12_NC"),  // 90 TLSLE_LDST32_TPREL_LO12_NC
    row(558, 2, 9, 3, 10, OVERFLOW_UNSIGNED, 0, 0, 0x7fc00, 0x7fc00, "R_AARCH64_TLSLE_LDST64_TPREL_LO12"),  // 91 TLSLE_LDST64_TPREL_LO12
    row(559, 2, 9, 3, 10, OVERFLOW_NONE, 0, 0, 0x7fc00, 0x7fc00, "R_AARCH64_TLSLE_LDST64_TPREL_LO12_NC"),  // 92 TLSLE_LDST64_TPREL_LO12_NC
    row(552, 2, 12, 0, 10, OVERFLOW_UNSIGNED, 0, 0, 0x3ffc00, 0x3ffc00, "R_AARCH64_TLSLE_LDST8_TPREL_LO12"),  // 93 TLSLE_LDST8_TPREL_LO12
    row(553, 2, 12, 0, 10, OVERFLOW_NONE, 0, 0, 0x3ffc00, 0x3ffc00, "R_AARCH64_TLSLE_LDST8_TPREL_LO12_NC"),  // 94 TLSLE_LDST8_TPREL_LO12_NC
    row(560, 2, 19, 2, 0, OVERFLOW_NONE, 1, 0, 0xffffe0, 0xffffe0, "R_AARCH64_TLSDESC_LD_PREL19"),  // 95 TLSDESC_LD_PREL19
    row(561, 2, 21, 0, 0, OVERFLOW_NONE, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_TLSDESC_ADR_PREL21"),  // 96 TLSDESC_ADR_PREL21
    row(562, 2, 21, 12, 0, OVERFLOW_NONE, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_TLSDESC_ADR_PAGE21"),  // 97 TLSDESC_ADR_PAGE21
    row(563, 2, 12, 3, 0, OVERFLOW_NONE, 0, 0, 0xff8, 0xff8, "R_AARCH64_TLSDESC_LD64_LO12"),  // 98 TLSDESC_LD64_LO12
    EMPTY,  // 99 TLSDESC_LD32_LO12_NC
    row(564, 2, 12, 0, 0, OVERFLOW_NONE, 0, 0, 0xfff, 0xfff, "R_AARCH64_TLSDESC_ADD_LO12"),  // 100 TLSDESC_ADD_LO12
    row(565, 2, 12, 16, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_TLSDESC_OFF_G1"),  // 101 TLSDESC_OFF_G1
    row(566, 2, 12, 0, 0, OVERFLOW_NONE, 0, 0, 0xffff, 0xffff, "R_AARCH64_TLSDESC_OFF_G0_NC"),  // 102 TLSDESC_OFF_G0_NC
    row(567, 2, 12, 0, 0, OVERFLOW_NONE, 0, 0, 0x0, 0x0, "R_AARCH64_TLSDESC_LDR"),  // 103 TLSDESC_LDR
    row(568, 2, 12, 0, 0, OVERFLOW_NONE, 0, 0, 0x0, 0x0, "R_AARCH64_TLSDESC_ADD"),  // 104 TLSDESC_ADD
    row(569, 2, 0, 0, 0, OVERFLOW_NONE, 0, 0, 0x0, 0x0, "R_AARCH64_TLSDESC_CALL"),  // 105 TLSDESC_CALL
    row(1024, 2, 64, 0, 0, OVERFLOW_BITFIELD, 0, 1, 0xffffffff, 0xffffffff, "R_AARCH64_COPY"),  // 106 COPY
    row(1025, 2, 64, 0, 0, OVERFLOW_BITFIELD, 0, 1, 0xffffffff, 0xffffffff, "R_AARCH64_GLOB_DAT"),  // 107 GLOB_DAT
    row(1026, 2, 64, 0, 0, OVERFLOW_BITFIELD, 0, 1, 0xffffffff, 0xffffffff, "R_AARCH64_JUMP_SLOT"),  // 108 JUMP_SLOT
    row(1027, 2, 64, 0, 0, OVERFLOW_BITFIELD, 0, 1, 0xffffffffffffffff, 0xffffffffffffffff, "R_AARCH64_RELATIVE"),  // 109 RELATIVE
    row(1028, 2, 64, 0, 0, OVERFLOW_NONE, 0, 0, 0x0, 0xffffffffffffffff, "R_AARCH64_TLS_DTPMOD64"),  // 110 TLS_DTPMOD
    row(1029, 2, 64, 0, 0, OVERFLOW_NONE, 0, 0, 0x0, 0xffffffffffffffff, "R_AARCH64_TLS_DTPREL64"),  // 111 TLS_DTPREL
    row(1030, 2, 64, 0, 0, OVERFLOW_NONE, 0, 0, 0x0, 0xffffffffffffffff, "R_AARCH64_TLS_TPREL64"),  // 112 TLS_TPREL
    row(1031, 2, 64, 0, 0, OVERFLOW_NONE, 0, 0, 0x0, 0xffffffffffffffff, "R_AARCH64_TLSDESC"),  // 113 TLSDESC
    row(1032, 2, 64, 0, 0, OVERFLOW_BITFIELD, 0, 0, 0x0, 0xffffffffffffffff, "R_AARCH64_IRELATIVE"),  // 114 IRELATIVE
    EMPTY,  // 115 RELOC_END
}};

// Rows sit at the same index as in the LP64 table, so one library code serves both models while
// the ELF type differs: row 4 is type 258 there and type 1 here. The pointer-sized GOT and TLS
// loads swap places: the LD32 rows 43, 47, 56 and 99 are filled here and empty there, and the LD64
// rows 42, 46, 48, 55 and 98 the other way round.
constexpr std::array<kov_howto, ROWS> ilp32_table = {{
    EMPTY,  // 0 RELOC_START
    EMPTY,  // 1 NULL
    row(0, 3, 0, 0, 0, OVERFLOW_NONE, 0, 0, 0x0, 0x0, "R_AARCH64_NONE"),  // 2 NONE
    EMPTY,  // 3 64
    row(1, 2, 32, 0, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffffffff, 0xffffffff, "R_AARCH64_P32_ABS32"),  // 4 32
    row(2, 1, 16, 0, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_P32_ABS16"),  // 5 16
    EMPTY,  // 6 64_PCREL
    row(3, 2, 32, 0, 0, OVERFLOW_SIGNED, 1, 0, 0xffffffff, 0xffffffff, "R_AARCH64_P32_PREL32"),  // 7 32_PCREL
    row(4, 1, 16, 0, 0, OVERFLOW_SIGNED, 1, 0, 0xffff, 0xffff, "R_AARCH64_P32_PREL16"),  // 8 16_PCREL
    row(5, 2, 16, 0, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_P32_MOVW_UABS_G0"),  // 9 MOVW_G0
    row(6, 2, 16, 0, 0, OVERFLOW_NONE, 0, 0, 0xffff, 0xffff, "R_AARCH64_P32_MOVW_UABS_G0_NC"),  // 10 MOVW_G0_NC
    row(7, 2, 16, 16, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_P32_MOVW_UABS_G1"),  // 11 MOVW_G1
    EMPTY,  // 12 MOVW_G1_NC
    EMPTY,  // 13 MOVW_G2
    EMPTY,  // 14 MOVW_G2_NC
    EMPTY,  // 15 MOVW_G3
    row(8, 2, 17, 0, 0, OVERFLOW_SIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_P32_MOVW_SABS_G0"),  // 16 MOVW_G0_S
    EMPTY,  // 17 MOVW_G1_S
    EMPTY,  // 18 MOVW_G2_S
    row(22, 2, 17, 0, 0, OVERFLOW_SIGNED, 1, 0, 0xffff, 0xffff, "R_AARCH64_P32_MOVW_PREL_G0"),  // 19 MOVW_PREL_G0
    row(23, 2, 16, 0, 0, OVERFLOW_NONE, 1, 0, 0xffff, 0xffff, "R_AARCH64_P32_MOVW_PREL_G0_NC"),  // 20 MOVW_PREL_G0_NC
    row(24, 2, 17, 16, 0, OVERFLOW_SIGNED, 1, 0, 0xffff, 0xffff, "R_AARCH64_P32_MOVW_PREL_G1"),  // 21 MOVW_PREL_G1
    EMPTY,  // 22 MOVW_PREL_G1_NC
    EMPTY,  // 23 MOVW_PREL_G2
    EMPTY,  // 24 MOVW_PREL_G2_NC
    EMPTY,  // 25 MOVW_PREL_G3
    row(9, 2, 19, 2, 0, OVERFLOW_SIGNED, 1, 0, 0x7ffff, 0x7ffff, "R_AARCH64_P32_LD_PREL_LO19"),  // 26 LD_LO19_PCREL
    row(10, 2, 21, 0, 0, OVERFLOW_SIGNED, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_P32_ADR_PREL_LO21"),  // 27 ADR_LO21_PCREL
    row(11, 2, 21, 12, 0, OVERFLOW_SIGNED, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_P32_ADR_PREL_PG_HI21"),  // 28 ADR_HI21_PCREL
    EMPTY,  // 29 ADR_HI21_NC_PCREL
    row(12, 2, 12, 0, 10, OVERFLOW_NONE, 0, 0, 0x3ffc00, 0x3ffc00, "R_AARCH64_P32_ADD_ABS_LO12_NC"),  // 30 ADD_LO12
    row(13, 2, 12, 0, 0, OVERFLOW_NONE, 0, 0, 0xfff, 0xfff, "R_AARCH64_P32_LDST8_ABS_LO12_NC"),  // 31 LDST8_LO12
    row(18, 2, 14, 2, 0, OVERFLOW_SIGNED, 1, 0, 0x3fff, 0x3fff, "R_AARCH64_P32_TSTBR14"),  // 32 TSTBR14
    row(19, 2, 19, 2, 0, OVERFLOW_SIGNED, 1, 0, 0x7ffff, 0x7ffff, "R_AARCH64_P32_CONDBR19"),  // 33 BRANCH19
    row(20, 2, 26, 2, 0, OVERFLOW_SIGNED, 1, 0, 0x3ffffff, 0x3ffffff, "R_AARCH64_P32_JUMP26"),  // 34 JUMP26
    row(21, 2, 26, 2, 0, OVERFLOW_SIGNED, 1, 0, 0x3ffffff, 0x3ffffff, "R_AARCH64_P32_CALL26"),  // 35 CALL26
    row(14, 2, 12, 1, 0, OVERFLOW_NONE, 0, 0, 0xffe, 0xffe, "R_AARCH64_P32_LDST16_ABS_LO12_NC"),  // 36 LDST16_LO12
    row(15, 2, 12, 2, 0, OVERFLOW_NONE, 0, 0, 0xffc, 0xffc, "R_AARCH64_P32_LDST32_ABS_LO12_NC"),  // 37 LDST32_LO12
    row(16, 2, 12, 3, 0, OVERFLOW_NONE, 0, 0, 0xff8, 0xff8, "R_AARCH64_P32_LDST64_ABS_LO12_NC"),  // 38 LDST64_LO12
    row(17, 2, 12, 4, 0, OVERFLOW_NONE, 0, 0, 0xff0, 0xff0, "R_AARCH64_P32_LDST128_ABS_LO12_NC"),  // 39 LDST128_LO12
    row(25, 2, 19, 2, 0, OVERFLOW_SIGNED, 1, 0, 0xffffe0, 0xffffe0, "R_AARCH64_P32_GOT_LD_PREL19"),  // 40 GOT_LD_PREL19
    row(26, 2, 21, 12, 0, OVERFLOW_NONE, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_P32_ADR_GOT_PAGE"),  // 41 ADR_GOT_PAGE
    EMPTY,  // 42 LD64_GOT_LO12_NC
    row(27, 2, 12, 2, 0, OVERFLOW_NONE, 0, 0, 0xffc, 0xffc, "R_AARCH64_P32_LD32_GOT_LO12_NC"),  // 43 LD32_GOT_LO12_NC
    EMPTY,  // 44 MOVW_GOTOFF_G0_NC
    EMPTY,  // 45 MOVW_GOTOFF_G1
    EMPTY,  // 46 LD64_GOTOFF_LO15
    row(28, 2, 12, 2, 0, OVERFLOW_UNSIGNED, 0, 0, 0x5ffc, 0x5ffc, "R_AARCH64_P32_LD32_GOTPAGE_LO14"),  // 47 LD32_GOTPAGE_LO14
    EMPTY,  // 48 LD64_GOTPAGE_LO15
    row(81, 2, 21, 12, 0, OVERFLOW_NONE, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_P32_TLSGD_ADR_PAGE21"),  // 49 TLSGD_ADR_PAGE21
    row(80, 2, 21, 0, 0, OVERFLOW_NONE, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_P32_TLSGD_ADR_PREL21"),  // 50 TLSGD_ADR_PREL21
    row(82, 2, 12, 0, 0, OVERFLOW_NONE, 0, 0, 0xfff, 0xfff, "R_AARCH64_P32_TLSGD_ADD_LO12_NC"),  // 51 TLSGD_ADD_LO12_NC
    EMPTY,  // 52 TLSGD_MOVW_G0_NC
    EMPTY,  // 53 TLSGD_MOVW_G1
    row(103, 2, 21, 12, 0, OVERFLOW_NONE, 0, 0, 0x1fffff, 0x1fffff, "R_AARCH64_P32_TLSIE_ADR_GOTTPREL_PAGE21"),  // 54 TLSIE_ADR_GOTTPREL_PAGE21
    EMPTY,  // 55 TLSIE_LD64_GOTTPREL_LO12_NC
    row(104, 2, 12, 2, 0, OVERFLOW_NONE, 0, 0, 0xffc, 0xffc, "R_AARCH64_P32_TLSIE_LD32_GOTTPREL_LO12_NC"),  // 56 TLSIE_LD32_GOTTPREL_LO12_NC
    row(105, 2, 19, 2, 0, OVERFLOW_NONE, 0, 0, 0x1ffffc, 0x1ffffc, "R_AARCH64_P32_TLSIE_LD_GOTTPREL_PREL19"),  // 57 TLSIE_LD_GOTTPREL_PREL19
    EMPTY,  // 58 TLSIE_MOVW_GOTTPREL_G0_NC
    EMPTY,  // 59 TLSIE_MOVW_GOTTPREL_G1
    row(90, 2, 12, 12, 0, OVERFLOW_UNSIGNED, 0, 0, 0xfff, 0xfff, "R_AARCH64_P32_TLSLD_ADD_DTPREL_HI12"),  // 60 TLSLD_ADD_DTPREL_HI12
    row(91, 2, 12, 0, 0, OVERFLOW_UNSIGNED, 0, 0, 0xfff, 0xfff, "R_AARCH64_P32_TLSLD_ADD_DTPREL_LO12"),  // 61 TLSLD_ADD_DTPREL_LO12
    row(92, 2, 12, 0, 0, OVERFLOW_NONE, 0, 0, 0xfff, 0xfff, "R_AARCH64_P32_TLSLD_ADD_DTPREL_LO12_NC"),  // 62 TLSLD_ADD_DTPREL_LO12_NC
    row(85, 2, 12, 0, 0, OVERFLOW_NONE, 0, 0, 0xfff, 0xfff, "R_AARCH64_P32_TLSLD_ADD_LO12_NC"),  // 63 TLSLD_ADD_LO12_NC
    row(84, 2, 21, 12, 0, OVERFLOW_SIGNED, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_P32_TLSLD_ADR_PAGE21"),  // 64 TLSLD_ADR_PAGE21
    row(83, 2, 21, 0, 0, OVERFLOW_SIGNED, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_P32_TLSLD_ADR_PREL21"),  // 65 TLSLD_ADR_PREL21
    EMPTY,  // 66 TLSLD_LDST16_DTPREL_LO12
    EMPTY,  // 67 TLSLD_LDST16_DTPREL_LO12_NC
    EMPTY,  // 68 TLSLD_LDST32_DTPREL_LO12
    EMPTY,  // 69 TLSLD_LDST32_DTPREL_LO12_NC
    EMPTY,  // 70 TLSLD_LDST64_DTPREL_LO12
    EMPTY,  // 71 TLSLD_LDST64_DTPREL_LO12_NC
    EMPTY,  // 72 TLSLD_LDST8_DTPREL_LO12
    EMPTY,  // 73 TLSLD_LDST8_DTPREL_LO12_NC
    row(88, 2, 16, 0, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_P32_TLSLD_MOVW_DTPREL_G0"),  // 74 TLSLD_MOVW_DTPREL_G0
    row(89, 2, 16, 0, 0, OVERFLOW_NONE, 0, 0, 0xffff, 0xffff, "R_AARCH64_P32_TLSLD_MOVW_DTPREL_G0_NC"),  // 75 TLSLD_MOVW_DTPREL_G0_NC
    row(87, 2, 16, 16, 0, OVERFLOW_UNSIGNED, 0, 0, 0xffff, 0xffff, "R_AARCH64_P32_TLSLD_MOVW_DTPREL_G1"),  // 76 TLSLD_MOVW_DTPREL_G1
    EMPTY,  // 77 TLSLD_MOVW_DTPREL_G1_NC
    EMPTY,  // 78 TLSLD_MOVW_DTPREL_G2
    EMPTY,  // 79 TLSLE_MOVW_TPREL_G2
    row(106, 2, 16, 16, 0, OVERFLOW_NONE, 0, 0, 0xffff, 0xffff, "R_AARCH64_P32_TLSLE_MOVW_TPREL_G1"),  // 80 TLSLE_MOVW_TPREL_G1
    EMPTY,  // 81 TLSLE_MOVW_TPREL_G1_NC
    row(107, 2, 16, 0, 0, OVERFLOW_NONE, 0, 0, 0xffff, 0xffff, "R_AARCH64_P32_TLSLE_MOVW_TPREL_G0"),  // 82 TLSLE_MOVW_TPREL_G0
    row(108, 2, 16, 0, 0, OVERFLOW_NONE, 0, 0, 0xffff, 0xffff, "R_AARCH64_P32_TLSLE_MOVW_TPREL_G0_NC"),  // 83 TLSLE_MOVW_TPREL_G0_NC
    row(109, 2, 12, 12, 0, OVERFLOW_UNSIGNED, 0, 0, 0xfff, 0xfff, "R_AARCH64_P32_TLSLE_ADD_TPREL_HI12"),  // 84 TLSLE_ADD_TPREL_HI12
    row(110, 2, 12, 0, 0, OVERFLOW_UNSIGNED, 0, 0, 0xfff, 0xfff, "R_AARCH64_P32_TLSLE_ADD_TPREL_LO12"),  // 85 TLSLE_ADD_TPREL_LO12
    row(111, 2, 12, 0, 0, OVERFLOW_NONE, 0, 0, 0xfff, 0xfff, "R_AARCH64_P32_TLSLE_ADD_TPREL_LO12_NC"),  // 86 TLSLE_ADD_TPREL_LO12_NC
    row(114, 2, 11, 1, 10, OVERFLOW_UNSIGNED, 0, 0, 0x1ffc00, 0x1ffc00, "R_AARCH64_P32_TLSLE_LDST16_TPREL_LO12"),  // 87 TLSLE_LDST16_TPREL_LO12
    row(115, 2, 11, 1, 10, OVERFLOW_NONE, 0, 0, 0x1ffc00, 0x1ffc00, "R_AARCH64_P32_TLSLE_LDST16_TPREL_LO12_NC"),  // 88 TLSLE_LDST16_TPREL_LO12_NC
    row(116, 2, 10, 2, 10, OVERFLOW_UNSIGNED, 0, 0, 0xffc00, 0xffc00, "R_AARCH64_P32_TLSLE_LDST32_TPREL_LO12"),  // 89 TLSLE_LDST32_TPREL_LO12
    row(117, 2, 10, 2, 10, OVERFLOW_NONE, 0, 0, 0xffc00, 0xffc00, "R_AARCH64_P32_TLSLE_LDST32_TPREL_LO12_NC"),  // 90 TLSLE_LDST32_TPREL_LO12_NC
    row(118, 2, 9, 3, 10, OVERFLOW_UNSIGNED, 0, 0, 0x7fc00, 0x7fc00, "R_AARCH64_P32_TLSLE_LDST64_TPREL_LO12"),  // 91 TLSLE_LDST64_TPREL_LO12
    row(119, 2, 9, 3, 10, OVERFLOW_NONE, 0, 0, 0x7fc00, 0x7fc00, "R_AARCH64_P32_TLSLE_LDST64_TPREL_LO12_NC"),  // 92 TLSLE_LDST64_TPREL_LO12_NC
    row(112, 2, 12, 0, 10, OVERFLOW_UNSIGNED, 0, 0, 0x3ffc00, 0x3ffc00, "R_AARCH64_P32_TLSLE_LDST8_TPREL_LO12"),  // 93 TLSLE_LDST8_TPREL_LO12
    row(113, 2, 12, 0, 10, OVERFLOW_NONE, 0, 0, 0x3ffc00, 0x3ffc00, "R_AARCH64_P32_TLSLE_LDST8_TPREL_LO12_NC"),  // 94 TLSLE_LDST8_TPREL_LO12_NC
    row(122, 2, 19, 2, 0, OVERFLOW_NONE, 1, 0, 0xffffe0, 0xffffe0, "R_AARCH64_P32_TLSDESC_LD_PREL19"),  // 95 TLSDESC_LD_PREL19
    row(123, 2, 21, 0, 0, OVERFLOW_NONE, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_P32_TLSDESC_ADR_PREL21"),  // 96 TLSDESC_ADR_PREL21
    row(124, 2, 21, 12, 0, OVERFLOW_NONE, 1, 0, 0x1fffff, 0x1fffff, "R_AARCH64_P32_TLSDESC_ADR_PAGE21"),  // 97 TLSDESC_ADR_PAGE21
    EMPTY,  // 98 TLSDESC_LD64_LO12
    row(125, 2, 12, 2, 0, OVERFLOW_NONE, 0, 0, 0xffc, 0xffc, "R_AARCH64_P32_TLSDESC_LD32_LO12_NC"),  // 99 TLSDESC_LD32_LO12_NC
    row(126, 2, 12, 0, 0, OVERFLOW_NONE, 0, 0, 0xfff, 0xfff, "R_AARCH64_P32_TLSDESC_ADD_LO12"),  // 100 TLSDESC_ADD_LO12
    EMPTY,  // 101 TLSDESC_OFF_G1
    EMPTY,  // 102 TLSDESC_OFF_G0_NC
    EMPTY,  // 103 TLSDESC_LDR
    EMPTY,  // 104 TLSDESC_ADD
    row(127, 2, 0, 0, 0, OVERFLOW_NONE, 0, 0, 0x0, 0x0, "R_AARCH64_P32_TLSDESC_CALL"),  // 105 TLSDESC_CALL
    row(180, 2, 64, 0, 0, OVERFLOW_BITFIELD, 0, 1, 0xffffffff, 0xffffffff, "R_AARCH64_P32_COPY"),  // 106 COPY
    row(181, 2, 64, 0, 0, OVERFLOW_BITFIELD, 0, 1, 0xffffffff, 0xffffffff, "R_AARCH64_P32_GLOB_DAT"),  // 107 GLOB_DAT
    row(182, 2, 64, 0, 0, OVERFLOW_BITFIELD, 0, 1, 0xffffffff, 0xffffffff, "R_AARCH64_P32_JUMP_SLOT"),  // 108 JUMP_SLOT
    row(183, 2, 64, 0, 0, OVERFLOW_BITFIELD, 0, 1, 0xffffffffffffffff, 0xffffffffffffffff, "R_AARCH64_P32_RELATIVE"),  // 109 RELATIVE
    row(184, 2, 64, 0, 0, OVERFLOW_NONE, 0, 0, 0x0, 0xffffffffffffffff, "R_AARCH64_P32_TLS_DTPMOD"),  // 110 TLS_DTPMOD
    row(185, 2, 64, 0, 0, OVERFLOW_NONE, 0, 0, 0x0, 0xffffffffffffffff, "R_AARCH64_P32_TLS_DTPREL"),  // 111 TLS_DTPREL
    row(186, 2, 64, 0, 0, OVERFLOW_NONE, 0, 0, 0x0, 0xffffffffffffffff, "R_AARCH64_P32_TLS_TPREL"),  // 112 TLS_TPREL
    row(187, 2, 64, 0, 0, OVERFLOW_NONE, 0, 0, 0x0, 0xffffffffffffffff, "R_AARCH64_P32_TLSDESC"),  // 113 TLSDESC
    row(188, 2, 64, 0, 0, OVERFLOW_BITFIELD, 0, 0, 0x0, 0xffffffffffffffff, "R_AARCH64_P32_IRELATIVE"),  // 114 IRELATIVE
    EMPTY,  // 115 RELOC_END
}};

// What lookups by code and by type answer for NONE: a copy that lies outside the table.
constexpr kov_howto lp64_none = lp64_table[NONE_ROW];
// Its contents equal row 2, but its address does not, and a lookup by name returns the row itself.
// Code that wants to recognise NONE should therefore compare the type or name, not the pointer.
constexpr kov_howto ilp32_none = ilp32_table[NONE_ROW];

// Ties a target-independent library code to the AArch64 code whose row describes it.
struct code_pair {
  kov_reloc_code generic;
  kov_reloc_code aarch64;
};

// The lookup scans exactly 8 pairs, so both maps must keep that length unless the loop bound
// changes with them. KOV_RELOC_CTOR stands for a pointer-sized word, which is 64 bits in this
// model.
constexpr code_pair lp64_generic_map[] = {
    {KOV_RELOC_NONE, KOV_RELOC_AARCH64_NONE},         {KOV_RELOC_CTOR, KOV_RELOC_AARCH64_64},
    {KOV_RELOC_64, KOV_RELOC_AARCH64_64},             {KOV_RELOC_32, KOV_RELOC_AARCH64_32},
    {KOV_RELOC_16, KOV_RELOC_AARCH64_16},             {KOV_RELOC_64_PCREL, KOV_RELOC_AARCH64_64_PCREL},
    {KOV_RELOC_32_PCREL, KOV_RELOC_AARCH64_32_PCREL}, {KOV_RELOC_16_PCREL, KOV_RELOC_AARCH64_16_PCREL},
};
// Differs from the LP64 map in the CTOR pair alone, because a pointer has 32 bits here. The two
// 64-bit codes are still mapped, but they lead to the empty rows 3 and 6, so looking them up gives
// null rather than a description.
constexpr code_pair ilp32_generic_map[] = {
    {KOV_RELOC_NONE, KOV_RELOC_AARCH64_NONE},         {KOV_RELOC_CTOR, KOV_RELOC_AARCH64_32},
    {KOV_RELOC_64, KOV_RELOC_AARCH64_64},             {KOV_RELOC_32, KOV_RELOC_AARCH64_32},
    {KOV_RELOC_16, KOV_RELOC_AARCH64_16},             {KOV_RELOC_64_PCREL, KOV_RELOC_AARCH64_64_PCREL},
    {KOV_RELOC_32_PCREL, KOV_RELOC_AARCH64_32_PCREL}, {KOV_RELOC_16_PCREL, KOV_RELOC_AARCH64_16_PCREL},
};

// ELF type number -> row, built once from the table.
constexpr std::array<uint16_t, MAX_TYPE + 1> type_map(const std::array<kov_howto, ROWS>& table) {
  // Zero-filled, so a type without a row maps to 0. That is the row of RELOC_START, which the
  // lookups treat as no relocation at all.
  std::array<uint16_t, MAX_TYPE + 1> map{};
  // Leaves out the two marker rows. Rows of type 0, meaning NONE and the empty ones, are skipped
  // as well, so entry 0 stays 0 and the callers have to answer type 0 themselves. CALL26 in row 35
  // gives map[283] = 35 for LP64 and map[21] = 35 for ILP32. If two rows shared a type, the later
  // one would win.
  for (unsigned r = 1; r < ROWS - 1; r++)
    if (table[r].type != 0 && table[r].type <= MAX_TYPE) map[table[r].type] = static_cast<uint16_t>(r);
  return map;
}
// Evaluated at compile time, which is why row and the tables are constexpr: lookups by type need
// no start-up step and no search. A direct index is worthwhile because the rows do not follow type
// order; row 19 has type 287 and row 26 type 273.
constexpr auto lp64_types = type_map(lp64_table);
// As large as the LP64 map although the highest type here is 188; the entries from 189 to 1032 are
// 0 and so count as having no row.
constexpr auto ilp32_types = type_map(ilp32_table);

// Bundles what differs between LP64 and ILP32, so that each lookup is written once and takes the
// model as its first argument. The members refer to the constant tables above and own nothing.
struct model {
  const std::array<kov_howto, ROWS>& table;
  // Returned for NONE by the lookups by code and by relocation record.
  const kov_howto& none;
  // Points to the first of 8 pairs; the length is not stored.
  const code_pair* generic_map;
  // Indexed by ELF type, valid up to and including MAX_TYPE; a larger type must be rejected before
  // indexing.
  const std::array<uint16_t, MAX_TYPE + 1>& types;
  // Selects how r_info is decoded and whether type 256 counts as NONE.
  bool ilp32;
};

// The initializers follow the member order of model. Table, NONE copy, generic map and type map
// must come from the same data model, or a type would be turned into a row of the wrong table.
constexpr model LP64 = {lp64_table, lp64_none, lp64_generic_map, lp64_types, false};
constexpr model ILP32 = {ilp32_table, ilp32_none, ilp32_generic_map, ilp32_types, true};

// Accepts either a generic library code or an AArch64 one and returns its description, or null
// when the model has none. It sets no error; callers that need one add it. The pointer refers to
// constant data and must not be freed.
const kov_howto* howto_for_internal_code(const model& m, kov_reloc_code code) {
  // Both ends of the range are left inside, so RELOC_START and RELOC_END skip the generic map and
  // are turned away by the range check further down.
  if (code < FIRST_CODE || code > KOV_RELOC_AARCH64_RELOC_END) {
    const code_pair* found = nullptr;
    // The scan stops at the first match. With KOV_RELOC_32 it yields the AArch64 32 code, then row
    // 4, and so type 258 under LP64 or type 1 under ILP32.
    for (unsigned i = 0; i < 8 && found == nullptr; i++)
      if (m.generic_map[i].generic == code) found = &m.generic_map[i];
    if (found == nullptr) return nullptr;
    // From here on a generic code is treated just like an AArch64 code passed in directly.
    code = found->aarch64;
  }
  // Excludes the two markers, whose rows are empty, and keeps the subtraction below within the
  // table.
  if (code <= FIRST_CODE || code >= KOV_RELOC_AARCH64_RELOC_END) return nullptr;
  const kov_howto& r = m.table[code - FIRST_CODE];
  // A non-zero type proves that the row is filled. Type 0 is ambiguous, being both the real type
  // of NONE and the mark of an empty row, so the next line decides by the code instead.
  if (r.type != 0) return &r;
  // Gives the copy for NONE and null for a code this model lacks, such as the AArch64 64 code
  // under ILP32.
  return code == KOV_RELOC_AARCH64_NONE ? &m.none : nullptr;
}

// The code of an ELF type; types beyond the table answer RELOC_START (no row) after a report.
kov_reloc_code code_for_type(const model& m, kov_file* file, uint32_t type) {
  // Type 0 has no entry in the map and must be caught first. LP64 also reads 256, the type of its
  // R_AARCH64_NULL row, as NONE, so the map entry for that row is not used here. ILP32 has no such
  // type, and there 256 falls through to a zero entry.
  if (type == 0 || (!m.ilp32 && type == 256)) return KOV_RELOC_AARCH64_NONE;
  // A type within range but without a row, such as 281 under LP64, yields FIRST_CODE + 0, which is
  // RELOC_START, with no report and no error set. Callers have to check for that code themselves.
  if (type <= MAX_TYPE) return static_cast<kov_reloc_code>(FIRST_CODE + m.types[type]);
  kov_report_error("%pB: unsupported relocation type %#x", file, type);
  // Set as well as reported, because the returned code does not tell a type that is too large from
  // one that merely has no row.
  kov_set_error(KOV_ERR_BAD_VALUE);
  return KOV_RELOC_AARCH64_RELOC_START;
}

// Fills entry->howto from the type in the record's r_info. On success it is non-null; on failure
// it is null, the error is KOV_ERR_BAD_VALUE and the type has been reported once. The other fields
// of entry are not touched here.
bool howto_for_reloc(const model& m, kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record) {
  // The two ELF classes pack r_info differently: the type is the low 8 bits in ELF32 and the low
  // 32 bits in ELF64. Reading an ILP32 record with the 64-bit rule would mix symbol index bits
  // into the type.
  uint32_t type = m.ilp32 ? elf32_reloc_type(record->r_info) : static_cast<uint32_t>(elf64_reloc_type(record->r_info));
  // Answers the commonest meaning of zero directly, without going through the code and the table.
  if (type == 0) {
    entry->howto = &m.none;
    return true;
  }
  // Remembers that code_for_type will report this type itself, so that the failure path below does
  // not print the same message twice.
  bool beyond = type > MAX_TYPE;
  // Goes from type to code to row. An unknown type becomes RELOC_START, which the second step
  // turns into null. LP64 type 283 becomes the CALL26 code and then row 35.
  entry->howto = howto_for_internal_code(m, code_for_type(m, file, type));
  if (entry->howto != nullptr) return true;
  // For a type above MAX_TYPE this repeats the error already set; for a type in range without a
  // row it is the first place that sets it.
  kov_set_error(KOV_ERR_BAD_VALUE);
  // Covers the types up to MAX_TYPE that have no row, for which code_for_type stays silent.
  if (!beyond) kov_report_error("%pB: unsupported relocation type %#x", file, type);
  return false;
}

// Searches the names in row order, ignoring case, and returns the row or null. No error is set
// when nothing matches. For NONE it returns the table row, not the copy that the other lookups
// give, and under LP64 it also finds R_AARCH64_NULL, which a lookup by type reads as NONE.
const kov_howto* howto_for_name(const model& m, const char* name) {
  if (name == nullptr) return nullptr;
  // Skips the marker rows at both ends. Empty rows inside the table have a null name, which must
  // be tested before the comparison because strcasecmp needs two valid strings.
  for (unsigned r = 1; r < ROWS - 1; r++)
    if (m.table[r].name != nullptr && strcasecmp(m.table[r].name, name) == 0) return &m.table[r];
  return nullptr;
}

}  // namespace

// Leaves the error state alone on a miss, unlike the lookup that takes a file, so it suits callers
// that only want to test whether a code has a description.
const kov_howto* elf64_aarch64_howto_for_internal_code(kov_reloc_code code) { return howto_for_internal_code(LP64, code); }
// Takes the same library codes as the LP64 form but can answer null where that one does not, for
// instance for MOVW_G2, whose row is empty in this model.
const kov_howto* elf32_aarch64_howto_for_internal_code(kov_reloc_code code) { return howto_for_internal_code(ILP32, code); }

// The file argument is ignored because the answer depends on the code alone. A miss sets
// KOV_ERR_BAD_VALUE on top of the null result.
const kov_howto* elf64_aarch64_howto_for_code(kov_file*, kov_reloc_code code) {
  const kov_howto* h = howto_for_internal_code(LP64, code);
  // Set on a miss only, so an earlier error survives a successful lookup.
  if (h == nullptr) kov_set_error(KOV_ERR_BAD_VALUE);
  return h;
}

// KOV_RELOC_64 shows the difference from LP64: it maps to a row that is empty here, so the caller
// gets null and KOV_ERR_BAD_VALUE, while KOV_RELOC_CTOR resolves to the 32-bit absolute row.
const kov_howto* elf32_aarch64_howto_for_code(kov_file*, kov_reloc_code code) {
  const kov_howto* h = howto_for_internal_code(ILP32, code);
  if (h == nullptr) kov_set_error(KOV_ERR_BAD_VALUE);
  return h;
}

// The file is used for naming the input in the report alone. Type 283 gives the CALL26 code; a
// result of RELOC_START means that the type has no description.
kov_reloc_code elf64_aarch64_code_for_type(kov_file* file, uint32_t type) { return code_for_type(LP64, file, type); }
// Type 21 gives the same CALL26 code that 283 gives under LP64, so code working with library codes
// need not know the data model.
kov_reloc_code elf32_aarch64_code_for_type(kov_file* file, uint32_t type) { return code_for_type(ILP32, file, type); }

// For records in ELF64 layout; a false result leaves entry->howto null, so the entry must not be
// applied.
bool elf64_aarch64_howto_for_reloc(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record) {
  return howto_for_reloc(LP64, file, entry, record);
}
// For records in ELF32 layout. As the type has 8 bits there, it cannot exceed MAX_TYPE, and an
// unknown one is reported by the shared routine rather than by code_for_type.
bool elf32_aarch64_howto_for_reloc(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record) {
  return howto_for_reloc(ILP32, file, entry, record);
}

// Expects the full ELF name, such as "R_AARCH64_CALL26" in either case; a library code name finds
// nothing.
const kov_howto* elf64_aarch64_howto_for_name(kov_file*, const char* name) { return howto_for_name(LP64, name); }
// Apart from R_AARCH64_NONE the names here carry the P32 part, so "R_AARCH64_ABS32" gives null and
// "R_AARCH64_P32_ABS32" is the one that matches.
const kov_howto* elf32_aarch64_howto_for_name(kov_file*, const char* name) { return howto_for_name(ILP32, name); }
