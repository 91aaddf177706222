// AArch64 operand constraints: qualifier matching, per-kind value rules, immediate classifiers, verifiers and
// the movprfx sequence check.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "opcodes/aarch64-opc.h"
#include "opcodes/dis-report.h"
#include "support/alloc.h"

namespace {

using Q = aarch64_opnd_qualifier;

// Records a mismatch when the caller asked for one.
void set_detail(aarch64_operand_error_detail* detail, uint32_t kind, int index, const char* text,
                bool non_fatal = false) {
  // A null detail means the caller only wants the yes or no answer, so nothing is recorded;
  // otherwise the four fields are overwritten and an earlier record is lost.
  if (detail == nullptr) return;
  detail->kind = kind;
  detail->index = index;
  detail->error = text;
  detail->non_fatal = non_fatal;
}

constexpr uint32_t DETAIL_SYNTAX = 2;
constexpr uint32_t DETAIL_INVALID_VARIANT = 4;
constexpr uint32_t DETAIL_UNTIED = 5;
constexpr uint32_t DETAIL_OUT_OF_RANGE = 6;
constexpr uint32_t DETAIL_UNALIGNED = 7;
constexpr uint32_t DETAIL_REGLIST = 8;
constexpr uint32_t DETAIL_OTHER = 9;

// Records the mismatch and returns false, so a checker can note the reason and reject the operand
// in one return statement. fail() below works the same way, with a free choice of kind.
bool out_of_range(aarch64_operand_error_detail* detail, int index, const char* text) {
  set_detail(detail, DETAIL_OUT_OF_RANGE, index, text);
  return false;
}
bool fail(aarch64_operand_error_detail* detail, int index, const char* text, uint32_t kind = DETAIL_OTHER) {
  set_detail(detail, kind, index, text);
  return false;
}

// Both bounds are inclusive, so callers pass the largest legal value as hi and not one past it.
bool in_range(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

uint32_t elem_size(uint8_t q) { return aarch64_get_qualifier_elem_size(q); }

// Decides whether an operand written with the qualifier current can take the slot that an opcode's
// sequence describes as wanted. An unset qualifier fits anything, which is how operands without an
// explicit size get one from the matched sequence.
bool qualifier_compatible(const aarch64_decoded_operand& operand, uint8_t current, uint8_t wanted) {
  if (current == AARCH64_OPND_QLF_NIL || current == wanted) return true;
  bool sp_allowed = (aarch64_operands[operand.type].flags & OPD_F_SP_ALLOWED) != 0;
  // Register number 31 can be read as the stack pointer or the zero register, so a plain W or X
  // also fits a WSP or SP slot when the operand is known to be the stack pointer.
  if (aarch64_is_stack_pointer_operand(&operand)) {
    if ((current == Q::AARCH64_OPND_QLF_W && wanted == Q::AARCH64_OPND_QLF_WSP) ||
        (current == Q::AARCH64_OPND_QLF_X && wanted == Q::AARCH64_OPND_QLF_SP))
      return true;
  }
  // The opposite direction: an operand kind that permits SP may carry the WSP or SP qualifier and
  // still match a sequence that lists plain W or X.
  if (sp_allowed) {
    if ((current == Q::AARCH64_OPND_QLF_WSP && wanted == Q::AARCH64_OPND_QLF_W) ||
        (current == Q::AARCH64_OPND_QLF_SP && wanted == Q::AARCH64_OPND_QLF_X))
      return true;
  }
  return false;
}

bool check_int_reg(const aarch64_decoded_insn* inst, int i, aarch64_operand_error_detail* detail) {
  const aarch64_decoded_operand& op = inst->operands[i];
  switch (op.type) {
    case AARCH64_OPND_PAIRREG: {
      // The pair register is the second of its pair, at index 1 or 3, which keeps the look back at
      // i - 1 inside the operand array. With x4 before it, x5 passes; x6 is not contiguous, and a
      // first register of x5 is refused as odd.
      dis_assert(i == 1 || i == 3);
      uint32_t previous = inst->operands[i - 1].reg.regno;
      if (previous & 1) return fail(detail, i - 1, "reg pair must start from even reg");
      if (op.reg.regno != previous + 1) return fail(detail, i, "reg pair must be contiguous");
      break;
    }
    case AARCH64_OPND_Rt_SYS: {
      // Whether a register is required depends on the system operation decoded into operand 0. A
      // null operation counts as taking no register, so a register that is present is then
      // reported as extraneous.
      dis_assert(i == 1 && aarch64_get_operand_class(inst->operands[0].type) == AARCH64_OPND_CLASS_SYSTEM);
      const aarch64_system_op* sys = inst->operands[0].sysins_op;
      bool wants = sys != nullptr && aarch64_sys_op_has_register(sys);
      if (op.present && !wants) return fail(detail, i, "extraneous register");
      if (!op.present && wants) return fail(detail, i, "missing register");
      break;
    }
    // Register 22 is the highest start that passes, and its eight registers end at x29.
    case AARCH64_OPND_Rt_LS64:
      // The 64-byte transfers name eight consecutive registers starting at an even one below x23.
      if (op.reg.regno >= 23 || (op.reg.regno & 1))
        return fail(detail, i, "invalid Rt register number in 64-byte load/store");
      break;
    default: break;
  }
  // qualifier_compatible lets an unset qualifier match an SP slot, so after the qualifiers have
  // been filled in this catches an operand that was given WSP or SP without being the stack
  // pointer.
  if ((op.qualifier == Q::AARCH64_OPND_QLF_WSP || op.qualifier == Q::AARCH64_OPND_QLF_SP) &&
      !aarch64_is_stack_pointer_operand(&op))
    return fail(detail, i, "stack pointer register expected");
  return true;
}

// Checks the extended and the shifted register forms. The operand has to sit at index 1 or 2,
// because the extended form looks at the operands before it to see whether the stack pointer is
// involved.
bool check_modified_reg(const aarch64_decoded_insn* inst, int i, aarch64_operand_error_detail* detail) {
  const aarch64_decoded_operand& op = inst->operands[i];
  dis_assert(i == 1 || i == 2);
  if (op.type == AARCH64_OPND_Rm_EXT) {
    aarch64_modifier_kind kind = op.shifter.kind;
    if (kind != AARCH64_MOD_LSL && !aarch64_is_extend_modifier(kind))
      return fail(detail, i, "extend operator expected");
    // LSL, or leaving the operator out, is accepted here only if the stack pointer is the first
    // operand or, when the modified register is third, the second one. So add x0, sp, x1, lsl #2
    // passes this test, while the extended form without sp must name a real extend.
    bool sp_form = aarch64_is_stack_pointer_operand(&inst->operands[0]) ||
                   (i == 2 && aarch64_is_stack_pointer_operand(&inst->operands[1]));
    if (!sp_form) {
      if (!op.shifter.operator_present) return fail(detail, i, "missing extend operator");
      if (kind == AARCH64_MOD_LSL) return fail(detail, i, "'LSL' operator not allowed");
    }
    if (op.shifter.amount > 4) return out_of_range(detail, i, "shift amount");
    // A 64-bit index register leaves nothing to extend from a narrower part, so it goes with LSL,
    // UXTX or SXTX; the byte, halfword and word extends need a W register.
    if (op.qualifier == Q::AARCH64_OPND_QLF_X && kind != AARCH64_MOD_LSL && kind != AARCH64_MOD_UXTX &&
        kind != AARCH64_MOD_SXTX)
      return fail(detail, i, "W register expected");
  } else if (op.type == AARCH64_OPND_Rm_SFT) {
    aarch64_modifier_kind kind = op.shifter.kind;
    if (kind != AARCH64_MOD_ROR && kind != AARCH64_MOD_ASR && kind != AARCH64_MOD_LSR && kind != AARCH64_MOD_LSL)
      return fail(detail, i, "shift operator expected");
    // Rotation is accepted for the logical shifted-register class; the other classes that use this
    // operand kind take LSL, LSR and ASR.
    if (kind == AARCH64_MOD_ROR && inst->opcode->iclass != AARCH64_CLASS_LOG_SHIFT)
      return fail(detail, i, "'ROR' operator not allowed");
    int64_t limit = op.qualifier == Q::AARCH64_OPND_QLF_W ? 31 : 63;
    if (!in_range(op.shifter.amount, 0, limit)) return out_of_range(detail, i, "shift amount");
  }
  return true;
}

bool check_simd_element(const aarch64_decoded_insn* inst, int i, aarch64_operand_error_detail* detail) {
  const aarch64_decoded_operand& op = inst->operands[i];
  uint32_t size = elem_size(op.qualifier);
  // n is the number of bytes that the lane index may reach. A full 128-bit register gives 16, so a
  // 2-byte lane has indexes 0 to 7.
  int64_t n = 16;
  if (inst->opcode->op == OP_FCMLA_ELEM) {
    uint8_t q0 = inst->operands[0].qualifier;
    // This operation works on pairs of elements, so the index counts pairs and the reach is half
    // the destination vector. For eight 2-byte elements n is 8 * 2 / 2 = 8, and a 2-byte lane then
    // has indexes 0 to 3.
    n = aarch64_get_qualifier_nelem(q0) * elem_size(q0) / 2;
  }
  // The zero test must come first, because the range expression divides by size.
  if (size == 0 || !in_range(op.reglane.index, 0, n / size - 1))
    return out_of_range(detail, i, "register element index");
  if (aarch64_get_qualifier_nelem(op.qualifier) != 1) return fail(detail, i, "invalid qualifier");
  // With halfword lanes this operand kind can name only registers 0 to 15.
  if (op.type == AARCH64_OPND_Em16 && op.qualifier == Q::AARCH64_OPND_QLF_S_H && op.reglane.regno > 15)
    return out_of_range(detail, i, "register number");
  return true;
}

bool check_reglist(const aarch64_decoded_insn* inst, int i, aarch64_operand_error_detail* detail) {
  const aarch64_decoded_operand& op = inst->operands[i];
  // m is the structure element count stored in the opcode flags. It sets how many registers the
  // list must hold.
  uint32_t m = opc_get_od(inst->opcode->flags);
  if (op.type == AARCH64_OPND_LEt) {
    uint32_t size = elem_size(op.qualifier);
    // The lane must lie inside a 16-byte register: 4-byte elements allow 16 / 4 - 1 = 3 as the
    // highest index.
    if (!in_range(op.reglist.index, 0, 16 / size - 1)) return out_of_range(detail, i, "register element index");
  }
  switch (op.type) {
    case AARCH64_OPND_LVt:
      // An opcode with a count of 1 skips this test, because its list may have several lengths.
      // Higher counts must match exactly, as must the all-lanes and single-lane lists below.
      if (m != 1 && op.reglist.num_regs != m) return fail(detail, i, "invalid register list", DETAIL_REGLIST);
      break;
    case AARCH64_OPND_LVt_AL:
    case AARCH64_OPND_LEt:
      if (op.reglist.num_regs != m) return fail(detail, i, "invalid register list", DETAIL_REGLIST);
      break;
    default: break;
  }
  return true;
}

// Works in two steps: first the writeback form is checked against the instruction class, then the
// offset against the operand kind. Kinds that the second switch does not list pass, and
// check_operand hands the same operand on to check_sve_address.
bool check_address(const aarch64_decoded_insn* inst, int i, aarch64_operand_error_detail* detail) {
  const aarch64_decoded_operand& op = inst->operands[i];
  uint32_t iclass = inst->opcode->iclass;
  // The PC-relative kinds are kept out because they have no base register that could be written
  // back.
  if (aarch64_operands[op.type].op_class == AARCH64_OPND_CLASS_ADDRESS && op.type != AARCH64_OPND_ADDR_ADRP &&
      op.type != AARCH64_OPND_ADDR_PCREL14 && op.type != AARCH64_OPND_ADDR_PCREL19 &&
      op.type != AARCH64_OPND_ADDR_PCREL21 && op.type != AARCH64_OPND_ADDR_PCREL26) {
    switch (iclass) {
      case AARCH64_CLASS_LDST_POS:
      case AARCH64_CLASS_LDST_UNSCALED:
      case AARCH64_CLASS_LDST_NAPAIR:
      case AARCH64_CLASS_LDST_PAIR_OFF:
      case AARCH64_CLASS_LDST_UNPRIV:
        if (op.addr.writeback) return fail(detail, i, "unexpected address writeback", DETAIL_SYNTAX);
        break;
      case AARCH64_CLASS_LDST_IMM10:
        // This class takes either a plain offset or the pre-indexed form, so writeback is refused
        // only when it is not pre-indexed.
        if (op.addr.writeback && !op.addr.preind)
          return fail(detail, i, "unexpected address writeback", DETAIL_SYNTAX);
        break;
      case AARCH64_CLASS_LDST_IMM9:
      case AARCH64_CLASS_LDST_PAIR_INDEXED:
      case AARCH64_CLASS_ASISD_LDST_MULT_POST:
      case AARCH64_CLASS_ASISD_LDST_ONE_POST:
        if (!op.addr.writeback) return fail(detail, i, "address writeback expected", DETAIL_SYNTAX);
        break;
      // Writeback on a remaining class is treated as a broken internal state and not as a user
      // error, so a new class that can write back needs its own case above.
      default: dis_assert(!op.addr.writeback); break;
    }
  }
  int64_t offset = op.addr.offset.imm;
  switch (op.type) {
    case AARCH64_OPND_ADDR_SIMM7: {
      int64_t s = elem_size(op.qualifier);
      // The 7-bit offset counts in units of the access size. For 8-byte registers the range is
      // -512 to 504; 500 lies in range but fails the alignment test because 500 % 8 is 4.
      if (!in_range(offset, -64 * s, 63 * s)) return out_of_range(detail, i, "immediate offset");
      if (offset % s != 0) return fail(detail, i, "unaligned", DETAIL_UNALIGNED);
      break;
    }
    case AARCH64_OPND_ADDR_SIMM9:
    case AARCH64_OPND_ADDR_OFFSET:
      if (!in_range(offset, -256, 255)) return out_of_range(detail, i, "immediate offset");
      break;
    case AARCH64_OPND_ADDR_SIMM9_2: {
      int64_t s = elem_size(op.qualifier);
      // Accepts what the scaled unsigned form cannot express. With an 8-byte access, -8 and 9
      // pass, while 8 is refused since it fits the ADDR_UIMM12 rule.
      if (!(in_range(offset, -256, -1) || (in_range(offset, 0, 255) && offset % s != 0)))
        return fail(detail, i, "negative or unaligned offset expected");
      break;
    }
    case AARCH64_OPND_ADDR_SIMM10:
      // The limits are already in bytes: -512 to 511 units of 8. The two cases below do the same
      // with units of 16, giving -64 to 63 and -256 to 255 units.
      if (!in_range(offset, -4096, 4088)) return out_of_range(detail, i, "immediate offset");
      if (offset % 8 != 0) return fail(detail, i, "unaligned", DETAIL_UNALIGNED);
      break;
    case AARCH64_OPND_ADDR_SIMM11:
      if (!in_range(offset, -1024, 1008)) return out_of_range(detail, i, "immediate offset");
      if (offset % 16 != 0) return fail(detail, i, "unaligned", DETAIL_UNALIGNED);
      break;
    case AARCH64_OPND_ADDR_SIMM13:
      if (!in_range(offset, -4096, 4080)) return out_of_range(detail, i, "immediate offset");
      if (offset % 16 != 0) return fail(detail, i, "unaligned", DETAIL_UNALIGNED);
      break;
    case AARCH64_OPND_ADDR_UIMM12: {
      int64_t s = elem_size(op.qualifier);
      // The 12-bit field counts in access-size units, so the byte limit grows with the size: 4095
      // for bytes and 32760 for 8-byte accesses.
      if (!in_range(offset, 0, 4095 * s)) return out_of_range(detail, i, "immediate offset");
      if (offset % s != 0) return fail(detail, i, "unaligned", DETAIL_UNALIGNED);
      break;
    }
    case AARCH64_OPND_SIMD_ADDR_POST: {
      // The register list being transferred must be operand 0, because the increment is computed
      // from it.
      dis_assert(i == 1);
      if (op.addr.offset.is_reg) {
        // Number 31 is no usable offset register here; in the encoding it stands for the immediate
        // form.
        if (op.addr.offset.regno > 30) return fail(detail, i, "invalid register offset");
        break;
      }
      const aarch64_decoded_operand& previous = inst->operands[i - 1];
      int64_t bytes;
      if (inst->opcode->operands[0] == AARCH64_OPND_LVt_AL) {
        // For the all-lanes form one element is read for each register. An opcode with a count of
        // 1 reads a single element however many registers are listed, so two registers of 4-byte
        // elements still add 4; with a count of 2 they add 8.
        int64_t count = opc_get_od(inst->opcode->flags) == 1 ? 1 : previous.reglist.num_regs;
        bytes = count * elem_size(previous.qualifier);
      } else {
        // Whole registers are transferred here: four registers of sixteen 1-byte elements give 4 *
        // 1 * 16 = 64. A single-lane qualifier has one element, so the same product also covers
        // single-lane lists.
        bytes = int64_t{previous.reglist.num_regs} * elem_size(previous.qualifier) *
                aarch64_get_qualifier_nelem(previous.qualifier);
      }
      if (offset != bytes) return fail(detail, i, "invalid post-increment amount");
      break;
    }
    case AARCH64_OPND_ADDR_REGOFF: {
      // The index is either unshifted or scaled by exactly the access size, so an 8-byte access
      // permits 0 or 3 and nothing between.
      if (op.shifter.amount != 0 && op.shifter.amount != aarch64_log2_size(elem_size(op.qualifier)))
        return fail(detail, i, "invalid shift amount");
      aarch64_modifier_kind kind = op.shifter.kind;
      if (kind != AARCH64_MOD_UXTW && kind != AARCH64_MOD_LSL && kind != AARCH64_MOD_SXTW &&
          kind != AARCH64_MOD_SXTX)
        return fail(detail, i, "invalid extend/shift operator");
      break;
    }
    case AARCH64_OPND_ADDR_PCREL14:
    case AARCH64_OPND_ADDR_PCREL19:
    case AARCH64_OPND_ADDR_PCREL21:
    case AARCH64_OPND_ADDR_PCREL26: {
      // The displacement of these kinds is held in imm.value, not in the addr.offset.imm that the
      // cases above use.
      int64_t value = op.imm.value;
      if (aarch64_operands[op.type].flags & OPD_F_SCALE_BY_4) {
        // Alignment has to be tested before the division, which would drop the remainder. After
        // it, value counts words and can be compared with the signed field width; a 26-bit field
        // covers -33554432 to 33554431 words.
        if (value % 4 != 0) return fail(detail, i, "unaligned", DETAIL_UNALIGNED);
        value /= 4;
      }
      uint32_t width = aarch64_field_total_width(op.type);
      if (!in_range(value, -(int64_t{1} << (width - 1)), (int64_t{1} << (width - 1)) - 1))
        return out_of_range(detail, i, "immediate out of range");
      break;
    }
    default: break;
  }
  return true;
}

bool check_immediate(const aarch64_decoded_insn* inst, int i, aarch64_operand_error_detail* detail) {
  const aarch64_decoded_operand& op = inst->operands[i];
  const aarch64_qualifier_desc& qd = aarch64_qualifier_table[op.qualifier];
  int64_t value = op.imm.value;
  // A qualifier of kind 2 carries its own inclusive limits in data0 and data1. They are applied
  // first, whatever the operand kind, so the cases below only add to them.
  if (qd.kind == 2 && !in_range(value, qd.data0, qd.data1)) return out_of_range(detail, i, "immediate value");
  uint8_t q0 = inst->operands[0].qualifier;
  switch (op.type) {
    case AARCH64_OPND_IMM_VLSL: {
      int64_t s = elem_size(op.qualifier);
      // A left shift runs from 0 to one less than the element width, 0 to 15 for 2-byte elements.
      // The right shift below runs from 1 to the full width, 1 to 16, and excludes zero.
      if (!in_range(value, 0, 8 * s - 1)) return out_of_range(detail, i, "immediate value");
      break;
    }
    case AARCH64_OPND_IMM_VLSR: {
      int64_t s = elem_size(op.qualifier);
      if (!in_range(value, 1, 8 * s)) return out_of_range(detail, i, "immediate value");
      break;
    }
    case AARCH64_OPND_SIMD_IMM:
    case AARCH64_OPND_SIMD_IMM_SFT: {
      dis_assert(i == 1);
      aarch64_modifier_kind kind = op.shifter.kind;
      // The qualifier says which shifter the matched variant has, and the decoded modifier must
      // agree with it. With no qualifier there must be no modifier at all.
      switch (op.qualifier) {
        case Q::AARCH64_OPND_QLF_LSL:
          if (kind != AARCH64_MOD_LSL) return fail(detail, i, "invalid shift operator");
          break;
        case Q::AARCH64_OPND_QLF_MSL:
          if (kind != AARCH64_MOD_MSL) return fail(detail, i, "invalid shift operator");
          break;
        case Q::AARCH64_OPND_QLF_NIL:
          if (kind != AARCH64_MOD_NONE) return fail(detail, i, "shift is not permitted");
          break;
        default: dis_assert(false);
      }
      uint32_t size0 = elem_size(q0);
      // With 8-byte elements the immediate is a mask in which each byte is 0x00 or 0xff. Smaller
      // elements take one byte, written either signed or unsigned, hence -128 to 255.
      if (size0 == 8) {
        if (aarch64_shrink_byte_mask(static_cast<uint64_t>(value)) == -1)
          return fail(detail, i, "invalid value for immediate");
      } else if (!in_range(value, -128, 255)) {
        return out_of_range(detail, i, "immediate value");
      }
      int64_t amount = op.shifter.amount;
      if (kind == AARCH64_MOD_LSL) {
        // The byte can be moved to any byte position in the element: 4-byte elements allow 0, 8,
        // 16 and 24, 2-byte elements 0 and 8, and 1-byte elements just 0.
        if (!in_range(amount, 0, (int64_t{size0} - 1) * 8) || amount % 8 != 0)
          return out_of_range(detail, i, "shift amount");
      } else if (kind == AARCH64_MOD_MSL) {
        if (amount != 8 && amount != 16) return fail(detail, i, "shift amount must be 0 or 16");
      } else if (kind != AARCH64_MOD_NONE) {
        return fail(detail, i, "invalid shift operator");
      }
      break;
    }
    case AARCH64_OPND_FPIMM:
    case AARCH64_OPND_SIMD_FPIMM:
    case AARCH64_OPND_SVE_FPIMM8:
      if (!op.imm.is_fp) return fail(detail, i, "floating-point immediate expected");
      // The operand must be marked as floating point and its value must fit in eight bits, so a
      // full-width bit pattern such as 0x3f800000 is refused.
      if (!in_range(value, 0, 255)) return out_of_range(detail, i, "immediate out of range");
      if (op.shifter.kind != AARCH64_MOD_NONE) return fail(detail, i, "invalid shift operator");
      break;
    case AARCH64_OPND_SHLL_IMM:
      dis_assert(i == 2);
      // The shift is fixed by the source element width and is no free choice: 2-byte source
      // elements demand 16.
      if (value != 8 * int64_t{elem_size(inst->operands[1].qualifier)}) return fail(detail, i, "invalid shift amount");
      break;
    case AARCH64_OPND_IMM0:
    case AARCH64_OPND_FPIMM0:
      if (value != 0) return fail(detail, i, "immediate zero expected");
      break;
    case AARCH64_OPND_WIDTH:
      // A bit field given by position and width must end inside the register. With data1 at 32,
      // position 24 and width 8 pass, but width 9 gives 33 and fails. Other operand layouts have
      // only the qualifier limits.
      if (i > 1 && inst->operands[i - 1].type == AARCH64_OPND_IMM && inst->opcode->operands[0] == AARCH64_OPND_Rd) {
        if (inst->operands[i - 1].imm.value + value > qd.data1) return out_of_range(detail, i, "immediate value");
      }
      break;
    case AARCH64_OPND_UIMM3_OP1:
    case AARCH64_OPND_UIMM3_OP2:
    case AARCH64_OPND_UIMM4:
    case AARCH64_OPND_UIMM4_ADDG:
    case AARCH64_OPND_UIMM7:
    case AARCH64_OPND_EXCEPTION:
    case AARCH64_OPND_UNDEFINED:
    case AARCH64_OPND_CCMP_IMM:
    case AARCH64_OPND_NZCV:
    case AARCH64_OPND_SVE_UIMM3:
    case AARCH64_OPND_SVE_UIMM7:
    case AARCH64_OPND_SVE_UIMM8:
    case AARCH64_OPND_SVE_UIMM8_53:
    case AARCH64_OPND_TME_UIMM16: {
      // These kinds are plain unsigned fields, so the limit comes from the width in the operand
      // table: 4 bits allow 0 to 15. The signed kinds below use two's complement, where 5 bits
      // allow -16 to 15.
      uint32_t w = aarch64_field_total_width(op.type);
      if (!in_range(value, 0, (int64_t{1} << w) - 1)) return out_of_range(detail, i, "immediate value");
      break;
    }
    case AARCH64_OPND_SIMM5:
    case AARCH64_OPND_SVE_SIMM5:
    case AARCH64_OPND_SVE_SIMM5B:
    case AARCH64_OPND_SVE_SIMM6:
    case AARCH64_OPND_SVE_SIMM8: {
      uint32_t w = aarch64_field_total_width(op.type);
      if (!in_range(value, -(int64_t{1} << (w - 1)), (int64_t{1} << (w - 1)) - 1))
        return out_of_range(detail, i, "immediate value");
      break;
    }
    case AARCH64_OPND_UIMM10:
      // A value that is not a multiple of 16 is reported as out of range too, not as unaligned.
      if (!in_range(value, 0, 1008) || value % 16 != 0) return out_of_range(detail, i, "immediate value");
      break;
    case AARCH64_OPND_LIMM:
    case AARCH64_OPND_SVE_LIMM: {
      uint64_t v = static_cast<uint64_t>(value);
      // This operation is tested on the complement of the written value. For a 4-byte register,
      // 0xff becomes 0xffffffffffffff00; its upper half is all ones, which
      // aarch64_is_logical_immediate accepts as a sign-extended 32-bit value.
      if (inst->opcode->op == OP_BIC) v = ~v;
      if (!aarch64_is_logical_immediate(v, static_cast<int>(elem_size(q0)), nullptr))
        return fail(detail, i, "immediate out of range");
      break;
    }
    case AARCH64_OPND_SVE_INV_LIMM:
      if (!aarch64_is_logical_immediate(~static_cast<uint64_t>(value), static_cast<int>(elem_size(q0)), nullptr))
        return fail(detail, i, "immediate out of range");
      break;
    case AARCH64_OPND_SVE_LIMM_MOV:
      // Two tests must hold: the value has a bitmask encoding, and aarch64_sve_mov_immediate_ok
      // finds no shorter signed-byte form for it.
      if (!aarch64_is_logical_immediate(static_cast<uint64_t>(value), static_cast<int>(elem_size(q0)), nullptr) ||
          !aarch64_sve_mov_immediate_ok(value, static_cast<int>(elem_size(q0))))
        return fail(detail, i, "invalid replicated MOV immediate");
      break;
    case AARCH64_OPND_AIMM:
      if (op.shifter.kind != AARCH64_MOD_LSL) return fail(detail, i, "invalid shift operator");
      if (op.shifter.amount != 0 && op.shifter.amount != 12) return fail(detail, i, "shift amount must be 0 or 12");
      if (!in_range(value, 0, 4095)) return out_of_range(detail, i, "immediate out of range");
      break;
    case AARCH64_OPND_HALF: {
      dis_assert(i == 1 && inst->opcode->operands[0] == AARCH64_OPND_Rd);
      if (op.shifter.kind != AARCH64_MOD_LSL) return fail(detail, i, "invalid shift operator");
      int64_t s = elem_size(q0);
      if (op.shifter.amount % 16 != 0) return fail(detail, i, "shift amount must be a multiple of 16");
      // A 16-bit piece must fit in the destination, so 4-byte registers allow shifts of 0 and 16
      // and 8-byte registers go up to 48.
      if (!in_range(op.shifter.amount, 0, 8 * s - 16)) return out_of_range(detail, i, "shift amount");
      if (value < 0) return fail(detail, i, "negative immediate value not allowed");
      if (value >= 65536) return out_of_range(detail, i, "immediate out of range");
      break;
    }
    case AARCH64_OPND_IMM_MOV: {
      dis_assert(i == 1);
      bool is32 = elem_size(q0) == 4;
      // One operand kind serves three ways to build a constant, and the opcode picks the test: a
      // 16-bit piece, the complement of such a piece, or a bitmask. For -1 the second way works,
      // since its complement is 0.
      switch (inst->opcode->op) {
        case OP_MOV_IMM_WIDE:
          if (!aarch64_is_wide_constant(static_cast<uint64_t>(value), is32, nullptr))
            return fail(detail, i, "immediate out of range");
          break;
        case OP_MOV_IMM_WIDEN:
          if (!aarch64_is_wide_constant(~static_cast<uint64_t>(value), is32, nullptr))
            return fail(detail, i, "immediate out of range");
          break;
        case OP_MOV_IMM_LOG:
          if (!aarch64_is_logical_immediate(static_cast<uint64_t>(value), static_cast<int>(elem_size(q0)), nullptr))
            return fail(detail, i, "immediate out of range");
          break;
        default: dis_assert(false);
      }
      break;
    }
    case AARCH64_OPND_IMM_ROT1:
    case AARCH64_OPND_IMM_ROT2:
    case AARCH64_OPND_SVE_IMM_ROT2:
      if (value != 0 && value != 90 && value != 180 && value != 270)
        return fail(detail, i, "rotate expected to be 0, 90, 180 or 270");
      break;
    case AARCH64_OPND_IMM_ROT3:
    case AARCH64_OPND_SVE_IMM_ROT1:
    case AARCH64_OPND_SVE_IMM_ROT3:
      if (value != 90 && value != 270) return fail(detail, i, "rotate expected to be 90 or 270");
      break;
    default: break;
  }
  return true;
}

// Reads the small number kept in an operand kind's flags. Its meaning depends on the caller: a
// register field width for indexed vectors, a shift amount or log2 scale for most addresses, and
// the multiplier less one for the MUL VL kinds.
uint32_t kind_number(uint32_t kind) { return opd_get_default(aarch64_operands[kind].flags); }

bool check_sve_reg(const aarch64_decoded_insn* inst, int i, aarch64_operand_error_detail* detail) {
  const aarch64_decoded_operand& op = inst->operands[i];
  switch (op.type) {
    case AARCH64_OPND_SVE_Zm3_INDEX:
    case AARCH64_OPND_SVE_Zm3_22_INDEX:
    case AARCH64_OPND_SVE_Zm3_11_INDEX:
    case AARCH64_OPND_SVE_Zm4_11_INDEX:
    case AARCH64_OPND_SVE_Zm4_INDEX: {
      // One field of w bits holds both the register and the index: k bits for the register and the
      // rest for the index. With w = 5 and k = 3, registers z0 to z7 and indexes 0 to 3 are
      // allowed.
      uint32_t k = kind_number(op.type), w = aarch64_field_total_width(op.type);
      if (op.reglane.regno > (1u << k) - 1)
        return out_of_range(detail, i, k == 3 ? "z0-z7 expected" : "z0-z15 expected");
      if (!in_range(op.reglane.index, 0, (int64_t{1} << (w - k)) - 1))
        return out_of_range(detail, i, "register element index");
      break;
    }
    case AARCH64_OPND_SVE_Zn_INDEX: {
      uint32_t size = elem_size(op.qualifier);
      // Indexes reach through the first 64 bytes of the vector, so bytes allow 0 to 63 and 8-byte
      // elements 0 to 7. The zero test again guards the division.
      if (size == 0 || !in_range(op.reglane.index, 0, 64 / size - 1))
        return out_of_range(detail, i, "register element index");
      break;
    }
    case AARCH64_OPND_SVE_ZnxN:
    case AARCH64_OPND_SVE_ZtxN:
      if (op.reglist.num_regs != opc_get_od(inst->opcode->flags))
        return fail(detail, i, "invalid register list", DETAIL_REGLIST);
      break;
    default: break;
  }
  return true;
}

// Runs after check_address has accepted the operand, and passes address kinds that it does not
// list.
bool check_sve_address(const aarch64_decoded_operand& op, int i, aarch64_operand_error_detail* detail) {
  const uint32_t t = op.type;
  int64_t offset = op.addr.offset.imm;
  // lo and hi are limits in units of c while offset is in unscaled units, so both are multiplied
  // before comparing. With -8, 7 and c = 4, the range is -32 to 28, and 10 fails as unaligned.
  auto scaled = [&](int64_t lo, int64_t hi, int64_t c) {
    if (!in_range(offset, lo * c, hi * c)) return out_of_range(detail, i, "immediate offset");
    if (offset % c != 0) return fail(detail, i, "unaligned", DETAIL_UNALIGNED);
    return true;
  };
  switch (t) {
    case AARCH64_OPND_SVE_ADDR_RI_S4xVL:
    case AARCH64_OPND_SVE_ADDR_RI_S4x2xVL:
    case AARCH64_OPND_SVE_ADDR_RI_S4x3xVL:
    case AARCH64_OPND_SVE_ADDR_RI_S4x4xVL:
    case AARCH64_OPND_SVE_ADDR_RI_S6xVL:
    case AARCH64_OPND_SVE_ADDR_RI_S9xVL: {
      // The stored number is one less than the multiplier, so a kind that moves four vectors
      // stores 3.
      int64_t c = kind_number(t) + 1;
      // An offset of zero may leave out the modifier, a nonzero one must have it, and a modifier
      // that is present has to be MUL VL.
      if ((offset != 0 && !op.shifter.operator_present) ||
          (op.shifter.operator_present && op.shifter.kind != AARCH64_MOD_MUL_VL))
        return fail(detail, i, "invalid addressing mode");
      if (t == AARCH64_OPND_SVE_ADDR_RI_S6xVL) return scaled(-32, 31, c);
      if (t == AARCH64_OPND_SVE_ADDR_RI_S9xVL) return scaled(-256, 255, c);
      return scaled(-8, 7, c);
    }
    case AARCH64_OPND_SVE_ADDR_RI_U6:
    case AARCH64_OPND_SVE_ADDR_RI_U6x2:
    case AARCH64_OPND_SVE_ADDR_RI_U6x4:
    case AARCH64_OPND_SVE_ADDR_RI_U6x8:
    case AARCH64_OPND_SVE_ADDR_RI_S4x16:
    case AARCH64_OPND_SVE_ADDR_RI_S4x32:
    case AARCH64_OPND_SVE_ADDR_ZI_U5:
    case AARCH64_OPND_SVE_ADDR_ZI_U5x2:
    case AARCH64_OPND_SVE_ADDR_ZI_U5x4:
    case AARCH64_OPND_SVE_ADDR_ZI_U5x8: {
      // Here the stored number is a log2 scale: 3 gives units of 8 bytes, and a 6-bit unsigned
      // offset then reaches 504.
      int64_t c = int64_t{1} << kind_number(t);
      if (op.shifter.operator_present || op.shifter.amount_present) return fail(detail, i, "invalid addressing mode");
      if (t == AARCH64_OPND_SVE_ADDR_RI_S4x16 || t == AARCH64_OPND_SVE_ADDR_RI_S4x32) return scaled(-8, 7, c);
      // This comparison relies on the enum order: among the kinds in this case group, the
      // vector-base ones must be numbered from ZI_U5 upwards and the others below it. Reordering
      // the enum would give some kinds the wrong range.
      if (t >= AARCH64_OPND_SVE_ADDR_ZI_U5) return scaled(0, 31, c);
      return scaled(0, 63, c);
    }
    case AARCH64_OPND_SVE_ADDR_R:
    case AARCH64_OPND_SVE_ADDR_RR:
    case AARCH64_OPND_SVE_ADDR_RR_LSL1:
    case AARCH64_OPND_SVE_ADDR_RR_LSL2:
    case AARCH64_OPND_SVE_ADDR_RR_LSL3:
    case AARCH64_OPND_SVE_ADDR_RX:
    case AARCH64_OPND_SVE_ADDR_RX_LSL1:
    case AARCH64_OPND_SVE_ADDR_RX_LSL2:
    case AARCH64_OPND_SVE_ADDR_RX_LSL3:
    case AARCH64_OPND_SVE_ADDR_RZ:
    case AARCH64_OPND_SVE_ADDR_RZ_LSL1:
    case AARCH64_OPND_SVE_ADDR_RZ_LSL2:
    case AARCH64_OPND_SVE_ADDR_RZ_LSL3:
      if ((aarch64_operands[t].flags & OPD_F_NO_ZR) && op.addr.offset.regno == 31)
        return fail(detail, i, "index register xzr is not allowed");
      // The shift is part of the operand kind, so the amount must be exactly the stored number; an
      // unshifted kind stores 0 and still expects the LSL modifier.
      if (op.shifter.kind != AARCH64_MOD_LSL || op.shifter.amount != kind_number(t))
        return fail(detail, i, "invalid addressing mode");
      return true;
    case AARCH64_OPND_SVE_ADDR_RZ_XTW_14:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW_22:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW1_14:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW1_22:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW2_14:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW2_22:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW3_14:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW3_22:
      if ((op.shifter.kind != AARCH64_MOD_UXTW && op.shifter.kind != AARCH64_MOD_SXTW) ||
          op.shifter.amount != kind_number(t))
        return fail(detail, i, "invalid addressing mode");
      return true;
    case AARCH64_OPND_SVE_ADDR_ZZ_LSL:
    case AARCH64_OPND_SVE_ADDR_ZZ_SXTW:
    case AARCH64_OPND_SVE_ADDR_ZZ_UXTW: {
      // These kinds fix the modifier but leave the amount free from 0 to 3.
      aarch64_modifier_kind want = t == AARCH64_OPND_SVE_ADDR_ZZ_LSL    ? AARCH64_MOD_LSL
                                   : t == AARCH64_OPND_SVE_ADDR_ZZ_SXTW ? AARCH64_MOD_SXTW
                                                                        : AARCH64_MOD_UXTW;
      if (op.shifter.kind != want || !in_range(op.shifter.amount, 0, 3)) return fail(detail, i, "invalid addressing mode");
      return true;
    }
    default: return true;
  }
}

bool check_sve_immediate(const aarch64_decoded_insn* inst, int i, aarch64_operand_error_detail* detail) {
  const aarch64_decoded_operand& op = inst->operands[i];
  int64_t value = op.imm.value;
  switch (op.type) {
    case AARCH64_OPND_SVE_AIMM:
    case AARCH64_OPND_SVE_ASIMM: {
      // The signed kind takes -128 to 127 and the unsigned one 0 to 255, in both cases optionally
      // shifted left by 8.
      int64_t minimum = op.type == AARCH64_OPND_SVE_AIMM ? 0 : -128;
      uint32_t s = elem_size(inst->operands[0].qualifier);
      // The mask covers one element. A size of 8 is handled apart because shifting a 64-bit value
      // by 64 is undefined.
      uint64_t mask = s >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * s)) - 1;
      int64_t shift = op.shifter.amount;
      if (s == 1 && shift != 0) return fail(detail, i, "no shift amount allowed for 8-bit constants");
      // A byte element has no shifted form: a negative constant shifted by 8 would otherwise pass the
      // one-extension test below.
      if (s == 1 && !in_range(value, minimum, 255)) return fail(detail, i, "immediate too big for element size");
      if (shift != 0 && shift != 8) return fail(detail, i, "shift amount must be 0 or 8");
      // A value given without a shift is rewritten as a byte shifted by 8 when its low byte is
      // zero: 0x1200 becomes 0x12 with shift 8. This touches local copies only, and the operand
      // keeps what it had.
      if (shift == 0 && (value & 0xff) == 0 && s != 1) {
        value /= 256;
        shift = 8;
      }
      // The shift uses up part of the element, so fewer bits remain for the constant: 2-byte
      // elements with shift 8 leave a mask of 0xff.
      mask >>= shift;
      uint64_t u = static_cast<uint64_t>(value);
      // Bits above the mask must be all zero or all one, so zero-extended and sign-extended
      // spellings both pass. Taking off the minimum then maps the legal range to 0 to 255: signed
      // -128 becomes 0, while unsigned 0x1234 stays 4660 and fails.
      if ((u & ~mask) != 0 && (u | mask) != ~uint64_t{0}) return fail(detail, i, "immediate too big for element size");
      if ((static_cast<uint64_t>(value - minimum) & mask) > 255) return fail(detail, i, "invalid arithmetic immediate");
      return true;
    }
    case AARCH64_OPND_SVE_I1_HALF_ONE:
      // The value is compared as the bit pattern of a single-precision number: 0x3f000000 is 0.5
      // and 0x3f800000 is 1.0. The two cases below also use 0x40000000 for 2.0 and plain 0 for
      // 0.0.
      if (value != 0x3f000000 && value != 0x3f800000) return fail(detail, i, "floating-point value must be 0.5 or 1.0");
      return true;
    case AARCH64_OPND_SVE_I1_HALF_TWO:
      if (value != 0x3f000000 && value != 0x40000000) return fail(detail, i, "floating-point value must be 0.5 or 2.0");
      return true;
    case AARCH64_OPND_SVE_I1_ZERO_ONE:
      if (value != 0 && value != 0x3f800000) return fail(detail, i, "floating-point value must be 0.0 or 1.0");
      return true;
    case AARCH64_OPND_SVE_PATTERN_SCALED:
      if (op.shifter.kind != AARCH64_MOD_MUL || !in_range(op.shifter.amount, 1, 16))
        return out_of_range(detail, i, "multiplier");
      return true;
    case AARCH64_OPND_SVE_SHLIMM_PRED:
    case AARCH64_OPND_SVE_SHLIMM_UNPRED:
    case AARCH64_OPND_SVE_SHLIMM_UNPRED_22: {
      // The operand just before the shift gives the element size, so the shift can't be the first
      // operand.
      int64_t s = elem_size(inst->operands[i - 1].qualifier);
      if (!in_range(value, 0, 8 * s - 1)) return out_of_range(detail, i, "shift amount");
      return true;
    }
    case AARCH64_OPND_SVE_SHRIMM_PRED:
    case AARCH64_OPND_SVE_SHRIMM_UNPRED:
    case AARCH64_OPND_SVE_SHRIMM_UNPRED_22: {
      // This kind takes the element size from two operands back and the other right shifts from
      // one, so i must be at least that large.
      int back = op.type == AARCH64_OPND_SVE_SHRIMM_UNPRED_22 ? 2 : 1;
      int64_t s = elem_size(inst->operands[i - back].qualifier);
      if (!in_range(value, 1, 8 * s)) return out_of_range(detail, i, "shift amount");
      return true;
    }
    default: return true;
  }
}

