// Links of RISC-V objects through the test driver: programs built by clang for rv64gc and rv32imac, linked without
// relaxation byte for byte like ld.lld and with relaxation into the shorter forms, all run under QEMU alike.
#include "kov/elf-write.h"
#include "kov/elfxx-riscv.h"
#include "tests/kov/kov-test-util.h"
#include "tests/kov/link-compare-util.h"
#include "tests/link/link-driver.h"
#include "tests/link/reloc-checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

bool have_tools() { return kovtest::tool_exists("clang") && kovtest::tool_exists("ld.lld"); }

// One of the two word sizes, with the compiler's target and options and the emulator that runs it.
struct rv_target {
  const char* name;
  const char* triple;
  const char* options;   // the ISA, ABI and code model
  const char* vector;
  const char* qemu;
};

// rv64gc in the medany model (RAM at 0x80000000 is out of an absolute LUI's reach), rv32imac in the medlow
// model: PC-relative pairs in one, absolute LUI pairs in the other.
const rv_target RV64 = {"rv64", "riscv64-unknown-elf", "-march=rv64gc -mabi=lp64d -mcmodel=medany",
                        "elf64-littleriscv", "qemu-system-riscv64"};
const rv_target RV32 = {"rv32", "riscv32-unknown-elf", "-march=rv32imac -mabi=ilp32 -mcmodel=medlow",
                        "elf32-littleriscv", "qemu-system-riscv32"};

// A program's start: the global pointer and the stack, main's result handed to the semihosting exit call. It is
// never relaxed itself: the global pointer must be set before anything relies on it.
constexpr const char* START_S = R"(
    .option norelax
    .text
    .globl _start
_start:
    la gp, __global_pointer$
    la sp, stack_top
    call main
    la t0, exit_block
#if __riscv_xlen == 64
    sd a0, 8(t0)
#else
    sw a0, 4(t0)
#endif
    li a0, 0x20
    mv a1, t0
    call semihost
1:  j 1b

    # The semihosting call: the three instructions the debugger recognises, aligned not to straddle a page.
    .balign 16
    .globl semihost
semihost:
    .option push
    .option norvc
    slli zero, zero, 0x1f
    ebreak
    srai zero, zero, 7
    .option pop
    ret

    .data
    .balign 8
exit_block:
#if __riscv_xlen == 64
    .dword 0x20026, 0
#else
    .word 0x20026, 0
#endif
    .section .sdata, "aw"
    .globl __global_pointer$
    .set __global_pointer$, . + 0x800
    .bss
    .balign 16
    .zero 8192
stack_top:
)";

// Globals near and far, a table of pointers, a function pointer, a switch, strings and a call to another unit.
constexpr const char* MAIN_C = R"(
extern long semihost(long operation, const void *argument);
static void put(const char *text) { semihost(4, text); }
extern int scale(int);
static const char alpha[] = "alpha\n", beta[] = "beta\n", gamma_[] = "gamma\n";
const char *const names[] = {alpha, beta, gamma_};
int counter = 5;
short small_data = 3;
static long big[64] = {1, 2, 3, 4};
static int add(int a, int b) { return a + b; }
int (*volatile op)(int, int) = add;
static void put_num(unsigned v) {
  char t[16];
  int i = 15;
  t[i] = 0;
  do { t[--i] = (char)('0' + v % 10); v /= 10; } while (v);
  put(&t[i]);
  put("\n");
}
static int pick(volatile int k) {
  switch (k) { case 0: return 11; case 1: return 23; case 2: return 37; case 3: return 41; case 4: return 53; default: return 0; }
}
int main(void) {
  for (int i = 0; i < 3; i++) put(names[i]);
  put_num((unsigned)op(counter, 37));
  put_num((unsigned)(big[3] + pick(2) + scale(3) + small_data));
  return op(40, 2);
}
)";

constexpr const char* SCALE_C = R"(
int factor = 7;
int scale(int v) { return v * factor; }
)";

constexpr const char* EXPECTED_OUTPUT = "alpha\nbeta\ngamma\n42\n65\n";
constexpr int EXPECTED_STATUS = 42;

// A relaxable object goes through assembly text: the compiler's own object output carries no R_RISCV_RELAX marks.
std::string compile(const scratch_dir& dir, const rv_target& t, const std::string& name, const std::string& source,
                    bool relax, const char* language = "c") {
  const bool c = std::string(language) == "c";
  std::string src = dir.file(name + (c ? ".c" : ".S")), o = dir.file(name + ".o");
  kovtest::write_file(src, source);
  const std::string cc = std::string("clang --target=") + t.triple + " " + t.options +
                         (relax ? " -mrelax" : " -mno-relax") + " -O1 -ffreestanding ";
  if (relax && c) {
    std::string s = dir.file(name + ".s");
    return kovtest::run(cc + "-S '" + src + "' -o '" + s + "'") && kovtest::run(cc + "-c '" + s + "' -o '" + o + "'")
               ? o
               : "";
  }
  return kovtest::run(cc + "-c '" + src + "' -o '" + o + "'") ? o : "";
}

// Programs run from QEMU's RAM at 0x80000000; absolute addresses of RV64 code reach only the lowest 2 GiB.
// The driver lays the link out as a linker does, with the relaxation passes last when asked.
linkdrv::settings rv_settings(const rv_target& t, const std::string& output, uint64_t base, bool relax = false) {
  linkdrv::settings s;
  s.vector = t.vector;
  s.output_name = output;
  s.base_address = base;
  s.relax = relax;
  return s;
}

// The driver's written link of the objects, relaxed when asked; "" on failure, with the diagnostics.
std::string driver_link(const rv_target& t, const std::string& output, const std::vector<std::string>& objects,
                        bool relax, std::string* diagnostics, uint64_t base = 0x80000000) {
  linkdrv::link l(rv_settings(t, output, base, relax));
  bool ok = l.ok();
  for (const std::string& o : objects) ok = ok && l.add(o);
  ok = ok && l.run_final();
  *diagnostics = l.all_diagnostics();
  return ok ? output : "";
}

linkcompare::run_result run_qemu(const rv_target& t, const std::string& program) {
  return linkcompare::run_program(std::string("timeout 20 ") + t.qemu +
                                  " -M virt -bios none -semihosting -nographic -monitor none -kernel '" + program +
                                  "' 2>&1");
}

class RiscvProgram : public ::testing::TestWithParam<const rv_target*> {
 protected:
  void SetUp() override {
    if (!have_tools()) GTEST_SKIP() << "clang or ld.lld missing";
  }
  std::vector<std::string> objects(bool relax) {
    const rv_target& t = *GetParam();
    std::string suffix = relax ? "-relax" : "";
    std::vector<std::string> o = {compile(dir, t, "start", START_S, false, "assembler-with-cpp"),
                                  compile(dir, t, "main" + suffix, MAIN_C, relax),
                                  compile(dir, t, "scale" + suffix, SCALE_C, relax)};
    for (const std::string& path : o) EXPECT_FALSE(path.empty());
    return o;
  }
  scratch_dir dir;
};

// Without relaxation the driver's link and ld.lld's at the same addresses hold the same bytes and run alike.
TEST_P(RiscvProgram, LinksLikeLldAndRunsUnderQemu) {
  const rv_target& t = *GetParam();
  std::vector<std::string> o = objects(false);
  std::string diagnostics;
  std::string ours = driver_link(t, dir.file("prog.elf"), o, false, &diagnostics);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  std::string theirs = linkcompare::lld_twin(dir, "prog.lld.elf", ours, o, "-static -e _start");
  ASSERT_FALSE(theirs.empty());
  relocheck::result lld_checked = linkcompare::check_lld_link(theirs);
  EXPECT_EQ(lld_checked.wrong, 0u) << lld_checked.summary();
  EXPECT_GT(lld_checked.right, 0u) << lld_checked.summary();
  EXPECT_EQ(linkcompare::byte_differences(ours, theirs, {".text", ".rodata", ".data", ".sdata"}), "");
  if (!kovtest::tool_exists(t.qemu)) GTEST_SKIP() << t.qemu << " missing";
  linkcompare::run_result a = run_qemu(t, ours), b = run_qemu(t, theirs);
  EXPECT_EQ(a.output, EXPECTED_OUTPUT);
  EXPECT_EQ(a.status, EXPECTED_STATUS);
  EXPECT_EQ(a.output, b.output);
  EXPECT_EQ(a.status, b.status);
}

