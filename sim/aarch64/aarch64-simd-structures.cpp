// Advanced SIMD structure loads and stores: LD1-LD4 and ST1-ST4, single lanes, replicating loads, post-index.
#include "sim/aarch64/aarch64-fpsimd-entry.h"
#include "sim/aarch64/aarch64-simd-lanes.h"

namespace {

// One element of `esize` bytes between memory and lane `lane` of register `reg`.
void load_element(processor_state *cpu, std::uint64_t address, unsigned reg, unsigned lane, unsigned esize) {
  switch (esize) {
    case 1: aarch64_vec_write_u8(cpu, reg, lane, aarch64_mem_read_u8(cpu, address)); break;
    case 2: aarch64_vec_write_u16(cpu, reg, lane, aarch64_mem_read_u16(cpu, address)); break;
    case 4: aarch64_vec_write_u32(cpu, reg, lane, aarch64_mem_read_u32(cpu, address)); break;
    // Size 8 takes the default. Only the named lane is written, so clearing or keeping the rest of
    // the register is up to the caller.
    default: aarch64_vec_write_u64(cpu, reg, lane, aarch64_mem_read_u64(cpu, address)); break;
  }
}

void store_element(processor_state *cpu, std::uint64_t address, unsigned reg, unsigned lane, unsigned esize) {
  switch (esize) {
    case 1: aarch64_mem_write_u8(cpu, address, aarch64_vec_read_u8(cpu, reg, lane)); break;
    case 2: aarch64_mem_write_u16(cpu, address, aarch64_vec_read_u16(cpu, reg, lane)); break;
    case 4: aarch64_mem_write_u32(cpu, address, aarch64_vec_read_u32(cpu, reg, lane)); break;
    default: aarch64_mem_write_u64(cpu, address, aarch64_vec_read_u64(cpu, reg, lane)); break;
  }
}

// Equal counts mean the registers are interleaved in memory; selem 1 with several registers means
// they are stored one after the other.
struct structure_shape {
  unsigned selem;      // elements per structure
  unsigned registers;  // registers transferred
};

// Multiple-structure opcodes (bits 15:12); selem 0 marks an unallocated opcode.
structure_shape multiple_shape(unsigned opcode) {
  // Opcodes 0b0000 and 0b0010 both move four registers, but the first interleaves them (LD4, ST4)
  // and the second does not (LD1, ST1).
  switch (opcode) {
    case 0b0000: return {4, 4};
    case 0b0010: return {1, 4};
    case 0b0100: return {3, 3};
    case 0b0110: return {1, 3};
    case 0b0111: return {1, 1};
    case 0b1000: return {2, 2};
    case 0b1010: return {1, 2};
    default: return {0, 0};
  }
}

// Walks the elements of a multiple-structure transfer in memory order.
template <typename Transfer>
void walk_multiple(std::uint64_t address, unsigned rt, structure_shape shape, unsigned esize, unsigned lanes, Transfer transfer) {
  if (shape.selem == shape.registers) {
    // Structures are the outer loop, so consecutive elements go to consecutive registers. With
    // three registers of 4-byte elements, lane 2 of the second register is element 2 * 3 + 1 = 7,
    // at byte offset 28. Register numbers wrap from 31 to 0.
    for (unsigned k = 0; k < lanes; ++k)
      for (unsigned s = 0; s < shape.selem; ++s)
        transfer(address + (k * shape.selem + s) * esize, (rt + s) & 31, k);
  } else {
    // Here a register is filled completely before the next begins: with 4 lanes of 4 bytes, lane 1
    // of the third register is element 9, at offset 36.
    for (unsigned r = 0; r < shape.registers; ++r)
      for (unsigned k = 0; k < lanes; ++k)
        transfer(address + (r * lanes + k) * esize, (rt + r) & 31, k);
  }
}

// Lane and element size of a single-structure form; false for a reserved encoding.
bool single_lane(std::uint32_t w, unsigned *esize, unsigned *lane) {
  // The lane number is put together from bit 30, bit 12 and the size field. Wider elements need
  // fewer index bits, so the bits of size left over select the width or must be zero.
  unsigned opcode = aarch64_bits(w, 15, 12), size = aarch64_bits(w, 11, 10);
  unsigned q = aarch64_bit(w, 30), s = aarch64_bit(w, 12);
  switch (opcode >> 2) {
    // All four bits are index: bit 30 set, bit 12 clear and size 0b11 give byte lane 11.
    case 0b00:
      *esize = 1;
      *lane = (q << 3) | (s << 2) | size;
      return true;
    case 0b01:
      if (size & 1) return false;
      *esize = 2;
      *lane = (q << 2) | (s << 1) | (size >> 1);
      return true;
    default:
      // With size 0 there are two index bits; bits 30 and 12 both set give 32-bit lane 3.
      if (size == 0b00) {
        *esize = 4;
        *lane = (q << 1) | s;
        return true;
      }
      // A 64-bit element has two possible lanes, so bit 12 is not needed as an index and must be
      // clear.
      if (size == 0b01 && !s) {
        *esize = 8;
        *lane = q;
        return true;
      }
      return false;
  }
}

// The immediate post-index amount: the number of bytes the instruction transfers.
std::uint64_t immediate_amount(processor_state *cpu, std::uint32_t w) {
  unsigned opcode = aarch64_bits(w, 15, 12), size = aarch64_bits(w, 11, 10);
  unsigned r = aarch64_bit(w, 21), q = aarch64_bit(w, 30);
  // Bit 24 clear means multiple structures, where the amount depends only on the register count: 8
  // bytes for each, doubled for 128-bit vectors. Three registers give 24 or 48.
  if (!aarch64_bit(w, 24)) {
    unsigned bytes;
    switch (opcode) {
      case 0b0000: case 0b0010: bytes = 32; break;
      case 0b0100: case 0b0110: bytes = 24; break;
      case 0b0111: bytes = 8; break;
      case 0b1000: case 0b1010: bytes = 16; break;
      default: aarch64_halt_unallocated(cpu);
    }
    return q ? bytes * 2 : bytes;
  }
  if (opcode <= 0b1011) {
    // Opcode bit 1 is the high bit and bit 21 the low bit of the count minus one: 1 and 0 give 3
    // registers, 1 and 1 give 4.
    unsigned selem = (((opcode >> 1) & 1) << 1 | r) + 1;
    switch (opcode >> 2) {
      case 0b00: return selem;
      case 0b01: return 2 * selem;
      default: return (size & 1) ? 8 * selem : 4 * selem;
    }
  }
  // Replicating loads read one element per register, so the amount is the count times the element
  // size: two registers of 4-byte elements advance the base by 8.
  if (opcode == 0b1100) return (r + 1u) << size;
  if (opcode == 0b1110) return (r + 3u) << size;
  aarch64_halt_unallocated(cpu);
}

}  // namespace

