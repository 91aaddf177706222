// Loads and stores: exclusives, literals, register pairs and the single-register addressing forms of the A64 load/store class.
#include "sim/aarch64/aarch64-internal.h"
#include "sim/aarch64/aarch64-load-store-forms.h"
#include "sim/aarch64/aarch64-simd-lanes.h"

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using s64 = std::int64_t;

// Executes A64 loads and stores by splitting the class on bits 29:28, turning the encoding into an
// access (what kind of transfer, how many bytes) and working out an address for it. The addressing
// handlers differ mainly in how they form that address and in which encodings they refuse; most
// then hand over to perform, which moves the data between memory and a register. Register 31 means
// the stack pointer when it is a base and the zero register when it is general data or an index.
// Base write-back comes after the transfer. The two register-extension functions at the end are
// separate helpers and touch no memory.
inline unsigned rt(u32 w) { return aarch64_bits(w, 4, 0); }
inline unsigned rn(u32 w) { return aarch64_bits(w, 9, 5); }
inline unsigned rt2(u32 w) { return aarch64_bits(w, 14, 10); }
inline unsigned rm(u32 w) { return aarch64_bits(w, 20, 16); }

inline u64 base_of(processor_state *cpu, u32 w) { return aarch64_gpr_read_u64(cpu, rn(w), AARCH64_R31_IS_SP); }
inline void write_back(processor_state *cpu, u32 w, u64 address) {
  aarch64_gpr_write(cpu, rn(w), AARCH64_R31_IS_SP, address);
}

using transfer = aarch64_transfer;
using access = aarch64_access;

// ---- The transfers ----------------------------------------------------------------------

u64 load_unsigned(processor_state *cpu, u64 address, unsigned size) {
  // Sizes are 1, 2, 4 or 8, with 8 as the default. Narrow values are zero-extended by the
  // conversion to the 64-bit return type.
  switch (size) {
    case 1: return aarch64_mem_read_u8(cpu, address);
    case 2: return aarch64_mem_read_u16(cpu, address);
    case 4: return aarch64_mem_read_u32(cpu, address);
    default: return aarch64_mem_read_u64(cpu, address);
  }
}

// The default is 4 bytes, the widest size that the access tables pair with sign extension. A byte
// 0x80 comes back as -128, where load_unsigned gives 128.
s64 load_signed(processor_state *cpu, u64 address, unsigned size) {
  switch (size) {
    case 1: return aarch64_mem_read_s8(cpu, address);
    case 2: return aarch64_mem_read_s16(cpu, address);
    default: return aarch64_mem_read_s32(cpu, address);
  }
}

// Stores the low bytes of the register value; the casts drop the rest.
void store_unsigned(processor_state *cpu, u64 address, unsigned size, u64 value) {
  switch (size) {
    case 1: aarch64_mem_write_u8(cpu, address, static_cast<std::uint8_t>(value)); break;
    case 2: aarch64_mem_write_u16(cpu, address, static_cast<std::uint16_t>(value)); break;
    case 4: aarch64_mem_write_u32(cpu, address, static_cast<u32>(value)); break;
    default: aarch64_mem_write_u64(cpu, address, value); break;
  }
}

// A scalar load into a SIMD&FP register writes the element and clears the rest of the 128-bit register, as
// the architecture does; compiled code relies on the zeroed upper lanes. The memory is read first, so that a
// load that faults leaves the register as it was.
void load_vector(processor_state *cpu, unsigned reg, u64 address, unsigned size) {
  switch (size) {
    case 1: {
      const std::uint8_t v = aarch64_mem_read_u8(cpu, address);
      aarch64_clear_above(cpu, reg, size);
      aarch64_vec_write_u8(cpu, reg, 0, v);
      break;
    }
    case 2: {
      const std::uint16_t v = aarch64_mem_read_u16(cpu, address);
      aarch64_clear_above(cpu, reg, size);
      aarch64_vec_write_u16(cpu, reg, 0, v);
      break;
    }
    case 4: {
      const u32 v = aarch64_mem_read_u32(cpu, address);
      aarch64_clear_above(cpu, reg, size);
      aarch64_vec_write_u32(cpu, reg, 0, v);
      break;
    }
    case 8: {
      const u64 v = aarch64_mem_read_u64(cpu, address);
      aarch64_clear_above(cpu, reg, size);
      aarch64_vec_write_u64(cpu, reg, 0, v);
      break;
    }
    // A 16-byte load replaces the whole register, so there is nothing above it to clear.
    default: {
      u64 q[2];
      aarch64_mem_read_128(cpu, address, q);
      aarch64_fp_write_128(cpu, reg, q);
    }
  }
}

