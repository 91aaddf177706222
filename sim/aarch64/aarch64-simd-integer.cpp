// Advanced SIMD integer operations: arithmetic, logic, bit counts, compares, shifts, widening, narrowing, reductions.
#include <bit>

#include "sim/aarch64/aarch64-simd.h"

namespace {

// Executes SIMD integer instructions by decoding the current word, halting on encodings it does
// not carry out, and computing the new Vd from lanes of Vn, Vm and sometimes the old Vd. The size
// field, or the immh bits for immediate shifts, selects an unsigned lane type T, and generic
// lambdas are run with that type. Arithmetic is done on unsigned values so that it wraps; signed
// types come in where order, sign extension or the traced view of a result matters. Compares pass
// encodings they do not match, when the Rm field is non-zero, on to the across-lane maximum and
// minimum.
inline aarch64_simd_fields fields(processor_state *cpu) { return aarch64_simd_decode_fields(aarch64_instruction(cpu)); }

template <typename T>
inline T lane(processor_state *cpu, unsigned reg, unsigned i) {
  return aarch64_lane_read<T>(cpu, reg, i);
}

// An element-wise operation on Vn and Vm; the results are written with the
// unsigned element writers or, with `as_signed`, the signed ones (the trace view).
template <bool as_signed, typename Op>
void elementwise(processor_state *cpu, const aarch64_simd_fields &f, Op op) {
  // The operation works on T whatever as_signed says. W changes only the type through which the
  // same bits are written.
  aarch64_simd_by_size(f.size, [&]<typename T>() {
    using W = std::conditional_t<as_signed, aarch64_signed_t<T>, T>;
    aarch64_simd_map<W>(cpu, f.q, f.rd, [&](unsigned i) {
      return static_cast<W>(op.template operator()<T>(lane<T>(cpu, f.rn, i), lane<T>(cpu, f.rm, i), lane<T>(cpu, f.rd, i)));
    });
  });
}

// 64-bit elements exist only in 128-bit vectors.
void require_q_for_64(processor_state *cpu, const aarch64_simd_fields &f) {
  // Size 3 with Q = 0 would be a vector of one 64-bit lane. Call this before the first write, as
  // the halt must leave Vd as it was.
  if (f.size == 3 && !f.q) aarch64_halt_unallocated(cpu);
}

// For multiplies, maximum and minimum, which have no 64-bit lanes in either vector length.
void refuse_64(processor_state *cpu, const aarch64_simd_fields &f) {
  if (f.size == 3) aarch64_halt_unallocated(cpu);
}

// Going through 64 bits avoids signed overflow after integer promotion: two 16-bit values of
// 0xffff would be multiplied as int, and 4294836225 does not fit. The low half of a product is the
// same for signed and unsigned operands, so one helper serves both.
template <typename T>
inline T mul_low(T a, T b) {
  return static_cast<T>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

}  // namespace

void aarch64_simd_add(processor_state *cpu) {
  auto f = fields(cpu);
  require_q_for_64(cpu, f);
  aarch64_decode_trace(cpu);
  // The cast cuts the promoted sum back to the lane width: bytes 200 + 100 = 300 become 44.
  elementwise<false>(cpu, f, []<typename T>(T n, T m, T) { return static_cast<T>(n + m); });
}

void aarch64_simd_sub(processor_state *cpu) {
  auto f = fields(cpu);
  require_q_for_64(cpu, f);
  aarch64_decode_trace(cpu);
  // Subtraction wraps in the unsigned type and is written through the signed view: bytes 1 - 2
  // give 0xff, shown as -1.
  elementwise<true>(cpu, f, []<typename T>(T n, T m, T) { return static_cast<T>(n - m); });
}

void aarch64_simd_mul(processor_state *cpu) {
  auto f = fields(cpu);
  refuse_64(cpu, f);
  aarch64_decode_trace(cpu);
  elementwise<false>(cpu, f, []<typename T>(T n, T m, T) { return mul_low(n, m); });
}

void aarch64_simd_mla(processor_state *cpu) {
  auto f = fields(cpu);
  refuse_64(cpu, f);
  aarch64_decode_trace(cpu);
  // The third argument is the old Vd lane, the accumulator; both the product and the sum wrap at
  // the lane width.
  elementwise<false>(cpu, f, []<typename T>(T n, T m, T d) { return static_cast<T>(d + mul_low(n, m)); });
}

void aarch64_simd_mls(processor_state *cpu) {
  auto f = fields(cpu);
  refuse_64(cpu, f);
  aarch64_decode_trace(cpu);
  elementwise<false>(cpu, f, []<typename T>(T n, T m, T d) { return static_cast<T>(d - mul_low(n, m)); });
}

namespace {

// MUL and MLS by element: every element of Vn with one element of Vm.
void by_element(processor_state *cpu, bool subtract) {
  auto f = fields(cpu);
  unsigned h = aarch64_bit(f.w, 11), l = aarch64_bit(f.w, 21), m = aarch64_bit(f.w, 20);
  unsigned index, reg;
  // Halfword lanes need three index bits, so M joins H and L and only four bits remain for the
  // register, v0 to v15. H = 1, L = 0, M = 1 selects lane 5.
  if (f.size == 1) {
    // Subtraction by an odd halfword lane is not carried out and stops the run.
    if (subtract && m) aarch64_halt_unimplemented(cpu);
    index = (h << 2) | (l << 1) | m;
    reg = aarch64_bits(f.w, 19, 16);
  } else if (f.size == 2) {
    // Word lanes need two index bits, which leaves M as the top bit of a full five-bit register
    // number.
    index = (h << 1) | l;
    reg = f.rm;
  } else if (subtract) {
    // Sizes 0 and 3 end here or in the next branch. Both halt, so index and reg have values
    // whenever execution goes on.
    aarch64_halt_unimplemented(cpu);
  } else {
    aarch64_halt_unallocated(cpu);
  }
  aarch64_decode_trace(cpu);
  aarch64_simd_by_size(f.size, [&]<typename T>() {
    // Taken before the map writes anything, so the multiplier does not change when its register is
    // also Vd.
    T scalar = lane<T>(cpu, reg, index);
    aarch64_simd_map<T>(cpu, f.q, f.rd, [&](unsigned i) {
      T product = mul_low(lane<T>(cpu, f.rn, i), scalar);
      return subtract ? static_cast<T>(lane<T>(cpu, f.rd, i) - product) : product;
    });
  });
}

}  // namespace

void aarch64_simd_mul_element(processor_state *cpu) {
  // Bit 11 is skipped between the two tests because it is the H bit of the lane index and may have
  // either value.
  if (aarch64_bits(aarch64_instruction(cpu), 15, 12) != 0b1000 || aarch64_bit(aarch64_instruction(cpu), 10))
    aarch64_halt_unimplemented(cpu);
  by_element(cpu, false);
}

void aarch64_simd_mls_element(processor_state *cpu) {
  std::uint32_t w = aarch64_instruction(cpu);
  if (aarch64_bits(w, 15, 12) != 0b0100 || aarch64_bit(w, 10)) aarch64_halt_unimplemented(cpu);
  by_element(cpu, true);
}

void aarch64_simd_addp(processor_state *cpu) {
  auto f = fields(cpu);
  require_q_for_64(cpu, f);
  aarch64_decode_trace(cpu);
  aarch64_simd_by_size(f.size, [&]<typename T>() {
    const unsigned half = aarch64_simd_lanes<T>(f.q) / 2;
    aarch64_simd_map<T>(cpu, f.q, f.rd, [&](unsigned i) {
      // For sixteen bytes half is 8: result lane 9 comes from Vm with k = 2 * (9 % 8) = 2, the sum
      // of lanes 2 and 3.
      unsigned reg = i < half ? f.rn : f.rm, k = 2 * (i % half);
      return static_cast<T>(lane<T>(cpu, reg, k) + lane<T>(cpu, reg, k + 1));
    });
  });
}

namespace {

void max_min(processor_state *cpu, bool minimum) {
  auto f = fields(cpu);
  refuse_64(cpu, f);
  aarch64_decode_trace(cpu);
  // Generic, so the order follows the argument type: the caller decides between signed and
  // unsigned by what it passes in.
  auto pick = [minimum](auto n, auto m) { return (minimum ? m < n : n < m) ? m : n; };
  if (f.u) {
    elementwise<false>(cpu, f, [&]<typename T>(T n, T m, T) { return pick(n, m); });
  } else {
    // The lanes arrive unsigned and must be cast before they are compared: byte 0x80 is -128 here
    // but 128 in the unsigned branch.
    elementwise<true>(cpu, f, [&]<typename T>(T n, T m, T) {
      return static_cast<T>(pick(static_cast<aarch64_signed_t<T>>(n), static_cast<aarch64_signed_t<T>>(m)));
    });
  }
}

}  // namespace

void aarch64_simd_max(processor_state *cpu) { max_min(cpu, false); }
void aarch64_simd_min(processor_state *cpu) { max_min(cpu, true); }

namespace {

// The opcode test does not cover the U bit, so the choice between absolute value and negation
// rests on the caller's flag.
void abs_neg(processor_state *cpu, bool negate) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 21, 10) != 0b100000101110) aarch64_halt_unimplemented(cpu);
  if (f.size == 3 && !f.q) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  elementwise<true>(cpu, f, [negate]<typename T>(T n, T, T) {
    bool negative = static_cast<aarch64_signed_t<T>>(n) < 0;
    // Subtracting from an unsigned zero wraps instead of overflowing, so the most negative value
    // maps to itself: byte 0x80 stays 0x80.
    return (negate || negative) ? static_cast<T>(T{0} - n) : n;
  });
}

}  // namespace

