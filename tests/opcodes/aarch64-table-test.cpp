// Tests of the AArch64 tables and their helpers: table consistency, alias chains, immediates and verifiers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "opcodes/aarch64-opc.h"

namespace {

// Looks for the first row with this exact opcode and name that is marked OPC_HAS_ALIAS, then
// follows its chain. The order of the result is the order of the chain, and the base entry is
// itself a member. Without such a row the list is empty, so a wrong opcode in a test shows up as a
// failed comparison.
std::vector<std::string> chain_names(uint32_t opcode, const char* base_name) {
  for (uint32_t i = 0; i < aarch64_opcode_table_size; ++i) {
    const aarch64_opcode_entry* e = &aarch64_opcode_table[i];
    if (e->opcode == opcode && std::strcmp(e->name, base_name) == 0 && (e->flags & OPC_HAS_ALIAS)) {
      std::vector<std::string> names;
      // The members that alias selection tries: assembler-only spellings are skipped.
      for (const aarch64_opcode_entry* m = aarch64_first_alias(e); m != nullptr; m = aarch64_next_alias_in_chain(m))
        if (!(m->flags & OPC_PSEUDO)) names.push_back(m->name);
      return names;
    }
  }
  return {};
}

}  // namespace

TEST(Aarch64Table, EveryAliasBelongsToExactlyOneBaseEntry) {
  // Compares each alias with the whole table. This takes quadratic time but does not depend on the
  // chain functions, so it checks the rows themselves.
  for (uint32_t a = 0; a < aarch64_opcode_table_size; ++a) {
    const aarch64_opcode_entry& alias = aarch64_opcode_table[a];
    // The pseudo branch spellings belong to no chain; every other alias belongs to exactly one.
    if (!(alias.flags & OPC_ALIAS) || alias.iclass == AARCH64_CLASS_COND_BRANCH) continue;
    int bases = 0;
    for (uint32_t b = 0; b < aarch64_opcode_table_size; ++b) {
      const aarch64_opcode_entry& base = aarch64_opcode_table[b];
      // A base covers an alias when the alias fixes at least the same bits, and with the same
      // values. With base mask 0xf0 and opcode 0x30, an alias with mask 0xfc and opcode 0x34
      // belongs to it: 0xfc & 0xf0 is 0xf0 and 0x34 & 0xf0 is 0x30.
      if ((base.flags & OPC_HAS_ALIAS) && (alias.mask & base.mask) == base.mask &&
          (alias.opcode & base.mask) == base.opcode)
        ++bases;
    }
    EXPECT_EQ(bases, 1) << alias.name << " " << std::hex << alias.opcode;
  }
}

TEST(Aarch64Table, RowsAreConsistent) {
  EXPECT_STREQ(aarch64_opcode_table[0].name, "adc");
  // The row just behind the counted ones must have a null name, as an end marker for code that
  // walks without the size.
  EXPECT_EQ(aarch64_opcode_table[aarch64_opcode_table_size].name, nullptr);
  for (uint32_t i = 0; i < aarch64_opcode_table_size; ++i) {
    const aarch64_opcode_entry& e = aarch64_opcode_table[i];
    // A word is matched by masking it and comparing with the opcode. An opcode bit outside the
    // mask would be cleared in the word but not in the opcode, and the row could never match.
    EXPECT_EQ(e.opcode & ~e.mask, 0u) << e.name << " " << std::hex << e.opcode << " has fixed bits outside its mask";
    // At most five operands leaves the sixth place that the loop below may visit free for
    // AARCH64_OPND_NIL.
    EXPECT_LE(aarch64_num_of_operands(&e), 5) << e.name;
    if (e.flags & OPC_HAS_ALIAS) {
      // The flag promises a chain, so a row that sets it without having a first member is an error
      // in the table.
      const aarch64_opcode_entry* first = aarch64_first_alias(&e);
      ASSERT_NE(first, nullptr) << e.name;
    }
    if (e.flags & OPC_COND) {
      EXPECT_NE(std::strchr(e.name, '.'), nullptr);
    }
    for (int k = 0; k < 6 && e.operands[k] != AARCH64_OPND_NIL; ++k) {
      uint32_t kind = e.operands[k];
      bool decoded = (aarch64_operands[kind].flags & OPD_F_HAS_DECODER) != 0;
      bool without = kind == AARCH64_OPND_IMM_MOV || kind == AARCH64_OPND_IMM0 || kind == AARCH64_OPND_FPIMM0;
      // Inequality of two bools is an exclusive or: either the operand kind has a decoder or it is
      // one of the three listed above, never both and never neither.
      EXPECT_NE(decoded, without) << e.name << " operand " << k;
    }
  }
}

