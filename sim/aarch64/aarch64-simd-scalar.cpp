// Advanced SIMD scalar instructions: element moves, compares, 64-bit shifts and arithmetic, pairwise add, FABD, UCVTF.
#include "sim/aarch64/aarch64-fp.h"
#include "sim/aarch64/aarch64-simd-lanes.h"

namespace {

inline unsigned rd(std::uint32_t w) { return aarch64_bits(w, 4, 0); }
inline unsigned rn(std::uint32_t w) { return aarch64_bits(w, 9, 5); }
inline unsigned rm(std::uint32_t w) { return aarch64_bits(w, 20, 16); }

// 64-bit shifts at the element width: amounts of 64 or more shift every bit out.
inline std::uint64_t shift_left(std::uint64_t v, unsigned amount) { return amount >= 64 ? 0 : v << amount; }
// C++ leaves a shift by the full width or more undefined, so the amount is tested first; register
// counts can reach 127 to the left and 128 to the right.
inline std::uint64_t shift_right_logical(std::uint64_t v, unsigned amount) { return amount >= 64 ? 0 : v >> amount; }
inline std::uint64_t shift_right_arithmetic(std::uint64_t v, unsigned amount) {
  // Limiting the amount to 63 leaves 64 copies of the sign bit, so a large shift gives 0 for a
  // non-negative value and all ones for a negative one.
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(v) >> (amount >= 64 ? 63 : amount));
}

// SSHL and USHL: the signed low byte of Vm shifts left when positive, right when negative.
std::uint64_t shift_by_register(std::uint64_t v, std::int8_t count, bool is_signed) {
  if (count >= 0) return shift_left(v, static_cast<unsigned>(count));
  // The count is promoted to int before it is negated, so -128 becomes 128 without overflow. A
  // count byte of 0xfd is -3 and shifts right by 3.
  unsigned right = static_cast<unsigned>(-count);
  return is_signed ? shift_right_arithmetic(v, right) : shift_right_logical(v, right);
}

// The mask has the width of the compared operands, and the scalar write zeroes the rest of the
// register, so a true single-precision compare leaves ones in bits 31:0 only.
void write_mask(processor_state *cpu, unsigned reg, bool dbl, bool holds) {
  if (dbl) aarch64_scalar_write<std::uint64_t>(cpu, reg, aarch64_fp_mask<double>(holds));
  else aarch64_scalar_write<std::uint32_t>(cpu, reg, aarch64_fp_mask<float>(holds));
}

void dup_element(processor_state *cpu, std::uint32_t w) {
  if (aarch64_bits(w, 31, 21) != 0b01011110000) aarch64_halt_unimplemented(cpu);
  unsigned imm5 = aarch64_bits(w, 20, 16);
  // Bit 4 is only ever part of the index, so an imm5 whose low four bits are clear names no
  // element size.
  if ((imm5 & 0xf) == 0) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  // The lowest set bit wins, so the order of these tests matters: imm5 = 0b01010 has bit 1 set and
  // copies 16-bit element 0b010 = 2. Unlike the vector form, the result fills one lane and the
  // rest is zeroed.
  if (imm5 & 1) aarch64_scalar_write<std::uint8_t>(cpu, rd(w), aarch64_vec_read_u8(cpu, rn(w), imm5 >> 1));
  else if (imm5 & 2) aarch64_scalar_write<std::uint16_t>(cpu, rd(w), aarch64_vec_read_u16(cpu, rn(w), imm5 >> 2));
  else if (imm5 & 4) aarch64_scalar_write<std::uint32_t>(cpu, rd(w), aarch64_vec_read_u32(cpu, rn(w), imm5 >> 3));
  else aarch64_scalar_write<std::uint64_t>(cpu, rd(w), aarch64_vec_read_u64(cpu, rn(w), imm5 >> 4));
}

// FCMGT, FCMEQ, FCMLT, FCMGE, FCMLE against zero; a NaN compares false.
enum class zero_test { gt, eq, lt, ge, le };

// The ordinary C++ comparisons treat -0.0 as equal to 0, so negative zero passes eq, ge and le and
// fails gt and lt.
template <typename F>
bool zero_holds(F x, zero_test t) {
  switch (t) {
    case zero_test::gt: return x > 0;
    case zero_test::eq: return x == 0;
    case zero_test::lt: return x < 0;
    case zero_test::ge: return x >= 0;
    case zero_test::le: return x <= 0;
  }
  return false;
}

void compare_zero(processor_state *cpu, std::uint32_t w, zero_test t) {
  if (aarch64_bits(w, 21, 16) != 0b100000) aarch64_halt_unimplemented(cpu);
  unsigned top = aarch64_bits(w, 31, 22);
  // Bits 31:22 include the size bit at the bottom. The two patterns are the dispatcher's two
  // compare groups with that bit clear, which means single precision; with it set the operand is
  // double.
  bool dbl = !(top == 0b0101111010 || top == 0b0111111010);
  aarch64_decode_trace(cpu);
  bool holds = dbl ? zero_holds(aarch64_fp_read_double(cpu, rn(w)), t) : zero_holds(aarch64_fp_read_float(cpu, rn(w)), t);
  write_mask(cpu, rd(w), dbl, holds);
}

