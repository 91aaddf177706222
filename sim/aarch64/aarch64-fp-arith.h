// IEEE arithmetic with the AArch64 rules for NaNs, signed zeros, half precision and integer conversion.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

// Cumulative exception flags of FPSR that the conversions raise.
inline constexpr std::uint32_t AARCH64_FPSR_IOC = 0x01;  // invalid operation
inline constexpr std::uint32_t AARCH64_FPSR_OFC = 0x04;  // overflow
inline constexpr std::uint32_t AARCH64_FPSR_UFC = 0x08;  // underflow
inline constexpr std::uint32_t AARCH64_FPSR_IXC = 0x10;  // inexact
inline constexpr std::uint32_t AARCH64_FPSR_IDC = 0x80;  // input denormal

// Bit-level facts about binary32 and binary64 used by the NaN rules.
template <typename F>
struct aarch64_fp_format;

template <>
struct aarch64_fp_format<float> {
  using bits = std::uint32_t;
  static constexpr bits QUIET = 0x00400000u;
  static constexpr bits DEFAULT_NAN = 0x7fc00000u;
  static constexpr bits SIGN = 0x80000000u;
};

template <>
struct aarch64_fp_format<double> {
  using bits = std::uint64_t;
  static constexpr bits QUIET = 0x0008000000000000ull;
  static constexpr bits DEFAULT_NAN = 0x7ff8000000000000ull;
  static constexpr bits SIGN = 0x8000000000000000ull;
};

template <typename F>
inline typename aarch64_fp_format<F>::bits aarch64_fp_bits(F x) {
  return std::bit_cast<typename aarch64_fp_format<F>::bits>(x);
}

template <typename F>
inline F aarch64_fp_from_bits(typename aarch64_fp_format<F>::bits b) {
  return std::bit_cast<F>(b);
}

// The architecture's default NaN: positive, quiet, zero payload (the host's differs in sign).
template <typename F>
inline F aarch64_fp_default_nan() {
  return aarch64_fp_from_bits<F>(aarch64_fp_format<F>::DEFAULT_NAN);
}

template <typename F>
inline bool aarch64_fp_is_snan(F x) {
  return std::isnan(x) && (aarch64_fp_bits(x) & aarch64_fp_format<F>::QUIET) == 0;
}

template <typename F>
inline F aarch64_fp_quiet(F x) {
  return aarch64_fp_from_bits<F>(aarch64_fp_bits(x) | aarch64_fp_format<F>::QUIET);
}

template <typename F>
inline F aarch64_fp_negate(F x) {
  return aarch64_fp_from_bits<F>(aarch64_fp_bits(x) ^ aarch64_fp_format<F>::SIGN);
}

template <typename F>
inline F aarch64_fp_absolute(F x) {
  return aarch64_fp_from_bits<F>(aarch64_fp_bits(x) & ~aarch64_fp_format<F>::SIGN);
}

// NaN propagation when at least one operand is a NaN: a signalling NaN wins
// over a quiet one, then the earlier operand over the later; the result is quiet.
template <typename F>
inline F aarch64_fp_process_nans(F a, F b) {
  if (aarch64_fp_is_snan(a)) return aarch64_fp_quiet(a);
  if (aarch64_fp_is_snan(b)) return aarch64_fp_quiet(b);
  return std::isnan(a) ? a : b;
}

template <typename F>
inline F aarch64_fp_process_nans3(F a, F b, F c) {
  if (aarch64_fp_is_snan(a)) return aarch64_fp_quiet(a);
  if (aarch64_fp_is_snan(b)) return aarch64_fp_quiet(b);
  if (aarch64_fp_is_snan(c)) return aarch64_fp_quiet(c);
  if (std::isnan(a)) return a;
  return std::isnan(b) ? b : c;
}

// A host result that is a NaN although no operand was one is an invalid
// operation (0/0, inf - inf, sqrt(-1)): the architecture answers its default NaN.
template <typename F>
inline F aarch64_fp_generated(F r) {
  return std::isnan(r) ? aarch64_fp_default_nan<F>() : r;
}

template <typename F>
inline F aarch64_fp_add(F a, F b) {
  if (std::isnan(a) || std::isnan(b)) return aarch64_fp_process_nans(a, b);
  return aarch64_fp_generated(a + b);
}

template <typename F>
inline F aarch64_fp_sub(F a, F b) {
  if (std::isnan(a) || std::isnan(b)) return aarch64_fp_process_nans(a, b);
  return aarch64_fp_generated(a - b);
}

template <typename F>
inline F aarch64_fp_mul(F a, F b) {
  if (std::isnan(a) || std::isnan(b)) return aarch64_fp_process_nans(a, b);
  return aarch64_fp_generated(a * b);
}

template <typename F>
inline F aarch64_fp_div(F a, F b) {
  if (std::isnan(a) || std::isnan(b)) return aarch64_fp_process_nans(a, b);
  return aarch64_fp_generated(a / b);
}

template <typename F>
inline F aarch64_fp_sqrt(F a) {
  if (std::isnan(a)) return aarch64_fp_quiet(a);
  return aarch64_fp_generated(std::sqrt(a));
}

template <typename F>
inline F aarch64_fp_abd(F a, F b) {
  return aarch64_fp_absolute(aarch64_fp_sub(a, b));
}

