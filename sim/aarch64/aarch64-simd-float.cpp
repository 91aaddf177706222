// Advanced SIMD floating point: element-wise and pairwise arithmetic, fused multiply-add, compares, conversions, FMAXNMV.
#include "sim/aarch64/aarch64-simd.h"

namespace {

// Executes SIMD floating-point instructions by turning the current instruction word into fields
// and writing a new Vd. A handler tests the encoding first and halts on forms it does not carry
// out, before any lane is written. Arithmetic handlers then hand a small generic lambda to
// elementwise or pairwise, which choose float or double from the word and feed it lanes.
// Conversions and compares call aarch64_simd_map themselves, because their result lanes have
// another type than their sources. Conversions also gather status flags across the lanes and raise
// them once at the end.
inline aarch64_simd_fields fields(processor_state *cpu) { return aarch64_simd_decode_fields(aarch64_instruction(cpu)); }

// Bit 22 is the precision bit: 0 means 32-bit lanes, 1 means 64-bit lanes.
inline bool is_double(const aarch64_simd_fields &f) { return aarch64_bit(f.w, 22) != 0; }

template <typename F>
inline F lane(processor_state *cpu, unsigned reg, unsigned i) {
  return aarch64_lane_read<F>(cpu, reg, i);
}

// Double precision has two elements and exists only in 128-bit vectors; the
// missing 64-bit form is unallocated or unimplemented depending on the instruction.
enum class missing { unallocated, unimplemented };

// Must run before the trace and the first lane write, so that a refused encoding changes no
// register. Single precision passes with either value of Q; only bit 22 = 1 with Q = 0, which
// would be a vector of one double, is stopped. The caller passes the kind because the instructions
// differ in how that gap is reported.
void check_double_q(processor_state *cpu, const aarch64_simd_fields &f, missing kind) {
  if (!is_double(f) || f.q) return;
  if (kind == missing::unallocated) aarch64_halt_unallocated(cpu);
  // Reached only for missing::unimplemented, since the halt above does not come back.
  aarch64_halt_unimplemented(cpu);
}

// Calls fn.template operator()<F>() with float or double.
template <typename Fn>
void by_precision(const aarch64_simd_fields &f, Fn &&fn) {
  // The lambdas take the element type as an explicit template parameter that no argument can
  // deduce, hence the direct operator() call; the word "template" is required because Fn is a
  // dependent type.
  if (is_double(f)) fn.template operator()<double>();
  else fn.template operator()<float>();
}

// Element-wise Vd = op(Vn, Vm, Vd) in the instruction's precision.
template <typename Op>
void elementwise(processor_state *cpu, const aarch64_simd_fields &f, Op op) {
  // The operation also receives the old Vd lane as its third argument. Multiply-add needs it as
  // the addend; the other operations leave that parameter unnamed.
  by_precision(f, [&]<typename F>() {
    aarch64_simd_map<F>(cpu, f.q, f.rd, [&](unsigned i) {
      return static_cast<F>(op(lane<F>(cpu, f.rn, i), lane<F>(cpu, f.rm, i), lane<F>(cpu, f.rd, i)));
    });
  });
}

// Pairwise: adjacent pairs of Vn fill the lower half of the result, those of Vm the upper half.
template <typename Op>
void pairwise(processor_state *cpu, const aarch64_simd_fields &f, Op op) {
  by_precision(f, [&]<typename F>() {
    // With four floats half is 2, so the results are n0 op n1, n2 op n3, m0 op m1, m2 op m3. For i
    // = 3 the source is Vm and k = 2 * (3 % 2) = 2, which reads lanes 2 and 3.
    const unsigned half = aarch64_simd_lanes<F>(f.q) / 2;
    aarch64_simd_map<F>(cpu, f.q, f.rd, [&](unsigned i) {
      unsigned reg = i < half ? f.rn : f.rm, k = 2 * (i % half);
      return static_cast<F>(op(lane<F>(cpu, reg, k), lane<F>(cpu, reg, k + 1)));
    });
  });
}

}  // namespace

