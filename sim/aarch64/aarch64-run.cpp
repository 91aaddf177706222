// The AArch64 run loops (pre-decoded, and word by word under traces), class dispatch, the instruction reports and reset.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <limits>

#include "sim/aarch64/aarch64-decode-forms.h"
#include "sim/aarch64/aarch64-decoded.h"
#include "sim/aarch64/aarch64-internal.h"
#include "sim/aarch64/aarch64-trace-line.h"
#include "sim/common/sim-core.h"
#include "sim/common/sim-endian.h"
#include "sim/common/sim-engine.h"
#include "sim/common/sim-events.h"
#include "sim/common/sim-io.h"
#include "sim/common/sim-trace-buffer.h"
#include "sim/common/sim-trace.h"
#include "support/alloc.h"

std::uint64_t aarch64_logical_immediates[8192];

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// Instructions are little-endian words whatever the data byte order. A fetch
// that does not deliver all four bytes reports the address as the core does
// for unmapped data and stops the run: nothing executes from bytes never read.
u32 fetch_instruction(simulator_state *sd, processor_state *cpu) {
  const sim_address address = static_cast<sim_address>(cpu->arch.pc);
  u32 word;
  if (sim_core_fetch_4(sd, cpu, address, &word) != 4)
    sim_core_signal(sd, cpu, address, READ_MAP, 4, address, READ_TRANSFER, CORE_UNMAPPED_SIGNAL);
  return sim_endian_little_to_host_4(word);
}

// Class 0000 holds the simulator's own pseudo-instructions.
void pseudo_instruction(processor_state *cpu) {
  const u32 w = cpu->arch.instr;
  if (w == 0xE0000000u) {
    if (aarch64_tracing(cpu, TRACE_EVENTS)) aarch64_trace(cpu, TRACE_EVENTS, " Pseudo Halt Instruction");
    aarch64_halt(cpu, sim_stopped, SIMSIG_TRAP);
  }
  if (w >= 0xC0000000u && w <= 0xC000FFFFu) {
    if (aarch64_tracing(cpu, TRACE_EVENTS)) aarch64_trace(cpu, TRACE_EVENTS, " Callout");
    aarch64_halt(cpu, sim_stopped, SIMSIG_ABRT);
  }
  if (w >= 0xA0000000u && w <= 0xA0007FFFu) {
    if (aarch64_tracing(cpu, TRACE_EVENTS))
      aarch64_trace(cpu, TRACE_EVENTS, "Notify Insn encountered, type = 0x%x", w & 0x7fff);
    return;
  }
  aarch64_halt_unallocated(cpu);
}

void unallocated_class(processor_state *cpu) { aarch64_halt_unallocated(cpu); }

using class_handler = void (*)(processor_state *);

// One row per value of instruction bits 28:25.
constexpr class_handler CLASS_HANDLERS[16] = {
    pseudo_instruction,          // 0000
    unallocated_class,           // 0001
    unallocated_class,           // 0010
    unallocated_class,           // 0011
    aarch64_exec_load_store,     // 0100
    aarch64_exec_data_register,  // 0101
    aarch64_exec_load_store,     // 0110
    aarch64_exec_simd,           // 0111
    aarch64_exec_data_immediate, // 1000
    aarch64_exec_data_immediate, // 1001
    aarch64_exec_branch_system,  // 1010
    aarch64_exec_branch_system,  // 1011
    aarch64_exec_load_store,     // 1100
    aarch64_exec_data_register,  // 1101
    aarch64_exec_load_store,     // 1110
    aarch64_exec_scalar_fp,      // 1111
};

