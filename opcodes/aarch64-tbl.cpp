// The AArch64 opcode table: one row per A64 encoding form (the base instructions, the pseudo branch spellings, SVE
// and SVE2, then the later extensions), each alias after its real form.
#include <initializer_list>

#include "opcodes/aarch64-opc.h"

namespace {

// Short names for the operand kinds, qualifiers and classes, so that each row reads like the encoding index.
constexpr uint32_t Rd = AARCH64_OPND_Rd;
constexpr uint32_t Rn = AARCH64_OPND_Rn;
constexpr uint32_t Rm = AARCH64_OPND_Rm;
constexpr uint32_t Rt = AARCH64_OPND_Rt;
constexpr uint32_t Rt2 = AARCH64_OPND_Rt2;
constexpr uint32_t Rt_LS64 = AARCH64_OPND_Rt_LS64;
constexpr uint32_t Rt_SP = AARCH64_OPND_Rt_SP;
constexpr uint32_t Rs = AARCH64_OPND_Rs;
constexpr uint32_t Ra = AARCH64_OPND_Ra;
constexpr uint32_t Rt_SYS = AARCH64_OPND_Rt_SYS;
constexpr uint32_t Rd_SP = AARCH64_OPND_Rd_SP;
constexpr uint32_t Rn_SP = AARCH64_OPND_Rn_SP;
constexpr uint32_t Rm_SP = AARCH64_OPND_Rm_SP;
constexpr uint32_t PAIRREG = AARCH64_OPND_PAIRREG;
constexpr uint32_t Rm_EXT = AARCH64_OPND_Rm_EXT;
constexpr uint32_t Rm_SFT = AARCH64_OPND_Rm_SFT;
constexpr uint32_t Fd = AARCH64_OPND_Fd;
constexpr uint32_t Fn = AARCH64_OPND_Fn;
constexpr uint32_t Fm = AARCH64_OPND_Fm;
constexpr uint32_t Fa = AARCH64_OPND_Fa;
constexpr uint32_t Ft = AARCH64_OPND_Ft;
constexpr uint32_t Ft2 = AARCH64_OPND_Ft2;
constexpr uint32_t Sd = AARCH64_OPND_Sd;
constexpr uint32_t Sn = AARCH64_OPND_Sn;
constexpr uint32_t Sm = AARCH64_OPND_Sm;
constexpr uint32_t Va = AARCH64_OPND_Va;
constexpr uint32_t Vd = AARCH64_OPND_Vd;
constexpr uint32_t Vn = AARCH64_OPND_Vn;
constexpr uint32_t Vm = AARCH64_OPND_Vm;
constexpr uint32_t VdD1 = AARCH64_OPND_VdD1;
constexpr uint32_t VnD1 = AARCH64_OPND_VnD1;
constexpr uint32_t Ed = AARCH64_OPND_Ed;
constexpr uint32_t En = AARCH64_OPND_En;
constexpr uint32_t Em = AARCH64_OPND_Em;
constexpr uint32_t Em16 = AARCH64_OPND_Em16;
constexpr uint32_t LVn = AARCH64_OPND_LVn;
constexpr uint32_t LVt = AARCH64_OPND_LVt;
constexpr uint32_t LVt_AL = AARCH64_OPND_LVt_AL;
constexpr uint32_t LEt = AARCH64_OPND_LEt;
constexpr uint32_t CRn = AARCH64_OPND_CRn;
constexpr uint32_t CRm = AARCH64_OPND_CRm;
constexpr uint32_t IDX = AARCH64_OPND_IDX;
constexpr uint32_t MASK = AARCH64_OPND_MASK;
constexpr uint32_t IMM_VLSL = AARCH64_OPND_IMM_VLSL;
constexpr uint32_t IMM_VLSR = AARCH64_OPND_IMM_VLSR;
constexpr uint32_t SIMD_IMM = AARCH64_OPND_SIMD_IMM;
constexpr uint32_t SIMD_IMM_SFT = AARCH64_OPND_SIMD_IMM_SFT;
constexpr uint32_t SIMD_FPIMM = AARCH64_OPND_SIMD_FPIMM;
constexpr uint32_t SHLL_IMM = AARCH64_OPND_SHLL_IMM;
constexpr uint32_t IMM0 = AARCH64_OPND_IMM0;
constexpr uint32_t FPIMM0 = AARCH64_OPND_FPIMM0;
constexpr uint32_t FPIMM = AARCH64_OPND_FPIMM;
constexpr uint32_t IMMR = AARCH64_OPND_IMMR;
constexpr uint32_t IMMS = AARCH64_OPND_IMMS;
constexpr uint32_t WIDTH = AARCH64_OPND_WIDTH;
constexpr uint32_t IMM = AARCH64_OPND_IMM;
constexpr uint32_t IMM_2 = AARCH64_OPND_IMM_2;
constexpr uint32_t UIMM3_OP1 = AARCH64_OPND_UIMM3_OP1;
constexpr uint32_t UIMM3_OP2 = AARCH64_OPND_UIMM3_OP2;
constexpr uint32_t UIMM4 = AARCH64_OPND_UIMM4;
constexpr uint32_t UIMM4_ADDG = AARCH64_OPND_UIMM4_ADDG;
constexpr uint32_t UIMM7 = AARCH64_OPND_UIMM7;
constexpr uint32_t UIMM10 = AARCH64_OPND_UIMM10;
constexpr uint32_t BIT_NUM = AARCH64_OPND_BIT_NUM;
constexpr uint32_t EXCEPTION = AARCH64_OPND_EXCEPTION;
constexpr uint32_t UNDEFINED = AARCH64_OPND_UNDEFINED;
constexpr uint32_t CCMP_IMM = AARCH64_OPND_CCMP_IMM;
constexpr uint32_t NZCV = AARCH64_OPND_NZCV;
constexpr uint32_t LIMM = AARCH64_OPND_LIMM;
constexpr uint32_t AIMM = AARCH64_OPND_AIMM;
constexpr uint32_t HALF = AARCH64_OPND_HALF;
constexpr uint32_t FBITS = AARCH64_OPND_FBITS;
constexpr uint32_t IMM_MOV = AARCH64_OPND_IMM_MOV;
constexpr uint32_t IMM_ROT1 = AARCH64_OPND_IMM_ROT1;
constexpr uint32_t IMM_ROT2 = AARCH64_OPND_IMM_ROT2;
constexpr uint32_t IMM_ROT3 = AARCH64_OPND_IMM_ROT3;
constexpr uint32_t COND = AARCH64_OPND_COND;
constexpr uint32_t COND1 = AARCH64_OPND_COND1;
constexpr uint32_t ADDR_ADRP = AARCH64_OPND_ADDR_ADRP;
constexpr uint32_t ADDR_PCREL14 = AARCH64_OPND_ADDR_PCREL14;
constexpr uint32_t ADDR_PCREL19 = AARCH64_OPND_ADDR_PCREL19;
constexpr uint32_t ADDR_PCREL21 = AARCH64_OPND_ADDR_PCREL21;
constexpr uint32_t ADDR_PCREL26 = AARCH64_OPND_ADDR_PCREL26;
constexpr uint32_t ADDR_SIMPLE = AARCH64_OPND_ADDR_SIMPLE;
constexpr uint32_t ADDR_REGOFF = AARCH64_OPND_ADDR_REGOFF;
constexpr uint32_t ADDR_SIMM7 = AARCH64_OPND_ADDR_SIMM7;
constexpr uint32_t ADDR_SIMM9 = AARCH64_OPND_ADDR_SIMM9;
constexpr uint32_t ADDR_SIMM10 = AARCH64_OPND_ADDR_SIMM10;
constexpr uint32_t ADDR_SIMM11 = AARCH64_OPND_ADDR_SIMM11;
constexpr uint32_t ADDR_UIMM12 = AARCH64_OPND_ADDR_UIMM12;
constexpr uint32_t ADDR_SIMM13 = AARCH64_OPND_ADDR_SIMM13;
constexpr uint32_t SIMD_ADDR_SIMPLE = AARCH64_OPND_SIMD_ADDR_SIMPLE;
constexpr uint32_t ADDR_OFFSET = AARCH64_OPND_ADDR_OFFSET;
constexpr uint32_t SIMD_ADDR_POST = AARCH64_OPND_SIMD_ADDR_POST;
constexpr uint32_t SYSREG = AARCH64_OPND_SYSREG;
constexpr uint32_t PSTATEFIELD = AARCH64_OPND_PSTATEFIELD;
constexpr uint32_t SYSREG_AT = AARCH64_OPND_SYSREG_AT;
constexpr uint32_t SYSREG_DC = AARCH64_OPND_SYSREG_DC;
constexpr uint32_t SYSREG_IC = AARCH64_OPND_SYSREG_IC;
constexpr uint32_t SYSREG_TLBI = AARCH64_OPND_SYSREG_TLBI;
constexpr uint32_t SYSREG_SR = AARCH64_OPND_SYSREG_SR;
constexpr uint32_t BARRIER = AARCH64_OPND_BARRIER;
constexpr uint32_t BARRIER_DSB_NXS = AARCH64_OPND_BARRIER_DSB_NXS;
constexpr uint32_t BARRIER_ISB = AARCH64_OPND_BARRIER_ISB;
constexpr uint32_t PRFOP = AARCH64_OPND_PRFOP;
constexpr uint32_t BARRIER_PSB = AARCH64_OPND_BARRIER_PSB;
constexpr uint32_t BTI = AARCH64_OPND_BTI;
constexpr uint32_t TME_UIMM16 = AARCH64_OPND_TME_UIMM16;
constexpr uint32_t SM3_IMM2 = AARCH64_OPND_SM3_IMM2;
constexpr uint8_t NIL = AARCH64_OPND_QLF_NIL;
constexpr uint8_t W = AARCH64_OPND_QLF_W;
constexpr uint8_t X = AARCH64_OPND_QLF_X;
constexpr uint8_t WSP = AARCH64_OPND_QLF_WSP;
constexpr uint8_t SP = AARCH64_OPND_QLF_SP;
constexpr uint8_t S_B = AARCH64_OPND_QLF_S_B;
constexpr uint8_t S_H = AARCH64_OPND_QLF_S_H;
constexpr uint8_t S_S = AARCH64_OPND_QLF_S_S;
constexpr uint8_t S_D = AARCH64_OPND_QLF_S_D;
constexpr uint8_t S_Q = AARCH64_OPND_QLF_S_Q;
constexpr uint8_t S_4B = AARCH64_OPND_QLF_S_4B;
constexpr uint8_t S_2H = AARCH64_OPND_QLF_S_2H;
constexpr uint8_t V_8B = AARCH64_OPND_QLF_V_8B;
constexpr uint8_t V_16B = AARCH64_OPND_QLF_V_16B;
constexpr uint8_t V_2H = AARCH64_OPND_QLF_V_2H;
constexpr uint8_t V_4H = AARCH64_OPND_QLF_V_4H;
constexpr uint8_t V_8H = AARCH64_OPND_QLF_V_8H;
constexpr uint8_t V_2S = AARCH64_OPND_QLF_V_2S;
constexpr uint8_t V_4S = AARCH64_OPND_QLF_V_4S;
constexpr uint8_t V_1D = AARCH64_OPND_QLF_V_1D;
constexpr uint8_t V_2D = AARCH64_OPND_QLF_V_2D;
constexpr uint8_t V_1Q = AARCH64_OPND_QLF_V_1Q;
constexpr uint8_t imm_tag = AARCH64_OPND_QLF_imm_tag;
constexpr uint8_t CR = AARCH64_OPND_QLF_CR;
constexpr uint8_t imm_0_7 = AARCH64_OPND_QLF_imm_0_7;
constexpr uint8_t imm_0_15 = AARCH64_OPND_QLF_imm_0_15;
constexpr uint8_t imm_0_31 = AARCH64_OPND_QLF_imm_0_31;
constexpr uint8_t imm_0_63 = AARCH64_OPND_QLF_imm_0_63;
constexpr uint8_t imm_1_32 = AARCH64_OPND_QLF_imm_1_32;
constexpr uint8_t imm_1_64 = AARCH64_OPND_QLF_imm_1_64;
constexpr uint8_t LSL = AARCH64_OPND_QLF_LSL;
constexpr uint8_t MSL = AARCH64_OPND_QLF_MSL;
constexpr uint32_t C_MISC = AARCH64_CLASS_MISC;
constexpr uint32_t C_ADDSUB_CARRY = AARCH64_CLASS_ADDSUB_CARRY;
constexpr uint32_t C_ADDSUB_EXT = AARCH64_CLASS_ADDSUB_EXT;
constexpr uint32_t C_ADDSUB_IMM = AARCH64_CLASS_ADDSUB_IMM;
constexpr uint32_t C_ADDSUB_SHIFT = AARCH64_CLASS_ADDSUB_SHIFT;
constexpr uint32_t C_ASIMD_ACROSS = AARCH64_CLASS_ASIMD_ACROSS;
constexpr uint32_t C_ASIMD_DIFF = AARCH64_CLASS_ASIMD_DIFF;
constexpr uint32_t C_ASIMD_ELEM = AARCH64_CLASS_ASIMD_ELEM;
constexpr uint32_t C_ASIMD_EXT = AARCH64_CLASS_ASIMD_EXT;
constexpr uint32_t C_ASIMD_IMM = AARCH64_CLASS_ASIMD_IMM;
constexpr uint32_t C_ASIMD_INS = AARCH64_CLASS_ASIMD_INS;
constexpr uint32_t C_ASIMD_MISC = AARCH64_CLASS_ASIMD_MISC;
constexpr uint32_t C_ASIMD_PERM = AARCH64_CLASS_ASIMD_PERM;
constexpr uint32_t C_ASIMD_SAME = AARCH64_CLASS_ASIMD_SAME;
constexpr uint32_t C_ASIMD_SHIFT = AARCH64_CLASS_ASIMD_SHIFT;
constexpr uint32_t C_ASIMD_TBL = AARCH64_CLASS_ASIMD_TBL;
constexpr uint32_t C_ASISD_DIFF = AARCH64_CLASS_ASISD_DIFF;
constexpr uint32_t C_ASISD_ELEM = AARCH64_CLASS_ASISD_ELEM;
constexpr uint32_t C_ASISD_LDST_MULT = AARCH64_CLASS_ASISD_LDST_MULT;
constexpr uint32_t C_ASISD_LDST_MULT_POST = AARCH64_CLASS_ASISD_LDST_MULT_POST;
constexpr uint32_t C_ASISD_LDST_ONE = AARCH64_CLASS_ASISD_LDST_ONE;
constexpr uint32_t C_ASISD_LDST_ONE_POST = AARCH64_CLASS_ASISD_LDST_ONE_POST;
constexpr uint32_t C_ASISD_MISC = AARCH64_CLASS_ASISD_MISC;
constexpr uint32_t C_ASISD_INS = AARCH64_CLASS_ASISD_INS;
constexpr uint32_t C_ASISD_PAIR = AARCH64_CLASS_ASISD_PAIR;
constexpr uint32_t C_ASISD_SAME = AARCH64_CLASS_ASISD_SAME;
constexpr uint32_t C_ASISD_SHIFT = AARCH64_CLASS_ASISD_SHIFT;
constexpr uint32_t C_BITFIELD = AARCH64_CLASS_BITFIELD;
constexpr uint32_t C_BRANCH_IMM = AARCH64_CLASS_BRANCH_IMM;
constexpr uint32_t C_BRANCH_REG = AARCH64_CLASS_BRANCH_REG;
constexpr uint32_t C_COMPARE_BRANCH = AARCH64_CLASS_COMPARE_BRANCH;
constexpr uint32_t C_COND_BRANCH = AARCH64_CLASS_COND_BRANCH;
constexpr uint32_t C_CONDCMP_IMM = AARCH64_CLASS_CONDCMP_IMM;
constexpr uint32_t C_CONDCMP_REG = AARCH64_CLASS_CONDCMP_REG;
constexpr uint32_t C_CONDSEL = AARCH64_CLASS_CONDSEL;
constexpr uint32_t C_CRYPTO_AES = AARCH64_CLASS_CRYPTO_AES;
constexpr uint32_t C_CRYPTO_SHA2 = AARCH64_CLASS_CRYPTO_SHA2;
constexpr uint32_t C_CRYPTO_SHA3 = AARCH64_CLASS_CRYPTO_SHA3;
constexpr uint32_t C_DP_1SRC = AARCH64_CLASS_DP_1SRC;
constexpr uint32_t C_DP_2SRC = AARCH64_CLASS_DP_2SRC;
constexpr uint32_t C_DP_3SRC = AARCH64_CLASS_DP_3SRC;
constexpr uint32_t C_EXCEPTION = AARCH64_CLASS_EXCEPTION;
constexpr uint32_t C_EXTRACT = AARCH64_CLASS_EXTRACT;
constexpr uint32_t C_FLOAT2FIX = AARCH64_CLASS_FLOAT2FIX;
constexpr uint32_t C_FLOAT2INT = AARCH64_CLASS_FLOAT2INT;
constexpr uint32_t C_FLOAT_CCMP = AARCH64_CLASS_FLOAT_CCMP;
constexpr uint32_t C_FLOAT_CMP = AARCH64_CLASS_FLOAT_CMP;
constexpr uint32_t C_FLOAT_DP1 = AARCH64_CLASS_FLOAT_DP1;
constexpr uint32_t C_FLOAT_DP2 = AARCH64_CLASS_FLOAT_DP2;
constexpr uint32_t C_FLOAT_DP3 = AARCH64_CLASS_FLOAT_DP3;
constexpr uint32_t C_FLOAT_IMM = AARCH64_CLASS_FLOAT_IMM;
constexpr uint32_t C_FLOAT_SEL = AARCH64_CLASS_FLOAT_SEL;
constexpr uint32_t C_LDST_IMM9 = AARCH64_CLASS_LDST_IMM9;
constexpr uint32_t C_LDST_IMM10 = AARCH64_CLASS_LDST_IMM10;
constexpr uint32_t C_LDST_POS = AARCH64_CLASS_LDST_POS;
constexpr uint32_t C_LDST_REGOFF = AARCH64_CLASS_LDST_REGOFF;
constexpr uint32_t C_LDST_UNPRIV = AARCH64_CLASS_LDST_UNPRIV;
constexpr uint32_t C_LDST_UNSCALED = AARCH64_CLASS_LDST_UNSCALED;
constexpr uint32_t C_LDST_EXCL = AARCH64_CLASS_LDST_EXCL;
constexpr uint32_t C_LDST_NAPAIR = AARCH64_CLASS_LDST_NAPAIR;
constexpr uint32_t C_LDST_PAIR_OFF = AARCH64_CLASS_LDST_PAIR_OFF;
constexpr uint32_t C_LDST_PAIR_INDEXED = AARCH64_CLASS_LDST_PAIR_INDEXED;
constexpr uint32_t C_LOADLIT = AARCH64_CLASS_LOADLIT;
constexpr uint32_t C_LOG_IMM = AARCH64_CLASS_LOG_IMM;
constexpr uint32_t C_LOG_SHIFT = AARCH64_CLASS_LOG_SHIFT;
constexpr uint32_t C_LSE_ATOMIC = AARCH64_CLASS_LSE_ATOMIC;
constexpr uint32_t C_MOVEWIDE = AARCH64_CLASS_MOVEWIDE;
constexpr uint32_t C_PCRELADDR = AARCH64_CLASS_PCRELADDR;
constexpr uint32_t C_SYSTEM = AARCH64_CLASS_SYSTEM;
constexpr uint32_t C_TESTBRANCH = AARCH64_CLASS_TESTBRANCH;
constexpr uint32_t C_CRYPTO_SM3 = AARCH64_CLASS_CRYPTO_SM3;
constexpr uint32_t C_CRYPTO_SM4 = AARCH64_CLASS_CRYPTO_SM4;
constexpr uint32_t C_DOTPRODUCT = AARCH64_CLASS_DOTPRODUCT;
constexpr uint32_t C_BFLOAT16 = AARCH64_CLASS_BFLOAT16;

// Feature masks of the extensions that gate entries.
constexpr uint64_t F_BASE = feature(0);
constexpr uint64_t F_LS64 = feature(1) | feature(15);
constexpr uint64_t F_BFLOAT16 = feature(2);
constexpr uint64_t F_V8_2 = feature(5);
constexpr uint64_t F_V8_3 = feature(6);
constexpr uint64_t F_V8_4 = feature(11);
constexpr uint64_t F_V8R = feature(12);
constexpr uint64_t F_XS = feature(13);
constexpr uint64_t F_PAC = feature(16);
constexpr uint64_t F_FP = feature(17);
constexpr uint64_t F_SIMD = feature(18);
constexpr uint64_t F_CRC = feature(19);
constexpr uint64_t F_LSE = feature(20);
constexpr uint64_t F_LOR = feature(22);
constexpr uint64_t F_RDMA = feature(23);
constexpr uint64_t F_F16 = feature(25);
constexpr uint64_t F_RCPC = feature(29);
constexpr uint64_t F_COMPNUM = feature(30);
constexpr uint64_t F_DOTPROD = feature(31) | feature(5);
constexpr uint64_t F_SM4 = feature(32) | feature(5);
constexpr uint64_t F_SHA2 = feature(33);
constexpr uint64_t F_SHA3 = feature(34) | feature(5);
constexpr uint64_t F_AES = feature(35);
constexpr uint64_t F_V8_5 = feature(37);
constexpr uint64_t F_XAFLAG = feature(38);
constexpr uint64_t F_FRINTTS = feature(39);
constexpr uint64_t F_SB = feature(40);
constexpr uint64_t F_PREDRES = feature(41);
constexpr uint64_t F_MEMTAG = feature(37) | feature(48);
constexpr uint64_t F_TME = feature(49);
constexpr uint64_t F_FLAGMANIP = feature(55);
constexpr uint64_t F_F16_FML = feature(36) | feature(5);
constexpr uint64_t F_I8MM = feature(52) | feature(5);

// Builds a qualifier-sequence list from its permitted sequences; missing positions and sequences are NIL.
constexpr aarch64_qualifier_list ql(std::initializer_list<std::initializer_list<uint8_t>> sequences) {
  aarch64_qualifier_list out{};
  size_t s = 0;
  for (const auto& seq : sequences) {
    size_t i = 0;
    for (uint8_t q : seq) out[s][i++] = q;
    ++s;
  }
  return out;
}

constexpr aarch64_qualifier_list QL_2SAMES = ql({{S_S, S_S}});
constexpr aarch64_qualifier_list QL_ADDG = ql({{X, X, NIL, NIL}});
constexpr aarch64_qualifier_list QL_ADRP = ql({{X, NIL}});
constexpr aarch64_qualifier_list QL_BF = ql({{W, W, imm_0_31, imm_0_31}, {X, X, imm_0_63, imm_0_63}});
constexpr aarch64_qualifier_list QL_BF1 = ql({{W, imm_0_31, imm_1_32}, {X, imm_0_63, imm_1_64}});
constexpr aarch64_qualifier_list QL_BF2 = ql({{W, W, imm_0_31, imm_1_32}, {X, X, imm_0_63, imm_1_64}});
constexpr aarch64_qualifier_list QL_BFCVT = ql({{S_H, S_S}});
constexpr aarch64_qualifier_list QL_BFCVTN2 = ql({{V_8H, V_4S}});
constexpr aarch64_qualifier_list QL_BFCVTN64 = ql({{V_4H, V_4S}});
constexpr aarch64_qualifier_list QL_BFDOT64 = ql({{V_2S, V_4H, V_4H}, {V_4S, V_8H, V_8H}});
constexpr aarch64_qualifier_list QL_BFDOT64I = ql({{V_2S, V_4H, S_2H}, {V_4S, V_8H, S_2H}});
constexpr aarch64_qualifier_list QL_BFMMLA = ql({{V_4S, V_8H, V_8H}});
constexpr aarch64_qualifier_list QL_CCMP = ql({{W, W, NIL, NIL}, {X, X, NIL, NIL}});
constexpr aarch64_qualifier_list QL_CCMP_IMM = ql({{W, NIL, NIL, NIL}, {X, NIL, NIL, NIL}});
constexpr aarch64_qualifier_list QL_CSEL = ql({{W, W, W, NIL}, {X, X, X, NIL}});
constexpr aarch64_qualifier_list QL_CSEL1 = ql({{W, W, NIL}, {X, X, NIL}});
constexpr aarch64_qualifier_list QL_DST_R = ql({{W, NIL}, {X, NIL}});
constexpr aarch64_qualifier_list QL_DST_X = ql({{X, NIL}});
constexpr aarch64_qualifier_list QL_DUP_VR = ql({{V_8B, W}, {V_16B, W}, {V_4H, W}, {V_8H, W}, {V_2S, W}, {V_4S, W}, {V_2D, X}});
constexpr aarch64_qualifier_list QL_DUP_VX = ql({{V_8B, S_B}, {V_16B, S_B}, {V_4H, S_H}, {V_8H, S_H}, {V_2S, S_S}, {V_4S, S_S}, {V_2D, S_D}});
constexpr aarch64_qualifier_list QL_ELEMENT = ql({{V_4H, V_4H, S_H}, {V_8H, V_8H, S_H}, {V_2S, V_2S, S_S}, {V_4S, V_4S, S_S}});
constexpr aarch64_qualifier_list QL_ELEMENT_FP = ql({{V_2S, V_2S, S_S}, {V_4S, V_4S, S_S}, {V_2D, V_2D, S_D}});
constexpr aarch64_qualifier_list QL_ELEMENT_FP_H = ql({{V_4H, V_4H, S_H}, {V_8H, V_8H, S_H}});
constexpr aarch64_qualifier_list QL_ELEMENT_L = ql({{V_4S, V_4H, S_H}, {V_2D, V_2S, S_S}});
constexpr aarch64_qualifier_list QL_ELEMENT_L2 = ql({{V_4S, V_8H, S_H}, {V_2D, V_4S, S_S}});
constexpr aarch64_qualifier_list QL_ELEMENT_ROT = ql({{V_4H, V_4H, S_H, NIL}, {V_8H, V_8H, S_H, NIL}, {V_4S, V_4S, S_S, NIL}});
constexpr aarch64_qualifier_list QL_EXT = ql({{W, W}, {X, W}});
constexpr aarch64_qualifier_list QL_EXTR = ql({{W, W, W, imm_0_31}, {X, X, X, imm_0_63}});
constexpr aarch64_qualifier_list QL_EXT_W = ql({{X, W}});
constexpr aarch64_qualifier_list QL_FCCMP = ql({{S_S, S_S, NIL, NIL}, {S_D, S_D, NIL, NIL}});
constexpr aarch64_qualifier_list QL_FCCMP_H = ql({{S_H, S_H, NIL, NIL}});
constexpr aarch64_qualifier_list QL_FCSEL = ql({{S_S, S_S, S_S, NIL}, {S_D, S_D, S_D, NIL}});
constexpr aarch64_qualifier_list QL_FCSEL_H = ql({{S_H, S_H, S_H, NIL}});
constexpr aarch64_qualifier_list QL_FCVT = ql({{S_S, S_H}, {S_S, S_D}, {S_D, S_H}, {S_D, S_S}, {S_H, S_S}, {S_H, S_D}});
constexpr aarch64_qualifier_list QL_FIX2FP = ql({{S_S, W, imm_1_32}, {S_S, X, imm_1_64}, {S_D, W, imm_1_32}, {S_D, X, imm_1_64}});
constexpr aarch64_qualifier_list QL_FIX2FP_H = ql({{S_H, W, imm_1_32}, {S_H, X, imm_1_64}});
constexpr aarch64_qualifier_list QL_FP2 = ql({{S_S, S_S}, {S_D, S_D}});
constexpr aarch64_qualifier_list QL_FP2_H = ql({{S_H, S_H}});
constexpr aarch64_qualifier_list QL_FP2FIX = ql({{W, S_S, imm_1_32}, {X, S_S, imm_1_64}, {W, S_D, imm_1_32}, {X, S_D, imm_1_64}});
constexpr aarch64_qualifier_list QL_FP2FIX_H = ql({{W, S_H, imm_1_32}, {X, S_H, imm_1_64}});
constexpr aarch64_qualifier_list QL_FP2INT = ql({{W, S_S}, {X, S_S}, {W, S_D}, {X, S_D}});
constexpr aarch64_qualifier_list QL_FP2INT_H = ql({{W, S_H}, {X, S_H}});
constexpr aarch64_qualifier_list QL_FP2INT_FMOV = ql({{W, S_S}, {X, S_D}});
constexpr aarch64_qualifier_list QL_FP2INT_FMOV_H = ql({{W, S_H}, {X, S_H}});
constexpr aarch64_qualifier_list QL_FP2INT_W_D = ql({{W, S_D}});
constexpr aarch64_qualifier_list QL_FP3 = ql({{S_S, S_S, S_S}, {S_D, S_D, S_D}});
constexpr aarch64_qualifier_list QL_FP3_H = ql({{S_H, S_H, S_H}});
constexpr aarch64_qualifier_list QL_FP4 = ql({{S_S, S_S, S_S, S_S}, {S_D, S_D, S_D, S_D}});
constexpr aarch64_qualifier_list QL_FP4_H = ql({{S_H, S_H, S_H, S_H}});
constexpr aarch64_qualifier_list QL_FP_CMP0 = ql({{S_S, NIL}, {S_D, NIL}});
constexpr aarch64_qualifier_list QL_FP_CMP0_H = ql({{S_H, NIL}});
constexpr aarch64_qualifier_list QL_FP_IMM = ql({{S_S, NIL}, {S_D, NIL}});
constexpr aarch64_qualifier_list QL_FP_IMM_H = ql({{S_H, NIL}});
constexpr aarch64_qualifier_list QL_FP_PCREL = ql({{S_S, NIL}, {S_D, NIL}, {S_Q, NIL}});
constexpr aarch64_qualifier_list QL_I1W = ql({{W}});
constexpr aarch64_qualifier_list QL_I1X = ql({{X}});
constexpr aarch64_qualifier_list QL_I2SAME = ql({{W, W}, {X, X}});
constexpr aarch64_qualifier_list QL_I2SAMEW = ql({{W, W}});
constexpr aarch64_qualifier_list QL_I2SAMEX = ql({{X, X}});
constexpr aarch64_qualifier_list QL_I2SP = ql({{WSP, W}, {W, WSP}, {SP, X}, {X, SP}});
constexpr aarch64_qualifier_list QL_I2_EXT = ql({{W, W}, {X, W}, {X, X}});
constexpr aarch64_qualifier_list QL_I3SAMER = ql({{W, W, W}, {X, X, X}});
constexpr aarch64_qualifier_list QL_I3SAMEW = ql({{W, W, W}});
constexpr aarch64_qualifier_list QL_I3SAMEX = ql({{X, X, X}});
constexpr aarch64_qualifier_list QL_I3WWX = ql({{W, W, X}});
constexpr aarch64_qualifier_list QL_I3XWW = ql({{X, W, W}});
constexpr aarch64_qualifier_list QL_I3_EXT = ql({{W, W, W}, {X, X, W}, {X, X, X}});
constexpr aarch64_qualifier_list QL_I4SAMER = ql({{W, W, W, W}, {X, X, X, X}});
constexpr aarch64_qualifier_list QL_I4XWWX = ql({{X, W, W, X}});
constexpr aarch64_qualifier_list QL_INS_XR = ql({{S_B, W}, {S_H, W}, {S_S, W}, {S_D, X}});
constexpr aarch64_qualifier_list QL_INT2FP = ql({{S_S, W}, {S_S, X}, {S_D, W}, {S_D, X}});
constexpr aarch64_qualifier_list QL_INT2FP_H = ql({{S_H, W}, {S_H, X}});
constexpr aarch64_qualifier_list QL_INT2FP_FMOV = ql({{S_S, W}, {S_D, X}});
constexpr aarch64_qualifier_list QL_INT2FP_FMOV_H = ql({{S_H, W}, {S_H, X}});
constexpr aarch64_qualifier_list QL_LDST_AT = ql({{X, imm_tag}});
constexpr aarch64_qualifier_list QL_LDST_FP = ql({{S_B, S_B}, {S_H, S_H}, {S_S, S_S}, {S_D, S_D}, {S_Q, S_Q}});
constexpr aarch64_qualifier_list QL_LDST_PAIR_FP = ql({{S_S, S_S, S_S}, {S_D, S_D, S_D}, {S_Q, S_Q, S_Q}});
constexpr aarch64_qualifier_list QL_LDST_PAIR_R = ql({{W, W, S_S}, {X, X, S_D}});
constexpr aarch64_qualifier_list QL_LDST_PAIR_X32 = ql({{X, X, S_S}});
constexpr aarch64_qualifier_list QL_LDST_PRFM = ql({{NIL, S_D}});
constexpr aarch64_qualifier_list QL_LDST_R = ql({{W, S_S}, {X, S_D}});
constexpr aarch64_qualifier_list QL_LDST_R16 = ql({{W, S_H}, {X, S_H}});
constexpr aarch64_qualifier_list QL_LDST_R8 = ql({{W, S_B}, {X, S_B}});
constexpr aarch64_qualifier_list QL_LDST_W16 = ql({{W, S_H}});
constexpr aarch64_qualifier_list QL_LDST_W8 = ql({{W, S_B}});
constexpr aarch64_qualifier_list QL_LDST_X8 = ql({{X, S_B}});
constexpr aarch64_qualifier_list QL_LDST_X16 = ql({{X, S_H}});
constexpr aarch64_qualifier_list QL_LDST_W32 = ql({{W, S_S}});
constexpr aarch64_qualifier_list QL_LDST_X64 = ql({{X, S_D}});
constexpr aarch64_qualifier_list QL_LDST_X32 = ql({{X, S_S}});
constexpr aarch64_qualifier_list QL_MMLA64 = ql({{V_4S, V_16B, V_16B}});
constexpr aarch64_qualifier_list QL_MOV = ql({{W, S_S}, {X, S_D}});
constexpr aarch64_qualifier_list QL_NONE = ql({});
constexpr aarch64_qualifier_list QL_PCREL14 = ql({{X, imm_0_63, NIL}});
constexpr aarch64_qualifier_list QL_PRFM_PCREL = ql({{NIL, NIL}});
constexpr aarch64_qualifier_list QL_R1NIL = ql({{W, NIL}, {X, NIL}});
constexpr aarch64_qualifier_list QL_R1NIL_W = ql({{W, NIL}});
constexpr aarch64_qualifier_list QL_R2NIL = ql({{W, W, NIL}, {X, X, NIL}});
constexpr aarch64_qualifier_list QL_R2NIL_W = ql({{W, W, NIL}});
constexpr aarch64_qualifier_list QL_R2_LDST_EXC = ql({{W, W, NIL}, {W, X, NIL}});
constexpr aarch64_qualifier_list QL_R3_LDST_EXC = ql({{W, W, W, NIL}, {W, X, X, NIL}});
constexpr aarch64_qualifier_list QL_R4NIL = ql({{W, W, W, W, NIL}, {X, X, X, X, NIL}});
constexpr aarch64_qualifier_list QL_RMIF = ql({{X, imm_0_63, imm_0_15}});
constexpr aarch64_qualifier_list QL_R_PCREL = ql({{W, NIL}, {X, NIL}});
constexpr aarch64_qualifier_list QL_SHA256UPT = ql({{S_Q, S_Q, V_4S}});
constexpr aarch64_qualifier_list QL_SHA512UPT = ql({{S_Q, S_Q, V_2D}});
constexpr aarch64_qualifier_list QL_SHAUPT = ql({{S_Q, S_S, V_4S}});
constexpr aarch64_qualifier_list QL_SHIFT = ql({{W, W, imm_0_31}, {X, X, imm_0_63}});
constexpr aarch64_qualifier_list QL_SIMD_IMM_B = ql({{V_8B, NIL}, {V_16B, NIL}});
constexpr aarch64_qualifier_list QL_SIMD_IMM_D = ql({{S_D, NIL}});
constexpr aarch64_qualifier_list QL_SIMD_IMM_H = ql({{V_4H, NIL}, {V_8H, NIL}});
constexpr aarch64_qualifier_list QL_SIMD_IMM_S = ql({{V_2S, NIL}, {V_4S, NIL}});
constexpr aarch64_qualifier_list QL_SIMD_IMM_S0H = ql({{V_4H, LSL}, {V_8H, LSL}});
constexpr aarch64_qualifier_list QL_SIMD_IMM_S0W = ql({{V_2S, LSL}, {V_4S, LSL}});
constexpr aarch64_qualifier_list QL_SIMD_IMM_S1W = ql({{V_2S, MSL}, {V_4S, MSL}});
constexpr aarch64_qualifier_list QL_SIMD_IMM_V2D = ql({{V_2D, NIL}});
constexpr aarch64_qualifier_list QL_SIMD_LDST = ql({{V_8B, NIL}, {V_16B, NIL}, {V_4H, NIL}, {V_8H, NIL}, {V_2S, NIL}, {V_4S, NIL}, {V_1D, NIL}, {V_2D, NIL}});
constexpr aarch64_qualifier_list QL_SIMD_LDSTONE = ql({{S_B, NIL}, {S_H, NIL}, {S_S, NIL}, {S_D, NIL}});
constexpr aarch64_qualifier_list QL_SIMD_LDST_ANY = ql({{V_8B, NIL}, {V_16B, NIL}, {V_4H, NIL}, {V_8H, NIL}, {V_2S, NIL}, {V_4S, NIL}, {V_2D, NIL}});
constexpr aarch64_qualifier_list QL_SISDL_HS = ql({{S_S, S_H, S_H}, {S_D, S_S, S_S}});
constexpr aarch64_qualifier_list QL_SISD_ELEMENT = ql({{S_H, S_H, S_H}, {S_S, S_S, S_S}});
constexpr aarch64_qualifier_list QL_SISD_ELEMENT_FP = ql({{S_S, S_S, S_S}, {S_D, S_D, S_D}});
constexpr aarch64_qualifier_list QL_SISD_ELEMENT_FP_H = ql({{S_H, S_H, S_H}});
constexpr aarch64_qualifier_list QL_SISD_ELEMENT_L = ql({{S_S, S_H, S_H}, {S_D, S_S, S_S}});
constexpr aarch64_qualifier_list QL_SISD_NARROW = ql({{S_B, S_H}, {S_H, S_S}, {S_S, S_D}});
constexpr aarch64_qualifier_list QL_SISD_NARROW_S = ql({{S_S, S_D}});
constexpr aarch64_qualifier_list QL_SISD_PAIR = ql({{S_S, V_2S}, {S_D, V_2D}});
constexpr aarch64_qualifier_list QL_SISD_PAIR_D = ql({{S_D, V_2D}});
constexpr aarch64_qualifier_list QL_SISD_PAIR_H = ql({{S_H, V_2H}});
constexpr aarch64_qualifier_list QL_SM3TT = ql({{V_4S, V_4S, S_S}});
constexpr aarch64_qualifier_list QL_SMOV = ql({{W, S_B}, {X, S_B}, {W, S_H}, {X, S_H}, {X, S_S}});
constexpr aarch64_qualifier_list QL_SRC_X = ql({{NIL, X}});
constexpr aarch64_qualifier_list QL_SSHIFT = ql({{S_B, S_B, S_B}, {S_H, S_H, S_H}, {S_S, S_S, S_S}, {S_D, S_D, S_D}});
constexpr aarch64_qualifier_list QL_SSHIFTN = ql({{S_B, S_H, S_B}, {S_H, S_S, S_H}, {S_S, S_D, S_S}});
constexpr aarch64_qualifier_list QL_SSHIFT_D = ql({{S_D, S_D, S_D}});
constexpr aarch64_qualifier_list QL_SSHIFT_SD = ql({{S_S, S_S, S_S}, {S_D, S_D, S_D}});
constexpr aarch64_qualifier_list QL_SSHIFT_H = ql({{S_H, S_H, S_H}});
constexpr aarch64_qualifier_list QL_STGP = ql({{X, X, imm_tag}});
constexpr aarch64_qualifier_list QL_SYS = ql({{NIL, CR, CR, NIL, X}});
constexpr aarch64_qualifier_list QL_SYSL = ql({{X, NIL, CR, CR, NIL}});
constexpr aarch64_qualifier_list QL_S_2SAME = ql({{S_B, S_B}, {S_H, S_H}, {S_S, S_S}, {S_D, S_D}});
constexpr aarch64_qualifier_list QL_S_2SAMED = ql({{S_D, S_D, NIL}});
constexpr aarch64_qualifier_list QL_S_2SAMEH = ql({{S_H, S_H, NIL}});
constexpr aarch64_qualifier_list QL_S_2SAMESD = ql({{S_S, S_S, NIL}, {S_D, S_D, NIL}});
constexpr aarch64_qualifier_list QL_S_3SAME = ql({{S_B, S_B, S_B}, {S_H, S_H, S_H}, {S_S, S_S, S_S}, {S_D, S_D, S_D}});
constexpr aarch64_qualifier_list QL_S_3SAMED = ql({{S_D, S_D, S_D}});
constexpr aarch64_qualifier_list QL_S_3SAMEHS = ql({{S_H, S_H, S_H}, {S_S, S_S, S_S}});
constexpr aarch64_qualifier_list QL_TABLE = ql({{V_8B, V_16B, V_8B}, {V_16B, V_16B, V_16B}});
constexpr aarch64_qualifier_list QL_UMOV = ql({{W, S_B}, {W, S_H}, {W, S_S}, {X, S_D}});
constexpr aarch64_qualifier_list QL_V2DOT = ql({{V_2S, V_8B, S_4B}, {V_4S, V_16B, S_4B}});
constexpr aarch64_qualifier_list QL_V2FML2S = ql({{V_2S, V_2H, S_H}});
constexpr aarch64_qualifier_list QL_V2FML4S = ql({{V_4S, V_4H, S_H}});
constexpr aarch64_qualifier_list QL_V2LONGBHS = ql({{V_8H, V_8B, NIL}, {V_4S, V_4H, NIL}, {V_2D, V_2S, NIL}});
constexpr aarch64_qualifier_list QL_V2LONGBHS2 = ql({{V_8H, V_16B, NIL}, {V_4S, V_8H, NIL}, {V_2D, V_4S, NIL}});
constexpr aarch64_qualifier_list QL_V2LONGHS = ql({{V_4S, V_4H}, {V_2D, V_2S}});
constexpr aarch64_qualifier_list QL_V2LONGHS2 = ql({{V_4S, V_8H}, {V_2D, V_4S}});
constexpr aarch64_qualifier_list QL_V2NARRBHS = ql({{V_8B, V_8H}, {V_4H, V_4S}, {V_2S, V_2D}});
constexpr aarch64_qualifier_list QL_V2NARRBHS2 = ql({{V_16B, V_8H}, {V_8H, V_4S}, {V_4S, V_2D}});
constexpr aarch64_qualifier_list QL_V2NARRHS = ql({{V_4H, V_4S}, {V_2S, V_2D}});
constexpr aarch64_qualifier_list QL_V2NARRHS2 = ql({{V_8H, V_4S}, {V_4S, V_2D}});
constexpr aarch64_qualifier_list QL_V2NARRS = ql({{V_2S, V_2D}});
constexpr aarch64_qualifier_list QL_V2NARRS2 = ql({{V_4S, V_2D}});
constexpr aarch64_qualifier_list QL_V2PAIRWISELONGBHS = ql({{V_4H, V_8B}, {V_8H, V_16B}, {V_2S, V_4H}, {V_4S, V_8H}, {V_1D, V_2S}, {V_2D, V_4S}});
constexpr aarch64_qualifier_list QL_V2SAME = ql({{V_8B, V_8B}, {V_16B, V_16B}, {V_4H, V_4H}, {V_8H, V_8H}, {V_2S, V_2S}, {V_4S, V_4S}, {V_2D, V_2D}});
constexpr aarch64_qualifier_list QL_V2SAME16B = ql({{V_16B, V_16B}});
constexpr aarch64_qualifier_list QL_V2SAME2D = ql({{V_2D, V_2D}});
constexpr aarch64_qualifier_list QL_V2SAME4S = ql({{V_4S, V_4S}});
constexpr aarch64_qualifier_list QL_V2SAMEB = ql({{V_8B, V_8B}, {V_16B, V_16B}});
constexpr aarch64_qualifier_list QL_V2SAMEBH = ql({{V_8B, V_8B}, {V_16B, V_16B}, {V_4H, V_4H}, {V_8H, V_8H}});
constexpr aarch64_qualifier_list QL_V2SAMEBHS = ql({{V_8B, V_8B}, {V_16B, V_16B}, {V_4H, V_4H}, {V_8H, V_8H}, {V_2S, V_2S}, {V_4S, V_4S}});
constexpr aarch64_qualifier_list QL_V2SAMEH = ql({{V_4H, V_4H}, {V_8H, V_8H}});
constexpr aarch64_qualifier_list QL_V2SAMES = ql({{V_2S, V_2S}, {V_4S, V_4S}});
constexpr aarch64_qualifier_list QL_V2SAMESD = ql({{V_2S, V_2S}, {V_4S, V_4S}, {V_2D, V_2D}});
constexpr aarch64_qualifier_list QL_V3BFML4S = ql({{V_4S, V_8H, S_H}});
constexpr aarch64_qualifier_list QL_V3DOT = ql({{V_2S, V_8B, V_8B}, {V_4S, V_16B, V_16B}});
constexpr aarch64_qualifier_list QL_V3FML2S = ql({{V_2S, V_2H, V_2H}});
constexpr aarch64_qualifier_list QL_V3FML4S = ql({{V_4S, V_4H, V_4H}});
constexpr aarch64_qualifier_list QL_V3LONGB = ql({{V_8H, V_8B, V_8B}});
constexpr aarch64_qualifier_list QL_V3LONGB2 = ql({{V_8H, V_16B, V_16B}});
constexpr aarch64_qualifier_list QL_V3LONGBHS = ql({{V_8H, V_8B, V_8B}, {V_4S, V_4H, V_4H}, {V_2D, V_2S, V_2S}});
constexpr aarch64_qualifier_list QL_V3LONGBHS2 = ql({{V_8H, V_16B, V_16B}, {V_4S, V_8H, V_8H}, {V_2D, V_4S, V_4S}});
constexpr aarch64_qualifier_list QL_V3LONGD = ql({{V_1Q, V_1D, V_1D}});
constexpr aarch64_qualifier_list QL_V3LONGD2 = ql({{V_1Q, V_2D, V_2D}});
constexpr aarch64_qualifier_list QL_V3LONGHS = ql({{V_4S, V_4H, V_4H}, {V_2D, V_2S, V_2S}});
constexpr aarch64_qualifier_list QL_V3LONGHS2 = ql({{V_4S, V_8H, V_8H}, {V_2D, V_4S, V_4S}});
constexpr aarch64_qualifier_list QL_V3NARRBHS = ql({{V_8B, V_8H, V_8H}, {V_4H, V_4S, V_4S}, {V_2S, V_2D, V_2D}});
constexpr aarch64_qualifier_list QL_V3NARRBHS2 = ql({{V_16B, V_8H, V_8H}, {V_8H, V_4S, V_4S}, {V_4S, V_2D, V_2D}});
constexpr aarch64_qualifier_list QL_V3SAME = ql({{V_8B, V_8B, V_8B}, {V_16B, V_16B, V_16B}, {V_4H, V_4H, V_4H}, {V_8H, V_8H, V_8H}, {V_2S, V_2S, V_2S}, {V_4S, V_4S, V_4S}, {V_2D, V_2D, V_2D}});
constexpr aarch64_qualifier_list QL_V3SAME2D = ql({{V_2D, V_2D, V_2D}});
constexpr aarch64_qualifier_list QL_V3SAME4S = ql({{V_4S, V_4S, V_4S}});
constexpr aarch64_qualifier_list QL_V3SAMEB = ql({{V_8B, V_8B, V_8B}, {V_16B, V_16B, V_16B}});
constexpr aarch64_qualifier_list QL_V3SAMEBHS = ql({{V_8B, V_8B, V_8B}, {V_16B, V_16B, V_16B}, {V_4H, V_4H, V_4H}, {V_8H, V_8H, V_8H}, {V_2S, V_2S, V_2S}, {V_4S, V_4S, V_4S}});
constexpr aarch64_qualifier_list QL_V3SAMEH = ql({{V_4H, V_4H, V_4H}, {V_8H, V_8H, V_8H}});
constexpr aarch64_qualifier_list QL_V3SAMEHS = ql({{V_4H, V_4H, V_4H}, {V_8H, V_8H, V_8H}, {V_2S, V_2S, V_2S}, {V_4S, V_4S, V_4S}});
constexpr aarch64_qualifier_list QL_V3SAMEHSD_ROT = ql({{V_4H, V_4H, V_4H, NIL}, {V_8H, V_8H, V_8H, NIL}, {V_2S, V_2S, V_2S, NIL}, {V_4S, V_4S, V_4S, NIL}, {V_2D, V_2D, V_2D, NIL}});
constexpr aarch64_qualifier_list QL_V3SAMESD = ql({{V_2S, V_2S, V_2S}, {V_4S, V_4S, V_4S}, {V_2D, V_2D, V_2D}});
constexpr aarch64_qualifier_list QL_V3WIDEBHS = ql({{V_8H, V_8H, V_8B}, {V_4S, V_4S, V_4H}, {V_2D, V_2D, V_2S}});
constexpr aarch64_qualifier_list QL_V3WIDEBHS2 = ql({{V_8H, V_8H, V_16B}, {V_4S, V_4S, V_8H}, {V_2D, V_2D, V_4S}});
constexpr aarch64_qualifier_list QL_V4SAME16B = ql({{V_16B, V_16B, V_16B, V_16B}});
constexpr aarch64_qualifier_list QL_V4SAME4S = ql({{V_4S, V_4S, V_4S, V_4S}});
constexpr aarch64_qualifier_list QL_VD1X = ql({{NIL, X}});
constexpr aarch64_qualifier_list QL_VEXT = ql({{V_8B, V_8B, V_8B, imm_0_7}, {V_16B, V_16B, V_16B, imm_0_15}});
constexpr aarch64_qualifier_list QL_VSHIFT = ql({{V_8B, V_8B, V_8B}, {V_16B, V_16B, V_16B}, {V_4H, V_4H, V_4H}, {V_8H, V_8H, V_8H}, {V_2S, V_2S, V_2S}, {V_4S, V_4S, V_4S}, {V_2D, V_2D, V_2D}});
constexpr aarch64_qualifier_list QL_VSHIFTL = ql({{V_8H, V_8B, V_8B}, {V_4S, V_4H, V_4H}, {V_2D, V_2S, V_2S}});
constexpr aarch64_qualifier_list QL_VSHIFTL2 = ql({{V_8H, V_16B, V_16B}, {V_4S, V_8H, V_8H}, {V_2D, V_4S, V_4S}});
constexpr aarch64_qualifier_list QL_VSHIFTN = ql({{V_8B, V_8H, V_8B}, {V_4H, V_4S, V_4H}, {V_2S, V_2D, V_2S}});
constexpr aarch64_qualifier_list QL_VSHIFTN2 = ql({{V_16B, V_8H, V_16B}, {V_8H, V_4S, V_8H}, {V_4S, V_2D, V_4S}});
constexpr aarch64_qualifier_list QL_VSHIFT_SD = ql({{V_2S, V_2S, V_2S}, {V_4S, V_4S, V_4S}, {V_2D, V_2D, V_2D}});
constexpr aarch64_qualifier_list QL_VSHIFT_H = ql({{V_4H, V_4H, V_4H}, {V_8H, V_8H, V_8H}});
constexpr aarch64_qualifier_list QL_W1_LDST_EXC = ql({{W, NIL}});
constexpr aarch64_qualifier_list QL_W2_LDST_EXC = ql({{W, W, NIL}});
constexpr aarch64_qualifier_list QL_X1NIL = ql({{X, NIL}});
constexpr aarch64_qualifier_list QL_X2NIL = ql({{X, X, NIL}});
constexpr aarch64_qualifier_list QL_XAR = ql({{V_2D, V_2D, V_2D, imm_0_63}});
constexpr aarch64_qualifier_list QL_XLANES = ql({{S_B, V_8B}, {S_B, V_16B}, {S_H, V_4H}, {S_H, V_8H}, {S_S, V_4S}});
constexpr aarch64_qualifier_list QL_XLANES_FP = ql({{S_S, V_4S}});
constexpr aarch64_qualifier_list QL_XLANES_FP_H = ql({{S_H, V_4H}, {S_H, V_8H}});
constexpr aarch64_qualifier_list QL_XLANES_L = ql({{S_H, V_8B}, {S_H, V_16B}, {S_S, V_4H}, {S_S, V_8H}, {S_D, V_4S}});
constexpr aarch64_qualifier_list QL_XVD1 = ql({{X, NIL}});
constexpr aarch64_qualifier_list QL_X_PCREL = ql({{X, NIL}});

// SVE operand kinds.
constexpr uint32_t Zd = AARCH64_OPND_SVE_Zd;
constexpr uint32_t Zn = AARCH64_OPND_SVE_Zn;
constexpr uint32_t Zt = AARCH64_OPND_SVE_Zt;
constexpr uint32_t Zm_5 = AARCH64_OPND_SVE_Zm_5;
constexpr uint32_t Zm_16 = AARCH64_OPND_SVE_Zm_16;
constexpr uint32_t Za_5 = AARCH64_OPND_SVE_Za_5;
constexpr uint32_t Za_16 = AARCH64_OPND_SVE_Za_16;
constexpr uint32_t Pd = AARCH64_OPND_SVE_Pd;
constexpr uint32_t Pg3 = AARCH64_OPND_SVE_Pg3;
constexpr uint32_t Pg4_5 = AARCH64_OPND_SVE_Pg4_5;
constexpr uint32_t Pg4_10 = AARCH64_OPND_SVE_Pg4_10;
constexpr uint32_t Pg4_16 = AARCH64_OPND_SVE_Pg4_16;
constexpr uint32_t Pm = AARCH64_OPND_SVE_Pm;
constexpr uint32_t Pn = AARCH64_OPND_SVE_Pn;
constexpr uint32_t Pt = AARCH64_OPND_SVE_Pt;
constexpr uint32_t SVE_Rm = AARCH64_OPND_SVE_Rm;
constexpr uint32_t SVE_Rn_SP = AARCH64_OPND_SVE_Rn_SP;
constexpr uint32_t SVE_Vd = AARCH64_OPND_SVE_Vd;
constexpr uint32_t SVE_Vm = AARCH64_OPND_SVE_Vm;
constexpr uint32_t SVE_Vn = AARCH64_OPND_SVE_Vn;
constexpr uint32_t SVE_VZn = AARCH64_OPND_SVE_VZn;
constexpr uint32_t SVE_ZnxN = AARCH64_OPND_SVE_ZnxN;
constexpr uint32_t SVE_ZtxN = AARCH64_OPND_SVE_ZtxN;
constexpr uint32_t SVE_Zn_INDEX = AARCH64_OPND_SVE_Zn_INDEX;
constexpr uint32_t SVE_Zm3_INDEX = AARCH64_OPND_SVE_Zm3_INDEX;
constexpr uint32_t SVE_Zm3_22_INDEX = AARCH64_OPND_SVE_Zm3_22_INDEX;
constexpr uint32_t SVE_Zm3_11_INDEX = AARCH64_OPND_SVE_Zm3_11_INDEX;
constexpr uint32_t SVE_Zm4_11_INDEX = AARCH64_OPND_SVE_Zm4_11_INDEX;
constexpr uint32_t SVE_Zm4_INDEX = AARCH64_OPND_SVE_Zm4_INDEX;
constexpr uint32_t SVE_AIMM = AARCH64_OPND_SVE_AIMM;
constexpr uint32_t SVE_ASIMM = AARCH64_OPND_SVE_ASIMM;
constexpr uint32_t SVE_FPIMM8 = AARCH64_OPND_SVE_FPIMM8;
constexpr uint32_t SVE_I1_HALF_ONE = AARCH64_OPND_SVE_I1_HALF_ONE;
constexpr uint32_t SVE_I1_HALF_TWO = AARCH64_OPND_SVE_I1_HALF_TWO;
constexpr uint32_t SVE_I1_ZERO_ONE = AARCH64_OPND_SVE_I1_ZERO_ONE;
constexpr uint32_t SVE_IMM_ROT1 = AARCH64_OPND_SVE_IMM_ROT1;
constexpr uint32_t SVE_IMM_ROT2 = AARCH64_OPND_SVE_IMM_ROT2;
constexpr uint32_t SVE_IMM_ROT3 = AARCH64_OPND_SVE_IMM_ROT3;
constexpr uint32_t SVE_INV_LIMM = AARCH64_OPND_SVE_INV_LIMM;
constexpr uint32_t SVE_LIMM = AARCH64_OPND_SVE_LIMM;
constexpr uint32_t SVE_LIMM_MOV = AARCH64_OPND_SVE_LIMM_MOV;
constexpr uint32_t SVE_PATTERN = AARCH64_OPND_SVE_PATTERN;
constexpr uint32_t SVE_PATTERN_SCALED = AARCH64_OPND_SVE_PATTERN_SCALED;
constexpr uint32_t SVE_PRFOP = AARCH64_OPND_SVE_PRFOP;
constexpr uint32_t SVE_SHLIMM_PRED = AARCH64_OPND_SVE_SHLIMM_PRED;
constexpr uint32_t SVE_SHLIMM_UNPRED = AARCH64_OPND_SVE_SHLIMM_UNPRED;
constexpr uint32_t SVE_SHLIMM_UNPRED_22 = AARCH64_OPND_SVE_SHLIMM_UNPRED_22;
constexpr uint32_t SVE_SHRIMM_PRED = AARCH64_OPND_SVE_SHRIMM_PRED;
constexpr uint32_t SVE_SHRIMM_UNPRED = AARCH64_OPND_SVE_SHRIMM_UNPRED;
constexpr uint32_t SVE_SHRIMM_UNPRED_22 = AARCH64_OPND_SVE_SHRIMM_UNPRED_22;
constexpr uint32_t SVE_SIMM5 = AARCH64_OPND_SVE_SIMM5;
constexpr uint32_t SVE_SIMM5B = AARCH64_OPND_SVE_SIMM5B;
constexpr uint32_t SVE_SIMM6 = AARCH64_OPND_SVE_SIMM6;
constexpr uint32_t SVE_SIMM8 = AARCH64_OPND_SVE_SIMM8;
constexpr uint32_t SVE_UIMM3 = AARCH64_OPND_SVE_UIMM3;
constexpr uint32_t SVE_UIMM7 = AARCH64_OPND_SVE_UIMM7;
constexpr uint32_t SVE_UIMM8 = AARCH64_OPND_SVE_UIMM8;
constexpr uint32_t SVE_UIMM8_53 = AARCH64_OPND_SVE_UIMM8_53;
constexpr uint32_t SVE_ADDR_RI_S4x16 = AARCH64_OPND_SVE_ADDR_RI_S4x16;
constexpr uint32_t SVE_ADDR_RI_S4x32 = AARCH64_OPND_SVE_ADDR_RI_S4x32;
constexpr uint32_t SVE_ADDR_RI_S4xVL = AARCH64_OPND_SVE_ADDR_RI_S4xVL;
constexpr uint32_t SVE_ADDR_RI_S4x2xVL = AARCH64_OPND_SVE_ADDR_RI_S4x2xVL;
constexpr uint32_t SVE_ADDR_RI_S4x3xVL = AARCH64_OPND_SVE_ADDR_RI_S4x3xVL;
constexpr uint32_t SVE_ADDR_RI_S4x4xVL = AARCH64_OPND_SVE_ADDR_RI_S4x4xVL;
constexpr uint32_t SVE_ADDR_RI_S6xVL = AARCH64_OPND_SVE_ADDR_RI_S6xVL;
constexpr uint32_t SVE_ADDR_RI_S9xVL = AARCH64_OPND_SVE_ADDR_RI_S9xVL;
constexpr uint32_t SVE_ADDR_RI_U6 = AARCH64_OPND_SVE_ADDR_RI_U6;
constexpr uint32_t SVE_ADDR_RI_U6x2 = AARCH64_OPND_SVE_ADDR_RI_U6x2;
constexpr uint32_t SVE_ADDR_RI_U6x4 = AARCH64_OPND_SVE_ADDR_RI_U6x4;
constexpr uint32_t SVE_ADDR_RI_U6x8 = AARCH64_OPND_SVE_ADDR_RI_U6x8;
constexpr uint32_t SVE_ADDR_R = AARCH64_OPND_SVE_ADDR_R;
constexpr uint32_t SVE_ADDR_RR = AARCH64_OPND_SVE_ADDR_RR;
constexpr uint32_t SVE_ADDR_RR_LSL1 = AARCH64_OPND_SVE_ADDR_RR_LSL1;
constexpr uint32_t SVE_ADDR_RR_LSL2 = AARCH64_OPND_SVE_ADDR_RR_LSL2;
constexpr uint32_t SVE_ADDR_RR_LSL3 = AARCH64_OPND_SVE_ADDR_RR_LSL3;
constexpr uint32_t SVE_ADDR_RX = AARCH64_OPND_SVE_ADDR_RX;
constexpr uint32_t SVE_ADDR_RX_LSL1 = AARCH64_OPND_SVE_ADDR_RX_LSL1;
constexpr uint32_t SVE_ADDR_RX_LSL2 = AARCH64_OPND_SVE_ADDR_RX_LSL2;
constexpr uint32_t SVE_ADDR_RX_LSL3 = AARCH64_OPND_SVE_ADDR_RX_LSL3;
constexpr uint32_t SVE_ADDR_ZX = AARCH64_OPND_SVE_ADDR_ZX;
constexpr uint32_t SVE_ADDR_RZ = AARCH64_OPND_SVE_ADDR_RZ;
constexpr uint32_t SVE_ADDR_RZ_LSL1 = AARCH64_OPND_SVE_ADDR_RZ_LSL1;
constexpr uint32_t SVE_ADDR_RZ_LSL2 = AARCH64_OPND_SVE_ADDR_RZ_LSL2;
constexpr uint32_t SVE_ADDR_RZ_LSL3 = AARCH64_OPND_SVE_ADDR_RZ_LSL3;
constexpr uint32_t SVE_ADDR_RZ_XTW_14 = AARCH64_OPND_SVE_ADDR_RZ_XTW_14;
constexpr uint32_t SVE_ADDR_RZ_XTW_22 = AARCH64_OPND_SVE_ADDR_RZ_XTW_22;
constexpr uint32_t SVE_ADDR_RZ_XTW1_14 = AARCH64_OPND_SVE_ADDR_RZ_XTW1_14;
constexpr uint32_t SVE_ADDR_RZ_XTW1_22 = AARCH64_OPND_SVE_ADDR_RZ_XTW1_22;
constexpr uint32_t SVE_ADDR_RZ_XTW2_14 = AARCH64_OPND_SVE_ADDR_RZ_XTW2_14;
constexpr uint32_t SVE_ADDR_RZ_XTW2_22 = AARCH64_OPND_SVE_ADDR_RZ_XTW2_22;
constexpr uint32_t SVE_ADDR_RZ_XTW3_14 = AARCH64_OPND_SVE_ADDR_RZ_XTW3_14;
constexpr uint32_t SVE_ADDR_RZ_XTW3_22 = AARCH64_OPND_SVE_ADDR_RZ_XTW3_22;
constexpr uint32_t SVE_ADDR_ZI_U5 = AARCH64_OPND_SVE_ADDR_ZI_U5;
constexpr uint32_t SVE_ADDR_ZI_U5x2 = AARCH64_OPND_SVE_ADDR_ZI_U5x2;
constexpr uint32_t SVE_ADDR_ZI_U5x4 = AARCH64_OPND_SVE_ADDR_ZI_U5x4;
constexpr uint32_t SVE_ADDR_ZI_U5x8 = AARCH64_OPND_SVE_ADDR_ZI_U5x8;
constexpr uint32_t SVE_ADDR_ZZ_LSL = AARCH64_OPND_SVE_ADDR_ZZ_LSL;
constexpr uint32_t SVE_ADDR_ZZ_SXTW = AARCH64_OPND_SVE_ADDR_ZZ_SXTW;
constexpr uint32_t SVE_ADDR_ZZ_UXTW = AARCH64_OPND_SVE_ADDR_ZZ_UXTW;

// SVE classes: the size classes say which fields give the element size.
constexpr uint32_t C_SVE_CPY = AARCH64_CLASS_SVE_CPY;
constexpr uint32_t C_SVE_INDEX = AARCH64_CLASS_SVE_INDEX;
constexpr uint32_t C_SVE_LIMM = AARCH64_CLASS_SVE_LIMM;
constexpr uint32_t C_SVE_MISC = AARCH64_CLASS_SVE_MISC;
constexpr uint32_t C_SVE_MOVPRFX = AARCH64_CLASS_SVE_MOVPRFX;
constexpr uint32_t C_SVE_PRED_ZM = AARCH64_CLASS_SVE_PRED_ZM;
constexpr uint32_t C_SVE_SHIFT_PRED = AARCH64_CLASS_SVE_SHIFT_PRED;
constexpr uint32_t C_SVE_SHIFT_UNPRED = AARCH64_CLASS_SVE_SHIFT_UNPRED;
constexpr uint32_t C_SVE_BHS = AARCH64_CLASS_SVE_SIZE_BHS;
constexpr uint32_t C_SVE_BHSD = AARCH64_CLASS_SVE_SIZE_BHSD;
constexpr uint32_t C_SVE_HSD = AARCH64_CLASS_SVE_SIZE_HSD;
constexpr uint32_t C_SVE_HSD2 = AARCH64_CLASS_SVE_SIZE_HSD2;
constexpr uint32_t C_SVE_SD = AARCH64_CLASS_SVE_SIZE_SD;
constexpr uint32_t C_SVE_BH = AARCH64_CLASS_SVE_SIZE_BH;
constexpr uint32_t C_SVE_SD2 = AARCH64_CLASS_SVE_SIZE_SD2;
constexpr uint32_t C_SVE_13 = AARCH64_CLASS_SVE_SIZE_13;
constexpr uint32_t C_SVE_TSZ_HSD = AARCH64_CLASS_SVE_SHIFT_TSZ_HSD;
constexpr uint32_t C_SVE_TSZ_BHSD = AARCH64_CLASS_SVE_SHIFT_TSZ_BHSD;
constexpr uint32_t C_SVE_TSZ_BHS = AARCH64_CLASS_SVE_SIZE_TSZ_BHS;

// The SVE feature masks.
constexpr uint64_t F_SVE = feature(28);
constexpr uint64_t F_SVE2 = feature(4);
constexpr uint64_t F_SVE2_AES = feature(4) | feature(7);
constexpr uint64_t F_SVE2_BITPERM = feature(4) | feature(8);
constexpr uint64_t F_SVE2_SM4 = feature(4) | feature(9);
constexpr uint64_t F_SVE2_SHA3 = feature(4) | feature(10);
constexpr uint64_t F_I8MM_SVE = feature(5) | feature(52) | feature(28);
constexpr uint64_t F_F32MM_SVE = feature(5) | feature(53) | feature(28);
constexpr uint64_t F_F64MM_SVE = feature(5) | feature(54) | feature(28);
constexpr uint64_t F_BFLOAT16_SVE = feature(2) | feature(28);

// An entry that may follow a movprfx; the conversions compare their widest element with the prefix's.
constexpr uint32_t PRFX = CONSTRAINT_MOVPRFX;
constexpr uint32_t PRFX_MAX = CONSTRAINT_MOVPRFX | CONSTRAINT_MAX_ELEM;

// One SVE qualifier: B, H, S, D and Q are element sizes, V the element size being varied, R the general
// register of that size (W for B, H and S; X for D), W and X general registers, Z and M the zeroing and
// merging predicates, U no qualifier.
constexpr uint8_t sve_qualifier(char letter, char size) {
  switch (letter) {
    case 'B': return S_B;
    case 'H': return S_H;
    case 'S': return S_S;
    case 'D': return S_D;
    case 'Q': return S_Q;
    case 'V': return sve_qualifier(size, 0);
    case 'R': return size == 'D' ? X : W;
    case 'W': return W;
    case 'X': return X;
    case 'Z': return AARCH64_OPND_QLF_P_Z;
    case 'M': return AARCH64_OPND_QLF_P_M;
    default: return NIL;
  }
}

// SVE qualifier sequences, one letter per operand. With sizes, the pattern is repeated once per size (its V
// and R letters taking that size); without, the pattern is a blank-separated list of sequences.
constexpr aarch64_qualifier_list sq(const char* pattern, const char* sizes = nullptr) {
  aarch64_qualifier_list out{};
  if (sizes != nullptr) {
    for (size_t s = 0; sizes[s] != '\0'; ++s)
      for (size_t i = 0; pattern[i] != '\0'; ++i) out[s][i] = sve_qualifier(pattern[i], sizes[s]);
    return out;
  }
  size_t s = 0, i = 0;
  for (size_t k = 0; pattern[k] != '\0'; ++k) {
    if (pattern[k] == ' ') {
      ++s;
      i = 0;
    } else {
      out[s][i++] = sve_qualifier(pattern[k], 0);
    }
  }
  return out;
}

constexpr aarch64_opcode_entry row(const char* name, uint32_t opcode, uint32_t mask, uint32_t iclass, uint32_t op,
                                   uint64_t features, std::array<uint32_t, 6> operands,
                                   const aarch64_qualifier_list& qualifiers, uint64_t flags, uint32_t constraints = 0,
                                   uint8_t tied_operand = 0, aarch64_verifier_fn verifier = nullptr) {
  return aarch64_opcode_entry{name, opcode, mask, iclass, op, features, operands, qualifiers, flags, constraints,
                              tied_operand, verifier};
}

// SVE entries: the qualifiers of every operand must match one sequence exactly.
constexpr aarch64_opcode_entry svex(uint64_t features, const char* name, uint32_t opcode, uint32_t mask,
                                    uint32_t iclass, uint32_t op, std::array<uint32_t, 6> operands,
                                    const aarch64_qualifier_list& qualifiers, uint64_t flags,
                                    uint32_t constraints = 0, uint8_t tied_operand = 0) {
  return row(name, opcode, mask, iclass, op, features, operands, qualifiers, flags | OPC_STRICT, constraints,
             tied_operand);
}
// The matrix-multiply SVE entries check their qualifiers like the base entries.
constexpr aarch64_opcode_entry sve_matmul(uint64_t features, const char* name, uint32_t opcode, uint32_t mask,
                                          uint32_t iclass, uint32_t op, std::array<uint32_t, 6> operands,
                                          const aarch64_qualifier_list& qualifiers, uint64_t flags,
                                          uint32_t constraints = 0, uint8_t tied_operand = 0) {
  return row(name, opcode, mask, iclass, op, features, operands, qualifiers, flags, constraints, tied_operand);
}
constexpr aarch64_opcode_entry sve(const char* name, uint32_t opcode, uint32_t mask, uint32_t iclass, uint32_t op,
                                   std::array<uint32_t, 6> operands, const aarch64_qualifier_list& qualifiers,
                                   uint64_t flags, uint32_t constraints = 0, uint8_t tied_operand = 0) {
  return svex(F_SVE, name, opcode, mask, iclass, op, operands, qualifiers, flags, constraints, tied_operand);
}
constexpr aarch64_opcode_entry sve2(const char* name, uint32_t opcode, uint32_t mask, uint32_t iclass, uint32_t op,
                                    std::array<uint32_t, 6> operands, const aarch64_qualifier_list& qualifiers,
                                    uint64_t flags, uint32_t constraints = 0, uint8_t tied_operand = 0) {
  return svex(F_SVE2, name, opcode, mask, iclass, op, operands, qualifiers, flags, constraints, tied_operand);
}

}  // namespace

// clang-format off
const aarch64_opcode_entry aarch64_opcode_table[] = {
    row("adc", 0x1a000000, 0x7fe0fc00, C_ADDSUB_CARRY, 0, F_BASE, {Rd, Rn, Rm}, QL_I3SAMER, OPC_SF),
    row("adcs", 0x3a000000, 0x7fe0fc00, C_ADDSUB_CARRY, 0, F_BASE, {Rd, Rn, Rm}, QL_I3SAMER, OPC_SF),
    row("sbc", 0x5a000000, 0x7fe0fc00, C_ADDSUB_CARRY, 0, F_BASE, {Rd, Rn, Rm}, QL_I3SAMER, OPC_SF | OPC_HAS_ALIAS),
    row("ngc", 0x5a0003e0, 0x7fe0ffe0, C_ADDSUB_CARRY, 0, F_BASE, {Rd, Rm}, QL_I2SAME, OPC_SF | OPC_ALIAS),
    row("sbcs", 0x7a000000, 0x7fe0fc00, C_ADDSUB_CARRY, 0, F_BASE, {Rd, Rn, Rm}, QL_I3SAMER, OPC_SF | OPC_HAS_ALIAS),
    row("ngcs", 0x7a0003e0, 0x7fe0ffe0, C_ADDSUB_CARRY, 0, F_BASE, {Rd, Rm}, QL_I2SAME, OPC_SF | OPC_ALIAS),
    row("add", 0x0b200000, 0x7fe00000, C_ADDSUB_EXT, 0, F_BASE, {Rd_SP, Rn_SP, Rm_EXT}, QL_I3_EXT, OPC_SF),
    row("adds", 0x2b200000, 0x7fe00000, C_ADDSUB_EXT, 0, F_BASE, {Rd, Rn_SP, Rm_EXT}, QL_I3_EXT, OPC_SF | OPC_HAS_ALIAS),
    row("cmn", 0x2b20001f, 0x7fe0001f, C_ADDSUB_EXT, 0, F_BASE, {Rn_SP, Rm_EXT}, QL_I2_EXT, OPC_SF | OPC_ALIAS),
    row("sub", 0x4b200000, 0x7fe00000, C_ADDSUB_EXT, 0, F_BASE, {Rd_SP, Rn_SP, Rm_EXT}, QL_I3_EXT, OPC_SF),
    row("subs", 0x6b200000, 0x7fe00000, C_ADDSUB_EXT, 0, F_BASE, {Rd, Rn_SP, Rm_EXT}, QL_I3_EXT, OPC_SF | OPC_HAS_ALIAS),
    row("cmp", 0x6b20001f, 0x7fe0001f, C_ADDSUB_EXT, 0, F_BASE, {Rn_SP, Rm_EXT}, QL_I2_EXT, OPC_SF | OPC_ALIAS),
    row("add", 0x11000000, 0x7f000000, C_ADDSUB_IMM, OP_ADD, F_BASE, {Rd_SP, Rn_SP, AIMM}, QL_R2NIL, OPC_SF | OPC_HAS_ALIAS),
    row("mov", 0x11000000, 0x7ffffc00, C_ADDSUB_IMM, 0, F_BASE, {Rd_SP, Rn_SP}, QL_I2SP, OPC_SF | OPC_ALIAS),
    row("adds", 0x31000000, 0x7f000000, C_ADDSUB_IMM, 0, F_BASE, {Rd, Rn_SP, AIMM}, QL_R2NIL, OPC_SF | OPC_HAS_ALIAS),
    row("cmn", 0x3100001f, 0x7f00001f, C_ADDSUB_IMM, 0, F_BASE, {Rn_SP, AIMM}, QL_R1NIL, OPC_SF | OPC_ALIAS),
    row("sub", 0x51000000, 0x7f000000, C_ADDSUB_IMM, 0, F_BASE, {Rd_SP, Rn_SP, AIMM}, QL_R2NIL, OPC_SF),
    row("subs", 0x71000000, 0x7f000000, C_ADDSUB_IMM, 0, F_BASE, {Rd, Rn_SP, AIMM}, QL_R2NIL, OPC_SF | OPC_HAS_ALIAS),
    row("cmp", 0x7100001f, 0x7f00001f, C_ADDSUB_IMM, 0, F_BASE, {Rn_SP, AIMM}, QL_R1NIL, OPC_SF | OPC_ALIAS),
    row("addg", 0x91800000, 0xffc0c000, C_ADDSUB_IMM, 0, F_MEMTAG, {Rd_SP, Rn_SP, UIMM10, UIMM4_ADDG}, QL_ADDG, 0),
    row("subg", 0xd1800000, 0xffc0c000, C_ADDSUB_IMM, 0, F_MEMTAG, {Rd_SP, Rn_SP, UIMM10, UIMM4_ADDG}, QL_ADDG, 0),
    row("add", 0x0b000000, 0x7f200000, C_ADDSUB_SHIFT, 0, F_BASE, {Rd, Rn, Rm_SFT}, QL_I3SAMER, OPC_SF),
    row("adds", 0x2b000000, 0x7f200000, C_ADDSUB_SHIFT, 0, F_BASE, {Rd, Rn, Rm_SFT}, QL_I3SAMER, OPC_SF | OPC_HAS_ALIAS),
    row("cmn", 0x2b00001f, 0x7f20001f, C_ADDSUB_SHIFT, 0, F_BASE, {Rn, Rm_SFT}, QL_I2SAME, OPC_SF | OPC_ALIAS),
    row("sub", 0x4b000000, 0x7f200000, C_ADDSUB_SHIFT, 0, F_BASE, {Rd, Rn, Rm_SFT}, QL_I3SAMER, OPC_SF | OPC_HAS_ALIAS),
    row("neg", 0x4b0003e0, 0x7f2003e0, C_ADDSUB_SHIFT, 0, F_BASE, {Rd, Rm_SFT}, QL_I2SAME, OPC_SF | OPC_ALIAS),
    row("subs", 0x6b000000, 0x7f200000, C_ADDSUB_SHIFT, 0, F_BASE, {Rd, Rn, Rm_SFT}, QL_I3SAMER, OPC_SF | OPC_HAS_ALIAS),
    row("negs", 0x6b0003e0, 0x7f2003e0, C_ADDSUB_SHIFT, 0, F_BASE, {Rd, Rm_SFT}, QL_I2SAME, OPC_SF | OPC_ALIAS),
    row("cmp", 0x6b00001f, 0x7f20001f, C_ADDSUB_SHIFT, 0, F_BASE, {Rn, Rm_SFT}, QL_I2SAME, OPC_SF | OPC_ALIAS),
    row("sbfm", 0x13000000, 0x7f800000, C_BITFIELD, 0, F_BASE, {Rd, Rn, IMMR, IMMS}, QL_BF, OPC_SF | OPC_N | OPC_HAS_ALIAS),
    row("sbfiz", 0x13000000, 0x7f800000, C_BITFIELD, OP_SBFIZ, F_BASE, {Rd, Rn, IMM, WIDTH}, QL_BF2, OPC_ALIAS | opc_priority(1) | OPC_CONVERT),
    row("sbfx", 0x13000000, 0x7f800000, C_BITFIELD, OP_SBFX, F_BASE, {Rd, Rn, IMM, WIDTH}, QL_BF2, OPC_ALIAS | opc_priority(1) | OPC_CONVERT),
    row("asr", 0x13007c00, 0x7f807c00, C_BITFIELD, OP_ASR_IMM, F_BASE, {Rd, Rn, IMM}, QL_SHIFT, OPC_ALIAS | opc_priority(2) | OPC_CONVERT),
    row("sxtb", 0x13001c00, 0x7fbffc00, C_BITFIELD, 0, F_BASE, {Rd, Rn}, QL_EXT, OPC_SF | OPC_N | OPC_ALIAS | opc_priority(3)),
    row("sxth", 0x13003c00, 0x7fbffc00, C_BITFIELD, 0, F_BASE, {Rd, Rn}, QL_EXT, OPC_SF | OPC_N | OPC_ALIAS | opc_priority(3)),
    row("sxtw", 0x93407c00, 0xfffffc00, C_BITFIELD, 0, F_BASE, {Rd, Rn}, QL_EXT_W, OPC_ALIAS | opc_priority(3)),
    row("bfm", 0x33000000, 0x7f800000, C_BITFIELD, 0, F_BASE, {Rd, Rn, IMMR, IMMS}, QL_BF, OPC_SF | OPC_N | OPC_HAS_ALIAS),
    row("bfxil", 0x33000000, 0x7f800000, C_BITFIELD, OP_BFXIL, F_BASE, {Rd, Rn, IMM, WIDTH}, QL_BF2, OPC_ALIAS | opc_priority(1) | OPC_CONVERT),
    row("bfi", 0x33000000, 0x7f800000, C_BITFIELD, OP_BFI, F_BASE, {Rd, Rn, IMM, WIDTH}, QL_BF2, OPC_ALIAS | opc_priority(1) | OPC_CONVERT),
    row("bfc", 0x330003e0, 0x7f8003e0, C_BITFIELD, OP_BFC, F_V8_2, {Rd, IMM, WIDTH}, QL_BF1, OPC_SF | OPC_ALIAS | opc_priority(2) | OPC_CONVERT),
    row("ubfm", 0x53000000, 0x7f800000, C_BITFIELD, 0, F_BASE, {Rd, Rn, IMMR, IMMS}, QL_BF, OPC_SF | OPC_N | OPC_HAS_ALIAS),
    row("ubfiz", 0x53000000, 0x7f800000, C_BITFIELD, OP_UBFIZ, F_BASE, {Rd, Rn, IMM, WIDTH}, QL_BF2, OPC_ALIAS | opc_priority(1) | OPC_CONVERT),
    row("ubfx", 0x53000000, 0x7f800000, C_BITFIELD, OP_UBFX, F_BASE, {Rd, Rn, IMM, WIDTH}, QL_BF2, OPC_ALIAS | opc_priority(1) | OPC_CONVERT),
    row("lsl", 0x53000000, 0x7f800000, C_BITFIELD, OP_LSL_IMM, F_BASE, {Rd, Rn, IMM}, QL_SHIFT, OPC_ALIAS | opc_priority(2) | OPC_CONVERT),
    row("lsr", 0x53007c00, 0x7f807c00, C_BITFIELD, OP_LSR_IMM, F_BASE, {Rd, Rn, IMM}, QL_SHIFT, OPC_ALIAS | opc_priority(2) | OPC_CONVERT),
    row("uxtb", 0x53001c00, 0xfffffc00, C_BITFIELD, OP_UXTB, F_BASE, {Rd, Rn}, QL_I2SAMEW, OPC_ALIAS | opc_priority(3)),
    row("uxth", 0x53003c00, 0xfffffc00, C_BITFIELD, OP_UXTH, F_BASE, {Rd, Rn}, QL_I2SAMEW, OPC_ALIAS | opc_priority(3)),
    row("uxtw", 0xd3407c00, 0xfffffc00, C_BITFIELD, OP_UXTW, F_BASE, {Rd, Rn}, QL_EXT_W, OPC_ALIAS | opc_priority(3) | OPC_PSEUDO),
    row("b", 0x14000000, 0xfc000000, C_BRANCH_IMM, OP_B, F_BASE, {ADDR_PCREL26}, QL_NONE, 0),
    row("bl", 0x94000000, 0xfc000000, C_BRANCH_IMM, OP_BL, F_BASE, {ADDR_PCREL26}, QL_NONE, 0),
    row("br", 0xd61f0000, 0xfffffc1f, C_BRANCH_REG, 0, F_BASE, {Rn}, QL_I1X, 0),
    row("blr", 0xd63f0000, 0xfffffc1f, C_BRANCH_REG, 0, F_BASE, {Rn}, QL_I1X, 0),
    row("ret", 0xd65f0000, 0xfffffc1f, C_BRANCH_REG, 0, F_BASE, {Rn}, QL_I1X, opc_optional(0, 30)),
    row("eret", 0xd69f03e0, 0xffffffff, C_BRANCH_REG, 0, F_BASE, {}, QL_NONE, 0),
    row("drps", 0xd6bf03e0, 0xffffffff, C_BRANCH_REG, 0, F_BASE, {}, QL_NONE, 0),
    row("braaz", 0xd61f081f, 0xfffffc1f, C_BRANCH_REG, 0, F_PAC, {Rn}, QL_I1X, 0),
    row("brabz", 0xd61f0c1f, 0xfffffc1f, C_BRANCH_REG, 0, F_PAC, {Rn}, QL_I1X, 0),
    row("blraaz", 0xd63f081f, 0xfffffc1f, C_BRANCH_REG, 0, F_PAC, {Rn}, QL_I1X, 0),
    row("blrabz", 0xd63f0c1f, 0xfffffc1f, C_BRANCH_REG, 0, F_PAC, {Rn}, QL_I1X, 0),
    row("retaa", 0xd65f0bff, 0xffffffff, C_BRANCH_REG, 0, F_PAC, {}, QL_NONE, 0),
    row("retab", 0xd65f0fff, 0xffffffff, C_BRANCH_REG, 0, F_PAC, {}, QL_NONE, 0),
    row("eretaa", 0xd69f0bff, 0xffffffff, C_BRANCH_REG, 0, F_PAC, {}, QL_NONE, 0),
    row("eretab", 0xd69f0fff, 0xffffffff, C_BRANCH_REG, 0, F_PAC, {}, QL_NONE, 0),
    row("braa", 0xd71f0800, 0xfffffc00, C_BRANCH_REG, 0, F_PAC, {Rn, Rd_SP}, QL_I2SAMEX, 0),
    row("brab", 0xd71f0c00, 0xfffffc00, C_BRANCH_REG, 0, F_PAC, {Rn, Rd_SP}, QL_I2SAMEX, 0),
    row("blraa", 0xd73f0800, 0xfffffc00, C_BRANCH_REG, 0, F_PAC, {Rn, Rd_SP}, QL_I2SAMEX, 0),
    row("blrab", 0xd73f0c00, 0xfffffc00, C_BRANCH_REG, 0, F_PAC, {Rn, Rd_SP}, QL_I2SAMEX, 0),
    row("cbz", 0x34000000, 0x7f000000, C_COMPARE_BRANCH, 0, F_BASE, {Rt, ADDR_PCREL19}, QL_R1NIL, OPC_SF),
    row("cbnz", 0x35000000, 0x7f000000, C_COMPARE_BRANCH, 0, F_BASE, {Rt, ADDR_PCREL19}, QL_R1NIL, OPC_SF),
    row("b.c", 0x54000000, 0xff000010, C_COND_BRANCH, 0, F_BASE, {ADDR_PCREL19}, QL_NONE, OPC_COND),
    row("ccmn", 0x3a400800, 0x7fe00c10, C_CONDCMP_IMM, 0, F_BASE, {Rn, CCMP_IMM, NZCV, COND}, QL_CCMP_IMM, OPC_SF),
    row("ccmp", 0x7a400800, 0x7fe00c10, C_CONDCMP_IMM, 0, F_BASE, {Rn, CCMP_IMM, NZCV, COND}, QL_CCMP_IMM, OPC_SF),
    row("ccmn", 0x3a400000, 0x7fe00c10, C_CONDCMP_REG, 0, F_BASE, {Rn, Rm, NZCV, COND}, QL_CCMP, OPC_SF),
    row("ccmp", 0x7a400000, 0x7fe00c10, C_CONDCMP_REG, 0, F_BASE, {Rn, Rm, NZCV, COND}, QL_CCMP, OPC_SF),
    row("csel", 0x1a800000, 0x7fe00c00, C_CONDSEL, 0, F_BASE, {Rd, Rn, Rm, COND}, QL_CSEL, OPC_SF),
    row("csinc", 0x1a800400, 0x7fe00c00, C_CONDSEL, 0, F_BASE, {Rd, Rn, Rm, COND}, QL_CSEL, OPC_SF | OPC_HAS_ALIAS),
    row("cinc", 0x1a800400, 0x7fe00c00, C_CONDSEL, OP_CINC, F_BASE, {Rd, Rn, COND1}, QL_CSEL1, OPC_SF | OPC_ALIAS | OPC_CONVERT),
    row("cset", 0x1a9f07e0, 0x7fff0fe0, C_CONDSEL, OP_CSET, F_BASE, {Rd, COND1}, QL_DST_R, OPC_SF | OPC_ALIAS | opc_priority(1) | OPC_CONVERT),
    row("csinv", 0x5a800000, 0x7fe00c00, C_CONDSEL, 0, F_BASE, {Rd, Rn, Rm, COND}, QL_CSEL, OPC_SF | OPC_HAS_ALIAS),
    row("cinv", 0x5a800000, 0x7fe00c00, C_CONDSEL, OP_CINV, F_BASE, {Rd, Rn, COND1}, QL_CSEL1, OPC_SF | OPC_ALIAS | OPC_CONVERT),
    row("csetm", 0x5a9f03e0, 0x7fff0fe0, C_CONDSEL, OP_CSETM, F_BASE, {Rd, COND1}, QL_DST_R, OPC_SF | OPC_ALIAS | opc_priority(1) | OPC_CONVERT),
    row("csneg", 0x5a800400, 0x7fe00c00, C_CONDSEL, 0, F_BASE, {Rd, Rn, Rm, COND}, QL_CSEL, OPC_SF | OPC_HAS_ALIAS),
    row("cneg", 0x5a800400, 0x7fe00c00, C_CONDSEL, OP_CNEG, F_BASE, {Rd, Rn, COND1}, QL_CSEL1, OPC_SF | OPC_ALIAS | OPC_CONVERT),
    row("rbit", 0x5ac00000, 0x7ffffc00, C_DP_1SRC, 0, F_BASE, {Rd, Rn}, QL_I2SAME, OPC_SF),
    row("rev16", 0x5ac00400, 0x7ffffc00, C_DP_1SRC, 0, F_BASE, {Rd, Rn}, QL_I2SAME, OPC_SF),
    row("rev", 0x5ac00800, 0xfffffc00, C_DP_1SRC, 0, F_BASE, {Rd, Rn}, QL_I2SAMEW, 0),
    row("rev", 0xdac00c00, 0xfffffc00, C_DP_1SRC, 0, F_BASE, {Rd, Rn}, QL_I2SAMEX, OPC_HAS_ALIAS | opc_priority(1)),
    row("rev64", 0xdac00c00, 0xfffffc00, C_DP_1SRC, 0, F_BASE, {Rd, Rn}, QL_I2SAMEX, OPC_ALIAS),
    row("clz", 0x5ac01000, 0x7ffffc00, C_DP_1SRC, 0, F_BASE, {Rd, Rn}, QL_I2SAME, OPC_SF),
    row("cls", 0x5ac01400, 0x7ffffc00, C_DP_1SRC, 0, F_BASE, {Rd, Rn}, QL_I2SAME, OPC_SF),
    row("rev32", 0xdac00800, 0xfffffc00, C_DP_1SRC, 0, F_BASE, {Rd, Rn}, QL_I2SAMEX, 0),
    row("pacia", 0xdac10000, 0xfffffc00, C_DP_1SRC, 0, F_PAC, {Rd, Rn_SP}, QL_I2SAMEX, 0),
    row("pacib", 0xdac10400, 0xfffffc00, C_DP_1SRC, 0, F_PAC, {Rd, Rn_SP}, QL_I2SAMEX, 0),
    row("pacda", 0xdac10800, 0xfffffc00, C_DP_1SRC, 0, F_PAC, {Rd, Rn_SP}, QL_I2SAMEX, 0),
    row("pacdb", 0xdac10c00, 0xfffffc00, C_DP_1SRC, 0, F_PAC, {Rd, Rn_SP}, QL_I2SAMEX, 0),
    row("autia", 0xdac11000, 0xfffffc00, C_DP_1SRC, 0, F_PAC, {Rd, Rn_SP}, QL_I2SAMEX, 0),
    row("autib", 0xdac11400, 0xfffffc00, C_DP_1SRC, 0, F_PAC, {Rd, Rn_SP}, QL_I2SAMEX, 0),
    row("autda", 0xdac11800, 0xfffffc00, C_DP_1SRC, 0, F_PAC, {Rd, Rn_SP}, QL_I2SAMEX, 0),
    row("autdb", 0xdac11c00, 0xfffffc00, C_DP_1SRC, 0, F_PAC, {Rd, Rn_SP}, QL_I2SAMEX, 0),
    row("paciza", 0xdac123e0, 0xffffffe0, C_DP_1SRC, 0, F_PAC, {Rd}, QL_I1X, 0),
    row("pacizb", 0xdac127e0, 0xffffffe0, C_DP_1SRC, 0, F_PAC, {Rd}, QL_I1X, 0),
    row("pacdza", 0xdac12be0, 0xffffffe0, C_DP_1SRC, 0, F_PAC, {Rd}, QL_I1X, 0),
    row("pacdzb", 0xdac12fe0, 0xffffffe0, C_DP_1SRC, 0, F_PAC, {Rd}, QL_I1X, 0),
    row("autiza", 0xdac133e0, 0xffffffe0, C_DP_1SRC, 0, F_PAC, {Rd}, QL_I1X, 0),
    row("autizb", 0xdac137e0, 0xffffffe0, C_DP_1SRC, 0, F_PAC, {Rd}, QL_I1X, 0),
    row("autdza", 0xdac13be0, 0xffffffe0, C_DP_1SRC, 0, F_PAC, {Rd}, QL_I1X, 0),
    row("autdzb", 0xdac13fe0, 0xffffffe0, C_DP_1SRC, 0, F_PAC, {Rd}, QL_I1X, 0),
    row("xpaci", 0xdac123e0, 0xffffffe0, C_DP_1SRC, 0, F_PAC, {Rd}, QL_I1X, 0),
    row("xpacd", 0xdac127e0, 0xffffffe0, C_DP_1SRC, 0, F_PAC, {Rd}, QL_I1X, 0),
    row("udiv", 0x1ac00800, 0x7fe0fc00, C_DP_2SRC, 0, F_BASE, {Rd, Rn, Rm}, QL_I3SAMER, OPC_SF),
    row("sdiv", 0x1ac00c00, 0x7fe0fc00, C_DP_2SRC, 0, F_BASE, {Rd, Rn, Rm}, QL_I3SAMER, OPC_SF),
    row("lslv", 0x1ac02000, 0x7fe0fc00, C_DP_2SRC, 0, F_BASE, {Rd, Rn, Rm}, QL_I3SAMER, OPC_SF | OPC_HAS_ALIAS),
    row("lsl", 0x1ac02000, 0x7fe0fc00, C_DP_2SRC, 0, F_BASE, {Rd, Rn, Rm}, QL_I3SAMER, OPC_SF | OPC_ALIAS),
    row("lsrv", 0x1ac02400, 0x7fe0fc00, C_DP_2SRC, 0, F_BASE, {Rd, Rn, Rm}, QL_I3SAMER, OPC_SF | OPC_HAS_ALIAS),
    row("lsr", 0x1ac02400, 0x7fe0fc00, C_DP_2SRC, 0, F_BASE, {Rd, Rn, Rm}, QL_I3SAMER, OPC_SF | OPC_ALIAS),
    row("asrv", 0x1ac02800, 0x7fe0fc00, C_DP_2SRC, 0, F_BASE, {Rd, Rn, Rm}, QL_I3SAMER, OPC_SF | OPC_HAS_ALIAS),
    row("asr", 0x1ac02800, 0x7fe0fc00, C_DP_2SRC, 0, F_BASE, {Rd, Rn, Rm}, QL_I3SAMER, OPC_SF | OPC_ALIAS),
    row("rorv", 0x1ac02c00, 0x7fe0fc00, C_DP_2SRC, 0, F_BASE, {Rd, Rn, Rm}, QL_I3SAMER, OPC_SF | OPC_HAS_ALIAS),
    row("ror", 0x1ac02c00, 0x7fe0fc00, C_DP_2SRC, 0, F_BASE, {Rd, Rn, Rm}, QL_I3SAMER, OPC_SF | OPC_ALIAS),
    row("pacga", 0x9ac03000, 0xffe0fc00, C_DP_2SRC, 0, F_PAC, {Rd, Rn, Rm_SP}, QL_I3SAMEX, 0),
    row("crc32b", 0x1ac04000, 0xffe0fc00, C_DP_2SRC, 0, F_CRC, {Rd, Rn, Rm}, QL_I3SAMEW, 0),
    row("crc32h", 0x1ac04400, 0xffe0fc00, C_DP_2SRC, 0, F_CRC, {Rd, Rn, Rm}, QL_I3SAMEW, 0),
    row("crc32w", 0x1ac04800, 0xffe0fc00, C_DP_2SRC, 0, F_CRC, {Rd, Rn, Rm}, QL_I3SAMEW, 0),
    row("crc32x", 0x9ac04c00, 0xffe0fc00, C_DP_2SRC, 0, F_CRC, {Rd, Rn, Rm}, QL_I3WWX, 0),
    row("crc32cb", 0x1ac05000, 0xffe0fc00, C_DP_2SRC, 0, F_CRC, {Rd, Rn, Rm}, QL_I3SAMEW, 0),
    row("crc32ch", 0x1ac05400, 0xffe0fc00, C_DP_2SRC, 0, F_CRC, {Rd, Rn, Rm}, QL_I3SAMEW, 0),
    row("crc32cw", 0x1ac05800, 0xffe0fc00, C_DP_2SRC, 0, F_CRC, {Rd, Rn, Rm}, QL_I3SAMEW, 0),
    row("crc32cx", 0x9ac05c00, 0xffe0fc00, C_DP_2SRC, 0, F_CRC, {Rd, Rn, Rm}, QL_I3WWX, 0),
    row("subp", 0x9ac00000, 0xffe0fc00, C_DP_2SRC, 0, F_MEMTAG, {Rd, Rn_SP, Rm_SP}, QL_I3SAMEX, 0),
    row("irg", 0x9ac01000, 0xffe0fc00, C_DP_2SRC, 0, F_MEMTAG, {Rd_SP, Rn_SP, Rm}, QL_I3SAMEX, opc_optional(2, 31)),
    row("gmi", 0x9ac01400, 0xffe0fc00, C_DP_2SRC, 0, F_MEMTAG, {Rd, Rn_SP, Rm}, QL_I3SAMEX, 0),
    row("subps", 0xbac00000, 0xffe0fc00, C_DP_2SRC, 0, F_MEMTAG, {Rd, Rn_SP, Rm_SP}, QL_I3SAMEX, OPC_HAS_ALIAS),
    row("cmpp", 0xbac0001f, 0xffe0fc1f, C_DP_2SRC, 0, F_MEMTAG, {Rn_SP, Rm_SP}, QL_I2SAMEX, OPC_ALIAS),
    row("madd", 0x1b000000, 0x7fe08000, C_DP_3SRC, 0, F_BASE, {Rd, Rn, Rm, Ra}, QL_I4SAMER, OPC_SF | OPC_HAS_ALIAS),
    row("mul", 0x1b007c00, 0x7fe0fc00, C_DP_3SRC, 0, F_BASE, {Rd, Rn, Rm}, QL_I3SAMER, OPC_SF | OPC_ALIAS),
    row("msub", 0x1b008000, 0x7fe08000, C_DP_3SRC, 0, F_BASE, {Rd, Rn, Rm, Ra}, QL_I4SAMER, OPC_SF | OPC_HAS_ALIAS),
    row("mneg", 0x1b00fc00, 0x7fe0fc00, C_DP_3SRC, 0, F_BASE, {Rd, Rn, Rm}, QL_I3SAMER, OPC_SF | OPC_ALIAS),
    row("smaddl", 0x9b200000, 0xffe08000, C_DP_3SRC, 0, F_BASE, {Rd, Rn, Rm, Ra}, QL_I4XWWX, OPC_HAS_ALIAS),
    row("smull", 0x9b207c00, 0xffe0fc00, C_DP_3SRC, 0, F_BASE, {Rd, Rn, Rm}, QL_I3XWW, OPC_ALIAS),
    row("smsubl", 0x9b208000, 0xffe08000, C_DP_3SRC, 0, F_BASE, {Rd, Rn, Rm, Ra}, QL_I4XWWX, OPC_HAS_ALIAS),
    row("smnegl", 0x9b20fc00, 0xffe0fc00, C_DP_3SRC, 0, F_BASE, {Rd, Rn, Rm}, QL_I3XWW, OPC_ALIAS),
    row("umaddl", 0x9ba00000, 0xffe08000, C_DP_3SRC, 0, F_BASE, {Rd, Rn, Rm, Ra}, QL_I4XWWX, OPC_HAS_ALIAS),
    row("umull", 0x9ba07c00, 0xffe0fc00, C_DP_3SRC, 0, F_BASE, {Rd, Rn, Rm}, QL_I3XWW, OPC_ALIAS),
    row("umsubl", 0x9ba08000, 0xffe08000, C_DP_3SRC, 0, F_BASE, {Rd, Rn, Rm, Ra}, QL_I4XWWX, OPC_HAS_ALIAS),
    row("umnegl", 0x9ba0fc00, 0xffe0fc00, C_DP_3SRC, 0, F_BASE, {Rd, Rn, Rm}, QL_I3XWW, OPC_ALIAS),
    row("smulh", 0x9b400000, 0xffe08000, C_DP_3SRC, 0, F_BASE, {Rd, Rn, Rm}, QL_I3SAMEX, 0),
    row("umulh", 0x9bc00000, 0xffe08000, C_DP_3SRC, 0, F_BASE, {Rd, Rn, Rm}, QL_I3SAMEX, 0),
    row("svc", 0xd4000001, 0xffe0001f, C_EXCEPTION, 0, F_BASE, {EXCEPTION}, QL_NONE, 0),
    row("hvc", 0xd4000002, 0xffe0001f, C_EXCEPTION, 0, F_BASE, {EXCEPTION}, QL_NONE, 0),
    row("smc", 0xd4000003, 0xffe0001f, C_EXCEPTION, 0, F_BASE, {EXCEPTION}, QL_NONE, 0),
    row("brk", 0xd4200000, 0xffe0001f, C_EXCEPTION, 0, F_BASE, {EXCEPTION}, QL_NONE, 0),
    row("hlt", 0xd4400000, 0xffe0001f, C_EXCEPTION, 0, F_BASE, {EXCEPTION}, QL_NONE, 0),
    row("dcps1", 0xd4a00001, 0xffe0001f, C_EXCEPTION, 0, F_BASE, {EXCEPTION}, QL_NONE, opc_optional(0, 0)),
    row("dcps2", 0xd4a00002, 0xffe0001f, C_EXCEPTION, 0, F_BASE, {EXCEPTION}, QL_NONE, opc_optional(0, 0)),
    row("dcps3", 0xd4a00003, 0xffe0001f, C_EXCEPTION, 0, F_BASE, {EXCEPTION}, QL_NONE, opc_optional(0, 0)),
    row("udf", 0x00000000, 0xffff0000, C_EXCEPTION, 0, F_BASE, {UNDEFINED}, QL_NONE, 0),
    row("extr", 0x13800000, 0x7fa00000, C_EXTRACT, 0, F_BASE, {Rd, Rn, Rm, IMM}, QL_EXTR, OPC_SF | OPC_N | OPC_HAS_ALIAS),
    row("ror", 0x13800000, 0x7fa00000, C_EXTRACT, OP_ROR_IMM, F_BASE, {Rd, Rn, IMM}, QL_SHIFT, OPC_SF | OPC_ALIAS | OPC_CONVERT),
    row("and", 0x12000000, 0x7f800000, C_LOG_IMM, 0, F_BASE, {Rd_SP, Rn, LIMM}, QL_R2NIL, OPC_SF | OPC_HAS_ALIAS),
    row("bic", 0x12000000, 0x7f800000, C_LOG_IMM, OP_BIC, F_BASE, {Rd_SP, Rn, LIMM}, QL_R2NIL, OPC_SF | OPC_ALIAS | OPC_PSEUDO),
    row("orr", 0x32000000, 0x7f800000, C_LOG_IMM, 0, F_BASE, {Rd_SP, Rn, LIMM}, QL_R2NIL, OPC_SF | OPC_HAS_ALIAS),
    row("mov", 0x320003e0, 0x7f8003e0, C_LOG_IMM, OP_MOV_IMM_LOG, F_BASE, {Rd_SP, IMM_MOV}, QL_R1NIL, OPC_SF | OPC_ALIAS | OPC_CONVERT),
    row("eor", 0x52000000, 0x7f800000, C_LOG_IMM, 0, F_BASE, {Rd_SP, Rn, LIMM}, QL_R2NIL, OPC_SF),
    row("ands", 0x72000000, 0x7f800000, C_LOG_IMM, 0, F_BASE, {Rd, Rn, LIMM}, QL_R2NIL, OPC_SF | OPC_HAS_ALIAS),
    row("tst", 0x7200001f, 0x7f80001f, C_LOG_IMM, 0, F_BASE, {Rn, LIMM}, QL_R1NIL, OPC_SF | OPC_ALIAS),
    row("and", 0x0a000000, 0x7f200000, C_LOG_SHIFT, 0, F_BASE, {Rd, Rn, Rm_SFT}, QL_I3SAMER, OPC_SF),
    row("bic", 0x0a200000, 0x7f200000, C_LOG_SHIFT, 0, F_BASE, {Rd, Rn, Rm_SFT}, QL_I3SAMER, OPC_SF),
    row("orr", 0x2a000000, 0x7f200000, C_LOG_SHIFT, 0, F_BASE, {Rd, Rn, Rm_SFT}, QL_I3SAMER, OPC_SF | OPC_HAS_ALIAS),
    row("mov", 0x2a0003e0, 0x7fe0ffe0, C_LOG_SHIFT, 0, F_BASE, {Rd, Rm_SFT}, QL_I2SAME, OPC_SF | OPC_ALIAS),
    row("orn", 0x2a200000, 0x7f200000, C_LOG_SHIFT, 0, F_BASE, {Rd, Rn, Rm_SFT}, QL_I3SAMER, OPC_SF | OPC_HAS_ALIAS),
    row("mvn", 0x2a2003e0, 0x7f2003e0, C_LOG_SHIFT, 0, F_BASE, {Rd, Rm_SFT}, QL_I2SAME, OPC_SF | OPC_ALIAS),
    row("eor", 0x4a000000, 0x7f200000, C_LOG_SHIFT, 0, F_BASE, {Rd, Rn, Rm_SFT}, QL_I3SAMER, OPC_SF),
    row("eon", 0x4a200000, 0x7f200000, C_LOG_SHIFT, 0, F_BASE, {Rd, Rn, Rm_SFT}, QL_I3SAMER, OPC_SF),
    row("ands", 0x6a000000, 0x7f200000, C_LOG_SHIFT, 0, F_BASE, {Rd, Rn, Rm_SFT}, QL_I3SAMER, OPC_SF | OPC_HAS_ALIAS),
    row("tst", 0x6a00001f, 0x7f20001f, C_LOG_SHIFT, 0, F_BASE, {Rn, Rm_SFT}, QL_I2SAME, OPC_SF | OPC_ALIAS),
    row("bics", 0x6a200000, 0x7f200000, C_LOG_SHIFT, 0, F_BASE, {Rd, Rn, Rm_SFT}, QL_I3SAMER, OPC_SF),
    row("movn", 0x12800000, 0x7f800000, C_MOVEWIDE, OP_MOVN, F_BASE, {Rd, HALF}, QL_DST_R, OPC_SF | OPC_HAS_ALIAS),
    row("mov", 0x12800000, 0x7f800000, C_MOVEWIDE, OP_MOV_IMM_WIDEN, F_BASE, {Rd, IMM_MOV}, QL_DST_R, OPC_SF | OPC_ALIAS | OPC_CONVERT),
    row("movz", 0x52800000, 0x7f800000, C_MOVEWIDE, OP_MOVZ, F_BASE, {Rd, HALF}, QL_DST_R, OPC_SF | OPC_HAS_ALIAS),
    row("mov", 0x52800000, 0x7f800000, C_MOVEWIDE, OP_MOV_IMM_WIDE, F_BASE, {Rd, IMM_MOV}, QL_DST_R, OPC_SF | OPC_ALIAS | OPC_CONVERT),
    row("movk", 0x72800000, 0x7f800000, C_MOVEWIDE, OP_MOVK, F_BASE, {Rd, HALF}, QL_DST_R, OPC_SF),
    row("adr", 0x10000000, 0x9f000000, C_PCRELADDR, 0, F_BASE, {Rd, ADDR_PCREL21}, QL_ADRP, 0),
    row("adrp", 0x90000000, 0x9f000000, C_PCRELADDR, 0, F_BASE, {Rd, ADDR_ADRP}, QL_ADRP, 0),
    row("tbz", 0x36000000, 0x7f000000, C_TESTBRANCH, 0, F_BASE, {Rt, BIT_NUM, ADDR_PCREL14}, QL_PCREL14, 0),
    row("tbnz", 0x37000000, 0x7f000000, C_TESTBRANCH, 0, F_BASE, {Rt, BIT_NUM, ADDR_PCREL14}, QL_PCREL14, 0),
    row("xaflag", 0xd500403f, 0xffffffff, C_MISC, 0, F_XAFLAG, {}, QL_NONE, 0),
    row("axflag", 0xd500405f, 0xffffffff, C_MISC, 0, F_XAFLAG, {}, QL_NONE, 0),
    row("tstart", 0xd5233060, 0xffffffe0, C_MISC, 0, F_TME, {Rd}, QL_I1X, 0),
    row("tcommit", 0xd503307f, 0xffffffff, C_MISC, 0, F_TME, {}, QL_NONE, 0),
    row("ttest", 0xd5233160, 0xffffffe0, C_MISC, 0, F_TME, {Rd}, QL_I1X, 0),
    row("tcancel", 0xd4600000, 0xffe0001f, C_MISC, 0, F_TME, {TME_UIMM16}, QL_NONE, 0),
    row("cfinv", 0xd500401f, 0xffffffff, C_SYSTEM, 0, F_FLAGMANIP, {}, QL_NONE, 0),
    row("msr", 0xd500401f, 0xfff8f01f, C_SYSTEM, 0, F_BASE, {PSTATEFIELD, UIMM4}, QL_NONE, OPC_SYS_WRITE),
    row("hint", 0xd503201f, 0xfffff01f, C_SYSTEM, 0, F_BASE, {UIMM7}, QL_NONE, OPC_HAS_ALIAS),
    row("nop", 0xd503201f, 0xffffffff, C_SYSTEM, 0, F_BASE, {}, QL_NONE, OPC_ALIAS),
    row("yield", 0xd503203f, 0xffffffff, C_SYSTEM, 0, F_BASE, {}, QL_NONE, OPC_ALIAS),
    row("wfe", 0xd503205f, 0xffffffff, C_SYSTEM, 0, F_BASE, {}, QL_NONE, OPC_ALIAS),
    row("wfi", 0xd503207f, 0xffffffff, C_SYSTEM, 0, F_BASE, {}, QL_NONE, OPC_ALIAS),
    row("sev", 0xd503209f, 0xffffffff, C_SYSTEM, 0, F_BASE, {}, QL_NONE, OPC_ALIAS),
    row("sevl", 0xd50320bf, 0xffffffff, C_SYSTEM, 0, F_BASE, {}, QL_NONE, OPC_ALIAS),
    row("dgh", 0xd50320df, 0xffffffff, C_SYSTEM, 0, F_BASE, {}, QL_NONE, 0),
    row("xpaclri", 0xd50320ff, 0xffffffff, C_SYSTEM, 0, F_PAC, {}, QL_NONE, OPC_ALIAS),
    row("pacia1716", 0xd503211f, 0xffffffff, C_SYSTEM, 0, F_PAC, {}, QL_NONE, OPC_ALIAS),
    row("pacib1716", 0xd503215f, 0xffffffff, C_SYSTEM, 0, F_PAC, {}, QL_NONE, OPC_ALIAS),
    row("autia1716", 0xd503219f, 0xffffffff, C_SYSTEM, 0, F_PAC, {}, QL_NONE, OPC_ALIAS),
    row("autib1716", 0xd50321df, 0xffffffff, C_SYSTEM, 0, F_PAC, {}, QL_NONE, OPC_ALIAS),
    row("esb", 0xd503221f, 0xffffffff, C_SYSTEM, 0, F_V8_2, {}, QL_NONE, OPC_ALIAS),
    row("csdb", 0xd503229f, 0xffffffff, C_SYSTEM, 0, F_BASE, {}, QL_NONE, OPC_ALIAS),
    row("paciaz", 0xd503231f, 0xffffffff, C_SYSTEM, 0, F_PAC, {}, QL_NONE, OPC_ALIAS),
    row("paciasp", 0xd503233f, 0xffffffff, C_SYSTEM, 0, F_PAC, {}, QL_NONE, OPC_ALIAS),
    row("pacibz", 0xd503235f, 0xffffffff, C_SYSTEM, 0, F_PAC, {}, QL_NONE, OPC_ALIAS),
    row("pacibsp", 0xd503237f, 0xffffffff, C_SYSTEM, 0, F_PAC, {}, QL_NONE, OPC_ALIAS),
    row("autiaz", 0xd503239f, 0xffffffff, C_SYSTEM, 0, F_PAC, {}, QL_NONE, OPC_ALIAS),
    row("autiasp", 0xd50323bf, 0xffffffff, C_SYSTEM, 0, F_PAC, {}, QL_NONE, OPC_ALIAS),
    row("autibz", 0xd50323df, 0xffffffff, C_SYSTEM, 0, F_PAC, {}, QL_NONE, OPC_ALIAS),
    row("autibsp", 0xd50323ff, 0xffffffff, C_SYSTEM, 0, F_PAC, {}, QL_NONE, OPC_ALIAS),
    row("psb", 0xd503223f, 0xffffffff, C_SYSTEM, 0, F_V8_2, {BARRIER_PSB}, QL_NONE, OPC_ALIAS),
    row("tsb", 0xd503225f, 0xffffffff, C_SYSTEM, 0, F_V8_4, {BARRIER_PSB}, QL_NONE, OPC_ALIAS),
    row("bti", 0xd503241f, 0xffffff3f, C_SYSTEM, 0, F_V8_5, {BTI}, QL_NONE, OPC_ALIAS | opc_optional(0, 0)),
    row("clrex", 0xd503305f, 0xfffff0ff, C_SYSTEM, 0, F_BASE, {UIMM4}, QL_NONE, opc_optional(0, 15)),
    row("dsb", 0xd503309f, 0xfffff0ff, C_SYSTEM, 0, F_BASE, {BARRIER}, QL_NONE, OPC_HAS_ALIAS),
    row("ssbb", 0xd503309f, 0xffffffff, C_SYSTEM, 0, F_BASE, {}, QL_NONE, OPC_ALIAS),
    row("pssbb", 0xd503349f, 0xffffffff, C_SYSTEM, 0, F_BASE, {}, QL_NONE, OPC_ALIAS),
    row("dfb", 0xd5033c9f, 0xffffffff, C_SYSTEM, 0, F_V8R, {}, QL_NONE, OPC_ALIAS),
    row("dsb", 0xd503323f, 0xfffff3ff, C_SYSTEM, 0, F_XS, {BARRIER_DSB_NXS}, QL_NONE, 0),
    row("dmb", 0xd50330bf, 0xfffff0ff, C_SYSTEM, 0, F_BASE, {BARRIER}, QL_NONE, 0),
    row("isb", 0xd50330df, 0xfffff0ff, C_SYSTEM, 0, F_BASE, {BARRIER_ISB}, QL_NONE, opc_optional(0, 15)),
    row("sb", 0xd50330ff, 0xffffffff, C_SYSTEM, 0, F_SB, {}, QL_NONE, 0),
    row("sys", 0xd5080000, 0xfff80000, C_SYSTEM, 0, F_BASE, {UIMM3_OP1, CRn, CRm, UIMM3_OP2, Rt}, QL_SYS, OPC_HAS_ALIAS | opc_optional(4, 31)),
    row("at", 0xd5087000, 0xfff8f000, C_SYSTEM, 0, F_BASE, {SYSREG_AT, Rt_SYS}, QL_SRC_X, OPC_ALIAS),
    row("dc", 0xd5087000, 0xfff8f000, C_SYSTEM, 0, F_BASE, {SYSREG_DC, Rt_SYS}, QL_SRC_X, OPC_ALIAS),
    row("ic", 0xd5087000, 0xfff8f000, C_SYSTEM, 0, F_BASE, {SYSREG_IC, Rt_SYS}, QL_SRC_X, OPC_ALIAS | opc_optional(1, 31)),
    row("tlbi", 0xd5088000, 0xfff8f000, C_SYSTEM, 0, F_BASE, {SYSREG_TLBI, Rt_SYS}, QL_SRC_X, OPC_ALIAS | opc_optional(1, 31)),
    row("cfp", 0xd50b7380, 0xffffffe0, C_SYSTEM, 0, F_PREDRES, {SYSREG_SR, Rt}, QL_SRC_X, OPC_ALIAS),
    row("dvp", 0xd50b73a0, 0xffffffe0, C_SYSTEM, 0, F_PREDRES, {SYSREG_SR, Rt}, QL_SRC_X, OPC_ALIAS),
    row("cpp", 0xd50b73e0, 0xffffffe0, C_SYSTEM, 0, F_PREDRES, {SYSREG_SR, Rt}, QL_SRC_X, OPC_ALIAS),
    row("wfet", 0xd5031000, 0xffffffe0, C_SYSTEM, 0, F_XS, {Rd}, QL_I1X, 0),
    row("wfit", 0xd5031020, 0xffffffe0, C_SYSTEM, 0, F_XS, {Rd}, QL_I1X, 0),
    row("sysl", 0xd5280000, 0xfff80000, C_SYSTEM, 0, F_BASE, {Rt, UIMM3_OP1, CRn, CRm, UIMM3_OP2}, QL_SYSL, 0),
    row("msr", 0xd5100000, 0xfff00000, C_SYSTEM, 0, F_BASE, {SYSREG, Rt}, QL_SRC_X, OPC_SYS_WRITE),
    row("mrs", 0xd5300000, 0xfff00000, C_SYSTEM, 0, F_BASE, {Rt, SYSREG}, QL_DST_X, OPC_SYS_READ),
    row("ldr", 0x18000000, 0xbf000000, C_LOADLIT, OP_LDR_LIT, F_BASE, {Rt, ADDR_PCREL19}, QL_R_PCREL, OPC_GPRSIZE_IN_Q),
    row("ldr", 0x1c000000, 0x3f000000, C_LOADLIT, OP_LDRV_LIT, F_FP, {Ft, ADDR_PCREL19}, QL_FP_PCREL, 0),
    row("ldrsw", 0x98000000, 0xff000000, C_LOADLIT, OP_LDRSW_LIT, F_BASE, {Rt, ADDR_PCREL19}, QL_X_PCREL, 0),
    row("prfm", 0xd8000000, 0xff000000, C_LOADLIT, OP_PRFM_LIT, F_BASE, {PRFOP, ADDR_PCREL19}, QL_PRFM_PCREL, 0),
    row("stxrb", 0x08000000, 0xffe08000, C_LDST_EXCL, 0, F_BASE, {Rs, Rt, ADDR_SIMPLE}, QL_W2_LDST_EXC, 0),
    row("stlxrb", 0x08008000, 0xffe08000, C_LDST_EXCL, 0, F_BASE, {Rs, Rt, ADDR_SIMPLE}, QL_W2_LDST_EXC, 0),
    row("ldxrb", 0x085f7c00, 0xfffffc00, C_LDST_EXCL, 0, F_BASE, {Rt, ADDR_SIMPLE}, QL_W1_LDST_EXC, 0),
    row("ldaxrb", 0x085ffc00, 0xfffffc00, C_LDST_EXCL, 0, F_BASE, {Rt, ADDR_SIMPLE}, QL_W1_LDST_EXC, 0),
    row("stllrb", 0x089f7c00, 0xfffffc00, C_LDST_EXCL, 0, F_LOR, {Rt, ADDR_SIMPLE}, QL_W1_LDST_EXC, 0),
    row("stlrb", 0x089ffc00, 0xfffffc00, C_LDST_EXCL, 0, F_BASE, {Rt, ADDR_SIMPLE}, QL_W1_LDST_EXC, 0),
    row("ldlarb", 0x08df7c00, 0xfffffc00, C_LDST_EXCL, 0, F_LOR, {Rt, ADDR_SIMPLE}, QL_W1_LDST_EXC, 0),
    row("ldarb", 0x08dffc00, 0xfffffc00, C_LDST_EXCL, 0, F_BASE, {Rt, ADDR_SIMPLE}, QL_W1_LDST_EXC, 0),
    row("stxrh", 0x48000000, 0xffe08000, C_LDST_EXCL, 0, F_BASE, {Rs, Rt, ADDR_SIMPLE}, QL_W2_LDST_EXC, 0),
    row("stlxrh", 0x48008000, 0xffe08000, C_LDST_EXCL, 0, F_BASE, {Rs, Rt, ADDR_SIMPLE}, QL_W2_LDST_EXC, 0),
    row("ldxrh", 0x485f7c00, 0xfffffc00, C_LDST_EXCL, 0, F_BASE, {Rt, ADDR_SIMPLE}, QL_W1_LDST_EXC, 0),
    row("ldaxrh", 0x485ffc00, 0xfffffc00, C_LDST_EXCL, 0, F_BASE, {Rt, ADDR_SIMPLE}, QL_W1_LDST_EXC, 0),
    row("stllrh", 0x489f7c00, 0xfffffc00, C_LDST_EXCL, 0, F_LOR, {Rt, ADDR_SIMPLE}, QL_W1_LDST_EXC, 0),
    row("stlrh", 0x489ffc00, 0xfffffc00, C_LDST_EXCL, 0, F_BASE, {Rt, ADDR_SIMPLE}, QL_W1_LDST_EXC, 0),
    row("ldlarh", 0x48df7c00, 0xfffffc00, C_LDST_EXCL, 0, F_LOR, {Rt, ADDR_SIMPLE}, QL_W1_LDST_EXC, 0),
    row("ldarh", 0x48dffc00, 0xfffffc00, C_LDST_EXCL, 0, F_BASE, {Rt, ADDR_SIMPLE}, QL_W1_LDST_EXC, 0),
    row("stxr", 0x88000000, 0xbfe08000, C_LDST_EXCL, 0, F_BASE, {Rs, Rt, ADDR_SIMPLE}, QL_R2_LDST_EXC, OPC_GPRSIZE_IN_Q),
    row("stlxr", 0x88008000, 0xbfe08000, C_LDST_EXCL, 0, F_BASE, {Rs, Rt, ADDR_SIMPLE}, QL_R2_LDST_EXC, OPC_GPRSIZE_IN_Q),
    row("stxp", 0x88200000, 0xbfe08000, C_LDST_EXCL, 0, F_BASE, {Rs, Rt, Rt2, ADDR_SIMPLE}, QL_R3_LDST_EXC, OPC_GPRSIZE_IN_Q),
    row("stlxp", 0x88208000, 0xbfe08000, C_LDST_EXCL, 0, F_BASE, {Rs, Rt, Rt2, ADDR_SIMPLE}, QL_R3_LDST_EXC, OPC_GPRSIZE_IN_Q),
    row("ldxr", 0x885f7c00, 0xbffffc00, C_LDST_EXCL, 0, F_BASE, {Rt, ADDR_SIMPLE}, QL_R1NIL, OPC_GPRSIZE_IN_Q),
    row("ldaxr", 0x885ffc00, 0xbffffc00, C_LDST_EXCL, 0, F_BASE, {Rt, ADDR_SIMPLE}, QL_R1NIL, OPC_GPRSIZE_IN_Q),
    row("ldxp", 0x88600000, 0xbfe08000, C_LDST_EXCL, 0, F_BASE, {Rt, Rt2, ADDR_SIMPLE}, QL_R2NIL, OPC_GPRSIZE_IN_Q),
    row("ldaxp", 0x88608000, 0xbfe08000, C_LDST_EXCL, 0, F_BASE, {Rt, Rt2, ADDR_SIMPLE}, QL_R2NIL, OPC_GPRSIZE_IN_Q),
    row("stllr", 0x889f7c00, 0xbffffc00, C_LDST_EXCL, 0, F_LOR, {Rt, ADDR_SIMPLE}, QL_R1NIL, OPC_GPRSIZE_IN_Q),
    row("stlr", 0x889ffc00, 0xbffffc00, C_LDST_EXCL, 0, F_BASE, {Rt, ADDR_SIMPLE}, QL_R1NIL, OPC_GPRSIZE_IN_Q),
    row("ldlar", 0x88df7c00, 0xbffffc00, C_LDST_EXCL, 0, F_LOR, {Rt, ADDR_SIMPLE}, QL_R1NIL, OPC_GPRSIZE_IN_Q),
    row("ldar", 0x88dffc00, 0xbffffc00, C_LDST_EXCL, 0, F_BASE, {Rt, ADDR_SIMPLE}, QL_R1NIL, OPC_GPRSIZE_IN_Q),
    row("casb", 0x08a07c00, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("cash", 0x48a07c00, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("cas", 0x88a07c00, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("casp", 0x08207c00, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, PAIRREG, Rt, PAIRREG, ADDR_SIMPLE}, QL_R4NIL, OPC_LSE_SZ),
    row("casab", 0x08e07c00, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("casah", 0x48e07c00, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("casa", 0x88e07c00, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("caspa", 0x08607c00, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, PAIRREG, Rt, PAIRREG, ADDR_SIMPLE}, QL_R4NIL, OPC_LSE_SZ),
    row("caslb", 0x08a0fc00, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("caslh", 0x48a0fc00, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("casl", 0x88a0fc00, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("caspl", 0x0820fc00, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, PAIRREG, Rt, PAIRREG, ADDR_SIMPLE}, QL_R4NIL, OPC_LSE_SZ),
    row("casalb", 0x08e0fc00, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("casalh", 0x48e0fc00, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("casal", 0x88e0fc00, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("caspal", 0x0860fc00, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, PAIRREG, Rt, PAIRREG, ADDR_SIMPLE}, QL_R4NIL, OPC_LSE_SZ),
    row("swpb", 0x38208000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("swph", 0x78208000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("swp", 0xb8208000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("swpab", 0x38a08000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("swpah", 0x78a08000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("swpa", 0xb8a08000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("swpalb", 0x38e08000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("swpalh", 0x78e08000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("swpal", 0xb8e08000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("swplb", 0x38608000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("swplh", 0x78608000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("swpl", 0xb8608000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("ldaddb", 0x38200000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("staddb", 0x3820001f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldaddh", 0x78200000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("staddh", 0x7820001f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldadd", 0xb8200000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ | OPC_HAS_ALIAS),
    row("stadd", 0xb820001f, 0xbfe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL, OPC_LSE_SZ | OPC_ALIAS),
    row("ldaddab", 0x38a00000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldaddah", 0x78a00000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldadda", 0xb8a00000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("ldaddalb", 0x38e00000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldaddalh", 0x78e00000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldaddal", 0xb8e00000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("ldaddlb", 0x38600000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("staddlb", 0x3860001f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldaddlh", 0x78600000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("staddlh", 0x7860001f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldaddl", 0xb8600000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ | OPC_HAS_ALIAS),
    row("staddl", 0xb860001f, 0xbfe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL, OPC_LSE_SZ | OPC_ALIAS),
    row("ldclrb", 0x38201000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stclrb", 0x3820101f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldclrh", 0x78201000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stclrh", 0x7820101f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldclr", 0xb8201000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ | OPC_HAS_ALIAS),
    row("stclr", 0xb820101f, 0xbfe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL, OPC_LSE_SZ | OPC_ALIAS),
    row("ldclrab", 0x38a01000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldclrah", 0x78a01000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldclra", 0xb8a01000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("ldclralb", 0x38e01000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldclralh", 0x78e01000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldclral", 0xb8e01000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("ldclrlb", 0x38601000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stclrlb", 0x3860101f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldclrlh", 0x78601000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stclrlh", 0x7860101f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldclrl", 0xb8601000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ | OPC_HAS_ALIAS),
    row("stclrl", 0xb860101f, 0xbfe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL, OPC_LSE_SZ | OPC_ALIAS),
    row("ldeorb", 0x38202000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("steorb", 0x3820201f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldeorh", 0x78202000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("steorh", 0x7820201f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldeor", 0xb8202000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ | OPC_HAS_ALIAS),
    row("steor", 0xb820201f, 0xbfe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL, OPC_LSE_SZ | OPC_ALIAS),
    row("ldeorab", 0x38a02000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldeorah", 0x78a02000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldeora", 0xb8a02000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("ldeoralb", 0x38e02000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldeoralh", 0x78e02000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldeoral", 0xb8e02000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("ldeorlb", 0x38602000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("steorlb", 0x3860201f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldeorlh", 0x78602000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("steorlh", 0x7860201f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldeorl", 0xb8602000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ | OPC_HAS_ALIAS),
    row("steorl", 0xb860201f, 0xbfe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL, OPC_LSE_SZ | OPC_ALIAS),
    row("ldsetb", 0x38203000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stsetb", 0x3820301f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldseth", 0x78203000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stseth", 0x7820301f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldset", 0xb8203000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ | OPC_HAS_ALIAS),
    row("stset", 0xb820301f, 0xbfe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL, OPC_LSE_SZ | OPC_ALIAS),
    row("ldsetab", 0x38a03000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldsetah", 0x78a03000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldseta", 0xb8a03000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("ldsetalb", 0x38e03000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldsetalh", 0x78e03000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldsetal", 0xb8e03000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("ldsetlb", 0x38603000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stsetlb", 0x3860301f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldsetlh", 0x78603000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stsetlh", 0x7860301f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldsetl", 0xb8603000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ | OPC_HAS_ALIAS),
    row("stsetl", 0xb860301f, 0xbfe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL, OPC_LSE_SZ | OPC_ALIAS),
    row("ldsmaxb", 0x38204000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stsmaxb", 0x3820401f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldsmaxh", 0x78204000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stsmaxh", 0x7820401f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldsmax", 0xb8204000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ | OPC_HAS_ALIAS),
    row("stsmax", 0xb820401f, 0xbfe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL, OPC_LSE_SZ | OPC_ALIAS),
    row("ldsmaxab", 0x38a04000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldsmaxah", 0x78a04000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldsmaxa", 0xb8a04000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("ldsmaxalb", 0x38e04000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldsmaxalh", 0x78e04000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldsmaxal", 0xb8e04000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("ldsmaxlb", 0x38604000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stsmaxlb", 0x3860401f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldsmaxlh", 0x78604000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stsmaxlh", 0x7860401f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldsmaxl", 0xb8604000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ | OPC_HAS_ALIAS),
    row("stsmaxl", 0xb860401f, 0xbfe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL, OPC_LSE_SZ | OPC_ALIAS),
    row("ldsminb", 0x38205000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stsminb", 0x3820501f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldsminh", 0x78205000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stsminh", 0x7820501f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldsmin", 0xb8205000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ | OPC_HAS_ALIAS),
    row("stsmin", 0xb820501f, 0xbfe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL, OPC_LSE_SZ | OPC_ALIAS),
    row("ldsminab", 0x38a05000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldsminah", 0x78a05000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldsmina", 0xb8a05000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("ldsminalb", 0x38e05000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldsminalh", 0x78e05000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldsminal", 0xb8e05000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("ldsminlb", 0x38605000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stsminlb", 0x3860501f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldsminlh", 0x78605000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stsminlh", 0x7860501f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldsminl", 0xb8605000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ | OPC_HAS_ALIAS),
    row("stsminl", 0xb860501f, 0xbfe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL, OPC_LSE_SZ | OPC_ALIAS),
    row("ldumaxb", 0x38206000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stumaxb", 0x3820601f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldumaxh", 0x78206000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stumaxh", 0x7820601f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldumax", 0xb8206000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ | OPC_HAS_ALIAS),
    row("stumax", 0xb820601f, 0xbfe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL, OPC_LSE_SZ | OPC_ALIAS),
    row("ldumaxab", 0x38a06000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldumaxah", 0x78a06000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldumaxa", 0xb8a06000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("ldumaxalb", 0x38e06000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldumaxalh", 0x78e06000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldumaxal", 0xb8e06000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("ldumaxlb", 0x38606000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stumaxlb", 0x3860601f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldumaxlh", 0x78606000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stumaxlh", 0x7860601f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldumaxl", 0xb8606000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ | OPC_HAS_ALIAS),
    row("stumaxl", 0xb860601f, 0xbfe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL, OPC_LSE_SZ | OPC_ALIAS),
    row("lduminb", 0x38207000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stuminb", 0x3820701f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("lduminh", 0x78207000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stuminh", 0x7820701f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("ldumin", 0xb8207000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ | OPC_HAS_ALIAS),
    row("stumin", 0xb820701f, 0xbfe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL, OPC_LSE_SZ | OPC_ALIAS),
    row("lduminab", 0x38a07000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("lduminah", 0x78a07000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("ldumina", 0xb8a07000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("lduminalb", 0x38e07000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("lduminalh", 0x78e07000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, 0),
    row("lduminal", 0xb8e07000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ),
    row("lduminlb", 0x38607000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stuminlb", 0x3860701f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("lduminlh", 0x78607000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL_W, OPC_HAS_ALIAS),
    row("stuminlh", 0x7860701f, 0xffe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL_W, OPC_ALIAS),
    row("lduminl", 0xb8607000, 0xbfe0fc00, C_LSE_ATOMIC, 0, F_LSE, {Rs, Rt, ADDR_SIMPLE}, QL_R2NIL, OPC_LSE_SZ | OPC_HAS_ALIAS),
    row("stuminl", 0xb860701f, 0xbfe0fc1f, C_LSE_ATOMIC, 0, F_LSE, {Rs, ADDR_SIMPLE}, QL_R1NIL, OPC_LSE_SZ | OPC_ALIAS),
    row("ldaprb", 0x38bfc000, 0xfffffc00, C_LSE_ATOMIC, 0, F_RCPC, {Rt, ADDR_SIMPLE}, QL_R1NIL_W, 0),
    row("ldaprh", 0x78bfc000, 0xfffffc00, C_LSE_ATOMIC, 0, F_RCPC, {Rt, ADDR_SIMPLE}, QL_R1NIL_W, 0),
    row("ldapr", 0xb8bfc000, 0xbffffc00, C_LSE_ATOMIC, 0, F_RCPC, {Rt, ADDR_SIMPLE}, QL_R1NIL, OPC_GPRSIZE_IN_Q),
    row("ld64b", 0xf83fd000, 0xfffffc00, C_LSE_ATOMIC, 0, F_LS64, {Rt_LS64, ADDR_SIMPLE}, QL_X1NIL, 0),
    row("st64b", 0xf83f9000, 0xfffffc00, C_LSE_ATOMIC, 0, F_LS64, {Rt_LS64, ADDR_SIMPLE}, QL_X1NIL, 0),
    row("st64bv", 0xf820b000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LS64, {Rs, Rt_LS64, ADDR_SIMPLE}, QL_X2NIL, 0),
    row("st64bv0", 0xf820a000, 0xffe0fc00, C_LSE_ATOMIC, 0, F_LS64, {Rs, Rt_LS64, ADDR_SIMPLE}, QL_X2NIL, 0),
    row("sturb", 0x38000000, 0xffe00c00, C_LDST_UNSCALED, OP_STURB, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_W8, 0),
    row("sttrb", 0x38000800, 0xffe00c00, C_LDST_UNPRIV, 0, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_W8, 0),
    row("strb", 0x38000400, 0xffe00400, C_LDST_IMM9, 0, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_W8, 0),
    row("strb", 0x39000000, 0xffc00000, C_LDST_POS, OP_STRB_POS, F_BASE, {Rt, ADDR_UIMM12}, QL_LDST_W8, 0),
    row("strb", 0x38200800, 0xffe00c00, C_LDST_REGOFF, 0, F_BASE, {Rt, ADDR_REGOFF}, QL_LDST_W8, 0),
    row("ldurb", 0x38400000, 0xffe00c00, C_LDST_UNSCALED, OP_LDURB, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_W8, 0),
    row("ldtrb", 0x38400800, 0xffe00c00, C_LDST_UNPRIV, 0, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_W8, 0),
    row("ldrb", 0x38400400, 0xffe00400, C_LDST_IMM9, 0, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_W8, 0),
    row("ldrb", 0x39400000, 0xffc00000, C_LDST_POS, OP_LDRB_POS, F_BASE, {Rt, ADDR_UIMM12}, QL_LDST_W8, 0),
    row("ldrb", 0x38600800, 0xffe00c00, C_LDST_REGOFF, 0, F_BASE, {Rt, ADDR_REGOFF}, QL_LDST_W8, 0),
    row("ldursb", 0x38800000, 0xffa00c00, C_LDST_UNSCALED, OP_LDURSB, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_R8, OPC_LDS_SIZE),
    row("ldtrsb", 0x38800800, 0xffa00c00, C_LDST_UNPRIV, 0, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_R8, OPC_LDS_SIZE),
    row("ldrsb", 0x38800400, 0xffa00400, C_LDST_IMM9, 0, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_R8, OPC_LDS_SIZE),
    row("ldrsb", 0x39800000, 0xff800000, C_LDST_POS, OP_LDRSB_POS, F_BASE, {Rt, ADDR_UIMM12}, QL_LDST_R8, OPC_LDS_SIZE),
    row("ldrsb", 0x38a00800, 0xffa00c00, C_LDST_REGOFF, 0, F_BASE, {Rt, ADDR_REGOFF}, QL_LDST_R8, OPC_LDS_SIZE),
    row("sturh", 0x78000000, 0xffe00c00, C_LDST_UNSCALED, OP_STURH, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_W16, 0),
    row("sttrh", 0x78000800, 0xffe00c00, C_LDST_UNPRIV, 0, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_W16, 0),
    row("strh", 0x78000400, 0xffe00400, C_LDST_IMM9, 0, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_W16, 0),
    row("strh", 0x79000000, 0xffc00000, C_LDST_POS, OP_STRH_POS, F_BASE, {Rt, ADDR_UIMM12}, QL_LDST_W16, 0),
    row("strh", 0x78200800, 0xffe00c00, C_LDST_REGOFF, 0, F_BASE, {Rt, ADDR_REGOFF}, QL_LDST_W16, 0),
    row("ldurh", 0x78400000, 0xffe00c00, C_LDST_UNSCALED, OP_LDURH, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_W16, 0),
    row("ldtrh", 0x78400800, 0xffe00c00, C_LDST_UNPRIV, 0, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_W16, 0),
    row("ldrh", 0x78400400, 0xffe00400, C_LDST_IMM9, 0, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_W16, 0),
    row("ldrh", 0x79400000, 0xffc00000, C_LDST_POS, OP_LDRH_POS, F_BASE, {Rt, ADDR_UIMM12}, QL_LDST_W16, 0),
    row("ldrh", 0x78600800, 0xffe00c00, C_LDST_REGOFF, 0, F_BASE, {Rt, ADDR_REGOFF}, QL_LDST_W16, 0),
    row("ldursh", 0x78800000, 0xffa00c00, C_LDST_UNSCALED, OP_LDURSH, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_R16, OPC_LDS_SIZE),
    row("ldtrsh", 0x78800800, 0xffa00c00, C_LDST_UNPRIV, 0, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_R16, OPC_LDS_SIZE),
    row("ldrsh", 0x78800400, 0xffa00400, C_LDST_IMM9, 0, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_R16, OPC_LDS_SIZE),
    row("ldrsh", 0x79800000, 0xff800000, C_LDST_POS, OP_LDRSH_POS, F_BASE, {Rt, ADDR_UIMM12}, QL_LDST_R16, OPC_LDS_SIZE),
    row("ldrsh", 0x78a00800, 0xffa00c00, C_LDST_REGOFF, 0, F_BASE, {Rt, ADDR_REGOFF}, QL_LDST_R16, OPC_LDS_SIZE),
    row("stur", 0xb8000000, 0xbfe00c00, C_LDST_UNSCALED, OP_STUR, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_R, OPC_GPRSIZE_IN_Q),
    row("sttr", 0xb8000800, 0xbfe00c00, C_LDST_UNPRIV, 0, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_R, OPC_GPRSIZE_IN_Q),
    row("str", 0xb8000400, 0xbfe00400, C_LDST_IMM9, 0, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_R, OPC_GPRSIZE_IN_Q),
    row("str", 0xb9000000, 0xbfc00000, C_LDST_POS, OP_STR_POS, F_BASE, {Rt, ADDR_UIMM12}, QL_LDST_R, OPC_GPRSIZE_IN_Q),
    row("str", 0xb8200800, 0xbfe00c00, C_LDST_REGOFF, 0, F_BASE, {Rt, ADDR_REGOFF}, QL_LDST_R, OPC_GPRSIZE_IN_Q),
    row("ldur", 0xb8400000, 0xbfe00c00, C_LDST_UNSCALED, OP_LDUR, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_R, OPC_GPRSIZE_IN_Q),
    row("ldtr", 0xb8400800, 0xbfe00c00, C_LDST_UNPRIV, 0, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_R, OPC_GPRSIZE_IN_Q),
    row("ldr", 0xb8400400, 0xbfe00400, C_LDST_IMM9, 0, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_R, OPC_GPRSIZE_IN_Q),
    row("ldr", 0xb9400000, 0xbfc00000, C_LDST_POS, OP_LDR_POS, F_BASE, {Rt, ADDR_UIMM12}, QL_LDST_R, OPC_GPRSIZE_IN_Q),
    row("ldr", 0xb8600800, 0xbfe00c00, C_LDST_REGOFF, 0, F_BASE, {Rt, ADDR_REGOFF}, QL_LDST_R, OPC_GPRSIZE_IN_Q),
    row("ldursw", 0xb8800000, 0xffe00c00, C_LDST_UNSCALED, OP_LDURSW, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_X32, 0),
    row("ldtrsw", 0xb8800800, 0xffe00c00, C_LDST_UNPRIV, 0, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_X32, 0),
    row("ldrsw", 0xb8800400, 0xffe00400, C_LDST_IMM9, 0, F_BASE, {Rt, ADDR_SIMM9}, QL_LDST_X32, 0),
    row("ldrsw", 0xb9800000, 0xffc00000, C_LDST_POS, OP_LDRSW_POS, F_BASE, {Rt, ADDR_UIMM12}, QL_LDST_X32, 0),
    row("ldrsw", 0xb8a00800, 0xffe00c00, C_LDST_REGOFF, 0, F_BASE, {Rt, ADDR_REGOFF}, QL_LDST_X32, 0),
    row("stur", 0x3c000000, 0x3f600c00, C_LDST_UNSCALED, OP_STURV, F_FP, {Ft, ADDR_SIMM9}, QL_LDST_FP, 0),
    row("str", 0x3c000400, 0x3f600400, C_LDST_IMM9, 0, F_FP, {Ft, ADDR_SIMM9}, QL_LDST_FP, 0),
    row("str", 0x3d000000, 0x3f400000, C_LDST_POS, OP_STRF_POS, F_FP, {Ft, ADDR_UIMM12}, QL_LDST_FP, 0),
    row("str", 0x3c200800, 0x3f600c00, C_LDST_REGOFF, 0, F_FP, {Ft, ADDR_REGOFF}, QL_LDST_FP, 0),
    row("ldur", 0x3c400000, 0x3f600c00, C_LDST_UNSCALED, OP_LDURV, F_FP, {Ft, ADDR_SIMM9}, QL_LDST_FP, 0),
    row("ldr", 0x3c400400, 0x3f600400, C_LDST_IMM9, 0, F_FP, {Ft, ADDR_SIMM9}, QL_LDST_FP, 0),
    row("ldr", 0x3d400000, 0x3f400000, C_LDST_POS, OP_LDRF_POS, F_FP, {Ft, ADDR_UIMM12}, QL_LDST_FP, 0),
    row("ldr", 0x3c600800, 0x3f600c00, C_LDST_REGOFF, 0, F_FP, {Ft, ADDR_REGOFF}, QL_LDST_FP, 0),
    row("prfum", 0xf8800000, 0xffe00c00, C_LDST_UNSCALED, OP_PRFUM, F_BASE, {PRFOP, ADDR_SIMM9}, QL_LDST_PRFM, 0),
    row("prfm", 0xf9800000, 0xffc00000, C_LDST_POS, OP_PRFM_POS, F_BASE, {PRFOP, ADDR_UIMM12}, QL_LDST_PRFM, 0),
    row("prfm", 0xf8a00800, 0xffe00c00, C_LDST_REGOFF, 0, F_BASE, {PRFOP, ADDR_REGOFF}, QL_LDST_PRFM, 0),
    row("ldraa", 0xf8200400, 0xffa00400, C_LDST_IMM10, 0, F_PAC, {Rt, ADDR_SIMM10}, QL_X1NIL, 0),
    row("ldrab", 0xf8a00400, 0xffa00400, C_LDST_IMM10, 0, F_PAC, {Rt, ADDR_SIMM10}, QL_X1NIL, 0),
    row("stg", 0xd9200800, 0xffe00c00, C_LDST_UNSCALED, 0, F_MEMTAG, {Rt_SP, ADDR_SIMM13}, QL_LDST_AT, 0),
    row("stg", 0xd9200400, 0xffe00400, C_LDST_IMM9, 0, F_MEMTAG, {Rt_SP, ADDR_SIMM13}, QL_LDST_AT, 0),
    row("stzg", 0xd9600800, 0xffe00c00, C_LDST_UNSCALED, 0, F_MEMTAG, {Rt_SP, ADDR_SIMM13}, QL_LDST_AT, 0),
    row("stzg", 0xd9600400, 0xffe00400, C_LDST_IMM9, 0, F_MEMTAG, {Rt_SP, ADDR_SIMM13}, QL_LDST_AT, 0),
    row("st2g", 0xd9a00800, 0xffe00c00, C_LDST_UNSCALED, 0, F_MEMTAG, {Rt_SP, ADDR_SIMM13}, QL_LDST_AT, 0),
    row("st2g", 0xd9a00400, 0xffe00400, C_LDST_IMM9, 0, F_MEMTAG, {Rt_SP, ADDR_SIMM13}, QL_LDST_AT, 0),
    row("stz2g", 0xd9e00800, 0xffe00c00, C_LDST_UNSCALED, 0, F_MEMTAG, {Rt_SP, ADDR_SIMM13}, QL_LDST_AT, 0),
    row("stz2g", 0xd9e00400, 0xffe00400, C_LDST_IMM9, 0, F_MEMTAG, {Rt_SP, ADDR_SIMM13}, QL_LDST_AT, 0),
    row("ldg", 0xd9600000, 0xffe00c00, C_LDST_UNSCALED, 0, F_MEMTAG, {Rt, ADDR_SIMM13}, QL_LDST_AT, 0),
    row("stzgm", 0xd9200000, 0xfffffc00, C_LDST_UNSCALED, 0, F_MEMTAG, {Rt, ADDR_SIMPLE}, QL_X1NIL, 0),
    row("stgm", 0xd9a00000, 0xfffffc00, C_LDST_UNSCALED, 0, F_MEMTAG, {Rt, ADDR_SIMPLE}, QL_X1NIL, 0),
    row("ldgm", 0xd9e00000, 0xfffffc00, C_LDST_UNSCALED, 0, F_MEMTAG, {Rt, ADDR_SIMPLE}, QL_X1NIL, 0),
    row("stnp", 0x28000000, 0x7fc00000, C_LDST_NAPAIR, 0, F_BASE, {Rt, Rt2, ADDR_SIMM7}, QL_LDST_PAIR_R, OPC_SF),
    row("stnp", 0x2c000000, 0x3fc00000, C_LDST_NAPAIR, 0, F_FP, {Ft, Ft2, ADDR_SIMM7}, QL_LDST_PAIR_FP, 0),
    row("ldnp", 0x28400000, 0x7fc00000, C_LDST_NAPAIR, 0, F_BASE, {Rt, Rt2, ADDR_SIMM7}, QL_LDST_PAIR_R, OPC_SF),
    row("ldnp", 0x2c400000, 0x3fc00000, C_LDST_NAPAIR, 0, F_FP, {Ft, Ft2, ADDR_SIMM7}, QL_LDST_PAIR_FP, 0),
    row("stp", 0x29000000, 0x7fc00000, C_LDST_PAIR_OFF, 0, F_BASE, {Rt, Rt2, ADDR_SIMM7}, QL_LDST_PAIR_R, OPC_SF),
    row("stp", 0x2d000000, 0x3fc00000, C_LDST_PAIR_OFF, 0, F_FP, {Ft, Ft2, ADDR_SIMM7}, QL_LDST_PAIR_FP, 0),
    row("stp", 0x28800000, 0x7ec00000, C_LDST_PAIR_INDEXED, 0, F_BASE, {Rt, Rt2, ADDR_SIMM7}, QL_LDST_PAIR_R, OPC_SF),
    row("stp", 0x2c800000, 0x3ec00000, C_LDST_PAIR_INDEXED, 0, F_FP, {Ft, Ft2, ADDR_SIMM7}, QL_LDST_PAIR_FP, 0),
    row("ldp", 0x29400000, 0x7fc00000, C_LDST_PAIR_OFF, 0, F_BASE, {Rt, Rt2, ADDR_SIMM7}, QL_LDST_PAIR_R, OPC_SF),
    row("ldp", 0x2d400000, 0x3fc00000, C_LDST_PAIR_OFF, 0, F_FP, {Ft, Ft2, ADDR_SIMM7}, QL_LDST_PAIR_FP, 0),
    row("ldp", 0x28c00000, 0x7ec00000, C_LDST_PAIR_INDEXED, 0, F_BASE, {Rt, Rt2, ADDR_SIMM7}, QL_LDST_PAIR_R, OPC_SF),
    row("ldp", 0x2cc00000, 0x3ec00000, C_LDST_PAIR_INDEXED, 0, F_FP, {Ft, Ft2, ADDR_SIMM7}, QL_LDST_PAIR_FP, 0),
    row("ldpsw", 0x69400000, 0xffc00000, C_LDST_PAIR_OFF, 0, F_BASE, {Rt, Rt2, ADDR_SIMM7}, QL_LDST_PAIR_X32, 0, 0, 0, aarch64_verify_ldpsw),
    row("ldpsw", 0x68c00000, 0xfec00000, C_LDST_PAIR_INDEXED, 0, F_BASE, {Rt, Rt2, ADDR_SIMM7}, QL_LDST_PAIR_X32, 0, 0, 0, aarch64_verify_ldpsw),
    row("stgp", 0x69000000, 0xffc00000, C_LDST_PAIR_OFF, 0, F_MEMTAG, {Rt, Rt2, ADDR_SIMM11}, QL_STGP, 0),
    row("stgp", 0x68800000, 0xfec00000, C_LDST_PAIR_INDEXED, 0, F_MEMTAG, {Rt, Rt2, ADDR_SIMM11}, QL_STGP, 0),
    row("scvtf", 0x1e020000, 0x7f3f0000, C_FLOAT2FIX, 0, F_FP, {Fd, Rn, FBITS}, QL_FIX2FP, OPC_FPTYPE | OPC_SF),
    row("scvtf", 0x1ec20000, 0x7fff0000, C_FLOAT2FIX, 0, F_F16, {Fd, Rn, FBITS}, QL_FIX2FP_H, OPC_FPTYPE | OPC_SF),
    row("ucvtf", 0x1e030000, 0x7f3f0000, C_FLOAT2FIX, 0, F_FP, {Fd, Rn, FBITS}, QL_FIX2FP, OPC_FPTYPE | OPC_SF),
    row("ucvtf", 0x1ec30000, 0x7fff0000, C_FLOAT2FIX, 0, F_F16, {Fd, Rn, FBITS}, QL_FIX2FP_H, OPC_FPTYPE | OPC_SF),
    row("fcvtzs", 0x1e180000, 0x7f3f0000, C_FLOAT2FIX, 0, F_FP, {Rd, Fn, FBITS}, QL_FP2FIX, OPC_FPTYPE | OPC_SF),
    row("fcvtzs", 0x1ed80000, 0x7fff0000, C_FLOAT2FIX, 0, F_F16, {Rd, Fn, FBITS}, QL_FP2FIX_H, OPC_FPTYPE | OPC_SF),
    row("fcvtzu", 0x1e190000, 0x7f3f0000, C_FLOAT2FIX, 0, F_FP, {Rd, Fn, FBITS}, QL_FP2FIX, OPC_FPTYPE | OPC_SF),
    row("fcvtzu", 0x1ed90000, 0x7fff0000, C_FLOAT2FIX, 0, F_F16, {Rd, Fn, FBITS}, QL_FP2FIX_H, OPC_FPTYPE | OPC_SF),
    row("fcvtns", 0x1e200000, 0x7f3ffc00, C_FLOAT2INT, 0, F_FP, {Rd, Fn}, QL_FP2INT, OPC_FPTYPE | OPC_SF),
    row("fcvtns", 0x1ee00000, 0x7ffffc00, C_FLOAT2INT, 0, F_F16, {Rd, Fn}, QL_FP2INT_H, OPC_FPTYPE | OPC_SF),
    row("fcvtnu", 0x1e210000, 0x7f3ffc00, C_FLOAT2INT, 0, F_FP, {Rd, Fn}, QL_FP2INT, OPC_FPTYPE | OPC_SF),
    row("fcvtnu", 0x1ee10000, 0x7ffffc00, C_FLOAT2INT, 0, F_F16, {Rd, Fn}, QL_FP2INT_H, OPC_FPTYPE | OPC_SF),
    row("scvtf", 0x1e220000, 0x7f3ffc00, C_FLOAT2INT, 0, F_FP, {Fd, Rn}, QL_INT2FP, OPC_FPTYPE | OPC_SF),
    row("scvtf", 0x1ee20000, 0x7ffffc00, C_FLOAT2INT, 0, F_F16, {Fd, Rn}, QL_INT2FP_H, OPC_FPTYPE | OPC_SF),
    row("ucvtf", 0x1e230000, 0x7f3ffc00, C_FLOAT2INT, 0, F_FP, {Fd, Rn}, QL_INT2FP, OPC_FPTYPE | OPC_SF),
    row("ucvtf", 0x1ee30000, 0x7ffffc00, C_FLOAT2INT, 0, F_F16, {Fd, Rn}, QL_INT2FP_H, OPC_FPTYPE | OPC_SF),
    row("fcvtas", 0x1e240000, 0x7f3ffc00, C_FLOAT2INT, 0, F_FP, {Rd, Fn}, QL_FP2INT, OPC_FPTYPE | OPC_SF),
    row("fcvtas", 0x1ee40000, 0x7ffffc00, C_FLOAT2INT, 0, F_F16, {Rd, Fn}, QL_FP2INT_H, OPC_FPTYPE | OPC_SF),
    row("fcvtau", 0x1e250000, 0x7f3ffc00, C_FLOAT2INT, 0, F_FP, {Rd, Fn}, QL_FP2INT, OPC_FPTYPE | OPC_SF),
    row("fcvtau", 0x1ee50000, 0x7ffffc00, C_FLOAT2INT, 0, F_F16, {Rd, Fn}, QL_FP2INT_H, OPC_FPTYPE | OPC_SF),
    row("fcvtps", 0x1e280000, 0x7f3ffc00, C_FLOAT2INT, 0, F_FP, {Rd, Fn}, QL_FP2INT, OPC_FPTYPE | OPC_SF),
    row("fcvtps", 0x1ee80000, 0x7ffffc00, C_FLOAT2INT, 0, F_F16, {Rd, Fn}, QL_FP2INT_H, OPC_FPTYPE | OPC_SF),
    row("fcvtpu", 0x1e290000, 0x7f3ffc00, C_FLOAT2INT, 0, F_FP, {Rd, Fn}, QL_FP2INT, OPC_FPTYPE | OPC_SF),
    row("fcvtpu", 0x1ee90000, 0x7ffffc00, C_FLOAT2INT, 0, F_F16, {Rd, Fn}, QL_FP2INT_H, OPC_FPTYPE | OPC_SF),
    row("fcvtms", 0x1e300000, 0x7f3ffc00, C_FLOAT2INT, 0, F_FP, {Rd, Fn}, QL_FP2INT, OPC_FPTYPE | OPC_SF),
    row("fcvtms", 0x1ef00000, 0x7ffffc00, C_FLOAT2INT, 0, F_F16, {Rd, Fn}, QL_FP2INT_H, OPC_FPTYPE | OPC_SF),
    row("fcvtmu", 0x1e310000, 0x7f3ffc00, C_FLOAT2INT, 0, F_FP, {Rd, Fn}, QL_FP2INT, OPC_FPTYPE | OPC_SF),
    row("fcvtmu", 0x1ef10000, 0x7ffffc00, C_FLOAT2INT, 0, F_F16, {Rd, Fn}, QL_FP2INT_H, OPC_FPTYPE | OPC_SF),
    row("fcvtzs", 0x1e380000, 0x7f3ffc00, C_FLOAT2INT, 0, F_FP, {Rd, Fn}, QL_FP2INT, OPC_FPTYPE | OPC_SF),
    row("fcvtzs", 0x1ef80000, 0x7ffffc00, C_FLOAT2INT, 0, F_F16, {Rd, Fn}, QL_FP2INT_H, OPC_FPTYPE | OPC_SF),
    row("fcvtzu", 0x1e390000, 0x7f3ffc00, C_FLOAT2INT, 0, F_FP, {Rd, Fn}, QL_FP2INT, OPC_FPTYPE | OPC_SF),
    row("fcvtzu", 0x1ef90000, 0x7ffffc00, C_FLOAT2INT, 0, F_F16, {Rd, Fn}, QL_FP2INT_H, OPC_FPTYPE | OPC_SF),
    row("fmov", 0x1e260000, 0x7f3ffc00, C_FLOAT2INT, 0, F_FP, {Rd, Fn}, QL_FP2INT_FMOV, OPC_FPTYPE | OPC_SF),
    row("fmov", 0x1ee60000, 0x7ffffc00, C_FLOAT2INT, 0, F_F16, {Rd, Fn}, QL_FP2INT_FMOV_H, OPC_FPTYPE | OPC_SF),
    row("fmov", 0x1e270000, 0x7f3ffc00, C_FLOAT2INT, 0, F_FP, {Fd, Rn}, QL_INT2FP_FMOV, OPC_FPTYPE | OPC_SF),
    row("fmov", 0x1ee70000, 0x7ffffc00, C_FLOAT2INT, 0, F_F16, {Fd, Rn}, QL_INT2FP_FMOV_H, OPC_FPTYPE | OPC_SF),
    row("fmov", 0x9eae0000, 0xfffffc00, C_FLOAT2INT, 0, F_FP, {Rd, VnD1}, QL_XVD1, 0),
    row("fmov", 0x9eaf0000, 0xfffffc00, C_FLOAT2INT, 0, F_FP, {VdD1, Rn}, QL_VD1X, 0),
    row("fjcvtzs", 0x1e7e0000, 0xfffffc00, C_FLOAT2INT, 0, F_V8_3, {Rd, Fn}, QL_FP2INT_W_D, 0),
    row("fmov", 0x1e204000, 0xff3ffc00, C_FLOAT_DP1, 0, F_FP, {Fd, Fn}, QL_FP2, OPC_FPTYPE),
    row("fmov", 0x1ee04000, 0xfffffc00, C_FLOAT_DP1, 0, F_F16, {Fd, Fn}, QL_FP2_H, OPC_FPTYPE),
    row("fabs", 0x1e20c000, 0xff3ffc00, C_FLOAT_DP1, 0, F_FP, {Fd, Fn}, QL_FP2, OPC_FPTYPE),
    row("fabs", 0x1ee0c000, 0xfffffc00, C_FLOAT_DP1, 0, F_F16, {Fd, Fn}, QL_FP2_H, OPC_FPTYPE),
    row("fneg", 0x1e214000, 0xff3ffc00, C_FLOAT_DP1, 0, F_FP, {Fd, Fn}, QL_FP2, OPC_FPTYPE),
    row("fneg", 0x1ee14000, 0xfffffc00, C_FLOAT_DP1, 0, F_F16, {Fd, Fn}, QL_FP2_H, OPC_FPTYPE),
    row("fsqrt", 0x1e21c000, 0xff3ffc00, C_FLOAT_DP1, 0, F_FP, {Fd, Fn}, QL_FP2, OPC_FPTYPE),
    row("fsqrt", 0x1ee1c000, 0xfffffc00, C_FLOAT_DP1, 0, F_F16, {Fd, Fn}, QL_FP2_H, OPC_FPTYPE),
    row("frintn", 0x1e244000, 0xff3ffc00, C_FLOAT_DP1, 0, F_FP, {Fd, Fn}, QL_FP2, OPC_FPTYPE),
    row("frintn", 0x1ee44000, 0xfffffc00, C_FLOAT_DP1, 0, F_F16, {Fd, Fn}, QL_FP2_H, OPC_FPTYPE),
    row("frintp", 0x1e24c000, 0xff3ffc00, C_FLOAT_DP1, 0, F_FP, {Fd, Fn}, QL_FP2, OPC_FPTYPE),
    row("frintp", 0x1ee4c000, 0xfffffc00, C_FLOAT_DP1, 0, F_F16, {Fd, Fn}, QL_FP2_H, OPC_FPTYPE),
    row("frintm", 0x1e254000, 0xff3ffc00, C_FLOAT_DP1, 0, F_FP, {Fd, Fn}, QL_FP2, OPC_FPTYPE),
    row("frintm", 0x1ee54000, 0xfffffc00, C_FLOAT_DP1, 0, F_F16, {Fd, Fn}, QL_FP2_H, OPC_FPTYPE),
    row("frintz", 0x1e25c000, 0xff3ffc00, C_FLOAT_DP1, 0, F_FP, {Fd, Fn}, QL_FP2, OPC_FPTYPE),
    row("frintz", 0x1ee5c000, 0xfffffc00, C_FLOAT_DP1, 0, F_F16, {Fd, Fn}, QL_FP2_H, OPC_FPTYPE),
    row("frinta", 0x1e264000, 0xff3ffc00, C_FLOAT_DP1, 0, F_FP, {Fd, Fn}, QL_FP2, OPC_FPTYPE),
    row("frinta", 0x1ee64000, 0xfffffc00, C_FLOAT_DP1, 0, F_F16, {Fd, Fn}, QL_FP2_H, OPC_FPTYPE),
    row("frintx", 0x1e274000, 0xff3ffc00, C_FLOAT_DP1, 0, F_FP, {Fd, Fn}, QL_FP2, OPC_FPTYPE),
    row("frintx", 0x1ee74000, 0xfffffc00, C_FLOAT_DP1, 0, F_F16, {Fd, Fn}, QL_FP2_H, OPC_FPTYPE),
    row("frinti", 0x1e27c000, 0xff3ffc00, C_FLOAT_DP1, 0, F_FP, {Fd, Fn}, QL_FP2, OPC_FPTYPE),
    row("frinti", 0x1ee7c000, 0xfffffc00, C_FLOAT_DP1, 0, F_F16, {Fd, Fn}, QL_FP2_H, OPC_FPTYPE),
    row("frint32z", 0x1e284000, 0xff3ffc00, C_FLOAT_DP1, 0, F_FRINTTS, {Fd, Fn}, QL_FP2, OPC_FPTYPE),
    row("frint32x", 0x1e28c000, 0xff3ffc00, C_FLOAT_DP1, 0, F_FRINTTS, {Fd, Fn}, QL_FP2, OPC_FPTYPE),
    row("frint64z", 0x1e294000, 0xff3ffc00, C_FLOAT_DP1, 0, F_FRINTTS, {Fd, Fn}, QL_FP2, OPC_FPTYPE),
    row("frint64x", 0x1e29c000, 0xff3ffc00, C_FLOAT_DP1, 0, F_FRINTTS, {Fd, Fn}, QL_FP2, OPC_FPTYPE),
    row("fcvt", 0x1e224000, 0xff3e7c00, C_FLOAT_DP1, OP_FCVT, F_FP, {Fd, Fn}, QL_FCVT, OPC_FPTYPE | OPC_MISC),
    row("bfcvt", 0x1e634000, 0xfffffc00, C_FLOAT_DP1, 0, F_BFLOAT16, {Fd, Fn}, QL_BFCVT, 0),
    row("fmul", 0x1e200800, 0xff20fc00, C_FLOAT_DP2, 0, F_FP, {Fd, Fn, Fm}, QL_FP3, OPC_FPTYPE),
    row("fmul", 0x1ee00800, 0xffe0fc00, C_FLOAT_DP2, 0, F_F16, {Fd, Fn, Fm}, QL_FP3_H, OPC_FPTYPE),
    row("fdiv", 0x1e201800, 0xff20fc00, C_FLOAT_DP2, 0, F_FP, {Fd, Fn, Fm}, QL_FP3, OPC_FPTYPE),
    row("fdiv", 0x1ee01800, 0xffe0fc00, C_FLOAT_DP2, 0, F_F16, {Fd, Fn, Fm}, QL_FP3_H, OPC_FPTYPE),
    row("fadd", 0x1e202800, 0xff20fc00, C_FLOAT_DP2, 0, F_FP, {Fd, Fn, Fm}, QL_FP3, OPC_FPTYPE),
    row("fadd", 0x1ee02800, 0xffe0fc00, C_FLOAT_DP2, 0, F_F16, {Fd, Fn, Fm}, QL_FP3_H, OPC_FPTYPE),
    row("fsub", 0x1e203800, 0xff20fc00, C_FLOAT_DP2, 0, F_FP, {Fd, Fn, Fm}, QL_FP3, OPC_FPTYPE),
    row("fsub", 0x1ee03800, 0xffe0fc00, C_FLOAT_DP2, 0, F_F16, {Fd, Fn, Fm}, QL_FP3_H, OPC_FPTYPE),
    row("fmax", 0x1e204800, 0xff20fc00, C_FLOAT_DP2, 0, F_FP, {Fd, Fn, Fm}, QL_FP3, OPC_FPTYPE),
    row("fmax", 0x1ee04800, 0xffe0fc00, C_FLOAT_DP2, 0, F_F16, {Fd, Fn, Fm}, QL_FP3_H, OPC_FPTYPE),
    row("fmin", 0x1e205800, 0xff20fc00, C_FLOAT_DP2, 0, F_FP, {Fd, Fn, Fm}, QL_FP3, OPC_FPTYPE),
    row("fmin", 0x1ee05800, 0xffe0fc00, C_FLOAT_DP2, 0, F_F16, {Fd, Fn, Fm}, QL_FP3_H, OPC_FPTYPE),
    row("fmaxnm", 0x1e206800, 0xff20fc00, C_FLOAT_DP2, 0, F_FP, {Fd, Fn, Fm}, QL_FP3, OPC_FPTYPE),
    row("fmaxnm", 0x1ee06800, 0xffe0fc00, C_FLOAT_DP2, 0, F_F16, {Fd, Fn, Fm}, QL_FP3_H, OPC_FPTYPE),
    row("fminnm", 0x1e207800, 0xff20fc00, C_FLOAT_DP2, 0, F_FP, {Fd, Fn, Fm}, QL_FP3, OPC_FPTYPE),
    row("fminnm", 0x1ee07800, 0xffe0fc00, C_FLOAT_DP2, 0, F_F16, {Fd, Fn, Fm}, QL_FP3_H, OPC_FPTYPE),
    row("fnmul", 0x1e208800, 0xff20fc00, C_FLOAT_DP2, 0, F_FP, {Fd, Fn, Fm}, QL_FP3, OPC_FPTYPE),
    row("fnmul", 0x1ee08800, 0xffe0fc00, C_FLOAT_DP2, 0, F_F16, {Fd, Fn, Fm}, QL_FP3_H, OPC_FPTYPE),
    row("fmadd", 0x1f000000, 0xff208000, C_FLOAT_DP3, 0, F_FP, {Fd, Fn, Fm, Fa}, QL_FP4, OPC_FPTYPE),
    row("fmadd", 0x1fc00000, 0xffe08000, C_FLOAT_DP3, 0, F_F16, {Fd, Fn, Fm, Fa}, QL_FP4_H, OPC_FPTYPE),
    row("fmsub", 0x1f008000, 0xff208000, C_FLOAT_DP3, 0, F_FP, {Fd, Fn, Fm, Fa}, QL_FP4, OPC_FPTYPE),
    row("fmsub", 0x1fc08000, 0xffe08000, C_FLOAT_DP3, 0, F_F16, {Fd, Fn, Fm, Fa}, QL_FP4_H, OPC_FPTYPE),
    row("fnmadd", 0x1f200000, 0xff208000, C_FLOAT_DP3, 0, F_FP, {Fd, Fn, Fm, Fa}, QL_FP4, OPC_FPTYPE),
    row("fnmadd", 0x1fe00000, 0xffe08000, C_FLOAT_DP3, 0, F_F16, {Fd, Fn, Fm, Fa}, QL_FP4_H, OPC_FPTYPE),
    row("fnmsub", 0x1f208000, 0xff208000, C_FLOAT_DP3, 0, F_FP, {Fd, Fn, Fm, Fa}, QL_FP4, OPC_FPTYPE),
    row("fnmsub", 0x1fe08000, 0xffe08000, C_FLOAT_DP3, 0, F_F16, {Fd, Fn, Fm, Fa}, QL_FP4_H, OPC_FPTYPE),
    row("fcmp", 0x1e202000, 0xff20fc1f, C_FLOAT_CMP, 0, F_FP, {Fn, Fm}, QL_FP2, OPC_FPTYPE),
    row("fcmp", 0x1ee02000, 0xffe0fc1f, C_FLOAT_CMP, 0, F_F16, {Fn, Fm}, QL_FP2_H, OPC_FPTYPE),
    row("fcmpe", 0x1e202010, 0xff20fc1f, C_FLOAT_CMP, 0, F_FP, {Fn, Fm}, QL_FP2, OPC_FPTYPE),
    row("fcmpe", 0x1ee02010, 0xffe0fc1f, C_FLOAT_CMP, 0, F_F16, {Fn, Fm}, QL_FP2_H, OPC_FPTYPE),
    row("fcmp", 0x1e202008, 0xff20fc1f, C_FLOAT_CMP, 0, F_FP, {Fn, FPIMM0}, QL_FP_CMP0, OPC_FPTYPE),
    row("fcmp", 0x1ee02008, 0xffe0fc1f, C_FLOAT_CMP, 0, F_F16, {Fn, FPIMM0}, QL_FP_CMP0_H, OPC_FPTYPE),
    row("fcmpe", 0x1e202018, 0xff20fc1f, C_FLOAT_CMP, 0, F_FP, {Fn, FPIMM0}, QL_FP_CMP0, OPC_FPTYPE),
    row("fcmpe", 0x1ee02018, 0xffe0fc1f, C_FLOAT_CMP, 0, F_F16, {Fn, FPIMM0}, QL_FP_CMP0_H, OPC_FPTYPE),
    row("fccmp", 0x1e200400, 0xff200c10, C_FLOAT_CCMP, 0, F_FP, {Fn, Fm, NZCV, COND}, QL_FCCMP, OPC_FPTYPE),
    row("fccmp", 0x1ee00400, 0xffe00c10, C_FLOAT_CCMP, 0, F_F16, {Fn, Fm, NZCV, COND}, QL_FCCMP_H, OPC_FPTYPE),
    row("fccmpe", 0x1e200410, 0xff200c10, C_FLOAT_CCMP, 0, F_FP, {Fn, Fm, NZCV, COND}, QL_FCCMP, OPC_FPTYPE),
    row("fccmpe", 0x1ee00410, 0xffe00c10, C_FLOAT_CCMP, 0, F_F16, {Fn, Fm, NZCV, COND}, QL_FCCMP_H, OPC_FPTYPE),
    row("fcsel", 0x1e200c00, 0xff200c00, C_FLOAT_SEL, 0, F_FP, {Fd, Fn, Fm, COND}, QL_FCSEL, OPC_FPTYPE),
    row("fcsel", 0x1ee00c00, 0xffe00c00, C_FLOAT_SEL, 0, F_F16, {Fd, Fn, Fm, COND}, QL_FCSEL_H, OPC_FPTYPE),
    row("fmov", 0x1e201000, 0xff201fe0, C_FLOAT_IMM, 0, F_FP, {Fd, FPIMM}, QL_FP_IMM, OPC_FPTYPE),
    row("fmov", 0x1ee01000, 0xffe01fe0, C_FLOAT_IMM, 0, F_F16, {Fd, FPIMM}, QL_FP_IMM_H, OPC_FPTYPE),
    row("shadd", 0x0e200400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("sqadd", 0x0e200c00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("srhadd", 0x0e201400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("shsub", 0x0e202400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("sqsub", 0x0e202c00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("cmgt", 0x0e203400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("cmge", 0x0e203c00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("sshl", 0x0e204400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("sqshl", 0x0e204c00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("srshl", 0x0e205400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("sqrshl", 0x0e205c00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("smax", 0x0e206400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("smin", 0x0e206c00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("sabd", 0x0e207400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("saba", 0x0e207c00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("add", 0x0e208400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("cmtst", 0x0e208c00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("mla", 0x0e209400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("mul", 0x0e209c00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("smaxp", 0x0e20a400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("sminp", 0x0e20ac00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("sqdmulh", 0x0e20b400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEHS, OPC_SIZEQ),
    row("addp", 0x0e20bc00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("uhadd", 0x2e200400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("uqadd", 0x2e200c00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("urhadd", 0x2e201400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("uhsub", 0x2e202400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("uqsub", 0x2e202c00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("cmhi", 0x2e203400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("cmhs", 0x2e203c00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("ushl", 0x2e204400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("uqshl", 0x2e204c00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("urshl", 0x2e205400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("uqrshl", 0x2e205c00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("umax", 0x2e206400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("umin", 0x2e206c00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("uabd", 0x2e207400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("uaba", 0x2e207c00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("sub", 0x2e208400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("cmeq", 0x2e208c00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("mls", 0x2e209400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("pmul", 0x2e209c00, 0xbfe0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEB, OPC_SIZEQ),
    row("umaxp", 0x2e20a400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("uminp", 0x2e20ac00, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEBHS, OPC_SIZEQ),
    row("sqrdmulh", 0x2e20b400, 0xbf20fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEHS, OPC_SIZEQ),
    row("and", 0x0e201c00, 0xbfe0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEB, OPC_SIZEQ),
    row("bic", 0x0e601c00, 0xbfe0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEB, OPC_SIZEQ),
    row("orr", 0x0ea01c00, 0xbfe0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEB, OPC_SIZEQ | OPC_HAS_ALIAS),
    row("mov", 0x0ea01c00, 0xbfe0fc00, C_ASIMD_SAME, OP_MOV_V, F_SIMD, {Vd, Vn}, QL_V2SAMEB, OPC_SIZEQ | OPC_ALIAS | OPC_CONVERT),
    row("orn", 0x0ee01c00, 0xbfe0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEB, OPC_SIZEQ),
    row("eor", 0x2e201c00, 0xbfe0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEB, OPC_SIZEQ),
    row("bsl", 0x2e601c00, 0xbfe0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEB, OPC_SIZEQ),
    row("bit", 0x2ea01c00, 0xbfe0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEB, OPC_SIZEQ),
    row("bif", 0x2ee01c00, 0xbfe0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMEB, OPC_SIZEQ),
    row("fmaxnm", 0x0e20c400, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fmla", 0x0e20cc00, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fadd", 0x0e20d400, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fmulx", 0x0e20dc00, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fcmeq", 0x0e20e400, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fmax", 0x0e20f400, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("frecps", 0x0e20fc00, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fminnm", 0x0ea0c400, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fmls", 0x0ea0cc00, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fsub", 0x0ea0d400, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fmin", 0x0ea0f400, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("frsqrts", 0x0ea0fc00, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fmaxnmp", 0x2e20c400, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("faddp", 0x2e20d400, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fmul", 0x2e20dc00, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fcmge", 0x2e20e400, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("facge", 0x2e20ec00, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fmaxp", 0x2e20f400, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fdiv", 0x2e20fc00, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fminnmp", 0x2ea0c400, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fabd", 0x2ea0d400, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fcmgt", 0x2ea0e400, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("facgt", 0x2ea0ec00, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fminp", 0x2ea0f400, 0xbfa0fc00, C_ASIMD_SAME, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAMESD, OPC_SIZEQ),
    row("fmaxnm", 0x0e400400, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("fmla", 0x0e400c00, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("fadd", 0x0e401400, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("fmulx", 0x0e401c00, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("fcmeq", 0x0e402400, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("fmax", 0x0e403400, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("frecps", 0x0e403c00, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("fminnm", 0x0ec00400, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("fmls", 0x0ec00c00, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("fsub", 0x0ec01400, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("fmin", 0x0ec03400, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("frsqrts", 0x0ec03c00, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("fmaxnmp", 0x2e400400, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("faddp", 0x2e401400, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("fmul", 0x2e401c00, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("fcmge", 0x2e402400, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("facge", 0x2e402c00, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("fmaxp", 0x2e403400, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("fdiv", 0x2e403c00, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("fminnmp", 0x2ec00400, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("fabd", 0x2ec01400, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("fcmgt", 0x2ec02400, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("facgt", 0x2ec02c00, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("fminp", 0x2ec03400, 0xbfe0fc00, C_ASIMD_SAME, 0, F_F16, {Vd, Vn, Vm}, QL_V3SAMEH, OPC_SIZEQ),
    row("sqrdmlah", 0x2e008400, 0xbf20fc00, C_ASIMD_SAME, 0, F_RDMA, {Vd, Vn, Vm}, QL_V3SAMEHS, OPC_SIZEQ),
    row("sqrdmlsh", 0x2e008c00, 0xbf20fc00, C_ASIMD_SAME, 0, F_RDMA, {Vd, Vn, Vm}, QL_V3SAMEHS, OPC_SIZEQ),
    row("sdot", 0x0e809400, 0xbfe0fc00, C_DOTPRODUCT, 0, F_DOTPROD, {Vd, Vn, Vm}, QL_V3DOT, OPC_SIZEQ),
    row("udot", 0x2e809400, 0xbfe0fc00, C_DOTPRODUCT, 0, F_DOTPROD, {Vd, Vn, Vm}, QL_V3DOT, OPC_SIZEQ),
    row("fcmla", 0x2e00c400, 0xbf20e400, C_ASIMD_SAME, 0, F_COMPNUM, {Vd, Vn, Vm, IMM_ROT1}, QL_V3SAMEHSD_ROT, OPC_SIZEQ),
    row("fcadd", 0x2e00e400, 0xbf20ec00, C_ASIMD_SAME, 0, F_COMPNUM, {Vd, Vn, Vm, IMM_ROT3}, QL_V3SAMEHSD_ROT, OPC_SIZEQ),
    row("saddl", 0x0e200000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS, OPC_SIZEQ),
    row("saddl2", 0x4e200000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS2, OPC_SIZEQ),
    row("saddw", 0x0e201000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3WIDEBHS, OPC_SIZEQ),
    row("saddw2", 0x4e201000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3WIDEBHS2, OPC_SIZEQ),
    row("ssubl", 0x0e202000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS, OPC_SIZEQ),
    row("ssubl2", 0x4e202000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS2, OPC_SIZEQ),
    row("ssubw", 0x0e203000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3WIDEBHS, OPC_SIZEQ),
    row("ssubw2", 0x4e203000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3WIDEBHS2, OPC_SIZEQ),
    row("addhn", 0x0e204000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3NARRBHS, OPC_SIZEQ),
    row("addhn2", 0x4e204000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3NARRBHS2, OPC_SIZEQ),
    row("sabal", 0x0e205000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS, OPC_SIZEQ),
    row("sabal2", 0x4e205000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS2, OPC_SIZEQ),
    row("subhn", 0x0e206000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3NARRBHS, OPC_SIZEQ),
    row("subhn2", 0x4e206000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3NARRBHS2, OPC_SIZEQ),
    row("sabdl", 0x0e207000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS, OPC_SIZEQ),
    row("sabdl2", 0x4e207000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS2, OPC_SIZEQ),
    row("smlal", 0x0e208000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS, OPC_SIZEQ),
    row("smlal2", 0x4e208000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS2, OPC_SIZEQ),
    row("sqdmlal", 0x0e209000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGHS, OPC_SIZEQ),
    row("sqdmlal2", 0x4e209000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGHS2, OPC_SIZEQ),
    row("smlsl", 0x0e20a000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS, OPC_SIZEQ),
    row("smlsl2", 0x4e20a000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS2, OPC_SIZEQ),
    row("sqdmlsl", 0x0e20b000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGHS, OPC_SIZEQ),
    row("sqdmlsl2", 0x4e20b000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGHS2, OPC_SIZEQ),
    row("smull", 0x0e20c000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS, OPC_SIZEQ),
    row("smull2", 0x4e20c000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS2, OPC_SIZEQ),
    row("sqdmull", 0x0e20d000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGHS, OPC_SIZEQ),
    row("sqdmull2", 0x4e20d000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGHS2, OPC_SIZEQ),
    row("uaddl", 0x2e200000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS, OPC_SIZEQ),
    row("uaddl2", 0x6e200000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS2, OPC_SIZEQ),
    row("uaddw", 0x2e201000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3WIDEBHS, OPC_SIZEQ),
    row("uaddw2", 0x6e201000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3WIDEBHS2, OPC_SIZEQ),
    row("usubl", 0x2e202000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS, OPC_SIZEQ),
    row("usubl2", 0x6e202000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS2, OPC_SIZEQ),
    row("usubw", 0x2e203000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3WIDEBHS, OPC_SIZEQ),
    row("usubw2", 0x6e203000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3WIDEBHS2, OPC_SIZEQ),
    row("raddhn", 0x2e204000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3NARRBHS, OPC_SIZEQ),
    row("raddhn2", 0x6e204000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3NARRBHS2, OPC_SIZEQ),
    row("uabal", 0x2e205000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS, OPC_SIZEQ),
    row("uabal2", 0x6e205000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS2, OPC_SIZEQ),
    row("rsubhn", 0x2e206000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3NARRBHS, OPC_SIZEQ),
    row("rsubhn2", 0x6e206000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3NARRBHS2, OPC_SIZEQ),
    row("uabdl", 0x2e207000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS, OPC_SIZEQ),
    row("uabdl2", 0x6e207000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS2, OPC_SIZEQ),
    row("umlal", 0x2e208000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS, OPC_SIZEQ),
    row("umlal2", 0x6e208000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS2, OPC_SIZEQ),
    row("umlsl", 0x2e20a000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS, OPC_SIZEQ),
    row("umlsl2", 0x6e20a000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS2, OPC_SIZEQ),
    row("umull", 0x2e20c000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS, OPC_SIZEQ),
    row("umull2", 0x6e20c000, 0xff20fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGBHS2, OPC_SIZEQ),
    row("pmull", 0x0e20e000, 0xffe0fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGB, OPC_SIZEQ),
    row("pmull", 0x0ee0e000, 0xffe0fc00, C_ASIMD_DIFF, 0, F_AES, {Vd, Vn, Vm}, QL_V3LONGD, OPC_SIZEQ),
    row("pmull2", 0x4e20e000, 0xffe0fc00, C_ASIMD_DIFF, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3LONGB2, OPC_SIZEQ),
    row("pmull2", 0x4ee0e000, 0xffe0fc00, C_ASIMD_DIFF, 0, F_AES, {Vd, Vn, Vm}, QL_V3LONGD2, OPC_SIZEQ),
    row("rev64", 0x0e200800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMEBHS, OPC_SIZEQ),
    row("rev16", 0x0e201800, 0xbffffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMEB, OPC_SIZEQ),
    row("saddlp", 0x0e202800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2PAIRWISELONGBHS, OPC_SIZEQ),
    row("suqadd", 0x0e203800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAME, OPC_SIZEQ),
    row("cls", 0x0e204800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMEBHS, OPC_SIZEQ),
    row("cnt", 0x0e205800, 0xbffffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMEB, OPC_SIZEQ),
    row("sadalp", 0x0e206800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2PAIRWISELONGBHS, OPC_SIZEQ),
    row("sqabs", 0x0e207800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAME, OPC_SIZEQ),
    row("cmgt", 0x0e208800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn, IMM0}, QL_V2SAME, OPC_SIZEQ),
    row("cmeq", 0x0e209800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn, IMM0}, QL_V2SAME, OPC_SIZEQ),
    row("cmlt", 0x0e20a800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn, IMM0}, QL_V2SAME, OPC_SIZEQ),
    row("abs", 0x0e20b800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAME, OPC_SIZEQ),
    row("rev32", 0x2e200800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMEBH, OPC_SIZEQ),
    row("uaddlp", 0x2e202800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2PAIRWISELONGBHS, OPC_SIZEQ),
    row("usqadd", 0x2e203800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAME, OPC_SIZEQ),
    row("clz", 0x2e204800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMEBHS, OPC_SIZEQ),
    row("uadalp", 0x2e206800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2PAIRWISELONGBHS, OPC_SIZEQ),
    row("sqneg", 0x2e207800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAME, OPC_SIZEQ),
    row("cmge", 0x2e208800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn, IMM0}, QL_V2SAME, OPC_SIZEQ),
    row("cmle", 0x2e209800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn, IMM0}, QL_V2SAME, OPC_SIZEQ),
    row("neg", 0x2e20b800, 0xbf3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAME, OPC_SIZEQ),
    row("not", 0x2e205800, 0xbffffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMEB, OPC_SIZEQ | OPC_HAS_ALIAS),
    row("mvn", 0x2e205800, 0xbffffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMEB, OPC_SIZEQ | OPC_ALIAS),
    row("rbit", 0x2e605800, 0xbffffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMEB, OPC_SIZEQ),
    row("xtn", 0x0e212800, 0xff3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2NARRBHS, OPC_SIZEQ),
    row("xtn2", 0x4e212800, 0xff3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2NARRBHS2, OPC_SIZEQ),
    row("sqxtn", 0x0e214800, 0xff3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2NARRBHS, OPC_SIZEQ),
    row("sqxtn2", 0x4e214800, 0xff3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2NARRBHS2, OPC_SIZEQ),
    row("sqxtun", 0x2e212800, 0xff3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2NARRBHS, OPC_SIZEQ),
    row("sqxtun2", 0x6e212800, 0xff3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2NARRBHS2, OPC_SIZEQ),
    row("uqxtn", 0x2e214800, 0xff3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2NARRBHS, OPC_SIZEQ),
    row("uqxtn2", 0x6e214800, 0xff3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2NARRBHS2, OPC_SIZEQ),
    row("shll", 0x2e213800, 0xff3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn, SHLL_IMM}, QL_V2LONGBHS, OPC_SIZEQ),
    row("shll2", 0x6e213800, 0xff3ffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn, SHLL_IMM}, QL_V2LONGBHS2, OPC_SIZEQ),
    row("fcvtn", 0x0e216800, 0xffbffc00, C_ASIMD_MISC, OP_FCVTN, F_SIMD, {Vd, Vn}, QL_V2NARRHS, OPC_MISC),
    row("fcvtn2", 0x4e216800, 0xffbffc00, C_ASIMD_MISC, OP_FCVTN2, F_SIMD, {Vd, Vn}, QL_V2NARRHS2, OPC_MISC),
    row("fcvtl", 0x0e217800, 0xffbffc00, C_ASIMD_MISC, OP_FCVTL, F_SIMD, {Vd, Vn}, QL_V2LONGHS, OPC_MISC),
    row("fcvtl2", 0x4e217800, 0xffbffc00, C_ASIMD_MISC, OP_FCVTL2, F_SIMD, {Vd, Vn}, QL_V2LONGHS2, OPC_MISC),
    row("fcvtxn", 0x2e616800, 0xfffffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2NARRS, OPC_SIZEQ),
    row("fcvtxn2", 0x6e616800, 0xfffffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2NARRS2, OPC_SIZEQ),
    row("frintn", 0x0e218800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("frintn", 0x0e798800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("frintm", 0x0e219800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("frintm", 0x0e799800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("fcvtns", 0x0e21a800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("fcvtns", 0x0e79a800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("fcvtms", 0x0e21b800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("fcvtms", 0x0e79b800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("fcvtas", 0x0e21c800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("fcvtas", 0x0e79c800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("scvtf", 0x0e21d800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("scvtf", 0x0e79d800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("fcmgt", 0x0ea0c800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn, FPIMM0}, QL_V2SAMESD, OPC_SIZEQ),
    row("fcmgt", 0x0ef8c800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn, FPIMM0}, QL_V2SAMEH, OPC_SIZEQ),
    row("fcmeq", 0x0ea0d800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn, FPIMM0}, QL_V2SAMESD, OPC_SIZEQ),
    row("fcmeq", 0x0ef8d800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn, FPIMM0}, QL_V2SAMEH, OPC_SIZEQ),
    row("fcmlt", 0x0ea0e800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn, FPIMM0}, QL_V2SAMESD, OPC_SIZEQ),
    row("fcmlt", 0x0ef8e800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn, FPIMM0}, QL_V2SAMEH, OPC_SIZEQ),
    row("fabs", 0x0ea0f800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("fabs", 0x0ef8f800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("frintp", 0x0ea18800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("frintp", 0x0ef98800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("frintz", 0x0ea19800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("frintz", 0x0ef99800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("fcvtps", 0x0ea1a800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("fcvtps", 0x0ef9a800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("fcvtzs", 0x0ea1b800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("fcvtzs", 0x0ef9b800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("frecpe", 0x0ea1d800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("frecpe", 0x0ef9d800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("frinta", 0x2e218800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("frinta", 0x2e798800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("frintx", 0x2e219800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("frintx", 0x2e799800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("fcvtnu", 0x2e21a800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("fcvtnu", 0x2e79a800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("fcvtmu", 0x2e21b800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("fcvtmu", 0x2e79b800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("fcvtau", 0x2e21c800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("fcvtau", 0x2e79c800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("ucvtf", 0x2e21d800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("ucvtf", 0x2e79d800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("fcmge", 0x2ea0c800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn, FPIMM0}, QL_V2SAMESD, OPC_SIZEQ),
    row("fcmge", 0x2ef8c800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn, FPIMM0}, QL_V2SAMEH, OPC_SIZEQ),
    row("fcmle", 0x2ea0d800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn, FPIMM0}, QL_V2SAMESD, OPC_SIZEQ),
    row("fcmle", 0x2ef8d800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn, FPIMM0}, QL_V2SAMEH, OPC_SIZEQ),
    row("fneg", 0x2ea0f800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("fneg", 0x2ef8f800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("frinti", 0x2ea19800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("frinti", 0x2ef99800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("fcvtpu", 0x2ea1a800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("fcvtpu", 0x2ef9a800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("fcvtzu", 0x2ea1b800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("fcvtzu", 0x2ef9b800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("frsqrte", 0x2ea1d800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("frsqrte", 0x2ef9d800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("fsqrt", 0x2ea1f800, 0xbfbffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("fsqrt", 0x2ef9f800, 0xbffffc00, C_ASIMD_MISC, 0, F_F16, {Vd, Vn}, QL_V2SAMEH, OPC_SIZEQ),
    row("frint32z", 0x0e21e800, 0xbfbffc00, C_ASIMD_MISC, 0, F_FRINTTS, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("frint64z", 0x0e21f800, 0xbfbffc00, C_ASIMD_MISC, 0, F_FRINTTS, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("frint32x", 0x2e21e800, 0xbfbffc00, C_ASIMD_MISC, 0, F_FRINTTS, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("frint64x", 0x2e21f800, 0xbfbffc00, C_ASIMD_MISC, 0, F_FRINTTS, {Vd, Vn}, QL_V2SAMESD, OPC_SIZEQ),
    row("urecpe", 0x0ea1c800, 0xbffffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMES, OPC_SIZEQ),
    row("ursqrte", 0x2ea1c800, 0xbffffc00, C_ASIMD_MISC, 0, F_SIMD, {Vd, Vn}, QL_V2SAMES, OPC_SIZEQ),
    row("bfcvtn", 0x0ea16800, 0xfffffc00, C_BFLOAT16, 0, F_BFLOAT16, {Vd, Vn}, QL_BFCVTN64, 0),
    row("bfcvtn2", 0x4ea16800, 0xfffffc00, C_BFLOAT16, 0, F_BFLOAT16, {Vd, Vn}, QL_BFCVTN2, 0),
    row("saddlv", 0x0e303800, 0xbf3ffc00, C_ASIMD_ACROSS, 0, F_SIMD, {Fd, Vn}, QL_XLANES_L, OPC_SIZEQ),
    row("smaxv", 0x0e30a800, 0xbf3ffc00, C_ASIMD_ACROSS, 0, F_SIMD, {Fd, Vn}, QL_XLANES, OPC_SIZEQ),
    row("sminv", 0x0e31a800, 0xbf3ffc00, C_ASIMD_ACROSS, 0, F_SIMD, {Fd, Vn}, QL_XLANES, OPC_SIZEQ),
    row("addv", 0x0e31b800, 0xbf3ffc00, C_ASIMD_ACROSS, 0, F_SIMD, {Fd, Vn}, QL_XLANES, OPC_SIZEQ),
    row("uaddlv", 0x2e303800, 0xbf3ffc00, C_ASIMD_ACROSS, 0, F_SIMD, {Fd, Vn}, QL_XLANES_L, OPC_SIZEQ),
    row("umaxv", 0x2e30a800, 0xbf3ffc00, C_ASIMD_ACROSS, 0, F_SIMD, {Fd, Vn}, QL_XLANES, OPC_SIZEQ),
    row("uminv", 0x2e31a800, 0xbf3ffc00, C_ASIMD_ACROSS, 0, F_SIMD, {Fd, Vn}, QL_XLANES, OPC_SIZEQ),
    row("fmaxnmv", 0x2e30c800, 0xbfbffc00, C_ASIMD_ACROSS, 0, F_SIMD, {Fd, Vn}, QL_XLANES_FP, OPC_SIZEQ),
    row("fmaxnmv", 0x0e30c800, 0xbffffc00, C_ASIMD_ACROSS, 0, F_F16, {Fd, Vn}, QL_XLANES_FP_H, OPC_SIZEQ),
    row("fmaxv", 0x2e30f800, 0xbfbffc00, C_ASIMD_ACROSS, 0, F_SIMD, {Fd, Vn}, QL_XLANES_FP, OPC_SIZEQ),
    row("fmaxv", 0x0e30f800, 0xbffffc00, C_ASIMD_ACROSS, 0, F_F16, {Fd, Vn}, QL_XLANES_FP_H, OPC_SIZEQ),
    row("fminnmv", 0x2eb0c800, 0xbfbffc00, C_ASIMD_ACROSS, 0, F_SIMD, {Fd, Vn}, QL_XLANES_FP, OPC_SIZEQ),
    row("fminnmv", 0x0eb0c800, 0xbffffc00, C_ASIMD_ACROSS, 0, F_F16, {Fd, Vn}, QL_XLANES_FP_H, OPC_SIZEQ),
    row("fminv", 0x2eb0f800, 0xbfbffc00, C_ASIMD_ACROSS, 0, F_SIMD, {Fd, Vn}, QL_XLANES_FP, OPC_SIZEQ),
    row("fminv", 0x0eb0f800, 0xbffffc00, C_ASIMD_ACROSS, 0, F_F16, {Fd, Vn}, QL_XLANES_FP_H, OPC_SIZEQ),
    row("dup", 0x0e000400, 0xbfe0fc00, C_ASIMD_INS, 0, F_SIMD, {Vd, En}, QL_DUP_VX, OPC_T),
    row("dup", 0x0e000c00, 0xbfe0fc00, C_ASIMD_INS, 0, F_SIMD, {Vd, Rn}, QL_DUP_VR, OPC_T),
    row("smov", 0x0e002c00, 0xbfe0fc00, C_ASIMD_INS, 0, F_SIMD, {Rd, En}, QL_SMOV, OPC_GPRSIZE_IN_Q),
    row("umov", 0x0e003c00, 0xbfe0fc00, C_ASIMD_INS, 0, F_SIMD, {Rd, En}, QL_UMOV, OPC_HAS_ALIAS | OPC_GPRSIZE_IN_Q),
    row("mov", 0x0e003c00, 0xbfe0fc00, C_ASIMD_INS, 0, F_SIMD, {Rd, En}, QL_MOV, OPC_ALIAS | OPC_GPRSIZE_IN_Q),
    row("ins", 0x4e001c00, 0xffe0fc00, C_ASIMD_INS, 0, F_SIMD, {Ed, Rn}, QL_INS_XR, OPC_HAS_ALIAS),
    row("mov", 0x4e001c00, 0xffe0fc00, C_ASIMD_INS, 0, F_SIMD, {Ed, Rn}, QL_INS_XR, OPC_ALIAS),
    row("ins", 0x6e000400, 0xffe08400, C_ASIMD_INS, 0, F_SIMD, {Ed, En}, QL_S_2SAME, OPC_HAS_ALIAS),
    row("mov", 0x6e000400, 0xffe08400, C_ASIMD_INS, 0, F_SIMD, {Ed, En}, QL_S_2SAME, OPC_ALIAS),
    row("dup", 0x5e000400, 0xffe0fc00, C_ASISD_INS, 0, F_SIMD, {Sd, En}, QL_S_2SAME, OPC_HAS_ALIAS),
    row("mov", 0x5e000400, 0xffe0fc00, C_ASISD_INS, 0, F_SIMD, {Sd, En}, QL_S_2SAME, OPC_ALIAS),
    row("uzp1", 0x0e001800, 0xbf20fc00, C_ASIMD_PERM, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("trn1", 0x0e002800, 0xbf20fc00, C_ASIMD_PERM, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("zip1", 0x0e003800, 0xbf20fc00, C_ASIMD_PERM, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("uzp2", 0x0e005800, 0xbf20fc00, C_ASIMD_PERM, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("trn2", 0x0e006800, 0xbf20fc00, C_ASIMD_PERM, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("zip2", 0x0e007800, 0xbf20fc00, C_ASIMD_PERM, 0, F_SIMD, {Vd, Vn, Vm}, QL_V3SAME, OPC_SIZEQ),
    row("ext", 0x2e000000, 0xbfe08400, C_ASIMD_EXT, 0, F_SIMD, {Vd, Vn, Vm, IDX}, QL_VEXT, OPC_SIZEQ),
    row("tbl", 0x0e000000, 0xbfe09c00, C_ASIMD_TBL, 0, F_SIMD, {Vd, LVn, Vm}, QL_TABLE, OPC_SIZEQ),
    row("tbx", 0x0e001000, 0xbfe09c00, C_ASIMD_TBL, 0, F_SIMD, {Vd, LVn, Vm}, QL_TABLE, OPC_SIZEQ),
    row("movi", 0x0f000400, 0xbff89c00, C_ASIMD_IMM, 0, F_SIMD, {Vd, SIMD_IMM_SFT}, QL_SIMD_IMM_S0W, OPC_SIZEQ),
    row("orr", 0x0f001400, 0xbff89c00, C_ASIMD_IMM, 0, F_SIMD, {Vd, SIMD_IMM_SFT}, QL_SIMD_IMM_S0W, OPC_SIZEQ),
    row("movi", 0x0f008400, 0xbff8dc00, C_ASIMD_IMM, 0, F_SIMD, {Vd, SIMD_IMM_SFT}, QL_SIMD_IMM_S0H, OPC_SIZEQ),
    row("orr", 0x0f009400, 0xbff8dc00, C_ASIMD_IMM, 0, F_SIMD, {Vd, SIMD_IMM_SFT}, QL_SIMD_IMM_S0H, OPC_SIZEQ),
    row("movi", 0x0f00c400, 0xbff8ec00, C_ASIMD_IMM, 0, F_SIMD, {Vd, SIMD_IMM_SFT}, QL_SIMD_IMM_S1W, OPC_SIZEQ),
    row("movi", 0x0f00e400, 0xbff8fc00, C_ASIMD_IMM, 0, F_SIMD, {Vd, SIMD_IMM}, QL_SIMD_IMM_B, OPC_SIZEQ),
    row("fmov", 0x0f00f400, 0xbff8fc00, C_ASIMD_IMM, 0, F_SIMD, {Vd, SIMD_FPIMM}, QL_SIMD_IMM_S, OPC_SIZEQ),
    row("fmov", 0x0f00fc00, 0xbff8fc00, C_ASIMD_IMM, 0, F_SIMD, {Vd, SIMD_FPIMM}, QL_SIMD_IMM_H, OPC_SIZEQ),
    row("mvni", 0x2f000400, 0xbff89c00, C_ASIMD_IMM, 0, F_SIMD, {Vd, SIMD_IMM_SFT}, QL_SIMD_IMM_S0W, OPC_SIZEQ),
    row("bic", 0x2f001400, 0xbff89c00, C_ASIMD_IMM, 0, F_SIMD, {Vd, SIMD_IMM_SFT}, QL_SIMD_IMM_S0W, OPC_SIZEQ),
    row("mvni", 0x2f008400, 0xbff8dc00, C_ASIMD_IMM, 0, F_SIMD, {Vd, SIMD_IMM_SFT}, QL_SIMD_IMM_S0H, OPC_SIZEQ),
    row("bic", 0x2f009400, 0xbff8dc00, C_ASIMD_IMM, 0, F_SIMD, {Vd, SIMD_IMM_SFT}, QL_SIMD_IMM_S0H, OPC_SIZEQ),
    row("mvni", 0x2f00c400, 0xbff8ec00, C_ASIMD_IMM, 0, F_SIMD, {Vd, SIMD_IMM_SFT}, QL_SIMD_IMM_S1W, OPC_SIZEQ),
    row("movi", 0x2f00e400, 0xfff8fc00, C_ASIMD_IMM, 0, F_SIMD, {Sd, SIMD_IMM}, QL_SIMD_IMM_D, OPC_SIZEQ),
    row("movi", 0x6f00e400, 0xfff8fc00, C_ASIMD_IMM, 0, F_SIMD, {Vd, SIMD_IMM}, QL_SIMD_IMM_V2D, OPC_SIZEQ),
    row("fmov", 0x6f00f400, 0xfff8fc00, C_ASIMD_IMM, 0, F_SIMD, {Vd, SIMD_FPIMM}, QL_SIMD_IMM_V2D, OPC_SIZEQ),
    row("sshr", 0x0f000400, 0xbf80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFT, 0),
    row("sshr", 0x5f000400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFT_D, 0),
    row("ssra", 0x0f001400, 0xbf80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFT, 0),
    row("ssra", 0x5f001400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFT_D, 0),
    row("srshr", 0x0f002400, 0xbf80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFT, 0),
    row("srshr", 0x5f002400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFT_D, 0),
    row("srsra", 0x0f003400, 0xbf80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFT, 0),
    row("srsra", 0x5f003400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFT_D, 0),
    row("shl", 0x0f005400, 0xbf80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSL}, QL_VSHIFT, 0),
    row("shl", 0x5f005400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSL}, QL_SSHIFT_D, 0),
    row("sqshl", 0x0f007400, 0xbf80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSL}, QL_VSHIFT, 0),
    row("sqshl", 0x5f007400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSL}, QL_SSHIFT, 0),
    row("ushr", 0x2f000400, 0xbf80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFT, 0),
    row("ushr", 0x7f000400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFT_D, 0),
    row("usra", 0x2f001400, 0xbf80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFT, 0),
    row("usra", 0x7f001400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFT_D, 0),
    row("urshr", 0x2f002400, 0xbf80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFT, 0),
    row("urshr", 0x7f002400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFT_D, 0),
    row("ursra", 0x2f003400, 0xbf80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFT, 0),
    row("ursra", 0x7f003400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFT_D, 0),
    row("sri", 0x2f004400, 0xbf80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFT, 0),
    row("sri", 0x7f004400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFT_D, 0),
    row("sli", 0x2f005400, 0xbf80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSL}, QL_VSHIFT, 0),
    row("sli", 0x7f005400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSL}, QL_SSHIFT_D, 0),
    row("sqshlu", 0x2f006400, 0xbf80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSL}, QL_VSHIFT, 0),
    row("sqshlu", 0x7f006400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSL}, QL_SSHIFT, 0),
    row("uqshl", 0x2f007400, 0xbf80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSL}, QL_VSHIFT, 0),
    row("uqshl", 0x7f007400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSL}, QL_SSHIFT, 0),
    row("shrn", 0x0f008400, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFTN, 0),
    row("shrn2", 0x4f008400, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFTN2, 0),
    row("rshrn", 0x0f008c00, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFTN, 0),
    row("rshrn2", 0x4f008c00, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFTN2, 0),
    row("sqshrn", 0x0f009400, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFTN, 0),
    row("sqshrn2", 0x4f009400, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFTN2, 0),
    row("sqshrn", 0x5f009400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFTN, 0),
    row("sqrshrn", 0x0f009c00, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFTN, 0),
    row("sqrshrn2", 0x4f009c00, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFTN2, 0),
    row("sqrshrn", 0x5f009c00, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFTN, 0),
    row("sqshrun", 0x2f008400, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFTN, 0),
    row("sqshrun2", 0x6f008400, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFTN2, 0),
    row("sqshrun", 0x7f008400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFTN, 0),
    row("sqrshrun", 0x2f008c00, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFTN, 0),
    row("sqrshrun2", 0x6f008c00, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFTN2, 0),
    row("sqrshrun", 0x7f008c00, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFTN, 0),
    row("uqshrn", 0x2f009400, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFTN, 0),
    row("uqshrn2", 0x6f009400, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFTN2, 0),
    row("uqshrn", 0x7f009400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFTN, 0),
    row("uqrshrn", 0x2f009c00, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFTN, 0),
    row("uqrshrn2", 0x6f009c00, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFTN2, 0),
    row("uqrshrn", 0x7f009c00, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFTN, 0),
    row("sshll", 0x0f00a400, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSL}, QL_VSHIFTL, OPC_HAS_ALIAS),
    row("sxtl", 0x0f00a400, 0xff80fc00, C_ASIMD_SHIFT, OP_SXTL, F_SIMD, {Vd, Vn}, QL_V2LONGBHS, OPC_ALIAS | OPC_CONVERT),
    row("sshll2", 0x4f00a400, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSL}, QL_VSHIFTL2, OPC_HAS_ALIAS),
    row("sxtl2", 0x4f00a400, 0xff80fc00, C_ASIMD_SHIFT, OP_SXTL2, F_SIMD, {Vd, Vn}, QL_V2LONGBHS2, OPC_ALIAS | OPC_CONVERT),
    row("ushll", 0x2f00a400, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSL}, QL_VSHIFTL, OPC_HAS_ALIAS),
    row("uxtl", 0x2f00a400, 0xff80fc00, C_ASIMD_SHIFT, OP_UXTL, F_SIMD, {Vd, Vn}, QL_V2LONGBHS, OPC_ALIAS | OPC_CONVERT),
    row("ushll2", 0x6f00a400, 0xff80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSL}, QL_VSHIFTL2, OPC_HAS_ALIAS),
    row("uxtl2", 0x6f00a400, 0xff80fc00, C_ASIMD_SHIFT, OP_UXTL2, F_SIMD, {Vd, Vn}, QL_V2LONGBHS2, OPC_ALIAS | OPC_CONVERT),
    row("scvtf", 0x0f00e400, 0xbf80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFT_SD, 0),
    row("scvtf", 0x0f10e400, 0xbff0fc00, C_ASIMD_SHIFT, 0, F_F16, {Vd, Vn, IMM_VLSR}, QL_VSHIFT_H, 0),
    row("scvtf", 0x5f00e400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFT_SD, 0),
    row("scvtf", 0x5f10e400, 0xfff0fc00, C_ASISD_SHIFT, 0, F_F16, {Sd, Sn, IMM_VLSR}, QL_SSHIFT_H, 0),
    row("fcvtzs", 0x0f00fc00, 0xbf80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFT_SD, 0),
    row("fcvtzs", 0x0f10fc00, 0xbff0fc00, C_ASIMD_SHIFT, 0, F_F16, {Vd, Vn, IMM_VLSR}, QL_VSHIFT_H, 0),
    row("fcvtzs", 0x5f00fc00, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFT_SD, 0),
    row("fcvtzs", 0x5f10fc00, 0xfff0fc00, C_ASISD_SHIFT, 0, F_F16, {Sd, Sn, IMM_VLSR}, QL_SSHIFT_H, 0),
    row("ucvtf", 0x2f00e400, 0xbf80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFT_SD, 0),
    row("ucvtf", 0x2f10e400, 0xbff0fc00, C_ASIMD_SHIFT, 0, F_F16, {Vd, Vn, IMM_VLSR}, QL_VSHIFT_H, 0),
    row("ucvtf", 0x7f00e400, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFT_SD, 0),
    row("ucvtf", 0x7f10e400, 0xfff0fc00, C_ASISD_SHIFT, 0, F_F16, {Sd, Sn, IMM_VLSR}, QL_SSHIFT_H, 0),
    row("fcvtzu", 0x2f00fc00, 0xbf80fc00, C_ASIMD_SHIFT, 0, F_SIMD, {Vd, Vn, IMM_VLSR}, QL_VSHIFT_SD, 0),
    row("fcvtzu", 0x2f10fc00, 0xbff0fc00, C_ASIMD_SHIFT, 0, F_F16, {Vd, Vn, IMM_VLSR}, QL_VSHIFT_H, 0),
    row("fcvtzu", 0x7f00fc00, 0xff80fc00, C_ASISD_SHIFT, 0, F_SIMD, {Sd, Sn, IMM_VLSR}, QL_SSHIFT_SD, 0),
    row("fcvtzu", 0x7f10fc00, 0xfff0fc00, C_ASISD_SHIFT, 0, F_F16, {Sd, Sn, IMM_VLSR}, QL_SSHIFT_H, 0),
    row("smlal", 0x0f002000, 0xff00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT_L, OPC_SIZEQ),
    row("smlal2", 0x4f002000, 0xff00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT_L2, OPC_SIZEQ),
    row("sqdmlal", 0x0f003000, 0xff00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT_L, OPC_SIZEQ),
    row("sqdmlal2", 0x4f003000, 0xff00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT_L2, OPC_SIZEQ),
    row("smlsl", 0x0f006000, 0xff00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT_L, OPC_SIZEQ),
    row("smlsl2", 0x4f006000, 0xff00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT_L2, OPC_SIZEQ),
    row("sqdmlsl", 0x0f007000, 0xff00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT_L, OPC_SIZEQ),
    row("sqdmlsl2", 0x4f007000, 0xff00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT_L2, OPC_SIZEQ),
    row("mul", 0x0f008000, 0xbf00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT, OPC_SIZEQ),
    row("smull", 0x0f00a000, 0xff00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT_L, OPC_SIZEQ),
    row("smull2", 0x4f00a000, 0xff00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT_L2, OPC_SIZEQ),
    row("sqdmull", 0x0f00b000, 0xff00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT_L, OPC_SIZEQ),
    row("sqdmull2", 0x4f00b000, 0xff00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT_L2, OPC_SIZEQ),
    row("sqdmulh", 0x0f00c000, 0xbf00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT, OPC_SIZEQ),
    row("sqrdmulh", 0x0f00d000, 0xbf00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT, OPC_SIZEQ),
    row("mla", 0x2f000000, 0xbf00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT, OPC_SIZEQ),
    row("mls", 0x2f004000, 0xbf00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT, OPC_SIZEQ),
    row("umlal", 0x2f002000, 0xff00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT_L, OPC_SIZEQ),
    row("umlal2", 0x6f002000, 0xff00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT_L2, OPC_SIZEQ),
    row("umlsl", 0x2f006000, 0xff00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT_L, OPC_SIZEQ),
    row("umlsl2", 0x6f006000, 0xff00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT_L2, OPC_SIZEQ),
    row("umull", 0x2f00a000, 0xff00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT_L, OPC_SIZEQ),
    row("umull2", 0x6f00a000, 0xff00f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em16}, QL_ELEMENT_L2, OPC_SIZEQ),
    row("sqrdmlah", 0x2f00d000, 0xbf00f400, C_ASIMD_ELEM, 0, F_RDMA, {Vd, Vn, Em16}, QL_ELEMENT, OPC_SIZEQ),
    row("sqrdmlsh", 0x2f00f000, 0xbf00f400, C_ASIMD_ELEM, 0, F_RDMA, {Vd, Vn, Em16}, QL_ELEMENT, OPC_SIZEQ),
    row("fmla", 0x0f801000, 0xbf80f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em}, QL_ELEMENT_FP, OPC_SIZEQ, 0, 0, aarch64_verify_elem_size),
    row("fmla", 0x0f001000, 0xbfc0f400, C_ASIMD_ELEM, 0, F_F16, {Vd, Vn, Em16}, QL_ELEMENT_FP_H, OPC_SIZEQ),
    row("fmls", 0x0f805000, 0xbf80f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em}, QL_ELEMENT_FP, OPC_SIZEQ, 0, 0, aarch64_verify_elem_size),
    row("fmls", 0x0f005000, 0xbfc0f400, C_ASIMD_ELEM, 0, F_F16, {Vd, Vn, Em16}, QL_ELEMENT_FP_H, OPC_SIZEQ),
    row("fmul", 0x0f809000, 0xbf80f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em}, QL_ELEMENT_FP, OPC_SIZEQ, 0, 0, aarch64_verify_elem_size),
    row("fmul", 0x0f009000, 0xbfc0f400, C_ASIMD_ELEM, 0, F_F16, {Vd, Vn, Em16}, QL_ELEMENT_FP_H, OPC_SIZEQ),
    row("fmulx", 0x2f809000, 0xbf80f400, C_ASIMD_ELEM, 0, F_SIMD, {Vd, Vn, Em}, QL_ELEMENT_FP, OPC_SIZEQ, 0, 0, aarch64_verify_elem_size),
    row("fmulx", 0x2f009000, 0xbfc0f400, C_ASIMD_ELEM, 0, F_F16, {Vd, Vn, Em16}, QL_ELEMENT_FP_H, OPC_SIZEQ),
    row("sdot", 0x0f80e000, 0xbfc0f400, C_DOTPRODUCT, 0, F_DOTPROD, {Vd, Vn, Em}, QL_V2DOT, OPC_SIZEQ),
    row("udot", 0x2f80e000, 0xbfc0f400, C_DOTPRODUCT, 0, F_DOTPROD, {Vd, Vn, Em}, QL_V2DOT, OPC_SIZEQ),
    row("sqdmlal", 0x5f003000, 0xff00f400, C_ASISD_ELEM, 0, F_SIMD, {Sd, Sn, Em16}, QL_SISD_ELEMENT_L, OPC_SSIZE),
    row("sqdmlsl", 0x5f007000, 0xff00f400, C_ASISD_ELEM, 0, F_SIMD, {Sd, Sn, Em16}, QL_SISD_ELEMENT_L, OPC_SSIZE),
    row("sqdmull", 0x5f00b000, 0xff00f400, C_ASISD_ELEM, 0, F_SIMD, {Sd, Sn, Em16}, QL_SISD_ELEMENT_L, OPC_SSIZE),
    row("sqdmulh", 0x5f00c000, 0xff00f400, C_ASISD_ELEM, 0, F_SIMD, {Sd, Sn, Em16}, QL_SISD_ELEMENT, OPC_SSIZE),
    row("sqrdmulh", 0x5f00d000, 0xff00f400, C_ASISD_ELEM, 0, F_SIMD, {Sd, Sn, Em16}, QL_SISD_ELEMENT, OPC_SSIZE),
    row("sqrdmlah", 0x7f00d000, 0xff00f400, C_ASISD_ELEM, 0, F_RDMA, {Sd, Sn, Em16}, QL_SISD_ELEMENT, OPC_SSIZE),
    row("sqrdmlsh", 0x7f00f000, 0xff00f400, C_ASISD_ELEM, 0, F_RDMA, {Sd, Sn, Em16}, QL_SISD_ELEMENT, OPC_SSIZE),
    row("fmla", 0x5f801000, 0xff80f400, C_ASISD_ELEM, 0, F_SIMD, {Sd, Sn, Em}, QL_SISD_ELEMENT_FP, OPC_SSIZE, 0, 0, aarch64_verify_elem_size),
    row("fmla", 0x5f001000, 0xffc0f400, C_ASISD_ELEM, 0, F_F16, {Sd, Sn, Em16}, QL_SISD_ELEMENT_FP_H, OPC_SSIZE),
    row("fmls", 0x5f805000, 0xff80f400, C_ASISD_ELEM, 0, F_SIMD, {Sd, Sn, Em}, QL_SISD_ELEMENT_FP, OPC_SSIZE, 0, 0, aarch64_verify_elem_size),
    row("fmls", 0x5f005000, 0xffc0f400, C_ASISD_ELEM, 0, F_F16, {Sd, Sn, Em16}, QL_SISD_ELEMENT_FP_H, OPC_SSIZE),
    row("fmul", 0x5f809000, 0xff80f400, C_ASISD_ELEM, 0, F_SIMD, {Sd, Sn, Em}, QL_SISD_ELEMENT_FP, OPC_SSIZE, 0, 0, aarch64_verify_elem_size),
    row("fmul", 0x5f009000, 0xffc0f400, C_ASISD_ELEM, 0, F_F16, {Sd, Sn, Em16}, QL_SISD_ELEMENT_FP_H, OPC_SSIZE),
    row("fmulx", 0x7f809000, 0xff80f400, C_ASISD_ELEM, 0, F_SIMD, {Sd, Sn, Em}, QL_SISD_ELEMENT_FP, OPC_SSIZE, 0, 0, aarch64_verify_elem_size),
    row("fmulx", 0x7f009000, 0xffc0f400, C_ASISD_ELEM, 0, F_F16, {Sd, Sn, Em16}, QL_SISD_ELEMENT_FP_H, OPC_SSIZE),
    row("sqadd", 0x5e200c00, 0xff20fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAME, OPC_SSIZE),
    row("sqsub", 0x5e202c00, 0xff20fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAME, OPC_SSIZE),
    row("cmgt", 0x5ee03400, 0xffe0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAMED, OPC_SSIZE),
    row("cmge", 0x5ee03c00, 0xffe0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAMED, OPC_SSIZE),
    row("sshl", 0x5ee04400, 0xffe0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAMED, OPC_SSIZE),
    row("sqshl", 0x5e204c00, 0xff20fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAME, OPC_SSIZE),
    row("srshl", 0x5ee05400, 0xffe0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAMED, OPC_SSIZE),
    row("sqrshl", 0x5e205c00, 0xff20fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAME, OPC_SSIZE),
    row("add", 0x5ee08400, 0xffe0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAMED, OPC_SSIZE),
    row("cmtst", 0x5ee08c00, 0xffe0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAMED, OPC_SSIZE),
    row("sqdmulh", 0x5e20b400, 0xff20fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAMEHS, OPC_SSIZE),
    row("uqadd", 0x7e200c00, 0xff20fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAME, OPC_SSIZE),
    row("uqsub", 0x7e202c00, 0xff20fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAME, OPC_SSIZE),
    row("cmhi", 0x7ee03400, 0xffe0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAMED, OPC_SSIZE),
    row("cmhs", 0x7ee03c00, 0xffe0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAMED, OPC_SSIZE),
    row("ushl", 0x7ee04400, 0xffe0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAMED, OPC_SSIZE),
    row("uqshl", 0x7e204c00, 0xff20fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAME, OPC_SSIZE),
    row("urshl", 0x7ee05400, 0xffe0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAMED, OPC_SSIZE),
    row("uqrshl", 0x7e205c00, 0xff20fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAME, OPC_SSIZE),
    row("sub", 0x7ee08400, 0xffe0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAMED, OPC_SSIZE),
    row("cmeq", 0x7ee08c00, 0xffe0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAMED, OPC_SSIZE),
    row("sqrdmulh", 0x7e20b400, 0xff20fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_S_3SAMEHS, OPC_SSIZE),
    row("sqrdmlah", 0x7e008400, 0xff20fc00, C_ASISD_SAME, 0, F_RDMA, {Sd, Sn, Sm}, QL_S_3SAMEHS, OPC_SSIZE),
    row("sqrdmlsh", 0x7e008c00, 0xff20fc00, C_ASISD_SAME, 0, F_RDMA, {Sd, Sn, Sm}, QL_S_3SAMEHS, OPC_SSIZE),
    row("fmulx", 0x5e20dc00, 0xffa0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_FP3, OPC_SSIZE),
    row("fcmeq", 0x5e20e400, 0xffa0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_FP3, OPC_SSIZE),
    row("frecps", 0x5e20fc00, 0xffa0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_FP3, OPC_SSIZE),
    row("frsqrts", 0x5ea0fc00, 0xffa0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_FP3, OPC_SSIZE),
    row("fcmge", 0x7e20e400, 0xffa0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_FP3, OPC_SSIZE),
    row("facge", 0x7e20ec00, 0xffa0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_FP3, OPC_SSIZE),
    row("fabd", 0x7ea0d400, 0xffa0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_FP3, OPC_SSIZE),
    row("fcmgt", 0x7ea0e400, 0xffa0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_FP3, OPC_SSIZE),
    row("facgt", 0x7ea0ec00, 0xffa0fc00, C_ASISD_SAME, 0, F_SIMD, {Sd, Sn, Sm}, QL_FP3, OPC_SSIZE),
    row("sqdmlal", 0x5e209000, 0xff20fc00, C_ASISD_DIFF, 0, F_SIMD, {Sd, Sn, Sm}, QL_SISDL_HS, OPC_SSIZE),
    row("sqdmlsl", 0x5e20b000, 0xff20fc00, C_ASISD_DIFF, 0, F_SIMD, {Sd, Sn, Sm}, QL_SISDL_HS, OPC_SSIZE),
    row("sqdmull", 0x5e20d000, 0xff20fc00, C_ASISD_DIFF, 0, F_SIMD, {Sd, Sn, Sm}, QL_SISDL_HS, OPC_SSIZE),
    row("suqadd", 0x5e203800, 0xff3ffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAME, OPC_SSIZE),
    row("sqabs", 0x5e207800, 0xff3ffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAME, OPC_SSIZE),
    row("cmgt", 0x5ee08800, 0xfffffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn, IMM0}, QL_S_2SAMED, OPC_SSIZE),
    row("cmeq", 0x5ee09800, 0xfffffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn, IMM0}, QL_S_2SAMED, OPC_SSIZE),
    row("cmlt", 0x5ee0a800, 0xfffffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn, IMM0}, QL_S_2SAMED, OPC_SSIZE),
    row("abs", 0x5ee0b800, 0xfffffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAMED, OPC_SSIZE),
    row("usqadd", 0x7e203800, 0xff3ffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAME, OPC_SSIZE),
    row("sqneg", 0x7e207800, 0xff3ffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAME, OPC_SSIZE),
    row("cmge", 0x7ee08800, 0xfffffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn, IMM0}, QL_S_2SAMED, OPC_SSIZE),
    row("cmle", 0x7ee09800, 0xfffffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn, IMM0}, QL_S_2SAMED, OPC_SSIZE),
    row("neg", 0x7ee0b800, 0xfffffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAMED, OPC_SSIZE),
    row("sqxtn", 0x5e214800, 0xff3ffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_SISD_NARROW, OPC_SSIZE),
    row("sqxtun", 0x7e212800, 0xff3ffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_SISD_NARROW, OPC_SSIZE),
    row("uqxtn", 0x7e214800, 0xff3ffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_SISD_NARROW, OPC_SSIZE),
    row("fcvtxn", 0x7e216800, 0xffbffc00, C_ASISD_MISC, OP_FCVTXN_S, F_SIMD, {Sd, Sn}, QL_SISD_NARROW_S, OPC_MISC),
    row("fcvtns", 0x5e21a800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAMESD, OPC_SSIZE),
    row("fcvtms", 0x5e21b800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAMESD, OPC_SSIZE),
    row("fcvtas", 0x5e21c800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAMESD, OPC_SSIZE),
    row("scvtf", 0x5e21d800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAMESD, OPC_SSIZE),
    row("fcmgt", 0x5ea0c800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn, FPIMM0}, QL_S_2SAMESD, OPC_SSIZE),
    row("fcmeq", 0x5ea0d800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn, FPIMM0}, QL_S_2SAMESD, OPC_SSIZE),
    row("fcmlt", 0x5ea0e800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn, FPIMM0}, QL_S_2SAMESD, OPC_SSIZE),
    row("fcvtps", 0x5ea1a800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAMESD, OPC_SSIZE),
    row("fcvtzs", 0x5ea1b800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAMESD, OPC_SSIZE),
    row("frecpe", 0x5ea1d800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAMESD, OPC_SSIZE),
    row("frecpx", 0x5ea1f800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAMESD, OPC_SSIZE),
    row("fcvtnu", 0x7e21a800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAMESD, OPC_SSIZE),
    row("fcvtmu", 0x7e21b800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAMESD, OPC_SSIZE),
    row("fcvtau", 0x7e21c800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAMESD, OPC_SSIZE),
    row("ucvtf", 0x7e21d800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAMESD, OPC_SSIZE),
    row("fcmge", 0x7ea0c800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn, FPIMM0}, QL_S_2SAMESD, OPC_SSIZE),
    row("fcmle", 0x7ea0d800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn, FPIMM0}, QL_S_2SAMESD, OPC_SSIZE),
    row("fcvtpu", 0x7ea1a800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAMESD, OPC_SSIZE),
    row("fcvtzu", 0x7ea1b800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAMESD, OPC_SSIZE),
    row("frsqrte", 0x7ea1d800, 0xffbffc00, C_ASISD_MISC, 0, F_SIMD, {Sd, Sn}, QL_S_2SAMESD, OPC_SSIZE),
    row("addp", 0x5ef1b800, 0xfffffc00, C_ASISD_PAIR, 0, F_SIMD, {Sd, Vn}, QL_SISD_PAIR_D, 0),
    row("fmaxnmp", 0x7e30c800, 0xffbffc00, C_ASISD_PAIR, 0, F_SIMD, {Sd, Vn}, QL_SISD_PAIR, OPC_SIZEQ),
    row("fmaxnmp", 0x5e30c800, 0xfffffc00, C_ASISD_PAIR, 0, F_F16, {Sd, Vn}, QL_SISD_PAIR_H, 0),
    row("faddp", 0x7e30d800, 0xffbffc00, C_ASISD_PAIR, 0, F_SIMD, {Sd, Vn}, QL_SISD_PAIR, OPC_SIZEQ),
    row("faddp", 0x5e30d800, 0xfffffc00, C_ASISD_PAIR, 0, F_F16, {Sd, Vn}, QL_SISD_PAIR_H, 0),
    row("fmaxp", 0x7e30f800, 0xffbffc00, C_ASISD_PAIR, 0, F_SIMD, {Sd, Vn}, QL_SISD_PAIR, OPC_SIZEQ),
    row("fmaxp", 0x5e30f800, 0xfffffc00, C_ASISD_PAIR, 0, F_F16, {Sd, Vn}, QL_SISD_PAIR_H, 0),
    row("fminnmp", 0x7eb0c800, 0xffbffc00, C_ASISD_PAIR, 0, F_SIMD, {Sd, Vn}, QL_SISD_PAIR, OPC_SIZEQ),
    row("fminnmp", 0x5eb0c800, 0xfffffc00, C_ASISD_PAIR, 0, F_F16, {Sd, Vn}, QL_SISD_PAIR_H, 0),
    row("fminp", 0x7eb0f800, 0xffbffc00, C_ASISD_PAIR, 0, F_SIMD, {Sd, Vn}, QL_SISD_PAIR, OPC_SIZEQ),
    row("fminp", 0x5eb0f800, 0xfffffc00, C_ASISD_PAIR, 0, F_F16, {Sd, Vn}, QL_SISD_PAIR_H, 0),
    row("st1", 0x0c000000, 0xbfff0000, C_ASISD_LDST_MULT, 0, F_SIMD, {LVt, SIMD_ADDR_SIMPLE}, QL_SIMD_LDST, OPC_SIZEQ | opc_od(1)),
    row("st1", 0x0c800000, 0xbfe00000, C_ASISD_LDST_MULT_POST, 0, F_SIMD, {LVt, SIMD_ADDR_POST}, QL_SIMD_LDST, OPC_SIZEQ | opc_od(1)),
    row("st2", 0x0c000000, 0xbfff0000, C_ASISD_LDST_MULT, 0, F_SIMD, {LVt, SIMD_ADDR_SIMPLE}, QL_SIMD_LDST_ANY, OPC_SIZEQ | opc_od(2)),
    row("st2", 0x0c800000, 0xbfe00000, C_ASISD_LDST_MULT_POST, 0, F_SIMD, {LVt, SIMD_ADDR_POST}, QL_SIMD_LDST_ANY, OPC_SIZEQ | opc_od(2)),
    row("st3", 0x0c000000, 0xbfff0000, C_ASISD_LDST_MULT, 0, F_SIMD, {LVt, SIMD_ADDR_SIMPLE}, QL_SIMD_LDST_ANY, OPC_SIZEQ | opc_od(3)),
    row("st3", 0x0c800000, 0xbfe00000, C_ASISD_LDST_MULT_POST, 0, F_SIMD, {LVt, SIMD_ADDR_POST}, QL_SIMD_LDST_ANY, OPC_SIZEQ | opc_od(3)),
    row("st4", 0x0c000000, 0xbfff0000, C_ASISD_LDST_MULT, 0, F_SIMD, {LVt, SIMD_ADDR_SIMPLE}, QL_SIMD_LDST_ANY, OPC_SIZEQ | opc_od(4)),
    row("st4", 0x0c800000, 0xbfe00000, C_ASISD_LDST_MULT_POST, 0, F_SIMD, {LVt, SIMD_ADDR_POST}, QL_SIMD_LDST_ANY, OPC_SIZEQ | opc_od(4)),
    row("ld1", 0x0c400000, 0xbfff0000, C_ASISD_LDST_MULT, 0, F_SIMD, {LVt, SIMD_ADDR_SIMPLE}, QL_SIMD_LDST, OPC_SIZEQ | opc_od(1)),
    row("ld1", 0x0cc00000, 0xbfe00000, C_ASISD_LDST_MULT_POST, 0, F_SIMD, {LVt, SIMD_ADDR_POST}, QL_SIMD_LDST, OPC_SIZEQ | opc_od(1)),
    row("ld2", 0x0c400000, 0xbfff0000, C_ASISD_LDST_MULT, 0, F_SIMD, {LVt, SIMD_ADDR_SIMPLE}, QL_SIMD_LDST_ANY, OPC_SIZEQ | opc_od(2)),
    row("ld2", 0x0cc00000, 0xbfe00000, C_ASISD_LDST_MULT_POST, 0, F_SIMD, {LVt, SIMD_ADDR_POST}, QL_SIMD_LDST_ANY, OPC_SIZEQ | opc_od(2)),
    row("ld3", 0x0c400000, 0xbfff0000, C_ASISD_LDST_MULT, 0, F_SIMD, {LVt, SIMD_ADDR_SIMPLE}, QL_SIMD_LDST_ANY, OPC_SIZEQ | opc_od(3)),
    row("ld3", 0x0cc00000, 0xbfe00000, C_ASISD_LDST_MULT_POST, 0, F_SIMD, {LVt, SIMD_ADDR_POST}, QL_SIMD_LDST_ANY, OPC_SIZEQ | opc_od(3)),
    row("ld4", 0x0c400000, 0xbfff0000, C_ASISD_LDST_MULT, 0, F_SIMD, {LVt, SIMD_ADDR_SIMPLE}, QL_SIMD_LDST_ANY, OPC_SIZEQ | opc_od(4)),
    row("ld4", 0x0cc00000, 0xbfe00000, C_ASISD_LDST_MULT_POST, 0, F_SIMD, {LVt, SIMD_ADDR_POST}, QL_SIMD_LDST_ANY, OPC_SIZEQ | opc_od(4)),
    row("st1", 0x0d000000, 0xbfff2000, C_ASISD_LDST_ONE, 0, F_SIMD, {LEt, SIMD_ADDR_SIMPLE}, QL_SIMD_LDSTONE, opc_od(1)),
    row("st1", 0x0d800000, 0xbfe02000, C_ASISD_LDST_ONE_POST, 0, F_SIMD, {LEt, SIMD_ADDR_POST}, QL_SIMD_LDSTONE, opc_od(1)),
    row("st2", 0x0d200000, 0xbfff2000, C_ASISD_LDST_ONE, 0, F_SIMD, {LEt, SIMD_ADDR_SIMPLE}, QL_SIMD_LDSTONE, opc_od(2)),
    row("st2", 0x0da00000, 0xbfe02000, C_ASISD_LDST_ONE_POST, 0, F_SIMD, {LEt, SIMD_ADDR_POST}, QL_SIMD_LDSTONE, opc_od(2)),
    row("st3", 0x0d002000, 0xbfff2000, C_ASISD_LDST_ONE, 0, F_SIMD, {LEt, SIMD_ADDR_SIMPLE}, QL_SIMD_LDSTONE, opc_od(3)),
    row("st3", 0x0d802000, 0xbfe02000, C_ASISD_LDST_ONE_POST, 0, F_SIMD, {LEt, SIMD_ADDR_POST}, QL_SIMD_LDSTONE, opc_od(3)),
    row("st4", 0x0d202000, 0xbfff2000, C_ASISD_LDST_ONE, 0, F_SIMD, {LEt, SIMD_ADDR_SIMPLE}, QL_SIMD_LDSTONE, opc_od(4)),
    row("st4", 0x0da02000, 0xbfe02000, C_ASISD_LDST_ONE_POST, 0, F_SIMD, {LEt, SIMD_ADDR_POST}, QL_SIMD_LDSTONE, opc_od(4)),
    row("ld1", 0x0d400000, 0xbfff2000, C_ASISD_LDST_ONE, 0, F_SIMD, {LEt, SIMD_ADDR_SIMPLE}, QL_SIMD_LDSTONE, opc_od(1)),
    row("ld1", 0x0dc00000, 0xbfe02000, C_ASISD_LDST_ONE_POST, 0, F_SIMD, {LEt, SIMD_ADDR_POST}, QL_SIMD_LDSTONE, opc_od(1)),
    row("ld2", 0x0d600000, 0xbfff2000, C_ASISD_LDST_ONE, 0, F_SIMD, {LEt, SIMD_ADDR_SIMPLE}, QL_SIMD_LDSTONE, opc_od(2)),
    row("ld2", 0x0de00000, 0xbfe02000, C_ASISD_LDST_ONE_POST, 0, F_SIMD, {LEt, SIMD_ADDR_POST}, QL_SIMD_LDSTONE, opc_od(2)),
    row("ld3", 0x0d402000, 0xbfff2000, C_ASISD_LDST_ONE, 0, F_SIMD, {LEt, SIMD_ADDR_SIMPLE}, QL_SIMD_LDSTONE, opc_od(3)),
    row("ld3", 0x0dc02000, 0xbfe02000, C_ASISD_LDST_ONE_POST, 0, F_SIMD, {LEt, SIMD_ADDR_POST}, QL_SIMD_LDSTONE, opc_od(3)),
    row("ld4", 0x0d602000, 0xbfff2000, C_ASISD_LDST_ONE, 0, F_SIMD, {LEt, SIMD_ADDR_SIMPLE}, QL_SIMD_LDSTONE, opc_od(4)),
    row("ld4", 0x0de02000, 0xbfe02000, C_ASISD_LDST_ONE_POST, 0, F_SIMD, {LEt, SIMD_ADDR_POST}, QL_SIMD_LDSTONE, opc_od(4)),
    row("ld1r", 0x0d40c000, 0xbffff000, C_ASISD_LDST_ONE, 0, F_SIMD, {LVt_AL, SIMD_ADDR_SIMPLE}, QL_SIMD_LDST, OPC_SIZEQ | opc_od(1)),
    row("ld1r", 0x0dc0c000, 0xbfe0f000, C_ASISD_LDST_ONE_POST, 0, F_SIMD, {LVt_AL, SIMD_ADDR_POST}, QL_SIMD_LDST, OPC_SIZEQ | opc_od(1)),
    row("ld2r", 0x0d60c000, 0xbffff000, C_ASISD_LDST_ONE, 0, F_SIMD, {LVt_AL, SIMD_ADDR_SIMPLE}, QL_SIMD_LDST, OPC_SIZEQ | opc_od(2)),
    row("ld2r", 0x0de0c000, 0xbfe0f000, C_ASISD_LDST_ONE_POST, 0, F_SIMD, {LVt_AL, SIMD_ADDR_POST}, QL_SIMD_LDST, OPC_SIZEQ | opc_od(2)),
    row("ld3r", 0x0d40e000, 0xbffff000, C_ASISD_LDST_ONE, 0, F_SIMD, {LVt_AL, SIMD_ADDR_SIMPLE}, QL_SIMD_LDST, OPC_SIZEQ | opc_od(3)),
    row("ld3r", 0x0dc0e000, 0xbfe0f000, C_ASISD_LDST_ONE_POST, 0, F_SIMD, {LVt_AL, SIMD_ADDR_POST}, QL_SIMD_LDST, OPC_SIZEQ | opc_od(3)),
    row("ld4r", 0x0d60e000, 0xbffff000, C_ASISD_LDST_ONE, 0, F_SIMD, {LVt_AL, SIMD_ADDR_SIMPLE}, QL_SIMD_LDST, OPC_SIZEQ | opc_od(4)),
    row("ld4r", 0x0de0e000, 0xbfe0f000, C_ASISD_LDST_ONE_POST, 0, F_SIMD, {LVt_AL, SIMD_ADDR_POST}, QL_SIMD_LDST, OPC_SIZEQ | opc_od(4)),
    row("aese", 0x4e284800, 0xfffffc00, C_CRYPTO_AES, 0, F_AES, {Vd, Vn}, QL_V2SAME16B, 0),
    row("aesd", 0x4e285800, 0xfffffc00, C_CRYPTO_AES, 0, F_AES, {Vd, Vn}, QL_V2SAME16B, 0),
    row("aesmc", 0x4e286800, 0xfffffc00, C_CRYPTO_AES, 0, F_AES, {Vd, Vn}, QL_V2SAME16B, 0),
    row("aesimc", 0x4e287800, 0xfffffc00, C_CRYPTO_AES, 0, F_AES, {Vd, Vn}, QL_V2SAME16B, 0),
    row("sha1c", 0x5e000000, 0xffe0fc00, C_CRYPTO_SHA3, 0, F_SHA2, {Fd, Fn, Vm}, QL_SHAUPT, 0),
    row("sha1p", 0x5e001000, 0xffe0fc00, C_CRYPTO_SHA3, 0, F_SHA2, {Fd, Fn, Vm}, QL_SHAUPT, 0),
    row("sha1m", 0x5e002000, 0xffe0fc00, C_CRYPTO_SHA3, 0, F_SHA2, {Fd, Fn, Vm}, QL_SHAUPT, 0),
    row("sha1su0", 0x5e003000, 0xffe0fc00, C_CRYPTO_SHA3, 0, F_SHA2, {Vd, Vn, Vm}, QL_V3SAME4S, 0),
    row("sha256h", 0x5e004000, 0xffe0fc00, C_CRYPTO_SHA3, 0, F_SHA2, {Fd, Fn, Vm}, QL_SHA256UPT, 0),
    row("sha256h2", 0x5e005000, 0xffe0fc00, C_CRYPTO_SHA3, 0, F_SHA2, {Fd, Fn, Vm}, QL_SHA256UPT, 0),
    row("sha256su1", 0x5e006000, 0xffe0fc00, C_CRYPTO_SHA3, 0, F_SHA2, {Vd, Vn, Vm}, QL_V3SAME4S, 0),
    row("sha1h", 0x5e280800, 0xfffffc00, C_CRYPTO_SHA2, 0, F_SHA2, {Fd, Fn}, QL_2SAMES, 0),
    row("sha1su1", 0x5e281800, 0xfffffc00, C_CRYPTO_SHA2, 0, F_SHA2, {Vd, Vn}, QL_V2SAME4S, 0),
    row("sha256su0", 0x5e282800, 0xfffffc00, C_CRYPTO_SHA2, 0, F_SHA2, {Vd, Vn}, QL_V2SAME4S, 0),
    // The pseudo branch spellings, never chosen when decoding.
    row("beq", 0x54000000, 0xff00001f, C_COND_BRANCH, 0, F_BASE, {ADDR_PCREL19}, QL_NONE, OPC_ALIAS | OPC_PSEUDO),
    row("bne", 0x54000001, 0xff00001f, C_COND_BRANCH, 0, F_BASE, {ADDR_PCREL19}, QL_NONE, OPC_ALIAS | OPC_PSEUDO),
    row("bcs", 0x54000002, 0xff00001f, C_COND_BRANCH, 0, F_BASE, {ADDR_PCREL19}, QL_NONE, OPC_ALIAS | OPC_PSEUDO),
    row("bcc", 0x54000003, 0xff00001f, C_COND_BRANCH, 0, F_BASE, {ADDR_PCREL19}, QL_NONE, OPC_ALIAS | OPC_PSEUDO),
    row("bmi", 0x54000004, 0xff00001f, C_COND_BRANCH, 0, F_BASE, {ADDR_PCREL19}, QL_NONE, OPC_ALIAS | OPC_PSEUDO),
    row("bpl", 0x54000005, 0xff00001f, C_COND_BRANCH, 0, F_BASE, {ADDR_PCREL19}, QL_NONE, OPC_ALIAS | OPC_PSEUDO),
    row("bvs", 0x54000006, 0xff00001f, C_COND_BRANCH, 0, F_BASE, {ADDR_PCREL19}, QL_NONE, OPC_ALIAS | OPC_PSEUDO),
    row("bvc", 0x54000007, 0xff00001f, C_COND_BRANCH, 0, F_BASE, {ADDR_PCREL19}, QL_NONE, OPC_ALIAS | OPC_PSEUDO),
    row("bhi", 0x54000008, 0xff00001f, C_COND_BRANCH, 0, F_BASE, {ADDR_PCREL19}, QL_NONE, OPC_ALIAS | OPC_PSEUDO),
    row("bls", 0x54000009, 0xff00001f, C_COND_BRANCH, 0, F_BASE, {ADDR_PCREL19}, QL_NONE, OPC_ALIAS | OPC_PSEUDO),
    row("bge", 0x5400000a, 0xff00001f, C_COND_BRANCH, 0, F_BASE, {ADDR_PCREL19}, QL_NONE, OPC_ALIAS | OPC_PSEUDO),
    row("blt", 0x5400000b, 0xff00001f, C_COND_BRANCH, 0, F_BASE, {ADDR_PCREL19}, QL_NONE, OPC_ALIAS | OPC_PSEUDO),
    row("bgt", 0x5400000c, 0xff00001f, C_COND_BRANCH, 0, F_BASE, {ADDR_PCREL19}, QL_NONE, OPC_ALIAS | OPC_PSEUDO),
    row("ble", 0x5400000d, 0xff00001f, C_COND_BRANCH, 0, F_BASE, {ADDR_PCREL19}, QL_NONE, OPC_ALIAS | OPC_PSEUDO),
    row("bhs", 0x54000002, 0xff00001f, C_COND_BRANCH, 0, F_BASE, {ADDR_PCREL19}, QL_NONE, OPC_ALIAS | OPC_PSEUDO),
    row("blo", 0x54000003, 0xff00001f, C_COND_BRANCH, 0, F_BASE, {ADDR_PCREL19}, QL_NONE, OPC_ALIAS | OPC_PSEUDO),
    // SVE and SVE2: the preferred aliases first, then every form in alphabetical order of mnemonic.
    sve("fmov", 0x2539c000, 0xff3fe000, C_SVE_HSD, 0, {Zd, SVE_FPIMM8}, sq("VU", "HSD"), OPC_ALIAS),
    sve("fmov", 0x0510c000, 0xff30e000, C_SVE_HSD, 0, {Zd, Pg4_16, SVE_FPIMM8}, sq("VMU", "HSD"), OPC_ALIAS, PRFX),
    sve("fmov", 0x2538c000, 0xff3fffe0, C_SVE_HSD, 0, {Zd, FPIMM0}, sq("VU", "HSD"), OPC_ALIAS | OPC_PSEUDO),
    sve("fmov", 0x05104000, 0xff3fffe0, C_SVE_HSD, 0, {Zd, Pg4_16, FPIMM0}, sq("VMU", "HSD"), OPC_ALIAS | OPC_PSEUDO, PRFX),
    sve("mov", 0x04603000, 0xffe0fc00, C_SVE_MISC, OP_MOV_Z_Z, {Zd, Zn}, sq("DD"), OPC_ALIAS | OPC_MISC),
    sve("mov", 0x0520c000, 0xff20c000, C_SVE_BHSD, OP_MOV_Z_P_Z, {Zd, Pg4_10, Zn}, sq("VMV", "BHSD"), OPC_ALIAS | OPC_MISC, PRFX),
    sve("mov", 0x05202000, 0xff20fc00, C_SVE_INDEX, OP_MOV_Z_V, {Zd, SVE_VZn}, sq("BB HH SS DD QQ"), OPC_ALIAS | OPC_MISC),
    sve("mov", 0x05202000, 0xff20fc00, C_SVE_INDEX, OP_MOV_Z_Zi, {Zd, SVE_Zn_INDEX}, sq("BB HH SS DD QQ"), OPC_ALIAS | OPC_MISC),
    sve("mov", 0x05203800, 0xff3ffc00, C_SVE_BHSD, 0, {Zd, Rn_SP}, sq("VR", "BHSD"), OPC_ALIAS),
    sve("mov", 0x0528a000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Rn_SP}, sq("VMR", "BHSD"), OPC_ALIAS, PRFX),
    sve("mov", 0x05208000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, SVE_Vn}, sq("VMV", "BHSD"), OPC_ALIAS, PRFX),
    sve("mov", 0x2538c000, 0xff3fc000, C_SVE_BHSD, 0, {Zd, SVE_ASIMM}, sq("VU", "BHSD"), OPC_ALIAS),
    sve("mov", 0x05100000, 0xff308000, C_SVE_CPY, 0, {Zd, Pg4_16, SVE_ASIMM}, sq("BZU BMU HZU HMU SZU SMU DZU DMU"), OPC_ALIAS, PRFX),
    sve("mov", 0x05c00000, 0xfffc0000, C_SVE_LIMM, 0, {Zd, SVE_LIMM_MOV}, sq("VU", "BHSD"), OPC_ALIAS),
    sve("mov", 0x25804000, 0xfff0c210, C_SVE_MISC, OP_MOV_P_P, {Pd, Pn}, sq("BB"), OPC_ALIAS | OPC_MISC),
    sve("mov", 0x25004210, 0xfff0c210, C_SVE_MISC, OP_MOV_P_P_M, {Pd, Pg4_10, Pn}, sq("BMB"), OPC_ALIAS | OPC_MISC),
    sve("mov", 0x25004000, 0xfff0c210, C_SVE_MISC, OP_MOV_P_P_Z, {Pd, Pg4_10, Pn}, sq("BZB"), OPC_ALIAS | OPC_MISC),
    sve("movs", 0x25c04000, 0xfff0c210, C_SVE_MISC, OP_MOVS_P_P, {Pd, Pn}, sq("BB"), OPC_ALIAS | OPC_MISC),
    sve("movs", 0x25404000, 0xfff0c210, C_SVE_MISC, OP_MOVS_P_P_Z, {Pd, Pg4_10, Pn}, sq("BZB"), OPC_ALIAS | OPC_MISC),
    sve("not", 0x25004200, 0xfff0c210, C_SVE_MISC, OP_NOT_P_P_P_Z, {Pd, Pg4_10, Pn}, sq("BZB"), OPC_ALIAS | OPC_MISC),
    sve("nots", 0x25404200, 0xfff0c210, C_SVE_MISC, OP_NOTS_P_P_P_Z, {Pd, Pg4_10, Pn}, sq("BZB"), OPC_ALIAS | OPC_MISC),
    sve("abs", 0x0416a000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zn}, sq("VMV", "BHSD"), 0, PRFX),
    sve2("adclb", 0x4500d000, 0xffa0fc00, C_SVE_SD, 0, {Zd, Zn, Zm_16}, sq("VVV", "SD"), 0, PRFX),
    sve2("adclt", 0x4500d400, 0xffa0fc00, C_SVE_SD, 0, {Zd, Zn, Zm_16}, sq("VVV", "SD"), 0, PRFX),
    sve("add", 0x04000000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("add", 0x04200000, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    sve("add", 0x2520c000, 0xff3fc000, C_SVE_BHSD, 0, {Zd, Zd, SVE_AIMM}, sq("VVU", "BHSD"), 0, PRFX, 1),
    sve2("addhnb", 0x45206000, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("BHH HSS SDD"), 0),
    sve2("addhnt", 0x45206400, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("BHH HSS SDD"), 0),
    sve2("addp", 0x4411a000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("addpl", 0x04605000, 0xffe0f800, C_SVE_MISC, 0, {Rd_SP, SVE_Rn_SP, SVE_SIMM6}, sq("XXU"), 0),
    sve("addvl", 0x04205000, 0xffe0f800, C_SVE_MISC, 0, {Rd_SP, SVE_Rn_SP, SVE_SIMM6}, sq("XXU"), 0),
    sve("adr", 0x0420a000, 0xffe0f000, C_SVE_MISC, 0, {Zd, SVE_ADDR_ZZ_SXTW}, sq("DD"), 0),
    sve("adr", 0x0460a000, 0xffe0f000, C_SVE_MISC, 0, {Zd, SVE_ADDR_ZZ_UXTW}, sq("DD"), 0),
    sve("adr", 0x04a0a000, 0xffa0f000, C_SVE_SD, 0, {Zd, SVE_ADDR_ZZ_LSL}, sq("VV", "SD"), 0),
    sve("and", 0x041a0000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("and", 0x04203000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("DDD"), 0),
    sve("and", 0x05800000, 0xfffc0000, C_SVE_LIMM, 0, {Zd, Zd, SVE_LIMM}, sq("VVU", "BHSD"), OPC_HAS_ALIAS, PRFX, 1),
    sve("and", 0x25004000, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BZBB"), OPC_HAS_ALIAS),
    sve("ands", 0x25404000, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BZBB"), OPC_HAS_ALIAS),
    sve("andv", 0x041a2000, 0xff3fe000, C_SVE_BHSD, 0, {SVE_Vd, Pg3, Zn}, sq("VUV", "BHSD"), 0),
    sve("asr", 0x04008000, 0xff3fe000, C_SVE_SHIFT_PRED, 0, {Zd, Pg3, Zd, SVE_SHRIMM_PRED}, sq("VMVU", "BHSD"), 0, PRFX, 2),
    sve("asr", 0x04108000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("asr", 0x04188000, 0xff3fe000, C_SVE_BHS, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVD", "BHS"), 0, PRFX, 2),
    sve("asr", 0x04208000, 0xff20fc00, C_SVE_BHS, 0, {Zd, Zn, Zm_16}, sq("VVD", "BHS"), 0),
    sve("asr", 0x04209000, 0xff20fc00, C_SVE_SHIFT_UNPRED, 0, {Zd, Zn, SVE_SHRIMM_UNPRED}, sq("VVU", "BHSD"), 0),
    sve("asrd", 0x04048000, 0xff3fe000, C_SVE_SHIFT_PRED, 0, {Zd, Pg3, Zd, SVE_SHRIMM_PRED}, sq("VMVU", "BHSD"), 0, PRFX, 2),
    sve("asrr", 0x04148000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("bcax", 0x04603800, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zd, Zm_16, Zn}, sq("DDDD"), 0, PRFX, 1),
    sve("bic", 0x041b0000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("bic", 0x04e03000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("DDD"), 0),
    sve("bic", 0x05800000, 0xfffc0000, C_SVE_LIMM, 0, {Zd, Zd, SVE_INV_LIMM}, sq("VVU", "BHSD"), OPC_ALIAS | OPC_PSEUDO, 0, 1),
    sve("bic", 0x25004010, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BZBB"), 0),
    sve("bics", 0x25404010, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BZBB"), 0),
    sve("brka", 0x25104000, 0xffffc200, C_SVE_PRED_ZM, 0, {Pd, Pg4_10, Pn}, sq("BZB BMB"), 0),
    sve("brkas", 0x25504000, 0xffffc210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn}, sq("BZB"), 0),
    sve("brkb", 0x25904000, 0xffffc200, C_SVE_PRED_ZM, 0, {Pd, Pg4_10, Pn}, sq("BZB BMB"), 0),
    sve("brkbs", 0x25d04000, 0xffffc210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn}, sq("BZB"), 0),
    sve("brkn", 0x25184000, 0xffffc210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pd}, sq("BZBB"), 0, 0, 3),
    sve("brkns", 0x25584000, 0xffffc210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pd}, sq("BZBB"), 0, 0, 3),
    sve("brkpa", 0x2500c000, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BZBB"), 0),
    sve("brkpas", 0x2540c000, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BZBB"), 0),
    sve("brkpb", 0x2500c010, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BZBB"), 0),
    sve("brkpbs", 0x2540c010, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BZBB"), 0),
    sve2("bsl", 0x04203c00, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zd, Zm_16, Zn}, sq("DDDD"), 0, PRFX, 1),
    sve2("bsl1n", 0x04603c00, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zd, Zm_16, Zn}, sq("DDDD"), 0, PRFX, 1),
    sve2("bsl2n", 0x04a03c00, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zd, Zm_16, Zn}, sq("DDDD"), 0, PRFX, 1),
    sve2("cadd", 0x4500d800, 0xff3ff800, C_SVE_BHSD, 0, {Zd, Zd, Zm_5, SVE_IMM_ROT3}, sq("VVVU", "BHSD"), 0, PRFX, 1),
    sve2("cdot", 0x44801000, 0xffa0f000, C_SVE_SD, 0, {Zd, Zn, Zm_16, SVE_IMM_ROT2}, sq("SBBU DHHU"), 0, PRFX),
    sve2("cdot", 0x44a04000, 0xffe0f000, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX, SVE_IMM_ROT2}, sq("SBBU"), 0, PRFX),
    sve2("cdot", 0x44e04000, 0xffe0f000, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_INDEX, SVE_IMM_ROT2}, sq("DHHU"), 0, PRFX),
    sve("clasta", 0x05288000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VUVV", "BHSD"), 0, PRFX, 2),
    sve("clasta", 0x052a8000, 0xff3fe000, C_SVE_BHSD, 0, {SVE_Vd, Pg3, SVE_Vd, Zm_5}, sq("VUVV", "BHSD"), 0, 0, 2),
    sve("clasta", 0x0530a000, 0xff3fe000, C_SVE_BHSD, 0, {Rd, Pg3, Rd, Zm_5}, sq("RURV", "BHSD"), 0, 0, 2),
    sve("clastb", 0x05298000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VUVV", "BHSD"), 0, PRFX, 2),
    sve("clastb", 0x052b8000, 0xff3fe000, C_SVE_BHSD, 0, {SVE_Vd, Pg3, SVE_Vd, Zm_5}, sq("VUVV", "BHSD"), 0, 0, 2),
    sve("clastb", 0x0531a000, 0xff3fe000, C_SVE_BHSD, 0, {Rd, Pg3, Rd, Zm_5}, sq("RURV", "BHSD"), 0, 0, 2),
    sve("cls", 0x0418a000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zn}, sq("VMV", "BHSD"), 0, PRFX),
    sve("clz", 0x0419a000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zn}, sq("VMV", "BHSD"), 0, PRFX),
    sve2("cmla", 0x44002000, 0xff20f000, C_SVE_BHSD, 0, {Zd, Zn, Zm_16, SVE_IMM_ROT2}, sq("VVVU", "BHSD"), 0, PRFX),
    sve2("cmla", 0x44a06000, 0xffe0f000, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX, SVE_IMM_ROT2}, sq("HHHU"), 0, PRFX),
    sve2("cmla", 0x44e06000, 0xffe0f000, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_INDEX, SVE_IMM_ROT2}, sq("SSSU"), 0, PRFX),
    sve("cmpeq", 0x2400a000, 0xff20e010, C_SVE_BHSD, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVV", "BHSD"), 0),
    sve("cmpeq", 0x24002000, 0xff20e010, C_SVE_BHS, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVD", "BHS"), 0),
    sve("cmpeq", 0x25008000, 0xff20e010, C_SVE_BHSD, 0, {Pd, Pg3, Zn, SVE_SIMM5B}, sq("VZVU", "BHSD"), 0),
    sve("cmpge", 0x24008000, 0xff20e010, C_SVE_BHSD, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVV", "BHSD"), OPC_HAS_ALIAS),
    sve("cmpge", 0x24004000, 0xff20e010, C_SVE_BHS, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVD", "BHS"), 0),
    sve("cmpge", 0x25000000, 0xff20e010, C_SVE_BHSD, 0, {Pd, Pg3, Zn, SVE_SIMM5B}, sq("VZVU", "BHSD"), 0),
    sve("cmpgt", 0x24008010, 0xff20e010, C_SVE_BHSD, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVV", "BHSD"), OPC_HAS_ALIAS),
    sve("cmpgt", 0x24004010, 0xff20e010, C_SVE_BHS, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVD", "BHS"), 0),
    sve("cmpgt", 0x25000010, 0xff20e010, C_SVE_BHSD, 0, {Pd, Pg3, Zn, SVE_SIMM5B}, sq("VZVU", "BHSD"), 0),
    sve("cmphi", 0x24000010, 0xff20e010, C_SVE_BHSD, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVV", "BHSD"), OPC_HAS_ALIAS),
    sve("cmphi", 0x2400c010, 0xff20e010, C_SVE_BHS, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVD", "BHS"), 0),
    sve("cmphi", 0x24200010, 0xff202010, C_SVE_BHSD, 0, {Pd, Pg3, Zn, SVE_UIMM7}, sq("VZVU", "BHSD"), 0),
    sve("cmphs", 0x24000000, 0xff20e010, C_SVE_BHSD, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVV", "BHSD"), OPC_HAS_ALIAS),
    sve("cmphs", 0x2400c000, 0xff20e010, C_SVE_BHS, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVD", "BHS"), 0),
    sve("cmphs", 0x24200000, 0xff202010, C_SVE_BHSD, 0, {Pd, Pg3, Zn, SVE_UIMM7}, sq("VZVU", "BHSD"), 0),
    sve("cmple", 0x24008000, 0xff20e010, C_SVE_BHSD, 0, {Pd, Pg3, Zm_16, Zn}, sq("VZVV", "BHSD"), OPC_ALIAS | OPC_PSEUDO),
    sve("cmple", 0x24006010, 0xff20e010, C_SVE_BHS, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVD", "BHS"), 0),
    sve("cmple", 0x25002010, 0xff20e010, C_SVE_BHSD, 0, {Pd, Pg3, Zn, SVE_SIMM5B}, sq("VZVU", "BHSD"), 0),
    sve("cmplo", 0x24000010, 0xff20e010, C_SVE_BHSD, 0, {Pd, Pg3, Zm_16, Zn}, sq("VZVV", "BHSD"), OPC_ALIAS | OPC_PSEUDO),
    sve("cmplo", 0x2400e000, 0xff20e010, C_SVE_BHS, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVD", "BHS"), 0),
    sve("cmplo", 0x24202000, 0xff202010, C_SVE_BHSD, 0, {Pd, Pg3, Zn, SVE_UIMM7}, sq("VZVU", "BHSD"), 0),
    sve("cmpls", 0x24000000, 0xff20e010, C_SVE_BHSD, 0, {Pd, Pg3, Zm_16, Zn}, sq("VZVV", "BHSD"), OPC_ALIAS | OPC_PSEUDO),
    sve("cmpls", 0x2400e010, 0xff20e010, C_SVE_BHS, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVD", "BHS"), 0),
    sve("cmpls", 0x24202010, 0xff202010, C_SVE_BHSD, 0, {Pd, Pg3, Zn, SVE_UIMM7}, sq("VZVU", "BHSD"), 0),
    sve("cmplt", 0x24008010, 0xff20e010, C_SVE_BHSD, 0, {Pd, Pg3, Zm_16, Zn}, sq("VZVV", "BHSD"), OPC_ALIAS | OPC_PSEUDO),
    sve("cmplt", 0x24006000, 0xff20e010, C_SVE_BHS, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVD", "BHS"), 0),
    sve("cmplt", 0x25002000, 0xff20e010, C_SVE_BHSD, 0, {Pd, Pg3, Zn, SVE_SIMM5B}, sq("VZVU", "BHSD"), 0),
    sve("cmpne", 0x2400a010, 0xff20e010, C_SVE_BHSD, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVV", "BHSD"), 0),
    sve("cmpne", 0x24002010, 0xff20e010, C_SVE_BHS, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVD", "BHS"), 0),
    sve("cmpne", 0x25008010, 0xff20e010, C_SVE_BHSD, 0, {Pd, Pg3, Zn, SVE_SIMM5B}, sq("VZVU", "BHSD"), 0),
    sve("cnot", 0x041ba000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zn}, sq("VMV", "BHSD"), 0, PRFX),
    sve("cnt", 0x041aa000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zn}, sq("VMV", "BHSD"), 0, PRFX),
    sve("cntb", 0x0420e000, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("cntd", 0x04e0e000, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("cnth", 0x0460e000, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("cntp", 0x25208000, 0xff3fc200, C_SVE_BHSD, 0, {Rd, Pg4_10, Pn}, sq("XUV", "BHSD"), 0),
    sve("cntw", 0x04a0e000, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("compact", 0x05a18000, 0xffbfe000, C_SVE_SD, 0, {Zd, Pg3, Zn}, sq("VUV", "SD"), 0),
    sve("cpy", 0x05100000, 0xff308000, C_SVE_CPY, 0, {Zd, Pg4_16, SVE_ASIMM}, sq("BZU BMU HZU HMU SZU SMU DZU DMU"), OPC_HAS_ALIAS, PRFX),
    sve("cpy", 0x05208000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, SVE_Vn}, sq("VMV", "BHSD"), OPC_HAS_ALIAS, PRFX),
    sve("cpy", 0x0528a000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Rn_SP}, sq("VMR", "BHSD"), OPC_HAS_ALIAS, PRFX),
    sve("ctermeq", 0x25a02000, 0xffa0fc1f, C_SVE_SD, 0, {Rn, Rm}, sq("WW XX"), 0),
    sve("ctermne", 0x25a02010, 0xffa0fc1f, C_SVE_SD, 0, {Rn, Rm}, sq("WW XX"), 0),
    sve("decb", 0x0430e400, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("decd", 0x04f0c400, 0xfff0fc00, C_SVE_MISC, 0, {Zd, SVE_PATTERN_SCALED}, sq("DU"), opc_optional(1, 31), PRFX),
    sve("decd", 0x04f0e400, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("dech", 0x0470c400, 0xfff0fc00, C_SVE_MISC, 0, {Zd, SVE_PATTERN_SCALED}, sq("HU"), opc_optional(1, 31), PRFX),
    sve("dech", 0x0470e400, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("decp", 0x252d8000, 0xff3ffe00, C_SVE_HSD, 0, {Zd, Pg4_5}, sq("VV", "HSD"), 0, PRFX),
    sve("decp", 0x252d8800, 0xff3ffe00, C_SVE_BHSD, 0, {Rd, Pg4_5}, sq("XV", "BHSD"), 0),
    sve("decw", 0x04b0c400, 0xfff0fc00, C_SVE_MISC, 0, {Zd, SVE_PATTERN_SCALED}, sq("SU"), opc_optional(1, 31), PRFX),
    sve("decw", 0x04b0e400, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("dup", 0x05203800, 0xff3ffc00, C_SVE_BHSD, 0, {Zd, Rn_SP}, sq("VR", "BHSD"), OPC_HAS_ALIAS),
    sve("dup", 0x05202000, 0xff20fc00, C_SVE_INDEX, 0, {Zd, SVE_Zn_INDEX}, sq("BB HH SS DD QQ"), OPC_HAS_ALIAS),
    sve("dup", 0x2538c000, 0xff3fc000, C_SVE_BHSD, 0, {Zd, SVE_ASIMM}, sq("VU", "BHSD"), OPC_HAS_ALIAS),
    sve("dupm", 0x05c00000, 0xfffc0000, C_SVE_LIMM, 0, {Zd, SVE_LIMM}, sq("VU", "BHSD"), OPC_HAS_ALIAS),
    sve("eon", 0x05400000, 0xfffc0000, C_SVE_LIMM, 0, {Zd, Zd, SVE_INV_LIMM}, sq("VVU", "BHSD"), OPC_ALIAS | OPC_PSEUDO, 0, 1),
    sve("eor", 0x04190000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("eor", 0x04a03000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("DDD"), 0),
    sve("eor", 0x05400000, 0xfffc0000, C_SVE_LIMM, 0, {Zd, Zd, SVE_LIMM}, sq("VVU", "BHSD"), OPC_HAS_ALIAS, PRFX, 1),
    sve("eor", 0x25004200, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BZBB"), OPC_HAS_ALIAS),
    sve2("eor3", 0x04203800, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zd, Zm_16, Zn}, sq("DDDD"), 0, PRFX, 1),
    sve2("eorbt", 0x45009000, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0, PRFX),
    sve("eors", 0x25404200, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BZBB"), OPC_HAS_ALIAS),
    sve2("eortb", 0x45009400, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0, PRFX),
    sve("eorv", 0x04192000, 0xff3fe000, C_SVE_BHSD, 0, {SVE_Vd, Pg3, Zn}, sq("VUV", "BHSD"), 0),
    sve("ext", 0x05200000, 0xffe0e000, C_SVE_MISC, 0, {Zd, Zd, Zm_5, SVE_UIMM8_53}, sq("BBBU"), 0, PRFX, 1),
    sve2("ext", 0x05600000, 0xffe0e000, C_SVE_MISC, 0, {Zd, SVE_ZnxN, SVE_UIMM8_53}, sq("BBU"), opc_od(2)),
    sve("fabd", 0x65088000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "HSD"), 0, PRFX, 2),
    sve("fabs", 0x041ca000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zn}, sq("VMV", "HSD"), 0, PRFX),
    sve("facge", 0x6500c010, 0xff20e010, C_SVE_HSD, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVV", "HSD"), OPC_HAS_ALIAS),
    sve("facgt", 0x6500e010, 0xff20e010, C_SVE_HSD, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVV", "HSD"), OPC_HAS_ALIAS),
    sve("facle", 0x6500c010, 0xff20e010, C_SVE_HSD, 0, {Pd, Pg3, Zm_16, Zn}, sq("VZVV", "HSD"), OPC_ALIAS | OPC_PSEUDO),
    sve("faclt", 0x6500e010, 0xff20e010, C_SVE_HSD, 0, {Pd, Pg3, Zm_16, Zn}, sq("VZVV", "HSD"), OPC_ALIAS | OPC_PSEUDO),
    sve("fadd", 0x65000000, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "HSD"), 0),
    sve("fadd", 0x65008000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "HSD"), 0, PRFX, 2),
    sve("fadd", 0x65188000, 0xff3fe3c0, C_SVE_HSD, 0, {Zd, Pg3, Zd, SVE_I1_HALF_ONE}, sq("VMVU", "HSD"), 0, PRFX, 2),
    sve("fadda", 0x65182000, 0xff3fe000, C_SVE_HSD, 0, {SVE_Vd, Pg3, SVE_Vd, Zm_5}, sq("VUVV", "HSD"), 0, 0, 2),
    sve2("faddp", 0x64108000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "HSD"), 0, PRFX, 2),
    sve("faddv", 0x65002000, 0xff3fe000, C_SVE_HSD, 0, {SVE_Vd, Pg3, Zn}, sq("VUV", "HSD"), 0),
    sve("fcadd", 0x64008000, 0xff3ee000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5, SVE_IMM_ROT1}, sq("VMVVU", "HSD"), 0, PRFX, 2),
    sve("fcmeq", 0x65122000, 0xff3fe010, C_SVE_HSD, 0, {Pd, Pg3, Zn, FPIMM0}, sq("VZVU", "HSD"), 0),
    sve("fcmeq", 0x65006000, 0xff20e010, C_SVE_HSD, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVV", "HSD"), 0),
    sve("fcmge", 0x65102000, 0xff3fe010, C_SVE_HSD, 0, {Pd, Pg3, Zn, FPIMM0}, sq("VZVU", "HSD"), 0),
    sve("fcmge", 0x65004000, 0xff20e010, C_SVE_HSD, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVV", "HSD"), OPC_HAS_ALIAS),
    sve("fcmgt", 0x65102010, 0xff3fe010, C_SVE_HSD, 0, {Pd, Pg3, Zn, FPIMM0}, sq("VZVU", "HSD"), 0),
    sve("fcmgt", 0x65004010, 0xff20e010, C_SVE_HSD, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVV", "HSD"), OPC_HAS_ALIAS),
    sve("fcmla", 0x64000000, 0xff208000, C_SVE_HSD, 0, {Zd, Pg3, Zn, Zm_16, IMM_ROT2}, sq("VMVVU", "HSD"), 0, PRFX),
    sve("fcmla", 0x64a01000, 0xffe0f000, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX, SVE_IMM_ROT2}, sq("HHHU"), 0, PRFX),
    sve("fcmla", 0x64e01000, 0xffe0f000, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_INDEX, SVE_IMM_ROT2}, sq("SSSU"), 0, PRFX),
    sve("fcmle", 0x65112010, 0xff3fe010, C_SVE_HSD, 0, {Pd, Pg3, Zn, FPIMM0}, sq("VZVU", "HSD"), 0),
    sve("fcmle", 0x65004000, 0xff20e010, C_SVE_HSD, 0, {Pd, Pg3, Zm_16, Zn}, sq("VZVV", "HSD"), OPC_ALIAS | OPC_PSEUDO),
    sve("fcmlt", 0x65112000, 0xff3fe010, C_SVE_HSD, 0, {Pd, Pg3, Zn, FPIMM0}, sq("VZVU", "HSD"), 0),
    sve("fcmlt", 0x65004010, 0xff20e010, C_SVE_HSD, 0, {Pd, Pg3, Zm_16, Zn}, sq("VZVV", "HSD"), OPC_ALIAS | OPC_PSEUDO),
    sve("fcmne", 0x65132000, 0xff3fe010, C_SVE_HSD, 0, {Pd, Pg3, Zn, FPIMM0}, sq("VZVU", "HSD"), 0),
    sve("fcmne", 0x65006010, 0xff20e010, C_SVE_HSD, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVV", "HSD"), 0),
    sve("fcmuo", 0x6500c000, 0xff20e010, C_SVE_HSD, 0, {Pd, Pg3, Zn, Zm_16}, sq("VZVV", "HSD"), 0),
    sve("fcpy", 0x0510c000, 0xff30e000, C_SVE_HSD, 0, {Zd, Pg4_16, SVE_FPIMM8}, sq("VMU", "HSD"), OPC_HAS_ALIAS, PRFX),
    sve("fcvt", 0x6588a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("HMS"), 0, PRFX_MAX),
    sve("fcvt", 0x6589a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("SMH"), 0, PRFX_MAX),
    sve("fcvt", 0x65c8a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("HMD"), 0, PRFX_MAX),
    sve("fcvt", 0x65c9a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("DMH"), 0, PRFX_MAX),
    sve("fcvt", 0x65caa000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("SMD"), 0, PRFX_MAX),
    sve("fcvt", 0x65cba000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("DMS"), 0, PRFX_MAX),
    sve2("fcvtlt", 0x6489a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("SMH"), 0),
    sve2("fcvtlt", 0x64cba000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("DMS"), 0),
    sve2("fcvtnt", 0x6488a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("HMS"), 0),
    sve2("fcvtnt", 0x64caa000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("SMD"), 0),
    sve2("fcvtx", 0x650aa000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("SMD"), 0, PRFX_MAX),
    sve2("fcvtxnt", 0x640aa000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("SMD"), 0),
    sve("fcvtzs", 0x655aa000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("HMH"), 0, PRFX_MAX),
    sve("fcvtzs", 0x655ca000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("SMH"), 0, PRFX_MAX),
    sve("fcvtzs", 0x655ea000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("DMH"), 0, PRFX_MAX),
    sve("fcvtzs", 0x659ca000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("SMS"), 0, PRFX_MAX),
    sve("fcvtzs", 0x65d8a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("SMD"), 0, PRFX_MAX),
    sve("fcvtzs", 0x65dca000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("DMS"), 0, PRFX_MAX),
    sve("fcvtzs", 0x65dea000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("DMD"), 0, PRFX_MAX),
    sve("fcvtzu", 0x655ba000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("HMH"), 0, PRFX_MAX),
    sve("fcvtzu", 0x655da000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("SMH"), 0, PRFX_MAX),
    sve("fcvtzu", 0x655fa000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("DMH"), 0, PRFX_MAX),
    sve("fcvtzu", 0x659da000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("SMS"), 0, PRFX_MAX),
    sve("fcvtzu", 0x65d9a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("SMD"), 0, PRFX_MAX),
    sve("fcvtzu", 0x65dda000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("DMS"), 0, PRFX_MAX),
    sve("fcvtzu", 0x65dfa000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("DMD"), 0, PRFX_MAX),
    sve("fdiv", 0x650d8000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "HSD"), 0, PRFX, 2),
    sve("fdivr", 0x650c8000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "HSD"), 0, PRFX, 2),
    sve("fdup", 0x2539c000, 0xff3fe000, C_SVE_HSD, 0, {Zd, SVE_FPIMM8}, sq("VU", "HSD"), OPC_HAS_ALIAS),
    sve("fexpa", 0x0420b800, 0xff3ffc00, C_SVE_HSD, 0, {Zd, Zn}, sq("VV", "HSD"), 0),
    sve2("flogb", 0x6518a000, 0xfff9e000, C_SVE_HSD2, 0, {Zd, Pg3, Zn}, sq("HMH SMS DMD"), 0, PRFX),
    sve("fmad", 0x65208000, 0xff20e000, C_SVE_HSD, 0, {Zd, Pg3, Zm_5, Za_16}, sq("VMVV", "HSD"), 0, PRFX),
    sve("fmax", 0x65068000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "HSD"), 0, PRFX, 2),
    sve("fmax", 0x651e8000, 0xff3fe3c0, C_SVE_HSD, 0, {Zd, Pg3, Zd, SVE_I1_ZERO_ONE}, sq("VMVU", "HSD"), 0, PRFX, 2),
    sve("fmaxnm", 0x65048000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "HSD"), 0, PRFX, 2),
    sve("fmaxnm", 0x651c8000, 0xff3fe3c0, C_SVE_HSD, 0, {Zd, Pg3, Zd, SVE_I1_ZERO_ONE}, sq("VMVU", "HSD"), 0, PRFX, 2),
    sve2("fmaxnmp", 0x64148000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "HSD"), 0, PRFX, 2),
    sve("fmaxnmv", 0x65042000, 0xff3fe000, C_SVE_HSD, 0, {SVE_Vd, Pg3, Zn}, sq("VUV", "HSD"), 0),
    sve2("fmaxp", 0x64168000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "HSD"), 0, PRFX, 2),
    sve("fmaxv", 0x65062000, 0xff3fe000, C_SVE_HSD, 0, {SVE_Vd, Pg3, Zn}, sq("VUV", "HSD"), 0),
    sve("fmin", 0x65078000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "HSD"), 0, PRFX, 2),
    sve("fmin", 0x651f8000, 0xff3fe3c0, C_SVE_HSD, 0, {Zd, Pg3, Zd, SVE_I1_ZERO_ONE}, sq("VMVU", "HSD"), 0, PRFX, 2),
    sve("fminnm", 0x65058000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "HSD"), 0, PRFX, 2),
    sve("fminnm", 0x651d8000, 0xff3fe3c0, C_SVE_HSD, 0, {Zd, Pg3, Zd, SVE_I1_ZERO_ONE}, sq("VMVU", "HSD"), 0, PRFX, 2),
    sve2("fminnmp", 0x64158000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "HSD"), 0, PRFX, 2),
    sve("fminnmv", 0x65052000, 0xff3fe000, C_SVE_HSD, 0, {SVE_Vd, Pg3, Zn}, sq("VUV", "HSD"), 0),
    sve2("fminp", 0x64178000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "HSD"), 0, PRFX, 2),
    sve("fminv", 0x65072000, 0xff3fe000, C_SVE_HSD, 0, {SVE_Vd, Pg3, Zn}, sq("VUV", "HSD"), 0),
    sve("fmla", 0x65200000, 0xff20e000, C_SVE_HSD, 0, {Zd, Pg3, Zn, Zm_16}, sq("VMVV", "HSD"), 0, PRFX),
    sve("fmla", 0x64200000, 0xffa0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_22_INDEX}, sq("HHH"), 0, PRFX),
    sve("fmla", 0x64a00000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX}, sq("SSS"), 0, PRFX),
    sve("fmla", 0x64e00000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_INDEX}, sq("DDD"), 0, PRFX),
    sve2("fmlalb", 0x64a08000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("SHH"), 0, PRFX),
    sve2("fmlalb", 0x64a04000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0, PRFX),
    sve2("fmlalt", 0x64a08400, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("SHH"), 0, PRFX),
    sve2("fmlalt", 0x64a04400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0, PRFX),
    sve("fmls", 0x65202000, 0xff20e000, C_SVE_HSD, 0, {Zd, Pg3, Zn, Zm_16}, sq("VMVV", "HSD"), 0, PRFX),
    sve("fmls", 0x64200400, 0xffa0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_22_INDEX}, sq("HHH"), 0, PRFX),
    sve("fmls", 0x64a00400, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX}, sq("SSS"), 0, PRFX),
    sve("fmls", 0x64e00400, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_INDEX}, sq("DDD"), 0, PRFX),
    sve2("fmlslb", 0x64a0a000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("SHH"), 0, PRFX),
    sve2("fmlslb", 0x64a06000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0, PRFX),
    sve2("fmlslt", 0x64a0a400, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("SHH"), 0, PRFX),
    sve2("fmlslt", 0x64a06400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0, PRFX),
    sve("fmsb", 0x6520a000, 0xff20e000, C_SVE_HSD, 0, {Zd, Pg3, Zm_5, Za_16}, sq("VMVV", "HSD"), 0, PRFX),
    sve("fmul", 0x65000800, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "HSD"), 0),
    sve("fmul", 0x65028000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "HSD"), 0, PRFX, 2),
    sve("fmul", 0x651a8000, 0xff3fe3c0, C_SVE_HSD, 0, {Zd, Pg3, Zd, SVE_I1_HALF_TWO}, sq("VMVU", "HSD"), 0, PRFX, 2),
    sve("fmul", 0x64202000, 0xffa0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_22_INDEX}, sq("HHH"), 0),
    sve("fmul", 0x64a02000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX}, sq("SSS"), 0),
    sve("fmul", 0x64e02000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_INDEX}, sq("DDD"), 0),
    sve("fmulx", 0x650a8000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "HSD"), 0, PRFX, 2),
    sve("fneg", 0x041da000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zn}, sq("VMV", "HSD"), 0, PRFX),
    sve("fnmad", 0x6520c000, 0xff20e000, C_SVE_HSD, 0, {Zd, Pg3, Zm_5, Za_16}, sq("VMVV", "HSD"), 0, PRFX),
    sve("fnmla", 0x65204000, 0xff20e000, C_SVE_HSD, 0, {Zd, Pg3, Zn, Zm_16}, sq("VMVV", "HSD"), 0, PRFX),
    sve("fnmls", 0x65206000, 0xff20e000, C_SVE_HSD, 0, {Zd, Pg3, Zn, Zm_16}, sq("VMVV", "HSD"), 0, PRFX),
    sve("fnmsb", 0x6520e000, 0xff20e000, C_SVE_HSD, 0, {Zd, Pg3, Zm_5, Za_16}, sq("VMVV", "HSD"), 0, PRFX),
    sve("frecpe", 0x650e3000, 0xff3ffc00, C_SVE_HSD, 0, {Zd, Zn}, sq("VV", "HSD"), 0),
    sve("frecps", 0x65001800, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "HSD"), 0),
    sve("frecpx", 0x650ca000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zn}, sq("VMV", "HSD"), 0, PRFX),
    sve("frinta", 0x6504a000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zn}, sq("VMV", "HSD"), 0, PRFX),
    sve("frinti", 0x6507a000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zn}, sq("VMV", "HSD"), 0, PRFX),
    sve("frintm", 0x6502a000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zn}, sq("VMV", "HSD"), 0, PRFX),
    sve("frintn", 0x6500a000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zn}, sq("VMV", "HSD"), 0, PRFX),
    sve("frintp", 0x6501a000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zn}, sq("VMV", "HSD"), 0, PRFX),
    sve("frintx", 0x6506a000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zn}, sq("VMV", "HSD"), 0, PRFX),
    sve("frintz", 0x6503a000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zn}, sq("VMV", "HSD"), 0, PRFX),
    sve("frsqrte", 0x650f3000, 0xff3ffc00, C_SVE_HSD, 0, {Zd, Zn}, sq("VV", "HSD"), 0),
    sve("frsqrts", 0x65001c00, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "HSD"), 0),
    sve("fscale", 0x65098000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "HSD"), 0, PRFX, 2),
    sve("fsqrt", 0x650da000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zn}, sq("VMV", "HSD"), 0, PRFX),
    sve("fsub", 0x65000400, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "HSD"), 0),
    sve("fsub", 0x65018000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "HSD"), 0, PRFX, 2),
    sve("fsub", 0x65198000, 0xff3fe3c0, C_SVE_HSD, 0, {Zd, Pg3, Zd, SVE_I1_HALF_ONE}, sq("VMVU", "HSD"), 0, PRFX, 2),
    sve("fsubr", 0x65038000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "HSD"), 0, PRFX, 2),
    sve("fsubr", 0x651b8000, 0xff3fe3c0, C_SVE_HSD, 0, {Zd, Pg3, Zd, SVE_I1_HALF_ONE}, sq("VMVU", "HSD"), 0, PRFX, 2),
    sve("ftmad", 0x65108000, 0xff38fc00, C_SVE_HSD, 0, {Zd, Zd, Zm_5, SVE_UIMM3}, sq("VVVU", "HSD"), 0, PRFX, 1),
    sve("ftsmul", 0x65000c00, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "HSD"), 0),
    sve("ftssel", 0x0420b000, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "HSD"), 0),
    sve2("histcnt", 0x45a0c000, 0xffa0e000, C_SVE_SD, 0, {Zd, Pg3, Zn, Zm_16}, sq("VZVV", "SD"), 0),
    sve2("histseg", 0x4520a000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("BBB"), 0),
    sve("incb", 0x0430e000, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("incd", 0x04f0c000, 0xfff0fc00, C_SVE_MISC, 0, {Zd, SVE_PATTERN_SCALED}, sq("DU"), opc_optional(1, 31), PRFX),
    sve("incd", 0x04f0e000, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("inch", 0x0470c000, 0xfff0fc00, C_SVE_MISC, 0, {Zd, SVE_PATTERN_SCALED}, sq("HU"), opc_optional(1, 31), PRFX),
    sve("inch", 0x0470e000, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("incp", 0x252c8000, 0xff3ffe00, C_SVE_HSD, 0, {Zd, Pg4_5}, sq("VV", "HSD"), 0, PRFX),
    sve("incp", 0x252c8800, 0xff3ffe00, C_SVE_BHSD, 0, {Rd, Pg4_5}, sq("XV", "BHSD"), 0),
    sve("incw", 0x04b0c000, 0xfff0fc00, C_SVE_MISC, 0, {Zd, SVE_PATTERN_SCALED}, sq("SU"), opc_optional(1, 31), PRFX),
    sve("incw", 0x04b0e000, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("index", 0x04204000, 0xff20fc00, C_SVE_BHSD, 0, {Zd, SVE_SIMM5, SVE_SIMM5B}, sq("VUU", "BHSD"), 0),
    sve("index", 0x04204400, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Rn, SVE_SIMM5B}, sq("VRU", "BHSD"), 0),
    sve("index", 0x04204800, 0xff20fc00, C_SVE_BHSD, 0, {Zd, SVE_SIMM5, Rm}, sq("VUR", "BHSD"), 0),
    sve("index", 0x04204c00, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Rn, Rm}, sq("VRR", "BHSD"), 0),
    sve("insr", 0x05243800, 0xff3ffc00, C_SVE_BHSD, 0, {Zd, SVE_Rm}, sq("VR", "BHSD"), 0, PRFX),
    sve("insr", 0x05343800, 0xff3ffc00, C_SVE_BHSD, 0, {Zd, SVE_Vm}, sq("VV", "BHSD"), 0, PRFX),
    sve("lasta", 0x05228000, 0xff3fe000, C_SVE_BHSD, 0, {SVE_Vd, Pg3, Zn}, sq("VUV", "BHSD"), 0),
    sve("lasta", 0x0520a000, 0xff3fe000, C_SVE_BHSD, 0, {Rd, Pg3, Zn}, sq("RUV", "BHSD"), 0),
    sve("lastb", 0x05238000, 0xff3fe000, C_SVE_BHSD, 0, {SVE_Vd, Pg3, Zn}, sq("VUV", "BHSD"), 0),
    sve("lastb", 0x0521a000, 0xff3fe000, C_SVE_BHSD, 0, {Rd, Pg3, Zn}, sq("RUV", "BHSD"), 0),
    sve("ld1b", 0xa400a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("BZU"), opc_od(1)),
    sve("ld1b", 0xa420a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("HZU"), opc_od(1)),
    sve("ld1b", 0xa440a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("SZU"), opc_od(1)),
    sve("ld1b", 0xa460a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DZU"), opc_od(1)),
    sve("ld1b", 0xa4004000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("BZU"), opc_od(1)),
    sve("ld1b", 0xa4204000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("HZU"), opc_od(1)),
    sve("ld1b", 0xa4404000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("SZU"), opc_od(1)),
    sve("ld1b", 0xa4604000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("DZU"), opc_od(1)),
    sve("ld1b", 0x84004000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("SZS"), opc_od(1)),
    sve("ld1b", 0x8420c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5}, sq("SZS"), opc_od(1)),
    sve("ld1b", 0xc440c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ}, sq("DZD"), opc_od(1)),
    sve("ld1b", 0xc4004000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("DZD"), opc_od(1)),
    sve("ld1b", 0xc420c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5}, sq("DZD"), opc_od(1)),
    sve("ld1d", 0xa5e0a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DZU"), opc_od(1)),
    sve("ld1d", 0xa5e04000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL3}, sq("DZU"), opc_od(1)),
    sve("ld1d", 0xc5c0c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ}, sq("DZD"), opc_od(1)),
    sve("ld1d", 0xc5e0c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_LSL3}, sq("DZD"), opc_od(1)),
    sve("ld1d", 0xc5804000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("DZD"), opc_od(1)),
    sve("ld1d", 0xc5a04000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW3_22}, sq("DZD"), opc_od(1)),
    sve("ld1d", 0xc5a0c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x8}, sq("DZD"), opc_od(1)),
    sve("ld1h", 0xa4a0a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("HZU"), opc_od(1)),
    sve("ld1h", 0xa4c0a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("SZU"), opc_od(1)),
    sve("ld1h", 0xa4e0a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DZU"), opc_od(1)),
    sve("ld1h", 0xa4a04000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL1}, sq("HZU"), opc_od(1)),
    sve("ld1h", 0xa4c04000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL1}, sq("SZU"), opc_od(1)),
    sve("ld1h", 0xa4e04000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL1}, sq("DZU"), opc_od(1)),
    sve("ld1h", 0x84804000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("SZS"), opc_od(1)),
    sve("ld1h", 0x84a04000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW1_22}, sq("SZS"), opc_od(1)),
    sve("ld1h", 0x84a0c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x2}, sq("SZS"), opc_od(1)),
    sve("ld1h", 0xc4c0c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ}, sq("DZD"), opc_od(1)),
    sve("ld1h", 0xc4e0c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_LSL1}, sq("DZD"), opc_od(1)),
    sve("ld1h", 0xc4804000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("DZD"), opc_od(1)),
    sve("ld1h", 0xc4a04000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW1_22}, sq("DZD"), opc_od(1)),
    sve("ld1h", 0xc4a0c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x2}, sq("DZD"), opc_od(1)),
    sve("ld1rb", 0x84408000, 0xffc0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_U6}, sq("BZU"), opc_od(1)),
    sve("ld1rb", 0x8440a000, 0xffc0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_U6}, sq("HZU"), opc_od(1)),
    sve("ld1rb", 0x8440c000, 0xffc0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_U6}, sq("SZU"), opc_od(1)),
    sve("ld1rb", 0x8440e000, 0xffc0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_U6}, sq("DZU"), opc_od(1)),
    sve("ld1rd", 0x85c0e000, 0xffc0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_U6x8}, sq("DZU"), opc_od(1)),
    sve("ld1rh", 0x84c0a000, 0xffc0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_U6x2}, sq("HZU"), opc_od(1)),
    sve("ld1rh", 0x84c0c000, 0xffc0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_U6x2}, sq("SZU"), opc_od(1)),
    sve("ld1rh", 0x84c0e000, 0xffc0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_U6x2}, sq("DZU"), opc_od(1)),
    sve("ld1rqb", 0xa4002000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x16}, sq("BZU"), opc_od(1)),
    sve("ld1rqb", 0xa4000000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("BZU"), opc_od(1)),
    sve("ld1rqd", 0xa5802000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x16}, sq("DZU"), opc_od(1)),
    sve("ld1rqd", 0xa5800000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL3}, sq("DZU"), opc_od(1)),
    sve("ld1rqh", 0xa4802000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x16}, sq("HZU"), opc_od(1)),
    sve("ld1rqh", 0xa4800000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL1}, sq("HZU"), opc_od(1)),
    sve("ld1rqw", 0xa5002000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x16}, sq("SZU"), opc_od(1)),
    sve("ld1rqw", 0xa5000000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL2}, sq("SZU"), opc_od(1)),
    sve("ld1rsb", 0x85c08000, 0xffc0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_U6}, sq("DZU"), opc_od(1)),
    sve("ld1rsb", 0x85c0a000, 0xffc0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_U6}, sq("SZU"), opc_od(1)),
    sve("ld1rsb", 0x85c0c000, 0xffc0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_U6}, sq("HZU"), opc_od(1)),
    sve("ld1rsh", 0x85408000, 0xffc0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_U6x2}, sq("DZU"), opc_od(1)),
    sve("ld1rsh", 0x8540a000, 0xffc0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_U6x2}, sq("SZU"), opc_od(1)),
    sve("ld1rsw", 0x84c08000, 0xffc0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_U6x4}, sq("DZU"), opc_od(1)),
    sve("ld1rw", 0x8540c000, 0xffc0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_U6x4}, sq("SZU"), opc_od(1)),
    sve("ld1rw", 0x8540e000, 0xffc0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_U6x4}, sq("DZU"), opc_od(1)),
    sve("ld1sb", 0xa580a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DZU"), opc_od(1)),
    sve("ld1sb", 0xa5a0a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("SZU"), opc_od(1)),
    sve("ld1sb", 0xa5c0a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("HZU"), opc_od(1)),
    sve("ld1sb", 0xa5804000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("DZU"), opc_od(1)),
    sve("ld1sb", 0xa5a04000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("SZU"), opc_od(1)),
    sve("ld1sb", 0xa5c04000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("HZU"), opc_od(1)),
    sve("ld1sb", 0x84000000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("SZS"), opc_od(1)),
    sve("ld1sb", 0x84208000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5}, sq("SZS"), opc_od(1)),
    sve("ld1sb", 0xc4408000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ}, sq("DZD"), opc_od(1)),
    sve("ld1sb", 0xc4000000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("DZD"), opc_od(1)),
    sve("ld1sb", 0xc4208000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5}, sq("DZD"), opc_od(1)),
    sve("ld1sh", 0xa500a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DZU"), opc_od(1)),
    sve("ld1sh", 0xa520a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("SZU"), opc_od(1)),
    sve("ld1sh", 0xa5004000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL1}, sq("DZU"), opc_od(1)),
    sve("ld1sh", 0xa5204000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL1}, sq("SZU"), opc_od(1)),
    sve("ld1sh", 0x84800000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("SZS"), opc_od(1)),
    sve("ld1sh", 0x84a00000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW1_22}, sq("SZS"), opc_od(1)),
    sve("ld1sh", 0x84a08000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x2}, sq("SZS"), opc_od(1)),
    sve("ld1sh", 0xc4c08000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ}, sq("DZD"), opc_od(1)),
    sve("ld1sh", 0xc4e08000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_LSL1}, sq("DZD"), opc_od(1)),
    sve("ld1sh", 0xc4800000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("DZD"), opc_od(1)),
    sve("ld1sh", 0xc4a00000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW1_22}, sq("DZD"), opc_od(1)),
    sve("ld1sh", 0xc4a08000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x2}, sq("DZD"), opc_od(1)),
    sve("ld1sw", 0xa480a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DZU"), opc_od(1)),
    sve("ld1sw", 0xa4804000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL2}, sq("DZU"), opc_od(1)),
    sve("ld1sw", 0xc5408000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ}, sq("DZD"), opc_od(1)),
    sve("ld1sw", 0xc5608000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_LSL2}, sq("DZD"), opc_od(1)),
    sve("ld1sw", 0xc5000000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("DZD"), opc_od(1)),
    sve("ld1sw", 0xc5200000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW2_22}, sq("DZD"), opc_od(1)),
    sve("ld1sw", 0xc5208000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x4}, sq("DZD"), opc_od(1)),
    sve("ld1w", 0xa540a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("SZU"), opc_od(1)),
    sve("ld1w", 0xa560a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DZU"), opc_od(1)),
    sve("ld1w", 0xa5404000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL2}, sq("SZU"), opc_od(1)),
    sve("ld1w", 0xa5604000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL2}, sq("DZU"), opc_od(1)),
    sve("ld1w", 0x85004000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("SZS"), opc_od(1)),
    sve("ld1w", 0x85204000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW2_22}, sq("SZS"), opc_od(1)),
    sve("ld1w", 0x8520c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x4}, sq("SZS"), opc_od(1)),
    sve("ld1w", 0xc540c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ}, sq("DZD"), opc_od(1)),
    sve("ld1w", 0xc560c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_LSL2}, sq("DZD"), opc_od(1)),
    sve("ld1w", 0xc5004000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("DZD"), opc_od(1)),
    sve("ld1w", 0xc5204000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW2_22}, sq("DZD"), opc_od(1)),
    sve("ld1w", 0xc520c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x4}, sq("DZD"), opc_od(1)),
    sve("ld2b", 0xa420e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x2xVL}, sq("BZU"), opc_od(2)),
    sve("ld2b", 0xa420c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("BZU"), opc_od(2)),
    sve("ld2d", 0xa5a0e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x2xVL}, sq("DZU"), opc_od(2)),
    sve("ld2d", 0xa5a0c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL3}, sq("DZU"), opc_od(2)),
    sve("ld2h", 0xa4a0e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x2xVL}, sq("HZU"), opc_od(2)),
    sve("ld2h", 0xa4a0c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL1}, sq("HZU"), opc_od(2)),
    sve("ld2w", 0xa520e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x2xVL}, sq("SZU"), opc_od(2)),
    sve("ld2w", 0xa520c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL2}, sq("SZU"), opc_od(2)),
    sve("ld3b", 0xa440e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x3xVL}, sq("BZU"), opc_od(3)),
    sve("ld3b", 0xa440c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("BZU"), opc_od(3)),
    sve("ld3d", 0xa5c0e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x3xVL}, sq("DZU"), opc_od(3)),
    sve("ld3d", 0xa5c0c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL3}, sq("DZU"), opc_od(3)),
    sve("ld3h", 0xa4c0e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x3xVL}, sq("HZU"), opc_od(3)),
    sve("ld3h", 0xa4c0c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL1}, sq("HZU"), opc_od(3)),
    sve("ld3w", 0xa540e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x3xVL}, sq("SZU"), opc_od(3)),
    sve("ld3w", 0xa540c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL2}, sq("SZU"), opc_od(3)),
    sve("ld4b", 0xa460e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x4xVL}, sq("BZU"), opc_od(4)),
    sve("ld4b", 0xa460c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("BZU"), opc_od(4)),
    sve("ld4d", 0xa5e0e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x4xVL}, sq("DZU"), opc_od(4)),
    sve("ld4d", 0xa5e0c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL3}, sq("DZU"), opc_od(4)),
    sve("ld4h", 0xa4e0e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x4xVL}, sq("HZU"), opc_od(4)),
    sve("ld4h", 0xa4e0c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL1}, sq("HZU"), opc_od(4)),
    sve("ld4w", 0xa560e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x4xVL}, sq("SZU"), opc_od(4)),
    sve("ld4w", 0xa560c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL2}, sq("SZU"), opc_od(4)),
    sve("ldff1b", 0xa4006000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RR}, sq("BZU"), opc_od(1)),
    sve("ldff1b", 0xa4006000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_R}, sq("BZU"), opc_od(1)),
    sve("ldff1b", 0xa4206000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RR}, sq("HZU"), opc_od(1)),
    sve("ldff1b", 0xa4206000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_R}, sq("HZU"), opc_od(1)),
    sve("ldff1b", 0xa4406000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RR}, sq("SZU"), opc_od(1)),
    sve("ldff1b", 0xa4406000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_R}, sq("SZU"), opc_od(1)),
    sve("ldff1b", 0xa4606000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RR}, sq("DZU"), opc_od(1)),
    sve("ldff1b", 0xa4606000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_R}, sq("DZU"), opc_od(1)),
    sve("ldff1b", 0x84006000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("SZS"), opc_od(1)),
    sve("ldff1b", 0x8420e000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5}, sq("SZS"), opc_od(1)),
    sve("ldff1b", 0xc440e000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ}, sq("DZD"), opc_od(1)),
    sve("ldff1b", 0xc4006000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("DZD"), opc_od(1)),
    sve("ldff1b", 0xc420e000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5}, sq("DZD"), opc_od(1)),
    sve("ldff1d", 0xa5e06000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RR_LSL3}, sq("DZU"), opc_od(1)),
    sve("ldff1d", 0xa5e06000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_R}, sq("DZU"), opc_od(1)),
    sve("ldff1d", 0xc5c0e000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ}, sq("DZD"), opc_od(1)),
    sve("ldff1d", 0xc5e0e000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_LSL3}, sq("DZD"), opc_od(1)),
    sve("ldff1d", 0xc5806000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("DZD"), opc_od(1)),
    sve("ldff1d", 0xc5a06000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW3_22}, sq("DZD"), opc_od(1)),
    sve("ldff1d", 0xc5a0e000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x8}, sq("DZD"), opc_od(1)),
    sve("ldff1h", 0xa4a06000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RR_LSL1}, sq("HZU"), opc_od(1)),
    sve("ldff1h", 0xa4a06000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_R}, sq("HZU"), opc_od(1)),
    sve("ldff1h", 0xa4c06000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RR_LSL1}, sq("SZU"), opc_od(1)),
    sve("ldff1h", 0xa4c06000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_R}, sq("SZU"), opc_od(1)),
    sve("ldff1h", 0xa4e06000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RR_LSL1}, sq("DZU"), opc_od(1)),
    sve("ldff1h", 0xa4e06000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_R}, sq("DZU"), opc_od(1)),
    sve("ldff1h", 0x84806000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("SZS"), opc_od(1)),
    sve("ldff1h", 0x84a06000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW1_22}, sq("SZS"), opc_od(1)),
    sve("ldff1h", 0x84a0e000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x2}, sq("SZS"), opc_od(1)),
    sve("ldff1h", 0xc4c0e000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ}, sq("DZD"), opc_od(1)),
    sve("ldff1h", 0xc4e0e000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_LSL1}, sq("DZD"), opc_od(1)),
    sve("ldff1h", 0xc4806000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("DZD"), opc_od(1)),
    sve("ldff1h", 0xc4a06000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW1_22}, sq("DZD"), opc_od(1)),
    sve("ldff1h", 0xc4a0e000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x2}, sq("DZD"), opc_od(1)),
    sve("ldff1sb", 0xa5806000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RR}, sq("DZU"), opc_od(1)),
    sve("ldff1sb", 0xa5806000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_R}, sq("DZU"), opc_od(1)),
    sve("ldff1sb", 0xa5a06000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RR}, sq("SZU"), opc_od(1)),
    sve("ldff1sb", 0xa5a06000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_R}, sq("SZU"), opc_od(1)),
    sve("ldff1sb", 0xa5c06000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RR}, sq("HZU"), opc_od(1)),
    sve("ldff1sb", 0xa5c06000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_R}, sq("HZU"), opc_od(1)),
    sve("ldff1sb", 0x84002000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("SZS"), opc_od(1)),
    sve("ldff1sb", 0x8420a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5}, sq("SZS"), opc_od(1)),
    sve("ldff1sb", 0xc440a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ}, sq("DZD"), opc_od(1)),
    sve("ldff1sb", 0xc4002000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("DZD"), opc_od(1)),
    sve("ldff1sb", 0xc420a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5}, sq("DZD"), opc_od(1)),
    sve("ldff1sh", 0xa5006000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RR_LSL1}, sq("DZU"), opc_od(1)),
    sve("ldff1sh", 0xa5006000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_R}, sq("DZU"), opc_od(1)),
    sve("ldff1sh", 0xa5206000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RR_LSL1}, sq("SZU"), opc_od(1)),
    sve("ldff1sh", 0xa5206000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_R}, sq("SZU"), opc_od(1)),
    sve("ldff1sh", 0x84802000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("SZS"), opc_od(1)),
    sve("ldff1sh", 0x84a02000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW1_22}, sq("SZS"), opc_od(1)),
    sve("ldff1sh", 0x84a0a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x2}, sq("SZS"), opc_od(1)),
    sve("ldff1sh", 0xc4c0a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ}, sq("DZD"), opc_od(1)),
    sve("ldff1sh", 0xc4e0a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_LSL1}, sq("DZD"), opc_od(1)),
    sve("ldff1sh", 0xc4802000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("DZD"), opc_od(1)),
    sve("ldff1sh", 0xc4a02000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW1_22}, sq("DZD"), opc_od(1)),
    sve("ldff1sh", 0xc4a0a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x2}, sq("DZD"), opc_od(1)),
    sve("ldff1sw", 0xa4806000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RR_LSL2}, sq("DZU"), opc_od(1)),
    sve("ldff1sw", 0xa4806000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_R}, sq("DZU"), opc_od(1)),
    sve("ldff1sw", 0xc540a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ}, sq("DZD"), opc_od(1)),
    sve("ldff1sw", 0xc560a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_LSL2}, sq("DZD"), opc_od(1)),
    sve("ldff1sw", 0xc5002000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("DZD"), opc_od(1)),
    sve("ldff1sw", 0xc5202000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW2_22}, sq("DZD"), opc_od(1)),
    sve("ldff1sw", 0xc520a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x4}, sq("DZD"), opc_od(1)),
    sve("ldff1w", 0xa5406000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RR_LSL2}, sq("SZU"), opc_od(1)),
    sve("ldff1w", 0xa5406000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_R}, sq("SZU"), opc_od(1)),
    sve("ldff1w", 0xa5606000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RR_LSL2}, sq("DZU"), opc_od(1)),
    sve("ldff1w", 0xa5606000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_R}, sq("DZU"), opc_od(1)),
    sve("ldff1w", 0x85006000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("SZS"), opc_od(1)),
    sve("ldff1w", 0x85206000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW2_22}, sq("SZS"), opc_od(1)),
    sve("ldff1w", 0x8520e000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x4}, sq("SZS"), opc_od(1)),
    sve("ldff1w", 0xc540e000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ}, sq("DZD"), opc_od(1)),
    sve("ldff1w", 0xc560e000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_LSL2}, sq("DZD"), opc_od(1)),
    sve("ldff1w", 0xc5006000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_22}, sq("DZD"), opc_od(1)),
    sve("ldff1w", 0xc5206000, 0xffa0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW2_22}, sq("DZD"), opc_od(1)),
    sve("ldff1w", 0xc520e000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x4}, sq("DZD"), opc_od(1)),
    sve("ldnf1b", 0xa410a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("BZU"), opc_od(1)),
    sve("ldnf1b", 0xa430a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("HZU"), opc_od(1)),
    sve("ldnf1b", 0xa450a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("SZU"), opc_od(1)),
    sve("ldnf1b", 0xa470a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DZU"), opc_od(1)),
    sve("ldnf1d", 0xa5f0a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DZU"), opc_od(1)),
    sve("ldnf1h", 0xa4b0a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("HZU"), opc_od(1)),
    sve("ldnf1h", 0xa4d0a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("SZU"), opc_od(1)),
    sve("ldnf1h", 0xa4f0a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DZU"), opc_od(1)),
    sve("ldnf1sb", 0xa590a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DZU"), opc_od(1)),
    sve("ldnf1sb", 0xa5b0a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("SZU"), opc_od(1)),
    sve("ldnf1sb", 0xa5d0a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("HZU"), opc_od(1)),
    sve("ldnf1sh", 0xa510a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DZU"), opc_od(1)),
    sve("ldnf1sh", 0xa530a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("SZU"), opc_od(1)),
    sve("ldnf1sw", 0xa490a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DZU"), opc_od(1)),
    sve("ldnf1w", 0xa550a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("SZU"), opc_od(1)),
    sve("ldnf1w", 0xa570a000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DZU"), opc_od(1)),
    sve("ldnt1b", 0xa400e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("BZU"), opc_od(1)),
    sve("ldnt1b", 0xa400c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("BZU"), opc_od(1)),
    sve2("ldnt1b", 0x8400a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZX}, sq("SZS"), opc_od(1)),
    sve2("ldnt1b", 0xc400c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZX}, sq("DZD"), opc_od(1)),
    sve("ldnt1d", 0xa580e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DZU"), opc_od(1)),
    sve("ldnt1d", 0xa580c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL3}, sq("DZU"), opc_od(1)),
    sve2("ldnt1d", 0xc580c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZX}, sq("DZD"), opc_od(1)),
    sve("ldnt1h", 0xa480e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("HZU"), opc_od(1)),
    sve("ldnt1h", 0xa480c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL1}, sq("HZU"), opc_od(1)),
    sve2("ldnt1h", 0x8480a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZX}, sq("SZS"), opc_od(1)),
    sve2("ldnt1h", 0xc480c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZX}, sq("DZD"), opc_od(1)),
    sve2("ldnt1sb", 0x84008000, 0xbfe0e000, C_SVE_SD2, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZX}, sq("SZS DZD"), opc_od(1)),
    sve2("ldnt1sh", 0x84808000, 0xbfe0e000, C_SVE_SD2, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZX}, sq("SZS DZD"), opc_od(1)),
    sve2("ldnt1sw", 0xc5008000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZX}, sq("DZD"), opc_od(1)),
    sve("ldnt1w", 0xa500e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("SZU"), opc_od(1)),
    sve("ldnt1w", 0xa500c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL2}, sq("SZU"), opc_od(1)),
    sve2("ldnt1w", 0x8500a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZX}, sq("SZS"), opc_od(1)),
    sve2("ldnt1w", 0xc500c000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZX}, sq("DZD"), opc_od(1)),
    sve("ldr", 0x85800000, 0xffc0e010, C_SVE_MISC, 0, {Pt, SVE_ADDR_RI_S9xVL}, sq(""), 0),
    sve("ldr", 0x85804000, 0xffc0e000, C_SVE_MISC, 0, {Zt, SVE_ADDR_RI_S9xVL}, sq(""), 0),
    sve("lsl", 0x04038000, 0xff3fe000, C_SVE_SHIFT_PRED, 0, {Zd, Pg3, Zd, SVE_SHLIMM_PRED}, sq("VMVU", "BHSD"), 0, PRFX, 2),
    sve("lsl", 0x04138000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("lsl", 0x041b8000, 0xff3fe000, C_SVE_BHS, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVD", "BHS"), 0, PRFX, 2),
    sve("lsl", 0x04208c00, 0xff20fc00, C_SVE_BHS, 0, {Zd, Zn, Zm_16}, sq("VVD", "BHS"), 0),
    sve("lsl", 0x04209c00, 0xff20fc00, C_SVE_SHIFT_UNPRED, 0, {Zd, Zn, SVE_SHLIMM_UNPRED}, sq("VVU", "BHSD"), 0),
    sve("lslr", 0x04178000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("lsr", 0x04018000, 0xff3fe000, C_SVE_SHIFT_PRED, 0, {Zd, Pg3, Zd, SVE_SHRIMM_PRED}, sq("VMVU", "BHSD"), 0, PRFX, 2),
    sve("lsr", 0x04118000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("lsr", 0x04198000, 0xff3fe000, C_SVE_BHS, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVD", "BHS"), 0, PRFX, 2),
    sve("lsr", 0x04208400, 0xff20fc00, C_SVE_BHS, 0, {Zd, Zn, Zm_16}, sq("VVD", "BHS"), 0),
    sve("lsr", 0x04209400, 0xff20fc00, C_SVE_SHIFT_UNPRED, 0, {Zd, Zn, SVE_SHRIMM_UNPRED}, sq("VVU", "BHSD"), 0),
    sve("lsrr", 0x04158000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("mad", 0x0400c000, 0xff20e000, C_SVE_BHSD, 0, {Zd, Pg3, Zm_16, Za_5}, sq("VMVV", "BHSD"), 0, PRFX),
    sve2("match", 0x45208000, 0xffa0e010, C_SVE_BH, 0, {Pd, Pg3, Zn, Zm_16}, sq("BZBB HZHH"), 0),
    sve("mla", 0x04004000, 0xff20e000, C_SVE_BHSD, 0, {Zd, Pg3, Zn, Zm_16}, sq("VMVV", "BHSD"), 0, PRFX),
    sve2("mla", 0x44200800, 0xffa0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_22_INDEX}, sq("HHH"), 0, PRFX),
    sve2("mla", 0x44a00800, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX}, sq("SSS"), 0, PRFX),
    sve2("mla", 0x44e00800, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_INDEX}, sq("DDD"), 0, PRFX),
    sve("mls", 0x04006000, 0xff20e000, C_SVE_BHSD, 0, {Zd, Pg3, Zn, Zm_16}, sq("VMVV", "BHSD"), 0, PRFX),
    sve2("mls", 0x44200c00, 0xffa0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_22_INDEX}, sq("HHH"), 0, PRFX),
    sve2("mls", 0x44a00c00, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX}, sq("SSS"), 0, PRFX),
    sve2("mls", 0x44e00c00, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_INDEX}, sq("DDD"), 0, PRFX),
    sve("movprfx", 0x04102000, 0xff3ee000, C_SVE_MOVPRFX, 0, {Zd, Pg3, Zn}, sq("BZB BMB HZH HMH SZS SMS DZD DMD"), OPC_SCAN, PRFX),
    sve("movprfx", 0x0420bc00, 0xfffffc00, C_SVE_MISC, 0, {Zd, Zn}, sq(""), OPC_SCAN, PRFX),
    sve("msb", 0x0400e000, 0xff20e000, C_SVE_BHSD, 0, {Zd, Pg3, Zm_16, Za_5}, sq("VMVV", "BHSD"), 0, PRFX),
    sve("mul", 0x04100000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("mul", 0x2530c000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Zd, SVE_SIMM8}, sq("VVU", "BHSD"), 0, PRFX, 1),
    sve2("mul", 0x04206000, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    sve2("mul", 0x4420f800, 0xffa0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_22_INDEX}, sq("HHH"), 0),
    sve2("mul", 0x44a0f800, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX}, sq("SSS"), 0),
    sve2("mul", 0x44e0f800, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_INDEX}, sq("DDD"), 0),
    sve("nand", 0x25804210, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BZBB"), 0),
    sve("nands", 0x25c04210, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BZBB"), 0),
    sve2("nbsl", 0x04e03c00, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zd, Zm_16, Zn}, sq("DDDD"), 0, PRFX, 1),
    sve("neg", 0x0417a000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zn}, sq("VMV", "BHSD"), 0, PRFX),
    sve2("nmatch", 0x45208010, 0xffa0e010, C_SVE_BH, 0, {Pd, Pg3, Zn, Zm_16}, sq("BZBB HZHH"), 0),
    sve("nor", 0x25804200, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BZBB"), 0),
    sve("nors", 0x25c04200, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BZBB"), 0),
    sve("not", 0x041ea000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zn}, sq("VMV", "BHSD"), 0, PRFX),
    sve("orn", 0x05000000, 0xfffc0000, C_SVE_LIMM, 0, {Zd, Zd, SVE_INV_LIMM}, sq("VVU", "BHSD"), OPC_ALIAS | OPC_PSEUDO, 0, 1),
    sve("orn", 0x25804010, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BZBB"), 0),
    sve("orns", 0x25c04010, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BZBB"), 0),
    sve("orr", 0x04180000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("orr", 0x04603000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("DDD"), OPC_HAS_ALIAS),
    sve("orr", 0x05000000, 0xfffc0000, C_SVE_LIMM, 0, {Zd, Zd, SVE_LIMM}, sq("VVU", "BHSD"), OPC_HAS_ALIAS, PRFX, 1),
    sve("orr", 0x25804000, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BZBB"), OPC_HAS_ALIAS),
    sve("orrs", 0x25c04000, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BZBB"), OPC_HAS_ALIAS),
    sve("orv", 0x04182000, 0xff3fe000, C_SVE_BHSD, 0, {SVE_Vd, Pg3, Zn}, sq("VUV", "BHSD"), 0),
    sve("pfalse", 0x2518e400, 0xfffffff0, C_SVE_MISC, 0, {Pd}, sq("B"), 0),
    sve("pfirst", 0x2558c000, 0xfffffe10, C_SVE_MISC, 0, {Pd, Pg4_5, Pd}, sq("BUB"), 0, 0, 2),
    sve2("pmul", 0x04206400, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("BBB"), 0),
    sve2("pmullb", 0x45406800, 0xff60fc00, C_SVE_13, 0, {Zd, Zn, Zm_16}, sq("HBB DSS"), 0),
    sve2("pmullt", 0x45406c00, 0xff60fc00, C_SVE_13, 0, {Zd, Zn, Zm_16}, sq("HBB DSS"), 0),
    sve("pnext", 0x2519c400, 0xff3ffe10, C_SVE_BHSD, 0, {Pd, Pg4_5, Pd}, sq("VUV", "BHSD"), 0, 0, 2),
    sve("prfb", 0x85c00000, 0xffc0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RI_S6xVL}, sq(""), 0),
    sve("prfb", 0x8400c000, 0xffe0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RX}, sq(""), 0),
    sve("prfb", 0x84200000, 0xffa0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RZ_XTW_22}, sq("UUS"), 0),
    sve("prfb", 0xc4200000, 0xffa0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RZ_XTW_22}, sq("UUD"), 0),
    sve("prfb", 0xc4608000, 0xffe0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RZ}, sq("UUD"), 0),
    sve("prfb", 0x8400e000, 0xffe0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_ZI_U5}, sq("UUS"), 0),
    sve("prfb", 0xc400e000, 0xffe0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_ZI_U5}, sq("UUD"), 0),
    sve("prfd", 0x85c06000, 0xffc0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RI_S6xVL}, sq(""), 0),
    sve("prfd", 0x8580c000, 0xffe0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RX_LSL3}, sq(""), 0),
    sve("prfd", 0x84206000, 0xffa0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RZ_XTW3_22}, sq("UUS"), 0),
    sve("prfd", 0xc4206000, 0xffa0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RZ_XTW3_22}, sq("UUD"), 0),
    sve("prfd", 0xc460e000, 0xffe0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RZ_LSL3}, sq("UUD"), 0),
    sve("prfd", 0x8580e000, 0xffe0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_ZI_U5x8}, sq("UUS"), 0),
    sve("prfd", 0xc580e000, 0xffe0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_ZI_U5x8}, sq("UUD"), 0),
    sve("prfh", 0x85c02000, 0xffc0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RI_S6xVL}, sq(""), 0),
    sve("prfh", 0x8480c000, 0xffe0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RX_LSL1}, sq(""), 0),
    sve("prfh", 0x84202000, 0xffa0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RZ_XTW1_22}, sq("UUS"), 0),
    sve("prfh", 0xc4202000, 0xffa0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RZ_XTW1_22}, sq("UUD"), 0),
    sve("prfh", 0xc460a000, 0xffe0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RZ_LSL1}, sq("UUD"), 0),
    sve("prfh", 0x8480e000, 0xffe0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_ZI_U5x2}, sq("UUS"), 0),
    sve("prfh", 0xc480e000, 0xffe0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_ZI_U5x2}, sq("UUD"), 0),
    sve("prfw", 0x85c04000, 0xffc0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RI_S6xVL}, sq(""), 0),
    sve("prfw", 0x8500c000, 0xffe0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RX_LSL2}, sq(""), 0),
    sve("prfw", 0x84204000, 0xffa0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RZ_XTW2_22}, sq("UUS"), 0),
    sve("prfw", 0xc4204000, 0xffa0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RZ_XTW2_22}, sq("UUD"), 0),
    sve("prfw", 0xc460c000, 0xffe0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_RZ_LSL2}, sq("UUD"), 0),
    sve("prfw", 0x8500e000, 0xffe0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_ZI_U5x4}, sq("UUS"), 0),
    sve("prfw", 0xc500e000, 0xffe0e010, C_SVE_MISC, 0, {SVE_PRFOP, Pg3, SVE_ADDR_ZI_U5x4}, sq("UUD"), 0),
    sve("ptest", 0x2550c000, 0xffffc21f, C_SVE_MISC, 0, {Pg4_10, Pn}, sq("UB"), 0),
    sve("ptrue", 0x2518e000, 0xff3ffc10, C_SVE_BHSD, 0, {Pd, SVE_PATTERN}, sq("VU", "BHSD"), opc_optional(1, 31)),
    sve("ptrues", 0x2519e000, 0xff3ffc10, C_SVE_BHSD, 0, {Pd, SVE_PATTERN}, sq("VU", "BHSD"), opc_optional(1, 31)),
    sve("punpkhi", 0x05314000, 0xfffffe10, C_SVE_MISC, 0, {Pd, Pn}, sq("HB"), 0),
    sve("punpklo", 0x05304000, 0xfffffe10, C_SVE_MISC, 0, {Pd, Pn}, sq("HB"), 0),
    sve2("raddhnb", 0x45206800, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("BHH HSS SDD"), 0),
    sve2("raddhnt", 0x45206c00, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("BHH HSS SDD"), 0),
    sve("rbit", 0x05278000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zn}, sq("VMV", "BHSD"), 0, PRFX),
    sve("rdffr", 0x2518f000, 0xfffffe10, C_SVE_MISC, 0, {Pd, Pg4_5}, sq("BZ"), 0),
    sve("rdffr", 0x2519f000, 0xfffffff0, C_SVE_MISC, 0, {Pd}, sq("B"), 0),
    sve("rdffrs", 0x2558f000, 0xfffffe10, C_SVE_MISC, 0, {Pd, Pg4_5}, sq("BZ"), 0),
    sve("rdvl", 0x04bf5000, 0xfffff800, C_SVE_MISC, 0, {Rd, SVE_SIMM6}, sq("XU"), 0),
    sve("rev", 0x05383800, 0xff3ffc00, C_SVE_BHSD, 0, {Zd, Zn}, sq("VV", "BHSD"), 0),
    sve("rev", 0x05344000, 0xff3ffe10, C_SVE_BHSD, 0, {Pd, Pn}, sq("VV", "BHSD"), 0),
    sve("revb", 0x05248000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zn}, sq("VMV", "HSD"), 0, PRFX),
    sve("revh", 0x05a58000, 0xffbfe000, C_SVE_SD, 0, {Zd, Pg3, Zn}, sq("VMV", "SD"), 0, PRFX),
    sve("revw", 0x05e68000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("DMD"), 0, PRFX),
    sve2("rshrnb", 0x45201800, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED_22}, sq("BHU HSU SDU"), 0),
    sve2("rshrnt", 0x45201c00, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED_22}, sq("BHU HSU SDU"), 0),
    sve2("rsubhnb", 0x45207800, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("BHH HSS SDD"), 0),
    sve2("rsubhnt", 0x45207c00, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("BHH HSS SDD"), 0),
    sve2("saba", 0x4500f800, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0, PRFX),
    sve2("sabalb", 0x4500c000, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0, PRFX),
    sve2("sabalt", 0x4500c400, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0, PRFX),
    sve("sabd", 0x040c0000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("sabdlb", 0x45003000, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve2("sabdlt", 0x45003400, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve2("sadalp", 0x4404a000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zn}, sq("HMB SMH DMS"), 0, PRFX),
    sve2("saddlb", 0x45000000, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve2("saddlbt", 0x45008000, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve2("saddlt", 0x45000400, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve("saddv", 0x04002000, 0xff3fe000, C_SVE_BHS, 0, {SVE_Vd, Pg3, Zn}, sq("DUB DUH DUS"), 0),
    sve2("saddwb", 0x45004000, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HHB SSH DDS"), 0),
    sve2("saddwt", 0x45004400, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HHB SSH DDS"), 0),
    sve2("sbclb", 0x4580d000, 0xffa0fc00, C_SVE_SD, 0, {Zd, Zn, Zm_16}, sq("VVV", "SD"), 0, PRFX),
    sve2("sbclt", 0x4580d400, 0xffa0fc00, C_SVE_SD, 0, {Zd, Zn, Zm_16}, sq("VVV", "SD"), 0, PRFX),
    sve("scvtf", 0x6552a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("HMH"), 0, PRFX_MAX),
    sve("scvtf", 0x6554a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("HMS"), 0, PRFX_MAX),
    sve("scvtf", 0x6556a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("HMD"), 0, PRFX_MAX),
    sve("scvtf", 0x6594a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("SMS"), 0, PRFX_MAX),
    sve("scvtf", 0x65d0a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("DMS"), 0, PRFX_MAX),
    sve("scvtf", 0x65d4a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("SMD"), 0, PRFX_MAX),
    sve("scvtf", 0x65d6a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("DMD"), 0, PRFX_MAX),
    sve("sdiv", 0x04940000, 0xffbfe000, C_SVE_SD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "SD"), 0, PRFX, 2),
    sve("sdivr", 0x04960000, 0xffbfe000, C_SVE_SD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "SD"), 0, PRFX, 2),
    sve("sdot", 0x44800000, 0xffa0fc00, C_SVE_SD, 0, {Zd, Zn, Zm_16}, sq("SBB DHH"), 0, PRFX),
    sve("sdot", 0x44a00000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX}, sq("SBB"), 0, PRFX),
    sve("sdot", 0x44e00000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_INDEX}, sq("DHH"), 0, PRFX),
    sve("sel", 0x0520c000, 0xff20c000, C_SVE_BHSD, 0, {Zd, Pg4_10, Zn, Zm_16}, sq("VUVV", "BHSD"), OPC_HAS_ALIAS),
    sve("sel", 0x25004210, 0xfff0c210, C_SVE_MISC, 0, {Pd, Pg4_10, Pn, Pm}, sq("BUBB"), OPC_HAS_ALIAS),
    sve("setffr", 0x252c9000, 0xffffffff, C_SVE_MISC, 0, {}, sq(""), 0),
    sve2("shadd", 0x44108000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("shrnb", 0x45201000, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED_22}, sq("BHU HSU SDU"), 0),
    sve2("shrnt", 0x45201400, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED_22}, sq("BHU HSU SDU"), 0),
    sve2("shsub", 0x44128000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("shsubr", 0x44168000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("sli", 0x4500f400, 0xff20fc00, C_SVE_TSZ_BHSD, 0, {Zd, Zn, SVE_SHLIMM_UNPRED}, sq("VVU", "BHSD"), 0, PRFX),
    sve("smax", 0x04080000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("smax", 0x2528c000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Zd, SVE_SIMM8}, sq("VVU", "BHSD"), 0, PRFX, 1),
    sve2("smaxp", 0x4414a000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("smaxv", 0x04082000, 0xff3fe000, C_SVE_BHSD, 0, {SVE_Vd, Pg3, Zn}, sq("VUV", "BHSD"), 0),
    sve("smin", 0x040a0000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("smin", 0x252ac000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Zd, SVE_SIMM8}, sq("VVU", "BHSD"), 0, PRFX, 1),
    sve2("sminp", 0x4416a000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("sminv", 0x040a2000, 0xff3fe000, C_SVE_BHSD, 0, {SVE_Vd, Pg3, Zn}, sq("VUV", "BHSD"), 0),
    sve2("smlalb", 0x44004000, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0, PRFX),
    sve2("smlalb", 0x44a08000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0, PRFX),
    sve2("smlalb", 0x44e08000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_11_INDEX}, sq("DSS"), 0, PRFX),
    sve2("smlalt", 0x44004400, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0, PRFX),
    sve2("smlalt", 0x44a08400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0, PRFX),
    sve2("smlalt", 0x44e08400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_11_INDEX}, sq("DSS"), 0, PRFX),
    sve2("smlslb", 0x44005000, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0, PRFX),
    sve2("smlslb", 0x44a0a000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0, PRFX),
    sve2("smlslb", 0x44e0a000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_11_INDEX}, sq("DSS"), 0, PRFX),
    sve2("smlslt", 0x44005400, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0, PRFX),
    sve2("smlslt", 0x44a0a400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0, PRFX),
    sve2("smlslt", 0x44e0a400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_11_INDEX}, sq("DSS"), 0, PRFX),
    sve("smulh", 0x04120000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("smulh", 0x04206800, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    sve2("smullb", 0x44a0c000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0),
    sve2("smullb", 0x44e0c000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_11_INDEX}, sq("DSS"), 0),
    sve2("smullb", 0x45007000, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve2("smullt", 0x44a0c400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0),
    sve2("smullt", 0x44e0c400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_11_INDEX}, sq("DSS"), 0),
    sve2("smullt", 0x45007400, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve("splice", 0x052c8000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VUVV", "BHSD"), 0, PRFX, 2),
    sve2("splice", 0x052d8000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, SVE_ZnxN}, sq("VUV", "BHSD"), opc_od(2)),
    sve2("sqabs", 0x4408a000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zn}, sq("VMV", "BHSD"), 0, PRFX),
    sve("sqadd", 0x04201000, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    sve("sqadd", 0x2524c000, 0xff3fc000, C_SVE_BHSD, 0, {Zd, Zd, SVE_AIMM}, sq("VVU", "BHSD"), 0, PRFX, 1),
    sve2("sqadd", 0x44188000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("sqcadd", 0x4501d800, 0xff3ff800, C_SVE_BHSD, 0, {Zd, Zd, Zm_5, SVE_IMM_ROT3}, sq("VVVU", "BHSD"), 0, PRFX, 1),
    sve("sqdecb", 0x0420f800, 0xfff0fc00, C_SVE_MISC, 0, {Rd, Rd, SVE_PATTERN_SCALED}, sq("XWU"), opc_optional(2, 31), 0, 1),
    sve("sqdecb", 0x0430f800, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("sqdecd", 0x04e0c800, 0xfff0fc00, C_SVE_MISC, 0, {Zd, SVE_PATTERN_SCALED}, sq("DU"), opc_optional(1, 31), PRFX),
    sve("sqdecd", 0x04e0f800, 0xfff0fc00, C_SVE_MISC, 0, {Rd, Rd, SVE_PATTERN_SCALED}, sq("XWU"), opc_optional(2, 31), 0, 1),
    sve("sqdecd", 0x04f0f800, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("sqdech", 0x0460c800, 0xfff0fc00, C_SVE_MISC, 0, {Zd, SVE_PATTERN_SCALED}, sq("HU"), opc_optional(1, 31), PRFX),
    sve("sqdech", 0x0460f800, 0xfff0fc00, C_SVE_MISC, 0, {Rd, Rd, SVE_PATTERN_SCALED}, sq("XWU"), opc_optional(2, 31), 0, 1),
    sve("sqdech", 0x0470f800, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("sqdecp", 0x252a8000, 0xff3ffe00, C_SVE_HSD, 0, {Zd, Pg4_5}, sq("VV", "HSD"), 0, PRFX),
    sve("sqdecp", 0x252a8800, 0xff3ffe00, C_SVE_BHSD, 0, {Rd, Pg4_5, Rd}, sq("XVW", "BHSD"), 0, 0, 2),
    sve("sqdecp", 0x252a8c00, 0xff3ffe00, C_SVE_BHSD, 0, {Rd, Pg4_5}, sq("XV", "BHSD"), 0),
    sve("sqdecw", 0x04a0c800, 0xfff0fc00, C_SVE_MISC, 0, {Zd, SVE_PATTERN_SCALED}, sq("SU"), opc_optional(1, 31), PRFX),
    sve("sqdecw", 0x04a0f800, 0xfff0fc00, C_SVE_MISC, 0, {Rd, Rd, SVE_PATTERN_SCALED}, sq("XWU"), opc_optional(2, 31), 0, 1),
    sve("sqdecw", 0x04b0f800, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve2("sqdmlalb", 0x44006000, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0, PRFX),
    sve2("sqdmlalb", 0x44a02000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0, PRFX),
    sve2("sqdmlalb", 0x44e02000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_11_INDEX}, sq("DSS"), 0, PRFX),
    sve2("sqdmlalbt", 0x44000800, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0, PRFX),
    sve2("sqdmlalt", 0x44006400, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0, PRFX),
    sve2("sqdmlalt", 0x44a02400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0, PRFX),
    sve2("sqdmlalt", 0x44e02400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_11_INDEX}, sq("DSS"), 0, PRFX),
    sve2("sqdmlslb", 0x44006800, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0, PRFX),
    sve2("sqdmlslb", 0x44a03000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0, PRFX),
    sve2("sqdmlslb", 0x44e03000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_11_INDEX}, sq("DSS"), 0, PRFX),
    sve2("sqdmlslbt", 0x44000c00, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0, PRFX),
    sve2("sqdmlslt", 0x44006c00, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0, PRFX),
    sve2("sqdmlslt", 0x44a03400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0, PRFX),
    sve2("sqdmlslt", 0x44e03400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_11_INDEX}, sq("DSS"), 0, PRFX),
    sve2("sqdmulh", 0x04207000, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    sve2("sqdmulh", 0x4420f000, 0xffa0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_22_INDEX}, sq("HHH"), 0),
    sve2("sqdmulh", 0x44a0f000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX}, sq("SSS"), 0),
    sve2("sqdmulh", 0x44e0f000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_INDEX}, sq("DDD"), 0),
    sve2("sqdmullb", 0x44a0e000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0),
    sve2("sqdmullb", 0x44e0e000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_11_INDEX}, sq("DSS"), 0),
    sve2("sqdmullb", 0x45006000, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve2("sqdmullt", 0x44a0e400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0),
    sve2("sqdmullt", 0x44e0e400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_11_INDEX}, sq("DSS"), 0),
    sve2("sqdmullt", 0x45006400, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve("sqincb", 0x0420f000, 0xfff0fc00, C_SVE_MISC, 0, {Rd, Rd, SVE_PATTERN_SCALED}, sq("XWU"), opc_optional(2, 31), 0, 1),
    sve("sqincb", 0x0430f000, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("sqincd", 0x04e0c000, 0xfff0fc00, C_SVE_MISC, 0, {Zd, SVE_PATTERN_SCALED}, sq("DU"), opc_optional(1, 31), PRFX),
    sve("sqincd", 0x04e0f000, 0xfff0fc00, C_SVE_MISC, 0, {Rd, Rd, SVE_PATTERN_SCALED}, sq("XWU"), opc_optional(2, 31), 0, 1),
    sve("sqincd", 0x04f0f000, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("sqinch", 0x0460c000, 0xfff0fc00, C_SVE_MISC, 0, {Zd, SVE_PATTERN_SCALED}, sq("HU"), opc_optional(1, 31), PRFX),
    sve("sqinch", 0x0460f000, 0xfff0fc00, C_SVE_MISC, 0, {Rd, Rd, SVE_PATTERN_SCALED}, sq("XWU"), opc_optional(2, 31), 0, 1),
    sve("sqinch", 0x0470f000, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("sqincp", 0x25288000, 0xff3ffe00, C_SVE_HSD, 0, {Zd, Pg4_5}, sq("VV", "HSD"), 0, PRFX),
    sve("sqincp", 0x25288800, 0xff3ffe00, C_SVE_BHSD, 0, {Rd, Pg4_5, Rd}, sq("XVW", "BHSD"), 0, 0, 2),
    sve("sqincp", 0x25288c00, 0xff3ffe00, C_SVE_BHSD, 0, {Rd, Pg4_5}, sq("XV", "BHSD"), 0),
    sve("sqincw", 0x04a0c000, 0xfff0fc00, C_SVE_MISC, 0, {Zd, SVE_PATTERN_SCALED}, sq("SU"), opc_optional(1, 31), PRFX),
    sve("sqincw", 0x04a0f000, 0xfff0fc00, C_SVE_MISC, 0, {Rd, Rd, SVE_PATTERN_SCALED}, sq("XWU"), opc_optional(2, 31), 0, 1),
    sve("sqincw", 0x04b0f000, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve2("sqneg", 0x4409a000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zn}, sq("VMV", "BHSD"), 0, PRFX),
    sve2("sqrdcmlah", 0x44003000, 0xff20f000, C_SVE_BHSD, 0, {Zd, Zn, Zm_16, SVE_IMM_ROT2}, sq("VVVU", "BHSD"), 0, PRFX),
    sve2("sqrdcmlah", 0x44a07000, 0xffe0f000, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX, SVE_IMM_ROT2}, sq("HHHU"), 0, PRFX),
    sve2("sqrdcmlah", 0x44e07000, 0xffe0f000, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_INDEX, SVE_IMM_ROT2}, sq("SSSU"), 0, PRFX),
    sve2("sqrdmlah", 0x44007000, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0, PRFX),
    sve2("sqrdmlah", 0x44201000, 0xffa0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_22_INDEX}, sq("HHH"), 0, PRFX),
    sve2("sqrdmlah", 0x44a01000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX}, sq("SSS"), 0, PRFX),
    sve2("sqrdmlah", 0x44e01000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_INDEX}, sq("DDD"), 0, PRFX),
    sve2("sqrdmlsh", 0x44007400, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0, PRFX),
    sve2("sqrdmlsh", 0x44201400, 0xffa0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_22_INDEX}, sq("HHH"), 0, PRFX),
    sve2("sqrdmlsh", 0x44a01400, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX}, sq("SSS"), 0, PRFX),
    sve2("sqrdmlsh", 0x44e01400, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_INDEX}, sq("DDD"), 0, PRFX),
    sve2("sqrdmulh", 0x04207400, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    sve2("sqrdmulh", 0x4420f400, 0xffa0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_22_INDEX}, sq("HHH"), 0),
    sve2("sqrdmulh", 0x44a0f400, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX}, sq("SSS"), 0),
    sve2("sqrdmulh", 0x44e0f400, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_INDEX}, sq("DDD"), 0),
    sve2("sqrshl", 0x440a8000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("sqrshlr", 0x440e8000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("sqrshrnb", 0x45202800, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED_22}, sq("BHU HSU SDU"), 0),
    sve2("sqrshrnt", 0x45202c00, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED_22}, sq("BHU HSU SDU"), 0),
    sve2("sqrshrunb", 0x45200800, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED_22}, sq("BHU HSU SDU"), 0),
    sve2("sqrshrunt", 0x45200c00, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED_22}, sq("BHU HSU SDU"), 0),
    sve2("sqshl", 0x04068000, 0xff3fe000, C_SVE_SHIFT_PRED, 0, {Zd, Pg3, Zd, SVE_SHLIMM_PRED}, sq("VMVU", "BHSD"), 0, PRFX, 2),
    sve2("sqshl", 0x44088000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("sqshlr", 0x440c8000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("sqshlu", 0x040f8000, 0xff3fe000, C_SVE_SHIFT_PRED, 0, {Zd, Pg3, Zd, SVE_SHLIMM_PRED}, sq("VMVU", "BHSD"), 0, PRFX, 2),
    sve2("sqshrnb", 0x45202000, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED_22}, sq("BHU HSU SDU"), 0),
    sve2("sqshrnt", 0x45202400, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED_22}, sq("BHU HSU SDU"), 0),
    sve2("sqshrunb", 0x45200000, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED_22}, sq("BHU HSU SDU"), 0),
    sve2("sqshrunt", 0x45200400, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED_22}, sq("BHU HSU SDU"), 0),
    sve("sqsub", 0x04201800, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    sve("sqsub", 0x2526c000, 0xff3fc000, C_SVE_BHSD, 0, {Zd, Zd, SVE_AIMM}, sq("VVU", "BHSD"), 0, PRFX, 1),
    sve2("sqsub", 0x441a8000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("sqsubr", 0x441e8000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("sqxtnb", 0x45204000, 0xffa7fc00, C_SVE_TSZ_BHS, 0, {Zd, Zn}, sq("BH HS SD"), 0),
    sve2("sqxtnt", 0x45204400, 0xffa7fc00, C_SVE_TSZ_BHS, 0, {Zd, Zn}, sq("BH HS SD"), 0),
    sve2("sqxtunb", 0x45205000, 0xffa7fc00, C_SVE_TSZ_BHS, 0, {Zd, Zn}, sq("BH HS SD"), 0),
    sve2("sqxtunt", 0x45205400, 0xffa7fc00, C_SVE_TSZ_BHS, 0, {Zd, Zn}, sq("BH HS SD"), 0),
    sve2("srhadd", 0x44148000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("sri", 0x4500f000, 0xff20fc00, C_SVE_TSZ_BHSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED}, sq("VVU", "BHSD"), 0, PRFX),
    sve2("srshl", 0x44028000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("srshlr", 0x44068000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("srshr", 0x040c8000, 0xff3fe000, C_SVE_SHIFT_PRED, 0, {Zd, Pg3, Zd, SVE_SHRIMM_PRED}, sq("VMVU", "BHSD"), 0, PRFX, 2),
    sve2("srsra", 0x4500e800, 0xff20fc00, C_SVE_TSZ_BHSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED}, sq("VVU", "BHSD"), 0, PRFX),
    sve2("sshllb", 0x4500a000, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHLIMM_UNPRED_22}, sq("HBU SHU DSU"), 0),
    sve2("sshllt", 0x4500a400, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHLIMM_UNPRED_22}, sq("HBU SHU DSU"), 0),
    sve2("ssra", 0x4500e000, 0xff20fc00, C_SVE_TSZ_BHSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED}, sq("VVU", "BHSD"), 0, PRFX),
    sve2("ssublb", 0x45001000, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve2("ssublbt", 0x45008800, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve2("ssublt", 0x45001400, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve2("ssubltb", 0x45008c00, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve2("ssubwb", 0x45005000, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HHB SSH DDS"), 0),
    sve2("ssubwt", 0x45005400, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HHB SSH DDS"), 0),
    sve("st1b", 0xe400e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("BUU"), opc_od(1)),
    sve("st1b", 0xe420e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("HUU"), opc_od(1)),
    sve("st1b", 0xe440e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("SUU"), opc_od(1)),
    sve("st1b", 0xe460e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DUU"), opc_od(1)),
    sve("st1b", 0xe4004000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("BUU"), opc_od(1)),
    sve("st1b", 0xe4204000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("HUU"), opc_od(1)),
    sve("st1b", 0xe4404000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("SUU"), opc_od(1)),
    sve("st1b", 0xe4604000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("DUU"), opc_od(1)),
    sve("st1b", 0xe400a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ}, sq("DUD"), opc_od(1)),
    sve("st1b", 0xe4008000, 0xffe0a000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_14}, sq("DUD"), opc_od(1)),
    sve("st1b", 0xe4408000, 0xffe0a000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_14}, sq("SUS"), opc_od(1)),
    sve("st1b", 0xe440a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5}, sq("DUD"), opc_od(1)),
    sve("st1b", 0xe460a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5}, sq("SUS"), opc_od(1)),
    sve("st1d", 0xe5e0e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DUU"), opc_od(1)),
    sve("st1d", 0xe5e04000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL3}, sq("DUU"), opc_od(1)),
    sve("st1d", 0xe580a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ}, sq("DUD"), opc_od(1)),
    sve("st1d", 0xe5a0a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_LSL3}, sq("DUD"), opc_od(1)),
    sve("st1d", 0xe5808000, 0xffe0a000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_14}, sq("DUD"), opc_od(1)),
    sve("st1d", 0xe5a08000, 0xffe0a000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW3_14}, sq("DUD"), opc_od(1)),
    sve("st1d", 0xe5c0a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x8}, sq("DUD"), opc_od(1)),
    sve("st1h", 0xe4a0e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("HUU"), opc_od(1)),
    sve("st1h", 0xe4c0e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("SUU"), opc_od(1)),
    sve("st1h", 0xe4e0e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DUU"), opc_od(1)),
    sve("st1h", 0xe4a04000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL1}, sq("HUU"), opc_od(1)),
    sve("st1h", 0xe4c04000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL1}, sq("SUU"), opc_od(1)),
    sve("st1h", 0xe4e04000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL1}, sq("DUU"), opc_od(1)),
    sve("st1h", 0xe480a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ}, sq("DUD"), opc_od(1)),
    sve("st1h", 0xe4a0a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_LSL1}, sq("DUD"), opc_od(1)),
    sve("st1h", 0xe4808000, 0xffe0a000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_14}, sq("DUD"), opc_od(1)),
    sve("st1h", 0xe4a08000, 0xffe0a000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW1_14}, sq("DUD"), opc_od(1)),
    sve("st1h", 0xe4c08000, 0xffe0a000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_14}, sq("SUS"), opc_od(1)),
    sve("st1h", 0xe4e08000, 0xffe0a000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW1_14}, sq("SUS"), opc_od(1)),
    sve("st1h", 0xe4c0a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x2}, sq("DUD"), opc_od(1)),
    sve("st1h", 0xe4e0a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x2}, sq("SUS"), opc_od(1)),
    sve("st1w", 0xe540e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("SUU"), opc_od(1)),
    sve("st1w", 0xe560e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DUU"), opc_od(1)),
    sve("st1w", 0xe5404000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL2}, sq("SUU"), opc_od(1)),
    sve("st1w", 0xe5604000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL2}, sq("DUU"), opc_od(1)),
    sve("st1w", 0xe500a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ}, sq("DUD"), opc_od(1)),
    sve("st1w", 0xe520a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_LSL2}, sq("DUD"), opc_od(1)),
    sve("st1w", 0xe5008000, 0xffe0a000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_14}, sq("DUD"), opc_od(1)),
    sve("st1w", 0xe5208000, 0xffe0a000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW2_14}, sq("DUD"), opc_od(1)),
    sve("st1w", 0xe5408000, 0xffe0a000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW_14}, sq("SUS"), opc_od(1)),
    sve("st1w", 0xe5608000, 0xffe0a000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RZ_XTW2_14}, sq("SUS"), opc_od(1)),
    sve("st1w", 0xe540a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x4}, sq("DUD"), opc_od(1)),
    sve("st1w", 0xe560a000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZI_U5x4}, sq("SUS"), opc_od(1)),
    sve("st2b", 0xe430e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x2xVL}, sq("BUU"), opc_od(2)),
    sve("st2b", 0xe4206000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("BUU"), opc_od(2)),
    sve("st2d", 0xe5b0e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x2xVL}, sq("DUU"), opc_od(2)),
    sve("st2d", 0xe5a06000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL3}, sq("DUU"), opc_od(2)),
    sve("st2h", 0xe4b0e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x2xVL}, sq("HUU"), opc_od(2)),
    sve("st2h", 0xe4a06000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL1}, sq("HUU"), opc_od(2)),
    sve("st2w", 0xe530e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x2xVL}, sq("SUU"), opc_od(2)),
    sve("st2w", 0xe5206000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL2}, sq("SUU"), opc_od(2)),
    sve("st3b", 0xe450e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x3xVL}, sq("BUU"), opc_od(3)),
    sve("st3b", 0xe4406000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("BUU"), opc_od(3)),
    sve("st3d", 0xe5d0e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x3xVL}, sq("DUU"), opc_od(3)),
    sve("st3d", 0xe5c06000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL3}, sq("DUU"), opc_od(3)),
    sve("st3h", 0xe4d0e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x3xVL}, sq("HUU"), opc_od(3)),
    sve("st3h", 0xe4c06000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL1}, sq("HUU"), opc_od(3)),
    sve("st3w", 0xe550e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x3xVL}, sq("SUU"), opc_od(3)),
    sve("st3w", 0xe5406000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL2}, sq("SUU"), opc_od(3)),
    sve("st4b", 0xe470e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x4xVL}, sq("BUU"), opc_od(4)),
    sve("st4b", 0xe4606000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("BUU"), opc_od(4)),
    sve("st4d", 0xe5f0e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x4xVL}, sq("DUU"), opc_od(4)),
    sve("st4d", 0xe5e06000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL3}, sq("DUU"), opc_od(4)),
    sve("st4h", 0xe4f0e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x4xVL}, sq("HUU"), opc_od(4)),
    sve("st4h", 0xe4e06000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL1}, sq("HUU"), opc_od(4)),
    sve("st4w", 0xe570e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x4xVL}, sq("SUU"), opc_od(4)),
    sve("st4w", 0xe5606000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL2}, sq("SUU"), opc_od(4)),
    sve("stnt1b", 0xe410e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("BUU"), opc_od(1)),
    sve("stnt1b", 0xe4006000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("BUU"), opc_od(1)),
    sve2("stnt1b", 0xe4002000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZX}, sq("DUD"), opc_od(1)),
    sve2("stnt1b", 0xe4402000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZX}, sq("SUS"), opc_od(1)),
    sve("stnt1d", 0xe590e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("DUU"), opc_od(1)),
    sve("stnt1d", 0xe5806000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL3}, sq("DUU"), opc_od(1)),
    sve2("stnt1d", 0xe5802000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZX}, sq("DUD"), opc_od(1)),
    sve("stnt1h", 0xe490e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("HUU"), opc_od(1)),
    sve("stnt1h", 0xe4806000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL1}, sq("HUU"), opc_od(1)),
    sve2("stnt1h", 0xe4802000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZX}, sq("DUD"), opc_od(1)),
    sve2("stnt1h", 0xe4c02000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZX}, sq("SUS"), opc_od(1)),
    sve("stnt1w", 0xe510e000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4xVL}, sq("SUU"), opc_od(1)),
    sve("stnt1w", 0xe5006000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL2}, sq("SUU"), opc_od(1)),
    sve2("stnt1w", 0xe5002000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZX}, sq("DUD"), opc_od(1)),
    sve2("stnt1w", 0xe5402000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_ZX}, sq("SUS"), opc_od(1)),
    sve("str", 0xe5800000, 0xffc0e010, C_SVE_MISC, 0, {Pt, SVE_ADDR_RI_S9xVL}, sq(""), 0),
    sve("str", 0xe5804000, 0xffc0e000, C_SVE_MISC, 0, {Zt, SVE_ADDR_RI_S9xVL}, sq(""), 0),
    sve("sub", 0x04010000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("sub", 0x04200400, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    sve("sub", 0x2521c000, 0xff3fc000, C_SVE_BHSD, 0, {Zd, Zd, SVE_AIMM}, sq("VVU", "BHSD"), 0, PRFX, 1),
    sve2("subhnb", 0x45207000, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("BHH HSS SDD"), 0),
    sve2("subhnt", 0x45207400, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("BHH HSS SDD"), 0),
    sve("subr", 0x04030000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("subr", 0x2523c000, 0xff3fc000, C_SVE_BHSD, 0, {Zd, Zd, SVE_AIMM}, sq("VVU", "BHSD"), 0, PRFX, 1),
    sve("sunpkhi", 0x05313800, 0xff3ffc00, C_SVE_HSD, 0, {Zd, Zn}, sq("HB SH DS"), 0),
    sve("sunpklo", 0x05303800, 0xff3ffc00, C_SVE_HSD, 0, {Zd, Zn}, sq("HB SH DS"), 0),
    sve2("suqadd", 0x441c8000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("sxtb", 0x0410a000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zn}, sq("VMV", "HSD"), 0, PRFX),
    sve("sxth", 0x0492a000, 0xffbfe000, C_SVE_SD, 0, {Zd, Pg3, Zn}, sq("VMV", "SD"), 0, PRFX),
    sve("sxtw", 0x04d4a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("DMD"), 0, PRFX),
    sve("tbl", 0x05203000, 0xff20fc00, C_SVE_BHSD, 0, {Zd, SVE_ZnxN, Zm_16}, sq("VVV", "BHSD"), opc_od(1)),
    sve2("tbl", 0x05202800, 0xff20fc00, C_SVE_BHSD, 0, {Zd, SVE_ZnxN, Zm_16}, sq("VVV", "BHSD"), opc_od(2)),
    sve2("tbx", 0x05202c00, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    sve("trn1", 0x05205000, 0xff30fe10, C_SVE_BHSD, 0, {Pd, Pn, Pm}, sq("VVV", "BHSD"), 0),
    sve("trn1", 0x05207000, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    sve("trn2", 0x05205400, 0xff30fe10, C_SVE_BHSD, 0, {Pd, Pn, Pm}, sq("VVV", "BHSD"), 0),
    sve("trn2", 0x05207400, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    sve2("uaba", 0x4500fc00, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0, PRFX),
    sve2("uabalb", 0x4500c800, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0, PRFX),
    sve2("uabalt", 0x4500cc00, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0, PRFX),
    sve("uabd", 0x040d0000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("uabdlb", 0x45003800, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve2("uabdlt", 0x45003c00, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve2("uadalp", 0x4405a000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zn}, sq("HMB SMH DMS"), 0, PRFX),
    sve2("uaddlb", 0x45000800, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve2("uaddlt", 0x45000c00, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve("uaddv", 0x04012000, 0xff3fe000, C_SVE_BHSD, 0, {SVE_Vd, Pg3, Zn}, sq("DUB DUH DUS DUD"), 0),
    sve2("uaddwb", 0x45004800, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HHB SSH DDS"), 0),
    sve2("uaddwt", 0x45004c00, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HHB SSH DDS"), 0),
    sve("ucvtf", 0x6553a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("HMH"), 0, PRFX_MAX),
    sve("ucvtf", 0x6555a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("HMS"), 0, PRFX_MAX),
    sve("ucvtf", 0x6557a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("HMD"), 0, PRFX_MAX),
    sve("ucvtf", 0x6595a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("SMS"), 0, PRFX_MAX),
    sve("ucvtf", 0x65d1a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("DMS"), 0, PRFX_MAX),
    sve("ucvtf", 0x65d5a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("SMD"), 0, PRFX_MAX),
    sve("ucvtf", 0x65d7a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("DMD"), 0, PRFX_MAX),
    sve("udiv", 0x04950000, 0xffbfe000, C_SVE_SD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "SD"), 0, PRFX, 2),
    sve("udivr", 0x04970000, 0xffbfe000, C_SVE_SD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "SD"), 0, PRFX, 2),
    sve("udot", 0x44800400, 0xffa0fc00, C_SVE_SD, 0, {Zd, Zn, Zm_16}, sq("SBB DHH"), 0, PRFX),
    sve("udot", 0x44a00400, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX}, sq("SBB"), 0, PRFX),
    sve("udot", 0x44e00400, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_INDEX}, sq("DHH"), 0, PRFX),
    sve2("uhadd", 0x44118000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("uhsub", 0x44138000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("uhsubr", 0x44178000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("umax", 0x04090000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("umax", 0x2529c000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Zd, SVE_UIMM8}, sq("VVU", "BHSD"), 0, PRFX, 1),
    sve2("umaxp", 0x4415a000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("umaxv", 0x04092000, 0xff3fe000, C_SVE_BHSD, 0, {SVE_Vd, Pg3, Zn}, sq("VUV", "BHSD"), 0),
    sve("umin", 0x040b0000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("umin", 0x252bc000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Zd, SVE_UIMM8}, sq("VVU", "BHSD"), 0, PRFX, 1),
    sve2("uminp", 0x4417a000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("uminv", 0x040b2000, 0xff3fe000, C_SVE_BHSD, 0, {SVE_Vd, Pg3, Zn}, sq("VUV", "BHSD"), 0),
    sve2("umlalb", 0x44004800, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0, PRFX),
    sve2("umlalb", 0x44a09000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0, PRFX),
    sve2("umlalb", 0x44e09000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_11_INDEX}, sq("DSS"), 0, PRFX),
    sve2("umlalt", 0x44004c00, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0, PRFX),
    sve2("umlalt", 0x44a09400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0, PRFX),
    sve2("umlalt", 0x44e09400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_11_INDEX}, sq("DSS"), 0, PRFX),
    sve2("umlslb", 0x44005800, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0, PRFX),
    sve2("umlslb", 0x44a0b000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0, PRFX),
    sve2("umlslb", 0x44e0b000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_11_INDEX}, sq("DSS"), 0, PRFX),
    sve2("umlslt", 0x44005c00, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0, PRFX),
    sve2("umlslt", 0x44a0b400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0, PRFX),
    sve2("umlslt", 0x44e0b400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_11_INDEX}, sq("DSS"), 0, PRFX),
    sve("umulh", 0x04130000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("umulh", 0x04206c00, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    sve2("umullb", 0x44a0d000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0),
    sve2("umullb", 0x44e0d000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_11_INDEX}, sq("DSS"), 0),
    sve2("umullb", 0x45007800, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve2("umullt", 0x44a0d400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0),
    sve2("umullt", 0x44e0d400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm4_11_INDEX}, sq("DSS"), 0),
    sve2("umullt", 0x45007c00, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve("uqadd", 0x04201400, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    sve("uqadd", 0x2525c000, 0xff3fc000, C_SVE_BHSD, 0, {Zd, Zd, SVE_AIMM}, sq("VVU", "BHSD"), 0, PRFX, 1),
    sve2("uqadd", 0x44198000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve("uqdecb", 0x0420fc00, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("WU"), opc_optional(1, 31)),
    sve("uqdecb", 0x0430fc00, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("uqdecd", 0x04e0cc00, 0xfff0fc00, C_SVE_MISC, 0, {Zd, SVE_PATTERN_SCALED}, sq("DU"), opc_optional(1, 31), PRFX),
    sve("uqdecd", 0x04e0fc00, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("WU"), opc_optional(1, 31)),
    sve("uqdecd", 0x04f0fc00, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("uqdech", 0x0460cc00, 0xfff0fc00, C_SVE_MISC, 0, {Zd, SVE_PATTERN_SCALED}, sq("HU"), opc_optional(1, 31), PRFX),
    sve("uqdech", 0x0460fc00, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("WU"), opc_optional(1, 31)),
    sve("uqdech", 0x0470fc00, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("uqdecp", 0x252b8000, 0xff3ffe00, C_SVE_HSD, 0, {Zd, Pg4_5}, sq("VV", "HSD"), 0, PRFX),
    sve("uqdecp", 0x252b8800, 0xff3ffe00, C_SVE_BHSD, 0, {Rd, Pg4_5}, sq("WV", "BHSD"), 0),
    sve("uqdecp", 0x252b8c00, 0xff3ffe00, C_SVE_BHSD, 0, {Rd, Pg4_5}, sq("XV", "BHSD"), 0),
    sve("uqdecw", 0x04a0cc00, 0xfff0fc00, C_SVE_MISC, 0, {Zd, SVE_PATTERN_SCALED}, sq("SU"), opc_optional(1, 31), PRFX),
    sve("uqdecw", 0x04a0fc00, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("WU"), opc_optional(1, 31)),
    sve("uqdecw", 0x04b0fc00, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("uqincb", 0x0420f400, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("WU"), opc_optional(1, 31)),
    sve("uqincb", 0x0430f400, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("uqincd", 0x04e0c400, 0xfff0fc00, C_SVE_MISC, 0, {Zd, SVE_PATTERN_SCALED}, sq("DU"), opc_optional(1, 31), PRFX),
    sve("uqincd", 0x04e0f400, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("WU"), opc_optional(1, 31)),
    sve("uqincd", 0x04f0f400, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("uqinch", 0x0460c400, 0xfff0fc00, C_SVE_MISC, 0, {Zd, SVE_PATTERN_SCALED}, sq("HU"), opc_optional(1, 31), PRFX),
    sve("uqinch", 0x0460f400, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("WU"), opc_optional(1, 31)),
    sve("uqinch", 0x0470f400, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve("uqincp", 0x25298000, 0xff3ffe00, C_SVE_HSD, 0, {Zd, Pg4_5}, sq("VV", "HSD"), 0, PRFX),
    sve("uqincp", 0x25298800, 0xff3ffe00, C_SVE_BHSD, 0, {Rd, Pg4_5}, sq("WV", "BHSD"), 0),
    sve("uqincp", 0x25298c00, 0xff3ffe00, C_SVE_BHSD, 0, {Rd, Pg4_5}, sq("XV", "BHSD"), 0),
    sve("uqincw", 0x04a0c400, 0xfff0fc00, C_SVE_MISC, 0, {Zd, SVE_PATTERN_SCALED}, sq("SU"), opc_optional(1, 31), PRFX),
    sve("uqincw", 0x04a0f400, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("WU"), opc_optional(1, 31)),
    sve("uqincw", 0x04b0f400, 0xfff0fc00, C_SVE_MISC, 0, {Rd, SVE_PATTERN_SCALED}, sq("XU"), opc_optional(1, 31)),
    sve2("uqrshl", 0x440b8000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("uqrshlr", 0x440f8000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("uqrshrnb", 0x45203800, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED_22}, sq("BHU HSU SDU"), 0),
    sve2("uqrshrnt", 0x45203c00, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED_22}, sq("BHU HSU SDU"), 0),
    sve2("uqshl", 0x04078000, 0xff3fe000, C_SVE_SHIFT_PRED, 0, {Zd, Pg3, Zd, SVE_SHLIMM_PRED}, sq("VMVU", "BHSD"), 0, PRFX, 2),
    sve2("uqshl", 0x44098000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("uqshlr", 0x440d8000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("uqshrnb", 0x45203000, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED_22}, sq("BHU HSU SDU"), 0),
    sve2("uqshrnt", 0x45203400, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED_22}, sq("BHU HSU SDU"), 0),
    sve("uqsub", 0x04201c00, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    sve("uqsub", 0x2527c000, 0xff3fc000, C_SVE_BHSD, 0, {Zd, Zd, SVE_AIMM}, sq("VVU", "BHSD"), 0, PRFX, 1),
    sve2("uqsub", 0x441b8000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("uqsubr", 0x441f8000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("uqxtnb", 0x45204800, 0xffa7fc00, C_SVE_TSZ_BHS, 0, {Zd, Zn}, sq("BH HS SD"), 0),
    sve2("uqxtnt", 0x45204c00, 0xffa7fc00, C_SVE_TSZ_BHS, 0, {Zd, Zn}, sq("BH HS SD"), 0),
    sve2("urecpe", 0x4480a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("SMS"), 0, PRFX),
    sve2("urhadd", 0x44158000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("urshl", 0x44038000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("urshlr", 0x44078000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("urshr", 0x040d8000, 0xff3fe000, C_SVE_SHIFT_PRED, 0, {Zd, Pg3, Zd, SVE_SHRIMM_PRED}, sq("VMVU", "BHSD"), 0, PRFX, 2),
    sve2("ursqrte", 0x4481a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("SMS"), 0, PRFX),
    sve2("ursra", 0x4500ec00, 0xff20fc00, C_SVE_TSZ_BHSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED}, sq("VVU", "BHSD"), 0, PRFX),
    sve2("ushllb", 0x4500a800, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHLIMM_UNPRED_22}, sq("HBU SHU DSU"), 0),
    sve2("ushllt", 0x4500ac00, 0xffa0fc00, C_SVE_TSZ_HSD, 0, {Zd, Zn, SVE_SHLIMM_UNPRED_22}, sq("HBU SHU DSU"), 0),
    sve2("usqadd", 0x441d8000, 0xff3fe000, C_SVE_BHSD, 0, {Zd, Pg3, Zd, Zm_5}, sq("VMVV", "BHSD"), 0, PRFX, 2),
    sve2("usra", 0x4500e400, 0xff20fc00, C_SVE_TSZ_BHSD, 0, {Zd, Zn, SVE_SHRIMM_UNPRED}, sq("VVU", "BHSD"), 0, PRFX),
    sve2("usublb", 0x45001800, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve2("usublt", 0x45001c00, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HBB SHH DSS"), 0),
    sve2("usubwb", 0x45005800, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HHB SSH DDS"), 0),
    sve2("usubwt", 0x45005c00, 0xff20fc00, C_SVE_HSD, 0, {Zd, Zn, Zm_16}, sq("HHB SSH DDS"), 0),
    sve("uunpkhi", 0x05333800, 0xff3ffc00, C_SVE_HSD, 0, {Zd, Zn}, sq("HB SH DS"), 0),
    sve("uunpklo", 0x05323800, 0xff3ffc00, C_SVE_HSD, 0, {Zd, Zn}, sq("HB SH DS"), 0),
    sve("uxtb", 0x0411a000, 0xff3fe000, C_SVE_HSD, 0, {Zd, Pg3, Zn}, sq("VMV", "HSD"), 0, PRFX),
    sve("uxth", 0x0493a000, 0xffbfe000, C_SVE_SD, 0, {Zd, Pg3, Zn}, sq("VMV", "SD"), 0, PRFX),
    sve("uxtw", 0x04d5a000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("DMD"), 0, PRFX),
    sve("uzp1", 0x05204800, 0xff30fe10, C_SVE_BHSD, 0, {Pd, Pn, Pm}, sq("VVV", "BHSD"), 0),
    sve("uzp1", 0x05206800, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    sve("uzp2", 0x05204c00, 0xff30fe10, C_SVE_BHSD, 0, {Pd, Pn, Pm}, sq("VVV", "BHSD"), 0),
    sve("uzp2", 0x05206c00, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    sve2("whilege", 0x25200000, 0xff20fc10, C_SVE_BHSD, 0, {Pd, Rn, Rm}, sq("VWW", "BHSD"), 0),
    sve2("whilege", 0x25201000, 0xff20fc10, C_SVE_BHSD, 0, {Pd, Rn, Rm}, sq("VXX", "BHSD"), 0),
    sve2("whilegt", 0x25200010, 0xff20fc10, C_SVE_BHSD, 0, {Pd, Rn, Rm}, sq("VWW", "BHSD"), 0),
    sve2("whilegt", 0x25201010, 0xff20fc10, C_SVE_BHSD, 0, {Pd, Rn, Rm}, sq("VXX", "BHSD"), 0),
    sve2("whilehi", 0x25200810, 0xff20fc10, C_SVE_BHSD, 0, {Pd, Rn, Rm}, sq("VWW", "BHSD"), 0),
    sve2("whilehi", 0x25201810, 0xff20fc10, C_SVE_BHSD, 0, {Pd, Rn, Rm}, sq("VXX", "BHSD"), 0),
    sve2("whilehs", 0x25200800, 0xff20fc10, C_SVE_BHSD, 0, {Pd, Rn, Rm}, sq("VWW", "BHSD"), 0),
    sve2("whilehs", 0x25201800, 0xff20fc10, C_SVE_BHSD, 0, {Pd, Rn, Rm}, sq("VXX", "BHSD"), 0),
    sve("whilele", 0x25200410, 0xff20fc10, C_SVE_BHSD, 0, {Pd, Rn, Rm}, sq("VWW", "BHSD"), 0),
    sve("whilele", 0x25201410, 0xff20fc10, C_SVE_BHSD, 0, {Pd, Rn, Rm}, sq("VXX", "BHSD"), 0),
    sve("whilelo", 0x25200c00, 0xff20fc10, C_SVE_BHSD, 0, {Pd, Rn, Rm}, sq("VWW", "BHSD"), 0),
    sve("whilelo", 0x25201c00, 0xff20fc10, C_SVE_BHSD, 0, {Pd, Rn, Rm}, sq("VXX", "BHSD"), 0),
    sve("whilels", 0x25200c10, 0xff20fc10, C_SVE_BHSD, 0, {Pd, Rn, Rm}, sq("VWW", "BHSD"), 0),
    sve("whilels", 0x25201c10, 0xff20fc10, C_SVE_BHSD, 0, {Pd, Rn, Rm}, sq("VXX", "BHSD"), 0),
    sve("whilelt", 0x25200400, 0xff20fc10, C_SVE_BHSD, 0, {Pd, Rn, Rm}, sq("VWW", "BHSD"), 0),
    sve("whilelt", 0x25201400, 0xff20fc10, C_SVE_BHSD, 0, {Pd, Rn, Rm}, sq("VXX", "BHSD"), 0),
    sve2("whilerw", 0x25203010, 0xff20fc10, C_SVE_BHSD, 0, {Pd, Rn, Rm}, sq("VXX", "BHSD"), 0),
    sve2("whilewr", 0x25203000, 0xff20fc10, C_SVE_BHSD, 0, {Pd, Rn, Rm}, sq("VXX", "BHSD"), 0),
    sve("wrffr", 0x25289000, 0xfffffe1f, C_SVE_MISC, 0, {Pn}, sq("B"), 0),
    sve2("xar", 0x04203400, 0xff20fc00, C_SVE_TSZ_BHSD, 0, {Zd, Zd, Zm_5, SVE_SHRIMM_UNPRED}, sq("VVVU", "BHSD"), 0, PRFX, 1),
    sve("zip1", 0x05204000, 0xff30fe10, C_SVE_BHSD, 0, {Pd, Pn, Pm}, sq("VVV", "BHSD"), 0),
    sve("zip1", 0x05206000, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    sve("zip2", 0x05204400, 0xff30fe10, C_SVE_BHSD, 0, {Pd, Pn, Pm}, sq("VVV", "BHSD"), 0),
    sve("zip2", 0x05206400, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    // Later extensions: SVE2 cryptography and bit permutation, SHA512 and SHA3, SM3 and SM4, half-precision
    // multiply-long, flag manipulation, RCpc unscaled loads and stores, matrix multiply and BFloat16.
    svex(F_SVE2_AES, "aese", 0x4522e000, 0xfffffc00, C_SVE_MISC, 0, {Zd, Zd, Zm_5}, sq("BBB"), 0, 0, 1),
    svex(F_SVE2_AES, "aesd", 0x4522e400, 0xfffffc00, C_SVE_MISC, 0, {Zd, Zd, Zm_5}, sq("BBB"), 0, 0, 1),
    svex(F_SVE2_AES, "aesmc", 0x4520e000, 0xffffffe0, C_SVE_MISC, 0, {Zd, Zd}, sq("BB"), 0, 0, 1),
    svex(F_SVE2_AES, "aesimc", 0x4520e400, 0xffffffe0, C_SVE_MISC, 0, {Zd, Zd}, sq("BB"), 0, 0, 1),
    svex(F_SVE2_AES, "pmullb", 0x45006800, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("QDD"), 0),
    svex(F_SVE2_AES, "pmullt", 0x45006c00, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("QDD"), 0),
    svex(F_SVE2_SM4, "sm4e", 0x4523e000, 0xfffffc00, C_SVE_MISC, 0, {Zd, Zd, Zm_5}, sq("SSS"), 0, 0, 1),
    svex(F_SVE2_SM4, "sm4ekey", 0x4520f000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("SSS"), 0),
    svex(F_SVE2_SHA3, "rax1", 0x4520f400, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("DDD"), 0),
    svex(F_SVE2_BITPERM, "bext", 0x4500b000, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    svex(F_SVE2_BITPERM, "bdep", 0x4500b400, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    svex(F_SVE2_BITPERM, "bgrp", 0x4500b800, 0xff20fc00, C_SVE_BHSD, 0, {Zd, Zn, Zm_16}, sq("VVV", "BHSD"), 0),
    row("sha512h", 0xce608000, 0xffe0fc00, C_CRYPTO_SHA3, 0, F_SHA2, {Fd, Fn, Vm}, QL_SHA512UPT, 0),
    row("sha512h2", 0xce608400, 0xffe0fc00, C_CRYPTO_SHA3, 0, F_SHA2, {Fd, Fn, Vm}, QL_SHA512UPT, 0),
    row("sha512su0", 0xcec08000, 0xfffffc00, C_CRYPTO_SHA2, 0, F_SHA2, {Vd, Vn}, QL_V2SAME2D, 0),
    row("sha512su1", 0xce608800, 0xffe0fc00, C_CRYPTO_SHA3, 0, F_SHA2, {Vd, Vn, Vm}, QL_V3SAME2D, 0),
    row("eor3", 0xce000000, 0xffe08000, C_CRYPTO_SHA3, 0, F_SHA3, {Vd, Vn, Vm, Va}, QL_V4SAME16B, 0),
    row("rax1", 0xce608c00, 0xffe0fc00, C_CRYPTO_SHA3, 0, F_SHA3, {Vd, Vn, Vm}, QL_V3SAME2D, 0),
    row("xar", 0xce800000, 0xffe00000, C_CRYPTO_SHA3, 0, F_SHA3, {Vd, Vn, Vm, IMM}, QL_XAR, 0),
    row("bcax", 0xce200000, 0xffe08000, C_CRYPTO_SHA3, 0, F_SHA3, {Vd, Vn, Vm, Va}, QL_V4SAME16B, 0),
    row("sm3ss1", 0xce400000, 0xffe08000, C_CRYPTO_SHA3, 0, F_SM4, {Vd, Vn, Vm, Va}, QL_V4SAME4S, 0),
    row("sm3tt1a", 0xce408000, 0xffe0cc00, C_CRYPTO_SM3, 0, F_SM4, {Vd, Vn, SM3_IMM2}, QL_SM3TT, 0),
    row("sm3tt1b", 0xce408400, 0xffe0cc00, C_CRYPTO_SM3, 0, F_SM4, {Vd, Vn, SM3_IMM2}, QL_SM3TT, 0),
    row("sm3tt2a", 0xce408800, 0xffe0cc00, C_CRYPTO_SM3, 0, F_SM4, {Vd, Vn, SM3_IMM2}, QL_SM3TT, 0),
    row("sm3tt2b", 0xce408c00, 0xffe0cc00, C_CRYPTO_SM3, 0, F_SM4, {Vd, Vn, SM3_IMM2}, QL_SM3TT, 0),
    row("sm3partw1", 0xce60c000, 0xffe0fc00, C_CRYPTO_SHA3, 0, F_SM4, {Vd, Vn, Vm}, QL_V3SAME4S, 0),
    row("sm3partw2", 0xce60c400, 0xffe0fc00, C_CRYPTO_SHA3, 0, F_SM4, {Vd, Vn, Vm}, QL_V3SAME4S, 0),
    row("sm4e", 0xcec08400, 0xfffffc00, C_CRYPTO_SM4, 0, F_SM4, {Vd, Vn}, QL_V2SAME4S, 0),
    row("sm4ekey", 0xce60c800, 0xffe0fc00, C_CRYPTO_SM4, 0, F_SM4, {Vd, Vn, Vm}, QL_V3SAME4S, 0),
    row("fmulx", 0x5e401c00, 0xffe0fc00, C_ASISD_SAME, 0, F_F16, {Sd, Sn, Sm}, QL_FP3_H, OPC_SSIZE),
    row("fcmeq", 0x5e402400, 0xffe0fc00, C_ASISD_SAME, 0, F_F16, {Sd, Sn, Sm}, QL_FP3_H, OPC_SSIZE),
    row("frecps", 0x5e403c00, 0xffe0fc00, C_ASISD_SAME, 0, F_F16, {Sd, Sn, Sm}, QL_FP3_H, OPC_SSIZE),
    row("frsqrts", 0x5ec03c00, 0xffe0fc00, C_ASISD_SAME, 0, F_F16, {Sd, Sn, Sm}, QL_FP3_H, OPC_SSIZE),
    row("fcmge", 0x7e402400, 0xffe0fc00, C_ASISD_SAME, 0, F_F16, {Sd, Sn, Sm}, QL_FP3_H, OPC_SSIZE),
    row("facge", 0x7e402c00, 0xffe0fc00, C_ASISD_SAME, 0, F_F16, {Sd, Sn, Sm}, QL_FP3_H, OPC_SSIZE),
    row("fabd", 0x7ec01400, 0xffe0fc00, C_ASISD_SAME, 0, F_F16, {Sd, Sn, Sm}, QL_FP3_H, OPC_SSIZE),
    row("fcmgt", 0x7ec02400, 0xffe0fc00, C_ASISD_SAME, 0, F_F16, {Sd, Sn, Sm}, QL_FP3_H, OPC_SSIZE),
    row("facgt", 0x7ec02c00, 0xffe0fc00, C_ASISD_SAME, 0, F_F16, {Sd, Sn, Sm}, QL_FP3_H, OPC_SSIZE),
    row("fcvtns", 0x5e79a800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn}, QL_S_2SAMEH, OPC_SSIZE),
    row("fcvtms", 0x5e79b800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn}, QL_S_2SAMEH, OPC_SSIZE),
    row("fcvtas", 0x5e79c800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn}, QL_S_2SAMEH, OPC_SSIZE),
    row("scvtf", 0x5e79d800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn}, QL_S_2SAMEH, OPC_SSIZE),
    row("fcmgt", 0x5ef8c800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn, FPIMM0}, QL_S_2SAMEH, OPC_SSIZE),
    row("fcmeq", 0x5ef8d800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn, FPIMM0}, QL_S_2SAMEH, OPC_SSIZE),
    row("fcmlt", 0x5ef8e800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn, FPIMM0}, QL_S_2SAMEH, OPC_SSIZE),
    row("fcvtps", 0x5ef9a800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn}, QL_S_2SAMEH, OPC_SSIZE),
    row("fcvtzs", 0x5ef9b800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn}, QL_S_2SAMEH, OPC_SSIZE),
    row("frecpe", 0x5ef9d800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn}, QL_S_2SAMEH, OPC_SSIZE),
    row("frecpx", 0x5ef9f800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn}, QL_S_2SAMEH, OPC_SSIZE),
    row("fcvtnu", 0x7e79a800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn}, QL_S_2SAMEH, OPC_SSIZE),
    row("fcvtmu", 0x7e79b800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn}, QL_S_2SAMEH, OPC_SSIZE),
    row("fcvtau", 0x7e79c800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn}, QL_S_2SAMEH, OPC_SSIZE),
    row("ucvtf", 0x7e79d800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn}, QL_S_2SAMEH, OPC_SSIZE),
    row("fcmge", 0x7ef8c800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn, FPIMM0}, QL_S_2SAMEH, OPC_SSIZE),
    row("fcmle", 0x7ef8d800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn, FPIMM0}, QL_S_2SAMEH, OPC_SSIZE),
    row("fcvtpu", 0x7ef9a800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn}, QL_S_2SAMEH, OPC_SSIZE),
    row("fcvtzu", 0x7ef9b800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn}, QL_S_2SAMEH, OPC_SSIZE),
    row("frsqrte", 0x7ef9d800, 0xfffffc00, C_ASISD_MISC, 0, F_F16, {Sd, Sn}, QL_S_2SAMEH, OPC_SSIZE),
    row("fmlal", 0x0e20ec00, 0xffe0fc00, C_ASIMD_SAME, 0, F_F16_FML, {Vd, Vn, Vm}, QL_V3FML2S, 0),
    row("fmlal", 0x4e20ec00, 0xffe0fc00, C_ASIMD_SAME, 0, F_F16_FML, {Vd, Vn, Vm}, QL_V3FML4S, 0),
    row("fmlsl", 0x0ea0ec00, 0xffe0fc00, C_ASIMD_SAME, 0, F_F16_FML, {Vd, Vn, Vm}, QL_V3FML2S, 0),
    row("fmlsl", 0x4ea0ec00, 0xffe0fc00, C_ASIMD_SAME, 0, F_F16_FML, {Vd, Vn, Vm}, QL_V3FML4S, 0),
    row("fmlal2", 0x2e20cc00, 0xffe0fc00, C_ASIMD_SAME, 0, F_F16_FML, {Vd, Vn, Vm}, QL_V3FML2S, 0),
    row("fmlal2", 0x6e20cc00, 0xffe0fc00, C_ASIMD_SAME, 0, F_F16_FML, {Vd, Vn, Vm}, QL_V3FML4S, 0),
    row("fmlsl2", 0x2ea0cc00, 0xffe0fc00, C_ASIMD_SAME, 0, F_F16_FML, {Vd, Vn, Vm}, QL_V3FML2S, 0),
    row("fmlsl2", 0x6ea0cc00, 0xffe0fc00, C_ASIMD_SAME, 0, F_F16_FML, {Vd, Vn, Vm}, QL_V3FML4S, 0),
    row("fmlal", 0x0f800000, 0xffc0f400, C_ASIMD_ELEM, 0, F_F16_FML, {Vd, Vn, Em16}, QL_V2FML2S, 0),
    row("fmlal", 0x4f800000, 0xffc0f400, C_ASIMD_ELEM, 0, F_F16_FML, {Vd, Vn, Em16}, QL_V2FML4S, 0),
    row("fmlsl", 0x0f804000, 0xffc0f400, C_ASIMD_ELEM, 0, F_F16_FML, {Vd, Vn, Em16}, QL_V2FML2S, 0),
    row("fmlsl", 0x4f804000, 0xffc0f400, C_ASIMD_ELEM, 0, F_F16_FML, {Vd, Vn, Em16}, QL_V2FML4S, 0),
    row("fmlal2", 0x2f808000, 0xffc0f400, C_ASIMD_ELEM, 0, F_F16_FML, {Vd, Vn, Em16}, QL_V2FML2S, 0),
    row("fmlal2", 0x6f808000, 0xffc0f400, C_ASIMD_ELEM, 0, F_F16_FML, {Vd, Vn, Em16}, QL_V2FML4S, 0),
    row("fmlsl2", 0x2f80c000, 0xffc0f400, C_ASIMD_ELEM, 0, F_F16_FML, {Vd, Vn, Em16}, QL_V2FML2S, 0),
    row("fmlsl2", 0x6f80c000, 0xffc0f400, C_ASIMD_ELEM, 0, F_F16_FML, {Vd, Vn, Em16}, QL_V2FML4S, 0),
    row("fcmla", 0x2f001000, 0xbf009400, C_ASIMD_ELEM, OP_FCMLA_ELEM, F_COMPNUM, {Vd, Vn, Em, IMM_ROT2}, QL_ELEMENT_ROT, OPC_SIZEQ),
    row("rmif", 0xba000400, 0xffe07c10, C_ADDSUB_CARRY, 0, F_FLAGMANIP, {Rn, IMM_2, MASK}, QL_RMIF, 0),
    row("setf8", 0x3a00080d, 0xfffffc1f, C_ADDSUB_CARRY, 0, F_FLAGMANIP, {Rn}, QL_I1W, 0),
    row("setf16", 0x3a00480d, 0xfffffc1f, C_ADDSUB_CARRY, 0, F_FLAGMANIP, {Rn}, QL_I1W, 0),
    row("stlurb", 0x19000000, 0xffe00c00, C_LDST_UNSCALED, 0, F_V8_4, {Rt, ADDR_OFFSET}, QL_LDST_W8, 0),
    row("ldapurb", 0x19400000, 0xffe00c00, C_LDST_UNSCALED, 0, F_V8_4, {Rt, ADDR_OFFSET}, QL_LDST_W8, 0),
    row("ldapursb", 0x19c00000, 0xffe00c00, C_LDST_UNSCALED, 0, F_V8_4, {Rt, ADDR_OFFSET}, QL_LDST_W8, 0),
    row("ldapursb", 0x19800000, 0xffe00c00, C_LDST_UNSCALED, 0, F_V8_4, {Rt, ADDR_OFFSET}, QL_LDST_X8, 0),
    row("stlurh", 0x59000000, 0xffe00c00, C_LDST_UNSCALED, 0, F_V8_4, {Rt, ADDR_OFFSET}, QL_LDST_W16, 0),
    row("ldapurh", 0x59400000, 0xffe00c00, C_LDST_UNSCALED, 0, F_V8_4, {Rt, ADDR_OFFSET}, QL_LDST_W16, 0),
    row("ldapursh", 0x59c00000, 0xffe00c00, C_LDST_UNSCALED, 0, F_V8_4, {Rt, ADDR_OFFSET}, QL_LDST_W16, 0),
    row("ldapursh", 0x59800000, 0xffe00c00, C_LDST_UNSCALED, 0, F_V8_4, {Rt, ADDR_OFFSET}, QL_LDST_X16, 0),
    row("stlur", 0x99000000, 0xffe00c00, C_LDST_UNSCALED, 0, F_V8_4, {Rt, ADDR_OFFSET}, QL_LDST_W32, 0),
    row("stlur", 0xd9000000, 0xffe00c00, C_LDST_UNSCALED, 0, F_V8_4, {Rt, ADDR_OFFSET}, QL_LDST_X64, 0),
    row("ldapur", 0x99400000, 0xffe00c00, C_LDST_UNSCALED, 0, F_V8_4, {Rt, ADDR_OFFSET}, QL_LDST_W32, 0),
    row("ldapur", 0xd9400000, 0xffe00c00, C_LDST_UNSCALED, 0, F_V8_4, {Rt, ADDR_OFFSET}, QL_LDST_X64, 0),
    row("ldapursw", 0x99800000, 0xffe00c00, C_LDST_UNSCALED, 0, F_V8_4, {Rt, ADDR_OFFSET}, QL_LDST_X32, 0),
    row("smmla", 0x4e80a400, 0xffe0fc00, C_MISC, 0, F_I8MM, {Vd, Vn, Vm}, QL_MMLA64, 0),
    row("ummla", 0x6e80a400, 0xffe0fc00, C_MISC, 0, F_I8MM, {Vd, Vn, Vm}, QL_MMLA64, 0),
    row("usmmla", 0x4e80ac00, 0xffe0fc00, C_MISC, 0, F_I8MM, {Vd, Vn, Vm}, QL_MMLA64, 0),
    row("usdot", 0x0e809c00, 0xbfe0fc00, C_MISC, 0, F_I8MM, {Vd, Vn, Vm}, QL_V3DOT, OPC_SIZEQ),
    row("usdot", 0x0f80f000, 0xbfc0f400, C_DOTPRODUCT, 0, F_I8MM, {Vd, Vn, Em}, QL_V2DOT, OPC_SIZEQ),
    row("sudot", 0x0f00f000, 0xbfc0f400, C_DOTPRODUCT, 0, F_I8MM, {Vd, Vn, Em}, QL_V2DOT, OPC_SIZEQ),
    sve_matmul(F_F64MM_SVE, "ld1rob", 0xa4202000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x32}, sq("BZU"), opc_od(1)),
    sve_matmul(F_F64MM_SVE, "ld1rob", 0xa4200000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX}, sq("BZU"), opc_od(1)),
    sve_matmul(F_F64MM_SVE, "ld1roh", 0xa4a02000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x32}, sq("HZU"), opc_od(1)),
    sve_matmul(F_F64MM_SVE, "ld1roh", 0xa4a00000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL1}, sq("HZU"), opc_od(1)),
    sve_matmul(F_F64MM_SVE, "ld1row", 0xa5202000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x32}, sq("SZU"), opc_od(1)),
    sve_matmul(F_F64MM_SVE, "ld1row", 0xa5200000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL2}, sq("SZU"), opc_od(1)),
    sve_matmul(F_F64MM_SVE, "ld1rod", 0xa5a02000, 0xfff0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RI_S4x32}, sq("DZU"), opc_od(1)),
    sve_matmul(F_F64MM_SVE, "ld1rod", 0xa5a00000, 0xffe0e000, C_SVE_MISC, 0, {SVE_ZtxN, Pg3, SVE_ADDR_RX_LSL3}, sq("DZU"), opc_od(1)),
    sve_matmul(F_I8MM_SVE, "smmla", 0x45009800, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("SBB"), 0, PRFX),
    sve_matmul(F_I8MM_SVE, "usmmla", 0x45809800, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("SBB"), 0, PRFX),
    sve_matmul(F_I8MM_SVE, "ummla", 0x45c09800, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("SBB"), 0, PRFX),
    sve_matmul(F_I8MM_SVE, "usdot", 0x44807800, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("SBB"), 0, PRFX),
    sve_matmul(F_I8MM_SVE, "usdot", 0x44a01800, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX}, sq("SBB"), 0, PRFX),
    sve_matmul(F_I8MM_SVE, "sudot", 0x44a01c00, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX}, sq("SBB"), 0, PRFX),
    sve_matmul(F_F32MM_SVE, "fmmla", 0x64a0e400, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("SSS"), 0, PRFX),
    sve_matmul(F_F64MM_SVE, "fmmla", 0x64e0e400, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("DDD"), 0, PRFX),
    sve_matmul(F_F64MM_SVE, "zip1", 0x05a00000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("QQQ"), 0),
    sve_matmul(F_F64MM_SVE, "zip2", 0x05a00400, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("QQQ"), 0),
    sve_matmul(F_F64MM_SVE, "uzp1", 0x05a00800, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("QQQ"), 0),
    sve_matmul(F_F64MM_SVE, "uzp2", 0x05a00c00, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("QQQ"), 0),
    sve_matmul(F_F64MM_SVE, "trn1", 0x05a01800, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("QQQ"), 0),
    sve_matmul(F_F64MM_SVE, "trn2", 0x05a01c00, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("QQQ"), 0),
    row("bfdot", 0x2e40fc00, 0xbfe0fc00, C_BFLOAT16, 0, F_BFLOAT16, {Vd, Vn, Vm}, QL_BFDOT64, OPC_SIZEQ),
    row("bfdot", 0x0f40f000, 0xbfc0f400, C_DOTPRODUCT, 0, F_BFLOAT16, {Vd, Vn, Em}, QL_BFDOT64I, OPC_SIZEQ),
    row("bfmmla", 0x6e40ec00, 0xffe0fc00, C_BFLOAT16, 0, F_BFLOAT16, {Vd, Vn, Vm}, QL_BFMMLA, 0),
    row("bfmlalb", 0x2ec0fc00, 0xffe0fc00, C_BFLOAT16, 0, F_BFLOAT16, {Vd, Vn, Vm}, QL_BFMMLA, 0),
    row("bfmlalt", 0x6ec0fc00, 0xffe0fc00, C_BFLOAT16, 0, F_BFLOAT16, {Vd, Vn, Vm}, QL_BFMMLA, 0),
    svex(F_BFLOAT16_SVE, "bfdot", 0x64608000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("SHH"), 0, PRFX),
    svex(F_BFLOAT16_SVE, "bfdot", 0x64604000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_INDEX}, sq("SHH"), 0, PRFX),
    svex(F_BFLOAT16_SVE, "bfmmla", 0x6460e400, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("SHH"), 0, PRFX),
    svex(F_BFLOAT16_SVE, "bfcvt", 0x658aa000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("HMS"), 0, PRFX_MAX),
    svex(F_BFLOAT16_SVE, "bfcvtnt", 0x648aa000, 0xffffe000, C_SVE_MISC, 0, {Zd, Pg3, Zn}, sq("HMS"), 0),
    svex(F_BFLOAT16_SVE, "bfmlalb", 0x64e08000, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("SHH"), 0, PRFX),
    svex(F_BFLOAT16_SVE, "bfmlalt", 0x64e08400, 0xffe0fc00, C_SVE_MISC, 0, {Zd, Zn, Zm_16}, sq("SHH"), 0, PRFX),
    svex(F_BFLOAT16_SVE, "bfmlalb", 0x64e04000, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0, PRFX),
    svex(F_BFLOAT16_SVE, "bfmlalt", 0x64e04400, 0xffe0f400, C_SVE_MISC, 0, {Zd, Zn, SVE_Zm3_11_INDEX}, sq("SHH"), 0, PRFX),
    row("bfmlalt", 0x4fc0f000, 0xffc0f400, C_BFLOAT16, 0, F_BFLOAT16, {Vd, Vn, Em16}, QL_V3BFML4S, 0),
    row("bfmlalb", 0x0fc0f000, 0xffc0f400, C_BFLOAT16, 0, F_BFLOAT16, {Vd, Vn, Em16}, QL_V3BFML4S, 0),
    {},
};
// clang-format on

const uint32_t aarch64_opcode_table_size = sizeof aarch64_opcode_table / sizeof aarch64_opcode_table[0] - 1;
