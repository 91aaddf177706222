// Golden cases of the AArch64 disassembler: word, address and options to the exact text and length.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "kov/elf.h"
#include "kov/kov-target.h"
#include "kov/kov.h"
#include "opcodes/dis-asm.h"
#include "tests/opcodes/dis-test-util.h"

namespace {

// Checks the exact text the AArch64 printer gives, in four groups: a table of single words, tests
// of options and result fields, a made-up ELF section with mapping symbols, and pairs of an SVE
// movprfx and the instruction after it. The tests drive an aarch64_test_context, mostly by handing
// its print a word and comparing the returned string. The printer keeps its options, feature set
// and movprfx sequence for the whole process, so the fixtures reset it before and after a test,
// and within a test the order of prints matters.
struct golden_case {
  uint32_t word;
  // The address the word is printed at, which PC-relative operands are counted from: 0x17ffffff is
  // a branch by -1 instruction, so at 0x1000 its target is 0x1000 - 4 = 0xffc. It also becomes
  // part of the case's name when it is not 0.
  uint64_t pc;
  const char* options;  // null: none
  // The whole expected line, with a tab after the mnemonic when operands follow. golden_name takes
  // the mnemonic as what stands before the first tab or space, so the text has to begin with it.
  const char* text;
};

// Spaces that pad the hexadecimal value of a mov immediate to 20 columns.
const golden_case GOLDEN[] = {
    // hints, undefined and not-yet-implemented words
    {0xd503201f, 0, nullptr, "nop"},
    {0xd503201f, 0, "no-aliases", "hint\t#0x0"},
    {0xd503203f, 0, nullptr, "yield"},
    {0xd503233f, 0, nullptr, "paciasp"},
    {0xd50323bf, 0, nullptr, "autiasp"},
    {0xd503245f, 0, nullptr, "bti\tc"},
    {0xd503241f, 0, nullptr, "bti"},
    {0xd503223f, 0, nullptr, "psb\tcsync"},
    {0x00000000, 0, nullptr, "udf\t#0"},
    {0x00010000, 0, nullptr, ".inst\t0x00010000 ; undefined"},
    {0x00200000, 0, nullptr, ".inst\t0x00200000 ; NYI"},
    // integer arithmetic and its aliases
    {0x8b020020, 0, nullptr, "add\tx0, x1, x2"},
    {0x8b820020, 0, nullptr, "add\tx0, x1, x2, asr #0"},
    {0x8b021020, 0, nullptr, "add\tx0, x1, x2, lsl #4"},
    {0x8b2163e0, 0, nullptr, "add\tx0, sp, x1"},
    {0x8b216be0, 0, nullptr, "add\tx0, sp, x1, lsl #2"},
    {0x0b214020, 0, nullptr, "add\tw0, w1, w1, uxtw"},
    {0x910003e0, 0, nullptr, "mov\tx0, sp"},
    {0x910003e0, 0, "no-aliases", "add\tx0, sp, #0x0"},
    {0x91400420, 0, nullptr, "add\tx0, x1, #0x1, lsl #12"},
    {0x7100041f, 0, nullptr, "cmp\tw0, #0x1"},
    {0xeb01001f, 0, nullptr, "cmp\tx0, x1"},
    {0xcb0103e0, 0, nullptr, "neg\tx0, x1"},
    {0xaa0103e0, 0, nullptr, "mov\tx0, x1"},
    {0xaa0103e0, 0, "no-aliases", "orr\tx0, xzr, x1"},
    {0x2a2103e0, 0, nullptr, "mvn\tw0, w1"},
    {0xea01001f, 0, nullptr, "tst\tx0, x1"},
    {0x9b027c20, 0, nullptr, "mul\tx0, x1, x2"},
    {0x9b220c20, 0, nullptr, "smaddl\tx0, w1, w2, x3"},
    {0x9b227c20, 0, nullptr, "smull\tx0, w1, w2"},
    {0x1ac22020, 0, nullptr, "lsl\tw0, w1, w2"},
    {0xdac00c20, 0, nullptr, "rev\tx0, x1"},
    // bitfield aliases and their choice
    {0x53001c20, 0, nullptr, "uxtb\tw0, w1"},
    {0x531f7820, 0, nullptr, "lsl\tw0, w1, #1"},
    {0x531f7820, 0, "no-aliases", "ubfm\tw0, w1, #31, #30"},
    {0x9340fc20, 0, nullptr, "asr\tx0, x1, #0"},
    {0x93407c20, 0, nullptr, "sxtw\tx0, w1"},
    {0xd3441c20, 0, nullptr, "ubfx\tx0, x1, #4, #4"},
    {0xd37c0c20, 0, nullptr, "ubfiz\tx0, x1, #4, #4"},
    {0xb37c0c20, 0, nullptr, "bfi\tx0, x1, #4, #4"},
    {0xb37c0fe0, 0, nullptr, "bfc\tx0, #4, #4"},
    {0x93c20c20, 0, nullptr, "extr\tx0, x1, x2, #3"},
    {0x93c10c20, 0, nullptr, "ror\tx0, x1, #3"},
    // conditional select and its condition comments
    {0x1a9f17e0, 0, nullptr, "cset\tw0, eq  // eq = none"},
    {0x1a9fe7e0, 0, nullptr, "csinc\tw0, wzr, wzr, al"},
    {0x1a811420, 0, nullptr, "cinc\tw0, w1, eq  // eq = none"},
    {0x1a81d420, 0, nullptr, "cinc\tw0, w1, gt"},
    {0x9a822020, 0, nullptr, "csel\tx0, x1, x2, cs  // cs = hs, nlast"},
    {0x9a823020, 0, nullptr, "csel\tx0, x1, x2, cc  // cc = lo, ul, last"},
    {0x9a82c020, 0, nullptr, "csel\tx0, x1, x2, gt"},
    {0x3a410800, 0, nullptr, "ccmn\tw0, #0x1, #0x0, eq  // eq = none"},
    // move wide and the "// #" comment
    {0x12800000, 0, nullptr, "mov\tw0, #0xffffffff            \t// #-1"},
    {0x92800020, 0, nullptr, "mov\tx0, #0xfffffffffffffffe    \t// #-2"},
    {0x12bfffe0, 0, nullptr, "movn\tw0, #0xffff, lsl #16"},
    {0xd2a00020, 0, nullptr, "mov\tx0, #0x10000               \t// #65536"},
    {0xd2a00000, 0, nullptr, "movz\tx0, #0x0, lsl #16"},
    {0xf2a00020, 0, nullptr, "movk\tx0, #0x1, lsl #16"},
    {0x3200f3e0, 0, nullptr, "mov\tw0, #0x55555555            \t// #1431655765"},
    {0x32001fe0, 0, nullptr, "orr\tw0, wzr, #0xff"},
    {0x12001c20, 0, nullptr, "and\tw0, w1, #0xff"},
    // branches: targets through print_target_address, conditions with their synonyms
    {0x17ffffff, 0x1000, nullptr, "b\t0x0000000000000ffc"},
    {0x94000010, 0x1000, nullptr, "bl\t0x0000000000001040"},
    {0x54000003, 0x1000, nullptr, "b.cc\t0x0000000000001000  // b.lo, b.ul, b.last"},
    {0x54000020, 0x1000, nullptr, "b.eq\t0x0000000000001004  // b.none"},
    {0x5400002c, 0x1000, nullptr, "b.gt\t0x0000000000001004"},
    {0xb4000040, 0x1000, nullptr, "cbz\tx0, 0x0000000000001008"},
    {0x36180040, 0, nullptr, "tbz\tw0, #3, 0x0000000000000008"},
    {0xb6180040, 0, nullptr, "tbz\tx0, #35, 0x0000000000000008"},
    {0xd65f03c0, 0, nullptr, "ret"},
    {0xd65f0020, 0, nullptr, "ret\tx1"},
    {0xd63f0020, 0, nullptr, "blr\tx1"},
    {0xf0000000, 0x401234, nullptr, "adrp\tx0, 0x0000000000404000"},
    {0x10000040, 0x1000, nullptr, "adr\tx0, 0x0000000000001008"},
    // loads and stores
    {0xf8410420, 0, nullptr, "ldr\tx0, [x1], #16"},
    {0xf8410c20, 0, nullptr, "ldr\tx0, [x1, #16]!"},
    {0xf9400820, 0, nullptr, "ldr\tx0, [x1, #16]"},
    {0xf9400020, 0, nullptr, "ldr\tx0, [x1]"},
    {0xb8627820, 0, nullptr, "ldr\tw0, [x1, x2, lsl #2]"},
    {0x38627820, 0, nullptr, "ldrb\tw0, [x1, x2, lsl #0]"},
    {0x38626820, 0, nullptr, "ldrb\tw0, [x1, x2]"},
    {0xf862c820, 0, nullptr, "ldr\tx0, [x1, w2, sxtw]"},
    {0x39c00020, 0, nullptr, "ldrsb\tw0, [x1]"},
    {0xa9bf7bfd, 0, nullptr, "stp\tx29, x30, [sp, #-16]!"},
    {0xa8c17bfd, 0, nullptr, "ldp\tx29, x30, [sp], #16"},
    {0xf8200c20, 0, nullptr, "ldraa\tx0, [x1]!"},
    {0xf9800020, 0, nullptr, "prfm\tpldl1keep, [x1]"},
    {0xf9800026, 0, nullptr, "prfm\t#0x06, [x1]"},
    {0xc85f7c20, 0, nullptr, "ldxr\tx0, [x1]"},
    {0x88027c20, 0, nullptr, "stxr\tw2, w0, [x1]"},
    {0xf8200020, 0, nullptr, "ldadd\tx0, x0, [x1]"},
    {0xf820003f, 0, nullptr, "stadd\tx0, [x1]"},
    {0xc8a07c41, 0, nullptr, "cas\tx0, x1, [x2]"},
    {0x48207c82, 0, nullptr, "casp\tx0, x1, x2, x3, [x4]"},
    {0x3d800020, 0, nullptr, "str\tq0, [x1]"},
    {0xbd400420, 0, nullptr, "ldr\ts0, [x1, #4]"},
    {0x18000040, 0x1000, nullptr, "ldr\tw0, 0x0000000000001008"},
    // register lists
    {0x4c402000, 0, nullptr, "ld1\t{v0.16b-v3.16b}, [x0]"},
    {0x4c40481e, 0, nullptr, "ld3\t{v30.4s, v31.4s, v0.4s}, [x0]"},
    {0x0c408820, 0, nullptr, "ld2\t{v0.2s, v1.2s}, [x1]"},
    {0x0d409041, 0, nullptr, "ld1\t{v1.s}[1], [x2]"},
    {0x4cdf7000, 0, nullptr, "ld1\t{v0.16b}, [x0], #16"},
    {0x4cc17000, 0, nullptr, "ld1\t{v0.16b}, [x0], x1"},
    {0x4d40c020, 0, nullptr, "ld1r\t{v0.16b}, [x1]"},
    {0x4e000420 | (1 << 16), 0, nullptr, "dup\tv0.16b, v1.b[0]"},
    // system registers, named and unnamed, and system instructions
    {0xd53bd040, 0, nullptr, "mrs\tx0, tpidr_el0"},
    {0xd51bd040, 0, nullptr, "msr\ttpidr_el0, x0"},
    {0xd51b4401, 0, nullptr, "msr\tfpcr, x1"},
    {0xd53b4421, 0, nullptr, "mrs\tx1, fpsr"},
    {0xd53b4202, 0, nullptr, "mrs\tx2, nzcv"},
    {0xd53b00e0, 0, nullptr, "mrs\tx0, dczid_el0"},
    {0xd53b0020, 0, nullptr, "mrs\tx0, ctr_el0"},
    {0xd5380000, 0, nullptr, "mrs\tx0, midr_el1"},
    {0xd5380400, 0, nullptr, "mrs\tx0, id_aa64pfr0_el1"},
    {0xd53ff200, 0, nullptr, "mrs\tx0, s3_7_c15_c2_0"},
    {0xd5384000, 0, nullptr, "mrs\tx0, spsr_el1"},
    {0xd53c4000, 0, nullptr, "mrs\tx0, spsr_el2"},
    {0xd5301080, 0, nullptr, "mrs\tx0, oslar_el1"},
    {0xd5301080, 0, "notes", "mrs\tx0, oslar_el1  // note: reading from a write-only register"},
    {0xd5330500, 0, nullptr, "mrs\tx0, dbgdtrrx_el0"},
    {0xd5180000, 0, nullptr, "msr\tmidr_el1, x0"},
    {0xd5180000, 0, "notes", "msr\tmidr_el1, x0  // note: writing to a read-only register"},
    {0xd53bd040, 0, "notes", "mrs\tx0, tpidr_el0"},
    {0xd5130500, 0, nullptr, "msr\tdbgdtrtx_el0, x0"},
    {0xd50041bf, 0, nullptr, "msr\tspsel, #0x1"},
    {0xd50342df, 0, nullptr, "msr\tdaifset, #0x2"},
    {0xd500401f, 0, nullptr, "cfinv"},
    {0xd5033fdf, 0, nullptr, "isb"},
    {0xd50333df, 0, nullptr, "isb\t#0x3"},
    {0xd5033bbf, 0, nullptr, "dmb\tish"},
    {0xd5033f9f, 0, nullptr, "dsb\tsy"},
    {0xd503309f, 0, nullptr, "ssbb"},
    {0xd5033c9f, 0, nullptr, "dsb\t#0x0c"},
    {0xd503305f, 0, nullptr, "clrex\t#0x0"},
    {0xd5033f5f, 0, nullptr, "clrex"},
    {0xd50b7420, 0, nullptr, "dc\tzva, x0"},
    {0xd50b7e21, 0, nullptr, "dc\tcivac, x1"},
    {0xd50b7520, 0, nullptr, "ic\tivau, x0"},
    {0xd508751f, 0, nullptr, "ic\tiallu"},
    {0xd508831f, 0, nullptr, "tlbi\tvmalle1is"},
    {0xd5088319, 0, nullptr, "sys\t#0, C8, C3, #0, x25"},
    {0xd4000001, 0, nullptr, "svc\t#0x0"},
    {0xd4200020, 0, nullptr, "brk\t#0x1"},
    {0xd4a00001, 0, nullptr, "dcps1"},
    // floating point
    {0x1e2e1000, 0, nullptr, "fmov\ts0, #1.000000000000000000e+00"},
    {0x1e3e1000, 0, nullptr, "fmov\ts0, #-1.000000000000000000e+00"},
    {0x1e622820, 0, nullptr, "fadd\td0, d1, d2"},
    {0x1e602020, 0, nullptr, "fcmp\td1, d0"},
    {0x1e602028, 0, nullptr, "fcmp\td1, #0.0"},
    {0x1e22c020, 0, nullptr, "fcvt\td0, s1"},
    {0x9e780020, 0, nullptr, "fcvtzs\tx0, d1"},
    {0x1e220020, 0, nullptr, "scvtf\ts0, w1"},
    {0x9e660020, 0, nullptr, "fmov\tx0, d1"},
    {0x9eae0020, 0, nullptr, "fmov\tx0, v1.d[1]"},
    {0x1e620c20, 0, nullptr, "fcsel\td0, d1, d2, eq  // eq = none"},
    {0x1f420c20, 0, nullptr, "fmadd\td0, d1, d2, d3"},
    // Advanced SIMD
    {0x4e228420, 0, nullptr, "add\tv0.16b, v1.16b, v2.16b"},
    {0x4ea11c20, 0, nullptr, "mov\tv0.16b, v1.16b"},
    {0x4ea21c20, 0, nullptr, "orr\tv0.16b, v1.16b, v2.16b"},
    {0x6e205820, 0, nullptr, "mvn\tv0.16b, v1.16b"},
    {0x4f07c7e0, 0, nullptr, "movi\tv0.4s, #0xff, msl #8"},
    {0x4f000400, 0, nullptr, "movi\tv0.4s, #0x0"},
    {0x4f0767e0, 0, nullptr, "movi\tv0.4s, #0xff, lsl #24"},
    {0x6f07e7e0, 0, nullptr, "movi\tv0.2d, #0xffffffffffffffff"},
    {0x4f03f600, 0, nullptr, "fmov\tv0.4s, #1.000000000000000000e+00"},
    {0x0e003c20 | (4 << 16), 0, nullptr, "mov\tw0, v1.s[0]"},
    {0x0e013c20, 0, nullptr, "umov\tw0, v1.b[0]"},
    {0x4e081c20, 0, nullptr, "mov\tv0.d[0], x1"},
    {0x4e0c0420, 0, nullptr, "dup\tv0.4s, v1.s[1]"},
    {0x0f08a420, 0, nullptr, "sxtl\tv0.8h, v1.8b"},
    {0x0f09a420, 0, nullptr, "sshll\tv0.8h, v1.8b, #1"},
    {0x4f090420, 0, nullptr, "sshr\tv0.16b, v1.16b, #7"},
    {0x4f0f5420, 0, nullptr, "shl\tv0.16b, v1.16b, #7"},
    {0x4f821020, 0, nullptr, "fmla\tv0.4s, v1.4s, v2.s[0]"},
    {0x4f829020 | (1 << 11), 0, nullptr, "fmul\tv0.4s, v1.4s, v2.s[2]"},
    {0x4e31b820, 0, nullptr, "addv\tb0, v1.16b"},
    {0x6e030020, 0, nullptr, "ext\tv0.16b, v1.16b, v3.16b, #0"},
    {0x4e020020, 0, nullptr, "tbl\tv0.16b, {v1.16b}, v2.16b"},
    {0x4e284820, 0, nullptr, "aese\tv0.16b, v1.16b"},
    {0x0ea12820, 0, nullptr, "xtn\tv0.2s, v1.2d"},
    {0x4e209820, 0, nullptr, "cmeq\tv0.16b, v1.16b, #0"},
    {0x4ea0d820, 0, nullptr, "fcmeq\tv0.4s, v1.4s, #0.0"},
    {0x5ef1b820, 0, nullptr, "addp\td0, v1.2d"},
    // SVE and SVE2: predicates, patterns and multipliers, lanes, lists, addresses, immediates and aliases
    {0x2598e3e0, 0, nullptr, "ptrue\tp0.s"},
    {0x2518e101, 0, nullptr, "ptrue\tp1.b, vl8"},
    {0x0420e3e0, 0, nullptr, "cntb\tx0"},
    {0x04e3e3e1, 0, nullptr, "cntd\tx1, all, mul #4"},
    {0x04b0c002, 0, nullptr, "incw\tz2.s, pow2"},
    {0x0420f3e0, 0, nullptr, "sqincb\tx0, w0"},
    {0x04a0ffe3, 0, nullptr, "uqdecw\tw3"},
    {0x05342020, 0, nullptr, "mov\tz0.s, z1.s[2]"},
    {0x05242020, 0, nullptr, "mov\tz0.s, s1"},
    {0x05e03883, 0, nullptr, "mov\tz3.d, x4"},
    {0x0528a020, 0, nullptr, "mov\tz0.b, p0/m, w1"},
    {0x2578d000, 0, nullptr, "mov\tz0.h, #-128"},
    {0x05c0c0e0, 0, nullptr, "mov\tz0.s, #0xff00"},
    {0x05c081e0, 0, nullptr, "mov\tz0.s, #0xffff0000"},
    {0x2579ce00, 0, nullptr, "fmov\tz0.h, #1.000000000000000000e+00"},
    {0x0590d001, 0, nullptr, "fmov\tz1.s, p0/m, #-2.000000000000000000e+00"},
    {0x04613020, 0, nullptr, "mov\tz0.d, z1.d"},
    {0x05a0c440, 0, nullptr, "mov\tz0.s, p1/m, z2.s"},
    {0x25814420, 0, nullptr, "mov\tp0.b, p1.b"},
    {0x25424440, 0, nullptr, "movs\tp0.b, p1/z, p2.b"},
    {0x25014640, 0, nullptr, "not\tp0.b, p1/z, p2.b"},
    {0x0523c440, 0, nullptr, "sel\tz0.b, p1, z2.b, z3.b"},
    {0x058000e0, 0, nullptr, "and\tz0.s, z0.s, #0xff"},
    {0x05000621, 0, nullptr, "orr\tz1.b, z1.b, #0x3"},
    {0xa400a000, 0, nullptr, "ld1b\t{z0.b}, p0/z, [x0]"},
    {0xa548a441, 0, nullptr, "ld1w\t{z1.s}, p1/z, [x2, #-8, mul vl]"},
    {0xa5e44862, 0, nullptr, "ld1d\t{z2.d}, p2/z, [x3, x4, lsl #3]"},
    {0x84e60ca3, 0, nullptr, "ld1sh\t{z3.s}, p3/z, [x5, z6.s, sxtw #1]"},
    {0xc5bfc020, 0, nullptr, "ld1d\t{z0.d}, p0/z, [z1.d, #248]"},
    {0xa560fffe, 0, nullptr, "ld4w\t{z30.s, z31.s, z0.s, z1.s}, p7/z, [sp]"},
    {0xa441e001, 0, nullptr, "ld3b\t{z1.b-z3.b}, p0/z, [x0, #3, mul vl]"},
    {0xe4a14000, 0, nullptr, "st1h\t{z0.h}, p0, [x0, x1, lsl #1]"},
    {0x85c00000, 0, nullptr, "prfb\tpldl1keep, p0, [x0]"},
    {0xc462fc2d, 0, nullptr, "prfd\tpstl3strm, p7, [x1, z2.d, lsl #3]"},
    {0x85a04000, 0, nullptr, "ldr\tz0, [x0, #-256, mul vl]"},
    {0xe5801fe1, 0, nullptr, "str\tp1, [sp, #7, mul vl]"},
    {0x65588000, 0, nullptr, "fadd\tz0.h, p0/m, z0.h, #0.5"},
    {0x659a8020, 0, nullptr, "fmul\tz0.s, p0/m, z0.s, #2.0"},
    {0x65dc8000, 0, nullptr, "fmaxnm\tz0.d, p0/m, z0.d, #0.0"},
    {0x64426020, 0, nullptr, "fcmla\tz0.h, p0/m, z1.h, z2.h, #270"},
    {0x64f21420, 0, nullptr, "fcmla\tz0.s, z1.s, z2.s[1], #90"},
    {0x64818020, 0, nullptr, "fcadd\tz0.s, p0/m, z0.s, z1.s, #270"},
    {0x053f1c20, 0, nullptr, "ext\tz0.b, z0.b, z1.b, #255"},
    {0x25e21c20, 0, nullptr, "whilelo\tp0.d, x1, x2"},
    {0x25220421, 0, nullptr, "whilelt\tp1.b, w1, w2"},
    {0x25900440, 0, nullptr, "cmpge\tp0.s, p1/z, z2.s, #-16"},
    {0x243fc450, 0, nullptr, "cmphi\tp0.b, p1/z, z2.b, #127"},
    {0x65522440, 0, nullptr, "fcmeq\tp0.h, p1/z, z2.h, #0.0"},
    {0x2520dfe0, 0, nullptr, "add\tz0.b, z0.b, #255"},
    {0x2561e020, 0, nullptr, "sub\tz0.h, z0.h, #256"},
    {0x04408000, 0, nullptr, "asr\tz0.s, p0/m, z0.s, #32"},
    {0x04ff9c41, 0, nullptr, "lsl\tz1.d, z2.d, #63"},
    {0x04af4200, 0, nullptr, "index\tz0.s, #-16, #15"},
    {0x04e34c41, 0, nullptr, "index\tz1.d, x2, x3"},
    {0x05223020, 0, nullptr, "tbl\tz0.b, {z1.b}, z2.b"},
    {0x05632820, 0, nullptr, "tbl\tz0.h, {z1.h, z2.h}, z3.h"},
    {0x45a2c020, 0, nullptr, "histcnt\tz0.s, p0/z, z1.s, z2.s"},
    {0x455fa020, 0, nullptr, "sshllb\tz0.d, z1.s, #31"},
    {0x45281020, 0, nullptr, "shrnb\tz0.b, z1.h, #8"},
    {0x45604420, 0, nullptr, "sqxtnt\tz0.s, z1.d"},
    {0xc402c020, 0, nullptr, "ldnt1b\t{z0.d}, p0/z, [z1.d, x2]"},
    {0x44ba0020, 0, nullptr, "sdot\tz0.s, z1.b, z2.b[3]"},
    {0x44ff0420, 0, nullptr, "udot\tz0.d, z1.h, z15.h[1]"},
    {0x647f0020, 0, nullptr, "fmla\tz0.h, z1.h, z7.h[7]"},
    {0x44bff820, 0, nullptr, "mul\tz0.s, z1.s, z7.s[3]"},
    {0x44ff8820, 0, nullptr, "smlalb\tz0.d, z1.s, z15.s[3]"},
    {0x44821820, 0, nullptr, "cdot\tz0.s, z1.b, z2.b, #180"},
    {0x4500dc20, 0, nullptr, "cadd\tz0.b, z0.b, z1.b, #270"},
    {0x04d02020, 0, nullptr, "movprfx\tz0.d, p0/z, z1.d"},
    {0x05624820, 0, nullptr, "uzp1\tp0.h, p1.h, p2.h"},
    {0x05314020, 0, nullptr, "punpkhi\tp0.h, p1.b"},
    {0x25184440, 0, nullptr, "brkn\tp0.b, p1/z, p2.b, p0.b"},
    {0x2558c020, 0, nullptr, "pfirst\tp0.b, p1, p0.b"},
    {0x2518f020, 0, nullptr, "rdffr\tp0.b, p1/z"},
    {0x65c8a020, 0, nullptr, "fcvt\tz0.h, p0/m, z1.d"},
    {0x6556a020, 0, nullptr, "scvtf\tz0.h, p0/m, z1.d"},
    {0x658aa020, 0, nullptr, "bfcvt\tz0.h, p0/m, z1.s"},
    {0x64e2e420, 0, nullptr, "fmmla\tz0.d, z1.d, z2.d"},
    {0xa4282000, 0, nullptr, "ld1rob\t{z0.b}, p0/z, [x0, #-256]"},
    {0x05a20020, 0, nullptr, "zip1\tz0.q, z1.q, z2.q"},
    {0x4522e020, 0, nullptr, "aese\tz0.b, z0.b, z1.b"},
    {0x4522f420, 0, nullptr, "rax1\tz0.d, z1.d, z2.d"},
    {0x4542b420, 0, nullptr, "bdep\tz0.h, z1.h, z2.h"},
    // general and scalar registers in the SVE forms, each field apart
    {0x05a438a0, 0, nullptr, "insr\tz0.s, w5"},
    {0x05f438e1, 0, nullptr, "insr\tz1.d, d7"},
    {0x043f57c3, 0, nullptr, "addvl\tx3, sp, #-2"},
    {0x047b521f, 0, nullptr, "addpl\tsp, x27, #16"},
    {0x05603922, 0, nullptr, "mov\tz2.h, w9"},
    {0x0528afe2, 0, nullptr, "mov\tz2.b, p3/m, wsp"},
    {0x04bf53e1, 0, nullptr, "rdvl\tx1, #31"},
    {0x05b0a443, 0, nullptr, "clasta\tw3, p1, w3, z2.s"},
    {0x05eb88a4, 0, nullptr, "clastb\td4, p2, d4, z5.d"},
    {0x05e0a0e6, 0, nullptr, "lasta\tx6, p0, z7.d"},
    {0x65982861, 0, nullptr, "fadda\ts1, p2, s1, z3.s"},
    {0x0483c881, 0, nullptr, "mad\tz1.s, p2/m, z3.s, z4.s"},
    {0x65648861, 0, nullptr, "fmad\tz1.h, p2/m, z3.h, z4.h"},
    {0x25a88841, 0, nullptr, "sqincp\tx1, p2.s, w1"},
    {0x25e92070, 0, nullptr, "ctermne\tx3, x9"},
    {0x25653093, 0, nullptr, "whilerw\tp3.h, x4, x5"},
    // the real forms behind the SVE aliases, and a shifted constant that no byte element can hold
    {0x05342020, 0, "no-aliases", "dup\tz0.s, z1.s[2]"},
    {0x04613020, 0, "no-aliases", "orr\tz0.d, z1.d, z1.d"},
    {0x25014640, 0, "no-aliases", "eor\tp0.b, p1/z, p2.b, p1.b"},
    {0x2538c000, 0, nullptr, "mov\tz0.b, #0"},
    {0x05177ff9, 0, nullptr, ".inst\t0x05177ff9 ; undefined"},
    // dgh is an instruction of its own after hint, so its word shows as the hint that decodes first
    {0xd50320df, 0, nullptr, "hint\t#0x6"},
};

// Each test starts and ends with the printer's process-wide options, feature set and movprfx sequence reset.
template <typename Base>
class with_fresh_printer : public Base {
 protected:
  // Without this a test would inherit the options or machine that an earlier test in the same
  // process printed with. The base's SetUp is not called, which loses nothing, as it is empty in
  // both gtest bases used here.
  void SetUp() override { aarch64_disassembler_reset_state(); }
  // gtest runs this after a failed assertion too, so a test that stops early still leaves no
  // options behind for tests outside these fixtures.
  void TearDown() override { aarch64_disassembler_reset_state(); }
};

using Aarch64Golden = with_fresh_printer<testing::TestWithParam<golden_case>>;

// Runs once for each row of GOLDEN, with a new context each time, so no row depends on the one
// before it.
TEST_P(Aarch64Golden, PrintsExactText) {
  const golden_case& c = GetParam();
  aarch64_test_context t;
  // Null leaves the printer at the defaults that SetUp restored. The text has to be set before the
  // print, since that is when it is parsed.
  t.ctx.options_text = c.options;
  int length = 0;
  EXPECT_EQ(t.print(c.word, c.pc, &length), c.text) << std::hex << c.word;
  // A64 instructions are four bytes long, and the words shown as .inst are stepped over by the
  // same amount, so a listing stays aligned after an undefined word.
  EXPECT_EQ(length, 4);
}

// Listings show a case by its word and text rather than by its bytes.
void PrintTo(const golden_case& c, std::ostream* os) { *os << std::hex << c.word << " \"" << c.text << '"'; }

// A case is named by its expected mnemonic, word, options and address: "hint_d503201f_no_aliases".
std::string golden_name(const testing::TestParamInfo<golden_case>& info) {
  // gtest accepts just letters, digits and underscores in a parameter name and insists that names
  // within a suite differ. The word is in the name for that reason, and options and address follow
  // when they are set: 0xd5301080 is in the table twice as an mrs, and the options alone keep
  // mrs_d5301080 and mrs_d5301080_notes apart.
  const golden_case& c = info.param;
  // Copies the text up to the first tab, space or end and turns other characters into underscores:
  // "b.cc" gives b_cc and ".inst" gives _inst. The cast to unsigned char is needed because isalnum
  // is undefined for negative values other than EOF.
  auto append_word = [](std::string& out, const char* text) {
    for (const char* p = text; *p != '\0' && *p != '\t' && *p != ' '; ++p)
      out += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
  };
  std::string name;
  append_word(name, c.text);
  char hex[32];
  // Padded to eight digits, so the word 0 reads _00000000. The buffer is ample for both uses: this
  // one takes 9 characters and the address below at most 4 + 16, each with an ending NUL.
  std::snprintf(hex, sizeof hex, "_%08x", c.word);
  name += hex;
  if (c.options != nullptr) {
    name += '_';
    for (const char* p = c.options; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
  }
  // Address 0 is the usual case and is left out; 0x17ffffff at 0x1000 becomes b_17ffffff_at_1000.
  if (c.pc != 0) {
    std::snprintf(hex, sizeof hex, "_at_%llx", static_cast<unsigned long long>(c.pc));
    name += hex;
  }
  return name;
}

// A new row must differ from the others in mnemonic, word, options or address, or two cases get
// one name and gtest refuses the suite.
INSTANTIATE_TEST_SUITE_P(Table, Aarch64Golden, testing::ValuesIn(GOLDEN), golden_name);

}  // namespace

namespace {

// At file level because the error handler is a plain function with no argument for a context of
// its own. It gathers messages across tests, so a test that counts them has to clear it first.
std::vector<std::string> reported;

// Formats the message at once, since the arguments are valid just for the duration of the call. A
// message longer than 255 characters is cut, and the vector gets its own copy of the buffer.
void capture_error(const char* format, va_list args) {
  char buf[256];
  std::vsnprintf(buf, sizeof buf, format, args);
  reported.push_back(buf);
}

}  // namespace

using Aarch64Printer = with_fresh_printer<testing::Test>;

// Follows one set of options through two contexts and a reset. The text is parsed at the first
// print, and its effect then belongs to the process and not to the context that brought it.
TEST_F(Aarch64Printer, OptionsAreParsedOnceAndStayProcessWide) {
  aarch64_test_context t;
  t.ctx.options_text = "no-aliases,bogus,notes";
  // The unknown option "bogus" raises an error at the first print; the handler is swapped for that
  // call alone and put back straight after.
  kov_error_handler_fn previous = kov_replace_error_handler(capture_error);
  EXPECT_EQ(t.print(0xd503201f), "hint\t#0x0");
  kov_replace_error_handler(previous);
  // The printer clears the pointer once it has parsed the text, so the next print on this context
  // does not parse it, or complain about it, a second time.
  EXPECT_EQ(t.ctx.options_text, nullptr);
  // A later context without options keeps them.
  aarch64_test_context later;
  EXPECT_EQ(later.print(0xd503201f), "hint\t#0x0");
  // The note shows that "notes" took effect although it stands after the unknown option: a bad
  // entry is passed over and does not end the parsing.
  EXPECT_EQ(later.print(0xd5301080), "mrs\tx0, oslar_el1  // note: reading from a write-only register");
  aarch64_disassembler_reset_state();
  // This context never had options of its own, so after the reset the same word falls back to its
  // alias.
  EXPECT_EQ(later.print(0xd503201f), "nop");
}

// The word holds a branch offset of 4 instructions, 16 bytes. With a relocation on it the field is
// shown by itself, as 0x10, where an ordinary branch at 0x1000 would show 0x1010.
TEST_F(Aarch64Printer, RelocatedBranchShowsItsOffset) {
  aarch64_test_context t;
  t.ctx.flags = DIS_FLAG_HAS_RELOC;
  EXPECT_EQ(t.print(0x14000004, 0x1000), "b\t0x0000000000000010");
  // The target field has to agree with the printed text, so the address is left out of it as well.
  EXPECT_EQ(t.ctx.target, 0x10u);
}

// Looks at what the printer leaves in the context besides the text, which callers use to follow
// branches and lay out the raw bytes.
TEST_F(Aarch64Printer, FillsResultFields) {
  aarch64_test_context t;
  t.print(0x94000010, 0x1000);
  EXPECT_EQ(t.ctx.insn_info_valid, 1);
  // The offset field is 0x10 instructions, 0x40 bytes, counted from 0x1000.
  EXPECT_EQ(t.ctx.target, 0x1040u);
  EXPECT_EQ(t.ctx.bytes_per_chunk, 4);
  EXPECT_EQ(t.ctx.code_byte_order, DIS_BYTE_ORDER_LITTLE);
  // An undefined word on the same context, so that a kind left over from the branch before it
  // would be noticed.
  t.print(0x00010000);
  EXPECT_EQ(t.ctx.insn_kind, 0);
}

// The word 0xd5033c9f is an unnamed barrier, "dsb #0x0c", in the golden table and becomes dfb
// here. The machine number alone makes the difference, so it has to be set before the first print.
TEST_F(Aarch64Printer, MachineOneChoosesTheArmv8RFeatures) {
  aarch64_test_context t;
  t.ctx.machine = 1;
  EXPECT_EQ(t.print(0xd5033c9f), "dfb");
  // The Armv8-R set has no SVE, so the SVE aliases give way to their real forms.
  EXPECT_EQ(t.print(0x04613020), "orr\tz0.d, z1.d, z1.d");
  // The first context's machine holds for the process.
  aarch64_test_context other;
  // This context keeps its own default machine and still prints dfb, because the feature set was
  // settled by the first print. Without the reset in TearDown the choice would carry over into
  // later tests.
  EXPECT_EQ(other.print(0xd5033c9f), "dfb");
}

// Captures the help in memory and checks its opening line and two option lines, spacing and line
// breaks included.
TEST_F(Aarch64Printer, OptionsHelp) {
  char* text = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&text, &size);
  aarch64_print_options_help(stream);
  // The buffer and its size are brought up to date by a flush or close, so the stream is closed
  // before they are read. The buffer then belongs to the caller, who copies it and frees it.
  std::fclose(stream);
  std::string help(text, size);
  std::free(text);
  // rfind with position 0 can match at the start alone, so this asks whether the help begins with
  // the line and not merely whether it contains it.
  EXPECT_EQ(help.rfind("\nThe following AARCH64 specific disassembler options are supported for use\n", 0), 0u);
  EXPECT_NE(help.find("\n  no-aliases         Don't print instruction aliases.\n"), std::string::npos);
  EXPECT_NE(help.find("\n  notes            Do print instruction notes.\n\n"), std::string::npos);
}