// Bits N:immr:imms decoded as the architecture's DecodeBitMasks immediate.
u64 decode_logical_immediate(unsigned index) {
  const unsigned n = (index >> 12) & 1, immr = (index >> 6) & 0x3f, imms = index & 0x3f;
  unsigned esize = 64;
  if (!n) {
    if ((imms & 0x20) == 0) esize = 32;
    else if ((imms & 0x10) == 0) esize = 16;
    else if ((imms & 0x08) == 0) esize = 8;
    else if ((imms & 0x04) == 0) esize = 4;
    else if ((imms & 0x02) == 0) esize = 2;
    else return 0;
  }
  const unsigned s = imms & (esize - 1), r = immr & (esize - 1);
  if (s == esize - 1) return 0;
  const u64 element_mask = esize == 64 ? ~u64{0} : (u64{1} << esize) - 1;
  u64 element = (u64{1} << (s + 1)) - 1;
  if (r != 0) element = ((element >> r) | (element << (esize - r))) & element_mask;
  u64 value = 0;
  for (unsigned shift = 0; shift < 64; shift += esize) value |= element << shift;
  return value;
}

}  // namespace

void aarch64_build_logical_immediates() {
  for (unsigned index = 0; index < 8192; ++index) aarch64_logical_immediates[index] = decode_logical_immediate(index);
}

void aarch64_trace(processor_state *cpu, int kind, const char *format, ...) {
  std::va_list ap;
  va_start(ap, format);
  sim_trace_vline(CPU_STATE(cpu), cpu, kind, format, ap);
  va_end(ap);
}

void aarch64_halt(processor_state *cpu, stop_reason reason, int signal) {
  sim_halt(CPU_STATE(cpu), cpu, nullptr, static_cast<sim_address>(cpu->arch.pc), reason, signal);
}

void aarch64_halt_unallocated(processor_state *cpu, unsigned line) {
  if (aarch64_tracing(cpu, TRACE_DISASM))
    sim_trace_disassemble(CPU_STATE(cpu), cpu, static_cast<sim_address>(cpu->arch.pc));
  if (aarch64_tracing(cpu, TRACE_INSN))
    aarch64_trace(cpu, TRACE_INSN, "Unallocated instruction detected at sim line %d, exe addr %llx",
                  static_cast<int>(line), static_cast<unsigned long long>(cpu->arch.pc));
  aarch64_halt(cpu, sim_stopped, SIMSIG_ILL);
}

void aarch64_halt_unimplemented(processor_state *cpu, unsigned line) {
  if (aarch64_tracing(cpu, TRACE_DISASM))
    sim_trace_disassemble(CPU_STATE(cpu), cpu, static_cast<sim_address>(cpu->arch.pc));
  if (aarch64_tracing(cpu, TRACE_INSN))
    aarch64_trace(cpu, TRACE_INSN, "Unimplemented instruction detected at sim line %d, exe addr %llx",
                  static_cast<int>(line), static_cast<unsigned long long>(cpu->arch.pc));
  if (!trace_any_p(cpu))
    sim_io_error_printf(CPU_STATE(cpu), "SIM Error: Unimplemented instruction: %#08x\n", cpu->arch.instr);
  aarch64_halt(cpu, sim_stopped, SIMSIG_ABRT);
}

// "emulated at line %d", made by hand: the decode trace prints it for every instruction.
void aarch64_decode_trace_report(processor_state *cpu, unsigned line) {
  aarch64_trace_line text;
  text.add("emulated at line ");
  text.decimal(line);
  text.print(cpu, TRACE_DECODE);
}

void aarch64_cpu_reset(processor_state *cpu, std::uint64_t entry) {
  const u64 stack_top = aarch64_stack_start(cpu);
  aarch64_gpr_write(cpu, AARCH64_SP_REGNUM, AARCH64_R31_IS_SP, stack_top);
  aarch64_gpr_write(cpu, AARCH64_FP_REGNUM, AARCH64_R31_IS_SP, stack_top);
  aarch64_gpr_write(cpu, AARCH64_LR_REGNUM, AARCH64_R31_IS_SP, AARCH64_TOP_LEVEL_RETURN);
  aarch64_next_pc_write(cpu, entry);
  aarch64_pc_advance(cpu);
  aarch64_build_logical_immediates();
}

