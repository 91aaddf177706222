// Register, memory and instruction-report services of the AArch64 processor model shared by every instruction handler.
#pragma once

#include <cstdint>

#include "sim/common/sim-base.h"

// How an operand encoded as register number 31 is read or written: as the
// zero register (reads 0, writes dropped) or as the stack pointer.
enum aarch64_r31 : bool { AARCH64_R31_IS_ZR = false, AARCH64_R31_IS_SP = true };

// The PC value at which a return from the program's entry function ends the run.
inline constexpr std::uint64_t AARCH64_TOP_LEVEL_RETURN = static_cast<std::uint64_t>(-20);

// ---- General registers --------------------------------------------------
// Reads and untraced writes are inline: they are on every instruction's path.
// A write that the register trace must report, or a dropped write to the zero
// register, goes through the out-of-line reporting path.
void aarch64_gpr_write_reported(processor_state *cpu, unsigned reg, aarch64_r31 r31, std::uint64_t value);
void aarch64_gpr_write_u32_reported(processor_state *cpu, unsigned reg, aarch64_r31 r31, std::uint32_t value);
void aarch64_next_pc_write_reported(processor_state *cpu, std::uint64_t value);

inline unsigned aarch64_gpr_read_slot(unsigned reg, aarch64_r31 r31) {
  return (reg == 31 && !r31) ? AARCH64_ZR_SLOT : (reg & 31);
}
inline bool aarch64_register_trace_on(const processor_state *cpu) { return trace_p(cpu, TRACE_REGISTER_IDX); }

inline std::uint64_t aarch64_gpr_read_u64(processor_state *cpu, unsigned reg, aarch64_r31 r31) {
  return cpu->arch.gr[aarch64_gpr_read_slot(reg, r31)];
}
inline std::int64_t aarch64_gpr_read_s64(processor_state *cpu, unsigned reg, aarch64_r31 r31) {
  return static_cast<std::int64_t>(aarch64_gpr_read_u64(cpu, reg, r31));
}
inline std::uint32_t aarch64_gpr_read_u32(processor_state *cpu, unsigned reg, aarch64_r31 r31) {
  return static_cast<std::uint32_t>(aarch64_gpr_read_u64(cpu, reg, r31));
}
inline std::int32_t aarch64_gpr_read_s32(processor_state *cpu, unsigned reg, aarch64_r31 r31) {
  return static_cast<std::int32_t>(aarch64_gpr_read_u64(cpu, reg, r31));
}
inline std::uint16_t aarch64_gpr_read_u16(processor_state *cpu, unsigned reg, aarch64_r31 r31) {
  return static_cast<std::uint16_t>(aarch64_gpr_read_u64(cpu, reg, r31));
}
inline std::int16_t aarch64_gpr_read_s16(processor_state *cpu, unsigned reg, aarch64_r31 r31) {
  return static_cast<std::int16_t>(aarch64_gpr_read_u64(cpu, reg, r31));
}
inline std::uint8_t aarch64_gpr_read_u8(processor_state *cpu, unsigned reg, aarch64_r31 r31) {
  return static_cast<std::uint8_t>(aarch64_gpr_read_u64(cpu, reg, r31));
}
inline std::int8_t aarch64_gpr_read_s8(processor_state *cpu, unsigned reg, aarch64_r31 r31) {
  return static_cast<std::int8_t>(aarch64_gpr_read_u64(cpu, reg, r31));
}

inline void aarch64_gpr_write(processor_state *cpu, unsigned reg, aarch64_r31 r31, std::uint64_t value) {
  if ((reg == 31 && !r31) || aarch64_register_trace_on(cpu)) return aarch64_gpr_write_reported(cpu, reg, r31, value);
  cpu->arch.gr[reg & 31] = value;
}
inline void aarch64_gpr_write_s64(processor_state *cpu, unsigned reg, aarch64_r31 r31, std::int64_t value) {
  aarch64_gpr_write(cpu, reg, r31, static_cast<std::uint64_t>(value));
}
// 32-bit results are written zero-extended.
inline void aarch64_gpr_write_u32(processor_state *cpu, unsigned reg, aarch64_r31 r31, std::uint32_t value) {
  if ((reg == 31 && !r31) || aarch64_register_trace_on(cpu))
    return aarch64_gpr_write_u32_reported(cpu, reg, r31, value);
  cpu->arch.gr[reg & 31] = value;
}
inline void aarch64_gpr_write_s32(processor_state *cpu, unsigned reg, aarch64_r31 r31, std::int32_t value) {
  aarch64_gpr_write_u32(cpu, reg, r31, static_cast<std::uint32_t>(value));
}

