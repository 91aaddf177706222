// AArch64 constant tables (operands, qualifiers, conditions, name tables, bit fields) and their accessors.
#include <cstring>

#include "opcodes/aarch64-opc.h"
#include "opcodes/dis-report.h"

// Rows are looked up directly by operand kind, so their order must follow the operand enumeration;
// a row inserted on one side alone shifts every later lookup. Field lists hold indices into
// aarch64_bit_fields, and many SVE rows write them as plain numbers: {80, 81} selects entries {5,
// 5} and {16, 5}, five bits from bit 5 and five from bit 16. The number packed at
// OPD_F_DEFAULT_SHIFT has no single meaning: S4x16 carries 4 and U6x8 carries 3, both base-2
// logarithms of the scale, while S4x2xVL, S4x3xVL and S4x4xVL carry 1, 2 and 3, the multiple less
// one.
const aarch64_operand_desc aarch64_operands[AARCH64_OPND_COUNT] = {
    {AARCH64_OPND_CLASS_NIL, "", 0, {}, "<none>"},
    {AARCH64_OPND_CLASS_INT_REG, "Rd", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rd}, "Rd"},
    {AARCH64_OPND_CLASS_INT_REG, "Rn", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rn}, "Rn"},
    {AARCH64_OPND_CLASS_INT_REG, "Rm", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rm}, "Rm"},
    {AARCH64_OPND_CLASS_INT_REG, "Rt", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rt}, "Rt"},
    {AARCH64_OPND_CLASS_INT_REG, "Rt2", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rt2}, "Rt2"},
    {AARCH64_OPND_CLASS_INT_REG, "Rt_LS64", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rt}, "Rt LS64"},
    {AARCH64_OPND_CLASS_INT_REG, "Rt_SP", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | OPD_F_SP_ALLOWED, {FLD_Rt}, "Rt SP"},
    {AARCH64_OPND_CLASS_INT_REG, "Rs", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rs}, "Rs"},
    {AARCH64_OPND_CLASS_INT_REG, "Ra", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Ra}, "Ra"},
    {AARCH64_OPND_CLASS_INT_REG, "Rt_SYS", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rt}, "Rt SYS"},
    {AARCH64_OPND_CLASS_INT_REG, "Rd_SP", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | OPD_F_SP_ALLOWED, {FLD_Rd}, "Rd SP"},
    {AARCH64_OPND_CLASS_INT_REG, "Rn_SP", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | OPD_F_SP_ALLOWED, {FLD_Rn}, "Rn SP"},
    {AARCH64_OPND_CLASS_INT_REG, "Rm_SP", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | OPD_F_SP_ALLOWED, {FLD_Rm}, "Rm SP"},
    {AARCH64_OPND_CLASS_INT_REG, "PAIRREG", OPD_F_HAS_DECODER, {}, "PAIRREG"},
    {AARCH64_OPND_CLASS_MODIFIED_REG, "Rm_EXT", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "Rm EXT"},
    {AARCH64_OPND_CLASS_MODIFIED_REG, "Rm_SFT", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "Rm SFT"},
    {AARCH64_OPND_CLASS_FP_REG, "Fd", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rd}, "Fd"},
    {AARCH64_OPND_CLASS_FP_REG, "Fn", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rn}, "Fn"},
    {AARCH64_OPND_CLASS_FP_REG, "Fm", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rm}, "Fm"},
    {AARCH64_OPND_CLASS_FP_REG, "Fa", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Ra}, "Fa"},
    {AARCH64_OPND_CLASS_FP_REG, "Ft", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rt}, "Ft"},
    {AARCH64_OPND_CLASS_FP_REG, "Ft2", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rt2}, "Ft2"},
    {AARCH64_OPND_CLASS_SISD_REG, "Sd", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rd}, "Sd"},
    {AARCH64_OPND_CLASS_SISD_REG, "Sn", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rn}, "Sn"},
    {AARCH64_OPND_CLASS_SISD_REG, "Sm", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rm}, "Sm"},
    {AARCH64_OPND_CLASS_SIMD_REG, "Va", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Ra}, "Va"},
    {AARCH64_OPND_CLASS_SIMD_REG, "Vd", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rd}, "Vd"},
    {AARCH64_OPND_CLASS_SIMD_REG, "Vn", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rn}, "Vn"},
    {AARCH64_OPND_CLASS_SIMD_REG, "Vm", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rm}, "Vm"},
    {AARCH64_OPND_CLASS_FP_REG, "VdD1", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rd}, "VdD1"},
    {AARCH64_OPND_CLASS_FP_REG, "VnD1", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rn}, "VnD1"},
    {AARCH64_OPND_CLASS_SIMD_ELEMENT, "Ed", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rd}, "Ed"},
    {AARCH64_OPND_CLASS_SIMD_ELEMENT, "En", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rn}, "En"},
    {AARCH64_OPND_CLASS_SIMD_ELEMENT, "Em", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rm}, "Em"},
    {AARCH64_OPND_CLASS_SIMD_ELEMENT, "Em16", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rm}, "Em16"},
    {AARCH64_OPND_CLASS_SIMD_REGLIST, "LVn", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rn}, "LVn"},
    {AARCH64_OPND_CLASS_SIMD_REGLIST, "LVt", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "LVt"},
    {AARCH64_OPND_CLASS_SIMD_REGLIST, "LVt_AL", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "LVt AL"},
    {AARCH64_OPND_CLASS_SIMD_REGLIST, "LEt", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "LEt"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "CRn", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_CRn}, "CRn"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "CRm", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_CRm}, "CRm"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "IDX", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_imm4}, "IDX"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "MASK", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_imm4_2}, "MASK"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "IMM_VLSL", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_immh, FLD_immb}, "IMM VLSL"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "IMM_VLSR", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_immh, FLD_immb}, "IMM VLSR"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SIMD_IMM", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_abc, FLD_defgh}, "SIMD IMM"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SIMD_IMM_SFT", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_abc, FLD_defgh}, "SIMD IMM SFT"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SIMD_FPIMM", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_abc, FLD_defgh}, "SIMD FPIMM"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SHLL_IMM", OPD_F_HAS_DECODER, {}, "SHLL IMM"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "IMM0", 0, {}, "IMM0"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "FPIMM0", 0, {}, "FPIMM0"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "FPIMM", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_imm8}, "FPIMM"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "IMMR", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_immr}, "IMMR"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "IMMS", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_imms}, "IMMS"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "WIDTH", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_imms}, "WIDTH"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "IMM", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_imm6}, "IMM"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "IMM_2", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_imm6_2}, "IMM 2"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "UIMM3_OP1", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_op1}, "UIMM3 OP1"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "UIMM3_OP2", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_op2}, "UIMM3 OP2"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "UIMM4", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_CRm}, "UIMM4"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "UIMM4_ADDG", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_imm4_3}, "UIMM4 ADDG"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "UIMM7", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_CRm, FLD_op2}, "UIMM7"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "UIMM10", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | OPD_F_SCALE_BY_16, {FLD_uimm6}, "UIMM10"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "BIT_NUM", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_b5, FLD_b40}, "BIT NUM"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "EXCEPTION", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_imm16}, "EXCEPTION"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "UNDEFINED", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_imm16_2}, "UNDEFINED"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "CCMP_IMM", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_imm5}, "CCMP IMM"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SIMM5", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | OPD_F_SIGN_EXTEND, {FLD_imm5}, "SIMM5"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "NZCV", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_nzcv}, "NZCV"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "LIMM", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_N, FLD_immr, FLD_imms}, "LIMM"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "AIMM", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_shift, FLD_imm12}, "AIMM"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "HALF", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_imm16}, "HALF"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "FBITS", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_scale}, "FBITS"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "IMM_MOV", 0, {}, "IMM MOV"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "IMM_ROT1", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_rotate1}, "IMM ROT1"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "IMM_ROT2", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_rotate2}, "IMM ROT2"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "IMM_ROT3", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_rotate3}, "IMM ROT3"},
    {AARCH64_OPND_CLASS_COND, "COND", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "COND"},
    {AARCH64_OPND_CLASS_COND, "COND1", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "COND1"},
    {AARCH64_OPND_CLASS_ADDRESS, "ADDR_ADRP", OPD_F_HAS_DECODER | OPD_F_SIGN_EXTEND, {FLD_immhi, FLD_immlo}, "ADDR ADRP"},
    {AARCH64_OPND_CLASS_ADDRESS, "ADDR_PCREL14", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | OPD_F_SIGN_EXTEND | OPD_F_SCALE_BY_4, {FLD_imm14}, "ADDR PCREL14"},
    {AARCH64_OPND_CLASS_ADDRESS, "ADDR_PCREL19", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | OPD_F_SIGN_EXTEND | OPD_F_SCALE_BY_4, {FLD_imm19}, "ADDR PCREL19"},
    {AARCH64_OPND_CLASS_ADDRESS, "ADDR_PCREL21", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | OPD_F_SIGN_EXTEND, {FLD_immhi, FLD_immlo}, "ADDR PCREL21"},
    {AARCH64_OPND_CLASS_ADDRESS, "ADDR_PCREL26", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | OPD_F_SIGN_EXTEND | OPD_F_SCALE_BY_4, {FLD_imm26}, "ADDR PCREL26"},
    {AARCH64_OPND_CLASS_ADDRESS, "ADDR_SIMPLE", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rn}, "ADDR SIMPLE"},
    {AARCH64_OPND_CLASS_ADDRESS, "ADDR_REGOFF", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rn, FLD_Rm}, "ADDR REGOFF"},
    {AARCH64_OPND_CLASS_ADDRESS, "ADDR_SIMM7", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_imm7, FLD_index2}, "ADDR SIMM7"},
    {AARCH64_OPND_CLASS_ADDRESS, "ADDR_SIMM9", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_imm9, FLD_index}, "ADDR SIMM9"},
    {AARCH64_OPND_CLASS_ADDRESS, "ADDR_SIMM9_2", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_imm9, FLD_index}, "ADDR SIMM9 2"},
    {AARCH64_OPND_CLASS_ADDRESS, "ADDR_SIMM10", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rn, FLD_S_imm10, FLD_imm9, FLD_index}, "ADDR SIMM10"},
    {AARCH64_OPND_CLASS_ADDRESS, "ADDR_SIMM11", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_imm7, FLD_index2}, "ADDR SIMM11"},
    {AARCH64_OPND_CLASS_ADDRESS, "ADDR_UIMM12", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rn, FLD_imm12}, "ADDR UIMM12"},
    {AARCH64_OPND_CLASS_ADDRESS, "ADDR_SIMM13", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_imm9, FLD_index}, "ADDR SIMM13"},
    {AARCH64_OPND_CLASS_ADDRESS, "SIMD_ADDR_SIMPLE", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rn}, "SIMD ADDR SIMPLE"},
    {AARCH64_OPND_CLASS_ADDRESS, "ADDR_OFFSET", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rn, FLD_imm9, FLD_index}, "ADDR OFFSET"},
    {AARCH64_OPND_CLASS_ADDRESS, "SIMD_ADDR_POST", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rn, FLD_Rm}, "SIMD ADDR POST"},
    {AARCH64_OPND_CLASS_SYSTEM, "SYSREG", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "SYSREG"},
    {AARCH64_OPND_CLASS_SYSTEM, "PSTATEFIELD", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "PSTATEFIELD"},
    {AARCH64_OPND_CLASS_SYSTEM, "SYSREG_AT", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "SYSREG AT"},
    {AARCH64_OPND_CLASS_SYSTEM, "SYSREG_DC", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "SYSREG DC"},
    {AARCH64_OPND_CLASS_SYSTEM, "SYSREG_IC", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "SYSREG IC"},
    {AARCH64_OPND_CLASS_SYSTEM, "SYSREG_TLBI", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "SYSREG TLBI"},
    {AARCH64_OPND_CLASS_SYSTEM, "SYSREG_SR", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "SYSREG SR"},
    {AARCH64_OPND_CLASS_SYSTEM, "BARRIER", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "BARRIER"},
    {AARCH64_OPND_CLASS_SYSTEM, "BARRIER_DSB_NXS", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "BARRIER DSB NXS"},
    {AARCH64_OPND_CLASS_SYSTEM, "BARRIER_ISB", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "BARRIER ISB"},
    {AARCH64_OPND_CLASS_SYSTEM, "PRFOP", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "PRFOP"},
    {AARCH64_OPND_CLASS_SYSTEM, "BARRIER_PSB", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "BARRIER PSB"},
    {AARCH64_OPND_CLASS_SYSTEM, "BTI", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {}, "BTI"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RI_S4x16", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (4u << OPD_F_DEFAULT_SHIFT), {80}, "SVE ADDR RI S4x16"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RI_S4x32", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (5u << OPD_F_DEFAULT_SHIFT), {80}, "SVE ADDR RI S4x32"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RI_S4xVL", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {80}, "SVE ADDR RI S4xVL"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RI_S4x2xVL", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (1u << OPD_F_DEFAULT_SHIFT), {80}, "SVE ADDR RI S4x2xVL"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RI_S4x3xVL", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (2u << OPD_F_DEFAULT_SHIFT), {80}, "SVE ADDR RI S4x3xVL"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RI_S4x4xVL", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (3u << OPD_F_DEFAULT_SHIFT), {80}, "SVE ADDR RI S4x4xVL"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RI_S6xVL", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {80}, "SVE ADDR RI S6xVL"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RI_S9xVL", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {80}, "SVE ADDR RI S9xVL"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RI_U6", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {80}, "SVE ADDR RI U6"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RI_U6x2", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (1u << OPD_F_DEFAULT_SHIFT), {80}, "SVE ADDR RI U6x2"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RI_U6x4", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (2u << OPD_F_DEFAULT_SHIFT), {80}, "SVE ADDR RI U6x4"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RI_U6x8", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (3u << OPD_F_DEFAULT_SHIFT), {80}, "SVE ADDR RI U6x8"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_R", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {80, 81}, "SVE ADDR R"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RR", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {80, 81}, "SVE ADDR RR"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RR_LSL1", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (1u << OPD_F_DEFAULT_SHIFT), {80, 81}, "SVE ADDR RR LSL1"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RR_LSL2", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (2u << OPD_F_DEFAULT_SHIFT), {80, 81}, "SVE ADDR RR LSL2"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RR_LSL3", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (3u << OPD_F_DEFAULT_SHIFT), {80, 81}, "SVE ADDR RR LSL3"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RX", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | OPD_F_NO_ZR, {80, 81}, "SVE ADDR RX"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RX_LSL1", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (1u << OPD_F_DEFAULT_SHIFT) | OPD_F_NO_ZR, {80, 81}, "SVE ADDR RX LSL1"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RX_LSL2", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (2u << OPD_F_DEFAULT_SHIFT) | OPD_F_NO_ZR, {80, 81}, "SVE ADDR RX LSL2"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RX_LSL3", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (3u << OPD_F_DEFAULT_SHIFT) | OPD_F_NO_ZR, {80, 81}, "SVE ADDR RX LSL3"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_ZX", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {90, 81}, "SVE ADDR ZX"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RZ", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {80, 81}, "SVE ADDR RZ"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RZ_LSL1", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (1u << OPD_F_DEFAULT_SHIFT), {80, 81}, "SVE ADDR RZ LSL1"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RZ_LSL2", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (2u << OPD_F_DEFAULT_SHIFT), {80, 81}, "SVE ADDR RZ LSL2"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RZ_LSL3", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (3u << OPD_F_DEFAULT_SHIFT), {80, 81}, "SVE ADDR RZ LSL3"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RZ_XTW_14", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {80, 81, 120}, "SVE ADDR RZ XTW 14"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RZ_XTW_22", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {80, 81, 121}, "SVE ADDR RZ XTW 22"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RZ_XTW1_14", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (1u << OPD_F_DEFAULT_SHIFT), {80, 81, 120}, "SVE ADDR RZ XTW1 14"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RZ_XTW1_22", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (1u << OPD_F_DEFAULT_SHIFT), {80, 81, 121}, "SVE ADDR RZ XTW1 22"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RZ_XTW2_14", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (2u << OPD_F_DEFAULT_SHIFT), {80, 81, 120}, "SVE ADDR RZ XTW2 14"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RZ_XTW2_22", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (2u << OPD_F_DEFAULT_SHIFT), {80, 81, 121}, "SVE ADDR RZ XTW2 22"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RZ_XTW3_14", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (3u << OPD_F_DEFAULT_SHIFT), {80, 81, 120}, "SVE ADDR RZ XTW3 14"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_RZ_XTW3_22", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (3u << OPD_F_DEFAULT_SHIFT), {80, 81, 121}, "SVE ADDR RZ XTW3 22"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_ZI_U5", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {90}, "SVE ADDR ZI U5"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_ZI_U5x2", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (1u << OPD_F_DEFAULT_SHIFT), {90}, "SVE ADDR ZI U5x2"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_ZI_U5x4", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (2u << OPD_F_DEFAULT_SHIFT), {90}, "SVE ADDR ZI U5x4"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_ZI_U5x8", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (3u << OPD_F_DEFAULT_SHIFT), {90}, "SVE ADDR ZI U5x8"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_ZZ_LSL", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {90, 100}, "SVE ADDR ZZ LSL"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_ZZ_SXTW", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {90, 100}, "SVE ADDR ZZ SXTW"},
    {AARCH64_OPND_CLASS_ADDRESS, "SVE_ADDR_ZZ_UXTW", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {90, 100}, "SVE ADDR ZZ UXTW"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_AIMM", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {104}, "SVE AIMM"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_ASIMM", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {104}, "SVE ASIMM"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_FPIMM8", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {103}, "SVE FPIMM8"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_I1_HALF_ONE", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {92}, "SVE I1 HALF ONE"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_I1_HALF_TWO", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {92}, "SVE I1 HALF TWO"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_I1_ZERO_ONE", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {92}, "SVE I1 ZERO ONE"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_IMM_ROT1", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {110}, "SVE IMM ROT1"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_IMM_ROT2", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {111}, "SVE IMM ROT2"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_IMM_ROT3", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {112}, "SVE IMM ROT3"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_INV_LIMM", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {71, 105, 106}, "SVE INV LIMM"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_LIMM", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {71, 105, 106}, "SVE LIMM"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_LIMM_MOV", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {71, 105, 106}, "SVE LIMM MOV"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_PATTERN", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {99}, "SVE PATTERN"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_PATTERN_SCALED", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {99}, "SVE PATTERN SCALED"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_PRFOP", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {109}, "SVE PRFOP"},
    {AARCH64_OPND_CLASS_PRED_REG, "SVE_Pd", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {72}, "SVE Pd"},
    {AARCH64_OPND_CLASS_PRED_REG, "SVE_Pg3", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {22}, "SVE Pg3"},
    {AARCH64_OPND_CLASS_PRED_REG, "SVE_Pg4_5", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {74}, "SVE Pg4 5"},
    {AARCH64_OPND_CLASS_PRED_REG, "SVE_Pg4_10", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {75}, "SVE Pg4 10"},
    {AARCH64_OPND_CLASS_PRED_REG, "SVE_Pg4_16", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {76}, "SVE Pg4 16"},
    {AARCH64_OPND_CLASS_PRED_REG, "SVE_Pm", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {77}, "SVE Pm"},
    {AARCH64_OPND_CLASS_PRED_REG, "SVE_Pn", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {78}, "SVE Pn"},
    {AARCH64_OPND_CLASS_PRED_REG, "SVE_Pt", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {79}, "SVE Pt"},
    {AARCH64_OPND_CLASS_INT_REG, "SVE_Rm", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {80}, "SVE Rm"},
    {AARCH64_OPND_CLASS_INT_REG, "SVE_Rn_SP", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | OPD_F_SP_ALLOWED, {81}, "SVE Rn SP"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_SHLIMM_PRED", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {117, 118, 17}, "SVE SHLIMM PRED"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_SHLIMM_UNPRED", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {117, 119, 54}, "SVE SHLIMM UNPRED"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_SHLIMM_UNPRED_22", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {113, 119, 54}, "SVE SHLIMM UNPRED 22"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_SHRIMM_PRED", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (1u << OPD_F_DEFAULT_SHIFT), {117, 118, 17}, "SVE SHRIMM PRED"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_SHRIMM_UNPRED", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (1u << OPD_F_DEFAULT_SHIFT), {117, 119, 54}, "SVE SHRIMM UNPRED"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_SHRIMM_UNPRED_22", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (2u << OPD_F_DEFAULT_SHIFT), {113, 119, 54}, "SVE SHRIMM UNPRED 22"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_SIMM5", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | OPD_F_SIGN_EXTEND, {108}, "SVE SIMM5"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_SIMM5B", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | OPD_F_SIGN_EXTEND, {43}, "SVE SIMM5B"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_SIMM6", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | OPD_F_SIGN_EXTEND, {106}, "SVE SIMM6"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_SIMM8", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | OPD_F_SIGN_EXTEND, {103}, "SVE SIMM8"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_UIMM3", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {97}, "SVE UIMM3"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_UIMM7", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {102}, "SVE UIMM7"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_UIMM8", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {103}, "SVE UIMM8"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "SVE_UIMM8_53", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {100, 22}, "SVE UIMM8 53"},
    {AARCH64_OPND_CLASS_SIMD_REG, "SVE_VZn", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {90}, "SVE VZn"},
    {AARCH64_OPND_CLASS_SIMD_REG, "SVE_Vd", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {82}, "SVE Vd"},
    {AARCH64_OPND_CLASS_SIMD_REG, "SVE_Vm", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {83}, "SVE Vm"},
    {AARCH64_OPND_CLASS_SIMD_REG, "SVE_Vn", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {84}, "SVE Vn"},
    {AARCH64_OPND_CLASS_SVE_REG, "SVE_Za_5", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {85}, "SVE Za 5"},
    {AARCH64_OPND_CLASS_SVE_REG, "SVE_Za_16", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {86}, "SVE Za 16"},
    {AARCH64_OPND_CLASS_SVE_REG, "SVE_Zd", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {87}, "SVE Zd"},
    {AARCH64_OPND_CLASS_SVE_REG, "SVE_Zm_5", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {88}, "SVE Zm 5"},
    {AARCH64_OPND_CLASS_SVE_REG, "SVE_Zm_16", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {89}, "SVE Zm 16"},
    {AARCH64_OPND_CLASS_SVE_REG, "SVE_Zm3_INDEX", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (3u << OPD_F_DEFAULT_SHIFT), {95, 97}, "SVE Zm3 INDEX"},
    {AARCH64_OPND_CLASS_SVE_REG, "SVE_Zm3_22_INDEX", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (3u << OPD_F_DEFAULT_SHIFT), {93, 95, 97}, "SVE Zm3 22 INDEX"},
    {AARCH64_OPND_CLASS_SVE_REG, "SVE_Zm3_11_INDEX", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (3u << OPD_F_DEFAULT_SHIFT), {95, 94, 97}, "SVE Zm3 11 INDEX"},
    {AARCH64_OPND_CLASS_SVE_REG, "SVE_Zm4_11_INDEX", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (4u << OPD_F_DEFAULT_SHIFT), {96, 94, 98}, "SVE Zm4 11 INDEX"},
    {AARCH64_OPND_CLASS_SVE_REG, "SVE_Zm4_INDEX", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER | (4u << OPD_F_DEFAULT_SHIFT), {96, 98}, "SVE Zm4 INDEX"},
    {AARCH64_OPND_CLASS_SVE_REG, "SVE_Zn", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {90}, "SVE Zn"},
    {AARCH64_OPND_CLASS_SVE_REG, "SVE_Zn_INDEX", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {90}, "SVE Zn INDEX"},
    {AARCH64_OPND_CLASS_SVE_REG, "SVE_ZnxN", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {90}, "SVE ZnxN"},
    {AARCH64_OPND_CLASS_SVE_REG, "SVE_Zt", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {91}, "SVE Zt"},
    {AARCH64_OPND_CLASS_SVE_REG, "SVE_ZtxN", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {91}, "SVE ZtxN"},
    {AARCH64_OPND_CLASS_IMMEDIATE, "TME_UIMM16", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_imm16}, "TME UIMM16"},
    {AARCH64_OPND_CLASS_SIMD_ELEMENT, "SM3_IMM2", OPD_F_HAS_ENCODER | OPD_F_HAS_DECODER, {FLD_Rm}, "SM3 IMM2"},
    {AARCH64_OPND_CLASS_NIL, "", 0, {}, "DUMMY"},
};

