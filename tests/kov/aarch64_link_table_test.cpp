// Tests of the AArch64 link table through the test driver: the relocation scan's records and refusals, TLS
// relaxation of whole sequences and of broken ones, erratum scans over odd mapping symbols, and veneers out of reach.
#include "kov/elf64-aarch64.h"
#include "kov/elfxx-aarch64.h"
#include "tests/kov/aarch64-link-test-util.h"
#include "tests/kov/elflink-test-util.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

bool have_tools() { return kovtest::tool_exists("llvm-mc") && kovtest::tool_exists("llvm-readelf"); }

using aarch64linktest::assemble;

// Rewrites the symbol index of the first relocation of .rela.text, as a hostile object would have it.
bool set_first_reloc_symbol(const std::string& path, uint32_t index) {
  std::istringstream in(kovtest::run_output("llvm-readelf -S --wide '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    if (line.find(".rela.text") == std::string::npos) continue;
    std::istringstream words(line.substr(line.find(".rela.text")));
    std::string name, type, address, offset;
    words >> name >> type >> address >> offset;
    std::vector<uint8_t> bytes = kovtest::read_file(path);
    size_t at = std::stoul(offset, nullptr, 16) + 8 + 4;  // r_info's high word: the symbol index
    if (at + 4 > bytes.size()) return false;
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(index >> (8 * k));
    kovtest::write_file(path, bytes);
    return true;
  }
  return false;
}

linkdrv::settings settings_for(linkdrv::output_kind kind) {
  linkdrv::settings s;
  s.vector = "elf64-littleaarch64";
  s.kind = kind;
  s.base_address = 0x80000;
  return s;
}

uint32_t word_at(const std::vector<uint8_t>& bytes, size_t at) { return aarch64_read_insn(&bytes[at]); }

const kov_section* text_of(const linkdrv::link& l) {
  for (kov_section* s = l.inputs().front()->first_section; s != nullptr; s = s->next)
    if (std::string(s->name) == ".text") return s;
  return nullptr;
}

TEST(Aarch64Scan, SymbolIndexPastTheTableIsRefused) {
  if (!have_tools()) GTEST_SKIP();
  scratch_dir dir;
  std::string o = assemble(dir, "bad", ".text\n.globl _start\n_start: bl target\n.globl target\ntarget: ret\n");
  ASSERT_FALSE(o.empty());
  {
    std::string hostile = dir.file("hostile.o");
    kovtest::write_file(hostile, kovtest::read_file(o));
    ASSERT_TRUE(set_first_reloc_symbol(hostile, 400));
    linkdrv::link l(settings_for(linkdrv::output_kind::executable));
    ASSERT_TRUE(l.add(hostile));
    ASSERT_TRUE(l.place_commons() && l.map_sections());
    EXPECT_FALSE(l.scan_relocations());
  }
  // relocate_section checks the index itself, whoever read the relocations: one past the locals names a global
  // entry only while it lies inside the input's table of them.
  linkdrv::link l(settings_for(linkdrv::output_kind::executable));
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(aarch64linktest::lay_out(l));
  kov_section* text = const_cast<kov_section*>(text_of(l));
  std::vector<uint8_t> contents(text->size);
  elf_reloc_record record{0, uint64_t{400} << 32 | 283, 0};  // R_AARCH64_CALL26 against symbol 400
  EXPECT_EQ(aarch64linktest::relocate_with(l, text, contents.data(), &record), 0);
  EXPECT_TRUE(l.reported("error", "bad symbol index: 400")) << l.all_diagnostics();
}

struct refusal_case {
  const char* name;
  linkdrv::output_kind kind;
  const char* source;
  const char* message;
};

const refusal_case refusals[] = {
    {"abs32_local_in_shared", linkdrv::output_kind::shared, ".text\nf: ret\n.data\n.word f\n",
     "relocation R_AARCH64_ABS32 against `a local symbol' can not be used when making a shared object"},
    {"movw_g3_in_pie", linkdrv::output_kind::pie, ".text\n.globl g\ng: movz x0, #:abs_g3:g\nret\n",
     "relocation R_AARCH64_MOVW_UABS_G3 against `g' can not be used when making a shared object; recompile with "
     "-fPIC"},
};

class Aarch64ScanRefusal : public ::testing::TestWithParam<refusal_case> {};

TEST_P(Aarch64ScanRefusal, FailsWithTheMessage) {
  if (!have_tools()) GTEST_SKIP();
  scratch_dir dir;
  std::string o = assemble(dir, "in", GetParam().source);
  ASSERT_FALSE(o.empty());
  linkdrv::link l(settings_for(GetParam().kind));
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(l.place_commons() && l.map_sections());
  EXPECT_FALSE(l.scan_relocations());
  EXPECT_TRUE(l.reported("error", GetParam().message)) << l.all_diagnostics();
}

INSTANTIATE_TEST_SUITE_P(Aarch64, Aarch64ScanRefusal, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<refusal_case>& i) { return std::string(i.param.name); });

