// The software floating point against the host's IEEE arithmetic: every operation, conversion and comparison of
// both formats over every pair of a table of special values and over random operands, in each rounding mode,
// with the exception flags compared to fetestexcept.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <immintrin.h>

#include "tests/sim/common/fpu-reference.h"

namespace {

using namespace fpu_reference;

// ---------------------------------------------------------------------------
// The operations of both sides.

enum class operation { add, sub, mul, div, rem, max, min, sqrt, neg, abs, inv };

using soft_binary = int (*)(soft_float_value *, const soft_float_value *, const soft_float_value *);
using soft_unary = int (*)(soft_float_value *, const soft_float_value *);

// The default arm answers the minimum for min and would do so for a unary operation too, so
// soft_result asks is_unary first and comes here with binary operations alone.
soft_binary soft_binary_of(operation op) {
  switch (op) {
    case operation::add: return soft_float_add;
    case operation::sub: return soft_float_sub;
    case operation::mul: return soft_float_mul;
    case operation::div: return soft_float_div;
    case operation::rem: return soft_float_rem;
    case operation::max: return soft_float_max;
    default: return soft_float_min;
  }
}

// The default arm is inv, so a binary operation passed here would quietly become a reciprocal. A
// new unary operation needs a case here and an entry in is_unary.
soft_unary soft_unary_of(operation op) {
  switch (op) {
    case operation::sqrt: return soft_float_sqrt;
    case operation::neg: return soft_float_neg;
    case operation::abs: return soft_float_abs;
    default: return soft_float_inv;
  }
}

// Decides which signature soft_result calls, which operands supply an expected NaN, whether a
// message shows r, and whether arithmetic_sweep pairs the special values or takes each one once.
bool is_unary(operation op) {
  return op == operation::sqrt || op == operation::neg || op == operation::abs || op == operation::inv;
}

// The host's arithmetic on operands it has to load, so that nothing is folded at compile time.
template <typename F>
F host_arithmetic(operation op, F x, F y) {
  volatile F a = x, b = y;
  switch (op) {
    case operation::add: return a + b;
    case operation::sub: return a - b;
    case operation::mul: return a * b;
    case operation::div: return a / b;
    case operation::rem: return std::remainder(static_cast<F>(a), static_cast<F>(b));
    case operation::sqrt: return std::sqrt(static_cast<F>(a));
    case operation::neg: return -a;
    case operation::abs: return std::fabs(static_cast<F>(a));
    // This arm is the reciprocal. max and min would land here too, but check_arithmetic settles
    // them through max_min_reference and does not ask the host.
    default: return F(1) / a;
  }
}

// Runs the library's sequence: unpack, operate on the unpacked form, round to the format in the
// given mode, pack. Rounding has to come before packing, because pack is given no mode.
template <typename F>
outcome<F> soft_result(operation op, bits_of<F> l, bits_of<F> r, const rounding_mode &mode) {
  soft_float_value x, y, result;
  format<F>::unpack(&x, l);
  format<F>::unpack(&y, r);
  int status = is_unary(op) ? soft_unary_of(op)(&result, &x) : soft_binary_of(op)(&result, &x, &y);
  // Either step can lose bits, so both statuses count. 1 + 2^-70 is already inexact when the sum
  // is formed, while a result that fits the unpacked form may become inexact only when it is
  // rounded to F.
  status |= format<F>::round(&result, mode.soft);
  return {format<F>::pack(&result), status_flags(status, op == operation::rem)};
}

// The maximum and minimum propagate NaNs and order -0 below +0: the host's comparisons order the rest.
template <typename F>
outcome<F> max_min_reference(operation op, bits_of<F> l, bits_of<F> r) {
  using bits = bits_of<F>;
  // NaNs go first because a == b and a > b are both false for them, and the last branch would then
  // pick an operand by its position.
  if (is_nan<F>(l) || is_nan<F>(r))
    return {nan_result<F>(l, r), is_signalling<F>(l) || is_signalling<F>(r) ? FE_INVALID : 0};
  const F a = std::bit_cast<F>(l), b = std::bit_cast<F>(r);
  // Two infinities of one sign: invalid, as their difference is.
  if (std::isinf(a) && l == r) return {format<F>::default_nan, FE_INVALID};
  // One flag serves both operations. For the minimum of 1 and 2, a > b is false and want_max is
  // false, so the two agree in the last branch and l, the 1, is chosen.
  const bool want_max = op == operation::max;
  bits chosen;
  // For +0 and -0 in binary32, l & r is 0x00000000 and l | r is 0x80000000, the maximum and the
  // minimum. Equal nonzero values have the same bits, which both expressions leave as they are.
  if (a == b)
    chosen = want_max ? (l & r) : (l | r);  // equal values differ at most in the sign of a zero
  else
    chosen = (a > b) == want_max ? l : r;
  return {chosen, 0};
}

// Negation and absolute value copy a number; a NaN operand is made quiet (invalid when it was signalling) and
// keeps its sign under negation.
template <typename F>
std::optional<outcome<F>> sign_operation_of_nan(operation op, bits_of<F> operand) {
  // An empty answer sends check_arithmetic on to the host, for the other operations and for
  // operands that are not NaNs.
  if ((op != operation::neg && op != operation::abs) || !is_nan<F>(operand)) return std::nullopt;
  // The payload is kept: in binary64 the signalling 0x7ff0000000000001 becomes 0x7ff8000000000001,
  // with FE_INVALID.
  bits_of<F> quiet = operand | format<F>::quiet_bit;
  if (op == operation::abs) quiet &= ~format<F>::sign_bit;
  return outcome<F>{quiet, is_signalling<F>(operand) ? FE_INVALID : 0};
}

// Checks one operation on one pair, or on l alone when it is unary. The reference comes from the
// rules for max and min, from the rules for a negated or absolute NaN, or from the host. An empty
// answer means agreement.
template <typename F>
std::optional<std::string> check_arithmetic(operation op, bits_of<F> l, bits_of<F> r, const rounding_mode &mode) {
  const outcome<F> soft = soft_result<F>(op, l, r, mode);
  outcome<F> host;
  if (op == operation::max || op == operation::min) {
    host = max_min_reference<F>(op, l, r);
  } else if (auto nan = sign_operation_of_nan<F>(op, l)) {
    host = *nan;
  } else {
    const auto [value, flags] =
        on_host<F>([&] { return host_arithmetic<F>(op, std::bit_cast<F>(l), std::bit_cast<F>(r)); });
    host = {std::bit_cast<bits_of<F>>(value), flags};
  }
  // A unary operation passes its operand twice, since r is then only filler: 0 among the special
  // values, a drawn value among the random ones.
  bits_of<F> expected_nan = is_unary(op) ? nan_result<F>(l, l) : nan_result<F>(l, r);
  if (op == operation::sqrt) expected_nan = format<F>::default_nan;  // a NaN's payload is not kept
  if (op == operation::abs) expected_nan &= ~format<F>::sign_bit;
  leeway allowed;
  // When rounding downwards IEEE makes an exact zero sum -0, while the library forms the sum
  // before it knows the mode and answers +0. For 1 - 1 in binary32 that is 0x80000000 against
  // 0x00000000. The allowance is limited to this mode, so elsewhere the signs have to agree.
  allowed.zero_sum_sign = (op == operation::add || op == operation::sub) && mode.soft == SF_ROUND_DOWN;
  // A zero remainder has an allowance of its own, again for downward rounding alone.
  allowed.any_zero_sign = op == operation::rem && mode.soft == SF_ROUND_DOWN;
  if (auto problem = mismatch<F>(soft, host, expected_nan, allowed))
    return hex<F>(l) + (is_unary(op) ? "" : ", " + hex<F>(r)) + ": " + *problem;
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Conversions.

enum class conversion { widen, narrow, from_i32, from_i64, from_u32, from_u64, to_i32, to_i64, to_u32, to_u64 };

// Between the two formats: a NaN keeps its sign and the top of its payload, made quiet.
template <typename From, typename To>
std::optional<std::string> check_format_change(bits_of<From> operand, const rounding_mode &mode) {
  soft_float_value value;
  format<From>::unpack(&value, operand);
  // Rounding does the conversion. The unpacked form is common to both formats, so it is enough to
  // unpack as From and then round and pack as To. The status comes from this step, the invalid
  // flag of a signalling NaN included.
  const int status = format<To>::round(&value, mode.soft);
  const outcome<To> soft = {format<To>::pack(&value), status_flags(status)};
  const auto [converted, flags] = on_host<To>([&] {
    volatile From source = std::bit_cast<From>(operand);
    return static_cast<To>(source);
  });
  const outcome<To> host = {std::bit_cast<bits_of<To>>(converted), flags};
  // Zero serves for the other operands, since changing the format of a number or an infinity
  // cannot produce a NaN.
  bits_of<To> expected_nan = 0;
  if (is_nan<From>(operand)) {
    const bool negative = (operand & format<From>::sign_bit) != 0;
    // Held in 64 bits so that a binary32 payload can move up without losing its top bits.
    const std::uint64_t payload = operand & ~(format<From>::sign_bit | format<From>::exponent_mask);
    // The fractions have 23 and 52 bits, so the shift is 29 when widening and -29 when narrowing.
    // Widening turns payload 1 into 0x20000000. Narrowing turns payload 0x100 into 0, and the
    // quiet bit set below is then what keeps the result a NaN rather than an infinity.
    constexpr int shift = format<To>::fraction_bits - format<From>::fraction_bits;
    expected_nan = static_cast<bits_of<To>>(shift > 0 ? payload << shift : payload >> -shift) |
                   format<To>::exponent_mask | format<To>::quiet_bit | (negative ? format<To>::sign_bit : 0);
  }
  if (auto problem = mismatch<To>(soft, host, expected_nan)) return hex<From>(operand) + ": " + *problem;
  return std::nullopt;
}

// The first library call brings the integer into the unpacked form, and its status is not used.
// The rounding to F that follows yields the flags compared with the host's.
template <typename F, typename I>
std::optional<std::string> check_from_integer(I integer, const rounding_mode &mode) {
  soft_float_value value;
  // Exactly one of these calls is compiled in for each of the four integer types. With any other
  // type none would be, and value would stay unset.
  if constexpr (std::is_same_v<I, std::int32_t>) soft_float_from_i32(&value, integer, mode.soft);
  if constexpr (std::is_same_v<I, std::int64_t>) soft_float_from_i64(&value, integer, mode.soft);
  if constexpr (std::is_same_v<I, std::uint32_t>) soft_float_from_u32(&value, integer, mode.soft);
  if constexpr (std::is_same_v<I, std::uint64_t>) soft_float_from_u64(&value, integer, mode.soft);
  const int status = format<F>::round(&value, mode.soft);
  const outcome<F> soft = {format<F>::pack(&value), status_flags(status)};
  const auto [converted, flags] = on_host<F>([&] {
    volatile I source = integer;
    return static_cast<F>(source);
  });
  // The expected NaN is 0 because an integer never converts to one.
  if (auto problem = mismatch<F>(soft, {std::bit_cast<bits_of<F>>(converted), flags}, 0))
    return std::to_string(integer) + ": " + *problem;
  return std::nullopt;
}

// The host's truncating conversion instructions: x86 answers the most negative integer for every value out of
// range, where the library saturates positive values to the largest one.
template <typename F, typename I>
I host_truncate(F value) {
  // Intrinsics are needed because a C++ cast of a value outside the integer's range is undefined,
  // and the operands here are not limited to that range. These instructions truncate whatever
  // rounding mode is set.
  volatile F source = value;
  if constexpr (std::is_same_v<F, float>) {
    const __m128 v = _mm_set_ss(source);
    if constexpr (sizeof(I) == 4) return _mm_cvttss_si32(v);
    else return _mm_cvttss_si64(v);
  } else {
    const __m128d v = _mm_set_sd(source);
    if constexpr (sizeof(I) == 4) return _mm_cvttsd_si32(v);
    else return _mm_cvttsd_si64(v);
  }
}

// The library's conversion of the packed operand to an integer of type I, and its status.
template <typename F, typename I>
std::pair<I, int> soft_to_integer(bits_of<F> operand, const rounding_mode &mode) {
  soft_float_value value;
  format<F>::unpack(&value, operand);
  I integer;
  // The constructor of std::pair takes references, so integer is read after the call in the second
  // argument has written it. An aggregate in place of the pair would copy integer before the call.
  if constexpr (std::is_same_v<I, std::int32_t>) return {integer, soft_float_to_i32(&integer, &value, mode.soft)};
  if constexpr (std::is_same_v<I, std::int64_t>) return {integer, soft_float_to_i64(&integer, &value, mode.soft)};
  if constexpr (std::is_same_v<I, std::uint32_t>) return {integer, soft_float_to_u32(&integer, &value, mode.soft)};
  if constexpr (std::is_same_v<I, std::uint64_t>) return {integer, soft_float_to_u64(&integer, &value, mode.soft)};
}

// Takes the host's truncation as the reference and corrects it where the two sides saturate
// differently. The flags have to match as well, so 2.75 must give 2 and be inexact on both sides.
template <typename F, typename I>
std::optional<std::string> check_to_signed(bits_of<F> operand, const rounding_mode &mode) {
  const auto [soft_integer, status] = soft_to_integer<F, I>(operand, mode);
  const auto [truncated, flags] = on_host<I>([&] { return host_truncate<F, I>(std::bit_cast<F>(operand)); });
  std::int64_t expected = truncated;
  // Converting 2^31 to 32 bits gives INT32_MIN on the host and INT32_MAX in the library. NaNs and
  // negative values out of range need no correction, as both sides answer the minimum.
  if ((flags & FE_INVALID) != 0 && !is_nan<F>(operand) && (operand & format<F>::sign_bit) == 0)
    expected = std::numeric_limits<I>::max();
  if (soft_integer == expected && status_flags(status) == flags) return std::nullopt;
  return hex<F>(operand) + ": soft " + std::to_string(soft_integer) + " [" + flag_names(status_flags(status)) +
         "], host " + std::to_string(truncated) + " [" + flag_names(flags) + "]";
}

// Unsigned conversions truncate and saturate at both ends (a NaN is 0) and report nothing.
template <typename F, typename U>
std::optional<std::string> check_to_unsigned(bits_of<F> operand, const rounding_mode &mode) {
  const auto [soft_integer, status] = soft_to_integer<F, U>(operand, mode);
  const F x = std::bit_cast<F>(operand);
  const F whole = std::trunc(x);
  std::uint64_t expected;
  // A NaN needs its own test because whole <= 0 is false for it. The second test takes negative
  // values and fractions such as 0.75. The upper bound is 2^32 or 2^64, which both formats hold
  // exactly, where 2^32 - 1 would round up in binary32. What remains is in U's range, so the last
  // cast is defined.
  if (std::isnan(x) || whole <= 0)
    expected = 0;
  else if (whole >= std::ldexp(F(1), sizeof(U) * 8))
    expected = std::numeric_limits<U>::max();
  else
    expected = static_cast<U>(whole);
  if (soft_integer == expected && status == 0) return std::nullopt;
  return hex<F>(operand) + ": soft " + std::to_string(soft_integer) + " status " + std::to_string(status) +
         ", expected " + std::to_string(expected);
}

// Conversions from integers read integer and the others read operand. Passing both lets
// conversion_sweep drive all ten kinds with one loop.
template <typename F>
std::optional<std::string> check_conversion(conversion c, bits_of<F> operand, std::uint64_t integer,
                                            const rounding_mode &mode) {
  switch (c) {
    // Widening and narrowing name their formats outright and ignore F, so all_sweeps has to pair
    // widen with float and narrow with double. The cast is for the double instantiation, which
    // compiles this arm too.
    case conversion::widen: return check_format_change<float, double>(static_cast<std::uint32_t>(operand), mode);
    case conversion::narrow: return check_format_change<double, float>(operand, mode);
    // The 32-bit conversions keep the low half of integer: 0xfffffffffffffc00 becomes -1024 here
    // and 4294966272 as a uint32_t.
    case conversion::from_i32: return check_from_integer<F, std::int32_t>(static_cast<std::int32_t>(integer), mode);
    case conversion::from_i64: return check_from_integer<F, std::int64_t>(static_cast<std::int64_t>(integer), mode);
    case conversion::from_u32: return check_from_integer<F, std::uint32_t>(static_cast<std::uint32_t>(integer), mode);
    case conversion::from_u64: return check_from_integer<F, std::uint64_t>(integer, mode);
    case conversion::to_i32: return check_to_signed<F, std::int32_t>(operand, mode);
    case conversion::to_i64: return check_to_signed<F, std::int64_t>(operand, mode);
    case conversion::to_u32: return check_to_unsigned<F, std::uint32_t>(operand, mode);
    default: return check_to_unsigned<F, std::uint64_t>(operand, mode);
  }
}

// ---------------------------------------------------------------------------
// Comparisons. The ordered predicates are false for a NaN operand, "not equal" included (the host's != is true
// there); eq and ne report a quiet NaN as invalid as the others do, where the host's == is quiet.

template <typename F>
std::optional<std::string> check_comparisons(bits_of<F> l, bits_of<F> r) {
  soft_float_value x, y;
  format<F>::unpack(&x, l);
  format<F>::unpack(&y, r);
  const bool any_nan = is_nan<F>(l) || is_nan<F>(r);
  const bool any_signalling = is_signalling<F>(l) || is_signalling<F>(r);
  // A signalling NaN in either operand outranks a quiet one, so a pair with one of each expects
  // SF_INVALID_SNAN.
  const int nan_status = any_signalling ? SF_INVALID_SNAN : any_nan ? SF_INVALID_QNAN : 0;
  const F a = std::bit_cast<F>(l), b = std::bit_cast<F>(r);
  // A row ties the library's two forms of a predicate to the host's comparison: is returns the
  // truth, while with_status writes it through the pointer and returns the status. The host
  // lambdas take volatile references so that the operands are read when the comparison runs.
  struct predicate {
    const char *name;
    int (*is)(const soft_float_value *, const soft_float_value *);
    int (*with_status)(int *, const soft_float_value *, const soft_float_value *);
    std::function<bool(volatile F &, volatile F &)> host;
    bool host_signals_quiet_nan;
  };
  const predicate predicates[] = {
      {"lt", soft_float_is_lt, soft_float_lt, [](volatile F &p, volatile F &q) { return p < q; }, true},
      {"le", soft_float_is_le, soft_float_le, [](volatile F &p, volatile F &q) { return p <= q; }, true},
      {"eq", soft_float_is_eq, soft_float_eq, [](volatile F &p, volatile F &q) { return p == q; }, false},
      {"ne", soft_float_is_ne, soft_float_ne,
       [](volatile F &p, volatile F &q) { return p != q && p == p && q == q; }, false},
      {"ge", soft_float_is_ge, soft_float_ge, [](volatile F &p, volatile F &q) { return p >= q; }, true},
      {"gt", soft_float_is_gt, soft_float_gt, [](volatile F &p, volatile F &q) { return p > q; }, true},
  };
  for (const predicate &p : predicates) {
    volatile F va = a, vb = b;
    const auto [truth, flags] = on_host<bool>([&] { return p.host(va, vb); });
    // Neither 0 nor 1, so a result the library did not write counts as a disagreement.
    int is = -1;
    const int status = p.with_status(&is, &x, &y);
    const int host_invalid = flags & FE_INVALID;
    // The status is checked against nan_status and then against the host's flag. For a quiet NaN,
    // lt expects the host to raise invalid, while eq expects it to stay silent although the
    // library reports SF_INVALID_QNAN.
    const bool status_right =
        status == nan_status && (p.host_signals_quiet_nan ? (status != 0) == (host_invalid != 0)
                                                          : (status == SF_INVALID_SNAN) == (host_invalid != 0));
    if (p.is(&x, &y) != static_cast<int>(truth) || is != static_cast<int>(truth) || !status_right)
      return hex<F>(l) + " " + p.name + " " + hex<F>(r) + ": soft " + std::to_string(is) + " status " +
             std::to_string(status) + ", host " + std::to_string(truth) + " [" + flag_names(flags) + "]";
  }
  // compare: the kind of the unrounded difference. It is a denormal only when the other operand is a zero, and an
  // infinity only from an infinite operand (not from overflow).
  volatile F va = a, vb = b;
  // Equal operands must give +0 here, which holds as long as the host is not rounding downwards.
  // -0 minus +0 is -0 and expects SF_KIND_NZERO.
  const F difference = va - vb;
  const bool from_denormal = (a == 0 && std::fpclassify(b) == FP_SUBNORMAL) ||
                             (b == 0 && std::fpclassify(a) == FP_SUBNORMAL);
  int expected;
  // The order of the tests matters. The largest number minus its own negative is infinite on the
  // host, but with finite operands it fails the second test and reaches the last branch, where its
  // sign picks the number kind.
  if (std::isnan(difference))
    expected = SF_KIND_QNAN;
  else if (std::isinf(difference) && (std::isinf(a) || std::isinf(b)))
    expected = std::signbit(difference) ? SF_KIND_NINF : SF_KIND_PINF;
  else if (difference == 0)
    expected = std::signbit(difference) ? SF_KIND_NZERO : SF_KIND_PZERO;
  else if (from_denormal)
    expected = std::signbit(difference) ? SF_KIND_NDENORM : SF_KIND_PDENORM;
  else
    expected = std::signbit(difference) ? SF_KIND_NNUMBER : SF_KIND_PNUMBER;
  if (const int kind = soft_float_compare(&x, &y); kind != expected)
    return "compare " + hex<F>(l) + ", " + hex<F>(r) + ": " + std::to_string(kind) + ", expected " +
           std::to_string(expected);
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The sweeps: every pair of special values, then random operands.

struct sweep {
  // Becomes part of a test name, so it keeps to letters, digits and underscores and has to differ
  // from the other sweeps' names.
  std::string name;
  // Answers the first disagreement, if any.
  std::function<std::optional<std::string>(const rounding_mode &, long count)> run;
  // When set, sweep_cases schedules the sweep for the first mode alone and the test name carries
  // no mode.
  bool mode_independent = false;
};

template <typename F>
sweep arithmetic_sweep(const char *name, operation op) {
  return {std::string(name) + "_" + format<F>::name, [op](const rounding_mode &mode, long count) {
            // Both sides must round alike: the host is given mode.host here, and the library
            // receives mode.soft with each call.
            const host_rounding scope(mode.host);
            const auto specials = special_values<F>();
            // A unary operation gets a single dummy second operand, so n special values cost n
            // checks. A binary one tries all n x n ordered pairs, each value with itself included.
            for (auto l : specials)
              for (auto r : is_unary(op) ? std::vector<bits_of<F>>{0} : specials)
                if (auto problem = check_arithmetic<F>(op, l, r, mode)) return problem;
            // The seed follows from the operation and the mode, so running the same case again
            // with the same count repeats a failure.
            operand_source<F> source(static_cast<std::uint64_t>(op) * 131 + mode.soft);
            for (long i = 0; i < count; ++i) {
              const bits_of<F> l = source.any();
              if (auto problem = check_arithmetic<F>(op, l, source.near(l), mode)) return problem;
            }
            return std::optional<std::string>{};
          }};
}

// A random integer of any magnitude, with the values about the formats' precision limits well represented.
std::uint64_t random_integer(std::mt19937_64 &random) {
  // The shift is at most 63, so it is defined, and it spreads the values over all bit lengths;
  // unshifted draws would nearly all be huge. Half of them are then negated modulo 2^64: 5 becomes
  // 0xfffffffffffffffb, which is -5 when signed and close to the maximum when unsigned.
  const std::uint64_t value = random() >> (random() % 64);
  return random() % 2 == 0 ? value : 0 - value;
}

template <typename F>
sweep conversion_sweep(const char *name, conversion c, bool mode_independent = false) {
  return {std::string(name) + "_" + format<F>::name,
          [c](const rounding_mode &mode, long count) {
            const host_rounding scope(mode.host);
            // Several entries sit where a format runs out of bits. 0x1000001 is 2^24 + 1, the
            // first integer binary32 cannot hold, and 0x20000000000001 is 2^53 + 1, the same for
            // binary64. 0x7fffffc0 lies halfway between the binary32 neighbours 0x7fffff80 and
            // 0x80000000.
            std::vector<std::uint64_t> integers = {0, 1, 2, 0x7fffffff, 0x80000000, 0xffffffff, 0x1000001,
                                                   0x7fffff80, 0x7fffffc0, 0x20000000000001, 0x7fffffffffffffff,
                                                   0x8000000000000000, 0xfffffffffffffc00, 0xffffffffffffffff};
            const auto specials = special_values<F>();
            // Walks both lists in one loop up to the longer length. The shorter one wraps round,
            // so each entry of either list is used at least once.
            for (std::size_t i = 0; i < std::max(specials.size(), integers.size()); ++i) {
              const auto operand = specials[i % specials.size()];
              if (auto problem = check_conversion<F>(c, operand, integers[i % integers.size()], mode)) return problem;
            }
            operand_source<F> source(static_cast<std::uint64_t>(c) * 977 + mode.soft);
            for (long i = 0; i < count; ++i)
              if (auto problem = check_conversion<F>(c, source.any(), random_integer(source.random), mode))
                return problem;
            return std::optional<std::string>{};
          },
          mode_independent};
}

// The mode argument is unused and no host_rounding is set, so these checks run in whatever mode
// the host is in.
template <typename F>
sweep comparison_sweep() {
  return {std::string("compare_") + format<F>::name,
          [](const rounding_mode &, long count) {
            const auto specials = special_values<F>();
            for (auto l : specials)
              for (auto r : specials)
                if (auto problem = check_comparisons<F>(l, r)) return problem;
            operand_source<F> source(4242);
            for (long i = 0; i < count; ++i) {
              const bits_of<F> l = source.any();
              if (auto problem = check_comparisons<F>(l, source.near(l))) return problem;
            }
            return std::optional<std::string>{};
          },
          true};
}

// Builds 42 sweeps: 11 operations and 8 integer conversions in two formats each, then widen,
// narrow and two comparison sweeps. A new operation or conversion is tested only once it has a row
// here.
std::vector<sweep> all_sweeps() {
  std::vector<sweep> sweeps;
  const std::pair<const char *, operation> operations[] = {
      {"add", operation::add}, {"sub", operation::sub},   {"mul", operation::mul}, {"div", operation::div},
      {"rem", operation::rem}, {"max", operation::max},   {"min", operation::min}, {"sqrt", operation::sqrt},
      {"neg", operation::neg}, {"abs", operation::abs},   {"inv", operation::inv},
  };
  for (auto [name, op] : operations) {
    sweeps.push_back(arithmetic_sweep<float>(name, op));
    sweeps.push_back(arithmetic_sweep<double>(name, op));
  }
  const std::pair<const char *, conversion> from_integers[] = {
      {"from_i32", conversion::from_i32}, {"from_i64", conversion::from_i64},
      {"from_u32", conversion::from_u32}, {"from_u64", conversion::from_u64},
  };
  for (auto [name, c] : from_integers) {
    sweeps.push_back(conversion_sweep<float>(name, c));
    sweeps.push_back(conversion_sweep<double>(name, c));
  }
  // The conversions to integers truncate whatever the rounding mode.
  const std::pair<const char *, conversion> to_integers[] = {
      {"to_i32", conversion::to_i32}, {"to_i64", conversion::to_i64},
      {"to_u32", conversion::to_u32}, {"to_u64", conversion::to_u64},
  };
  for (auto [name, c] : to_integers) {
    sweeps.push_back(conversion_sweep<float>(name, c, true));
    sweeps.push_back(conversion_sweep<double>(name, c, true));
  }
  sweeps.push_back(conversion_sweep<float>("widen", conversion::widen));
  sweeps.push_back(conversion_sweep<double>("narrow", conversion::narrow));
  sweeps.push_back(comparison_sweep<float>());
  sweeps.push_back(comparison_sweep<double>());
  return sweeps;
}

struct sweep_case {
  std::size_t sweep_index;
  std::size_t mode_index;
};

// Built on the first call and then kept. The case list, the test body and the name generator all
// index this one vector, so its order must stay fixed while the tests run.
const std::vector<sweep> &sweeps() {
  static const std::vector<sweep> all = all_sweeps();
  return all;
}

// Ten of the 42 sweeps are mode independent and appear once, so M modes give 32 x M + 10 cases.
std::vector<sweep_case> sweep_cases() {
  std::vector<sweep_case> cases;
  for (std::size_t s = 0; s < sweeps().size(); ++s)
    for (std::size_t m = 0; m < std::size(MODES); ++m)
      if (m == 0 || !sweeps()[s].mode_independent) cases.push_back({s, m});
  return cases;
}

class fpu_against_host : public ::testing::TestWithParam<sweep_case> {};

// A sweep stops at its first disagreement, so a failure shows one set of operands. The streamed
// *problem is evaluated only when the assertion fails, so an empty optional is not dereferenced.
TEST_P(fpu_against_host, agrees) {
  const sweep &s = sweeps()[GetParam().sweep_index];
  const auto problem = s.run(MODES[GetParam().mode_index], random_operand_count());
  ASSERT_FALSE(problem.has_value()) << *problem;
}

INSTANTIATE_TEST_SUITE_P(sweeps, fpu_against_host, ::testing::ValuesIn(sweep_cases()),
                         [](const ::testing::TestParamInfo<sweep_case> &info) {
                           // GoogleTest needs distinct names, so the mode is appended where a
                           // sweep runs once per mode.
                           const sweep &s = sweeps()[info.param.sweep_index];
                           return s.mode_independent ? s.name : s.name + "_" + MODES[info.param.mode_index].name;
                         });

}  // namespace
