// AArch64 opcode, operand and system-register tables, decoded-instruction records and their accessors.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Bit-field ids (positions in aarch64_bit_fields) that the operand kinds and the decoder name.
enum aarch64_field_id : uint32_t {
  // FLD_NIL is also what the spare slots of an operand description's fields array hold when its
  // initializer names fewer than five fields, because the language fills the rest with zero.
  FLD_NIL = 0,
  FLD_nzcv = 1,
  FLD_cond2 = 2,
  FLD_defgh = 3,
  FLD_abc = 4,
  FLD_imm19 = 5,
  FLD_immhi = 6,
  FLD_immlo = 7,
  FLD_size = 8,
  FLD_vldst_size = 9,
  FLD_op = 10,
  FLD_Q = 11,
  FLD_Rt = 12,
  FLD_Rd = 13,
  FLD_Rn = 14,
  FLD_Rt2 = 15,
  FLD_Ra = 16,
  FLD_op2 = 17,
  FLD_CRm = 18,
  FLD_CRn = 19,
  FLD_op1 = 20,
  FLD_op0 = 21,
  FLD_imm3 = 22,
  FLD_cond = 23,
  FLD_opcode = 24,
  FLD_cmode = 25,
  FLD_asisdlso_opcode = 26,
  FLD_len = 27,
  FLD_Rm = 28,
  FLD_Rs = 29,
  FLD_option = 30,
  FLD_S = 31,
  FLD_hw = 32,
  FLD_opc = 33,
  FLD_opc1 = 34,
  FLD_shift = 35,
  FLD_type = 36,
  FLD_ldst_size = 37,
  FLD_imm6 = 38,
  FLD_imm6_2 = 39,
  FLD_imm4 = 40,
  FLD_imm4_2 = 41,
  FLD_imm4_3 = 42,
  FLD_imm5 = 43,
  FLD_imm7 = 44,
  FLD_imm8 = 45,
  FLD_imm9 = 46,
  FLD_imm12 = 47,
  FLD_imm14 = 48,
  FLD_imm16 = 49,
  FLD_imm16_2 = 50,
  FLD_imm26 = 51,
  FLD_imms = 52,
  FLD_immr = 53,
  FLD_immb = 54,
  FLD_immh = 55,
  FLD_S_imm10 = 56,
  FLD_N = 57,
  FLD_index = 58,
  FLD_index2 = 59,
  FLD_sf = 60,
  FLD_lse_sz = 61,
  FLD_H = 62,
  FLD_L = 63,
  FLD_M = 64,
  FLD_b5 = 65,
  FLD_b40 = 66,
  FLD_scale = 67,
  // The ids stop following one another here. Each number is a row position in aarch64_bit_fields,
  // so an id can only be renumbered together with its row. The largest one named, 126, still fits
  // the 128 rows.
  FLD_SM3_imm2 = 125,
  FLD_uimm6 = 101,
  FLD_rotate1 = 122,
  FLD_rotate2 = 123,
  FLD_rotate3 = 124,
  FLD_sz = 126,
};