namespace {

// The instruction trace line " pc = %llx instr = %08x", formatted by hand: a traced run prints it for every
// instruction.
void trace_instruction(processor_state *cpu, std::uint64_t pc, std::uint32_t word) {
  char text[48];
  char *end = text;
  std::memcpy(end, " pc = ", 6);
  end = trace_format_hex(end + 6, pc);
  std::memcpy(end, " instr = ", 9);
  end = trace_format_hex(end + 9, word, 8);
  sim_trace_text_line(CPU_STATE(cpu), cpu, TRACE_INSN, text, static_cast<std::size_t>(end - text));
}

// The disassembly line of a decoded entry, from the text kept with it; the text is made the first time.
void trace_kept_disassembly(processor_state *cpu, const aarch64_decoded *insn, std::size_t index) {
  simulator_state *sd = CPU_STATE(cpu);
  aarch64_traced_entries &traced = *cpu->run_cache->traced;
  if (traced.text_length[index] == AARCH64_NO_TEXT) {
    char text[256];
    const std::size_t length = sim_trace_disassembly_text(sd, cpu, static_cast<sim_address>(insn->pc), text, sizeof text);
    if (length == SIM_TRACE_TEXT_OVERFLOW) return sim_trace_disassemble(sd, cpu, static_cast<sim_address>(insn->pc));
    if (traced.text_capacity - traced.text_used < length) {
      traced.text_capacity = std::max<std::size_t>(2 * traced.text_capacity, 1u << 16);
      traced.text = static_cast<char *>(realloc_or_die(traced.text, traced.text_capacity));
    }
    std::memcpy(traced.text + traced.text_used, text, length);
    traced.text_offset[index] = static_cast<std::uint32_t>(traced.text_used);
    traced.text_length[index] = static_cast<std::uint16_t>(length);
    traced.text_used += length;
  }
  sim_trace_text_line(sd, cpu, TRACE_DISASM, traced.text + traced.text_offset[index], traced.text_length[index]);
}

constexpr std::size_t NO_ENTRY = ~std::size_t{0};

// The lines printed before an instruction runs: under --trace-linenum every line of the instruction starts
// with its address, source line and function; then the instruction and its disassembly. A decoded entry
// (`index` not NO_ENTRY) keeps its disassembly text.
void trace_before_instruction(simulator_state *sd, processor_state *cpu, std::uint64_t pc, std::uint32_t word,
                              const aarch64_decoded *insn = nullptr, std::size_t index = NO_ENTRY) {
  if (aarch64_tracing(cpu, TRACE_LINENUM_IDX))
    sim_trace_prefix(sd, cpu, pc, static_cast<sim_address>(pc), 1, nullptr, 0, "%s", "");
  if (aarch64_tracing(cpu, TRACE_INSN)) trace_instruction(cpu, pc, word);
  if (!aarch64_tracing(cpu, TRACE_DISASM)) return;
  if (index != NO_ENTRY)
    trace_kept_disassembly(cpu, insn, index);
  else
    sim_trace_disassemble(sd, cpu, static_cast<sim_address>(pc));
}

// The loop that fetches and decodes every word: it runs while a trace that the blocks cannot print is on,
// whose lines it prints as it goes, and where the memory map does not let decoded words be kept.
void run_word_by_word(simulator_state *sd, processor_state *cpu) {
  while (cpu->arch.pc != AARCH64_TOP_LEVEL_RETURN) {
    aarch64_next_pc_write(cpu, cpu->arch.pc + 4);
    cpu->arch.instr = fetch_instruction(sd, cpu);
    if (trace_any_p(cpu)) trace_before_instruction(sd, cpu, cpu->arch.pc, cpu->arch.instr);
    CLASS_HANDLERS[aarch64_bits(cpu->arch.instr, 28, 25)](cpu);
    aarch64_pc_advance(cpu);
    if (sim_events_count_tick(sd)) {
      sim_events_run_pending(sd);
      if (sim_halt_requested(sd)) return;
    }
  }
  // The entry function returned to the marker: W0 is the exit status.
  aarch64_halt(cpu, sim_exited, aarch64_gpr_read_s32(cpu, 0, AARCH64_R31_IS_ZR));
}

// Under the decode and register traces, the word-by-word loop with the words taken from the blocks of the run
// cache, and the disassembly texts kept with them, instead of a fetch through the memory core for each: the
// blocks hold the words of plain RAM, and a store into one drops the blocks that hold it. Words the blocks
// cannot hold are fetched as the word-by-word loop fetches them.
class cached_words {
 public:
  explicit cached_words(processor_state *cpu) : cpu_(cpu), cache_(*cpu->run_cache) {}

