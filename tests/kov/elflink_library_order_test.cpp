// Dynamic links whose shared library is named before the objects: the library cannot hold the link's own dynamic
// sections (none of its sections reaches the output), so the first object does. Each link is compared with
// ld.lld's link of the same inputs in the same order (dynamic tags, dynamic relocations, dynamic symbols), and
// the x86-64 program is run on this host through its dynamic loader.
#include "tests/kov/elflink-test-util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char LIBRARY_C[] = "int lib_value = 42;\nint lib_func(int x) { return x + lib_value; }\n";

// A program without a C library: a call through the PLT, a copied or GOT-reached variable, and on x86-64 the
// exit status the call gives (8 + 2).
constexpr const char PROGRAM_C[] = R"(extern int lib_func(int);
extern int lib_value;
void _start(void) { lib_value = lib_func(1); for (;;) { } }
)";
constexpr const char X86_64_PROGRAM_C[] = R"c(extern int lib_func(int);
extern int lib_value;
static long sys(long n, long a, long b, long c) {
  long r;
  __asm__ volatile("syscall" : "=a"(r) : "a"(n), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
  return r;
}
void _start(void) {
  lib_value = 8;
  int v = lib_func(2);
  sys(1, 1, (long)"called\n", 7);
  sys(60, v, 0, 0);
}
)c";

struct order_case {
  const char* name;
  const char* clang_target;
  const char* vector;
  const char* program;
  bool runs_here;  // the program runs on this host through its dynamic loader
};

const order_case order_cases[] = {
    {"aarch64", "aarch64-linux", "elf64-littleaarch64", PROGRAM_C, false},
    {"x86_64", "x86_64-linux", "elf64-x86-64", X86_64_PROGRAM_C, true},
    {"arm", "armv7a-linux-eabihf", "elf32-littlearm", PROGRAM_C, false},
};

constexpr const char HOST_LOADER[] = "/lib64/ld-linux-x86-64.so.2";

// What a dynamic link gives its loader, as llvm-readelf prints it: the kinds of .dynamic entries, each dynamic
// relocation's type and symbol, and each dynamic symbol's name, type, binding and whether it is defined.
struct dynamic_view {
  std::set<std::string> tags;
  std::vector<std::string> relocations;
  std::set<std::string> symbols;
};

dynamic_view view_of(const std::string& path) {
  dynamic_view v;
  std::istringstream dynamic(kovtest::run_output("llvm-readelf -d --wide '" + path + "'"));
  for (std::string line; std::getline(dynamic, line);) {
    size_t open = line.find('('), close = line.find(')');
    if (line.find("0x") != std::string::npos && open != std::string::npos && close > open)
      v.tags.insert(line.substr(open + 1, close - open - 1));
  }
  std::istringstream relocations(kovtest::run_output("llvm-readelf -r --wide '" + path + "'"));
  for (std::string line; std::getline(relocations, line);) {
    std::istringstream words(line);
    std::string offset, info, type, value, symbol;
    if (words >> offset >> info >> type && type.rfind("R_", 0) == 0) {
      words >> value >> symbol;
      v.relocations.push_back(type + " " + symbol);
    }
  }
  std::sort(v.relocations.begin(), v.relocations.end());
  std::istringstream symbols(kovtest::run_output("llvm-readelf --dyn-syms --wide '" + path + "'"));
  for (std::string line; std::getline(symbols, line);) {
    std::istringstream words(line);
    std::string number, value, size, type, bind, visibility, index, name;
    if (!(words >> number >> value >> size >> type >> bind >> visibility >> index >> name) || number == "Num:")
      continue;
    v.symbols.insert(name + " " + type + " " + bind + (index == "UND" ? " undefined" : " defined"));
  }
  return v;
}

class LibraryNamedFirst : public ::testing::TestWithParam<order_case> {};

TEST_P(LibraryNamedFirst, LinksLikeLld) {
  if (!elflinktest::have_llvm_tools() || !kovtest::tool_exists("clang")) GTEST_SKIP() << "LLVM tools missing";
  const order_case& c = GetParam();
  kovtest::scratch_dir dir;
  const std::string library_c = dir.file("lib.c"), program_c = dir.file("main.c");
  const std::string library_o = dir.file("lib.o"), program_o = dir.file("main.o");
  kovtest::write_file(library_c, LIBRARY_C);
  kovtest::write_file(program_c, c.program);
  const std::string clang = std::string("clang --target=") + c.clang_target + " -O1 -fno-stack-protector -c ";
  ASSERT_TRUE(kovtest::run(clang + "-fPIC '" + library_c + "' -o '" + library_o + "'"));
  ASSERT_TRUE(kovtest::run(clang + "-fno-pic '" + program_c + "' -o '" + program_o + "'"));
  const std::string library = elflinktest::shared_library(dir, "libfirst.so", {library_o});
  ASSERT_FALSE(library.empty());

  linkdrv::settings s;
  s.vector = c.vector;
  s.output_name = dir.file("first.out");
  {
    linkdrv::link l(s);
    ASSERT_TRUE(l.ok());
    ASSERT_TRUE(l.add(library) && l.add(program_o)) << l.all_diagnostics();
    ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  }
  const std::string lld = dir.file("lld.out");
  ASSERT_TRUE(kovtest::run("ld.lld -o '" + lld + "' '" + library + "' '" + program_o + "'"));

  const dynamic_view ours = view_of(s.output_name), theirs = view_of(lld);
  EXPECT_EQ(ours.tags, theirs.tags);
  EXPECT_EQ(ours.relocations, theirs.relocations);
  EXPECT_EQ(ours.symbols, theirs.symbols);
  EXPECT_TRUE(ours.tags.count("NEEDED") == 1 && !ours.relocations.empty());

  if (!c.runs_here || !kovtest::tool_exists(HOST_LOADER)) return;
  const kovtest::run_result run =
      kovtest::run_program(std::string(HOST_LOADER) + " --library-path '" + dir.path() + "' '" + s.output_name + "'");
  EXPECT_EQ(run.output, "called\n");
  EXPECT_EQ(run.status, 10);
}

INSTANTIATE_TEST_SUITE_P(Elf, LibraryNamedFirst, ::testing::ValuesIn(order_cases),
                         [](const ::testing::TestParamInfo<order_case>& info) { return std::string(info.param.name); });

}  // namespace
