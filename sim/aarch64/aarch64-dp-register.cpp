// Data processing on registers: logical and add/subtract forms, carries, conditional compare and select, one-, two- and three-source operations.
#include <bit>

#include "sim/aarch64/aarch64-internal.h"

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using s32 = std::int32_t;
using s64 = std::int64_t;

inline unsigned rd(u32 w) { return aarch64_bits(w, 4, 0); }
inline unsigned rn(u32 w) { return aarch64_bits(w, 9, 5); }
inline unsigned rm(u32 w) { return aarch64_bits(w, 20, 16); }
inline unsigned ra(u32 w) { return aarch64_bits(w, 14, 10); }

// These four fix register 31 as the zero register: reads give 0 and writes vanish. Forms that can
// name the stack pointer call the aarch64_gpr functions directly.
inline u64 x(processor_state *cpu, unsigned reg) { return aarch64_gpr_read_u64(cpu, reg, AARCH64_R31_IS_ZR); }
inline u32 w32(processor_state *cpu, unsigned reg) { return aarch64_gpr_read_u32(cpu, reg, AARCH64_R31_IS_ZR); }
inline void set_x(processor_state *cpu, unsigned reg, u64 v) { aarch64_gpr_write(cpu, reg, AARCH64_R31_IS_ZR, v); }
inline void set_w(processor_state *cpu, unsigned reg, u32 v) { aarch64_gpr_write_u32(cpu, reg, AARCH64_R31_IS_ZR, v); }

// Shift types 00 LSL, 01 LSR, 10 ASR, 11 ROR applied within the width of T.
template <typename T>
T shifted(T value, unsigned type, unsigned amount) {
  using S = std::make_signed_t<T>;
  // The amount must be smaller than the width of T, since C++ leaves larger shifts undefined.
  // Callers either reject such encodings or reduce the amount modulo the width.
  switch (type) {
    case 0: return static_cast<T>(value << amount);
    case 1: return static_cast<T>(value >> amount);
    // The cast to the signed type of the same width makes the shift copy the sign bit; for u32
    // that is bit 31, not bit 63.
    case 2: return static_cast<T>(static_cast<S>(value) >> amount);
    default: return std::rotr(value, static_cast<int>(amount));
  }
}

// ---- Logical (shifted register) ----------------------------------------------------

template <typename T>
T logical_result(unsigned opc, T a, T b) {
  switch (opc) {
    case 0: case 3: return a & b;  // AND, ANDS (BIC, BICS with the operand inverted)
    case 1: return a | b;          // ORR, ORN
    default: return a ^ b;         // EOR, EON
  }
}

void logical_shifted(processor_state *cpu, u32 w) {
  const bool is_64 = aarch64_bit(w, 31);
  const unsigned imm6 = aarch64_bits(w, 15, 10), type = aarch64_bits(w, 23, 22), opc = aarch64_bits(w, 30, 29);
  const bool invert = aarch64_bit(w, 21);
  // Six bits can ask for shifts up to 63, so a 32-bit operation must refuse the upper half before
  // calling shifted.
  if (!is_64 && imm6 >= 32) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  if (is_64) {
    u64 b = shifted<u64>(x(cpu, rm(w)), type, imm6);
    // The inversion follows the shift. For 0xf shifted left by 4 the operand is ~0xf0, with ones
    // in the low four bits; inverting first would leave zeros there.
    if (invert) b = ~b;
    const u64 result = logical_result<u64>(opc, x(cpu, rn(w)), b);
    if (opc == 3) aarch64_set_flags_logical64(cpu, result);
    set_x(cpu, rd(w), result);
  } else {
    u32 b = shifted<u32>(w32(cpu, rm(w)), type, imm6);
    if (invert) b = ~b;
    const u32 result = logical_result<u32>(opc, w32(cpu, rn(w)), b);
    if (opc == 3) aarch64_set_flags_logical32(cpu, result);
    set_w(cpu, rd(w), result);
  }
}

// ---- Add/subtract ---------------------------------------------------------------------

// The common tail of the add/subtract forms: operands already read, the
// destination written with the given meaning of register 31.
void add_sub_64(processor_state *cpu, u32 w, u64 a, u64 b, aarch64_r31 dest) {
  const bool subtract = aarch64_bit(w, 30), set_flags = aarch64_bit(w, 29);
  // The operands arrive as values, so the result stays right when Rd is also Rn or Rm. Compare
  // instructions are the flag-setting forms with Rd 31, where the write is discarded.
  if (set_flags) subtract ? aarch64_set_flags_sub64(cpu, a, b) : aarch64_set_flags_add64(cpu, a, b);
  aarch64_gpr_write(cpu, rd(w), dest, subtract ? a - b : a + b);
}

