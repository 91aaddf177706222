// COFF and PE read side: detection, sections and flags, symbols, line numbers, relocations, import members, PE
// header records and the debug directory, with hostile inputs whose sizes, counts and offsets lie past the end.
#include "kov/coff.h"
#include "kov/kov-link.h"
#include "tests/kov/coff-test-util.h"
#include "tests/kov/kov-test-util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

// A variable of the library that takes bytes away from the room computed for an import member. One
// test sets it, and it has to be 0 again before another member is read.
extern int64_t pe_ILF_room_shrink;

namespace {

using cofftest::builder;
using cofftest::bytes;

using cofftest::collect;
using cofftest::messages;
using cofftest::reported;

// Satisfies the linker's message callback in the link-once test, where the text of a message does
// not matter.
void ignore_message(const char*, ...) {}

// Fixture for the read side. open goes through normal format recognition, probes runs a single
// vector, and both leave the reason of a failure in error_.
class Coff : public cofftest::message_test {
 protected:
  // Opens the bytes with the target named (or by detection) and recognises them as an object; null on failure.
  kov_file* open(const bytes& b, const char* target = nullptr, kov_file_format format = KOV_FORMAT_OBJECT) {
    // The number in the name keeps files apart, since earlier ones may still be open and read on
    // demand.
    std::string path = dir_.file("f" + std::to_string(count_++));
    kovtest::write_file(path, b);
    kov_file* f = kov_open_for_reading(path.c_str(), target);
    if (f == nullptr) return nullptr;
    if (!kov_recognize_format(f, format)) {
      // The error is saved before the file is closed, because closing may set another.
      error_ = kov_last_error();
      kov_close_file(f);
      return nullptr;
    }
    open_.push_back(f);
    return f;
  }

  // Runs one vector's object probe on the bytes (detection would go on to the other vectors); true on a match.
  bool probes(const bytes& b, const kov_target_vector* v) {
    std::string path = dir_.file("p" + std::to_string(count_++));
    kovtest::write_file(path, b);
    // Opening by the vector's name gives the file the same target whose probe is then called
    // directly.
    kov_file* f = kov_open_for_reading(path.c_str(), v->name);
    if (f == nullptr) return false;
    // Setting the format by hand does what recognition would do before it calls a probe.
    f->format = KOV_FORMAT_OBJECT;
    // Starting from no error lets a test tell a probe that fails without setting one, as some
    // import-member cases expect.
    kov_set_error(KOV_ERR_NONE);
    bool matched = v->probe_object(f) != nullptr;
    error_ = kov_last_error();
    // A failed probe leaves no object behind, so the format goes back to unknown before the file
    // is closed.
    if (!matched) f->format = KOV_FORMAT_UNKNOWN;
    kov_close_file(f);
    // Closing may replace the last error; it is restored so that kov_last_error gives the same
    // answer as error_.
    kov_set_error(error_);
    return matched;
  }

  std::vector<kov_symbol*> symbols(kov_file* f) {
    // The bound is a size in bytes for the pointer array with its closing null, so a table of 7
    // symbols gives 8 elements. A negative bound means that the symbols could not be read.
    int64_t bound = f->target->symbol_table_bound(f);
    if (bound <= 0) return {};
    std::vector<kov_symbol*> out(static_cast<size_t>(bound) / sizeof(kov_symbol*));
    // A failed read also gives an empty vector, which tests use as the sign of failure; a
    // successful one has at least the null element.
    if (f->target->read_symbol_table(f, out.data()) < 0) return {};
    return out;
  }

  kov_symbol* find_symbol(std::vector<kov_symbol*>& table, const char* name) {
    // The closing null is part of the vector and has to be skipped. The first symbol of a name
    // wins.
    for (kov_symbol* s : table)
      if (s != nullptr && std::strcmp(s->name, name) == 0) return s;
    return nullptr;
  }

  kov_error_code error_ = KOV_ERR_NONE;
  kovtest::scratch_dir dir_;
  int count_ = 0;
};

builder small_object(uint16_t machine = COFF_MACHINE_AMD64) {
  builder b;
  b.machine = machine;
  b.sections.push_back({".text", {0xc3, 0x90, 0x90, 0x90}, 0x60500020, {}, {}, 0, 0, false});
  // With its aux entry this symbol fills raw entries 0 and 1, so the next one is raw entry 2.
  // Tests that patch the file count in these 18-byte entries, not in symbols.
  b.symbols.push_back({".text", 0, 1, 0, C_STAT, {cofftest::section_aux(4, 0)}});
  // The name is longer than the 8 bytes of the inline field and therefore goes into the string
  // table. Several tests rely on this symbol needing that table.
  b.symbols.push_back({"function_with_a_long_name", 0, 1, 0x20, C_EXT, {}});
  return b;
}

// ---------------------------------------------------------------------------------------------------------------
// Detection

TEST_F(Coff, DefaultTargetAndListPlaces) {
  const kov_target_vector* d = kov_default_target();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->name, "pe-x86-64");
  std::span<const kov_target_vector* const> list = kov_target_list();
  EXPECT_STREQ(list[0]->name, "pe-x86-64");
  EXPECT_STREQ(list[1]->name, "pei-x86-64");
  EXPECT_STREQ(list[2]->name, "pe-bigobj-x86-64");
  std::vector<std::string> names;
  for (const kov_target_vector* v : list) names.emplace_back(v->name);
  // A name that is not in the list gives the size of the list, which is how the absence of
  // pe-bigobj-i386 is checked below.
  auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("pei-x86-64"), at("pe-i386"));
  EXPECT_LT(at("pe-i386"), at("pei-i386"));
  EXPECT_LT(at("pei-i386"), at("elf64-little"));
  EXPECT_LT(at("elf64-littleaarch64"), at("coff-i386"));
  EXPECT_EQ(at("pe-bigobj-i386"), static_cast<long>(names.size())) << "found by name only";
  EXPECT_EQ(kov_lookup_target_name("pe-bigobj-i386"), &kov_vec_pe_bigobj_i386);
  kov_file* f = kov_file_new();
  EXPECT_EQ(kov_resolve_target(nullptr, f), &kov_vec_pe_x86_64);
  // The flag records that the target came from the default and not from a name, which is what
  // leaves detection free to pick another.
  EXPECT_TRUE(f->target_defaulted);
  kov_file_delete(f);
}

TEST_F(Coff, ObjectsPickTheirVectors) {
  kov_file* f = open(small_object().build());
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->target->name, "pe-x86-64");
  EXPECT_STREQ(kov_file_printable_name(f), "i386:x86-64");
  // An i386 object fits the PE and the plain COFF vectors alike: the PE family of the default target takes it,
  // with or without a list of the matches asked for, and the plain COFF vector still reads it by name.
  bytes i386 = small_object(COFF_MACHINE_I386).build();
  // Asking for the list must not turn the two fitting vectors into an ambiguity: the list pointer
  // stays null and the result is the same either way.
  for (bool with_list : {false, true}) {
    std::string path = dir_.file("i386.o");
    kovtest::write_file(path, i386);
    kov_file* g = kov_open_for_reading(path.c_str(), nullptr);
    const char** matches = nullptr;
    EXPECT_TRUE(kov_recognize_format_matches(g, KOV_FORMAT_OBJECT, with_list ? &matches : nullptr));
    EXPECT_EQ(matches, nullptr);
    EXPECT_STREQ(g->target->name, "pe-i386");
    EXPECT_NE(kov_find_section_by_name(g, ".text"), nullptr);
    kov_close_file(g);
  }
  for (const char* target : {"pe-i386", "coff-i386"}) {
    kov_file* named = open(i386, target);
    ASSERT_NE(named, nullptr) << target;
    EXPECT_STREQ(named->target->name, target);
    EXPECT_STREQ(kov_file_printable_name(named), "i386");
  }
}

TEST_F(Coff, ShortAndForeignFilesAreRejected) {
  // A 10-byte file is too short for every header: truncated, then reported as the wrong format.
  bytes ten(10, 0);
  kovtest::write_file(dir_.file("ten"), ten);
  // The same ten zero bytes go to object, big-object and image vectors, each of which must end
  // with the wrong-format error and not with a truncation.
  for (const kov_target_vector* v : {&kov_vec_pe_x86_64, &kov_vec_pe_bigobj_x86_64, &kov_vec_pe_i386,
                                     &kov_vec_coff_i386, &kov_vec_pei_x86_64, &kov_vec_pei_i386}) {
    kov_file* f = kov_open_for_reading(dir_.file("ten").c_str(), v->name);
    ASSERT_NE(f, nullptr);
    f->format = KOV_FORMAT_OBJECT;
    EXPECT_EQ(v->probe_object(f), nullptr) << v->name;
    EXPECT_EQ(kov_last_error(), KOV_ERR_WRONG_FORMAT) << v->name;
    f->format = KOV_FORMAT_UNKNOWN;
    kov_close_file(f);
  }
  // An x86-64 object offered to the i386 vector, an object with an optional header too large, a big-object header
  // with a wrong class identifier.
  EXPECT_FALSE(probes(small_object().build(), &kov_vec_pe_i386));
  EXPECT_EQ(error_, KOV_ERR_WRONG_FORMAT);
  // The same object with the fitting machine number is accepted, so the refusal above is due to
  // the machine alone.
  EXPECT_TRUE(probes(small_object(COFF_MACHINE_I386).build(), &kov_vec_pe_i386));
  bytes large = small_object().build();
  // Offset 16 of the file header is the size of the optional header. A PE32+ one with 16
  // directories is 240 bytes, so 241 is the first size too large.
  cofftest::put16(large, 16, 241);
  EXPECT_FALSE(probes(large, &kov_vec_pe_x86_64));
  EXPECT_EQ(error_, KOV_ERR_WRONG_FORMAT);
  // Signature words 0 and 0xffff, version 2 and the x86-64 machine are all in order; the class
  // identifier stays zero and is the one thing wrong.
  bytes big(56, 0);
  cofftest::put16(big, 2, 0xffff);
  cofftest::put16(big, 4, 2);
  cofftest::put16(big, 6, 0x8664);
  EXPECT_FALSE(probes(big, &kov_vec_pe_bigobj_x86_64));
  EXPECT_EQ(error_, KOV_ERR_WRONG_FORMAT);
}

