// Branches, exception generation (BRK, HLT and semihosting), hints, barriers, cache maintenance and system-register moves.
#include "sim/aarch64/aarch64-internal.h"

// Indents the call and return trace; only branches taken under the branch
// trace move it, and it lives for the whole process. The depth is the field
// width of a single blank, so depth 0 (and below) still prints that blank.
int aarch64_call_depth = 0;

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr u64 DCZID_EL0_VALUE = 16;  // DC ZVA not permitted
constexpr u64 CTR_EL0_VALUE = 0x80008000;

inline unsigned rt(u32 w) { return aarch64_bits(w, 4, 0); }

// The depth goes up before printing here and down after printing in trace_return, so a call and
// its return are indented alike: the first pair both print at depth 1.
void trace_call(processor_state *cpu, u64 target) {
  if (!aarch64_tracing(cpu, TRACE_BRANCH)) return;
  ++aarch64_call_depth;
  aarch64_trace(cpu, TRACE_BRANCH, " %*scall %llx [%s] [args: %llx %llx %llx]", aarch64_call_depth, " ",
                static_cast<unsigned long long>(target), aarch64_function_name_at(CPU_STATE(cpu), target),
                static_cast<unsigned long long>(aarch64_gpr_read_u64(cpu, 0, AARCH64_R31_IS_ZR)),
                static_cast<unsigned long long>(aarch64_gpr_read_u64(cpu, 1, AARCH64_R31_IS_ZR)),
                static_cast<unsigned long long>(aarch64_gpr_read_u64(cpu, 2, AARCH64_R31_IS_ZR)));
}

void trace_return(processor_state *cpu) {
  if (!aarch64_tracing(cpu, TRACE_BRANCH)) return;
  aarch64_trace(cpu, TRACE_BRANCH, " %*sreturn [result: %llx]", aarch64_call_depth, " ",
                static_cast<unsigned long long>(aarch64_gpr_read_u64(cpu, 0, AARCH64_R31_IS_ZR)));
  --aarch64_call_depth;
}

// ---- Immediate, conditional, compare and test branches ------------------------------------

void branch(processor_state *cpu, u32 w) {
  // The field counts instructions and is signed: 0x3FFFFFF stands for -1, an offset of -4 bytes.
  aarch64_next_pc_offset(cpu, aarch64_sign_extend(aarch64_bits(w, 25, 0), 26) * 4);
}

void aarch64_branch_with_link(processor_state *cpu, u32 w) {
  aarch64_decode_trace(cpu);
  aarch64_save_lr(cpu);
  aarch64_next_pc_offset(cpu, aarch64_sign_extend(aarch64_bits(w, 25, 0), 26) * 4);
  // The target is read back from the next PC, so the trace has to follow the offset.
  trace_call(cpu, aarch64_next_pc_read(cpu));
}

void conditional_branch(processor_state *cpu, u32 w) {
  // Bits 31:29 alone lead here, so the remaining fixed bits are checked before anything is traced.
  // The code below relies on the halt not returning.
  if (aarch64_bit(w, 25) || aarch64_bit(w, 24) || aarch64_bit(w, 4)) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  // When the condition fails the next PC is left as it was, and execution goes on in sequence.
  if (aarch64_condition_holds(cpu, aarch64_bits(w, 3, 0)))
    aarch64_next_pc_offset(cpu, aarch64_sign_extend(aarch64_bits(w, 23, 5), 19) * 4);
}

void aarch64_compare_and_branch(processor_state *cpu, u32 w) {
  aarch64_decode_trace(cpu);
  // Bit 31 picks the operand width. The 32-bit form must ignore the upper half: with 0x100000000
  // in the register, CBZ on W branches and CBZ on X does not. Register 31 reads as zero, not as
  // the stack pointer.
  const u64 value = aarch64_bit(w, 31) ? aarch64_gpr_read_u64(cpu, rt(w), AARCH64_R31_IS_ZR)
                                       : aarch64_gpr_read_u32(cpu, rt(w), AARCH64_R31_IS_ZR);
  const bool branch_if_nonzero = aarch64_bit(w, 24);
  // Bit 24 tells CBNZ from CBZ. For CBZ and a value of 0 both sides are false, so the branch is
  // taken.
  if ((value != 0) == branch_if_nonzero)
    aarch64_next_pc_offset(cpu, aarch64_sign_extend(aarch64_bits(w, 23, 5), 19) * 4);
}

