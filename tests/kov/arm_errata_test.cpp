// VFP11 and STM32L4XX erratum veneers: the VFP11 classifier on its edge encodings, programs assembled by llvm-mc
// with the hazard patterns and their near misses linked by the test driver with each fix mode, every replaced site
// and veneer checked word by word (against llvm-mc's encodings of the expected sequences), the programs run under
// qemu-system-arm with and without the veneers, and veneers moved out of reach failing the link.
#include "tests/kov/arm-link-test-util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

// ---------------------------------------------------------------------------------------------------------------
// The classifier

TEST(ArmVfp11, ClassifierPipesWritesAndSources) {
  struct decode_case {
    const char* what;
    uint32_t insn;
    vfp11_pipe pipe;
    uint32_t mask;
    std::vector<int> sources;
  } cases[] = {
      {"fmuld d0, d1, d2", 0xee210b02, VFP11_FMAC, 0x3, {33, 34}},
      {"fmacd d0, d1, d2", 0xee010b02, VFP11_FMAC, 0x3, {32, 33, 34}},
      {"fmuls s1, s2, s3", 0xee610a21, VFP11_FMAC, 0x2, {2, 3}},
      {"fdivd d3, d4, d5", 0xee843b05, VFP11_DS, 0xc0, {36, 37}},
      // The square root reads its operand while the divide pipeline runs.
      {"fsqrtd d1, d2", 0xeeb11bc2, VFP11_DS, 0xc, {34}},
      {"fcpyd d1, d2", 0xeeb01b42, VFP11_FMAC, 0, {}},
      {"fldd d2, [r0]", 0xed902b00, VFP11_LS, 0x30, {}},
      {"fldmiad r0, {d1-d3}", 0xec901b06, VFP11_LS, 0xfc, {}},
      {"fmdrr d1, r0, r1", 0xec410b11, VFP11_LS, 0xc, {}},
      {"fmsr s5, r0", 0xee020a90, VFP11_LS, 0x20, {}},
      // d16 and above overlay no single register: they take no part in the hazard.
      {"vldr d17, [r0]", 0xedd01b00, VFP11_LS, 0, {}},
      {"mov r0, r0", 0xe1a00000, VFP11_BAD, 0, {}},
      // P:U:W = 0 in the load pattern is another coprocessor's transfer, not a VFP load: unclassified (it used to
      // end the process).
      {"ldc p10, c0, [r0], {0}", 0xec100a00, VFP11_BAD, 0, {}},
  };
  for (const decode_case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t mask = 0;
    int regs[3] = {-1, -1, -1};
    int count = 0;
    EXPECT_EQ(kov_arm_vfp11_insn_decode(c.insn, &mask, regs, &count), c.pipe);
    EXPECT_EQ(mask, c.mask);
    if (c.pipe == VFP11_FMAC || c.pipe == VFP11_DS) {
      EXPECT_EQ(std::vector<int>(regs, regs + count), c.sources);
    }
  }
  // d17 as a source is never overwritten by a write mask, however full.
  const int high[] = {49};
  EXPECT_FALSE(arm_vfp11_antidependency(0xffffffff, high, 1));
  const int d15[] = {47};
  EXPECT_TRUE(arm_vfp11_antidependency(0x80000000, d15, 1));
}

// ---------------------------------------------------------------------------------------------------------------
// Links with veneers

constexpr uint64_t A_BASE = 0x40010000;

struct errata_options {
  arm_vfp11_fix vfp11 = ARM_VFP11_NONE;
  arm_stm32l4xx_fix stm32l4xx = ARM_STM32L4XX_NONE;
  bool be8 = false;  // big-endian objects linked to a BE8 image
  // Runs after the layout, before the veneers get their addresses.
  std::function<void(linkdrv::link&)> after_layout;
};