template <typename F>
bool register_holds(unsigned selector, F n, F m) {
  // The selector is built by aarch64_simd_scalar_fp_compare from bits 23, 29 and 11. The cases are
  // FCMEQ, FCMGE, FACGE and FCMGT, and the default is left for 0b111, FACGT, because the caller
  // refuses the other three values. A new selector must be handled above the default.
  switch (selector) {
    case 0b000: return n == m;
    case 0b010: return n >= m;
    case 0b011: return std::fabs(n) >= std::fabs(m);
    case 0b110: return n > m;
    default: return std::fabs(n) > std::fabs(m);
  }
}

void aarch64_simd_scalar_fp_compare(processor_state *cpu, std::uint32_t w) {
  // Bits 29, 23 and 11 are left out of this check because they pick the comparison, and bit 22
  // because it picks the precision.
  if (aarch64_bits(w, 31, 30) != 0b01 || aarch64_bits(w, 28, 24) != 0b11110 || !aarch64_bit(w, 21) ||
      aarch64_bits(w, 15, 12) != 0b1110 || !aarch64_bit(w, 10))
    aarch64_halt_unimplemented(cpu);
  // For example, bit 23 set with bits 29 and 11 clear gives 0b100, which the next line refuses;
  // adding bit 29 gives 0b110, a greater-than compare.
  unsigned selector = (aarch64_bit(w, 23) << 2) | (aarch64_bit(w, 29) << 1) | aarch64_bit(w, 11);
  if (selector == 0b001 || selector == 0b100 || selector == 0b101) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  bool dbl = aarch64_bit(w, 22) != 0;
  bool holds = dbl ? register_holds(selector, aarch64_fp_read_double(cpu, rn(w)), aarch64_fp_read_double(cpu, rm(w)))
                   : register_holds(selector, aarch64_fp_read_float(cpu, rn(w)), aarch64_fp_read_float(cpu, rm(w)));
  write_mask(cpu, rd(w), dbl, holds);
}

void sshl_ushl(processor_state *cpu, std::uint32_t w, bool is_signed) {
  if (aarch64_bits(w, 31, 21) != (is_signed ? 0b01011110111u : 0b01111110111u)) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  // Only the low byte of Vm counts, and the cast to a signed type is what makes 0x80 to 0xff mean
  // right shifts.
  auto count = static_cast<std::int8_t>(aarch64_vec_read_u8(cpu, rm(w), 0));
  aarch64_scalar_write<std::uint64_t>(cpu, rd(w), shift_by_register(aarch64_vec_read_u64(cpu, rn(w), 0), count, is_signed));
}

void add_64(processor_state *cpu, std::uint32_t w) {
  if (aarch64_bits(w, 31, 21) != 0b01011110111) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  // The sum is taken on unsigned values, so a carry out of bit 63 is dropped and overflow wraps.
  aarch64_scalar_write<std::uint64_t>(cpu, rd(w), aarch64_vec_read_u64(cpu, rn(w), 0) + aarch64_vec_read_u64(cpu, rm(w), 0));
}

void neg_64(processor_state *cpu, std::uint32_t w) {
  if (aarch64_bits(w, 31, 10) != 0b0111111011100000101110) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  // Unsigned subtraction from zero gives the two's complement without signed overflow:
  // 0x8000000000000000 maps to itself.
  aarch64_scalar_write<std::uint64_t>(cpu, rd(w), 0 - aarch64_vec_read_u64(cpu, rn(w), 0));
}

// SSHR, USHR, SHL on 64-bit elements; immh:immb is bits 22:16.
void shift_immediate(processor_state *cpu, std::uint32_t w, unsigned kind) {
  unsigned immhb = aarch64_bits(w, 22, 16);
  if (kind != 2 && !aarch64_bit(w, 22)) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  std::uint64_t v = aarch64_vec_read_u64(cpu, rn(w), 0);
  std::uint64_t r;
  // For SSHR and SHL, immhb is 64 to 127 here because its top bit, bit 22, was required above.
  // SSHR counts down from 128: 125 shifts by 3, and 64 shifts by 64, leaving only sign copies. SHL
  // counts up from 64: 67 shifts by 3 and 64 leaves the value as it is.
  if (kind == 0) r = shift_right_arithmetic(v, 128 - immhb);  // SSHR
  else if (kind == 1) r = shift_left(v, immhb - 64);          // SHL
  else r = shift_right_logical(v, 128 - immhb);               // USHR
  aarch64_scalar_write<std::uint64_t>(cpu, rd(w), r);
}