TEST(Aarch64Scan, InitialExecAndDescriptorAccessesKeepInitialExecOnly) {
  if (!have_tools()) GTEST_SKIP();
  scratch_dir dir;
  std::string o = assemble(dir, "tls", R"(
    .text
    .globl f
f:  adrp x0, :gottprel:v
    ldr x0, [x0, :gottprel_lo12:v]
    adrp x0, :tlsdesc:v
    ldr x1, [x0, :tlsdesc_lo12:v]
    add x0, x0, :tlsdesc_lo12:v
    .tlsdesccall v
    blr x1
    ret
)");
  ASSERT_FALSE(o.empty());
  linkdrv::link l(settings_for(linkdrv::output_kind::shared));
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(l.place_commons() && l.map_sections() && l.scan_relocations()) << l.all_diagnostics();
  auto* v = reinterpret_cast<elf_aarch64_link_entry*>(l.symbol("v"));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->got_kind, AARCH64_GOT_TLS_IE);
}

// The traditional general-dynamic sequence in an executable, against a local TLS variable, becomes local exec.
TEST(Aarch64TlsRelaxation, GeneralDynamicBecomesLocalExec) {
  if (!have_tools()) GTEST_SKIP();
  scratch_dir dir;
  std::string o = assemble(dir, "gd", R"(
    .text
    .globl _start
_start:
    .reloc ., R_AARCH64_TLSGD_ADR_PAGE21, v
    adrp x0, 0
    .reloc ., R_AARCH64_TLSGD_ADD_LO12_NC, v
    add x0, x0, #0
    .reloc ., R_AARCH64_CALL26, __tls_get_addr
    bl 0
    nop
    ret
    .globl __tls_get_addr
__tls_get_addr: ret
    .section .tdata, "awT", %progbits
    .p2align 4
    .zero 0x20
v:  .quad 5
)");
  ASSERT_FALSE(o.empty());
  linkdrv::link l(settings_for(linkdrv::output_kind::executable));
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(aarch64linktest::lay_out(l));
  ASSERT_TRUE(l.relocate()) << l.all_diagnostics();
  const std::vector<uint8_t>* text = l.relocated(text_of(l));
  ASSERT_NE(text, nullptr);
  // The offset from the thread pointer: 16 bytes of control block, then 0x20 into the block.
  EXPECT_EQ(word_at(*text, 0), 0xd2a00000u);              // movz x0, #0, lsl #16
  EXPECT_EQ(word_at(*text, 4), 0xf2800000u | 0x30 << 5);  // movk x0, #0x30
  EXPECT_EQ(word_at(*text, 8), 0xd53bd041u);              // mrs x1, tpidr_el0
  EXPECT_EQ(word_at(*text, 12), 0x8b000020u);             // add x0, x1, x0
  EXPECT_EQ(l.all_diagnostics(), "");
}

// A general-dynamic sequence cut short by the section's end (no call after the ADD) is left as it was: nothing is
// written past the section, and the link fails, since its GOT was sized for the relaxed model.
TEST(Aarch64TlsRelaxation, BrokenSequenceIsLeftUnrelaxed) {
  if (!have_tools()) GTEST_SKIP();
  scratch_dir dir;
  std::string o = assemble(dir, "cut", R"(
    .text
    .globl _start
_start:
    ret
    .reloc ., R_AARCH64_TLSGD_ADR_PAGE21, v
    adrp x0, 0
    .reloc ., R_AARCH64_TLSGD_ADD_LO12_NC, v
    add x0, x0, #0
    .section .tdata, "awT", %progbits
v:  .quad 5
)");
  ASSERT_FALSE(o.empty());
  linkdrv::link l(settings_for(linkdrv::output_kind::executable));
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(aarch64linktest::lay_out(l));
  EXPECT_FALSE(l.relocate());
  const std::vector<uint8_t>* text = l.relocated(text_of(l));
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->size(), 12u);
  EXPECT_EQ(word_at(*text, 4), 0xd2a00000u);  // the ADRP on its own becomes the MOVZ of local exec
  EXPECT_EQ(word_at(*text, 8), 0x91000000u);  // the ADD, with no call after it, is not rewritten
  EXPECT_TRUE(l.reported("error", "cannot relax R_AARCH64_TLSGD_ADD_LO12_NC against `v'")) << l.all_diagnostics();
}

