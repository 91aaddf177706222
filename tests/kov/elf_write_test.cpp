// Tests of the ELF writer: the string table builder, notes and core files written and read back, the limits of
// ELF32 outputs, program properties and object attributes, the private-header printer and small layout rules.
#include "kov/elf64-aarch64.h"
#include "kov/elf-write.h"
#include "kov/kov-link.h"
#include "tests/kov/elf-test-util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using elftest::have_tool;

// Lets a unique_ptr own a string table, so that a test stopped early by a failed ASSERT still
// destroys it.
struct strtab_deleter {
  void operator()(elf_strtab* t) const { elf_strtab_destroy(t); }
};
using strtab_ptr = std::unique_ptr<elf_strtab, strtab_deleter>;

// ------------------------------------------------------------------------------------------------------------
// String table builder

struct strtab_case {
  const char* name;
  // A string that appears here twice would hold two references under one number.
  std::vector<const char*> strings;  // added in order, one reference each
  // Each entry must also be in strings, because its number is looked up by text. A text without an
  // entry would give number 0, which belongs to the empty string.
  std::vector<const char*> dropped;  // references dropped again before finalizing
  // Length of the finalized table with its leading NUL, so an empty table has size 1 and the
  // single string "a" gives 1 + 2 = 3.
  uint64_t size;
  // Expected byte offset of a string in the finalized table. Dropped strings are left out of this
  // map, since they get no place.
  std::map<std::string, uint64_t> offsets;
};

// One instance runs per strtab_case. The name field becomes part of the test name, so it must be
// unique and hold only letters, digits and underscores.
class StrtabCases : public ::testing::TestWithParam<strtab_case> {};

// Adding a string yields a number, not an offset. Offsets exist only after finalizing, when the
// strings still referenced are laid out and the shorter ones are placed inside longer ones with
// the same end. The test therefore keeps the numbers by text and asks for the offsets last.
TEST_P(StrtabCases, SharesTailsAndPlacesStrings) {
  const strtab_case& c = GetParam();
  strtab_ptr t(elf_strtab_create());
  ASSERT_NE(t, nullptr);
  std::map<std::string, uint64_t> numbers;
  for (const char* s : c.strings) numbers[s] = elf_strtab_add_string(t.get(), s, true);
  // References must go before elf_strtab_finalize, which decides what takes room. In
  // dropped_string_takes_no_room the one reference to "gone" is dropped, and the size is 1 + 5 for
  // "keep" alone.
  for (const char* s : c.dropped) elf_strtab_unref(t.get(), numbers[s]);
  elf_strtab_finalize(t.get());
  EXPECT_EQ(elf_strtab_length(t.get()), c.size);
  for (const auto& [s, offset] : c.offsets) {
    uint64_t got = 0;
    // The offset comes back through the out parameter and the text as the return value, so a null
    // return must stop the test before got is compared.
    ASSERT_NE(elf_strtab_string_at(t.get(), numbers[s], &got), nullptr) << s;
    EXPECT_EQ(got, offset) << s;
  }
}

// Worked sizes: in nested_tails only "abcd" is stored, 1 + 5 = 6 bytes, with "bcd" starting at 2
// and "d" at 4. In long_shared_ends the two strings of 14 characters take 15 bytes each, 1 + 15 +
// 15 = 31. "twelve_chars" points two bytes into the copy at 16, which gives 18, and "welve_chars"
// one further.
INSTANTIATE_TEST_SUITE_P(
    Elf, StrtabCases,
    ::testing::Values(
        strtab_case{"empty", {}, {}, 1, {}},
        strtab_case{"one_string", {"a"}, {}, 3, {{"a", 1}}},
        strtab_case{"nested_tails", {"d", "bcd", "abcd"}, {}, 6, {{"abcd", 1}, {"bcd", 2}, {"d", 4}}},
        // Strings of equal length are never tails of one another; abc goes into the nearest longer one.
        strtab_case{"equal_lengths", {"abc", "xabc", "yabc"}, {}, 11, {{"xabc", 1}, {"yabc", 6}, {"abc", 2}}},
        strtab_case{"dropped_string_takes_no_room", {"keep", "gone"}, {"gone"}, 6, {{"keep", 1}}},
        strtab_case{"no_shared_tail", {".text", ".data"}, {}, 13, {{".text", 1}, {".data", 7}}},
        strtab_case{"tail_of_section_name", {".rela.text", ".text"}, {}, 12, {{".rela.text", 1}, {".text", 6}}},
        // Strings that end alike for more than eight characters are ordered by the rest of their ends too.
        strtab_case{"long_shared_ends",
                    {"b_twelve_chars", "twelve_chars", "a_twelve_chars", "welve_chars"},
                    {},
                    31,
                    {{"b_twelve_chars", 1}, {"a_twelve_chars", 16}, {"twelve_chars", 18}, {"welve_chars", 19}}}),
    [](const ::testing::TestParamInfo<strtab_case>& info) { return std::string(info.param.name); });

// Two adds of one text give one number with a count of 2. Each elf_strtab_offset_of call then uses
// up one reference, so two calls bring the count to 0. A writer must therefore ask for an offset
// exactly as often as it added the string. The empty string has the fixed number 0.
TEST(ElfStrtab, RepeatedStringsShareANumberAndNeedOneOffsetPerReference) {
  strtab_ptr t(elf_strtab_create());
  uint64_t a = elf_strtab_add_string(t.get(), "name", true);
  EXPECT_EQ(elf_strtab_add_string(t.get(), "name", true), a);
  EXPECT_EQ(elf_strtab_ref_count(t.get(), a), 2u);
  EXPECT_EQ(elf_strtab_add_string(t.get(), "", true), 0u);
  elf_strtab_finalize(t.get());
  EXPECT_EQ(elf_strtab_offset_of(t.get(), a), 1u);
  EXPECT_EQ(elf_strtab_offset_of(t.get(), a), 1u);
  EXPECT_EQ(elf_strtab_ref_count(t.get(), a), 0u);
}

TEST(ElfStrtab, RollbackForgetsLaterStrings) {
  strtab_ptr t(elf_strtab_create());
  elf_strtab_add_string(t.get(), "first", true);
  // The snapshot is a plain heap block released with std::free, separate from the table. It must
  // be taken before the strings that are to be forgotten.
  std::unique_ptr<elf_strtab_saved_state, decltype(&std::free)> saved(elf_strtab_snapshot(t.get()), &std::free);
  ASSERT_NE(saved, nullptr);
  elf_strtab_add_string(t.get(), "later", true);
  elf_strtab_rollback(t.get(), saved.get());
  // The count includes the empty string at number 0, so "first" alone makes 2. "later" had number
  // 2 before the rollback and gets the same number again when it is added afresh.
  EXPECT_EQ(elf_strtab_count(t.get()), 2u);
  EXPECT_EQ(elf_strtab_add_string(t.get(), "later", true), 2u);
  // A null state rolls back to the start, where only the empty string is left.
  elf_strtab_rollback(t.get(), nullptr);
  EXPECT_EQ(elf_strtab_count(t.get()), 1u);
}

// Numbers are handed out in order from 1, as 0 is the empty string. The string at index i has
// number i + 1, and number 300 is "symbol_299". All the names start alike and none is the tail of
// another.
TEST(ElfStrtab, ManyStringsGrowTheNumberTable) {
  strtab_ptr t(elf_strtab_create());
  std::vector<std::string> names;
  // The vector is filled completely before any c_str() pointer is handed out. Growing it in the
  // same loop could move the strings and leave the table with stale pointers.
  for (int i = 0; i < 300; i++) names.push_back("symbol_" + std::to_string(i));
  for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(elf_strtab_add_string(t.get(), names[i].c_str(), false), i + 1);
  elf_strtab_finalize(t.get());
  uint64_t offset = 0;
  EXPECT_STREQ(elf_strtab_string_at(t.get(), 300, &offset), "symbol_299");
}