bool check_system(const aarch64_decoded_insn* inst, int i, aarch64_operand_error_detail* detail) {
  const aarch64_decoded_operand& op = inst->operands[i];
  if (op.type == AARCH64_OPND_PSTATEFIELD) {
    // The field name comes first and its value second, so this check reads ahead to operand 1. For
    // the listed fields that value must be 0 or 1; others keep the general limits of their
    // immediate.
    dis_assert(i == 0 && inst->operands[1].type == AARCH64_OPND_UIMM4);
    switch (op.pstatefield) {
      case 0x03:
      case 0x04:
      case 0x05:
      case 0x19:
      case 0x1a:
        if (!in_range(inst->operands[1].imm.value, 0, 1)) return out_of_range(detail, i, "immediate value");
        break;
      default: break;
    }
  }
  return true;
}

bool check_operand(const aarch64_decoded_insn* inst, int i, aarch64_operand_error_detail* detail) {
  const aarch64_decoded_operand& op = inst->operands[i];
  // The decoded kind must agree with the opcode table, since the checkers below mix information
  // from both.
  dis_assert(op.type == inst->opcode->operands[i]);
  switch (aarch64_get_operand_class(op.type)) {
    case AARCH64_OPND_CLASS_INT_REG: return check_int_reg(inst, i, detail);
    case AARCH64_OPND_CLASS_MODIFIED_REG: return check_modified_reg(inst, i, detail);
    case AARCH64_OPND_CLASS_SIMD_ELEMENT: return check_simd_element(inst, i, detail);
    case AARCH64_OPND_CLASS_SIMD_REGLIST: return check_reglist(inst, i, detail);
    case AARCH64_OPND_CLASS_ADDRESS:
      // Both passes switch on the same kind, and the second runs only if the first accepted the
      // operand, so the recorded detail belongs to the first failing rule. Immediates are handled
      // the same way.
      return check_address(inst, i, detail) && check_sve_address(inst->operands[i], i, detail);
    case AARCH64_OPND_CLASS_IMMEDIATE: return check_immediate(inst, i, detail) && check_sve_immediate(inst, i, detail);
    case AARCH64_OPND_CLASS_SVE_REG: return check_sve_reg(inst, i, detail);
    case AARCH64_OPND_CLASS_SYSTEM: return check_system(inst, i, detail);
    case AARCH64_OPND_CLASS_COND:
      // Masking with 0xe drops the lowest bit, so condition values 14 and 15 are both refused. The
      // error carries no text, only the syntax kind.
      if (op.type == AARCH64_OPND_COND1 && (op.cond->value & 0xe) == 0xe)
        return fail(detail, i, nullptr, DETAIL_SYNTAX);
      return true;
    case AARCH64_OPND_CLASS_PRED_REG:
      // A three-bit field can hold only p0 to p7, so wider register numbers are refused just for
      // operand kinds with that width.
      if (aarch64_field_total_width(op.type) == 3 && op.reg.regno > 7) return fail(detail, i, "p0-p7 expected");
      return true;
    default: return true;
  }
}

}  // namespace

