// Float format descriptors against the host's float, double, x87 long double and _Float16.
#include "support/floatformat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

// total_size is in bits. The 0xAA fill makes a byte that the conversion leaves unwritten show up
// as a mismatch, where a zero fill could pass for a correct result.
bytes store(const float_format& f, double value) {
  bytes out(f.total_size / 8, 0xAA);
  double_to_float_bits(&f, &value, out.data());
  return out;
}

// The odd starting value shows when the conversion reports success, by returning 0, without
// writing a result.
double load(const float_format& f, const bytes& in) {
  double value = -123.0;
  EXPECT_EQ(float_bits_to_double(&f, in.data(), &value), 0);
  return value;
}

// Copies the first size bytes of the value in host order. A size below sizeof(T) leaves out
// padding, which the x87 test needs: a long double takes more room than the 10 bytes that hold its
// value.
template <typename T>
bytes host_bytes(T value, std::size_t size = sizeof(T)) {
  bytes out(size);
  std::memcpy(out.data(), &value, size);
  return out;
}

bytes reversed(bytes b) {
  std::reverse(b.begin(), b.end());
  return b;
}

// Adds 5000 doubles of random bit patterns, NaNs left out.
void add_random_doubles(std::vector<double>& values, std::mt19937_64& random) {
  for (int i = 0; i < 5000; ++i) {
    std::uint64_t bits = random();
    double d;
    std::memcpy(&d, &bits, 8);
    // A NaN is unequal even to itself, so the value comparisons in the tests would fail on it.
    // Infinities and subnormals stay in.
    if (!std::isnan(d)) values.push_back(d);
  }
}

TEST(FloatFormat, DocumentedPatterns) {
  const auto& single = floatformat_ieee_single_little;
  // Read from the last byte, this is 0x3F800000: sign 0, exponent 127, which is the bias, and
  // fraction 0, so 1.0.
  EXPECT_EQ(load(single, {0x00, 0x00, 0x80, 0x3F}), 1.0);
  EXPECT_EQ(load(single, {0x00, 0x00, 0x80, 0xBF}), -1.0);
  EXPECT_EQ(load(single, {0x00, 0x00, 0x80, 0x7F}), INFINITY);
  // An exponent of all ones with a nonzero fraction is a NaN; with a zero fraction, as one line
  // up, it is infinity.
  EXPECT_TRUE(std::isnan(load(single, {0x01, 0x00, 0x80, 0x7F})));
  EXPECT_EQ(load(single, {0x01, 0x00, 0x00, 0x00}), std::ldexp(1.0, -149));
  // 2.5 is 1.25 * 2^1: exponent 1023 + 1 = 0x400 and fraction 0.25, which gives 0x4004 followed by
  // zeros.
  EXPECT_EQ(store(floatformat_ieee_double_little, 2.5), (bytes{0, 0, 0, 0, 0, 0, 0x04, 0x40}));
  EXPECT_EQ(load(floatformat_ieee_double_little, {0, 0, 0, 0, 0, 0, 0x04, 0x40}), 2.5);
  EXPECT_EQ(store(floatformat_ieee_double_little, -0.0), (bytes{0, 0, 0, 0, 0, 0, 0, 0x80}));
  const bytes nan = store(floatformat_ieee_double_big, NAN);
  // Fields count from the sign bit as 0, so the 11 exponent bits start at 1 and the fraction at
  // 12. The nonzero fraction is what tells the stored NaN from infinity.
  EXPECT_EQ(float_format_get_field(nan.data(), FLOAT_ORDER_BIG, 64, 1, 11), 2047u);
  EXPECT_EQ(float_format_get_field(nan.data(), FLOAT_ORDER_BIG, 64, 12, 32), 1u);
}