void aarch64_test_and_branch(processor_state *cpu, u32 w) {
  aarch64_decode_trace(cpu);
  // The tested bit's number is split, with its top bit in bit 31 of the word: 1 there and 3 in
  // bits 23:19 name bit 35. The number never exceeds 63, so the shift of the 64-bit value below is
  // well defined.
  const unsigned bit = (aarch64_bit(w, 31) << 5) | aarch64_bits(w, 23, 19);
  const bool set = (aarch64_gpr_read_u64(cpu, rt(w), AARCH64_R31_IS_ZR) >> bit) & 1;
  // Bit 24 tells TBNZ from TBZ, and the offset is only 14 bits wide because the bit number takes
  // up five more.
  if (set == static_cast<bool>(aarch64_bit(w, 24)))
    aarch64_next_pc_offset(cpu, aarch64_sign_extend(aarch64_bits(w, 18, 5), 14) * 4);
}

void compare_or_test_branch(processor_state *cpu, u32 w) {
  // Bit 31 is an operand-size or bit-number bit in these instructions, not part of the opcode,
  // which is why two rows of GROUPS lead here.
  if (aarch64_bit(w, 25))
    aarch64_test_and_branch(cpu, w);
  else
    aarch64_compare_and_branch(cpu, w);
}

// ---- Branch to register -------------------------------------------------------------------

void branch_register(processor_state *cpu, u32 w) {
  // These fields are fixed in BR, BLR and RET, which then differ only in bits 24:21.
  if (aarch64_bits(w, 15, 10) != 0 || aarch64_bits(w, 4, 0) != 0 || aarch64_bits(w, 20, 16) != 0x1f)
    aarch64_halt_unallocated(cpu);
  const unsigned rn = aarch64_bits(w, 9, 5);
  switch (aarch64_bits(w, 24, 21)) {
    case 0b0000:  // BR
      aarch64_decode_trace(cpu);
      aarch64_next_pc_write(cpu, aarch64_gpr_read_u64(cpu, rn, AARCH64_R31_IS_ZR));
      return;
    case 0b0001: {  // BLR: the target is read before the link overwrites X30
      aarch64_decode_trace(cpu);
      const u64 target = aarch64_gpr_read_u64(cpu, rn, AARCH64_R31_IS_ZR);
      aarch64_save_lr(cpu);
      aarch64_next_pc_write(cpu, target);
      trace_call(cpu, target);
      return;
    }
    case 0b0010:  // RET
      aarch64_decode_trace(cpu);
      // RET jumps just as BR does, through whichever register it names; only the trace treats it
      // as a return.
      aarch64_next_pc_write(cpu, aarch64_gpr_read_u64(cpu, rn, AARCH64_R31_IS_ZR));
      trace_return(cpu);
      return;
    default: aarch64_halt_unallocated(cpu);
  }
}

// ---- Exception generation -----------------------------------------------------------------

void exception_generation(processor_state *cpu, u32 w) {
  if (aarch64_bits(w, 4, 2) != 0) aarch64_halt_unallocated(cpu);
  const unsigned opc = aarch64_bits(w, 23, 21), imm16 = aarch64_bits(w, 20, 5), ll = aarch64_bits(w, 1, 0);
  // The status is read as a signed 32-bit value, so a W0 of 0xFFFFFFFF gives -1.
  if (opc == 0b001 && ll == 0) {  // BRK ends the program with W0 as its status
    if (aarch64_tracing(cpu, TRACE_EVENTS)) aarch64_trace(cpu, TRACE_EVENTS, " BRK [0x%x]", imm16);
    aarch64_halt(cpu, sim_exited, aarch64_gpr_read_s32(cpu, 0, AARCH64_R31_IS_ZR));
  }
  if (opc == 0b010 && ll == 0) {
    aarch64_decode_trace(cpu);
    // This immediate is the A64 semihosting call: the request is served and the program goes on.
    // With any other immediate HLT stops the simulation with a trap signal.
    if (imm16 == 0xF000) {
      aarch64_semihosting(cpu);
      return;
    }
    if (aarch64_tracing(cpu, TRACE_SYSCALL)) aarch64_trace(cpu, TRACE_SYSCALL, " HLT [0x%x]", imm16);
    aarch64_halt(cpu, sim_stopped, SIMSIG_TRAP);
  }
  if (opc == 0b000 || opc == 0b101) aarch64_halt_unimplemented(cpu);  // SVC, HVC, SMC, DCPS1-3
  aarch64_halt_unallocated(cpu);
}

