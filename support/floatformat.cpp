// Floating-point format descriptors, bit-field access in either byte order, and host-double conversions.
#include "support/floatformat.h"

#include <cmath>
#include <cstring>

namespace {
// Converts between stored floating-point numbers and the host double by treating each number as
// bit fields placed by a format descriptor. Field positions count from the most significant bit,
// and fields are moved at most 32 bits at a time, so longer mantissas are handled in chunks. The
// public conversions choose between a plain format and one made of two halves, then pass each part
// to single_to_double or single_from_double, which reach the bytes through get and put. Validity
// is a separate question, answered by the function in the descriptor; the conversions do not ask
// it.
constexpr float_integer_bit STORED = FLOAT_INTEGER_BIT_STORED;
constexpr float_integer_bit IMPLICIT = FLOAT_INTEGER_BIT_IMPLICIT;
constexpr float_byte_order LITTLE = FLOAT_ORDER_LITTLE;
constexpr float_byte_order BIG = FLOAT_ORDER_BIG;
constexpr float_byte_order LBBW = FLOAT_ORDER_LITTLEBYTE_BIGWORD;
constexpr float_byte_order VAX = FLOAT_ORDER_VAX;
constexpr float_format_valid_fn ALWAYS = float_format_always_valid;
}  // namespace

