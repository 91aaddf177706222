// Scalar floating point: class decode, immediate moves, arithmetic, selects, compares and integer conversions.
#include "sim/aarch64/aarch64-fp.h"

#include "sim/aarch64/aarch64-fpsimd-entry.h"
#include "sim/aarch64/aarch64-registers.h"
#include "sim/aarch64/aarch64-simd-lanes.h"

namespace {

// Executes the scalar floating-point instructions by picking an encoding group from a few bits of
// the instruction word, rejecting encodings it does not accept, and computing through the
// aarch64_fp_ helpers. aarch64_exec_scalar_fp is the entry and its tests must run in the order
// given, because a bit that selects a group in one encoding is operand data in another. A handler
// fetches the word from the processor, passes its guards, emits the decode trace and only then
// reads operands and writes results. No guard is followed by a return, so the code relies on the
// halt calls not coming back. Comparisons end in NZCV, while conversions gather exception flags in
// a local variable and raise them in FPSR last.
inline std::uint32_t word(processor_state *cpu) { return aarch64_instruction(cpu); }
inline unsigned rd(std::uint32_t w) { return aarch64_bits(w, 4, 0); }
inline unsigned rn(std::uint32_t w) { return aarch64_bits(w, 9, 5); }
inline unsigned rm(std::uint32_t w) { return aarch64_bits(w, 20, 16); }
// Looks only at the low bit of the type field, so it means double only once bit 23 is known to be
// 0.
inline bool is_double(std::uint32_t w) { return aarch64_bit(w, 22) != 0; }

// M = 0, S = 0 and type bit 1 = 0: the single and double forms of the class.
inline bool plain_scalar_form(std::uint32_t w) { return aarch64_bits(w, 31, 23) == 0b000111100; }

// The unordered test has to come before the final else: with a NaN both a == b and a < b are
// false, and the pair would otherwise be reported as greater. For example, 1.0 against 2.0 gives
// N, 2.0 against 2.0 gives Z and C, 2.0 against 1.0 gives C alone, and a NaN on either side gives
// C and V.
template <typename F>
void compare_flags(processor_state *cpu, F a, F b) {
  std::uint32_t nzcv;
  if (std::isunordered(a, b)) nzcv = AARCH64_FLAG_C | AARCH64_FLAG_V;
  else if (a == b) nzcv = AARCH64_FLAG_Z | AARCH64_FLAG_C;
  else if (a < b) nzcv = AARCH64_FLAG_N;
  else nzcv = AARCH64_FLAG_C;
  aarch64_nzcv_write(cpu, nzcv);
}

void aarch64_fp_move_immediate(processor_state *cpu) {
  std::uint32_t w = word(cpu);
  if (!plain_scalar_form(w)) aarch64_halt_unimplemented(cpu);
  // The source register field is unused by this instruction and must be zero.
  if (rn(w) != 0) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  // The immediate spans bits 20:13. In 0x1E2E1000 it is 0x70, which is the encoding of 1.0, and
  // bit 22 is clear, so S0 receives it.
  std::uint32_t imm8 = aarch64_bits(w, 20, 13);
  if (is_double(w)) aarch64_scalar_write_double(cpu, rd(w), aarch64_fp_expand_imm_double(imm8));
  else aarch64_scalar_write_float(cpu, rd(w), aarch64_fp_expand_imm_single(imm8));
}

// The cast needs the aarch64_rounding values to be numbered as the instruction encodes them. Mode
// 5 does not arrive here, since aarch64_fp_data_1source halts on opcode 001101.
template <typename F>
F round_integral(processor_state *cpu, F x, unsigned mode) {
  // Modes 110 (FRINTX) and 111 (FRINTI) follow the rounding mode of FPCR.
  aarch64_rounding r = mode >= 6 ? aarch64_fpcr_rounding(aarch64_fpcr_read(cpu)) : static_cast<aarch64_rounding>(mode);
  return aarch64_fp_round_integral(x, r);
}

template <typename F>
F one_source(processor_state *cpu, unsigned opcode, F x) {
  switch (opcode) {
    case 0b000000: return x;
    case 0b000001: return aarch64_fp_absolute(x);
    case 0b000010: return aarch64_fp_negate(x);
    case 0b000011: return aarch64_fp_sqrt(x);
    // The caller lets only the FRINT opcodes 001000 to 001111, without 001101, reach this case.
    // Their low three bits are the mode, so 001010 gives mode 2.
    default: return round_integral(cpu, x, opcode & 7);
  }
}

// FCVT involving half precision: Hd from Sn or Dn, Sd or Dd from Hn.
void fp_convert_half(processor_state *cpu, std::uint32_t w) {
  std::uint32_t flags = 0;
  // Everything except the two register numbers is compared, so a stray bit anywhere in the word
  // ends in the default case.
  switch (aarch64_bits(w, 31, 10)) {
    case 0b0001111000100011110000:  // FCVT Hd, Sn
      aarch64_decode_trace(cpu);
      // The float argument is widened to double first, which is exact for numbers, so the value is
      // rounded only once, on its way to half.
      aarch64_scalar_write_half(cpu, rd(w), aarch64_fp_double_to_half(aarch64_fp_read_float(cpu, rn(w)), &flags));
      break;
    case 0b0001111001100011110000:  // FCVT Hd, Dn
      aarch64_decode_trace(cpu);
      aarch64_scalar_write_half(cpu, rd(w), aarch64_fp_double_to_half(aarch64_fp_read_double(cpu, rn(w)), &flags));
      break;
    case 0b0001111011100010010000: {  // FCVT Sd, Hn
      aarch64_decode_trace(cpu);
      double v = aarch64_fp_half_to_double(aarch64_vec_read_u16(cpu, rn(w), 0), &flags);
      // Each finite half value is exactly representable in single as well as in double, so going
      // through double costs no precision. Both steps add to the same flags.
      aarch64_scalar_write_float(cpu, rd(w), aarch64_fp_double_to_single(v, &flags));
      break;
    }
    case 0b0001111011100010110000:  // FCVT Dd, Hn
      aarch64_decode_trace(cpu);
      aarch64_scalar_write_double(cpu, rd(w), aarch64_fp_half_to_double(aarch64_vec_read_u16(cpu, rn(w), 0), &flags));
      break;
    default: aarch64_halt_unimplemented(cpu);
  }
  aarch64_fpsr_raise(cpu, flags);
}

void aarch64_fp_data_1source(processor_state *cpu) {
  std::uint32_t w = word(cpu);
  unsigned type = aarch64_bits(w, 23, 22);
  unsigned opcode = aarch64_bits(w, 20, 15);
  if (aarch64_bit(w, 31) || aarch64_bit(w, 29)) aarch64_halt_unallocated(cpu);
  if (type == 0b10) aarch64_halt_unallocated(cpu);
  // Type 11 names a half-precision source. Of its opcodes only the conversions to single (000100)
  // and to double (000101) go on.
  if (type == 0b11) {
    if (opcode != 0b000100 && opcode != 0b000101) aarch64_halt_unallocated(cpu);
    fp_convert_half(cpu, w);
    return;
  }
  if (opcode == 0b000110 || opcode >= 0b010000) aarch64_halt_unallocated(cpu);
  if (opcode == 0b001101) aarch64_halt_unimplemented(cpu);
  // With a single or double source, opcode 000111 converts to half precision.
  if (opcode == 0b000111) {
    fp_convert_half(cpu, w);
    return;
  }
  if (opcode >= 0b001000) {
    // FRINT: the rounding is in bits 17:15 of the fixed pattern 1001xxx10000.
    if (!plain_scalar_form(w) || aarch64_bits(w, 21, 18) != 0b1001 || aarch64_bits(w, 14, 10) != 0b10000)
      aarch64_halt_unimplemented(cpu);
  }
  bool dbl = type == 0b01;
  // The type field describes the source and the opcode the destination, so a conversion to single
  // is valid only from double. The mirrored test guards the conversion to double below.
  if (opcode == 0b000100) {  // FCVT Sd, Dn
    if (!dbl) aarch64_halt_unallocated(cpu);
    aarch64_decode_trace(cpu);
    std::uint32_t flags = 0;
    aarch64_scalar_write_float(cpu, rd(w), aarch64_fp_double_to_single(aarch64_fp_read_double(cpu, rn(w)), &flags));
    aarch64_fpsr_raise(cpu, flags);
    return;
  }
  if (opcode == 0b000101) {  // FCVT Dd, Sn
    if (dbl) aarch64_halt_unallocated(cpu);
    aarch64_decode_trace(cpu);
    std::uint32_t flags = 0;
    aarch64_scalar_write_double(cpu, rd(w), aarch64_fp_single_to_double(aarch64_fp_read_float(cpu, rn(w)), &flags));
    aarch64_fpsr_raise(cpu, flags);
    return;
  }
  // The opcodes left are 000000 to 000011 and the FRINT group, which is the set one_source can
  // handle.
  aarch64_decode_trace(cpu);
  if (dbl) aarch64_scalar_write_double(cpu, rd(w), one_source(cpu, opcode, aarch64_fp_read_double(cpu, rn(w))));
  else aarch64_scalar_write_float(cpu, rd(w), one_source(cpu, opcode, aarch64_fp_read_float(cpu, rn(w))));
}

// The default stands for opcode 1000 alone, because aarch64_fp_data_2source halts on 0100, 0101
// and anything from 1001 up before calling this.
template <typename F>
F two_source(unsigned opcode, F n, F m) {
  switch (opcode) {
    case 0b0000: return aarch64_fp_mul(n, m);
    case 0b0001: return aarch64_fp_div(n, m);
    case 0b0010: return aarch64_fp_add(n, m);
    case 0b0011: return aarch64_fp_sub(n, m);
    case 0b0110: return aarch64_fp_maxnm(n, m);
    case 0b0111: return aarch64_fp_minnm(n, m);
    default: return aarch64_fp_negate(aarch64_fp_mul(n, m));  // FNMUL: rounded product, then negated
  }
}

void aarch64_fp_data_2source(processor_state *cpu) {
  std::uint32_t w = word(cpu);
  unsigned opcode = aarch64_bits(w, 15, 12);
  // Bit 23 set would mean a type other than single or double, which is_double cannot tell apart.
  if (aarch64_bit(w, 23)) aarch64_halt_unallocated(cpu);
  if (aarch64_bit(w, 31) || aarch64_bit(w, 29)) aarch64_halt_unallocated(cpu);
  if (opcode >= 0b1001) aarch64_halt_unallocated(cpu);
  if (opcode == 0b0100 || opcode == 0b0101) aarch64_halt_unimplemented(cpu);  // FMAX, FMIN
  if (!plain_scalar_form(w)) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  if (is_double(w))
    aarch64_scalar_write_double(cpu, rd(w), two_source(opcode, aarch64_fp_read_double(cpu, rn(w)), aarch64_fp_read_double(cpu, rm(w))));
  else
    aarch64_scalar_write_float(cpu, rd(w), two_source(opcode, aarch64_fp_read_float(cpu, rn(w)), aarch64_fp_read_float(cpu, rm(w))));
}

// FMADD, FMSUB, FNMADD, FNMSUB: one fused operation; the negations are sign
// changes of the operands made before it, so they apply to NaN operands too.
template <typename F>
F three_source(unsigned o1o0, F n, F m, F a) {
  // With n = 2, m = 3 and a = 10 the four values of o1o0 give: 00, 10 + 6 = 16; 01, 10 - 6 = 4;
  // 10, -10 - 6 = -16; 11, -10 + 6 = -4. Negating n alone flips the sign of the product, so m is
  // left as it is.
  if (o1o0 == 0b01 || o1o0 == 0b10) n = aarch64_fp_negate(n);
  if (o1o0 >= 0b10) a = aarch64_fp_negate(a);
  // The addend is the first argument here, unlike in the parameter list of this function.
  return aarch64_fp_muladd(a, n, m);
}

void aarch64_fp_data_3source(processor_state *cpu) {
  std::uint32_t w = word(cpu);
  if (aarch64_bit(w, 31) || aarch64_bit(w, 29)) aarch64_halt_unallocated(cpu);
  if (aarch64_bit(w, 23)) aarch64_halt_unallocated(cpu);
  if (aarch64_bits(w, 31, 24) != 0b00011111) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  // Bit 21 is free to serve as an operand bit here because the dispatcher recognises this group by
  // bit 24 before it tests bit 21.
  unsigned o1o0 = (aarch64_bit(w, 21) << 1) | aarch64_bit(w, 15);
  unsigned ra = aarch64_bits(w, 14, 10);
  if (is_double(w))
    aarch64_scalar_write_double(cpu, rd(w), three_source(o1o0, aarch64_fp_read_double(cpu, rn(w)),
                                                         aarch64_fp_read_double(cpu, rm(w)), aarch64_fp_read_double(cpu, ra)));
  else
    aarch64_scalar_write_float(cpu, rd(w), three_source(o1o0, aarch64_fp_read_float(cpu, rn(w)),
                                                        aarch64_fp_read_float(cpu, rm(w)), aarch64_fp_read_float(cpu, ra)));
}

void aarch64_fp_select(processor_state *cpu) {
  std::uint32_t w = word(cpu);
  if (!plain_scalar_form(w)) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  // The condition picks a register number, so only the chosen register is read afterwards.
  unsigned source = aarch64_condition_holds(cpu, aarch64_bits(w, 15, 12)) ? rn(w) : rm(w);
  // A bit-for-bit copy: read and write the raw element, not a float value.
  if (is_double(w)) aarch64_scalar_write<std::uint64_t>(cpu, rd(w), aarch64_vec_read_u64(cpu, source, 0));
  else aarch64_scalar_write<std::uint32_t>(cpu, rd(w), aarch64_vec_read_u32(cpu, source, 0));
}

void aarch64_fp_compare(processor_state *cpu) {
  std::uint32_t w = word(cpu);
  if (aarch64_bits(w, 2, 0) != 0) aarch64_halt_unallocated(cpu);
  if (aarch64_bit(w, 31) || aarch64_bit(w, 29)) aarch64_halt_unallocated(cpu);
  if (aarch64_bit(w, 23)) aarch64_halt_unallocated(cpu);
  if (aarch64_bits(w, 15, 14) != 0) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  bool with_zero = aarch64_bit(w, 3) != 0;  // the E forms (bit 4) compare the same way
  // In the compare-with-zero form the Rm field is not used. A source of -0.0 compares equal to 0.0
  // and therefore sets Z and C.
  if (is_double(w))
    compare_flags(cpu, aarch64_fp_read_double(cpu, rn(w)), with_zero ? 0.0 : aarch64_fp_read_double(cpu, rm(w)));
  else
    compare_flags(cpu, aarch64_fp_read_float(cpu, rn(w)), with_zero ? 0.0f : aarch64_fp_read_float(cpu, rm(w)));
}

void aarch64_fp_conditional_compare(processor_state *cpu) {
  std::uint32_t w = word(cpu);
  if (!plain_scalar_form(w)) aarch64_halt_unimplemented(cpu);
  if (aarch64_bit(w, 4)) aarch64_halt_unimplemented(cpu);  // FCCMPE
  aarch64_decode_trace(cpu);
  // When the condition fails no comparison takes place and the flags are the four immediate bits,
  // unshifted. This needs the AARCH64_FLAG constants to lie in the order N, Z, C, V from bit 3
  // down: an immediate of 0100 sets Z alone, so a following EQ test holds.
  if (!aarch64_condition_holds(cpu, aarch64_bits(w, 15, 12))) {
    aarch64_nzcv_write(cpu, aarch64_bits(w, 3, 0));
    return;
  }
  if (is_double(w)) compare_flags(cpu, aarch64_fp_read_double(cpu, rn(w)), aarch64_fp_read_double(cpu, rm(w)));
  else compare_flags(cpu, aarch64_fp_read_float(cpu, rn(w)), aarch64_fp_read_float(cpu, rm(w)));
}

// Operand of a conversion to integer: single or double, widened exactly.
inline double convert_source(processor_state *cpu, std::uint32_t w) {
  // Because a single widens without change, one double-based conversion to integer serves both
  // source types.
  return is_double(w) ? aarch64_fp_read_double(cpu, rn(w)) : static_cast<double>(aarch64_fp_read_float(cpu, rn(w)));
}

void aarch64_fp_int_convert(processor_state *cpu) {
  std::uint32_t w = word(cpu);
  // This pair has type 10, so bit 23 is set, and it has to be recognised before the guard on bit
  // 23 below. Bit 16 gives the direction: 1 moves the general register into lane 1 of the vector
  // register, 0 reads that lane out.
  if (aarch64_bits(w, 31, 17) == 0b100111101010111) {  // FMOV Xd, Vn.D[1] / FMOV Vd.D[1], Xn
    if (aarch64_bits(w, 15, 10) != 0) aarch64_halt_unallocated(cpu);
    aarch64_decode_trace(cpu);
    if (aarch64_bit(w, 16)) aarch64_vec_write_u64(cpu, rd(w), 1, aarch64_gpr_read_u64(cpu, rn(w), AARCH64_R31_IS_ZR));
    else aarch64_gpr_write(cpu, rd(w), AARCH64_R31_IS_ZR, aarch64_vec_read_u64(cpu, rn(w), 1));
    return;
  }
  if (aarch64_bit(w, 29)) aarch64_halt_unallocated(cpu);
  if (aarch64_bit(w, 23)) aarch64_halt_unallocated(cpu);
  // Joins the integer width (bit 31) with the floating-point width (bit 22) for the plain FMOV
  // cases. Only equal widths can be copied bit for bit: 0 is W with S, 3 is X with D, and 1 and 2
  // mix 32 with 64 bits.
  unsigned o = (aarch64_bit(w, 31) << 1) | aarch64_bit(w, 22);
  bool x_reg = aarch64_bit(w, 31) != 0;
  // Tests the constant bits of the encoding around the two width bits. UCVTF and FCVTZU consult
  // it.
  bool fixed_ok = aarch64_bits(w, 30, 23) == 0b00111100 && aarch64_bit(w, 21);
  std::uint32_t flags = 0;
  // The selector joins the rounding field (bits 20:19) with the operation (bits 18:16). In FCVTZS
  // and FCVTZU the rounding field is 11, towards zero.
  switch (aarch64_bits(w, 20, 16)) {
    case 0b00010: {  // SCVTF
      aarch64_decode_trace(cpu);
      // A W source is sign-extended to 64 bits, so one conversion covers both widths: 0xFFFFFFFF
      // becomes -1 and then -1.0.
      std::int64_t v = x_reg ? aarch64_gpr_read_s64(cpu, rn(w), AARCH64_R31_IS_ZR) : aarch64_gpr_read_s32(cpu, rn(w), AARCH64_R31_IS_ZR);
      if (is_double(w)) aarch64_scalar_write_double(cpu, rd(w), aarch64_fp_from_integer<double>(v, &flags));
      else aarch64_scalar_write_float(cpu, rd(w), aarch64_fp_from_integer<float>(v, &flags));
      break;
    }
    case 0b00011: {  // UCVTF
      if (!fixed_ok) aarch64_halt_unimplemented(cpu);
      aarch64_decode_trace(cpu);
      // Here a W source is zero-extended, so 0xFFFFFFFF converts to 4294967295.0 in double.
      std::uint64_t v = x_reg ? aarch64_gpr_read_u64(cpu, rn(w), AARCH64_R31_IS_ZR) : aarch64_gpr_read_u32(cpu, rn(w), AARCH64_R31_IS_ZR);
      if (is_double(w)) aarch64_scalar_write_double(cpu, rd(w), aarch64_fp_from_integer<double>(v, &flags));
      else aarch64_scalar_write_float(cpu, rd(w), aarch64_fp_from_integer<float>(v, &flags));
      break;
    }
    case 0b00110:  // FMOV to a general register
      if (o == 0) {
        aarch64_decode_trace(cpu);
        aarch64_gpr_write_u32(cpu, rd(w), AARCH64_R31_IS_ZR, aarch64_vec_read_u32(cpu, rn(w), 0));
      } else if (o == 3) {
        aarch64_decode_trace(cpu);
        aarch64_gpr_write(cpu, rd(w), AARCH64_R31_IS_ZR, aarch64_vec_read_u64(cpu, rn(w), 0));
      } else {
        aarch64_halt_unallocated(cpu);
      }
      break;
    case 0b00111:  // FMOV from a general register
      if (o == 0) {
        aarch64_decode_trace(cpu);
        aarch64_scalar_write<std::uint32_t>(cpu, rd(w), aarch64_gpr_read_u32(cpu, rn(w), AARCH64_R31_IS_ZR));
      } else if (o == 3) {
        aarch64_decode_trace(cpu);
        aarch64_scalar_write<std::uint64_t>(cpu, rd(w), aarch64_gpr_read_u64(cpu, rn(w), AARCH64_R31_IS_ZR));
      } else {
        aarch64_halt_unallocated(cpu);
      }
      break;
    case 0b11000: {  // FCVTZS
      aarch64_decode_trace(cpu);
      // The architecture saturates at the limits of the destination, so the conversion must be
      // told the width. Cutting a 64-bit result down afterwards would turn 2^32 into 0.
      std::uint64_t r = aarch64_fp_to_signed(convert_source(cpu, w), x_reg ? 64 : 32, &flags);
      if (x_reg) aarch64_gpr_write(cpu, rd(w), AARCH64_R31_IS_ZR, r);
      else aarch64_gpr_write_u32(cpu, rd(w), AARCH64_R31_IS_ZR, static_cast<std::uint32_t>(r));
      break;
    }
    case 0b11001: {  // FCVTZU
      if (!fixed_ok) aarch64_halt_unimplemented(cpu);
      aarch64_decode_trace(cpu);
      // The width is passed for the same reason as in FCVTZS; the limits are those of an unsigned
      // register.
      std::uint64_t r = aarch64_fp_to_unsigned(convert_source(cpu, w), x_reg ? 64 : 32, &flags);
      if (x_reg) aarch64_gpr_write(cpu, rd(w), AARCH64_R31_IS_ZR, r);
      else aarch64_gpr_write_u32(cpu, rd(w), AARCH64_R31_IS_ZR, static_cast<std::uint32_t>(r));
      break;
    }
    default: aarch64_halt_unimplemented(cpu);
  }
  // The FMOV cases also arrive here, with flags still 0, as they copy bits and raise no exception.
  aarch64_fpsr_raise(cpu, flags);
}

}  // namespace