// A link with the erratum steps: the glue owner and its sections, the fix modes, the scans (with the sizing of the
// dynamic sections), the veneers' addresses, the final link. Empty when it failed; the diagnostics in any case.
std::string errata_link(const scratch_dir& dir, const std::string& name, const std::vector<std::string>& objects,
                        uint64_t base, const errata_options& o, std::string* diagnostics, bool* final_ok = nullptr) {
  linkdrv::settings s = armlinktest::settings_for(o.be8 ? "elf32-bigarm" : "elf32-littlearm", base);
  s.output_name = dir.file(name);
  linkdrv::link l(s);
  bool ok = l.ok();
  for (const std::string& x : objects) ok = ok && l.add(x);
  ok = ok && l.merge_private_data();
  if (ok) {
    kov_link_info* info = &l.info();
    kov_file* owner = l.inputs().front();
    elf_link_table_of(info)->dynamic_object = owner;
    arm_link_params params{};
    params.target2_kind = "rel";
    params.vfp11_fix_mode = o.vfp11;
    params.stm32l4xx_fix_mode = o.stm32l4xx;
    arm_apply_link_params(l.output(), info, &params);
    arm_set_code_byte_swap(info, o.be8);
    ok = arm_set_glue_owner(owner, info) && arm_make_glue_sections(owner, info) && armlinktest::lay_out_merged(l);
  }
  if (ok && o.after_layout) o.after_layout(l);
  if (ok) {
    for (kov_file* f : l.inputs()) {
      kov_elf32_arm_vfp11_fix_veneer_locations(f, &l.info());
      kov_elf32_arm_stm32l4xx_fix_veneer_locations(f, &l.info());
    }
  }
  const bool linked = ok && l.final_link();
  if (final_ok != nullptr) *final_ok = linked;
  ok = linked && l.write_output();
  *diagnostics = l.all_diagnostics();
  return ok ? s.output_name : "";
}

// The bytes of a linked file's .text.
struct text_image {
  armlinktest::placed_section text;
  explicit text_image(const std::string& linked) : text(armlinktest::sections_of(linked)[".text"]) {}
  uint32_t u16(uint64_t address) const {
    const uint64_t at = address - text.vma;
    return uint32_t{text.bytes.at(at)} | uint32_t{text.bytes.at(at + 1)} << 8;
  }
  uint32_t arm(uint64_t address) const { return u16(address) | u16(address + 2) << 16; }
  uint32_t thumb2(uint64_t address) const { return u16(address) << 16 | u16(address + 2); }
  std::vector<uint8_t> bytes(uint64_t address, size_t count) const {
    const uint64_t at = address - text.vma;
    return {text.bytes.begin() + static_cast<long>(at), text.bytes.begin() + static_cast<long>(at + count)};
  }
};

// Where an ARM B lands, and a Thumb-2 B.W.
uint64_t arm_b_target(uint64_t at, uint32_t insn) {
  int64_t d = static_cast<int64_t>(insn & 0xffffff) * 4;
  if ((insn & 0x800000) != 0) d -= int64_t{1} << 26;
  return at + 8 + static_cast<uint64_t>(d);
}

uint64_t thumb_b_target(uint64_t at, uint32_t insn) { return armlinktest::thumb2_branch_target(at, insn); }

bool is_thumb_b_w(uint32_t i) { return (i & 0xf800d000) == 0xf0009000; }

