// Assembler macros shared by the instruction runners (for the .S files only): stack switch and register table.

// The general-register half of the table: X0-X30 at 0..240, NZCV at 248.

// Keeps the caller's SP in \saved, takes the output table at X1 as the stack and loads NZCV from the input
// table at X0.
  .macro table_stack_enter saved
  adrp x2, \saved
  mov x3, sp
  str x3, [x2, :lo12:\saved]
  mov sp, x1
  ldr x2, [x0, #248]
  msr nzcv, x2
  .endm

// Loads X0-X30 from the input table at X0; X0 and X1 come last, as X0 is the table's address.
  .macro table_load_gprs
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
  .endm

// Stores X0-X30 and then NZCV (through X0) into the output table, which is the stack.
  .macro table_store_gprs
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
  .endm

// Returns to the caller's stack kept in \saved.
  .macro table_stack_leave saved
  adrp x0, \saved
  ldr x0, [x0, :lo12:\saved]
  mov sp, x0
  .endm

// Saves and restores the callee-saved general registers X19-X28 at [sp, #16..#88] of the runner's frame.
  .macro save_callee_gprs
  stp x19, x20, [sp, #16]
  stp x21, x22, [sp, #32]
  stp x23, x24, [sp, #48]
  stp x25, x26, [sp, #64]
  stp x27, x28, [sp, #80]
  .endm

  .macro restore_callee_gprs
  ldp x19, x20, [sp, #16]
  ldp x21, x22, [sp, #32]
  ldp x23, x24, [sp, #48]
  ldp x25, x26, [sp, #64]
  ldp x27, x28, [sp, #80]
  .endm
