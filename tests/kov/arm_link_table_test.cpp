// The ARM link table through the test driver: the relocation scan's refusals, relocate_section's diagnostics, the
// GOT and TLS words of a static executable (checked against the output's own symbols, ours and ld.lld's), TLS
// descriptor sequences relaxed, relocatable links, discarded targets, and hostile objects: symbol indices past the
// table, fields past their section and damaged attribute sections.
#include "tests/kov/arm-link-test-util.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

std::string assemble(const scratch_dir& dir, const std::string& name, const std::string& source) {
  return armlinktest::assemble(dir, name, source, "armv7a-none-eabi");
}

linkdrv::settings settings(linkdrv::output_kind kind = linkdrv::output_kind::executable) {
  return armlinktest::settings_for("elf32-littlearm", 0x10000, kind);
}

// A section header's file offset and size, by llvm-readelf.
bool section_extent(const std::string& path, const std::string& name, size_t* offset, size_t* size) {
  std::istringstream in(kovtest::run_output("llvm-readelf -S --wide '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find(" " + name + " ");
    if (at == std::string::npos) continue;
    std::istringstream words(line.substr(at));
    std::string section, type, address, off, sz;
    words >> section >> type >> address >> off >> sz;
    *offset = std::stoul(off, nullptr, 16);
    *size = std::stoul(sz, nullptr, 16);
    return true;
  }
  return false;
}

// Rewrites a word of an object's bytes at a section's offset, as a hostile object would have it.
bool patch_word(const std::string& path, const std::string& section, size_t at, uint32_t value) {
  size_t offset = 0, size = 0;
  if (!section_extent(path, section, &offset, &size) || at + 4 > size) return false;
  std::vector<uint8_t> bytes = kovtest::read_file(path);
  for (int k = 0; k < 4; ++k) bytes[offset + at + k] = static_cast<uint8_t>(value >> (8 * k));
  kovtest::write_file(path, bytes);
  return true;
}

// The 32-bit word at an address of a linked file, 0 when no section holds it.
uint32_t word_at(const std::map<std::string, armlinktest::placed_section>& sections, uint64_t address) {
  for (auto& [name, s] : sections)
    if (address >= s.vma && address + 4 <= s.vma + s.bytes.size()) {
      const uint8_t* p = &s.bytes[address - s.vma];
      return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
  return 0;
}

using armlinktest::symbol_value;

// ---------------------------------------------------------------------------------------------------------------
// The scan and relocate_section

constexpr const char* CALLS_S = R"(
    .text
    .globl _start
_start:
    bl target
    .globl target
target:
    bx lr
)";

TEST(ArmScan, SymbolIndexPastTheTableIsRefused) {
  if (!kovtest::tool_exists("llvm-mc")) GTEST_SKIP();
  scratch_dir dir;
  std::string o = assemble(dir, "calls", CALLS_S);
  ASSERT_FALSE(o.empty());
  std::string hostile = dir.file("hostile.o");
  kovtest::write_file(hostile, kovtest::read_file(o));
  ASSERT_TRUE(patch_word(hostile, ".rel.text", 4, 400u << 8 | arm_reloc::CALL));
  linkdrv::link l(settings());
  ASSERT_TRUE(l.add(hostile));
  ASSERT_TRUE(l.merge_private_data() && l.place_commons() && l.map_sections());
  // The relocation reader refuses the index before the scan sees it; either way the link fails, reported.
  EXPECT_FALSE(l.scan_relocations());
  EXPECT_TRUE(l.reported("error", "symbol index")) << l.all_diagnostics();
}

// relocate_section checks the index itself, whoever read the relocations: one past the locals names a global entry
// only while it lies inside the input's table of them.
TEST(ArmRelocateSection, SymbolIndexPastTheGlobalsIsRefused) {
  if (!kovtest::tool_exists("llvm-mc")) GTEST_SKIP();
  scratch_dir dir;
  std::string o = assemble(dir, "calls", CALLS_S);
  ASSERT_FALSE(o.empty());
  linkdrv::link l(settings());
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(armlinktest::lay_out(l)) << l.all_diagnostics();
  kov_file* input = l.inputs().front();
  kov_section* text = kov_find_section_by_name(input, ".text");
  elf_reloc_cookie cookie{};
  ASSERT_TRUE(elf_reloc_cookie_init_symbols(&cookie, &l.info(), input));
  std::vector<kov_section*> local_sections(cookie.local_symbol_count, nullptr);
  std::vector<uint8_t> contents(text->size);
  ASSERT_TRUE(kov_read_section_contents(input, text, contents.data(), 0, text->size));
  elf_reloc_record relocs[1] = {{0, uint64_t{cookie.local_symbol_count + 7} << 8 | arm_reloc::CALL, 0}};
  const uint32_t saved = text->reloc_count;
  text->reloc_count = 1;
  EXPECT_EQ(arm_relocate_section(l.output(), &l.info(), input, text, contents.data(), relocs, cookie.local_symbols,
                                 local_sections.data()),
            0);
  text->reloc_count = saved;
  elf_reloc_cookie_release(&cookie, nullptr);
  EXPECT_TRUE(l.reported("error", "bad symbol index: " + std::to_string(cookie.local_symbol_count + 7)))
      << l.all_diagnostics();
}

// Every field is checked against its section: a relocation whose field lies past the end is "out of range" and
// nothing is read or written there; the link goes on with the next one.
TEST(ArmRelocateSection, FieldsPastTheirSectionAreOutOfRange) {
  if (!kovtest::tool_exists("llvm-mc")) GTEST_SKIP();
  scratch_dir dir;
  const std::string source = R"(
    .syntax unified
    .text
    .globl _start
_start:
    .reloc 0, R_ARM_ABS32, target
    .reloc 4, R_ARM_THM_BF16, target
    .reloc 8, R_ARM_TLS_GOTDESC, target
    .word 0, 0, 0, 0
    .data
    .globl target
target:
    .word 1
    .section .tdata, "awT", %progbits
    .word 0
)";
  struct hostile {
    const char* name;
    size_t entry;     // the relocation rewritten (8 bytes each)
    uint32_t offset;  // its new r_offset
  } cases[] = {{"word_past_the_end", 0, 16}, {"word_across_the_end", 0, 14}, {"word_far_away", 0, 0xfffffff0},
               {"second_halfword_past_the_end", 1, 14}};
  for (const hostile& h : cases) {
    SCOPED_TRACE(h.name);
    std::string o = assemble(dir, h.name, source);
    ASSERT_FALSE(o.empty());
    ASSERT_TRUE(patch_word(o, ".rel.text", 8 * h.entry, h.offset));
    linkdrv::link l(settings());
    ASSERT_TRUE(l.add(o));
    EXPECT_TRUE(l.run()) << l.all_diagnostics();
    EXPECT_TRUE(l.reported("dangerous", "out of range")) << l.all_diagnostics();
  }
  // The descriptor word names the instruction that uses it by its distance back: one that points before the
  // section is out of range too.
  std::string o = assemble(dir, "distance", source);
  ASSERT_FALSE(o.empty());
  ASSERT_TRUE(patch_word(o, ".text", 8, 0x7ffffff0));
  linkdrv::link l(armlinktest::settings_for("elf32-littlearm", 0x10000, linkdrv::output_kind::shared));
  ASSERT_TRUE(l.add(o));
  (void)l.run();
  EXPECT_TRUE(l.reported("dangerous", "out of range")) << l.all_diagnostics();
}

