// Software IEEE 754 binary32 and binary64 arithmetic: unpacking, rounding, integer conversions, arithmetic,
// comparisons and printing of the unpacked value.
#include "sim/common/sim-fpu.h"

#include <algorithm>
#include <bit>

#include "sim/common/sim-base.h"

// Does binary32 and binary64 arithmetic with integers, on values held unpacked as a class, a sign,
// a power-of-two exponent and a fraction whose leading 1 sits at IMPLICIT_1. Operands are unpacked
// first, and the arithmetic works at the full 61-bit width, folding lost bits into bit 0 of the
// fraction. soft_float_round_32 or soft_float_round_64 then narrows the result by the chosen
// rounding mode, and packing encodes it. Packing alone rounds to nearest and truncates denormals,
// so the rounding step belongs before it. Conditions met on the way are returned as SF_ status
// bits.
const soft_float_value soft_float_one = {sim_fpu_class_number, 0, IMPLICIT_1, 0};
// The fraction is zero, yet this packs as a NaN because soft_float_pack sets the quiet bit:
// 0x7fc00000 in binary32.
const soft_float_value soft_float_quiet_nan = {sim_fpu_class_quiet_nan, 0, 0, 0};

namespace {

// A broken invariant of the library: "sim-fpu:LINE: assertion failed - CONDITION", and the process ends.
inline void fpu_check(bool holds, const char *condition, int line = __builtin_LINE()) {
  if (!holds) sim_assert_fail(nullptr, "@sim-fpu", line, condition);
}

// One packed format: its field widths, exponent bias and normal exponent range.
struct fpu_format {
  int frac_bits;  // width of the fraction field
  int guard;      // guard bits of the unpacked fraction: NR_FRAC_GUARD - frac_bits
  // Added to normal_exp to give the exponent field: 1.0 in binary32 has the field 0 + 127.
  int bias;
  int exp_max;  // the exponent field of infinities and NaNs
  // Packed denormals are scaled by this exponent too, although their exponent field is 0.
  int normal_min;
  int normal_max;
  int sign_bit;

