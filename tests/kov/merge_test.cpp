// Mergeable sections: string and constant merging, tail sharing, alignment, offset mapping, and the mergeable
// sections of clang objects merged with their references checked after the merge.
#include "kov/kov.h"
#include "kov/merge.h"
#include "format-test-util.h"
#include "kov-test-util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using formattest::captured_messages;

// Both flags together ask for strings cut at their terminators, where tails may be shared;
// KOV_SEC_MERGE alone means constants of a fixed size.
constexpr kov_section_flags MERGE_STRINGS = KOV_SEC_MERGE | KOV_SEC_STRINGS;

const kov_target_vector test_vector =
    kov_generic_vector("merge-test", KOV_FLAVOUR_UNKNOWN, KOV_LITTLE_ENDIAN, KOV_LITTLE_ENDIAN);

// Input sections held in memory, an output file with one output section, and the merge groups.
class Merge : public testing::Test {
 protected:
  // Builds the input by hand instead of opening a file: it needs a target and a read direction,
  // and its sections get their bytes from add(). The output is a real "binary" file in the scratch
  // directory, because write_all() reads the result back from disk.
  void SetUp() override {
    input = kov_file_new();
    input->target = &test_vector;
    input->direction = KOV_DIR_READ;
    output_path = dir.file("merged.out");
    output = kov_open_for_writing(output_path.c_str(), "binary");
    out_section = kov_add_new_section_flags(output, ".rodata", KOV_SEC_HAS_CONTENTS);
    // With the section at file position 0, an offset in the output section is also an offset in
    // the file, which write_all() relies on when it compares from the first byte.
    out_section->file_pos = 0;
  }
  // The groups refer to sections of the input, so they are released while both files still exist.
  // The list may still be null here, as it is after a test whose sections were all refused.
  void TearDown() override {
    kov_release_merge_groups(groups);
    kov_close_without_writing(output);
    kov_file_delete(input);
  }

  // Makes one input section and offers it to the merge. The name and contents come from the input
  // file's pool, so no test frees them. The return value only says that nothing failed: a section
  // unfit for merging also answers true, and is recognised by its null slot in members.
  kov_section* add(const std::string& bytes, kov_section_flags flags, uint32_t entity_size, uint32_t alignment_power) {
    auto* name = static_cast<char*>(kov_pool_alloc(input, 16));
    // The name needs at most 3 characters for ".in", 11 for a 32-bit int and the terminator, 15 in
    // all, so 16 bytes are enough.
    std::snprintf(name, 16, ".in%d", count++);
    kov_section* s = kov_add_new_section_flags(input, name, flags | KOV_SEC_HAS_CONTENTS | KOV_SEC_IN_MEMORY);
    s->contents = static_cast<uint8_t*>(kov_pool_alloc(input, bytes.size()));
    std::memcpy(s->contents, bytes.data(), bytes.size());
    s->size = bytes.size();
    s->entry_size = entity_size;
    s->alignment_power = alignment_power;
    s->output_section = out_section;
    // The address of the map slot is handed over, and a later run() can still write through it:
    // ExcludedMembersLeaveTheMerge sees its slot become null. std::map keeps a value in place
    // while others are inserted; a container that moves its values would break this.
    EXPECT_TRUE(_kov_add_merge_section(input, &groups, s, &members[s]));
    return s;
  }
  // The last argument is the callback for sections taken out of the merge; without one they leave
  // silently.
  bool run() { return kov_run_section_merge(input, nullptr, groups, nullptr); }
  // Places the kept sections one after the other in the output section, writes them and answers its bytes.
  std::string write_all() {
    uint64_t at = 0;
    for (auto& [s, m] : members) {
      // Sections that were refused, and those whose entities are all kept elsewhere, get no room
      // in the output.
      if (m == nullptr || (s->flags & KOV_SEC_EXCLUDE) != 0) continue;
      uint64_t alignment = uint64_t{1} << s->alignment_power;
      // Rounds up to the next multiple of the alignment: at 5 with alignment 4 gives (5 + 3) / 4 *
      // 4 = 8.
      at = (at + alignment - 1) / alignment * alignment;
      // The size used here is the one after the merge, so run() has to come first. place() later
      // adds this offset to the place inside the section.
      s->output_offset = at;
      at += s->size;
    }
    // The output section gets its full size before any member is written into it.
    out_section->size = at;
    for (auto& [s, m] : members)
      if (m != nullptr && (s->flags & KOV_SEC_EXCLUDE) == 0) {
        EXPECT_TRUE(_kov_write_merged_section(output, s, m));
      }
    // The file is read back through its path, not through the kov_file, so buffered bytes must
    // reach the disk first.
    kov_io_flush(output);
    std::vector<uint8_t> bytes = kovtest::read_file(output_path);
    // Makes the result exactly as long as the layout: a shorter file is filled up with zeros, a
    // longer one is cut.
    bytes.resize(at);
    return std::string(bytes.begin(), bytes.end());
  }
  // Where a byte of an input section lands in the output section.
  uint64_t place(kov_section* s, uint64_t offset) {
    kov_section* holder = s;
    // The call may replace holder with another section, the one that kept the entity. That is why
    // output_offset is read from holder in a later statement and not from s. When several sections
    // are kept, write_all() must have set the offsets before.
    uint64_t in_holder = _kov_merged_section_offset(output, &holder, members[s], offset);
    return holder->output_offset + in_holder;
  }

