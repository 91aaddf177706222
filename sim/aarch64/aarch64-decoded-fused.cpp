// Fused pairs: one handler for two adjacent instructions that programs run together often, put in a new block.
//
// After a block is built, a pass gives the first entry of some pairs of adjacent entries a handler that does
// both instructions from their own entries' fields and goes on at the entry after them: a flag-setting
// instruction with the conditional branch after it (the branch tests the flags just made, which stay stored
// for later readers), two simple ALU instructions, an ALU instruction with the branch after it, and an ALU
// instruction beside a flag setter; of the ways to pair a block's entries, one that leaves the fewest handlers
// to run. The second entry keeps its own handler, so that every entry still runs as itself: a run that starts
// or goes on there (after an instruction left to the class handlers, or one at a time under the run loop's
// slow paths) and a branch that keeps it or leaves from it see it as it was decoded. The block's ticks are
// counted whole before it starts, so no tick falls between the two; a span of the run loop's slow paths, which
// runs a counted number of entries and stops with the countdown far below zero, gets the first instruction
// alone.
#include "sim/aarch64/aarch64-decoded-fused.h"

using namespace aarch64_decoded_ops;

namespace {

using s64 = std::int64_t;

// ---- The fused handlers ---------------------------------------------------------------------------------

// Two steps (of any of the lists); a span gets the first alone.
template <typename First, typename Second>
u64 exec_steps(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  const aarch64_decoded *second = i + 1;
  if (in_span(held)) [[unlikely]] {
    First::run(cpu, i);
    return second->exec(cpu, second, held);
  }
  const aarch64_next after(second);
  First::run(cpu, i);
  Second::run(cpu, second);
  return after.run(cpu, held);
}

// The steps that, second in a pair, take their n handed over from the first when the first wrote it (an
// extension and the add that follows it, an index scaled and offset, a field extracted and masked): the
// commonest steps that compiled code puts after the instruction making their operand.
using handed_steps = std::tuple<
    add_sub_immediate_step<false, false, false, false>, add_sub_immediate_step<true, false, false, false>,
    add_sub_immediate_step<false, true, false, false>, add_sub_immediate_step<true, true, false, false>,
    add_sub_register_step<true, false, false, false>, add_sub_shifted_step<true, false, false, 0>,
    logical_immediate_step<false, AND>, logical_immediate_step<true, AND>, bitfield_step<false, SBFM>,
    bitfield_step<true, SBFM>, bitfield_step<false, UBFM>, bitfield_step<true, UBFM>,
    add_sub_extended_step<true, false, false, false>, add_sub_extended_step<true, false, false, true>>;
constexpr unsigned HANDED_STEPS = std::tuple_size_v<handed_steps>;

// Two steps of which the second reads, as its n, what the first wrote: it takes it from the host register the
// first left it in. It tests for a span after the first step, where exec_steps tests before it: each order gives
// its own form the fewer host instructions (one function for both cost the kernels up to 1.5 % more).
template <typename First, typename Second>
u64 exec_handed_steps(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  const aarch64_decoded *second = i + 1;
  const unsigned written = i->d;
  First::run(cpu, i);
  if (in_span(held)) [[unlikely]] return second->exec(cpu, second, held);
  const aarch64_next after(second);
  Second::run(cpu, second, n_handed{slot(cpu, written)});
  return after.run(cpu, held);
}

template <unsigned Setter, unsigned Condition, branch_state State>
u64 exec_flags_and_branch(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  const aarch64_decoded *branch = i + 1;
  const aarch64_next after(branch);
  using setter = flag_step<Setter>;
  setter::run(cpu, i);
  if (in_span(held)) [[unlikely]] return branch->exec(cpu, branch, held);
  const bool taken =
      sets_subtraction_flags<setter> ? holds_after_subtraction<Condition>(cpu) : holds<Condition>(cpu);
  if (!taken) return after.run(cpu, held);
  if constexpr (State == KEPT) return aarch64_leave_to_kept_block(cpu, branch, held);
  else
    return leave_and_keep(cpu, i, held, exec_flags_and_branch<Setter, Condition, KEPT>,
                          aarch64_kept_conditional_branch, Condition);
}

// An ALU step and the BR or RET after it, which goes to the block at the register's address as the branch's
// own handler does (and leaves to the class handlers from its own entry). When the step wrote the register (a
// jump table's entry scaled and added to its base), the branch takes it from a host register (Handed), so that
// a mispredicted jump is found out sooner.
template <unsigned First, bool Handed>
u64 exec_alu_and_branch_register(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  const aarch64_decoded *branch = i + 1;
  const unsigned target = Handed ? i->d : branch->n;
  alu_step<First>::run(cpu, i);
  if (in_span(held)) [[unlikely]] return branch->exec(cpu, branch, held);
  return aarch64_branch_to(cpu, branch, slot(cpu, target), held);
}

// Index: (step, handed).
template <unsigned I>
struct alu_and_branch_register_form {
  static constexpr aarch64_exec_fn exec = exec_alu_and_branch_register<I / 2, I % 2 != 0>;
};
constexpr auto ALU_AND_BRANCH_REGISTER = aarch64_handler_table<ALU_STEPS * 2, alu_and_branch_register_form>;

template <unsigned I>
struct alu_pair_form {
  static constexpr aarch64_exec_fn exec = exec_steps<alu_step<I / ALU_STEPS>, alu_step<I % ALU_STEPS>>;
};
template <unsigned I>
struct flags_and_branch_form {
  static constexpr aarch64_exec_fn exec = exec_flags_and_branch<I / 32, I / 2 % 16, branch_state{I % 2}>;
};
constexpr auto ALU_PAIRS = aarch64_handler_table<ALU_STEPS * ALU_STEPS, alu_pair_form>;
template <unsigned I>
struct handed_pair_form {
  static constexpr aarch64_exec_fn exec =
      exec_handed_steps<alu_step<I / HANDED_STEPS>, std::tuple_element_t<I % HANDED_STEPS, handed_steps>>;
};
constexpr auto HANDED_PAIRS = aarch64_handler_table<ALU_STEPS * HANDED_STEPS, handed_pair_form>;
constexpr auto FLAGS_AND_BRANCHES = aarch64_handler_table<FLAG_STEPS * 32, flags_and_branch_form>;

// ---- ALU steps beside branches and flag setters ----------------------------------------------------------
//
// An ALU step also fuses with the branch after it (B, B.cond on flags set earlier, CBZ and CBNZ) and with a flag
// setter before or after it. The pairs with conditional branches and flag setters are tables over the
// conditions and the setters, so they take only the few steps compiled code most often puts there: moves, adds
// and subtracts of immediates, the AND of a mask and the EORs that hashes and checksums mix words with.
using branching_alu_steps = std::tuple<
    move_register_step<false>, move_register_step<true>, add_sub_immediate_step<false, false, false, false>,
    add_sub_immediate_step<true, false, false, false>, add_sub_immediate_step<false, true, false, false>,
    add_sub_immediate_step<true, true, false, false>, logical_immediate_step<false, AND>,
    logical_register_step<false, EOR>, logical_shifted_step<false, EOR, 1, false>>;
constexpr unsigned BRANCHING_ALU_STEPS = std::tuple_size_v<branching_alu_steps>;
template <unsigned I>
using branching_alu_step = std::tuple_element_t<I, branching_alu_steps>;

// The target of a B from its word, whatever its entry's imm holds.
u64 immediate_branch_target(const aarch64_decoded &branch) {
  return branch.pc + static_cast<u64>(aarch64_sign_extend(aarch64_bits(branch.word, 25, 0), 26) * 4);
}

// An ALU step and the B after it, which goes to its target's block as its own handler does, and keeps it once
// found there: the branch's entry then holds the kept block and the kept branch's handler, and the pair's
// handler becomes the KEPT form, which runs the kept block from there. (A B whose block goes on at its target
// falls through to the target's entry: that pair is two steps, the second doing nothing.)
template <unsigned First, branch_state State>
u64 exec_alu_and_branch(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  const aarch64_decoded *branch = i + 1;
  alu_step<First>::run(cpu, i);
  if (in_span(held)) [[unlikely]] return branch->exec(cpu, branch, held);
  if constexpr (State == KEPT) {
    return aarch64_run_kept_block(cpu, aarch64_kept_block(branch), held);
  } else {
    const u64 target = immediate_branch_target(*branch);
    const aarch64_block &block = *aarch64_block_slot(cpu->run_cache->blocks, target);
    if (block.pc == target && held >= block.length)
      aarch64_set_handler(*cpu->run_cache, i, exec_alu_and_branch<First, KEPT>);
    return aarch64_run_block_keeping(cpu, branch, target, aarch64_immediate_branch_handlers().kept, held);
  }
}

// The tests of the conditional branches that follow an ALU step: a B.cond on the stored flags, a CBZ or CBNZ
// (Form: sf * 2 + op) on the register, as their own handlers test them, and where the handlers of the same
// branches once kept are found.
template <unsigned Condition>
struct condition_test {
  static bool taken(processor_state *cpu, const aarch64_decoded *) { return holds<Condition>(cpu); }
  static constexpr auto kept_branch = aarch64_kept_conditional_branch;
  static constexpr unsigned form = Condition;
};
template <unsigned Form>
struct zero_test {
  static bool taken(processor_state *cpu, const aarch64_decoded *branch) {
    const u64 value = Form >= 2 ? slot(cpu, branch->n) : static_cast<std::uint32_t>(slot(cpu, branch->n));
    return (value != 0) == ((Form & 1) != 0);
  }
  static constexpr auto kept_branch = aarch64_kept_compare_branch;
  static constexpr unsigned form = Form;
};

// An ALU step and the conditional branch after it, which leaves the block and keeps its target's block as
// exec_flags_and_branch's does.
template <unsigned First, typename Test, branch_state State>
u64 exec_alu_and_conditional_branch(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  const aarch64_decoded *branch = i + 1;
  const aarch64_next after(branch);
  branching_alu_step<First>::run(cpu, i);
  if (in_span(held)) [[unlikely]] return branch->exec(cpu, branch, held);
  if (!Test::taken(cpu, branch)) return after.run(cpu, held);
  if constexpr (State == KEPT) return aarch64_leave_to_kept_block(cpu, branch, held);
  else
    return leave_and_keep(cpu, i, held, exec_alu_and_conditional_branch<First, Test, KEPT>, Test::kept_branch,
                          Test::form);
}

template <unsigned I>
struct alu_and_branch_form {
  static constexpr aarch64_exec_fn exec = exec_alu_and_branch<I, LEAVES>;
};
template <unsigned I>
struct alu_and_condition_form {
  static constexpr aarch64_exec_fn exec = exec_alu_and_conditional_branch<I / 16, condition_test<I % 16>, LEAVES>;
};
template <unsigned I>
struct alu_and_zero_test_form {
  static constexpr aarch64_exec_fn exec = exec_alu_and_conditional_branch<I / 4, zero_test<I % 4>, LEAVES>;
};
template <unsigned I>
struct alu_and_flags_form {
  static constexpr aarch64_exec_fn exec =
      exec_steps<branching_alu_step<I / FLAG_STEPS>, flag_step<I % FLAG_STEPS>>;
};
template <unsigned I>
struct flags_and_alu_form {
  static constexpr aarch64_exec_fn exec =
      exec_steps<flag_step<I / BRANCHING_ALU_STEPS>, branching_alu_step<I % BRANCHING_ALU_STEPS>>;
};
constexpr auto ALU_AND_BRANCH = aarch64_handler_table<ALU_STEPS, alu_and_branch_form>;
constexpr auto ALU_AND_CONDITION = aarch64_handler_table<BRANCHING_ALU_STEPS * 16, alu_and_condition_form>;
constexpr auto ALU_AND_ZERO_TEST = aarch64_handler_table<BRANCHING_ALU_STEPS * 4, alu_and_zero_test_form>;
constexpr auto ALU_AND_FLAGS = aarch64_handler_table<BRANCHING_ALU_STEPS * FLAG_STEPS, alu_and_flags_form>;
constexpr auto FLAGS_AND_ALU = aarch64_handler_table<FLAG_STEPS * BRANCHING_ALU_STEPS, flags_and_alu_form>;

// ---- Which entries fuse ---------------------------------------------------------------------------------

// The fused handler for the entry and the one after it, or null.
aarch64_exec_fn fused_handler(const aarch64_decoded &e, const aarch64_decoded &next, std::uint64_t block_pc) {
  if (const unsigned setter = flag_step_of(e), condition = condition_of(next); setter != NONE && condition != NONE) {
    // A branch back to the start of its block runs the block again without a lookup (aarch64_loop_block) in
    // as few host instructions as the fused pair would: such pairs stay apart.
    if (branch_target(next) == block_pc) return nullptr;
    return FLAGS_AND_BRANCHES[(setter * 16 + condition) * 2 + LEAVES];
  }
  if (const unsigned first = alu_step_of(e), second = alu_step_of(next); first != NONE && second != NONE) {
    if (const unsigned handed = step_of<handed_steps>(next); handed != NONE && next.n == e.d)
      return HANDED_PAIRS[first * HANDED_STEPS + handed];
    return ALU_PAIRS[first * ALU_STEPS + second];
  }
  if (const unsigned first = alu_step_of(e); first != NONE && branch_register(next))
    return ALU_AND_BRANCH_REGISTER[first * 2 + (next.n == e.d)];
  if (aarch64_exec_fn load_pair = aarch64_fused_load_pair(e, next); load_pair != nullptr) return load_pair;
  return nullptr;
}

// ---- Which entries fuse with a branch or beside a flag setter -----------------------------------------------

// The handler of an ALU step and the B after it (one that ends the block, or one that runs on), or null.
aarch64_exec_fn alu_and_branch_handler(unsigned first, const aarch64_decoded &next) {
  if (next.exec == aarch64_exec_generic || (next.word & 0xfc000000) != 0x14000000) return nullptr;
  const aarch64_branch_handlers b = aarch64_immediate_branch_handlers();
  if (next.exec == b.ends) return ALU_AND_BRANCH[first];
  return nullptr;
}

// The fused handler of the kinds above for the entry and the one after it, or null. A conditional branch back
// to the start of its block stays apart, as after a flag setter.
aarch64_exec_fn branch_or_flag_pair_handler(const aarch64_decoded &e, const aarch64_decoded &next,
                                            std::uint64_t block_pc) {
  if (const unsigned first = alu_step_of(e); first != NONE)
    if (aarch64_exec_fn fused = alu_and_branch_handler(first, next); fused != nullptr) return fused;
  if (const unsigned first = step_of<branching_alu_steps>(e); first != NONE) {
    const bool loops = branch_target(next) == block_pc;
    if (const unsigned condition = condition_of(next); condition != NONE)
      return loops ? nullptr : ALU_AND_CONDITION[first * 16 + condition];
    if (const unsigned form = compare_branch_form(next); form != NONE)
      return loops ? nullptr : ALU_AND_ZERO_TEST[first * 4 + form];
    if (const unsigned setter = flag_step_of(next); setter != NONE) return ALU_AND_FLAGS[first * FLAG_STEPS + setter];
  }
  if (const unsigned setter = flag_step_of(e), second = step_of<branching_alu_steps>(next);
      setter != NONE && second != NONE)
    return FLAGS_AND_ALU[setter * BRANCHING_ALU_STEPS + second];
  return nullptr;
}

aarch64_exec_fn pair_handler(const aarch64_decoded &e, const aarch64_decoded &next, std::uint64_t block_pc) {
  if (aarch64_exec_fn fused = fused_handler(e, next, block_pc); fused != nullptr) return fused;
  return branch_or_flag_pair_handler(e, next, block_pc);
}

// A flag setter and its B.cond: the cheapest pair, which the choice prefers where others save as many.
bool flags_and_branch(const aarch64_decoded &e, const aarch64_decoded &next) {
  return flag_step_of(e) != NONE && condition_of(next) != NONE;
}

}  // namespace

