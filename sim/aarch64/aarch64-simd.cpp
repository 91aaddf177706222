// Advanced SIMD vector class decode: the fixed sequence of tests that routes each encoding to its family.
#include "sim/aarch64/aarch64-simd.h"

#include "sim/aarch64/aarch64-fpsimd-entry.h"

namespace {

// Routes an Advanced SIMD vector instruction word to its handler by testing bit fields from coarse
// to fine. aarch64_exec_simd first picks out the moves whose encodings lie inside larger groups,
// then switches on bits 29:24 to one of four group dispatchers, which decide mainly on bits 15:10.
// Vector words whose opcode is shared by compares and other operations take a further step through
// aarch64_exec_simd_compare. Nothing is stored between steps: each dispatcher fetches the word
// again from the processor. An encoding that matches no test ends in aarch64_halt_unimplemented,
// and the routing counts on that call not returning.
inline std::uint32_t word(processor_state *cpu) { return aarch64_instruction(cpu); }

// Bits 15:10 of the encodings that share the compare group's routing.
bool compare_group_opcode(unsigned op) {
  // A match does not prove a compare: 0b110110 with zero in bits 20:16 is FCMEQ against zero, but
  // with 0b00001 there it is SCVTF, which aarch64_exec_simd_compare sorts out. Callers ask only
  // when bit 21 is set, because with it clear 0b001111 is UMOV.
  switch (op) {
    case 0b001101: case 0b001111: case 0b100010: case 0b100011: case 0b100110:
    case 0b101010: case 0b110010: case 0b110110: case 0b111001: case 0b111010:
      return true;
    default:
      return false;
  }
}

// The U = 1 register group (bits 29:24 = 101110).
void exec_simd_vector_u1(processor_state *cpu) {
  std::uint32_t w = word(cpu);
  unsigned op = aarch64_bits(w, 15, 10);
  unsigned top = aarch64_bits(w, 29, 23);
  // Unlike its U = 0 counterpart, this switch breaks on an unknown opcode instead of halting,
  // because NEG (0b101110) and the widening multiply (0b110000) also have bit 21 set and are
  // matched further down.
  if (aarch64_bit(w, 21)) {
    if (compare_group_opcode(op)) return aarch64_exec_simd_compare(cpu);
    switch (op) {
      case 0b000010:
        if (aarch64_bits(w, 21, 10) != 0b100000000010) aarch64_halt_unimplemented(cpu);
        // The second argument is the size in bytes of the container that is reversed: 4 here for
        // REV32, while the U = 0 group passes 8 for REV64 and 2 for REV16.
        return aarch64_simd_rev(cpu, 4);
      case 0b000111: return aarch64_simd_logic(cpu);
      case 0b001000: return aarch64_simd_subl(cpu);
      case 0b010001: return aarch64_simd_shl_register(cpu);
      case 0b010010:
        if (aarch64_bits(w, 21, 10) != 0b100000010010) aarch64_halt_unimplemented(cpu);
        return aarch64_simd_clz(cpu);
      case 0b010110:
        // Bits 23:22 belong to this pattern because they are no element size here: 00 is NOT,
        // while 01 is RBIT, which halts.
        if (aarch64_bits(w, 29, 10) != 0b10111000100000010110) aarch64_halt_unimplemented(cpu);
        return aarch64_simd_not(cpu);
      case 0b011001: return aarch64_simd_max(cpu);
      case 0b011011: return aarch64_simd_min(cpu);
      case 0b100001: return aarch64_simd_sub(cpu);
      case 0b100101: return aarch64_simd_mls(cpu);
      case 0b110001: return aarch64_simd_fmaxnmp_fminnmp(cpu);
      case 0b110101:
        // The last bit of top is bit 23, which separates operations with the same opcode: clear
        // means FADDP, set means FABD, which halts.
        if (top != 0b1011100) aarch64_halt_unimplemented(cpu);
        return aarch64_simd_faddp(cpu);
      case 0b110111:
        if (top != 0b1011100) aarch64_halt_unimplemented(cpu);
        return aarch64_simd_fmul(cpu);
      case 0b111110:
        if (top != 0b1011101) aarch64_halt_unimplemented(cpu);
        // The opcode field runs from bit 16 down to bit 12, so FNEG (01111) and FSQRT (11111) look
        // alike in bits 15:10 and differ in bit 16.
        if (aarch64_bits(w, 20, 16) == 0b00000 && aarch64_bits(w, 21, 10) == 0b100000111110) return aarch64_simd_fneg(cpu);
        if (aarch64_bits(w, 20, 16) == 0b00001 && aarch64_bits(w, 21, 10) == 0b100001111110) return aarch64_simd_fsqrt(cpu);
        aarch64_halt_unimplemented(cpu);
      case 0b111111:
        if (top != 0b1011100) aarch64_halt_unimplemented(cpu);
        return aarch64_simd_fdiv(cpu);
      default: break;
    }
  }
  // The pattern wants bit 30 set, so a 64-bit EXT does not enter; it matches nothing below either
  // and halts. INS (element) has the same top bits as the 128-bit EXT, and bit 10 tells them
  // apart.
  if (aarch64_bits(w, 31, 21) == 0b01101110000) {
    if (aarch64_bit(w, 15)) aarch64_halt_unimplemented(cpu);
    return aarch64_bit(w, 10) ? aarch64_simd_ins_element(cpu) : aarch64_simd_ext(cpu);
  }
  if (aarch64_bits(w, 21, 10) == 0b100000101110) return aarch64_simd_neg(cpu);
  if (op == 0b110000) return aarch64_simd_mull(cpu);
  aarch64_halt_unimplemented(cpu);
}

// The U = 1 shift-by-immediate and by-element group (bits 29:24 = 101111).
void exec_simd_imm_elem_u1(processor_state *cpu) {
  switch (aarch64_bits(word(cpu), 15, 10)) {
    case 0b000001: return aarch64_simd_shr(cpu);
    // The two values differ in bit 11, which is part of the element index and not of the opcode.
    case 0b010000: case 0b010010: return aarch64_simd_mls_element(cpu);
    case 0b101001: return aarch64_simd_shll(cpu);
    default: aarch64_halt_unimplemented(cpu);
  }
}

}  // namespace