void aarch64_simd_abs(processor_state *cpu) { abs_neg(cpu, false); }
void aarch64_simd_neg(processor_state *cpu) { abs_neg(cpu, true); }

// AND, BIC, ORR, ORN (U = 0) and EOR, BSL, BIT, BIF (U = 1), chosen by the size field.
void aarch64_simd_logic(processor_state *cpu) {
  auto f = fields(cpu);
  aarch64_decode_trace(cpu);
  // U and the two size bits form a number from 0 to 7. The size field is part of the opcode here
  // and says nothing about lane width.
  unsigned op = (f.u ? 4 : 0) | f.size;
  auto result = [op](std::uint32_t n, std::uint32_t m, std::uint32_t d) -> std::uint32_t {
    switch (op) {
      case 0: return n & m;
      case 1: return n & ~m;
      case 2: return n | m;
      case 3: return n | ~m;
      case 4: return n ^ m;
      // The old Vd is the mask: bits of n where d is 1, bits of m where it is 0.
      case 5: return (d & n) | (~d & m);
      // Here m is the mask: n replaces d where m is 1. The default case does the same where m is
      // 0.
      case 6: return (n & m) | (d & ~m);
      default: return (d & m) | (n & ~m);
    }
  };
  // The operations are bitwise: compute on words, write with the view that the trace shows.
  std::uint32_t r[4];
  unsigned words = f.q ? 4 : 2;
  // All words are computed before Vd is written, so Vd may also be a source. With Q = 0 only r[0]
  // and r[1] are filled, and the maps below read no further.
  for (unsigned i = 0; i < words; ++i)
    r[i] = result(aarch64_vec_read_u32(cpu, f.rn, i), aarch64_vec_read_u32(cpu, f.rm, i), aarch64_vec_read_u32(cpu, f.rd, i));
  bool byte_view = op == 1 || op == 2 || op == 3 || op == 5;
  if (byte_view) {
    // Lane 0 is the lowest byte of word 0: byte 6 is r[1] shifted right by 16. Both views store
    // the same bits.
    aarch64_simd_map<std::uint8_t>(cpu, f.q, f.rd, [&](unsigned i) { return static_cast<std::uint8_t>(r[i / 4] >> (8 * (i % 4))); });
  } else {
    aarch64_simd_map<std::uint32_t>(cpu, f.q, f.rd, [&](unsigned i) { return r[i]; });
  }
}

