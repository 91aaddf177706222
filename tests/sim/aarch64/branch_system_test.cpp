// Branches, BRK and HLT, hints, barriers, cache maintenance and system-register moves, with the call and return trace.
#include "tests/sim/aarch64/cpu-fixture.h"

namespace aarch64_test {
namespace {

// Runs short sequences of instruction words in a freshly opened simulator and checks how each run
// stops and what it leaves behind. The table cases go through run_case, which loads registers and
// flags, runs to a halt or fault and compares the fields a case sets. The separate tests below it
// switch on a trace kind, or none, and compare the text printed on standard error. Code normally
// starts at CODE_BASE, and load_code appends a halt unless told otherwise, so the address where a
// run stops shows which way a branch went.
constexpr std::uint64_t NEXT = CODE_BASE + 4;   // the halt after a branch not taken
// Word 2 of the block. In the forward cases this is the halt that load_code appends after two
// listed words; b_backward lists it explicitly, jumping to word 3 first and then back one word.
constexpr std::uint64_t TAKEN = CODE_BASE + 8;  // the halt a taken branch reaches
// A RET to this address ends the program with W0 as its status instead of fetching an instruction.
// A fresh simulator already holds it in LR, as the register trace test shows.
constexpr std::uint64_t RETURN_MARKER = 0xffffffffffffffec;

// Holds no state of its own, because run_case opens a simulator for each case and nothing carries
// over from one case to the next.
class branch_system : public testing::TestWithParam<insn_case> {};
TEST_P(branch_system, executes) { run_case(GetParam()); }

// Designated initializers must follow the member order of insn_case. A case that names no stop
// expects the trap of the pseudo halt. Some cases differ only in the operand: 0x100000000 is zero
// to CBZ W1 but nonzero to CBNZ X1, and for TBZ on bit 33 it branches, while 0x200000000 falls
// through. BLR X30 must read its target before writing the link, or it would jump to NEXT. Flags
// are held as a 4-bit value that MRS shows in bits 31 to 28, so Z | C = 6 reads as 0x60000000.
const insn_case BRANCH_SYSTEM_CASES[] = {
    {.name = "b_forward", .words = {0x14000002, PSEUDO_HALT}, .pc_out = TAKEN},
    {.name = "b_backward", .words = {0x14000003, PSEUDO_HALT, PSEUDO_HALT, 0x17ffffff}, .pc_out = TAKEN},
    {.name = "bl_links_next_instruction", .words = {0x94000002, PSEUDO_HALT}, .out = {{30, CODE_BASE + 4}},
     .pc_out = TAKEN},
    {.name = "blr_x30_branches_to_old_lr", .words = {0xd63f03c0, PSEUDO_HALT}, .in = {{30, TAKEN}},
     .out = {{30, CODE_BASE + 4}}, .pc_out = TAKEN},
    {.name = "br", .words = {0xd61f00a0, PSEUDO_HALT}, .in = {{5, TAKEN}}, .pc_out = TAKEN},
    {.name = "br_xzr_goes_to_zero", .words = {0xd61f03e0}, .expect_stop = stopped(SIG_ILL), .pc_out = 0},
    {.name = "ret_to_marker_exits_with_w0", .words = {0xd65f03c0}, .in = {{0, 0x1ffffffff}, {30, RETURN_MARKER}},
     .expect_stop = exited(-1)},
    {.name = "b_eq_taken", .words = {0x54000040, PSEUDO_HALT}, .nzcv_in = Z, .pc_out = TAKEN},
    {.name = "b_eq_not_taken", .words = {0x54000040, PSEUDO_HALT}, .pc_out = NEXT},
    {.name = "b_al_taken", .words = {0x5400004e, PSEUDO_HALT}, .pc_out = TAKEN},
    {.name = "b_cond_bit4_unallocated", .words = {0x54000050}, .expect_stop = stopped(SIG_ILL)},
    {.name = "cbz_w_ignores_upper_half", .words = {0x34000041, PSEUDO_HALT}, .in = {{1, 0x100000000}}, .pc_out = TAKEN},
    {.name = "cbnz_x", .words = {0xb5000041, PSEUDO_HALT}, .in = {{1, 0x100000000}}, .pc_out = TAKEN},
    {.name = "tbz_high_bit_clear", .words = {0xb6080041, PSEUDO_HALT}, .in = {{1, 0x100000000}}, .pc_out = TAKEN},
    {.name = "tbz_high_bit_set", .words = {0xb6080041, PSEUDO_HALT}, .in = {{1, 0x200000000}}, .pc_out = NEXT},
    {.name = "tbnz_w", .words = {0x37180041, PSEUDO_HALT}, .in = {{1, 8}}, .pc_out = TAKEN},
    // Exception generation.
    {.name = "brk_exits_with_w0", .words = {0xd4200020}, .in = {{0, 3}}, .expect_stop = exited(3)},
    {.name = "hlt_other_than_semihosting_traps", .words = {0xd4400000}, .expect_stop = stopped(SIG_TRAP),
     .pc_out = CODE_BASE},
    {.name = "hvc_unimplemented", .words = {0xd4000002}, .expect_stop = stopped(SIG_ABRT)},
    {.name = "exception_bits_4_2_unallocated", .words = {0xd4000005}, .expect_stop = stopped(SIG_ILL)},
    {.name = "eret_unallocated", .words = {0xd69f03e0}, .expect_stop = stopped(SIG_ILL)},
    // System registers.
    {.name = "mrs_nzcv", .words = {0xd53b4200}, .nzcv_in = Z | C, .out = {{0, 0x60000000}}},
    {.name = "msr_nzcv_takes_bits_31_28", .words = {0xd51b4201}, .in = {{1, 0x8fffffff}}, .nzcv_out = N},
    {.name = "mrs_tpidr_reads_zero", .words = {0xd53bd040}, .in = {{0, 5}}, .out = {{0, 0}}},
    {.name = "msr_tpidr_unimplemented", .words = {0xd51bd040}, .expect_stop = stopped(SIG_ABRT)},
    {.name = "mrs_dczid", .words = {0xd53b00e0}, .out = {{0, 16}}},
    {.name = "mrs_ctr", .words = {0xd53b0020}, .out = {{0, 0x80008000}}},
    {.name = "fpsr_keeps_mask_9f", .words = {0xd51b4421, 0xd53b4420}, .in = {{1, 0xffffffff}}, .out = {{0, 0x9f}}},
    {.name = "fpcr_round_trip", .words = {0xd51b4401, 0xd53b4400}, .in = {{1, 0x00c00000}}, .out = {{0, 0x00c00000}}},
    {.name = "mrs_midr_unimplemented", .words = {0xd5380000}, .expect_stop = stopped(SIG_ABRT)},
    // Hints, barriers and cache maintenance.
    {.name = "nop", .words = {0xd503201f}, .pc_out = NEXT},
    {.name = "paciasp_no_op", .words = {0xd503233f}, .in = {{30, 0x1234}}, .out = {{30, 0x1234}}, .pc_out = NEXT},
    {.name = "bti_no_op", .words = {0xd503245f}, .pc_out = NEXT},
    {.name = "dmb_ish_no_op", .words = {0xd5033bbf}, .pc_out = NEXT},
    {.name = "dsb_no_op", .words = {0xd5033f9f}, .pc_out = NEXT},
    {.name = "isb_no_op", .words = {0xd5033fdf}, .pc_out = NEXT},
    {.name = "dc_zva_no_op", .words = {0xd50b7420}, .in = {{0, 0x20000}}, .pc_out = NEXT},
    {.name = "ic_ivau_no_op", .words = {0xd50b7520}, .pc_out = NEXT},
    {.name = "wfi_unimplemented", .words = {0xd503207f}, .expect_stop = stopped(SIG_ABRT)},
    {.name = "yield_unimplemented", .words = {0xd503203f}, .expect_stop = stopped(SIG_ABRT)},
    {.name = "clrex_unimplemented", .words = {0xd5033f5f}, .expect_stop = stopped(SIG_ABRT)},
    {.name = "barrier_op2_0_unallocated", .words = {0xd503301f}, .expect_stop = stopped(SIG_ILL)},
    {.name = "msr_daifset_unimplemented", .words = {0xd50342df}, .expect_stop = stopped(SIG_ABRT)},
};

// The case name becomes part of the test name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(cases, branch_system, testing::ValuesIn(BRANCH_SYSTEM_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// The BL at 0x10000 goes to the RET at 0x10008, which returns to the halt at 0x10004. The result
// shown is 1 because the callee leaves X0 untouched.
TEST(branch_trace, call_and_return_lines_are_indented_alike) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.trace(TRACE_BRANCH_IDX);
  sim.load_code(CODE_BASE, {0x94000002, PSEUDO_HALT, 0xd65f03c0});  // bl +8; halt; ret
  sim.set_x(0, 1);
  sim.set_x(1, 2);
  sim.set_x(2, 3);
  std::string err;
  EXPECT_EQ(sim.run_capturing_stderr(err), stopped(SIG_TRAP));
  EXPECT_EQ(err,
            "branch:     call 10008 [] [args: 1 2 3]\n"
            "branch:     return [result: 1]\n");
}

// With the BL at 0x1000, the link is 0x1004 and the target 0x1000 + 12 = 0x100c, the appended
// halt. The test searches for the two lines instead of comparing the whole output, so other
// register lines may appear around them.
TEST(register_trace, bl_reports_link_and_next_pc) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.load_code(0x1000, {0x94000003, PSEUDO_HALT, PSEUDO_HALT});  // bl +12
  sim.trace(TRACE_REGISTER_IDX);
  std::string err;
  EXPECT_EQ(sim.run_capturing_stderr(err), stopped(SIG_TRAP));
  EXPECT_NE(err.find("reg:      LR    changes from ffffffffffffffec to             1004\n"), std::string::npos) << err;
  EXPECT_NE(err.find("reg:      NextPC changes from             1004 to             100c\n"), std::string::npos) << err;
}