// ---- System -------------------------------------------------------------------------------

struct system_fields {
  // The order matters, because system_fields_of fills the fields by position. l is 1 for a read of
  // a system register and 0 otherwise.
  unsigned l, op0, op1, crn, crm, op2, rt;
};

// NOP, 0xD503201F, splits into op1 3, CRn 2 and rt 31 with all else 0, which system passes to
// hint.
system_fields system_fields_of(u32 w) {
  return {aarch64_bit(w, 21),        aarch64_bits(w, 20, 19), aarch64_bits(w, 18, 16), aarch64_bits(w, 15, 12),
          aarch64_bits(w, 11, 8),    aarch64_bits(w, 7, 5),   aarch64_bits(w, 4, 0)};
}

// NZCV as a system register holds N, Z, C, V in bits 31:28.
inline u64 nzcv_sysreg(processor_state *cpu) { return u64{aarch64_nzcv_read(cpu)} << 28; }

// The hint number is CRm and op2 together. BTI c, number 34, has CRm 4 and op2 2 and passes; WFE
// has the same op2 with CRm 0 and halts.
void hint(processor_state *cpu, const system_fields &f) {
  if (f.rt != 31) aarch64_halt_unimplemented(cpu);
  // NOP, the pointer-authentication and branch-target hints and the rest
  // with CRm not 0 have no effect here; the wait and event hints are not modelled.
  if (f.crm == 0 && f.op2 >= 1 && f.op2 <= 5) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
}

void barrier(processor_state *cpu, const system_fields &f) {
  switch (f.op2) {
    case 4: case 5: case 6: aarch64_decode_trace(cpu); return;  // DSB, DMB, ISB: one in-order processor
    // No return follows because the halt is relied on not to come back; otherwise CLREX would run
    // on into the unallocated case.
    case 2: aarch64_halt_unimplemented(cpu);                     // CLREX
    default: aarch64_halt_unallocated(cpu);
  }
}

void move_from_system_register(processor_state *cpu, const system_fields &f) {
  u64 value = 0;
  if (f.crm == 4 && f.op2 == 0) value = aarch64_fpcr_read(cpu);
  else if (f.crm == 4 && f.op2 == 1) value = aarch64_fpsr_read(cpu);
  else if (f.crm == 2 && f.op2 == 0) value = nzcv_sysreg(cpu);
  else if (f.crn == 0 && f.crm == 0 && f.op2 == 7) value = DCZID_EL0_VALUE;
  else if (f.crn == 0 && f.crm == 0 && f.op2 == 1) value = CTR_EL0_VALUE;
  else if (f.crn == 13 && f.crm == 0 && f.op2 == 2) value = aarch64_tpidr_read(cpu);
  else aarch64_halt_unimplemented(cpu);
  // Traced only once the register is recognised, so an unimplemented one halts without a decode
  // trace. The write then drops the value when Rt is 31, the zero register.
  aarch64_decode_trace(cpu);
  aarch64_gpr_write(cpu, f.rt, AARCH64_R31_IS_ZR, value);
}