  // The entry of the word at `pc`, or null.
  const aarch64_decoded *at(std::uint64_t pc) {
    if (block_.first != nullptr && index_ + 1 < block_.length && block_.first[index_ + 1].pc == pc &&
        aarch64_block_current(cache_, block_))
      return &block_.first[++index_];
    const aarch64_block *block = aarch64_block_slot(cache_.blocks, pc);
    if (block->pc != pc && cache_.code_cacheable) block = aarch64_run_cache_build_block(cpu_, pc);
    if (block == nullptr || block->pc != pc) {
      block_ = {};
      return nullptr;
    }
    block_ = *block;
    index_ = 0;
    return block_.first;
  }

  std::size_t index_of(const aarch64_decoded *entry) const {
    return entry != nullptr ? static_cast<std::size_t>(entry - cache_.entries) : NO_ENTRY;
  }

 private:
  processor_state *cpu_;
  aarch64_run_cache &cache_;
  aarch64_block block_{};
  unsigned index_ = 0;
};

void run_cached_words(simulator_state *sd, processor_state *cpu) {
  cached_words words(cpu);
  aarch64_run_cache &cache = *cpu->run_cache;
  while (cpu->arch.pc != AARCH64_TOP_LEVEL_RETURN) {
    const std::uint64_t pc = cpu->arch.pc;
    // The next PC is the PC between instructions, so the sequential next PC is no change of flow for the
    // register trace to report; only a PC set apart from it goes through the reporting write.
    if (cpu->arch.next_pc == pc)
      cpu->arch.next_pc = pc + 4;
    else
      aarch64_next_pc_write(cpu, pc + 4);
    const aarch64_decoded *entry = words.at(pc);
    cpu->arch.instr = entry != nullptr ? entry->word : fetch_instruction(sd, cpu);
    if (trace_any_p(cpu)) trace_before_instruction(sd, cpu, pc, cpu->arch.instr, entry, words.index_of(entry));
    CLASS_HANDLERS[aarch64_bits(cpu->arch.instr, 28, 25)](cpu);
    aarch64_pc_advance(cpu);
    if (sim_events_count_tick(sd)) {
      sim_events_run_pending(sd);
      if (sim_halt_requested(sd)) return;
    }
    if (cpu->core.generation != cache.generation) aarch64_run_cache_prepare(cpu);
  }
  // The entry function returned to the marker: W0 is the exit status.
  aarch64_halt(cpu, sim_exited, aarch64_gpr_read_s32(cpu, 0, AARCH64_R31_IS_ZR));
}

// The event queue's countdown to its next due event, held by the decoded loop while nothing else can look at
// it. With work pending (watch conditions, held requests) every tick goes to the queue, as it does unheld.
// At most AARCH64_HELD_TICKS are held at a time, so that a request from the interrupt path (Ctrl-C), which
// only the queue sees, is taken up within that many instructions and a block.
constexpr std::int64_t HELD_TICKS = AARCH64_HELD_TICKS;

struct event_countdown {
  explicit event_countdown(processor_state *cpu) : left(cpu->arch.decoded_countdown) {}

  std::int64_t &left;     // the part held: the processor's, which a run of blocks starts from and leaves behind
  std::int64_t rest = 0;  // the part not held
  bool held = false;

