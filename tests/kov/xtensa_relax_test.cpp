// Xtensa relaxation's parts on their own: narrowing and widening as a table of instructions (results read back by
// the Xtensa disassembler), the alignment tests, and the offset bookkeeping of a section's text actions (removal
// map, offset translation, fill changes, removed literals, relocation fixes, symbols that follow the code).
#include <gtest/gtest.h>

#include "tests/kov/elf-test-util.h"
#include "tests/kov/xtensa-link-test-util.h"

namespace {

using namespace xtlink;

// The disassembler's text of one instruction at address 0.
std::string text_of(std::vector<uint8_t> bytes) {
  text_capture out;
  disassembler_context ctx{};
  disassembler_context_init(&ctx, &out, capture_printf);
  ctx.architecture = 75;
  ctx.buffer = bytes.data();
  ctx.buffer_address = 0;
  ctx.buffer_length = bytes.size();
  xtensa_print_instruction(0, &ctx);
  return out.text;
}

// The rewritten instruction's bytes, or nothing when the rewrite refuses.
std::vector<uint8_t> rewrite(const std::vector<uint8_t>& bytes, bool narrow) {
  xtensa_insn_buffers b{};
  int format = xtensa_load_insn(isa(), b, bytes.data(), bytes.size(), 0);
  int op = format >= 0 ? xtensa_slot_opcode(isa(), b, format, 0) : -1;
  xtensa_insnbuf_word out[xtensa_insn_buffers::WORDS] = {};
  bool done = narrow ? xtensa_narrow_insn(b.slot, format, op, out) : xtensa_widen_insn(b.slot, format, op, out);
  if (!done) return {};
  std::vector<uint8_t> result(narrow ? 2 : 3);
  if (xtensa_isa_insn_buffer_store(isa(), out, result.data(), static_cast<uint32_t>(result.size())) !=
      static_cast<int>(result.size()))
    return {};
  return result;
}

struct rewrite_case {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* result;  // the disassembled rewrite, "" when it is refused
};

TEST(XtensaRewrite, Narrowing) {
  const rewrite_case cases[] = {
      {"AddToAddN", encode("add", {3, 4, 5}), "add.n\ta3, a4, a5"},
      {"AddiToAddiN", encode("addi", {3, 4, 15}), "addi.n\ta3, a4, 15"},
      {"AddiMinusOne", encode("addi", {3, 4, 0xffffffff}), "addi.n\ta3, a4, -1"},
      {"AddiZeroHasNoNarrowForm", encode("addi", {3, 4, 0}), ""},
      {"AddiTooLarge", encode("addi", {3, 4, 16}), ""},
      {"AddmiTakesNoDensityForm", encode("addmi", {3, 4, 256}), ""},
      {"L32iToL32iN", encode("l32i", {3, 1, 60}), "l32i.n\ta3, a1, 60"},
      {"L32iBeyondTheNarrowOffsets", encode("l32i", {3, 1, 64}), ""},
      {"S32iToS32iN", encode("s32i", {3, 1, 4}), "s32i.n\ta3, a1, 4"},
      {"MoviToMoviN", encode("movi", {2, 95}), "movi.n\ta2, 95"},
      {"MoviNegativeToMoviN", encode("movi", {2, 0xffffffe0}), "movi.n\ta2, -32"},
      {"MoviOutOfTheNarrowRange", encode("movi", {2, 96}), ""},
      {"RetToRetN", encode("ret", {}), "ret.n"},
      {"RetwToRetwN", encode("retw", {}), "retw.n"},
      {"OrOfOneRegisterIsAMove", encode("or", {3, 4, 4}), "mov.n\ta3, a4"},
      {"OrOntoItselfStays", encode("or", {3, 3, 3}), ""},
      {"OrOfTwoRegistersStays", encode("or", {3, 4, 5}), ""},
      {"BranchesAreNeverNarrowed", encode("beqz", {2}), ""},
      {"CallsAreNeverNarrowed", encode("call8", {}), ""},
      {"AlreadyNarrow", encode("add.n", {3, 4, 5}), ""},
  };
  for (const rewrite_case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    std::vector<uint8_t> result = rewrite(c.bytes, true);
    EXPECT_EQ(result.empty() ? std::string() : text_of(result), c.result);
  }
}

TEST(XtensaRewrite, Widening) {
  const rewrite_case cases[] = {
      {"AddNToAdd", encode("add.n", {3, 4, 5}), "add\ta3, a4, a5"},
      {"AddiNToAddi", encode("addi.n", {3, 4, 0xffffffff}), "addi\ta3, a4, -1"},
      {"L32iNToL32i", encode("l32i.n", {3, 1, 60}), "l32i\ta3, a1, 60"},
      {"S32iNToS32i", encode("s32i.n", {3, 1, 60}), "s32i\ta3, a1, 60"},
      {"MoviNToMovi", encode("movi.n", {5, 0xffffffe0}), "movi\ta5, -32"},
      {"RetNToRet", encode("ret.n", {}), "ret"},
      {"RetwNToRetw", encode("retw.n", {}), "retw"},
      {"MoveToOr", encode("mov.n", {5, 6}), "or\ta5, a6, a6"},
      {"MoveOntoItselfStays", encode("mov.n", {5, 5}), ""},
      // The branch's target is left to its relocation: the new field is zero (a target 4 bytes on).
      {"BeqzNToBeqz", encode("beqz.n", {2}), "beqz\ta2, 0x0000000000000004"},
      {"BnezNToBnez", encode("bnez.n", {7}), "bnez\ta7, 0x0000000000000004"},
      {"NopNHasNoWideRow", encode("nop.n", {}), ""},
      {"AlreadyWide", encode("add", {3, 4, 5}), ""},
  };
  for (const rewrite_case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    std::vector<uint8_t> result = rewrite(c.bytes, false);
    EXPECT_EQ(result.empty() ? std::string() : text_of(result), c.result);
  }
}

// A bundle of the 8-byte formats has more than one slot: it is never narrowed or widened.
TEST(XtensaRewrite, BundlesAreLeftAlone) {
  // xt_format1 with or a3, a4, a4 in slot 0 and no-ops in slots 1 and 2.
  xtensa_insn_buffers b{};
  int format = xtensa_isa_format_by_name(isa(), "xt_format1");
  ASSERT_GE(format, 0);
  ASSERT_EQ(xtensa_isa_format_init_insn(isa(), format, b.insn), 0);
  const int op = opcode("or");
  ASSERT_EQ(xtensa_isa_opcode_to_slot(isa(), format, 0, b.slot, op), 0);
  for (int n = 0; n < 3; ++n) {
    uint32_t v = n == 0 ? 3 : 4;
    ASSERT_EQ(xtensa_isa_operand_encode_value(isa(), op, n, &v), 0);
    ASSERT_EQ(xtensa_isa_operand_field_write(isa(), op, n, format, 0, b.slot, v), 0);
  }
  xtensa_insnbuf_word out[xtensa_insn_buffers::WORDS] = {};
  EXPECT_FALSE(xtensa_narrow_insn(b.slot, format, op, out));
}

// ---------------------------------------------------------------------------------------------------------------
// Alignment

TEST(XtensaAlignment, BranchTargets) {
  struct c {
    uint64_t address;
    int length;
    bool aligned;
  } cases[] = {
      {0x100, 3, true}, {0x101, 3, true}, {0x102, 3, false}, {0x103, 2, false}, {0x102, 2, true},
      {0x100, 8, true}, {0x104, 8, false}, {0x108, 8, true},
  };
  for (const c& x : cases) {
    EXPECT_EQ(xtensa_branch_target_aligned(x.address, x.length), x.aligned) << std::hex << x.address << " " << x.length;
  }
}

// A loop's body starts after the loop instruction, or after the preamble an assembler adds to reach a far end.
TEST(XtensaAlignment, LoopBodies) {
  section s;
  s.insn("loop", {2}).insn("add", {3, 4, 5});
  // The body's first instruction, 3 bytes after the loop, crosses a word at 3..5 and fits one at 4..6.
  EXPECT_FALSE(xtensa_loop_body_aligned(s.bytes.data(), s.bytes.size(), 0, 0));
  EXPECT_TRUE(xtensa_loop_body_aligned(s.bytes.data(), s.bytes.size(), 0, 1));
  // rsr.lend; wsr.lbeg: the alignment that counts is that of the instruction 27 bytes after the loop.
  section far;
  far.insn("loop", {2}).insn("rsr.lend", {2}).insn("wsr.lbeg", {2});
  while (far.here() < 27) far.insn("nop");
  far.insn("add.n", {3, 4, 5});
  EXPECT_TRUE(xtensa_loop_body_aligned(far.bytes.data(), far.bytes.size(), 0, 1));   // add.n at 28..29
  EXPECT_FALSE(xtensa_loop_body_aligned(far.bytes.data(), far.bytes.size(), 0, 0));  // add.n at 27..28
}

// ---------------------------------------------------------------------------------------------------------------
// Text actions and their maps

// An object with one code section of `size` bytes, opened for reading with a fresh relaxation state.
struct XtensaActions : ::testing::Test {
  std::unique_ptr<elftest::opened_file> file;
  kov_section* text = nullptr;

