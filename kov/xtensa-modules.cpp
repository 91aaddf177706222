// The configured Xtensa core: formats, slots, fields and operand encodings, and the opcodes with their templates,
// instruction classes, register files, processor states and system registers, as one description record.
//
// The core is a little-endian Xtensa with the 16-bit density instructions, register windows, MAC16, boolean
// registers, single-precision floating point, the MMU and two 8-byte FLIX formats. Everything here is constant
// data read through xtensa_configured_core; the library's preparation adds the name indexes.
#include "kov/xtensa-isa.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Fields: where the bits of each field sit in each slot that has it.

enum field_id : int32_t {
    // The numbers are row positions in FIELD_ROWS: build_field_layouts files row f under field f,
    // and operands refer to fields by these constants. A field added in the middle of one list and
    // not at the same place in the other makes every later operand read the wrong bits. The
    // numbers 0 to 122 also fix the raw operands, so FLD_S = 5 is field row 5 and operand 70.
    FLD_T = 0, FLD_BBI4 = 1, FLD_BBI = 2, FLD_IMM12 = 3, FLD_IMM8 = 4, FLD_S = 5, FLD_IMM12B = 6, FLD_IMM16 = 7,
    FLD_M = 8, FLD_N = 9, FLD_OFFSET = 10, FLD_OP0 = 11, FLD_OP1 = 12, FLD_OP2 = 13, FLD_R = 14, FLD_SA4 = 15,
    // Several of these fields are split, with the top bit away from the rest. sargt takes
    // instruction bit 20 and then bits 11..8, so a right shift by 19 (binary 1 0011) sets bit 20
    // and puts 3 in bits 11..8. The same field may be in one piece elsewhere: in xt_flix64_slot1
    // sargt is simply bits 12..8.
    FLD_SAE4 = 16, FLD_SAE = 17, FLD_SAL = 18, FLD_SARGT = 19, FLD_SAS4 = 20, FLD_SAS = 21, FLD_SR = 22, FLD_ST = 23,
    FLD_THI3 = 24, FLD_IMM4 = 25, FLD_MN = 26, FLD_I = 27, FLD_IMM6LO = 28, FLD_IMM6HI = 29, FLD_IMM7LO = 30,
    // imm6 and imm7 join their hi and lo parts, with the high part first although it sits lower in
    // the word. In the 16-bit slots imm7 is bits 6..4 and then 15..12, so 0x35 has 3 in bits 6..4
    // and 5 in bits 15..12. A joined field and its parts overlap: setting one changes what the
    // other reads. xt_flix64_slot2 keeps imm7 whole in bits 6..0.
    FLD_IMM7HI = 31, FLD_Z = 32, FLD_IMM6 = 33, FLD_IMM7 = 34, FLD_R3 = 35, FLD_RBIT2 = 36, FLD_RHI = 37,
    // t2, s2 and r2 are the top three bits of t, s and r; the forms ending in 4 and 8 are the top
    // two and the top one. They number groups of 2, 4 and 8 boolean registers: b6 and b7 as a pair
    // are group 3 in t2, which leaves bit 4 of the word outside the field. A group of 16 needs no
    // bits at all and has a constant field instead.
    FLD_T3 = 38, FLD_TBIT2 = 39, FLD_TLO = 40, FLD_W = 41, FLD_Y = 42, FLD_X = 43, FLD_T2 = 44, FLD_S2 = 45,
    FLD_R2 = 46, FLD_T4 = 47, FLD_S4 = 48, FLD_R4 = 49, FLD_T8 = 50, FLD_S8 = 51, FLD_R8 = 52, FLD_XT_WBR15_IMM = 53,
    // Fields with equal bits keep numbers of their own: 56 and 57 both read bits 15..13 of
    // xt_flix64_slot0. Merging two of them would move every later row, and with it the number of
    // every raw operand after that point.
    FLD_XT_WBR18_IMM = 54, FLD_OP0_XT_FLIX64_SLOT0_S3 = 55, FLD_COMBINED3E2C5767_FLD7 = 56,
    FLD_COMBINED3E2C5767_FLD8 = 57, FLD_COMBINED3E2C5767_FLD9 = 58, FLD_COMBINED3E2C5767_FLD11 = 59,
    FLD_COMBINED3E2C5767_FLD49XT_FLIX64_SLOT0 = 60, FLD_OP0_S4 = 61, FLD_COMBINED3E2C5767_FLD16 = 62,
    FLD_COMBINED3E2C5767_FLD19XT_FLIX64_SLOT1 = 63, FLD_COMBINED3E2C5767_FLD20XT_FLIX64_SLOT1 = 64,
    FLD_COMBINED3E2C5767_FLD21XT_FLIX64_SLOT1 = 65, FLD_COMBINED3E2C5767_FLD22XT_FLIX64_SLOT1 = 66,
    FLD_COMBINED3E2C5767_FLD23XT_FLIX64_SLOT1 = 67, FLD_COMBINED3E2C5767_FLD25XT_FLIX64_SLOT1 = 68,
    FLD_COMBINED3E2C5767_FLD26XT_FLIX64_SLOT1 = 69, FLD_COMBINED3E2C5767_FLD28XT_FLIX64_SLOT1 = 70,
    FLD_COMBINED3E2C5767_FLD30XT_FLIX64_SLOT1 = 71, FLD_COMBINED3E2C5767_FLD32XT_FLIX64_SLOT1 = 72,
    FLD_COMBINED3E2C5767_FLD33XT_FLIX64_SLOT1 = 73, FLD_COMBINED3E2C5767_FLD35XT_FLIX64_SLOT1 = 74,
    FLD_COMBINED3E2C5767_FLD51XT_FLIX64_SLOT1 = 75, FLD_COMBINED3E2C5767_FLD52XT_FLIX64_SLOT1 = 76,
    FLD_COMBINED3E2C5767_FLD53XT_FLIX64_SLOT1 = 77, FLD_COMBINED3E2C5767_FLD54XT_FLIX64_SLOT1 = 78,
    FLD_COMBINED3E2C5767_FLD57XT_FLIX64_SLOT1 = 79, FLD_COMBINED3E2C5767_FLD58XT_FLIX64_SLOT1 = 80,
    FLD_COMBINED3E2C5767_FLD60XT_FLIX64_SLOT1 = 81, FLD_COMBINED3E2C5767_FLD62XT_FLIX64_SLOT1 = 82, FLD_OP0_S5 = 83,
    FLD_COMBINED3E2C5767_FLD36XT_FLIX64_SLOT2 = 84, FLD_COMBINED3E2C5767_FLD37XT_FLIX64_SLOT2 = 85,
    FLD_COMBINED3E2C5767_FLD39XT_FLIX64_SLOT2 = 86, FLD_COMBINED3E2C5767_FLD41XT_FLIX64_SLOT2 = 87,
    FLD_COMBINED3E2C5767_FLD42XT_FLIX64_SLOT2 = 88, FLD_COMBINED3E2C5767_FLD44XT_FLIX64_SLOT2 = 89,
    FLD_COMBINED3E2C5767_FLD45XT_FLIX64_SLOT2 = 90, FLD_COMBINED3E2C5767_FLD47XT_FLIX64_SLOT2 = 91,
    FLD_COMBINED3E2C5767_FLD63XT_FLIX64_SLOT2 = 92, FLD_COMBINED3E2C5767_FLD64XT_FLIX64_SLOT2 = 93,
    FLD_COMBINED3E2C5767_FLD65XT_FLIX64_SLOT2 = 94, FLD_COMBINED3E2C5767_FLD66XT_FLIX64_SLOT2 = 95,
    // The fields of xt_flix64_slot3 reach bits 32 to 34 of a 35-bit slot, so code that reads them
    // has to cross a 32-bit word. Pieces are joined from the top: field 98 is bits 34..32, bit 26
    // and bits 3..0, eight bits in all. Field 121 takes 34..32 and 26..0, thirty bits, which still
    // fits a 32-bit operand value.
    FLD_COMBINED3E2C5767_FLD68XT_FLIX64_SLOT2 = 96, FLD_OP0_S6 = 97, FLD_COMBINED3E2C5767_FLD70XT_FLIX64_SLOT3 = 98,
    FLD_COMBINED3E2C5767_FLD71 = 99, FLD_COMBINED3E2C5767_FLD72XT_FLIX64_SLOT3 = 100,
    FLD_COMBINED3E2C5767_FLD73XT_FLIX64_SLOT3 = 101, FLD_COMBINED3E2C5767_FLD74XT_FLIX64_SLOT3 = 102,
    FLD_COMBINED3E2C5767_FLD75XT_FLIX64_SLOT3 = 103, FLD_COMBINED3E2C5767_FLD76XT_FLIX64_SLOT3 = 104,
    FLD_COMBINED3E2C5767_FLD77XT_FLIX64_SLOT3 = 105, FLD_COMBINED3E2C5767_FLD78XT_FLIX64_SLOT3 = 106,
    FLD_COMBINED3E2C5767_FLD79XT_FLIX64_SLOT3 = 107, FLD_COMBINED3E2C5767_FLD80XT_FLIX64_SLOT3 = 108,
    FLD_COMBINED3E2C5767_FLD81XT_FLIX64_SLOT3 = 109, FLD_COMBINED3E2C5767_FLD82XT_FLIX64_SLOT3 = 110,
    FLD_COMBINED3E2C5767_FLD83XT_FLIX64_SLOT3 = 111, FLD_COMBINED3E2C5767_FLD84XT_FLIX64_SLOT3 = 112,
    FLD_COMBINED3E2C5767_FLD85XT_FLIX64_SLOT3 = 113, FLD_COMBINED3E2C5767_FLD86XT_FLIX64_SLOT3 = 114,
    FLD_COMBINED3E2C5767_FLD87XT_FLIX64_SLOT3 = 115, FLD_COMBINED3E2C5767_FLD88XT_FLIX64_SLOT3 = 116,
    FLD_COMBINED3E2C5767_FLD89XT_FLIX64_SLOT3 = 117, FLD_COMBINED3E2C5767_FLD90XT_FLIX64_SLOT3 = 118,
    FLD_COMBINED3E2C5767_FLD91XT_FLIX64_SLOT3 = 119, FLD_COMBINED3E2C5767_FLD92XT_FLIX64_SLOT3 = 120,
    // The last field that has a row. It covers the same bits 23..20 of xt_flix64_slot0 as field
    // 55. The numbering has to end here at 122, because the constant fields start at FLD_AR0 =
    // 123.
    FLD_COMBINED3E2C5767_FLD93XT_FLIX64_SLOT3 = 121, FLD_OP0_XT_FLIX64_SLOT0 = 122,
    // Constant fields of the implicit register operands: they read the same in every slot.
    FLD_AR0 = 123, FLD_AR4, FLD_AR8, FLD_AR12, FLD_MR0, FLD_MR1, FLD_MR2, FLD_MR3, FLD_BT16, FLD_BS16, FLD_BR16,
    // FIELD_COUNT comes to 135: 123 fields with bits and 12 constant ones. It is the size of each
    // group's layout table, so a new constant field goes before it and needs a value in
    // CONSTANT_FIELD_VALUES at the same distance from FLD_AR0.
    FLD_BRALL, FIELD_COUNT
};

// Indexed by field number minus FLD_AR0. FLD_MR2 is 129, so its value is entry 6, which is 2;
// FLD_AR12 is 126, entry 3, which is 12. The four zeros at the end belong to bt16, bs16, br16 and
// brall, whose only group is number 0.
constexpr uint8_t CONSTANT_FIELD_VALUES[] = {0, 4, 8, 12, 0, 1, 2, 3, 0, 0, 0, 0};
// Catches a constant field without a value and a value without a field. It compares counts only,
// so two swapped values still compile.
static_assert(std::size(CONSTANT_FIELD_VALUES) == FIELD_COUNT - FLD_AR0);

// The slots by field layout: xt_flix64_slot0 has the same layout in both formats that hold it.
enum slot_group : uint8_t { I, A, B, F0, F1, F2, F3, GROUP_COUNT };

// One field's place in one slot group. Being a plain aggregate, it can be built by at() in a
// constant expression, and a row may list fewer than GROUP_COUNT places, with the remaining ones
// zeroed.
struct field_place {
  slot_group group;
  // A zeroed place also carries group value 0, which is I, so the group alone does not tell an
  // unused place from one in Inst. This count has to be tested first.
  uint8_t piece_count;  // 0: an unused place of the row
  // Three runs are the most a place can hold, and some fields need them all, such as
  // combined3e2c5767_fld39xt_flix64_slot2 with bits 12, 7 and 4. The first entry holds the most
  // significant bits, and entries from piece_count on are empty.
  xtensa_field_piece pieces[3];
};

// A field's bits in one slot group as runs high..low in slot bits, from the most significant end.
constexpr field_place at(slot_group group, int h1, int l1, int h2 = -1, int l2 = -1, int h3 = -1, int l3 = -1) {
  // Bit numbers come in as int so that -1 can mean no run. The record holds them as uint8_t, which
  // is ample: the highest bit used is 34.
  auto piece = [](int h, int l) { return xtensa_field_piece{static_cast<uint8_t>(h), static_cast<uint8_t>(l)}; };
  // The count follows from the high bits given: at(I, 7, 4) has 1 piece and at(I, 12, 12, 7, 4)
  // has 2. A third run makes it 3 whether or not there is a second, so runs have to be given
  // without a gap.
  uint8_t count = h3 >= 0 ? 3 : h2 >= 0 ? 2 : 1;
  // An absent run becomes an empty piece. Sending its -1 through piece() would store 255 as a bit
  // number.
  auto later = [&](int h, int l) { return h < 0 ? xtensa_field_piece{} : piece(h, l); };
  // For bbi in Inst the result is bit 12 followed by bits 7..4. Bit number 19 is binary 1 0011, so
  // it sets bit 12 and puts 3 in bits 7..4.
  return {group, count, {piece(h1, l1), later(h2, l2), later(h3, l3)}};
}

// One field over all slots. The places may come in any order since each names its group, but a
// group may appear only once: a second place for it would overwrite the first in
// build_field_layouts.
struct field_row {
  // Also becomes the name of the raw operand for this field, which build_operands takes from here.
  const char* name;
  field_place places[GROUP_COUNT];
};

// Slot groups: I Inst, A Inst16a, B Inst16b, F0 to F3 the FLIX slots xt_flix64_slot0 to xt_flix64_slot3.
constexpr field_row FIELD_ROWS[] = {
    /*   0 */ {"t", {at(I, 7, 4), at(A, 7, 4), at(B, 7, 4), at(F0, 3, 0), at(F1, 3, 0), at(F2, 3, 0), at(F3, 3, 0)}},
    /*   1 */ {"bbi4", {at(I, 12, 12)}},
    /*   2 */ {"bbi", {at(I, 12, 12, 7, 4), at(F3, 26, 26, 3, 0)}},
    /*   3 */ {"imm12", {at(I, 23, 12)}},
    /*   4 */ {"imm8", {at(I, 23, 16), at(F0, 19, 12), at(F1, 15, 12, 7, 4)}},
    /*   5 */ {"s",
               {at(I, 11, 8), at(A, 11, 8), at(B, 11, 8), at(F0, 7, 4),
                at(F1, 11, 8), at(F2, 11, 8), at(F3, 7, 4)}},
    /*   6 */ {"imm12b", {at(I, 11, 8, 23, 16), at(F0, 7, 4, 19, 12), at(F1, 15, 4)}},
    /*   7 */ {"imm16", {at(I, 23, 8), at(F0, 19, 4)}},
    /*   8 */ {"m", {at(I, 7, 6), at(F0, 3, 2)}},
    /*   9 */ {"n", {at(I, 5, 4), at(F0, 1, 0)}},
    /*  10 */ {"offset", {at(I, 23, 6), at(F1, 17, 0)}},
    /*  11 */ {"op0", {at(I, 3, 0), at(A, 3, 0), at(B, 3, 0)}},
    /*  12 */ {"op1", {at(I, 19, 16), at(F0, 15, 12)}},
    /*  13 */ {"op2", {at(I, 23, 20), at(F0, 19, 16), at(F1, 11, 8)}},
    /*  14 */ {"r",
               {at(I, 15, 12), at(A, 15, 12), at(B, 15, 12), at(F0, 11, 8),
                at(F1, 7, 4), at(F2, 7, 4), at(F3, 3, 0)}},
    /*  15 */ {"sa4", {at(I, 20, 20)}},
    /*  16 */ {"sae4", {at(I, 16, 16), at(F0, 12, 12)}},
    /*  17 */ {"sae", {at(I, 16, 16, 11, 8), at(F0, 12, 12, 7, 4), at(F1, 16, 12)}},
    /*  18 */ {"sal", {at(I, 20, 20, 7, 4), at(F0, 16, 16, 3, 0), at(F1, 12, 12, 3, 0)}},
    /*  19 */ {"sargt", {at(I, 20, 20, 11, 8), at(F0, 16, 16, 7, 4), at(F1, 12, 8), at(F2, 12, 8)}},
    /*  20 */ {"sas4", {at(I, 4, 4)}},
    /*  21 */ {"sas", {at(I, 4, 4, 11, 8), at(F0, 0, 0, 7, 4)}},
    /*  22 */ {"sr", {at(I, 15, 8), at(A, 15, 8), at(B, 15, 8)}},
    /*  23 */ {"st", {at(I, 11, 4), at(A, 11, 4), at(B, 11, 4)}},
    /*  24 */ {"thi3", {at(I, 7, 5), at(F0, 3, 1)}},
    /*  25 */ {"imm4", {at(I, 15, 12), at(A, 15, 12), at(B, 15, 12)}},
    /*  26 */ {"mn", {at(I, 7, 4)}},
    /*  27 */ {"i", {at(A, 7, 7), at(B, 7, 7)}},
    /*  28 */ {"imm6lo", {at(A, 15, 12), at(B, 15, 12)}},
    /*  29 */ {"imm6hi", {at(A, 5, 4), at(B, 5, 4)}},
    /*  30 */ {"imm7lo", {at(A, 15, 12), at(B, 15, 12)}},
    /*  31 */ {"imm7hi", {at(A, 6, 4), at(B, 6, 4)}},
    /*  32 */ {"z", {at(A, 6, 6), at(B, 6, 6)}},
    /*  33 */ {"imm6", {at(A, 5, 4, 15, 12), at(B, 5, 4, 15, 12)}},
    /*  34 */ {"imm7", {at(A, 6, 4, 15, 12), at(B, 6, 4, 15, 12), at(F2, 6, 0)}},
    /*  35 */ {"r3", {at(I, 15, 15)}},
    /*  36 */ {"rbit2", {at(I, 14, 14)}},
    /*  37 */ {"rhi", {at(I, 15, 14)}},
    /*  38 */ {"t3", {at(I, 7, 7)}},
    /*  39 */ {"tbit2", {at(I, 6, 6)}},
    /*  40 */ {"tlo", {at(I, 5, 4)}},
    /*  41 */ {"w", {at(I, 13, 12)}},
    /*  42 */ {"y", {at(I, 6, 6)}},
    /*  43 */ {"x", {at(I, 14, 14)}},
    /*  44 */ {"t2", {at(I, 7, 5), at(A, 7, 5), at(B, 7, 5)}},
    /*  45 */ {"s2", {at(I, 11, 9), at(A, 11, 9), at(B, 11, 9)}},
    /*  46 */ {"r2", {at(I, 15, 13), at(A, 15, 13), at(B, 15, 13)}},
    /*  47 */ {"t4", {at(I, 7, 6), at(A, 7, 6), at(B, 7, 6)}},
    /*  48 */ {"s4", {at(I, 11, 10), at(A, 11, 10), at(B, 11, 10)}},
    /*  49 */ {"r4", {at(I, 15, 14), at(A, 15, 14), at(B, 15, 14)}},
    /*  50 */ {"t8", {at(I, 7, 7), at(A, 7, 7), at(B, 7, 7)}},
    /*  51 */ {"s8", {at(I, 11, 11), at(A, 11, 11), at(B, 11, 11)}},
    /*  52 */ {"r8", {at(I, 15, 15), at(A, 15, 15), at(B, 15, 15)}},
    /*  53 */ {"xt_wbr15_imm", {at(I, 23, 9)}},
    /*  54 */ {"xt_wbr18_imm", {at(I, 23, 6), at(F3, 25, 8)}},
    /*  55 */ {"op0_xt_flix64_slot0_s3", {at(F0, 23, 20)}},
    /*  56 */ {"combined3e2c5767_fld7", {at(F0, 15, 13)}},
    /*  57 */ {"combined3e2c5767_fld8", {at(F0, 15, 13)}},
    /*  58 */ {"combined3e2c5767_fld9", {at(F0, 19, 17)}},
    /*  59 */ {"combined3e2c5767_fld11", {at(F0, 19, 17)}},
    /*  60 */ {"combined3e2c5767_fld49xt_flix64_slot0", {at(F0, 19, 16, 11, 8)}},
    /*  61 */ {"op0_s4", {at(F1, 19, 18)}},
    /*  62 */ {"combined3e2c5767_fld16", {at(F1, 15, 12)}},
    /*  63 */ {"combined3e2c5767_fld19xt_flix64_slot1", {at(F1, 17, 17)}},
    /*  64 */ {"combined3e2c5767_fld20xt_flix64_slot1", {at(F1, 17, 16)}},
    /*  65 */ {"combined3e2c5767_fld21xt_flix64_slot1", {at(F1, 17, 13)}},
    /*  66 */ {"combined3e2c5767_fld22xt_flix64_slot1", {at(F1, 17, 12)}},
    /*  67 */ {"combined3e2c5767_fld23xt_flix64_slot1", {at(F1, 17, 12, 6, 4)}},
    /*  68 */ {"combined3e2c5767_fld25xt_flix64_slot1", {at(F1, 17, 12, 6, 4)}},
    /*  69 */ {"combined3e2c5767_fld26xt_flix64_slot1", {at(F1, 17, 12, 6, 5)}},
    /*  70 */ {"combined3e2c5767_fld28xt_flix64_slot1", {at(F1, 17, 12, 6, 6)}},
    /*  71 */ {"combined3e2c5767_fld30xt_flix64_slot1", {at(F1, 17, 12, 9, 8)}},
    /*  72 */ {"combined3e2c5767_fld32xt_flix64_slot1", {at(F1, 17, 12, 9, 8)}},
    /*  73 */ {"combined3e2c5767_fld33xt_flix64_slot1", {at(F1, 17, 12, 9, 9)}},
    /*  74 */ {"combined3e2c5767_fld35xt_flix64_slot1", {at(F1, 17, 15)}},
    /*  75 */ {"combined3e2c5767_fld51xt_flix64_slot1", {at(F1, 7, 7)}},
    /*  76 */ {"combined3e2c5767_fld52xt_flix64_slot1", {at(F1, 7, 7, 3, 0)}},
    /*  77 */ {"combined3e2c5767_fld53xt_flix64_slot1", {at(F1, 11, 10)}},
    /*  78 */ {"combined3e2c5767_fld54xt_flix64_slot1", {at(F1, 11, 7, 5, 0)}},
    /*  79 */ {"combined3e2c5767_fld57xt_flix64_slot1", {at(F1, 12, 12, 3, 0)}},
    /*  80 */ {"combined3e2c5767_fld58xt_flix64_slot1", {at(F1, 11, 10, 8, 8)}},
    /*  81 */ {"combined3e2c5767_fld60xt_flix64_slot1", {at(F1, 7, 7, 4, 0)}},
    /*  82 */ {"combined3e2c5767_fld62xt_flix64_slot1", {at(F1, 14, 12)}},
    /*  83 */ {"op0_s5", {at(F2, 15, 13)}},
    /*  84 */ {"combined3e2c5767_fld36xt_flix64_slot2", {at(F2, 12, 12)}},
    /*  85 */ {"combined3e2c5767_fld37xt_flix64_slot2", {at(F2, 12, 12, 7, 7)}},
    /*  86 */ {"combined3e2c5767_fld39xt_flix64_slot2", {at(F2, 12, 12, 7, 7, 4, 4)}},
    /*  87 */ {"combined3e2c5767_fld41xt_flix64_slot2", {at(F2, 12, 12, 7, 7, 4, 4)}},
    /*  88 */ {"combined3e2c5767_fld42xt_flix64_slot2", {at(F2, 12, 12, 10, 8)}},
    /*  89 */ {"combined3e2c5767_fld44xt_flix64_slot2", {at(F2, 12, 12, 10, 8)}},
    /*  90 */ {"combined3e2c5767_fld45xt_flix64_slot2", {at(F2, 12, 12, 10, 9)}},
    /*  91 */ {"combined3e2c5767_fld47xt_flix64_slot2", {at(F2, 12, 12, 10, 10)}},
    /*  92 */ {"combined3e2c5767_fld63xt_flix64_slot2", {at(F2, 6, 5)}},
    /*  93 */ {"combined3e2c5767_fld64xt_flix64_slot2", {at(F2, 11, 11)}},
    /*  94 */ {"combined3e2c5767_fld65xt_flix64_slot2", {at(F2, 11, 8, 6, 5, 3, 0)}},
    /*  95 */ {"combined3e2c5767_fld66xt_flix64_slot2", {at(F2, 11, 11, 8, 8)}},
    /*  96 */ {"combined3e2c5767_fld68xt_flix64_slot2", {at(F2, 11, 11, 9, 8)}},
    /*  97 */ {"op0_s6", {at(F3, 31, 27)}},
    /*  98 */ {"combined3e2c5767_fld70xt_flix64_slot3", {at(F3, 34, 32, 26, 26, 3, 0)}},
    /*  99 */ {"combined3e2c5767_fld71", {at(F3, 34, 32)}},
    /* 100 */ {"combined3e2c5767_fld72xt_flix64_slot3", {at(F3, 34, 32, 26, 26, 3, 0)}},
    /* 101 */ {"combined3e2c5767_fld73xt_flix64_slot3", {at(F3, 34, 32, 26, 26, 3, 0)}},
    /* 102 */ {"combined3e2c5767_fld74xt_flix64_slot3", {at(F3, 34, 32, 26, 26, 3, 0)}},
    /* 103 */ {"combined3e2c5767_fld75xt_flix64_slot3", {at(F3, 34, 32, 26, 26)}},
    /* 104 */ {"combined3e2c5767_fld76xt_flix64_slot3", {at(F3, 34, 32, 26, 26)}},
    /* 105 */ {"combined3e2c5767_fld77xt_flix64_slot3", {at(F3, 34, 32, 26, 26)}},
    /* 106 */ {"combined3e2c5767_fld78xt_flix64_slot3", {at(F3, 34, 32, 26, 26)}},
    /* 107 */ {"combined3e2c5767_fld79xt_flix64_slot3", {at(F3, 34, 32, 26, 26)}},
    /* 108 */ {"combined3e2c5767_fld80xt_flix64_slot3", {at(F3, 34, 32, 26, 26)}},
    /* 109 */ {"combined3e2c5767_fld81xt_flix64_slot3", {at(F3, 34, 32, 26, 26)}},
    /* 110 */ {"combined3e2c5767_fld82xt_flix64_slot3", {at(F3, 34, 32, 26, 26)}},
    /* 111 */ {"combined3e2c5767_fld83xt_flix64_slot3", {at(F3, 34, 32, 26, 26)}},
    /* 112 */ {"combined3e2c5767_fld84xt_flix64_slot3", {at(F3, 34, 32, 26, 26)}},
    /* 113 */ {"combined3e2c5767_fld85xt_flix64_slot3", {at(F3, 34, 32, 26, 26)}},
    /* 114 */ {"combined3e2c5767_fld86xt_flix64_slot3", {at(F3, 34, 32, 26, 26)}},
    /* 115 */ {"combined3e2c5767_fld87xt_flix64_slot3", {at(F3, 34, 32, 26, 26)}},
    /* 116 */ {"combined3e2c5767_fld88xt_flix64_slot3", {at(F3, 34, 32, 26, 26)}},
    /* 117 */ {"combined3e2c5767_fld89xt_flix64_slot3", {at(F3, 34, 32, 26, 26)}},
    /* 118 */ {"combined3e2c5767_fld90xt_flix64_slot3", {at(F3, 34, 32, 26, 26)}},
    /* 119 */ {"combined3e2c5767_fld91xt_flix64_slot3", {at(F3, 34, 32, 26, 26)}},
    /* 120 */ {"combined3e2c5767_fld92xt_flix64_slot3", {at(F3, 34, 32, 26, 26)}},
    /* 121 */ {"combined3e2c5767_fld93xt_flix64_slot3", {at(F3, 34, 32, 26, 0)}},
    /* 122 */ {"op0_xt_flix64_slot0", {at(F0, 23, 20)}},
};
// Ties the rows to the enum by count: 123 rows for the fields 0 to 122. The order is not checked,
// and the numbers in the comments beside the rows are only a reading aid.
static_assert(std::size(FIELD_ROWS) == FLD_AR0);

