// Decoded branches: the target and the condition's test decided once; a branch taken answers its target.
#include "sim/aarch64/aarch64-decode-forms.h"
#include "sim/aarch64/aarch64-decoded-alu.h"

using namespace aarch64_decoded_ops;

namespace {

using s64 = std::int64_t;

// The immediate branches: imm holds the target, decoded from the instruction's address and offset, until the
// branch keeps the target's block (Kept), whose first entry imm then holds.
template <bool Kept>
u64 exec_branch(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  if constexpr (Kept) return aarch64_run_kept_block(cpu, aarch64_kept_block(i), held);
  else return aarch64_run_block_keeping(cpu, i, i->imm, exec_branch<true>, held);
}

template <bool Kept>
u64 exec_branch_with_link(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  slot(cpu, AARCH64_LR_REGNUM) = i->pc + 4;
  if constexpr (Kept) return aarch64_run_kept_block(cpu, aarch64_kept_block(i), held);
  else return aarch64_run_block_keeping(cpu, i, i->imm, exec_branch_with_link<true>, held);
}


// The conditional branches leave their block when taken, and fall through to its next entry otherwise. Taken
// back to the start of their own block (Loop), they run it again without a lookup; taken elsewhere, they keep
// the block they go to, and `Keeping` is the same branch's handler that runs it.
template <bool Loop, bool Kept>
inline u64 taken(processor_state *cpu, const aarch64_decoded *i, aarch64_exec_fn keeping, s64 held) {
  if constexpr (Loop) return aarch64_loop_block(cpu, i, held);
  else if constexpr (Kept) return aarch64_leave_to_kept_block(cpu, i, held);
  else return aarch64_leave_block(cpu, i, keeping, held);
}

template <unsigned Condition, bool Loop, bool Kept = false>
u64 exec_conditional_branch(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  return holds<Condition>(cpu) ? taken<Loop, Kept>(cpu, i, exec_conditional_branch<Condition, Loop, true>, held)
                               : next.run(cpu, held);
}

template <bool Is64, bool NonZero, bool Loop, bool Kept = false>
u64 exec_compare_branch(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  const u64 value = Is64 ? slot(cpu, i->n) : static_cast<std::uint32_t>(slot(cpu, i->n));
  return (value != 0) == NonZero ? taken<Loop, Kept>(cpu, i, exec_compare_branch<Is64, NonZero, Loop, true>, held)
                                 : next.run(cpu, held);
}

// a holds the bit number (m, as in every conditional branch, the entries after it in its block).
template <bool BranchIfSet, bool Loop, bool Kept = false>
u64 exec_test_branch(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  const bool set = (slot(cpu, i->n) >> i->a) & 1;
  return set == BranchIfSet ? taken<Loop, Kept>(cpu, i, exec_test_branch<BranchIfSet, Loop, true>, held)
                             : next.run(cpu, held);
}

// The conditional branches, and the same looping to the start of their block; index: the condition code.
template <unsigned I>
struct conditional_branch_form {
  static constexpr aarch64_exec_fn exec = exec_conditional_branch<I, false>;
};
template <unsigned I>
struct conditional_loop_form {
  static constexpr aarch64_exec_fn exec = exec_conditional_branch<I, true>;
};
constexpr auto CONDITIONAL_BRANCHES = aarch64_handler_table<16, conditional_branch_form>;
constexpr auto CONDITIONAL_LOOPS = aarch64_handler_table<16, conditional_loop_form>;
template <unsigned I>
struct conditional_kept_form {
  static constexpr aarch64_exec_fn exec = exec_conditional_branch<I, false, true>;
};
constexpr auto KEPT_CONDITIONAL_BRANCHES = aarch64_handler_table<16, conditional_kept_form>;

// Index: sf:op, then bit 0 of b5:op for the test branches (b5 is in a).
constexpr aarch64_exec_fn COMPARE_BRANCHES[4] = {
    exec_compare_branch<false, false, false>, exec_compare_branch<false, true, false>,
    exec_compare_branch<true, false, false>, exec_compare_branch<true, true, false>};
constexpr aarch64_exec_fn COMPARE_LOOPS[4] = {
    exec_compare_branch<false, false, true>, exec_compare_branch<false, true, true>,
    exec_compare_branch<true, false, true>, exec_compare_branch<true, true, true>};
constexpr aarch64_exec_fn KEPT_COMPARE_BRANCHES[4] = {
    exec_compare_branch<false, false, false, true>, exec_compare_branch<false, true, false, true>,
    exec_compare_branch<true, false, false, true>, exec_compare_branch<true, true, false, true>};
constexpr aarch64_exec_fn TEST_BRANCHES[2] = {exec_test_branch<false, false>, exec_test_branch<true, false>};
constexpr aarch64_exec_fn TEST_LOOPS[2] = {exec_test_branch<false, true>, exec_test_branch<true, true>};

u64 exec_branch_to_register(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  return aarch64_branch_to_register(cpu, i, held);
}

// BLR tests the target first: left to the class handler, which writes the link itself, it must find X30 as it was.
u64 exec_branch_link_register(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const u64 target = slot(cpu, i->n);  // read before the link overwrites X30
  if (target == AARCH64_RUN_GENERIC) [[unlikely]] return aarch64_leave_to_class_handlers(cpu, i, held);
  slot(cpu, AARCH64_LR_REGNUM) = i->pc + 4;
  return aarch64_run_block_at(cpu, target, held);
}

// The target of an immediate branch: its offset in words from the instruction's address.
u64 target(const aarch64_decoded &insn, s64 words) { return insn.pc + static_cast<u64>(words * 4); }

}  // namespace

