// Advanced SIMD element moves: copy, duplicate, insert, moves to general registers, permutes, table lookup, reversal, immediates.
#include "sim/aarch64/aarch64-simd.h"

namespace {

// Running this before anything else gives a handler the fields it needs to refuse a bad encoding
// before it changes a register.
inline aarch64_simd_fields fields(processor_state *cpu) { return aarch64_simd_decode_fields(aarch64_instruction(cpu)); }

// Element size in bytes and index named by imm5 (lowest set bit); size 0 when imm5 is x0000.
struct imm5_element {
  unsigned bytes;
  unsigned index;
};

// The tests run from bit 0 upward because the lowest set bit alone gives the size and the bits
// above it form the index. For imm5 = 0b10110, bit 0 is clear and bit 1 is set, so the result is 2
// bytes at index 0b101 = 5. When the low four bits are clear the size is 0, which callers must
// refuse before they go on to by_bytes.
imm5_element decode_imm5(unsigned imm5) {
  if (imm5 & 1) return {1, imm5 >> 1};
  if (imm5 & 2) return {2, imm5 >> 2};
  if (imm5 & 4) return {4, imm5 >> 3};
  if (imm5 & 8) return {8, imm5 >> 4};
  return {0, 0};
}

// Calls fn.template operator()<T>() for an element of `bytes` bytes.
template <typename Fn>
void by_bytes(unsigned bytes, Fn &&fn) {
  switch (bytes) {
    case 1: fn.template operator()<std::uint8_t>(); break;
    case 2: fn.template operator()<std::uint16_t>(); break;
    case 4: fn.template operator()<std::uint32_t>(); break;
    // Size 8 lands here, and so would any unexpected value, which is why callers rule out size 0
    // first.
    default: fn.template operator()<std::uint64_t>(); break;
  }
}

// Copies bytes between a byte array and a register view of 8 or 16 bytes.
void read_bytes(processor_state *cpu, unsigned reg, std::uint8_t out[16]) {
  // The mask lets aarch64_simd_tbl pass a register number past 31 and have it wrap round to
  // register 0.
  for (unsigned i = 0; i < 16; ++i) out[i] = aarch64_vec_read_u8(cpu, reg & 31, i);
}

}  // namespace

void aarch64_simd_mov(processor_state *cpu) {
  auto f = fields(cpu);
  // MOV is the encoding of ORR with the same register as both sources, so an ORR of two different
  // registers is refused here.
  if (aarch64_bits(f.w, 29, 21) != 0b001110101 || aarch64_bits(f.w, 15, 10) != 0b000111 || f.rm != f.rn)
    aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  // A plain copy does not depend on the lane type, so the widest lanes are used whatever
  // arrangement the instruction names.
  aarch64_simd_map<std::uint64_t>(cpu, f.q, f.rd, [&](unsigned i) { return aarch64_vec_read_u64(cpu, f.rn, i); });
}

void aarch64_simd_dup_element(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 29, 21) != 0b001110000 || aarch64_bits(f.w, 15, 10) != 0b000001) aarch64_halt_unimplemented(cpu);
  // The field passed on here is treated as imm5: it names an element size and a source lane, not a
  // register.
  imm5_element e = decode_imm5(f.rm);
  // A 64-bit element cannot be duplicated into a 64-bit vector, so that pairing is refused along
  // with size 0.
  if (e.bytes == 0 || (e.bytes == 8 && !f.q)) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  by_bytes(e.bytes, [&]<typename T>() {
    // The element is read once, before any lane is written, so the destination may be the source
    // register without the value changing halfway through.
    T v = aarch64_lane_read<T>(cpu, f.rn, e.index);
    aarch64_simd_map<T>(cpu, f.q, f.rd, [&](unsigned) { return v; });
  });
}

void aarch64_simd_dup_general(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 29, 20) != 0b0011100000 || aarch64_bits(f.w, 15, 10) != 0b000011) aarch64_halt_unimplemented(cpu);
  // Exactly one of the low four bits must be set. Its value is then the element size in bytes (4
  // means 32-bit lanes), so sel can go to by_bytes unchanged.
  unsigned sel = f.rm & 0xf;
  if ((sel != 1 && sel != 2 && sel != 4 && sel != 8) || (sel == 8 && !f.q)) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  // Register 31 means the zero register here, not the stack pointer, so duplicating from it fills
  // the lanes with zeros. The cast to T below keeps the low bits only: 0x1234 into byte lanes
  // gives 0x34.
  std::uint64_t x = aarch64_gpr_read_u64(cpu, f.rn, AARCH64_R31_IS_ZR);
  by_bytes(sel, [&]<typename T>() { aarch64_simd_map<T>(cpu, f.q, f.rd, [&](unsigned) { return static_cast<T>(x); }); });
}

