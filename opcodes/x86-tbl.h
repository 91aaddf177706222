// x86 opcode rows: one row per encoding, and the operand shorthands the rows are written in.
//
// A row's `where` names the encoding the way the architecture manuals' opcode maps do: the map ("0F", "0F38",
// "0F3A", "V1"-"V3" for VEX maps 0F, 0F38, 0F3A, "EV1"-"EV3" for EVEX, "X8"-"XA" for XOP, nothing for the
// one-byte map), the opcode byte in hexadecimal, then the selectors that tell this encoding from its
// neighbours, in the order the decoder tests them:
//   np F3 66 F2     mandatory (or VEX-implied) prefix; "np" is none; alternatives join with "|"
//   m r             ModRM.mod: memory, register
//   /0 .. /7        ModRM.reg ("/0|/1" for several)
//   rm0 .. rm7      ModRM.rm
//   @C1             a whole register-form ModRM byte (its reg, r, then its rm)
//   i64 o64         outside or in 64-bit mode
//   L0 L1           VEX vector length (EVEX: 128 against 256 and 512)
//   W0 W1           VEX.W
//   LL0 LL1 LL2     EVEX vector length 128, 256, 512
// A name beginning with "=" continues in another table: "=x87", "=VEX2", "=VEX3", "=EVEX", "=XOP"; "=ignore"
// marks a repeat-prefix column that selects nothing, so the prefix prints and the plain entry is used.
#pragma once

#include <cstddef>
#include <span>

#include "opcodes/x86-dis.h"

struct x86_row {
  const char* where;
  const char* name;
  x86_operand_slot slots[X86_MAX_OPERANDS];
  uint32_t requirement = 0;
};

std::span<const x86_row> x86_legacy_rows();
std::span<const x86_row> x86_vex_rows();
std::span<const x86_row> x86_evex_rows();
std::span<const x86_row> x86_xop_rows();

