// Run engine and event queue: halts, restarts, single steps, event order, watch conditions, Ctrl-C, watchpoints.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "sim/common/sim-engine.h"
#include "sim/common/sim-events.h"
#include "sim/common/sim-options.h"
#include "sim/common/sim-utils.h"
#include "tests/sim/common/test-model.h"

namespace {

// Drives the run engine and the event queue through a scripted model and checks why, when and with
// which signal a run ends. A fixture test calls open, which fills sd and cpu, then either installs
// a fake_step and calls resume, or moves the event clock by hand with events_preprocess and
// sim_events_count_tick. Tests share state through globals such as fake_step, fake_steps_run,
// captured_err and event_log, so SetUp resets the framework's part before open and the tests that
// use event_log clear it themselves. TearDown closes sd, so a fixture test must not close it too.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_framework_globals(); }
  void TearDown() override { close_sim(sd); }
  // Returns void because ASSERT_NE needs a void function; the results go into sd and cpu instead.
  void open(std::vector<std::string> extra = {}) {
    std::vector<std::string> words = {"zulsim", "-E", "little"};
    words.insert(words.end(), extra.begin(), extra.end());
    sd = open_sim(words);
    ASSERT_NE(sd, nullptr) << captured_err;
    cpu = sd->cpu;
  }
  std::pair<stop_reason, int> resume(int step = 0) { return run_sim(sd, step); }
  simulator_state *sd = nullptr;
  processor_state *cpu = nullptr;
};

std::vector<std::string> event_log;

// data must point to a string that lives until the event fires, so the tests pass literals; the
// const_cast in the callers only fits them to the void pointer.
void log_event(simulator_state *, void *data) { event_log.push_back(static_cast<const char *>(data)); }

// Schedules with a delay of 0 from inside a running handler, to show that the new event still runs
// in the same tick.
void schedule_now(simulator_state *sd, void *) {
  event_log.push_back("outer");
  events_schedule_plain(sd, 0, log_event, const_cast<char *>("inner"));
}

}  // namespace

TEST_F(EngineTest, HaltRecordsReasonAndSignal) {
  open();
  fake_step = [](simulator_state *s, processor_state *c) {
    // The count goes up after a step returns. The tenth call sees 9 and halts without returning,
    // so the total stays 9.
    if (fake_steps_run == 9) sim_halt(s, c, nullptr, 0x1000, SIM_EXITED, 0);
  };
  auto [reason, sig] = resume();
  EXPECT_EQ(reason, SIM_EXITED);
  EXPECT_EQ(sig, 0);
  EXPECT_EQ(fake_steps_run, 9);
  EXPECT_EQ(cpu->arch.pc, 0x1000u);  // the halt address went through the PC store hook
  EXPECT_EQ(sd->engine.jmpbuf, nullptr);
  EXPECT_EQ(sim_engine_last_processor_index(sd), 0);
  EXPECT_EQ(sim_engine_next_processor_index(sd), 1);

  fake_step = [](simulator_state *s, processor_state *) { sim_halt(s, nullptr, nullptr, 0, SIM_STOPPED, SIMSIG_ILL); };
  std::tie(reason, sig) = resume();
  EXPECT_EQ(reason, SIM_STOPPED);
  EXPECT_EQ(sig, 4);
}

TEST_F(EngineTest, RestartReentersTheRunRoutine) {
  open();
  // Static, so the lambda can use it without a capture; it is set again below because a static
  // keeps its value if the test is repeated in one process.
  static int entries;
  entries = 0;
  // The first call raises entries to 1 and leaves through sim_restart, which does not come back
  // here. The second call finds 1, skips the branch and halts with code 3.
  fake_step = [](simulator_state *s, processor_state *c) {
    if (entries == 0) {
      ++entries;
      sim_restart(s, c, nullptr, 0x2000);
    }
    sim_halt(s, nullptr, nullptr, 0, SIM_EXITED, 3);
  };
  auto [reason, sig] = resume();
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(reason, SIM_EXITED);
  EXPECT_EQ(sig, 3);
  EXPECT_EQ(fake_steps_run, 0);  // the restarted step halted before counting
}

