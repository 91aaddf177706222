// Decoded scalar floating point, immediate vector moves and hints: the commonest forms, computed as their class handlers compute them.
#include "sim/aarch64/aarch64-decode-forms.h"
#include "sim/aarch64/aarch64-simd.h"

using namespace aarch64_decoded_ops;

namespace {

// The register fields here are vector register fields (vector_field), except where a general register is
// moved.
template <typename F>
inline F fp(processor_state *cpu, unsigned reg) {
  F value;
  std::memcpy(&value, vector_bytes(cpu, reg), sizeof(F));
  return value;
}

// A scalar result: its bytes, then zeros up to bit 127, as every scalar write of the class handlers leaves it.
template <typename T>
inline void set_scalar(processor_state *cpu, unsigned reg, T value) {
  set_vector_scalar<T>(cpu, reg, value);
}

template <bool Is64>
using fp_t = std::conditional_t<Is64, double, float>;

// ---- FPSR flags ---------------------------------------------------------------------------------------------

// A handler whose operation raised FPSR flags goes on out of line, so that one that raised none needs no stack
// frame and runs the next handler by a jump.
__attribute__((noinline, cold)) u64 raise_and_go_on(processor_state *cpu, aarch64_next next, std::int64_t held,
                                                    u32 flags) {
  aarch64_fpsr_raise(cpu, flags);
  return next.run(cpu, held);
}
inline u64 go_on_raising(processor_state *cpu, aarch64_next next, std::int64_t held, u32 flags) {
  if (flags != 0) [[unlikely]] return raise_and_go_on(cpu, next, held, flags);
  return next.run(cpu, held);
}

// The result of an operation that reports its FPSR flags through a pointer, with those flags. The pointer is to
// this function's own local: a handler with a local whose address is taken runs the next handler by a call and
// a return, not by a jump.
template <typename R>
struct flagged {
  R value;
  u32 flags;
};
template <typename Operation>
__attribute__((noinline)) auto flagged_result(Operation operation) {
  u32 flags = 0;
  const auto value = operation(&flags);
  return flagged<std::remove_const_t<decltype(value)>>{value, flags};
}

// ---- Hints and barriers ------------------------------------------------------------------------------------

u64 exec_no_effect(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  return aarch64_next(i).run(cpu, held);
}

// ---- Arithmetic ---------------------------------------------------------------------------------------------

enum fp_op : unsigned { FMUL, FDIV, FADD, FSUB, FMAXNM, FMINNM, FNMUL };

template <typename F, unsigned Op>
inline F two_source(F n, F m) {
  if constexpr (Op == FMUL) return aarch64_fp_mul(n, m);
  else if constexpr (Op == FDIV) return aarch64_fp_div(n, m);
  else if constexpr (Op == FADD) return aarch64_fp_add(n, m);
  else if constexpr (Op == FSUB) return aarch64_fp_sub(n, m);
  else if constexpr (Op == FMAXNM) return aarch64_fp_maxnm(n, m);
  else if constexpr (Op == FMINNM) return aarch64_fp_minnm(n, m);
  else return aarch64_fp_negate(aarch64_fp_mul(n, m));  // FNMUL: rounded product, then negated
}

// The operation by the architecture's rules for NaN operands and invalid operations, as well as for numbers.
template <bool Is64, unsigned Op>
__attribute__((noinline)) u64 exec_two_source_by_rules(processor_state *cpu, const aarch64_decoded *i,
                                                       std::int64_t held) {
  const aarch64_next next(i);
  using F = fp_t<Is64>;
  set_scalar<F>(cpu, i->d, two_source<F, Op>(fp<F>(cpu, i->n), fp<F>(cpu, i->m)));
  return next.run(cpu, held);
}

// FADD, FSUB, FMUL, FDIV and FNMUL take the host's operation first: a result that is a number came from numbers
// by a valid operation, and is the architecture's; a NaN result goes on by the rules. The others go by the rules.
template <bool Is64, unsigned Op>
u64 exec_two_source(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  if constexpr (Op <= FSUB || Op == FNMUL) {
    const aarch64_next next(i);
    using F = fp_t<Is64>;
    const F n = fp<F>(cpu, i->n), m = fp<F>(cpu, i->m);
    F r;
    if constexpr (Op == FMUL || Op == FNMUL) r = n * m;
    else if constexpr (Op == FDIV) r = n / m;
    else if constexpr (Op == FADD) r = n + m;
    else r = n - m;
    if (std::isnan(r)) [[unlikely]] return exec_two_source_by_rules<Is64, Op>(cpu, i, held);
    set_scalar<F>(cpu, i->d, Op == FNMUL ? aarch64_fp_negate(r) : r);
    return next.run(cpu, held);
  } else {
    return exec_two_source_by_rules<Is64, Op>(cpu, i, held);
  }
}

enum unary_op : unsigned { FMOV, FABS, FNEG, FSQRT };

template <bool Is64, unsigned Op>
u64 exec_one_source(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  using F = fp_t<Is64>;
  const F x = fp<F>(cpu, i->n);
  F result;
  if constexpr (Op == FMOV) result = x;
  else if constexpr (Op == FABS) result = aarch64_fp_absolute(x);
  else if constexpr (Op == FNEG) result = aarch64_fp_negate(x);
  else result = aarch64_fp_sqrt(x);
  set_scalar<F>(cpu, i->d, result);
  return next.run(cpu, held);
}

// FCVT between single and double by the rules: the narrowing and NaN operands raise their FPSR flags.
template <bool ToDouble>
__attribute__((noinline)) u64 exec_convert_precision_by_rules(processor_state *cpu, const aarch64_decoded *i,
                                                              std::int64_t held) {
  const aarch64_next next(i);
  if constexpr (ToDouble) {
    const float x = fp<float>(cpu, i->n);
    const auto r = flagged_result([x](u32 *flags) { return aarch64_fp_single_to_double(x, flags); });
    set_scalar<double>(cpu, i->d, r.value);
    return go_on_raising(cpu, next, held, r.flags);
  } else {
    const double x = fp<double>(cpu, i->n);
    const auto r = flagged_result([x](u32 *flags) { return aarch64_fp_double_to_single(x, flags); });
    set_scalar<float>(cpu, i->d, r.value);
    return go_on_raising(cpu, next, held, r.flags);
  }
}

// A number widened, and one that narrows exactly, is the host's conversion and raises no flags; the rest go by
// the rules.
template <bool ToDouble>
u64 exec_convert_precision(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  if constexpr (ToDouble) {
    const float x = fp<float>(cpu, i->n);
    if (std::isnan(x)) [[unlikely]] return exec_convert_precision_by_rules<true>(cpu, i, held);
    set_scalar<double>(cpu, i->d, x);
  } else {
    const double x = fp<double>(cpu, i->n);
    const auto narrowed = static_cast<float>(x);
    if (static_cast<double>(narrowed) != x) [[unlikely]] return exec_convert_precision_by_rules<false>(cpu, i, held);
    set_scalar<float>(cpu, i->d, narrowed);
  }
  return next.run(cpu, held);
}

// FMADD, FMSUB, FNMADD, FNMSUB (o1:o0): a holds Ra.
template <bool Is64, unsigned O1O0>
u64 exec_three_source(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  using F = fp_t<Is64>;
  F n = fp<F>(cpu, i->n), addend = fp<F>(cpu, i->a);
  if constexpr (O1O0 == 0b01 || O1O0 == 0b10) n = aarch64_fp_negate(n);
  if constexpr (O1O0 >= 0b10) addend = aarch64_fp_negate(addend);
  set_scalar<F>(cpu, i->d, aarch64_fp_muladd(addend, n, fp<F>(cpu, i->m)));
  return next.run(cpu, held);
}

// ---- Compares and selects ------------------------------------------------------------------------------------

// FCMP and FCMPE: the E forms compare the same way. m is ignored when comparing with zero.
template <bool Is64, bool WithZero>
u64 exec_compare(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  using F = fp_t<Is64>;
  const F a = fp<F>(cpu, i->n), b = WithZero ? F{0} : fp<F>(cpu, i->m);
  // Each outcome stores its own constant flags, with no table index computed.
  if (a > b) flags(cpu) = FLAGS_OF_NZCV[AARCH64_FLAG_C];
  else if (a < b) flags(cpu) = FLAGS_OF_NZCV[AARCH64_FLAG_N];
  else if (a == b) flags(cpu) = FLAGS_OF_NZCV[AARCH64_FLAG_Z | AARCH64_FLAG_C];
  else flags(cpu) = FLAGS_OF_NZCV[AARCH64_FLAG_C | AARCH64_FLAG_V];  // unordered: a NaN operand
  return next.run(cpu, held);
}

// FCSEL: a bit-for-bit copy of Rn or Rm.
template <unsigned Condition, bool Is64>
u64 exec_select(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  using T = std::conditional_t<Is64, u64, u32>;
  set_scalar<T>(cpu, i->d, fp<T>(cpu, holds<Condition>(cpu) ? i->n : i->m));
  return next.run(cpu, held);
}

// ---- Moves and conversions ----------------------------------------------------------------------------------

// A constant in the low doubleword, imm, with the high doubleword zero (FMOV immediate, MOVI of 64 bits), or
// in both (MOVI of 128 bits).
template <bool BothHalves>
u64 exec_move_immediate(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  const vector_u64x2 value = {i->imm, BothHalves ? i->imm : 0};
  std::memcpy(vector_bytes(cpu, i->d), &value, 16);
  return next.run(cpu, held);
}

// FMOV from a general register (n a slot) into the S or D view, the rest cleared.
template <bool Is64>
u64 exec_move_from_general(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  set_scalar<std::conditional_t<Is64, u64, u32>>(cpu, i->d, get<std::conditional_t<Is64, u64, u32>>(cpu, i->n));
  return next.run(cpu, held);
}

// FMOV to a general register (d a slot) from the S view, zero-extended, or the D view.
template <bool Is64>
u64 exec_move_to_general(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  set(cpu, i->d, fp<std::conditional_t<Is64, u64, u32>>(cpu, i->n));
  return next.run(cpu, held);
}

// SCVTF and UCVTF from a W or X register (n a slot): an inexact result raises IXC.
template <bool ToDouble, bool FromX, bool Signed>
u64 exec_int_to_fp(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  using F = fp_t<ToDouble>;
  std::uint32_t flags = 0;
  F result;
  if constexpr (Signed)
    result = aarch64_fp_from_integer<F>(FromX ? get<std::int64_t>(cpu, i->n) : std::int64_t{get<std::int32_t>(cpu, i->n)}, &flags);
  else
    result = aarch64_fp_from_integer<F>(FromX ? get<u64>(cpu, i->n) : u64{get<u32>(cpu, i->n)}, &flags);
  set_scalar<F>(cpu, i->d, result);
  return go_on_raising(cpu, next, held, flags);
}

// FCVTZS and FCVTZU into a W or X register (d a slot), rounding toward zero, with their FPSR flags.
template <bool FromDouble, bool ToX, bool Signed>
u64 exec_fp_to_int(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  const double x = FromDouble ? fp<double>(cpu, i->n) : static_cast<double>(fp<float>(cpu, i->n));
  const auto r = flagged_result([x](u32 *flags) {
    return Signed ? aarch64_fp_to_signed(x, ToX ? 64 : 32, flags) : aarch64_fp_to_unsigned(x, ToX ? 64 : 32, flags);
  });
  if constexpr (ToX) set(cpu, i->d, r.value);
  else set<u32>(cpu, i->d, static_cast<u32>(r.value));
  return go_on_raising(cpu, next, held, r.flags);
}

// ---- The handler tables ----------------------------------------------------------------------------------

// Index: condition:type.
template <unsigned I>
struct select_form {
  static constexpr aarch64_exec_fn exec = exec_select<I / 2, aarch64_index_bit(I, 0)>;
};
constexpr auto SELECTS = aarch64_handler_table<32, select_form>;

// Index: type:operation.
template <unsigned I>
struct two_source_form {
  static constexpr aarch64_exec_fn exec = exec_two_source<aarch64_index_bit(I, 3), I % 8 <= FNMUL ? I % 8 : FNMUL>;
};
constexpr auto TWO_SOURCES = aarch64_handler_table<16, two_source_form>;

// Index: type:o1:o0.
template <unsigned I>
struct three_source_form {
  static constexpr aarch64_exec_fn exec = exec_three_source<aarch64_index_bit(I, 2), I % 4>;
};
constexpr auto THREE_SOURCES = aarch64_handler_table<8, three_source_form>;

// Index: type:operation.
template <unsigned I>
struct one_source_form {
  static constexpr aarch64_exec_fn exec = exec_one_source<aarch64_index_bit(I, 2), I % 4>;
};
constexpr auto ONE_SOURCES = aarch64_handler_table<8, one_source_form>;

// Index: signed:sf:type (the integer conversions).
template <unsigned I>
struct int_to_fp_form {
  static constexpr aarch64_exec_fn exec =
      exec_int_to_fp<aarch64_index_bit(I, 0), aarch64_index_bit(I, 1), aarch64_index_bit(I, 2)>;
};
template <unsigned I>
struct fp_to_int_form {
  static constexpr aarch64_exec_fn exec =
      exec_fp_to_int<aarch64_index_bit(I, 0), aarch64_index_bit(I, 1), aarch64_index_bit(I, 2)>;
};
constexpr auto INT_TO_FP = aarch64_handler_table<8, int_to_fp_form>;
constexpr auto FP_TO_INT = aarch64_handler_table<8, fp_to_int_form>;

inline bool is_double(u32 w) { return aarch64_bit(w, 22) != 0; }

void vector_operands(aarch64_decoded &insn, u32 w) {
  insn.d = vector_field(rd(w));
  insn.n = vector_field(rn(w));
  insn.m = vector_field(rm(w));
}

}  // namespace