void aarch64_simd_not(processor_state *cpu) {
  auto f = fields(cpu);
  aarch64_decode_trace(cpu);
  // The complement is computed as int after promotion, and the cast keeps its low byte.
  aarch64_simd_map<std::uint8_t>(cpu, f.q, f.rd, [&](unsigned i) { return static_cast<std::uint8_t>(~lane<std::uint8_t>(cpu, f.rn, i)); });
}

void aarch64_simd_cnt(processor_state *cpu) {
  auto f = fields(cpu);
  if (f.size != 0) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  aarch64_simd_map<std::uint8_t>(cpu, f.q, f.rd, [&](unsigned i) {
    return static_cast<std::uint8_t>(std::popcount(lane<std::uint8_t>(cpu, f.rn, i)));
  });
}

void aarch64_simd_clz(processor_state *cpu) {
  auto f = fields(cpu);
  require_q_for_64(cpu, f);
  aarch64_decode_trace(cpu);
  aarch64_simd_by_size(f.size, [&]<typename T>() {
    // A zero lane yields its full width, for example 16 for a halfword. The count depends on T
    // being exactly as wide as the lane.
    aarch64_simd_map<T>(cpu, f.q, f.rd, [&](unsigned i) { return static_cast<T>(std::countl_zero(lane<T>(cpu, f.rn, i))); });
  });
}

