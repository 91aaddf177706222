// C++ through the link driver: two units instantiate the same templates and inline functions (COMDAT groups with
// long names) and throw and catch exceptions (.eh_frame with personality and LSDA pointers, .gcc_except_table).
// The driver's link keeps one copy of each group and an FDE for exactly each kept function, as ld.lld's link of the
// same inputs does (llvm-dwarfdump --eh-frame, llvm-readelf -u for .eh_frame_hdr); the relocation checker finds
// every field of both links right. The exception runtime is a stub: the link is the point, not a throw.
#include "tests/kov/kov-test-util.h"
#include "tests/link/link-driver.h"
#include "tests/link/reloc-checker.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

constexpr const char SHARED_H[] = R"(
namespace zulsim_link_test_with_a_namespace_long_enough_for_any_short_string_buffer {
struct parse_failure {
  const char* what;
  long where;
};
template <typename Key, typename Value, int Capacity>
struct fixed_dictionary_of_keys_and_their_values {
  Key keys[Capacity];
  Value values[Capacity];
  int count = 0;
  __attribute__((noinline)) void insert(Key k, Value v) {
    if (count == Capacity) throw parse_failure{"full", count};
    keys[count] = k;
    values[count++] = v;
  }
  __attribute__((noinline)) Value lookup(Key k) const {
    for (int i = 0; i < count; i++)
      if (keys[i] == k) return values[i];
    throw parse_failure{"missing", static_cast<long>(k)};
  }
};
__attribute__((noinline)) inline int checked_digit_value(char c) {
  if (c < '0' || c > '9') throw parse_failure{"not a digit", c};
  return c - '0';
}
template <typename T>
__attribute__((noinline)) T accumulate_every_element_of(const T* p, int n) {
  T sum{};
  for (int i = 0; i < n; i++) sum += p[i];
  return sum;
}
}  // namespace
namespace ns = zulsim_link_test_with_a_namespace_long_enough_for_any_short_string_buffer;
)";

constexpr const char UNIT_A[] = R"(#include "shared.h"
long from_b(const char* digits);
__attribute__((noinline)) static long parse(const char* digits) {
  long v = 0;
  try {
    for (const char* p = digits; *p; p++) v = v * 10 + ns::checked_digit_value(*p);
  } catch (const ns::parse_failure& f) {
    return -f.where;
  }
  return v;
}
int main() {
  ns::fixed_dictionary_of_keys_and_their_values<int, long, 8> d;
  ns::fixed_dictionary_of_keys_and_their_values<long, int, 16> e;
  int numbers[4] = {1, 2, 3, 4};
  try {
    d.insert(1, parse("42"));
    e.insert(2, 7);
    return (int)(d.lookup(1) + e.lookup(2) + ns::accumulate_every_element_of(numbers, 4) + from_b("17"));
  } catch (...) {
    return 99;
  }
}
)";

constexpr const char UNIT_B[] = R"(#include "shared.h"
long from_b(const char* digits) {
  ns::fixed_dictionary_of_keys_and_their_values<int, long, 8> d;
  long sizes[3] = {10, 20, 30};
  try {
    d.insert(3, ns::checked_digit_value(digits[0]));
    return d.lookup(3) + ns::accumulate_every_element_of(sizes, 3);
  } catch (const ns::parse_failure& f) {
    return f.where;
  }
}
)";

// What the exception runtime would bring, reduced to definitions the link can resolve.
constexpr const char RUNTIME_C[] = R"(
static char exception_space[256];
void* __cxa_allocate_exception(unsigned long size) { (void)size; return exception_space; }
void __cxa_throw(void* e, void* type, void (*destroy)(void*)) { (void)e, (void)type, (void)destroy; for (;;) {} }
void* __cxa_begin_catch(void* e) { return e; }
void __cxa_end_catch(void) {}
int __gxx_personality_v0(void) { return 0; }
void _Unwind_Resume(void* e) { (void)e; for (;;) {} }
void _ZSt9terminatev(void) { for (;;) {} }
void* _ZTVN10__cxxabiv117__class_type_infoE[8];
int main(void);
void _start(void) { main(); for (;;) {} }
)";

