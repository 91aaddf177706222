// The decoded run loop against what the word-by-word loop does: self-modifying code, stores beside code, blocks
// entered in the middle and crossing pages, events at exact ticks, PC watchpoints among cached instructions,
// flags handed to the class handlers, single steps and register trace files.
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/aarch64/aarch64-decoded.h"
#include "sim/common/sim-events.h"
#include "sim/common/sim-options.h"
#include "tests/sim/aarch64/cpu-fixture.h"
#include "tests/sim/common/hex-field-values.h"

namespace aarch64_test {
namespace {

constexpr std::uint32_t ADD_X0_1 = 0x91000400;     // add x0, x0, #1
constexpr std::uint32_t ADD_X0_2 = 0x91000800;     // add x0, x0, #2
constexpr std::uint32_t ADD_X0_4 = 0x91001000;     // add x0, x0, #4
constexpr std::uint32_t ADD_X0_8 = 0x91002000;     // add x0, x0, #8
constexpr std::uint32_t ADD_X0_16 = 0x91004000;    // add x0, x0, #16
constexpr std::uint32_t ADD_X0_100 = 0x91019000;   // add x0, x0, #100
constexpr std::uint32_t STR_W1_X2 = 0xb9000041;    // str w1, [x2]
constexpr std::uint32_t STR_W1_X2_12 = 0xb9000c41; // str w1, [x2, #12]
constexpr std::uint32_t STR_X1_X2 = 0xf9000041;    // str x1, [x2]
constexpr std::uint32_t SUBS_X3_1 = 0xf1000463;    // subs x3, x3, #1
constexpr std::uint32_t LDR_X4_X2_8 = 0xf9400444;  // ldr x4, [x2, #8]
constexpr std::uint32_t STR_X4_X2_16 = 0xf9000844; // str x4, [x2, #16]
constexpr std::uint32_t RET = 0xd65f03c0;          // ret
constexpr std::uint64_t DATA = 0x300000;           // data well away from the code

// b and bl by `words` words from the branch's own address.
constexpr std::uint32_t b_by(int words) { return 0x14000000u | (static_cast<std::uint32_t>(words) & 0x3ffffffu); }
constexpr std::uint32_t bl_by(int words) { return 0x94000000u | (static_cast<std::uint32_t>(words) & 0x3ffffffu); }
constexpr std::uint32_t b_ne_by(int words) {
  return 0x54000001u | ((static_cast<std::uint32_t>(words) & 0x7ffffu) << 5);
}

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

// The store is the first instruction of a block and rewrites its fourth, which has been decoded with it.
TEST(self_modifying_code, store_rewrites_a_later_instruction_of_its_own_block) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.load_code(CODE_BASE, {STR_W1_X2_12, ADD_X0_1, ADD_X0_2, ADD_X0_4, ADD_X0_8});
  sim.set_x(1, ADD_X0_100);
  sim.set_x(2, DATA);
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  EXPECT_EQ(sim.x(0), 15u);
  ASSERT_TRUE(decoded_at(sim, CODE_BASE + 12));
  sim.set_x(0, 0);
  sim.set_x(2, CODE_BASE);
  sim.set_pc(CODE_BASE);
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  EXPECT_EQ(sim.x(0), 1u + 2u + 100u + 8u);
}

// Code decoded high in the memory, above data that stores reached directly before: a later store into its
// words still replaces what runs, and stores to the data below and above it still land.
TEST(self_modifying_code, store_into_code_decoded_in_the_middle_of_the_memory) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  const std::uint64_t high_code = 0x500000, below = 0x400000, above = 0x600000;
  sim.load_code(CODE_BASE, {STR_X1_X2});
  sim.set_x(1, 0x1111);
  for (std::uint64_t data : {below, above}) {  // direct stores, with no code above the first page yet
    sim.set_x(2, data);
    sim.set_pc(CODE_BASE);
    EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  }
  sim.load_code(high_code, {ADD_X0_1});
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  EXPECT_EQ(sim.x(0), 1u);
  ASSERT_TRUE(decoded_at(sim, high_code));
  for (const auto &[address, value] : {std::pair{below, std::uint64_t{0x2222}}, std::pair{above, std::uint64_t{0x3333}},
                                       std::pair{high_code, std::uint64_t{PSEUDO_HALT} << 32 | ADD_X0_100}}) {
    sim.set_x(1, value);
    sim.set_x(2, address);
    sim.set_pc(CODE_BASE);
    EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
    EXPECT_EQ(sim.read_u64(address), value);
  }
  sim.set_x(0, 0);
  sim.set_pc(high_code);
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  EXPECT_EQ(sim.x(0), 100u);
}

// Code decoded while the memory trace kept every access away from the direct regions: when a later untraced run
// opens them, the store region leaves the code's page out, and a store there still replaces what runs.
TEST(self_modifying_code, store_into_code_decoded_in_a_run_under_the_memory_trace) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  const std::uint64_t high_code = 0x500000;
  sim.trace(TRACE_MEMORY_IDX);
  sim.load_code(high_code, {ADD_X0_1});
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  ASSERT_TRUE(decoded_at(sim, high_code));
  sim.cpu()->trace.trace_flags[TRACE_MEMORY_IDX] = 0;
  sim.cpu()->trace.trace_any_p = 0;
  sim.load_code(CODE_BASE, {STR_X1_X2});
  sim.set_x(1, std::uint64_t{PSEUDO_HALT} << 32 | ADD_X0_100);
  sim.set_x(2, high_code);
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  sim.set_x(0, 0);
  sim.set_pc(high_code);
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  EXPECT_EQ(sim.x(0), 100u);
}

