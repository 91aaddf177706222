// The link driver's own steps, each as a linker does it, on AArch64 objects assembled by llvm-mc and checked with
// the LLVM tools (and against ld.lld where it has a twin): DT_NEEDED entries, collection before the merge, the
// absolute section for collected sections, excluded output sections, the TLS segment, error marks, output section
// flags, .eh_frame_hdr, script symbols and discards, undefined references in shared outputs. Then the relocation
// checker itself: each kind of wrong field it must find in an ld.lld link made wrong on purpose.
#include "kov/elflink.h"
#include "tests/kov/arm-link-test-util.h"
#include "tests/kov/kov-test-util.h"
#include "tests/link/link-driver.h"
#include "tests/link/reloc-checker.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

bool have_tools() {
  return kovtest::tool_exists("llvm-mc") && kovtest::tool_exists("ld.lld") && kovtest::tool_exists("llvm-readelf");
}

std::string assemble(const scratch_dir& dir, const std::string& name, const std::string& source) {
  std::string s = dir.file(name + ".s"), o = dir.file(name + ".o");
  kovtest::write_file(s, source);
  return kovtest::run("llvm-mc -triple=aarch64-linux -filetype=obj '" + s + "' -o '" + o + "'") ? o : "";
}

linkdrv::settings executable(const scratch_dir& dir, const std::string& name) {
  linkdrv::settings s;
  s.vector = "elf64-littleaarch64";
  s.output_name = dir.file(name);
  s.base_address = 0x80000;
  return s;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A symbol's value in .symtab, or ~0 when the file has no such symbol.
uint64_t symbol_value(const std::string& path, const std::string& name) {
  for (const std::string& line : lines_of(kovtest::run_output("llvm-readelf -s --wide '" + path + "'"))) {
    std::istringstream words(line);
    std::string number, value, size, type, bind, visibility, index, symbol;
    if (words >> number >> value >> size >> type >> bind >> visibility >> index >> symbol && symbol == name)
      return std::stoull(value, nullptr, 16);
  }
  return ~uint64_t{0};
}

// A section's address, size, flags and entry size as llvm-readelf -S prints them ("" when missing).
struct section_row {
  uint64_t address = 0, size = 0, entsize = 0;
  std::string flags;
  bool found = false;
};

section_row section_of(const std::string& path, const std::string& name) {
  section_row r;
  for (const std::string& line : lines_of(kovtest::run_output("llvm-readelf -S --wide '" + path + "'"))) {
    size_t close = line.find(']');
    if (close == std::string::npos) continue;
    std::istringstream words(line.substr(close + 1));
    std::string n, type, address, offset, size, es, flags;
    if (!(words >> n >> type >> address >> offset >> size >> es) || n != name) continue;
    // Flags are absent for sections without any: the next word is then the link field, a number.
    words >> flags;
    r.found = true;
    r.address = std::stoull(address, nullptr, 16);
    r.size = std::stoull(size, nullptr, 16);
    r.entsize = std::stoull(es, nullptr, 16);
    r.flags = !flags.empty() && !std::isdigit(static_cast<unsigned char>(flags[0])) ? flags : "";
  }
  return r;
}

// Whether the file has a program header of the type (ELF64 little-endian).
constexpr uint32_t PT_EH_FRAME = 0x6474e550;  // the unwinder's pointer to .eh_frame_hdr

bool has_segment(const std::string& path, uint32_t type) {
  std::vector<uint8_t> f = kovtest::read_file(path);
  auto read = [&](size_t at, unsigned n) {
    uint64_t v = 0;
    for (unsigned i = 0; i < n && at + i < f.size(); i++) v |= uint64_t{f[at + i]} << (8 * i);
    return v;
  };
  if (f.size() < 64) return false;
  const uint64_t phoff = read(32, 8), size = read(54, 2), count = read(56, 2);
  for (uint64_t i = 0; i < count; i++)
    if (read(phoff + i * size, 4) == type) return true;
  return false;
}

constexpr const char START[] = R"(
  .text
  .globl _start
  .type _start, %function
_start:
  ret
  .size _start, 4
)";

// ---------------------------------------------------------------------------------------------------------------
// DT_NEEDED: one entry per shared library the link uses; an as-needed library only once it is used.

struct needed_case {
  const char* name;
  unsigned library_class;
  bool referenced;
  bool needed;
};

class DriverNeeded : public ::testing::TestWithParam<needed_case> {};

TEST_P(DriverNeeded, ATagForEachLibraryTheLinkUses) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  std::string lib_o = assemble(dir, "lib", ".text\n.globl lib_fn\n.type lib_fn, %function\nlib_fn: ret\n");
  std::string main_o = assemble(dir, "main", std::string(START) + (GetParam().referenced ? "  bl lib_fn\n" : ""));
  ASSERT_FALSE(lib_o.empty() || main_o.empty());
  std::string lib = dir.file("libused.so");
  ASSERT_TRUE(kovtest::run("ld.lld -shared -soname libused.so -o '" + lib + "' '" + lib_o + "'"));
  linkdrv::settings s = executable(dir, "out.elf");
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(main_o) && l.add(lib, GetParam().library_class)) << l.all_diagnostics();
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  std::string dynamic = kovtest::run_output("llvm-readelf -d '" + s.output_name + "'");
  EXPECT_EQ(dynamic.find("Shared library: [libused.so]") != std::string::npos, GetParam().needed) << dynamic;
}