  void make(uint64_t size, unsigned alignment_power = 2, std::vector<symbol_spec> symbols = {}) {
    object o;
    section& s = o.add(".text", CODE, alignment_power);
    s.bytes.assign(size, 0);
    o.symbols = std::move(symbols);
    std::string path = elftest::make_work_dir("xtensa-relax-") + "/actions.o";
    ASSERT_TRUE(write(path, o));
    file = std::make_unique<elftest::opened_file>(path);
    ASSERT_TRUE(file->recognized);
    text = file->section(".text");
    ASSERT_NE(text, nullptr);
    xtensa_init_relaxation_state(file->file);
    ASSERT_NE(xtensa_relax_of(text), nullptr);
  }
};

// With T bytes removed before offset 8, a fill inserting 4 bytes and a narrowing at 8: before the fill T, after it
// T - 4, past the narrowing T - 3.
TEST_F(XtensaActions, RemovalMapSeparatesFillsAtAnOffset) {
  make(0x40);
  ASSERT_TRUE(xtensa_add_text_action(text, XTENSA_ACTION_REMOVE_INSN, 2, 3));
  ASSERT_TRUE(xtensa_add_text_action(text, XTENSA_ACTION_NARROW, 8, 1));
  ASSERT_TRUE(xtensa_add_text_action(text, XTENSA_ACTION_FILL, 8, -4));
  EXPECT_EQ(xtensa_removed_bytes_at(text, 8, true), 3);
  EXPECT_EQ(xtensa_removed_bytes_at(text, 8, false), -1);
  EXPECT_EQ(xtensa_removed_bytes_at(text, 9, false), 0);
  EXPECT_EQ(xtensa_removed_bytes_at(text, 2, true), 0);
  EXPECT_EQ(xtensa_removed_bytes_at(text, 3, false), 3);
  EXPECT_EQ(xtensa_removed_bytes_at(text, 0, false), 0);
  // The walk of the actions gives the same answers without the map.
  EXPECT_EQ(xtensa_offset_after_removal(text, 8), 8u + 1u);
  EXPECT_EQ(xtensa_offset_after_removal(text, 9), 9u);
  EXPECT_EQ(xtensa_offset_after_removal(text, 20), 20u);
  EXPECT_EQ(xtensa_offset_after_removal(text, 2), 2u);
}

// A fill at the section's end, or of no bytes, is not kept; two fills at one offset add up.
TEST_F(XtensaActions, FillsMerge) {
  make(0x20);
  ASSERT_TRUE(xtensa_add_text_action(text, XTENSA_ACTION_FILL, 0x20, 3));
  ASSERT_TRUE(xtensa_add_text_action(text, XTENSA_ACTION_FILL, 0x10, 0));
  EXPECT_EQ(xtensa_first_action(text), nullptr);
  ASSERT_TRUE(xtensa_add_text_action(text, XTENSA_ACTION_FILL, 0x10, 2));
  ASSERT_TRUE(xtensa_add_text_action(text, XTENSA_ACTION_FILL, 0x10, -6));
  xtensa_text_action* fill = xtensa_find_action(text, 0x10, XTENSA_ACTION_FILL);
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->removed_bytes, -4);
  EXPECT_EQ(xtensa_next_action(text, fill), nullptr);
  EXPECT_EQ(xtensa_relax_of(text)->actions.count, 1u);
}

