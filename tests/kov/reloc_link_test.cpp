// Relocation arithmetic and overflow rules as tables, applying howtos to contents, link tables and version lookup.
#include "kov/kov.h"
#include "kov/kov-link.h"
#include "test-vectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(Overflow, RulesAsATable) {
  struct row {
    kov_overflow_rule rule;
    unsigned bits, shift, address_bits;
    int64_t value;
    kov_reloc_status expected;
  };
  constexpr auto OK = RELOC_STATUS_OK, OVER = RELOC_STATUS_OVERFLOW;
  // For 16 bits the signed rule takes -0x8000 to 0x7fff, the unsigned rule 0 to 0xffff, and the
  // bitfield rule is wider, -0x10000 to 0xffff. The shift is applied before the check: 0x7fffffc
  // >> 2 is 0x1ffffff, the largest signed value of 26 bits, and 0x8000000 >> 2 is one more. A
  // field of 0 bits never overflows here.
  const row rows[] = {
      {OVERFLOW_SIGNED, 16, 0, 64, 0x7fff, OK},     {OVERFLOW_SIGNED, 16, 0, 64, -0x8000, OK},
      {OVERFLOW_SIGNED, 16, 0, 64, 0x8000, OVER},   {OVERFLOW_SIGNED, 16, 0, 64, -0x8001, OVER},
      {OVERFLOW_BITFIELD, 16, 0, 64, 0xffff, OK},   {OVERFLOW_BITFIELD, 16, 0, 64, -0x10000, OK},
      {OVERFLOW_BITFIELD, 16, 0, 64, 0x10000, OVER}, {OVERFLOW_BITFIELD, 16, 0, 64, -0x10001, OVER},
      {OVERFLOW_UNSIGNED, 16, 0, 32, -1, OVER},     {OVERFLOW_UNSIGNED, 16, 0, 32, 0xffff, OK},
      {OVERFLOW_UNSIGNED, 16, 0, 64, 0x10000, OVER}, {OVERFLOW_NONE, 16, 0, 64, 0x123456789, OK},
      {OVERFLOW_SIGNED, 0, 0, 64, 0x123456789, OK},  {OVERFLOW_SIGNED, 26, 2, 64, 0x7fffffc, OK},
      {OVERFLOW_SIGNED, 26, 2, 64, 0x8000000, OVER}, {OVERFLOW_SIGNED, 26, 2, 64, -0x8000000, OK},
      {OVERFLOW_SIGNED, 64, 0, 64, INT64_MIN, OK},   {OVERFLOW_UNSIGNED, 32, 0, 32, 0xffffffff, OK},
  };
  // The values are kept signed so that the table can be read, and converted for the call: -1
  // becomes a word with all bits set.
  for (const row& r : rows)
    EXPECT_EQ(kov_check_overflow(r.rule, r.bits, r.shift, r.address_bits, static_cast<uint64_t>(r.value)), r.expected)
        << r.rule << " " << r.bits << " " << r.value;
  // A rule outside the enumeration ends the program with code 1 and the function's name in the
  // message. EXPECT_EXIT runs the call in a process of its own, so the test goes on.
  EXPECT_EXIT(kov_check_overflow(static_cast<kov_overflow_rule>(7), 8, 0, 64, 0), testing::ExitedWithCode(1),
              "kov_check_overflow");
}

// A file whose target reads fields little-endian and whose architecture has 64-bit addresses.
struct reloc_fixture {
  // The file keeps a pointer to this vector, and tests may change its slots without touching other
  // fixtures. The destructor deletes the file before the members go away.
  kov_target_vector vector = kovtest::make_test_vector(0, "reloc-test", 1);
  kov_file* file = kov_file_new();
  kov_section* section = nullptr;
  kov_section* target_section = nullptr;
  // Both input sections point at this one output section.
  kov_section output{};
  kov_symbol symbol{};
  // Relocation entries point at a slot that holds the symbol, hence the extra pointer. It refers
  // to a member of the same object, so a fixture must not be copied.
  kov_symbol* symbol_slot = &symbol;
  uint8_t contents[16] = {};
  reloc_fixture() {
    file->target = &vector;
    kov_store_arch_info(file, kov_arch_lookup(KOV_ARCH_AARCH64, 0));
    section = kov_add_new_section_flags(file, ".text", KOV_SEC_HAS_CONTENTS);
    // Offsets are checked against this size, so it has to agree with the 16 bytes of contents.
    section->size = sizeof contents;
    // With this base, .text ends up at 0x1010 and .data at 0x1200.
    output.vma = 0x1000;
    section->output_section = &output;
    section->output_offset = 0x10;
    target_section = kov_add_new_section_flags(file, ".data", KOV_SEC_HAS_CONTENTS);
    target_section->output_section = &output;
    target_section->output_offset = 0x200;
    symbol.section = target_section;
    symbol.value = 0x20;
    symbol.flags = KOV_SYM_GLOBAL;
  }
  // Deletes the file along with the two sections created in it; output and symbol are plain
  // members.
  ~reloc_fixture() { kov_file_delete(file); }
};

