// Damaged COFF objects linked into PE images through the link driver: linker directives that run to the end of
// their section, relocations whose field lies past its section or whose symbol index lies past the symbol table
// (with and without section collection), and resource sections whose trees loop or cannot be joined. Each is a
// reported failure or a link that reads only what the input holds, never a crash or a read past the input.
#include "tests/kov/coff-test-util.h"
#include "tests/kov/kov-test-util.h"
#include "tests/link/link-driver.h"
#include "tests/link/reloc-checker.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using cofftest::bytes;
using kovtest::scratch_dir;

constexpr uint16_t AMD64_ADDR64 = 1, AMD64_ADDR32NB = 3, AMD64_REL32 = 4;
constexpr uint32_t DATA_FLAGS = 0xc0300040, DIRECTIVE_FLAGS = 0x00100a00, RSRC_FLAGS = 0x40300040;

bytes text_of(const char* s) { return bytes(s, s + std::char_traits<char>::length(s)); }

cofftest::section section_of(const char* name, bytes data, uint32_t flags = 0x60500020,
                             std::vector<cofftest::reloc> relocs = {}) {
  return {name, std::move(data), flags, std::move(relocs), {}, 0, 0, false};
}

// An x86-64 object with the entry point in ".text" (it returns), then the given sections; its symbols are the
// entry point and one static section symbol per section.
bytes object_with(std::vector<cofftest::section> more) {
  cofftest::builder b;
  b.sections.push_back(section_of(".text", {0x31, 0xc0, 0xc3, 0x90, 0x90, 0x90, 0x90, 0x90}));
  for (cofftest::section& s : more) b.sections.push_back(std::move(s));
  b.symbols.push_back({"mainCRTStartup", 0, 1, 0x20, C_EXT, {}});
  for (size_t i = 0; i < b.sections.size(); ++i)
    b.symbols.push_back({b.sections[i].name.substr(0, 8), 0, static_cast<int16_t>(i + 1), 0, C_STAT,
                         {cofftest::section_aux(static_cast<uint32_t>(b.sections[i].data.size()), 0)}});
  return b.build();
}

class PeHostile : public ::testing::Test {
 protected:
  // Links the objects into an x86-64 program; true when the link succeeded and wrote the image.
  bool link_objects(const std::vector<bytes>& objects, bool gc_sections = false) {
    linkdrv::settings s;
    s.vector = "pei-x86-64";
    s.output_name = dir_.file("out.exe");
    s.entry = "mainCRTStartup";
    s.gc_sections = gc_sections;
    link_ = std::make_unique<linkdrv::link>(s);
    for (size_t i = 0; i < objects.size(); ++i) {
      std::string path = dir_.file("in" + std::to_string(i) + ".obj");
      kovtest::write_file(path, objects[i]);
      if (!link_->add(path)) return false;
    }
    return link_->run_final();
  }

  // The value llvm-readobj prints for a field of the image's headers.
  uint64_t header_field(const std::string& field) {
    std::string text = kovtest::run_output("llvm-readobj --file-headers '" + dir_.file("out.exe") + "'");
    size_t at = text.find(field + ":");
    if (at == std::string::npos) return UINT64_MAX;
    return std::stoull(text.substr(at + field.size() + 1), nullptr, 0);
  }

  const kov_section* input_section(const char* name) {
    for (kov_file* f : link_->inputs())
      if (const kov_section* s = kov_find_section_by_name(f, name)) return s;
    return nullptr;
  }

  scratch_dir dir_;
  std::unique_ptr<linkdrv::link> link_;
};

// ".drectve" text that ends at its section's end, without a NUL or a blank: each option is read from the section
// alone. The section after it in the file holds digits, which a scan past the end would take as the number's.
struct directive_case {
  const char* name;
  const char* text;
  uint64_t stack_reserve, stack_commit, heap_reserve, heap_commit;
  bool data_read_only;
};