  constexpr std::uint64_t frac_mask() const { return (std::uint64_t{1} << frac_bits) - 1; }
  // Top bit of the fraction field: set in a quiet NaN, clear in a signalling one.
  constexpr std::uint64_t quiet_bit() const { return std::uint64_t{1} << (frac_bits - 1); }
  constexpr std::uint64_t guard_mask() const { return (std::uint64_t{1} << guard) - 1; }
};

// With 60 bits below the leading 1, binary32 leaves 60 - 23 = 37 guard bits and binary64 leaves 8.
constexpr fpu_format BINARY32 = {23, 37, 127, 255, -126, 127, 31};
constexpr fpu_format BINARY64 = {52, 8, 1023, 2047, -1022, 1023, 63};

// Denormals count too: they are held normalised, so the arithmetic treats them like numbers.
bool is_finite_nonzero(const soft_float_value &f) {
  return f.value_class == sim_fpu_class_number || f.value_class == sim_fpu_class_denorm;
}

// A finite nonzero value must keep its leading 1 at IMPLICIT_1; packing shifts and comparisons by
// exponent depend on it. The line is passed on so that the report names the caller.
void check_fraction_range(const soft_float_value &f, int line = __builtin_LINE()) {
  fpu_check(f.fraction >= IMPLICIT_1, "src->fraction >= IMPLICIT_1", line);
  fpu_check(f.fraction < IMPLICIT_2, "src->fraction < IMPLICIT_2", line);
}

// Shifts x right by n bits with every lost bit ORed into bit 0, so that a later rounding still sees that the
// value lies above the truncated one; answers whether any bit was lost.
bool shift_right_sticky(std::uint64_t &x, int n) {
  // A zero or negative n means no shift, which lets add_signed call this for both operands with
  // opposite counts.
  if (n <= 0) return false;
  // Shifting a 64-bit value by 64 or more is undefined in C++, so it is handled apart: the whole
  // value is lost and a nonzero x becomes 1.
  const bool lost = n >= 64 ? x != 0 : (x & ((std::uint64_t{1} << n) - 1)) != 0;
  x = (n >= 64 ? 0 : x >> n) | (lost ? 1 : 0);
  return lost;
}

// Shifts a nonzero fraction left until its leading 1 reaches IMPLICIT_1, counting the exponent down.
void normalise_up(soft_float_value &f) {
  // A zero fraction would never end this loop, so callers rule it out first.
  while (f.fraction < IMPLICIT_1) {
    f.fraction <<= 1;
    --f.normal_exp;
  }
}

// ---------------------------------------------------------------------------
// Packing.

std::uint64_t pack_fields(const fpu_format &fmt, int sign, std::uint64_t exponent, std::uint64_t fraction) {
  // The mask strips the leading 1 of a normal number, which the format doesn't store.
  return (std::uint64_t(sign & 1) << fmt.sign_bit) | (exponent << fmt.frac_bits) | (fraction & fmt.frac_mask());
}

// Rounds the guard bits of a fraction in the normal range to nearest, ties to even; answers the exponent field.
std::uint64_t round_normal_fraction(const fpu_format &fmt, std::uint64_t &fraction, std::uint64_t exponent) {
  const std::uint64_t half = std::uint64_t{1} << (fmt.guard - 1);
  // On an exact tie, only an odd kept fraction moves, up to the next even one.
  if ((fraction & fmt.guard_mask()) == half) {
    if ((fraction & (std::uint64_t{1} << fmt.guard)) != 0) fraction += std::uint64_t{1} << fmt.guard;
  } else {
    // In binary64 half is 0x80 and 0x7f is added: guard bits 0x81 reach 0x100 and carry, while
    // 0x7f reaches 0xfe and doesn't.
    fraction += half - 1;  // carries into the kept bits only when the guard bits are above half
  }
  // Rounding up an all-ones fraction gives 2.0; halving it and raising the exponent keeps the
  // value.
  if (fraction >= IMPLICIT_2) {
    fraction >>= 1;
    ++exponent;
  }
  return exponent;
}

// Encodes a value by its class and, in the normal range, rounds to nearest. After a rounding mode
// other than SF_ROUND_DEFAULT has been applied for the same format, the guard bits are already
// clear and this rounding changes nothing.
std::uint64_t soft_float_pack(const soft_float_value &f, const fpu_format &fmt) {
  const std::uint64_t exp_max = static_cast<std::uint64_t>(fmt.exp_max);
  switch (f.value_class) {
    case sim_fpu_class_quiet_nan:
      // Setting the quiet bit keeps a NaN with an empty payload from reading as an infinity.
      return pack_fields(fmt, f.sign, exp_max, (f.fraction >> fmt.guard) | fmt.quiet_bit());
    case sim_fpu_class_signalling_nan: {
      std::uint64_t payload = (f.fraction >> fmt.guard) & ~fmt.quiet_bit() & fmt.frac_mask();
      // A payload that lies wholly below a narrower format's field would pack as an infinity: the value stays
      // a NaN with the lowest payload bit.
      if (payload == 0) payload = 1;
      return pack_fields(fmt, f.sign, exp_max, payload);
    }
    case sim_fpu_class_infinite: return pack_fields(fmt, f.sign, exp_max, 0);
    case sim_fpu_class_number:
    case sim_fpu_class_denorm: break;
    default: return pack_fields(fmt, f.sign, 0, 0);  // zero
  }
  check_fraction_range(f);
  if (f.normal_exp < fmt.normal_min) {
    // Below the normal range the leading 1 moves into the field; what falls off is truncated.
    const int n = fmt.normal_min - f.normal_exp;
    // A shift by frac_bits puts the leading 1 in the lowest field bit, and one more leaves
    // nothing. 2^-149 in binary32 gives n = 23 and field 1.
    if (n > fmt.frac_bits) return pack_fields(fmt, f.sign, 0, 0);
    return pack_fields(fmt, f.sign, 0, (f.fraction >> fmt.guard) >> n);
  }
  if (f.normal_exp > fmt.normal_max) return pack_fields(fmt, f.sign, exp_max, 0);
  std::uint64_t fraction = f.fraction;
  const std::uint64_t exponent =
      round_normal_fraction(fmt, fraction, static_cast<std::uint64_t>(f.normal_exp + fmt.bias));
  // Rounding can carry the largest exponent into the one reserved for infinities and NaNs. The
  // fraction must then be 0, or the result would read as a NaN.
  if (exponent == exp_max) return pack_fields(fmt, f.sign, exp_max, 0);
  return pack_fields(fmt, f.sign, exponent, fraction >> fmt.guard);
}

void soft_float_unpack(soft_float_value &f, std::uint64_t packed, const fpu_format &fmt) {
  const std::uint64_t field = packed & fmt.frac_mask();
  const int exponent = static_cast<int>((packed >> fmt.frac_bits) & static_cast<std::uint64_t>(fmt.exp_max));
  f = {sim_fpu_class_zero, static_cast<std::int32_t>((packed >> fmt.sign_bit) & 1), 0, 0};
  if (exponent == 0) {
    if (field != 0) {
      // A denormal is held normalised, with an exponent below the normal range.
      f.value_class = sim_fpu_class_denorm;
      // The field has no leading 1 of its own. Field 1 in binary32 starts at 2^37 and takes 23
      // shifts, which brings the exponent to -126 - 23 = -149.
      f.normal_exp = fmt.normal_min;
      f.fraction = field << fmt.guard;
      normalise_up(f);
    }
  } else if (exponent == fmt.exp_max) {
    if (field == 0) {
      f.value_class = sim_fpu_class_infinite;
    } else {
      f.value_class = (field & fmt.quiet_bit()) != 0 ? sim_fpu_class_quiet_nan : sim_fpu_class_signalling_nan;
      // The payload is kept in place, so packing gives back the same NaN.
      f.fraction = field << fmt.guard;
    }
  } else {
    f.value_class = sim_fpu_class_number;
    // Puts back the leading 1 that the format leaves out.
    f.fraction = (field << fmt.guard) | IMPLICIT_1;
    f.normal_exp = exponent - fmt.bias;
  }
  // Packing must return the very bits that came in; a mismatch ends the process.
  if (fmt.frac_bits == BINARY64.frac_bits)
    fpu_check(soft_float_pack(f, BINARY64) == packed, "val.i == packed");
  else
    fpu_check(soft_float_pack(f, BINARY32) == packed, "val == org");
}

// ---------------------------------------------------------------------------
// Rounding.

// Rounds away the low n bits of a number's fraction.
int soft_float_round_bits(soft_float_value &f, int n, int rounding) {
  // n must lie between 1 and 63, or the shifts here and below are undefined.
  const std::uint64_t mask = (std::uint64_t{1} << n) - 1;
  // SF_ROUND_DEFAULT leaves the extra bits in place and reports nothing; so does a value that is
  // already exact.
  if ((f.fraction & mask) == 0 || rounding == SF_ROUND_DEFAULT) return 0;
  bool up = false;
  switch (rounding) {
    case SF_ROUND_NEAR: {
      const std::uint64_t half = std::uint64_t{1} << (n - 1);
      const bool lowest_kept = (f.fraction & (std::uint64_t{1} << n)) != 0;
      // Up when the part cut off exceeds half, or equals half and the kept part is odd. With n =
      // 8, low bits 0x80 go up after an odd kept bit and down after an even one.
      up = (f.fraction & half) != 0 && (lowest_kept || (f.fraction & (half - 1)) != 0);
      break;
    }
    // Directed modes look at the sign because the fraction is a magnitude: raising it moves a
    // negative value down.
    case SF_ROUND_UP: up = f.sign == 0; break;
    case SF_ROUND_DOWN: up = f.sign != 0; break;
    default: break;  // towards zero
  }
  f.fraction &= ~mask;
  if (up) {
    f.fraction += std::uint64_t{1} << n;
    // A carry out of the top becomes a higher exponent, so the leading 1 stays at IMPLICIT_1.
    if (f.fraction >= IMPLICIT_2) {
      f.fraction >>= 1;
      ++f.normal_exp;
    }
  }
  return SF_INEXACT | (up ? SF_ROUNDED : 0);
}

// Above the largest finite value: infinity, or the largest finite value when the rounding goes towards zero.
int soft_float_normal_overflow(soft_float_value &f, const fpu_format &fmt, int rounding) {
  if (rounding == SF_ROUND_DEFAULT) return 0;
  if (rounding == SF_ROUND_NEAR || (rounding == SF_ROUND_UP && f.sign == 0) ||
      (rounding == SF_ROUND_DOWN && f.sign != 0))
    f.value_class = sim_fpu_class_infinite;
  f.normal_exp = fmt.normal_max;
  // Kept bits all 1 and guard bits 0: together with normal_max, the largest finite value. If the
  // class became infinite, packing ignores both fields.
  f.fraction = IMPLICIT_2 - (std::uint64_t{1} << fmt.guard);
  return SF_OVERFLOW | SF_INEXACT;
}

// Below half the smallest denormal (or flushed): zero, or the smallest denormal when the rounding goes away
// from zero.
int soft_float_normal_underflow(soft_float_value &f, const fpu_format &fmt, int rounding) {
  if (rounding == SF_ROUND_DEFAULT) return 0;
  if (rounding == SF_ROUND_NEAR || rounding == SF_ROUND_ZERO || (rounding == SF_ROUND_UP && f.sign != 0) ||
      (rounding == SF_ROUND_DOWN && f.sign == 0))
    f.value_class = sim_fpu_class_zero;
  else
    f.value_class = sim_fpu_class_denorm;
  // The smallest denormal, 2^-149 in binary32. A zero gets these fields too, but packing goes by
  // its class.
  f.normal_exp = fmt.normal_min - fmt.frac_bits;
  f.fraction = IMPLICIT_1;
  return SF_INEXACT | SF_UNDERFLOW;
}

// Rounds a value below the normal range onto the denormal grid of the format.
int round_denormal(soft_float_value &f, const fpu_format &fmt, int rounding, int denorm) {
  // Counts the fraction bits that the format loses at this exponent. They are rounded away
  // together with the guard bits, since rounding in two steps could give a different last bit.
  const int shift = fmt.normal_min - f.normal_exp;
  // A shift of 24 in binary32 means a value in [2^-150, 2^-149), which may still round up; beyond
  // that it is under half the smallest denormal.
  if (shift + fmt.guard > NR_FRAC_GUARD + 1 || (denorm & SF_DENORM_ZERO) != 0)
    return soft_float_normal_underflow(f, fmt, rounding);
  int status = soft_float_round_bits(f, shift + fmt.guard, rounding);
  // The value was rounded away altogether, as happens in binary32 to an exact 2^-150 under
  // SF_ROUND_NEAR.
  if (f.fraction == 0) return status | soft_float_normal_underflow(f, fmt, rounding);
  // A carry may have raised the exponent to normal_min, so the range is tested again after
  // rounding.
  if (f.normal_exp < fmt.normal_min) {
    status |= SF_DENORM;
    // An inexact denormal also reports underflow; an exact one gets SF_DENORM alone.
    if ((status & SF_INEXACT) != 0) status |= SF_UNDERFLOW;
    f.value_class = sim_fpu_class_denorm;
  } else {
    // Rounded up to the smallest normal.
    if ((denorm & SF_DENORM_UNDERFLOW_INEXACT) != 0 && (status & SF_INEXACT) != 0) status |= SF_UNDERFLOW;
    f.value_class = sim_fpu_class_number;
  }
  return status;
}

int round_normal(soft_float_value &f, const fpu_format &fmt, int rounding) {
  int status = soft_float_round_bits(f, fmt.guard, rounding);
  if (f.fraction == 0) return status | soft_float_normal_underflow(f, fmt, rounding);
  // Tested after rounding, which can carry past normal_max: in binary32 an all-ones fraction at
  // exponent 127 with guard bits above half rounds to exponent 128 and overflows.
  if (f.normal_exp > fmt.normal_max) status |= soft_float_normal_overflow(f, fmt, rounding);
  return status;
}

// Narrows f in place to the format and returns the status bits. Quiet NaNs, zeros and infinities
// pass unchanged; a signalling NaN becomes quiet and reports SF_INVALID_SNAN.
int soft_float_round(soft_float_value &f, const fpu_format &fmt, int rounding, int denorm) {
  switch (f.value_class) {
    case sim_fpu_class_signalling_nan: f.value_class = sim_fpu_class_quiet_nan; return SF_INVALID_SNAN;
    case sim_fpu_class_number:
    case sim_fpu_class_denorm: break;
    default: return 0;  // quiet NaN, zero, infinity
  }
  check_fraction_range(f);
  int status;
  // The exponent picks the path, not the class, since a product or quotient is classed as a number
  // even below the normal range.
  if (f.normal_exp < fmt.normal_min)
    status = round_denormal(f, fmt, rounding, denorm);
  else if (f.normal_exp > fmt.normal_max)
    status = soft_float_normal_overflow(f, fmt, rounding);
  else
    status = round_normal(f, fmt, rounding);
  fpu_check(!is_finite_nonzero(f) || (f.fraction < IMPLICIT_2 && f.fraction >= IMPLICIT_1),
            "(f->class == sim_fpu_class_number || f->class == sim_fpu_class_denorm) <= "
            "(f->fraction < IMPLICIT_2 && f->fraction >= IMPLICIT_1)");
  return status;
}

// ---------------------------------------------------------------------------
// Integer conversions.

int soft_float_to_int(std::int64_t &out, const soft_float_value &f, int bits, int rounding) {
  // Values out of range saturate at these bounds with SF_INVALID_CVI, and a NaN gives the minimum.
  const std::int64_t max = bits == 32 ? INT32_MAX : INT64_MAX;
  const std::int64_t min = bits == 32 ? INT32_MIN : INT64_MIN;
  switch (f.value_class) {
    case sim_fpu_class_zero: out = 0; return 0;
    case sim_fpu_class_quiet_nan:
    case sim_fpu_class_signalling_nan: out = min; return SF_INVALID_CVI;
    case sim_fpu_class_infinite: out = f.sign != 0 ? min : max; return SF_INVALID_CVI;
    default: break;
  }
  // A negative exponent means a magnitude below 1. True zeros have returned above, so something is
  // lost here.
  if (f.normal_exp < 0) {
    out = 0;
    return SF_INEXACT;
  }
  if (f.sign != 0 && f.normal_exp == bits - 1) {
    // Magnitudes in [2^(bits-1), 2^bits): only the most negative integer itself fits.
    out = min;
    if (f.fraction == IMPLICIT_1) return 0;
    // At exponent 63 the 61-bit fraction steps by 8, so the next larger magnitude is already out
    // of range.
    if (bits == 64) return SF_INVALID_CVI;
    switch (rounding) {
      case SF_ROUND_NEAR:
      case SF_ROUND_ZERO:
      case SF_ROUND_UP:
        // At exponent 31 one unit is 2^(60 - 31) in the fraction: -2147483648.5 truncates to the
        // minimum and is inexact, while -2147483649 doesn't fit.
        return f.fraction < IMPLICIT_1 + (std::uint64_t{1} << (NR_FRAC_GUARD - 31)) ? SF_INEXACT : SF_INVALID_CVI;
      case SF_ROUND_DOWN: return SF_INVALID_CVI;
      default: fpu_check(false, "rounding != SF_ROUND_DEFAULT"); return 0;
    }
  }
  // Positive values from 2^(bits - 1) on don't fit; negative ones with that exponent have returned
  // above.
  if (f.normal_exp > bits - 2) {
    out = f.sign != 0 ? min : max;
    return SF_INVALID_CVI;
  }
  // At exponent 0 the integer part is the leading 1 alone, 60 bits up. 2.75 has exponent 1 and
  // shifts by 59, giving 2 with SF_INEXACT.
  const int shift = NR_FRAC_GUARD - f.normal_exp;
  std::uint64_t magnitude;
  int status = 0;
  if (shift > 0) {
    magnitude = f.fraction >> shift;
    if ((f.fraction & ((std::uint64_t{1} << shift) - 1)) != 0) status = SF_INEXACT;
  } else {
    // Exponents 61 and 62, possible for 64 bits, place the units digit below the fraction's lowest
    // bit.
    magnitude = f.fraction << -shift;
  }
  out = f.sign != 0 ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return status;
}

// NaNs, negative values and magnitudes below 1 give 0; 2^bits and above give the maximum. No
// status tells these cases apart.
std::uint64_t to_unsigned(const soft_float_value &f, int bits) {
  const std::uint64_t max = bits == 32 ? UINT32_MAX : UINT64_MAX;
  if (f.value_class == sim_fpu_class_infinite) return f.sign != 0 ? 0 : max;
  if (!is_finite_nonzero(f) || f.sign != 0 || f.normal_exp < 0) return 0;
  if (f.normal_exp >= bits) return max;
  const int shift = NR_FRAC_GUARD - f.normal_exp;
  return shift >= 0 ? f.fraction >> shift : f.fraction << -shift;
}

// A positive magnitude as a number: normalised left, or right with the lost bits kept sticky.
void from_magnitude(soft_float_value &f, int sign, std::uint64_t magnitude) {
  // At exponent 60 the fraction reads as a plain integer. A magnitude of 1 then takes 60 shifts to
  // the left and ends at exponent 0.
  f = {sim_fpu_class_number, sign, magnitude, NR_FRAC_GUARD};
  while (f.fraction >= IMPLICIT_2) {
    // A 64-bit magnitude needs at most three halvings; ORing the dropped bit back lets a later
    // rounding see it.
    f.fraction = (f.fraction >> 1) | (f.fraction & 1);
    ++f.normal_exp;
  }
  normalise_up(f);
}

void soft_float_from_int(soft_float_value &f, std::int64_t i, int bits) {
  // Zero has no leading 1 for normalise_up to find, so it must not reach from_magnitude.
  if (i == 0) {
    f = {sim_fpu_class_zero, 0, 0, 0};
    return;
  }
  if (i == (bits == 32 ? std::int64_t{INT32_MIN} : INT64_MIN))
    f = {sim_fpu_class_number, 1, IMPLICIT_1, bits - 1};  // its magnitude has no positive counterpart
  else
    from_magnitude(f, i < 0 ? 1 : 0, i < 0 ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i));
  // Integers within 32 bits must convert back exactly. Wider ones are not checked, as their low
  // bits may have been folded into the sticky bit.
  if (i >= INT32_MIN && i <= INT32_MAX) {
    std::int64_t back = 0;
    soft_float_to_int(back, f, 64, SF_ROUND_ZERO);
    fpu_check(back == i, "val == i");
  }
}

