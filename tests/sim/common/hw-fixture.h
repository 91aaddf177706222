// A simulator with a device tree for the device tests: applying lines, printing the tree, and catching the
// fatal errors of devices as the halts they are during a run.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

#include "sim/common/hw-tree.h"
#include "sim/common/sim-core.h"
#include "sim/common/sim-engine.h"
#include "sim/common/sim-hw.h"
#include "tests/sim/common/test-model.h"

class HwTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_framework_globals(); }
  void TearDown() override { close_sim(sd); }

  // Opens a little-endian simulator with the extra command-line words.
  void open(const std::vector<std::string> &extra = {}) {
    std::vector<std::string> words = {"zulsim", "-E", "little"};
    words.insert(words.end(), extra.begin(), extra.end());
    sd = open_sim(words);
    ASSERT_NE(sd, nullptr) << captured_err;
    cpu = sd->cpu;
  }
  device_node *root() const { return sd->hw->tree; }

  device_node *apply(const std::string &line) { return hw_tree_apply_line(root(), "%s", line.c_str()); }
  void apply_all(const std::vector<std::string> &lines) {
    for (const std::string &line : lines) apply(line);
  }

  // The tree as hw_tree_dump prints it.
  std::string dump() const {
    std::string text;
    hw_tree_dump(root(), append_to, &text);
    return text;
  }

  // Runs `body` as if a run were in progress, so that a fatal device error halts the run instead of ending the
  // process; answers what the error console received.
  std::string fatal_text(const std::function<void()> &body) {
    captured_err.clear();
    sim_run_jump jump{1};
    sd->engine.jmpbuf = &jump;
    try {
      body();
    } catch (const sim_engine_unwind &) {
    }
    sd->engine.jmpbuf = nullptr;
    return captured_err;
  }

  // Runs `body` as one instruction of the fake processor; answers the stop reason and signal.
  std::pair<stop_reason, int> run(const std::function<void()> &body) {
    fake_step = [&](simulator_state *s, processor_state *c) {
      body();
      sim_halt(s, c, nullptr, static_cast<sim_address>(c->arch.pc), SIM_EXITED, 0);
    };
    return run_sim(sd);
  }

  // Byte-range access without a processor, as the loader and DMA make it.
  std::vector<std::uint8_t> read_bytes(sim_address address, unsigned count) {
    std::vector<std::uint8_t> bytes(count);
    bytes.resize(sim_core_read_bytes(sd, nullptr, READ_MAP, bytes.data(), address, count));
    return bytes;
  }
  unsigned write_bytes(sim_address address, const std::vector<std::uint8_t> &bytes) {
    return sim_core_write_bytes(sd, nullptr, WRITE_MAP, bytes.data(), address, static_cast<std::uint32_t>(bytes.size()));
  }

  static void append_to(void *text, const char *fmt, ...) {
    char buf[2048];
    std::va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    *static_cast<std::string *>(text) += buf;
  }

  simulator_state *sd = nullptr;
  processor_state *cpu = nullptr;
};