// The diagnostics of relocate_section, one object each.
struct diagnostic_case {
  const char* name;
  const char* source;
  bool ok;               // relocate_section succeeds
  const char* kind;      // the driver's kind of the expected report; null: no report
  const char* text;
  linkdrv::output_kind output = linkdrv::output_kind::executable;
};

const diagnostic_case diagnostic_cases[] = {
    {"tls_symbol_in_data_word", R"(
    .text
    .globl _start
_start: bx lr
    .data
    .word tls_var
    .section .tdata, "awT", %progbits
    .globl tls_var
tls_var: .word 1
)",
     true, "error", "R_ARM_ABS32 used with TLS symbol tls_var"},
    {"non_tls_symbol_in_tls_word", R"(
    .text
    .globl _start
_start: bx lr
    .data
    .globl plain
plain: .word 1
    .reloc ., R_ARM_TLS_LE32, plain
    .word 0
)",
     true, "error", "R_ARM_TLS_LE32 used with non-TLS symbol plain"},
    {"descriptor_sequence_on_another_instruction", R"(
    .text
    .globl _start
_start:
    .reloc ., R_ARM_TLS_DESCSEQ, tls_var
    mov r1, r2
    bx lr
    .section .tdata, "awT", %progbits
tls_var: .word 1
)",
     true, "error", "unexpected ARM instruction '0xe1a01002' in TLS trampoline"},
    {"descriptor_word_naming_another_instruction", R"(
    .text
    .globl _start
_start:
    ldr r0, 1f
2:  ldr r1, [r0]
    bx lr
1:  .reloc ., R_ARM_TLS_GOTDESC, tls_var
    .word . - 2b
    .section .tdata, "awT", %progbits
    .globl tls_var
tls_var: .word 1
)",
     true, "error", "unexpected ARM instruction '0xe5901000' referenced by TLS_GOTDESC", linkdrv::output_kind::shared},
    {"undefined_symbol", R"(
    .text
    .globl _start
_start: bl missing
)",
     true, "undefined", "undefined reference to `missing'"},
    {"empty_row_is_unsupported", R"(
    .text
    .globl _start
_start:
    .reloc ., R_ARM_NONE, _start
    .word 0
)",
     true, "dangerous", "unsupported relocation"},
};

