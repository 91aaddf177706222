// The MVE printer: M-profile vector instructions and the v8.1-M scalar shifts and selects, with their checks
// for encoding conflicts, undefined and unpredictable forms, and VPT block tracking.
#include <initializer_list>

#include "opcodes/arm-dis-mve.h"
#include "opcodes/arm-dis.h"

// Carries an open VPT block from one arm_print_mve() call to the next. Predicate letters come out
// right only when the instructions of a block are printed in order, one after the other.
mve_vpt_block vpt_block_state{};

namespace {

using arm_word::bit;
using arm_word::bits;

// An inclusive span of instruction kinds. Spans depend on the order of the kind enumeration: a
// kind inserted between the two ends silently joins the lists below that use the span.
struct kind_range {
  uint32_t first;
  uint32_t last;
  // Left implicit so that a bare kind can stand in a braced list next to real spans.
  constexpr kind_range(uint32_t only) : first(only), last(only) {}
  constexpr kind_range(uint32_t from, uint32_t to) : first(from), last(to) {}
};

// Linear search over spans that may come in any order; a kind listed twice does no harm.
bool kind_in(uint32_t kind, std::initializer_list<kind_range> ranges) {
  for (const kind_range& r : ranges)
    if (kind >= r.first && kind <= r.last) return true;
  return false;
}

// Register fields of the MVE encodings.
uint32_t vpt_mask(uint32_t w) { return (bit(w, 22) << 3) | bits(w, 15, 13); }
uint32_t rn_of(uint32_t w) { return bits(w, 19, 16); }
uint32_t rm_of(uint32_t w) { return bits(w, 3, 0); }
uint32_t rt_of(uint32_t w) { return bits(w, 15, 12); }
// The bits are those of vpt_mask(): a VPT form keeps its block mask where other forms keep their
// destination. The high bit stays in the number, so a value of 8 or more shows a register beyond
// q7.
uint32_t qd_of(uint32_t w) { return (bit(w, 22) << 3) | bits(w, 15, 13); }
uint32_t qn_of(uint32_t w) { return (bit(w, 7) << 3) | bits(w, 19, 17); }
uint32_t qm_of(uint32_t w) { return (bit(w, 5) << 3) | bits(w, 3, 1); }
// The field gives half the number of an odd register: 6 stands for r13 and 7 for r15, the two
// values that the checks below look for.
uint32_t rda_hi_of(uint32_t w) { return 2 * bits(w, 11, 9) + 1; }

// The values index UNDEFINED_TEXTS. UNDEF_NONE must stay last and equal to the number of texts,
// because mve_print_undefined_reason() uses it as the bound.
enum undefined_reason : uint32_t {
  UNDEF_SIZE = 0, UNDEF_SIZE_0 = 1, UNDEF_SIZE_2 = 2, UNDEF_SIZE_3 = 3, UNDEF_SIZE_LE_1 = 4, UNDEF_SIZE_NOT_0 = 5,
  UNDEF_SIZE_NOT_2 = 6, UNDEF_SIZE_NOT_3 = 7, UNDEF_NOT_UNS_SIZE_0 = 8, UNDEF_NOT_UNS_SIZE_1 = 9, UNDEF_NOT_UNSIGNED = 10,
  UNDEF_VCVT_IMM6 = 11, UNDEF_VCVT_FSI_IMM6 = 12, UNDEF_BAD_OP1_OP2 = 13, UNDEF_BAD_U_OP1_OP2 = 14,
  UNDEF_OP_0_BAD_CMODE = 15, UNDEF_XCHG_UNS = 16, UNDEF_NONE = 17,
};

constexpr const char* UNDEFINED_TEXTS[] = {
    "illegal size", "size equals zero", "size equals two", "size equals three", "size <= 1", "size not equal to 0",
    "size not equal to 2", "size not equal to 3", "not unsigned and size = zero", "not unsigned and size = one",
    "not unsigned", "invalid imm6", "fsi = 0 and invalid imm6", "bad size with op2 = 2 and op1 = 0 or 1",
    "unsigned with op2 = 0 and op1 = 0 or 1", "op field equal 0 and bad cmode", "exchange and unsigned together",
};

// Indexes UNPREDICTABLE_TEXTS in the same way, with UNPRED_NONE as the bound tested in
// arm_print_mve().
enum unpredictable_reason : uint32_t {
  UNPRED_IT_BLOCK = 0, UNPRED_FCA_0_FCB_1 = 1, UNPRED_R13 = 2, UNPRED_R15 = 3, UNPRED_Q_GT_4 = 4, UNPRED_Q_GT_6 = 5,
  UNPRED_R13_AND_WB = 6, UNPRED_Q_REGS_EQUAL = 7, UNPRED_OS = 8, UNPRED_GP_REGS_EQUAL = 9,
  UNPRED_Q_REGS_EQ_AND_SIZE_1 = 10, UNPRED_Q_REGS_EQ_AND_SIZE_2 = 11, UNPRED_NONE = 12,
};

constexpr const char* UNPREDICTABLE_TEXTS[] = {
    "mve instruction in it block",
    "condition bits, fca = 0 and fcb = 1",
    "use of r13 (sp)",
    "use of r15 (pc)",
    "start register block > r4",
    "start register block > r6",
    "use of r13 and write back",
    "same vector register used for destination and other operand",
    "use of offset scaled",
    "same general-purpose register used for both operands",
    "use of identical q registers and size = 1",
    "use of identical q registers and size = 2",
};

// The scalar shifts of v8.1-M that name a register pair by its high half.
constexpr std::initializer_list<kind_range> LONG_SHIFTS = {
    {MVE_LSLL, MVE_SQRSHRL}, MVE_UQRSHLL, MVE_UQSHLL, MVE_URSHRL, MVE_SRSHRL, MVE_SQSHLL};

// The element size in bits of a shift-by-immediate encoding (0 when no size bit is set).
uint32_t shift_element_size(uint32_t w) {
  // The highest set bit decides, so the tests must run from the top down: 010101 in bits 21 to 16
  // means 16-bit elements, although lower bits are set too.
  if (bit(w, 21)) return 32;
  if (bit(w, 20)) return 16;
  if (bit(w, 19)) return 8;
  return 0;
}

}  // namespace

