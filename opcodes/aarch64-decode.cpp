// AArch64 instruction decoding: candidate entries, instruction-specific fields, qualifiers and preferred aliases.
#include <algorithm>
#include <bit>
#include <vector>

#include "opcodes/aarch64-opc.h"
#include "opcodes/dis-report.h"

using Q = aarch64_opnd_qualifier;

namespace {

// Pointer subtraction, so entry must point into aarch64_opcode_table itself; a copied entry would
// give a meaningless index.
size_t table_index(const aarch64_opcode_entry* entry) { return static_cast<size_t>(entry - aarch64_opcode_table); }

// The alias chains, computed once from the table: for each entry with aliases, its members in preference order.
struct alias_chains {
  // The base is a member of its own chain, so a chain that exists has at least one element.
  std::vector<std::vector<uint32_t>> chain;  // by table index; empty for entries without aliases
  std::vector<int32_t> next;                 // next member of the chain a member belongs to, -1 at the end
  std::vector<int32_t> owner;                // the base entry whose chain holds an alias, -1 for none
};

// Built on the first call by comparing each base with the whole table, then kept for the life of
// the program, so references into it stay valid. The table must not change after that first call.
const alias_chains& chains() {
  static const alias_chains built = [] {
    alias_chains c;
    size_t n = aarch64_opcode_table_size;
    c.chain.resize(n);
    c.next.assign(n, -1);
    c.owner.assign(n, -1);
    for (size_t b = 0; b < n; ++b) {
      const aarch64_opcode_entry& base = aarch64_opcode_table[b];
      if (!(base.flags & OPC_HAS_ALIAS)) continue;
      std::vector<uint32_t> members{static_cast<uint32_t>(b)};
      for (size_t a = 0; a < n; ++a) {
        const aarch64_opcode_entry& alias = aarch64_opcode_table[a];
        // An alias joins just the first base in table order that accepts it, because next and
        // owner have a single slot per entry.
        if (!(alias.flags & OPC_ALIAS) || c.owner[a] >= 0) continue;
        // The alias must fix at least the bits the base fixes, and the next test requires the same
        // values there, so its encodings are a subset of the base's. With base mask 0xff000000 and
        // opcode 0x12000000, an alias with mask 0xff00001f and opcode 0x1200001f passes both
        // tests.
        if ((alias.mask & base.mask) != base.mask) continue;
        if ((alias.opcode & base.mask) != base.opcode) continue;
        members.push_back(static_cast<uint32_t>(a));
        c.owner[a] = static_cast<int32_t>(b);
      }
      // Higher priority comes first; at equal priority an alias precedes a real form, and between
      // two of the same sort the later table entry wins. Reordering the table can therefore change
      // which alias is preferred.
      std::stable_sort(members.begin(), members.end(), [](uint32_t x, uint32_t y) {
        const aarch64_opcode_entry& ex = aarch64_opcode_table[x];
        const aarch64_opcode_entry& ey = aarch64_opcode_table[y];
        unsigned px = opc_get_priority(ex.flags), py = opc_get_priority(ey.flags);
        if (px != py) return px > py;
        bool ax = (ex.flags & OPC_ALIAS) != 0, ay = (ey.flags & OPC_ALIAS) != 0;
        if (ax != ay) return ax;
        return x > y;
      });
      // Writing the bound as k + 1 avoids an unsigned subtraction; a chain of one member leaves
      // its next at -1.
      for (size_t k = 0; k + 1 < members.size(); ++k) c.next[members[k]] = static_cast<int32_t>(members[k + 1]);
      c.chain[b] = std::move(members);
    }
    return c;
  }();
  return built;
}

// The first candidate qualifier of an operand whose standard value agrees with value on the free bits.
uint8_t qualifier_by_free_bits(const aarch64_opcode_entry* entry, int index, uint32_t value, uint32_t avail) {
  // Bits the entry fixes are masked out by avail and cannot cause a mismatch. With value 5 and
  // avail 6, a standard value of 4 is accepted: 4 ^ 5 is 1, and 1 & 6 is 0.
  for (const aarch64_qualifier_seq& seq : entry->qualifiers_list) {
    uint8_t q = seq[index];
    // A NIL at this position ends the search, so sequences after it are not looked at.
    if (q == AARCH64_OPND_QLF_NIL) break;
    if (((aarch64_get_qualifier_standard_value(q) ^ value) & avail) == 0) return q;
  }
  return AARCH64_OPND_QLF_NIL;
}

// The integer operand that an sf-like bit sizes: operand 0 when it is an integer register, else operand 1.
int sf_operand(const aarch64_decoded_insn* inst) {
  // Relies on the operand types being filled in already, which aarch64_decode_with_opcode does
  // before the special steps.
  if (aarch64_get_operand_class(inst->operands[0].type) == AARCH64_OPND_CLASS_INT_REG) return 0;
  dis_assert(aarch64_get_operand_class(inst->operands[1].type) == AARCH64_OPND_CLASS_INT_REG);
  return 1;
}

uint8_t w_or_x(uint32_t bit) { return bit ? uint8_t{Q::AARCH64_OPND_QLF_X} : uint8_t{Q::AARCH64_OPND_QLF_W}; }

// Two sorts of case share this switch: the conversions set a qualifier from a size field, while
// the moves and NOTs set nothing and just test whether register or immediate fields have the form
// the entry needs. An op without a case rejects the word, so a new OPC_MISC entry needs one here.
bool decode_misc(const aarch64_opcode_entry* entry, uint32_t word, aarch64_decoded_insn* inst) {
  switch (entry->op) {
    case OP_FCVT: {
      uint32_t opc = aarch64_word_bits(word, 16, 15);
      constexpr uint8_t BY_OPC[] = {Q::AARCH64_OPND_QLF_S_S, Q::AARCH64_OPND_QLF_S_D, AARCH64_OPND_QLF_NIL,
                                    Q::AARCH64_OPND_QLF_S_H};
      // The value 2 has no qualifier, which is why its slot in the table is NIL.
      if (opc == 2) return false;
      inst->operands[0].qualifier = BY_OPC[opc];
      return true;
    }
    case OP_FCVTN:
    case OP_FCVTN2:
    case OP_FCVTL:
    case OP_FCVTL2: {
      uint8_t q = aarch64_word_bits(word, 22, 22) ? uint8_t{Q::AARCH64_OPND_QLF_V_2D} : uint8_t{Q::AARCH64_OPND_QLF_V_4S};
      // The sized operand is the wide one: the source when narrowing, the destination when
      // lengthening.
      int index = (entry->op == OP_FCVTN || entry->op == OP_FCVTN2) ? 1 : 0;
      inst->operands[index].qualifier = q;
      return true;
    }
    case OP_FCVTXN_S:
      if (aarch64_word_bits(word, 22, 22) == 0) return false;
      inst->operands[0].qualifier = Q::AARCH64_OPND_QLF_S_S;
      return true;
    case OP_MOV_P_P:
    case OP_MOVS_P_P:
      return aarch64_word_bits(word, 8, 5) == aarch64_word_bits(word, 19, 16) &&
             aarch64_word_bits(word, 8, 5) == aarch64_word_bits(word, 13, 10);
    case OP_MOV_Z_P_Z: return aarch64_word_bits(word, 4, 0) == aarch64_word_bits(word, 20, 16);
    case OP_MOV_Z_V: {
      // Joins the two high bits and the five low bits into one 7-bit value. A single set bit up to
      // 16 is accepted here, so 8 passes, while 24 (two bits) and 32 (too high) do not.
      uint32_t v = (aarch64_word_bits(word, 23, 22) << 5) | aarch64_word_bits(word, 20, 16);
      return v >= 1 && v <= 16 && std::has_single_bit(v);
    }
    case OP_MOV_Z_Z: return aarch64_word_bits(word, 9, 5) == aarch64_word_bits(word, 20, 16);
    case OP_MOV_Z_Zi: {
      uint32_t v = (aarch64_word_bits(word, 23, 22) << 5) | aarch64_word_bits(word, 20, 16);
      // Takes the values with two or more bits set, such as 24, so no word satisfies both this
      // test and the one for OP_MOV_Z_V.
      return v != 0 && !std::has_single_bit(v);
    }
    case OP_MOV_P_P_M: return aarch64_word_bits(word, 3, 0) == aarch64_word_bits(word, 19, 16);
    case OP_MOVS_P_P_Z:
    case OP_MOV_P_P_Z: return aarch64_word_bits(word, 8, 5) == aarch64_word_bits(word, 19, 16);
    case OP_NOTS_P_P_P_Z:
    case OP_NOT_P_P_P_Z: return aarch64_word_bits(word, 19, 16) == aarch64_word_bits(word, 13, 10);
    default: return false;
  }
}

// The instruction-specific decoding steps of an entry; false when the word is not this entry.
bool decode_special(const aarch64_opcode_entry* entry, uint32_t word, aarch64_decoded_insn* inst) {
  const uint64_t flags = entry->flags;
  if (flags & OPC_COND) inst->cond = aarch64_condition_from_value(aarch64_word_bits(word, 3, 0));
  if (flags & OPC_SF) {
    int index = sf_operand(inst);
    inst->operands[index].qualifier = w_or_x(aarch64_word_bits(word, 31, 31));
    // For these entries bit 22 must repeat bit 31; a word where they differ is not a valid
    // encoding.
    if ((flags & OPC_N) && aarch64_word_bits(word, 22, 22) != aarch64_word_bits(word, 31, 31)) return false;
  }
  if (flags & OPC_LSE_SZ) inst->operands[sf_operand(inst)].qualifier = w_or_x(aarch64_word_bits(word, 30, 30));
  if (flags & OPC_SIZEQ) {
    uint32_t iclass = entry->iclass;
    // The range test depends on the structure load/store classes being consecutive in the
    // enumeration; those classes keep their size in bits 11:10 instead of 23:22.
    bool structure = iclass >= AARCH64_CLASS_ASISD_LDST_MULT && iclass <= AARCH64_CLASS_ASISD_LDST_ONE_POST;
    unsigned size_lo = structure ? 10 : 22;
    uint32_t free = ~entry->mask;
    // Packs the two size bits above bit 30, so size 2 with bit 30 set gives 5. Bits fixed by the
    // entry read as zero here, and avail marks which of the three positions are really free.
    uint32_t value = (aarch64_word_bits(word & free, size_lo + 1, size_lo) << 1) | aarch64_word_bits(word & free, 30, 30);
    uint32_t avail = (aarch64_word_bits(free, size_lo + 1, size_lo) << 1) | aarch64_word_bits(free, 30, 30);
    int index = aarch64_sizeq_operand_index(entry);
    uint8_t q;
    // With all three bits free the value indexes the table directly. Otherwise the fixed bits were
    // zeroed in value, and the entry's own qualifier list has to supply the answer.
    if (avail == 7) q = AARCH64_ARRANGEMENT_BY_VALUE[value];
    else q = qualifier_by_free_bits(entry, index, value, avail);
    if (q == AARCH64_OPND_QLF_NIL) return false;
    inst->operands[index].qualifier = q;
    // Returning here means an entry with OPC_SIZEQ does not reach the steps below, OPC_MISC
    // included.
    return true;
  }
  if (flags & OPC_FPTYPE) {
    int index = aarch64_get_operand_class(inst->operands[1].type) == AARCH64_OPND_CLASS_FP_REG ? 1 : 0;
    switch (aarch64_word_bits(word, 23, 22)) {
      case 0: inst->operands[index].qualifier = Q::AARCH64_OPND_QLF_S_S; break;
      case 1: inst->operands[index].qualifier = Q::AARCH64_OPND_QLF_S_D; break;
      case 3: inst->operands[index].qualifier = Q::AARCH64_OPND_QLF_S_H; break;
      default: return false;
    }
  }
  if (flags & OPC_SSIZE) {
    // Gives the element size of a scalar SIMD operand in the entry's first qualifier sequence, or
    // 0 if the operand is of another class or has no qualifier.
    auto seq_size = [entry, inst](int i) -> uint32_t {
      if (aarch64_get_operand_class(inst->operands[i].type) != AARCH64_OPND_CLASS_SISD_REG) return 0;
      uint8_t q = entry->qualifiers_list[0][i];
      return q == AARCH64_OPND_QLF_NIL ? 0 : aarch64_get_qualifier_elem_size(q);
    };
    uint32_t dst = seq_size(0), src = seq_size(1);
    // Picks the operand that the size field describes: the source when the destination is not a
    // sized scalar or is twice as wide, else the destination. Sizes 8 and 4 choose operand 1;
    // sizes 4 and 8, or 4 and 4, choose operand 0.
    int index = (dst == 0 || dst == 2 * src) ? 1 : 0;
    uint32_t free = ~entry->mask;
    uint32_t value = aarch64_word_bits(word & free, 23, 22), avail = aarch64_word_bits(free, 23, 22);
    if (avail == 3) inst->operands[index].qualifier = AARCH64_SCALAR_BY_SIZE[value];
    else inst->operands[index].qualifier = qualifier_by_free_bits(entry, index, value, avail);
  }
  if (flags & OPC_T) {
    uint32_t imm5 = aarch64_word_bits(word, 19, 16);
    // Zero must be rejected before the bit count: countr_zero would give 32 and index far outside
    // the table.
    if (imm5 == 0) return false;
    // The lowest set bit gives the element size and bit 30 the vector length: 0b0100 with bit 30
    // set gives 2 * 2 + 1 = 5. Four bits limit num to 3, so the index is at most 7.
    uint32_t num = static_cast<uint32_t>(std::countr_zero(imm5));
    uint32_t q = aarch64_word_bits(word & ~entry->mask, 30, 30);
    inst->operands[0].qualifier = AARCH64_ARRANGEMENT_BY_VALUE[num * 2 + q];
  }
  if (flags & OPC_GPRSIZE_IN_Q) {
    int index = aarch64_find_operand_index(entry->operands, AARCH64_OPND_Rt);
    // Entries without an Rt operand carry the sized register as operand 0.
    if (index < 0) {
      index = 0;
      dis_assert(aarch64_get_operand_class(inst->operands[0].type) == AARCH64_OPND_CLASS_INT_REG);
    }
    inst->operands[index].qualifier = w_or_x(aarch64_word_bits(word, 30, 30));
  }
  if (flags & OPC_LDS_SIZE) {
    dis_assert(aarch64_get_operand_class(inst->operands[0].type) == AARCH64_OPND_CLASS_INT_REG);
    // The sense is the reverse of w_or_x: a set bit 22 means W.
    inst->operands[0].qualifier =
        aarch64_word_bits(word, 22, 22) ? uint8_t{Q::AARCH64_OPND_QLF_W} : uint8_t{Q::AARCH64_OPND_QLF_X};
  }
  // The result of decode_misc becomes the verdict for the whole entry, so this step has to stay
  // last.
  if (flags & OPC_MISC) return decode_misc(entry, word, inst);
  return true;
}

// The SVE classes select one qualifier sequence for all operands from the size or tsz fields: answers the
// sequence number, or -1 when the word is not this entry; -2 for the other classes.
int sve_variant(uint32_t iclass, uint32_t word) {
  // Position of the highest set bit, for example 2 for 0b110; the callers filter out zero first,
  // as it has no such bit.
  auto highest = [](uint32_t t) { return 31 - std::countl_zero(t); };
  switch (iclass) {
    case AARCH64_CLASS_SVE_CPY:
      return static_cast<int>((aarch64_word_bits(word, 23, 22) << 1) | aarch64_word_bits(word, 14, 14));
    case AARCH64_CLASS_SVE_INDEX: {
      uint32_t t = (aarch64_word_bits(word, 23, 22) << 5) | aarch64_word_bits(word, 20, 16);
      // Without a set bit in the low five there is no element size. The test also keeps the answer
      // within 0 to 4, since the two upper bits cannot then be the lowest set: 0b0010100 gives 2.
      if ((t & 31) == 0) return -1;
      return std::countr_zero(t);
    }
    case AARCH64_CLASS_SVE_LIMM:
      // The order of the tests matters: the next line also holds when bit 9 is set, so the
      // narrower case must be taken first.
      if (!aarch64_word_bits(word, 17, 17) && aarch64_word_bits(word, 10, 10) && aarch64_word_bits(word, 9, 9)) return 0;
      if (!aarch64_word_bits(word, 17, 17) && aarch64_word_bits(word, 10, 10)) return 1;
      return aarch64_word_bits(word, 17, 17) ? 3 : 2;
    case AARCH64_CLASS_SVE_MISC: return 0;
    case AARCH64_CLASS_SVE_MOVPRFX:
      return static_cast<int>((aarch64_word_bits(word, 23, 22) << 1) | aarch64_word_bits(word, 16, 16));
    case AARCH64_CLASS_SVE_PRED_ZM: return static_cast<int>(aarch64_word_bits(word, 4, 4));
    case AARCH64_CLASS_SVE_SHIFT_PRED:
    case AARCH64_CLASS_SVE_SHIFT_UNPRED: {
      uint32_t low =
          iclass == AARCH64_CLASS_SVE_SHIFT_PRED ? aarch64_word_bits(word, 9, 8) : aarch64_word_bits(word, 20, 19);
      // The highest set bit picks the element size and the bits below it belong to the shift
      // amount, so 0b0100 to 0b0111 give sequence 2.
      uint32_t t = (aarch64_word_bits(word, 23, 22) << 2) | low;
      return t == 0 ? -1 : highest(t);
    }
    case AARCH64_CLASS_SVE_SIZE_BHS:
      return aarch64_word_bits(word, 23, 22) == 3 ? -1 : static_cast<int>(aarch64_word_bits(word, 23, 22));
    case AARCH64_CLASS_SVE_SIZE_BHSD: return static_cast<int>(aarch64_word_bits(word, 23, 22));
    case AARCH64_CLASS_SVE_SIZE_HSD:
      // Size 0 is not encodable here, so sizes 1 to 3 map to sequences 0 to 2.
      return aarch64_word_bits(word, 23, 22) == 0 ? -1 : static_cast<int>(aarch64_word_bits(word, 23, 22)) - 1;
    case AARCH64_CLASS_SVE_SIZE_HSD2:
      return aarch64_word_bits(word, 18, 17) == 0 ? -1 : static_cast<int>(aarch64_word_bits(word, 18, 17)) - 1;
    case AARCH64_CLASS_SVE_SIZE_SD:
    case AARCH64_CLASS_SVE_SIZE_BH: return static_cast<int>(aarch64_word_bits(word, 22, 22));
    case AARCH64_CLASS_SVE_SIZE_SD2: return static_cast<int>(aarch64_word_bits(word, 30, 30));
    case AARCH64_CLASS_SVE_SIZE_13: return static_cast<int>(aarch64_word_bits(word, 23, 23));
    case AARCH64_CLASS_SVE_SHIFT_TSZ_HSD:
    case AARCH64_CLASS_SVE_SHIFT_TSZ_BHSD: {
      uint32_t high =
          iclass == AARCH64_CLASS_SVE_SHIFT_TSZ_HSD ? aarch64_word_bits(word, 22, 22) : aarch64_word_bits(word, 23, 22);
      uint32_t t = (high << 2) | aarch64_word_bits(word, 20, 19);
      return t == 0 ? -1 : highest(t);
    }
    case AARCH64_CLASS_SVE_SIZE_TSZ_BHS: {
      uint32_t t = (aarch64_word_bits(word, 22, 22) << 2) | aarch64_word_bits(word, 20, 19);
      // Exactly one bit must be set, unlike the shift classes above where lower bits may hold part
      // of the amount: 0b100 gives 2, 0b110 is rejected.
      if (t == 0 || !std::has_single_bit(t)) return -1;
      return std::countr_zero(t);
    }
    // Leaves the qualifiers as the special steps set them.
    default: return -2;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Conversions of a real form into an alias that reuses its operands.

bool is_w(const aarch64_decoded_operand& op) { return op.qualifier == Q::AARCH64_OPND_QLF_W; }

// A NIL type marks the operand as absent; its other fields keep their old contents.
void drop(aarch64_decoded_insn* inst, int index) { inst->operands[index].type = AARCH64_OPND_NIL; }

void copy_operand(aarch64_decoded_insn* inst, int to, int from) {
  // The idx field is the operand's position, so it stays with the slot while everything else, type
  // and qualifier included, is replaced.
  int32_t keep = inst->operands[to].idx;
  inst->operands[to] = inst->operands[from];
  inst->operands[to].idx = keep;
}

// Converts the copy in place; false when the alias does not apply to this word.
bool convert_to_alias(uint32_t op, aarch64_decoded_insn* c) {
  // Some cases change operands before they find that the alias does not fit, so after a false
  // result the copy is half converted and must be thrown away, as aarch64_choose_alias does.
  aarch64_decoded_operand* o = c->operands;
  switch (op) {
    case OP_MOV_IMM_LOG: {
      copy_operand(c, 1, 2);
      o[1].type = AARCH64_OPND_IMM_MOV;
      bool is32 = is_w(o[0]);
      uint64_t value = static_cast<uint64_t>(o[1].imm.value);
      // A constant that a wide move could build, directly or inverted, is declined so that the
      // text does not suggest that other encoding. Register 31 as destination is exempt.
      if (o[0].reg.regno != 31 && (aarch64_is_wide_constant(value, is32, nullptr) ||
                                   aarch64_is_wide_constant(~value, is32, nullptr)))
        return false;
      drop(c, 2);
      return true;
    }
    case OP_MOV_IMM_WIDE:
    case OP_MOV_IMM_WIDEN: {
      int64_t shift = o[1].shifter.amount;
      // A shifted zero has the same value as an unshifted one, so showing it as a plain move would
      // lose the shift.
      if (o[1].imm.value == 0 && shift != 0) return false;
      o[1].type = AARCH64_OPND_IMM_MOV;
      o[1].shifter.kind = AARCH64_MOD_NONE;
      uint64_t value = static_cast<uint64_t>(o[1].imm.value) << shift;
      if (op == OP_MOV_IMM_WIDEN) {
        // The inverted form yields the complement. For a W register, immediate 0x1234 with shift 0
        // becomes 0xffffedcb once the upper half is cleared. If the complement is itself a wide
        // constant, the alias is declined.
        value = ~value;
        bool is32 = is_w(o[0]);
        if (aarch64_is_wide_constant(value, is32, nullptr)) return false;
        if (is32) value &= 0xffffffffu;
      }
      o[1].imm.value = static_cast<int64_t>(value);
      o[1].shifter.amount = 0;
      return true;
    }
    case OP_MOV_V:
      if (o[1].reg.regno != o[2].reg.regno) return false;
      drop(c, 2);
      return true;
    case OP_ASR_IMM:
    case OP_LSR_IMM: {
      int64_t top = is_w(o[0]) ? 31 : 63;
      // A plain right shift is a bitfield move that runs up to the top bit; the shift amount is
      // already in operand 2.
      if (o[3].imm.value != top) return false;
      drop(c, 3);
      return true;
    }
    case OP_LSL_IMM: {
      int64_t top = is_w(o[0]) ? 31 : 63;
      int64_t immr = o[2].imm.value, imms = o[3].imm.value;
      // A left shift by n is encoded with imms = top - n and immr = imms + 1. For W and n = 4 that
      // is imms 27 and immr 28, and 31 - 27 gives 4 back. Shift 0 needs the separate test because
      // its immr wraps round to 0.
      if (!((immr == 0 && imms == top) || immr == imms + 1)) return false;
      o[2].imm.value = top - imms;
      drop(c, 3);
      return true;
    }
    case OP_UBFX:
    case OP_BFXIL:
    case OP_SBFX: {
      int64_t immr = o[2].imm.value, imms = o[3].imm.value;
      // Extracts have imms at or above immr; the insert forms below take the opposite case, so the
      // two groups do not overlap. Here immr 4 and imms 11 mean start 4 and width 11 + 1 - 4 = 8.
      if (imms < immr) return false;
      o[3].imm.value = imms + 1 - immr;
      // Clears what decoding the base form had set; the caller matches the qualifiers again after
      // switching the copy to the alias.
      o[2].qualifier = AARCH64_OPND_QLF_NIL;
      o[3].qualifier = AARCH64_OPND_QLF_NIL;
      return true;
    }
    case OP_SBFIZ:
    case OP_BFI:
    case OP_UBFIZ: {
      int64_t width = is_w(o[0]) ? 32 : 64;
      int64_t immr = o[2].imm.value, imms = o[3].imm.value;
      if (imms >= immr) return false;
      // Turns the rotation back into a bit position: for W, immr 28 and imms 7 mean position 32 -
      // 28 = 4 and width 8.
      o[2].imm.value = (width - immr) & (width - 1);
      o[3].imm.value = imms + 1;
      o[2].qualifier = AARCH64_OPND_QLF_NIL;
      o[3].qualifier = AARCH64_OPND_QLF_NIL;
      return true;
    }
    case OP_BFC: {
      int64_t width = is_w(o[0]) ? 32 : 64;
      int64_t immr = o[2].imm.value, imms = o[3].imm.value;
      if (imms >= immr) return false;
      // Both immediates move down one place over the source register. Operand 2 must be copied out
      // before operand 3 overwrites it.
      copy_operand(c, 1, 2);
      copy_operand(c, 2, 3);
      drop(c, 3);
      o[1].imm.value = (width - immr) & (width - 1);
      o[2].imm.value = imms + 1;
      o[1].qualifier = AARCH64_OPND_QLF_NIL;
      o[2].qualifier = AARCH64_OPND_QLF_NIL;
      o[3].qualifier = AARCH64_OPND_QLF_NIL;
      return true;
    }
    case OP_CINC:
    case OP_CINV:
    case OP_CNEG:
      // Condition values 14 and 15 both mean "always" and have no useful inverse, so they stay in
      // the base form. The two source registers must also be the same.
      if (o[1].reg.regno != o[2].reg.regno || (o[3].cond->value & 0xe) == 0xe) return false;
      copy_operand(c, 2, 3);
      // The alias states when the change is applied, while the base form states when the first
      // source is taken unchanged, hence the inversion.
      o[2].cond = aarch64_inverted_condition(o[3].cond);
      drop(c, 3);
      return true;
    case OP_CSET:
    case OP_CSETM:
      // Both sources must be register 31, the zero register, for the result to depend on the
      // condition alone.
      if (o[1].reg.regno != 31 || o[2].reg.regno != 31 || (o[3].cond->value & 0xe) == 0xe) return false;
      copy_operand(c, 1, 3);
      o[1].cond = aarch64_inverted_condition(o[3].cond);
      drop(c, 2);
      drop(c, 3);
      return true;
    case OP_ROR_IMM:
      if (o[1].reg.regno != o[2].reg.regno) return false;
      copy_operand(c, 2, 3);
      drop(c, 3);
      return true;
    case OP_SXTL:
    case OP_SXTL2:
    case OP_UXTL:
    case OP_UXTL2:
      // A widening shift by zero is a plain extension; any other amount stays a shift.
      if (o[2].imm.value != 0) return false;
      drop(c, 2);
      return true;
    default: return false;
  }
}

}  // namespace

const aarch64_opcode_entry* aarch64_first_candidate_opcode(uint32_t word) {
  // The candidates of a word are the entries without OPC_ALIAS in table order, starting at the first whose
  // fixed bits match; later ones that do not match fail at the fixed-bit test of decoding.
  for (uint32_t i = 0; i < aarch64_opcode_table_size; ++i) {
    const aarch64_opcode_entry* e = &aarch64_opcode_table[i];
    if (!(e->flags & OPC_ALIAS) && ((word ^ e->opcode) & e->mask) == 0) return e;
  }
  // When no fixed bits match, the first real entry is returned instead of null, so a result here
  // does not prove a match and the caller still has to decode.
  for (uint32_t i = 0; i < aarch64_opcode_table_size; ++i)
    if (!(aarch64_opcode_table[i].flags & OPC_ALIAS)) return &aarch64_opcode_table[i];
  return &aarch64_opcode_table[0];
}

const aarch64_opcode_entry* aarch64_next_candidate_opcode(const aarch64_opcode_entry* entry) {
  for (size_t i = table_index(entry) + 1; i < aarch64_opcode_table_size; ++i)
    if (!(aarch64_opcode_table[i].flags & OPC_ALIAS)) return &aarch64_opcode_table[i];
  return nullptr;
}

// May return the entry itself, since the base is ranked together with its aliases.
const aarch64_opcode_entry* aarch64_first_alias(const aarch64_opcode_entry* entry) {
  if (!(entry->flags & OPC_HAS_ALIAS)) return nullptr;
  const std::vector<uint32_t>& members = chains().chain[table_index(entry)];
  dis_assert(!members.empty());
  return &aarch64_opcode_table[members.front()];
}

const aarch64_opcode_entry* aarch64_next_alias_in_chain(const aarch64_opcode_entry* member) {
  int32_t next = chains().next[table_index(member)];
  // An entry that belongs to no chain also has -1 and gives null, just like the last member.
  return next < 0 ? nullptr : &aarch64_opcode_table[next];
}

int aarch64_decode_with_opcode(const aarch64_opcode_entry* entry, uint32_t word, aarch64_decoded_insn* inst,
                               bool no_aliases, aarch64_operand_error_detail* detail) {
  *inst = aarch64_decoded_insn{};
  // The result has been reset by now, so a caller that gets 0 must not use what inst holds; it may
  // be empty or partly filled.
  if (((word ^ entry->opcode) & entry->mask) != 0) return 0;
  inst->opcode = entry;
  inst->value = word;
  // The types go in first because the special steps choose operands by class. The list ends at NIL
  // or after six.
  for (int i = 0; i < 6 && entry->operands[i] != AARCH64_OPND_NIL; ++i) {
    inst->operands[i].type = static_cast<aarch64_opnd>(entry->operands[i]);
    inst->operands[i].idx = i;
  }
  if ((entry->flags & OPC_SPECIAL_DECODE) && !decode_special(entry, word, inst)) return 0;
  int variant = sve_variant(entry->iclass, word);
  if (variant == -1) return 0;
  if (variant >= 0) {
    // Overwrites qualifiers set by the special steps, and does so before extraction because the
    // extractors are given the whole instruction.
    for (int i = 0; i < 6; ++i) inst->operands[i].qualifier = entry->qualifiers_list[static_cast<size_t>(variant)][i];
  }
  for (int i = 0; i < 6 && entry->operands[i] != AARCH64_OPND_NIL; ++i) {
    const aarch64_operand_desc* kind = &aarch64_operands[entry->operands[i]];
    if ((kind->flags & OPD_F_HAS_DECODER) &&
        !aarch64_extract_operand_by_kind(kind, &inst->operands[i], word, inst, detail))
      return 0;
  }
  // Runs after extraction so that the verifier sees the operand values.
  if (entry->verifier != nullptr && entry->verifier(inst, word, 0, false, detail, nullptr) != ERR_OK) return 0;
  if (aarch64_match_operand_qualifiers(inst, nullptr) != 1) return 0;
  // Alias choice comes last, as the conversions work on fully decoded operands of the real form.
  if (!no_aliases) aarch64_choose_alias(inst, detail);
  return 1;
}

void aarch64_choose_alias(aarch64_decoded_insn* inst, aarch64_operand_error_detail* detail) {
  const aarch64_opcode_entry* base = inst->opcode;
  if (!(base->flags & OPC_HAS_ALIAS)) return;
  const std::vector<uint32_t>& members = chains().chain[table_index(base)];
  dis_assert(!members.empty());
  const uint32_t word = inst->value;
  // The base takes its turn in the same walk. When it decodes, the walk ends, so members ranked
  // after it are not tried.
  for (uint32_t m : members) {
    const aarch64_opcode_entry* alias = &aarch64_opcode_table[m];
    if (alias->flags & OPC_PSEUDO) continue;
    if ((word & alias->mask) != alias->opcode) continue;
    // Every feature the alias needs must be enabled: needing 0b110 with 0b010 enabled leaves
    // 0b100, and the alias is skipped.
    if (alias->features & ~aarch64_feature_set) continue;
    // With no operands and the whole word equal there is nothing to extract, so changing the
    // opcode is enough.
    if (alias->operands[0] == AARCH64_OPND_NIL && alias->opcode == word) {
      aarch64_switch_opcode(inst, alias);
      return;
    }
    if (alias->flags & OPC_CONVERT) {
      // Working on a copy keeps the base decoding intact for the next member if the conversion
      // declines.
      aarch64_decoded_insn copy = *inst;
      if (convert_to_alias(alias->op, &copy)) {
        aarch64_switch_opcode(&copy, alias);
        int matched = aarch64_match_operand_qualifiers(&copy, nullptr);
        // A conversion that reports success must produce operands the alias accepts; a failure
        // here means the conversion and the table disagree.
        dis_assert(matched == 1);
        *inst = copy;
        return;
      }
      continue;
    }
    aarch64_decoded_insn fresh;
    // Passing true for no_aliases stops the recursion after one level. If no member is accepted,
    // inst keeps the base form.
    if (aarch64_decode_with_opcode(alias, word, &fresh, true, detail)) {
      *inst = fresh;
      return;
    }
  }
}

namespace {

// The candidates by the word's bits 28:25: for each value, the entries without OPC_ALIAS whose fixed bits
// agree with it there, in table order. Walking a bucket and keeping the entries whose fixed bits match the
// whole word gives exactly the candidate list, without trying the entries of other encoding groups.
const std::vector<std::vector<uint16_t>>& candidate_buckets() {
  static const std::vector<std::vector<uint16_t>> buckets = [] {
    std::vector<std::vector<uint16_t>> b(16);
    for (uint32_t i = 0; i < aarch64_opcode_table_size; ++i) {
      const aarch64_opcode_entry& e = aarch64_opcode_table[i];
      if (e.flags & OPC_ALIAS) continue;
      // An entry that leaves some of these four bits free goes into several buckets, two for each
      // single free bit. The index is stored in 16 bits, which limits the table to 65536 entries.
      for (uint32_t op0 = 0; op0 < 16; ++op0)
        if ((((op0 << 25) ^ e.opcode) & e.mask & (0xfu << 25)) == 0) b[op0].push_back(static_cast<uint16_t>(i));
    }
    return b;
  }();
  return buckets;
}

}  // namespace

// Returns 0 on success and 1 when no candidate decodes, the opposite of
// aarch64_decode_with_opcode.
int aarch64_decode_word(uint32_t word, aarch64_decoded_insn* inst, bool no_aliases,
                        aarch64_operand_error_detail* detail) {
  for (uint16_t i : candidate_buckets()[(word >> 25) & 0xf]) {
    const aarch64_opcode_entry* e = &aarch64_opcode_table[i];
    if (((word ^ e->opcode) & e->mask) != 0) continue;
    // Matching fixed bits do not settle it: a reserved field or the verifier can still reject the
    // entry, and the next candidate then starts from a reset inst.
    if (aarch64_decode_with_opcode(e, word, inst, no_aliases, detail)) return 0;
  }
  return 1;
}

const aarch64_opcode_entry* aarch64_opcode_for_op(uint32_t op) {
  // An op of 0 gives the first table entry without a search; for other values the first entry with
  // that op wins, and null means there is none.
  if (op == 0) return &aarch64_opcode_table[0];
  for (uint32_t i = 0; i < aarch64_opcode_table_size; ++i)
    if (aarch64_opcode_table[i].op == op) return &aarch64_opcode_table[i];
  return nullptr;
}