// ------------------------------------------------------------------------------------------------------------
// Files written with the library

std::string work_dir() {
  static std::string dir = elftest::make_work_dir("write");
  return dir;
}

// Closes without the writing step, which suits inputs and outputs whose file on disk does not
// matter. A test that reads its output back holds a plain pointer instead and ends with
// kov_close_file, which finishes the file.
struct file_closer {
  void operator()(kov_file* f) const {
    if (f != nullptr) kov_close_without_writing(f);
  }
};
using file_ptr = std::unique_ptr<kov_file, file_closer>;

// Returns an open file that the caller must close, or null when either step fails. A file that
// opened but refused the format is closed here, so null never leaves one open.
kov_file* new_output(const std::string& path, const char* target, kov_file_format format) {
  kov_file* f = kov_open_for_writing(path.c_str(), target);
  if (f != nullptr && !kov_assign_format(f, format)) {
    kov_close_without_writing(f);
    return nullptr;
  }
  return f;
}

// Recognizing the format is what makes the headers and sections available to the tests, so a file
// that opens but is not of the wanted format also gives null. Asking for KOV_FORMAT_CORE on an
// object file is such a case.
file_ptr open_input(const std::string& path, kov_file_format format) {
  kov_file* f = kov_open_for_reading(path.c_str(), nullptr);
  if (f != nullptr && !kov_recognize_format(f, format)) {
    kov_close_without_writing(f);
    return nullptr;
  }
  return file_ptr(f);
}

// Gives the raw bytes, for checks that must not go through the library's reader. A file that
// cannot be opened gives an empty vector, so the size or the presence of the file must be
// established before indexing.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ElfWrite, EmptyObjectHasOnlyTheNullHeaderAndSectionNames) {
  std::string path = work_dir() + "/empty.o";
  kov_file* out = new_output(path, "elf64-littleaarch64", KOV_FORMAT_OBJECT);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->target->choose_arch_mach(out, KOV_ARCH_AARCH64, KOV_MACH_AARCH64));
  ASSERT_TRUE(kov_close_file(out));
  file_ptr in = open_input(path, KOV_FORMAT_OBJECT);
  ASSERT_NE(in, nullptr);
  // The null header at index 0 and the section names at index 1 make two headers. No symbol table
  // is written when the file has no symbols.
  EXPECT_EQ(elf_data(in.get())->header.e_shnum, 2u);
  EXPECT_EQ(elf_data(in.get())->header.e_shstrndx, 1u);
  EXPECT_EQ(elf_data(in.get())->header.e_machine, elf::EM_AARCH64);
}

// The tables go last, in this order, and a section header table follows the names at a multiple of 8.
TEST(ElfWrite, ObjectWithSymbolsEndsWithItsTables) {
  std::string path = work_dir() + "/symbols.o";
  kov_file* out = new_output(path, "elf64-littleaarch64", KOV_FORMAT_OBJECT);
  ASSERT_NE(out, nullptr);
  kov_section* text = kov_add_new_section_flags(out, ".text", KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_CODE |
                                                                   KOV_SEC_READONLY | KOV_SEC_HAS_CONTENTS);
  ASSERT_NE(text, nullptr);
  text->size = 8;
  text->alignment_power = 2;
  // Symbols come from the target of the output file, so they carry that target's own data behind
  // the generic part.
  kov_symbol* local = out->target->new_symbol(out);
  local->name = "a";
  local->section = text;
  local->flags = KOV_SYM_LOCAL;
  kov_symbol* global = out->target->new_symbol(out);
  global->name = "b";
  global->section = text;
  global->value = 4;
  global->flags = KOV_SYM_GLOBAL | KOV_SYM_FUNCTION;
  // The global is listed first on purpose: ELF wants all locals before the globals, so the writer
  // has to reorder. The list ends with a null that the count of 2 leaves out.
  kov_symbol* list[] = {global, local, nullptr};
  ASSERT_TRUE(kov_set_output_symbols(out, list, 2));
  const uint8_t code[8] = {0x1f, 0x20, 0x03, 0xd5, 0xc0, 0x03, 0x5f, 0xd6};
  // Symbols and section sizes are set before this call, because the first write of contents fixes
  // the layout of the file.
  ASSERT_TRUE(kov_write_section_contents(out, text, code, 0, 8));
  ASSERT_TRUE(kov_close_file(out));

  file_ptr in = open_input(path, KOV_FORMAT_OBJECT);
  ASSERT_NE(in, nullptr);
  elf_file_data* d = elf_data(in.get());
  // The five headers are null, .text, .symtab at 2, .strtab at 3 and .shstrtab at 4.
  ASSERT_EQ(d->section_count, 5u);
  EXPECT_EQ(d->symtab_index, 2u);
  EXPECT_EQ(d->header.e_shstrndx, 4u);
  EXPECT_EQ(d->header.e_shoff % 8, 0u);
  // In a symbol table sh_info is the index of the first symbol that is not local. With the null
  // entry at 0 and "a" at 1, that is 2.
  EXPECT_EQ(d->symtab_header.sh_info, 2u);  // entry 0 and the local come first
  std::vector<kov_symbol*> symbols(8);
  // The reader leaves out the null entry, so the count is 2 and "a" comes at index 0. The vector
  // has spare room beyond the symbols.
  ASSERT_EQ(kov_read_symbol_table(in.get(), symbols.data()), 2);
  EXPECT_STREQ(symbols[0]->name, "a");
  EXPECT_STREQ(symbols[1]->name, "b");
  EXPECT_EQ(symbols[1]->value, 4u);
  EXPECT_NE(symbols[1]->flags & KOV_SYM_FUNCTION, 0u);
}

// A file position or size that does not fit ELF32 is an error, never a truncated field.
TEST(ElfWrite, Elf32RefusesSizesBeyondThirtyTwoBits) {
  std::string path = work_dir() + "/huge32.o";
  kov_file* out = new_output(path, "elf32-littleaarch64", KOV_FORMAT_OBJECT);
  ASSERT_NE(out, nullptr);
  kov_section* bss = kov_add_new_section_flags(out, ".bss", KOV_SEC_ALLOC);
  ASSERT_NE(bss, nullptr);
  // 5 GiB is 0x140000000, which needs 33 bits. The cast keeps the shift from overflowing an int.
  // The section has no contents, so the large size costs no disk space and the failure shows up
  // only at closing.
  bss->size = uint64_t{5} << 30;
  // Clearing the error first proves that KOV_ERR_TOO_BIG was set by the close and not by an
  // earlier call.
  kov_set_error(KOV_ERR_NONE);
  EXPECT_FALSE(kov_close_file(out));
  EXPECT_EQ(kov_last_error(), KOV_ERR_TOO_BIG);
}

// The function rounds the position up to sh_addralign, stores it and returns the first byte after
// the section: 0x1001 becomes 0x1010, and 3 bytes later is 0x1013. A NOBITS section takes no file
// space, so the returned position stays 0x2000 even though sh_size is still 3.
TEST(ElfWrite, PlacingAHeaderAlignsItsOffset) {
  elf_section_header h{};
  h.sh_addralign = 16;
  h.sh_size = 3;
  EXPECT_EQ(elf_place_section_header(&h, 0x1001, true), 0x1013u);
  EXPECT_EQ(h.sh_offset, 0x1010u);
  h.sh_type = elf::SHT_NOBITS;
  EXPECT_EQ(elf_place_section_header(&h, 0x2000, true), 0x2000u);
}

