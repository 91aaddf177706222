// Trace output by hand and in bulk: the hexadecimal formatters against printf, and trace files written through
// their large buffer, long lines and a trace file named twice.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "sim/common/sim-options.h"
#include "sim/common/sim-trace.h"
#include "sim/common/sim-utils.h"
#include "tests/sim/common/hex-field-values.h"
#include "tests/sim/common/test-model.h"

namespace {

std::string hex(std::uint64_t value, int min_digits) {
  char out[16];
  return std::string(out, trace_format_hex(out, value, min_digits));
}

TEST(trace_format_hex, prints_what_printf_prints) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t value = random() >> (random() % 64);
    for (int digits : {1, 8, 16}) {
      char expected[32];
      std::snprintf(expected, sizeof expected, "%0*llx", digits, static_cast<unsigned long long>(value));
      ASSERT_EQ(hex(value, digits), expected) << value;
    }
  }
  EXPECT_EQ(hex(0, 1), "0");
  EXPECT_EQ(hex(0x10000, 1), "10000");
  EXPECT_EQ(hex(0xd503201f, 8), "d503201f");
  EXPECT_EQ(hex(0x1f, 8), "0000001f");
}

// The register trace's fixed-width fields, "%16llx" and "%8x", made two at a time and (where the host has no
// vectors) one at a time, as printf prints them, for values whose digits take every form and random ones;
// each value is paired with another, so that one field's blanks are made beside the other's digits.
TEST(trace_format_hex_fields, print_what_printf_prints) {
  std::vector<std::uint64_t> values = hex_field_values();
  std::mt19937_64 random(11);
  for (int i = 0; i < 4000; ++i) values.push_back(random() >> (random() % 64));
  auto printed = [](const char *format, auto value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return std::string(text);
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::uint64_t a = values[i], b = values[(i * 7 + 3) % values.size()];
    const auto a32 = static_cast<std::uint32_t>(a), b32 = static_cast<std::uint32_t>(b);
    char fields[2][16];
    trace_format_hex16_pair(fields[0], a, fields[1], b);
    ASSERT_EQ(std::string(fields[0], 16), printed("%16llx", static_cast<unsigned long long>(a))) << a << ", " << b;
    ASSERT_EQ(std::string(fields[1], 16), printed("%16llx", static_cast<unsigned long long>(b))) << a << ", " << b;
    trace_format_hex8_pair(fields[0], a32, fields[1], b32);
    ASSERT_EQ(std::string(fields[0], 8), printed("%8x", a32)) << a32 << ", " << b32;
    ASSERT_EQ(std::string(fields[1], 8), printed("%8x", b32)) << a32 << ", " << b32;
    ASSERT_EQ(std::string(fields[0], trace_format_hex16_field(fields[0], a)),
              printed("%16llx", static_cast<unsigned long long>(a)));
    ASSERT_EQ(std::string(fields[0], trace_format_hex8_field(fields[0], a32)), printed("%8x", a32));
  }
}

// Doubles as "%f" prints them, made by hand: random patterns of every exponent the hand-made digits take and
// of all, the halves of a millionth that round to even (odd multiples of 1/128), values that round up into
// the whole part, zeros and the smallest values of both signs; and the values left to printf.
TEST(trace_format_double_f, prints_what_printf_prints) {
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.0000005, 0.0000004999999, 0.9999995, 1.9999996,
                                std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::min(),
                                9223372036854774784.0, -9223372036854774784.0, 4503599627370495.5};
  for (int odd = 1; odd < 4096; odd += 2) {
    values.push_back(odd / 128.0);
    values.push_back(-odd / 128.0 - 1024);
  }
  std::mt19937_64 random(5);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t exponent = 1023 - 80 + random() % 150;
    values.push_back(std::bit_cast<double>((random() & 0x800fffffffffffffull) | exponent << 52));
    values.push_back(std::bit_cast<double>(random()));
  }
  for (double value : values) {
    char expected[400], out[32];
    std::snprintf(expected, sizeof expected, "%f", value);
    char *end = trace_format_double_f(out, value);
    if (end == nullptr) {
      ASSERT_TRUE(!std::isfinite(value) || std::fabs(value) >= 9223372036854775808.0) << expected;
      continue;
    }
    ASSERT_EQ(std::string(out, static_cast<std::size_t>(end - out)), expected) << std::hexfloat << value;
  }
  EXPECT_EQ(trace_format_double_f(nullptr, std::numeric_limits<double>::infinity()), nullptr);
  EXPECT_EQ(trace_format_double_f(nullptr, std::numeric_limits<double>::quiet_NaN()), nullptr);
}

std::string file_text(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class trace_file : public ::testing::Test {
 protected:
  void SetUp() override { reset_framework_globals(); }
  void TearDown() override {
    if (sd != nullptr) close_sim(sd);
    std::remove(first.c_str());
    std::remove(second.c_str());
  }
  // CTest runs the tests of this suite side by side, and other build trees may run them at the same time in the
  // same temporary directory: each test of each process has files of its own.
  static std::string temporary(const char *which) {
    return ::testing::TempDir() + "trace_output_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + which + ".txt";
  }
  simulator_state *sd = nullptr;
  const std::string first = temporary("first");
  const std::string second = temporary("second");
};

// Many lines, and lines longer than one formatting buffer, reach the file whole and in order.
TEST_F(trace_file, takes_every_line_in_order) {
  sd = open_sim({"zulsim", "-E", "little", "--trace-file", first.c_str()});
  ASSERT_NE(sd, nullptr);
  std::string expected;
  const std::string long_text(3000, 'y');
  for (int i = 0; i < 30000; ++i) {
    if (i % 1000 == 7) {
      sim_trace_line(sd, sd->cpu, TRACE_MEMORY_IDX, "%s %d", long_text.c_str(), i);
      expected += "memory:   " + long_text + " " + std::to_string(i) + "\n";
    } else {
      sim_trace_text_line(sd, sd->cpu, TRACE_INSN_IDX, " pc = 1", 7);
      expected += "insn:      pc = 1\n";
    }
  }
  close_sim(sd);
  sd = nullptr;
  EXPECT_EQ(file_text(first), expected);
  EXPECT_EQ(captured_err, "");
}

// A trace file named again takes the lines from then on; the first one keeps what it was given.
TEST_F(trace_file, named_twice_closes_the_first_whole) {
  sd = open_sim({"zulsim", "-E", "little", "--trace-file", first.c_str()});
  ASSERT_NE(sd, nullptr);
  sim_trace_line(sd, sd->cpu, TRACE_REGISTER_IDX, "GR[%2d] changes", 1);
  sim_run_command(sd, ("trace-file " + second).c_str());
  sim_trace_line(sd, sd->cpu, TRACE_REGISTER_IDX, "GR[%2d] changes", 2);
  close_sim(sd);
  sd = nullptr;
  EXPECT_EQ(file_text(first), "reg:      GR[ 1] changes\n");
  EXPECT_EQ(file_text(second), "reg:      GR[ 2] changes\n");
}

}  // namespace