using layout_table = std::array<xtensa_field_layout, FIELD_COUNT>;

// Turns the rows, which go field by field, into one table per slot group indexed by field number,
// the form that slot() hands to the slot records. It runs at compile time, so an index out of
// range would stop the build. A field that a group lacks keeps its value-initialised entry and
// never gets the present mark.
constexpr std::array<layout_table, GROUP_COUNT> build_field_layouts() {
  std::array<layout_table, GROUP_COUNT> tables{};
  // The constant fields go into every group: present, no pieces, and the fixed value. An implicit
  // operand such as ar8 can thus be read in whatever slot its opcode sits, with the 8 coming from
  // the table and no instruction bits taken.
  for (layout_table& table : tables)
    for (int k = FLD_AR0; k < FIELD_COUNT; ++k) table[k] = {1, 0, CONSTANT_FIELD_VALUES[k - FLD_AR0], {}};
  for (size_t f = 0; f < std::size(FIELD_ROWS); ++f)
    for (const field_place& place : FIELD_ROWS[f].places) {
      // Unused places are zero and so name group I. Without this test the six empty places of bbi4
      // would each rewrite its Inst entry with a piece count of 0, and the field would lose its
      // bit.
      if (place.piece_count == 0) continue;
      xtensa_field_layout& layout = tables[place.group][f];
      layout.present = 1;
      layout.piece_count = place.piece_count;
      // All three entries are copied, empty ones too; piece_count tells how many hold bits.
      for (int i = 0; i < 3; ++i) layout.pieces[i] = place.pieces[i];
    }
  return tables;
}

// Needs static storage, because the slot records keep pointers into it. The two slots named
// xt_flix64_slot0 point at the same F0 table.
constexpr auto FIELD_LAYOUTS = build_field_layouts();

// ---------------------------------------------------------------------------------------------------------------
// Operand encodings. Encoders map a value to its field in place and decoders the field back; the library takes a
// value as encodable exactly when decoding its encoding gives it back, so an encoder only has to make an invalid
// value come back different.

constexpr uint32_t sign_extend(uint32_t field, unsigned bits) {
  // Moves the field's top bit up to bit 31 and back down with an arithmetic shift, which copies it
  // into the bits above. With 8 bits, 0x80 becomes 0x80000000 and then 0xffffff80, that is -128,
  // while 0x7f stays 127. Anything above the field is shifted out on the way up. bits has to be 1
  // to 32, since a shift by 32 is undefined.
  return static_cast<uint32_t>(static_cast<int32_t>(field << (32 - bits)) >> (32 - bits));
}

// Decoder for operands whose field already is the value. As in the other converters here, 0
// reports success and a nonzero result means that the value was refused.
int unchanged(uint32_t*) { return 0; }

// A register operand whose field is the register number: any value up to the last register it may name.
template <uint32_t Last>
int register_number(uint32_t* value) {
  // The value itself is not touched, since number and field agree. Last may allow more than the
  // field can hold: ars_entry lets 64 numbers through while its field s has 4 bits, so passing
  // this test does not prove that a value fits.
  return *value <= Last ? 0 : 1;
}

// my names MR 2 or 3 through a one-bit field.
int my_encode(uint32_t* value) {
  // The range has to be tested before the subtraction, which would wrap m0 round to 0xfffffffe. m2
  // becomes 0 and m3 becomes 1, the single bit of field y.
  if (*value < 2 || *value > 3) return 1;
  *value -= 2;
  return 0;
}

// Turns the bit back into 2 or 3. The input is expected to be 0 or 1, as cut from the instruction,
// and is not tested.
int my_decode(uint32_t* value) {
  *value += 2;
  return 0;
}

// A group of Size boolean registers: the field numbers the group, so the first register is a multiple of Size.
template <uint32_t Size, uint32_t Groups>
int group_encode(uint32_t* value) {
  // With Size 2 and Groups 8, b6 becomes group 3, b7 is refused for its remainder, and 16 is
  // refused because there is no group 8. With Size 16 and Groups 1 only register 0 passes and
  // encodes as 0, which agrees with the constant field of bt16. A refused value stays as it was.
  if (*value % Size != 0 || *value / Size >= Groups) return 1;
  *value /= Size;
  return 0;
}

// Gives the first register of the group: field 3 with Size 4 is b12, standing for b12 to b15. How
// many registers belong to it is in the operand record, not in the value.
template <uint32_t Size>
int group_decode(uint32_t* value) {
  *value *= Size;
  return 0;
}

// An immediate whose value is the field (sign-extended when Signed) shifted left by Shift, plus Add.
template <unsigned Bits, bool Signed, unsigned Shift, int32_t Add>
struct immediate {
  // Bits has to stay below 32, where the shift would be undefined. The widest use here is 18 bits,
  // which gives 0x3ffff.
  static constexpr uint32_t MASK = (uint32_t{1} << Bits) - 1;
  // Never refuses. It takes off Add, drops the low Shift bits and cuts to the field, so a value
  // that does not fit changes in the round trip. For uimm8x4, 1020 gives 255 and comes back as
  // 1020; 1022 also gives 255 and comes back as 1020; 1024 gives 256, cut to 0, and comes back as
  // 0. Negative values work through unsigned wrapping: -256 in simm8x256 is 0xffffff00, shifted to
  // 0x00ffffff and cut to 0xff.
  static int encode(uint32_t* value) {
    *value = ((*value - static_cast<uint32_t>(Add)) >> Shift) & MASK;
    return 0;
  }
  // Goes back in the order sign, shift, Add. The immrx4 field 15 gives 60 - 64 = -4, and field 0
  // gives -64. In simm8x256 the field 0xff becomes -1 and then -256. Shift and sum are done on
  // unsigned numbers, so negative results wrap without undefined behaviour.
  static int decode(uint32_t* value) {
    // The unsigned case passes the field on uncut and so relies on getting no more than Bits bits.
    // The signed case loses any excess in sign_extend.
    uint32_t field = Signed ? sign_extend(*value, Bits) : *value;
    *value = (field << Shift) + static_cast<uint32_t>(Add);
    return 0;
  }
};

// simm7 covers -32..95: a field with bits 6 and 5 both set is negative.
int simm7_encode(uint32_t* value) {
  *value &= 0x7f;
  return 0;
}

// Undoes the 7-bit cut. The range is lopsided, so bit 6 alone does not decide the sign: 64 to 95
// have it set and are positive.
int simm7_decode(uint32_t* value) {
  // 0x60 is 96 and becomes -32, 0x7f becomes -1, and 0x5f stays 95. A value beyond the range shows
  // in the round trip: 100 is stored as 0x64 and comes back as -28.
  if ((*value & 0x60) == 0x60) *value -= 128;
  return 0;
}

// ai4const: field 0 stands for -1.
int ai4const_encode(uint32_t* value) {
  *value = *value == 0xffffffffu ? 0 : *value & 0xf;
  // The value 0 has no encoding: it is stored as field 0, which decodes to -1. 16 fails in the
  // same way, since its low four bits are 0. What remains is -1 and 1 to 15.
  return 0;
}

// Only field 0 is special; fields 1 to 15 are their own value.
int ai4const_decode(uint32_t* value) {
  if (*value == 0) *value = 0xffffffffu;
  return 0;
}

// The branch-immediate constants: the field indexes a table of sixteen values.
constexpr uint32_t B4CONST[16] = {0xffffffffu, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 16, 32, 64, 128, 256};
// Differs from B4CONST in the first two entries, which hold 32768 and 65536 for unsigned compares
// in place of -1 and 1. The same field 1 therefore means 1 in beqi and 65536 in bgeui.
constexpr uint32_t B4CONSTU[16] = {32768, 65536, 2, 3, 4, 5, 6, 7, 8, 10, 12, 16, 32, 64, 128, 256};

// The table is a template argument, so each table gets a function of its own with the plain
// converter signature, which has no room for a table pointer. The length 16 is part of the
// parameter's type and matches the 4-bit field.
template <const uint32_t (&Table)[16]>
int table_encode(uint32_t* value) {
  // The position found is the field value: 10 is entry 9 of B4CONST. The entries of a table are
  // distinct, so the first match is the only one.
  for (uint32_t i = 0; i < 16; ++i)
    if (Table[i] == *value) {
      *value = i;
      return 0;
    }
  // A value that is not in the table, such as 9, has no encoding. It is refused and left
  // unchanged.
  return 1;
}

// The mask keeps the index inside the sixteen entries whatever the upper bits hold. In B4CONST
// field 0 gives 0xffffffff, which is -1.
template <const uint32_t (&Table)[16]>
int table_decode(uint32_t* value) {
  *value = Table[*value & 0xf];
  return 0;
}

// msalp32: a left shift amount of 1..32 held as 32 minus it.
int msalp32_encode(uint32_t* value) {
  *value = (32 - *value) & 0x1f;
  // A shift by 1 is stored as 31, by 31 as 1 and by 32 as 0. The amount 0 also gives 0 after the
  // mask and comes back as 32, so it has no encoding; 33 gives 31 and comes back as 1.
  return 0;
}

// Expects a 5-bit field, for which the result runs from 32 down to 1.
int msalp32_decode(uint32_t* value) {
  *value = 32 - *value;
  return 0;
}

// PC-relative operands are relative to (PC + Add) & Mask: the PC itself, the PC rounded down to a word (calls),
// or rounded up to a word (l32r).
template <uint32_t Add, uint32_t Mask>
int pc_relocate(uint32_t* value, uint32_t pc) {
  *value -= (pc + Add) & Mask;
  // For l32r at pc 0x1001 the base is (0x1001 + 3) & ~3 = 0x1004, so a literal at 0x1000 becomes
  // the offset -4, which uimm16x4 then encodes as (-4 + 262144) >> 2 = 65535. Calls use Add 0 with
  // the same mask, and there the base would be 0x1000. A target behind the base wraps to a large
  // unsigned number, which the encoder's arithmetic handles as negative.
  return 0;
}

// Has to use the same Add and Mask as its pc_relocate, or a decoded target would not match the one
// encoded; pcrel() fills both from one pair. It works on the decoded offset: a call at 0x1001 with
// field 0 decodes to 4 and so goes to 0x1004.
template <uint32_t Add, uint32_t Mask>
int pc_unrelocate(uint32_t* value, uint32_t pc) {
  *value += (pc + Add) & Mask;
  return 0;
}

// Positions in CONVERTED_OPERANDS, given by order alone. The instruction classes name operands by
// these constants, so a new one has to go in at the same place in both lists. It also moves the
// raw operands up by one, which raw() follows since it counts from RAW_OPERANDS.
enum operand_id : int32_t {
    OPND_ARR, OPND_ARS, OPND_ART, OPND_ARS_INVISIBLE, OPND_AR0, OPND_AR4, OPND_AR8, OPND_AR12, OPND_ARS_ENTRY,
    // mx and my have a single bit each: x picks m0 or m1, and y picks m2 or m3. mw has two bits
    // and reaches all four. mr0 to mr3 take no bits of the instruction; their numbers come from
    // constant fields, for opcodes such as rsr.m2 whose name already fixes the register.
    OPND_MX, OPND_MY, OPND_MW, OPND_MR0, OPND_MR1, OPND_MR2, OPND_MR3, OPND_BT, OPND_BS, OPND_BR, OPND_BT2, OPND_BS2,
    // The number at the end of these names is how many boolean registers the operand covers. The
    // value is still the number of the first register in BR and not an index into the views BR2 to
    // BR16: for bs8 it is 0 or 8.
    OPND_BR2, OPND_BT4, OPND_BS4, OPND_BR4, OPND_BT8, OPND_BS8, OPND_BR8, OPND_BT16, OPND_BS16, OPND_BR16,
    // Ranges that follow from the conversions: uimm12x8 is 0 to 32760 in steps of 8, simm4 is -8
    // to 7, immrx4 is -64 to -4 in steps of 4, and lsi4x4 is 0 to 60 in steps of 4.
    OPND_BRALL, OPND_FRR, OPND_FRS, OPND_FRT, OPND_UIMM12X8, OPND_SIMM4, OPND_IMMRX4, OPND_LSI4X4, OPND_SIMM7,
    // uimm8x2 reaches 510, and uimm8x4 and cimm8x4 reach 1020, all from the 8-bit field imm8. The
    // last two convert alike and differ in name and number: the floating-point loads and stores
    // with an immediate take cimm8x4. uimm4x16 is 0 to 240 in steps of 16 and sits in op2.
    OPND_AI4CONST, OPND_B4CONST, OPND_B4CONSTU, OPND_UIMM8, OPND_UIMM8X2, OPND_UIMM8X4, OPND_CIMM8X4, OPND_UIMM4X16,
    // simm8x256 covers -32768 to 32512 and simm12b -2048 to 2047. op2p1 is stored less one, so
    // extui can ask for 1 to 16 bits, and tp7 is stored less seven, which gives 7 to 22. immt and
    // imms are plain 4-bit fields.
    OPND_SIMM8, OPND_SIMM8X256, OPND_SIMM12B, OPND_MSALP32, OPND_OP2P1, OPND_TP7, OPND_IMMT, OPND_IMMS,
    // Reach in bytes from the pc: uimm6 4 to 67, label8 -124 to 131, ulabel8 4 to 259, label12
    // -2044 to 2051, soffset -131068 to 131075. soffsetx4 counts words from the pc rounded down,
    // -524284 to 524288. uimm16x4 reaches only backwards, -262144 to -4 from the pc rounded up.
    OPND_SOFFSETX4, OPND_UIMM6, OPND_LABEL8, OPND_ULABEL8, OPND_LABEL12, OPND_SOFFSET, OPND_UIMM16X4,
    OPND_XT_WBR15_LABEL, OPND_XT_WBR18_LABEL,
    CONVERTED_OPERAND_COUNT
};

// Operands 65 on are the fields 0-122 themselves, by the field's name.
constexpr int32_t RAW_OPERANDS = CONVERTED_OPERAND_COUNT;
// 65 converted operands and 123 raw ones make 188. The twelve constant fields have no raw form;
// they are reached through converted operands such as ar0 and brall.
constexpr int32_t OPERAND_COUNT = RAW_OPERANDS + int32_t{FLD_AR0};
// Only for fields below FLD_AR0, since a constant field would give a number past the end of
// OPERANDS. The shifts use it for amounts that are stored as they are: raw(FLD_S) is 70 and
// raw(FLD_SARGT) is 84.
constexpr int32_t raw(field_id field) { return RAW_OPERANDS + field; }

// Positions in REGFILES, used as the register file of an operand. The rows of RF_BR2 to RF_BR16
// carry RF_BR where a file of its own carries its own number, and that is what makes them views.
enum regfile_id : int32_t { RF_AR, RF_MR, RF_BR, RF_FR, RF_BR2, RF_BR4, RF_BR8, RF_BR16 };

// Builds a register operand. The flags passed in are added to the register flag, so a caller gives
// only the extras such as INVISIBLE. count is the number of registers the operand spans, from 1
// for a single register to 16 for brall. The decoder may be left out where field and register
// number agree; the group operands and my have to give theirs.
constexpr xtensa_operand_record reg(const char* name, field_id field, regfile_id file, int32_t count, uint32_t flags,
                                    xtensa_operand_convert_fn encode, xtensa_operand_convert_fn decode = unchanged) {
  // The two null pointers stand where a PC-relative operand has its address conversions.
  return {name, field, file, count, XTENSA_OPERAND_IS_REGISTER | flags, encode, decode, nullptr, nullptr};
}

// For immediates described by the immediate template. Both functions come from one type, so they
// cannot get out of step. File -1 and count 0 mark the operand as no register.
template <typename Imm>
constexpr xtensa_operand_record imm(const char* name, field_id field) {
  return {name, field, -1, 0, 0, Imm::encode, Imm::decode, nullptr, nullptr};
}

// Overload for the irregular encodings, whose two functions are passed by hand. They have to undo
// each other for each valid value, since the round trip decides what is encodable.
constexpr xtensa_operand_record imm(const char* name, field_id field, xtensa_operand_convert_fn encode,
                                    xtensa_operand_convert_fn decode) {
  return {name, field, -1, 0, 0, encode, decode, nullptr, nullptr};
}

// The defaults make the base the pc itself, which suits branches and jumps; the operands for calls
// and l32r pass their own pair. Encoding takes two steps, from address to offset and from offset
// to field, and decoding takes them in reverse.
template <typename Imm, uint32_t Add = 0, uint32_t Mask = ~0u>
constexpr xtensa_operand_record pcrel(const char* name, field_id field) {
  return {name,        field,       -1, 0, XTENSA_OPERAND_IS_PC_RELATIVE, Imm::encode, Imm::decode,
          pc_relocate<Add, Mask>, pc_unrelocate<Add, Mask>};
}

// Set on operands such as ar8, whose register follows from the opcode and takes no instruction
// bits, and also on *ars_invisible, which does have bits, in field s. Invisible therefore does not
// mean constant.
constexpr uint32_t INVISIBLE = XTENSA_OPERAND_IS_INVISIBLE;
// Set on mx and my, whose one-bit fields each reach only half of the MR file.
constexpr uint32_t UNKNOWN = XTENSA_OPERAND_IS_UNKNOWN;

constexpr xtensa_operand_record CONVERTED_OPERANDS[] = {
    // Registers
    reg("arr", FLD_R, RF_AR, 1, 0, register_number<15>),
    reg("ars", FLD_S, RF_AR, 1, 0, register_number<15>),
    reg("art", FLD_T, RF_AR, 1, 0, register_number<15>),
    reg("*ars_invisible", FLD_S, RF_AR, 1, INVISIBLE, register_number<15>),
    reg("ar0", FLD_AR0, RF_AR, 1, INVISIBLE, register_number<63>),
    reg("ar4", FLD_AR4, RF_AR, 1, INVISIBLE, register_number<63>),
    reg("ar8", FLD_AR8, RF_AR, 1, INVISIBLE, register_number<63>),
    reg("ar12", FLD_AR12, RF_AR, 1, INVISIBLE, register_number<63>),
    reg("ars_entry", FLD_S, RF_AR, 1, 0, register_number<63>),  // the field keeps the low 4 bits
    reg("mx", FLD_X, RF_MR, 1, UNKNOWN, register_number<3>),      // the field keeps bit 0
    reg("my", FLD_Y, RF_MR, 1, UNKNOWN, my_encode, my_decode),
    reg("mw", FLD_W, RF_MR, 1, 0, register_number<3>),
    reg("mr0", FLD_MR0, RF_MR, 1, INVISIBLE, register_number<3>),
    reg("mr1", FLD_MR1, RF_MR, 1, INVISIBLE, register_number<3>),
    reg("mr2", FLD_MR2, RF_MR, 1, INVISIBLE, register_number<3>),
    reg("mr3", FLD_MR3, RF_MR, 1, INVISIBLE, register_number<3>),
    reg("bt", FLD_T, RF_BR, 1, 0, register_number<15>),
    reg("bs", FLD_S, RF_BR, 1, 0, register_number<15>),
    reg("br", FLD_R, RF_BR, 1, 0, register_number<15>),
    reg("bt2", FLD_T2, RF_BR, 2, 0, group_encode<2, 8>, group_decode<2>),
    reg("bs2", FLD_S2, RF_BR, 2, 0, group_encode<2, 8>, group_decode<2>),
    reg("br2", FLD_R2, RF_BR, 2, 0, group_encode<2, 8>, group_decode<2>),
    reg("bt4", FLD_T4, RF_BR, 4, 0, group_encode<4, 4>, group_decode<4>),
    reg("bs4", FLD_S4, RF_BR, 4, 0, group_encode<4, 4>, group_decode<4>),
    reg("br4", FLD_R4, RF_BR, 4, 0, group_encode<4, 4>, group_decode<4>),
    reg("bt8", FLD_T8, RF_BR, 8, 0, group_encode<8, 2>, group_decode<8>),
    reg("bs8", FLD_S8, RF_BR, 8, 0, group_encode<8, 2>, group_decode<8>),
    reg("br8", FLD_R8, RF_BR, 8, 0, group_encode<8, 2>, group_decode<8>),
    reg("bt16", FLD_BT16, RF_BR, 16, 0, group_encode<16, 1>, group_decode<16>),
    reg("bs16", FLD_BS16, RF_BR, 16, 0, group_encode<16, 1>, group_decode<16>),
    reg("br16", FLD_BR16, RF_BR, 16, 0, group_encode<16, 1>, group_decode<16>),
    reg("brall", FLD_BRALL, RF_BR, 16, INVISIBLE, group_encode<16, 1>, group_decode<16>),
    reg("frr", FLD_R, RF_FR, 1, 0, register_number<15>),
    reg("frs", FLD_S, RF_FR, 1, 0, register_number<15>),
    reg("frt", FLD_T, RF_FR, 1, 0, register_number<15>),
    // Immediates: bits, signed, shift, added constant
    imm<immediate<12, false, 3, 0>>("uimm12x8", FLD_IMM12),
    imm<immediate<4, true, 0, 0>>("simm4", FLD_MN),
    imm<immediate<4, false, 2, -64>>("immrx4", FLD_R),
    imm<immediate<4, false, 2, 0>>("lsi4x4", FLD_R),
    imm("simm7", FLD_IMM7, simm7_encode, simm7_decode),
    imm("ai4const", FLD_T, ai4const_encode, ai4const_decode),
    imm("b4const", FLD_R, table_encode<B4CONST>, table_decode<B4CONST>),
    imm("b4constu", FLD_R, table_encode<B4CONSTU>, table_decode<B4CONSTU>),
    imm<immediate<8, false, 0, 0>>("uimm8", FLD_IMM8),
    imm<immediate<8, false, 1, 0>>("uimm8x2", FLD_IMM8),
    imm<immediate<8, false, 2, 0>>("uimm8x4", FLD_IMM8),
    imm<immediate<8, false, 2, 0>>("cimm8x4", FLD_IMM8),
    imm<immediate<4, false, 4, 0>>("uimm4x16", FLD_OP2),
    imm<immediate<8, true, 0, 0>>("simm8", FLD_IMM8),
    imm<immediate<8, true, 8, 0>>("simm8x256", FLD_IMM8),
    imm<immediate<12, true, 0, 0>>("simm12b", FLD_IMM12B),
    imm("msalp32", FLD_SAL, msalp32_encode, msalp32_decode),
    imm<immediate<4, false, 0, 1>>("op2p1", FLD_OP2),
    imm<immediate<4, false, 0, 7>>("tp7", FLD_T),
    imm<immediate<4, false, 0, 0>>("immt", FLD_T),
    imm<immediate<4, false, 0, 0>>("imms", FLD_S),
    // PC-relative: the offset, then the base it is added to
    pcrel<immediate<18, true, 2, 4>, 0, ~3u>("soffsetx4", FLD_OFFSET),
    pcrel<immediate<6, false, 0, 4>>("uimm6", FLD_IMM6),
    pcrel<immediate<8, true, 0, 4>>("label8", FLD_IMM8),
    pcrel<immediate<8, false, 0, 4>>("ulabel8", FLD_IMM8),
    pcrel<immediate<12, true, 0, 4>>("label12", FLD_IMM12),
    pcrel<immediate<18, true, 0, 4>>("soffset", FLD_OFFSET),
    pcrel<immediate<16, false, 2, -262144>, 3, ~3u>("uimm16x4", FLD_IMM16),
    pcrel<immediate<15, true, 0, 4>>("xt_wbr15_label", FLD_XT_WBR15_IMM),
    pcrel<immediate<18, true, 0, 4>>("xt_wbr18_label", FLD_XT_WBR18_IMM),
};
// Keeps enum and table at the same length, so that the raw operands start where RAW_OPERANDS says.
// Two rows in the wrong order would pass unnoticed.
static_assert(std::size(CONVERTED_OPERANDS) == RAW_OPERANDS);

// Joins both sorts of operand in one table, the converted ones at 0 to 64 and then one for each
// field with bits. One numbering is needed because the classes mix them: extui takes raw(FLD_SAE)
// and op2p1 side by side.
constexpr std::array<xtensa_operand_record, OPERAND_COUNT> build_operands() {
  std::array<xtensa_operand_record, OPERAND_COUNT> operands{};
  for (int i = 0; i < RAW_OPERANDS; ++i) operands[i] = CONVERTED_OPERANDS[i];
  // Field f becomes operand 65 + f under the field's own name. With null converters the value is
  // the field as it stands, and with no register file and no flags it is a plain unsigned number.
  for (int f = 0; f < FLD_AR0; ++f)
    operands[RAW_OPERANDS + f] = {FIELD_ROWS[f].name, f, -1, 0, 0, nullptr, nullptr, nullptr, nullptr};
  return operands;
}

// Static storage again, because xtensa_configured_core keeps a pointer to the data.
constexpr auto OPERANDS = build_operands();

// ---------------------------------------------------------------------------------------------------------------
// Register files, processor states and system registers

// BR2 to BR16 are views of BR: groups of 2, 4, 8 and 16 boolean registers.
constexpr xtensa_regfile_record REGFILES[] = {
    {"AR", "a", RF_AR, 32, 64},  {"MR", "m", RF_MR, 32, 4},  {"BR", "b", RF_BR, 1, 16},
    {"FR", "f", RF_FR, 32, 16},  {"BR2", "b", RF_BR, 2, 8},  {"BR4", "b", RF_BR, 4, 4},
    {"BR8", "b", RF_BR, 8, 2},   {"BR16", "b", RF_BR, 16, 1},
};

