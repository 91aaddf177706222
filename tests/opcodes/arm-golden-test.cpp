// Golden cases of the ARM printers: ARM, Thumb-16, Thumb-32, coprocessor and VFP, NEON, custom datapath and MVE
// words to their exact texts, and the VPT-block and coprocessor-group behaviour.
#include <gtest/gtest.h>

#include <string>

#include "opcodes/arm-dis-mve.h"
#include "opcodes/arm-dis.h"
#include "opcodes/dis-asm.h"
#include "tests/opcodes/arm-test-util.h"

namespace {

// Checks the printers by decoding chosen instruction words and comparing the whole output string.
// Each golden_case row becomes one parameterised test that builds its own arm_test_context, prints
// the word at its pc and checks both the text and the byte length. The later tests print several
// words in sequence or loop over local tables, and two of them hand arm_print_coprocessor a small
// table of their own. The disassembler remembers things between calls, such as an open VPT block,
// so the order of prints within a test matters, and every test or its fixture finishes with
// arm_disassembler_reset_state.
struct golden_case {
  arm_state state;
  // A 16-bit Thumb instruction sits in the low half with zeros above it. The test body reads the
  // length from that: no 32-bit Thumb instruction has a zero first halfword, so the two kinds
  // cannot be confused.
  uint32_t word;  // a 32-bit Thumb instruction with its first halfword in bits 31-16
  // Matters only to pc-relative texts. ARM counts from pc + 8, so the load with offset 8 at 0x1000
  // shows 0x1010. Thumb literal loads count from pc + 4 rounded down to a multiple of 4: 0x4801 at
  // 0x1002 gives 0x1006, then 0x1004, plus 4 is 0x1008.
  uint64_t pc;
  // Null where a row sets no options. The string can change the decoding of an unchanged word:
  // 0xee0013a4 prints as cdp without options and as cx1 with "coproc3=cde".
  const char* options;
  // Compared for equality, so tabs, the spacing before a comment and the 16 digits of an address
  // all count.
  const char* text;
};

// Short names that keep the tables readable; the tests further down use them too. The state
// belongs to the input as much as the word does: "vsub.f32 q0, q0, q1" is 0xf2200d42 under A but
// 0xef200d42 under T.
constexpr arm_state A = arm_state::arm, T = arm_state::thumb, M = arm_state::v8_1m;

// Rows are independent, since state is reset after each one. Several come in pairs that pin down
// an edge. 0xe3a00e3f and 0xe3a00ffc both load 0x3f0, as 0x3f rotated right by 28 and as 0xfc
// rotated right by 30; the second does not use the smallest rotation, so its text keeps the raw
// pair "#252, 30". The ARM rows with #32 and #33, and with #-16 and #-17, mark where the
// hexadecimal comment starts to appear.
const golden_case GOLDEN[] = {
    // ARM: the canonical nop, permanently undefined, rotated immediates and the comment value
    {A, 0xe1a00000, 0, nullptr, "nop\t\t\t; (mov r0, r0)"},
    {A, 0xe7f000f0, 0, nullptr, "udf\t#0"},
    {A, 0xe7f123f4, 0, nullptr, "udf\t#4660\t; 0x1234"},
    {A, 0xe3a00e3f, 0, nullptr, "mov\tr0, #1008\t; 0x3f0"},
    {A, 0xe3a00ffc, 0, nullptr, "mov\tr0, #252, 30\t; 0x3f0"},
    {A, 0xe3a00021, 0, nullptr, "mov\tr0, #33\t; 0x21"},
    {A, 0xe3a00020, 0, nullptr, "mov\tr0, #32"},
    {A, 0xe5110011, 0, nullptr, "ldr\tr0, [r1, #-17]\t; 0xffffffef"},
    {A, 0xe5110010, 0, nullptr, "ldr\tr0, [r1, #-16]"},
    {A, 0xe08ba00c, 0, nullptr, "add\tsl, fp, ip"},
    {A, 0x00910002, 0, nullptr, "addseq\tr0, r1, r2"},
    {A, 0xe1a00102, 0, nullptr, "lsl\tr0, r2, #2"},
    {A, 0xe1a00062, 0, nullptr, "rrx\tr0, r2"},
    {A, 0xe0810352, 0, nullptr, "add\tr0, r1, r2, asr r3"},
    {A, 0xe8900000, 0, nullptr, "ldm\tr0, {}\t; <UNPREDICTABLE>"},
    {A, 0xe92d4010, 0, nullptr, "push\t{r4, lr}"},
    {A, 0xe52d4004, 0, nullptr, "push\t{r4}\t\t; (str r4, [sp, #-4]!)"},
    {A, 0xe8b1000c, 0, nullptr, "ldm\tr1!, {r2, r3}"},
    {A, 0xe8d10006, 0, nullptr, "ldm\tr1, {r1, r2}^"},
    {A, 0xe1c300d8, 0, nullptr, "ldrd\tr0, r1, [r3, #8]"},
    {A, 0xe0d100b2, 0, nullptr, "ldrh\tr0, [r1], #2"},
    {A, 0xe19100b2, 0, nullptr, "ldrh\tr0, [r1, r2]"},
    {A, 0xe59f0008, 0x1000, nullptr, "ldr\tr0, [pc, #8]\t; 0x0000000000001010"},
    {A, 0xe7910102, 0, nullptr, "ldr\tr0, [r1, r2, lsl #2]"},
    {A, 0xe6910002, 0, nullptr, "ldr\tr0, [r1], r2"},
    {A, 0xe0810392, 0, nullptr, "umull\tr0, r1, r2, r3"},
    {A, 0xe0800392, 0, nullptr, "umull\tr0, r0, r2, r3\t; <UNPREDICTABLE>"},
    {A, 0xe10f0000, 0, nullptr, "mrs\tr0, CPSR"},
    {A, 0xe1000200, 0, nullptr, "mrs\tr0, R8_usr"},
    {A, 0xe12cf300, 0, nullptr, "msr\tLR_mon, r0"},
    {A, 0xe129f000, 0, nullptr, "msr\tCPSR_fc, r0"},
    {A, 0xe7c3001f, 0, nullptr, "bfc\tr0, #0, #4"},
    {A, 0xe7c10393, 0, nullptr, "bfi\tr0, r3, (invalid: 7:1)"},
    {A, 0xe6bf0473, 0, nullptr, "sxth\tr0, r3, ror #8"},
    {A, 0xe16f0f11, 0, nullptr, "clz\tr0, r1"},
    {A, 0xe320f006, 0, nullptr, "nop\t{6}\t; <UNPREDICTABLE>"},
    {A, 0xf57ff05b, 0, nullptr, "dmb\tish"},
    {A, 0xf57ff06f, 0, nullptr, "isb\tsy"},
    {A, 0xf57ff06e, 0, nullptr, "isb\t#14"},
    {A, 0xf57ff040, 0, nullptr, "ssbb"},
    {A, 0xea000000, 0x1000, nullptr, "b\t0x0000000000001008"},
    {A, 0xeafffffe, 0x1000, nullptr, "b\t0x0000000000001000"},
    {A, 0xfb000001, 0x1000, nullptr, "blx\t0x000000000000100e"},
    {A, 0xef123456, 0, nullptr, "svc\t0x00123456"},
    {A, 0xeff00000, 0, nullptr, "svc\t0x00f00000\t; IMB"},
    {A, 0xe1200070, 0, nullptr, "bkpt\t#0"},
    {A, 0xe1000040, 0, nullptr, "crc32b\tr0, r0, r0"},
    // ARM: VFP, coprocessor forms and NEON
    {A, 0xeeb70a00, 0, nullptr, "vmov.f32\ts0, #112\t; 0x3f800000  1.0"},
    {A, 0xeeb80b00, 0, nullptr, "vmov.f64\td0, #128\t; 0xc0000000 -2.0"},
    {A, 0xee300a01, 0, nullptr, "vadd.f32\ts0, s0, s2"},
    {A, 0x0e300a01, 0, nullptr, "vaddeq.f32\ts0, s0, s2"},
    {A, 0xeeb40ac1, 0, nullptr, "vcmpe.f32\ts0, s2"},
    {A, 0xeef1fa10, 0, nullptr, "vmrs\tAPSR_nzcv, fpscr"},
    {A, 0xec4b0b10, 0, nullptr, "vmov\td0, r0, fp"},
    {A, 0xec500b10, 0, nullptr, "vmov\tr0, r0, d0\t; <UNPREDICTABLE>"},
    {A, 0xed9f0a02, 0x1000, nullptr, "vldr\ts0, [pc, #8]\t; 0x0000000000001010"},
    {A, 0xecbd8b04, 0, nullptr, "vpop\t{d8-d9}"},
    {A, 0xee050b10, 0, nullptr, "vmov.32\td5[0], r0"},
    {A, 0xfe000a00, 0, nullptr, "vseleq.f32\ts0, s0, s0"},
    {A, 0xee000a30, 0, nullptr, "\t\t; <UNDEFINED> instruction: 0xee000a30"},
    {A, 0xfe000a10, 0, nullptr, "mcr2\tp10, #0, r0, c0, c0, #0\t; <UNPREDICTABLE>"},
    {A, 0xee110f10, 0, nullptr, "mrc\tp15, #0, r0, c1, c0, #0"},
    {A, 0xee0013a4, 0, nullptr, "cdp\tp3, #0, c1, c0, c4, #5"},
    {A, 0xed9f1e03, 0, nullptr, "ldc\tp14, c1, [pc, #12]\t; 0x0000000000000014"},
    {A, 0xec912e04, 0, nullptr, "ldc\tp14, c2, [r1], {4}"},
    {A, 0xee000100, 0, nullptr, "adfs\tf0, f0, f0"},
    {A, 0xf2200d42, 0, nullptr, "vsub.f32\tq0, q0, q1"},
    {A, 0xf2870f10, 0, nullptr, "vmov.f32\td0, #1\t; 0x3f800000"},
    {A, 0xf2800050, 0, nullptr, "vmov.i32\tq0, #0\t; 0x00000000"},
    {A, 0xf3b00300, 0, nullptr, "aese.8\tq0, q0"},
    {A, 0xf4210a0f, 0, nullptr, "vld1.8\t{d0-d1}, [r1]"},
    {A, 0xf4210a2d, 0, nullptr, "vld1.8\t{d0-d1}, [r1 :128]!"},
    {A, 0xf4a1070f, 0, nullptr, "vld4.16\t{d0[0], d1[0], d2[0], d3[0]}, [r1]"},
    {A, 0xf4e10c1f, 0, nullptr, "vld1.8\t{d16[]}, [r1 :<bad align 8>]"},
    {A, 0xf3f10802, 0, nullptr, "vtbl.8\td16, {d1}, d2"},
    {A, 0xf2b00842, 0, nullptr, "vext.8\tq0, q0, q1, #8"},
    {A, 0xf3ba0142, 0, nullptr, "vuzp.32\tq0, q1"},
    // Thumb-16
    {T, 0x1888, 0, nullptr, "adds\tr0, r1, r2"},
    {T, 0x4240, 0, nullptr, "rsbs\tr0, r0, #0"},
    {T, 0x4348, 0, nullptr, "muls\tr0, r1, r0"},
    {T, 0x46c0, 0, nullptr, "nop\t\t\t; (mov r8, r8)"},
    {T, 0xb580, 0, nullptr, "push\t{r7, lr}"},
    {T, 0xbd80, 0, nullptr, "pop\t{r7, pc}"},
    {T, 0xb662, 0, nullptr, "cpsie\ti"},
    {T, 0xb100, 0x1000, nullptr, "cbz\tr0, 0x0000000000001004"},
    {T, 0xd0fe, 0x1000, nullptr, "beq.n\t0x0000000000001000"},
    {T, 0xe7fe, 0x1000, nullptr, "b.n\t0x0000000000001000"},
    {T, 0xde12, 0, nullptr, "udf\t#18"},
    {T, 0xdf05, 0, nullptr, "svc\t5"},
    {T, 0xbe12, 0, nullptr, "bkpt\t0x0012"},
    {T, 0xbf70, 0, nullptr, "nop\t{7}"},
    {T, 0xbf08, 0, nullptr, "it\teq"},
    {T, 0xbf04, 0, nullptr, "itt\teq"},
    {T, 0xbf0c, 0, nullptr, "ite\teq"},
    {T, 0xbf1e, 0, nullptr, "ittt\tne"},
    {T, 0xa001, 0x1002, nullptr, "add\tr0, pc, #4\t; (adr r0, 0x0000000000001008)"},
    {T, 0x4801, 0x1002, nullptr, "ldr\tr0, [pc, #4]\t; (0x0000000000001008)"},
    {T, 0xc803, 0, nullptr, "ldm\tr0, {r0, r1}"},
    {T, 0xc806, 0, nullptr, "ldm\tr0!, {r1, r2}"},
    {T, 0x4784, 0, nullptr, "blxns\tr0"},
    // Thumb-32
    {T, 0xe92d4ff0, 0, nullptr, "push.w\t{r4, r5, r6, r7, r8, r9, sl, fp, lr}"},
    {T, 0xf85d0b04, 0, nullptr, "pop.w\t{r0}"},
    {T, 0xf8510b04, 0, nullptr, "ldr.w\tr0, [r1], #4"},
    {T, 0xf8510c04, 0, nullptr, "ldr.w\tr0, [r1, #-4]"},
    {T, 0xf8510d04, 0, nullptr, "ldr.w\tr0, [r1, #-4]!"},
    {T, 0xf8510022, 0, nullptr, "ldr.w\tr0, [r1, r2, lsl #2]"},
    {T, 0xf8df0008, 0x1002, nullptr, "ldr.w\tr0, [pc, #8]\t; 0x000000000000100c"},
    {T, 0xf9310002, 0, nullptr, "ldrsh.w\tr0, [r1, r2]"},
    {T, 0xeb010202, 0, nullptr, "add.w\tr2, r1, r2"},
    {T, 0xea4f0181, 0, nullptr, "lsl.w\tr1, r1, #2"},
    {T, 0xea4f0111, 0, nullptr, "lsr.w\tr1, r1, #32"},
    {T, 0xea5f0171, 0, nullptr, "rors\tr1, r1, #1"},
    {T, 0xf04f0001, 0, nullptr, "mov.w\tr0, #1"},
    {T, 0xf04f31ff, 0, nullptr, "mov.w\tr1, #4294967295"},
    {T, 0xf2c10001, 0, nullptr, "movt\tr0, #4097\t; 0x1001"},
    {T, 0xf3600003, 0, nullptr, "bfi\tr0, r0, #0, #4"},
    {T, 0xf3410003, 0, nullptr, "sbfx\tr0, r1, #0, #4"},
    {T, 0xfb01f002, 0, nullptr, "mul\tr0, r1, r2"},
    {T, 0xfbb1f0f2, 0, nullptr, "udiv\tr0, r1, r2"},
    {T, 0xe8d1f002, 0, nullptr, "tbb\t[r1, r2]"},
    {T, 0xf3ef8000, 0, nullptr, "mrs\tr0, CPSR"},
    {T, 0xf3808800, 0, nullptr, "msr\tCPSR_f, r0"},
    {T, 0xf3ef8814, 0, nullptr, "mrs\tr8, CONTROL"},
    {T, 0xf3808888, 0, nullptr, "msr\tMSP_NS, r0"},
    {T, 0xf3bf8f5b, 0, nullptr, "dmb\tish"},
    {T, 0xf3af8003, 0, nullptr, "wfi.w"},
    {T, 0xf7f0a000, 0, nullptr, "udf.w\t#0"},
    {T, 0xf78f8003, 0, nullptr, "dcps3"},
    {T, 0xe9d01202, 0, nullptr, "ldrd\tr1, r2, [r0, #8]"},
    {T, 0xe9df1202, 0x1000, nullptr, "ldrd\tr1, r2, [pc, #8]\t; 0x000000000000100c"},
    {T, 0xf000f800, 0x1000, nullptr, "bl\t0x0000000000001004"},
    {T, 0xf7fffffe, 0x1000, nullptr, "bl\t0x0000000000001000"},
    {T, 0xf000e800, 0x1002, nullptr, "blx\t0x0000000000001004"},
    {T, 0xf43faffe, 0x1000, nullptr, "beq.w\t0x0000000000001000"},
    {T, 0xf3c08f00, 0, nullptr, "bxj\tr0"},
    {T, 0xe840f000, 0, nullptr, "tt\tr0, r0"},
    {T, 0xf5ad7d00, 0, nullptr, "sub.w\tsp, sp, #512\t; 0x200"},
    {T, 0xe89f8005, 0, nullptr, "clrm\t{r0, r2, APSR}"},
    {T, 0xe89f2000, 0, nullptr, "ldm.w\tpc, {sp}"},
    {T, 0xf00fc00b, 0x1000, nullptr, "le\tlr, 0x0000000000000ff0"},
    {T, 0xf042e001, 0, nullptr, "dls\tlr, r2"},
    {T, 0xf022e001, 0, nullptr, "dlstp.32\tlr, r2"},
    {T, 0xf140e015, 0x1000, nullptr, "bf\t4, 0x000000000000102c"},
    {T, 0xf104e015, 0x1000, nullptr, "bfcsel\t4, 0x000000000000102c, 6, ne"},
    // Thumb: coprocessor and NEON words in their Thumb forms
    {T, 0xee300a01, 0, nullptr, "vadd.f32\ts0, s0, s2"},
    {T, 0xfe000a10, 0, nullptr, "mcr2\tp10, #0, r0, c0, c0, #0\t; <UNPREDICTABLE>"},
    {T, 0xef200d42, 0, nullptr, "vsub.f32\tq0, q0, q1"},
    {T, 0xff000d52, 0, nullptr, "vmul.f32\tq0, q0, q1"},
    {T, 0xf9210a0f, 0, nullptr, "vld1.8\t{d0-d1}, [r1]"},
    {T, 0xee800b10, 0, nullptr, "vdup.32\td0, r0"},
    // Custom datapath: generic while coprocessor 3 holds no custom instructions, cx forms when it does
    {T, 0xee0013a4, 0, nullptr, "cdp\tp3, #0, c1, c0, c4, #5"},
    {T, 0xee0013a4, 0, "coproc3=cde", "cx1\tp3, r1, #100"},
    {T, 0xee00f3a4, 0, "coproc3=cde", "cx1\tp3, APSR_nzcv, #100"},
    {T, 0xec2060e4, 0, "coproc0=cde", "vcx1\tp0, q3, #100"},
    {T, 0xed2030a4, 0, "coproc0=cde", "vcx1\tp0, d3, #100"},
    {T, 0xec6010a4, 0, "coproc0=cde", "vcx1\tp0, s3, #100"},
    {T, 0xece210b3, 0, "coproc0=cde", "vcx3\tp0, s3, s5, s7, #5"},
    // v8.1-M: MVE, scalar shifts, conditional selects and the floating-point context
    {M, 0xfe310f4d, 0, nullptr, "vpnot"},
    {M, 0xfe718f4d, 0, nullptr, "vpste"},
    {M, 0xee710f02, 0, nullptr, "vpt.f32\teq, q0, q1"},
    {M, 0xfe011f02, 0, nullptr, "vcmp.s8\tge, q0, q1"},
    {M, 0xef020844, 0, nullptr, "vadd.i8\tq0, q1, q2"},
    {M, 0xff1ce04a, 0, nullptr, "vhadd.u16\tq7, q6, q5"},
    {M, 0xee031e62, 0, nullptr, "vmul.i8\tq0, q1, r2"},
    {M, 0xfc901e00, 0, nullptr, "vld20.8\t{q0, q1}, [r0]"},
    {M, 0xfcbedea0, 0, nullptr, "vld21.16\t{q6, q7}, [lr]!"},
    {M, 0xed901e04, 0, nullptr, "vldrb.u8\tq0, [r0, #4]"},
    // Without offset or writeback (P and W clear) the word is no contiguous load.
    {M, 0xec901e04, 0, nullptr, "\t\t; <UNDEFINED> instruction: 0xec901e04"},
    {M, 0xecb57e7f, 0, nullptr, "vldrb.u8\tq3, [r5], #127"},
    {M, 0xed3eff7f, 0, nullptr, "vldrw.u32\tq7, [lr, #-508]!"},
    {M, 0xfc900f42, 0, nullptr, "vldrw.u32\tq0, [r0, q1]"},
    {M, 0xfc9eef4d, 0, nullptr, "vldrw.u32\tq7, [lr, q6, uxtw #2]"},
    {M, 0xfd921e02, 0, nullptr, "vldrw.u32\tq0, [q1, #8]"},
    {M, 0xefbc0e52, 0, nullptr, "vcvt.f32.s32\tq0, q1, #4"},
    {M, 0xffbb0642, 0, nullptr, "vcvt.f32.s32\tq0, q1"},
    {M, 0xffb7e3cc, 0, nullptr, "vcvtm.u16.f16\tq7, q6"},
    {M, 0xffba0442, 0, nullptr, "vrintn.f32\tq0, q1"},
    {M, 0xef800051, 0, nullptr, "vmov.i32\tq0, #1\t; 0x00000001"},
    {M, 0xef800f50, 0, nullptr, "vmov.f32\tq0, #2\t; 0x40000000"},
    {M, 0xef800151, 0, nullptr, "vorr.i32\tq0, #1\t; 0x00000001"},
    {M, 0xef220152, 0, nullptr, "vmov\tq0, q1"},
    {M, 0xef220154, 0, nullptr, "vorr\tq0, q1, q2"},
    // The lane moves between core and vector registers: the floating-point table is tried before the MVE one,
    // so they keep their doubleword-lane spelling (the same lane of q0 and q7).
    {M, 0xee201b10, 0, nullptr, "vmov.32\td0[1], r1"},
    {M, 0xee3feb70, 0, nullptr, "vmov.s16\tlr, d15[3]"},
    {M, 0xec010f00, 0, nullptr, "vmov\tr0, r1, q0[2], q0[0]"},
    {M, 0xeef20e04, 0, nullptr, "vmlav.s16\tr0, q1, q2"},
    {M, 0xeefffe2c, 0, nullptr, "vmladavax.s32\tlr, q7, q6"},
    {M, 0xee820e04, 0, nullptr, "vmlalv.s16\tr0, r1, q1, q2"},
    {M, 0xee8e0f43, 0, nullptr, "vqrshrnb.s16\tq0, q1, #2"},
    {M, 0xef8a0552, 0, nullptr, "vshl.i8\tq0, q1, #2"},
    {M, 0xef8e0052, 0, nullptr, "vshr.s8\tq0, q1, #2"},
    {M, 0xeea00fc0, 0, nullptr, "vshlc\tq0, r0, #32"},
    {M, 0xee011f6f, 0, nullptr, "vddup.u8\tq0, r0, #2"},
    {M, 0xfc920844, 0, nullptr, "vcadd.f32\tq0, q1, q2, #90"},
    {M, 0xfdace84a, 0, nullptr, "vcmla.f16\tq7, q6, q5, #270"},
    {M, 0xffb40040, 0, nullptr, "vrev64.16\tq0, q0\t; <UNPREDICTABLE>: same vector register used for destination and other operand"},
    {M, 0xfe320e04, 0, nullptr, "vcmul.f32\tq0, q1, q2, #0"},
    {M, 0xf032e801, 0, nullptr, "vctp.64\tr2"},
    {M, 0xea50010d, 0, nullptr, "lsll\tr0, r1, r0"},
    {M, 0xea50018f, 0, nullptr, "lsll\tr0, r1, #2"},
    {M, 0xea5121ad, 0, nullptr, "sqrshrl\tr0, r1, #48, r2"},
    {M, 0xea500f0f, 0, nullptr, "uqshl\tr0, #32"},
    {M, 0xea518002, 0, nullptr, "csel\tr0, r1, r2, eq"},
    {M, 0xea5f900f, 0, nullptr, "cset\tr0, ne"},
    {M, 0xea519001, 0, nullptr, "cinc\tr0, r1, ne"},
    {M, 0xea51901f, 0, nullptr, "csinc\tr0, r1, zr, ne"},
    {M, 0xec9f0a04, 0, nullptr, "vscclrm\t{s0-s3, VPR}"},
    {M, 0xed902f81, 0, nullptr, "vldr\tFPSCR, [r0, #4]"},
    {M, 0xed60cf81, 0, nullptr, "vstr\tFPCXTNS, [r0, #-4]!"},
    {M, 0xecf1af82, 0, nullptr, "vldr\tP0, [r1], #8"},
    {M, 0xeefc0a10, 0, nullptr, "vmrs\tr0, vpr"},
};

// Readable CTest names: the state and the word.
std::string case_name(const testing::TestParamInfo<golden_case>& info) {
  // Whatever is neither A nor T is named V81m, so a further state added to the table would need
  // its own branch here.
  const char* state = info.param.state == A ? "Arm" : info.param.state == T ? "Thumb" : "V81m";
  char name[64];
  // GoogleTest wants unique names made of letters, digits and underscores. State and word alone
  // would clash, as 0xee0013a4 stands twice under T with different options, so the row index is
  // appended: the first row becomes Arm_e1a00000_0. Inserting a row therefore renames those after
  // it. The longest name, with a 20-digit index, takes 35 characters and fits the buffer.
  std::snprintf(name, sizeof name, "%s_%08x_%zu", state, info.param.word, info.index);
  return name;
}

// Carries one table row as its parameter and contributes only the cleanup between rows.
class ArmGolden : public testing::TestWithParam<golden_case> {
 protected:
  // Runs after a failed comparison as well, and after the test body's context has been destroyed.
  // Without it, a row that opens a block, such as vpste or an it instruction, could change how the
  // next row prints.
  void TearDown() override { arm_disassembler_reset_state(); }
};

}  // namespace