// Tells whether a word that fits an entry's mask still belongs to something else. A true result
// makes find_entry() go on to later entries, whereas the undefined and unpredictable checks let
// the instruction print and add a remark.
bool mve_encoding_conflicts(uint32_t w, uint32_t kind) {
  uint32_t mask = vpt_mask(w), rn = rn_of(w), rm = rm_of(w);
  switch (kind) {
    case MVE_VPST: return mask == 0;
    // Besides an empty block mask, this refuses bit 12 clear with bit 0 set, which
    // vector_condition() would read as cs or hi, conditions that a floating-point comparison does
    // not have. The scalar form has the matching pair in bits 12 and 5 and reports it as
    // unpredictable instead.
    case MVE_VPT_F: return mask == 0 || (!bit(w, 12) && bit(w, 0));
    case MVE_VCMP_F: return !bit(w, 12) && bit(w, 0);
    case MVE_VPT_F_SCALAR: return mask == 0 || rm == 13;
    case MVE_VCMP_F_SCALAR: return rm == 13;
    default: break;
  }
  // Size 3 names no element size for these comparisons.
  if (kind_in(kind, {{MVE_VPT_I, MVE_VPT_S_SCALAR}})) return mask == 0 || bits(w, 21, 20) == 3;
  if (kind_in(kind, {{MVE_VCMP_I, MVE_VCMP_S_SCALAR}, MVE_VHADD_SCALAR, MVE_VHSUB_SCALAR, MVE_VMULL_INT, MVE_VMLAS,
                     {MVE_VQDMLADH, MVE_VQRDMLSDH}, {MVE_VQDMULH_SCALAR, MVE_VDDUP}, MVE_VIDUP, MVE_VCADD_I,
                     MVE_VHCADD, MVE_VQRSHL, MVE_VQSHL, MVE_VRSHL, MVE_VSHL, MVE_VABAV, MVE_VADD_SCALAR,
                     MVE_VSUB_SCALAR, MVE_VBRSR, MVE_VMAX, MVE_VMIN, MVE_VMLA, MVE_VMUL_SCALAR, MVE_VMULH, MVE_VRMULH,
                     MVE_VQADD_SCALAR, MVE_VQSUB_SCALAR}))
    return bits(w, 21, 20) == 3;
  if (kind_in(kind, {{MVE_VLD2, MVE_VST4}})) return bits(w, 8, 7) == 3;
  // Contiguous loads and stores without offset or writeback (P and W clear) are not these instructions.
  if (kind_in(kind, {MVE_VLDRB_WIDEN, MVE_VLDRH_WIDEN, {MVE_VLDRB, MVE_VLDRW}, {MVE_VSTRB, MVE_VSTRW}}))
    return !bit(w, 24) && !bit(w, 21);
  // The narrowing stores also refuse size 3, on top of the addressing test made for the other
  // contiguous forms.
  if (kind_in(kind, {MVE_VSTRB_NARROW, MVE_VSTRH_NARROW}))
    return (!bit(w, 24) && !bit(w, 21)) || bits(w, 8, 7) == 3;
  if (kind_in(kind, {MVE_VCVT_FIXED, MVE_VQSHL_IMM, MVE_VQSHLU, MVE_VRSHR, MVE_VSHL_IMM, MVE_VSHR, MVE_VSLI, MVE_VSRI}))
    return bits(w, 21, 19) == 0;
  if (kind_in(kind, {MVE_VQMOVN, MVE_VQMOVUN, MVE_VADDV, MVE_VMOVN, MVE_VQRSHL_SCALAR, MVE_VQSHL_SCALAR,
                     MVE_VRSHL_SCALAR, MVE_VSHL_SCALAR, MVE_VSHLL_SIZE, MVE_VMAXA, MVE_VMAXV, MVE_VMAXAV, MVE_VMINA,
                     MVE_VMINV, MVE_VMINAV}))
    return bits(w, 19, 18) == 3;
  // A field of 7 would make the high half of the register pair 2 x 7 + 1 = r15. A field of 6,
  // which is r13, still matches and is reported by mve_unpredictable_check().
  if (kind_in(kind, {MVE_VMLALDAV, MVE_VADDLV, MVE_VMLSLDAV, MVE_VRMLSLDAVH})) return bits(w, 22, 20) == 7;
  if (kind_in(kind, LONG_SHIFTS)) return bits(w, 11, 9) == 7;
  switch (kind) {
    // With the op bit set, cmode 14 alone is a vmov.
    case MVE_VMOV_IMM: return bit(w, 5) && bits(w, 11, 8) != 14;
    case MVE_VMVN_IMM: {
      uint32_t cmode = bits(w, 11, 8);
      // Refuses the odd cmodes below 12, which are the ones that vorr and vbic with an immediate
      // accept, and cmode 14, which belongs to vmov.
      return cmode == 1 || cmode == 3 || cmode == 5 || cmode == 7 || cmode == 9 || cmode == 11 || cmode == 14;
    }
    case MVE_VORR_IMM:
    case MVE_VBIC_IMM: return !bit(w, 8) || bits(w, 11, 8) >= 12;
    case MVE_VMOVL: return bits(w, 20, 19) == 0 || bits(w, 20, 19) == 3;
    case MVE_VRMLALDAVH: return bit(w, 22) && bit(w, 21);
    case MVE_VDWDUP:
    // Bits 3 to 1 name an odd register: 7 is r15 and refused here, 6 is r13 and only reported as
    // unpredictable.
    case MVE_VIWDUP: return bits(w, 21, 20) == 3 || bits(w, 3, 1) == 7;
    // A lone size bit with nothing below it means a shift by zero (01000 is 8 - 8, 10000 is 16 -
    // 16), and that encoding is vmovl.
    case MVE_VSHLL_IMM: return bits(w, 18, 16) == 0 && (bits(w, 20, 19) == 1 || bits(w, 20, 19) == 2);
    case MVE_VCTP: return rn == 15;
    case MVE_CSINC:
    // The first two conditions together amount to rn == rm, the test csneg makes below: equal
    // sources are left to the aliases.
    case MVE_CSINV: return (rn == 15 && rm == 15) || (rn == rm && rn != 15) || rm == 13;
    case MVE_CSNEG: return rm == 13 || rm == rn;
    case MVE_CSEL: return rm == 13;
    // The aliases stand only for a select whose two source registers are one.
    case MVE_CINC:
    case MVE_CINV:
    case MVE_CNEG: return rm != rn || rm == 13;
    default: return false;
  }
}