// Fields: order, total, sign, exponent start and length, bias, NaN exponent, mantissa start and length,
// integer bit, name, validity, split half.
const float_format floatformat_ieee_half_big{BIG, 16, 0, 1, 5, 15, 31, 6, 10, IMPLICIT, "floatformat_ieee_half_big", ALWAYS, nullptr};
const float_format floatformat_ieee_half_little{LITTLE, 16, 0, 1, 5, 15, 31, 6, 10, IMPLICIT, "floatformat_ieee_half_little", ALWAYS, nullptr};
const float_format floatformat_ieee_single_big{BIG, 32, 0, 1, 8, 127, 255, 9, 23, IMPLICIT, "floatformat_ieee_single_big", ALWAYS, nullptr};
const float_format floatformat_ieee_single_little{LITTLE, 32, 0, 1, 8, 127, 255, 9, 23, IMPLICIT, "floatformat_ieee_single_little", ALWAYS, nullptr};
const float_format floatformat_ieee_double_big{BIG, 64, 0, 1, 11, 1023, 2047, 12, 52, IMPLICIT, "floatformat_ieee_double_big", ALWAYS, nullptr};
const float_format floatformat_ieee_double_little{LITTLE, 64, 0, 1, 11, 1023, 2047, 12, 52, IMPLICIT, "floatformat_ieee_double_little", ALWAYS, nullptr};
const float_format floatformat_ieee_double_littlebyte_bigword{LBBW, 64, 0, 1, 11, 1023, 2047, 12, 52, IMPLICIT, "floatformat_ieee_double_littlebyte_bigword", ALWAYS, nullptr};
// The integer bit is stored, so the 64 mantissa bits include it and the fraction proper is 63 bits
// long.
const float_format floatformat_i387_ext{LITTLE, 80, 0, 1, 15, 16383, 32767, 16, 64, STORED, "floatformat_i387_ext", float_format_i387_ext_valid, nullptr};
// Bits 16 to 31 belong to no field: they are ignored on reading and written as zero.
const float_format floatformat_m68881_ext{BIG, 96, 0, 1, 15, 16383, 32767, 32, 64, STORED, "floatformat_m68881_ext", ALWAYS, nullptr};
// The sign sits at bit 16, so the top 16 bits are the unused ones here.
const float_format floatformat_i960_ext{LITTLE, 96, 16, 17, 15, 16383, 32767, 32, 64, STORED, "floatformat_i960_ext", ALWAYS, nullptr};
const float_format floatformat_m88110_ext{BIG, 80, 0, 1, 15, 16383, 32767, 16, 64, STORED, "floatformat_m88110_ext", ALWAYS, nullptr};
// Only the first 64 bits hold fields, laid out as in an IEEE double; the other 64 are written as
// zero.
const float_format floatformat_m88110_ext_harris{BIG, 128, 0, 1, 11, 1023, 2047, 12, 52, IMPLICIT, "floatformat_m88110_ext_harris", ALWAYS, nullptr};
const float_format floatformat_arm_ext_big{BIG, 96, 0, 17, 15, 16383, 32767, 32, 64, STORED, "floatformat_arm_ext_big", ALWAYS, nullptr};
const float_format floatformat_arm_ext_littlebyte_bigword{LBBW, 96, 0, 17, 15, 16383, 32767, 32, 64, STORED, "floatformat_arm_ext_littlebyte_bigword", ALWAYS, nullptr};
// The fields take 1 + 17 + 64 = 82 bits, which leaves the lowest 46 unused.
const float_format floatformat_ia64_spill_big{BIG, 128, 0, 1, 17, 65535, 131071, 18, 64, STORED, "floatformat_ia64_spill_big", ALWAYS, nullptr};
const float_format floatformat_ia64_spill_little{LITTLE, 128, 0, 1, 17, 65535, 131071, 18, 64, STORED, "floatformat_ia64_spill_little", ALWAYS, nullptr};
const float_format floatformat_ia64_quad_big{BIG, 128, 0, 1, 15, 16383, 32767, 16, 112, IMPLICIT, "floatformat_ia64_quad_big", ALWAYS, nullptr};
const float_format floatformat_ia64_quad_little{LITTLE, 128, 0, 1, 15, 16383, 32767, 16, 112, IMPLICIT, "floatformat_ia64_quad_little", ALWAYS, nullptr};
const float_format floatformat_vax_f{VAX, 32, 0, 1, 8, 129, 0, 9, 23, IMPLICIT, "floatformat_vax_f", ALWAYS, nullptr};
const float_format floatformat_vax_d{VAX, 64, 0, 1, 8, 129, 0, 9, 55, IMPLICIT, "floatformat_vax_d", ALWAYS, nullptr};
const float_format floatformat_vax_g{VAX, 64, 0, 1, 11, 1025, 0, 12, 52, IMPLICIT, "floatformat_vax_g", ALWAYS, nullptr};
// The field positions given here cover one half only. Conversions and the validity check work
// through split_half instead.
const float_format floatformat_ibm_long_double_big{BIG, 128, 0, 1, 11, 1023, 2047, 12, 52, IMPLICIT, "floatformat_ibm_long_double_big", float_format_ibm_long_double_valid, &floatformat_ieee_double_big};
const float_format floatformat_ibm_long_double_little{LITTLE, 128, 0, 1, 11, 1023, 2047, 12, 52, IMPLICIT, "floatformat_ibm_long_double_little", float_format_ibm_long_double_valid, &floatformat_ieee_double_little};
// Sign and exponent match the IEEE single, so this is the upper 16 bits of a single, with 7
// mantissa bits left.
const float_format floatformat_bfloat16_big{BIG, 16, 0, 1, 8, 127, 255, 9, 7, IMPLICIT, "floatformat_bfloat16_big", ALWAYS, nullptr};
const float_format floatformat_bfloat16_little{LITTLE, 16, 0, 1, 8, 127, 255, 9, 7, IMPLICIT, "floatformat_bfloat16_little", ALWAYS, nullptr};

namespace {

// Where a field's least significant bits live: the byte, and the bit inside it.
struct field_cursor {
  std::uint32_t byte;
  std::uint32_t bit;
  bool little;
  // Moves towards more significant bits, which lie at higher addresses in little order and at
  // lower ones in big order.
  void step() { byte = little ? byte + 1 : byte - 1; }
};

field_cursor locate(float_byte_order order, std::uint32_t total, std::uint32_t start, std::uint32_t length) {
  // Positions count from the most significant bit; s counts from the least significant one.
  const std::uint32_t s = total - (start + length);
  const bool little = order == FLOAT_ORDER_LITTLE;
  // For the exponent of a big-order single (start 1, length 8), s is 32 - 9 = 23, which gives byte
  // 1, bit 7. In little order the same field starts at byte 2, bit 7.
  return {little ? s / 8 : (total - s - 1) / 8, s % 8, little};
}

}  // namespace