// The branch trace's call and return lines and the decode trace are printed only under a trace, where the
// class handlers run every branch.
bool aarch64_decode_branch(aarch64_decoded &insn, std::uint32_t w) {
  insn.imm = target(insn, aarch64_sign_extend(aarch64_bits(w, 25, 0), 26));
  insn.exec = exec_branch<false>;
  return true;
}

bool aarch64_decode_branch_with_link(aarch64_decoded &insn, std::uint32_t w) {
  insn.imm = target(insn, aarch64_sign_extend(aarch64_bits(w, 25, 0), 26));
  insn.exec = exec_branch_with_link<false>;
  return true;
}

bool aarch64_decode_conditional_branch(aarch64_decoded &insn, std::uint32_t w) {
  if (aarch64_bit(w, 25) || aarch64_bit(w, 24) || aarch64_bit(w, 4)) return false;
  insn.imm = target(insn, aarch64_sign_extend(aarch64_bits(w, 23, 5), 19));
  insn.exec = CONDITIONAL_BRANCHES[aarch64_bits(w, 3, 0)];
  return true;
}

bool aarch64_decode_compare_branch(aarch64_decoded &insn, std::uint32_t w) {
  insn.n = zr_read(rd(w));
  insn.imm = target(insn, aarch64_sign_extend(aarch64_bits(w, 23, 5), 19));
  insn.exec = COMPARE_BRANCHES[aarch64_bit(w, 31) * 2 + aarch64_bit(w, 24)];
  return true;
}

bool aarch64_decode_test_branch(aarch64_decoded &insn, std::uint32_t w) {
  insn.n = zr_read(rd(w));
  insn.a = static_cast<std::uint8_t>((aarch64_bit(w, 31) << 5) | aarch64_bits(w, 23, 19));
  insn.imm = target(insn, aarch64_sign_extend(aarch64_bits(w, 18, 5), 14));
  insn.exec = TEST_BRANCHES[aarch64_bit(w, 24)];
  return true;
}

bool aarch64_decode_branch_register(aarch64_decoded &insn, std::uint32_t w) {
  if (aarch64_bits(w, 15, 10) != 0 || aarch64_bits(w, 4, 0) != 0 || aarch64_bits(w, 20, 16) != 0x1f) return false;
  insn.n = zr_read(rn(w));
  switch (aarch64_bits(w, 24, 21)) {
    case 0b0000: insn.exec = exec_branch_to_register; return true;    // BR
    case 0b0001: insn.exec = exec_branch_link_register; return true;  // BLR
    case 0b0010: insn.exec = exec_branch_to_register; return true;    // RET
    default: return false;
  }
}

// A BL still ends its block: blocks that ran on into the functions called would more often be longer than the
// countdown left before the next event, and the run loop's slow path, which then runs them in pieces, costs
// more than the BLs would save.
bool aarch64_make_branch_run_on(aarch64_decoded &branch) {
  if (branch.exec != exec_branch<false>) return false;
  branch.exec = exec_step<run_on_step>;
  return true;
}

aarch64_exec_fn aarch64_kept_conditional_branch(unsigned condition) { return KEPT_CONDITIONAL_BRANCHES[condition]; }

aarch64_exec_fn aarch64_kept_compare_branch(unsigned form) { return KEPT_COMPARE_BRANCHES[form]; }

aarch64_branch_handlers aarch64_immediate_branch_handlers() {
  return {exec_branch<false>, exec_branch<true>};
}

void aarch64_make_block_loop(aarch64_decoded *first, unsigned index) {
  aarch64_decoded &branch = first[index];
  const auto loop_of = [&](const auto &branches, const auto &loops) {
    for (std::size_t k = 0; k < std::size(branches); ++k)
      if (branch.exec == branches[k]) branch.exec = loops[k];
  };
  loop_of(CONDITIONAL_BRANCHES, CONDITIONAL_LOOPS);
  loop_of(COMPARE_BRANCHES, COMPARE_LOOPS);
  loop_of(TEST_BRANCHES, TEST_LOOPS);
  branch.d = static_cast<std::uint8_t>(index + 1);
  branch.imm = reinterpret_cast<std::uintptr_t>(first);
}
