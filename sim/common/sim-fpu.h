// Software IEEE 754 binary32 and binary64 arithmetic on an unpacked value, with its own rounding and status bits.
#pragma once

#include <cstdint>

// What an unpacked value is.
enum soft_float_class : std::int32_t {
  sim_fpu_class_zero = 0,
  sim_fpu_class_signalling_nan = 1,
  sim_fpu_class_quiet_nan = 2,
  sim_fpu_class_number = 3,
  sim_fpu_class_denorm = 4,
  sim_fpu_class_infinite = 5,
};

// A number or denormal stands for (-1)^sign x fraction / 2^60 x 2^normal_exp with the leading 1 explicit:
// IMPLICIT_1 <= fraction < IMPLICIT_2. The bits below the format's precision are guard bits, where an
// operation leaves its extra precision (with a sticky lowest bit) until a rounding removes it. A NaN keeps its
// packed fraction field shifted up by the guard count; zero and infinity use only class and sign.
struct soft_float_value {
  std::int32_t value_class;  // soft_float_class
  std::int32_t sign;         // 0 positive, 1 negative
  std::uint64_t fraction;
  std::int32_t normal_exp;
};

inline constexpr int NR_FRAC_GUARD = 60;
inline constexpr std::uint64_t IMPLICIT_1 = std::uint64_t{1} << NR_FRAC_GUARD;
inline constexpr std::uint64_t IMPLICIT_2 = IMPLICIT_1 << 1;
inline constexpr std::uint64_t IMPLICIT_4 = IMPLICIT_1 << 2;

extern const soft_float_value soft_float_one;        // +1.0
extern const soft_float_value soft_float_quiet_nan;  // the positive quiet NaN with an empty payload

// Status bits: what an operation met or did. Several can be set at once.
enum soft_float_status : int {
  SF_INVALID_SNAN = 0x1,    // a signalling NaN operand
  SF_INVALID_QNAN = 0x2,    // an ordered comparison with a quiet NaN
  SF_INVALID_ISI = 0x4,     // infinity minus infinity
  SF_INVALID_IDI = 0x8,     // infinity divided by infinity
  SF_INVALID_ZDZ = 0x10,    // zero divided by zero
  SF_INVALID_IMZ = 0x20,    // infinity times zero
  SF_INVALID_CVI = 0x40,    // an integer conversion that cannot hold the value
  SF_INVALID_DIV0 = 0x80,   // a nonzero number divided by zero; a remainder by zero
  SF_INVALID_CMP = 0x100,   // (never produced)
  SF_INVALID_SQRT = 0x200,  // the square root of a negative value
  SF_INVALID_IRX = 0x400,   // the remainder of an infinity
  SF_ROUNDED = 0x800,       // the rounding added a unit
  SF_INEXACT = 0x1000,      // bits were lost
  SF_OVERFLOW = 0x2000,
  SF_UNDERFLOW = 0x4000,
  SF_DENORM = 0x8000,  // the result was rounded to a denormal
};

enum soft_float_rounding : int {
  SF_ROUND_DEFAULT = 0,  // no rounding at all
  SF_ROUND_NEAR = 1,     // to nearest, ties to even
  SF_ROUND_ZERO = 2,
  SF_ROUND_UP = 3,    // towards plus infinity
  SF_ROUND_DOWN = 4,  // towards minus infinity
};

// Denormal options of the rounding, as bits.
enum soft_float_denorm : int {
  SF_DENORM_UNDERFLOW_INEXACT = 1,  // an inexact result that rounds up out of the denormal range still underflows
  SF_DENORM_ZERO = 2,               // denormal results are flushed (as an underflow)
};

// The answer of soft_float_classify.
enum soft_float_kind : int {
  SF_KIND_SNAN = 1,
  SF_KIND_QNAN = 2,
  SF_KIND_NINF = 3,
  SF_KIND_PINF = 4,
  SF_KIND_NNUMBER = 5,
  SF_KIND_PNUMBER = 6,
  SF_KIND_NDENORM = 7,
  SF_KIND_PDENORM = 8,
  SF_KIND_NZERO = 9,
  SF_KIND_PZERO = 10,
};

// Packing and unpacking.
void soft_float_from_32(soft_float_value *f, std::uint32_t bits);
void soft_float_from_64(soft_float_value *f, std::uint64_t bits);
void soft_float_from_2x32(soft_float_value *f, std::uint32_t high, std::uint32_t low);
void soft_float_from_double(soft_float_value *f, double value);
void soft_float_to_32(std::uint32_t *bits, const soft_float_value *f);
void soft_float_to_64(std::uint64_t *bits, const soft_float_value *f);
void soft_float_to_2x32(std::uint32_t *high, std::uint32_t *low, const soft_float_value *f);
double soft_float_to_double(const soft_float_value *f);

