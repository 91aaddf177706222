// The register file's accessors: register 31, 32-bit writes, flags, FPSR masking, vector views, their traces and the debugger hooks.
#include <unistd.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "tests/sim/aarch64/cpu-fixture.h"

namespace aarch64_test {
namespace {

// Runs `body` with the register trace on and answers what it printed.
template <typename Body>
std::string register_trace_of(simulated_cpu &sim, Body body) {
  // The trace stays on after this function returns. A caller that goes on to prepare another case
  // clears the flag itself, or its own set-up writes are traced too. `body` receives the
  // processor, so a plain function such as aarch64_save_lr can be passed as well as a lambda.
  sim.trace(TRACE_REGISTER_IDX);
  testing::internal::CaptureStderr();
  body(sim.cpu());
  return testing::internal::GetCapturedStderr();
}

TEST(general_registers, register_31_is_sp_only_with_the_flag) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  processor_state *cpu = sim.cpu();
  aarch64_gpr_write(cpu, 31, AARCH64_R31_IS_SP, 0x4000);
  EXPECT_EQ(aarch64_gpr_read_u64(cpu, 31, AARCH64_R31_IS_SP), 0x4000u);
  EXPECT_EQ(aarch64_gpr_read_u64(cpu, 31, AARCH64_R31_IS_ZR), 0u);
  // A write to 31 in its zero register reading is dropped, but not silently: it leaves this line
  // in the trace. The two reads below confirm that neither reading of the register was disturbed,
  // above all that the stack pointer still holds 0x4000.
  const std::string trace =
      register_trace_of(sim, [](processor_state *c) { aarch64_gpr_write(c, 31, AARCH64_R31_IS_ZR, 0x99); });
  EXPECT_EQ(trace, "reg:      GR[31] NOT CHANGED!\n");
  EXPECT_EQ(aarch64_gpr_read_u64(cpu, 31, AARCH64_R31_IS_SP), 0x4000u);
  EXPECT_EQ(aarch64_gpr_read_u64(cpu, 31, AARCH64_R31_IS_ZR), 0u);
}

// A line as its printf format prints it, after the register trace's start.
std::string printed(const char *format, auto... values) {
  // The values pass through C varargs, where nothing converts them to what the format expects.
  // Callers therefore cast 64-bit values to unsigned long long to match %llx. A line longer than
  // the buffer would be cut by snprintf.
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return std::string("reg:      ") + text + "\n";
}

// The register trace's lines made by hand print as their formats do: every register number (one and two digits,
// SP), values of one to sixteen digits, blank-padded to the field, the 32-bit writes, the flags staying and
// changing, the next PC, the link and FPSR and FPCR.
TEST(register_trace, lines_print_as_their_formats) {
  // Chosen for their printed widths: one and two digits, a full 32-bit value, the first one past
  // 32 bits, and sixteen digits.
  constexpr std::uint64_t VALUES[] = {0, 1, 0xf, 0x10, 0x89abcdef, 0xffffffff, 0x100000000, 0x123456789abcdef0,
                                      ~std::uint64_t{0}};
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  for (unsigned reg : {0u, 5u, 9u, 10u, 30u, 31u}) {
    for (std::uint64_t from : VALUES) {
      // None of the new values can equal the old one: the two constants are not in VALUES and the
      // third flips a bit of `from`. The 64-bit write must therefore print a line in every round.
      for (std::uint64_t to : {std::uint64_t{0x2}, std::uint64_t{0x7fffffffffffffff}, from ^ 0x80}) {
        aarch64_gpr_write(sim.cpu(), reg, AARCH64_R31_IS_SP, from);
        EXPECT_EQ(register_trace_of(sim, [&](processor_state *c) { aarch64_gpr_write(c, reg, AARCH64_R31_IS_SP, to); }),
                  printed("GR[%2d] changes from %16llx to %16llx", reg, static_cast<unsigned long long>(from),
                          static_cast<unsigned long long>(to)));
        aarch64_gpr_write(sim.cpu(), reg, AARCH64_R31_IS_SP, from);
        // The 32-bit write compares and prints low halves only. With `from` all ones and `to`
        // 0x7fffffffffffffff both halves are 0xffffffff, so no line is expected even though the
        // write clears the upper half of the register.
        const auto to32 = static_cast<std::uint32_t>(to), from32 = static_cast<std::uint32_t>(from);
        EXPECT_EQ(register_trace_of(sim, [&](processor_state *c) { aarch64_gpr_write_u32(c, reg, AARCH64_R31_IS_SP, to32); }),
                  from32 == to32 ? std::string() : printed("GR[%2d] changes from %8x to %8x", reg, from32, to32));
        // Switches off what register_trace_of left on, so the preparing write of the next round is
        // not traced.
        sim.cpu()->trace.trace_flags[TRACE_REGISTER_IDX] = 0;
      }
    }
  }
  for (std::uint64_t from : VALUES) {
    aarch64_next_pc_write(sim.cpu(), from);
    EXPECT_EQ(register_trace_of(sim, [&](processor_state *c) { aarch64_next_pc_write(c, 0x1000); }),
              printed("NextPC changes from %16llx to %16llx", static_cast<unsigned long long>(from), 0x1000ull));
    sim.cpu()->trace.trace_flags[TRACE_REGISTER_IDX] = 0;
    // Saving the link copies the next PC into LR. Setting LR to `from ^ 1` beforehand makes that
    // copy a change each time, since an equal value would print nothing.
    aarch64_gpr_write(sim.cpu(), AARCH64_LR_REGNUM, AARCH64_R31_IS_SP, from ^ 1);
    aarch64_next_pc_write(sim.cpu(), from);
    EXPECT_EQ(register_trace_of(sim, aarch64_save_lr),
              printed("LR    changes from %16llx to %16llx", static_cast<unsigned long long>(from ^ 1),
                      static_cast<unsigned long long>(from)));
    sim.cpu()->trace.trace_flags[TRACE_REGISTER_IDX] = 0;
    const auto from32 = static_cast<std::uint32_t>(from);
    aarch64_fpcr_write(sim.cpu(), from32);
    EXPECT_EQ(register_trace_of(sim, [&](processor_state *c) { aarch64_fpcr_write(c, from32 ^ 0x400000); }),
              printed("FPCR changes from %x to %x", from32, from32 ^ 0x400000));
    sim.cpu()->trace.trace_flags[TRACE_REGISTER_IDX] = 0;
    // FPSR keeps only the bits of 0x9f. Masking the old value and flipping 0x10, which lies inside
    // the mask, makes the expected numbers the ones really stored; a bit outside it would be
    // printed here but lost in the register.
    aarch64_fpsr_write(sim.cpu(), from32 & 0x9f);
    EXPECT_EQ(register_trace_of(sim, [&](processor_state *c) { aarch64_fpsr_write(c, (from32 & 0x9f) ^ 0x10); }),
              printed("FPSR changes from %x to %x", from32 & 0x9f, (from32 & 0x9f) ^ 0x10));
    sim.cpu()->trace.trace_flags[TRACE_REGISTER_IDX] = 0;
  }
  // Covers all sixteen flag combinations, each written once unchanged and once with Z and V
  // flipped (5 is binary 0101). The two writers differ on an equal value: aarch64_nzcv_write
  // prints a "stays" line, while the masked write prints nothing.
  for (std::uint32_t from = 0; from < 16; ++from) {
    for (std::uint32_t to : {from, from ^ 5}) {
      aarch64_nzcv_write(sim.cpu(), from);
      EXPECT_EQ(register_trace_of(sim, [&](processor_state *c) { aarch64_nzcv_write(c, to); }),
                from == to ? printed("CPSR stays at %s", aarch64_nzcv_text(to))
                           : printed("CPSR changes from %s to %s", aarch64_nzcv_text(from), aarch64_nzcv_text(to)));
      sim.cpu()->trace.trace_flags[TRACE_REGISTER_IDX] = 0;
      aarch64_nzcv_write(sim.cpu(), from);
      EXPECT_EQ(register_trace_of(sim, [&](processor_state *c) { aarch64_nzcv_write_masked(c, 0xf, to); }),
                from == to ? std::string()
                           : printed("CPSR changes from %s to %s", aarch64_nzcv_text(from), aarch64_nzcv_text(to)));
      sim.cpu()->trace.trace_flags[TRACE_REGISTER_IDX] = 0;
    }
  }
}

// The decode trace's line names the class handler's source line.
TEST(decode_trace, line_names_a_source_line) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.load_code(CODE_BASE, {0x91000400});  // add x0, x0, #1
  sim.trace(TRACE_DECODE_IDX);
  std::string err;
  EXPECT_EQ(sim.run_capturing_stderr(err), stopped(SIG_TRAP));
  // The number depends on where the handler stands in its source, so the pattern accepts any that
  // does not begin with 0.
  EXPECT_TRUE(testing::internal::RE::FullMatch(err, "decode:   emulated at line [1-9][0-9]*\n")) << err;
}

