// Xtensa property tables: their names, the reader on objects made by the library's own writer (relocated and
// absolute entries, the three kinds of table, both byte orders, invalid tables), their order and fill rules, the
// final link's compaction, and damaged tables read under the sanitizers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kov/elf32-xtensa.h"
#include "kov/elflink.h"
#include "kov/kov-link.h"
#include "tests/kov/coff-test-util.h"
#include "tests/kov/elf-test-util.h"
#include "tests/kov/xtensa-test-util.h"

namespace {

using elftest::opened_file;
using xttest::CODE;
using xttest::object_spec;
using xttest::TABLE;
using xttest::table_bytes;

std::string work_dir() {
  static std::string dir = elftest::make_work_dir("xtensa-props");
  return dir;
}

std::string made(const std::string& name, const object_spec& spec) {
  std::string path = work_dir() + "/" + name + ".o";
  EXPECT_TRUE(xttest::write_object(path, spec)) << name;
  return path;
}

// The entries of a section's table, or the count alone when it is not positive.
struct read_result {
  int count;
  std::vector<xtensa_property_entry> entries;
  bool table;  // a table was handed back
};

read_result read_table(kov_file* file, const char* section, const char* base = XTENSA_PROP_SECTION_NAME,
                       bool output_addresses = false) {
  xtensa_property_entry* table = nullptr;
  int count = xtensa_section_property_table(file, kov_find_section_by_name(file, section), &table, base,
                                            output_addresses);
  read_result r{count, {}, table != nullptr};
  for (int i = 0; i < count; ++i) r.entries.push_back(table[i]);
  std::free(table);
  return r;
}

bool same(const std::vector<xtensa_property_entry>& a, const std::vector<xtensa_property_entry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].address != b[i].address || a[i].size != b[i].size || a[i].flags != b[i].flags) return false;
  return true;
}

std::string text(const std::vector<xtensa_property_entry>& entries) {
  std::string s;
  char row[64];
  for (const xtensa_property_entry& e : entries) {
    std::snprintf(row, sizeof row, "[%#llx %#llx %#x]", static_cast<unsigned long long>(e.address),
                  static_cast<unsigned long long>(e.size), e.flags);
    s += row;
  }
  return s;
}

// ---------------------------------------------------------------------------------------------------------------
// Names

struct name_case {
  const char* section;
  const char* base;
  bool per_section;
  const char* table;
};

const name_case NAMES[] = {
    {".text", ".xt.lit", false, ".xt.lit"},
    {".text", ".xt.lit", true, ".xt.lit.text"},
    {".text.init", ".xt.prop", true, ".xt.prop.text.init"},
    {".zul.linkonce.t.foo", ".xt.lit", false, ".zul.linkonce.p.foo"},
    {".zul.linkonce.t.foo", ".xt.insn", true, ".zul.linkonce.x.foo"},
    {".zul.linkonce.t.foo", ".xt.prop", false, ".zul.linkonce.prop.t.foo"},
    {".zul.linkonce.d.bar", ".xt.lit", false, ".zul.linkonce.p.d.bar"},
};

TEST(XtensaPropertyNames, TableNames) {
  for (const name_case& c : NAMES) {
    kov_section s{};
    s.name = c.section;
    char* name = xtensa_property_section_name(&s, c.base, c.per_section);
    EXPECT_STREQ(name, c.table) << c.section << " " << c.base;
    std::free(name);
  }
}

