// Tests of the ARM disassembler's driver: selector rows, options, machine features, the choice of ARM, Thumb or
// data by mapping symbols, IT blocks, data items, byte orders, failed reads and the help texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kov/coff.h"
#include "kov/elf.h"
#include "kov/kov-target.h"
#include "kov/kov.h"
#include "opcodes/arm-dis.h"
#include "opcodes/dis-asm.h"
#include "tests/opcodes/arm-elf-section.h"
#include "tests/opcodes/arm-test-util.h"

namespace {

std::vector<std::string> reported;

void capture_error(const char* format, va_list args) {
  char buf[256];
  std::vsnprintf(buf, sizeof buf, format, args);
  reported.push_back(buf);
}

// A section of an ELF object with its symbols, listed as a disassembly listing does: the caller's position is the
// last symbol at or below the address.
struct arm_listing : elf_listing<arm_disassembler_reset_state, 32> {
  using elf_listing::elf_listing;

  void set_bytes(std::vector<uint8_t> b) {
    bytes = std::move(b);
    attach(ctx);
  }

  std::string print(uint64_t address, int* length = nullptr, bool big = false) {
    int position = 0;
    for (size_t i = 0; i < table.size(); ++i)
      if (table[i]->value + table[i]->section->vma <= address) position = static_cast<int>(i);
    ctx.symbol_table_position = position;
    out.text.clear();
    int n = big ? arm_print_instruction_big(address, &ctx) : arm_print_instruction_little(address, &ctx);
    if (length != nullptr) *length = n;
    return out.text;
  }
};

std::vector<uint8_t> words_le(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return b;
}

std::vector<uint8_t> halfwords_le(std::initializer_list<uint16_t> halfwords) {
  std::vector<uint8_t> b;
  for (uint16_t h : halfwords) {
    b.push_back(static_cast<uint8_t>(h));
    b.push_back(static_cast<uint8_t>(h >> 8));
  }
  return b;
}

class ArmDriver : public testing::Test {
 protected:
  void SetUp() override { arm_disassembler_reset_state(); }
  void TearDown() override { arm_disassembler_reset_state(); }
};

}  // namespace

TEST(ArmSelector, BigAndLittleEntriesAndTheSetup) {
  EXPECT_EQ(disassembler_for_architecture(32, false, 0, nullptr), arm_print_instruction_little);
  EXPECT_EQ(disassembler_for_architecture(32, true, 0, nullptr), arm_print_instruction_big);
  EXPECT_EQ(disassembler_for_architecture(31, false, 0, nullptr), nullptr);
  disassembler_context ctx;
  text_capture out;
  disassembler_context_init(&ctx, &out, capture_printf);
  ctx.architecture = 32;
  disassembler_target_setup(&ctx);
  EXPECT_EQ(ctx.needs_relocs, 1);
  EXPECT_EQ(ctx.accept_symbol, arm_accept_symbol);
}

TEST(ArmSymbols, MappingAndTagSymbolsAreNotLabels) {
  struct symbol_case {
    const char* name;
    bool accepted;
  };
  const symbol_case cases[] = {{"$a", false}, {"$t.foo", false}, {"$d", false}, {"$x", false},
                               {"$anything", false}, {"__tagsym$$123", false}, {"tagsym", true}, {"main", true}};
  for (const symbol_case& c : cases) {
    kov_symbol s{};
    s.name = c.name;
    EXPECT_EQ(arm_accept_symbol(&s, nullptr), c.accepted) << c.name;
  }
  kov_symbol unnamed{};
  EXPECT_FALSE(arm_accept_symbol(&unnamed, nullptr));
  EXPECT_FALSE(arm_accept_symbol(nullptr, nullptr));
}

TEST_F(ArmDriver, OptionsSetRegisterNamesThumbAndCustomDatapathSpaces) {
  kov_error_handler_fn previous = kov_replace_error_handler(capture_error);
  reported.clear();
  {
    arm_test_context t(arm_state::arm, "reg-names-raw,reg-names-foo,coproc8=cde,coproc3,coproc3=x,coproc3=CDE,bogus");
    EXPECT_EQ(t.print(0xe08ba00c), "add\tr10, r11, r12");
    EXPECT_EQ(t.ctx.options_text, nullptr);
  }
  kov_replace_error_handler(previous);
  const std::vector<std::string> expected = {
      "unrecognised register name set: reg-names-foo,coproc8=cde,coproc3,coproc3=x,coproc3=CDE,bogus",
      "cde coprocessor not between 0-7: coproc8=cde,coproc3,coproc3=x,coproc3=CDE,bogus",
      "coproc must have an argument: coproc3,coproc3=x,coproc3=CDE,bogus",
      "coprocN argument takes options \"generic\", \"cde\", or \"CDE\": coproc3=x,coproc3=CDE,bogus",
      "unrecognised disassembler option: bogus",
  };
  EXPECT_EQ(reported, expected);
  EXPECT_EQ(arm_register_name_set, 0);
  EXPECT_EQ(arm_cde_coprocessor_mask, 1u << 3);
  // The settings are process-wide: a later context without options keeps them.
  disassembler_context later;
  text_capture out;
  disassembler_context_init(&later, &out, capture_printf);
  later.architecture = 32;
  uint8_t bytes[4] = {0x0c, 0xa0, 0x8b, 0xe0};
  later.buffer = bytes;
  later.buffer_length = 4;
  arm_print_instruction_little(0, &later);
  EXPECT_EQ(out.text, "add\tr10, r11, r12");
}

