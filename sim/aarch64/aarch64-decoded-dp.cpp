// Decoded data processing: one handler per operation, width and shift, with operands and refusals decided at decode.
#include <bit>
#include <type_traits>

#include "sim/aarch64/aarch64-decoded-alu.h"

using namespace aarch64_decoded_ops;

namespace {

using s32 = std::int32_t;
using s64 = std::int64_t;

// ---- PC-relative addresses --------------------------------------------------------------------------------

// ADR and ADRP: imm holds the address, from the instruction's own.
constexpr aarch64_exec_fn exec_pc_relative = exec_step<constant_step>;

// ---- Add/subtract, immediate ------------------------------------------------------------------------------

template <bool Is64, bool Subtract, bool SetFlags, bool Compare>
constexpr aarch64_exec_fn exec_add_sub_immediate = exec_step<add_sub_immediate_step<Is64, Subtract, SetFlags, Compare>>;

// ---- Logical ----------------------------------------------------------------------------------------------

// imm holds the mask, in the width of the operation.
template <bool Is64, unsigned Op>
constexpr aarch64_exec_fn exec_logical_immediate = exec_step<logical_immediate_step<Is64, Op>>;

// a holds the shift amount; the inverting forms are BIC, ORN, EON and BICS.
template <bool Is64, unsigned Op, unsigned Type, bool Invert>
constexpr aarch64_exec_fn exec_logical_shifted = exec_step<logical_shifted_step<Is64, Op, Type, Invert>>;

// The same without a shift or an inversion, the commonest form.
template <bool Is64, unsigned Op>
constexpr aarch64_exec_fn exec_logical_register = exec_step<logical_register_step<Is64, Op>>;

// MOV (ORR with the zero register and no shift): the commonest register move.
template <bool Is64>
constexpr aarch64_exec_fn exec_move_register = exec_step<move_register_step<Is64>>;

// ---- Move wide --------------------------------------------------------------------------------------------

// MOVZ and MOVN: imm holds the value written.
constexpr aarch64_exec_fn exec_move_constant = exec_step<constant_step>;

// MOVK: imm holds the shifted halfword, a the shift.
template <bool Is64>
u64 exec_move_keep(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  using T = width_t<Is64>;
  // Clears the 16 bits at the shift and keeps the rest, so d is a source here as well as the
  // destination. With a = 16 and imm = 0x12340000, an old value of 0xaaaabbbb becomes 0x0000bbbb
  // here and 0x1234bbbb after the OR. The slot is read in full width; the cast to T on the write
  // cuts the 32-bit form down.
  const u64 kept = slot(cpu, i->d) & ~(u64{0xffff} << i->a);
  set<T>(cpu, i->d, static_cast<T>(kept | i->imm));
  return next.run(cpu, held);
}

// ---- Bitfield and extract ---------------------------------------------------------------------------------

// m and a hold the shifts up and down that bring the field into place; imm the mask BFM replaces.
template <bool Is64, unsigned Op>
constexpr aarch64_exec_fn exec_bitfield = exec_step<bitfield_step<Is64, Op>>;

// a holds the lsb.
template <bool Is64>
u64 exec_extract(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  if constexpr (Is64) {
    // Both sources are read before the write, because d may name the same register as n or m. A
    // zero lsb has its own case since hi << 64 is undefined in C++. With hi = 1, lo = 0x10 and a =
    // 4 the result is 0x1000000000000001: the low bit of hi arrives at the top.
    const u64 hi = slot(cpu, i->n), lo = slot(cpu, i->m);
    set(cpu, i->d, i->a == 0 ? lo : (lo >> i->a) | (hi << (64 - i->a)));
  } else {
    // Joining the two words in 64 bits needs no case for a zero shift: a is at most 31, as the
    // decoder refuses more, and a shift of 0 simply leaves the low word, m.
    const u64 joined = (u64{get<u32>(cpu, i->n)} << 32) | get<u32>(cpu, i->m);
    set<u32>(cpu, i->d, static_cast<u32>(joined >> i->a));
  }
  return next.run(cpu, held);
}

// ---- Add/subtract, register -------------------------------------------------------------------------------

// a holds the shift amount.
template <bool Is64, bool Subtract, bool SetFlags, unsigned Type>
constexpr aarch64_exec_fn exec_add_sub_shifted = exec_step<add_sub_shifted_step<Is64, Subtract, SetFlags, Type>>;

// The same without a shift, the commonest form, and CMP and CMN among them.
template <bool Is64, bool Subtract, bool SetFlags, bool Compare>
constexpr aarch64_exec_fn exec_add_sub_register = exec_step<add_sub_register_step<Is64, Subtract, SetFlags, Compare>>;

// Has no compare parameter, unlike the unshifted register form: a CMP or CMN with an extended
// operand computes its result too and writes it to the slot zr_write gave for register 31.
template <bool Is64, bool Subtract, bool SetFlags, bool Signed>
constexpr aarch64_exec_fn exec_add_sub_extended = exec_step<add_sub_extended_step<Is64, Subtract, SetFlags, Signed>>;

// ADC, ADCS, SBC and SBCS in one body: the subtraction is a + ~b + carry, so a set carry means no
// borrow. In 32 bits, 5 - 3 with the carry set is 5 + 0xfffffffc + 1 = 2; with the carry clear it
// is 1.
template <bool Is64, bool Subtract, bool SetFlags>
u64 exec_add_sub_carry(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  using T = width_t<Is64>;
  const T a = get<T>(cpu, i->n);
  const T b = Subtract ? static_cast<T>(~get<T>(cpu, i->m)) : get<T>(cpu, i->m);
  T sum = 0;
  // The incoming carry has to be read before the flags are replaced below. The sum comes back
  // through the last argument, the flags as the return value.
  const u32 nzcv = aarch64_add_with_carry_flags<T>(a, b, carry_set(cpu) ? 1 : 0, sum);
  // Only C and V are taken from the returned flags; the sum itself is passed along for the rest.
  if (SetFlags) set_result_flags<T>(cpu, sum, nzcv & AARCH64_FLAG_C, nzcv & AARCH64_FLAG_V);
  set<T>(cpu, i->d, sum);
  return next.run(cpu, held);
}

// ---- Conditional compare and select -----------------------------------------------------------------------

// d holds the flags taken when the condition fails, m the register slot or the immediate.
template <unsigned Condition, bool Is64, bool Subtract, bool Immediate>
u64 exec_conditional_compare(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  using T = width_t<Is64>;
  // A failed condition compares nothing: the four flag bits stored in d by the decoder become the
  // flags. Here d is a value and not a register slot, and neither path writes a general register.
  if (!holds<Condition>(cpu)) {
    set_nzcv(cpu, i->d);
    return next.run(cpu, held);
  }
  // In the immediate form m is the number itself, 0 to 31, and must not be used as a slot. The
  // operands are only compared, so the flags are the whole result.
  const T a = get<T>(cpu, i->n), b = Immediate ? static_cast<T>(i->m) : get<T>(cpu, i->m);
  Subtract ? set_sub_flags<T>(cpu, a, b) : set_add_flags<T>(cpu, a, b);
  return next.run(cpu, held);
}

// The values equal op:o2 of the instruction word, which lets the table pass I % 4 straight through
// as the operation.
enum select_op : unsigned { CSEL = 0, CSINC = 1, CSINV = 2, CSNEG = 3 };

template <unsigned Condition, bool Is64, unsigned Op>
u64 exec_conditional_select(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  // Worked out in 64 bits for both widths and cut to the width at the write. That is exact, since
  // the low 32 bits of an increment, inversion or negation depend only on the low 32 bits of the
  // input: CSINC on a W register holding 0xffffffff makes 0x100000000, written as 0.
  u64 value;
  if (holds<Condition>(cpu)) {
    value = slot(cpu, i->n);
  } else {
    // Only the value taken on failure is modified; n passes through unchanged. With both sources
    // the zero register, CSINC therefore gives 0 when the condition holds and 1 when it fails.
    value = slot(cpu, i->m);
    if (Op == CSINC) value += 1;
    if (Op == CSINV) value = ~value;
    if (Op == CSNEG) value = 0 - value;
  }
  set<width_t<Is64>>(cpu, i->d, static_cast<width_t<Is64>>(value));
  return next.run(cpu, held);
}

// ---- One and two sources ----------------------------------------------------------------------------------

enum source_op : unsigned { REV16, REV32, REV64, CLZ, UDIV, SDIV, LSLV, LSRV, ASRV, RORV };

// Swaps the two bytes inside each halfword without moving the halfwords: 0x11223344 becomes
// 0x22114433. The high bytes come down as 0x00110033, the low bytes go up as 0x22004400, and the
// OR joins them.
template <typename T>
inline T reverse_halfword_bytes(T v) {
  // For 32 bits, 0xffffffff / 0xffff is 0x00010001, and times 0xff that is 0x00ff00ff; the same
  // expression serves 64 bits.
  const T low_bytes = static_cast<T>(~T{0} / 0xffff * 0xff);  // 0x00ff repeated
  return static_cast<T>(((v >> 8) & low_bytes) | ((v & low_bytes) << 8));
}

// Divisions by zero give 0; the most negative value divided by -1 gives itself.
template <typename S>
inline S signed_divide(S a, S b) {
  // This test must come before the division, as dividing by zero is undefined in C++ and can stop
  // the simulator on the host.
  if (b == 0) return 0;
  // The quotient of the most negative value by -1 does not fit in S, so the negation is done
  // unsigned, where it wraps: 0 - 0x80000000 is 0x80000000 again. For other values it is the
  // ordinary negation.
  if (b == -1) return static_cast<S>(0 - static_cast<std::make_unsigned_t<S>>(a));
  return static_cast<S>(a / b);
}

template <bool Is64, unsigned Op>
u64 exec_source(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  using T = width_t<Is64>;
  using S = signed_width_t<Is64>;
  // The one-source operations read b as well but ignore it; their decoder insists that the Rm
  // field is zero. Both reads come before the write, so d may be one of the sources.
  const T a = get<T>(cpu, i->n), b = get<T>(cpu, i->m);
  // The variable shifts take their amount modulo this width, which also keeps the C++ shifts
  // defined: an LSLV on W registers by 33 shifts by 1.
  constexpr unsigned width = sizeof(T) * 8;
  T result;
  // REV32 reverses all eight bytes and then swaps the words back: 0x1122334455667788 becomes
  // 0x8877665544332211, then 0x4433221188776655. The decoder picks it for 64-bit words only, and
  // the 32-bit REV goes to REV64, whose narrow branch swaps four bytes. CLZ of zero gives the full
  // width, 32 or 64, as countl_zero defines it.
  if constexpr (Op == REV16) result = reverse_halfword_bytes<T>(a);
  else if constexpr (Op == REV32) result = static_cast<T>(std::rotr(__builtin_bswap64(a), 32));
  else if constexpr (Op == REV64) result = Is64 ? static_cast<T>(__builtin_bswap64(a)) : static_cast<T>(__builtin_bswap32(static_cast<u32>(a)));
  else if constexpr (Op == CLZ) result = static_cast<T>(std::countl_zero(a));
  else if constexpr (Op == UDIV) result = b == 0 ? T{0} : static_cast<T>(a / b);
  else if constexpr (Op == SDIV) result = static_cast<T>(signed_divide<S>(static_cast<S>(a), static_cast<S>(b)));
  else if constexpr (Op == LSLV) result = shifted<T, 0>(a, b % width);
  else if constexpr (Op == LSRV) result = shifted<T, 1>(a, b % width);
  else if constexpr (Op == ASRV) result = shifted<T, 2>(a, b % width);
  else result = shifted<T, 3>(a, b % width);
  set<T>(cpu, i->d, result);
  return next.run(cpu, held);
}

// ---- Three sources ----------------------------------------------------------------------------------------

enum multiply_op : unsigned { MADD, MSUB, SMADDL, SMSUBL, UMADDL, UMSUBL, SMULH, UMULH };

template <bool Is64, unsigned Op>
u64 exec_multiply(processor_state *cpu, const aarch64_decoded *i, std::int64_t held) {
  const aarch64_next next(i);
  if constexpr (Op == SMULH) {
    // Both factors are sign-extended before multiplying, so the upper half carries the sign: -1
    // times 1 gives an upper half of all ones, where the unsigned form gives 0.
    const __int128 product =
        static_cast<__int128>(static_cast<s64>(slot(cpu, i->n))) * static_cast<s64>(slot(cpu, i->m));
    set(cpu, i->d, static_cast<u64>(static_cast<unsigned __int128>(product) >> 64));
  } else if constexpr (Op == UMULH) {
    // Widening one factor first makes the multiplication 128 bits wide; without the cast the upper
    // half would be lost. 2^63 times 2 gives 1.
    const unsigned __int128 product = static_cast<unsigned __int128>(slot(cpu, i->n)) * slot(cpu, i->m);
    set(cpu, i->d, static_cast<u64>(product >> 64));
  } else {
    // The factors are the low words of n and m, widened before the multiplication. Neither product
    // can overflow 64 bits: the signed one is at most 2^62 in size, the unsigned one (2^32 - 1)^2.
    u64 product;
    if constexpr (Op == SMADDL || Op == SMSUBL)
      product = static_cast<u64>(s64{get<s32>(cpu, i->n)} * s64{get<s32>(cpu, i->m)});
    else product = u64{get<u32>(cpu, i->n)} * u64{get<u32>(cpu, i->m)};
    // The addend is the whole 64-bit slot in a, and the sum or difference wraps modulo 2^64
    // because it is unsigned.
    constexpr bool minus = Op == SMSUBL || Op == UMSUBL;
    set(cpu, i->d, minus ? slot(cpu, i->a) - product : slot(cpu, i->a) + product);
  }
  return next.run(cpu, held);
}

// MADD and MSUB, in both widths (the 32-bit forms have no others), are steps; the widening multiplies and the
// high halves have their own handler.
template <bool Is64, unsigned Op>
consteval aarch64_exec_fn three_source_handler() {
  // Giving MADD and MSUB the step's handler matters beyond sharing code: a pair recognises its
  // entries by their handlers, and exec_multiply is not one made from a step. Sending them to
  // exec_multiply would also select its last branch, the unsigned widening product.
  if constexpr (Op == MADD || Op == MSUB) return exec_step<multiply_add_step<Is64, Op == MSUB>>;
  else return exec_multiply<Is64, Op>;
}

// MUL (MADD with the zero register as the addend), the commonest multiply.
template <bool Is64>
constexpr aarch64_exec_fn exec_mul = exec_step<multiply_step<Is64>>;

// ---- The handler tables --------------------------------------------------------------------------------

// Index: compare:sf:op:S (bits 31:29), where compare means the flags set and the zero register written.
template <unsigned I>
struct add_sub_immediate_form {
  // Bit 3 counts as a compare only together with S. A 32-bit CMP has index 8 + 0b011 = 11: not
  // 64-bit, subtract, set flags, keep only the flags. Entries with bit 3 but no S are filled as
  // plain operations, and compare_bit does not produce them.
  static constexpr aarch64_exec_fn exec = exec_add_sub_immediate<aarch64_index_bit(I, 2), aarch64_index_bit(I, 1),
                                                                 aarch64_index_bit(I, 0),
                                                                 aarch64_index_bit(I, 3) && aarch64_index_bit(I, 0)>;
};
template <unsigned I>
struct add_sub_register_form {
  // Same index layout as the immediate form, so both decoders build it from compare_bit and bits
  // 31:29.
  static constexpr aarch64_exec_fn exec = exec_add_sub_register<aarch64_index_bit(I, 2), aarch64_index_bit(I, 1),
                                                                aarch64_index_bit(I, 0),
                                                                aarch64_index_bit(I, 3) && aarch64_index_bit(I, 0)>;
};
// Index: sf:op:S.
template <unsigned I>
struct add_sub_carry_form {
  static constexpr aarch64_exec_fn exec = exec_add_sub_carry<aarch64_index_bit(I, 2), aarch64_index_bit(I, 1), aarch64_index_bit(I, 0)>;
};
// Index: shift type:sf:op:S.
template <unsigned I>
struct add_sub_shifted_form {
  // I / 8 is the shift type, 0 to 2. ROR has no entries, as the decoder refuses type 3 before it
  // indexes the table.
  static constexpr aarch64_exec_fn exec = exec_add_sub_shifted<aarch64_index_bit(I, 2), aarch64_index_bit(I, 1), aarch64_index_bit(I, 0), I / 8>;
};
// Index: signed extension:sf:op:S.
template <unsigned I>
struct add_sub_extended_form {
  static constexpr aarch64_exec_fn exec = exec_add_sub_extended<aarch64_index_bit(I, 2), aarch64_index_bit(I, 1), aarch64_index_bit(I, 0), aarch64_index_bit(I, 3)>;
};
// Index: sf:opc.
template <unsigned I>
struct logical_immediate_form {
  static constexpr aarch64_exec_fn exec = exec_logical_immediate<aarch64_index_bit(I, 2), I % 4>;
};
// Index: sf:opc:N:shift type.
template <unsigned I>
struct logical_shifted_form {
  // The index is sf * 32 + opc * 8 + N * 4 + type, and the decoder must add it up in the same way.
  // A 64-bit BIC with LSL has 32 + 0 + 4 + 0 = 36.
  static constexpr aarch64_exec_fn exec =
      exec_logical_shifted<aarch64_index_bit(I, 5), (I / 8) % 4, I % 4, aarch64_index_bit(I, 2)>;
};
// Index: sf:opc.
template <unsigned I>
struct logical_register_form {
  static constexpr aarch64_exec_fn exec = exec_logical_register<aarch64_index_bit(I, 2), I % 4>;
};
// Index: sf:opc.
template <unsigned I>
struct bitfield_form {
  // Entries 3 and 7 stand for opc 3, which the decoder refuses; they are filled with UBFM so that
  // the table has no gaps.
  static constexpr aarch64_exec_fn exec = exec_bitfield<aarch64_index_bit(I, 2), I % 4 == 3 ? UBFM : I % 4>;
};
// Index: condition:sf:op:immediate.
template <unsigned I>
struct conditional_compare_form {
  static constexpr aarch64_exec_fn exec =
      exec_conditional_compare<I / 8, aarch64_index_bit(I, 2), aarch64_index_bit(I, 1), aarch64_index_bit(I, 0)>;
};
// Index: condition:sf:op:o2 (bits 15:12, 31, 30 and 10).
template <unsigned I>
struct conditional_select_form {
  // I % 4 is op:o2, the numbering of select_op; I / 8 is the condition, 0 to 15.
  static constexpr aarch64_exec_fn exec = exec_conditional_select<I / 8, aarch64_index_bit(I, 2), I % 4>;
};
// Index: sf:operation.
template <unsigned I>
struct source_form {
  // Each width has 16 places but only ten operations, so 10 to 15 repeat RORV to fill the table.
  // The decoder's op does not go past RORV.
  static constexpr aarch64_exec_fn exec = exec_source<aarch64_index_bit(I, 4), I % 16 <= RORV ? I % 16 : RORV>;
};
// Index: sf:operation.
template <unsigned I>
struct multiply_form {
  // The 32-bit half also holds the widening and high-half operations, but the decoder only picks
  // MADD and MSUB there.
  static constexpr aarch64_exec_fn exec = three_source_handler<aarch64_index_bit(I, 3), I % 8>();
};

// Each table's size must cover the largest index its decoder can form, since the decoders index
// without a bounds check. A new index bit therefore changes the form, the size and the decoder
// together.
constexpr auto ADD_SUB_IMMEDIATE = aarch64_handler_table<16, add_sub_immediate_form>;
constexpr auto ADD_SUB_REGISTER = aarch64_handler_table<16, add_sub_register_form>;
constexpr auto ADD_SUB_CARRY = aarch64_handler_table<8, add_sub_carry_form>;
// Three shift types times eight combinations of sf:op:S.
constexpr auto ADD_SUB_SHIFTED = aarch64_handler_table<24, add_sub_shifted_form>;
constexpr auto ADD_SUB_EXTENDED = aarch64_handler_table<16, add_sub_extended_form>;
constexpr auto LOGICAL_IMMEDIATE = aarch64_handler_table<8, logical_immediate_form>;
constexpr auto LOGICAL_SHIFTED = aarch64_handler_table<64, logical_shifted_form>;
constexpr auto LOGICAL_REGISTER = aarch64_handler_table<8, logical_register_form>;
constexpr auto BITFIELD = aarch64_handler_table<8, bitfield_form>;
// Sixteen conditions times the eight combinations of sf, op and the immediate bit.
constexpr auto CONDITIONAL_COMPARE = aarch64_handler_table<128, conditional_compare_form>;
constexpr auto CONDITIONAL_SELECT = aarch64_handler_table<128, conditional_select_form>;
constexpr auto SOURCE = aarch64_handler_table<32, source_form>;
constexpr auto MULTIPLY = aarch64_handler_table<16, multiply_form>;

// Whether a flag-setting add or subtract writes the zero register: a compare, which needs only its flags.
unsigned compare_bit(u32 w) { return aarch64_bit(w, 29) && rd(w) == 31 ? 8 : 0; }

// The three register fields of a register-form operation, all with the zero register for 31.
void zr_operands(aarch64_decoded &insn, u32 w) {
  // Writes and reads get their slots from different functions, so register 31 can be a sink in d
  // and a zero in n and m. Decoders where 31 may mean SP, or where a field is not a register, fill
  // the fields themselves.
  insn.d = zr_write(rd(w));
  insn.n = zr_read(rn(w));
  insn.m = zr_read(rm(w));
}

}  // namespace

