// Fused pairs: one handler for two adjacent instructions that programs run together often, put in a new block.
//
// After a block is built, a pass gives the first entry of some pairs of adjacent entries a handler that does
// both instructions from their own entries' fields and goes on at the entry after them: a flag-setting
// instruction with the conditional branch after it (the branch tests the flags just made, which stay stored
// for later readers), and two simple ALU instructions. The second entry keeps its own handler, so that every
// entry still runs as itself: a run that starts or goes on there (after an instruction left to the class
// handlers, or one at a time under the run loop's slow paths) and a branch that keeps it or leaves from it see
// it as it was decoded. The block's ticks are counted whole before it starts, so no tick falls between the
// two; a span of the run loop's slow paths, which runs a counted number of entries and stops with the
// countdown far below zero, gets the first instruction alone.
#include "sim/aarch64/aarch64-decoded-fused.h"

using namespace aarch64_decoded_ops;

namespace {

using s64 = std::int64_t;

// ---- The fused handlers ---------------------------------------------------------------------------------

template <unsigned First, unsigned Second>
u64 exec_alu_pair(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  const aarch64_decoded *second = i + 1;
  if (in_span(held)) [[unlikely]] {
    alu_step<First>::run(cpu, i);
    return second->exec(cpu, second, held);
  }
  const aarch64_next after(second);
  alu_step<First>::run(cpu, i);
  alu_step<Second>::run(cpu, second);
  return after.run(cpu, held);
}

// The target of a B.cond from its word, whatever its entry's imm holds.
u64 branch_target(const aarch64_decoded &branch) {
  return branch.pc + static_cast<u64>(aarch64_sign_extend(aarch64_bits(branch.word, 23, 5), 19) * 4);
}

// What the branch of a fused pair does when taken: it leaves the block, and keeps the block it goes to as the
// branch alone does. Once it has (KEPT), the branch's entry holds the kept block and has the kept branch's
// handler, and the pair's handler runs the kept block from there.
enum branch_state : unsigned { LEAVES, KEPT };

// A taken branch of a pair that has not kept its target's block: the branch's entry keeps it, as the branch's
// own handler would, and the pair's handler becomes `kept`.
u64 leave_and_keep(processor_state *cpu, const aarch64_decoded *i, s64 held, aarch64_exec_fn kept, unsigned condition) {
  const aarch64_decoded *branch = i + 1;
  const u64 target = branch_target(*branch);
  held += branch->m;
  const aarch64_block &block = *aarch64_block_slot(cpu->run_cache->blocks, target);
  if (block.pc == target && held >= block.length) const_cast<aarch64_decoded &>(*i).exec = kept;
  return aarch64_run_block_keeping(cpu, branch, target, aarch64_kept_conditional_branch(condition), held, branch->m);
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
  else return leave_and_keep(cpu, i, held, exec_flags_and_branch<Setter, Condition, KEPT>, Condition);
}

// An ALU step and the BR or RET after it, which goes to the block at the register's address as the branch's
// own handler does (and leaves to the class handlers from its own entry).
template <unsigned First>
u64 exec_alu_and_branch_register(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  const aarch64_decoded *branch = i + 1;
  alu_step<First>::run(cpu, i);
  if (in_span(held)) [[unlikely]] return branch->exec(cpu, branch, held);
  const u64 target = slot(cpu, branch->n);
  return aarch64_run_block_or(cpu, target, held, [&] {
    return target == AARCH64_RUN_GENERIC ? aarch64_leave_to_class_handlers(cpu, branch, held) : target;
  });
}

template <unsigned I>
struct alu_and_branch_register_form {
  static constexpr aarch64_exec_fn exec = exec_alu_and_branch_register<I>;
};
constexpr auto ALU_AND_BRANCH_REGISTER = aarch64_handler_table<ALU_STEPS, alu_and_branch_register_form>;

template <unsigned I>
struct alu_pair_form {
  static constexpr aarch64_exec_fn exec = exec_alu_pair<I / ALU_STEPS, I % ALU_STEPS>;
};
template <unsigned I>
struct flags_and_branch_form {
  static constexpr aarch64_exec_fn exec = exec_flags_and_branch<I / 32, I / 2 % 16, branch_state{I % 2}>;
};
constexpr auto ALU_PAIRS = aarch64_handler_table<ALU_STEPS * ALU_STEPS, alu_pair_form>;
constexpr auto FLAGS_AND_BRANCHES = aarch64_handler_table<FLAG_STEPS * 32, flags_and_branch_form>;

// ---- Which entries fuse ---------------------------------------------------------------------------------

// B.cond (not BC.cond) as decoded: its condition.
unsigned condition_of(const aarch64_decoded &e) {
  if (e.exec == aarch64_exec_generic) return NONE;
  const u32 w = e.word;
  return aarch64_bits(w, 31, 24) == 0x54 && !aarch64_bit(w, 4) ? aarch64_bits(w, 3, 0) : NONE;
}

// BR or RET (not BLR) as decoded.
bool branch_register(const aarch64_decoded &e) {
  if (e.exec == aarch64_exec_generic) return false;
  const u32 w = e.word & ~(u32{0x1f} << 5);
  return w == 0xd61f0000 || w == 0xd65f0000;
}

// The fused handler for the entry and the one after it, or null.
aarch64_exec_fn fused_handler(const aarch64_decoded &e, const aarch64_decoded &next, std::uint64_t block_pc) {
  if (const unsigned setter = flag_step_of(e), condition = condition_of(next); setter != NONE && condition != NONE) {
    // A branch back to the start of its block runs the block again without a lookup (aarch64_loop_block) in
    // as few host instructions as the fused pair would: such pairs stay apart.
    if (branch_target(next) == block_pc) return nullptr;
    return FLAGS_AND_BRANCHES[(setter * 16 + condition) * 2 + LEAVES];
  }
  if (const unsigned first = alu_step_of(e), second = alu_step_of(next); first != NONE && second != NONE)
    return ALU_PAIRS[first * ALU_STEPS + second];
  if (const unsigned first = alu_step_of(e); first != NONE && branch_register(next))
    return ALU_AND_BRANCH_REGISTER[first];
  if (aarch64_exec_fn load_pair = aarch64_fused_load_pair(e, next); load_pair != nullptr) return load_pair;
  return nullptr;
}

}  // namespace

void aarch64_fuse_block(aarch64_decoded *first, unsigned length) {
  for (unsigned k = 0; k + 1 < length;) {
    if (aarch64_exec_fn fused = fused_handler(first[k], first[k + 1], first->pc); fused != nullptr) {
      first[k].exec = fused;
      k += 2;
    } else {
      ++k;
    }
  }
}
