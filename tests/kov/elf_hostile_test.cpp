// Regression tests of hostile ELF files: attribute sections that would cost quadratic time, PLT relocation tables
// whose sizes disagree, section groups whose sizes disagree with their members.
#include <gtest/gtest.h>

#include "kov/elf64-aarch64.h"
#include "tests/kov/elf-test-util.h"
#include "tests/kov/kov-test-util.h"

#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string work_dir() {
  static std::string dir = elftest::make_work_dir("hostile-");
  return dir;
}

using elftest::have_tool;
using elftest::messages;
using elftest::reported;

class ElfHostile : public ::testing::Test {
 protected:
  elftest::collecting_messages collecting_;
};

void put_u16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void put_u64(std::vector<uint8_t>& b, size_t at, uint64_t v) { std::memcpy(&b[at], &v, 8); }
uint32_t get_u32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
uint64_t get_u64(const std::vector<uint8_t>& b, size_t at) {
  uint64_t v;
  std::memcpy(&v, &b[at], 8);
  return v;
}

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

// ---------------------------------------------------------------------------------------------------------------
// Synthetic PLT symbols from a relocation table that claims to be compressed

// The first 24 bytes of .rela.plt rewritten as a compression header whose uncompressed size (1026) also reads
// as R_AARCH64_JUMP_SLOT: once decompression of the section is set up its size says 42 entries while the table
// read from the file holds the linked two. The PLT symbols must come from the two entries only.
TEST_F(ElfHostile, CompressedPltRelocationsMakeSymbolsOnlyFromTheTableRead) {
  if (!have_tool("clang") || !have_tool("ld.lld")) GTEST_SKIP() << "clang or ld.lld not found";
  std::string base = work_dir() + "/plt";
  std::ofstream(base + "-lib.c") << "int lib_f(void) { return 1; }\nint lib_g(void) { return 2; }\n";
  std::ofstream(base + "-main.c") << "int lib_f(void); int lib_g(void);\n"
                                     "void _start(void) { lib_f(); lib_g(); for (;;) {} }\n";
  std::string cc = "clang --target=aarch64-linux -O1 -fPIC -c ";
  std::string cmd = cc + "'" + base + "-lib.c' -o '" + base + "-lib.o' && ld.lld -shared -soname libp.so '" + base +
                    "-lib.o' -o '" + base + ".so' && " + cc + "'" + base + "-main.c' -o '" + base +
                    "-main.o' && ld.lld '" + base + "-main.o' '" + base + ".so' -o '" + base + ".exe'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  std::ifstream in(base + ".exe", std::ios::binary);
  std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GE(b.size(), 64u);
  uint64_t shoff = get_u64(b, 40);
  unsigned shnum = b[60] | b[61] << 8, shstrndx = b[62] | b[63] << 8;
  ASSERT_LE(shoff + uint64_t{shnum} * 64, b.size());
  uint64_t names = get_u64(b, shoff + 64 * shstrndx + 24);
  size_t relplt = 0;
  for (unsigned i = 1; i < shnum; i++)
    if (std::strcmp(reinterpret_cast<const char*>(&b[names + get_u32(b, shoff + 64 * i)]), ".rela.plt") == 0)
      relplt = shoff + 64 * i;
  ASSERT_NE(relplt, 0u);
  ASSERT_EQ(get_u64(b, relplt + 32), 48u);  // two 24-byte entries
  put_u64(b, relplt + 8, get_u64(b, relplt + 8) | 0x800);  // SHF_COMPRESSED
  uint64_t table = get_u64(b, relplt + 24);
  put_u32(b, table, 1);  // zlib
  put_u32(b, table + 4, 0);
  put_u64(b, table + 8, 1026);
  put_u64(b, table + 16, 8);
  std::string path = write_file("plt-compressed.exe", b);

  kov_file* file = kov_open_for_reading(path.c_str(), nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(kov_recognize_format(file, KOV_FORMAT_OBJECT));
  kov_section* s = kov_find_section_by_name(file, ".rela.plt");
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(kov_section_is_compressed(file, s));
  kov_init_section_decompress_status(file, s);
  EXPECT_EQ(s->size, 1026u);
  int64_t bound = file->target->dynamic_symbol_table_bound(file);
  ASSERT_GT(bound, 0);
  std::vector<kov_symbol*> dynamic(static_cast<size_t>(bound) / sizeof(kov_symbol*) + 1);
  int64_t n = file->target->read_dynamic_symbols(file, dynamic.data());
  ASSERT_GE(n, 2);
  kov_symbol* synthetic = nullptr;
  int64_t made = file->target->make_synthetic_symbols(file, 0, nullptr, n, dynamic.data(), &synthetic);
  EXPECT_EQ(made, 2);
  // The second entry is untouched: it still names its function.
  if (made == 2) {
    EXPECT_STREQ(synthetic[1].name, "lib_g@plt");
  }
  std::free(synthetic);
  kov_close_file(file);
}

// ---------------------------------------------------------------------------------------------------------------
// Section groups whose size disagrees with their members

// A copy writes a group's member list again from the members it read. A member listed twice, or an entry the reader
// left empty, leaves the group's size with a word that names no member: the copy fails with a report, and a sound
// group copies as it was.
TEST_F(ElfHostile, CopiedGroupMustMatchItsMembers) {
  struct group_case {
    const char* name;
    const char* second_member;  // null: the group lists one member
    bool copies;
  };
  const group_case cases[] = {
      {"sound", nullptr, true},
      {"twice", ".text.f", false},
      {"past-the-sections", "9", false},
  };
  for (const group_case& c : cases) {
    std::string yaml = elftest::yaml_header("ELFCLASS64", "ELFDATA2LSB", "ET_REL", "EM_X86_64") +
                       "Sections:\n"
                       "  - Name: .group\n    Type: SHT_GROUP\n    Link: .symtab\n    Info: sig\n    Members:\n"
                       "      - SectionOrType: GRP_COMDAT\n      - SectionOrType: .text.f\n";
    if (c.second_member != nullptr) yaml += std::string("      - SectionOrType: ") + c.second_member + "\n";
    yaml += "  - Name: .text.f\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_EXECINSTR, SHF_GROUP ]\n"
            "    Content: \"c3\"\n"
            "Symbols:\n  - Name: sig\n    Section: .text.f\n    Binding: STB_GLOBAL\n";
    std::string input = elftest::yaml_object(work_dir(), std::string("group-") + c.name, yaml);
    if (input.empty()) GTEST_SKIP() << "yaml2obj not found";
    std::string output = input + ".copy";
    std::string printed = kovtest::run_output("'" KOV_ELF_COPY "' '" + input + "' '" + output + "' 2>&1; echo status=$?");
    EXPECT_EQ(printed.find("assertion"), std::string::npos) << c.name << ": " << printed;
    if (c.copies) {
      EXPECT_NE(printed.find("status=0"), std::string::npos) << c.name << ": " << printed;
      if (have_tool("llvm-readelf")) {
        EXPECT_EQ(kovtest::run_output("llvm-readelf -g '" + output + "' | tail -n +2"),
                  kovtest::run_output("llvm-readelf -g '" + input + "' | tail -n +2"));
      }
    } else {
      EXPECT_NE(printed.find("section group `.group' does not match its members"), std::string::npos)
          << c.name << ": " << printed;
      EXPECT_EQ(printed.find("status=0"), std::string::npos) << c.name << ": " << printed;
    }
  }
}

}  // namespace
