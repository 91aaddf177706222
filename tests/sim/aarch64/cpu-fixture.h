// A simulator opened without a program, for running a few instruction words from a known register state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "sim/aarch64/aarch64-cpu.h"
#include "sim/aarch64/aarch64-decoded.h"
#include "sim/aarch64/aarch64-internal.h"
#include "sim/common/host-interface.h"
#include "sim/common/sim-base.h"
#include "sim/common/sim-engine.h"
#include "sim/common/sim-utils.h"

namespace aarch64_test {

// Where test code is placed, well away from the stack and the default heap.
inline constexpr std::uint64_t CODE_BASE = 0x10000;
// The simulator's pseudo halt: the run stops with the trap signal, the PC on it.
inline constexpr std::uint32_t PSEUDO_HALT = 0xE0000000u;

// Debugger numbering of the stop signals.
inline constexpr int SIG_INT = 2, SIG_ILL = 4, SIG_TRAP = 5, SIG_ABRT = 6, SIG_BUS = 10, SIG_SEGV = 11;

struct stop {
  stop_reason reason;
  int signal;  // exit status for an exit, debugger signal number for a stop
};

inline stop exited(int status) { return {SIM_EXITED, status}; }
inline stop stopped(int signal) { return {SIM_STOPPED, signal}; }

inline bool operator==(const stop &a, const stop &b) { return a.reason == b.reason && a.signal == b.signal; }
inline std::ostream &operator<<(std::ostream &os, const stop &s) {
  return os << (s.reason == SIM_EXITED ? "exited " : s.reason == SIM_STOPPED ? "stopped " : "reason ") << s.signal;
}

class simulated_cpu {
 public:
  explicit simulated_cpu(std::initializer_list<const char *> options = {}) {
    std::vector<char *> argv;
    for (const char *word : {"zulsim", "--endian", "little"}) argv.push_back(const_cast<char *>(word));
    for (const char *word : options) argv.push_back(const_cast<char *>(word));
    argv.push_back(nullptr);
    sd_ = sim_open_instance(OPEN_KIND_STANDALONE, &default_host_interface, nullptr, argv.data());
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
  simulator_state *sd() { return sd_; }
  processor_state *cpu() { return cpu_; }

  // Words in little-endian order at the address, then a pseudo halt.
  void load_code(std::uint64_t address, const std::vector<std::uint32_t> &words, bool halt_after = true) {
    std::vector<std::uint32_t> all = words;
    if (halt_after) all.push_back(PSEUDO_HALT);
    for (std::size_t i = 0; i < all.size(); ++i) write_u32(address + 4 * i, all[i]);
    set_pc(address);
  }

  void write_bytes(std::uint64_t address, const void *bytes, std::uint32_t length) {
    ASSERT_EQ(sim_write_memory(sd_, static_cast<sim_address>(address), bytes, length), length);
  }
  void write_value(std::uint64_t address, std::uint64_t value, unsigned size) {
    unsigned char b[8];
    for (unsigned i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(value >> (8 * i));
    write_bytes(address, b, size);
  }
  void write_u32(std::uint64_t address, std::uint32_t value) { write_value(address, value, 4); }
  void write_u64(std::uint64_t address, std::uint64_t value) { write_value(address, value, 8); }

  std::vector<unsigned char> read_bytes(std::uint64_t address, std::uint32_t length) {
    std::vector<unsigned char> bytes(length);
    EXPECT_EQ(sim_read_memory(sd_, static_cast<sim_address>(address), bytes.data(), length), length);
    return bytes;
  }
  std::uint64_t read_value(std::uint64_t address, unsigned size) {
    const auto b = read_bytes(address, size);
    std::uint64_t v = 0;
    for (int i = static_cast<int>(size) - 1; i >= 0; --i) v = (v << 8) | b[i];
    return v;
  }
  std::uint64_t read_u64(std::uint64_t address) { return read_value(address, 8); }
  std::uint32_t read_u32(std::uint64_t address) { return static_cast<std::uint32_t>(read_value(address, 4)); }

  void set_pc(std::uint64_t pc) {
    aarch64_next_pc_write(cpu_, pc);
    aarch64_pc_advance(cpu_);
  }
  std::uint64_t pc() { return aarch64_pc_read(cpu_); }
  // Register 31 is SP here.
  void set_x(unsigned reg, std::uint64_t value) { aarch64_gpr_write(cpu_, reg, AARCH64_R31_IS_SP, value); }
  std::uint64_t x(unsigned reg) { return aarch64_gpr_read_u64(cpu_, reg, AARCH64_R31_IS_SP); }
  void set_nzcv(std::uint32_t flags) { aarch64_nzcv_write(cpu_, flags); }
  std::uint32_t nzcv() { return aarch64_nzcv_read(cpu_); }

  // Enables one trace kind on the processor.
  void trace(int kind) {
    cpu_->trace.trace_flags[kind] = 1;
    cpu_->trace.trace_any_p = 1;
  }

  // Keeps every run to the word-by-word loop and the class handlers, for comparing the decoded loop with them.
  void keep_word_by_word() { cpu_->run_cache->word_by_word_only = true; }

  stop run() {
    sim_run_until_halt(sd_, 0, 0);
    stop s{SIM_RUNNING, 0};
    sim_get_stop_reason(sd_, &s.reason, &s.signal);
    std::fflush(stdout);
    return s;
  }

  // Runs and answers what the run printed on standard error.
  stop run_capturing_stderr(std::string &err) {
    testing::internal::CaptureStderr();
    const stop s = run();
    err = testing::internal::GetCapturedStderr();
    return s;
  }

 private:
  simulator_state *sd_ = nullptr;
  processor_state *cpu_ = nullptr;
};

// Two simulators, one kept to the word-by-word loop, for comparing the decoded loop with it; the reports of
// faults and unimplemented words are kept off the output.
struct two_loops {
  explicit two_loops(std::initializer_list<const char *> options = {}) : decoded(options), word_by_word(options) {
    word_by_word.keep_word_by_word();
    testing::internal::CaptureStderr();
  }
  ~two_loops() { testing::internal::GetCapturedStderr(); }
  simulated_cpu decoded, word_by_word;
};

// A register and its value; register 31 means SP.
struct reg {
  unsigned number;
  std::uint64_t value;
};

// A vector register's two 64-bit halves.
struct vreg {
  unsigned number;
  std::uint64_t low, high;
};

// Bytes of simulated memory, given as a little-endian value of `size` bytes.
struct mem {
  std::uint64_t address;
  std::uint64_t value;
  unsigned size = 8;
};

// One instruction-level case: words (followed by a pseudo halt), registers,
// flags and memory in; registers, flags, memory, the PC and the stop out.
struct insn_case {
  const char *name = "";
  std::vector<std::uint32_t> words = {};
  std::vector<reg> in = {};
  std::uint32_t nzcv_in = 0;
  std::vector<reg> out = {};
  int nzcv_out = -1;  // -1: flags not checked
  stop expect_stop = stopped(SIG_TRAP);
  std::uint64_t base = CODE_BASE;
  std::vector<mem> mem_in = {};
  std::vector<mem> mem_out = {};
  std::vector<vreg> vin = {};
  std::vector<vreg> vout = {};
  std::uint64_t pc_out = 0;  // 0: PC not checked
};

inline std::ostream &operator<<(std::ostream &os, const insn_case &c) { return os << c.name; }

inline void run_case(const insn_case &c) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  for (const reg &r : c.in) sim.set_x(r.number, r.value);
  for (const vreg &v : c.vin) {
    const std::uint64_t q[2] = {v.low, v.high};
    aarch64_fp_write_128(sim.cpu(), v.number, q);
  }
  for (const mem &m : c.mem_in) sim.write_value(m.address, m.value, m.size);
  sim.set_nzcv(c.nzcv_in);
  sim.load_code(c.base, c.words);
  std::string err;
  const stop s = sim.run_capturing_stderr(err);
  EXPECT_EQ(s, c.expect_stop) << c.name << " stderr: " << err;
  for (const reg &r : c.out) {
    EXPECT_EQ(sim.x(r.number), r.value) << c.name << ": register " << r.number << std::hex << " is 0x" << sim.x(r.number)
                                        << ", expected 0x" << r.value;
  }
  for (const vreg &v : c.vout) {
    std::uint64_t q[2];
    aarch64_fp_read_128(sim.cpu(), v.number, q);
    EXPECT_EQ(q[0], v.low) << c.name << ": low half of V" << v.number;
    EXPECT_EQ(q[1], v.high) << c.name << ": high half of V" << v.number;
  }
  for (const mem &m : c.mem_out) {
    EXPECT_EQ(sim.read_value(m.address, m.size), m.value) << c.name << std::hex << ": memory at 0x" << m.address;
  }
  if (c.pc_out != 0) {
    EXPECT_EQ(sim.pc(), c.pc_out) << c.name << ": PC";
  }
  if (c.nzcv_out >= 0) {
    EXPECT_EQ(sim.nzcv(), static_cast<std::uint32_t>(c.nzcv_out)) << c.name << ": NZCV";
  }
}

// Flag values for readable tables.
inline constexpr int N = 8, Z = 4, C = 2, V = 1;

}  // namespace aarch64_test
