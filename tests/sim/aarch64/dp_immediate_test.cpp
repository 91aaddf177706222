// Data processing with immediates: PC-relative addresses, add/subtract and its flags, logical masks, move-wide, bitfields, extract.
#include "tests/sim/aarch64/cpu-fixture.h"

namespace aarch64_test {
namespace {

// Simulates single instructions and compares the registers and flags they leave, or the stop they
// cause, with a table of expectations. INSTANTIATE_TEST_SUITE_P turns the rows into gtest
// parameters, and the one TEST_P body passes its row to run_case. A row gives the encoding, the
// register and flag inputs, and the expected outputs. Index 31 in a row's register lists stands
// for SP. Rows for encodings that must not execute expect a SIG_ILL or SIG_ABRT stop.
class data_immediate : public testing::TestWithParam<insn_case> {};
TEST_P(data_immediate, executes) { run_case(GetParam()); }

// ADRP clears the low 12 bits of the address before adding: base 0x400abc becomes 0x400000, plus
// 0x1000 gives 0x401000. SUBS of 0xfff000 from 0 borrows, so C stays clear and only N is set. The
// AND mask is 0xff00 in each halfword, turning 0x1234 into 0x1200. EXTR W shifts the pair
// 0x11223344:0x55667788 right by 8 and keeps the low word, 0x44556677. Designated initialisers
// must follow the order in which insn_case declares its fields.
const insn_case DATA_IMMEDIATE_CASES[] = {
    // PC-relative addressing.
    {.name = "adrp_page_of_this_instruction", .words = {0xb0000000},  // adrp x0, #4096
     .out = {{0, 0x401000}}, .base = 0x400abc},
    {.name = "adr_backwards", .words = {0x10ffffe0}, .out = {{0, CODE_BASE - 4}}},  // adr x0, #-4
    // Add/subtract: Rn 31 is SP in every form, Rd 31 is SP only without flags.
    {.name = "add_reads_sp", .words = {0x910043e0}, .in = {{31, 0x1000}}, .out = {{0, 0x1010}}},  // add x0, sp, #16
    {.name = "adds_reads_sp", .words = {0xb10007e0}, .in = {{31, 0x1000}}, .out = {{0, 0x1001}}, .nzcv_out = 0},
    {.name = "sub_writes_sp", .words = {0xd10083ff}, .in = {{31, 0x1000}}, .out = {{31, 0xfe0}}},  // sub sp, sp, #32
    {.name = "cmp_zero_sets_z_and_c", .words = {0x7100003f}, .in = {{1, 0}, {31, 0x2000}},  // cmp w1, #0
     .out = {{31, 0x2000}}, .nzcv_out = Z | C},
    {.name = "adds_w_signed_overflow", .words = {0x31000420}, .in = {{1, 0x7fffffff}},  // adds w0, w1, #1
     .out = {{0, 0x80000000}}, .nzcv_out = N | V},
    {.name = "add_w_wraps_and_clears_top", .words = {0x11000420}, .in = {{1, 0xffffffffffffffff}},  // add w0, w1, #1
     .out = {{0, 0}}},
    {.name = "subs_shifted_borrow", .words = {0xf17ffc20}, .in = {{1, 0}},  // subs x0, x1, #4095, lsl #12
     .out = {{0, 0xffffffffff001000}}, .nzcv_out = N},
    {.name = "add_sub_bit23_unallocated", .words = {0x91800420}, .out = {{0, 0}}, .expect_stop = stopped(SIG_ILL)},
    // Logical immediates.
    {.name = "and_repeating_mask", .words = {0x92089c20}, .in = {{1, 0x123456789abcdef0}},
     .out = {{0, 0x120056009a00de00}}},
    {.name = "ands_zero_sets_only_z", .words = {0xf2400020}, .in = {{1, 2}}, .nzcv_in = N | C | V,  // ands x0, x1, #1
     .out = {{0, 0}}, .nzcv_out = Z},
    {.name = "reserved_mask_unallocated", .words = {0x9240fc20}, .in = {{0, 7}}, .out = {{0, 7}},
     .expect_stop = stopped(SIG_ILL)},
    {.name = "logical_w_with_n_unallocated", .words = {0x12400020}, .expect_stop = stopped(SIG_ILL)},
    // Move wide.
    {.name = "movk_w_keeps_low_half_clears_top", .words = {0x72a24683}, .in = {{3, 0xffffffffffffffff}},
     .out = {{3, 0x1234ffff}}},
    {.name = "movz_top_halfword", .words = {0xd2f7dde0}, .in = {{0, 5}}, .out = {{0, 0xbeef000000000000}}},
    {.name = "movn_w", .words = {0x12800000}, .out = {{0, 0xffffffff}}},
    {.name = "movn_x", .words = {0x928000a0}, .out = {{0, 0xfffffffffffffffa}}},
    {.name = "move_wide_opc01_unallocated", .words = {0xb28000a0}, .expect_stop = stopped(SIG_ILL)},
    {.name = "movz_w_hw2_unallocated", .words = {0x52c00000}, .expect_stop = stopped(SIG_ILL)},
    // Bitfield moves and their aliases.
    {.name = "asr", .words = {0x9344fc20}, .in = {{1, 0x8000000000000010}}, .out = {{0, 0xf800000000000001}}},
    {.name = "lsl_w", .words = {0x531d7020}, .in = {{1, 0xfffffffff0000001}}, .out = {{0, 0x80000008}}},
    {.name = "ubfx", .words = {0xd3483c20}, .in = {{1, 0xabcd}}, .out = {{0, 0xab}}},
    {.name = "sbfx_w", .words = {0x13041c20}, .in = {{1, 0x80}}, .out = {{0, 0xfffffff8}}},
    {.name = "bfi_keeps_other_bits", .words = {0xb3701c20}, .in = {{0, 0xffffffffffffffff}, {1, 0x12}},
     .out = {{0, 0xffffffffff12ffff}}},
    {.name = "sxtb", .words = {0x93401c20}, .in = {{1, 0x1ff}}, .out = {{0, 0xffffffffffffffff}}},
    {.name = "uxth_w", .words = {0x53003c20}, .in = {{1, 0xfffff234}}, .out = {{0, 0xf234}}},
    {.name = "bitfield_64_with_n0_runs_as_64", .words = {0xd3083c20}, .in = {{1, 0xabcd}}, .out = {{0, 0xab}}},
    {.name = "bitfield_w_immr32_unallocated", .words = {0x53203c20}, .expect_stop = stopped(SIG_ILL)},
    {.name = "bitfield_opc11_unallocated", .words = {0x73003c20}, .expect_stop = stopped(SIG_ILL)},
    // Extract.
    {.name = "extr_lsb0_gives_rm", .words = {0x93c20020}, .in = {{1, 0x1111}, {2, 0x2222}}, .out = {{0, 0x2222}}},
    {.name = "extr_w", .words = {0x13822020}, .in = {{0, 0xffffffffffffffff}, {1, 0x11223344}, {2, 0x55667788}},
     .out = {{0, 0x44556677}}},
    {.name = "extr_x", .words = {0x93c22020}, .in = {{1, 0x1122334455667788}, {2, 0x99aabbccddeeff00}},  // extr x0, x1, x2, #8
     .out = {{0, 0x8899aabbccddeeff}}},
    {.name = "extr_w_op21_01_unimplemented", .words = {0x33822020}, .expect_stop = stopped(SIG_ABRT)},
    {.name = "extr_sf_differs_from_n_unallocated", .words = {0x93820020}, .expect_stop = stopped(SIG_ILL)},
};

// The lambda makes the row's name the last part of the test name. gtest accepts only letters,
// digits and underscores there and rejects duplicates, so a new row needs a unique name in that
// form. ValuesIn copies the rows, so the tests do not depend on the array afterwards.
INSTANTIATE_TEST_SUITE_P(cases, data_immediate, testing::ValuesIn(DATA_IMMEDIATE_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace aarch64_test