// The fix modes a link settles from its output's architecture: the VFP11 workaround only before v7, the STM32L4XX
// one only for v7E-M, the Cortex-A8 one on by default for v7-A.
TEST(ArmErrata, FixModesFollowTheOutputArchitecture) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  struct arch_case {
    const char* arch;
    const char* triple;
    arm_vfp11_fix asked, settled;
    bool vfp11_warning, stm32l4xx_warning;
    int cortex_a8;
  } cases[] = {
      {"armv6", "armv7a-none-eabi", ARM_VFP11_DEFAULT, ARM_VFP11_NONE, false, true, 0},
      {"armv6", "armv7a-none-eabi", ARM_VFP11_VECTOR, ARM_VFP11_VECTOR, false, true, 0},
      {"armv7-a", "armv7a-none-eabi", ARM_VFP11_DEFAULT, ARM_VFP11_NONE, false, true, 1},
      {"armv7-a", "armv7a-none-eabi", ARM_VFP11_SCALAR, ARM_VFP11_SCALAR, true, true, 1},
      {"armv7e-m", "thumbv7em-none-eabi", ARM_VFP11_NONE, ARM_VFP11_NONE, false, false, 0},
  };
  int n = 0;
  for (const arch_case& c : cases) {
    SCOPED_TRACE(std::string(c.arch) + " " + std::to_string(n));
    const std::string object = armlinktest::assemble(
        dir, "arch" + std::to_string(n++), std::string("    .arch ") + c.arch + "\n    .text\n    nop\n", c.triple);
    ASSERT_FALSE(object.empty());
    linkdrv::link l(armlinktest::settings_for("elf32-littlearm", A_BASE));
    ASSERT_TRUE(l.ok() && l.add(object) && l.merge_private_data());
    elf32_arm_link_table* table = elf32_arm_link_table_of(&l.info());
    table->vfp11_fix_mode = c.asked;
    table->stm32l4xx_fix_mode = ARM_STM32L4XX_DEFAULT;
    table->cortex_a8_fix = -1;
    arm_settle_vfp11_fix(l.output(), &l.info());
    arm_check_stm32l4xx_fix(l.output(), &l.info());
    arm_settle_cortex_a8_fix(l.output(), &l.info());
    EXPECT_EQ(table->vfp11_fix_mode, c.settled);
    EXPECT_EQ(table->stm32l4xx_fix_mode, ARM_STM32L4XX_DEFAULT);
    EXPECT_EQ(table->cortex_a8_fix, c.cortex_a8);
    EXPECT_EQ(l.reported("error", "selected VFP11 erratum workaround is not necessary"), c.vfp11_warning);
    EXPECT_EQ(l.reported("error", "selected STM32L4XX erratum workaround is not necessary"), c.stm32l4xx_warning);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// VFP11

// Each labelled site holds a VFP instruction of the multiply or divide pipeline; the exit status folds the results.
const std::string VFP11_S = R"(
    .syntax unified
    .arch armv6
    .fpu vfp
    .arm
    .text
    .globl _start
    .type _start, %function
_start:
    ldr sp, =stack_top
    mrc p15, 0, r0, c1, c0, 2
    orr r0, r0, #0xf00000
    mcr p15, 0, r0, c1, c0, 2
    mov r0, #0
    mcr p15, 0, r0, c7, c5, 4
    mov r0, #0x40000000
    vmsr fpexc, r0
    adr r0, constants
    vldmia r0, {d1-d4}
site_pair:
    vmul.f64 d0, d1, d2
    vadd.f64 d1, d3, d4
site_between:
    vmul.f64 d5, d2, d3
    mov r0, r0
    vsub.f64 d2, d4, d3
near_miss:
    vmul.f64 d6, d3, d4
    vadd.f64 d7, d3, d4
    cmp r0, r0
site_cond:
    vmuleq.f64 d8, d3, d3
    vadd.f64 d3, d4, d4
    vcvt.s32.f64 s20, d0
    vcvt.s32.f64 s21, d1
    vcvt.s32.f64 s22, d2
    vcvt.s32.f64 s23, d3
    vcvt.s32.f64 s24, d5
    vcvt.s32.f64 s25, d6
    vcvt.s32.f64 s26, d7
    vcvt.s32.f64 s27, d8
    vmov r0, r1, s20, s21
    vmov r2, r3, s22, s23
    add r0, r0, r1, lsl #1
    add r0, r0, r2, lsl #2
    add r0, r0, r3, lsl #3
    vmov r2, r3, s24, s25
    add r0, r0, r2
    add r0, r0, r3
    vmov r2, r3, s26, s27
    add r0, r0, r2, lsl #1
    add r0, r0, r3
    and r0, r0, #0xff
    ldr r1, =exit_block
    str r0, [r1, #4]
    mov r0, #0x20
    svc #0x123456
1:  b 1b
    .p2align 3
constants:
    .double 3.0, 4.0, 10.0, 20.0
    .ltorg
)" + armlinktest::EXIT_BLOCK_AND_STACK;

// d0 12, d1 30, d2 10, d3 40, d5 40, d6 200, d7 30, d8 100.
constexpr int VFP11_STATUS = (12 + 2 * 30 + 4 * 10 + 8 * 40 + 40 + 200 + 2 * 30 + 100) & 0xff;

// The site's replaced instruction went to a veneer: a B with its condition, landing on the instruction followed
// by a B back to the instruction after the site.
void expect_vfp11_veneer(const text_image& t, uint64_t site, uint32_t original) {
  const uint32_t b = t.arm(site);
  ASSERT_EQ(b & 0x0f000000, 0x0a000000u) << std::hex << b;
  EXPECT_EQ(b & 0xf0000000, original & 0xf0000000);
  const uint64_t veneer = arm_b_target(site, b);
  EXPECT_EQ(t.arm(veneer), original);
  const uint32_t back = t.arm(veneer + 4);
  EXPECT_EQ(back & 0xff000000, 0xea000000u);
  EXPECT_EQ(arm_b_target(veneer + 4, back), site + 4);
}

TEST(ArmVfp11, HazardsGoThroughVeneersInScalarAndVectorModes) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string object = armlinktest::assemble(dir, "vfp", VFP11_S, "armv7a-none-eabi", "-mattr=+vfp2");
  ASSERT_FALSE(object.empty());
  std::string diagnostics;
  std::string plain = errata_link(dir, "plain.elf", {object}, A_BASE, {}, &diagnostics);
  ASSERT_FALSE(plain.empty()) << diagnostics;
  const text_image unpatched(plain);
  auto site = [](const std::string& linked, const char* name) { return armlinktest::symbol_value(linked, name); };
  struct mode_case {
    const char* name;
    arm_vfp11_fix mode;
    std::vector<const char*> veneered, kept;
  } modes[] = {
      // Scalar: only the next instruction counts; the scan goes on after the multiply.
      {"scalar", ARM_VFP11_SCALAR, {"site_pair", "site_cond"}, {"site_between", "near_miss"}},
      // Vector: one unrelated instruction between still makes a hazard.
      {"vector", ARM_VFP11_VECTOR, {"site_pair", "site_between", "site_cond"}, {"near_miss"}},
  };
  for (const mode_case& m : modes) {
    SCOPED_TRACE(m.name);
    errata_options o;
    o.vfp11 = m.mode;
    std::string linked = errata_link(dir, std::string(m.name) + ".elf", {object}, A_BASE, o, &diagnostics);
    ASSERT_FALSE(linked.empty()) << diagnostics;
    EXPECT_EQ(diagnostics, "");
    const text_image t(linked);
    for (const char* s : m.veneered) {
      SCOPED_TRACE(s);
      expect_vfp11_veneer(t, site(linked, s), unpatched.arm(site(plain, s)));
    }
    for (const char* s : m.kept) EXPECT_EQ(t.arm(site(linked, s)), unpatched.arm(site(plain, s))) << s;
    // Veneer numbers in lower-case hexadecimal from 0, each with its return point, local functions.
    const std::string symbols = kovtest::run_output("llvm-readelf -s --wide '" + linked + "'");
    for (const char* name : {" __vfp11_veneer_0\n", " __vfp11_veneer_0_r\n", " $a\n"})
      EXPECT_NE(symbols.find(name), std::string::npos) << name << symbols;
    EXPECT_NE(site(linked, "__vfp11_veneer_0_r"), 0u);
    if (kovtest::tool_exists("qemu-system-arm")) {
      const armlinktest::run_result run = armlinktest::run_qemu(linked, false);
      EXPECT_EQ(run.status, VFP11_STATUS) << run.output;
    }
  }
  if (kovtest::tool_exists("qemu-system-arm")) {
    EXPECT_EQ(armlinktest::run_qemu(plain, false).status, VFP11_STATUS);
  }
}

