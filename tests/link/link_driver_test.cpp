// The link driver's own steps, each as a linker does it, on AArch64 objects assembled by llvm-mc and checked with
// the LLVM tools (and against ld.lld where it has a twin): DT_NEEDED entries, collection before the merge, the
// absolute section for collected sections, excluded output sections, the TLS segment, error marks, output section
// flags, .eh_frame_hdr, script symbols and discards, undefined references in shared outputs. Then the relocation
// checker itself: each kind of wrong field it must find in an ld.lld link made wrong on purpose.
#include "kov/elflink.h"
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