TEST(FloatFormat, AgreesWithHostDoubleAndFloat) {
  std::mt19937_64 random(5);
  // The list covers both zeros, subnormal doubles, the largest finite double, both infinities, a
  // subnormal float and the smallest normal float.
  std::vector<double> values = {0.0, -0.0, 1.0, -2.5, 1e-310, -4.9e-324, 1.7976931348623157e308, INFINITY,
                                -INFINITY, 0.1, 3.0e-39f, 1.1754943508222875e-38};
  add_random_doubles(values, random);
  for (double d : values) {
    // Comparing bytes rather than values tells -0.0 from 0.0, which are equal as doubles.
    EXPECT_EQ(store(floatformat_ieee_double_little, d), host_bytes(d)) << d;
    EXPECT_EQ(store(floatformat_ieee_double_big, d), reversed(host_bytes(d))) << d;
    const double back = load(floatformat_ieee_double_little, host_bytes(d));
    EXPECT_EQ(host_bytes(back), host_bytes(d));
    // Single precision for the values a float holds exactly.
    const float f = static_cast<float>(d);
    // Storing is compared only where no rounding is needed: 0.1, for example, changes when cast to
    // float and is left out here.
    if (static_cast<double>(f) == d || std::isinf(d)) {
      EXPECT_EQ(store(floatformat_ieee_single_little, d), host_bytes(f)) << d;
      EXPECT_EQ(store(floatformat_ieee_single_big, d), reversed(host_bytes(f))) << d;
    }
    // Here f may be a rounded d, since widening a float back to double is exact. An f that
    // overflowed to infinity is skipped.
    if (!std::isinf(f)) {
      EXPECT_EQ(load(floatformat_ieee_single_little, host_bytes(f)), static_cast<double>(f));
    }
  }
  // Few random doubles are exactly a float, so the single format gets random 32-bit patterns of
  // its own.
  for (int i = 0; i < 5000; ++i) {
    const auto bits = static_cast<std::uint32_t>(random());
    float f;
    std::memcpy(&f, &bits, 4);
    if (std::isnan(f)) continue;
    EXPECT_EQ(store(floatformat_ieee_single_little, f), host_bytes(f)) << f;
    EXPECT_EQ(load(floatformat_ieee_single_little, host_bytes(f)), static_cast<double>(f));
  }
}

// Compilers without a host half-precision type (clang 14 on x86-64) leave the half comparison out.
#if defined(__FLT16_MANT_DIG__)
TEST(FloatFormat, AgreesWithHostHalf) {
  // Sixteen bits are few enough to try all 65536 patterns.
  for (std::uint32_t bits = 0; bits < 0x10000; ++bits) {
    const auto h16 = static_cast<std::uint16_t>(bits);
    _Float16 h;
    std::memcpy(&h, &h16, 2);
    const double d = static_cast<double>(h);
    if (std::isnan(d)) {
      EXPECT_TRUE(std::isnan(load(floatformat_ieee_half_little, host_bytes(h))));
      continue;
    }
    EXPECT_EQ(load(floatformat_ieee_half_little, host_bytes(h)), d) << bits;
    EXPECT_EQ(load(floatformat_ieee_half_big, reversed(host_bytes(h))), d) << bits;
    // A half fits exactly in a double, so storing the loaded value must give back the same two
    // bytes, subnormals and signed zeros included.
    EXPECT_EQ(store(floatformat_ieee_half_little, d), host_bytes(h)) << bits;
  }
}
#endif

// bfloat16 is the top half of a float.
TEST(FloatFormat, AgreesWithHostBfloat16) {
  // For bits 0x3F80 the float is 0x3F800000, which is 1.0, and the little-endian bfloat16 is
  // {0x80, 0x3F}. With the lower 16 bits zero, storing f loses nothing.
  for (std::uint32_t bits = 0; bits < 0x10000; ++bits) {
    const std::uint32_t f32 = bits << 16;
    float f;
    std::memcpy(&f, &f32, 4);
    const bytes top = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8)};
    if (std::isnan(f)) {
      EXPECT_TRUE(std::isnan(load(floatformat_bfloat16_little, top))) << bits;
      continue;
    }
    EXPECT_EQ(load(floatformat_bfloat16_little, top), static_cast<double>(f)) << bits;
    EXPECT_EQ(store(floatformat_bfloat16_little, f), top) << bits;
  }
}