  kovtest::scratch_dir dir;
  kov_file* input = nullptr;
  kov_file* output = nullptr;
  std::string output_path;
  kov_section* out_section = nullptr;
  // Head of the list of groups; the first section accepted by add() makes it non-null.
  kov_merge_group* groups = nullptr;
  // A null value means that the section was refused, or was taken out of the merge later.
  std::map<kov_section*, kov_merge_member*> members;
  int count = 0;
};

// The length has to be given: built from "\0" alone, the string would end at the first zero byte
// and be empty.
const std::string Z("\0", 1);

TEST_F(Merge, StringsAndTheirTailsAreStoredOnce) {
  kov_section* a = add("abc" + Z + "bc" + Z, MERGE_STRINGS, 1, 0);
  kov_section* b = add("abc" + Z, MERGE_STRINGS, 1, 0);
  ASSERT_NE(members[a], nullptr);
  ASSERT_TRUE(run());
  // The input had 4 + 3 = 7 bytes; "bc" and its terminator are found inside "abc", which leaves 4.
  EXPECT_EQ(a->size, 4u);
  // Every entity of the second section is kept by the first: it leaves the output.
  EXPECT_NE(b->flags & KOV_SEC_EXCLUDE, 0u);
  EXPECT_NE(b->flags & KOV_SEC_KEEP, 0u);
  EXPECT_EQ(write_all(), "abc" + Z);
  EXPECT_EQ(place(a, 0), 0u);
  EXPECT_EQ(place(a, 4), 1u);  // "bc" is the tail of "abc"
  // Offset 5 is the "c" of "bc", one byte into an entity that now starts at 1, so it lands at 1 +
  // 1 = 2.
  EXPECT_EQ(place(a, 5), 2u);
  // Section b is no longer in the output, yet its offsets still resolve, because place() follows
  // the holder to a.
  EXPECT_EQ(place(b, 0), 0u);
  EXPECT_EQ(place(b, 2), 2u);
}

TEST_F(Merge, TailsKeepTheirAlignment) {
  // "bc" at offset 2 of a 4-aligned section needs 2-alignment; inside "abc" it would land at an odd offset.
  kov_section* a = add("abc" + Z, MERGE_STRINGS, 1, 2);
  kov_section* b = add("x" + Z + "bc" + Z, MERGE_STRINGS, 1, 2);
  ASSERT_TRUE(run());
  // Section b has to stay, since it holds strings that a cannot provide at a fitting offset.
  EXPECT_EQ(b->flags & KOV_SEC_EXCLUDE, 0u);
  std::string out = write_all();
  // The exact place is left open; what counts is an even offset with the whole string, terminator
  // included, behind it.
  uint64_t bc = place(b, 2);
  EXPECT_EQ(bc % 2, 0u);
  EXPECT_EQ(out.substr(bc, 3), "bc" + Z);
  EXPECT_EQ(out.substr(place(a, 0), 4), "abc" + Z);
}

