// ARMv8-M secure-gateway veneers: secure code built by clang -mcmse linked by the test driver with the stub steps,
// each veneer (SG, then B.W to its __acle_se_ function) checked against the encodings and by llvm-objdump, the
// image run under qemu-system-arm's Cortex-M33 board; a second link given an import library keeps the listed
// veneers where they were and puts new ones after them; the errors of special symbols and import libraries; the
// symbols an import library keeps.
#include "tests/kov/arm-link-test-util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

constexpr uint64_t BASE = 0x10000000, SGSTUBS = 0x10008000;

constexpr const char* SECURE_C = R"(
int __attribute__((cmse_nonsecure_entry)) foo(int x) { return x + 1; }
int __attribute__((cmse_nonsecure_entry)) bar(int x) { return x * 2; }
)";

constexpr const char* BAZ_C = R"(
int __attribute__((cmse_nonsecure_entry)) baz(int x) { return x - 3; }
)";

// The reset vector calls the entry functions through their exported names (the veneers); status (20 + 1) * 2.
const std::string START_S = R"(
    .syntax unified
    .arch armv8-m.main
    .thumb
    .text
    .word stack_top
    .word _start
    .globl _start
    .type _start, %function
    .thumb_func
_start:
    movs r0, #20
    bl foo
    bl bar
    ldr r1, =exit_block
    str r0, [r1, #4]
    movs r0, #0x20
    bkpt 0xab
1:  b 1b
    .ltorg
    .section .zul.sgstubs, "ax", %progbits
)" + armlinktest::EXIT_BLOCK_AND_STACK;

constexpr int EXPECTED_STATUS = 42;

// The changed program of a later link: bar is gone, baz is new; status (20 + 1) - 3.
constexpr const char* FOO_C = R"(
int __attribute__((cmse_nonsecure_entry)) foo(int x) { return x + 1; }
)";
constexpr int CHANGED_STATUS = 18;

std::string secure_triple_flags() { return "--target=thumbv8m.main-none-eabi -mcmse"; }

struct cmse_options {
  std::string import_library;  // an earlier link's import library, or none
  bool cmse_import_library = true;
  bool collect = false;  // unused sections are collected
  std::string out_implib;  // the import library this link writes, or none
};

// A link with the stub steps; the import library, when given, is read as the earlier link's.
std::string cmse_link(const scratch_dir& dir, const std::string& name, const std::vector<std::string>& objects,
                      const cmse_options& o, std::string* diagnostics,
                      const std::function<void(linkdrv::link&)>& before_final = {}) {
  linkdrv::settings s = armlinktest::settings_for("elf32-littlearm", BASE);
  s.section_start[".zul.sgstubs"] = SGSTUBS;
  s.output_name = dir.file(name);
  s.out_implib = o.out_implib;
  s.cmse_implib = o.cmse_import_library;
  linkdrv::link l(s);
  bool ok = l.ok();
  for (const std::string& x : objects) ok = ok && l.add(x);
  ok = ok && l.merge_private_data();
  kov_file* library = nullptr;
  if (ok) {
    elf_link_table_of(&l.info())->dynamic_object = l.inputs().front();
    elf32_arm_link_table* table = elf32_arm_link_table_of(&l.info());
    table->cmse_import_library = o.cmse_import_library;
    if (!o.import_library.empty()) {
      library = kov_open_for_reading(o.import_library.c_str(), nullptr);
      ok = library != nullptr && kov_recognize_format(library, KOV_FORMAT_OBJECT);
      table->input_import_library = library;
    }
  }
  if (ok && o.collect) arm_keep_veneer_output_section(&l.info());
  ok = ok && armlinktest::lay_out_merged(l, o.collect) && l.add_stubs() && (!before_final || (before_final(l), true)) &&
       l.final_link() && l.write_output();
  *diagnostics = l.all_diagnostics();
  if (library != nullptr) kov_close_file(library);
  return ok ? s.output_name : "";
}