TEST(general_registers, narrow_reads_extend) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  processor_state *cpu = sim.cpu();
  // Each narrow part has its top bit set: 0x83, 0x8283 and 0x80818283. The signed reads must
  // therefore come out negative and the unsigned ones positive, and the upper half 0x12345678 must
  // not leak into any of them.
  aarch64_gpr_write(cpu, 4, AARCH64_R31_IS_ZR, 0x1234567880818283);
  EXPECT_EQ(aarch64_gpr_read_u32(cpu, 4, AARCH64_R31_IS_ZR), 0x80818283u);
  EXPECT_EQ(aarch64_gpr_read_s32(cpu, 4, AARCH64_R31_IS_ZR), static_cast<std::int32_t>(0x80818283));
  EXPECT_EQ(aarch64_gpr_read_u16(cpu, 4, AARCH64_R31_IS_ZR), 0x8283u);
  EXPECT_EQ(aarch64_gpr_read_s16(cpu, 4, AARCH64_R31_IS_ZR), static_cast<std::int16_t>(0x8283));
  EXPECT_EQ(aarch64_gpr_read_u8(cpu, 4, AARCH64_R31_IS_ZR), 0x83u);
  EXPECT_EQ(aarch64_gpr_read_s8(cpu, 4, AARCH64_R31_IS_ZR), static_cast<std::int8_t>(0x83));
}