TEST(Aarch64Table, AliasChainOrder) {
  // The order matters where spellings overlap. A signed bitfield move with rotation 0 and top bit
  // 7 can be written as sxtb and also as sbfx with #0, #8, so the narrower sxtb has to stand
  // before sbfx. The general sbfm fits everything and comes last.
  EXPECT_EQ(chain_names(0x13000000, "sbfm"),
            (std::vector<std::string>{"sxtw", "sxth", "sxtb", "asr", "sbfx", "sbfiz", "sbfm"}));
  EXPECT_EQ(chain_names(0x53000000, "ubfm"),
            (std::vector<std::string>{"uxth", "uxtb", "lsr", "lsl", "ubfx", "ubfiz", "ubfm"}));
  EXPECT_EQ(chain_names(0x1a800400, "csinc"), (std::vector<std::string>{"cset", "cinc", "csinc"}));
  EXPECT_EQ(chain_names(0x6b000000, "subs"), (std::vector<std::string>{"cmp", "negs", "subs"}));
  // Here the base name stands first and the alternative spelling second, so a chain does not
  // always end with its base name.
  EXPECT_EQ(chain_names(0xdac00c00, "rev"), (std::vector<std::string>{"rev", "rev64"}));
}

TEST(Aarch64Table, SmallTables) {
  // Barrier values without a mnemonic still have a name, the number as text, so these entries are
  // not null.
  EXPECT_STREQ(aarch64_barrier_options[0].name, "#0x00");
  EXPECT_STREQ(aarch64_barrier_options[12].name, "#0x0c");
  EXPECT_STREQ(aarch64_barrier_options[15].name, "sy");
  // Null names here are holes and not the end of the table, as entry 16 below is valid again. Code
  // must go through it by index and must not stop at the first null. The same holds for the SVE
  // patterns, with a hole at 14 and a name at 31.
  EXPECT_EQ(aarch64_prefetch_ops[6].name, nullptr);
  EXPECT_EQ(aarch64_prefetch_ops[22].name, nullptr);
  EXPECT_STREQ(aarch64_prefetch_ops[16].name, "pstl1keep");
  EXPECT_EQ(aarch64_sve_pattern_array[14], nullptr);
  EXPECT_STREQ(aarch64_sve_pattern_array[31], "all");
  // The second argument chooses between shifts and extensions, so a value has a meaning only
  // together with it.
  EXPECT_EQ(aarch64_modifier_from_value(3, false), AARCH64_MOD_ROR);
  EXPECT_EQ(aarch64_modifier_from_value(7, true), AARCH64_MOD_SXTX);
  // Number 31 is the stack pointer in one register bank and the zero register in another, so the
  // first index has to be chosen by what the operand allows.
  EXPECT_STREQ(aarch64_int_register_names[0][31], "wsp");
  EXPECT_STREQ(aarch64_int_register_names[3][31], "xzr");
  EXPECT_STREQ(aarch64_int_register_names[1][30], "x30");
  EXPECT_STREQ(aarch64_sve_address_register_names[1][17], "z17.d");
  // Condition 0 is eq, whose inverse is ne. The first name is compared because one condition can
  // have several spellings.
  EXPECT_STREQ(aarch64_inverted_condition(aarch64_condition_from_value(0))->names[0], "ne");
  // The V in the enumerator's name does not settle the question: V_4B is not treated as a vector
  // qualifier, while V_1Q is.
  EXPECT_FALSE(aarch64_is_vector_qualifier(AARCH64_OPND_QLF_V_4B));
  EXPECT_TRUE(aarch64_is_vector_qualifier(AARCH64_OPND_QLF_V_1Q));
}

