// A stand-in processor model: the fixed-name entries the framework calls, with a scripted run loop.
#include "tests/sim/common/test-model.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <cstdlib>

#include "sim/common/sim-engine.h"
#include "sim/common/sim-events.h"
#include "sim/common/sim-io.h"
#include "sim/common/sim-module.h"
#include "sim/common/sim-options.h"
#include "sim/common/sim-utils.h"
#include "support/strings.h"

// Plays the processor's part so that the framework can be driven without a real instruction set. A
// test opens a simulator with open_sim, which hands a command line to sim_open_instance, then puts
// a function in fake_step and calls run_sim; the loop in sim_run_processors calls that function
// for each instruction. Console and error output goes through replaced host entries into the
// captured strings. These strings, the step function and the host copy are globals shared by all
// simulators of the process, so a test calls reset_framework_globals before it opens one.
std::function<void(simulator_state *, processor_state *)> fake_step;
long fake_steps_run = 0;
std::string captured_out;
std::string captured_err;
int captured_err_writes = 0;

namespace {

// Formats into the stack buffer first and repeats into a heap string when the text did not fit.
// The first pass works on a copy of ap because vsnprintf uses up its argument list and the second
// pass needs it from the start. A formatting error appends nothing.
void append_vprintf(std::string &to, const char *fmt, std::va_list ap) {
  char buf[4096];
  std::va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
  va_end(copy);
  if (n < 0) return;
  // The count leaves out the final zero byte: 4095 characters fit, while 4096 were cut and need
  // the second pass.
  if (static_cast<std::size_t>(n) < sizeof buf) {
    to.append(buf, static_cast<std::size_t>(n));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  to.append(big.data(), static_cast<std::size_t>(n));
}

void cap_console_vprintf(host_interface *, const char *fmt, std::va_list ap) { append_vprintf(captured_out, fmt, ap); }
void cap_console_printf(host_interface *, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  append_vprintf(captured_out, fmt, ap);
  va_end(ap);
}
void cap_error_vprintf(host_interface *, const char *fmt, std::va_list ap) {
  ++captured_err_writes;
  append_vprintf(captured_err, fmt, ap);
}
int cap_write_console(host_interface *, const char *buf, int len) {
  captured_out.append(buf, static_cast<std::size_t>(len));
  return len;
}
// Adds to the same text as cap_error_vprintf but leaves captured_err_writes alone, which counts
// printer calls only.
int cap_write_error_console(host_interface *, const char *buf, int len) {
  captured_err.append(buf, static_cast<std::size_t>(len));
  return len;
}

host_interface capture_host;

// An unexpected fatal error: show what was captured, then end as the default does.
void cap_fatal_error(host_interface *, const char *fmt, ...) {
  // The captured text exists only in memory, so it has to reach the real stderr before the exit.
  std::fputs(captured_err.c_str(), stderr);
  std::va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputs("\n", stderr);
  std::exit(1);
}

sim_cia fake_pc_fetch(processor_state *cpu) { return cpu->arch.pc; }
void fake_pc_store(processor_state *cpu, sim_cia pc) {
  // Both fields are set because the run loop copies next_pc into pc after the step: with pc alone,
  // a store made during a step would be overwritten by pc + 4.
  cpu->arch.next_pc = pc;
  cpu->arch.pc = pc;
}

}  // namespace

host_interface *capturing_host() {
  // The copy comes first, since it would wipe out the replacements below; entries not replaced
  // keep their default.
  capture_host = default_host_interface;
  capture_host.console_vprintf = cap_console_vprintf;
  capture_host.console_printf = cap_console_printf;
  capture_host.error_vprintf = cap_error_vprintf;
  capture_host.write_console = cap_write_console;
  capture_host.write_error_console = cap_write_error_console;
  capture_host.fatal_error = cap_fatal_error;
  capture_host.initialize(&capture_host);
  return &capture_host;
}

void reset_framework_globals() {
  target_byte_order = BYTE_ORDER_UNKNOWN;
  alignment_mode = MIXED_ALIGNMENT;
  stdio_mode = STDIO_UNSET;
  captured_out.clear();
  captured_err.clear();
  fake_step = nullptr;
  fake_steps_run = 0;
  sim_io_poll_reset();
}

// The processor model's open, as the AArch64 model does it, without the
// AArch64 registers.
simulator_state *sim_open_instance(sim_open_kind kind, host_interface *callback, kov_file *kov, char *const *argv) {
  simulator_state *sd = sim_state_create(kind, callback, 0);
  alignment_mode = NONSTRICT_ALIGNMENT;
  // Undoes a partial open: modules, then processors, then the state that holds both. The null test
  // lets it serve failures that come before there are modules.
  auto fail = [sd]() -> simulator_state * {
    if (sd->modules != nullptr) sim_modules_remove(sd);
    sim_processors_free(sd);
    sim_state_destroy(sd);
    return nullptr;
  };
  if (!sim_processors_create(sd, 1) || !sim_setup_before_options(sd, argv[0]) || !sim_parse_command_line(sd, argv))
    return fail();
  const char *prog = sd->prog_argv != nullptr ? sd->prog_argv[0] : nullptr;
  if (!sim_examine_program(sd, prog, kov) || !sim_settle_configuration(sd) || !sim_setup_after_options(sd))
    return fail();
  processor_state *cpu = sd->cpu;
  cpu->pc_fetch = fake_pc_fetch;
  cpu->pc_store = fake_pc_store;
  sim_command_printf(sd, "memory-size 0x8000000");
  return sd;
}

int sim_prepare_run(simulator_state *, kov_file *, char *const *, char *const *) { return 1; }

void sim_run_processors(simulator_state *sd, int, int, int) {
  processor_state *cpu = sd->cpu;
  // Only an empty fake_step ends this loop from within; any other halt has to leave through a call
  // that does not return, and such a step is neither counted nor followed by the pc update.
  while (fake_step) {
    // The default successor is set before the step so that the step can replace it: from 0x1000
    // the next pc is 0x1004 unless the step stores a branch target.
    cpu->arch.next_pc = cpu->arch.pc + 4;
    fake_step(sd, cpu);
    ++fake_steps_run;
    cpu->arch.pc = cpu->arch.next_pc;
    if (sim_events_count_tick(sd)) sim_events_run_pending(sd);
  }
}

simulator_state *open_sim(std::initializer_list<const char *> words, host_interface *host) {
  std::vector<std::string> v;
  for (const char *w : words) v.emplace_back(w);
  return open_sim(v, host);
}

simulator_state *open_sim(const std::vector<std::string> &words, host_interface *host) {
  // The state borrows the driver's argv[0]; keep every command line alive.
  static std::deque<std::vector<std::string>> kept;
  // A deque does not move its elements when it grows at the end, so pointers into earlier command
  // lines stay valid for the life of the process.
  const std::vector<std::string> &line = kept.emplace_back(words);
  std::vector<char *> argv;
  for (const auto &w : line) argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);
  return sim_open_instance(OPEN_KIND_STANDALONE, host != nullptr ? host : capturing_host(), nullptr, argv.data());
}

void close_sim(simulator_state *sd) {
  if (sd != nullptr) sim_close_instance(sd, 0);
}

std::pair<stop_reason, int> run_sim(simulator_state *sd, int step) {
  sim_run_until_halt(sd, step, 0);
  stop_reason reason;
  int sig;
  sim_get_stop_reason(sd, &reason, &sig);
  return {reason, sig};
}