// Operand kinds: what one operand of an opcode entry is and how it is encoded.
enum aarch64_opnd : uint32_t {
  // Kind 0 doubles as the filler in an opcode entry's operands array: an entry with two operands
  // leaves the other four slots at zero, which reads as this kind.
  AARCH64_OPND_NIL = 0,
  AARCH64_OPND_Rd = 1,
  AARCH64_OPND_Rn = 2,
  AARCH64_OPND_Rm = 3,
  AARCH64_OPND_Rt = 4,
  AARCH64_OPND_Rt2 = 5,
  AARCH64_OPND_Rt_LS64 = 6,
  AARCH64_OPND_Rt_SP = 7,
  AARCH64_OPND_Rs = 8,
  AARCH64_OPND_Ra = 9,
  AARCH64_OPND_Rt_SYS = 10,
  AARCH64_OPND_Rd_SP = 11,
  AARCH64_OPND_Rn_SP = 12,
  AARCH64_OPND_Rm_SP = 13,
  AARCH64_OPND_PAIRREG = 14,
  AARCH64_OPND_Rm_EXT = 15,
  AARCH64_OPND_Rm_SFT = 16,
  AARCH64_OPND_Fd = 17,
  AARCH64_OPND_Fn = 18,
  AARCH64_OPND_Fm = 19,
  AARCH64_OPND_Fa = 20,
  AARCH64_OPND_Ft = 21,
  AARCH64_OPND_Ft2 = 22,
  AARCH64_OPND_Sd = 23,
  AARCH64_OPND_Sn = 24,
  AARCH64_OPND_Sm = 25,
  AARCH64_OPND_Va = 26,
  AARCH64_OPND_Vd = 27,
  AARCH64_OPND_Vn = 28,
  AARCH64_OPND_Vm = 29,
  AARCH64_OPND_VdD1 = 30,
  AARCH64_OPND_VnD1 = 31,
  AARCH64_OPND_Ed = 32,
  AARCH64_OPND_En = 33,
  AARCH64_OPND_Em = 34,
  AARCH64_OPND_Em16 = 35,
  AARCH64_OPND_LVn = 36,
  AARCH64_OPND_LVt = 37,
  AARCH64_OPND_LVt_AL = 38,
  AARCH64_OPND_LEt = 39,
  AARCH64_OPND_CRn = 40,
  AARCH64_OPND_CRm = 41,
  AARCH64_OPND_IDX = 42,
  AARCH64_OPND_MASK = 43,
  AARCH64_OPND_IMM_VLSL = 44,
  AARCH64_OPND_IMM_VLSR = 45,
  AARCH64_OPND_SIMD_IMM = 46,
  AARCH64_OPND_SIMD_IMM_SFT = 47,
  AARCH64_OPND_SIMD_FPIMM = 48,
  AARCH64_OPND_SHLL_IMM = 49,
  AARCH64_OPND_IMM0 = 50,
  AARCH64_OPND_FPIMM0 = 51,
  AARCH64_OPND_FPIMM = 52,
  AARCH64_OPND_IMMR = 53,
  AARCH64_OPND_IMMS = 54,
  AARCH64_OPND_WIDTH = 55,
  AARCH64_OPND_IMM = 56,
  AARCH64_OPND_IMM_2 = 57,
  AARCH64_OPND_UIMM3_OP1 = 58,
  AARCH64_OPND_UIMM3_OP2 = 59,
  AARCH64_OPND_UIMM4 = 60,
  AARCH64_OPND_UIMM4_ADDG = 61,
  AARCH64_OPND_UIMM7 = 62,
  AARCH64_OPND_UIMM10 = 63,
  AARCH64_OPND_BIT_NUM = 64,
  AARCH64_OPND_EXCEPTION = 65,
  AARCH64_OPND_UNDEFINED = 66,
  AARCH64_OPND_CCMP_IMM = 67,
  AARCH64_OPND_SIMM5 = 68,
  AARCH64_OPND_NZCV = 69,
  AARCH64_OPND_LIMM = 70,
  AARCH64_OPND_AIMM = 71,
  AARCH64_OPND_HALF = 72,
  AARCH64_OPND_FBITS = 73,
  AARCH64_OPND_IMM_MOV = 74,
  AARCH64_OPND_IMM_ROT1 = 75,
  AARCH64_OPND_IMM_ROT2 = 76,
  AARCH64_OPND_IMM_ROT3 = 77,
  AARCH64_OPND_COND = 78,
  AARCH64_OPND_COND1 = 79,
  AARCH64_OPND_ADDR_ADRP = 80,
  AARCH64_OPND_ADDR_PCREL14 = 81,
  AARCH64_OPND_ADDR_PCREL19 = 82,
  AARCH64_OPND_ADDR_PCREL21 = 83,
  AARCH64_OPND_ADDR_PCREL26 = 84,
  AARCH64_OPND_ADDR_SIMPLE = 85,
  AARCH64_OPND_ADDR_REGOFF = 86,
  AARCH64_OPND_ADDR_SIMM7 = 87,
  AARCH64_OPND_ADDR_SIMM9 = 88,
  AARCH64_OPND_ADDR_SIMM9_2 = 89,
  AARCH64_OPND_ADDR_SIMM10 = 90,
  AARCH64_OPND_ADDR_SIMM11 = 91,
  AARCH64_OPND_ADDR_UIMM12 = 92,
  AARCH64_OPND_ADDR_SIMM13 = 93,
  AARCH64_OPND_SIMD_ADDR_SIMPLE = 94,
  AARCH64_OPND_ADDR_OFFSET = 95,
  AARCH64_OPND_SIMD_ADDR_POST = 96,
  AARCH64_OPND_SYSREG = 97,
  AARCH64_OPND_PSTATEFIELD = 98,
  AARCH64_OPND_SYSREG_AT = 99,
  AARCH64_OPND_SYSREG_DC = 100,
  AARCH64_OPND_SYSREG_IC = 101,
  AARCH64_OPND_SYSREG_TLBI = 102,
  AARCH64_OPND_SYSREG_SR = 103,
  AARCH64_OPND_BARRIER = 104,
  AARCH64_OPND_BARRIER_DSB_NXS = 105,
  AARCH64_OPND_BARRIER_ISB = 106,
  AARCH64_OPND_PRFOP = 107,
  AARCH64_OPND_BARRIER_PSB = 108,
  AARCH64_OPND_BTI = 109,
  AARCH64_OPND_SVE_ADDR_RI_S4x16 = 110,
  AARCH64_OPND_SVE_ADDR_RI_S4x32 = 111,
  AARCH64_OPND_SVE_ADDR_RI_S4xVL = 112,
  AARCH64_OPND_SVE_ADDR_RI_S4x2xVL = 113,
  AARCH64_OPND_SVE_ADDR_RI_S4x3xVL = 114,
  AARCH64_OPND_SVE_ADDR_RI_S4x4xVL = 115,
  AARCH64_OPND_SVE_ADDR_RI_S6xVL = 116,
  AARCH64_OPND_SVE_ADDR_RI_S9xVL = 117,
  AARCH64_OPND_SVE_ADDR_RI_U6 = 118,
  AARCH64_OPND_SVE_ADDR_RI_U6x2 = 119,
  AARCH64_OPND_SVE_ADDR_RI_U6x4 = 120,
  AARCH64_OPND_SVE_ADDR_RI_U6x8 = 121,
  AARCH64_OPND_SVE_ADDR_R = 122,
  AARCH64_OPND_SVE_ADDR_RR = 123,
  AARCH64_OPND_SVE_ADDR_RR_LSL1 = 124,
  AARCH64_OPND_SVE_ADDR_RR_LSL2 = 125,
  AARCH64_OPND_SVE_ADDR_RR_LSL3 = 126,
  AARCH64_OPND_SVE_ADDR_RX = 127,
  AARCH64_OPND_SVE_ADDR_RX_LSL1 = 128,
  AARCH64_OPND_SVE_ADDR_RX_LSL2 = 129,
  AARCH64_OPND_SVE_ADDR_RX_LSL3 = 130,
  AARCH64_OPND_SVE_ADDR_ZX = 131,
  AARCH64_OPND_SVE_ADDR_RZ = 132,
  AARCH64_OPND_SVE_ADDR_RZ_LSL1 = 133,
  AARCH64_OPND_SVE_ADDR_RZ_LSL2 = 134,
  AARCH64_OPND_SVE_ADDR_RZ_LSL3 = 135,
  AARCH64_OPND_SVE_ADDR_RZ_XTW_14 = 136,
  AARCH64_OPND_SVE_ADDR_RZ_XTW_22 = 137,
  AARCH64_OPND_SVE_ADDR_RZ_XTW1_14 = 138,
  AARCH64_OPND_SVE_ADDR_RZ_XTW1_22 = 139,
  AARCH64_OPND_SVE_ADDR_RZ_XTW2_14 = 140,
  AARCH64_OPND_SVE_ADDR_RZ_XTW2_22 = 141,
  AARCH64_OPND_SVE_ADDR_RZ_XTW3_14 = 142,
  AARCH64_OPND_SVE_ADDR_RZ_XTW3_22 = 143,
  AARCH64_OPND_SVE_ADDR_ZI_U5 = 144,
  AARCH64_OPND_SVE_ADDR_ZI_U5x2 = 145,
  AARCH64_OPND_SVE_ADDR_ZI_U5x4 = 146,
  AARCH64_OPND_SVE_ADDR_ZI_U5x8 = 147,
  AARCH64_OPND_SVE_ADDR_ZZ_LSL = 148,
  AARCH64_OPND_SVE_ADDR_ZZ_SXTW = 149,
  AARCH64_OPND_SVE_ADDR_ZZ_UXTW = 150,
  AARCH64_OPND_SVE_AIMM = 151,
  AARCH64_OPND_SVE_ASIMM = 152,
  AARCH64_OPND_SVE_FPIMM8 = 153,
  AARCH64_OPND_SVE_I1_HALF_ONE = 154,
  AARCH64_OPND_SVE_I1_HALF_TWO = 155,
  AARCH64_OPND_SVE_I1_ZERO_ONE = 156,
  AARCH64_OPND_SVE_IMM_ROT1 = 157,
  AARCH64_OPND_SVE_IMM_ROT2 = 158,
  AARCH64_OPND_SVE_IMM_ROT3 = 159,
  AARCH64_OPND_SVE_INV_LIMM = 160,
  AARCH64_OPND_SVE_LIMM = 161,
  AARCH64_OPND_SVE_LIMM_MOV = 162,
  AARCH64_OPND_SVE_PATTERN = 163,
  AARCH64_OPND_SVE_PATTERN_SCALED = 164,
  AARCH64_OPND_SVE_PRFOP = 165,
  AARCH64_OPND_SVE_Pd = 166,
  AARCH64_OPND_SVE_Pg3 = 167,
  AARCH64_OPND_SVE_Pg4_5 = 168,
  AARCH64_OPND_SVE_Pg4_10 = 169,
  AARCH64_OPND_SVE_Pg4_16 = 170,
  AARCH64_OPND_SVE_Pm = 171,
  AARCH64_OPND_SVE_Pn = 172,
  AARCH64_OPND_SVE_Pt = 173,
  AARCH64_OPND_SVE_Rm = 174,
  AARCH64_OPND_SVE_Rn_SP = 175,
  AARCH64_OPND_SVE_SHLIMM_PRED = 176,
  AARCH64_OPND_SVE_SHLIMM_UNPRED = 177,
  AARCH64_OPND_SVE_SHLIMM_UNPRED_22 = 178,
  AARCH64_OPND_SVE_SHRIMM_PRED = 179,
  AARCH64_OPND_SVE_SHRIMM_UNPRED = 180,
  AARCH64_OPND_SVE_SHRIMM_UNPRED_22 = 181,
  AARCH64_OPND_SVE_SIMM5 = 182,
  AARCH64_OPND_SVE_SIMM5B = 183,
  AARCH64_OPND_SVE_SIMM6 = 184,
  AARCH64_OPND_SVE_SIMM8 = 185,
  AARCH64_OPND_SVE_UIMM3 = 186,
  AARCH64_OPND_SVE_UIMM7 = 187,
  AARCH64_OPND_SVE_UIMM8 = 188,
  AARCH64_OPND_SVE_UIMM8_53 = 189,
  AARCH64_OPND_SVE_VZn = 190,
  AARCH64_OPND_SVE_Vd = 191,
  AARCH64_OPND_SVE_Vm = 192,
  AARCH64_OPND_SVE_Vn = 193,
  AARCH64_OPND_SVE_Za_5 = 194,
  AARCH64_OPND_SVE_Za_16 = 195,
  AARCH64_OPND_SVE_Zd = 196,
  AARCH64_OPND_SVE_Zm_5 = 197,
  AARCH64_OPND_SVE_Zm_16 = 198,
  AARCH64_OPND_SVE_Zm3_INDEX = 199,
  AARCH64_OPND_SVE_Zm3_22_INDEX = 200,
  AARCH64_OPND_SVE_Zm3_11_INDEX = 201,
  AARCH64_OPND_SVE_Zm4_11_INDEX = 202,
  AARCH64_OPND_SVE_Zm4_INDEX = 203,
  AARCH64_OPND_SVE_Zn = 204,
  AARCH64_OPND_SVE_Zn_INDEX = 205,
  AARCH64_OPND_SVE_ZnxN = 206,
  AARCH64_OPND_SVE_Zt = 207,
  AARCH64_OPND_SVE_ZtxN = 208,
  AARCH64_OPND_TME_UIMM16 = 209,
  AARCH64_OPND_SM3_IMM2 = 210,
  AARCH64_OPND_DUMMY = 211,
  // Sizes aarch64_operands, so valid kinds run from 0 to 211. The numbers are written out by hand,
  // so a new kind needs its own number, a row at that position and a higher count.
  AARCH64_OPND_COUNT = 212,
};