// CMGT, CMGE, CMHI, CMHS, CMTST, CMEQ and the compares with zero.
void aarch64_simd_integer_compare(processor_state *cpu) {
  auto f = fields(cpu);
  unsigned op = aarch64_bits(f.w, 15, 10);
  // The compares with zero require an Rm field of 0; with another value the same opcode bits are
  // not accepted as such a compare.
  bool rm_zero = f.rm == 0;
  enum test { gt, ge, hi, hs, tst, eq, gt0, ge0, eq0, le0, lt0, none } t = none;
  if (!f.u) {
    if (op == 0b001101) t = gt;
    else if (op == 0b001111) t = ge;
    else if (op == 0b100011) t = tst;
    else if (rm_zero && op == 0b100010) t = gt0;
    else if (rm_zero && op == 0b100110) t = eq0;
    else if (rm_zero && op == 0b101010) t = lt0;
  } else {
    if (op == 0b001101) t = hi;
    else if (op == 0b001111) t = hs;
    else if (op == 0b100011) t = eq;
    else if (rm_zero && op == 0b100010) t = ge0;
    else if (rm_zero && op == 0b100110) t = le0;
  }
  // This comes before the Q test below, since an encoding handed on to aarch64_simd_maxv_minv gets
  // its own checks there.
  if (t == none) {
    // The across-lane maximum and minimum share these opcodes with a non-zero Rm field.
    if (!rm_zero) return aarch64_simd_maxv_minv(cpu);
    aarch64_halt_unimplemented(cpu);
  }
  require_q_for_64(cpu, f);
  aarch64_simd_by_size(f.size, [&]<typename T>() {
    using S = aarch64_signed_t<T>;
    aarch64_simd_map<T>(cpu, f.q, f.rd, [&](unsigned i) {
      T n = lane<T>(cpu, f.rn, i), m = lane<T>(cpu, f.rm, i);
      // The same bits in a signed view: byte 0xff counts as 255 for hi and hs but as -1 for gt and
      // ge.
      S sn = static_cast<S>(n), sm = static_cast<S>(m);
      bool holds = false;
      switch (t) {
        case gt: holds = sn > sm; break;
        case ge: holds = sn >= sm; break;
        case hi: holds = n > m; break;
        case hs: holds = n >= m; break;
        case tst: holds = (n & m) != 0; break;
        case eq: holds = n == m; break;
        case gt0: holds = sn > 0; break;
        case ge0: holds = sn >= 0; break;
        case eq0: holds = n == 0; break;
        case le0: holds = sn <= 0; break;
        case lt0: holds = sn < 0; break;
        case none: break;
      }
      // A true lane is all ones. The complement of a narrow zero is an int, so the cast cuts it to
      // the lane width.
      return holds ? static_cast<T>(~T{0}) : T{0};
    });
  });
}

