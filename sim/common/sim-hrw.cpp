// Reading and writing simulated memory from outside the processor (loader, debugger).
#include "sim/common/sim-core.h"
#include "sim/common/sim-utils.h"

std::uint32_t sim_read_memory(simulator_state *sd, sim_address addr, void *buf, std::uint32_t len) {
  SIM_ASSERT_MAGIC(sd, "sim-hrw");
  return sim_core_read_bytes(sd, nullptr, READ_MAP, buf, addr, len);
}

std::uint32_t sim_write_memory(simulator_state *sd, sim_address addr, const void *buf, std::uint32_t len) {
  SIM_ASSERT_MAGIC(sd, "sim-hrw");
  return sim_core_write_bytes(sd, nullptr, WRITE_MAP, buf, addr, len);
}