// A branch that has kept the block it goes to runs what its words hold now: after a store drops the block,
// and after another block took the block's slot (so that no slot holds it when its words change).
TEST(self_modifying_code, a_branch_that_kept_its_target_block_runs_the_new_words) {
  constexpr std::uint64_t TARGET = CODE_BASE + 0x100;
  constexpr std::uint64_t SAME_SLOT = TARGET + 4 * AARCH64_BLOCK_SLOTS;  // another PC of the target's slot
  for (bool other_block_in_the_slot : {false, true}) {
    simulated_cpu sim;
    ASSERT_TRUE(sim.ok());
    sim.load_code(CODE_BASE, {0x14000040}, false);  // b TARGET
    sim.load_code(TARGET, {ADD_X0_1});
    sim.load_code(SAME_SLOT, {ADD_X0_2});
    const auto run_from = [&](std::uint64_t pc) {
      sim.set_x(0, 0);
      sim.set_pc(pc);
      EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
      return sim.x(0);
    };
    for (int round = 0; round < 3; ++round) EXPECT_EQ(run_from(CODE_BASE), 1u) << round;  // the branch keeps it
    if (other_block_in_the_slot) {
      EXPECT_EQ(run_from(SAME_SLOT), 2u);
    }
    sim.write_u32(TARGET, ADD_X0_100);
    EXPECT_EQ(run_from(CODE_BASE), 100u) << other_block_in_the_slot;
  }
}

// A block entered in its middle runs from there; blocks that overlap all drop a word that a store rewrites.
TEST(decoded_blocks, branch_into_the_middle_of_a_block_and_a_store_to_both) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.load_code(CODE_BASE, {ADD_X0_1, ADD_X0_2, ADD_X0_4, ADD_X0_8, ADD_X0_16});
  const std::uint64_t branch = CODE_BASE + 0x100, store = CODE_BASE + 0x200;
  sim.load_code(branch, {0x17ffffc3}, false);  // b to the fourth word of the block
  sim.load_code(store, {STR_W1_X2});
  const auto run_from = [&](std::uint64_t pc) {
    sim.set_x(0, 0);
    sim.set_pc(pc);
    EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
    return sim.x(0);
  };
  EXPECT_EQ(run_from(CODE_BASE), 31u);
  EXPECT_EQ(run_from(CODE_BASE + 8), 4u + 8u + 16u);
  EXPECT_EQ(run_from(branch), 8u + 16u);
  EXPECT_EQ(run_from(CODE_BASE), 31u);
  // The store replaces the third word, held by the blocks from the first and from the third word.
  sim.set_x(1, ADD_X0_100);
  sim.set_x(2, CODE_BASE + 8);
  run_from(store);
  EXPECT_EQ(run_from(CODE_BASE), 1u + 2u + 100u + 8u + 16u);
  EXPECT_EQ(run_from(CODE_BASE + 8), 100u + 8u + 16u);
}

// A compare and the conditional branch after it run as one fused pair: entered at the branch, the branch runs
// alone on the flags it finds; a store that rewrites the branch, and one that rewrites the block the branch
// has kept, are seen by the next run of the pair.
TEST(decoded_blocks, fused_compare_and_branch_entered_at_the_branch_and_rewritten) {
  constexpr std::uint32_t CMP_X3_0 = 0xf100007f, B_EQ_2 = 0x54000040, B_NE_2 = 0x54000041;
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.load_code(CODE_BASE, {CMP_X3_0, B_EQ_2, ADD_X0_1, ADD_X0_2});
  const std::uint64_t branch = CODE_BASE + 0x100, store = CODE_BASE + 0x200;
  sim.load_code(branch, {0x17ffffc1}, false);  // b to the second word, the pair's branch
  sim.load_code(store, {STR_W1_X2});
  const auto run_from = [&](std::uint64_t pc, std::uint64_t x3, std::uint32_t nzcv = 0) {
    sim.set_x(0, 0);
    sim.set_x(3, x3);
    sim.set_nzcv(nzcv);
    sim.set_pc(pc);
    EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
    return sim.x(0);
  };
  for (int round = 0; round < 3; ++round) {  // taken, then kept
    EXPECT_EQ(run_from(CODE_BASE, 0), 2u) << round;
    EXPECT_EQ(run_from(CODE_BASE, 1), 3u) << round;
  }
  EXPECT_EQ(run_from(branch, 0, 0x4), 2u);  // Z set: b.eq taken from the flags as they were
  EXPECT_EQ(run_from(branch, 0, 0x0), 3u);
  sim.set_x(1, B_NE_2);
  sim.set_x(2, CODE_BASE + 4);
  run_from(store, 0);
  EXPECT_EQ(run_from(CODE_BASE, 0), 3u);
  EXPECT_EQ(run_from(CODE_BASE, 1), 2u);
  sim.set_x(1, ADD_X0_100);
  sim.set_x(2, CODE_BASE + 12);
  run_from(store, 0);
  EXPECT_EQ(run_from(CODE_BASE, 1), 100u);
  EXPECT_EQ(run_from(CODE_BASE, 0), 101u);
}

// A block runs on from one page into the next; a store into the second page rewrites what runs there, and data
// stored beside it drops nothing.
TEST(decoded_blocks, block_crossing_a_page_boundary) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  const std::uint64_t start = 0x10ff0, second_page = 0x11000;
  sim.load_code(start, {STR_W1_X2, ADD_X0_1, ADD_X0_2, ADD_X0_4, ADD_X0_8, ADD_X0_16});
  sim.set_x(1, ADD_X0_100);
  sim.set_x(2, second_page + 0x100);  // data in the second page
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  EXPECT_EQ(sim.x(0), 31u);
  for (unsigned k = 0; k < 6; ++k) EXPECT_TRUE(decoded_at(sim, start + 4 * k)) << k;
  EXPECT_EQ(sim.read_u32(second_page + 0x100), ADD_X0_100);
  sim.set_x(0, 0);
  sim.set_x(2, second_page + 4);  // the add of 16
  sim.set_pc(start);
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  EXPECT_EQ(sim.x(0), 1u + 2u + 4u + 8u + 100u);
}

