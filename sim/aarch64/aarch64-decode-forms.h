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
// The handler of a B.cond, not taken to the start of its block, that has kept the block it goes to.
aarch64_exec_fn aarch64_kept_conditional_branch(unsigned condition);
// The same for a CBZ or CBNZ (form: sf * 2 + op, the branch if not zero).
aarch64_exec_fn aarch64_kept_compare_branch(unsigned form);
// The handlers of an immediate B: one that ends its block, before and after it keeps its target's block.
struct aarch64_branch_handlers {
  aarch64_exec_fn ends, kept;
};
aarch64_branch_handlers aarch64_immediate_branch_handlers();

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

// A vector register operand as the entries hold it: twice the register's number, the number of 8-byte units
// from V0 to its bytes. The host's addressing scales an index by at most 8, so a 16-byte register found by its
// number would take a shift and an add before every access; found by this field it takes none.
inline std::uint8_t vector_field(unsigned reg) { return static_cast<std::uint8_t>(reg * 2); }
inline unsigned char *vector_bytes(processor_state *cpu, unsigned field) {
  static_assert(sizeof(cpu->arch.fr[0]) == 16);
  return reinterpret_cast<unsigned char *>(cpu->arch.fr) + std::size_t{field} * 8;
}

// A scalar of 4 or 8 bytes written to a vector register with the rest of the register cleared, as every
// scalar write leaves it: the value goes into the low lane of a 16-byte value that the register takes in one
// store.
typedef u32 vector_u32x4 __attribute__((vector_size(16)));
typedef u64 vector_u64x2 __attribute__((vector_size(16)));
template <typename T>
inline void set_vector_scalar(processor_state *cpu, unsigned field, T value) {
  static_assert(sizeof(T) == 4 || sizeof(T) == 8);
  using lane = std::conditional_t<sizeof(T) == 4, u32, u64>;
  std::conditional_t<sizeof(T) == 4, vector_u32x4, vector_u64x2> v{};
  v[0] = std::bit_cast<lane>(value);
  std::memcpy(vector_bytes(cpu, field), &v, 16);
}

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

// A value of width T as the flags keep it: a 32-bit value in the upper half, where unsigned and signed order,
// the sign and zero stay as they were in the width, and where the difference of two such values is their
// difference in the width, so that a 32-bit subtraction's result takes one 64-bit subtraction.
template <typename T>
inline std::int64_t widened(T value) {
  if constexpr (sizeof(T) == 8) return static_cast<std::int64_t>(value);
  else return static_cast<std::int64_t>(u64{value} << 32);
}

// The operand pair that gives a carry and whether N equals V: a >= b unsigned is C, a >= b signed is N == V.
struct flag_operands {
  u64 a, b;
};
constexpr flag_operands operands_giving(bool carry, bool n_equals_v) {
  return {carry && !n_equals_v ? ~u64{0} : 0, carry ? 0 : (n_equals_v ? ~u64{0} : 1)};
}

// A result in the width of T with its carry and overflow, as an instruction computes them.
template <typename T>
inline void set_result_flags(processor_state *cpu, T result, bool carry, bool overflow) {
  aarch64_decoded_flags &f = flags(cpu);
  const std::int64_t r = widened(result);
  const flag_operands o = operands_giving(carry, (r < 0) == overflow);
  f = {r, static_cast<u64>(r), o.a, o.b};
}

// The flags of a - b from the operands as the flags keep them (widened); answers the difference in that form.
inline u64 set_widened_sub_flags(processor_state *cpu, u64 wide_a, u64 wide_b) {
  const auto r = static_cast<std::int64_t>(wide_a - wide_b);
  flags(cpu) = {r, static_cast<u64>(r), wide_a, wide_b};
  return static_cast<u64>(r);
}

// The flags of a - b in the width of T, as AddWithCarry gives them: the operands are what the flags are
// computed from.
template <typename T>
inline void set_sub_flags(processor_state *cpu, T a, T b) {
  set_widened_sub_flags(cpu, static_cast<u64>(widened(a)), static_cast<u64>(widened(b)));
}

// The flags of a + b are those of a - (-b), except where -b is b itself (0 and the most negative value), whose
// carry and overflow are computed.
template <typename T>
inline void set_add_flags(processor_state *cpu, T a, T b) {
  const T negated = static_cast<T>(T{0} - b);
  if (negated == b) [[unlikely]] {
    using S = std::make_signed_t<T>;
    S signed_sum;
    const bool overflow = __builtin_add_overflow(static_cast<S>(a), static_cast<S>(b), &signed_sum);
    T sum;
    const bool carry = __builtin_add_overflow(a, b, &sum);
    return set_result_flags<T>(cpu, sum, carry, overflow);
  }
  aarch64_decoded_flags &f = flags(cpu);
  const u64 wide_a = static_cast<u64>(widened(a)), wide_negated = static_cast<u64>(widened(negated));
  const auto r = static_cast<std::int64_t>(wide_a - wide_negated);
  f = {r, static_cast<u64>(r), wide_a, wide_negated};
}

