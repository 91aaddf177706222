// Modules: the fixed installer order, the five hook lists and the setup around option parsing.
#include "sim/common/sim-module.h"

#include <cstdlib>

#include "sim/common/sim-core.h"
#include "sim/common/sim-engine.h"
#include "sim/common/sim-events.h"
#include "sim/common/sim-hw.h"
#include "sim/common/sim-io.h"
#include "sim/common/sim-memopt.h"
#include "sim/common/sim-model.h"
#include "sim/common/sim-options.h"
#include "sim/common/sim-trace.h"
#include "sim/common/sim-utils.h"
#include "sim/common/sim-watch.h"
#include "support/alloc.h"
#include "support/paths.h"

#define MODULE_ASSERT(sd, cond) SIM_ASSERT_NAMED(sd, "sim-module", cond)
#define MODULE_ASSERT_MAGIC(sd) \
  ((STATE_MAGIC(sd) == SIM_MAGIC_NUMBER) ? (void)0 \
                                         : sim_assert_fail(sd, "@sim-module", __LINE__, "STATE_MAGIC (sd) == SIM_MAGIC_NUMBER"))
#define MODULE_ASSERT_LISTS(sd) \
  ((STATE_MODULES(sd) != nullptr) ? (void)0 \
                                  : sim_assert_fail(sd, "@sim-module", __LINE__, "STATE_MODULES (sd) != NULL"))
#define MODULE_ASSERT_NO_LISTS(sd) \
  ((STATE_MODULES(sd) == nullptr) ? (void)0 \
                                  : sim_assert_fail(sd, "@sim-module", __LINE__, "STATE_MODULES (sd) == NULL"))

const module_install_fn sim_always_modules[6] = {
    sim_standard_options_install, events_module_install, model_module_install,
    core_module_install,          memopt_module_install, watch_module_install,
};

// The third slot stays empty and is skipped.
const module_install_fn sim_second_modules[4] = {engine_module_install, sim_hw_module_install, nullptr,
                                                 trace_module_install};

int sim_setup_before_options(simulator_state *sd, const char *argv0) {
  MODULE_ASSERT_MAGIC(sd);
  MODULE_ASSERT_NO_LISTS(sd);
  sd->my_name = argv0 != nullptr ? path_base_name(argv0) : "";
  processor_state *cpu = sd->cpu;
  if (cpu != nullptr) {
    std::free(cpu->name);
    cpu->name = asprintf_or_die("cpu%d", 0);
  }
  sim_config_default(sd);
  if (!sim_modules_install(sd)) return 0;
  return sim_modules_install_list(sd, sim_second_modules, 4);
}

int sim_setup_after_options(simulator_state *sd) {
  if (sd->cpu != nullptr) {
    sd->cpu->owner = sd;
    sd->cpu->index = 0;
  }
  return sim_modules_init(sd);
}

int sim_modules_install(simulator_state *sd) {
  MODULE_ASSERT_MAGIC(sd);
  MODULE_ASSERT_NO_LISTS(sd);
  sd->modules = static_cast<module_hook_lists *>(zalloc_or_die(sizeof(module_hook_lists)));
  return sim_modules_install_list(sd, sim_always_modules, 6);
}

int sim_modules_install_list(simulator_state *sd, const module_install_fn *list, int count) {
  MODULE_ASSERT_MAGIC(sd);
  MODULE_ASSERT_LISTS(sd);
  for (int i = 0; i < count; ++i) {
    if (list[i] == nullptr) continue;
    if (list[i](sd) != 1) {
      sim_modules_remove(sd);
      MODULE_ASSERT_NO_LISTS(sd);
      return 0;
    }
  }
  return 1;
}

template <typename Hook, typename Run>
static int run_list(module_hook_node<Hook> *node, Run run) {
  for (; node != nullptr; node = node->next)
    if (run(node->hook) != 1) return 0;
  return 1;
}

int sim_modules_init(simulator_state *sd) {
  MODULE_ASSERT_MAGIC(sd);
  MODULE_ASSERT_LISTS(sd);
  return run_list(sd->modules->init_list, [sd](module_init_fn h) { return h(sd); });
}

int sim_modules_resume(simulator_state *sd) {
  MODULE_ASSERT_MAGIC(sd);
  MODULE_ASSERT_LISTS(sd);
  return run_list(sd->modules->resume_list, [sd](module_resume_fn h) { return h(sd); });
}

int sim_modules_suspend(simulator_state *sd) {
  MODULE_ASSERT_MAGIC(sd);
  MODULE_ASSERT_LISTS(sd);
  return run_list(sd->modules->suspend_list, [sd](module_suspend_fn h) { return h(sd); });
}

void sim_modules_info(simulator_state *sd, int verbose) {
  MODULE_ASSERT_MAGIC(sd);
  MODULE_ASSERT_LISTS(sd);
  for (auto *node = sd->modules->info_list; node != nullptr; node = node->next) node->hook(sd, verbose);
}

template <typename Hook>
static void free_list(module_hook_node<Hook> *node) {
  while (node != nullptr) {
    auto *next = node->next;
    std::free(node);
    node = next;
  }
}

void sim_modules_remove(simulator_state *sd) {
  MODULE_ASSERT_MAGIC(sd);
  MODULE_ASSERT_LISTS(sd);
  for (auto *node = sd->modules->uninstall_list; node != nullptr; node = node->next) node->hook(sd);
  module_hook_lists *lists = sd->modules;
  free_list(lists->init_list);
  free_list(lists->uninstall_list);
  free_list(lists->resume_list);
  free_list(lists->suspend_list);
  free_list(lists->info_list);
  std::free(lists);
  sd->modules = nullptr;
}

template <typename Hook>
static void append(module_hook_node<Hook> **head, Hook hook) {
  auto *node = static_cast<module_hook_node<Hook> *>(zalloc_or_die(sizeof(module_hook_node<Hook>)));
  node->hook = hook;
  while (*head != nullptr) head = &(*head)->next;
  *head = node;
}

template <typename Hook>
static void prepend(module_hook_node<Hook> **head, Hook hook) {
  auto *node = static_cast<module_hook_node<Hook> *>(zalloc_or_die(sizeof(module_hook_node<Hook>)));
  node->hook = hook;
  node->next = *head;
  *head = node;
}

void sim_module_add_init(simulator_state *sd, module_init_fn hook) {
  MODULE_ASSERT_MAGIC(sd);
  MODULE_ASSERT_LISTS(sd);
  append(&sd->modules->init_list, hook);
}
void sim_module_add_uninstall(simulator_state *sd, module_uninstall_fn hook) {
  MODULE_ASSERT_MAGIC(sd);
  MODULE_ASSERT_LISTS(sd);
  prepend(&sd->modules->uninstall_list, hook);
}
void sim_module_add_resume(simulator_state *sd, module_resume_fn hook) {
  MODULE_ASSERT_MAGIC(sd);
  MODULE_ASSERT_LISTS(sd);
  append(&sd->modules->resume_list, hook);
}
void sim_module_add_suspend(simulator_state *sd, module_suspend_fn hook) {
  MODULE_ASSERT_MAGIC(sd);
  MODULE_ASSERT_LISTS(sd);
  prepend(&sd->modules->suspend_list, hook);
}
void sim_module_add_info(simulator_state *sd, module_info_fn hook) {
  MODULE_ASSERT_MAGIC(sd);
  MODULE_ASSERT_LISTS(sd);
  append(&sd->modules->info_list, hook);
}