// Runs once per row. Both checks are non-fatal, so a wrong text does not hide a wrong length.
TEST_P(ArmGolden, PrintsTheExpectedText) {
  const golden_case& c = GetParam();
  arm_test_context t(c.state, c.options);
  int length = 0;
  EXPECT_EQ(t.print(c.word, c.pc, &length), c.text);
  // The state test comes first because an ARM word may have a zero upper half and still takes 4
  // bytes. For Thumb, 0x1888 shifted right by 16 is 0, so 2 bytes are expected, while 0xeb010202
  // leaves 0xeb01 and expects 4.
  bool thumb16 = c.state != A && (c.word >> 16) == 0;
  EXPECT_EQ(length, thumb16 ? 2 : 4);
}

// Registers one test per row under names like
// Words/ArmGolden.PrintsTheExpectedText/Arm_e1a00000_0, which is the form to use in a test filter.
INSTANTIATE_TEST_SUITE_P(Words, ArmGolden, testing::ValuesIn(GOLDEN), case_name);

namespace {

// Resets on both sides of a test, because these tests are about state carried from one print to
// the next: a block left open earlier would add a suffix to the first vadd.
class ArmVpt : public testing::Test {
 protected:
  void SetUp() override { arm_disassembler_reset_state(); }
  void TearDown() override { arm_disassembler_reset_state(); }
};

// Serves as the probe for the block state. The mnemonic shows where the instruction falls: vaddt
// in a then slot, vadde in an else slot, plain vadd outside a block.
constexpr uint32_t VADD_I8 = 0xef020844;  // vadd.i8 q0, q1, q2

}  // namespace