// Judges an entry already chosen. The reason is written on every path, UNDEF_NONE when the word is
// defined, and only the first fault found is reported.
bool mve_undefined_check(uint32_t w, uint32_t kind, uint32_t* reason) {
  // Returns true so that it can end an && chain: the reason is stored only when the tests before
  // it hold, and the chain's value becomes the result.
  auto undefined = [reason](uint32_t r) {
    *reason = r;
    return true;
  };
  *reason = UNDEF_NONE;
  uint32_t size87 = bits(w, 8, 7), size1918 = bits(w, 19, 18);
  if (kind_in(kind, {MVE_VHADD, MVE_VHSUB, MVE_VRHADD, MVE_VQDMULH, MVE_VQRDMULH, MVE_VABD, MVE_VADD, MVE_VSUB,
                     MVE_VMUL, MVE_VQADD, MVE_VQSUB}))
    return bits(w, 21, 20) == 3 && undefined(UNDEF_SIZE_3);
  // Only sizes 1 and 2 have a floating-point type, f16 and f32, so both ends are refused.
  if (kind_in(kind, {MVE_VCVT_FP_INT, MVE_VCVT_ROUNDING, MVE_VABS_F, MVE_VNEG_F})) {
    if (size1918 == 0) return undefined(UNDEF_SIZE_0);
    return size1918 == 3 && undefined(UNDEF_SIZE_3);
  }
  if (kind_in(kind, {MVE_VABS, MVE_VCLS, MVE_VCLZ, MVE_VNEG, MVE_VQABS, MVE_VQNEG, MVE_VREV64}))
    return size1918 == 3 && undefined(UNDEF_SIZE_3);
  if (kind_in(kind, {MVE_VQSHL_IMM, MVE_VQSHLU, MVE_VRSHR, MVE_VSHL_IMM, MVE_VSHR, MVE_VSLI, MVE_VSRI}))
    return bits(w, 21, 19) == 0 && undefined(UNDEF_SIZE);
  if (kind_in(kind, {MVE_VQSHRN, MVE_VQSHRUN, MVE_VSHLL_IMM, MVE_VSHRN}))
    return bits(w, 20, 19) == 0 && undefined(UNDEF_SIZE);
  // Bit 28 makes the operation unsigned and bit 12 exchanges the operand pairs; together they have
  // no meaning.
  if (kind_in(kind, {{MVE_VMLADAV, MVE_VMLALDAV}, MVE_VRMLALDAVH}))
    return bit(w, 28) && bit(w, 12) && undefined(UNDEF_XCHG_UNS);
  switch (kind) {
    case MVE_VDUP: return bit(w, 5) && bit(w, 22) && undefined(UNDEF_SIZE_3);
    case MVE_VLDRB_WIDEN:
    case MVE_VSTRB_SCATTER: return size87 == 3 && undefined(UNDEF_SIZE_3);
    case MVE_VLDRH_WIDEN:
    // A clear bit 8 covers sizes 0 and 1, where the element in the register would be no wider than
    // the halfword in memory.
    case MVE_VSTRH_NARROW: return !bit(w, 8) && undefined(UNDEF_SIZE_LE_1);
    case MVE_VSTRB_NARROW: return size87 == 0 && undefined(UNDEF_SIZE_0);
    case MVE_VLDRB_GATHER:
      if (size87 == 3) return undefined(UNDEF_SIZE_3);
      // Byte elements loaded from bytes are not widened, so only the unsigned form exists. The
      // halfword gather has the same rule at size 1.
      return size87 == 0 && !bit(w, 28) && undefined(UNDEF_NOT_UNS_SIZE_0);
    case MVE_VLDRH_GATHER:
      if (size87 == 3) return undefined(UNDEF_SIZE_3);
      if (size87 == 1 && !bit(w, 28)) return undefined(UNDEF_NOT_UNS_SIZE_1);
      return size87 == 0 && undefined(UNDEF_SIZE_0);
    case MVE_VLDRW_GATHER:
      if (size87 != 2) return undefined(UNDEF_SIZE_NOT_2);
      return !bit(w, 28) && undefined(UNDEF_NOT_UNSIGNED);
    case MVE_VLDRD_GATHER:
      if (size87 != 3) return undefined(UNDEF_SIZE_NOT_3);
      return !bit(w, 28) && undefined(UNDEF_NOT_UNSIGNED);
    case MVE_VSTRH_SCATTER:
      if (size87 == 3) return undefined(UNDEF_SIZE_3);
      return size87 == 0 && undefined(UNDEF_SIZE_0);
    case MVE_VSTRW_SCATTER: return size87 != 2 && undefined(UNDEF_SIZE_NOT_2);
    case MVE_VSTRD_SCATTER: return size87 != 3 && undefined(UNDEF_SIZE_NOT_3);
    case MVE_VCVT_FIXED:
      if (!bit(w, 21)) return undefined(UNDEF_VCVT_IMM6);
      // Bit 9 clear means 16-bit elements, for which imm6 must be at least 48. As fraction bits
      // are 64 - imm6, that allows 1 to 16 of them, while 32-bit elements take 32 to 63 for 1 to
      // 32.
      return !bit(w, 9) && bits(w, 21, 20) == 2 && undefined(UNDEF_VCVT_FSI_IMM6);
    // The same encoding for which lane_index() prints an undefined index.
    case MVE_VMOV_CORE_TO_LANE: return bits(w, 6, 5) == 2 && !bit(w, 22) && undefined(UNDEF_BAD_OP1_OP2);
    case MVE_VMOV_IMM: {
      uint32_t cmode = bits(w, 11, 8);
      // The first test catches cmodes 1, 3, 5 and 7, the second 1, 3, 9 and 11: together the odd
      // ones below 12.
      return !bit(w, 5) && ((cmode & 9) == 1 || (cmode & 5) == 1) && undefined(UNDEF_OP_0_BAD_CMODE);
    }
    // Undefined without a reason of its own: UNDEF_NONE makes the message end after its prefix.
    case MVE_VMOV_VEC: return (bit(w, 5) || bit(w, 22)) && undefined(UNDEF_NONE);
    case MVE_VMOV_LANE_TO_CORE:
      if (bits(w, 6, 5) == 0 && bit(w, 23) && !bit(w, 22)) return undefined(UNDEF_BAD_U_OP1_OP2);
      return bits(w, 6, 5) == 2 && !bit(w, 22) && undefined(UNDEF_BAD_OP1_OP2);
    case MVE_VMOVN:
    case MVE_VSHLL_SIZE: return size1918 == 2 && undefined(UNDEF_SIZE_2);
    case MVE_VQRSHRN:
    case MVE_VQRSHRUN: return bits(w, 20, 19) == 0 && undefined(UNDEF_SIZE_0);
    case MVE_VREV16: return size1918 != 0 && undefined(UNDEF_SIZE_NOT_0);
    case MVE_VREV32: return bit(w, 19) && undefined(UNDEF_SIZE_2);
    default: return false;
  }
}