  void take(simulator_state *sd) {
    const std::int64_t due = sd->events.time_from_event;
    held = due > 0 && !__atomic_load_n(&sd->events.work_pending, __ATOMIC_RELAXED);
    left = held ? std::min(due, HELD_TICKS) : 0;
    rest = due - left;
  }
  void give_back(simulator_state *sd) const {
    if (held) sd->events.time_from_event = rest + left;
  }
  // When the part held runs short of a block while the next event is further off, holds up to HELD_TICKS
  // again (and sees a request from the interrupt path).
  void hold_more(simulator_state *sd) {
    if (held && rest > 0) {
      give_back(sd);
      take(sd);
    }
  }
  // Counts one tick when the countdown has one to spare, as sim_events_count_tick does without the queue;
  // answers false, counting nothing, when the tick must go to the queue.
  bool count() {
    if (left == 0) return false;
    --left;
    return true;
  }
};

// What the processor record shows while an instruction executes: its address, the sequential next PC and
// its word, as the word-by-word loop leaves them.
void enter_instruction(processor_state *cpu, std::uint64_t pc, std::uint32_t word) {
  cpu->arch.pc = pc;
  cpu->arch.next_pc = pc + 4;
  cpu->arch.instr = word;
}

// ... and between instructions, after the PC has advanced.
void between_instructions(processor_state *cpu, std::uint64_t pc, std::uint32_t last_word) {
  cpu->arch.pc = pc;
  cpu->arch.next_pc = pc;
  cpu->arch.instr = last_word;
  cpu->arch.gr[AARCH64_ZR_SLOT] = 0;
}

// The class handlers, for the instructions that the decoded handlers leave to them.
std::uint64_t run_class_handler(processor_state *cpu, std::uint32_t word, std::uint64_t pc) {
  enter_instruction(cpu, pc, word);
  CLASS_HANDLERS[aarch64_bits(word, 28, 25)](cpu);
  return cpu->arch.next_pc;
}

// A countdown that no block can run under: while it stands, a branch taken or the end of a block answers
// the next PC instead of going on into the next block, whatever a branch taken gives back.
constexpr std::int64_t NO_CHAINING = std::numeric_limits<std::int64_t>::min() / 2;

struct span_result {
  std::uint64_t next;
  std::int64_t unrun;  // the entries after a branch taken, which did not run
};

// Runs `count` entries of the block from entry `from` on (fewer when a branch is taken or one of them is left
// to the class handlers) and answers the next PC, without going on into the next block. A run that stops short
// of the block's last entry has an end entry stand in for the entry after it while it runs: the end handler
// answers the PC of the entry whose place it takes.
span_result run_span(processor_state *cpu, const aarch64_block &block, unsigned from, unsigned count) {
  std::int64_t &countdown = cpu->arch.decoded_countdown;
  const std::int64_t kept = countdown;
  countdown = NO_CHAINING;
  aarch64_decoded *const start = block.first + from;
  std::uint64_t next;
  if (from + count == block.length) {
    next = start->exec(cpu, start, NO_CHAINING);
  } else {
    aarch64_decoded &after = start[count];
    const aarch64_exec_fn kept_exec = after.exec;
    after.exec = aarch64_exec_block_end;
    next = start->exec(cpu, start, NO_CHAINING);
    after.exec = kept_exec;
  }
  const span_result result{next, countdown - NO_CHAINING};
  countdown = kept;
  return result;
}

// The slow paths of the decoded loop: a PC without a block, a block that the countdown does not cover, an
// instruction left to the class handlers, and the ticks that go to the event queue. Each counts every tick as
// the word-by-word loop counts it, so every event fires after the same instruction; before anything that can
// see them runs (the class handlers, a fetch that may fault, the event queue, the halt at the end), the PC,
// the countdown and the flags are written back to the processor record and the event queue.
class block_runner {
 public:
  block_runner(simulator_state *sd, processor_state *cpu) : ticks(cpu), sd_(sd), cpu_(cpu), cache_(*cpu->run_cache) {}

