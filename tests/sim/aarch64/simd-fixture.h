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

namespace fpsimd_test {

// Where the instruction words are placed, away from the stack and the default heap.
inline constexpr std::uint64_t CODE_BASE = 0x10000;
// The simulator's pseudo halt: the run stops with the trap signal.
inline constexpr std::uint32_t PSEUDO_HALT = 0xE0000000u;
// Debugger numbering of the stop signals.
inline constexpr int SIG_ILL = 4, SIG_TRAP = 5, SIG_ABRT = 6, SIG_SEGV = 11;

struct stop {
  stop_reason reason;
  int signal;
};

inline stop stopped(int signal) { return {SIM_STOPPED, signal}; }
inline bool operator==(const stop &a, const stop &b) { return a.reason == b.reason && a.signal == b.signal; }
inline std::ostream &operator<<(std::ostream &os, const stop &s) {
  return os << "reason " << static_cast<int>(s.reason) << " signal " << s.signal;
}

// A simulator opened without a program, the processor reset, ready to run a few words.
class simulated_cpu {
 public:
  simulated_cpu() {
    const char *words[] = {"zulsim", "--endian", "little", nullptr};
    sd_ = sim_open_instance(OPEN_KIND_STANDALONE, &default_host_interface, nullptr, const_cast<char **>(words));
    if (sd_ == nullptr) return;
    cpu_ = STATE_CPU(sd_, 0);
    testing::internal::CaptureStderr();  // the missing heap symbol is reported at reset
    sim_prepare_run(sd_, nullptr, sd_->prog_argv, nullptr);
    testing::internal::GetCapturedStderr();
  }
  ~simulated_cpu() {
    if (sd_ != nullptr) sim_close_instance(sd_, 0);
  }
  simulated_cpu(const simulated_cpu &) = delete;
  simulated_cpu &operator=(const simulated_cpu &) = delete;

  bool ok() const { return sd_ != nullptr; }
  processor_state *cpu() { return cpu_; }

  void write_bytes(std::uint64_t address, const void *bytes, std::uint32_t length) {
    ASSERT_EQ(sim_write_memory(sd_, static_cast<sim_address>(address), bytes, length), length);
  }
  std::vector<std::uint8_t> read_bytes(std::uint64_t address, std::uint32_t length) {
    std::vector<std::uint8_t> bytes(length);
    EXPECT_EQ(sim_read_memory(sd_, static_cast<sim_address>(address), bytes.data(), length), length);
    return bytes;
  }

  // The words, then a pseudo halt, at CODE_BASE; the PC on the first.
  void load_code(const std::vector<std::uint32_t> &words) {
    std::vector<std::uint32_t> all = words;
    all.push_back(PSEUDO_HALT);
    for (std::size_t i = 0; i < all.size(); ++i) {
      const std::uint32_t w = all[i];
      const std::uint8_t b[4] = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                                 static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24)};
      write_bytes(CODE_BASE + 4 * i, b, 4);
    }
    aarch64_next_pc_write(cpu_, CODE_BASE);
    aarch64_pc_advance(cpu_);
  }

  // Register 31 is SP here.
  void set_x(unsigned reg, std::uint64_t value) { aarch64_gpr_write(cpu_, reg, AARCH64_R31_IS_SP, value); }
  std::uint64_t x(unsigned reg) { return aarch64_gpr_read_u64(cpu_, reg, AARCH64_R31_IS_SP); }

  stop run(std::string &err) {
    testing::internal::CaptureStderr();
    sim_run_until_halt(sd_, 0, 0);
    stop s{SIM_RUNNING, 0};
    sim_get_stop_reason(sd_, &s.reason, &s.signal);
    std::fflush(stdout);
    err = testing::internal::GetCapturedStderr();
    return s;
  }

 private:
  simulator_state *sd_ = nullptr;
  processor_state *cpu_ = nullptr;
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
