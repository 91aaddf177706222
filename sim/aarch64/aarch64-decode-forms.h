// The decoders of the encoding forms that have decoded handlers, and what their handlers share.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "sim/aarch64/aarch64-decoded.h"
#include "sim/aarch64/aarch64-internal.h"

// A form's decoder fills the handler and operands of `insn` from the word (its PC is set) and answers true, or
// answers false and leaves the word to the class handlers: every encoding those refuse or report, and the rare
// ones.
using aarch64_form_decoder = bool (*)(aarch64_decoded &insn, std::uint32_t word);

// Data processing, immediate and register.
bool aarch64_decode_pc_relative(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_add_sub_immediate(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_logical_immediate(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_move_wide(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_bitfield(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_extract(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_logical_shifted(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_add_sub_shifted(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_add_sub_extended(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_add_sub_carry(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_conditional_compare(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_conditional_select(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_one_or_two_source(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_three_source(aarch64_decoded &insn, std::uint32_t word);

// Branches.
bool aarch64_decode_branch(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_branch_with_link(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_conditional_branch(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_compare_branch(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_test_branch(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_branch_register(aarch64_decoded &insn, std::uint32_t word);

// Loads and stores.
bool aarch64_decode_load_literal(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_load_store_pair(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_load_store_single(aarch64_decoded &insn, std::uint32_t word);

// Hints, barriers, scalar floating point and the immediate vector moves.
bool aarch64_decode_hint(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_barrier(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_fp_two_source(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_fp_one_source(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_fp_three_source(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_fp_compare(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_fp_select(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_fp_move_immediate(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_fp_int_convert(aarch64_decoded &insn, std::uint32_t word);
bool aarch64_decode_simd_move_immediate(aarch64_decoded &insn, std::uint32_t word);

// ---- The handler tables ---------------------------------------------------------------------------------------

// A form names the handler for its fields packed into an index (Form<I>::exec); the table holds the handlers of
// every index, so that a decoder turns its fields into a handler with one lookup.
template <template <unsigned> class Form, unsigned... I>
constexpr std::array<aarch64_exec_fn, sizeof...(I)> aarch64_make_handler_table(std::integer_sequence<unsigned, I...>) {
  return {Form<I>::exec...};
}
template <unsigned N, template <unsigned> class Form>
constexpr std::array<aarch64_exec_fn, N> aarch64_handler_table =
    aarch64_make_handler_table<Form>(std::make_integer_sequence<unsigned, N>{});

constexpr bool aarch64_index_bit(unsigned index, unsigned n) { return ((index >> n) & 1) != 0; }

// ---- Shared by the handlers ----------------------------------------------------------------------------------

namespace aarch64_decoded_ops {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// The register fields of an instruction word.
inline unsigned rd(u32 w) { return aarch64_bits(w, 4, 0); }  // also Rt
inline unsigned rn(u32 w) { return aarch64_bits(w, 9, 5); }
inline unsigned rm(u32 w) { return aarch64_bits(w, 20, 16); }
inline unsigned ra(u32 w) { return aarch64_bits(w, 14, 10); }  // also Rt2

// Register slots for an operand field: register 31 is SP where the operand allows it, else the zero register.
inline std::uint8_t read_slot(unsigned reg, aarch64_r31 r31) {
  return static_cast<std::uint8_t>(reg == 31 && !r31 ? AARCH64_ZR_SLOT : reg);
}
inline std::uint8_t write_slot(unsigned reg, aarch64_r31 r31) {
  return static_cast<std::uint8_t>(reg == 31 && !r31 ? AARCH64_DISCARD_SLOT : reg);
}

inline std::uint8_t zr_read(unsigned reg) { return read_slot(reg, AARCH64_R31_IS_ZR); }
inline std::uint8_t zr_write(unsigned reg) { return write_slot(reg, AARCH64_R31_IS_ZR); }
inline std::uint8_t sp_read(unsigned reg) { return read_slot(reg, AARCH64_R31_IS_SP); }
inline std::uint8_t sp_write(unsigned reg) { return write_slot(reg, AARCH64_R31_IS_SP); }

inline u64 &slot(processor_state *cpu, unsigned s) { return cpu->arch.gr[s]; }

// A result of width T written to a register: 32-bit results are zero-extended.
template <typename T>
inline void set(processor_state *cpu, unsigned s, T value) {
  cpu->arch.gr[s] = static_cast<u64>(value);
}
template <typename T>
inline T get(processor_state *cpu, unsigned s) {
  return static_cast<T>(cpu->arch.gr[s]);
}

// ---- Condition flags, as the decoded handlers keep them (aarch64_decoded_flags) ----

inline aarch64_decoded_flags &flags(processor_state *cpu) { return cpu->arch.decoded_flags; }

// A result in the width of T with its carry and overflow: N and Z are read from it when a condition is tested.
template <typename T>
inline void set_result_flags(processor_state *cpu, T result, bool carry, bool overflow) {
  aarch64_decoded_flags &f = flags(cpu);
  f.n = static_cast<std::make_signed_t<T>>(result);
  f.z = result;
  f.c = carry;  // the host's condition codes, stored as they are
  f.v = overflow;
}

// The flags of a + b and of a - b in the width of T, as AddWithCarry gives them (for a subtraction the carry is
// set when there is no borrow); the logical operations clear C and V.
template <typename T>
inline void set_add_flags(processor_state *cpu, T a, T b) {
  using S = std::make_signed_t<T>;
  S signed_sum;
  const bool overflow = __builtin_add_overflow(static_cast<S>(a), static_cast<S>(b), &signed_sum);
  T sum;
  const bool carry = __builtin_add_overflow(a, b, &sum);
  set_result_flags<T>(cpu, sum, carry, overflow);
}
template <typename T>
inline void set_sub_flags(processor_state *cpu, T a, T b) {
  using S = std::make_signed_t<T>;
  S signed_difference;
  const bool overflow = __builtin_sub_overflow(static_cast<S>(a), static_cast<S>(b), &signed_difference);
  set_result_flags<T>(cpu, static_cast<T>(a - b), a >= b, overflow);
}
template <typename T>
inline void set_logical_flags(processor_state *cpu, T result) {
  set_result_flags<T>(cpu, result, false, false);
}

// Flags given as an NZCV value (bit 3 N ... bit 0 V).
inline void set_nzcv(processor_state *cpu, u32 nzcv) {
  aarch64_decoded_flags &f = flags(cpu);
  f.n = (nzcv & AARCH64_FLAG_N) ? -1 : 0;
  f.z = (nzcv & AARCH64_FLAG_Z) ? 0 : 1;
  f.c = (nzcv & AARCH64_FLAG_C) ? 1 : 0;
  f.v = (nzcv & AARCH64_FLAG_V) ? 1 : 0;
}
inline u32 nzcv_of(const aarch64_decoded_flags &f) {
  return (f.n < 0 ? AARCH64_FLAG_N : 0) | (f.z == 0 ? AARCH64_FLAG_Z : 0) | (f.c ? AARCH64_FLAG_C : 0) |
         (f.v ? AARCH64_FLAG_V : 0);
}
inline bool carry_set(processor_state *cpu) { return flags(cpu).c != 0; }

// Condition code 0-15 tested against the flags, each test compiled for its condition.
template <unsigned Condition>
inline bool holds(processor_state *cpu) {
  const aarch64_decoded_flags &f = flags(cpu);
  const auto n = [&] { return f.n < 0; };
  const auto z = [&] { return f.z == 0; };
  const auto c = [&] { return f.c != 0; };
  const auto v = [&] { return f.v != 0; };
  bool result;
  switch (Condition >> 1) {
    case 0: result = z(); break;                 // EQ, NE
    case 1: result = c(); break;                 // CS, CC
    case 2: result = n(); break;                 // MI, PL
    case 3: result = v(); break;                 // VS, VC
    case 4: result = c() && !z(); break;         // HI, LS
    case 5: result = n() == v(); break;          // GE, LT
    case 6: result = !z() && n() == v(); break;  // GT, LE
    default: return true;                        // AL, NV
  }
  return (Condition & 1) ? !result : result;
}

}  // namespace aarch64_decoded_ops

// The flags handed between the decoded handlers, which keep them as aarch64_decoded_flags, and everything else,
// which reads and writes NZCV.
inline void aarch64_flags_to_decoded(processor_state *cpu) { aarch64_decoded_ops::set_nzcv(cpu, cpu->arch.nzcv); }
inline void aarch64_flags_from_decoded(processor_state *cpu) {
  cpu->arch.nzcv = aarch64_decoded_ops::nzcv_of(cpu->arch.decoded_flags);
}