// An import library as an earlier link leaves it: absolute Thumb functions of 8 bytes at their veneers.
std::string import_library(const scratch_dir& dir, const std::string& name,
                           const std::vector<std::pair<std::string, uint64_t>>& veneers,
                           const char* section = "SHN_ABS") {
  std::string yaml = "--- !ELF\nFileHeader: { Class: ELFCLASS32, Data: ELFDATA2LSB, Type: ET_REL, Machine: EM_ARM, "
                     "Flags: [ EF_ARM_EABI_VER5 ] }\nSections:\n  - { Name: .text, Type: SHT_PROGBITS, Flags: [ "
                     "SHF_ALLOC, SHF_EXECINSTR ], Size: 4 }\nSymbols:\n";
  for (auto& [symbol, address] : veneers) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "  - { Name: %s, %s: %s, Binding: STB_GLOBAL, Type: STT_FUNC, Value: 0x%llx, Size: 8 }\n",
                  symbol.c_str(), std::string(section) == "SHN_ABS" ? "Index" : "Section", section,
                  static_cast<unsigned long long>(address | 1));
    yaml += line;
  }
  const std::string y = dir.file(name + ".yaml"), o = dir.file(name);
  kovtest::write_file(y, yaml);
  return kovtest::run("yaml2obj '" + y + "' -o '" + o + "'") ? o : "";
}

// The veneer of an entry function: SG, then a B.W to its __acle_se_ function; at its exported name's address.
void expect_veneer(const std::string& linked, const std::string& function, uint64_t expected_address) {
  SCOPED_TRACE(function);
  auto sections = armlinktest::sections_of(linked);
  ASSERT_EQ(sections.count(".zul.sgstubs"), 1u);
  const armlinktest::placed_section& veneers = sections[".zul.sgstubs"];
  const uint64_t at = armlinktest::symbol_value(linked, function) & ~uint64_t{1};
  EXPECT_EQ(at, expected_address);
  ASSERT_GE(at, veneers.vma);
  ASSERT_LE(at + 8 - veneers.vma, veneers.bytes.size());
  auto half = [&](uint64_t a) {
    return uint32_t{veneers.bytes[a - veneers.vma]} | uint32_t{veneers.bytes[a - veneers.vma + 1]} << 8;
  };
  EXPECT_EQ(half(at), 0xe97fu);
  EXPECT_EQ(half(at + 2), 0xe97fu);
  const uint32_t b = half(at + 4) << 16 | half(at + 6);
  ASSERT_EQ(b & 0xf800d000, 0xf0009000u) << std::hex << b;
  EXPECT_EQ(armlinktest::thumb2_branch_target(at + 4, b),
            armlinktest::symbol_value(linked, "__acle_se_" + function) & ~uint64_t{1});
}

// The import library's row of an exported entry function: absolute, global, a Thumb function of 8 bytes at its
// veneer.
std::string veneer_row(uint64_t address) {
  char row[64];
  std::snprintf(row, sizeof row, "%08llx 8 FUNC GLOBAL DEFAULT ABS", static_cast<unsigned long long>(address | 1));
  return row;
}

// The ELF header fields of a file that an import library shares with its image or must have of its own.
std::string header_field(const std::string& path, const std::string& name) {
  std::istringstream in(kovtest::run_output("llvm-readelf -h '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || line.substr(0, colon).find(name) == std::string::npos) continue;
    const size_t at = line.find_first_not_of(' ', colon + 1);
    return at == std::string::npos ? "" : line.substr(at);
  }
  return "";
}

class ArmCmse : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!armlinktest::have_tools() || !kovtest::tool_exists("yaml2obj")) GTEST_SKIP() << "LLVM tools missing";
    start_ = armlinktest::assemble(dir_, "start", START_S, "thumbv8m.main-none-eabi");
    secure_ = armlinktest::compile(dir_, "secure", SECURE_C, secure_triple_flags());
    baz_ = armlinktest::compile(dir_, "baz", BAZ_C, secure_triple_flags());
    ASSERT_FALSE(start_.empty() || secure_.empty() || baz_.empty());
  }
  scratch_dir dir_;
  std::string start_, secure_, baz_;
};