TEST(Aarch64Table, ExpectedQualifier) {
  aarch64_qualifier_list seqs{};
  seqs[0] = {AARCH64_OPND_QLF_W, AARCH64_OPND_QLF_W};
  seqs[1] = {AARCH64_OPND_QLF_X, AARCH64_OPND_QLF_W};
  // X occurs at place 0 only in the second sequence, so that sequence is chosen and its place 1
  // gives W.
  EXPECT_EQ(aarch64_expected_qualifier(seqs, AARCH64_OPND_QLF_X, 0, 1), AARCH64_OPND_QLF_W);
  EXPECT_EQ(aarch64_expected_qualifier(seqs, AARCH64_OPND_QLF_S_B, 0, 1), AARCH64_OPND_QLF_NIL);
  // W stands at place 1 in both sequences, while place 0 differs between them. The known qualifier
  // does not single out one sequence, and the answer is NIL, just as for a qualifier that is not
  // found.
  EXPECT_EQ(aarch64_expected_qualifier(seqs, AARCH64_OPND_QLF_W, 1, 0), AARCH64_OPND_QLF_NIL);
}

TEST(Aarch64Immediates, LogicalImmediates) {
  uint64_t encoding = 0;
  // The pattern is the two-bit element 01 repeated 32 times. A null pointer is accepted when only
  // the yes or no is wanted.
  EXPECT_TRUE(aarch64_is_logical_immediate(0x5555555555555555ull, 8, nullptr));
  ASSERT_TRUE(aarch64_is_logical_immediate(0x0000ffff, 4, &encoding));
  // Sixteen ones from bit 0 in a 32-bit element: N is 0, the rotation is 0, and the length field
  // holds the run minus one, 15 or 0x00f.
  EXPECT_EQ(encoding, 0x00fu);
  for (int size : {4, 8}) {
    // Zero and all ones have no encoding, since an element needs at least one set and one clear
    // bit.
    EXPECT_FALSE(aarch64_is_logical_immediate(0, size, nullptr));
    EXPECT_FALSE(aarch64_is_logical_immediate(~0ull, size, nullptr));
  }
  // For a 4-byte operand the upper half must be all zeros or all ones; 0x12340000 is neither,
  // although the lower half alone would be valid.
  EXPECT_FALSE(aarch64_is_logical_immediate(0x123400000000ffffull, 4, nullptr));
  uint64_t value = 0;
  EXPECT_TRUE(aarch64_decode_logical_immediate(4, 0x000, &value));
  // The length field is stored minus one, so 0 means a single set bit and 7 below means eight of
  // them, 0xff.
  EXPECT_EQ(value, 1u);
  EXPECT_TRUE(aarch64_decode_logical_immediate(4, 0x007, &value));
  EXPECT_EQ(value, 0xffu);
  // Bit 12 is N, which selects a 64-bit element and cannot be used with a 4-byte operand.
  EXPECT_FALSE(aarch64_decode_logical_immediate(4, 0x1000, &value));
  // A length field of 0x3f with N set would mean 64 ones in a 64-bit element, the all-ones value
  // that cannot be encoded.
  EXPECT_FALSE(aarch64_decode_logical_immediate(8, 0x103f, &value));
}

TEST(Aarch64Immediates, WideConstantsAndByteMasks) {
  // Starts at a value that is no valid shift, so the check for 16 proves that the function wrote
  // it.
  unsigned shift = 99;
  EXPECT_TRUE(aarch64_is_wide_constant(0x12340000, true, &shift));
  EXPECT_EQ(shift, 16u);
  // In the 32-bit case an upper half of all ones counts as a sign extension and is ignored,
  // leaving 0x1234 at shift 0.
  EXPECT_TRUE(aarch64_is_wide_constant(0xffffffff00001234ull, true, &shift));
  EXPECT_EQ(shift, 0u);
  // Two halfwords are not zero, 0x1234 at bit 32 and 0x5678 at bit 0, and a single move can set
  // only one.
  EXPECT_FALSE(aarch64_is_wide_constant(0x123400005678ull, false, nullptr));
  EXPECT_TRUE(aarch64_is_wide_constant(0xabcd000000000000ull, false, &shift));
  EXPECT_EQ(shift, 48u);
  // Each byte becomes one bit, 0xff giving 1 and 0x00 giving 0, so the alternating bytes make
  // 10101010. Any other byte, like the 0x01 below, gives -1.
  EXPECT_EQ(aarch64_shrink_byte_mask(0xff00ff00ff00ff00ull), 0xaa);
  EXPECT_EQ(aarch64_shrink_byte_mask(0xff00000000000001ull), -1);
  // 0x70 is the 8-bit form of 1.0. The first argument is the size in bytes and selects single or
  // double precision for the expanded bits.
  EXPECT_EQ(aarch64_expand_fp_imm(4, 0x70), 0x3f800000u);
  EXPECT_EQ(aarch64_expand_fp_imm(8, 0x70), 0x3ff0000000000000ull);
}