// An eight-byte store that starts in the page before the code and ends in its first word.
TEST(self_modifying_code, store_running_into_a_code_page_from_the_page_before) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  const std::uint64_t code = 0x11000, store = 0x20000;
  sim.load_code(code, {ADD_X0_1, ADD_X0_2});
  sim.load_code(store, {STR_X1_X2});
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));  // the store's code, run first, decodes its own page only
  sim.set_pc(code);
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  EXPECT_EQ(sim.x(0), 3u);
  sim.set_x(1, std::uint64_t{ADD_X0_100} << 32);
  sim.set_x(2, code - 4);
  sim.set_pc(store);
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  sim.set_x(0, 0);
  sim.set_pc(code);
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  EXPECT_EQ(sim.x(0), 102u);
}

// ---- Flags handed between the decoded handlers and the class handlers ----------------------------------------

constexpr std::uint32_t MRS_X1_NZCV = 0xd53b4201;   // mrs x1, nzcv (a class handler reads the flags)
constexpr std::uint32_t MSR_NZCV_X4 = 0xd51b4204;   // msr nzcv, x4 (a class handler writes them)
constexpr std::uint32_t CSET_X6_EQ = 0x9a9f17e6;    // cset x6, eq
constexpr std::uint32_t CSET_X7_MI = 0x9a9f57e7;    // cset x7, mi
constexpr std::uint32_t ADD_X5_1 = 0x910004a5;      // add x5, x5, #1

const insn_case FLAG_CASES[] = {
    {.name = "subs_result_read_by_mrs",
     .words = {SUBS_X3_1, MRS_X1_NZCV},
     .in = {{3, 0}},
     .out = {{1, 0x80000000}},  // 0 - 1: negative, with a borrow
     .nzcv_out = N},
    {.name = "msr_sets_n_and_z_together_for_decoded_branches",
     .words = {MSR_NZCV_X4, 0x54000040, ADD_X5_1, 0x54000044, ADD_X5_1, CSET_X6_EQ, CSET_X7_MI},  // b.eq, b.mi +8
     .in = {{4, 0xc0000000}},
     .out = {{5, 0}, {6, 1}, {7, 1}},
     .nzcv_out = N | Z},
    {.name = "ccmp_fallback_flags_read_by_mrs",
     .words = {0xfa40186c, MRS_X1_NZCV},  // ccmp x3, #0, #12, ne: with Z set, the flags become #12
     .in = {{3, 5}},
     .nzcv_in = Z,
     .out = {{1, 0xc0000000}},
     .nzcv_out = N | Z},
    {.name = "adds_carry_into_adc",
     .words = {0xab030063, 0x9a1f03e8},  // adds x3, x3, x3; adc x8, xzr, xzr
     .in = {{3, 0x8000000000000000}},
     .out = {{3, 0}, {8, 1}},
     .nzcv_out = Z | C | V},
};

