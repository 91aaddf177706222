// Device accesses for the memory core and the fatal-error path of device-reported errors.
#include "sim/common/sim-hw.h"

#include "sim/common/sim-engine.h"
#include "sim/common/sim-io.h"

unsigned sim_hw_cpu_read(processor_state *cpu, sim_cia cia, device_node *me, void *dest, int space, sim_address addr,
                         unsigned nr_bytes) {
  if (me == nullptr || me->methods == nullptr || me->methods->io_read == nullptr) return 0;
  return static_cast<unsigned>(me->methods->io_read(me, dest, space, addr, nr_bytes, cpu->owner, cpu, cia));
}

unsigned sim_hw_cpu_write(processor_state *cpu, sim_cia cia, device_node *me, const void *source, int space,
                          sim_address addr, unsigned nr_bytes) {
  if (me == nullptr || me->methods == nullptr || me->methods->io_write == nullptr) return 0;
  return static_cast<unsigned>(me->methods->io_write(me, source, space, addr, nr_bytes, cpu->owner, cpu, cia));
}

unsigned sim_hw_read(simulator_state *sd, device_node *me, void *dest, int space, sim_address addr, unsigned nr_bytes) {
  if (me == nullptr || me->methods == nullptr || me->methods->io_read == nullptr) return 0;
  int n = me->methods->io_read(me, dest, space, addr, nr_bytes, sd, nullptr, 0);
  return n < 0 ? 0 : static_cast<unsigned>(n);
}

unsigned sim_hw_write(simulator_state *sd, device_node *me, const void *source, int space, sim_address addr,
                      unsigned nr_bytes) {
  if (me == nullptr || me->methods == nullptr || me->methods->io_write == nullptr) return 0;
  int n = me->methods->io_write(me, source, space, addr, nr_bytes, sd, nullptr, 0);
  return n < 0 ? 0 : static_cast<unsigned>(n);
}

void sim_hw_vabort(simulator_state *sd, device_node *me, const char *fmt, std::va_list ap) {
  if (me != nullptr && me->path != nullptr) sim_io_error_printf(sd, "%s: ", me->path);
  engine_abort_run_va(sd, nullptr, 0, fmt, ap);
}

void sim_hw_fatal(simulator_state *sd, processor_state *, device_node *me, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  sim_hw_vabort(sd, me, fmt, ap);
}
