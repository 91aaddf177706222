// Fused pairs with a load: one handler for a load and the ALU step, flag setter, branch or load after it, or
// for an ALU step and the load after it. A load of a D register pairs with the ALU step or load after it, which
// take nothing from it, and after an ALU step.
//
// The pair makes the load itself only when its bytes are in the flat region, the first test its own handler
// makes. Otherwise (a direct page, the memory core, a fault) and within a span of the run loop's slow paths,
// the load runs by its own handler from its own entry: a load that comes first, before anything of the pair
// has run; one that comes second, after the instruction before it has run. So the PC of a fault, the ticks and
// what the first instruction did are those of the word-by-word loop. Under memory-in-place the loads are
// class-handler entries and never fuse.
//
// Stores paired with ALU steps the same way (a store in the flat store region drops no block, since that region
// holds no decoded instruction) ran fewer handlers but slowed the byte-code kernel in paired runs, so they
// stay apart.
#include <cstring>
#include <type_traits>

#include "sim/aarch64/aarch64-decoded-fused.h"
#include "sim/aarch64/aarch64-decoded-load.h"

using namespace aarch64_decoded_ops;

namespace {

using s64 = std::int64_t;

// The ALU steps that pair with loads: those before the shifted logical operations and MUL, which compiled code
// rarely puts beside a load, so that the pairs' handlers stay few.
constexpr unsigned LOAD_PAIR_ALU_STEPS = 28;
static_assert(std::is_same_v<alu_step<LOAD_PAIR_ALU_STEPS - 1>, bitfield_step<true, UBFM>>);

// A load that a pair makes itself: its bytes in the flat region (false when its own handler must make it), the
// load from those bytes, and its own handler, which goes on at the entry after it.
template <unsigned Load>
struct load_access {
  static bool flat(processor_state *cpu, const aarch64_decoded *i, unsigned char *&host) {
    return flat_load_bytes<Load>(cpu, i, host);
  }
  // The same as the second of a pair, which hands it the value of its address register when Handed.
  template <bool Handed>
  static bool flat_after(processor_state *cpu, const aarch64_decoded *i, u64 handed, unsigned char *&host) {
    if constexpr (Handed) return flat_load_bytes_handed<Load>(cpu, i, handed, host);
    else return flat_load_bytes<Load>(cpu, i, host);
  }
  static void make(processor_state *cpu, const aarch64_decoded *i, unsigned char *host) {
    load_from<Load>(cpu, i, host);
  }
  static u64 alone(processor_state *cpu, const aarch64_decoded *i, s64 held) {
    return aarch64_fusable_load_handlers[Load](cpu, i, held);
  }
};

// ---- The fused handlers ---------------------------------------------------------------------------------

// A load and the ALU step or flag setter after it, which may read what the load wrote (a byte code and the
// step to the next one, a table entry and its compare).
template <typename Access, typename Step>
u64 exec_access_and_step(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  const aarch64_decoded *second = i + 1;
  unsigned char *host;
  if (in_span(held) || !Access::flat(cpu, i, host)) [[unlikely]] return Access::alone(cpu, i, held);
  const aarch64_next after(second);
  Access::make(cpu, i, host);
  Step::run(cpu, second);
  return after.run(cpu, held);
}

// An ALU step and the load after it, whose base or index may be what the step wrote (a jump table's ADR and
// the load of its entry; an index moved into place). When it is (Handed), the load takes it as the step left
// it in a host register.
template <typename Step, typename Access, bool Handed>
u64 exec_step_and_access(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  const aarch64_decoded *second = i + 1;
  const unsigned written = i->d;
  Step::run(cpu, i);
  unsigned char *host;
  if (in_span(held) || !Access::template flat_after<Handed>(cpu, second, slot(cpu, written), host)) [[unlikely]]
    return second->exec(cpu, second, held);
  const aarch64_next after(second);
  Access::make(cpu, second, host);
  return after.run(cpu, held);
}

// Two loads, the second of which may take its base or index from the first (an entry of a table of offsets
// and the element it leads to, a local found by a byte code's operand), as a host register when it does
// (Handed). A second load whose bytes are not in the flat region goes on by its own handler from its own
// entry, after the first has run.
template <unsigned First, unsigned Second, bool Handed>
u64 exec_load_and_load(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  using first = load_access<First>;
  using second_load = load_access<Second>;
  const aarch64_decoded *second = i + 1;
  const unsigned written = i->d;
  unsigned char *host;
  if (in_span(held) || !first::flat(cpu, i, host)) [[unlikely]] return first::alone(cpu, i, held);
  first::make(cpu, i, host);
  // Only a general register's value is handed: the data field of a vector load is not a general slot.
  u64 handed = 0;
  if constexpr (Handed) handed = slot(cpu, written);
  if (!second_load::template flat_after<Handed>(cpu, second, handed, host)) [[unlikely]]
    return second->exec(cpu, second, held);
  const aarch64_next after(second);
  second_load::make(cpu, second, host);
  return after.run(cpu, held);
}

// A load and the CBZ or CBNZ after it, which mostly tests what it read (the next node of a list, the end of a
// string): then (Handed) the test takes the value from a host register, so that a mispredicted branch is found
// out as soon as the load is done.
template <unsigned Load, bool Is64, bool NonZero, bool Handed, branch_state State>
u64 exec_load_and_compare_branch(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  using load = load_access<Load>;
  const aarch64_decoded *branch = i + 1;
  const unsigned tested = Handed ? i->d : branch->n;
  unsigned char *host;
  if (in_span(held) || !load::flat(cpu, i, host)) [[unlikely]] return load::alone(cpu, i, held);
  const aarch64_next after(branch);
  load::make(cpu, i, host);
  const u64 value = Is64 ? slot(cpu, tested) : static_cast<u32>(slot(cpu, tested));
  if ((value != 0) != NonZero) return after.run(cpu, held);
  if constexpr (State == KEPT) return aarch64_leave_to_kept_block(cpu, branch, held);
  else
    return leave_and_keep(cpu, i, held, exec_load_and_compare_branch<Load, Is64, NonZero, Handed, KEPT>,
                          aarch64_kept_compare_branch, unsigned{Is64} * 2 + unsigned{NonZero});
}

// A load and the BR or RET after it that takes what it read (a handler from a dispatch table, a return address
// from the stack), which goes to the block at the register's address as the branch's own handler does (and
// leaves to the class handlers from its own entry); when it takes what the load read (Handed), from a host
// register.
template <unsigned Load, bool Handed>
u64 exec_load_and_branch_register(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  using load = load_access<Load>;
  const aarch64_decoded *branch = i + 1;
  const unsigned target = Handed ? i->d : branch->n;
  unsigned char *host;
  if (in_span(held) || !load::flat(cpu, i, host)) [[unlikely]] return load::alone(cpu, i, held);
  load::make(cpu, i, host);
  return aarch64_branch_to(cpu, branch, slot(cpu, target), held);
}

// ---- A jump table's dispatch ----------------------------------------------------------------------------
//
// A switch compiled to a jump table ends its block with the ADR of the table's base, the load of the case's entry
// (a byte, or a signed word, of offsets), the ADD that scales the entry onto the base, often one more step (an
// interpreter's next byte-code index), and the BR to the sum, mostly after the bounds check of the case (a CMP of
// an immediate and the B.HI to the default), and often after the load of the value switched on (an interpreter's
// byte code) and the MOV of that load's index into place, which an ADD (a count of the byte codes run) may come
// before: an interpreter runs the six to ten of them for every byte code. One handler runs them all, passing the
// index, the value, the base, the entry and the sum on in host registers, so that the jump to the case's block,
// which a host can seldom predict, waits for no value read back from the register file; the B.HI taken goes on by
// its own handler, and the BR goes to the case's block, by its index alone when the dispatch has kept it (see
// aarch64_dispatch_targets), else as its own handler does. A load whose bytes are not in the flat region runs by
// its own handler from its own entry, after what came before it, and the run goes on entry by entry from there.

// The loads of a table's entry: LDRB with an X or a W index, LDRSW with a scaled index (indexes in
// FUSABLE_LOADS).
constexpr unsigned JUMP_TABLE_LOADS[] = {1, 2, 13};
static_assert(FUSABLE_LOADS[1].size == 1 && FUSABLE_LOADS[1].mode == addressing::index_x);
static_assert(FUSABLE_LOADS[2].size == 1 && FUSABLE_LOADS[2].mode == addressing::index_uxtw);
static_assert(FUSABLE_LOADS[13].kind == transfer::load_sx64 && FUSABLE_LOADS[13].mode == addressing::index_x_scaled);
// The ADD of base and entry: shifted left (the byte entries count words; a holds the amount), or not. `sum` is
// what the step writes.
struct shifted_add {
  using step = add_sub_shifted_step<true, false, false, 0>;
  static u64 sum(u64 base, u64 entry, const aarch64_decoded *add) { return base + (entry << add->a); }
};
struct plain_add {
  using step = add_sub_register_step<true, false, false, false>;
  static u64 sum(u64 base, u64 entry, const aarch64_decoded *) { return base + entry; }
};
using jump_table_adds = std::tuple<shifted_add, plain_add>;
using jump_table_add_steps = std::tuple<shifted_add::step, plain_add::step>;

// A load of the dispatch (of the value switched on, or of the table's entry), which answers what it wrote.
template <unsigned Load>
u64 load_entry(processor_state *cpu, const aarch64_decoded *entry, const unsigned char *host) {
  constexpr fusable_load l = FUSABLE_LOADS[Load];
  load_from<Load>(cpu, entry, host);
  element<l.size> e;
  std::memcpy(e.bytes, host, l.size);
  return l.kind == transfer::load_sx64 ? static_cast<u64>(signed_value(e)) : unsigned_value(e);
}
// The steps that may stand between the ADD and the BR; the dispatch forms have one of them or none.
using dispatch_steps = std::tuple<add_sub_immediate_step<true, false, false, false>,
                                  add_sub_immediate_step<false, false, false, false>, move_register_step<true>,
                                  move_register_step<false>>;
struct no_step {
  static void run(processor_state *, const aarch64_decoded *) {}
};
template <unsigned I>
using dispatch_step = std::tuple_element_t<I, decltype(std::tuple_cat(std::tuple<no_step>{}, dispatch_steps{}))>;
constexpr unsigned DISPATCH_STEPS = std::tuple_size_v<dispatch_steps> + 1;

// What comes before the dispatch: the bounds check, a CMP of a W or X register with an immediate (its index in
// flag_steps); the load of the value it checks (its index in FUSABLE_LOADS: LDR W with a scaled index, LDRB with
// an X index or an offset); the MOV of the load's address register (a loop's byte-code index copied into
// place); and before the MOV, an ADD of 64 bits (its index in dispatch_steps_before: an interpreter's count of
// byte codes run, or another loop counter stepped at the dispatch); each or none. The CMP and the dispatch's load
// take the value from the load, the load its address register from the MOV.
struct switch_prefix {
  unsigned before;
  bool move;
  unsigned value_load, check;
};
using dispatch_steps_before =
    std::tuple<add_sub_immediate_step<true, false, false, false>, add_sub_register_step<true, false, false, false>>;
constexpr switch_prefix SWITCH_PREFIXES[] = {
    {NONE, false, NONE, NONE}, {NONE, false, NONE, 5}, {NONE, false, NONE, 7}, {NONE, false, 7, 5},
    {NONE, false, 1, 5},       {NONE, false, 0, 5},    {NONE, true, 7, 5},     {NONE, true, 1, 5},
    {0, true, 7, 5},           {1, true, 7, 5},        {0, true, 1, 5},        {1, true, 1, 5}};
static_assert(std::is_same_v<flag_step<5>, add_sub_immediate_step<false, true, true, true>>);
static_assert(std::is_same_v<flag_step<7>, add_sub_immediate_step<true, true, true, true>>);
static_assert(FUSABLE_LOADS[7].size == 4 && FUSABLE_LOADS[7].mode == addressing::index_x_scaled);
static_assert(FUSABLE_LOADS[0].size == 1 && FUSABLE_LOADS[0].mode == addressing::offset);
constexpr unsigned B_HI = 8;  // the condition of the branch to the default

// Where the slots of a dispatch's kept blocks point before they keep one: an entry (after its header) whose
// handler no slot holds.
constexpr aarch64_decoded NO_KEPT_TARGET[2] = {{0, nullptr, 0, 0, 0, 0, 0, 0},
                                               {AARCH64_RUN_GENERIC, aarch64_exec_dropped_block, 0, 0, 0, 0, 0, 0}};

// The dispatch's kept blocks, given to it emptied when it has none.
aarch64_dispatch_targets &kept_targets(aarch64_run_cache &cache, const aarch64_decoded *branch) {
  if (branch->imm != 0) return *reinterpret_cast<aarch64_dispatch_targets *>(static_cast<std::uintptr_t>(branch->imm));
  aarch64_dispatch_targets &kept = cache.dispatch_targets[cache.dispatch_targets_given++ % AARCH64_DISPATCH_SITES];
  for (unsigned k = 0; k < AARCH64_DISPATCH_TARGETS; ++k) kept.first[k] = &NO_KEPT_TARGET[1], kept.exec[k] = nullptr;
  const_cast<aarch64_decoded &>(*branch).imm = reinterpret_cast<std::uintptr_t>(&kept);
  return kept;
}

// A dispatch whose case has no kept block (or another than the sum's): it goes to the block at the sum as the
// BR's own handler does, and keeps that block for the case when the cache holds it. It runs once per case and
// block, out of line.
__attribute__((noinline)) u64 dispatch_and_keep(processor_state *cpu, const aarch64_decoded *branch, u64 index,
                                                u64 target, s64 held) {
  aarch64_run_cache &cache = *cpu->run_cache;
  const aarch64_block &block = *aarch64_block_slot(cache.blocks, target);
  if (block.pc == target && !cache.mode.trace_points) {
    aarch64_dispatch_targets &kept = kept_targets(cache, branch);
    kept.first[index % AARCH64_DISPATCH_TARGETS] = block.first;
    kept.exec[index % AARCH64_DISPATCH_TARGETS] = block.first->exec;
  }
  return aarch64_branch_to(cpu, branch, target, held);
}

// The jump of a dispatch to the block of the case at `index`, whose entry in the table gave `target`: to the
// kept block, by the handler kept with it, when it is still the block at the target and the countdown covers
// it, as the lookup would find it.
inline u64 run_dispatched(processor_state *cpu, const aarch64_decoded *branch, u64 index, u64 target, s64 held) {
  const auto *kept = reinterpret_cast<const aarch64_dispatch_targets *>(static_cast<std::uintptr_t>(branch->imm));
  if (kept != nullptr) [[likely]] {
    const aarch64_exec_fn exec = kept->exec[index % AARCH64_DISPATCH_TARGETS];
    const aarch64_decoded *first = kept->first[index % AARCH64_DISPATCH_TARGETS];
    const auto length = static_cast<s64>(first[-1].imm);
    if (first->pc == target && first->exec == exec && held >= length) [[likely]]
      return exec(cpu, first, held - length);
  }
  return dispatch_and_keep(cpu, branch, index, target, held);
}

template <unsigned Prefix, unsigned Load, typename Add, typename Step>
u64 exec_jump_table(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  constexpr switch_prefix prefix = SWITCH_PREFIXES[Prefix];
  unsigned char *host;
  u64 moved = 0, value = 0;
  if constexpr (prefix.before != NONE) {
    std::tuple_element_t<prefix.before, dispatch_steps_before>::run(cpu, i);
    ++i;
    if (in_span(held)) [[unlikely]] return i->exec(cpu, i, held);
  }
  if constexpr (prefix.move) {
    moved = slot(cpu, i->m);
    slot(cpu, i->d) = moved;
    ++i;
    if (in_span(held)) [[unlikely]] return i->exec(cpu, i, held);
  }
  if constexpr (prefix.value_load != NONE) {
    using value_load = load_access<prefix.value_load>;
    if (in_span(held) || !value_load::template flat_after<prefix.move>(cpu, i, moved, host)) [[unlikely]]
      return value_load::alone(cpu, i, held);
    value = load_entry<prefix.value_load>(cpu, i, host);
    i += 1;
  }
  if constexpr (prefix.check != NONE) {
    const aarch64_decoded *check = i + 1;
    if constexpr (prefix.value_load != NONE) flag_step<prefix.check>::run(cpu, i, n_handed{value});
    else flag_step<prefix.check>::run(cpu, i);
    if (in_span(held) || holds_after_subtraction<B_HI>(cpu)) [[unlikely]] return check->exec(cpu, check, held);
    i += 2;
  }
  using load = load_access<Load>;
  constexpr bool has_step = !std::is_same_v<Step, no_step>;
  const aarch64_decoded *entry = i + 1, *add = i + 2, *branch = i + (has_step ? 4 : 3);
  constant_step::run(cpu, i);
  if (in_span(held) || !load::template flat_after<prefix.value_load != NONE>(cpu, entry, value, host)) [[unlikely]]
    return entry->exec(cpu, entry, held);
  const u64 index = prefix.value_load != NONE ? value : slot(cpu, entry->m);
  const u64 target = Add::sum(i->imm, load_entry<Load>(cpu, entry, host), add);
  slot(cpu, add->d) = target;
  if constexpr (has_step) Step::run(cpu, i + 3);
  return run_dispatched(cpu, branch, index, target, held);
}

// Index: (prefix, load, add, step).
constexpr unsigned DISPATCH_FORMS = std::size(JUMP_TABLE_LOADS) * 2 * DISPATCH_STEPS;
template <unsigned I>
struct jump_table_form {
  static constexpr aarch64_exec_fn exec =
      exec_jump_table<I / DISPATCH_FORMS, JUMP_TABLE_LOADS[I % DISPATCH_FORMS / (2 * DISPATCH_STEPS)],
                      std::tuple_element_t<I / DISPATCH_STEPS % 2, jump_table_adds>,
                      dispatch_step<I % DISPATCH_STEPS>>;
};
constexpr auto JUMP_TABLES = aarch64_handler_table<std::size(SWITCH_PREFIXES) * DISPATCH_FORMS, jump_table_form>;

// ---- The handler tables ---------------------------------------------------------------------------------

template <unsigned I>
struct load_and_alu_form {
  static constexpr aarch64_exec_fn exec =
      exec_access_and_step<load_access<I / LOAD_PAIR_ALU_STEPS>, alu_step<I % LOAD_PAIR_ALU_STEPS>>;
};
// Index: (step, load, handed).
template <unsigned I>
struct alu_and_load_form {
  static constexpr aarch64_exec_fn exec = exec_step_and_access<alu_step<I / (FUSABLE_LOAD_COUNT * 2)>,
                                                               load_access<I / 2 % FUSABLE_LOAD_COUNT>, I % 2 != 0>;
};
template <unsigned I>
struct load_and_flags_form {
  static constexpr aarch64_exec_fn exec = exec_access_and_step<load_access<I / FLAG_STEPS>, flag_step<I % FLAG_STEPS>>;
};
// Index: (first load, second load, handed).
template <unsigned I>
struct load_and_load_form {
  static constexpr aarch64_exec_fn exec =
      exec_load_and_load<I / (FUSABLE_LOAD_COUNT * 2), I / 2 % FUSABLE_LOAD_COUNT, I % 2 != 0>;
};
// Index: (load, sf:op of the branch, handed, state).
template <unsigned I>
struct load_and_compare_branch_form {
  static constexpr aarch64_exec_fn exec =
      exec_load_and_compare_branch<I / (8 * BRANCH_STATES), aarch64_index_bit(I / BRANCH_STATES, 2),
                                   aarch64_index_bit(I / BRANCH_STATES, 1), aarch64_index_bit(I / BRANCH_STATES, 0),
                                   branch_state{I % BRANCH_STATES}>;
};
// Index: (load, handed).
template <unsigned I>
struct load_and_branch_register_form {
  static constexpr aarch64_exec_fn exec = exec_load_and_branch_register<I / 2, I % 2 != 0>;
};
constexpr auto LOADS_AND_ALU = aarch64_handler_table<FUSABLE_LOAD_COUNT * LOAD_PAIR_ALU_STEPS, load_and_alu_form>;
constexpr auto ALUS_AND_LOADS =
    aarch64_handler_table<LOAD_PAIR_ALU_STEPS * FUSABLE_LOAD_COUNT * 2, alu_and_load_form>;
// The flag setters and branches after a load pair with the loads of general registers alone.
constexpr auto LOADS_AND_FLAGS = aarch64_handler_table<GENERAL_LOAD_COUNT * FLAG_STEPS, load_and_flags_form>;
constexpr auto LOADS_AND_LOADS =
    aarch64_handler_table<FUSABLE_LOAD_COUNT * FUSABLE_LOAD_COUNT * 2, load_and_load_form>;
constexpr auto LOADS_AND_COMPARE_BRANCHES =
    aarch64_handler_table<GENERAL_LOAD_COUNT * 8 * BRANCH_STATES, load_and_compare_branch_form>;
constexpr auto LOADS_AND_BRANCH_REGISTER =
    aarch64_handler_table<GENERAL_LOAD_COUNT * 2, load_and_branch_register_form>;

// ---- Which entries fuse ---------------------------------------------------------------------------------

// The index in a table of access handlers of the one an entry has, or NONE.
template <std::size_t N>
unsigned access_of(const aarch64_decoded &e, const std::array<aarch64_exec_fn, N> &handlers) {
  for (unsigned k = 0; k < N; ++k)
    if (e.exec == handlers[k]) return k;
  return NONE;
}
unsigned fusable_load_of(const aarch64_decoded &e) { return access_of(e, aarch64_fusable_load_handlers); }

// The pairs of a load and what follows it: a load of a vector register with an ALU step or a load alone, which
// takes nothing from it.
aarch64_exec_fn load_first(unsigned load, const aarch64_decoded &e, const aarch64_decoded &next) {
  if (const unsigned step = alu_step_of(next); step < LOAD_PAIR_ALU_STEPS)
    return LOADS_AND_ALU[load * LOAD_PAIR_ALU_STEPS + step];
  if (load >= GENERAL_LOAD_COUNT) {
    const unsigned second = fusable_load_of(next);
    return second != NONE ? LOADS_AND_LOADS[(load * FUSABLE_LOAD_COUNT + second) * 2] : nullptr;
  }
  if (const unsigned setter = flag_step_of(next); setter != NONE) return LOADS_AND_FLAGS[load * FLAG_STEPS + setter];
  if (const unsigned form = compare_branch_form(next); form != NONE)
    return LOADS_AND_COMPARE_BRANCHES[((load * 4 + form) * 2 + (next.n == e.d)) * BRANCH_STATES + LEAVES];
  if (branch_register(next)) return LOADS_AND_BRANCH_REGISTER[load * 2 + (next.n == e.d)];
  if (const unsigned second = fusable_load_of(next); second != NONE)
    return LOADS_AND_LOADS[(load * FUSABLE_LOAD_COUNT + second) * 2 + takes_handed(second, next, e.d)];
  return nullptr;
}

// The pairs of an ALU step and the load after it.
aarch64_exec_fn step_first(unsigned step, const aarch64_decoded &e, const aarch64_decoded &next) {
  if (const unsigned load = fusable_load_of(next); load != NONE && step < LOAD_PAIR_ALU_STEPS)
    return ALUS_AND_LOADS[(step * FUSABLE_LOAD_COUNT + load) * 2 + takes_handed(load, next, e.d)];
  return nullptr;
}

// The form (its index among a prefix's forms) of a jump table's dispatch that starts at `adr` and ends at
// `branch`, with `step` between the ADD and the BR (or none), or NONE. The ADD adds the entry to the base from
// the ADR (which the load does not overwrite), and the BR takes the sum (which the step does not overwrite).
unsigned jump_table_form_of(const aarch64_decoded *adr, const aarch64_decoded *step, const aarch64_decoded &branch) {
  const aarch64_decoded &entry = adr[1], &add = adr[2];
  if (adr->exec != exec_step<constant_step> || !branch_register(branch)) return NONE;
  const unsigned entry_form = fusable_load_of(entry);
  unsigned load = 0;
  while (load < std::size(JUMP_TABLE_LOADS) && entry_form != JUMP_TABLE_LOADS[load]) ++load;
  const unsigned sum = step_of<jump_table_add_steps>(add);
  const unsigned between = step == nullptr ? 0 : step_of<dispatch_steps>(*step) + 1;  // NONE + 1 is 0
  if (load == std::size(JUMP_TABLE_LOADS) || sum == NONE || (step != nullptr && between == 0)) return NONE;
  if (add.n != adr->d || entry.d == adr->d || add.m != entry.d || branch.n != add.d) return NONE;
  if (step != nullptr && step->d == add.d) return NONE;
  return (load * 2 + sum) * DISPATCH_STEPS + between;
}

// The prefix (its index in SWITCH_PREFIXES) before the dispatch at entry `adr` of the block from `first`, and the
// entry it starts at: a CMP and B.HI, with the load before them when the CMP and the dispatch's load take what it
// wrote (and the ADR does not overwrite it), and the MOV before the load when the load takes what it wrote; the
// longest found; index 0 and `adr` when there is none.
struct found_prefix {
  unsigned index, start;
};
found_prefix switch_prefix_of(const aarch64_decoded *first, unsigned adr) {
  if (adr < 2) return {0, adr};
  const aarch64_decoded &cmp = first[adr - 2], &b_hi = first[adr - 1], &entry = first[adr + 1];
  if (condition_of(b_hi) != B_HI) return {0, adr};
  const unsigned setter = flag_step_of(cmp);
  const aarch64_decoded *value = adr >= 3 ? &first[adr - 3] : nullptr;
  const unsigned value_form = value != nullptr ? fusable_load_of(*value) : NONE;
  const aarch64_decoded *move = adr >= 4 ? &first[adr - 4] : nullptr;
  const bool moves = move != nullptr && value_form != NONE && move->exec == exec_step<move_register_step<true>> &&
                     takes_handed(value_form, *value, move->d);
  const unsigned before = moves && adr >= 5 ? step_of<dispatch_steps_before>(first[adr - 5]) : NONE;
  found_prefix found{0, adr};
  for (unsigned k = 1; k < std::size(SWITCH_PREFIXES); ++k) {
    const switch_prefix p = SWITCH_PREFIXES[k];
    if (p.check != setter) continue;
    if (p.value_load == NONE) {
      if (found.index == 0) found = {k, adr - 2};
    } else if (value_form == p.value_load && cmp.n == value->d && first[adr].d != value->d &&
               takes_handed(fusable_load_of(entry), entry, value->d) && (!p.move || moves) &&
               (p.before == NONE || p.before == before)) {
      found = {k, adr - (p.move ? 4 : 3) - (p.before != NONE)};
    }
  }
  return found;
}

}  // namespace

aarch64_fused_dispatch aarch64_fused_jump_table(const aarch64_decoded *first, unsigned length) {
  if (length < 4) return {length, nullptr};
  const aarch64_decoded &branch = first[length - 1];
  unsigned start = length, form = NONE;
  if (length >= 5) form = jump_table_form_of(&first[length - 5], &first[length - 2], branch), start = length - 5;
  if (form == NONE) form = jump_table_form_of(&first[length - 4], nullptr, branch), start = length - 4;
  if (form == NONE) return {length, nullptr};
  const found_prefix prefix = switch_prefix_of(first, start);
  return {prefix.start, JUMP_TABLES[prefix.index * DISPATCH_FORMS + form]};
}

aarch64_exec_fn aarch64_fused_load_pair(const aarch64_decoded &e, const aarch64_decoded &next) {
  if (const unsigned load = fusable_load_of(e); load != NONE) return load_first(load, e, next);
  if (const unsigned step = alu_step_of(e); step != NONE) return step_first(step, e, next);
  return nullptr;
}