void aarch64_simd_fadd_fsub(processor_state *cpu) {
  auto f = fields(cpu);
  // The slice 29:24 includes the U bit, so instructions with U = 1 that share this opcode stop
  // here instead of running as an add or subtract.
  if (aarch64_bits(f.w, 29, 24) != 0b001110 || !aarch64_bit(f.w, 21) || aarch64_bits(f.w, 15, 10) != 0b110101)
    aarch64_halt_unimplemented(cpu);
  check_double_q(cpu, f, missing::unimplemented);
  aarch64_decode_trace(cpu);
  if (aarch64_bit(f.w, 23)) elementwise(cpu, f, [](auto n, auto m, auto) { return aarch64_fp_sub(n, m); });
  else elementwise(cpu, f, [](auto n, auto m, auto) { return aarch64_fp_add(n, m); });
}

// Does not test the opcode bits itself, so the caller must already have matched the instruction;
// only the precision and Q combination is checked here.
void aarch64_simd_fmul(processor_state *cpu) {
  auto f = fields(cpu);
  check_double_q(cpu, f, missing::unallocated);
  aarch64_decode_trace(cpu);
  elementwise(cpu, f, [](auto n, auto m, auto) { return aarch64_fp_mul(n, m); });
}

void aarch64_simd_fdiv(processor_state *cpu) {
  auto f = fields(cpu);
  check_double_q(cpu, f, missing::unallocated);
  aarch64_decode_trace(cpu);
  elementwise(cpu, f, [](auto n, auto m, auto) { return aarch64_fp_div(n, m); });
}

void aarch64_simd_fmla(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bit(f.w, 23)) aarch64_halt_unimplemented(cpu);  // FMLS
  check_double_q(cpu, f, missing::unallocated);
  aarch64_decode_trace(cpu);
  // The addend comes first in aarch64_fp_muladd: the result is d + n * m.
  elementwise(cpu, f, [](auto n, auto m, auto d) { return aarch64_fp_muladd(d, n, m); });
}

void aarch64_simd_fmla_element(processor_state *cpu) {
  auto f = fields(cpu);
  unsigned h = aarch64_bit(f.w, 11), l = aarch64_bit(f.w, 21);
  // For singles H and L together number the lane of Vm, 0 to 3: H = 1, L = 0 gives lane 2.
  unsigned index = (h << 1) | l;
  if (is_double(f)) {
    // A double vector has only lanes 0 and 1, so H alone is the index and L has to be 0; the
    // 64-bit vector form is refused by the same test.
    if (l || !f.q) aarch64_halt_unallocated(cpu);
    index = h;
  }
  aarch64_decode_trace(cpu);
  by_precision(f, [&]<typename F>() {
    // Read once, before any result is written, so that the multiplier stays the same for all lanes
    // even when Vm and Vd are the same register.
    F scalar = lane<F>(cpu, f.rm, index);
    aarch64_simd_map<F>(cpu, f.q, f.rd, [&](unsigned i) { return aarch64_fp_muladd(lane<F>(cpu, f.rd, i), lane<F>(cpu, f.rn, i), scalar); });
  });
}

void aarch64_simd_faddp(processor_state *cpu) {
  auto f = fields(cpu);
  check_double_q(cpu, f, missing::unallocated);
  aarch64_decode_trace(cpu);
  pairwise(cpu, f, [](auto a, auto b) { return aarch64_fp_add(a, b); });
}

void aarch64_simd_fmaxnm_fminnm(processor_state *cpu) {
  auto f = fields(cpu);
  if (aarch64_bits(f.w, 29, 24) != 0b001110 || !aarch64_bit(f.w, 21) || aarch64_bits(f.w, 15, 14) != 0b11 ||
      aarch64_bits(f.w, 11, 10) != 0b01 || aarch64_bits(f.w, 13, 12) != 0b00)
    aarch64_halt_unimplemented(cpu);
  check_double_q(cpu, f, missing::unimplemented);
  aarch64_decode_trace(cpu);
  // Bit 23 separates the two instructions: 1 is the minimum, 0 the maximum.
  if (aarch64_bit(f.w, 23)) elementwise(cpu, f, [](auto n, auto m, auto) { return aarch64_fp_minnm(n, m); });
  else elementwise(cpu, f, [](auto n, auto m, auto) { return aarch64_fp_maxnm(n, m); });
}

