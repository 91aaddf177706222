// Immediate expansion, precision changes and integer conversions with the AArch64 rounding and flag rules.
#include "sim/aarch64/aarch64-fp-arith.h"

// Expands 8-bit immediates and converts between half, single, double and integers, reporting
// exceptions through a flags word. Conversions only OR into *flags, so a caller can gather the
// exceptions of several in one word, which it must initialise. NaNs are dealt with first, moving
// sign and payload as bits, because the arithmetic that follows is meant for numbers. Narrowing
// rounds with the host's current mode, so nearest-even results need the host in that mode. The
// single expansion goes through the double one without loss, as the values have at most five
// significant bits.
float aarch64_fp_expand_imm_single(std::uint32_t imm8) {
  return static_cast<float>(aarch64_fp_expand_imm_double(imm8));
}

double aarch64_fp_expand_imm_double(std::uint32_t imm8) {
  int fraction = static_cast<int>(imm8 & 0xf);
  int exponent = static_cast<int>((imm8 >> 4) & 3);
  // Bit 6 selects exponents -3 to 0 when set and 1 to 4 when clear. 0x70 has exponent 3 - 3 and
  // fraction 0, giving 1.0; 0x00 gives 2.0.
  exponent = (imm8 & 0x40) ? exponent - 3 : exponent + 1;
  double value = std::ldexp((16.0 + fraction) / 16.0, exponent);
  return (imm8 & 0x80) ? -value : value;
}

std::uint16_t aarch64_fp_double_to_half(double x, std::uint32_t* flags) {
  std::uint64_t bits = aarch64_fp_bits(x);
  auto sign = static_cast<std::uint16_t>((bits >> 48) & 0x8000);
  if (std::isnan(x)) {
    if (aarch64_fp_is_snan(x)) *flags |= AARCH64_FPSR_IOC;
    // Quiet NaN keeping the top of the payload.
    return static_cast<std::uint16_t>(sign | 0x7e00 | ((bits >> 42) & 0x3ff));
  }
  if (std::isinf(x)) return static_cast<std::uint16_t>(sign | 0x7c00);
  double a = std::fabs(x);
  if (a == 0) return sign;
  // Scale so that one unit in the last place of the half result is 1, round there.
  int e = std::ilogb(a);
  // Normal halves have ten fraction bits below the leading one; below 2^-14 the spacing stays at
  // 2^-24. For 1.5 the quantum is -10 and the scaled value 1536.
  int quantum = e < -14 ? -24 : e - 10;
  double scaled = std::ldexp(a, -quantum);
  double rounded = std::nearbyint(scaled);
  if (rounded != scaled) {
    *flags |= AARCH64_FPSR_IXC;
    if (e < -14) *flags |= AARCH64_FPSR_UFC;
  }
  double value = std::ldexp(rounded, quantum);
  // The test follows rounding, since rounding can carry into overflow: 65520 scales to 2047.5,
  // which ties to 2048 and becomes 65536.
  if (value >= 65536.0) {
    *flags |= AARCH64_FPSR_OFC | AARCH64_FPSR_IXC;
    return static_cast<std::uint16_t>(sign | 0x7c00);
  }
  // For subnormals the rounded count of 2^-24 units is already the fraction field. A value rounded
  // up to 2^-14 goes on to the normal encoding below.
  if (value < 0x1p-14) return static_cast<std::uint16_t>(sign | static_cast<std::uint16_t>(rounded));
  int ve = std::ilogb(value);
  auto mantissa = static_cast<std::uint16_t>(std::ldexp(value, 10 - ve) - 1024.0);
  return static_cast<std::uint16_t>(sign | ((ve + 15) << 10) | mantissa);
}

