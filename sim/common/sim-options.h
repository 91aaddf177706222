// Option tables, the command-line parser, help and version texts and the command dispatcher.
#pragma once

#include "sim/common/sim-base.h"

// Identifiers of the standard options.
enum standard_option : int {
  OPTION_DEBUG_INSN = 130,
  OPTION_DEBUG_FILE = 131,
  OPTION_DO_COMMAND = 132,
  OPTION_ARCHITECTURE = 133,
  OPTION_TARGET = 134,
  OPTION_ARCHITECTURE_INFO = 135,
  OPTION_ENVIRONMENT = 136,
  OPTION_ALIGNMENT = 137,
  OPTION_VERBOSE = 138,
  OPTION_ENDIAN = 139,
  OPTION_DEBUG = 140,
  OPTION_HELP = 141,
  OPTION_VERSION = 142,
  OPTION_LOAD_LMA = 143,
  OPTION_LOAD_VMA = 144,
  OPTION_SYSROOT = 145,
};

// The first free identifier of a module's own options.
inline constexpr int OPTION_START = 130;

extern const option_entry sim_standard_options[];

int sim_options_register_table(simulator_state *sd, processor_state *cpu, const option_entry *table);
int sim_standard_options_install(simulator_state *sd);
int sim_parse_command_line(simulator_state *sd, char *const *argv);
int sim_standard_option_handler(simulator_state *sd, processor_state *cpu, int opt, char *arg, int is_command);
void sim_options_print_help(simulator_state *sd, int is_command);
void sim_print_option_help(simulator_state *sd, processor_state *cpu, const option_list_node *list, int is_command);
void sim_print_version(simulator_state *sd, int is_command);
int sim_run_option_as_command(simulator_state *sd, const char *cmd);
const option_entry *sim_option_find_command(simulator_state *sd, processor_state *cpu, char **argv, int *argi);
void sim_run_command(simulator_state *sd, const char *cmd);
void sim_command_printf(simulator_state *sd, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
char **sim_option_collect_names(char **names, int *count, const option_list_node *list, const char *prefix);
char **sim_option_complete(simulator_state *sd, const char *text, const char *word);

// True for the end of a table: neither a long name nor a short option.
inline bool option_entry_is_end(const option_entry &e) { return e.opt.name == nullptr && e.shortopt == 0; }
