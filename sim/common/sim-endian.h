// Byte-order helpers between the little-endian host, the target order and the fixed orders.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "sim/common/sim-base.h"
#include "sim/common/sim-core.h"

static_assert(std::endian::native == std::endian::little, "the simulator assumes a little-endian host");

inline constexpr std::uint8_t sim_endian_swap_1(std::uint8_t v) { return v; }
inline constexpr std::uint16_t sim_endian_swap_2(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }
inline constexpr std::uint32_t sim_endian_swap_4(std::uint32_t v) { return __builtin_bswap32(v); }
inline constexpr std::uint64_t sim_endian_swap_8(std::uint64_t v) { return __builtin_bswap64(v); }
inline constexpr sim_uint128 sim_endian_swap_16(sim_uint128 v) { return {__builtin_bswap64(v.high), __builtin_bswap64(v.low)}; }

inline bool sim_target_is_little() { return target_byte_order == BYTE_ORDER_LITTLE; }

#define SIM_ENDIAN_FAMILY(N, T)                                                                              \
  inline T sim_endian_target_to_host_##N(T v) { return sim_target_is_little() ? v : sim_endian_swap_##N(v); } \
  inline T sim_endian_host_to_target_##N(T v) { return sim_target_is_little() ? v : sim_endian_swap_##N(v); } \
  inline constexpr T sim_endian_host_to_big_##N(T v) { return sim_endian_swap_##N(v); }                      \
  inline constexpr T sim_endian_big_to_host_##N(T v) { return sim_endian_swap_##N(v); }                      \
  inline constexpr T sim_endian_host_to_little_##N(T v) { return v; }                                         \
  inline constexpr T sim_endian_little_to_host_##N(T v) { return v; }                                         \
  void *sim_endian_word_offset_##N(T *value, int sizeof_word, int word);

SIM_ENDIAN_FAMILY(1, std::uint8_t)
SIM_ENDIAN_FAMILY(2, std::uint16_t)
SIM_ENDIAN_FAMILY(4, std::uint32_t)
SIM_ENDIAN_FAMILY(8, std::uint64_t)
SIM_ENDIAN_FAMILY(16, sim_uint128)
#undef SIM_ENDIAN_FAMILY

// Half 0 is the more significant 64 bits, half 1 the less significant.
inline constexpr std::uint64_t sim_endian_half_16(sim_uint128 v, int half) { return half == 0 ? v.high : v.low; }
inline constexpr sim_uint128 sim_endian_join_16(std::uint64_t high, std::uint64_t low) { return {low, high}; }