TEST_F(EngineTest, SingleStepStopsAfterOneInstruction) {
  open();
  fake_step = [](simulator_state *, processor_state *) {};
  auto [reason, sig] = resume(1);
  EXPECT_EQ(reason, SIM_STOPPED);
  EXPECT_EQ(sig, 5);
  EXPECT_EQ(fake_steps_run, 1);
  // A second stepping resume cancels the first step event before queueing its own.
  fake_steps_run = 0;
  std::tie(reason, sig) = resume(1);
  EXPECT_EQ(fake_steps_run, 1);
  int steppers = 0;
  // Walks the whole queue, since a leftover step event could sit behind the poll event.
  for (const queued_event *e = sd->events.queue; e != nullptr; e = e->next) steppers += e->handler == step_event_handler;
  EXPECT_EQ(steppers, 0);
}

TEST_F(EngineTest, AbortDuringARunStopsWithAbrt) {
  open();
  fake_step = [](simulator_state *s, processor_state *c) { engine_abort_run(s, c, 0x44, "device %s failed", "x"); };
  auto [reason, sig] = resume();
  EXPECT_EQ(reason, SIM_STOPPED);
  EXPECT_EQ(sig, 6);
  EXPECT_EQ(captured_err, "device x failed\n");
}

// Each death assertion runs its statement in a child process, so sd stays usable in the parent and
// one simulator serves them all.
TEST(EngineDeathTest, HaltsOutsideARunEndTheProcess) {
  reset_framework_globals();
  simulator_state *sd = open_sim({"zulsim", "-E", "little"}, &default_host_interface);
  ASSERT_NE(sd, nullptr);
  EXPECT_EXIT(sim_halt(sd, nullptr, nullptr, 0, SIM_STOPPED, SIMSIG_INT), ::testing::ExitedWithCode(1),
              "sim_halt - bad long jump \n");
  EXPECT_EXIT(sim_restart(sd, nullptr, nullptr, 0), ::testing::ExitedWithCode(1), "sim_restart - bad long jump \n");
  EXPECT_EXIT(engine_abort_run(sd, nullptr, 0, "core broke"), ::testing::ExitedWithCode(1),
              "core broke\nQuit Simulator \n");
  // With no simulator state the message ends in "Quit" instead of "Quit Simulator", and
  // EXPECT_DEATH accepts any failing exit, not just code 1.
  EXPECT_DEATH(engine_abort_run(nullptr, nullptr, 0, "no state"), "no state\nQuit\n");
  close_sim(sd);
}

TEST(EngineSignals, Translations) {
  struct row {
    int sim, host, debugger;
  };
  // Host and debugger numbers agree except for SIMSIG_ABRT, which is 22 for the host and 6 for the
  // debugger.
  const row rows[] = {{SIMSIG_NONE, 0, 0},  {SIMSIG_ILL, 4, 4},    {SIMSIG_TRAP, 5, 5},
                      {SIMSIG_BUS, 10, 10}, {SIMSIG_SEGV, 11, 11}, {SIMSIG_INT, 2, 2},
                      {SIMSIG_FPE, 8, 8},   {SIMSIG_ABRT, 22, 6}};
  reset_framework_globals();
  simulator_state *sd = open_sim({"zulsim", "-E", "little"});
  ASSERT_NE(sd, nullptr);
  for (const row &r : rows) {
    EXPECT_EQ(sim_signal_to_host(sd, r.sim), r.host) << r.sim;
    EXPECT_EQ(sim_signal_to_debugger_signal(sd, r.sim), r.debugger) << r.sim;
  }
  EXPECT_EQ(captured_err, "");
  EXPECT_EQ(sim_signal_to_debugger_signal(sd, SIMSIG_XCPU), 24);
  // SIMSIG_XCPU has a debugger number but no host one, so this call falls back to 1 and reports
  // the signal by its internal number, 69.
  EXPECT_EQ(sim_signal_to_host(sd, SIMSIG_XCPU), 1);
  EXPECT_EQ(sim_signal_to_host(sd, 99), 1);
  EXPECT_EQ(captured_err, "sim_signal_to_host: unknown signal: 69\nsim_signal_to_host: unknown signal: 99\n");
  close_sim(sd);
}