void add_sub_32(processor_state *cpu, u32 w, u32 a, u32 b, aarch64_r31 dest) {
  const bool subtract = aarch64_bit(w, 30), set_flags = aarch64_bit(w, 29);
  if (set_flags) subtract ? aarch64_set_flags_sub32(cpu, a, b) : aarch64_set_flags_add32(cpu, a, b);
  aarch64_gpr_write_u32(cpu, rd(w), dest, subtract ? a - b : a + b);
}

}  // namespace

void aarch64_add_sub_shifted(processor_state *cpu) {
  const u32 w = aarch64_instruction(cpu);
  const bool is_64 = aarch64_bit(w, 31);
  const unsigned imm6 = aarch64_bits(w, 15, 10), type = aarch64_bits(w, 23, 22);
  // Type 3 would be a rotate, which shifted supports for the logical forms but add and subtract do
  // not have.
  if (type == 3 || (!is_64 && imm6 >= 32)) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  if (is_64)
    add_sub_64(cpu, w, x(cpu, rn(w)), shifted<u64>(x(cpu, rm(w)), type, imm6), AARCH64_R31_IS_ZR);
  else
    add_sub_32(cpu, w, w32(cpu, rn(w)), shifted<u32>(w32(cpu, rm(w)), type, imm6), AARCH64_R31_IS_ZR);
}

void aarch64_add_sub_extended(processor_state *cpu) {
  const u32 w = aarch64_instruction(cpu);
  const unsigned imm3 = aarch64_bits(w, 12, 10), option = aarch64_bits(w, 15, 13);
  // The extended operand can be shifted left by 0 to 4 only; the field's values 5 to 7 are
  // reserved. The option field picks the width and signedness of the extension.
  if (imm3 > 4) aarch64_halt_unallocated(cpu);
  // Rn is SP in all four; Rd is SP unless the flags are set.
  const aarch64_r31 dest = aarch64_bit(w, 29) ? AARCH64_R31_IS_ZR : AARCH64_R31_IS_SP;
  aarch64_decode_trace(cpu);
  if (aarch64_bit(w, 31))
    add_sub_64(cpu, w, aarch64_gpr_read_u64(cpu, rn(w), AARCH64_R31_IS_SP),
               aarch64_extend_register_64(cpu, rm(w), option) << imm3, dest);
  else
    add_sub_32(cpu, w, aarch64_gpr_read_u32(cpu, rn(w), AARCH64_R31_IS_SP),
               aarch64_extend_register_32(cpu, rm(w), option) << imm3, dest);
}