// Segment maps the layout cannot place fail with their message and with the library's error set, so that a
// caller that only looks at the error code sees the failure too.
struct refused_map_case {
  const char* name;
  uint32_t first_type;
  bool includes_file_header;
  bool includes_program_headers;
  // Decides between a section count of 1, which puts .note into the segment, and 0, which leaves
  // the segment without sections.
  bool first_has_section;
  const char* message;
};

class ElfRefusedSegmentMap : public ::testing::TestWithParam<refused_map_case> {};

// Builds a map by hand, then triggers the layout and expects it to be refused. The output is held
// by a file_ptr, since after the failure there is nothing to finish.
TEST_P(ElfRefusedSegmentMap, FailsWithItsMessageAndAnError) {
  const refused_map_case& c = GetParam();
  std::string path = work_dir() + "/" + c.name + ".elf";
  file_ptr out(new_output(path, "elf64-littleaarch64", KOV_FORMAT_OBJECT));
  ASSERT_NE(out, nullptr);
  out->flags |= KOV_FILE_EXEC_P;
  kov_section* text = kov_add_new_section_flags(out.get(), ".text",
                                                KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_CODE | KOV_SEC_HAS_CONTENTS);
  kov_section* note = kov_add_new_section_flags(out.get(), ".note", KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS);
  ASSERT_TRUE(text != nullptr && note != nullptr);
  text->size = note->size = 8;
  text->vma = text->lma = 0x400000;
  // .note starts right where the 8 bytes of .text end, so the sections themselves fit into one
  // load segment and only the first segment can be refused.
  note->vma = note->lma = 0x400008;
  kov_section* both[] = {text, note};
  ASSERT_TRUE(kov_record_segment(out.get(), c.first_type, false, 0, false, 0, c.includes_file_header,
                                 c.includes_program_headers, c.first_has_section ? 1 : 0, &note));
  ASSERT_TRUE(kov_record_segment(out.get(), elf::PT_LOAD, false, 0, false, 0, false, false, 2, both));
  // The collector has to exist before the failing call for its message to be found below.
  elftest::collecting_messages collecting;
  kov_set_error(KOV_ERR_NONE);
  const uint8_t zeros[8] = {};
  // Recording a segment only stores the plan, and both calls succeed. The plan is checked when the
  // first contents are written, as the layout must be known by then.
  EXPECT_FALSE(kov_write_section_contents(out.get(), text, zeros, 0, sizeof zeros));
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  EXPECT_TRUE(elftest::reported(c.message)) << (elftest::messages.empty() ? "" : elftest::messages.front());
}

// In phdr_not_covered the program headers are in a PT_PHDR segment, but the load segment does not
// include them. In note_with_headers a segment other than a load segment claims the file header.
// The 0 in its message is the index of the segment in the map.
const refused_map_case refused_maps[] = {
    {"phdr_not_covered", elf::PT_PHDR, false, true, false, "PHDR segment not covered by LOAD segment"},
    {"note_with_headers", elf::PT_NOTE, true, false, true,
     "non-load segment 0 includes file header and/or program header"},
};
INSTANTIATE_TEST_SUITE_P(Elf, ElfRefusedSegmentMap, ::testing::ValuesIn(refused_maps),
                         [](const ::testing::TestParamInfo<refused_map_case>& i) { return std::string(i.param.name); });

// A type without a name gives null and not a placeholder text, so a caller must test the result
// before printing it.
TEST(ElfWrite, SegmentTypeNames) {
  EXPECT_STREQ(elf_segment_type_name(elf::PT_LOAD), "LOAD");
  EXPECT_STREQ(elf_segment_type_name(elf::PT_ZUL_RELRO), "RELRO");
  EXPECT_EQ(elf_segment_type_name(elf::PT_ZUL_PROPERTY), nullptr);
}

// ------------------------------------------------------------------------------------------------------------
// Notes and core files

struct heap_buffer {
  char* data = nullptr;
  int length = 0;
  ~heap_buffer() { std::free(data); }
};

// Copies the bytes because a note field in a char buffer need not be aligned for uint32_t. The
// value comes out in the host's byte order, so the tests expect a little-endian host.
uint32_t le32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A note is three 4-byte words, then the name and the descriptor, each padded to 4 bytes. Here
// that is 12 + 8 + 4 = 24. The size words hold the lengths before padding: 5 for "CORE" with its
// NUL, and 3 for the descriptor.
TEST(ElfNotes, AppendPadsNameAndDescriptor) {
  file_ptr any(kov_create_empty_file("notes", nullptr));
  ASSERT_NE(any, nullptr);
  any->target = &kov_vec_elf64_littleaarch64;
  heap_buffer b;
  b.data = elf_append_note(any.get(), b.data, &b.length, "CORE", 1, "xyz", 3);
  ASSERT_NE(b.data, nullptr);
  ASSERT_EQ(b.length, 24);
  EXPECT_EQ(le32(b.data), 5u);
  EXPECT_EQ(le32(b.data + 4), 3u);
  EXPECT_EQ(le32(b.data + 8), 1u);
  EXPECT_EQ(std::memcmp(b.data + 12, "CORE\0\0\0\0xyz\0", 12), 0);
  // A null name gives a name size of 0 and no name bytes, so the descriptor follows the header
  // directly: the second note takes 12 + 0 + 4 = 16 bytes, starts at 24 and has its descriptor at
  // 36.
  b.data = elf_append_note(any.get(), b.data, &b.length, nullptr, 7, "ab", 2);
  ASSERT_EQ(b.length, 24 + 16);
  EXPECT_EQ(le32(b.data + 24), 0u);
  EXPECT_EQ(std::memcmp(b.data + 36, "ab\0\0", 4), 0);
}

// The length is a signed 32-bit count: a note that would take it past that fails before the buffer grows.
TEST(ElfNotes, AppendRefusesLengthsThatOverflow) {
  file_ptr any(kov_create_empty_file("notes", nullptr));
  any->target = &kov_vec_elf64_littleaarch64;
  heap_buffer b;
  b.data = elf_append_note(any.get(), b.data, &b.length, "CORE", 1, "x", 1);
  ASSERT_NE(b.data, nullptr);
  int before = b.length;
  uint8_t byte = 0;
  // Cut to 32 bits this size would be 0 and look harmless, so it has to be checked at its full
  // width. Only one byte stands behind the pointer, so nothing may be copied before the check. The
  // null result is compared and not stored, since b still owns its block.
  EXPECT_EQ(elf_append_note(any.get(), b.data, &b.length, "CORE", 1, &byte, uint64_t{1} << 32), nullptr);
  EXPECT_EQ(b.length, before);
  // Pretends that the buffer is nearly full. The note needs 12 + 8 + 8 = 28 bytes and only 16 are
  // left below the limit. The real block has just 24 bytes, so the call must fail before it
  // touches the data.
  b.length = INT32_MAX - 16;
  EXPECT_EQ(elf_append_note(any.get(), b.data, &b.length, "CORE", 1, &byte, 8), nullptr);
  EXPECT_EQ(b.length, INT32_MAX - 16);
  b.length = before;
}

