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

inline void set_nzcv(processor_state *cpu, u32 flags) { cpu->arch.nzcv = flags & 0xf; }

// NZCV of a + b and of a - b in the width of T, as AddWithCarry gives them (for a subtraction the carry is
// set when there is no borrow).
inline u32 nzcv_bits(bool n, bool z, bool c, bool v) {
  return (u32{n} << 3) | (u32{z} << 2) | (u32{c} << 1) | u32{v};
}
template <typename T>
inline u32 add_flags(T a, T b) {
  using S = std::make_signed_t<T>;
  S sum;
  const bool overflow = __builtin_add_overflow(static_cast<S>(a), static_cast<S>(b), &sum);
  T unsigned_sum;
  const bool carry = __builtin_add_overflow(a, b, &unsigned_sum);
  return nzcv_bits(sum < 0, sum == 0, carry, overflow);
}
template <typename T>
inline u32 sub_flags(T a, T b) {
  using S = std::make_signed_t<T>;
  S difference;
  const bool overflow = __builtin_sub_overflow(static_cast<S>(a), static_cast<S>(b), &difference);
  return nzcv_bits(difference < 0, difference == 0, a >= b, overflow);
}
template <typename T>
inline u32 logical_flags(T result) {
  return (static_cast<u32>(result >> (sizeof(T) * 8 - 1)) << 3) | (result == 0 ? AARCH64_FLAG_Z : 0);
}

// For a condition code, the set of NZCV values (bit n for NZCV = n) under which it holds; a decoded
// condition is its set, tested with one shift.
constexpr std::uint16_t condition_set(unsigned condition) {
  std::uint16_t set = 0;
  for (u32 nzcv = 0; nzcv < 16; ++nzcv) {
    const bool n = nzcv & AARCH64_FLAG_N, z = nzcv & AARCH64_FLAG_Z, c = nzcv & AARCH64_FLAG_C,
               v = nzcv & AARCH64_FLAG_V;
    const bool results[16] = {z,      !z,     c,      !c,      n,      !n, v, !v, c && !z, !c || z, n == v, n != v,
                              !z && n == v, z || n != v, true, true};
    if (results[condition & 15]) set = static_cast<std::uint16_t>(set | (1u << nzcv));
  }
  return set;
}
inline bool holds(processor_state *cpu, u64 set) { return (set >> cpu->arch.nzcv) & 1; }

}  // namespace aarch64_decoded_ops
