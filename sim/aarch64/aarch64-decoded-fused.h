// The instructions that fused pairs run together, as their own handlers run them: the step lists and how an
// entry's step is found, and what the branch of a pair does when taken, shared by the files that build the pairs.
#pragma once

#include <cstdint>
#include <tuple>
#include <utility>

#include "sim/aarch64/aarch64-decoded-alu.h"

namespace aarch64_decoded_ops {

// A run of blocks holds a countdown of zero or more; a span of the run loop's slow paths runs with one far
// below zero (see run_span), where a fused handler must stop after its first instruction.
inline bool in_span(std::int64_t held) { return held < 0; }

// The simple ALU steps: ADR, ADRP, MOVZ and MOVN; ADD and SUB with an immediate or a register, and ADD with a
// register shifted left, as a jump table's entry is scaled before the BR that takes it; MOV; AND, ORR and EOR;
// SBFM and UBFM (the shifts, extensions and field extracts).
using alu_steps = std::tuple<
    constant_step, add_sub_immediate_step<false, false, false, false>,
    add_sub_immediate_step<true, false, false, false>, add_sub_immediate_step<false, true, false, false>,
    add_sub_immediate_step<true, true, false, false>, add_sub_register_step<false, false, false, false>,
    add_sub_register_step<true, false, false, false>, add_sub_register_step<false, true, false, false>,
    add_sub_register_step<true, true, false, false>, add_sub_shifted_step<true, false, false, 0>,
    move_register_step<false>, move_register_step<true>, logical_immediate_step<false, AND>,
    logical_immediate_step<true, AND>, logical_immediate_step<false, ORR>, logical_immediate_step<true, ORR>,
    logical_immediate_step<false, EOR>, logical_immediate_step<true, EOR>, logical_register_step<false, AND>,
    logical_register_step<true, AND>, logical_register_step<false, ORR>, logical_register_step<true, ORR>,
    logical_register_step<false, EOR>, logical_register_step<true, EOR>, bitfield_step<false, SBFM>,
    bitfield_step<true, SBFM>, bitfield_step<false, UBFM>, bitfield_step<true, UBFM>,
    // AND, ORR and EOR on a shifted register (64-bit), as hashes and checksums mix their words; MUL.
    logical_shifted_step<true, AND, 0, false>, logical_shifted_step<true, AND, 1, false>,
    logical_shifted_step<true, AND, 2, false>, logical_shifted_step<true, AND, 3, false>,
    logical_shifted_step<true, ORR, 0, false>, logical_shifted_step<true, ORR, 1, false>,
    logical_shifted_step<true, ORR, 2, false>, logical_shifted_step<true, ORR, 3, false>,
    logical_shifted_step<true, EOR, 0, false>, logical_shifted_step<true, EOR, 1, false>,
    logical_shifted_step<true, EOR, 2, false>, logical_shifted_step<true, EOR, 3, false>, multiply_step<false>,
    multiply_step<true>,
    // ADD with an extended register (64-bit), as an index of 32 bits is scaled and added to a base.
    add_sub_extended_step<true, false, false, false>, add_sub_extended_step<true, false, false, true>,
    // A B that runs on at its target, the block going on there.
    run_on_step>;
constexpr unsigned ALU_STEPS = std::tuple_size_v<alu_steps>;
template <unsigned I>
using alu_step = std::tuple_element_t<I, alu_steps>;

// The flag setters: ADDS, SUBS and ANDS with an immediate or a register, CMP, CMN and TST among them.
using flag_steps = std::tuple<
    add_sub_immediate_step<false, false, true, false>, add_sub_immediate_step<false, false, true, true>,
    add_sub_immediate_step<true, false, true, false>, add_sub_immediate_step<true, false, true, true>,
    add_sub_immediate_step<false, true, true, false>, add_sub_immediate_step<false, true, true, true>,
    add_sub_immediate_step<true, true, true, false>, add_sub_immediate_step<true, true, true, true>,
    add_sub_register_step<false, false, true, false>, add_sub_register_step<false, false, true, true>,
    add_sub_register_step<true, false, true, false>, add_sub_register_step<true, false, true, true>,
    add_sub_register_step<false, true, true, false>, add_sub_register_step<false, true, true, true>,
    add_sub_register_step<true, true, true, false>, add_sub_register_step<true, true, true, true>,
    logical_immediate_step<false, ANDS>, logical_immediate_step<true, ANDS>, logical_register_step<false, ANDS>,
    logical_register_step<true, ANDS>>;
constexpr unsigned FLAG_STEPS = std::tuple_size_v<flag_steps>;
template <unsigned I>
using flag_step = std::tuple_element_t<I, flag_steps>;

// ---- Which step an entry runs ---------------------------------------------------------------------------

constexpr unsigned NONE = ~0u;

// The index in Steps of the step whose handler an entry has, or NONE: the decoder chose the handler, so the
// step is known from it.
template <typename Steps, std::size_t... I>
unsigned step_of(const aarch64_decoded &e, std::index_sequence<I...>) {
  unsigned found = NONE;
  (void)((e.exec == exec_step<std::tuple_element_t<I, Steps>> ? (found = I, true) : false) || ...);
  return found;
}
template <typename Steps>
unsigned step_of(const aarch64_decoded &e) {
  return step_of<Steps>(e, std::make_index_sequence<std::tuple_size_v<Steps>>{});
}
inline unsigned alu_step_of(const aarch64_decoded &e) { return step_of<alu_steps>(e); }
inline unsigned flag_step_of(const aarch64_decoded &e) { return step_of<flag_steps>(e); }

// B.cond (not BC.cond) as decoded: its condition, or NONE.
inline unsigned condition_of(const aarch64_decoded &e) {
  if (e.exec == aarch64_exec_generic) return NONE;
  const u32 w = e.word;
  return aarch64_bits(w, 31, 24) == 0x54 && !aarch64_bit(w, 4) ? aarch64_bits(w, 3, 0) : NONE;
}

// CBZ or CBNZ as decoded: its form (sf * 2 + op, the branch if not zero), or NONE.
inline unsigned compare_branch_form(const aarch64_decoded &e) {
  if (e.exec == aarch64_exec_generic) return NONE;
  const u32 w = e.word;
  return (w & 0x7e000000) == 0x34000000 ? aarch64_bit(w, 31) * 2 + aarch64_bit(w, 24) : NONE;
}

// BR or RET (not BLR) as decoded.
inline bool branch_register(const aarch64_decoded &e) {
  if (e.exec == aarch64_exec_generic) return false;
  const u32 w = e.word & ~(u32{0x1f} << 5);
  return w == 0xd61f0000 || w == 0xd65f0000;
}

// ---- What the branch of a pair does when taken ---------------------------------------------------------------

// The target of a B.cond, CBZ or CBNZ (whose offsets are in the same field) from its word, whatever its entry's
// imm holds.
inline u64 branch_target(const aarch64_decoded &branch) {
  return branch.pc + static_cast<u64>(aarch64_sign_extend(aarch64_bits(branch.word, 23, 5), 19) * 4);
}

// It leaves the block, and keeps the block it goes to as the branch alone does. Once it has (KEPT), the branch's
// entry holds the kept block and has the kept branch's handler, and the pair's handler runs the kept block from
// there.
enum branch_state : unsigned { LEAVES, KEPT };
constexpr unsigned BRANCH_STATES = 2;

// A taken branch of a pair that has not kept its target's block: the branch's entry keeps it, as the branch's
// own handler would (its handler becomes the kept one of its kind, `kept_branch(form)`), and the pair's handler
// becomes `kept`. It runs once per pair, out of line: inlined into the pairs' handlers, it and its lookup would
// give their hot paths a stack frame.
__attribute__((noinline)) inline u64 leave_and_keep(processor_state *cpu, const aarch64_decoded *i,
                                                    std::int64_t held, aarch64_exec_fn kept,
                                                    aarch64_exec_fn (*kept_branch)(unsigned), unsigned form) {
  const aarch64_decoded *branch = i + 1;
  const u64 target = branch_target(*branch);
  held += branch->m;
  const aarch64_block &block = *aarch64_block_slot(cpu->run_cache->blocks, target);
  if (block.pc == target && held >= block.length) aarch64_set_handler(*cpu->run_cache, i, kept);
  return aarch64_run_block_keeping(cpu, branch, target, kept_branch(form), held, branch->m);
}

}  // namespace aarch64_decoded_ops

// The fused handler for a pair of adjacent entries of which one is a load (aarch64-decoded-fused-loads.cpp),
// or null.
aarch64_exec_fn aarch64_fused_load_pair(const aarch64_decoded &e, const aarch64_decoded &next);

// A jump table's dispatch that ends a block of `length` entries (aarch64-decoded-fused-loads.cpp): the index of
// its first entry and the handler that runs it whole, or `length` and null.
struct aarch64_fused_dispatch {
  unsigned start;
  aarch64_exec_fn exec;
};
aarch64_fused_dispatch aarch64_fused_jump_table(const aarch64_decoded *first, unsigned length);