void aarch64_load_multiple_structures(processor_state *cpu, std::uint64_t address, unsigned selem, unsigned registers) {
  std::uint32_t w = aarch64_instruction(cpu);
  // The caller supplies the address and shape, while element size, vector width and first register
  // are taken again from the instruction word, so this must run while that instruction is current.
  unsigned esize = 1u << aarch64_bits(w, 11, 10);
  bool q = aarch64_bit(w, 30) != 0;
  unsigned lanes = (q ? 16 : 8) / esize, rt = aarch64_bits(w, 4, 0);
  walk_multiple(address, rt, {selem, registers}, esize, lanes,
                [&](std::uint64_t a, unsigned reg, unsigned lane) { load_element(cpu, a, reg, lane, esize); });
  // A 64-bit arrangement loads the low half of each register and clears the high half.
  if (!q)
    for (unsigned r = 0; r < registers; ++r) aarch64_clear_high(cpu, rt + r);
}

void aarch64_store_multiple_structures(processor_state *cpu, std::uint64_t address, unsigned selem, unsigned registers) {
  std::uint32_t w = aarch64_instruction(cpu);
  unsigned esize = 1u << aarch64_bits(w, 11, 10);
  // The lane count follows the vector width, so a 64-bit arrangement stores only the low 8 bytes
  // of each register.
  unsigned lanes = (aarch64_bit(w, 30) ? 16 : 8) / esize, rt = aarch64_bits(w, 4, 0);
  walk_multiple(address, rt, {selem, registers}, esize, lanes,
                [&](std::uint64_t a, unsigned reg, unsigned lane) { store_element(cpu, a, reg, lane, esize); });
}