// ---- Shifts, widening and narrowing ----------------------------------------------

namespace {

// Element size in bytes from the highest set bit of immh (bits 22:19), 0 for immh = 0.
unsigned immh_bytes(std::uint32_t w) {
  // Only the highest set bit counts, the lower ones belong to the shift amount: immh = 0101 gives
  // 4 bytes.
  unsigned immh = aarch64_bits(w, 22, 19);
  if (immh & 8) return 8;
  if (immh & 4) return 4;
  if (immh & 2) return 2;
  return immh ? 1 : 0;
}

// Turns a byte count into the size code through its trailing zeros: 8 gives 3. The count must be
// 1, 2, 4 or 8, so callers rule out 0 first.
template <typename Fn>
void by_bytes(unsigned bytes, Fn &&fn) {
  aarch64_simd_by_size(static_cast<unsigned>(std::countr_zero(bytes)), fn);
}

}  // namespace

void aarch64_simd_shl(processor_state *cpu) {
  auto f = fields(cpu);
  unsigned bytes = immh_bytes(f.w);
  if (bytes == 0) aarch64_halt_unimplemented(cpu);
  if (bytes == 8 && !f.q) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  // The seven-bit field holds lane width plus shift: for halfwords 19 means 19 - 16 = 3. The
  // amount runs from 0 to one less than the width.
  unsigned amount = aarch64_bits(f.w, 22, 16) - bytes * 8;
  by_bytes(bytes, [&]<typename T>() {
    aarch64_simd_map<T>(cpu, f.q, f.rd, [&](unsigned i) { return aarch64_lane_shl(lane<T>(cpu, f.rn, i), amount); });
  });
}

void aarch64_simd_shr(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 28, 23) != 0b011110 || aarch64_bits(f.w, 15, 10) != 0b000001) aarch64_halt_unimplemented(cpu);
  unsigned bytes = immh_bytes(f.w);
  if (bytes == 0) aarch64_halt_unimplemented(cpu);
  if (bytes == 8 && !f.q) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  // Right shifts are stored as twice the lane width minus the shift: for halfwords 29 means 32 -
  // 29 = 3. The amount runs from 1 up to the full width, which a plain C++ shift of a 64-bit value
  // does not allow.
  unsigned amount = bytes * 16 - aarch64_bits(f.w, 22, 16);
  by_bytes(bytes, [&]<typename T>() {
    if (f.u) {
      aarch64_simd_map<T>(cpu, f.q, f.rd, [&](unsigned i) { return aarch64_lane_lsr(lane<T>(cpu, f.rn, i), amount); });
    } else {
      using S = aarch64_signed_t<T>;
      aarch64_simd_map<S>(cpu, f.q, f.rd, [&](unsigned i) { return static_cast<S>(aarch64_lane_asr(lane<T>(cpu, f.rn, i), amount)); });
    }
  });
}

void aarch64_simd_shl_register(processor_state *cpu) {
  auto f = fields(cpu);
  // The opcode is tested only when U is 1; for the signed form the caller must have matched it.
  if (f.u && (aarch64_bits(f.w, 29, 24) != 0b101110 || aarch64_bits(f.w, 15, 10) != 0b010001)) aarch64_halt_unimplemented(cpu);
  require_q_for_64(cpu, f);
  aarch64_decode_trace(cpu);
  bool is_signed = !f.u;
  aarch64_simd_by_size(f.size, [&]<typename T>() {
    auto compute = [&](unsigned i) {
      // Only the low byte of the Vm lane counts, read as signed: 0xff is -1, which in this
      // instruction is a shift right by one.
      auto count = static_cast<std::int8_t>(lane<T>(cpu, f.rm, i) & 0xff);
      return aarch64_lane_shift_by(lane<T>(cpu, f.rn, i), count, is_signed);
    };
    if (is_signed) {
      using S = aarch64_signed_t<T>;
      aarch64_simd_map<S>(cpu, f.q, f.rd, [&](unsigned i) { return static_cast<S>(compute(i)); });
    } else {
      aarch64_simd_map<T>(cpu, f.q, f.rd, compute);
    }
  });
}