// Uses the same strings as the test before, but with alignment power 0: now an odd offset is good
// enough, and "bc" may sit one byte into "abc".
TEST_F(Merge, TailsWithoutAlignmentNeedsAreShared) {
  kov_section* c = add("abc" + Z, MERGE_STRINGS, 1, 0);
  kov_section* d = add("x" + Z + "bc" + Z, MERGE_STRINGS, 1, 0);
  ASSERT_TRUE(run());
  // Called for its side effect: it sets the output offsets that place() adds; the bytes are not
  // needed.
  write_all();
  EXPECT_EQ(place(d, 2), place(c, 1));
}

TEST_F(Merge, BetterAlignedCopyReplacesTheFirst) {
  // "abc" first met at offset 2 (2-aligned), then at offset 0 of a 4-aligned section: the second copy is kept.
  kov_section* a = add("x" + Z + "abc" + Z, MERGE_STRINGS, 1, 2);
  kov_section* b = add("abc" + Z, MERGE_STRINGS, 1, 2);
  ASSERT_TRUE(run());
  std::string out = write_all();
  // A reference through a must follow the string to the copy in b, although a was the first to
  // bring it.
  EXPECT_EQ(place(a, 2), place(b, 0));
  EXPECT_EQ(place(b, 0) % 4, 0u);
  EXPECT_EQ(out.substr(place(a, 2), 4), "abc" + Z);
  // Moving "abc" away must not disturb the other string of the same section.
  EXPECT_EQ(out.substr(place(a, 0), 2), "x" + Z);
}

TEST_F(Merge, ConstantsAreSharedByValue) {
  // Stores the words little-endian whatever the host's byte order, so the expected bytes are the
  // same everywhere.
  auto words = [](std::vector<uint32_t> v) {
    std::string s(v.size() * 4, '\0');
    for (size_t i = 0; i < v.size(); ++i) kov_store_le32(v[i], &s[4 * i]);
    return s;
  };
  kov_section* a = add(words({1, 2, 3}), KOV_SEC_MERGE, 4, 2);
  kov_section* b = add(words({3, 4, 1}), KOV_SEC_MERGE, 4, 2);
  ASSERT_TRUE(run());
  EXPECT_EQ(a->size, 12u);
  // Of 3, 4 and 1 only the 4 is new, so b shrinks from 12 bytes to 4.
  EXPECT_EQ(b->size, 4u);
  std::string out = write_all();
  EXPECT_EQ(out, words({1, 2, 3, 4}));
  // The 3 is the third word of a, at 2 * 4 = 8. The 4 follows a's 12 bytes, and the 1 is found at
  // 0.
  EXPECT_EQ(place(b, 0), 8u);
  EXPECT_EQ(place(b, 4), 12u);
  EXPECT_EQ(place(b, 8), 0u);
  // Offset 10 is two bytes into b's third constant, the 1 stored at 0, so it maps to 0 + 2.
  EXPECT_EQ(place(b, 10), 2u);  // inside a constant
}

TEST_F(Merge, WideCharacterStrings) {
  // Writes the low byte of a character first and ends with a terminator that is a whole character,
  // two zero bytes.
  auto wide = [](const std::u16string& text) {
    std::string s;
    for (char16_t c : text) s += std::string{static_cast<char>(c & 0xff), static_cast<char>(c >> 8)};
    return s + std::string(2, '\0');
  };
  kov_section* a = add(wide(u"hello") + wide(u"lo"), MERGE_STRINGS, 2, 1);
  kov_section* b = add(wide(u"llo"), MERGE_STRINGS, 2, 1);
  ASSERT_TRUE(run());
  std::string out = write_all();
  EXPECT_EQ(out, wide(u"hello"));
  // "hello" takes 5 * 2 + 2 = 12 bytes, so input offset 12 is the start of "lo". It is found at
  // the fourth character of "hello", 3 * 2 = 6.
  EXPECT_EQ(place(a, 12), 6u);
  EXPECT_EQ(place(b, 0), 4u);
  // "llo" starts at byte 4 of "hello"; byte 3 of it is the high half of its second character and
  // lands at 4 + 3 = 7.
  EXPECT_EQ(place(b, 3), 7u);
}

