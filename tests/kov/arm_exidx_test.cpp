// ARM unwind index editing: C++ objects with exception tables linked by the test driver with the coverage fix, the
// merged .ARM.exidx table and its PT_ARM_EXIDX header compared with ld.lld's link of the same objects, and the
// editing's own cases (adjacent duplicates, cannot-unwind entries added after code without unwind data and at the
// end, relocatable output, corrupt tables) on small hand-written tables. Every link passes the relocation checker,
// which finds each kept entry's PREL31 words at the entry's new place.
#include "kov/elf-write.h"
#include "tests/kov/arm-link-test-util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

// Functions with inline unwind entries, exception-table entries (a cleanup, a catch), an inline function in a COMDAT
// group that the other unit defines too, and _start.
constexpr const char* UNIT_A = R"(
extern "C" int ext(int);
extern "C" int asm_plain(int);
extern "C" int leaf_one(int x) noexcept { return x * 3 + 1; }
extern "C" int leaf_two(int x) noexcept { return x * 5 + 2; }
extern "C" int call_one(int x) { return ext(x) + 1; }
extern "C" int call_two(int x) { return ext(x) + 2; }
inline __attribute__((noinline)) int shared_helper(int x) { return ext(x) * 7; }
struct guard { int* p; ~guard(); };
extern "C" int with_cleanup(int x) { int v = x; guard g{&v}; return ext(v) + shared_helper(x); }
extern "C" int with_catch(int x) { try { return ext(x); } catch (...) { return -1; } }
extern "C" int b_call(int);
extern "C" void _start() { asm_plain(b_call(with_catch(with_cleanup(call_two(call_one(leaf_two(leaf_one(1)))))))); for (;;) {} }
)";

// Compiled without unwind tables: the functions that cannot throw get cannot-unwind entries, two in a row.
constexpr const char* UNIT_B = R"(
extern "C" int ext(int);
inline __attribute__((noinline)) int shared_helper(int x) { return ext(x) * 7; }
struct guard { int* p; ~guard(); };
guard::~guard() { *p = 0; }
extern "C" int b_leaf(int x) noexcept { return x - 4; }
extern "C" int b_call(int x) { return shared_helper(x) + ext(x); }
)";

// Code without unwind data, and what the C++ objects need of a run time.
constexpr const char* SUPPORT_S = R"(
    .syntax unified
    .arch armv7-a
    .section .text.asm,"ax",%progbits
    .globl asm_plain, ext, __gxx_personality_v0, __cxa_begin_catch, __cxa_end_catch, _ZSt9terminatev
    .globl __aeabi_unwind_cpp_pr0, __aeabi_unwind_cpp_pr1, _Unwind_Resume, __cxa_end_cleanup
    .type asm_plain, %function
asm_plain:
ext:
    bx lr
__gxx_personality_v0:
__cxa_begin_catch:
__cxa_end_catch:
_ZSt9terminatev:
__aeabi_unwind_cpp_pr0:
__aeabi_unwind_cpp_pr1:
_Unwind_Resume:
__cxa_end_cleanup:
    bx lr
)";

std::string compile_cxx(const scratch_dir& dir, const std::string& name, const std::string& source,
                        const std::string& flags) {
  std::string c = dir.file(name + ".cpp"), o = dir.file(name + ".o");
  kovtest::write_file(c, source);
  return kovtest::run("clang++ --target=armv7a-none-eabi -O1 -fexceptions -ffunction-sections -fno-rtti " + flags +
                      " -c '" + c + "' -o '" + o + "'")
             ? o
             : "";
}

linkdrv::settings unwind_settings(linkdrv::output_kind kind = linkdrv::output_kind::executable) {
  linkdrv::settings s;
  s.vector = "elf32-littlearm";
  s.kind = kind;
  s.base_address = 0x10000;
  return s;
}

struct linked {
  std::string path;
  std::string diagnostics;
};

linked link_with_unwind(const scratch_dir& dir, const std::string& name, const std::vector<std::string>& objects,
                        linkdrv::settings s, bool merge = true) {
  s.output_name = dir.file(name);
  // The driver's layout runs the coverage fix once the sections are placed, as a linker does.
  s.arm.merge_unwind_entries = merge;
  linkdrv::link l(s);
  bool ok = l.ok();
  for (const std::string& o : objects) ok = ok && l.add(o);
  ok = ok && l.lay_out() && l.final_link() && l.write_output();
  return {ok ? s.output_name : "", l.all_diagnostics()};
}