class decoded_flags : public testing::TestWithParam<insn_case> {};
TEST_P(decoded_flags, pass_to_and_from_the_class_handlers) { run_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(cases, decoded_flags, testing::ValuesIn(FLAG_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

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
timed_run events_seen(simulated_cpu &sim, const std::vector<int> &delays, std::uint64_t x3 = 0) {
  sim.set_x(0, 0);
  sim.set_x(3, x3);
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

// A simulator holding the straight-line code, run once; traced keeps the word-by-word loop.
void prepare_straight_line(simulated_cpu &sim, bool traced) {
  if (traced) sim.keep_word_by_word();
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

// Code of decoded instructions only, so that whole blocks run: a long straight line (blocks of 32 words), a loop
// whose block runs itself again and goes on after it, and branches that leave blocks in their middle; x3 is the
// loop's count.
struct code_shape {
  const char *name;
  std::vector<std::uint32_t> words;
  std::uint64_t x3;
};

std::vector<std::uint32_t> long_straight_line() {
  std::vector<std::uint32_t> words;
  for (int i = 0; i < 10; ++i)  // the fourth word: add x9, x9, x0
    words.insert(words.end(), {ADD_X0_1, LDR_X4_X2_8, STR_X4_X2_16, 0x8b000129});
  return words;
}

std::vector<std::uint32_t> branches_in_blocks() {
  std::vector<std::uint32_t> words;
  for (int i = 0; i < 6; ++i)  // cbz x0 not taken, cbnz x0 taken over the add of 100
    words.insert(words.end(), {ADD_X0_1, 0xb4000040, ADD_X0_2, 0xb5000040, ADD_X0_100, ADD_X0_4});
  return words;
}

// A loop of two blocks that keep each other: the first, of the most words a block holds, ends with a B.NE with
// no entry after it, taken to the second, whose CBNZ is taken back to the first.
std::vector<std::uint32_t> full_block_left_at_its_last_word() {
  std::vector<std::uint32_t> words = {SUBS_X3_1};
  words.insert(words.end(), AARCH64_BLOCK_LENGTH - 2, ADD_X0_1);
  const auto back = static_cast<std::uint32_t>(-static_cast<int>(AARCH64_BLOCK_LENGTH) - 2);
  const std::uint32_t cbnz_x3_back = 0xb5000003u | ((back & 0x7ffffu) << 5);
  words.insert(words.end(), {b_ne_by(2), b_by(3), ADD_X0_2, cbnz_x3_back, ADD_X0_4});
  return words;
}

const code_shape CODE_SHAPES[] = {
    {"long_straight_line", long_straight_line(), 0},
    {"loop", {ADD_X0_1, LDR_X4_X2_8, STR_X4_X2_16, SUBS_X3_1, 0x54ffff81, ADD_X0_2, ADD_X0_4, ADD_X0_8},  // b.ne to the add
     12},
    {"branches_in_blocks", branches_in_blocks(), 0},
    // A compare and the branch after it, looping to the start of the block.
    {"compare_and_branch_loop", {ADD_X0_1, 0xeb03001f, 0x54ffffc1, ADD_X0_2, ADD_X0_4}, 12},  // cmp x0, x3; b.ne
    // The loop's last round falls through to the end of its block, which branches on over an add of 100.
    {"loop_left_at_the_end_of_its_block",
     {ADD_X0_1, SUBS_X3_1, 0x54ffffc1, ADD_X0_2, 0x14000002, ADD_X0_100, ADD_X0_4, ADD_X0_8},  // b.ne, b +8
     12},
    // Blocks that run on through a B (the third instruction) to a call of a function whose return goes to a B
    // back to the loop's count, all in a loop.
    {"blocks_run_on_through_branches",
     {ADD_X0_1, LDR_X4_X2_8, b_by(4), SUBS_X3_1, b_ne_by(-4), b_by(6), bl_by(3), b_by(-4), ADD_X0_100, ADD_X0_4, RET},
     12},
    {"full_block_left_at_its_last_word", full_block_left_at_its_last_word(), 6},
};

std::ostream &operator<<(std::ostream &os, const code_shape &c) { return os << c.name; }

void prepare(simulated_cpu &sim, const code_shape &code, bool traced) {
  if (traced) sim.keep_word_by_word();
  sim.set_x(2, DATA);
  sim.set_x(3, code.x3);
  sim.load_code(CODE_BASE, code.words);
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
}

class events_in_blocks : public testing::TestWithParam<code_shape> {};

// Events due at every tick of the run, in the middle of blocks and at their ends, fire after the same
// instructions as in the word-by-word loop.
TEST_P(events_in_blocks, fire_after_the_same_instructions_as_word_by_word) {
  const code_shape &code = GetParam();
  simulated_cpu decoded_sim, word_by_word;
  ASSERT_TRUE(decoded_sim.ok() && word_by_word.ok());
  prepare(decoded_sim, code, false);
  prepare(word_by_word, code, true);
  for (int delay = 0; delay < 72; ++delay) {
    const timed_run decoded = events_seen(decoded_sim, {delay / 3, delay}, code.x3);
    EXPECT_EQ(decoded, events_seen(word_by_word, {delay / 3, delay}, code.x3)) << "delay " << delay;
  }
}

// A PC watchpoint on the third instruction of a block stops there, in every round of the loop, and the run goes
// on from there as word by word.
TEST_P(events_in_blocks, pc_watchpoint_on_the_third_instruction_of_a_block) {
  const code_shape &code = GetParam();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> stops[2];
  for (int traced = 0; traced < 2; ++traced) {
    simulated_cpu sim({"--environment", "operating"});
    ASSERT_TRUE(sim.ok());
    prepare(sim, code, traced != 0);
    sim.set_x(0, 0);
    sim.set_x(3, code.x3);
    sim.set_pc(CODE_BASE);
    sim_command_printf(sim.sd(), "watch-pc-int 0x%llx", static_cast<unsigned long long>(CODE_BASE + 8));
    for (int round = 0; round < 4; ++round) {
      EXPECT_EQ(sim.run(), stopped(SIG_TRAP)) << round;
      stops[traced].push_back({sim.pc(), sim.x(0)});
    }
  }
  EXPECT_EQ(stops[0], stops[1]);
  EXPECT_EQ(stops[0][0], std::make_pair(CODE_BASE + 8, std::uint64_t{1}));
}

INSTANTIATE_TEST_SUITE_P(shapes, events_in_blocks, testing::ValuesIn(CODE_SHAPES),
                         [](const auto &info) { return std::string(info.param.name); });

// The countdown a run of blocks holds passes from block to block through every way of going on (a kept
// branch, a call, a return looked up, a loop run again) and is held anew whenever it runs out: events due just
// before, at and after the end of each of the first held periods fire after the same instructions as in the
// word-by-word loop.
TEST(event_timing, events_at_the_ends_of_the_held_periods_fire_as_word_by_word) {
  const code_shape calls = {"loop_of_calls",
                            {ADD_X0_1, 0x94000004, SUBS_X3_1, 0x54ffffa1, 0x14000003, ADD_X0_2, 0xd65f03c0},
                            2000 + 3 * AARCH64_HELD_TICKS / 6};  // six instructions a round
  simulated_cpu decoded_sim, word_by_word;
  ASSERT_TRUE(decoded_sim.ok() && word_by_word.ok());
  prepare(decoded_sim, calls, false);
  prepare(word_by_word, calls, true);
  for (int period = 1; period <= 3; ++period) {
    for (int offset = -3; offset <= 3; ++offset) {
      const int delay = period * static_cast<int>(AARCH64_HELD_TICKS) + offset;
      const timed_run decoded = events_seen(decoded_sim, {delay - 7, delay}, calls.x3);
      EXPECT_EQ(decoded, events_seen(word_by_word, {delay - 7, delay}, calls.x3)) << "delay " << delay;
      EXPECT_EQ(decoded.how, stopped(SIG_INT)) << "delay " << delay;
    }
  }
}

// A stop request from the interrupt path (Ctrl-C), made while a loop of decoded blocks runs, is taken within
// the ticks a run of blocks holds and one block more.
simulator_state *request_target = nullptr;
volatile std::uint64_t x0_at_request = 0;
void request_stop_from_signal(int) {
  x0_at_request = request_target->cpu->arch.gr[0];
  sim_request_stop(request_target);
}
void give_up(simulator_state *sd, void *) { sim_halt(sd, nullptr, nullptr, 0, SIM_STOPPED, SIMSIG_TRAP); }

TEST(event_timing, a_stop_request_from_the_interrupt_path_is_taken_within_the_held_ticks) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.load_code(CODE_BASE, {ADD_X0_1, 0x17ffffff});  // loop: add x0, x0, #1; b loop
  request_target = sim.sd();
  x0_at_request = 0;
  struct sigaction action {}, previous{};
  action.sa_handler = request_stop_from_signal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  queued_event *guard = events_schedule_plain(sim.sd(), 4'000'000'000, give_up, nullptr);
  itimerval timer{};
  timer.it_value.tv_usec = 20'000;
  setitimer(ITIMER_REAL, &timer, nullptr);
  const stop how = sim.run();
  sigaction(SIGALRM, &previous, nullptr);
  ASSERT_EQ(how, stopped(SIG_INT));
  sim_events_cancel(sim.sd(), guard);
  ASSERT_NE(x0_at_request, 0u);
  // Two instructions a round.
  EXPECT_LE(2 * (sim.x(0) - x0_at_request), AARCH64_HELD_TICKS + AARCH64_BLOCK_LENGTH + 2);
}

// Each single step runs one instruction and stops with the trap, in both loops alike.
TEST(event_timing, single_steps_walk_the_same_instructions) {
  std::vector<std::uint64_t> pcs[2];
  for (int traced = 0; traced < 2; ++traced) {
    simulated_cpu sim;
    ASSERT_TRUE(sim.ok());
    if (traced) sim.keep_word_by_word();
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

// ---- Memory instructions that run their class handlers in place (under the memory trace) -------------------

// Code whose loads and stores rewrite code, land beside it or fault in the middle of a block, with the
// registers it starts from.
struct memory_traced_code {
  const char *name;
  std::vector<std::uint32_t> words;
  std::vector<reg> in;
};

const memory_traced_code MEMORY_TRACED_CODE[] = {
    {"store_rewrites_the_next_instruction", {STR_W1_X2, ADD_X0_1}, {{1, ADD_X0_100}, {2, CODE_BASE + 4}}},
    {"store_rewrites_a_later_instruction_of_its_block",
     {STR_W1_X2_12, ADD_X0_1, ADD_X0_2, ADD_X0_4, ADD_X0_8},
     {{1, ADD_X0_100}, {2, CODE_BASE}}},
    {"store_rewrites_a_loop_body_between_two_loops",
     {ADD_X0_1, SUBS_X3_1, 0x54ffffc1, 0xb50000a5, STR_W1_X2, 0xd2800063, 0xd2800025, 0x17fffff9},
     {{1, ADD_X0_100}, {2, CODE_BASE}, {3, 5}, {5, 0}}},
    {"stores_to_data_beside_the_code",
     {0xf8207840, ADD_X0_1, 0xf101001f, 0x54ffffa1},  // str x0, [x2, x0, lsl #3]; add; cmp x0, #64; b.ne
     {{2, CODE_BASE + 0x100}}},
    {"load_fault_after_flags_in_the_middle_of_a_block",
     {SUBS_X3_1, ADD_X0_1, LDR_X4_X2_8, ADD_X0_2, ADD_X0_4},
     {{2, 0x9000000}, {3, 0}}},
    {"pair_store_fault_in_its_second_element",
     {SUBS_X3_1, ADD_X0_1, 0xa9810440, ADD_X0_2},  // stp x0, x1, [x2, #16]!
     {{1, 0x55}, {2, 0x7fffff0 - 8}, {3, 5}}},
};

std::ostream &operator<<(std::ostream &os, const memory_traced_code &c) { return os << c.name; }

// What a run under the memory trace showed: how it stopped and when, the registers, flags and code words after
// it, what an event saw, and the lines printed.
struct memory_traced_run {
  stop how;
  std::int64_t time;
  std::uint64_t pc;
  std::vector<std::uint64_t> x;
  std::uint32_t nzcv;
  std::vector<unsigned char> code;
  std::vector<moment> moments;
  std::string lines;
  bool operator==(const memory_traced_run &) const = default;
};

memory_traced_run run_memory_traced(simulated_cpu &sim, const memory_traced_code &code, int note_delay) {
  for (const reg &r : code.in) sim.set_x(r.number, r.value);
  sim.set_x(0, 0);
  sim.set_nzcv(0);
  sim.set_pc(CODE_BASE);
  seen.clear();
  queued_event *note = events_schedule_plain(sim.sd(), note_delay, note_moment, nullptr);
  memory_traced_run r;
  r.how = sim.run_capturing_stderr(r.lines);
  if (seen.empty()) sim_events_cancel(sim.sd(), note);
  r.time = sim_events_time(sim.sd());
  r.pc = sim.pc();
  for (unsigned k = 0; k < 7; ++k) r.x.push_back(sim.x(k));
  r.nzcv = sim.nzcv();
  r.code = sim.read_bytes(CODE_BASE, 4 * static_cast<std::uint32_t>(code.words.size()));
  r.moments = seen;
  return r;
}

// Runs the code under the traces named, through the blocks and word by word: each run, twice from the same code
// (the second through the blocks the first left), with an event at every tick, prints the same lines, rewrites
// the same code, stops at the same tick with the same registers and flags, and shows the event the same
// processor.
void expect_traced_as_word_by_word(const memory_traced_code &code, std::initializer_list<int> traces) {
  for (int delay = 0; delay < 24; ++delay) {
    simulated_cpu decoded_sim, word_by_word;
    ASSERT_TRUE(decoded_sim.ok() && word_by_word.ok());
    word_by_word.keep_word_by_word();
    for (simulated_cpu *sim : {&decoded_sim, &word_by_word}) {
      for (int kind : traces) sim->trace(kind);
      sim->load_code(CODE_BASE, code.words);
    }
    for (int round = 0; round < 2; ++round) {
      const memory_traced_run decoded = run_memory_traced(decoded_sim, code, delay);
      const memory_traced_run expected = run_memory_traced(word_by_word, code, delay);
      EXPECT_EQ(decoded.lines, expected.lines) << "event at " << delay << ", round " << round;
      EXPECT_TRUE(decoded == expected) << "event at " << delay << ", round " << round << ": " << decoded.how << " at "
                                       << decoded.time << ", expected " << expected.how << " at " << expected.time;
    }
  }
}

class memory_in_place : public testing::TestWithParam<memory_traced_code> {};

// Under the memory trace the decoded loop runs the class handlers of loads and stores in place, inside the
// blocks.
TEST_P(memory_in_place, runs_as_word_by_word) { expect_traced_as_word_by_word(GetParam(), {TRACE_MEMORY_IDX}); }

// Under the register and decode traces every instruction runs its class handler with its word taken from the
// blocks, which stores into the code drop.
TEST_P(memory_in_place, words_from_the_blocks_under_the_register_and_decode_traces) {
  expect_traced_as_word_by_word(GetParam(), {TRACE_REGISTER_IDX});
  expect_traced_as_word_by_word(GetParam(), {TRACE_DECODE_IDX, TRACE_DISASM_IDX});
  expect_traced_as_word_by_word(GetParam(), {TRACE_REGISTER_IDX, TRACE_MEMORY_IDX, TRACE_INSN_IDX});
}

INSTANTIATE_TEST_SUITE_P(shapes, memory_in_place, testing::ValuesIn(MEMORY_TRACED_CODE),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Register trace files ----------------------------------------------------------------------------------

// Code that loads each of hex_field_values from a table into a register, first whole and then its low half
// into the 32-bit view, each value twice over in a row into one register (the second load changes nothing),
// the registers taken in turn from 0 to 30 (but X2, the table's base, and X3, the count of rounds); now and
// then SP and WSP take the value and the zero register a load. The count of rounds in X3 takes the code round
// twice, the second time through the blocks the first left. Alongside, the lines "GR[..] changes" and "GR[31]
// NOT CHANGED!" the run prints, as printf prints them.
struct register_trace_code {
  std::vector<std::uint32_t> words;
  std::vector<std::uint64_t> table;
  std::string gr_lines;
};

register_trace_code make_register_trace_code(std::uint64_t table_at) {
  enum op_kind { LOAD_X, LOAD_W, MOV_SP_X1, MOV_WSP_W1, LOAD_XZR, SUBS_X3_1 };
  struct op {
    op_kind kind;
    unsigned reg = 0;
    std::size_t index = 0;
  };
  register_trace_code code;
  code.table = hex_field_values();
  std::vector<op> body;
  unsigned reg = 0;
  for (op_kind kind : {LOAD_X, LOAD_W}) {
    for (std::size_t index = 0; index < code.table.size(); ++index) {
      body.push_back({kind, reg, index});
      body.push_back({kind, reg, index});
      if (reg == 1 && index % 3 == 0) {
        body.push_back({kind == LOAD_X ? MOV_SP_X1 : MOV_WSP_W1});
        body.push_back({LOAD_XZR});
      }
      reg = reg == 30 ? 0 : reg == 1 ? 4 : reg + 1;
    }
  }
  body.push_back({SUBS_X3_1, 3});
  for (const op &o : body) {
    const auto index = static_cast<std::uint32_t>(o.index);
    switch (o.kind) {
      case LOAD_X: code.words.push_back(0xf9400040 | index << 10 | o.reg); break;       // ldr xN, [x2, #8*index]
      case LOAD_W: code.words.push_back(0xb9400040 | 2 * index << 10 | o.reg); break;   // ldr wN, [x2, #8*index]
      case MOV_SP_X1: code.words.push_back(0x9100003f); break;                          // mov sp, x1
      case MOV_WSP_W1: code.words.push_back(0x1100003f); break;                         // mov wsp, w1
      case LOAD_XZR: code.words.push_back(0xf940005f); break;                           // ldr xzr, [x2]
      case SUBS_X3_1: code.words.push_back(0xf1000463); break;                          // subs x3, x3, #1
    }
  }
  const auto back = static_cast<std::uint32_t>(-static_cast<std::int32_t>(code.words.size()));
  code.words.push_back(0x54000001 | (back & 0x7ffff) << 5);  // b.ne to the top

  std::uint64_t regs[32] = {};  // as the run starts: all zero but the table's base and the count of rounds
  regs[2] = table_at;
  regs[3] = 2;
  auto write = [&](unsigned n, std::uint64_t value, bool wide) {
    char line[96] = "";
    if (wide && regs[n] != value)
      std::snprintf(line, sizeof line, "reg:      GR[%2u] changes from %16llx to %16llx\n", n,
                    static_cast<unsigned long long>(regs[n]), static_cast<unsigned long long>(value));
    else if (!wide && static_cast<std::uint32_t>(regs[n]) != value)
      std::snprintf(line, sizeof line, "reg:      GR[%2u] changes from %8x to %8x\n", n,
                    static_cast<std::uint32_t>(regs[n]), static_cast<std::uint32_t>(value));
    code.gr_lines += line;
    regs[n] = value;
  };
  for (int round = 0; round < 2; ++round) {
    for (const op &o : body) {
      switch (o.kind) {
        case LOAD_X: write(o.reg, code.table[o.index], true); break;
        case LOAD_W: write(o.reg, static_cast<std::uint32_t>(code.table[o.index]), false); break;
        case MOV_SP_X1: write(31, regs[1], true); break;
        case MOV_WSP_W1: write(31, static_cast<std::uint32_t>(regs[1]), false); break;
        case LOAD_XZR: code.gr_lines += "reg:      GR[31] NOT CHANGED!\n"; break;
        case SUBS_X3_1: write(3, regs[3] - 1, true); break;
      }
    }
  }
  return code;
}

// The register trace file of that code through the blocks is the word-by-word loop's byte for byte, and its
// register lines are those printf prints.
TEST(register_trace, file_lines_through_the_blocks_as_word_by_word_and_printf) {
  const register_trace_code code = make_register_trace_code(DATA);
  std::string files[2];
  for (int word_by_word = 0; word_by_word < 2; ++word_by_word) {
    const std::string path = ::testing::TempDir() + "run_cache_register_trace_" + std::to_string(getpid()) + "_" +
                             std::to_string(word_by_word) + ".txt";
    {
      simulated_cpu sim({"--trace-file", path.c_str()});
      ASSERT_TRUE(sim.ok());
      if (word_by_word) sim.keep_word_by_word();
      sim.load_code(CODE_BASE, code.words);
      for (std::size_t i = 0; i < code.table.size(); ++i) sim.write_value(DATA + 8 * i, code.table[i], 8);
      for (unsigned reg = 0; reg < 32; ++reg) sim.set_x(reg, 0);
      sim.set_x(2, DATA);
      sim.set_x(3, 2);
      sim.set_pc(CODE_BASE);
      sim.trace(TRACE_REGISTER_IDX);
      EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
    }
    std::ifstream in(path, std::ios::binary);
    files[word_by_word].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
  }
  EXPECT_EQ(files[0], files[1]);
  std::string gr_lines;
  std::istringstream lines(files[0]);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("reg:      GR[")) gr_lines += line + "\n";
  EXPECT_EQ(gr_lines, code.gr_lines);
}

// ---- Blocks that run on through a B or BL into the words at its target --------------------------------------

// Code whose blocks run on through branches, with stores into the words continued into (from before and after
// the branch in the same block, into the branch itself), a fault after a branch, a block filled after one, and a
// call and its return among such blocks (a BL ends its block).
// add; b 4; two adds of 100; then adds, more than the rest of the block holds: it ends by going on at the next
// word after its last.
std::vector<std::uint32_t> block_filled_after_a_branch() {
  std::vector<std::uint32_t> words = {ADD_X0_1, b_by(3), ADD_X0_100, ADD_X0_100};
  for (std::uint32_t k = 0; k < AARCH64_BLOCK_LENGTH + 4; ++k) words.push_back(k % 2 ? ADD_X0_2 : ADD_X0_4);
  return words;
}

const memory_traced_code CONTINUED_CODE[] = {
    {"block_filled_after_a_branch", block_filled_after_a_branch(), {}},
    {"store_before_the_branch_into_a_word_after_it",
     {STR_W1_X2, ADD_X0_1, b_by(3), ADD_X0_100, ADD_X0_100, ADD_X0_2, ADD_X0_4},
     {{1, ADD_X0_8}, {2, CODE_BASE + 24}}},
    {"store_after_the_branch_into_a_later_word",
     {ADD_X0_1, b_by(2), ADD_X0_100, STR_W1_X2, ADD_X0_2},
     {{1, ADD_X0_8}, {2, CODE_BASE + 16}}},
    {"store_after_the_branch_into_the_first_word_of_its_loop",
     {ADD_X0_1, b_by(2), ADD_X0_100, STR_W1_X2, SUBS_X3_1, b_ne_by(-5)},
     {{1, ADD_X0_8}, {2, CODE_BASE}, {3, 3}}},
    {"store_into_the_branch_run_on_through",
     {STR_W1_X2, ADD_X0_1, b_by(2), ADD_X0_2, ADD_X0_4},
     {{1, ADD_X0_8}, {2, CODE_BASE + 8}}},
    // add; b 5; ... 5: add; b 2; 2: str (into word 3); 3: add; b 7; 7: the halt.
    {"store_into_a_word_continued_into_after_a_branch_back",
     {ADD_X0_1, b_by(4), STR_W1_X2, ADD_X0_2, b_by(3), ADD_X0_4, b_by(-4)},
     {{1, ADD_X0_8}, {2, CODE_BASE + 12}}},
    {"load_fault_after_the_branch",
     {SUBS_X3_1, ADD_X0_1, b_by(2), ADD_X0_100, LDR_X4_X2_8, ADD_X0_2},
     {{2, 0x9000000}, {3, 0}}},
    // add; bl 4; 2: add; b 7; 4: add; ret; add of 100 (where a lost link would return to); 7: add, the halt.
    {"call_and_return_among_blocks_run_on_through",
     {ADD_X0_1, bl_by(3), ADD_X0_2, b_by(4), ADD_X0_4, RET, ADD_X0_100, ADD_X0_8},
     {{30, CODE_BASE + 24}}},
};

class continued_blocks : public testing::TestWithParam<memory_traced_code> {};

// Each case's first block runs on through a branch.
TEST_P(continued_blocks, are_built) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  sim.load_code(CODE_BASE, GetParam().words);
  for (const reg &r : GetParam().in) sim.set_x(r.number, r.value);
  sim.run();
  EXPECT_NE(sim.cpu()->run_cache->continued_blocks, 0u);
}

// Untraced, with the memory instructions in place and calls left to the class handlers, and with every
// instruction through its class handler after a trace point, with an event at every tick: each run as the
// word-by-word loop runs it.
TEST_P(continued_blocks, run_as_word_by_word) {
  for (std::initializer_list<int> traces :
       {std::initializer_list<int>{}, {TRACE_MEMORY_IDX, TRACE_BRANCH_IDX}, {TRACE_REGISTER_IDX, TRACE_INSN_IDX}})
    expect_traced_as_word_by_word(GetParam(), traces);
}

INSTANTIATE_TEST_SUITE_P(shapes, continued_blocks, testing::ValuesIn(CONTINUED_CODE),
                         [](const auto &info) { return std::string(info.param.name); });

// X0 after a run from `pc` with X0 zero, which ends at a halt.
std::uint64_t x0_after_run_from(simulated_cpu &sim, std::uint64_t pc) {
  sim.set_x(0, 0);
  sim.set_pc(pc);
  EXPECT_EQ(sim.run(), stopped(SIG_TRAP));
  return sim.x(0);
}

// A block that runs on into another page far from its own: a store from another block into a word there, which
// stores of plain RAM would reach directly, still finds and drops the block.
TEST(continued_blocks, store_from_another_block_into_a_far_page_continued_into) {
  simulated_cpu sim;
  ASSERT_TRUE(sim.ok());
  const std::uint64_t far = 0x500000, store = CODE_BASE + 0x200;
  sim.load_code(CODE_BASE, {ADD_X0_1, b_by(static_cast<int>((far - CODE_BASE - 4) / 4))}, false);
  sim.load_code(far, {ADD_X0_2, ADD_X0_4});
  sim.load_code(store, {STR_W1_X2});
  EXPECT_EQ(x0_after_run_from(sim, CODE_BASE), 7u);
  ASSERT_TRUE(decoded_at(sim, far + 4));
  EXPECT_FALSE(decoded_at(sim, CODE_BASE + 8));  // the word after the branch is not the block's
  sim.set_x(1, ADD_X0_100);
  sim.set_x(2, far + 4);
  x0_after_run_from(sim, store);
  EXPECT_FALSE(decoded_at(sim, far + 4));
  EXPECT_EQ(x0_after_run_from(sim, CODE_BASE), 103u);
}

// A block from the end of one region runs on into the first page of another; when that region is replaced, the
// block runs the new one's words.
TEST(continued_blocks, run_into_a_page_whose_memory_map_changes) {
  simulated_cpu sim({"--memory-region", "0x8000000,0x1000"});
  ASSERT_TRUE(sim.ok());
  const std::uint64_t start = 0x7fff000 - 8, next_region = 0x8000000;
  sim.load_code(start, {ADD_X0_1, b_by(static_cast<int>((next_region - start - 4) / 4))}, false);
  sim.load_code(next_region, {ADD_X0_2});
  EXPECT_EQ(x0_after_run_from(sim, start), 3u);
  ASSERT_TRUE(decoded_at(sim, next_region));
  sim_command_printf(sim.sd(), "memory-delete 0x%llx", static_cast<unsigned long long>(next_region));
  sim_command_printf(sim.sd(), "memory-region 0x%llx,0x1000", static_cast<unsigned long long>(next_region));
  sim.load_code(next_region, {ADD_X0_100});
  EXPECT_EQ(x0_after_run_from(sim, start), 101u);
}

// "b ." and a cycle of branches end their block at the branch that would come back into it (a branch to the
// block's start keeps it); events stop them at every tick as they stop the word-by-word loop.
TEST(continued_blocks, branch_to_itself_and_a_cycle_of_branches) {
  struct endless {
    const char *name;
    std::vector<std::uint32_t> words;
    std::uint32_t first_block_length;
  };
  const endless cases[] = {
      {"branch_to_itself", {ADD_X0_1, b_by(0)}, 2},
      {"branch_to_the_block_start", {ADD_X0_1, ADD_X0_2, b_by(-2)}, 3},
      // add; b 3; 2: add; 3: b 2: the block from 0 holds add, b, b, add and ends at the second b.
      {"cycle_of_branches", {ADD_X0_1, b_by(2), ADD_X0_2, b_by(-1)}, 5},
  };
  for (const endless &c : cases) {
    simulated_cpu decoded_sim, word_by_word;
    ASSERT_TRUE(decoded_sim.ok() && word_by_word.ok());
    word_by_word.keep_word_by_word();
    decoded_sim.load_code(CODE_BASE, c.words, false);
    word_by_word.load_code(CODE_BASE, c.words, false);
    for (int delay = 1; delay < 48; ++delay) {
      const timed_run decoded = events_seen(decoded_sim, {delay / 2, delay});
      EXPECT_EQ(decoded, events_seen(word_by_word, {delay / 2, delay})) << c.name << ", delay " << delay;
      EXPECT_EQ(decoded.how, stopped(SIG_INT)) << c.name << ", delay " << delay;
    }
    const aarch64_block &first = *aarch64_block_slot(decoded_sim.cpu()->run_cache->blocks, CODE_BASE);
    ASSERT_EQ(first.pc, CODE_BASE) << c.name;
    EXPECT_EQ(first.length, c.first_block_length) << c.name;
  }
}

}  // namespace
}  // namespace aarch64_test