// With relaxation the program is shorter and still runs as ld.lld's link of the unrelaxed objects does.
TEST_P(RiscvProgram, RelaxedRunsLikeTheUnrelaxedLldLink) {
  const rv_target& t = *GetParam();
  std::vector<std::string> plain = objects(false), relaxable = objects(true);
  std::string diagnostics;
  std::string relaxed = driver_link(t, dir.file("relaxed.elf"), relaxable, true, &diagnostics);
  ASSERT_FALSE(relaxed.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  std::string unrelaxed = driver_link(t, dir.file("unrelaxed.elf"), relaxable, false, &diagnostics);
  ASSERT_FALSE(unrelaxed.empty()) << diagnostics;
  EXPECT_LT(linkcompare::sections_of(relaxed)[".text"].bytes.size(),
            linkcompare::sections_of(unrelaxed)[".text"].bytes.size());
  std::string theirs = linkcompare::lld_twin(dir, "plain.lld.elf", unrelaxed, plain, "-static -e _start");
  ASSERT_FALSE(theirs.empty());
  relocheck::result lld_checked = linkcompare::check_lld_link(theirs);
  EXPECT_EQ(lld_checked.wrong, 0u) << lld_checked.summary();
  EXPECT_GT(lld_checked.right, 0u) << lld_checked.summary();
  if (!kovtest::tool_exists(t.qemu)) GTEST_SKIP() << t.qemu << " missing";
  linkcompare::run_result a = run_qemu(t, relaxed), b = run_qemu(t, unrelaxed), c = run_qemu(t, theirs);
  EXPECT_EQ(a.output, EXPECTED_OUTPUT);
  EXPECT_EQ(a.status, EXPECTED_STATUS);
  EXPECT_EQ(b.output, c.output);
  EXPECT_EQ(a.output, c.output);
  EXPECT_EQ(a.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Riscv, RiscvProgram, ::testing::Values(&RV64, &RV32),
                         [](const ::testing::TestParamInfo<const rv_target*>& i) { return std::string(i.param->name); });

// ---------------------------------------------------------------------------------------------------------------
// Every relocation form a static link resolves, against ld.lld's link of the same object

constexpr const char* KINDS_S = R"(
    .option norelax
    .text
    .globl _start
_start:
    lui a0, %hi(word)
    addi a0, a0, %lo(word)
    lw a1, %lo(word)(a0)
    sw a1, %lo(word)(a0)
1:  auipc a2, %pcrel_hi(word)
    addi a2, a2, %pcrel_lo(1b)
2:  auipc a3, %pcrel_hi(word + 8)
    sw a1, %pcrel_lo(2b)(a3)
    beq a0, a1, callee
    jal callee
    call callee
    tail callee
    c.beqz a0, callee
    c.j callee
    lui a4, %tprel_hi(tls_a)
    add a4, a4, tp, %tprel_add(tls_a)
    lw a5, %tprel_lo(tls_a)(a4)
    sw a5, %tprel_lo(tls_a)(a4)
3:  auipc a6, %got_pcrel_hi(word)
#if __riscv_xlen == 64
    ld a6, %pcrel_lo(3b)(a6)
#else
    lw a6, %pcrel_lo(3b)(a6)
#endif
4:  auipc a7, %tls_ie_pcrel_hi(tls_b)
#if __riscv_xlen == 64
    ld a7, %pcrel_lo(4b)(a7)
#else
    lw a7, %pcrel_lo(4b)(a7)
#endif
5:  auipc a0, %tls_gd_pcrel_hi(tls_c)
    addi a0, a0, %pcrel_lo(5b)
    ret
callee:
    ret

    .data
    .p2align 3
word:
    .word 0x11223344
    .word word
    .word word - .
#if __riscv_xlen == 64
    .quad word + 4
#endif

    .section .tdata, "awT", @progbits
    .p2align 3
tls_a: .word 1
tls_b: .word 2
tls_c: .word 3
)";

// Label differences of a relaxable object: ADD and SUB pairs of every width.
constexpr const char* DIFFERENCES_S = R"(
    .text
    .globl far_code
far_code:
    call far_code
    nop
after:
    ret
    .data
    .byte after - far_code
    .half after - far_code
    .word after - far_code
#if __riscv_xlen == 64
    .quad after - far_code
#endif
)";

class RiscvRelocations : public ::testing::TestWithParam<const rv_target*> {};

TEST_P(RiscvRelocations, EveryStaticFormMatchesLld) {
  if (!have_tools()) GTEST_SKIP() << "clang or ld.lld missing";
  const rv_target& t = *GetParam();
  scratch_dir dir;
  std::string kinds = compile(dir, t, "kinds", KINDS_S, false, "assembler-with-cpp"),
              differences = compile(dir, t, "differences", DIFFERENCES_S, true, "assembler-with-cpp");
  ASSERT_FALSE(kinds.empty() || differences.empty());
  std::string diagnostics;
  std::string ours = driver_link(t, dir.file("kinds.elf"), {kinds, differences}, false, &diagnostics, 0x10000);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  std::string theirs = linkcompare::lld_twin(dir, "kinds.lld.elf", ours, {kinds, differences}, "-static -z norelro -e _start");
  ASSERT_FALSE(theirs.empty());
  relocheck::result lld_checked = linkcompare::check_lld_link(theirs);
  EXPECT_EQ(lld_checked.wrong, 0u) << lld_checked.summary();
  EXPECT_GT(lld_checked.right, 0u) << lld_checked.summary();
  EXPECT_EQ(linkcompare::byte_differences(ours, theirs, {".text", ".data", ".got", ".tdata"}), "");
}

INSTANTIATE_TEST_SUITE_P(Riscv, RiscvRelocations, ::testing::Values(&RV64, &RV32),
                         [](const ::testing::TestParamInfo<const rv_target*>& i) { return std::string(i.param->name); });

// ---------------------------------------------------------------------------------------------------------------
// Hostile objects, written out by yaml2obj

struct rv_reloc {
  unsigned offset;
  const char* type;
  const char* symbol;
  long addend = 0;
};

std::string rv_yaml(const std::string& text, const std::vector<rv_reloc>& relocs, const std::string& symbols,
                    const char* order = "ELFDATA2LSB", const char* elf_class = "ELFCLASS64") {
  std::string y = std::string("--- !ELF\nFileHeader:\n  Class: ") + elf_class + "\n  Data: " + order +
                  "\n  Type: ET_REL\n"
                  "  Machine: EM_RISCV\n  Flags: [ EF_RISCV_RVC, EF_RISCV_FLOAT_ABI_DOUBLE ]\nSections:\n"
                  "  - Name: .text\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]\n"
                  "    AddressAlign: 4\n    Content: \"" + text + "\"\n"
                  "  - Name: .rela.text\n    Type: SHT_RELA\n    Info: .text\n    Relocations:\n";
  for (const rv_reloc& r : relocs)
    y += "      - Offset: " + std::to_string(r.offset) + "\n        Symbol: " + r.symbol + "\n        Type: " + r.type +
         "\n        Addend: " + std::to_string(r.addend) + "\n";
  return y + "Symbols:\n  - Name: .text\n    Type: STT_SECTION\n    Section: .text\n" + symbols;
}

constexpr const char* LOCAL_L = "  - Name: l\n    Section: .text\n    Value: 0\n";
constexpr const char* LOCAL_ABSOLUTE_LA = "  - Name: la\n    Index: SHN_ABS\n    Value: 0x100\n";
constexpr const char* GLOBAL_F = "  - Name: f\n    Section: .text\n    Value: 0\n    Binding: STB_GLOBAL\n";
constexpr const char* WEAK_W = "  - Name: w\n    Binding: STB_WEAK\n";
constexpr const char* ABSOLUTE_A = "  - Name: a\n    Index: SHN_ABS\n    Value: 0x100\n    Binding: STB_GLOBAL\n";
// Absolute addresses at the top of a 32-bit address space, and zero.
constexpr const char* ABSOLUTE_HIGH =
    "  - Name: high_a\n    Index: SHN_ABS\n    Value: 0xfffff000\n    Binding: STB_GLOBAL\n"
    "  - Name: high_b\n    Index: SHN_ABS\n    Value: 0xfffff800\n    Binding: STB_GLOBAL\n"
    "  - Name: zero\n    Index: SHN_ABS\n    Value: 0\n    Binding: STB_GLOBAL\n";

struct rv_hostile_case {
  const char* name;
  const char* text;
  std::vector<rv_reloc> relocs;
  bool relax;
  const char* kind;    // a diagnostic expected, or null for a link that must only not go wrong
  const char* report;
  const char* relocated = nullptr;  // the section's bytes after relocation, in hex, when they are checked
  const rv_target* target = &RV64;
};

class RiscvHostile : public ::testing::TestWithParam<rv_hostile_case> {};