// Positions in STATES, by order alone. A state is a unit of dependency and not always a register
// that software can name: PC and XTSYNC have no row in SYSREGS, while PS, LITBASE and PTEVADDR are
// each made up of more than one state.
enum state_id : int32_t {
    ST_LCOUNT, ST_PC, ST_ICOUNT, ST_DDR, ST_INTERRUPT, ST_CCOUNT, ST_XTSYNC, ST_VECBASE, ST_EPC1, ST_EPC2, ST_EPC3,
    ST_EPC4, ST_EPC5, ST_EPC6, ST_EPC7, ST_EXCSAVE1, ST_EXCSAVE2, ST_EXCSAVE3, ST_EXCSAVE4, ST_EXCSAVE5, ST_EXCSAVE6,
    // PS is held as seven states, so that an instruction depends only on the parts it touches.
    // Their widths, 4 + 1 + 1 + 2 + 1 + 2 + 4, add up to 15, the width of EPS2 to EPS7, which hold
    // a saved PS. An instruction that handles the whole register, such as rsr.ps or rfi, has to
    // list all seven.
    ST_EXCSAVE7, ST_EPS2, ST_EPS3, ST_EPS4, ST_EPS5, ST_EPS6, ST_EPS7, ST_EXCCAUSE, ST_PSINTLEVEL, ST_PSUM, ST_PSWOE,
    ST_PSRING, ST_PSEXCM, ST_DEPC, ST_EXCVADDR, ST_WINDOWBASE, ST_WINDOWSTART, ST_PSCALLINC, ST_PSOWB, ST_LBEG,
    // LITBASE is two states, the 20-bit LITBADDR and the one-bit LITBEN. ACC goes the other way:
    // it is one 40-bit state that software reaches through two registers, ACCLO and ACCHI.
    ST_LEND, ST_SAR, ST_THREADPTR, ST_LITBADDR, ST_LITBEN, ST_MISC0, ST_MISC1, ST_MISC2, ST_MISC3, ST_ACC,
    ST_INOCDMODE, ST_INTENABLE, ST_DBREAKA0, ST_DBREAKC0, ST_DBREAKA1, ST_DBREAKC1, ST_IBREAKA0, ST_IBREAKA1,
    ST_IBREAKENABLE, ST_ICOUNTLEVEL, ST_DEBUGCAUSE, ST_DBNUM, ST_CCOMPARE0, ST_CCOMPARE1, ST_CCOMPARE2, ST_ASID3,
    ST_ASID2, ST_ASID1, ST_INSTPGSZID4, ST_DATAPGSZID4, ST_PTBASE, ST_CPENABLE, ST_SCOMPARE1, ST_ROUNDMODE,
    // FCR and FSR are held part by part. RoundMode with 2 bits, five enables and the reserved 20
    // and 5 bits make the 32 of FCR; five flags and the reserved 20 and 7 bits make the 32 of FSR.
    // The two 20-bit parts are separate states, so writing one register does not count as writing
    // the other.
    ST_INVALIDENABLE, ST_DIVZEROENABLE, ST_OVERFLOWENABLE, ST_UNDERFLOWENABLE, ST_INEXACTENABLE, ST_INVALIDFLAG,
    ST_DIVZEROFLAG, ST_OVERFLOWFLAG, ST_UNDERFLOWFLAG, ST_INEXACTFLAG, ST_FPRESERVED20, ST_FPRESERVED20A,
    ST_FPRESERVED5, ST_FPRESERVED7,
    STATE_COUNT
};

// Name and width in bits.
constexpr xtensa_state_record STATES[] = {
    {"LCOUNT", 32, 0}, {"PC", 32, 0}, {"ICOUNT", 32, 0}, {"DDR", 32, 0}, {"INTERRUPT", 32, 0}, {"CCOUNT", 32, 0},
    {"XTSYNC", 1, 0}, {"VECBASE", 22, 0}, {"EPC1", 32, 0}, {"EPC2", 32, 0}, {"EPC3", 32, 0}, {"EPC4", 32, 0},
    {"EPC5", 32, 0}, {"EPC6", 32, 0}, {"EPC7", 32, 0}, {"EXCSAVE1", 32, 0}, {"EXCSAVE2", 32, 0}, {"EXCSAVE3", 32, 0},
    {"EXCSAVE4", 32, 0}, {"EXCSAVE5", 32, 0}, {"EXCSAVE6", 32, 0}, {"EXCSAVE7", 32, 0}, {"EPS2", 15, 0},
    {"EPS3", 15, 0}, {"EPS4", 15, 0}, {"EPS5", 15, 0}, {"EPS6", 15, 0}, {"EPS7", 15, 0}, {"EXCCAUSE", 6, 0},
    {"PSINTLEVEL", 4, 0}, {"PSUM", 1, 0}, {"PSWOE", 1, 0}, {"PSRING", 2, 0}, {"PSEXCM", 1, 0}, {"DEPC", 32, 0},
    {"EXCVADDR", 32, 0}, {"WindowBase", 4, 0}, {"WindowStart", 16, 0}, {"PSCALLINC", 2, 0}, {"PSOWB", 4, 0},
    {"LBEG", 32, 0}, {"LEND", 32, 0}, {"SAR", 6, 0}, {"THREADPTR", 32, 0}, {"LITBADDR", 20, 0}, {"LITBEN", 1, 0},
    {"MISC0", 32, 0}, {"MISC1", 32, 0}, {"MISC2", 32, 0}, {"MISC3", 32, 0}, {"ACC", 40, 0}, {"InOCDMode", 1, 0},
    {"INTENABLE", 32, 0}, {"DBREAKA0", 32, 0}, {"DBREAKC0", 8, 0}, {"DBREAKA1", 32, 0}, {"DBREAKC1", 8, 0},
    {"IBREAKA0", 32, 0}, {"IBREAKA1", 32, 0}, {"IBREAKENABLE", 2, 0}, {"ICOUNTLEVEL", 4, 0}, {"DEBUGCAUSE", 6, 0},
    {"DBNUM", 4, 0}, {"CCOMPARE0", 32, 0}, {"CCOMPARE1", 32, 0}, {"CCOMPARE2", 32, 0}, {"ASID3", 8, 0},
    {"ASID2", 8, 0}, {"ASID1", 8, 0}, {"INSTPGSZID4", 2, 0}, {"DATAPGSZID4", 2, 0}, {"PTBASE", 10, 0},
    {"CPENABLE", 1, 0}, {"SCOMPARE1", 32, 0}, {"RoundMode", 2, 0}, {"InvalidEnable", 1, 0}, {"DivZeroEnable", 1, 0},
    {"OverflowEnable", 1, 0}, {"UnderflowEnable", 1, 0}, {"InexactEnable", 1, 0}, {"InvalidFlag", 1, 0},
    {"DivZeroFlag", 1, 0}, {"OverflowFlag", 1, 0}, {"UnderflowFlag", 1, 0}, {"InexactFlag", 1, 0},
    {"FPreserved20", 20, 0}, {"FPreserved20a", 20, 0}, {"FPreserved5", 5, 0}, {"FPreserved7", 7, 0},
};
// Checks the count. A row out of place would still compile and give a state the name and width of
// another.
static_assert(std::size(STATES) == STATE_COUNT);

// Register numbers: SR_ in the system class, UR_ in the user class.
enum sysreg_number : int32_t {
    // A number can mean both a system and a user register: 231 is VECBASE and THREADPTR, 232 is
    // EXCCAUSE and FCR, 233 is DEBUGCAUSE and FSR. It identifies a register only together with the
    // user flag in SYSREGS. The order here carries no meaning, since each value is written out.
    SR_LBEG = 0, SR_LEND = 1, SR_LCOUNT = 2, SR_BR = 4, SR_ACCLO = 16, SR_ACCHI = 17, SR_M0 = 32, SR_M1 = 33,
    // SR_176 and SR_208 are registers named by their number. They have an rsr opcode and no wsr or
    // xsr, and they sit just before EPC1 at 177 and EXCSAVE1 at 209.
    SR_M2 = 34, SR_M3 = 35, SR_PTEVADDR = 83, SR_MMID = 89, SR_DDR = 104, SR_176 = 176, SR_208 = 208,
    // 226 is read by rsr.interrupt and written by wsr.intset, and 227 is written by wsr.intclear;
    // the one state INTERRUPT stands behind both numbers. PRID at 235 has an rsr opcode alone, and
    // its class names no state for it.
    SR_INTERRUPT = 226, SR_INTCLEAR = 227, SR_CCOUNT = 234, SR_PRID = 235, SR_ICOUNT = 236, SR_CCOMPARE0 = 240,
    SR_CCOMPARE1 = 241, SR_CCOMPARE2 = 242, SR_VECBASE = 231, SR_EPC1 = 177, SR_EPC2 = 178, SR_EPC3 = 179,
    SR_EPC4 = 180, SR_EPC5 = 181, SR_EPC6 = 182, SR_EPC7 = 183, SR_EXCSAVE1 = 209, SR_EXCSAVE2 = 210,
    SR_EXCSAVE3 = 211, SR_EXCSAVE4 = 212, SR_EXCSAVE5 = 213, SR_EXCSAVE6 = 214, SR_EXCSAVE7 = 215, SR_EPS2 = 194,
    SR_EPS3 = 195, SR_EPS4 = 196, SR_EPS5 = 197, SR_EPS6 = 198, SR_EPS7 = 199, SR_EXCCAUSE = 232, SR_DEPC = 192,
    SR_EXCVADDR = 238, SR_WINDOWBASE = 72, SR_WINDOWSTART = 73, SR_SAR = 3, SR_LITBASE = 5, SR_PS = 230,
    SR_MISC0 = 244, SR_MISC1 = 245, SR_MISC2 = 246, SR_MISC3 = 247, SR_INTENABLE = 228, SR_DBREAKA0 = 144,
    SR_DBREAKC0 = 160, SR_DBREAKA1 = 145, SR_DBREAKC1 = 161, SR_IBREAKA0 = 128, SR_IBREAKA1 = 129,
    SR_IBREAKENABLE = 96, SR_ICOUNTLEVEL = 237, SR_DEBUGCAUSE = 233, SR_RASID = 90, SR_ITLBCFG = 91, SR_DTLBCFG = 92,
    SR_CPENABLE = 224, SR_SCOMPARE1 = 12, UR_THREADPTR = 231, UR_FCR = 232, UR_FSR = 233,
};

// Name, number, user flag.
constexpr xtensa_sysreg_record SYSREGS[] = {
    {"LBEG", SR_LBEG, 0}, {"LEND", SR_LEND, 0}, {"LCOUNT", SR_LCOUNT, 0}, {"BR", SR_BR, 0}, {"ACCLO", SR_ACCLO, 0},
    {"ACCHI", SR_ACCHI, 0}, {"M0", SR_M0, 0}, {"M1", SR_M1, 0}, {"M2", SR_M2, 0}, {"M3", SR_M3, 0},
    {"PTEVADDR", SR_PTEVADDR, 0}, {"MMID", SR_MMID, 0}, {"DDR", SR_DDR, 0}, {"176", SR_176, 0}, {"208", SR_208, 0},
    {"INTERRUPT", SR_INTERRUPT, 0}, {"INTCLEAR", SR_INTCLEAR, 0}, {"CCOUNT", SR_CCOUNT, 0}, {"PRID", SR_PRID, 0},
    {"ICOUNT", SR_ICOUNT, 0}, {"CCOMPARE0", SR_CCOMPARE0, 0}, {"CCOMPARE1", SR_CCOMPARE1, 0},
    {"CCOMPARE2", SR_CCOMPARE2, 0}, {"VECBASE", SR_VECBASE, 0}, {"EPC1", SR_EPC1, 0}, {"EPC2", SR_EPC2, 0},
    {"EPC3", SR_EPC3, 0}, {"EPC4", SR_EPC4, 0}, {"EPC5", SR_EPC5, 0}, {"EPC6", SR_EPC6, 0}, {"EPC7", SR_EPC7, 0},
    {"EXCSAVE1", SR_EXCSAVE1, 0}, {"EXCSAVE2", SR_EXCSAVE2, 0}, {"EXCSAVE3", SR_EXCSAVE3, 0},
    {"EXCSAVE4", SR_EXCSAVE4, 0}, {"EXCSAVE5", SR_EXCSAVE5, 0}, {"EXCSAVE6", SR_EXCSAVE6, 0},
    {"EXCSAVE7", SR_EXCSAVE7, 0}, {"EPS2", SR_EPS2, 0}, {"EPS3", SR_EPS3, 0}, {"EPS4", SR_EPS4, 0},
    {"EPS5", SR_EPS5, 0}, {"EPS6", SR_EPS6, 0}, {"EPS7", SR_EPS7, 0}, {"EXCCAUSE", SR_EXCCAUSE, 0},
    {"DEPC", SR_DEPC, 0}, {"EXCVADDR", SR_EXCVADDR, 0}, {"WINDOWBASE", SR_WINDOWBASE, 0},
    {"WINDOWSTART", SR_WINDOWSTART, 0}, {"SAR", SR_SAR, 0}, {"LITBASE", SR_LITBASE, 0}, {"PS", SR_PS, 0},
    {"MISC0", SR_MISC0, 0}, {"MISC1", SR_MISC1, 0}, {"MISC2", SR_MISC2, 0}, {"MISC3", SR_MISC3, 0},
    {"INTENABLE", SR_INTENABLE, 0}, {"DBREAKA0", SR_DBREAKA0, 0}, {"DBREAKC0", SR_DBREAKC0, 0},
    {"DBREAKA1", SR_DBREAKA1, 0}, {"DBREAKC1", SR_DBREAKC1, 0}, {"IBREAKA0", SR_IBREAKA0, 0},
    {"IBREAKA1", SR_IBREAKA1, 0}, {"IBREAKENABLE", SR_IBREAKENABLE, 0}, {"ICOUNTLEVEL", SR_ICOUNTLEVEL, 0},
    {"DEBUGCAUSE", SR_DEBUGCAUSE, 0}, {"RASID", SR_RASID, 0}, {"ITLBCFG", SR_ITLBCFG, 0}, {"DTLBCFG", SR_DTLBCFG, 0},
    {"CPENABLE", SR_CPENABLE, 0}, {"SCOMPARE1", SR_SCOMPARE1, 0}, {"THREADPTR", UR_THREADPTR, 1}, {"FCR", UR_FCR, 1},
    {"FSR", UR_FSR, 1},
};

// Gives the largest register number of one class for max_sysreg_number. That is a number and not a
// count: the system registers end at 247 (MISC3) and the user registers at 233 (FSR), so an array
// indexed by register number needs one entry more.
constexpr int32_t highest_sysreg_number(int32_t is_user) {
  // Stays -1 for a class without registers, which cannot be mistaken for register 0, LBEG.
  int32_t highest = -1;
  // SYSREGS is not sorted by number, so each row is looked at. Both flags are reduced to true or
  // false before they are compared, so any nonzero flag means user.
  for (const xtensa_sysreg_record& r : SYSREGS)
    if ((r.is_user != 0) == (is_user != 0) && r.number > highest) highest = r.number;
  return highest;
}

// ---------------------------------------------------------------------------------------------------------------
// Instruction classes: the operand and state arguments that the opcodes of a class share, each with its direction
// (R read, W written, RW both, S suppressed: encoded but never shown).

template <xtensa_iclass_arg... Args>
struct arg_list {
  // Taken from the number of template arguments, so it cannot disagree with the list.
  static constexpr int32_t count = sizeof...(Args);
  // C++ has no arrays of length zero, so an empty list still gets one zeroed element; count stays
  // 0 and iclass() passes null instead of the array. As static members these arrays last for the
  // whole program, and equal lists share one, for example those of the many classes whose operands
  // are just W(OPND_ART).
  static constexpr xtensa_iclass_arg items[count == 0 ? 1 : count] = {Args...};
};

// operands and states are one type under two names. They make the rows readable, but the compiler
// would accept the two lists swapped; only their order in iclass<> decides which is which.
template <xtensa_iclass_arg... Args>
using operands = arg_list<Args...>;
template <xtensa_iclass_arg... Args>
using states = arg_list<Args...>;

// The id is a plain number that gets its meaning from the list it stands in: 3 is *ars_invisible
// among operands and DDR among states, and a constant of the wrong enum compiles. Since the
// results are used as template arguments, xtensa_iclass_arg has to remain a type that C++20 allows
// there, which rules out private members.
constexpr xtensa_iclass_arg R(int32_t id) { return {id, 'i'}; }
constexpr xtensa_iclass_arg W(int32_t id) { return {id, 'o'}; }
constexpr xtensa_iclass_arg RW(int32_t id) { return {id, 'm'}; }
// entry uses this for ars_entry. Its list has field s twice, once as this suppressed operand and
// once as the plain ars that is read.
constexpr xtensa_iclass_arg S(int32_t id) { return {id, 's'}; }

// Turns the two lists into a record at compile time. The record points into the static arrays of
// arg_list and owns nothing.
template <typename Operands, typename States>
constexpr xtensa_iclass_record iclass() {
  // Null goes with a count of 0, so a loop up to the count never touches it. The last pair stays 0
  // and null for each class, in keeping with interface_count = 0 in the core's record.
  return {Operands::count, Operands::count == 0 ? nullptr : Operands::items,
          States::count,   States::count == 0 ? nullptr : States::items,
          0,               nullptr};
}

// Positions in ICLASSES, by order alone; OPCODE_ROWS names classes by them. Opcodes share a class
// when their arguments and directions agree, as beqi, bnei, bgei and blti do, and their templates
// tell them apart. The names in the comments beside the ICLASSES rows are not checked, so both
// lists have to be edited together.
enum iclass_id : int32_t {
    // The windowed calls write ar4, ar8 or ar12, the register that receives the return address,
    // and set PSCALLINC, which entry reads later to know how far to turn the window. The target is
    // a PC-relative operand in call4, call8 and call12 and the register ars in the callx forms.
    IC_EXCW, IC_RFE, IC_RFDE, IC_SYSCALL, IC_SIMCALL, IC_CALL12, IC_CALL8, IC_CALL4, IC_CALLX12, IC_CALLX8,
    // entry and retw both read and write WINDOWBASE and WINDOWSTART, which ties them to each other
    // and to a wsr of either register. The operand *ars_invisible of retw still has bits: the
    // template 0x000090 with mask 0xfff0ff leaves bits 11..8 open for it.
    IC_CALLX4, IC_ENTRY, IC_MOVSP, IC_ROTW, IC_RETW, IC_RFWOU, IC_L32E, IC_S32E, IC_RSR_WINDOWBASE,
    // The special register classes follow a pattern. rsr writes art and reads the state, wsr reads
    // art and writes the state, and xsr reads and writes both. The wsr forms also write XTSYNC.
    // Where a class lists PSEXCM and PSRING as read, a change of mode counts as a dependency of
    // the access.
    IC_WSR_WINDOWBASE, IC_XSR_WINDOWBASE, IC_RSR_WINDOWSTART, IC_WSR_WINDOWSTART, IC_XSR_WINDOWSTART, IC_ADD_N,
    // The narrow forms have classes of their own where their operands differ from the wide ones.
    // addi.n takes ai4const where addi takes simm8, l32i.n takes lsi4x4 and so reaches 60 bytes
    // instead of 1020, and movi.n writes ars where movi writes art.
    IC_ADDI_N, IC_BZ6, IC_ILL, IC_L32I_N, IC_MOV_N, IC_MOVI_N, IC_NOP, IC_RET, IC_S32I_N, IC_RUR_THREADPTR,
    IC_WUR_THREADPTR, IC_ADDI, IC_ADDMI, IC_ADDSUB, IC_BIT, IC_BSI8, IC_BSI8B, IC_BSI8U, IC_BST8, IC_BSZ12, IC_CALL0,
    // l32r reads LITBADDR and LITBEN besides its PC-relative operand, so it depends on an earlier
    // wsr.litbase. The loops write LBEG, LEND and LCOUNT together. The conditional moves of
    // IC_MOVZ mark arr as read and written, because the old value stays when the condition fails;
    // marked as written only, an earlier write to arr would look dead.
    IC_CALLX0, IC_EXTUI, IC_J, IC_JX, IC_L16I, IC_L32I, IC_L32R, IC_L8UI, IC_LOOP, IC_LOOPZ, IC_MOVI, IC_MOVZ,
    // ssr, ssl, ssa8l, ssa8b and ssai write SAR, and sll, src, srl and sra read it, so such pairs
    // are tied through the state and not through an operand. slli and srai carry their amount in
    // the instruction and leave SAR alone. The source register differs: sll and slli read ars,
    // while srl, sra and srai read art.
    IC_NEG, IC_S16I, IC_S32I, IC_S8I, IC_SSR, IC_SSL, IC_SSA8, IC_SSAI, IC_SLL, IC_SRC, IC_SHIFT, IC_SLLI, IC_SRAI,
    // rsil hands the old PS to art and sets a new interrupt level, so it reads all seven PS states
    // and also writes PSINTLEVEL. memw, extw and the sync opcodes have no arguments, so nothing in
    // their classes ties them to other instructions; code that reorders by arguments has to treat
    // them separately.
    IC_SRLI, IC_MEMW, IC_EXTW, IC_SYNC, IC_RSIL, IC_RSR_LEND, IC_WSR_LEND, IC_XSR_LEND, IC_RSR_LCOUNT, IC_WSR_LCOUNT,
    IC_XSR_LCOUNT, IC_RSR_LBEG, IC_WSR_LBEG, IC_XSR_LBEG, IC_RSR_SAR, IC_WSR_SAR, IC_XSR_SAR, IC_RSR_LITBASE,
    IC_WSR_LITBASE, IC_XSR_LITBASE, IC_RSR_176, IC_RSR_208, IC_RSR_PS, IC_WSR_PS, IC_XSR_PS, IC_RSR_EPC1,
    IC_WSR_EPC1, IC_XSR_EPC1, IC_RSR_EXCSAVE1, IC_WSR_EXCSAVE1, IC_XSR_EXCSAVE1, IC_RSR_EPC2, IC_WSR_EPC2,
    IC_XSR_EPC2, IC_RSR_EXCSAVE2, IC_WSR_EXCSAVE2, IC_XSR_EXCSAVE2, IC_RSR_EPC3, IC_WSR_EPC3, IC_XSR_EPC3,
    IC_RSR_EXCSAVE3, IC_WSR_EXCSAVE3, IC_XSR_EXCSAVE3, IC_RSR_EPC4, IC_WSR_EPC4, IC_XSR_EPC4, IC_RSR_EXCSAVE4,
    IC_WSR_EXCSAVE4, IC_XSR_EXCSAVE4, IC_RSR_EPC5, IC_WSR_EPC5, IC_XSR_EPC5, IC_RSR_EXCSAVE5, IC_WSR_EXCSAVE5,
    IC_XSR_EXCSAVE5, IC_RSR_EPC6, IC_WSR_EPC6, IC_XSR_EPC6, IC_RSR_EXCSAVE6, IC_WSR_EXCSAVE6, IC_XSR_EXCSAVE6,
    IC_RSR_EPC7, IC_WSR_EPC7, IC_XSR_EPC7, IC_RSR_EXCSAVE7, IC_WSR_EXCSAVE7, IC_XSR_EXCSAVE7, IC_RSR_EPS2,
    IC_WSR_EPS2, IC_XSR_EPS2, IC_RSR_EPS3, IC_WSR_EPS3, IC_XSR_EPS3, IC_RSR_EPS4, IC_WSR_EPS4, IC_XSR_EPS4,
    IC_RSR_EPS5, IC_WSR_EPS5, IC_XSR_EPS5, IC_RSR_EPS6, IC_WSR_EPS6, IC_XSR_EPS6, IC_RSR_EPS7, IC_WSR_EPS7,
    IC_XSR_EPS7, IC_RSR_EXCVADDR, IC_WSR_EXCVADDR, IC_XSR_EXCVADDR, IC_RSR_DEPC, IC_WSR_DEPC, IC_XSR_DEPC,
    IC_RSR_EXCCAUSE, IC_WSR_EXCCAUSE, IC_XSR_EXCCAUSE, IC_RSR_MISC0, IC_WSR_MISC0, IC_XSR_MISC0, IC_RSR_MISC1,
    IC_WSR_MISC1, IC_XSR_MISC1, IC_RSR_MISC2, IC_WSR_MISC2, IC_XSR_MISC2, IC_RSR_MISC3, IC_WSR_MISC3, IC_XSR_MISC3,
    IC_RSR_PRID, IC_RSR_VECBASE, IC_WSR_VECBASE, IC_XSR_VECBASE, IC_MAC16_AA, IC_MAC16_AD, IC_MAC16_DA, IC_MAC16_DD,
    // The mul classes write ACC, and the mula and muls classes also read it. AA takes both factors
    // from AR, DD both from MR, and AD and DA one from each. The AL classes add a load: they write
    // mw and both read and write ars, which holds the address. lddec and ldinc have the load part
    // alone and leave ACC out.
    IC_MAC16A_AA, IC_MAC16A_AD, IC_MAC16A_DA, IC_MAC16A_DD, IC_MAC16AL_DA, IC_MAC16AL_DD, IC_MAC16_L, IC_MUL16,
    IC_RSR_M0, IC_WSR_M0, IC_XSR_M0, IC_RSR_M1, IC_WSR_M1, IC_XSR_M1, IC_RSR_M2, IC_WSR_M2, IC_XSR_M2, IC_RSR_M3,
    // wsr.acclo and wsr.acchi mark ACC as read too, because each replaces only part of its 40
    // bits. rfi has its level in an operand, whose value a class cannot depend on, so it lists
    // EPC1 to EPC7 and EPS2 to EPS7 all as read.
    IC_WSR_M3, IC_XSR_M3, IC_RSR_ACCLO, IC_WSR_ACCLO, IC_XSR_ACCLO, IC_RSR_ACCHI, IC_WSR_ACCHI, IC_XSR_ACCHI, IC_RFI,
    // wsr.intset and wsr.intclear read INTERRUPT as well as write it, since art names the bits to
    // set or clear and the others stay. waiti writes PSINTLEVEL from its operand and for that
    // reason depends on the same state as rsil.
    IC_WAIT, IC_RSR_INTERRUPT, IC_WSR_INTSET, IC_WSR_INTCLEAR, IC_RSR_INTENABLE, IC_WSR_INTENABLE, IC_XSR_INTENABLE,
    IC_BREAK, IC_BREAK_N, IC_RSR_DBREAKA0, IC_WSR_DBREAKA0, IC_XSR_DBREAKA0, IC_RSR_DBREAKC0, IC_WSR_DBREAKC0,
    IC_XSR_DBREAKC0, IC_RSR_DBREAKA1, IC_WSR_DBREAKA1, IC_XSR_DBREAKA1, IC_RSR_DBREAKC1, IC_WSR_DBREAKC1,
    IC_XSR_DBREAKC1, IC_RSR_IBREAKA0, IC_WSR_IBREAKA0, IC_XSR_IBREAKA0, IC_RSR_IBREAKA1, IC_WSR_IBREAKA1,
    IC_XSR_IBREAKA1, IC_RSR_IBREAKENABLE, IC_WSR_IBREAKENABLE, IC_XSR_IBREAKENABLE, IC_RSR_DEBUGCAUSE,
    IC_WSR_DEBUGCAUSE, IC_XSR_DEBUGCAUSE, IC_RSR_ICOUNT, IC_WSR_ICOUNT, IC_XSR_ICOUNT, IC_RSR_ICOUNTLEVEL,
    IC_WSR_ICOUNTLEVEL, IC_XSR_ICOUNTLEVEL, IC_RSR_DDR, IC_WSR_DDR, IC_XSR_DDR, IC_RFDO, IC_RFDD, IC_WSR_MMID,
    // The boolean registers, like m0 to m3, are a register file and not states. rsr.br, wsr.br and
    // xsr.br therefore reach them through the invisible operand brall, which covers all sixteen.
    // any4 and all4 read a group of four through bs4, any8 and all8 one of eight through bs8, and
    // each writes a single boolean.
    IC_BBOOL1, IC_BBOOL4, IC_BBOOL8, IC_BBRANCH, IC_BMOVE, IC_RSR_BR, IC_WSR_BR, IC_XSR_BR, IC_RSR_CCOUNT,
    // Writing a CCOMPARE register also reads and writes INTERRUPT, since it clears the pending
    // timer interrupt. Without that entry a read of INTERRUPT could be moved across the write.
    IC_WSR_CCOUNT, IC_XSR_CCOUNT, IC_RSR_CCOMPARE0, IC_WSR_CCOMPARE0, IC_XSR_CCOMPARE0, IC_RSR_CCOMPARE1,
    IC_WSR_CCOMPARE1, IC_XSR_CCOMPARE1, IC_RSR_CCOMPARE2, IC_WSR_CCOMPARE2, IC_XSR_CCOMPARE2, IC_ICACHE,
    // The lock classes take uimm4x16, with its field in op2, because their opcodes use op1 to tell
    // themselves apart: ihu and iiu differ only in bits 19..16. They read PSEXCM and PSRING, as do
    // the invalidate and tag access classes, while IC_DCACHE and IC_DPF have no states at all.
    IC_ICACHE_LOCK, IC_ICACHE_INV, IC_LICX, IC_SICX, IC_DCACHE, IC_DCACHE_IND, IC_DCACHE_INV, IC_DPF, IC_DCACHE_LOCK,
    // PTEVADDR is put together on reading: rsr takes part of it from PTBASE and part from
    // EXCVADDR, while wsr sets PTBASE alone. RASID is spread over the three 8-bit states ASID1 to
    // ASID3, which its classes always list together.
    IC_SDCT, IC_LDCT, IC_WSR_PTEVADDR, IC_RSR_PTEVADDR, IC_XSR_PTEVADDR, IC_RSR_RASID, IC_WSR_RASID, IC_XSR_RASID,
    IC_RSR_ITLBCFG, IC_WSR_ITLBCFG, IC_XSR_ITLBCFG, IC_RSR_DTLBCFG, IC_WSR_DTLBCFG, IC_XSR_DTLBCFG, IC_IDTLB,
    IC_PDTLB, IC_RDTLB, IC_WDTLB, IC_IITLB, IC_PITLB, IC_RITLB, IC_WITLB, IC_LDPTE, IC_HWWITLBA, IC_HWWDTLBA,
    IC_RSR_CPENABLE, IC_WSR_CPENABLE, IC_XSR_CPENABLE, IC_CLAMPS, IC_MINMAX, IC_NSA, IC_SEXT, IC_L32AI, IC_S32RI,
    // s32c1i has art in both directions: it supplies the new value and receives what memory held.
    // The value to compare with comes from the state SCOMPARE1 and not from an operand, so a
    // wsr.scompare1 before it is tied to it through that state only.
    IC_S32C1I, IC_RSR_SCOMPARE1, IC_WSR_SCOMPARE1, IC_XSR_SCOMPARE1, IC_DIV, IC_MUL32, IC_MUL32H, IC_RUR_FCR,
    // The floating-point classes read CPENABLE, so a write that turns the unit on or off keeps its
    // place relative to them. IC_FP, IC_FP_MAC and IC_FP_FLOAT also read ROUNDMODE. madd.s and
    // msub.s read frr as the number they add to or subtract from, and the conditional moves read
    // it because the old value may stay.
    IC_WUR_FCR, IC_RUR_FSR, IC_WUR_FSR, IC_FP, IC_FP_MAC, IC_FP_CMOV, IC_FP_MOV2, IC_FP_MOV, IC_FP_CMP, IC_FP_FLOAT,
    IC_FP_INT, IC_RFR, IC_WFR, IC_LSI, IC_LSIU, IC_LSX, IC_LSXU, IC_SSI, IC_SSIU, IC_SSX, IC_SSXU, IC_WB18_0,
    // Wide forms of the short branches, found only in xt_flix64_slot3. IC_WB18_0 compares with
    // zero, 1 and 2 use the tables b4const and b4constu, 3 tests a bit given by number, and 4
    // takes two registers. Their label reaches from -131068 to 131075 bytes from the pc, against
    // -124 to 131 for label8.
    IC_WB18_1, IC_WB18_2, IC_WB18_3, IC_WB18_4,
    ICLASS_COUNT
};

