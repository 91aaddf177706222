// Fused pairs with a load: one handler for a load and the ALU step or flag setter after it, or for an ALU step
// and the load after it.
//
// The pair makes the load itself only when its bytes are in the flat region, the first test its own handler
// makes. Otherwise (a direct page, the memory core, a fault) and within a span of the run loop's slow paths,
// the load runs by its own handler from its own entry: a load that comes first, before anything of the pair
// has run; a load that comes second, after the ALU step before it has run. So the PC of a fault, the ticks and
// what the first instruction did are those of the word-by-word loop. Under memory-in-place the loads are
// class-handler entries and never fuse.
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

// The load at the pair's first entry, by its own handler, which goes on at the second entry.
template <unsigned Load>
u64 load_alone(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  return aarch64_fusable_load_handlers[Load](cpu, i, held);
}

// ---- The fused handlers ---------------------------------------------------------------------------------

// A load and the ALU step or flag setter after it, which may read what the load wrote (a byte code and the
// step to the next one, a table entry and its compare).
template <unsigned Load, typename Step>
u64 exec_load_and_step(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  const aarch64_decoded *second = i + 1;
  unsigned char *host;
  if (in_span(held) || !flat_load_bytes<Load>(cpu, i, host)) [[unlikely]] return load_alone<Load>(cpu, i, held);
  const aarch64_next after(second);
  load_from<Load>(cpu, i, host);
  Step::run(cpu, second);
  return after.run(cpu, held);
}

// An ALU step and the load after it, whose base or index may be what the step wrote (a jump table's ADR and
// the load of its entry).
template <typename Step, unsigned Load>
u64 exec_step_and_load(processor_state *cpu, const aarch64_decoded *i, s64 held) {
  const aarch64_decoded *second = i + 1;
  Step::run(cpu, i);
  unsigned char *host;
  if (in_span(held) || !flat_load_bytes<Load>(cpu, second, host)) [[unlikely]]
    return second->exec(cpu, second, held);
  const aarch64_next after(second);
  load_from<Load>(cpu, second, host);
  return after.run(cpu, held);
}

// ---- The handler tables ---------------------------------------------------------------------------------

template <unsigned I>
struct load_and_alu_form {
  static constexpr aarch64_exec_fn exec =
      exec_load_and_step<I / LOAD_PAIR_ALU_STEPS, alu_step<I % LOAD_PAIR_ALU_STEPS>>;
};
template <unsigned I>
struct alu_and_load_form {
  static constexpr aarch64_exec_fn exec =
      exec_step_and_load<alu_step<I / FUSABLE_LOAD_COUNT>, I % FUSABLE_LOAD_COUNT>;
};
template <unsigned I>
struct load_and_flags_form {
  static constexpr aarch64_exec_fn exec = exec_load_and_step<I / FLAG_STEPS, flag_step<I % FLAG_STEPS>>;
};
constexpr auto LOADS_AND_ALU = aarch64_handler_table<FUSABLE_LOAD_COUNT * LOAD_PAIR_ALU_STEPS, load_and_alu_form>;
constexpr auto ALUS_AND_LOADS = aarch64_handler_table<LOAD_PAIR_ALU_STEPS * FUSABLE_LOAD_COUNT, alu_and_load_form>;
constexpr auto LOADS_AND_FLAGS = aarch64_handler_table<FUSABLE_LOAD_COUNT * FLAG_STEPS, load_and_flags_form>;

// ---- Which entries fuse ---------------------------------------------------------------------------------

// The index in FUSABLE_LOADS of the load whose handler an entry has, or NONE.
unsigned fusable_load_of(const aarch64_decoded &e) {
  for (unsigned k = 0; k < FUSABLE_LOAD_COUNT; ++k)
    if (e.exec == aarch64_fusable_load_handlers[k]) return k;
  return NONE;
}

}  // namespace

aarch64_exec_fn aarch64_fused_load_pair(const aarch64_decoded &e, const aarch64_decoded &next) {
  if (const unsigned load = fusable_load_of(e); load != NONE) {
    if (const unsigned step = alu_step_of(next); step < LOAD_PAIR_ALU_STEPS)
      return LOADS_AND_ALU[load * LOAD_PAIR_ALU_STEPS + step];
    if (const unsigned setter = flag_step_of(next); setter != NONE) return LOADS_AND_FLAGS[load * FLAG_STEPS + setter];
    return nullptr;
  }
  if (const unsigned step = alu_step_of(e), load = fusable_load_of(next); step < LOAD_PAIR_ALU_STEPS && load != NONE)
    return ALUS_AND_LOADS[step * FUSABLE_LOAD_COUNT + load];
  return nullptr;
}
