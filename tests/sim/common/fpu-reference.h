// The software floating point beside the host's IEEE arithmetic: one operation of each side in a chosen rounding
// mode, with the result bits and the exception flags, and the comparison of the two under the library's rules.
#pragma once

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sim/common/sim-fpu.h"

namespace fpu_reference {

// The five IEEE exceptions as the host's flags.
inline constexpr int IEEE_FLAGS = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INEXACT;

struct rounding_mode {
  int soft;  // soft_float_rounding
  int host;  // for fesetround
  const char *name;
};

inline constexpr rounding_mode MODES[] = {
    {SF_ROUND_NEAR, FE_TONEAREST, "near"},
    {SF_ROUND_ZERO, FE_TOWARDZERO, "zero"},
    {SF_ROUND_UP, FE_UPWARD, "up"},
    {SF_ROUND_DOWN, FE_DOWNWARD, "down"},
};

// The host's rounding mode for one scope; round to nearest again afterwards.
struct host_rounding {
  explicit host_rounding(int mode) { std::fesetround(mode); }
  ~host_rounding() { std::fesetround(FE_TONEAREST); }
  host_rounding(const host_rounding &) = delete;
  host_rounding &operator=(const host_rounding &) = delete;
};

// Everything the tests need of one packed format.
template <typename F>
struct format;

template <>
struct format<float> {
  using bits = std::uint32_t;
  static constexpr const char *name = "binary32";
  static constexpr bits sign_bit = 0x80000000u, exponent_mask = 0x7f800000u, quiet_bit = 0x00400000u;
  static constexpr bits default_nan = 0x7fc00000u, min_normal = 0x00800000u;
  static constexpr int fraction_bits = 23;
  static void unpack(soft_float_value *v, bits b) { soft_float_from_32(v, b); }
  static bits pack(const soft_float_value *v) {
    bits b;
    soft_float_to_32(&b, v);
    return b;
  }
  static int round(soft_float_value *v, int mode) { return soft_float_round_32(v, mode, 0); }
  static void print(char *out, std::size_t size, bits b) { std::snprintf(out, size, "0x%08x", b); }
};

template <>
struct format<double> {
  using bits = std::uint64_t;
  static constexpr const char *name = "binary64";
  static constexpr bits sign_bit = 0x8000000000000000u, exponent_mask = 0x7ff0000000000000u;
  static constexpr bits quiet_bit = 0x0008000000000000u, default_nan = 0x7ff8000000000000u;
  static constexpr bits min_normal = 0x0010000000000000u;
  static constexpr int fraction_bits = 52;
  static void unpack(soft_float_value *v, bits b) { soft_float_from_64(v, b); }
  static bits pack(const soft_float_value *v) {
    bits b;
    soft_float_to_64(&b, v);
    return b;
  }
  static int round(soft_float_value *v, int mode) { return soft_float_round_64(v, mode, 0); }
  static void print(char *out, std::size_t size, bits b) {
    std::snprintf(out, size, "0x%016llx", static_cast<unsigned long long>(b));
  }
};

template <typename F>
using bits_of = typename format<F>::bits;

template <typename F>
bool is_nan(bits_of<F> b) {
  using fmt = format<F>;
  return (b & fmt::exponent_mask) == fmt::exponent_mask && (b & ~(fmt::exponent_mask | fmt::sign_bit)) != 0;
}

template <typename F>
bool is_signalling(bits_of<F> b) {
  return is_nan<F>(b) && (b & format<F>::quiet_bit) == 0;
}

template <typename F>
std::string hex(bits_of<F> b) {
  char text[24];
  format<F>::print(text, sizeof text, b);
  return text;
}

// The NaN a two-operand operation answers: a signalling operand made quiet, else a quiet one, l before r; with
// no NaN operand (an invalid operation) the positive quiet NaN with an empty payload.
template <typename F>
bits_of<F> nan_result(bits_of<F> l, bits_of<F> r) {
  for (bits_of<F> operand : {l, r})
    if (is_signalling<F>(operand)) return operand | format<F>::quiet_bit;
  for (bits_of<F> operand : {l, r})
    if (is_nan<F>(operand)) return operand;
  return format<F>::default_nan;
}

// The soft status as the host's exception flags. A remainder by zero is an invalid operation in IEEE terms,
// which the library reports with its division-by-zero bit.
inline int status_flags(int status, bool remainder = false) {
  constexpr int INVALID = SF_INVALID_SNAN | SF_INVALID_QNAN | SF_INVALID_ISI | SF_INVALID_IDI | SF_INVALID_ZDZ |
                          SF_INVALID_IMZ | SF_INVALID_CVI | SF_INVALID_CMP | SF_INVALID_SQRT | SF_INVALID_IRX;
  int flags = 0;
  if ((status & INVALID) != 0) flags |= FE_INVALID;
  if ((status & SF_INVALID_DIV0) != 0) flags |= remainder ? FE_INVALID : FE_DIVBYZERO;
  if ((status & SF_OVERFLOW) != 0) flags |= FE_OVERFLOW;
  if ((status & SF_UNDERFLOW) != 0) flags |= FE_UNDERFLOW;
  if ((status & SF_INEXACT) != 0) flags |= FE_INEXACT;
  return flags;
}

inline std::string flag_names(int flags) {
  std::string text;
  for (auto [flag, name] : {std::pair{FE_INVALID, "invalid"}, std::pair{FE_DIVBYZERO, "divbyzero"},
                            std::pair{FE_OVERFLOW, "overflow"}, std::pair{FE_UNDERFLOW, "underflow"},
                            std::pair{FE_INEXACT, "inexact"}})
    if ((flags & flag) != 0) text += text.empty() ? name : std::string(",") + name;
  return text.empty() ? "none" : text;
}

// The host side of one operation: the result and the flags it raised (the caller sets the rounding mode).
template <typename R, typename Op>
std::pair<R, int> on_host(Op op) {
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile R result = op();  // stored before the flags are read, so that the operation cannot move past them
  const int flags = std::fetestexcept(IEEE_FLAGS);
  return {static_cast<R>(result), flags};
}

// One arithmetic result of both sides.
template <typename F>
struct outcome {
  bits_of<F> bits;
  int flags;
};

// Where x86 and the library part, the library's rule is what is checked:
// - NaN results follow the library's propagation (nan_result), not x86's first-operand rule and negative default
//   NaN; the expected NaN is given by the caller.
// - An exact zero sum is +0 whatever the rounding mode: the sum is formed before any rounding mode is known, so
//   x - x in round-down mode is +0 where IEEE gives -0.
// - Tininess is found by rounding onto the denormal grid: a result that rounds up to the smallest normal does not
//   underflow, where x86 (rounding with an unbounded exponent first) may report underflow for it.
// - The host's remainder of an exact zero takes its sign from the rounding mode when rounding down, where IEEE
//   and the library give the dividend's sign.
struct leeway {
  bool zero_sum_sign = false;
  bool any_zero_sign = false;
};

template <typename F>
std::optional<std::string> mismatch(const outcome<F> &soft, const outcome<F> &host, bits_of<F> expected_nan,
                                    leeway allowed = {}) {
  using fmt = format<F>;
  bool same_value = soft.bits == host.bits;
  if (is_nan<F>(host.bits)) same_value = soft.bits == expected_nan;
  if (!same_value && allowed.zero_sum_sign && host.bits == fmt::sign_bit && soft.bits == 0) same_value = true;
  if (!same_value && allowed.any_zero_sign && ((host.bits | soft.bits) & ~fmt::sign_bit) == 0) same_value = true;
  int host_flags = host.flags;
  const bool smallest_normal = (soft.bits & ~fmt::sign_bit) == fmt::min_normal;
  if (smallest_normal && (host_flags & FE_UNDERFLOW) != 0 && (soft.flags & FE_UNDERFLOW) == 0)
    host_flags &= ~FE_UNDERFLOW;
  if (same_value && soft.flags == host_flags) return std::nullopt;
  return "soft " + hex<F>(soft.bits) + " [" + flag_names(soft.flags) + "], host " + hex<F>(host.bits) + " [" +
         flag_names(host.flags) + "]" + (is_nan<F>(host.bits) ? ", expected NaN " + hex<F>(expected_nan) : "");
}

// Operands for the tables: zeros, denormals, the smallest and largest normals, values about 1 and the integer
// limits, infinities, quiet and signalling NaNs with and without payloads, of both signs.
template <typename F>
std::vector<bits_of<F>> special_values();

template <>
inline std::vector<std::uint32_t> special_values<float>() {
  std::vector<std::uint32_t> positive = {
      0x00000000, 0x00000001, 0x00000002, 0x00000003, 0x00400000, 0x007fffff, 0x00800000, 0x00800001, 0x00ffffff,
      0x01000000, 0x0c000000, 0x33800000, 0x34000000, 0x3effffff, 0x3f000000, 0x3f000001, 0x3f7fffff, 0x3f800000,
      0x3f800001, 0x3fc00000, 0x40000000, 0x40400000, 0x3dcccccd, 0x4b000000, 0x4b7fffff, 0x4b800000, 0x4effffff,
      0x4f000000, 0x4f000001, 0x4f7fffff, 0x4f800000, 0x5effffff, 0x5f000000, 0x5f800000, 0x7e800000, 0x7f000000,
      0x7f7ffffe, 0x7f7fffff, 0x7f800000, 0x7fc00000, 0x7fc12345, 0x7fffffff, 0x7f800001, 0x7fa00000, 0x7f812345,
  };
  std::vector<std::uint32_t> values = positive;
  for (std::uint32_t v : positive) values.push_back(v | 0x80000000u);
  return values;
}

template <>
inline std::vector<std::uint64_t> special_values<double>() {
  std::vector<std::uint64_t> positive = {
      0x0000000000000000, 0x0000000000000001, 0x0000000000000002, 0x0000000000000003, 0x0008000000000000,
      0x000fffffffffffff, 0x0010000000000000, 0x0010000000000001, 0x001fffffffffffff, 0x0020000000000000,
      0x3ca0000000000000, 0x3cb0000000000000, 0x3fdfffffffffffff, 0x3fe0000000000000, 0x3fe0000000000001,
      0x3fefffffffffffff, 0x3ff0000000000000, 0x3ff0000000000001, 0x3ff8000000000000, 0x4000000000000000,
      0x4008000000000000, 0x3fb999999999999a, 0x4330000000000000, 0x433fffffffffffff, 0x4340000000000000,
      0x41dfffffffc00000, 0x41dfffffffe00000, 0x41e0000000000000, 0x41e0000000100000, 0x41efffffffe00000,
      0x41f0000000000000, 0x43dfffffffffffff, 0x43e0000000000000, 0x43f0000000000000, 0x47efffffe0000000,
      0x47effffff0000000, 0x36a0000000000000, 0x3690000000000000, 0x7fd0000000000000, 0x7fe0000000000000,
      0x7fefffffffffffff, 0x7ff0000000000000, 0x7ff8000000000000, 0x7ff8000012345678, 0x7fffffffffffffff,
      0x7ff0000000000001, 0x7ff4000000000000, 0x7ff0000012345678, 0x7ff0000000000100,
  };
  std::vector<std::uint64_t> values = positive;
  for (std::uint64_t v : positive) values.push_back(v | 0x8000000000000000u);
  return values;
}

// Random operands: raw bit patterns, values near a partner's exponent (where sums cancel and round), and values
// about the denormal range.
template <typename F>
struct operand_source {
  using bits = bits_of<F>;
  static constexpr int total_bits = sizeof(bits) * 8;
  static constexpr int fraction_bits = format<F>::fraction_bits;
  static constexpr int exponent_max = (1 << (total_bits - 1 - fraction_bits)) - 1;