// Finds the first unpredictable use in a word. Reserved registers that a format prints through the
// S and Z fields are caught later, during the walk, and arm_print_mve() joins the two results.
bool mve_unpredictable_check(uint32_t w, uint32_t kind, uint32_t* reason) {
  auto unpredictable = [reason](uint32_t r) {
    *reason = r;
    return true;
  };
  *reason = UNPRED_NONE;
  // Only the lane moves and the scalar shifts may stand in an IT block.
  bool allowed_in_it = kind_in(kind, {MVE_VMOV_CORE_TO_LANE, {MVE_VMOV_LANES_TO_CORE, MVE_VMOV_LANE_TO_CORE},
                                      {MVE_LSLL, MVE_SQSHL}});
  // Tested before anything else, so this reason hides the register faults of the same word.
  if (arm_in_it_block() && !allowed_in_it) return unpredictable(UNPRED_IT_BLOCK);
  uint32_t rn = rn_of(w), rm = rm_of(w), rt = rt_of(w), qd = qd_of(w), qn = qn_of(w), qm = qm_of(w);
  // Yields false for other registers and leaves the reason at UNPRED_NONE, so callers can return
  // its result directly.
  auto register_13_15 = [&](uint32_t reg) {
    if (reg == 13) return unpredictable(UNPRED_R13);
    return reg == 15 && unpredictable(UNPRED_R15);
  };
  if (kind_in(kind, {MVE_VPT_F_SCALAR, MVE_VCMP_F_SCALAR}))
    return !bit(w, 12) && bit(w, 5) && unpredictable(UNPRED_FCA_0_FCB_1);
  if (kind_in(kind, {{MVE_VPT_I_SCALAR, MVE_VPT_S_SCALAR}, {MVE_VCMP_I_SCALAR, MVE_VCMP_S_SCALAR}}))
    return rm == 13 && unpredictable(UNPRED_R13);
  if (kind_in(kind, {MVE_VDUP, MVE_VMOV_F16_CORE, MVE_VMOV_CORE_TO_LANE, MVE_VMOV_LANE_TO_CORE, MVE_VABAV,
                     {MVE_VMAXNMV, MVE_VMAXAV}, {MVE_VMINNMV, MVE_VMINAV}}))
    return register_13_15(rt);
  if (kind_in(kind, {MVE_VFMAS_SCALAR, MVE_VFMA_SCALAR, MVE_VHADD_SCALAR, MVE_VHSUB_SCALAR, MVE_VMLAS,
                     {MVE_VQDMLAH, MVE_VQRDMLASH}, MVE_VQDMULH_SCALAR, MVE_VQRDMULH_SCALAR, MVE_VQRSHL_SCALAR,
                     MVE_VQSHL_SCALAR, MVE_VRSHL_SCALAR, MVE_VSHL_SCALAR, MVE_VSHLC, MVE_VADD_F_SCALAR,
                     MVE_VADD_SCALAR, MVE_VSUB_F_SCALAR, MVE_VSUB_SCALAR, MVE_VBRSR, MVE_VMLA, MVE_VMUL_F_SCALAR,
                     MVE_VMUL_SCALAR, MVE_VQADD_SCALAR, MVE_VQSUB_SCALAR}))
    return register_13_15(rm);
  if (kind_in(kind, {MVE_VLD2, MVE_VST2, MVE_VLD4, MVE_VST4})) {
    // Write back to sp is a fault of its own, while sp as a plain base is allowed.
    if (rn == 13 && bit(w, 21)) return unpredictable(UNPRED_R13_AND_WB);
    if (rn == 15) return unpredictable(UNPRED_R15);
    bool pairs = kind == MVE_VLD2 || kind == MVE_VST2;
    // The block takes qd and the next register, so q6 is the last start that stays within q7; a
    // four-register block has to start at q4 or below.
    if (pairs) return qd > 6 && unpredictable(UNPRED_Q_GT_6);
    return qd > 4 && unpredictable(UNPRED_Q_GT_4);
  }
  if (kind_in(kind, {{MVE_VLDRB, MVE_VLDRW}, {MVE_VSTRB, MVE_VSTRW}})) {
    if (rn == 13 && bit(w, 21)) return unpredictable(UNPRED_R13_AND_WB);
    return rn == 15 && unpredictable(UNPRED_R15);
  }
  switch (kind) {
    case MVE_VQDMULL_SCALAR:
      if (register_13_15(rm)) return true;
      // Bit 28 selects the larger element size. Only there is a destination equal to a source a
      // fault.
      return bit(w, 28) && qd == qn && unpredictable(UNPRED_Q_REGS_EQ_AND_SIZE_1);
    case MVE_VSTRH_SCATTER:
    case MVE_VSTRW_SCATTER:
    case MVE_VSTRD_SCATTER: return rn == 15 && unpredictable(UNPRED_R15);
    case MVE_VLDRB_GATHER:
      // Bytes need no scaling, so the offset-scaled bit has no use here. If it is clear, the tests
      // shared by the gathers follow.
      if (bit(w, 0)) return unpredictable(UNPRED_OS);
      [[fallthrough]];
    case MVE_VLDRH_GATHER:
    case MVE_VLDRW_GATHER:
    case MVE_VLDRD_GATHER:
      // The gathers take their offsets from qm, which the destination must not overlap. The
      // vector-base loads below compare with qn instead, which holds their addresses.
      if (qd == qm) return unpredictable(UNPRED_Q_REGS_EQUAL);
      return rn == 15 && unpredictable(UNPRED_R15);
    case MVE_VLDRW_VECTOR_BASE:
    case MVE_VLDRD_VECTOR_BASE: return qd == qn && unpredictable(UNPRED_Q_REGS_EQUAL);
    case MVE_VSTRB_SCATTER:
      if (rn == 15) return unpredictable(UNPRED_R15);
      return bit(w, 0) && unpredictable(UNPRED_OS);
    case MVE_VCVT_FP_INT:
    case MVE_VCVT_ROUNDING:
    case MVE_VMOV_LANES_TO_CORE:
    case MVE_VMOV_CORE_TO_LANES:
      if (rm == 13 || rn == 13) return unpredictable(UNPRED_R13);
      if (rm == 15 || rn == 15) return unpredictable(UNPRED_R15);
      // Two lanes cannot both go to one core register, but one core register may be the source for
      // both lanes, hence the exception.
      return kind != MVE_VMOV_CORE_TO_LANES && rm == rn && unpredictable(UNPRED_GP_REGS_EQUAL);
    case MVE_VMULL_INT:
      return bits(w, 21, 20) == 2 && (qd == qn || qd == qm) && unpredictable(UNPRED_Q_REGS_EQ_AND_SIZE_2);
    case MVE_VQDMULL:
    case MVE_VCMUL: return bit(w, 28) && (qd == qn || qd == qm) && unpredictable(UNPRED_Q_REGS_EQ_AND_SIZE_1);
    case MVE_VMLALDAV:
    case MVE_VADDLV:
    case MVE_VMLSLDAV:
    // 2 x 6 + 1 = 13; the value 7 for r15 was already refused by mve_encoding_conflicts().
    case MVE_VRMLSLDAVH: return bits(w, 22, 20) == 6 && unpredictable(UNPRED_R13);
    case MVE_VDWDUP:
    case MVE_VIWDUP: return bits(w, 3, 1) == 6 && unpredictable(UNPRED_R13);
    case MVE_VCADD_F: return qd == qm && bit(w, 20) && unpredictable(UNPRED_Q_REGS_EQ_AND_SIZE_1);
    case MVE_VCADD_I:
    case MVE_VHCADD: return qd == qm && bits(w, 21, 20) == 2 && unpredictable(UNPRED_Q_REGS_EQ_AND_SIZE_2);
    case MVE_VCMLA: return bit(w, 20) && (qd == qn || qd == qm) && unpredictable(UNPRED_Q_REGS_EQ_AND_SIZE_1);
    case MVE_VCTP: return rn == 13 && unpredictable(UNPRED_R13);
    case MVE_VREV64: return qd == qm && unpredictable(UNPRED_Q_REGS_EQUAL);
    default: break;
  }
  // Field 7 does not reach this point through find_entry(), so r13 is the case that can still
  // fire.
  if (kind_in(kind, LONG_SHIFTS)) return register_13_15(rda_hi_of(w));
  return false;
}