// ---------------------------------------------------------------------------------------------------------------
// Sections

struct flag_case {
  const char* name;
  uint32_t characteristics;
  kov_section_flags expected;  // without the has-contents flag
  unsigned alignment;
};

TEST_F(Coff, SectionFlagsAndAlignment) {
  // Bits 20 to 23 of the characteristics hold the alignment as power plus one, so 0x40500040 gives
  // 5 - 1 = 4. A field of 0 leaves the power that the section's name or the target decides, as the
  // .idata$2 and .debug_x rows show.
  const flag_case cases[] = {
      {".text", 0x60000020, 0x1b, 4},      // code, read and execute: read-only code
      {".data", 0xc0000040, 0x23, 4},      // writable data
      {".rdata", 0x40500040, 0x2b, 4},     // alignment field 5: power 4
      {".data", 0xc0f00040, 0x23, 4},      // alignment field 15 keeps the rules' power
      {".idata$2", 0xc0000040, 0x23, 2},
      {".debug_x", 0x42000040, 0x2008, 0},         // a debugging name: debugging, not data
      {".drectve", 0x00100a00, 0x4000a008, 0},     // link info, link remove: excluded
      {".comment", 0x02000040, 0x4000202b, 2},     // discardable comment: debugging
      {".zul.linkonce.t.f", 0x60000020, 0x2001b, 2},
  };
  for (const flag_case& c : cases) {
    builder b;
    b.sections.push_back({c.name, {1, 2, 3, 4}, c.characteristics, {}, {}, 0, 0, false});
    kov_file* f = open(b.build());
    ASSERT_NE(f, nullptr) << c.name;
    // The has-contents flag is masked out so that the table lists just what the name and
    // characteristics decide.
    EXPECT_EQ(f->first_section->flags & ~KOV_SEC_HAS_CONTENTS, c.expected) << c.name << std::hex << " "
                                                                            << f->first_section->flags;
    EXPECT_EQ(f->first_section->alignment_power, c.alignment) << c.name;
  }
  // An unsupported flag fails the probe after its message.
  builder bad;
  // Bit 0 is the unsupported one. probes is used here because detection would go on to other
  // vectors after the failure.
  bad.sections.push_back({".text", {1}, 0x60000021, {}, {}, 0, 0, false});
  EXPECT_FALSE(probes(bad.build(), &kov_vec_pe_x86_64));
  EXPECT_TRUE(reported("section flag STYP_DSECT (0x1) ignored"));
}

TEST_F(Coff, LongSectionNames) {
  builder b = small_object();
  // The header field has room for 8 bytes, so a longer name is stored in the string table and the
  // field holds a slash and its decimal offset.
  b.sections.push_back({".debug_long_name", {1, 2}, 0x42100040, {}, {}, 0, 0, false});
  bytes image = b.build();
  kov_file* f = open(image);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->first_section->next->name, ".debug_long_name");
  // "/4x" and "/-4" are not string-table references; "/999" lies past a small table and fails the probe.
  struct {
    const char* field;
    const char* expected;
  } cases[] = {{"/4x", "/4x"}, {"/-4", "/-4"}, {"/999", nullptr}};
  for (const auto& c : cases) {
    bytes patched = image;
    // The second section header starts 40 bytes after the first, and its name is the first 8
    // bytes.
    size_t h = b.section_headers_at + 40;
    std::memset(&patched[h], 0, 8);
    std::memcpy(&patched[h], c.field, std::strlen(c.field));
    // A null expectation stands for a probe that has to fail, because the name cannot be found at
    // all.
    if (c.expected == nullptr) {
      EXPECT_FALSE(probes(patched, &kov_vec_pe_x86_64)) << c.field;
      continue;
    }
    kov_file* g = open(patched);
    ASSERT_NE(g, nullptr) << c.field;
    EXPECT_STREQ(g->first_section->next->name, c.expected);
  }
  // Plain COFF has no long names: the slash form stays as written.
  kov_file* plain = open(small_object(COFF_MACHINE_I386).build(), "coff-i386");
  ASSERT_NE(plain, nullptr);
  // Asking the plain COFF target to switch long names on is refused.
  EXPECT_FALSE(coff_hooks(plain)->set_long_section_names(plain, 1));
}

TEST_F(Coff, ComdatNameMatch) {
  // .text$foo opens with its own symbol, then bar and foo: the COMDAT symbol is the one named after the '$'.
  for (uint16_t machine : {COFF_MACHINE_AMD64, COFF_MACHINE_I386}) {
    // C names on i386 carry a leading underscore, so the symbol for .text$foo is _foo there and
    // foo on x86-64.
    bool i386 = machine == COFF_MACHINE_I386;
    builder b;
    b.machine = machine;
    b.sections.push_back({".text$foo", {0xc3}, 0x60501020, {}, {}, 0, 0, false});
    b.symbols.push_back({".text$foo", 0, 1, 0, C_STAT, {cofftest::section_aux(1, COMDAT_ANY)}});
    // bar is a decoy: it comes right after the section's own symbol, so taking simply the next
    // symbol would give the wrong signature.
    b.symbols.push_back({"bar", 0, 1, 0x20, C_EXT, {}});
    b.symbols.push_back({i386 ? "_foo" : "foo", 0, 1, 0x20, C_EXT, {}});
    kov_file* f = open(b.build(), i386 ? "pe-i386" : nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->target->group_signature(f, f->first_section), i386 ? "_foo" : "foo");
    EXPECT_NE(f->first_section->flags & KOV_SEC_LINK_ONCE, 0u);
  }
  // Selections: no duplicates drops link-once, same size and exact match set the duplicate handling.
  struct {
    uint8_t selection;
    kov_section_flags once, duplicates;
  } cases[] = {{COMDAT_NODUPLICATES, 0, 0},
               {COMDAT_SAME_SIZE, KOV_SEC_LINK_ONCE, KOV_SEC_LINK_DUPLICATES_SAME_SIZE},
               {COMDAT_EXACT_MATCH, KOV_SEC_LINK_ONCE, KOV_SEC_LINK_DUPLICATES_SAME_CONTENTS}};
  // The characteristics have the COMDAT bit 0x1000 set in all three rows; the selection byte of
  // the aux entry alone makes the difference.
  for (const auto& c : cases) {
    builder b;
    b.sections.push_back({".data", {1}, 0xc0301040, {}, {}, 0, 0, false});
    b.symbols.push_back({".data", 0, 1, 0, C_STAT, {cofftest::section_aux(1, c.selection)}});
    b.symbols.push_back({"x", 0, 1, 0, C_EXT, {}});
    kov_file* f = open(b.build());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->first_section->flags & KOV_SEC_LINK_ONCE, c.once);
    EXPECT_EQ(f->first_section->flags & KOV_SEC_LINK_DUPLICATES, c.duplicates);
    // A section name without a '$' gives nothing to match, so the signature is the symbol that
    // follows the section's own.
    EXPECT_STREQ(coff_group_signature(f, f->first_section), "x");
  }
}

TEST_F(Coff, ComdatSymbolNumberedWhenReadIsFound) {
  // A PE section symbol without a section number takes the number of the section of its name as it is read: here
  // that of the COMDAT section itself, whose next symbol it then is.
  builder b;
  b.sections.push_back({".data", {1}, 0xc0301040, {}, {}, 0, 0, false});
  b.symbols.push_back({".data", 0, 1, 0, C_STAT, {cofftest::section_aux(1, COMDAT_ANY)}});
  // This symbol has section number 0 and stands before x. The expected signature is its name, so
  // the number must already be filled in when the COMDAT search looks at it.
  b.symbols.push_back({".data", 0, 0, 0, C_SECTION, {}});
  b.symbols.push_back({"x", 0, 1, 0, C_EXT, {}});
  kov_file* f = open(b.build());
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(coff_group_signature(f, f->first_section), ".data");
}

TEST_F(Coff, ComdatSymbolNamedInsideTheStringTableSizeIsReported) {
  // A damaged long name: the offset of the section's own symbol, or of the symbol after it, points into the four
  // bytes that hold the string table's size. Its name cannot be read, which is the reader's report, not a fault.
  for (size_t symbol : {0u, 2u}) {
    for (uint32_t offset : {1u, 3u}) {
      builder b;
      b.sections.push_back({".data", {1}, 0xc0301040, {}, {}, 0, 0, false});
      b.symbols.push_back({".data", 0, 1, 0, C_STAT, {cofftest::section_aux(1, COMDAT_ANY)}});
      b.symbols.push_back({"a_long_symbol_name", 0, 1, 0, C_EXT, {}});
      bytes object = b.build();
      size_t at = b.symbol_table_at + 18 * symbol;
      // Four zero bytes at the start of the name field say that the next four are an offset into
      // the string table. Offsets below 4 fall into the table's own size word.
      cofftest::put32(object, at, 0);
      cofftest::put32(object, at + 4, offset);
      messages.clear();
      kov_file* f = open(object, "pe-x86-64");
      ASSERT_NE(f, nullptr) << symbol << " " << offset;
      EXPECT_TRUE(reported("unable to load COMDAT section name")) << symbol << " " << offset;
      // The broken name has to go through the normal message, not through an internal assertion.
      EXPECT_FALSE(reported("assertion fail")) << symbol << " " << offset;
    }
  }
}