TEST(unimplemented_report, svc_without_trace_prints_the_word) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.load_code(CODE_BASE, {0xd4000001});  // svc #0
  std::string err;
  EXPECT_EQ(sim.run_capturing_stderr(err), stopped(SIG_ABRT));
  EXPECT_EQ(err, "SIM Error: Unimplemented instruction: 0xd4000001\n");
  // The PC stays on the refused word and does not move to the next one.
  EXPECT_EQ(sim.pc(), CODE_BASE);
}

// The memory trace has nothing to print for an SVC, so an empty output shows that the report
// itself was held back.
TEST(unimplemented_report, any_trace_silences_the_message) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.load_code(CODE_BASE, {0xd4000001});
  sim.trace(TRACE_MEMORY_IDX);
  std::string err;
  EXPECT_EQ(sim.run_capturing_stderr(err), stopped(SIG_ABRT));
  EXPECT_EQ(err, "");
}

// The immediate 0 is not the semihosting one, 0xF000, so the HLT stops the run with a trap, and
// the trace line still names it.
TEST(syscall_trace, hlt_reports_its_immediate) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.load_code(CODE_BASE, {0xd4400000});  // hlt #0
  sim.trace(TRACE_SYSCALL_IDX);
  std::string err;
  EXPECT_EQ(sim.run_capturing_stderr(err), stopped(SIG_TRAP));
  EXPECT_EQ(err, "syscall:   HLT [0x0]\n");
}

}  // namespace
}  // namespace aarch64_test

