// Glue between the memory core and simulated devices: device accesses and device-reported fatal errors.
#pragma once

#include <cstdarg>

#include "sim/common/sim-base.h"

// The device methods the memory core calls for a device region.
struct device_io_methods {
  int (*io_read)(device_node *me, void *dest, int space, sim_address addr, unsigned nr_bytes, simulator_state *sd,
                 processor_state *cpu, sim_cia cia);
  int (*io_write)(device_node *me, const void *source, int space, sim_address addr, unsigned nr_bytes,
                  simulator_state *sd, processor_state *cpu, sim_cia cia);
};

// The part of a device node that the memory core and the fatal-error path use.
struct device_node {
  const char *path;
  const device_io_methods *methods;
  void *data;
};

unsigned sim_hw_cpu_read(processor_state *cpu, sim_cia cia, device_node *me, void *dest, int space, sim_address addr,
                         unsigned nr_bytes);
unsigned sim_hw_cpu_write(processor_state *cpu, sim_cia cia, device_node *me, const void *source, int space,
                          sim_address addr, unsigned nr_bytes);
unsigned sim_hw_read(simulator_state *sd, device_node *me, void *dest, int space, sim_address addr, unsigned nr_bytes);
unsigned sim_hw_write(simulator_state *sd, device_node *me, const void *source, int space, sim_address addr,
                      unsigned nr_bytes);

// A device-reported fatal error: the message, then a halt with SIMSIG_ABRT
// during a run, or "Quit Simulator" and the end of the process outside one.
[[noreturn]] void sim_hw_fatal(simulator_state *sd, processor_state *cpu, device_node *me, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
[[noreturn]] void sim_hw_vabort(simulator_state *sd, device_node *me, const char *fmt, std::va_list ap);