TEST(ElfNotes, RegisterNotesByPseudoSectionName) {
  file_ptr any(kov_create_empty_file("notes", nullptr));
  any->target = &kov_vec_elf64_littleaarch64;
  heap_buffer b;
  // The plain ".reg" is not a name this function writes. General registers travel inside the
  // process status note, which elf_write_core_status makes.
  EXPECT_EQ(elf_write_register_note(any.get(), b.data, &b.length, ".reg", "x", 1), nullptr);
  b.data = elf_write_register_note(any.get(), b.data, &b.length, ".reg-aarch-pauth", "abcdefgh", 8);
  ASSERT_NE(b.data, nullptr);
  // The word at offset 8 is the note type, chosen from the section name. The owner "LINUX" starts
  // at offset 12, and the comparison of 6 bytes includes its NUL.
  EXPECT_EQ(le32(b.data + 8), 0x406u);
  EXPECT_EQ(std::memcmp(b.data + 12, "LINUX\0", 6), 0);
}

struct prpsinfo_layout_case {
  const char* name;
  bool is64;
  // The total size and the field positions are in bytes from the start of the descriptor, not of
  // the note.
  unsigned total, uid, gid, pid, fname, psargs;
};

class PrpsinfoLayouts : public ::testing::TestWithParam<prpsinfo_layout_case> {};

// Writes one process-information note from the same input in the 32-bit or the 64-bit layout and
// checks the raw bytes. The target is a 64-bit one in both cases, so the layout follows from the
// function called. The ids have four different bytes each, so a swapped or shifted field would
// show.
TEST_P(PrpsinfoLayouts, FieldsAtTheirOffsets) {
  const prpsinfo_layout_case& c = GetParam();
  file_ptr any(kov_create_empty_file("notes", nullptr));
  any->target = &kov_vec_elf64_littleaarch64;
  elf_linux_prpsinfo info{};
  info.pr_state = 1;
  info.pr_uid = 0x11223344;
  info.pr_gid = 0x55667788;
  info.pr_pid = 4321;
  // Exactly 16 characters are copied, which fills the field of the note to its last byte. The
  // arguments follow directly, so the name has to be compared by length and not as a C string.
  std::memcpy(info.pr_fname, "a-long-program-n", 16);
  std::snprintf(info.pr_psargs, sizeof info.pr_psargs, "%s", "prog --flag");
  heap_buffer b;
  b.data = c.is64 ? elf_write_linux_prpsinfo64(any.get(), b.data, &b.length, &info)
                  : elf_write_linux_prpsinfo32(any.get(), b.data, &b.length, &info);
  ASSERT_NE(b.data, nullptr);
  // The 20 bytes are the 12-byte note header and 8 for the padded name.
  const char* desc = b.data + 20;  // after the header and "CORE\0" padded to 8
  ASSERT_EQ(le32(b.data + 4), c.total);
  EXPECT_EQ(desc[0], 1);
  EXPECT_EQ(le32(desc + c.uid), 0x11223344u);
  EXPECT_EQ(le32(desc + c.gid), 0x55667788u);
  EXPECT_EQ(le32(desc + c.pid), 4321u);
  // A name of 16 characters or more fills its field without a terminator.
  EXPECT_EQ(std::memcmp(desc + c.fname, "a-long-program-n", 16), 0);
  EXPECT_STREQ(desc + c.psargs, "prog --flag");
  // The 64-bit layout has an 8-byte flag word at offset 8, which leaves four bytes of padding
  // after the state bytes. They must be zero and not leftover memory.
  if (c.is64) {
    EXPECT_EQ(le32(desc + 4), 0u);
  }
}

// The arguments field has 80 bytes and ends the descriptor: 48 + 80 = 128 for ELF32 and 56 + 80 =
// 136 for ELF64. The wider flag word and its padding move every later field by 8.
INSTANTIATE_TEST_SUITE_P(Elf, PrpsinfoLayouts,
                         ::testing::Values(prpsinfo_layout_case{"elf32", false, 128, 8, 12, 16, 32, 48},
                                           prpsinfo_layout_case{"elf64", true, 136, 16, 20, 24, 40, 56}),
                         [](const ::testing::TestParamInfo<prpsinfo_layout_case>& info) {
                           return std::string(info.param.name);
                         });

// An AArch64 core written by the library: a load segment and a note segment of process status, process
// information and register sets, read back through the core reader.
TEST(ElfCore, Aarch64CoreReadsBackItsNotes) {
  std::string path = work_dir() + "/aarch64.core";
  kov_file* out = new_output(path, "elf64-littleaarch64", KOV_FORMAT_CORE);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->target->choose_arch_mach(out, KOV_ARCH_AARCH64, KOV_MACH_AARCH64));
  // 272 bytes are 34 registers of 8 bytes: x0 to x30, sp, pc and pstate. The bytes count upward
  // and wrap after 255, so a block copied from the wrong place would not compare equal.
  uint8_t registers[272];
  for (unsigned i = 0; i < sizeof registers; i++) registers[i] = static_cast<uint8_t>(i);
  uint8_t tls[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  char* notes = nullptr;
  int length = 0;
  // The arguments end in a blank that the reader drops, which is why the command reads back as
  // "prog arg". This note comes first in the buffer, and the raw checks at the end of the test
  // rely on that.
  notes = elf_write_core_process_info(out, notes, &length, "prog", "prog arg ");
  ASSERT_NE(notes, nullptr);
  notes = elf_write_core_status(out, notes, &length, 1234, 11, registers);
  ASSERT_NE(notes, nullptr);
  notes = elf_write_register_note(out, notes, &length, ".reg-aarch-tls", tls, sizeof tls);
  ASSERT_NE(notes, nullptr);
  // Ownership is taken only after the last append, because each append may move the buffer and
  // would leave an earlier owner with a stale pointer.
  std::unique_ptr<char, decltype(&std::free)> owned(notes, &std::free);

  kov_section* note = kov_add_new_section_flags(out, "note0", KOV_SEC_HAS_CONTENTS);
  kov_section* load = kov_add_new_section_flags(out, "load1", KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS);
  ASSERT_NE(note, nullptr);
  ASSERT_NE(load, nullptr);
  // The section takes the final length, so all notes must be in the buffer before the section is
  // sized and the layout fixed.
  note->size = static_cast<uint64_t>(length);
  load->size = 16;
  load->vma = load->lma = 0x400000;
  // Recorded before the load segment, so the notes become program header 0. The raw checks below
  // look for them there.
  ASSERT_TRUE(kov_record_segment(out, elf::PT_NOTE, false, 0, false, 0, false, false, 1, &note));
  ASSERT_TRUE(kov_record_segment(out, elf::PT_LOAD, true, elf::PF_R | elf::PF_W, false, 0, false, false, 1, &load));
  ASSERT_TRUE(kov_write_section_contents(out, note, notes, 0, note->size));
  const uint8_t memory[16] = {1, 2, 3, 4};
  ASSERT_TRUE(kov_write_section_contents(out, load, memory, 0, 16));
  ASSERT_TRUE(kov_close_file(out));

  file_ptr in = open_input(path, KOV_FORMAT_CORE);
  ASSERT_NE(in, nullptr);
  // The status note carries the signal and the thread; the AArch64 process-information note has no id written.
  EXPECT_EQ(kov_core_signal(in.get()), 11);
  EXPECT_EQ(kov_core_process_id(in.get()), 0);
  EXPECT_STREQ(kov_core_command(in.get()), "prog arg");
  // The status note yields two sections: ".reg" for a reader that wants one register set, and
  // ".reg/1234" with the thread's number.
  kov_section* reg = kov_find_section_by_name(in.get(), ".reg");
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(reg->size, 272u);
  EXPECT_NE(kov_find_section_by_name(in.get(), ".reg/1234"), nullptr);
  uint8_t back[272];
  ASSERT_TRUE(kov_read_section_contents(in.get(), reg, back, 0, sizeof back));
  EXPECT_EQ(std::memcmp(back, registers, sizeof back), 0);
  kov_section* tls_back = kov_find_section_by_name(in.get(), ".reg-aarch-tls");
  ASSERT_NE(tls_back, nullptr);
  EXPECT_EQ(tls_back->size, 8u);

  // The descriptor fields sit where AArch64 Linux puts them.
  std::vector<uint8_t> bytes = read_file(path);
  elf_file_data* d = elf_data(in.get());
  ASSERT_GE(d->header.e_phnum, 2u);
  const elf_segment_header& p = d->segment_headers[0];
  ASSERT_EQ(p.p_type, elf::PT_NOTE);
  const uint8_t* first = bytes.data() + p.p_offset;  // the process-information note
  EXPECT_EQ(le32(reinterpret_cast<const char*>(first) + 4), 136u);
  // 20 skips the note header and the padded name, and 40 is the offset of the program name in the
  // 64-bit layout.
  EXPECT_EQ(std::memcmp(first + 20 + 40, "prog", 4), 0);
  // The descriptor of 136 bytes is already a multiple of 4, so the status note follows without
  // padding.
  const uint8_t* status = first + 20 + 136;
  // The registers start at 112 in the descriptor and end at 112 + 272 = 384. A 4-byte flag and 4
  // bytes of padding bring the size to 392. The signal is at 12 and the thread's number at 32.
  EXPECT_EQ(le32(reinterpret_cast<const char*>(status) + 4), 392u);
  EXPECT_EQ(le32(reinterpret_cast<const char*>(status) + 20 + 32), 1234u);
  EXPECT_EQ(status[20 + 12], 11);
  EXPECT_EQ(std::memcmp(status + 20 + 112, registers, 272), 0);
}