TEST_F(Coff, ManyComdatSectionsAreReadInLinearTime) {
  // Each COMDAT section's own symbols are found without a walk of the whole symbol table.
  constexpr int count = 30000;
  builder b;
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    auto number = static_cast<int16_t>(i + 1);
    b.sections.push_back({".text$f" + n, {0xc3}, 0x60501020, {}, {}, 0, 0, false});
    // Every section adds three raw entries. A walk of all 90000 for each of the 30000 sections
    // would be 2.7 billion steps, which the time limit below is meant to catch.
    b.symbols.push_back({".text$f" + n, 0, number, 0, C_STAT, {cofftest::section_aux(1, COMDAT_ANY)}});
    b.symbols.push_back({"f" + n, 0, number, 0x20, C_EXT, {}});
  }
  bytes object = b.build();
  auto start = std::chrono::steady_clock::now();
  // Naming the target keeps the measured time to one vector's work.
  kov_file* f = open(object, "pe-x86-64");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_NE(f, nullptr);
  // The last section is the one a search from the front would reach latest, so its signature also
  // shows that the quick lookup finds the right symbols.
  EXPECT_STREQ(coff_group_signature(f, f->last_section), ("f" + std::to_string(count - 1)).c_str());
  EXPECT_LT(seconds, 5.0);
}

TEST_F(Coff, RelocationCountOverflow) {
  // With the overflow flag the first relocation's address holds the real count, itself included; an address of 0
  // leaves no relocations instead of wrapping to 0xffffffff, and a count the file cannot hold (which a link would
  // size its buffers by) is reported and leaves none.
  struct overflow_case {
    uint32_t first;
    uint32_t count;
    bool reported;
  };
  // A first address of 3 counts the overflow record itself and leaves 2. 0x10001 leaves 65536,
  // which no longer fits the file and is reported.
  for (const overflow_case& c : {overflow_case{3, 2, false}, overflow_case{0, 0, false},
                                 overflow_case{0x10001, 0, true}, overflow_case{0x80000000u, 0, true}}) {
    builder b = small_object();
    b.sections[0].flags |= IMAGE_SCN_LNK_NRELOC_OVFL;
    // The first record carries just the count in its address; the two after it are ordinary
    // relocations.
    b.sections[0].relocs = {{c.first, 0, 0}, {0, 1, 4}, {0, 1, 4}};
    messages.clear();
    kov_file* f = open(b.build());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->first_section->reloc_count, c.count) << c.first;
    // The relocation flag has to agree with the count, or later code would look for relocations
    // that are not there.
    EXPECT_EQ((f->first_section->flags & KOV_SEC_RELOC) != 0, c.count != 0) << c.first;
    EXPECT_EQ(reported("more than the file holds"), c.reported) << c.first;
  }
  builder claims = small_object();
  claims.sections[0].relocs.assign(1, {0, 1, 4});
  bytes image = claims.build();
  // Offset 32 of a section header is its 16-bit relocation count. 0xffff without the overflow flag
  // is taken literally, with a warning, and the count is then checked against the file when the
  // bound is asked for.
  cofftest::put16(image, claims.section_headers_at + 32, 0xffff);
  messages.clear();
  kov_file* f = open(image);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(reported("claims to have 0xffff relocs, without overflow"));
  EXPECT_EQ(f->target->reloc_table_bound(f, f->first_section), -1) << "65535 relocations lie past the end";
  EXPECT_EQ(kov_last_error(), KOV_ERR_TRUNCATED);
}

// ---------------------------------------------------------------------------------------------------------------
// Symbols

TEST_F(Coff, SymbolClassesAndFlags) {
  builder b = small_object();
  // Section number 0 has two meanings for an external symbol: with a value it is a common symbol
  // of that size, and with value 0 it is undefined.
  b.symbols.push_back({"common", 16, 0, 0, C_EXT, {}});
  b.symbols.push_back({"undefined", 0, 0, 0, C_EXT, {}});
  b.symbols.push_back({"static_fn", 2, 1, 0x20, C_STAT, {}});
  b.symbols.push_back({"weak", 1, 1, 0, C_NT_WEAK, {}});
  // The symbol's own name is always .file; the source name sits in its aux entry and becomes the
  // name seen by readers.
  b.symbols.push_back({".file", 0, COFF_N_DEBUG, 0, C_FILE, {cofftest::file_aux("source.c")}});
  kov_file* f = open(b.build());
  ASSERT_NE(f, nullptr);
  std::vector<kov_symbol*> table = symbols(f);
  // Two symbols from small_object, five added here, and the closing null. Aux entries do not
  // count.
  ASSERT_EQ(table.size(), 8u);
  struct {
    const char* name;
    const char* section;
    uint64_t value;
    kov_symbol_flags flags;
  } expected[] = {
      {"function_with_a_long_name", ".text", 0, 0x40a},
      {"common", "*COM*", 16, 0},
      {"undefined", "*UND*", 0, 0},
      {"static_fn", ".text", 2, KOV_SYM_LOCAL},
      {"weak", ".text", 1, KOV_SYM_GLOBAL | KOV_SYM_WEAK},
      {"source.c", "*ABS*", 0, KOV_SYM_DEBUGGING},
  };
  // Values are relative to the section: static_fn stays at 2 and weak at 1, while the common
  // symbol keeps its size of 16.
  for (const auto& e : expected) {
    kov_symbol* s = find_symbol(table, e.name);
    ASSERT_NE(s, nullptr) << e.name;
    EXPECT_STREQ(s->section->name, e.section) << e.name;
    EXPECT_EQ(s->value, e.value) << e.name;
    EXPECT_EQ(s->flags, e.flags) << e.name;
  }
  // Class 104 is a PE section symbol; plain COFF does not know it.
  builder plain = small_object(COFF_MACHINE_I386);
  plain.symbols.push_back({"sect", 0, 1, 0, C_SECTION, {}});
  kov_file* g = open(plain.build(), "coff-i386");
  ASSERT_NE(g, nullptr);
  // Cleared so that the error checked below must come from this failed read.
  kov_set_error(KOV_ERR_NONE);
  EXPECT_EQ(g->target->symbol_table_bound(g), -1);
  EXPECT_TRUE(reported("unrecognized storage class 104"));
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE) << "the failed read says why";
  EXPECT_GT(g->target->symbol_table_bound(g), 0) << "the table is kept after the first, failed, read";
}

TEST_F(Coff, StringTableAndNamesPastTheEnd) {
  builder b = small_object();
  bytes good = b.build();
  // A size word below 4.
  bytes small = good;
  // The size word counts its own four bytes, so 4 is the smallest valid value.
  cofftest::put32(small, b.string_table_at, 3);
  kov_file* f = open(small);
  ASSERT_NE(f, nullptr);
  // The damaged table does not stop the file from being opened; it shows when the symbols are
  // asked for, since no section here needs a long name.
  EXPECT_EQ(f->target->symbol_table_bound(f), -1);
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  EXPECT_TRUE(reported("bad string table size 3"));
  // A size word that claims more than the file holds.
  bytes huge = good;
  cofftest::put32(huge, b.string_table_at, 0x7fffffff);
  f = open(huge);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->target->symbol_table_bound(f), -1);
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  // A name offset at the table's end reads "<corrupt>".
  bytes corrupt = good;
  // Raw entry 2 is the function symbol, and its string-table offset is the second half of the name
  // field. Setting it to the table's size makes it the first offset outside.
  size_t name_at = b.symbol_table_at + 2 * 18 + 4;
  cofftest::put32(corrupt, name_at, cofftest::get32(good, b.string_table_at));
  f = open(corrupt);
  ASSERT_NE(f, nullptr);
  std::vector<kov_symbol*> table = symbols(f);
  ASSERT_GE(table.size(), 2u);
  // Index 1 is right although the raw entry is 2, because the aux entry in between is not a symbol
  // of its own.
  EXPECT_STREQ(table[1]->name, "<corrupt>");
  // A file that ends right after its symbol table: inline names read, long names cannot.
  builder bare = small_object();
  bare.string_table = false;
  f = open(bare.build());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->target->symbol_table_bound(f), -1);
  // Five characters fit the inline field, so the same object without a string table now has
  // nothing left to look up.
  bare.symbols[1].name = "short";
  f = open(bare.build());
  ASSERT_NE(f, nullptr);
  table = symbols(f);
  ASSERT_NE(find_symbol(table, "short"), nullptr);
}