// Gathers the field from its low end upwards. For 1.0 as a big-order single (3F 80 00 00), byte 1
// gives 0x80 >> 7 = 1, then byte 0 adds 0x3F << 1, making 127. The length must be 1 to 32.
std::uint32_t float_format_get_field(const unsigned char* stored, float_byte_order order, std::uint32_t total,
                                     std::uint32_t start, std::uint32_t length) {
  field_cursor at = locate(order, total, start, length);
  std::uint64_t result = stored[at.byte] >> at.bit;
  // got counts the bits collected so far; stopping at length keeps the cursor from reading a byte
  // beyond the field.
  for (std::uint32_t got = 8 - at.bit; got < length; got += 8) {
    at.step();
    result |= std::uint64_t{stored[at.byte]} << got;
  }
  // The last byte may bring in bits of the neighbouring field, which the mask removes. The shift
  // is done in 64 bits because length can be 32.
  return static_cast<std::uint32_t>(result & ((std::uint64_t{1} << length) - 1));
}

void float_format_put_field(unsigned char* stored, float_byte_order order, std::uint32_t total,
                            std::uint32_t start, std::uint32_t length, std::uint32_t number) {
  field_cursor at = locate(order, total, start, length);
  std::uint32_t bit = at.bit;
  for (std::uint32_t done = 0; done < length;) {
    // Takes what fits in the current byte. Writing 127 to a big-order single's exponent puts 1 bit
    // in byte 1 and the remaining 7 in byte 0.
    const std::uint32_t take = length - done < 8 - bit ? length - done : 8 - bit;
    const unsigned mask = ((1u << take) - 1) << bit;
    const unsigned piece = static_cast<unsigned>((number >> done) << bit) & mask;
    // Bits outside the mask are kept, so fields sharing a byte, such as the sign and the exponent,
    // can be written in any order.
    stored[at.byte] = static_cast<unsigned char>((stored[at.byte] & ~mask) | piece);
    done += take;
    bit = 0;
    if (done < length) at.step();
  }
}

