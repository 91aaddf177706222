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

// How far a case's link goes: through the steps before the final link, or through the final link as well.
enum class stage { before_final_link, final_link };

struct hostile_case {
  const char* name;
  std::string yaml;     // after the file header
  stage until;
  bool fails;           // whether the link steps fail (a damaged .eh_frame only loses its search table)
  const char* message;  // what the link reports
};

// An executable's entry, for the damaged sections to sit beside.
constexpr const char* TEXT_SECTION =
    "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Size: 8}\n";
// A data section whose alignment the case gives (as yaml2obj writes it into the header without padding the file).
constexpr const char* HUGE_ALIGNED =
    "  - {Name: .huge, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], Size: 8, ShAddrAlign: ";
constexpr const char* START_SYMBOL = "Symbols:\n  - {Name: _start, Section: .text, Binding: STB_GLOBAL}\n";

const hostile_case hostile_cases[] = {
    // A defined symbol whose section index lies past the file's section table.
    {"symbol_section_past_the_table",
     std::string("Sections:\n") + TEXT_SECTION + "Symbols:\n  - {Name: _start, Index: 200, Binding: STB_GLOBAL}\n",
     stage::before_final_link, true, "section index 200"},
    // A section whose size runs far past the end of the file: nothing may be sized from it.
    {"section_size_past_the_file",
     std::string("Sections:\n") + TEXT_SECTION +
         "  - {Name: .data, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], Size: 16, ShSize: 0x7fffffffffff0000}\n" +
         START_SYMBOL,
     stage::final_link, true, "section size (0x7fffffffffff0000 bytes) is larger than file size"},
    // Mergeable sections whose sizes ask for a buffer the file cannot fill, or wrap the one the merge makes.
    {"merged_strings_past_the_file",
     std::string("Sections:\n") + TEXT_SECTION +
         "  - {Name: .rodata.str1.1, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_MERGE, SHF_STRINGS], EntSize: 1, "
         "Size: 8, ShSize: 0x10000000}\n" +
         START_SYMBOL,
     stage::before_final_link, true, "section size (0x10000000 bytes) is larger than file size"},
    {"merged_constants_size_wraps",
     std::string("Sections:\n") + TEXT_SECTION +
         "  - {Name: .rodata.cst8, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_MERGE], EntSize: 8, Size: 8, "
         "ShSize: 0xfffffffffffffff8}\n" +
         START_SYMBOL,
     stage::before_final_link, true, "section size (0xfffffffffffffff8 bytes) is larger than file size"},
    // Unwind tables that claim more bytes than the file holds are not read at all.
    {"unwind_tables_past_the_file",
     std::string("Sections:\n") + TEXT_SECTION +
         "  - {Name: .eh_frame, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], Size: 16, ShSize: 0x40000000}\n" + START_SYMBOL,
     stage::before_final_link, false, "section size (0x40000000 bytes) is larger than file size"},
    // Alignments no address of the output meets: the section and the file offset that must match its address would
    // lie gigabytes out (2^62 once wrote a 4 GiB file); the smallest one refused, and 2^63.
    {"alignment_two_to_the_62", std::string("Sections:\n") + TEXT_SECTION + HUGE_ALIGNED + "0x4000000000000000}\n" +
     START_SYMBOL, stage::final_link, true, "alignment power 62 of section `.huge' is too big"},
    {"alignment_two_to_the_32", std::string("Sections:\n") + TEXT_SECTION + HUGE_ALIGNED + "0x100000000}\n" +
     START_SYMBOL, stage::final_link, true, "alignment power 32 of section `.huge' is too big"},
    {"alignment_two_to_the_63", std::string("Sections:\n") + TEXT_SECTION + HUGE_ALIGNED + "0x8000000000000000}\n" +
     START_SYMBOL, stage::final_link, true, "alignment power 63 of section `.huge' is too big"},
};

class HostileLink : public ::testing::TestWithParam<hostile_case> {};