TEST(general_registers, thirty_two_bit_write_clears_the_upper_half) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  // The upper half starts as ones so that its clearing can be seen. The trace still says "from 0",
  // because the 32-bit write reports only the low half of the old value.
  aarch64_gpr_write(sim.cpu(), 5, AARCH64_R31_IS_ZR, 0xffffffff00000000);
  const std::string trace =
      register_trace_of(sim, [](processor_state *c) { aarch64_gpr_write_u32(c, 5, AARCH64_R31_IS_ZR, 0x80000000); });
  EXPECT_EQ(sim.x(5), 0x80000000u);
  EXPECT_EQ(trace, "reg:      GR[ 5] changes from        0 to 80000000\n");
}

TEST(general_registers, equal_value_prints_no_trace) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  aarch64_gpr_write(sim.cpu(), 7, AARCH64_R31_IS_ZR, 3);
  // The two vector writes store zero into registers nothing has written yet, so they count as
  // unchanged only because a fresh simulator starts with them at zero.
  const std::string trace = register_trace_of(sim, [](processor_state *c) {
    aarch64_gpr_write(c, 7, AARCH64_R31_IS_ZR, 3);
    aarch64_fp_write_double(c, 1, 0.0);
    aarch64_vec_write_u32(c, 2, 3, 0);
  });
  EXPECT_EQ(trace, "");
}

TEST(flags, nzcv_write_reports_unchanged_value_and_text) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  aarch64_nzcv_write(sim.cpu(), 15);
  const std::string trace = register_trace_of(sim, [](processor_state *c) {
    aarch64_nzcv_write(c, 15);
    // 0x15 & 0xf is 5, that is Z (4) and V (1). N is 8 and C is 2, which is why 10 reads "N-C-"
    // below.
    aarch64_nzcv_write(c, 0x15);  // only the low four bits are kept
  });
  EXPECT_EQ(trace, "reg:      CPSR stays at NZCV\nreg:      CPSR changes from NZCV to -Z-V\n");
  EXPECT_EQ(sim.nzcv(), 5u);
  EXPECT_STREQ(aarch64_nzcv_text(0), "----");
  EXPECT_STREQ(aarch64_nzcv_text(10), "N-C-");
}

