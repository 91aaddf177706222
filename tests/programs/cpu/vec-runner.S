// Runs one instruction, patched into vec_slot, with every general register, NZCV and every vector register
// loaded from a table and everything stored back afterwards: vec_run(const uint64_t in[96], uint64_t out[96]).
// in[0..30] are X0-X30, in[31] the NZCV value, in[32..95] Q0-Q31 (low doubleword first); out has the same
// layout. The output table serves as the stack while the instruction runs, so the instruction may use and
// change every register but SP.
  .text
  .global vec_run
  .global vec_slot
  .p2align 4
vec_run:
  stp x29, x30, [sp, #-160]!
  stp x19, x20, [sp, #16]
  stp x21, x22, [sp, #32]
  stp x23, x24, [sp, #48]
  stp x25, x26, [sp, #64]
  stp x27, x28, [sp, #80]
  stp d8, d9, [sp, #96]
  stp d10, d11, [sp, #112]
  stp d12, d13, [sp, #128]
  stp d14, d15, [sp, #144]
  adrp x2, vec_saved_sp
  mov x3, sp
  str x3, [x2, :lo12:vec_saved_sp]
  mov sp, x1
  ldr x2, [x0, #248]
  msr nzcv, x2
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
  ldp x2, x3, [x0, #16]
  ldp x4, x5, [x0, #32]
  ldp x6, x7, [x0, #48]
  ldp x8, x9, [x0, #64]
  ldp x10, x11, [x0, #80]
  ldp x12, x13, [x0, #96]
  ldp x14, x15, [x0, #112]
  ldp x16, x17, [x0, #128]
  ldp x18, x19, [x0, #144]
  ldp x20, x21, [x0, #160]
  ldp x22, x23, [x0, #176]
  ldp x24, x25, [x0, #192]
  ldp x26, x27, [x0, #208]
  ldp x28, x29, [x0, #224]
  ldr x30, [x0, #240]
  ldp x0, x1, [x0]
vec_slot:
  nop
  stp x0, x1, [sp, #0]
  stp x2, x3, [sp, #16]
  stp x4, x5, [sp, #32]
  stp x6, x7, [sp, #48]
  stp x8, x9, [sp, #64]
  stp x10, x11, [sp, #80]
  stp x12, x13, [sp, #96]
  stp x14, x15, [sp, #112]
  stp x16, x17, [sp, #128]
  stp x18, x19, [sp, #144]
  stp x20, x21, [sp, #160]
  stp x22, x23, [sp, #176]
  stp x24, x25, [sp, #192]
  stp x26, x27, [sp, #208]
  stp x28, x29, [sp, #224]
  str x30, [sp, #240]
  mrs x0, nzcv
  str x0, [sp, #248]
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
  adrp x0, vec_saved_sp
  ldr x0, [x0, :lo12:vec_saved_sp]
  mov sp, x0
  ldp x19, x20, [sp, #16]
  ldp x21, x22, [sp, #32]
  ldp x23, x24, [sp, #48]
  ldp x25, x26, [sp, #64]
  ldp x27, x28, [sp, #80]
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