// An erratum scan over a section whose first mapping symbol is not at its start reads nothing past its end.
TEST(Aarch64Errata, LastSpanEndsAtTheSectionEnd) {
  if (!have_tools()) GTEST_SKIP();
  scratch_dir dir;
  std::string o = assemble(dir, "span", R"(
    .text
    .globl _start
_start:
    .rept 1022
    nop
    .endr
    adrp x0, _start
    ldr x1, [x1]
    ldr x2, [x0, #8]
)");
  ASSERT_FALSE(o.empty());
  // The test runs the sizing itself, on maps of its own.
  linkdrv::settings s = settings_for(linkdrv::output_kind::executable);
  s.stub_steps = false;
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(o));
  elf64_aarch64_set_options(l.output(), &l.info(), 0, 0, 0, 1, AARCH64_843419_ADRP, 0, 0);
  elf_link_table_of(&l.info())->dynamic_object = l.inputs().front();
  ASSERT_TRUE(aarch64linktest::lay_out(l));
  // One code span that starts 8 bytes in: counted from its own address it would run 8 bytes past the section.
  kov_section* text = const_cast<kov_section*>(text_of(l));
  l.inputs().front()->id = 0x123456;  // wider than the key's four digits
  auto* data = static_cast<elf_aarch64_section_data*>(text->format_data);
  ASSERT_GE(data->map_capacity, 1u);
  data->map[0] = {8, 'x'};
  data->map_count = 1;
  ASSERT_EQ(elf64_aarch64_setup_section_lists(l.output(), &l.info()), 1);
  elf64_aarch64_next_input_section(&l.info(), text);
  ASSERT_TRUE(elf64_aarch64_size_stubs(l.output(), l.inputs().front(), &l.info(), 1, nullptr, nullptr));
  elf_aarch64_link_table* table = elf_aarch64_link_table_of(&l.info());
  ASSERT_EQ(table->stub_table.count, 1u);
  // The key names the file and section ids at full width, whatever their size.
  kov_hash_entry* only = nullptr;
  kov_hash_walk(
      &table->stub_table,
      [](kov_hash_entry* e, void* found) {
        *static_cast<kov_hash_entry**>(found) = e;
        return true;
      },
      &only);
  ASSERT_NE(only, nullptr);
  char expected[64];
  std::snprintf(expected, sizeof expected, "e843419@%04x_%08x_1000", l.inputs().front()->id, text->id);
  EXPECT_STREQ(only->key, expected);
}

// A site whose veneer lies beyond branch reach is not patched: the link fails with the message.
TEST(Aarch64Errata, VeneerOutOfReachFailsTheLink) {
  if (!have_tools()) GTEST_SKIP();
  scratch_dir dir;
  std::string o = assemble(dir, "far", ".text\n.globl _start\n_start: ldr x1, [x2]\nmadd x0, x3, x4, x5\nret\n");
  ASSERT_FALSE(o.empty());
  // The test places a veneer of its own, with no sizing of the layout's.
  linkdrv::settings s = settings_for(linkdrv::output_kind::executable);
  s.stub_steps = false;
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(o));
  elf64_aarch64_set_options(l.output(), &l.info(), 0, 0, 0, 1, AARCH64_843419_NONE, 0, 0);
  ASSERT_TRUE(aarch64linktest::lay_out(l));
  kov_section* text = const_cast<kov_section*>(text_of(l));
  elf_aarch64_link_table* table = elf_aarch64_link_table_of(&l.info());
  // A veneer section placed 256 MiB away.
  kov_section* far_out = kov_add_new_section_flags(l.output(), ".far.veneers", KOV_SEC_ALLOC | KOV_SEC_CODE);
  kov_section* veneers = kov_add_section_anyhow_flags(l.inputs().front(), ".text.stub", KOV_SEC_ALLOC | KOV_SEC_CODE);
  ASSERT_NE(far_out, nullptr);
  ASSERT_NE(veneers, nullptr);
  far_out->vma = text->output_section->vma + 0x10000000;
  veneers->output_section = far_out;
  auto* stub = reinterpret_cast<aarch64_stub_entry*>(kov_hash_find(&table->stub_table, "veneer", true, true));
  ASSERT_NE(stub, nullptr);
  stub->kind = AARCH64_STUB_ERRATUM_835769;
  stub->dest_section = text;
  stub->dest_value = 4;
  stub->stub_section = veneers;
  std::vector<uint8_t> contents(text->size);
  ASSERT_TRUE(kov_read_section_contents(text->owner, text, contents.data(), 0, text->size));
  const std::vector<uint8_t> before = contents;
  EXPECT_FALSE(elf64_aarch64_write_section(l.output(), &l.info(), text, contents.data()));
  EXPECT_TRUE(elf64_aarch64_erratum_patch_failed(&l.info()));
  EXPECT_EQ(contents, before);
  EXPECT_TRUE(l.reported("error", "erratum 835769 stub out of range (input file too large)")) << l.all_diagnostics();
  // The link as a whole fails: the output's final link answers false once a patch could not be made.
  EXPECT_FALSE(l.output()->target->final_link(l.output(), &l.info()));
}