const needed_case needed_cases[] = {
    {"used", 0, true, true},
    {"named_but_unused", 0, false, true},
    {"as_needed_and_used", DYNLIB_AS_NEEDED, true, true},
    {"as_needed_and_unused", DYNLIB_AS_NEEDED, false, false},
};
INSTANTIATE_TEST_SUITE_P(Link, DriverNeeded, ::testing::ValuesIn(needed_cases),
                         [](const ::testing::TestParamInfo<needed_case>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// Collection comes before the merge: strings only collected code used leave the output, and collected sections
// go to the absolute section.

TEST(DriverCollection, CollectedStringsLeaveTheMergeAndTheirSectionsTheOutput) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  std::string main_o = assemble(dir, "main", std::string(START) + R"(
  adrp x0, .Lkept
  add x0, x0, :lo12:.Lkept
  .section .rodata.str1.1, "aMS", %progbits, 1
.Lkept: .asciz "a string the program keeps"
)");
  std::string unused_o = assemble(dir, "unused", R"(
  .section .text.unused, "ax", %progbits
  .globl unused
unused:
  adrp x0, .Lgone
  add x0, x0, :lo12:.Lgone
  ret
  .section .rodata.str1.1, "aMS", %progbits, 1
.Lgone: .asciz "a string only unused code names"
)");
  ASSERT_FALSE(main_o.empty() || unused_o.empty());
  linkdrv::settings s = executable(dir, "out.elf");
  s.gc_sections = true;
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(main_o) && l.add(unused_o));
  ASSERT_TRUE(l.lay_out()) << l.all_diagnostics();
  for (kov_section* sec = l.inputs()[1]->first_section; sec != nullptr; sec = sec->next) {
    if (std::strcmp(sec->name, ".text.unused") == 0 || std::strcmp(sec->name, ".rodata.str1.1") == 0) {
      EXPECT_TRUE(kov_is_absolute_section(sec->output_section)) << sec->name;
    }
  }
  ASSERT_TRUE(l.final_link() && l.write_output()) << l.all_diagnostics();
  std::vector<uint8_t> bytes = kovtest::read_file(s.output_name);
  std::string image(bytes.begin(), bytes.end());
  EXPECT_NE(image.find("a string the program keeps"), std::string::npos);
  EXPECT_EQ(image.find("a string only unused code names"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------------------------
// An output section the layout leaves empty is excluded, and the symbols defined in it keep their address in a
// section that stays.

TEST(DriverExcludedOutput, SymbolsOfARemovedOutputSectionMoveToANeighbour) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  std::string main_o = assemble(dir, "main", std::string(START) + R"(
  .data
  .quad 1
  .section .data.rel.ro, "aw"
  .globl marker
marker: .quad 2
)");
  ASSERT_FALSE(main_o.empty());
  linkdrv::settings s = executable(dir, "out.elf");
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(main_o));
  ASSERT_TRUE(l.lay_out()) << l.all_diagnostics();
  // As a sizing step does with a section it finds it does not need: the only input of .data.rel.ro goes.
  kov_section* relro = kov_find_section_by_name(l.inputs()[0], ".data.rel.ro");
  ASSERT_NE(relro, nullptr);
  const uint64_t address = relro->output_section->vma;
  relro->flags |= KOV_SEC_EXCLUDE;
  ASSERT_TRUE(l.assign_addresses());
  ASSERT_TRUE(l.final_link() && l.write_output()) << l.all_diagnostics();
  EXPECT_FALSE(section_of(s.output_name, ".data.rel.ro").found);
  EXPECT_EQ(symbol_value(s.output_name, "marker"), address);
}

// ---------------------------------------------------------------------------------------------------------------
// Each input section goes to the row of its most specific prefix: the prefix itself or the prefix and a dot; a
// name that no prefix starts gets an output section of its own.

TEST(DriverLayout, EachSectionGoesToTheRowOfItsLongestPrefix) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  struct row {
    const char* input;
    const char* flags;
    const char* output;
  };
  const row rows[] = {
      {".text.hot", "ax", ".text"},          {".textual", "ax", ".textual"},
      {".init", "ax", ".text"},              {".rodata.str1.1", "a", ".rodata"},
      {".lit4", "a", ".rodata"},             {".data.rel.ro.local", "aw", ".data.rel.ro"},
      {".data.x", "aw", ".data"},            {".datax", "aw", ".datax"},
      {".init_array.5", "aw", ".init_array"}, {".ctors", "aw", ".init_array"},
      {".sdata", "aw", ".sdata"},            {".tdata.v", "awT", ".tdata"},
      {"x", "aw", "x"},                      {".far", "ax", ".far"},
  };
  std::string source = START;
  for (const row& r : rows) source += std::string(".section ") + r.input + ", \"" + r.flags + "\"\n.quad 1\n";
  scratch_dir dir;
  std::string o = assemble(dir, "rows", source);
  ASSERT_FALSE(o.empty());
  linkdrv::link l(executable(dir, "rows.elf"));
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(l.map_sections()) << l.all_diagnostics();
  for (const row& r : rows) {
    SCOPED_TRACE(r.input);
    kov_section* s = kov_find_section_by_name(l.inputs()[0], r.input);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->output_section, nullptr);
    EXPECT_STREQ(s->output_section->name, r.output);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Every final link knows its TLS segment: local-exec offsets come out right in a link run in one go.

TEST(DriverTls, AFinalLinkSetsTheTlsSegment) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  std::string main_o = assemble(dir, "main", std::string(START) + R"(
  mrs x0, tpidr_el0
  add x0, x0, #:tprel_hi12:second
  add x0, x0, #:tprel_lo12_nc:second
  .section .tdata, "awT", %progbits
  .p2align 4
first: .quad 1
second: .quad 2
  .section .tbss, "awT", %nobits
third: .zero 8
)");
  ASSERT_FALSE(main_o.empty());
  linkdrv::settings s = executable(dir, "out.elf");
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(main_o));
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  ASSERT_NE(l.checked, nullptr);
  EXPECT_EQ(l.checked->wrong, 0u) << l.checked->summary();
  EXPECT_EQ(l.checked->right, 2u) << l.checked->summary();
  EXPECT_NE(kovtest::run_output("llvm-readelf -l '" + s.output_name + "'").find("TLS"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------------------------
// A message marked as an error fails the link, whichever callback hands it over.

struct mark_case {
  const char* name;
  const char* format;
  bool through_info;
  bool fails;
};

class DriverErrorMarks : public ::testing::TestWithParam<mark_case> {};

TEST_P(DriverErrorMarks, AnErrorMarkFailsTheLink) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  std::string main_o = assemble(dir, "main", START);
  ASSERT_FALSE(main_o.empty());
  linkdrv::settings s = executable(dir, "out.elf");
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(main_o));
  const kov_link_callbacks* c = l.info().callbacks;
  (GetParam().through_info ? c->report_info : c->report_message)(GetParam().format);
  ASSERT_EQ(l.diagnostics.size(), 1u);
  EXPECT_EQ(l.diagnostics[0].error, GetParam().fails);
  EXPECT_EQ(l.diagnostics[0].text.find('%'), std::string::npos) << l.diagnostics[0].text;
  EXPECT_EQ(l.run_final(), !GetParam().fails) << l.all_diagnostics();
}