namespace x86_operands {

constexpr x86_operand_slot op(x86_operand_writer w, int32_t mode) { return x86_operand_slot{w, mode}; }

// General registers and memory named by ModRM.rm (E) and ModRM.reg (G); "s" marks the reversed-direction form.
inline constexpr x86_operand_slot Eb = op(write_modrm_operand, OPND_BYTE);
inline constexpr x86_operand_slot Ebs = op(write_modrm_operand, OPND_BYTE_SWAP);
inline constexpr x86_operand_slot Ev = op(write_modrm_operand, OPND_VAR);
inline constexpr x86_operand_slot Evs = op(write_modrm_operand, OPND_VAR_SWAP);
inline constexpr x86_operand_slot Ew = op(write_modrm_operand, OPND_WORD);
inline constexpr x86_operand_slot Ed = op(write_modrm_operand, OPND_DWORD);
inline constexpr x86_operand_slot Eq = op(write_modrm_operand, OPND_QWORD);
inline constexpr x86_operand_slot Ey = op(write_modrm_operand, OPND_DQ);          // r/m32, or r/m64 with W
inline constexpr x86_operand_slot Em = op(write_modrm_operand, OPND_NATIVE);      // r/m of the mode's width
inline constexpr x86_operand_slot Edb = op(write_modrm_operand, OPND_BYTE_IN_REG);
inline constexpr x86_operand_slot Edw = op(write_modrm_operand, OPND_WORD_IN_REG);
inline constexpr x86_operand_slot Edd = op(write_modrm_operand, OPND_DWORD_IN_REG);
inline constexpr x86_operand_slot Ea = op(write_modrm_operand, OPND_ADDR_SIZED);
inline constexpr x86_operand_slot Estack = op(write_modrm_operand, OPND_STACK);
inline constexpr x86_operand_slot Ebranch = op(write_indirect_target, OPND_STACK_BRANCH);
inline constexpr x86_operand_slot Efar = op(write_indirect_target, OPND_FAR);
inline constexpr x86_operand_slot Gb = op(write_reg_field, OPND_BYTE);
inline constexpr x86_operand_slot Gv = op(write_reg_field, OPND_VAR);
inline constexpr x86_operand_slot Gw = op(write_reg_field, OPND_WORD);
inline constexpr x86_operand_slot Gd = op(write_reg_field, OPND_DWORD);
inline constexpr x86_operand_slot Gq = op(write_reg_field, OPND_QWORD);
inline constexpr x86_operand_slot Gy = op(write_reg_field, OPND_DQ);
inline constexpr x86_operand_slot Gm = op(write_reg_field, OPND_NATIVE);
inline constexpr x86_operand_slot Ga = op(write_reg_field, OPND_ADDR_SIZED);
// Memory only.
inline constexpr x86_operand_slot M = op(write_memory_only, OPND_NONE);
inline constexpr x86_operand_slot Mb = op(write_memory_only, OPND_BYTE);
inline constexpr x86_operand_slot Mw = op(write_memory_only, OPND_WORD);
inline constexpr x86_operand_slot Md = op(write_memory_only, OPND_DWORD);
inline constexpr x86_operand_slot Mq = op(write_memory_only, OPND_QWORD);
inline constexpr x86_operand_slot Mv = op(write_memory_only, OPND_VAR);
inline constexpr x86_operand_slot My = op(write_memory_only, OPND_DQ);
inline constexpr x86_operand_slot Mo = op(write_memory_only, OPND_OWORD);
inline constexpr x86_operand_slot Mt = op(write_memory_only, OPND_TBYTE);
inline constexpr x86_operand_slot Mp = op(write_memory_only, OPND_FAR);
inline constexpr x86_operand_slot Ma = op(write_memory_only, OPND_BOUND_PAIR);
inline constexpr x86_operand_slot Mx = op(write_memory_only, OPND_VECTOR);
inline constexpr x86_operand_slot Mxmm = op(write_memory_only, OPND_XMM);
inline constexpr x86_operand_slot Mymm = op(write_memory_only, OPND_YMM);
inline constexpr x86_operand_slot Mxb = op(write_memory_only, OPND_VECTOR_B);  // no EVEX broadcast
inline constexpr x86_operand_slot Msib = op(write_memory_only, OPND_SIBMEM);
// Segment, control, debug and test registers.
inline constexpr x86_operand_slot Sw = op(write_segment_register, OPND_WORD);
inline constexpr x86_operand_slot Sv = op(write_segment_register, OPND_VAR);
inline constexpr x86_operand_slot Rm = op(write_modrm_operand, OPND_NATIVE);
inline constexpr x86_operand_slot Cm = op(write_control_register, 0);
inline constexpr x86_operand_slot Dm = op(write_debug_register, 0);
inline constexpr x86_operand_slot Td = op(write_test_register, 0);
// Immediates and branch targets.
inline constexpr x86_operand_slot Ib = op(write_immediate, OPND_BYTE);
inline constexpr x86_operand_slot Iw = op(write_immediate, OPND_WORD);
inline constexpr x86_operand_slot Id = op(write_immediate, OPND_DWORD);
inline constexpr x86_operand_slot Iv = op(write_immediate, OPND_VAR);
inline constexpr x86_operand_slot Iv64 = op(write_immediate64, OPND_VAR);
inline constexpr x86_operand_slot I1 = op(write_immediate, OPND_CONST_1);
inline constexpr x86_operand_slot sIb = op(write_signed_immediate, OPND_BYTE);
inline constexpr x86_operand_slot sIbT = op(write_signed_immediate, OPND_BYTE_PUSH);
inline constexpr x86_operand_slot sIv = op(write_signed_immediate, OPND_VAR);
inline constexpr x86_operand_slot Jb = op(write_branch_target, OPND_BYTE);
inline constexpr x86_operand_slot Jv = op(write_branch_target, OPND_VAR);
inline constexpr x86_operand_slot Jdqw = op(write_branch_target, OPND_WORD_IN_REG);
inline constexpr x86_operand_slot Ap = op(write_far_pointer, 0);
inline constexpr x86_operand_slot Ob = op(write_moffs, OPND_BYTE);
inline constexpr x86_operand_slot Ov = op(write_moffs, OPND_VAR);
// Fixed registers and registers in the opcode byte.
inline constexpr x86_operand_slot AL = op(write_fixed_register, REG_AL);
inline constexpr x86_operand_slot CL = op(write_fixed_register, REG_CL);
inline constexpr x86_operand_slot eAX = op(write_fixed_register, REG_EAX);
inline constexpr x86_operand_slot zAX = op(write_fixed_register, REG_ZAX);
inline constexpr x86_operand_slot DXport = op(write_fixed_register, REG_DX_PORT);
constexpr x86_operand_slot opreg(int32_t code) { return op(write_opcode_register, code); }
// String operands; the "r" forms take a rep prefix.
inline constexpr x86_operand_slot Xb = op(write_string_source, REG_ESI);
inline constexpr x86_operand_slot Yb = op(write_string_destination, REG_EDI);
inline constexpr x86_operand_slot Xr = op(fixup_rep, REG_ESI);
inline constexpr x86_operand_slot Yr = op(fixup_rep, REG_EDI);
inline constexpr x86_operand_slot ALr = op(fixup_rep, REG_AL);
inline constexpr x86_operand_slot eAXr = op(fixup_rep, REG_EAX);
inline constexpr x86_operand_slot DXr = op(fixup_rep, REG_DX_PORT);
inline constexpr x86_operand_slot XLAT = op(write_string_source, REG_EBX);
// Prefix fixups and markers.
inline constexpr x86_operand_slot EbL = op(fixup_hle_locked, OPND_BYTE);
inline constexpr x86_operand_slot EvL = op(fixup_hle_locked, OPND_VAR);
inline constexpr x86_operand_slot EbX = op(fixup_hle, OPND_BYTE);
inline constexpr x86_operand_slot EvX = op(fixup_hle, OPND_VAR);
inline constexpr x86_operand_slot EbR = op(fixup_hle_release, OPND_BYTE);
inline constexpr x86_operand_slot EvR = op(fixup_hle_release, OPND_VAR);
inline constexpr x86_operand_slot BND = op(fixup_bnd, 0);
inline constexpr x86_operand_slot NOTRACK = op(fixup_notrack, 0);
inline constexpr x86_operand_slot CondJ = op(nullptr, OPND_COND_JUMP);
inline constexpr x86_operand_slot LoopJ = op(nullptr, OPND_LOOP_JUMP);
inline constexpr x86_operand_slot Skip = op(skip_modrm, 0);
inline constexpr x86_operand_slot MOVSXD = op(fixup_movsxd, OPND_MOVSXD);
inline constexpr x86_operand_slot SAVE64 = op(fixup_save64, OPND_NONE);
inline constexpr x86_operand_slot CMPXCHG8B = op(fixup_cmpxchg16b, OPND_QWORD);
inline constexpr x86_operand_slot SYSENTER = op(fixup_amd64_sysenter, 0);
inline constexpr x86_operand_slot MONITOR = op(write_monitor_operands, 0);
inline constexpr x86_operand_slot MWAIT = op(write_mwait_operands, 0);
inline constexpr x86_operand_slot MWAITX = op(write_mwait_operands, REG_EBX);
inline constexpr x86_operand_slot XCHG1 = op(write_xchg_first, REG_EAX);
inline constexpr x86_operand_slot XCHG2 = op(write_xchg_second, REG_EAX);
inline constexpr x86_operand_slot PADLOCK = op(write_rm0_register_only, OPND_NONE);
// x87.
inline constexpr x86_operand_slot ST = op(write_st0, 0);
inline constexpr x86_operand_slot STi = op(write_sti, 0);
// MMX: P is ModRM.reg, Q ModRM.rm (register or memory), N ModRM.rm register only.
inline constexpr x86_operand_slot Pq = op(write_mmx_reg_field_plain, 0);
inline constexpr x86_operand_slot Qq = op(write_mmx_rm_plain, OPND_QWORD);
inline constexpr x86_operand_slot Qqs = op(write_mmx_rm_plain, OPND_VAR_SWAP);
inline constexpr x86_operand_slot Qd = op(write_mmx_rm_plain, OPND_DWORD);
inline constexpr x86_operand_slot Nq = op(write_mmx_rm_register_only, OPND_QWORD);
inline constexpr x86_operand_slot THREEDNOW = op(write_3dnow_mnemonic, 0);
// Vectors: V is ModRM.reg, W ModRM.rm (register or memory), U ModRM.rm register only, H VEX.vvvv,
// L the register in the immediate's high bits. The suffix names the width: x by vector length, xmm always
// 128 bits, ss/sd scalar registers, d/q/w/b xmm registers with memory of that size, h half the vector.
inline constexpr x86_operand_slot Vx = op(write_reg_field_vector, OPND_VECTOR);
inline constexpr x86_operand_slot Vxmm = op(write_reg_field_vector, OPND_XMM);
inline constexpr x86_operand_slot Vss = op(write_reg_field_vector, OPND_SCALAR);
inline constexpr x86_operand_slot Vy = op(write_reg_field_vector, OPND_YMM);
inline constexpr x86_operand_slot Vh = op(write_reg_field_vector, OPND_HALF);
inline constexpr x86_operand_slot Vtile = op(write_reg_field_vector, OPND_TILE);
inline constexpr x86_operand_slot Wx = op(write_modrm_vector, OPND_VECTOR);
inline constexpr x86_operand_slot Wxs = op(write_modrm_vector, OPND_VECTOR_SWAP);
inline constexpr x86_operand_slot Wxmm = op(write_modrm_vector, OPND_XMM);
inline constexpr x86_operand_slot Wy = op(write_modrm_vector, OPND_YMM);
inline constexpr x86_operand_slot Wb = op(write_modrm_vector, OPND_XMM_BYTE);
inline constexpr x86_operand_slot Ww = op(write_modrm_vector, OPND_XMM_WORD);
inline constexpr x86_operand_slot Wd = op(write_modrm_vector, OPND_XMM_DWORD);
inline constexpr x86_operand_slot Wq = op(write_modrm_vector, OPND_XMM_QWORD);
inline constexpr x86_operand_slot Wds = op(write_modrm_vector, OPND_DWORD_SWAP);
inline constexpr x86_operand_slot Wqs = op(write_modrm_vector, OPND_QWORD_SWAP);
inline constexpr x86_operand_slot Wsw = op(write_modrm_vector, OPND_SCALAR_W);
inline constexpr x86_operand_slot Wh = op(write_modrm_vector, OPND_HALF);
inline constexpr x86_operand_slot Whb = op(write_modrm_vector, OPND_HALF_BCST);
inline constexpr x86_operand_slot Wqtr = op(write_modrm_vector, OPND_QUARTER);
inline constexpr x86_operand_slot W8th = op(write_modrm_vector, OPND_EIGHTH);
inline constexpr x86_operand_slot Wdup = op(write_modrm_vector, OPND_DUP);
inline constexpr x86_operand_slot Wew = op(write_modrm_vector, OPND_VECTOR_ELEM_W);
inline constexpr x86_operand_slot Webw = op(write_modrm_vector, OPND_VECTOR_ELEM_BW);
inline constexpr x86_operand_slot Wxb = op(write_modrm_vector, OPND_VECTOR_B);
inline constexpr x86_operand_slot Wtile = op(write_vector_rm_register_only, OPND_TILE);
inline constexpr x86_operand_slot Ux = op(write_vector_rm_register_only, OPND_VECTOR);
inline constexpr x86_operand_slot Uxmm = op(write_vector_rm_register_only, OPND_XMM);
inline constexpr x86_operand_slot Hx = op(write_vvvv, OPND_VEX_VECTOR);
inline constexpr x86_operand_slot Hss = op(write_vvvv, OPND_SCALAR_VVVV);
inline constexpr x86_operand_slot Hy = op(write_vvvv, OPND_DQ);
inline constexpr x86_operand_slot Hk = op(write_vvvv, OPND_MASK);
inline constexpr x86_operand_slot Htile = op(write_vvvv, OPND_TILE);
inline constexpr x86_operand_slot Hxr = op(write_vvvv_if_register_form, OPND_SCALAR_VVVV);
inline constexpr x86_operand_slot HxW = op(write_vvvv_w_swapped, OPND_VEX_VECTOR);
inline constexpr x86_operand_slot Lx = op(write_is4_register, OPND_VECTOR);
inline constexpr x86_operand_slot Lss = op(write_is4_register, OPND_SCALAR);
inline constexpr x86_operand_slot Is4 = op(write_is4_low_bits, 0);
inline constexpr x86_operand_slot XMM0 = op(write_fixed_vector, 0);
// Gathers: destination, vector-indexed memory and mask share the index width.
inline constexpr x86_operand_slot VgD = op(write_reg_field_vector, OPND_VSIB_D);
inline constexpr x86_operand_slot VgQ = op(write_reg_field_vector, OPND_VSIB_Q);
inline constexpr x86_operand_slot MgD = op(write_memory_only, OPND_VSIB_D);
inline constexpr x86_operand_slot MgQ = op(write_memory_only, OPND_VSIB_Q);
inline constexpr x86_operand_slot HgD = op(write_vvvv, OPND_VSIB_D);
inline constexpr x86_operand_slot HgQ = op(write_vvvv, OPND_VSIB_Q);
// Mask registers: KG in ModRM.reg, KE in ModRM.rm, KGe the EVEX compare destination.
inline constexpr x86_operand_slot KGw = op(write_reg_field, OPND_MASK);
inline constexpr x86_operand_slot KGb = op(write_reg_field, OPND_MASK_BD);
inline constexpr x86_operand_slot KEw = op(write_modrm_operand, OPND_MASK);
inline constexpr x86_operand_slot KEb = op(write_modrm_operand, OPND_MASK_BD);
inline constexpr x86_operand_slot KGe = op(write_mask_reg_field, 0);
// EVEX rounding control and exception suppression on register forms.
inline constexpr x86_operand_slot ER = op(write_rounding, OPND_ROUNDING);
inline constexpr x86_operand_slot ER64 = op(write_rounding, OPND_ROUNDING_64);
inline constexpr x86_operand_slot SAE = op(write_rounding, OPND_SAE);
// Immediates that choose the mnemonic.
inline constexpr x86_operand_slot CMP = op(fixup_sse_compare, 0);
inline constexpr x86_operand_slot VPCMP = op(fixup_evex_int_compare, 0);
inline constexpr x86_operand_slot VPCOM = op(fixup_xop_compare, 0);
inline constexpr x86_operand_slot PCLMUL = op(fixup_clmul, 0);

inline constexpr uint32_t SEL = REQ_SELECTOR_PREFIX;
inline constexpr uint32_t IGN = REQ_IGNORE_PREFIXES;

}  // namespace x86_operands