TEST_F(Merge, SectionsThatCannotBeMergedAreLeftOut) {
  struct row {
    const char* what;
    std::string bytes;
    kov_section_flags flags;
    uint32_t entity_size;
    uint32_t alignment_power;
  };
  // Each row breaks one condition by its numbers: 12 bytes leave a rest of 4 when cut into 8-byte
  // constants; alignment power 3 asks for 8 bytes where a constant has 4; 3-byte characters are
  // smaller than an alignment of 4; 6 is larger than 4 but not a multiple of it.
  const row rows[] = {
      {"constants that do not fill the section", std::string(12, 'x'), KOV_SEC_MERGE, 8, 3},
      {"an empty section", "", KOV_SEC_MERGE, 4, 2},
      {"no entity size", "abcd", KOV_SEC_MERGE, 0, 0},
      {"relocated contents", "abcd", KOV_SEC_MERGE | KOV_SEC_RELOC, 4, 2},
      {"an excluded section", "abcd", KOV_SEC_MERGE | KOV_SEC_EXCLUDE, 4, 2},
      {"constants smaller than the alignment", "abcd", KOV_SEC_MERGE, 4, 3},
      {"strings of 3-byte characters below the alignment", "abc" + std::string(3, '\0'), MERGE_STRINGS, 3, 2},
      {"an entity size that is no multiple of the alignment", std::string(12, 'x'), KOV_SEC_MERGE, 6, 2},
      {"an alignment beyond 31 bits", "abcd", KOV_SEC_MERGE, 4, 32},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    kov_section* s = add(r.bytes, r.flags, r.entity_size, r.alignment_power);
    // add() has already checked that the call succeeded, so a refusal is not an error: the section
    // just gets no record and stays as it is.
    EXPECT_EQ(members[s], nullptr);
  }
  // A refused section must not leave an empty group behind either.
  EXPECT_EQ(groups, nullptr);
}

TEST_F(Merge, OffsetsAtAndBeyondTheEnd) {
  // The section has 4 + 3 = 7 bytes and nothing in it can be shared, so the merged size is 7 as
  // well.
  kov_section* a = add("abc" + Z + "de" + Z, MERGE_STRINGS, 1, 0);
  ASSERT_TRUE(run());
  captured_messages messages;
  // Offset 7 is just past the last byte. It is allowed and maps to the end without a message.
  // write_all() was not called, so the sum in place() rests on an output_offset that is still
  // zero.
  EXPECT_EQ(place(a, 7), 7u);
  EXPECT_EQ(messages.count(), 0u);
  kov_section* holder = a;
  // One byte further is reported, and the answer is held at the end of the merged section, 7.
  EXPECT_EQ(_kov_merged_section_offset(output, &holder, members[a], 8), 7u);
  EXPECT_TRUE(messages.saw("%pB: access beyond end of merged section (%lld)", "(8)"));
  // No record: the offset stays.
  EXPECT_EQ(_kov_merged_section_offset(output, &holder, nullptr, 123), 123u);
}

TEST_F(Merge, ZeroPaddingMapsOntoATerminator) {
  // Padding zeros behind a string at unaligned offsets make no entity of their own.
  kov_section* a = add("ab" + Z + Z, MERGE_STRINGS, 1, 1);
  ASSERT_TRUE(run());
  std::string out = write_all();
  // Offset 3 is the second zero. Which zero byte it maps to is left open; it must only read as a
  // terminator.
  EXPECT_EQ(out[place(a, 3)], '\0');
  EXPECT_EQ(out.substr(place(a, 0), 3), "ab" + Z);
}