TEST(Aarch64Decode, ExtractionEdgeCases) {
  struct extraction_case {
    uint32_t word;
    int operand;
    int64_t value;  // immediate or address offset
  };
  aarch64_operand_error_detail detail{};
  // The decodes below share this object and the error detail, so the checks on a result must come
  // before the next decode. The decoder returns 0 for success and 1 for no match, the reverse of a
  // bool.
  aarch64_decoded_insn inst{};
  // b with every offset bit set is -4; adrp with immhi:immlo = 1 is 4096.
  ASSERT_EQ(aarch64_decode_word(0x17ffffff, &inst, true, &detail), 0);
  EXPECT_EQ(inst.operands[0].imm.value, -4);
  ASSERT_EQ(aarch64_decode_word(0xb0000000, &inst, true, &detail), 0);
  EXPECT_EQ(inst.operands[1].imm.value, 4096);
  // ldp of X registers with imm7 = 0x7f is -8.
  ASSERT_EQ(aarch64_decode_word(0xa97f8420, &inst, true, &detail), 0);
  // The seven bits are signed and scaled by the register size: 0x7f is -1, times 8 bytes.
  EXPECT_EQ(inst.operands[2].addr.offset.imm, -8);
  // add (immediate) with shift 01 and imm12 1 is 1, lsl #12; shift 10 is not add.
  ASSERT_EQ(aarch64_decode_word(0x91400420, &inst, true, &detail), 0);
  EXPECT_EQ(inst.operands[2].imm.value, 1);
  EXPECT_EQ(inst.operands[2].shifter.amount, 12);
  // Passes if the word does not decode at all or if it decodes as something other than add; only
  // both conditions together would fail.
  EXPECT_NE(aarch64_decode_word(0x91800420, &inst, true, &detail) == 0 && std::strcmp(inst.opcode->name, "add") == 0,
            true);
  // ushr by 8 on bytes and shl by 7.
  ASSERT_EQ(aarch64_decode_word(0x2f080400, &inst, true, &detail), 0);
  // For byte elements a right shift is stored as 16 minus the amount, so the field value 8 gives
  // 8. A left shift is stored as 8 plus the amount, so 15 in the next word gives 7.
  EXPECT_EQ(inst.operands[2].imm.value, 8);
  ASSERT_EQ(aarch64_decode_word(0x0f0f5400, &inst, true, &detail), 0);
  EXPECT_EQ(inst.operands[2].imm.value, 7);
  // An extended-register add with imm3 5 is no add.
  EXPECT_EQ(aarch64_decode_word(0x8b217420, &inst, true, &detail), 1);
  // msr pan with 2 fails, with 1 passes.
  EXPECT_EQ(aarch64_decode_word(0xd500429f, &inst, true, &detail), 1);
  EXPECT_EQ(aarch64_decode_word(0xd500419f, &inst, true, &detail), 0);
}

