// DWARF reader tests: source positions of clang-built AArch64 programs compared with llvm-addr2line, and hostile input.
#include <gtest/gtest.h>

#include "kov/debug-link.h"
#include "kov/dwarf.h"
#include "kov/dwarf1.h"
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

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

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

// C++: linkage names, a namespace, a member function and an inlined template.
constexpr const char* CPP_CC = R"(
namespace geo {
template <typename T> inline __attribute__((always_inline)) T square(T v) { return v * v; }
struct point {
  int x, y;
  __attribute__((noinline)) int norm() const { return square(x) + square(y); }
};
}
volatile int out;
extern "C" void _start() {
  geo::point p{out, 3};
  out = p.norm();
  for (;;) {}
}
)";

// A lambda at -O0: clang writes its operator() with DW_AT_linkage_name before DW_AT_specification.
constexpr const char* LAMBDA_CC = R"(
extern "C" int apply(int v) { auto t = [](int x) { return x * 3; }; return t(v); }
volatile int out;
extern "C" void _start() { out = apply(out); for (;;) {} }
)";

// A unit without code (only a constant), linked before code whose optimised line table has line-0 rows.
constexpr const char* TABLE_C = "const int table[2] = {1, 2};\n";
constexpr const char* PICK_C = R"(
extern const int table[2];
volatile int sink;
__attribute__((noinline)) int pick(int i) {
  int r = 0;
  switch (i) { case 0: r = table[0]; break; case 1: r = table[1] * 7; break; case 5: r = sink; break; default: r = i * 3; }
  return r;
}
__attribute__((noinline)) int loop(int n) { int s = 0; for (int i = 0; i < n; ++i) s += pick(i & 7); return s; }
void _start(void) { sink = loop(sink); for (;;) {} }
)";

// A local and a global function, for the file names that file symbols give.
constexpr const char* FILE_SYMBOLS_C = R"(
static int hidden_helper(int x) { return x * 5; }
__attribute__((noinline)) int helper_sum(int a, int b) { return hidden_helper(a) + b; }
int (*keep)(int) = hidden_helper;
)";

std::vector<std::string> messages;
void collect(const char* format, va_list args) {
  char buffer[1024];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  messages.emplace_back(buffer);
}