namespace {

void add_sub_carry(processor_state *cpu, u32 w) {
  if (aarch64_bits(w, 15, 10) != 0) aarch64_halt_unallocated(cpu);
  const bool subtract = aarch64_bit(w, 30), set_flags = aarch64_bit(w, 29);
  // The carry goes in as an operand, so it is read before the flag-setting forms overwrite the
  // flags.
  const unsigned carry = aarch64_nzcv_test(cpu, AARCH64_FLAG_C) ? 1 : 0;
  aarch64_decode_trace(cpu);
  if (aarch64_bit(w, 31)) {
    u64 b = x(cpu, rm(w));
    // Subtraction is a + ~b + C, that is a - b - 1 + C. For 5 and 3 it gives 2 with C set and 1
    // with C clear, so a clear carry means a borrow.
    if (subtract) b = ~b;
    u64 sum = 0;
    const u32 flags = aarch64_add_with_carry_flags<u64>(x(cpu, rn(w)), b, carry, sum);
    if (set_flags) aarch64_nzcv_write(cpu, flags);
    set_x(cpu, rd(w), sum);
  } else {
    u32 b = w32(cpu, rm(w));
    if (subtract) b = ~b;
    u32 sum = 0;
    const u32 flags = aarch64_add_with_carry_flags<u32>(w32(cpu, rn(w)), b, carry, sum);
    if (set_flags) aarch64_nzcv_write(cpu, flags);
    set_w(cpu, rd(w), sum);
  }
}

// CCMN and CCMP: compare when the condition holds, else take the flags from the instruction.
void conditional_compare(processor_state *cpu, u32 w) {
  if (!aarch64_bit(w, 29) || aarch64_bit(w, 10) || aarch64_bit(w, 4)) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  // The condition looks at the flags from before this instruction. When it fails, the registers
  // are not compared and the low four instruction bits become the new flags.
  if (!aarch64_condition_holds(cpu, aarch64_bits(w, 15, 12))) {
    aarch64_nzcv_write(cpu, aarch64_bits(w, 3, 0));
    return;
  }
  const bool subtract = aarch64_bit(w, 30), immediate = aarch64_bit(w, 11);
  if (aarch64_bit(w, 31)) {
    // In the immediate form the Rm field is itself the operand, an unsigned number from 0 to 31.
    const u64 a = x(cpu, rn(w)), b = immediate ? rm(w) : x(cpu, rm(w));
    subtract ? aarch64_set_flags_sub64(cpu, a, b) : aarch64_set_flags_add64(cpu, a, b);
  } else {
    const u32 a = w32(cpu, rn(w)), b = immediate ? rm(w) : w32(cpu, rm(w));
    subtract ? aarch64_set_flags_sub32(cpu, a, b) : aarch64_set_flags_add32(cpu, a, b);
  }
}

void conditional_select(processor_state *cpu, u32 w) {
  if (aarch64_bit(w, 29) || aarch64_bit(w, 11)) aarch64_halt_unallocated(cpu);
  // Bits 30 and 10 combine into 0 to 3 for CSEL, CSINC, CSINV and CSNEG. Only the value from Rm is
  // altered; Rn is passed through when the condition holds.
  const unsigned variant = (aarch64_bit(w, 30) << 1) | aarch64_bit(w, 10);
  aarch64_decode_trace(cpu);
  const bool holds = aarch64_condition_holds(cpu, aarch64_bits(w, 15, 12));
  // The 64-bit reads serve the 32-bit form too: the low half of an increment, complement or
  // negation depends only on the low half of its input, so the final cast is exact.
  u64 value = holds ? x(cpu, rn(w)) : x(cpu, rm(w));
  if (!holds) {
    switch (variant) {
      case 1: value += 1; break;     // CSINC
      case 2: value = ~value; break;  // CSINV
      case 3: value = 0 - value; break;  // CSNEG
      default: break;                // CSEL
    }
  }
  if (aarch64_bit(w, 31))
    set_x(cpu, rd(w), value);
  else
    set_w(cpu, rd(w), static_cast<u32>(value));
}

// ---- One source ------------------------------------------------------------------------

u64 reverse_bytes_within(u64 value, unsigned container_bytes) {
  // Each byte goes to the mirrored place in its own container. With containers of 2, 0x11223344
  // becomes 0x22114433; with 4 it becomes 0x44332211. The container size must divide 8.
  u64 result = 0;
  for (unsigned base = 0; base < 8; base += container_bytes)
    for (unsigned i = 0; i < container_bytes; ++i)
      result |= ((value >> (8 * (base + i))) & 0xff) << (8 * (base + container_bytes - 1 - i));
  return result;
}

// Bit i moves to width - 1 - i, so for width 32 the value 1 becomes 0x80000000. Bits at or above
// width are ignored.
u64 reverse_bits(u64 value, unsigned width) {
  u64 result = 0;
  for (unsigned i = 0; i < width; ++i)
    if ((value >> i) & 1) result |= u64{1} << (width - 1 - i);
  return result;
}

void one_source(processor_state *cpu, u32 w) {
  if (aarch64_bit(w, 29) || aarch64_bits(w, 20, 16) != 0 || aarch64_bits(w, 15, 13) != 0)
    aarch64_halt_unallocated(cpu);
  const unsigned op = aarch64_bits(w, 12, 10);
  if (aarch64_bit(w, 31)) {
    const u64 v = x(cpu, rn(w));
    u64 result = 0;
    // The result is worked out before the trace, so an unallocated op halts without having been
    // traced as a valid instruction.
    switch (op) {
      case 0: result = reverse_bits(v, 64); break;
      case 1: result = reverse_bytes_within(v, 2); break;
      case 2: result = reverse_bytes_within(v, 4); break;
      case 3: result = reverse_bytes_within(v, 8); break;
      // CLZ reuses the sign-bit counter, which counts leading zeros only when the top bit is
      // clear; a set top bit means the answer is 0. A zero input gives 64.
      case 4: result = (v >> 63) ? 0 : aarch64_leading_sign_bits64(v); break;
      // CLS leaves out the sign bit itself, hence the minus one: both 0 and all ones give 63.
      case 5: result = aarch64_leading_sign_bits64(v) - 1; break;
      default: aarch64_halt_unallocated(cpu);
    }
    aarch64_decode_trace(cpu);
    set_x(cpu, rd(w), result);
  } else {
    const u32 v = w32(cpu, rn(w));
    u32 result = 0;
    switch (op) {
      case 0: result = static_cast<u32>(reverse_bits(v, 32)); break;
      case 1: result = static_cast<u32>(reverse_bytes_within(v, 2)); break;
      // aarch64_rev_word fetches the instruction again and writes Rd itself, so this case traces
      // first and returns past the shared write.
      case 2: aarch64_decode_trace(cpu); aarch64_rev_word(cpu); return;
      case 4: result = (v >> 31) ? 0 : aarch64_leading_sign_bits32(v); break;
      case 5: result = aarch64_leading_sign_bits32(v) - 1; break;
      default: aarch64_halt_unallocated(cpu);
    }
    aarch64_decode_trace(cpu);
    set_w(cpu, rd(w), result);
  }
}

// ---- Two source ------------------------------------------------------------------------

// Divisions by zero give 0; the most negative value divided by -1 gives itself.
u64 signed_divide_64(s64 a, s64 b) {
  if (b == 0) return 0;
  // Dividing the most negative s64 by -1 overflows, which C++ leaves undefined. Unsigned negation
  // gives the same quotient for other values and wraps that one back to itself.
  if (b == -1) return 0 - static_cast<u64>(a);
  return static_cast<u64>(a / b);
}

void two_source(processor_state *cpu, u32 w) {
  if (aarch64_bit(w, 29) || aarch64_bit(w, 15) || aarch64_bit(w, 14) || aarch64_bit(w, 12))
    aarch64_halt_unallocated(cpu);
  // Bit 13 separates the shifts from the divisions, giving 2 for UDIV, 3 for SDIV and 4 to 7 for
  // the variable shifts.
  const unsigned op = (aarch64_bit(w, 13) << 2) | aarch64_bits(w, 11, 10);
  if (op == 0 || op == 1) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  if (aarch64_bit(w, 31)) {
    const u64 a = x(cpu, rn(w)), b = x(cpu, rm(w));
    u64 result = 0;
    switch (op) {
      case 2: result = b == 0 ? 0 : a / b; break;
      case 3: result = signed_divide_64(static_cast<s64>(a), static_cast<s64>(b)); break;
      // Subtracting 4 turns op into the shift type that shifted expects. The count is taken modulo
      // the register width, so shifting by 65 shifts by 1.
      default: result = shifted<u64>(a, op - 4, static_cast<unsigned>(b % 64)); break;
    }
    set_x(cpu, rd(w), result);
  } else {
    const u32 a = w32(cpu, rn(w)), b = w32(cpu, rm(w));
    u32 result = 0;
    switch (op) {
      case 2: result = b == 0 ? 0 : a / b; break;
      // The operands are sign-extended and divided in 64 bits. For -2147483648 divided by -1 the
      // quotient is 2147483648, whose low 32 bits are 0x80000000, the wrapped result.
      case 3: result = static_cast<u32>(signed_divide_64(static_cast<s32>(a), static_cast<s32>(b))); break;
      default: result = shifted<u32>(a, op - 4, b % 32); break;
    }
    set_w(cpu, rd(w), result);
  }
}

void one_or_two_source(processor_state *cpu, u32 w) {
  if (aarch64_bit(w, 30))
    one_source(cpu, w);
  else
    two_source(cpu, w);
}

// Bits 28:21 of the instructions with bit 28 set and bit 24 and 21 clear.
void data_register_misc(processor_state *cpu, u32 w) {
  switch (aarch64_bits(w, 28, 21)) {
    case 0b11010000: add_sub_carry(cpu, w); return;
    case 0b11010010: conditional_compare(cpu, w); return;
    case 0b11010100: conditional_select(cpu, w); return;
    case 0b11010110: one_or_two_source(cpu, w); return;
    default: aarch64_halt_unimplemented(cpu);
  }
}

}  // namespace

