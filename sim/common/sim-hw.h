// The device tree in the simulator: its module and options, the memory core's device accesses and the fatal-error
// path of device-reported errors.
#pragma once

#include <cstdarg>

#include "sim/common/hw-device.h"

// The device-tree slot of the simulator state.
struct sim_hw_data {
  device_node *tree;
  int trace;  // --hw-trace: recorded only
  int info;   // --hw-info: the init hook prints the tree
  // The processor and instruction address of the last device access through the processor path; the processor
  // is null after an access without one. Device services that run later use this pair.
  processor_state *cpu;
  sim_address cia;
};

int sim_hw_module_install(simulator_state *sd);
int sim_hw_module_init(simulator_state *sd);
void sim_hw_module_uninstall(simulator_state *sd);
int sim_hw_option_handler(simulator_state *sd, processor_state *cpu, int opt, char *arg, int is_command);
extern const option_entry sim_hw_options[];

device_node *sim_hw_apply_line(simulator_state *sd, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
using sim_hw_printer = void (*)(simulator_state *sd, const char *fmt, ...);
void sim_hw_dump(simulator_state *sd, sim_hw_printer print);

// Device accesses of the memory core. With a processor the device must move every byte asked for; a device
// without the method halts the run with SIMSIG_BUS, as unmapped memory does. Without a processor the count
// moved is answered as it is (0 for a device without the method).
unsigned sim_hw_cpu_read(processor_state *cpu, sim_cia cia, device_node *me, void *dest, int space, sim_address addr,
                         unsigned nr_bytes);
unsigned sim_hw_cpu_write(processor_state *cpu, sim_cia cia, device_node *me, const void *source, int space,
                          sim_address addr, unsigned nr_bytes);
unsigned sim_hw_read(simulator_state *sd, device_node *me, void *dest, int space, sim_address addr, unsigned nr_bytes);
unsigned sim_hw_write(simulator_state *sd, device_node *me, const void *source, int space, sim_address addr,
                      unsigned nr_bytes);

// A fatal error of the memory core on behalf of a client device (or none): the message, then a halt with
// SIMSIG_ABRT during a run, or "Quit Simulator" and the end of the process outside one.
[[noreturn]] void sim_hw_fatal(simulator_state *sd, processor_state *cpu, device_node *me, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