int aarch64_find_best_qualifier_match(const aarch64_decoded_insn* inst, const aarch64_qualifier_list& sequences,
                                      int stop, aarch64_qualifier_seq* result) {
  // Returns 1 with the first sequence in table order that fits operands 0 to stop, or 0 if none
  // does. The order of the table therefore decides between several that fit. An opcode without
  // operands returns 1 and leaves result as it was.
  int n = aarch64_num_of_operands(inst->opcode);
  if (n == 0) return 1;
  // A negative or too large stop means that every operand takes part; -1 is what
  // aarch64_match_operand_qualifiers passes.
  if (stop < 0 || stop >= n) stop = n - 1;
  const aarch64_qualifier_seq nil{};
  for (size_t s = 0; s < sequences.size(); ++s) {
    const aarch64_qualifier_seq& seq = sequences[s];
    // An empty sequence has two meanings. In first place it says the opcode sets no qualifiers,
    // which is a match; later on it ends the list, so the search has failed.
    if (seq == nil) {
      if (s != 0) return 0;
      *result = nil;
      return 1;
    }
    bool match = true;
    for (int j = 0; j <= stop && match; ++j)
      match = qualifier_compatible(inst->operands[j], inst->operands[j].qualifier, seq[j]);
    if (match) {
      // Entries after stop are cleared, so a caller that matched only some operands can't take
      // untested qualifiers for matched ones.
      for (int j = 0; j < 6; ++j) (*result)[j] = j <= stop ? seq[j] : uint8_t{AARCH64_OPND_QLF_NIL};
      return 1;
    }
  }
  return 0;
}