// ---- Program counter and flags -------------------------------------------
inline std::uint64_t aarch64_pc_read(processor_state *cpu) { return cpu->arch.pc; }
inline std::uint64_t aarch64_next_pc_read(processor_state *cpu) { return cpu->arch.next_pc; }
inline void aarch64_next_pc_write(processor_state *cpu, std::uint64_t value) {
  if (aarch64_register_trace_on(cpu)) return aarch64_next_pc_write_reported(cpu, value);
  cpu->arch.next_pc = value;
}
inline void aarch64_next_pc_offset(processor_state *cpu, std::int64_t offset) {
  aarch64_next_pc_write(cpu, cpu->arch.pc + static_cast<std::uint64_t>(offset));
}
// PC = next PC; the zero-register slot is cleared at every advance.
inline void aarch64_pc_advance(processor_state *cpu) {
  cpu->arch.pc = cpu->arch.next_pc;
  cpu->arch.gr[AARCH64_ZR_SLOT] = 0;
}
void aarch64_save_lr(processor_state *cpu);
inline std::uint32_t aarch64_nzcv_read(processor_state *cpu) { return cpu->arch.nzcv; }
void aarch64_nzcv_write_reported(processor_state *cpu, std::uint32_t value);
// Only the low four bits are kept.
inline void aarch64_nzcv_write(processor_state *cpu, std::uint32_t value) {
  if (aarch64_register_trace_on(cpu)) return aarch64_nzcv_write_reported(cpu, value);
  cpu->arch.nzcv = value & 0xf;
}
inline std::uint32_t aarch64_nzcv_test(processor_state *cpu, std::uint32_t mask) { return cpu->arch.nzcv & mask; }
void aarch64_nzcv_write_masked(processor_state *cpu, std::uint32_t mask, std::uint32_t value);
void aarch64_nzcv_set_bits(processor_state *cpu, std::uint32_t bits);
void aarch64_nzcv_clear_bits(processor_state *cpu, std::uint32_t bits);
// Four letters "NZCV" with '-' for each clear flag; the text is static.
const char *aarch64_nzcv_text(std::uint32_t nzcv);

// ---- Floating-point status, control and thread register -------------------
std::uint32_t aarch64_fpsr_read(processor_state *cpu);
void aarch64_fpsr_write(processor_state *cpu, std::uint32_t value);
void aarch64_fpsr_write_masked(processor_state *cpu, std::uint32_t mask, std::uint32_t value);
std::uint32_t aarch64_fpsr_test(processor_state *cpu, std::uint32_t mask);
std::uint32_t aarch64_fpcr_read(processor_state *cpu);
void aarch64_fpcr_write(processor_state *cpu, std::uint32_t value);
std::uint64_t aarch64_tpidr_read(processor_state *cpu);

// ---- Scalar views of the FP/SIMD registers --------------------------------
float aarch64_fp_read_half(processor_state *cpu, unsigned reg);
void aarch64_fp_write_half(processor_state *cpu, unsigned reg, float value);
float aarch64_fp_read_float(processor_state *cpu, unsigned reg);
double aarch64_fp_read_double(processor_state *cpu, unsigned reg);
void aarch64_fp_write_float(processor_state *cpu, unsigned reg, float value);
void aarch64_fp_write_double(processor_state *cpu, unsigned reg, double value);
// 128-bit transfers as two 64-bit words, low word first.
void aarch64_fp_read_128(processor_state *cpu, unsigned reg, std::uint64_t out[2]);
void aarch64_fp_write_128(processor_state *cpu, unsigned reg, const std::uint64_t in[2]);

// ---- Vector elements --------------------------------------------------------
// A bad element number halts the run with SIMSIG_BUS before anything changes.
std::uint64_t aarch64_vec_read_u64(processor_state *cpu, unsigned reg, unsigned element);
std::int64_t aarch64_vec_read_s64(processor_state *cpu, unsigned reg, unsigned element);
std::uint32_t aarch64_vec_read_u32(processor_state *cpu, unsigned reg, unsigned element);
std::int32_t aarch64_vec_read_s32(processor_state *cpu, unsigned reg, unsigned element);
std::uint16_t aarch64_vec_read_u16(processor_state *cpu, unsigned reg, unsigned element);
std::int16_t aarch64_vec_read_s16(processor_state *cpu, unsigned reg, unsigned element);
std::uint8_t aarch64_vec_read_u8(processor_state *cpu, unsigned reg, unsigned element);
std::int8_t aarch64_vec_read_s8(processor_state *cpu, unsigned reg, unsigned element);
float aarch64_vec_read_float(processor_state *cpu, unsigned reg, unsigned element);
double aarch64_vec_read_double(processor_state *cpu, unsigned reg, unsigned element);
void aarch64_vec_write_u64(processor_state *cpu, unsigned reg, unsigned element, std::uint64_t value);
void aarch64_vec_write_s64(processor_state *cpu, unsigned reg, unsigned element, std::int64_t value);
void aarch64_vec_write_u32(processor_state *cpu, unsigned reg, unsigned element, std::uint32_t value);
void aarch64_vec_write_s32(processor_state *cpu, unsigned reg, unsigned element, std::int32_t value);
void aarch64_vec_write_u16(processor_state *cpu, unsigned reg, unsigned element, std::uint16_t value);
void aarch64_vec_write_s16(processor_state *cpu, unsigned reg, unsigned element, std::int16_t value);
void aarch64_vec_write_u8(processor_state *cpu, unsigned reg, unsigned element, std::uint8_t value);
void aarch64_vec_write_s8(processor_state *cpu, unsigned reg, unsigned element, std::int8_t value);
void aarch64_vec_write_float(processor_state *cpu, unsigned reg, unsigned element, float value);
void aarch64_vec_write_double(processor_state *cpu, unsigned reg, unsigned element, double value);

