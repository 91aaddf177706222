// AArch64 operand extraction: the bit-field helpers, logical immediates and one extractor per operand-kind group.
#include <bit>
#include <cstring>

#include "opcodes/aarch64-opc.h"
#include "opcodes/dis-report.h"

using Q = aarch64_opnd_qualifier;

// A field of width 0 reads as 0. Width 32 gets its own mask because shifting a 32-bit one by 32 is
// undefined. A field at bit 5 of width 5 is (word >> 5) & 0x1f.
uint32_t aarch64_field_value(uint32_t field_id, uint32_t word) {
  const aarch64_bit_field& f = aarch64_bit_fields[field_id];
  if (f.width == 0) return 0;
  return (word >> f.lsb) & ((f.width >= 32) ? ~0u : ((1u << f.width) - 1));
}

// Bits set in mask are cleared first, so fixed opcode bits overlapping a field read as 0. The
// first field ends up most significant: fields of widths 2 and 3 holding 2 and 5 give (2 << 3) | 5
// = 21.
uint32_t aarch64_extract_fields(uint32_t word, uint32_t mask, std::initializer_list<uint32_t> fields) {
  dis_assert(fields.size() <= 5);
  uint32_t w = word & ~mask;
  uint32_t value = 0;
  for (uint32_t id : fields) value = (value << aarch64_bit_fields[id].width) | aarch64_field_value(id, w);
  return value;
}

// The value packs n, r and s into 13 bits. They describe a run of s + 1 ones, rotated right by r
// inside an element that repeats across the operand; esize is the operand's element size in bytes.
// For esize 4 and value 0x3c, the width is 2 and the run one bit, giving 0x55555555. On false,
// result is left untouched.
bool aarch64_decode_logical_immediate(uint32_t esize, uint32_t value, uint64_t* result) {
  uint32_t s = value & 0x3f, r = (value >> 6) & 0x3f, n = (value >> 12) & 1;
  uint32_t width;
  uint64_t mask;
  if (n == 1) {
    width = 64;
    mask = ~uint64_t{0};
  } else {
    // The leading ones of s choose the element width, and the bits below them hold the run length
    // less one. For s = 0x32 the width is 8 and s becomes 2, so the run is three ones.
    if ((s & 0x20) == 0) width = 32;
    else if ((s & 0x30) == 0x20) { width = 16; s &= 0xf; }
    else if ((s & 0x38) == 0x30) { width = 8; s &= 0x7; }
    else if ((s & 0x3c) == 0x38) { width = 4; s &= 0x3; }
    else if ((s & 0x3e) == 0x3c) { width = 2; s &= 0x1; }
    else return false;
    mask = (uint64_t{1} << width) - 1;
    // Rotation counts modulo the width, and the mask also keeps the later shift by width - r from
    // going negative.
    r &= width - 1;
  }
  // An element may not be wider than the operand, and a run filling the whole element is not
  // encodable. The second test also keeps s + 1 below 64, so the shift on the next line is
  // defined.
  if (width > esize * 8 || s == width - 1) return false;
  uint64_t imm = (uint64_t{1} << (s + 1)) - 1;
  // With width 8, a run of 7 and r = 1, this gives 0x80 | 0x03 = 0x83. An r of 0 must skip it,
  // since for width 64 the left shift would be by 64.
  if (r != 0) imm = ((imm << (width - r)) & mask) | (imm >> r);
  // Each pass doubles the filled part: 0x83 becomes 0x8383, then 32 bits, then 64.
  for (uint32_t w = width; w < 64; w *= 2) imm |= imm << w;
  // Eight-byte operands keep all 64 bits; shifting by 64 to build their mask would be undefined.
  if (esize < 8) imm &= (uint64_t{1} << (esize * 8)) - 1;
  *result = imm;
  return true;
}