// A single context is used throughout and the prints must stay in this order, since each vector
// instruction printed uses up one slot of the block.
TEST_F(ArmVpt, OneInstructionBlock) {
  arm_test_context t(M);
  EXPECT_EQ(t.print(0xfe710f4d), "vpst");  // mask 0b1000
  EXPECT_EQ(t.print(VADD_I8), "vaddt.i8\tq0, q1, q2");
  // The same word again, now past the end of the one-slot block, must lose its suffix.
  EXPECT_EQ(t.print(VADD_I8), "vadd.i8\tq0, q1, q2");
}

// The 4-bit mask is bit 22 followed by bits 15-13. Its lowest set bit ends the block, so the block
// holds 4 minus that bit's position: 0b0100 has it at bit 2 and covers two instructions. The first
// slot is always "then"; each mask bit above the lowest set one, read from the top, switches
// between then and else when it is 1 and keeps the current kind when it is 0.
TEST_F(ArmVpt, ThenThenAndThenElse) {
  arm_test_context t(M);
  EXPECT_EQ(t.print(0xfe318f4d), "vpstt");  // mask 0b0100
  EXPECT_EQ(t.print(VADD_I8), "vaddt.i8\tq0, q1, q2");
  EXPECT_EQ(t.print(VADD_I8), "vaddt.i8\tq0, q1, q2");
  // Closes the first block. The next vpst has to start from no open block, so this print also
  // shows that both slots were used up.
  EXPECT_EQ(t.print(VADD_I8), "vadd.i8\tq0, q1, q2");
  // The lowest set bit is bit 1, giving 4 - 1 = 3 slots. Bit 3 switches then to else and bit 2
  // switches back, hence the suffix "tet".
  EXPECT_EQ(t.print(0xfe71cf4d), "vpstet");  // mask 0b1110: then, else, then
  EXPECT_EQ(t.print(VADD_I8), "vaddt.i8\tq0, q1, q2");
  EXPECT_EQ(t.print(VADD_I8), "vadde.i8\tq0, q1, q2");
  EXPECT_EQ(t.print(VADD_I8), "vaddt.i8\tq0, q1, q2");
  EXPECT_EQ(t.print(VADD_I8), "vadd.i8\tq0, q1, q2");
}

