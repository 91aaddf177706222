// The AArch64 disassembler's code-or-data choice by mapping symbols: the search against the walk over the symbol
// table it replaces, over a table of layouts and random tables, and a listing of a big section with a symbol per
// word.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kov/elf.h"
#include "kov/kov-target.h"
#include "kov/kov.h"
#include "opcodes/dis-asm.h"
#include "tests/opcodes/arm-elf-section.h"
#include "tests/opcodes/dis-test-util.h"

namespace {

// The ARM tests' ELF section serves any ELF machine: a section, its bytes and its symbol records, listed here
// through the AArch64 disassembler.
using aarch64_listing = elf_listing<aarch64_disassembler_reset_state, 81>;

// The walk over the symbol table that the search replaces, stepping over the symbols one at a time: the same
// choice of code or data and the same item size for every question (the mapping symbol it remembers shows in the
// answers to later questions).
struct walk_rule {
  int last_mapping = -1;
  uint64_t last_stop_offset = 0;

  static uint64_t address_of(const kov_symbol* s) { return s->value + (s->section != nullptr ? s->section->vma : 0); }
  static bool is_elf(const kov_symbol* s) {
    return !(s->flags & KOV_SYM_SYNTHETIC) && s->owner != nullptr && s->owner->target != nullptr &&
           s->owner->target->flavour == KOV_FLAVOUR_ELF;
  }
  static bool classify(int n, const disassembler_context& ctx, bool* data) {
    const kov_symbol* s = ctx.symbol_table[n];
    if ((ctx.section != nullptr && s->section != ctx.section) || !is_elf(s)) return false;
    if ((elf_symbol_of(s)->elf.st_info & 0xf) == 2) {
      *data = false;
      return true;
    }
    std::string name = s->name != nullptr ? s->name : "";
    if (name != "$x" && name != "$d" && name.rfind("$x.", 0) != 0 && name.rfind("$d.", 0) != 0) return false;
    *data = name[1] == 'd';
    return true;
  }