namespace {

std::uint32_t get(const float_format* f, const unsigned char* s, std::uint32_t start, std::uint32_t length) {
  return float_format_get_field(s, f->byte_order, f->total_size, start, length);
}

void put(const float_format* f, unsigned char* s, std::uint32_t start, std::uint32_t length, std::uint32_t n) {
  float_format_put_field(s, f->byte_order, f->total_size, start, length, n);
}

bool mantissa_is_zero(const float_format* f, const unsigned char* s, bool skip_integer_bit = false) {
  // The skip has an effect only where the integer bit is stored; an implicit one is not among the
  // mantissa bits.
  const std::uint32_t skip = skip_integer_bit && f->integer_bit == FLOAT_INTEGER_BIT_STORED ? 1 : 0;
  for (std::uint32_t off = f->mantissa_start + skip, left = f->mantissa_length - skip; left > 0;) {
    const std::uint32_t n = left < 32 ? left : 32;
    if (get(f, s, off, n) != 0) return false;
    off += n;
    left -= n;
  }
  return true;
}

double single_to_double(const float_format* f, const unsigned char* s) {
  const std::uint32_t e = get(f, s, f->exponent_start, f->exponent_length);
  const bool negative = get(f, s, f->sign_start, 1) != 0;
  double value;
  if (e == f->exponent_nan) {
    // A stored integer bit is set in the hardware's infinities; only the fraction tells a NaN.
    value = mantissa_is_zero(f, s, true) ? INFINITY : NAN;
  } else {
    int exponent;
    value = 0;
    if (e == 0) {
      // Without the implicit 1, the smallest normal exponent applies: -126 for an IEEE single.
      exponent = 1 - f->exponent_bias;
    } else {
      exponent = static_cast<int>(e) - f->exponent_bias;
      // A stored integer bit is the top mantissa bit and must weigh 2^exponent; the increment
      // below makes up for the loop treating all mantissa bits as fraction.
      if (f->integer_bit == FLOAT_INTEGER_BIT_IMPLICIT) value = std::ldexp(1.0, exponent);
      else ++exponent;
    }
    for (std::uint32_t off = f->mantissa_start, left = f->mantissa_length; left > 0;) {
      const std::uint32_t n = left < 32 ? left : 32;
      exponent -= static_cast<int>(n);
      // Each chunk is an integer scaled by its lowest bit. For 1.5 as a single, the mantissa
      // 0x400000 times 2^-23 adds 0.5 to the implicit 1.
      value += std::ldexp(static_cast<double>(get(f, s, off, n)), exponent);
      off += n;
      left -= n;
    }
  }
  return negative ? -value : value;
}

// The top "width" bits of a 32-bit word.
std::uint32_t top_bits(std::uint32_t word, std::uint32_t width) { return width == 32 ? word : word >> (32 - width); }

void single_from_double(const float_format* f, double value, unsigned char* s) {
  std::memset(s, 0, f->total_size / 8);
  const bool explicit_integer = f->integer_bit == FLOAT_INTEGER_BIT_STORED;
  // signbit also catches -0.0, which a comparison with zero would miss; its sign is stored before
  // the early return for zero.
  if (std::signbit(value)) {
    put(f, s, f->sign_start, 1, 1);
    value = -value;
  }
  if (value == 0) return;
  const std::uint32_t exponent_room = f->exponent_nan != 0 ? f->exponent_nan : (1u << f->exponent_length);
  // Infinities and NaNs carry the integer bit in formats that store it, as the hardware expects.
  auto store_special = [&](std::uint32_t mantissa_top) {
    put(f, s, f->exponent_start, f->exponent_length, f->exponent_nan);
    const std::uint32_t n = f->mantissa_length < 32 ? f->mantissa_length : 32;
    if (mantissa_top != 0) put(f, s, f->mantissa_start, n, mantissa_top);
    // This must follow the mantissa write, which covers the same position and would clear the bit
    // again.
    if (explicit_integer) put(f, s, f->mantissa_start, 1, 1);
  };
  if (std::isnan(value)) return store_special(1);
  if (std::isinf(value)) return store_special(0);
  int x;
  double m = std::frexp(value, &x);
  // frexp gives m in [0.5, 1), while the format counts from 1.f, hence the - 1. For 1.0, m is 0.5
  // and x is 1, so a single stores 127.
  const long long biased = static_cast<long long>(x) + f->exponent_bias - 1;
  std::uint32_t exponent = 0;
  if (biased > 0) {
    // Too large for the format: the value is stored as infinity.
    if (biased >= exponent_room) return store_special(0);
    exponent = static_cast<std::uint32_t>(biased);
  } else {
    // Too small for a normal number: m is shifted right and the exponent field stays 0. As a
    // single, 2^-127 has biased 0, keeps m = 0.5 and stores the mantissa 0x400000.
    m = std::ldexp(m, static_cast<int>(biased));
  }
  put(f, s, f->exponent_start, f->exponent_length, exponent);
  bool first = true;
  for (std::uint32_t off = f->mantissa_start, left = f->mantissa_length; left > 0; first = false) {
    m *= 4294967296.0;
    // Peels off the next 32 bits of the fraction and leaves the rest in m. Bits beyond the
    // mantissa's end are cut off, not rounded.
    std::uint32_t word = static_cast<std::uint32_t>(m);
    m -= word;
    std::uint32_t n = left < 32 ? left : 32;
    if (first && !explicit_integer && exponent != 0) {
      // The leading 1 of a normal number is implicit: drop it and keep the bits after it.
      word <<= 1;
      // After the shift only 31 bits of the word are valid, so a double's 52 bits are written as
      // 31 and then 21.
      if (n == 32) n = 31;
    }
    put(f, s, off, n, top_bits(word, n));
    off += n;
    left -= n;
  }
}

}  // namespace