class ArmRelocateDiagnostics : public ::testing::TestWithParam<diagnostic_case> {};

TEST_P(ArmRelocateDiagnostics, AsTheLinkReportsThem) {
  if (!kovtest::tool_exists("llvm-mc")) GTEST_SKIP();
  const diagnostic_case& c = GetParam();
  scratch_dir dir;
  std::string o = assemble(dir, "input", c.source);
  ASSERT_FALSE(o.empty());
  // The relocation named R_ARM_NONE stands for type 99, which the table describes with an empty row.
  if (std::string(c.name) == "empty_row_is_unsupported") {
    ASSERT_TRUE(patch_word(o, ".rel.text", 4, 99));
  }
  linkdrv::link l(settings(c.output));
  ASSERT_TRUE(l.add(o));
  EXPECT_EQ(l.run(), c.ok) << l.all_diagnostics();
  if (c.kind != nullptr) {
    EXPECT_TRUE(l.reported(c.kind, c.text)) << l.all_diagnostics();
  } else {
    EXPECT_EQ(l.all_diagnostics(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Arm, ArmRelocateDiagnostics, ::testing::ValuesIn(diagnostic_cases),
                         [](const ::testing::TestParamInfo<diagnostic_case>& i) { return std::string(i.param.name); });

// A type no table describes ends the section with the unrecognised-type report.
TEST(ArmRelocateSection, UndescribedTypeEndsTheSection) {
  if (!kovtest::tool_exists("llvm-mc")) GTEST_SKIP();
  scratch_dir dir;
  std::string o = assemble(dir, "calls", CALLS_S);
  ASSERT_FALSE(o.empty());
  linkdrv::link l(settings());
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(armlinktest::lay_out(l));
  kov_file* input = l.inputs().front();
  kov_section* text = kov_find_section_by_name(input, ".text");
  elf_reloc_record* relocs = elf_link_load_relocs(input, text, nullptr, nullptr, true);
  ASSERT_NE(relocs, nullptr);
  relocs[0].r_info = (relocs[0].r_info & ~uint64_t{0xff}) | 150;
  std::vector<uint8_t> contents(text->size);
  ASSERT_TRUE(kov_read_section_contents(input, text, contents.data(), 0, text->size));
  EXPECT_EQ(arm_relocate_section(l.output(), &l.info(), input, text, contents.data(), relocs, nullptr, nullptr), 0);
  EXPECT_TRUE(l.reported("error", "unrecognized relocation type 0x96")) << l.all_diagnostics();
}

// Only R_ARM_V4BX and R_ARM_NONE may name an undefined local symbol without a report.
TEST(ArmRelocateSection, UndefinedLocalSymbolsAreReportedForRealReferences) {
  if (!kovtest::tool_exists("yaml2obj")) GTEST_SKIP();
  scratch_dir dir;
  const std::string yaml = R"(--- !ELF
FileHeader:
  Class: ELFCLASS32
  Data: ELFDATA2LSB
  Type: ET_REL
  Machine: EM_ARM
  Flags: [ EF_ARM_EABI_VER5 ]
Sections:
  - Name: .text
    Type: SHT_PROGBITS
    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]
    AddressAlign: 4
    Content: "1eff2fe11eff2fe100000000"
  - Name: .rel.text
    Type: SHT_REL
    Link: .symtab
    Info: .text
    Relocations:
      - { Offset: 0, Symbol: lost, Type: R_ARM_V4BX }
      - { Offset: 4, Symbol: lost, Type: R_ARM_NONE }
      - { Offset: 8, Symbol: lost, Type: R_ARM_ABS32 }
Symbols:
  - { Name: lost }
  - { Name: _start, Section: .text, Binding: STB_GLOBAL }
...
)";
  std::string y = dir.file("lost.yaml"), o = dir.file("lost.o");
  kovtest::write_file(y, yaml);
  ASSERT_TRUE(kovtest::run("yaml2obj '" + y + "' -o '" + o + "'"));
  linkdrv::link l(settings());
  ASSERT_TRUE(l.add(o));
  (void)l.run();
  size_t reports = 0;
  for (const linkdrv::diagnostic& d : l.diagnostics) {
    if (d.kind == "undefined" && d.text.find("`lost'") != std::string::npos) ++reports;
  }
  EXPECT_EQ(reports, 1u) << l.all_diagnostics();
}

// ---------------------------------------------------------------------------------------------------------------
// GOT and TLS words of a static executable

constexpr const char* GOT_TLS_S = R"(
    .syntax unified
    .arch armv7-a
    .text
    .globl _start
    .type _start, %function
_start:
    bx lr
    .data
    .p2align 2
    .globl got_word, gd_word, ie_word, ldm_word, ldo_word, le_word
got_word: .word var(GOT_PREL)
gd_word: .word tls_b(tlsgd)
ie_word: .word tls_b(gottpoff)
ldm_word: .word tls_a(tlsldm)
ldo_word: .word tls_b(tlsldo)
le_word: .word tls_b(tpoff)
    .globl var
var: .word 7
    .section .tdata, "awT", %progbits
    .p2align 3
    .globl tls_a, tls_b
tls_a: .word 1
tls_b: .word 2
)";

