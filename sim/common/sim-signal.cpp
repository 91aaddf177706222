// The simulator's signal numbers translated to host signals and to the reported numbering.
#include "sim/common/sim-engine.h"
#include "sim/common/sim-io.h"

namespace {
// Translates signal numbers by a linear search of one constant table whose rows pair a simulator
// number with its host and its reported number. Both public functions share the lookup, and for a
// number without a row they print an error and answer 1.
struct signal_row {
  int sim;
  int host;  // -1: no host signal
  int debugger;
};
constexpr signal_row signal_rows[] = {
    {SIMSIG_NONE, 0, 0},  {SIMSIG_ILL, 4, 4},   {SIMSIG_TRAP, 5, 5}, {SIMSIG_BUS, 10, 10},  {SIMSIG_SEGV, 11, 11},
    {SIMSIG_XCPU, -1, 24}, {SIMSIG_INT, 2, 2},   {SIMSIG_FPE, 8, 8},  {SIMSIG_ABRT, 22, 6},
};

const signal_row *find_signal(int sig) {
  for (const auto &row : signal_rows)
    if (row.sim == sig) return &row;
  return nullptr;
}
}  // namespace

int sim_signal_to_host(simulator_state *sd, int sig) {
  const signal_row *row = find_signal(sig);
  // A row can exist and still have no host number: SIMSIG_XCPU has -1 and takes this error path,
  // although its reported number is 24.
  if (row == nullptr || row->host < 0) {
    sim_io_error_printf(sd, "sim_signal_to_host: unknown signal: %d\n", sig);
    return 1;
  }
  return row->host;
}

int sim_signal_to_debugger_signal(simulator_state *sd, int sig) {
  const signal_row *row = find_signal(sig);
  if (row == nullptr) {
    sim_io_error_printf(sd, "sim_signal_to_host: unknown signal: %d\n", sig);
    return 1;
  }
  return row->debugger;
}