// Each row gives operands first and states second. The order of the operands is the order in which
// they are numbered and written in assembly, so s32i lists art, ars and the offset although all
// three are read. Registers that the text does not name are listed too: call0 has to show that it
// writes ar0, or the overwritten value would seem to survive the call.
constexpr xtensa_iclass_record ICLASSES[] = {
    /* IC_EXCW */ iclass<operands<>, states<>>(),
    /* IC_RFE */ iclass<operands<>, states<R(ST_PSRING), RW(ST_PSEXCM), R(ST_EPC1)>>(),
    /* IC_RFDE */ iclass<operands<>, states<R(ST_PSRING), RW(ST_PSEXCM), R(ST_DEPC)>>(),
    /* IC_SYSCALL */ iclass<operands<>, states<>>(),
    /* IC_SIMCALL */ iclass<operands<>, states<>>(),
    /* IC_CALL12 */ iclass<operands<R(OPND_SOFFSETX4), W(OPND_AR12)>, states<W(ST_PSCALLINC)>>(),
    /* IC_CALL8 */ iclass<operands<R(OPND_SOFFSETX4), W(OPND_AR8)>, states<W(ST_PSCALLINC)>>(),
    /* IC_CALL4 */ iclass<operands<R(OPND_SOFFSETX4), W(OPND_AR4)>, states<W(ST_PSCALLINC)>>(),
    /* IC_CALLX12 */ iclass<operands<R(OPND_ARS), W(OPND_AR12)>, states<W(ST_PSCALLINC)>>(),
    /* IC_CALLX8 */ iclass<operands<R(OPND_ARS), W(OPND_AR8)>, states<W(ST_PSCALLINC)>>(),
    /* IC_CALLX4 */ iclass<operands<R(OPND_ARS), W(OPND_AR4)>, states<W(ST_PSCALLINC)>>(),
    /* IC_ENTRY */ iclass<operands<S(OPND_ARS_ENTRY), R(OPND_ARS), R(OPND_UIMM12X8)>,
                   states<R(ST_PSCALLINC), R(ST_PSEXCM), R(ST_PSWOE), RW(ST_WINDOWBASE), RW(ST_WINDOWSTART)>>(),
    /* IC_MOVSP */ iclass<operands<W(OPND_ART), R(OPND_ARS)>, states<R(ST_WINDOWBASE), R(ST_WINDOWSTART)>>(),
    /* IC_ROTW */ iclass<operands<R(OPND_SIMM4)>, states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_WINDOWBASE)>>(),
    /* IC_RETW */ iclass<operands<R(OPND_ARS_INVISIBLE)>,
                   states<RW(ST_WINDOWBASE), RW(ST_WINDOWSTART), R(ST_PSEXCM), R(ST_PSWOE)>>(),
    /* IC_RFWOU */ iclass<operands<>,
                   states<R(ST_EPC1), RW(ST_PSEXCM), R(ST_PSRING), R(ST_PSOWB), RW(ST_WINDOWBASE),
                    RW(ST_WINDOWSTART)>>(),
    /* IC_L32E */ iclass<operands<W(OPND_ART), R(OPND_ARS), R(OPND_IMMRX4)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_S32E */ iclass<operands<R(OPND_ART), R(OPND_ARS), R(OPND_IMMRX4)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_RSR_WINDOWBASE */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_WINDOWBASE)>>(),
    /* IC_WSR_WINDOWBASE */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_WINDOWBASE), W(ST_XTSYNC)>>(),
    /* IC_XSR_WINDOWBASE */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_WINDOWBASE), W(ST_XTSYNC)>>(),
    /* IC_RSR_WINDOWSTART */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_WINDOWSTART)>>(),
    /* IC_WSR_WINDOWSTART */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_WINDOWSTART), W(ST_XTSYNC)>>(),
    /* IC_XSR_WINDOWSTART */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_WINDOWSTART), W(ST_XTSYNC)>>(),
    /* IC_ADD_N */ iclass<operands<W(OPND_ARR), R(OPND_ARS), R(OPND_ART)>, states<>>(),
    /* IC_ADDI_N */ iclass<operands<W(OPND_ARR), R(OPND_ARS), R(OPND_AI4CONST)>, states<>>(),
    /* IC_BZ6 */ iclass<operands<R(OPND_ARS), R(OPND_UIMM6)>, states<>>(),
    /* IC_ILL */ iclass<operands<>, states<>>(),
    /* IC_L32I_N */ iclass<operands<W(OPND_ART), R(OPND_ARS), R(OPND_LSI4X4)>, states<>>(),
    /* IC_MOV_N */ iclass<operands<W(OPND_ART), R(OPND_ARS)>, states<>>(),
    /* IC_MOVI_N */ iclass<operands<W(OPND_ARS), R(OPND_SIMM7)>, states<>>(),
    /* IC_NOP */ iclass<operands<>, states<>>(),
    /* IC_RET */ iclass<operands<R(OPND_ARS_INVISIBLE)>, states<>>(),
    /* IC_S32I_N */ iclass<operands<R(OPND_ART), R(OPND_ARS), R(OPND_LSI4X4)>, states<>>(),
    /* IC_RUR_THREADPTR */ iclass<operands<W(OPND_ARR)>, states<R(ST_THREADPTR)>>(),
    /* IC_WUR_THREADPTR */ iclass<operands<R(OPND_ART)>, states<W(ST_THREADPTR)>>(),
    /* IC_ADDI */ iclass<operands<W(OPND_ART), R(OPND_ARS), R(OPND_SIMM8)>, states<>>(),
    /* IC_ADDMI */ iclass<operands<W(OPND_ART), R(OPND_ARS), R(OPND_SIMM8X256)>, states<>>(),
    /* IC_ADDSUB */ iclass<operands<W(OPND_ARR), R(OPND_ARS), R(OPND_ART)>, states<>>(),
    /* IC_BIT */ iclass<operands<W(OPND_ARR), R(OPND_ARS), R(OPND_ART)>, states<>>(),
    /* IC_BSI8 */ iclass<operands<R(OPND_ARS), R(OPND_B4CONST), R(OPND_LABEL8)>, states<>>(),
    /* IC_BSI8B */ iclass<operands<R(OPND_ARS), R(raw(FLD_BBI)), R(OPND_LABEL8)>, states<>>(),
    /* IC_BSI8U */ iclass<operands<R(OPND_ARS), R(OPND_B4CONSTU), R(OPND_LABEL8)>, states<>>(),
    /* IC_BST8 */ iclass<operands<R(OPND_ARS), R(OPND_ART), R(OPND_LABEL8)>, states<>>(),
    /* IC_BSZ12 */ iclass<operands<R(OPND_ARS), R(OPND_LABEL12)>, states<>>(),
    /* IC_CALL0 */ iclass<operands<R(OPND_SOFFSETX4), W(OPND_AR0)>, states<>>(),
    /* IC_CALLX0 */ iclass<operands<R(OPND_ARS), W(OPND_AR0)>, states<>>(),
    /* IC_EXTUI */ iclass<operands<W(OPND_ARR), R(OPND_ART), R(raw(FLD_SAE)), R(OPND_OP2P1)>, states<>>(),
    /* IC_J */ iclass<operands<R(OPND_SOFFSET)>, states<>>(),
    /* IC_JX */ iclass<operands<R(OPND_ARS)>, states<>>(),
    /* IC_L16I */ iclass<operands<W(OPND_ART), R(OPND_ARS), R(OPND_UIMM8X2)>, states<>>(),
    /* IC_L32I */ iclass<operands<W(OPND_ART), R(OPND_ARS), R(OPND_UIMM8X4)>, states<>>(),
    /* IC_L32R */ iclass<operands<W(OPND_ART), R(OPND_UIMM16X4)>, states<R(ST_LITBADDR), R(ST_LITBEN)>>(),
    /* IC_L8UI */ iclass<operands<W(OPND_ART), R(OPND_ARS), R(OPND_UIMM8)>, states<>>(),
    /* IC_LOOP */ iclass<operands<R(OPND_ARS), R(OPND_ULABEL8)>, states<W(ST_LBEG), W(ST_LEND), W(ST_LCOUNT)>>(),
    /* IC_LOOPZ */ iclass<operands<R(OPND_ARS), R(OPND_ULABEL8)>, states<W(ST_LBEG), W(ST_LEND), W(ST_LCOUNT)>>(),
    /* IC_MOVI */ iclass<operands<W(OPND_ART), R(OPND_SIMM12B)>, states<>>(),
    /* IC_MOVZ */ iclass<operands<RW(OPND_ARR), R(OPND_ARS), R(OPND_ART)>, states<>>(),
    /* IC_NEG */ iclass<operands<W(OPND_ARR), R(OPND_ART)>, states<>>(),
    /* IC_S16I */ iclass<operands<R(OPND_ART), R(OPND_ARS), R(OPND_UIMM8X2)>, states<>>(),
    /* IC_S32I */ iclass<operands<R(OPND_ART), R(OPND_ARS), R(OPND_UIMM8X4)>, states<>>(),
    /* IC_S8I */ iclass<operands<R(OPND_ART), R(OPND_ARS), R(OPND_UIMM8)>, states<>>(),
    /* IC_SSR */ iclass<operands<R(OPND_ARS)>, states<W(ST_SAR)>>(),
    /* IC_SSL */ iclass<operands<R(OPND_ARS)>, states<W(ST_SAR)>>(),
    /* IC_SSA8 */ iclass<operands<R(OPND_ARS)>, states<W(ST_SAR)>>(),
    /* IC_SSAI */ iclass<operands<R(raw(FLD_SAS))>, states<W(ST_SAR)>>(),
    /* IC_SLL */ iclass<operands<W(OPND_ARR), R(OPND_ARS)>, states<R(ST_SAR)>>(),
    /* IC_SRC */ iclass<operands<W(OPND_ARR), R(OPND_ARS), R(OPND_ART)>, states<R(ST_SAR)>>(),
    /* IC_SHIFT */ iclass<operands<W(OPND_ARR), R(OPND_ART)>, states<R(ST_SAR)>>(),
    /* IC_SLLI */ iclass<operands<W(OPND_ARR), R(OPND_ARS), R(OPND_MSALP32)>, states<>>(),
    /* IC_SRAI */ iclass<operands<W(OPND_ARR), R(OPND_ART), R(raw(FLD_SARGT))>, states<>>(),
    /* IC_SRLI */ iclass<operands<W(OPND_ARR), R(OPND_ART), R(raw(FLD_S))>, states<>>(),
    /* IC_MEMW */ iclass<operands<>, states<>>(),
    /* IC_EXTW */ iclass<operands<>, states<>>(),
    /* IC_SYNC */ iclass<operands<>, states<>>(),
    /* IC_RSIL */ iclass<operands<W(OPND_ART), R(raw(FLD_S))>,
                   states<R(ST_PSWOE), R(ST_PSCALLINC), R(ST_PSOWB), R(ST_PSRING), R(ST_PSUM), R(ST_PSEXCM),
                    RW(ST_PSINTLEVEL)>>(),
    /* IC_RSR_LEND */ iclass<operands<W(OPND_ART)>, states<R(ST_LEND)>>(),
    /* IC_WSR_LEND */ iclass<operands<R(OPND_ART)>, states<W(ST_LEND), W(ST_XTSYNC)>>(),
    /* IC_XSR_LEND */ iclass<operands<RW(OPND_ART)>, states<RW(ST_LEND), W(ST_XTSYNC)>>(),
    /* IC_RSR_LCOUNT */ iclass<operands<W(OPND_ART)>, states<R(ST_LCOUNT)>>(),
    /* IC_WSR_LCOUNT */ iclass<operands<R(OPND_ART)>, states<W(ST_LCOUNT), W(ST_XTSYNC)>>(),
    /* IC_XSR_LCOUNT */ iclass<operands<RW(OPND_ART)>, states<RW(ST_LCOUNT), W(ST_XTSYNC)>>(),
    /* IC_RSR_LBEG */ iclass<operands<W(OPND_ART)>, states<R(ST_LBEG)>>(),
    /* IC_WSR_LBEG */ iclass<operands<R(OPND_ART)>, states<W(ST_LBEG), W(ST_XTSYNC)>>(),
    /* IC_XSR_LBEG */ iclass<operands<RW(OPND_ART)>, states<RW(ST_LBEG), W(ST_XTSYNC)>>(),
    /* IC_RSR_SAR */ iclass<operands<W(OPND_ART)>, states<R(ST_SAR)>>(),
    /* IC_WSR_SAR */ iclass<operands<R(OPND_ART)>, states<W(ST_SAR), W(ST_XTSYNC)>>(),
    /* IC_XSR_SAR */ iclass<operands<RW(OPND_ART)>, states<RW(ST_SAR), W(ST_XTSYNC)>>(),
    /* IC_RSR_LITBASE */ iclass<operands<W(OPND_ART)>, states<R(ST_LITBADDR), R(ST_LITBEN)>>(),
    /* IC_WSR_LITBASE */ iclass<operands<R(OPND_ART)>, states<W(ST_LITBADDR), W(ST_LITBEN), W(ST_XTSYNC)>>(),
    /* IC_XSR_LITBASE */ iclass<operands<RW(OPND_ART)>, states<RW(ST_LITBADDR), RW(ST_LITBEN), W(ST_XTSYNC)>>(),
    /* IC_RSR_176 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_RSR_208 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_RSR_PS */ iclass<operands<W(OPND_ART)>,
                   states<R(ST_PSWOE), R(ST_PSCALLINC), R(ST_PSOWB), R(ST_PSRING), R(ST_PSUM), R(ST_PSEXCM),
                    R(ST_PSINTLEVEL)>>(),
    /* IC_WSR_PS */ iclass<operands<R(OPND_ART)>,
                   states<W(ST_PSWOE), W(ST_PSCALLINC), W(ST_PSOWB), W(ST_PSRING), W(ST_PSUM), W(ST_PSEXCM),
                    W(ST_PSINTLEVEL), W(ST_XTSYNC)>>(),
    /* IC_XSR_PS */ iclass<operands<RW(OPND_ART)>,
                   states<RW(ST_PSWOE), RW(ST_PSCALLINC), RW(ST_PSOWB), RW(ST_PSRING), RW(ST_PSUM), RW(ST_PSEXCM),
                    RW(ST_PSINTLEVEL)>>(),
    /* IC_RSR_EPC1 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EPC1)>>(),
    /* IC_WSR_EPC1 */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EPC1), W(ST_XTSYNC)>>(),
    /* IC_XSR_EPC1 */ iclass<operands<RW(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EPC1), W(ST_XTSYNC)>>(),
    /* IC_RSR_EXCSAVE1 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EXCSAVE1)>>(),
    /* IC_WSR_EXCSAVE1 */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EXCSAVE1), W(ST_XTSYNC)>>(),
    /* IC_XSR_EXCSAVE1 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EXCSAVE1), W(ST_XTSYNC)>>(),
    /* IC_RSR_EPC2 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EPC2)>>(),
    /* IC_WSR_EPC2 */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EPC2), W(ST_XTSYNC)>>(),
    /* IC_XSR_EPC2 */ iclass<operands<RW(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EPC2), W(ST_XTSYNC)>>(),
    /* IC_RSR_EXCSAVE2 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EXCSAVE2)>>(),
    /* IC_WSR_EXCSAVE2 */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EXCSAVE2), W(ST_XTSYNC)>>(),
    /* IC_XSR_EXCSAVE2 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EXCSAVE2), W(ST_XTSYNC)>>(),
    /* IC_RSR_EPC3 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EPC3)>>(),
    /* IC_WSR_EPC3 */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EPC3), W(ST_XTSYNC)>>(),
    /* IC_XSR_EPC3 */ iclass<operands<RW(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EPC3), W(ST_XTSYNC)>>(),
    /* IC_RSR_EXCSAVE3 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EXCSAVE3)>>(),
    /* IC_WSR_EXCSAVE3 */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EXCSAVE3), W(ST_XTSYNC)>>(),
    /* IC_XSR_EXCSAVE3 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EXCSAVE3), W(ST_XTSYNC)>>(),
    /* IC_RSR_EPC4 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EPC4)>>(),
    /* IC_WSR_EPC4 */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EPC4), W(ST_XTSYNC)>>(),
    /* IC_XSR_EPC4 */ iclass<operands<RW(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EPC4), W(ST_XTSYNC)>>(),
    /* IC_RSR_EXCSAVE4 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EXCSAVE4)>>(),
    /* IC_WSR_EXCSAVE4 */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EXCSAVE4), W(ST_XTSYNC)>>(),
    /* IC_XSR_EXCSAVE4 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EXCSAVE4), W(ST_XTSYNC)>>(),
    /* IC_RSR_EPC5 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EPC5)>>(),
    /* IC_WSR_EPC5 */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EPC5), W(ST_XTSYNC)>>(),
    /* IC_XSR_EPC5 */ iclass<operands<RW(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EPC5), W(ST_XTSYNC)>>(),
    /* IC_RSR_EXCSAVE5 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EXCSAVE5)>>(),
    /* IC_WSR_EXCSAVE5 */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EXCSAVE5), W(ST_XTSYNC)>>(),
    /* IC_XSR_EXCSAVE5 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EXCSAVE5), W(ST_XTSYNC)>>(),
    /* IC_RSR_EPC6 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EPC6)>>(),
    /* IC_WSR_EPC6 */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EPC6), W(ST_XTSYNC)>>(),
    /* IC_XSR_EPC6 */ iclass<operands<RW(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EPC6), W(ST_XTSYNC)>>(),
    /* IC_RSR_EXCSAVE6 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EXCSAVE6)>>(),
    /* IC_WSR_EXCSAVE6 */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EXCSAVE6), W(ST_XTSYNC)>>(),
    /* IC_XSR_EXCSAVE6 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EXCSAVE6), W(ST_XTSYNC)>>(),
    /* IC_RSR_EPC7 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EPC7)>>(),
    /* IC_WSR_EPC7 */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EPC7), W(ST_XTSYNC)>>(),
    /* IC_XSR_EPC7 */ iclass<operands<RW(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EPC7), W(ST_XTSYNC)>>(),
    /* IC_RSR_EXCSAVE7 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EXCSAVE7)>>(),
    /* IC_WSR_EXCSAVE7 */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EXCSAVE7), W(ST_XTSYNC)>>(),
    /* IC_XSR_EXCSAVE7 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EXCSAVE7), W(ST_XTSYNC)>>(),
    /* IC_RSR_EPS2 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EPS2)>>(),
    /* IC_WSR_EPS2 */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EPS2), W(ST_XTSYNC)>>(),
    /* IC_XSR_EPS2 */ iclass<operands<RW(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EPS2), W(ST_XTSYNC)>>(),
    /* IC_RSR_EPS3 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EPS3)>>(),
    /* IC_WSR_EPS3 */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EPS3), W(ST_XTSYNC)>>(),
    /* IC_XSR_EPS3 */ iclass<operands<RW(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EPS3), W(ST_XTSYNC)>>(),
    /* IC_RSR_EPS4 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EPS4)>>(),
    /* IC_WSR_EPS4 */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EPS4), W(ST_XTSYNC)>>(),
    /* IC_XSR_EPS4 */ iclass<operands<RW(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EPS4), W(ST_XTSYNC)>>(),
    /* IC_RSR_EPS5 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EPS5)>>(),
    /* IC_WSR_EPS5 */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EPS5), W(ST_XTSYNC)>>(),
    /* IC_XSR_EPS5 */ iclass<operands<RW(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EPS5), W(ST_XTSYNC)>>(),
    /* IC_RSR_EPS6 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EPS6)>>(),
    /* IC_WSR_EPS6 */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EPS6), W(ST_XTSYNC)>>(),
    /* IC_XSR_EPS6 */ iclass<operands<RW(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EPS6), W(ST_XTSYNC)>>(),
    /* IC_RSR_EPS7 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EPS7)>>(),
    /* IC_WSR_EPS7 */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EPS7), W(ST_XTSYNC)>>(),
    /* IC_XSR_EPS7 */ iclass<operands<RW(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EPS7), W(ST_XTSYNC)>>(),
    /* IC_RSR_EXCVADDR */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EXCVADDR)>>(),
    /* IC_WSR_EXCVADDR */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EXCVADDR), W(ST_XTSYNC)>>(),
    /* IC_XSR_EXCVADDR */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EXCVADDR), W(ST_XTSYNC)>>(),
    /* IC_RSR_DEPC */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_DEPC)>>(),
    /* IC_WSR_DEPC */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_DEPC), W(ST_XTSYNC)>>(),
    /* IC_XSR_DEPC */ iclass<operands<RW(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_DEPC), W(ST_XTSYNC)>>(),
    /* IC_RSR_EXCCAUSE */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_EXCCAUSE)>>(),
    /* IC_WSR_EXCCAUSE */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_EXCCAUSE), W(ST_XTSYNC)>>(),
    /* IC_XSR_EXCCAUSE */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_EXCCAUSE), W(ST_XTSYNC)>>(),
    /* IC_RSR_MISC0 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_MISC0)>>(),
    /* IC_WSR_MISC0 */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_MISC0), W(ST_XTSYNC)>>(),
    /* IC_XSR_MISC0 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_MISC0), W(ST_XTSYNC)>>(),
    /* IC_RSR_MISC1 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_MISC1)>>(),
    /* IC_WSR_MISC1 */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_MISC1), W(ST_XTSYNC)>>(),
    /* IC_XSR_MISC1 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_MISC1), W(ST_XTSYNC)>>(),
    /* IC_RSR_MISC2 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_MISC2)>>(),
    /* IC_WSR_MISC2 */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_MISC2), W(ST_XTSYNC)>>(),
    /* IC_XSR_MISC2 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_MISC2), W(ST_XTSYNC)>>(),
    /* IC_RSR_MISC3 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_MISC3)>>(),
    /* IC_WSR_MISC3 */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_MISC3), W(ST_XTSYNC)>>(),
    /* IC_XSR_MISC3 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_MISC3), W(ST_XTSYNC)>>(),
    /* IC_RSR_PRID */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_RSR_VECBASE */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_VECBASE)>>(),
    /* IC_WSR_VECBASE */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_VECBASE), W(ST_XTSYNC)>>(),
    /* IC_XSR_VECBASE */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_VECBASE), W(ST_XTSYNC)>>(),
    /* IC_MAC16_AA */ iclass<operands<R(OPND_ARS), R(OPND_ART)>, states<W(ST_ACC)>>(),
    /* IC_MAC16_AD */ iclass<operands<R(OPND_ARS), R(OPND_MY)>, states<W(ST_ACC)>>(),
    /* IC_MAC16_DA */ iclass<operands<R(OPND_MX), R(OPND_ART)>, states<W(ST_ACC)>>(),
    /* IC_MAC16_DD */ iclass<operands<R(OPND_MX), R(OPND_MY)>, states<W(ST_ACC)>>(),
    /* IC_MAC16A_AA */ iclass<operands<R(OPND_ARS), R(OPND_ART)>, states<RW(ST_ACC)>>(),
    /* IC_MAC16A_AD */ iclass<operands<R(OPND_ARS), R(OPND_MY)>, states<RW(ST_ACC)>>(),
    /* IC_MAC16A_DA */ iclass<operands<R(OPND_MX), R(OPND_ART)>, states<RW(ST_ACC)>>(),
    /* IC_MAC16A_DD */ iclass<operands<R(OPND_MX), R(OPND_MY)>, states<RW(ST_ACC)>>(),
    /* IC_MAC16AL_DA */ iclass<operands<W(OPND_MW), RW(OPND_ARS), R(OPND_MX), R(OPND_ART)>, states<RW(ST_ACC)>>(),
    /* IC_MAC16AL_DD */ iclass<operands<W(OPND_MW), RW(OPND_ARS), R(OPND_MX), R(OPND_MY)>, states<RW(ST_ACC)>>(),
    /* IC_MAC16_L */ iclass<operands<W(OPND_MW), RW(OPND_ARS)>, states<>>(),
    /* IC_MUL16 */ iclass<operands<W(OPND_ARR), R(OPND_ARS), R(OPND_ART)>, states<>>(),
    /* IC_RSR_M0 */ iclass<operands<W(OPND_ART), R(OPND_MR0)>, states<>>(),
    /* IC_WSR_M0 */ iclass<operands<R(OPND_ART), W(OPND_MR0)>, states<W(ST_XTSYNC)>>(),
    /* IC_XSR_M0 */ iclass<operands<RW(OPND_ART), RW(OPND_MR0)>, states<W(ST_XTSYNC)>>(),
    /* IC_RSR_M1 */ iclass<operands<W(OPND_ART), R(OPND_MR1)>, states<>>(),
    /* IC_WSR_M1 */ iclass<operands<R(OPND_ART), W(OPND_MR1)>, states<W(ST_XTSYNC)>>(),
    /* IC_XSR_M1 */ iclass<operands<RW(OPND_ART), RW(OPND_MR1)>, states<W(ST_XTSYNC)>>(),
    /* IC_RSR_M2 */ iclass<operands<W(OPND_ART), R(OPND_MR2)>, states<>>(),
    /* IC_WSR_M2 */ iclass<operands<R(OPND_ART), W(OPND_MR2)>, states<W(ST_XTSYNC)>>(),
    /* IC_XSR_M2 */ iclass<operands<RW(OPND_ART), RW(OPND_MR2)>, states<W(ST_XTSYNC)>>(),
    /* IC_RSR_M3 */ iclass<operands<W(OPND_ART), R(OPND_MR3)>, states<>>(),
    /* IC_WSR_M3 */ iclass<operands<R(OPND_ART), W(OPND_MR3)>, states<W(ST_XTSYNC)>>(),
    /* IC_XSR_M3 */ iclass<operands<RW(OPND_ART), RW(OPND_MR3)>, states<W(ST_XTSYNC)>>(),
    /* IC_RSR_ACCLO */ iclass<operands<W(OPND_ART)>, states<R(ST_ACC)>>(),
    /* IC_WSR_ACCLO */ iclass<operands<R(OPND_ART)>, states<RW(ST_ACC), W(ST_XTSYNC)>>(),
    /* IC_XSR_ACCLO */ iclass<operands<RW(OPND_ART)>, states<RW(ST_ACC), W(ST_XTSYNC)>>(),
    /* IC_RSR_ACCHI */ iclass<operands<W(OPND_ART)>, states<R(ST_ACC)>>(),
    /* IC_WSR_ACCHI */ iclass<operands<R(OPND_ART)>, states<RW(ST_ACC), W(ST_XTSYNC)>>(),
    /* IC_XSR_ACCHI */ iclass<operands<RW(OPND_ART)>, states<RW(ST_ACC), W(ST_XTSYNC)>>(),
    /* IC_RFI */ iclass<operands<R(raw(FLD_S))>,
                   states<W(ST_PSWOE), W(ST_PSCALLINC), W(ST_PSOWB), W(ST_PSUM), W(ST_PSINTLEVEL), RW(ST_PSRING),
                    RW(ST_PSEXCM), RW(ST_INOCDMODE), R(ST_EPC1), R(ST_EPC2), R(ST_EPC3), R(ST_EPC4),
                    R(ST_EPC5), R(ST_EPC6), R(ST_EPC7), R(ST_EPS2), R(ST_EPS3), R(ST_EPS4), R(ST_EPS5),
                    R(ST_EPS6), R(ST_EPS7)>>(),
    /* IC_WAIT */ iclass<operands<R(raw(FLD_S))>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_PSINTLEVEL)>>(),
    /* IC_RSR_INTERRUPT */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_INTERRUPT)>>(),
    /* IC_WSR_INTSET */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_INTERRUPT), W(ST_XTSYNC)>>(),
    /* IC_WSR_INTCLEAR */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_INTERRUPT), W(ST_XTSYNC)>>(),
    /* IC_RSR_INTENABLE */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_INTENABLE)>>(),
    /* IC_WSR_INTENABLE */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_INTENABLE), W(ST_XTSYNC)>>(),
    /* IC_XSR_INTENABLE */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_INTENABLE), W(ST_XTSYNC)>>(),
    /* IC_BREAK */ iclass<operands<R(OPND_IMMS), R(OPND_IMMT)>, states<>>(),
    /* IC_BREAK_N */ iclass<operands<R(OPND_IMMS)>, states<>>(),
    /* IC_RSR_DBREAKA0 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_DBREAKA0)>>(),
    /* IC_WSR_DBREAKA0 */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_DBREAKA0), W(ST_XTSYNC)>>(),
    /* IC_XSR_DBREAKA0 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_DBREAKA0), W(ST_XTSYNC)>>(),
    /* IC_RSR_DBREAKC0 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_DBREAKC0)>>(),
    /* IC_WSR_DBREAKC0 */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_DBREAKC0), W(ST_XTSYNC)>>(),
    /* IC_XSR_DBREAKC0 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_DBREAKC0), W(ST_XTSYNC)>>(),
    /* IC_RSR_DBREAKA1 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_DBREAKA1)>>(),
    /* IC_WSR_DBREAKA1 */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_DBREAKA1), W(ST_XTSYNC)>>(),
    /* IC_XSR_DBREAKA1 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_DBREAKA1), W(ST_XTSYNC)>>(),
    /* IC_RSR_DBREAKC1 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_DBREAKC1)>>(),
    /* IC_WSR_DBREAKC1 */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_DBREAKC1), W(ST_XTSYNC)>>(),
    /* IC_XSR_DBREAKC1 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_DBREAKC1), W(ST_XTSYNC)>>(),
    /* IC_RSR_IBREAKA0 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_IBREAKA0)>>(),
    /* IC_WSR_IBREAKA0 */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_IBREAKA0), W(ST_XTSYNC)>>(),
    /* IC_XSR_IBREAKA0 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_IBREAKA0), W(ST_XTSYNC)>>(),
    /* IC_RSR_IBREAKA1 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_IBREAKA1)>>(),
    /* IC_WSR_IBREAKA1 */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_IBREAKA1), W(ST_XTSYNC)>>(),
    /* IC_XSR_IBREAKA1 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_IBREAKA1), W(ST_XTSYNC)>>(),
    /* IC_RSR_IBREAKENABLE */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_IBREAKENABLE)>>(),
    /* IC_WSR_IBREAKENABLE */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_IBREAKENABLE), W(ST_XTSYNC)>>(),
    /* IC_XSR_IBREAKENABLE */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_IBREAKENABLE), W(ST_XTSYNC)>>(),
    /* IC_RSR_DEBUGCAUSE */ iclass<operands<W(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), R(ST_DEBUGCAUSE), R(ST_DBNUM)>>(),
    /* IC_WSR_DEBUGCAUSE */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_DEBUGCAUSE), W(ST_DBNUM), W(ST_XTSYNC)>>(),
    /* IC_XSR_DEBUGCAUSE */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_DEBUGCAUSE), RW(ST_DBNUM), W(ST_XTSYNC)>>(),
    /* IC_RSR_ICOUNT */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_ICOUNT)>>(),
    /* IC_WSR_ICOUNT */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_ICOUNT), W(ST_XTSYNC)>>(),
    /* IC_XSR_ICOUNT */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_ICOUNT), W(ST_XTSYNC)>>(),
    /* IC_RSR_ICOUNTLEVEL */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_ICOUNTLEVEL)>>(),
    /* IC_WSR_ICOUNTLEVEL */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_ICOUNTLEVEL), W(ST_XTSYNC)>>(),
    /* IC_XSR_ICOUNTLEVEL */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_ICOUNTLEVEL), W(ST_XTSYNC)>>(),
    /* IC_RSR_DDR */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_DDR)>>(),
    /* IC_WSR_DDR */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_DDR), W(ST_XTSYNC)>>(),
    /* IC_XSR_DDR */ iclass<operands<RW(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_DDR), W(ST_XTSYNC)>>(),
    /* IC_RFDO */ iclass<operands<R(OPND_IMMS)>, states<RW(ST_INOCDMODE)>>(),
    /* IC_RFDD */ iclass<operands<>, states<RW(ST_INOCDMODE)>>(),
    /* IC_WSR_MMID */ iclass<operands<R(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), W(ST_XTSYNC)>>(),
    /* IC_BBOOL1 */ iclass<operands<W(OPND_BR), R(OPND_BS), R(OPND_BT)>, states<>>(),
    /* IC_BBOOL4 */ iclass<operands<W(OPND_BT), R(OPND_BS4)>, states<>>(),
    /* IC_BBOOL8 */ iclass<operands<W(OPND_BT), R(OPND_BS8)>, states<>>(),
    /* IC_BBRANCH */ iclass<operands<R(OPND_BS), R(OPND_LABEL8)>, states<>>(),
    /* IC_BMOVE */ iclass<operands<RW(OPND_ARR), R(OPND_ARS), R(OPND_BT)>, states<>>(),
    /* IC_RSR_BR */ iclass<operands<W(OPND_ART), R(OPND_BRALL)>, states<>>(),
    /* IC_WSR_BR */ iclass<operands<R(OPND_ART), W(OPND_BRALL)>, states<W(ST_XTSYNC)>>(),
    /* IC_XSR_BR */ iclass<operands<RW(OPND_ART), RW(OPND_BRALL)>, states<W(ST_XTSYNC)>>(),
    /* IC_RSR_CCOUNT */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_CCOUNT)>>(),
    /* IC_WSR_CCOUNT */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_CCOUNT), W(ST_XTSYNC)>>(),
    /* IC_XSR_CCOUNT */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_CCOUNT), W(ST_XTSYNC)>>(),
    /* IC_RSR_CCOMPARE0 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_CCOMPARE0)>>(),
    /* IC_WSR_CCOMPARE0 */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_CCOMPARE0), RW(ST_INTERRUPT), W(ST_XTSYNC)>>(),
    /* IC_XSR_CCOMPARE0 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_CCOMPARE0), RW(ST_INTERRUPT), W(ST_XTSYNC)>>(),
    /* IC_RSR_CCOMPARE1 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_CCOMPARE1)>>(),
    /* IC_WSR_CCOMPARE1 */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_CCOMPARE1), RW(ST_INTERRUPT), W(ST_XTSYNC)>>(),
    /* IC_XSR_CCOMPARE1 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_CCOMPARE1), RW(ST_INTERRUPT), W(ST_XTSYNC)>>(),
    /* IC_RSR_CCOMPARE2 */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_CCOMPARE2)>>(),
    /* IC_WSR_CCOMPARE2 */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_CCOMPARE2), RW(ST_INTERRUPT), W(ST_XTSYNC)>>(),
    /* IC_XSR_CCOMPARE2 */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_CCOMPARE2), RW(ST_INTERRUPT), W(ST_XTSYNC)>>(),
    /* IC_ICACHE */ iclass<operands<R(OPND_ARS), R(OPND_UIMM8X4)>, states<>>(),
    /* IC_ICACHE_LOCK */ iclass<operands<R(OPND_ARS), R(OPND_UIMM4X16)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_ICACHE_INV */ iclass<operands<R(OPND_ARS), R(OPND_UIMM8X4)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_LICX */ iclass<operands<W(OPND_ART), R(OPND_ARS)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_SICX */ iclass<operands<R(OPND_ART), R(OPND_ARS)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_DCACHE */ iclass<operands<R(OPND_ARS), R(OPND_UIMM8X4)>, states<>>(),
    /* IC_DCACHE_IND */ iclass<operands<R(OPND_ARS), R(OPND_UIMM4X16)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_DCACHE_INV */ iclass<operands<R(OPND_ARS), R(OPND_UIMM8X4)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_DPF */ iclass<operands<R(OPND_ARS), R(OPND_UIMM8X4)>, states<>>(),
    /* IC_DCACHE_LOCK */ iclass<operands<R(OPND_ARS), R(OPND_UIMM4X16)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_SDCT */ iclass<operands<R(OPND_ART), R(OPND_ARS)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_LDCT */ iclass<operands<W(OPND_ART), R(OPND_ARS)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_WSR_PTEVADDR */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_PTBASE), W(ST_XTSYNC)>>(),
    /* IC_RSR_PTEVADDR */ iclass<operands<W(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), R(ST_PTBASE), R(ST_EXCVADDR)>>(),
    /* IC_XSR_PTEVADDR */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_PTBASE), R(ST_EXCVADDR), W(ST_XTSYNC)>>(),
    /* IC_RSR_RASID */ iclass<operands<W(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), R(ST_ASID3), R(ST_ASID2), R(ST_ASID1)>>(),
    /* IC_WSR_RASID */ iclass<operands<R(OPND_ART)>, states<W(ST_ASID3), W(ST_ASID2), W(ST_ASID1), W(ST_XTSYNC)>>(),
    /* IC_XSR_RASID */ iclass<operands<RW(OPND_ART)>,
                   states<RW(ST_ASID3), RW(ST_ASID2), RW(ST_ASID1), W(ST_XTSYNC)>>(),
    /* IC_RSR_ITLBCFG */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_INSTPGSZID4)>>(),
    /* IC_WSR_ITLBCFG */ iclass<operands<R(OPND_ART)>, states<W(ST_INSTPGSZID4), W(ST_XTSYNC)>>(),
    /* IC_XSR_ITLBCFG */ iclass<operands<RW(OPND_ART)>, states<RW(ST_INSTPGSZID4), W(ST_XTSYNC)>>(),
    /* IC_RSR_DTLBCFG */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_DATAPGSZID4)>>(),
    /* IC_WSR_DTLBCFG */ iclass<operands<R(OPND_ART)>, states<W(ST_DATAPGSZID4), W(ST_XTSYNC)>>(),
    /* IC_XSR_DTLBCFG */ iclass<operands<RW(OPND_ART)>, states<RW(ST_DATAPGSZID4), W(ST_XTSYNC)>>(),
    /* IC_IDTLB */ iclass<operands<R(OPND_ARS)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_PDTLB */ iclass<operands<W(OPND_ART), R(OPND_ARS)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_RDTLB */ iclass<operands<W(OPND_ART), R(OPND_ARS)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_WDTLB */ iclass<operands<R(OPND_ART), R(OPND_ARS)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_IITLB */ iclass<operands<R(OPND_ARS)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_PITLB */ iclass<operands<W(OPND_ART), R(OPND_ARS)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_RITLB */ iclass<operands<W(OPND_ART), R(OPND_ARS)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_WITLB */ iclass<operands<R(OPND_ART), R(OPND_ARS)>, states<R(ST_PSEXCM), R(ST_PSRING)>>(),
    /* IC_LDPTE */ iclass<operands<>, states<R(ST_PTBASE), R(ST_EXCVADDR)>>(),
    /* IC_HWWITLBA */ iclass<operands<>, states<R(ST_EXCVADDR)>>(),
    /* IC_HWWDTLBA */ iclass<operands<>, states<R(ST_EXCVADDR)>>(),
    /* IC_RSR_CPENABLE */ iclass<operands<W(OPND_ART)>, states<R(ST_PSEXCM), R(ST_PSRING), R(ST_CPENABLE)>>(),
    /* IC_WSR_CPENABLE */ iclass<operands<R(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), W(ST_CPENABLE), W(ST_XTSYNC)>>(),
    /* IC_XSR_CPENABLE */ iclass<operands<RW(OPND_ART)>,
                   states<R(ST_PSEXCM), R(ST_PSRING), RW(ST_CPENABLE), W(ST_XTSYNC)>>(),
    /* IC_CLAMPS */ iclass<operands<W(OPND_ARR), R(OPND_ARS), R(OPND_TP7)>, states<>>(),
    /* IC_MINMAX */ iclass<operands<W(OPND_ARR), R(OPND_ARS), R(OPND_ART)>, states<>>(),
    /* IC_NSA */ iclass<operands<W(OPND_ART), R(OPND_ARS)>, states<>>(),
    /* IC_SEXT */ iclass<operands<W(OPND_ARR), R(OPND_ARS), R(OPND_TP7)>, states<>>(),
    /* IC_L32AI */ iclass<operands<W(OPND_ART), R(OPND_ARS), R(OPND_UIMM8X4)>, states<>>(),
    /* IC_S32RI */ iclass<operands<R(OPND_ART), R(OPND_ARS), R(OPND_UIMM8X4)>, states<>>(),
    /* IC_S32C1I */ iclass<operands<RW(OPND_ART), R(OPND_ARS), R(OPND_UIMM8X4)>,
                   states<R(ST_SCOMPARE1), R(ST_SCOMPARE1)>>(),
    /* IC_RSR_SCOMPARE1 */ iclass<operands<W(OPND_ART)>, states<R(ST_SCOMPARE1)>>(),
    /* IC_WSR_SCOMPARE1 */ iclass<operands<R(OPND_ART)>, states<W(ST_SCOMPARE1), W(ST_XTSYNC)>>(),
    /* IC_XSR_SCOMPARE1 */ iclass<operands<RW(OPND_ART)>, states<RW(ST_SCOMPARE1), W(ST_XTSYNC)>>(),
    /* IC_DIV */ iclass<operands<W(OPND_ARR), R(OPND_ARS), R(OPND_ART)>, states<>>(),
    /* IC_MUL32 */ iclass<operands<W(OPND_ARR), R(OPND_ARS), R(OPND_ART)>, states<>>(),
    /* IC_MUL32H */ iclass<operands<W(OPND_ARR), R(OPND_ARS), R(OPND_ART)>, states<>>(),
    /* IC_RUR_FCR */ iclass<operands<W(OPND_ARR)>,
                   states<R(ST_ROUNDMODE), R(ST_INVALIDENABLE), R(ST_DIVZEROENABLE), R(ST_OVERFLOWENABLE),
                    R(ST_UNDERFLOWENABLE), R(ST_INEXACTENABLE), R(ST_FPRESERVED20), R(ST_FPRESERVED5),
                    R(ST_CPENABLE)>>(),
    /* IC_WUR_FCR */ iclass<operands<R(OPND_ART)>,
                   states<W(ST_ROUNDMODE), W(ST_INVALIDENABLE), W(ST_DIVZEROENABLE), W(ST_OVERFLOWENABLE),
                    W(ST_UNDERFLOWENABLE), W(ST_INEXACTENABLE), W(ST_FPRESERVED20), W(ST_FPRESERVED5),
                    R(ST_CPENABLE)>>(),
    /* IC_RUR_FSR */ iclass<operands<W(OPND_ARR)>,
                   states<R(ST_INVALIDFLAG), R(ST_DIVZEROFLAG), R(ST_OVERFLOWFLAG), R(ST_UNDERFLOWFLAG),
                    R(ST_INEXACTFLAG), R(ST_FPRESERVED20A), R(ST_FPRESERVED7), R(ST_CPENABLE)>>(),
    /* IC_WUR_FSR */ iclass<operands<R(OPND_ART)>,
                   states<W(ST_INVALIDFLAG), W(ST_DIVZEROFLAG), W(ST_OVERFLOWFLAG), W(ST_UNDERFLOWFLAG),
                    W(ST_INEXACTFLAG), W(ST_FPRESERVED20A), W(ST_FPRESERVED7), R(ST_CPENABLE)>>(),
    /* IC_FP */ iclass<operands<W(OPND_FRR), R(OPND_FRS), R(OPND_FRT)>, states<R(ST_ROUNDMODE), R(ST_CPENABLE)>>(),
    /* IC_FP_MAC */ iclass<operands<RW(OPND_FRR), R(OPND_FRS), R(OPND_FRT)>,
                   states<R(ST_ROUNDMODE), R(ST_CPENABLE)>>(),
    /* IC_FP_CMOV */ iclass<operands<RW(OPND_FRR), R(OPND_FRS), R(OPND_BT)>, states<R(ST_CPENABLE)>>(),
    /* IC_FP_MOV2 */ iclass<operands<RW(OPND_FRR), R(OPND_FRS), R(OPND_ART)>, states<R(ST_CPENABLE)>>(),
    /* IC_FP_MOV */ iclass<operands<W(OPND_FRR), R(OPND_FRS)>, states<R(ST_CPENABLE)>>(),
    /* IC_FP_CMP */ iclass<operands<W(OPND_BR), R(OPND_FRS), R(OPND_FRT)>, states<R(ST_CPENABLE)>>(),
    /* IC_FP_FLOAT */ iclass<operands<W(OPND_FRR), R(OPND_ARS), R(raw(FLD_T))>,
                   states<R(ST_ROUNDMODE), R(ST_CPENABLE)>>(),
    /* IC_FP_INT */ iclass<operands<W(OPND_ARR), R(OPND_FRS), R(raw(FLD_T))>, states<R(ST_CPENABLE)>>(),
    /* IC_RFR */ iclass<operands<W(OPND_ARR), R(OPND_FRS)>, states<R(ST_CPENABLE)>>(),
    /* IC_WFR */ iclass<operands<W(OPND_FRR), R(OPND_ARS)>, states<R(ST_CPENABLE)>>(),
    /* IC_LSI */ iclass<operands<W(OPND_FRT), R(OPND_ARS), R(OPND_CIMM8X4)>, states<R(ST_CPENABLE)>>(),
    /* IC_LSIU */ iclass<operands<W(OPND_FRT), RW(OPND_ARS), R(OPND_CIMM8X4)>, states<R(ST_CPENABLE)>>(),
    /* IC_LSX */ iclass<operands<W(OPND_FRR), R(OPND_ARS), R(OPND_ART)>, states<R(ST_CPENABLE)>>(),
    /* IC_LSXU */ iclass<operands<W(OPND_FRR), RW(OPND_ARS), R(OPND_ART)>, states<R(ST_CPENABLE)>>(),
    /* IC_SSI */ iclass<operands<R(OPND_FRT), R(OPND_ARS), R(OPND_CIMM8X4)>, states<R(ST_CPENABLE)>>(),
    /* IC_SSIU */ iclass<operands<R(OPND_FRT), RW(OPND_ARS), R(OPND_CIMM8X4)>, states<R(ST_CPENABLE)>>(),
    /* IC_SSX */ iclass<operands<R(OPND_FRR), R(OPND_ARS), R(OPND_ART)>, states<R(ST_CPENABLE)>>(),
    /* IC_SSXU */ iclass<operands<R(OPND_FRR), RW(OPND_ARS), R(OPND_ART)>, states<R(ST_CPENABLE)>>(),
    /* IC_WB18_0 */ iclass<operands<R(OPND_ARS), R(OPND_XT_WBR18_LABEL)>, states<>>(),
    /* IC_WB18_1 */ iclass<operands<R(OPND_ARS), R(OPND_B4CONST), R(OPND_XT_WBR18_LABEL)>, states<>>(),
    /* IC_WB18_2 */ iclass<operands<R(OPND_ARS), R(OPND_B4CONSTU), R(OPND_XT_WBR18_LABEL)>, states<>>(),
    /* IC_WB18_3 */ iclass<operands<R(OPND_ARS), R(raw(FLD_BBI)), R(OPND_XT_WBR18_LABEL)>, states<>>(),
    /* IC_WB18_4 */ iclass<operands<R(OPND_ARS), R(OPND_ART), R(OPND_XT_WBR18_LABEL)>, states<>>(),
};
// Ensures that no IC_ constant points past the table and no row is left without one. Two swapped
// rows would still pass and exchange the operands of their opcodes.
static_assert(std::size(ICLASSES) == ICLASS_COUNT);