TEST_F(Coff, CountsAndOffsetsPastTheEnd) {
  builder b = small_object();
  b.sections[0].relocs = {{0, 1, 4}};
  bytes good = b.build();
  struct patch {
    const char* what;
    size_t at;
    uint32_t value;
    bool width16;
    bool probe_fails;
  };
  // The positions are file offsets: 2, 8 and 12 in the file header are the section count, the
  // symbol table position and the symbol count; 24, 32 and 34 in a section header are the
  // relocation position and the two counts.
  const patch cases[] = {
      {"section count", b.header_at + 2, 0xffff, true, true},
      {"symbol count", b.header_at + 12, 0x7fffffff, false, false},
      {"symbol table position", b.header_at + 8, 0x7ffffff0, false, false},
      {"relocation position", b.section_headers_at + 24, 0x7ffffff0, false, false},
      {"relocation count", b.section_headers_at + 32, 0xfff0, true, false},
      {"line-number count", b.section_headers_at + 34, 3, true, false},
  };
  for (const patch& p : cases) {
    // Each row starts from the good bytes, so exactly one field is wrong at a time.
    bytes bad = good;
    if (p.width16) cofftest::put16(bad, p.at, p.value);
    else cofftest::put32(bad, p.at, p.value);
    // The target is named so that a failure is this vector's own and not the outcome of trying
    // others.
    kov_file* f = open(bad, "pe-x86-64");
    if (p.probe_fails) {
      EXPECT_EQ(f, nullptr) << p.what;
      continue;
    }
    ASSERT_NE(f, nullptr) << p.what;
    // Every read either fails cleanly or reads what is there.
    std::vector<kov_symbol*> table = symbols(f);
    int64_t bound = f->target->reloc_table_bound(f, f->first_section);
    // The bound decides the size of the array that read_relocs fills, so it must be positive
    // before the call is made.
    if (bound > 0) {
      std::vector<kov_reloc_entry*> relocs(static_cast<size_t>(bound) / sizeof(kov_reloc_entry*));
      f->target->read_relocs(f, f->first_section, relocs.data(), table.empty() ? nullptr : table.data());
    }
    if (p.at == b.section_headers_at + 32 || p.at == b.section_headers_at + 24) {
      EXPECT_EQ(bound, -1) << p.what;
      // The error is still that of reloc_table_bound, because a bound of -1 skips the read above.
      EXPECT_EQ(kov_last_error(), KOV_ERR_TRUNCATED) << p.what;
    }
    if (p.at == b.header_at + 12 || p.at == b.header_at + 8) {
      EXPECT_TRUE(table.empty()) << p.what;
    }
  }
  // Too many aux entries for the entries left.
  bytes aux = good;
  // The last byte of an 18-byte entry is its aux count. The function symbol is the final entry, so
  // any aux entries it claims lie outside the table.
  aux[b.symbol_table_at + 2 * 18 + 17] = 3;
  kov_file* f = open(aux);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->target->symbol_table_bound(f), -1);
}

TEST_F(Coff, YamlFixturesWithOffsetsPastTheEnd) {
  // The fixture comes from another tool, so the reader is also checked against a file that the
  // test builder did not lay out.
  if (!kovtest::tool_exists("yaml2obj")) GTEST_SKIP() << "yaml2obj is not installed";
  const char* yaml = R"(--- !COFF
header: { Machine: IMAGE_FILE_MACHINE_AMD64, Characteristics: [ ] }
sections:
  - Name: .text
    Characteristics: [ IMAGE_SCN_CNT_CODE, IMAGE_SCN_MEM_EXECUTE, IMAGE_SCN_MEM_READ ]
    Alignment: 16
    SectionData: 'E800000000C3'
    Relocations:
      - { VirtualAddress: 1, SymbolName: callee, Type: IMAGE_REL_AMD64_REL32 }
  - Name: .debug_information
    Characteristics: [ IMAGE_SCN_CNT_INITIALIZED_DATA, IMAGE_SCN_MEM_DISCARDABLE, IMAGE_SCN_MEM_READ ]
    SectionData: '0102030405060708'
symbols:
  - { Name: .text, Value: 0, SectionNumber: 1, SimpleType: IMAGE_SYM_TYPE_NULL, ComplexType: IMAGE_SYM_DTYPE_NULL, StorageClass: IMAGE_SYM_CLASS_STATIC }
  - { Name: a_function_name, Value: 0, SectionNumber: 1, SimpleType: IMAGE_SYM_TYPE_NULL, ComplexType: IMAGE_SYM_DTYPE_FUNCTION, StorageClass: IMAGE_SYM_CLASS_EXTERNAL }
  - { Name: callee, Value: 0, SectionNumber: 0, SimpleType: IMAGE_SYM_TYPE_NULL, ComplexType: IMAGE_SYM_DTYPE_NULL, StorageClass: IMAGE_SYM_CLASS_EXTERNAL }
)";
  std::string y = dir_.file("f.yaml"), o = dir_.file("f.o");
  kovtest::write_file(y, std::string(yaml));
  ASSERT_TRUE(kovtest::run("yaml2obj " + y + " -o " + o));
  bytes good = kovtest::read_file(o);
  kov_file* f = open(good);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->first_section->next->name, ".debug_information");
  std::vector<kov_symbol*> table = symbols(f);
  ASSERT_EQ(table.size(), 4u);
  // One relocation and the closing null.
  std::vector<kov_reloc_entry*> relocs(2);
  ASSERT_EQ(f->target->read_relocs(f, f->first_section, relocs.data(), table.data()), 1);
  EXPECT_STREQ((*relocs[0]->symbol)->name, "callee");
  EXPECT_STREQ(relocs[0]->howto->name, "IMAGE_REL_AMD64_REL32");
  // The same file with its fields pointing past the end: the raw data of a section, the symbol table, the
  // relocation's symbol index and type.
  uint32_t symtab = cofftest::get32(good, 8);
  // An object has no optional header, so the first section header follows the 20-byte file header,
  // and its relocation position is 24 bytes on.
  size_t text = 20, reloc_at = cofftest::get32(good, text + 24);
  struct patch {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"raw data", text + 20, 0x7fff0000},
      {"symbol table", 8, 0x7fff0000},
      {"symbol index", reloc_at + 4, 0x7fffffff},
      {"relocation type", reloc_at + 8, 21},
  };
  for (const patch& p : cases) {
    bytes bad = good;
    // The type is the 16-bit field at offset 8 of a 10-byte relocation; a 32-bit write would run
    // into the next record.
    if (p.at == reloc_at + 8) cofftest::put16(bad, p.at, p.value);
    else cofftest::put32(bad, p.at, p.value);
    messages.clear();
    kov_file* g = open(bad);
    if (p.at == 8) {
      // The long section name needs the string table behind the symbol table: the probe fails.
      EXPECT_EQ(g, nullptr);
      continue;
    }
    ASSERT_NE(g, nullptr) << p.what;
    std::vector<kov_symbol*> t = symbols(g);
    std::vector<uint8_t> buffer(g->first_section->size);
    bool read = kov_read_section_contents(g, g->first_section, buffer.data(), 0, buffer.size());
    // relocs still holds the entry from the good file, so the count n says whether this read
    // filled it.
    int64_t n = g->target->read_relocs(g, g->first_section, relocs.data(), t.empty() ? nullptr : t.data());
    if (p.at == text + 20) {
      EXPECT_FALSE(read);
    }
    if (p.at == 8) {
      EXPECT_TRUE(t.empty());
    }
    if (p.at == reloc_at + 4) {
      EXPECT_EQ(n, 1);
      EXPECT_TRUE(reported("illegal symbol index 2147483647 in relocs"));
      // A bad symbol index costs only the symbol: the relocation is kept and tied to the absolute
      // section. A bad type, below, fails the whole read.
      EXPECT_EQ(relocs[0]->symbol, kov_absolute_section.symbol_ptr);
    }
    if (p.at == reloc_at + 8) {
      EXPECT_EQ(n, -1);
      EXPECT_TRUE(reported("illegal relocation type 21"));
    }
  }
  (void)symtab;
}

// ---------------------------------------------------------------------------------------------------------------
// Line numbers and source lines

// Two functions in one section, their line entries given with the later function first: f at 0x10 (first line
// 10) and g at 0x40 (first line 20).
builder lines_object() {
  builder b;
  // The code is much longer than needed, because the number of line entries may not exceed the
  // section's size.
  bytes code(0x200, 0x90);
  b.sections.push_back({".text", code, 0x60500020, {}, {}, 0, 0, false});
  b.symbols.push_back({".file", 3, COFF_N_DEBUG, 0, C_FILE, {cofftest::file_aux("lines.c")}});  // 0, 1
  b.symbols.push_back({".text", 0, 1, 0, C_STAT, {cofftest::section_aux(0x200, 0)}});          // 2, 3
  // The numbers after the symbols are raw entry indexes, aux entries included. The function-start
  // records below refer to g as 4 and to f as 8.
  b.symbols.push_back({"g", 0x40, 1, 0x20, C_EXT, {std::array<uint8_t, 18>{}}});              // 4, 5
  b.symbols.push_back({".bf", 0x40, 1, 0, C_FCN, {cofftest::bf_aux(20)}});                     // 6, 7
  b.symbols.push_back({"f", 0x10, 1, 0x20, C_EXT, {std::array<uint8_t, 18>{}}});              // 8, 9
  b.symbols.push_back({".bf", 0x10, 1, 0, C_FCN, {cofftest::bf_aux(10)}});                     // 10, 11
  b.sections[0].lines = {{4, 0}, {0x48, 2}, {0x50, 3}, {8, 0}, {0x14, 2}, {0x20, 4}};
  return b;
}

TEST_F(Coff, LineNumbersAreReorderedAndLookedUp) {
  builder b = lines_object();
  kov_file* f = open(b.build());
  ASSERT_NE(f, nullptr);
  // The line table is read along with the symbols, so this call has to come before line_numbers is
  // looked at.
  std::vector<kov_symbol*> table = symbols(f);
  ASSERT_FALSE(table.empty());
  kov_section* text = f->first_section;
  ASSERT_EQ(text->line_count, 6u);
  auto* lines = static_cast<coff_line_entry*>(text->line_numbers);
  ASSERT_EQ(lines[0].line, 0u);
  EXPECT_STREQ(lines[0].function->symbol.name, "f") << "the function at 0x10 comes first";
  EXPECT_STREQ(lines[3].function->symbol.name, "g");
  // Lines in a record count from 1: offset 0x16 falls under {0x14, 2}, so the line is 10 + 2 - 1 =
  // 11. Before the first record, as at 0x12, it is the function's first line. 0x140 is 0x100 past
  // g and still belongs to it; 0x150 does not.
  struct {
    uint64_t offset;
    const char* function;
    unsigned line;
  } cases[] = {
      {0x12, "f", 10}, {0x16, "f", 11}, {0x30, "f", 13}, {0x44, "g", 20}, {0x4c, "g", 21},
      {0x58, "g", 22}, {0x140, "g", 22}, {0x150, nullptr, 0},  // far past the last function's start
      {0x20, "f", 13},                       // a lower offset after the cache moved on
  };
  for (const auto& c : cases) {
    const char *file = nullptr, *function = nullptr;
    // The odd start value shows that the line is written even when no function is found; it must
    // then be 0.
    unsigned line = 99;
    // The lookup succeeds in all rows, because the file name is known even where the function is
    // not.
    ASSERT_TRUE(f->target->nearest_source_line(f, table.data(), text, c.offset, &file, &function, &line, nullptr));
    EXPECT_STREQ(file, "lines.c") << c.offset;
    if (c.function == nullptr) {
      EXPECT_EQ(function, nullptr) << c.offset;
    } else {
      EXPECT_STREQ(function, c.function) << c.offset;
    }
    EXPECT_EQ(line, c.line) << std::hex << c.offset;
  }
}