// Writes a core of one note segment holding the notes; false when the file cannot be written.
bool write_note_core(kov_file* out, const char* notes, int length) {
  kov_section* note = kov_add_new_section_flags(out, "note0", KOV_SEC_HAS_CONTENTS);
  if (note == nullptr) return false;
  note->size = static_cast<uint64_t>(length);
  return kov_record_segment(out, elf::PT_NOTE, false, 0, false, 0, false, false, 1, &note) &&
         kov_write_section_contents(out, note, notes, 0, note->size) && kov_close_file(out);
}

// With two status notes each thread gets its own section, and ".reg" stands for the first thread.
// Equal file positions show that ".reg" and ".reg/10" are views of the same bytes, while ".reg/11"
// lies elsewhere.
TEST(ElfCore, ThreadQualifiedRegisterSections) {
  std::string path = work_dir() + "/threads.core";
  kov_file* out = new_output(path, "elf64-littleaarch64", KOV_FORMAT_CORE);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->target->choose_arch_mach(out, KOV_ARCH_AARCH64, KOV_MACH_AARCH64));
  uint8_t a[272] = {1}, b[272] = {2};
  char* notes = nullptr;
  int length = 0;
  notes = elf_write_core_status(out, notes, &length, 10, 5, a);
  notes = elf_write_core_status(out, notes, &length, 11, 5, b);
  ASSERT_NE(notes, nullptr);
  std::unique_ptr<char, decltype(&std::free)> owned(notes, &std::free);
  ASSERT_TRUE(write_note_core(out, notes, length));
  file_ptr in = open_input(path, KOV_FORMAT_CORE);
  ASSERT_NE(in, nullptr);
  kov_section* plain = kov_find_section_by_name(in.get(), ".reg");
  kov_section* first = kov_find_section_by_name(in.get(), ".reg/10");
  kov_section* second = kov_find_section_by_name(in.get(), ".reg/11");
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(plain->file_pos, first->file_pos);  // the first thread's registers
  EXPECT_NE(second->file_pos, first->file_pos);
}

// ------------------------------------------------------------------------------------------------------------
// Program properties and object attributes

struct merge_case {
  const char* name;
  uint32_t type;
  bool has_a, has_b;
  uint64_t a, b;
  // True when the merge changes the first property or when the caller must take over the second
  // one, as in or_only_other.
  bool updated;
  uint64_t result;
  bool removed;
};

class PropertyMerges : public ::testing::TestWithParam<merge_case> {};

// The same file plays both inputs, since the rule depends only on the two properties passed. The
// merged result is written into a, and a property that must vanish is marked with
// ELF_PROPERTY_REMOVE and not deleted here.
TEST_P(PropertyMerges, FollowTheRuleOfTheirType) {
  const merge_case& c = GetParam();
  file_ptr f(kov_create_empty_file("first", nullptr));
  f->target = &kov_vec_elf64_little;
  ASSERT_TRUE(elf_start_object(f.get()));
  elf_property a{c.type, 4, c.a, ELF_PROPERTY_NUMBER};
  elf_property b{c.type, 4, c.b, ELF_PROPERTY_NUMBER};
  kov_link_info info{};
  bool updated = elf_merge_zul_properties(&info, f.get(), f.get(), c.has_a ? &a : nullptr, c.has_b ? &b : nullptr);
  EXPECT_EQ(updated, c.updated);
  if (c.has_a) {
    EXPECT_EQ(a.value, c.result);
    EXPECT_EQ(a.kind == ELF_PROPERTY_REMOVE, c.removed);
  }
}

// Stack sizes take the larger value. The 0xb0000001 type is combined with AND: 3 & 1 = 1, while 1
// & 2 = 0 removes the property. If one input lacks it, it is removed too, though its value stays
// 3. The 0xb0008001 type is combined with OR: 1 | 2 = 3, and a property found in one input alone
// survives.
INSTANTIATE_TEST_SUITE_P(
    Elf, PropertyMerges,
    ::testing::Values(merge_case{"stack_larger", ZUL_PROPERTY_STACK_SIZE, true, true, 0x1000, 0x2000, true, 0x2000, false},
                      merge_case{"stack_smaller", ZUL_PROPERTY_STACK_SIZE, true, true, 0x2000, 0x1000, false, 0x2000, false},
                      merge_case{"and_both", 0xb0000001, true, true, 3, 1, true, 1, false},
                      merge_case{"and_to_zero", 0xb0000001, true, true, 1, 2, true, 0, true},
                      merge_case{"and_missing_in_other", 0xb0000001, true, false, 3, 0, true, 3, true},
                      merge_case{"or_both", 0xb0008001, true, true, 1, 2, true, 3, false},
                      merge_case{"or_only_first", 0xb0008001, true, false, 4, 0, false, 4, false},
                      merge_case{"or_only_other", 0xb0008001, false, true, 0, 4, true, 0, false}),
    [](const ::testing::TestParamInfo<merge_case>& info) { return std::string(info.param.name); });

