// Element access shared by the floating-point and Advanced SIMD handlers: typed lanes, whole-register writes, FPSR flags.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "sim/aarch64/aarch64-cpu.h"
#include "sim/aarch64/aarch64-fp-arith.h"

// Element `e` of vector register `reg` as type T. The signed types select the
// signed element accessors, whose register-trace lines use the upper-case views.
template <typename T>
inline T aarch64_lane_read(processor_state *cpu, unsigned reg, unsigned e) {
  reg &= 31;
  if constexpr (std::is_same_v<T, std::uint8_t>) return aarch64_vec_read_u8(cpu, reg, e);
  else if constexpr (std::is_same_v<T, std::int8_t>) return aarch64_vec_read_s8(cpu, reg, e);
  else if constexpr (std::is_same_v<T, std::uint16_t>) return aarch64_vec_read_u16(cpu, reg, e);
  else if constexpr (std::is_same_v<T, std::int16_t>) return aarch64_vec_read_s16(cpu, reg, e);
  else if constexpr (std::is_same_v<T, std::uint32_t>) return aarch64_vec_read_u32(cpu, reg, e);
  else if constexpr (std::is_same_v<T, std::int32_t>) return aarch64_vec_read_s32(cpu, reg, e);
  else if constexpr (std::is_same_v<T, std::uint64_t>) return aarch64_vec_read_u64(cpu, reg, e);
  else if constexpr (std::is_same_v<T, std::int64_t>) return aarch64_vec_read_s64(cpu, reg, e);
  else if constexpr (std::is_same_v<T, float>) return aarch64_vec_read_float(cpu, reg, e);
  else {
    static_assert(std::is_same_v<T, double>);
    return aarch64_vec_read_double(cpu, reg, e);
  }
}

template <typename T>
inline void aarch64_lane_write(processor_state *cpu, unsigned reg, unsigned e, T v) {
  reg &= 31;
  if constexpr (std::is_same_v<T, std::uint8_t>) aarch64_vec_write_u8(cpu, reg, e, v);
  else if constexpr (std::is_same_v<T, std::int8_t>) aarch64_vec_write_s8(cpu, reg, e, v);
  else if constexpr (std::is_same_v<T, std::uint16_t>) aarch64_vec_write_u16(cpu, reg, e, v);
  else if constexpr (std::is_same_v<T, std::int16_t>) aarch64_vec_write_s16(cpu, reg, e, v);
  else if constexpr (std::is_same_v<T, std::uint32_t>) aarch64_vec_write_u32(cpu, reg, e, v);
  else if constexpr (std::is_same_v<T, std::int32_t>) aarch64_vec_write_s32(cpu, reg, e, v);
  else if constexpr (std::is_same_v<T, std::uint64_t>) aarch64_vec_write_u64(cpu, reg, e, v);
  else if constexpr (std::is_same_v<T, std::int64_t>) aarch64_vec_write_s64(cpu, reg, e, v);
  else if constexpr (std::is_same_v<T, float>) aarch64_vec_write_float(cpu, reg, e, v);
  else {
    static_assert(std::is_same_v<T, double>);
    aarch64_vec_write_double(cpu, reg, e, v);
  }
}

// An architectural write of a 64-bit result clears bits 127:64 of the register.
inline void aarch64_clear_high(processor_state *cpu, unsigned reg) { aarch64_vec_write_u64(cpu, reg & 31, 1, 0); }

// Clears every byte of the register from `from_byte` (1, 2, 4 or 8) up to byte 15.
inline void aarch64_clear_above(processor_state *cpu, unsigned reg, unsigned from_byte) {
  reg &= 31;
  if (from_byte <= 1) aarch64_vec_write_u8(cpu, reg, 1, 0);
  if (from_byte <= 2) aarch64_vec_write_u16(cpu, reg, 1, 0);
  if (from_byte <= 4) aarch64_vec_write_u32(cpu, reg, 1, 0);
  aarch64_clear_high(cpu, reg);
}

// Scalar results: the element, then zeros up to bit 127.
inline void aarch64_scalar_write_float(processor_state *cpu, unsigned reg, float v) {
  aarch64_fp_write_float(cpu, reg & 31, v);
  aarch64_clear_above(cpu, reg, 4);
}

inline void aarch64_scalar_write_double(processor_state *cpu, unsigned reg, double v) {
  aarch64_fp_write_double(cpu, reg & 31, v);
  aarch64_clear_high(cpu, reg);
}

inline void aarch64_scalar_write_half(processor_state *cpu, unsigned reg, std::uint16_t h) {
  aarch64_vec_write_u16(cpu, reg & 31, 0, h);
  aarch64_clear_above(cpu, reg, 2);
}

template <typename T>
inline void aarch64_scalar_write(processor_state *cpu, unsigned reg, T v) {
  if constexpr (std::is_same_v<T, float>) aarch64_scalar_write_float(cpu, reg, v);
  else if constexpr (std::is_same_v<T, double>) aarch64_scalar_write_double(cpu, reg, v);
  else {
    aarch64_lane_write<T>(cpu, reg, 0, v);
    if constexpr (sizeof(T) < 8) aarch64_clear_above(cpu, reg, sizeof(T));
    else aarch64_clear_high(cpu, reg);
  }
}

template <typename F>
inline F aarch64_scalar_read(processor_state *cpu, unsigned reg) {
  if constexpr (std::is_same_v<F, float>) return aarch64_fp_read_float(cpu, reg & 31);
  else return aarch64_fp_read_double(cpu, reg & 31);
}

// Raises the cumulative FPSR flags of a conversion.
inline void aarch64_fpsr_raise(processor_state *cpu, std::uint32_t flags) {
  if (flags == 0) return;
  std::uint32_t old = aarch64_fpsr_read(cpu);
  if ((old | flags) != old) aarch64_fpsr_write(cpu, old | flags);
}

// Unsigned integer of the same width as a floating-point type, for compare masks.
template <typename F>
using aarch64_fp_mask_t = std::conditional_t<sizeof(F) == 4, std::uint32_t, std::uint64_t>;

template <typename F>
inline aarch64_fp_mask_t<F> aarch64_fp_mask(bool holds) {
  return holds ? ~aarch64_fp_mask_t<F>{0} : aarch64_fp_mask_t<F>{0};
}