TEST_F(ArmCmse, EntryFunctionsGetSecureGatewayVeneersAndRun) {
  std::string diagnostics;
  std::string linked = cmse_link(dir_, "secure.elf", {start_, secure_}, {}, &diagnostics);
  ASSERT_FALSE(linked.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  // The veneers in stub-table order, 8 bytes apart, the section padded to 32 bytes.
  const uint64_t foo = armlinktest::symbol_value(linked, "foo") & ~uint64_t{1};
  const uint64_t bar = armlinktest::symbol_value(linked, "bar") & ~uint64_t{1};
  EXPECT_EQ(std::min(foo, bar), SGSTUBS);
  EXPECT_EQ(std::max(foo, bar), SGSTUBS + 8);
  expect_veneer(linked, "foo", foo);
  expect_veneer(linked, "bar", bar);
  EXPECT_EQ(armlinktest::sections_of(linked)[".zul.sgstubs"].bytes.size(), 32u);
  const std::string listing = kovtest::run_output("llvm-objdump -d --triple=thumbv8m.main-none-eabi -j .zul.sgstubs '" +
                                                  linked + "'");
  EXPECT_NE(listing.find("sg"), std::string::npos) << listing;
  EXPECT_NE(listing.find("b.w"), std::string::npos) << listing;
  // The exported names are global functions of 8 bytes at the veneers.
  const std::string symbols = kovtest::run_output("llvm-readelf -s --wide '" + linked + "'");
  EXPECT_NE(symbols.find("     8 FUNC    GLOBAL DEFAULT"), std::string::npos) << symbols;
  if (!kovtest::tool_exists("qemu-system-arm")) return;
  const armlinktest::run_result run = armlinktest::run_program(
      "timeout 20 qemu-system-arm -M mps2-an505 -nographic -monitor none -semihosting -kernel '" + linked + "' 2>&1");
  EXPECT_EQ(run.status, EXPECTED_STATUS) << run.output;
}

// The earlier link listed foo at +16 and bar at +0: they stay there, and baz comes after the highest one.
TEST_F(ArmCmse, ImportLibraryKeepsVeneerAddresses) {
  std::string library = import_library(dir_, "old.lib", {{"foo", SGSTUBS + 16}, {"bar", SGSTUBS}});
  ASSERT_FALSE(library.empty());
  cmse_options o;
  o.import_library = library;
  std::string diagnostics;
  std::string linked = cmse_link(dir_, "again.elf", {start_, secure_, baz_}, o, &diagnostics);
  ASSERT_FALSE(linked.empty()) << diagnostics;
  expect_veneer(linked, "foo", SGSTUBS + 16);
  expect_veneer(linked, "bar", SGSTUBS);
  expect_veneer(linked, "baz", SGSTUBS + 24);
  EXPECT_EQ(armlinktest::sections_of(linked)[".zul.sgstubs"].bytes.size(), 32u);
  // baz is new, and no output import library tells the non-secure side where it went.
  EXPECT_NE(diagnostics.find("new entry function(s) introduced but no output import library specified:\nerror:   baz"),
            std::string::npos)
      << diagnostics;
  if (!kovtest::tool_exists("qemu-system-arm")) return;
  const armlinktest::run_result run = armlinktest::run_program(
      "timeout 20 qemu-system-arm -M mps2-an505 -nographic -monitor none -semihosting -kernel '" + linked + "' 2>&1");
  EXPECT_EQ(run.status, EXPECTED_STATUS) << run.output;
}

// The link writes its import library: the entry functions' exported names, absolute at their veneers, and
// nothing else of the image (not _start, not the __acle_se_ functions); an object for the image's machine.
TEST_F(ArmCmse, LinkWritesSecureGatewayImportLibrary) {
  cmse_options o;
  o.out_implib = dir_.file("secure.lib");
  std::string diagnostics;
  std::string linked = cmse_link(dir_, "secure.elf", {start_, secure_}, o, &diagnostics);
  ASSERT_FALSE(linked.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  const std::map<std::string, std::string> rows = kovtest::symbol_rows(o.out_implib);
  ASSERT_EQ(rows.size(), 2u) << kovtest::run_output("llvm-readelf -s '" + o.out_implib + "'");
  for (const char* function : {"foo", "bar"}) {
    SCOPED_TRACE(function);
    const uint64_t veneer = armlinktest::symbol_value(linked, function) & ~uint64_t{1};
    expect_veneer(linked, function, veneer);
    ASSERT_EQ(rows.count(function), 1u);
    EXPECT_EQ(rows.at(function), veneer_row(veneer));
  }
  EXPECT_EQ(header_field(o.out_implib, "Type"), "REL (Relocatable file)");
  EXPECT_EQ(header_field(o.out_implib, "Machine"), "ARM");
  EXPECT_EQ(header_field(o.out_implib, "Entry point address"), "0x0");
  EXPECT_EQ(header_field(o.out_implib, "Flags"), header_field(linked, "Flags"));
  // The non-secure side links against it: ld.lld reads it as an ordinary object.
  EXPECT_TRUE(kovtest::run("ld.lld -r -o '" + dir_.file("ns.o") + "' '" + o.out_implib + "'"));
}

// A later link of a changed program (bar removed, baz new) given the first link's library: foo keeps its veneer's
// address, bar's slot stays empty, baz goes after the highest listed veneer; the new library lists foo and baz,
// so the new function is no longer reported as unknown to the non-secure side.
TEST_F(ArmCmse, SecondLinkKeepsTheWrittenLibraryAddresses) {
  cmse_options first;
  first.out_implib = dir_.file("first.lib");
  std::string diagnostics;
  std::string linked = cmse_link(dir_, "first.elf", {start_, secure_}, first, &diagnostics);
  ASSERT_FALSE(linked.empty()) << diagnostics;
  const uint64_t foo = armlinktest::symbol_value(linked, "foo") & ~uint64_t{1};
  const uint64_t bar = armlinktest::symbol_value(linked, "bar") & ~uint64_t{1};

  const std::string changed_start = armlinktest::assemble(
      dir_, "start2", std::string(START_S).replace(std::string(START_S).find("bl bar"), 6, "bl baz"),
      "thumbv8m.main-none-eabi");
  const std::string foo_only = armlinktest::compile(dir_, "foo", FOO_C, secure_triple_flags());
  ASSERT_FALSE(changed_start.empty() || foo_only.empty());
  cmse_options second;
  second.import_library = first.out_implib;
  second.out_implib = dir_.file("second.lib");
  std::string again = cmse_link(dir_, "second.elf", {changed_start, foo_only, baz_}, second, &diagnostics);
  ASSERT_FALSE(again.empty()) << diagnostics;
  expect_veneer(again, "foo", foo);
  expect_veneer(again, "baz", SGSTUBS + 16);
  EXPECT_NE(diagnostics.find("entry function `bar' disappeared from secure code"), std::string::npos) << diagnostics;
  EXPECT_EQ(diagnostics.find("no output import library specified"), std::string::npos) << diagnostics;
  const std::map<std::string, std::string> rows = kovtest::symbol_rows(second.out_implib);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.count("bar"), 0u);
  ASSERT_EQ(rows.count("foo") + rows.count("baz"), 2u);
  EXPECT_EQ(rows.at("foo"), veneer_row(foo));
  EXPECT_EQ(rows.at("baz"), veneer_row(SGSTUBS + 16));
  EXPECT_GT(SGSTUBS + 16, std::max(foo, bar));
  if (!kovtest::tool_exists("qemu-system-arm")) return;
  const armlinktest::run_result run = armlinktest::run_program(
      "timeout 20 qemu-system-arm -M mps2-an505 -nographic -monitor none -semihosting -kernel '" + again + "' 2>&1");
  EXPECT_EQ(run.status, CHANGED_STATUS) << run.output;
}

TEST_F(ArmCmse, SpecialSymbolAndImportLibraryErrorsFailTheLink) {
  const std::string local_special = armlinktest::assemble(dir_, "local",
                                                          "    .syntax unified\n    .thumb\n    .text\n"
                                                          "    .type __acle_se_quux, %function\n"
                                                          "__acle_se_quux:\n    bx lr\n",
                                                          "thumbv8m.main-none-eabi");
  const std::string absent = armlinktest::assemble(dir_, "absent",
                                                   "    .syntax unified\n    .thumb\n    .text\n"
                                                   "    .globl __acle_se_ghost\n    .type __acle_se_ghost, %function\n"
                                                   "    .thumb_func\n__acle_se_ghost:\n    bx lr\n"
                                                   "    .size __acle_se_ghost, 2\n",
                                                   "thumbv8m.main-none-eabi");
  // The standard symbol only referred to, not defined: no section of it to compare with the special symbol's.
  const std::string undefined = armlinktest::assemble(dir_, "undefined",
                                                      "    .syntax unified\n    .thumb\n    .text\n"
                                                      "    .globl __acle_se_ghost2\n    .type __acle_se_ghost2, %function\n"
                                                      "    .thumb_func\n__acle_se_ghost2:\n    b.w ghost2\n"
                                                      "    .size __acle_se_ghost2, 4\n",
                                                      "thumbv8m.main-none-eabi");
  const std::string not_absolute = import_library(dir_, "rel.lib", {{"foo", 0}}, ".text");
  const std::string moved = import_library(dir_, "moved.lib", {{"foo", SGSTUBS + 8}, {"bar", SGSTUBS + 16}});
  ASSERT_FALSE(local_special.empty() || absent.empty() || undefined.empty() || not_absolute.empty() || moved.empty());
  struct error_case {
    const char* name;
    std::vector<std::string> objects;
    std::string library;
    bool cmse_import_library;
    const char* message;
  } cases[] = {
      {"local_special", {start_, secure_, local_special}, "", true, "invalid special symbol `__acle_se_quux'"},
      {"absent_standard", {start_, secure_, absent}, "", true, "absent standard symbol `ghost'"},
      {"undefined_standard", {start_, secure_, undefined}, "", true, "invalid standard symbol `ghost2'"},
      {"not_absolute", {start_, secure_}, not_absolute, true, "invalid import library entry: `foo'"},
      {"start_moved", {start_, secure_}, moved, true, "start address of `.zul.sgstubs' is different"},
      {"not_secure_gateway", {start_, secure_}, moved, false, "--in-implib only supported for Secure Gateway"},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.name);
    cmse_options o;
    o.import_library = c.library;
    o.cmse_import_library = c.cmse_import_library;
    std::string diagnostics;
    EXPECT_TRUE(cmse_link(dir_, std::string(c.name) + ".elf", c.objects, o, &diagnostics).empty());
    EXPECT_NE(diagnostics.find(c.message), std::string::npos) << diagnostics;
    EXPECT_EQ(diagnostics.find("and its special symbol are in different sections"), std::string::npos) << diagnostics;
  }
}

