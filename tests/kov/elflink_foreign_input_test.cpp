// Objects of another format given to an ELF link: opened with the output's vector they are recognised as COFF and
// join the link through their own vector's symbol adding. The ELF link refuses them by name as it meets them, and
// the steps that a driver may run before that meeting take them without reading ELF records they lack. The
// objects in elflink-foreign/ are COFF files (one made by clang for x86_64-pc-windows-msvc, the others damaged)
// whose links once overran a section's ELF record, asserted, leaked or asked for gigabytes.
#include "kov/elf32-arm.h"
#include "tests/kov/elflink-test-util.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::string fixture(const char* name) { return std::string(KOV_TEST_SOURCE_DIR) + "/elflink-foreign/" + name; }

// The link a linker makes of each object: a 32-bit Arm output of the kind, collection and relocation settings the
// object was found with, and, where the link goes that far, the back end's stubs in the first input.
struct foreign_case {
  const char* name;
  const char* object;
  linkdrv::output_kind kind;
  bool gc_sections;
  bool emit_relocs;
  bool stubs;
  const char* input_vector;  // how the refusal names the input's format
};

const foreign_case foreign_cases[] = {
    // A COMDAT section: the link-once check read the ELF record it does not have.
    {"link_once_section", "link-once-comdat.obj", linkdrv::output_kind::pie, true, true, true, "pe-i386"},
    // .bss without contents reached the generic section writer, whose output section has none.
    {"section_without_contents", "x86-64-msvc.obj", linkdrv::output_kind::executable, false, false, false,
     "pe-x86-64"},
    // A section flag of COFF that shares its bit with the ELF one of sections compressed on output.
    {"coff_flag_read_as_elf_flag", "shared-flag-section.obj", linkdrv::output_kind::relocatable, true, true, true,
     "pe-i386"},
    // A section without contents that claims 4 GiB.
    {"huge_section_without_contents", "huge-bss.obj", linkdrv::output_kind::relocatable, false, false, false,
     "coff-i386"},
    // The first input holds the stubs; its ".__stub" section claims 2 GiB.
    {"huge_stub_section", "huge-stub-section.obj", linkdrv::output_kind::pie, true, true, true, "pe-i386"},
};

linkdrv::link* stub_link = nullptr;

kov_section* make_stub_section(const char* name, kov_section* output_section, kov_section* group_section,
                               unsigned alignment_power) {
  return stub_link->add_code_section_after(name, output_section, group_section, alignment_power);
}

void layout_again() { stub_link->assign_addresses(); }

// The back end's stub steps, in the file of the first input as a linker chooses it.
bool add_stubs(linkdrv::link& l) {
  kov_link_info* info = &l.info();
  elf_link_table* t = elf_link_table_of(info);
  if (t == nullptr || l.inputs().empty()) return false;
  if (t->dynamic_object == nullptr) t->dynamic_object = l.inputs().front();
  stub_link = &l;
  int ready = arm_prepare_stub_grouping(l.output(), info);
  if (ready != 1) return ready == 0;
  for (kov_section* out = l.output()->first_section; out != nullptr; out = out->next)
    for (auto* o = static_cast<kov_link_order_entry*>(out->map_head); o != nullptr; o = o->next)
      if (o->kind == LINK_ORDER_INPUT_SECTION) arm_add_input_section_to_group_list(info, o->u.indirect.section);
  bool ok = arm_stubs_size(l.output(), t->dynamic_object, info, 1, make_stub_section, layout_again) &&
            arm_stubs_build(info);
  stub_link = nullptr;
  return ok;
}

bool reported_assertion(const linkdrv::link& l) {
  for (const linkdrv::diagnostic& d : l.diagnostics)
    if (d.text.find("assertion fail") != std::string::npos || d.text.find("internal error") != std::string::npos)
      return true;
  return false;
}

class ForeignInput : public ::testing::TestWithParam<foreign_case> {};