void aarch64_exec_simd(processor_state *cpu) {
  std::uint32_t w = word(cpu);
  unsigned group = aarch64_bits(w, 29, 24);
  // ORR with the same register as both sources is MOV. If it were not caught here, opcode 0b000111
  // in the U = 0 group would send it to aarch64_simd_logic.
  if (aarch64_bits(w, 15, 10) == 0b000111 && aarch64_bits(w, 20, 16) == aarch64_bits(w, 9, 5) && !aarch64_bit(w, 31) &&
      !aarch64_bit(w, 29) && aarch64_bits(w, 28, 21) == 0b01110101)
    return aarch64_simd_mov(cpu);
  // Both immediate moves must be tested before the switch. They lie in the shift-by-immediate
  // space with bits 22:19 zero, and MOVI with cmode 0000 has 0b000001 in bits 15:10, which
  // aarch64_exec_simd_imm_elem_u0 would take for a right shift.
  if (aarch64_bits(w, 29, 19) == 0b00111100000) return aarch64_simd_movi(cpu);
  if (aarch64_bits(w, 29, 19) == 0b10111100000) return aarch64_simd_mvni(cpu);
  if (aarch64_bits(w, 29, 20) == 0b0011100000 && aarch64_bits(w, 15, 10) == 0b000011) return aarch64_simd_dup_general(cpu);
  switch (group) {
    case 0b001110: return aarch64_exec_simd_vector_u0(cpu);
    case 0b001111: return aarch64_exec_simd_imm_elem_u0(cpu);
    case 0b101110: return exec_simd_vector_u1(cpu);
    case 0b101111: return exec_simd_imm_elem_u1(cpu);
    default: aarch64_halt_unimplemented(cpu);
  }
}