TEST_F(ArmDriver, RegisterNameSets) {
  struct names_case {
    const char* option;
    const char* text;
  };
  const names_case cases[] = {
      {nullptr, "add\tsl, fp, ip"},
      {"reg-names-std", "add\tr10, r11, r12"},
      {"reg-names-apcs", "add\tsl, fp, ip"},
      {"reg-names-atpcs", "add\tv7, v8, IP"},
      {"reg-names-special-atpcs", "add\tSL, FP, IP"},
  };
  for (const names_case& c : cases) {
    arm_disassembler_reset_state();
    arm_test_context t(arm_state::arm, c.option);
    EXPECT_EQ(t.print(0xe08ba00c), c.text) << (c.option ? c.option : "default");
  }
  arm_test_context t(arm_state::arm, "reg-names-apcs");
  EXPECT_EQ(t.print(0xe0810002), "add\ta1, a2, a3");
}

TEST_F(ArmDriver, ForceThumbAndBack) {
  arm_test_context t(arm_state::arm, "force-thumb");
  int n = 0;
  EXPECT_EQ(t.print(0x4408, 0, &n), "add\tr0, r1");
  EXPECT_EQ(n, 2);
  t.ctx.options_text = "no-force-thumb";
  EXPECT_EQ(t.print(0xe1a00000, 0, &n), "nop\t\t\t; (mov r0, r0)");
  EXPECT_EQ(n, 4);
}

TEST_F(ArmDriver, MachineFeaturesOnlyWhenTheCallerChoseTheMachine) {
  // blx (register) came with v5; armv4 (machine 5) does not show it, an unspecified machine does.
  arm_test_context any(arm_state::arm);
  any.ctx.machine = 5;
  EXPECT_EQ(any.print(0xe12fff31), "blx\tr1");
  EXPECT_EQ(any.ctx.machine, 0u);
  arm_disassembler_reset_state();
  arm_test_context v4(arm_state::arm);
  v4.ctx.machine = 5;
  v4.ctx.flags |= DIS_FLAG_USER_MACHINE;
  EXPECT_EQ(v4.print(0xe12fff31), "\t\t; <UNDEFINED> instruction: 0xe12fff31");
  EXPECT_EQ(v4.ctx.machine, 5u);
}

TEST_F(ArmDriver, MachineArmv81mForcesThumbForGood) {
  arm_test_context t(arm_state::v8_1m);
  EXPECT_EQ(t.print(0xbf00), "nop");
  EXPECT_TRUE(arm_thumb_forced);
  arm_test_context later(arm_state::arm);
  arm_thumb_forced = true;  // as the earlier context left it
  int n = 0;
  later.print(0x4408, 0, &n);
  EXPECT_EQ(n, 2);
}

// A machine number past the last row of the feature table counts as unspecified instead of reading beyond it.
TEST_F(ArmDriver, MachineNumberPastTheTableIsClampedToAnyMachine) {
  arm_test_context t(arm_state::arm);
  t.ctx.machine = 200;
  t.ctx.flags |= DIS_FLAG_USER_MACHINE;
  EXPECT_EQ(t.print(0xe12fff31), "blx\tr1");
  EXPECT_EQ(t.ctx.machine, 0u);
  EXPECT_EQ(arm_context_features(&t.ctx).core0, ARM_ANY_FEATURES.core0);
  EXPECT_EQ(arm_context_features(&t.ctx).core1, ARM_ANY_FEATURES.core1);
  arm_disassembler_reset_state();
  arm_test_context at_end(arm_state::arm);
  at_end.ctx.machine = 28;
  at_end.ctx.flags |= DIS_FLAG_USER_MACHINE;
  at_end.print(0xe1a00000);
  EXPECT_EQ(at_end.ctx.machine, 0u);
}

