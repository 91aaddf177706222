// The program loader against programs made by clang and ld.lld: which sections it writes, where, its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kov/kov.h"
#include "sim/common/host-interface.h"
#include "sim/common/sim-hload.h"

namespace {

// One call of the loader's writer.
struct written_block {
  // Only 32 bits wide, so a 64-bit ELF address has to be cut to its low half before it is compared
  // with this.
  std::uint32_t address;
  std::vector<unsigned char> bytes;
};

// The callbacks below have no parameter through which a test could pass its own storage, so they
// record into these shared variables, which SetUp empties before each test.
std::vector<written_block> written;
std::string console_text;
std::string error_text;

std::uint32_t record_write(simulator_state *, sim_address addr, const void *buf, std::uint32_t len) {
  const auto *bytes = static_cast<const unsigned char *>(buf);
  // Copies the bytes, so the record stays valid whatever the loader does with its buffer after the
  // call.
  written.push_back({addr, std::vector<unsigned char>(bytes, bytes + len)});
  return len;
}

void append_formatted(std::string &text, const char *fmt, std::va_list ap) {
  // Longer messages are cut to 1023 characters by vsnprintf, so an expected text must fit within
  // that.
  char buffer[1024];
  std::vsnprintf(buffer, sizeof buffer, fmt, ap);
  text += buffer;
}

void capture_console(host_interface *, const char *fmt, std::va_list ap) { append_formatted(console_text, fmt, ap); }
void capture_error(host_interface *, const char *fmt, std::va_list ap) { append_formatted(error_text, fmt, ap); }

// A section of the file as its ELF64 section header describes it.
struct elf_section {
  std::string name;
  std::uint32_t type;
  std::uint64_t flags;
  std::uint64_t address;
  std::uint64_t offset;
  std::uint64_t size;
};

// Copying with memcpy allows unaligned offsets. The bytes are taken in host order, so values come
// out right only where host and file agree on it, and the offset must leave room for a whole T.
template <typename T>
T read_at(const std::vector<unsigned char> &file, std::uint64_t offset) {
  T value;
  std::memcpy(&value, file.data() + offset, sizeof value);
  return value;
}

std::vector<unsigned char> read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file's sections straight from its headers, to compare the loader's writes with.
std::vector<elf_section> elf_sections(const std::vector<unsigned char> &file) {
  // These are ELF64 header fields: the section table's file offset, the size of one entry, the
  // number of entries, and the index of the section holding the names.
  auto table = read_at<std::uint64_t>(file, 0x28);
  auto entry_size = read_at<std::uint16_t>(file, 0x3a);
  auto count = read_at<std::uint16_t>(file, 0x3c);
  auto names_index = read_at<std::uint16_t>(file, 0x3e);
  // 0x18 is the file offset field within a section header, so this finds where the name texts
  // begin.
  auto names = read_at<std::uint64_t>(file, table + names_index * entry_size + 0x18);
  std::vector<elf_section> sections;
  for (unsigned i = 0; i < count; ++i) {
    std::uint64_t header = table + i * entry_size;
    elf_section s;
    // The header holds an offset into the name texts; the string is copied up to its NUL.
    s.name = reinterpret_cast<const char *>(file.data() + names + read_at<std::uint32_t>(file, header));
    s.type = read_at<std::uint32_t>(file, header + 4);
    s.flags = read_at<std::uint64_t>(file, header + 8);
    s.address = read_at<std::uint64_t>(file, header + 0x10);
    s.offset = read_at<std::uint64_t>(file, header + 0x18);
    s.size = read_at<std::uint64_t>(file, header + 0x20);
    sections.push_back(s);
  }
  return sections;
}

// The ELF values for a section with contents in the file and for one that occupies memory at run
// time. Together they select the sections the tests expect to be written.
constexpr std::uint32_t SHT_PROGBITS_TYPE = 1;
constexpr std::uint64_t SHF_ALLOC_FLAG = 2;

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    written.clear();
    console_text.clear();
    error_text.clear();
    // The whole default interface is copied first and then two callbacks are replaced; the other
    // order would lose the capture functions.
    callback_ = default_host_interface;
    callback_.console_vprintf = capture_console;
    callback_.error_vprintf = capture_error;
  }

  // With lma 1 sections go to their load addresses, with 0 to their run addresses. A non-null
  // result belongs to the test, which closes it with kov_close_file.
  kov_file *load(const std::string &path, int verbose, int lma) {
    return sim_load_file_sections(nullptr, "loader", &callback_, path.c_str(), nullptr, verbose, lma, record_write);
  }

  host_interface callback_{};
};