// A written property note parses back to the same list.
TEST(ElfProperties, WrittenNoteReadsBack) {
  file_ptr f(kov_create_empty_file("props", nullptr));
  f->target = &kov_vec_elf64_little;
  f->format = KOV_FORMAT_OBJECT;
  ASSERT_TRUE(elf_start_object(f.get()));
  elf_property* stack = _kov_elf_get_property(f.get(), ZUL_PROPERTY_STACK_SIZE, 8);
  stack->value = 0x3000;
  stack->kind = ELF_PROPERTY_NUMBER;
  elf_property* bits = _kov_elf_get_property(f.get(), 0xb0000002, 4);
  bits->value = 6;
  bits->kind = ELF_PROPERTY_NUMBER;
  uint64_t size = elf_property_section_size(f.get(), f.get());
  // The note header with its 4-byte name takes 16 bytes. The stack size needs 4 + 4 + 8 = 16. The
  // second property needs 4 + 4 + 4 = 12 and is padded to 16, because the entries of a 64-bit file
  // are aligned to 8.
  EXPECT_EQ(size, 16u + 16 + 16);
  std::vector<uint8_t> note(size);
  elf_write_zul_properties(f.get(), note.data(), elf_data(f.get())->properties, size, 8);
  // Empties the list so that what is found afterwards can only come from the parsed bytes.
  elf_data(f.get())->properties = nullptr;
  // The note is described by hand: a name of 4 bytes at offset 12 after the three header words,
  // and the descriptor at 16 with the other size - 16 = 32 bytes. The pointers lead into the note
  // vector, which must stay alive during the call.
  elf_note n{4, static_cast<uint32_t>(size - 16), 5, note.data() + 12, note.data() + 16, 0};
  ASSERT_TRUE(elf_read_property_note(f.get(), &n));
  const elf_property_node* list = elf_data(f.get())->properties;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->property.value, 0x3000u);
  ASSERT_NE(list->next, nullptr);
  EXPECT_EQ(list->next->property.value, 6u);
}

struct feature_case {
  const char* name;
  uint64_t a, b;
  // Bits switched on for the output whatever the inputs say. They are added after the AND.
  uint32_t forced;
  uint64_t result;
  bool removed;
};

class Aarch64FeatureMerges : public ::testing::TestWithParam<feature_case> {};

// One file serves as both inputs and as the output of the link, so the forced bits are set on the
// file that info.output_file names.
TEST_P(Aarch64FeatureMerges, AndTheBitsAndAddTheForcedOnes) {
  const feature_case& c = GetParam();
  std::string path = work_dir() + "/feature-" + c.name + ".o";
  file_ptr out(new_output(path, "elf64-littleaarch64", KOV_FORMAT_OBJECT));
  ASSERT_NE(out, nullptr);
  elf_aarch64_data(out.get())->feature_and_bits = c.forced;
  elf_aarch64_data(out.get())->quiet_forced_bti = 1;
  kov_link_info info{};
  info.output_file = out.get();
  elf_property a{AARCH64_FEATURE_PROPERTY, 4, c.a, ELF_PROPERTY_NUMBER};
  elf_property b{AARCH64_FEATURE_PROPERTY, 4, c.b, ELF_PROPERTY_NUMBER};
  elf64_aarch64_merge_property(&info, out.get(), out.get(), &a, &b);
  EXPECT_EQ(a.value, c.result);
  EXPECT_EQ(a.kind == ELF_PROPERTY_REMOVE, c.removed);
}

// The results are (3 & 1) | 0 = 1, then (1 & 2) | 0 = 0, which removes the property, and (2 & 2) |
// 1 = 3. The last case shows that a forced bit appears even when neither input has it.
INSTANTIATE_TEST_SUITE_P(Elf, Aarch64FeatureMerges,
                         ::testing::Values(feature_case{"bti_pac_and_bti", 3, 1, 0, 1, false},
                                           feature_case{"bti_and_pac", 1, 2, 0, 0, true},
                                           feature_case{"forced_bti", 2, 2, 1, 3, false}),
                         [](const ::testing::TestParamInfo<feature_case>& info) { return std::string(info.param.name); });

// The nodes are local variables, so the function may only unlink them and must not free them. The
// head stays the same because the removed node is the last one. The link information is null here,
// so the function has to work without it.
TEST(ElfProperties, FixupDropsOnlyTheEmptiedFeature) {
  elf_property_node feature{nullptr, {AARCH64_FEATURE_PROPERTY, 4, 0, ELF_PROPERTY_REMOVE}};
  elf_property_node stack{&feature, {ZUL_PROPERTY_STACK_SIZE, 8, 0x1000, ELF_PROPERTY_NUMBER}};
  elf_property_node* list = &stack;
  aarch64_elf_fixup_property_list(nullptr, &list);
  ASSERT_EQ(list, &stack);
  EXPECT_EQ(stack.next, nullptr);
}

TEST(ElfAttributes, WrittenSectionRecordsAndSize) {
  file_ptr f(kov_create_empty_file("attrs", nullptr));
  f->target = &kov_vec_elf64_little;
  ASSERT_TRUE(elf_start_object(f.get()));
  EXPECT_EQ(elf_attr_section_size(f.get()), 0u);  // every attribute has its default value
  // 0x80 is the smallest value that needs two bytes in ULEB128, 80 01, so the record for tag 4 has
  // three bytes. A size counted with one byte per value would be too small.
  elf_attr_add_int(f.get(), ELF_ATTR_ZUL, 4, 0x80);
  elf_attr_add_string(f.get(), ELF_ATTR_ZUL, 5, "x");
  uint64_t size = elf_attr_section_size(f.get());
  // 'A', length, "zul\0", Tag_File and its size, then 04 80 01 and 05 'x' 00.
  ASSERT_EQ(size, 1u + 4 + 4 + 1 + 4 + 3 + 3);
  std::vector<uint8_t> bytes(size);
  kov_elf_set_obj_attr_contents(f.get(), bytes.data(), size);
  EXPECT_EQ(bytes[0], 'A');
  EXPECT_EQ(std::memcmp(bytes.data() + 5, "zul", 4), 0);
  // Offset 9 is 1 + 4 + 4, just after the version letter, the length and the vendor name. The file
  // tag and its 4-byte size end at 14, where the records start.
  EXPECT_EQ(bytes[9], 1);
  const uint8_t records[] = {0x04, 0x80, 0x01, 0x05, 'x', 0};
  EXPECT_EQ(std::memcmp(bytes.data() + 14, records, sizeof records), 0);
}

// Tag 80 has the same value on both sides and stays. Tag 90 is only in the output and is dropped,
// and tag 95 is only in the input and is not added. The merge still returns true, so such
// differences are not treated as errors.
TEST(ElfAttributes, UnknownListMergeKeepsOnlyEqualTags) {
  file_ptr in(kov_create_empty_file("in", nullptr));
  file_ptr out(kov_create_empty_file("out", nullptr));
  for (kov_file* f : {in.get(), out.get()}) {
    f->target = &kov_vec_elf64_little;
    ASSERT_TRUE(elf_start_object(f));
  }
  elf_attr_add_int(out.get(), ELF_ATTR_PROC, 80, 1);
  elf_attr_add_int(out.get(), ELF_ATTR_PROC, 90, 1);
  elf_attr_add_int(in.get(), ELF_ATTR_PROC, 80, 1);
  elf_attr_add_int(in.get(), ELF_ATTR_PROC, 95, 1);
  EXPECT_TRUE(elf_attr_merge_unknown_list(in.get(), out.get()));
  const elf_attribute_node* list = elf_data(out.get())->other_attributes[ELF_ATTR_PROC];
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->tag, 80u);
  EXPECT_EQ(list->next, nullptr);
}

// ------------------------------------------------------------------------------------------------------------
// The private-header printer against llvm-readelf, on a clang-built shared library

std::string capture(kov_file* f) {
  std::FILE* tmp = std::tmpfile();
  EXPECT_TRUE(elf_print_private_headers(f, tmp));
  std::rewind(tmp);
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, tmp) != nullptr) text += buffer;
  std::fclose(tmp);
  return text;
}

