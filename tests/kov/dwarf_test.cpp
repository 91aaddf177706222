// DWARF reader tests: source positions of clang-built AArch64 programs compared with llvm-addr2line, and hostile input.
#include <gtest/gtest.h>

#include "kov/dwarf.h"
#include "kov/elf.h"
#include "kov-test-util.h"

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Two units: a static inline helper that is inlined twice, a lexical block around an inlined call, loops that give
// several line-table rows per line, and a function in a unit of its own.
constexpr const char* MAIN_C = R"(
extern int helper_sum(int a, int b);
static inline __attribute__((always_inline)) int twice(int x) {
  int y = x * 2;
  return y + 1;
}
volatile int sink;
int counter;
__attribute__((noinline)) int scale(int v) {
  int r = 0;
  for (int i = 0; i < v; ++i) {
    r += twice(i);
    sink = r;
  }
  return r;
}
__attribute__((noinline)) int blocky(int v) {
  if (v > 3) {
    int t = twice(v) + counter;
    sink = t;
    return t;
  }
  return v;
}
int main(void) {
  int a = scale(sink);
  int b = blocky(a);
  counter = helper_sum(a, b);
  return counter;
}
void _start(void) { main(); for (;;) {} }
)";

constexpr const char* HELPER_C = R"(
static inline __attribute__((always_inline)) int mix(int a, int b) {
  return (a << 3) ^ b;
}
__attribute__((noinline)) int helper_sum(int a, int b) {
  int s = 0;
  for (int i = 0; i < 4; ++i) s += mix(a + i, b);
  return s;
}
)";

std::vector<std::string> messages;
void collect(const char* format, va_list args) {
  char buffer[1024];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  messages.emplace_back(buffer);
}

std::string addr2line_tool() {
  for (const char* t : {"llvm-addr2line-14", "llvm-addr2line"})
    if (kovtest::tool_exists(t)) return t;
  return "";
}

bool have_tools() {
  return kovtest::tool_exists("clang") && kovtest::tool_exists("ld.lld") && kovtest::tool_exists("llvm-objcopy") &&
         !addr2line_tool().empty();
}

// An open object file with its symbols; the debug state is released before the file is closed.
struct program {
  kov_file* file = nullptr;
  std::vector<kov_symbol*> symbols;
  explicit program(const std::string& path) {
    file = kov_open_for_reading(path.c_str(), nullptr);
    if (file == nullptr || !kov_recognize_format(file, KOV_FORMAT_OBJECT)) return;
    int64_t bound = kov_symbol_table_bound(file);
    if (bound > 0) {
      symbols.resize(static_cast<size_t>(bound) / sizeof(kov_symbol*) + 1);
      int64_t n = kov_read_symbol_table(file, symbols.data());
      symbols.resize(n > 0 ? static_cast<size_t>(n) + 1 : 1);
      symbols.back() = nullptr;
    }
  }
  ~program() {
    if (file == nullptr) return;
    if (elf_is_elf_file(file)) kov_dwarf2_release(file, &elf_data(file)->dwarf_state);
    kov_close_file(file);
  }
  program(const program&) = delete;
  program& operator=(const program&) = delete;
  bool ok() const { return file != nullptr && elf_is_elf_file(file); }
  dwarf_debug_state** slot() const { return &elf_data(file)->dwarf_state; }
  kov_symbol** syms() { return symbols.size() > 1 ? symbols.data() : nullptr; }
};

struct frame {
  std::string function;
  std::string file;
  unsigned line = 0;
  bool operator==(const frame& o) const { return function == o.function && file == o.file && line == o.line; }
};

std::ostream& operator<<(std::ostream& os, const frame& f) { return os << f.function << " @ " << f.file << ":" << f.line; }

