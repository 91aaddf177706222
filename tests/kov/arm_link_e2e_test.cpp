// End-to-end links through the ARM back end: C and assembly objects made by clang and llvm-mc for ARM, Thumb,
// mixed ARM and Thumb, M-profile and big-endian code, linked by the test driver and by ld.lld at the same
// addresses; the allocated bytes compared, and the programs run under qemu-system-arm with semihosting.
#include "tests/kov/arm-link-test-util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/link/reloc-checker.h"

namespace {

using kovtest::scratch_dir;

// The start of an A-profile program (the machine starts in ARM state): a stack in .bss, main's result handed to
// the semihosting exit call.
constexpr const char* START_A = R"(
    .syntax unified
    .arm
    .text
    .globl _start
    .type _start, %function
_start:
    movw sp, #:lower16:stack_top
    movt sp, #:upper16:stack_top
    bl main
    ldr r1, =exit_block
    str r0, [r1, #4]
    mov r0, #0x20
    svc #0x123456
1:  b 1b
    .ltorg
    .data
    .p2align 2
exit_block:
    .word 0x20026, 0
    .bss
    .p2align 3
    .space 8192
stack_top:
)";

// The start of an M-profile program: the vector table (initial stack, reset handler) at the start of .text.
constexpr const char* START_M = R"(
    .syntax unified
    .thumb
    .text
    .word stack_top
    .word _start
    .globl _start
    .type _start, %function
    .thumb_func
_start:
    bl main
    ldr r1, =exit_block
    str r0, [r1, #4]
    movs r0, #0x20
    bkpt 0xab
1:  b 1b
    .ltorg
    .data
    .p2align 2
exit_block:
    .word 0x20026, 0
    .bss
    .p2align 3
    .space 8192
stack_top:
)";

// Globals, a table of strings, function pointers (also across units), a jump table and calls to another unit,
// which may be built for the other state. Numbers print in hex: there is no divide instruction to rely on. The
// relocated data are words in .data, .rodata holds the strings and the switch tables.
constexpr const char* MAIN_C = R"(
static int semihost(int operation, const void *argument) {
  register int r0 __asm__("r0") = operation;
  register const void *r1 __asm__("r1") = argument;
#if defined(__ARM_ARCH_PROFILE) && __ARM_ARCH_PROFILE == 'M'
  __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
#elif defined(__thumb__)
  __asm__ volatile("svc 0xab" : "+r"(r0) : "r"(r1) : "memory");
#else
  __asm__ volatile("svc 0x123456" : "+r"(r0) : "r"(r1) : "memory");
#endif
  return r0;
}
static void put(const char *text) { semihost(0x04, text); }
static void put_hex(unsigned v) {
  char t[12];
  t[0] = '0';
  t[1] = 'x';
  for (int i = 0; i < 8; i++) {
    unsigned d = (v >> (28 - 4 * i)) & 15;
    t[2 + i] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
  }
  t[10] = '\n';
  t[11] = 0;
  put(t);
}
extern int scale(int);
extern int twice(int);
static const char alpha[] = "alpha\n", beta[] = "beta\n", gamma_[] = "gamma\n";
const char *names[] = {alpha, beta, gamma_};
int counter = 5;
static long big[4] = {1, 2, 3, 4};
static int add(int a, int b) { return a + b; }
int (*volatile op)(int, int) = add;
struct callee { const char *name; int (*fn)(int); };
struct callee callees[] = {{"scale\n", scale}, {"twice\n", twice}};
static int pick(volatile int k) {
  switch (k) { case 0: return 11; case 1: return 23; case 2: return 37; case 3: return 41; case 4: return 53; default: return 0; }
}
int main(void) {
  for (int i = 0; i < 3; i++) put(names[i]);
  put_hex((unsigned)op(counter, 37));
  put_hex((unsigned)(big[3] + pick(2) + scale(3)));
  for (int i = 0; i < 2; i++) {
    put(callees[i].name);
    put_hex((unsigned)callees[i].fn(i + 5));
  }
  return op(40, 2);
}
)";

constexpr const char* HELPER_C = R"(
int factor = 7;
int scale(int v) { return v * factor; }
int twice(int v) { return v + v; }
)";

