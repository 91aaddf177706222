// Descriptions of stored floating-point formats and conversions to and from the host double.
#pragma once

#include <cstdint>

enum float_byte_order : std::int32_t {
  FLOAT_ORDER_LITTLE = 0,
  FLOAT_ORDER_BIG = 1,
  FLOAT_ORDER_LITTLEBYTE_BIGWORD = 2,
  FLOAT_ORDER_VAX = 3,
};

enum float_integer_bit : std::int32_t {
  FLOAT_INTEGER_BIT_STORED = 0,    // the integer bit is the mantissa's first bit
  FLOAT_INTEGER_BIT_IMPLICIT = 1,
};

struct float_format;
using float_format_valid_fn = int (*)(const float_format* format, const void* stored);

// Bit positions count from the most significant bit of the whole value, whatever the byte order.
struct float_format {
  float_byte_order byte_order;
  std::uint32_t total_size;
  std::uint32_t sign_start;
  std::uint32_t exponent_start;
  std::uint32_t exponent_length;
  std::int32_t exponent_bias;
  std::uint32_t exponent_nan;
  std::uint32_t mantissa_start;
  std::uint32_t mantissa_length;
  float_integer_bit integer_bit;
  const char* name;
  float_format_valid_fn is_valid;
  const float_format* split_half;  // for double-double formats: the format of each half
};

extern const float_format floatformat_ieee_half_big;
extern const float_format floatformat_ieee_half_little;
extern const float_format floatformat_ieee_single_big;
extern const float_format floatformat_ieee_single_little;
extern const float_format floatformat_ieee_double_big;
extern const float_format floatformat_ieee_double_little;
extern const float_format floatformat_ieee_double_littlebyte_bigword;
extern const float_format floatformat_i387_ext;
extern const float_format floatformat_m68881_ext;
extern const float_format floatformat_i960_ext;
extern const float_format floatformat_m88110_ext;
extern const float_format floatformat_m88110_ext_harris;
extern const float_format floatformat_arm_ext_big;
extern const float_format floatformat_arm_ext_littlebyte_bigword;
extern const float_format floatformat_ia64_spill_big;
extern const float_format floatformat_ia64_spill_little;
extern const float_format floatformat_ia64_quad_big;
extern const float_format floatformat_ia64_quad_little;
extern const float_format floatformat_vax_f;
extern const float_format floatformat_vax_d;
extern const float_format floatformat_vax_g;
extern const float_format floatformat_ibm_long_double_big;
extern const float_format floatformat_ibm_long_double_little;
extern const float_format floatformat_bfloat16_big;
extern const float_format floatformat_bfloat16_little;

// Field of length 1 to 32 bits at start in a stored value of total bits.
std::uint32_t float_format_get_field(const unsigned char* stored, float_byte_order order, std::uint32_t total,
                                     std::uint32_t start, std::uint32_t length);
void float_format_put_field(unsigned char* stored, float_byte_order order, std::uint32_t total,
                            std::uint32_t start, std::uint32_t length, std::uint32_t number);

// Stores the value as a host double; answers 0.
int float_bits_to_double(const float_format* format, const void* stored, double* out);
// Stores the double in the format into total_size / 8 bytes.
void double_to_float_bits(const float_format* format, const double* in, void* stored);

int float_format_is_valid(const float_format* format, const void* stored);
int float_format_always_valid(const float_format* format, const void* stored);
int float_format_i387_ext_valid(const float_format* format, const void* stored);
int float_format_ibm_long_double_valid(const float_format* format, const void* stored);