namespace aarch64_test {
namespace {

// The depth is the field width of a single blank: every line has the blank after the kind's prefix, one
// more for each level of depth from 1 up, and depth 0 (a return without its call) looks like depth 1.
TEST(branch_trace, indentation_follows_the_depth_down_to_zero) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.trace(TRACE_BRANCH_IDX);
  // Word k sits at 0x10000 + 4k, which puts f at 0x10014, g at 0x10024 and h at 0x10028. f keeps
  // its link in X19 because its own BL overwrites X30. The ADR points X30 two words on, so the RET
  // after it simply continues at the second BL. The last argument is false because the list
  // already ends in a halt.
  sim.load_code(CODE_BASE, {0x94000005,    // bl f
                            0x1000005e,    // adr x30, after: the next ret has no call
                            0xd65f03c0,    // ret
                            0x94000007,    // after: bl h
                            0x00000000,
                            0xaa1e03f3,    // f: mov x19, x30
                            0x94000003,    //    bl g
                            0xaa1303fe,    //    mov x30, x19
                            0xd65f03c0,    //    ret
                            0xd65f03c0,    // g: ret
                            PSEUDO_HALT},  // h
                false);
  for (unsigned r = 0; r < 3; ++r) sim.set_x(r, r + 1);  // the arguments the call lines show
  std::string err;
  EXPECT_EQ(sim.run_capturing_stderr(err), stopped(SIG_TRAP));
  // A call raises the depth before its line is printed and a return lowers it afterwards, so a
  // call and its return share an indent. The unmatched RET prints at 0 and leaves -1, and the last
  // BL brings the depth back to 0, where the run began.
  EXPECT_EQ(err,
            "branch:     call 10014 [] [args: 1 2 3]\n"    // depth 1
            "branch:      call 10024 [] [args: 1 2 3]\n"   // depth 2
            "branch:      return [result: 1]\n"            // depth 2
            "branch:     return [result: 1]\n"             // depth 1
            "branch:     return [result: 1]\n"             // depth 0
            "branch:     call 10028 [] [args: 1 2 3]\n");  // depth 0 again after -1
}

}  // namespace
}  // namespace aarch64_test