double aarch64_fp_half_to_double(std::uint16_t h, std::uint32_t* flags) {
  std::uint64_t sign = static_cast<std::uint64_t>(h & 0x8000) << 48;
  unsigned exponent = (h >> 10) & 0x1f;
  std::uint64_t fraction = h & 0x3ff;
  if (exponent == 0x1f) {
    if (fraction == 0) return aarch64_fp_from_bits<double>(sign | 0x7ff0000000000000ull);
    if ((fraction & 0x200) == 0) *flags |= AARCH64_FPSR_IOC;
    return aarch64_fp_from_bits<double>(sign | 0x7ff8000000000000ull | (fraction << 42));
  }
  // Subnormals have no implicit leading one. For 0x3c00 the exponent field is 15, so 1024 times
  // 2^-10 gives 1.0.
  double magnitude = exponent == 0 ? std::ldexp(static_cast<double>(fraction), -24)
                                   : std::ldexp(static_cast<double>(fraction | 0x400), static_cast<int>(exponent) - 25);
  return sign ? -magnitude : magnitude;
}

float aarch64_fp_double_to_single(double x, std::uint32_t* flags) {
  if (std::isnan(x)) {
    std::uint64_t bits = aarch64_fp_bits(x);
    if (aarch64_fp_is_snan(x)) *flags |= AARCH64_FPSR_IOC;
    auto sign = static_cast<std::uint32_t>((bits >> 32) & 0x80000000u);
    return aarch64_fp_from_bits<float>(sign | 0x7fc00000u | static_cast<std::uint32_t>((bits >> 29) & 0x3fffff));
  }
  auto f = static_cast<float>(x);
  // An infinite result from a finite input is overflow. Otherwise, comparing the result widened
  // back with x shows whether rounding lost anything.
  if (std::isinf(f) && !std::isinf(x)) *flags |= AARCH64_FPSR_OFC | AARCH64_FPSR_IXC;
  else if (static_cast<double>(f) != x) {
    *flags |= AARCH64_FPSR_IXC;
    if (std::fabs(x) < 0x1p-126) *flags |= AARCH64_FPSR_UFC;
  }
  return f;
}

double aarch64_fp_single_to_double(float x, std::uint32_t* flags) {
  if (std::isnan(x)) {
    std::uint32_t bits = aarch64_fp_bits(x);
    if (aarch64_fp_is_snan(x)) *flags |= AARCH64_FPSR_IOC;
    std::uint64_t sign = static_cast<std::uint64_t>(bits & 0x80000000u) << 32;
    return aarch64_fp_from_bits<double>(sign | 0x7ff8000000000000ull |
                                        (static_cast<std::uint64_t>(bits & 0x3fffff) << 29));
  }
  return static_cast<double>(x);
}

std::uint64_t aarch64_fp_to_signed(double x, unsigned width, std::uint32_t* flags) {
  if (std::isnan(x)) {
    *flags |= AARCH64_FPSR_IOC;
    return 0;
  }
  double limit = std::ldexp(1.0, static_cast<int>(width) - 1);
  double t = std::trunc(x);
  std::uint64_t mask = width == 64 ? ~0ull : (1ull << width) - 1;
  // The limit 2^(width-1) is exact as a double while the largest integer for width 64 is not,
  // hence the >= test against the limit.
  if (t >= limit) {
    *flags |= AARCH64_FPSR_IOC;
    return (mask >> 1);
  }
  // Strictly below, because -2^(width-1) itself is representable. At width 32, -2147483648.5
  // truncates to that value and is merely inexact.
  if (t < -limit) {
    *flags |= AARCH64_FPSR_IOC;
    return (~(mask >> 1)) & mask;
  }
  if (t != x) *flags |= AARCH64_FPSR_IXC;
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(t)) & mask;
}

std::uint64_t aarch64_fp_to_unsigned(double x, unsigned width, std::uint32_t* flags) {
  if (std::isnan(x)) {
    *flags |= AARCH64_FPSR_IOC;
    return 0;
  }
  double limit = std::ldexp(1.0, static_cast<int>(width));
  double t = std::trunc(x);
  std::uint64_t mask = width == 64 ? ~0ull : (1ull << width) - 1;
  if (t >= limit) {
    *flags |= AARCH64_FPSR_IOC;
    return mask;
  }
  // Testing the truncated value lets -0.5 through as negative zero: it gives 0 with IXC, whereas
  // -1.0 gives 0 with IOC.
  if (t < 0) {
    *flags |= AARCH64_FPSR_IOC;
    return 0;
  }
  if (t != x) *flags |= AARCH64_FPSR_IXC;
  return static_cast<std::uint64_t>(t);
}