void aarch64_exec_simd_vector_u0(processor_state *cpu) {
  std::uint32_t w = word(cpu);
  // The header declares this dispatcher, so it checks the group itself and does not rely on having
  // been reached through aarch64_exec_simd.
  if (aarch64_bits(w, 29, 24) != 0b001110) aarch64_halt_unimplemented(cpu);
  unsigned op = aarch64_bits(w, 15, 10);
  unsigned rm = aarch64_bits(w, 20, 16);
  // Each case in this block returns or halts, so the tests after it can take bit 21 to be clear.
  if (aarch64_bit(w, 21)) {
    if (compare_group_opcode(op)) return aarch64_exec_simd_compare(cpu);
    switch (op) {
      case 0b000010:
        if (aarch64_bits(w, 21, 10) != 0b100000000010) aarch64_halt_unimplemented(cpu);
        return aarch64_simd_rev(cpu, 8);
      case 0b000110:
        if (aarch64_bits(w, 21, 10) != 0b100000000110) aarch64_halt_unimplemented(cpu);
        return aarch64_simd_rev(cpu, 2);
      case 0b000111: return aarch64_simd_logic(cpu);
      case 0b001000: return aarch64_simd_subl(cpu);
      case 0b001010: return aarch64_simd_xtn(cpu);
      case 0b010001: return aarch64_simd_shl_register(cpu);
      case 0b010110:
        if (aarch64_bits(w, 21, 10) != 0b100000010110) aarch64_halt_unimplemented(cpu);
        return aarch64_simd_cnt(cpu);
      case 0b011001: return aarch64_simd_max(cpu);
      case 0b011011: return aarch64_simd_min(cpu);
      case 0b011110:
        if (rm != 0b00001 || aarch64_bit(w, 31) || aarch64_bits(w, 29, 23) != 0b0011100 ||
            aarch64_bits(w, 21, 10) != 0b100001011110)
          aarch64_halt_unimplemented(cpu);
        return aarch64_simd_fcvtl(cpu);
      case 0b100001: return aarch64_simd_add(cpu);
      case 0b100101: return aarch64_simd_mla(cpu);
      case 0b100111: return aarch64_simd_mul(cpu);
      case 0b101110:
        if (rm == 0b10001) return aarch64_simd_addv(cpu);
        if (rm == 0b00000) return aarch64_simd_abs(cpu);
        if (rm == 0b00001 && !aarch64_bit(w, 31) && aarch64_bits(w, 29, 23) == 0b0011101 &&
            aarch64_bits(w, 21, 10) == 0b100001101110)
          return aarch64_simd_fcvtzs(cpu);
        aarch64_halt_unimplemented(cpu);
      case 0b101111: return aarch64_simd_addp(cpu);
      case 0b110000: return aarch64_simd_mull(cpu);
      case 0b110001: case 0b111011: return aarch64_simd_fmaxnm_fminnm(cpu);
      case 0b110011:
        // With bit 23 set this opcode is FMLS, which halts. FADD and FSUB differ in the same bit,
        // but there one handler takes both.
        if (aarch64_bits(w, 29, 23) != 0b0011100) aarch64_halt_unimplemented(cpu);
        return aarch64_simd_fmla(cpu);
      case 0b110101: return aarch64_simd_fadd_fsub(cpu);
      case 0b111110:
        if (aarch64_bits(w, 29, 23) != 0b0011101 || aarch64_bits(w, 21, 10) != 0b100000111110) aarch64_halt_unimplemented(cpu);
        return aarch64_simd_fabs(cpu);
      default: aarch64_halt_unimplemented(cpu);
    }
  }
  // Bit 14 picks the first or second form of a permute and is left to the handler: UZP1 (0b000110)
  // and UZP2 (0b010110) both give 0b0110 in bits 13:10. Byte permutes have size 00 and are matched
  // in the last switch, beside table lookups and lane copies.
  if (aarch64_bits(w, 23, 22) != 0) {
    switch (aarch64_bits(w, 13, 10)) {
      case 0b0110: return aarch64_simd_uzp(cpu);
      case 0b1110: return aarch64_simd_zip(cpu);
      case 0b1010: return aarch64_simd_trn(cpu);
      default: aarch64_halt_unimplemented(cpu);
    }
  }
  // Must precede the switch, whose INS and UMOV cases would also match. Zero in bits 17:16 means a
  // word or doubleword lane; byte and halfword lanes have one of those bits set and go on to the
  // switch.
  if (aarch64_bit(w, 30) && aarch64_bits(w, 17, 14) == 0 && aarch64_bits(w, 12, 10) == 0b111)
    return aarch64_simd_ins_umov_wide(cpu);
  switch (op) {
    // Bits 14:13 hold the number of table registers less one, so 0b011000 is a TBL over four
    // registers. TBX sets bit 12 and halts.
    case 0b000000: case 0b001000: case 0b010000: case 0b011000: return aarch64_simd_tbl(cpu);
    case 0b000001: return aarch64_simd_dup_element(cpu);
    case 0b000011: return aarch64_simd_dup_general(cpu);
    case 0b000110: case 0b010110: return aarch64_simd_uzp(cpu);
    case 0b000111: return aarch64_simd_ins_general(cpu);
    case 0b001010: return aarch64_simd_trn(cpu);
    case 0b001011: return aarch64_simd_smov(cpu);
    case 0b001110: case 0b011110: return aarch64_simd_zip(cpu);
    case 0b001111: return aarch64_simd_umov(cpu);
    default: aarch64_halt_unimplemented(cpu);
  }
}

