// The ARM relocation engine as a table: (type, ARM or Thumb target, S, A, P, old field) -> (new field, status),
// run in both byte orders over every class of relocation it applies, with the range edges and the BL/BLX choices
// of interworking calls.
#include "tests/kov/arm-link-test-util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kovtest::scratch_dir;
using namespace arm_reloc;

// How the field is stored: an ARM word, a Thumb halfword, a Thumb-2 instruction (high halfword first), or data.
enum class field { arm, thumb16, thumb32, data8, data16, data32 };

constexpr uint64_t P = 0x1000;

struct engine_case {
  const char* name;
  uint32_t type;
  field kind;
  bool thumb_target = false;  // the symbol's branch kind: Thumb, else ARM
  uint64_t s = 0;
  uint64_t place = P;
  uint64_t old = 0;  // with REL relocations the addend is in here
  uint64_t expected = 0;
  kov_reloc_status status = RELOC_STATUS_OK;
  uint32_t arch = 10;  // the output's Tag_CPU_arch (v7); BLX is allowed from v5T on
  bool weak_undefined = false;
  int64_t rela_addend = 0;
  bool rela = false;   // the addend travels in the relocation (VxWorks links)
  int v4bx_mode = 0;
  bool pic = false;    // the output is a shared object
  const char* message = nullptr;  // a text the engine or the library reports
};

constexpr uint32_t V4T = 2, V5TE = 4;

