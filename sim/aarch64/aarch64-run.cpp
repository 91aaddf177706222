// The AArch64 run loop: fetch, trace, class dispatch and PC advance, with the model's instruction reports and processor reset.
#include <cstdarg>

#include "sim/aarch64/aarch64-internal.h"
#include "sim/common/sim-core.h"
#include "sim/common/sim-endian.h"
#include "sim/common/sim-engine.h"
#include "sim/common/sim-events.h"
#include "sim/common/sim-io.h"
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

void aarch64_run_loop(simulator_state *sd) {
  processor_state *cpu = STATE_CPU(sd, 0);
  while (cpu->arch.pc != AARCH64_TOP_LEVEL_RETURN) {
    aarch64_next_pc_write(cpu, cpu->arch.pc + 4);
    cpu->arch.instr = fetch_instruction(sd, cpu);
    if (trace_any_p(cpu)) {
      if (aarch64_tracing(cpu, TRACE_INSN))
        aarch64_trace(cpu, TRACE_INSN, " pc = %llx instr = %08x", static_cast<unsigned long long>(cpu->arch.pc),
                      cpu->arch.instr);
      if (aarch64_tracing(cpu, TRACE_DISASM)) sim_trace_disassemble(sd, cpu, static_cast<sim_address>(cpu->arch.pc));
    }
    CLASS_HANDLERS[aarch64_bits(cpu->arch.instr, 28, 25)](cpu);
    aarch64_pc_advance(cpu);
    if (sim_events_count_tick(sd)) sim_events_run_pending(sd);
  }
  // The entry function returned to the marker: W0 is the exit status.
  aarch64_halt(cpu, sim_exited, aarch64_gpr_read_s32(cpu, 0, AARCH64_R31_IS_ZR));
}
