// Regression tests of hostile ELF files: attribute sections that would cost quadratic time.
#include <gtest/gtest.h>

#include "kov/elf64-aarch64.h"

#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string work_dir() {
  static std::string dir = [] {
    // Every test runs as its own process, in parallel: each makes its files in a folder of its own.
    std::string d = std::string(ELF_TEST_WORK_DIR) + "/hostile-" + std::to_string(getpid());
    std::string cmd = "mkdir -p '" + d + "'";
    if (std::system(cmd.c_str()) != 0) return std::string("/tmp");
    return d;
  }();
  return dir;
}

std::vector<std::string> messages;
void collect(const char* format, va_list args) {
  char buffer[1024];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  messages.emplace_back(buffer);
}

bool reported(const std::string& needle) {
  for (const std::string& m : messages)
    if (m.find(needle) != std::string::npos) return true;
  return false;
}

class ElfHostile : public ::testing::Test {
 protected:
  void SetUp() override {
    messages.clear();
    previous_ = kov_replace_error_handler(collect);
  }
  void TearDown() override {
    if (previous_ != nullptr) kov_replace_error_handler(previous_);
  }
  kov_error_handler_fn previous_ = nullptr;
};

void put_u16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void put_u64(std::vector<uint8_t>& b, size_t at, uint64_t v) { std::memcpy(&b[at], &v, 8); }

void put_uleb(std::vector<uint8_t>& out, uint32_t v) {
  do {
    uint8_t byte = v & 0x7f;
    v >>= 7;
    out.push_back(static_cast<uint8_t>(byte | (v != 0 ? 0x80 : 0)));
  } while (v != 0);
}

// A little-endian AArch64 relocatable object whose only contents are one project-vendor attribute section holding
// `records` (tag/value pairs) in a single Tag_File sub-subsection.
std::vector<uint8_t> object_with_attributes(const std::vector<uint8_t>& records) {
  std::vector<uint8_t> section = {'A', 0, 0, 0, 0, 'z', 'u', 'l', 0, 1, 0, 0, 0, 0};
  section.insert(section.end(), records.begin(), records.end());
  put_u32(section, 1, static_cast<uint32_t>(section.size() - 1));
  put_u32(section, 10, static_cast<uint32_t>(5 + records.size()));

  const char names[] = "\0.zul.attributes\0.shstrtab";
  constexpr size_t EHDR = 64, SHDR = 64;
  size_t attrs_at = EHDR;
  size_t names_at = attrs_at + section.size();
  size_t headers_at = (names_at + sizeof names + 7) & ~size_t{7};
  std::vector<uint8_t> b(headers_at + 3 * SHDR);
  const uint8_t ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
  std::memcpy(&b[0], ident, sizeof ident);
  put_u16(b, 16, 1);    // ET_REL
  put_u16(b, 18, 183);  // EM_AARCH64
  put_u32(b, 20, 1);
  put_u64(b, 40, headers_at);
  put_u16(b, 52, EHDR);
  put_u16(b, 58, SHDR);
  put_u16(b, 60, 3);
  put_u16(b, 62, 2);
  std::memcpy(&b[attrs_at], section.data(), section.size());
  std::memcpy(&b[names_at], names, sizeof names);
  auto header = [&](unsigned index, uint32_t name, uint32_t type, size_t offset, size_t size) {
    size_t h = headers_at + index * SHDR;
    put_u32(b, h, name);
    put_u32(b, h + 4, type);
    put_u64(b, h + 24, offset);
    put_u64(b, h + 32, size);
    put_u64(b, h + 48, 1);
  };
  header(1, 1, 0x6ffffff5, attrs_at, section.size());
  header(2, 17, 3, names_at, sizeof names);
  return b;
}

std::string write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = work_dir() + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

// ---------------------------------------------------------------------------------------------------------------
// Attribute sections with many records of listed tags (tags past the preallocated table)

struct attr_case {
  const char* name;
  std::vector<uint8_t> records;
  bool corrupt;       // whether the section is reported as corrupt
  unsigned listed;    // nodes kept in the project vendor's list
  uint32_t probe_tag;
  uint32_t probe_value;
};

// `count` records, record k of tag `tag(k)` with value `value(k)`.
template <typename Tag, typename Value>
std::vector<uint8_t> records(unsigned count, Tag tag, Value value) {
  std::vector<uint8_t> out;
  for (unsigned k = 0; k < count; k++) {
    put_uleb(out, tag(k));
    put_uleb(out, value(k));
  }
  return out;
}

// Hundreds of thousands of two-byte records once made opening a file take minutes, each record walking the
// whole sorted list. Records in ascending order now append in constant time; any vendor's list is bounded, so a
// section past the bound is corrupt from there on and what was read before it stays.
TEST_F(ElfHostile, ManyListedAttributesOpenQuicklyAndStaySorted) {
  const attr_case cases[] = {
      {"one-tag-100000-times", records(100000, [](unsigned) { return 80u; }, [](unsigned k) { return k + 7; }),
       true, 4096, 80, 7},
      {"4000-ascending-tags", records(4000, [](unsigned k) { return 72 + 2 * k; }, [](unsigned k) { return k; }),
       false, 4000, 72 + 2 * 3999, 3999},
      // Every record after the first sorts before the high tag and walks the list: bounded by the list's bound.
      {"ascending-under-one-high-tag",
       records(20000, [](unsigned k) { return k == 0 ? 1000000 : 72 + 2 * k; }, [](unsigned k) { return k; }), true,
       4096, 72 + 2 * 4095, 4095},
      {"unsorted-repeated-tag",
       records(4, [](unsigned k) { return std::array<uint32_t, 4>{90, 80, 100, 80}[k]; },
               [](unsigned k) { return k + 1; }),
       false, 4, 80, 2},
  };
  for (const attr_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = write_file(std::string("attrs-") + c.name + ".o", object_with_attributes(c.records));
    messages.clear();
    auto start = std::chrono::steady_clock::now();
    kov_file* file = kov_open_for_reading(path.c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(kov_recognize_format(file, KOV_FORMAT_OBJECT));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 2.0);
    EXPECT_EQ(reported("corrupt attribute section"), c.corrupt);
    EXPECT_EQ(elf_attr_get_int(file, ELF_ATTR_ZUL, c.probe_tag), c.probe_value);
    unsigned length = 0;
    unsigned previous = 0;
    for (const elf_attribute_node* n = elf_data(file)->other_attributes[ELF_ATTR_ZUL]; n != nullptr; n = n->next) {
      EXPECT_LE(previous, n->tag) << "at node " << length;
      previous = n->tag;
      length++;
    }
    EXPECT_EQ(length, c.listed);
    kov_close_file(file);
  }
}

}  // namespace