const mark_case mark_cases[] = {
    {"error_through_info", "%X%P: error: PHDR segment not covered by LOAD segment\n", true, true},
    {"error_through_message", "%P%X: read-only segment has dynamic relocations\n", false, true},
    {"plain_info", "%P: a note\n", true, false},
    {"plain_warning", "%P: warning: creating DT_TEXTREL in a PIE\n", false, false},
};
INSTANTIATE_TEST_SUITE_P(Link, DriverErrorMarks, ::testing::ValuesIn(mark_cases),
                         [](const ::testing::TestParamInfo<mark_case>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// An output section has the flags all its inputs share: a string section first does not make .rodata a string
// section. (ld.lld keeps SHF_MERGE and SHF_STRINGS on a .rodata that also holds plain data.)

struct flags_case {
  const char* name;
  const char* sections;  // assembled after _start
  const char* flags;     // of the output .rodata, as llvm-readelf -S prints them
  uint64_t entsize;
};

class DriverOutputFlags : public ::testing::TestWithParam<flags_case> {};

TEST_P(DriverOutputFlags, OutputFlagsAreWhatTheInputsShare) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  std::string main_o = assemble(dir, "main", std::string(START) + GetParam().sections);
  ASSERT_FALSE(main_o.empty());
  linkdrv::settings s = executable(dir, "out.elf");
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(main_o));
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  section_row ours = section_of(s.output_name, ".rodata");
  ASSERT_TRUE(ours.found);
  EXPECT_EQ(ours.flags, GetParam().flags);
  EXPECT_EQ(ours.entsize, GetParam().entsize);
}

