// Watchpoints on the PC, the wall clock and the cycle count, set and removed by options.
#pragma once

#include "sim/common/sim-base.h"

int watch_module_install(simulator_state *sd);
int watchpoint_init_hook(simulator_state *sd);
queued_event *watchpoint_schedule_event(simulator_state *sd, sim_watchpoint *point);
void watchpoint_event_fired(simulator_state *sd, void *point);
int watch_option_handler(simulator_state *sd, processor_state *cpu, int opt, char *arg, int is_command);
void watch_default_interrupt_handler(simulator_state *sd, void *interrupt_entry);