TEST(flags, fpsr_keeps_only_mask_9f) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  aarch64_fpsr_write(sim.cpu(), 0xffffffff);
  EXPECT_EQ(aarch64_fpsr_read(sim.cpu()), 0x9fu);
  // The mask comes before the value. A full mask replaces the whole register, so the 0x9f from the
  // first write drops to 1 instead of being combined with it.
  aarch64_fpsr_write_masked(sim.cpu(), 0xffffffff, 0x1);
  EXPECT_EQ(aarch64_fpsr_read(sim.cpu()), 0x1u);
}

// Writing through the scalar accessor leaves the rest of the vector register alone, whereas the
// load instructions in the load and store cases clear it. A handler that needs the upper bytes
// zero cannot count on this accessor to do it.
TEST(vector_registers, float_write_keeps_bytes_4_to_15) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  const std::uint64_t ones[2] = {~0ull, ~0ull};
  aarch64_fp_write_128(sim.cpu(), 0, ones);
  aarch64_fp_write_float(sim.cpu(), 0, 1.0f);
  std::uint64_t q[2];
  aarch64_fp_read_128(sim.cpu(), 0, q);
  EXPECT_EQ(q[0], 0xffffffff3f800000u);
  EXPECT_EQ(q[1], ~0ull);
}

// 0.0 and -0.0 compare equal as numbers. The scalar write also notices the changed sign and prints
// a line, while the element write takes the value as unchanged and prints none.
TEST(vector_registers, sign_change_traces_only_in_scalar_view) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  aarch64_fp_write_double(sim.cpu(), 3, -0.0);
  aarch64_vec_write_double(sim.cpu(), 4, 0, -0.0);
  const std::string trace = register_trace_of(sim, [](processor_state *c) {
    aarch64_fp_write_double(c, 3, 0.0);
    aarch64_vec_write_double(c, 4, 0, 0.0);
  });
  EXPECT_EQ(trace, "reg:      FR[3].d changes from -0.000000 to 0.000000 [hex: 0]\n");
}

TEST(vector_registers, half_view_is_the_upper_half_of_a_single) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  const std::uint64_t ones[2] = {~0ull, ~0ull};
  aarch64_fp_write_128(sim.cpu(), 6, ones);
  // The half view holds the upper 16 bits of a single, not the IEEE half format. 1.5f is
  // 0x3fc00000, so 0x3fc0 lands in bytes 0 and 1, bytes 2 and 3 become zero and the ones from byte
  // 4 upwards stay. The value reads back exactly because the 16 bits dropped from it were zero.
  aarch64_fp_write_half(sim.cpu(), 6, 1.5f);  // 0x3fc00000
  EXPECT_EQ(aarch64_vec_read_u64(sim.cpu(), 6, 0), 0xffffffff00003fc0u);
  EXPECT_EQ(aarch64_fp_read_half(sim.cpu(), 6), 1.5f);
}

TEST(vector_registers, lanes_overlay_little_endian) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  processor_state *cpu = sim.cpu();
  // Doubleword 1 covers bytes 8 to 15 with the lowest byte first. Byte 8 is therefore 0x08,
  // halfword 7 (bytes 14 and 15) is 0x0102 and word 2 (bytes 8 to 11) is 0x05060708. Byte 15 is
  // the topmost one, so writing -1 there turns the leading 01 into ff.
  aarch64_vec_write_u64(cpu, 9, 1, 0x0102030405060708);
  EXPECT_EQ(aarch64_vec_read_u8(cpu, 9, 8), 0x08u);
  EXPECT_EQ(aarch64_vec_read_u16(cpu, 9, 7), 0x0102u);
  EXPECT_EQ(aarch64_vec_read_u32(cpu, 9, 2), 0x05060708u);
  aarch64_vec_write_s8(cpu, 9, 15, -1);
  EXPECT_EQ(aarch64_vec_read_s64(cpu, 9, 1), static_cast<std::int64_t>(0xff02030405060708));
  aarch64_vec_write_float(cpu, 9, 0, 2.5f);
  EXPECT_EQ(aarch64_vec_read_float(cpu, 9, 0), 2.5f);
  EXPECT_EQ(aarch64_vec_read_u32(cpu, 9, 1), 0u);
}