// ---- Decoders: each refuses what the class handler refuses or reports ------------------------------------

bool aarch64_decode_pc_relative(aarch64_decoded &insn, u32 w) {
  // The two low bits of the offset sit apart from the rest, in bits 30:29; joined they make a
  // signed 21-bit number.
  const s64 imm = aarch64_sign_extend((aarch64_bits(w, 23, 5) << 2) | aarch64_bits(w, 30, 29), 21);
  insn.d = zr_write(rd(w));
  insn.exec = exec_pc_relative;
  // ADRP counts pages from the page of the instruction: at 0x401234 an offset of 2 gives 0x401000
  // + 0x2000 = 0x403000. A negative offset works through unsigned wrap-around. The result is fixed
  // here, so insn.pc must be set before decoding.
  insn.imm = aarch64_bit(w, 31) ? (insn.pc & ~u64{0xfff}) + static_cast<u64>(imm) * 4096 : insn.pc + static_cast<u64>(imm);
  return true;
}

bool aarch64_decode_add_sub_immediate(aarch64_decoded &insn, u32 w) {
  if (aarch64_bit(w, 23)) return false;
  // The shift is folded in at decode, so the handler sees one value: 1 with the shift bit set is
  // 4096.
  insn.imm = u64{aarch64_bits(w, 21, 10)} << (aarch64_bit(w, 22) ? 12 : 0);
  if (widened_immediate(w)) insn.imm = static_cast<u64>(widened(static_cast<u32>(insn.imm)));
  // Rn is SP in every form; Rd is SP only when the flags are left alone.
  insn.n = sp_read(rn(w));
  // With the flags set, register 31 discards the result (CMP, CMN); otherwise it is SP, as in ADD
  // SP, SP, #16.
  insn.d = aarch64_bit(w, 29) ? zr_write(rd(w)) : sp_write(rd(w));
  insn.exec = ADD_SUB_IMMEDIATE[compare_bit(w) + aarch64_bits(w, 31, 29)];
  return true;
}