TEST_F(Aarch64Printer, UnknownOptionIsReportedOnceWithTheRestOfTheText) {
  // The options test above sends the same message to the same vector, so the count of one below
  // would depend on which tests ran before.
  reported.clear();
  kov_error_handler_fn previous = kov_replace_error_handler(capture_error);
  aarch64_test_context t;
  t.ctx.options_text = "no-aliases,bogus,notes";
  t.print(0xd503201f);
  // Restored ahead of the assertions: the ASSERT below leaves the test when it fails, and the
  // capturing handler would then stay installed.
  kov_replace_error_handler(previous);
  // An ASSERT and not an EXPECT, because the next line reads element 0 and must not run on an
  // empty vector.
  ASSERT_EQ(reported.size(), 1u);
  // The message quotes the text from the unknown option to the end of the string, which is why the
  // valid "notes" appears in it. No second message follows for that part.
  EXPECT_EQ(reported[0], "unrecognised disassembler option: bogus,notes");
}

// Code and data regions of an ELF section, told by $x and $d mapping symbols.
class Aarch64MappingSymbols : public testing::Test {
 protected:
  // The target, file and section are zeroed and get just the fields set in SetUp. They point at
  // one another and live in the fixture, so they last as long as the context that refers to them.
  kov_target_vector target{};
  kov_file file{};
  kov_section data_section{};
  // Owns the symbols, while table holds pointers into it. Growth can move the records, so table is
  // filled in finish after the last add_symbol; a symbol added later needs another call to finish.
  std::vector<elf_symbol> records;
  std::vector<kov_symbol*> table;
  aarch64_test_context t;