const directive_case directive_cases[] = {
    {"stack_sizes_at_the_end", "-stack 0x300000,0x20", 0x300000, 0x20, 0x100000, 0x1000, false},
    {"heap_reserve_at_the_end", "-heap 0x4000", 0x100000, 0x1000, 0x4000, 0x1000, false},
    {"octal_heap_commit", "-heap 0x8000,010", 0x100000, 0x1000, 0x8000, 8, false},
    {"attribute_letters_at_the_end", "-attr .data R", 0x100000, 0x1000, 0x100000, 0x1000, true},
    {"writable_attribute", "-attr .data RW", 0x100000, 0x1000, 0x100000, 0x1000, false},
    {"section_name_at_the_end", "-attr .data", 0x100000, 0x1000, 0x100000, 0x1000, true},
    {"keyword_at_the_end", "-stack 0x200000 -attr", 0x200000, 0x1000, 0x100000, 0x1000, false},
    {"common_alignment_at_the_end", "-aligncomm:", 0x100000, 0x1000, 0x100000, 0x1000, false},
};

class PeDirectives : public PeHostile, public ::testing::WithParamInterface<directive_case> {};

TEST_P(PeDirectives, AreReadWithinTheirSection) {
  if (!kovtest::tool_exists("llvm-readobj")) GTEST_SKIP() << "llvm-readobj missing";
  const directive_case& c = GetParam();
  bytes text = text_of(c.text);
  // The builder aligns each section's data to 4 bytes: pad the text with blanks in front, so that nothing but
  // the digits of ".data" follows its last byte.
  text.insert(text.begin(), (4 - text.size() % 4) % 4, ' ');
  ASSERT_TRUE(link_objects({object_with({section_of(".drectve", text, DIRECTIVE_FLAGS), section_of(".data", text_of("9999"), DATA_FLAGS)})}))
      << link_->all_diagnostics();
  EXPECT_EQ(header_field("SizeOfStackReserve"), c.stack_reserve);
  EXPECT_EQ(header_field("SizeOfStackCommit"), c.stack_commit);
  EXPECT_EQ(header_field("SizeOfHeapReserve"), c.heap_reserve);
  EXPECT_EQ(header_field("SizeOfHeapCommit"), c.heap_commit);
  const kov_section* data = input_section(".data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ((data->flags & KOV_SEC_READONLY) != 0, c.data_read_only);
  EXPECT_EQ(data->flags & KOV_SEC_CODE, 0u);
}

INSTANTIATE_TEST_SUITE_P(Hostile, PeDirectives, ::testing::ValuesIn(directive_cases),
                         [](const ::testing::TestParamInfo<directive_case>& i) { return std::string(i.param.name); });

// Relocations of ".data" that name no field of it or no symbol of the object: the link reports them and fails.
struct relocation_case {
  const char* name;
  cofftest::reloc reloc;
  bool gc_sections;
  const char* message;
};

const relocation_case relocation_cases[] = {
    {"field_past_the_end", {4, 1, AMD64_ADDR64}, false, "bad reloc address"},
    {"field_at_the_end", {8, 1, AMD64_ADDR32NB}, false, "bad reloc address"},
    {"field_far_past_the_end", {0xfffffffe, 1, AMD64_REL32}, false, "bad reloc address"},
    {"symbol_past_the_table", {0, 1000, AMD64_ADDR64}, false, "illegal symbol index"},
    {"symbol_at_the_count", {0, 5, AMD64_ADDR64}, false, "illegal symbol index"},
    {"symbol_index_negative", {0, 0x80000000, AMD64_ADDR64}, false, "illegal symbol index"},
    {"symbol_past_the_table_collected", {0, 1000, AMD64_ADDR64}, true, "illegal symbol index"},
    {"symbol_index_negative_collected", {0, 0xfffffff0, AMD64_ADDR64}, true, "illegal symbol index"},
};

class PeRelocations : public PeHostile, public ::testing::WithParamInterface<relocation_case> {};

TEST_P(PeRelocations, AreReportedFailures) {
  const relocation_case& c = GetParam();
    // ".text" reaches ".data", so that section collection keeps it and follows its relocations.
  cofftest::builder b;
  b.sections.push_back(section_of(".text", {0x48, 0x8b, 0x05, 0, 0, 0, 0, 0xc3}, 0x60500020, {{3, 3, AMD64_REL32}}));
  b.sections.push_back(section_of(".data", bytes(8, 0), DATA_FLAGS, {c.reloc}));
  b.symbols.push_back({"mainCRTStartup", 0, 1, 0x20, C_EXT, {}});
  b.symbols.push_back({".text", 0, 1, 0, C_STAT, {cofftest::section_aux(8, 0)}});
  b.symbols.push_back({".data", 0, 2, 0, C_STAT, {cofftest::section_aux(8, 0)}});
  EXPECT_FALSE(link_objects({b.build()}, c.gc_sections));
  EXPECT_TRUE(link_->reported("error", c.message)) << link_->all_diagnostics();
}

INSTANTIATE_TEST_SUITE_P(Hostile, PeRelocations, ::testing::ValuesIn(relocation_cases),
                         [](const ::testing::TestParamInfo<relocation_case>& i) { return std::string(i.param.name); });

// A resource section of three levels (type, name, language) over one leaf, its data address relocated against the
// section; `loop` points the name level back at the type level instead of at the language level.
bytes resource_object(uint32_t type, uint32_t name, bool loop = false) {
  bytes r(0x60, 0);
  auto table = [&](size_t at, uint32_t id, uint32_t next) {
    cofftest::put16(r, at + 14, 1);  // one entry, by id
    cofftest::put32(r, at + 16, id);
    cofftest::put32(r, at + 20, next);
  };
  table(0x00, type, 0x80000018);
  table(0x18, name, loop ? 0x80000000 | 0x18 : 0x80000030);
  table(0x30, 0x409, 0x48);
  cofftest::put32(r, 0x48, 0x58);  // the data, at its offset in the section until relocated
  cofftest::put32(r, 0x4c, 4);
  std::memcpy(&r[0x58], "data", 4);
  cofftest::builder b;
  b.sections.push_back(section_of(".rsrc", r, RSRC_FLAGS, {{0x48, 0, AMD64_ADDR32NB}}));
  b.symbols.push_back({".rsrc", 0, 1, 0, C_STAT, {cofftest::section_aux(static_cast<uint32_t>(r.size()), 0)}});
  return b.build();
}

TEST_F(PeHostile, ResourceTreeThatLoopsIsCorrupt) {
  EXPECT_FALSE(link_objects({object_with({}), resource_object(10, 1), resource_object(10, 2, true)}));
  EXPECT_TRUE(link_->reported("error", ".rsrc merge failure: corrupt .rsrc section")) << link_->all_diagnostics();
}

// Two inputs that give one type, name and language two resources cannot be merged; the link says so and fails
// rather than writing an image whose resource directory names only the first input's tree.
TEST_F(PeHostile, DuplicateResourcesAreAFailedMerge) {
  EXPECT_FALSE(link_objects({object_with({}), resource_object(10, 1), resource_object(10, 1)}));
  EXPECT_TRUE(link_->reported("error", ".rsrc merge failure: duplicate leaf: type: a (RCDATA) name: 1 lang: 409"))
      << link_->all_diagnostics();
}

// The same trees without a clash merge: one type with two names.
TEST_F(PeHostile, DistinctResourcesMerge) {
  if (!kovtest::tool_exists("llvm-readobj")) GTEST_SKIP() << "llvm-readobj missing";
  ASSERT_TRUE(link_objects({object_with({}), resource_object(10, 1), resource_object(10, 2)}))
      << link_->all_diagnostics();
  std::string tree = kovtest::run_output("llvm-readobj --coff-resources '" + dir_.file("out.exe") + "'");
  EXPECT_NE(tree.find("Total Number of Resources: 2"), std::string::npos) << tree;
}

// A relocation against a symbol whose section the input asks to be removed from the image: the link names the
// reference and goes on to the next relocation.
TEST_F(PeHostile, ReferenceIntoARemovedSectionIsReported) {
  cofftest::builder b;
  b.sections.push_back(section_of(".text", {0xc3, 0x90, 0x90, 0x90}));
  b.sections.push_back(section_of(".data", bytes(16, 0), DATA_FLAGS, {{0, 1, AMD64_ADDR64}, {8, 0, AMD64_ADDR64}}));
  b.sections.push_back(section_of(".gone", {0xc3, 0x90, 0x90, 0x90}, 0x60500820));
  b.symbols.push_back({"mainCRTStartup", 0, 1, 0x20, C_EXT, {}});
  b.symbols.push_back({"gone", 0, 3, 0x20, C_EXT, {}});
  EXPECT_FALSE(link_objects({b.build()}));
  EXPECT_TRUE(link_->reported("message", "`gone' referenced in section `.data'")) << link_->all_diagnostics();
  EXPECT_TRUE(link_->reported("message", "defined in discarded section `.gone'")) << link_->all_diagnostics();
}

// The TLS directory symbol in a section the input asks to be removed has no place in the image: the directory
// cannot be filled, and the link fails instead of pointing the directory below the image base.
TEST_F(PeHostile, TlsDirectoryInARemovedSectionIsMissing) {
  cofftest::builder b;
  b.sections.push_back(section_of(".text", {0xc3, 0x90, 0x90, 0x90}));
  b.sections.push_back(section_of(".rdata$T", bytes(40, 0), 0x40300840));
  b.symbols.push_back({"mainCRTStartup", 0, 1, 0x20, C_EXT, {}});
  b.symbols.push_back({"_tls_used", 0, 2, 0, C_EXT, {}});
  EXPECT_FALSE(link_objects({b.build()}));
  EXPECT_TRUE(link_->reported("error", "unable to fill in DataDictionary[9] because __tls_used is missing"))
      << link_->all_diagnostics();
}

// A PE weak external takes its default when nothing else defines it: the field holds the default's address, as in
// lld-link's image of the same object at the same layout.
TEST_F(PeHostile, WeakExternalTakesItsDefaultAsLldLinkDoes) {
  if (!kovtest::tool_exists("lld-link") || !kovtest::tool_exists("llvm-readobj")) GTEST_SKIP() << "lld-link missing";
  cofftest::builder b;
  b.sections.push_back(section_of(".text", {0xc3, 0x90, 0x90, 0x90, 0xc3, 0x90, 0x90, 0x90}));
  b.sections.push_back(section_of(".data", bytes(8, 0), DATA_FLAGS, {{0, 2, AMD64_ADDR64}}));
  std::array<uint8_t, 18> weak_aux{};
  weak_aux[0] = 1;  // the default: symbol 1
  weak_aux[4] = 3;  // an alias: the default stands wherever nothing defines the name
  b.symbols.push_back({"mainCRTStartup", 0, 1, 0x20, C_EXT, {}});
  b.symbols.push_back({"fallback", 4, 1, 0x20, C_EXT, {}});
  b.symbols.push_back({"weak_one", 0, 0, 0x20, C_NT_WEAK, {weak_aux}});
  ASSERT_TRUE(link_objects({b.build()})) << link_->all_diagnostics();
  EXPECT_EQ(link_->checked->wrong, 0u);
  ASSERT_TRUE(kovtest::run("lld-link /out:'" + dir_.file("lld.exe") + "' /entry:mainCRTStartup /subsystem:console"
                           " /base:0x140000000 /align:0x1000 /filealign:0x200 /opt:noref,noicf '" + dir_.file("in0.obj") +
                           "'"));
  auto data_of = [&](const std::string& image) {
    std::string text = kovtest::run_output("llvm-readobj --hex-dump=.data '" + image + "'");
    return text.substr(std::min(text.find("0x"), text.size()));
  };
  EXPECT_EQ(data_of(dir_.file("out.exe")), data_of(dir_.file("lld.exe")));
  EXPECT_NE(data_of(dir_.file("out.exe")).find("04100040 01000000"), std::string::npos) << data_of(dir_.file("out.exe"));
}

}  // namespace