TEST_F(Coff, BadLineNumberEntries) {
  // A function-start entry naming an aux entry, one past the table, and a count larger than the section.
  for (uint32_t index : {1u, 5000u}) {
    builder b = lines_object();
    b.sections[0].lines[0].address = index;
    messages.clear();
    kov_file* f = open(b.build());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->target->symbol_table_bound(f), -1) << index;
    EXPECT_TRUE(reported("illegal symbol index 0x" + (index == 1 ? std::string("1") : std::string("1388"))));
  }
  builder b = lines_object();
  // Six line records against four bytes of code cannot be right, as each record needs at least a
  // byte of its own.
  b.sections[0].data.resize(4);
  messages.clear();
  kov_file* f = open(b.build());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->target->symbol_table_bound(f), -1);
  EXPECT_TRUE(reported("line number count (0x6) exceeds section size (0x4)"));
}

TEST_F(Coff, SourceLinesFromDwarf) {
  if (!kovtest::tool_exists("clang")) GTEST_SKIP() << "clang is not installed";
  std::string c = dir_.file("d.c"), o = dir_.file("d.o");
  kovtest::write_file(c, std::string("int value;\nint helper(int x) {\n  return x + value;\n}\n"));
  // The Windows target would normally get CodeView debug data; -gdwarf asks for DWARF so that the
  // DWARF lookup is the one that answers.
  ASSERT_TRUE(kovtest::run("clang --target=x86_64-pc-windows-msvc -gdwarf -O1 -c " + c + " -o " + o));
  kov_file* f = open(kovtest::read_file(o));
  ASSERT_NE(f, nullptr);
  std::vector<kov_symbol*> table = symbols(f);
  kov_symbol* helper = find_symbol(table, "helper");
  ASSERT_NE(helper, nullptr);
  const char *file = nullptr, *function = nullptr;
  unsigned line = 0;
  ASSERT_TRUE(f->target->nearest_source_line(f, table.data(), helper->section, helper->value, &file, &function,
                                             &line, nullptr));
  // The compiler may record a full path, so the name only has to contain d.c.
  EXPECT_NE(std::string(file != nullptr ? file : "").find("d.c"), std::string::npos);
  EXPECT_STREQ(function, "helper");
  // The start of the function may be put down to its opening line or to the first statement,
  // depending on the compiler.
  EXPECT_TRUE(line == 2 || line == 3) << line;
}

// ---------------------------------------------------------------------------------------------------------------
// Relocations and howtos

TEST_F(Coff, HowtoLookups) {
  kov_file* x64 = open(small_object().build());
  kov_file* pe32 = open(small_object(COFF_MACHINE_I386).build(), "pe-i386");
  kov_file* plain = open(small_object(COFF_MACHINE_I386).build(), "coff-i386");
  ASSERT_TRUE(x64 != nullptr && pe32 != nullptr && plain != nullptr);
  EXPECT_EQ(x64->target->howto_for_name(x64, "rel32"), nullptr);  // no row named so
  // The row itself is named in capitals, so finding it in lower case shows that names are compared
  // without regard to case.
  ASSERT_NE(x64->target->howto_for_name(x64, "image_rel_amd64_rel32"), nullptr);
  EXPECT_EQ(x64->target->howto_for_name(x64, "image_rel_amd64_rel32")->type, 4u);
  EXPECT_EQ(pe32->target->howto_for_name(pe32, "dir32")->type, 6u);
  EXPECT_EQ(plain->target->howto_for_name(plain, "dir32")->type, 6u);
  EXPECT_EQ(x64->target->howto_for_code(x64, KOV_RELOC_32_SECREL)->type, 11u);
  EXPECT_EQ(pe32->target->howto_for_code(pe32, KOV_RELOC_32_SECREL)->type, 11u);
  // Section-relative relocations exist in the PE targets; plain COFF has no row for the code and
  // answers null.
  EXPECT_EQ(plain->target->howto_for_code(plain, KOV_RELOC_32_SECREL), nullptr);
  EXPECT_EQ(x64->target->howto_for_code(x64, KOV_RELOC_RVA)->type, 3u);
  EXPECT_EQ(pe32->target->howto_for_code(pe32, KOV_RELOC_32_PCREL)->type, 20u);
  // An absolute 64-bit address changes when the image is loaded elsewhere and needs a base
  // relocation. Image-relative and pc-relative values do not.
  EXPECT_TRUE(coff_amd64_base_reloc_test(coff_amd64_howto_row(1)));
  EXPECT_FALSE(coff_amd64_base_reloc_test(coff_amd64_howto_row(3)));
  EXPECT_FALSE(coff_amd64_base_reloc_test(coff_amd64_howto_row(4)));
  EXPECT_FALSE(coff_i386_base_reloc_test(coff_i386_howto_row(7, true)));
}