TEST_F(ArmDriver, DataWithoutMappingSymbolsIsCutAtTheNextSymbol) {
  arm_listing l(false, 0x1000);
  l.add_symbol("label", 4);
  l.add_symbol("later", 10);
  l.set_bytes({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc});
  int n = 0;
  // Low address bits 01, the next symbol 3 bytes on: one byte.
  EXPECT_EQ(l.print(0x1001, &n), ".byte\t0x22");
  EXPECT_EQ(n, 1);
  EXPECT_EQ(l.print(0x1002, &n), ".short\t0x4433");
  EXPECT_EQ(n, 2);
  // Word aligned with the next symbol 6 bytes on: a word.
  EXPECT_EQ(l.print(0x1004, &n), ".word\t0x88776655");
  EXPECT_EQ(n, 4);
  // Word aligned but 2 bytes before the next symbol: a halfword.
  EXPECT_EQ(l.print(0x1008, &n), ".short\t0xaa99");
  EXPECT_EQ(n, 2);
}

TEST_F(ArmDriver, MappingSymbolsChooseArmThumbAndData) {
  arm_listing l(true);
  l.add_symbol("$a", 0);
  l.add_symbol("$t.foo", 4);
  l.add_symbol("$tx", 6);  // not a mapping symbol
  l.add_symbol("$d.1", 8);
  l.add_symbol("$x", 12);  // not an ARM mapping symbol
  l.set_bytes({0x00, 0x00, 0xa0, 0xe1, 0x08, 0x44, 0x08, 0x44, 0x78, 0x56, 0x34, 0x12, 0x08, 0x44, 0x08, 0x44});
  int n = 0;
  EXPECT_EQ(l.print(0, &n), "nop\t\t\t; (mov r0, r0)");
  EXPECT_EQ(n, 4);
  EXPECT_EQ(l.print(4, &n), "add\tr0, r1");
  EXPECT_EQ(n, 2);
  EXPECT_EQ(l.print(6, &n), "add\tr0, r1");
  EXPECT_EQ(l.print(8, &n), ".word\t0x12345678");
  EXPECT_EQ(n, 4);
  EXPECT_EQ(l.ctx.bytes_per_chunk, 4);
  EXPECT_EQ(l.print(12, &n), ".word\t0x44084408");
}

TEST_F(ArmDriver, MappingSymbolOfAnotherSectionIsIgnored) {
  arm_listing l(true);
  l.add_symbol("$t", 0);
  l.add_symbol("$a", 2, 0, 0, &l.other_section);
  l.set_bytes({0x08, 0x44, 0x08, 0x44});
  int n = 0;
  EXPECT_EQ(l.print(2, &n), "add\tr0, r1");
  EXPECT_EQ(n, 2);
}

TEST_F(ArmDriver, TypedFunctionSymbolDecidesWithoutMappingSymbols) {
  arm_listing l(true);
  l.add_symbol("thumb_function", 0, /*STT_FUNC*/ 2, /*Thumb*/ 1);
  l.add_symbol("arm_function", 4, 2, 0);
  l.set_bytes({0x08, 0x44, 0x08, 0x44, 0x00, 0x00, 0xa0, 0xe1});
  int n = 0;
  EXPECT_EQ(l.print(0, &n), "add\tr0, r1");
  EXPECT_EQ(n, 2);
  EXPECT_EQ(l.print(4, &n), "nop\t\t\t; (mov r0, r0)");
  EXPECT_EQ(n, 4);
}

TEST_F(ArmDriver, CallerSymbolOfThumbTypeMakesThumb) {
  arm_listing l(true);
  l.add_symbol("plain", 0);
  l.set_bytes({0x08, 0x44, 0x08, 0x44});
  elf_symbol caller{};
  caller.symbol.owner = &l.file;
  caller.symbol.name = "f";
  caller.symbol.section = &l.section;
  caller.elf.st_info = 15;  // STT_ARM_16BIT
  kov_symbol* list[] = {&caller.symbol};
  l.ctx.symbols = list;
  l.ctx.symbol_count = 1;
  int n = 0;
  EXPECT_EQ(l.print(0, &n), "add\tr0, r1");
  EXPECT_EQ(n, 2);
}