bool aarch64_decode_logical_immediate(aarch64_decoded &insn, u32 w) {
  const bool is_64 = aarch64_bit(w, 31);
  // A 32-bit operation cannot use the 64-bit element size that bit 22 selects.
  if (!is_64 && aarch64_bit(w, 22)) return false;
  // The 13 bits of N:immr:imms index the table of masks directly. A zero entry marks an encoding
  // without a mask, which is unambiguous because no logical immediate is zero.
  const u64 mask = aarch64_logical_immediates[aarch64_bits(w, 22, 10)];
  if (mask == 0) return false;
  const unsigned opc = aarch64_bits(w, 30, 29);
  insn.imm = is_64 ? mask : static_cast<u32>(mask);
  insn.n = zr_read(rn(w));
  // ANDS to register 31 is TST and drops its result; the other three may write SP.
  insn.d = opc == ANDS ? zr_write(rd(w)) : sp_write(rd(w));
  insn.exec = LOGICAL_IMMEDIATE[(is_64 ? 4 : 0) + opc];
  return true;
}

bool aarch64_decode_move_wide(aarch64_decoded &insn, u32 w) {
  const bool is_64 = aarch64_bit(w, 31);
  const unsigned opc = aarch64_bits(w, 30, 29), hw = aarch64_bits(w, 22, 21);
  // A W register has only two halfwords, so shifts of 32 and 48 are refused for it, along with the
  // unallocated opc 1.
  if ((!is_64 && (hw & 2)) || opc == 1) return false;
  const unsigned shift = 16 * hw;
  const u64 imm = u64{aarch64_bits(w, 20, 5)} << shift;
  insn.d = zr_write(rd(w));
  // MOVK needs the old register value, so it cannot become a constant like the other two; the
  // shift goes into a for the handler to clear the right halfword.
  if (opc == 3) {  // MOVK keeps the other halfwords
    insn.exec = is_64 ? exec_move_keep<true> : exec_move_keep<false>;
    insn.imm = imm;
    insn.a = static_cast<std::uint8_t>(shift);
    return true;
  }
  // MOVN inverts after the shift, so the bits outside the halfword become ones: MOVN of 0 is all
  // ones. The 32-bit form is cut to its low word below because constant_step writes all 64 bits.
  const u64 value = opc == 0 ? ~imm : imm;  // MOVN, MOVZ
  insn.exec = exec_move_constant;
  insn.imm = is_64 ? value : static_cast<u32>(value);
  return true;
}