// Hostile objects and the edge cases of narrow fields: each is reported, or left as it is, and nothing outside the
// section is read or written; where given, the relocated bytes are checked too.
TEST_P(RiscvHostile, AreReportedOrLeftAlone) {
  if (!kovtest::tool_exists("yaml2obj")) GTEST_SKIP() << "yaml2obj missing";
  const rv_hostile_case& c = GetParam();
  scratch_dir dir;
  std::string y = dir.file("hostile.yaml"), o = dir.file("hostile.o");
  const bool rv32 = c.target == &RV32;
  kovtest::write_file(y, rv_yaml(c.text, c.relocs,
                                 std::string(LOCAL_L) + LOCAL_ABSOLUTE_LA + GLOBAL_F + WEAK_W + ABSOLUTE_A + ABSOLUTE_HIGH,
                                 "ELFDATA2LSB", rv32 ? "ELFCLASS32" : "ELFCLASS64"));
  ASSERT_TRUE(kovtest::run("yaml2obj '" + y + "' -o '" + o + "'"));
  linkdrv::settings s = rv_settings(*c.target, "", 0x10000, c.relax);
  s.entry = "f";
  linkdrv::link l(s);
  ASSERT_TRUE(l.ok() && l.add(o));
  bool ok = l.lay_out() && l.relocate();
  if (c.kind != nullptr) {
    EXPECT_TRUE(l.reported(c.kind, c.report)) << l.all_diagnostics();
  } else {
    EXPECT_TRUE(ok) << l.all_diagnostics();
  }
  EXPECT_FALSE(l.reported("error", "assertion fail")) << l.all_diagnostics();
  if (c.relocated != nullptr) {
    kov_section* text = nullptr;
    for (kov_file* f : l.inputs())
      if (kov_section* s = kov_find_section_by_name(f, ".text")) text = s;
    const std::vector<uint8_t>* bytes = text != nullptr ? l.relocated(text) : nullptr;
    ASSERT_NE(bytes, nullptr);
    std::string hex;
    for (uint8_t b : *bytes) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
    EXPECT_EQ(hex, c.relocated);
  }
}

// auipc ra, 0; jalr ra, 0(ra) and nops.
constexpr const char* CALL_BYTES = "97000000e7800000";

const rv_hostile_case rv_hostile_cases[] = {
    {"call_past_the_end", "13000000" "97000000", {{4, "R_RISCV_CALL", "f"}}, false, "message",
     "internal error: out of range error"},
    {"add_past_the_end", "1300", {{1, "R_RISCV_ADD32", "f"}}, false, "message", "internal error: out of range error"},
    {"hi20_far_past_the_end", "13000000", {{0x7ffffff0, "R_RISCV_HI20", "f"}}, false, "message",
     "internal error: out of range error"},
    {"pcrel_lo_without_its_hi", "13000000" "13000000", {{4, "R_RISCV_PCREL_LO12_I", "l"}}, false, "dangerous",
     "%pcrel_lo missing matching %pcrel_hi"},
    {"pcrel_lo_with_addend_of_got", "17050000" "03350500",
     {{0, "R_RISCV_GOT_HI20", "f"}, {4, "R_RISCV_PCREL_LO12_I", "l", 4}}, false, "dangerous",
     "%pcrel_lo with addend isn't allowed for R_RISCV_GOT_HI20"},
    // Relaxation leaves what would need bytes past the section's end.
    {"relaxed_call_past_the_end", "13000000" "97000000", {{4, "R_RISCV_CALL", "f"}, {4, "R_RISCV_RELAX", "f"}}, true,
     "message", "internal error: out of range error"},
    {"relaxed_lui_past_the_end", "1300", {{0, "R_RISCV_HI20", "f"}, {0, "R_RISCV_RELAX", "f"}}, true, "message",
     "internal error: out of range error"},
    {"alignment_past_the_end", "0100", {{0, "R_RISCV_ALIGN", ".text", 6}}, true, nullptr, nullptr},
    // A %pcrel_hi whose %pcrel_lo never comes: the AUIPC goes, nothing else changes.
    {"relaxed_hi20_without_lo12", "17050000" "13000000",
     {{0, "R_RISCV_PCREL_HI20", "f"}, {0, "R_RISCV_RELAX", "f"}}, true, nullptr, nullptr},
    {"relaxed_call", CALL_BYTES, {{0, "R_RISCV_CALL", "f"}, {0, "R_RISCV_RELAX", "f"}}, true, nullptr, nullptr},
    // A local absolute symbol: the call to 0x100 from 0x10000 becomes JAL ra, -0xff00.
    {"relaxed_call_to_a_local_absolute", CALL_BYTES, {{0, "R_RISCV_CALL", "la"}, {0, "R_RISCV_RELAX", "la"}}, true,
     nullptr, nullptr, "ef000f90"},
    // An absolute LUI whose low part never comes: it goes as well when gp or x0 reaches the address.
    {"relaxed_absolute_hi20_without_lo12", "37050000" "13000000",
     {{0, "R_RISCV_HI20", "f"}, {0, "R_RISCV_RELAX", "f"}}, true, nullptr, nullptr},
    // A call to a weak function no input defines goes to address 0: AUIPC ra, 0 and JALR ra, 0(x0).
    {"call_to_an_undefined_weak_function", CALL_BYTES, {{0, "R_RISCV_CALL", "w"}}, false, nullptr, nullptr,
     "97000000e7000000"},
    // C.LUI of a value below 0x800 would have the immediate 0, which C.LUI cannot hold: it becomes C.LI 0.
    {"compressed_lui_of_a_small_value", "0565" "0100", {{0, "R_RISCV_RVC_LUI", "a"}}, false, nullptr, nullptr,
     "01450100"},
    // ELF32 addresses wrap at 4 GiB: an absolute 0xfffff000 is -0x1000 to C.LUI (as ld.lld links it), and
    // 0xfffff800 is within reach of x0, alike written as zero with a negative addend. In ELF64 0xfffff000 is out
    // of C.LUI's reach.
    {"rv32_c_lui_of_an_address_near_the_top", "0565", {{0, "R_RISCV_RVC_LUI", "high_a"}}, false, nullptr, nullptr,
     "7d75", &RV32},
    {"rv32_c_lui_of_zero_less_0x1000", "0565", {{0, "R_RISCV_RVC_LUI", "zero", -0x1000}}, false, nullptr, nullptr,
     "7d75", &RV32},
    {"rv32_gprel_from_x0_near_the_top", "13050500", {{0, "47", "high_b"}}, false, nullptr, nullptr, "13050080",
     &RV32},
    {"rv32_gprel_from_x0_of_zero_less_0x800", "13050500", {{0, "47", "zero", -0x800}}, false, nullptr, nullptr,
     "13050080", &RV32},
    {"rv64_c_lui_of_0xfffff000", "0565", {{0, "R_RISCV_RVC_LUI", "high_a"}}, false, "overflow",
     "relocation R_RISCV_RVC_LUI against `high_a' overflows"},
    // Fields too narrow for their value: a branch to an odd distance or beyond 4 KiB, a JAL beyond 1 MiB.
    {"branch_to_an_odd_distance", "63000000", {{0, "R_RISCV_BRANCH", "f", 1}}, false, "overflow",
     "relocation R_RISCV_BRANCH against `f' overflows"},
    {"branch_beyond_4k", "63000000", {{0, "R_RISCV_BRANCH", "f", 4096}}, false, "overflow",
     "relocation R_RISCV_BRANCH against `f' overflows"},
    {"jal_beyond_1m", "6f000000", {{0, "R_RISCV_JAL", "f", 0x100000}}, false, "overflow",
     "relocation R_RISCV_JAL against `f' overflows"},
    // A %pcrel_lo addend that carries the %pcrel_hi value 0x7f8 into the next high part.
    {"pcrel_lo_addend_changes_the_high_part", "17050000" "13050500",
     {{0, "R_RISCV_PCREL_HI20", "f", 0x7f8}, {4, "R_RISCV_PCREL_LO12_I", "l", 0x10}}, false, "dangerous",
     "the value of %pcrel_hi is 0x0 without any addend, but may be 0x1000 after adding the %pcrel_lo addend"},
};