void aarch64_simd_ins_general(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 31, 21) != 0b01001110000 || aarch64_bits(f.w, 15, 10) != 0b000111) aarch64_halt_unimplemented(cpu);
  imm5_element e = decode_imm5(f.rm);
  if (e.bytes == 0) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  std::uint64_t x = aarch64_gpr_read_u64(cpu, f.rn, AARCH64_R31_IS_ZR);
  // INS merges into the destination: one lane changes and the others must keep their values, so
  // nothing is cleared afterwards.
  by_bytes(e.bytes, [&]<typename T>() { aarch64_lane_write<T>(cpu, f.rd, e.index, static_cast<T>(x)); });
}

void aarch64_simd_ins_umov_wide(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 31, 21) != 0b01001110000 || aarch64_bits(f.w, 17, 14) != 0 || aarch64_bits(f.w, 12, 10) != 0b111)
    aarch64_halt_unimplemented(cpu);
  unsigned imm5 = f.rm;
  // Bit 2 selects 32-bit lanes and the index is then imm5 >> 3; otherwise bit 3 must select 64-bit
  // lanes, indexed by imm5 >> 4. So 0b11100 is 32-bit lane 3 and 0b11000 is 64-bit lane 1.
  bool word = (imm5 & 4) != 0;
  if (!word && !(imm5 & 8)) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  // Bit 13 tells the two instructions apart, which is why the fixed-bit check above tests bits
  // 17:14 and 12:10 but leaves it out.
  if (!aarch64_bit(f.w, 13)) {  // INS
    std::uint64_t x = aarch64_gpr_read_u64(cpu, f.rn, AARCH64_R31_IS_ZR);
    if (word) aarch64_vec_write_u32(cpu, f.rd, imm5 >> 3, static_cast<std::uint32_t>(x));
    else aarch64_vec_write_u64(cpu, f.rd, imm5 >> 4, x);
  } else {  // UMOV
    // Holding the element in a 64-bit unsigned value zero-extends a 32-bit lane, so the upper half
    // of the general register is written as zero.
    std::uint64_t v = word ? aarch64_vec_read_u32(cpu, f.rn, imm5 >> 3) : aarch64_vec_read_u64(cpu, f.rn, imm5 >> 4);
    aarch64_gpr_write(cpu, f.rd, AARCH64_R31_IS_ZR, v);
  }
}

void aarch64_simd_smov(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 29, 21) != 0b001110000 || aarch64_bits(f.w, 15, 10) != 0b001011) aarch64_halt_unimplemented(cpu);
  unsigned imm5 = f.rm;
  // One branch below sets v or halts. The final write relies on the halt not coming back, because
  // v has no value on that path.
  std::int64_t v;
  if (imm5 & 1) {
    aarch64_decode_trace(cpu);
    // The signed accessors do the extension: a byte of 0x80 is read as -128, which becomes
    // 0xffffff80 in a 32-bit destination.
    v = aarch64_vec_read_s8(cpu, f.rn, imm5 >> 1);
  } else if (imm5 & 2) {
    aarch64_decode_trace(cpu);
    v = aarch64_vec_read_s16(cpu, f.rn, imm5 >> 2);
  } else if ((imm5 & 4) && f.q) {
    aarch64_decode_trace(cpu);
    // A 32-bit element is accepted only for a 64-bit destination; a 32-bit one would leave nothing
    // to extend, so that case falls to the refusal.
    v = aarch64_vec_read_s32(cpu, f.rn, imm5 >> 3);
  } else {
    aarch64_halt_unallocated(cpu);
  }
  if (f.q) aarch64_gpr_write_s64(cpu, f.rd, AARCH64_R31_IS_ZR, v);
  else aarch64_gpr_write_s32(cpu, f.rd, AARCH64_R31_IS_ZR, static_cast<std::int32_t>(v));
}