// The scalar instructions between the vector ones neither take a suffix nor use up a slot, so both
// slots of the vpstt are still there for the two vadds.
TEST_F(ArmVpt, BlockSurvivesOtherThumbInstructions) {
  arm_test_context t(M);
  EXPECT_EQ(t.print(0xfe318f4d), "vpstt");
  // A 16-bit instruction in the middle of the block: if it counted as a slot, the second vadd
  // below would print without its "t".
  EXPECT_EQ(t.print(0x1888), "adds\tr0, r1, r2");
  EXPECT_EQ(t.print(VADD_I8), "vaddt.i8\tq0, q1, q2");
  EXPECT_EQ(t.print(0xbf00), "nop");
  EXPECT_EQ(t.print(VADD_I8), "vaddt.i8\tq0, q1, q2");
  EXPECT_EQ(t.print(VADD_I8), "vadd.i8\tq0, q1, q2");
}

// The vadd keeps its plain mnemonic, with no condition suffix, and the reason is appended as a
// comment.
TEST_F(ArmVpt, VectorInstructionInAnItBlockIsUnpredictable) {
  arm_test_context t(M);
  // The addresses have to follow on from each other: this instruction is 2 bytes long and covers
  // one successor, so the vadd must be printed at 0x100 + 2 = 0x102 to lie inside the block. The
  // text of this print is not checked.
  t.print(0xbf08, 0x100);  // it eq
  EXPECT_EQ(t.print(VADD_I8, 0x102), "vadd.i8\tq0, q1, q2\t; <UNPREDICTABLE>: mve instruction in it block");
}