// Leading bits equal to the top bit, the top bit included: the leading
// zeros of the value with the sign folded away.
unsigned aarch64_leading_sign_bits32(std::uint32_t value) {
  // 0xfffffff0 is complemented to 0xf and gives 28. Both 0 and all ones give the full 32.
  return static_cast<unsigned>(std::countl_zero((value >> 31) ? ~value : value));
}

unsigned aarch64_leading_sign_bits64(std::uint64_t value) {
  return static_cast<unsigned>(std::countl_zero((value >> 63) ? ~value : value));
}

// Builds the high half of the 128-bit product from four 32 by 32 products, each of which fits in
// 64 bits.
std::uint64_t aarch64_umulh(std::uint64_t a, std::uint64_t b) {
  const u64 a_lo = a & 0xffffffff, a_hi = a >> 32, b_lo = b & 0xffffffff, b_hi = b >> 32;
  const u64 lo_lo = a_lo * b_lo, hi_lo = a_hi * b_lo, lo_hi = a_lo * b_hi, hi_hi = a_hi * b_hi;
  // Sums the three parts that land in bits 63:32 of the product. Each is below 2^32, so the sum
  // cannot overflow, and its upper half is the carry into the high word.
  const u64 middle = (lo_lo >> 32) + (hi_lo & 0xffffffff) + (lo_hi & 0xffffffff);
  return hi_hi + (hi_lo >> 32) + (lo_hi >> 32) + (middle >> 32);
}