// FADDP (scalar): the two elements of Vn added.
void aarch64_simd_scalar_pairwise_add(processor_state *cpu, std::uint32_t w) {
  if (aarch64_bits(w, 21, 10) != 0b110000110110) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  // Both elements are read as arguments before the write, so the destination may be the source
  // register.
  if (aarch64_bit(w, 22))
    aarch64_scalar_write_double(cpu, rd(w), aarch64_fp_add(aarch64_vec_read_double(cpu, rn(w), 0), aarch64_vec_read_double(cpu, rn(w), 1)));
  else
    aarch64_scalar_write_float(cpu, rd(w), aarch64_fp_add(aarch64_vec_read_float(cpu, rn(w), 0), aarch64_vec_read_float(cpu, rn(w), 1)));
}

// Op 110110 with U = 1: UCVTF (scalar, integer) or FADDP, by bits 21:16.
void ucvtf_or_faddp(processor_state *cpu, std::uint32_t w) {
  unsigned sel = aarch64_bits(w, 21, 16);
  // The pairwise add shares the dispatcher's key with UCVTF and does its own checking and tracing,
  // so it is split off before the trace call below.
  if (sel == 0b110000) return aarch64_simd_scalar_pairwise_add(cpu, w);
  if (sel != 0b100001 || aarch64_bits(w, 21, 10) != 0b100001110110) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  // The conversion reports its exceptions in this local word, which must start at zero. They reach
  // FPSR only after the result is written, and are added to the flags already set there.
  std::uint32_t flags = 0;
  if (aarch64_bit(w, 22))
    aarch64_scalar_write_double(cpu, rd(w), aarch64_fp_from_integer<double>(aarch64_vec_read_u64(cpu, rn(w), 0), &flags));
  else
    aarch64_scalar_write_float(cpu, rd(w), aarch64_fp_from_integer<float>(aarch64_vec_read_u32(cpu, rn(w), 0), &flags));
  aarch64_fpsr_raise(cpu, flags);
}

void aarch64_simd_scalar_fabd(processor_state *cpu, std::uint32_t w) {
  if (!aarch64_bit(w, 21)) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  // The size bit picks the operand width, and the single-precision write also zeroes bits 63:32.
  if (aarch64_bit(w, 22))
    aarch64_scalar_write_double(cpu, rd(w), aarch64_fp_abd(aarch64_fp_read_double(cpu, rn(w)), aarch64_fp_read_double(cpu, rm(w))));
  else
    aarch64_scalar_write_float(cpu, rd(w), aarch64_fp_abd(aarch64_fp_read_float(cpu, rn(w)), aarch64_fp_read_float(cpu, rm(w))));
}

}  // namespace

void aarch64_exec_simd_scalar(processor_state *cpu) {
  std::uint32_t w = aarch64_instruction(cpu);
  // Bits 31:23 and 15:10 form the key. Bit 22 and bits 21:16 are not part of it, so handlers still
  // test those bits where an instruction fixes them; add_64, for one, refuses a clear bit 22.
  unsigned f = aarch64_bits(w, 31, 23);
  unsigned op = aarch64_bits(w, 15, 10);
  switch (f) {
    case 0b010111100:
      // These two values differ only in bit 11, which the compare handler reads again as part of
      // its selector.
      if (op == 0b111001 || op == 0b111011) return aarch64_simd_scalar_fp_compare(cpu, w);
      if (op == 0b000001) return dup_element(cpu, w);
      break;
    case 0b010111101:
      if (op == 0b110010) return compare_zero(cpu, w, zero_test::gt);
      if (op == 0b110110) return compare_zero(cpu, w, zero_test::eq);
      if (op == 0b111010) return compare_zero(cpu, w, zero_test::lt);
      if (op == 0b010001) return sshl_ushl(cpu, w, true);
      if (op == 0b100001) return add_64(cpu, w);
      break;
    case 0b010111110:
      if (op == 0b000001) return shift_immediate(cpu, w, 0);
      if (op == 0b010101) return shift_immediate(cpu, w, 1);
      break;
    case 0b011111100:
      if (op == 0b111001 || op == 0b111011) return aarch64_simd_scalar_fp_compare(cpu, w);
      if (op == 0b110110) return ucvtf_or_faddp(cpu, w);
      break;
    case 0b011111101:
      if (op == 0b010001) return sshl_ushl(cpu, w, false);
      if (op == 0b101110) return neg_64(cpu, w);
      if (op == 0b110010) return compare_zero(cpu, w, zero_test::ge);
      if (op == 0b110101) return aarch64_simd_scalar_fabd(cpu, w);
      if (op == 0b110110) return compare_zero(cpu, w, zero_test::le);
      if (op == 0b111001 || op == 0b111011) return aarch64_simd_scalar_fp_compare(cpu, w);
      break;
    case 0b011111110:
      if (op == 0b000001) return shift_immediate(cpu, w, 2);
      break;
    default: break;
  }
  // Reached by an unknown group and by a known group whose op matched nothing, since the handled
  // cases return directly.
  aarch64_halt_unimplemented(cpu);
}
