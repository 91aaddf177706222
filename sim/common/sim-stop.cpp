// Stop requests: the signal-safe Ctrl-C path and the single-step event.
#include "sim/common/sim-engine.h"
#include "sim/common/sim-events.h"

int sim_request_stop(simulator_state *sd) {
  sim_events_schedule_after_signal(sd, 0, sim_stop_event_handler, sd);
  return 1;
}

void sim_stop_event_handler(simulator_state *sd, void *) { sim_halt(sd, nullptr, nullptr, 0, SIM_STOPPED, SIMSIG_INT); }

// The step event has fired: forget it, so that the next resume does not
// cancel whatever event reuses its record. A step ends every resume of a
// stepping run, so it stops without unwinding where the model allows it.
void step_event_handler(simulator_state *sd, void *) {
  sd->engine.stepper = nullptr;
  sim_halt_on_request(sd, nullptr, nullptr, 0, SIM_STOPPED, SIMSIG_TRAP);
}