TEST(XtensaPropertyNames, KindsByPrefix) {
  struct {
    const char* name;
    bool literal, prop, any;
  } const rows[] = {
      {".xt.lit", true, false, true},         {".xt.lit.plt", true, false, true},
      {".zul.linkonce.p.foo", true, false, true}, {".xt.prop.text", false, true, true},
      {".zul.linkonce.prop.t.foo", false, true, true}, {".xt.insn", false, false, true},
      {".zul.linkonce.x.foo", false, false, true}, {".xt.info", false, false, false},
      {".text", false, false, false},
  };
  for (const auto& r : rows) {
    kov_section s{};
    s.name = r.name;
    EXPECT_EQ(xtensa_is_literal_table_name(r.name), r.literal) << r.name;
    EXPECT_EQ(xtensa_is_prop_table_name(r.name), r.prop) << r.name;
    EXPECT_EQ(xtensa_names_property_section(&s), r.any) << r.name;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Reading tables

constexpr uint32_t INSN = XTENSA_PROP_INSN, LIT = XTENSA_PROP_LITERAL;

object_spec code_and_table(std::vector<uint8_t> table, const char* table_name = ".xt.prop",
                           const char* target = "elf32-xtensa-le") {
  object_spec spec;
  spec.target = target;
  spec.sections = {{".text", CODE, std::vector<uint8_t>(64, 0), 0x100},
                   {".data", xttest::DATA, std::vector<uint8_t>(16, 0)},
                   {table_name, TABLE, std::move(table)}};
  return spec;
}

TEST(XtensaPropertyTables, RelocatedAndAbsoluteEntriesSorted) {
  elftest::collecting_messages quiet;
  object_spec spec = code_and_table(table_bytes({{0x20, 8, LIT},        // relocated: .text + 0x20
                                                 {0, 0x10, INSN},       // relocated: .text + 0
                                                 {0x110, 4, INSN | 8},  // absolute, inside .text
                                                 {0x200, 4, INSN},      // absolute, past .text
                                                 {0, 4, LIT}},          // relocated against .data
                                                true));
  spec.relocs = {{".xt.prop", 0, ".text", 0}, {".xt.prop", 12, ".text", 0}, {".xt.prop", 48, ".data", 0}};
  opened_file f(made("sorted", spec));
  ASSERT_TRUE(f.recognized);
  read_result r = read_table(f.file, ".text");
  ASSERT_EQ(r.count, 3);
  EXPECT_TRUE(same(r.entries, {{0x100, 0x10, INSN}, {0x110, 4, INSN | 8}, {0x120, 8, LIT}})) << text(r.entries);
  // Relative to the output section when asked.
  kov_section output{};
  output.vma = 0x40000000;
  kov_section* code = f.section(".text");
  code->output_section = &output;
  code->output_offset = 0x30;
  r = read_table(f.file, ".text", XTENSA_PROP_SECTION_NAME, true);
  ASSERT_EQ(r.count, 2);  // the absolute entry at 0x110 is not inside the section at its output address
  EXPECT_TRUE(same(r.entries, {{0x40000030, 0x10, INSN}, {0x40000050, 8, LIT}})) << text(r.entries);
  code->output_section = nullptr;
}

TEST(XtensaPropertyTables, EightByteTablesImplyTheirFlags) {
  for (const char* kind : {".xt.insn", ".xt.lit"}) {
    object_spec spec = code_and_table(table_bytes({{0, 4, 0x55}, {8, 8, 0x55}}, false), kind);
    spec.relocs = {{kind, 0, ".text", 0}, {kind, 8, ".text", 0}};
    opened_file f(made(std::string("implied") + kind, spec));
    ASSERT_TRUE(f.recognized);
    read_result r = read_table(f.file, ".text", kind);
    uint32_t flags = std::string(kind) == ".xt.lit" ? 0x181u : 0x182u;
    EXPECT_TRUE(same(r.entries, {{0x100, 4, flags}, {0x108, 8, flags}})) << kind << text(r.entries);
  }
}

TEST(XtensaPropertyTables, BigEndianWords) {
  object_spec spec = code_and_table(table_bytes({{4, 12, INSN}}, true, true), ".xt.prop", "elf32-xtensa-be");
  spec.relocs = {{".xt.prop", 0, ".text", 0}};
  opened_file f(made("big-endian", spec));
  ASSERT_TRUE(f.recognized);
  read_result r = read_table(f.file, ".text");
  EXPECT_TRUE(same(r.entries, {{0x104, 12, INSN}})) << text(r.entries);
}

// The table named after its section is found before the shared one.
TEST(XtensaPropertyTables, PerSectionTableFirst) {
  object_spec spec = code_and_table(table_bytes({{0, 4, INSN}}, true));
  spec.sections.push_back({".xt.prop.text", TABLE, table_bytes({{0, 8, LIT}}, true)});
  spec.relocs = {{".xt.prop", 0, ".text", 0}, {".xt.prop.text", 0, ".text", 0}};
  opened_file f(made("per-section", spec));
  ASSERT_TRUE(f.recognized);
  EXPECT_TRUE(same(read_table(f.file, ".text").entries, {{0x100, 8, LIT}}));
}

TEST(XtensaPropertyTables, MissingEmptyAndForeignTables) {
  object_spec spec = code_and_table(table_bytes({{0, 4, LIT}}, true));
  spec.relocs = {{".xt.prop", 0, ".data", 0}};
  opened_file f(made("foreign", spec));
  ASSERT_TRUE(f.recognized);
  // Every entry describes another section: no entry, but an (empty) table all the same.
  read_result r = read_table(f.file, ".text");
  EXPECT_EQ(r.count, 0);
  EXPECT_TRUE(r.table);
  // No ".xt.insn" table at all.
  r = read_table(f.file, ".text", XTENSA_INSN_SECTION_NAME);
  EXPECT_EQ(r.count, 0);
  EXPECT_FALSE(r.table);
  // A section that is not allocated has none.
  r = read_table(f.file, ".xt.prop");
  EXPECT_EQ(r.count, 0);
  EXPECT_FALSE(r.table);
  xtensa_property_entry* table = nullptr;
  EXPECT_EQ(xtensa_section_property_table(f.file, nullptr, &table, XTENSA_PROP_SECTION_NAME, false), 0);
}

struct invalid_case {
  const char* name;
  std::vector<uint8_t> table;
  int count;
  std::vector<xttest::reloc_spec> relocs = {};
};

// Two sized entries may not start at one address, a table holds whole entries only, and an entry names its
// section through an R_XTENSA_32 relocation against the section's symbol, whose value is 0: another relocation, or
// a symbol inside the section, makes the table invalid (not an internal assertion).
TEST(XtensaPropertyTables, InvalidTables) {
  std::vector<uint8_t> partial = table_bytes({{0, 4, INSN}}, true);
  partial.resize(partial.size() + 8, 0);
  const std::vector<uint8_t> two = table_bytes({{0, 4, INSN}, {4, 4, LIT}}, true);
  const invalid_case cases[] = {
      {"zero-size-first", table_bytes({{0x100, 0, INSN}, {0x100, 4, INSN}}, true), 2},
      {"sized-first", table_bytes({{0x100, 4, INSN}, {0x100, 4, LIT}}, true), -1},
      {"partial-entry", partial, -1},
      {"section-symbol", two, 2, {{".xt.prop", 0, ".text", 0}, {".xt.prop", 12, ".text", 4}}},
      {"plt-relocation", two, -1, {{".xt.prop", 0, ".text", 0}, {".xt.prop", 12, ".text", 4, KOV_RELOC_XTENSA_PLT}}},
      {"symbol-with-a-value", two, -1,
       {{".xt.prop", 0, ".text", 0}, {".xt.prop", 12, ".text", 0, KOV_RELOC_32, "inside", 4}}},
  };
  for (const invalid_case& c : cases) {
    elftest::collecting_messages messages;
    object_spec spec = code_and_table(c.table);
    spec.relocs = c.relocs;
    opened_file f(made(c.name, spec));
    ASSERT_TRUE(f.recognized);
    read_result r = read_table(f.file, ".text");
    EXPECT_EQ(r.count, c.count) << c.name;
    EXPECT_FALSE(elftest::reported("assertion fail")) << c.name;
    if (c.count >= 0) continue;
    EXPECT_FALSE(r.table) << c.name;
    EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE) << c.name;
    EXPECT_TRUE(elftest::reported("): invalid property table")) << c.name;
  }
}

// A disassembler may ask for the table of a section of another format: a COFF object's sections have COFF
// records, which are not read as ELF ones (the lookup of the section's group read past the COFF record), and its
// relocations are no ELF relocations (the table's relocation was read as an ELF one, misaligned and past its end).
TEST(XtensaPropertyTables, SectionsOfAnotherFormatAreNotReadAsElf) {
  constexpr uint16_t IMAGE_REL_AMD64_ADDR32 = 2;
  for (bool relocated : {false, true}) {
    SCOPED_TRACE(relocated ? "with a relocation" : "without relocations");
    cofftest::builder b;
    b.sections.push_back({".text", cofftest::bytes(16, 0), 0x60500020, {}, {}, 0, 0, false});
    b.sections.push_back({".xt.prop", table_bytes({{0, 4, INSN}}, true), 0x40300040, {}, {}, 0, 0, false});
    b.symbols.push_back({".text", 0, 1, 0, C_STAT, {}});
    if (relocated) b.sections.back().relocs.push_back({0, 0, IMAGE_REL_AMD64_ADDR32});
    const std::string path = work_dir() + (relocated ? "/coff-relocated.obj" : "/coff-object.obj");
    {
      const cofftest::bytes image = b.build();
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    opened_file f(path);
    ASSERT_TRUE(f.recognized);
    ASSERT_NE(f.section(".text"), nullptr);
    for (bool output_addresses : {false, true}) {
      xtensa_property_entry* table = nullptr;
      int count = xtensa_read_property_entries(f.file, f.section(".text"), &table, XTENSA_PROP_SECTION_NAME,
                                               output_addresses);
      // The one entry of the table, found by its name; without ELF relocations it stands as written.
      ASSERT_EQ(count, 1) << output_addresses;
      EXPECT_TRUE(same({table[0]}, {{0, 4, INSN}})) << output_addresses;
      std::free(table);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Order, containment and fill

TEST(XtensaPropertyEntries, FillSize) {
  constexpr uint32_t UNREACHABLE = XTENSA_PROP_UNREACHABLE, ALIGN8 = XTENSA_PROP_ALIGN | 3 << 12;
  const struct {
    xtensa_property_entry entry;
    uint32_t fill;
  } rows[] = {
      {{0x100, 3, UNREACHABLE | ALIGN8}, 8},
      {{0x100, 3, ALIGN8}, 0},
      {{0x100, 5, UNREACHABLE}, 5},
      {{0x104, 4, UNREACHABLE | ALIGN8}, 4},
      {{0x101, 7, UNREACHABLE | XTENSA_PROP_ALIGN | 4 << 12}, 15},
  };
  for (const auto& r : rows) EXPECT_EQ(xtensa_property_fill_size(&r.entry), r.fill) << r.entry.address;
  EXPECT_EQ(xtensa_property_fill_size(nullptr), 0u);
}

TEST(XtensaPropertyEntries, Containment) {
  const xtensa_property_entry entry{0x100, 0x10, INSN};
  const struct {
    xtensa_property_entry key;
    int sign;
  } rows[] = {
      {{0x100, 1, 0}, 0}, {{0x10f, 1, 0}, 0}, {{0x110, 1, 0}, 1}, {{0xff, 1, 0}, -1},
      {{0xf0, 0x11, 0}, 0}, {{0x100, 0, 0}, 0}, {{0x120, 4, 0}, 1},
  };
  for (const auto& r : rows) {
    int c = xtensa_property_entry_contains(&r.key, &entry);
    EXPECT_EQ(c < 0 ? -1 : c > 0 ? 1 : 0, r.sign) << r.key.address;
  }
  // An empty key meets a sized entry that starts with it; an empty entry right after a key lies above it.
  const xtensa_property_entry empty_key{0x100, 0, 0}, before{0xfc, 4, 0}, empty{0x100, 0, INSN};
  EXPECT_EQ(xtensa_property_entry_contains(&empty_key, &entry), 0);
  EXPECT_LT(xtensa_property_entry_contains(&before, &empty), 0);
}

TEST(XtensaPropertyEntries, Order) {
  constexpr uint32_t A2 = XTENSA_PROP_ALIGN | 2 << 12, A3 = XTENSA_PROP_ALIGN | 3 << 12;
  std::vector<xtensa_property_entry> entries = {
      {0x10, 4, INSN},     {0x10, 4, INSN | A3}, {0x10, 4, INSN | A2}, {0x10, 4, XTENSA_PROP_UNREACHABLE | INSN},
      {0x10, 2, LIT},      {0x08, 8, INSN},      {0x10, 4, LIT},
  };
  std::sort(entries.begin(), entries.end(), [](const xtensa_property_entry& a, const xtensa_property_entry& b) {
    return xtensa_property_entry_order(&a, &b) < 0;
  });
  EXPECT_TRUE(same(entries, {{0x08, 8, INSN},
                             {0x10, 2, LIT},
                             {0x10, 4, INSN | A2},
                             {0x10, 4, INSN | A3},
                             {0x10, 4, XTENSA_PROP_UNREACHABLE | INSN},
                             {0x10, 4, LIT},
                             {0x10, 4, INSN}}))
      << text(entries);
}

// ---------------------------------------------------------------------------------------------------------------
// Making and compacting tables

TEST(XtensaPropertyTables, MadeTableTakesItsSectionsGroupAndLinkOnceBits) {
  std::string path = work_dir() + "/made.o";
  kov_file* out = kov_open_for_writing(path.c_str(), "elf32-xtensa-le");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(kov_assign_format(out, KOV_FORMAT_OBJECT));
  kov_section* text = kov_add_new_section_flags(out, ".text.foo", CODE | KOV_SEC_LINK_ONCE);
  kov_section* plain = kov_add_new_section_flags(out, ".text", CODE);
  ASSERT_TRUE(text != nullptr && plain != nullptr);
  elf_section_data(text)->group_name = "foo";
  kov_section* table = xtensa_find_property_section(text, XTENSA_PROP_SECTION_NAME);
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(table->name, ".xt.prop.foo");
  EXPECT_EQ(table->flags, 0x10cu | KOV_SEC_LINK_ONCE);
  EXPECT_STREQ(elf_section_data(table)->group_name, "foo");
  EXPECT_EQ(xtensa_find_property_section(text, XTENSA_PROP_SECTION_NAME), table);
  // The plain section's table is found by the base name, not the grouped one.
  kov_section* shared = xtensa_find_property_section(plain, XTENSA_PROP_SECTION_NAME);
  ASSERT_NE(shared, nullptr);
  EXPECT_STREQ(shared->name, ".xt.prop");
  EXPECT_EQ(elf_section_data(shared)->group_name, nullptr);
  kov_close_without_writing(out);
}

// A grouped section's table is the one named by its name's last part in the same group.
TEST(XtensaPropertyTables, GroupedSectionsFindTheirGroupsTable) {
  if (!elftest::have_tool("yaml2obj")) GTEST_SKIP() << "yaml2obj is needed to make a section group";
  std::string yaml = elftest::yaml_header("ELFCLASS32", "ELFDATA2LSB", "ET_REL", "94") +
                     "Sections:\n"
                     "  - Name: .group\n    Type: SHT_GROUP\n    Link: .symtab\n    Info: foo\n"
                     "    Members:\n      - SectionOrType: GRP_COMDAT\n      - SectionOrType: .text.foo\n"
                     "      - SectionOrType: .xt.prop.foo\n"
                     "  - Name: .text.foo\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_EXECINSTR, SHF_GROUP ]\n"
                     "    Address: 0x40\n    Size: 16\n"
                     "  - Name: .xt.prop.foo\n    Type: SHT_PROGBITS\n    Flags: [ SHF_GROUP ]\n"
                     "    Content: '400000000800000002000000'\n"
                     "  - Name: .xt.prop\n    Type: SHT_PROGBITS\n    Content: '400000000400000001000000'\n"
                     "Symbols:\n  - Name: foo\n    Section: .text.foo\n";
  std::string path = elftest::yaml_object(work_dir(), "grouped", yaml);
  ASSERT_FALSE(path.empty());
  opened_file f(path);
  ASSERT_TRUE(f.recognized);
  read_result r = read_table(f.file, ".text.foo");
  EXPECT_TRUE(same(r.entries, {{0x40, 8, INSN}})) << text(r.entries);
}

// A literal table whose second of three entries describes a discarded section keeps the other two, moved together
// with their relocations.
TEST(XtensaPropertyTables, CompactionDropsEntriesOfDiscardedSections) {
  object_spec spec;
  spec.sections = {{".text", CODE, std::vector<uint8_t>(16, 0)},
                   {".text.dead", CODE, std::vector<uint8_t>(16, 0)},
                   {".xt.lit", TABLE, table_bytes({{0, 4, 0}, {0, 8, 0}, {4, 4, 0}}, false)}};
  spec.relocs = {{".xt.lit", 0, ".text", 0}, {".xt.lit", 8, ".text.dead", 0}, {".xt.lit", 16, ".text", 4}};
  opened_file f(made("compact", spec));
  ASSERT_TRUE(f.recognized);
  kov_section kept_output{};
  kov_section* table = f.section(".xt.lit");
  table->output_section = &kept_output;
  f.section(".text")->output_section = &kept_output;
  f.section(".text.dead")->output_section = &kov_absolute_section;
  kov_link_info info{};
  elf_reloc_cookie cookie{};
  ASSERT_TRUE(elf_reloc_cookie_init_symbols(&cookie, &info, f.file));
  EXPECT_TRUE(elf_xtensa_compact_property_tables(f.file, &cookie, &info));
  elf_reloc_cookie_release(&cookie, nullptr);
  EXPECT_EQ(table->size, 16u);
  EXPECT_EQ(table->raw_size, 24u);
  ASSERT_NE(table->contents, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(table->contents, table->contents + 24),
            (std::vector<uint8_t>{0, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  const auto* relocs = static_cast<const elf_reloc_record*>(elf_section_data(table)->cached_relocs);
  ASSERT_NE(relocs, nullptr);
  EXPECT_EQ(relocs[0].r_offset, 0u);
  EXPECT_EQ(relocs[1].r_info, 0u);  // the discarded entry's relocation is now nothing
  EXPECT_EQ(relocs[2].r_offset, 8u);
  EXPECT_EQ(relocs[2].r_addend, 4);
  // Nothing more to remove.
  ASSERT_TRUE(elf_reloc_cookie_init_symbols(&cookie, &info, f.file));
  EXPECT_FALSE(elf_xtensa_compact_property_tables(f.file, &cookie, &info));
  elf_reloc_cookie_release(&cookie, nullptr);
  for (kov_section* s = f.file->first_section; s != nullptr; s = s->next) s->output_section = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Damaged tables

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

// A good object with its table and relocation sections damaged in many ways: the reader answers a count or -1 and
// never reads outside what it was given (the sanitizer build runs this too).
TEST(XtensaPropertyTables, DamagedTablesAreReadSafely) {
  object_spec spec = code_and_table(table_bytes({{0, 16, INSN}, {0x10, 8, LIT}, {0x18, 8, INSN}}, true));
  spec.relocs = {{".xt.prop", 0, ".text", 0}, {".xt.prop", 12, ".text", 0x10}, {".xt.prop", 24, ".data", 0}};
  std::string good = made("damage-source", spec);
  std::vector<uint8_t> original = file_bytes(good);
  // Where the section headers of the table (2: .xt.prop, 3: .rela.xt.prop, 5: .symtab) are.
  opened_file g(good);
  ASSERT_TRUE(g.recognized);
  elf_file_data* d = elf_data(g.file);
  uint64_t shoff = d->header.e_shoff;
  std::vector<uint64_t> header_offsets;
  for (unsigned i = 1; i < d->section_count; ++i) header_offsets.push_back(shoff + 40 * i);
  uint64_t table_offset = elf_section_data(g.section(".xt.prop"))->header.sh_offset;

  elftest::collecting_messages quiet;
  std::mt19937 random(7);
  const uint32_t huge_values[] = {0xffffffff, 0x7ffffff4, 0x80000000, 0x100000, 13, 11, 1};
  int answered = 0;
  for (int round = 0; round < 600; ++round) {
    std::vector<uint8_t> bytes = original;
    int kind = round % 4;
    if (kind == 0) {
      // A size, offset or entry size of a section header.
      uint64_t header = header_offsets[random() % header_offsets.size()];
      static const unsigned fields[] = {16, 20, 36};  // sh_offset, sh_size, sh_entsize
      uint64_t at = header + fields[random() % 3];
      uint32_t value = huge_values[random() % std::size(huge_values)];
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    } else {
      // Bytes of the table, its relocations or the symbols.
      for (int n = 0; n < 1 + kind * 3; ++n) {
        uint64_t at = kind == 1 ? table_offset + random() % 36 : random() % bytes.size();
        bytes[at] = static_cast<uint8_t>(random());
      }
    }
    std::string path = work_dir() + "/damaged.o";
    write_bytes(path, bytes);
    opened_file f(path);
    if (!f.recognized) continue;
    for (const char* base : {XTENSA_PROP_SECTION_NAME, XTENSA_INSN_SECTION_NAME, XTENSA_LIT_SECTION_NAME})
      for (kov_section* s = f.file->first_section; s != nullptr; s = s->next) {
        xtensa_property_entry* table = nullptr;
        int count = xtensa_section_property_table(f.file, s, &table, base, false);
        EXPECT_GE(count, -1);
        EXPECT_TRUE(count <= 0 || table != nullptr);
        EXPECT_TRUE(count >= 0 || table == nullptr);
        std::free(table);
        ++answered;
      }
  }
  EXPECT_GT(answered, 600);
}

}  // namespace