// A jump table's dispatch at the block's end runs in one handler; among the entries before it, the pairs that
// leave the fewest dispatches, found from their end: from each entry on, the fewest with the entry alone or,
// where a fused handler exists, with it and the next in one; where both leave as many, the choice with more
// flag-setter-and-branch pairs, then the pair.
void aarch64_fuse_block(aarch64_decoded *first, unsigned length) {
  const aarch64_fused_dispatch dispatch = aarch64_fused_jump_table(first, length);
  length = dispatch.start;
  struct choice {
    unsigned dispatches = 0, flags_and_branches = 0;
    aarch64_exec_fn pair = nullptr;
  };
  choice best[AARCH64_BLOCK_LENGTH + 1];
  for (unsigned k = length; k-- > 0;) {
    best[k] = {best[k + 1].dispatches + 1, best[k + 1].flags_and_branches, nullptr};
    if (k + 1 == length) continue;
    aarch64_exec_fn fused = pair_handler(first[k], first[k + 1], first->pc);
    if (fused == nullptr) continue;
    const choice paired{best[k + 2].dispatches + 1,
                        best[k + 2].flags_and_branches + (flags_and_branch(first[k], first[k + 1]) ? 1u : 0u), fused};
    if (paired.dispatches < best[k].dispatches ||
        (paired.dispatches == best[k].dispatches && paired.flags_and_branches >= best[k].flags_and_branches))
      best[k] = paired;
  }
  for (unsigned k = 0; k < length; k += best[k].pair != nullptr ? 2 : 1)
    if (best[k].pair != nullptr) first[k].exec = best[k].pair;
  if (dispatch.exec != nullptr) first[dispatch.start].exec = dispatch.exec;
}