constexpr const char* EXPECTED_OUTPUT =
    "alpha\nbeta\ngamma\n0x0000002a\n0x0000003e\nscale\n0x00000023\ntwice\n0x0000000c\n";
constexpr int EXPECTED_STATUS = 42;

struct program_case {
  const char* name;
  const char* start;          // START_A or START_M
  const char* start_triple;
  const char* main_flags;
  const char* helper_flags;
  const char* vector;
  uint64_t base;
  bool m_profile;
  // Big-endian (BE32) code does not run on the cores QEMU models, and ld.lld does not link it: the twin is ld.lld's
  // link of the same sources built little-endian, compared by capstone's disassembly and by word values.
  const char* little_endian_triple;
};

const program_case programs[] = {
    {"arm", START_A, "armv7a-none-eabi", "--target=armv7a-none-eabi -marm", "--target=armv7a-none-eabi -marm",
     "elf32-littlearm", 0x40010000, false, nullptr},
    {"thumb", START_A, "armv7a-none-eabi", "--target=armv7a-none-eabi -mthumb", "--target=armv7a-none-eabi -mthumb",
     "elf32-littlearm", 0x40010000, false, nullptr},
    {"arm_calls_thumb", START_A, "armv7a-none-eabi", "--target=armv7a-none-eabi -marm",
     "--target=armv7a-none-eabi -mthumb", "elf32-littlearm", 0x40010000, false, nullptr},
    {"thumb_calls_arm", START_A, "armv7a-none-eabi", "--target=armv7a-none-eabi -mthumb",
     "--target=armv7a-none-eabi -marm", "elf32-littlearm", 0x40010000, false, nullptr},
    {"m_profile", START_M, "thumbv7m-none-eabi", "--target=thumbv7m-none-eabi", "--target=thumbv7m-none-eabi",
     "elf32-littlearm", 0x0, true, nullptr},
    // Without switch tables, .rodata holds bytes only.
    {"big_endian_arm", START_A, "armebv7a-none-eabi", "--target=armebv7a-none-eabi -marm -fno-jump-tables",
     "--target=armebv7a-none-eabi -marm", "elf32-bigarm", 0x40010000, false, "armv7a-none-eabi"},
    {"big_endian_thumb", START_A, "armebv7a-none-eabi", "--target=armebv7a-none-eabi -mthumb -fno-jump-tables",
     "--target=armebv7a-none-eabi -mthumb", "elf32-bigarm", 0x40010000, false, "armv7a-none-eabi"},
};

class ArmProgram : public ::testing::TestWithParam<program_case> {};

// The driver's link and ld.lld's at the same addresses hold the same bytes, and both run alike under QEMU.
TEST_P(ArmProgram, LinksLikeLldAndRunsUnderQemu) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  const program_case& p = GetParam();
  scratch_dir dir;
  std::string start = armlinktest::assemble(dir, "start", p.start, p.start_triple);
  std::string main_o = armlinktest::compile(dir, "main", MAIN_C, p.main_flags);
  std::string helper_o = armlinktest::compile(dir, "helper", HELPER_C, p.helper_flags);
  ASSERT_FALSE(start.empty() || main_o.empty() || helper_o.empty());
  const std::vector<std::string> objects{start, main_o, helper_o};
  std::string diagnostics;
  std::string ours =
      armlinktest::driver_link(dir, "prog.elf", objects, armlinktest::settings_for(p.vector, p.base), &diagnostics);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  if (p.little_endian_triple != nullptr) {
    // The same sources built little-endian: the object bytes differ only in their order.
    auto little = [&](const std::string& flags) {
      std::string f = flags;
      f.replace(f.find("armebv7a"), 8, "armv7a");
      return f;
    };
    std::vector<std::string> twins{armlinktest::assemble(dir, "start-le", p.start, p.little_endian_triple),
                                   armlinktest::compile(dir, "main-le", MAIN_C, little(p.main_flags)),
                                   armlinktest::compile(dir, "helper-le", HELPER_C, little(p.helper_flags))};
    std::string theirs = armlinktest::lld_twin(dir, "prog.lld.elf", ours, twins);
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(kovtest::run_output(std::string("/usr/bin/python3 '") + KOV_TEST_SOURCE_DIR + "/arm_be_compare.py' '" +
                                  ours + "' '" + theirs + "' .text .data .rodata"),
              "");
    return;
  }
  std::string theirs = armlinktest::lld_twin(dir, "prog.lld.elf", ours, objects);
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(armlinktest::byte_differences(ours, theirs, {".text", ".rodata", ".data"}), "");
  if (!kovtest::tool_exists("qemu-system-arm")) return;
  armlinktest::run_result a = armlinktest::run_qemu(ours, p.m_profile), b = armlinktest::run_qemu(theirs, p.m_profile);
  EXPECT_EQ(a.output, EXPECTED_OUTPUT);
  EXPECT_EQ(a.status, EXPECTED_STATUS);
  EXPECT_EQ(a.output, b.output);
  EXPECT_EQ(a.status, b.status);
}