const flags_case flags_cases[] = {
    {"strings_then_data",
     ".section .rodata.str1.1, \"aMS\", %progbits, 1\n.asciz \"text\"\n.section .rodata, \"a\"\n.quad 7\n", "A", 0},
    {"data_then_strings",
     ".section .rodata, \"a\"\n.quad 7\n.section .rodata.str1.1, \"aMS\", %progbits, 1\n.asciz \"text\"\n", "A", 0},
    {"strings_of_two_sizes",
     ".section .rodata.str1.1, \"aMS\", %progbits, 1\n.asciz \"text\"\n"
     ".section .rodata.str2.2, \"aMS\", %progbits, 2\n.p2align 1\n.2byte 65, 0\n",
     "A", 0},
    {"only_strings", ".section .rodata.str1.1, \"aMS\", %progbits, 1\n.asciz \"text\"\n.asciz \"more\"\n", "AMS", 1},
};
INSTANTIATE_TEST_SUITE_P(Link, DriverOutputFlags, ::testing::ValuesIn(flags_cases),
                         [](const ::testing::TestParamInfo<flags_case>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// .eh_frame_hdr when asked: the section, its segment, and its table of each FDE.

TEST(DriverEhFrameHeader, MadeWhenAskedWithItsSegment) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  std::string main_o = assemble(dir, "main", R"(
  .text
  .globl _start
  .type _start, %function
_start:
  .cfi_startproc
  bl helper
  ret
  .cfi_endproc
  .type helper, %function
helper:
  .cfi_startproc
  ret
  .cfi_endproc
)");
  ASSERT_FALSE(main_o.empty());
  for (bool asked : {false, true}) {
    SCOPED_TRACE(asked);
    linkdrv::settings s = executable(dir, asked ? "with.elf" : "without.elf");
    s.eh_frame_hdr = asked;
    linkdrv::link l(s);
    ASSERT_TRUE(l.add(main_o));
    ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
    EXPECT_EQ(section_of(s.output_name, ".eh_frame_hdr").found, asked);
    EXPECT_EQ(has_segment(s.output_name, PT_EH_FRAME), asked);
    if (asked) {
      std::string unwind = kovtest::run_output("llvm-readelf -u '" + s.output_name + "'");
      EXPECT_NE(unwind.find("fde_count: 2"), std::string::npos) << unwind;
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Symbols and discards as a linker script gives them, against ld.lld's link with the same script.

TEST(DriverScript, SymbolsAndDiscardsAsAScriptGivesThem) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  std::string main_o = assemble(dir, "main", std::string(START) + R"(
  adrp x0, __bss_start
  adrp x1, end
  ldr x2, =__stack_top
  ldr x3, =__unused_but_provided
  .bss
  .zero 100
  .section .comment.extra, "a"
  .asciz "dropped"
)");
  ASSERT_FALSE(main_o.empty());
  linkdrv::settings s = executable(dir, "out.elf");
  s.symbols = {{"__bss_start", ".bss"}, {"end", ".bss", true}, {"__stack_top", "", false, 0x7ffff00},
               {"__unused_but_provided", ".bss", true, 16, true}, {"__never_referenced", ".bss", false, 0, true}};
  s.discard = {".comment*"};
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(main_o));
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  section_row bss = section_of(s.output_name, ".bss");
  ASSERT_TRUE(bss.found);
  EXPECT_EQ(symbol_value(s.output_name, "__bss_start"), bss.address);
  EXPECT_EQ(symbol_value(s.output_name, "end"), bss.address + bss.size);
  EXPECT_EQ(symbol_value(s.output_name, "__stack_top"), 0x7ffff00u);
  EXPECT_EQ(symbol_value(s.output_name, "__unused_but_provided"), bss.address + bss.size + 16);
  EXPECT_EQ(symbol_value(s.output_name, "__never_referenced"), ~uint64_t{0});
  EXPECT_FALSE(section_of(s.output_name, ".comment.extra").found);
}

// ---------------------------------------------------------------------------------------------------------------
// A shared library may leave a function undefined, for the program it is loaded with; an executable may not.

TEST(DriverShared, UndefinedFunctionsStandInSharedLibrariesOnly) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  std::string lib_o = assemble(dir, "lib", R"(
  .text
  .globl api
  .type api, %function
api:
  b elsewhere
)");
  ASSERT_FALSE(lib_o.empty());
  for (auto kind : {linkdrv::output_kind::shared, linkdrv::output_kind::executable}) {
    const bool shared = kind == linkdrv::output_kind::shared;
    SCOPED_TRACE(shared);
    linkdrv::settings s = executable(dir, shared ? "lib.so" : "prog.elf");
    s.kind = kind;
    s.soname = "lib.so";
    s.entry = "api";
    linkdrv::link l(s);
    ASSERT_TRUE(l.add(lib_o));
    EXPECT_EQ(l.run_final(), shared) << l.all_diagnostics();
    EXPECT_EQ(l.reported("undefined", "elsewhere"), !shared) << l.all_diagnostics();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The checker finds a wrong field of each kind: ld.lld's link is right as made, then one field is spoiled.

constexpr const char CHECKED[] = R"(
  .text
  .globl _start
  .type _start, %function
_start:
  adrp x0, message
  add x0, x0, :lo12:message
  bl helper
  adrp x1, .Lstring
  add x1, x1, :lo12:.Lstring
  ldr x2, [x1, :lo12:word]
  ret
  .globl helper
  .type helper, %function
helper:
  ret
  .data
  .p2align 3
word: .quad helper
  .word message - .
  .section .rodata.str1.1, "aMS", %progbits, 1
.Lstring: .asciz "a merged string"
  .section .rodata, "a"
message: .asciz "plain data"
)";

struct spoil_case {
  const char* name;
  const char* section;
  uint64_t offset;  // in that section of the output
  uint32_t mask;    // the bits flipped in the 32-bit word there
};

class CheckerFinds : public ::testing::TestWithParam<spoil_case> {};

TEST_P(CheckerFinds, AFieldMadeWrongInLldsLink) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  std::string o = assemble(dir, "checked", CHECKED);
  ASSERT_FALSE(o.empty());
  std::string out = dir.file("lld.elf"), map = dir.file("lld.map");
  ASSERT_TRUE(kovtest::run("ld.lld -static --no-relax -e _start -Map '" + map + "' -o '" + out + "' '" + o + "'"));
  std::vector<uint8_t> map_bytes = kovtest::read_file(map);
  relocheck::placement where = relocheck::placement_from_lld_map(std::string(map_bytes.begin(), map_bytes.end()));
  relocheck::result right = relocheck::check(out, where);
  EXPECT_EQ(right.wrong, 0u) << right.summary();
  EXPECT_EQ(right.right, 8u) << right.summary();

  // The word's file offset: the section's offset in the file plus the offset given.
  std::string sections = kovtest::run_output("llvm-readelf -S --wide '" + out + "'");
  uint64_t file_offset = 0;
  for (const std::string& line : lines_of(sections)) {
    size_t close = line.find(']');
    if (close == std::string::npos) continue;
    std::istringstream words(line.substr(close + 1));
    std::string n, type, address, offset;
    if (words >> n >> type >> address >> offset && n == GetParam().section) file_offset = std::stoull(offset, nullptr, 16);
  }
  ASSERT_NE(file_offset, 0u) << sections;
  std::vector<uint8_t> bytes = kovtest::read_file(out);
  const uint64_t at = file_offset + GetParam().offset;
  ASSERT_LE(at + 4, bytes.size());
  for (int i = 0; i < 4; i++) bytes[at + i] ^= static_cast<uint8_t>(GetParam().mask >> (8 * i));
  std::string spoiled = dir.file("spoiled.elf");
  kovtest::write_file(spoiled, bytes);
  relocheck::result wrong = relocheck::check(spoiled, where);
  EXPECT_EQ(wrong.wrong, 1u) << wrong.summary();
}

const spoil_case spoil_cases[] = {
    {"adrp_page", ".text", 0, 1u << 5},          // the page: immhi's low bit
    {"add_low12", ".text", 4, 1u << 10},         // imm12's low bit
    {"branch", ".text", 8, 1u},                  // imm26
    {"merged_string", ".text", 16, 1u << 11},    // the low-12 of the string's address
    {"load_low12", ".text", 20, 1u << 10},       // imm12 of the LDR, in words
    {"data_word", ".data", 0, 4u},               // the pointer to helper
    {"pc_relative_word", ".data", 8, 1u << 8},   // message - .
};
INSTANTIATE_TEST_SUITE_P(Link, CheckerFinds, ::testing::ValuesIn(spoil_cases),
                         [](const ::testing::TestParamInfo<spoil_case>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// zul-link's import-library options, as a linker user writes them: --out-implib=FILE writes the library of the
// image's defined globals; an option without its file is refused with the usage.

TEST(ZulLink, OutImplibWritesTheImportLibrary) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  std::string main_o = assemble(dir, "main", std::string(START) + ".globl helper\nhelper: ret\nlocal: ret\n");
  ASSERT_FALSE(main_o.empty());
  const std::string image = dir.file("image.elf"), library = dir.file("image.lib");
  const std::string link = std::string(ZUL_LINK_PROGRAM) + " --base 0x80000 -o '" + image + "' ";
  kovtest::run_result linked = kovtest::run_program(link + "--out-implib='" + library + "' '" + main_o + "' 2>&1");
  ASSERT_EQ(linked.status, 0) << linked.output;
  const std::map<std::string, std::string> rows = kovtest::symbol_rows(library);
  ASSERT_EQ(rows.size(), 2u) << kovtest::run_output("llvm-readelf -s '" + library + "'");
  EXPECT_EQ(rows.at("_start"), "0000000000080000 4 FUNC GLOBAL DEFAULT ABS");
  EXPECT_EQ(rows.at("helper"), "0000000000080004 0 NOTYPE GLOBAL DEFAULT ABS");
  for (const char* wrong : {"--out-implib", "--in-implib", "--cmse-implib=yes"}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(kovtest::run_program(link + wrong + " '" + main_o + "' 2>&1").status, 2);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The driver's message formatter: every conversion of the library's messages renders, each from its own argument.

namespace {

// The literals (and PRIx64-style macros) that start at `at`, joined; empty when no literal starts there.
std::string joined_literals(const std::string& text, size_t at) {
  std::string format;
  while (at < text.size()) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (text.compare(at, 3, "PRI") == 0 && at + 6 <= text.size() && text.compare(at + 4, 2, "64") == 0) {
      format += std::string("l") + text[at + 3];
      at += 6;
    } else if (at < text.size() && text[at] == '"') {
      for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\' && at + 1 < text.size()) format += text[at++];
        format += text[at];
      }
      ++at;
    } else {
      break;
    }
  }
  return format;
}

// The format texts the library hands its message callbacks and its error handler, as its sources spell them (a
// PRIx64-style macro between two literals read as the length it stands for).
std::vector<std::string> library_message_formats() {
  std::vector<std::string> formats;
  const std::string library = std::string(KOV_TEST_SOURCE_DIR) + "/../../kov/";
  std::istringstream names(kovtest::run_output("ls '" + library + "'"));
  static const char* const calls[] = {"report_message(", "report_info(", "report_map_info(", "kov_report_error(",
                                      "map_info("};
  for (std::string name; std::getline(names, name);) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".cpp") continue;
    const std::vector<uint8_t> bytes = kovtest::read_file(library + name);
    const std::string text(bytes.begin(), bytes.end());
    for (const char* call : calls)
      for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
        // The format is the first literal among the call's arguments (map_info's come after two others).
        const size_t quote = text.find('"', at);
        const size_t close = text.find_first_of(";{", at);
        if (quote == std::string::npos || quote > close) continue;
        std::string format = joined_literals(text, quote);
        if (!format.empty()) formats.push_back(format);
      }
  }
  return formats;
}