TEST_F(Coff, HowtoForTypeAndSecrelSections) {
  kov_file* f = open(small_object().build());
  ASSERT_NE(f, nullptr);
  kov_section* text = f->first_section;
  // The section address is set by hand because it enters the addend of a pc-relative relocation,
  // and an object's own is 0.
  text->vma = 0x1000;
  coff_internal_reloc r{0, 0, 7};  // REL32_3
  coff_internal_symbol x{};
  x.section_number = 1;
  x.value = 0x20;
  int64_t addend = 0;
  const kov_howto* h = coff_amd64_howto_for_type(f, text, &r, nullptr, &x, &addend);
  ASSERT_NE(h, nullptr);
  // Types 5 to 9 of x86-64 differ from 4 by the number of bytes between the field and the next
  // instruction. Type 7 is turned into 4 and its distance of 3 moves into the addend.
  EXPECT_EQ(r.type, 4u);
  // The sum is -3 for the distance, 0x1000 for the section, -4 for the width of the field and
  // -0x20 for the symbol's value: 0xfd9.
  EXPECT_EQ(addend, -3 + 0x1000 - 4 - 0x20);
  // A SECREL against a section number the file does not have fails instead of walking off the section list.
  coff_internal_reloc secrel{0, 0, 11};
  x.section_number = 9;
  EXPECT_EQ(coff_amd64_howto_for_type(f, text, &secrel, nullptr, &x, &addend), nullptr);
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  // With a section number that exists the same relocation is accepted, so the failure above came
  // from the number alone.
  x.section_number = 1;
  EXPECT_NE(coff_amd64_howto_for_type(f, text, &secrel, nullptr, &x, &addend), nullptr);
  // 21 has no row in the table, and the function returns null for it as well.
  coff_internal_reloc high{0, 0, 21};
  EXPECT_EQ(coff_amd64_howto_for_type(f, text, &high, nullptr, &x, &addend), nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Import members

struct member_case {
  const char* label;
  uint16_t machine;
  const char* symbol;
  const char* dll;
  // The import type is 0 for code and 1 for data; the name type is 0 for an ordinal, 1 for the
  // full name, 2 for a name without its prefix and 3 for an undecorated one.
  unsigned import_type, name_type;
  // For an import by name this value is the hint stored in front of the name and not the number
  // imported.
  uint16_t ordinal;
  const char* vector;
  std::vector<std::string> sections;
  std::vector<std::string> symbols;
  const char* hint_name;  // the import name in .idata$6, or null
};

TEST_F(Coff, ImportMembers) {
  // Name type 2 drops the '?' of ?x but keeps the underscore of _x, since x86-64 names have no
  // underscore prefix. Type 3 turns _f@8 into f. The descriptor symbol takes the DLL name up to
  // its last dot, so a.b.dll gives a.b and an empty name gives an empty ending.
  const member_case cases[] = {
      {"data by name", 0x8664, "foo", "bar.dll", 1, 1, 0, "pei-x86-64",
       {".idata$4", ".idata$5", ".idata$6"}, {".idata$4", ".idata$5", ".idata$6", "__imp_foo", "__IMPORT_DESCRIPTOR_bar"},
       "foo"},
      {"code by ordinal", 0x8664, "f", "k.dll", 0, 0, 5, "pei-x86-64", {".idata$4", ".idata$5", ".text"},
       {".idata$4", ".idata$5", "__imp_f", ".text", "f", "__IMPORT_DESCRIPTOR_k"}, nullptr},
      {"no prefix", 0x8664, "?x", "a.b.dll", 1, 2, 3, "pei-x86-64", {".idata$4", ".idata$5", ".idata$6"},
       {".idata$4", ".idata$5", ".idata$6", "__imp_?x", "__IMPORT_DESCRIPTOR_a.b"}, "x"},
      {"underscore kept", 0x8664, "_x", "nodot", 1, 2, 3, "pei-x86-64", {".idata$4", ".idata$5", ".idata$6"},
       {".idata$4", ".idata$5", ".idata$6", "__imp__x", "__IMPORT_DESCRIPTOR_nodot"}, "_x"},
      {"undecorated", 0x14c, "_f@8", "", 0, 3, 1, "pei-i386", {".idata$4", ".idata$5", ".idata$6", ".text"},
       {".idata$4", ".idata$5", ".idata$6", "__imp__f@8", ".text", "_f@8", "__IMPORT_DESCRIPTOR_"}, "f"},
  };
  for (const member_case& c : cases) {
    kov_file* f = open(cofftest::import_member(c.machine, c.symbol, c.dll, c.import_type, c.name_type, c.ordinal));
    ASSERT_NE(f, nullptr) << c.label;
    EXPECT_STREQ(f->target->name, c.vector) << c.label;
    std::vector<std::string> sections, names;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) sections.emplace_back(s->name);
    // The vectors are compared whole, so the order of sections and symbols counts too, not just
    // their presence.
    EXPECT_EQ(sections, c.sections) << c.label;
    std::vector<kov_symbol*> table = symbols(f);
    for (kov_symbol* s : table)
      if (s != nullptr) names.emplace_back(s->name);
    EXPECT_EQ(names, c.symbols) << c.label;
    kov_section* hint = kov_find_section_by_name(f, ".idata$6");
    if (c.hint_name != nullptr) {
      ASSERT_NE(hint, nullptr);
      // The size follows from the full symbol and not from the shortened name: for _f@8 it is 4 +
      // 4 = 8, although f is what is stored.
      EXPECT_EQ(hint->size, std::strlen(c.symbol) + 4);
      std::vector<uint8_t> contents(hint->size);
      ASSERT_TRUE(kov_read_section_contents(f, hint, contents.data(), 0, contents.size()));
      // The first two bytes are the hint and the name starts behind them.
      EXPECT_EQ(contents[0], c.ordinal);
      EXPECT_STREQ(reinterpret_cast<const char*>(&contents[2]), c.hint_name) << c.label;
    } else {
      // An import by ordinal has no .idata$6. The first section is .idata$4, whose 64-bit entry
      // holds the ordinal itself, so there is no name for a relocation to point at.
      kov_section* lookup = f->first_section;
      std::vector<uint8_t> entry(lookup->size);
      ASSERT_TRUE(kov_read_section_contents(f, lookup, entry.data(), 0, entry.size()));
      EXPECT_EQ(kov_load_le32(entry.data()), c.ordinal);
      EXPECT_EQ(kov_load_le32(entry.data() + 4), 0x80000000u) << "bit 63 marks an ordinal";
      EXPECT_EQ(lookup->reloc_count, 0u);
    }
    // Code imports alone have a .text section: a jump through the import address. Its operand
    // starts after the two opcode bytes, which is why the relocation is at 2 and names the __imp_
    // symbol.
    if (kov_section* text = kov_find_section_by_name(f, ".text"); text != nullptr) {
      std::vector<kov_reloc_entry*> relocs(2);
      ASSERT_EQ(f->target->read_relocs(f, text, relocs.data(), table.data()), 1);
      EXPECT_EQ(relocs[0]->address, 2u);
      EXPECT_STREQ((*relocs[0]->symbol)->name, ("__imp_" + std::string(c.symbol)).c_str());
      EXPECT_EQ(find_symbol(table, c.symbol)->flags, 0x40au);
    }
  }
}

TEST_F(Coff, ImportMemberErrors) {
  // A member of the other PE family is refused without a word: the other family's vector reads it, and format
  // detection tries this one on it too.
  struct {
    const char* label;
    bytes member;
    const kov_target_vector* vector;
    kov_error_code error;
    const char* message;  // null: nothing reported
  } cases[] = {
      {"other processor", cofftest::import_member(0x1c0, "f", "d.dll", 0, 1), &kov_vec_pei_x86_64,
       KOV_ERR_WRONG_FORMAT, "recognised but unhandled machine type (0x1c0)"},
      {"i386 member, x86-64 vector", cofftest::import_member(0x14c, "f", "d.dll", 0, 1), &kov_vec_pei_x86_64,
       KOV_ERR_WRONG_FORMAT, nullptr},
      {"x86-64 member, i386 vector", cofftest::import_member(0x8664, "f", "d.dll", 0, 1), &kov_vec_pei_i386,
       KOV_ERR_WRONG_FORMAT, nullptr},
      {"unknown machine", cofftest::import_member(0x1234, "f", "d.dll", 0, 1), &kov_vec_pei_x86_64,
       KOV_ERR_MALFORMED_ARCHIVE, "unrecognised machine type (0x1234)"},
      {"constant import", cofftest::import_member(0x8664, "f", "d.dll", 2, 1), &kov_vec_pei_x86_64, KOV_ERR_NONE,
       "unhandled import type; 2"},
      {"name type 4", cofftest::import_member(0x8664, "f", "d.dll", 0, 4), &kov_vec_pei_x86_64, KOV_ERR_NONE,
       "unrecognized import name type; 4"},
  };
  // The rows use probes and not open, as detection would pass a refused member on to the other
  // vectors and hide the error.
  for (auto& c : cases) {
    messages.clear();
    EXPECT_FALSE(probes(c.member, c.vector)) << c.label;
    // In two rows the expected error is KOV_ERR_NONE: the probe fails and reports a message but
    // sets no error code, and probes cleared the old one.
    EXPECT_EQ(error_, c.error) << c.label;
    if (c.message != nullptr) EXPECT_TRUE(reported(c.message)) << c.label;
    else EXPECT_TRUE(messages.empty()) << c.label << ": " << (messages.empty() ? "" : messages[0]);
  }
  bytes no_nul = cofftest::import_member(0x8664, "f", "d.dll", 0, 1);
  // The last byte is the terminator of the DLL name, the second of the two strings behind the
  // header.
  no_nul.back() = 'x';
  messages.clear();
  EXPECT_FALSE(probes(no_nul, &kov_vec_pei_x86_64));
  EXPECT_EQ(error_, KOV_ERR_MALFORMED_ARCHIVE);
  EXPECT_TRUE(reported("string not null terminated in ILF object file"));
  bytes zero = cofftest::import_member(0x8664, "f", "d.dll", 0, 1);
  // Offset 12 of the import header is the size of the data after it.
  cofftest::put32(zero, 12, 0);
  messages.clear();
  EXPECT_FALSE(probes(zero, &kov_vec_pei_x86_64));
  EXPECT_EQ(error_, KOV_ERR_MALFORMED_ARCHIVE);
  EXPECT_TRUE(reported("size field is zero"));
  bytes past = cofftest::import_member(0x8664, "f", "d.dll", 0, 1);
  // The size is now larger than the member, which counts as truncation and not as a malformed
  // archive.
  cofftest::put32(past, 12, 0x100000);
  EXPECT_FALSE(probes(past, &kov_vec_pei_x86_64));
  EXPECT_EQ(error_, KOV_ERR_TRUNCATED);
  EXPECT_FALSE(probes(cofftest::import_member(0x8664, "f", "d.dll", 0, 0, 0), &kov_vec_pei_x86_64)) << "ordinal 0";
  // Version 1 is not an import member, and then not an image either.
  bytes version = cofftest::import_member(0x8664, "f", "d.dll", 0, 1);
  // Offset 4 is the version, which is 0 for an import member.
  cofftest::put16(version, 4, 1);
  EXPECT_FALSE(probes(version, &kov_vec_pei_x86_64));
  EXPECT_EQ(error_, KOV_ERR_WRONG_FORMAT);
}

TEST_F(Coff, ImportMemberThatDoesNotFitFails) {
  // The builder checks every name and section against the room it computed: shrunk room fails the member (and
  // the sanitizer build would catch a write past the block).
  pe_ILF_room_shrink = 12;
  messages.clear();
  bool built = probes(cofftest::import_member(0x8664, "a_long_symbol_name", "d.dll", 0, 1), &kov_vec_pei_x86_64);
  // The variable is shared by the whole process, so it is reset before any expectation.
  pe_ILF_room_shrink = 0;
  EXPECT_FALSE(built);
  EXPECT_EQ(error_, KOV_ERR_BAD_VALUE);
  EXPECT_TRUE(reported("assertion fail") || reported("peicode")) << "the overflow is reported";
  // The same member is read with the full room, which shows that the shrinking caused the failure.
  EXPECT_TRUE(probes(cofftest::import_member(0x8664, "a_long_symbol_name", "d.dll", 0, 1), &kov_vec_pei_x86_64));
}

TEST_F(Coff, ImportMembersInAnArchive) {
  if (!kovtest::tool_exists("llvm-dlltool")) GTEST_SKIP() << "llvm-dlltool is not installed";
  std::string def = dir_.file("x.def"), lib = dir_.file("x.lib");
  // one is a function and two is data, so the library gets both kinds of import member.
  kovtest::write_file(def, std::string("LIBRARY x.dll\nEXPORTS\n  one\n  two DATA\n"));
  ASSERT_TRUE(kovtest::run("llvm-dlltool -m i386:x86-64 -d " + def + " -l " + lib));
  // The library is recognised as an archive; its members are recognised one by one in the loop.
  kov_file* a = open(kovtest::read_file(lib), nullptr, KOV_FORMAT_ARCHIVE);
  ASSERT_NE(a, nullptr);
  std::vector<std::string> imports;
  // A null member asks for the first; after that each call continues from the one before.
  for (kov_file* m = kov_archive_next_member(a, nullptr); m != nullptr; m = kov_archive_next_member(a, m)) {
    // The archive also holds ordinary objects, such as those for the import descriptor. They are
    // recognised by other vectors and passed over.
    if (!kov_recognize_format(m, KOV_FORMAT_OBJECT) || std::strcmp(m->target->name, "pei-x86-64") != 0) continue;
    std::vector<kov_symbol*> table = symbols(m);
    for (kov_symbol* s : table)
      if (s != nullptr && std::strncmp(s->name, "__imp_", 6) == 0) imports.emplace_back(s->name);
  }
  // The list keeps archive order and would also show an import that appears twice.
  EXPECT_EQ(imports, (std::vector<std::string>{"__imp_one", "__imp_two"}));
}

// ---------------------------------------------------------------------------------------------------------------
// PE images, header records and the debug directory

// A PE32+ image with one data section holding a debug directory of the given size and a CodeView record.
builder debug_image(uint32_t directory_size, unsigned entries) {
  builder b;
  b.image = true;
  bytes data(0x200, 0);
  for (unsigned i = 0; i < entries; ++i) {
    // Entries are 28 bytes. Type, size and RVA are filled in here; the file position at offset 24
    // stays 0 until place_codeview sets it, because it is known only once the image is laid out.
    size_t e = 28 * i;
    cofftest::put32(data, e + 12, i == 0 ? 2 : 17);
    cofftest::put32(data, e + 16, 0x30);
    cofftest::put32(data, e + 20, 0x1100);
  }
  b.sections.push_back({".rdata", data, 0x40000040, {}, {}, 0x200, 0x1000, false});
  // The directory's size is independent of the number of entries, so a test can make the two
  // disagree.
  b.directories[6] = {0x1000, directory_size};
  return b;
}

void place_codeview(builder& b, bytes& image) {
  // RVA 0x1100 is 0x100 into the section, and the file position must name the same bytes. data_at
  // is valid after the build, so this must be called on the finished image.
  size_t record = b.data_at[0] + 0x100;
  cofftest::put32(image, b.data_at[0] + 24, record);  // the first entry's file pointer
  const uint8_t rsds[] = {'R', 'S', 'D', 'S', 0x76, 0xa4, 0x12, 0x92, 0xe8, 0x8f, 0xd4, 0x64,
                          0x4c, 0x4c, 0x44, 0x20, 0x50, 0x44, 0x42, 0x2e, 1, 0, 0, 0, 'x', 0};
  std::memcpy(&image[record], rsds, sizeof rsds);
}

TEST_F(Coff, ImageBuildIdAndDebugDirectoryDump) {
  // 56 bytes are exactly two entries: one CodeView, and one of a type the dump has no name for.
  builder b = debug_image(56, 2);
  bytes image = b.build();
  place_codeview(b, image);
  kov_file* f = open(image);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->target->name, "pei-x86-64");
  ASSERT_NE(f->build_id, nullptr);
  std::string id;
  // The first three fields of the identifier are stored little-endian and turned round for
  // display: 76 a4 12 92 becomes 9212a476 and e8 8f becomes 8fe8. The last eight bytes keep their
  // order.
  for (uint64_t i = 0; i < f->build_id->size; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", f->build_id->data[i]);
    id += hex;
  }
  EXPECT_EQ(id, "9212a4768fe864d44c4c44205044422e");
  char* text = nullptr;
  size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  pe_dump_debug_directory(f, out);
  // open_memstream sets text and length when the stream is flushed or closed, so the string is
  // built after this. The buffer belongs to the caller and is freed once copied.
  std::fclose(out);
  std::string dump(text, length);
  std::free(text);
  // The address is the image base plus 0x1000 cut to its low 32 bits, so 0x140001000 appears as
  // 0x40001000.
  EXPECT_NE(dump.find("There is a debug directory in .rdata at 0x40001000"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  2        CodeView 00000030 00001100"), std::string::npos) << dump;
  EXPECT_NE(dump.find(" 17         Unknown"), std::string::npos) << dump;
  EXPECT_NE(dump.find("(format RSDS signature 9212a4768fe864d44c4c44205044422e age 1)"), std::string::npos) << dump;
  // 30 bytes: one entry and the note that the size is not a multiple of the entry size.
  builder odd = debug_image(30, 1);
  // The file position in this entry is still 0; the test looks at the note about the size and not
  // at a CodeView record.
  kov_file* g = open(odd.build());
  ASSERT_NE(g, nullptr);
  out = open_memstream(&text, &length);
  pe_dump_debug_directory(g, out);
  std::fclose(out);
  dump.assign(text, length);
  std::free(text);
  EXPECT_NE(dump.find("not a multiple of the debug directory entry size"), std::string::npos) << dump;
  // A directory that runs past its section is reported, and the image is still read.
  builder past = debug_image(0x400, 1);
  messages.clear();
  // The directory claims 0x400 bytes in a section of 0x200. That costs the build identifier, not
  // the image.
  EXPECT_NE(open(past.build()), nullptr);
  EXPECT_TRUE(reported("debug data ends beyond end of debug directory"));
}

TEST_F(Coff, ImageHeaderRules) {
  // More than 16 data directories fail the image; a directory with size 0 reads address 0.
  builder many = debug_image(56, 2);
  // The count in the optional header is one above the 16 directories the format defines.
  many.rva_count = 17;
  EXPECT_FALSE(probes(many.build(), &kov_vec_pei_x86_64));
  EXPECT_EQ(error_, KOV_ERR_BAD_VALUE);
  EXPECT_TRUE(reported("invalid number of data-directory entries: 17"));
  builder zero = debug_image(56, 2);
  // An address without a size describes nothing, so the reader drops the 0x5000.
  zero.directories[3] = {0x5000, 0};
  kov_file* f = open(zero.build());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pe_data(f)->pe_header.data_directory[3].virtual_address, 0u);
  // The i386 image base added to an entry point wraps at 32 bits.
  builder wrap;
  wrap.image = true;
  wrap.machine = COFF_MACHINE_I386;
  // 0xffff0000 + 0x20000 is 0x100010000, which keeps 0x10000 in 32 bits. The section at 0x1000
  // still fits, at 0xffff1000.
  wrap.image_base = 0xffff0000;
  wrap.entry = 0x20000;
  wrap.sections.push_back({".text", {0xc3}, 0x60000020, {}, {}, 1, 0x1000, false});
  kov_file* g = open(wrap.build());
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->target->name, "pei-i386");
  EXPECT_EQ(g->start_address, 0x10000u);
  EXPECT_EQ(g->first_section->vma, 0xffff1000u);
  // An "MZ" header whose new-header offset lies past the end.
  bytes mz(128, 0);
  cofftest::put16(mz, 0, 0x5a4d);
  // Offset 60 of the DOS header holds the position of the PE header, here far outside the 128
  // bytes.
  cofftest::put32(mz, 60, 0x10000);
  EXPECT_FALSE(probes(mz, &kov_vec_pei_x86_64));
  EXPECT_EQ(error_, KOV_ERR_WRONG_FORMAT);
}