bool aarch64_decode_bitfield(aarch64_decoded &insn, u32 w) {
  const bool is_64 = aarch64_bit(w, 31);
  const unsigned opc = aarch64_bits(w, 30, 29);
  const unsigned immr = aarch64_bits(w, 21, 16), imms = aarch64_bits(w, 15, 10);
  // In the 32-bit form an imms above 31 would make size - 1 - imms wrap round to a huge shift.
  if (!is_64 && (aarch64_bit(w, 22) || immr >= 32 || imms >= 32)) return false;
  if (opc == 3) return false;
  const unsigned size = is_64 ? 64 : 32;
  // Up moves the field's top bit, imms, to the top of the register; down then brings it to its
  // place. Extracting bits 15:8 of a W register (immr 8, imms 15) gives up 16 and down 24.
  // Inserting four bits at bit 4 (immr 28, imms 3) gives up 28 and down 56 % 32 = 24. Adding size
  // - 1 keeps the sum from going below zero.
  const unsigned up = size - 1 - imms, down = (immr - imms + size - 1) % size;
  insn.m = static_cast<std::uint8_t>(up);
  insn.a = static_cast<std::uint8_t>(down);
  // All ones sent through the same two shifts mark where the field lands: 0xff for the extraction
  // above, 0xf0 for the insertion. BFM keeps the bits of d outside this mask.
  insn.imm = is_64 ? (~u64{0} << up) >> down : static_cast<u32>((~u32{0} << up) >> down);
  insn.n = zr_read(rn(w));
  insn.d = zr_write(rd(w));
  insn.exec = BITFIELD[(is_64 ? 4 : 0) + opc];
  return true;
}