TEST(DriverMessages, EveryConversionOfTheLibrarysMessagesIsKnown) {
  const std::vector<std::string> formats = library_message_formats();
  // The library's sources were found: it has well over a hundred messages.
  ASSERT_GT(formats.size(), 100u);
  for (const std::string& f : formats)
    for (size_t at = f.find('%'); at != std::string::npos; at = f.find('%', at)) {
      const linkdrv::message_conversion c = linkdrv::parse_conversion(f.c_str() + at);
      EXPECT_NE(c.kind, linkdrv::conversion_kind::unknown) << f.substr(at, 4) << " in \"" << f << "\"";
      at += std::max<size_t>(c.length, 1);
    }
}

struct message_case {
  const char* name;
  std::string (*render)(bool* marked);
  const char* text;
  bool marked;
};

kov_file message_file(const char* name) {
  kov_file f{};
  f.name = name;
  return f;
}

kov_file file_a = message_file("a.o"), file_b = message_file("b.o");
kov_section text_section = [] {
  kov_section s{};
  s.name = ".text";
  return s;
}();
kov_howto pc32 = [] {
  kov_howto h{};
  h.name = "R_X86_64_PC32";
  return h;
}();
kov_reloc_entry pc32_entry{nullptr, 0x10, 0, &pc32};

// One row per form of the library's messages, with the arguments the library passes.
const message_case message_cases[] = {
    {"property_removed_with_values",
     [](bool* m) {
       return linkdrv::format_linker_message(m, "Removed property %W to merge %pB (0x%v) and %pB (0x%v)\n",
                                             0xc0000002u, &file_a, 3ull, &file_b, 1ull);
     },
     "Removed property 0xc0000002 to merge a.o (0x3) and b.o (0x1)\n", false},
    {"property_updated_not_found",
     [](bool* m) {
       return linkdrv::format_linker_message(m, "Updated property %W (%v) to merge %pB (0x%v) and %pB (not found)\n",
                                             0xc0000002u, 1ull, &file_a, 3ull, &file_b);
     },
     "Updated property 0xc0000002 (1) to merge a.o (0x3) and b.o (not found)\n", false},
    {"property_removed_plain",
     [](bool* m) {
       return linkdrv::format_linker_message(m, "Removed property %W to merge %pB and %pB\n", 0xc0008002u, &file_a,
                                             &file_b);
     },
     "Removed property 0xc0008002 to merge a.o and b.o\n", false},
    {"relocation_out_of_range",
     [](bool* m) {
       return linkdrv::format_linker_message(m, "%X%P: %pB(%pA): relocation \"%pR\" goes out of range\n", &file_a,
                                             &text_section, &pc32_entry);
     },
     "zul-link: a.o(.text): relocation \"R_X86_64_PC32\" goes out of range\n", true},
    {"offset_without_value",
     [](bool* m) {
       return linkdrv::format_linker_message(
           m, "%X%P: %pB(%pA): error: relocation for offset %V has no value\n", &file_a, &text_section,
           uint64_t{0x1c});
     },
     "zul-link: a.o(.text): error: relocation for offset 0x1c has no value\n", true},
    {"place",
     [](bool* m) { return linkdrv::format_linker_message(m, "%X%H:", &file_b, &text_section, uint64_t{0x24}); },
     "b.o:(.text+0x24):", true},
    {"symbol_name",
     [](bool* m) {
       return linkdrv::format_linker_message(m, "%P: copy reloc against protected `%pT' is dangerous\n", "counter");
     },
     "zul-link: copy reloc against protected `counter' is dangerous\n", false},
    {"windows_64_bit_length",
     [](bool* m) {
       return linkdrv::format_linker_message(m, "%pB: stripping non-representable symbol '%s' (value %I64x)",
                                             &file_a, "big", uint64_t{0x123456789});
     },
     "a.o: stripping non-representable symbol 'big' (value 123456789)", false},
    {"printf_lengths",
     [](bool* m) {
       return linkdrv::format_linker_message(m, "%F%d %u %#lx %lld %llu %zu %c%%", -3, 7u, 0x40ul, -5ll, 9ull,
                                             size_t{4}, 'q');
     },
     "-3 7 0x40 -5 9 4 q%", true},
    {"unknown_stops_reading",
     [](bool* m) { return linkdrv::format_linker_message(m, "%pB: %Q then %s", &file_a, "never read"); },
     "a.o: %Q then %s", false},
};

class DriverMessageForms : public ::testing::TestWithParam<message_case> {};

TEST_P(DriverMessageForms, RenderEachArgument) {
  bool marked = false;
  EXPECT_EQ(GetParam().render(&marked), GetParam().text);
  EXPECT_EQ(marked, GetParam().marked);
}

INSTANTIATE_TEST_SUITE_P(Link, DriverMessageForms, ::testing::ValuesIn(message_cases),
                         [](const ::testing::TestParamInfo<message_case>& i) { return std::string(i.param.name); });

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The x86 property merge reports what it removes with %W and %v: a link of an IBT+SHSTK object, an unmarked one and
// an IBT one reports the feature word it drops, and links.