// Takes the print function and stream rather than an output object, so that it serves both the end
// of a line and number_field() in the middle of one. UNDEF_NONE prints the prefix alone.
void mve_print_undefined_reason(disassembler_print_fn print, void* stream, uint32_t reason) {
  print(stream, "\t\tundefined instruction: ");
  if (reason < UNDEF_NONE) print(stream, "%s", UNDEFINED_TEXTS[reason]);
}

namespace {

// The element size text of field s, by kind.
const char* element_size_text(uint32_t kind, uint32_t value) {
  // A value past the end of the list yields an empty text, so the short lists below need no bounds
  // test of their own.
  auto pick = [value](std::initializer_list<const char*> texts) -> const char* {
    if (value >= texts.size()) return "";
    return texts.begin()[value];
  };
  if (kind_in(kind, {MVE_VPT_F, MVE_VPT_F_SCALAR, MVE_VCMP_F, MVE_VCMP_F_SCALAR, {MVE_VFMAS_SCALAR, MVE_VFMS},
                     MVE_VABD_F, MVE_VADD_F, MVE_VADD_F_SCALAR, MVE_VSUB_F, MVE_VSUB_F_SCALAR,
                     {MVE_VMAXNM, MVE_VMAXNMAV}, {MVE_VMINNM, MVE_VMINNMAV}, MVE_VMUL_F, MVE_VMUL_F_SCALAR}))
    return pick({"32", "16"});
  switch (kind) {
    case MVE_VDUP: return pick({"32", "16", "8"});
    case MVE_VMOV_CORE_TO_LANE:
    case MVE_VMOV_LANE_TO_CORE:
      // Agrees with lane_index(): 8 and above is a byte lane, an odd value below that a halfword,
      // 0 and 4 a word, and 2 and 6 name no size.
      if (value >= 8 && value <= 15) return "8";
      return pick({"32", "16", "", "16", "32", "16", "", "16"});
    case MVE_VMOV_IMM:
      // The cases fit cmode times 2 plus the op bit: cmode 14 gives 28 for i8 and 29 for i64, the
      // latter being the one form with op set that mve_encoding_conflicts() lets through.
      switch (value) {
        case 0: case 4: case 8: case 12: case 24: case 26: return "i32";
        case 16: case 20: return "i16";
        case 28: return "i8";
        case 29: return "i64";
        case 30: return "f32";
        default: return "";
      }
    case MVE_VMVN_IMM:
      switch (value) {
        case 0: case 2: case 4: case 6: case 12: case 13: return "32";
        case 8: case 10: return "16";
        default: return "";
      }
    case MVE_VORR_IMM:
    case MVE_VBIC_IMM:
      // Here the cases are plain cmodes, the odd ones below 12 that these two instructions accept.
      switch (value) {
        case 1: case 3: case 5: case 7: return "32";
        case 9: case 11: return "16";
        default: return "";
      }
    case MVE_VMOVL: return pick({"", "8", "16"});
    case MVE_VMULL_POLY: return pick({"p8", "p16"});
    default: break;
  }
  if (kind_in(kind, {MVE_VMOVN, {MVE_VQDMULL, MVE_VQMOVUN}, MVE_VMLADAV, MVE_VMLALDAV, MVE_VMLSDAV, MVE_VMLSLDAV,
                     MVE_VCADD_F, MVE_VCMLA, MVE_VCMUL}))
    return pick({"16", "32"});
  // Names the wide source element: bit 19 alone means 8 bits in shift_element_size() but 16 here.
  if (kind_in(kind, {MVE_VQRSHRN, MVE_VQRSHRUN, MVE_VQSHRN, MVE_VQSHRUN, MVE_VRSHRN, MVE_VSHRN}))
    return pick({"", "16", "32", "32"});
  // Indexed by the three size bits, where the highest set one wins: 1 is 8, 2 and 3 are 16, 4 to 7
  // are 32.
  if (kind_in(kind, {MVE_VQSHL_IMM, MVE_VQSHLU, MVE_VRSHR, MVE_VSHL_IMM, MVE_VSHLL_IMM, MVE_VSHR, MVE_VSLI, MVE_VSRI}))
    return pick({"", "8", "16", "16", "32", "32", "32", "32"});
  if (kind_in(kind, {MVE_VPST, MVE_VEOR, {MVE_VLDRB, MVE_VLDRW}, {MVE_VSTRB, MVE_VSTRW}, MVE_VLDRW_VECTOR_BASE,
                     MVE_VLDRD_VECTOR_BASE, {MVE_VSTRD_SCATTER, MVE_VCVT_ROUNDING}, MVE_VMOV_F16_CORE, MVE_VMOV_VEC,
                     MVE_VMOV_LANES_TO_CORE, MVE_VMOV_CORE_TO_LANES, MVE_VMVN, MVE_VORR, MVE_VORN, MVE_VBIC,
                     MVE_VMOVX, MVE_VMLADAV_8, MVE_VADDLV, MVE_VMLSDAV_8, MVE_VRMLALDAVH, MVE_VRMLSLDAVH, MVE_VSHLC,
                     MVE_VADC, MVE_VSBC, MVE_VAND, MVE_VPNOT, MVE_VPSEL, MVE_VREV16, {MVE_LSLL, MVE_CSEL}}))
    return "";
  // The remaining kinds carry an ordinary size number; the bound keeps a wider field from reading
  // past the names.
  return value <= 3 ? arm_size_names[value] : "<undef size>";
}

// The amount of a shift by immediate, from imm6 and the element size that its top bits give.
bool shift_amount(uint32_t w, uint32_t kind, uint32_t* amount) {
  if (kind == MVE_VSHLL_IMM) {
    // The size comes from bits 20 and 19 only, and the amount is what is left above it: 01011 is
    // 11, so 11 - 8 = 3. On failure the amount is left unset, so callers must test the result.
    uint32_t esize = bit(w, 20) ? 16 : bit(w, 19) ? 8 : 0;
    if (esize == 0) return false;
    *amount = bits(w, 20, 16) - esize;
    return true;
  }
  uint32_t esize = shift_element_size(w);
  if (esize == 0) return false;
  uint32_t imm6 = bits(w, 21, 16);
  // Left shifts count up from the element size and right shifts down from twice that size. With
  // imm6 = 19 the size is 16, which gives 3 to the left or 32 - 19 = 13 to the right.
  if (kind_in(kind, {MVE_VQSHL_IMM, MVE_VQSHLU, MVE_VSHL_IMM, MVE_VSLI})) *amount = imm6 - esize;
  else *amount = 2 * esize - imm6;
  return true;
}

// The shifts by an immediate, whose amount the element size and imm6 give together. The saturating narrowing
// shifts encode their amount as the other narrowing shifts do.
bool is_shift_immediate(uint32_t kind) {
  return kind_in(kind, {MVE_VQSHL_IMM, MVE_VQSHLU, MVE_VSHL_IMM, MVE_VSLI, MVE_VRSHR, MVE_VRSHRN, MVE_VSHR,
                        MVE_VSHRN, MVE_VSRI, MVE_VSHLL_IMM, MVE_VQRSHRN, MVE_VQRSHRUN, MVE_VQSHRN, MVE_VQSHRUN});
}

// The condition named by the comparison fields of a vcmp or vpt form.
const char* vector_condition(uint32_t w, uint32_t kind) {
  // Each comparison type uses its own part of the table: equality the first two names, unsigned
  // the next two, signed the last four, while floating point builds a full three-bit index. A
  // signed form with bit 0 set and bit 7 clear gives 4 + 2 = 6, gt. Scalar forms take the middle
  // bit from bit 5, because the low bits hold rm.
  static const char* const names[8] = {"eq", "ne", "cs", "hi", "ge", "lt", "gt", "le"};
  uint32_t index;
  if (kind_in(kind, {MVE_VPT_F, MVE_VCMP_F})) index = (bit(w, 12) << 2) | (bit(w, 0) << 1) | bit(w, 7);
  else if (kind_in(kind, {MVE_VPT_F_SCALAR, MVE_VCMP_F_SCALAR})) index = (bit(w, 12) << 2) | (bit(w, 5) << 1) | bit(w, 7);
  else if (kind_in(kind, {MVE_VPT_I, MVE_VPT_I_SCALAR, MVE_VCMP_I, MVE_VCMP_I_SCALAR})) index = bit(w, 7);
  else if (kind_in(kind, {MVE_VPT_U, MVE_VPT_U_SCALAR, MVE_VCMP_U, MVE_VCMP_U_SCALAR})) index = 2 + bit(w, 7);
  else if (kind_in(kind, {MVE_VPT_S, MVE_VCMP_S})) index = 4 + 2 * bit(w, 0) + bit(w, 7);
  else if (kind_in(kind, {MVE_VPT_S_SCALAR, MVE_VCMP_S_SCALAR})) index = 4 + 2 * bit(w, 5) + bit(w, 7);
  else return "";
  return names[index];
}

const char* conversion_types(uint32_t w, uint32_t kind) {
  switch (kind) {
    case MVE_VCVT_FIXED: {
      static const char* const t[8] = {"f16.s16", "s16.f16", "f16.u16", "u16.f16",
                                       "f32.s32", "s32.f32", "f32.u32", "u32.f32"};
      // Bit 9 picks the width, bit 28 unsigned, and bit 8 the direction: bits 9 and 8 without 28
      // give index 5, s32.f32.
      return t[(bit(w, 9) << 2) | (bit(w, 28) << 1) | bit(w, 8)];
    }
    case MVE_VCVT_FP_INT: {
      static const char* const t16[4] = {"f16.s16", "f16.u16", "s16.f16", "u16.f16"};
      static const char* const t32[4] = {"f32.s32", "f32.u32", "s32.f32", "u32.f32"};
      uint32_t size = bits(w, 19, 18);
      if (size == 1) return t16[bits(w, 8, 7)];
      if (size == 2) return t32[bits(w, 8, 7)];
      return "";
    }
    case MVE_VCVT_HALF: return bit(w, 28) ? "f32.f16" : "f16.f32";
    case MVE_VCVT_ROUNDING: {
      static const char* const t[6] = {"", "", "s16.f16", "u16.f16", "s32.f32", "u32.f32"};
      // Size 3 gives index 6 or 7, past the table, hence the bound. Sizes 0 and 3 print no type
      // and are reported by mve_undefined_check().
      uint32_t index = 2 * bits(w, 19, 18) + bit(w, 7);
      return index < 6 ? t[index] : "";
    }
    default: return "";
  }
}

// Indexed by vpt_mask(). The lowest set bit ends the block and a set bit above it switches between
// then and else: 8 is a block of one with no suffix, 4 adds t, 12 adds e, and 5 (0101) gives tee.
const char* const VPT_MASK_SUFFIXES[16] = {"",  "ttt", "tt", "tte", "t", "tee", "te", "tet",
                                           "",  "eee", "ee", "eet", "e", "ett", "et", "ete"};

// Handler that arm_walk_format() calls for MVE formats, with escape() and field() sharing the work
// as in the coprocessor printer. The kind is needed because one letter can mean different bits or
// texts for different instructions.
struct mve_escapes {
  arm_insn_output& out;
  uint32_t kind;