namespace {

// Writes the double-width results of a widening form (always a whole 128-bit Vd).
template <typename T, bool as_signed, typename Fn>
void widen(processor_state *cpu, const aarch64_simd_fields &f, Fn fn) {
  using Wide = aarch64_wide_t<T>;
  using Out = std::conditional_t<as_signed, aarch64_signed_t<Wide>, Wide>;
  const unsigned first = f.q ? aarch64_simd_lanes<Wide>(true) : 0;  // the "2" forms read the upper halves
  // The callback receives a source lane number, not a result lane number: for bytes with Q set,
  // results 0 to 7 come from source lanes 8 to 15.
  aarch64_simd_map<Out>(cpu, true, f.rd, [&](unsigned i) { return static_cast<Out>(fn(first + i)); });
}

// Source element i of `reg`, sign- or zero-extended to the wide type.
template <typename T>
aarch64_wide_t<T> extend(processor_state *cpu, unsigned reg, unsigned i, bool is_signed) {
  T v = lane<T>(cpu, reg, i);
  // The order of the casts does the sign extension: first signed at the narrow width, then
  // widened, then back to unsigned. Byte 0x80 becomes 0xff80, where the plain return below gives
  // 0x0080.
  if (is_signed) return static_cast<aarch64_wide_t<T>>(static_cast<std::make_signed_t<aarch64_wide_t<T>>>(static_cast<aarch64_signed_t<T>>(v)));
  return v;
}

}  // namespace

void aarch64_simd_shll(processor_state *cpu) {
  auto f = fields(cpu);
  // The slice 28:22 demands that bit 22, the top bit of immh, is 0, so source lanes are at most 4
  // bytes and a wider type exists for the result.
  if (aarch64_bits(f.w, 28, 22) != 0b0111100 || aarch64_bits(f.w, 15, 10) != 0b101001) aarch64_halt_unimplemented(cpu);
  unsigned bytes = immh_bytes(f.w);
  if (bytes == 0) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  unsigned amount = aarch64_bits(f.w, 22, 16) - bytes * 8;
  bool is_signed = !f.u;
  by_bytes(bytes, [&]<typename T>() {
    // Extending before shifting keeps the bits that leave the narrow lane: unsigned byte 0xff
    // shifted by 7 gives 0x7f80. An amount of 0 is a plain extension.
    auto fn = [&](unsigned i) { return aarch64_lane_shl(extend<T>(cpu, f.rn, i, is_signed), amount); };
    if (is_signed) widen<T, true>(cpu, f, fn);
    else widen<T, false>(cpu, f, fn);
  });
}

void aarch64_simd_mull(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 28, 24) != 0b01110 || aarch64_bits(f.w, 15, 10) != 0b110000) aarch64_halt_unimplemented(cpu);
  if (f.size == 3) aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  bool is_signed = !f.u;
  aarch64_simd_by_size(f.size, [&]<typename T>() {
    // The low half of the product of the extended values is the exact result: signed bytes -1 and
    // -1 become 0xffff * 0xffff, whose low 16 bits are 1.
    auto fn = [&](unsigned i) { return mul_low(extend<T>(cpu, f.rn, i, is_signed), extend<T>(cpu, f.rm, i, is_signed)); };
    if (is_signed) widen<T, true>(cpu, f, fn);
    else widen<T, false>(cpu, f, fn);
  });
}