TEST_F(Coff, CodeViewRecords) {
  // An RSDS record is 4 bytes of tag, 16 of identifier and 4 of age; NB10 has 16 bytes in all.
  // Both need at least one byte more for the file name, hence the limits at 25 and 17.
  struct {
    const char* label;
    bytes record;
    uint64_t length;
    bool read;
    unsigned signature_length;
  } cases[] = {
      {"RSDS 24 bytes", bytes{'R', 'S', 'D', 'S'}, 24, false, 0},
      {"RSDS 25 bytes", bytes{'R', 'S', 'D', 'S'}, 25, true, 16},
      {"NB10 17 bytes", bytes{'N', 'B', '1', '0'}, 17, true, 4},
      {"RSDS 300 bytes", bytes{'R', 'S', 'D', 'S'}, 300, true, 16},
      {"other", bytes{'X', 'Y', 'Z', 'W'}, 40, false, 0},
  };
  for (auto& c : cases) {
    bytes file = c.record;
    // The file is longer than any length passed in, so the length given decides and not the end of
    // the file.
    file.resize(400, 0);
    // Each byte equals its own offset, which makes a change of order visible. Byte 20 is the low
    // byte of the age.
    for (size_t i = 4; i < 20; ++i) file[i] = static_cast<uint8_t>(i);
    file[20] = 7;
    std::string path = dir_.file("cv");
    kovtest::write_file(path, file);
    kov_file* f = kov_open_for_reading(path.c_str(), "pei-x86-64");
    pe_codeview_info info{};
    pe_codeview_info* got = pe_load_codeview_at(f, 0, c.length, &info);
    EXPECT_EQ(got != nullptr, c.read) << c.label;
    if (got != nullptr) {
      EXPECT_EQ(info.signature_length, c.signature_length) << c.label;
      if (c.signature_length == 16) {
        EXPECT_EQ(info.age, 7u);
        EXPECT_EQ(info.signature[0], 7);  // the GUID's first field reversed
        // The bytes at 4 to 7 come out as 7, 6, 5, 4.
        EXPECT_EQ(info.signature[3], 4);
      }
    }
    kov_close_file(f);
  }
  // Through the seeking reader a length of 16 is refused.
  bytes nb10{'N', 'B', '1', '0'};
  nb10.resize(40, 0);
  kovtest::write_file(dir_.file("nb"), nb10);
  kov_file* f = kov_open_for_reading(dir_.file("nb").c_str(), "pei-x86-64");
  pe_codeview_info info{};
  // 16 bytes are the bare NB10 record without room for a file name.
  EXPECT_EQ(pe_load_codeview_at(f, 0, 16, &info), nullptr);
  kov_close_file(f);
}