TEST(Aarch64Verifiers, LdpswAndElementSize) {
  aarch64_decoded_insn inst{};
  aarch64_operand_error_detail detail{};
  // ldpsw x3, x4, [x3, #8]! writes back into a loaded register.
  EXPECT_EQ(aarch64_decode_word(0x69c11063, &inst, true, &detail), 1);
  // With base sp and Rt = 31 it is defined unless Rt = Rt2.
  EXPECT_EQ(aarch64_decode_word(0x69c107ff, &inst, true, &detail), 0);
  // Here both loaded registers are number 31. As a base, 31 means sp, but as a target it is the
  // zero register, so equal numbers do not clash with the base; loading the same target twice is
  // still rejected.
  EXPECT_EQ(aarch64_decode_word(0x69c17fff, &inst, true, &detail), 1);
  // fmla (by element) with sz = 1 and L = 1 is undefined.
  EXPECT_EQ(aarch64_decode_word(0x4fe21020, &inst, true, &detail), 1);
  // Differs from the word above only in bit 21, the L bit, which shows that this bit alone causes
  // the rejection.
  EXPECT_EQ(aarch64_decode_word(0x4fc21020, &inst, true, &detail), 0);
}

// A candidate is only a starting point that still has to be matched against the word, so even
// words of all zeros or all ones must yield a row.
TEST(Aarch64Decode, FirstCandidateIsNeverNull) {
  for (uint32_t word : {0u, 0xffffffffu, 0x00010000u, 0x12345678u}) EXPECT_NE(aarch64_first_candidate_opcode(word), nullptr);
}

TEST(Aarch64Table, SystemRegistersAndOperations) {
  int found = 0;
  for (const aarch64_system_register* r = aarch64_system_registers; r->name != nullptr; ++r) {
    if (std::strcmp(r->name, "spsr_el1") == 0) {
      EXPECT_EQ(r->value, 0xc200u);
      ++found;
    }
    if (std::strcmp(r->name, "spsr_svc") == 0) {
      EXPECT_TRUE(aarch64_sysreg_deprecated(r->flags));
      ++found;
    }
  }
  // Each of the two names must turn up exactly once. Without this count, the checks inside the
  // loop would pass silently if a name were missing.
  EXPECT_EQ(found, 2);
  EXPECT_EQ(aarch64_ic_ops[0].value, 0x4388u);
  // The flags mark the operation as bound to a feature, so the same call succeeds with all
  // features and fails below with none.
  EXPECT_TRUE(aarch64_sys_op_supported(~0ull, "cvap", 0x5be1, SYSREG_F_ARCHEXT | SYSREG_F_HASXT, 0));
  EXPECT_FALSE(aarch64_sys_op_supported(0, "cvap", 0x5be1, SYSREG_F_ARCHEXT | SYSREG_F_HASXT, 0));
  // Apart from the name, this call and the next one are equal, so the name alone decides between
  // refusal and acceptance.
  EXPECT_FALSE(aarch64_sys_op_supported(feature(12), "vbar_el3", 0x7438, 0, 0));
  EXPECT_TRUE(aarch64_sys_op_supported(feature(12), "alle3", 0x7438, 0, 0));
}

namespace {

// The unpredicated movprfx entry of the table: it opens a sequence.
const aarch64_opcode_entry& movprfx_entry() {
  for (uint32_t i = 0; i < aarch64_opcode_table_size; ++i) {
    const aarch64_opcode_entry& e = aarch64_opcode_table[i];
    // Another row has the same mnemonic, so the second operand kind is needed to pick the one
    // without a predicate.
    if (std::strcmp(e.name, "movprfx") == 0 && e.operands[1] == AARCH64_OPND_SVE_Zn) return e;
  }
  // Falls back to the first row if the table has no such entry. That row lacks OPC_SCAN, so the
  // callers' ASSERT on this flag stops the test.
  return aarch64_opcode_table[0];
}

// Builds a decoded instruction by hand, without an instruction word: only operand types, indexes
// and the first register are set, and the rest stays zero. It keeps a pointer to the entry, which
// must outlive it.
aarch64_decoded_insn insn_with(const aarch64_opcode_entry* entry, uint32_t d) {
  aarch64_decoded_insn inst{};
  inst.opcode = entry;
  for (int i = 0; i < 6 && entry->operands[i] != AARCH64_OPND_NIL; ++i) {
    inst.operands[i].type = static_cast<aarch64_opnd>(entry->operands[i]);
    inst.operands[i].idx = i;
  }
  inst.operands[0].reg.regno = d;
  return inst;
}

}  // namespace