// An undefined form still prints its mnemonic and operands, with the reason after them. The size
// after the dot stays empty because bits 22 and 5, both set here, select no element size.
TEST(ArmMve, UndefinedFormsTellWhy) {
  arm_disassembler_reset_state();
  arm_test_context t(M);
  // vdup with both size bits set, an undefined element size.
  EXPECT_EQ(t.print(0xeee00b30), "vdup.\tq0, r0\t\tundefined instruction: size equals three");
  arm_disassembler_reset_state();
}

// The iWMMXt group of a coprocessor table is shown only on the XScale and iWMMXt machines.
TEST(ArmCoprocessor, GroupMarkersFollowTheMachine) {
  // Both real entries of the table ask for this same feature, so only the group markers can make
  // the result differ between machines.
  constexpr arm_features ANY_CORE{ARM_V1, 0, 0};
  // The two real entries have equal value and mask and therefore match the same words. The first
  // match wins: where the group is shown, "in-group" is found first, and where it is skipped, the
  // search goes on after the end marker and finds "after-group". The marker entries carry their
  // code in the value field and a zero mask.
  static constexpr arm_coproc_opcode TABLE[] = {
      {ARM_ISA_BOTH, {0, 0, 0}, COPROC_MARK_IWMMXT_START, 0, ""},
      {ARM_ISA_BOTH, ANY_CORE, 0x0e000010, 0x0f000010, "in-group%c"},
      {ARM_ISA_BOTH, {0, 0, 0}, COPROC_MARK_IWMMXT_END, 0, ""},
      {ARM_ISA_BOTH, ANY_CORE, 0x0e000010, 0x0f000010, "after-group%c"},
  };
  // Machines 10, 12 and 13 must see the group; 0 and 19 must not.
  for (uint32_t machine : {0u, 10u, 12u, 13u, 19u}) {
    arm_disassembler_reset_state();
    arm_test_context t(A);
    // The machine and its flag have to be set before the first print, because that print attaches
    // the record the coprocessor printer then works with.
    t.ctx.machine = machine;
    t.ctx.flags |= DIS_FLAG_USER_MACHINE;
    t.print(0xe1a00000);  // attach the private record for the machine
    // Captured text accumulates, so the output of that first print has to go before the comparison
    // below.
    t.out.text.clear();
    // True means that some entry matched. The condition field of the word is 0, which is why %c
    // prints as "eq".
    EXPECT_TRUE(arm_print_coprocessor(TABLE, 0, &t.ctx, 0x0e000010, false));
    bool iwmmxt = machine == 10 || machine == 12 || machine == 13;
    EXPECT_EQ(t.out.text, iwmmxt ? "in-groupeq" : "after-groupeq") << machine;
  }
  arm_disassembler_reset_state();
}