std::string program(const char *name) { return std::string(ZULSIM_E2E_PROGRAMS) + "/" + name; }

TEST_F(Loader, WritesExactlyTheLoadableSectionsWithTheFileBytes) {
  std::string path = program("e2e-exit.elf");
  kov_file *file = load(path, 0, 1);
  ASSERT_NE(file, nullptr) << error_text;
  std::vector<unsigned char> bytes = read_file(path);
  std::vector<written_block> expected;
  for (const elf_section &s : elf_sections(bytes)) {
    // Allocated sections with contents; .bss has none and is left to the memory as it was.
    if (s.type != SHT_PROGBITS_TYPE || (s.flags & SHF_ALLOC_FLAG) == 0 || s.size == 0) continue;
    // The section header gives the run address while the load uses lma 1, so this comparison
    // relies on the two being equal in this program.
    expected.push_back({static_cast<std::uint32_t>(s.address),
                        std::vector<unsigned char>(bytes.begin() + static_cast<long>(s.offset),
                                                   bytes.begin() + static_cast<long>(s.offset + s.size))});
  }
  // Stops the test on a different count, since the loop indexes both lists. Comparing by position
  // also requires the writes to follow section header order.
  ASSERT_EQ(written.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(written[i].address, expected[i].address) << "section " << i;
    EXPECT_EQ(written[i].bytes, expected[i].bytes) << "section " << i;
  }
  EXPECT_EQ(console_text, "");
  EXPECT_EQ(error_text, "");
  kov_close_file(file);
}

TEST_F(Loader, VerboseListsEverySectionTheStartAndTheRate) {
  std::string path = program("e2e-load-addresses.elf");
  kov_file *file = load(path, 1, 1);
  ASSERT_NE(file, nullptr) << error_text;
  std::string expected;
  char line[256];
  for (const elf_section &s : elf_sections(read_file(path))) {
    if (s.type != SHT_PROGBITS_TYPE || (s.flags & SHF_ALLOC_FLAG) == 0 || s.size == 0) continue;
    // A section header has no load address, so the two sections placed elsewhere are recognised by
    // name. The listing shows the full 64-bit value 0x100210000, though the write itself goes to
    // 0x210000.
    std::uint64_t load_address = s.name == ".moved" ? 0x300000 : s.name == ".high" ? 0x100210000 : s.address;
    std::snprintf(line, sizeof line, "Loading section %s, size 0x%llx lma %llx\n", s.name.c_str(),
                  static_cast<unsigned long long>(s.size), static_cast<unsigned long long>(load_address));
    expected += line;
  }
  // The expected value comes from the opened file object, so this checks how the address is
  // printed, not how it was read.
  std::snprintf(line, sizeof line, "Start address %llx\n", static_cast<unsigned long long>(file->start_address));
  expected += line;
  // Must be an ASSERT: if the console text were shorter than expected, the substr below would
  // throw for a start past the end.
  ASSERT_EQ(console_text.substr(0, expected.size()), expected);
  // The rate line reads "N bits in <1 sec." unless the load crossed a second boundary.
  std::string rate = console_text.substr(expected.size());
  EXPECT_EQ(rate.rfind("Transfer rate: ", 0), 0u) << rate;
  EXPECT_TRUE(rate.ends_with(" bits in <1 sec.\n") || rate.ends_with(" bits/sec.\n")) << rate;
  EXPECT_EQ(error_text, "");
  kov_close_file(file);
}