TEST(Aarch64Sequence, MovprfxFollowedByANonSveInstructionGetsANoteAndNoInternalError) {
  // Carries the state from one check to the next, so the calls must be made in program order on
  // the same object.
  aarch64_insn_sequence seq{};
  aarch64_operand_error_detail detail{};
  const aarch64_opcode_entry& prfx = movprfx_entry();
  ASSERT_TRUE(prfx.flags & OPC_SCAN);
  aarch64_decoded_insn opener = insn_with(&prfx, 0);
  EXPECT_EQ(aarch64_check_sequence_constraints(&opener, 0, 0x1000, false, &detail, &seq), ERR_OK);
  ASSERT_NE(seq.instr, nullptr);
  aarch64_decoded_insn add{};
  ASSERT_EQ(aarch64_decode_word(0x8b020020, &add, false, &detail), 0);
  EXPECT_EQ(aarch64_check_sequence_constraints(&add, 0x8b020020, 0x1004, false, &detail, &seq), ERR_VFI);
  EXPECT_STREQ(detail.error, "SVE instruction expected after `movprfx'");
  // The message concerns the instruction as a whole, so no operand index is given.
  EXPECT_EQ(detail.index, -1);
  EXPECT_TRUE(detail.non_fatal);
  // The movprfx constrains exactly one instruction: the sequence is closed again.
  EXPECT_EQ(seq.instr, nullptr);
  // The same add that was reported before now passes, which proves that the state was really
  // cleared and not just the pointer.
  EXPECT_EQ(aarch64_check_sequence_constraints(&add, 0x8b020020, 0x1008, false, &detail, &seq), ERR_OK);
}

TEST(Aarch64Sequence, TwoMovprfxInARowAndAnUnclosedSequence) {
  aarch64_insn_sequence seq{};
  aarch64_operand_error_detail detail{};
  const aarch64_opcode_entry& prfx = movprfx_entry();
  ASSERT_TRUE(prfx.flags & OPC_SCAN);
  aarch64_decoded_insn opener = insn_with(&prfx, 0);
  EXPECT_EQ(aarch64_check_sequence_constraints(&opener, 0, 0x1000, false, &detail, &seq), ERR_OK);
  // A second opener is reported, but a sequence stays open afterwards, and the next step depends
  // on that.
  EXPECT_EQ(aarch64_check_sequence_constraints(&opener, 0, 0x1004, false, &detail, &seq), ERR_VFI);
  EXPECT_STREQ(detail.error, "instruction opens new dependency sequence without ending previous one");
  ASSERT_NE(seq.instr, nullptr);
  // A later instruction shown at address 0 leaves the sequence unclosed.
  aarch64_decoded_insn add{};
  ASSERT_EQ(aarch64_decode_word(0x8b020020, &add, false, &detail), 0);
  // Address 0 is what makes the difference here: the first test used the same add at 0x1004 and
  // got the message about an expected SVE instruction.
  EXPECT_EQ(aarch64_check_sequence_constraints(&add, 0x8b020020, 0, false, &detail, &seq), ERR_VFI);
  EXPECT_STREQ(detail.error, "previous `movprfx' sequence not closed");
  EXPECT_EQ(seq.instr, nullptr);
}

TEST(Aarch64Extract, SveImmediates) {
  struct sve_case {
    uint32_t kind;
    uint32_t word;
    int64_t value;
    int64_t shift;
  };
  // In the first case the value is 0 with its shift of 8 kept apart; in the second, 3 is already
  // shifted by 8 to 768 and the shift is 0. For the last two the field is 5, whose highest set bit
  // is 4: a right shift is 2 * 4 - 5 = 3, a left shift 5 - 4 = 1.
  const sve_case cases[] = {
      {AARCH64_OPND_SVE_AIMM, 1u << 13, 0, 8},
      {AARCH64_OPND_SVE_AIMM, 0x103u << 5, 768, 0},
      {AARCH64_OPND_SVE_ASIMM, 0xffu << 5, -1, 0},
      {AARCH64_OPND_SVE_SHRIMM_PRED, 5u << 5, 3, 0},
      {AARCH64_OPND_SVE_SHLIMM_PRED, 5u << 5, 1, 0},
  };
  for (const sve_case& c : cases) {
    aarch64_decoded_insn inst{};
    // A bare entry with one operand kind and no flags suffices to call the extractor alone, so no
    // table row or matching word is needed.
    aarch64_opcode_entry entry{};
    entry.operands = {c.kind};
    inst.opcode = &entry;
    inst.operands[0].type = static_cast<aarch64_opnd>(c.kind);
    ASSERT_TRUE(aarch64_extract_operand_by_kind(&aarch64_operands[c.kind], &inst.operands[0], c.word, &inst, nullptr));
    EXPECT_EQ(inst.operands[0].imm.value, c.value) << c.kind;
    EXPECT_EQ(inst.operands[0].shifter.amount, c.shift) << c.kind;
  }
}