// Writing a section patches the erratum sites of that section only, with the stubs the table holds when it is
// written: a stub added after other sections were written is found too.
TEST(Aarch64Errata, EachSectionPatchesOnlyItsOwnSites) {
  if (!have_tools()) GTEST_SKIP();
  scratch_dir dir;
  std::string o = assemble(dir, "two", R"(
    .text
    .globl _start
_start:
    ldr x1, [x2]
    madd x0, x3, x4, x5
    ret
    .section .text.other, "ax", %progbits
other:
    ldr x1, [x2]
    madd x0, x3, x4, x5
    ldr x6, [x7]
    madd x8, x3, x4, x5
    ret
)");
  ASSERT_FALSE(o.empty());
  // The test places veneers of its own, with no sizing of the layout's.
  linkdrv::settings s = settings_for(linkdrv::output_kind::executable);
  s.stub_steps = false;
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(o));
  elf64_aarch64_set_options(l.output(), &l.info(), 0, 0, 0, 1, AARCH64_843419_NONE, 0, 0);
  ASSERT_TRUE(aarch64linktest::lay_out(l));
  kov_file* input = l.inputs().front();
  kov_section* text = const_cast<kov_section*>(text_of(l));
  kov_section* other = kov_find_section_by_name(input, ".text.other");
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->output_section, text->output_section);
  // The veneers, in the same output section 0x1000 bytes after its start.
  kov_section* veneers = kov_add_section_anyhow_flags(input, ".text.stub", KOV_SEC_ALLOC | KOV_SEC_CODE);
  ASSERT_NE(veneers, nullptr);
  veneers->output_section = text->output_section;
  veneers->output_offset = 0x1000;
  elf_aarch64_link_table* table = elf_aarch64_link_table_of(&l.info());
  auto add_stub = [&](const char* name, kov_section* site_section, uint64_t site, uint64_t position) {
    auto* stub = reinterpret_cast<aarch64_stub_entry*>(kov_hash_find(&table->stub_table, name, true, true));
    ASSERT_NE(stub, nullptr);
    stub->kind = AARCH64_STUB_ERRATUM_835769;
    stub->dest_section = site_section;
    stub->dest_value = site;
    stub->stub_section = veneers;
    stub->stub_position = position;
  };
  auto written = [&](kov_section* s) {
    std::vector<uint8_t> contents(s->size);
    EXPECT_TRUE(kov_read_section_contents(s->owner, s, contents.data(), 0, s->size));
    EXPECT_FALSE(elf64_aarch64_write_section(l.output(), &l.info(), s, contents.data()));
    return contents;
  };
  auto branch = [&](kov_section* s, uint64_t site, uint64_t position) {
    const uint64_t from = s->output_section->vma + s->output_offset + site;
    const uint64_t to = veneers->output_section->vma + veneers->output_offset + position;
    return 0x14000000u | static_cast<uint32_t>(((to - from) >> 2) & 0x3ffffff);
  };
  constexpr uint32_t MADD = 0x9b041460;  // madd x0, x3, x4, x5
  add_stub("text-site", text, 4, 0);
  std::vector<uint8_t> t = written(text);
  std::vector<uint8_t> u = written(other);
  EXPECT_EQ(word_at(t, 4), branch(text, 4, 0));
  EXPECT_EQ(word_at(u, 4), MADD);
  EXPECT_EQ(word_at(u, 12), 0x9b041468u);
  // Two more stubs, for the other section, after both were written once.
  add_stub("other-second", other, 12, 16);
  add_stub("other-first", other, 4, 8);
  u = written(other);
  EXPECT_EQ(word_at(u, 4), branch(other, 4, 8));
  EXPECT_EQ(word_at(u, 12), branch(other, 12, 16));
  t = written(text);
  EXPECT_EQ(word_at(t, 4), branch(text, 4, 0));
  EXPECT_EQ(word_at(t, 0), 0xf9400041u);  // the load before the site stays
  EXPECT_FALSE(elf64_aarch64_erratum_patch_failed(&l.info()));
  EXPECT_EQ(l.all_diagnostics(), "");
}

}  // namespace