// Actions at one offset in their order: fills, alignment marks, conversions, narrowing, removals, widening,
// literals.
TEST_F(XtensaActions, ActionsAtOneOffsetKeepTheirOrder) {
  make(0x20);
  for (xtensa_text_action_kind kind : {XTENSA_ACTION_ADD_LITERAL, XTENSA_ACTION_WIDEN, XTENSA_ACTION_REMOVE_LITERAL,
                                       XTENSA_ACTION_REMOVE_LONGCALL, XTENSA_ACTION_REMOVE_INSN, XTENSA_ACTION_NARROW,
                                       XTENSA_ACTION_CONVERT_LONGCALL, XTENSA_ACTION_NONE, XTENSA_ACTION_FILL})
    ASSERT_TRUE(xtensa_add_text_action(text, kind, 4, 1));
  std::vector<int> order;
  for (xtensa_text_action* a = xtensa_first_action(text); a != nullptr; a = xtensa_next_action(text, a))
    order.push_back(a->kind);
  EXPECT_EQ(order, (std::vector<int>{6, 0, 3, 4, 1, 2, 7, 5, 8}));
}

// The translation map answers as the walk does.
TEST_F(XtensaActions, TranslationMapAgreesWithTheWalk) {
  make(0x60);
  ASSERT_TRUE(xtensa_add_text_action(text, XTENSA_ACTION_REMOVE_LONGCALL, 0x10, 3));
  ASSERT_TRUE(xtensa_add_text_action(text, XTENSA_ACTION_NARROW, 0x20, 1));
  ASSERT_TRUE(xtensa_add_text_action(text, XTENSA_ACTION_WIDEN, 0x30, -1));
  ASSERT_TRUE(xtensa_add_text_action(text, XTENSA_ACTION_REMOVE_LITERAL, 0x40, 4));
  std::vector<uint64_t> walked;
  for (uint64_t x = 0; x < 0x60; ++x) walked.push_back(xtensa_translate_offset(text, x));
  xtensa_build_translation_map(text);
  ASSERT_TRUE(xtensa_relax_of(text)->actions.translation_built);
  for (uint64_t x = 0; x < 0x60; ++x) {
    // Inside a changed instruction the map keeps the old mapping; past it both agree.
    bool inside = (x > 0x10 && x < 0x16) || (x > 0x20 && x < 0x23) || (x > 0x30 && x < 0x32) || (x >= 0x40 && x < 0x44);
    if (!inside) {
      EXPECT_EQ(xtensa_translate_offset(text, x), walked[x]) << std::hex << x;
    }
  }
  EXPECT_EQ(xtensa_translate_offset(text, 0x50), 0x50u - 7u);
}