void aarch64_exec_simd_structures(processor_state *cpu) {
  std::uint32_t w = aarch64_instruction(cpu);
  bool single = aarch64_bit(w, 24) != 0, load = aarch64_bit(w, 22) != 0;
  unsigned opcode = aarch64_bits(w, 15, 12), rt = aarch64_bits(w, 4, 0), rn = aarch64_bits(w, 9, 5);
  unsigned rm = aarch64_bits(w, 20, 16), r = aarch64_bit(w, 21);

  if (aarch64_bit(w, 31)) aarch64_halt_unimplemented(cpu);
  if (!single && r) aarch64_halt_unallocated(cpu);
  bool post_index = aarch64_bit(w, 23) != 0;
  // Register number 31 in a post-index form stands for the immediate amount. It is worked out
  // early because immediate_amount can itself refuse the opcode.
  std::uint64_t immediate = post_index && rm == 31 ? immediate_amount(cpu, w) : 0;
  // Without post-indexing the rm field has no meaning and must be zero.
  if (!post_index && rm != 0) aarch64_halt_unimplemented(cpu);

  // Every refusal comes before the write-back, which comes before the transfers.
  structure_shape shape{};
  unsigned esize = 0, lane = 0;
  if (!single) {
    shape = multiple_shape(opcode);
    // Rejecting the opcode here means a refused instruction has changed neither the base register
    // nor memory.
    if (shape.selem == 0) aarch64_halt_unallocated(cpu);
  } else if (opcode <= 0b1011) {
    if (!single_lane(w, &esize, &lane)) aarch64_halt_unallocated(cpu);
    // The count is worked out as in immediate_amount, and the two must agree or the write-back
    // would not match the bytes moved.
    shape.selem = (((opcode >> 1) & 1) << 1 | r) + 1;
  } else if (!load || opcode == 0b1101 || opcode == 0b1111) {
    aarch64_halt_unallocated(cpu);
  } else {
    shape.selem = (((opcode >> 1) & 1) << 1 | r) + 1;
    esize = 1u << aarch64_bits(w, 11, 10);
  }

  // The original base is kept in a local because the transfers below use the address from before
  // the write-back. Register 31 is the stack pointer as a base but the zero register as an offset.
  std::uint64_t base = aarch64_gpr_read_u64(cpu, rn, AARCH64_R31_IS_SP);
  if (post_index) {
    std::uint64_t amount = rm == 31 ? immediate : aarch64_gpr_read_u64(cpu, rm, AARCH64_R31_IS_ZR);
    aarch64_gpr_write(cpu, rn, AARCH64_R31_IS_SP, base + amount);
  }

  if (!single) {
    if (load) aarch64_load_multiple_structures(cpu, base, shape.selem, shape.registers);
    else aarch64_store_multiple_structures(cpu, base, shape.selem, shape.registers);
    return;
  }
  if (opcode <= 0b1011) {
    // A single-lane load changes one lane in each register and leaves the others alone, so there
    // is no clearing here even when bit 30 is clear.
    for (unsigned i = 0; i < shape.selem; ++i) {
      if (load) load_element(cpu, base + i * esize, (rt + i) & 31, lane, esize);
      else store_element(cpu, base + i * esize, (rt + i) & 31, lane, esize);
    }
    return;
  }
  // LD1R-LD4R: one element per register, copied into every lane.
  bool q = aarch64_bit(w, 30) != 0;
  unsigned lanes = (q ? 16 : 8) / esize;
  for (unsigned i = 0; i < shape.selem; ++i) {
    unsigned reg = (rt + i) & 31;
    std::uint64_t address = base + i * esize;
    // The element is read from memory once and then copied from v, so the number of memory reads
    // does not grow with the lane count.
    std::uint64_t v = esize == 1 ? aarch64_mem_read_u8(cpu, address)
                      : esize == 2 ? aarch64_mem_read_u16(cpu, address)
                      : esize == 4 ? aarch64_mem_read_u32(cpu, address)
                                   : aarch64_mem_read_u64(cpu, address);
    for (unsigned k = 0; k < lanes; ++k) {
      switch (esize) {
        case 1: aarch64_vec_write_u8(cpu, reg, k, static_cast<std::uint8_t>(v)); break;
        case 2: aarch64_vec_write_u16(cpu, reg, k, static_cast<std::uint16_t>(v)); break;
        case 4: aarch64_vec_write_u32(cpu, reg, k, static_cast<std::uint32_t>(v)); break;
        default: aarch64_vec_write_u64(cpu, reg, k, v); break;
      }
    }
    // With a 64-bit arrangement the loop filled only the low half, and the high half must read as
    // zero afterwards.
    if (!q) aarch64_clear_high(cpu, reg);
  }
}