  void SetUp() override {
    aarch64_disassembler_reset_state();
    target.flavour = KOV_FLAVOUR_ELF;
    file.target = &target;
    data_section.vma = 0x1000;
    // With no code flag on the section, a symbol has to say that bytes are instructions.
    // FunctionSymbolMakesCodeInADataSection rests on this.
    data_section.flags = 0;  // not code
    records.reserve(8);
  }
  void TearDown() override { aarch64_disassembler_reset_state(); }

  // The value is an offset from the section's start, so 6 means address 0x1006. A bare type in
  // st_info leaves the binding in its high four bits at 0, a local symbol; type 0 is an untyped
  // symbol and 2 a function.
  void add_symbol(const char* name, uint64_t value, uint8_t type = 0) {
    elf_symbol s{};
    s.symbol.owner = &file;
    s.symbol.name = name;
    s.symbol.value = value;
    s.symbol.section = &data_section;
    s.elf.st_info = type;
    records.push_back(s);
  }
  // Call it after the symbols are added and before at(). It keeps their order of adding and does
  // not sort, so tests add them by rising address.
  void finish() {
    table.clear();
    for (elf_symbol& s : records) table.push_back(&s.symbol);
    t.ctx.symbol_table = table.data();
    t.ctx.symbol_table_size = static_cast<int32_t>(table.size());
    t.ctx.symbol_table_position = 0;
    t.ctx.section = &data_section;
    // The byte at offset k is 0x10 + k, so an expected value tells which addresses were read: 0x13
    // can come from 0x1003 alone.
    for (int i = 0; i < 16; ++i) t.bytes[i] = static_cast<uint8_t>(0x10 + i);
    t.ctx.buffer_address = 0x1000;
    t.ctx.buffer_length = 16;
  }
  // Calls the printer directly, so it reads the sixteen bytes finish laid out, where t.print would
  // be handed a word. The length it stores is how many bytes the item took.
  std::string at(uint64_t address, int* length) {
    // Output is collected in this buffer, so without clearing it a second call would return both
    // lines.
    t.out.text.clear();
    *length = aarch64_print_instruction(address, &t.ctx);
    return t.out.text;
  }
};

