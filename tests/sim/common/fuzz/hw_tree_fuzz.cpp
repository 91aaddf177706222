// libFuzzer target over the device tree's text: each input is a device file's lines, applied in turn from where
// the line before ended, then the tree is finished, printed and deleted. Errors that the lines cause halt a run
// that the target marks as in progress, so that they end the input instead of the process.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "sim/common/hw-tree.h"
#include "sim/common/sim-engine.h"
#include "sim/common/sim-hw.h"
#include "sim/common/sim-module.h"
#include "sim/common/sim-options.h"
#include "sim/common/sim-utils.h"

namespace {

void discard_printf(host_interface *, const char *, std::va_list) {}
void discard_print(void *, const char *, ...) {}
int discard_write(host_interface *, const char *, int length) { return length; }

// An error that reaches the host's fatal slot is an internal one: a finding.
[[noreturn]] void abort_on_fatal(host_interface *, const char *, ...) { __builtin_trap(); }

host_interface *quiet_host() {
  static host_interface host = [] {
    host_interface h = default_host_interface;
    h.console_vprintf = discard_printf;
    h.error_vprintf = discard_printf;
    h.write_console = discard_write;
    h.write_error_console = discard_write;
    h.fatal_error = abort_on_fatal;
    h.initialize(&h);
    return h;
  }();
  return &host;
}

sim_cia pc_fetch(processor_state *cpu) { return cpu->arch.pc; }
void pc_store(processor_state *cpu, sim_cia pc) { cpu->arch.pc = pc; }

// A simulator with its modules and a processor that runs nothing; no memory, so that only devices are mapped.
simulator_state *open_simulator() {
  static char name[] = "zulsim", endian[] = "-E", little[] = "little";
  char *argv[] = {name, endian, little, nullptr};
  simulator_state *sd = sim_state_create(OPEN_KIND_STANDALONE, quiet_host(), 0);
  alignment_mode = NONSTRICT_ALIGNMENT;
  if (!sim_processors_create(sd, 1) || !sim_setup_before_options(sd, argv[0]) || !sim_parse_command_line(sd, argv) ||
      !sim_examine_program(sd, nullptr, nullptr) || !sim_settle_configuration(sd) || !sim_setup_after_options(sd))
    __builtin_trap();
  sd->cpu->pc_fetch = pc_fetch;
  sd->cpu->pc_store = pc_store;
  return sd;
}

void apply_lines(device_node *root, std::string_view text) {
  device_node *current = root;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string line(text.substr(0, end));
    current = hw_tree_apply_line(current, "%s", line.c_str());
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  hw_tree_finish_all(root);
  hw_tree_dump(root, discard_print, nullptr);
}

}  // namespace

// The entries a processor model provides; nothing here runs the processor.
simulator_state *sim_open_instance(sim_open_kind, host_interface *, kov_file *, char *const *) { return nullptr; }
int sim_prepare_run(simulator_state *, kov_file *, char *const *, char *const *) { return 1; }
void sim_run_processors(simulator_state *, int, int, int) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  // The flash reads the host file that its lines name and sizes its contents from them: it is tested on its own.
  if (text.find("cfi") != std::string_view::npos || text.find('\0') != std::string_view::npos) return 0;
  simulator_state *sd = open_simulator();
  sim_run_jump jump{1};
  sd->engine.jmpbuf = &jump;
  try {
    apply_lines(sd->hw->tree, text);
  } catch (const sim_engine_unwind &) {
  }
  sd->engine.jmpbuf = nullptr;
  sim_close_instance(sd, 0);
  return 0;
}