bool have_tools() {
  return kovtest::tool_exists("clang++") && kovtest::tool_exists("clang") && kovtest::tool_exists("ld.lld") &&
         kovtest::tool_exists("llvm-dwarfdump") && kovtest::tool_exists("llvm-readelf");
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

struct function_symbol {
  std::string name;
  uint64_t size;
};

// The functions of a linked file by address, and how often each name is defined.
std::multimap<uint64_t, function_symbol> functions_of(const std::string& path, std::map<std::string, int>* copies) {
  std::multimap<uint64_t, function_symbol> out;
  for (const std::string& line : lines_of(kovtest::run_output("llvm-readelf -s --wide '" + path + "'"))) {
    std::istringstream words(line);
    std::string number, value, size, type, bind, visibility, index, name;
    if (!(words >> number >> value >> size >> type >> bind >> visibility >> index >> name) || type != "FUNC" ||
        index == "UND")
      continue;
    out.emplace(std::stoull(value, nullptr, 16), function_symbol{name, std::stoull(size, nullptr, 0)});
    if (copies != nullptr) ++(*copies)[name];
  }
  return out;
}

// Each FDE of the file named by the function it covers exactly, or "pc=... covers no function".
std::multiset<std::string> covered_functions(const std::string& path) {
  std::multiset<std::string> out;
  auto functions = functions_of(path, nullptr);
  for (const std::string& line : lines_of(kovtest::run_output("llvm-dwarfdump --eh-frame '" + path + "'"))) {
    size_t at = line.find(" FDE ");
    if (at == std::string::npos) continue;
    size_t pc = line.find("pc=");
    uint64_t start = std::stoull(line.substr(pc + 3), nullptr, 16);
    uint64_t end = std::stoull(line.substr(line.find("...", pc) + 3), nullptr, 16);
    std::string covered = line.substr(pc) + " covers no function";
    auto [first, last] = functions.equal_range(start);
    for (auto it = first; it != last; ++it)
      if (it->second.size == end - start) covered = it->second.name;
    out.insert(covered);
  }
  return out;
}

// The functions that have code: what the FDEs must cover.
std::multiset<std::string> sized_functions(const std::string& path) {
  std::multiset<std::string> out;
  std::set<uint64_t> seen;
  for (const auto& [address, f] : functions_of(path, nullptr))
    if (f.size != 0 && seen.insert(address).second) out.insert(f.name);
  return out;
}

// The .eh_frame_hdr search table as llvm-readelf -u prints it: its entry count and whether every initial
// location is the start of a kept function.
struct header_table {
  int entries = 0;
  int at_functions = 0;
  bool found = false;
};

header_table header_of(const std::string& path) {
  header_table t;
  auto functions = functions_of(path, nullptr);
  for (const std::string& line : lines_of(kovtest::run_output("llvm-readelf -u '" + path + "'"))) {
    if (line.find(".eh_frame_hdr") != std::string::npos) t.found = true;
    // The decoded .eh_frame follows the header's table; its entries have initial locations of their own.
    if (line.find(".eh_frame section at") != std::string::npos) break;
    size_t at = line.find("initial_location: ");
    if (at == std::string::npos) continue;
    ++t.entries;
    if (functions.count(std::stoull(line.substr(at + 18), nullptr, 16)) != 0) ++t.at_functions;
  }
  return t;
}

struct cxx_case {
  const char* name;
  bool gc_sections;
};

class CxxLink : public ::testing::TestWithParam<cxx_case> {};

TEST_P(CxxLink, OneCopyOfEachGroupAndAnFdeForEachKeptFunction) {
  if (!have_tools()) GTEST_SKIP() << "clang++, ld.lld or the LLVM tools missing";
  scratch_dir dir;
  kovtest::write_file(dir.file("shared.h"), SHARED_H);
  std::vector<std::string> objects;
  for (auto [name, source, compiler] : {std::tuple{"a.cpp", UNIT_A, "clang++"}, std::tuple{"b.cpp", UNIT_B, "clang++"},
                                        std::tuple{"runtime.c", RUNTIME_C, "clang"}}) {
    kovtest::write_file(dir.file(name), source);
    std::string object = dir.file(std::string(name) + ".o");
    ASSERT_TRUE(kovtest::run(std::string(compiler) + " --target=aarch64-linux -fno-pic -O2 -funwind-tables -c '" +
                             dir.file(name) + "' -o '" + object + "'"))
        << name;
    objects.push_back(object);
  }

  linkdrv::settings s;
  s.vector = "elf64-littleaarch64";
  s.base_address = 0x80000;
  s.output_name = dir.file("ours.elf");
  s.eh_frame_hdr = true;
  s.gc_sections = GetParam().gc_sections;
  linkdrv::link l(s);
  for (const std::string& o : objects) ASSERT_TRUE(l.add(o)) << o;
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  ASSERT_NE(l.checked, nullptr);
  EXPECT_EQ(l.checked->wrong, 0u) << l.checked->summary();
  EXPECT_GT(l.checked->right, 0u);

  std::string theirs = dir.file("lld.elf"), map = dir.file("lld.map");
  std::string command = "ld.lld -static --eh-frame-hdr -z max-page-size=4096 -e _start -Map '" + map + "' -o '" +
                        theirs + "'" + (GetParam().gc_sections ? " --gc-sections" : "");
  for (const std::string& o : objects) command += " '" + o + "'";
  ASSERT_TRUE(kovtest::run(command)) << command;
  const std::vector<uint8_t> map_bytes = kovtest::read_file(map);
  relocheck::result lld =
      relocheck::check(theirs, relocheck::placement_from_lld_map(std::string(map_bytes.begin(), map_bytes.end())));
  relocheck::log_result("ld.lld", theirs, lld);
  EXPECT_EQ(lld.wrong, 0u) << lld.summary();
  EXPECT_EQ(lld.relocations, l.checked->relocations);

  // One copy of each group: every function name once, and the same functions as ld.lld keeps.
  std::map<std::string, int> copies;
  functions_of(s.output_name, &copies);
  for (const auto& [name, n] : copies) EXPECT_EQ(n, 1) << name;
  EXPECT_EQ(sized_functions(s.output_name), sized_functions(theirs));
  // An FDE for exactly each kept function, and for nothing else.
  EXPECT_EQ(covered_functions(s.output_name), sized_functions(s.output_name));
  EXPECT_EQ(covered_functions(s.output_name), covered_functions(theirs));
  // The search table has a row for each FDE, each at the start of a function.
  header_table ours_header = header_of(s.output_name), lld_header = header_of(theirs);
  EXPECT_TRUE(ours_header.found);
  EXPECT_EQ(ours_header.entries, lld_header.entries);
  EXPECT_EQ(ours_header.at_functions, ours_header.entries);
  EXPECT_EQ(static_cast<size_t>(ours_header.entries), covered_functions(s.output_name).size());
}

const cxx_case cxx_cases[] = {{"everything_kept", false}, {"unused_sections_collected", true}};
INSTANTIATE_TEST_SUITE_P(Link, CxxLink, ::testing::ValuesIn(cxx_cases),
                         [](const ::testing::TestParamInfo<cxx_case>& i) { return std::string(i.param.name); });

}  // namespace
