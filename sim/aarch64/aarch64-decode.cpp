// Pre-decoding: the encoding forms with decoded handlers, one row each; every other word goes to the class handlers.
#include "sim/aarch64/aarch64-decode-forms.h"

namespace {

constexpr aarch64_block_role ENDS = aarch64_block_role::ends, MAY_LEAVE = aarch64_block_role::may_leave;

struct encoding_form {
  std::uint32_t mask;
  std::uint32_t value;
  aarch64_form_decoder decode;
  aarch64_block_role role = aarch64_block_role::falls_through;
  bool calls = false;  // calls and returns, which the class handlers report under the branch trace
};

constexpr bool CALLS = true;

// One row per encoding form (the bits the mask selects, as the class decoders tell the forms apart). The
// first row whose bits match decides; its decoder may still leave the word to the class handlers.
constexpr encoding_form FORMS[] = {
    // Data processing, immediate: bits 28:23.
    {0x1f000000, 0x10000000, aarch64_decode_pc_relative},                    // 1000 0x  ADR, ADRP
    {0x1f000000, 0x11000000, aarch64_decode_add_sub_immediate},              // 1000 1x  ADD, ADDS, SUB, SUBS
    {0x1f800000, 0x12000000, aarch64_decode_logical_immediate},              // 1001 00  AND, ORR, EOR, ANDS
    {0x1f800000, 0x12800000, aarch64_decode_move_wide},                      // 1001 01  MOVN, MOVZ, MOVK
    {0x1f800000, 0x13000000, aarch64_decode_bitfield},                       // 1001 10  SBFM, BFM, UBFM
    {0x1f800000, 0x13800000, aarch64_decode_extract},                        // 1001 11  EXTR
    // Data processing, register: bits 28:21.
    {0x1f000000, 0x0a000000, aarch64_decode_logical_shifted},                // 0101 0xxx  AND ... BICS (shifted)
    {0x1f200000, 0x0b000000, aarch64_decode_add_sub_shifted},                // 0101 1xx0  ADD ... SUBS (shifted)
    {0x1f200000, 0x0b200000, aarch64_decode_add_sub_extended},               // 0101 1xx1  ADD ... SUBS (extended)
    {0x1fe00000, 0x1a000000, aarch64_decode_add_sub_carry},                  // 1101 0000  ADC, ADCS, SBC, SBCS
    {0x1fe00000, 0x1a400000, aarch64_decode_conditional_compare},            // 1101 0010  CCMN, CCMP
    {0x1fe00000, 0x1a800000, aarch64_decode_conditional_select},             // 1101 0100  CSEL, CSINC, CSINV, CSNEG
    {0x1fe00000, 0x1ac00000, aarch64_decode_one_or_two_source},              // 1101 0110  REV, CLZ, UDIV, LSLV ...
    {0x1f000000, 0x1b000000, aarch64_decode_three_source},                   // 1101 1xxx  MADD, SMULL, UMULH ...
    // Branches: bits 31:25.
    {0xfc000000, 0x14000000, aarch64_decode_branch, ENDS},                   // 000 101x  B
    {0xfc000000, 0x94000000, aarch64_decode_branch_with_link, ENDS, CALLS},  // 100 101x  BL
    {0xfc000000, 0x54000000, aarch64_decode_conditional_branch, MAY_LEAVE},  // 010 101x  B.cond
    {0x7e000000, 0x34000000, aarch64_decode_compare_branch, MAY_LEAVE},      // x01 1010  CBZ, CBNZ
    {0x7e000000, 0x36000000, aarch64_decode_test_branch, MAY_LEAVE},         // x01 1011  TBZ, TBNZ
    {0xfffffc1f, 0xd61f0000, aarch64_decode_branch_register, ENDS},          // 110 1011  BR (no call)
    {0xfe000000, 0xd6000000, aarch64_decode_branch_register, ENDS, CALLS},   // 110 1011  BLR, RET
    // Loads and stores: bits 29:27 and 25.
    {0x3a000000, 0x18000000, aarch64_decode_load_literal},                   // 01 1x0  LDR (literal)
    {0x3a000000, 0x28000000, aarch64_decode_load_store_pair},                // 10 1x0  LDP, STP, LDPSW
    {0x3a000000, 0x38000000, aarch64_decode_load_store_single},              // 11 1x0  LDR, STR and their forms
    // Hints and barriers: system instructions with op0 00, op1 011 and CRn 0010 or 0011.
    {0xfffff01f, 0xd503201f, aarch64_decode_hint},                           // NOP, YIELD ... BTI (Rt 31)
    {0xfffff000, 0xd5033000, aarch64_decode_barrier},                        // DSB, DMB, ISB
    // Scalar floating point, single and double (bits 31:23 000111100 or 00011111 0, bit 21 set), by bits 15:10.
    {0xffa00c00, 0x1e200800, aarch64_decode_fp_two_source},                  // xxxx10  FMUL, FDIV, FADD, FSUB ...
    {0xffa00c00, 0x1e200c00, aarch64_decode_fp_select},                      // xxxx11  FCSEL
    {0xffa01fe0, 0x1e201000, aarch64_decode_fp_move_immediate},              // xxx100  FMOV (immediate), Rn 0
    {0xffa0fc07, 0x1e202000, aarch64_decode_fp_compare},                     // 001000  FCMP, FCMPE
    {0xffa07c00, 0x1e204000, aarch64_decode_fp_one_source},                  // x10000  FMOV, FABS, FNEG, FSQRT, FCVT
    {0x7f20fc00, 0x1e200000, aarch64_decode_fp_int_convert},                 // 000000  SCVTF, FCVTZS, FMOV (general)
    {0xff800000, 0x1f000000, aarch64_decode_fp_three_source},                // FMADD, FMSUB, FNMADD, FNMSUB
    // Advanced SIMD modified immediate: bits 28:19 0111100000, bits 11:10 01.
    {0x9ff80c00, 0x0f000400, aarch64_decode_simd_move_immediate},            // MOVI, MVNI, FMOV (vector)
};

}  // namespace

aarch64_block_role aarch64_decode(aarch64_decoded &insn, std::uint32_t word, std::uint64_t pc,
                                  bool calls_to_class_handlers) {
  const auto leave_to_class_handlers = [&] {
    insn = aarch64_decoded{pc, aarch64_exec_generic, 0, word, 0, 0, 0, 0};
    return aarch64_block_role::ends;
  };
  for (const encoding_form &form : FORMS) {
    if ((word & form.mask) != form.value) continue;
    if (form.calls && calls_to_class_handlers) return leave_to_class_handlers();
    insn = aarch64_decoded{pc, nullptr, 0, word, 0, 0, 0, 0};
    if (!form.decode(insn, word)) return leave_to_class_handlers();
    return form.role;
  }
  return leave_to_class_handlers();
}