INSTANTIATE_TEST_SUITE_P(Arm, ArmProgram, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<program_case>& i) { return std::string(i.param.name); });


// Every static relocation the assembler makes that ld.lld also applies (it has no ABS16 and ABS8), from ARM and
// Thumb code and data, with the targets in another unit (so that each is left to the link), and the TLS access
// that a static executable resolves at link time.
constexpr const char* KINDS_S = R"(
    .syntax unified
    .arch armv7-a
    .arm
    .text
    .globl _start
    .type _start, %function
_start:
    bl arm_fn
    b arm_fn
    beq arm_fn
    bl thumb_fn
    blx thumb_fn
    movw r0, #:lower16:word
    movt r0, #:upper16:word
    movw r1, #:lower16:word - .
    movt r1, #:upper16:word - .
    ldr r7, =word + 4
    bx lr
    .ltorg
    .section .text.thumb, "ax", %progbits
    .thumb
    .type thumb_caller, %function
    .thumb_func
thumb_caller:
    bl thumb_fn
    bl arm_fn
    b.w thumb_fn
    beq.w thumb_fn
    movw r2, #:lower16:word
    movt r2, #:upper16:word
    movw r3, #:lower16:word - .
    movt r3, #:upper16:word - .
    bx lr
    nop  // the section ends on a word: the padding between code sections is not compared
    .data
kinds_data:
    .word arm_fn
    .word thumb_fn
    .word word - .
    .word thumb_fn - .
    .word arm_fn(prel31)
    .word tls_a(tpoff)
)";

constexpr const char* TARGETS_S = R"(
    .syntax unified
    .arch armv7-a
    .text
    .globl arm_fn, thumb_fn
    .arm
    .type arm_fn, %function
arm_fn:
    bx lr
    .thumb
    .type thumb_fn, %function
    .thumb_func
thumb_fn:
    bx lr
    .data
    .globl word
    .p2align 3
word:
    .word 0x11223344, 0
    .section .tdata, "awT", %progbits
    .globl tls_a
    .p2align 3
    .word 9
tls_a:
    .word 1
)";

TEST(ArmRelocations, EveryAssemblerKindMatchesLld) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string kinds = armlinktest::assemble(dir, "kinds", KINDS_S, "armv7a-none-eabi");
  std::string targets = armlinktest::assemble(dir, "targets", TARGETS_S, "armv7a-none-eabi");
  ASSERT_FALSE(kinds.empty() || targets.empty());
  for (uint64_t base : {uint64_t{0x10000}, uint64_t{0x40010000}}) {
    SCOPED_TRACE(base);
    std::string diagnostics;
    std::string ours = armlinktest::driver_link(dir, "kinds.elf", {kinds, targets},
                                                armlinktest::settings_for("elf32-littlearm", base), &diagnostics);
    ASSERT_FALSE(ours.empty()) << diagnostics;
    EXPECT_EQ(diagnostics, "");
    std::string theirs = armlinktest::lld_twin(dir, "kinds.lld.elf", ours, {kinds, targets});
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(armlinktest::byte_differences(ours, theirs, {".text", ".data", ".tdata"}), "");
  }
}