  explicit operand_source(std::uint64_t seed) : random(seed) {}

  bits raw() { return static_cast<bits>(random()); }
  bits with_exponent(int exponent) {
    const bits low = static_cast<bits>(random()) & ((bits{1} << fraction_bits) - 1);
    const bits sign = static_cast<bits>(random() & 1) << (total_bits - 1);
    return sign | (static_cast<bits>(exponent) << fraction_bits) | low;
  }
  bits exponent_of(bits b) const { return (b >> fraction_bits) & exponent_max; }
  bits clamp_exponent(int e) const { return static_cast<bits>(e < 0 ? 0 : e > exponent_max ? exponent_max : e); }

  bits any() {
    switch (random() % 4) {
      case 0:
      case 1: return raw();
      case 2: return with_exponent(static_cast<int>(random() % 4));  // denormal or about the smallest normals
      default: return with_exponent(static_cast<int>(random() % exponent_max));
    }
  }
  bits near(bits partner) {
    if (random() % 2 == 0) return any();
    const int offset = static_cast<int>(random() % (2 * fraction_bits + 5)) - fraction_bits - 2;
    return with_exponent(static_cast<int>(clamp_exponent(static_cast<int>(exponent_of(partner)) + offset)));
  }

  std::mt19937_64 random;
};

// How many random operands each sweep takes (set at configuration, ZULSIM_FPU_RANDOM_OPERANDS).
inline long random_operand_count() {
#ifdef ZULSIM_FPU_RANDOM_OPERANDS
  return ZULSIM_FPU_RANDOM_OPERANDS;
#else
  return 1000000;
#endif
}

}  // namespace fpu_reference