kov_howto howto(unsigned size_code, unsigned bits, unsigned shift, bool pcrel, kov_overflow_rule rule, uint64_t mask,
                bool in_place = false) {
  kov_howto h{};
  // The size code is not a number of bytes: code 2 means 4 bytes and code 4 means 8, as FieldSizes
  // shows.
  h.size_code = size_code;
  h.bit_size = bits;
  h.right_shift = shift;
  h.pc_relative = pcrel;
  h.pc_relative_offset = pcrel;
  h.overflow_rule = rule;
  // The source mask selects the bits of the old field that count as an addend. With 0 the old
  // contents are ignored, and the addend comes from the relocation alone.
  h.source_mask = in_place ? mask : 0;
  h.destination_mask = mask;
  h.partial_in_place = in_place;
  h.name = "TEST";
  return h;
}

TEST(ApplyRelocation, FieldsAsATable) {
  // Some rows worked out: the branch has distance 0x1220 - 0x1010 = 0x210, shifted to 0x84, and
  // the opcode bits outside the mask stay, giving 0x94000084. The 16-bit row computes 0x11220,
  // stores the low half 0x1220 and still reports the overflow. The in-place row adds the old 0x10
  // to 0x1220. The row "past the end" needs 12 + 8 = 20 bytes of 16.
  struct row {
    const char* what;
    kov_howto h;
    uint64_t address, addend;
    // The test stores and loads eight bytes even for shorter fields, so the absolute 32 row also
    // shows that the four bytes behind its field are untouched.
    uint64_t initial;  // the field's bytes before, little-endian
    uint64_t expected;
    kov_reloc_status status;
  };
  // Symbol: 0x1000 + 0x200 + 0x20 = 0x1220. Place: 0x1000 + 0x10 + address.
  const row rows[] = {
      {"absolute 64", howto(4, 64, 0, false, OVERFLOW_BITFIELD, ~uint64_t{0}), 0, 5, 0, 0x1225, RELOC_STATUS_OK},
      {"absolute 32", howto(2, 32, 0, false, OVERFLOW_BITFIELD, 0xffffffff), 0, 0, 0xdeadbeef00000000, 0xdeadbeef00001220,
       RELOC_STATUS_OK},
      {"pc-relative 32", howto(2, 32, 0, true, OVERFLOW_SIGNED, 0xffffffff), 4, 0, 0, 0x1220 - 0x1014,
       RELOC_STATUS_OK},
      {"branch 26 shifted", howto(2, 26, 2, true, OVERFLOW_SIGNED, 0x3ffffff), 0, 0, 0x94000000,
       0x94000000 | ((0x1220 - 0x1010) >> 2), RELOC_STATUS_OK},
      {"16 bits overflow", howto(1, 16, 0, false, OVERFLOW_UNSIGNED, 0xffff), 0, 0x10000, 0, 0x1220,
       RELOC_STATUS_OVERFLOW},
      {"in-place addend", howto(2, 32, 0, false, OVERFLOW_BITFIELD, 0xffffffff, true), 0, 0, 0x10, 0x1230,
       RELOC_STATUS_OK},
      {"size code 3 writes nothing", howto(3, 0, 0, false, OVERFLOW_NONE, 0), 16, 0, 0x77, 0x77, RELOC_STATUS_OK},
      {"past the end", howto(4, 64, 0, false, OVERFLOW_NONE, ~uint64_t{0}), 12, 0, 0, 0, RELOC_STATUS_OUT_OF_RANGE},
  };
  for (const row& r : rows) {
    // Every row gets fresh contents, so nothing written by one can reach the next.
    reloc_fixture t;
    // Storing eight bytes at address 12 or 16 would run past the 16 bytes of contents, so those
    // rows put their value at the start.
    kov_store_le64(r.initial, t.contents + (r.address < 8 ? r.address : 0));
    kov_reloc_entry entry{&t.symbol_slot, r.address, r.addend, &r.h};
    char* message = nullptr;
    // The null before the message asks for a final link; a file in that place would ask for
    // relocatable output.
    EXPECT_EQ(kov_apply_howto_relocation(t.file, &entry, t.contents, t.section, nullptr, &message), r.status) << r.what;
    // The rows at addresses 12 and 16 are judged by their status alone, since eight bytes cannot
    // be loaded there.
    if (r.status != RELOC_STATUS_OUT_OF_RANGE && r.address < 8) {
      EXPECT_EQ(kov_load_le64(t.contents + r.address), r.expected) << r.what;
    }
  }
}