void aarch64_exec_simd_imm_elem_u0(processor_state *cpu) {
  std::uint32_t w = word(cpu);
  unsigned op = aarch64_bits(w, 15, 10);
  // Bit 23 is also the upper size bit of the by-element multiplies, so MUL appears on both sides:
  // word elements (size 10) match inside this branch, halfword elements (size 01) in the switch
  // below.
  if (aarch64_bit(w, 23)) {
    if (op == 0b000100 || op == 0b000110) {
      if (aarch64_bits(w, 29, 23) != 0b0011111 || aarch64_bits(w, 15, 12) != 0b0001 || aarch64_bit(w, 10))
        aarch64_halt_unimplemented(cpu);
      return aarch64_simd_fmla_element(cpu);
    }
    if (op == 0b100000 || op == 0b100010) return aarch64_simd_mul_element(cpu);
    aarch64_halt_unimplemented(cpu);
  }
  switch (op) {
    case 0b000001: return aarch64_simd_shr(cpu);
    case 0b010101: return aarch64_simd_shl(cpu);
    case 0b101001: return aarch64_simd_shll(cpu);
    case 0b100000: case 0b100010: return aarch64_simd_mul_element(cpu);
    default: aarch64_halt_unimplemented(cpu);
  }
}

void aarch64_exec_simd_compare(processor_state *cpu) {
  std::uint32_t w = word(cpu);
  if (aarch64_bits(w, 28, 24) != 0b01110 || !aarch64_bit(w, 21)) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  unsigned b11 = aarch64_bit(w, 11), b10 = aarch64_bit(w, 10), b14 = aarch64_bit(w, 14);
  bool rm_zero = aarch64_bits(w, 20, 16) == 0;
  // FCMGT against zero and FMAXNMV share 0b110010, where bits 11 and 14 are set: Rm 00000 gives
  // floating, and the 10000 of FMAXNMV gives other. In 0b111001 bit 11 is clear and bits 10 and 14
  // are set, so it is floating whatever Rm holds, since Rm names a source register there.
  enum { integer, floating, other } path;
  if (b11) path = !b14 ? integer : rm_zero ? floating : other;
  else if (b10) path = !b14 ? integer : floating;
  else path = !rm_zero ? other : !b14 ? integer : floating;

  unsigned op = aarch64_bits(w, 15, 10);
  if (path == integer) {
    aarch64_simd_integer_compare(cpu);
    return;
  }
  if (path == floating) {
    aarch64_simd_fp_compare(cpu);
    return;
  }
  if (op == 0b101010) return aarch64_simd_maxv_minv(cpu);
  if (op == 0b110010 || op == 0b111110) return aarch64_simd_fmaxnmv_fminnmv(cpu);
  // U is part of the first pattern, so SCVTF passes and UCVTF, the same encoding with U set,
  // halts.
  if (aarch64_bits(w, 29, 23) == 0b0011100 && aarch64_bits(w, 21, 10) == 0b100001110110) return aarch64_simd_scvtf(cpu);
  aarch64_halt_unimplemented(cpu);
}