// llvm-addr2line's frames (innermost first) for each address; "??" names and files stay as printed.
std::map<uint64_t, std::vector<frame>> reference_frames(const std::string& path, const std::vector<uint64_t>& addresses,
                                                        bool inlined, const kovtest::scratch_dir& dir) {
  std::ostringstream list;
  for (uint64_t a : addresses) list << "0x" << std::hex << a << "\n";
  std::string list_file = dir.file("addresses.txt");
  kovtest::write_file(list_file, list.str());
  std::string out = kovtest::run_output(addr2line_tool() + " -a -f " + (inlined ? "-i " : "") + "-e '" + path +
                                        "' < '" + list_file + "'");
  std::map<uint64_t, std::vector<frame>> result;
  std::istringstream in(out);
  std::string text;
  std::vector<frame>* current = nullptr;
  while (std::getline(in, text)) {
    if (text.rfind("0x", 0) == 0) {
      current = &result[std::stoull(text, nullptr, 16)];
      continue;
    }
    if (current == nullptr) continue;
    frame f;
    f.function = text;
    if (!std::getline(in, text)) break;
    size_t cut = text.find(" (discriminator");
    if (cut != std::string::npos) text.resize(cut);
    size_t colon = text.rfind(':');
    f.file = text.substr(0, colon);
    std::string number = colon == std::string::npos ? "0" : text.substr(colon + 1);
    f.line = number == "?" ? 0 : static_cast<unsigned>(std::stoul(number));
    current->push_back(f);
  }
  return result;
}

std::vector<frame> our_frames(program& p, kov_section* section, uint64_t offset, bool inlined, int* result) {
  const char* file = nullptr;
  const char* function = nullptr;
  unsigned line = 0, discriminator = 0;
  *result = kov_dwarf2_lookup_source_position(p.file, p.syms(), nullptr, section, offset, &file, &function, &line,
                                              &discriminator, kov_debug_section_names, p.slot());
  std::vector<frame> frames;
  frames.push_back(frame{function != nullptr ? function : "??", file != nullptr ? file : "??", line});
  if (!inlined) return frames;
  while (kov_dwarf2_next_inliner(p.file, &file, &function, &line, p.slot()))
    frames.push_back(frame{function != nullptr ? function : "??", file != nullptr ? file : "??", line});
  return frames;
}

class DwarfPrograms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!have_tools()) return;
    dir = new kovtest::scratch_dir;
    kovtest::write_file(dir->file("main.c"), MAIN_C);
    kovtest::write_file(dir->file("helper.c"), HELPER_C);
    built = true;
    for (const char* version : {"2", "4", "5"}) {
      std::string v = version;
      std::string flags = "--target=aarch64-none-elf -ffreestanding -nostdlib -O1 -gdwarf-" + v;
      std::string cd = "cd '" + dir->path() + "' && ";
      built = built && kovtest::run(cd + "clang " + flags + " -c main.c -o main" + v + ".o") &&
              kovtest::run(cd + "clang " + flags + " -ffunction-sections -c helper.c -o helper" + v + ".o") &&
              kovtest::run(cd + "ld.lld -e _start main" + v + ".o helper" + v + ".o -o prog" + v) &&
              kovtest::run(cd + "llvm-objcopy --compress-debug-sections=zlib prog" + v + " prog" + v + "-zlib") &&
              kovtest::run(cd + "llvm-objcopy --compress-debug-sections=zlib-gnu prog" + v + " prog" + v + "-gnu") &&
              kovtest::run(cd + "llvm-objcopy --strip-debug prog" + v + " prog" + v + "-stripped");
    }
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    if (!built) GTEST_SKIP() << "clang, ld.lld, llvm-objcopy and llvm-addr2line are needed";
    messages.clear();
    previous = kov_replace_error_handler(collect);
  }
  void TearDown() override { kov_replace_error_handler(previous); }

  // Every instruction address of the code sections, compared frame by frame with llvm-addr2line.
  void compare_all(const std::string& name, bool inlined) {
    SCOPED_TRACE(name);
    std::string path = dir->file(name);
    program p(path);
    ASSERT_TRUE(p.ok()) << kov_error_text(kov_last_error());
    std::vector<std::pair<kov_section*, uint64_t>> places;
    std::vector<uint64_t> addresses;
    for (kov_section* s = p.file->first_section; s != nullptr; s = s->next) {
      if ((s->flags & KOV_SEC_CODE) == 0) continue;
      for (uint64_t o = 0; o < s->size; o += 4) {
        places.emplace_back(s, o);
        addresses.push_back(s->vma + o);
      }
    }
    ASSERT_FALSE(addresses.empty());
    auto expected = reference_frames(path, addresses, inlined, *dir);
    unsigned with_lines = 0, with_inlines = 0;
    for (size_t i = 0; i < places.size(); ++i) {
      int result = 0;
      std::vector<frame> ours = our_frames(p, places[i].first, places[i].second, inlined, &result);
      const std::vector<frame>& theirs = expected[addresses[i]];
      ASSERT_FALSE(theirs.empty()) << std::hex << addresses[i];
      if (theirs[0].file == "??") {
        EXPECT_EQ(ours[0].line, 0u) << std::hex << addresses[i];
        continue;
      }
      ++with_lines;
      if (theirs.size() > 1) ++with_inlines;
      EXPECT_EQ(result, 1) << std::hex << addresses[i];
      ASSERT_EQ(ours.size(), theirs.size()) << std::hex << addresses[i] << ": " << ours[0] << " vs " << theirs[0];
      for (size_t k = 0; k < ours.size(); ++k) EXPECT_EQ(ours[k], theirs[k]) << std::hex << addresses[i] << " frame " << k;
    }
    EXPECT_GT(with_lines, 20u);
    if (name.find("-zlib") != std::string::npos || name.find("-gnu") != std::string::npos) {
      // The lookups went through decompressed contents, not the deflate bytes.
      unsigned decompressed = 0;
      for (kov_section* s = p.file->first_section; s != nullptr; s = s->next)
        if (s->compress_status == KOV_COMPRESS_STATUS_DECOMPRESS_ON_READ) ++decompressed;
      EXPECT_GE(decompressed, 2u);
    }
    if (inlined) {
      EXPECT_GT(with_inlines, 2u);
    }
  }

  static inline kovtest::scratch_dir* dir = nullptr;
  static inline bool built = false;
  kov_error_handler_fn previous = nullptr;
};