// The group relocations of ARM loads and address arithmetic and the Thumb PC-relative loads and ADR, which the
// assembler does not make: an object written by yaml2obj, its in-place addends those of the instructions
// (SUB r0, pc, #8; LDR r1, [pc, #-8]; LDRD r2, r3, [pc, #-8]; SUBW r0, pc, #4; LDR.W r0, [pc, #-4]; LDR r0, [pc]),
// each aimed at an absolute symbol whose distance splits as its group needs.
constexpr const char* GROUPS_YAML = R"(--- !ELF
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
    Content: "08004fe208004fe208004fe208004fe208004fe208004fe208101fe508101fe508101fe5d8204fe1d8204fe1d8204fe1aff204005ff804000048c046"
  - Name: .rel.text
    Type: SHT_REL
    Link: .symtab
    Info: .text
    Relocations:
      - { Offset: 0, Symbol: g0nc, Type: R_ARM_ALU_PC_G0_NC }
      - { Offset: 4, Symbol: g0, Type: R_ARM_ALU_PC_G0 }
      - { Offset: 8, Symbol: g1nc, Type: R_ARM_ALU_PC_G1_NC }
      - { Offset: 12, Symbol: g1, Type: R_ARM_ALU_PC_G1 }
      - { Offset: 16, Symbol: g2, Type: R_ARM_ALU_PC_G2 }
      - { Offset: 20, Symbol: back, Type: R_ARM_ALU_PC_G0 }
      - { Offset: 24, Symbol: ldr0, Type: R_ARM_LDR_PC_G0 }
      - { Offset: 28, Symbol: ldr1, Type: R_ARM_LDR_PC_G1 }
      - { Offset: 32, Symbol: ldr2, Type: R_ARM_LDR_PC_G2 }
      - { Offset: 36, Symbol: ldrs0, Type: R_ARM_LDRS_PC_G0 }
      - { Offset: 40, Symbol: ldrs1, Type: R_ARM_LDRS_PC_G1 }
      - { Offset: 44, Symbol: ldrs2, Type: R_ARM_LDRS_PC_G2 }
      - { Offset: 48, Symbol: near, Type: R_ARM_THM_ALU_PREL_11_0 }
      - { Offset: 52, Symbol: near, Type: R_ARM_THM_PC12 }
      - { Offset: 56, Symbol: near, Type: R_ARM_THM_PC8 }
Symbols:
  - { Name: _start, Section: .text, Binding: STB_GLOBAL }
  - { Name: g0nc, Binding: STB_GLOBAL }
  - { Name: g0, Binding: STB_GLOBAL }
  - { Name: g1nc, Binding: STB_GLOBAL }
  - { Name: g1, Binding: STB_GLOBAL }
  - { Name: g2, Binding: STB_GLOBAL }
  - { Name: back, Binding: STB_GLOBAL }
  - { Name: ldr0, Binding: STB_GLOBAL }
  - { Name: ldr1, Binding: STB_GLOBAL }
  - { Name: ldr2, Binding: STB_GLOBAL }
  - { Name: ldrs0, Binding: STB_GLOBAL }
  - { Name: ldrs1, Binding: STB_GLOBAL }
  - { Name: ldrs2, Binding: STB_GLOBAL }
  - { Name: near, Binding: STB_GLOBAL }
...
)";

// Each symbol at its place's address + 8 + the distance its relocation must encode (the text starts at 0x10000).
constexpr const char* GROUP_TARGETS_S = R"(
    .globl g0nc, g0, g1nc, g1, g2, back, ldr0, ldr1, ldr2, ldrs0, ldrs1, ldrs2, near
    .set g0nc, 0x10000 + 0 + 8 + 0x12345
    .set g0, 0x10004 + 8 + 0x3f0
    .set g1nc, 0x10008 + 8 + 0x12345
    .set g1, 0x1000c + 8 + 0x12300
    .set g2, 0x10010 + 8 + 0x1234560
    .set back, 0x10014 + 8 - 0x100
    .set ldr0, 0x10018 + 8 + 0x7f8
    .set ldr1, 0x1001c + 8 + 0x12345
    .set ldr2, 0x10020 + 8 + 0x1234567
    .set ldrs0, 0x10024 + 8 - 0x80
    .set ldrs1, 0x10028 + 8 + 0x120ab
    .set ldrs2, 0x1002c + 8 + 0x12340ab
    .set near, 0x10400
)";

