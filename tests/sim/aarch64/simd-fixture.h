// Table cases for floating-point and Advanced SIMD instructions: vector, general and status registers in and out.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "sim/aarch64/aarch64-cpu.h"
#include "sim/aarch64/aarch64-internal.h"
#include "sim/common/host-interface.h"
#include "sim/common/sim-base.h"
#include "sim/common/sim-engine.h"
#include "sim/common/sim-utils.h"
#include "tests/sim/aarch64/cpu-fixture.h"

namespace fpsimd_test {

using aarch64_test::CODE_BASE;
using aarch64_test::PSEUDO_HALT;
using aarch64_test::SIG_ABRT;
using aarch64_test::SIG_ILL;
using aarch64_test::SIG_SEGV;
using aarch64_test::SIG_TRAP;
using aarch64_test::stop;
using aarch64_test::stopped;

// The processor fixture of the integer tests, with the words always at CODE_BASE and every run's standard
// error kept.
class simulated_cpu : public aarch64_test::simulated_cpu {
 public:
  // The words, then a pseudo halt, at CODE_BASE; the PC on the first.
  void load_code(const std::vector<std::uint32_t> &words) { aarch64_test::simulated_cpu::load_code(CODE_BASE, words); }
  stop run(std::string &err) { return run_capturing_stderr(err); }
};

// A vector register: number, low and high doubleword.
struct vreg {
  unsigned number;
  std::uint64_t lo, hi = 0;
};

struct xreg {
  unsigned number;
  std::uint64_t value;
};

struct bytes_at {
  std::uint64_t address;
  std::vector<std::uint8_t> bytes;
};

// One case: words (followed by a pseudo halt), state in, state and stop out.
struct fpsimd_case {
  const char *name;
  std::vector<std::uint32_t> words;
  std::vector<vreg> vin = {};
  std::vector<xreg> xin = {};
  std::vector<bytes_at> mem_in = {};
  std::vector<vreg> vout = {};
  std::vector<xreg> xout = {};
  std::vector<bytes_at> mem_out = {};
  std::uint32_t nzcv_in = 0;
  int nzcv_out = -1;  // -1: not checked
  std::uint32_t fpsr_in = 0;
  int fpsr_out = -1;  // -1: not checked
  std::uint32_t fpcr = 0;
  stop expect = stopped(SIG_TRAP);
};

// Bit patterns for readable tables.
inline std::uint64_t F(float f) { return std::bit_cast<std::uint32_t>(f); }
inline std::uint64_t D(double d) { return std::bit_cast<std::uint64_t>(d); }
// Two 32-bit lanes in one doubleword, element 0 first.
inline std::uint64_t W2(std::uint32_t e0, std::uint32_t e1) { return e0 | (static_cast<std::uint64_t>(e1) << 32); }
inline std::uint64_t F2(float e0, float e1) { return W2(std::bit_cast<std::uint32_t>(e0), std::bit_cast<std::uint32_t>(e1)); }
inline std::uint64_t H4(std::uint16_t e0, std::uint16_t e1, std::uint16_t e2, std::uint16_t e3) {
  return e0 | (static_cast<std::uint64_t>(e1) << 16) | (static_cast<std::uint64_t>(e2) << 32) | (static_cast<std::uint64_t>(e3) << 48);
}
// Eight bytes, element 0 first.
inline std::uint64_t B8(std::initializer_list<std::uint8_t> b) {
  std::uint64_t v = 0;
  unsigned i = 0;
  for (std::uint8_t x : b) v |= static_cast<std::uint64_t>(x) << (8 * i++);
  return v;
}

// The fill that marks bytes an instruction must not leave behind.
inline constexpr std::uint64_t JUNK = 0xdeadbeefcafef00dull;

inline void run_case(const fpsimd_case &c) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  for (const vreg &v : c.vin) {
    const std::uint64_t words[2] = {v.lo, v.hi};
    aarch64_fp_write_128(sim.cpu(), v.number, words);
  }
  for (const xreg &x : c.xin) sim.set_x(x.number, x.value);
  for (const bytes_at &m : c.mem_in) sim.write_bytes(m.address, m.bytes.data(), static_cast<std::uint32_t>(m.bytes.size()));
  aarch64_nzcv_write(sim.cpu(), c.nzcv_in);
  aarch64_fpsr_write(sim.cpu(), c.fpsr_in);
  aarch64_fpcr_write(sim.cpu(), c.fpcr);
  sim.load_code(c.words);
  std::string err;
  const stop s = sim.run(err);
  EXPECT_EQ(s, c.expect) << c.name << " stderr: " << err;
  for (const vreg &v : c.vout) {
    std::uint64_t got[2];
    aarch64_fp_read_128(sim.cpu(), v.number, got);
    EXPECT_EQ(got[0], v.lo) << c.name << ": V" << v.number << " low" << std::hex << " is 0x" << got[0] << ", expected 0x" << v.lo;
    EXPECT_EQ(got[1], v.hi) << c.name << ": V" << v.number << " high" << std::hex << " is 0x" << got[1] << ", expected 0x" << v.hi;
  }
  for (const xreg &x : c.xout)
    EXPECT_EQ(sim.x(x.number), x.value) << c.name << ": X" << x.number << std::hex << " is 0x" << sim.x(x.number)
                                        << ", expected 0x" << x.value;
  if (c.nzcv_out >= 0) {
    EXPECT_EQ(aarch64_nzcv_read(sim.cpu()), static_cast<std::uint32_t>(c.nzcv_out)) << c.name << ": NZCV";
  }
  if (c.fpsr_out >= 0) {
    EXPECT_EQ(aarch64_fpsr_read(sim.cpu()), static_cast<std::uint32_t>(c.fpsr_out)) << c.name << ": FPSR";
  }
  for (const bytes_at &m : c.mem_out)
    EXPECT_EQ(sim.read_bytes(m.address, static_cast<std::uint32_t>(m.bytes.size())), m.bytes) << c.name << ": memory";
}

inline void run_cases(const std::vector<fpsimd_case> &cases) {
  for (const auto &c : cases) run_case(c);
}

}  // namespace fpsimd_test