// Looked up by qualifier value. The last number of a row tells how to read the first three: 1
// means element size in bytes, element count and standard encoding value; 2 means a lower and an
// upper bound, as in imm_1_32 with 1 and 32; 0 means they carry nothing. Row order must match the
// qualifier enumeration, and the vector and scalar tests further down also depend on related
// qualifiers being neighbours.
const aarch64_qualifier_desc aarch64_qualifier_table[AARCH64_OPND_QLF_COUNT] = {
    {0, 0, 0, "NIL", 0},        {4, 1, 0, "w", 1},         {8, 1, 1, "x", 1},
    {4, 1, 0, "wsp", 1},        {8, 1, 1, "sp", 1},        {1, 1, 0, "b", 1},
    {2, 1, 1, "h", 1},          {4, 1, 2, "s", 1},         {8, 1, 3, "d", 1},
    {16, 1, 4, "q", 1},         {4, 1, 0, "4b", 1},        {4, 1, 0, "2h", 1},
    {1, 4, 0, "4b", 1},         {1, 8, 0, "8b", 1},        {1, 16, 1, "16b", 1},
    {2, 2, 0, "2h", 1},         {2, 4, 2, "4h", 1},        {2, 8, 3, "8h", 1},
    {4, 2, 4, "2s", 1},         {4, 4, 5, "4s", 1},        {8, 1, 6, "1d", 1},
    {8, 2, 7, "2d", 1},         {16, 1, 8, "1q", 1},       {0, 0, 0, "z", 1},
    {0, 0, 0, "m", 1},          {16, 0, 0, "tag", 1},      {0, 15, 0, "CR", 2},
    {0, 7, 0, "imm_0_7", 2},    {0, 15, 0, "imm_0_15", 2}, {0, 31, 0, "imm_0_31", 2},
    {0, 63, 0, "imm_0_63", 2},  {1, 32, 0, "imm_1_32", 2}, {1, 64, 0, "imm_1_64", 2},
    {0, 0, 0, "lsl", 0},        {0, 0, 0, "msl", 0},       {0, 0, 0, "retrieving", 0},
};