bool aarch64_decode_extract(aarch64_decoded &insn, u32 w) {
  const bool is_64 = aarch64_bit(w, 31);
  const unsigned op21 = aarch64_bits(w, 30, 29), lsb = aarch64_bits(w, 15, 10);
  // Bit 22 has to repeat the width bit; a mismatch is refused.
  if (is_64 != static_cast<bool>(aarch64_bit(w, 22))) return false;
  if (!is_64 && lsb >= 32) return false;
  if (op21 != 0) return false;
  zr_operands(insn, w);
  insn.a = static_cast<std::uint8_t>(lsb);
  insn.exec = is_64 ? exec_extract<true> : exec_extract<false>;
  return true;
}

bool aarch64_decode_logical_shifted(aarch64_decoded &insn, u32 w) {
  const bool is_64 = aarch64_bit(w, 31), invert = aarch64_bit(w, 21);
  const unsigned amount = aarch64_bits(w, 15, 10), type = aarch64_bits(w, 23, 22), opc = aarch64_bits(w, 30, 29);
  if (!is_64 && amount >= 32) return false;
  zr_operands(insn, w);
  insn.a = static_cast<std::uint8_t>(amount);
  // With an amount of 0 all four shift types leave the value alone, so type need not be tested. An
  // inverted form, such as MVN, goes to the shifted table even when its amount is 0.
  if (opc == ORR && !invert && amount == 0 && rn(w) == 31)
    insn.exec = is_64 ? exec_move_register<true> : exec_move_register<false>;
  else if (!invert && amount == 0)
    insn.exec = LOGICAL_REGISTER[(is_64 ? 4 : 0) + opc];
  else
    insn.exec = LOGICAL_SHIFTED[(is_64 ? 32 : 0) + opc * 8 + (invert ? 4 : 0) + type];
  return true;
}