// In a BE8 image the sites and veneers are code like the rest: little-endian words, as in the little-endian link.
TEST(ArmVfp11, Be8ImageVeneersAreCode) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string little = armlinktest::assemble(dir, "vfp", VFP11_S, "armv7a-none-eabi", "-mattr=+vfp2");
  std::string big = armlinktest::assemble(dir, "vfp-be", VFP11_S, "armebv7a-none-eabi", "-mattr=+vfp2");
  ASSERT_FALSE(little.empty() || big.empty());
  std::string diagnostics;
  std::string plain = errata_link(dir, "plain.elf", {little}, A_BASE, {}, &diagnostics);
  ASSERT_FALSE(plain.empty()) << diagnostics;
  errata_options o;
  o.vfp11 = ARM_VFP11_VECTOR;
  o.be8 = true;
  std::string linked = errata_link(dir, "be8.elf", {big}, A_BASE, o, &diagnostics);
  ASSERT_FALSE(linked.empty()) << diagnostics;
  const text_image t(linked), unpatched(plain);
  for (const char* s : {"site_pair", "site_between", "site_cond"}) {
    SCOPED_TRACE(s);
    expect_vfp11_veneer(t, armlinktest::symbol_value(linked, s), unpatched.arm(armlinktest::symbol_value(plain, s)));
  }
  EXPECT_EQ(t.arm(armlinktest::symbol_value(linked, "near_miss")),
            unpatched.arm(armlinktest::symbol_value(plain, "near_miss")));
}

