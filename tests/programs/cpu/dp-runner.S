// Runs one data-processing instruction, patched into dp_slot, with every general register and NZCV loaded from
// a table and everything stored back afterwards: dp_run(const uint64_t in[32], uint64_t out[32]).
// in[0..30] are X0-X30, in[31] the NZCV value; out has the same layout. The output table serves as the stack
// while the instruction runs, so the instruction may use and change every register but SP.
  .text
  .global dp_run
  .global dp_slot
  .p2align 4
dp_run:
  stp x29, x30, [sp, #-96]!
  stp x19, x20, [sp, #16]
  stp x21, x22, [sp, #32]
  stp x23, x24, [sp, #48]
  stp x25, x26, [sp, #64]
  stp x27, x28, [sp, #80]
  adrp x2, dp_saved_sp
  mov x3, sp
  str x3, [x2, :lo12:dp_saved_sp]
  mov sp, x1
  ldr x2, [x0, #248]
  msr nzcv, x2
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
dp_slot:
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
  adrp x0, dp_saved_sp
  ldr x0, [x0, :lo12:dp_saved_sp]
  mov sp, x0
  ldp x19, x20, [sp, #16]
  ldp x21, x22, [sp, #32]
  ldp x23, x24, [sp, #48]
  ldp x25, x26, [sp, #64]
  ldp x27, x28, [sp, #80]
  ldp x29, x30, [sp], #96
  ret

  .bss
  .p2align 3
dp_saved_sp:
  .quad 0
