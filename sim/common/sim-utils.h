// State and processor life cycle, configuration settling, program examination and small shared helpers.
#pragma once

#include <cstddef>

#include "sim/common/sim-base.h"

// Declares the calls that build and tear down a simulator state with its processor, and helpers
// used around them. A state comes from sim_state_create, and its processor from
// sim_processors_create; sim_close_instance frees both, so neither pointer may be used after it.
simulator_state *sim_state_create(sim_open_kind kind, host_interface *callback, std::size_t extra_size);
void sim_state_destroy(simulator_state *sd);
int sim_processors_create(simulator_state *sd, int count);
void sim_processors_free(simulator_state *sd);
processor_state *sim_processor_alloc();
void sim_processor_free(processor_state *cpu);
sim_cia sim_processor_pc_get(processor_state *cpu);
void sim_processor_pc_set(processor_state *cpu, sim_cia pc);
void sim_close_instance(simulator_state *sd, int quitting);

void sim_config_default(simulator_state *sd);
int sim_settle_configuration(simulator_state *sd);
void sim_config_print(simulator_state *sd);
int sim_examine_program(simulator_state *sd, const char *prog_name, kov_file *prog_kov);

void *zalloc_or_die(std::size_t size);
processor_state *sim_processor_lookup(simulator_state *sd, const char *name);
std::uint32_t sim_elapsed_start();
// start must come from sim_elapsed_start, whose value is one second ahead of the clock; a plain
// time would give a second too many.
std::uint32_t sim_elapsed_ms_since(std::uint32_t start);
const char *sim_core_map_name(int map);
const char *sim_access_name(int access);
const char *sim_transfer_name(int transfer);
// Use the returned pointer, not buf: the text is built at the buffer's end and mostly starts
// somewhere inside it.
char *sim_format_with_commas(char *buf, std::size_t sizeof_buf, unsigned long value);
const char *sim_empty_string();
void sim_processor_message(processor_state *cpu, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Memory entries for readers and writers outside the processor (sim-hrw).
std::uint32_t sim_read_memory(simulator_state *sd, sim_address addr, void *buf, std::uint32_t len);
std::uint32_t sim_write_memory(simulator_state *sd, sim_address addr, const void *buf, std::uint32_t len);