// Returns the standard output of the command, or an empty string if it cannot be started. The exit
// status is not looked at, so a caller has to check that it got useful lines.
std::string run_tool(const std::string& command) {
  std::string text;
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, p) != nullptr) text += buffer;
  pclose(p);
  return text;
}

TEST(ElfPrinter, SharedLibraryHeadersMatchReadelf) {
  if (!have_tool("clang") || !have_tool("ld.lld") || !have_tool("llvm-readelf")) GTEST_SKIP() << "LLVM tools missing";
  std::string dir = work_dir();
  std::string src = dir + "/lib.c", map = dir + "/lib.map", so = dir + "/lib.so";
  // The stream is a temporary, destroyed at the end of the statement, so the source is flushed and
  // closed before the compiler runs. Two versions of lib_entry give the library version
  // definitions to print.
  std::ofstream(src) << "int lib_value = 1; int lib_old(void) { return 1; } int lib_new(void) { return 2; }\n"
                        "__asm__(\".symver lib_old, lib_entry@VERS_1\"); __asm__(\".symver lib_new, lib_entry@@VERS_2\");\n";
  std::ofstream(map) << "VERS_1 { global: lib_old; lib_value; local: *; }; VERS_2 { global: lib_new; } VERS_1;\n";
  std::string build = "clang --target=aarch64-linux -fPIC -O1 -c " + src + " -o " + dir + "/lib.o && ld.lld -shared" +
                      " --version-script " + map + " -soname libt.so " + dir + "/lib.o -o " + so;
  ASSERT_EQ(std::system(build.c_str()), 0);
  file_ptr f = open_input(so, KOV_FORMAT_OBJECT);
  ASSERT_NE(f, nullptr);
  std::string ours = capture(f.get());

  // Program headers: one line pair per header, with the facts llvm-readelf prints in its table. The types come by
  // number from llvm-readobj (in the order of the table), for the names this library gives the OS-specific ones.
  std::vector<unsigned long long> segment_types;
  std::istringstream readobj(run_tool("llvm-readobj -l " + so));
  std::string line;
  while (std::getline(readobj, line)) {
    size_t at = line.find("Type: ");
    size_t open = line.rfind("(0x");
    // A line such as "Type: PT_LOAD (0x1)" gives the text from "0x1)" on. Conversion in base 16
    // accepts the prefix and stops at the bracket.
    if (at != std::string::npos && open != std::string::npos && open > at)
      segment_types.push_back(std::stoull(line.substr(open + 1), nullptr, 16));
  }
  const std::map<unsigned long long, std::string> segment_names = {
      {elf::PT_ZUL_RELRO, "RELRO"}, {elf::PT_ZUL_STACK, "STACK"}, {elf::PT_ZUL_EH_FRAME, "EH_FRAME"}};
  size_t segment = 0;
  std::istringstream readelf(run_tool("llvm-readelf -lW " + so));
  std::string expected = "\nProgram Header:\n";
  while (std::getline(readelf, line)) {
    char type[32], flags[8] = {};
    unsigned long long off, vaddr, paddr, filesz, memsz, align;
    // Only table rows yield all eight values, so headings and the section mapping are skipped. The
    // flags are read with %3c because they can contain blanks, as in "R E", which %s would cut
    // short.
    if (std::sscanf(line.c_str(), " %31s 0x%llx 0x%llx 0x%llx 0x%llx 0x%llx %3c 0x%llx", type, &off, &vaddr, &paddr,
                    &filesz, &memsz, flags, &align) != 8)
      continue;
    std::string name = type;
    // Checked before the index is used and advanced in the next statement. The two tools must list
    // the headers in the same order for the type numbers to match the rows.
    ASSERT_LT(segment, segment_types.size()) << line;
    auto renamed = segment_names.find(segment_types[segment++]);
    if (renamed != segment_names.end()) name = renamed->second;
    char text[256];
    // The alignment is printed as a power of two, so 0x10000 becomes 2**16.
    std::snprintf(text, sizeof text,
                  "%8s off    0x%016llx vaddr 0x%016llx paddr 0x%016llx align 2**%u\n         filesz 0x%016llx memsz "
                  "0x%016llx flags %c%c%c\n",
                  name.c_str(), off, vaddr, paddr, kov_ceil_log2(align), filesz, memsz, flags[0] == 'R' ? 'r' : '-',
                  flags[1] == 'W' ? 'w' : '-', flags[2] == 'E' ? 'x' : '-');
    expected += text;
  }
  // The heading alone has 17 characters, so this fails if no row was parsed. Without it, empty
  // tool output would pass the comparison below.
  ASSERT_GT(expected.size(), 20u);
  EXPECT_EQ(segment, segment_types.size());
  EXPECT_EQ(ours.substr(0, expected.size()), expected);

  // Dynamic entries: the same tags with the same values or names.
  std::istringstream dynamic(run_tool("llvm-readelf -dW " + so));
  while (std::getline(dynamic, line)) {
    char tag[32];
    unsigned long long tag_value, number;
    // Sizes marked "(bytes)" are printed in decimal and the other values in hex, so the format is
    // chosen for each line. Entries whose value is text fail the last conversion and are skipped,
    // which is why the SONAME has a check of its own below.
    bool bytes = line.find("(bytes)") != std::string::npos;
    if (std::sscanf(line.c_str(), bytes ? " 0x%llx (%31[^)]) %llu" : " 0x%llx (%31[^)]) %llx", &tag_value, tag,
                    &number) == 3) {
      std::string t = tag;
      if (tag_value == elf::DT_ZUL_HASH) t = "ZUL_HASH";
      char want[80];
      std::snprintf(want, sizeof want, "  %-20s 0x%016llx\n", t.c_str(), number);
      // Tags with NUM in their name hold counts without the "(bytes)" mark. They would be read as
      // hex here, which turns a 10 into 16, so they are not compared.
      if (t != "NULL" && t != "SONAME" && t.find("NUM") == std::string::npos) {
        EXPECT_NE(ours.find(want), std::string::npos) << want;
      }
    }
  }
  EXPECT_NE(ours.find("  SONAME               libt.so\n"), std::string::npos);
  EXPECT_NE(ours.find("\nDynamic Section:\n"), std::string::npos);

  // Version definitions: index, flags, hash and name of each one that llvm-readelf lists.
  std::string definitions = "\nVersion definitions:\n";
  std::istringstream versions(run_tool("llvm-readelf -VW " + so));
  while (std::getline(versions, line)) {
    char flags[16], name[64];
    unsigned index;
    // The starred fields are read but not counted, so a full match returns 3. Lines that only name
    // a parent version do not match.
    if (std::sscanf(line.c_str(), " 0x%*x: Rev: 1 Flags: %15s Index: %u Cnt: %*u Name: %63s", flags, &index, name) != 3)
      continue;
    char want[128];
    // The tool's line has no hash, so it is computed from the name. The flag word is 1 for the
    // base definition, which names the library itself, and 0 for the others.
    std::snprintf(want, sizeof want, "%u 0x%2.2x 0x%8.8lx %s\n", index, std::strcmp(flags, "BASE") == 0 ? 1 : 0,
                  static_cast<unsigned long>(elf_sysv_hash(name)), name);
    definitions += want;
  }
  // The lines are searched as one block, so their order and the heading before them count too.
  // Whatever is printed after the last definition is not compared.
  EXPECT_NE(ours.find(definitions), std::string::npos) << ours;
}

// ------------------------------------------------------------------------------------------------------------
// The two file queries that belong to the writer