void aarch64_simd_subl(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 28, 24) != 0b01110 || !aarch64_bit(f.w, 21) || aarch64_bits(f.w, 15, 10) != 0b001000)
    aarch64_halt_unimplemented(cpu);
  if (f.size == 3) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  bool is_signed = !f.u;
  aarch64_simd_by_size(f.size, [&]<typename T>() {
    auto fn = [&](unsigned i) {
      // Both operands are extended first, so the difference fits the wide lane: signed bytes -128
      // - 127 give 0xff01, which is -255.
      return static_cast<aarch64_wide_t<T>>(extend<T>(cpu, f.rn, i, is_signed) - extend<T>(cpu, f.rm, i, is_signed));
    };
    if (is_signed) widen<T, true>(cpu, f, fn);
    else widen<T, false>(cpu, f, fn);
  });
}

void aarch64_simd_xtn(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 29, 24) != 0b001110 || aarch64_bits(f.w, 21, 10) != 0b100001001010) aarch64_halt_unimplemented(cpu);
  if (f.size == 3) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  aarch64_simd_by_size(f.size, [&]<typename T>() {
    using Wide = aarch64_wide_t<T>;
    const unsigned count = aarch64_simd_lanes<Wide>(true);
    // Eight entries cover the largest case, halfwords narrowed to bytes. Collecting the results
    // first matters because the direct lane writes below would overwrite unread source lanes when
    // Vd is Vn.
    T r[8];
    for (unsigned i = 0; i < count; ++i) r[i] = static_cast<T>(lane<Wide>(cpu, f.rn, i));
    // XTN writes the low half and clears the high one; XTN2 writes the high half only.
    const unsigned first = f.q ? count : 0;
    for (unsigned i = 0; i < count; ++i) aarch64_lane_write<T>(cpu, f.rd, first + i, r[i]);
    if (!f.q) aarch64_clear_high(cpu, f.rd);
  });
}

// ---- Across-lane reductions -----------------------------------------------------

void aarch64_simd_addv(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 29, 24) != 0b001110 || aarch64_bits(f.w, 21, 10) != 0b110001101110) aarch64_halt_unimplemented(cpu);
  // Word lanes need the 128-bit form here; a reduction over just two words is refused.
  if (f.size == 3 || (f.size == 2 && !f.q)) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  aarch64_simd_by_size(f.size, [&]<typename T>() {
    // The sum wraps at the lane width: sixteen bytes of 0x20 add up to 512 and leave 0.
    T sum = 0;
    for (unsigned i = 0; i < aarch64_simd_lanes<T>(f.q); ++i) sum = static_cast<T>(sum + lane<T>(cpu, f.rn, i));
    aarch64_scalar_write<std::uint64_t>(cpu, f.rd, sum);
  });
}

void aarch64_simd_maxv_minv(processor_state *cpu) {
  auto f = fields(cpu);
  // The slices leave out bit 16, which selects minimum or maximum, and U, which selects the
  // unsigned or signed order.
  if (aarch64_bits(f.w, 28, 24) != 0b01110 || !aarch64_bit(f.w, 21) || aarch64_bits(f.w, 20, 17) != 0b1000 ||
      aarch64_bits(f.w, 15, 10) != 0b101010)
    aarch64_halt_unimplemented(cpu);
  if (f.size == 3) aarch64_halt_unallocated(cpu);
  aarch64_decode_trace(cpu);
  bool minimum = aarch64_bit(f.w, 16) != 0;
  aarch64_simd_by_size(f.size, [&]<typename T>() {
    using S = aarch64_signed_t<T>;
    // Starts from lane 0 instead of a constant, so no separate starting value is needed for each
    // order, direction and width.
    T best = lane<T>(cpu, f.rn, 0);
    for (unsigned i = 1; i < aarch64_simd_lanes<T>(f.q); ++i) {
      T v = lane<T>(cpu, f.rn, i);
      bool wins = f.u ? (minimum ? v < best : v > best)
                      : (minimum ? static_cast<S>(v) < static_cast<S>(best) : static_cast<S>(v) > static_cast<S>(best));
      if (wins) best = v;
    }
    // The winner is written as an unsigned 64-bit value, so a signed result is zero-extended: byte
    // -1 is stored as 0xff.
    aarch64_scalar_write<std::uint64_t>(cpu, f.rd, best);
  });
}
