// Module hook lists and the host I/O layer: hook order, info verbosity, console switching, fatal exits, polling.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sim/common/sim-engine.h"
#include "sim/common/sim-events.h"
#include "sim/common/sim-io.h"
#include "sim/common/sim-module.h"
#include "tests/sim/common/test-model.h"

namespace {

// The hooks are plain functions with no place for state of their own, so they record their calls
// here. A test clears it before each step it checks.
std::vector<std::string> hook_log;
// The comma operator records the call and then answers 1, which means success to the init list. An
// answer of 0, as in hook_fails, stops it.
int hook_a(simulator_state *) { return hook_log.push_back("init A"), 1; }
int hook_b(simulator_state *) { return hook_log.push_back("init B"), 1; }
int hook_fails(simulator_state *) { return hook_log.push_back("init fails"), 0; }
void uninstall_a(simulator_state *) { hook_log.push_back("uninstall A"); }
void uninstall_b(simulator_state *) { hook_log.push_back("uninstall B"); }
void info_hook(simulator_state *, int verbose) { hook_log.push_back("info " + std::to_string(verbose)); }

class ModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_framework_globals();
    hook_log.clear();
    sd = open_sim({"zulsim", "-E", "little"});
    ASSERT_NE(sd, nullptr);
  }
  // The simulator is closed after each test, so a test that breaks or removes part of it must put
  // back what closing needs.
  void TearDown() override { close_sim(sd); }
  simulator_state *sd = nullptr;
};

int polls_answered = 0;
int poll_yes(host_interface *) { return ++polls_answered, 1; }

}  // namespace

TEST_F(ModulesTest, HookListsRunInTheirOrder) {
  sim_module_add_init(sd, hook_a);
  sim_module_add_init(sd, hook_b);
  sim_module_add_uninstall(sd, uninstall_a);
  sim_module_add_uninstall(sd, uninstall_b);
  sim_module_add_info(sd, info_hook);
  hook_log.clear();
  EXPECT_EQ(sim_modules_init(sd), 1);
  EXPECT_EQ(hook_log, (std::vector<std::string>{"init A", "init B"}));
  // The second hook_a is there to show that nothing after the failing hook runs.
  sim_module_add_init(sd, hook_fails);
  sim_module_add_init(sd, hook_a);
  hook_log.clear();
  EXPECT_EQ(sim_modules_init(sd), 0);
  EXPECT_EQ(hook_log, (std::vector<std::string>{"init A", "init B", "init fails"}));
  hook_log.clear();
  // The request is for level 0 both times; the second call reports 1 because the simulator's own
  // verbosity is raised in between.
  sim_print_info(sd, 0);
  sd->verbose = 1;
  sim_print_info(sd, 0);
  EXPECT_EQ(hook_log, (std::vector<std::string>{"info 0", "info 1"}));
  hook_log.clear();
  sim_modules_remove(sd);
  // Uninstall hooks run last added first, so a module is taken down before those it was added
  // after.
  EXPECT_EQ(hook_log, (std::vector<std::string>{"uninstall B", "uninstall A"}));
  EXPECT_EQ(sd->modules, nullptr);
  // Close needs the lists again: install a fresh, empty set.
  sd->modules = static_cast<module_hook_lists *>(std::calloc(1, sizeof(module_hook_lists)));
}

TEST_F(ModulesTest, ConsoleFollowsTheStdioMode) {
  stdio_mode = DO_USE_STDIO;
  captured_out.clear();
  EXPECT_EQ(sim_io_write_stdout(sd, "abc", 3), 3);
  EXPECT_EQ(sim_io_write_stderr(sd, "de", 2), 2);
  EXPECT_EQ(captured_out, "abc");
  EXPECT_EQ(captured_err, "de");
  stdio_mode = DONT_USE_STDIO;
  EXPECT_EQ(sim_io_write_stdout(sd, "xy", 2), 2);  // target descriptor 1 is host 1: the console slot
  EXPECT_EQ(captured_out, "abcxy");
  // Closing the target's descriptor 1 closes the console slot, so the next write fails and no text
  // reaches the console.
  EXPECT_EQ(sim_io_close_fd(sd, 1), 0);
  EXPECT_EQ(sim_io_write_stdout(sd, "z", 1), -1);
  EXPECT_EQ(sim_io_last_errno(sd), 9);  // the target's EBADF
  EXPECT_EQ(captured_out, "abcxy");
}

TEST_F(ModulesTest, PollAsksTheHostOnEvery18thCall) {
  sd->callback->poll_interrupt = poll_yes;
  polls_answered = 0;
  // Calls 1 to 17 do not ask the host; call 18 does, and the count starts again, so the next
  // question comes at call 36.
  for (int i = 0; i < 17; ++i) sim_io_poll_interrupt(sd);
  EXPECT_EQ(polls_answered, 0);
  sim_io_poll_interrupt(sd);
  EXPECT_EQ(polls_answered, 1);
  EXPECT_EQ(sd->events.nr_held, 1);  // a stop request is held
  for (int i = 0; i < 18; ++i) sim_io_poll_interrupt(sd);
  EXPECT_EQ(polls_answered, 2);
  // The host hook and the held request are both cleared so that neither acts while the simulator
  // closes.
  sd->callback->poll_interrupt = nullptr;
  sd->events.nr_held = 0;
}

TEST(ModulesDeathTest, BrokenInvariantsEndTheProcess) {
  reset_framework_globals();
  // The default host interface is used so that a fatal error really ends the process. EXPECT_EXIT
  // runs its statement in a child process, so this simulator survives each check, and damage done
  // to it here must be repaired before it is closed.
  simulator_state *sd = open_sim({"zulsim", "-E", "little"}, &default_host_interface);
  ASSERT_NE(sd, nullptr);
  EXPECT_EXIT(sim_modules_install(sd), ::testing::ExitedWithCode(1),
              "sim-module:[0-9]+: assertion failed - STATE_MODULES \\(sd\\) == NULL \n");
  EXPECT_EXIT(sim_io_fatal(sd, "fatal %d", 7), ::testing::ExitedWithCode(1), "^fatal 7 \n$");
  stdio_mode = 5;
  EXPECT_EXIT(sim_io_write_stdout(sd, "x", 1), ::testing::ExitedWithCode(1),
              "sim_io_write_stdout: unaccounted switch\n \n");
  stdio_mode = DO_USE_STDIO;
  sd->magic = 0;
  EXPECT_EXIT(sim_print_info(sd, 0), ::testing::ExitedWithCode(1),
              "sim-info:[0-9]+: assertion failed - STATE_MAGIC \\(sd\\) == SIM_MAGIC_NUMBER \n");
  sd->magic = SIM_MAGIC_NUMBER;
  // The info request checks the hook lists itself, under its own source name.
  module_hook_lists* lists = sd->modules;
  sd->modules = nullptr;
  EXPECT_EXIT(sim_print_info(sd, 0), ::testing::ExitedWithCode(1),
              "sim-info:[0-9]+: assertion failed - STATE_MODULES \\(sd\\) != NULL \n");
  sd->modules = lists;
  close_sim(sd);
}