  // Before anything but a decoded handler runs, the countdown goes back to the event queue and the flags to
  // NZCV; after it, they come back.
  void hand_over() {
    ticks.give_back(sd_);
    aarch64_flags_from_decoded(cpu_);
  }
  void take_over() {
    ticks.take(sd_);
    aarch64_flags_to_decoded(cpu_);
  }

  event_countdown ticks;
  bool done = false;  // the run has ended: a halt requested by an event, or the word-by-word loop took over

  // Where a run of blocks stopped: a PC whose block is missing or longer than the countdown, or the answer of
  // a handler that left its instruction to the class handlers or stopped after its class handler ran in place.
  // Answers the PC to go on at.
  std::uint64_t step(std::uint64_t pc) {
    if (pc == AARCH64_RUN_GENERIC && cache_.left_pending) return finish_left_block();
    if (pc == AARCH64_RUN_GENERIC && cache_.ran_pending) return after_ran_in_place();
    if (const aarch64_block *block = aarch64_block_slot(cache_.blocks, pc); block->pc == pc) {
      if (ticks.left < block->length) ticks.hold_more(sd_);
      return ticks.left >= block->length ? pc : run_counted(*block, 0);
    }
    if (pc == AARCH64_TOP_LEVEL_RETURN) end_of_program();
    if (!cache_.code_cacheable) return run_word_by_word_instead(pc);  // the memory map changed during the run
    if (aarch64_run_cache_build_block(cpu_, pc) != nullptr) return pc;
    return run_uncached(pc);
  }

  // A block, counted whole, that left one of its instructions to the class handlers: the rest of the block
  // runs after it, counted.
  std::uint64_t finish_left_block() {
    const aarch64_block block = aarch64_block_of(cache_, cache_.left_entry);
    return run_on(block, finish_span(block, 0, block.length, true, {AARCH64_RUN_GENERIC, 0}));
  }

  // A block, counted whole, that stopped after an instruction whose class handler ran in place dropped blocks
  // or changed the memory map: the entries after it did not run, and the run goes on after it.
  std::uint64_t after_ran_in_place() {
    cache_.ran_pending = false;
    const aarch64_decoded *entry = cache_.ran_entry;
    ticks.left += entries_after(entry);
    check_memory_map();
    return entry->pc + 4;
  }

  // When a halt (or a restart) unwinds the run from a class handler running in place, the instruction and the
  // entries after it have not run: their ticks go back, and the countdown and flags to the processor record
  // and event queue, as the class handlers find them everywhere else.
  void after_unwind() {
    if (const aarch64_decoded *entry = cache_.in_place; entry != nullptr) {
      cache_.in_place = nullptr;
      ticks.left += 1 + entries_after(entry);
      hand_over();
    }
  }

 private:
  struct span_end {
    std::uint64_t next;
    unsigned last;  // the block's last entry that ran
  };

  // The block from entry `index` on, as far as the countdown lets its instructions run at once, and one at a
  // time where the tick goes to the event queue, for as long as the run stays in the block.
  std::uint64_t run_counted(const aarch64_block block, unsigned index) {
    for (;;) {
      const bool counted = ticks.left > 0;
      const unsigned count =
          counted ? static_cast<unsigned>(std::min<std::int64_t>(ticks.left, block.length - index)) : 1;
      if (counted) ticks.left -= count;
      const span_end end = finish_span(block, index, count, counted, run_span(cpu_, block, index, count));
      index = end.last + 1;
      if (!stays_in(block, index, end.next)) return end.next;
    }
  }

  std::uint64_t run_on(const aarch64_block &block, span_end end) {
    const unsigned index = end.last + 1;
    return stays_in(block, index, end.next) ? run_counted(block, index) : end.next;
  }