void aarch64_rev_word(processor_state *cpu) {
  const u32 w = aarch64_instruction(cpu);
  set_w(cpu, rd(w), static_cast<u32>(reverse_bytes_within(w32(cpu, rn(w)), 4)));
}

namespace {

// Multiplies the magnitudes unsigned and then negates the 128-bit product if the signs differ. For
// -1 and 1 the product is high 0, low 1, so the negated high half is all ones.
u64 signed_multiply_high(s64 a, s64 b) {
  // Negating as unsigned also handles the most negative value, whose magnitude 2^63 does not fit
  // in s64.
  const u64 magnitude_a = a < 0 ? 0 - static_cast<u64>(a) : static_cast<u64>(a);
  const u64 magnitude_b = b < 0 ? 0 - static_cast<u64>(b) : static_cast<u64>(b);
  const u64 high = aarch64_umulh(magnitude_a, magnitude_b);
  if ((a < 0) == (b < 0)) return high;
  // Negating the 128-bit product: the high half is complemented, plus one when the low half is zero.
  return (magnitude_a * magnitude_b) != 0 ? ~high : 0 - high;
}

}  // namespace

void aarch64_data_3source(processor_state *cpu) {
  const u32 w = aarch64_instruction(cpu);
  if (aarch64_bits(w, 30, 29) != 0) aarch64_halt_unallocated(cpu);
  const unsigned op31 = aarch64_bits(w, 23, 21);
  const bool minus = aarch64_bit(w, 15);
  if (!aarch64_bit(w, 31)) {
    if (op31 != 0) aarch64_halt_unallocated(cpu);
    aarch64_decode_trace(cpu);
    // The unsigned product keeps the low 32 bits, which are the same for signed and unsigned
    // operands, so one multiply serves both.
    const u32 product = w32(cpu, rn(w)) * w32(cpu, rm(w));
    set_w(cpu, rd(w), minus ? w32(cpu, ra(w)) - product : w32(cpu, ra(w)) + product);
    return;
  }
  u64 result = 0;
  // The selector is op31 followed by bit 15. The high-half multiplies are listed with bit 15 clear
  // only, so the same op31 with it set falls to the unallocated default.
  switch ((op31 << 1) | (minus ? 1 : 0)) {
    case 0b0000: case 0b0001: {  // MADD, MSUB
      const u64 product = x(cpu, rn(w)) * x(cpu, rm(w));
      result = minus ? x(cpu, ra(w)) - product : x(cpu, ra(w)) + product;
      break;
    }
    case 0b0010: case 0b0011: {  // SMADDL, SMSUBL
      // Widening before multiplying keeps the whole product: two 32-bit signed values cannot
      // overflow 64 bits.
      const u64 product = static_cast<u64>(s64{aarch64_gpr_read_s32(cpu, rn(w), AARCH64_R31_IS_ZR)} *
                                           s64{aarch64_gpr_read_s32(cpu, rm(w), AARCH64_R31_IS_ZR)});
      result = minus ? x(cpu, ra(w)) - product : x(cpu, ra(w)) + product;
      break;
    }
    case 0b0100:  // SMULH
      // The high-half multiplies add nothing, so the Ra field must hold 31.
      if (ra(w) != 31) aarch64_halt_unallocated(cpu);
      result = signed_multiply_high(static_cast<s64>(x(cpu, rn(w))), static_cast<s64>(x(cpu, rm(w))));
      break;
    case 0b1010: case 0b1011: {  // UMADDL, UMSUBL
      const u64 product = u64{w32(cpu, rn(w))} * u64{w32(cpu, rm(w))};
      result = minus ? x(cpu, ra(w)) - product : x(cpu, ra(w)) + product;
      break;
    }
    case 0b1100:  // UMULH
      if (ra(w) != 31) aarch64_halt_unallocated(cpu);
      result = aarch64_umulh(x(cpu, rn(w)), x(cpu, rm(w)));
      break;
    default: aarch64_halt_unallocated(cpu);
  }
  aarch64_decode_trace(cpu);
  set_x(cpu, rd(w), result);
}

