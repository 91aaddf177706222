// Module information on request: the info hooks, verbose when the verbose option is set.
#include "sim/common/sim-module.h"

void sim_print_info(simulator_state *sd, int verbose) {
  if (STATE_MAGIC(sd) != SIM_MAGIC_NUMBER)
    sim_assert_fail(sd, "@sim-info", __LINE__, "STATE_MAGIC (sd) == SIM_MAGIC_NUMBER");
  if (verbose == 0 && sd->verbose) verbose = 1;
  sim_modules_info(sd, verbose);
}