// A version 4 compilation unit header (abbreviations at offset 0, 8-byte addresses) in front of a body.
std::string unit_v4_bytes(const std::string& body) {
  std::string u;
  uint32_t length = static_cast<uint32_t>(2 + 4 + 1 + body.size());
  u.append(reinterpret_cast<const char*>(&length), 4);
  u += std::string("\x04\x00\x00\x00\x00\x00\x08", 7);
  return u + body;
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
    kovtest::write_file(dir->file("geo.cc"), CPP_CC);
    kovtest::write_file(dir->file("lambda.cc"), LAMBDA_CC);
    kovtest::write_file(dir->file("table.c"), TABLE_C);
    kovtest::write_file(dir->file("pick.c"), PICK_C);
    kovtest::write_file(dir->file("file-symbols.c"), FILE_SYMBOLS_C);
    // Objects with file symbols (the Linux target writes them), alone and linked after another.
    std::string linux_cc = "cd '" + dir->path() + "' && clang --target=aarch64-linux -O1 -fno-inline -c ";
    built = kovtest::run(linux_cc + "file-symbols.c -o file-symbols.o") && kovtest::run(linux_cc + "pick.c -o pick.o") &&
            kovtest::run(linux_cc + "table.c -o table.o") &&
            kovtest::run("cd '" + dir->path() + "' && ld.lld -e _start pick.o file-symbols.o table.o -o file-symbols");
    for (const char* version : {"2", "4", "5"}) {
      std::string v = version;
      std::string flags = "--target=aarch64-none-elf -ffreestanding -nostdlib -O1 -gdwarf-" + v;
      std::string cd = "cd '" + dir->path() + "' && ";
      built = built && kovtest::run(cd + "clang " + flags + " -c main.c -o main" + v + ".o") &&
              kovtest::run(cd + "clang " + flags + " -ffunction-sections -c helper.c -o helper" + v + ".o") &&
              kovtest::run(cd + "ld.lld -e _start main" + v + ".o helper" + v + ".o -o prog" + v) &&
              kovtest::run(cd + "llvm-objcopy --compress-debug-sections=zlib prog" + v + " prog" + v + "-zlib") &&
              kovtest::run(kovtest::zdebug_command(dir->file("prog" + v), dir->file("prog" + v + "-zdebug"))) &&
              kovtest::run(cd + "llvm-objcopy --strip-debug prog" + v + " prog" + v + "-stripped") &&
              kovtest::run(cd + "clang++ " + flags + " -fno-exceptions -fno-rtti -c geo.cc -o geo" + v + ".o") &&
              kovtest::run(cd + "ld.lld -e _start geo" + v + ".o -o geo" + v) &&
              // Objects whose .debug_info is compressed by the compiler or by objcopy, or declares 4-byte alignment.
              kovtest::run(cd + "clang " + flags + " -gz -c main.c -o main" + v + "-gz.o") &&
              kovtest::run(cd + "llvm-objcopy --compress-debug-sections=zlib main" + v + ".o main" + v + "-zlib.o") &&
              kovtest::run(cd + "llvm-objcopy --set-section-alignment .debug_info=4 main" + v + ".o main" + v +
                           "-align4.o") &&
              kovtest::run(cd + "clang++ --target=aarch64-none-elf -ffreestanding -nostdlib -fno-exceptions -O0 -gdwarf-" +
                           v + " -c lambda.cc -o lambda" + v + ".o") &&
              kovtest::run(cd + "ld.lld -e _start lambda" + v + ".o -o lambda" + v) &&
              kovtest::run(cd + "clang " + flags + " -c table.c -o table" + v + ".o") &&
              kovtest::run(cd + "clang " + flags + " -c pick.c -o pick" + v + ".o") &&
              kovtest::run(cd + "ld.lld -e _start table" + v + ".o pick" + v + ".o -o table-first" + v);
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
  void compare_all(const std::string& name, bool inlined, unsigned min_lines = 21, unsigned min_inlines = 3) {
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
    EXPECT_GE(with_lines, min_lines);
    if (name.find("-zlib") != std::string::npos || name.find("-zdebug") != std::string::npos) {
      // The lookups went through decompressed contents, not the deflate bytes.
      unsigned decompressed = 0;
      for (kov_section* s = p.file->first_section; s != nullptr; s = s->next)
        if (s->compress_status == KOV_COMPRESS_STATUS_DECOMPRESS_ON_READ) ++decompressed;
      EXPECT_GE(decompressed, 2u);
    }
    if (inlined) {
      EXPECT_GE(with_inlines, min_inlines);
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

TEST_F(DwarfPrograms, CppLinkageNamesMatchAddr2line) {
  for (const char* v : {"2", "4", "5"}) compare_all(std::string("geo") + v, true, 10, 1);
}

TEST_F(DwarfPrograms, CompressedDebugSectionsAnswerTheSame) {
  for (const char* v : {"4", "5"}) {
    compare_all(std::string("prog") + v + "-zdebug", true);
    // The gABI form is marked by SHF_COMPRESSED, which the core sees only through the ELF layer's hooks.
    if (kov_elf_hooks != nullptr) compare_all(std::string("prog") + v + "-zlib", true);
  }
}

// The bias between symbol and debugging addresses: none for a program's own symbols, the shift of symbols moved
// by a constant, and nothing without a state or function symbols.
TEST_F(DwarfPrograms, SymbolBiasIsTheShiftOfTheFunctionSymbols) {
  program p(dir->file("prog4"));
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(kov_dwarf2_symbol_bias(p.syms(), p.slot()), 0);  // no units read yet: no state
  int result = 0;
  our_frames(p, kov_find_section_by_name(p.file, ".text"), 0, false, &result);
  ASSERT_EQ(result, 1);
  std::vector<kov_symbol> moved_storage;
  for (kov_symbol** s = p.syms(); *s != nullptr; ++s) moved_storage.push_back(**s);
  struct bias_case {
    int64_t shift;
    kov_symbol_flags cleared;
    int64_t bias;
  };
  for (bias_case c : {bias_case{0, 0, 0}, bias_case{0x40, 0, 0x40}, bias_case{-0x18, 0, -0x18},
                      bias_case{0x40, KOV_SYM_FUNCTION, 0}}) {
    SCOPED_TRACE(c.shift);
    std::vector<kov_symbol> moved = moved_storage;
    std::vector<kov_symbol*> list;
    for (kov_symbol& m : moved) {
      m.value -= static_cast<uint64_t>(c.shift);
      m.flags &= ~c.cleared;
      list.push_back(&m);
    }
    list.push_back(nullptr);
    EXPECT_EQ(kov_dwarf2_symbol_bias(list.data(), p.slot()), c.bias);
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

// The program file's nearest-line slot answers from DWARF, and from the symbols alone once the DWARF is stripped.
TEST_F(DwarfPrograms, NearestLineSlotAnswersWithAndWithoutDebugInformation) {
  for (const char* name : {"prog5", "prog5-stripped"}) {
    SCOPED_TRACE(name);
    program p(dir->file(name));
    ASSERT_TRUE(p.ok());
    kov_section* text = kov_find_section_by_name(p.file, ".text");
    ASSERT_NE(text, nullptr);
    std::vector<uint64_t> addresses;
    for (uint64_t o = 0; o < text->size; o += 4) addresses.push_back(text->vma + o);
    auto expected = reference_frames(dir->file(name), addresses, false, *dir);
    for (uint64_t o = 0; o < text->size; o += 4) {
      const char* file = nullptr;
      const char* function = nullptr;
      unsigned line = 99, discriminator = 0;
      bool found = kov_nearest_source_line(p.file, p.syms(), text, o, &file, &function, &line, &discriminator);
      const frame& want = expected[text->vma + o][0];
      if (want.function == "??") continue;
      ASSERT_TRUE(found) << std::hex << o;
      EXPECT_EQ(std::string(function != nullptr ? function : "??"), want.function) << std::hex << o;
      EXPECT_EQ(line, want.line) << std::hex << o;
      if (want.file != "??") {
        EXPECT_EQ(std::string(file != nullptr ? file : "??"), want.file) << std::hex << o;
      }
    }
  }
}

// Dropping a file's cached data (as writing an archive does to each member) releases the debug reader's heap index
// with the pool; the sanitizer build's leak check sees one left behind.
TEST_F(DwarfPrograms, DroppingCachedDataReleasesTheDebugIndex) {
  program p(dir->file("prog5"));
  ASSERT_TRUE(p.ok());
  kov_section* text = kov_find_section_by_name(p.file, ".text");
  ASSERT_NE(text, nullptr);
  const char* file = nullptr;
  const char* function = nullptr;
  unsigned line = 0;
  ASSERT_TRUE(kov_nearest_source_line(p.file, p.syms(), text, 0, &file, &function, &line, nullptr));
  ASSERT_NE(elf_data(p.file)->dwarf_state, nullptr);
  EXPECT_TRUE(p.file->target->drop_cached_data(p.file));
  EXPECT_EQ(p.file->format_data, nullptr);
  kov_close_file(p.file);
  p.file = nullptr;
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

// A relocatable object answers at an offset of its own section as the linked program does at that code's address.
TEST_F(DwarfPrograms, RelocatableObjectsAnswerAsTheLinkedProgram) {
  for (const char* v : {"2", "4", "5"}) {
    program linked(dir->file(std::string("prog") + v));
    ASSERT_TRUE(linked.ok());
    kov_section* text = kov_find_section_by_name(linked.file, ".text");
    std::map<std::string, uint64_t> addresses;
    for (kov_symbol** s = linked.syms(); s != nullptr && *s != nullptr; ++s)
      if (((*s)->flags & KOV_SYM_FUNCTION) != 0) addresses[(*s)->name] = (*s)->value + (*s)->section->vma;
    for (const char* object : {"main", "helper"}) {
      SCOPED_TRACE(std::string(object) + v);
      program p(dir->file(std::string(object) + v + ".o"));
      ASSERT_TRUE(p.ok());
      unsigned compared = 0;
      for (kov_symbol** s = p.syms(); s != nullptr && *s != nullptr; ++s) {
        kov_symbol* f = *s;
        if ((f->flags & KOV_SYM_FUNCTION) == 0 || addresses.count(f->name) == 0) continue;
        uint64_t start = 0;
        uint64_t size = elf_hooks(p.file)->function_symbol_size(f, f->section, &start);
        for (uint64_t o = 0; o < size; o += 4) {
          int ours_result = 0, theirs_result = 0;
          std::vector<frame> ours = our_frames(p, f->section, start + o, true, &ours_result);
          std::vector<frame> theirs =
              our_frames(linked, text, addresses[f->name] + o - text->vma, true, &theirs_result);
          EXPECT_EQ(ours_result, theirs_result) << f->name << "+" << o;
          ASSERT_EQ(ours.size(), theirs.size()) << f->name << "+" << o;
          for (size_t k = 0; k < ours.size(); ++k) EXPECT_EQ(ours[k], theirs[k]) << f->name << "+" << o;
          if (theirs[0].line != 0) ++compared;
        }
      }
      EXPECT_GT(compared, 4u);
      for (kov_section* s = p.file->first_section; s != nullptr; s = s->next) EXPECT_EQ(s->vma, 0u) << s->name;
    }
  }
}

// A function record whose linkage name comes before its specification answers the linkage name, as llvm-addr2line
// does (and as when the attributes come the other way round).
TEST_F(DwarfPrograms, LinkageNameBeforeSpecificationWins) {
  for (const char* v : {"4", "5"}) {
    std::string name = std::string("lambda") + v;
    compare_all(name, false, 3);
    program p(dir->file(name));
    ASSERT_TRUE(p.ok());
    kov_symbol* lambda = nullptr;
    for (kov_symbol** s = p.syms(); *s != nullptr; ++s)
      if (std::strcmp((*s)->name, "_ZZ5applyENK3$_0clEi") == 0) lambda = *s;
    ASSERT_NE(lambda, nullptr);
    int result = 0;
    EXPECT_EQ(our_frames(p, lambda->section, lambda->value + 4, false, &result)[0].function, "_ZZ5applyENK3$_0clEi");
  }
}

// An address answers the same whatever was asked before: each asked first, in a program of its own, and all asked
// in reverse order in one program, through the raw lookup and through the program's nearest-line slot. A unit
// without code lies before code with line-0 rows, and line-0 rows kept the answer of the last unit examined.
TEST_F(DwarfPrograms, AnswersDoNotDependOnEarlierLookups) {
  for (const char* v : {"4", "5"}) {
    std::string name = std::string("table-first") + v;
    compare_all(name, false, 10);
    struct answer {
      int result = 0;
      std::vector<frame> frames;
      bool slot_found = false;
      frame slot;
      bool operator==(const answer& o) const {
        return result == o.result && frames == o.frames && slot_found == o.slot_found && slot == o.slot;
      }
    };
    auto ask = [](program& p, kov_section* text, uint64_t offset) {
      answer a;
      a.frames = our_frames(p, text, offset, true, &a.result);
      const char* file = nullptr;
      const char* function = nullptr;
      unsigned line = 0;
      a.slot_found = kov_nearest_source_line(p.file, p.syms(), text, offset, &file, &function, &line, nullptr);
      a.slot = frame{function != nullptr ? function : "??", file != nullptr ? file : "??", line};
      return a;
    };
    std::vector<answer> first;
    uint64_t size = 0;
    for (uint64_t o = 0; size == 0 || o < size; o += 4) {
      program p(dir->file(name));
      ASSERT_TRUE(p.ok());
      kov_section* text = kov_find_section_by_name(p.file, ".text");
      size = text->size;
      first.push_back(ask(p, text, o));
    }
    program p(dir->file(name));
    ASSERT_TRUE(p.ok());
    kov_section* text = kov_find_section_by_name(p.file, ".text");
    unsigned line_zero = 0;
    for (uint64_t o = size; o != 0;) {
      o -= 4;
      answer later = ask(p, text, o);
      const answer& alone = first[o / 4];
      EXPECT_TRUE(later == alone) << name << " +" << std::hex << o << ": " << later.slot << " after others, "
                                  << alone.slot << " asked first";
      EXPECT_EQ(later.slot.file.find("pick.c") != std::string::npos, true) << name << " +" << std::hex << o;
      if (later.result == 1 && later.frames[0].line == 0) ++line_zero;
    }
    EXPECT_GT(line_zero, 0u) << "no line-0 rows: the case is not covered";
  }
}

// When the symbols name the function, the file symbol before it names its file: for a local symbol, and for a
// global one until a second file symbol has come after other symbols (a linked program's globals follow every
// file's locals, so there the file is not known).
TEST_F(DwarfPrograms, FunctionSymbolsTakeTheirFileFromTheFileSymbol) {
  struct file_case {
    const char* program;
    const char* function;
    const char* file;  // null: none known
  };
  for (file_case c : {file_case{"file-symbols.o", "helper_sum", "file-symbols.c"},
                      file_case{"file-symbols.o", "hidden_helper", "file-symbols.c"},
                      file_case{"file-symbols", "hidden_helper", "file-symbols.c"},
                      file_case{"file-symbols", "helper_sum", nullptr}}) {
    SCOPED_TRACE(std::string(c.program) + " " + c.function);
    program p(dir->file(c.program));
    ASSERT_TRUE(p.ok());
    kov_symbol* function = nullptr;
    for (kov_symbol** s = p.syms(); *s != nullptr; ++s)
      if (std::strcmp((*s)->name, c.function) == 0) function = *s;
    ASSERT_NE(function, nullptr);
    const char* file = "x";
    const char* name = nullptr;
    unsigned line = 7;
    ASSERT_TRUE(kov_nearest_source_line(p.file, p.syms(), function->section, function->value, &file, &name, &line,
                                        nullptr));
    EXPECT_STREQ(name, c.function);
    EXPECT_EQ(line, 0u);
    if (c.file == nullptr) {
      EXPECT_EQ(file, nullptr);
    } else {
      EXPECT_STREQ(file, c.file);
    }
  }
}

// Placement of a relocatable object's sections uses the alignment of the decompressed .debug_info and accepts any
// alignment it declares: such objects answer as the plain one, without an assertion message.
TEST_F(DwarfPrograms, CompressedOrAlignedDebugInfoOfObjectsAnswersAsThePlainObject) {
  for (const char* v : {"4", "5"}) {
    program plain(dir->file(std::string("main") + v + ".o"));
    ASSERT_TRUE(plain.ok());
    for (const char* variant : {"-gz", "-zlib", "-align4"}) {
      std::string name = std::string("main") + v + variant + ".o";
      SCOPED_TRACE(name);
      messages.clear();
      program p(dir->file(name));
      ASSERT_TRUE(p.ok());
      unsigned compared = 0;
      for (kov_section* s = p.file->first_section; s != nullptr; s = s->next) {
        if ((s->flags & KOV_SEC_CODE) == 0) continue;
        kov_section* twin = kov_find_section_by_name(plain.file, s->name);
        ASSERT_NE(twin, nullptr);
        for (uint64_t o = 0; o < s->size; o += 4) {
          int ours_result = 0, plain_result = 0;
          std::vector<frame> ours = our_frames(p, s, o, true, &ours_result);
          std::vector<frame> theirs = our_frames(plain, twin, o, true, &plain_result);
          EXPECT_EQ(ours_result, plain_result) << s->name << "+" << o;
          ASSERT_EQ(ours.size(), theirs.size()) << s->name << "+" << o;
          for (size_t k = 0; k < ours.size(); ++k) EXPECT_EQ(ours[k], theirs[k]) << s->name << "+" << o;
          if (theirs[0].line != 0) ++compared;
        }
      }
      EXPECT_GT(compared, 10u);
      EXPECT_EQ(messages, std::vector<std::string>{});
    }
  }
}

// Hostile debug sections: every lookup answers quickly with "no line" or a message, never reads outside.
class DwarfHostile : public DwarfPrograms {
 protected:
  // Looks up every 8th code address of a file; the result does not matter, only that it returns.
  static void look_everywhere(const std::string& path) {
    program p(path);
    if (!p.ok()) return;
    for (kov_section* s = p.file->first_section; s != nullptr; s = s->next) {
      if ((s->flags & KOV_SEC_CODE) == 0) continue;
      for (uint64_t o = 0; o < s->size + 64; o += 32) {
        int result = 0;
        std::vector<frame> f = our_frames(p, s, o, true, &result);
        EXPECT_LT(f.size(), 64u);
      }
    }
  }
  // Replaces a section of a built program with the given bytes.
  static std::string with_section(const std::string& base, const std::string& name, const std::string& bytes,
                                  const std::string& out) {
    std::string data = dir->file(out + ".bin");
    kovtest::write_file(data, bytes);
    std::string path = dir->file(out);
    if (!kovtest::run("llvm-objcopy --update-section " + name + "='" + data + "' '" + dir->file(base) + "' '" + path + "'"))
      return "";
    return path;
  }
  static std::string section_bytes(const std::string& file, const std::string& name) {
    std::string out = dir->file("dump.bin");
    if (!kovtest::run("llvm-objcopy --dump-section " + name + "='" + out + "' '" + dir->file(file) + "' '" +
                      dir->file("dump.o") + "'"))
      return "";
    std::vector<uint8_t> b = kovtest::read_file(out);
    return std::string(b.begin(), b.end());
  }
};

TEST_F(DwarfHostile, RandomlyDamagedSectionsNeverCrash) {
  auto start = std::chrono::steady_clock::now();
  for (const char* v : {"2", "4", "5"}) {
    std::string name = std::string("prog") + v;
    std::vector<uint8_t> original = kovtest::read_file(dir->file(name));
    struct span {
      uint64_t offset, size;
    };
    std::vector<span> spans;
    {
      program p(dir->file(name));
      ASSERT_TRUE(p.ok());
      for (kov_section* s = p.file->first_section; s != nullptr; s = s->next)
        if (std::strncmp(s->name, ".debug_", 7) == 0 && s->size != 0 && s->file_pos > 0)
          spans.push_back({static_cast<uint64_t>(s->file_pos), s->size});
    }
    ASSERT_GE(spans.size(), 4u);
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return seed >> 8;
    };
    for (int round = 0; round < 250; ++round) {
      std::vector<uint8_t> damaged = original;
      const span& sp = spans[next() % spans.size()];
      unsigned changes = 1 + next() % 8;
      for (unsigned c = 0; c < changes; ++c) {
        uint64_t at = sp.offset + next() % sp.size;
        static constexpr uint8_t values[] = {0x00, 0xff, 0x7f, 0x80, 0x16, 0x01};
        damaged[at] = (next() & 1) != 0 ? values[next() % 6] : static_cast<uint8_t>(next());
      }
      std::string path = dir->file("damaged");
      kovtest::write_file(path, std::string(damaged.begin(), damaged.end()));
      look_everywhere(path);
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST_F(DwarfHostile, TruncatedHeadersAnswerNoLine) {
  std::string info = section_bytes("prog4", ".debug_info");
  std::string line = section_bytes("prog4", ".debug_line");
  ASSERT_GT(info.size(), 40u);
  ASSERT_GT(line.size(), 40u);
  int n = 0;
  for (size_t cut : {1, 3, 4, 6, 7, 10, 11, 12, 20}) {
    for (const char* which : {".debug_info", ".debug_line"}) {
      std::string bytes = (std::strcmp(which, ".debug_info") == 0 ? info : line).substr(0, cut);
      std::string path = with_section("prog4", which, bytes, "cut" + std::to_string(n++));
      ASSERT_FALSE(path.empty());
      program p(path);
      ASSERT_TRUE(p.ok());
      kov_section* text = kov_find_section_by_name(p.file, ".text");
      int result = -1;
      std::vector<frame> f = our_frames(p, text, 0, true, &result);
      EXPECT_EQ(f[0].line, 0u) << which << " cut at " << cut;
      EXPECT_EQ(f[0].file, "??") << which << " cut at " << cut;
    }
  }
}


TEST_F(DwarfHostile, LongIndirectFormRunsStopAtOnce) {
  // Abbreviation 1: compile unit, no children, DW_AT_name in DW_FORM_indirect.
  std::string abbrev("\x01\x11\x00\x03\x16\x00\x00\x00", 8);
  std::string body("\x01", 1);
  body += std::string(100000, '\x16');
  body += std::string("\x08x\0", 3);
  std::string path = with_section("prog4", ".debug_abbrev", abbrev, "indirect-abbrev");
  ASSERT_FALSE(path.empty());
  kovtest::run("cp '" + path + "' '" + dir->file("indirect-base") + "'");
  path = with_section("indirect-base", ".debug_info", unit_v4_bytes(body), "indirect");
  ASSERT_FALSE(path.empty());
  auto start = std::chrono::steady_clock::now();
  look_everywhere(path);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  bool reported = false;
  for (const std::string& m : messages) reported = reported || m.find("invalid or unhandled FORM value: 0x16") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST_F(DwarfHostile, ZeroSizeAttributesCannotBuyEndlessWork) {
  // Abbreviation 1: compile unit with children and a line program; 2: an entry of 30000 flag_present attributes.
  std::string abbrev("\x01\x11\x01\x10\x17\x00\x00\x02\x24\x00", 10);
  for (int i = 0; i < 30000; ++i) abbrev += std::string("\x3f\x19", 2);
  abbrev += std::string("\x00\x00\x00", 3);
  std::string body("\x01\x00\x00\x00\x00", 5);
  body += std::string(100000, '\x02');
  body += '\0';
  std::string path = with_section("prog4", ".debug_abbrev", abbrev, "flags-abbrev");
  ASSERT_FALSE(path.empty());
  kovtest::run("cp '" + path + "' '" + dir->file("flags-base") + "'");
  path = with_section("flags-base", ".debug_info", unit_v4_bytes(body), "flags");
  ASSERT_FALSE(path.empty());
  auto start = std::chrono::steady_clock::now();
  look_everywhere(path);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Appends the unsigned LEB128 form of a value.
void append_uleb(std::string& out, uint64_t value) {
  do {
    uint8_t byte = value & 0x7f;
    value >>= 7;
    out += static_cast<char>(byte | (value != 0 ? 0x80 : 0));
  } while (value != 0);
}

TEST_F(DwarfHostile, LongRangeListsAreReadInLinearTime) {
  // One DWARF 5 unit (name, low_pc at the program's code, ranges at offset 12) whose range list holds 100000 disjoint,
  // non-adjacent ranges; joining each new range by walking all earlier ones made this quadratic.
  std::string abbrev("\x01\x11\x00\x03\x08\x11\x01\x55\x17\x00\x00\x00", 12);
  std::string body("\x05\x00\x01\x08\x00\x00\x00\x00", 8);  // version 5, compile unit, address size 8
  body += std::string("\x01" "a.c\0", 5);
  uint64_t low_pc = 0;
  {
    program base(dir->file("prog5"));
    ASSERT_TRUE(base.ok());
    for (kov_section* sec = base.file->first_section; sec != nullptr && low_pc == 0; sec = sec->next)
      if ((sec->flags & KOV_SEC_CODE) != 0) low_pc = sec->vma;
  }
  body.append(reinterpret_cast<const char*>(&low_pc), 8);
  uint32_t ranges_offset = 12;
  body.append(reinterpret_cast<const char*>(&ranges_offset), 4);
  uint32_t info_length = static_cast<uint32_t>(body.size());
  std::string info(reinterpret_cast<const char*>(&info_length), 4);
  info += body;
  std::string entries("\x05\x00\x08\x00\x00\x00\x00\x00", 8);  // version 5, address size 8, no offsets
  for (uint64_t i = 0; i < 100000; ++i) {
    entries += '\x04';  // DW_RLE_offset_pair
    append_uleb(entries, 4 * i);
    append_uleb(entries, 4 * i + 2);
  }
  entries += '\0';
  uint32_t list_length = static_cast<uint32_t>(entries.size());
  std::string rnglists(reinterpret_cast<const char*>(&list_length), 4);
  rnglists += entries;
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"abbrev", abbrev}, {"info", info},
                                    {"rnglists", rnglists}})
    kovtest::write_file(dir->file("ranges-" + name + ".bin"), bytes);
  std::string path = dir->file("ranges.elf");
  ASSERT_TRUE(kovtest::run("llvm-objcopy --strip-debug --add-section .debug_abbrev='" + dir->file("ranges-abbrev.bin") +
                           "' --add-section .debug_info='" + dir->file("ranges-info.bin") +
                           "' --add-section .debug_rnglists='" + dir->file("ranges-rnglists.bin") + "' '" +
                           dir->file("prog5") + "' '" + path + "'"));
  auto start = std::chrono::steady_clock::now();
  look_everywhere(path);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(DwarfHostile, UnitsCannotMakeLongAbbreviationTablesBeReadAgainAndAgain) {
  // 30000 abbreviations without a closing 0; unit k starts its table at abbreviation k and uses it.
  constexpr uint32_t COUNT = 30000;
  std::string abbrev;
  for (uint32_t k = 1; k <= COUNT; ++k) {
    abbrev += static_cast<char>(0x80 | (k & 0x7f));
    abbrev += static_cast<char>(0x80 | ((k >> 7) & 0x7f));
    abbrev += static_cast<char>((k >> 14) & 0x7f);
    abbrev += std::string("\x24\x00\x00\x00", 4);
  }
  std::string info;
  for (uint32_t k = 1; k <= COUNT; ++k) {
    uint32_t length = 2 + 4 + 1 + 3;
    uint32_t offset = (k - 1) * 7;
    info.append(reinterpret_cast<const char*>(&length), 4);
    info += std::string("\x04\x00", 2);
    info.append(reinterpret_cast<const char*>(&offset), 4);
    info += '\x08';
    info += static_cast<char>(0x80 | (k & 0x7f));
    info += static_cast<char>(0x80 | ((k >> 7) & 0x7f));
    info += static_cast<char>((k >> 14) & 0x7f);
  }
  std::string path = with_section("prog4", ".debug_abbrev", abbrev, "long-abbrev");
  ASSERT_FALSE(path.empty());
  kovtest::run("cp '" + path + "' '" + dir->file("long-base") + "'");
  path = with_section("long-base", ".debug_info", info, "long");
  ASSERT_FALSE(path.empty());
  auto start = std::chrono::steady_clock::now();
  program p(path);
  ASSERT_TRUE(p.ok());
  int result = -1;
  frame f = our_frames(p, kov_find_section_by_name(p.file, ".text"), 0, false, &result)[0];
  EXPECT_NE(result, 1);
  EXPECT_EQ(f.line, 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(DwarfHostile, SpecificationCycleIsCutAtTheDepthLimit) {
  // Unit entry with a line program at 0; a subprogram whose DW_AT_specification names itself.
  std::string abbrev(
      "\x01\x11\x01\x10\x17\x00\x00"   // 1: compile unit, children, stmt_list sec_offset
      "\x02\x2e\x00\x47\x13\x11\x01\x12\x07\x00\x00"  // 2: subprogram, DW_AT_specification ref4, low_pc addr, high_pc data8
      "\x00",
      19);
  std::string body("\x01\x00\x00\x00\x00", 5);
  uint32_t self = 11 + 5;  // offset of the subprogram entry from the unit start
  body += '\x02';
  body.append(reinterpret_cast<const char*>(&self), 4);
  body += std::string(8, '\0');
  body += std::string("\x10\0\0\0\0\0\0\0", 8);
  body += '\0';
  std::string path = with_section("prog4", ".debug_abbrev", abbrev, "cycle-abbrev");
  ASSERT_FALSE(path.empty());
  kovtest::run("cp '" + path + "' '" + dir->file("cycle-base") + "'");
  path = with_section("cycle-base", ".debug_info", unit_v4_bytes(body), "cycle");
  ASSERT_FALSE(path.empty());
  look_everywhere(path);
  bool reported = false;
  for (const std::string& m : messages) reported = reported || m.find("abstract instance recursion detected") != std::string::npos;
  EXPECT_TRUE(reported);
}

// Separate debug files found by build id and by debug link, and links that must not be followed.
class DwarfSeparate : public DwarfPrograms {
 protected:
  static std::string link_section(const std::string& name, uint32_t crc) {
    std::string bytes = name;
    bytes += '\0';
    while (bytes.size() % 4 != 0) bytes += '\0';
    bytes.append(reinterpret_cast<const char*>(&crc), 4);  // AArch64 data is little-endian, as is the host
    return bytes;
  }
  static uint32_t file_crc(const std::string& path) {
    std::vector<uint8_t> b = kovtest::read_file(path);
    return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size())));
  }
  // A program without debug sections whose debug link names the given text with the CRC of the given file.
  static std::string linked_program(const std::string& out, const std::string& name, const std::string& crc_of) {
    std::string data = dir->file(out + ".link");
    kovtest::write_file(data, link_section(name, file_crc(crc_of)));
    std::string path = dir->file(out);
    EXPECT_TRUE(kovtest::run("llvm-objcopy --add-section .zul_debuglink='" + data + "' '" +
                             dir->file("prog5-stripped") + "' '" + path + "'"));
    return path;
  }
  // The first address's frame as the program answers it.
  static frame first_frame(const std::string& path, int* result) {
    program p(path);
    EXPECT_TRUE(p.ok());
    if (!p.ok()) return frame{};
    kov_section* text = kov_find_section_by_name(p.file, ".text");
    return our_frames(p, text, 0, false, result)[0];
  }
  static uint64_t text_address(const std::string& name) {
    program p(dir->file(name));
    EXPECT_TRUE(p.ok());
    return p.ok() ? kov_find_section_by_name(p.file, ".text")->vma : 0;
  }
  // A C unit over the first 0x40 bytes of .text with one subprogram over the same bytes, named through the given
  // attribute specification (attribute and form as ULEB128 bytes) whose value is a 4-byte offset.
  struct hand_unit {
    std::string abbrev;
    std::string info;
  };
  static hand_unit one_function_unit(uint64_t text_vma, const std::string& naming_spec, uint32_t naming_value) {
    hand_unit u;
    u.abbrev = std::string("\x01\x11\x01\x10\x17\x11\x01\x12\x06\x13\x0b\x00\x00\x02\x2e\x00", 16) + naming_spec +
               std::string("\x11\x01\x12\x06\x00\x00\x00", 7);
    std::string body("\x01\0\0\0\0", 5);
    body.append(reinterpret_cast<const char*>(&text_vma), 8);
    body += std::string("\x40\0\0\0\x0c\x02", 6);
    body.append(reinterpret_cast<const char*>(&naming_value), 4);
    body.append(reinterpret_cast<const char*>(&text_vma), 8);
    body += std::string("\x40\0\0\0\0", 5);
    u.info = unit_v4_bytes(body);
    return u;
  }
};

// Two units over the same code and line program: the older one, asked later, wins the tie of spans but names no
// function there, so the newer one's function stands (not the symbol table's name for the address).
TEST_F(DwarfSeparate, AUnitWithoutTheFunctionKeepsTheFunctionFound) {
  uint64_t text_vma = text_address("prog4");
  hand_unit with_function = one_function_unit(text_vma, std::string("\x03\x0e", 2), 0);  // DW_AT_name, strp 0
  std::string body("\x01\0\0\0\0", 5);
  body.append(reinterpret_cast<const char*>(&text_vma), 8);
  body += std::string("\x40\0\0\0\x0c\0", 6);  // the same unit entry, with no children
  kovtest::write_file(dir->file("two.abbrev"), with_function.abbrev);
  kovtest::write_file(dir->file("two.info"), unit_v4_bytes(body) + with_function.info);
  kovtest::write_file(dir->file("two.str"), std::string("dwarf_name\0", 11));
  std::string path = dir->file("two-units");
  ASSERT_TRUE(kovtest::run("llvm-objcopy --update-section .debug_abbrev='" + dir->file("two.abbrev") +
                           "' --update-section .debug_info='" + dir->file("two.info") + "' --update-section .debug_str='" +
                           dir->file("two.str") + "' '" + dir->file("prog4") + "' '" + path + "'"));
  program p(path);
  ASSERT_TRUE(p.ok());
  kov_section* text = kov_find_section_by_name(p.file, ".text");
  for (uint64_t o : {0, 4, 0x3c}) {
    int result = 0;
    frame f = our_frames(p, text, o, false, &result)[0];
    EXPECT_EQ(result, 1) << o;
    EXPECT_EQ(f.function, "dwarf_name") << o;
  }
}

// Names in the alternate file's strings, read only from a regular file whose build id matches the link.
TEST_F(DwarfSeparate, AlternateFileStringsNeedTheLinkedBuildId) {
  // A C unit (its names need no linkage names) with one subprogram named through DW_FORM_ZUL_strp_alt (a1 3e).
  hand_unit unit = one_function_unit(text_address("prog4"), std::string("\x03\xa1\x3e", 3), 0);
  const std::string& abbrev = unit.abbrev;
  const std::string& info = unit.info;
  for (const std::string& id : {std::string("\xab\xcd\xef\x02", 4), std::string("\xab\xcd\xef\x03", 4)}) {
    bool matching = id[3] == '\x02';
    SCOPED_TRACE(matching ? "matching build id" : "other build id");
    kovtest::write_file(dir->file("alt.abbrev"), abbrev);
    kovtest::write_file(dir->file("alt.info"), info);
    kovtest::write_file(dir->file("alt.link"), std::string("alt.dbg\0", 8) + std::string("\xab\xcd\xef\x02", 4));
    std::string note("\x04\0\0\0\x04\0\0\0\x03\0\0\0ZUL\0", 16);
    note += id + std::string(16, '\0');
    kovtest::write_file(dir->file("alt.note"), note);
    kovtest::write_file(dir->file("alt.str"), std::string("alt_name\0", 9));
    std::string main_file = dir->file("alt-main");
    ASSERT_TRUE(kovtest::run("llvm-objcopy --update-section .debug_abbrev='" + dir->file("alt.abbrev") +
                             "' --update-section .debug_info='" + dir->file("alt.info") +
                             "' --add-section .zul_debugaltlink='" + dir->file("alt.link") + "' '" + dir->file("prog4") +
                             "' '" + main_file + "'"));
    ASSERT_TRUE(kovtest::run("llvm-objcopy --update-section .debug_str='" + dir->file("alt.str") +
                             "' --add-section .note.zul.build-id='" + dir->file("alt.note") + "' '" + dir->file("prog4") +
                             "' '" + dir->file("alt.dbg") + "'"));
    int result = 0;
    frame f = first_frame(main_file, &result);
    if (matching) {
      EXPECT_EQ(f.function, "alt_name");
    } else {
      EXPECT_NE(f.function, "alt_name");
    }
  }
}

// A function named only through an abstract instance in the alternate file (DW_FORM_ZUL_ref_alt), and a
// reference past the end of the alternate file's info section.
TEST_F(DwarfSeparate, AbstractOriginInTheAlternateFile) {
  uint64_t text_vma = text_address("prog4");
  // Alternate: a C unit whose subprogram entry (at section offset 13, after the 11-byte header and the unit's
  // entry) holds the name inline; C names are linkage names, so the answer is this name, not the symbol's.
  std::string alt_abbrev("\x01\x11\x01\x13\x0b\x00\x00\x02\x2e\x00\x03\x08\x00\x00\x00", 15);
  std::string alt_info = unit_v4_bytes(std::string("\x01\x0c\x02", 3) + std::string("alt_origin\0\0", 12));
  kovtest::write_file(dir->file("origin.link"), std::string("origin.dbg\0", 11) + std::string("\xab\xcd\xef\x04", 4));
  std::string note("\x04\0\0\0\x04\0\0\0\x03\0\0\0ZUL\0\xab\xcd\xef\x04", 20);
  kovtest::write_file(dir->file("origin.note"), note);
  kovtest::write_file(dir->file("origin.alt-abbrev"), alt_abbrev);
  kovtest::write_file(dir->file("origin.alt-info"), alt_info);
  ASSERT_TRUE(kovtest::run("llvm-objcopy --update-section .debug_abbrev='" + dir->file("origin.alt-abbrev") +
                           "' --update-section .debug_info='" + dir->file("origin.alt-info") +
                           "' --add-section .note.zul.build-id='" + dir->file("origin.note") + "' '" +
                           dir->file("prog4") + "' '" + dir->file("origin.dbg") + "'"));
  struct reference_case {
    uint32_t offset;
    bool named;
  };
  for (reference_case c : {reference_case{13, true}, reference_case{0x1000, false}}) {
    SCOPED_TRACE(c.offset);
    // Main: a C unit with one subprogram whose DW_AT_abstract_origin uses DW_FORM_ZUL_ref_alt (a0 3e).
    hand_unit unit = one_function_unit(text_vma, std::string("\x31\xa0\x3e", 3), c.offset);
    kovtest::write_file(dir->file("origin.abbrev"), unit.abbrev);
    kovtest::write_file(dir->file("origin.info"), unit.info);
    std::string main_file = dir->file("origin-main");
    ASSERT_TRUE(kovtest::run("llvm-objcopy --update-section .debug_abbrev='" + dir->file("origin.abbrev") +
                             "' --update-section .debug_info='" + dir->file("origin.info") +
                             "' --add-section .zul_debugaltlink='" + dir->file("origin.link") + "' '" +
                             dir->file("prog4") + "' '" + main_file + "'"));
    messages.clear();
    int result = 0;
    frame f = first_frame(main_file, &result);
    bool reported = false;
    for (const std::string& m : messages) reported = reported || m.find("unable to read alt ref 4096") != std::string::npos;
    if (c.named) {
      EXPECT_EQ(f.function, "alt_origin");
      EXPECT_FALSE(reported);
    } else {
      EXPECT_NE(f.function, "alt_origin");
      EXPECT_TRUE(reported);
    }
  }
}

TEST_F(DwarfSeparate, Crc32AndBuildIdPathTexts) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(kov_crc32(0, digits, 9), 0xcbf43926u);
  EXPECT_EQ(kov_crc32(kov_crc32(0, digits, 4), digits + 4, 5), 0xcbf43926u);
}

TEST_F(DwarfSeparate, DebugLinkNextToTheProgramIsRead) {
  std::string debug = dir->file("prog5.dbg");
  ASSERT_TRUE(kovtest::run("llvm-objcopy --only-keep-debug '" + dir->file("prog5") + "' '" + debug + "'"));
  std::string path = linked_program("linked", "prog5.dbg", debug);
  int result = 0;
  frame ours = first_frame(path, &result);
  auto expected = reference_frames(dir->file("prog5"), {0x210120}, false, *dir);
  program full(dir->file("prog5"));
  kov_section* text = kov_find_section_by_name(full.file, ".text");
  frame want = our_frames(full, text, 0, false, &result)[0];
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ours, want);
  EXPECT_NE(ours.line, 0u);
}

TEST_F(DwarfSeparate, WrongCrcIsNotAccepted) {
  std::string debug = dir->file("prog5.dbg");
  ASSERT_TRUE(kovtest::run("llvm-objcopy --only-keep-debug '" + dir->file("prog5") + "' '" + debug + "'"));
  std::string path = linked_program("linked-wrong", "prog5.dbg", dir->file("prog4"));
  int result = -1;
  EXPECT_EQ(first_frame(path, &result).line, 0u);
  EXPECT_EQ(result, 0);
}

TEST_F(DwarfSeparate, LinkNamesWithDirectoriesAreRefused) {
  // The link's CRC matches a debug file one level up and one at an absolute path: neither may be opened.
  kovtest::scratch_dir outer;
  std::string inner_dir = outer.file("inner");
  ASSERT_EQ(mkdir(inner_dir.c_str(), 0755), 0);
  std::string escaped = outer.file("escaped.dbg");
  ASSERT_TRUE(kovtest::run("llvm-objcopy --only-keep-debug '" + dir->file("prog5") + "' '" + escaped + "'"));
  for (std::string name : {std::string("../escaped.dbg"), escaped, std::string("..\\escaped.dbg"), std::string("..")}) {
    SCOPED_TRACE(name);
    std::string link = inner_dir + "/prog.link";
    kovtest::write_file(link, link_section(name, file_crc(escaped)));
    std::string path = inner_dir + "/prog";
    ASSERT_TRUE(kovtest::run("llvm-objcopy --add-section .zul_debuglink='" + link + "' '" + dir->file("prog5-stripped") +
                             "' '" + path + "'"));
    int result = -1;
    EXPECT_EQ(first_frame(path, &result).line, 0u);
    EXPECT_EQ(result, 0);
  }
}

TEST_F(DwarfSeparate, FifoCandidateDoesNotHang) {
  std::string fifo = dir->file("fifo.dbg");
  ::unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(kov_file_exists(fifo.c_str()));
  EXPECT_FALSE(kov_debug_file_crc_matches(fifo.c_str(), 0));
  std::string path = linked_program("linked-fifo", "fifo.dbg", dir->file("prog4"));
  auto start = std::chrono::steady_clock::now();
  int result = -1;
  EXPECT_EQ(first_frame(path, &result).line, 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ::unlink(fifo.c_str());
}

TEST_F(DwarfSeparate, BuildIdFindsTheDebugFileUnderBuildIdDirectory) {
  // A build-id note: name size 4, description size 4, type 3, owner "ZUL", id ab cd ef 01.
  std::string note("\x04\0\0\0\x04\0\0\0\x03\0\0\0ZUL\0\xab\xcd\xef\x01", 20);
  note += std::string(16, '\0');  // the note section is read only from 36 bytes on
  std::string note_file = dir->file("note.bin");
  kovtest::write_file(note_file, note);
  std::string with_note = dir->file("prog5-id");
  ASSERT_TRUE(kovtest::run("llvm-objcopy --add-section .note.zul.build-id='" + note_file + "' '" + dir->file("prog5") +
                           "' '" + with_note + "'"));
  ASSERT_EQ(::system(("mkdir -p '" + dir->file(".build-id/ab") + "'").c_str()), 0);
  std::string debug = dir->file(".build-id/ab/cdef01.debug");
  ASSERT_TRUE(kovtest::run("llvm-objcopy --only-keep-debug '" + with_note + "' '" + debug + "'"));
  std::string stripped = dir->file("prog5-id-stripped");
  ASSERT_TRUE(kovtest::run("llvm-objcopy --strip-debug '" + with_note + "' '" + stripped + "'"));
  {
    program p(stripped);
    ASSERT_TRUE(p.ok());
    kov_build_id_record* record = nullptr;
    char* text = kov_build_id_debug_path(p.file, &record);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, ".build-id/ab/cdef01.debug");
    std::free(text);
  }
  // The build-id path is searched relative to the current directory (the configured global debug directory).
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(dir->path().c_str()), 0);
  int result = 0;
  frame ours = first_frame(stripped, &result);
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_EQ(result, 1);
  EXPECT_NE(ours.line, 0u);
  EXPECT_NE(ours.file, "??");
}

// DWARF 1 has no producer here: its ".debug" and ".line" sections are written by hand.
struct dwarf1_writer {
  std::string bytes;
  size_t begin(uint16_t tag) {
    size_t at = bytes.size();
    put32(0);
    put16(tag);
    return at;
  }
  void end(size_t at) {
    uint32_t length = static_cast<uint32_t>(bytes.size() - at);
    std::memcpy(&bytes[at], &length, 4);
  }
  void put16(uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); }
  void put32(uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
  void name(const char* text) {
    put16(0x0038);
    bytes += text;
    bytes += '\0';
  }
  void attr32(uint16_t code, uint32_t v) {
    put16(code);
    put32(v);
  }
  // Patches a 4-byte attribute value written at a position.
  void patch(size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
};

TEST_F(DwarfPrograms, Dwarf1UnitsFunctionsAndLines) {
  uint64_t base = 0;
  {
    program p(dir->file("prog5-stripped"));
    ASSERT_TRUE(p.ok());
    base = kov_find_section_by_name(p.file, ".text")->vma;
  }
  auto lo = static_cast<uint32_t>(base);
  dwarf1_writer w;
  size_t unit = w.begin(0x0011);
  w.name("unit1.c");
  w.attr32(0x0111, lo);
  w.attr32(0x0121, lo + 32);
  w.attr32(0x0106, 0);
  size_t unit_sibling = w.bytes.size() + 2;
  w.attr32(0x0012, 0);
  w.end(unit);
  size_t alpha = w.begin(0x0006);
  w.name("alpha");
  w.attr32(0x0111, lo);
  w.attr32(0x0121, lo + 16);
  size_t alpha_sibling = w.bytes.size() + 2;
  w.attr32(0x0012, 0);
  w.end(alpha);
  w.patch(alpha_sibling, static_cast<uint32_t>(w.bytes.size()));
  size_t beta = w.begin(0x0006);
  w.name("beta");
  w.attr32(0x0111, lo + 16);
  w.attr32(0x0121, lo + 32);
  w.end(beta);
  w.put32(4);  // padding between units
  w.patch(unit_sibling, static_cast<uint32_t>(w.bytes.size()));
  // A unit without a line table whose sibling names itself.
  size_t second = w.begin(0x0011);
  w.name("unit2.c");
  w.attr32(0x0111, lo + 32);
  w.attr32(0x0121, lo + 64);
  w.attr32(0x0012, static_cast<uint32_t>(second));
  w.end(second);
  dwarf1_writer l;
  l.put32(8 + 4 * 10);
  l.put32(lo);
  for (uint32_t i = 0; i < 4; ++i) {
    l.put32(10 + i);
    l.put16(0);
    l.put32(8 * i);
  }
  kovtest::write_file(dir->file("dwarf1.debug"), w.bytes);
  kovtest::write_file(dir->file("dwarf1.line"), l.bytes);
  std::string path = dir->file("prog-dwarf1");
  ASSERT_TRUE(kovtest::run("llvm-objcopy --add-section .debug='" + dir->file("dwarf1.debug") + "' --add-section .line='" +
                           dir->file("dwarf1.line") + "' '" + dir->file("prog5-stripped") + "' '" + path + "'"));
  program p(path);
  ASSERT_TRUE(p.ok());
  kov_section* text = kov_find_section_by_name(p.file, ".text");
  struct expectation {
    uint64_t offset;
    bool found;
    const char* file;
    const char* function;
    unsigned line;
  };
  const expectation cases[] = {
      {0, true, "unit1.c", "alpha", 10},   {8, true, "unit1.c", "alpha", 11},  {20, true, "unit1.c", "beta", 12},
      {24, true, nullptr, "beta", 0},      // the last line entry never answers
      {40, false, nullptr, nullptr, 0},    // a unit without a line table
      {0x100000, false, nullptr, nullptr, 0},
  };
  auto start = std::chrono::steady_clock::now();
  for (const expectation& c : cases) {
    SCOPED_TRACE(c.offset);
    const char* file = "x";
    const char* function = "x";
    unsigned line = 99;
    bool found = kov_dwarf1_lookup_source_position(p.file, p.syms(), text, c.offset, &file, &function, &line,
                                                   reinterpret_cast<dwarf1_debug_state**>(&elf_data(p.file)->dwarf1_state));
    EXPECT_EQ(found, c.found);
    EXPECT_STREQ(file, c.file);
    EXPECT_STREQ(function, c.function);
    EXPECT_EQ(line, c.line);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // Through the program's nearest-line slot: DWARF 1 answers after DWARF 2-5 found nothing.
  const char* file = nullptr;
  const char* function = nullptr;
  unsigned line = 0;
  EXPECT_TRUE(kov_nearest_source_line(p.file, p.syms(), text, 8, &file, &function, &line, nullptr));
  EXPECT_STREQ(file, "unit1.c");
  EXPECT_STREQ(function, "alpha");
  EXPECT_EQ(line, 11u);
}

// A version 4 line program by hand, put in place of a real program's: sequence order, overlaps, duplicates, files.
struct line_program_writer {
  std::string body;
  void op(uint8_t b) { body += static_cast<char>(b); }
  void uleb(uint64_t v) {
    do {
      uint8_t b = v & 0x7f;
      v >>= 7;
      op(static_cast<uint8_t>(b | (v != 0 ? 0x80 : 0)));
    } while (v != 0);
  }
  void sleb(int64_t v) {
    bool more = true;
    while (more) {
      uint8_t b = v & 0x7f;
      v >>= 7;
      more = !((v == 0 && (b & 0x40) == 0) || (v == -1 && (b & 0x40) != 0));
      op(static_cast<uint8_t>(b | (more ? 0x80 : 0)));
    }
  }
  void set_address(uint64_t a) {
    op(0);
    uleb(9);
    op(2);
    body.append(reinterpret_cast<const char*>(&a), 8);
  }
  void advance_pc(uint64_t n) { op(2); uleb(n); }
  void advance_line(int64_t n) { op(3); sleb(n); }
  void set_file(uint64_t n) { op(4); uleb(n); }
  void copy() { op(1); }
  void end_sequence() { op(0); uleb(1); op(1); }
  // Header of version 4: minimum length 4, one operation per instruction, line base -5, range 14, opcode base 13.
  std::string finish() const {
    std::string tables;
    tables += std::string("inc\0\0", 5);
    tables += std::string("f.c\0\x01\0\0", 7);
    tables += std::string("/abs/g.c\0\0\0\0", 12);
    tables += '\0';
    std::string after_length;
    after_length += std::string("\x04\0", 2);
    std::string rest;
    rest += std::string("\x04\x01\x01\xfb\x0e\x0d", 6);
    rest += std::string("\0\x01\x01\x01\x01\0\0\0\x01\0\0\x01", 12);
    rest += tables;
    uint32_t header_length = static_cast<uint32_t>(rest.size());
    after_length.append(reinterpret_cast<const char*>(&header_length), 4);
    after_length += rest + body;
    uint32_t length = static_cast<uint32_t>(after_length.size());
    return std::string(reinterpret_cast<const char*>(&length), 4) + after_length;
  }
};

TEST_F(DwarfPrograms, HandWrittenLineProgramRules) {
  uint64_t base = 0;
  std::string comp_dir;
  {
    program p(dir->file("prog4"));
    ASSERT_TRUE(p.ok());
    base = kov_find_section_by_name(p.file, ".text")->vma;
    int result = 0;
    std::vector<frame> f = our_frames(p, kov_find_section_by_name(p.file, ".text"), 0, false, &result);
    comp_dir = f[0].file.substr(0, f[0].file.rfind('/'));  // main.c lies in the compilation directory
  }
  line_program_writer w;
  // Sequence A: [base, base + 0x20) with lines 5 and 6; two rows at one address keep the later one (line 7).
  w.set_address(base);
  w.advance_line(4);
  w.copy();
  w.advance_pc(2);
  w.advance_line(1);
  w.copy();
  w.advance_pc(2);
  w.copy();
  w.advance_line(1);
  w.copy();
  w.advance_pc(4);
  w.end_sequence();
  // Sequence B overlaps A's end: [base + 0x10, base + 0x30) is trimmed to start at base + 0x20; file 2, line 50.
  w.set_address(base + 0x10);
  w.set_file(2);
  w.advance_line(49);
  w.copy();
  w.advance_pc(8);
  w.end_sequence();
  // Sequence C lies inside A and is dropped; file 0 reads as "<unknown>".
  w.set_address(base + 4);
  w.set_file(0);
  w.advance_line(99);
  w.copy();
  w.advance_pc(1);
  w.end_sequence();
  // Sequence D at base + 0x40: a file number beyond the table.
  w.set_address(base + 0x40);
  w.set_file(9);
  w.copy();
  w.advance_pc(2);
  w.end_sequence();
  std::string data = dir->file("lines.bin");
  kovtest::write_file(data, w.finish());
  std::string path = dir->file("prog-lines");
  ASSERT_TRUE(kovtest::run("llvm-objcopy --update-section .debug_line='" + data + "' '" + dir->file("prog4") + "' '" +
                           path + "'"));
  program p(path);
  ASSERT_TRUE(p.ok());
  kov_section* text = kov_find_section_by_name(p.file, ".text");
  struct expectation {
    uint64_t offset;
    std::string file;
    unsigned line;
  };
  const std::string f_c = comp_dir + "/inc/f.c";
  const expectation cases[] = {
      {0, f_c, 5}, {4, f_c, 5}, {8, f_c, 6}, {0xc, f_c, 6}, {0x10, f_c, 7}, {0x1c, f_c, 7},
      {0x20, "/abs/g.c", 50},  // B starts where A ends
      {0x2c, "/abs/g.c", 50},
      {0x30, "??", 0},          // the end address of a sequence is not in it
      {0x40, "<unknown>", 1},
  };
  for (const expectation& c : cases) {
    int result = 0;
    frame f = our_frames(p, text, c.offset, false, &result)[0];
    EXPECT_EQ(f.file, c.file) << std::hex << c.offset;
    EXPECT_EQ(f.line, c.line) << std::hex << c.offset;
  }
  bool reported = false;
  for (const std::string& m : messages) reported = reported || m == "DWARF error: mangled line number section (bad file number)";
  EXPECT_TRUE(reported);
}

// Declarations by symbol: a function symbol gives its declaration line, a data address its variable's.
TEST_F(DwarfPrograms, SymbolsAnswerTheirDeclarations) {
  for (const char* v : {"2", "4", "5"}) {
    SCOPED_TRACE(v);
    program p(dir->file(std::string("prog") + v));
    ASSERT_TRUE(p.ok());
    std::map<std::string, kov_symbol*> by_name;
    for (kov_symbol** s = p.syms(); s != nullptr && *s != nullptr; ++s) by_name[(*s)->name] = *s;
    struct expectation {
      const char* symbol;
      const char* file;
      unsigned line;
    };
    // Enough rounds that lookups by symbol go over from scanning units to the name tables.
    for (int round = 0; round < 30; ++round)
    for (const expectation& c : {expectation{"scale", "main.c", 9}, expectation{"blocky", "main.c", 17},
                                 expectation{"helper_sum", "helper.c", 5}, expectation{"counter", "main.c", 8}}) {
      SCOPED_TRACE(std::string(c.symbol) + " round " + std::to_string(round));
      ASSERT_EQ(by_name.count(c.symbol), 1u);
      kov_symbol* symbol = by_name[c.symbol];
      const char* file = nullptr;
      unsigned line = 0;
      int result = 0;
      if ((symbol->flags & KOV_SYM_FUNCTION) != 0) {
        result = kov_dwarf2_lookup_source_position(p.file, p.syms(), symbol, nullptr, 0, &file, nullptr, &line, nullptr,
                                                   kov_debug_section_names, p.slot());
      } else {
        // A data address that a symbol names is looked up as that symbol.
        const char* function = nullptr;
        result = kov_dwarf2_lookup_source_position(p.file, p.syms(), nullptr, symbol->section, symbol->value, &file,
                                                   &function, &line, nullptr, kov_debug_section_names, p.slot());
      }
      EXPECT_EQ(result, 1);
      ASSERT_NE(file, nullptr);
      std::string f = file;
      EXPECT_EQ(f.substr(f.rfind('/') + 1), c.file);
      EXPECT_EQ(line, c.line);
    }
    EXPECT_EQ((*p.slot())->name_table_status, 1);
  }
}

}  // namespace