TEST_F(EngineTest, QueueAfterInitHoldsOnlyThePollEvent) {
  open();
  ASSERT_NE(sd->events.queue, nullptr);
  EXPECT_EQ(sd->events.queue->next, nullptr);
  EXPECT_EQ(sd->events.queue->time_of_event, 0);
  EXPECT_EQ(sd->events.nr_ticks_to_process, 1);
  // Processing the event due at 0 puts the poll event back at 4096 and leaves the clock at 1, the
  // starting time for the tests that call this first.
  events_preprocess(sd, 1, 1);
  ASSERT_NE(sd->events.queue, nullptr);
  EXPECT_EQ(sd->events.queue->time_of_event, 4096);
  EXPECT_EQ(sim_events_time(sd), 1);
}

TEST_F(EngineTest, EventsRunInTimeThenSchedulingOrder) {
  open();
  events_preprocess(sd, 1, 1);
  event_log.clear();
  // Queued first but due last. From time 1 the delays 10, 3, 3 and 2 fall due at 11, 4, 4 and 3,
  // so "outer" and its "inner" run at 3, before "a" and "b" at 4; twelve ticks reach past 11.
  queued_event *ten = events_schedule_plain(sd, 10, log_event, const_cast<char *>("ten"));
  EXPECT_EQ(events_ticks_until(sd, ten), 10);
  events_schedule_plain(sd, 3, log_event, const_cast<char *>("a"));
  events_schedule_plain(sd, 3, log_event, const_cast<char *>("b"));
  events_schedule_plain(sd, 2, schedule_now, nullptr);
  for (int i = 0; i < 12; ++i)
    if (sim_events_count_tick(sd)) sim_events_run_pending(sd);
  EXPECT_EQ(event_log, (std::vector<std::string>{"outer", "inner", "a", "b", "ten"}));
}

TEST_F(EngineTest, CancellingTwiceReportsNotFound) {
  open();
  events_preprocess(sd, 1, 1);
  queued_event *e = events_schedule_plain(sd, 5, log_event, const_cast<char *>("x"));
  sim_events_cancel(sd, e);
  // Tracing starts after the first cancel, so the captured text comes from the second one alone.
  // The tag is a varying address, hence the two partial searches.
  sd->trace.trace_flags[TRACE_EVENTS_IDX] = 1;
  captured_err.clear();
  sim_events_cancel(sd, e);
  EXPECT_NE(captured_err.find("event/watch descheduled at 1 - tag 0x"), std::string::npos);
  EXPECT_NE(captured_err.find(" - not found\n"), std::string::npos);
  sd->trace.trace_flags[TRACE_EVENTS_IDX] = 0;
}

TEST_F(EngineTest, WatchConditions) {
  open();
  events_preprocess(sd, 1, 1);
  event_log.clear();
  cpu->arch.pc = 0x3ffff0;
  events_watch_pc_range(sd, 1, 0x400000, 0x400010, log_event, const_cast<char *>("pc"));
  std::uint32_t host_word = 5;
  // Fires when the value leaves 0 to 9: 5 keeps it quiet, and the later 10 sets it off.
  sim_events_watch_sim(sd, &host_word, 4, 1, 0, 0, 9, log_event, const_cast<char *>("host"));
  unsigned char core[2] = {0x01, 0x02};
  sim_write_memory(sd, 0x500, core, 2);
  // The bytes 01 02 read as big-endian give 0x0102, which meets the bounds at once; little-endian
  // would give 0x0201.
  sim_events_watch_core(sd, 0x500, READ_MAP, 2, 0, 1, 0x0102, 0x0102, log_event, const_cast<char *>("core-be"));
  // The bounds accept any 32-bit value, so only the unreadable address keeps this watch from
  // firing.
  sim_events_watch_core(sd, 0x9000000, READ_MAP, 4, 2, 1, 0, ~0u, log_event, const_cast<char *>("unmapped"));
  EXPECT_EQ(sim_events_count_tick(sd), 1);  // armed watches make work pending
  sim_events_run_pending(sd);
  EXPECT_EQ(event_log, (std::vector<std::string>{"core-be"}));
  cpu->arch.pc = 0x400004;
  host_word = 10;
  sim_events_count_tick(sd);
  sim_events_run_pending(sd);
  // Sorted because the order of two watches firing in the same tick is not under test. "core-be"
  // appears once although its memory still matches, as a watch is dropped once it fires.
  std::sort(event_log.begin(), event_log.end());
  EXPECT_EQ(event_log, (std::vector<std::string>{"core-be", "host", "pc"}));
  // Only the unmapped watch is left, and it never fires.
  ASSERT_NE(sd->events.watchpoints, nullptr);
  EXPECT_EQ(sd->events.watchpoints->next, nullptr);
}

