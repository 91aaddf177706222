// The stabs line finder over a .stab section built here: directory and file, function names, lines, no stabs.
#include "kov/kov.h"
#include "kov-test-util.h"
#include "test-vectors.h"

#include <gtest/gtest.h>

namespace {

// Packs one 12-byte little-endian entry: string offset at 0, type at 4, a zero byte at 5, desc at
// 6 and value at 8.
std::string stab(uint32_t strx, uint8_t type, uint16_t desc, uint32_t value) {
  std::string e(12, '\0');
  kov_store_le32(strx, e.data());
  e[4] = static_cast<char>(type);
  kov_store_le16(desc, e.data() + 6);
  kov_store_le32(value, e.data() + 8);
  return e;
}

class Stabs : public testing::Test {
 protected:
  void SetUp() override {
    kovtest::reset_test_states();
    kovtest::test_states[0].signature = "OBJ";
  }
  // Lays the bytes out as "OBJ", the entries, then the strings, and adds the sections by hand, so
  // their file positions must match that layout: ".stab" starts at 3 and ".stabstr" at 3 plus the
  // entries' size. The caller closes the file.
  kov_file* file_with(const std::string& stabs, const std::string& strings) {
    std::string bytes = "OBJ" + stabs + strings;
    kovtest::write_file(dir.file("stabs.o"), bytes);
    kov_file* f = kov_open_for_reading(dir.file("stabs.o").c_str(), "test-obj");
    kov_section* text = kov_add_new_section_flags(f, ".text", KOV_SEC_CODE | KOV_SEC_HAS_CONTENTS);
    text->vma = 0;
    kov_section* s = kov_add_new_section_flags(f, ".stab", KOV_SEC_HAS_CONTENTS);
    s->file_pos = 3;
    s->size = stabs.size();
    kov_section* str = kov_add_new_section_flags(f, ".stabstr", KOV_SEC_HAS_CONTENTS);
    str->file_pos = static_cast<int64_t>(3 + stabs.size());
    str->size = strings.size();
    return f;
  }
  // Declared before the list that takes its address, so that it is built first and destroyed last.
  kov_target_vector obj = kovtest::make_test_vector(0, "test-obj", 1);
  kovtest::installed_targets list{{&obj}};
  kovtest::scratch_dir dir;
};

TEST_F(Stabs, LinesFunctionsAndJoinedFileNames) {
  // Strings: 1 "/src/", 7 "a.c", 11 "main:F(0,1)", 23 "/abs/b.c", 32 "helper:f1".
  std::string strings = std::string("\0/src/\0a.c\0main:F(0,1)\0/abs/b.c\0helper:f1\0", 42);
  std::string stabs = stab(0, 0x00, 0, static_cast<uint32_t>(strings.size())) + stab(1, 0x64, 0, 0) +
                      stab(7, 0x64, 0, 0x100) + stab(11, 0x24, 0, 0x100) + stab(0, 0x44, 10, 0) +
                      stab(0, 0x44, 11, 8) + stab(0, 0x44, 12, 16) + stab(0, 0x64, 0, 0) + stab(23, 0x64, 0, 0x200) +
                      stab(32, 0x24, 0, 0x200) + stab(0, 0x44, 40, 0);
  kov_file* f = file_with(stabs, strings);
  kov_section* text = kov_find_section_by_name(f, ".text");
  kov_stab_find_info* info = nullptr;
  struct row {
    uint64_t offset;
    bool found;
    const char* file;
    const char* function;
    unsigned line;
  };
  const row rows[] = {
      {0x50, false, nullptr, nullptr, 0},      {0x10c, true, "/src/a.c", "main", 11},
      {0x100, true, "/src/a.c", "main", 10},   {0x120, true, "/src/a.c", "main", 12},
      {0x204, true, "/abs/b.c", "helper", 40}, {0x10d, true, "/src/a.c", "main", 11},
  };
  for (const row& r : rows) {
    // The start values differ from what the first row expects of found and from each row's line,
    // so a result that was not stored shows up.
    bool found = true;
    const char* file = nullptr;
    const char* function = nullptr;
    unsigned line = 99;
    ASSERT_TRUE(kov_stabs_find_source_line(f, nullptr, text, r.offset, &found, &file, &function, &line, &info));
    EXPECT_EQ(found, r.found) << r.offset;
    if (!r.found) continue;
    EXPECT_STREQ(file, r.file) << r.offset;
    EXPECT_STREQ(function, r.function) << r.offset;
    EXPECT_EQ(line, r.line) << r.offset;
  }
  kov_close_file(f);
}

TEST_F(Stabs, MissingStringSectionMeansNoStabs) {
  kovtest::write_file(dir.file("none.o"), "OBJ");
  kov_file* f = kov_open_for_reading(dir.file("none.o").c_str(), "test-obj");
  kov_section* text = kov_add_new_section_flags(f, ".text", KOV_SEC_CODE);
  kov_add_new_section_flags(f, ".stab", KOV_SEC_HAS_CONTENTS)->size = 12;
  kov_stab_find_info* info = nullptr;
  bool found = true;
  const char *file, *function;
  unsigned line;
  // The second round runs with whatever the first one left in info and must give the same answer.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(kov_stabs_find_source_line(f, nullptr, text, 0, &found, &file, &function, &line, &info));
    EXPECT_FALSE(found);
    EXPECT_STREQ(file, f->name);
  }
  kov_close_file(f);
}

TEST_F(Stabs, NamesOutsideTheStringsAreIgnored) {
  std::string strings = std::string("\0a.c\0", 5);
  // The header claims 0xffffffff bytes of strings while the section has 5. The function's name
  // offset lies outside them, so its name stays null, yet the line entry at 0x10 is still found.
  std::string stabs = stab(0, 0x00, 0, 0xffffffff) + stab(1, 0x64, 0, 0) + stab(0x7fffffff, 0x24, 0, 0x10) +
                      stab(0, 0x44, 3, 0) + stab(0x7ffffff0, 0x84, 0, 0);
  kov_file* f = file_with(stabs, strings);
  kov_stab_find_info* info = nullptr;
  bool found = false;
  const char *file, *function;
  unsigned line;
  EXPECT_TRUE(kov_stabs_find_source_line(f, nullptr, kov_find_section_by_name(f, ".text"), 0x10, &found, &file,
                                         &function, &line, &info));
  EXPECT_TRUE(found);
  EXPECT_EQ(function, nullptr);
  kov_close_file(f);
}

}  // namespace