TEST_F(DwarfPrograms, EveryAddressMatchesAddr2line) {
  for (const char* v : {"2", "4", "5"}) compare_all(std::string("prog") + v, false);
}

TEST_F(DwarfPrograms, InlinedFramesMatchAddr2line) {
  for (const char* v : {"2", "4", "5"}) compare_all(std::string("prog") + v, true);
}

TEST_F(DwarfPrograms, CompressedDebugSectionsAnswerTheSame) {
  for (const char* v : {"4", "5"}) {
    compare_all(std::string("prog") + v + "-gnu", true);
    // The gABI form is marked by SHF_COMPRESSED, which the core sees only through the ELF layer's hooks.
    if (kov_elf_hooks != nullptr) compare_all(std::string("prog") + v + "-zlib", true);
  }
}

TEST_F(DwarfPrograms, StrippedProgramNamesTheFunctionFromTheSymbols) {
  program p(dir->file("prog5-stripped"));
  ASSERT_TRUE(p.ok());
  kov_section* text = kov_find_section_by_name(p.file, ".text");
  ASSERT_NE(text, nullptr);
  int result = -1;
  std::vector<frame> ours = our_frames(p, text, 0, false, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ours[0].line, 0u);
  const char* function = nullptr;
  const char* file = nullptr;
  kov_symbol* s = kov_dwarf2_elf_function_for_address(p.file, p.syms(), text, 0, &file, &function);
  ASSERT_NE(s, nullptr);
  auto expected = reference_frames(dir->file("prog5-stripped"), {text->vma}, false, *dir);
  EXPECT_EQ(std::string(function), expected[text->vma][0].function);
}

TEST_F(DwarfPrograms, AnAddressOutsideEveryUnitAnswersNothing) {
  program p(dir->file("prog5"));
  ASSERT_TRUE(p.ok());
  kov_section* text = kov_find_section_by_name(p.file, ".text");
  const char* file = "x";
  unsigned line = 7, discriminator = 9;
  int result = kov_dwarf2_lookup_source_position(p.file, nullptr, nullptr, text, text->size + 0x10000, &file, nullptr,
                                                 &line, &discriminator, kov_debug_section_names, p.slot());
  EXPECT_EQ(result, 0);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(line, 0u);
  EXPECT_EQ(discriminator, 0u);
}

}  // namespace