TEST(ApplyRelocation, UndefinedAndRelocatableOutput) {
  reloc_fixture t;
  kov_howto h = howto(2, 32, 0, false, OVERFLOW_BITFIELD, 0xffffffff);
  t.symbol.section = &kov_undefined_section;
  kov_reloc_entry entry{&t.symbol_slot, 0, 0, &h};
  // A strong undefined symbol is answered with its own status; marking the same symbol weak below
  // turns the result into OK.
  EXPECT_EQ(kov_apply_howto_relocation(t.file, &entry, t.contents, t.section, nullptr, nullptr), RELOC_STATUS_UNDEFINED);
  t.symbol.flags |= KOV_SYM_WEAK;
  EXPECT_EQ(kov_apply_howto_relocation(t.file, &entry, t.contents, t.section, nullptr, nullptr), RELOC_STATUS_OK);
  // For relocatable output a howto that keeps its addend in the record leaves the contents alone.
  reloc_fixture u;
  kov_reloc_entry e2{&u.symbol_slot, 4, 3, &h};
  // Passing a file as the output selects relocatable output: the record is changed instead of the
  // section's bytes.
  EXPECT_EQ(kov_apply_howto_relocation(u.file, &e2, u.contents, u.section, u.file, nullptr), RELOC_STATUS_OK);
  // The addend takes in the offset of .data in its output section and the symbol's value, 0x200 +
  // 0x20 + 3 = 0x223. The output address 0x1000 is left out, as it belongs to the final link.
  EXPECT_EQ(e2.addend, 0x200u + 0x20 + 3);
  // The record now refers to the output section, so its address moves by the 0x10 at which .text
  // is placed there.
  EXPECT_EQ(e2.address, 4u + 0x10);
  for (uint8_t b : u.contents) EXPECT_EQ(b, 0);
}

TEST(ApplyRelocation, LinkRelocationChecksTheWholeField) {
  reloc_fixture t;
  kov_howto h = howto(1, 16, 0, false, OVERFLOW_SIGNED, 0xffff);
  // Value and addend are added before the check: 0x7000 + 0xfff = 0x7fff is the largest value that
  // fits.
  EXPECT_EQ(kov_link_apply_relocation(&h, t.file, t.section, t.contents, 2, 0x7000, 0xfff), RELOC_STATUS_OK);
  EXPECT_EQ(kov_load_le16(t.contents + 2), 0x7fffu);
  // Both parts fit in 16 signed bits, but their sum 0x8000 does not, so checking them one by one
  // would miss the overflow.
  EXPECT_EQ(kov_link_apply_relocation(&h, t.file, t.section, t.contents, 4, 0x7fff, 1), RELOC_STATUS_OVERFLOW);
  EXPECT_EQ(kov_load_le16(t.contents + 4), 0x8000u);  // written even on overflow
  // A field of 2 bytes at 15 would end at 17, beyond the 16 bytes, and is refused even though
  // there is nothing but zero to add.
  EXPECT_EQ(kov_link_apply_relocation(&h, t.file, t.section, t.contents, 15, 0, 0), RELOC_STATUS_OUT_OF_RANGE);
}

