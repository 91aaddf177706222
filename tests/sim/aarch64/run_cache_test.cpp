// The decoded run loop against what the word-by-word loop does: self-modifying code, stores beside code, events at
// exact ticks, PC watchpoints among cached instructions and single steps.
#include <vector>

#include "sim/aarch64/aarch64-decoded.h"
#include "sim/common/sim-events.h"
#include "sim/common/sim-options.h"
#include "tests/sim/aarch64/cpu-fixture.h"

namespace aarch64_test {
namespace {

constexpr std::uint32_t ADD_X0_1 = 0x91000400;    // add x0, x0, #1
constexpr std::uint32_t ADD_X0_100 = 0x91019000;  // add x0, x0, #100
constexpr std::uint32_t STR_W1_X2 = 0xb9000041;   // str w1, [x2]
constexpr std::uint32_t SUBS_X3_1 = 0xf1000463;   // subs x3, x3, #1

// Is the word at the address held decoded, in some block?
bool decoded_at(simulated_cpu &sim, std::uint64_t address) {
  return aarch64_run_cache_holds(*sim.cpu()->run_cache, address);
}

TEST(self_modifying_code, store_rewrites_the_next_instruction_after_it_was_decoded) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.load_code(CODE_BASE, {STR_W1_X2, ADD_X0_1});
  // First run: the store goes elsewhere, and the add is decoded and run.
  sim.set_x(1, ADD_X0_100);
  sim.set_x(2, 0x300000);
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  EXPECT_EQ(sim.x(0), 1u);
  ASSERT_TRUE(decoded_at(sim, CODE_BASE + 4));
  // Second run: the store replaces the decoded add right before it runs.
  sim.set_x(2, CODE_BASE + 4);
  sim.set_pc(CODE_BASE);
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  EXPECT_EQ(sim.x(0), 101u);
  EXPECT_EQ(sim.read_u32(CODE_BASE + 4), ADD_X0_100);
}

TEST(self_modifying_code, store_rewrites_a_loop_body_between_two_loops) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.load_code(CODE_BASE, {ADD_X0_1,    // body: add x0, x0, #1
                            SUBS_X3_1,   //   subs x3, x3, #1
                            0x54ffffc1,  //   b.ne body
                            0xb50000a5,  //   cbnz x5, done
                            STR_W1_X2,   //   str w1, [x2]: the body becomes add x0, x0, #100
                            0xd2800063,  //   mov x3, #3
                            0xd2800025,  //   mov x5, #1
                            0x17fffff9}); //   b body
  sim.set_x(1, ADD_X0_100);
  sim.set_x(2, CODE_BASE);
  sim.set_x(3, 5);
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  EXPECT_EQ(sim.x(0), 5u + 3u * 100u);
  EXPECT_EQ(sim.pc(), CODE_BASE + 32);
}

TEST(self_modifying_code, stores_to_data_beside_the_code_keep_it_decoded) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  const std::uint64_t array = CODE_BASE + 0x100;  // the same 4 KiB page as the loop
  sim.load_code(CODE_BASE, {0xf8207840,   // loop: str x0, [x2, x0, lsl #3]
                            ADD_X0_1,     //   add x0, x0, #1
                            0xf101001f,   //   cmp x0, #64
                            0x54ffffa1}); //   b.ne loop
  sim.set_x(2, array);
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  EXPECT_EQ(sim.x(0), 64u);
  for (unsigned i = 0; i < 64; ++i) EXPECT_EQ(sim.read_u64(array + 8 * i), i);
  // 64 stores into the page did not drop the loop's decoded words.
  for (unsigned i = 0; i < 4; ++i) EXPECT_TRUE(decoded_at(sim, CODE_BASE + 4 * i)) << i;
}

TEST(self_modifying_code, words_written_between_runs_replace_decoded_ones) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.load_code(CODE_BASE, {ADD_X0_1});
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  sim.load_code(CODE_BASE, {ADD_X0_100});
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  EXPECT_EQ(sim.x(0), 101u);
}

// Through an alias the bytes of a word have a second address; a store there still changes what runs.
TEST(self_modifying_code, store_through_an_alias_of_the_code) {
  simulated_cpu sim({"--memory-alias", "0x10000000,0x10000,0x20000000"});
  ASSERT_TRUE(sim.ok());
  sim.load_code(0x10000000, {STR_W1_X2, ADD_X0_1});
  sim.set_x(1, ADD_X0_100);
  sim.set_x(2, 0x7000000);  // the first run stores away from the code
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  EXPECT_EQ(sim.x(0), 1u);
  sim.set_x(2, 0x20000004);
  sim.set_pc(0x10000000);
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  EXPECT_EQ(sim.x(0), 101u);
}

// ---- Events and watchpoints ---------------------------------------------------------------------------------

// Straight-line code: adds, loads and stores, so that the decoded handlers and the class handlers both run.
std::vector<std::uint32_t> straight_line_code() {
  std::vector<std::uint32_t> words;
  for (int i = 0; i < 12; ++i) {
    words.push_back(ADD_X0_1);
    words.push_back(0xf9400444);  // ldr x4, [x2, #8]
    words.push_back(0xf9000844);  // str x4, [x2, #16]
    words.push_back(0xa9401845);  // ldp x5, x6, [x2]
    words.push_back(0x9e670000);  // fmov d0, x0 (left to the class handlers)
  }
  return words;
}