void aarch64_simd_fmaxnmp_fminnmp(processor_state *cpu) {
  auto f = fields(cpu);
  // Differs from the element-wise test in the U bit, which is 1 for the pairwise forms.
  if (aarch64_bits(f.w, 29, 24) != 0b101110 || !aarch64_bit(f.w, 21)) aarch64_halt_unimplemented(cpu);
  check_double_q(cpu, f, missing::unimplemented);
  aarch64_decode_trace(cpu);
  if (aarch64_bit(f.w, 23)) pairwise(cpu, f, [](auto a, auto b) { return aarch64_fp_minnm(a, b); });
  else pairwise(cpu, f, [](auto a, auto b) { return aarch64_fp_maxnm(a, b); });
}

void aarch64_simd_fabs(processor_state *cpu) {
  auto f = fields(cpu);
  check_double_q(cpu, f, missing::unimplemented);
  aarch64_decode_trace(cpu);
  // One-operand forms still go through elementwise, which reads a lane of the register named by
  // the Rm bits. Here those bits belong to the opcode, and the value is dropped.
  elementwise(cpu, f, [](auto n, auto, auto) { return aarch64_fp_absolute(n); });
}

void aarch64_simd_fneg(processor_state *cpu) {
  auto f = fields(cpu);
  check_double_q(cpu, f, missing::unallocated);
  aarch64_decode_trace(cpu);
  elementwise(cpu, f, [](auto n, auto, auto) { return aarch64_fp_negate(n); });
}

void aarch64_simd_fsqrt(processor_state *cpu) {
  auto f = fields(cpu);
  check_double_q(cpu, f, missing::unallocated);
  aarch64_decode_trace(cpu);
  elementwise(cpu, f, [](auto n, auto, auto) { return aarch64_fp_sqrt(n); });
}

// FCMEQ, FCMGE, FCMGT (register) and the compares with zero; a NaN never compares true.
void aarch64_simd_fp_compare(processor_state *cpu) {
  auto f = fields(cpu);
  if (!aarch64_bit(f.w, 15)) aarch64_halt_unimplemented(cpu);
  // Packs the distinguishing bits into one number: U at bit 5, instruction bit 23 at bit 4,
  // instruction bits 13:10 below. U = 1, bit 23 = 1 and 1001 give 0x20 + 0x10 + 0x09 = 0x39, the
  // register form of "greater than".
  unsigned sel = (f.u ? 0x20 : 0) | (aarch64_bit(f.w, 23) << 4) | aarch64_bits(f.w, 13, 10);
  enum test { eq, ge, gt, eq0, ge0, gt0, le0, lt0 } t;
  switch (sel) {
    case 0x09: t = eq; break;
    case 0x12: t = gt0; break;
    case 0x16: t = eq0; break;
    case 0x1a: t = lt0; break;
    case 0x29: t = ge; break;
    case 0x32: t = ge0; break;
    case 0x36: t = le0; break;
    case 0x39: t = gt; break;
    // Has to halt, because t has no value on this path.
    default: aarch64_halt_unimplemented(cpu);
  }
  check_double_q(cpu, f, missing::unimplemented);
  by_precision(f, [&]<typename F>() {
    using M = aarch64_fp_mask_t<F>;
    // The lanes are written as integer masks of the same width as F, not as floating-point
    // numbers.
    aarch64_simd_map<M>(cpu, f.q, f.rd, [&](unsigned i) {
      F n = lane<F>(cpu, f.rn, i), m = lane<F>(cpu, f.rm, i);
      bool holds = false;
      switch (t) {
        case eq: holds = n == m; break;
        case ge: holds = n >= m; break;
        case gt: holds = n > m; break;
        case eq0: holds = n == 0; break;
        case ge0: holds = n >= 0; break;
        case gt0: holds = n > 0; break;
        case le0: holds = n <= 0; break;
        case lt0: holds = n < 0; break;
      }
      return aarch64_fp_mask<F>(holds);
    });
  });
}

