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
#include "sim/aarch64/aarch64-decode-forms.h"

using namespace aarch64_decoded_ops;

namespace {

using s64 = std::int64_t;

// A run of blocks holds a countdown of zero or more; a span of the run loop's slow paths runs with one far
// below zero (see run_span), where a fused handler must stop after its first instruction.
inline bool in_span(s64 held) { return held < 0; }

// ---- The instructions that fuse, as their own handlers run them -----------------------------------------------

// The simple ALU steps: index kind * 2 + sf, the last (CONSTANT) without a width. ADD_LSL is an add of a register
// shifted left by `a`, as a jump table's entry is scaled before the BR that takes it; SBFM and UBFM (the shifts,
// extensions and field extracts) hold their shifts up and down in m and a.
enum alu_kind : unsigned {
  ADD_IMM, SUB_IMM, ADD_REG, SUB_REG, MOVE, ADD_LSL,
  AND_IMM, ORR_IMM, EOR_IMM, AND_REG, ORR_REG, EOR_REG, SBFM, UBFM,
  CONSTANT
};
constexpr unsigned ALU_STEPS = 2 * CONSTANT + 1;

template <unsigned Step>
inline void alu_step(processor_state *cpu, const aarch64_decoded *i) {
  constexpr unsigned kind = Step / 2;
  using T = std::conditional_t<Step % 2 == 1, u64, u32>;
  if constexpr (kind == ADD_IMM) set<T>(cpu, i->d, static_cast<T>(get<T>(cpu, i->n) + static_cast<T>(i->imm)));
  else if constexpr (kind == SUB_IMM) set<T>(cpu, i->d, static_cast<T>(get<T>(cpu, i->n) - static_cast<T>(i->imm)));
  else if constexpr (kind == ADD_REG) set<T>(cpu, i->d, static_cast<T>(get<T>(cpu, i->n) + get<T>(cpu, i->m)));
  else if constexpr (kind == SUB_REG) set<T>(cpu, i->d, static_cast<T>(get<T>(cpu, i->n) - get<T>(cpu, i->m)));
  else if constexpr (kind == MOVE) set<T>(cpu, i->d, get<T>(cpu, i->m));
  else if constexpr (kind == ADD_LSL) set<T>(cpu, i->d, static_cast<T>(get<T>(cpu, i->n) + static_cast<T>(get<T>(cpu, i->m) << i->a)));
  else if constexpr (kind == AND_IMM) set<T>(cpu, i->d, static_cast<T>(get<T>(cpu, i->n) & static_cast<T>(i->imm)));
  else if constexpr (kind == ORR_IMM) set<T>(cpu, i->d, static_cast<T>(get<T>(cpu, i->n) | static_cast<T>(i->imm)));
  else if constexpr (kind == EOR_IMM) set<T>(cpu, i->d, static_cast<T>(get<T>(cpu, i->n) ^ static_cast<T>(i->imm)));
  else if constexpr (kind == AND_REG) set<T>(cpu, i->d, static_cast<T>(get<T>(cpu, i->n) & get<T>(cpu, i->m)));
  else if constexpr (kind == ORR_REG) set<T>(cpu, i->d, static_cast<T>(get<T>(cpu, i->n) | get<T>(cpu, i->m)));
  else if constexpr (kind == EOR_REG) set<T>(cpu, i->d, static_cast<T>(get<T>(cpu, i->n) ^ get<T>(cpu, i->m)));
  else if constexpr (kind == SBFM) {
    using S = std::make_signed_t<T>;
    set<T>(cpu, i->d, static_cast<T>(static_cast<S>(static_cast<T>(get<T>(cpu, i->n) << i->m)) >> i->a));
  } else if constexpr (kind == UBFM) {
    set<T>(cpu, i->d, static_cast<T>(static_cast<T>(get<T>(cpu, i->n) << i->m) >> i->a));
  }
  else set(cpu, i->d, i->imm);  // ADR, ADRP, MOVZ and MOVN: imm holds the value
}

// The flag setters: index (kind * 2 + sf) * 2 + writes. A setter that writes the zero register (CMP, CMN,
// TST) keeps only its flags, as its own handler does.
enum flag_kind : unsigned { ADDS_IMM, SUBS_IMM, ADDS_REG, SUBS_REG, ANDS_IMM, ANDS_REG };
constexpr unsigned FLAG_STEPS = 4 * ANDS_REG + 4;

template <unsigned Step>
inline void flag_step(processor_state *cpu, const aarch64_decoded *i) {
  constexpr unsigned kind = Step / 4;
  constexpr bool writes = Step % 2 == 1;
  using T = std::conditional_t<Step / 2 % 2 == 1, u64, u32>;
  const T a = get<T>(cpu, i->n);
  const T b = kind == ADDS_IMM || kind == SUBS_IMM || kind == ANDS_IMM ? static_cast<T>(i->imm) : get<T>(cpu, i->m);
  if constexpr (kind == ANDS_IMM || kind == ANDS_REG) {
    set_logical_flags<T>(cpu, static_cast<T>(a & b));
    if constexpr (writes) set<T>(cpu, i->d, static_cast<T>(a & b));
  } else if constexpr (kind == SUBS_IMM || kind == SUBS_REG) {
    set_sub_flags<T>(cpu, a, b);
    if constexpr (writes) set<T>(cpu, i->d, static_cast<T>(a - b));
  } else {
    set_add_flags<T>(cpu, a, b);
    if constexpr (writes) set<T>(cpu, i->d, static_cast<T>(a + b));
  }
}

// ---- The fused handlers ---------------------------------------------------------------------------------

template <unsigned First, unsigned Second>
u64 exec_alu_pair(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  const aarch64_decoded *second = i + 1;
  if (in_span(held)) [[unlikely]] {
    alu_step<First>(cpu, i);
    return second->exec(cpu, second, held);
  }
  const aarch64_next after(second);
  alu_step<First>(cpu, i);
  alu_step<Second>(cpu, second);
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
  return aarch64_run_block_keeping(cpu, branch, target, aarch64_kept_conditional_branch(condition), held);
}

template <unsigned Setter, unsigned Condition, branch_state State>
u64 exec_flags_and_branch(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  const aarch64_decoded *branch = i + 1;
  const aarch64_next after(branch);
  flag_step<Setter>(cpu, i);
  if (in_span(held)) [[unlikely]] return branch->exec(cpu, branch, held);
  if (!holds<Condition>(cpu)) return after.run(cpu, held);
  if constexpr (State == KEPT) return aarch64_leave_to_kept_block(cpu, branch, held);
  else return leave_and_keep(cpu, i, held, exec_flags_and_branch<Setter, Condition, KEPT>, Condition);
}

// An ALU step and the BR or RET after it, which goes to the block at the register's address as the branch's
// own handler does (and leaves to the class handlers from its own entry).
template <unsigned First>
u64 exec_alu_and_branch_register(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  const aarch64_decoded *branch = i + 1;
  alu_step<First>(cpu, i);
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

constexpr unsigned NONE = ~0u;

// The step of an entry that runs its decoded handler (not one left to the class handlers), from its word: the
// forms whose decoders give the handlers the steps repeat.
unsigned alu_step_of(const aarch64_decoded &e) {
  if (e.exec == aarch64_exec_generic) return NONE;
  const u32 w = e.word;
  const unsigned sf = aarch64_bit(w, 31);
  const bool subtract = aarch64_bit(w, 30), set_flags = aarch64_bit(w, 29);
  if (aarch64_bits(w, 28, 23) == 0b100010 && !set_flags) return (subtract ? SUB_IMM : ADD_IMM) * 2 + sf;
  if (aarch64_bits(w, 28, 24) == 0b01011 && !aarch64_bit(w, 21) && aarch64_bits(w, 15, 10) == 0 &&
      aarch64_bits(w, 23, 22) != 3 && !set_flags)
    return (subtract ? SUB_REG : ADD_REG) * 2 + sf;
  if (aarch64_bits(w, 28, 24) == 0b01010 && aarch64_bits(w, 30, 29) == 1 && !aarch64_bit(w, 21) &&
      aarch64_bits(w, 15, 10) == 0 && rn(w) == 31)
    return MOVE * 2 + sf;
  if (aarch64_bits(w, 31, 21) == 0b10001011000 && aarch64_bits(w, 15, 10) != 0) return ADD_LSL * 2 + 1;
  const unsigned opc = aarch64_bits(w, 30, 29);
  if (aarch64_bits(w, 28, 23) == 0b100100 && opc != 3) return (AND_IMM + opc) * 2 + sf;
  if (aarch64_bits(w, 28, 24) == 0b01010 && opc != 3 && !aarch64_bit(w, 21) && aarch64_bits(w, 15, 10) == 0)
    return (AND_REG + opc) * 2 + sf;
  if (aarch64_bits(w, 28, 23) == 0b100110 && (opc == 0 || opc == 2)) return (opc == 0 ? SBFM : UBFM) * 2 + sf;
  if (aarch64_bits(w, 28, 24) == 0b10000) return 2 * CONSTANT;  // ADR, ADRP
  if (aarch64_bits(w, 28, 23) == 0b100101 && (aarch64_bits(w, 30, 29) & 1) == 0) return 2 * CONSTANT;  // MOVN, MOVZ
  return NONE;
}

unsigned flag_step_of(const aarch64_decoded &e) {
  if (e.exec == aarch64_exec_generic) return NONE;
  const u32 w = e.word;
  const unsigned sf = aarch64_bit(w, 31);
  const bool subtract = aarch64_bit(w, 30), set_flags = aarch64_bit(w, 29);
  unsigned kind;
  if (aarch64_bits(w, 28, 23) == 0b100010 && set_flags)
    kind = subtract ? SUBS_IMM : ADDS_IMM;
  else if (aarch64_bits(w, 28, 24) == 0b01011 && !aarch64_bit(w, 21) && aarch64_bits(w, 15, 10) == 0 &&
           aarch64_bits(w, 23, 22) != 3 && set_flags)
    kind = subtract ? SUBS_REG : ADDS_REG;
  else if (aarch64_bits(w, 28, 23) == 0b100100 && aarch64_bits(w, 30, 29) == 3)
    kind = ANDS_IMM;
  else if (aarch64_bits(w, 28, 24) == 0b01010 && aarch64_bits(w, 30, 29) == 3 && !aarch64_bit(w, 21) &&
           aarch64_bits(w, 15, 10) == 0)
    kind = ANDS_REG;
  else
    return NONE;
  return (kind * 2 + sf) * 2 + (rd(w) != 31 ? 1 : 0);
}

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
    if (next.imm == block_pc) return nullptr;
    return FLAGS_AND_BRANCHES[(setter * 16 + condition) * 2 + LEAVES];
  }
  if (const unsigned first = alu_step_of(e), second = alu_step_of(next); first != NONE && second != NONE)
    return ALU_PAIRS[first * ALU_STEPS + second];
  if (const unsigned first = alu_step_of(e); first != NONE && branch_register(next))
    return ALU_AND_BRANCH_REGISTER[first];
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