// Words of data between two runs of ARM code are never taken for instructions, even when they read as a hazard:
// the scan does not go back across them.
TEST(ArmVfp11, DataBetweenCodeIsNeverVeneered) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string object = armlinktest::assemble(dir, "data",
                                             "    .arch armv6\n    .fpu vfp\n    .text\n    .globl _start\n"
                                             "_start:\n    vmul.f64 d5, d6, d7\n"
                                             "table:\n    .word 0xee210b02, 0xee331b04\n"
                                             "    mov r0, r0\n    bx lr\n",
                                             "armv7a-none-eabi", "-mattr=+vfp2");
  ASSERT_FALSE(object.empty());
  errata_options o;
  o.vfp11 = ARM_VFP11_SCALAR;
  std::string diagnostics;
  std::string linked = errata_link(dir, "data.elf", {object}, A_BASE, o, &diagnostics);
  ASSERT_FALSE(linked.empty()) << diagnostics;
  const text_image t(linked);
  const uint64_t table = armlinktest::symbol_value(linked, "table");
  EXPECT_EQ(t.arm(table), 0xee210b02u);
  EXPECT_EQ(t.arm(table + 4), 0xee331b04u);
  EXPECT_EQ(kovtest::run_output("llvm-readelf -s --wide '" + linked + "'").find("__vfp11_veneer_"), std::string::npos);
}

// Eleven veneers: the eleventh is number a.
TEST(ArmVfp11, VeneerNumbersAreHexadecimal) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string source = "    .arch armv6\n    .fpu vfp\n    .text\n    .globl _start\n_start:\n";
  for (int i = 0; i < 11; ++i) source += "    vmul.f64 d0, d1, d2\n    vadd.f64 d1, d3, d4\n";
  source += "    bx lr\n";
  std::string object = armlinktest::assemble(dir, "many", source, "armv7a-none-eabi", "-mattr=+vfp2");
  ASSERT_FALSE(object.empty());
  errata_options o;
  o.vfp11 = ARM_VFP11_SCALAR;
  std::string diagnostics;
  std::string linked = errata_link(dir, "many.elf", {object}, A_BASE, o, &diagnostics);
  ASSERT_FALSE(linked.empty()) << diagnostics;
  const std::string symbols = kovtest::run_output("llvm-readelf -s --wide '" + linked + "'");
  for (const char* name : {" __vfp11_veneer_9\n", " __vfp11_veneer_a\n", " __vfp11_veneer_a_r\n"})
    EXPECT_NE(symbols.find(name), std::string::npos) << name;
  EXPECT_EQ(symbols.find(" __vfp11_veneer_b\n"), std::string::npos);
  EXPECT_EQ(armlinktest::sections_of(linked).count(".vfp11_veneer"), 0u);  // it went into .text
}

// A veneer its site cannot reach fails the link with the error; the branch is never written.
TEST(ArmErrata, VeneerOutOfRangeFailsTheLink) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string vfp = armlinktest::assemble(dir, "vfp", VFP11_S, "armv7a-none-eabi", "-mattr=+vfp2");
  std::string ldm = armlinktest::assemble(dir, "ldm",
                                          "    .syntax unified\n    .thumb\n    .text\n    .globl _start\n_start:\n"
                                          "    ldm.w r0, {r1-r9}\n    bx lr\n",
                                          "thumbv7em-none-eabi");
  ASSERT_FALSE(vfp.empty() || ldm.empty());
  struct range_case {
    const char* name;
    std::string object;
    const char* veneers;
    uint64_t shift;
    const char* message;
  } cases[] = {
      {"vfp11", vfp, ".vfp11_veneer", 0x2000000, "VFP11 veneer out of range"},
      {"stm32l4xx", ldm, ".text.stm32l4xx_veneer", 0x1000000, "cannot create STM32L4XX veneer"},
  };
  for (const range_case& c : cases) {
    SCOPED_TRACE(c.name);
    errata_options o;
    if (std::string(c.name) == "vfp11") o.vfp11 = ARM_VFP11_SCALAR;
    else o.stm32l4xx = ARM_STM32L4XX_DEFAULT;
    o.after_layout = [&](linkdrv::link& l) {
      kov_section* s = kov_find_linker_made_section(l.inputs().front(), c.veneers);
      ASSERT_NE(s, nullptr);
      s->output_offset += c.shift;
    };
    std::string diagnostics;
    bool final_ok = true;
    EXPECT_TRUE(errata_link(dir, std::string(c.name) + ".elf", {c.object}, A_BASE, o, &diagnostics, &final_ok).empty());
    EXPECT_FALSE(final_ok);
    EXPECT_NE(diagnostics.find(c.message), std::string::npos) << diagnostics;
  }
}

