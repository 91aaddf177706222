// Loads and stores: pairs, writeback, sign extension, register offsets, vector registers, exclusives, literals and the refused forms.
#include "tests/sim/aarch64/cpu-fixture.h"

namespace aarch64_test {
namespace {

// The data cases build their addresses on this base. The shown default memory ends at 0x7ffffff,
// so DATA plus the small offsets used here is mapped, and the cases that want a fault use
// addresses at or past 0x8000000 instead.
constexpr std::uint64_t DATA = 0x20000;
// Starting stack pointer for the push and pop cases. It lies 0x10000 above DATA, so a push to
// STACK - 16 = 0x2fff0 cannot overlap the few bytes the data cases touch.
constexpr std::uint64_t STACK = 0x30000;
// Fill pattern that makes clearing visible. A store of xzr into memory already holding 0 would
// pass even if it wrote nothing, so the target is filled with ones first. In the same way a
// destination register preset to ones shows whether a narrow load clears the bits above it: ldrh
// must turn it into exactly 0xbeef.
constexpr std::uint64_t ONES = 0xffffffffffffffff;

// Adds no state of its own, so a row must carry everything its instruction needs: registers,
// memory, vector values and the expected stop.
class load_store : public testing::TestWithParam<insn_case> {};
TEST_P(load_store, executes) { run_case(GetParam()); }

// In the register lists number 31 means the stack pointer, and a third value in a memory entry is
// its size in bytes. Unallocated encodings expect SIG_ILL, unimplemented ones SIG_ABRT and
// unmapped addresses SIG_SEGV, so a newly implemented form needs its row changed. The sxtw3 row
// reads w2 = 0xffffffff as -1, scales it to -8 and loads from DATA + 8 - 8. The pair fault row
// stores at 0x7ffffe8 + 16 = 0x7fffff8, the last mapped doubleword; the second element would go to
// 0x8000000, so x2 keeps its old value although the first store stays.
const insn_case LOAD_STORE_CASES[] = {
    // Pairs.
    {.name = "stp_pre_index_frame", .words = {0xa9bf7bfd},  // stp x29, x30, [sp, #-16]!
     .in = {{29, 0x1111}, {30, 0x2222}, {31, STACK}}, .out = {{31, STACK - 16}},
     .mem_out = {{STACK - 16, 0x1111}, {STACK - 8, 0x2222}}},
    {.name = "ldp_post_index_frame", .words = {0xa8c17bfd},  // ldp x29, x30, [sp], #16
     .in = {{31, STACK}}, .out = {{29, 0x1111}, {30, 0x2222}, {31, STACK + 16}},
     .mem_in = {{STACK, 0x1111}, {STACK + 8, 0x2222}}},
    {.name = "stp_xzr_through_sp", .words = {0xa9bf7fff}, .in = {{31, STACK}}, .out = {{31, STACK - 16}},
     .mem_in = {{STACK - 16, ONES}, {STACK - 8, ONES}}, .mem_out = {{STACK - 16, 0}, {STACK - 8, 0}}},
    {.name = "str_xzr_pre_index_sp", .words = {0xf81f0fff}, .in = {{31, STACK}}, .out = {{31, STACK - 16}},
     .mem_in = {{STACK - 16, ONES}}, .mem_out = {{STACK - 16, 0}}},
    {.name = "stp_signed_offset_base_is_data", .words = {0xa9010821},  // stp x1, x2, [x1, #16]
     .in = {{1, DATA}, {2, 7}}, .out = {{1, DATA}}, .mem_out = {{DATA + 16, DATA}, {DATA + 24, 7}}},
    {.name = "stp_writeback_base_is_data_unallocated", .words = {0xa9810821},  // stp x1, x2, [x1, #16]!
     .in = {{1, DATA}, {2, 7}}, .out = {{1, DATA}}, .expect_stop = stopped(SIG_ILL), .mem_out = {{DATA + 16, 0}}},
    {.name = "ldp_same_registers_unallocated", .words = {0xa9400c03}, .in = {{0, DATA}, {3, 5}}, .out = {{3, 5}},
     .expect_stop = stopped(SIG_ILL), .mem_in = {{DATA, 9}}},
    {.name = "ldp_d_same_registers_unallocated", .words = {0x6d400c03}, .in = {{0, DATA}},
     .expect_stop = stopped(SIG_ILL)},
    {.name = "ldp_second_to_xzr", .words = {0xa9407c20}, .in = {{1, DATA}, {31, STACK}},
     .out = {{0, 0x55}, {31, STACK}}, .mem_in = {{DATA, 0x55}, {DATA + 8, 0x66}}},
    {.name = "ldp_writeback_wins_over_loaded_base", .words = {0xa8c10821},  // ldp x1, x2, [x1], #16
     .in = {{1, DATA}}, .out = {{1, DATA + 16}, {2, 0x20}}, .mem_in = {{DATA, 0x10}, {DATA + 8, 0x20}}},
    {.name = "ldpsw_sign_extends", .words = {0x69400440}, .in = {{2, DATA}},  // ldpsw x0, x1, [x2]
     .out = {{0, 0xffffffff80000000}, {1, 5}}, .mem_in = {{DATA, 0x0000000580000000}}},
    {.name = "stpsw_refused", .words = {0x69000440}, .in = {{2, DATA}}, .expect_stop = stopped(SIG_ILL)},
    {.name = "ldnp_unallocated", .words = {0xa8400440}, .in = {{2, DATA}}, .expect_stop = stopped(SIG_ILL)},
    {.name = "stp_w_pair", .words = {0x29000440}, .in = {{0, 0x11111111aaaaaaaa}, {1, 0xbbbbbbbb}, {2, DATA}},
     .mem_out = {{DATA, 0xbbbbbbbbaaaaaaaa}}},  // stp w0, w1, [x2]
    {.name = "stp_q_pair", .words = {0xad000420}, .in = {{1, DATA}},  // stp q0, q1, [x1]
     .mem_out = {{DATA, 1}, {DATA + 8, 2}, {DATA + 16, 3}, {DATA + 24, 4}}, .vin = {{0, 1, 2}, {1, 3, 4}}},
    {.name = "ldp_d_pair_clears_high_halves", .words = {0x6d409003}, .in = {{0, DATA}},  // ldp d3, d4, [x0, #8]
     .mem_in = {{DATA + 8, 0xa}, {DATA + 16, 0xb}}, .vin = {{3, ONES, ONES}, {4, ONES, ONES}},
     .vout = {{3, 0xa, 0}, {4, 0xb, 0}}},
    // Single registers: writeback, sign extension, offsets.
    {.name = "ldr_post_index_base_is_data_unallocated", .words = {0xf8408421}, .in = {{1, DATA}},
     .out = {{1, DATA}}, .expect_stop = stopped(SIG_ILL)},
    {.name = "ldr_pre_index", .words = {0xf8408c20}, .in = {{1, DATA}}, .out = {{0, 0x77}, {1, DATA + 8}},
     .mem_in = {{DATA + 8, 0x77}}},
    {.name = "strh_post_index", .words = {0x78002420}, .in = {{0, 0x12345}, {1, DATA}}, .out = {{1, DATA + 2}},
     .mem_in = {{DATA, 0}}, .mem_out = {{DATA, 0x2345}}},
    {.name = "ldrsb_w", .words = {0x39c00020}, .in = {{0, ONES}, {1, DATA}}, .out = {{0, 0x00000000ffffff80}},
     .mem_in = {{DATA, 0x80, 1}}},
    {.name = "ldrsb_x", .words = {0x39800020}, .in = {{1, DATA}}, .out = {{0, 0xffffffffffffff80}},
     .mem_in = {{DATA, 0x80, 1}}},
    {.name = "ldursw_negative_offset", .words = {0xb89fc020}, .in = {{1, DATA + 4}}, .out = {{0, 0xffffffff80000000}},
     .mem_in = {{DATA, 0x80000000, 4}}},
    {.name = "ldrh_scaled_offset", .words = {0x79400420}, .in = {{0, ONES}, {1, DATA}}, .out = {{0, 0xbeef}},
     .mem_in = {{DATA + 2, 0xbeef, 2}}},
    {.name = "stur_unaligned", .words = {0xb81ff020}, .in = {{0, 0xaabbccdd}, {1, DATA + 1}},
     .mem_in = {{DATA, 0}}, .mem_out = {{DATA, 0xaabbccdd}}},
    {.name = "ldr_unaligned_8", .words = {0xf9400020}, .in = {{1, DATA + 3}},  // ldr x0, [x1]
     .out = {{0, 0x0807060504030201}}, .mem_in = {{DATA + 3, 0x0807060504030201}}},
    {.name = "ldr_register_lsl3_negative_index", .words = {0xf8627820}, .in = {{1, DATA + 8}, {2, ONES}},
     .out = {{0, 0x99}}, .mem_in = {{DATA, 0x99}}},
    {.name = "ldr_register_sxtw3", .words = {0xf862d820}, .in = {{1, DATA + 8}, {2, 0xffffffff}},
     .out = {{0, 0x99}}, .mem_in = {{DATA, 0x99}}},
    {.name = "ldr_register_uxtw_unshifted", .words = {0xf8624820}, .in = {{1, DATA}, {2, 0x100000008}},
     .out = {{0, 0x42}}, .mem_in = {{DATA + 8, 0x42}}},
    {.name = "register_offset_option_bit1_clear_unallocated", .words = {0xf8622820},
     .in = {{1, DATA}}, .expect_stop = stopped(SIG_ILL)},
    {.name = "address_upper_bits_dropped", .words = {0xf9400020}, .in = {{1, 0x100000000 + DATA}},  // ldr x0, [x1]
     .out = {{0, 0x31}}, .mem_in = {{DATA, 0x31}}},
    {.name = "ldr_w_then_x_form_refused", .words = {0xb9c00020}, .in = {{1, DATA}}, .expect_stop = stopped(SIG_ILL)},
    // Vector registers.
    {.name = "str_b_register_offset", .words = {0x3c226820}, .in = {{1, DATA}, {2, 3}},
     .mem_in = {{DATA, 0}}, .mem_out = {{DATA, 0x5a000000}}, .vin = {{0, 0x5a, 0}}},
    {.name = "ldr_b_clears_above_byte0", .words = {0x3d400c20}, .in = {{1, DATA}}, .mem_in = {{DATA + 3, 0x12, 1}},
     .vin = {{0, ONES, ONES}}, .vout = {{0, 0x12, 0}}},
    {.name = "ldr_s_clears_upper_bytes", .words = {0xbd400020}, .in = {{1, DATA}}, .mem_in = {{DATA, 0x3f800000, 4}},
     .vin = {{0, ONES, ONES}}, .vout = {{0, 0x3f800000, 0}}},
    {.name = "ldr_q_scaled_by_16", .words = {0x3dc00420}, .in = {{1, DATA}},
     .mem_in = {{DATA + 16, 0x1122}, {DATA + 24, 0x3344}}, .vout = {{0, 0x1122, 0x3344}}},
    {.name = "str_q", .words = {0x3d800021}, .in = {{1, DATA}}, .mem_out = {{DATA, 5}, {DATA + 8, 6}},
     .vin = {{1, 5, 6}}},
    {.name = "ldr_d_post_index", .words = {0xfc408420}, .in = {{1, DATA}}, .out = {{1, DATA + 8}},
     .mem_in = {{DATA, 0x4000000000000000}}, .vout = {{0, 0x4000000000000000, 0}}},
    {.name = "ldr_h_register_offset_unimplemented", .words = {0x7c626820}, .in = {{1, DATA}},
     .expect_stop = stopped(SIG_ABRT)},
    {.name = "str_h_register_offset_scaled", .words = {0x7c227820}, .in = {{1, DATA}, {2, 1}},
     .mem_in = {{DATA, 0}}, .mem_out = {{DATA, 0xabcd0000, 4}}, .vin = {{0, 0xabcd, 0}}},
    // Exclusives and acquire/release: no monitor, every store-exclusive succeeds.
    {.name = "stxr_stores_and_reports_success", .words = {0xc8027c20}, .in = {{0, 0xfeed}, {1, DATA}, {2, 7}},
     .out = {{2, 0}}, .mem_out = {{DATA, 0xfeed}}},
    {.name = "ldaxr_loads", .words = {0xc85ffc20}, .in = {{1, DATA}}, .out = {{0, 0xcafe}}, .mem_in = {{DATA, 0xcafe}}},
    {.name = "stlr_w", .words = {0x889ffc20}, .in = {{0, 0x11223344}, {1, DATA}}, .mem_in = {{DATA, ONES}},
     .mem_out = {{DATA, 0xffffffff11223344}}},
    {.name = "ldar_w_zero_extends", .words = {0x88dffc20}, .in = {{0, ONES}, {1, DATA}}, .out = {{0, 0x80000000}},
     .mem_in = {{DATA, 0x80000000, 4}}},
    {.name = "ldxp_unimplemented", .words = {0xc87f0440}, .in = {{2, DATA}}, .expect_stop = stopped(SIG_ABRT)},
    {.name = "cas_unimplemented", .words = {0xc8a07c41}, .in = {{2, DATA}}, .expect_stop = stopped(SIG_ABRT)},
    // Literals, prefetches, unprivileged and atomic forms.
    {.name = "ldr_w_literal", .words = {0x18000040, PSEUDO_HALT, 0x89abcdef}, .out = {{0, 0x89abcdef}}},
    {.name = "ldrsw_literal_backwards", .words = {0x98ffffe0}, .out = {{0, 0xfffffffffedcba98}}, .base = CODE_BASE + 4,
     .mem_in = {{CODE_BASE, 0xfedcba98, 4}}},
    {.name = "ldr_q_literal", .words = {0x9c000082, PSEUDO_HALT, 0, 0, 0x1, 0x2, 0x3, 0x4},
     .vout = {{2, 0x0000000200000001, 0x0000000400000003}}},
    {.name = "prfm_literal_does_nothing", .words = {0xd8000040}, .pc_out = CODE_BASE + 4},
    {.name = "prfm_does_nothing", .words = {0xf9800000}, .in = {{0, 0xdead0000}}, .pc_out = CODE_BASE + 4},
    {.name = "prfum_unimplemented", .words = {0xf8801000}, .in = {{0, DATA}}, .expect_stop = stopped(SIG_ABRT)},
    {.name = "ldtr_unimplemented", .words = {0xf8400820}, .in = {{1, DATA}}, .expect_stop = stopped(SIG_ABRT)},
    {.name = "ldadd_unimplemented", .words = {0xf8200041}, .in = {{2, DATA}}, .expect_stop = stopped(SIG_ABRT)},
    // A fault in simulated memory.
    {.name = "store_to_unmapped_address", .words = {0xb9000020}, .in = {{1, 0x9000000}},  // str w0, [x1]
     .expect_stop = stopped(SIG_SEGV)},
    {.name = "pair_fault_after_first_element_no_writeback", .words = {0xa9810440},  // stp x0, x1, [x2, #16]!
     .in = {{0, 0x77}, {2, 0x7fffff0 - 8}}, .out = {{2, 0x7fffff0 - 8}}, .expect_stop = stopped(SIG_SEGV),
     .mem_out = {{0x7fffff8, 0x77}}},
};

// The lambda turns a row's name into the last part of the test's name. GoogleTest accepts only
// letters, digits and underscores there and refuses duplicates within a suite, so a new row needs
// a name of its own in that form.
INSTANTIATE_TEST_SUITE_P(cases, load_store, testing::ValuesIn(LOAD_STORE_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// The fault text and the program counter both give 0 here, not the CODE_BASE the store was loaded
// at. Code that reads the PC after a memory fault therefore cannot find the faulting instruction
// from it.
TEST(memory_fault, reports_instruction_address_zero_and_leaves_pc_there) {
  simulated_cpu sim;
  // A fatal assertion, unlike the EXPECT lines below: it leaves the test at once, so nothing
  // further touches a simulator that did not come up.
  ASSERT_TRUE(sim.ok());
  // 0x9000000 is past the default memory, whose last byte is 0x7ffffff, so the four byte store
  // through x1 has nowhere to go.
  sim.set_x(1, 0x9000000);
  sim.load_code(CODE_BASE, {0xb9000020});  // str w0, [x1]
  std::string err;
  EXPECT_EQ(sim.run_capturing_stderr(err), stopped(SIG_SEGV));
  EXPECT_EQ(err, "core: 4 byte write to unmapped address 0x9000000 at 0x0\n");
  EXPECT_EQ(sim.pc(), 0u);
}

// Shows the two layouts side by side. The eight byte store prints its value with no padding, while
// the four byte load pads to eight columns, so 1234 gets four extra blanks. Both instructions use
// the same address, which means the load reads back the low word of what the store has just
// written.
TEST(memory_trace, store_and_load_lines) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.set_x(0, 0x1234);
  sim.set_x(1, DATA);
  sim.load_code(CODE_BASE, {0xf9000020, 0xb9400022});  // str x0, [x1]; ldr w2, [x1]
  // Turned on after the registers and the code are in place, so that what gets traced is the run
  // and not the preparation.
  sim.trace(TRACE_MEMORY_IDX);
  std::string err;
  EXPECT_EQ(sim.run_capturing_stderr(err), stopped(SIG_TRAP));
  EXPECT_EQ(err, "memory:   write of 1234 (8 bytes) to 20000\nmemory:   read of     1234 (4 bytes) from 20000\n");
}

// The memory trace's lines, made by hand, as the formats "read of %llx (%d bytes) from %llx" (eight bytes),
// "read of %8x (%d bytes) from %llx" (fewer) and "write of %llx (%d bytes) to %llx" print them: values of one
// to sixteen digits, blank-padded to eight for the short reads, sign-extended loads, every size.
struct traced_access {
  const char *name;
  // Loads in the table target register 2 and stores take register 0, so the base address in X1
  // survives the access.
  std::uint32_t word;       // the access, of X1's address, with X0 the value stored
  std::uint64_t x0, bytes;  // the value stored, and the bytes at the address before
  // All 64 bits of `bytes` are written here before the run, even for a one byte access, so the
  // address must leave eight mapped bytes above it. The highest one used, 0x7fffff0, ends at
  // 0x7fffff7.
  std::uint64_t address;
  // The whole expected error output, newline included, not just a part to search for.
  const char *line;
};

// Reads below eight bytes go through a 32-bit field: ldrsh of 0x8001 is sign-extended to ffff8001
// and fills the eight columns, while ldrb of 0xab gets six blanks. Eight byte reads and every
// write print without padding or leading zeros, so 0x0123456789abcdef comes out as fifteen digits
// and a stored halfword 7 as a single one.
const traced_access TRACED_ACCESSES[] = {
    {"ldrb", 0x39400022, 0, 0xab, DATA, "memory:   read of       ab (1 bytes) from 20000\n"},
    {"ldrsh", 0x79c00022, 0, 0x8001, DATA + 2, "memory:   read of ffff8001 (2 bytes) from 20002\n"},
    {"ldr_w_zero", 0xb9400022, 0, 0, DATA + 4, "memory:   read of        0 (4 bytes) from 20004\n"},
    {"ldr_w", 0xb9400022, 0, 0x89abcdef, 0x7fffff0, "memory:   read of 89abcdef (4 bytes) from 7fffff0\n"},
    {"ldr_x", 0xf9400022, 0, 0x0123456789abcdef, DATA, "memory:   read of 123456789abcdef (8 bytes) from 20000\n"},
    {"ldr_x_zero", 0xf9400022, 0, 0, DATA, "memory:   read of 0 (8 bytes) from 20000\n"},
    {"ldr_x_nine_digits", 0xf9400022, 0, 0x100000000, DATA, "memory:   read of 100000000 (8 bytes) from 20000\n"},
    {"strb", 0x39000020, 0xff, 0, DATA, "memory:   write of ff (1 bytes) to 20000\n"},
    {"strh", 0x79000020, 0x7, 0, DATA + 8, "memory:   write of 7 (2 bytes) to 20008\n"},
    {"str_w", 0xb9000020, 0xffffffff, 0, DATA, "memory:   write of ffffffff (4 bytes) to 20000\n"},
    {"str_x", 0xf9000020, ~std::uint64_t{0}, 0, DATA, "memory:   write of ffffffffffffffff (8 bytes) to 20000\n"},
};

class memory_trace_lines : public testing::TestWithParam<traced_access> {};

// One instruction must give exactly one line. The comparison covers all of the captured output, so
// a second line, for instance from fetching the instruction, would fail it.
TEST_P(memory_trace_lines, print_as_the_formats_do) {
  const traced_access &a = GetParam();
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  // Also done for the store rows, with 0, so that memory is in a known state whichever direction
  // the access takes.
  sim.write_u64(a.address, a.bytes);
  sim.set_x(0, a.x0);
  sim.set_x(1, a.address);
  sim.load_code(CODE_BASE, {a.word});
  sim.trace(TRACE_MEMORY_IDX);
  std::string err;
  EXPECT_EQ(sim.run_capturing_stderr(err), stopped(SIG_TRAP));
  EXPECT_EQ(err, a.line);
}

// Row names become test names here as well, so they have to be unique within this table, but may
// repeat names from the load and store table because the suite differs.
INSTANTIATE_TEST_SUITE_P(accesses, memory_trace_lines, testing::ValuesIn(TRACED_ACCESSES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(extend_register, every_extend_type) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  // The top bit is set at each width that can be extracted: byte 0x80, halfword 0x8080, word
  // 0x80008080 and the full doubleword. A sign extension taken for a zero extension therefore
  // gives a different result wherever the two can differ.
  sim.set_x(3, 0x8000000080008080);
  // The index is the extend type: 0 to 3 zero-extend a byte, halfword, word and doubleword, 4 to 7
  // sign-extend the same widths. Entries 3 and 7 agree because a full doubleword has nothing left
  // to extend.
  const std::uint64_t expected64[8] = {0x80, 0x8080, 0x80008080, 0x8000000080008080,
                                       0xffffffffffffff80, 0xffffffffffff8080, 0xffffffff80008080, 0x8000000080008080};
  // With a 32-bit result only the byte and halfword types still show their signedness. Types 2, 3,
  // 6 and 7 all deliver the low word 0x80008080.
  const std::uint32_t expected32[8] = {0x80, 0x8080, 0x80008080, 0x80008080, 0xffffff80, 0xffff8080, 0x80008080,
                                       0x80008080};
  // Streaming the type into the expectation names the failing one, since all eight share these two
  // lines.
  for (unsigned type = 0; type < 8; ++type) {
    EXPECT_EQ(aarch64_extend_register_64(sim.cpu(), 3, type), expected64[type]) << type;
    EXPECT_EQ(aarch64_extend_register_32(sim.cpu(), 3, type), expected32[type]) << type;
  }
  EXPECT_EQ(aarch64_extend_register_64(sim.cpu(), 31, 3), 0u);  // register 31 is the zero register
}

}  // namespace
}  // namespace aarch64_test