void from_unsigned(soft_float_value &f, std::uint64_t u) {
  if (u == 0)
    f = {sim_fpu_class_zero, 0, 0, 0};
  else
    from_magnitude(f, 0, u);
}

// ---------------------------------------------------------------------------
// Arithmetic helpers.

// The NaN rules of the two-operand operations: a signalling operand wins (made quiet), then a quiet one, l
// before r. Answers true when the result is decided.
bool propagate_nan(soft_float_value &f, const soft_float_value &l, const soft_float_value &r, int &status) {
  // Two passes are needed: a signalling r beats a quiet l. The winner's sign and payload go into
  // the result.
  for (const soft_float_value *operand : {&l, &r}) {
    if (operand->value_class == sim_fpu_class_signalling_nan) {
      f = *operand;
      f.value_class = sim_fpu_class_quiet_nan;
      status = SF_INVALID_SNAN;
      return true;
    }
  }
  for (const soft_float_value *operand : {&l, &r}) {
    if (operand->value_class == sim_fpu_class_quiet_nan) {
      f = *operand;
      status = 0;
      return true;
    }
  }
  return false;
}

soft_float_value with_sign(soft_float_value f, int sign) {
  f.sign = sign;
  return f;
}

soft_float_value signed_zero(int sign) { return {sim_fpu_class_zero, sign, 0, 0}; }
soft_float_value signed_infinity(int sign) { return {sim_fpu_class_infinite, sign, 0, 0}; }