// Operand qualifiers: element size, arrangement or immediate range of an operand.
enum aarch64_opnd_qualifier : uint8_t {
  // The enumerators are numbered by position, and those positions index aarch64_qualifier_table.
  // Inserting one in the middle shifts every later number, so its row must go in at the same
  // place.
  AARCH64_OPND_QLF_NIL,
  AARCH64_OPND_QLF_W,
  AARCH64_OPND_QLF_X,
  AARCH64_OPND_QLF_WSP,
  AARCH64_OPND_QLF_SP,
  // S_B to S_Q stand in order of element size, doubling from 1 to 16 bytes. AARCH64_SCALAR_BY_SIZE
  // repeats that order, so a log2 size of 2 picks S_S, the 4-byte element.
  AARCH64_OPND_QLF_S_B,
  AARCH64_OPND_QLF_S_H,
  AARCH64_OPND_QLF_S_S,
  AARCH64_OPND_QLF_S_D,
  AARCH64_OPND_QLF_S_Q,
  // S_4B and S_2H are scalar names that no plain log2 size selects, and AARCH64_SCALAR_BY_SIZE
  // leaves them out.
  AARCH64_OPND_QLF_S_4B,
  AARCH64_OPND_QLF_S_2H,
  AARCH64_OPND_QLF_V_4B,
  AARCH64_OPND_QLF_V_8B,
  AARCH64_OPND_QLF_V_16B,
  // This enumerator breaks the run that size:Q would follow. Size 1 with Q 0 gives value 2,
  // meaning V_4H, but V_8B + 2 is 13 + 2 = 15, which is V_2H. Going through
  // AARCH64_ARRANGEMENT_BY_VALUE avoids that slip.
  AARCH64_OPND_QLF_V_2H,
  AARCH64_OPND_QLF_V_4H,
  AARCH64_OPND_QLF_V_8H,
  AARCH64_OPND_QLF_V_2S,
  AARCH64_OPND_QLF_V_4S,
  AARCH64_OPND_QLF_V_1D,
  AARCH64_OPND_QLF_V_2D,
  AARCH64_OPND_QLF_V_1Q,
  AARCH64_OPND_QLF_P_Z,
  AARCH64_OPND_QLF_P_M,
  AARCH64_OPND_QLF_imm_tag,
  AARCH64_OPND_QLF_CR,
  AARCH64_OPND_QLF_imm_0_7,
  AARCH64_OPND_QLF_imm_0_15,
  AARCH64_OPND_QLF_imm_0_31,
  AARCH64_OPND_QLF_imm_0_63,
  AARCH64_OPND_QLF_imm_1_32,
  AARCH64_OPND_QLF_imm_1_64,
  AARCH64_OPND_QLF_LSL,
  AARCH64_OPND_QLF_MSL,
  AARCH64_OPND_QLF_RETRIEVING,
  // Comes out as 36, the row count of aarch64_qualifier_table. It must stay below 256, since
  // qualifiers are stored as uint8_t in sequences and decoded operands.
  AARCH64_OPND_QLF_COUNT,
};

// Scalar qualifiers by log2 of the element size, as a size field encodes them.
inline constexpr uint8_t AARCH64_SCALAR_BY_SIZE[] = {AARCH64_OPND_QLF_S_B, AARCH64_OPND_QLF_S_H, AARCH64_OPND_QLF_S_S,
                                                     AARCH64_OPND_QLF_S_D, AARCH64_OPND_QLF_S_Q};
// Vector arrangements by standard value (size:Q), V_2H skipped.
inline constexpr uint8_t AARCH64_ARRANGEMENT_BY_VALUE[] = {
    AARCH64_OPND_QLF_V_8B, AARCH64_OPND_QLF_V_16B, AARCH64_OPND_QLF_V_4H, AARCH64_OPND_QLF_V_8H, AARCH64_OPND_QLF_V_2S,
    AARCH64_OPND_QLF_V_4S, AARCH64_OPND_QLF_V_1D,  AARCH64_OPND_QLF_V_2D, AARCH64_OPND_QLF_V_1Q};

// Coarse grouping of the operand kinds. Each row of aarch64_operands carries one of these in
// op_class, so code can handle a whole family of kinds without listing them.
enum aarch64_operand_class : uint32_t {
  AARCH64_OPND_CLASS_NIL,
  AARCH64_OPND_CLASS_INT_REG,
  AARCH64_OPND_CLASS_MODIFIED_REG,
  AARCH64_OPND_CLASS_FP_REG,
  AARCH64_OPND_CLASS_SIMD_REG,
  AARCH64_OPND_CLASS_SIMD_ELEMENT,
  AARCH64_OPND_CLASS_SISD_REG,
  AARCH64_OPND_CLASS_SIMD_REGLIST,
  AARCH64_OPND_CLASS_SVE_REG,
  AARCH64_OPND_CLASS_PRED_REG,
  AARCH64_OPND_CLASS_ADDRESS,
  AARCH64_OPND_CLASS_IMMEDIATE,
  AARCH64_OPND_CLASS_SYSTEM,
  AARCH64_OPND_CLASS_COND,
};