// A big-endian object: its instructions stay little-endian, its data words are big-endian; the checker reads
// the written link alike.
TEST(RiscvByteOrder, BigEndianDataAndLittleEndianInstructions) {
  if (!kovtest::tool_exists("yaml2obj")) GTEST_SKIP() << "yaml2obj missing";
  scratch_dir dir;
  const std::string y = dir.file("big.yaml"), o = dir.file("big.o");
  // jal x0, g; nop; then a doubleword holding g's address.
  kovtest::write_file(y, rv_yaml("6f000000" "13000000" "0000000000000000",
                                 {{0, "R_RISCV_JAL", "g"}, {8, "R_RISCV_64", "g"}},
                                 "  - Name: g\n    Section: .text\n    Value: 8\n    Binding: STB_GLOBAL\n",
                                 "ELFDATA2MSB"));
  ASSERT_TRUE(kovtest::run("yaml2obj '" + y + "' -o '" + o + "'"));
  rv_target big = RV64;
  big.vector = "elf64-bigriscv";
  linkdrv::settings s = rv_settings(big, dir.file("big.elf"), 0x10000);
  s.entry = "g";
  {
    linkdrv::link l(s);
    ASSERT_TRUE(l.ok() && l.add(o) && l.lay_out() && l.relocate()) << l.all_diagnostics();
    const std::vector<uint8_t>* b = l.relocated(kov_find_section_by_name(l.inputs().front(), ".text"));
    ASSERT_NE(b, nullptr);
    // jal x0, +8 is 0x0080006f, written low byte first; 0x10008 is written high byte first.
    const std::vector<uint8_t> expected = {0x6f, 0x00, 0x80, 0x00, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x08};
    EXPECT_EQ(*b, expected);
  }
  linkdrv::link l(s);
  ASSERT_TRUE(l.ok() && l.add(o) && l.run_final()) << l.all_diagnostics();
  EXPECT_EQ(l.checked->right, 2u) << l.checked->summary();
}

INSTANTIATE_TEST_SUITE_P(Riscv, RiscvHostile, ::testing::ValuesIn(rv_hostile_cases),
                         [](const ::testing::TestParamInfo<rv_hostile_case>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// Relaxation's rewrites, disassembled

// The instructions of code bytes as llvm-objdump prints them, one "mnemonic operands" text each, branch targets
// as offsets from the bytes' start.
std::vector<std::string> disassemble(const scratch_dir& dir, const std::vector<uint8_t>& bytes, bool rv64) {
  std::string raw = dir.file("code.bin"), wrapped = dir.file("code.wrapped");
  kovtest::write_file(raw, bytes);
  std::vector<std::string> lines;
  if (!kovtest::run(std::string("llvm-objcopy -I binary -O ") + (rv64 ? "elf64-littleriscv" : "elf32-littleriscv") +
                    " --rename-section=.data=.text,code '" + raw + "' '" + wrapped + "'"))
    return lines;
  std::istringstream in(kovtest::run_output(std::string("llvm-objdump -d --triple=") + (rv64 ? "riscv64" : "riscv32") +
                                            " --mattr=+m,+a,+c -M no-aliases '" + wrapped + "'"));
  for (std::string line; std::getline(in, line);) {
    size_t tab = line.find('\t');
    if (line.size() < 10 || line[8] != ':' || tab == std::string::npos) continue;
    std::string text = line.substr(tab + 1);
    if (size_t symbol = text.find(" <"); symbol != std::string::npos) text.erase(symbol);
    for (char& c : text)
      if (c == '\t') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    lines.push_back(text);
  }
  return lines;
}

// Links in memory, relaxed; the first input's .text relocated.
struct relaxed_link {
  std::unique_ptr<linkdrv::link> l;
  bool ok = false;
  kov_section* text = nullptr;
  std::vector<uint8_t> bytes;
};

relaxed_link relax_in_memory(const rv_target& t, const std::vector<std::string>& objects, uint64_t base,
                             bool relax = true) {
  relaxed_link r;
  r.l = std::make_unique<linkdrv::link>(rv_settings(t, "", base, relax));
  bool ok = r.l->ok();
  for (const std::string& o : objects) ok = ok && r.l->add(o);
  r.ok = ok && r.l->lay_out() && r.l->relocate();
  r.text = kov_find_section_by_name(r.l->inputs().front(), ".text");
  if (r.text != nullptr)
    if (const std::vector<uint8_t>* b = r.l->relocated(r.text)) r.bytes = *b;
  return r;
}

// Symbols the cases reach: one next to the global pointer, a TLS variable, and an address near zero.
constexpr const char* NEIGHBOURS_S = R"(
    .section .sdata, "aw"
    .globl __global_pointer$, near_gp
    .set __global_pointer$, . + 0x800
    .zero 0x100
near_gp:
    .word 1
    .section .tdata, "awT", @progbits
    .globl tls
    .word 0
tls:
    .word 2
    .globl low
    .set low, 0x100
)";

struct rewrite_case {
  const char* name;
  const rv_target* target;
  const char* source;  // assembled with relaxation allowed, -mattr=+c
  uint64_t base;
  uint64_t size;       // .text after relaxation
  std::vector<std::string> code;  // its first instructions
};

class RiscvRelaxation : public ::testing::TestWithParam<rewrite_case> {};

TEST_P(RiscvRelaxation, RewritesAsTheRulesSay) {
  if (!kovtest::tool_exists("llvm-mc") || !kovtest::tool_exists("llvm-objdump") || !kovtest::tool_exists("llvm-objcopy"))
    GTEST_SKIP() << "llvm-mc, llvm-objcopy or llvm-objdump missing";
  const rewrite_case& c = GetParam();
  const rv_target& t = *c.target;
  scratch_dir dir;
  const std::string triple = t.triple == RV64.triple ? "riscv64" : "riscv32";
  auto assemble = [&](const std::string& name, const std::string& source) {
    std::string src = dir.file(name + ".s"), o = dir.file(name + ".o");
    kovtest::write_file(src, source);
    return kovtest::run("llvm-mc -triple=" + triple + " -mattr=+c,+relax -filetype=obj '" + src + "' -o '" + o + "'")
               ? o
               : "";
  };
  std::string code = assemble("code", c.source), neighbours = assemble("neighbours", NEIGHBOURS_S);
  ASSERT_FALSE(code.empty() || neighbours.empty());
  relaxed_link r = relax_in_memory(t, {code, neighbours}, c.base);
  ASSERT_TRUE(r.ok) << r.l->all_diagnostics();
  EXPECT_EQ(r.l->all_diagnostics(), "");
  ASSERT_NE(r.text, nullptr);
  EXPECT_EQ(r.text->size, c.size);
  std::vector<std::string> code_text = disassemble(dir, r.bytes, t.triple == RV64.triple);
  code_text.resize(std::min(code_text.size(), c.code.size()));
  EXPECT_EQ(code_text, c.code);
  // The same link written: the relocation checker finds every field of the rewritten code right.
  std::string diagnostics;
  EXPECT_NE(driver_link(t, dir.file("written.elf"), {code, neighbours}, true, &diagnostics, c.base), "") << diagnostics;
}

const rewrite_case rewrite_cases[] = {
    // A call 1 KiB away: a tail call becomes C.J, a call with the return address C.JAL on RV32 and JAL on RV64.
    {"tail_call_to_c_j", &RV64, ".text\ntail far\n.skip 1024\nfar: ret\n", 0x10000, 2 + 1024 + 2, {"c.j 0x402"}},
    {"call_to_c_jal", &RV32, ".text\ncall far\n.skip 1024\nfar: ret\n", 0x10000, 2 + 1024 + 2, {"c.jal 0x402"}},
    {"call_to_jal", &RV64, ".text\ncall far\n.skip 1024\nfar: ret\n", 0x10000, 4 + 1024 + 2, {"jal ra, 0x404"}},
    // Out of a JAL's reach the pair stays; an address near zero is reached from x0.
    {"call_stays_far", &RV64, ".text\ncall far\n.skip 0x100000\nfar: ret\n", 0x10000, 8 + 0x100000 + 2,
     {"auipc ra, 256", "jalr ra, 8(ra)"}},
    {"call_near_zero", &RV64, ".text\ncall low\nret\n", 0x200000, 4 + 2, {"jalr ra, 256(zero)", "c.jr ra"}},
    // Without R_RISCV_RELAX nothing changes.
    {"call_without_relax_mark", &RV64, ".option norelax\n.text\ncall far\nfar: ret\n", 0x10000, 8 + 2,
     {"auipc ra, 0", "jalr ra, 8(ra)"}},
    // An absolute address next to the global pointer: the LUI goes, the ADDI counts from gp.
    {"lui_to_gp", &RV32, ".text\nlui a0, %hi(near_gp)\naddi a0, a0, %lo(near_gp)\nlw a1, %lo(near_gp)(a0)\n", 0x10000,
     4 + 4, {"addi a0, gp, -1792", "lw a1, -1792(gp)"}},
    {"pc_relative_to_gp", &RV64, ".text\n1: auipc a0, %pcrel_hi(near_gp)\naddi a0, a0, %pcrel_lo(1b)\n", 0x10000, 4,
     {"addi a0, gp, -1792"}},
    // A %pcrel_lo met before its AUIPC keeps the AUIPC.
    {"pcrel_lo_before_its_hi", &RV64, ".text\nj 2f\n1: addi a0, a0, %pcrel_lo(3f)\nret\n2:\n3: auipc a0, %pcrel_hi(near_gp)\nj 1b\n",
     0x10000, 14, {"c.j 0x8", "addi a0, a0, 248", "c.jr ra", "auipc a0, 1"}},
    // A thread-local variable near the thread pointer: the LUI and the ADD go.
    {"tls_local_exec", &RV64, ".text\nlui a0, %tprel_hi(tls)\nadd a0, a0, tp, %tprel_add(tls)\nlw a1, %tprel_lo(tls)(a0)\n",
     0x10000, 4, {"lw a1, 4(tp)"}},
    // Alignment: 6 NOP bytes reserved at 2 past an 8-byte boundary are all needed and stay as they are; at 4 past,
    // 4 bytes of NOP are written and 2 go.
    {"alignment_all_needed", &RV64, ".text\nc.nop\n.balign 8\nc.nop\n", 0x10000, 10,
     {"c.nop", "addi zero, zero, 0", "c.nop", "c.nop"}},
    {"alignment_partly_needed", &RV64, ".text\nadd a0, a1, a2\n.balign 8\nc.nop\n", 0x10000, 10,
     {"add a0, a1, a2", "addi zero, zero, 0", "c.nop"}},
};

INSTANTIATE_TEST_SUITE_P(Riscv, RiscvRelaxation, ::testing::ValuesIn(rewrite_cases),
                         [](const ::testing::TestParamInfo<rewrite_case>& i) { return std::string(i.param.name); });

std::string assemble_relaxable(const scratch_dir& dir, const std::string& name, const std::string& source,
                               const char* triple = "riscv64") {
  std::string src = dir.file(name + ".s"), o = dir.file(name + ".o");
  kovtest::write_file(src, source);
  return kovtest::run(std::string("llvm-mc -triple=") + triple + " -mattr=+c,+relax -filetype=obj '" + src + "' -o '" +
                      o + "'")
             ? o
             : "";
}

// Two bytes of NOP reserved one byte past a 4-byte boundary cannot align what follows.
TEST(RiscvAlignment, ShortfallIsAnError) {
  if (!kovtest::tool_exists("llvm-mc")) GTEST_SKIP() << "llvm-mc missing";
  scratch_dir dir;
  std::string code = assemble_relaxable(dir, "code", ".text\n.byte 0\n.balign 4\nadd a0, a1, a2\n");
  ASSERT_FALSE(code.empty());
  relaxed_link r = relax_in_memory(RV64, {code}, 0x10000);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.l->reported("error", "(.text+0x1): 3 bytes required for alignment to 4-byte boundary, but only 2 present"))
      << r.l->all_diagnostics();
}