namespace {

// The ILP32 copy of the back end: its own relocation numbers, 32-bit pointers and a 4-byte GOT.
TEST(Aarch64Ilp32, RelocatesWithItsOwnTypesAndWordSize) {
  if (!have_tools()) GTEST_SKIP();
  scratch_dir dir;
  // LLVM 14 compiles no ILP32 code, so the object is made by yaml2obj: the words of
  //   _start: bl f; adrp x0, d; add x0, x0, :lo12:d; ldr w1, [x0, :lo12:d]; adrp x2, :got:d;
  //           ldr w2, [x2, :got_lo12:d]; f: ret      and in .data   d: .word d
  // with their ILP32 relocations (ADR_PREL_PG_HI21 11, ADD_ABS_LO12_NC 12, LDST32_ABS_LO12_NC 15, ADR_GOT_PAGE 26,
  // LD32_GOT_LO12_NC 27, ABS32 1), as an assembler writes them.
  std::string yaml = dir.file("ilp32.yaml"), o = dir.file("ilp32.o");
  kovtest::write_file(yaml, R"(--- !ELF
FileHeader:
  Class: ELFCLASS32
  Data: ELFDATA2LSB
  Type: ET_REL
  Machine: EM_AARCH64
Sections:
  - Name: .text
    Type: SHT_PROGBITS
    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]
    AddressAlign: 4
    Content: '060000940000009000000091010040b902000090420040b9c0035fd6'
  - Name: .data
    Type: SHT_PROGBITS
    Flags: [ SHF_ALLOC, SHF_WRITE ]
    AddressAlign: 4
    Content: '00000000'
  - Name: .rela.text
    Type: SHT_RELA
    Info: .text
    Relocations:
      - { Offset: 0x4, Symbol: .data, Type: 0xb }
      - { Offset: 0x8, Symbol: .data, Type: 0xc }
      - { Offset: 0xc, Symbol: .data, Type: 0xf }
      - { Offset: 0x10, Symbol: .data, Type: 0x1a }
      - { Offset: 0x14, Symbol: .data, Type: 0x1b }
  - Name: .rela.data
    Type: SHT_RELA
    Info: .data
    Relocations:
      - { Offset: 0x0, Symbol: .data, Type: 0x1 }
Symbols:
  - { Name: '$x.0', Section: .text }
  - { Name: f, Section: .text, Value: 0x18 }
  - { Name: d, Section: .data }
  - { Name: .data, Type: STT_SECTION, Section: .data }
  - { Name: '$d.1', Section: .data }
  - { Name: _start, Section: .text, Binding: STB_GLOBAL }
)");
  ASSERT_TRUE(kovtest::run("yaml2obj '" + yaml + "' -o '" + o + "'"));
  ASSERT_FALSE(o.empty());
  linkdrv::settings s = settings_for(linkdrv::output_kind::executable);
  s.vector = "elf32-littleaarch64";
  linkdrv::link l(s);
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(aarch64linktest::lay_out(l)) << l.all_diagnostics();
  ASSERT_TRUE(l.relocate()) << l.all_diagnostics();
  kov_file* input = l.inputs().front();
  const kov_section* text = text_of(l);
  const kov_section* data = nullptr;
  for (kov_section* sec = input->first_section; sec != nullptr; sec = sec->next)
    if (std::string(sec->name) == ".data") data = sec;
  ASSERT_NE(data, nullptr);
  const std::vector<uint8_t>& t = *l.relocated(text);
  const uint64_t text_at = text->output_section->vma + text->output_offset;
  const uint64_t d = data->output_section->vma + data->output_offset;
  EXPECT_EQ(word_at(t, 0), 0x94000000u | 6);  // bl f, six words on
  const uint32_t pages = static_cast<uint32_t>((d >> 12) - ((text_at + 4) >> 12));
  EXPECT_EQ(aarch64_get_adr_immediate(word_at(t, 4)), pages);
  EXPECT_EQ((word_at(t, 8) >> 10) & 0xfff, d & 0xfff);
  EXPECT_EQ((word_at(t, 12) >> 10) & 0xfff, (d & 0xfff) >> 2);
  // The GOT holds 4-byte entries after its reserved word: the load scales the entry's low bits by 4.
  elf_link_table* table = elf_link_table_of(&l.info());
  ASSERT_NE(table->got_section, nullptr);
  const uint64_t got_entry = table->got_section->output_section->vma + table->got_section->output_offset + 4;
  EXPECT_EQ((word_at(t, 20) >> 10) & 0xfff, (got_entry & 0xfff) >> 2);
  const std::vector<uint8_t>& words = *l.relocated(data);
  EXPECT_EQ(words[0] | words[1] << 8 | words[2] << 16 | uint32_t{words[3]} << 24, static_cast<uint32_t>(d));
  EXPECT_EQ(l.all_diagnostics(), "");
}

}  // namespace