  void escape(char letter, const char*&) {
    uint32_t w = out.word;
    switch (letter) {
      case 'a':
        if (!bit(w, 23)) out.put("-");
        break;
      case 'B': register_block(); break;
      case 'c':
        if (arm_in_it_block()) out.put("%s", arm_condition_names[arm_it_condition()]);
        break;
      case 'd': contiguous_address(); break;
      case 'E': {
        // The eight bits are scattered over three places in the word and have to be joined in this
        // order before cmode can expand them.
        uint32_t imm8 = (bit(w, 28) << 7) | (bits(w, 18, 16) << 4) | bits(w, 3, 0);
        bool unsigned_forms = kind_in(kind, {MVE_VMOV_IMM, MVE_VMVN_IMM, MVE_VORR_IMM, MVE_VBIC_IMM});
        arm_print_modified_immediate(out, imm8, bits(w, 11, 8), bit(w, 5), unsigned_forms);
        break;
      }
      case 'i': out.put("%s", VPT_MASK_SUFFIXES[vpt_mask(w)]); break;
      case 'j': {
        // Five bits in two parts, where zero stands for a shift of 32.
        uint32_t amount = (bits(w, 14, 12) << 2) | bits(w, 7, 6);
        out.put("#%u", amount == 0 ? 32u : amount);
        break;
      }
      case 'k': out.put("#%u", bit(w, 7) ? 48u : 64u); break;
      case 'm': out.put("%s", rounding_letter(w)); break;
      case 'n': out.put("%s", vector_condition(w, kind)); break;
      case 'N': lane_index(w); break;
      case 'o':
        if (bit(w, 0)) out.put(", uxtw #%lu", static_cast<unsigned long>((bit(w, 6) << 1) | bit(w, 4)));
        break;
      case 's': out.put("%s", conversion_types(w, kind)); break;
      case 'T': out.put("%s", bit(w, 12) ? "t" : "b"); break;
      case 'u':
        // A lane moved to a core register needs a sign letter only when it is narrower than the
        // register, so a word lane prints none.
        if (kind == MVE_VMOV_LANE_TO_CORE) {
          if (bit(w, 23)) out.put("u");
          else if (bits(w, 6, 5) != 0 || bit(w, 22)) out.put("s");
        } else {
          out.put("%s", bit(w, 28) ? "u" : "s");
        }
        break;
      case 'v':
        // Reads the state left by the previous instruction, which describes the one being printed
        // now.
        if (vpt_block_state.active) out.put("%s", vpt_block_state.next_predicate == 1 ? "t"
                                                  : vpt_block_state.next_predicate == 2 ? "e" : "");
        break;
      case 'w':
        if (bit(w, 21)) out.put("!");
        break;
      case 'X':
        if (bit(w, 12)) out.put("x");
        break;
      default: arm_table_fault();
    }
  }