// Instruction classes; the decoder and the constraint checks single some of them out.
enum aarch64_insn_class : uint32_t {
  // An opcode entry whose iclass is left at zero falls into this class, so zero cannot serve as a
  // "no class" mark.
  AARCH64_CLASS_MISC = 0,
  AARCH64_CLASS_ADDSUB_CARRY = 1,
  AARCH64_CLASS_ADDSUB_EXT = 2,
  AARCH64_CLASS_ADDSUB_IMM = 3,
  AARCH64_CLASS_ADDSUB_SHIFT = 4,
  AARCH64_CLASS_ASIMD_ACROSS = 5,
  AARCH64_CLASS_ASIMD_DIFF = 6,
  AARCH64_CLASS_ASIMD_ELEM = 7,
  AARCH64_CLASS_ASIMD_EXT = 8,
  AARCH64_CLASS_ASIMD_IMM = 9,
  AARCH64_CLASS_ASIMD_INS = 10,
  AARCH64_CLASS_ASIMD_MISC = 11,
  AARCH64_CLASS_ASIMD_PERM = 12,
  AARCH64_CLASS_ASIMD_SAME = 13,
  AARCH64_CLASS_ASIMD_SHIFT = 14,
  AARCH64_CLASS_ASIMD_TBL = 15,
  AARCH64_CLASS_ASISD_DIFF = 16,
  AARCH64_CLASS_ASISD_ELEM = 17,
  AARCH64_CLASS_ASISD_LDST_MULT = 18,
  AARCH64_CLASS_ASISD_LDST_MULT_POST = 19,
  AARCH64_CLASS_ASISD_LDST_ONE = 20,
  AARCH64_CLASS_ASISD_LDST_ONE_POST = 21,
  AARCH64_CLASS_ASISD_MISC = 22,
  AARCH64_CLASS_ASISD_INS = 23,
  AARCH64_CLASS_ASISD_PAIR = 24,
  AARCH64_CLASS_ASISD_SAME = 25,
  AARCH64_CLASS_ASISD_SHIFT = 26,
  AARCH64_CLASS_BITFIELD = 27,
  AARCH64_CLASS_BRANCH_IMM = 28,
  AARCH64_CLASS_BRANCH_REG = 29,
  AARCH64_CLASS_COMPARE_BRANCH = 30,
  AARCH64_CLASS_COND_BRANCH = 31,
  AARCH64_CLASS_CONDCMP_IMM = 32,
  AARCH64_CLASS_CONDCMP_REG = 33,
  AARCH64_CLASS_CONDSEL = 34,
  AARCH64_CLASS_CRYPTO_AES = 35,
  AARCH64_CLASS_CRYPTO_SHA2 = 36,
  AARCH64_CLASS_CRYPTO_SHA3 = 37,
  AARCH64_CLASS_DP_1SRC = 38,
  AARCH64_CLASS_DP_2SRC = 39,
  AARCH64_CLASS_DP_3SRC = 40,
  AARCH64_CLASS_EXCEPTION = 41,
  AARCH64_CLASS_EXTRACT = 42,
  AARCH64_CLASS_FLOAT2FIX = 43,
  AARCH64_CLASS_FLOAT2INT = 44,
  AARCH64_CLASS_FLOAT_CCMP = 45,
  AARCH64_CLASS_FLOAT_CMP = 46,
  AARCH64_CLASS_FLOAT_DP1 = 47,
  AARCH64_CLASS_FLOAT_DP2 = 48,
  AARCH64_CLASS_FLOAT_DP3 = 49,
  AARCH64_CLASS_FLOAT_IMM = 50,
  AARCH64_CLASS_FLOAT_SEL = 51,
  AARCH64_CLASS_LDST_IMM_POST = 52,
  AARCH64_CLASS_LDST_IMM_PRE = 53,
  AARCH64_CLASS_LDST_IMM9 = 54,
  AARCH64_CLASS_LDST_IMM10 = 55,
  AARCH64_CLASS_LDST_POS = 56,
  AARCH64_CLASS_LDST_REGOFF = 57,
  AARCH64_CLASS_LDST_UNPRIV = 58,
  AARCH64_CLASS_LDST_UNSCALED = 59,
  AARCH64_CLASS_LDST_EXCL = 60,
  AARCH64_CLASS_LDST_NAPAIR = 61,
  AARCH64_CLASS_LDST_PAIR_OFF = 62,
  AARCH64_CLASS_LDST_PAIR_INDEXED = 63,
  AARCH64_CLASS_LOADLIT = 64,
  AARCH64_CLASS_LOG_IMM = 65,
  AARCH64_CLASS_LOG_SHIFT = 66,
  AARCH64_CLASS_LSE_ATOMIC = 67,
  AARCH64_CLASS_MOVEWIDE = 68,
  AARCH64_CLASS_PCRELADDR = 69,
  AARCH64_CLASS_SYSTEM = 70,
  AARCH64_CLASS_SVE_CPY = 71,
  AARCH64_CLASS_SVE_INDEX = 72,
  AARCH64_CLASS_SVE_LIMM = 73,
  AARCH64_CLASS_SVE_MISC = 74,
  AARCH64_CLASS_SVE_MOVPRFX = 75,
  AARCH64_CLASS_SVE_PRED_ZM = 76,
  AARCH64_CLASS_SVE_SHIFT_PRED = 77,
  AARCH64_CLASS_SVE_SHIFT_UNPRED = 78,
  AARCH64_CLASS_SVE_SIZE_BHS = 79,
  AARCH64_CLASS_SVE_SIZE_BHSD = 80,
  AARCH64_CLASS_SVE_SIZE_HSD = 81,
  AARCH64_CLASS_SVE_SIZE_HSD2 = 82,
  AARCH64_CLASS_SVE_SIZE_SD = 83,
  AARCH64_CLASS_SVE_SIZE_BH = 84,
  AARCH64_CLASS_SVE_SIZE_SD2 = 85,
  AARCH64_CLASS_SVE_SIZE_13 = 86,
  AARCH64_CLASS_SVE_SHIFT_TSZ_HSD = 87,
  AARCH64_CLASS_SVE_SHIFT_TSZ_BHSD = 88,
  AARCH64_CLASS_SVE_SIZE_TSZ_BHS = 89,
  AARCH64_CLASS_TESTBRANCH = 90,
  AARCH64_CLASS_CRYPTO_SM3 = 91,
  AARCH64_CLASS_CRYPTO_SM4 = 92,
  AARCH64_CLASS_DOTPRODUCT = 93,
  AARCH64_CLASS_BFLOAT16 = 94,
};