namespace {

std::string property_object(const scratch_dir& dir, const std::string& name, int features) {
  std::string source = ".section .note.zul.property,\"a\",@note\n.p2align 3\n.long 4, 16, 5\n.asciz \"ZUL\"\n";
  if (features >= 0) source += ".long 0xc0000002, 4, " + std::to_string(features) + "\n.p2align 3\n";
  else source = "";
  source += ".text\n.globl " + name + "\n" + name + ": ret\n";
  std::string s = dir.file(name + ".s"), o = dir.file(name + ".o");
  kovtest::write_file(s, source);
  return kovtest::run("llvm-mc -triple=x86_64-linux -filetype=obj '" + s + "' -o '" + o + "'") ? o : "";
}

TEST(DriverMessages, PropertyMergeReportsNameTheTypeAndValue) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const std::string both = property_object(dir, "_start", 3), plain = property_object(dir, "plain", -1),
                    ibt = property_object(dir, "ibt", 1);
  ASSERT_FALSE(both.empty() || plain.empty() || ibt.empty());
  const std::string out = dir.file("x");
  kovtest::run_result linked = kovtest::run_program(std::string(ZUL_LINK_PROGRAM) + " --target elf64-x86-64 -o '" +
                                                    out + "' '" + both + "' '" + plain + "' '" + ibt + "' 2>&1");
  EXPECT_EQ(linked.status, 0) << linked.output;
  linkdrv::settings s;
  s.vector = "elf64-x86-64";
  s.output_name = dir.file("y");
  linkdrv::link l(s);
  l.info().map_file = true;  // the reports of a link that writes a map
  ASSERT_TRUE(l.add(both) && l.add(plain) && l.add(ibt));
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  EXPECT_TRUE(l.reported("map", "Removed property 0xc0000002 to merge " + both + " (0x3) and " + plain + " (not found)"))
      << l.all_diagnostics();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Links a linker fails or finishes, through zul-link: a field that overflows or a dangerous relocation fails the
// link with its report; an output section takes the alignment its inputs have once the back end sized them; a
// REL back end's unloaded PLT relocations stay REL.

namespace {

std::string zul_link(const std::string& arguments) { return std::string(ZUL_LINK_PROGRAM) + " " + arguments + " 2>&1"; }

// An object from llvm-mc, or from yaml2obj for a relocation the assembler has no name for.
std::string object_of(const scratch_dir& dir, const std::string& name, const std::string& triple,
                      const std::string& source) {
  const bool yaml = triple.empty();
  std::string s = dir.file(name + (yaml ? ".yaml" : ".s")), o = dir.file(name + ".o");
  kovtest::write_file(s, source);
  return kovtest::run(yaml ? "yaml2obj '" + s + "' -o '" + o + "'"
                           : "llvm-mc -triple=" + triple + " -filetype=obj '" + s + "' -o '" + o + "'")
             ? o
             : "";
}

struct fault_case {
  const char* name;
  const char* vector;
  const char* triple;  // empty: the sources are yaml2obj's
  const char* source;
  const char* other;   // a second object, or null
  const char* options;
  const char* report;
};

// A RISC-V load relative to the global pointer, R_RISCV_GPREL_I (0x2f), whose target lies 1 MiB from it.
constexpr const char* GPREL_YAML = R"(--- !ELF
FileHeader: { Class: ELFCLASS64, Data: ELFDATA2LSB, Type: ET_REL, Machine: EM_RISCV }
Sections:
  - { Name: .text, Type: SHT_PROGBITS, Flags: [ SHF_ALLOC, SHF_EXECINSTR ], AddressAlign: 4, Content: "1385010067800000" }
  - Name: .rela.text
    Type: SHT_RELA
    Link: .symtab
    Info: .text
    Relocations: [ { Offset: 0, Symbol: far_data, Type: 0x2f } ]
  - { Name: .data, Type: SHT_PROGBITS, Flags: [ SHF_ALLOC, SHF_WRITE ], AddressAlign: 4, Content: "01000000" }
Symbols:
  - { Name: _start, Section: .text, Binding: STB_GLOBAL }
  - { Name: far_data, Section: .data, Binding: STB_GLOBAL }
)";

// The i386 byte's target is another object's absolute symbol, which the assembler cannot fold.
const fault_case fault_cases[] = {
    {"i386_byte_overflows", "elf32-i386", "i386-linux", ".text\n.globl _start\n_start: ret\n.data\n.byte big\n",
     ".globl big\n.set big, 0x1234\n", "", "overflow (error): "},
    {"riscv_gprel_overflows", "elf64-littleriscv", "", GPREL_YAML, nullptr, "--symbol '__global_pointer$=0x100000'",
     "overflow (error): "},
};

class ZulLinkFaults : public ::testing::TestWithParam<fault_case> {};

TEST_P(ZulLinkFaults, AReportedFaultFailsTheLink) {
  if (!have_tools() || !kovtest::tool_exists("yaml2obj")) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const fault_case& c = GetParam();
  const std::string o = object_of(dir, "fault", c.triple, c.source);
  const std::string other = c.other != nullptr ? object_of(dir, "other", c.triple, c.other) : "";
  ASSERT_FALSE(o.empty() || (c.other != nullptr && other.empty()));
  kovtest::run_result r = kovtest::run_program(zul_link(std::string("--target ") + c.vector + " " + c.options +
                                                        " -o '" + dir.file("out") + "' '" + o + "' " +
                                                        (other.empty() ? "" : "'" + other + "'")));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(c.report), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Link, ZulLinkFaults, ::testing::ValuesIn(fault_cases),
                         [](const ::testing::TestParamInfo<fault_case>& i) { return std::string(i.param.name); });

// An i386 program that calls an indirect function: the back end gives ".iplt" its alignment once it has entries,
// after the sections were mapped, and the output ".plt" that holds it is aligned to it.
TEST(DriverAlignment, TakenWhenAddressesAreAssigned) {
  if (!have_tools() || !kovtest::tool_exists("clang")) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const std::string o = object_of(dir, "start", "i386-linux", ".text\n.globl _start\n_start: call call_f\nret\n");
  const std::string c = dir.file("ifunc.c"), ifunc = dir.file("ifunc.o");
  kovtest::write_file(c, "int impl(void) { return 19; }\n"
                         "static int (*resolve(void))(void) { return impl; }\n"
                         "int f(void) __attribute__((ifunc(\"resolve\")));\n"
                         "int call_f(void) { return f(); }\n");
  ASSERT_TRUE(kovtest::run("clang --target=i386-linux -O1 -fno-pic -c '" + c + "' -o '" + ifunc + "'"));
  ASSERT_FALSE(o.empty());
  const std::string out = dir.file("ifunc.out");
  kovtest::run_result r = kovtest::run_program(
      zul_link("--target elf32-i386 --base 0x401000 -o '" + out + "' '" + o + "' '" + ifunc + "'"));
  ASSERT_EQ(r.status, 0) << r.output;
  const section_row plt = section_of(out, ".plt");
  ASSERT_TRUE(plt.found && plt.size != 0);
  EXPECT_EQ(plt.address % 8, 0u) << std::hex << plt.address;
  // The call goes through the entry, whose slot the resolver's answer fills: the checker followed it.
  EXPECT_EQ(r.output, "");
}

// An i386 VxWorks program's PLT relocations for its loader, in a section of their own: a REL back end's stay REL,
// with REL entries.
TEST(DriverLayout, UnloadedPltRelocationsKeepTheirType) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const std::string lib_o = object_of(dir, "lib", "i386-linux", ".text\n.globl ext\n.type ext,@function\next: ret\n");
  const std::string main_o = object_of(dir, "main", "i386-linux", ".text\n.globl _start\n_start: call ext@PLT\nret\n");
  ASSERT_FALSE(lib_o.empty() || main_o.empty());
  const std::string lib = dir.file("libext.so"), out = dir.file("vx.out");
  ASSERT_TRUE(kovtest::run("ld.lld -m elf_i386 -shared '" + lib_o + "' -o '" + lib + "'"));
  kovtest::run_result r =
      kovtest::run_program(zul_link("--target elf32-i386-vxworks -o '" + out + "' '" + main_o + "' '" + lib + "'"));
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string sections = kovtest::run_output("llvm-readelf -S --wide '" + out + "' 2>&1");
  EXPECT_NE(sections.find(".rel.plt.unloaded REL"), std::string::npos) << sections;
  EXPECT_EQ(section_of(out, ".rel.plt.unloaded").entsize, 8u) << sections;
  EXPECT_EQ(sections.find(".rela.plt.unloaded"), std::string::npos) << sections;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// A PE image's entry and base as lld-link gives them: the entry named as /entry names it (on i386 the decorated
// symbol when only that is defined), the root of section collection; an entry that names nothing fails the link;
// the image base by default lld-link's for the machine and the kind of image.

namespace {

struct pe_default_case {
  const char* name;
  const char* triple;
  const char* vector;
  bool dll;
  const char* image_base;  // as llvm-readobj prints it
};

const pe_default_case pe_default_cases[] = {
    {"i386_program", "i686-pc-windows-msvc", "pei-i386", false, "0x400000"},
    {"x86_64_program", "x86_64-pc-windows-msvc", "pei-x86-64", false, "0x140000000"},
    {"i386_dll", "i686-pc-windows-msvc", "pei-i386", true, "0x10000000"},
    {"x86_64_dll", "x86_64-pc-windows-msvc", "pei-x86-64", true, "0x180000000"},
};

// An image header field as llvm-readobj prints it.
std::string header_field(const std::string& image, const std::string& field) {
  for (const std::string& line : lines_of(kovtest::run_output("llvm-readobj --file-headers '" + image + "'"))) {
    const size_t at = line.find(field + ": ");
    if (at != std::string::npos) return line.substr(at + field.size() + 2);
  }
  return "";
}

class ZulLinkPeDefaults : public ::testing::TestWithParam<pe_default_case> {};

TEST_P(ZulLinkPeDefaults, EntryAndImageBaseAsLldLinkGivesThem) {
  if (!kovtest::tool_exists("clang") || !kovtest::tool_exists("lld-link") || !kovtest::tool_exists("llvm-readobj"))
    GTEST_SKIP() << "clang, lld-link or llvm-readobj missing";
  scratch_dir dir;
  const pe_default_case& c = GetParam();
  const std::string source = dir.file("entry.c"), object = dir.file("entry.obj");
  kovtest::write_file(source, "int helper(int x) { return x + 1; }\nint mainCRTStartup(void) { return helper(41); }\n");
  ASSERT_TRUE(kovtest::run(std::string("clang --target=") + c.triple + " -O1 -c '" + source + "' -o '" + object + "'"));
  const std::string ours = dir.file("ours.img"), theirs = dir.file("theirs.img");
  kovtest::run_result r = kovtest::run_program(zul_link(std::string("--target ") + c.vector + (c.dll ? " -shared" : "") +
                                                        " -e mainCRTStartup --gc-sections -o '" + ours + "' '" +
                                                        object + "'"));
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(kovtest::run("lld-link /out:'" + theirs + "'" + (c.dll ? " /dll" : "") +
                           " /entry:mainCRTStartup /subsystem:console /opt:ref '" + object + "'"));
  EXPECT_EQ(header_field(ours, "ImageBase"), c.image_base);
  EXPECT_EQ(header_field(ours, "ImageBase"), header_field(theirs, "ImageBase"));
  EXPECT_NE(header_field(ours, "AddressOfEntryPoint"), "0x0");
  EXPECT_EQ(header_field(ours, "AddressOfEntryPoint"), header_field(theirs, "AddressOfEntryPoint"));
  // The code the entry reaches stays.
  EXPECT_NE(kovtest::run_output("llvm-readobj --sections '" + ours + "'").find("Name: .text"), std::string::npos);

  r = kovtest::run_program(zul_link(std::string("--target ") + c.vector + " -e nothing -o '" + dir.file("none.img") +
                                    "' '" + object + "'"));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("entry symbol `nothing' is not defined"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Link, ZulLinkPeDefaults, ::testing::ValuesIn(pe_default_cases),
                         [](const ::testing::TestParamInfo<pe_default_case>& i) { return std::string(i.param.name); });

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// ARM programs through zul-link, whose layout runs the back end's stub steps as a linker does: calls beyond a
// branch's reach get long-branch stubs, calls between ARM and Thumb code on a core without BLX get interworking
// glue; each program is checked by the relocation checker and runs under qemu-system-arm to exit 19.

namespace {

struct arm_stub_case {
  const char* name;
  const char* arch;
  const char* call;  // how _start (ARM) reaches the code, which returns 19 in r0
  const char* code;
  const char* options;
};

// The start of a program for QEMU's virt machine: a stack, the call, and its result to the semihosting exit.
std::string arm_program(const arm_stub_case& c) {
  return std::string("    .arch ") + c.arch + R"(
    .syntax unified
    .arm
    .text
    .globl _start
    .type _start, %function
_start:
    ldr sp, =stack_top
)" + c.call + R"(
    ldr r1, =exit_block
    str r0, [r1, #4]
    mov r0, #0x20
    svc #0x123456
1:  b 1b
    .ltorg
)" + c.code + armlinktest::EXIT_BLOCK_AND_STACK;
}

constexpr const char* FAR_ARM = R"(
    .section .far,"ax",%progbits
    .globl far_fn
    .type far_fn, %function
far_fn:
    mov r0, #19
    bx lr
)";

constexpr const char* FAR_THUMB = R"(
    .thumb
    .type thumb_caller, %function
    .thumb_func
thumb_caller:
    push {lr}
    bl far_thumb
    pop {pc}
    .section .far,"ax",%progbits
    .thumb
    .globl far_thumb
    .type far_thumb, %function
    .thumb_func
far_thumb:
    movs r0, #19
    bx lr
)";

constexpr const char* NEAR_THUMB = R"(
    .thumb
    .globl thumb_fn
    .type thumb_fn, %function
    .thumb_func
thumb_fn:
    movs r0, #19
    bx lr
)";

constexpr const char* THUMB_TO_ARM = R"(
    .thumb
    .type thumb_caller, %function
    .thumb_func
thumb_caller:
    push {lr}
    bl arm_fn
    pop {r1}
    bx r1
    .arm
    .p2align 2
    .globl arm_fn
    .type arm_fn, %function
arm_fn:
    mov r0, #19
    bx lr
)";