void move_to_system_register(processor_state *cpu, const system_fields &f) {
  // With Rt 31 the value is 0, so such a write clears the register.
  const u64 value = aarch64_gpr_read_u64(cpu, f.rt, AARCH64_R31_IS_ZR);
  if (f.op1 == 3 && f.crm == 4 && f.op2 == 0) {
    aarch64_decode_trace(cpu);
    aarch64_fpcr_write(cpu, static_cast<u32>(value));
  } else if (f.op1 == 3 && f.crm == 4 && f.op2 == 1) {
    aarch64_decode_trace(cpu);
    aarch64_fpsr_write(cpu, static_cast<u32>(value));
  } else if (f.op1 == 3 && f.crm == 2 && f.op2 == 0) {
    aarch64_decode_trace(cpu);
    // The reverse of nzcv_sysreg: the flags come down from bits 31:28, so 0x60000000 stores 6, Z
    // and C set. The other bits are ignored.
    aarch64_nzcv_write(cpu, static_cast<u32>(value >> 28) & 0xf);
  } else {
    aarch64_halt_unimplemented(cpu);
  }
}

// Every path ends in a halt and no state is changed. SPSel, DAIFSet and DAIFClr are reported as
// unimplemented, other fields as unallocated.
void move_immediate_to_pstate(processor_state *cpu, const system_fields &f) {
  if (f.rt != 31) aarch64_halt_unimplemented(cpu);
  if ((f.op1 == 0 && f.op2 == 5) || (f.op1 == 3 && (f.op2 == 6 || f.op2 == 7))) aarch64_halt_unimplemented(cpu);
  aarch64_halt_unallocated(cpu);
}

void system(processor_state *cpu, u32 w) {
  if (aarch64_bits(w, 23, 22) != 0) aarch64_halt_unallocated(cpu);
  const system_fields f = system_fields_of(w);
  if (f.l == 0 && f.op0 == 0 && f.op1 == 3 && f.crn == 2) return hint(cpu, f);
  if (f.l == 0 && f.op0 == 0 && f.op1 == 3 && f.crn == 3) return barrier(cpu, f);
  // DC ZVA matches here as well and zeroes nothing, so this line and the answer in DCZID_EL0_VALUE
  // have to change together.
  if (f.l == 0 && f.op0 == 1 && f.op1 == 3 && f.crn == 7) return;  // cache maintenance: no caches modelled
  if (f.l == 1 && f.op0 == 3 && f.op1 == 3 && (f.crn == 0 || f.crn == 4 || f.crn == 13))
    return move_from_system_register(cpu, f);
  // Bit 1 of op0 is set for 2 and 3, the values that name a system register.
  if (f.l == 0 && (f.op0 & 2)) return move_to_system_register(cpu, f);
  if (f.l == 0 && f.op0 == 0 && f.crn == 4) return move_immediate_to_pstate(cpu, f);
  aarch64_halt_unimplemented(cpu);
}

// The top byte shows the split: 0xD6 as in RET has bit 25 set, 0xD5 as in NOP has only bit 24, and
// 0xD4 as in BRK and HLT has neither. Bit 25 must be tested first, since bit 24 belongs to the
// opcode in register branches.
void branch_register_system_exception(processor_state *cpu, u32 w) {
  if (aarch64_bit(w, 25))
    branch_register(cpu, w);
  else if (aarch64_bit(w, 24))
    system(cpu, w);
  else
    exception_generation(cpu, w);
}

// Takes the instruction word only to fit group_handler.
void unallocated(processor_state *cpu, u32) { aarch64_halt_unallocated(cpu); }

using group_handler = void (*)(processor_state *, u32);

// One row per value of bits 31:29.
constexpr group_handler GROUPS[8] = {
    branch,                            // 000 B
    compare_or_test_branch,            // 001 CBZ/CBNZ, TBZ/TBNZ
    conditional_branch,                // 010 B.cond
    unallocated,                       // 011
    aarch64_branch_with_link,                  // 100 BL
    compare_or_test_branch,            // 101
    branch_register_system_exception,  // 110
    unallocated,                       // 111
};

}  // namespace

// Bits 28:26 are not checked here, so the caller must already know that the word belongs to this
// class. 0x94000001 has 100 in its top three bits and goes to row 4, BL, with an offset of 4
// bytes.
void aarch64_exec_branch_system(processor_state *cpu) {
  const u32 w = aarch64_instruction(cpu);
  GROUPS[aarch64_bits(w, 31, 29)](cpu, w);
}
