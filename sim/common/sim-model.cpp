// Model and machine selection: the model options, applying a model and the start-up architecture check.
#include "sim/common/sim-model.h"

#include <cstdlib>
#include <cstring>

#include "sim/common/sim-io.h"
#include "sim/common/sim-kov-glue.h"
#include "sim/common/sim-module.h"
#include "sim/common/sim-options.h"
#include "support/alloc.h"

namespace {
enum model_option : int { OPTION_MODEL = 130, OPTION_MODEL_INFO = 131 };

const option_entry model_options[] = {
    {{"model", OPTION_REQUIRED_ARGUMENT, nullptr, OPTION_MODEL}, '\0', "MODEL", "Specify model to simulate",
     model_select_option, nullptr},
    {{"model-info", OPTION_NO_ARGUMENT, nullptr, OPTION_MODEL_INFO}, '\0', nullptr, "List selectable models",
     model_select_option, nullptr},
    {{"info-model", OPTION_NO_ARGUMENT, nullptr, OPTION_MODEL_INFO}, '\0', nullptr, nullptr, model_select_option,
     nullptr},
    {{nullptr, 0, nullptr, 0}, '\0', nullptr, nullptr, nullptr, nullptr},
};

const char *arch_name(const kov_arch_info *arch) { return sim_kov_arch_printable_name(arch); }

int model_init_hook(simulator_state *sd) {
  processor_state *cpu = sd->cpu;
  for (;;) {
    if (sd->architecture != nullptr && cpu->machine != nullptr) {
      if (std::strcmp(arch_name(sd->architecture), cpu->machine->kov_name) != 0) {
        sim_io_error_printf(sd, "invalid model `%s' for `%s'\n", cpu->model != nullptr ? cpu->model->name : "",
                            arch_name(sd->architecture));
        return 0;
      }
      return 1;
    }
    if (sd->architecture != nullptr) {
      if (sd->model.machs == nullptr) return 1;
      const machine_record *mach = machine_find_by_arch_name(sd, arch_name(sd->architecture));
      if (mach == nullptr) {
        sim_io_error_printf(sd, "unsupported machine `%s'\n", arch_name(sd->architecture));
        return 0;
      }
      model_apply(sd, cpu, &mach->models[0]);
      return 1;
    }
    if (cpu->machine != nullptr) {
      sd->architecture = sim_kov_arch_from_name(cpu->machine->kov_name);
      return 1;
    }
    if (sd->model.model_name == nullptr) return 1;
    const model_record *model = model_find_by_name(sd, sd->model.model_name);
    SIM_ASSERT_NAMED(sd, "sim-model", model != NULL);
    model_apply(sd, cpu, model);
    if (sd->architecture == nullptr && cpu->machine == nullptr) return 1;
  }
}
}  // namespace

int model_module_install(simulator_state *sd) {
  SIM_ASSERT_MAGIC(sd, "sim-model");
  sim_options_register_table(sd, nullptr, model_options);
  sim_module_add_init(sd, model_init_hook);
  return 1;
}

void model_apply(simulator_state *sd, processor_state *cpu, const model_record *model) {
  if (cpu == nullptr) cpu = sd->cpu;
  if (cpu == nullptr) return;
  cpu->model = model;
  cpu->machine = model->mach;
  if (model->mach->init_cpu != nullptr) model->mach->init_cpu(cpu);
  if (model->init != nullptr) model->init(cpu);
}

const model_record *model_find_by_name(simulator_state *sd, const char *name) {
  if (sd->model.machs == nullptr) return nullptr;
  for (const machine_record *const *m = sd->model.machs; *m != nullptr; ++m)
    for (const model_record *model = (*m)->models; model->name != nullptr; ++model)
      if (std::strcmp(model->name, name) == 0) return model;
  return nullptr;
}

const machine_record *machine_find_by_name(simulator_state *sd, const char *name) {
  if (sd->model.machs == nullptr) return nullptr;
  for (const machine_record *const *m = sd->model.machs; *m != nullptr; ++m)
    if (std::strcmp((*m)->name, name) == 0) return *m;
  return nullptr;
}

const machine_record *machine_find_by_arch_name(simulator_state *sd, const char *arch_name) {
  if (sd->model.machs == nullptr) return nullptr;
  for (const machine_record *const *m = sd->model.machs; *m != nullptr; ++m)
    if (std::strcmp((*m)->kov_name, arch_name) == 0) return *m;
  return nullptr;
}

int model_select_option(simulator_state *sd, processor_state *cpu, int opt, char *arg, int) {
  switch (opt) {
    case OPTION_MODEL: {
      const model_record *model = model_find_by_name(sd, arg);
      if (model == nullptr) {
        sim_io_error_printf(sd, "unknown model `%s'\n", arg);
        return 0;
      }
      std::free(sd->model.model_name);
      sd->model.model_name = strdup_or_die(arg);
      model_apply(sd, cpu, model);
      return 1;
    }
    case OPTION_MODEL_INFO:
      if (sd->model.machs == nullptr) {
        sim_io_console_printf(sd, "This target does not support any models\n");
        return 0;
      }
      for (const machine_record *const *m = sd->model.machs; *m != nullptr; ++m) {
        sim_io_console_printf(sd, "Models for architecture `%s':\n", (*m)->name);
        for (const model_record *model = (*m)->models; model->name != nullptr; ++model)
          sim_io_console_printf(sd, " %s", model->name);
        sim_io_console_printf(sd, "\n");
      }
      return 1;
    default: return 1;
  }
}