  const char* rounding_letter(uint32_t w) const {
    static const char* const vcvt[4] = {"a", "n", "p", "m"};
    static const char* const vrint[8] = {"n", "x", "a", "z", "", "m", "", "p"};
    if (kind == MVE_VCVT_ROUNDING) return vcvt[bits(w, 9, 8)];
    if (kind == MVE_VRINT) return vrint[bits(w, 9, 7)];
    return "";
  }

  void lane_index(uint32_t w) const {
    // The narrower the lane, the more index bits: four for bytes, three for halfwords, two for
    // words, with bit 16 on top in each case. For a byte lane with bit 16 set, bit 21 clear and 3
    // in bits 6 to 5, the lane is 8 + 3 = 11.
    if (bit(w, 22)) out.put("%lu", static_cast<unsigned long>((bit(w, 16) << 3) | (bit(w, 21) << 2) | bits(w, 6, 5)));
    else if (bit(w, 5)) out.put("%lu", static_cast<unsigned long>((bit(w, 16) << 2) | (bit(w, 21) << 1) | bit(w, 6)));
    else if (bits(w, 6, 5) != 0) out.put("<undefined index>");
    else out.put("%lu", static_cast<unsigned long>((bit(w, 16) << 1) | bit(w, 21)));
  }

  void register_block() const {
    uint32_t qd = qd_of(out.word);
    // The limits are those of mve_unpredictable_check(); here they keep registers beyond q7 from
    // being printed.
    bool pairs = kind == MVE_VLD2 || kind == MVE_VST2;
    bool quads = kind == MVE_VLD4 || kind == MVE_VST4;
    if (pairs) {
      if (qd > 6) out.put("<illegal reg q%ld>", static_cast<long>(qd));
      else out.put("{q%ld, q%ld}", static_cast<long>(qd), static_cast<long>(qd + 1));
    } else if (quads) {
      if (qd > 4) out.put("<illegal reg q%ld>", static_cast<long>(qd));
      else
        out.put("{q%ld, q%ld, q%ld, q%ld}", static_cast<long>(qd), static_cast<long>(qd + 1),
                static_cast<long>(qd + 2), static_cast<long>(qd + 3));
    }
  }

  void contiguous_address() const {
    uint32_t w = out.word;
    uint32_t imm7 = bits(w, 6, 0), base, offset;
    switch (kind) {
      // Widening and narrowing forms have only three bits for the base, so r0 to r7. The offset
      // counts memory elements: an imm7 of 5 is 5 bytes here, 10 for halfwords and 20 for words.
      case MVE_VLDRB_WIDEN: case MVE_VSTRB_NARROW: base = bits(w, 18, 16), offset = imm7; break;
      case MVE_VLDRH_WIDEN: case MVE_VSTRH_NARROW: base = bits(w, 18, 16), offset = imm7 * 2; break;
      case MVE_VLDRB: case MVE_VSTRB: base = rn_of(w), offset = imm7; break;
      case MVE_VLDRH: case MVE_VSTRH: base = rn_of(w), offset = imm7 * 2; break;
      case MVE_VLDRW: case MVE_VSTRW: base = rn_of(w), offset = imm7 * 4; break;
      default: return;
    }
    const char* name = arm_register_name(base);
    const char* sign = bit(w, 23) ? "" : "-";
    auto value = static_cast<unsigned long>(offset);
    // Neither bit set would print nothing, but mve_encoding_conflicts() has refused such words for
    // the kinds handled here.
    if (bit(w, 24)) out.put(bit(w, 21) ? "[%s, #%s%lu]!" : "[%s, #%s%lu]", name, sign, value);
    else if (bit(w, 21)) out.put("[%s], #%s%lu", name, sign, value);
  }

  void field(char type, const arm_bitfield& f, const char*&) {
    switch (type) {
      case 'A':
        if (f.value == 1) out.put("a");
        break;
      // Flipping the low bit of a condition gives its opposite: 0 (eq) becomes 1 (ne).
      case 'C': out.put("%s", arm_condition_names[(f.value ^ 1) & 0xf]); break;
      case 'F': out.put("s%ld", static_cast<long>(f.value)); break;
      case 'I':
        if (f.value == 1) out.put("i");
        break;
      case 'Q':
        if (f.value & 8) out.put("<illegal reg q%ld.5>", static_cast<long>(f.value));
        else out.put("q%ld", static_cast<long>(f.value));
        break;
      case 'S':
        // Registers 13 and 15 are flagged and not printed; the Z field differs in that 15 is the
        // zero register there.
        if (f.value == 13 || f.value == 15) out.unpredictable = true;
        else out.reg(f.value);
        break;
      case 'Z':
        if (f.value == 15) out.put("zr");
        else if (f.value == 13) out.unpredictable = true;
        else out.reg(f.value);
        break;
      case 'c': out.put("%s", arm_condition_names[f.value & 0xf]); break;
      case 'd': number_field(f); break;
      // A register pair is stored as half its even number: 3 names r7 here and r6 under l.
      case 'h': out.reg(2 * f.value + 1); break;
      case 'l': out.reg(2 * f.value); break;
      case 'i': {
        // The vector-base offset counts elements, words or doublewords, so a field of 3 prints as
        // 12 or 24.
        uint32_t scale = kind_in(kind, {MVE_VLDRW_VECTOR_BASE, MVE_VSTRW_VECTOR_BASE})   ? 4
                         : kind_in(kind, {MVE_VLDRD_VECTOR_BASE, MVE_VSTRD_VECTOR_BASE}) ? 8
                                                                                         : 1;
        out.put("%lu", static_cast<unsigned long>(f.value) * scale);
        break;
      }
      case 'k': out.put("%lu", 64ul - f.value); break;
      case 'o': {
        static const char* const one_bit[2] = {"90", "270"};
        static const char* const two_bits[4] = {"0", "90", "180", "270"};
        out.put("%s", f.width == 1 ? one_bit[f.value & 1] : two_bits[f.value & 3]);
        break;
      }
      case 'r': out.reg(f.value); break;
      case 's': out.put("%s", element_size_text(kind, f.value)); break;
      case 'u': {
        static const char* const steps[4] = {"1", "2", "4", "8"};
        out.put("%s", steps[f.value & 3]);
        break;
      }
      case 'x': out.put("0x%08lx", static_cast<unsigned long>(f.value)); break;
      default: arm_table_fault();
    }
  }