// The logical operations clear C and V.
template <typename T>
inline void set_logical_flags(processor_state *cpu, T result) {
  aarch64_decoded_flags &f = flags(cpu);
  const std::int64_t r = widened(result);
  f = {r, static_cast<u64>(r), 0, r < 0 ? 1 : ~u64{0}};
}

// Flags given as an NZCV value (bit 3 N ... bit 0 V), where N and Z may be set together.
constexpr aarch64_decoded_flags flags_of_nzcv(u32 nzcv) {
  const bool n = nzcv & AARCH64_FLAG_N, v = nzcv & AARCH64_FLAG_V;
  const flag_operands o = operands_giving(nzcv & AARCH64_FLAG_C, n == v);
  return {n ? -1 : 0, (nzcv & AARCH64_FLAG_Z) ? u64{0} : 1, o.a, o.b};
}
inline constexpr auto FLAGS_OF_NZCV = [] {
  std::array<aarch64_decoded_flags, 16> table{};
  for (u32 nzcv = 0; nzcv < 16; ++nzcv) table[nzcv] = flags_of_nzcv(nzcv);
  return table;
}();
inline void set_nzcv(processor_state *cpu, u32 nzcv) { flags(cpu) = FLAGS_OF_NZCV[nzcv & 0xf]; }

inline bool carry_of(const aarch64_decoded_flags &f) { return f.a >= f.b; }
inline bool signed_ge_of(const aarch64_decoded_flags &f) {
  return static_cast<std::int64_t>(f.a) >= static_cast<std::int64_t>(f.b);
}
inline u32 nzcv_of(const aarch64_decoded_flags &f) {
  const bool n = f.n < 0;
  return (n ? AARCH64_FLAG_N : 0) | (f.z == 0 ? AARCH64_FLAG_Z : 0) | (carry_of(f) ? AARCH64_FLAG_C : 0) |
         (n == signed_ge_of(f) ? AARCH64_FLAG_V : 0);
}
inline bool carry_set(processor_state *cpu) { return carry_of(flags(cpu)); }

// Condition code 0-15 evaluated from what the flags were computed from, each test compiled for its condition.
template <unsigned Condition>
inline bool holds(processor_state *cpu) {
  const aarch64_decoded_flags &f = flags(cpu);
  bool result;
  switch (Condition >> 1) {
    case 0: result = f.z == 0; break;                              // EQ, NE
    case 1: result = carry_of(f); break;                           // CS, CC
    case 2: result = f.n < 0; break;                               // MI, PL
    case 3: result = (f.n < 0) == signed_ge_of(f); break;          // VS, VC
    case 4: result = carry_of(f) && f.z != 0; break;               // HI, LS
    case 5: result = signed_ge_of(f); break;                       // GE, LT
    case 6: result = signed_ge_of(f) && f.z != 0; break;           // GT, LE
    default: return true;                                          // AL, NV
  }
  return (Condition & 1) ? !result : result;
}

// The same for flags that a subtraction set (set_sub_flags), whose z is a - b: HI is then a > b unsigned and
// GT a > b signed, one comparison each, for a handler that has just computed a and b.
template <unsigned Condition>
inline bool holds_after_subtraction(processor_state *cpu) {
  const aarch64_decoded_flags &f = flags(cpu);
  constexpr unsigned test = Condition >> 1;
  if constexpr (test != 4 && test != 6) return holds<Condition>(cpu);
  const bool result = test == 4 ? f.a > f.b : static_cast<std::int64_t>(f.a) > static_cast<std::int64_t>(f.b);
  return (Condition & 1) ? !result : result;
}

}  // namespace aarch64_decoded_ops

// The flags handed between the decoded handlers, which keep them as aarch64_decoded_flags, and everything else,
// which reads and writes NZCV.
inline void aarch64_flags_to_decoded(processor_state *cpu) { aarch64_decoded_ops::set_nzcv(cpu, cpu->arch.nzcv); }
inline void aarch64_flags_from_decoded(processor_state *cpu) {
  cpu->arch.nzcv = aarch64_decoded_ops::nzcv_of(cpu->arch.decoded_flags);
}
