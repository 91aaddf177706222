// AArch64 operand printing: the written form of every decoded operand.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "opcodes/aarch64-opc.h"
#include "opcodes/dis-report.h"

namespace {

using Q = aarch64_opnd_qualifier;
using ll = long long;

// A general register by its qualifier's width; sp_form chooses sp/wsp rather than xzr/wzr for register 31.
const char* int_reg_name(uint32_t regno, uint8_t qualifier, bool sp_form) {
  // Width comes from the element size of the qualifier: size 4 picks the w names, and any other
  // size falls through to the x names. Callers that need a strict check assert the qualifier
  // first.
  bool w = aarch64_get_qualifier_elem_size(qualifier) == 4;
  // The name table has four banks: 0 is 32-bit with wsp, 1 is 64-bit with sp, 2 is 32-bit with wzr
  // and 3 is 64-bit with xzr. A 64-bit register outside the stack pointer form gives 2 + 1 = 3.
  // Code further down indexes banks 1, 2 and 3 directly, so the bank order must stay as it is.
  int bank = (sp_form ? 0 : 2) + (w ? 0 : 1);
  return aarch64_int_register_names[bank][regno & 31];
}

// A base register is always 64-bit and in its stack pointer form, so number 31 reads as sp here
// and never as xzr.
const char* base_reg_name(uint32_t regno) { return aarch64_int_register_names[1][regno & 31]; }

const char* sve_address_name(uint32_t regno, uint8_t qualifier) {
  // An SVE address register has either S or D elements. The lookup below treats everything that is
  // not D as S, so another qualifier would get a wrong name without this check.
  dis_assert(qualifier == Q::AARCH64_OPND_QLF_S_S || qualifier == Q::AARCH64_OPND_QLF_S_D);
  return aarch64_sve_address_register_names[qualifier == Q::AARCH64_OPND_QLF_S_D ? 1 : 0][regno & 31];
}

// True when the operand is the entry's optional one and holds its default value.
bool omitted(const aarch64_opcode_entry* opcode, int index, int64_t value) {
  // Both conditions must hold: the operand sits at the entry's optional position and its value
  // equals the default. Callers then leave the output buffer empty, so an optional register with
  // default 30 prints nothing when it holds 30 and its name when it holds 29.
  return opc_get_optional_index(opcode->flags) == index && opc_get_default(opcode->flags) == value;
}

// The kind is used directly as the table index, so the order of the modifier table has to match
// the enum.
const char* modifier_name(aarch64_modifier_kind kind) { return aarch64_operand_modifiers[kind].name; }

// Copying the bytes reinterprets the bit pattern without breaking the aliasing rules; a cast would
// convert the number instead.
float bits_to_float(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
double bits_to_double(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace

// Writes a list of one to four consecutive registers in braces, followed by an element index when
// the operand has one. The prefix is v for SIMD lists and z for SVE lists.
void aarch64_print_register_list(char* buf, size_t size, const aarch64_decoded_operand* op, const char* prefix) {
  uint32_t n = op->reglist.num_regs;
  uint32_t f = op->reglist.first_regno;
  // Register numbers wrap from 31 to 0. Four registers starting at 30 give (30 + 4 - 1) & 31 = 1,
  // so last can be smaller than f.
  uint32_t last = (f + n - 1) & 31;
  const char* q = aarch64_get_qualifier_text(op->qualifier);
  dis_assert(n >= 1 && n <= 4);
  if (op->type == AARCH64_OPND_LEt) dis_assert(op->reglist.has_index);
  // The suffix stays empty for a list without an index, which lets every format below append it
  // unconditionally. 32 bytes hold the longest 64-bit index with its brackets.
  char suffix[32] = "";
  if (op->reglist.has_index) std::snprintf(suffix, sizeof suffix, "[%lli]", static_cast<ll>(op->reglist.index));
  // The range form needs at least three registers and no wrap. With f = 0, n = 3 and the qualifier
  // text 8b it gives {v0.8b-v2.8b}. A list from 30 with n = 4 has last = 1, fails this test and is
  // spelled out as 30, 31, 0, 1.
  if (n > 2 && last > f) {
    std::snprintf(buf, size, "{%s%u.%s-%s%u.%s}%s", prefix, f, q, prefix, last, q, suffix);
    return;
  }
  // Each number wraps on its own, so a pair starting at 31 continues with register 0.
  uint32_t r1 = (f + 1) & 31, r2 = (f + 2) & 31, r3 = (f + 3) & 31;
  switch (n) {
    case 1: std::snprintf(buf, size, "{%s%u.%s}%s", prefix, f, q, suffix); break;
    case 2: std::snprintf(buf, size, "{%s%u.%s, %s%u.%s}%s", prefix, f, q, prefix, r1, q, suffix); break;
    case 3:
      std::snprintf(buf, size, "{%s%u.%s, %s%u.%s, %s%u.%s}%s", prefix, f, q, prefix, r1, q, prefix, r2, q, suffix);
      break;
    // After the assert on n, only a count of four gets here, and only when the list wraps past 31.
    default:
      std::snprintf(buf, size, "{%s%u.%s, %s%u.%s, %s%u.%s, %s%u.%s}%s", prefix, f, q, prefix, r1, q, prefix, r2, q,
                    prefix, r3, q, suffix);
      break;
  }
}

// Formats a base register with an immediate offset. Writeback is decided first and returns early,
// so the mul vl operator is only considered for addresses that leave the base unchanged. The
// caller passes the base name, which lets scalar and vector bases share this code.
void aarch64_print_immediate_offset_address(char* buf, size_t size, const aarch64_decoded_operand* op,
                                            const char* base) {
  int i = op->addr.offset.imm;
  if (op->addr.writeback) {
    if (op->addr.preind) {
      // Only the SIMM10 form drops a zero offset before the exclamation mark. The other
      // pre-indexed forms keep it, as in [x1, #0]!.
      if (op->type == AARCH64_OPND_ADDR_SIMM10 && i == 0) std::snprintf(buf, size, "[%s]!", base);
      else std::snprintf(buf, size, "[%s, #%d]!", base, i);
    } else {
      // Post-indexed addresses keep the offset even when it is zero, since without it the text
      // would be the same as a plain [x1] with no writeback.
      std::snprintf(buf, size, "[%s], #%d", base, i);
    }
    return;
  }
  // The offset counts vector lengths here, so the operator must be printed with it. This test
  // comes before the zero test, so a zero offset with the operator present still prints as #0, mul
  // vl.
  if (op->shifter.operator_present) {
    dis_assert(op->shifter.kind == AARCH64_MOD_MUL_VL);
    std::snprintf(buf, size, "[%s, #%d, mul vl]", base, i);
  } else if (i != 0) {
    std::snprintf(buf, size, "[%s, #%d]", base, i);
  } else {
    std::snprintf(buf, size, "[%s]", base);
  }
}

// Formats a base plus a register offset, with an optional extend or shift. Both names come ready
// from the caller, so the scalar and vector mixes differ only in which names they pass.
void aarch64_print_register_offset_address(char* buf, size_t size, const aarch64_decoded_operand* op,
                                           const char* base, const char* offset) {
  // A zero amount is normally left out. Byte accesses are the exception: when the amount was
  // present in the encoding it is printed, as in [x0, x1, lsl #0], to keep that encoding distinct
  // from the one without a shift.
  bool print_amount = op->shifter.amount != 0 ||
                      (op->qualifier == Q::AARCH64_OPND_QLF_S_B && op->shifter.amount_present);
  // LSL with no amount to show means a plain register offset and prints nothing. Any other kind
  // changes how the offset is read, so its name stays even without an amount, as in [x0, w1,
  // sxtw].
  bool print_modifier = print_amount || op->shifter.kind != AARCH64_MOD_LSL;
  char suffix[16] = "";
  if (print_amount)
    std::snprintf(suffix, sizeof suffix, ", %s #%lli", modifier_name(op->shifter.kind),
                  static_cast<ll>(op->shifter.amount));
  else if (print_modifier)
    std::snprintf(suffix, sizeof suffix, ", %s", modifier_name(op->shifter.kind));
  std::snprintf(buf, size, "[%s, %s%s]", base, offset, suffix);
}

// Expands the 8-bit floating-point immediate to full bits: a is the sign, b is inverted into the
// top exponent bit and repeated below it, and f supplies the last two exponent bits and the top
// four fraction bits.
uint64_t aarch64_expand_fp_imm(int size, uint32_t imm8) {
  uint64_t a = (imm8 >> 7) & 1, b = (imm8 >> 6) & 1, f = imm8 & 0x3f;
  if (size == 8) {
    uint64_t bbbbbbbb = b ? 0xff : 0;
    // For imm8 = 0x70, a = 0, b = 1 and f = 0x30, so the terms are 0xff << 54 and 0x30 << 48.
    // Together they give 0x3ff0000000000000, which is 1.0.
    return (a << 63) | ((b ^ 1) << 62) | (bbbbbbbb << 54) | (f << 48);
  }
  // Size 2 shares the single-precision layout, so the result for a half is a 32-bit float pattern
  // of the same value and not a 16-bit one. The caller must decode it as a float.
  dis_assert(size == 4 || size == 2);
  uint64_t bbbbb = b ? 0x1f : 0;
  // The same imm8 = 0x70 gives 0x1f << 25 plus 0x30 << 19, which is 0x3f800000, again 1.0.
  return (a << 31) | ((b ^ 1) << 30) | (bbbbb << 25) | (f << 19);
}

// Writes the text of operands[index] into buf. It needs the whole operand array, because some
// kinds take their width or form from operand 0 or 1. pcrel, address and note may be null. address
// is written only for PC-relative operands and note only for system registers, so the caller must
// initialise both.
void aarch64_format_operand(char* buf, size_t size, uint64_t pc, const aarch64_opcode_entry* opcode,
                            const aarch64_decoded_operand* operands, int index, int* pcrel, uint64_t* address,
                            const char** note, uint64_t features) {
  const aarch64_decoded_operand* op = &operands[index];
  // Several cases leave without writing anything, and the empty string is how they report an
  // operand that is not shown. size must therefore be at least 1.
  buf[0] = '\0';
  if (pcrel != nullptr) *pcrel = 0;
  dis_assert(op->type != AARCH64_OPND_NIL && op->type < AARCH64_OPND_DUMMY);
  const uint32_t kind = op->type;
  switch (kind) {
    case AARCH64_OPND_Rd:
    case AARCH64_OPND_Rn:
    case AARCH64_OPND_Rm:
    case AARCH64_OPND_Rt:
    case AARCH64_OPND_Rt2:
    case AARCH64_OPND_Rt_LS64:
    case AARCH64_OPND_Rs:
    case AARCH64_OPND_Ra:
    case AARCH64_OPND_PAIRREG:
    case AARCH64_OPND_SVE_Rm:
      if (omitted(opcode, index, op->reg.regno)) break;
      dis_assert(op->qualifier == Q::AARCH64_OPND_QLF_W || op->qualifier == Q::AARCH64_OPND_QLF_X);
      std::snprintf(buf, size, "%s", int_reg_name(op->reg.regno, op->qualifier, false));
      break;
    case AARCH64_OPND_Rt_SYS:
      // This register depends on the decoded present flag and not on a default value, so register
      // 31 is still printed as xzr when it is marked present.
      if (!op->present) break;
      dis_assert(op->qualifier == Q::AARCH64_OPND_QLF_W || op->qualifier == Q::AARCH64_OPND_QLF_X);
      std::snprintf(buf, size, "%s", int_reg_name(op->reg.regno, op->qualifier, false));
      break;
    case AARCH64_OPND_Rt_SP:
    case AARCH64_OPND_Rd_SP:
    case AARCH64_OPND_Rn_SP:
    case AARCH64_OPND_Rm_SP:
    case AARCH64_OPND_SVE_Rn_SP:
      dis_assert(op->qualifier == Q::AARCH64_OPND_QLF_W || op->qualifier == Q::AARCH64_OPND_QLF_WSP ||
                 op->qualifier == Q::AARCH64_OPND_QLF_X || op->qualifier == Q::AARCH64_OPND_QLF_SP);
      std::snprintf(buf, size, "%s", int_reg_name(op->reg.regno, op->qualifier, true));
      break;
    // An extended register. When a stack pointer takes part, the extension that matches the
    // operation width is written as lsl, or dropped when the amount is zero. In all other cases
    // the extension name is kept.
    case AARCH64_OPND_Rm_EXT: {
      dis_assert(index == 1 || index == 2);
      aarch64_modifier_kind ext = op->shifter.kind;
      // At index 2 either the destination or the first source may be the stack pointer. At index 1
      // only operand 0 comes before this one, and operands[1] would be this operand itself.
      bool sp_form = aarch64_is_stack_pointer_operand(&operands[0]) ||
                     (index == 2 && aarch64_is_stack_pointer_operand(&operands[1]));
      const char* reg = int_reg_name(op->reg.regno, op->qualifier, false);
      // A W register counts as plain only if operand 0 is also W. With an X destination, uxtw
      // really widens the value and must stay visible. For X registers uxtx changes nothing, so
      // amount 2 prints as x2, lsl #2 and amount 0 as x2.
      if (sp_form && ((op->qualifier == Q::AARCH64_OPND_QLF_W && operands[0].qualifier == Q::AARCH64_OPND_QLF_W &&
                       ext == AARCH64_MOD_UXTW) ||
                      (op->qualifier == Q::AARCH64_OPND_QLF_X && ext == AARCH64_MOD_UXTX))) {
        if (op->shifter.amount == 0) std::snprintf(buf, size, "%s", reg);
        else std::snprintf(buf, size, "%s, lsl #%lli", reg, static_cast<ll>(op->shifter.amount));
      } else if (op->shifter.amount != 0) {
        std::snprintf(buf, size, "%s, %s #%lli", reg, modifier_name(ext), static_cast<ll>(op->shifter.amount));
      } else {
        std::snprintf(buf, size, "%s, %s", reg, modifier_name(ext));
      }
      break;
    }
    case AARCH64_OPND_Rm_SFT: {
      dis_assert(op->qualifier == Q::AARCH64_OPND_QLF_W || op->qualifier == Q::AARCH64_OPND_QLF_X);
      const char* reg = int_reg_name(op->reg.regno, op->qualifier, false);
      // Only LSL by zero is left out. Another kind with amount zero is still printed, because it
      // is a different encoding.
      if (op->shifter.amount == 0 && op->shifter.kind == AARCH64_MOD_LSL) std::snprintf(buf, size, "%s", reg);
      else
        std::snprintf(buf, size, "%s, %s #%lli", reg, modifier_name(op->shifter.kind),
                      static_cast<ll>(op->shifter.amount));
      break;
    }
    case AARCH64_OPND_Fd:
    case AARCH64_OPND_Fn:
    case AARCH64_OPND_Fm:
    case AARCH64_OPND_Fa:
    case AARCH64_OPND_Ft:
    case AARCH64_OPND_Ft2:
    case AARCH64_OPND_Sd:
    case AARCH64_OPND_Sn:
    case AARCH64_OPND_Sm:
    case AARCH64_OPND_SVE_VZn:
    case AARCH64_OPND_SVE_Vd:
    case AARCH64_OPND_SVE_Vm:
    case AARCH64_OPND_SVE_Vn:
      // For scalar registers the qualifier text is the register prefix itself, so the text s and
      // number 3 give s3.
      std::snprintf(buf, size, "%s%u", aarch64_get_qualifier_text(op->qualifier), op->reg.regno);
      break;
    case AARCH64_OPND_Va:
    case AARCH64_OPND_Vd:
    case AARCH64_OPND_Vn:
    case AARCH64_OPND_Vm:
      std::snprintf(buf, size, "v%u.%s", op->reg.regno, aarch64_get_qualifier_text(op->qualifier));
      break;
    case AARCH64_OPND_VdD1:
    // The index is fixed by the operand kind, so the upper half is written as a constant and no
    // lane field is read.
    case AARCH64_OPND_VnD1: std::snprintf(buf, size, "v%u.d[1]", op->reg.regno); break;
    case AARCH64_OPND_Ed:
    case AARCH64_OPND_En:
    case AARCH64_OPND_Em:
    case AARCH64_OPND_Em16:
    case AARCH64_OPND_SM3_IMM2:
      std::snprintf(buf, size, "v%u.%s[%lli]", op->reglane.regno, aarch64_get_qualifier_text(op->qualifier),
                    static_cast<ll>(op->reglane.index));
      break;
    case AARCH64_OPND_LVn:
    case AARCH64_OPND_LVt:
    case AARCH64_OPND_LVt_AL:
    case AARCH64_OPND_LEt: aarch64_print_register_list(buf, size, op, "v"); break;
    case AARCH64_OPND_SVE_Pd:
    case AARCH64_OPND_SVE_Pg3:
    case AARCH64_OPND_SVE_Pg4_5:
    case AARCH64_OPND_SVE_Pg4_10:
    case AARCH64_OPND_SVE_Pg4_16:
    case AARCH64_OPND_SVE_Pm:
    case AARCH64_OPND_SVE_Pn:
    case AARCH64_OPND_SVE_Pt:
      // A predicate has three forms: bare p0 without a qualifier, p0/z or p0/m for zeroing and
      // merging, and p0.b style with an element size. The slash and the dot are not
      // interchangeable in the syntax.
      if (op->qualifier == Q::AARCH64_OPND_QLF_NIL) std::snprintf(buf, size, "p%u", op->reg.regno);
      else if (op->qualifier == Q::AARCH64_OPND_QLF_P_Z || op->qualifier == Q::AARCH64_OPND_QLF_P_M)
        std::snprintf(buf, size, "p%u/%s", op->reg.regno, aarch64_get_qualifier_text(op->qualifier));
      else std::snprintf(buf, size, "p%u.%s", op->reg.regno, aarch64_get_qualifier_text(op->qualifier));
      break;
    case AARCH64_OPND_SVE_Za_5:
    case AARCH64_OPND_SVE_Za_16:
    case AARCH64_OPND_SVE_Zd:
    case AARCH64_OPND_SVE_Zm_5:
    case AARCH64_OPND_SVE_Zm_16:
    case AARCH64_OPND_SVE_Zn:
    case AARCH64_OPND_SVE_Zt:
      if (op->qualifier == Q::AARCH64_OPND_QLF_NIL) std::snprintf(buf, size, "z%u", op->reg.regno);
      else std::snprintf(buf, size, "z%u.%s", op->reg.regno, aarch64_get_qualifier_text(op->qualifier));
      break;
    case AARCH64_OPND_SVE_Zm3_INDEX:
    case AARCH64_OPND_SVE_Zm3_22_INDEX:
    case AARCH64_OPND_SVE_Zm3_11_INDEX:
    case AARCH64_OPND_SVE_Zm4_11_INDEX:
    case AARCH64_OPND_SVE_Zm4_INDEX:
    case AARCH64_OPND_SVE_Zn_INDEX:
      std::snprintf(buf, size, "z%u.%s[%lli]", op->reglane.regno, aarch64_get_qualifier_text(op->qualifier),
                    static_cast<ll>(op->reglane.index));
      break;
    case AARCH64_OPND_SVE_ZnxN:
    case AARCH64_OPND_SVE_ZtxN: aarch64_print_register_list(buf, size, op, "z"); break;

    case AARCH64_OPND_CRn:
    case AARCH64_OPND_CRm: std::snprintf(buf, size, "C%lli", static_cast<ll>(op->imm.value)); break;

    case AARCH64_OPND_IDX:
    case AARCH64_OPND_MASK:
    case AARCH64_OPND_IMM_VLSL:
    case AARCH64_OPND_IMM_VLSR:
    case AARCH64_OPND_SHLL_IMM:
    case AARCH64_OPND_IMM0:
    case AARCH64_OPND_IMMR:
    case AARCH64_OPND_IMMS:
    case AARCH64_OPND_WIDTH:
    case AARCH64_OPND_IMM:
    case AARCH64_OPND_IMM_2:
    case AARCH64_OPND_UIMM3_OP1:
    case AARCH64_OPND_UIMM3_OP2:
    case AARCH64_OPND_BIT_NUM:
    case AARCH64_OPND_UNDEFINED:
    case AARCH64_OPND_SIMM5:
    case AARCH64_OPND_FBITS:
    case AARCH64_OPND_IMM_ROT1:
    case AARCH64_OPND_IMM_ROT2:
    case AARCH64_OPND_IMM_ROT3:
    case AARCH64_OPND_SVE_IMM_ROT1:
    case AARCH64_OPND_SVE_IMM_ROT2:
    case AARCH64_OPND_SVE_IMM_ROT3:
    case AARCH64_OPND_SVE_SHLIMM_PRED:
    case AARCH64_OPND_SVE_SHLIMM_UNPRED:
    case AARCH64_OPND_SVE_SHLIMM_UNPRED_22:
    case AARCH64_OPND_SVE_SHRIMM_PRED:
    case AARCH64_OPND_SVE_SHRIMM_UNPRED:
    case AARCH64_OPND_SVE_SHRIMM_UNPRED_22:
    case AARCH64_OPND_SVE_SIMM5:
    case AARCH64_OPND_SVE_SIMM5B:
    case AARCH64_OPND_SVE_SIMM6:
    case AARCH64_OPND_SVE_SIMM8:
    case AARCH64_OPND_SVE_UIMM3:
    case AARCH64_OPND_SVE_UIMM7:
    case AARCH64_OPND_SVE_UIMM8:
    case AARCH64_OPND_SVE_UIMM8_53:
    // These immediates are printed as signed decimal, so negative values keep their sign. None of
    // them is ever omitted as a default.
    case AARCH64_OPND_TME_UIMM16: std::snprintf(buf, size, "#%lli", static_cast<ll>(op->imm.value)); break;

    case AARCH64_OPND_UIMM4:
    case AARCH64_OPND_UIMM4_ADDG:
    case AARCH64_OPND_UIMM7:
    case AARCH64_OPND_UIMM10:
    case AARCH64_OPND_EXCEPTION:
    case AARCH64_OPND_CCMP_IMM:
    case AARCH64_OPND_NZCV:
      // In this group a default value at the entry's optional position leaves the buffer empty.
      // The rest is printed in hex from the low 32 bits.
      if (omitted(opcode, index, op->imm.value)) break;
      std::snprintf(buf, size, "#0x%x", static_cast<uint32_t>(op->imm.value));
      break;

    case AARCH64_OPND_LIMM:
    case AARCH64_OPND_AIMM:
    case AARCH64_OPND_HALF:
    case AARCH64_OPND_SVE_INV_LIMM:
    case AARCH64_OPND_SVE_LIMM:
    case AARCH64_OPND_SVE_LIMM_MOV:
      // The value is printed unshifted with the shift beside it, so 0x12 with amount 16 reads
      // #0x12, lsl #16. For these kinds a nonzero amount is always written as lsl.
      if (op->shifter.amount != 0)
        std::snprintf(buf, size, "#0x%llx, lsl #%lli", static_cast<unsigned long long>(op->imm.value),
                      static_cast<ll>(op->shifter.amount));
      else std::snprintf(buf, size, "#0x%llx", static_cast<unsigned long long>(op->imm.value));
      break;

    case AARCH64_OPND_SIMD_IMM:
    case AARCH64_OPND_SIMD_IMM_SFT:
      // Only a missing shift or LSL by zero is dropped. Other kinds print their own name, since a
      // shift such as msl fills with ones and gives a different constant.
      if (op->shifter.kind == AARCH64_MOD_NONE || (op->shifter.kind == AARCH64_MOD_LSL && op->shifter.amount == 0))
        std::snprintf(buf, size, "#0x%llx", static_cast<unsigned long long>(op->imm.value));
      else
        std::snprintf(buf, size, "#0x%llx, %s #%lli", static_cast<unsigned long long>(op->imm.value),
                      modifier_name(op->shifter.kind), static_cast<ll>(op->shifter.amount));
      break;

    case AARCH64_OPND_SVE_AIMM:
    case AARCH64_OPND_SVE_ASIMM:
      if (op->shifter.amount != 0)
        std::snprintf(buf, size, "#%lli, lsl #%lli", static_cast<ll>(op->imm.value),
                      static_cast<ll>(op->shifter.amount));
      else std::snprintf(buf, size, "#%lli", static_cast<ll>(op->imm.value));
      break;

    case AARCH64_OPND_IMM_MOV:
      // The width comes from the destination register, operand 0, and decides how the value is
      // truncated and where its sign bit lies.
      switch (aarch64_get_qualifier_elem_size(operands[0].qualifier)) {
        case 4:
          // The hex digits are padded to 20 columns so that the trailing decimal comments line up.
          // The cast to int32_t gives the signed reading: 0xffffffff on a w register is followed
          // by #-1.
          std::snprintf(buf, size, "#0x%-20x\t// #%d", static_cast<uint32_t>(op->imm.value),
                        static_cast<int32_t>(static_cast<uint32_t>(op->imm.value)));
          break;
        case 8:
          std::snprintf(buf, size, "#0x%-20llx\t// #%lli", static_cast<unsigned long long>(op->imm.value),
                        static_cast<ll>(op->imm.value));
          break;
        default: dis_assert(false);
      }
      break;

    case AARCH64_OPND_FPIMM0: std::snprintf(buf, size, "#0.0"); break;

    case AARCH64_OPND_SIMD_FPIMM:
    case AARCH64_OPND_FPIMM:
    case AARCH64_OPND_SVE_FPIMM8: {
      // The precision comes from operand 0, because the 8-bit immediate is the same for all
      // element sizes.
      uint32_t esize = aarch64_get_qualifier_elem_size(operands[0].qualifier);
      uint32_t imm8 = static_cast<uint32_t>(op->imm.value) & 0xff;
      double value;
      switch (esize) {
        case 2:
        // Halves and singles both pass through the 32-bit pattern. Widening a float to double is
        // exact, so one format serves all sizes.
        case 4: value = bits_to_float(static_cast<uint32_t>(aarch64_expand_fp_imm(static_cast<int>(esize), imm8))); break;
        case 8: value = bits_to_double(aarch64_expand_fp_imm(8, imm8)); break;
        default: dis_assert(false); value = 0; break;
      }
      std::snprintf(buf, size, "#%.18e", value);
      break;
    }

    case AARCH64_OPND_SVE_I1_HALF_ONE:
    case AARCH64_OPND_SVE_I1_HALF_TWO:
    case AARCH64_OPND_SVE_I1_ZERO_ONE:
      // The decoded value holds the bits of a single-precision number and not the number itself:
      // 0x3f000000 prints as #0.5.
      std::snprintf(buf, size, "#%.1f", static_cast<double>(bits_to_float(static_cast<uint32_t>(op->imm.value))));
      break;

    case AARCH64_OPND_SVE_PATTERN: {
      if (omitted(opcode, index, op->imm.value)) break;
      dis_assert(op->imm.value >= 0 && op->imm.value < 32);
      const char* name = aarch64_sve_pattern_array[op->imm.value];
      // Pattern values without a name have a null entry in the table and are printed as a plain
      // number.
      if (name != nullptr) std::snprintf(buf, size, "%s", name);
      else std::snprintf(buf, size, "#%lli", static_cast<ll>(op->imm.value));
      break;
    }
    case AARCH64_OPND_SVE_PATTERN_SCALED: {
      // With a multiplier present the pattern must be written even when it is the default, because
      // the operator text has to follow a pattern.
      if (!op->shifter.operator_present && omitted(opcode, index, op->imm.value)) break;
      dis_assert(op->imm.value >= 0 && op->imm.value < 32);
      const char* name = aarch64_sve_pattern_array[op->imm.value];
      int used = name != nullptr ? std::snprintf(buf, size, "%s", name)
                                 : std::snprintf(buf, size, "#%lli", static_cast<ll>(op->imm.value));
      // snprintf returns the length it wanted to write, which can exceed the buffer. Without this
      // test size - used would wrap to a huge unsigned value and the append would write past the
      // end.
      if (op->shifter.operator_present && used >= 0 && static_cast<size_t>(used) < size)
        std::snprintf(buf + used, size - used, ", %s #%lli", modifier_name(op->shifter.kind),
                      static_cast<ll>(op->shifter.amount));
      break;
    }
    case AARCH64_OPND_SVE_PRFOP: {
      dis_assert(op->imm.value >= 0 && op->imm.value < 16);
      const char* name = aarch64_sve_prfop_array[op->imm.value];
      if (name != nullptr) std::snprintf(buf, size, "%s", name);
      else std::snprintf(buf, size, "#%lli", static_cast<ll>(op->imm.value));
      break;
    }

    case AARCH64_OPND_COND:
    case AARCH64_OPND_COND1: {
      // The first name is the operand; the other names of the same condition follow as a comment.
      // The names cc, lo and ul give "cc  // cc = lo, ul".
      int used = std::snprintf(buf, size, "%s", op->cond->names[0]);
      for (int k = 1; k < 4 && op->cond->names[k] != nullptr; ++k) {
        // Stops once the text has been cut off, which keeps buf + used inside the buffer and size
        // - used positive.
        if (used < 0 || static_cast<size_t>(used) >= size) break;
        int more = k == 1 ? std::snprintf(buf + used, size - used, "  // %s = %s", op->cond->names[0],
                                          op->cond->names[k])
                          : std::snprintf(buf + used, size - used, ", %s", op->cond->names[k]);
        used += more;
      }
      break;
    }

    case AARCH64_OPND_ADDR_ADRP:
    case AARCH64_OPND_ADDR_PCREL14:
    case AARCH64_OPND_ADDR_PCREL19:
    case AARCH64_OPND_ADDR_PCREL21:
    case AARCH64_OPND_ADDR_PCREL26: {
      // ADRP works on 4 KiB pages, so the low 12 bits of pc are cleared first. With pc = 0x401234
      // and an immediate of 0x2000, ADRP gives 0x403000 and the other kinds give 0x403234. The
      // immediate is already in bytes, and unsigned wraparound makes negative offsets work.
      uint64_t target = kind == AARCH64_OPND_ADDR_ADRP ? (pc & ~uint64_t{0xfff}) + static_cast<uint64_t>(op->imm.value)
                                                       : pc + static_cast<uint64_t>(op->imm.value);
      // Tells the caller that the operand is a code or data address and that *address holds the
      // target. The flag was cleared on entry, so it stays 0 for all other kinds.
      if (pcrel != nullptr) *pcrel = 1;
      if (address != nullptr) *address = target;
      std::snprintf(buf, size, "#0x%llx", static_cast<unsigned long long>(target));
      break;
    }

    case AARCH64_OPND_ADDR_SIMPLE:
    case AARCH64_OPND_SIMD_ADDR_SIMPLE: std::snprintf(buf, size, "[%s]", base_reg_name(op->addr.base_regno)); break;
    case AARCH64_OPND_SIMD_ADDR_POST:
      if (op->addr.offset.is_reg)
        std::snprintf(buf, size, "[%s], x%u", base_reg_name(op->addr.base_regno), op->addr.offset.regno);
      else std::snprintf(buf, size, "[%s], #%d", base_reg_name(op->addr.base_regno), op->addr.offset.imm);
      break;
    case AARCH64_OPND_ADDR_UIMM12:
      if (op->addr.offset.imm != 0)
        std::snprintf(buf, size, "[%s, #%d]", base_reg_name(op->addr.base_regno), op->addr.offset.imm);
      else std::snprintf(buf, size, "[%s]", base_reg_name(op->addr.base_regno));
      break;
    case AARCH64_OPND_ADDR_SIMM7:
    case AARCH64_OPND_ADDR_SIMM9:
    case AARCH64_OPND_ADDR_SIMM9_2:
    case AARCH64_OPND_ADDR_SIMM10:
    case AARCH64_OPND_ADDR_SIMM11:
    case AARCH64_OPND_ADDR_SIMM13:
    case AARCH64_OPND_ADDR_OFFSET:
    case AARCH64_OPND_SVE_ADDR_RI_S4x16:
    case AARCH64_OPND_SVE_ADDR_RI_S4x32:
    case AARCH64_OPND_SVE_ADDR_RI_S4xVL:
    case AARCH64_OPND_SVE_ADDR_RI_S4x2xVL:
    case AARCH64_OPND_SVE_ADDR_RI_S4x3xVL:
    case AARCH64_OPND_SVE_ADDR_RI_S4x4xVL:
    case AARCH64_OPND_SVE_ADDR_RI_S6xVL:
    case AARCH64_OPND_SVE_ADDR_RI_S9xVL:
    case AARCH64_OPND_SVE_ADDR_RI_U6:
    case AARCH64_OPND_SVE_ADDR_RI_U6x2:
    case AARCH64_OPND_SVE_ADDR_RI_U6x4:
    case AARCH64_OPND_SVE_ADDR_RI_U6x8:
      // Scalar base: the forms with writeback, with mul vl and with a plain offset all go through
      // the same helper, which tells them apart by the decoded fields and not by the operand kind.
      aarch64_print_immediate_offset_address(buf, size, op, base_reg_name(op->addr.base_regno));
      break;
    case AARCH64_OPND_SVE_ADDR_ZI_U5:
    case AARCH64_OPND_SVE_ADDR_ZI_U5x2:
    case AARCH64_OPND_SVE_ADDR_ZI_U5x4:
    case AARCH64_OPND_SVE_ADDR_ZI_U5x8:
      // Vector base: the operand's qualifier gives the element size of the address register, so it
      // has to be S or D.
      aarch64_print_immediate_offset_address(buf, size, op, sve_address_name(op->addr.base_regno, op->qualifier));
      break;
    case AARCH64_OPND_ADDR_REGOFF:
    case AARCH64_OPND_SVE_ADDR_R:
    case AARCH64_OPND_SVE_ADDR_RR:
    case AARCH64_OPND_SVE_ADDR_RR_LSL1:
    case AARCH64_OPND_SVE_ADDR_RR_LSL2:
    case AARCH64_OPND_SVE_ADDR_RR_LSL3:
    case AARCH64_OPND_SVE_ADDR_RX:
    case AARCH64_OPND_SVE_ADDR_RX_LSL1:
    case AARCH64_OPND_SVE_ADDR_RX_LSL2:
    case AARCH64_OPND_SVE_ADDR_RX_LSL3: {
      const char* offset;
      // The extension fixes the width of the offset register: uxtw and sxtw read a w register, lsl
      // and sxtx an x register. Both banks are the zero register ones, so number 31 is never sp
      // here. Any other kind aborts, so offset is always set afterwards.
      switch (op->shifter.kind) {
        case AARCH64_MOD_UXTW:
        case AARCH64_MOD_SXTW: offset = aarch64_int_register_names[2][op->addr.offset.regno & 31]; break;
        case AARCH64_MOD_LSL:
        case AARCH64_MOD_SXTX: offset = aarch64_int_register_names[3][op->addr.offset.regno & 31]; break;
        default: std::abort();
      }
      aarch64_print_register_offset_address(buf, size, op, base_reg_name(op->addr.base_regno), offset);
      break;
    }
    case AARCH64_OPND_SVE_ADDR_ZX:
      // A vector base with a scalar offset, the reverse of the cases below. The offset is always a
      // 64-bit register, and number 31 prints as xzr.
      aarch64_print_register_offset_address(buf, size, op, sve_address_name(op->addr.base_regno, op->qualifier),
                                            aarch64_int_register_names[3][op->addr.offset.regno & 31]);
      break;
    case AARCH64_OPND_SVE_ADDR_RZ:
    case AARCH64_OPND_SVE_ADDR_RZ_LSL1:
    case AARCH64_OPND_SVE_ADDR_RZ_LSL2:
    case AARCH64_OPND_SVE_ADDR_RZ_LSL3:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW_14:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW_22:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW1_14:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW1_22:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW2_14:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW2_22:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW3_14:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW3_22:
      // The single qualifier of the operand describes the vector offset; the scalar base needs
      // none.
      aarch64_print_register_offset_address(buf, size, op, base_reg_name(op->addr.base_regno),
                                            sve_address_name(op->addr.offset.regno, op->qualifier));
      break;
    case AARCH64_OPND_SVE_ADDR_ZZ_LSL:
    case AARCH64_OPND_SVE_ADDR_ZZ_SXTW:
    case AARCH64_OPND_SVE_ADDR_ZZ_UXTW:
      aarch64_print_register_offset_address(buf, size, op, sve_address_name(op->addr.base_regno, op->qualifier),
                                            sve_address_name(op->addr.offset.regno, op->qualifier));
      break;

    case AARCH64_OPND_SYSREG: {
      const char* remembered = nullptr;
      // Several table entries can share one encoding. The first one that fits both the access
      // direction and the enabled features wins; otherwise the first entry that matched only by
      // value supplies the name.
      for (const aarch64_system_register* r = aarch64_system_registers; r->name != nullptr; ++r) {
        if (r->value != op->sysreg.value || aarch64_sysreg_deprecated(r->flags)) continue;
        // An entry without direction flags allows both reads and writes. One with such flags must
        // contain all the direction flags of this access.
        bool direction_ok = !(r->flags & (SYSREG_F_READ_ONLY | SYSREG_F_WRITE_ONLY)) ||
                            (r->flags & op->sysreg.flags) == op->sysreg.flags;
        // Every feature bit that the entry requires must be set in features; a single missing bit
        // rules out an exact match.
        bool features_ok = (r->features & ~features) == 0;
        if (direction_ok && features_ok) {
          // An earlier partial match may have left a note, which no longer applies once an exact
          // match is found.
          if (note != nullptr) *note = nullptr;
          remembered = r->name;
          break;
        }
        if (remembered == nullptr) {
          remembered = r->name;
          if (note != nullptr) {
            if (r->flags & SYSREG_F_WRITE_ONLY) *note = "reading from a write-only register";
            else if (r->flags & SYSREG_F_READ_ONLY) *note = "writing to a read-only register";
          }
        }
      }
      if (remembered != nullptr) {
        std::snprintf(buf, size, "%s", remembered);
      } else {
        uint32_t v = op->sysreg.value;
        // Unnamed registers use the generic form with the five encoding fields of 2, 3, 4, 4 and 3
        // bits. The value 0xda10 splits into 3, 3, 4, 2 and 0 and prints as s3_3_c4_c2_0.
        std::snprintf(buf, size, "s%u_%u_c%u_c%u_%u", (v >> 14) & 3, (v >> 11) & 7, (v >> 7) & 15, (v >> 3) & 15,
                      v & 7);
      }
      break;
    }
    case AARCH64_OPND_PSTATEFIELD: {
      // The table ends with an entry whose name is null. Reaching it means the decoder produced a
      // field that the table does not know, which the assert rejects.
      const aarch64_system_register* field = aarch64_pstatefields;
      while (field->name != nullptr && field->value != op->pstatefield) ++field;
      dis_assert(field->name != nullptr);
      std::snprintf(buf, size, "%s", field->name);
      break;
    }
    case AARCH64_OPND_SYSREG_AT:
    case AARCH64_OPND_SYSREG_DC:
    case AARCH64_OPND_SYSREG_IC:
    case AARCH64_OPND_SYSREG_TLBI:
    case AARCH64_OPND_SYSREG_SR: std::snprintf(buf, size, "%s", op->sysins_op->name); break;
    case AARCH64_OPND_BARRIER:
    case AARCH64_OPND_BARRIER_DSB_NXS: std::snprintf(buf, size, "%s", op->barrier->name); break;
    case AARCH64_OPND_BARRIER_ISB:
      // The barrier option is left out when it is the default; any other value is printed as a
      // number, not by name.
      if (omitted(opcode, index, op->barrier->value)) break;
      std::snprintf(buf, size, "#0x%x", op->barrier->value);
      break;
    case AARCH64_OPND_PRFOP:
      // Prefetch operations without a name are written as a two-digit hex number, so the encoding
      // is still visible.
      if (op->prfop->name != nullptr) std::snprintf(buf, size, "%s", op->prfop->name);
      else std::snprintf(buf, size, "#0x%02x", op->prfop->value);
      break;
    case AARCH64_OPND_BARRIER_PSB: std::snprintf(buf, size, "csync"); break;
    case AARCH64_OPND_BTI:
      // With bit 0x100 set in the option's value nothing is written, and the operand stays empty
      // like an omitted default.
      if (!(op->hint_option->value & 0x100)) std::snprintf(buf, size, "%s", op->hint_option->name);
      break;
    // A new operand kind must be added to one of the cases above, or it ends up in this assert.
    default: dis_assert(false);
  }
}
