// Data processing with immediate operands: PC-relative addresses, add/subtract, logical masks, move-wide, bitfield moves and extract.
#include "sim/aarch64/aarch64-internal.h"

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// Register numbers are five bits, so these return 0 to 31. What 31 means is not settled here: each
// access passes AARCH64_R31_IS_ZR or AARCH64_R31_IS_SP.
inline unsigned rd(u32 w) { return aarch64_bits(w, 4, 0); }
inline unsigned rn(u32 w) { return aarch64_bits(w, 9, 5); }

// ADR and ADRP: a signed 21-bit immediate from immhi:immlo, relative to this instruction.
void pc_relative(processor_state *cpu, u32 w) {
  // The low two bits come from bits 30:29 and the upper nineteen from bits 23:5, which puts the
  // sign in bit 20. Fields of all ones join to 0x1fffff, which extends to -1.
  const std::int64_t imm = aarch64_sign_extend((aarch64_bits(w, 23, 5) << 2) | aarch64_bits(w, 30, 29), 21);
  const u64 pc = aarch64_pc_read(cpu);
  aarch64_decode_trace(cpu);
  // ADRP drops the low twelve bits of the pc and counts in 4 KiB pages: pc 0x12345 with immediate
  // 2 gives 0x12000 + 0x2000 = 0x14000. Negative offsets work through unsigned wraparound.
  if (aarch64_bit(w, 31))
    aarch64_gpr_write(cpu, rd(w), AARCH64_R31_IS_ZR, (pc & ~u64{0xfff}) + static_cast<u64>(imm) * 4096);
  else
    aarch64_gpr_write(cpu, rd(w), AARCH64_R31_IS_ZR, pc + static_cast<u64>(imm));
}

void add_sub_immediate(processor_state *cpu, u32 w) {
  // Rows 2 and 3 of GROUPS both lead here; bit 23 tells them apart, and row 3 is halted as
  // unallocated.
  if (aarch64_bit(w, 23)) aarch64_halt_unallocated(cpu);
  // Bit 22 scales the twelve-bit field by 4096, so field 5 becomes 0x5000. The largest value,
  // 0xfff000, still fits the 32-bit form.
  const u64 imm = u64{aarch64_bits(w, 21, 10)} << (aarch64_bit(w, 22) ? 12 : 0);
  const bool is_64 = aarch64_bit(w, 31), subtract = aarch64_bit(w, 30), set_flags = aarch64_bit(w, 29);
  // Rn is SP in every form; Rd is SP only when the flags are left alone.
  const aarch64_r31 dest = set_flags ? AARCH64_R31_IS_ZR : AARCH64_R31_IS_SP;
  aarch64_decode_trace(cpu);
  if (is_64) {
    const u64 a = aarch64_gpr_read_u64(cpu, rn(w), AARCH64_R31_IS_SP);
    const u64 result = subtract ? a - imm : a + imm;
    if (set_flags) subtract ? aarch64_set_flags_sub64(cpu, a, imm) : aarch64_set_flags_add64(cpu, a, imm);
    aarch64_gpr_write(cpu, rd(w), dest, result);
  } else {
    const u32 a = aarch64_gpr_read_u32(cpu, rn(w), AARCH64_R31_IS_SP);
    const u32 b = static_cast<u32>(imm);
    const u32 result = subtract ? a - b : a + b;
    if (set_flags) subtract ? aarch64_set_flags_sub32(cpu, a, b) : aarch64_set_flags_add32(cpu, a, b);
    aarch64_gpr_write_u32(cpu, rd(w), dest, result);
  }
}