int float_bits_to_double(const float_format* format, const void* stored, double* out) {
  const auto* s = static_cast<const unsigned char*>(stored);
  if (format->split_half != nullptr) {
    // A double-double value is the sum of its two halves, each in the half's own format.
    const double high = single_to_double(format->split_half, s);
    // The second half follows directly, 8 bytes on. It is added only to a finite high half, so
    // infinity and NaN pass through unchanged.
    const double low = single_to_double(format->split_half, s + format->split_half->total_size / 8);
    *out = std::isfinite(high) ? high + low : high;
    return 0;
  }
  *out = single_to_double(format, s);
  return 0;
}

void double_to_float_bits(const float_format* format, const double* in, void* stored) {
  auto* s = static_cast<unsigned char*>(stored);
  if (format->split_half != nullptr) {
    // A double fits the high half exactly; the low half is zero.
    std::memset(s, 0, format->total_size / 8);
    // This clears and fills only the 8 bytes of the high half, which is why the whole number is
    // zeroed first.
    single_from_double(format->split_half, *in, s);
    return;
  }
  single_from_double(format, *in, s);
}

int float_format_is_valid(const float_format* format, const void* stored) {
  return format->is_valid(format, stored);
}

int float_format_always_valid(const float_format*, const void*) { return 1; }

int float_format_i387_ext_valid(const float_format* format, const void* stored) {
  const auto* s = static_cast<const unsigned char*>(stored);
  const std::uint32_t exponent = get(format, s, format->exponent_start, format->exponent_length);
  const std::uint32_t integer_bit = get(format, s, format->mantissa_start, 1);
  // Valid when the exponent and the integer bit are both zero or both nonzero. Exponent 16383 with
  // a clear integer bit is rejected, and so is exponent 0 with a set one.
  return (exponent == 0) == (integer_bit == 0);
}

namespace {
// Positions (from the mantissa start) of the first two set mantissa bits, -1 when absent.
void first_set_bits(const float_format* f, const unsigned char* s, int& first, int& second) {
  // Position 0 is the most significant mantissa bit. The scan stops at the second set bit, since
  // callers need only know whether one exists.
  first = second = -1;
  for (std::uint32_t i = 0; i < f->mantissa_length && second < 0; ++i) {
    if (get(f, s, f->mantissa_start + i, 1) == 0) continue;
    if (first < 0) first = static_cast<int>(i);
    else second = static_cast<int>(i);
  }
}
}  // namespace

// Checks that the top half is what the sum of both halves rounds to, so the bottom may be at most
// half a unit in the top's last place. That half unit has the exponent t - 53: for a top of 1.0, t
// is 1023 and the limit is 970.
int float_format_ibm_long_double_valid(const float_format* format, const void* stored) {
  const float_format* half = format->split_half != nullptr ? format->split_half : format;
  const auto* top = static_cast<const unsigned char*>(stored);
  const unsigned char* bottom = top + 8;
  const int t = static_cast<int>(get(half, top, half->exponent_start, half->exponent_length));
  const int b = static_cast<int>(get(half, bottom, half->exponent_start, half->exponent_length));
  const bool top_last_bit_clear = get(half, top, half->mantissa_start + half->mantissa_length - 1, 1) == 0;
  const int nan = static_cast<int>(half->exponent_nan);
  // A NaN on top is valid whatever the bottom holds.
  if (t == nan && !mantissa_is_zero(half, top)) return 1;
  // Under an infinity, zero or denormal top the bottom must be zero; its sign is not looked at.
  if (t == nan || t == 0) return b == 0 && mantissa_is_zero(half, bottom);
  if (b != 0) {
    if (b < t - 53) return 1;
    if (b > t - 53) return 0;
    // Exactly at the limit the bottom must be a bare power of two, and the tie must round to an
    // even top, whose last bit is clear.
    return mantissa_is_zero(half, bottom) && top_last_bit_clear;
  }
  int first;
  int second;
  first_set_bits(half, bottom, first, second);
  if (first < 0) return 1;
  // With exponent field 0, a first set bit at position i weighs as much as exponent -i would. For
  // t = 50 the limit is -3, so position 4 passes, 2 fails and 3 is the tie.
  if (-first < t - 53) return 1;
  if (-first > t - 53) return 0;
  return second < 0 && top_last_bit_clear;
}