// Deleting bytes moves a symbol that starts where the deleted bytes end, shrinks a function that holds them, and
// leaves one that starts where they start.
TEST(RiscvDeletion, MovesAndShrinksSymbols) {
  if (!kovtest::tool_exists("llvm-mc")) GTEST_SKIP() << "llvm-mc missing";
  scratch_dir dir;
  std::string code = assemble_relaxable(dir, "code", R"(
    .text
    .globl f, at, after
    .type f, @function
f:
    add a0, a1, a2
at:
    lui a0, %hi(low)
after:
    addi a0, a0, %lo(low)
    ret
    .size f, . - f
)");
  std::string neighbours = assemble_relaxable(dir, "neighbours", NEIGHBOURS_S);
  ASSERT_FALSE(code.empty() || neighbours.empty());
  relaxed_link r = relax_in_memory(RV64, {code, neighbours}, 0x10000);
  ASSERT_TRUE(r.ok) << r.l->all_diagnostics();
  auto value = [&](const char* name) { return r.l->symbol(name)->u.defined.value; };
  EXPECT_EQ(value("at"), 4u);
  EXPECT_EQ(value("after"), 4u);
  EXPECT_EQ(elf_entry(r.l->symbol("f"))->size, 4u + 4 + 2);
  EXPECT_EQ(r.text->size, 4u + 4 + 2);
}

// The relocation checker over a relaxed link: the rewritten forms are right as the driver wrote them, and a bit
// flipped in any of their fields is found.
constexpr const char* CHECKED_S = R"(
    .text
    .globl _start
_start:
    call far                          # 0: jal ra, far
    lui a0, %hi(near_gp)              # deleted
    addi a0, a0, %lo(near_gp)         # 4: addi a0, gp, ...
1:  auipc a1, %pcrel_hi(far)          # 8: kept, far lies out of gp's reach
    addi a1, a1, %pcrel_lo(1b)        # 12
    lui a2, %tprel_hi(tls)            # deleted
    add a2, a2, tp, %tprel_add(tls)   # deleted
    lw a3, %tprel_lo(tls)(a2)         # 16: lw a3, 4(tp)
    beq a0, a1, far                   # 20
    ret                               # 24
far:
    ret                               # 26
    .skip 0x3000
    .section .rodata, "a"
    .word far - _start                # an ADD32 and SUB32 pair
)";

struct spoil_case {
  const char* name;
  const char* section;
  uint64_t offset;   // in that section of the output
  uint32_t mask;     // the bits flipped in the 32-bit word there
  uint64_t wrong;    // the fields the checker finds wrong
};

class RiscvChecker : public ::testing::TestWithParam<spoil_case> {};