// The fill after a removed literal brings the alignment back: 4 bytes removed before a section aligned to 8.
TEST_F(XtensaActions, FillDeltaKeepsTheAlignment) {
  make(0x40, 3);
  EXPECT_EQ(xtensa_fill_action_delta(nullptr, text, 0x10, -4, 0), -4);  // no spare fill: insert 4
  EXPECT_EQ(xtensa_fill_action_delta(nullptr, text, 0x10, -4, 4), 4);   // 4 spare bytes: remove them too
  EXPECT_EQ(xtensa_fill_action_delta(nullptr, text, 0x10, -4, 6), 4);
  EXPECT_EQ(xtensa_fill_action_delta(nullptr, text, 0x10, -8, 0), 0);   // already a whole unit
  EXPECT_EQ(xtensa_fill_action_delta(nullptr, text, 0x40, -4, 3), 3);   // at the end: all the spare bytes
  ASSERT_TRUE(xtensa_add_text_action(text, XTENSA_ACTION_FILL, 0x10, -4));
  xtensa_text_action* fill = xtensa_find_action(text, 0x10, XTENSA_ACTION_FILL);
  // A second literal gone: the 4 bytes inserted are no longer needed.
  EXPECT_EQ(xtensa_fill_action_delta(fill, text, 0x10, -4, 0), 4);
}