// ---- Typed memory access ----------------------------------------------------
// Addresses are truncated to their low 32 bits; faults halt inside the core.
std::uint64_t aarch64_mem_read_u64(processor_state *cpu, std::uint64_t address);
std::int64_t aarch64_mem_read_s64(processor_state *cpu, std::uint64_t address);
std::uint32_t aarch64_mem_read_u32(processor_state *cpu, std::uint64_t address);
std::int32_t aarch64_mem_read_s32(processor_state *cpu, std::uint64_t address);
std::uint16_t aarch64_mem_read_u16(processor_state *cpu, std::uint64_t address);
std::int16_t aarch64_mem_read_s16(processor_state *cpu, std::uint64_t address);
std::uint8_t aarch64_mem_read_u8(processor_state *cpu, std::uint64_t address);
std::int8_t aarch64_mem_read_s8(processor_state *cpu, std::uint64_t address);
void aarch64_mem_read_128(processor_state *cpu, std::uint64_t address, std::uint64_t out[2]);
void aarch64_mem_write_u64(processor_state *cpu, std::uint64_t address, std::uint64_t value);
void aarch64_mem_write_s64(processor_state *cpu, std::uint64_t address, std::int64_t value);
void aarch64_mem_write_u32(processor_state *cpu, std::uint64_t address, std::uint32_t value);
void aarch64_mem_write_s32(processor_state *cpu, std::uint64_t address, std::int32_t value);
void aarch64_mem_write_u16(processor_state *cpu, std::uint64_t address, std::uint16_t value);
void aarch64_mem_write_s16(processor_state *cpu, std::uint64_t address, std::int16_t value);
void aarch64_mem_write_u8(processor_state *cpu, std::uint64_t address, std::uint8_t value);
void aarch64_mem_write_s8(processor_state *cpu, std::uint64_t address, std::int8_t value);
void aarch64_mem_write_128(processor_state *cpu, std::uint64_t address, const std::uint64_t in[2]);
unsigned aarch64_mem_read_block(processor_state *cpu, std::uint64_t address, void *buffer, unsigned length);
unsigned char *aarch64_mem_host_pointer(processor_state *cpu, std::uint64_t address);
std::uint64_t aarch64_heap_start(processor_state *cpu);
std::uint64_t aarch64_stack_start(processor_state *cpu);

// ---- Instruction reports ------------------------------------------------------
// The reports name the line of the handler that makes them, so they take the
// caller's source line (a default argument of __builtin_LINE() is the call's line).
[[noreturn]] void aarch64_halt_unallocated(processor_state *cpu,
                                           unsigned line = __builtin_LINE());
[[noreturn]] void aarch64_halt_unimplemented(processor_state *cpu,
                                             unsigned line = __builtin_LINE());
void aarch64_decode_trace_report(processor_state *cpu, unsigned line);
inline void aarch64_decode_trace(processor_state *cpu, unsigned line = __builtin_LINE()) {
  if (trace_p(cpu, TRACE_DECODE_IDX)) aarch64_decode_trace_report(cpu, line);
}

// ---- Shared operand helpers -----------------------------------------------------
// Condition code 0-15 tested against NZCV.
bool aarch64_condition_holds(processor_state *cpu, unsigned condition);
// Register `reg` (31 = zero register) extended by type 0-7: UXTB, UXTH, UXTW,
// UXTX, SXTB, SXTH, SXTW, SXTX.
std::uint32_t aarch64_extend_register_32(processor_state *cpu, unsigned reg, unsigned extend_type);
std::uint64_t aarch64_extend_register_64(processor_state *cpu, unsigned reg, unsigned extend_type);

// The current instruction word and its bit fields.
inline std::uint32_t aarch64_instruction(processor_state *cpu) { return cpu->arch.instr; }
constexpr std::uint32_t aarch64_bits(std::uint32_t word, unsigned high, unsigned low) {
  return (word >> low) & ((high - low == 31) ? 0xffffffffu : ((1u << (high - low + 1)) - 1));
}
constexpr std::uint32_t aarch64_bit(std::uint32_t word, unsigned n) { return (word >> n) & 1u; }
// Sign-extend the low `width` bits of `value`.
constexpr std::int64_t aarch64_sign_extend(std::uint64_t value, unsigned width) {
  const unsigned shift = 64 - width;
  return static_cast<std::int64_t>(value << shift) >> shift;
}