// A fraction as a two's complement term of a sum.
std::int64_t signed_fraction(std::uint64_t fraction, int sign) {
  // Fractions are below 2^61, so the sum of two such terms fits in a signed 64-bit integer.
  return sign != 0 ? -static_cast<std::int64_t>(fraction) : static_cast<std::int64_t>(fraction);
}

// l + r, where r's sign is given apart so that subtraction is the same sum.
int add_signed(soft_float_value &f, const soft_float_value &l, const soft_float_value &r, int r_sign) {
  int status = 0;
  // r goes in with its own sign, so a subtracted NaN isn't negated.
  if (propagate_nan(f, l, r, status)) return status;
  if (l.value_class == sim_fpu_class_infinite) {
    // The test uses r_sign, so in a subtraction it is two infinities of the same sign that are
    // invalid.
    if (r.value_class == sim_fpu_class_infinite && r_sign != l.sign) {
      f = soft_float_quiet_nan;
      return SF_INVALID_ISI;
    }
    f = l;
    return 0;
  }
  if (r.value_class == sim_fpu_class_infinite) {
    f = with_sign(r, r_sign);
    return 0;
  }
  if (l.value_class == sim_fpu_class_zero) {
    // The sum of two zeros is negative only when both terms are.
    f = r.value_class == sim_fpu_class_zero ? signed_zero(l.sign & r_sign) : with_sign(r, r_sign);
    return 0;
  }
  if (r.value_class == sim_fpu_class_zero) {
    f = l;
    return 0;
  }
  // Align the smaller operand to the larger exponent. However far apart they are, the smaller one leaves a
  // sticky bit, so that directed roundings see the sum lie beyond the larger operand.
  const int difference = l.normal_exp - r.normal_exp;
  std::uint64_t l_fraction = l.fraction, r_fraction = r.fraction;
  // At most one of the calls shifts, as the other gets a zero or negative count.
  if (shift_right_sticky(r_fraction, difference) || shift_right_sticky(l_fraction, -difference)) status = SF_INEXACT;
  const std::int64_t sum = signed_fraction(l_fraction, l.sign) + signed_fraction(r_fraction, r_sign);
  if (sum == 0) {
    f = signed_zero(0);
    return 0;
  }
  const std::uint64_t magnitude = sum < 0 ? 0 - static_cast<std::uint64_t>(sum) : static_cast<std::uint64_t>(sum);
  f = {sim_fpu_class_number, sum < 0 ? 1 : 0, magnitude, std::max(l.normal_exp, r.normal_exp)};
  // For 1.5 + 0.5 the second fraction is shifted to 2^59 and the sum is 2^61; halving it gives 1.0
  // at exponent 1.
  if (f.fraction >= IMPLICIT_2) {
    f.fraction = (f.fraction >> 1) | (f.fraction & 1);
    ++f.normal_exp;
  }
  // Cancellation can leave leading zeros: 1.5 - 1.25 has the sum 2^58 and ends as 1.0 at exponent
  // -2.
  normalise_up(f);
  fpu_check(f.fraction >= IMPLICIT_1 && f.fraction < IMPLICIT_2,
            "f->fraction >= IMPLICIT_1 && f->fraction < IMPLICIT_2");
  return status;
}

// |l| < |r| for two finite values of one sign; a zero is smaller than any other value.
bool magnitude_below(const soft_float_value &l, const soft_float_value &r) {
  const bool l_zero = l.value_class == sim_fpu_class_zero, r_zero = r.value_class == sim_fpu_class_zero;
  // Zeros are settled first, because their exponent and fraction say nothing about their size.
  if (l_zero || r_zero) return l_zero && !r_zero;
  // Differing exponents decide alone because fractions are normalised, those of denormals
  // included.
  if (l.normal_exp != r.normal_exp) return l.normal_exp < r.normal_exp;
  return l.fraction < r.fraction;
}

