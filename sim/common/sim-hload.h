// Program loader: copies the loadable sections of a program file into simulated memory.
#pragma once

#include <cstdint>

#include "sim/common/sim-base.h"

// Receives one section's bytes at a simulated address; its result is not used.
using sim_load_writer = std::uint32_t (*)(simulator_state *sd, sim_address addr, const void *buf, std::uint32_t len);

// Examines and loads the program into the simulator's memory; answers 1, or 0 after reporting why.
// On failure the state no longer holds a program file.
int sim_load_program(simulator_state *sd, const char *prog_name, kov_file *prog_kov, int from_tty);

// Loads every loadable, non-empty section of the file (opened by name when prog_kov is null) through the
// writer, at its LMA when lma_p is set and at its VMA otherwise. Answers the file, or null after a message;
// a file this routine opened is closed again on failure.
kov_file *sim_load_file_sections(simulator_state *sd, const char *myname, host_interface *callback,
                                 const char *prog_name, kov_file *prog_kov, int verbose_p, int lma_p,
                                 sim_load_writer writer);

// Formatted messages through the interface's error and console slots.
void host_interface_error_printf(host_interface *callback, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void host_interface_printf(host_interface *callback, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