void aarch64_simd_umov(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 29, 21) != 0b001110000 || aarch64_bits(f.w, 15, 10) != 0b001111) aarch64_halt_unimplemented(cpu);
  unsigned imm5 = f.rm;
  if (f.q) {
    if (!(imm5 & 8)) aarch64_halt_unallocated(cpu);
    aarch64_decode_trace(cpu);
    aarch64_gpr_write(cpu, f.rd, AARCH64_R31_IS_ZR, aarch64_vec_read_u64(cpu, f.rn, imm5 >> 4));
    return;
  }
  // Narrow elements are zero-extended by the assignment to v, so a byte of 0x80 arrives as
  // 0x00000080, unlike in aarch64_simd_smov.
  std::uint32_t v;
  if (imm5 & 1) v = aarch64_vec_read_u8(cpu, f.rn, imm5 >> 1);
  else if (imm5 & 2) v = aarch64_vec_read_u16(cpu, f.rn, imm5 >> 2);
  else if (imm5 & 4) v = aarch64_vec_read_u32(cpu, f.rn, imm5 >> 3);
  else aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  aarch64_gpr_write_u32(cpu, f.rd, AARCH64_R31_IS_ZR, v);
}

// UZP, ZIP and TRN share their checks: 64-bit elements need a 128-bit vector.
namespace {

// The callback pick maps result lane i, given the lane count n and the variant bit, to a source
// register and element. It must return an index below n. Its result type can be declared further
// down because pick is a template parameter.
template <typename Pick>
void permute(processor_state *cpu, const aarch64_simd_fields &f, Pick pick) {
  if (f.size == 3 && !f.q) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  // Bit 14 separates the second form (UZP2, ZIP2, TRN2) from the first, so the callers keep it out
  // of their fixed-bit checks.
  bool second = aarch64_bit(f.w, 14) != 0;
  aarch64_simd_by_size(f.size, [&]<typename T>() {
    const unsigned n = aarch64_simd_lanes<T>(f.q);
    aarch64_simd_map<T>(cpu, f.q, f.rd, [&](unsigned i) {
      auto [from_m, index] = pick(i, n, second);
      return aarch64_lane_read<T>(cpu, from_m ? f.rm : f.rn, index);
    });
  });
}

struct source_element {
  bool from_m;
  unsigned index;
};

}  // namespace

void aarch64_simd_uzp(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 29, 24) != 0b001110 || aarch64_bit(f.w, 21) || aarch64_bit(f.w, 15) ||
      aarch64_bits(f.w, 13, 10) != 0b0110)
    aarch64_halt_unimplemented(cpu);
  // Result i is element 2i (+1 for UZP2) of the concatenation Vm:Vn.
  permute(cpu, f, [](unsigned i, unsigned n, bool second) {
    // With n = 4 and UZP2, lane 2 gives k = 5; that is not below n, so the lane comes from Vm,
    // element 1. The largest k is 2n - 1, so the remainder is a valid lane of one of the two
    // sources.
    unsigned k = 2 * i + (second ? 1 : 0);
    return source_element{k >= n, k % n};
  });
}

void aarch64_simd_zip(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 29, 24) != 0b001110 || aarch64_bit(f.w, 21) || aarch64_bit(f.w, 15) ||
      aarch64_bits(f.w, 13, 10) != 0b1110)
    aarch64_halt_unimplemented(cpu);
  // Interleaves the low (ZIP1) or high (ZIP2) halves of Vn and Vm.
  permute(cpu, f, [](unsigned i, unsigned n, bool second) {
    // With n = 8 and ZIP2, lane 3 is odd and so comes from Vm, element 4 + 1 = 5. ZIP1 would take
    // element 1 of Vm.
    return source_element{(i & 1) != 0, (second ? n / 2 : 0) + i / 2};
  });
}

void aarch64_simd_trn(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 29, 24) != 0b001110 || aarch64_bits(f.w, 13, 10) != 0b1010) aarch64_halt_unimplemented(cpu);
  // Even results from Vn, odd from Vm, taking the even (TRN1) or odd (TRN2) source elements.
  permute(cpu, f, [](unsigned i, unsigned, bool second) {
    // Clearing bit 0 of i makes neighbouring lanes share a source index: lanes 2 and 3 take
    // element 2 of Vn and Vm for TRN1, and element 3 of each for TRN2.
    return source_element{(i & 1) != 0, (i & ~1u) + (second ? 1 : 0)};
  });
}