void logical_immediate(processor_state *cpu, u32 w) {
  const bool is_64 = aarch64_bit(w, 31);
  const unsigned n = aarch64_bit(w, 22);
  if (!is_64 && n) aarch64_halt_unallocated(cpu);
  // The index is N:immr:imms, thirteen bits in all. A zero entry marks a reserved combination,
  // which is unambiguous because a bitmask immediate cannot encode zero.
  const u64 mask = aarch64_logical_immediates[aarch64_bits(w, 22, 10)];
  if (mask == 0) aarch64_halt_unallocated(cpu);
  const unsigned opc = aarch64_bits(w, 30, 29);
  // Both widths read 64 bits. AND, OR and XOR move nothing between bit positions, so cutting the
  // result to its low half later gives the right 32-bit answer.
  const u64 a = aarch64_gpr_read_u64(cpu, rn(w), AARCH64_R31_IS_ZR);
  u64 result = 0;
  switch (opc) {
    case 0: case 3: result = a & mask; break;  // AND, ANDS
    case 1: result = a | mask; break;          // ORR
    case 2: result = a ^ mask; break;          // EOR
  }
  aarch64_decode_trace(cpu);
  // ANDS to register 31 discards the result and keeps the flags, which is TST. The other three can
  // write the stack pointer.
  const aarch64_r31 dest = opc == 3 ? AARCH64_R31_IS_ZR : AARCH64_R31_IS_SP;
  if (is_64) {
    if (opc == 3) aarch64_set_flags_logical64(cpu, result);
    aarch64_gpr_write(cpu, rd(w), dest, result);
  } else {
    const u32 r32 = static_cast<u32>(result);
    if (opc == 3) aarch64_set_flags_logical32(cpu, r32);
    aarch64_gpr_write_u32(cpu, rd(w), dest, r32);
  }
}

void move_wide(processor_state *cpu, u32 w) {
  const bool is_64 = aarch64_bit(w, 31);
  const unsigned opc = aarch64_bits(w, 30, 29), hw = aarch64_bits(w, 22, 21);
  // hw of 2 or 3 would move the halfword by 32 or 48 bits, outside a 32-bit register.
  if ((!is_64 && (hw & 2)) || opc == 1) aarch64_halt_unallocated(cpu);
  const unsigned shift = 16 * hw;
  const u64 imm = u64{aarch64_bits(w, 20, 5)} << shift;
  aarch64_decode_trace(cpu);
  u64 value = 0;
  switch (opc) {
    case 0: value = ~imm; break;  // MOVN
    case 2: value = imm; break;   // MOVZ
    case 3:                       // MOVK keeps the other halfwords
      // MOVK reads its own destination, so the target halfword is cleared before the OR. With hw
      // 1, the immediate 0x1234 replaces only bits 31:16.
      value = (aarch64_gpr_read_u64(cpu, rd(w), AARCH64_R31_IS_ZR) & ~(u64{0xffff} << shift)) | imm;
      break;
  }
  if (is_64)
    aarch64_gpr_write(cpu, rd(w), AARCH64_R31_IS_ZR, value);
  else
    aarch64_gpr_write_u32(cpu, rd(w), AARCH64_R31_IS_ZR, static_cast<u32>(value));
}

