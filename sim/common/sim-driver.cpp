// The zulsim command: opens a simulator for the named program, loads and runs it, and exits with its status.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "kov/kov.h"
#include "sim/common/host-interface.h"
#include "sim/common/sim-base.h"
#include "sim/common/sim-engine.h"
#include "sim/common/sim-hload.h"
#include "sim/common/sim-module.h"
#include "sim/common/sim-utils.h"
#include "support/paths.h"
#include "support/signals.h"

extern char **environ;

namespace {

// The driver's own name, for its messages and the usage text.
const char *driver_base_name = "zulsim";
// The open simulator; the interrupt handler needs it.
simulator_state *driver_simulator = nullptr;
// The program file stays open until the process ends, after the simulator is closed.
kov_file *driver_program_file = nullptr;

// A driver whose name ends in "step" (and is longer than that) runs the program one step at a time.
bool selects_single_step(std::string_view base_name) { return base_name.size() > 4 && base_name.ends_with("step"); }

[[noreturn]] void usage_exit() {
  std::fprintf(stderr, "Usage: %s [options] program [program args]\n", driver_base_name);
  std::fprintf(stderr, "Run `%s --help' for full list of options.\n", driver_base_name);
  std::exit(1);
}

// The Ctrl-C handler while the program runs: the stop request only queues an event through the signal-safe
// hold buffer, and the run stops after the current instruction.
void driver_interrupt_handler(int /*signal*/) { sim_request_stop(driver_simulator); }

// Installs the interrupt handler for the lifetime of the run and restores the previous one afterwards.
class interrupt_guard {
 public:
  interrupt_guard() {
    struct sigaction action {};
    action.sa_handler = driver_interrupt_handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_);
  }
  ~interrupt_guard() { sigaction(SIGINT, &previous_, nullptr); }
  interrupt_guard(const interrupt_guard &) = delete;
  interrupt_guard &operator=(const interrupt_guard &) = delete;

 private:
  struct sigaction previous_ {};
};

// Opens the simulator over the whole command line; the open parses the options and examines the program.
simulator_state *open_simulator(char **argv) {
  default_host_interface.initialize(&default_host_interface);
  simulator_state *sd = sim_open_instance(OPEN_KIND_STANDALONE, &default_host_interface, nullptr, argv);
  if (sd == nullptr) std::exit(1);  // the open has reported why
  if (STATE_MAGIC(sd) != SIM_MAGIC_NUMBER) {
    std::fputs("Internal error - bad magic number in simulator struct\n", stderr);
    std::abort();
  }
  if (default_host_interface.target_byte_order == BYTE_ORDER_UNKNOWN) {
    default_host_interface.target_byte_order = target_byte_order;
  }
  return sd;
}

// The program file: the one the open stored, else the named file opened and checked here.
kov_file *program_file(simulator_state *sd, const char *prog_name) {
  if (STATE_PROG_KOV(sd) != nullptr) return STATE_PROG_KOV(sd);
  kov_file *file = kov_open_for_reading(prog_name, nullptr);
  if (file == nullptr) {
    std::fprintf(stderr, "%s: can't open \"%s\": %s\n", driver_base_name, prog_name, kov_error_text(kov_last_error()));
    std::exit(1);
  }
  if (!kov_recognize_format(file, KOV_FORMAT_OBJECT)) {
    std::fprintf(stderr, "%s: \"%s\" is not an object file: %s\n", driver_base_name, prog_name,
                 kov_error_text(kov_last_error()));
    std::exit(1);
  }
  return file;
}

void load_and_prepare(simulator_state *sd, char **prog_argv) {
  kov_file *file = program_file(sd, prog_argv[0]);
  if (sd->verbose) std::printf("%s %s\n", driver_base_name, prog_argv[0]);
  if (sim_load_program(sd, prog_argv[0], file, 0) == 0) std::exit(1);
  driver_program_file = STATE_PROG_KOV(sd);
  sim_prepare_run(sd, STATE_PROG_KOV(sd), prog_argv, environ);
  if (sim_sysroot[0] != '\0' && chdir(sim_sysroot) != 0) {
    std::fprintf(stderr, "%s: can't change directory to \"%s\"\n", driver_base_name, sim_sysroot);
    std::exit(1);
  }
}

struct run_outcome {
  stop_reason reason;
  int sigrc;
};

// One resume; the caller holds the interrupt handler for the whole run, so that a run of many resumes (every
// single step is one) does not swap the signal action twice per resume.
run_outcome resume(simulator_state *sd, int step, int siggnal) {
  sim_run_until_halt(sd, step, siggnal);
  run_outcome outcome{};
  sim_get_stop_reason(sd, &outcome.reason, &outcome.sigrc);
  return outcome;
}

// Free run: resumes again only after a stop that is not Ctrl-C in the operating environment, passing the
// stop signal on to the program.
run_outcome run_free(simulator_state *sd) {
  int interrupt = sim_signal_to_host(sd, SIMSIG_INT);
  run_outcome outcome{SIM_RUNNING, 0};
  do {
    outcome = resume(sd, 0, outcome.sigrc);
  } while (outcome.reason == SIM_STOPPED && outcome.sigrc != interrupt && sd->environment == OPERATING_ENVIRONMENT);
  return outcome;
}

// Single step: each resume is cut short by the engine's step event; Ctrl-C always ends the loop.
run_outcome run_single_step(simulator_state *sd) {
  int interrupt = sim_signal_to_host(sd, SIMSIG_INT);
  int trap = sim_signal_to_host(sd, SIMSIG_TRAP);
  for (;;) {
    run_outcome outcome = resume(sd, 1, 0);
    if (outcome.reason == SIM_STOPPED && outcome.sigrc == interrupt) return outcome;
    bool again = (outcome.reason == SIM_SIGNALLED && outcome.sigrc == trap) ||
                 (outcome.reason == SIM_STOPPED && sd->environment == OPERATING_ENVIRONMENT);
    if (!again) return outcome;
  }
}

// The process exit status for the last stop, with its message on standard error.
int exit_status(run_outcome outcome) {
  switch (outcome.reason) {
    case SIM_EXITED:
      return outcome.sigrc;
    case SIM_STOPPED:
    case SIM_SIGNALLED:
      if (outcome.sigrc == 0) return 0;
      std::fflush(stdout);  // the program's output comes before the message
      std::fprintf(stderr, "program stopped with signal %d (%s).\n", outcome.sigrc, zul::strsignal(outcome.sigrc));
      return outcome.sigrc;
    default:
      std::fflush(stdout);
      std::fprintf(stderr, "program in undefined state (%d:%d)\n", static_cast<int>(outcome.reason), outcome.sigrc);
      return outcome.sigrc;
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 0 && argv[0] != nullptr) driver_base_name = path_base_name(argv[0]);
  bool single_step = selects_single_step(driver_base_name);

  simulator_state *sd = open_simulator(argv);
  driver_simulator = sd;
  char **prog_argv = sd->prog_argv;
  if (prog_argv == nullptr || prog_argv[0] == nullptr) usage_exit();
  load_and_prepare(sd, prog_argv);

  run_outcome outcome;
  {
    interrupt_guard guard;  // Ctrl-C stops the run, whichever resume it falls in
    outcome = single_step ? run_single_step(sd) : run_free(sd);
  }

  if (sd->verbose) sim_print_info(sd, 0);
  sim_close_instance(sd, 0);
  driver_simulator = nullptr;
  return exit_status(outcome);
}
