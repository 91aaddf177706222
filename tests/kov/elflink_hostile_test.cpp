// Links of damaged objects made by yaml2obj: each one fails with a message that names what is wrong, and reads,
// writes and allocates nothing beyond what the file holds.
#include "tests/kov/elflink-test-util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string yaml_object(const kovtest::scratch_dir& dir, const std::string& name, const std::string& yaml) {
  std::string y = dir.file(name + ".yaml"), o = dir.file(name);
  kovtest::write_file(y, yaml);
  return kovtest::run("yaml2obj '" + y + "' -o '" + o + "'") ? o : "";
}

constexpr const char* HEADER =
    "--- !ELF\nFileHeader: {Class: ELFCLASS64, Data: ELFDATA2LSB, Type: ET_REL, Machine: EM_AARCH64}\n";

struct hostile_case {
  const char* name;
  std::string yaml;     // after the file header
  const char* message;  // what the failed link reports
};

const hostile_case hostile_cases[] = {
    // A defined symbol whose section index lies past the file's section table.
    {"symbol_section_past_the_table",
     R"(Sections:
  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Size: 8}
Symbols:
  - {Name: _start, Index: 200, Binding: STB_GLOBAL}
)",
     "section index 200"},
    // A section whose size runs far past the end of the file: nothing may be sized from it.
    {"section_size_past_the_file",
     R"(Sections:
  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Size: 8}
  - {Name: .data, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], Size: 16, ShSize: 0x7fffffffffff0000}
Symbols:
  - {Name: _start, Section: .text, Binding: STB_GLOBAL}
)",
     "section size (0x7fffffffffff0000 bytes) is larger than file size"},
};

class HostileLink : public ::testing::TestWithParam<hostile_case> {};

TEST_P(HostileLink, FailsWithItsMessage) {
  if (!elflinktest::have_llvm_tools() || !kovtest::tool_exists("yaml2obj")) GTEST_SKIP() << "yaml2obj missing";
  kovtest::scratch_dir dir;
  std::string o = yaml_object(dir, "hostile.o", std::string(HEADER) + GetParam().yaml);
  ASSERT_FALSE(o.empty());
  linkdrv::settings s;
  s.vector = "elf64-littleaarch64";
  s.output_name = dir.file("hostile.out");
  linkdrv::link l(s);
  EXPECT_FALSE(l.add(o) && l.run_final()) << l.all_diagnostics();
  EXPECT_TRUE(l.reported("error", GetParam().message)) << l.all_diagnostics();
}

INSTANTIATE_TEST_SUITE_P(Elf, HostileLink, ::testing::ValuesIn(hostile_cases),
                         [](const ::testing::TestParamInfo<hostile_case>& i) { return std::string(i.param.name); });

}  // namespace