// Position equals the condition value, which lets aarch64_condition_from_value index without
// searching. Each even value and the odd one after it form a pair, such as 2 (cs) and 3 (cc), and
// aarch64_inverted_condition depends on that pairing. The first name in a row is the usual one;
// later names are aliases, such as hs for cs, or SVE spellings, such as nlast.
const aarch64_condition_entry aarch64_condition_table[16] = {
    {{"eq", "none"}, 0},        {{"ne", "any"}, 1},   {{"cs", "hs", "nlast"}, 2}, {{"cc", "lo", "ul", "last"}, 3},
    {{"mi", "first"}, 4},       {{"pl", "nfrst"}, 5}, {{"vs"}, 6},                {{"vc"}, 7},
    {{"hi", "pmore"}, 8},       {{"ls", "plast"}, 9}, {{"ge", "tcont"}, 10},      {{"lt", "tstop"}, 11},
    {{"gt"}, 12},               {{"le"}, 13},         {{"al"}, 14},               {{"nv"}, 15},
};

// The order carries meaning, because modifier kinds are positions in this table. The shifts stand
// in descending encoding order (ror 3, asr 2, lsr 1, lsl 0) and the extends in ascending order
// (uxtb 0 to sxtx 7), which is what lets aarch64_modifier_from_value work by plain subtraction and
// addition. Values repeat: lsl, msl, uxtb and mul all hold 0, so a number alone does not identify
// a modifier.
const aarch64_name_value aarch64_operand_modifiers[16] = {
    {"none", 0}, {"msl", 0},  {"ror", 3},  {"asr", 2},  {"lsr", 1},  {"lsl", 0}, {"uxtb", 0}, {"uxth", 1},
    {"uxtw", 2}, {"uxtx", 3}, {"sxtb", 4}, {"sxth", 5}, {"sxtw", 6}, {"sxtx", 7}, {"mul", 0},  {"mul vl", 0},
};

