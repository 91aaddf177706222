// 32-bit ARM relocation descriptions (main, FDPIC and legacy tables) and their lookups by type, code and name.
#include "kov/elf-backend.h"
#include "kov/elf32-arm.h"

#include <array>

namespace {

// How a row is PC-relative: not at all, with the PC offset, without it, or the PC offset alone (TARGET2).
enum pc_kind : unsigned { NO_PC, PC, PC_NO_OFFSET, OFFSET_ONLY };
enum special_kind : unsigned { GENERIC, NO_SPECIAL, VTABLE };

constexpr kov_howto arm(uint32_t type, unsigned bytes, unsigned bits, unsigned shift, unsigned position,
                        kov_overflow_rule check, pc_kind pc, bool in_place, uint64_t source_mask,
                        uint64_t destination_mask, special_kind special, const char* name) {
  kov_howto_special_fn fn = special == GENERIC ? elf_generic_reloc : special == VTABLE ? elf_reloc_always_ok : nullptr;
  return kov_howto{type,
                   elf_howto_size_code(bytes),
                   bits,
                   shift,
                   position,
                   check,
                   0,
                   pc == PC || pc == PC_NO_OFFSET,
                   in_place,
                   pc == PC || pc == OFFSET_ONLY,
                   source_mask,
                   destination_mask,
                   fn,
                   name};
}

// The common row shape: source and destination masks equal, the generic special function.
constexpr kov_howto arm(uint32_t type, unsigned bytes, unsigned bits, unsigned shift, unsigned position,
                        kov_overflow_rule check, pc_kind pc, bool in_place, uint64_t mask, const char* name) {
  return arm(type, bytes, bits, shift, position, check, pc, in_place, mask, mask, GENERIC, name);
}

// Type numbers the ABI reserves: kept as rows so that the link-time code can ask for them by type.
constexpr kov_howto empty(uint32_t type) {
  return kov_howto{type, 0, 0, 0, 0, OVERFLOW_NONE, 0, 0, 0, 0, 0, 0, nullptr, nullptr};
}

constexpr auto DONT = OVERFLOW_NONE;
constexpr auto BITF = OVERFLOW_BITFIELD;
constexpr auto SIGN = OVERFLOW_SIGNED;
constexpr auto UNSG = OVERFLOW_UNSIGNED;
constexpr uint64_t W32 = 0xffffffff;

constexpr std::array<kov_howto, 139> main_table = {{
    arm(0, 0, 0, 0, 0, DONT, NO_PC, false, 0x0, "R_ARM_NONE"),
    arm(1, 4, 24, 2, 0, SIGN, PC, false, 0xffffff, "R_ARM_PC24"),
    arm(2, 4, 32, 0, 0, BITF, NO_PC, false, W32, "R_ARM_ABS32"),
    arm(3, 4, 32, 0, 0, BITF, PC, false, W32, "R_ARM_REL32"),
    arm(4, 1, 32, 0, 0, DONT, PC, false, W32, "R_ARM_LDR_PC_G0"),
    arm(5, 2, 16, 0, 0, BITF, NO_PC, false, 0xffff, "R_ARM_ABS16"),
    arm(6, 4, 12, 0, 0, BITF, NO_PC, false, 0xfff, "R_ARM_ABS12"),
    arm(7, 2, 5, 6, 0, BITF, NO_PC, false, 0x7e0, "R_ARM_THM_ABS5"),
    arm(8, 1, 8, 0, 0, BITF, NO_PC, false, 0xff, "R_ARM_ABS8"),
    arm(9, 4, 32, 0, 0, DONT, NO_PC, false, W32, "R_ARM_SBREL32"),
    arm(10, 4, 24, 1, 0, SIGN, PC, false, 0x7ff2fff, "R_ARM_THM_CALL"),
    arm(11, 2, 8, 1, 0, SIGN, PC, false, 0xff, "R_ARM_THM_PC8"),
    arm(12, 2, 32, 1, 0, SIGN, NO_PC, false, W32, "R_ARM_BREL_ADJ"),
    arm(13, 4, 32, 0, 0, BITF, NO_PC, false, W32, "R_ARM_TLS_DESC"),
    arm(14, 1, 0, 0, 0, SIGN, NO_PC, false, 0x0, "R_ARM_SWI8"),
    arm(15, 4, 24, 2, 0, SIGN, PC, false, 0xffffff, "R_ARM_XPC25"),
    arm(16, 4, 24, 2, 0, SIGN, PC, false, 0x7ff2fff, "R_ARM_THM_XPC22"),
    arm(17, 4, 32, 0, 0, BITF, NO_PC, true, W32, "R_ARM_TLS_DTPMOD32"),
    arm(18, 4, 32, 0, 0, BITF, NO_PC, true, W32, "R_ARM_TLS_DTPOFF32"),
    arm(19, 4, 32, 0, 0, BITF, NO_PC, true, W32, "R_ARM_TLS_TPOFF32"),
    arm(20, 4, 32, 0, 0, BITF, NO_PC, true, W32, "R_ARM_COPY"),
    arm(21, 4, 32, 0, 0, BITF, NO_PC, true, W32, "R_ARM_GLOB_DAT"),
    arm(22, 4, 32, 0, 0, BITF, NO_PC, true, W32, "R_ARM_JUMP_SLOT"),
    arm(23, 4, 32, 0, 0, BITF, NO_PC, true, W32, "R_ARM_RELATIVE"),
    arm(24, 4, 32, 0, 0, BITF, NO_PC, true, W32, "R_ARM_GOTOFF32"),
    arm(25, 4, 32, 0, 0, BITF, PC, true, W32, "R_ARM_GOTPC"),
    arm(26, 4, 32, 0, 0, BITF, NO_PC, true, W32, "R_ARM_GOT32"),
    arm(27, 4, 24, 2, 0, BITF, PC, false, 0xffffff, "R_ARM_PLT32"),
    arm(28, 4, 24, 2, 0, SIGN, PC, false, 0xffffff, "R_ARM_CALL"),
    arm(29, 4, 24, 2, 0, SIGN, PC, false, 0xffffff, "R_ARM_JUMP24"),
    arm(30, 4, 24, 1, 0, SIGN, PC, false, 0x7ff2fff, "R_ARM_THM_JUMP24"),
    arm(31, 4, 32, 0, 0, DONT, NO_PC, false, W32, "R_ARM_BASE_ABS"),
    arm(32, 4, 12, 0, 0, DONT, PC, false, 0xfff, "R_ARM_ALU_PCREL_7_0"),
    arm(33, 4, 12, 0, 8, DONT, PC, false, 0xfff, "R_ARM_ALU_PCREL_15_8"),
    arm(34, 4, 12, 0, 16, DONT, PC, false, 0xfff, "R_ARM_ALU_PCREL_23_15"),
    arm(35, 4, 12, 0, 0, DONT, NO_PC, false, 0xfff, "R_ARM_LDR_SBREL_11_0"),
    arm(36, 4, 8, 0, 12, DONT, NO_PC, false, 0xff000, "R_ARM_ALU_SBREL_19_12"),
    arm(37, 4, 8, 0, 20, DONT, NO_PC, false, 0xff00000, "R_ARM_ALU_SBREL_27_20"),
    arm(38, 4, 32, 0, 0, DONT, NO_PC, false, W32, "R_ARM_TARGET1"),
    arm(39, 4, 32, 0, 0, DONT, NO_PC, false, W32, "R_ARM_ROSEGREL32"),
    arm(40, 4, 32, 0, 0, DONT, NO_PC, false, W32, "R_ARM_V4BX"),
    arm(41, 4, 32, 0, 0, SIGN, OFFSET_ONLY, false, W32, "R_ARM_TARGET2"),
    arm(42, 4, 31, 0, 0, SIGN, PC, false, 0x7fffffff, "R_ARM_PREL31"),
    arm(43, 4, 16, 0, 0, DONT, NO_PC, false, 0xf0fff, "R_ARM_MOVW_ABS_NC"),
    arm(44, 4, 16, 0, 0, BITF, NO_PC, false, 0xf0fff, "R_ARM_MOVT_ABS"),
    arm(45, 4, 16, 0, 0, DONT, PC, false, 0xf0fff, "R_ARM_MOVW_PREL_NC"),
    arm(46, 4, 16, 0, 0, BITF, PC, false, 0xf0fff, "R_ARM_MOVT_PREL"),
    arm(47, 4, 16, 0, 0, DONT, NO_PC, false, 0x40f70ff, "R_ARM_THM_MOVW_ABS_NC"),
    arm(48, 4, 16, 0, 0, BITF, NO_PC, false, 0x40f70ff, "R_ARM_THM_MOVT_ABS"),
    arm(49, 4, 16, 0, 0, DONT, PC, false, 0x40f70ff, "R_ARM_THM_MOVW_PREL_NC"),
    arm(50, 4, 16, 0, 0, BITF, PC, false, 0x40f70ff, "R_ARM_THM_MOVT_PREL"),
    arm(51, 4, 19, 1, 0, SIGN, PC, false, 0x43f2fff, "R_ARM_THM_JUMP19"),
    arm(52, 2, 6, 1, 0, UNSG, PC, false, 0x2f8, "R_ARM_THM_JUMP6"),
    arm(53, 4, 13, 0, 0, DONT, PC, false, W32, "R_ARM_THM_ALU_PREL_11_0"),
    arm(54, 4, 13, 0, 0, DONT, PC, false, W32, "R_ARM_THM_PC12"),
    arm(55, 4, 32, 0, 0, DONT, NO_PC, false, W32, "R_ARM_ABS32_NOI"),
    arm(56, 4, 32, 0, 0, DONT, PC_NO_OFFSET, false, W32, "R_ARM_REL32_NOI"),
    arm(57, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_ALU_PC_G0_NC"),
    arm(58, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_ALU_PC_G0"),
    arm(59, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_ALU_PC_G1_NC"),
    arm(60, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_ALU_PC_G1"),
    arm(61, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_ALU_PC_G2"),
    arm(62, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_LDR_PC_G1"),
    arm(63, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_LDR_PC_G2"),
    arm(64, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_LDRS_PC_G0"),
    arm(65, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_LDRS_PC_G1"),
    arm(66, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_LDRS_PC_G2"),
    arm(67, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_LDC_PC_G0"),
    arm(68, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_LDC_PC_G1"),
    arm(69, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_LDC_PC_G2"),
    arm(70, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_ALU_SB_G0_NC"),
    arm(71, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_ALU_SB_G0"),
    arm(72, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_ALU_SB_G1_NC"),
    arm(73, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_ALU_SB_G1"),
    arm(74, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_ALU_SB_G2"),
    arm(75, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_LDR_SB_G0"),
    arm(76, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_LDR_SB_G1"),
    arm(77, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_LDR_SB_G2"),
    arm(78, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_LDRS_SB_G0"),
    arm(79, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_LDRS_SB_G1"),
    arm(80, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_LDRS_SB_G2"),
    arm(81, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_LDC_SB_G0"),
    arm(82, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_LDC_SB_G1"),
    arm(83, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_LDC_SB_G2"),
    arm(84, 4, 16, 0, 0, DONT, NO_PC, false, 0xffff, "R_ARM_MOVW_BREL_NC"),
    arm(85, 4, 16, 0, 0, BITF, NO_PC, false, 0xffff, "R_ARM_MOVT_BREL"),
    arm(86, 4, 16, 0, 0, DONT, NO_PC, false, 0xffff, "R_ARM_MOVW_BREL"),
    arm(87, 4, 16, 0, 0, DONT, NO_PC, false, 0x40f70ff, "R_ARM_THM_MOVW_BREL_NC"),
    arm(88, 4, 16, 0, 0, BITF, NO_PC, false, 0x40f70ff, "R_ARM_THM_MOVT_BREL"),
    arm(89, 4, 16, 0, 0, DONT, NO_PC, false, 0x40f70ff, "R_ARM_THM_MOVW_BREL"),
    arm(90, 4, 32, 0, 0, BITF, NO_PC, true, W32, W32, NO_SPECIAL, "R_ARM_TLS_GOTDESC"),
    arm(91, 4, 24, 0, 0, DONT, NO_PC, false, 0xffffff, "R_ARM_TLS_CALL"),
    arm(92, 4, 0, 0, 0, DONT, NO_PC, false, 0x0, "R_ARM_TLS_DESCSEQ"),
    arm(93, 4, 24, 0, 0, DONT, NO_PC, false, 0x7ff07ff, "R_ARM_THM_TLS_CALL"),
    arm(94, 4, 32, 0, 0, DONT, NO_PC, false, W32, "R_ARM_PLT32_ABS"),
    arm(95, 4, 32, 0, 0, DONT, NO_PC, false, W32, "R_ARM_GOT_ABS"),
    arm(96, 4, 32, 0, 0, DONT, PC, false, W32, "R_ARM_GOT_PREL"),
    arm(97, 4, 12, 0, 0, BITF, NO_PC, false, 0xfff, "R_ARM_GOT_BREL12"),
    arm(98, 4, 12, 0, 0, BITF, NO_PC, false, 0xfff, "R_ARM_GOTOFF12"),
    empty(99),
    arm(100, 4, 0, 0, 0, DONT, NO_PC, false, 0x0, 0x0, VTABLE, "R_ARM_ZUL_VTENTRY"),
    arm(101, 4, 0, 0, 0, DONT, NO_PC, false, 0x0, 0x0, NO_SPECIAL, "R_ARM_ZUL_VTINHERIT"),
    arm(102, 2, 11, 1, 0, SIGN, PC, false, 0x7ff, "R_ARM_THM_JUMP11"),
    arm(103, 2, 8, 1, 0, SIGN, PC, false, 0xff, "R_ARM_THM_JUMP8"),
    arm(104, 4, 32, 0, 0, BITF, NO_PC, true, W32, W32, NO_SPECIAL, "R_ARM_TLS_GD32"),
    arm(105, 4, 32, 0, 0, BITF, NO_PC, true, W32, "R_ARM_TLS_LDM32"),
    arm(106, 4, 32, 0, 0, BITF, NO_PC, true, W32, "R_ARM_TLS_LDO32"),
    arm(107, 4, 32, 0, 0, BITF, NO_PC, true, W32, W32, NO_SPECIAL, "R_ARM_TLS_IE32"),
    arm(108, 4, 32, 0, 0, BITF, NO_PC, true, W32, W32, NO_SPECIAL, "R_ARM_TLS_LE32"),
    arm(109, 4, 12, 0, 0, BITF, NO_PC, false, 0xfff, "R_ARM_TLS_LDO12"),
    arm(110, 4, 12, 0, 0, BITF, NO_PC, false, 0xfff, "R_ARM_TLS_LE12"),
    arm(111, 4, 12, 0, 0, BITF, NO_PC, false, 0xfff, "R_ARM_TLS_IE12GP"),
    empty(112), empty(113), empty(114), empty(115), empty(116), empty(117), empty(118), empty(119), empty(120),
    empty(121), empty(122), empty(123), empty(124), empty(125), empty(126), empty(127), empty(128),
    arm(129, 2, 0, 0, 0, DONT, NO_PC, false, 0x0, "R_ARM_THM_TLS_DESCSEQ"),
    empty(130), empty(131),
    arm(132, 2, 16, 0, 0, BITF, NO_PC, false, 0x0, "R_ARM_THM_ALU_ABS_G0_NC"),
    arm(133, 2, 16, 0, 0, BITF, NO_PC, false, 0x0, "R_ARM_THM_ALU_ABS_G1_NC"),
    arm(134, 2, 16, 0, 0, BITF, NO_PC, false, 0x0, "R_ARM_THM_ALU_ABS_G2_NC"),
    arm(135, 2, 16, 0, 0, BITF, NO_PC, false, 0x0, "R_ARM_THM_ALU_ABS_G3_NC"),
    arm(136, 2, 16, 0, 0, DONT, PC, false, 0x1f0ffe, "R_ARM_THM_BF16"),
    arm(137, 2, 12, 0, 0, DONT, PC, false, 0x10ffe, "R_ARM_THM_BF12"),
    arm(138, 2, 18, 0, 0, DONT, PC, false, 0x7f0ffe, "R_ARM_THM_BF18"),
}};

constexpr std::array<kov_howto, 8> fdpic_table = {{
    arm(160, 4, 32, 0, 0, BITF, NO_PC, true, W32, "R_ARM_IRELATIVE"),
    arm(161, 4, 32, 0, 0, BITF, NO_PC, false, 0x0, W32, GENERIC, "R_ARM_GOTFUNCDESC"),
    arm(162, 4, 32, 0, 0, BITF, NO_PC, false, 0x0, W32, GENERIC, "R_ARM_GOTOFFFUNCDESC"),
    arm(163, 4, 32, 0, 0, BITF, NO_PC, false, 0x0, W32, GENERIC, "R_ARM_FUNCDESC"),
    arm(164, 4, 64, 0, 0, BITF, NO_PC, false, 0x0, W32, GENERIC, "R_ARM_FUNCDESC_VALUE"),
    arm(165, 4, 32, 0, 0, BITF, NO_PC, false, 0x0, W32, GENERIC, "R_ARM_TLS_GD32_FDPIC"),
    arm(166, 4, 32, 0, 0, BITF, NO_PC, false, 0x0, W32, GENERIC, "R_ARM_TLS_LDM32_FDPIC"),
    arm(167, 4, 32, 0, 0, BITF, NO_PC, false, 0x0, W32, GENERIC, "R_ARM_TLS_IE32_FDPIC"),
}};

constexpr std::array<kov_howto, 4> legacy_table = {{
    arm(252, 1, 0, 0, 0, DONT, NO_PC, false, 0x0, "R_ARM_RREL32"),
    arm(253, 1, 0, 0, 0, DONT, NO_PC, false, 0x0, "R_ARM_RABS32"),
    arm(254, 1, 0, 0, 0, DONT, NO_PC, false, 0x0, "R_ARM_RPC24"),
    arm(255, 1, 0, 0, 0, DONT, NO_PC, false, 0x0, "R_ARM_RBASE"),
}};

constexpr bool rows_in_type_order() {
  for (size_t i = 0; i < main_table.size(); i++)
    if (main_table[i].type != i) return false;
  for (size_t i = 0; i < fdpic_table.size(); i++)
    if (fdpic_table[i].type != 160 + i) return false;
  for (size_t i = 0; i < legacy_table.size(); i++)
    if (legacy_table[i].type != 252 + i) return false;
  return true;
}
static_assert(rows_in_type_order(), "row i of each table describes the table's first type plus i");

constexpr elf_code_type code_map[] = {
    {KOV_RELOC_NONE, 0},
    {KOV_RELOC_ARM_PCREL_BRANCH, 1},
    {KOV_RELOC_ARM_PCREL_CALL, 28},
    {KOV_RELOC_ARM_PCREL_JUMP, 29},
    {KOV_RELOC_ARM_PCREL_BLX, 15},
    {KOV_RELOC_THUMB_PCREL_BLX, 16},
    {KOV_RELOC_32, 2},
    {KOV_RELOC_32_PCREL, 3},
    {KOV_RELOC_8, 8},
    {KOV_RELOC_16, 5},
    {KOV_RELOC_ARM_OFFSET_IMM, 6},
    {KOV_RELOC_ARM_THUMB_OFFSET, 7},
    {KOV_RELOC_THUMB_PCREL_BRANCH25, 30},
    {KOV_RELOC_THUMB_PCREL_BRANCH23, 10},
    {KOV_RELOC_THUMB_PCREL_BRANCH12, 102},
    {KOV_RELOC_THUMB_PCREL_BRANCH20, 51},
    {KOV_RELOC_THUMB_PCREL_BRANCH9, 103},
    {KOV_RELOC_THUMB_PCREL_BRANCH7, 52},
    {KOV_RELOC_ARM_GLOB_DAT, 21},
    {KOV_RELOC_ARM_JUMP_SLOT, 22},
    {KOV_RELOC_ARM_RELATIVE, 23},
    {KOV_RELOC_ARM_GOTOFF, 24},
    {KOV_RELOC_ARM_GOTPC, 25},
    {KOV_RELOC_ARM_GOT_PREL, 96},
    {KOV_RELOC_ARM_GOT32, 26},
    {KOV_RELOC_ARM_PLT32, 27},
    {KOV_RELOC_ARM_TARGET1, 38},
    {KOV_RELOC_ARM_ROSEGREL32, 39},
    {KOV_RELOC_ARM_SBREL32, 9},
    {KOV_RELOC_ARM_PREL31, 42},
    {KOV_RELOC_ARM_TARGET2, 41},
    {KOV_RELOC_ARM_TLS_GOTDESC, 90},
    {KOV_RELOC_ARM_TLS_CALL, 91},
    {KOV_RELOC_ARM_THM_TLS_CALL, 93},
    {KOV_RELOC_ARM_TLS_DESCSEQ, 92},
    {KOV_RELOC_ARM_THM_TLS_DESCSEQ, 129},
    {KOV_RELOC_ARM_TLS_DESC, 13},
    {KOV_RELOC_ARM_TLS_GD32, 104},
    {KOV_RELOC_ARM_TLS_LDO32, 106},
    {KOV_RELOC_ARM_TLS_LDM32, 105},
    {KOV_RELOC_ARM_TLS_DTPMOD32, 17},
    {KOV_RELOC_ARM_TLS_DTPOFF32, 18},
    {KOV_RELOC_ARM_TLS_TPOFF32, 19},
    {KOV_RELOC_ARM_TLS_IE32, 107},
    {KOV_RELOC_ARM_TLS_LE32, 108},
    {KOV_RELOC_ARM_IRELATIVE, 160},
    {KOV_RELOC_ARM_GOTFUNCDESC, 161},
    {KOV_RELOC_ARM_GOTOFFFUNCDESC, 162},
    {KOV_RELOC_ARM_FUNCDESC, 163},
    {KOV_RELOC_ARM_FUNCDESC_VALUE, 164},
    {KOV_RELOC_ARM_TLS_GD32_FDPIC, 165},
    {KOV_RELOC_ARM_TLS_LDM32_FDPIC, 166},
    {KOV_RELOC_ARM_TLS_IE32_FDPIC, 167},
    {KOV_RELOC_VTABLE_INHERIT, 101},
    {KOV_RELOC_VTABLE_ENTRY, 100},
    {KOV_RELOC_ARM_MOVW, 43},
    {KOV_RELOC_ARM_MOVT, 44},
    {KOV_RELOC_ARM_MOVW_PCREL, 45},
    {KOV_RELOC_ARM_MOVT_PCREL, 46},
    {KOV_RELOC_ARM_THUMB_MOVW, 47},
    {KOV_RELOC_ARM_THUMB_MOVT, 48},
    {KOV_RELOC_ARM_THUMB_MOVW_PCREL, 49},
    {KOV_RELOC_ARM_THUMB_MOVT_PCREL, 50},
    {KOV_RELOC_ARM_ALU_PC_G0_NC, 57},
    {KOV_RELOC_ARM_ALU_PC_G0, 58},
    {KOV_RELOC_ARM_ALU_PC_G1_NC, 59},
    {KOV_RELOC_ARM_ALU_PC_G1, 60},
    {KOV_RELOC_ARM_ALU_PC_G2, 61},
    {KOV_RELOC_ARM_LDR_PC_G0, 4},
    {KOV_RELOC_ARM_LDR_PC_G1, 62},
    {KOV_RELOC_ARM_LDR_PC_G2, 63},
    {KOV_RELOC_ARM_LDRS_PC_G0, 64},
    {KOV_RELOC_ARM_LDRS_PC_G1, 65},
    {KOV_RELOC_ARM_LDRS_PC_G2, 66},
    {KOV_RELOC_ARM_LDC_PC_G0, 67},
    {KOV_RELOC_ARM_LDC_PC_G1, 68},
    {KOV_RELOC_ARM_LDC_PC_G2, 69},
    {KOV_RELOC_ARM_ALU_SB_G0_NC, 70},
    {KOV_RELOC_ARM_ALU_SB_G0, 71},
    {KOV_RELOC_ARM_ALU_SB_G1_NC, 72},
    {KOV_RELOC_ARM_ALU_SB_G1, 73},
    {KOV_RELOC_ARM_ALU_SB_G2, 74},
    {KOV_RELOC_ARM_LDR_SB_G0, 75},
    {KOV_RELOC_ARM_LDR_SB_G1, 76},
    {KOV_RELOC_ARM_LDR_SB_G2, 77},
    {KOV_RELOC_ARM_LDRS_SB_G0, 78},
    {KOV_RELOC_ARM_LDRS_SB_G1, 79},
    {KOV_RELOC_ARM_LDRS_SB_G2, 80},
    {KOV_RELOC_ARM_LDC_SB_G0, 81},
    {KOV_RELOC_ARM_LDC_SB_G1, 82},
    {KOV_RELOC_ARM_LDC_SB_G2, 83},
    {KOV_RELOC_ARM_V4BX, 40},
    {KOV_RELOC_ARM_THUMB_ALU_ABS_G0_NC, 132},
    {KOV_RELOC_ARM_THUMB_ALU_ABS_G1_NC, 133},
    {KOV_RELOC_ARM_THUMB_ALU_ABS_G2_NC, 134},
    {KOV_RELOC_ARM_THUMB_ALU_ABS_G3_NC, 135},
    {KOV_RELOC_ARM_THUMB_BF17, 136},
    {KOV_RELOC_ARM_THUMB_BF13, 137},
    {KOV_RELOC_ARM_THUMB_BF19, 138},
};
static_assert(std::size(code_map) == 99, "every code of the map once");

}  // namespace

const kov_howto* elf32_arm_howto_for_type(uint64_t type) {
  if (type < main_table.size()) return &main_table[type];
  if (type >= 160 && type < 160 + fdpic_table.size()) return &fdpic_table[type - 160];
  if (type >= 252 && type < 252 + legacy_table.size()) return &legacy_table[type - 252];
  return nullptr;
}

// A type reserved by the ABI has a row for the link-time code, but no file may use it: such a relocation says
// nothing this library can apply, and is refused like a type without a row.
bool elf32_arm_howto_for_reloc(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record) {
  uint64_t type = elf32_reloc_type(record->r_info);
  const kov_howto* h = elf32_arm_howto_for_type(type);
  if (h == nullptr || h->name == nullptr) return elf_refuse_reloc_type(file, entry, type);
  entry->howto = h;
  return true;
}

const kov_howto* elf32_arm_howto_for_code(kov_file*, kov_reloc_code code) {
  int64_t type = elf_type_of_code(code_map, code);
  return type < 0 ? nullptr : elf32_arm_howto_for_type(static_cast<uint64_t>(type));
}

const kov_howto* elf32_arm_howto_for_name(kov_file*, const char* name) {
  for (std::span<const kov_howto> table : {std::span<const kov_howto>(main_table), std::span<const kov_howto>(fdpic_table),
                                           std::span<const kov_howto>(legacy_table)})
    if (const kov_howto* h = elf_howto_by_name(table, name)) return h;
  return nullptr;
}
