// Resuming the program: step event, resume hooks, the run routine and the halt that ends it.
#include "sim/common/sim-engine.h"
#include "sim/common/sim-events.h"
#include "sim/common/sim-module.h"

void sim_run_until_halt(simulator_state *sd, int step, int siggnal) {
  SIM_ASSERT_MAGIC(sd, "sim-resume");
  engine_state &e = sd->engine;
  if (e.stepper != nullptr) {
    sim_events_cancel(sd, e.stepper);
    e.stepper = nullptr;
  }
  if (step) e.stepper = events_schedule_plain(sd, 1, step_event_handler, sd);
  sim_modules_resume(sd);

  sim_run_jump jump{1};
  e.jmpbuf = &jump;
  e.halt_requested = 0;
  int deliver = siggnal;
  for (;;) {
    try {
      int last = sim_engine_last_processor_index(sd);
      int next = sim_engine_next_processor_index(sd);
      int count = sim_engine_processor_count(sd);
      events_preprocess(sd, last >= count, next >= count);
      if (sim_halt_requested(sd)) break;  // an event processed first has stopped the run
      if (next >= count) next = 0;
      sim_run_processors(sd, next, count, deliver);
      break;  // the run routine returned on its own, or after a halt on request
    } catch (const sim_engine_unwind &unwind) {
      if (unwind.code == 2) {
        deliver = 0;
        continue;
      }
      break;
    }
  }
  e.jmpbuf = nullptr;
  sim_modules_suspend(sd);
}