// A COFF symbol of the caller marks Thumb code by its storage class: the Thumb external, static, label and
// function classes; the plain external class leaves the code ARM.
TEST_F(ArmDriver, CallerCoffSymbolOfAThumbStorageClassMakesThumb) {
  struct storage_case {
    uint8_t storage_class;
    const char* text;
    int length;
  };
  const storage_case cases[] = {{130, "add\tr0, r1", 2}, {131, "add\tr0, r1", 2}, {134, "add\tr0, r1", 2},
                                {150, "add\tr0, r1", 2}, {151, "add\tr0, r1", 2},
                                {2, "strmi\tr4, [r8], #-1032\t; 0xfffffbf8", 4}};
  for (const storage_case& c : cases) {
    arm_listing l(true);
    l.set_bytes({0x08, 0x44, 0x08, 0x44});
    kov_target_vector coff_target{};
    coff_target.flavour = KOV_FLAVOUR_COFF;
    kov_file coff_file{};
    int file_data = 0;
    coff_file.target = &coff_target;
    coff_file.format_data = &file_data;
    coff_raw_entry raw{};
    raw.is_symbol = true;
    raw.symbol.storage_class = c.storage_class;
    coff_canonical_symbol caller{};
    caller.symbol.owner = &coff_file;
    caller.symbol.name = "f";
    caller.raw = &raw;
    kov_symbol* list[] = {&caller.symbol};
    l.ctx.symbols = list;
    l.ctx.symbol_count = 1;
    int n = 0;
    EXPECT_EQ(l.print(0, &n), c.text) << int{c.storage_class};
    EXPECT_EQ(n, c.length);
  }
}

TEST_F(ArmDriver, DataAsCodeShowsDataRegionsAsInstructions) {
  arm_listing l(true);
  l.add_symbol("$d", 0);
  l.set_bytes(words_le({0xe1a00000}));
  l.ctx.flags |= DIS_FLAG_DATA_AS_CODE;
  EXPECT_EQ(l.print(0), "nop\t\t\t; (mov r0, r0)");
}

TEST_F(ArmDriver, Be8ImageShowsLittleEndianCodeAndBigEndianData) {
  arm_listing l(true);
  l.elf.header.e_flags = 0x00800000;  // EF_ARM_BE8
  l.add_symbol("$a", 0);
  l.add_symbol("$d", 4);
  l.set_bytes({0x00, 0x00, 0xa0, 0xe1, 0x12, 0x34, 0x56, 0x78});
  EXPECT_EQ(l.print(0, nullptr, true), "nop\t\t\t; (mov r0, r0)");
  EXPECT_EQ(l.ctx.display_byte_order, DIS_BYTE_ORDER_LITTLE);
  EXPECT_EQ(l.print(4, nullptr, true), ".word\t0x12345678");
  EXPECT_EQ(l.ctx.display_byte_order, DIS_BYTE_ORDER_BIG);
  // Without the BE8 mark the big entry reads code big-endian too.
  arm_listing plain(true);
  plain.add_symbol("$a", 0);
  plain.set_bytes({0xe1, 0xa0, 0x00, 0x00});
  EXPECT_EQ(plain.print(0, nullptr, true), "nop\t\t\t; (mov r0, r0)");
}

TEST_F(ArmDriver, ThumbInstructionLengths) {
  arm_test_context t(arm_state::thumb);
  int n = 0;
  // 0xe7fe is a 16-bit branch; from 0xe800 up the halfword starts a 32-bit instruction.
  t.print(0xe7fe, 0, &n);
  EXPECT_EQ(n, 2);
  t.print(0xe8bd8010, 0, &n);
  EXPECT_EQ(n, 4);
  t.print(0xf000f800, 0, &n);
  EXPECT_EQ(n, 4);
}

TEST_F(ArmDriver, FailedReadsReportAndAnswerMinusOne) {
  struct read_case {
    arm_state state;
    std::vector<uint8_t> bytes;
    uint64_t address;
  };
  const read_case cases[] = {
      {arm_state::arm, {0x00, 0x00}, 0x100},              // a word past the end
      {arm_state::thumb, {0x2d, 0xe9}, 0x100},            // the second halfword of a 32-bit instruction
      {arm_state::thumb, {}, 0x100},                      // nothing at all
  };
  for (const read_case& c : cases) {
    arm_disassembler_reset_state();
    arm_test_context t(c.state);
    t.print(0xbf00);  // parse the options first
    if (!c.bytes.empty()) std::memcpy(t.bytes, c.bytes.data(), c.bytes.size());
    t.ctx.buffer_address = c.address;
    t.ctx.buffer_length = c.bytes.size();
    t.out.text.clear();
    EXPECT_EQ(arm_print_instruction_little(c.address, &t.ctx), -1);
    EXPECT_EQ(t.out.text, "Address 0x0000000000000100 is out of bounds.\n");
  }
  // A data item past the end.
  arm_listing l(false);
  l.set_bytes({0x11, 0x22});
  l.ctx.buffer_length = 1;
  int n = 0;
  EXPECT_EQ(l.print(0, &n), "Address 0x0000000000000000 is out of bounds.\n");
  EXPECT_EQ(n, -1);
}