void aarch64_simd_scvtf(processor_state *cpu) {
  auto f = fields(cpu);
  check_double_q(cpu, f, missing::unallocated);
  aarch64_decode_trace(cpu);
  // One flag word serves all lanes and is raised once after the map. Conversion can be inexact:
  // 16777217 needs 25 significant bits and a float holds 24.
  std::uint32_t flags = 0;
  if (is_double(f))
    aarch64_simd_map<double>(cpu, f.q, f.rd, [&](unsigned i) { return aarch64_fp_from_integer<double>(aarch64_vec_read_s64(cpu, f.rn, i), &flags); });
  else
    aarch64_simd_map<float>(cpu, f.q, f.rd, [&](unsigned i) { return aarch64_fp_from_integer<float>(aarch64_vec_read_s32(cpu, f.rn, i), &flags); });
  aarch64_fpsr_raise(cpu, flags);
}

void aarch64_simd_fcvtzs(processor_state *cpu) {
  auto f = fields(cpu);
  check_double_q(cpu, f, missing::unallocated);
  aarch64_decode_trace(cpu);
  std::uint32_t flags = 0;
  if (is_double(f))
    aarch64_simd_map<std::int64_t>(cpu, f.q, f.rd, [&](unsigned i) {
      // The 64 is the width of the integer result, as the 32 is in the single-precision branch;
      // the cast then only gives the value its lane type.
      return static_cast<std::int64_t>(aarch64_fp_to_signed(aarch64_vec_read_double(cpu, f.rn, i), 64, &flags));
    });
  else
    aarch64_simd_map<std::int32_t>(cpu, f.q, f.rd, [&](unsigned i) {
      return static_cast<std::int32_t>(aarch64_fp_to_signed(aarch64_vec_read_float(cpu, f.rn, i), 32, &flags));
    });
  aarch64_fpsr_raise(cpu, flags);
}

void aarch64_simd_fcvtl(processor_state *cpu) {
  auto f = fields(cpu);
  if (!is_double(f)) aarch64_halt_unimplemented(cpu);  // from half precision
  aarch64_decode_trace(cpu);
  std::uint32_t flags = 0;
  // With Q set the upper two singles, lanes 2 and 3, are converted, otherwise lanes 0 and 1. The
  // result is two doubles in both cases, so the map is told to write a full 128-bit vector.
  const unsigned first = f.q ? 2 : 0;
  aarch64_simd_map<double>(cpu, true, f.rd, [&](unsigned i) {
    return aarch64_fp_single_to_double(aarch64_vec_read_float(cpu, f.rn, first + i), &flags);
  });
  aarch64_fpsr_raise(cpu, flags);
}

// FMAXNMV, FMINNMV over four singles, reduced as the architecture pairs them:
// (e0 op e1) op (e2 op e3).
void aarch64_simd_fmaxnmv_fminnmv(processor_state *cpu) {
  auto f = fields(cpu);
  // These tests fix Q = 1, U = 1 and single precision, which is why four lanes can be read without
  // looking at f.q. Bit 23 is left out of them, as it selects minimum or maximum below.
  if (aarch64_bits(f.w, 31, 24) != 0b01101110 || aarch64_bits(f.w, 22, 14) != 0b011000011 ||
      aarch64_bits(f.w, 13, 12) != 0b00 || aarch64_bits(f.w, 11, 10) != 0b10)
    aarch64_halt_unimplemented(cpu);
  aarch64_decode_trace(cpu);
  float e[4];
  for (unsigned i = 0; i < 4; ++i) e[i] = aarch64_vec_read_float(cpu, f.rn, i);
  float r = aarch64_bit(f.w, 23) ? aarch64_fp_minnm(aarch64_fp_minnm(e[0], e[1]), aarch64_fp_minnm(e[2], e[3]))
                                 : aarch64_fp_maxnm(aarch64_fp_maxnm(e[0], e[1]), aarch64_fp_maxnm(e[2], e[3]));
  aarch64_scalar_write_float(cpu, f.rd, r);
}