int aarch64_match_operand_qualifiers(aarch64_decoded_insn* inst, aarch64_operand_error_detail* detail) {
  const aarch64_opcode_entry* entry = inst->opcode;
  // A tied_operand of 0 means no tie; otherwise that operand must name the same register as
  // operand 0. The test comes first, so an untied register is reported ahead of a bad variant.
  if (entry->tied_operand != 0 &&
      inst->operands[entry->tied_operand].reg.regno != inst->operands[0].reg.regno) {
    set_detail(detail, DETAIL_UNTIED, entry->tied_operand, nullptr);
    return 0;
  }
  aarch64_qualifier_seq matched{};
  if (!aarch64_find_best_qualifier_match(inst, entry->qualifiers_list, -1, &matched)) {
    set_detail(detail, DETAIL_INVALID_VARIANT, -1, nullptr);
    return 0;
  }
  // Strict opcodes need the exact qualifiers. This refuses what qualifier_compatible lets through,
  // such as an unset qualifier where the sequence has a set one.
  if (entry->flags & OPC_STRICT) {
    for (int j = 0; j < 6; ++j) {
      if (inst->operands[j].qualifier != matched[j]) {
        set_detail(detail, DETAIL_INVALID_VARIANT, -1, nullptr);
        return 0;
      }
    }
  }
  // All qualifiers are stored before the first value is checked, because the checkers read sizes
  // from other operands, often operand 0. A later failure returns 0 but leaves the matched
  // qualifiers in inst.
  for (int j = 0; j < 6 && entry->operands[j] != AARCH64_OPND_NIL; ++j) inst->operands[j].qualifier = matched[j];
  for (int j = 0; j < 6 && entry->operands[j] != AARCH64_OPND_NIL; ++j) {
    // Skipped operands have received their qualifier above but get no value check.
    if (inst->operands[j].skip) continue;
    if (!check_operand(inst, j, detail)) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Immediate classifiers.

bool aarch64_is_wide_constant(uint64_t value, bool is32, unsigned* shift) {
  // A 32-bit constant may arrive zero-extended or sign-extended, so an upper half of all zeros or
  // all ones is accepted and then removed. Any other upper half would lose bits.
  if (is32) {
    uint64_t upper = value >> 32;
    if (upper != 0 && upper != 0xffffffffu) return false;
    value &= 0xffffffffu;
  }
  unsigned found;
  // Tests whether one 16-bit piece holds all set bits, from the lowest position up: 0x12340000
  // gives shift 16, and zero gives 0. A 32-bit constant has just the two lower positions. The
  // shift is written on success only, and a null pointer skips it.
  if ((value & ~uint64_t{0xffff}) == 0) found = 0;
  else if ((value & ~(uint64_t{0xffff} << 16)) == 0) found = 16;
  else if (!is32 && (value & ~(uint64_t{0xffff} << 32)) == 0) found = 32;
  else if (!is32 && (value & ~(uint64_t{0xffff} << 48)) == 0) found = 48;
  else return false;
  if (shift != nullptr) *shift = found;
  return true;
}

namespace {

// One table row: the full 64-bit pattern, which is the sort and search key, and the 13-bit field
// value that encodes it.
struct logical_immediate {
  uint64_t value;
  uint32_t encoding;
};

// An element of e bits gives e - 1 run lengths times e rotations. For sizes 2 to 64 that is 2 + 12
// + 56 + 240 + 992 + 4032 = 5334.
constexpr size_t LOGICAL_IMMEDIATE_COUNT = 5334;

// Every valid bitmask immediate with its N:immr:imms encoding, sorted by value.
const std::vector<logical_immediate>& sorted_logical_immediates() {
  // Built once, on the first call, and constant afterwards; C++ guarantees that the initialisation
  // of a local static is safe between threads.
  static const std::vector<logical_immediate> table = [] {
    std::vector<logical_immediate> out;
    out.reserve(LOGICAL_IMMEDIATE_COUNT);
    for (uint32_t e = 2; e <= 64; e *= 2) {
      uint64_t mask = e == 64 ? ~uint64_t{0} : (uint64_t{1} << e) - 1;
      // s is the run length less one. The loop stops before a run fills the element, so all ones
      // is left out, and all zeros can't arise either.
      for (uint32_t s = 0; s < e - 1; ++s) {
        for (uint32_t r = 0; r < e; ++r) {
          uint64_t imm = (s + 1 == 64) ? ~uint64_t{0} : (uint64_t{1} << (s + 1)) - 1;
          // Rotates the run right by r within the element. For e = 8, s = 3 and r = 1, 0x0f
          // becomes 0x80 | 0x07 = 0x87. With r = 0 the left shift would be by e, which is
          // undefined for 64 bits, so that case is passed over.
          if (r != 0) imm = ((imm << (e - r)) & mask) | (imm >> r);
          // Doubles the filled width until the element repeats over all 64 bits: 0x87 becomes
          // 0x8787 and so on.
          for (uint32_t width = e; width < 64; width *= 2) imm |= imm << width;
          uint32_t n = e == 64 ? 1 : 0;
          // imms holds the element size in its leading ones and the run length below them.
          uint32_t imms = ((~(e * 2 - 1)) & 0x3f) | s;
          if (e == 64) imms = s;
          // For the 0x87 example imms is 0x30 | 3 = 0x33, and the stored encoding is (1 << 6) |
          // 0x33 = 0x73.
          out.push_back({imm, (n << 12) | (r << 6) | (imms & 0x3f)});
        }
      }
    }
    // The binary search in aarch64_is_logical_immediate depends on this order. No value occurs
    // twice, since a single rotated run fixes its own element size.
    std::sort(out.begin(), out.end(),
              [](const logical_immediate& a, const logical_immediate& b) { return a.value < b.value; });
    dis_assert(out.size() == LOGICAL_IMMEDIATE_COUNT);
    return out;
  }();
  return table;
}

}  // namespace

bool aarch64_is_logical_immediate(uint64_t value, int esize, uint64_t* encoding) {
  // Values for narrower elements are brought into the 64-bit form that the table uses. The bits
  // above the element must be all zero or all one; they are then cleared and the element is
  // repeated. So esize 4 turns 0xff into 0x000000ff000000ff.
  if (esize < 8) {
    uint32_t bits = static_cast<uint32_t>(esize) * 8;
    uint64_t upper = value >> bits;
    uint64_t all = (~uint64_t{0}) >> bits;
    if (upper != 0 && upper != all) return false;
    value &= (uint64_t{1} << bits) - 1;
    for (uint32_t width = bits; width < 63; width *= 2) value |= value << width;
  }
  const std::vector<logical_immediate>& table = sorted_logical_immediates();
  // Finds the first row not below value, so an exact comparison must follow. Zero and all ones are
  // not in the table and are refused. The encoding is written only on success and only if the
  // caller passed a pointer.
  auto it = std::lower_bound(table.begin(), table.end(), value,
                             [](const logical_immediate& a, uint64_t v) { return a.value < v; });
  if (it == table.end() || it->value != value) return false;
  if (encoding != nullptr) *encoding = it->encoding;
  return true;
}

int aarch64_shrink_byte_mask(uint64_t value) {
  // Byte i of the value becomes bit i of the result, so 0xff0000ff00000000 gives 0x90. Zero is a
  // valid mask with result 0, which is why failure has to be -1.
  int result = 0;
  for (int i = 0; i < 8; ++i) {
    uint64_t byte = (value >> (8 * i)) & 0xff;
    if (byte == 0xff) result |= 1 << i;
    else if (byte != 0) return -1;
  }
  return result;
}

bool aarch64_sve_mov_immediate_ok(int64_t value, int esize) {
  // Says whether a bitmask move is worth accepting: false means that the value, reduced to its
  // smallest repeating element, is a signed byte, plain or shifted left by 8, or that it repeats
  // every byte.
  uint64_t uvalue = static_cast<uint64_t>(value);
  if (esize < 8) {
    uint32_t bits = static_cast<uint32_t>(esize) * 8;
    uint64_t upper = uvalue >> bits;
    if (upper != 0 && upper != ((~uint64_t{0}) >> bits)) return false;
  }
  if (esize == 1) return false;
  // Narrows the element step by step while both halves are equal. Each step relies on the one
  // before, so the order matters: 0x00ff00ff00ff00ff goes from 8 to 4 to 2 bytes and stops there,
  // because 0x00 and 0xff differ.
  if (esize == 8 && (uvalue >> 32) == (uvalue & 0xffffffffu)) esize = 4;
  if (esize == 4 && ((uvalue >> 16) & 0xffff) == (uvalue & 0xffff)) esize = 2;
  if (esize == 2 && ((uvalue >> 8) & 0xff) == (uvalue & 0xff)) return false;
  uint32_t bits = static_cast<uint32_t>(esize) * 8;
  int64_t sval;
  if (bits == 64) sval = static_cast<int64_t>(uvalue);
  else {
    uint64_t m = (uint64_t{1} << bits) - 1;
    uint64_t v = uvalue & m;
    uint64_t sign = uint64_t{1} << (bits - 1);
    // Sign-extends the reduced element: flipping the sign bit and subtracting it again turns
    // 0xff80 into -128 for 16 bits.
    sval = static_cast<int64_t>((v ^ sign) - sign);
  }
  // A zero low byte means the shifted form could apply, so the upper part is tested instead.
  // 0x7f00 becomes 127 and gives false; 0x00ff stays 255 and gives true.
  if ((sval & 0xff) == 0) sval /= 256;
  return sval < -128 || sval > 127;
}

// ---------------------------------------------------------------------------------------------------------------
// Verifiers.

int aarch64_verify_ldpsw(const aarch64_decoded_insn*, uint32_t word, uint64_t, bool, aarch64_operand_error_detail*,
                         aarch64_insn_sequence*) {
  // Checks the raw instruction word and takes nothing from the decoded operands.
  uint32_t rt = word & 0x1f, rn = (word >> 5) & 0x1f, rt2 = (word >> 10) & 0x1f;
  if ((word >> 23) & 1) {
    // With bit 23 set, the base register must differ from both transfer registers. Base 31 is
    // exempt, because it means sp there while 31 as a transfer register means the zero register.
    if ((rt == rn || rt2 == rn) && rn != 31) return ERR_UNDEFINED;
  }
  if ((word >> 22) & 1) {
    if (rt == rt2) return ERR_UNDEFINED;
  }
  return ERR_OK;
}

int aarch64_verify_elem_size(const aarch64_decoded_insn* inst, uint32_t word, uint64_t, bool encoding,
                             aarch64_operand_error_detail*, aarch64_insn_sequence*) {
  dis_assert(inst->opcode->operands[2] == AARCH64_OPND_Em);
  // When encoding, the word being built is in inst->value; when decoding, it is the word argument.
  uint32_t value = encoding ? inst->value : word;
  dis_assert(value != 0);
  // Bits 22 and 21 set together form an undefined combination of element size and index.
  if (((value >> 22) & 1) && ((value >> 21) & 1)) return ERR_UNDEFINED;
  return ERR_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// The movprfx sequence.

void aarch64_reset_insn_sequence(const aarch64_decoded_insn* inst, aarch64_insn_sequence* sequence) {
  // The sequence owns both buffers, so its pointers must be null or come from malloc before the
  // first call. They are freed before inst is copied, so inst must not point into this sequence.
  std::free(sequence->instr);
  std::free(sequence->current_insns);
  sequence->instr = nullptr;
  sequence->current_insns = nullptr;
  sequence->num_added_insns = 0;
  sequence->num_allocated_insns = 0;
  // A null inst just closes the sequence; a null instr is how the rest of the code knows that none
  // is open.
  if (inst == nullptr) return;
  sequence->instr = static_cast<aarch64_decoded_insn*>(malloc_or_die(sizeof(aarch64_decoded_insn)));
  std::memcpy(sequence->instr, inst, sizeof *inst);
  // A movprfx governs one following instruction, so there is room for one. Other openers get no
  // room, and their sequence closes at the next instruction.
  if (inst->opcode->constraints & CONSTRAINT_MOVPRFX) {
    sequence->current_insns = static_cast<aarch64_decoded_insn*>(malloc_or_die(sizeof(aarch64_decoded_insn)));
    std::memset(sequence->current_insns, 0, sizeof(aarch64_decoded_insn));
    sequence->num_allocated_insns = 1;
  }
}

namespace {

// Lists the operand kinds whose register number is compared with the movprfx destination. A vector
// kind that is missing here would be counted neither as a use nor for the element size.
bool is_sve_vector_use_kind(uint32_t kind) {
  switch (kind) {
    case AARCH64_OPND_SVE_Zd:
    case AARCH64_OPND_SVE_Zm_5:
    case AARCH64_OPND_SVE_Zm_16:
    case AARCH64_OPND_SVE_Zn:
    case AARCH64_OPND_SVE_Zt:
    case AARCH64_OPND_SVE_Vm:
    case AARCH64_OPND_SVE_Vn:
    case AARCH64_OPND_Va:
    case AARCH64_OPND_Vn:
    case AARCH64_OPND_Vm:
    case AARCH64_OPND_Sn:
    case AARCH64_OPND_Sm: return true;
    default: return false;
  }
}

// Depends on the predicate kinds being numbered in one unbroken run from SVE_Pd to SVE_Pt.
bool is_predicate_kind(uint32_t kind) { return kind >= AARCH64_OPND_SVE_Pd && kind <= AARCH64_OPND_SVE_Pt; }

// Sequence problems are recorded as non-fatal and returned as ERR_VFI, which sets them apart from
// the ERR_UNDEFINED of the verifiers above.
int record_note(aarch64_operand_error_detail* detail, int index, const char* text) {
  set_detail(detail, DETAIL_SYNTAX, index, text, true);
  return ERR_VFI;
}

// Tests the instruction after a movprfx; answers ERR_OK or a recorded note.
int check_after_movprfx(const aarch64_decoded_insn* inst, const aarch64_decoded_insn* opener,
                        aarch64_operand_error_detail* detail) {
  const aarch64_opcode_entry* entry = inst->opcode;
  dis_assert(opener->opcode->operands[0] == AARCH64_OPND_SVE_Zd);
  if (!(entry->features & (feature(28) | feature(4))))
    return record_note(detail, -1, "SVE instruction expected after `movprfx'");
  if (!(entry->constraints & CONSTRAINT_MOVPRFX))
    return record_note(detail, -1, "SVE `movprfx' compatible instruction expected");
  uint32_t d = opener->operands[0].reg.regno;
  // The predicated form of the opener is recognised by its second operand being a governing
  // predicate. Its register number g is used only in that case.
  bool predicated = opener->opcode->operands[1] == AARCH64_OPND_SVE_Pg3;
  uint32_t g = predicated ? opener->operands[1].reg.regno : 0;
  int uses = 0, last_use = -1, predicate = -1;
  uint32_t max_size = 0;
  // One pass gathers what the rules below need: how often the destination d occurs, the last place
  // it does, the last predicate operand and the largest vector element.
  for (int j = 0; j < 6 && inst->operands[j].type != AARCH64_OPND_NIL; ++j) {
    const aarch64_decoded_operand& op = inst->operands[j];
    if (is_sve_vector_use_kind(op.type)) {
      if (op.reg.regno == d) {
        ++uses;
        last_use = j;
      }
      if (op.qualifier != AARCH64_OPND_QLF_NIL && aarch64_qualifier_table[op.qualifier].kind == 1)
        max_size = std::max(max_size, aarch64_get_qualifier_elem_size(op.qualifier));
    } else if (is_predicate_kind(op.type)) {
      predicate = j;
    }
  }
  // After a predicated movprfx the instruction needs a predicate that is merging and has the same
  // register. These tests come in that order, so the note names the first one broken.
  if (predicated) {
    if (predicate < 0) return record_note(detail, -1, "predicated instruction expected after `movprfx'");
    if (inst->operands[predicate].qualifier != AARCH64_OPND_QLF_P_M)
      return record_note(detail, predicate, "merging predicate expected due to preceding `movprfx'");
    if (inst->operands[predicate].reg.regno != g)
      return record_note(detail, predicate, "predicate register differs from that in preceding `movprfx'");
  }
  // Zero uses and a wrong output register give separate notes: the first means d is missing
  // altogether, the second that d occurs but not as operand 0.
  if (uses == 0) return record_note(detail, 0, "output register of preceding `movprfx' not used in current instruction");
  if (inst->operands[0].reg.regno != d)
    return record_note(detail, 0, "output register of preceding `movprfx' expected as output");
  // The output itself counts as one use. Opcodes that repeat the destination as an operand may
  // have two; a further use would read the register that movprfx has just written.
  int permitted = aarch64_opcode_has_repeated_operand(entry) ? 2 : 1;
  if (uses > permitted) return record_note(detail, last_use, "output register of preceding `movprfx' used as input");
  // The size comparison needs the largest element among the operands; taken only now, after the
  // rules above, so that an instruction without vector operands never reaches it.
  dis_assert(max_size != 0);
  uint8_t q_inst = inst->operands[0].qualifier, q_open = opener->operands[0].qualifier;
  if (q_inst != AARCH64_OPND_QLF_NIL && q_open != AARCH64_OPND_QLF_NIL) {
    // The movprfx element size is normally compared with the output's. Opcodes marked with
    // MAX_ELEM, where operand sizes can differ, are compared by their largest element instead.
    uint32_t compared = (entry->constraints & CONSTRAINT_MAX_ELEM) ? max_size : aarch64_get_qualifier_elem_size(q_inst);
    if (compared != aarch64_get_qualifier_elem_size(q_open))
      return record_note(detail, 0, "register size not compatible with previous `movprfx'");
  }
  return ERR_OK;
}

}  // namespace

int aarch64_check_sequence_constraints(const aarch64_decoded_insn* inst, uint32_t, uint64_t pc, bool encoding,
                                       aarch64_operand_error_detail* detail, aarch64_insn_sequence* sequence) {
  const aarch64_opcode_entry* entry = inst->opcode;
  // The common case leaves early: nothing is open and this instruction can't open anything.
  if (entry->constraints == 0 && sequence->instr == nullptr) return ERR_OK;
  // An opener starts a fresh sequence even if one is still open. The old one earns a note, but
  // inst is recorded all the same, so the instruction after it is checked against the newer
  // opener.
  if (entry->flags & OPC_SCAN) {
    int result = ERR_OK;
    if (sequence->instr != nullptr)
      result = record_note(detail, -1, "instruction opens new dependency sequence without ending previous one");
    aarch64_reset_insn_sequence(inst, sequence);
    return result;
  }
  if (sequence->instr == nullptr) return ERR_OK;
  // When decoding, address 0 marks a new start, so an open sequence can't continue there. It is
  // dropped before the note is made, and inst is not tested against the old opener.
  if (!encoding && pc == 0) {
    aarch64_reset_insn_sequence(nullptr, sequence);
    return record_note(detail, -1, "previous `movprfx' sequence not closed");
  }
  int result = ERR_OK;
  // This must run before the reset below, which frees the opener that is passed in here.
  if (sequence->instr->opcode->constraints & CONSTRAINT_MOVPRFX) result = check_after_movprfx(inst, sequence->instr, detail);
  if (sequence->num_added_insns < sequence->num_allocated_insns)
    std::memcpy(&sequence->current_insns[sequence->num_added_insns++], inst, sizeof *inst);
  // Closes the sequence once its room is used up, also when the check made a note, so one bad
  // instruction does not cause notes on those after it. The result was saved earlier and survives
  // the reset.
  if (sequence->num_added_insns >= sequence->num_allocated_insns) aarch64_reset_insn_sequence(nullptr, sequence);
  return result;
}
