// Model and machine selection for processor models that offer several variants.
#pragma once

#include "sim/common/sim-base.h"

int model_module_install(simulator_state *sd);
int model_select_option(simulator_state *sd, processor_state *cpu, int opt, char *arg, int is_command);
void model_apply(simulator_state *sd, processor_state *cpu, const model_record *model);
const model_record *model_find_by_name(simulator_state *sd, const char *name);
const machine_record *machine_find_by_name(simulator_state *sd, const char *name);
const machine_record *machine_find_by_arch_name(simulator_state *sd, const char *arch_name);