// ---- Decoders: each refuses what the class handler refuses or reports ------------------------------------

// NOP and the other hints without effect; the wait and event hints stay with the class handler, which
// reports them.
bool aarch64_decode_hint(aarch64_decoded &insn, u32 w) {
  const unsigned crm = aarch64_bits(w, 11, 8), op2 = aarch64_bits(w, 7, 5);
  if (crm == 0 && op2 >= 1 && op2 <= 5) return false;
  insn.exec = exec_no_effect;
  return true;
}

// DSB, DMB and ISB: one processor, in order.
bool aarch64_decode_barrier(aarch64_decoded &insn, u32 w) {
  const unsigned op2 = aarch64_bits(w, 7, 5);
  if (op2 < 4 || op2 > 6) return false;
  insn.exec = exec_no_effect;
  return true;
}

bool aarch64_decode_fp_two_source(aarch64_decoded &insn, u32 w) {
  static constexpr int OPERATIONS[16] = {FMUL, FDIV, FADD, FSUB, -1, -1, FMAXNM, FMINNM, FNMUL,
                                         -1,   -1,   -1,   -1,   -1, -1, -1};
  const int op = OPERATIONS[aarch64_bits(w, 15, 12)];
  if (op < 0) return false;
  vector_operands(insn, w);
  insn.exec = TWO_SOURCES[(is_double(w) ? 8 : 0) + static_cast<unsigned>(op)];
  return true;
}