// ld.lld with the driver's addresses of the code and the unwind tables.
std::string lld_link(const scratch_dir& dir, const std::string& name, const std::string& driver_output,
                     const std::vector<std::string>& objects, const std::string& options) {
  auto sections = armlinktest::sections_of(driver_output);
  std::string script = "SECTIONS {\n";
  for (const char* n : {".text", ".ARM.extab", ".ARM.exidx"}) {
    if (sections.count(n) == 0) continue;
    char address[32];
    std::snprintf(address, sizeof address, "0x%llx", static_cast<unsigned long long>(sections[n].vma));
    script += std::string("  ") + n + " " + address + " : { *(" + n + " " + n + ".*) }\n";
  }
  script += "}\n";
  const std::string ld = dir.file(name + ".ld"), out = dir.file(name);
  kovtest::write_file(ld, script);
  std::string command = "ld.lld -static -nostdlib --build-id=none -z max-page-size=4096 -e _start " + options + " -T '" +
                        ld + "' -o '" + out + "'";
  for (const std::string& o : objects) command += " '" + o + "'";
  return kovtest::run(command) ? out : "";
}

// The entries of a linked file's unwind index as llvm-readelf prints them, without the lines that name the file's
// own section numbering.
std::string unwind_entries(const std::string& path) {
  std::istringstream in(kovtest::run_output("llvm-readelf -u '" + path + "'"));
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.find("SectionIndex") == std::string::npos && line.find("SectionOffset") == std::string::npos)
      out += line + "\n";
  return out;
}