// Operation ids of the entries that decoding or alias selection singles out.
enum aarch64_op : uint32_t {
  // Entries that need no singling out keep op at zero, so this id does not identify one particular
  // entry.
  OP_NONE = 0,
  // Only the first id of this run is numbered, and the rest count up from it to OP_PRFM_POS at 12.
  // An id added inside the run would silently share the value of OP_STURB, because C++ accepts
  // duplicate enumerator values.
  OP_STRB_POS = 1, OP_LDRB_POS, OP_LDRSB_POS, OP_STRH_POS, OP_LDRH_POS, OP_LDRSH_POS, OP_STR_POS, OP_LDR_POS,
  OP_STRF_POS, OP_LDRF_POS, OP_LDRSW_POS, OP_PRFM_POS,
  // This run lists its accesses in the same order as the _POS run, exactly 12 higher: OP_STR_POS
  // is 7 and OP_STUR is 19. Keep both runs in step if either changes.
  OP_STURB = 13, OP_LDURB, OP_LDURSB, OP_STURH, OP_LDURH, OP_LDURSH, OP_STUR, OP_LDUR, OP_STURV, OP_LDURV,
  OP_LDURSW, OP_PRFUM,
  OP_LDR_LIT = 25, OP_LDRV_LIT, OP_LDRSW_LIT, OP_PRFM_LIT,
  OP_ADD = 29, OP_B = 30, OP_BL = 31,
  OP_MOVN = 32, OP_MOVZ = 33, OP_MOVK = 34,
  OP_MOV_IMM_LOG = 35, OP_MOV_IMM_WIDE = 36, OP_MOV_IMM_WIDEN = 37, OP_MOV_V = 38,
  OP_ASR_IMM = 39, OP_LSR_IMM = 40, OP_LSL_IMM = 41, OP_BIC = 42,
  OP_UBFX = 43, OP_BFXIL = 44, OP_SBFX = 45, OP_SBFIZ = 46, OP_BFI = 47, OP_BFC = 48, OP_UBFIZ = 49,
  OP_UXTB = 50, OP_UXTH = 51, OP_UXTW = 52,
  OP_CINC = 53, OP_CINV = 54, OP_CNEG = 55, OP_CSET = 56, OP_CSETM = 57,
  OP_FCVT = 58, OP_FCVTN = 59, OP_FCVTN2 = 60, OP_FCVTL = 61, OP_FCVTL2 = 62, OP_FCVTXN_S = 63,
  OP_ROR_IMM = 64, OP_SXTL = 65, OP_SXTL2 = 66, OP_UXTL = 67, OP_UXTL2 = 68,
  OP_MOV_P_P = 69, OP_MOV_Z_P_Z = 70, OP_MOV_Z_V = 71, OP_MOV_Z_Z = 72, OP_MOV_Z_Zi = 73, OP_MOV_P_P_M = 74,
  OP_MOVS_P_P = 75, OP_MOVS_P_P_Z = 76, OP_MOV_P_P_Z = 77, OP_NOTS_P_P_P_Z = 78, OP_NOT_P_P_P_Z = 79,
  OP_FCMLA_ELEM = 80,
  // One past the highest id, 80. Raise it when an id is added at the end.
  OP_COUNT = 81,
};

// Opcode flags.
inline constexpr uint64_t OPC_ALIAS = 1u << 0;
inline constexpr uint64_t OPC_HAS_ALIAS = 1u << 1;
// The flags word mixes single bits with small packed numbers. The priority takes bits 2 and 3,
// directly below OPC_COND at bit 4.
inline constexpr uint64_t OPC_PRIORITY_SHIFT = 2;
// Bits 4 to 11, from here to OPC_LDS_SIZE, are all part of OPC_SPECIAL_DECODE, together with
// OPC_MISC, OPC_N and OPC_LSE_SZ. That mask is a literal, so a new flag needing special decoding
// has to be added to it by hand.
inline constexpr uint64_t OPC_COND = 1u << 4;
inline constexpr uint64_t OPC_SF = 1u << 5;
inline constexpr uint64_t OPC_SIZEQ = 1u << 6;
inline constexpr uint64_t OPC_FPTYPE = 1u << 7;
inline constexpr uint64_t OPC_SSIZE = 1u << 8;
inline constexpr uint64_t OPC_T = 1u << 9;
inline constexpr uint64_t OPC_GPRSIZE_IN_Q = 1u << 10;
inline constexpr uint64_t OPC_LDS_SIZE = 1u << 11;
// Bits 12 to 14 hold the optional operand's index plus one, and bits 15 to 19 its default value.
// The extra one lets an all-zero field mean that no operand is optional.
inline constexpr uint64_t OPC_OPTIONAL_SHIFT = 12;
inline constexpr uint64_t OPC_DEFAULT_SHIFT = 15;
inline constexpr uint64_t OPC_CONVERT = 1u << 20;
inline constexpr uint64_t OPC_PSEUDO = 1u << 21;
inline constexpr uint64_t OPC_MISC = 1u << 22;
inline constexpr uint64_t OPC_N = 1u << 23;
// The register count takes bits 24 to 26, just below OPC_LSE_SZ.
inline constexpr uint64_t OPC_OD_SHIFT = 24;
inline constexpr uint64_t OPC_LSE_SZ = 1u << 27;
inline constexpr uint64_t OPC_STRICT = 1u << 28;
inline constexpr uint64_t OPC_SYS_READ = 1u << 29;
inline constexpr uint64_t OPC_SYS_WRITE = 1u << 30;
// The u suffix matters here: the unsigned value widens to 64 bits with the upper half clear, while
// a negative int would spread its sign across bits 32 to 63.
inline constexpr uint64_t OPC_SCAN = 1u << 31;
// The flags that call for instruction-specific decoding steps.
inline constexpr uint64_t OPC_SPECIAL_DECODE = 0x8c00ff0;

// The argument is not masked, so it must be 0 to 3. A 4 would land on bit 4 and read as OPC_COND.
constexpr uint64_t opc_priority(unsigned p) { return uint64_t{p} << OPC_PRIORITY_SHIFT; }
// The single optional operand (index) and the value it has when omitted.
constexpr uint64_t opc_optional(unsigned index, unsigned default_value) {
  // opc_optional(1, 31) gives 2 << 12 | 31 << 15 = 0xfa000, from which the getters read back index
  // 1 and default 31. A default above 31 would spill into OPC_CONVERT, and an index above 6 would
  // run into the default's bits.
  return (uint64_t{index + 1} << OPC_OPTIONAL_SHIFT) | (uint64_t{default_value} << OPC_DEFAULT_SHIFT);
}
// Registers in the entry's register list.
constexpr uint64_t opc_od(unsigned n) { return uint64_t{n} << OPC_OD_SHIFT; }

// Reads back what opc_priority packed. Flags with no priority set give 0.
constexpr unsigned opc_get_priority(uint64_t flags) { return (flags >> OPC_PRIORITY_SHIFT) & 3; }
// Undoes the plus one of opc_optional. The cast to int comes before the subtraction, so flags
// without an optional operand yield -1 and not a huge unsigned number.
constexpr int opc_get_optional_index(uint64_t flags) { return static_cast<int>((flags >> OPC_OPTIONAL_SHIFT) & 7) - 1; }
// A result of 0 can mean either a default of zero or no optional operand at all, so check
// opc_get_optional_index first.
constexpr int64_t opc_get_default(uint64_t flags) { return (flags >> OPC_DEFAULT_SHIFT) & 0x1f; }
// Three bits, so the range is 0 to 7, and 0 means the entry gives no register count.
constexpr unsigned opc_get_od(uint64_t flags) { return (flags >> OPC_OD_SHIFT) & 7; }