// ---------------------------------------------------------------------------------------------------------------
// Opcodes: name, class, flags and, for every slot that takes it, the opcode's template and decode mask (every bit
// outside its operands' fields, in slot bits).

enum slot_kind : uint8_t {
  // SK_NONE has to be 0, because the encodings that an opcode row does not give are zeroed and are
  // recognised by it. The other kinds run parallel to slot_group but one higher, so a kind must
  // not be used as an index by group.
  SK_NONE, SK_INST, SK_NARROW_A, SK_NARROW_B, SK_FLIX0, SK_FLIX1, SK_FLIX2, SK_FLIX3, KIND_COUNT
};

// One opcode in one kind of slot. A slot word belongs to the opcode when its bits under mask equal
// bits, and the open positions hold the operands. add in Inst is 0x800000 with mask 0xff000f, so
// add a3, a4, a5, which is 0x803450, gives 0x800000 under the mask.
struct encoding {
  slot_kind kind;
  // 64 bits wide because xt_flix64_slot3 has 35. Counted from the slot's own bit 0, so a FLIX
  // template does not depend on where the slot starts in the instruction.
  uint64_t bits;
  // A bit missing here lets words of other opcodes match, and a bit too many rejects valid operand
  // values.
  uint64_t mask;
};

// One maker for each kind, so that a row reads as slot, template and mask. The same operation has
// different bits in each slot: add is 0x800000 in Inst, 0x080000 in xt_flix64_slot0, 0x92000 in
// slot 1 and 0x2000 in slot 2. Each has to be kept in step with the field places of its own group.
constexpr encoding inst(uint64_t bits, uint64_t mask) { return {SK_INST, bits, mask}; }
// The four Inst16a opcodes are told apart by bits 3..0 alone, since three 4-bit operands fill the
// rest.
constexpr encoding narrow_a(uint64_t bits, uint64_t mask) { return {SK_NARROW_A, bits, mask}; }
// Inst16b words have 0xc or 0xd in bits 3..0, and higher bits separate the opcodes: with 0xc, bit
// 7 clear is movi.n, and bits 7..6 are 10 for beqz.n and 11 for bnez.n.
constexpr encoding narrow_b(uint64_t bits, uint64_t mask) { return {SK_NARROW_B, bits, mask}; }
// One such template serves two slots, the xt_flix64_slot0 of xt_format1 and that of xt_format2.
constexpr encoding flix0(uint64_t bits, uint64_t mask) { return {SK_FLIX0, bits, mask}; }
constexpr encoding flix1(uint64_t bits, uint64_t mask) { return {SK_FLIX1, bits, mask}; }
constexpr encoding flix2(uint64_t bits, uint64_t mask) { return {SK_FLIX2, bits, mask}; }
// Nine hex digits for 35 bits. The branches keep bits 34..26 for the opcode, 25..8 for the label
// and 7..0 for two 4-bit operands. bbci.w18 and bbsi.w18 give up bit 26 as the top bit of the bit
// number, which is why their mask is 0x7f8000000. Those with one register, such as beqz.w18, also
// match bits 3..0.
constexpr encoding flix3(uint64_t bits, uint64_t mask) { return {SK_FLIX3, bits, mask}; }

// The special- and user-register opcodes: one pattern per kind with the register number in fixed bits (bits 15..8,
// for rur bits 11..4); only the AR operand is free.
constexpr encoding rsr(uint32_t number) { return inst(0x030000 | number << 8, 0xffff0f); }
constexpr encoding wsr(uint32_t number) { return inst(0x130000 | number << 8, 0xffff0f); }
constexpr encoding xsr(uint32_t number) { return inst(0x610000 | number << 8, 0xffff0f); }
// The number 231 (0xe7) of THREADPTR gives 0xe30e70. rur writes arr, so bits 15..12 are free here
// and the number has to sit lower than in the other forms. wur reads art in bits 7..4 and keeps
// its number in bits 15..8: wur.threadptr is 0xf3e700.
constexpr encoding rur(uint32_t number) { return inst(0xe30000 | number << 4, 0xff0fff); }
constexpr encoding wur(uint32_t number) { return inst(0xf30000 | number << 8, 0xffff0f); }

// A row carries one of these four flags or none. Returns such as ret and rfe count as jumps, and
// loop, loopnez and loopgtz have a flag of their own and are not marked as branches.
constexpr uint32_t F_BRANCH = XTENSA_OPCODE_IS_BRANCH;
constexpr uint32_t F_JUMP = XTENSA_OPCODE_IS_JUMP;
constexpr uint32_t F_LOOP = XTENSA_OPCODE_IS_LOOP;
constexpr uint32_t F_CALL = XTENSA_OPCODE_IS_CALL;

// A row's position is the opcode's number, which the templates and slot rows carry. A row can be
// put in anywhere without further edits in these tables, since the counts are derived and the
// number beside a row is only a comment; the opcodes after it are then renumbered.
struct opcode_row {
  const char* name;
  // Has to name the class whose operands fit the open bits of the templates in the same row.
  // Nothing compares the two at compile time.
  iclass_id iclass;
  uint32_t flags;
  // Five places are enough for nop, which needs the most: Inst and the four kinds of FLIX slot. A
  // kind may appear only once in a row, because build_slot_rows keeps a single row number for each
  // opcode and slot and a second template would hide the first.
  encoding encodings[5];
};

