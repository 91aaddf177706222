// Stabs section linking: merged strings, one header, repeated header files excluded, discarded functions dropped,
// offsets mapped, and hostile sections.
#include "kov/kov.h"
#include "kov/stabs.h"
#include "format-test-util.h"
#include "kov-test-util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using formattest::captured_messages;

constexpr uint8_t N_UNDF = 0x00, N_SO = 0x64, N_LSYM = 0x80, N_FUN = 0x24, N_SLINE = 0x44, N_STSYM = 0x26;
constexpr uint8_t N_BINCL = 0x82, N_EINCL = 0xa2, N_EXCL = 0xc2;

const kov_target_vector test_vector =
    kov_generic_vector("stabs-test", KOV_FLAVOUR_UNKNOWN, KOV_LITTLE_ENDIAN, KOV_LITTLE_ENDIAN);

// One entry as a test writes it: its string (empty for none) and fields.
struct stab {
  std::string text;
  uint8_t type;
  uint32_t value = 0;
  uint16_t desc = 0;
};

struct decoded_stab {
  uint32_t strx;
  uint8_t type;
  uint16_t desc;
  uint32_t value;
};

std::vector<decoded_stab> decode(const std::string& bytes) {
  std::vector<decoded_stab> out;
  for (size_t at = 0; at + 12 <= bytes.size(); at += 12) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    out.push_back({static_cast<uint32_t>(kov_load_le32(p)), p[4], static_cast<uint16_t>(kov_load_le16(p + 6)),
                   static_cast<uint32_t>(kov_load_le32(p + 8))});
  }
  return out;
}

class StabsLink : public testing::Test {
 protected:
  void SetUp() override {
    output_path = dir.file("out");
    output = kov_open_for_writing(output_path.c_str(), "binary");
    output->target = &test_vector;
    out_stab = kov_add_new_section_flags(output, ".stab", KOV_SEC_HAS_CONTENTS);
    out_stab->file_pos = 0;
    out_stabstr = kov_add_new_section_flags(output, ".stabstr", KOV_SEC_HAS_CONTENTS);
    out_stabstr->file_pos = 0x10000;
  }
  void TearDown() override {
    if (link.strings != nullptr) kov_stabs_write_strings(output, &link);
    kov_close_without_writing(output);
    for (kov_file* f : inputs) kov_file_delete(f);
  }

  kov_section* in_memory(kov_file* f, const char* name, const std::string& bytes) {
    kov_section* s = kov_add_section_anyhow_flags(f, name, KOV_SEC_HAS_CONTENTS | KOV_SEC_IN_MEMORY | KOV_SEC_DEBUGGING);
    s->contents = static_cast<uint8_t*>(kov_pool_alloc(f, bytes.size()));
    std::memcpy(s->contents, bytes.data(), bytes.size());
    s->size = bytes.size();
    return s;
  }
  // An input file whose ".stab" holds the entries, their strings in ".stabstr" (a header entry first, when
  // asked, with the unit's string size).
  struct object {
    kov_file* file;
    kov_section* stab;
    kov_section* stabstr;
    kov_stabs_section_info* info = nullptr;
    uint64_t string_offset = 0;  // the string base of the file's next compilation unit
  };
  object make(const std::vector<stab>& entries, bool header = true, const std::string* raw_strings = nullptr) {
    kov_file* f = kov_file_new();
    f->target = &test_vector;
    f->direction = KOV_DIR_READ;
    inputs.push_back(f);
    std::string strings(1, '\0');
    std::string bytes;
    auto put = [&](uint32_t strx, uint8_t type, uint16_t desc, uint32_t value) {
      char e[12] = {};
      kov_store_le32(strx, e);
      e[4] = static_cast<char>(type);
      kov_store_le16(desc, e + 6);
      kov_store_le32(value, e + 8);
      bytes.append(e, 12);
    };
    std::vector<uint32_t> offsets;
    for (const stab& s : entries) {
      if (s.text.empty()) {
        offsets.push_back(0);
        continue;
      }
      offsets.push_back(static_cast<uint32_t>(strings.size()));
      strings += s.text;
      strings += '\0';
    }
    if (raw_strings != nullptr) strings = *raw_strings;
    if (header) put(0, N_UNDF, static_cast<uint16_t>(entries.size()), static_cast<uint32_t>(strings.size()));
    for (size_t i = 0; i < entries.size(); ++i) put(offsets[i], entries[i].type, entries[i].desc, entries[i].value);
    object o{f, in_memory(f, ".stab", bytes), in_memory(f, ".stabstr", strings)};
    o.stab->output_section = out_stab;
    o.stabstr->output_section = out_stabstr;
    return o;
  }
  bool merge(object& o) {
    return kov_stabs_merge_section(o.file, &link, o.stab, o.stabstr, &o.info, &o.string_offset);
  }
  // Places the kept ".stab" sections one after the other and writes them; answers the output's entries.
  std::vector<decoded_stab> write_all(std::vector<object*> objects) {
    uint64_t at = 0;
    for (object* o : objects) {
      o->stab->output_offset = at;
      at += o->stab->size;
    }
    out_stab->size = at;
    link.stabstr->output_section = out_stabstr;
    out_stabstr->size = kov_strtab_size(link.strings);
    for (object* o : objects) {
      std::vector<uint8_t> contents(o->stab->raw_size);
      std::memcpy(contents.data(), o->stab->contents, contents.size());
      EXPECT_TRUE(kov_stabs_write_section(output, &link, o->stab, o->info, contents.data()));
    }
    EXPECT_TRUE(kov_stabs_write_strings(output, &link));
    kov_io_flush(output);
    std::vector<uint8_t> file = kovtest::read_file(output_path);
    written_strings.assign(file.begin() + 0x10000, file.begin() + 0x10000 + static_cast<std::ptrdiff_t>(out_stabstr->size));
    return decode(std::string(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at)));
  }
  std::string string_at(uint32_t offset) const { return std::string(written_strings.c_str() + offset); }

  kovtest::scratch_dir dir;
  std::string output_path;
  kov_file* output = nullptr;
  kov_section* out_stab = nullptr;
  kov_section* out_stabstr = nullptr;
  std::vector<kov_file*> inputs;
  kov_stabs_link_info link{};
  std::string written_strings;
};