TEST(ApplyRelocation, ClearingFields) {
  reloc_fixture t;
  kov_howto h = howto(2, 32, 0, false, OVERFLOW_NONE, 0xffffffff);
  kov_store_le32(0x12345678, t.contents);
  EXPECT_EQ(kov_reloc_clear_field(&h, t.file, t.section, t.contents, 0), RELOC_STATUS_OK);
  EXPECT_EQ(kov_load_le32(t.contents), 0u);
  // The section's name changes the result. In .debug_ranges a pair of zeros ends a list, so the
  // cleared field becomes 1 and the entries after it can still be reached.
  kov_section_rename(t.section, ".debug_ranges");
  // The field is zero from the first clearing, so it is filled again to make the second one
  // visible.
  kov_store_le32(0x12345678, t.contents);
  EXPECT_EQ(kov_reloc_clear_field(&h, t.file, t.section, t.contents, 0), RELOC_STATUS_OK);
  EXPECT_EQ(kov_load_le32(t.contents), 1u);
}

TEST(ApplyRelocation, FieldSizes) {
  // The sizes in bytes for codes 0 to 5. They do not rise with the code: 3 stands for no field at
  // all and 5 for three bytes.
  const unsigned expected[] = {1, 2, 4, 0, 8, 3};
  for (unsigned code = 0; code < 6; ++code) {
    kov_howto h{};
    h.size_code = code;
    EXPECT_EQ(kov_get_reloc_size(&h), expected[code]);
  }
  // Code 6 is the first one beyond the table and ends the program instead of giving a size.
  kov_howto bad{};
  bad.size_code = 6;
  EXPECT_EXIT(kov_get_reloc_size(&bad), testing::ExitedWithCode(1), "kov_get_reloc_size");
}

// ---------------------------------------------------------------------------------------------------------------

kov_hash_entry* name_only(kov_hash_entry* entry, kov_hash_table* table, const char* key) {
  // The entry is null unless a caller has already made room for a larger one. Memory comes from
  // the table's pool, so it goes away with the table and is not freed by itself.
  if (entry == nullptr) entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(kov_hash_entry)));
  return kov_hash_new_entry(entry, table, key);
}

TEST(LinkTable, WrappedLookups) {
  kov_file* output = kov_file_new();
  kov_link_symbol_table* table = kov_create_generic_link_table(output);
  ASSERT_NE(table, nullptr);
  // Creating the table marks the file as the linker's output; free_table takes the mark back,
  // which is checked at the end.
  EXPECT_TRUE(output->linker_output);
  kov_hash_table wrap{};
  ASSERT_TRUE(kov_hash_table_init(&wrap, name_only, sizeof(kov_hash_entry), 31));
  // Names to be wrapped are entered without any prefix; being in this table is what makes a name
  // wrapped.
  kov_hash_find(&wrap, "malloc", true, false);
  kov_link_info info{};
  info.hash = table;
  info.wrap_hash = &wrap;
  // "malloc" is in the wrap table, so the lookup goes to "__wrap_malloc" and creates that entry.
  kov_link_symbol_entry* wrapped = kov_link_lookup_symbol_wrapped(output, &info, "malloc", true, false, false);
  ASSERT_NE(wrapped, nullptr);
  EXPECT_STREQ(wrapped->root.key, "__wrap_malloc");
  // The prefix "__real_" reaches the original: the lookup drops it and creates plain "malloc",
  // without wrapping it again.
  kov_link_symbol_entry* real = kov_link_lookup_symbol_wrapped(output, &info, "__real_malloc", true, false, false);
  EXPECT_STREQ(real->root.key, "malloc");
  // Goes back from "__wrap_malloc" to the entry of "malloc", which the lookup before has created.
  EXPECT_EQ(kov_link_lookup_unwrapped(&info, output, wrapped), real);

  kov_target_vector underscore = kovtest::make_test_vector(0, "pe-i386", 0);
  // With a leading character the lookup has to take it off and put it back: "_malloc" becomes
  // "malloc", is found in the wrap table, and gives "_" + "__wrap_malloc", three underscores in
  // all.
  underscore.leading_char = '_';
  kov_file* input = kov_file_new();
  // The leading character is taken from the file passed to the lookup, here the input, while the
  // entry goes into the same link table.
  input->target = &underscore;
  EXPECT_STREQ(kov_link_lookup_symbol_wrapped(input, &info, "_malloc", true, false, false)->root.key, "___wrap_malloc");
  kov_file_delete(input);

  // Warning and indirect entries are followed only when asked.
  kov_link_symbol_entry* warn = kov_link_lookup_symbol(table, "warned", true, true, false);
  warn->state = LINK_SYM_WARNING;
  // A warning entry stands in front of another one; the last argument of the lookup decides which
  // of the two is answered.
  warn->u.indirect.target = real;
  EXPECT_EQ(kov_link_lookup_symbol(table, "warned", false, false, true), real);
  EXPECT_EQ(kov_link_lookup_symbol(table, "warned", false, false, false), warn);

  // The wrap table was set up by the test and does not belong to the link table, so it is released
  // separately.
  kov_hash_table_release(&wrap);
  // The table is freed while the output file still exists, because freeing also clears the file's
  // mark.
  table->free_table(output);
  EXPECT_FALSE(output->linker_output);
  kov_file_delete(output);
}