// hwwitlba and hwwdtlba have no encoding here: their instruction words are not published.
constexpr opcode_row OPCODE_ROWS[] = {
    /*   0 */ {"excw", IC_EXCW, 0, {inst(0x002080, 0xffffff)}},
    /*   1 */ {"rfe", IC_RFE, F_JUMP, {inst(0x003000, 0xffffff)}},
    /*   2 */ {"rfde", IC_RFDE, F_JUMP, {inst(0x003200, 0xffffff)}},
    /*   3 */ {"syscall", IC_SYSCALL, 0, {inst(0x005000, 0xffffff)}},
    /*   4 */ {"simcall", IC_SIMCALL, 0, {inst(0x005100, 0xffffff)}},
    /*   5 */ {"call12", IC_CALL12, F_CALL, {inst(0x000035, 0x00003f)}},
    /*   6 */ {"call8", IC_CALL8, F_CALL, {inst(0x000025, 0x00003f)}},
    /*   7 */ {"call4", IC_CALL4, F_CALL, {inst(0x000015, 0x00003f)}},
    /*   8 */ {"callx12", IC_CALLX12, F_CALL, {inst(0x0000f0, 0xfff0ff)}},
    /*   9 */ {"callx8", IC_CALLX8, F_CALL, {inst(0x0000e0, 0xfff0ff)}},
    /*  10 */ {"callx4", IC_CALLX4, F_CALL, {inst(0x0000d0, 0xfff0ff)}},
    /*  11 */ {"entry", IC_ENTRY, 0, {inst(0x000036, 0x0000ff)}},
    /*  12 */ {"movsp", IC_MOVSP, 0, {inst(0x001000, 0xfff00f)}},
    /*  13 */ {"rotw", IC_ROTW, 0, {inst(0x408000, 0xffff0f)}},
    /*  14 */ {"retw", IC_RETW, F_JUMP, {inst(0x000090, 0xfff0ff)}},
    /*  15 */ {"retw.n", IC_RETW, F_JUMP, {narrow_b(0xf01d, 0xf0ff)}},
    /*  16 */ {"rfwo", IC_RFWOU, F_JUMP, {inst(0x003400, 0xffffff)}},
    /*  17 */ {"rfwu", IC_RFWOU, F_JUMP, {inst(0x003500, 0xffffff)}},
    /*  18 */ {"l32e", IC_L32E, 0, {inst(0x090000, 0xff000f)}},
    /*  19 */ {"s32e", IC_S32E, 0, {inst(0x490000, 0xff000f)}},
    /*  20 */ {"rsr.windowbase", IC_RSR_WINDOWBASE, 0, {rsr(SR_WINDOWBASE)}},
    /*  21 */ {"wsr.windowbase", IC_WSR_WINDOWBASE, 0, {wsr(SR_WINDOWBASE)}},
    /*  22 */ {"xsr.windowbase", IC_XSR_WINDOWBASE, 0, {xsr(SR_WINDOWBASE)}},
    /*  23 */ {"rsr.windowstart", IC_RSR_WINDOWSTART, 0, {rsr(SR_WINDOWSTART)}},
    /*  24 */ {"wsr.windowstart", IC_WSR_WINDOWSTART, 0, {wsr(SR_WINDOWSTART)}},
    /*  25 */ {"xsr.windowstart", IC_XSR_WINDOWSTART, 0, {xsr(SR_WINDOWSTART)}},
    /*  26 */ {"add.n", IC_ADD_N, 0, {narrow_a(0x000a, 0x000f)}},
    /*  27 */ {"addi.n", IC_ADDI_N, 0, {narrow_a(0x000b, 0x000f), flix2(0x3000, 0xf000)}},
    /*  28 */ {"beqz.n", IC_BZ6, F_BRANCH, {narrow_b(0x008c, 0x00cf)}},
    /*  29 */ {"bnez.n", IC_BZ6, F_BRANCH, {narrow_b(0x00cc, 0x00cf)}},
    /*  30 */ {"ill.n", IC_ILL, 0, {narrow_b(0xf06d, 0xffff)}},
    /*  31 */ {"l32i.n", IC_L32I_N, 0, {narrow_a(0x0008, 0x000f)}},
    /*  32 */ {"mov.n", IC_MOV_N, 0,
               {narrow_b(0x000d, 0xf00f), flix0(0x006000, 0xffef00), flix1(0xa3000, 0xff0f0), flix2(0xc080, 0xf0f0)}},
    /*  33 */ {"movi.n", IC_MOVI_N, 0, {narrow_b(0x000c, 0x008f), flix2(0xc000, 0xf080)}},
    /*  34 */ {"nop.n", IC_NOP, 0, {narrow_b(0xf03d, 0xffff)}},
    /*  35 */ {"ret.n", IC_RET, F_JUMP, {narrow_b(0xf00d, 0xf0ff)}},
    /*  36 */ {"s32i.n", IC_S32I_N, 0, {narrow_a(0x0009, 0x000f)}},
    /*  37 */ {"rur.threadptr", IC_RUR_THREADPTR, 0, {rur(UR_THREADPTR)}},
    /*  38 */ {"wur.threadptr", IC_WUR_THREADPTR, 0, {wur(UR_THREADPTR)}},
    /*  39 */ {"addi", IC_ADDI, 0, {inst(0x00c002, 0x00f00f), flix0(0x200c00, 0xf00f00), flix1(0x60000, 0xf0000)}},
    /*  40 */ {"addmi", IC_ADDMI, 0, {inst(0x00d002, 0x00f00f), flix0(0x200d00, 0xf00f00), flix1(0x70000, 0xf0000)}},
    /*  41 */ {"add", IC_ADDSUB, 0,
               {inst(0x800000, 0xff000f), flix0(0x080000, 0xfff000), flix1(0x92000, 0xff000), flix2(0x2000, 0xf000)}},
    /*  42 */ {"sub", IC_ADDSUB, 0,
               {inst(0xc00000, 0xff000f), flix0(0x0c0000, 0xfff000), flix1(0xa8000, 0xff000), flix2(0xa000, 0xf000)}},
    /*  43 */ {"addx2", IC_ADDSUB, 0,
               {inst(0x900000, 0xff000f), flix0(0x090000, 0xfff000), flix1(0x94000, 0xff000), flix2(0x4000, 0xf000)}},
    /*  44 */ {"addx4", IC_ADDSUB, 0,
               {inst(0xa00000, 0xff000f), flix0(0x0a0000, 0xfff000), flix1(0x98000, 0xff000), flix2(0x5000, 0xf000)}},
    /*  45 */ {"addx8", IC_ADDSUB, 0, {inst(0xb00000, 0xff000f), flix0(0x0b0000, 0xfff000), flix1(0x93000, 0xff000)}},
    /*  46 */ {"subx2", IC_ADDSUB, 0, {inst(0xd00000, 0xff000f), flix0(0x0d0000, 0xfff000)}},
    /*  47 */ {"subx4", IC_ADDSUB, 0, {inst(0xe00000, 0xff000f), flix0(0x0e0000, 0xfff000)}},
    /*  48 */ {"subx8", IC_ADDSUB, 0, {inst(0xf00000, 0xff000f), flix0(0x0f0000, 0xfff000)}},
    /*  49 */ {"and", IC_BIT, 0,
               {inst(0x100000, 0xff000f), flix0(0x010000, 0xfff000), flix1(0x95000, 0xff000), flix2(0x6000, 0xf000)}},
    /*  50 */ {"or", IC_BIT, 0,
               {inst(0x200000, 0xff000f), flix0(0x020000, 0xfff000), flix1(0x9e000, 0xff000), flix2(0x7000, 0xf000)}},
    /*  51 */ {"xor", IC_BIT, 0,
               {inst(0x300000, 0xff000f), flix0(0x030000, 0xfff000), flix1(0xb0000, 0xff000), flix2(0xb000, 0xf000)}},
    /*  52 */ {"beqi", IC_BSI8, F_BRANCH, {inst(0x000026, 0x0000ff)}},
    /*  53 */ {"bnei", IC_BSI8, F_BRANCH, {inst(0x000066, 0x0000ff)}},
    /*  54 */ {"bgei", IC_BSI8, F_BRANCH, {inst(0x0000e6, 0x0000ff)}},
    /*  55 */ {"blti", IC_BSI8, F_BRANCH, {inst(0x0000a6, 0x0000ff)}},
    /*  56 */ {"bbci", IC_BSI8B, F_BRANCH, {inst(0x006007, 0x00e00f)}},
    /*  57 */ {"bbsi", IC_BSI8B, F_BRANCH, {inst(0x00e007, 0x00e00f)}},
    /*  58 */ {"bgeui", IC_BSI8U, F_BRANCH, {inst(0x0000f6, 0x0000ff)}},
    /*  59 */ {"bltui", IC_BSI8U, F_BRANCH, {inst(0x0000b6, 0x0000ff)}},
    /*  60 */ {"beq", IC_BST8, F_BRANCH, {inst(0x001007, 0x00f00f)}},
    /*  61 */ {"bne", IC_BST8, F_BRANCH, {inst(0x009007, 0x00f00f)}},
    /*  62 */ {"bge", IC_BST8, F_BRANCH, {inst(0x00a007, 0x00f00f)}},
    /*  63 */ {"blt", IC_BST8, F_BRANCH, {inst(0x002007, 0x00f00f)}},
    /*  64 */ {"bgeu", IC_BST8, F_BRANCH, {inst(0x00b007, 0x00f00f)}},
    /*  65 */ {"bltu", IC_BST8, F_BRANCH, {inst(0x003007, 0x00f00f)}},
    /*  66 */ {"bany", IC_BST8, F_BRANCH, {inst(0x008007, 0x00f00f)}},
    /*  67 */ {"bnone", IC_BST8, F_BRANCH, {inst(0x000007, 0x00f00f)}},
    /*  68 */ {"ball", IC_BST8, F_BRANCH, {inst(0x004007, 0x00f00f)}},
    /*  69 */ {"bnall", IC_BST8, F_BRANCH, {inst(0x00c007, 0x00f00f)}},
    /*  70 */ {"bbc", IC_BST8, F_BRANCH, {inst(0x005007, 0x00f00f)}},
    /*  71 */ {"bbs", IC_BST8, F_BRANCH, {inst(0x00d007, 0x00f00f)}},
    /*  72 */ {"beqz", IC_BSZ12, F_BRANCH, {inst(0x000016, 0x0000ff)}},
    /*  73 */ {"bnez", IC_BSZ12, F_BRANCH, {inst(0x000056, 0x0000ff)}},
    /*  74 */ {"bgez", IC_BSZ12, F_BRANCH, {inst(0x0000d6, 0x0000ff)}},
    /*  75 */ {"bltz", IC_BSZ12, F_BRANCH, {inst(0x000096, 0x0000ff)}},
    /*  76 */ {"call0", IC_CALL0, F_CALL, {inst(0x000005, 0x00003f)}},
    /*  77 */ {"callx0", IC_CALLX0, F_CALL, {inst(0x0000c0, 0xfff0ff)}},
    /*  78 */ {"extui", IC_EXTUI, 0, {inst(0x040000, 0x0e000f), flix0(0x004000, 0xf0e000), flix1(0x40000, 0xe0000)}},
    /*  79 */ {"ill", IC_ILL, 0, {inst(0x000000, 0xffffff)}},
    /*  80 */ {"j", IC_J, F_JUMP, {inst(0x000006, 0x00003f), flix1(0xc0000, 0xc0000)}},
    /*  81 */ {"jx", IC_JX, F_JUMP, {inst(0x0000a0, 0xfff0ff), flix1(0xa3010, 0xff0ff)}},
    /*  82 */ {"l16ui", IC_L16I, 0, {inst(0x001002, 0x00f00f), flix0(0x200100, 0xf00f00)}},
    /*  83 */ {"l16si", IC_L16I, 0, {inst(0x009002, 0x00f00f), flix0(0x200900, 0xf00f00)}},
    /*  84 */ {"l32i", IC_L32I, 0, {inst(0x002002, 0x00f00f), flix0(0x200200, 0xf00f00)}},
    /*  85 */ {"l32r", IC_L32R, 0, {inst(0x000001, 0x00000f), flix0(0x100000, 0xf00000)}},
    /*  86 */ {"l8ui", IC_L8UI, 0, {inst(0x000002, 0x00f00f), flix0(0x200000, 0xf00f00)}},
    /*  87 */ {"loop", IC_LOOP, F_LOOP, {inst(0x008076, 0x00f0ff)}},
    /*  88 */ {"loopnez", IC_LOOPZ, F_LOOP, {inst(0x009076, 0x00f0ff)}},
    /*  89 */ {"loopgtz", IC_LOOPZ, F_LOOP, {inst(0x00a076, 0x00f0ff)}},
    /*  90 */ {"movi", IC_MOVI, 0, {inst(0x00a002, 0x00f00f), flix0(0x200a00, 0xf00f00), flix1(0x80000, 0xf0000)}},
    /*  91 */ {"moveqz", IC_MOVZ, 0, {inst(0x830000, 0xff000f), flix0(0x083000, 0xfff000), flix1(0x96000, 0xff000)}},
    /*  92 */ {"movnez", IC_MOVZ, 0, {inst(0x930000, 0xff000f), flix0(0x093000, 0xfff000), flix1(0x9a000, 0xff000)}},
    /*  93 */ {"movltz", IC_MOVZ, 0, {inst(0xa30000, 0xff000f), flix0(0x0a3000, 0xfff000), flix1(0x99000, 0xff000)}},
    /*  94 */ {"movgez", IC_MOVZ, 0, {inst(0xb30000, 0xff000f), flix0(0x0b3000, 0xfff000), flix1(0x97000, 0xff000)}},
    /*  95 */ {"neg", IC_NEG, 0,
               {inst(0x600000, 0xff0f0f), flix0(0x060000, 0xfff0f0), flix1(0xa5000, 0xfff00), flix2(0xd100, 0xff00)}},
    /*  96 */ {"abs", IC_NEG, 0, {inst(0x600100, 0xff0f0f), flix0(0x060010, 0xfff0f0), flix2(0xd000, 0xff00)}},
    /*  97 */ {"nop", IC_NOP, 0,
               {inst(0x0020f0, 0xffffff), flix0(0x00020f, 0xffffff), flix1(0xa3040, 0xfffff),
                flix2(0xc090, 0xffff), flix3(0x0c8000000, 0x7ffffffff)}},
    /*  98 */ {"ret", IC_RET, F_JUMP, {inst(0x000080, 0xfff0ff)}},
    /*  99 */ {"s16i", IC_S16I, 0, {inst(0x005002, 0x00f00f), flix0(0x200500, 0xf00f00)}},
    /* 100 */ {"s32i", IC_S32I, 0, {inst(0x006002, 0x00f00f), flix0(0x200600, 0xf00f00)}},
    /* 101 */ {"s8i", IC_S8I, 0, {inst(0x004002, 0x00f00f), flix0(0x200400, 0xf00f00)}},
    /* 102 */ {"ssr", IC_SSR, 0, {inst(0x400000, 0xfff0ff), flix0(0x040000, 0xffff0f)}},
    /* 103 */ {"ssl", IC_SSL, 0, {inst(0x401000, 0xfff0ff), flix0(0x040100, 0xffff0f), flix1(0xa3020, 0xff0ff)}},
    /* 104 */ {"ssa8l", IC_SSA8, 0, {inst(0x402000, 0xfff0ff), flix0(0x040200, 0xffff0f)}},
    /* 105 */ {"ssa8b", IC_SSA8, 0, {inst(0x403000, 0xfff0ff), flix0(0x040300, 0xffff0f)}},
    /* 106 */ {"ssai", IC_SSAI, 0, {inst(0x404000, 0xfff0ef), flix0(0x040400, 0xffff0e)}},
    /* 107 */ {"sll", IC_SLL, 0, {inst(0xa10000, 0xff00ff), flix0(0x0a1000, 0xfff00f), flix1(0xa6000, 0xff00f)}},
    /* 108 */ {"src", IC_SRC, 0, {inst(0x810000, 0xff000f), flix0(0x081000, 0xfff000), flix1(0xa2000, 0xff000)}},
    /* 109 */ {"srl", IC_SHIFT, 0,
               {inst(0x910000, 0xff0f0f), flix0(0x091000, 0xfff0f0), flix1(0xa5200, 0xfff00), flix2(0xd400, 0xff00)}},
    /* 110 */ {"sra", IC_SHIFT, 0,
               {inst(0xb10000, 0xff0f0f), flix0(0x0b1000, 0xfff0f0), flix1(0xa5100, 0xfff00), flix2(0xd200, 0xff00)}},
    /* 111 */ {"slli", IC_SLLI, 0, {inst(0x010000, 0xef000f), flix0(0x001000, 0xfef000), flix1(0x90000, 0xfe000)}},
    /* 112 */ {"srai", IC_SRAI, 0,
               {inst(0x210000, 0xef000f), flix0(0x021000, 0xfef000), flix1(0xa0000, 0xfe000), flix2(0xe000, 0xe000)}},
    /* 113 */ {"srli", IC_SRLI, 0,
               {inst(0x410000, 0xff000f), flix0(0x041000, 0xfff000), flix1(0xa4000, 0xff000), flix2(0x9000, 0xf000)}},
    /* 114 */ {"memw", IC_MEMW, 0, {inst(0x0020c0, 0xffffff)}},
    /* 115 */ {"extw", IC_EXTW, 0, {inst(0x0020d0, 0xffffff)}},
    /* 116 */ {"isync", IC_SYNC, 0, {inst(0x002000, 0xffffff)}},
    /* 117 */ {"rsync", IC_SYNC, 0, {inst(0x002010, 0xffffff)}},
    /* 118 */ {"esync", IC_SYNC, 0, {inst(0x002020, 0xffffff)}},
    /* 119 */ {"dsync", IC_SYNC, 0, {inst(0x002030, 0xffffff)}},
    /* 120 */ {"rsil", IC_RSIL, 0, {inst(0x006000, 0xfff00f)}},
    /* 121 */ {"rsr.lend", IC_RSR_LEND, 0, {rsr(SR_LEND)}},
    /* 122 */ {"wsr.lend", IC_WSR_LEND, 0, {wsr(SR_LEND)}},
    /* 123 */ {"xsr.lend", IC_XSR_LEND, 0, {xsr(SR_LEND)}},
    /* 124 */ {"rsr.lcount", IC_RSR_LCOUNT, 0, {rsr(SR_LCOUNT)}},
    /* 125 */ {"wsr.lcount", IC_WSR_LCOUNT, 0, {wsr(SR_LCOUNT)}},
    /* 126 */ {"xsr.lcount", IC_XSR_LCOUNT, 0, {xsr(SR_LCOUNT)}},
    /* 127 */ {"rsr.lbeg", IC_RSR_LBEG, 0, {rsr(SR_LBEG)}},
    /* 128 */ {"wsr.lbeg", IC_WSR_LBEG, 0, {wsr(SR_LBEG)}},
    /* 129 */ {"xsr.lbeg", IC_XSR_LBEG, 0, {xsr(SR_LBEG)}},
    /* 130 */ {"rsr.sar", IC_RSR_SAR, 0, {inst(0x030300, 0xffff0f)}},
    /* 131 */ {"wsr.sar", IC_WSR_SAR, 0, {inst(0x130300, 0xffff0f)}},
    /* 132 */ {"xsr.sar", IC_XSR_SAR, 0, {inst(0x610300, 0xffff0f)}},
    /* 133 */ {"rsr.litbase", IC_RSR_LITBASE, 0, {rsr(SR_LITBASE)}},
    /* 134 */ {"wsr.litbase", IC_WSR_LITBASE, 0, {wsr(SR_LITBASE)}},
    /* 135 */ {"xsr.litbase", IC_XSR_LITBASE, 0, {xsr(SR_LITBASE)}},
    /* 136 */ {"rsr.176", IC_RSR_176, 0, {inst(0x03b000, 0xffff0f)}},
    /* 137 */ {"rsr.208", IC_RSR_208, 0, {inst(0x03d000, 0xffff0f)}},
    /* 138 */ {"rsr.ps", IC_RSR_PS, 0, {rsr(SR_PS)}},
    /* 139 */ {"wsr.ps", IC_WSR_PS, 0, {wsr(SR_PS)}},
    /* 140 */ {"xsr.ps", IC_XSR_PS, 0, {xsr(SR_PS)}},
    /* 141 */ {"rsr.epc1", IC_RSR_EPC1, 0, {rsr(SR_EPC1)}},
    /* 142 */ {"wsr.epc1", IC_WSR_EPC1, 0, {wsr(SR_EPC1)}},
    /* 143 */ {"xsr.epc1", IC_XSR_EPC1, 0, {xsr(SR_EPC1)}},
    /* 144 */ {"rsr.excsave1", IC_RSR_EXCSAVE1, 0, {rsr(SR_EXCSAVE1)}},
    /* 145 */ {"wsr.excsave1", IC_WSR_EXCSAVE1, 0, {wsr(SR_EXCSAVE1)}},
    /* 146 */ {"xsr.excsave1", IC_XSR_EXCSAVE1, 0, {xsr(SR_EXCSAVE1)}},
    /* 147 */ {"rsr.epc2", IC_RSR_EPC2, 0, {rsr(SR_EPC2)}},
    /* 148 */ {"wsr.epc2", IC_WSR_EPC2, 0, {wsr(SR_EPC2)}},
    /* 149 */ {"xsr.epc2", IC_XSR_EPC2, 0, {xsr(SR_EPC2)}},
    /* 150 */ {"rsr.excsave2", IC_RSR_EXCSAVE2, 0, {rsr(SR_EXCSAVE2)}},
    /* 151 */ {"wsr.excsave2", IC_WSR_EXCSAVE2, 0, {wsr(SR_EXCSAVE2)}},
    /* 152 */ {"xsr.excsave2", IC_XSR_EXCSAVE2, 0, {xsr(SR_EXCSAVE2)}},
    /* 153 */ {"rsr.epc3", IC_RSR_EPC3, 0, {rsr(SR_EPC3)}},
    /* 154 */ {"wsr.epc3", IC_WSR_EPC3, 0, {wsr(SR_EPC3)}},
    /* 155 */ {"xsr.epc3", IC_XSR_EPC3, 0, {xsr(SR_EPC3)}},
    /* 156 */ {"rsr.excsave3", IC_RSR_EXCSAVE3, 0, {rsr(SR_EXCSAVE3)}},
    /* 157 */ {"wsr.excsave3", IC_WSR_EXCSAVE3, 0, {wsr(SR_EXCSAVE3)}},
    /* 158 */ {"xsr.excsave3", IC_XSR_EXCSAVE3, 0, {xsr(SR_EXCSAVE3)}},
    /* 159 */ {"rsr.epc4", IC_RSR_EPC4, 0, {rsr(SR_EPC4)}},
    /* 160 */ {"wsr.epc4", IC_WSR_EPC4, 0, {wsr(SR_EPC4)}},
    /* 161 */ {"xsr.epc4", IC_XSR_EPC4, 0, {xsr(SR_EPC4)}},
    /* 162 */ {"rsr.excsave4", IC_RSR_EXCSAVE4, 0, {rsr(SR_EXCSAVE4)}},
    /* 163 */ {"wsr.excsave4", IC_WSR_EXCSAVE4, 0, {wsr(SR_EXCSAVE4)}},
    /* 164 */ {"xsr.excsave4", IC_XSR_EXCSAVE4, 0, {xsr(SR_EXCSAVE4)}},
    /* 165 */ {"rsr.epc5", IC_RSR_EPC5, 0, {rsr(SR_EPC5)}},
    /* 166 */ {"wsr.epc5", IC_WSR_EPC5, 0, {wsr(SR_EPC5)}},
    /* 167 */ {"xsr.epc5", IC_XSR_EPC5, 0, {xsr(SR_EPC5)}},
    /* 168 */ {"rsr.excsave5", IC_RSR_EXCSAVE5, 0, {rsr(SR_EXCSAVE5)}},
    /* 169 */ {"wsr.excsave5", IC_WSR_EXCSAVE5, 0, {wsr(SR_EXCSAVE5)}},
    /* 170 */ {"xsr.excsave5", IC_XSR_EXCSAVE5, 0, {xsr(SR_EXCSAVE5)}},
    /* 171 */ {"rsr.epc6", IC_RSR_EPC6, 0, {rsr(SR_EPC6)}},
    /* 172 */ {"wsr.epc6", IC_WSR_EPC6, 0, {wsr(SR_EPC6)}},
    /* 173 */ {"xsr.epc6", IC_XSR_EPC6, 0, {xsr(SR_EPC6)}},
    /* 174 */ {"rsr.excsave6", IC_RSR_EXCSAVE6, 0, {rsr(SR_EXCSAVE6)}},
    /* 175 */ {"wsr.excsave6", IC_WSR_EXCSAVE6, 0, {wsr(SR_EXCSAVE6)}},
    /* 176 */ {"xsr.excsave6", IC_XSR_EXCSAVE6, 0, {xsr(SR_EXCSAVE6)}},
    /* 177 */ {"rsr.epc7", IC_RSR_EPC7, 0, {rsr(SR_EPC7)}},
    /* 178 */ {"wsr.epc7", IC_WSR_EPC7, 0, {wsr(SR_EPC7)}},
    /* 179 */ {"xsr.epc7", IC_XSR_EPC7, 0, {xsr(SR_EPC7)}},
    /* 180 */ {"rsr.excsave7", IC_RSR_EXCSAVE7, 0, {rsr(SR_EXCSAVE7)}},
    /* 181 */ {"wsr.excsave7", IC_WSR_EXCSAVE7, 0, {wsr(SR_EXCSAVE7)}},
    /* 182 */ {"xsr.excsave7", IC_XSR_EXCSAVE7, 0, {xsr(SR_EXCSAVE7)}},
    /* 183 */ {"rsr.eps2", IC_RSR_EPS2, 0, {rsr(SR_EPS2)}},
    /* 184 */ {"wsr.eps2", IC_WSR_EPS2, 0, {wsr(SR_EPS2)}},
    /* 185 */ {"xsr.eps2", IC_XSR_EPS2, 0, {xsr(SR_EPS2)}},
    /* 186 */ {"rsr.eps3", IC_RSR_EPS3, 0, {rsr(SR_EPS3)}},
    /* 187 */ {"wsr.eps3", IC_WSR_EPS3, 0, {wsr(SR_EPS3)}},
    /* 188 */ {"xsr.eps3", IC_XSR_EPS3, 0, {xsr(SR_EPS3)}},
    /* 189 */ {"rsr.eps4", IC_RSR_EPS4, 0, {rsr(SR_EPS4)}},
    /* 190 */ {"wsr.eps4", IC_WSR_EPS4, 0, {wsr(SR_EPS4)}},
    /* 191 */ {"xsr.eps4", IC_XSR_EPS4, 0, {xsr(SR_EPS4)}},
    /* 192 */ {"rsr.eps5", IC_RSR_EPS5, 0, {rsr(SR_EPS5)}},
    /* 193 */ {"wsr.eps5", IC_WSR_EPS5, 0, {wsr(SR_EPS5)}},
    /* 194 */ {"xsr.eps5", IC_XSR_EPS5, 0, {xsr(SR_EPS5)}},
    /* 195 */ {"rsr.eps6", IC_RSR_EPS6, 0, {rsr(SR_EPS6)}},
    /* 196 */ {"wsr.eps6", IC_WSR_EPS6, 0, {wsr(SR_EPS6)}},
    /* 197 */ {"xsr.eps6", IC_XSR_EPS6, 0, {xsr(SR_EPS6)}},
    /* 198 */ {"rsr.eps7", IC_RSR_EPS7, 0, {rsr(SR_EPS7)}},
    /* 199 */ {"wsr.eps7", IC_WSR_EPS7, 0, {wsr(SR_EPS7)}},
    /* 200 */ {"xsr.eps7", IC_XSR_EPS7, 0, {xsr(SR_EPS7)}},
    /* 201 */ {"rsr.excvaddr", IC_RSR_EXCVADDR, 0, {rsr(SR_EXCVADDR)}},
    /* 202 */ {"wsr.excvaddr", IC_WSR_EXCVADDR, 0, {wsr(SR_EXCVADDR)}},
    /* 203 */ {"xsr.excvaddr", IC_XSR_EXCVADDR, 0, {xsr(SR_EXCVADDR)}},
    /* 204 */ {"rsr.depc", IC_RSR_DEPC, 0, {rsr(SR_DEPC)}},
    /* 205 */ {"wsr.depc", IC_WSR_DEPC, 0, {wsr(SR_DEPC)}},
    /* 206 */ {"xsr.depc", IC_XSR_DEPC, 0, {xsr(SR_DEPC)}},
    /* 207 */ {"rsr.exccause", IC_RSR_EXCCAUSE, 0, {rsr(SR_EXCCAUSE)}},
    /* 208 */ {"wsr.exccause", IC_WSR_EXCCAUSE, 0, {wsr(SR_EXCCAUSE)}},
    /* 209 */ {"xsr.exccause", IC_XSR_EXCCAUSE, 0, {xsr(SR_EXCCAUSE)}},
    /* 210 */ {"rsr.misc0", IC_RSR_MISC0, 0, {rsr(SR_MISC0)}},
    /* 211 */ {"wsr.misc0", IC_WSR_MISC0, 0, {wsr(SR_MISC0)}},
    /* 212 */ {"xsr.misc0", IC_XSR_MISC0, 0, {xsr(SR_MISC0)}},
    /* 213 */ {"rsr.misc1", IC_RSR_MISC1, 0, {rsr(SR_MISC1)}},
    /* 214 */ {"wsr.misc1", IC_WSR_MISC1, 0, {wsr(SR_MISC1)}},
    /* 215 */ {"xsr.misc1", IC_XSR_MISC1, 0, {xsr(SR_MISC1)}},
    /* 216 */ {"rsr.misc2", IC_RSR_MISC2, 0, {rsr(SR_MISC2)}},
    /* 217 */ {"wsr.misc2", IC_WSR_MISC2, 0, {wsr(SR_MISC2)}},
    /* 218 */ {"xsr.misc2", IC_XSR_MISC2, 0, {xsr(SR_MISC2)}},
    /* 219 */ {"rsr.misc3", IC_RSR_MISC3, 0, {rsr(SR_MISC3)}},
    /* 220 */ {"wsr.misc3", IC_WSR_MISC3, 0, {wsr(SR_MISC3)}},
    /* 221 */ {"xsr.misc3", IC_XSR_MISC3, 0, {xsr(SR_MISC3)}},
    /* 222 */ {"rsr.prid", IC_RSR_PRID, 0, {inst(0x03eb00, 0xffff0f)}},
    /* 223 */ {"rsr.vecbase", IC_RSR_VECBASE, 0, {rsr(SR_VECBASE)}},
    /* 224 */ {"wsr.vecbase", IC_WSR_VECBASE, 0, {wsr(SR_VECBASE)}},
    /* 225 */ {"xsr.vecbase", IC_XSR_VECBASE, 0, {xsr(SR_VECBASE)}},
    /* 226 */ {"mul.aa.ll", IC_MAC16_AA, 0, {inst(0x740004, 0xfff00f)}},
    /* 227 */ {"mul.aa.hl", IC_MAC16_AA, 0, {inst(0x750004, 0xfff00f)}},
    /* 228 */ {"mul.aa.lh", IC_MAC16_AA, 0, {inst(0x760004, 0xfff00f)}},
    /* 229 */ {"mul.aa.hh", IC_MAC16_AA, 0, {inst(0x770004, 0xfff00f)}},
    /* 230 */ {"umul.aa.ll", IC_MAC16_AA, 0, {inst(0x700004, 0xfff00f)}},
    /* 231 */ {"umul.aa.hl", IC_MAC16_AA, 0, {inst(0x710004, 0xfff00f)}},
    /* 232 */ {"umul.aa.lh", IC_MAC16_AA, 0, {inst(0x720004, 0xfff00f)}},
    /* 233 */ {"umul.aa.hh", IC_MAC16_AA, 0, {inst(0x730004, 0xfff00f)}},
    /* 234 */ {"mul.ad.ll", IC_MAC16_AD, 0, {inst(0x340004, 0xfff0bf)}},
    /* 235 */ {"mul.ad.hl", IC_MAC16_AD, 0, {inst(0x350004, 0xfff0bf)}},
    /* 236 */ {"mul.ad.lh", IC_MAC16_AD, 0, {inst(0x360004, 0xfff0bf)}},
    /* 237 */ {"mul.ad.hh", IC_MAC16_AD, 0, {inst(0x370004, 0xfff0bf)}},
    /* 238 */ {"mul.da.ll", IC_MAC16_DA, 0, {inst(0x640004, 0xffbf0f)}},
    /* 239 */ {"mul.da.hl", IC_MAC16_DA, 0, {inst(0x650004, 0xffbf0f)}},
    /* 240 */ {"mul.da.lh", IC_MAC16_DA, 0, {inst(0x660004, 0xffbf0f)}},
    /* 241 */ {"mul.da.hh", IC_MAC16_DA, 0, {inst(0x670004, 0xffbf0f)}},
    /* 242 */ {"mul.dd.ll", IC_MAC16_DD, 0, {inst(0x240004, 0xffbfbf)}},
    /* 243 */ {"mul.dd.hl", IC_MAC16_DD, 0, {inst(0x250004, 0xffbfbf)}},
    /* 244 */ {"mul.dd.lh", IC_MAC16_DD, 0, {inst(0x260004, 0xffbfbf)}},
    /* 245 */ {"mul.dd.hh", IC_MAC16_DD, 0, {inst(0x270004, 0xffbfbf)}},
    /* 246 */ {"mula.aa.ll", IC_MAC16A_AA, 0, {inst(0x780004, 0xfff00f)}},
    /* 247 */ {"mula.aa.hl", IC_MAC16A_AA, 0, {inst(0x790004, 0xfff00f)}},
    /* 248 */ {"mula.aa.lh", IC_MAC16A_AA, 0, {inst(0x7a0004, 0xfff00f)}},
    /* 249 */ {"mula.aa.hh", IC_MAC16A_AA, 0, {inst(0x7b0004, 0xfff00f)}},
    /* 250 */ {"muls.aa.ll", IC_MAC16A_AA, 0, {inst(0x7c0004, 0xfff00f)}},
    /* 251 */ {"muls.aa.hl", IC_MAC16A_AA, 0, {inst(0x7d0004, 0xfff00f)}},
    /* 252 */ {"muls.aa.lh", IC_MAC16A_AA, 0, {inst(0x7e0004, 0xfff00f)}},
    /* 253 */ {"muls.aa.hh", IC_MAC16A_AA, 0, {inst(0x7f0004, 0xfff00f)}},
    /* 254 */ {"mula.ad.ll", IC_MAC16A_AD, 0, {inst(0x380004, 0xfff0bf)}},
    /* 255 */ {"mula.ad.hl", IC_MAC16A_AD, 0, {inst(0x390004, 0xfff0bf)}},
    /* 256 */ {"mula.ad.lh", IC_MAC16A_AD, 0, {inst(0x3a0004, 0xfff0bf)}},
    /* 257 */ {"mula.ad.hh", IC_MAC16A_AD, 0, {inst(0x3b0004, 0xfff0bf)}},
    /* 258 */ {"muls.ad.ll", IC_MAC16A_AD, 0, {inst(0x3c0004, 0xfff0bf)}},
    /* 259 */ {"muls.ad.hl", IC_MAC16A_AD, 0, {inst(0x3d0004, 0xfff0bf)}},
    /* 260 */ {"muls.ad.lh", IC_MAC16A_AD, 0, {inst(0x3e0004, 0xfff0bf)}},
    /* 261 */ {"muls.ad.hh", IC_MAC16A_AD, 0, {inst(0x3f0004, 0xfff0bf)}},
    /* 262 */ {"mula.da.ll", IC_MAC16A_DA, 0, {inst(0x680004, 0xffbf0f)}},
    /* 263 */ {"mula.da.hl", IC_MAC16A_DA, 0, {inst(0x690004, 0xffbf0f)}},
    /* 264 */ {"mula.da.lh", IC_MAC16A_DA, 0, {inst(0x6a0004, 0xffbf0f)}},
    /* 265 */ {"mula.da.hh", IC_MAC16A_DA, 0, {inst(0x6b0004, 0xffbf0f)}},
    /* 266 */ {"muls.da.ll", IC_MAC16A_DA, 0, {inst(0x6c0004, 0xffbf0f)}},
    /* 267 */ {"muls.da.hl", IC_MAC16A_DA, 0, {inst(0x6d0004, 0xffbf0f)}},
    /* 268 */ {"muls.da.lh", IC_MAC16A_DA, 0, {inst(0x6e0004, 0xffbf0f)}},
    /* 269 */ {"muls.da.hh", IC_MAC16A_DA, 0, {inst(0x6f0004, 0xffbf0f)}},
    /* 270 */ {"mula.dd.ll", IC_MAC16A_DD, 0, {inst(0x280004, 0xffbfbf)}},
    /* 271 */ {"mula.dd.hl", IC_MAC16A_DD, 0, {inst(0x290004, 0xffbfbf)}},
    /* 272 */ {"mula.dd.lh", IC_MAC16A_DD, 0, {inst(0x2a0004, 0xffbfbf)}},
    /* 273 */ {"mula.dd.hh", IC_MAC16A_DD, 0, {inst(0x2b0004, 0xffbfbf)}},
    /* 274 */ {"muls.dd.ll", IC_MAC16A_DD, 0, {inst(0x2c0004, 0xffbfbf)}},
    /* 275 */ {"muls.dd.hl", IC_MAC16A_DD, 0, {inst(0x2d0004, 0xffbfbf)}},
    /* 276 */ {"muls.dd.lh", IC_MAC16A_DD, 0, {inst(0x2e0004, 0xffbfbf)}},
    /* 277 */ {"muls.dd.hh", IC_MAC16A_DD, 0, {inst(0x2f0004, 0xffbfbf)}},
    /* 278 */ {"mula.da.ll.lddec", IC_MAC16AL_DA, 0, {inst(0x580004, 0xff800f)}},
    /* 279 */ {"mula.da.ll.ldinc", IC_MAC16AL_DA, 0, {inst(0x480004, 0xff800f)}},
    /* 280 */ {"mula.da.hl.lddec", IC_MAC16AL_DA, 0, {inst(0x590004, 0xff800f)}},
    /* 281 */ {"mula.da.hl.ldinc", IC_MAC16AL_DA, 0, {inst(0x490004, 0xff800f)}},
    /* 282 */ {"mula.da.lh.lddec", IC_MAC16AL_DA, 0, {inst(0x5a0004, 0xff800f)}},
    /* 283 */ {"mula.da.lh.ldinc", IC_MAC16AL_DA, 0, {inst(0x4a0004, 0xff800f)}},
    /* 284 */ {"mula.da.hh.lddec", IC_MAC16AL_DA, 0, {inst(0x5b0004, 0xff800f)}},
    /* 285 */ {"mula.da.hh.ldinc", IC_MAC16AL_DA, 0, {inst(0x4b0004, 0xff800f)}},
    /* 286 */ {"mula.dd.ll.lddec", IC_MAC16AL_DD, 0, {inst(0x180004, 0xff80bf)}},
    /* 287 */ {"mula.dd.ll.ldinc", IC_MAC16AL_DD, 0, {inst(0x080004, 0xff80bf)}},
    /* 288 */ {"mula.dd.hl.lddec", IC_MAC16AL_DD, 0, {inst(0x190004, 0xff80bf)}},
    /* 289 */ {"mula.dd.hl.ldinc", IC_MAC16AL_DD, 0, {inst(0x090004, 0xff80bf)}},
    /* 290 */ {"mula.dd.lh.lddec", IC_MAC16AL_DD, 0, {inst(0x1a0004, 0xff80bf)}},
    /* 291 */ {"mula.dd.lh.ldinc", IC_MAC16AL_DD, 0, {inst(0x0a0004, 0xff80bf)}},
    /* 292 */ {"mula.dd.hh.lddec", IC_MAC16AL_DD, 0, {inst(0x1b0004, 0xff80bf)}},
    /* 293 */ {"mula.dd.hh.ldinc", IC_MAC16AL_DD, 0, {inst(0x0b0004, 0xff80bf)}},
    /* 294 */ {"lddec", IC_MAC16_L, 0, {inst(0x900004, 0xffc0ff)}},
    /* 295 */ {"ldinc", IC_MAC16_L, 0, {inst(0x800004, 0xffc0ff)}},
    /* 296 */ {"mul16u", IC_MUL16, 0, {inst(0xc10000, 0xff000f), flix0(0x0c1000, 0xfff000), flix1(0x9b000, 0xff000)}},
    /* 297 */ {"mul16s", IC_MUL16, 0, {inst(0xd10000, 0xff000f), flix0(0x0d1000, 0xfff000), flix1(0x9c000, 0xff000)}},
    /* 298 */ {"rsr.m0", IC_RSR_M0, 0, {rsr(SR_M0)}},
    /* 299 */ {"wsr.m0", IC_WSR_M0, 0, {wsr(SR_M0)}},
    /* 300 */ {"xsr.m0", IC_XSR_M0, 0, {xsr(SR_M0)}},
    /* 301 */ {"rsr.m1", IC_RSR_M1, 0, {rsr(SR_M1)}},
    /* 302 */ {"wsr.m1", IC_WSR_M1, 0, {wsr(SR_M1)}},
    /* 303 */ {"xsr.m1", IC_XSR_M1, 0, {xsr(SR_M1)}},
    /* 304 */ {"rsr.m2", IC_RSR_M2, 0, {rsr(SR_M2)}},
    /* 305 */ {"wsr.m2", IC_WSR_M2, 0, {wsr(SR_M2)}},
    /* 306 */ {"xsr.m2", IC_XSR_M2, 0, {xsr(SR_M2)}},
    /* 307 */ {"rsr.m3", IC_RSR_M3, 0, {rsr(SR_M3)}},
    /* 308 */ {"wsr.m3", IC_WSR_M3, 0, {wsr(SR_M3)}},
    /* 309 */ {"xsr.m3", IC_XSR_M3, 0, {xsr(SR_M3)}},
    /* 310 */ {"rsr.acclo", IC_RSR_ACCLO, 0, {rsr(SR_ACCLO)}},
    /* 311 */ {"wsr.acclo", IC_WSR_ACCLO, 0, {wsr(SR_ACCLO)}},
    /* 312 */ {"xsr.acclo", IC_XSR_ACCLO, 0, {xsr(SR_ACCLO)}},
    /* 313 */ {"rsr.acchi", IC_RSR_ACCHI, 0, {rsr(SR_ACCHI)}},
    /* 314 */ {"wsr.acchi", IC_WSR_ACCHI, 0, {wsr(SR_ACCHI)}},
    /* 315 */ {"xsr.acchi", IC_XSR_ACCHI, 0, {xsr(SR_ACCHI)}},
    /* 316 */ {"rfi", IC_RFI, F_JUMP, {inst(0x003010, 0xfff0ff)}},
    /* 317 */ {"waiti", IC_WAIT, 0, {inst(0x007000, 0xfff0ff)}},
    /* 318 */ {"rsr.interrupt", IC_RSR_INTERRUPT, 0, {rsr(SR_INTERRUPT)}},
    /* 319 */ {"wsr.intset", IC_WSR_INTSET, 0, {wsr(SR_INTERRUPT)}},
    /* 320 */ {"wsr.intclear", IC_WSR_INTCLEAR, 0, {wsr(SR_INTCLEAR)}},
    /* 321 */ {"rsr.intenable", IC_RSR_INTENABLE, 0, {rsr(SR_INTENABLE)}},
    /* 322 */ {"wsr.intenable", IC_WSR_INTENABLE, 0, {wsr(SR_INTENABLE)}},
    /* 323 */ {"xsr.intenable", IC_XSR_INTENABLE, 0, {xsr(SR_INTENABLE)}},
    /* 324 */ {"break", IC_BREAK, 0, {inst(0x004000, 0xfff00f)}},
    /* 325 */ {"break.n", IC_BREAK_N, 0, {narrow_b(0xf02d, 0xf0ff)}},
    /* 326 */ {"rsr.dbreaka0", IC_RSR_DBREAKA0, 0, {rsr(SR_DBREAKA0)}},
    /* 327 */ {"wsr.dbreaka0", IC_WSR_DBREAKA0, 0, {wsr(SR_DBREAKA0)}},
    /* 328 */ {"xsr.dbreaka0", IC_XSR_DBREAKA0, 0, {xsr(SR_DBREAKA0)}},
    /* 329 */ {"rsr.dbreakc0", IC_RSR_DBREAKC0, 0, {rsr(SR_DBREAKC0)}},
    /* 330 */ {"wsr.dbreakc0", IC_WSR_DBREAKC0, 0, {wsr(SR_DBREAKC0)}},
    /* 331 */ {"xsr.dbreakc0", IC_XSR_DBREAKC0, 0, {xsr(SR_DBREAKC0)}},
    /* 332 */ {"rsr.dbreaka1", IC_RSR_DBREAKA1, 0, {rsr(SR_DBREAKA1)}},
    /* 333 */ {"wsr.dbreaka1", IC_WSR_DBREAKA1, 0, {wsr(SR_DBREAKA1)}},
    /* 334 */ {"xsr.dbreaka1", IC_XSR_DBREAKA1, 0, {xsr(SR_DBREAKA1)}},
    /* 335 */ {"rsr.dbreakc1", IC_RSR_DBREAKC1, 0, {rsr(SR_DBREAKC1)}},
    /* 336 */ {"wsr.dbreakc1", IC_WSR_DBREAKC1, 0, {wsr(SR_DBREAKC1)}},
    /* 337 */ {"xsr.dbreakc1", IC_XSR_DBREAKC1, 0, {xsr(SR_DBREAKC1)}},
    /* 338 */ {"rsr.ibreaka0", IC_RSR_IBREAKA0, 0, {rsr(SR_IBREAKA0)}},
    /* 339 */ {"wsr.ibreaka0", IC_WSR_IBREAKA0, 0, {wsr(SR_IBREAKA0)}},
    /* 340 */ {"xsr.ibreaka0", IC_XSR_IBREAKA0, 0, {xsr(SR_IBREAKA0)}},
    /* 341 */ {"rsr.ibreaka1", IC_RSR_IBREAKA1, 0, {rsr(SR_IBREAKA1)}},
    /* 342 */ {"wsr.ibreaka1", IC_WSR_IBREAKA1, 0, {wsr(SR_IBREAKA1)}},
    /* 343 */ {"xsr.ibreaka1", IC_XSR_IBREAKA1, 0, {xsr(SR_IBREAKA1)}},
    /* 344 */ {"rsr.ibreakenable", IC_RSR_IBREAKENABLE, 0, {rsr(SR_IBREAKENABLE)}},
    /* 345 */ {"wsr.ibreakenable", IC_WSR_IBREAKENABLE, 0, {wsr(SR_IBREAKENABLE)}},
    /* 346 */ {"xsr.ibreakenable", IC_XSR_IBREAKENABLE, 0, {xsr(SR_IBREAKENABLE)}},
    /* 347 */ {"rsr.debugcause", IC_RSR_DEBUGCAUSE, 0, {rsr(SR_DEBUGCAUSE)}},
    /* 348 */ {"wsr.debugcause", IC_WSR_DEBUGCAUSE, 0, {wsr(SR_DEBUGCAUSE)}},
    /* 349 */ {"xsr.debugcause", IC_XSR_DEBUGCAUSE, 0, {xsr(SR_DEBUGCAUSE)}},
    /* 350 */ {"rsr.icount", IC_RSR_ICOUNT, 0, {rsr(SR_ICOUNT)}},
    /* 351 */ {"wsr.icount", IC_WSR_ICOUNT, 0, {wsr(SR_ICOUNT)}},
    /* 352 */ {"xsr.icount", IC_XSR_ICOUNT, 0, {xsr(SR_ICOUNT)}},
    /* 353 */ {"rsr.icountlevel", IC_RSR_ICOUNTLEVEL, 0, {rsr(SR_ICOUNTLEVEL)}},
    /* 354 */ {"wsr.icountlevel", IC_WSR_ICOUNTLEVEL, 0, {wsr(SR_ICOUNTLEVEL)}},
    /* 355 */ {"xsr.icountlevel", IC_XSR_ICOUNTLEVEL, 0, {xsr(SR_ICOUNTLEVEL)}},
    /* 356 */ {"rsr.ddr", IC_RSR_DDR, 0, {rsr(SR_DDR)}},
    /* 357 */ {"wsr.ddr", IC_WSR_DDR, 0, {wsr(SR_DDR)}},
    /* 358 */ {"xsr.ddr", IC_XSR_DDR, 0, {xsr(SR_DDR)}},
    /* 359 */ {"rfdo", IC_RFDO, F_JUMP, {inst(0xf1e000, 0xfff0ff)}},
    /* 360 */ {"rfdd", IC_RFDD, F_JUMP, {inst(0xf1e010, 0xfff0ff)}},
    /* 361 */ {"wsr.mmid", IC_WSR_MMID, 0, {wsr(SR_MMID)}},
    /* 362 */ {"andb", IC_BBOOL1, 0, {inst(0x020000, 0xff000f)}},
    /* 363 */ {"andbc", IC_BBOOL1, 0, {inst(0x120000, 0xff000f)}},
    /* 364 */ {"orb", IC_BBOOL1, 0, {inst(0x220000, 0xff000f)}},
    /* 365 */ {"orbc", IC_BBOOL1, 0, {inst(0x320000, 0xff000f)}},
    /* 366 */ {"xorb", IC_BBOOL1, 0, {inst(0x420000, 0xff000f)}},
    /* 367 */ {"any4", IC_BBOOL4, 0, {inst(0x008000, 0xfff00f)}},
    /* 368 */ {"all4", IC_BBOOL4, 0, {inst(0x009000, 0xfff00f)}},
    /* 369 */ {"any8", IC_BBOOL8, 0, {inst(0x00a000, 0xfff00f)}},
    /* 370 */ {"all8", IC_BBOOL8, 0, {inst(0x00b000, 0xfff00f)}},
    /* 371 */ {"bf", IC_BBRANCH, F_BRANCH, {inst(0x000076, 0x00f0ff)}},
    /* 372 */ {"bt", IC_BBRANCH, F_BRANCH, {inst(0x001076, 0x00f0ff)}},
    /* 373 */ {"movf", IC_BMOVE, 0, {inst(0xc30000, 0xff000f)}},
    /* 374 */ {"movt", IC_BMOVE, 0, {inst(0xd30000, 0xff000f)}},
    /* 375 */ {"rsr.br", IC_RSR_BR, 0, {rsr(SR_BR)}},
    /* 376 */ {"wsr.br", IC_WSR_BR, 0, {wsr(SR_BR)}},
    /* 377 */ {"xsr.br", IC_XSR_BR, 0, {xsr(SR_BR)}},
    /* 378 */ {"rsr.ccount", IC_RSR_CCOUNT, 0, {rsr(SR_CCOUNT)}},
    /* 379 */ {"wsr.ccount", IC_WSR_CCOUNT, 0, {wsr(SR_CCOUNT)}},
    /* 380 */ {"xsr.ccount", IC_XSR_CCOUNT, 0, {xsr(SR_CCOUNT)}},
    /* 381 */ {"rsr.ccompare0", IC_RSR_CCOMPARE0, 0, {rsr(SR_CCOMPARE0)}},
    /* 382 */ {"wsr.ccompare0", IC_WSR_CCOMPARE0, 0, {wsr(SR_CCOMPARE0)}},
    /* 383 */ {"xsr.ccompare0", IC_XSR_CCOMPARE0, 0, {xsr(SR_CCOMPARE0)}},
    /* 384 */ {"rsr.ccompare1", IC_RSR_CCOMPARE1, 0, {rsr(SR_CCOMPARE1)}},
    /* 385 */ {"wsr.ccompare1", IC_WSR_CCOMPARE1, 0, {wsr(SR_CCOMPARE1)}},
    /* 386 */ {"xsr.ccompare1", IC_XSR_CCOMPARE1, 0, {xsr(SR_CCOMPARE1)}},
    /* 387 */ {"rsr.ccompare2", IC_RSR_CCOMPARE2, 0, {rsr(SR_CCOMPARE2)}},
    /* 388 */ {"wsr.ccompare2", IC_WSR_CCOMPARE2, 0, {wsr(SR_CCOMPARE2)}},
    /* 389 */ {"xsr.ccompare2", IC_XSR_CCOMPARE2, 0, {xsr(SR_CCOMPARE2)}},
    /* 390 */ {"ipf", IC_ICACHE, 0, {inst(0x0070c2, 0x00f0ff)}},
    /* 391 */ {"ihi", IC_ICACHE, 0, {inst(0x0070e2, 0x00f0ff)}},
    /* 392 */ {"ipfl", IC_ICACHE_LOCK, 0, {inst(0x0070d2, 0x0ff0ff)}},
    /* 393 */ {"ihu", IC_ICACHE_LOCK, 0, {inst(0x0270d2, 0x0ff0ff)}},
    /* 394 */ {"iiu", IC_ICACHE_LOCK, 0, {inst(0x0370d2, 0x0ff0ff)}},
    /* 395 */ {"iii", IC_ICACHE_INV, 0, {inst(0x0070f2, 0x00f0ff)}},
    /* 396 */ {"lict", IC_LICX, 0, {inst(0xf10000, 0xfff00f)}},
    /* 397 */ {"licw", IC_LICX, 0, {inst(0xf12000, 0xfff00f)}},
    /* 398 */ {"sict", IC_SICX, 0, {inst(0xf11000, 0xfff00f)}},
    /* 399 */ {"sicw", IC_SICX, 0, {inst(0xf13000, 0xfff00f)}},
    /* 400 */ {"dhwb", IC_DCACHE, 0, {inst(0x007042, 0x00f0ff)}},
    /* 401 */ {"dhwbi", IC_DCACHE, 0, {inst(0x007052, 0x00f0ff)}},
    /* 402 */ {"diwb", IC_DCACHE_IND, 0, {inst(0x047082, 0x0ff0ff)}},
    /* 403 */ {"diwbi", IC_DCACHE_IND, 0, {inst(0x057082, 0x0ff0ff)}},
    /* 404 */ {"dhi", IC_DCACHE, 0, {inst(0x007062, 0x00f0ff)}},
    /* 405 */ {"dii", IC_DCACHE_INV, 0, {inst(0x007072, 0x00f0ff)}},
    /* 406 */ {"dpfr", IC_DPF, 0, {inst(0x007002, 0x00f0ff)}},
    /* 407 */ {"dpfw", IC_DPF, 0, {inst(0x007012, 0x00f0ff)}},
    /* 408 */ {"dpfro", IC_DPF, 0, {inst(0x007022, 0x00f0ff)}},
    /* 409 */ {"dpfwo", IC_DPF, 0, {inst(0x007032, 0x00f0ff)}},
    /* 410 */ {"dpfl", IC_DCACHE_LOCK, 0, {inst(0x007082, 0x0ff0ff)}},
    /* 411 */ {"dhu", IC_DCACHE_LOCK, 0, {inst(0x027082, 0x0ff0ff)}},
    /* 412 */ {"diu", IC_DCACHE_LOCK, 0, {inst(0x037082, 0x0ff0ff)}},
    /* 413 */ {"sdct", IC_SDCT, 0, {inst(0xf19000, 0xfff00f)}},
    /* 414 */ {"ldct", IC_LDCT, 0, {inst(0xf18000, 0xfff00f)}},
    /* 415 */ {"wsr.ptevaddr", IC_WSR_PTEVADDR, 0, {wsr(SR_PTEVADDR)}},
    /* 416 */ {"rsr.ptevaddr", IC_RSR_PTEVADDR, 0, {rsr(SR_PTEVADDR)}},
    /* 417 */ {"xsr.ptevaddr", IC_XSR_PTEVADDR, 0, {xsr(SR_PTEVADDR)}},
    /* 418 */ {"rsr.rasid", IC_RSR_RASID, 0, {rsr(SR_RASID)}},
    /* 419 */ {"wsr.rasid", IC_WSR_RASID, 0, {wsr(SR_RASID)}},
    /* 420 */ {"xsr.rasid", IC_XSR_RASID, 0, {xsr(SR_RASID)}},
    /* 421 */ {"rsr.itlbcfg", IC_RSR_ITLBCFG, 0, {rsr(SR_ITLBCFG)}},
    /* 422 */ {"wsr.itlbcfg", IC_WSR_ITLBCFG, 0, {wsr(SR_ITLBCFG)}},
    /* 423 */ {"xsr.itlbcfg", IC_XSR_ITLBCFG, 0, {xsr(SR_ITLBCFG)}},
    /* 424 */ {"rsr.dtlbcfg", IC_RSR_DTLBCFG, 0, {rsr(SR_DTLBCFG)}},
    /* 425 */ {"wsr.dtlbcfg", IC_WSR_DTLBCFG, 0, {wsr(SR_DTLBCFG)}},
    /* 426 */ {"xsr.dtlbcfg", IC_XSR_DTLBCFG, 0, {xsr(SR_DTLBCFG)}},
    /* 427 */ {"idtlb", IC_IDTLB, 0, {inst(0x50c000, 0xfff0ff)}},
    /* 428 */ {"pdtlb", IC_PDTLB, 0, {inst(0x50d000, 0xfff00f)}},
    /* 429 */ {"rdtlb0", IC_RDTLB, 0, {inst(0x50b000, 0xfff00f)}},
    /* 430 */ {"rdtlb1", IC_RDTLB, 0, {inst(0x50f000, 0xfff00f)}},
    /* 431 */ {"wdtlb", IC_WDTLB, 0, {inst(0x50e000, 0xfff00f)}},
    /* 432 */ {"iitlb", IC_IITLB, 0, {inst(0x504000, 0xfff0ff)}},
    /* 433 */ {"pitlb", IC_PITLB, 0, {inst(0x505000, 0xfff00f)}},
    /* 434 */ {"ritlb0", IC_RITLB, 0, {inst(0x503000, 0xfff00f)}},
    /* 435 */ {"ritlb1", IC_RITLB, 0, {inst(0x507000, 0xfff00f)}},
    /* 436 */ {"witlb", IC_WITLB, 0, {inst(0x506000, 0xfff00f)}},
    /* 437 */ {"ldpte", IC_LDPTE, 0, {inst(0xf1f000, 0xfff00f)}},
    /* 438 */ {"hwwitlba", IC_HWWITLBA, F_BRANCH, {}},
    /* 439 */ {"hwwdtlba", IC_HWWDTLBA, 0, {}},
    /* 440 */ {"rsr.cpenable", IC_RSR_CPENABLE, 0, {rsr(SR_CPENABLE)}},
    /* 441 */ {"wsr.cpenable", IC_WSR_CPENABLE, 0, {wsr(SR_CPENABLE)}},
    /* 442 */ {"xsr.cpenable", IC_XSR_CPENABLE, 0, {xsr(SR_CPENABLE)}},
    /* 443 */ {"clamps", IC_CLAMPS, 0, {inst(0x330000, 0xff000f), flix0(0x033000, 0xfff000)}},
    /* 444 */ {"min", IC_MINMAX, 0, {inst(0x430000, 0xff000f), flix0(0x043000, 0xfff000)}},
    /* 445 */ {"max", IC_MINMAX, 0, {inst(0x530000, 0xff000f), flix0(0x053000, 0xfff000)}},
    /* 446 */ {"minu", IC_MINMAX, 0, {inst(0x630000, 0xff000f), flix0(0x063000, 0xfff000)}},
    /* 447 */ {"maxu", IC_MINMAX, 0, {inst(0x730000, 0xff000f), flix0(0x073000, 0xfff000)}},
    /* 448 */ {"nsa", IC_NSA, 0, {inst(0x40e000, 0xfff00f), flix0(0x040e00, 0xffff00)}},
    /* 449 */ {"nsau", IC_NSA, 0, {inst(0x40f000, 0xfff00f), flix0(0x040f00, 0xffff00)}},
    /* 450 */ {"sext", IC_SEXT, 0,
               {inst(0x230000, 0xff000f), flix0(0x023000, 0xfff000), flix1(0x9f000, 0xff000), flix2(0x8000, 0xf000)}},
    /* 451 */ {"l32ai", IC_L32AI, 0, {inst(0x00b002, 0x00f00f)}},
    /* 452 */ {"s32ri", IC_S32RI, 0, {inst(0x00f002, 0x00f00f)}},
    /* 453 */ {"s32c1i", IC_S32C1I, 0, {inst(0x00e002, 0x00f00f)}},
    /* 454 */ {"rsr.scompare1", IC_RSR_SCOMPARE1, 0, {rsr(SR_SCOMPARE1)}},
    /* 455 */ {"wsr.scompare1", IC_WSR_SCOMPARE1, 0, {wsr(SR_SCOMPARE1)}},
    /* 456 */ {"xsr.scompare1", IC_XSR_SCOMPARE1, 0, {xsr(SR_SCOMPARE1)}},
    /* 457 */ {"quou", IC_DIV, 0, {inst(0xc20000, 0xff000f)}},
    /* 458 */ {"quos", IC_DIV, 0, {inst(0xd20000, 0xff000f)}},
    /* 459 */ {"remu", IC_DIV, 0, {inst(0xe20000, 0xff000f)}},
    /* 460 */ {"rems", IC_DIV, 0, {inst(0xf20000, 0xff000f)}},
    /* 461 */ {"mull", IC_MUL32, 0, {inst(0x820000, 0xff000f), flix0(0x082000, 0xfff000), flix1(0x9d000, 0xff000)}},
    /* 462 */ {"muluh", IC_MUL32H, 0, {inst(0xa20000, 0xff000f)}},
    /* 463 */ {"mulsh", IC_MUL32H, 0, {inst(0xb20000, 0xff000f)}},
    /* 464 */ {"rur.fcr", IC_RUR_FCR, 0, {rur(UR_FCR)}},
    /* 465 */ {"wur.fcr", IC_WUR_FCR, 0, {wur(UR_FCR)}},
    /* 466 */ {"rur.fsr", IC_RUR_FSR, 0, {rur(UR_FSR)}},
    /* 467 */ {"wur.fsr", IC_WUR_FSR, 0, {wur(UR_FSR)}},
    /* 468 */ {"add.s", IC_FP, 0, {inst(0x0a0000, 0xff000f)}},
    /* 469 */ {"sub.s", IC_FP, 0, {inst(0x1a0000, 0xff000f)}},
    /* 470 */ {"mul.s", IC_FP, 0, {inst(0x2a0000, 0xff000f)}},
    /* 471 */ {"madd.s", IC_FP_MAC, 0, {inst(0x4a0000, 0xff000f)}},
    /* 472 */ {"msub.s", IC_FP_MAC, 0, {inst(0x5a0000, 0xff000f)}},
    /* 473 */ {"movf.s", IC_FP_CMOV, 0, {inst(0xcb0000, 0xff000f)}},
    /* 474 */ {"movt.s", IC_FP_CMOV, 0, {inst(0xdb0000, 0xff000f)}},
    /* 475 */ {"moveqz.s", IC_FP_MOV2, 0, {inst(0x8b0000, 0xff000f)}},
    /* 476 */ {"movnez.s", IC_FP_MOV2, 0, {inst(0x9b0000, 0xff000f)}},
    /* 477 */ {"movltz.s", IC_FP_MOV2, 0, {inst(0xab0000, 0xff000f)}},
    /* 478 */ {"movgez.s", IC_FP_MOV2, 0, {inst(0xbb0000, 0xff000f)}},
    /* 479 */ {"abs.s", IC_FP_MOV, 0, {inst(0xfa0010, 0xff00ff)}},
    /* 480 */ {"mov.s", IC_FP_MOV, 0, {inst(0xfa0000, 0xff00ff)}},
    /* 481 */ {"neg.s", IC_FP_MOV, 0, {inst(0xfa0060, 0xff00ff)}},
    /* 482 */ {"un.s", IC_FP_CMP, 0, {inst(0x1b0000, 0xff000f)}},
    /* 483 */ {"oeq.s", IC_FP_CMP, 0, {inst(0x2b0000, 0xff000f)}},
    /* 484 */ {"ueq.s", IC_FP_CMP, 0, {inst(0x3b0000, 0xff000f)}},
    /* 485 */ {"olt.s", IC_FP_CMP, 0, {inst(0x4b0000, 0xff000f)}},
    /* 486 */ {"ult.s", IC_FP_CMP, 0, {inst(0x5b0000, 0xff000f)}},
    /* 487 */ {"ole.s", IC_FP_CMP, 0, {inst(0x6b0000, 0xff000f)}},
    /* 488 */ {"ule.s", IC_FP_CMP, 0, {inst(0x7b0000, 0xff000f)}},
    /* 489 */ {"float.s", IC_FP_FLOAT, 0, {inst(0xca0000, 0xff000f)}},
    /* 490 */ {"ufloat.s", IC_FP_FLOAT, 0, {inst(0xda0000, 0xff000f)}},
    /* 491 */ {"round.s", IC_FP_INT, 0, {inst(0x8a0000, 0xff000f)}},
    /* 492 */ {"ceil.s", IC_FP_INT, 0, {inst(0xba0000, 0xff000f)}},
    /* 493 */ {"floor.s", IC_FP_INT, 0, {inst(0xaa0000, 0xff000f)}},
    /* 494 */ {"trunc.s", IC_FP_INT, 0, {inst(0x9a0000, 0xff000f)}},
    /* 495 */ {"utrunc.s", IC_FP_INT, 0, {inst(0xea0000, 0xff000f)}},
    /* 496 */ {"rfr", IC_RFR, 0, {inst(0xfa0040, 0xff00ff)}},
    /* 497 */ {"wfr", IC_WFR, 0, {inst(0xfa0050, 0xff00ff)}},
    /* 498 */ {"lsi", IC_LSI, 0, {inst(0x000003, 0x00f00f)}},
    /* 499 */ {"lsiu", IC_LSIU, 0, {inst(0x008003, 0x00f00f)}},
    /* 500 */ {"lsx", IC_LSX, 0, {inst(0x080000, 0xff000f)}},
    /* 501 */ {"lsxu", IC_LSXU, 0, {inst(0x880000, 0xff000f)}},
    /* 502 */ {"ssi", IC_SSI, 0, {inst(0x004003, 0x00f00f)}},
    /* 503 */ {"ssiu", IC_SSIU, 0, {inst(0x00c003, 0x00f00f)}},
    /* 504 */ {"ssx", IC_SSX, 0, {inst(0x480000, 0xff000f)}},
    /* 505 */ {"ssxu", IC_SSXU, 0, {inst(0xc80000, 0xff000f)}},
    /* 506 */ {"beqz.w18", IC_WB18_0, F_BRANCH, {flix3(0x0a8000000, 0x7fc00000f)}},
    /* 507 */ {"bnez.w18", IC_WB18_0, F_BRANCH, {flix3(0x0c0000000, 0x7fc00000f)}},
    /* 508 */ {"bgez.w18", IC_WB18_0, F_BRANCH, {flix3(0x0b0000000, 0x7fc00000f)}},
    /* 509 */ {"bltz.w18", IC_WB18_0, F_BRANCH, {flix3(0x0b8000000, 0x7fc00000f)}},
    /* 510 */ {"beqi.w18", IC_WB18_1, F_BRANCH, {flix3(0x040000000, 0x7fc000000)}},
    /* 511 */ {"bnei.w18", IC_WB18_1, F_BRANCH, {flix3(0x098000000, 0x7fc000000)}},
    /* 512 */ {"bgei.w18", IC_WB18_1, F_BRANCH, {flix3(0x050000000, 0x7fc000000)}},
    /* 513 */ {"blti.w18", IC_WB18_1, F_BRANCH, {flix3(0x070000000, 0x7fc000000)}},
    /* 514 */ {"bgeui.w18", IC_WB18_2, F_BRANCH, {flix3(0x060000000, 0x7fc000000)}},
    /* 515 */ {"bltui.w18", IC_WB18_2, F_BRANCH, {flix3(0x080000000, 0x7fc000000)}},
    /* 516 */ {"bbci.w18", IC_WB18_3, F_BRANCH, {flix3(0x008000000, 0x7f8000000)}},
    /* 517 */ {"bbsi.w18", IC_WB18_3, F_BRANCH, {flix3(0x010000000, 0x7f8000000)}},
    /* 518 */ {"beq.w18", IC_WB18_4, F_BRANCH, {flix3(0x038000000, 0x7fc000000)}},
    /* 519 */ {"bne.w18", IC_WB18_4, F_BRANCH, {flix3(0x090000000, 0x7fc000000)}},
    /* 520 */ {"bge.w18", IC_WB18_4, F_BRANCH, {flix3(0x048000000, 0x7fc000000)}},
    /* 521 */ {"blt.w18", IC_WB18_4, F_BRANCH, {flix3(0x068000000, 0x7fc000000)}},
    /* 522 */ {"bgeu.w18", IC_WB18_4, F_BRANCH, {flix3(0x058000000, 0x7fc000000)}},
    /* 523 */ {"bltu.w18", IC_WB18_4, F_BRANCH, {flix3(0x078000000, 0x7fc000000)}},
    /* 524 */ {"bany.w18", IC_WB18_4, F_BRANCH, {flix3(0x020000000, 0x7fc000000)}},
    /* 525 */ {"bnone.w18", IC_WB18_4, F_BRANCH, {flix3(0x0a0000000, 0x7fc000000)}},
    /* 526 */ {"ball.w18", IC_WB18_4, F_BRANCH, {flix3(0x018000000, 0x7fc000000)}},
    /* 527 */ {"bnall.w18", IC_WB18_4, F_BRANCH, {flix3(0x088000000, 0x7fc000000)}},
    /* 528 */ {"bbc.w18", IC_WB18_4, F_BRANCH, {flix3(0x028000000, 0x7fc000000)}},
    /* 529 */ {"bbs.w18", IC_WB18_4, F_BRANCH, {flix3(0x030000000, 0x7fc000000)}},
};

