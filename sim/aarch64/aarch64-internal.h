// Internal interfaces of the AArch64 processor model: class handlers, flag rules and the glue to the framework's trace and halt services.
#pragma once

#include <cstdint>

#include "sim/aarch64/aarch64-cpu.h"
#include "sim/aarch64/aarch64-fpsimd-entry.h"
#include "sim/common/sim-base.h"

// Trace kinds the model reports under.
inline constexpr int TRACE_INSN = TRACE_INSN_IDX;
inline constexpr int TRACE_DISASM = TRACE_DISASM_IDX;
inline constexpr int TRACE_DECODE = TRACE_DECODE_IDX;
inline constexpr int TRACE_MEMORY = TRACE_MEMORY_IDX;
inline constexpr int TRACE_EVENTS = TRACE_EVENTS_IDX;
inline constexpr int TRACE_BRANCH = TRACE_BRANCH_IDX;
inline constexpr int TRACE_SYSCALL = TRACE_SYSCALL_IDX;
inline constexpr int TRACE_REGISTER = TRACE_REGISTER_IDX;

inline constexpr stop_reason sim_exited = SIM_EXITED;
inline constexpr stop_reason sim_stopped = SIM_STOPPED;

inline bool aarch64_tracing(const processor_state *cpu, int kind) { return trace_p(cpu, kind); }

// One trace line of the given kind for the processor (the caller tests the kind first).
void aarch64_trace(processor_state *cpu, int kind, const char *format, ...) __attribute__((format(printf, 3, 4)));

// Every halt made by the model names the low 32 bits of the PC as the
// instruction address and no next processor.
[[noreturn]] void aarch64_halt(processor_state *cpu, stop_reason reason, int signal);

// The instruction-class handlers the run loop dispatches to.
void aarch64_exec_data_immediate(processor_state *cpu);
void aarch64_exec_data_register(processor_state *cpu);
void aarch64_exec_load_store(processor_state *cpu);
void aarch64_exec_branch_system(processor_state *cpu);
void aarch64_semihosting(processor_state *cpu);

// The run loop and the processor reset.
void aarch64_run_loop(simulator_state *sd);
void aarch64_cpu_reset(processor_state *cpu, std::uint64_t entry);

// The decoded logical immediates, indexed by N:immr:imms; 0 marks a reserved encoding.
extern std::uint64_t aarch64_logical_immediates[8192];
void aarch64_build_logical_immediates();

// Add/subtract flag rules (AddWithCarry); the logical rule sets N and Z and clears C and V.
void aarch64_set_flags_add64(processor_state *cpu, std::uint64_t a, std::uint64_t b);
void aarch64_set_flags_sub64(processor_state *cpu, std::uint64_t a, std::uint64_t b);
void aarch64_set_flags_add32(processor_state *cpu, std::uint32_t a, std::uint32_t b);
void aarch64_set_flags_sub32(processor_state *cpu, std::uint32_t a, std::uint32_t b);
void aarch64_set_flags_logical64(processor_state *cpu, std::uint64_t result);
void aarch64_set_flags_logical32(processor_state *cpu, std::uint32_t result);

// NZCV of AddWithCarry(a, b, carry) in the width of T, with the sum.
template <typename T>
constexpr std::uint32_t aarch64_add_with_carry_flags(T a, T b, unsigned carry, T &sum) {
  using wide = unsigned __int128;
  constexpr unsigned width = sizeof(T) * 8;
  const wide unsigned_sum = static_cast<wide>(a) + static_cast<wide>(b) + carry;
  sum = static_cast<T>(unsigned_sum);
  const T sign = static_cast<T>(T{1} << (width - 1));
  std::uint32_t flags = 0;
  if (sum & sign) flags |= AARCH64_FLAG_N;
  if (sum == 0) flags |= AARCH64_FLAG_Z;
  if ((unsigned_sum >> width) != 0) flags |= AARCH64_FLAG_C;
  if ((~(a ^ b) & (a ^ sum)) & sign) flags |= AARCH64_FLAG_V;
  return flags;
}

// The indentation of the call and return trace, one counter for the process.
extern int aarch64_call_depth;

// Program symbols for the call trace.
const char *aarch64_function_name_at(simulator_state *sd, std::uint64_t address);
int aarch64_symbol_address_compare(const kov_symbol *a, const kov_symbol *b);

// Sub-decoders and helpers of the register data-processing class used across handlers.
void aarch64_add_sub_shifted(processor_state *cpu);
void aarch64_add_sub_extended(processor_state *cpu);
void aarch64_data_3source(processor_state *cpu);
void aarch64_rev_word(processor_state *cpu);
unsigned aarch64_leading_sign_bits32(std::uint32_t value);
unsigned aarch64_leading_sign_bits64(std::uint64_t value);
std::uint64_t aarch64_umulh(std::uint64_t a, std::uint64_t b);