  // Whether the address holds data, and the item size.
  std::pair<bool, uint32_t> choose(uint64_t address, const disassembler_context& ctx) {
    bool data = ctx.section != nullptr && !(ctx.section->flags & KOV_SEC_CODE);
    int size = ctx.symbol_table_size;
    if (size <= 0 || ctx.symbol_table == nullptr || !is_elf(ctx.symbol_table[0])) return {data, 4};
    if (address == 0) last_mapping = -1;
    bool cache = last_mapping >= 0 && ctx.stop_offset == last_stop_offset;
    int found = -1;
    int n = ctx.symbol_table_position + 1;
    if (cache && last_mapping < n) n = last_mapping;
    // A caller's position outside the table walks only what lies inside it.
    for (; n >= 0 && n < size && address_of(ctx.symbol_table[n]) <= address; ++n)
      if (classify(n, ctx, &data)) found = n;
    if (found < 0) {
      n = ctx.symbol_table_position;
      if (cache && last_mapping <= n) n = last_mapping;
      if (n >= size) n = size - 1;
      uint64_t bound = ctx.section != nullptr ? ctx.section->vma : 0;
      for (; n >= 0 && address_of(ctx.symbol_table[n]) >= bound; --n)
        if (classify(n, ctx, &data)) {
          found = n;
          break;
        }
    }
    last_mapping = found;
    last_stop_offset = ctx.stop_offset;
    if (!data) return {false, 4};
    uint32_t item = 4 - static_cast<uint32_t>(address & 3);
    for (int k = found < 0 ? 0 : found + 1; k < size; ++k) {
      uint64_t at = address_of(ctx.symbol_table[k]);
      if (at > address) {
        if (at - address < item) item = static_cast<uint32_t>(at - address);
        break;
      }
    }
    if (item == 3) item = (address & 1) ? 1 : 2;
    return {true, item};
  }
};

enum layout_section { MAIN, OTHER };

struct layout_symbol {
  const char* name;
  uint64_t value;
  layout_section in = MAIN;
  uint8_t type = 0;
  bool synthetic = false;
};

struct symbol_layout {
  const char* what;
  uint64_t vma;
  bool code;
  bool no_section;  // the context names no section: every symbol counts
  std::vector<layout_symbol> symbols;
};

void add_symbols(aarch64_listing& l, const std::vector<layout_symbol>& symbols) {
  for (const layout_symbol& s : symbols) {
    l.add_symbol(s.name, s.value, s.type, 0, s.in == OTHER ? &l.other_section : nullptr);
    if (s.synthetic) l.records.back().symbol.flags |= KOV_SYM_SYNTHETIC;
  }
}

// Points the context at the records and at bytes covering every address asked about. Data is shown in the
// big-endian order and code in the little-endian one, so that the display order tells which was chosen even
// where the bytes would decode as nothing.
void attach_for_questions(aarch64_listing& l, bool no_section, uint64_t start, uint64_t end) {
  l.bytes.assign(end - start, 0);
  for (size_t i = 0; i < l.bytes.size(); ++i) l.bytes[i] = static_cast<uint8_t>(0x1f + i);
  l.attach(l.ctx);
  l.ctx.buffer_address = start;
  l.ctx.byte_order = DIS_BYTE_ORDER_BIG;
  if (no_section) l.ctx.section = nullptr;
}

// The choice at one address, by the search and by the walk.
void expect_same_choice(aarch64_listing& l, walk_rule& walk, uint64_t address, const std::string& where) {
  auto [data, size] = walk.choose(address, l.ctx);
  l.out.text.clear();
  int n = aarch64_print_instruction(address, &l.ctx);
  ASSERT_EQ(l.ctx.display_byte_order == DIS_BYTE_ORDER_BIG, data) << where;
  ASSERT_EQ(l.ctx.bytes_per_chunk, static_cast<int32_t>(size)) << where;
  ASSERT_EQ(n, static_cast<int>(size)) << where;
}

// Asks both the search and the walk about every address of a straight pass (the caller's position the last
// symbol at or below the address) and about random addresses, positions and stop offsets; then renames a mapping
// symbol in place, as a caller may between two questions, and asks again.
void expect_same_answers_as_the_walk(aarch64_listing& l, bool no_section, std::mt19937& rng, const std::string& what) {
  uint64_t last = l.section.vma;
  for (const elf_symbol& s : l.records) last = std::max(last, walk_rule::address_of(&s.symbol));
  uint64_t start = l.section.vma >= 4 ? l.section.vma - 4 : 0;
  attach_for_questions(l, no_section, start, last + 16);
  walk_rule walk;
  auto where = [&](uint64_t address, const char* how) {
    return what + " " + how + " at " + std::to_string(address) + " from " +
           std::to_string(l.ctx.symbol_table_position) + " stop " + std::to_string(l.ctx.stop_offset);
  };
  for (uint64_t address = start; address <= last + 6; ++address) {
    int position = 0;
    for (size_t i = 0; i < l.table.size(); ++i)
      if (walk_rule::address_of(l.table[i]) <= address) position = static_cast<int>(i);
    l.ctx.symbol_table_position = position;
    expect_same_choice(l, walk, address, where(address, "in a pass"));
    if (testing::Test::HasFatalFailure()) return;
  }
  int size = static_cast<int>(l.table.size());
  auto ask_at_random = [&](const char* how) {
    for (int i = 0; i < 200; ++i) {
      l.ctx.symbol_table_position = static_cast<int32_t>(rng() % (size + 4)) - 2;
      l.ctx.stop_offset = rng() % 2;
      uint64_t address = start + rng() % (last - start + 8);
      expect_same_choice(l, walk, address, where(address, how));
      if (testing::Test::HasFatalFailure()) return;
    }
  };
  ask_at_random("at random");
  // The mapping symbol of the last answer renamed in place: the answers resting on it see the new name.
  bool data = false;
  int renamed = -1;
  for (int n = 0; n < size; ++n)
    if (walk_rule::classify(n, l.ctx, &data)) renamed = n;
  if (renamed < 0) return;
  static const char* const NAMES[] = {"$x", "$d", "f"};
  l.records[static_cast<size_t>(renamed)].symbol.name = NAMES[rng() % std::size(NAMES)];
  ask_at_random("after a rename in place");
}

TEST(Aarch64MappingSearch, GivesTheAnswersOfTheWalk) {
  const symbol_layout layouts[] = {
      {"one $x and a symbol per word", 0, true, false,
       {{"$x", 0}, {"w0", 0}, {"w1", 4}, {"w2", 8}, {"w3", 12}, {"w4", 16}, {"w5", 20}}},
      {"one $d and a symbol per word", 0, true, false,
       {{"$d", 0}, {"w0", 0}, {"w1", 4}, {"w2", 8}, {"w3", 12}, {"odd", 15}, {"w4", 16}}},
      {"kinds alternating with labels between", 0, true, false,
       {{"$x", 0}, {"f", 0}, {"$d", 8}, {"lit", 8}, {"$x.1", 12}, {"g", 13}, {"$d.x", 20}, {"$x", 26}}},
      {"mapping symbols of another section at the same addresses", 0, true, false,
       {{"$x", 0}, {"$d", 0, OTHER}, {"$d", 4, OTHER}, {"f", 6}, {"$d", 8}, {"$x", 8, OTHER}, {"g", 10, OTHER}}},
      {"several mapping symbols at one address", 0, true, false,
       {{"$d", 0}, {"$x", 8}, {"$d", 8}, {"$x", 8}, {"x", 10}, {"$d", 16}, {"$x", 16}}},
      {"names that are no mapping symbols", 0, true, false,
       {{"$xy", 0}, {"$a", 2}, {"$", 4}, {"", 6}, {"$d.1", 8}, {"$x.", 12}, {"$d1", 14}, {"$t", 16}}},
      {"a section above symbols of another section", 0x100, false, false,
       {{"$x", 0x80, OTHER}, {"$d", 0xf8, OTHER}, {"$x", 4}, {"f", 9}, {"$d", 12}, {"$x", 0x120, OTHER}}},
      {"function symbols in a data section", 0, false, false,
       {{"main", 0, MAIN, 2}, {"object", 8, MAIN, 1}, {"$d", 12}, {"helper", 18, MAIN, 2}, {"$d", 24}}},
      {"a data section without mapping symbols", 0, false, false, {{"a", 2}, {"b", 5}, {"c", 12}}},
      {"synthetic symbols are no mapping symbols", 0, true, false,
       {{"$x", 0}, {"$d", 4, MAIN, 0, true}, {"f", 6}, {"$d", 8}, {"$x", 12, MAIN, 0, true}, {"g", 14}}},
      {"a synthetic first symbol: no search", 0, false, false, {{"$x", 0, MAIN, 0, true}, {"$x", 4}, {"$d", 8}}},
      {"no section named: every symbol counts", 0, true, true,
       {{"$x", 0}, {"$d", 4, OTHER}, {"f", 6}, {"$x", 8}, {"g", 9, OTHER}, {"$d", 12}}},
      {"symbols out of address order", 0, true, false,
       {{"$d", 12}, {"$x", 0}, {"$d", 4}, {"f", 2}, {"$d", 20}, {"$x", 16}}},
  };
  std::mt19937 rng(20261228);
  for (const symbol_layout& layout : layouts) {
    aarch64_listing l(layout.code, layout.vma);
    add_symbols(l, layout.symbols);
    expect_same_answers_as_the_walk(l, layout.no_section, rng, layout.what);
    if (testing::Test::HasFatalFailure()) return;
  }
  // Random tables, most sorted by address as a listing sorts them, some not.
  static const char* const NAMES[] = {"$x", "$d", "$x.1", "$d.y", "$a", "f", "g", "$xy", "$d1", "$"};
  for (int table = 0; table < 300; ++table) {
    aarch64_listing l(rng() % 4 != 0, rng() % 3 == 0 ? 0x40 : 0);
    size_t count = rng() % 40;
    std::vector<uint64_t> values(count);
    for (uint64_t& v : values) v = rng() % 0x60;
    if (table % 5 != 0) std::sort(values.begin(), values.end());
    l.records.reserve(count);
    for (uint64_t v : values) {
      l.add_symbol(NAMES[rng() % std::size(NAMES)], v, rng() % 4 == 0 ? 2 : 0, 0,
                   rng() % 4 == 0 ? &l.other_section : nullptr);
      if (rng() % 10 == 0) l.records.back().symbol.flags |= KOV_SYM_SYNTHETIC;
    }
    expect_same_answers_as_the_walk(l, rng() % 8 == 0, rng, "random table " + std::to_string(table));
    if (testing::Test::HasFatalFailure()) return;
  }
}

// A listing of a big section with a symbol for every word: each item costs a search, not a walk over every symbol
// since the mapping symbol. The bound is generous: the listing takes well under a second.
TEST(Aarch64MappingSearch, StaysFastWithASymbolPerWord) {
  for (const char* mapping : {"$x", "$d"}) {
    aarch64_listing l(true);
    bool all_items_right = false;
    const char* text = mapping[1] == 'x' ? "nop" : ".word\t0xd503201f";
    double seconds = time_symbol_per_word_listing(l, mapping, 200000, {0x1f, 0x20, 0x03, 0xd5},
                                                  aarch64_print_instruction, text, &all_items_right);
    EXPECT_TRUE(all_items_right) << mapping;
    EXPECT_LT(seconds, 20.0) << mapping;
  }
}

}  // namespace