  void number_field(const arm_bitfield& f) {
    // For these shifts the number comes from the whole word rather than the field passed in, since
    // the size bits are part of imm6. The return skips the comment value set at the end.
    if (is_shift_immediate(kind)) {
      uint32_t amount;
      if (shift_amount(out.word, kind, &amount)) out.put("%u", amount);
      else mve_print_undefined_reason(out.print, out.stream, UNDEF_SIZE_0);
      return;
    }
    // A shift of 32 does not fit the field and is stored as zero.
    if (kind == MVE_VSHLC && f.value == 0) {
      out.put("%ld", 32l);
    } else if (kind == MVE_VSHLL_SIZE) {
      // This form shifts by the full element width, so the size is the amount: 0 prints 8 and 1
      // prints 16.
      out.put("%ld", 8l << (f.value & 3));
    } else {
      out.put("%ld", static_cast<long>(f.value));
    }
    out.comment = f.value;
  }
};

// The VPT and VPST forms that open a block.
bool opens_vpt_block(uint32_t w) {
  // The masks leave out bits 22 and 15 to 13, which hold the block mask and are tested separately.
  // The last pair is that of the vpst row in the MVE table, so a change to one has to be made in
  // the other.
  return ((w & 0xefb10f50) == 0xee310f00 && (w & 0x1001) != 1) || (w & 0xefb10f50) == 0xee310f40 ||
         (w & 0xff811f51) == 0xfe010f00 || ((w & 0xff811f51) == 0xfe010f01 && bits(w, 21, 20) != 3) ||
         (w & 0xff811f10) == 0xfe011f00 || (w & 0xff811f50) == 0xfe010f40 || (w & 0xffbf1fff) == 0xfe310f4d;
}

// One more instruction of the block, or a new block when the instruction is a VPT or VPST.
void update_vpt_block(uint32_t w) {
  mve_vpt_block& block = vpt_block_state;
  if (block.active) {
    // The last predicated instruction has been printed, so the whole state is reset and the next
    // VPT can open a block. While a block is open this branch returns before the opening test.
    if (++block.position == block.num_pred_insn) {
      block = mve_vpt_block{};
      return;
    }
    if (block.position == 4) {
      block.next_predicate = 0;
      return;
    }
    // Position 1 reads mask bit 3, position 2 bit 2, position 3 bit 1: a set bit flips then and else.
    uint32_t select = 8u >> (block.position - 1);
    // With mask 5 (0101) the block starts at then; bit 3 is clear, so the second instruction stays
    // then, bit 2 flips the third to else, and bit 1 leaves the fourth there: t, t, e, e, as in
    // vpsttee.
    if (block.mask & select) block.next_predicate = block.next_predicate == 1 ? 2 : block.next_predicate == 2 ? 1 : 0;
    return;
  }
  uint32_t mask = vpt_mask(w);
  if (arm_in_it_block() || mask == 0 || !opens_vpt_block(w)) return;
  block.active = true;
  // The first instruction of a block is always then; the mask describes the ones after it.
  block.next_predicate = 1;
  block.mask = mask;
  block.position = 0;
  // The lowest set bit gives the length: bit 0 means four instructions, bit 1 three, bit 2 two,
  // and bit 3 alone one.
  block.num_pred_insn = (mask & 1) ? 4 : (mask & 3) == 2 ? 3 : (mask & 7) == 4 ? 2 : 1;
}

// The first entry that matches and whose kind does not reject the word; a vorr whose sources are one register
// is left to the vmov entry.
const arm_mve_opcode* find_entry(uint32_t word) {
  // Table order matters: an entry placed earlier wins over a later one that matches the same word.
  for (const arm_mve_opcode& entry : arm_mve_opcodes) {
    if ((word & entry.mask) != entry.value || mve_encoding_conflicts(word, entry.kind)) continue;
    if (entry.kind == MVE_VORR && bits(word, 3, 1) == bits(word, 19, 17)) continue;
    return &entry;
  }
  return nullptr;
}

}  // namespace

// Prints one MVE word and moves the VPT state on. A false result means that nothing was printed
// and the block state is unchanged.
bool arm_print_mve(disassembler_print_fn print, void* stream, uint32_t word) {
  const arm_mve_opcode* entry = find_entry(word);
  if (entry == nullptr) return false;
  uint32_t unpredictable_reason = UNPRED_NONE, undefined_reason = UNDEF_NONE;
  // Both checks run before the walk, but their remarks wait until the operands are out, so a
  // doubtful word still shows its full text.
  bool unpredictable = mve_unpredictable_check(word, entry->kind, &unpredictable_reason);
  bool undefined = mve_undefined_check(word, entry->kind, &undefined_reason);
  arm_insn_output out{print, stream, word};
  mve_escapes escapes{out, entry->kind};
  arm_walk_format(out, entry->text, escapes);
  // Adds what the register fields found during the walk. The flag is then cleared so that the
  // remark is made here, where a reason can follow it, and not by finish().
  unpredictable = unpredictable || out.unpredictable;
  out.unpredictable = false;
  out.finish();
  if (unpredictable) {
    out.put("%s: ", "\t; <UNPREDICTABLE>");
    // A fault found only during the walk has no reason and leaves the bare mark.
    if (unpredictable_reason < UNPRED_NONE) out.put("%s", UNPREDICTABLE_TEXTS[unpredictable_reason]);
  }
  if (undefined) mve_print_undefined_reason(print, stream, undefined_reason);
  // Must stay after the walk: the v escape needs the predicate of this instruction, and an earlier
  // update would give it that of the next. A vpst would also count itself as open.
  update_vpt_block(word);
  return true;
}