bool aarch64_decode_add_sub_shifted(aarch64_decoded &insn, u32 w) {
  const bool is_64 = aarch64_bit(w, 31);
  const unsigned amount = aarch64_bits(w, 15, 10), type = aarch64_bits(w, 23, 22);
  if (type == 3 || (!is_64 && amount >= 32)) return false;
  zr_operands(insn, w);
  insn.a = static_cast<std::uint8_t>(amount);
  // A zero amount makes the type irrelevant and selects the handler without a shift. Only that
  // table has compare entries; a shifted CMP writes its result to the slot zr_write chose.
  if (amount == 0)
    insn.exec = ADD_SUB_REGISTER[compare_bit(w) + aarch64_bits(w, 31, 29)];
  else
    insn.exec = ADD_SUB_SHIFTED[type * 8 + aarch64_bits(w, 31, 29)];
  return true;
}

bool aarch64_decode_add_sub_extended(aarch64_decoded &insn, u32 w) {
  const unsigned amount = aarch64_bits(w, 12, 10), option = aarch64_bits(w, 15, 13);
  if (amount > 4) return false;
  const bool is_64 = aarch64_bit(w, 31);
  // UXTB, UXTH, UXTW, UXTX, then the signed four: the bits above the extended width shifted out and back.
  static constexpr std::uint8_t UP_64[4] = {56, 48, 32, 0};
  // In 32 bits the word and doubleword extensions both cover the whole register, hence two zeros.
  static constexpr std::uint8_t UP_32[4] = {24, 16, 0, 0};
  // The low two bits of option give the source size and bit 2 the sign. SXTB into an X register
  // has a = 56: 0x80 goes up to the top byte and comes back as 0xffffffffffffff80, and only then
  // is shifted left by amount.
  insn.a = (is_64 ? UP_64 : UP_32)[option % 4];
  insn.imm = amount;
  // Rn is SP in all four; Rd is SP unless the flags are set.
  insn.n = sp_read(rn(w));
  insn.m = zr_read(rm(w));
  insn.d = aarch64_bit(w, 29) ? zr_write(rd(w)) : sp_write(rd(w));
  insn.exec = ADD_SUB_EXTENDED[((option & 4) ? 8 : 0) + aarch64_bits(w, 31, 29)];
  return true;
}