// 530 rows, numbered 0 to 529. The opcode records and slot rows take their size from here.
constexpr int32_t OPCODE_COUNT = static_cast<int32_t>(std::size(OPCODE_ROWS));

// ---------------------------------------------------------------------------------------------------------------
// Slots and formats

// Slot indexes: Inst, Inst16a, Inst16b, xt_flix64_slot0 of xt_format1, of xt_format2, xt_flix64_slot1 to 3.
constexpr int SLOT_COUNT = 8;
// The kind of template that each slot index takes. Indexes 3 and 4 share SK_FLIX0, so slot index
// and kind are two different numbers. The order has to agree with SLOTS below, as the two arrays
// are matched by position only.
constexpr slot_kind SLOT_KINDS[SLOT_COUNT] = {SK_INST,  SK_NARROW_A, SK_NARROW_B, SK_FLIX0,
                                              SK_FLIX0, SK_FLIX1,    SK_FLIX2,    SK_FLIX3};

// Supplies the length of a template array, which build_templates needs as a constant in its return
// type before it can fill one.
constexpr size_t template_count(slot_kind kind) {
  size_t count = 0;
  // Unused places are looked at too, but they only count for SK_NONE, a kind for which no array is
  // built.
  for (const opcode_row& row : OPCODE_ROWS)
    for (const encoding& e : row.encodings) count += e.kind == kind ? 1 : 0;
  return count;
}

