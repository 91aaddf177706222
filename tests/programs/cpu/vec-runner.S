// Runs one instruction, patched into vec_slot, with every general register, NZCV and every vector register
// loaded from a table and everything stored back afterwards: vec_run(const uint64_t in[96], uint64_t out[96]).
// in[0..30] are X0-X30, in[31] the NZCV value, in[32..95] Q0-Q31 (low doubleword first); out has the same
// layout. The output table serves as the stack while the instruction runs, so the instruction may use and
// change every register but SP.
#include "slot-regs.h"

  .text
  .global vec_run
  .global vec_slot
  .p2align 4
vec_run:
  stp x29, x30, [sp, #-160]!
  save_callee_gprs
  stp d8, d9, [sp, #96]
  stp d10, d11, [sp, #112]
  stp d12, d13, [sp, #128]
  stp d14, d15, [sp, #144]
  table_stack_enter vec_saved_sp
  add x2, x0, #256
  ldp q0, q1, [x2, #0]
  ldp q2, q3, [x2, #32]
  ldp q4, q5, [x2, #64]
  ldp q6, q7, [x2, #96]
  ldp q8, q9, [x2, #128]
  ldp q10, q11, [x2, #160]
  ldp q12, q13, [x2, #192]
  ldp q14, q15, [x2, #224]
  ldp q16, q17, [x2, #256]
  ldp q18, q19, [x2, #288]
  ldp q20, q21, [x2, #320]
  ldp q22, q23, [x2, #352]
  ldp q24, q25, [x2, #384]
  ldp q26, q27, [x2, #416]
  ldp q28, q29, [x2, #448]
  ldp q30, q31, [x2, #480]
  table_load_gprs
vec_slot:
  nop
  table_store_gprs
  add x0, sp, #256
  stp q0, q1, [x0, #0]
  stp q2, q3, [x0, #32]
  stp q4, q5, [x0, #64]
  stp q6, q7, [x0, #96]
  stp q8, q9, [x0, #128]
  stp q10, q11, [x0, #160]
  stp q12, q13, [x0, #192]
  stp q14, q15, [x0, #224]
  stp q16, q17, [x0, #256]
  stp q18, q19, [x0, #288]
  stp q20, q21, [x0, #320]
  stp q22, q23, [x0, #352]
  stp q24, q25, [x0, #384]
  stp q26, q27, [x0, #416]
  stp q28, q29, [x0, #448]
  stp q30, q31, [x0, #480]
  table_stack_leave vec_saved_sp
  restore_callee_gprs
  ldp d8, d9, [sp, #96]
  ldp d10, d11, [sp, #112]
  ldp d12, d13, [sp, #128]
  ldp d14, d15, [sp, #144]
  ldp x29, x30, [sp], #160
  ret

  .bss
  .p2align 3
vec_saved_sp:
  .quad 0