bool aarch64_decode_add_sub_carry(aarch64_decoded &insn, u32 w) {
  if (aarch64_bits(w, 15, 10) != 0) return false;
  zr_operands(insn, w);
  insn.exec = ADD_SUB_CARRY[aarch64_bits(w, 31, 29)];
  return true;
}

bool aarch64_decode_conditional_compare(aarch64_decoded &insn, u32 w) {
  if (!aarch64_bit(w, 29) || aarch64_bit(w, 10) || aarch64_bit(w, 4)) return false;
  const bool immediate = aarch64_bit(w, 11);
  // The flags for a failed condition take the place of a destination, which this instruction does
  // not have.
  insn.d = static_cast<std::uint8_t>(aarch64_bits(w, 3, 0));
  insn.n = zr_read(rn(w));
  // The same five bits are a number or a register; only the register goes through zr_read, so an
  // immediate of 31 stays 31.
  insn.m = immediate ? static_cast<std::uint8_t>(rm(w)) : zr_read(rm(w));
  insn.exec = CONDITIONAL_COMPARE[aarch64_bits(w, 15, 12) * 8 + aarch64_bit(w, 31) * 4 + aarch64_bit(w, 30) * 2 +
                                  (immediate ? 1 : 0)];
  return true;
}

bool aarch64_decode_conditional_select(aarch64_decoded &insn, u32 w) {
  if (aarch64_bit(w, 29) || aarch64_bit(w, 11)) return false;
  zr_operands(insn, w);
  // The terms follow the form's layout, condition * 8 + sf * 4 + op * 2 + o2: a 64-bit CSNEG on
  // condition 1 has index 8 + 4 + 2 + 1 = 15.
  insn.exec = CONDITIONAL_SELECT[aarch64_bits(w, 15, 12) * 8 + aarch64_bit(w, 31) * 4 + aarch64_bit(w, 30) * 2 +
                                 aarch64_bit(w, 10)];
  return true;
}