TEST_F(ArmDriver, RelocatedBranchShowsItsOffset) {
  arm_test_context t(arm_state::arm);
  t.ctx.flags |= DIS_FLAG_HAS_RELOC;
  EXPECT_EQ(t.print(0xea000002, 0x1000), "b\t0x0000000000000010");
  EXPECT_EQ(t.ctx.insn_kind, 2);
  EXPECT_EQ(t.ctx.target, 0x10u);
}

// ---------------------------------------------------------------------------------------------------------------
// The mapping-symbol search against the walk over the symbol table that it replaces, which answers every
// question by stepping over the symbols one at a time.

namespace {

struct walk_rule {
  arm_disasm_private priv{{}, MAPPING_ARM, -1, 0, 0};

  static uint64_t address_of(const kov_symbol* s) { return s->value + (s->section != nullptr ? s->section->vma : 0); }
  static bool in_section(const kov_symbol* s, const disassembler_context& ctx) {
    return ctx.section == nullptr || s->section == ctx.section;
  }
  static bool counts(const kov_symbol* s, const disassembler_context& ctx, arm_mapping_kind* kind) {
    std::string name = s->name != nullptr ? s->name : "";
    if (!in_section(s, ctx) || name.size() < 2 || name[0] != '$' || (name.size() > 2 && name[2] != '.')) return false;
    switch (name[1]) {
      case 'a': *kind = MAPPING_ARM; return true;
      case 't': *kind = MAPPING_THUMB; return true;
      case 'd': *kind = MAPPING_DATA; return true;
      default: return false;
    }
  }

  bool kind_at(uint64_t address, const disassembler_context& ctx, arm_mapping_kind* out) {
    if (ctx.symbol_table == nullptr || ctx.symbol_table_size <= 0) return false;  // nothing written
    arm_mapping_kind kind = ctx.section != nullptr && !(ctx.section->flags & KOV_SEC_CODE) ? MAPPING_DATA : MAPPING_ARM;
    int found = -1;
    if (address <= priv.last_mapping_address) priv.last_mapping_index = -1;
    bool cache = priv.last_mapping_index >= 0 && ctx.stop_offset == priv.last_stop_offset;
    int size = ctx.symbol_table_size, position = ctx.symbol_table_position;
    int n = position + 1;
    if (cache && priv.last_mapping_index < n) n = priv.last_mapping_index;
    for (; n >= 0 && n < size && address_of(ctx.symbol_table[n]) <= address; ++n)
      if (counts(ctx.symbol_table[n], ctx, &kind)) found = n;
    if (found < 0) {
      n = position;
      if (cache && position >= priv.last_mapping_index) n = priv.last_mapping_index;
      if (n >= size) n = size - 1;
      uint64_t bound = ctx.section != nullptr ? ctx.section->vma : 0;
      for (; n >= 0 && address_of(ctx.symbol_table[n]) >= bound; --n)
        if (counts(ctx.symbol_table[n], ctx, &kind)) {
          found = n;
          break;
        }
    }
    bool decided = found >= 0;
    if (!decided && position >= 0 && position < size) {
      const kov_symbol* s = ctx.symbol_table[position];
      const elf_symbol* e = elf_symbol_of(s);
      uint8_t type = e->elf.st_info & 0xf;
      if (in_section(s, ctx) && (type == 2 || type == 10)) {
        kind = (e->elf.st_target_internal & 3) == 1 ? MAPPING_THUMB : MAPPING_ARM;
        decided = true;
      }
    }
    priv.last_mapping_kind = kind;
    priv.last_mapping_index = found;
    priv.last_stop_offset = ctx.stop_offset;
    *out = kind;
    return decided;
  }