// Position equals the 4-bit option value. The values without a mnemonic, 0, 4, 8 and 12, carry
// their hexadecimal text as the name, so a lookup by position yields printable text for all 16.
const aarch64_name_value aarch64_barrier_options[16] = {
    {"#0x00", 0}, {"oshld", 1}, {"oshst", 2}, {"osh", 3},   {"#0x04", 4},  {"nshld", 5},  {"nshst", 6},  {"nsh", 7},
    {"#0x08", 8}, {"ishld", 9}, {"ishst", 10}, {"ish", 11}, {"#0x0c", 12}, {"ld", 13},    {"st", 14},     {"sy", 15},
};

// Here position and value differ: the values start at 16 and rise by 4, so a value maps to row
// (value - 16) / 4. For example 24 gives row 2, ishnxs.
const aarch64_name_value aarch64_barrier_dsb_nxs_options[4] = {
    {"oshnxs", 16}, {"nshnxs", 20}, {"ishnxs", 24}, {"synxs", 28}};

// Bit 8 of a hint value: the option is not printed (BTI without a target).
constexpr uint32_t HINT_NO_PRINT = 0x100;

// The row with a null name ends the list, so a scan has to test the name before using it. The
// first row holds 0x20 | 0x100 = 0x120; the marker bit must be masked off before the number is
// compared with an encoded hint, which leaves 0x20.
const aarch64_name_value aarch64_hint_options[6] = {
    {" ", 0x20 | HINT_NO_PRINT}, {"csync", 0x11}, {"c", 0x22}, {"j", 0x24}, {"jc", 0x26}, {nullptr, 0}};