void aarch64_simd_ext(processor_state *cpu) {
  auto f = fields(cpu);
  aarch64_decode_trace(cpu);
  unsigned imm4 = aarch64_bits(f.w, 14, 11);
  // Both sources are copied out before the destination is written, so it may be the same register
  // as either of them.
  std::uint8_t n[16], m[16];
  read_bytes(cpu, f.rn, n);
  read_bytes(cpu, f.rm, m);
  aarch64_simd_map<std::uint8_t>(cpu, true, f.rd, [&](unsigned i) { return i + imm4 < 16 ? n[i + imm4] : m[i + imm4 - 16]; });
}

void aarch64_simd_tbl(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 29, 21) != 0b001110000 || aarch64_bits(f.w, 12, 10) != 0) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  // The length field counts from zero, so 0 to 3 stand for one to four registers, the most that
  // the 64-byte table can hold.
  unsigned registers = aarch64_bits(f.w, 14, 13) + 1;
  std::uint8_t table[64];
  // The table is complete before the first result is written, so the destination may be one of the
  // table registers. A two-register list that starts at 31 continues with register 0.
  for (unsigned r = 0; r < registers; ++r) read_bytes(cpu, f.rn + r, table + 16 * r);
  aarch64_simd_map<std::uint8_t>(cpu, f.q, f.rd, [&](unsigned i) {
    unsigned index = aarch64_vec_read_u8(cpu, f.rm, i);
    // With two registers, index 31 is the last one that hits and 32 yields 0. The test also keeps
    // the lookup out of the part of table that was never filled.
    return index < 16 * registers ? table[index] : std::uint8_t{0};
  });
}

// REV16, REV32, REV64: reverse the elements within each container of 2, 4 or 8 bytes.
void aarch64_simd_rev(processor_state *cpu, unsigned container_bytes) {
  auto f = fields(cpu);
  unsigned esize = 1u << f.size;
  // An element must be smaller than its container, so REV16 accepts bytes only. This also keeps
  // per at 2 or more.
  if (esize >= container_bytes) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  aarch64_simd_by_size(f.size, [&]<typename T>() {
    const unsigned per = container_bytes / sizeof(T);
    aarch64_simd_map<T>(cpu, f.q, f.rd, [&](unsigned i) {
      // With byte elements in 4-byte containers, lane 5 has base 4 and offset 1, so it takes
      // element 4 + (3 - 1) = 6.
      unsigned base = i - i % per;
      return aarch64_lane_read<T>(cpu, f.rn, base + (per - 1 - i % per));
    });
  });
}

void aarch64_simd_ins_element(processor_state *cpu) {
  auto f = fields(cpu);
  imm5_element e = decode_imm5(f.rm);
  // Two indexes are in play: imm5 gives the element size and the destination lane, while imm4
  // gives the source lane scaled by that size.
  unsigned imm4 = aarch64_bits(f.w, 14, 11);
  if (e.bytes == 0) aarch64_halt_unimplemented(cpu);
  unsigned low_bits = e.bytes == 1 ? 0 : e.bytes == 2 ? 1 : e.bytes == 4 ? 2 : 3;
  // For a 32-bit element low_bits is 2, so imm4 = 0b1100 names source lane 3, while 0b1101 has a
  // stray low bit and is refused.
  if (imm4 & ((1u << low_bits) - 1)) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  unsigned source = imm4 >> low_bits;
  by_bytes(e.bytes, [&]<typename T>() { aarch64_lane_write<T>(cpu, f.rd, e.index, aarch64_lane_read<T>(cpu, f.rn, source)); });
}

// ---- Modified immediates ------------------------------------------------------