// The maximum (want_max) or minimum of two values; a NaN operand gives a NaN.
int max_or_min(soft_float_value &f, const soft_float_value &l, const soft_float_value &r, bool want_max) {
  int status = 0;
  if (propagate_nan(f, l, r, status)) return status;
  const int wanted_infinity_sign = want_max ? 0 : 1;
  // Two infinities of one sign have no larger one: like their difference, the answer is invalid.
  if (l.value_class == sim_fpu_class_infinite && r.value_class == sim_fpu_class_infinite && l.sign == r.sign) {
    f = soft_float_quiet_nan;
    return SF_INVALID_ISI;
  }
  if (l.value_class == sim_fpu_class_infinite) {
    // An infinity of the wanted sign wins; one of the other sign loses to whatever it meets.
    f = l.sign == wanted_infinity_sign ? l : r;
    return 0;
  }
  if (r.value_class == sim_fpu_class_infinite) {
    f = r.sign == wanted_infinity_sign ? r : l;
    return 0;
  }
  if (l.sign != r.sign) {
    // The signs settle it, for zeros too: the maximum of -0 and +0 is +0.
    f = (l.sign == wanted_infinity_sign) ? l : r;
    return 0;
  }
  // One sign: the larger magnitude is the maximum of positive operands and the minimum of negative ones.
  const bool l_larger = magnitude_below(r, l);
  // For max(-1, -2), l isn't the larger magnitude and positive == want_max is false, so the two
  // sides below agree and l, which is -1, is chosen.
  const bool positive = l.sign == 0;
  f = (l_larger == (positive == want_max)) ? l : r;
  return 0;
}

// Remainder of two finite nonzero values: l - n x r with n = l / r rounded to the nearest integer, ties to
// even. It is computed exactly, by long division of the fractions across the exponent difference, since a
// product n x r of a rounded quotient loses the low bits that the remainder consists of.
int exact_remainder(soft_float_value &f, const soft_float_value &l, const soft_float_value &r) {
  const int difference = l.normal_exp - r.normal_exp;
  if (difference < -1) {  // |l| < |r| / 2: n is 0
    f = l;
    return 0;
  }
  // In units of 2^(r's exponent - 61): |r| is 2b, and |l| is a shifted left by difference + 1.
  const std::uint64_t divisor = r.fraction << 1;
  std::uint64_t rest = l.fraction;
  bool quotient_odd = false;
  for (int steps = difference + 1; steps > 0;) {
    // rest stays below 2^62, so a shift by up to 62 fits in 128 bits. A large exponent difference
    // takes several rounds.
    const int k = std::min(steps, 62);
    const unsigned __int128 wide = static_cast<unsigned __int128>(rest) << k;
    // The value from the last round is the one that counts: its lowest bit is the lowest bit of
    // the whole truncated quotient.
    quotient_odd = ((wide / divisor) & 1) != 0;
    rest = static_cast<std::uint64_t>(wide % divisor);
    steps -= k;
  }
  int sign = l.sign;
  // For 5 rem 3 the truncated quotient 1 leaves 2, which is more than the 1 missing to the next
  // multiple, so the result is -1.
  if (rest > divisor - rest || (rest == divisor - rest && quotient_odd)) {
    rest = divisor - rest;  // n rounds up: the remainder changes sign
    sign ^= 1;
  }
  if (rest == 0) {
    // An exact multiple gives a zero with the sign of l.
    f = signed_zero(l.sign);
    return 0;
  }
  // rest is now at most half the divisor and so below IMPLICIT_2; only shifts to the left can be
  // needed.
  f = {sim_fpu_class_number, sign, rest, r.normal_exp - 1};
  normalise_up(f);
  return 0;
}

// An ordered comparison: false for a NaN operand, else the host's comparison of the binary64 values.
template <typename Compare>
int compare_ordered(const soft_float_value &l, const soft_float_value &r, Compare compare) {
  // NaNs are sorted out before the host compares, so soft_float_is_ne answers 0 for a NaN operand
  // as well.
  if (soft_float_is_nan(&l) || soft_float_is_nan(&r)) return 0;
  // The conversion rounds to 53 bits, so values that differ only in their guard bits can compare
  // as equal.
  return compare(soft_float_to_double(&l), soft_float_to_double(&r)) ? 1 : 0;
}