TEST(ArmRelocations, GroupAndThumbLoadKindsMatchLld) {
  if (!armlinktest::have_tools() || !kovtest::tool_exists("yaml2obj")) GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  std::string yaml = dir.file("groups.yaml"), groups = dir.file("groups.o");
  kovtest::write_file(yaml, GROUPS_YAML);
  ASSERT_TRUE(kovtest::run("yaml2obj '" + yaml + "' -o '" + groups + "'"));
  std::string targets = armlinktest::assemble(dir, "targets", GROUP_TARGETS_S, "armv7a-none-eabi");
  ASSERT_FALSE(targets.empty());
  std::string diagnostics;
  std::string ours = armlinktest::driver_link(dir, "groups.elf", {groups, targets},
                                              armlinktest::settings_for("elf32-littlearm", 0x10000), &diagnostics);
  ASSERT_FALSE(ours.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  std::string theirs = armlinktest::lld_twin(dir, "groups.lld.elf", ours, {groups, targets});
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(armlinktest::byte_differences(ours, theirs, {".text"}), "");
}

// ---------------------------------------------------------------------------------------------------------------
// The relocation checker on ARM links

// One field of a link made wrong: at a symbol plus an offset, bits flipped in an ARM word (or data word), a
// Thumb-2 pair (first halfword in the high half) or a 16-bit Thumb instruction.
enum class field_form { word, thumb_pair, halfword };
struct spoil_case {
  const char* name;
  const char* symbol;
  uint64_t offset;
  field_form form;
  uint32_t mask;
};

// Flips the bits of one field in a file's bytes, in the file's byte order.
void spoil(std::vector<uint8_t>& bytes, uint64_t at, field_form form, uint32_t mask, bool big) {
  auto flip16 = [&](uint64_t p, uint32_t m) {
    bytes[p + (big ? 1 : 0)] ^= static_cast<uint8_t>(m);
    bytes[p + (big ? 0 : 1)] ^= static_cast<uint8_t>(m >> 8);
  };
  switch (form) {
    case field_form::word:
      for (unsigned i = 0; i < 4; ++i) bytes[at + i] ^= static_cast<uint8_t>(mask >> (8 * (big ? 3 - i : i)));
      break;
    case field_form::thumb_pair:
      flip16(at, mask >> 16);
      flip16(at + 2, mask & 0xffff);
      break;
    case field_form::halfword: flip16(at, mask); break;
  }
}

// A driver link of the objects, every relocation checked and right; then each spoiled field is the one wrong
// field the checker finds.
void expect_checker_finds(const scratch_dir& dir, const std::string& vector, const std::vector<std::string>& objects,
                          const std::vector<spoil_case>& cases) {
  linkdrv::settings s = armlinktest::settings_for(vector, 0x10000);
  s.output_name = dir.file("checked.elf");
  linkdrv::link l(s);
  bool ok = l.ok();
  for (const std::string& o : objects) ok = ok && l.add(o);
  ASSERT_TRUE(ok && armlinktest::lay_out(l) && l.final_link() && l.write_output()) << l.all_diagnostics();
  ASSERT_NE(l.placed, nullptr);
  ASSERT_NE(l.checked, nullptr);
  EXPECT_EQ(l.checked->wrong, 0u) << l.checked->summary();
  EXPECT_EQ(l.checked->right, l.checked->relocations) << l.checked->summary();
  const bool big = vector.find("big") != std::string::npos;
  const std::vector<uint8_t> bytes = kovtest::read_file(s.output_name);
  for (const spoil_case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t address = (armlinktest::symbol_value(s.output_name, c.symbol) & ~uint64_t{1}) + c.offset;
    const uint64_t at = armlinktest::file_offset_of(s.output_name, address);
    ASSERT_NE(at, 0u);
    ASSERT_LE(at + 4, bytes.size());
    std::vector<uint8_t> spoiled = bytes;
    spoil(spoiled, at, c.form, c.mask, big);
    const std::string path = dir.file(std::string("spoiled-") + c.name + ".elf");
    kovtest::write_file(path, spoiled);
    relocheck::result r = relocheck::check(path, *l.placed);
    EXPECT_EQ(r.wrong, 1u) << r.summary();
  }
}

// The kinds of the assembler's relocations (KINDS_S): branches and their state changes, MOVW and MOVT, a literal
// word and the data words, in either byte order.
const std::vector<spoil_case> kind_spoils = {
    {"arm_bl", "_start", 0, field_form::word, 1},                       // imm24
    {"arm_blx_made_bl", "_start", 12, field_form::word, 1u << 28},      // a BL to a Thumb function stays in ARM
    {"arm_blx_halfword", "_start", 16, field_form::word, 1u << 24},     // BLX's H bit
    {"arm_movw", "_start", 20, field_form::word, 1},                    // imm12
    {"arm_movt_relative", "_start", 32, field_form::word, 1u << 16},    // imm4
    {"literal_word", "_start", 44, field_form::word, 4},
    {"thumb_bl", "thumb_caller", 0, field_form::thumb_pair, 1},         // imm11
    {"thumb_blx_made_bl", "thumb_caller", 4, field_form::thumb_pair, 1u << 12},
    {"thumb_b_wide_sign", "thumb_caller", 8, field_form::thumb_pair, 1u << 26},  // S
    {"thumb_beq_wide", "thumb_caller", 12, field_form::thumb_pair, 1},
    {"thumb_movw", "thumb_caller", 16, field_form::thumb_pair, 1u << 26},  // i
    {"thumb_movt_relative", "thumb_caller", 28, field_form::thumb_pair, 1},
    {"pointer_loses_thumb_bit", "kinds_data", 4, field_form::word, 1},
    {"word_minus_place", "kinds_data", 8, field_form::word, 1u << 8},
    {"prel31", "kinds_data", 16, field_form::word, 8},
    {"thread_pointer_offset", "kinds_data", 20, field_form::word, 4},
};

TEST(ArmChecker, FindsEachKindOfFieldMadeWrong) {
  if (!armlinktest::have_tools() || !kovtest::tool_exists("llvm-readelf")) GTEST_SKIP() << "LLVM tools missing";
  for (const auto& [vector, triple] : {std::pair{"elf32-littlearm", "armv7a-none-eabi"},
                                       std::pair{"elf32-bigarm", "armebv7a-none-eabi"}}) {
    SCOPED_TRACE(vector);
    scratch_dir dir;
    std::string kinds = armlinktest::assemble(dir, "kinds", KINDS_S, triple);
    std::string targets = armlinktest::assemble(dir, "targets", TARGETS_S, triple);
    ASSERT_FALSE(kinds.empty() || targets.empty());
    expect_checker_finds(dir, vector, {kinds, targets}, kind_spoils);
  }
}

// The group relocations and Thumb PC-relative loads (GROUPS_YAML).
TEST(ArmChecker, FindsGroupAndThumbLoadFieldsMadeWrong) {
  if (!armlinktest::have_tools() || !kovtest::tool_exists("yaml2obj") || !kovtest::tool_exists("llvm-readelf"))
    GTEST_SKIP() << "LLVM tools missing";
  scratch_dir dir;
  std::string yaml = dir.file("groups.yaml"), groups = dir.file("groups.o");
  kovtest::write_file(yaml, GROUPS_YAML);
  ASSERT_TRUE(kovtest::run("yaml2obj '" + yaml + "' -o '" + groups + "'"));
  std::string targets = armlinktest::assemble(dir, "targets", GROUP_TARGETS_S, "armv7a-none-eabi");
  ASSERT_FALSE(targets.empty());
  expect_checker_finds(dir, "elf32-littlearm", {groups, targets},
                       {
                           {"alu_g0_sign", "_start", 4, field_form::word, 6u << 21},  // SUB made ADD
                           {"alu_g1", "_start", 12, field_form::word, 1},
                           {"alu_g2_rotation", "_start", 16, field_form::word, 1u << 8},
                           {"ldr_g0_up", "_start", 24, field_form::word, 1u << 23},
                           {"ldr_g2", "_start", 32, field_form::word, 1},
                           {"ldrs_g1", "_start", 40, field_form::word, 1},
                           {"thumb_adr", "_start", 48, field_form::thumb_pair, 1},
                           {"thumb_literal_load", "_start", 52, field_form::thumb_pair, 4},
                           {"thumb_narrow_load", "_start", 56, field_form::halfword, 1},
                       });
}

}  // namespace