  static uint32_t data_size(uint64_t address, const disassembler_context& ctx, int last_mapping) {
    uint32_t size = 4 - static_cast<uint32_t>(address & 3);
    for (int n = last_mapping < 0 ? 0 : last_mapping + 1; n < ctx.symbol_table_size; ++n) {
      uint64_t at = address_of(ctx.symbol_table[n]);
      if (at > address && in_section(ctx.symbol_table[n], ctx)) {
        if (at - address < size) size = static_cast<uint32_t>(at - address);
        break;
      }
    }
    if (size == 3) size = (address & 1) ? 1 : 2;
    return size;
  }
};

enum layout_section { MAIN, OTHER };

struct layout_symbol {
  const char* name;
  uint64_t value;
  layout_section in = MAIN;
  uint8_t type = 0;
  uint8_t branch_kind = 0;
};

struct symbol_layout {
  const char* what;
  uint64_t vma;
  bool code;
  bool no_section;  // the context names no section: every symbol counts
  std::vector<layout_symbol> symbols;
};

// Asks both the search and the walk about every address of a straight pass (the caller's position the last
// symbol at or below the address) and about random addresses, positions and stop offsets; the answers, the kind
// and symbol they keep, and the data sizes must agree.
void expect_same_answers_as_the_walk(arm_elf_section& section, bool no_section, std::mt19937& rng,
                                     const std::string& what) {
  arm_disassembler_reset_state();
  disassembler_context ctx{};
  text_capture out;
  disassembler_context_init(&ctx, &out, capture_printf);
  section.attach(ctx);
  if (no_section) ctx.section = nullptr;
  arm_disasm_private priv{};
  priv.last_mapping_index = -1;
  ctx.target_private = &priv;
  walk_rule walk;
  uint64_t last = 0;
  for (const kov_symbol* s : section.table) last = std::max(last, walk_rule::address_of(s));
  uint64_t start = section.section.vma >= 4 ? section.section.vma - 4 : 0;
  auto ask = [&](uint64_t address, const char* how) {
    arm_mapping_kind ours = MAPPING_ARM, theirs = MAPPING_ARM;
    bool decided = arm_mapping_kind_at(address, &ctx, &ours);
    bool walk_decided = walk.kind_at(address, ctx, &theirs);
    std::string where = what + " " + how + " at " + std::to_string(address) + " from " +
                        std::to_string(ctx.symbol_table_position);
    ASSERT_EQ(decided, walk_decided) << where;
    ASSERT_EQ(ours, theirs) << where;
    ASSERT_EQ(priv.last_mapping_index, walk.priv.last_mapping_index) << where;
    ASSERT_EQ(priv.last_mapping_kind, walk.priv.last_mapping_kind) << where;
    ASSERT_EQ(arm_data_item_size(address, &ctx, priv.last_mapping_index),
              walk_rule::data_size(address, ctx, priv.last_mapping_index))
        << where;
  };
  for (uint64_t address = start; address <= last + 6; ++address) {
    int position = 0;
    for (size_t i = 0; i < section.table.size(); ++i)
      if (walk_rule::address_of(section.table[i]) <= address) position = static_cast<int>(i);
    ctx.symbol_table_position = position;
    ask(address, "in a pass");
  }
  int size = static_cast<int>(section.table.size());
  auto ask_at_random = [&](const char* how) {
    for (int i = 0; i < 300; ++i) {
      ctx.symbol_table_position = static_cast<int32_t>(rng() % (size + 4)) - 2;
      ctx.stop_offset = rng() % 2;
      ask(start + rng() % (last - start + 8), how);
    }
  };
  ask_at_random("at random");
  // A mapping symbol renamed in place, as a caller may between two questions: the answers resting on it see the
  // new name.
  int renamed = -1;
  arm_mapping_kind kind;
  for (int n = 0; n < size; ++n)
    if (walk_rule::counts(section.table[n], ctx, &kind)) renamed = n;
  if (renamed < 0) return;
  static const char* const NAMES[] = {"$a", "$t", "$d", "f"};
  section.records[static_cast<size_t>(renamed)].symbol.name = NAMES[rng() % std::size(NAMES)];
  ask_at_random("after a rename in place");
}

}  // namespace