TEST_F(StabsLink, RepeatedHeaderFileIsExcluded) {
  // The same header in two compilation units: its type numbers differ by file number only.
  object a = make({{"a.c", N_SO}, {"h.h", N_BINCL}, {"int:t(0,1)=r(0,1);", N_LSYM}, {"", N_EINCL},
                   {"main:F(0,1)", N_FUN, 0x10}});
  object b = make({{"b.c", N_SO}, {"h.h", N_BINCL}, {"int:t(2,1)=r(2,1);", N_LSYM}, {"", N_EINCL},
                   {"other:F(0,1)", N_FUN, 0x20}});
  ASSERT_TRUE(merge(a));
  ASSERT_TRUE(merge(b));
  // b loses its header entry (only the first unit's survives), the header file's own entry and its end.
  EXPECT_EQ(a.stab->size, 6u * 12);
  EXPECT_EQ(b.stab->size, 3u * 12);
  EXPECT_NE(b.stabstr->flags & KOV_SEC_EXCLUDE, 0u);
  std::vector<decoded_stab> out = write_all({&a, &b});
  ASSERT_EQ(out.size(), 9u);
  // One header: the merged string table's size and the number of entries that follow it.
  EXPECT_EQ(out[0].type, N_UNDF);
  EXPECT_EQ(out[0].value, out_stabstr->size);
  EXPECT_EQ(out[0].desc, 8);
  // The first copy's begin carries the characters' sum; the repeated one became an exclusion entry with it.
  unsigned sum = 0;
  for (char ch : std::string("int:t(,1)=r(,1);")) sum += static_cast<unsigned char>(ch);
  EXPECT_EQ(out[2].type, N_BINCL);
  EXPECT_EQ(out[2].value, sum);
  EXPECT_EQ(out[6].type, N_SO);
  EXPECT_EQ(out[7].type, N_EXCL);
  EXPECT_EQ(out[7].value, sum);
  EXPECT_EQ(string_at(out[7].strx), "h.h");
  EXPECT_EQ(out[8].type, N_FUN);
  EXPECT_EQ(string_at(out[8].strx), "other:F(0,1)");
  // The header file's name is stored once.
  EXPECT_EQ(out[2].strx, out[7].strx);
  EXPECT_EQ(string_at(out[1].strx), "a.c");
}

TEST_F(StabsLink, DifferentHeaderContentsAreBothKept) {
  object a = make({{"h.h", N_BINCL}, {"x:t(0,1)", N_LSYM}, {"", N_EINCL}});
  object b = make({{"h.h", N_BINCL}, {"y:t(0,1)", N_LSYM}, {"", N_EINCL}});
  ASSERT_TRUE(merge(a));
  ASSERT_TRUE(merge(b));
  EXPECT_EQ(b.stab->size, 3u * 12);
  std::vector<decoded_stab> out = write_all({&a, &b});
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[4].type, N_BINCL);
  EXPECT_EQ(string_at(out[5].strx), "y:t(0,1)");
}

TEST_F(StabsLink, NestedHeadersAreExcludedOnTheirOwn) {
  std::vector<stab> unit = {{"outer.h", N_BINCL}, {"o:t(1,1)", N_LSYM}, {"inner.h", N_BINCL}, {"i:t(2,1)", N_LSYM},
                            {"", N_EINCL},        {"p:t(1,2)", N_LSYM}, {"", N_EINCL}};
  object a = make(unit);
  object b = make(unit);
  ASSERT_TRUE(merge(a));
  ASSERT_TRUE(merge(b));
  // b keeps the outer begin (made an exclusion) and the inner header, which is then excluded by itself.
  std::vector<decoded_stab> out = write_all({&a, &b});
  ASSERT_EQ(out.size(), 8u + 2u);
  EXPECT_EQ(out[8].type, N_EXCL);
  EXPECT_EQ(string_at(out[8].strx), "outer.h");
  EXPECT_EQ(out[9].type, N_EXCL);
  EXPECT_EQ(string_at(out[9].strx), "inner.h");
}