// The PT_ARM_EXIDX line of llvm-readelf's program headers (its type, offset column dropped).
std::string exidx_program_header(const std::string& path) {
  std::istringstream in(kovtest::run_output("llvm-readelf -l --wide '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string type, offset, vaddr, paddr, filesz, memsz, flags;
    if (words >> type >> offset >> vaddr >> paddr >> filesz >> memsz >> flags && type == "EXIDX")
      return vaddr + " " + paddr + " " + filesz + " " + memsz + " " + flags;
  }
  return "";
}

// One decoded entry of an output's .ARM.exidx: the address its first word points at and its second word.
struct entry {
  uint64_t function;
  uint32_t word;
  bool operator==(const entry&) const = default;
};

std::vector<entry> index_entries(const std::string& path) {
  std::vector<entry> out;
  auto sections = armlinktest::sections_of(path);
  if (sections.count(".ARM.exidx") == 0) return out;
  const armlinktest::placed_section& p = sections[".ARM.exidx"];
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(p.bytes[at] | p.bytes[at + 1] << 8 | p.bytes[at + 2] << 16 | p.bytes[at + 3] << 24);
  };
  for (size_t at = 0; at + 8 <= p.bytes.size(); at += 8) {
    const uint32_t first = word(at);
    const int64_t offset = static_cast<int32_t>(first << 1) >> 1;
    out.push_back({static_cast<uint64_t>(static_cast<int64_t>(p.vma + at) + offset), word(at + 4)});
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------------
// C++ objects against ld.lld

struct cxx_case {
  const char* name;
  bool gc_sections;
};

class ArmExidxCxx : public ::testing::TestWithParam<cxx_case> {};

TEST_P(ArmExidxCxx, MergedTableAndHeaderMatchLld) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  const cxx_case& c = GetParam();
  scratch_dir dir;
  const std::string a = compile_cxx(dir, "a", UNIT_A, "-funwind-tables");
  const std::string b = compile_cxx(dir, "b", UNIT_B, "");
  const std::string support = armlinktest::assemble(dir, "support", SUPPORT_S, "armv7a-none-eabi");
  ASSERT_FALSE(a.empty() || b.empty() || support.empty());
  const std::vector<std::string> objects = {a, support, b};
  linkdrv::settings s = unwind_settings();
  s.gc_sections = c.gc_sections;
  const linked ours = link_with_unwind(dir, std::string(c.name) + ".elf", objects, s);
  ASSERT_FALSE(ours.path.empty()) << ours.diagnostics;
  const std::string lld =
      lld_link(dir, std::string(c.name) + "-lld.elf", ours.path, objects, c.gc_sections ? "--gc-sections" : "");
  ASSERT_FALSE(lld.empty());
  const std::string expected = unwind_entries(lld);
  // The two cannot-unwind entries of the second unit are one, the support code gets one, the table ends in one.
  EXPECT_NE(expected.find("CantUnwind"), std::string::npos);
  EXPECT_EQ(unwind_entries(ours.path), expected);
  EXPECT_EQ(exidx_program_header(ours.path), exidx_program_header(lld));
  EXPECT_FALSE(exidx_program_header(ours.path).empty());
}

INSTANTIATE_TEST_SUITE_P(Links, ArmExidxCxx,
                         ::testing::Values(cxx_case{"whole", false}, cxx_case{"collected", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// The editing's own cases, on hand-written tables

// The pieces of a hand-written unit: each function in a section of its own with a label at its end.
//   c NAME  cannot unwind        i NAME  inline entry (pop {r4, lr})    j NAME  inline entry (pop {r4-r6, lr})
//   t NAME  exception-table entry        p NAME  no unwind data         e NAME  an empty section, no unwind data
//   m NAME  one section holding NAME1 (cannot unwind), NAME2 (cannot unwind) and NAME3 (table entry)
std::string unit_source(const std::string& pieces) {
  std::string s = "    .syntax unified\n    .arch armv7-a\n";
  std::istringstream in(pieces);
  auto function = [](const std::string& name, const std::string& body) {
    return "    .globl " + name + "\n    .type " + name + ", %function\n" + name + ":\n" + body;
  };
  const std::string cant = "    .fnstart\n    .cantunwind\n    bx lr\n    .fnend\n";
  const std::string table =
      "    .fnstart\n    .personality __gxx_personality_v0\n    bx lr\n    .handlerdata\n    .word 0x11\n"
      "    .text\n    .fnend\n";
  for (std::string kind, name; in >> kind >> name;) {
    const std::string section = ".text." + name;
    s += "    .section " + section + ",\"ax\",%progbits\n";
    if (kind == "c") s += function(name, cant);
    if (kind == "i") s += function(name, "    .fnstart\n    .save {r4, lr}\n    push {r4, lr}\n    pop {r4, pc}\n    .fnend\n");
    if (kind == "j")
      s += function(name, "    .fnstart\n    .save {r4-r6, lr}\n    push {r4-r6, lr}\n    pop {r4-r6, pc}\n    .fnend\n");
    if (kind == "t") s += function(name, table);
    if (kind == "p") s += function(name, "    bx lr\n");
    if (kind == "m") s += function(name + "1", cant) + function(name + "2", cant) + function(name + "3", table);
    if (kind == "e") s += "    .globl " + name + "\n" + name + ":\n";
    s += "    .section " + section + ",\"ax\",%progbits\n    .globl " + name + "_end\n" + name + "_end:\n";
  }
  return s;
}

constexpr const char* START_S = R"(
    .syntax unified
    .section .text.start,"ax",%progbits
    .globl _start, __gxx_personality_v0, __aeabi_unwind_cpp_pr0, __aeabi_unwind_cpp_pr1
    .type _start, %function
_start:
    .fnstart
    .save {r4, r5, lr}
    push {r4, r5, lr}
    pop {r4, r5, pc}
    .fnend
__gxx_personality_v0:
__aeabi_unwind_cpp_pr0:
__aeabi_unwind_cpp_pr1:
    bx lr
)";

struct edit_case {
  const char* name;
  const char* pieces;  // unit_source
  bool merge;
  // The output's entries: the symbol each points at and its kind ("c" cannot unwind, "i" inline, "t" table).
  std::vector<std::pair<const char*, const char*>> expected;
};

class ArmExidxEdits : public ::testing::TestWithParam<edit_case> {};

TEST_P(ArmExidxEdits, FinalTableHoldsTheEntriesThatMatter) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  const edit_case& c = GetParam();
  scratch_dir dir;
  const std::string start = armlinktest::assemble(dir, "start", START_S, "armv7a-none-eabi");
  const std::string unit = armlinktest::assemble(dir, "unit", unit_source(c.pieces), "armv7a-none-eabi");
  ASSERT_FALSE(start.empty() || unit.empty());
  const linked out = link_with_unwind(dir, std::string(c.name) + ".elf", {start, unit}, unwind_settings(), c.merge);
  ASSERT_FALSE(out.path.empty()) << out.diagnostics;
  std::vector<entry> expected = {{armlinktest::symbol_value(out.path, "_start"), 0}};
  for (auto& [symbol, kind] : c.expected) expected.push_back({armlinktest::symbol_value(out.path, symbol), 0});
  std::vector<entry> got = index_entries(out.path);
  ASSERT_EQ(got.size(), expected.size()) << unwind_entries(out.path);
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k].function, expected[k].function) << "entry " << k << "\n" << unwind_entries(out.path);
    const char* kind = k == 0 ? "i" : c.expected[k - 1].second;
    const uint32_t w = got[k].word;
    const char* found = w == 1 ? "c" : (w & 0x80000000u) != 0 ? "i" : "t";
    EXPECT_STREQ(found, kind) << "entry " << k << "\n" << unwind_entries(out.path);
  }
  EXPECT_FALSE(exidx_program_header(out.path).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArmExidxEdits,
    ::testing::Values(
        // Two cannot-unwind entries in a row, across two sections, are one.
        edit_case{"cantunwind_pair", "c f1 c f2 i f3", true, {{"f1", "c"}, {"f3", "i"}, {"f3_end", "c"}}},
        // Deleted entries inside one table: the table entry after them still reaches its exception data (the
        // relocation checker reads both of its words at their new place).
        edit_case{"deleted_inside_a_table", "c f0 m g", true, {{"f0", "c"}, {"g3", "t"}, {"g_end", "c"}}},
        edit_case{"inline_duplicates_merged", "j f1 i f2 i f3", true, {{"f1", "i"}, {"f2", "i"}, {"f3_end", "c"}}},
        edit_case{"inline_duplicates_kept_without_merging", "j f1 i f2 i f3", false,
                  {{"f1", "i"}, {"f2", "i"}, {"f3", "i"}, {"f3_end", "c"}}},
        edit_case{"inline_split_by_another_kind", "i f1 c f2 i f3", true,
                  {{"f1", "i"}, {"f2", "c"}, {"f3", "i"}, {"f3_end", "c"}}},
        // Code without unwind data after an entry that does not say "cannot unwind" gets one at its start; an
        // empty such section does not.
        edit_case{"code_without_unwind_data", "j f1 p p1 i f2", true,
                  {{"f1", "i"}, {"f1_end", "c"}, {"f2", "i"}, {"f2_end", "c"}}},
        edit_case{"empty_code_without_unwind_data", "j f1 e p1 i f2", true, {{"f1", "i"}, {"f2", "i"}, {"f2_end", "c"}}},
        // A table that ends in "cannot unwind" gets no second one.
        edit_case{"ends_in_cantunwind", "j f1 c f2", true, {{"f1", "i"}, {"f2", "c"}}},
        edit_case{"table_entries_never_merge", "t f1 t f2", true, {{"f1", "t"}, {"f2", "t"}, {"f2_end", "c"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// _start and a hand-written unit with one more, corrupt, index table (its section directive and its words) linked
// with the coverage fix; an empty path when the tools fail.
linked link_with_corrupt_table(const scratch_dir& dir, const std::string& name, const std::string& pieces,
                               const std::string& table) {
  const std::string start = armlinktest::assemble(dir, "start", START_S, "armv7a-none-eabi");
  const std::string bad = armlinktest::assemble(dir, "bad", unit_source(pieces) + table, "armv7a-none-eabi");
  if (start.empty() || bad.empty()) return {"", "assembling failed"};
  return link_with_unwind(dir, name, {start, bad}, unwind_settings());
}

// A table that is not a whole number of entries is reported and written as it stands; nothing beyond it is read.
TEST(ArmExidx, TableOfPartialEntryIsLeftUnedited) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  const linked out = link_with_corrupt_table(dir, "partial.elf", "c f1 c f2",
                                             "    .section .ARM.exidx.text.f2,\"ao\",%0x70000001,.text.f2\n"
                                             "    .word 0x12345678\n");
  ASSERT_FALSE(out.path.empty()) << out.diagnostics;
  EXPECT_NE(out.diagnostics.find("not a whole number of 8-byte entries"), std::string::npos) << out.diagnostics;
  auto sections = armlinktest::sections_of(out.path);
  // _start's and f1's entries, f2's twelve bytes unedited (its cannot-unwind entry kept), no end entry after it.
  ASSERT_EQ(sections[".ARM.exidx"].bytes.size(), 8u + 8u + 12u);
  const std::vector<uint8_t>& b = sections[".ARM.exidx"].bytes;
  EXPECT_EQ(std::vector<uint8_t>(b.end() - 4, b.end()), (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
}

// A corrupt input whose index table is marked executable: the table is walked as code too, after its own edits
// were planned. Its edit list must not be taken for the index table of that code (the link read a section out of
// an edit record); the table's redundant entries go, and as code it has no table of its own.
TEST(ArmExidx, ExecutableIndexTableIsNotTakenForItsOwnCode) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  const linked out = link_with_corrupt_table(dir, "exec-index.elf", "c f1 p p1",
                                             "    .section .ARM.exidx.text.p1,\"axo\",%0x70000001,.text.p1\n"
                                             "    .word 0, 1, 0, 1\n");
  ASSERT_FALSE(out.path.empty()) << out.diagnostics;
  // _start's and f1's entries; the two cannot-unwind entries after f1's are redundant.
  const std::vector<entry> got = index_entries(out.path);
  const std::vector<entry> expected = {{armlinktest::symbol_value(out.path, "_start"), 0},
                                       {armlinktest::symbol_value(out.path, "f1"), 1}};
  ASSERT_EQ(got.size(), expected.size()) << unwind_entries(out.path);
  EXPECT_EQ(got[0].function, expected[0].function) << unwind_entries(out.path);
  EXPECT_EQ(got[1], expected[1]) << unwind_entries(out.path);
}

// The PT_ARM_EXIDX header goes at the head of the segment map once, also when the map is adjusted again.
TEST(ArmExidx, ProgramHeaderAddedOnce) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  const std::string start = armlinktest::assemble(dir, "start", START_S, "armv7a-none-eabi");
  ASSERT_FALSE(start.empty());
  linkdrv::settings s = unwind_settings();
  s.output_name = dir.file("once.elf");
  linkdrv::link l(s);
  ASSERT_TRUE(l.ok() && l.add(start) && l.lay_out() && l.final_link())
      << l.all_diagnostics();
  EXPECT_EQ(arm_exidx_segment_count(l.output(), &l.info()), 1);
  ASSERT_TRUE(arm_add_exidx_segment(l.output(), &l.info()));
  unsigned headers = 0;
  for (const elf_segment_plan* m = elf_data(l.output())->output->segment_map; m != nullptr; m = m->next)
    headers += m->p_type == 0x70000001 ? 1 : 0;
  EXPECT_EQ(headers, 1u);
  EXPECT_EQ(elf_data(l.output())->output->segment_map->p_type, 0x70000001u);
  ASSERT_TRUE(l.write_output()) << l.all_diagnostics();
}

}  // namespace

namespace {

// A relocatable output keeps both cannot-unwind entries; the entry added after code without unwind data comes with
// an R_ARM_PREL31 against the code's output section that a later link completes.
TEST(ArmExidx, RelocatableOutputKeepsEntriesAndAddsTheirRelocation) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  const std::string start = armlinktest::assemble(dir, "start", START_S, "armv7a-none-eabi");
  const std::string unit = armlinktest::assemble(dir, "unit", unit_source("c f1 c f2 i f3 p p1"), "armv7a-none-eabi");
  ASSERT_FALSE(start.empty() || unit.empty());
  const linked out =
      link_with_unwind(dir, "partial.o", {start, unit}, unwind_settings(linkdrv::output_kind::relocatable));
  ASSERT_FALSE(out.path.empty()) << out.diagnostics;
  // The entries of _start, f1, f2, f3, and the one added at f3's end: its word holds f3's end as the addend.
  const std::vector<uint8_t> bytes = armlinktest::sections_of(out.path)[".ARM.exidx"].bytes;
  ASSERT_EQ(bytes.size(), 5u * 8u);
  auto word = [&](size_t at) { return kov_load_le32(bytes.data() + at); };
  EXPECT_EQ(word(8 + 4), 1u);
  EXPECT_EQ(word(16 + 4), 1u);
  EXPECT_EQ(word(32 + 4), 1u);
  EXPECT_EQ(word(32), word(24) + 8);  // f3 is two instructions
  // One PREL31 per entry, the added one at the last entry, against the code's section; and the table names the code.
  const std::string relocs = kovtest::run_output("llvm-readelf -r '" + out.path + "'");
  size_t prel31 = 0;
  for (size_t at = relocs.find("R_ARM_PREL31"); at != std::string::npos; at = relocs.find("R_ARM_PREL31", at + 1)) ++prel31;
  EXPECT_EQ(prel31, 5u) << relocs;
  EXPECT_NE(relocs.find("00000020  0000012a R_ARM_PREL31"), std::string::npos) << relocs;
  const std::string headers = kovtest::run_output("llvm-readelf -S '" + out.path + "'");
  EXPECT_NE(headers.find("ARM_EXIDX       00000000 000054 000028 00  AL  1"), std::string::npos) << headers;
  // ld.lld links it: the code without unwind data after f3 is covered by the added entry.
  const std::string program = dir.file("partial.elf");
  ASSERT_TRUE(kovtest::run("ld.lld -static -nostdlib -e _start '" + out.path + "' -o '" + program + "' 2>/dev/null"));
  const std::vector<entry> linked_entries = index_entries(program);
  const entry added{armlinktest::symbol_value(program, "f3_end"), 1};
  EXPECT_NE(std::find(linked_entries.begin(), linked_entries.end(), added), linked_entries.end()) << unwind_entries(program);
}

}  // namespace