// Position equals the 5-bit prefetch operation. Bit 0 selects keep or strm, bits 1 and 2 the cache
// level less one, and the top two bits the pld, pli or pst group: 19 is binary 10 01 1, giving
// pstl2strm. Rows with a null name have a value but no mnemonic, so a reader must check for null
// and fall back to the number.
const aarch64_name_value aarch64_prefetch_ops[32] = {
    {"pldl1keep", 0},  {"pldl1strm", 1},  {"pldl2keep", 2},  {"pldl2strm", 3},  {"pldl3keep", 4},  {"pldl3strm", 5},
    {nullptr, 6},      {nullptr, 7},      {"plil1keep", 8},  {"plil1strm", 9},  {"plil2keep", 10}, {"plil2strm", 11},
    {"plil3keep", 12}, {"plil3strm", 13}, {nullptr, 14},     {nullptr, 15},     {"pstl1keep", 16}, {"pstl1strm", 17},
    {"pstl2keep", 18}, {"pstl2strm", 19}, {"pstl3keep", 20}, {"pstl3strm", 21}, {nullptr, 22},     {nullptr, 23},
    {nullptr, 24},     {nullptr, 25},     {nullptr, 26},     {nullptr, 27},     {nullptr, 28},     {nullptr, 29},
    {nullptr, 30},     {nullptr, 31},
};

// Position equals the 5-bit pattern value. Up to 8 the position is also the vector length, but
// after that it is not: 9 is vl16 and 13 is vl256. Positions 14 to 28 are null and need a numeric
// fallback when printed.
const char* const aarch64_sve_pattern_array[32] = {
    "pow2",  "vl1",   "vl2",   "vl3",   "vl4",   "vl5",   "vl6",   "vl7",   "vl8",   "vl16",  "vl32",
    "vl64",  "vl128", "vl256", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "mul4",  "mul3",  "all",
};

// This table is indexed by a 4-bit value and is not a prefix of aarch64_prefetch_ops: the pst
// names begin at 8 here but at 16 there, and there are no pli names. An index for one table must
// not be used on the other. Positions 6, 7, 14 and 15 are null.
const char* const aarch64_sve_prfop_array[16] = {
    "pldl1keep", "pldl1strm", "pldl2keep", "pldl2strm", "pldl3keep", "pldl3strm", nullptr, nullptr,
    "pstl1keep", "pstl1strm", "pstl2keep", "pstl2strm", "pstl3keep", "pstl3strm", nullptr, nullptr,
};

// Each entry is the lowest bit and the width of a field in the 32-bit instruction word, so {10,
// 12} covers bits 10 to 21. Field identifiers are positions here, and the SVE operand rows spell
// those positions as bare numbers, so inserting or reordering an entry silently redirects them.
// Several entries describe the same bits under different identifiers; merging such duplicates
// would renumber the ones that follow.
const aarch64_bit_field aarch64_bit_fields[128] = {
    {0, 0},   {0, 4},   {0, 4},   {5, 5},   {16, 3},  {5, 19},  {5, 19},  {29, 2},  {22, 2},  {10, 2},  {29, 1},
    {30, 1},  {0, 5},   {0, 5},   {5, 5},   {10, 5},  {10, 5},  {5, 3},   {8, 4},   {12, 4},  {16, 3},  {19, 2},
    {10, 3},  {12, 4},  {12, 4},  {12, 4},  {13, 3},  {13, 2},  {16, 5},  {16, 5},  {13, 3},  {12, 1},  {21, 2},
    {22, 2},  {23, 1},  {22, 2},  {22, 2},  {30, 2},  {10, 6},  {15, 6},  {11, 4},  {0, 4},   {10, 4},  {16, 5},
    {15, 7},  {13, 8},  {12, 9},  {10, 12}, {5, 14},  {5, 16},  {0, 16},  {0, 26},  {10, 6},  {16, 6},  {16, 3},
    {19, 4},  {22, 1},  {22, 1},  {11, 1},  {24, 1},  {31, 1},  {30, 1},  {11, 1},  {21, 1},  {20, 1},  {31, 1},
    {19, 5},  {10, 6},  {4, 1},   {14, 1},  {16, 1},  {17, 1},  {0, 4},   {10, 3},  {5, 4},   {10, 4},  {16, 4},
    {16, 4},  {5, 4},   {0, 4},   {5, 5},   {16, 5},  {0, 5},   {5, 5},   {5, 5},   {5, 5},   {16, 5},  {0, 5},
    {5, 5},   {16, 5},  {5, 5},   {0, 5},   {5, 1},   {22, 1},  {11, 1},  {19, 2},  {20, 1},  {16, 3},  {16, 4},
    {5, 5},   {16, 5},  {16, 6},  {14, 7},  {5, 8},   {5, 9},   {11, 6},  {5, 6},   {10, 2},  {5, 5},   {0, 4},
    {16, 1},  {10, 2},  {10, 1},  {22, 1},  {17, 2},  {30, 1},  {16, 4},  {22, 2},  {8, 2},   {19, 2},  {14, 1},
    {22, 1},  {11, 2},  {13, 2},  {12, 1},  {12, 2},  {22, 1},  {10, 2},
};