TEST_F(Loader, LoadAddressesOrRunAddressesKeepTheirLow32Bits) {
  std::string path = program("e2e-load-addresses.elf");
  // .moved lands at 0x300000 by load address and 0x200000 by run address. .high is expected at
  // 0x210000 both ways, being the low 32 bits of 0x100210000 in the first case.
  struct {
    int lma;
    std::uint32_t moved;
    std::uint32_t high;
  } const cases[] = {{1, 0x300000, 0x210000}, {0, 0x200000, 0x210000}};
  for (const auto &c : cases) {
    // SetUp runs once per test, not per case, so the first case's writes would otherwise satisfy
    // the second.
    written.clear();
    kov_file *file = load(path, 0, c.lma);
    ASSERT_NE(file, nullptr) << error_text;
    std::vector<std::uint32_t> addresses;
    for (const written_block &b : written) addresses.push_back(b.address);
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), c.moved), addresses.end()) << "lma " << c.lma;
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), c.high), addresses.end()) << "lma " << c.lma;
    kov_close_file(file);
  }
}

// A file that claims a .text far larger than itself: the contents cannot be read, so the loader writes zeros,
// and it does so through bounded chunks rather than one buffer of the claimed size.
TEST_F(Loader, UnreadableHugeSectionLoadsAsZerosInBoundedChunks) {
  std::vector<unsigned char> bytes = read_file(program("e2e-exit.elf"));
  std::vector<elf_section> sections = elf_sections(bytes);
  auto table = read_at<std::uint64_t>(bytes, 0x28);
  auto entry_size = read_at<std::uint16_t>(bytes, 0x3a);
  // 32 MiB, so with blocks of at most 1 MiB the section needs at least 32 writes.
  constexpr std::uint64_t claimed = 0x2000000;
  std::uint64_t text_address = 0;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (sections[i].name != ".text") continue;
    // Overwrites only the size field, at 0x20 in the section header. The section's offset and the
    // file's length stay as they were, so the claimed range runs past the end of the file.
    std::memcpy(bytes.data() + table + i * entry_size + 0x20, &claimed, sizeof claimed);
    text_address = sections[i].address;
  }
  // Zero doubles as "no .text found", in which case nothing was patched and the test would prove
  // nothing.
  ASSERT_NE(text_address, 0u);
  std::string path = ::testing::TempDir() + "huge-text.elf";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before load opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));

  kov_file *file = load(path, 0, 1);
  ASSERT_NE(file, nullptr) << error_text;
  // The .text blocks are the run of writes that starts at its address; the other sections follow.
  auto first = std::find_if(written.begin(), written.end(),
                            [&](const written_block &b) { return b.address == text_address; });
  ASSERT_NE(first, written.end());
  // next is where the following block has to start. Each block must begin where the last one
  // ended, so a gap, an overlap or a change of order fails.
  std::uint64_t next = text_address;
  for (auto it = first; it != written.end() && next < text_address + claimed; ++it) {
    const written_block &b = *it;
    EXPECT_EQ(b.address, next);
    EXPECT_LE(b.bytes.size(), 1u << 20);
    EXPECT_TRUE(std::all_of(b.bytes.begin(), b.bytes.end(), [](unsigned char c) { return c == 0; }))
        << "block at 0x" << std::hex << b.address;
    next = b.address + b.bytes.size();
  }
  // Catches both a run that stops early and a last block that goes beyond the claimed size.
  EXPECT_EQ(next, text_address + claimed);
  kov_close_file(file);
}

// Covers an object file with nothing to load, a file that is not an object file, and a path that
// does not exist. Each message is compared whole, including the system's own wording for a missing
// file.
TEST_F(Loader, RefusesWhatItCannotLoad) {
  std::string no_loadable = program("no-loadable.o");
  std::string text_file = std::string(ZULSIM_E2E_SOURCE) + "/driver-cases.py";
  std::string missing = program("no-such-program.elf");
  struct {
    std::string path;
    std::string message;
  } const cases[] = {
      {no_loadable, "loader: no loadable sections \"" + no_loadable + "\"\n"},
      {text_file, "loader: \"" + text_file + "\" is not an object file: file format not recognized\n"},
      {missing, "loader: can't open \"" + missing + "\": No such file or directory\n"},
  };
  for (const auto &c : cases) {
    // Messages are appended to error_text, so one case's text would otherwise run into the next
    // comparison.
    error_text.clear();
    written.clear();
    EXPECT_EQ(load(c.path, 1, 1), nullptr) << c.path;
    EXPECT_EQ(error_text, c.message);
    // A refused file must leave memory untouched, so not even a partial write is accepted.
    EXPECT_TRUE(written.empty());
  }
}

}  // namespace