// Special symbols in code for an earlier M-profile architecture are refused.
TEST_F(ArmCmse, SpecialSymbolsNeedArmv8M) {
  const std::string v7m = armlinktest::assemble(dir_, "v7m",
                                                "    .syntax unified\n    .arch armv7-m\n    .thumb\n    .text\n"
                                                "    .word stack_top\n    .word _start\n"
                                                "    .globl _start, f, __acle_se_f\n"
                                                "    .type f, %function\n    .type __acle_se_f, %function\n"
                                                "    .thumb_func\n_start:\n"
                                                "    .thumb_func\nf:\n__acle_se_f:\n    bx lr\n"
                                                "    .size f, 2\n    .size __acle_se_f, 2\n"
                                                "    .bss\n    .space 64\nstack_top:\n",
                                                "thumbv7m-none-eabi");
  ASSERT_FALSE(v7m.empty());
  std::string diagnostics;
  EXPECT_TRUE(cmse_link(dir_, "v7m.elf", {v7m}, {}, &diagnostics).empty());
  EXPECT_NE(diagnostics.find("special symbol `__acle_se_f' only allowed for ARMv8-M architecture or later"),
            std::string::npos)
      << diagnostics;
}

// Nothing in the image calls the entry functions: section collection keeps them (the non-secure side calls them)
// and drops an unused function of another unit.
TEST_F(ArmCmse, CollectionKeepsEntryFunctions) {
  const std::string quiet = armlinktest::assemble(dir_, "quiet",
                                                  "    .syntax unified\n    .arch armv8-m.main\n    .thumb\n"
                                                  "    .text\n    .word 0\n    .word _start\n    .globl _start\n"
                                                  "    .thumb_func\n_start:\n    b _start\n"
                                                  "    .section .zul.sgstubs, \"axR\", %progbits\n",
                                                  "thumbv8m.main-none-eabi");
  const std::string split = armlinktest::compile(dir_, "split", SECURE_C, secure_triple_flags() + " -ffunction-sections");
  const std::string unused = armlinktest::compile(dir_, "unused", "int unused_fn(int x) { return x; }\n",
                                                  secure_triple_flags() + " -ffunction-sections");
  ASSERT_FALSE(quiet.empty() || split.empty() || unused.empty());
  cmse_options o;
  o.collect = true;
  std::string diagnostics;
  std::string linked = cmse_link(dir_, "collected.elf", {quiet, split, unused}, o, &diagnostics);
  ASSERT_FALSE(linked.empty()) << diagnostics;
  expect_veneer(linked, "foo", armlinktest::symbol_value(linked, "foo") & ~uint64_t{1});
  expect_veneer(linked, "bar", armlinktest::symbol_value(linked, "bar") & ~uint64_t{1});
  EXPECT_EQ(armlinktest::symbol_value(linked, "unused_fn"), 0u);
}