// Constraint bits.
inline constexpr uint32_t CONSTRAINT_MOVPRFX = 1u << 0;
inline constexpr uint32_t CONSTRAINT_MAX_ELEM = 1u << 1;

// Operand-kind flags.
inline constexpr uint32_t OPD_F_HAS_ENCODER = 0x1;
inline constexpr uint32_t OPD_F_HAS_DECODER = 0x2;
inline constexpr uint32_t OPD_F_SIGN_EXTEND = 0x4;
inline constexpr uint32_t OPD_F_SCALE_BY_4 = 0x8;
// Register number 31 means either the stack pointer or the zero register in AArch64, depending on
// the operand. The number alone cannot settle it, so the operand kind has to carry this bit.
inline constexpr uint32_t OPD_F_SP_ALLOWED = 0x10;
// Bits 5 to 7 form a number from 0 to 7 in the middle of the single-bit flags. Flags of 0x62, for
// instance, hold the decoder bit 0x2 and the number 3.
inline constexpr uint32_t OPD_F_DEFAULT_SHIFT = 5;
inline constexpr uint32_t OPD_F_DEFAULT_MASK = 0x7u << OPD_F_DEFAULT_SHIFT;
inline constexpr uint32_t OPD_F_NO_ZR = 0x100;
inline constexpr uint32_t OPD_F_SCALE_BY_16 = 0x200;
// The small number an operand kind carries in its flags (a scale, a shift amount or a register count).
constexpr uint32_t opd_get_default(uint32_t flags) { return (flags & OPD_F_DEFAULT_MASK) >> OPD_F_DEFAULT_SHIFT; }

// Bits hi..lo of an instruction word, as the encoding diagrams number them.
constexpr uint32_t aarch64_word_bits(uint32_t word, unsigned hi, unsigned lo) {
  // Bits 23..22 are moved down by 22 and masked with 3. hi must not be below lo, and the span must
  // be under 32 bits, since shifting a 32-bit one by 32 is undefined in C++.
  return (word >> lo) & ((1u << (hi - lo + 1)) - 1);
}

// Feature bits that gate table entries and registers.
inline constexpr uint64_t feature(unsigned bit) { return uint64_t{1} << bit; }

// System register flags.
inline constexpr uint32_t SYSREG_F_DEPRECATED = 0x1;
inline constexpr uint32_t SYSREG_F_ARCHEXT = 0x2;
inline constexpr uint32_t SYSREG_F_HASXT = 0x4;
// Read-only and write-only are two bits and not one two-way switch, so a register with neither set
// carries no limit on direction.
inline constexpr uint32_t SYSREG_F_READ_ONLY = 0x8;
inline constexpr uint32_t SYSREG_F_WRITE_ONLY = 0x10;

// Verifier and sequence-check answers.
enum aarch64_check_result : int {
  // Success is zero, so a result used directly as a condition is true on failure.
  ERR_OK = 0,
  ERR_UNDEFINED = 1,
  ERR_UNPREDICTABLE = 2,
  ERR_NYI = 3,
  ERR_VFI = 4,
};

// The order follows the encodings. The shift field counts LSL 0, LSR 1, ASR 2, ROR 3, so the kind
// is AARCH64_MOD_LSL minus the field: 1 gives 5 - 1 = 4, LSR. The extend option counts up from
// UXTB: 2 gives 6 + 2 = 8, UXTW. There are 16 kinds, matching the 16 rows of
// aarch64_operand_modifiers.
enum aarch64_modifier_kind : uint32_t {
  AARCH64_MOD_NONE,
  AARCH64_MOD_MSL,
  AARCH64_MOD_ROR,
  AARCH64_MOD_ASR,
  AARCH64_MOD_LSR,
  AARCH64_MOD_LSL,
  AARCH64_MOD_UXTB,
  AARCH64_MOD_UXTH,
  AARCH64_MOD_UXTW,
  AARCH64_MOD_UXTX,
  AARCH64_MOD_SXTB,
  AARCH64_MOD_SXTH,
  AARCH64_MOD_SXTW,
  AARCH64_MOD_SXTX,
  AARCH64_MOD_MUL,
  AARCH64_MOD_MUL_VL,
};

// Common row shape of the modifier, barrier, hint and prefetch tables. Decoded operands hold
// pointers to this type and not copies, so what they point at has to outlive them.
struct aarch64_name_value {
  const char* name;
  uint32_t value;
};

// A condition can have several spellings, such as cs and hs for the same encoding. Slots that an
// initializer leaves out are null, so test a name before printing it.
struct aarch64_condition_entry {
  std::array<const char*, 4> names;
  uint32_t value;
};

// Used for pstate fields as well as system registers. The features member holds bits made by
// feature().
struct aarch64_system_register {
  const char* name;
  uint32_t value;
  uint32_t flags;
  uint64_t features;
};

// Unlike aarch64_system_register, this row has no feature mask, which is why
// aarch64_sys_op_supported takes op_features as a separate argument.
struct aarch64_system_op {
  const char* name;
  uint32_t value;
  uint32_t flags;
};

struct aarch64_operand_desc {
  aarch64_operand_class op_class;
  const char* name;
  uint32_t flags;
  // Ids from aarch64_field_id, for operands whose value is scattered over the word. An adr offset,
  // for example, joins the 19 bits of immhi with the 2 bits of immlo.
  std::array<uint32_t, 5> fields;
  const char* desc;
};

// kind decides how the numbers are read. For an operand variant such as V_4S they are size 4,
// count 4 and standard value 5, while for the range 0 to 31 data0 is 0 and data1 is 31. Check kind
// before treating data0 as a size.
struct aarch64_qualifier_desc {
  uint32_t data0;  // element size, or the lower bound of a range
  uint32_t data1;  // element count, or the upper bound
  uint32_t data2;  // standard encoding value
  const char* desc;
  uint32_t kind;  // 0 none, 1 operand variant, 2 value in range
};

// lsb counts from bit 0, the lowest bit of the word, so an lsb of 5 with a width of 5 covers bits
// 9..5.
struct aarch64_bit_field {
  uint32_t lsb;
  uint32_t width;
};

using aarch64_qualifier_seq = std::array<uint8_t, 6>;
using aarch64_qualifier_list = std::array<aarch64_qualifier_seq, 10>;

// These declarations break a cycle: an opcode entry stores a verifier pointer whose signature
// names the decoded instruction, and the decoded instruction points back to its opcode entry.
struct aarch64_decoded_insn;
struct aarch64_operand_error_detail;
struct aarch64_insn_sequence;
struct aarch64_opcode_entry;

using aarch64_verifier_fn = int (*)(const aarch64_decoded_insn* inst, uint32_t word, uint64_t pc, bool encoding,
                                    aarch64_operand_error_detail* detail, aarch64_insn_sequence* sequence);