// The lowest address bits choose the item: odd addresses give one byte, those that are even but
// not a multiple of 4 give two, multiples of 4 give four. An item thus never crosses a word
// boundary, and a listing that starts at 0x1001 is aligned again by 0x1004.
TEST_F(Aarch64MappingSymbols, DataRegionUsesTheAlignmentForItsItemSize) {
  add_symbol("$d", 0);
  finish();
  int length = 0;
  EXPECT_EQ(at(0x1001, &length), ".byte\t0x11");
  EXPECT_EQ(length, 1);
  // Little-endian: 0x12 at 0x1002 is the low byte and 0x13 at 0x1003 the high one.
  EXPECT_EQ(at(0x1002, &length), ".short\t0x1312");
  EXPECT_EQ(length, 2);
  EXPECT_EQ(at(0x1003, &length), ".byte\t0x13");
  EXPECT_EQ(length, 1);
  EXPECT_EQ(at(0x1004, &length), ".word\t0x17161514");
  EXPECT_EQ(length, 4);
  // The chunk size follows the item, so the raw bytes are grouped to match the directive.
  EXPECT_EQ(t.ctx.bytes_per_chunk, 4);
}

// Alignment would allow four bytes at 0x1004, but code starts at 0x1006, two bytes on. The item
// shrinks to a .short so that no instruction byte is shown as data.
TEST_F(Aarch64MappingSymbols, NextSymbolCutsTheDataItem) {
  add_symbol("$d", 0);
  add_symbol("$x", 6);
  finish();
  int length = 0;
  EXPECT_EQ(at(0x1004, &length), ".short\t0x1514");
  EXPECT_EQ(length, 2);
}