// Stores take the lowest element of the register, or both 64-bit halves for 16 bytes, and leave
// the register unchanged.
void store_vector(processor_state *cpu, unsigned reg, u64 address, unsigned size) {
  switch (size) {
    case 1: aarch64_mem_write_u8(cpu, address, aarch64_vec_read_u8(cpu, reg, 0)); break;
    case 2: aarch64_mem_write_u16(cpu, address, aarch64_vec_read_u16(cpu, reg, 0)); break;
    case 4: aarch64_mem_write_u32(cpu, address, aarch64_vec_read_u32(cpu, reg, 0)); break;
    case 8: aarch64_mem_write_u64(cpu, address, aarch64_vec_read_u64(cpu, reg, 0)); break;
    default: {
      u64 q[2];
      aarch64_fp_read_128(cpu, reg, q);
      aarch64_mem_write_128(cpu, address, q);
    }
  }
}

// LDP of SIMD&FP registers: both elements are read before either register is written.
void load_vector_pair(processor_state *cpu, unsigned size, unsigned first, unsigned second, u64 address) {
  // The two registers are distinct, as load_store_pair refuses a load pair that names one register
  // twice.
  if (size == 16) {
    u64 q1[2], q2[2];
    aarch64_mem_read_128(cpu, address, q1);
    aarch64_mem_read_128(cpu, address + 16, q2);
    aarch64_fp_write_128(cpu, first, q1);
    aarch64_fp_write_128(cpu, second, q2);
    return;
  }
  // Only sizes 4 and 8 remain here. A 4-byte element is widened to 64 bits so that one lambda
  // serves both, and the write below narrows it again.
  const auto read = [&](u64 a) { return size == 8 ? aarch64_mem_read_u64(cpu, a) : aarch64_mem_read_u32(cpu, a); };
  const u64 v1 = read(address), v2 = read(address + size);
  const auto write = [&](unsigned reg, u64 value) {
    aarch64_clear_above(cpu, reg, size);
    if (size == 8)
      aarch64_vec_write_u64(cpu, reg, 0, value);
    else
      aarch64_vec_write_u32(cpu, reg, 0, static_cast<u32>(value));
  };
  write(first, v1);
  write(second, v2);
}

// Expects an address that is already final and does no write-back. For general transfers register
// 31 is the zero register, so a store writes zero and a loaded value is dropped.
void perform(processor_state *cpu, access a, unsigned reg, u64 address) {
  switch (a.kind) {
    case transfer::store:
      store_unsigned(cpu, address, a.size, aarch64_gpr_read_u64(cpu, reg, AARCH64_R31_IS_ZR));
      break;
    case transfer::load_zero:
      if (a.size == 8)
        aarch64_gpr_write(cpu, reg, AARCH64_R31_IS_ZR, load_unsigned(cpu, address, 8));
      else
        aarch64_gpr_write_u32(cpu, reg, AARCH64_R31_IS_ZR, static_cast<u32>(load_unsigned(cpu, address, a.size)));
      break;
    // The two signed kinds differ in the upper half of the register. A loaded byte 0x80 becomes
    // 0x00000000FFFFFF80 here and 0xFFFFFFFFFFFFFF80 in the 64-bit case.
    case transfer::load_sx32:
      aarch64_gpr_write_s32(cpu, reg, AARCH64_R31_IS_ZR, static_cast<std::int32_t>(load_signed(cpu, address, a.size)));
      break;
    case transfer::load_sx64:
      aarch64_gpr_write_s64(cpu, reg, AARCH64_R31_IS_ZR, load_signed(cpu, address, a.size));
      break;
    case transfer::store_vec: store_vector(cpu, reg, address, a.size); break;
    case transfer::load_vec: load_vector(cpu, reg, address, a.size); break;
    case transfer::prefetch: break;
    case transfer::refused: aarch64_halt_unallocated(cpu);
  }
}

inline bool is_load(access a) { return aarch64_is_load(a); }
inline bool is_vector(access a) { return aarch64_is_vector(a); }

// ---- Exclusive and acquire/release ---------------------------------------------------------

// Only bits 22:21 are decoded: with no exclusive monitor every
// store-exclusive succeeds, and acquire/release ordering needs nothing on a
// single in-order processor.
void load_store_exclusive(processor_state *cpu, u32 w) {
  // The size field is the log2 of the byte count, so 00 to 11 give 1, 2, 4 and 8 bytes.
  const unsigned size = 1u << aarch64_bits(w, 31, 30);
  switch (aarch64_bits(w, 22, 21)) {
    case 0b00:
      aarch64_decode_trace(cpu);
      store_unsigned(cpu, base_of(cpu, w), size, aarch64_gpr_read_u64(cpu, rt(w), AARCH64_R31_IS_ZR));
      // Bits 20:16 name the status register of a store-exclusive, and 0 reports success. The
      // store-release forms have no status and carry 31 there, so this write falls on the zero
      // register.
      aarch64_gpr_write_u32(cpu, rm(w), AARCH64_R31_IS_ZR, 0);
      return;
    case 0b10:
      aarch64_decode_trace(cpu);
      perform(cpu, {transfer::load_zero, static_cast<unsigned char>(size)}, rt(w), base_of(cpu, w));
      return;
    default: aarch64_halt_unimplemented(cpu);
  }
}