// One row of the opcode table. The operands array and each sequence in qualifiers_list are
// parallel: position i in both describes operand i, so reordering operands means reordering every
// sequence too.
struct aarch64_opcode_entry {
  const char* name;
  // opcode holds the fixed bits and mask says which bits are fixed. A word fits when word & mask
  // equals opcode, so opcode must have no bit set outside mask.
  uint32_t opcode;
  uint32_t mask;
  uint32_t iclass;
  uint32_t op;
  uint64_t features;
  std::array<uint32_t, 6> operands;
  // Up to ten allowed combinations. A sequence counts as a whole: if the choices are W,W and X,X,
  // then W,X is not allowed even though each qualifier appears in its column. Unused rows are
  // zero, the same as AARCH64_OPND_QLF_NIL throughout.
  aarch64_qualifier_list qualifiers_list;
  uint64_t flags;
  uint32_t constraints;
  uint8_t tied_operand;
  // aarch64_verify_ldpsw, aarch64_verify_elem_size and aarch64_check_sequence_constraints all have
  // this signature, so a change to aarch64_verifier_fn has to reach all three.
  aarch64_verifier_fn verifier;
};

// The parts are separate structs and not a union, so filling one leaves the others as they were.
// type tells which part applies, and a reused record has to be cleared if old values must not
// linger.
struct aarch64_decoded_operand {
  aarch64_opnd type;
  uint8_t qualifier;
  int32_t idx;
  struct {
    // 31 is ambiguous here, being the stack pointer or a zero register. Ask
    // aarch64_is_stack_pointer_operand or aarch64_is_zero_register_operand before naming it.
    uint32_t regno;
  } reg;
  struct {
    uint32_t regno;
    int64_t index;
  } reglane;
  struct {
    // Register lists wrap in AArch64: two registers starting at 31 are 31 and 0, so later numbers
    // must be taken modulo 32.
    uint32_t first_regno;
    uint32_t num_regs;
    // Lane 0 is a real lane, so a zero index cannot show that the list has none. This flag does.
    bool has_index;
    int64_t index;
  } reglist;
  struct {
    int64_t value;
    bool is_fp;
  } imm;
  struct {
    uint32_t base_regno;
    struct {
      // Only 32 bits wide, unlike the 64-bit immediates. A 26-bit branch offset times 4 needs 28
      // bits and fits, but adrp's 21-bit page count times 4096 needs 33 and does not.
      int32_t imm;
      uint32_t regno;
      // Chooses between the two members above it: regno when true, imm when false. Register 0 and
      // offset 0 are both valid, so neither value can stand for "unused".
      bool is_reg;
    } offset;
    bool pcrel;
    // Kept apart from the index flags because a base can be used without being changed: [x0, #8]
    // leaves x0 alone, while [x0, #8]! and [x0], #8 both update it.
    bool writeback;
    bool preind;
    bool postind;
  } addr;
  const aarch64_condition_entry* cond;
  struct {
    // The register is recorded by value and flags, not by a pointer to its table row, so an
    // encoding that has no row can still be represented.
    uint32_t value;
    uint32_t flags;
  } sysreg;
  uint32_t pstatefield;
  const aarch64_system_op* sysins_op;
  const aarch64_name_value* barrier;
  const aarch64_name_value* hint_option;
  const aarch64_name_value* prfop;
  struct {
    aarch64_modifier_kind kind;
    bool operator_present;
    // An amount of 0 may be written out or left out, and the number itself looks the same in both
    // cases, so presence is tracked separately.
    bool amount_present;
    int64_t amount;
  } shifter;
  bool skip;
  bool present;
};

// operands[i] goes with opcode->operands[i] and with position i of a qualifier sequence. Changing
// opcode alone, as when moving to an alias, leaves the operands describing the old entry until
// they are converted too.
struct aarch64_decoded_insn {
  uint32_t value;
  const aarch64_opcode_entry* opcode;
  // A condition belonging to the instruction itself, as in b.eq, as opposed to the cond member of
  // an operand, as in csel.
  const aarch64_condition_entry* cond;
  aarch64_decoded_operand operands[6];
};

struct aarch64_operand_error_detail {
  uint32_t kind;
  int32_t index;
  const char* error;
  uint32_t data[3];
  bool non_fatal;
};

// The state that ties an SVE movprfx to the instruction after it.
struct aarch64_insn_sequence {
  // Plain pointers with separate counts, so copying the struct shares the same instruction records
  // and does not duplicate them.
  aarch64_decoded_insn* instr;
  aarch64_decoded_insn* current_insns;
  int num_added_insns;
  int num_allocated_insns;
};

// The tables.
extern const aarch64_opcode_entry aarch64_opcode_table[];
// aarch64_opcode_table is declared without a bound, so sizeof cannot measure it through this
// header. Loops need this count or the end entry.
extern const uint32_t aarch64_opcode_table_size;  // entries before the all-zero end entry
// Indexed directly by operand kind. AARCH64_OPND_COUNT itself is already out of range.
extern const aarch64_operand_desc aarch64_operands[AARCH64_OPND_COUNT];
extern const aarch64_qualifier_desc aarch64_qualifier_table[AARCH64_OPND_QLF_COUNT];
// Sixteen rows because a condition is a 4-bit field.
extern const aarch64_condition_entry aarch64_condition_table[16];
extern const aarch64_name_value aarch64_operand_modifiers[16];
extern const aarch64_name_value aarch64_barrier_options[16];
extern const aarch64_name_value aarch64_barrier_dsb_nxs_options[4];
extern const aarch64_name_value aarch64_hint_options[6];
// Thirty-two rows because the prefetch operation takes the 5 bits that name the Rt register in
// other loads.
extern const aarch64_name_value aarch64_prefetch_ops[32];
extern const char* const aarch64_sve_pattern_array[32];
extern const char* const aarch64_sve_prfop_array[16];
// This table and the six after it are declared without a bound and have no companion size
// constant, so sizeof does not work on them here.
extern const aarch64_system_register aarch64_system_registers[];
extern const aarch64_system_register aarch64_pstatefields[];
extern const aarch64_system_op aarch64_ic_ops[];
extern const aarch64_system_op aarch64_dc_ops[];
extern const aarch64_system_op aarch64_at_ops[];
extern const aarch64_system_op aarch64_tlbi_ops[];
extern const aarch64_system_op aarch64_sr_ops[];
extern const aarch64_bit_field aarch64_bit_fields[128];
// The last index is the register number. The number alone does not give a name: 0 may be w0 or x0,
// and 31 may be a zero register or a stack pointer, and those two choices make four sets.
extern const std::array<std::array<const char*, 32>, 4> aarch64_int_register_names;
extern const std::array<std::array<const char*, 32>, 2> aarch64_sve_address_register_names;