// The escapes of the coprocessor format language that only the iWMMXt and Maverick texts use (which the tables
// do not carry), each through a one-entry table that matches every word.
TEST(ArmCoprocessor, EscapesOfTheIwmmxtAndMaverickForms) {
  // One escape with a word that exercises it. The words need not be real instructions: the escape
  // is expanded on its own, so only the bits it reads matter.
  struct escape_case {
    const char* text;
    uint32_t word;
    const char* expected;
  };
  const escape_case cases[] = {
      // Immediate addresses: the offset scaled by 4 when bit 8 is set; pre-indexed with writeback, post-indexed.
      {"%l", 0xe1a10110, "[r1, #64]!\t; 0x40"},
      {"%l", 0xe0210110, "[r1], #-64\t; 0xffffffc0"},
      {"%l", 0xe1a10004, "[r1, #4]!"},
      {"%l", 0xe1a10100, "[r1]"},
      // Register-offset addresses by P, U and W.
      {"%r", 0xe1a20023, "[r2, +r3, lsl #2]!"},
      {"%r", 0xe1820003, "[r2, +r3]"},
      {"%r", 0xe0220003, "[r2], -r3"},
      {"%r", 0xe0020003, "INVALID"},
      // Transfer sizes by bits 22 and 8.
      {"%L", 0xe0000000, "b"},
      {"%L", 0xe0000100, "w"},
      {"%L", 0xe0400000, "h"},
      {"%L", 0xe0400100, "d"},
      // Data and control registers, element sizes of a 2-bit and of a 4-bit field.
      {"%12-15g", 0xe0005000, "wr5"},
      {"%16-19G", 0xe0090000, "wcgr1"},
      {"%16-19G", 0xe0040000, "reserved"},
      {"%22-23w", 0xe0800000, "w"},
      {"%20-23w", 0xe0700000, "hss"},
      // Immediates: bits 23-20 above bits 3-0; a signed 7-bit shift; a 5-bit shift whose 0 means 32.
      {"%Z", 0xe0a00005, "165"},
      {"%I", 0xe00000ef, "-1"},
      {"%I", 0xe0000061, "49"},
      {"%i", 0xe0000000, "32"},
      {"%i", 0xe0000103, "19"},
      // Doubleword register lists, and one that runs past d31.
      {"%B", 0xe0402006, "{d18-d20}"},
      {"%B", 0xe0402002, "{d18}"},
      {"%B", 0xe040e008, "{d30-<overflow reg d33>}"},
  };
  // Each case repeats the whole preparation: the reset drops the remembered state, so a new
  // context needs its own first print before arm_print_coprocessor can be called directly.
  for (const escape_case& c : cases) {
    arm_disassembler_reset_state();
    arm_test_context t(A);
    t.print(0xe1a00000);  // attach the private record
    t.out.text.clear();
    // Value and mask are both 0, so word & 0 == 0 holds for any word and the lone entry always
    // matches. The table is built inside the loop because its format text comes from the case.
    const arm_coproc_opcode table[] = {{ARM_ISA_BOTH, {ARM_V1, 0, 0}, 0, 0, c.text}};
    EXPECT_TRUE(arm_print_coprocessor(table, 0, &t.ctx, c.word, false));
    EXPECT_EQ(t.out.text, c.expected) << c.text << " " << std::hex << c.word;
  }
  arm_disassembler_reset_state();
}