TEST(FloatFormat, AgreesWithHostX87LongDouble) {
  std::mt19937_64 random(9);
  std::vector<double> values = {0.0, -0.0, 1.0, -3.75, 1e-310, 1e300, INFINITY, -INFINITY};
  add_random_doubles(values, random);
  for (double d : values) {
    const long double x = d;
    // The value fills the first 10 bytes; what follows in a host long double is padding with no
    // defined content. The x87 format has a wider exponent and significand than double, so the
    // widening is exact and the bytes must agree in full.
    const bytes host = host_bytes(x, 10);
    const bytes ours = store(floatformat_i387_ext, d);
    EXPECT_EQ(ours, host) << d;
    EXPECT_EQ(load(floatformat_i387_ext, host), d) << d;
    EXPECT_TRUE(float_format_is_valid(&floatformat_i387_ext, ours.data())) << d;
  }
  // A stored NaN is one the host sees as a NaN.
  const bytes nan = store(floatformat_i387_ext, NAN);
  // Zeroed first because only 10 of its bytes are overwritten.
  long double x = 0;
  std::memcpy(&x, nan.data(), 10);
  EXPECT_TRUE(std::isnan(x));
}

TEST(FloatFormat, OutOfRangeValuesBecomeInfinity) {
  EXPECT_EQ(store(floatformat_ieee_single_little, 1e300), host_bytes(INFINITY * 1.0f));
  EXPECT_EQ(store(floatformat_ieee_single_little, -1e39), host_bytes(-INFINITY * 1.0f));
  // The largest finite half is 65504, so 65536 overflows to infinity, 0x7C00.
  EXPECT_EQ(store(floatformat_ieee_half_little, 65536.0), (bytes{0x00, 0x7C}));
  EXPECT_EQ(store(floatformat_bfloat16_big, -1e39), (bytes{0xFF, 0x80}));
}

TEST(FloatFormat, IbmLongDoubleConvertsThroughItsHalves) {
  // INFINITY is a float; the braces make it a double so that the list has a single element type.
  for (double d : {2.5, -1e-300, 1e300, 0.0, double{INFINITY}}) {
    const bytes big = store(floatformat_ibm_long_double_big, d);
    bytes expected = reversed(host_bytes(d));
    // A stored double goes into the high half and the low half is zero. The high half comes first
    // in the little format as well: there the bytes are reversed within a half, not across the 16.
    expected.resize(16, 0);
    EXPECT_EQ(big, expected) << d;
    EXPECT_EQ(load(floatformat_ibm_long_double_big, big), d);
    const bytes little = store(floatformat_ibm_long_double_little, d);
    bytes expected_little = host_bytes(d);
    expected_little.resize(16, 0);
    EXPECT_EQ(little, expected_little) << d;
    EXPECT_EQ(load(floatformat_ibm_long_double_little, little), d);
    EXPECT_TRUE(float_format_is_valid(&floatformat_ibm_long_double_little, little.data()));
  }
  // A high half plus a small low half reads as their sum.
  bytes visible = host_bytes(1.0);
  const bytes visible_low = host_bytes(std::ldexp(1.0, -30));
  visible.insert(visible.end(), visible_low.begin(), visible_low.end());
  // The sum needs 30 fraction bits and fits in a double, so the low half is visible in the result.
  // With the 2^-60 used next, the sum rounds back to 1.0, and that pair is checked for validity
  // alone.
  EXPECT_EQ(load(floatformat_ibm_long_double_little, visible), 1.0 + std::ldexp(1.0, -30));
  bytes pair = host_bytes(1.0);
  const bytes low = host_bytes(std::ldexp(1.0, -60));
  pair.insert(pair.end(), low.begin(), low.end());
  EXPECT_TRUE(float_format_is_valid(&floatformat_ibm_long_double_little, pair.data()));
  // A low half as large as the high half is not a valid double-double.
  bytes bad = host_bytes(1.0);
  const bytes same = host_bytes(1.0);
  bad.insert(bad.end(), same.begin(), same.end());
  // 1.0 + 1.0 is 2.0, which is not the high half, whereas 1.0 + 2^-60 rounds to it.
  EXPECT_FALSE(float_format_is_valid(&floatformat_ibm_long_double_little, bad.data()));
  // An infinity needs a zero low half.
  bytes inf = host_bytes(double{INFINITY});
  inf.insert(inf.end(), same.begin(), same.end());
  EXPECT_FALSE(float_format_is_valid(&floatformat_ibm_long_double_little, inf.data()));
}