const arm_stub_case arm_stub_cases[] = {
    {"arm_call_beyond_reach", "armv7-a", "    bl far_fn", FAR_ARM, ""},
    {"arm_call_beyond_reach_pic", "armv7-a", "    bl far_fn", FAR_ARM, "--pic-veneer"},
    {"thumb_call_beyond_reach", "armv7-a", "    blx thumb_caller", FAR_THUMB, ""},
    {"arm_to_thumb_on_v4t", "armv4t", "    bl thumb_fn", NEAR_THUMB, ""},
    {"thumb_to_arm_on_v4t", "armv4t", "    adr r2, thumb_caller + 1\n    mov lr, pc\n    bx r2", THUMB_TO_ARM, ""},
    // An old-style branch (R_ARM_PC24) to Thumb code goes through ARM-to-Thumb glue: LDR ip, [pc, #4];
    // ADD ip, ip, pc; BX ip; the distance, when the glue is position-independent.
    {"arm_to_thumb_glue_pic", "armv4t", "    .reloc ., R_ARM_PC24, thumb_fn\n    .inst 0xebfffffe", NEAR_THUMB,
     "--pic-veneer"},
};

class ZulLinkArmStubs : public ::testing::TestWithParam<arm_stub_case> {};

TEST_P(ZulLinkArmStubs, ProgramsRunThroughTheirStubsAndGlue) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const arm_stub_case& c = GetParam();
  const std::string o = object_of(dir, "prog", "armv7a-none-eabi", arm_program(c));
  ASSERT_FALSE(o.empty());
  const std::string out = dir.file("prog.elf");
  // QEMU's RAM starts at 0x40000000; ".far" lies 64 MiB from the code, beyond a branch's 32 MiB.
  kovtest::run_result r = kovtest::run_program(zul_link(std::string("--target elf32-littlearm --base 0x40010000 ") +
                                                        "--section-start=.far=0x44010000 " + c.options +
                                                        " --print-check -o '" + out + "' '" + o + "'"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" 0 wrong"), std::string::npos) << r.output;
  if (!kovtest::tool_exists("qemu-system-arm")) return;
  kovtest::run_result ran = kovtest::run_program("timeout 20 qemu-system-arm -M virt -cpu cortex-a15 -nographic "
                                                 "-monitor none -semihosting -kernel '" + out + "' 2>&1");
  EXPECT_EQ(ran.status, 19) << ran.output;
}