  bool stays_in(const aarch64_block &block, unsigned index, std::uint64_t next) const {
    return !done && index < block.length && aarch64_block_current(cache_, block) && next == block.first[index].pc;
  }

  // After `count` entries from `index` ran and answered `next`, their ticks taken from the countdown when
  // `counted`: the ticks of entries after a branch taken go back, an instruction left to the class handlers
  // runs there, with its own tick and those of the entries after it given back first, and the tick of the last
  // instruction that is not yet counted goes to the countdown or the event queue.
  span_end finish_span(const aarch64_block &block, unsigned index, unsigned count, bool counted, span_result ran) {
    span_end end{ran.next, index + count - 1};
    if (ran.unrun != 0) {  // a branch taken left the block: it tells how many entries it left unrun
      end.last = block.length - 1 - static_cast<unsigned>(ran.unrun);
      if (counted) ticks.left += index + count - 1 - end.last;
    }
    std::uint32_t last_word = block.first[end.last].word;
    bool tick_pending = !counted;
    if (ran.next == AARCH64_RUN_GENERIC && cache_.left_pending) {
      end.last = static_cast<unsigned>(cache_.left_entry - block.first);
      if (counted) ticks.left += index + count - end.last;
      last_word = cache_.left.word;
      end.next = run_left_instruction();
      tick_pending = true;
    }
    if (tick_pending && !ticks.count()) end.next = tick_to_queue(end.next, last_word);
    return end;
  }

  std::uint64_t run_left_instruction() {
    cache_.left_pending = false;
    hand_over();
    const std::uint64_t next = run_class_handler(cpu_, cache_.left.word, cache_.left.pc);
    take_over();
    check_memory_map();
    return next;
  }

  // The instruction's tick goes to the event queue, which runs the events due; answers the PC to go on at.
  std::uint64_t tick_to_queue(std::uint64_t next, std::uint32_t last_word) {
    between_instructions(cpu_, next, last_word);
    hand_over();
    if (sim_events_count_tick(sd_)) {
      sim_events_run_pending(sd_);
      if (sim_halt_requested(sd_)) done = true;
      check_memory_map();
    }
    take_over();
    return cpu_->arch.pc;
  }

  void check_memory_map() {
    if (cpu_->core.generation != cache_.generation) aarch64_run_cache_prepare(cpu_);
  }

  // The entries of a block counted whole that come after `entry`.
  std::int64_t entries_after(const aarch64_decoded *entry) {
    const aarch64_block block = aarch64_block_of(cache_, entry);
    return block.length - 1 - static_cast<std::int64_t>(entry - block.first);
  }

  // A word that is not plain RAM: fetched as the word-by-word loop fetches it (a fault stops the run there),
  // decoded for this execution only, and closed by an end entry.
  std::uint64_t run_uncached(std::uint64_t pc) {
    enter_instruction(cpu_, pc, cpu_->arch.instr);
    hand_over();
    const std::uint32_t word = fetch_instruction(sd_, cpu_);
    cpu_->arch.instr = word;
    take_over();
    aarch64_decoded one[2];
    aarch64_decode(one[0], word, pc, cache_.mode);
    one[1] = {pc + 4, aarch64_exec_block_end, 0, 0, 0, 0, 0, 0};
    if (cache_.mode.trace_points) trace_before_instruction(sd_, cpu_, pc, word);
    return run_counted(aarch64_block{pc, one, 1, one[0].exec}, 0);
  }

  std::uint64_t run_word_by_word_instead(std::uint64_t pc) {
    enter_instruction(cpu_, pc, cpu_->arch.instr);
    hand_over();
    done = true;
    run_word_by_word(sd_, cpu_);
    return pc;
  }

  // The entry function returned to the marker: W0 is the exit status.
  [[noreturn]] void end_of_program() {
    between_instructions(cpu_, AARCH64_TOP_LEVEL_RETURN, cpu_->arch.instr);
    hand_over();
    aarch64_halt(cpu_, sim_exited, aarch64_gpr_read_s32(cpu_, 0, AARCH64_R31_IS_ZR));
  }