TEST(Aarch64Extract, LaneListOfOneStructure) {
  struct lane_case {
    uint32_t bits15_14;
    uint32_t qs;  // Q, S, size
    bool ok;
    uint8_t qualifier;
    int64_t index;
  };
  // The element size decides which bits form the index. Bytes use Q, S and size, so four ones give
  // 15. Words use Q and S, so 01 gives 1. Doublewords use only Q, and a set S is rejected, as is a
  // set low size bit for halfwords.
  const lane_case cases[] = {
      {2, 0b0001, true, AARCH64_OPND_QLF_S_D, 0},
      {2, 0b0101, false, 0, 0},
      {2, 0b0100, true, AARCH64_OPND_QLF_S_S, 1},
      {1, 0b0001, false, 0, 0},
      {0, 0b1111, true, AARCH64_OPND_QLF_S_B, 15},
  };
  for (const lane_case& c : cases) {
    // Spreads the packed bits to their places: Q to bit 30, S to bit 12 and size to bits 10 and
    // 11. For the last case this gives 0x4d401c00.
    uint32_t word = 0x0d400000 | (c.bits15_14 << 14) | ((c.qs >> 3) << 30) | (((c.qs >> 2) & 1) << 12) | ((c.qs & 3) << 10);
    aarch64_decoded_insn inst{};
    aarch64_opcode_entry entry{};
    entry.operands = {AARCH64_OPND_LEt, AARCH64_OPND_SIMD_ADDR_SIMPLE};
    entry.flags = opc_od(1);
    inst.opcode = &entry;
    inst.operands[0].type = AARCH64_OPND_LEt;
    bool ok = aarch64_extract_operand_by_kind(&aarch64_operands[AARCH64_OPND_LEt], &inst.operands[0], word, &inst, nullptr);
    EXPECT_EQ(ok, c.ok) << std::hex << word;
    // Qualifier and index are compared only after success; the rejected cases have placeholder
    // zeros there.
    if (ok) {
      EXPECT_EQ(inst.operands[0].qualifier, c.qualifier);
      EXPECT_EQ(inst.operands[0].reglist.index, c.index);
    }
  }
}

TEST(Aarch64Decode, FastCandidateWalkAgreesWithTheCandidateList) {
  // A fixed start value makes the words the same in every run, so a failure can be repeated. The
  // unsigned arithmetic wraps at 32 bits by definition.
  uint32_t state = 12345;
  for (int n = 0; n < 20000; ++n) {
    state = state * 1103515245u + 12345u;
    uint32_t word = state ^ (state >> 16) * 2654435761u;
    aarch64_decoded_insn fast{}, slow{};
    aarch64_operand_error_detail detail{};
    int fast_result = aarch64_decode_word(word, &fast, false, &detail);
    // Uses the decoder's convention of 1 for no match, while aarch64_decode_with_opcode returns
    // true on a match.
    int slow_result = 1;
    // The first row that accepts the word ends the walk, so the order of the candidates is part of
    // what is compared.
    for (const aarch64_opcode_entry* e = aarch64_first_candidate_opcode(word); e != nullptr;
         e = aarch64_next_candidate_opcode(e)) {
      if (aarch64_decode_with_opcode(e, word, &slow, false, &detail)) {
        slow_result = 0;
        break;
      }
    }
    ASSERT_EQ(fast_result, slow_result) << std::hex << word;
    if (fast_result == 0) {
      // Compares row pointers and not names, so two rows with the same mnemonic still count as
      // different. After a failed decode there is no row to compare.
      ASSERT_EQ(fast.opcode, slow.opcode) << std::hex << word;
    }
  }
}