const engine_case engine_cases[] = {
    // Data words: S + A, the Thumb bit for Thumb functions, PC-relative forms.
    {.name = "abs32", .type = ABS32, .kind = field::data32, .s = 0x1000, .old = 0x10, .expected = 0x1010},
    {.name = "abs32_thumb", .type = ABS32, .kind = field::data32, .thumb_target = true, .s = 0x1000, .expected = 0x1001},
    {.name = "abs32_noi_thumb", .type = ABS32_NOI, .kind = field::data32, .thumb_target = true, .s = 0x1000,
     .expected = 0x1000},
    {.name = "rel32", .type = REL32, .kind = field::data32, .s = 0x2000, .old = 4, .expected = 0x1004},
    {.name = "rel32_thumb", .type = REL32, .kind = field::data32, .thumb_target = true, .s = 0x2000, .old = 4,
     .expected = 0x1005},
    {.name = "rel32_noi_thumb", .type = REL32_NOI, .kind = field::data32, .thumb_target = true, .s = 0x2000,
     .expected = 0x1000},
    {.name = "prel31_keeps_bit31", .type = PREL31, .kind = field::data32, .s = 0x2000, .old = 0x80000000,
     .expected = 0x80001000},
    {.name = "prel31_thumb", .type = PREL31, .kind = field::data32, .thumb_target = true, .s = 0x2000,
     .expected = 0x00001001},
    {.name = "prel31_backward", .type = PREL31, .kind = field::data32, .s = 0x800, .expected = 0x7ffff800},
    {.name = "prel31_overflow", .type = PREL31, .kind = field::data32, .s = 0x40001000, .old = 0x5,
     .expected = 0x5, .status = RELOC_STATUS_OVERFLOW},
    {.name = "abs12_top", .type = ABS12, .kind = field::data32, .s = 0xfff, .old = 0xe5900000,
     .expected = 0xe5900fff},
    {.name = "abs12_overflow", .type = ABS12, .kind = field::data32, .s = 0x1000, .old = 0xe5900000,
     .expected = 0xe5900000, .status = RELOC_STATUS_OVERFLOW},
    {.name = "abs16_top", .type = ABS16, .kind = field::data16, .s = 0xffff, .expected = 0xffff},
    {.name = "abs16_bottom", .type = ABS16, .kind = field::data16, .s = static_cast<uint64_t>(-0x8000),
     .expected = 0x8000},
    {.name = "abs16_over_top", .type = ABS16, .kind = field::data16, .s = 0x10000, .expected = 0,
     .status = RELOC_STATUS_OVERFLOW},
    {.name = "abs16_under_bottom", .type = ABS16, .kind = field::data16, .s = static_cast<uint64_t>(-0x8001),
     .expected = 0, .status = RELOC_STATUS_OVERFLOW},
    {.name = "abs8_top", .type = ABS8, .kind = field::data8, .s = 0xff, .expected = 0xff},
    {.name = "abs8_bottom", .type = ABS8, .kind = field::data8, .s = static_cast<uint64_t>(-0x80), .expected = 0x80},
    {.name = "abs8_over_top", .type = ABS8, .kind = field::data8, .s = 0x100, .expected = 0,
     .status = RELOC_STATUS_OVERFLOW},
    {.name = "abs8_under_bottom", .type = ABS8, .kind = field::data8, .s = static_cast<uint64_t>(-0x81),
     .expected = 0, .status = RELOC_STATUS_OVERFLOW},
    {.name = "target1_is_abs32", .type = TARGET1, .kind = field::data32, .thumb_target = true, .s = 0x1000,
     .expected = 0x1001},
    {.name = "rela_abs32", .type = ABS32, .kind = field::data32, .s = 0x1000, .old = 0x12345678, .expected = 0x1010,
     .rela_addend = 0x10, .rela = true},

    // ARM branches. BL with the in-place addend -8 to an ARM function; to a Thumb function it becomes BLX, the H
    // bit carrying bit 1 of the distance; a BLX to an ARM function becomes BL.
    {.name = "call_arm", .type = CALL, .kind = field::arm, .s = 0x2000, .old = 0xebfffffe, .expected = 0xeb0003fe},
    {.name = "call_thumb_becomes_blx", .type = CALL, .kind = field::arm, .thumb_target = true, .s = 0x2000,
     .old = 0xebfffffe, .expected = 0xfa0003fe},
    {.name = "call_thumb_blx_half_word", .type = CALL, .kind = field::arm, .thumb_target = true, .s = 0x2002,
     .old = 0xebfffffe, .expected = 0xfb0003fe},
    {.name = "blx_to_arm_becomes_bl", .type = CALL, .kind = field::arm, .s = 0x2000, .old = 0xfafffffe,
     .expected = 0xeb0003fe},
    {.name = "call_thumb_without_blx_needs_stub", .type = CALL, .kind = field::arm, .thumb_target = true,
     .s = 0x2000, .old = 0xebfffffe, .expected = 0xebfffffe, .status = RELOC_STATUS_DANGEROUS, .arch = V4T,
     .message = "no stub was built"},
    {.name = "jump24_thumb_needs_stub", .type = JUMP24, .kind = field::arm, .thumb_target = true, .s = 0x2000,
     .old = 0xeafffffe, .expected = 0xeafffffe, .status = RELOC_STATUS_DANGEROUS, .message = "no stub was built"},
    {.name = "jump24_arm", .type = JUMP24, .kind = field::arm, .s = 0x2000, .old = 0x0afffffe, .expected = 0x0a0003fe},
    {.name = "call_farthest_ahead", .type = CALL, .kind = field::arm, .s = P + 0x2000004, .old = 0xebfffffe,
     .expected = 0xeb7fffff},
    {.name = "call_beyond_reach_needs_stub", .type = CALL, .kind = field::arm, .s = P + 0x2000008,
     .old = 0xebfffffe, .expected = 0xebfffffe, .status = RELOC_STATUS_DANGEROUS, .message = "no stub was built"},
    {.name = "pc24_farthest_ahead", .type = PC24, .kind = field::arm, .s = P + 0x2000004, .old = 0xebfffffe,
     .expected = 0xeb7fffff},
    {.name = "pc24_over_ahead", .type = PC24, .kind = field::arm, .s = P + 0x2000008, .old = 0xebfffffe,
     .expected = 0xebfffffe, .status = RELOC_STATUS_OVERFLOW},
    {.name = "pc24_farthest_back", .type = PC24, .kind = field::arm, .s = P + 8 - 0x2000000, .old = 0xebfffffe,
     .expected = 0xeb800000},
    {.name = "pc24_over_back", .type = PC24, .kind = field::arm, .s = P + 4 - 0x2000000, .old = 0xebfffffe,
     .expected = 0xebfffffe, .status = RELOC_STATUS_OVERFLOW},
    {.name = "pc24_thumb_needs_glue", .type = PC24, .kind = field::arm, .thumb_target = true, .s = 0x2000,
     .old = 0xebfffffe, .expected = 0xebfffffe, .status = RELOC_STATUS_DANGEROUS,
     .message = "unable to find ARM glue '__callee_from_arm' for 'callee'"},
    {.name = "xpc25_to_arm_warns", .type = XPC25, .kind = field::arm, .s = 0x2000, .old = 0xfafffffe,
     .expected = 0xfa0003fe, .message = "warning: ARM BLX instruction targets ARM function '(local)'"},
    {.name = "call_to_nothing_v7", .type = CALL, .kind = field::arm, .old = 0xebfffffe, .expected = 0xe320f000,
     .weak_undefined = true},
    {.name = "call_to_nothing_keeps_condition", .type = JUMP24, .kind = field::arm, .old = 0x1afffffe,
     .expected = 0x1320f000, .weak_undefined = true},
    {.name = "call_to_nothing_v5", .type = CALL, .kind = field::arm, .old = 0xebfffffe, .expected = 0xe1a00000,
     .arch = V5TE, .weak_undefined = true},
    {.name = "rela_call", .type = CALL, .kind = field::arm, .s = 0x2000, .old = 0xeb000000, .expected = 0xeb0003fe,
     .rela_addend = -8, .rela = true},

    // Thumb-2 BL, BLX and B.W (in-place addend -4: f7ff fffe is BL, f7ff effe BLX).
    {.name = "thm_call_thumb", .type = THM_CALL, .kind = field::thumb32, .thumb_target = true, .s = 0x2000,
     .old = 0xf7fffffe, .expected = 0xf000fffe},
    {.name = "thm_call_arm_becomes_blx", .type = THM_CALL, .kind = field::thumb32, .s = 0x2000, .old = 0xf7fffffe,
     .expected = 0xf000effe},
    {.name = "thm_blx_rounds_to_a_word", .type = THM_CALL, .kind = field::thumb32, .s = 0x2000, .place = P + 2,
     .old = 0xf7fffffe, .expected = 0xf000effe},
    {.name = "thm_blx_to_thumb_becomes_bl", .type = THM_CALL, .kind = field::thumb32, .thumb_target = true,
     .s = 0x2000, .old = 0xf7ffeffe, .expected = 0xf000fffe},
    {.name = "thm_call_arm_without_blx_needs_stub", .type = THM_CALL, .kind = field::thumb32, .s = 0x2000,
     .old = 0xf7fffffe, .expected = 0xf7fffffe, .status = RELOC_STATUS_DANGEROUS, .arch = V4T,
     .message = "no stub was built"},
    {.name = "thm_jump24_arm_needs_stub", .type = THM_JUMP24, .kind = field::thumb32, .s = 0x2000,
     .old = 0xf7ffbffe, .expected = 0xf7ffbffe, .status = RELOC_STATUS_DANGEROUS, .message = "no stub was built"},
    {.name = "thm_call_farthest_ahead", .type = THM_CALL, .kind = field::thumb32, .thumb_target = true,
     .s = P + 0x1000002, .old = 0xf7fffffe, .expected = 0xf3ffd7ff},
    {.name = "thm_call_beyond_reach_needs_stub", .type = THM_CALL, .kind = field::thumb32, .thumb_target = true,
     .s = P + 0x1000004, .old = 0xf7fffffe, .expected = 0xf7fffffe, .status = RELOC_STATUS_DANGEROUS,
     .message = "no stub was built"},
    // BLX takes no stub decision: its range is checked, and the halfwords are written anyway.
    {.name = "thm_xpc22_over_reach_v7", .type = THM_XPC22, .kind = field::thumb32, .s = P + 0x1000004,
     .old = 0xf7ffeffe, .expected = 0xf000e800, .status = RELOC_STATUS_OVERFLOW},
    {.name = "thm_xpc22_farthest_v5", .type = THM_XPC22, .kind = field::thumb32, .s = P + 4 + 0x3ffffc,
     .old = 0xf7ffeffe, .expected = 0xf3ffeffe, .arch = V5TE},
    {.name = "thm_xpc22_over_reach_v5", .type = THM_XPC22, .kind = field::thumb32, .s = P + 4 + 0x400000,
     .old = 0xf7ffeffe, .expected = 0xf000e000, .status = RELOC_STATUS_OVERFLOW, .arch = V5TE},
    {.name = "thm_xpc22_thumb_warns", .type = THM_XPC22, .kind = field::thumb32, .thumb_target = true, .s = 0x2000,
     .old = 0xf7ffeffe, .expected = 0xf000effe,
     .message = "warning: Thumb BLX instruction targets Thumb function '(local)'"},
    {.name = "thm_call_to_nothing_thumb2", .type = THM_CALL, .kind = field::thumb32, .old = 0xf7fffffe,
     .expected = 0xf3af8000, .weak_undefined = true},
    {.name = "thm_call_to_nothing_thumb1", .type = THM_CALL, .kind = field::thumb32, .old = 0xf7fffffe,
     .expected = 0xe000bf00, .arch = V5TE, .weak_undefined = true},

    // B<cond>.W, B, B<cond> and CBZ.
    {.name = "thm_jump19", .type = THM_JUMP19, .kind = field::thumb32, .thumb_target = true, .s = 0x2000,
     .old = 0xf43faffe, .expected = 0xf00087fe},
    {.name = "thm_jump19_farthest_ahead", .type = THM_JUMP19, .kind = field::thumb32, .thumb_target = true,
     .s = P + 0x100002, .old = 0xf43faffe, .expected = 0xf03fafff},
    {.name = "thm_jump19_arm_needs_stub", .type = THM_JUMP19, .kind = field::thumb32, .s = 0x2000,
     .old = 0xf43faffe, .expected = 0xf43faffe, .status = RELOC_STATUS_DANGEROUS, .message = "no stub was built"},
    {.name = "thm_jump11", .type = THM_JUMP11, .kind = field::thumb16, .thumb_target = true, .s = 0x1100,
     .old = 0xe7fe, .expected = 0xe07e},
    {.name = "thm_jump11_farthest_ahead", .type = THM_JUMP11, .kind = field::thumb16, .thumb_target = true,
     .s = P + 4 + 2046, .old = 0xe7fe, .expected = 0xe3ff},
    {.name = "thm_jump11_over_ahead", .type = THM_JUMP11, .kind = field::thumb16, .thumb_target = true,
     .s = P + 4 + 2048, .old = 0xe7fe, .expected = 0xe400, .status = RELOC_STATUS_OVERFLOW},
    {.name = "thm_jump11_farthest_back", .type = THM_JUMP11, .kind = field::thumb16, .thumb_target = true,
     .s = P + 4 - 2048, .old = 0xe7fe, .expected = 0xe400},
    {.name = "thm_jump8_farthest_ahead", .type = THM_JUMP8, .kind = field::thumb16, .thumb_target = true,
     .s = P + 4 + 254, .old = 0xd0fe, .expected = 0xd07f},
    {.name = "thm_jump8_over_ahead", .type = THM_JUMP8, .kind = field::thumb16, .thumb_target = true,
     .s = P + 4 + 256, .old = 0xd0fe, .expected = 0xd080, .status = RELOC_STATUS_OVERFLOW},
    {.name = "thm_jump6", .type = THM_JUMP6, .kind = field::thumb16, .thumb_target = true, .s = P + 0x20,
     .old = 0xb100, .expected = 0xb180},
    {.name = "thm_jump6_farthest", .type = THM_JUMP6, .kind = field::thumb16, .thumb_target = true, .s = P + 62,
     .old = 0xb100, .expected = 0xb1f8},
    {.name = "thm_jump6_backward_overflows", .type = THM_JUMP6, .kind = field::thumb16, .thumb_target = true,
     .s = P - 2, .old = 0xb100, .expected = 0xb3f8, .status = RELOC_STATUS_OVERFLOW},

    // Branch-future targets.
    {.name = "thm_bf16", .type = THM_BF16, .kind = field::thumb32, .thumb_target = true, .s = P + 0x1233,
     .old = 0xf040e001, .expected = 0xf041e11b},

    // Literal loads, ADR and the 16-bit immediates of Thumb code.
    {.name = "thm_pc8", .type = THM_PC8, .kind = field::thumb16, .s = 0x1040, .place = P + 2, .old = 0x4800,
     .expected = 0x4810},
    {.name = "thm_pc12_top", .type = THM_PC12, .kind = field::thumb32, .s = 0x1fff, .place = P + 2,
     .old = 0xf8df0000, .expected = 0xf8df0fff},
    {.name = "thm_pc12_over", .type = THM_PC12, .kind = field::thumb32, .s = 0x2000, .place = P + 2,
     .old = 0xf8df0000, .expected = 0xf8df0000, .status = RELOC_STATUS_OVERFLOW},
    {.name = "thm_pc12_backward_overflows", .type = THM_PC12, .kind = field::thumb32, .s = 0xfff, .place = P + 2,
     .old = 0xf8df0000, .expected = 0xf8df0000, .status = RELOC_STATUS_OVERFLOW},
    {.name = "thm_pc12_negative_addend", .type = THM_PC12, .kind = field::thumb32, .s = 0x1004, .old = 0xf85f0004,
     .expected = 0xf8df0000},
    {.name = "thm_alu_prel", .type = THM_ALU_PREL_11_0, .kind = field::thumb32, .s = 0x1123, .place = P + 2,
     .old = 0xf20f0000, .expected = 0xf20f1023},
    {.name = "thm_alu_prel_backward_is_subw", .type = THM_ALU_PREL_11_0, .kind = field::thumb32, .s = 0xff0,
     .place = P + 2, .old = 0xf20f0000, .expected = 0xf2af0010},
    {.name = "thm_alu_prel_over", .type = THM_ALU_PREL_11_0, .kind = field::thumb32, .s = 0x2000, .place = P + 2,
     .old = 0xf20f0000, .expected = 0xf20f0000, .status = RELOC_STATUS_OVERFLOW},
    {.name = "thm_alu_abs_g0", .type = THM_ALU_ABS_G0_NC, .kind = field::thumb16, .s = 0x12345678, .old = 0x2000,
     .expected = 0x2078},
    {.name = "thm_alu_abs_g0_thumb", .type = THM_ALU_ABS_G0_NC, .kind = field::thumb16, .thumb_target = true,
     .s = 0x12345678, .old = 0x2000, .expected = 0x2079},
    {.name = "thm_alu_abs_g1", .type = THM_ALU_ABS_G0_NC + 1, .kind = field::thumb16, .s = 0x12345678,
     .old = 0x2000, .expected = 0x2056},
    {.name = "thm_alu_abs_g2", .type = THM_ALU_ABS_G0_NC + 2, .kind = field::thumb16, .s = 0x12345678,
     .old = 0x2000, .expected = 0x2034},
    {.name = "thm_alu_abs_g3", .type = THM_ALU_ABS_G3_NC, .kind = field::thumb16, .s = 0x12345678, .old = 0x2000,
     .expected = 0x2012},
    {.name = "thm_abs5_top", .type = THM_ABS5, .kind = field::thumb16, .s = 0x1f, .old = 0x6800, .expected = 0x6fc0},
    {.name = "thm_abs5_over", .type = THM_ABS5, .kind = field::thumb16, .s = 0x20, .old = 0x6800, .expected = 0x6800,
     .status = RELOC_STATUS_OVERFLOW},

    // MOVW/MOVT: the 16-bit halves of S + A (- P), the addend sign-extended from the instruction.
    {.name = "movw_abs", .type = MOVW_ABS_NC, .kind = field::arm, .s = 0x12345678, .old = 0xe3000000,
     .expected = 0xe3050678},
    {.name = "movw_abs_addend", .type = MOVW_ABS_NC, .kind = field::arm, .s = 0x12345678, .old = 0xe3000010,
     .expected = 0xe3050688},
    {.name = "movw_abs_thumb_bit", .type = MOVW_ABS_NC, .kind = field::arm, .thumb_target = true, .s = 0x1000,
     .old = 0xe3000000, .expected = 0xe3010001},
    {.name = "movt_abs", .type = MOVT_ABS, .kind = field::arm, .s = 0x12345678, .old = 0xe3400000,
     .expected = 0xe3410234},
    {.name = "movt_abs_negative_addend", .type = MOVT_ABS, .kind = field::arm, .s = 0x12340000, .old = 0xe34f0fff,
     .expected = 0xe3410233},
    {.name = "movw_prel", .type = MOVW_PREL_NC, .kind = field::arm, .s = 0x2000, .old = 0xe3000000,
     .expected = 0xe3010000},
    {.name = "movt_prel", .type = MOVT_PREL, .kind = field::arm, .s = 0x20001000, .old = 0xe3400000,
     .expected = 0xe3420000},
    {.name = "movw_brel_over", .type = MOVW_BREL, .kind = field::arm, .s = 0x10000, .old = 0xe3000000,
     .expected = 0xe3000000, .status = RELOC_STATUS_OVERFLOW},
    {.name = "thm_movw_abs", .type = THM_MOVW_ABS_NC, .kind = field::thumb32, .s = 0x12345678, .old = 0xf2400000,
     .expected = 0xf2456078},
    {.name = "thm_movw_abs_i_bit", .type = THM_MOVW_ABS_NC, .kind = field::thumb32, .s = 0x800, .old = 0xf2400000,
     .expected = 0xf6400000},
    {.name = "thm_movt_abs", .type = THM_MOVT_ABS, .kind = field::thumb32, .s = 0x12345678, .old = 0xf2c00000,
     .expected = 0xf2c12034},
    {.name = "thm_movw_prel", .type = THM_MOVW_PREL_NC, .kind = field::thumb32, .s = 0x2000, .old = 0xf2400000,
     .expected = 0xf2410000},

    // Group relocations: the distance split into rotated 8-bit chunks.
    {.name = "alu_pc_g0_nc", .type = ALU_PC_G0_NC, .kind = field::arm, .s = P + 0x12345, .old = 0xe28f0000,
     .expected = 0xe28f0b48},
    {.name = "alu_pc_g0_leftover", .type = ALU_PC_G0_NC + 1, .kind = field::arm, .s = P + 0x12345,
     .old = 0xe28f0000, .expected = 0xe28f0000, .status = RELOC_STATUS_OVERFLOW,
     .message = "overflow whilst splitting 0x12345 for group relocation R_ARM_ALU_PC_G0"},
    {.name = "alu_pc_g1_nc", .type = ALU_PC_G0_NC + 2, .kind = field::arm, .s = P + 0x12345, .old = 0xe28f0000,
     .expected = 0xe28f0fd1},
    {.name = "alu_pc_g0_backward_is_sub", .type = ALU_PC_G0_NC + 1, .kind = field::arm, .s = P - 0x100,
     .old = 0xe28f0000, .expected = 0xe24f0f40},
    {.name = "alu_pc_g0_small_without_rotation", .type = ALU_PC_G0_NC + 1, .kind = field::arm, .s = P + 0xff,
     .old = 0xe28f0000, .expected = 0xe28f00ff},
    {.name = "alu_pc_g0_rotated_by_two", .type = ALU_PC_G0_NC + 1, .kind = field::arm, .s = P + 0x1f0,
     .old = 0xe28f0000, .expected = 0xe28f0f7c},
    {.name = "alu_pc_only_add_or_sub", .type = ALU_PC_G0_NC, .kind = field::arm, .s = P + 0x10, .old = 0xe1a00000,
     .expected = 0xe1a00000, .status = RELOC_STATUS_OVERFLOW,
     .message = "only ADD or SUB instructions are allowed for ALU group relocations"},
    {.name = "alu_sb_g0_nc", .type = 70, .kind = field::arm, .s = P + 0x12345, .old = 0xe2800000,
     .expected = 0xe2800b48},
    {.name = "ldr_pc_g0", .type = LDR_PC_G0, .kind = field::arm, .s = P + 0xfff, .old = 0xe59f0000,
     .expected = 0xe59f0fff},
    {.name = "ldr_pc_g0_backward", .type = LDR_PC_G0, .kind = field::arm, .s = P - 0x10, .old = 0xe59f0000,
     .expected = 0xe51f0010},
    {.name = "ldr_pc_g0_over", .type = LDR_PC_G0, .kind = field::arm, .s = P + 0x1000, .old = 0xe59f0000,
     .expected = 0xe59f0000, .status = RELOC_STATUS_OVERFLOW},
    {.name = "ldr_pc_g1", .type = 62, .kind = field::arm, .s = P + 0x12345, .old = 0xe59f0000,
     .expected = 0xe59f0345},
    {.name = "ldrs_pc_g0", .type = 64, .kind = field::arm, .s = P + 0xab, .old = 0xe1cf00d0, .expected = 0xe1cf0adb},
    {.name = "ldrs_pc_g0_over", .type = 64, .kind = field::arm, .s = P + 0x100, .old = 0xe1cf00d0,
     .expected = 0xe1cf00d0, .status = RELOC_STATUS_OVERFLOW},
    {.name = "ldc_pc_g0", .type = 67, .kind = field::arm, .s = P + 0x3fc, .old = 0xed9f0b00, .expected = 0xed9f0bff},
    {.name = "ldc_pc_g0_unaligned", .type = 67, .kind = field::arm, .s = P + 0x3fe, .old = 0xed9f0b00,
     .expected = 0xed9f0b00, .status = RELOC_STATUS_OVERFLOW},
    {.name = "ldc_pc_g0_over", .type = 67, .kind = field::arm, .s = P + 0x400, .old = 0xed9f0b00,
     .expected = 0xed9f0b00, .status = RELOC_STATUS_OVERFLOW},
    // One byte of the distance each, rotated back into place.
    {.name = "alu_pcrel_7_0", .type = ALU_PCREL_7_0, .kind = field::arm, .s = P + 0x123456, .old = 0xe28f0000,
     .expected = 0xe28f0056},
    {.name = "alu_pcrel_15_8", .type = ALU_PCREL_15_8, .kind = field::arm, .s = P + 0x123456, .old = 0xe28f0000,
     .expected = 0xe28f0c34},
    {.name = "alu_pcrel_23_15", .type = ALU_PCREL_23_15, .kind = field::arm, .s = P + 0x123456, .old = 0xe28f0000,
     .expected = 0xe28f0812},

    // BX of ARMv4 cores.
    {.name = "v4bx_left_alone", .type = V4BX, .kind = field::arm, .old = 0xe12fff1e, .expected = 0xe12fff1e},
    {.name = "v4bx_becomes_mov_pc", .type = V4BX, .kind = field::arm, .old = 0x012fff1e, .expected = 0x01a0f00e,
     .v4bx_mode = 1},
    {.name = "v4bx_pc_stays_mov", .type = V4BX, .kind = field::arm, .old = 0xe12fff1f, .expected = 0xe1a0f00f,
     .v4bx_mode = 2},

    // Nothing, and what a static link does not apply.
    {.name = "none", .type = NONE, .kind = field::data32, .old = 0x1234, .expected = 0x1234},
    {.name = "sbrel32_unsupported", .type = SBREL32, .kind = field::data32, .s = 0x1000, .old = 0x1234,
     .expected = 0x1234, .status = RELOC_STATUS_NOT_SUPPORTED},
    {.name = "dynamic_type_unsupported", .type = GLOB_DAT, .kind = field::data32, .s = 0x1000, .old = 0x1234,
     .expected = 0x1234, .status = RELOC_STATUS_NOT_SUPPORTED},
    {.name = "empty_row_unsupported", .type = 99, .kind = field::data32, .s = 0x1000, .old = 0x1234,
     .expected = 0x1234, .status = RELOC_STATUS_NOT_SUPPORTED},

    // Input the sizing did not prepare for is a reported failure, not the end of the process: a local-dynamic
    // access whose module entry was never sized, function descriptors of a shared object without a dynamic index.
    {.name = "tls_ldm_without_module_entry", .type = TLS_LDM32, .kind = field::data32, .s = 0x1000, .old = 0,
     .expected = 0, .status = RELOC_STATUS_NOT_SUPPORTED, .message = "relocation without a GOT entry for the module"},
    {.name = "funcdesc_without_dynamic_index", .type = FUNCDESC, .kind = field::data32, .s = 0x1000, .old = 0,
     .expected = 0, .status = RELOC_STATUS_DANGEROUS, .weak_undefined = true, .pic = true,
     .message = "no dynamic index information available"},
    {.name = "local_funcdesc_without_dynamic_index", .type = FUNCDESC, .kind = field::data32, .s = 0x1000, .old = 0,
     .expected = 0, .status = RELOC_STATUS_DANGEROUS, .pic = true,
     .message = "dynamic index information not available"},
};