// The bit reversals and CLS are left to the class handler.
bool aarch64_decode_one_or_two_source(aarch64_decoded &insn, u32 w) {
  if (aarch64_bit(w, 29)) return false;
  const bool is_64 = aarch64_bit(w, 31);
  unsigned op;
  if (aarch64_bit(w, 30)) {
    // With these fields zero, bits 12:10 alone tell the operations apart.
    if (aarch64_bits(w, 20, 16) != 0 || aarch64_bits(w, 15, 13) != 0) return false;
    switch (aarch64_bits(w, 12, 10)) {
      case 1: op = REV16; break;
      case 2: op = is_64 ? REV32 : REV64; break;  // the 32-bit REV reverses the bytes of its word
      case 3:
        if (!is_64) return false;
        op = REV64;
        break;
      case 4: op = CLZ; break;
      default: return false;
    }
  } else {
    if (aarch64_bit(w, 15) || aarch64_bit(w, 14) || aarch64_bit(w, 12)) return false;
    // Bits 15, 14 and 12 are known to be zero, so bit 13 and bits 11:10 pack into a number from 0
    // to 7. UDIV is 2 and RORV is 7; 0 and 1 are refused.
    const unsigned opcode = (aarch64_bit(w, 13) << 2) | aarch64_bits(w, 11, 10);
    if (opcode < 2) return false;
    // Depends on UDIV to RORV standing in source_op in the order of their encodings; reordering
    // the enum would select wrong handlers.
    op = UDIV + (opcode - 2);  // UDIV, SDIV, LSLV, LSRV, ASRV, RORV
  }
  zr_operands(insn, w);
  insn.exec = SOURCE[(is_64 ? 16 : 0) + op];
  return true;
}

bool aarch64_decode_three_source(aarch64_decoded &insn, u32 w) {
  if (aarch64_bits(w, 30, 29) != 0) return false;
  const unsigned op31 = aarch64_bits(w, 23, 21);
  const bool minus = aarch64_bit(w, 15), is_64 = aarch64_bit(w, 31), no_addend = aarch64_bits(w, 14, 10) == 31;
  unsigned op;
  if (!is_64) {
    if (op31 != 0) return false;
    op = minus ? MSUB : MADD;
  } else {
    // The key is op31 followed by the subtract bit, so each accumulate operation lies next to its
    // subtracting twin.
    switch ((op31 << 1) | (minus ? 1 : 0)) {
      case 0b0000: op = MADD; break;
      case 0b0001: op = MSUB; break;
      case 0b0010: op = SMADDL; break;
      case 0b0011: op = SMSUBL; break;
      case 0b0100:
        // The high-half multiplies have no addend, and exec_multiply does not read a for them; a
        // word with another register in that field is refused.
        if (!no_addend) return false;
        op = SMULH;
        break;
      case 0b1010: op = UMADDL; break;
      case 0b1011: op = UMSUBL; break;
      case 0b1100:
        if (!no_addend) return false;
        op = UMULH;
        break;
      default: return false;
    }
  }
  zr_operands(insn, w);
  insn.a = zr_read(ra(w));
  // MUL skips reading and adding a zero. MSUB with register 31 still goes through the table, where
  // subtracting from the zero register gives the negated product.
  if (op == MADD && ra(w) == 31)
    insn.exec = is_64 ? exec_mul<true> : exec_mul<false>;
  else
    insn.exec = MULTIPLY[(is_64 ? 8 : 0) + op];
  return true;
}