// Inputs that cannot be given veneers are refused with an error, never by ending the process or by writing past
// the veneer: a return-point name an input defines itself, and a vector load of 64 words (an unpredictable form
// whose parts would not fit the veneer).
TEST(ArmErrata, UnmakeableVeneersAreReported) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string taken = armlinktest::assemble(dir, "taken",
                                            "    .arch armv6\n    .fpu vfp\n    .text\n"
                                            "    .globl _start, __vfp11_veneer_0_r\n_start:\n"
                                            "    vmul.f64 d0, d1, d2\n__vfp11_veneer_0_r:\n"
                                            "    vadd.f64 d1, d3, d4\n    bx lr\n",
                                            "armv7a-none-eabi", "-mattr=+vfp2");
  std::string wide = armlinktest::assemble(dir, "wide",
                                           "    .syntax unified\n    .thumb\n    .text\n    .globl _start\n"
                                           "_start:\n    .inst.w 0xec900a40\n    bx lr\n",
                                           "thumbv7em-none-eabi");
  ASSERT_FALSE(taken.empty() || wide.empty());
  struct refusal {
    const char* name;
    std::string object;
    bool vfp11;
    const char* message;
  } cases[] = {
      {"return_point_taken", taken, true, "cannot create VFP11 veneer: symbol `__vfp11_veneer_0_r' already exists"},
      {"vldm_of_64_words", wide, false, "cannot create STM32L4XX veneer"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    errata_options o;
    if (c.vfp11) o.vfp11 = ARM_VFP11_SCALAR;
    else o.stm32l4xx = ARM_STM32L4XX_DEFAULT;
    std::string diagnostics;
    EXPECT_TRUE(errata_link(dir, std::string(c.name) + ".elf", {c.object}, A_BASE, o, &diagnostics).empty());
    EXPECT_NE(diagnostics.find(c.message), std::string::npos) << diagnostics;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// STM32L4XX

// Each case is a function at its own label: r0 the table of words 1..24, the result folded from the loaded
// registers in their order. The program's status folds every result; loads of more than eight words get veneers.
constexpr const char* STM32_S = R"(
    .syntax unified
    .thumb
    .text
    .word stack_top
    .word _start
    .globl _start
    .type _start, %function
    .thumb_func
_start:
    movs r11, #0
    bl ldm9
    add r11, r0
    bl ldm9_wb
    add r11, r0
    bl ldmdb9
    add r11, r0
    bl ldm8
    add r11, r0
    bl ldm3
    add r11, r0
    bl ldm_it
    add r11, r0
    bl ldm_pc
    add r11, r0
    and r0, r11, #0xff
    ldr r1, =exit_block
    str r0, [r1, #4]
    movs r0, #0x20
    bkpt 0xab
1:  b 1b
    .ltorg

    .macro fold list:vararg
    movs r0, #0
    .irp r, \list
    add r0, \r, r0, lsl #1
    .endr
    .endm

    .thumb_func
ldm9:
    push {r4-r11, lr}
    ldr r0, =table
site_ldm9:
    ldm.w r0, {r1-r8, r10}
    fold r1, r2, r3, r4, r5, r6, r7, r8, r10
    pop {r4-r11, pc}

    .thumb_func
ldm9_wb:
    push {r4-r11, lr}
    ldr r0, =table
site_ldm9_wb:
    ldmia.w r0!, {r1-r9}
    mov r10, r0
    fold r1, r2, r3, r4, r5, r6, r7, r8, r9
    ldr r1, =table + 36
    cmp r10, r1
    it ne
    addne r0, #100
    pop {r4-r11, pc}

    .thumb_func
ldmdb9:
    push {r4-r11, lr}
    ldr r0, =table + 40
site_ldmdb9:
    ldmdb r0, {r1-r9}
    fold r1, r2, r3, r4, r5, r6, r7, r8, r9
    pop {r4-r11, pc}

    .thumb_func
ldm8:
    push {r4-r11, lr}
    ldr r0, =table
site_ldm8:
    ldm.w r0, {r1-r8}
    fold r1, r2, r3, r4, r5, r6, r7, r8
    pop {r4-r11, pc}

    .thumb_func
ldm3:
    push {r4-r11, lr}
    ldr r0, =table
site_ldm3:
    ldm.w r0, {r1, r2, r3}
    fold r1, r2, r3
    pop {r4-r11, pc}

    .thumb_func
ldm_it:
    push {r4-r11, lr}
    ldr r0, =table + 8
    cmp r0, r0
    itt eq
    moveq r12, #0
site_ldm_it:
    ldmeq.w r0, {r1-r9}
    fold r1, r2, r3, r4, r5, r6, r7, r8, r9
    pop {r4-r11, pc}

    .thumb_func
ldm_pc:
    push {r4-r11, lr}
    ldr r0, =back + 1
    ldr r1, =table + 96
    str r0, [r1]
    ldr r0, =table + 64
site_ldm_pc:
    ldm.w r0, {r1-r8, pc}
back:
    fold r1, r2, r3, r4, r5, r6, r7, r8
    pop {r4-r11, pc}

    .thumb_func
it_first:
    itt eq
site_it_first:
    ldmeq.w r0, {r1-r9}
    moveq r0, r1
    bx lr
    .ltorg

    .data
    .p2align 2
exit_block:
    .word 0x20026, 0
table:
    .word 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 0, 0
    .bss
    .p2align 3
    .space 4096
stack_top:
)";

// The expected replacement sequences, assembled by llvm-mc (the branch back and the filler follow).
struct stm32_case {
  const char* site;
  const char* replacement;  // "" when the site stays
  bool branches_back;
};

const stm32_case stm32_default_cases[] = {
    {"site_ldm9", "mov r7, r0\n ldmia.w r7!, {r1-r6}\n ldmia.w r7, {r7, r8, r10}", true},
    {"site_ldm9_wb", "ldmia.w r0!, {r1-r6}\n ldmia.w r0!, {r7-r9}", true},
    {"site_ldmdb9", "mov r1, r0\n ldmdb r1!, {r7-r9}\n ldmdb r1, {r1-r6}", true},
    {"site_ldm_it", "mov r7, r0\n ldmia.w r7!, {r1-r6}\n ldmia.w r7, {r7-r9}", true},
    {"site_ldm_pc", "mov r7, r0\n ldmia.w r7!, {r1-r6}\n ldmia.w r7, {r7, r8, pc}", false},
    {"site_ldm8", "", false},
    {"site_ldm3", "", false},
    {"site_it_first", "", false},
};

std::vector<uint8_t> assembled(const scratch_dir& dir, const std::string& name, const std::string& text) {
  std::string o = armlinktest::assemble(dir, name, "    .syntax unified\n    .thumb\n    .text\n " + text + "\n",
                                        "thumbv7em-none-eabi", "-mattr=+vfp4");
  if (o.empty()) return {};
  return armlinktest::sections_of(o).count(".text") != 0 ? armlinktest::sections_of(o)[".text"].bytes
                                                         : std::vector<uint8_t>{};
}

// The site is a B.W to a veneer holding the replacement, a B.W back to the instruction after the site unless the
// load ends in PC, then UDF filler to the veneer's size.
void expect_stm32_veneer(const scratch_dir& dir, const text_image& t, uint64_t site, const stm32_case& c,
                         size_t veneer_size) {
  const uint32_t b = t.thumb2(site);
  ASSERT_TRUE(is_thumb_b_w(b)) << std::hex << b;
  const uint64_t veneer = thumb_b_target(site, b);
  const std::vector<uint8_t> expected = assembled(dir, std::string(c.site) + "_expected", c.replacement);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(t.bytes(veneer, expected.size()), expected);
  uint64_t at = veneer + expected.size();
  if (c.branches_back) {
    const uint32_t back = t.thumb2(at);
    ASSERT_TRUE(is_thumb_b_w(back)) << std::hex << back;
    EXPECT_EQ(thumb_b_target(at, back), site + 4);
    at += 4;
  }
  if ((at - veneer) % 4 == 2) {
    EXPECT_EQ(t.u16(at), 0xde00u);
    at += 2;
  }
  for (; at < veneer + veneer_size; at += 4) EXPECT_EQ(t.thumb2(at), 0xf7f0a000u);
}

TEST(ArmStm32l4xx, WideLoadsSplitInVeneersAndRun) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string object = armlinktest::assemble(dir, "loads", STM32_S, "thumbv7em-none-eabi");
  ASSERT_FALSE(object.empty());
  std::string diagnostics;
  std::string plain = errata_link(dir, "plain.elf", {object}, 0, {}, &diagnostics);
  ASSERT_FALSE(plain.empty()) << diagnostics;
  const text_image unpatched(plain);
  errata_options o;
  o.stm32l4xx = ARM_STM32L4XX_DEFAULT;
  std::string linked = errata_link(dir, "default.elf", {object}, 0, o, &diagnostics);
  ASSERT_FALSE(linked.empty()) << diagnostics;
  // The first instruction of a two-instruction IT block cannot branch away: reported, left alone.
  EXPECT_NE(diagnostics.find("multiple load detected in non-last IT block instruction"), std::string::npos)
      << diagnostics;
  const text_image t(linked);
  for (const stm32_case& c : stm32_default_cases) {
    SCOPED_TRACE(c.site);
    const uint64_t site = armlinktest::symbol_value(linked, c.site);
    if (*c.replacement == '\0') EXPECT_EQ(t.thumb2(site), unpatched.thumb2(armlinktest::symbol_value(plain, c.site)));
    else expect_stm32_veneer(dir, t, site, c, 16);
  }
  const std::string symbols = kovtest::run_output("llvm-readelf -s --wide '" + linked + "'");
  for (const char* name : {" __stm32l4xx_veneer_0\n", " __stm32l4xx_veneer_4_r\n", " $t\n"})
    EXPECT_NE(symbols.find(name), std::string::npos) << name << symbols;
  // Mode all: even the three-register load goes to a veneer, unchanged, with its branch back.
  o.stm32l4xx = ARM_STM32L4XX_ALL;
  std::string all = errata_link(dir, "all.elf", {object}, 0, o, &diagnostics);
  ASSERT_FALSE(all.empty()) << diagnostics;
  const text_image ta(all);
  expect_stm32_veneer(dir, ta, armlinktest::symbol_value(all, "site_ldm3"), {"site_ldm3", "ldm.w r0, {r1, r2, r3}", true},
                      16);
  if (!kovtest::tool_exists("qemu-system-arm")) return;
  // Each load folds its registers in order: (1..9) twice, 2..10, 1..8, 1..3, 3..11 and 17..24 add to 10680.
  const armlinktest::run_result before = armlinktest::run_qemu(plain, true);
  EXPECT_EQ(before.status, 10680 & 0xff) << before.output;
  for (const std::string& p : {linked, all}) {
    const armlinktest::run_result r = armlinktest::run_qemu(p, true);
    EXPECT_EQ(r.status, before.status) << p << r.output;
  }
}

// VLDM of more than eight words: parts of eight, the decrementing form from the top down.
TEST(ArmStm32l4xx, VectorLoadsSplitInParts) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string object = armlinktest::assemble(dir, "vldm",
                                             "    .syntax unified\n    .thumb\n    .fpu fpv4-sp-d16\n    .text\n"
                                             "    .globl _start\n_start:\n"
                                             "site_ia_wb: vldmia r0!, {s0-s11}\n"
                                             "site_ia: vldmia r1, {s2-s13}\n"
                                             "site_db: vldmdb r2!, {s0-s11}\n"
                                             "site_8: vldmia r3, {s0-s7}\n"
                                             "    bx lr\n",
                                             "thumbv7em-none-eabi", "-mattr=+vfp4");
  ASSERT_FALSE(object.empty());
  errata_options o;
  o.stm32l4xx = ARM_STM32L4XX_DEFAULT;
  std::string diagnostics;
  std::string linked = errata_link(dir, "vldm.elf", {object}, 0, o, &diagnostics);
  ASSERT_FALSE(linked.empty()) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  const text_image t(linked);
  const stm32_case cases[] = {
      {"site_ia_wb", "vldmia r0!, {s0-s7}\n vldmia r0!, {s8-s11}", true},
      {"site_ia", "vldmia r1!, {s2-s9}\n vldmia r1!, {s10-s13}\n sub.w r1, r1, #48", true},
      {"site_db", "vldmdb r2!, {s8-s11}\n vldmdb r2!, {s0-s7}", true},
  };
  for (const stm32_case& c : cases) {
    SCOPED_TRACE(c.site);
    expect_stm32_veneer(dir, t, armlinktest::symbol_value(linked, c.site), c, 24);
  }
  EXPECT_FALSE(is_thumb_b_w(t.thumb2(armlinktest::symbol_value(linked, "site_8"))));
}

}  // namespace