TEST(vector_registers, signed_element_trace_is_sign_extended) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  // The old value is padded to a field of four, but -2 is widened to 32 bits before printing and
  // overruns that field as fffffffe.
  const std::string trace = register_trace_of(sim, [](processor_state *c) { aarch64_vec_write_s16(c, 2, 1, -2); });
  EXPECT_EQ(trace, "reg:      VR[ 2].H [1] changes from    0 to fffffffe\n");
}

// An element write of the type T, taking its value as 64 bits.
template <typename T, void (*WRITE)(processor_state *, unsigned, unsigned, T)>
void write_as(processor_state *cpu, unsigned reg, unsigned e, std::uint64_t value) {
  // The cast keeps the low bits that fit T, so 0x89abcdef01234567 reaches a byte element as 0x67.
  // With the accessor as a template argument, writers of different element types share one
  // signature and fit into one table.
  WRITE(cpu, reg, e, static_cast<T>(value));
}

// The element lines made by hand reach a trace file as their formats print them, between lines printf makes:
// every element of the 64-bit and 32-bit views, signed and unsigned, of registers with one and two digits,
// values of every width, unchanged writes printing nothing.
TEST(vector_registers, element_lines_in_a_trace_file_print_as_their_formats) {
  struct form {
    char letter;
    int width;  // digits of the field, 0 for the forms printed by printf with "%x"
    unsigned elements;
    void (*write)(processor_state *, unsigned, unsigned, std::uint64_t);
  };
  // A row's letter, field width and element count must agree with its writer, because the expected
  // line is built from them and not from the type.
  const form FORMS[] = {
      {'v', 16, 2, write_as<std::uint64_t, aarch64_vec_write_u64>},
      {'V', 16, 2, write_as<std::int64_t, aarch64_vec_write_s64>},
      {'w', 8, 4, write_as<std::uint32_t, aarch64_vec_write_u32>},
      {'W', 8, 4, write_as<std::int32_t, aarch64_vec_write_s32>},
      {'b', 0, 16, write_as<std::uint8_t, aarch64_vec_write_u8>},
  };
  // Most neighbouring values differ in the full view but may agree once cut to a byte, so the loop
  // decides from the masked bits whether a line is due.
  constexpr std::uint64_t VALUES[] = {0, ~std::uint64_t{0}, std::uint64_t{1} << 63, 0x80000000, 0x7f, 0xf,
                                      0x0123456789abcdef, 0xfedcba9876543210, 0x89abcdef01234567, 0x1000};
  // The process id keeps test processes that run at the same time from sharing a file.
  const std::string path =
      ::testing::TempDir() + "registers_element_lines_" + std::to_string(getpid()) + ".txt";
  std::string expected;
  {
    // Lives in an inner block so that the simulator is destroyed before the trace file is read
    // back further down.
    simulated_cpu sim({"--trace-file", path.c_str()});
    ASSERT_TRUE(sim.ok());
    sim.trace(TRACE_REGISTER_IDX);
    char line[128];
    for (const form &f : FORMS) {
      // Limits old and new value to the bits the element holds: 64, 32 or 8. Signed forms share
      // it, since the lines show raw bits and not a sign.
      const std::uint64_t mask = f.width == 16 ? ~std::uint64_t{0} : f.width == 8 ? 0xffffffff : 0xff;
      for (unsigned reg : {0u, 7u, 10u, 31u}) {
        // Byte views are sampled at elements 0, 5, 10 and 15, which gives one and two digit
        // element numbers; views with at most four elements are covered in full.
        for (unsigned e = 0; e < f.elements; e += f.elements > 4 ? 5 : 1) {
          for (std::uint64_t value : VALUES) {
            // The second round repeats the same write, which must add no line to the file.
            for (int again = 0; again < 2; ++again) {
              // The old value is read back from the register instead of being remembered, because
              // elements of the different views overlap and an earlier form may have left anything
              // there.
              const std::uint64_t old = f.width == 16 ? aarch64_vec_read_u64(sim.cpu(), reg, e)
                                        : f.width == 8  ? aarch64_vec_read_u32(sim.cpu(), reg, e)
                                                        : aarch64_vec_read_u8(sim.cpu(), reg, e);
              f.write(sim.cpu(), reg, e, value);
              if ((old & mask) == (value & mask)) continue;
              const auto o = static_cast<unsigned long long>(old & mask);
              const auto n = static_cast<unsigned long long>(value & mask);
              // Width 0 selects plain %llx; otherwise %*llx takes the field width from the
              // arguments, once for each value.
              if (f.width == 0)
                std::snprintf(line, sizeof line, "reg:      VR[%2u].%c [%u] changes from %llx to %llx\n", reg, f.letter,
                              e, o, n);
              else
                std::snprintf(line, sizeof line, "reg:      VR[%2u].%c [%u] changes from %*llx to %*llx\n", reg,
                              f.letter, e, f.width, o, f.width, n);
              expected += line;
            }
          }
        }
      }
    }
  }
  std::ifstream in(path, std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::remove(path.c_str());
  EXPECT_EQ(written, expected);
}

// The scalar floating-point lines, made by hand but for the values left to printf, print as their formats do:
// single and double writes of registers with one and two digits, values of every size and sign, halves of a
// millionth, and the infinities, NaNs and huge values printf prints.
TEST(vector_registers, scalar_lines_in_a_trace_file_print_as_their_formats) {
  // 0.0078125 lies exactly between two values of six decimals, so it shows how a tie is rounded.
  // The expected text comes from snprintf itself, which means the trace must round as the C
  // library does.
  const double VALUES[] = {0.0,    -0.0,    1.5,      -2.25,    0.0078125, 1e-7, -3.0000005, 123456789.125,
                           1e300,  -1e19,   9.2e18,   1.0 / 3, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()};
  const std::string path = ::testing::TempDir() + "registers_scalar_lines_" + std::to_string(getpid()) + ".txt";
  std::string expected;
  {
    simulated_cpu sim({"--trace-file", path.c_str()});
    ASSERT_TRUE(sim.ok());
    sim.trace(TRACE_REGISTER_IDX);
    // %f writes large numbers out in full: 1e300 takes 301 digits before the point, and a line
    // holds two values.
    char line[800];
    for (unsigned reg : {2u, 17u}) {
      for (double value : VALUES) {
        // Read anew in each round, because the float write at the end of the previous one replaced
        // the low four bytes of this double.
        const double old_double = aarch64_fp_read_double(sim.cpu(), reg);
        aarch64_fp_write_double(sim.cpu(), reg, value);
        // Spells out when a line is due. A NaN is unordered with everything and so counts as a
        // change; the sign test catches 0.0 becoming -0.0, which compare equal.
        if (std::isunordered(old_double, value) || old_double != value ||
            std::signbit(old_double) != std::signbit(value)) {
          std::snprintf(line, sizeof line, "reg:      FR[%u].d changes from %f to %f [hex: %llx]\n", reg, old_double,
                        value, static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
          expected += line;
        }
        // The old single is the low half of the double just written, not the previous single.
        // After writing 1.5, whose low word is zero, the line says from 0.000000 to 1.500000.
        const float old_float = aarch64_fp_read_float(sim.cpu(), reg), single = static_cast<float>(value);
        aarch64_fp_write_float(sim.cpu(), reg, single);
        if (std::isunordered(old_float, single) || old_float != single ||
            std::signbit(old_float) != std::signbit(single)) {
          std::snprintf(line, sizeof line, "reg:      FR[%u].s changes from %f to %f [hex: %x]\n", reg,
                        static_cast<double>(old_float), static_cast<double>(single), std::bit_cast<std::uint32_t>(single));
          expected += line;
        }
      }
    }
  }
  std::ifstream in(path, std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::remove(path.c_str());
  EXPECT_EQ(written, expected);
}

// No instruction handler passes a bad element, so the accessor is called as if from inside a run.
TEST(vector_registers, bad_element_number_halts_with_bus_error) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  bool halted = false;
  sim_run_jump marker{1};
  // While this pointer is set, the halt leaves the accessor by throwing sim_engine_unwind, which
  // the catch below turns into a flag.
  sim.sd()->engine.jmpbuf = &marker;
  try {
    // Byte elements run from 0 to 15, so 16 is the first bad one.
    aarch64_vec_write_u8(sim.cpu(), 0, 16, 1);
  } catch (const sim_engine_unwind &unwind) {
    halted = unwind.code == 1;
  }
  // `marker` is a local, so the engine must not keep its address once the test ends.
  sim.sd()->engine.jmpbuf = nullptr;
  stop s{SIM_RUNNING, 0};
  sim_get_stop_reason(sim.sd(), &s.reason, &s.signal);
  EXPECT_TRUE(halted);
  EXPECT_EQ(s, stopped(SIG_BUS));
}

// As the debugger numbers them, 31 is the last general register, 32 and 33 are the first two
// floating-point registers, 64 is the PC and 65 the flags. A successful call returns the length; a
// refused store returns -1, but a refused fetch returns 0.
TEST(debugger_hooks, register_numbering) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  processor_state *cpu = sim.cpu();
  // Registers travel as little-endian bytes, so 00 10 is 0x1000. The store to 31 reaches the stack
  // pointer.
  unsigned char buf[8] = {0x00, 0x10, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(cpu->reg_store(cpu, 31, buf, 8), 8);
  EXPECT_EQ(sim.x(31), 0x1000u);
  EXPECT_EQ(cpu->reg_fetch(cpu, 31, buf, 8), 8);
  EXPECT_EQ(buf[0] | buf[1], 0);  // the fetch of 31 is the zero register

  // Floating-point registers are converted by value and not copied bit for bit: the integer 3 is
  // stored as 3.0 and fetched as 3 again, so a fraction cannot pass through these hooks.
  const unsigned char three[8] = {3, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(cpu->reg_store(cpu, 32, three, 8), 8);
  EXPECT_EQ(aarch64_fp_read_double(cpu, 0), 3.0);
  EXPECT_EQ(cpu->reg_fetch(cpu, 32, buf, 8), 8);
  EXPECT_EQ(buf[0], 3);

  aarch64_fp_write_double(cpu, 1, -1e300);  // out of range for an unsigned integer: saturates at 0
  EXPECT_EQ(cpu->reg_fetch(cpu, 33, buf, 8), 8);
  EXPECT_EQ(buf[0], 0);

  const unsigned char pc[8] = {0x00, 0x20, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(cpu->reg_store(cpu, 64, pc, 8), 8);
  EXPECT_EQ(sim.pc(), 0x2000u);

  const unsigned char flags[4] = {0x6, 0, 0, 0};
  EXPECT_EQ(cpu->reg_store(cpu, 65, flags, 4), 4);
  EXPECT_EQ(sim.nzcv(), 6u);
  // The flags are exactly four bytes long; a length of eight is refused in both directions, as is
  // the unknown number 67.
  EXPECT_EQ(cpu->reg_store(cpu, 65, flags, 8), -1);
  EXPECT_EQ(cpu->reg_fetch(cpu, 65, buf, 8), 0);
  EXPECT_EQ(cpu->reg_store(cpu, 67, flags, 4), -1);
  EXPECT_EQ(cpu->reg_fetch(cpu, 67, buf, 4), 0);
  EXPECT_EQ(cpu->pc_fetch(cpu), 0x2000u);
  // Only the low 32 bits are kept, so 0x100003000 becomes 0x3000.
  cpu->pc_store(cpu, 0x100003000);  // instruction addresses are 32 bits wide
  EXPECT_EQ(sim.pc(), 0x3000u);
}

}  // namespace
}  // namespace aarch64_test