TEST(EventsDeathTest, ThirdHeldRequestOverflows) {
  reset_framework_globals();
  simulator_state *sd = open_sim({"zulsim", "-E", "little"});
  ASSERT_NE(sd, nullptr);
  // Nothing processes events here, so both requests stay held and fill the buffer; the third is
  // made in the child process.
  sim_request_stop(sd);
  sim_request_stop(sd);
  EXPECT_DEATH(sim_request_stop(sd), "sim_events_schedule_after_signal - buffer overflow\nQuit\n");
  close_sim(sd);
}

namespace {
// A signal handler receives just the signal number, so the simulator has to reach it through a
// global.
simulator_state *interrupt_target;
void interrupt_handler(int) { sim_request_stop(interrupt_target); }
}  // namespace

TEST_F(EngineTest, SigintStopsAfterTheCurrentInstruction) {
  open();
  interrupt_target = sd;
  struct sigaction action {}, previous{};
  action.sa_handler = interrupt_handler;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &action, &previous), 0);
  sd->trace.trace_flags[TRACE_EVENTS_IDX] = 1;
  fake_step = [](simulator_state *, processor_state *) {
    // raise returns after the handler has run, so the fifth step finishes normally: the count
    // becomes 5 and the PC 5 * 4 = 20.
    if (fake_steps_run == 4) std::raise(SIGINT);
  };
  auto [reason, sig] = resume();
  // Put back before the checks, because the test's handler uses sd, which TearDown closes.
  sigaction(SIGINT, &previous, nullptr);
  sd->trace.trace_flags[TRACE_EVENTS_IDX] = 0;
  EXPECT_EQ(reason, SIM_STOPPED);
  EXPECT_EQ(sig, 2);
  EXPECT_EQ(fake_steps_run, 5);  // the interrupted instruction completed
  EXPECT_EQ(cpu->arch.pc, 20u);  // the PC of the next instruction
  EXPECT_NE(captured_err.find("signal scheduled at "), std::string::npos);
  // The held request was moved to the event queue, which frees its slot.
  EXPECT_EQ(sd->events.nr_held, 0);
}

TEST_F(EngineTest, CycleWatchpoints) {
  open({"--watch-cycles-breakpoint=1000"});
  fake_step = [](simulator_state *, processor_state *) {};
  auto [reason, sig] = resume();
  EXPECT_EQ(reason, SIM_STOPPED);
  EXPECT_EQ(sig, 2);
  EXPECT_EQ(fake_steps_run, 1000);
  // A plain cycle count fires once and its watchpoint is then removed, unlike the "+" form in the
  // next test.
  EXPECT_EQ(sd->watchpoints.points, nullptr);
}

TEST_F(EngineTest, PeriodicInterruptWatchpointStaysScheduled) {
  open({"--watch-cycles-int=+500"});
  fake_step = [](simulator_state *, processor_state *) {};
  auto [reason, sig] = resume();
  EXPECT_EQ(sig, 5);
  EXPECT_EQ(fake_steps_run, 500);
  ASSERT_NE(sd->watchpoints.points, nullptr);
  // The second run goes on from the first without resetting fake_steps_run, so another 500 steps
  // make 1000.
  std::tie(reason, sig) = resume();
  EXPECT_EQ(sig, 5);
  EXPECT_EQ(fake_steps_run, 1000);
}

TEST_F(EngineTest, NegatedPcWatchpointFiresOutsideTheRange) {
  open({"--watch-pc-breakpoint=!0x1000,0x1fff"});
  // Starts inside the range, or the watchpoint would match straight away. The PC advances by 4
  // through 0x1ffc, and 0x2000 is the first address outside.
  cpu->arch.pc = 0x1000;
  fake_step = [](simulator_state *, processor_state *) {};
  auto [reason, sig] = resume();
  EXPECT_EQ(sig, 2);
  EXPECT_EQ(cpu->arch.pc, 0x2000u);
}