// Branch targets are 32-bit addresses: one that runs below 0 or past 0xffffffff wraps round, as llvm-objdump
// shows it, and the branch record holds the wrapped address too.
TEST(ArmBranchTargets, WrapToThirtyTwoBits) {
  // A word, the address it is printed at, and the two places where the wrapped address must
  // appear.
  struct branch_case {
    arm_state state;
    uint32_t word;
    uint64_t pc;
    const char* text;
    // Expected value of the context's target field, or 0 to leave that field unchecked, as the two
    // le rows do. It is 64 bits wide so that an address left unwrapped, such as
    // 0xfffffffffffffffc, would not compare equal.
    uint64_t target;
  };
  // First row: the 24-bit field 0xfffffc is -4, times 4 is -16, and 4 + 8 - 16 = -4 wraps to
  // 0xfffffffc. The fourth goes the other way: 0xfffffff8 + 8 + 8 passes the top and leaves 8.
  // Thumb adds 4 instead of 8, so 0xe7fc at 0 gives 0 + 4 - 8 = -4. For le the distance is
  // subtracted: 0xf02fc009 at 4 gives 4 + 4 - 16 = -8.
  const branch_case cases[] = {
      {A, 0xeafffffc, 4, "b\t0x00000000fffffffc", 0xfffffffc},
      {A, 0xebfffffb, 8, "bl\t0x00000000fffffffc", 0xfffffffc},
      {A, 0xfafffffa, 0xc, "blx\t0x00000000fffffffc", 0xfffffffc},
      {A, 0xea000002, 0xfffffff8, "b\t0x0000000000000008", 0x8},
      {A, 0xeafffffe, 0x1000, "b\t0x0000000000001000", 0x1000},  // in range: as it was
      {T, 0xf7ffbffc, 0, "b.w\t0x00000000fffffffc", 0xfffffffc},
      {T, 0xf7fffffc, 0, "bl\t0x00000000fffffffc", 0xfffffffc},
      {T, 0xf43faffc, 0, "beq.w\t0x00000000fffffffc", 0xfffffffc},
      {T, 0xe7fc, 0, "b.n\t0x00000000fffffffc", 0xfffffffc},
      {T, 0xd0fc, 0, "beq.n\t0x00000000fffffffc", 0xfffffffc},
      {M, 0xf00fc005, 0, "le\tlr, 0x00000000fffffffc", 0},
      {M, 0xf02fc009, 4, "le\t0x00000000fffffff8", 0},
  };
  for (const branch_case& c : cases) {
    arm_test_context t(c.state);
    EXPECT_EQ(t.print(c.word, c.pc), c.text) << std::hex << c.word;
    // Because 0 means "not checked", a branch that really goes to address 0 would have only its
    // text compared here.
    if (c.target != 0) {
      EXPECT_EQ(t.ctx.target, c.target) << std::hex << c.word;
    }
  }
  arm_disassembler_reset_state();
}

