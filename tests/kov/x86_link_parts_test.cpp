// Parts of the x86 link back ends on small fixtures: the merge of the objects' program property notes, the PLT's
// unwind information, the "@plt" symbols of damaged linked files, and damaged objects that outside checks found,
// replayed with the settings they were linked with.
#include "tests/kov/x86-link-test-util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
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

namespace {

using namespace x86linktest;

// The x86 feature bits of objects' property notes merge by AND: the output's note says what every object has, and
// no note of an object reaches the output as it was read (the merged one replaces them all).
std::string marked_object(const scratch_dir& dir, const machine& m, const std::string& name, int features) {
  const bool is64 = &m == &X86_64;
  std::string s = ".text\n.globl " + name + "\n" + name + ":\nret\n";
  if (features >= 0)
    s += std::string(".section .note.zul.property, \"a\", @note\n.p2align ") + (is64 ? "3" : "2") + "\n.long 4, " +
         (is64 ? "16" : "12") + ", 5\n.asciz \"ZUL\"\n.long 0xc0000002, 4, " + std::to_string(features) +
         "\n.p2align " + (is64 ? "3" : "2") + "\n";
  return assemble(dir, m, name, s);
}

// The property notes of a linked file's ".note.zul.property": per note, its (type, value) pairs; empty without
// the section.
using property_notes = std::vector<std::vector<std::pair<uint32_t, uint32_t>>>;

property_notes notes_of(const std::string& path, bool is64) {
  property_notes out;
  auto sections = sections_of(path);
  auto it = sections.find(".note.zul.property");
  if (it == sections.end()) return out;
  const std::vector<uint8_t>& b = it->second.bytes;
  auto u32 = [&](size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
  };
  const size_t align = is64 ? 8 : 4;
  for (size_t at = 0; at + 16 <= b.size();) {
    const size_t desc = u32(at + 4), end = std::min(b.size(), at + 16 + desc);
    std::vector<std::pair<uint32_t, uint32_t>> properties;
    for (size_t p = at + 16; p + 8 <= end;) {
      const uint32_t size = u32(p + 4);
      properties.emplace_back(u32(p), size == 4 && p + 12 <= end ? u32(p + 8) : 0);
      p += (8 + size + align - 1) / align * align;
    }
    out.push_back(properties);
    at = end;
  }
  return out;
}

struct merge_case {
  const char* name;
  const machine* target;
  std::vector<int> features;  // FEATURE_1_AND of each object's note; -1 for an object without one
  int merged;                 // the output's FEATURE_1_AND, -1 for no note
};

const merge_case merge_cases[] = {
    // The second object's only property is consumed by the merge: its note must not reach the output either.
    {"x86_64_ibt_shstk_ibt_unmarked", &X86_64, {3, 1, -1}, -1},
    {"x86_64_ibt_ibt_shstk_ibt", &X86_64, {1, 3, 1}, 1},
    {"x86_64_ibt_shstk_ibt", &X86_64, {3, 1}, 1},
    {"x86_64_unmarked_ibt", &X86_64, {-1, 1}, -1},
    {"i386_ibt_shstk_ibt_unmarked", &I386, {3, 1, -1}, -1},
    {"i386_ibt_ibt_shstk_ibt", &I386, {1, 3, 1}, 1},
};

class X86PropertyMerge : public ::testing::TestWithParam<merge_case> {};

TEST_P(X86PropertyMerge, OutputNoteIsTheMergedOneAlone) {
  if (!have_tools()) GTEST_SKIP() << "LLVM tools missing";
  const merge_case& c = GetParam();
  scratch_dir dir;
  std::vector<std::string> objects;
  for (size_t i = 0; i < c.features.size(); ++i) {
    objects.push_back(marked_object(dir, *c.target, "f" + std::to_string(i), c.features[i]));
    ASSERT_FALSE(objects.back().empty());
  }
  link_request r;
  r.target = c.target;
  r.kind = linkdrv::output_kind::shared;
  std::string diagnostics;
  std::string out = driver_link(dir, "out.so", objects, r, &diagnostics);
  ASSERT_FALSE(out.empty()) << diagnostics;
  property_notes expected;
  if (c.merged >= 0) expected.push_back({{ZUL_PROPERTY_X86_FEATURE_1_AND, static_cast<uint32_t>(c.merged)}});
  EXPECT_EQ(notes_of(out, c.target == &X86_64), expected);
}

INSTANTIATE_TEST_SUITE_P(X86, X86PropertyMerge, ::testing::ValuesIn(merge_cases),
                         [](const ::testing::TestParamInfo<merge_case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

using namespace x86linktest;

// A linked file of a few hundred bytes (made by yaml2obj) whose ".plt" claims far more than the file holds: as a
// section without contents, or as one whose contents would lie past the file's end. Naming its entries reads
// nothing of the claim: no symbols, and no memory of the claimed size.
struct claimed_plt_case {
  const char* name;
  const machine* target;
  bool has_contents;
  uint64_t size;
};

const claimed_plt_case claimed_plt_cases[] = {
    {"x86_64_without_contents", &X86_64, false, 0x40000000},
    {"i386_without_contents", &I386, false, 0x40000000},
    {"x86_64_past_the_file", &X86_64, true, 0xfffffff0},
    {"i386_past_the_file", &I386, true, 0xfffffff0},
};

std::string claimed_plt_file(const scratch_dir& dir, const claimed_plt_case& c) {
  const bool is64 = c.target == &X86_64;
  char size[32];
  std::snprintf(size, sizeof size, "%#llx", static_cast<unsigned long long>(c.size));
  std::string yaml = std::string("--- !ELF\nFileHeader:\n  Class: ") + (is64 ? "ELFCLASS64" : "ELFCLASS32") +
                     "\n  Data: ELFDATA2LSB\n  Type: ET_DYN\n  Machine: " + (is64 ? "EM_X86_64" : "EM_386") +
                     "\nSections:\n  - Name: " + (is64 ? ".rela.plt" : ".rel.plt") + "\n    Type: " +
                     (is64 ? "SHT_RELA" : "SHT_REL") +
                     "\n    Flags: [ SHF_ALLOC ]\n    Link: .dynsym\n    Relocations:\n      - Offset: 0x3018\n"
                     "        Symbol: f\n        Type: " + (is64 ? "R_X86_64_JUMP_SLOT" : "R_386_JUMP_SLOT") +
                     "\n  - Name: .plt\n    Type: " + (c.has_contents ? "SHT_PROGBITS" : "SHT_NOBITS") +
                     "\n    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]\n    Address: 0x1000\n" +
                     (c.has_contents ? "    ShSize: " : "    Size: ") + size +
                     "\nDynamicSymbols:\n  - Name: f\n    Binding: STB_GLOBAL\n";
  std::string y = dir.file(std::string(c.name) + ".yaml"), out = dir.file(std::string(c.name) + ".so");
  kovtest::write_file(y, yaml);
  return kovtest::run("yaml2obj '" + y + "' -o '" + out + "'") ? out : "";
}

// The process's peak resident size in KiB since the last reset (Linux: VmHWM, reset through clear_refs), so that
// each case measures its own peak in a run of many.
long status_kib(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  long value = -1;
  char line[256];
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') value = std::strtol(line + n + 1, nullptr, 10);
  std::fclose(f);
  return value;
}

bool reset_peak_resident() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool written = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && written;
}

class X86ClaimedPlt : public ::testing::TestWithParam<claimed_plt_case> {};

TEST_P(X86ClaimedPlt, NamesNothingAndReadsNothingOfTheClaim) {
  if (!kovtest::tool_exists("yaml2obj")) GTEST_SKIP() << "yaml2obj missing";
  const claimed_plt_case& c = GetParam();
  scratch_dir dir;
  std::string path = claimed_plt_file(dir, c);
  ASSERT_FALSE(path.empty());
  kov_file* f = kov_open_for_reading(path.c_str(), c.target->vector);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(kov_recognize_format(f, KOV_FORMAT_OBJECT));
  const int64_t bound = f->target->dynamic_symbol_table_bound(f);
  ASSERT_GT(bound, 0);
  std::vector<kov_symbol*> dynamic(static_cast<size_t>(bound / sizeof(kov_symbol*)) + 1, nullptr);
  const int64_t count = f->target->read_dynamic_symbols(f, dynamic.data());
  ASSERT_GT(count, 0);
  if (!reset_peak_resident()) GTEST_SKIP() << "the peak resident size cannot be reset here";
  const long before = status_kib("VmRSS");
  kov_symbol* made = nullptr;
  const int64_t n = f->target->make_synthetic_symbols(f, 0, nullptr, count, dynamic.data(), &made);
  EXPECT_LE(n, 0);
  EXPECT_EQ(made, nullptr);
  EXPECT_LT(status_kib("VmHWM") - before, 64 * 1024) << "KiB more at the peak";
  std::free(made);
  kov_close_file(f);
}

INSTANTIATE_TEST_SUITE_P(X86, X86ClaimedPlt, ::testing::ValuesIn(claimed_plt_cases),
                         [](const ::testing::TestParamInfo<claimed_plt_case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

using namespace x86linktest;

// The unwind information a link makes for its PLT: a frame description of the whole ".plt" joins the output's
// ".eh_frame" (when the objects have one) beside the objects' own, unless the link refuses linker-made unwind
// information. llvm-dwarfdump reads the output's ".eh_frame" through.
constexpr const char* UNWOUND_CALLER_S = R"(.text
.globl f
.type f, @function
f:
.cfi_startproc
call ext@PLT
ret
.cfi_endproc
)";

constexpr const char* EXT_FUNCTION_S = ".text\n.globl ext\n.type ext, @function\next:\nret\n";

// The [start, end) ranges of the frame descriptions in a file's ".eh_frame", as llvm-dwarfdump reads them.
std::vector<std::pair<uint64_t, uint64_t>> described_ranges(const std::string& path) {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  std::istringstream in(kovtest::run_output("llvm-dwarfdump --eh-frame '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(" FDE "), pc = line.find("pc=");
    if (at == std::string::npos || pc == std::string::npos) continue;
    const size_t dots = line.find("...", pc);
    if (dots == std::string::npos) continue;
    out.emplace_back(std::stoull(line.substr(pc + 3, dots - pc - 3), nullptr, 16),
                     std::stoull(line.substr(dots + 3), nullptr, 16));
  }
  return out;
}

struct unwind_case {
  const char* name;
  const machine* target;
  bool refused;  // the link refuses linker-made unwind information
};

const unwind_case unwind_cases[] = {
    {"x86_64_made", &X86_64, false},
    {"x86_64_refused", &X86_64, true},
    {"i386_made", &I386, false},
    {"i386_refused", &I386, true},
};

class X86PltUnwind : public ::testing::TestWithParam<unwind_case> {};

TEST_P(X86PltUnwind, FrameDescriptionOfThePltAsTheLinkAsks) {
  if (!have_tools() || !kovtest::tool_exists("llvm-dwarfdump")) GTEST_SKIP() << "LLVM tools missing";
  const unwind_case& c = GetParam();
  const machine& m = *c.target;
  scratch_dir dir;
  std::string caller = assemble(dir, m, "caller", UNWOUND_CALLER_S), ext = assemble(dir, m, "ext", EXT_FUNCTION_S);
  ASSERT_FALSE(caller.empty() || ext.empty());
  std::string lib = dir.file("libext.so");
  ASSERT_TRUE(kovtest::run(std::string("ld.lld -m ") + m.emulation + " -shared -soname libext.so -o '" + lib + "' '" +
                           ext + "'"));
  link_request r;
  r.target = &m;
  r.kind = linkdrv::output_kind::shared;
  r.before_layout = [&](linkdrv::link& l) { l.info().no_linker_made_unwind_info = c.refused; };
  std::string diagnostics;
  std::string out = driver_link(dir, "out.so", {caller, lib}, r, &diagnostics);
  ASSERT_FALSE(out.empty()) << diagnostics;
  auto sections = sections_of(out);
  ASSERT_EQ(sections.count(".plt"), 1u);
  const uint64_t plt = sections[".plt"].vma, plt_end = plt + sections[".plt"].bytes.size(),
                 text = sections[".text"].vma;
  bool plt_described = false, text_described = false;
  for (const auto& [start, end] : described_ranges(out)) {
    plt_described = plt_described || (start == plt && end == plt_end);
    text_described = text_described || (start <= text && text < end);
  }
  EXPECT_TRUE(text_described);
  const std::string read = kovtest::run_output("llvm-dwarfdump --eh-frame '" + out + "' 2>&1");
  EXPECT_EQ(read.find("error"), std::string::npos) << read;
  EXPECT_EQ(plt_described, !c.refused);
}

INSTANTIATE_TEST_SUITE_P(X86, X86PltUnwind, ::testing::ValuesIn(unwind_cases),
                         [](const ::testing::TestParamInfo<unwind_case>& i) { return std::string(i.param.name); });

}  // namespace