void store(kov_file* f, uint8_t* at, field kind, uint64_t v) {
  const kov_target_vector* t = f->target;
  switch (kind) {
    case field::data8: *at = static_cast<uint8_t>(v); break;
    case field::thumb16:
    case field::data16: t->store_data_16(v, at); break;
    case field::thumb32:
      t->store_data_16(v >> 16, at);
      t->store_data_16(v & 0xffff, at + 2);
      break;
    default: t->store_data_32(v, at); break;
  }
}

uint64_t load(kov_file* f, const uint8_t* at, field kind) {
  const kov_target_vector* t = f->target;
  switch (kind) {
    case field::data8: return *at;
    case field::thumb16:
    case field::data16: return t->load_data_u16(at);
    case field::thumb32: return t->load_data_u16(at) << 16 | t->load_data_u16(at + 2);
    default: return t->load_data_u32(at);
  }
}

// A link laid out far enough for the engine: the input's .text is the section relocated, placed at P; a GOT
// reference to a local symbol gives the link its GOT and the input its local-symbol tables.
constexpr const char* INPUT_S = R"(
    .text
    .globl _start
_start:
    .space 32
    .weak weak_fn
    .data
local_thing:
    .word weak_fn
    .word local_thing(GOT_PREL)
)";

struct byte_order_case {
  const char* name;
  const char* triple;
  const char* vector;
};

