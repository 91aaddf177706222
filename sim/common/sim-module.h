// Modules: installers, the five hook lists and the setup steps around option parsing.
#pragma once

#include "sim/common/sim-base.h"

int sim_setup_before_options(simulator_state *sd, const char *argv0);
int sim_setup_after_options(simulator_state *sd);

int sim_modules_install(simulator_state *sd);
int sim_modules_install_list(simulator_state *sd, const module_install_fn *list, int count);
int sim_modules_init(simulator_state *sd);
int sim_modules_resume(simulator_state *sd);
int sim_modules_suspend(simulator_state *sd);
void sim_modules_info(simulator_state *sd, int verbose);
void sim_print_info(simulator_state *sd, int verbose);
void sim_modules_remove(simulator_state *sd);

void sim_module_add_init(simulator_state *sd, module_init_fn hook);
void sim_module_add_uninstall(simulator_state *sd, module_uninstall_fn hook);
void sim_module_add_resume(simulator_state *sd, module_resume_fn hook);
void sim_module_add_suspend(simulator_state *sd, module_suspend_fn hook);
void sim_module_add_info(simulator_state *sd, module_info_fn hook);

// The installers, in their fixed order.
extern const module_install_fn sim_always_modules[6];
extern const module_install_fn sim_second_modules[4];