// First a code symbol with a suffix, then a data symbol that the flag overrides.
TEST_F(Aarch64MappingSymbols, CodeSymbolsAndDataAsCode) {
  add_symbol("$x.foo", 0);
  finish();
  int length = 0;
  // The bytes 10 11 12 13 make the word 0x13121110. Its rotate field is 18 and its top bit number
  // 4, which as sbfiz means a shift of 32 - 18 = 14 and a width of 4 + 1 = 5.
  EXPECT_EQ(at(0x1000, &length), "sbfiz\tw16, w8, #14, #5");
  t.ctx.flags = DIS_FLAG_DATA_AS_CODE;
  // The table points at this record, so the rename is seen without calling finish again.
  records[0].symbol.name = "$d";
  aarch64_disassembler_reset_state();
  // Word 0x17161514 has a 26-bit offset field of 0x3161514, whose top bit is set. It stands for
  // -0xe9eaec instructions, or -0x3a7abb0 bytes, and counted from 0x1004 that wraps to the address
  // shown. Under $d without the flag the same bytes would be a .word.
  EXPECT_EQ(at(0x1004, &length), "b\t0xfffffffffc586454");
  EXPECT_EQ(length, 4);
}

// No mapping symbol is present here; the function type of "main" is enough to have the word
// decoded, with the same result as under $x.foo.
TEST_F(Aarch64MappingSymbols, FunctionSymbolMakesCodeInADataSection) {
  add_symbol("main", 0, 2);
  finish();
  int length = 0;
  EXPECT_EQ(at(0x1000, &length), "sbfiz\tw16, w8, #14, #5");
}

