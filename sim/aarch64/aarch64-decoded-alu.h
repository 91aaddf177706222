// The simple data-processing steps of the decoded handlers: what each does to the registers and flags, shared by
// its own handler and by the fused pairs that run two instructions in one handler.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "sim/aarch64/aarch64-decode-forms.h"

namespace aarch64_decoded_ops {

template <bool Is64>
using width_t = std::conditional_t<Is64, u64, u32>;
template <bool Is64>
using signed_width_t = std::conditional_t<Is64, std::int64_t, std::int32_t>;

// The flags and the result of a + b or a - b, written to the instruction's d. A compare (the flags set, the
// zero register written) keeps only the flags.
template <bool Is64, bool Subtract, bool SetFlags, bool Compare = false>
inline void add_sub(processor_state *cpu, const aarch64_decoded *i, width_t<Is64> a, width_t<Is64> b) {
  using T = width_t<Is64>;
  if constexpr (SetFlags) Subtract ? set_sub_flags<T>(cpu, a, b) : set_add_flags<T>(cpu, a, b);
  if constexpr (!Compare) set<T>(cpu, i->d, Subtract ? static_cast<T>(a - b) : static_cast<T>(a + b));
}

enum logical_op : unsigned { AND = 0, ORR = 1, EOR = 2, ANDS = 3 };

template <typename T>
inline T logical(unsigned op, T a, T b) {
  return op == ORR ? (a | b) : op == EOR ? (a ^ b) : (a & b);
}

// Shift types 00 LSL, 01 LSR, 10 ASR, 11 ROR within the width of T.
template <typename T, unsigned Type>
inline T shifted(T value, unsigned amount) {
  if constexpr (Type == 0) return static_cast<T>(value << amount);
  else if constexpr (Type == 1) return static_cast<T>(value >> amount);
  else if constexpr (Type == 2) return static_cast<T>(static_cast<std::make_signed_t<T>>(value) >> amount);
  else return std::rotr(value, static_cast<int>(amount));
}

// m and a hold the shifts up and down that bring the field into place; imm the mask BFM replaces.
enum bitfield_op : unsigned { SBFM = 0, BFM = 1, UBFM = 2 };

// ---- Steps: `run` does the instruction from its entry's fields ------------------------------------------------

// Where a step that reads its first source register (n) finds it: in the register file, or, as the second of a
// fused pair whose first wrote that register, handed over in a host register (a value read back from the
// register file waits for the store that wrote it).
struct n_in_register {
  template <typename T>
  T get(processor_state *cpu, const aarch64_decoded *i) const {
    return aarch64_decoded_ops::get<T>(cpu, i->n);
  }
};
struct n_handed {
  u64 value;
  template <typename T>
  T get(processor_state *, const aarch64_decoded *) const {
    return static_cast<T>(value);
  }
};

// ADR, ADRP, MOVZ and MOVN: imm holds the value written.
struct constant_step {
  static void run(processor_state *cpu, const aarch64_decoded *i) { set(cpu, i->d, i->imm); }
};

// A step whose flags, when it sets them, are those of a subtraction (set_sub_flags).
template <typename Step>
constexpr bool sets_subtraction_flags = false;

// A 32-bit SUBS or CMP holds its immediate in imm widened, as the flags keep it (widened_immediate), so that its
// flags take no shift of it; its result is the upper half of the widened difference.
template <bool Is64, bool Subtract, bool SetFlags, bool Compare>
struct add_sub_immediate_step {
  template <typename N = n_in_register>
  static void run(processor_state *cpu, const aarch64_decoded *i, N n = {}) {
    using T = width_t<Is64>;
    if constexpr (!Is64 && Subtract && SetFlags) {
      const u64 difference =
          set_widened_sub_flags(cpu, static_cast<u64>(widened(n.template get<u32>(cpu, i))), i->imm);
      if constexpr (!Compare) set<u32>(cpu, i->d, static_cast<u32>(difference >> 32));
    } else {
      add_sub<Is64, Subtract, SetFlags, Compare>(cpu, i, n.template get<T>(cpu, i), static_cast<T>(i->imm));
    }
  }
};
// Whether an ADD or SUB (immediate) word's handler takes its immediate widened.
constexpr bool widened_immediate(u32 w) { return (w >> 29) == 0b011; }  // sf:op:S

// Without a shift, the commonest form, and CMP and CMN among them.
template <bool Is64, bool Subtract, bool SetFlags, bool Compare>
struct add_sub_register_step {
  template <typename N = n_in_register>
  static void run(processor_state *cpu, const aarch64_decoded *i, N n = {}) {
    using T = width_t<Is64>;
    add_sub<Is64, Subtract, SetFlags, Compare>(cpu, i, n.template get<T>(cpu, i), get<T>(cpu, i->m));
  }
};

template <bool Is64, bool Compare>
constexpr bool sets_subtraction_flags<add_sub_immediate_step<Is64, true, true, Compare>> = true;
template <bool Is64, bool Compare>
constexpr bool sets_subtraction_flags<add_sub_register_step<Is64, true, true, Compare>> = true;

// a holds the shift amount.
template <bool Is64, bool Subtract, bool SetFlags, unsigned Type>
struct add_sub_shifted_step {
  template <typename N = n_in_register>
  static void run(processor_state *cpu, const aarch64_decoded *i, N n = {}) {
    using T = width_t<Is64>;
    add_sub<Is64, Subtract, SetFlags>(cpu, i, n.template get<T>(cpu, i),
                                      shifted<T, Type>(get<T>(cpu, i->m), i->a));
  }
};

// The extended-register form: the extension as two shifts within the width (up by a, back down arithmetically for
// the signed types), then the left shift in imm.
template <bool Is64, bool Subtract, bool SetFlags, bool Signed>
struct add_sub_extended_step {
  template <typename N = n_in_register>
  static void run(processor_state *cpu, const aarch64_decoded *i, N n = {}) {
    using T = width_t<Is64>;
    using S = signed_width_t<Is64>;
    const T up = static_cast<T>(get<T>(cpu, i->m) << i->a);
    const T extended = Signed ? static_cast<T>(static_cast<S>(up) >> i->a) : static_cast<T>(up >> i->a);
    add_sub<Is64, Subtract, SetFlags>(cpu, i, n.template get<T>(cpu, i), static_cast<T>(extended << i->imm));
  }
};

// A B whose block goes on at its target (the entry after it is the target's): nothing to do, so that it fuses
// with the steps around it.
struct run_on_step {
  static void run(processor_state *, const aarch64_decoded *) {}
};

// imm holds the mask, in the width of the operation.
template <bool Is64, unsigned Op>
struct logical_immediate_step {
  template <typename N = n_in_register>
  static void run(processor_state *cpu, const aarch64_decoded *i, N n = {}) {
    using T = width_t<Is64>;
    const T result = logical<T>(Op, n.template get<T>(cpu, i), static_cast<T>(i->imm));
    if (Op == ANDS) set_logical_flags<T>(cpu, result);
    set<T>(cpu, i->d, result);
  }
};

// Without a shift or an inversion, the commonest form.
template <bool Is64, unsigned Op>
struct logical_register_step {
  template <typename N = n_in_register>
  static void run(processor_state *cpu, const aarch64_decoded *i, N n = {}) {
    using T = width_t<Is64>;
    const T result = logical<T>(Op, n.template get<T>(cpu, i), get<T>(cpu, i->m));
    if (Op == ANDS) set_logical_flags<T>(cpu, result);
    set<T>(cpu, i->d, result);
  }
};

// MOV (ORR with the zero register and no shift): the commonest register move.
template <bool Is64>
struct move_register_step {
  static void run(processor_state *cpu, const aarch64_decoded *i) {
    set<width_t<Is64>>(cpu, i->d, get<width_t<Is64>>(cpu, i->m));
  }
};

template <bool Is64, unsigned Op>
struct bitfield_step {
  template <typename N = n_in_register>
  static void run(processor_state *cpu, const aarch64_decoded *i, N n = {}) {
    using T = width_t<Is64>;
    using S = signed_width_t<Is64>;
    const T src = n.template get<T>(cpu, i);
    T result;
    if constexpr (Op == SBFM) {
      result = static_cast<T>(static_cast<S>(static_cast<T>(src << i->m)) >> i->a);
    } else {
      result = static_cast<T>(static_cast<T>(src << i->m) >> i->a);
      if constexpr (Op == BFM) result = static_cast<T>(result | (get<T>(cpu, i->d) & ~static_cast<T>(i->imm)));
    }
    set<T>(cpu, i->d, result);
  }
};

// a holds the shift amount; the inverting forms are BIC, ORN, EON and BICS.
template <bool Is64, unsigned Op, unsigned Type, bool Invert>
struct logical_shifted_step {
  template <typename N = n_in_register>
  static void run(processor_state *cpu, const aarch64_decoded *i, N n = {}) {
    using T = width_t<Is64>;
    const T shifted_m = shifted<T, Type>(get<T>(cpu, i->m), i->a);
    const T b = Invert ? static_cast<T>(~shifted_m) : shifted_m;
    const T result = logical<T>(Op, n.template get<T>(cpu, i), b);
    if (Op == ANDS) set_logical_flags<T>(cpu, result);
    set<T>(cpu, i->d, result);
  }
};

// MUL (MADD with the zero register as the addend), the commonest multiply.
template <bool Is64>
struct multiply_step {
  template <typename N = n_in_register>
  static void run(processor_state *cpu, const aarch64_decoded *i, N n = {}) {
    using T = width_t<Is64>;
    set<T>(cpu, i->d, static_cast<T>(n.template get<T>(cpu, i) * get<T>(cpu, i->m)));
  }
};

// MADD and MSUB: a holds the addend's register slot.
template <bool Is64, bool Subtract>
struct multiply_add_step {
  template <typename N = n_in_register>
  static void run(processor_state *cpu, const aarch64_decoded *i, N n = {}) {
    using T = width_t<Is64>;
    const T product = static_cast<T>(n.template get<T>(cpu, i) * get<T>(cpu, i->m));
    set<T>(cpu, i->d, Subtract ? static_cast<T>(get<T>(cpu, i->a) - product) : static_cast<T>(get<T>(cpu, i->a) + product));
  }
};

// The handler of a step: the step, then the block's next entry. A fused pair tells the steps of its entries
// apart by their handlers.
template <typename Step>
std::uint64_t exec_step(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  Step::run(cpu, i);
  return next.run(cpu, held);
}

}  // namespace aarch64_decoded_ops
