// A stand-in processor model and output capture for the framework's unit tests.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "sim/common/sim-base.h"

// What the fake processor does for each executed instruction; an empty
// function makes the run routine return at once.
extern std::function<void(simulator_state *, processor_state *)> fake_step;
// Instructions executed by the fake processor since the last reset.
extern long fake_steps_run;

// Text that the capturing host interface collected.
extern std::string captured_out;
extern std::string captured_err;
// Calls of the error-console printer (each is one write to an unbuffered console).
extern int captured_err_writes;

// The default host interface with console and error output captured.
host_interface *capturing_host();

// Resets the process-wide settings, the captured text and the fake processor.
void reset_framework_globals();

// Opens a standalone simulator on the words (the first is the program name).
simulator_state *open_sim(std::initializer_list<const char *> words, host_interface *host = nullptr);
simulator_state *open_sim(const std::vector<std::string> &words, host_interface *host = nullptr);

// Closes a simulator opened with open_sim.
void close_sim(simulator_state *sd);

// Runs the simulator until it halts (one instruction when step is set); answers the stop reason and signal.
std::pair<stop_reason, int> run_sim(simulator_state *sd, int step = 0);
