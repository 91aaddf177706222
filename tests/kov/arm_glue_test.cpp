// ARM interworking glue and BX veneers: old-style ARM branches (R_ARM_PC24) to Thumb code through ".glue_7", and
// BX instructions marked R_ARM_V4BX sent to the per-register veneers of ".v4_bx", in an ARMv4T program run under
// qemu-system-arm; and the link parameters the driver hands the back end.
#include "tests/kov/arm-link-test-util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;

// The assembler makes neither relocation by itself: .reloc puts them on the instructions.
constexpr const char* CALLER_S = R"(
    .syntax unified
    .arch armv4t
    .text
    .arm
    .globl _start, thumb_fn, arm_fn
    .type _start, %function
_start:
    ldr sp, =stack_top
    mov r4, #0
    .reloc ., R_ARM_PC24, thumb_fn
    .word 0xebfffffe
    add r4, r4, r0
    .reloc ., R_ARM_PC24, thumb_fn
    .word 0xebfffffe
    add r4, r4, r0
    ldr r1, =arm_fn
    mov lr, pc
    .reloc ., R_ARM_V4BX, 0
    bx r1
    add r4, r4, r0
    ldr r1, =exit_block
    str r4, [r1, #4]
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
    .space 4096
stack_top:
)";

constexpr const char* CALLEES_S = R"(
    .syntax unified
    .arch armv4t
    .text
    .globl thumb_fn, arm_fn
    .arm
    .type arm_fn, %function
arm_fn:
    mov r0, #7
    .reloc ., R_ARM_V4BX, 0
    bx lr
    .thumb
    .type thumb_fn, %function
    .thumb_func
thumb_fn:
    movs r0, #5
    bx lr
)";

TEST(ArmGlue, OldStyleBranchesAndV4BxVeneersRun) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  std::string caller = armlinktest::assemble(dir, "caller", CALLER_S, "armv7a-none-eabi");
  std::string callees = armlinktest::assemble(dir, "callees", CALLEES_S, "armv7a-none-eabi");
  ASSERT_FALSE(caller.empty() || callees.empty());
  linkdrv::settings s = armlinktest::settings_for("elf32-littlearm", 0x40010000);
  s.output_name = dir.file("glue.elf");
  linkdrv::link l(s);
  ASSERT_TRUE(l.ok() && l.add(caller) && l.add(callees) && l.merge_private_data());
  kov_link_info* info = &l.info();
  kov_file* owner = l.inputs().front();
  elf_link_table_of(info)->dynamic_object = owner;
  ASSERT_TRUE(arm_set_glue_owner(owner, info) && arm_make_glue_sections(owner, info));
  arm_link_params params{};
  params.target2_kind = "rel";
  params.v4bx_mode = 2;
  arm_apply_link_params(l.output(), info, &params);
  ASSERT_TRUE(armlinktest::lay_out_merged(l) && l.final_link() && l.write_output()) << l.all_diagnostics();
  EXPECT_EQ(l.all_diagnostics(), "");

  // Two calls, one glue entry of 12 bytes (no BLX on v4T): LDR ip, [pc]; BX ip; the Thumb address.
  auto sections = armlinktest::sections_of(s.output_name);
  const std::string symbols = kovtest::run_output("llvm-readelf -s --wide '" + s.output_name + "'");
  const uint64_t glue = armlinktest::symbol_value(s.output_name, "__thumb_fn_from_arm");
  const uint64_t thumb_fn = armlinktest::symbol_value(s.output_name, "thumb_fn");
  ASSERT_NE(glue, 0u) << symbols;
  EXPECT_EQ(symbols.find("__thumb_fn_from_arm"), symbols.rfind("__thumb_fn_from_arm"));
  const armlinktest::placed_section& text = sections[".text"];
  ASSERT_GE(glue, text.vma);
  auto word = [&](uint64_t at) {
    const uint8_t* b = &text.bytes.at(at - text.vma);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  };
  EXPECT_EQ(word(glue), 0xe59fc000u);
  EXPECT_EQ(word(glue + 4), 0xe12fff1cu);
  EXPECT_EQ(word(glue + 8), static_cast<uint32_t>(thumb_fn | 1));
  // The BX veneers of r1 and lr: TST rN, #1; MOVEQ pc, rN; BX rN.
  for (auto [name, reg] : {std::pair<const char*, uint32_t>{"__bx_r1", 1}, {"__bx_r14", 14}}) {
    const uint64_t veneer = armlinktest::symbol_value(s.output_name, name);
    ASSERT_NE(veneer, 0u) << name << "\n" << symbols;
    EXPECT_EQ(word(veneer), 0xe3100001u | reg << 16) << name;
    EXPECT_EQ(word(veneer + 4), 0x01a0f000u | reg) << name;
    EXPECT_EQ(word(veneer + 8), 0xe12fff10u | reg) << name;
  }
  if (!kovtest::tool_exists("qemu-system-arm")) return;
  EXPECT_EQ(armlinktest::run_qemu(s.output_name, false).status, 17);
}

TEST(ArmGlue, LinkParametersSetTheTable) {
  linkdrv::settings s = armlinktest::settings_for("elf32-littlearm", 0x10000);
  struct target2_case {
    const char* kind;
    bool fdpic;
    int32_t expected;  // the relocation type R_ARM_TARGET2 stands for
    bool rejected;
  } cases[] = {{"rel", false, 3, false},  {"abs", false, 2, false}, {"got-rel", false, 96, false},
               {"abs ", false, -7, true}, {"rel", true, 26, false}, {"anything", true, 26, false}};
  for (const target2_case& c : cases) {
    SCOPED_TRACE(c.kind);
    linkdrv::link l(s);
    ASSERT_TRUE(l.ok());
    elf32_arm_link_table* table = elf32_arm_link_table_of(&l.info());
    table->target2_reloc_type = -7;
    table->fdpic = c.fdpic;
    table->blx_allowed = 1;
    arm_link_params params{};
    params.target2_kind = c.kind;
    params.pic_stubs = 0;
    arm_apply_link_params(l.output(), &l.info(), &params);
    EXPECT_EQ(table->target2_reloc_type, c.expected);
    EXPECT_EQ(l.reported("error", "invalid TARGET2 relocation type"), c.rejected) << l.all_diagnostics();
    EXPECT_EQ(table->blx_allowed, 1);  // never cleared
    EXPECT_EQ(table->pic_stubs, c.fdpic ? 1 : 0);
  }
}

}  // namespace
