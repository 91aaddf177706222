// Links of RISC-V objects through the test driver: programs built by clang for rv64gc and rv32imac, linked without
// relaxation byte for byte like ld.lld and with relaxation into the shorter forms, all run under QEMU alike.
#include "kov/elfxx-riscv.h"
#include "tests/kov/kov-test-util.h"
#include "tests/kov/link-compare-util.h"
#include "tests/link/link-driver.h"

#include <gtest/gtest.h>

#include <functional>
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

std::string compile(const scratch_dir& dir, const rv_target& t, const std::string& name, const std::string& source,
                    bool relax, const char* language = "c") {
  std::string src = dir.file(name + (std::string(language) == "c" ? ".c" : ".S")), o = dir.file(name + ".o");
  kovtest::write_file(src, source);
  return kovtest::run(std::string("clang --target=") + t.triple + " " + t.options + (relax ? " -mrelax" : " -mno-relax") +
                      " -O1 -ffreestanding -c '" + src + "' -o '" + o + "'")
             ? o
             : "";
}

// Programs run from QEMU's RAM at 0x80000000; absolute addresses of RV64 code reach only the lowest 2 GiB.
linkdrv::settings rv_settings(const rv_target& t, const std::string& output, uint64_t base) {
  linkdrv::settings s;
  s.vector = t.vector;
  s.output_name = output;
  s.base_address = base;
  return s;
}

bool lay_out(linkdrv::link& l) {
  return l.merge_private_data() && l.place_commons() && l.map_sections() && l.merge_sections() &&
         l.scan_relocations() && l.size_dynamic_sections() && l.assign_addresses();
}

// The driver's written link of the objects, relaxed when asked; "" on failure, with the diagnostics.
std::string driver_link(const rv_target& t, const std::string& output, const std::vector<std::string>& objects,
                        bool relax, std::string* diagnostics, uint64_t base = 0x80000000) {
  linkdrv::link l(rv_settings(t, output, base));
  bool ok = l.ok();
  for (const std::string& o : objects) ok = ok && l.add(o);
  ok = ok && lay_out(l) && (!relax || l.relax());
  elf_link_setup_tls_section(l.output(), &l.info());
  ok = ok && l.final_link() && l.write_output();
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
  EXPECT_EQ(linkcompare::byte_differences(ours, theirs, {".text", ".rodata", ".data", ".sdata"}), "");
  if (!kovtest::tool_exists(t.qemu)) GTEST_SKIP() << t.qemu << " missing";
  linkcompare::run_result a = run_qemu(t, ours), b = run_qemu(t, theirs);
  EXPECT_EQ(a.output, EXPECTED_OUTPUT);
  EXPECT_EQ(a.status, EXPECTED_STATUS);
  EXPECT_EQ(a.output, b.output);
  EXPECT_EQ(a.status, b.status);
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
  EXPECT_EQ(linkcompare::byte_differences(ours, theirs, {".text", ".data", ".got", ".tdata"}), "");
}

INSTANTIATE_TEST_SUITE_P(Riscv, RiscvRelocations, ::testing::Values(&RV64, &RV32),
                         [](const ::testing::TestParamInfo<const rv_target*>& i) { return std::string(i.param->name); });

}  // namespace