namespace {
// One bank of 32 general-register names with register 31 given explicitly.
struct register_bank {
  // Five bytes per name leave room for the terminator after the longest names used, such as "x30"
  // or "wsp".
  char names[32][5];
  // Zero-filling all names first provides the string terminators, since the body below writes only
  // the visible characters.
  constexpr register_bank(char prefix, const char* last) : names{} {
    // Stops at 30, because encoding 31 has no numbered name: it means the stack pointer or the
    // zero register, depending on the operand.
    for (int i = 0; i < 31; ++i) {
      names[i][0] = prefix;
      if (i < 10) {
        // Single-digit numbers get no leading zero, so register 7 with prefix x becomes "x7".
        names[i][1] = static_cast<char>('0' + i);
      } else {
        names[i][1] = static_cast<char>('0' + i / 10);
        names[i][2] = static_cast<char>('0' + i % 10);
      }
    }
    // The terminator is not copied; the zero-filled bytes supply it. The text may have at most
    // four characters. Since the banks are built at compile time, a longer one would be an
    // out-of-bounds write that the compiler rejects.
    for (int k = 0; last[k] != '\0'; ++k) names[31][k] = last[k];
  }
};
// Two banks per width differ only at register 31. They have static storage, which keeps the name
// pointers taken from them valid for the whole run and usable in constant expressions.
constexpr register_bank BANK_WSP('w', "wsp"), BANK_SP('x', "sp"), BANK_WZR('w', "wzr"), BANK_XZR('x', "xzr");

// Holds the 32 SVE vector register names with an element size suffix, as they appear inside
// address operands, for example "z7.s" or "z31.d".
struct sve_address_bank {
  // Six bytes are exactly enough for the longest name, "z31.d", and its terminator; a longer
  // suffix would need a wider row.
  char names[32][6];
  // Builds each name from left to right with a running position, because the suffix starts one
  // character later once the number has two digits. The zero fill again terminates the strings.
  constexpr explicit sve_address_bank(char size) : names{} {
    // Unlike the general registers, all 32 numbers are ordinary vector registers here, so 31 needs
    // no special name.
    for (int i = 0; i < 32; ++i) {
      int k = 0;
      names[i][k++] = 'z';
      // Written only from 10 upwards: register 9 gives "z9.s" and register 10 gives "z10.s".
      if (i >= 10) names[i][k++] = static_cast<char>('0' + i / 10);
      names[i][k++] = static_cast<char>('0' + i % 10);
      names[i][k++] = '.';
      names[i][k++] = size;
    }
  }
};
constexpr sve_address_bank BANK_ZS('s'), BANK_ZD('d');

// Turns a bank of character rows into an array of string pointers. The bank is taken by reference
// because the result points into it; passing it by value would leave pointers into a destroyed
// copy. The template serves both bank types, whose rows differ in length.
template <typename Bank>
constexpr std::array<const char*, 32> bank_pointers(const Bank& bank) {
  // The empty braces are needed: before C++20 a constant-evaluated function may not hold an
  // uninitialised variable.
  std::array<const char*, 32> out{};
  // Each row decays to a pointer to its first character; no text is copied.
  for (int i = 0; i < 32; ++i) out[i] = bank.names[i];
  return out;
}
// These must follow the banks they point into. Being constexpr, they are computed at compile time,
// so the tables built from them do not depend on run-time initialisation order.
constexpr auto P_WSP = bank_pointers(BANK_WSP), P_SP = bank_pointers(BANK_SP), P_WZR = bank_pointers(BANK_WZR),
               P_XZR = bank_pointers(BANK_XZR), P_ZS = bank_pointers(BANK_ZS), P_ZD = bank_pointers(BANK_ZD);
}  // namespace

// The first index combines two choices: its low bit selects 64-bit names, and its high bit selects
// the zero register instead of the stack pointer for number 31. So [1][31] is "sp", [2][31] is
// "wzr" and [3][31] is "xzr"; for numbers 0 to 30, tables 0 and 2 have the same text.
const std::array<std::array<const char*, 32>, 4> aarch64_int_register_names = {P_WSP, P_SP, P_WZR, P_XZR};
// Index 0 selects the .s names and index 1 the .d names, so [1][4] is "z4.d".
const std::array<std::array<const char*, 32>, 2> aarch64_sve_address_register_names = {P_ZS, P_ZD};

// ---------------------------------------------------------------------------------------------------------------
// Accessors.

aarch64_operand_class aarch64_get_operand_class(uint32_t kind) { return aarch64_operands[kind].op_class; }
// Returns the identifier-like name, such as "Rd_SP". It is an empty string, not null, for the
// first and last rows of the table. The kind is used as an index without a check, so it must be
// below AARCH64_OPND_COUNT.
const char* aarch64_get_operand_name(uint32_t kind) { return aarch64_operands[kind].name; }
const char* aarch64_get_operand_desc(uint32_t kind) { return aarch64_operands[kind].desc; }

// Returns the size of one element in bytes: 2 for 4h, 8 for x. Multiplied by the element count it
// gives the whole operand, so 4h is 2 * 4 = 8 bytes.
uint32_t aarch64_get_qualifier_elem_size(uint8_t qualifier) {
  // Range qualifiers keep a lower bound in this column, so without the kind check imm_1_32 would
  // pass as a one-byte element.
  dis_assert(aarch64_qualifier_table[qualifier].kind == 1);
  return aarch64_qualifier_table[qualifier].data0;
}
// Returns the number of elements: 1 for scalars and general registers, 8 for 8h. The z and m
// predicate qualifiers and tag pass the check and return 0, so a caller must not divide by the
// result blindly.
uint32_t aarch64_get_qualifier_nelem(uint8_t qualifier) {
  // For range qualifiers this column is the upper bound; imm_0_31 would otherwise be reported as
  // 31 elements.
  dis_assert(aarch64_qualifier_table[qualifier].kind == 1);
  return aarch64_qualifier_table[qualifier].data1;
}
// Returns the number the qualifier contributes to an encoding. For 8b to 2d, except 2h, it is the
// size code times two plus the Q bit: 8h holds 3, size 1 and Q 1. The values are unique only
// within a family, since x, h and 16b all hold 1, so it cannot be turned back into a qualifier
// without knowing the family.
uint32_t aarch64_get_qualifier_standard_value(uint8_t qualifier) {
  dis_assert(aarch64_qualifier_table[qualifier].kind == 1);
  return aarch64_qualifier_table[qualifier].data2;
}
// Works for qualifiers of any kind, so it has no kind check, unlike the three accessors above.
const char* aarch64_get_qualifier_text(uint8_t qualifier) { return aarch64_qualifier_table[qualifier].desc; }