// Rounding to a format's precision and range; answers the status.
int soft_float_round_32(soft_float_value *f, int rounding, int denorm);
int soft_float_round_64(soft_float_value *f, int rounding, int denorm);

// Integer conversions. The conversions to a value are exact up to the guard bits (a caller rounds); the
// conversions to an integer truncate towards zero.
int soft_float_from_i32(soft_float_value *f, std::int32_t i, int rounding);
int soft_float_from_i64(soft_float_value *f, std::int64_t i, int rounding);
int soft_float_from_u32(soft_float_value *f, std::uint32_t u, int rounding);
int soft_float_from_u64(soft_float_value *f, std::uint64_t u, int rounding);
int soft_float_to_i32(std::int32_t *i, const soft_float_value *f, int rounding);
int soft_float_to_i64(std::int64_t *i, const soft_float_value *f, int rounding);
int soft_float_to_u32(std::uint32_t *u, const soft_float_value *f, int rounding);
int soft_float_to_u64(std::uint64_t *u, const soft_float_value *f, int rounding);

// A number from a fraction of `precision` bits below its leading 1, and back.
void soft_float_from_fraction(soft_float_value *f, int sign, int exponent, std::uint64_t fraction, int precision);
std::uint64_t soft_float_to_fraction(const soft_float_value *f, int precision);

// Fields.
int soft_float_sign(const soft_float_value *f);
int soft_float_exponent(const soft_float_value *f);
std::uint64_t soft_float_fraction(const soft_float_value *f);
std::uint64_t soft_float_guard(const soft_float_value *f, int is_double);
int soft_float_classify(const soft_float_value *f);  // soft_float_kind, -1 for a broken class

// Arithmetic: exact up to the guard bits with a sticky lowest bit; a caller rounds. Each answers the status.
int soft_float_add(soft_float_value *f, const soft_float_value *l, const soft_float_value *r);
int soft_float_sub(soft_float_value *f, const soft_float_value *l, const soft_float_value *r);
int soft_float_mul(soft_float_value *f, const soft_float_value *l, const soft_float_value *r);
int soft_float_div(soft_float_value *f, const soft_float_value *l, const soft_float_value *r);
int soft_float_rem(soft_float_value *f, const soft_float_value *l, const soft_float_value *r);
int soft_float_max(soft_float_value *f, const soft_float_value *l, const soft_float_value *r);
int soft_float_min(soft_float_value *f, const soft_float_value *l, const soft_float_value *r);
int soft_float_neg(soft_float_value *f, const soft_float_value *r);
int soft_float_abs(soft_float_value *f, const soft_float_value *r);
int soft_float_inv(soft_float_value *f, const soft_float_value *r);
int soft_float_sqrt(soft_float_value *f, const soft_float_value *r);

// Class predicates, 0 or 1.
int soft_float_is_nan(const soft_float_value *f);
int soft_float_is_qnan(const soft_float_value *f);
int soft_float_is_snan(const soft_float_value *f);
int soft_float_is_zero(const soft_float_value *f);
int soft_float_is_infinity(const soft_float_value *f);
int soft_float_is_number(const soft_float_value *f);  // a number or a denormal
int soft_float_is_denorm(const soft_float_value *f);

// The soft_float_kind of l - r.
int soft_float_compare(const soft_float_value *l, const soft_float_value *r);

// Ordered comparisons: false when either operand is a NaN.
int soft_float_is_lt(const soft_float_value *l, const soft_float_value *r);
int soft_float_is_le(const soft_float_value *l, const soft_float_value *r);
int soft_float_is_eq(const soft_float_value *l, const soft_float_value *r);
int soft_float_is_ne(const soft_float_value *l, const soft_float_value *r);
int soft_float_is_ge(const soft_float_value *l, const soft_float_value *r);
int soft_float_is_gt(const soft_float_value *l, const soft_float_value *r);
// The same truth values with a status: a NaN operand is invalid (SNAN when either is signalling, else QNAN).
int soft_float_lt(int *is, const soft_float_value *l, const soft_float_value *r);
int soft_float_le(int *is, const soft_float_value *l, const soft_float_value *r);
int soft_float_eq(int *is, const soft_float_value *l, const soft_float_value *r);
int soft_float_ne(int *is, const soft_float_value *l, const soft_float_value *r);
int soft_float_ge(int *is, const soft_float_value *l, const soft_float_value *r);
int soft_float_gt(int *is, const soft_float_value *l, const soft_float_value *r);

// Printing, through a printf-style routine that takes its argument first.
using soft_float_printer = void (*)(void *arg, const char *format, ...);
// The sign, the leading digit, `digits` fraction bits (all 60 when negative) and the binary exponent.
void soft_float_print_n(const soft_float_value *f, soft_float_printer print, int digits, void *arg);
void soft_float_print(const soft_float_value *f, soft_float_printer print, void *arg);
// The names of the status bits that are set, separated by ",".
void soft_float_print_status(int status, soft_float_printer print, void *arg);