TEST(LinkTable, PruningTheUndefinedList) {
  kov_file* output = kov_file_new();
  kov_link_symbol_table* table = kov_create_generic_link_table(output);
  kov_link_symbol_entry* weak = kov_link_lookup_symbol(table, "weak", true, true, false);
  weak->state = LINK_SYM_UNDEFINED_WEAK;
  kov_link_add_undefined(table, weak);
  // The weak entry is the whole list, so pruning must reset the head and the tail together.
  kov_link_prune_undefined_list(table);
  EXPECT_EQ(table->undefined_head, nullptr);
  EXPECT_EQ(table->undefined_tail, nullptr);
  kov_link_symbol_entry* a = kov_link_lookup_symbol(table, "a", true, true, false);
  kov_link_symbol_entry* b = kov_link_lookup_symbol(table, "b", true, true, false);
  a->state = LINK_SYM_UNDEFINED;
  // An entry that is not undefined has no place in the list. Here it is the last one, so the tail
  // has to move back to a; if it stayed at b, later additions would be linked behind an entry that
  // is gone.
  b->state = LINK_SYM_NEW;
  kov_link_add_undefined(table, a);
  kov_link_add_undefined(table, b);
  kov_link_prune_undefined_list(table);
  EXPECT_EQ(table->undefined_head, a);
  EXPECT_EQ(table->undefined_tail, a);
  table->free_table(output);
  kov_file_delete(output);
}

kov_version_pattern* match_patterns(kov_version_pattern* list, kov_version_pattern* after, const char* name) {
  // A search continues after the pattern found before, or starts at the head when there is none.
  // So a caller can go through all matches of a name one by one, in list order.
  for (kov_version_pattern* p = after != nullptr ? after->next : list; p != nullptr; p = p->next)
    if (std::strcmp(p->pattern, "*") == 0 || std::strcmp(p->pattern, name) == 0) return p;
  return nullptr;
}

TEST(VersionScript, LocalStarAndGlobalLiteral) {
  kov_version_pattern star{nullptr, "*", 0, 0, 0};
  kov_version_pattern foo{nullptr, "foo", 1, 0, 0};
  // The global literal is in the second node and the local star in the first, so a search that
  // stopped at its first match would give the wrong node for "foo".
  kov_version_node b{nullptr, "B", 2, {&foo, match_patterns}, {nullptr, match_patterns}};
  kov_version_node a{&b, "A", 1, {nullptr, match_patterns}, {&star, match_patterns}};
  // Starts as true, so the false expected for "foo" must have been written by the call; for "bar"
  // it has to change back.
  bool hide = true;
  EXPECT_EQ(kov_version_for_symbol(&a, "foo", &hide), &b);
  EXPECT_FALSE(hide);
  // A literal pattern that decided a symbol is marked as used.
  EXPECT_TRUE(foo.used_by_script);
  // "bar" matches nothing but the star in the local list, so it belongs to A and is hidden.
  EXPECT_EQ(kov_version_for_symbol(&a, "bar", &hide), &a);
  EXPECT_TRUE(hide);
}