// A Thumb bit-field insert or clear whose msb lies below its lsb has no width: it prints as invalid, the lsb and
// the msb, as the ARM forms do.
TEST(ArmBitFields, ThumbInsertAndClearWithMsbBelowLsbAreInvalid) {
  // The state is part of each case so that one ARM word can stand beside the Thumb ones and show
  // that both print the invalid form alike.
  struct field_case {
    arm_state state;
    uint32_t word;
    const char* text;
  };
  // In the Thumb words the lsb is bits 14-12 above bits 7-6, and the msb is bits 4-0. 0xf36a7712
  // gives lsb 0b11100 = 28 and msb 0x12 = 18, which is invalid. 0xf36a7c5f gives lsb 29 and msb
  // 31, so the width is 31 - 29 + 1 = 3. A source register field of 15, as in 0xf36f7712, turns
  // bfi into bfc, and the text drops that operand.
  const field_case cases[] = {
      {T, 0xf36a7712, "bfi\tr7, sl, (invalid: 28:18)"},
      {T, 0xf36f7712, "bfc\tr7, (invalid: 28:18)"},
      {T, 0xf36a0740, "bfi\tr7, sl, (invalid: 1:0)"},
      {T, 0xf36a7c5f, "bfi\tip, sl, #29, #3"},   // msb 31, lsb 29
      {T, 0xf36a0700, "bfi\tr7, sl, #0, #1"},    // msb equal to lsb: one bit
      {A, 0xe7c10393, "bfi\tr0, r3, (invalid: 7:1)"},
  };
  // These instructions open no block, so one reset after the loop is enough.
  for (const field_case& c : cases) {
    arm_test_context t(c.state);
    EXPECT_EQ(t.print(c.word), c.text) << std::hex << c.word;
  }
  arm_disassembler_reset_state();
}

// The MVE compares and VPT instructions take Qn from bits 19-17 alone; bit 7 is a bit of the condition. The
// texts are llvm-objdump's for the same words.
TEST(ArmMve, CompareAndPredicateTakeQnFromBits19To17) {
  // A compare or VPT word with its full text, printed under the M state.
  struct mve_case {
    uint32_t word;
    const char* text;
  };
  // Every word has bit 7 set, so counting that bit into Qn would name a wrong register in the
  // text. In 0xfe250f82 bits 19-17 are 0b010, hence q2. The condition is made of bit 12, bit 7 and
  // a third bit, which is bit 0 in the vector form and bit 5 in the scalar form: 0, 1, 0 is ne, 0,
  // 1, 1 is hi, 1, 1, 0 is lt and 1, 1, 1 is le.
  const mve_case cases[] = {
      {0xfe210f82, "vcmp.i32\tne, q0, q1"},   {0xfe250f82, "vcmp.i32\tne, q2, q1"},
      {0xfe210f83, "vcmp.u32\thi, q0, q1"},   {0xfe211f82, "vcmp.s32\tlt, q0, q1"},
      {0xfe211f83, "vcmp.s32\tle, q0, q1"},   {0xfe210fc2, "vcmp.i32\tne, q0, r2"},
      {0xfe210fe2, "vcmp.u32\thi, q0, r2"},   {0xfe211fc2, "vcmp.s32\tlt, q0, r2"},
      {0xfe211fe2, "vcmp.s32\tle, q0, r2"},   {0xee310f80, "vcmp.f32\tne, q0, q0"},
      {0xee311f80, "vcmp.f32\tlt, q0, q0"},   {0xee310fc2, "vcmp.f32\tne, q0, r2"},
      {0xfe612f82, "vpteee.i32\tne, q0, q1"}, {0xfe618f83, "vpte.u32\thi, q0, q1"},
      {0xfe61af82, "vptett.i32\tne, q0, q1"}, {0xfe61cfc2, "vptet.i32\tne, q0, r2"},
      {0xfe61efe2, "vptete.u32\thi, q0, r2"}, {0xfe614fc2, "vptee.i32\tne, q0, r2"},
      {0xee718f80, "vpte.f32\tne, q0, q0"},   {0xee714fc2, "vptee.f32\tne, q0, r2"},
  };
  // There is no reset between cases. The vcmp words all stand before the first vpt word, so no
  // compare is printed after a word that opens a block; keep that order when adding cases.
  for (const mve_case& c : cases) {
    arm_test_context t(M);
    EXPECT_EQ(t.print(c.word), c.text) << std::hex << c.word;
  }
  arm_disassembler_reset_state();
}