// A mapping symbol is $x or $d, alone or followed by a dot and more text. Names that merely begin
// that way, such as $xy and $d1, are ordinary symbols and are accepted for display.
TEST_F(Aarch64MappingSymbols, SymbolFilter) {
  add_symbol("$x", 0);
  add_symbol("$d.1", 0);
  add_symbol("$xy", 0);
  add_symbol("$d1", 0);
  add_symbol("main", 0);
  finish();
  EXPECT_FALSE(aarch64_accept_symbol(table[0], &t.ctx));
  EXPECT_FALSE(aarch64_accept_symbol(table[1], &t.ctx));
  EXPECT_TRUE(aarch64_accept_symbol(table[2], &t.ctx));
  EXPECT_TRUE(aarch64_accept_symbol(table[3], &t.ctx));
  EXPECT_TRUE(aarch64_accept_symbol(table[4], &t.ctx));
  // A null symbol is refused, not followed.
  EXPECT_FALSE(aarch64_accept_symbol(nullptr, &t.ctx));
}

namespace {

// An instruction after an SVE movprfx, printed with notes: the note the sequence check adds, or none.
struct movprfx_case {
  // Serves as the test's name as well, so it must be unique in the table and keep to letters,
  // digits and underscores.
  const char* what;
  uint32_t prefix;
  uint32_t word;
  const char* text;
};

const movprfx_case MOVPRFX_CASES[] = {
    {"destructive_use", 0x0420bc20, 0x04800020, "add\tz0.s, p0/m, z0.s, z1.s"},
    {"other_register", 0x0420bc20, 0x04800041,
     "add\tz1.s, p0/m, z1.s, z2.s  // note: output register of preceding `movprfx' not used in current instruction "
     "at operand 1"},
    {"not_sve", 0x0420bc20, 0x8b020020, "add\tx0, x1, x2  // note: SVE instruction expected after `movprfx'"},
    {"second_movprfx", 0x0420bc20, 0x0420bc20,
     "movprfx\tz0, z1  // note: instruction opens new dependency sequence without ending previous one"},
    {"zeroing_after_merging", 0x04912440, 0x05910020,
     "mov\tz0.s, p1/z, #1  // note: merging predicate expected due to preceding `movprfx' at operand 2"},
    {"other_predicate", 0x04912440, 0x05924020,
     "mov\tz0.s, p2/m, #1  // note: predicate register differs from that in preceding `movprfx' at operand 2"},
    {"same_predicate", 0x04912440, 0x05914020, "mov\tz0.s, p1/m, #1"},
    {"input_use", 0x0420bc20, 0x04804400,
     "mla\tz0.s, p1/m, z0.s, z0.s  // note: output register of preceding `movprfx' used as input at operand 4"},
    {"widest_element_differs", 0x04912020, 0x65dca020,
     "fcvtzs\tz0.d, p0/m, z1.s  // note: register size not compatible with previous `movprfx' at operand 1"},
    {"widest_element_agrees", 0x04d12020, 0x65dca020, "fcvtzs\tz0.d, p0/m, z1.s"},
    {"element_size_differs", 0x04102020, 0x04400020,
     "add\tz0.h, p0/m, z0.h, z1.h  // note: register size not compatible with previous `movprfx' at operand 1"},
    {"not_compatible", 0x0420bc20, 0x04a03020,
     "eor\tz0.d, z1.d, z0.d  // note: SVE `movprfx' compatible instruction expected"},
};

// Failure listings name the case, where gtest would otherwise dump the bytes of the struct.
void PrintTo(const movprfx_case& c, std::ostream* os) { *os << c.what; }

using Aarch64Movprfx = with_fresh_printer<testing::TestWithParam<movprfx_case>>;

// Three prints on one context at consecutive addresses: the prefix, the instruction under test and
// a plain add. The sequence is carried from print to print, so the order matters and nothing may
// reset the printer in between.
TEST_P(Aarch64Movprfx, NoteOnTheNextInstruction) {
  const movprfx_case& c = GetParam();
  aarch64_test_context t;
  // The checks show up as notes in the text, and notes are off unless asked for.
  t.ctx.options_text = "notes";
  // The prefix comes first in its sequence and has nothing to clash with, so it must print without
  // a note.
  EXPECT_EQ(t.print(c.prefix, 0x1000).find("note"), std::string::npos);
  EXPECT_EQ(t.print(c.word, 0x1004), c.text);
  // The prefix constrains only the one instruction after it; a second prefix opens a sequence of its own.
  bool reopened = c.word == c.prefix;
  // The word is add x0, x1, x2, which is not SVE. After second_movprfx a sequence is still open
  // and the add draws a note; after the other cases it must print without one, even where the
  // instruction before it had broken the rules.
  EXPECT_EQ(t.print(0x8b020020, 0x1008).find("note") != std::string::npos, reopened);
}

// The names come straight from the table, so a single case can be picked by a filter on its what
// text.
INSTANTIATE_TEST_SUITE_P(Sequences, Aarch64Movprfx, testing::ValuesIn(MOVPRFX_CASES),
                         [](const testing::TestParamInfo<movprfx_case>& info) { return std::string(info.param.what); });

}  // namespace