namespace {

// Flipping the sign bit and subtracting it carries the sign upwards: for width 4, 0xf becomes 7 -
// 8 = -1 and 7 becomes 15 - 8 = 7. The value must have no bits set above the width.
int64_t sign_extend(uint64_t value, uint32_t width) {
  dis_assert(width >= 1 && width <= 31);
  uint64_t sign = uint64_t{1} << (width - 1);
  return static_cast<int64_t>((value ^ sign) - sign);
}

// The concatenation of all the kind's fields, first most significant.
uint32_t all_fields(const aarch64_operand_desc* kind, uint32_t word) {
  uint32_t value = 0;
  for (uint32_t id : kind->fields) {
    // FLD_NIL ends a list shorter than the array, while a full list ends with the loop itself.
    if (id == FLD_NIL) break;
    value = (value << aarch64_bit_fields[id].width) | aarch64_field_value(id, word);
  }
  return value;
}

// What position k holds depends on the kind. In the extended SVE addresses, for example, 0 is the
// base, 1 the offset register and 2 the choice of extension.
uint32_t field(const aarch64_operand_desc* kind, int k, uint32_t word) { return aarch64_field_value(kind->fields[k], word); }

// The qualifier the entry's best matching sequence has at the operand's position.
uint8_t expected_qualifier(const aarch64_decoded_insn* inst, const aarch64_decoded_operand* op) {
  // The operand must not have a qualifier yet; callers store the answer themselves. NIL comes back
  // when no sequence matches or the matching one has nothing at this position. Callers that need
  // an element size must treat that as a failed decode.
  dis_assert(op->qualifier == AARCH64_OPND_QLF_NIL);
  aarch64_qualifier_seq result{};
  if (aarch64_find_best_qualifier_match(inst, inst->opcode->qualifiers_list, op->idx, &result))
    return result[op->idx];
  return AARCH64_OPND_QLF_NIL;
}

uint32_t qualifier_size(uint8_t q) { return aarch64_get_qualifier_elem_size(q); }

bool extract_reg(const aarch64_operand_desc* kind, aarch64_decoded_operand* op, uint32_t word) {
  op->reg.regno = field(kind, 0, word);
  return true;
}

// The lane index sits in different bits for different instruction classes, so the class is settled
// first and the element size second. False means the word does not fit this entry.
bool extract_reglane(const aarch64_operand_desc* kind, aarch64_decoded_operand* op, uint32_t word,
                     const aarch64_decoded_insn* inst) {
  const aarch64_opcode_entry* entry = inst->opcode;
  // Clearing the entry's fixed bits keeps them out of the register number where they overlap its
  // field.
  op->reglane.regno = aarch64_field_value(kind->fields[0], word & ~entry->mask);
  uint32_t iclass = entry->iclass;
  if (iclass == AARCH64_CLASS_ASIMD_INS || iclass == AARCH64_CLASS_ASISD_INS) {
    if (op->type == AARCH64_OPND_En && entry->operands[0] == AARCH64_OPND_Ed) {
      // For a copy between two elements the source size follows the destination, so operand 0 must
      // already be decoded. The four index bits are scaled by that size: 8 with 4-byte elements is
      // lane 8 >> 2 = 2.
      op->qualifier = expected_qualifier(inst, op);
      if (op->qualifier == AARCH64_OPND_QLF_NIL) return false;
      op->reglane.index = aarch64_word_bits(word, 14, 11) >> aarch64_log2_size(qualifier_size(op->qualifier));
    } else {
      uint32_t imm5 = aarch64_word_bits(word, 20, 16);
      if ((imm5 & 0xf) == 0) return false;
      // The lowest set bit of imm5 gives the element size and the bits above it the lane. For
      // 0b01100, p is 2, meaning 4-byte elements, and the lane is 12 >> 3 = 1.
      int p = std::countr_zero(imm5);
      if (p > 3) return false;
      op->qualifier = AARCH64_SCALAR_BY_SIZE[p];
      op->reglane.index = imm5 >> (p + 1);
    }
  } else if (iclass == AARCH64_CLASS_DOTPRODUCT) {
    op->qualifier = expected_qualifier(inst, op);
    // A dot product lane is a group of four bytes or two halfwords, 32 bits either way, so two
    // index bits reach all four lanes.
    if (op->qualifier != Q::AARCH64_OPND_QLF_S_4B && op->qualifier != Q::AARCH64_OPND_QLF_S_2H) return false;
    op->reglane.index = (aarch64_word_bits(word, 11, 11) << 1) | aarch64_word_bits(word, 21, 21);
  } else if (iclass == AARCH64_CLASS_CRYPTO_SM3) {
    op->reglane.index = aarch64_word_bits(word, 13, 12);
  } else {
    op->qualifier = expected_qualifier(inst, op);
    switch (op->qualifier) {
      case Q::AARCH64_OPND_QLF_S_H:
        if (op->type == AARCH64_OPND_Em16) {
          // Halfword lanes need three index bits. Bit 20, the lowest of them, is also the top bit
          // of the register field, hence the cut to four bits below, which leaves registers 0 to
          // 15.
          op->reglane.index = (aarch64_word_bits(word, 11, 11) << 2) | (aarch64_word_bits(word, 21, 21) << 1) |
                              aarch64_word_bits(word, 20, 20);
          op->reglane.regno &= 0xf;
        } else {
          op->reglane.index = (aarch64_word_bits(word, 11, 11) << 1) | aarch64_word_bits(word, 21, 21);
        }
        break;
      case Q::AARCH64_OPND_QLF_S_S:
        op->reglane.index = (aarch64_word_bits(word, 11, 11) << 1) | aarch64_word_bits(word, 21, 21);
        break;
      // A 128-bit vector has two doubleword lanes, so bit 11 alone is the index.
      case Q::AARCH64_OPND_QLF_S_D: op->reglane.index = aarch64_word_bits(word, 11, 11); break;
      default: return false;
    }
    if (entry->op == OP_FCMLA_ELEM && op->qualifier != Q::AARCH64_OPND_QLF_S_H) {
      // A complex number takes two neighbouring elements, and the printed index counts pairs:
      // element 2 becomes pair 1, and an odd element cannot start a pair.
      if (op->reglane.index & 1) return false;
      op->reglane.index /= 2;
    }
  }
  return true;
}

// Rows of the structure table: reserved, register count, element count.
struct structure_row {
  bool reserved;
  uint32_t registers;
  uint32_t elements;
};
// The row number is the value of bits 15 to 12, so the order of rows is fixed by the encoding.
// Value 8 picks two registers with two-element structures.
constexpr structure_row STRUCTURE_TABLE[11] = {
    {false, 4, 4}, {true, 0, 0},  {false, 4, 1}, {false, 4, 2}, {false, 3, 3}, {true, 0, 0},
    {false, 3, 1}, {false, 1, 1}, {false, 2, 2}, {true, 0, 0},  {false, 2, 1},
};

bool extract_reglist(aarch64_decoded_operand* op, uint32_t word, const aarch64_decoded_insn* inst) {
  // This number from the opcode's flags is compared with the structure size for LVt, and serves as
  // a register count for single structures.
  uint32_t n = opc_get_od(inst->opcode->flags);
  switch (op->type) {
    case AARCH64_OPND_LVn:
      op->reglist.first_regno = aarch64_word_bits(word, 9, 5);
      op->reglist.num_regs = aarch64_word_bits(word, 14, 13) + 1;
      return true;
    case AARCH64_OPND_LVt: {
      op->reglist.first_regno = aarch64_word_bits(word, 4, 0);
      uint32_t o = aarch64_word_bits(word, 15, 12);
      // This bound keeps the lookup inside the eleven rows.
      if (o >= 11) return false;
      const structure_row& row = STRUCTURE_TABLE[o];
      // The same bits can name a structure size that belongs to another entry, so a mismatch fails
      // this one and leaves the word to the others.
      if (row.reserved || row.elements != n) return false;
      op->reglist.num_regs = row.registers;
      return true;
    }
    case AARCH64_OPND_LVt_AL:
      op->reglist.first_regno = aarch64_word_bits(word, 4, 0);
      op->reglist.num_regs = (n == 1 && aarch64_word_bits(word, 12, 12)) ? 2 : n;
      return true;
    case AARCH64_OPND_LEt: {
      op->reglist.first_regno = aarch64_word_bits(word, 4, 0);
      // These four bits hold the lane, with bit 30 on top. Larger elements need fewer of them:
      // 0b1010 with halfwords is lane 5, and 0b1100 with words is lane 3.
      uint32_t qs = (aarch64_word_bits(word, 30, 30) << 3) | (aarch64_word_bits(word, 12, 12) << 2) |
                    aarch64_word_bits(word, 11, 10);
      switch (aarch64_word_bits(word, 15, 14)) {
        case 0:
          op->qualifier = Q::AARCH64_OPND_QLF_S_B;
          op->reglist.index = qs;
          break;
        case 1:
          // The bits that wider elements do not use for the lane must be zero or carry the size,
          // otherwise the encoding is rejected.
          if (qs & 1) return false;
          op->qualifier = Q::AARCH64_OPND_QLF_S_H;
          op->reglist.index = qs >> 1;
          break;
        case 2:
          if (qs & 2) return false;
          if ((qs & 1) == 0) {
            op->qualifier = Q::AARCH64_OPND_QLF_S_S;
            op->reglist.index = qs >> 2;
          } else {
            // For a doubleword, bit 30 alone picks the lane, so bit 12 has to be clear.
            if (aarch64_word_bits(word, 12, 12)) return false;
            op->qualifier = Q::AARCH64_OPND_QLF_S_D;
            op->reglist.index = qs >> 3;
          }
          break;
        default: return false;
      }
      op->reglist.has_index = true;
      op->reglist.num_regs = n;
      return true;
    }
    default: dis_assert(false); return false;
  }
}

// Element size and shift share one seven-bit field, whose highest set bit marks the size. For
// 0b0010011, which is 19, p is 1 and the elements are 16 bits wide: a left shift is 19 - 16 = 3
// and a right shift 32 - 19 = 13.
bool extract_shift_imm(aarch64_decoded_operand* op, uint32_t word, const aarch64_decoded_insn* inst) {
  uint32_t immh = aarch64_word_bits(word, 22, 19);
  // No set bit means no element size, and countl_zero would then make p negative.
  if (immh == 0) return false;
  int p = 31 - std::countl_zero(immh);
  int64_t imm = aarch64_word_bits(word, 22, 16);
  if (inst->opcode->iclass == AARCH64_CLASS_ASIMD_SHIFT) {
    // The table holds two arrangements per element size, picked by bit 30. With p = 2 and that bit
    // set, the index is 5.
    op->qualifier = AARCH64_ARRANGEMENT_BY_VALUE[p * 2 + aarch64_word_bits(word, 30, 30)];
  } else {
    dis_assert(inst->opcode->iclass == AARCH64_CLASS_ASISD_SHIFT);
    op->qualifier = AARCH64_SCALAR_BY_SIZE[p];
  }
  if (op->type == AARCH64_OPND_IMM_VLSR) op->imm.value = (int64_t{16} << p) - imm;
  else op->imm.value = imm - (int64_t{8} << p);
  return true;
}

bool extract_plain_imm(const aarch64_operand_desc* kind, aarch64_decoded_operand* op, uint32_t word) {
  int64_t v = all_fields(kind, word);
  // Sign extension has to come before scaling, as it relies on the raw field width. A 19-bit field
  // of all ones becomes -1, and -4 once scaled by 4.
  if (kind->flags & OPD_F_SIGN_EXTEND) v = sign_extend(static_cast<uint64_t>(v), aarch64_field_total_width(op->type));
  if (kind->flags & OPD_F_SCALE_BY_4) v *= 4;
  else if (kind->flags & OPD_F_SCALE_BY_16) v *= 16;
  // ADRP counts 4096-byte pages, so an immediate of 1 means 4096 bytes.
  if (op->type == AARCH64_OPND_ADDR_ADRP) v *= 4096;
  op->imm.value = v;
  return true;
}

// The element size is read from operand 0, so that operand must have its qualifier before this
// runs.
bool extract_simd_imm(const aarch64_operand_desc* kind, aarch64_decoded_operand* op, uint32_t word,
                      const aarch64_decoded_insn* inst) {
  dis_assert(op->idx == 1);
  if (op->type == AARCH64_OPND_SIMD_FPIMM) op->imm.is_fp = true;
  uint64_t v = all_fields(kind, word);
  // For 64-bit elements each of the eight bits stands for a whole byte: 0x81 expands to
  // 0xff000000000000ff.
  if (!op->imm.is_fp && qualifier_size(inst->operands[0].qualifier) == 8) {
    uint64_t bytes = 0;
    for (int i = 0; i < 8; ++i)
      if ((v >> i) & 1) bytes |= uint64_t{0xff} << (8 * i);
    v = bytes;
  }
  op->imm.value = static_cast<int64_t>(v);
  op->qualifier = expected_qualifier(inst, op);
  // The matched qualifier tells whether the immediate has no shift, a plain left shift, or one
  // that moves ones in from the right.
  switch (op->qualifier) {
    case Q::AARCH64_OPND_QLF_NIL: op->shifter.kind = AARCH64_MOD_NONE; break;
    case Q::AARCH64_OPND_QLF_LSL: {
      op->shifter.kind = AARCH64_MOD_LSL;
      // The shift is in whole bytes and may not leave the element, so halfwords use one bit (0 or
      // 8) and words two bits (0, 8, 16 or 24).
      switch (qualifier_size(inst->operands[0].qualifier)) {
        case 1: op->shifter.amount = 0; break;
        case 2: op->shifter.amount = aarch64_word_bits(word, 13, 13) * 8; break;
        case 4: op->shifter.amount = aarch64_word_bits(word, 14, 13) * 8; break;
        default: dis_assert(false);
      }
      break;
    }
    case Q::AARCH64_OPND_QLF_MSL:
      op->shifter.kind = AARCH64_MOD_MSL;
      op->shifter.amount = aarch64_word_bits(word, 12, 12) ? 16 : 8;
      break;
    default: dis_assert(false);
  }
  return true;
}

bool extract_ft(aarch64_decoded_operand* op, uint32_t word, const aarch64_decoded_insn* inst) {
  op->reg.regno = aarch64_word_bits(word, 4, 0);
  uint32_t iclass = inst->opcode->iclass;
  // This is a range test on the class numbers, so the enumerators between these two must stay
  // contiguous and hold just the classes meant here. Their sizes start at four bytes, hence the +
  // 2.
  if (iclass >= AARCH64_CLASS_LDST_NAPAIR && iclass <= AARCH64_CLASS_LOADLIT) {
    uint32_t opc = aarch64_word_bits(word, 31, 30);
    if (opc == 3) return false;
    op->qualifier = AARCH64_SCALAR_BY_SIZE[opc + 2];
  } else {
    // Bit 23 extends the size: values 0 to 3 are 1 to 8 bytes and 4 is a 16-byte register.
    // Anything above 4 names no register size.
    uint32_t v = (aarch64_word_bits(word, 23, 23) << 2) | aarch64_word_bits(word, 31, 30);
    if (v > 4) return false;
    op->qualifier = AARCH64_SCALAR_BY_SIZE[v];
  }
  return true;
}

// Decodes base register plus signed offset, then works out writeback from the instruction class
// and the kind's second field.
bool extract_imm_address(const aarch64_operand_desc* kind, aarch64_decoded_operand* op, uint32_t word,
                         const aarch64_decoded_insn* inst) {
  op->qualifier = expected_qualifier(inst, op);
  op->addr.base_regno = aarch64_word_bits(word, 9, 5);
  uint32_t f0 = kind->fields[0];
  int64_t offset = sign_extend(aarch64_field_value(f0, word), aarch64_bit_fields[f0].width);
  // These offsets count units of the access size, while the others are already in bytes. An imm7
  // of 0x7f is -1, and with an 8-byte qualifier the offset becomes -8. Without a qualifier there
  // is no size to multiply by.
  if (f0 == FLD_imm7 || op->qualifier == Q::AARCH64_OPND_QLF_imm_tag) {
    if (op->qualifier == AARCH64_OPND_QLF_NIL) return false;
    offset *= qualifier_size(op->qualifier);
  }
  op->addr.offset.imm = static_cast<int32_t>(offset);
  uint32_t iclass = inst->opcode->iclass;
  // These classes have no writeback form, so their second field is not consulted. In the rest it
  // separates pre-index, 1, from post-index, 0.
  if (iclass == AARCH64_CLASS_LDST_UNPRIV || iclass == AARCH64_CLASS_LDST_UNSCALED ||
      iclass == AARCH64_CLASS_LDST_NAPAIR || iclass == AARCH64_CLASS_LDST_PAIR_OFF) {
    op->addr.writeback = false;
  } else {
    op->addr.writeback = true;
    if (field(kind, 1, word) == 1) op->addr.preind = true;
    else op->addr.postind = true;
  }
  return true;
}

bool extract_simd_addr_post(aarch64_decoded_operand* op, uint32_t word, const aarch64_decoded_insn* inst) {
  op->addr.base_regno = aarch64_word_bits(word, 9, 5);
  op->addr.offset.regno = aarch64_word_bits(word, 20, 16);
  // Register number 31 here means an immediate step equal to the bytes transferred. It is not
  // stored in the word but computed from the register list in operand 0, which must be decoded
  // first.
  if (op->addr.offset.regno == 31) {
    const aarch64_decoded_operand& list = inst->operands[0];
    if (inst->opcode->operands[0] == AARCH64_OPND_LVt_AL) {
      int64_t count = opc_get_od(inst->opcode->flags) == 1 ? 1 : list.reglist.num_regs;
      op->addr.offset.imm = static_cast<int32_t>(count * qualifier_size(list.qualifier));
    } else {
      // Two registers of sixteen one-byte elements step by 2 * 1 * 16 = 32 bytes.
      op->addr.offset.imm = static_cast<int32_t>(list.reglist.num_regs * qualifier_size(list.qualifier) *
                                                 aarch64_get_qualifier_nelem(list.qualifier));
    }
  } else {
    op->addr.offset.is_reg = true;
  }
  op->addr.writeback = true;
  return true;
}

// Scans to the entry with a null name, so each table must end with one. Comparing the low 14 bits
// matches the width of the key built by the caller. The result points into the table and is null
// if nothing fits.
const aarch64_system_op* find_sys_op(const aarch64_system_op* table, uint32_t value) {
  for (const aarch64_system_op* op = table; op->name != nullptr; ++op)
    if ((op->value & 0x3fff) == value) return op;
  return nullptr;
}


// The meaning of this small number depends on the kind: vector-length multiple less one, shift
// amount, or width of a register field.
uint32_t kind_number(const aarch64_operand_desc* kind) { return opd_get_default(kind->flags); }

// The immediate-offset forms of the SVE addresses: a scaled offset from a base register.
void sve_immediate_address(const aarch64_operand_desc* kind, aarch64_decoded_operand* op, uint32_t word,
                           int64_t offset, bool mul_vl) {
  op->addr.base_regno = field(kind, 0, word);
  op->addr.offset.is_reg = false;
  op->addr.writeback = false;
  op->addr.preind = true;
  if (mul_vl) {
    // With kind number 1, an encoded -3 becomes -6 vector lengths. A zero offset drops the MUL VL
    // suffix.
    op->addr.offset.imm = static_cast<int32_t>(offset * (kind_number(kind) + 1));
    op->shifter.kind = offset != 0 ? AARCH64_MOD_MUL_VL : AARCH64_MOD_NONE;
    op->shifter.amount = 1;
    op->shifter.operator_present = offset != 0;
  } else {
    // The kind number is a power of two here: 2 with an encoded 5 gives an offset of 20.
    // Multiplying also handles negative offsets.
    op->addr.offset.imm = static_cast<int32_t>(offset * (int64_t{1} << kind_number(kind)));
    op->shifter.operator_present = false;
  }
  op->shifter.amount_present = false;
}

// The argument must not be 0, for which this gives -1. For 0b1101 it gives 3.
int highest_bit(uint64_t v) { return 63 - std::countl_zero(v); }

// Takes the kinds that the public function does not list. Kinds that differ just in scale or
// number of registers share a case and get that difference from the kind's flags or the opcode's.
bool extract_sve(const aarch64_operand_desc* kind, aarch64_decoded_operand* op, uint32_t word,
                 const aarch64_decoded_insn* inst) {
  const uint32_t t = op->type;
  switch (t) {
    case AARCH64_OPND_SVE_Pd:
    case AARCH64_OPND_SVE_Pg3:
    case AARCH64_OPND_SVE_Pg4_5:
    case AARCH64_OPND_SVE_Pg4_10:
    case AARCH64_OPND_SVE_Pg4_16:
    case AARCH64_OPND_SVE_Pm:
    case AARCH64_OPND_SVE_Pn:
    case AARCH64_OPND_SVE_Pt:
    case AARCH64_OPND_SVE_Rm:
    case AARCH64_OPND_SVE_Rn_SP:
    case AARCH64_OPND_SVE_VZn:
    case AARCH64_OPND_SVE_Vd:
    case AARCH64_OPND_SVE_Vm:
    case AARCH64_OPND_SVE_Vn:
    case AARCH64_OPND_SVE_Za_5:
    case AARCH64_OPND_SVE_Za_16:
    case AARCH64_OPND_SVE_Zd:
    case AARCH64_OPND_SVE_Zm_5:
    case AARCH64_OPND_SVE_Zm_16:
    case AARCH64_OPND_SVE_Zn:
    case AARCH64_OPND_SVE_Zt: op->reg.regno = field(kind, 0, word); return true;
    case AARCH64_OPND_SVE_PATTERN:
    case AARCH64_OPND_SVE_PRFOP:
    case AARCH64_OPND_SVE_SIMM5:
    case AARCH64_OPND_SVE_SIMM5B:
    case AARCH64_OPND_SVE_SIMM6:
    case AARCH64_OPND_SVE_SIMM8:
    case AARCH64_OPND_SVE_UIMM3:
    case AARCH64_OPND_SVE_UIMM7:
    case AARCH64_OPND_SVE_UIMM8:
    case AARCH64_OPND_SVE_UIMM8_53: return extract_plain_imm(kind, op, word);
    case AARCH64_OPND_SVE_PATTERN_SCALED: {
      extract_plain_imm(kind, op, word);
      // The multiplier is stored less one: 3 means a multiplier of 4, and 0 means 1, which is left
      // out of the text.
      uint32_t mul = aarch64_word_bits(word, 19, 16);
      op->shifter.kind = AARCH64_MOD_MUL;
      op->shifter.amount = int64_t{mul} + 1;
      op->shifter.operator_present = mul != 0;
      op->shifter.amount_present = mul != 0;
      return true;
    }
    case AARCH64_OPND_SVE_FPIMM8:
      op->imm.value = all_fields(kind, word);
      op->imm.is_fp = true;
      return true;
    case AARCH64_OPND_SVE_IMM_ROT1:
    // A single bit selects between 90 and 270 degrees.
    case AARCH64_OPND_SVE_IMM_ROT3: op->imm.value = int64_t{field(kind, 0, word)} * 180 + 90; return true;
    case AARCH64_OPND_SVE_IMM_ROT2: op->imm.value = int64_t{field(kind, 0, word)} * 90; return true;
    case AARCH64_OPND_SVE_LIMM:
    case AARCH64_OPND_SVE_INV_LIMM:
    case AARCH64_OPND_SVE_LIMM_MOV: {
      uint64_t value;
      uint32_t esize = qualifier_size(inst->operands[0].qualifier);
      if (!aarch64_decode_logical_immediate(esize, all_fields(kind, word), &value)) return false;
      // The encoding holds the complement of the value this kind shows, so it is inverted after
      // the pattern is expanded.
      if (t == AARCH64_OPND_SVE_INV_LIMM) value = ~value;
      op->imm.value = static_cast<int64_t>(value);
      // For the MOV form a valid pattern is not enough: if the check refuses it, this entry fails
      // and the word can go to another one.
      return t != AARCH64_OPND_SVE_LIMM_MOV ||
             aarch64_sve_mov_immediate_ok(static_cast<int64_t>(value), static_cast<int>(esize));
    }
    case AARCH64_OPND_SVE_AIMM:
    case AARCH64_OPND_SVE_ASIMM: {
      uint32_t raw = all_fields(kind, word);
      // The low eight bits are the value, signed or not by kind, and bit 8 asks for a shift left
      // by 8.
      int64_t v = t == AARCH64_OPND_SVE_ASIMM ? sign_extend(raw & 0xff, 8) : int64_t{raw & 0xff};
      op->shifter.kind = AARCH64_MOD_LSL;
      op->shifter.amount = 0;
      if (raw & 0x100) {
        // A shifted zero would look the same as a plain zero, so 0x100 keeps an explicit shift of
        // 8. Other values have it folded in: 0x105 becomes 5 * 256 = 1280, and a signed 0x1ff
        // becomes -256.
        if ((raw & 0xff) == 0) {
          op->shifter.amount = 8;
          op->shifter.operator_present = true;
          op->shifter.amount_present = true;
        } else {
          v *= 256;
        }
      }
      op->imm.value = v;
      return true;
    }
    case AARCH64_OPND_SVE_I1_HALF_ONE:
    case AARCH64_OPND_SVE_I1_HALF_TWO:
    case AARCH64_OPND_SVE_I1_ZERO_ONE: {
      bool one = field(kind, 0, word) == 1;
      op->imm.is_fp = true;
      // The values are stored as single-precision bit patterns: 0x3f000000 is 0.5, 0x3f800000 is
      // 1.0 and 0x40000000 is 2.0.
      if (t == AARCH64_OPND_SVE_I1_HALF_ONE) op->imm.value = one ? 0x3f800000 : 0x3f000000;
      else if (t == AARCH64_OPND_SVE_I1_HALF_TWO) op->imm.value = one ? 0x40000000 : 0x3f000000;
      else op->imm.value = one ? 0x3f800000 : 0;
      return true;
    }
    case AARCH64_OPND_SVE_Zn_INDEX: {
      op->reglane.regno = field(kind, 0, word);
      uint32_t v = (aarch64_word_bits(word, 23, 22) << 5) | aarch64_word_bits(word, 20, 16);
      // The lowest set bit marks the element size and must lie in the low five bits. For v =
      // 0b0100100, low is 2 and the index is 36 >> 3 = 4.
      if ((v & 31) == 0) return false;
      int low = std::countr_zero(v);
      op->reglane.index = v >> (low + 1);
      return true;
    }
    case AARCH64_OPND_SVE_Zm3_INDEX:
    case AARCH64_OPND_SVE_Zm3_22_INDEX:
    case AARCH64_OPND_SVE_Zm3_11_INDEX:
    case AARCH64_OPND_SVE_Zm4_11_INDEX:
    case AARCH64_OPND_SVE_Zm4_INDEX: {
      uint32_t v = all_fields(kind, word);
      uint32_t width = kind_number(kind);
      // The joined fields hold the index above the register number, split at the width given by
      // the kind. With width 3, 0b10101 is register 5, index 2.
      op->reglane.regno = v & ((1u << width) - 1);
      op->reglane.index = v >> width;
      return true;
    }
    case AARCH64_OPND_SVE_ZnxN:
    case AARCH64_OPND_SVE_ZtxN:
      op->reglist.first_regno = field(kind, 0, word);
      op->reglist.num_regs = opc_get_od(inst->opcode->flags);
      return true;
    case AARCH64_OPND_SVE_SHLIMM_PRED:
    case AARCH64_OPND_SVE_SHLIMM_UNPRED:
    case AARCH64_OPND_SVE_SHLIMM_UNPRED_22:
    case AARCH64_OPND_SVE_SHRIMM_PRED:
    case AARCH64_OPND_SVE_SHRIMM_UNPRED:
    case AARCH64_OPND_SVE_SHRIMM_UNPRED_22: {
      // The highest set bit marks the element size, as in the vector shifts above. For 13 the top
      // bit is worth 8, so a left shift is 13 - 8 = 5 and a right shift 16 - 13 = 3.
      uint64_t v = all_fields(kind, word);
      if (v == 0) return false;
      int64_t top = int64_t{1} << highest_bit(v);
      bool left = t == AARCH64_OPND_SVE_SHLIMM_PRED || t == AARCH64_OPND_SVE_SHLIMM_UNPRED ||
                  t == AARCH64_OPND_SVE_SHLIMM_UNPRED_22;
      op->imm.value = left ? static_cast<int64_t>(v) - top : 2 * top - static_cast<int64_t>(v);
      return true;
    }
    case AARCH64_OPND_SVE_ADDR_RI_S4xVL:
    case AARCH64_OPND_SVE_ADDR_RI_S4x2xVL:
    case AARCH64_OPND_SVE_ADDR_RI_S4x3xVL:
    case AARCH64_OPND_SVE_ADDR_RI_S4x4xVL:
      sve_immediate_address(kind, op, word, sign_extend(aarch64_word_bits(word, 19, 16), 4), true);
      return true;
    case AARCH64_OPND_SVE_ADDR_RI_S6xVL:
      sve_immediate_address(kind, op, word, sign_extend(aarch64_word_bits(word, 21, 16), 6), true);
      return true;
    case AARCH64_OPND_SVE_ADDR_RI_S9xVL:
      // The nine-bit offset is split in the word: six high bits and three low ones are joined
      // before the sign is extended. Parts 1 and 2 give (1 << 3) | 2 = 10.
      sve_immediate_address(kind, op, word,
                            sign_extend((aarch64_word_bits(word, 21, 16) << 3) | aarch64_word_bits(word, 12, 10), 9), true);
      return true;
    case AARCH64_OPND_SVE_ADDR_RI_S4x16:
    case AARCH64_OPND_SVE_ADDR_RI_S4x32:
      sve_immediate_address(kind, op, word, sign_extend(aarch64_word_bits(word, 19, 16), 4), false);
      return true;
    case AARCH64_OPND_SVE_ADDR_RI_U6:
    case AARCH64_OPND_SVE_ADDR_RI_U6x2:
    case AARCH64_OPND_SVE_ADDR_RI_U6x4:
    case AARCH64_OPND_SVE_ADDR_RI_U6x8:
      // This offset is unsigned and runs from 0 to 63 before scaling, so it must not go through
      // sign_extend.
      sve_immediate_address(kind, op, word, aarch64_word_bits(word, 21, 16), false);
      return true;
    case AARCH64_OPND_SVE_ADDR_ZI_U5:
    case AARCH64_OPND_SVE_ADDR_ZI_U5x2:
    case AARCH64_OPND_SVE_ADDR_ZI_U5x4:
    case AARCH64_OPND_SVE_ADDR_ZI_U5x8:
      sve_immediate_address(kind, op, word, aarch64_word_bits(word, 20, 16), false);
      return true;
    case AARCH64_OPND_SVE_ADDR_R:
    case AARCH64_OPND_SVE_ADDR_RR:
    case AARCH64_OPND_SVE_ADDR_RR_LSL1:
    case AARCH64_OPND_SVE_ADDR_RR_LSL2:
    case AARCH64_OPND_SVE_ADDR_RR_LSL3:
    case AARCH64_OPND_SVE_ADDR_RX:
    case AARCH64_OPND_SVE_ADDR_RX_LSL1:
    case AARCH64_OPND_SVE_ADDR_RX_LSL2:
    case AARCH64_OPND_SVE_ADDR_RX_LSL3:
    case AARCH64_OPND_SVE_ADDR_ZX:
    case AARCH64_OPND_SVE_ADDR_RZ:
    case AARCH64_OPND_SVE_ADDR_RZ_LSL1:
    case AARCH64_OPND_SVE_ADDR_RZ_LSL2:
    case AARCH64_OPND_SVE_ADDR_RZ_LSL3: {
      uint32_t index = field(kind, 1, word);
      // Kinds with this flag do not admit the zero register as an index, so 31 fails the entry.
      if (index == 31 && (kind->flags & OPD_F_NO_ZR)) return false;
      uint32_t amount = kind_number(kind);
      op->addr.base_regno = field(kind, 0, word);
      op->addr.offset.regno = index;
      op->addr.offset.is_reg = true;
      op->addr.writeback = false;
      op->addr.preind = true;
      op->shifter.kind = AARCH64_MOD_LSL;
      op->shifter.amount = amount;
      // A shift by 0 is the plain form, so neither operator nor amount is marked for printing.
      op->shifter.operator_present = amount != 0;
      op->shifter.amount_present = amount != 0;
      return true;
    }
    case AARCH64_OPND_SVE_ADDR_RZ_XTW_14:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW_22:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW1_14:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW1_22:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW2_14:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW2_22:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW3_14:
    case AARCH64_OPND_SVE_ADDR_RZ_XTW3_22: {
      uint32_t amount = kind_number(kind);
      op->addr.base_regno = field(kind, 0, word);
      op->addr.offset.regno = field(kind, 1, word);
      op->addr.offset.is_reg = true;
      op->addr.preind = true;
      op->shifter.kind = field(kind, 2, word) == 1 ? AARCH64_MOD_SXTW : AARCH64_MOD_UXTW;
      op->shifter.amount = amount;
      // The extension changes how the offset register is read, so its name is kept even when the
      // amount is 0.
      op->shifter.operator_present = true;
      op->shifter.amount_present = amount != 0;
      return true;
    }
    case AARCH64_OPND_SVE_ADDR_ZZ_LSL:
    case AARCH64_OPND_SVE_ADDR_ZZ_SXTW:
    case AARCH64_OPND_SVE_ADDR_ZZ_UXTW: {
      op->addr.base_regno = field(kind, 0, word);
      op->addr.offset.regno = field(kind, 1, word);
      op->addr.offset.is_reg = true;
      op->addr.preind = true;
      op->shifter.kind = t == AARCH64_OPND_SVE_ADDR_ZZ_LSL    ? AARCH64_MOD_LSL
                         : t == AARCH64_OPND_SVE_ADDR_ZZ_SXTW ? AARCH64_MOD_SXTW
                                                              : AARCH64_MOD_UXTW;
      // Here the amount comes from the word itself, 0 to 3, and not from the kind's flags.
      op->shifter.amount = aarch64_word_bits(word, 11, 10);
      op->shifter.amount_present = op->shifter.amount != 0;
      op->shifter.operator_present = t == AARCH64_OPND_SVE_ADDR_ZZ_LSL ? op->shifter.amount != 0 : true;
      return true;
    }
    default: dis_assert(false); return false;
  }
}

}  // namespace