// An import library keeps the functions whose __acle_se_ twin is defined, global or weak, and nothing else.
TEST_F(ArmCmse, ImportLibraryKeepsOnlySecureEntryFunctions) {
  std::string diagnostics;
  std::vector<std::string> kept;
  std::string linked = cmse_link(dir_, "filter.elf", {start_, secure_}, {}, &diagnostics, [&](linkdrv::link& l) {
    kov_section text{};
    kov_symbol foo{}, bar{}, start{}, data{};
    foo.name = "foo", foo.flags = KOV_SYM_GLOBAL | KOV_SYM_FUNCTION, foo.section = &text;
    bar.name = "bar", bar.flags = KOV_SYM_WEAK | KOV_SYM_FUNCTION, bar.section = &text;
    start.name = "_start", start.flags = KOV_SYM_GLOBAL | KOV_SYM_FUNCTION, start.section = &text;
    data.name = "foo", data.flags = KOV_SYM_GLOBAL, data.section = &text;  // not a function
    kov_symbol* symbols[] = {&start, &foo, &data, &bar, nullptr};
    const uint64_t n = arm_filter_import_library_symbols(l.output(), &l.info(), symbols, 4);
    for (uint64_t i = 0; i < n; ++i) kept.emplace_back(symbols[i]->name);
    EXPECT_EQ(symbols[n], nullptr);
  });
  ASSERT_FALSE(linked.empty()) << diagnostics;
  EXPECT_EQ(kept, (std::vector<std::string>{"foo", "bar"}));
}

}  // namespace