TEST_F(ArmDriver, MappingSymbolSearchGivesTheAnswersOfTheWalk) {
  const symbol_layout layouts[] = {
      {"one $a and a symbol per word", 0, true, false,
       {{"$a", 0}, {"w0", 0}, {"w1", 4}, {"w2", 8}, {"w3", 12}, {"w4", 16}, {"w5", 20}}},
      {"one $d and a symbol per word", 0, true, false,
       {{"$d", 0}, {"w0", 0}, {"w1", 4}, {"w2", 8}, {"w3", 12}, {"odd", 15}, {"w4", 16}}},
      {"kinds alternating with labels between", 0, true, false,
       {{"$a", 0}, {"f", 0}, {"$d", 8}, {"lit", 8}, {"$t", 12}, {"g", 12}, {"$a", 20}, {"$d.1", 24}, {"$t.x", 28}}},
      {"mapping symbols of another section at the same addresses", 0, true, false,
       {{"$a", 0}, {"$t", 0, OTHER}, {"$d", 4, OTHER}, {"f", 6}, {"$d", 8}, {"$a", 8, OTHER}, {"$t", 12, OTHER}}},
      {"several mapping symbols at one address", 0, true, false,
       {{"$t", 0}, {"$a", 8}, {"$d", 8}, {"$t", 8}, {"x", 10}, {"$d", 16}, {"$a", 16}}},
      {"names that are no mapping symbols", 0, true, false,
       {{"$tx", 0}, {"$x", 2}, {"$", 4}, {"", 6}, {"$d.1", 8}, {"$a.", 12}, {"$ab", 14}, {"$t.foo", 16}}},
      {"a section above symbols of another section", 0x100, true, false,
       {{"$t", 0x80, OTHER}, {"$d", 0xf8, OTHER}, {"$d", 4}, {"f", 8}, {"$a", 12}, {"$t", 0x120, OTHER}}},
      {"typed function symbols and no mapping symbols", 0, true, false,
       {{"thumb", 0, MAIN, 2, 1}, {"arm", 8, MAIN, 2, 0}, {"ifunc", 16, MAIN, 10, 1}, {"object", 24, MAIN, 1, 0}}},
      {"a data section without mapping symbols", 0, false, false, {{"a", 2}, {"b", 5}, {"c", 12}}},
      {"no section named: every symbol counts", 0, true, true,
       {{"$a", 0}, {"$d", 4, OTHER}, {"f", 6}, {"$t", 8}, {"g", 9, OTHER}, {"$d", 12}}},
      {"symbols out of address order", 0, true, false,
       {{"$d", 12}, {"$a", 0}, {"$t", 4}, {"f", 2}, {"$d", 20}, {"$a", 16}}},
  };
  std::mt19937 rng(20261227);
  for (const symbol_layout& layout : layouts) {
    arm_elf_section section(layout.code, layout.vma);
    for (const layout_symbol& s : layout.symbols)
      section.add_symbol(s.name, s.value, s.type, s.branch_kind, s.in == OTHER ? &section.other_section : nullptr);
    expect_same_answers_as_the_walk(section, layout.no_section, rng, layout.what);
  }
  // Random tables, most sorted by address as a listing sorts them, some not.
  static const char* const NAMES[] = {"$a", "$t", "$d", "$a.1", "$t.x", "$d.y", "$x", "f", "g", "$tx"};
  for (int table = 0; table < 300; ++table) {
    arm_elf_section section(rng() % 4 != 0, rng() % 3 == 0 ? 0x40 : 0);
    size_t count = rng() % 40;
    std::vector<uint64_t> values(count);
    for (uint64_t& v : values) v = rng() % 0x60;
    if (table % 5 != 0) std::sort(values.begin(), values.end());
    for (uint64_t v : values)
      section.add_symbol(NAMES[rng() % std::size(NAMES)], v, rng() % 3 == 0 ? 2 : 0, static_cast<uint8_t>(rng() % 2),
                         rng() % 4 == 0 ? &section.other_section : nullptr);
    expect_same_answers_as_the_walk(section, rng() % 8 == 0, rng, "random table " + std::to_string(table));
    if (HasFatalFailure()) return;
  }
}

// A listing of a big section with a symbol for every word: each item costs a search, not a walk over every symbol
// since the mapping symbol (which made this listing take minutes). The bound is generous: the listing takes well
// under a second.
TEST_F(ArmDriver, MappingSymbolSearchStaysFastWithASymbolPerWord) {
  for (const char* mapping : {"$a", "$d"}) {
    arm_listing l(true);
    bool all_items_right = false;
    const char* text = mapping[1] == 'a' ? "nop\t\t\t; (mov r0, r0)" : ".word\t0xe1a00000";
    double seconds = time_symbol_per_word_listing(l, mapping, 200000, {0x00, 0x00, 0xa0, 0xe1},
                                                  arm_print_instruction_little, text, &all_items_right);
    EXPECT_TRUE(all_items_right) << mapping;
    EXPECT_LT(seconds, 20.0) << mapping;
  }
}

// A symbol named "$" alone is no mapping symbol, and the test of its name reads nothing past its end (the name
// is an exact heap block, so that the sanitizer sees any read past it).
TEST_F(ArmDriver, DollarAloneIsNoMappingSymbol) {
  std::unique_ptr<char[]> dollar(new char[2]{'$', '\0'});
  arm_listing l(true);
  l.add_symbol("$t", 0);
  l.add_symbol(dollar.get(), 2);
  l.set_bytes(halfwords_le({0x4408, 0x4408}));
  EXPECT_EQ(l.print(2), "add\tr0, r1");
}

// IT blocks: the state moves on with each Thumb instruction of a straight pass, and a fresh address finds its IT
// instruction by walking back.
TEST_F(ArmDriver, ItBlockInAStraightPass) {
  arm_listing l(true);
  l.add_symbol("$t", 0);
  // ite eq; addeq; addne; add
  l.set_bytes(halfwords_le({0xbf0c, 0x1888, 0x1888, 0x1888}));
  EXPECT_EQ(l.print(0), "ite\teq");
  EXPECT_EQ(l.print(2), "addeq\tr0, r1, r2");
  EXPECT_EQ(l.print(4), "addne\tr0, r1, r2");
  EXPECT_EQ(l.print(6), "adds\tr0, r1, r2");
}

