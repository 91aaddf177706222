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
const std::string CALLER_S = R"(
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
)" + armlinktest::EXIT_BLOCK_AND_STACK;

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

// BE8 images: the ARM-to-Thumb glue of an old-style branch (v7: LDR pc, [pc, #-4] and the Thumb address) and the
// export glue of a v4T library's Thumb function (position-independent: LDR ip; ADD ip, ip, pc; BX ip and the
// distance) hold little-endian instructions, as all BE8 code, and their data word in the output's big-endian order.
TEST(ArmGlue, Be8GlueCodeLittleDataBig) {
  if (!armlinktest::have_tools()) GTEST_SKIP() << "clang, llvm-mc or ld.lld missing";
  scratch_dir dir;
  constexpr const char* CALL_S = R"(
    .syntax unified
    .arch armv7-a
    .text
    .arm
    .globl _start, thumb_fn
    .type _start, %function
_start:
    .reloc ., R_ARM_PC24, thumb_fn
    .inst 0xebfffffe
    bx lr
    .thumb
    .type thumb_fn, %function
    .thumb_func
thumb_fn:
    bx lr
)";
  const std::string call = armlinktest::assemble(dir, "call", CALL_S, "armebv7a-none-eabi");
  ASSERT_FALSE(call.empty());
  const std::string c = dir.file("tf.c"), tf = dir.file("tf.o");
  kovtest::write_file(c, "int tf(int x) { return x + 3; }\n");
  ASSERT_TRUE(kovtest::run("clang --target=armebv4t-linux-eabi -mthumb -fPIC -O1 -fno-unwind-tables "
                           "-fno-asynchronous-unwind-tables -c '" + c + "' -o '" + tf + "'"));
  struct glue_case {
    const char* name;
    std::string object;
    linkdrv::output_kind kind;
    const char* glue_symbol;
    const char* target_symbol;
    std::vector<uint32_t> code;
    bool relative;  // the data word is the distance from the word after the code, else the address
  } cases[] = {
      {"call", call, linkdrv::output_kind::executable, "__thumb_fn_from_arm", "thumb_fn", {0xe51ff004}, false},
      {"export", tf, linkdrv::output_kind::shared, "__tf_from_arm", "__real_tf", {0xe59fc004, 0xe08cc00f, 0xe12fff1c},
       true},
  };
  for (const glue_case& g : cases) {
    SCOPED_TRACE(g.name);
    linkdrv::settings s = armlinktest::settings_for("elf32-bigarm", 0x10000, g.kind);
    s.output_name = dir.file(std::string(g.name) + ".elf");
    linkdrv::link l(s);
    ASSERT_TRUE(l.ok() && l.add(g.object) && l.merge_private_data());
    kov_link_info* info = &l.info();
    kov_file* owner = l.inputs().front();
    elf_link_table_of(info)->dynamic_object = owner;
    ASSERT_TRUE(arm_set_glue_owner(owner, info) && arm_make_glue_sections(owner, info));
    arm_link_params params{};
    params.target2_kind = "rel";
    arm_apply_link_params(l.output(), info, &params);
    arm_set_code_byte_swap(info, 1);
    ASSERT_TRUE(armlinktest::lay_out_merged(l) && l.final_link() && l.write_output()) << l.all_diagnostics();
    EXPECT_EQ(l.all_diagnostics(), "");

    const uint64_t glue = armlinktest::symbol_value(s.output_name, g.glue_symbol);
    const uint64_t target = armlinktest::symbol_value(s.output_name, g.target_symbol);
    ASSERT_NE(glue, 0u);
    ASSERT_EQ(target & 1, 1u);
    auto sections = armlinktest::sections_of(s.output_name);
    const armlinktest::placed_section& text = sections[".text"];
    ASSERT_TRUE(glue >= text.vma && glue - text.vma + 4 * g.code.size() + 4 <= text.bytes.size());
    const uint8_t* at = text.bytes.data() + (glue - text.vma);
    for (size_t k = 0; k < g.code.size(); ++k, at += 4)
      EXPECT_EQ(uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24, g.code[k]) << k;
    const uint64_t data_address = glue + 4 * g.code.size();
    const uint32_t expected = static_cast<uint32_t>(g.relative ? target - data_address : target);
    EXPECT_EQ(uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3], expected);
  }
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