// The words of the link checked against its own symbols: a GOT word leads to an entry holding the symbol's address,
// the TLS words to the module and offset pair, the thread-pointer offset, or the offsets themselves. A linked TLS
// symbol's value is its offset in the TLS block; the thread pointer points at an 8-byte control block that the
// block follows at its alignment (8 here).
std::string check_got_and_tls(const std::string& path) {
  auto sections = armlinktest::sections_of(path);
  auto at = [&](const char* name) { return symbol_value(path, name); };
  auto entry = [&](const char* word) { return static_cast<uint32_t>(word_at(sections, at(word)) + at(word)); };
  std::string out;
  auto expect = [&](const char* what, uint64_t got, uint64_t want) {
    if (got != want) out += std::string(what) + ": " + std::to_string(got) + " vs " + std::to_string(want) + "\n";
  };
  expect("GOT entry of var", word_at(sections, entry("got_word")), at("var"));
  expect("module of tls_b", word_at(sections, entry("gd_word")), 1);
  expect("offset of tls_b", word_at(sections, entry("gd_word") + 4), at("tls_b"));
  expect("thread-pointer offset of tls_b", word_at(sections, entry("ie_word")), at("tls_b") + 8);
  expect("module of the local-dynamic pair", word_at(sections, entry("ldm_word")), 1);
  expect("local-dynamic offset of tls_b", word_at(sections, at("ldo_word")), at("tls_b"));
  expect("local-exec offset of tls_b", word_at(sections, at("le_word")), at("tls_b") + 8);
  return out;
}

TEST(ArmGotAndTls, StaticExecutableWordsLeadWhereLldsDo) {
  if (!armlinktest::have_tools() || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP();
  scratch_dir dir;
  std::string o = assemble(dir, "gottls", GOT_TLS_S);
  ASSERT_FALSE(o.empty());
  std::string diagnostics;
  std::string ours = armlinktest::driver_link(dir, "gottls.elf", {o}, settings(), &diagnostics);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  EXPECT_EQ(check_got_and_tls(ours), "");
  std::string theirs = armlinktest::lld_twin(dir, "gottls.lld.elf", ours, {o});
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(check_got_and_tls(theirs), "");
  // The words that do not go through the GOT are the same in both.
  auto a = armlinktest::sections_of(ours), b = armlinktest::sections_of(theirs);
  for (const char* word : {"ldo_word", "le_word"}) {
    EXPECT_EQ(word_at(a, symbol_value(ours, word)), word_at(b, symbol_value(theirs, word))) << word;
  }
}

// TLS descriptor sequences in an executable: for a global symbol the call becomes a load of its initial-exec GOT
// entry, for a local one a NOP, and the descriptor word the entry's distance or the thread-pointer offset.
constexpr const char* DESCRIPTORS_S = R"(
    .syntax unified
    .arch armv7-a
    .text
    .globl _start, global_call, local_call, thumb_call, global_word, local_word, thumb_word
    .type _start, %function
_start:
    ldr r0, global_word
global_call:
    blx tls_g(tlscall)
    ldr r0, local_word
local_call:
    blx tls_l(tlscall)
    bx lr
global_word: .word tls_g(tlsdesc) + (. - global_call)
local_word: .word tls_l(tlsdesc) + (. - local_call)
    .thumb
    .type thumb_fn, %function
    .thumb_func
thumb_fn:
    ldr r0, thumb_word
thumb_call:
    blx tls_g(tlscall)
    bx lr
    .p2align 2
thumb_word: .word tls_g(tlsdesc) + (. - thumb_call + 1)
    .section .tdata, "awT", %progbits
    .p2align 3
    .globl tls_g
tls_g: .word 4
tls_l: .word 5
)";