namespace {

template <typename T>
void fill(processor_state *cpu, const aarch64_simd_fields &f, T value) {
  aarch64_simd_map<T>(cpu, f.q, f.rd, [&](unsigned) { return value; });
}

// Every lane of Vd takes the element, written through the accessor of its type.
void fill_element(processor_state *cpu, const aarch64_simd_fields &f, aarch64_simd_immediate e) {
  switch (e.bytes) {
    case 1: return fill<std::uint8_t>(cpu, f, static_cast<std::uint8_t>(e.bits));
    case 2: return fill<std::uint16_t>(cpu, f, static_cast<std::uint16_t>(e.bits));
    case 4:
      // The bit pattern must pass through unchanged: 0x3f800000 has to become 1.0f, where an
      // ordinary cast would convert the integer's value.
      if (e.fp) return fill<float>(cpu, f, std::bit_cast<float>(static_cast<std::uint32_t>(e.bits)));
      return fill<std::uint32_t>(cpu, f, static_cast<std::uint32_t>(e.bits));
    default:
      if (e.fp) return fill<double>(cpu, f, std::bit_cast<double>(e.bits));
      return fill<std::uint64_t>(cpu, f, e.bits);
  }
}

}  // namespace

// The tests climb through cmode, each relying on the earlier ones having returned. Bit 0 of cmode
// is not examined below 0b1100, so callers must first refuse the odd values there, as
// aarch64_simd_movi and aarch64_simd_mvni do.
aarch64_simd_immediate aarch64_simd_immediate_element(bool op, unsigned cmode, std::uint32_t imm8) {
  const std::uint32_t invert32 = op ? ~0u : 0u;
  // Bits 2:1 of cmode choose which byte of the 32-bit element receives imm8. For cmode 0b0010 and
  // imm8 0xab the element is 0xab00, or 0xffff54ff when op inverts it.
  if (cmode < 0b1000) return {4, false, (imm8 << (8 * ((cmode >> 1) & 3))) ^ invert32};
  // The inversion flips 32 bits, so the cast is needed to cut the element to 16: 0xab unshifted
  // and inverted becomes 0xff54.
  if (cmode < 0b1100) return {2, false, static_cast<std::uint16_t>((imm8 << (8 * ((cmode >> 1) & 1))) ^ invert32)};
  // The vacated low bits are filled with ones, not zeros: 0xab gives 0xabff here and 0xabffff in
  // the next form.
  if (cmode == 0b1100) return {4, false, ((imm8 << 8) | 0xff) ^ invert32};
  if (cmode == 0b1101) return {4, false, ((imm8 << 16) | 0xffff) ^ invert32};
  if (cmode == 0b1110 && !op) return {1, false, imm8};
  if (cmode == 0b1110) {
    // MOVI (64-bit): each immediate bit becomes a whole byte.
    std::uint64_t pattern = 0;
    // For imm8 = 0x81, bits 0 and 7 are set, so the pattern is 0xff000000000000ff.
    for (unsigned i = 0; i < 8; ++i)
      if (imm8 & (1u << i)) pattern |= 0xffull << (8 * i);
    return {8, false, pattern};
  }
  // Only cmode 0b1111 is left, where op chooses the precision instead of inverting.
  if (!op) return {4, true, std::bit_cast<std::uint32_t>(aarch64_fp_expand_imm_single(imm8))};
  return {8, true, std::bit_cast<std::uint64_t>(aarch64_fp_expand_imm_double(imm8))};
}

void aarch64_simd_movi(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 29, 19) != 0b00111100000 || aarch64_bits(f.w, 11, 10) != 0b01) aarch64_halt_unimplemented(cpu);
  unsigned cmode = aarch64_bits(f.w, 15, 12);
  if (cmode < 0b1100 && (cmode & 1)) aarch64_halt_unimplemented(cpu);  // ORR (vector, immediate)
  aarch64_decode_trace(cpu);
  fill_element(cpu, f, aarch64_simd_immediate_element(false, cmode, aarch64_simd_immediate_imm8(f.w)));
}

void aarch64_simd_mvni(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 29, 19) != 0b10111100000 || aarch64_bits(f.w, 11, 10) != 0b01) aarch64_halt_unimplemented(cpu);
  unsigned cmode = aarch64_bits(f.w, 15, 12);
  if (cmode < 0b1100 && (cmode & 1)) aarch64_halt_unimplemented(cpu);  // BIC (vector, immediate)
  // This cmode yields a 64-bit floating-point element, which has no 64-bit vector form.
  if (cmode == 0b1111 && !f.q) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  fill_element(cpu, f, aarch64_simd_immediate_element(true, cmode, aarch64_simd_immediate_imm8(f.w)));
}