// Conditions 0 to 13 come in pairs, the odd one negating the even one before it. 14 and 15 break
// the pattern: both hold always.
bool aarch64_condition_holds(processor_state *cpu, unsigned condition) {
  const u32 f = aarch64_nzcv_read(cpu);
  const bool n = f & AARCH64_FLAG_N, z = f & AARCH64_FLAG_Z, c = f & AARCH64_FLAG_C, v = f & AARCH64_FLAG_V;
  switch (condition & 15) {
    case 0: return z;
    case 1: return !z;
    case 2: return c;
    case 3: return !c;
    case 4: return n;
    case 5: return !n;
    case 6: return v;
    case 7: return !v;
    case 8: return c && !z;
    case 9: return !c || z;
    // After a compare, N differs from V exactly when the first operand is less as a signed number,
    // since V records that the sign of the difference is wrong.
    case 10: return n == v;
    case 11: return n != v;
    case 12: return !z && n == v;
    case 13: return z || n != v;
    default: return true;
  }
}

void aarch64_set_flags_add64(processor_state *cpu, std::uint64_t a, std::uint64_t b) {
  u64 sum = 0;
  aarch64_nzcv_write(cpu, aarch64_add_with_carry_flags<u64>(a, b, 0, sum));
}
// Subtraction is a + ~b + 1, so C comes out set when there is no borrow. Comparing 3 with 3 sets Z
// and C; comparing 2 with 3 sets N and leaves C clear.
void aarch64_set_flags_sub64(processor_state *cpu, std::uint64_t a, std::uint64_t b) {
  u64 sum = 0;
  aarch64_nzcv_write(cpu, aarch64_add_with_carry_flags<u64>(a, ~b, 1, sum));
}
void aarch64_set_flags_add32(processor_state *cpu, std::uint32_t a, std::uint32_t b) {
  u32 sum = 0;
  aarch64_nzcv_write(cpu, aarch64_add_with_carry_flags<u32>(a, b, 0, sum));
}
void aarch64_set_flags_sub32(processor_state *cpu, std::uint32_t a, std::uint32_t b) {
  u32 sum = 0;
  aarch64_nzcv_write(cpu, aarch64_add_with_carry_flags<u32>(a, ~b, 1, sum));
}
// Logical results define only N and Z; C and V are passed as clear.
void aarch64_set_flags_logical64(processor_state *cpu, std::uint64_t result) {
  aarch64_nzcv_write(cpu, ((result >> 63) ? AARCH64_FLAG_N : 0) | (result == 0 ? AARCH64_FLAG_Z : 0));
}
void aarch64_set_flags_logical32(processor_state *cpu, std::uint32_t result) {
  aarch64_nzcv_write(cpu, ((result >> 31) ? AARCH64_FLAG_N : 0) | (result == 0 ? AARCH64_FLAG_Z : 0));
}

// Sorts the instruction by bits 28, 24 and 21 and hands it to a handler that reads the remaining
// fields. The public handlers take only the cpu and fetch the instruction word again, while the
// local ones receive it.
void aarch64_exec_data_register(processor_state *cpu) {
  const u32 w = aarch64_instruction(cpu);
  const bool b28 = aarch64_bit(w, 28), b24 = aarch64_bit(w, 24), b21 = aarch64_bit(w, 21);
  if (!b28) {
    if (!b24) logical_shifted(cpu, w);
    else if (!b21) aarch64_add_sub_shifted(cpu);
    else aarch64_add_sub_extended(cpu);
  } else if (b24) {
    aarch64_data_3source(cpu);
  } else if (b21) {
    aarch64_halt_unallocated(cpu);
  } else {
    data_register_misc(cpu, w);
  }
}