// ---- Literal loads ------------------------------------------------------------------------

void load_literal(processor_state *cpu, u32 w) {
  const access a = aarch64_literal_access(w);
  if (a.kind == transfer::refused) aarch64_halt_unallocated(cpu);
  // The 19-bit offset counts words relative to this instruction. A field of 0x7FFFF is -1 and
  // gives PC - 4, the unsigned addition wrapping to go backwards.
  const u64 address = aarch64_pc_read(cpu) + static_cast<u64>(aarch64_sign_extend(aarch64_bits(w, 23, 5), 19) * 4);
  aarch64_decode_trace(cpu);
  perform(cpu, a, rt(w), address);
}

// ---- Register pairs -----------------------------------------------------------------------

void load_store_pair(processor_state *cpu, u32 w) {
  const access a = aarch64_pair_access(w);
  const unsigned mode = aarch64_bits(w, 24, 23);  // 01 post-index, 10 signed offset, 11 pre-index
  if (a.kind == transfer::refused || mode == 0) aarch64_halt_unallocated(cpu);
  const bool writeback = mode != 0b10;
  // Loading two values into one register has no defined result, so the encoding is refused for
  // general and vector registers alike.
  if (is_load(a) && rt(w) == rt2(w)) aarch64_halt_unallocated(cpu);
  // With write-back, a stored register that is also the base would be both data and updated
  // address. Number 31 is exempt because it is the stack pointer as base but the zero register as
  // data, and vector stores are exempt because their data lives in another register file.
  if (a.kind == transfer::store && writeback && rn(w) != 31 && (rn(w) == rt(w) || rn(w) == rt2(w)))
    aarch64_halt_unallocated(cpu);
  const u64 base = base_of(cpu, w);
  // The 7-bit offset counts elements. For a pre-indexed store of X registers with the field 0x7E,
  // which is -2, the offset is -16: the first register goes to base - 16, the second to base - 8,
  // and the base becomes base - 16.
  const u64 offset = static_cast<u64>(aarch64_sign_extend(aarch64_bits(w, 21, 15), 7) * a.size);
  const u64 address = mode == 0b01 ? base : base + offset;
  aarch64_decode_trace(cpu);
  if (a.kind == transfer::load_vec) {
    load_vector_pair(cpu, a.size, rt(w), rt2(w), address);
  } else {
    perform(cpu, a, rt(w), address);
    perform(cpu, a, rt2(w), address + a.size);
  }
  // Both write-back modes store the same sum; post-index only differs in having used the old base
  // for the access. Coming last, the update does not happen when a transfer faults.
  if (writeback) write_back(cpu, w, base + offset);
}

// ---- Single registers ---------------------------------------------------------------------------------------

inline bool small_vector(access a) { return aarch64_is_small_vector(a); }

// The 12-bit offset is unsigned and counts elements, so a field of 3 with 8-byte data means 24
// bytes, and the largest reach is 4095 * 8 = 32760.
void load_store_unsigned_offset(processor_state *cpu, u32 w, access a) {
  const u64 address = base_of(cpu, w) + u64{aarch64_bits(w, 21, 10)} * a.size;
  aarch64_decode_trace(cpu);
  perform(cpu, a, rt(w), address);
}

void load_store_unscaled(processor_state *cpu, u32 w, access a) {
  if (a.kind == transfer::prefetch || small_vector(a)) aarch64_halt_unimplemented(cpu);
  // This offset counts bytes whatever the access size, from -256 to 255, which allows negative and
  // unaligned displacements.
  const u64 address = base_of(cpu, w) + static_cast<u64>(aarch64_sign_extend(aarch64_bits(w, 20, 12), 9));
  aarch64_decode_trace(cpu);
  perform(cpu, a, rt(w), address);
}

void load_store_writeback(processor_state *cpu, u32 w, access a) {
  if (a.kind == transfer::prefetch) aarch64_halt_unallocated(cpu);
  if (small_vector(a)) aarch64_halt_unimplemented(cpu);
  // Refuses a general transfer whose data register is also the base being updated, for loads as
  // well as stores. Number 31 and vector registers are exempt, as they do not name the base
  // register.
  if (!is_vector(a) && rn(w) == rt(w) && rn(w) != 31) aarch64_halt_unallocated(cpu);
  const u64 base = base_of(cpu, w);
  const u64 offset = static_cast<u64>(aarch64_sign_extend(aarch64_bits(w, 20, 12), 9));
  // Only modes 01 and 11 get here, so bit 11 alone separates post-index from pre-index.
  const bool pre_index = aarch64_bit(w, 11);
  aarch64_decode_trace(cpu);
  perform(cpu, a, rt(w), pre_index ? base + offset : base);
  write_back(cpu, w, base + offset);
}