TEST_P(HostileLink, FailsWithItsMessage) {
  if (!elflinktest::have_llvm_tools() || !kovtest::tool_exists("yaml2obj")) GTEST_SKIP() << "yaml2obj missing";
  const hostile_case& c = GetParam();
  kovtest::scratch_dir dir;
  std::string o = yaml_object(dir, "hostile.o", std::string(HEADER) + c.yaml);
  ASSERT_FALSE(o.empty());
  linkdrv::settings s;
  s.vector = "elf64-littleaarch64";
  s.output_name = dir.file("hostile.out");
  linkdrv::link l(s);
  bool ok = l.add(o) && l.place_commons() && l.map_sections() && l.merge_sections() && l.scan_relocations() &&
            l.size_dynamic_sections() && l.discard_unneeded_info();
  if (c.until == stage::final_link) ok = ok && l.assign_addresses() && l.final_link();
  EXPECT_EQ(ok, !c.fails) << l.all_diagnostics();
  EXPECT_TRUE(l.reported("error", c.message)) << l.all_diagnostics();
}

INSTANTIATE_TEST_SUITE_P(Elf, HostileLink, ::testing::ValuesIn(hostile_cases),
                         [](const ::testing::TestParamInfo<hostile_case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A ".ctf" section a linker keeps is placed and written at the end of the link: the final link takes its deferred
// header for what it is, not for an inconsistency.
TEST(LinkSections, KeptCtfSectionIsLeftForTheEndOfTheLink) {
  if (!elflinktest::have_llvm_tools() || !kovtest::tool_exists("yaml2obj")) GTEST_SKIP() << "yaml2obj missing";
  kovtest::scratch_dir dir;
  std::string o = yaml_object(dir, "ctf.o", std::string(HEADER) + R"(Sections:
  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Size: 8}
  - {Name: .ctf, Type: SHT_PROGBITS, Content: "f2dfc0de"}
Symbols:
  - {Name: _start, Section: .text, Binding: STB_GLOBAL}
)");
  ASSERT_FALSE(o.empty());
  for (linkdrv::output_kind kind : {linkdrv::output_kind::executable, linkdrv::output_kind::relocatable}) {
    linkdrv::settings s;
    s.vector = "elf64-littleaarch64";
    s.kind = kind;
    s.output_name = dir.file("ctf.out");
    linkdrv::link l(s);
    ASSERT_TRUE(l.add(o) && l.place_commons() && l.map_sections());
    // The driver keeps only allocated sections: .ctf goes to an output section of its own, as a script would put it.
    kov_section* in = kov_find_section_by_name(l.inputs().front(), ".ctf");
    ASSERT_NE(in, nullptr);
    kov_section* out = kov_add_new_section_flags(l.output(), ".ctf", in->flags);
    ASSERT_NE(out, nullptr);
    in->output_section = out;
    kov_link_order_entry* order = kov_append_link_order(l.output(), out);
    ASSERT_NE(order, nullptr);
    order->kind = LINK_ORDER_INPUT_SECTION;
    order->u.indirect.section = in;
    order->size = out->size = in->size;
    EXPECT_TRUE(l.scan_relocations() && l.size_dynamic_sections() && l.assign_addresses() && l.final_link())
        << l.all_diagnostics();
    EXPECT_FALSE(l.reported("error", "internal error")) << l.all_diagnostics();
  }
}

}  // namespace

namespace {

// A warning section names a symbol to warn about when it is used; when nothing uses it, the symbol stays new and
// is not written, rather than stopping the link.
TEST(LinkSections, WarningAboutAnUnusedSymbolIsNotWritten) {
  if (!elflinktest::have_llvm_tools()) GTEST_SKIP() << "LLVM tools missing";
  kovtest::scratch_dir dir;
  std::string o = elflinktest::assemble(dir, "warn.o", R"(
    .text
    .globl _start
_start: ret
    .section .zul.warning.obsolete_fn, "", %progbits
    .asciz "obsolete_fn is obsolete"
)");
  ASSERT_FALSE(o.empty());
  for (linkdrv::output_kind kind : {linkdrv::output_kind::executable, linkdrv::output_kind::shared}) {
    linkdrv::settings s;
    s.vector = "elf64-littleaarch64";
    s.kind = kind;
    s.soname = "libwarn.so";
    s.output_name = dir.file("warn.out");
    linkdrv::link l(s);
    ASSERT_TRUE(l.add(o));
    EXPECT_TRUE(l.run_final()) << l.all_diagnostics();
    EXPECT_EQ(kovtest::run_output("llvm-readelf -s '" + s.output_name + "'").find("obsolete_fn"), std::string::npos);
  }
}

}  // namespace