// Gives the answer through is and the reason through the status. A NaN operand makes is 0, and a
// signalling NaN is reported ahead of a quiet one.
template <typename Compare>
int compare_with_status(int &is, const soft_float_value &l, const soft_float_value &r, Compare compare) {
  is = compare_ordered(l, r, compare);
  if (soft_float_is_snan(&l) || soft_float_is_snan(&r)) return SF_INVALID_SNAN;
  if (soft_float_is_qnan(&l) || soft_float_is_qnan(&r)) return SF_INVALID_QNAN;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Packing and unpacking.

void soft_float_from_32(soft_float_value *f, std::uint32_t bits) { soft_float_unpack(*f, bits, BINARY32); }
void soft_float_from_64(soft_float_value *f, std::uint64_t bits) { soft_float_unpack(*f, bits, BINARY64); }
void soft_float_from_2x32(soft_float_value *f, std::uint32_t high, std::uint32_t low) {
  soft_float_unpack(*f, (std::uint64_t{high} << 32) | low, BINARY64);
}
void soft_float_from_double(soft_float_value *f, double value) {
  soft_float_unpack(*f, std::bit_cast<std::uint64_t>(value), BINARY64);
}

void soft_float_to_32(std::uint32_t *bits, const soft_float_value *f) {
  *bits = static_cast<std::uint32_t>(soft_float_pack(*f, BINARY32));
}
void soft_float_to_64(std::uint64_t *bits, const soft_float_value *f) { *bits = soft_float_pack(*f, BINARY64); }
void soft_float_to_2x32(std::uint32_t *high, std::uint32_t *low, const soft_float_value *f) {
  const std::uint64_t bits = soft_float_pack(*f, BINARY64);
  *high = static_cast<std::uint32_t>(bits >> 32);
  *low = static_cast<std::uint32_t>(bits);
}

double soft_float_to_double(const soft_float_value *f) {
  soft_float_value value = *f;
  // Made quiet in a copy, so the host's floating point never gets a signalling NaN and the operand
  // keeps its class.
  if (value.value_class == sim_fpu_class_signalling_nan) value.value_class = sim_fpu_class_quiet_nan;
  return std::bit_cast<double>(soft_float_pack(value, BINARY64));
}

// ---------------------------------------------------------------------------
// Rounding and conversions.

int soft_float_round_32(soft_float_value *f, int rounding, int denorm) {
  return soft_float_round(*f, BINARY32, rounding, denorm);
}
int soft_float_round_64(soft_float_value *f, int rounding, int denorm) {
  return soft_float_round(*f, BINARY64, rounding, denorm);
}

// The last argument is unused: a 32-bit integer always fits the 61-bit fraction exactly.
int soft_float_from_i32(soft_float_value *f, std::int32_t i, int) {
  soft_float_from_int(*f, i, 32);
  return 0;
}
// Integers with more than 61 significant bits end up with a sticky bit, which soft_float_round_32
// or soft_float_round_64 resolves later.
int soft_float_from_i64(soft_float_value *f, std::int64_t i, int) {
  soft_float_from_int(*f, i, 64);
  return 0;
}
int soft_float_from_u32(soft_float_value *f, std::uint32_t u, int) {
  from_unsigned(*f, u);
  return 0;
}
int soft_float_from_u64(soft_float_value *f, std::uint64_t u, int) {
  from_unsigned(*f, u);
  return 0;
}

int soft_float_to_i32(std::int32_t *i, const soft_float_value *f, int rounding) {
  std::int64_t wide = 0;
  const int status = soft_float_to_int(wide, *f, 32, rounding);
  *i = static_cast<std::int32_t>(wide);
  return status;
}
int soft_float_to_i64(std::int64_t *i, const soft_float_value *f, int rounding) {
  return soft_float_to_int(*i, *f, 64, rounding);
}
int soft_float_to_u32(std::uint32_t *u, const soft_float_value *f, int) {
  *u = static_cast<std::uint32_t>(to_unsigned(*f, 32));
  return 0;
}
int soft_float_to_u64(std::uint64_t *u, const soft_float_value *f, int) {
  *u = to_unsigned(*f, 64);
  return 0;
}

// precision counts the bits below the binary point: precision 23, fraction 0x400000 and exponent 1
// give 1.5 x 2 = 3. The leading 1 is set in either case, so the caller may include it or not, and
// a zero can't be built this way.
void soft_float_from_fraction(soft_float_value *f, int sign, int exponent, std::uint64_t fraction, int precision) {
  const int shift = NR_FRAC_GUARD - precision;
  f->value_class = sim_fpu_class_number;
  f->sign = sign;
  f->normal_exp = exponent;
  f->fraction = (shift >= 0 ? fraction << shift : fraction >> -shift) | IMPLICIT_1;
}

// The reverse of soft_float_from_fraction, with the leading 1 left out. The class isn't looked at,
// so the caller must know that the fraction has a meaning.
std::uint64_t soft_float_to_fraction(const soft_float_value *f, int precision) {
  const int shift = NR_FRAC_GUARD - precision;
  const std::uint64_t fraction = f->fraction & ~IMPLICIT_1;
  return shift >= 0 ? fraction >> shift : fraction << -shift;
}

int soft_float_sign(const soft_float_value *f) { return f->sign; }
int soft_float_exponent(const soft_float_value *f) { return f->normal_exp; }
std::uint64_t soft_float_fraction(const soft_float_value *f) { return f->fraction; }

std::uint64_t soft_float_guard(const soft_float_value *f, int is_double) {
  // The 8 guard bits of binary64 are returned whole; of the 37 of binary32, just the top seven,
  // bits 30 to 36.
  return is_double ? f->fraction & 0xff : (f->fraction >> 30) & 0x7f;
}

int soft_float_classify(const soft_float_value *f) {
  const bool negative = f->sign != 0;
  switch (f->value_class) {
    case sim_fpu_class_quiet_nan: return SF_KIND_QNAN;
    case sim_fpu_class_signalling_nan: return SF_KIND_SNAN;
    case sim_fpu_class_infinite: return negative ? SF_KIND_NINF : SF_KIND_PINF;
    case sim_fpu_class_number: return negative ? SF_KIND_NNUMBER : SF_KIND_PNUMBER;
    case sim_fpu_class_denorm: return negative ? SF_KIND_NDENORM : SF_KIND_PDENORM;
    case sim_fpu_class_zero: return negative ? SF_KIND_NZERO : SF_KIND_PZERO;
    default: return -1;
  }
}

// ---------------------------------------------------------------------------
// Arithmetic.

int soft_float_add(soft_float_value *f, const soft_float_value *l, const soft_float_value *r) {
  return add_signed(*f, *l, *r, r->sign);
}

int soft_float_sub(soft_float_value *f, const soft_float_value *l, const soft_float_value *r) {
  // Flipping a copy of r's sign turns the difference into a sum and leaves r itself alone.
  return add_signed(*f, *l, *r, r->sign ^ 1);
}

int soft_float_mul(soft_float_value *f, const soft_float_value *l, const soft_float_value *r) {
  int status = 0;
  if (propagate_nan(*f, *l, *r, status)) return status;
  const int sign = l->sign ^ r->sign;
  const bool l_zero = l->value_class == sim_fpu_class_zero, r_zero = r->value_class == sim_fpu_class_zero;
  if (l->value_class == sim_fpu_class_infinite || r->value_class == sim_fpu_class_infinite) {
    // Infinity times zero has no defined value, so it is caught before the plain infinite product.
    if (l_zero || r_zero) {
      *f = soft_float_quiet_nan;
      return SF_INVALID_IMZ;
    }
    *f = signed_infinity(sign);
    return 0;
  }
  if (l_zero || r_zero) {
    *f = signed_zero(sign);
    return 0;
  }
  // The product of two fractions in [2^60, 2^61) lies in [2^120, 2^122): its high word in [2^56, 2^58).
  unsigned __int128 product = static_cast<unsigned __int128>(l->fraction) * r->fraction;
  // The extra 4 pays for the shifts below. 1.5 x 1.5 starts as 2.25 x 2^120, takes three shifts
  // until the high word is 1.125 x 2^60, and ends at exponent 1.
  int exponent = l->normal_exp + r->normal_exp + 4;
  const std::uint64_t high = static_cast<std::uint64_t>(product >> 64);
  fpu_check(high < (std::uint64_t{1} << ((NR_FRAC_GUARD + 1) * 2 - 64)),
            "high < LSBIT64 (((NR_FRAC_GUARD + 1) * 2) - 64)");
  fpu_check(high >= (std::uint64_t{1} << (NR_FRAC_GUARD * 2 - 64)), "high >= LSBIT64 ((NR_FRAC_GUARD * 2) - 64)");
  do {
    product <<= 1;
    --exponent;
  } while (static_cast<std::uint64_t>(product >> 64) < IMPLICIT_1);
  *f = {sim_fpu_class_number, sign, static_cast<std::uint64_t>(product >> 64), exponent};
  // The low word holds what the 61-bit fraction can't. A bit left there makes the result inexact
  // and is kept as the sticky bit.
  if (static_cast<std::uint64_t>(product) != 0) {
    f->fraction |= 1;
    return SF_INEXACT;
  }
  return 0;
}

int soft_float_div(soft_float_value *f, const soft_float_value *l, const soft_float_value *r) {
  int status = 0;
  if (propagate_nan(*f, *l, *r, status)) return status;
  const int sign = l->sign ^ r->sign;
  if (l->value_class == sim_fpu_class_infinite) {
    if (r->value_class == sim_fpu_class_infinite) {
      *f = soft_float_quiet_nan;
      return SF_INVALID_IDI;
    }
    *f = signed_infinity(sign);
    return 0;
  }
  if (l->value_class == sim_fpu_class_zero) {
    if (r->value_class == sim_fpu_class_zero) {
      *f = soft_float_quiet_nan;
      return SF_INVALID_ZDZ;
    }
    *f = signed_zero(sign);
    return 0;
  }
  if (r->value_class == sim_fpu_class_infinite) {
    *f = signed_zero(sign);
    return 0;
  }
  // A finite nonzero value over zero reports SF_INVALID_DIV0; infinity over zero has already
  // returned an infinity without a status.
  if (r->value_class == sim_fpu_class_zero) {
    *f = signed_infinity(sign);
    return SF_INVALID_DIV0;
  }
  int exponent = l->normal_exp - r->normal_exp;
  std::uint64_t numerator = l->fraction, denominator = r->fraction;
  // Keeps the quotient in [1, 2), so its leading 1 falls on the first step. For 1 / 3, 1.0 is
  // below 1.5, so the numerator doubles and the exponent goes from -1 to -2.
  if (numerator < denominator) {
    numerator <<= 1;
    --exponent;
  }
  fpu_check(numerator >= denominator, "numerator >= denominator");
  // Two spare bits below the fraction, then one quotient bit per step.
  numerator <<= 2;
  denominator <<= 2;
  std::uint64_t quotient = 0;
  // The first quotient bit is bit 62, two above IMPLICIT_1; the two lowest are folded into bit 0
  // afterwards.
  for (std::uint64_t bit = std::uint64_t{1} << 62; bit != 0; bit >>= 1) {
    if (numerator >= denominator) {
      quotient |= bit;
      numerator -= denominator;
    }
    // By now the numerator is below the denominator, which is itself below 2^63, so doubling can't
    // overflow.
    numerator <<= 1;
  }
  *f = {sim_fpu_class_number, sign, (quotient >> 2) | ((quotient & 3) != 0 ? 1 : 0), exponent};
  // A remainder means that the quotient goes on below its last bit.
  if (numerator != 0) {
    f->fraction |= 1;
    status = SF_INEXACT;
  }
  fpu_check(f->fraction >= IMPLICIT_1 && f->fraction < IMPLICIT_2,
            "f->fraction >= IMPLICIT_1 && f->fraction < IMPLICIT_2");
  return status;
}

int soft_float_rem(soft_float_value *f, const soft_float_value *l, const soft_float_value *r) {
  int status = 0;
  if (propagate_nan(*f, *l, *r, status)) return status;
  if (l->value_class == sim_fpu_class_infinite) {
    *f = soft_float_quiet_nan;
    return SF_INVALID_IRX;
  }
  // Tested before a zero l, so 0 rem 0 is invalid as well.
  if (r->value_class == sim_fpu_class_zero) {
    *f = soft_float_quiet_nan;
    return SF_INVALID_DIV0;
  }
  // The nearest multiple of r is 0 in both cases, so l comes back unchanged.
  if (l->value_class == sim_fpu_class_zero || r->value_class == sim_fpu_class_infinite) {
    *f = *l;
    return 0;
  }
  return exact_remainder(*f, *l, *r);
}

int soft_float_max(soft_float_value *f, const soft_float_value *l, const soft_float_value *r) {
  return max_or_min(*f, *l, *r, true);
}

int soft_float_min(soft_float_value *f, const soft_float_value *l, const soft_float_value *r) {
  return max_or_min(*f, *l, *r, false);
}

int soft_float_neg(soft_float_value *f, const soft_float_value *r) {
  *f = *r;
  // NaNs keep their sign; for the other classes it is flipped, zeros and infinities included.
  switch (r->value_class) {
    case sim_fpu_class_signalling_nan: f->value_class = sim_fpu_class_quiet_nan; return SF_INVALID_SNAN;
    case sim_fpu_class_quiet_nan: return 0;
    default: f->sign ^= 1; return 0;
  }
}

int soft_float_abs(soft_float_value *f, const soft_float_value *r) {
  *f = *r;
  // Cleared for NaNs too, unlike in soft_float_neg.
  f->sign = 0;
  if (r->value_class != sim_fpu_class_signalling_nan) return 0;
  f->value_class = sim_fpu_class_quiet_nan;
  return SF_INVALID_SNAN;
}

// A plain division, so its status applies: a zero r gives an infinity and SF_INVALID_DIV0.
int soft_float_inv(soft_float_value *f, const soft_float_value *r) { return soft_float_div(f, &soft_float_one, r); }

// Finds the root bit by bit with integers. A NaN operand is replaced by the standard quiet NaN, so
// its payload is lost, and a negative zero is its own root.
int soft_float_sqrt(soft_float_value *f, const soft_float_value *r) {
  switch (r->value_class) {
    case sim_fpu_class_signalling_nan: *f = soft_float_quiet_nan; return SF_INVALID_SNAN;
    case sim_fpu_class_quiet_nan: *f = soft_float_quiet_nan; return 0;
    case sim_fpu_class_zero: *f = signed_zero(r->sign); return 0;
    case sim_fpu_class_infinite:
      if (r->sign == 0) {
        *f = *r;
        return 0;
      }
      *f = soft_float_quiet_nan;
      return SF_INVALID_SQRT;
    default: break;
  }
  if (r->sign != 0) {
    *f = soft_float_quiet_nan;
    return SF_INVALID_SQRT;
  }
  // An even exponent halves exactly; an odd one moves one factor of 2 into the fraction first.
  std::uint64_t y = r->fraction;
  fpu_check(y >= IMPLICIT_1 && y < IMPLICIT_4, "y >= IMPLICIT_1 && y < IMPLICIT_4");
  // Holds for negative exponents too: with -3 the fraction doubles and -3 >> 1 is -2, matching
  // 2^-3 = 2 x 2^-4.
  if ((r->normal_exp & 1) != 0) {
    y <<= 1;
    fpu_check(y >= IMPLICIT_1 && y < (IMPLICIT_2 << 1), "y >= IMPLICIT_1 && y < (IMPLICIT_2 << 1)");
  }
  // One root bit per step, from the leading one down.
  std::uint64_t s = 0, q = 0;
  // q is the root so far, s twice that, and y the remainder, doubled each step. For 9 = 2.25 x
  // 2^2, b = 1 leaves 1.25, doubled to 2.5; b = 0.5 makes t = 2.5, which fits, so q becomes 1.5
  // and the root is 1.5 x 2.
  for (std::uint64_t b = IMPLICIT_1; b != 0; b >>= 1) {
    const std::uint64_t t = s + b;
    if (t <= y) {
      s = t + b;
      y -= t;
      q |= b;
    }
    y <<= 1;
  }
  fpu_check(q >= IMPLICIT_1 && q < IMPLICIT_2, "q >= IMPLICIT_1 && q < IMPLICIT_2");
  *f = {sim_fpu_class_number, 0, q, r->normal_exp >> 1};
  // A remainder means that the root goes on below its last bit, so the sticky bit is set.
  if (y != 0) {
    f->fraction |= 1;
    return SF_INEXACT;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Predicates and comparisons.

int soft_float_is_nan(const soft_float_value *f) { return soft_float_is_qnan(f) | soft_float_is_snan(f); }
int soft_float_is_qnan(const soft_float_value *f) { return f->value_class == sim_fpu_class_quiet_nan ? 1 : 0; }
int soft_float_is_snan(const soft_float_value *f) { return f->value_class == sim_fpu_class_signalling_nan ? 1 : 0; }
int soft_float_is_zero(const soft_float_value *f) { return f->value_class == sim_fpu_class_zero ? 1 : 0; }
int soft_float_is_infinity(const soft_float_value *f) { return f->value_class == sim_fpu_class_infinite ? 1 : 0; }
int soft_float_is_number(const soft_float_value *f) { return is_finite_nonzero(*f) ? 1 : 0; }
int soft_float_is_denorm(const soft_float_value *f) { return f->value_class == sim_fpu_class_denorm ? 1 : 0; }

// Answers the kind of l - r, not -1, 0 or 1: a negative nonzero kind means that l is smaller. Two
// equal infinities give SF_KIND_QNAN, since their difference is invalid.
int soft_float_compare(const soft_float_value *l, const soft_float_value *r) {
  soft_float_value difference;
  soft_float_sub(&difference, l, r);
  return soft_float_classify(&difference);
}

int soft_float_is_lt(const soft_float_value *l, const soft_float_value *r) {
  return compare_ordered(*l, *r, [](double a, double b) { return a < b; });
}
int soft_float_is_le(const soft_float_value *l, const soft_float_value *r) {
  return compare_ordered(*l, *r, [](double a, double b) { return a <= b; });
}
int soft_float_is_eq(const soft_float_value *l, const soft_float_value *r) {
  return compare_ordered(*l, *r, [](double a, double b) { return a == b; });
}
int soft_float_is_ne(const soft_float_value *l, const soft_float_value *r) {
  return compare_ordered(*l, *r, [](double a, double b) { return a != b; });
}
int soft_float_is_ge(const soft_float_value *l, const soft_float_value *r) {
  // The operands are swapped, which gives the same answer because NaNs never get this far.
  return compare_ordered(*l, *r, [](double a, double b) { return b <= a; });
}
int soft_float_is_gt(const soft_float_value *l, const soft_float_value *r) {
  return compare_ordered(*l, *r, [](double a, double b) { return b < a; });
}

int soft_float_lt(int *is, const soft_float_value *l, const soft_float_value *r) {
  return compare_with_status(*is, *l, *r, [](double a, double b) { return a < b; });
}
int soft_float_le(int *is, const soft_float_value *l, const soft_float_value *r) {
  return compare_with_status(*is, *l, *r, [](double a, double b) { return a <= b; });
}
int soft_float_eq(int *is, const soft_float_value *l, const soft_float_value *r) {
  return compare_with_status(*is, *l, *r, [](double a, double b) { return a == b; });
}
int soft_float_ne(int *is, const soft_float_value *l, const soft_float_value *r) {
  return compare_with_status(*is, *l, *r, [](double a, double b) { return a != b; });
}
int soft_float_ge(int *is, const soft_float_value *l, const soft_float_value *r) {
  return compare_with_status(*is, *l, *r, [](double a, double b) { return b <= a; });
}
int soft_float_gt(int *is, const soft_float_value *l, const soft_float_value *r) {
  return compare_with_status(*is, *l, *r, [](double a, double b) { return b < a; });
}

// ---------------------------------------------------------------------------
// Printing.

namespace {

// Fraction bits 59 down to 0, each as a digit, with a "," after every fourth digit that another follows.
void soft_float_print_bits(std::uint64_t fraction, int digits, soft_float_printer print, void *arg) {
  // A negative or too large count selects the full 60 digits, which is what soft_float_print asks
  // for with -1.
  const int count = digits < 0 || digits > NR_FRAC_GUARD ? NR_FRAC_GUARD : digits;
  for (int i = 0; i < count; ++i) {
    print(arg, "%s", ((fraction >> (NR_FRAC_GUARD - 1 - i)) & 1) != 0 ? "1" : "0");
    // The last digit gets no comma: the fraction of 1.5 with five digits prints as 1000,0.
    if (i % 4 == 3 && i + 1 < count) print(arg, "%s", ",");
  }
}

struct status_name {
  int bit;
  const char *format;  // its "%s" takes the separator
};

// Entries must stay in rising order of their bits, because soft_float_print_status stops at the
// first bit above the status.
constexpr status_name STATUS_NAMES[] = {
    {SF_INVALID_SNAN, "%sSNaN"}, {SF_INVALID_QNAN, "%sQNaN"}, {SF_INVALID_ISI, "%sISI"},  {SF_INVALID_IDI, "%sIDI"},
    {SF_INVALID_ZDZ, "%sZDZ"},   {SF_INVALID_IMZ, "%sIMZ"},   {SF_INVALID_CVI, "%sCVI"},  {SF_INVALID_DIV0, "%s/"},
    {SF_INVALID_CMP, "%sCMP"},   {SF_INVALID_SQRT, "%sSQRT"}, {SF_INVALID_IRX, "%sIRX"},  {SF_ROUNDED, "%sR"},
    {SF_INEXACT, "%sX"},         {SF_OVERFLOW, "%sO"},        {SF_UNDERFLOW, "%sU"},      {SF_DENORM, "%sD"},
};

}  // namespace

// Hands the text to the printer in pieces: 1.5 with four digits reads +1.1000*2^+0.
void soft_float_print_n(const soft_float_value *f, soft_float_printer print, int digits, void *arg) {
  print(arg, "%s", f->sign != 0 ? "-" : "+");
  switch (f->value_class) {
    case sim_fpu_class_zero: print(arg, "0.0"); break;
    case sim_fpu_class_infinite: print(arg, "INF"); break;
    case sim_fpu_class_quiet_nan:
    case sim_fpu_class_signalling_nan:
      print(arg, "0.");
      soft_float_print_bits(f->fraction, digits, print, arg);
      print(arg, f->value_class == sim_fpu_class_quiet_nan ? "*QuietNaN" : "*SignalNaN");
      break;
    case sim_fpu_class_number:
    case sim_fpu_class_denorm:
      print(arg, "1.");
      soft_float_print_bits(f->fraction, digits, print, arg);
      print(arg, "*2^%+d", f->normal_exp);
      // Checked after printing, so a value that breaks the rule has been shown before the process
      // ends.
      fpu_check(f->fraction >= IMPLICIT_1, "f->fraction >= IMPLICIT_1");
      fpu_check(f->fraction < IMPLICIT_2, "f->fraction < IMPLICIT_2");
      break;
    default: break;
  }
}

void soft_float_print(const soft_float_value *f, soft_float_printer print, void *arg) {
  soft_float_print_n(f, print, -1, arg);
}

void soft_float_print_status(int status, soft_float_printer print, void *arg) {
  // Empty before the first name and a comma from then on: SF_INEXACT with SF_OVERFLOW prints X,O.
  const char *separator = "";
  for (const status_name &name : STATUS_NAMES) {
    if (name.bit > status) break;
    if ((status & name.bit) == 0) continue;
    print(arg, name.format, separator);
    separator = ",";
  }
}