TEST_F(XtensaActions, RemovedLiteralsAreFoundByOffset) {
  make(0x40);
  xtensa_reloc_target a{}, b{}, c{}, replacement{};
  a.target_offset = 0x10;
  b.target_offset = 0x04;
  c.target_offset = 0x20;
  replacement.file = file->file;
  replacement.target_offset = 0x30;
  ASSERT_TRUE(xtensa_add_removed_literal(text, a, nullptr));
  ASSERT_TRUE(xtensa_add_removed_literal(text, c, &replacement));
  EXPECT_NE(xtensa_find_removed_literal(text, 0x20), nullptr);
  // Added after a lookup, and before the others in offset order.
  ASSERT_TRUE(xtensa_add_removed_literal(text, b, nullptr));
  ASSERT_NE(xtensa_find_removed_literal(text, 0x04), nullptr);
  EXPECT_EQ(xtensa_find_removed_literal(text, 0x04)->to.file, nullptr);
  ASSERT_NE(xtensa_find_removed_literal(text, 0x20), nullptr);
  EXPECT_EQ(xtensa_find_removed_literal(text, 0x20)->to.target_offset, 0x30u);
  EXPECT_EQ(xtensa_find_removed_literal(text, 0x08), nullptr);
  EXPECT_EQ(xtensa_relax_of(text)->removed_literals.head->from.target_offset, 0x04u);
}

// A fix follows the code removed before its target.
TEST_F(XtensaActions, FixesAreTranslated) {
  make(0x40);
  xtensa_relax_of(text)->relaxable_code = 1;
  ASSERT_TRUE(xtensa_add_text_action(text, XTENSA_ACTION_REMOVE_INSN, 0x08, 3));
  ASSERT_TRUE(xtensa_add_reloc_fix(text, 0x30, R_XTENSA_SLOT0_OP, text, 0x20, false));
  ASSERT_TRUE(xtensa_add_reloc_fix(text, 0x10, R_XTENSA_32, text, 0x04, true));
  xtensa_reloc_fix* fix = xtensa_find_reloc_fix(text, 0x30, R_XTENSA_SLOT0_OP);
  ASSERT_NE(fix, nullptr);
  EXPECT_TRUE(fix->translated);
  EXPECT_EQ(fix->target_offset, 0x1du);
  EXPECT_EQ(xtensa_find_reloc_fix(text, 0x10, R_XTENSA_32)->target_offset, 0x04u);
  EXPECT_EQ(xtensa_find_reloc_fix(text, 0x10, R_XTENSA_SLOT0_OP), nullptr);
}

// A local function at 0x10 of 0x20 bytes, with 3 bytes removed before it and 2 inside it, moves to 0x0d and keeps
// 0x1e bytes.
TEST_F(XtensaActions, SymbolsFollowTheCode) {
  make(0x40, 2, {{"f", ".text", 0x10, 0x20, KOV_SYM_LOCAL | KOV_SYM_FUNCTION}, {"d", ".text", 0x38, 4, KOV_SYM_LOCAL | KOV_SYM_OBJECT}});
  xtensa_relax_of(text)->relaxable_code = 1;
  ASSERT_TRUE(xtensa_add_text_action(text, XTENSA_ACTION_REMOVE_INSN, 0x04, 3));
  ASSERT_TRUE(xtensa_add_text_action(text, XTENSA_ACTION_REMOVE_INSN, 0x18, 2));
  xtensa_relax_symbols(file->file, text);
  elf_symbol_record* locals = xtensa_local_symbols(file->file);
  ASSERT_NE(locals, nullptr);
  bool seen_f = false, seen_d = false;
  for (uint64_t i = 0; i < xtensa_local_symbol_count(file->file); ++i) {
    const char* name = elf_get_section_string(file->file, elf_data(file->file)->symtab_header.sh_link, locals[i].st_name);
    if (name != nullptr && std::string(name) == "f") {
      seen_f = true;
      EXPECT_EQ(locals[i].st_value, 0x0du);
      EXPECT_EQ(locals[i].st_size, 0x1eu);
    }
    if (name != nullptr && std::string(name) == "d") {
      seen_d = true;
      EXPECT_EQ(locals[i].st_value, 0x33u);
      EXPECT_EQ(locals[i].st_size, 4u);  // data keeps its size
    }
  }
  EXPECT_TRUE(seen_f && seen_d);
}

}  // namespace