void load_store_register_offset(processor_state *cpu, u32 w, access a) {
  const unsigned option = aarch64_bits(w, 15, 13);
  // Bit 1 of the option must be set, which leaves the 32-bit extensions 010 and 110 and the full
  // 64-bit index 011 and 111.
  if (!(option & 2)) aarch64_halt_unallocated(cpu);
  if (small_vector(a) && a.kind == transfer::load_vec) aarch64_halt_unimplemented(cpu);
  u64 index = aarch64_gpr_read_u64(cpu, rm(w), AARCH64_R31_IS_ZR);
  // Extension has to precede the shift. With a W index of 0xFFFFFFFF, 8-byte data and the shift
  // on, option 110 gives -1 * 8, so base - 8, while option 010 gives base + 0x7FFFFFFF8.
  if (option == 0b010) index = static_cast<u32>(index);
  else if (option == 0b110) index = static_cast<u64>(static_cast<s64>(static_cast<std::int32_t>(index)));
  if (aarch64_bit(w, 12)) index <<= aarch64_size_shift(a.size);
  const u64 address = base_of(cpu, w) + index;
  aarch64_decode_trace(cpu);
  perform(cpu, a, rt(w), address);
}

void load_store_single(processor_state *cpu, u32 w) {
  const access a = aarch64_single_access(w);
  if (a.kind == transfer::refused) aarch64_halt_unallocated(cpu);
  // Must be tested first, since in this form bits 21:10 hold the offset and the tests below would
  // read parts of it as a mode.
  if (aarch64_bit(w, 24)) {
    load_store_unsigned_offset(cpu, w, a);
    return;
  }
  const unsigned mode = aarch64_bits(w, 11, 10);
  if (!aarch64_bit(w, 21)) {
    if (mode == 0b00) return load_store_unscaled(cpu, w, a);
    if (mode == 0b01 || mode == 0b11) return load_store_writeback(cpu, w, a);
  } else if (mode == 0b10) {
    return load_store_register_offset(cpu, w, a);
  }
  // The unprivileged forms and the atomic memory operations.
  aarch64_halt_unimplemented(cpu);
}

}  // namespace

// Bit 26 tells vector from general registers. It matters here only for the 00 group; the other
// groups pass it to the access tables, which choose the row by it.
void aarch64_exec_load_store(processor_state *cpu) {
  const u32 w = aarch64_instruction(cpu);
  switch (aarch64_bits(w, 29, 28)) {
    case 0b00:
      if (aarch64_bit(w, 26))
        aarch64_exec_simd_structures(cpu);
      else
        load_store_exclusive(cpu, w);
      return;
    case 0b01: load_literal(cpu, w); return;
    case 0b10: load_store_pair(cpu, w); return;
    default: load_store_single(cpu, w); return;
  }
}

// Only the byte and halfword types change anything, as the value read is already 32 bits wide.
// Type 4 turns 0x80 into 0xFFFFFF80, and type 0 leaves it 0x80.
std::uint32_t aarch64_extend_register_32(processor_state *cpu, unsigned reg, unsigned extend_type) {
  const u32 v = aarch64_gpr_read_u32(cpu, reg, AARCH64_R31_IS_ZR);
  switch (extend_type & 7) {
    case 0: return v & 0xff;
    case 1: return v & 0xffff;
    case 4: return static_cast<u32>(static_cast<std::int32_t>(static_cast<std::int8_t>(v)));
    case 5: return static_cast<u32>(static_cast<std::int32_t>(static_cast<std::int16_t>(v)));
    default: return v;  // UXTW, UXTX, SXTW, SXTX
  }
}

// Unlike the 32-bit version, the word types matter here. With 0xFFFFFFFF in the low half, type 2
// yields 0x00000000FFFFFFFF and type 6 yields all ones, whatever the upper half held.
std::uint64_t aarch64_extend_register_64(processor_state *cpu, unsigned reg, unsigned extend_type) {
  const u64 v = aarch64_gpr_read_u64(cpu, reg, AARCH64_R31_IS_ZR);
  switch (extend_type & 7) {
    case 0: return v & 0xff;
    case 1: return v & 0xffff;
    case 2: return v & 0xffffffff;
    case 4: return static_cast<u64>(s64{static_cast<std::int8_t>(v)});
    case 5: return static_cast<u64>(s64{static_cast<std::int16_t>(v)});
    case 6: return static_cast<u64>(s64{static_cast<std::int32_t>(v)});
    default: return v;  // UXTX, SXTX
  }
}