INSTANTIATE_TEST_SUITE_P(Link, ZulLinkArmStubs, ::testing::ValuesIn(arm_stub_cases),
                         [](const ::testing::TestParamInfo<arm_stub_case>& i) { return std::string(i.param.name); });

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// zul-link's erratum options ask the layout for the back end's fixes: each site gets its veneer (named by the back
// end) only when the option is given, and the link checks right either way.

namespace {

struct erratum_case {
  const char* name;
  const char* vector;
  const char* triple;
  const char* mc_options;
  const char* source;
  const char* option;
  const char* veneer;  // the veneer's symbol
};

const erratum_case erratum_cases[] = {
    // A load, then a multiply-accumulate: Cortex-A53 erratum 835769.
    {"aarch64_835769", "elf64-littleaarch64", "aarch64-linux", "",
     ".text\n.globl _start\n_start: ldr x1, [x2]\nmadd x0, x3, x4, x5\nret\n", "--fix-cortex-a53-835769",
     "__erratum_835769_veneer_0"},
    // A VFP11 multiply-accumulate whose source the next instruction overwrites.
    {"arm_vfp11", "elf32-littlearm", "armv7a-none-eabi", "-mattr=+vfp2",
     ".syntax unified\n.arch armv6\n.fpu vfp\n.arm\n.text\n.globl _start\n_start:\nfmacd d0, d1, d2\n"
     "fmuld d1, d3, d4\nbx lr\n",
     "--vfp11-denorm-fix=scalar", "__vfp11_veneer_0"},
    // A Thumb-2 LDM of nine words on a v7E-M core: the STM32L4XX erratum.
    {"arm_stm32l4xx", "elf32-littlearm", "thumbv7em-none-eabi", "",
     ".syntax unified\n.arch armv7e-m\n.thumb\n.text\n.globl _start\n.thumb_func\n_start:\nldm.w r0, {r1-r9}\nbx lr\n",
     "--fix-stm32l4xx-629360", "__stm32l4xx_veneer_0"},
};

class ZulLinkErrata : public ::testing::TestWithParam<erratum_case> {};

TEST_P(ZulLinkErrata, TheOptionAsksForTheVeneer) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  const erratum_case& c = GetParam();
  const std::string s = dir.file("site.s"), o = dir.file("site.o");
  kovtest::write_file(s, c.source);
  ASSERT_TRUE(kovtest::run(std::string("llvm-mc -triple=") + c.triple + " " + c.mc_options + " -filetype=obj '" + s +
                           "' -o '" + o + "'"));
  for (const bool fixed : {false, true}) {
    SCOPED_TRACE(fixed ? "fixed" : "plain");
    const std::string out = dir.file(fixed ? "fixed.elf" : "plain.elf");
    kovtest::run_result r = kovtest::run_program(zul_link(std::string("--target ") + c.vector + " " +
                                                          (fixed ? c.option : "") + " --print-check -o '" + out +
                                                          "' '" + o + "'"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(" 0 wrong"), std::string::npos) << r.output;
    const std::string symbols = kovtest::run_output("llvm-readelf -s '" + out + "'");
    EXPECT_EQ(symbols.find(std::string(" ") + c.veneer + "\n") != std::string::npos, fixed) << symbols;
  }
  // A value the option does not know is refused with the usage.
  EXPECT_EQ(kovtest::run_program(zul_link(std::string("--vfp11-denorm-fix=sometimes -o '") + dir.file("x") + "' '" +
                                          o + "'"))
                .status,
            2);
}

INSTANTIATE_TEST_SUITE_P(Link, ZulLinkErrata, ::testing::ValuesIn(erratum_cases),
                         [](const ::testing::TestParamInfo<erratum_case>& i) { return std::string(i.param.name); });

}  // namespace