TEST(ArmGotAndTls, DescriptorSequencesRelaxInAnExecutable) {
  if (!kovtest::tool_exists("llvm-mc") || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP();
  scratch_dir dir;
  std::string o = assemble(dir, "descriptors", DESCRIPTORS_S);
  ASSERT_FALSE(o.empty());
  std::string diagnostics;
  std::string out = armlinktest::driver_link(dir, "descriptors.elf", {o}, settings(), &diagnostics);
  ASSERT_FALSE(out.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  auto sections = armlinktest::sections_of(out);
  auto at = [&](const char* name) { return symbol_value(out, name); };
  // TLS symbols read as offsets in the block, which follows the thread pointer's 8-byte control block.
  const uint64_t tcb = 8;
  EXPECT_EQ(word_at(sections, at("global_call")), 0xe79f0000u);  // ldr r0, [pc, r0]
  EXPECT_EQ(word_at(sections, at("local_call")), 0xe1a00000u);   // nop
  // The load at global_call reads pc + 8 + r0: the initial-exec entry of tls_g, which holds its offset.
  uint64_t entry = at("global_call") + 8 + word_at(sections, at("global_word"));
  EXPECT_EQ(word_at(sections, entry), at("tls_g") + tcb);
  EXPECT_EQ(word_at(sections, at("local_word")), at("tls_l") + tcb);
  // Thumb: add r0, pc; ldr r0, [r0] (pc reads 4 ahead).
  uint64_t thumb_call = at("thumb_call") & ~uint64_t{1};
  EXPECT_EQ(word_at(sections, thumb_call), 0x68004478u);
  uint64_t thumb_entry = thumb_call + 4 + word_at(sections, at("thumb_word"));
  EXPECT_EQ(thumb_entry, entry);
}

// The descriptor sequence of the trampoline form rewritten instruction by instruction (global: initial exec).
TEST(ArmGotAndTls, DescriptorTrampolineInstructionsRelax) {
  if (!kovtest::tool_exists("llvm-mc")) GTEST_SKIP();
  scratch_dir dir;
  const std::string source = R"(
    .syntax unified
    .text
    .globl _start
_start:
    .reloc 0, R_ARM_TLS_DESCSEQ, tls_g
    .reloc 4, R_ARM_TLS_DESCSEQ, tls_g
    .reloc 8, R_ARM_TLS_DESCSEQ, tls_g
    .reloc 12, R_ARM_TLS_DESCSEQ, tls_l
    .reloc 16, R_ARM_TLS_DESCSEQ, tls_l
    .reloc 20, R_ARM_TLS_DESCSEQ, tls_l
    add r2, pc, r3
    ldr r1, [r2, #4]
    blx r1
    add r2, pc, r3
    ldr r1, [r2, #4]
    blx r1
    .section .tdata, "awT", %progbits
    .globl tls_g
tls_g: .word 1
tls_l: .word 2
)";
  std::string o = assemble(dir, "sequence", source);
  ASSERT_FALSE(o.empty());
  linkdrv::link l(settings());
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(l.run()) << l.all_diagnostics();
  const std::vector<uint8_t>* text = l.relocated(kov_find_section_by_name(l.inputs().front(), ".text"));
  ASSERT_NE(text, nullptr);
  auto word = [&](size_t k) {
    const uint8_t* p = &(*text)[4 * k];
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  };
  const uint32_t expected[] = {0xe08f2003, 0xe5921000, 0xe1a00001, 0xe1a02003, 0xe1a00000, 0xe1a00000};
  for (size_t k = 0; k < std::size(expected); ++k) {
    EXPECT_EQ(word(k), expected[k]) << k;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Relocatable links and discarded targets

TEST(ArmRelocateSection, RelocatableLinkMovesSectionSymbolAddends) {
  if (!kovtest::tool_exists("llvm-mc")) GTEST_SKIP();
  scratch_dir dir;
  std::string first = assemble(dir, "first", "    .text\n    .globl _start\n_start:\n    .space 0x100\n");
  std::string second = assemble(dir, "second", R"(
    .syntax unified
    .thumb
    .text
    .reloc 0, R_ARM_THM_CALL, .text
    .reloc 4, R_ARM_ABS32, .text
    bl .
    .word 8
)");
  ASSERT_FALSE(first.empty() || second.empty());
  linkdrv::link l(settings(linkdrv::output_kind::relocatable));
  ASSERT_TRUE(l.add(first) && l.add(second));
  ASSERT_TRUE(l.run()) << l.all_diagnostics();
  const std::vector<uint8_t>* text = l.relocated(kov_find_section_by_name(l.inputs()[1], ".text"));
  ASSERT_NE(text, nullptr);
  // The BL's offset and the word grew by the section's place in the output (0x100).
  const std::vector<uint8_t>& t = *text;
  const uint32_t upper = t[0] | t[1] << 8, lower = t[2] | t[3] << 8;
  const int64_t offset = ((upper & 0x7ff) << 12 | (lower & 0x7ff) << 1);
  EXPECT_EQ(offset, 0x100 - 4 + 0) << std::hex << upper << " " << lower;
  EXPECT_EQ(uint32_t{t[4]} | uint32_t{t[5]} << 8, 0x108u);
}

TEST(ArmRelocateSection, ReferencesIntoDroppedSectionsAreCleared) {
  if (!kovtest::tool_exists("llvm-mc")) GTEST_SKIP();
  scratch_dir dir;
  std::string o = assemble(dir, "dropped", R"(
    .text
    .globl _start
_start: bx lr
    .section .dropped, "aw", %progbits
gone: .word 1
    .data
    .word gone + 4
)");
  ASSERT_FALSE(o.empty());
  linkdrv::settings s = settings();
  s.discard.push_back(".dropped");  // as a linker script's /DISCARD/
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(l.run()) << l.all_diagnostics();
  const std::vector<uint8_t>* data = l.relocated(kov_find_section_by_name(l.inputs().front(), ".data"));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ((*data)[0] | (*data)[1] << 8 | (*data)[2] << 16 | (*data)[3] << 24, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Damaged attribute sections

TEST(ArmHostile, DamagedAttributeSectionsAreReadSafely) {
  if (!kovtest::tool_exists("llvm-mc") || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP();
  scratch_dir dir;
  const std::string source = R"(
    .eabi_attribute 6, 10
    .eabi_attribute 5, "cortex-a8"
    .eabi_attribute 10, 3
    .text
    .globl _start
_start: bx lr
)";
  std::string good = assemble(dir, "good", source);
  ASSERT_FALSE(good.empty());
  size_t offset = 0, size = 0;
  ASSERT_TRUE(section_extent(good, ".ARM.attributes", &offset, &size));
  struct damage {
    const char* name;
    size_t at;
    uint32_t value;
    bool section_size;  // the value is the section header's new size
  } damages[] = {{"subsection_longer_than_section", 1, 0xffff, false},
                 {"file_attributes_longer_than_subsection", 11, 0x7fffffff, false},
                 {"section_cut_in_a_string", 0, static_cast<uint32_t>(size - 4), true},
                 {"section_cut_after_the_vendor", 0, 9, true}};
  for (const damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::string o = dir.file(std::string(d.name) + ".o");
    std::vector<uint8_t> bytes = kovtest::read_file(good);
    if (d.section_size) {
      // The section header's sh_size: find the header by its offset field.
      size_t shoff = bytes[32] | bytes[33] << 8 | bytes[34] << 16 | bytes[35] << 24;
      size_t count = bytes[48] | bytes[49] << 8;
      for (size_t i = 0; i < count; ++i) {
        size_t h = shoff + 40 * i;
        size_t off = bytes[h + 16] | bytes[h + 17] << 8 | bytes[h + 18] << 16 | bytes[h + 19] << 24;
        if (off == offset)
          for (int k = 0; k < 4; ++k) bytes[h + 20 + k] = static_cast<uint8_t>(d.value >> (8 * k));
      }
    } else {
      for (int k = 0; k < 4; ++k) bytes[offset + d.at + k] = static_cast<uint8_t>(d.value >> (8 * k));
    }
    kovtest::write_file(o, bytes);
    linkdrv::link l(settings());
    if (!l.add(o)) continue;  // refused when read: a reported failure
    (void)l.merge_private_data();
    (void)l.run();
    EXPECT_FALSE(l.reported("error", "internal error")) << l.all_diagnostics();
  }
}


// An FDPIC executable turns only whole absolute words into fixups: any other relocation of a local symbol that
// would have to become dynamic is a reported failure of the scan, not the end of the process.
TEST(ArmScan, FdpicLocalRelocationThatCannotBecomeAFixupFails) {
  if (!kovtest::tool_exists("llvm-mc")) GTEST_SKIP();
  scratch_dir dir;
  std::string o = assemble(dir, "fdpic", R"(
    .text
    .globl _start
_start:
    movw r0, #:lower16:local_data
    .data
local_data: .word 1
)");
  ASSERT_FALSE(o.empty());
  linkdrv::link l(armlinktest::settings_for("elf32-littlearm-fdpic", 0x10000));
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(l.merge_private_data() && l.place_commons() && l.map_sections());
  EXPECT_FALSE(l.scan_relocations());
  EXPECT_TRUE(l.reported("error", "FDPIC does not yet support R_ARM_MOVW_ABS_NC relocation to become dynamic for "
                                  "executable"))
      << l.all_diagnostics();
}

// Stub names are built at the length they need: long symbol names, the widest addends and indices.
TEST(ArmStubs, NamesHoldTheWidestValues) {
  if (!kovtest::tool_exists("llvm-mc")) GTEST_SKIP();
  scratch_dir dir;
  const std::string long_name(300, 'f');
  std::string o = assemble(dir, "long", "    .text\n    .globl _start\n_start: bl " + long_name + "\n    .globl " +
                                            long_name + "\n" + long_name + ": bx lr\n");
  ASSERT_FALSE(o.empty());
  linkdrv::link l(settings());
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(armlinktest::lay_out(l)) << l.all_diagnostics();
  kov_section* text = kov_find_section_by_name(l.inputs().front(), ".text");
  elf32_arm_link_table* table = elf32_arm_link_table_of(&l.info());
  ASSERT_NE(table, nullptr);
  // The layout's own groups stay aside while the test's stand in for them.
  std::vector<arm_stub_group> groups(text->id + 1, arm_stub_group{text, nullptr});
  arm_stub_group* laid_out = table->stub_groups;
  const uint32_t laid_out_top = table->top_section_id;
  table->stub_groups = groups.data();
  table->top_section_id = text->id;
  auto* entry = reinterpret_cast<elf32_arm_link_entry*>(l.symbol(long_name.c_str()));
  ASSERT_NE(entry, nullptr);
  elf_reloc_record global{0, uint64_t{5} << 8 | arm_reloc::CALL, -1};
  char* name = arm_build_stub_name(text, text, entry, &global, ARM_STUB_LDR_PC_ABS, table);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%08x_", text->id);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::string(name), expected + long_name + "+ffffffff_1");
  std::free(name);
  elf_reloc_record local{0, uint64_t{0xffffff} << 8 | arm_reloc::CALL, 0x7fffffff};
  name = arm_build_stub_name(text, text, nullptr, &local, ARM_STUB_LDR_PC_ABS, table);
  ASSERT_NE(name, nullptr);
  std::snprintf(expected, sizeof expected, "%08x_%x:ffffff+7fffffff_1", text->id, text->id);
  EXPECT_EQ(std::string(name), expected);
  std::free(name);
  table->stub_groups = laid_out;
  table->top_section_id = laid_out_top;
  // The glue a branch to a Thumb function would need is named in full in the report.
  const char* error_text = nullptr;
  EXPECT_EQ(arm_create_thumb_glue(&l.info(), long_name.c_str(), l.inputs().front(), l.output(), text, 0, nullptr,
                                  &error_text),
            nullptr);
  ASSERT_NE(error_text, nullptr);
  EXPECT_EQ(std::string(error_text),
            "unable to find ARM glue '__" + long_name + "_from_arm' for '" + long_name + "'");
}


// In a shared object a data word becomes a dynamic relocation: R_ARM_RELATIVE for a symbol of the output (the
// word also relocated in place, as REL relocations keep their addend there), R_ARM_ABS32 against the dynamic
// symbol of one defined elsewhere; a PC-relative word against such a symbol cannot be made.
TEST(ArmDynamicWords, SharedObjectDataWordsBecomeDynamicRelocations) {
  if (!kovtest::tool_exists("llvm-mc")) GTEST_SKIP();
  scratch_dir dir;
  std::string o = assemble(dir, "words", R"(
    .text
    .globl start
start: bx lr
    .data
local_data: .word 1
    .word local_data + 4
    .word ext
)");
  ASSERT_FALSE(o.empty());
  linkdrv::link l(settings(linkdrv::output_kind::shared));
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(l.run()) << l.all_diagnostics();
  kov_file* input = l.inputs().front();
  kov_section* data = kov_find_section_by_name(input, ".data");
  kov_section* relocs = elf_section_data(data)->dynamic_reloc_section;
  ASSERT_NE(relocs, nullptr);
  ASSERT_EQ(relocs->reloc_count, 2u);
  const uint64_t data_address = data->output_section->vma + data->output_offset;
  auto word = [](const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; };
  EXPECT_EQ(word(relocs->contents), data_address + 4);
  EXPECT_EQ(word(relocs->contents + 4), arm_reloc::RELATIVE);
  EXPECT_EQ(word(relocs->contents + 8), data_address + 8);
  auto* ext = reinterpret_cast<elf_link_entry*>(l.symbol("ext"));
  ASSERT_NE(ext, nullptr);
  EXPECT_GT(ext->dynamic_index, 0);
  EXPECT_EQ(word(relocs->contents + 12), static_cast<uint32_t>(ext->dynamic_index) << 8 | arm_reloc::ABS32);
  // The RELATIVE word holds the address, the other its addend alone.
  const std::vector<uint8_t>* contents = l.relocated(data);
  ASSERT_NE(contents, nullptr);
  EXPECT_EQ(word(contents->data() + 4), data_address + 4);
  EXPECT_EQ(word(contents->data() + 8), 0u);

  std::string pc_relative = assemble(dir, "pcrel", "    .data\n    .word ext - .\n");
  ASSERT_FALSE(pc_relative.empty());
  linkdrv::link m(settings(linkdrv::output_kind::shared));
  ASSERT_TRUE(m.add(pc_relative));
  (void)m.run();
  EXPECT_TRUE(m.reported("error", "relocation R_ARM_REL32 against external or undefined symbol `ext' can not be used "
                                  "when making a shared object; recompile with -fPIC"))
      << m.all_diagnostics();
}

// The long-PLT switch holds for tables made after it; a table made before keeps its 12-byte entries. (The switch
// is for the process: this test sets it last.)
TEST(ArmLinkTable, LongPltSwitchHoldsForLaterTables) {
  linkdrv::link before(settings());
  ASSERT_TRUE(before.ok());
  elf32_arm_link_table* a = elf32_arm_link_table_of(&before.info());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->plt0_size, 20u);
  EXPECT_EQ(a->plt_slot_size, 12u);
  arm_select_long_plt();
  linkdrv::link after(settings());
  elf32_arm_link_table* b = elf32_arm_link_table_of(&after.info());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->plt_slot_size, 16u);
  EXPECT_EQ(a->plt_slot_size, 12u);
  // The variants: NaCl's entries, VxWorks's RELA relocations, FDPIC's conventions.
  linkdrv::link nacl(armlinktest::settings_for("elf32-littlearm-nacl", 0x10000));
  linkdrv::link vxworks(armlinktest::settings_for("elf32-littlearm-vxworks", 0x10000));
  linkdrv::link fdpic(armlinktest::settings_for("elf32-littlearm-fdpic", 0x10000));
  ASSERT_TRUE(nacl.ok() && vxworks.ok() && fdpic.ok());
  EXPECT_EQ(elf32_arm_link_table_of(&nacl.info())->plt0_size, 64u);
  EXPECT_EQ(elf32_arm_link_table_of(&nacl.info())->plt_slot_size, 16u);
  EXPECT_FALSE(elf32_arm_link_table_of(&vxworks.info())->uses_rel);
  EXPECT_EQ(elf32_arm_link_table_of(&fdpic.info())->fdpic, 1);
}

// Long PLT entries, once the switch is set (this test sets it too, so that it holds when the test runs alone): four
// instructions that reach a GOT-PLT slot anywhere in the 32-bit space, which the relocation checker follows from
// each call, and "@plt" symbols found by the 16-byte layout.
TEST(ArmLinkTable, LongPltEntriesReachTheirSlots) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  arm_select_long_plt();
  scratch_dir dir;
  const std::string calls = armlinktest::assemble(dir, "calls", R"(
    .text
    .globl f
    .type f, %function
f:  bl ext1
    bl ext2
    bx lr
)", "armv7a-none-eabi");
  ASSERT_FALSE(calls.empty());
  std::string diagnostics;
  const std::string lib = armlinktest::driver_link(
      dir, "liblong.so", {calls}, armlinktest::settings_for("elf32-littlearm", 0x10000, linkdrv::output_kind::shared),
      &diagnostics);
  ASSERT_FALSE(lib.empty()) << diagnostics;
  auto sections = armlinktest::sections_of(lib);
  const armlinktest::placed_section& plt = sections[".plt"];
  const armlinktest::placed_section& gotplt = sections[".got.plt"];
  ASSERT_EQ(plt.bytes.size(), 20u + 2 * 16);
  auto word = [&](uint64_t at) {
    const uint8_t* p = plt.bytes.data() + at;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  };
  for (uint64_t k = 0; k < 2; ++k) {
    const uint64_t at = 20 + 16 * k;
    const uint32_t i0 = word(at), i1 = word(at + 4), i2 = word(at + 8), i3 = word(at + 12);
    ASSERT_EQ(i0 & 0xfffffff0, 0xe28fc200u);
    ASSERT_EQ(i1 & 0xffffff00, 0xe28cc600u);
    ASSERT_EQ(i2 & 0xffffff00, 0xe28cca00u);
    ASSERT_EQ(i3 & 0xfffff000, 0xe5bcf000u);
    const uint64_t slot = (plt.vma + at + 8 + (uint64_t{i0 & 0xf} << 28) + ((i1 & 0xff) << 20) + ((i2 & 0xff) << 12) +
                           (i3 & 0xfff)) &
                          0xffffffff;
    EXPECT_EQ(slot, gotplt.vma + 12 + 4 * k);
  }
  std::set<uint64_t> values;
  for (const std::string& symbol : armlinktest::plt_symbols(lib, nullptr))
    values.insert(std::stoull(symbol.substr(symbol.find(' ') + 1)));
  EXPECT_EQ(values, (std::set<uint64_t>{20, 36}));
}

}  // namespace