// A slot kind's templates in opcode order.
template <slot_kind Kind>
constexpr std::array<xtensa_opcode_template, template_count(Kind)> build_templates() {
  // n ends exactly at the end of this array, because template_count walks the same rows with the
  // same test. If only one of the two were changed, entries would stay empty or the write would
  // run over the end, which stops the build.
  std::array<xtensa_opcode_template, template_count(Kind)> templates{};
  size_t n = 0;
  // Opcode order is required here: build_slot_rows counts rows in the same order without looking
  // at these arrays. Sorting one of them would make opcodes point at the templates of others.
  for (int32_t op = 0; op < OPCODE_COUNT; ++op)
    for (const encoding& e : OPCODE_ROWS[op].encodings)
      if (e.kind == Kind) templates[n++] = {op, e.bits, e.mask};
  return templates;
}

// Each array is an object with static storage, because the slot records hold pointers to its data.
constexpr auto INST_TEMPLATES = build_templates<SK_INST>();
// Four templates: add.n, addi.n, l32i.n and s32i.n.
constexpr auto NARROW_A_TEMPLATES = build_templates<SK_NARROW_A>();
constexpr auto NARROW_B_TEMPLATES = build_templates<SK_NARROW_B>();
constexpr auto FLIX0_TEMPLATES = build_templates<SK_FLIX0>();
constexpr auto FLIX1_TEMPLATES = build_templates<SK_FLIX1>();
constexpr auto FLIX2_TEMPLATES = build_templates<SK_FLIX2>();
// 25 templates: nop first, then the 24 wide branches, opcodes 506 to 529.
constexpr auto FLIX3_TEMPLATES = build_templates<SK_FLIX3>();

// Per opcode and slot index: the row of the slot's templates (rows are counted in opcode order, as above).
constexpr std::array<std::array<int16_t, SLOT_COUNT>, OPCODE_COUNT> build_slot_rows() {
  // For an opcode and a slot index this gives a row number, or -1 where the slot does not take the
  // opcode. mov.n comes out as -1, -1, 4, 0, 0, 0, 1, -1: it is the fifth Inst16b template, the
  // first in xt_flix64_slot0 and xt_flix64_slot1, and the second in xt_flix64_slot2, after addi.n.
  std::array<std::array<int16_t, SLOT_COUNT>, OPCODE_COUNT> rows{};
  // One running count for each kind and not for each slot, since slots of the same kind share an
  // array. All start at 0, and the one for SK_NONE is never moved.
  std::array<int16_t, KIND_COUNT> next{};
  for (int32_t op = 0; op < OPCODE_COUNT; ++op) {
    // Filled before anything else, because 0 is a valid row: an opcode left at zero would look
    // like the first template of every slot.
    rows[op].fill(-1);
    for (const encoding& e : OPCODE_ROWS[op].encodings) {
      // Skips the places the row leaves empty. hwwitlba and hwwdtlba have nothing else, so all
      // eight of their entries stay -1.
      if (e.kind == SK_NONE) continue;
      // A flix0 encoding is entered twice, at slot index 3 and at 4, with the same row number. The
      // search goes over all slots for that reason and does not stop at the first hit.
      for (int s = 0; s < SLOT_COUNT; ++s)
        if (SLOT_KINDS[s] == e.kind) rows[op][s] = next[e.kind];
      // Moves on once for each encoding, after the slot loop, in step with n++ in build_templates.
      // Inside the loop it would count flix0 twice. retw.n has no Inst encoding and leaves that
      // count alone, so rfwo, opcode 16, gets Inst row 15.
      ++next[e.kind];
    }
  }
  return rows;
}

// Has to be defined before build_opcodes and last for the whole program, since each opcode record
// points at its eight entries here.
constexpr auto SLOT_ROWS = build_slot_rows();

// Converts the rows to the library's record form. The templates are not copied into it: a record
// says in which row of each slot's list its template is, and the list belongs to the slot.
constexpr std::array<xtensa_opcode_record, OPCODE_COUNT> build_opcodes() {
  std::array<xtensa_opcode_record, OPCODE_COUNT> opcodes{};
  // The closing 0 and null in each record give an empty list, in keeping with func_unit_count = 0
  // in the core's record.
  for (int32_t op = 0; op < OPCODE_COUNT; ++op)
    opcodes[op] = {OPCODE_ROWS[op].name, OPCODE_ROWS[op].iclass, OPCODE_ROWS[op].flags, SLOT_ROWS[op].data(), 0,
                   nullptr};
  return opcodes;
}

constexpr auto OPCODES = build_opcodes();

// Takes the template list by reference and N from its type, so count and data cannot disagree. The
// record keeps the address, so the argument has to be one of the static arrays above and not a
// temporary.
template <size_t N>
constexpr xtensa_slot_record slot(const char* name, const char* format, int32_t position, uint32_t first_bit,
                                  uint32_t width, slot_group group, const std::array<xtensa_opcode_template, N>& list,
                                  const char* nop) {
  // group selects the field layouts and has to belong with list. F1 layouts beside the templates
  // of xt_flix64_slot2 would compile and read operands from the wrong bits.
  return {name,        format,      position, first_bit, width, FIELD_LAYOUTS[group].data(),
          list.data(), static_cast<int32_t>(N), nop};
}

// The numbers are position in the format, first bit and width. In xt_format1 the slots take bits 4
// to 27, 28 to 47 and 48 to 63, after the four format bits. In xt_format2 slot 0 is the same and
// xt_flix64_slot3 takes bits 28 to 62, which leaves bit 63, the one decode_format wants clear.
// Where a nop is named at the end, it has a template in that slot.
constexpr xtensa_slot_record SLOTS[SLOT_COUNT] = {
    slot("Inst", "x24", 0, 0, 24, I, INST_TEMPLATES, "nop"),
    slot("Inst16a", "x16a", 0, 0, 16, A, NARROW_A_TEMPLATES, ""),
    slot("Inst16b", "x16b", 0, 0, 16, B, NARROW_B_TEMPLATES, "nop.n"),
    slot("xt_flix64_slot0", "xt_format1", 0, 4, 24, F0, FLIX0_TEMPLATES, "nop"),
    slot("xt_flix64_slot0", "xt_format2", 0, 4, 24, F0, FLIX0_TEMPLATES, "nop"),
    slot("xt_flix64_slot1", "xt_format1", 1, 28, 20, F1, FLIX1_TEMPLATES, "nop"),
    slot("xt_flix64_slot2", "xt_format1", 2, 48, 16, F2, FLIX2_TEMPLATES, "nop"),
    slot("xt_flix64_slot3", "xt_format2", 1, 28, 35, F3, FLIX3_TEMPLATES, "nop"),
};

// These arrays hold indexes into SLOTS, ordered by position in the format. Each of the eight slots
// belongs to exactly one format.
constexpr int32_t X24_SLOTS[] = {0};
constexpr int32_t X16A_SLOTS[] = {1};
constexpr int32_t X16B_SLOTS[] = {2};
// Indexes 3, 5 and 6 are positions 0, 1 and 2 of xt_format1, as their SLOTS rows say. The compiler
// does not compare the two, so both have to be changed together.
constexpr int32_t FORMAT1_SLOTS[] = {3, 5, 6};
// Starts with 4, the second entry for xt_flix64_slot0. Having one entry for each format lets a
// slot index alone tell the format, although layouts and templates are shared with index 3.
constexpr int32_t FORMAT2_SLOTS[] = {4, 7};

// Name, length, the low bits that mark the format, slots.
constexpr xtensa_format_record FORMATS[] = {
    {"x24", 3, 0x0, 1, X24_SLOTS},
    {"x16a", 2, 0x8, 1, X16A_SLOTS},
    {"x16b", 2, 0xc, 1, X16B_SLOTS},
    {"xt_format1", 8, 0xe, 3, FORMAT1_SLOTS},
    {"xt_format2", 8, 0xf, 2, FORMAT2_SLOTS},
};

// The format from instruction bits 3..0: 0xxx x24, 10xx x16a, 110x x16b, 1110 xt_format1, 1111 xt_format2, which
// also needs bit 63 clear.
int decode_format(const xtensa_insnbuf_word* insn) {
  // The tests below go from the shortest pattern to the longest, and each relies on the earlier
  // ones having failed. The results are positions in FORMATS, so the order of that table must not
  // change without this function.
  uint32_t low = insn[0] & 0xf;
  if ((low & 0x8) == 0) return 0;
  if ((low & 0xc) == 0x8) return 1;
  // Takes 0xc and 0xd, the two values the Inst16b opcodes have in these bits, such as movi.n with
  // 0xc and ret.n with 0xd.
  if ((low & 0xe) == 0xc) return 2;
  if (low == 0xe) return 3;
  // Only 0xf is left here. insn[1] >> 31 is bit 63 of the instruction, so the second word of the
  // buffer has to be filled in this case, the only one that reads it. With the bit set no format
  // fits, and -1 says so.
  return (insn[1] >> 31) == 0 ? 4 : -1;
}

// The length from the low four bits of the first byte; the bit-63 rule of xt_format2 is not seen here.
int length_from_bytes(const uint8_t* bytes) {
  // In a little-endian instruction bits 3..0 are in the first byte, so one byte is enough to know
  // how many more to fetch.
  unsigned low = bytes[0] & 0xf;
  // 0 to 7 give 3 bytes, 8 to 13 give 2, and 14 and 15 give 8, which agrees with the lengths in
  // FORMATS. There is no failure result: an instruction that starts with 0xf and has bit 63 set
  // gets length 8 here and -1 from decode_format.
  return low < 8 ? 3 : low < 14 ? 2 : 8;
}

}  // namespace

// The one name with external linkage; the rest is in the unnamed namespace and is reached through
// the pointers here. The record is not const, since its index pointers start out null and are
// filled in later. The counts come from the arrays and enums, so they follow when rows are added.
// Designated initialisers have to stay in the order in which the members are declared.
xtensa_isa_tables xtensa_configured_core = {
    .big_endian = 0,
    .longest_insn = 8,
    .insnbuf_words = 0,
    .format_count = static_cast<int32_t>(std::size(FORMATS)),
    .formats = FORMATS,
    .decode_format = decode_format,
    .length_from_bytes = length_from_bytes,
    .slot_count = SLOT_COUNT,
    .slots = SLOTS,
    .field_count = FIELD_COUNT,
    .operand_count = static_cast<int32_t>(OPERANDS.size()),
    .operands = OPERANDS.data(),
    .iclass_count = ICLASS_COUNT,
    .iclasses = ICLASSES,
    .opcode_count = OPCODE_COUNT,
    .opcodes = OPCODES.data(),
    .opcode_index = nullptr,
    .regfile_count = static_cast<int32_t>(std::size(REGFILES)),
    .regfiles = REGFILES,
    .state_count = STATE_COUNT,
    .states = STATES,
    .state_index = nullptr,
    .sysreg_count = static_cast<int32_t>(std::size(SYSREGS)),
    .sysregs = SYSREGS,
    .sysreg_index = nullptr,
    .max_sysreg_number = {highest_sysreg_number(0), highest_sysreg_number(1)},
    .sysreg_maps = {nullptr, nullptr},
    .interface_count = 0,
    .interfaces = nullptr,
    .interface_index = nullptr,
    .func_unit_count = 0,
    .func_units = nullptr,
    .func_unit_index = nullptr,
};