TEST(SymbolClasses, LettersAsATable) {
  kov_file* file = kov_file_new();
  kov_section* text = kov_add_new_section_flags(file, ".text", KOV_SEC_CODE | KOV_SEC_HAS_CONTENTS);
  kov_section* rodata = kov_add_new_section_flags(file, ".rodata", KOV_SEC_DATA | KOV_SEC_READONLY | KOV_SEC_HAS_CONTENTS);
  // The flags are those of ordinary data, so the letter "i" has to come from the name, and the
  // "$4" behind it must not matter.
  kov_section* idata = kov_add_new_section_flags(file, ".idata$4", KOV_SEC_DATA | KOV_SEC_HAS_CONTENTS);
  kov_section* bss = kov_add_new_section_flags(file, ".bss", KOV_SEC_ALLOC);
  struct row {
    kov_section* section;
    kov_symbol_flags flags;
    char letter;
  };
  // Where a letter comes from the section, a global symbol gets the capital and a local one the
  // small letter. Weak symbols have letters of their own, which differ between undefined and
  // defined ones. A symbol that is neither local nor global nor weak gets "?".
  const row rows[] = {
      {&kov_undefined_section, KOV_SYM_WEAK | KOV_SYM_OBJECT, 'v'},
      {&kov_undefined_section, KOV_SYM_WEAK, 'w'},
      {&kov_undefined_section, 0, 'U'},
      {rodata, KOV_SYM_GLOBAL, 'R'},
      {idata, KOV_SYM_LOCAL, 'i'},
      {text, KOV_SYM_GLOBAL, 'T'},
      {text, KOV_SYM_LOCAL, 't'},
      {bss, KOV_SYM_LOCAL, 'b'},
      {&kov_absolute_section, KOV_SYM_GLOBAL, 'A'},
      {&kov_common_section, KOV_SYM_GLOBAL, 'C'},
      {text, KOV_SYM_WEAK, 'W'},
      {text, 0, '?'},
  };
  for (const row& r : rows) {
    kov_symbol s{};
    s.section = r.section;
    s.flags = r.flags;
    // The value is not zero, so the next check can tell an undefined symbol, which is reported as
    // 0, from the others, which get value plus section address.
    s.value = 4;
    EXPECT_EQ(kov_symbol_class_letter(&s), r.letter) << r.section->name << " " << r.flags;
    kov_symbol_info info{};
    kov_fill_symbol_info(&s, &info);
    EXPECT_EQ(info.value, r.section == &kov_undefined_section ? 0u : 4u + r.section->vma);
  }
  kov_file_delete(file);
}

TEST(SymbolClasses, LocalLabelsFollowTheLeadingCharacter) {
  kov_target_vector pe = kovtest::make_test_vector(0, "pe-i386", 0);
  // With "_" in front of ordinary names, a plain "L" is enough to mark a local label, and ".L" is
  // not one. For the elf vector, where no such character is set here, it is the other way round.
  pe.leading_char = '_';
  kov_target_vector elf = kovtest::make_test_vector(1, "elf", 1);
  kov_file* f = kov_file_new();
  f->target = &pe;
  EXPECT_TRUE(kov_generic_is_local_label(f, "L1"));
  EXPECT_FALSE(kov_generic_is_local_label(f, ".L1"));
  // The same file answers differently once its target is changed, so the rule is looked up at
  // every call.
  f->target = &elf;
  EXPECT_FALSE(kov_generic_is_local_label(f, "L1"));
  EXPECT_TRUE(kov_generic_is_local_label(f, ".L1"));
  kov_file_delete(f);
}

}  // namespace

