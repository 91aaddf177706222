// Advanced SIMD vector handlers and the lane-wise building blocks that their families share.
#pragma once

#include <cstdint>
#include <type_traits>

#include "sim/aarch64/aarch64-simd-lanes.h"

// Fields of an Advanced SIMD vector instruction word.
struct aarch64_simd_fields {
  std::uint32_t w;
  bool q;         // bit 30: 128-bit vector
  bool u;         // bit 29
  unsigned size;  // bits 23:22
  unsigned rm, rn, rd;
};

inline aarch64_simd_fields aarch64_simd_decode_fields(std::uint32_t w) {
  return {w, aarch64_bit(w, 30) != 0, aarch64_bit(w, 29) != 0, aarch64_bits(w, 23, 22),
          aarch64_bits(w, 20, 16), aarch64_bits(w, 9, 5), aarch64_bits(w, 4, 0)};
}

// The element that a modified-immediate move (MOVI, MVNI, FMOV vector) writes to every lane of Vd, from
// op (bit 29), cmode (bits 15:12) and the immediate a:b:c:d:e:f:g:h: its width in bytes, whether it is a
// floating-point element, and its bit pattern. The ORR and BIC encodings (odd cmode below 1100) have none.
struct aarch64_simd_immediate {
  unsigned bytes;
  bool fp;
  std::uint64_t bits;
};
aarch64_simd_immediate aarch64_simd_immediate_element(bool op, unsigned cmode, std::uint32_t imm8);
inline std::uint32_t aarch64_simd_immediate_imm8(std::uint32_t w) {
  return (aarch64_bits(w, 18, 16) << 5) | aarch64_bits(w, 9, 5);
}

// Elements of type T in a 64-bit (q false) or 128-bit vector.
template <typename T>
constexpr unsigned aarch64_simd_lanes(bool q) {
  return (q ? 16u : 8u) / sizeof(T);
}

// Writes every element of Vd from fn(element): all results are computed,
// reading the sources, before the first write, so Vd may alias a source. A
// 64-bit form clears bits 127:64 of Vd as the architecture does.
template <typename T, typename Fn>
void aarch64_simd_map(processor_state *cpu, bool q, unsigned d, Fn fn) {
  T result[16 / sizeof(T)];
  const unsigned count = aarch64_simd_lanes<T>(q);
  for (unsigned i = 0; i < count; ++i) result[i] = fn(i);
  for (unsigned i = 0; i < count; ++i) aarch64_lane_write<T>(cpu, d, i, result[i]);
  if (!q) aarch64_clear_high(cpu, d);
}

// Calls fn.template operator()<T>() with the unsigned element type of `size` (0-3).
template <typename Fn>
void aarch64_simd_by_size(unsigned size, Fn &&fn) {
  switch (size) {
    case 0: fn.template operator()<std::uint8_t>(); break;
    case 1: fn.template operator()<std::uint16_t>(); break;
    case 2: fn.template operator()<std::uint32_t>(); break;
    default: fn.template operator()<std::uint64_t>(); break;
  }
}

// Element types twice as wide, for the widening and narrowing forms.
template <typename T>
using aarch64_wide_t = std::conditional_t<sizeof(T) == 1, std::uint16_t,
                                          std::conditional_t<sizeof(T) == 2, std::uint32_t, std::uint64_t>>;

template <typename T>
using aarch64_signed_t = std::make_signed_t<T>;

// Shifts at the element width: amounts of the width or more shift every bit out.
template <typename T>
inline T aarch64_lane_shl(T v, unsigned amount) {
  return amount >= sizeof(T) * 8 ? T{0} : static_cast<T>(static_cast<std::uint64_t>(v) << amount);
}

template <typename T>
inline T aarch64_lane_lsr(T v, unsigned amount) {
  return amount >= sizeof(T) * 8 ? T{0} : static_cast<T>(v >> amount);
}

template <typename T>
inline T aarch64_lane_asr(T v, unsigned amount) {
  const unsigned width = sizeof(T) * 8;
  auto s = static_cast<aarch64_signed_t<T>>(v);
  return static_cast<T>(s >> (amount >= width ? width - 1 : amount));
}