// Fills op in place and answers false when the word does not fit this entry. Several cases read
// operand 0 or the operand just before, so operands must be extracted in ascending order with
// those qualifiers already known.
bool aarch64_extract_operand_by_kind(const aarch64_operand_desc* kind, aarch64_decoded_operand* op, uint32_t word,
                                     const aarch64_decoded_insn* inst, aarch64_operand_error_detail*) {
  switch (op->type) {
    case AARCH64_OPND_Rd:
    case AARCH64_OPND_Rn:
    case AARCH64_OPND_Rm:
    case AARCH64_OPND_Rt:
    case AARCH64_OPND_Rt2:
    case AARCH64_OPND_Rt_LS64:
    case AARCH64_OPND_Rt_SP:
    case AARCH64_OPND_Rs:
    case AARCH64_OPND_Ra:
    case AARCH64_OPND_Rd_SP:
    case AARCH64_OPND_Rn_SP:
    case AARCH64_OPND_Rm_SP:
    case AARCH64_OPND_Fd:
    case AARCH64_OPND_Fn:
    case AARCH64_OPND_Fm:
    case AARCH64_OPND_Fa:
    case AARCH64_OPND_Ft2:
    case AARCH64_OPND_Sd:
    case AARCH64_OPND_Sn:
    case AARCH64_OPND_Sm:
    case AARCH64_OPND_Va:
    case AARCH64_OPND_Vd:
    case AARCH64_OPND_Vn:
    case AARCH64_OPND_Vm:
    case AARCH64_OPND_VdD1:
    case AARCH64_OPND_VnD1: return extract_reg(kind, op, word);
    case AARCH64_OPND_PAIRREG:
      dis_assert(op->idx == 1 || op->idx == 3);
      // The second register of a pair has no field in the word; it is the preceding operand's
      // number plus one, so 4 is followed by 5.
      op->reg.regno = inst->operands[op->idx - 1].reg.regno + 1;
      return true;
    case AARCH64_OPND_Rt_SYS:
      dis_assert(op->idx == 1);
      op->reg.regno = field(kind, 0, word);
      // A register is present when the operation takes one, and also when the word names one that the
      // operation does not take: the constraint check then rejects the alias and the word shows as sys.
      op->present = (inst->operands[0].sysins_op != nullptr && aarch64_sys_op_has_register(inst->operands[0].sysins_op)) ||
                    op->reg.regno != 31;
      return true;
    case AARCH64_OPND_Ed:
    case AARCH64_OPND_En:
    case AARCH64_OPND_Em:
    case AARCH64_OPND_Em16:
    case AARCH64_OPND_SM3_IMM2: return extract_reglane(kind, op, word, inst);
    case AARCH64_OPND_LVn:
    case AARCH64_OPND_LVt:
    case AARCH64_OPND_LVt_AL:
    case AARCH64_OPND_LEt: return extract_reglist(op, word, inst);
    case AARCH64_OPND_IMM_VLSL:
    case AARCH64_OPND_IMM_VLSR: return extract_shift_imm(op, word, inst);
    case AARCH64_OPND_SHLL_IMM: {
      uint32_t size = aarch64_word_bits(word, 23, 22);
      if (size == 3) return false;
      // Sizes 0, 1 and 2 give shifts of 8, 16 and 32, each the full width of the source element.
      op->imm.value = int64_t{8} << size;
      return true;
    }
    case AARCH64_OPND_CRn:
    case AARCH64_OPND_CRm:
    case AARCH64_OPND_IDX:
    case AARCH64_OPND_MASK:
    case AARCH64_OPND_IMMR:
    case AARCH64_OPND_IMMS:
    case AARCH64_OPND_WIDTH:
    case AARCH64_OPND_IMM:
    case AARCH64_OPND_IMM_2:
    case AARCH64_OPND_UIMM3_OP1:
    case AARCH64_OPND_UIMM3_OP2:
    case AARCH64_OPND_UIMM4:
    case AARCH64_OPND_UIMM4_ADDG:
    case AARCH64_OPND_UIMM7:
    case AARCH64_OPND_UIMM10:
    case AARCH64_OPND_BIT_NUM:
    case AARCH64_OPND_EXCEPTION:
    case AARCH64_OPND_UNDEFINED:
    case AARCH64_OPND_CCMP_IMM:
    case AARCH64_OPND_SIMM5:
    case AARCH64_OPND_NZCV:
    case AARCH64_OPND_ADDR_ADRP:
    case AARCH64_OPND_ADDR_PCREL14:
    case AARCH64_OPND_ADDR_PCREL19:
    case AARCH64_OPND_ADDR_PCREL21:
    case AARCH64_OPND_ADDR_PCREL26:
    case AARCH64_OPND_TME_UIMM16: return extract_plain_imm(kind, op, word);
    case AARCH64_OPND_HALF:
      extract_plain_imm(kind, op, word);
      op->shifter.kind = AARCH64_MOD_LSL;
      // The two bits select one of four 16-bit positions: 2 means a shift of 32.
      op->shifter.amount = int64_t{aarch64_word_bits(word, 22, 21)} * 16;
      return true;
    case AARCH64_OPND_SIMD_IMM:
    case AARCH64_OPND_SIMD_IMM_SFT:
    case AARCH64_OPND_SIMD_FPIMM: return extract_simd_imm(kind, op, word, inst);
    case AARCH64_OPND_FPIMM:
      op->imm.value = all_fields(kind, word);
      op->imm.is_fp = true;
      return true;
    case AARCH64_OPND_IMM_ROT3: op->imm.value = int64_t{field(kind, 0, word)} * 180 + 90; return true;
    case AARCH64_OPND_IMM_ROT1:
    case AARCH64_OPND_IMM_ROT2: op->imm.value = int64_t{field(kind, 0, word)} * 90; return true;
    // The field holds 64 less the number of fraction bits, so 60 means 4.
    case AARCH64_OPND_FBITS: op->imm.value = 64 - int64_t{aarch64_word_bits(word, 15, 10)}; return true;
    case AARCH64_OPND_AIMM:
      if (aarch64_word_bits(word, 23, 23)) return false;
      op->imm.value = aarch64_word_bits(word, 21, 10);
      op->shifter.kind = AARCH64_MOD_LSL;
      // Bit 22 moves the 12-bit immediate up by 12, and the value is kept unshifted next to that
      // amount.
      op->shifter.amount = aarch64_word_bits(word, 22, 22) ? 12 : 0;
      return true;
    case AARCH64_OPND_LIMM: {
      uint64_t value;
      // The expanded pattern is cut to the size of operand 0, so the same bits give 32 or 64 bits
      // of immediate.
      uint32_t esize = qualifier_size(inst->operands[0].qualifier);
      if (!aarch64_decode_logical_immediate(esize, all_fields(kind, word), &value)) return false;
      op->imm.value = static_cast<int64_t>(value);
      return true;
    }
    case AARCH64_OPND_Ft: return extract_ft(op, word, inst);
    case AARCH64_OPND_ADDR_SIMPLE:
    case AARCH64_OPND_SIMD_ADDR_SIMPLE: op->addr.base_regno = aarch64_word_bits(word, 9, 5); return true;
    case AARCH64_OPND_ADDR_OFFSET:
      op->qualifier = expected_qualifier(inst, op);
      op->addr.base_regno = field(kind, 0, word);
      op->addr.offset.imm = static_cast<int32_t>(sign_extend(field(kind, 1, word), 9));
      // Without this bit the address is a plain offset, and neither writeback nor pre-index is
      // set.
      if (field(kind, 2, word) == 1) {
        op->addr.writeback = true;
        op->addr.preind = true;
      }
      return true;
    case AARCH64_OPND_ADDR_REGOFF:
      op->addr.base_regno = aarch64_word_bits(word, 9, 5);
      op->addr.offset.regno = aarch64_word_bits(word, 20, 16);
      op->addr.offset.is_reg = true;
      op->shifter.kind = aarch64_modifier_from_value(aarch64_word_bits(word, 15, 13), true);
      // Extending a full 64-bit index changes nothing, so it is shown as a plain shift.
      if (op->shifter.kind == AARCH64_MOD_UXTX) op->shifter.kind = AARCH64_MOD_LSL;
      if (aarch64_word_bits(word, 12, 12) == 0) {
        op->shifter.amount = 0;
        op->shifter.amount_present = false;
      } else {
        op->qualifier = expected_qualifier(inst, op);
        if (op->qualifier == AARCH64_OPND_QLF_NIL) return false;
        // When bit 12 is set, the index is scaled by the access size: 8 bytes give a shift of 3.
        // That is why a missing qualifier fails the decode here but is not looked up in the
        // unshifted form.
        op->shifter.amount = aarch64_log2_size(qualifier_size(op->qualifier));
        op->shifter.amount_present = true;
      }
      return true;
    case AARCH64_OPND_ADDR_SIMM7:
    case AARCH64_OPND_ADDR_SIMM9:
    case AARCH64_OPND_ADDR_SIMM9_2:
    case AARCH64_OPND_ADDR_SIMM11:
    case AARCH64_OPND_ADDR_SIMM13: return extract_imm_address(kind, op, word, inst);
    case AARCH64_OPND_ADDR_UIMM12:
      op->qualifier = expected_qualifier(inst, op);
      if (op->qualifier == AARCH64_OPND_QLF_NIL) return false;
      op->addr.base_regno = field(kind, 0, word);
      // The offset is unsigned and counts access-sized units: 3 with an 8-byte access is 3 << 3 =
      // 24.
      op->addr.offset.imm = static_cast<int32_t>(field(kind, 1, word) << aarch64_log2_size(qualifier_size(op->qualifier)));
      return true;
    case AARCH64_OPND_ADDR_SIMM10: {
      op->qualifier = expected_qualifier(inst, op);
      op->addr.base_regno = field(kind, 0, word);
      // The sign bit lies apart from the other nine bits and is joined on top before extension.
      // All ten bits set give -1, which is -8 bytes after scaling.
      uint32_t raw = (field(kind, 1, word) << 9) | field(kind, 2, word);
      op->addr.offset.imm = static_cast<int32_t>(sign_extend(raw, 10) * 8);
      if (field(kind, 3, word) == 1) {
        op->addr.writeback = true;
        op->addr.preind = true;
      }
      return true;
    }
    case AARCH64_OPND_SIMD_ADDR_POST: return extract_simd_addr_post(op, word, inst);
    case AARCH64_OPND_COND:
    case AARCH64_OPND_COND1: op->cond = aarch64_condition_from_value(aarch64_word_bits(word, 15, 12)); return true;
    case AARCH64_OPND_SYSREG:
      // Packs five fields of 2, 3, 4, 4 and 3 bits into a 16-bit register number. The tables
      // searched by this number must use the same layout.
      op->sysreg.value = (aarch64_word_bits(word, 20, 19) << 14) | (aarch64_word_bits(word, 18, 16) << 11) |
                         (aarch64_word_bits(word, 15, 12) << 7) | (aarch64_word_bits(word, 11, 8) << 3) |
                         aarch64_word_bits(word, 7, 5);
      op->sysreg.flags = 0;
      if (inst->opcode->iclass == AARCH64_CLASS_SYSTEM) {
        uint64_t f = inst->opcode->flags;
        // An entry with just one of the two flags records that direction on the operand; with both
        // or neither the flags stay 0.
        if ((f & OPC_SYS_READ) && !(f & OPC_SYS_WRITE)) op->sysreg.flags = SYSREG_F_READ_ONLY;
        else if ((f & OPC_SYS_WRITE) && !(f & OPC_SYS_READ)) op->sysreg.flags = SYSREG_F_WRITE_ONLY;
      }
      return true;
    case AARCH64_OPND_PSTATEFIELD: {
      op->pstatefield = (aarch64_word_bits(word, 18, 16) << 3) | aarch64_word_bits(word, 7, 5);
      // The packed value must appear in the table, which ends at a null name; an unknown field
      // fails the decode.
      for (const aarch64_system_register* f = aarch64_pstatefields; f->name != nullptr; ++f)
        if (f->value == op->pstatefield) return true;
      return false;
    }
    case AARCH64_OPND_SYSREG_AT:
    case AARCH64_OPND_SYSREG_DC:
    case AARCH64_OPND_SYSREG_IC:
    case AARCH64_OPND_SYSREG_TLBI:
    case AARCH64_OPND_SYSREG_SR: {
      // This is the system register layout without its top two bits, which leaves the 14 bits
      // find_sys_op compares.
      uint32_t v = (aarch64_word_bits(word, 18, 16) << 11) | (aarch64_word_bits(word, 15, 12) << 7) |
                   (aarch64_word_bits(word, 11, 8) << 3) | aarch64_word_bits(word, 7, 5);
      const aarch64_system_op* table = nullptr;
      switch (op->type) {
        case AARCH64_OPND_SYSREG_AT: table = aarch64_at_ops; break;
        case AARCH64_OPND_SYSREG_DC: table = aarch64_dc_ops; break;
        case AARCH64_OPND_SYSREG_IC: table = aarch64_ic_ops; break;
        case AARCH64_OPND_SYSREG_TLBI: table = aarch64_tlbi_ops; break;
        default:
          table = aarch64_sr_ops;
          // This table is searched with the low three bits cleared, so its entries are told apart
          // by the remaining fields alone.
          v &= ~7u;
          break;
      }
      op->sysins_op = find_sys_op(table, v);
      return op->sysins_op != nullptr;
    }
    case AARCH64_OPND_BARRIER:
    // All sixteen values of the four bits are used as an index without a check, so the table needs
    // sixteen entries. The prefetch table below needs 32 for its five bits in the same way.
    case AARCH64_OPND_BARRIER_ISB: op->barrier = &aarch64_barrier_options[aarch64_word_bits(word, 11, 8)]; return true;
    case AARCH64_OPND_BARRIER_DSB_NXS:
      op->barrier = &aarch64_barrier_dsb_nxs_options[aarch64_word_bits(word, 11, 10)];
      return true;
    case AARCH64_OPND_PRFOP: op->prfop = &aarch64_prefetch_ops[aarch64_word_bits(word, 4, 0)]; return true;
    case AARCH64_OPND_BTI: {
      uint32_t v = (aarch64_word_bits(word, 11, 8) << 3) | aarch64_word_bits(word, 7, 5);
      for (const aarch64_name_value* h = aarch64_hint_options; h->name != nullptr; ++h) {
        // Just the low eight bits of a hint's value are the encoding to compare, and a value with
        // no match fails this entry.
        if ((h->value & 0xff) == v) {
          op->hint_option = h;
          return true;
        }
      }
      return false;
    }
    // This operand has no bits of its own to read, so there is nothing to extract or reject.
    case AARCH64_OPND_BARRIER_PSB: return true;
    case AARCH64_OPND_Rm_EXT: {
      op->reg.regno = aarch64_word_bits(word, 20, 16);
      op->shifter.kind = aarch64_modifier_from_value(aarch64_word_bits(word, 15, 13), true);
      op->shifter.amount = aarch64_word_bits(word, 12, 10);
      op->shifter.operator_present = true;
      dis_assert(inst->operands[0].qualifier != AARCH64_OPND_QLF_NIL);
      op->qualifier = Q::AARCH64_OPND_QLF_W;
      // The index register is a W register unless the destination is X and the extension takes a
      // full 64-bit source. This needs operand 0's qualifier, as asserted above.
      if (inst->operands[0].qualifier == Q::AARCH64_OPND_QLF_X &&
          (op->shifter.kind == AARCH64_MOD_UXTX || op->shifter.kind == AARCH64_MOD_SXTX))
        op->qualifier = Q::AARCH64_OPND_QLF_X;
      return true;
    }
    case AARCH64_OPND_Rm_SFT:
      op->reg.regno = aarch64_word_bits(word, 20, 16);
      op->shifter.kind = aarch64_modifier_from_value(aarch64_word_bits(word, 23, 22), false);
      // Rotation is valid just for the logical class; in the other classes the same two bits are
      // not a valid shift.
      if (op->shifter.kind == AARCH64_MOD_ROR && inst->opcode->iclass != AARCH64_CLASS_LOG_SHIFT) return false;
      op->shifter.amount = aarch64_word_bits(word, 15, 10);
      op->shifter.operator_present = true;
      return true;
    default: return extract_sve(kind, op, word, inst);
  }
}