namespace {

// Relocations handed out by the test vector's read_relocs slot.
std::vector<kov_reloc_entry> test_relocs;

int64_t test_reloc_bound(kov_file*, kov_section*) {
  // The bound is in bytes and has room for the null pointer that test_read_relocs puts at the end.
  return static_cast<int64_t>((test_relocs.size() + 1) * sizeof(kov_reloc_entry*));
}

int64_t test_read_relocs(kov_file*, kov_section*, kov_reloc_entry** out, kov_symbol**) {
  // Gives out pointers into the vector itself, so changes made by the library show up in
  // test_relocs. Assigning or growing the vector makes the pointers invalid.
  for (size_t i = 0; i < test_relocs.size(); ++i) out[i] = &test_relocs[i];
  out[test_relocs.size()] = nullptr;
  return static_cast<int64_t>(test_relocs.size());
}

// Global, so that a callback without captures can add to it.
std::vector<std::string> undefined_reports;

TEST(RelocatedContents, DebugSectionOfAStandaloneObject) {
  reloc_fixture t;
  // The slots are replaced in the fixture's own vector, which t.file already points to.
  t.vector.reloc_table_bound = test_reloc_bound;
  t.vector.read_relocs = test_read_relocs;
  t.file->format = KOV_FORMAT_OBJECT;
  t.file->direction = KOV_DIR_READ;
  kov_section* debug = kov_add_new_section_flags(t.file, ".debug_info", KOV_SEC_DEBUGGING | KOV_SEC_HAS_CONTENTS |
                                                                            KOV_SEC_IN_MEMORY);
  static uint8_t bytes[16];
  // The filling shows which bytes were written: those behind the last relocation must still be
  // 0xee at the end.
  for (uint8_t& b : bytes) b = 0xee;
  debug->contents = bytes;
  debug->size = sizeof bytes;
  // test_relocs is global and keeps pointers to this howto and to the symbol slots below, so they
  // are static and outlive the test body.
  static kov_howto abs32 = howto(2, 32, 0, false, OVERFLOW_BITFIELD, 0xffffffff);
  // A defined symbol, one in a discarded section, and an undefined one.
  static kov_section discarded{};
  discarded.name = ".text.gone";
  // A section whose output is the absolute section counts as discarded.
  discarded.output_section = &kov_absolute_section;
  static kov_symbol defined{}, gone{}, missing{};
  defined.section = t.target_section;
  defined.value = 4;
  defined.name = "defined";
  gone.section = &discarded;
  gone.name = "gone";
  missing.section = &kov_undefined_section;
  missing.name = "missing";
  static kov_symbol* slots[] = {&defined, &gone, &missing};
  // The section is its own output at offset 0, as in an object read without a link, so its address
  // is just the vma given below.
  t.target_section->output_section = t.target_section;
  t.target_section->output_offset = 0;
  t.target_section->vma = 0x4000;
  test_relocs = {{&slots[0], 0, 2, &abs32}, {&slots[1], 4, 0, &abs32}, {&slots[2], 8, 0, &abs32}};

  kov_link_callbacks callbacks{};
  callbacks.on_undefined_symbol = [](kov_link_info*, const char* name, kov_file*, kov_section*, uint64_t, bool) {
    undefined_reports.push_back(name);
  };
  kov_link_info info{};
  info.callbacks = &callbacks;
  // Naming the file itself as the link's input marks the link as standalone; the second half of
  // the test takes this away.
  info.input_files = t.file;
  kov_link_order_entry order{};
  order.kind = LINK_ORDER_INPUT_SECTION;
  order.u.indirect.section = debug;
  uint8_t out[16];
  // The contents are put into the caller's buffer, and the same pointer comes back on success.
  ASSERT_EQ(kov_get_relocated_contents(t.file, &info, &order, out, false, nullptr), out);
  // Section address 0x4000, symbol value 4 and addend 2 give 0x4006.
  EXPECT_EQ(kov_load_le32(out), 0x4000u + 4 + 2);
  EXPECT_EQ(kov_load_le32(out + 4), 0u);  // cleared: its section was discarded
  EXPECT_EQ(kov_load_le32(out + 8), 0u);  // cleared: undefined in a standalone debug section
  EXPECT_EQ(kov_load_le32(out + 12), 0xeeeeeeeeu);
  // The relocation to the discarded section is also disabled in the record itself, so that nothing
  // applies it later.
  EXPECT_EQ(test_relocs[1].howto, &kov_empty_howto);
  EXPECT_TRUE(undefined_reports.empty());

  // Out of a standalone link the undefined symbol is reported.
  test_relocs = {{&slots[2], 8, 0, &abs32}};
  // Nothing else changes, yet the undefined symbol now goes to the callback.
  info.input_files = nullptr;
  ASSERT_NE(kov_get_relocated_contents(t.file, &info, &order, out, false, nullptr), nullptr);
  EXPECT_EQ(undefined_reports, std::vector<std::string>{"missing"});
  // The vector is shared by the whole program, so it is left empty for whatever runs next.
  test_relocs.clear();
}

}  // namespace
