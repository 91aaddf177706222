// The stop report the driver reads after a run.
#include <cstdlib>

#include "sim/common/sim-engine.h"

void sim_get_stop_reason(simulator_state *sd, stop_reason *reason, int *sigrc) {
  SIM_ASSERT_MAGIC(sd, "sim-reason");
  const engine_state &e = sd->engine;
  *reason = e.reason;
  switch (e.reason) {
    case SIM_EXITED: *sigrc = e.sigrc; break;
    case SIM_STOPPED:
    case SIM_SIGNALLED: *sigrc = sim_signal_to_debugger_signal(sd, e.sigrc); break;
    default: std::abort();
  }
}