// Compares positions, so the vector qualifiers must stay contiguous from 8b to 1q. The one-element
// 4b vector row stands just before 8b and is therefore not counted as a vector here.
bool aarch64_is_vector_qualifier(uint8_t q) { return q >= AARCH64_OPND_QLF_V_8B && q <= AARCH64_OPND_QLF_V_1Q; }
// Covers b, h, s, d and q. The scalar 4b and 2h rows come after q in the table and fall outside
// the range, as do the general register qualifiers before b.
bool aarch64_is_scalar_qualifier(uint8_t q) { return q >= AARCH64_OPND_QLF_S_B && q <= AARCH64_OPND_QLF_S_Q; }

// Returns a pointer into the static table, so the caller neither frees it nor loses it later, and
// two results can be compared by address.
const aarch64_condition_entry* aarch64_condition_from_value(uint32_t value) {
  // A value of 16 or more would index past the table, so the field must be cut to four bits before
  // the call.
  dis_assert(value < 16);
  return &aarch64_condition_table[value];
}
// Flipping bit 0 moves to the other half of the pair: hi (8) becomes ls (9), and inverting twice
// returns the starting entry. The last pair, al (14) and nv (15), maps onto itself in the same
// way, although both mean "always" in A64, so the result is not a true opposite there.
const aarch64_condition_entry* aarch64_inverted_condition(const aarch64_condition_entry* cond) {
  return &aarch64_condition_table[cond->value ^ 1];
}

// Recovers the kind from the position of the entry. The pointer must point into
// aarch64_operand_modifiers itself; with a copied entry, or one from another name table of the
// same type, the subtraction is undefined.
aarch64_modifier_kind aarch64_modifier_kind_of(const aarch64_name_value* entry) {
  return static_cast<aarch64_modifier_kind>(entry - aarch64_operand_modifiers);
}
// Returns the encoded number, which is not the kind: lsr is at position 4 but yields 1. The kind
// must be a valid table position.
uint32_t aarch64_modifier_value(aarch64_modifier_kind kind) { return aarch64_operand_modifiers[kind].value; }
// Inverse of aarch64_modifier_value for shifts and extends. The caller must say which family is
// meant, because the two number ranges overlap: 2 is asr as a shift and uxtw as an extend.
aarch64_modifier_kind aarch64_modifier_from_value(uint32_t value, bool is_extend) {
  // Extends count upwards from uxtb, so 6 gives sxtw; shifts count downwards from lsl, so 1 gives
  // lsr and 3 gives ror. There is no range check: shifts must stay within 0 to 3 and extends
  // within 0 to 7, or the result names an unrelated modifier.
  uint32_t kind = is_extend ? uint32_t{AARCH64_MOD_UXTB} + value : uint32_t{AARCH64_MOD_LSL} - value;
  return static_cast<aarch64_modifier_kind>(kind);
}
// Depends on the eight extends, uxtb to sxtx, being contiguous in the enumeration. A modifier
// added between them would be reported as an extend.
bool aarch64_is_extend_modifier(aarch64_modifier_kind kind) {
  return kind >= AARCH64_MOD_UXTB && kind <= AARCH64_MOD_SXTX;
}

// Register number 31 is ambiguous in A64, and the operand kind decides its meaning. With number
// 31, an Rd_SP operand is the stack pointer while a plain Rd is the zero register. Base registers
// inside address operands have another class, so the answer for them is false.
bool aarch64_is_stack_pointer_operand(const aarch64_decoded_operand* operand) {
  const aarch64_operand_desc& d = aarch64_operands[operand->type];
  // The class is tested first, so the register number is read only for integer register operands.
  return d.op_class == AARCH64_OPND_CLASS_INT_REG && (d.flags & OPD_F_SP_ALLOWED) && operand->reg.regno == 31;
}
// Counterpart of the test above: for an integer register operand with number 31 exactly one of the
// two is true, and for other numbers neither is. Shifted or extended registers such as Rm_SFT
// belong to another class and give false even for number 31.
bool aarch64_is_zero_register_operand(const aarch64_decoded_operand* operand) {
  const aarch64_operand_desc& d = aarch64_operands[operand->type];
  return d.op_class == AARCH64_OPND_CLASS_INT_REG && !(d.flags & OPD_F_SP_ALLOWED) && operand->reg.regno == 31;
}

// Counts the operands before the first NIL. An entry that uses all six slots has no terminator, so
// the bound on the index ends the loop and the result is 6.
int aarch64_num_of_operands(const aarch64_opcode_entry* entry) {
  int i = 0;
  while (i < 6 && entry->operands[i] != AARCH64_OPND_NIL) ++i;
  return i;
}

// Returns the position of the first operand of the given kind, or -1 if it is absent. A kind that
// occurs twice yields the lower index.
int aarch64_find_operand_index(const std::array<uint32_t, 6>& kinds, uint32_t kind) {
  for (int i = 0; i < 6; ++i) {
    // Checked before the comparison, so slots after the terminator are ignored and a search for
    // NIL itself returns -1 instead of the terminator's position.
    if (kinds[i] == AARCH64_OPND_NIL) return -1;
    if (kinds[i] == kind) return i;
  }
  return -1;
}

// Tells whether the kind of the first operand occurs again later. Only the first operand is
// compared: kinds Rd, Rn, Rd give true, while Rd, Rn, Rn give false.
bool aarch64_opcode_has_repeated_operand(const aarch64_opcode_entry* entry) {
  uint32_t first = entry->operands[0];
  // With no operands there is nothing to repeat; this also avoids comparing NIL with the slots
  // after it.
  if (first == AARCH64_OPND_NIL) return false;
  for (int i = 1; i < 6 && entry->operands[i] != AARCH64_OPND_NIL; ++i)
    if (entry->operands[i] == first) return true;
  return false;
}

// Finds the operand whose arrangement determines the size and Q fields by comparing the shapes of
// the first three operands. Only the first qualifier sequence is looked at, so an opcode's other
// sequences must have the same shape for the answer to hold for them. The result is always 0, 1 or
// 2, with 0 as the fallback.
int aarch64_sizeq_operand_index(const aarch64_opcode_entry* entry) {
  const aarch64_qualifier_seq& q = entry->qualifiers_list[0];
  auto size = [](uint8_t x) { return aarch64_qualifier_table[x].data0; };
  if (aarch64_is_vector_qualifier(q[0])) {
    // Three operands with equal element size, such as 4s, 4s, 4s: the destination already tells
    // everything.
    if (q[0] == q[1] && aarch64_is_vector_qualifier(q[2]) && size(q[0]) == size(q[1]) && size(q[1]) == size(q[2]))
      return 0;
    // Lengthening shape, such as 8h, 8b, 8b: the destination elements are twice as wide, so it
    // would be 8h for both 8b and 16b sources. Only the source in slot 1 shows which half is used.
    if (aarch64_is_vector_qualifier(q[1]) && size(q[1]) != 0 && size(q[0]) == 2 * size(q[1])) return 1;
    // Widening shape, such as 8h, 8h, 8b: the first two operands match and the narrow one, which
    // reveals Q, is in slot 2. It cannot clash with the test above, which needs the first two
    // sizes to differ.
    if (q[0] == q[1] && aarch64_is_vector_qualifier(q[2]) && size(q[0]) == 2 * size(q[2]) && size(q[0]) == size(q[1]))
      return 2;
    return 0;
  }
  // A scalar result computed from one whole vector, such as h from 8b: the scalar has no lane
  // count, so the vector source decides.
  if (aarch64_is_scalar_qualifier(q[0]) && aarch64_is_vector_qualifier(q[1]) && q[2] == AARCH64_OPND_QLF_NIL)
    return 1;
  return 0;
}