TEST_F(Merge, ExcludedMembersLeaveTheMerge) {
  // The callback is a plain function pointer, so its lambda cannot capture anything; a static
  // vector can be reached without capturing. It is cleared because it would outlive one run of the
  // test.
  static std::vector<kov_section*> removed;
  removed.clear();
  kov_section* a = add("one" + Z, MERGE_STRINGS, 1, 0);
  kov_section* b = add("two" + Z, MERGE_STRINGS, 1, 0);
  // The flag is set after add() on purpose: a section already excluded when it is offered is
  // refused at once, and would never reach the removal done by the run.
  b->flags |= KOV_SEC_EXCLUDE;
  ASSERT_TRUE(kov_run_section_merge(input, nullptr, groups, [](kov_file*, kov_section* s) { removed.push_back(s); }));
  // The run wrote null through the slot address that add() had passed on.
  EXPECT_EQ(members[b], nullptr);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0], b);
  EXPECT_EQ(write_all(), "one" + Z);
  EXPECT_NE(members[a], nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Clang objects built with -fmerge-constants

TEST(MergeClangObjects, ReferencesFindTheirBytesAfterTheMerge) {
  if (kov_lookup_target_name("elf64-littleaarch64") == nullptr || !kovtest::tool_exists("clang"))
    GTEST_SKIP() << "clang or the AArch64 ELF vector is missing";
  kovtest::scratch_dir dir;
  const char* sources[] = {
      "const char* s1(void) { return \"hello world\"; }\n"
      "const char* s2(void) { return \"world\"; }\n"
      "double d1(double x) { return x * 3.14159 + 2.71828; }\n",
      "const char* t1(void) { return \"hello world\"; }\n"
      "const char* t2(void) { return \"other\"; }\n"
      "const char* t3(void) { return \"ld\"; }\n"
      "double d2(double x) { return x * 3.14159 - 1.41421; }\n",
  };
  std::vector<kov_file*> objects;
  // Both objects are compiled separately, so a string or constant they have in common can only be
  // joined by the merge and not by the compiler.
  for (int i = 0; i < 2; ++i) {
    std::string c = dir.file("m" + std::to_string(i) + ".c"), o = dir.file("m" + std::to_string(i) + ".o");
    kovtest::write_file(c, std::string(sources[i]));
    ASSERT_TRUE(kovtest::run("clang --target=aarch64-none-elf -O1 -fmerge-constants -c '" + c + "' -o '" + o + "'"));
    kov_file* f = kov_open_for_reading(o.c_str(), nullptr);
    ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_OBJECT));
    objects.push_back(f);
  }
  // One output section for the strings and one for the constants.
  std::string out_path = dir.file("out.bin");
  kov_file* output = kov_open_for_writing(out_path.c_str(), "binary");
  ASSERT_TRUE(kov_assign_format(output, KOV_FORMAT_OBJECT));
  kov_section* out_strings = kov_add_new_section_flags(output, ".rodata.str", KOV_SEC_HAS_CONTENTS);
  kov_section* out_constants = kov_add_new_section_flags(output, ".rodata.cst", KOV_SEC_HAS_CONTENTS);
  out_strings->file_pos = 0;
  // The strings take 18 bytes from position 0, so starting the constants at 0x1000 keeps the two
  // output sections apart in one file.
  out_constants->file_pos = 0x1000;
  kov_merge_group* groups = nullptr;
  std::map<kov_section*, kov_merge_member*> members;
  // The bytes are saved before the run, because the merge changes the sizes of the sections and
  // the checks below need the old offsets and contents.
  std::map<kov_section*, std::vector<uint8_t>> original;
  for (kov_file* f : objects) {
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      // The compiler's .comment is mergeable too; the program's data is what the references point into.
      if ((s->flags & KOV_SEC_MERGE) == 0 || std::strncmp(s->name, ".rodata", 7) != 0) continue;
      // Strings and constants go to different output sections, so the position of a reference
      // depends on the section that holds it.
      s->output_section = (s->flags & KOV_SEC_STRINGS) != 0 ? out_strings : out_constants;
      std::vector<uint8_t>& bytes = original[s];
      bytes.resize(s->size);
      ASSERT_TRUE(kov_read_section_contents(f, s, bytes.data(), 0, s->size));
      // The sections of both objects go into the same list of groups, which is what allows merging
      // across files.
      ASSERT_TRUE(_kov_add_merge_section(f, &groups, s, &members[s]));
      ASSERT_NE(members[s], nullptr) << s->name;
    }
  }
  ASSERT_GE(members.size(), 4u);
  // One object stands for the run; the groups passed along contain the sections of both.
  ASSERT_TRUE(kov_run_section_merge(objects[0], nullptr, groups, nullptr));
  // Lay the kept sections out the way a linker would, then write them.
  std::map<kov_section*, uint64_t> ends;
  for (auto& [s, m] : members) {
    if ((s->flags & KOV_SEC_EXCLUDE) != 0) continue;
    // A new map entry starts at zero, so each output section begins its own count at offset 0.
    uint64_t& end = ends[s->output_section];
    uint64_t alignment = uint64_t{1} << s->alignment_power;
    end = (end + alignment - 1) / alignment * alignment;
    s->output_offset = end;
    end += s->size;
  }
  out_strings->size = ends[out_strings];
  out_constants->size = ends[out_constants];
  // "hello world" once, "world" and "ld" inside it, "other" once.
  EXPECT_EQ(out_strings->size, std::string("hello world").size() + 1 + std::string("other").size() + 1);
  EXPECT_EQ(out_constants->size, 3u * 8);  // one copy of the constant both use, and one of each other
  for (auto& [s, m] : members)
    if ((s->flags & KOV_SEC_EXCLUDE) == 0) {
      ASSERT_TRUE(_kov_write_merged_section(output, s, m));
    }
  kov_io_flush(output);
  std::vector<uint8_t> image = kovtest::read_file(out_path);
  // Every relocation that points into a mergeable section finds the same bytes in the output.
  int references = 0;
  for (kov_file* f : objects) {
    // The bound is in bytes and is turned into a number of pointers, with one more as a spare.
    std::vector<kov_symbol*> symbols(kov_symbol_table_bound(f) / sizeof(kov_symbol*) + 1);
    ASSERT_GE(kov_read_symbol_table(f, symbols.data()), 0);
    kov_section* text = kov_find_section_by_name(f, ".text");
    ASSERT_NE(text, nullptr);
    std::vector<kov_reloc_entry*> relocs(kov_section_reloc_bound(f, text) / sizeof(kov_reloc_entry*) + 1);
    int64_t n = kov_read_section_relocs(f, text, relocs.data(), symbols.data());
    ASSERT_GT(n, 0);
    for (int64_t i = 0; i < n; ++i) {
      // A relocation holds a pointer to a slot of the symbol table, not to the symbol, so symbols
      // must live as long as relocs is used.
      kov_symbol* sym = *relocs[static_cast<size_t>(i)]->symbol;
      kov_section* target = sym->section;
      if (members.count(target) == 0) continue;
      // Value plus addend gives the input offset whether the compiler refers to a label of its own
      // or to the section with an addend.
      uint64_t offset = sym->value + relocs[static_cast<size_t>(i)]->addend;
      kov_section* holder = target;
      uint64_t at = _kov_merged_section_offset(output, &holder, members[target], offset);
      // The position comes from the holder after the call, since the bytes may have been kept by a
      // section of the other object.
      uint64_t position = static_cast<uint64_t>(holder->output_section->file_pos) + holder->output_offset + at;
      const std::vector<uint8_t>& before = original[target];
      if ((target->flags & KOV_SEC_STRINGS) != 0) {
        // Compares up to the terminator, which is all a reference to a shared tail can rely on.
        std::string want(reinterpret_cast<const char*>(&before[offset]));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[position])), want);
      } else {
        // The constants are doubles, so 8 bytes are compared.
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(position),
                                       image.begin() + static_cast<std::ptrdiff_t>(position + 8)),
                  std::vector<uint8_t>(before.begin() + static_cast<std::ptrdiff_t>(offset),
                                       before.begin() + static_cast<std::ptrdiff_t>(offset + 8)));
      }
      ++references;
    }
  }
  // Without this bound the loop could pass having compared nothing. Five string uses and four
  // constant uses make 18 relocations when each has its own pair.
  EXPECT_GE(references, 12);  // an ADRP and an ADD or LDR per string and per constant
  kov_release_merge_groups(groups);
  kov_close_without_writing(output);
  for (kov_file* f : objects) kov_close_file(f);
}

}  // namespace