  simulator_state *sd_;
  processor_state *cpu_;
  aarch64_run_cache &cache_;
};

// The untraced loop: a run of blocks starts at the PC and goes on from block to block by itself, each block
// found by its first PC and counted whole when it starts; everything that stops it goes to the block runner's
// slow paths. The ticks of the entries that a branch taken leaves unrun go back to the countdown at once.
//
// A handler that leaves its instruction to the class handlers answers AARCH64_RUN_GENERIC, at which no block
// starts: the runner runs the class handler and the rest of the block.
void run_decoded(simulator_state *sd, processor_state *cpu) {
  block_runner runner(sd, cpu);
  std::uint64_t pc = cpu->arch.pc;
  runner.take_over();
  try {
    for (;;) {
      pc = aarch64_run_block_at(cpu, pc, cpu->arch.decoded_countdown);
      pc = runner.step(pc);
      if (runner.done) return;
    }
  } catch (const sim_engine_unwind &) {
    runner.after_unwind();
    throw;
  }
}

}  // namespace

std::uint64_t aarch64_exec_trace_point(processor_state *cpu, const aarch64_decoded *insn, std::int64_t held) {
  aarch64_run_cache &cache = *cpu->run_cache;
  const auto index = static_cast<std::size_t>(insn - cache.entries);
  trace_before_instruction(CPU_STATE(cpu), cpu, insn->pc, insn->word, insn, index);
  return cache.traced->exec[index](cpu, insn, held);
}

std::uint64_t aarch64_exec_generic(processor_state *cpu, const aarch64_decoded *insn, std::int64_t held) {
  return aarch64_leave_to_class_handlers(cpu, insn, held);
}

// A run of blocks holds a countdown of zero or more; the spans of the run loop's slow paths, which hand the
// instruction to the class handlers themselves, run with one far below zero. A load or store reads and writes
// no flags and, unless it halts, goes on at the next word.
std::uint64_t aarch64_exec_memory_in_place(processor_state *cpu, const aarch64_decoded *insn, std::int64_t held) {
  if (held < 0) return aarch64_leave_to_class_handlers(cpu, insn, held);
  aarch64_run_cache &cache = *cpu->run_cache;
  const aarch64_next next(insn);
  const std::uint32_t drops = cache.drops;
  cpu->arch.decoded_countdown = held;  // where a halt from the class handler finds it
  cache.in_place = insn;
  run_class_handler(cpu, insn->word, insn->pc);
  cache.in_place = nullptr;
  if (cache.drops != drops || cpu->core.generation != cache.generation) [[unlikely]] {
    cache.ran_entry = insn;
    cache.ran_pending = true;
    return AARCH64_RUN_GENERIC;
  }
  return next.run(cpu, held);
}

namespace {

// The end entry once it keeps the block at its PC.
std::uint64_t exec_block_end_kept(processor_state *cpu, const aarch64_decoded *insn, std::int64_t held) {
  return aarch64_run_kept_block(cpu, aarch64_kept_block(insn), held);
}

}  // namespace

std::uint64_t aarch64_exec_block_end(processor_state *cpu, const aarch64_decoded *insn, std::int64_t held) {
  return aarch64_run_block_keeping(cpu, insn, insn->pc, exec_block_end_kept, held);
}

std::uint64_t aarch64_exec_dropped_block(processor_state *cpu, const aarch64_decoded *first, std::int64_t held) {
  return aarch64_run_block_at(cpu, first->pc, held + static_cast<std::int64_t>(first[-1].imm));
}

void aarch64_run_loop(simulator_state *sd) {
  processor_state *cpu = STATE_CPU(sd, 0);
  if (!aarch64_run_cache_prepare(cpu))
    run_word_by_word(sd, cpu);
  else if (aarch64_class_handlers_only(cpu))
    run_cached_words(sd, cpu);
  else
    run_decoded(sd, cpu);
}
