// The AArch64 run loops (pre-decoded, and word by word under traces), class dispatch, the instruction reports and reset.
#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "sim/aarch64/aarch64-decoded.h"
#include "sim/aarch64/aarch64-internal.h"
#include "sim/common/sim-core.h"
#include "sim/common/sim-endian.h"
#include "sim/common/sim-engine.h"
#include "sim/common/sim-events.h"
#include "sim/common/sim-io.h"
#include "sim/common/sim-trace-buffer.h"
#include "sim/common/sim-trace.h"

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

void aarch64_decode_trace_report(processor_state *cpu, unsigned line) {
  aarch64_trace(cpu, TRACE_DECODE, "emulated at line %d", static_cast<int>(line));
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
void trace_instruction(processor_state *cpu) {
  char text[48];
  char *end = text;
  std::memcpy(end, " pc = ", 6);
  end = trace_format_hex(end + 6, cpu->arch.pc);
  std::memcpy(end, " instr = ", 9);
  end = trace_format_hex(end + 9, cpu->arch.instr, 8);
  sim_trace_text_line(CPU_STATE(cpu), cpu, TRACE_INSN, text, static_cast<std::size_t>(end - text));
}

// The loop that fetches and decodes every word: it runs while any trace is on, whose lines it prints as it
// goes, and where the memory map does not let decoded words be kept.
void run_word_by_word(simulator_state *sd, processor_state *cpu) {
  while (cpu->arch.pc != AARCH64_TOP_LEVEL_RETURN) {
    aarch64_next_pc_write(cpu, cpu->arch.pc + 4);
    cpu->arch.instr = fetch_instruction(sd, cpu);
    if (trace_any_p(cpu)) {
      // --trace-linenum: every line of this instruction starts with its address, source line and function.
      if (aarch64_tracing(cpu, TRACE_LINENUM_IDX))
        sim_trace_prefix(sd, cpu, cpu->arch.pc, static_cast<sim_address>(cpu->arch.pc), 1, nullptr, 0, "%s", "");
      if (aarch64_tracing(cpu, TRACE_INSN)) trace_instruction(cpu);
      if (aarch64_tracing(cpu, TRACE_DISASM)) sim_trace_disassemble(sd, cpu, static_cast<sim_address>(cpu->arch.pc));
    }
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

// The event queue's countdown to its next due event, held by the decoded loop while nothing else can look at
// it. With work pending (watch conditions, held requests) every tick goes to the queue, as it does unheld.
// At most HELD_TICKS are held at a time, so that a request from the interrupt path (Ctrl-C), which only the
// queue sees, is taken up within that many instructions. Only the count is a local of the loop; whether it is
// held, and what is not held, live in the run cache for the slow paths.
constexpr std::int64_t HELD_TICKS = 256;

struct event_countdown {
  std::int64_t left = 0;

  void take(simulator_state *sd, aarch64_run_cache &cache) {
    const std::int64_t due = sd->events.time_from_event;
    cache.countdown_held = due > 0 && !__atomic_load_n(&sd->events.work_pending, __ATOMIC_RELAXED);
    left = cache.countdown_held ? std::min(due, HELD_TICKS) : 0;
    cache.countdown_rest = due - left;
  }
  void give_back(simulator_state *sd, const aarch64_run_cache &cache) const {
    if (cache.countdown_held) sd->events.time_from_event = cache.countdown_rest + left;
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

// The bytes of an aligned instruction word when they are plain RAM, which changes only through stores that
// the memory core reports; null for device memory and for words that cannot be fetched.
const unsigned char *cacheable_code(processor_state *cpu, std::uint64_t pc) {
  if ((pc & 3) != 0) return nullptr;
  const auto address = static_cast<sim_address>(pc);
  const core_segment_table &t = cpu->core.tables[READ_MAP];
  for (int i = 0; i < t.count; ++i) {
    const core_segment &s = t.segments[i];
    if (s.base <= address && address + 3 <= s.bound) {
      if (!s.clear || s.buffer == nullptr || s.mask != ~sim_address{0}) return nullptr;
      return s.buffer + (address - s.base);
    }
  }
  return nullptr;
}

// A PC that missed the cache: the word is fetched as the word-by-word loop fetches it (a fault stops the run
// there) and decoded, into the cache when its bytes allow, else into `uncached` for this execution only.
const aarch64_decoded *fetch_and_decode(simulator_state *sd, processor_state *cpu, std::uint64_t pc,
                                        aarch64_decoded &uncached) {
  aarch64_run_cache &cache = *cpu->run_cache;
  if (const unsigned char *bytes = cacheable_code(cpu, pc)) {
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    word = sim_endian_little_to_host_4(word);
    aarch64_decoded &entry = cache.entries[aarch64_decoded_index(pc)];
    aarch64_decode(entry, word);
    entry.pc = pc;
    aarch64_run_cache_mark_code(cache, static_cast<sim_address>(pc));
    cpu->arch.instr = word;
    return &entry;
  }
  const std::uint32_t word = fetch_instruction(sd, cpu);
  cpu->arch.instr = word;
  aarch64_decode(uncached, word);
  uncached.pc = pc;
  return &uncached;
}

// The untraced loop: each instruction is looked up by its PC among the decoded ones, decoded when missing,
// and executed by its handler. PC and the event countdown stay in locals; they are written back to the
// processor record and the event queue before anything that can see them runs (the class handlers, a fetch
// that may fault, the event queue, the halt at the end). Every tick is counted as the word-by-word loop
// counts it, so every event fires after the same instruction.
//
// A handler that leaves its instruction to the class handlers answers AARCH64_RUN_GENERIC, which no entry
// holds: while the countdown has ticks to spare it counts this one at once, and the next lookup misses and
// runs the class handler, having taken the tick back; when the tick would reach the event queue, the class
// handler runs first.
void run_decoded(simulator_state *sd, processor_state *cpu) {
  aarch64_run_cache &cache = *cpu->run_cache;
  const aarch64_decoded *const entries = cache.entries;
  std::uint64_t pc = cpu->arch.pc;
  event_countdown ticks;
  ticks.take(sd, cache);
  aarch64_decoded uncached;
  const auto run_left_instruction = [&] {
    cache.left_pending = false;
    ticks.give_back(sd, cache);
    const std::uint64_t next = run_class_handler(cpu, cache.left.word, cache.left.pc);
    ticks.take(sd, cache);
    if (cpu->core.generation != cache.generation) aarch64_run_cache_prepare(cpu);
    return next;
  };
  for (;;) {
    const aarch64_decoded *insn = aarch64_decoded_entry(entries, pc);
    if (insn->pc == pc) [[likely]] {
      pc = insn->exec(cpu, *insn, pc);
    } else if (pc == AARCH64_RUN_GENERIC && cache.left_pending) {
      ++ticks.left;
      insn = &cache.left;
      pc = run_left_instruction();
    } else {
      if (pc == AARCH64_TOP_LEVEL_RETURN) break;
      enter_instruction(cpu, pc, cpu->arch.instr);
      ticks.give_back(sd, cache);
      if (!cache.code_cacheable) return run_word_by_word(sd, cpu);  // the memory map changed during the run
      insn = fetch_and_decode(sd, cpu, pc, uncached);
      ticks.take(sd, cache);
      pc = insn->exec(cpu, *insn, pc);
    }
    if (!ticks.count()) [[unlikely]] {
      if (pc == AARCH64_RUN_GENERIC && cache.left_pending) {
        insn = &cache.left;
        pc = run_left_instruction();
        if (ticks.count()) continue;
      }
      between_instructions(cpu, pc, insn->word);
      ticks.give_back(sd, cache);
      if (sim_events_count_tick(sd)) {
        sim_events_run_pending(sd);
        if (sim_halt_requested(sd)) return;
      }
      pc = cpu->arch.pc;
      ticks.take(sd, cache);
    }
  }
  between_instructions(cpu, pc, cpu->arch.instr);
  ticks.give_back(sd, cache);
  aarch64_halt(cpu, sim_exited, aarch64_gpr_read_s32(cpu, 0, AARCH64_R31_IS_ZR));
}

}  // namespace

std::uint64_t aarch64_exec_generic(processor_state *cpu, const aarch64_decoded &insn, std::uint64_t pc) {
  return aarch64_leave_to_class_handlers(cpu, insn, pc);
}

void aarch64_run_loop(simulator_state *sd) {
  processor_state *cpu = STATE_CPU(sd, 0);
  if (aarch64_run_cache_prepare(cpu))
    run_decoded(sd, cpu);
  else
    run_word_by_word(sd, cpu);
}
