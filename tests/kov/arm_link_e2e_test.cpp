// End-to-end links through the ARM back end: C and assembly objects made by clang and llvm-mc for ARM, Thumb,
// mixed ARM and Thumb, M-profile and big-endian code, linked by the test driver and by ld.lld at the same
// addresses; the allocated bytes compared, and the programs run under qemu-system-arm with semihosting.
#include "tests/kov/arm-link-test-util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