class ArmRelocationEngine : public ::testing::TestWithParam<byte_order_case> {};

TEST_P(ArmRelocationEngine, TableOfFields) {
  if (!kovtest::tool_exists("llvm-mc")) GTEST_SKIP() << "llvm-mc missing";
  scratch_dir dir;
  std::string o = armlinktest::assemble(dir, "input", INPUT_S, GetParam().triple);
  ASSERT_FALSE(o.empty());
  linkdrv::link l(armlinktest::settings_for(GetParam().vector, 0x10000));
  ASSERT_TRUE(l.add(o));
  ASSERT_TRUE(armlinktest::lay_out(l)) << l.all_diagnostics();
  kov_file* input = l.inputs().front();
  kov_section* text = kov_find_section_by_name(input, ".text");
  ASSERT_NE(text, nullptr);
  elf32_arm_link_table* table = elf32_arm_link_table_of(&l.info());
  ASSERT_NE(table, nullptr);
  auto* weak = reinterpret_cast<elf32_arm_link_entry*>(l.symbol("weak_fn"));
  ASSERT_NE(weak, nullptr);
  elf_attribute_value* attributes = elf_data(l.output())->attributes[ELF_ATTR_PROC];

  for (const engine_case& c : engine_cases) {
    SCOPED_TRACE(c.name);
    l.diagnostics.clear();
    attributes[6].integer = c.arch;                 // Tag_CPU_arch
    attributes[9].integer = c.arch >= 8 ? 2 : 1;    // Tag_THUMB_ISA_use: Thumb-2 from v6T2 on
    table->blx_allowed = c.arch > V4T;
    table->uses_rel = !c.rela;
    table->v4bx_mode = c.v4bx_mode;
    l.info().output_kind = c.pic ? KOV_LINK_OUTPUT_SHARED : KOV_LINK_OUTPUT_PDE;
    text->output_offset = 0;
    text->output_section->vma = c.place;
    uint8_t contents[8] = {};
    store(input, contents, c.kind, c.old);
    elf_reloc_record r{0, uint64_t{1} << 8 | c.type, c.rela_addend};
    arm_branch_type branch = c.thumb_target ? BRANCH_KIND_THUMB : BRANCH_KIND_ARM;
    bool unresolved = false;
    const char* error_text = nullptr;
    arm_reloc_call call{elf32_arm_howto_for_type(c.type), input, l.output(), text, contents, &r, c.s, &l.info(), text,
                        "callee", elf::STT_FUNC, &branch, c.weak_undefined ? weak : nullptr, &unresolved, &error_text};
    kov_reloc_status status = elf32_arm_final_link_relocate(call);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(load(input, contents, c.kind), c.expected) << std::hex << load(input, contents, c.kind);
    if (c.message != nullptr) {
      bool reported = error_text != nullptr && std::string(error_text).find(c.message) != std::string::npos;
      EXPECT_TRUE(reported || l.reported("error", c.message)) << l.all_diagnostics();
    }
  }
}

const byte_order_case byte_orders[] = {{"little_endian", "armv7a-none-eabi", "elf32-littlearm"},
                                       {"big_endian", "armebv7a-none-eabi", "elf32-bigarm"}};
INSTANTIATE_TEST_SUITE_P(Arm, ArmRelocationEngine, ::testing::ValuesIn(byte_orders),
                         [](const ::testing::TestParamInfo<byte_order_case>& i) { return std::string(i.param.name); });

}  // namespace
