// Run engine: halts and restarts back into the running resume, fatal run errors, processor indices.
#include "sim/common/sim-engine.h"

#include <cstdio>
#include <cstdlib>

#include "sim/common/sim-io.h"
#include "sim/common/sim-module.h"

int engine_init_hook(simulator_state *sd) {
  engine_state &e = sd->engine;
  e.jmpbuf = nullptr;
  e.last_cpu = nullptr;
  e.next_cpu = nullptr;
  e.stepper = nullptr;
  e.sigrc = 0;
  e.nr_cpus = 1;
  e.halt_requested = 0;
  return 1;
}

int engine_module_install(simulator_state *sd) {
  SIM_ASSERT_MAGIC(sd, "sim-engine");
  sim_module_add_init(sd, engine_init_hook);
  return 1;
}

namespace {

void record_halt(simulator_state *sd, processor_state *last_cpu, processor_state *next_cpu, sim_address cia,
                 stop_reason reason, int sigrc) {
  SIM_ASSERT_MAGIC(sd, "sim-engine");
  engine_state &e = sd->engine;
  if (e.jmpbuf == nullptr) sim_io_fatal(sd, "sim_halt - bad long jump");
  e.last_cpu = last_cpu;
  e.next_cpu = next_cpu;
  e.reason = reason;
  e.sigrc = sigrc;
  if (last_cpu != nullptr) last_cpu->pc_store(last_cpu, static_cast<sim_cia>(cia));
}

}  // namespace

void sim_halt(simulator_state *sd, processor_state *last_cpu, processor_state *next_cpu, sim_address cia,
              stop_reason reason, int sigrc) {
  record_halt(sd, last_cpu, next_cpu, cia, reason, sigrc);
  throw sim_engine_unwind{1};
}

void sim_halt_on_request(simulator_state *sd, processor_state *last_cpu, processor_state *next_cpu,
                         sim_address cia, stop_reason reason, int sigrc) {
  record_halt(sd, last_cpu, next_cpu, cia, reason, sigrc);
  if (!sd->engine.halts_on_request) throw sim_engine_unwind{1};
  sd->engine.halt_requested = 1;
}

void sim_restart(simulator_state *sd, processor_state *last_cpu, processor_state *next_cpu, sim_address cia) {
  SIM_ASSERT_MAGIC(sd, "sim-engine");
  engine_state &e = sd->engine;
  if (e.jmpbuf == nullptr) sim_io_fatal(sd, "sim_restart - bad long jump");
  e.last_cpu = last_cpu;
  e.next_cpu = next_cpu;
  if (last_cpu != nullptr) last_cpu->pc_store(last_cpu, static_cast<sim_cia>(cia));
  throw sim_engine_unwind{2};
}

void engine_abort_run_va(simulator_state *sd, processor_state *cpu, sim_address cia, const char *fmt,
                         std::va_list ap) {
  if (sd == nullptr) {
    std::vfprintf(stderr, fmt, ap);
    std::fputs("\nQuit\n", stderr);
    std::abort();
  }
  SIM_ASSERT_MAGIC(sd, "sim-engine");
  sim_io_error_vprintf(sd, fmt, ap);
  sim_io_error_printf(sd, "\n");
  if (sd->engine.jmpbuf != nullptr) sim_halt(sd, cpu, nullptr, cia, SIM_STOPPED, SIMSIG_ABRT);
  sim_io_fatal(sd, "Quit Simulator");
}

void engine_abort_run(simulator_state *sd, processor_state *cpu, sim_address cia, const char *fmt, ...) {
  if (sd != nullptr && STATE_MAGIC(sd) != SIM_MAGIC_NUMBER)
    sim_assert_fail(sd, "@sim-engine", __LINE__, "sd == NULL || STATE_MAGIC (sd) == SIM_MAGIC_NUMBER");
  std::va_list ap;
  va_start(ap, fmt);
  engine_abort_run_va(sd, cpu, cia, fmt, ap);
}

void engine_run_state_get(simulator_state *sd, stop_reason *reason, int *sigrc) {
  *reason = sd->engine.reason;
  *sigrc = sd->engine.sigrc;
}

void engine_run_state_set(simulator_state *sd, stop_reason reason, int sigrc) {
  sd->engine.reason = reason;
  sd->engine.sigrc = sigrc;
}

int sim_engine_last_processor_index(simulator_state *sd) {
  const engine_state &e = sd->engine;
  return e.last_cpu != nullptr ? e.last_cpu->index : e.nr_cpus;
}

int sim_engine_next_processor_index(simulator_state *sd) {
  const engine_state &e = sd->engine;
  if (e.next_cpu != nullptr) return e.next_cpu->index;
  if (e.last_cpu != nullptr) return e.last_cpu->index + 1;
  return 2;
}

int sim_engine_processor_count(simulator_state *sd) { return sd->engine.nr_cpus; }