TEST(FloatFormat, X87Validity) {
  bytes v(10, 0);
  // exponent 1, integer bit 0: invalid; exponent 0, integer bit 0: valid.
  float_format_put_field(v.data(), FLOAT_ORDER_LITTLE, 80, 1, 15, 1);
  EXPECT_FALSE(float_format_i387_ext_valid(&floatformat_i387_ext, v.data()));
  float_format_put_field(v.data(), FLOAT_ORDER_LITTLE, 80, 1, 15, 0);
  EXPECT_TRUE(float_format_i387_ext_valid(&floatformat_i387_ext, v.data()));
  // Bit 16 is the integer bit, after the sign and 15 exponent bits. With the exponent back at 0,
  // setting it makes the value invalid, so the check rejects a mismatch in either direction.
  float_format_put_field(v.data(), FLOAT_ORDER_LITTLE, 80, 16, 1, 1);
  EXPECT_FALSE(float_format_i387_ext_valid(&floatformat_i387_ext, v.data()));
  EXPECT_TRUE(float_format_always_valid(&floatformat_m68881_ext, v.data()));
}

TEST(FloatFormat, FieldsRoundTripInBothOrders) {
  std::mt19937 random(1);
  for (int i = 0; i < 3000; ++i) {
    // Totals run from 16 to 128 bits in whole bytes.
    const std::uint32_t total = 8 * (2 + random() % 15);
    const std::uint32_t length = 1 + random() % 32;
    // A field can be longer than a 16-bit or 24-bit total; without the skip the unsigned
    // subtraction in the next line would wrap.
    if (length > total) continue;
    // The + 1 lets a field end on the very last bit.
    const std::uint32_t start = random() % (total - length + 1);
    const auto order = random() % 2 ? FLOAT_ORDER_BIG : FLOAT_ORDER_LITTLE;
    bytes buffer(total / 8);
    // A random background holds both ones and zeros, so stray setting and stray clearing are both
    // noticed.
    for (auto& b : buffer) b = static_cast<unsigned char>(random());
    const bytes before = buffer;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. A length of 5 gives 31.
    const std::uint32_t mask = length == 32 ? ~0u : (1u << length) - 1;
    const std::uint32_t n = static_cast<std::uint32_t>(random()) & mask;
    float_format_put_field(buffer.data(), order, total, start, length, n);
    ASSERT_EQ(float_format_get_field(buffer.data(), order, total, start, length), n);
    // Every bit outside the field is unchanged.
    for (std::uint32_t bit = 0; bit < total; ++bit) {
      if (bit >= start && bit < start + length) continue;
      ASSERT_EQ(float_format_get_field(buffer.data(), order, total, bit, 1),
                float_format_get_field(before.data(), order, total, bit, 1));
    }
  }
}

TEST(FloatFormat, DescriptorNamesAndShapes) {
  const float_format* all[] = {
      &floatformat_ieee_half_big, &floatformat_ieee_half_little, &floatformat_ieee_single_big,
      &floatformat_ieee_single_little, &floatformat_ieee_double_big, &floatformat_ieee_double_little,
      &floatformat_ieee_double_littlebyte_bigword, &floatformat_i387_ext, &floatformat_m68881_ext,
      &floatformat_i960_ext, &floatformat_m88110_ext, &floatformat_m88110_ext_harris, &floatformat_arm_ext_big,
      &floatformat_arm_ext_littlebyte_bigword, &floatformat_ia64_spill_big, &floatformat_ia64_spill_little,
      &floatformat_ia64_quad_big, &floatformat_ia64_quad_little, &floatformat_vax_f, &floatformat_vax_d,
      &floatformat_vax_g, &floatformat_ibm_long_double_big, &floatformat_ibm_long_double_little,
      &floatformat_bfloat16_big, &floatformat_bfloat16_little};
  // Has to change along with the list when a descriptor is added or removed.
  EXPECT_EQ(std::size(all), 25u);
  for (const float_format* f : all) {
    EXPECT_EQ(std::strncmp(f->name, "floatformat_", 12), 0);
    // The mantissa must end within the format, or field access would run past a buffer of
    // total_size bits.
    EXPECT_LE(f->mantissa_start + f->mantissa_length, f->total_size) << f->name;
    // 1.5 survives a round trip through every format read in plain byte order.
    if (f->byte_order <= FLOAT_ORDER_BIG) {
      // 1.5 needs one fraction bit and an exponent of 0, so even the 16-bit formats hold it
      // exactly.
      EXPECT_EQ(load(*f, store(*f, 1.5)), 1.5) << f->name;
    }
  }
}

}  // namespace