bool aarch64_decode_fp_one_source(aarch64_decoded &insn, u32 w) {
  const unsigned opcode = aarch64_bits(w, 20, 15);
  vector_operands(insn, w);
  if (opcode <= FSQRT) {
    insn.exec = ONE_SOURCES[(is_double(w) ? 4 : 0) + opcode];
    return true;
  }
  if (opcode == 0b000100 && is_double(w)) {  // FCVT Sd, Dn
    insn.exec = exec_convert_precision<false>;
    return true;
  }
  if (opcode == 0b000101 && !is_double(w)) {  // FCVT Dd, Sn
    insn.exec = exec_convert_precision<true>;
    return true;
  }
  return false;
}

bool aarch64_decode_fp_three_source(aarch64_decoded &insn, u32 w) {
  if (aarch64_bit(w, 23)) return false;
  vector_operands(insn, w);
  insn.a = vector_field(ra(w));
  insn.exec = THREE_SOURCES[(is_double(w) ? 4 : 0) + (aarch64_bit(w, 21) << 1) + aarch64_bit(w, 15)];
  return true;
}

bool aarch64_decode_fp_compare(aarch64_decoded &insn, u32 w) {
  vector_operands(insn, w);
  const bool with_zero = aarch64_bit(w, 3) != 0;
  insn.exec = is_double(w) ? (with_zero ? exec_compare<true, true> : exec_compare<true, false>)
                           : (with_zero ? exec_compare<false, true> : exec_compare<false, false>);
  return true;
}