TEST(ElfQueries, RecordSegmentAppendsAPlanAndLinkInfoIsTheLinks) {
  std::string path = work_dir() + "/queries.o";
  file_ptr out(new_output(path, "elf64-littleaarch64", KOV_FORMAT_OBJECT));
  ASSERT_NE(out, nullptr);
  kov_section* s = kov_add_new_section(out.get(), ".data");
  ASSERT_TRUE(kov_record_segment(out.get(), elf::PT_LOAD, true, elf::PF_R, true, 0x1000, true, false, 1, &s));
  ASSERT_TRUE(kov_record_segment(out.get(), elf::PT_NOTE, false, 0, false, 0, false, false, 0, nullptr));
  const elf_segment_plan* m = elf_data(out.get())->output->segment_map;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->p_type, elf::PT_LOAD);
  EXPECT_EQ(m->p_paddr, 0x1000u);
  EXPECT_TRUE(m->paddr_valid && m->flags_valid && m->includes_file_header);
  EXPECT_EQ(m->sections[0], s);
  ASSERT_NE(m->next, nullptr);
  EXPECT_EQ(m->next->p_type, elf::PT_NOTE);
  EXPECT_EQ(kov_file_link_info(out.get()), nullptr);
  kov_link_info info{};
  elf_data(out.get())->output->link_info = &info;
  EXPECT_EQ(kov_file_link_info(out.get()), &info);
}

}  // namespace

namespace {

// Notes of other systems' cores, written into a core of the generic vector and read back by owner.
struct core_note_case {
  const char* name;
  const char* owner;
  uint32_t type;
  unsigned desc_size;
  const char* section;  // the section the reader makes, or null for none
};

class OtherCoreNotes : public ::testing::TestWithParam<core_note_case> {};

// The generic target is used for writing and reading, so the notes are recognized by owner and
// type without help from a machine's own target. The descriptor's contents play no part in the
// checks.
TEST_P(OtherCoreNotes, BecomeTheirPseudoSections) {
  const core_note_case& c = GetParam();
  std::string path = work_dir() + "/other-" + c.name + ".core";
  kov_file* out = new_output(path, "elf64-little", KOV_FORMAT_CORE);
  ASSERT_NE(out, nullptr);
  std::vector<uint8_t> desc(c.desc_size, 0);
  char* notes = nullptr;
  int length = 0;
  notes = elf_append_note(out, notes, &length, c.owner, c.type, desc.data(), desc.size());
  ASSERT_NE(notes, nullptr);
  std::unique_ptr<char, decltype(&std::free)> owned(notes, &std::free);
  ASSERT_TRUE(write_note_core(out, notes, length));
  file_ptr in = open_input(path, KOV_FORMAT_CORE);
  ASSERT_NE(in, nullptr);
  if (c.section != nullptr) {
    kov_section* s = kov_find_section_by_name(in.get(), c.section);
    ASSERT_NE(s, nullptr) << c.section;
  } else {
    // Without an expected section, the note must not produce any register section, under whatever
    // name it might have got.
    for (kov_section* s = in->first_section; s != nullptr; s = s->next)
      EXPECT_NE(std::strncmp(s->name, ".reg", 4), 0) << s->name;
  }
}

// Type 2 gives ".reg2" for both CORE and FreeBSD. Type 0x100 under the owner CORE gives no
// register section, since the extra Linux register notes count only when their owner is LINUX. For
// the SPU case the owner string itself becomes the section name.
INSTANTIATE_TEST_SUITE_P(
    Elf, OtherCoreNotes,
    ::testing::Values(core_note_case{"linux_fp", "CORE", 2, 16, ".reg2"},
                      core_note_case{"auxv", "CORE", 6, 32, ".auxv"},
                      core_note_case{"aarch64_sve", "LINUX", 0x405, 16, ".reg-aarch-sve"},
                      core_note_case{"ppc_vmx_of_core_owner", "CORE", 0x100, 16, nullptr},
                      core_note_case{"siginfo", "CORE", 0x53494749, 128, ".note.linuxcore.siginfo"},
                      core_note_case{"freebsd_fp", "FreeBSD", 2, 16, ".reg2"},
                      core_note_case{"freebsd_auxv", "FreeBSD", 16, 20, ".auxv"},
                      core_note_case{"openbsd_regs", "OpenBSD", 20, 64, ".reg"},
                      core_note_case{"openbsd_cookie", "OpenBSD", 23, 8, ".wcookie"},
                      core_note_case{"netbsd_lwp", "NetBSD-CORE", 24, 16, ".note.netbsdcore.lwpstatus"},
                      core_note_case{"qnx_info", "QNX", 7, 16, ".qnx_core_info"},
                      core_note_case{"spu", "SPU/7/regs", 1, 16, "SPU/7/regs"}),
    [](const ::testing::TestParamInfo<core_note_case>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// More sections than the 16-bit fields hold: the file header keeps the extended forms, section header 0 the true
// counts, and symbols of the high sections take their indices from ".symtab_shndx".
TEST(ElfWrite, SeventyThousandSectionsUseExtendedNumbering) {
  std::string path = work_dir() + "/many.o";
  kov_file* out = new_output(path, "elf64-little", KOV_FORMAT_OBJECT);
  ASSERT_NE(out, nullptr);
  // ELF reserves section indices from 0xff00, which is 65280, so 70000 is past both that and the
  // largest 16-bit value.
  constexpr unsigned COUNT = 70000;
  kov_section* last = nullptr;
  for (unsigned i = 0; i < COUNT; i++) {
    // All sections share one name, so the function that accepts duplicates is needed. They are
    // left empty, which keeps the file down to little more than its headers.
    last = kov_add_section_anyhow_flags(out, ".s", KOV_SEC_HAS_CONTENTS);
    ASSERT_NE(last, nullptr);
  }
  kov_symbol* s = out->target->new_symbol(out);
  s->name = "high";
  s->section = last;
  s->flags = KOV_SYM_GLOBAL;
  kov_symbol* list[] = {s, nullptr};
  ASSERT_TRUE(kov_set_output_symbols(out, list, 1));
  ASSERT_TRUE(kov_close_file(out));

  std::vector<uint8_t> bytes = read_file(path);
  ASSERT_GE(bytes.size(), 64u);
  uint16_t shnum, shstrndx;
  // The bytes at 60 and 62 are the section count and the names index in an ELF64 header. They are
  // read raw because the reader replaces them with the true numbers. A count of 0 and an index of
  // 0xffff send a reader to section header 0.
  std::memcpy(&shnum, bytes.data() + 60, 2);
  std::memcpy(&shstrndx, bytes.data() + 62, 2);
  EXPECT_EQ(shnum, 0u);
  EXPECT_EQ(shstrndx, 0xffffu);
  file_ptr in = open_input(path, KOV_FORMAT_OBJECT);
  ASSERT_NE(in, nullptr);
  elf_file_data* d = elf_data(in.get());
  EXPECT_EQ(d->header.e_shnum, COUNT + 5);  // null, the sections, .symtab, .symtab_shndx, .strtab, .shstrtab
  // Index 0 is the null header and the added sections take 1 to 70000. The four tables follow from
  // 70001 to 70004, with the section names last.
  EXPECT_EQ(d->header.e_shstrndx, COUNT + 4);
  std::vector<kov_symbol*> symbols(4);
  ASSERT_EQ(kov_read_symbol_table(in.get(), symbols.data()), 1);
  // The last added section has index 70000, equal to COUNT because of the null header. The
  // symbol's own 16-bit field cannot hold that, so the value shows that the reader used the
  // extended index table.
  EXPECT_EQ(elf_symbol_of(symbols[0])->elf.st_shndx, COUNT);
}

}  // namespace