// SBFM, BFM, UBFM: the source is shifted up so that bit imms lands at the
// top, then back down by (immr - imms + d - 1) mod d; the same shifts of an
// all-ones value give BFM the bits it replaces.
void bitfield(processor_state *cpu, u32 w) {
  const bool is_64 = aarch64_bit(w, 31);
  const unsigned n = aarch64_bit(w, 22), opc = aarch64_bits(w, 30, 29);
  const unsigned immr = aarch64_bits(w, 21, 16), imms = aarch64_bits(w, 15, 10);
  if (!is_64 && (n || immr >= 32 || imms >= 32)) aarch64_halt_unallocated(cpu);
  if (opc == 3) aarch64_halt_unallocated(cpu);
  const unsigned d = is_64 ? 64 : 32;
  const unsigned up = d - 1 - imms;
  // LSR by 4 on 64 bits has immr 4 and imms 63, giving up 0 and down 4. LSL by 4 has immr 60 and
  // imms 59, giving up 4 and down 64 % 64 = 0. When immr is below imms the unsigned difference
  // wraps, and adding d - 1 brings it back into range because imms is at most d - 1.
  const unsigned down = (immr - imms + d - 1) % d;
  aarch64_decode_trace(cpu);
  u64 result = 0;
  if (is_64) {
    const u64 src = aarch64_gpr_read_u64(cpu, rn(w), AARCH64_R31_IS_ZR);
    if (opc == 0) {
      // With the field's top bit now in bit 63, the arithmetic shift down fills the bits above the
      // field with its sign.
      result = static_cast<u64>(static_cast<std::int64_t>(src << up) >> down);
    } else {
      const u64 field = (src << up) >> down;
      if (opc == 2) {
        result = field;
      } else {
        // With immr 0 and imms 7 both shifts are 56, so the mask is 0xff and only the low byte of
        // Rd is replaced.
        const u64 mask = (~u64{0} << up) >> down;
        result = field | (aarch64_gpr_read_u64(cpu, rd(w), AARCH64_R31_IS_ZR) & ~mask);
      }
    }
    aarch64_gpr_write(cpu, rd(w), AARCH64_R31_IS_ZR, result);
  } else {
    const u32 src = aarch64_gpr_read_u32(cpu, rn(w), AARCH64_R31_IS_ZR);
    u32 r32 = 0;
    if (opc == 0) {
      r32 = static_cast<u32>(static_cast<std::int32_t>(src << up) >> down);
    } else {
      const u32 field = (src << up) >> down;
      if (opc == 2) {
        r32 = field;
      } else {
        const u32 mask = (~u32{0} << up) >> down;
        r32 = field | (aarch64_gpr_read_u32(cpu, rd(w), AARCH64_R31_IS_ZR) & ~mask);
      }
    }
    aarch64_gpr_write_u32(cpu, rd(w), AARCH64_R31_IS_ZR, r32);
  }
}

// Takes a register-wide window out of Rn:Rm, starting at bit lsb of Rm. Naming the same register
// twice makes it a rotate right.
void extract(processor_state *cpu, u32 w) {
  const bool is_64 = aarch64_bit(w, 31);
  const unsigned n = aarch64_bit(w, 22), op21 = aarch64_bits(w, 30, 29), lsb = aarch64_bits(w, 15, 10);
  const unsigned rm = aarch64_bits(w, 20, 16);
  if (is_64 != static_cast<bool>(n)) aarch64_halt_unallocated(cpu);
  if (!is_64) {
    if (lsb >= 32) aarch64_halt_unallocated(cpu);
    if (op21 == 1) aarch64_halt_unimplemented(cpu);
  }
  if (op21 != 0) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  if (is_64) {
    const u64 hi = aarch64_gpr_read_u64(cpu, rn(w), AARCH64_R31_IS_ZR);
    const u64 lo = aarch64_gpr_read_u64(cpu, rm, AARCH64_R31_IS_ZR);
    // With lsb 0 the other branch would shift hi by 64, which C++ leaves undefined.
    const u64 result = lsb == 0 ? lo : (lo >> lsb) | (hi << (64 - lsb));
    aarch64_gpr_write(cpu, rd(w), AARCH64_R31_IS_ZR, result);
  } else {
    // Joining both words in 64 bits needs no special case for lsb 0, as the shift stays between 0
    // and 31.
    const u64 joined = (u64{aarch64_gpr_read_u32(cpu, rn(w), AARCH64_R31_IS_ZR)} << 32) |
                       aarch64_gpr_read_u32(cpu, rm, AARCH64_R31_IS_ZR);
    aarch64_gpr_write_u32(cpu, rd(w), AARCH64_R31_IS_ZR, static_cast<u32>(joined >> lsb));
  }
}

using group_handler = void (*)(processor_state *, u32);

// One row per value of bits 25:23.
constexpr group_handler GROUPS[8] = {pc_relative,       pc_relative, add_sub_immediate, add_sub_immediate,
                                     logical_immediate, move_wide,   bitfield,          extract};

}  // namespace

// Three bits select among eight rows, so the index cannot leave the table. The handlers check the
// encoding and trace the instruction before they write a register.
void aarch64_exec_data_immediate(processor_state *cpu) {
  const u32 w = aarch64_instruction(cpu);
  GROUPS[aarch64_bits(w, 25, 23)](cpu, w);
}
