// Parts of the x86 link back ends on small fixtures: damaged objects that outside checks found, replayed with the
// settings they were linked with.
#include "tests/kov/x86-link-test-util.h"

#include <string>

namespace {

using namespace x86linktest;

std::string fixture(const char* name) { return std::string(X86_FIXTURE_DIR) + "/" + name; }

// An object of the outside link checks, linked as they linked it: the output's vector and kind, the default x86
// link options. The link may fail on the damaged object, but only with a report: no library assertion.
struct finding_case {
  const char* name;
  const char* object;  // in the fixture folder
  const char* vector;
  linkdrv::output_kind kind;
};

const finding_case finding_cases[] = {
    // "ret; .quad tv@DTPOFF" in .text among other code: a 64-bit module offset in code once asserted.
    {"x86_64_dtpoff64_in_code", "x86-64-dtpoff64-in-code.o", "elf64-x86-64", linkdrv::output_kind::shared},
};

class X86Finding : public ::testing::TestWithParam<finding_case> {};

TEST_P(X86Finding, LinksOrReportsWithoutAnAssertion) {
  const finding_case& c = GetParam();
  scratch_dir dir;
  linkdrv::settings s;
  s.vector = c.vector;
  s.kind = c.kind;
  s.base_address = 0x400000;
  s.output_name = dir.file("out");
  s.soname = c.kind == linkdrv::output_kind::shared ? "libfuzz.so" : nullptr;
  elf_x86_link_options options{};
  options.call_nop_byte = 0x67;
  std::string diagnostics;
  {
    linkdrv::link l(s);
    ASSERT_TRUE(l.ok());
    ASSERT_TRUE(l.add(fixture(c.object))) << l.all_diagnostics();
    elf_x86_set_link_options(&l.info(), &options);
    if (l.lay_out() && l.final_link()) l.write_output();
    diagnostics = l.all_diagnostics();
  }
  EXPECT_EQ(diagnostics.find("assertion"), std::string::npos) << diagnostics;
  EXPECT_EQ(diagnostics.find("internal error"), std::string::npos) << diagnostics;
}

INSTANTIATE_TEST_SUITE_P(X86, X86Finding, ::testing::ValuesIn(finding_cases),
                         [](const ::testing::TestParamInfo<finding_case>& i) { return std::string(i.param.name); });

}  // namespace
