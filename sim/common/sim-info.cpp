// Module information on request: the info hooks, verbose when the verbose option is set.
#include "sim/common/sim-module.h"

void sim_print_info(simulator_state *sd, int verbose) {
  SIM_ASSERT_MAGIC(sd, "sim-info");
  // Checked here, not first in the module code, so that a broken state is reported under this entry's name.
  if (STATE_MODULES(sd) == nullptr) sim_assert_fail(sd, "@sim-info", __LINE__, "STATE_MODULES (sd) != NULL");
  if (verbose == 0 && sd->verbose) verbose = 1;
  sim_modules_info(sd, verbose);
}
