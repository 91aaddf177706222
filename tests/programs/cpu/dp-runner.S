// Runs one data-processing instruction, patched into dp_slot, with every general register and NZCV loaded from
// a table and everything stored back afterwards: dp_run(const uint64_t in[32], uint64_t out[32]).
// in[0..30] are X0-X30, in[31] the NZCV value; out has the same layout. The output table serves as the stack
// while the instruction runs, so the instruction may use and change every register but SP.
#include "slot-regs.h"

  .text
  .global dp_run
  .global dp_slot
  .p2align 4
dp_run:
  stp x29, x30, [sp, #-96]!
  save_callee_gprs
  table_stack_enter dp_saved_sp
  table_load_gprs
dp_slot:
  nop
  table_store_gprs
  table_stack_leave dp_saved_sp
  restore_callee_gprs
  ldp x29, x30, [sp], #96
  ret

  .bss
  .p2align 3
dp_saved_sp:
  .quad 0