struct moment {
  std::uint64_t pc;
  std::uint64_t x0;
  std::int64_t time;
  bool operator==(const moment &) const = default;
};

std::vector<moment> seen;
void note_moment(simulator_state *sd, void *) {
  processor_state *cpu = STATE_CPU(sd, 0);
  seen.push_back({cpu->pc_fetch(cpu), aarch64_gpr_read_u64(cpu, 0, AARCH64_R31_IS_ZR), sim_events_time(sd)});
}
void note_and_stop(simulator_state *sd, void *data) {
  note_moment(sd, data);
  sim_halt(sd, nullptr, nullptr, 0, SIM_STOPPED, SIMSIG_INT);
}

struct timed_run {
  stop how;
  std::vector<moment> moments;
  bool operator==(const timed_run &) const = default;
};

// Runs the code with events at the given delays (the last one stops the run); answers what each event saw.
// The code has run once before, so that the timed run goes through cached entries.
timed_run events_seen(simulated_cpu &sim, const std::vector<int> &delays) {
  sim.set_x(0, 0);
  sim.set_pc(CODE_BASE);
  seen.clear();
  std::vector<queued_event *> events;
  for (std::size_t i = 0; i < delays.size(); ++i)
    events.push_back(events_schedule_plain(sim.sd(), delays[i], i + 1 == delays.size() ? note_and_stop : note_moment,
                                           nullptr));
  timed_run result;
  result.how = sim.run();
  result.moments = seen;
  // Events the run ended before are not left for the next run.
  for (std::size_t i = seen.size(); i < events.size(); ++i) sim_events_cancel(sim.sd(), events[i]);
  return result;
}

// A simulator holding the straight-line code, run once; traced keeps the word-by-word loop (the model prints
// nothing for this kind of trace).
void prepare_straight_line(simulated_cpu &sim, bool traced) {
  if (traced) sim.trace(TRACE_ALU_IDX);
  sim.set_x(2, 0x300000);
  sim.load_code(CODE_BASE, straight_line_code());
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
}

std::ostream &operator<<(std::ostream &os, const timed_run &r) {
  os << r.how << " with";
  for (const moment &m : r.moments) os << " (pc 0x" << std::hex << m.pc << std::dec << ", x0 " << m.x0 << ", time " << m.time << ")";
  return os;
}

TEST(event_timing, events_fire_after_the_same_instructions_as_word_by_word) {
  simulated_cpu decoded_sim, word_by_word;
  ASSERT_TRUE(decoded_sim.ok() && word_by_word.ok());
  prepare_straight_line(decoded_sim, false);
  prepare_straight_line(word_by_word, true);
  for (int delay = 0; delay < 64; ++delay) {
    const timed_run decoded = events_seen(decoded_sim, {delay / 2, delay});
    EXPECT_EQ(decoded, events_seen(word_by_word, {delay / 2, delay})) << "delay " << delay;
    if (delay < 58) {
      EXPECT_EQ(decoded.how, stopped(SIG_INT)) << "delay " << delay;
      ASSERT_EQ(decoded.moments.size(), 2u);
      EXPECT_EQ(decoded.moments[1].pc, decoded.moments[0].pc + 4 * static_cast<unsigned>(delay - delay / 2));
    }
  }
}

// A watchpoint on the PC is a watch condition: it is tested after every instruction, cached or not.
TEST(event_timing, pc_watchpoint_stops_in_the_middle_of_cached_code) {
  for (unsigned k : {1u, 7u, 23u, 40u}) {
    simulated_cpu sim;
    ASSERT_TRUE(sim.ok());
    prepare_straight_line(sim, false);
    sim.set_x(0, 0);
    sim.set_pc(CODE_BASE);
    sim_command_printf(sim.sd(), "watch-pc-breakpoint 0x%llx", static_cast<unsigned long long>(CODE_BASE + 4 * k));
    EXPECT_EQ(sim.run(), stopped(SIG_INT)) << k;
    EXPECT_EQ(sim.pc(), CODE_BASE + 4 * k) << k;
    EXPECT_EQ(sim.x(0), (k + 4) / 5) << k;  // one add in every five words
  }
}

// Each single step runs one instruction and stops with the trap, in both loops alike.
TEST(event_timing, single_steps_walk_the_same_instructions) {
  std::vector<std::uint64_t> pcs[2];
  for (int traced = 0; traced < 2; ++traced) {
    simulated_cpu sim;
    ASSERT_TRUE(sim.ok());
    if (traced) sim.trace(TRACE_ALU_IDX);
    sim.set_x(2, 0x300000);
    sim.load_code(CODE_BASE, {ADD_X0_1, 0xf9400444, 0x9e670000, SUBS_X3_1, 0x54ffff81});  // ... b.ne to the top
    sim.set_x(3, 3);
    for (int step = 0; step < 40; ++step) {
      sim_run_until_halt(sim.sd(), 1, 0);
      stop s{SIM_RUNNING, 0};
      sim_get_stop_reason(sim.sd(), &s.reason, &s.signal);
      ASSERT_EQ(s, stopped(SIG_TRAP)) << step;
      pcs[traced].push_back(sim.pc());
    }
    EXPECT_EQ(sim.x(0), 3u);
  }
  EXPECT_EQ(pcs[0], pcs[1]);
}

}  // namespace
}  // namespace aarch64_test