TEST_F(ArmDriver, ItBlockFoundFromAFreshAddress) {
  arm_listing l(true);
  l.add_symbol("$t", 0);
  l.set_bytes(halfwords_le({0xbf0c, 0x1888, 0xf8d1, 0x0004, 0x1888, 0x1888}));
  // The second instruction of the block, after a 32-bit one, asked for first: the search gives it ne.
  EXPECT_EQ(l.print(2), "addeq\tr0, r1, r2");
  arm_disassembler_reset_state();
  arm_listing fresh(true);
  fresh.add_symbol("$t", 0);
  fresh.set_bytes(halfwords_le({0xbf0c, 0x1888, 0xf8d1, 0x0004, 0x1888, 0x1888}));
  EXPECT_EQ(fresh.print(4), "ldrne.w\tr0, [r1, #4]");
  EXPECT_EQ(fresh.print(8), "adds\tr0, r1, r2");
}

TEST_F(ArmDriver, ItHalfwordInArmCodeIsNoItInstruction) {
  arm_listing l(true);
  l.add_symbol("$a", 0);
  l.add_symbol("$t", 4);
  // 0xbf08 as the upper half of an ARM word, then Thumb code that a walk back must not tie to it.
  l.set_bytes({0x00, 0x00, 0x08, 0xbf, 0x88, 0x18, 0x88, 0x18});
  EXPECT_EQ(l.print(6), "adds\tr0, r1, r2");
}

// The state of an IT instruction does not outlive a jump to an unrelated address: the branch there is not in a
// block, and the instruction after it has no condition.
TEST_F(ArmDriver, ItStateIsNotCarriedToAFreshAddress) {
  arm_listing l(true);
  l.add_symbol("$t", 0);
  l.add_symbol("other", 8);
  l.set_bytes(halfwords_le({0xbf08, 0x1888, 0x1888, 0x1888, 0xe7fe, 0x1888}));
  EXPECT_EQ(l.print(0), "it\teq");
  EXPECT_EQ(l.print(8), "b.n\t0x0000000000000008");
  EXPECT_EQ(l.print(10), "adds\tr0, r1, r2");
}

TEST_F(ArmDriver, BranchInsideAnItBlockIsUnpredictable) {
  arm_listing l(true);
  l.add_symbol("$t", 0);
  // itt eq; beq.n; add
  l.set_bytes(halfwords_le({0xbf04, 0xe7fe, 0x1888}));
  EXPECT_EQ(l.print(0), "itt\teq");
  EXPECT_EQ(l.print(2), "beq.n\t0x0000000000000002\t; unpredictable branch in IT block\n");
  EXPECT_EQ(l.print(4), "addeq\tr0, r1, r2");
}

TEST(ArmHelp, OptionsHelpListsTheRowsInOneColumn) {
  std::string help = stream_text(arm_print_options_help);
  const char* names[] = {"reg-names-raw",   "reg-names-tzk",  "reg-names-std",           "force-thumb",
                         "no-force-thumb",  "reg-names-apcs", "reg-names-atpcs", "reg-names-special-atpcs",
                         "coproc<N>=(cde|generic)"};
  const std::string intro =
      "\nThe following ARM specific disassembler options are supported for use with\nthe -M switch:\n";
  ASSERT_EQ(help.rfind(intro, 0), 0u);
  size_t at = intro.size();
  for (const char* name : names) {
    size_t end = help.find('\n', at);
    std::string line = help.substr(at, end - at);
    EXPECT_EQ(line.substr(2, std::strlen(name)), name);
    EXPECT_EQ(line.find_first_not_of(' ', 2 + std::strlen(name)), 27u) << line;
    at = end + 1;
  }
  EXPECT_EQ(at, help.size());
}

TEST(ArmHelp, OptionsDescriptionIsBuiltOnce) {
  const disassembler_options_description* d = arm_options_description();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d, arm_options_description());
  EXPECT_STREQ(d->name[0], "reg-names-raw");
  EXPECT_STREQ(d->name[8], "coproc<N>=(cde|generic)");
  EXPECT_EQ(d->name[9], nullptr);
  EXPECT_STREQ(d->description[3], "Assume all insns are Thumb insns");
  EXPECT_EQ(d->description[9], nullptr);
  EXPECT_EQ(d->argument, nullptr);
}

TEST(ArmHelp, AggregatedHelpHasTheArmPart) {
  std::string help = stream_text(disassembler_print_options_help);
  EXPECT_LT(help.find("AARCH64 specific"), help.find("ARM specific"));
}