namespace {

// A relocation against a local indirect function in a section the scan did not look at (it has no link entry)
// resolves to the resolver like any local symbol: the link goes on.
TEST(Aarch64LocalIfunc, UnscannedReferenceUsesTheResolver) {
  if (!have_tools()) GTEST_SKIP();
  scratch_dir dir;
  // _start: ret; resolver: ret, with the resolver a local symbol of the indirect-function type (10).
  std::string yaml = dir.file("ifunc.yaml"), o = dir.file("ifunc.o");
  kovtest::write_file(yaml, R"(--- !ELF
FileHeader:
  Class: ELFCLASS64
  Data: ELFDATA2LSB
  Type: ET_REL
  Machine: EM_AARCH64
Sections:
  - Name: .text
    Type: SHT_PROGBITS
    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]
    AddressAlign: 4
    Content: 'c0035fd6c0035fd6'
Symbols:
  - { Name: '$x.0', Section: .text }
  - { Name: resolver, Type: 0xa, Section: .text, Value: 0x4 }
  - { Name: _start, Section: .text, Binding: STB_GLOBAL }
)");
  ASSERT_TRUE(kovtest::run("yaml2obj '" + yaml + "' -o '" + o + "'"));
  uint64_t index = 0;
  std::istringstream in(kovtest::run_output("llvm-readelf -s '" + o + "'"));
  for (std::string line; std::getline(in, line);)
    if (line.find(" resolver") != std::string::npos) index = std::stoull(line.substr(0, line.find(':')));
  ASSERT_NE(index, 0u);
  linkdrv::link l(settings_for(linkdrv::output_kind::executable));
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(aarch64linktest::lay_out(l));
  kov_file* input = l.inputs().front();
  kov_section* text = const_cast<kov_section*>(text_of(l));
  elf_reloc_cookie cookie{};
  ASSERT_TRUE(elf_reloc_cookie_init_symbols(&cookie, &l.info(), input));
  std::vector<kov_section*> local_sections(cookie.local_symbol_count, text);
  elf_reloc_record record{0, index << 32 | 257, 0};  // R_AARCH64_ABS64 against the resolver
  std::vector<uint8_t> wide(8, 0);
  const uint32_t saved = text->reloc_count;
  text->reloc_count = 1;
  EXPECT_EQ(elf_hooks(l.output())->relocate_section(l.output(), &l.info(), input, text, wide.data(), &record,
                                                    cookie.local_symbols, local_sections.data()),
            1);
  text->reloc_count = saved;
  elf_reloc_cookie_release(&cookie, nullptr);
  const uint64_t resolver = text->output_section->vma + text->output_offset + 4;
  uint64_t written = 0;
  for (int k = 7; k >= 0; --k) written = written << 8 | wide[k];
  EXPECT_EQ(written, resolver);
}

}  // namespace