TEST_P(RiscvChecker, FindsAFieldMadeWrongInARelaxedLink) {
  if (!kovtest::tool_exists("llvm-mc") || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "LLVM tools missing";
  const spoil_case& c = GetParam();
  scratch_dir dir;
  std::string code = assemble_relaxable(dir, "code", CHECKED_S);
  std::string neighbours = assemble_relaxable(dir, "neighbours", NEIGHBOURS_S);
  ASSERT_FALSE(code.empty() || neighbours.empty());
  linkdrv::link l(rv_settings(RV64, dir.file("checked.elf"), 0x10000, true));
  ASSERT_TRUE(l.ok() && l.add(code) && l.add(neighbours));
  ASSERT_TRUE(l.run_final()) << l.all_diagnostics();
  ASSERT_NE(l.checked, nullptr);
  EXPECT_EQ(l.checked->right, 8u) << l.checked->summary();
  EXPECT_EQ(l.checked->unchecked["in bytes relaxation deleted"], 3u) << l.checked->summary();
  const std::string spoiled = dir.file("spoiled.elf");
  ASSERT_TRUE(linkcompare::spoiled_copy(dir.file("checked.elf"), spoiled, c.section, c.offset, c.mask));
  relocheck::result r = relocheck::check(spoiled, *l.placed);
  EXPECT_EQ(r.wrong, c.wrong) << r.summary();
}

const spoil_case spoil_cases[] = {
    {"relaxed_call", ".text", 0, 1u << 21, 1},        // the JAL's imm[1]
    {"low_part_from_gp", ".text", 4, 1u << 20, 1},    // the ADDI's imm[0]
    {"base_register", ".text", 4, 1u << 15, 1},       // gp made sp
    {"auipc", ".text", 8, 1u << 12, 1},               // the AUIPC's imm[12]
    {"pcrel_lo", ".text", 12, 1u << 21, 1},           // its %pcrel_lo's imm[1]
    {"thread_pointer_offset", ".text", 16, 1u << 22, 1},
    {"branch", ".text", 20, 1u << 8, 1},              // the BEQ's imm[1]
    {"label_difference", ".rodata", 0, 1u, 2},        // both halves of the pair
};

INSTANTIATE_TEST_SUITE_P(Riscv, RiscvChecker, ::testing::ValuesIn(spoil_cases),
                         [](const ::testing::TestParamInfo<spoil_case>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// Dynamic links for riscv64-linux: a position-independent executable, an executable and a shared library against
// a library ld.lld made, compared with ld.lld's links at the same addresses

constexpr const char* LIBRARY_C = R"(
int lib_value = 7;
int lib_func(int x) { return x + lib_value; }
)";

// A call through the PLT, data of the library through the GOT (or a copy), a pointer to the library's function and
// pointers to the program's own data.
constexpr const char* USER_C = R"(
extern int lib_value;
extern int lib_func(int);
static int own = 3;
static int *volatile own_pointer = &own;
static int (*volatile func_pointer)(int) = lib_func;
int use(void) { return lib_func(own) + lib_value + *own_pointer + func_pointer(1); }
int _start(void) { return use(); }
)";

// The dynamic relocations of a linked file, "offset type symbol+addend" each, in offset order.
std::vector<std::string> dynamic_relocations(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(kovtest::run_output("llvm-readelf -r --wide '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string offset, info, type, value, rest;
    if (!(words >> offset >> info >> type) || type.rfind("R_RISCV_", 0) != 0) continue;
    std::getline(words, rest);
    // The symbol's value differs with its place in each link's .dynsym: the name and addend stay.
    if (size_t name = rest.find_first_not_of(" 0123456789abcdef"); name != std::string::npos) rest = rest.substr(name);
    else rest = rest.empty() ? "" : rest.substr(rest.find_last_of(' ') + 1);
    out.push_back(offset + " " + type + " " + rest);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The DT_RELACOUNT of a linked file (the relative relocations sorted first), -1 without one; and whether its first
// that many dynamic relocations are R_RISCV_RELATIVE.
std::pair<int, bool> relative_count(const std::string& path) {
  std::istringstream tags(kovtest::run_output("llvm-readelf -d '" + path + "'"));
  int count = -1;
  for (std::string line; std::getline(tags, line);)
    if (size_t at = line.find("(RELACOUNT)"); at != std::string::npos) count = std::stoi(line.substr(at + 11));
  std::istringstream relocations(kovtest::run_output("llvm-readelf -r --wide '" + path + "'"));
  int seen = 0;
  bool relative_first = true;
  for (std::string line; std::getline(relocations, line);) {
    if (line.find(" R_RISCV_") == std::string::npos) continue;
    if (seen++ < count) relative_first &= line.find("R_RISCV_RELATIVE") != std::string::npos;
  }
  return {count, relative_first};
}

struct dynamic_case {
  const char* name;
  linkdrv::output_kind kind;
  const char* compile;   // the clang options of the user object
  const char* lld;       // ld.lld's options for the same output
  std::vector<std::string> compared;   // the sections whose bytes must agree
  std::vector<std::string> lld_only;   // ends of dynamic relocations ld.lld has and the driver's link, by design, not
};

class RiscvDynamic : public ::testing::TestWithParam<dynamic_case> {};

TEST_P(RiscvDynamic, RelocationsPltAndGotLikeLld) {
  if (!have_tools() || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "clang, ld.lld or llvm-readelf missing";
  const dynamic_case& c = GetParam();
  scratch_dir dir;
  kovtest::write_file(dir.file("lib.c"), LIBRARY_C);
  kovtest::write_file(dir.file("user.c"), USER_C);
  const std::string cc = "clang --target=riscv64-linux -march=rv64gc -mabi=lp64d -mno-relax -O1 ";
  ASSERT_TRUE(kovtest::run("cd '" + dir.path() + "' && " + cc + "-fPIC -c lib.c && ld.lld -shared -soname libfoo.so "
                           "lib.o -o libfoo.so"));
  ASSERT_TRUE(kovtest::run("cd '" + dir.path() + "' && " + cc + c.compile + " -c user.c"));
  linkdrv::settings s = rv_settings(RV64, dir.file("ours"), 0x10000);
  s.kind = c.kind;
  s.soname = c.kind == linkdrv::output_kind::shared ? "libuser.so" : nullptr;
  linkdrv::link l(s);
  ASSERT_TRUE(l.ok() && l.add(dir.file("user.o")) && l.add(dir.file("libfoo.so"))) << l.all_diagnostics();
  // As ld.lld's default -z combreloc: relative relocations first, their count in a spare dynamic tag.
  l.info().combreloc = true;
  l.info().spare_dynamic_tags = 5;
  ASSERT_TRUE(l.lay_out() && l.final_link() && l.write_output()) << l.all_diagnostics();
  EXPECT_EQ(l.all_diagnostics(), "");
  // The sections the code reaches stay where the driver put them; ld.lld places its own dynamic tables. The GOT's
  // first word (the address of .dynamic) and the two words .got.plt keeps for the lazy resolver differ with that.
  const std::vector<std::string> placed = {".text", ".plt", ".got", ".got.plt", ".data", ".sdata", ".bss"};
  std::string theirs = linkcompare::lld_twin(dir, "theirs", dir.file("ours"), {dir.file("user.o"), dir.file("libfoo.so")},
                                             std::string(c.lld) + " -z norelro --hash-style=sysv -e _start", placed);
  ASSERT_FALSE(theirs.empty());
  relocheck::result lld_checked = linkcompare::check_lld_link(theirs);
  EXPECT_EQ(lld_checked.wrong, 0u) << lld_checked.summary();
  EXPECT_GT(lld_checked.right, 0u) << lld_checked.summary();
  std::vector<std::string> expected = dynamic_relocations(theirs);
  for (const std::string& end : c.lld_only)
    std::erase_if(expected, [&](const std::string& r) { return r.ends_with(end); });
  EXPECT_EQ(dynamic_relocations(dir.file("ours")), expected);
  // The relative relocations come first, counted as ld.lld counts them.
  const std::pair<int, bool> relative = relative_count(dir.file("ours"));
  EXPECT_EQ(relative.first, relative_count(theirs).first);
  EXPECT_TRUE(relative.second);
  EXPECT_EQ(linkcompare::byte_differences(dir.file("ours"), theirs, c.compared), "");
}

const dynamic_case dynamic_cases[] = {
    {"pie", linkdrv::output_kind::pie, "-fPIE", "-pie", {".text", ".plt", ".got+8", ".got.plt+16", ".sdata"}, {}},
    // The executable's pointer to the library's function is its PLT entry, which stands for the function's
    // address; ld.lld leaves the word to the loader instead. The library's data comes by a copy in both.
    {"executable", linkdrv::output_kind::executable, "-fno-pic", "", {".text", ".plt", ".got.plt+16"},
     {" R_RISCV_64 lib_func + 0"}},
    {"shared", linkdrv::output_kind::shared, "-fPIC", "-shared", {".text", ".plt", ".got+8", ".got.plt+16", ".data"}, {}},
};

INSTANTIATE_TEST_SUITE_P(Riscv, RiscvDynamic, ::testing::ValuesIn(dynamic_cases),
                         [](const ::testing::TestParamInfo<dynamic_case>& i) { return std::string(i.param.name); });

// Refusals of the scan and the PLT writer, and what a dynamic executable always exports.
struct scan_case {
  const char* name;
  const char* triple;
  const char* attributes;     // -mattr of the object
  const char* source;
  linkdrv::output_kind kind;
  bool with_library;          // linked against a library defining lib_func
  const char* report;
};

class RiscvScanRefusals : public ::testing::TestWithParam<scan_case> {};

TEST_P(RiscvScanRefusals, FailTheLinkWithTheirMessage) {
  if (!have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  const scan_case& c = GetParam();
  scratch_dir dir;
  kovtest::write_file(dir.file("code.s"), c.source);
  ASSERT_TRUE(kovtest::run(std::string("cd '") + dir.path() + "' && llvm-mc -triple=" + c.triple + " -mattr=" +
                           c.attributes + " -filetype=obj code.s -o code.o"));
  kovtest::write_file(dir.file("lib.s"), ".text\n.globl lib_func\n.type lib_func,@function\nlib_func: ret\n");
  ASSERT_TRUE(kovtest::run(std::string("cd '") + dir.path() + "' && llvm-mc -triple=" + c.triple + " -mattr=" +
                           c.attributes + " -filetype=obj lib.s -o lib.o && ld.lld -shared -soname libl.so lib.o -o libl.so"));
  const rv_target& t = std::string(c.triple) == "riscv64" ? RV64 : RV32;
  linkdrv::settings s = rv_settings(t, dir.file("out"), 0x10000);
  s.kind = c.kind;
  linkdrv::link l(s);
  ASSERT_TRUE(l.ok() && l.add(dir.file("code.o")));
  if (c.with_library) {
    ASSERT_TRUE(l.add(dir.file("libl.so")));
  }
  bool ok = l.lay_out() && l.final_link();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(l.reported("error", c.report)) << l.all_diagnostics();
}

const scan_case scan_cases[] = {
    {"hi20_in_a_shared_object", "riscv64", "+c", ".text\nlui a0, %hi(x)\n.data\n.globl x\nx: .word 1\n",
     linkdrv::output_kind::shared, false,
     "relocation R_RISCV_HI20 against `x' can not be used when making a shared object; recompile with -fPIC"},
    {"tprel_in_a_shared_object", "riscv64", "+c", ".text\nlui a0, %tprel_hi(v)\n.section .tdata,\"awT\",@progbits\nv: .word 1\n",
     linkdrv::output_kind::shared, false,
     "relocation R_RISCV_TPREL_HI20 against `a local symbol' can not be used when making a shared object"},
    {"normal_and_thread_local", "riscv64", "+c",
     ".option pic\n.text\nla a0, v\nla.tls.gd a1, v\n.section .tdata,\"awT\",@progbits\n.globl v\nv: .word 1\n",
     linkdrv::output_kind::shared, false, "`v' accessed both as normal and thread local symbol"},
    {"plt_of_rve", "riscv32", "+e", ".text\n.globl _start\n_start: call lib_func\n", linkdrv::output_kind::executable, true,
     "warning: RVE PLT generation not supported"},
};

INSTANTIATE_TEST_SUITE_P(Riscv, RiscvScanRefusals, ::testing::ValuesIn(scan_cases),
                         [](const ::testing::TestParamInfo<scan_case>& i) { return std::string(i.param.name); });

// A dynamic executable exports the global pointer for the libraries it loads; a static link without GOT or PLT
// leaves no .got.plt.
TEST(RiscvDynamicSymbols, GlobalPointerExportedAndGotPltDropped) {
  if (!have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  kovtest::write_file(dir.file("code.s"), ".text\n.globl _start\n_start: call lib_func\n.section .sdata,\"aw\"\n"
                                          ".globl __global_pointer$\n.set __global_pointer$, . + 0x800\n.word 0\n");
  kovtest::write_file(dir.file("lib.s"), ".text\n.globl lib_func\n.type lib_func,@function\nlib_func: ret\n");
  ASSERT_TRUE(kovtest::run("cd '" + dir.path() + "' && llvm-mc -triple=riscv64 -filetype=obj code.s -o code.o && "
                           "llvm-mc -triple=riscv64 -filetype=obj lib.s -o lib.o && "
                           "ld.lld -shared -soname libl.so lib.o -o libl.so"));
  {
    linkdrv::link l(rv_settings(RV64, "", 0x10000));
    ASSERT_TRUE(l.ok() && l.add(dir.file("code.o")) && l.add(dir.file("libl.so")) && l.lay_out()) << l.all_diagnostics();
    EXPECT_NE(elf_entry(l.symbol("__global_pointer$"))->dynamic_index, -1);
    kov_section* plt = elf_link_table_of(&l.info())->plt_section;
    ASSERT_NE(plt, nullptr);
    EXPECT_EQ(plt->size, 32u + 16);
    EXPECT_EQ(elf_link_table_of(&l.info())->got_plt_section->size, 3u * 8);
  }
  linkdrv::link l(rv_settings(RV64, "", 0x10000));
  kovtest::write_file(dir.file("static.s"), ".text\n.globl _start\n_start: ret\n");
  ASSERT_TRUE(kovtest::run("cd '" + dir.path() + "' && llvm-mc -triple=riscv64 -filetype=obj static.s -o static.o"));
  ASSERT_TRUE(l.ok() && l.add(dir.file("static.o")) && l.lay_out()) << l.all_diagnostics();
  EXPECT_EQ(kov_find_section_by_name(l.output(), ".got.plt"), nullptr);
}

// An indirect function in a static executable: calls and its address go through its .iplt entry, whose .igot.plt
// word the start-up code fills by its R_RISCV_IRELATIVE relocation from the resolver.
constexpr const char* IFUNC_C = R"(
static int impl(int x) { return x + 1; }
static void *resolve(void) { return (void *)impl; }
int pick(int) __attribute__((ifunc("resolve")));
int (*volatile pointer)(int) = pick;
int _start(void) { return pick(1) + pointer(2); }
)";

TEST(RiscvIndirectFunctions, StaticExecutableUsesIpltAndIrelative) {
  if (!have_tools() || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "clang, ld.lld or llvm-readelf missing";
  scratch_dir dir;
  std::string o = compile(dir, RV64, "ifunc", IFUNC_C, false);
  ASSERT_FALSE(o.empty());
  std::string diagnostics;
  std::string ours = driver_link(RV64, dir.file("ifunc.elf"), {o}, false, &diagnostics, 0x10000);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  std::vector<std::string> relocations = dynamic_relocations(ours);
  ASSERT_EQ(relocations.size(), 1u);
  EXPECT_NE(relocations[0].find("R_RISCV_IRELATIVE"), std::string::npos) << relocations[0];
  auto sections = linkcompare::sections_of(ours);
  ASSERT_EQ(sections.count(".plt"), 1u);  // the .iplt goes with .plt
  EXPECT_EQ(sections[".plt"].bytes.size(), 16u);
}

// ---------------------------------------------------------------------------------------------------------------
// An image read back from a target's memory: a shared library ld.lld made, its loadable segments placed at a load
// address as a loader maps them, read through a memory reader into a file of its own

namespace image_memory {
std::map<uint64_t, uint8_t> bytes;  // the target's memory, byte by byte
int fail_with = 0;                  // an errno the reader answers instead of reading
uint64_t refused_length = 0;        // the length of the last read the memory could not serve
int read(uint64_t address, uint8_t* buffer, uint64_t length) {
  if (fail_with != 0) return fail_with;
  for (uint64_t i = 0; i < length; ++i) {
    auto b = bytes.find(address + i);
    if (b == bytes.end()) {
      refused_length = length;
      return EFAULT;
    }
    buffer[i] = b->second;
  }
  return 0;
}
}  // namespace image_memory

struct image_case {
  const char* name;
  const char* triple;
  const char* vector;
  bool with_size;      // the caller knows the file's size: the section headers past the last segment come too
  bool far_headers;    // a large unloaded section puts the section headers beyond the last segment's page
  int reader_error;    // the reader fails with this errno
  bool spoil_magic;
  bool huge_segment = false;  // the last loadable segment claims 3 GiB the target does not hold
};

class RiscvImageFromMemory : public ::testing::TestWithParam<image_case> {};

TEST_P(RiscvImageFromMemory, ReadsTheLoadedSegments) {
  if (!have_tools()) GTEST_SKIP() << "clang or ld.lld missing";
  const image_case& c = GetParam();
  scratch_dir dir;
  kovtest::write_file(dir.file("lib.c"), std::string(LIBRARY_C) +
                                            (c.far_headers ? "asm(\".section .comment.big\\n.fill 8192, 1, 0\");\n" : ""));
  ASSERT_TRUE(kovtest::run("cd '" + dir.path() + "' && clang --target=" + c.triple + " -fPIC -O1 -c lib.c && "
                           "ld.lld -shared lib.o -o lib.so"));
  const std::string path = dir.file("lib.so");
  const std::vector<uint8_t> file_bytes = kovtest::read_file(path);
  kov_file* templ = kov_open_for_reading(path.c_str(), c.vector);
  ASSERT_NE(templ, nullptr);
  ASSERT_TRUE(kov_recognize_format(templ, KOV_FORMAT_OBJECT));
  std::vector<elf_segment_header> segments(elf_data(templ)->header.e_phnum);
  ASSERT_EQ(elf_get_program_headers(templ, segments.data()), static_cast<int64_t>(segments.size()));

  constexpr uint64_t LOAD_ADDRESS = 0x3f0000000;
  image_memory::bytes.clear();
  image_memory::fail_with = c.reader_error;
  // A loader maps whole pages of the file: the bytes around each segment in its pages come along.
  constexpr uint64_t PAGE = 0x1000;
  for (const elf_segment_header& ph : segments) {
    if (ph.p_type != elf::PT_LOAD) continue;
    const uint64_t start = LOAD_ADDRESS + ph.p_vaddr;
    for (uint64_t at = start & -PAGE; at < ((start + ph.p_memsz + PAGE - 1) & -PAGE); ++at) {
      const uint64_t offset = ph.p_offset + at - start;  // below the segment's start too: the page begins earlier
      image_memory::bytes[at] = offset < file_bytes.size() ? file_bytes[offset] : 0;
    }
  }
  if (c.spoil_magic) image_memory::bytes[LOAD_ADDRESS + 1] = 'e';
  if (c.huge_segment) {
    size_t last = 0;
    for (size_t i = 0; i < segments.size(); ++i)
      if (segments[i].p_type == elf::PT_LOAD) last = i;
    const uint64_t header = LOAD_ADDRESS + elf_data(templ)->header.e_phoff + last * 56;
    for (unsigned field : {32u, 40u})  // p_filesz and p_memsz, little-endian
      for (unsigned b = 0; b < 8; ++b) image_memory::bytes[header + field + b] = (0xc0000000ull >> (8 * b)) & 0xff;
  }
  uint64_t base = 0;
  kov_file* image = elf_object_from_memory(templ, LOAD_ADDRESS, c.with_size ? file_bytes.size() : 0, &base,
                                           image_memory::read);
  const int reader_errno = errno;
  if (c.reader_error != 0 || c.spoil_magic || c.huge_segment) {
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(kov_last_error(), c.spoil_magic ? KOV_ERR_WRONG_FORMAT : KOV_ERR_SYSTEM_CALL);
    EXPECT_EQ(reader_errno, c.reader_error != 0 ? c.reader_error : c.huge_segment ? EFAULT : reader_errno);
    // The segment's last byte was asked for alone, before any image was allocated for it.
    if (c.huge_segment) {
      EXPECT_EQ(image_memory::refused_length, 1u);
    }
    kov_close_file(templ);
    return;
  }
  ASSERT_NE(image, nullptr) << kov_last_error() << " " << reader_errno;
  EXPECT_EQ(base, LOAD_ADDRESS);
  EXPECT_STREQ(image->name, "<in-memory>");
  ASSERT_TRUE(kov_recognize_format(image, KOV_FORMAT_OBJECT));
  EXPECT_STREQ(image->target->name, c.vector);
  std::vector<elf_segment_header> read_back(elf_data(image)->header.e_phnum);
  ASSERT_EQ(read_back.size(), segments.size());
  elf_get_program_headers(image, read_back.data());
  for (size_t i = 0; i < segments.size(); ++i) EXPECT_EQ(read_back[i].p_vaddr, segments[i].p_vaddr);
  // With the file's size the sections are those of the file, contents included. Without it the image ends with
  // its last segment's page, which holds the section headers of a small file; a larger file's are left out.
  unsigned sections = 0;
  for (kov_section* s = templ->first_section; s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_ALLOC) == 0) continue;
    kov_section* t = kov_find_section_by_name(image, s->name);
    if (!c.with_size && c.far_headers) {
      EXPECT_EQ(t, nullptr) << s->name;
      continue;
    }
    ASSERT_NE(t, nullptr) << s->name;
    ++sections;
    if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0 || s->size == 0) continue;
    std::vector<uint8_t> a(s->size), b(t->size);
    ASSERT_TRUE(kov_read_section_contents(templ, s, a.data(), 0, a.size()));
    ASSERT_TRUE(kov_read_section_contents(image, t, b.data(), 0, b.size()));
    EXPECT_EQ(a, b) << s->name;
  }
  if (c.with_size || !c.far_headers) {
    EXPECT_GT(sections, 3u);
  }
  kov_close_file(image);
  kov_close_file(templ);
}

const image_case image_cases[] = {
    {"rv64_with_size", "riscv64-linux -march=rv64gc", "elf64-littleriscv", true, false, 0, false},
    {"rv64_headers_in_the_last_page", "riscv64-linux -march=rv64gc", "elf64-littleriscv", false, false, 0, false},
    {"rv64_headers_past_the_image", "riscv64-linux -march=rv64gc", "elf64-littleriscv", false, true, 0, false},
    {"rv32_with_size", "riscv32-linux -march=rv32imac", "elf32-littleriscv", true, false, 0, false},
    {"reader_fails", "riscv64-linux -march=rv64gc", "elf64-littleriscv", true, false, EIO, false},
    {"not_an_elf_image", "riscv64-linux -march=rv64gc", "elf64-littleriscv", true, false, 0, true},
    // Refused before any image is allocated: the target does not hold the segment's end.
    {"segment_larger_than_the_target", "riscv64-linux -march=rv64gc", "elf64-littleriscv", false, false, 0, false,
     true},
};

INSTANTIATE_TEST_SUITE_P(Riscv, RiscvImageFromMemory, ::testing::ValuesIn(image_cases),
                         [](const ::testing::TestParamInfo<image_case>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// Relocatable links

// The group of f, whose second copy is discarded; a copy of another size or other symbols than the kept one's is
// no stand-in for it.
constexpr const char* GROUP_S = R"(
    .section .text.f,"axG",@progbits,f,comdat
    .globl f
f:  ret
local_f:
)";
constexpr const char* LONGER_GROUP_S = R"(
    .section .text.f,"axG",@progbits,f,comdat
    .globl f
f:  nop
    ret
local_f:
)";

struct relocatable_case {
  const char* name;
  const char* first_debugging;   // the first object's .debug_info
  bool longer_copy;              // the second object's group differs from the first's
  const char* second_debugging;  // the second's, whose relocations against local_f name its copy
  std::vector<std::string> relocations;  // of the output's .debug_info
};

class RiscvRelocatable : public ::testing::TestWithParam<relocatable_case> {};

// A relocatable link keeps no relocation of a debugging section against a discarded copy of a group; one against
// a copy like the kept one goes to the kept one.
TEST_P(RiscvRelocatable, DebuggingRelocationsOfADiscardedGroupGo) {
  if (!kovtest::tool_exists("llvm-mc") || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "LLVM tools missing";
  const relocatable_case& c = GetParam();
  scratch_dir dir;
  auto object = [&](const char* name, const char* group, const char* debugging) {
    return assemble_relaxable(dir, name, std::string(group) + "    .text\n    .globl g_" + name + "\ng_" + name +
                                             ": ret\n    .section .debug_info,\"\",@progbits\n" + debugging + "\n");
  };
  std::string a = object("a", GROUP_S, c.first_debugging),
              b = object("b", c.longer_copy ? LONGER_GROUP_S : GROUP_S, c.second_debugging);
  ASSERT_FALSE(a.empty() || b.empty());
  std::string failure;
  EXPECT_EQ(linkcompare::debug_relocations_of_relocatable_link(rv_settings(RV64, dir.file("out.o"), 0), a, b, failure), c.relocations);
  EXPECT_EQ(failure, "");
}

const relocatable_case relocatable_cases[] = {
    // The second object's .debug_info follows the first's 4 bytes: its word at 4 named the discarded copy.
    {"removed_beside_others", ".word f", true, ".word local_f\n.word g_b", {"0 R_RISCV_32 f", "8 R_RISCV_32 g_b"}},
    {"several_removed", ".word g_a", true, ".word local_f\n.word local_f\n.word g_b\n.word local_f",
     {"0 R_RISCV_32 g_a", "c R_RISCV_32 g_b"}},
    // The output's relocation section cannot be emptied this late: its one relocation stays, harmless.
    {"the_last_one_stays", ".word 0", true, ".word local_f", {"4 R_RISCV_NONE "}},
    {"a_copy_like_the_kept_one", ".word f", false, ".word local_f\n.word g_b",
     {"0 R_RISCV_32 f", "4 R_RISCV_32 local_f", "8 R_RISCV_32 g_b"}},
};

INSTANTIATE_TEST_SUITE_P(Riscv, RiscvRelocatable, ::testing::ValuesIn(relocatable_cases),
                         [](const ::testing::TestParamInfo<relocatable_case>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// Inputs the link fuzzer found, cut out of its findings into riscv-fixtures/ and linked with the settings they
// were found with

struct finding_case {
  const char* name;
  const rv_target* target;
  linkdrv::output_kind kind;
  std::vector<const char*> inputs;  // in riscv-fixtures/
  bool gc_sections;
  bool relax;
  bool global_pointer;              // __global_pointer$ provided at .sdata + 0x800
  const char* kind_reported;
  const char* report;
};

class RiscvFindings : public ::testing::TestWithParam<finding_case> {};

// Each fails the link with its message, and nothing reads freed memory or asserts on the way.
TEST_P(RiscvFindings, FailWithTheirMessage) {
  const finding_case& c = GetParam();
  scratch_dir dir;
  linkdrv::settings s = rv_settings(*c.target, dir.file("out"), 0x10000, c.relax);
  s.kind = c.kind;
  s.gc_sections = c.gc_sections;
  if (c.global_pointer) s.symbols.push_back({"__global_pointer$", ".sdata", false, 0x800, true});
  linkdrv::link l(s);
  bool ok = l.ok();
  for (const char* input : c.inputs) ok = ok && l.add(std::string(KOV_TEST_SOURCE_DIR) + "/riscv-fixtures/" + input);
  ASSERT_TRUE(ok) << l.all_diagnostics();
  ok = l.lay_out() && l.final_link() && l.write_output();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(l.reported(c.kind_reported, c.report)) << l.all_diagnostics();
  EXPECT_FALSE(l.reported("error", "assertion fail")) << l.all_diagnostics();
}

const finding_case finding_cases[] = {
    // A PIE calls __tls_get_addr, which neither it nor its library defines, through the PLT: its PLT entry is
    // finished for the loader to bind, without the address an undefined symbol does not have.
    {"plt_of_an_undefined_symbol", &RV32, linkdrv::output_kind::pie, {"plt-undefined-main.o", "plt-undefined-lib.so"},
     false, false, false, "undefined", "__tls_get_addr"},
    // A relaxable call against a local symbol whose section index is past the file's sections.
    {"relaxed_local_symbol_without_a_section", &RV64, linkdrv::output_kind::executable,
     {"relax-local-index-a.o", "relax-local-index-b.o"}, true, true, true, "error",
     "which names no section of the file"},
};

INSTANTIATE_TEST_SUITE_P(Riscv, RiscvFindings, ::testing::ValuesIn(finding_cases),
                         [](const ::testing::TestParamInfo<finding_case>& i) { return std::string(i.param.name); });

}  // namespace