// These two give other source files access to the flag rule, as the template itself is local to
// this one.
void aarch64_fp_compare_flags_single(processor_state *cpu, float a, float b) { compare_flags(cpu, a, b); }
void aarch64_fp_compare_flags_double(processor_state *cpu, double a, double b) { compare_flags(cpu, a, b); }

void aarch64_exec_scalar_fp(processor_state *cpu) {
  std::uint32_t w = word(cpu);
  // Must come first: with bit 30 set the word belongs to another instruction group, and the bits
  // tested below have other meanings there.
  if (aarch64_bit(w, 30)) return aarch64_exec_simd_scalar(cpu);
  if (aarch64_bit(w, 24)) return aarch64_fp_data_3source(cpu);
  if (!aarch64_bit(w, 21)) aarch64_halt_unimplemented(cpu);  // conversions with fixed point
  // Has to precede the single-bit tests, since bits 15:12 hold the opcode of a two-source
  // operation and the condition of a select or conditional compare. 0x1E222820 has 10 here and
  // goes to the two-source handler, where opcode 0010 makes it an addition.
  switch (aarch64_bits(w, 11, 10)) {
    case 0b10: return aarch64_fp_data_2source(cpu);
    case 0b11: return aarch64_fp_select(cpu);
    case 0b01: return aarch64_fp_conditional_compare(cpu);
    default: break;
  }
  // From here the lowest set bit among 15:12 names the group, so the tests must climb. The
  // immediate starts at bit 13, so an odd imm8 would look like a compare if bit 13 were tested
  // first. In the same way bit 15 is the low opcode bit of the one-source group, which bit 14
  // identifies.
  if (aarch64_bit(w, 12)) return aarch64_fp_move_immediate(cpu);
  if (aarch64_bit(w, 13)) return aarch64_fp_compare(cpu);
  if (aarch64_bit(w, 14)) return aarch64_fp_data_1source(cpu);
  if (aarch64_bit(w, 15)) aarch64_halt_unallocated(cpu);
  aarch64_fp_int_convert(cpu);
}