TEST_F(StabsLink, InvalidStringIndexIsAnError) {
  object a = make({{"x", N_LSYM}});
  // The entry's offset points at the end of its strings.
  kov_store_le32(a.stabstr->size, a.stab->contents + 12);
  captured_messages messages;
  EXPECT_FALSE(merge(a));
  EXPECT_EQ(kov_last_error(), KOV_ERR_BAD_VALUE);
  EXPECT_TRUE(messages.saw("%pB(%pA+%#lx): stabs entry has invalid string index", "+0xc)"));
}

TEST_F(StabsLink, UnterminatedStringsAreReadWithinTheSection) {
  std::string strings = std::string(1, '\0') + "abc";  // the last string runs to the section's end
  object a = make({{"abc", N_LSYM}}, true, &strings);
  ASSERT_TRUE(merge(a));
  std::vector<decoded_stab> out = write_all({&a});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(string_at(out[1].strx), "abc");
}

TEST_F(StabsLink, SectionsLeftAlone) {
  object empty = make({}, false);
  ASSERT_TRUE(merge(empty));
  EXPECT_EQ(empty.info, nullptr);
  object odd = make({{"x", N_LSYM}});
  odd.stab->size = 13;
  ASSERT_TRUE(merge(odd));
  EXPECT_EQ(odd.info, nullptr);
  object discarded = make({{"x", N_LSYM}});
  discarded.stab->output_section = &kov_absolute_section;
  ASSERT_TRUE(merge(discarded));
  EXPECT_EQ(discarded.info, nullptr);
  EXPECT_EQ(link.strings, nullptr);
}

bool deleted_in_second_function(uint64_t value_offset, void* cookie) {
  return value_offset == *static_cast<uint64_t*>(cookie);
}

TEST_F(StabsLink, DiscardedFunctionsAreDropped) {
  object a = make({{"keep:F(0,1)", N_FUN, 0x10},
                   {"", N_SLINE, 0x10, 1},
                   {"", N_FUN, 4},  // end of keep
                   {"gone:F(0,1)", N_FUN, 0x20},
                   {"", N_SLINE, 0x20, 5},
                   {"", N_FUN, 8},  // end of gone
                   {"static_var:S(0,1)", N_STSYM, 0x100},
                   {"last:F(0,1)", N_FUN, 0x30}});
  ASSERT_TRUE(merge(a));
  uint64_t gone_value = 4 * 12 + 8;  // the value field of "gone", behind the header
  EXPECT_TRUE(kov_stabs_drop_discarded(a.file, a.stab, a.info, deleted_in_second_function, &gone_value));
  EXPECT_EQ(a.stab->size, 6u * 12);
  // Offsets inside the dropped function map to all ones; the ones behind it move down by 3 entries.
  EXPECT_EQ(kov_stabs_output_offset(a.stab, a.info, 4 * 12 + 4), KOV_STAB_DROPPED);
  EXPECT_EQ(kov_stabs_output_offset(a.stab, a.info, 6 * 12), KOV_STAB_DROPPED);
  EXPECT_EQ(kov_stabs_output_offset(a.stab, a.info, 7 * 12 + 8), 4u * 12 + 8);
  EXPECT_EQ(kov_stabs_output_offset(a.stab, a.info, 2 * 12), 2u * 12);
  // An offset behind the section follows its new size.
  EXPECT_EQ(kov_stabs_output_offset(a.stab, a.info, 9 * 12 + 1), 6u * 12 + 1);
  // Nothing more to drop.
  EXPECT_FALSE(kov_stabs_drop_discarded(a.file, a.stab, a.info, [](uint64_t, void*) { return false; }, nullptr));
  std::vector<decoded_stab> out = write_all({&a});
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(string_at(out[4].strx), "static_var:S(0,1)");
  EXPECT_EQ(string_at(out[5].strx), "last:F(0,1)");
  EXPECT_EQ(out[0].desc, 5);
}

TEST_F(StabsLink, DeletedStaticDataOutsideFunctionsIsDropped) {
  object a = make({{"s:S(0,1)", N_STSYM, 0x40}, {"t:S(0,1)", N_STSYM, 0x44}});
  ASSERT_TRUE(merge(a));
  uint64_t first_value = 12 + 8;
  EXPECT_TRUE(kov_stabs_drop_discarded(a.file, a.stab, a.info, deleted_in_second_function, &first_value));
  EXPECT_EQ(a.stab->size, 2u * 12);
  EXPECT_EQ(kov_stabs_output_offset(a.stab, a.info, 12), KOV_STAB_DROPPED);
  EXPECT_EQ(kov_stabs_output_offset(a.stab, a.info, 24), 12u);
}

TEST_F(StabsLink, ManyUnterminatedIncludesStayLinear) {
  // Include begins without ends: each one's scan is cut short instead of running to the section's end.
  std::vector<stab> entries(40000, stab{"h.h", N_BINCL});
  object a = make(entries);
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(merge(a));
  object b = make(entries);
  ASSERT_TRUE(merge(b));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(seconds, 5.0);
}

}  // namespace