// Fused addend + n x m with one rounding. NaN order is addend, n, m; an
// infinite-times-zero product is invalid even when the addend is a quiet NaN.
template <typename F>
inline F aarch64_fp_muladd(F addend, F n, F m) {
  bool inf_zero = (std::isinf(n) && m == 0) || (n == 0 && std::isinf(m));
  if (std::isnan(addend) && !aarch64_fp_is_snan(addend) && inf_zero) return aarch64_fp_default_nan<F>();
  if (std::isnan(addend) || std::isnan(n) || std::isnan(m)) return aarch64_fp_process_nans3(addend, n, m);
  return aarch64_fp_generated(std::fma(n, m, addend));
}

// Maximum and minimum with NaN propagation; +0 is greater than -0.
template <typename F>
inline F aarch64_fp_max(F a, F b) {
  if (std::isnan(a) || std::isnan(b)) return aarch64_fp_process_nans(a, b);
  if (a == 0 && b == 0) return std::signbit(a) ? b : a;
  return a > b ? a : b;
}

template <typename F>
inline F aarch64_fp_min(F a, F b) {
  if (std::isnan(a) || std::isnan(b)) return aarch64_fp_process_nans(a, b);
  if (a == 0 && b == 0) return std::signbit(a) ? a : b;
  return a < b ? a : b;
}

// Number-preferring forms: a quiet NaN loses to a number; signalling NaNs still propagate.
template <typename F>
inline F aarch64_fp_maxnm(F a, F b) {
  bool qa = std::isnan(a) && !aarch64_fp_is_snan(a), qb = std::isnan(b) && !aarch64_fp_is_snan(b);
  if (qa && !std::isnan(b)) return b;
  if (qb && !std::isnan(a)) return a;
  return aarch64_fp_max(a, b);
}

template <typename F>
inline F aarch64_fp_minnm(F a, F b) {
  bool qa = std::isnan(a) && !aarch64_fp_is_snan(a), qb = std::isnan(b) && !aarch64_fp_is_snan(b);
  if (qa && !std::isnan(b)) return b;
  if (qb && !std::isnan(a)) return a;
  return aarch64_fp_min(a, b);
}

inline float aarch64_maxnm_float(float a, float b) { return aarch64_fp_maxnm(a, b); }
inline float aarch64_minnm_float(float a, float b) { return aarch64_fp_minnm(a, b); }
inline double aarch64_maxnm_double(double a, double b) { return aarch64_fp_maxnm(a, b); }
inline double aarch64_minnm_double(double a, double b) { return aarch64_fp_minnm(a, b); }

// VFPExpandImm: sign a, exponent NOT(b):bb..:cd, fraction efgh followed by zeros.
float aarch64_fp_expand_imm_single(std::uint32_t imm8);
double aarch64_fp_expand_imm_double(std::uint32_t imm8);

// Rounding to an integral value in floating-point format.
enum class aarch64_rounding : unsigned {
  nearest_even = 0,   // FRINTN
  plus_infinity = 1,  // FRINTP
  minus_infinity = 2, // FRINTM
  zero = 3,           // FRINTZ
  nearest_away = 4,   // FRINTA
};

// FPCR bits 23:22 name the rounding mode in the order of the first four values above.
inline aarch64_rounding aarch64_fpcr_rounding(std::uint32_t fpcr) {
  return static_cast<aarch64_rounding>((fpcr >> 22) & 3);
}

template <typename F>
inline F aarch64_fp_round_integral(F x, aarch64_rounding mode) {
  if (std::isnan(x)) return aarch64_fp_quiet(x);
  switch (mode) {
    case aarch64_rounding::nearest_even: return std::nearbyint(x);
    case aarch64_rounding::plus_infinity: return std::ceil(x);
    case aarch64_rounding::minus_infinity: return std::floor(x);
    case aarch64_rounding::zero: return std::trunc(x);
    case aarch64_rounding::nearest_away: return std::round(x);
  }
  return x;
}

// IEEE binary16 conversions (round to nearest, ties to even, toward half).
// The FPSR flags that the narrowing raises are or-ed into *flags.
std::uint16_t aarch64_fp_double_to_half(double x, std::uint32_t* flags);
double aarch64_fp_half_to_double(std::uint16_t h, std::uint32_t* flags);

// Precision changes between single and double with NaNs quieted and the flags of the narrowing.
float aarch64_fp_double_to_single(double x, std::uint32_t* flags);
double aarch64_fp_single_to_double(float x, std::uint32_t* flags);

// Conversion toward zero to a signed or unsigned integer of `width` bits
// (32 or 64): NaN gives 0 with IOC, out-of-range values saturate with IOC,
// inexact in-range results set IXC. The result is the integer's bit pattern.
std::uint64_t aarch64_fp_to_signed(double x, unsigned width, std::uint32_t* flags);
std::uint64_t aarch64_fp_to_unsigned(double x, unsigned width, std::uint32_t* flags);

// Integer to floating point with round to nearest; an inexact result sets IXC.
// The host's long double holds every 64-bit integer and every float and double exactly.
template <typename F, typename I>
inline F aarch64_fp_from_integer(I value, std::uint32_t* flags) {
  F r = static_cast<F>(value);
  if (static_cast<long double>(r) != static_cast<long double>(value)) *flags |= AARCH64_FPSR_IXC;
  return r;
}