TEST_P(ForeignInput, IsRefusedByName) {
  const foreign_case& c = GetParam();
  kovtest::scratch_dir dir;
  linkdrv::settings s;
  s.vector = "elf32-littlearm";
  s.kind = c.kind;
  s.output_name = dir.file("foreign.out");
  s.gc_sections = c.gc_sections;
  s.emit_relocs = c.emit_relocs;
  s.relax = false;
  linkdrv::link l(s);
  ASSERT_TRUE(l.ok());
  // Its own vector adds its symbols: the ELF link meets it in the steps after.
  ASSERT_TRUE(l.add(fixture(c.object))) << l.all_diagnostics();
  bool ok = l.lay_out();
  if (ok && c.stubs && c.kind != linkdrv::output_kind::relocatable) ok = add_stubs(l);
  ok = ok && l.final_link() && l.write_output();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(l.reported("error", std::string(c.object) + ": " + c.input_vector +
                                      " input is incompatible with elf32-littlearm output"))
      << l.all_diagnostics();
  EXPECT_FALSE(reported_assertion(l)) << l.all_diagnostics();
}

INSTANTIATE_TEST_SUITE_P(Elf, ForeignInput, ::testing::ValuesIn(foreign_cases),
                         [](const ::testing::TestParamInfo<foreign_case>& i) { return std::string(i.param.name); });

linkdrv::settings arm_settings(const kovtest::scratch_dir& dir, linkdrv::output_kind kind) {
  linkdrv::settings s;
  s.vector = "elf32-littlearm";
  s.kind = kind;
  s.output_name = dir.file("foreign.out");
  return s;
}

// The link-once check of the ELF link, which a driver may run before it scans any relocations, decides on the
// COMDAT sections of another format by their names, as the generic link does: the first copy of each name is
// kept and the copies of a second input of the same object are dropped.
TEST(ForeignInputSteps, LinkOnceSectionIsDecidedByName) {
  kovtest::scratch_dir dir;
  linkdrv::link l(arm_settings(dir, linkdrv::output_kind::pie));
  ASSERT_TRUE(l.ok());
  ASSERT_TRUE(l.add(fixture("link-once-comdat.obj")) && l.add(fixture("link-once-comdat.obj")))
      << l.all_diagnostics();
  ASSERT_EQ(l.inputs().size(), 2u);
  std::set<std::string> seen;
  unsigned checked = 0;
  for (kov_file* f : l.inputs())
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      if ((s->flags & KOV_SEC_LINK_ONCE) == 0) continue;
      const bool dropped = l.output()->target->link_once_check(f, s, &l.info());
      EXPECT_EQ(dropped, !seen.insert(s->name).second) << s->name;
      ++checked;
    }
  EXPECT_GE(checked, 2u);
  EXPECT_FALSE(reported_assertion(l)) << l.all_diagnostics();
}

// A final link that fails after it gave the sections compressed on output their buffers frees them: the COFF
// flag read as the ELF one makes such a section, and the final link refuses the input after that.
TEST(ForeignInputSteps, FailedFinalLinkFreesTheBuffersOfCompressedSections) {
  kovtest::scratch_dir dir;
  linkdrv::link l(arm_settings(dir, linkdrv::output_kind::relocatable));
  ASSERT_TRUE(l.ok());
  ASSERT_TRUE(l.add(fixture("shared-flag-section.obj"))) << l.all_diagnostics();
  bool compressed = false;
  ASSERT_TRUE(l.map_sections() && l.size_dynamic_sections() && l.assign_addresses()) << l.all_diagnostics();
  for (kov_section* o = l.output()->first_section; o != nullptr; o = o->next)
    compressed = compressed || (o->flags & KOV_SEC_ELF_COMPRESS) != 0;
  EXPECT_TRUE(compressed);
  EXPECT_FALSE(l.final_link());
  EXPECT_TRUE(l.reported("error", "pe-i386 input is incompatible with elf32-littlearm output")) << l.all_diagnostics();
  // Leak checking at the end of the run finds the buffers if they were kept.
}

}  // namespace
