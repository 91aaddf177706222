// Run engine: resume until halt, halts and restarts, stop reasons and signal translations.
#pragma once

#include <cstdarg>

#include "sim/common/sim-base.h"

// What sim_halt and sim_restart throw back into sim_run_until_halt: code 1
// ends the run, code 2 re-enters the run routine. Deliberately not derived
// from std::exception so that no handler for ordinary errors catches it.
struct sim_engine_unwind {
  int code;
};

// The marker of a running resume; engine_state::jmpbuf points at one while
// the run routine is active.
struct sim_run_jump {
  int active;
};

int engine_module_install(simulator_state *sd);
int engine_init_hook(simulator_state *sd);

// Resume the program until it halts.
void sim_run_until_halt(simulator_state *sd, int step, int siggnal);

[[noreturn]] void sim_halt(simulator_state *sd, processor_state *last_cpu, processor_state *next_cpu,
                           sim_address cia, stop_reason reason, int sigrc);
// A halt from an event handler: when the processor model's run routine takes halts on request, the stop is
// recorded as sim_halt records it and the handler returns; the event queue then stops processing and the run
// routine returns. Otherwise it is sim_halt.
void sim_halt_on_request(simulator_state *sd, processor_state *last_cpu, processor_state *next_cpu,
                         sim_address cia, stop_reason reason, int sigrc);
inline bool sim_halt_requested(const simulator_state *sd) { return sd->engine.halt_requested != 0; }

[[noreturn]] void sim_restart(simulator_state *sd, processor_state *last_cpu, processor_state *next_cpu,
                              sim_address cia);

[[noreturn]] void engine_abort_run_va(simulator_state *sd, processor_state *cpu, sim_address cia, const char *fmt,
                                      std::va_list ap);
[[noreturn]] void engine_abort_run(simulator_state *sd, processor_state *cpu, sim_address cia, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));

void engine_run_state_get(simulator_state *sd, stop_reason *reason, int *sigrc);
void engine_run_state_set(simulator_state *sd, stop_reason reason, int sigrc);
int sim_engine_last_processor_index(simulator_state *sd);
int sim_engine_next_processor_index(simulator_state *sd);
int sim_engine_processor_count(simulator_state *sd);
inline bool sim_engine_running(const simulator_state *sd) { return sd->engine.jmpbuf != nullptr; }

// The report the driver reads after a run (sim-reason).
void sim_get_stop_reason(simulator_state *sd, stop_reason *reason, int *sigrc);
int sim_signal_to_host(simulator_state *sd, int sig);
int sim_signal_to_debugger_signal(simulator_state *sd, int sig);

// Stop requests (sim-stop); sim_request_stop is safe in a signal handler.
int sim_request_stop(simulator_state *sd);
void sim_stop_event_handler(simulator_state *sd, void *data);
void step_event_handler(simulator_state *sd, void *data);

// Entries the processor model provides, called by the framework by name.
simulator_state *sim_open_instance(sim_open_kind kind, host_interface *callback, kov_file *kov, char *const *argv);
int sim_prepare_run(simulator_state *sd, kov_file *kov, char *const *argv, char *const *env);
void sim_run_processors(simulator_state *sd, int next_cpu_nr, int nr_cpus, int siggnal);