bool aarch64_decode_fp_select(aarch64_decoded &insn, u32 w) {
  vector_operands(insn, w);
  insn.exec = SELECTS[aarch64_bits(w, 15, 12) * 2 + (is_double(w) ? 1 : 0)];
  return true;
}

bool aarch64_decode_fp_move_immediate(aarch64_decoded &insn, u32 w) {
  const u32 imm8 = aarch64_bits(w, 20, 13);
  insn.d = vector_field(rd(w));
  insn.imm = is_double(w) ? std::bit_cast<u64>(aarch64_fp_expand_imm_double(imm8))
                          : std::bit_cast<u32>(aarch64_fp_expand_imm_single(imm8));
  insn.exec = exec_move_immediate<false>;
  return true;
}

// The conversions and moves between the general and the floating-point registers; those with fixed point,
// the other rounding modes and the upper doubleword stay with the class handler.
bool aarch64_decode_fp_int_convert(aarch64_decoded &insn, u32 w) {
  if (aarch64_bits(w, 31, 17) == 0b100111101010111 || aarch64_bit(w, 23)) return false;
  const bool x_reg = aarch64_bit(w, 31) != 0, dbl = is_double(w);
  const unsigned o = (x_reg ? 2 : 0) + (dbl ? 1 : 0);
  const unsigned index = o;
  switch (aarch64_bits(w, 20, 16)) {
    case 0b00010:  // SCVTF
    case 0b00011:  // UCVTF
      insn.d = vector_field(rd(w));
      insn.n = zr_read(rn(w));
      insn.exec = INT_TO_FP[(aarch64_bit(w, 16) ? 0 : 4) + index];
      return true;
    case 0b11000:  // FCVTZS
    case 0b11001:  // FCVTZU
      insn.d = zr_write(rd(w));
      insn.n = vector_field(rn(w));
      insn.exec = FP_TO_INT[(aarch64_bit(w, 16) ? 0 : 4) + index];
      return true;
    case 0b00110:  // FMOV to a general register
      if (o != 0 && o != 3) return false;
      insn.d = zr_write(rd(w));
      insn.n = vector_field(rn(w));
      insn.exec = o == 3 ? exec_move_to_general<true> : exec_move_to_general<false>;
      return true;
    case 0b00111:  // FMOV from a general register
      if (o != 0 && o != 3) return false;
      insn.d = vector_field(rd(w));
      insn.n = zr_read(rn(w));
      insn.exec = o == 3 ? exec_move_from_general<true> : exec_move_from_general<false>;
      return true;
    default: return false;
  }
}

// MOVI, MVNI and FMOV (vector, immediate): every lane takes one constant, so the register takes its 64-bit
// pattern in both halves, or in the low one with the high one cleared.
bool aarch64_decode_simd_move_immediate(aarch64_decoded &insn, u32 w) {
  const bool op = aarch64_bit(w, 29) != 0, q = aarch64_bit(w, 30) != 0;
  const unsigned cmode = aarch64_bits(w, 15, 12);
  if (cmode < 0b1100 && (cmode & 1)) return false;  // ORR and BIC
  if (op && cmode == 0b1111 && !q) return false;
  const aarch64_simd_immediate e = aarch64_simd_immediate_element(op, cmode, aarch64_simd_immediate_imm8(w));
  u64 pattern = e.bits;
  for (unsigned width = 8 * e.bytes; width < 64; width *= 2) pattern |= pattern << width;
  insn.d = vector_field(rd(w));
  insn.imm = pattern;
  insn.exec = q ? exec_move_immediate<true> : exec_move_immediate<false>;
  return true;
}