TEST_F(Coff, CodeViewWriteRoundTrip) {
  std::string path = dir_.file("rsds");
  bytes record{'R', 'S', 'D', 'S'};
  for (uint8_t i = 0; i < 16; ++i) record.push_back(static_cast<uint8_t>(0x10 + i));
  // The age is 3 and the file name is pdb; the name is there to show that it is not written back.
  record.insert(record.end(), {3, 0, 0, 0, 'p', 'd', 'b', 0});
  kovtest::write_file(path, record);
  kov_file* in = kov_open_for_reading(path.c_str(), "pei-x86-64");
  pe_codeview_info info{};
  ASSERT_NE(pe_load_codeview_at(in, 0, record.size(), &info), nullptr);
  kov_close_file(in);
  std::string out_path = dir_.file("out");
  kov_file* out = kov_open_for_writing(out_path.c_str(), "pei-x86-64");
  ASSERT_NE(out, nullptr);
  // 25 is the 24 bytes of the fixed part and a single zero for an empty file name.
  EXPECT_EQ(pe_emit_codeview_rsds(out, 0, &info), 25u);
  // A normal close would go on to write the image. This one leaves the file with just the bytes of
  // the record.
  kov_close_without_writing(out);
  bytes written = kovtest::read_file(out_path);
  // The identifier was turned round on reading, so equality with the original bytes shows that the
  // writer turns it back.
  bytes expected(record.begin(), record.begin() + 24);
  expected.push_back(0);
  EXPECT_EQ(written, expected);
}

TEST_F(Coff, RecordConversions) {
  kov_file* f = open(small_object().build());
  ASSERT_NE(f, nullptr);
  // A 20-byte big-object aux entry for a section keeps bytes 16 to 19 zero; an ELF header read as a big object
  // has the wrong signature.
  coff_internal_aux_entry aux{};
  aux.section.length = 0x1234;
  aux.section.associated = 3;
  aux.section.selection = 5;
  uint8_t ext[20];
  // A fill other than zero makes bytes that the writer leaves alone visible.
  std::memset(ext, 0xee, sizeof ext);
  EXPECT_EQ(coff_bigobj_aux_out(f, &aux, 0, C_STAT, 0, 1, ext), 20u);
  EXPECT_EQ(ext[16] | ext[17] | ext[18] | ext[19], 0);
  coff_internal_aux_entry back{};
  coff_bigobj_aux_in(f, ext, 0, C_STAT, 0, 1, &back);
  EXPECT_EQ(back.section.length, 0x1234u);
  EXPECT_EQ(back.section.selection, 5);
  // Bytes 2 and 3 are 'L' and 'F' where a big object has 0xffff. The reader marks the mismatch
  // with an impossible optional header size of 0xffff and still takes the machine from offset 6.
  uint8_t elf[56] = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
  coff_internal_file_header h{};
  coff_bigobj_file_header_in(f, elf, &h);
  EXPECT_EQ(h.optional_header_size, 0xffff);
  EXPECT_EQ(h.machine, 0x0001);
  // Section number 0xfffe reads as -2 in the 18-byte form.
  uint8_t sym[18] = {'x'};
  // Bytes 12 and 13 are the section number, which is signed: 0xfffe is the debugging section, -2.
  sym[12] = 0xfe;
  sym[13] = 0xff;
  coff_internal_symbol s{};
  coff_symbol_in(f, sym, &s);
  EXPECT_EQ(s.section_number, -2);
  // A plain file header whose count has no table: coff-i386 keeps the count, PE reads none and no locals.
  uint8_t fh[20] = {0x4c, 0x01};
  // The symbol count is 5 while the table's position at offset 8 stays 0. The two readers must
  // disagree on it: PE drops the count and sets the flag for stripped local symbols.
  fh[12] = 5;
  coff_internal_file_header plain{}, pe{};
  coff_file_header_in(f, fh, &plain);
  pe_object_file_header_in(f, fh, &pe);
  EXPECT_EQ(plain.symbol_count, 5u);
  EXPECT_EQ(pe.symbol_count, 0u);
  EXPECT_EQ(pe.flags & COFF_F_LSYMS, COFF_F_LSYMS);
}

TEST_F(Coff, SectionHeaderOutRules) {
  kov_file* object = open(small_object().build());
  builder img = debug_image(56, 2);
  kov_file* image = open(img.build());
  ASSERT_TRUE(object != nullptr && image != nullptr);
  coff_internal_section_header bss{};
  std::memcpy(bss.name, ".bss", 4);
  bss.size = 0x300;
  bss.physical_address = 0x200;
  bss.flags = 0xc0000080;
  // In memory the section address includes the image base. The writer takes it off again, so the
  // file gets 0x2000.
  bss.virtual_address = pe_data(image)->pe_header.image_base + 0x2000;
  uint8_t ext[40];
  // The writer takes a pointer that is not const, so each call is given a fresh copy.
  coff_internal_section_header copy = bss;
  ASSERT_EQ(pe_section_header_out(image, &copy, ext), 40u);
  EXPECT_EQ(kov_load_le32(ext + 8), 0x300u);  // virtual size
  EXPECT_EQ(kov_load_le32(ext + 16), 0u);     // no raw data
  EXPECT_EQ(kov_load_le32(ext + 12), 0x2000u);
  copy = bss;
  copy.virtual_address = 0;
  // In an object the same uninitialised section keeps its size in the raw-size field and has
  // virtual size 0, the reverse of the image.
  ASSERT_EQ(pe_section_header_out(object, &copy, ext), 40u);
  EXPECT_EQ(kov_load_le32(ext + 8), 0u);
  EXPECT_EQ(kov_load_le32(ext + 16), 0x300u);
  // 0x10000 relocations write 0xffff and the overflow flag; ".texts" is not ".text".
  coff_internal_section_header many{};
  std::memcpy(many.name, ".texts", 6);
  many.reloc_count = 0x10000;
  many.flags = 0x80000020;
  ASSERT_EQ(pe_section_header_out(object, &many, ext), 40u);
  EXPECT_EQ(kov_load_le16(ext + 32), 0xffffu);
  // 0x80000020 with the overflow bit 0x01000000 added. The write bit at the top stays as given.
  EXPECT_EQ(kov_load_le32(ext + 36), 0x81000020u);
  coff_internal_section_header plain{};
  plain.reloc_count = 0x10000;
  // Plain COFF has no overflow flag, so a count that does not fit 16 bits fails the write with a
  // length of 0. 0xffff is the largest count that passes.
  EXPECT_EQ(coff_section_header_out(object, &plain, ext), 0u);
  EXPECT_EQ(kov_last_error(), KOV_ERR_TRUNCATED);
  plain.reloc_count = 0xffff;
  EXPECT_EQ(coff_section_header_out(object, &plain, ext), 40u);
}

TEST_F(Coff, SectionSymbolOfAMissingSectionMakesOne) {
  builder b = small_object();
  b.symbols.push_back({".idata$x", 0, 0, 0, C_SECTION, {}});
  b.symbols.push_back({".idata$y", 0, 0, 0, C_SECTION, {}});
  kov_file* f = open(b.build());
  ASSERT_NE(f, nullptr);
  // The missing sections are made while the symbols are read, so the lookups have to come after
  // this call.
  std::vector<kov_symbol*> table = symbols(f);
  ASSERT_FALSE(table.empty());
  kov_section* x = kov_find_section_by_name(f, ".idata$x");
  kov_section* y = kov_find_section_by_name(f, ".idata$y");
  ASSERT_TRUE(x != nullptr && y != nullptr);
  // New sections are numbered after the existing .text, which is 1, in the order of their symbols.
  EXPECT_EQ(x->target_index, 2);
  EXPECT_EQ(y->target_index, 3);
  EXPECT_EQ(find_symbol(table, ".idata$x")->section, x);
}

// The section made for a section symbol stays when a later symbol's aux entries run past the table's end: the
// failed reading gives up its table, never the section or its name, which the file's later allocations would
// otherwise take over.
TEST_F(Coff, SectionMadeBeforeABrokenSymbolTableStays) {
  builder b = small_object();
  b.symbols.push_back({".idata$x", 0, 0, 0, C_SECTION, {}});
  b.symbols.push_back({"last", 0, 1, 0, C_EXT, {}});
  bytes object = b.build();
  object[b.symbol_table_at + 18 * (b.symbol_entries() - 1) + 17] = 3;  // three aux entries where none follow
  kov_file* f = open(object);
  ASSERT_NE(f, nullptr);
  // The second round checks that a failed read can be repeated and finds the section already made,
  // instead of adding another.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_TRUE(symbols(f).empty()) << attempt;
    // This takes memory from the file's pool and fills it with a visible letter. If the failed
    // read had released the section or its name, the text would land on them.
    std::memset(kov_pool_alloc(f, 256), 'Z', 256);
    kov_section* x = kov_find_section_by_name(f, ".idata$x");
    ASSERT_NE(x, nullptr) << attempt;
    EXPECT_STREQ(x->name, ".idata$x");
    EXPECT_EQ(x->target_index, 2);
  }
}

TEST_F(Coff, LinkOnceKeys) {
  // The table of kept sections is shared by the process. It must exist before the first check, and
  // is freed at the end so that no later test finds this key.
  ASSERT_TRUE(kov_kept_group_table_init());
  builder b;
  b.sections.push_back({".zul.linkonce.t.key", {1}, 0x60000020, {}, {}, 0, 0, false});
  // Both files come from the same builder, so their sections have the same name and contents.
  kov_file* first = open(b.build());
  kov_file* second = open(b.build());
  ASSERT_TRUE(first != nullptr && second != nullptr);
  kov_link_callbacks callbacks{};
  callbacks.report_message = ignore_message;
  kov_link_info info{};
  info.callbacks = &callbacks;
  // The first section with a key is entered in the table and kept, which is the answer false. The
  // second finds the entry and is told that it is a duplicate.
  EXPECT_FALSE(coff_link_once_check(first, first->first_section, &info));
  EXPECT_TRUE(coff_link_once_check(second, second->first_section, &info)) << "the second copy is a duplicate";
  kov_kept_group_table_free();
}

}  // namespace