// Deduces the qualifier of one operand from the known qualifier of another by matching it against
// the permitted sequences. With sequences {8h, 8b} and {4s, 4h}, a known 4s at index 0 gives 4h
// for index 1. A NIL result can mean no match, several matches, or a single match whose wanted
// slot is itself NIL, so callers cannot tell these apart.
uint8_t aarch64_expected_qualifier(const aarch64_qualifier_list& sequences, uint8_t known, int known_index,
                                   int wanted_index) {
  // A known operand without a qualifier cannot select a sequence, so the first one is used; the
  // assertion makes sure that sequence really has no qualifier in that slot.
  if (known == AARCH64_OPND_QLF_NIL) {
    dis_assert(sequences[0][known_index] == AARCH64_OPND_QLF_NIL);
    return sequences[0][wanted_index];
  }
  int matches = 0;
  uint8_t result = AARCH64_OPND_QLF_NIL;
  // The loop runs over the whole list without an early exit, because uniqueness is known only at
  // the end. Sequences holding NIL in the known slot cannot match, since NIL was handled above.
  for (const aarch64_qualifier_seq& seq : sequences) {
    if (seq[known_index] == known) {
      ++matches;
      result = seq[wanted_index];
    }
  }
  // More than one match counts as undecided even when the matching sequences agree on the wanted
  // qualifier.
  return matches == 1 ? result : uint8_t{AARCH64_OPND_QLF_NIL};
}

// Makes a decoded instruction use another opcode entry, for example an alias, and returns the old
// entry so that the caller can switch back. Only the opcode pointer and the operand types change;
// registers, immediates and qualifiers keep their values and have to be converted separately where
// the two forms differ.
const aarch64_opcode_entry* aarch64_switch_opcode(aarch64_decoded_insn* inst, const aarch64_opcode_entry* entry) {
  const aarch64_opcode_entry* previous = inst->opcode;
  inst->opcode = entry;
  for (int i = 0; i < 6; ++i) {
    // The type is stored before the NIL test so that the terminator is written too. Later slots
    // keep their old types, so readers have to stop at the first NIL.
    inst->operands[i].type = static_cast<aarch64_opnd>(entry->operands[i]);
    if (entry->operands[i] == AARCH64_OPND_NIL) break;
  }
  return previous;
}

bool aarch64_sysreg_deprecated(uint32_t flags) { return (flags & SYSREG_F_DEPRECATED) != 0; }

// A field without the architecture-extension flag is available everywhere, whatever its feature
// mask holds.
bool aarch64_pstatefield_supported(uint64_t features, const aarch64_system_register* field) {
  if (!(field->flags & SYSREG_F_ARCHEXT)) return true;
  // All required bits must be present, not just one: with required 6 and available 2, bit value 4
  // remains and the field is rejected. An empty required mask passes.
  return (field->features & ~features) == 0;
}

// Tells from the flags whether the operation is written with a general register operand after its
// name.
bool aarch64_sys_op_has_register(const aarch64_system_op* op) { return (op->flags & SYSREG_F_HASXT) != 0; }

// Decides whether a system operation is available for a feature set. The checks go from general to
// specific: a rejection by name, unflagged operations, the operation's own feature mask, then
// rules by encoding or name. The first rule that applies settles the answer, so moving one changes
// the result.
bool aarch64_sys_op_supported(uint64_t features, const char* name, uint32_t value, uint32_t flags,
                              uint64_t op_features) {
  // This comes before the flag test, so it also rejects operations that would otherwise be
  // available everywhere. Only text from the last underscore onwards is compared: a name ending in
  // "_el3" is refused, while "alle3" has no underscore and passes.
  if (features & feature(12)) {
    const char* last = std::strrchr(name, '_');
    if (last != nullptr && std::strcmp(last, "_el3") == 0) return false;
  }
  if (!(flags & SYSREG_F_ARCHEXT)) return true;
  // The test for zero matters because an empty mask would satisfy the subset test and accept the
  // operation at once. An unmet mask does not reject either; it only passes the decision on to the
  // rules below.
  if (op_features != 0 && (op_features & ~features) == 0) return true;
  auto has = [features](unsigned bit) { return (features & feature(bit)) != 0; };
  // The ranges include both ends. Any value inside them is settled by feature bit 11 alone and
  // never reaches the later rules.
  if ((value >= 0x4408 && value <= 0x4437) || (value >= 0x6402 && value <= 0x6435) ||
      (value >= 0x740d && value <= 0x7435))
    return has(11);
  if (value == 0x5be1) return has(5);
  if (value == 0x5be9) return has(42);
  // These operations are recognised by exact name instead of encoding value, and all share one
  // feature bit. A new name must match the spelling in the operation table, as the comparison is
  // case-sensitive.
  static constexpr const char* TAG_OPS[] = {"igvac",  "igsw",   "igdvac",  "igdsw",   "cgvac",  "cgdvac",
                                            "cgsw",   "cgdsw",  "cgvap",   "cgdvap",  "cgvadp", "cgdvadp",
                                            "cigvac", "cigdvac", "cigsw",  "cigdsw",  "gva",    "gzva"};
  for (const char* tag : TAG_OPS)
    if (std::strcmp(name, tag) == 0) return has(48);
  if (value == 0x43c8 || value == 0x43c9) return has(5);
  if (value == 0x5b98) return has(41);
  // A flagged operation that no rule covers is reported as unavailable. A new one therefore needs
  // either a feature mask that can be met or a rule above.
  return false;
}

// Adds up the widths of the bit fields that make up an operand. SVE_SHLIMM_PRED lists fields 117,
// 118 and 17, with widths 2, 2 and 3, and so yields 7 bits. Kinds with an empty field list yield
// 0.
uint32_t aarch64_field_total_width(uint32_t kind) {
  uint32_t width = 0;
  for (uint32_t id : aarch64_operands[kind].fields) {
    // NIL ends a list that is shorter than the array; a list that fills it ends with the loop.
    if (id == FLD_NIL) break;
    width += aarch64_bit_fields[id].width;
  }
  return width;
}

// Accepts only the power-of-two sizes from 1 to 16 bytes, matching the element sizes in the
// qualifier table.
uint32_t aarch64_log2_size(uint32_t size) {
  switch (size) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    // Other sizes, including the 0 stored for the z and m qualifiers, trigger the assertion; the 0
    // returned after it equals the result for size 1 and must not be read as an error code.
    default: dis_assert(false); return 0;
  }
}