// SSHL and USHL: the signed low byte of the shift element shifts left when
// positive and right when negative.
template <typename T>
inline T aarch64_lane_shift_by(T v, std::int8_t count, bool is_signed) {
  if (count >= 0) return aarch64_lane_shl(v, static_cast<unsigned>(count));
  unsigned right = static_cast<unsigned>(-static_cast<int>(count));
  return is_signed ? aarch64_lane_asr(v, right) : aarch64_lane_lsr(v, right);
}

// Family handlers, each given the processor with the instruction in its word.
void aarch64_simd_mov(processor_state *cpu);
void aarch64_simd_dup_element(processor_state *cpu);
void aarch64_simd_dup_general(processor_state *cpu);
void aarch64_simd_ins_general(processor_state *cpu);
void aarch64_simd_ins_umov_wide(processor_state *cpu);
void aarch64_simd_smov(processor_state *cpu);
void aarch64_simd_umov(processor_state *cpu);
void aarch64_simd_uzp(processor_state *cpu);
void aarch64_simd_zip(processor_state *cpu);
void aarch64_simd_trn(processor_state *cpu);
void aarch64_simd_tbl(processor_state *cpu);
void aarch64_simd_rev(processor_state *cpu, unsigned container_bytes);
void aarch64_simd_ins_element(processor_state *cpu);
void aarch64_simd_ext(processor_state *cpu);
void aarch64_simd_movi(processor_state *cpu);
void aarch64_simd_mvni(processor_state *cpu);

void aarch64_simd_add(processor_state *cpu);
void aarch64_simd_sub(processor_state *cpu);
void aarch64_simd_mul(processor_state *cpu);
void aarch64_simd_mla(processor_state *cpu);
void aarch64_simd_mls(processor_state *cpu);
void aarch64_simd_mul_element(processor_state *cpu);
void aarch64_simd_mls_element(processor_state *cpu);
void aarch64_simd_addp(processor_state *cpu);
void aarch64_simd_max(processor_state *cpu);
void aarch64_simd_min(processor_state *cpu);
void aarch64_simd_abs(processor_state *cpu);
void aarch64_simd_neg(processor_state *cpu);
void aarch64_simd_logic(processor_state *cpu);
void aarch64_simd_not(processor_state *cpu);
void aarch64_simd_cnt(processor_state *cpu);
void aarch64_simd_clz(processor_state *cpu);
void aarch64_simd_integer_compare(processor_state *cpu);

void aarch64_simd_shl(processor_state *cpu);
void aarch64_simd_shr(processor_state *cpu);
void aarch64_simd_shl_register(processor_state *cpu);
void aarch64_simd_shll(processor_state *cpu);
void aarch64_simd_xtn(processor_state *cpu);
void aarch64_simd_mull(processor_state *cpu);
void aarch64_simd_subl(processor_state *cpu);

void aarch64_simd_addv(processor_state *cpu);
void aarch64_simd_maxv_minv(processor_state *cpu);
void aarch64_simd_fmaxnmv_fminnmv(processor_state *cpu);

void aarch64_simd_fadd_fsub(processor_state *cpu);
void aarch64_simd_fmul(processor_state *cpu);
void aarch64_simd_fdiv(processor_state *cpu);
void aarch64_simd_fmla(processor_state *cpu);
void aarch64_simd_fmla_element(processor_state *cpu);
void aarch64_simd_faddp(processor_state *cpu);
void aarch64_simd_fmaxnm_fminnm(processor_state *cpu);
void aarch64_simd_fmaxnmp_fminnmp(processor_state *cpu);
void aarch64_simd_fabs(processor_state *cpu);
void aarch64_simd_fneg(processor_state *cpu);
void aarch64_simd_fsqrt(processor_state *cpu);
void aarch64_simd_fp_compare(processor_state *cpu);
void aarch64_simd_scvtf(processor_state *cpu);
void aarch64_simd_fcvtzs(processor_state *cpu);
void aarch64_simd_fcvtl(processor_state *cpu);

// Structure transfers of the multiple-structure forms.
void aarch64_load_multiple_structures(processor_state *cpu, std::uint64_t address, unsigned selem, unsigned registers);
void aarch64_store_multiple_structures(processor_state *cpu, std::uint64_t address, unsigned selem, unsigned registers);

// Group dispatchers of the vector class.
void aarch64_exec_simd_vector_u0(processor_state *cpu);
void aarch64_exec_simd_imm_elem_u0(processor_state *cpu);
void aarch64_exec_simd_compare(processor_state *cpu);
