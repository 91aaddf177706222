// What each load/store encoding transfers: the rows that the class handler and the pre-decoder both read.
#pragma once

#include <cstdint>

#include "sim/aarch64/aarch64-cpu.h"

// What a single-register or pair transfer does with its data register.
enum class aarch64_transfer : unsigned char {
  refused,    // unallocated encoding
  prefetch,   // PRFM: no effect
  store,      // general register, low `size` bytes
  load_zero,  // general register, zero-extended (W forms below 8 bytes)
  load_sx32,  // sign-extended to 32 bits, upper half zero
  load_sx64,  // sign-extended to 64 bits
  store_vec,  // element 0 of a vector register (all 16 bytes for Q)
  load_vec,
};

struct aarch64_access {
  aarch64_transfer kind;
  unsigned char size;  // bytes
};

constexpr bool aarch64_is_load(aarch64_access a) {
  return a.kind == aarch64_transfer::load_zero || a.kind == aarch64_transfer::load_sx32 ||
         a.kind == aarch64_transfer::load_sx64 || a.kind == aarch64_transfer::load_vec;
}
constexpr bool aarch64_is_vector(aarch64_access a) {
  return a.kind == aarch64_transfer::store_vec || a.kind == aarch64_transfer::load_vec;
}
// The byte and halfword vector registers exist only in some addressing forms.
constexpr bool aarch64_is_small_vector(aarch64_access a) { return aarch64_is_vector(a) && a.size <= 2; }

namespace aarch64_load_store_rows {

using T = aarch64_transfer;

// One row per opc:V.
inline constexpr aarch64_access LITERAL[8] = {
    {T::load_zero, 4}, {T::load_vec, 4},   // LDR Wt, LDR St
    {T::load_zero, 8}, {T::load_vec, 8},   // LDR Xt, LDR Dt
    {T::load_sx64, 4}, {T::load_vec, 16},  // LDRSW, LDR Qt
    {T::prefetch, 0},  {T::refused, 0},    // PRFM, unallocated
};

struct pair_form {
  aarch64_access store;
  aarch64_access load;
};

// One row per opc (bits 31:30), general registers then vector registers.
inline constexpr pair_form GENERAL_PAIRS[4] = {
    {{T::store, 4}, {T::load_zero, 4}},    // STP/LDP Wt
    {{T::refused, 4}, {T::load_sx64, 4}},  // LDPSW
    {{T::store, 8}, {T::load_zero, 8}},    // STP/LDP Xt
    {{T::refused, 0}, {T::refused, 0}},
};
inline constexpr pair_form VECTOR_PAIRS[4] = {
    {{T::store_vec, 4}, {T::load_vec, 4}},    // St
    {{T::store_vec, 8}, {T::load_vec, 8}},    // Dt
    {{T::store_vec, 16}, {T::load_vec, 16}},  // Qt
    {{T::refused, 0}, {T::refused, 0}},
};

// One row per size:opc (bits 31:30 and 23:22).
inline constexpr aarch64_access GENERAL_SINGLE[16] = {
    {T::store, 1}, {T::load_zero, 1}, {T::load_sx64, 1}, {T::load_sx32, 1},
    {T::store, 2}, {T::load_zero, 2}, {T::load_sx64, 2}, {T::load_sx32, 2},
    {T::store, 4}, {T::load_zero, 4}, {T::load_sx64, 4}, {T::refused, 0},
    {T::store, 8}, {T::load_zero, 8}, {T::prefetch, 8},  {T::refused, 0},
};
inline constexpr aarch64_access VECTOR_SINGLE[16] = {
    {T::store_vec, 1}, {T::load_vec, 1}, {T::store_vec, 16}, {T::load_vec, 16},
    {T::store_vec, 2}, {T::load_vec, 2}, {T::refused, 0},    {T::refused, 0},
    {T::store_vec, 4}, {T::load_vec, 4}, {T::refused, 0},    {T::refused, 0},
    {T::store_vec, 8}, {T::load_vec, 8}, {T::refused, 0},    {T::refused, 0},
};

}  // namespace aarch64_load_store_rows

inline aarch64_access aarch64_literal_access(std::uint32_t w) {
  return aarch64_load_store_rows::LITERAL[(aarch64_bits(w, 31, 30) << 1) | aarch64_bit(w, 26)];
}

inline aarch64_access aarch64_pair_access(std::uint32_t w) {
  using namespace aarch64_load_store_rows;
  const pair_form &form = (aarch64_bit(w, 26) ? VECTOR_PAIRS : GENERAL_PAIRS)[aarch64_bits(w, 31, 30)];
  return aarch64_bit(w, 22) ? form.load : form.store;
}

inline aarch64_access aarch64_single_access(std::uint32_t w) {
  using namespace aarch64_load_store_rows;
  const unsigned index = (aarch64_bits(w, 31, 30) << 2) | aarch64_bits(w, 23, 22);
  return (aarch64_bit(w, 26) ? VECTOR_SINGLE : GENERAL_SINGLE)[index];
}

// log2 of an access size, for the scaled register offset.
constexpr unsigned aarch64_size_shift(unsigned size) {
  return size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : size == 8 ? 3 : 4;
}