// Accessors.
aarch64_operand_class aarch64_get_operand_class(uint32_t kind);
const char* aarch64_get_operand_name(uint32_t kind);
const char* aarch64_get_operand_desc(uint32_t kind);
// Element size and count, like the standard value, exist only for qualifiers that are operand
// variants. In a range qualifier the same columns hold the bounds.
uint32_t aarch64_get_qualifier_elem_size(uint8_t qualifier);
uint32_t aarch64_get_qualifier_nelem(uint8_t qualifier);
uint32_t aarch64_get_qualifier_standard_value(uint8_t qualifier);
const char* aarch64_get_qualifier_text(uint8_t qualifier);
bool aarch64_is_vector_qualifier(uint8_t qualifier);
bool aarch64_is_scalar_qualifier(uint8_t qualifier);
const aarch64_condition_entry* aarch64_condition_from_value(uint32_t value);
// In the encoding, conditions pair up by their low bit: eq is 0 and ne is 1. The last pair, 14 and
// 15, has no true opposite, since both mean always.
const aarch64_condition_entry* aarch64_inverted_condition(const aarch64_condition_entry* cond);
aarch64_modifier_kind aarch64_modifier_kind_of(const aarch64_name_value* entry);
uint32_t aarch64_modifier_value(aarch64_modifier_kind kind);
// is_extend is needed because shifts and extends reuse the same numbers: 2 is ASR as a shift but
// UXTW as an extend.
aarch64_modifier_kind aarch64_modifier_from_value(uint32_t value, bool is_extend);
// The eight extend kinds sit together, from UXTB at 6 to SXTX at 13, so keep them contiguous when
// adding kinds.
bool aarch64_is_extend_modifier(aarch64_modifier_kind kind);
bool aarch64_is_stack_pointer_operand(const aarch64_decoded_operand* operand);
bool aarch64_is_zero_register_operand(const aarch64_decoded_operand* operand);
int aarch64_num_of_operands(const aarch64_opcode_entry* entry);
int aarch64_find_operand_index(const std::array<uint32_t, 6>& kinds, uint32_t kind);
bool aarch64_opcode_has_repeated_operand(const aarch64_opcode_entry* entry);
int aarch64_sizeq_operand_index(const aarch64_opcode_entry* entry);
// Works from one operand to another through the allowed sequences. With W,W and X,X allowed,
// knowing X at index 0 points to X at index 1.
uint8_t aarch64_expected_qualifier(const aarch64_qualifier_list& sequences, uint8_t known, int known_index,
                                   int wanted_index);
const aarch64_opcode_entry* aarch64_switch_opcode(aarch64_decoded_insn* inst, const aarch64_opcode_entry* entry);
bool aarch64_sysreg_deprecated(uint32_t flags);
bool aarch64_pstatefield_supported(uint64_t features, const aarch64_system_register* field);
bool aarch64_sys_op_has_register(const aarch64_system_op* op);
bool aarch64_sys_op_supported(uint64_t features, const char* name, uint32_t value, uint32_t flags,
                              uint64_t op_features);
uint32_t aarch64_field_total_width(uint32_t kind);
// log2 of an element or access size of 1 to 16 bytes.
uint32_t aarch64_log2_size(uint32_t size);

// Constraints and verifiers.
int aarch64_match_operand_qualifiers(aarch64_decoded_insn* inst, aarch64_operand_error_detail* detail);
int aarch64_find_best_qualifier_match(const aarch64_decoded_insn* inst, const aarch64_qualifier_list& sequences,
                                      int stop, aarch64_qualifier_seq* result);
// A wide constant is one 16-bit chunk at a multiple of 16 with zeros elsewhere: 0x12340000 is
// 0x1234 shifted by 16. With is32 only the shifts 0 and 16 are possible.
bool aarch64_is_wide_constant(uint64_t value, bool is32, unsigned* shift);
// A logical immediate is a rotated run of ones repeated across the register, as in
// 0x00ff00ff00ff00ff. All zeros and all ones have no encoding.
bool aarch64_is_logical_immediate(uint64_t value, int esize, uint64_t* encoding);
// Packs eight bytes, each 0x00 or 0xff, into one bit apiece: 0xff000000000000ff becomes 0x81.
// Masks take 0 to 255, so int leaves negative values free for input of another form.
int aarch64_shrink_byte_mask(uint64_t value);
bool aarch64_sve_mov_immediate_ok(int64_t value, int esize);
int aarch64_verify_ldpsw(const aarch64_decoded_insn* inst, uint32_t word, uint64_t pc, bool encoding,
                         aarch64_operand_error_detail* detail, aarch64_insn_sequence* sequence);
int aarch64_verify_elem_size(const aarch64_decoded_insn* inst, uint32_t word, uint64_t pc, bool encoding,
                             aarch64_operand_error_detail* detail, aarch64_insn_sequence* sequence);
// inst is const but sequence is not, because what one instruction leaves behind bears on the next.
// Instructions therefore have to be passed in program order.
int aarch64_check_sequence_constraints(const aarch64_decoded_insn* inst, uint32_t word, uint64_t pc, bool encoding,
                                       aarch64_operand_error_detail* detail, aarch64_insn_sequence* sequence);
void aarch64_reset_insn_sequence(const aarch64_decoded_insn* inst, aarch64_insn_sequence* sequence);

// Extraction.
uint32_t aarch64_field_value(uint32_t field_id, uint32_t word);
// Here the word comes first, while aarch64_field_value takes the field id first. Both arguments
// are uint32_t, so swapping them compiles without complaint.
uint32_t aarch64_extract_fields(uint32_t word, uint32_t mask, std::initializer_list<uint32_t> fields);
// Can fail because some bit patterns are reserved. N = 1, immr = 0, imms = 7 describes a run of
// eight ones in a 64-bit element, 0xff.
bool aarch64_decode_logical_immediate(uint32_t esize, uint32_t value, uint64_t* result);
// The whole instruction is passed along with the word because the meaning of one operand can
// depend on the opcode or on operands already filled in.
bool aarch64_extract_operand_by_kind(const aarch64_operand_desc* kind, aarch64_decoded_operand* operand,
                                     uint32_t word, const aarch64_decoded_insn* inst,
                                     aarch64_operand_error_detail* detail);

// Decoding.
const aarch64_opcode_entry* aarch64_first_candidate_opcode(uint32_t word);
const aarch64_opcode_entry* aarch64_next_candidate_opcode(const aarch64_opcode_entry* entry);
int aarch64_decode_with_opcode(const aarch64_opcode_entry* entry, uint32_t word, aarch64_decoded_insn* inst,
                               bool no_aliases, aarch64_operand_error_detail* detail);
// Works on inst in place, so a caller that also needs the original form must copy it first.
// aarch64_feature_set has to be in place before this runs.
void aarch64_choose_alias(aarch64_decoded_insn* inst, aarch64_operand_error_detail* detail);
const aarch64_opcode_entry* aarch64_first_alias(const aarch64_opcode_entry* entry);
const aarch64_opcode_entry* aarch64_next_alias_in_chain(const aarch64_opcode_entry* member);
// With no_aliases set the result keeps the underlying instruction, for example orr where the
// preferred form would be mov.
int aarch64_decode_word(uint32_t word, aarch64_decoded_insn* inst, bool no_aliases,
                        aarch64_operand_error_detail* detail);
const aarch64_opcode_entry* aarch64_opcode_for_op(uint32_t op);

// Printing.
void aarch64_format_operand(char* buffer, size_t size, uint64_t pc, const aarch64_opcode_entry* opcode,
                            const aarch64_decoded_operand* operands, int index, int* pcrel, uint64_t* address,
                            const char** note, uint64_t features);
// The 8 bits are a sign, a 3-bit exponent and a 4-bit fraction. 0x70 stands for 1.0, which is
// 0x3f800000 in single precision and 0x3ff0000000000000 in double.
uint64_t aarch64_expand_fp_imm(int size, uint32_t imm8);

// The feature set chosen by the front end, read when choosing an alias.
extern uint64_t aarch64_feature_set;
