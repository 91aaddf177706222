// Relocatable COFF links through the driver: clang's x86-64 and i386 objects for Windows joined into one object,
// which lld-link then links into a program. Its code and data must be those of lld-link's program linked from the
// objects themselves, at the same layout: every symbol, relocation and section the relocatable link wrote carried
// what the final link needs. A global whose value in its output section does not fit a symbol's 32 bits is left
// out, and named with its value.
#include "tests/kov/coff-test-util.h"
#include "tests/kov/kov-test-util.h"
#include "tests/link/link-driver.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

constexpr const char FIRST_C[] = R"(
int second_add(int, int);
extern int second_value;
static int local_counter = 3;
int first_table[3] = {1, 2, 3};
int *first_pointer = &second_value;
int *local_pointer = &local_counter;
static int helper(int x) { return x * local_counter; }
int mainCRTStartup(void) { return second_add(helper(2), *first_pointer) + first_table[1] + *local_pointer; }
)";

constexpr const char SECOND_C[] = R"(
extern int first_table[3];
int second_value = 11;
int *second_pointer = &first_table[2];
static const char text[] = "second";
int second_add(int a, int b) { return a + b + *second_pointer + text[1]; }
)";

// A section's bytes as llvm-readobj dumps them (none when the image has no such section).
std::vector<uint8_t> section_bytes(const std::string& image, const char* section) {
  std::istringstream lines(
      kovtest::run_output(std::string("llvm-readobj --hex-dump=") + section + " '" + image + "' 2>/dev/null"));
  std::vector<uint8_t> out;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("0x", 0) != 0) continue;
    // The address, up to four groups of up to four bytes, then the bytes as text.
    std::istringstream words(line.substr(11, 36));
    for (std::string group; words >> group;)
      for (size_t i = 0; i + 1 < group.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(group.substr(i, 2), nullptr, 16)));
  }
  return out;
}

struct relocatable_case {
  const char* name;
  const char* triple;
  const char* object_vector;
  const char* entry;
};

class PeRelocatable : public ::testing::TestWithParam<relocatable_case> {};

TEST_P(PeRelocatable, JoinedObjectLinksAsItsInputsDo) {
  for (const char* t : {"clang", "lld-link", "llvm-readobj"})
    if (!kovtest::tool_exists(t)) GTEST_SKIP() << t << " missing";
  const relocatable_case& c = GetParam();
  scratch_dir dir;
  std::string inputs;
  linkdrv::settings s;
  s.vector = c.object_vector;
  s.kind = linkdrv::output_kind::relocatable;
  s.output_name = dir.file("joined.obj");
  linkdrv::link l(s);
  for (auto [name, source] : {std::pair{"first", FIRST_C}, std::pair{"second", SECOND_C}}) {
    std::string src = dir.file(std::string(name) + ".c"), obj = dir.file(std::string(name) + ".obj");
    kovtest::write_file(src, source);
    ASSERT_TRUE(kovtest::run(std::string("clang --target=") + c.triple + " -O1 -c '" + src + "' -o '" + obj + "'"));
    ASSERT_TRUE(l.add(obj)) << l.all_diagnostics();
    inputs += " '" + obj + "'";
  }
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();

  const std::string options = std::string(" /entry:") + c.entry +
                              " /subsystem:console /base:0x400000 /fixed /align:0x1000 /filealign:0x200"
                              " /opt:noref,noicf /safeseh:no";
  ASSERT_TRUE(kovtest::run("lld-link /out:'" + dir.file("joined.exe") + "'" + options + " '" + s.output_name + "'"))
      << kovtest::run_output("lld-link /out:'" + dir.file("joined.exe") + "'" + options + " '" + s.output_name + "' 2>&1");
  ASSERT_TRUE(kovtest::run("lld-link /out:'" + dir.file("direct.exe") + "'" + options + inputs));
  // The joined object's sections end at their alignment, and the gap between its inputs' code is zeros where
  // lld-link fills the gap between two input sections with breakpoints: past those, the bytes are the same.
  for (const char* section : {".text", ".data", ".rdata"}) {
    std::vector<uint8_t> joined = section_bytes(dir.file("joined.exe"), section);
    std::vector<uint8_t> direct = section_bytes(dir.file("direct.exe"), section);
    EXPECT_EQ(direct.empty(), std::string(section) == ".rdata" && std::string(c.name) == "i386") << section;
    ASSERT_GE(joined.size(), direct.size()) << section;
    for (size_t i = direct.size(); i < joined.size(); ++i) EXPECT_EQ(joined[i], 0) << section << "+" << i;
    for (size_t i = 0; i < direct.size(); ++i) {
      if (!(std::string(section) == ".text" && direct[i] == 0xcc && joined[i] == 0)) {
        EXPECT_EQ(joined[i], direct[i]) << section << "+" << i;
      }
    }
  }
  // The joined object keeps one relocation per input relocation that names a symbol.
  auto relocation_count = [&](const std::string& files) {
    std::string text = kovtest::run_output("llvm-readobj --relocations " + files);
    size_t n = 0;
    for (size_t at = text.find("IMAGE_REL_"); at != std::string::npos; at = text.find("IMAGE_REL_", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(relocation_count("'" + s.output_name + "'"), relocation_count(inputs));
}

const relocatable_case relocatable_cases[] = {
    {"x86_64", "x86_64-pc-windows-msvc", "pe-x86-64", "mainCRTStartup"},
    {"i386", "i686-pc-windows-msvc", "pe-i386", "mainCRTStartup"},
};
INSTANTIATE_TEST_SUITE_P(Link, PeRelocatable, ::testing::ValuesIn(relocatable_cases),
                         [](const ::testing::TestParamInfo<relocatable_case>& i) { return std::string(i.param.name); });

// The second input's ".data" follows the first's 0x20 bytes; its global "far_away" lies 0xfffffff0 into it, so
// 0x100000010 into the output's ".data", past what a symbol's value holds.
TEST(PeRelocatableSymbols, GlobalPastWhatAValueHoldsIsNamedWithItsValue) {
  if (!kovtest::tool_exists("llvm-readobj")) GTEST_SKIP() << "llvm-readobj missing";
  scratch_dir dir;
  auto object = [&](const char* name, uint32_t size, const char* global, uint32_t value) {
    cofftest::builder b;
    b.sections.push_back({".data", cofftest::bytes(size, 0), 0xc0300040, {}, {}, 0, 0, false});
    b.symbols.push_back({global, value, 1, 0, C_EXT, {}});
    std::string path = dir.file(name);
    kovtest::write_file(path, b.build());
    return path;
  };
  linkdrv::settings s;
  s.vector = "pe-x86-64";
  s.kind = linkdrv::output_kind::relocatable;
  s.output_name = dir.file("joined.obj");
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(object("near.obj", 0x20, "near", 4)));
  ASSERT_TRUE(l.add(object("far.obj", 8, "far_away", 0xfffffff0)));
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  EXPECT_TRUE(l.reported("error", "stripping non-representable symbol 'far_away' (value 100000010)"))
      << l.all_diagnostics();
  std::string symbols = kovtest::run_output("llvm-readobj --symbols '" + s.output_name + "'");
  EXPECT_NE(symbols.find("Name: near"), std::string::npos) << symbols;
  EXPECT_EQ(symbols.find("far_away"), std::string::npos) << symbols;
}

}  // namespace
