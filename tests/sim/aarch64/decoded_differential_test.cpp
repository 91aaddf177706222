// Decoded handlers against the class handlers: random words of every pre-decoded encoding form, alone and in
// blocks of several, run from the same random state by the decoded loop and by the word-by-word loop, must leave
// the same processor and memory, and show an event the same processor at the same tick; traced, they print the
// same lines in the same order.
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "sim/aarch64/aarch64-decoded.h"
#include "sim/common/sim-events.h"
#include "sim/common/sim-io.h"
#include "sim/common/sim-options.h"
#include "tests/sim/aarch64/cpu-fixture.h"

namespace aarch64_test {
namespace {

constexpr std::uint64_t DATA_BASE = 0x200000;   // the window that loads and stores reach
constexpr std::uint32_t DATA_SIZE = 0xc000;
constexpr std::uint64_t STACK = 0x7fff000;
constexpr std::uint32_t ADD_X0_1_WORD = 0x91000400;  // add x0, x0, #1

struct form {
  const char *name;
  std::uint32_t mask;
  std::uint32_t value;
  bool memory;  // base registers point into the data window
};

// The pre-decoder's rows, and the system and SIMD words around them that must stay with the class handlers.
const form FORMS[] = {
    {"pc_relative", 0x1f000000, 0x10000000, false},
    {"add_sub_immediate", 0x1f000000, 0x11000000, false},
    {"logical_immediate", 0x1f800000, 0x12000000, false},
    {"move_wide", 0x1f800000, 0x12800000, false},
    {"bitfield", 0x1f800000, 0x13000000, false},
    {"extract", 0x1f800000, 0x13800000, false},
    {"logical_shifted", 0x1f000000, 0x0a000000, false},
    {"add_sub_shifted", 0x1f200000, 0x0b000000, false},
    {"add_sub_extended", 0x1f200000, 0x0b200000, false},
    {"add_sub_carry", 0x1fe00000, 0x1a000000, false},
    {"conditional_compare", 0x1fe00000, 0x1a400000, false},
    {"conditional_select", 0x1fe00000, 0x1a800000, false},
    {"one_or_two_source", 0x1fe00000, 0x1ac00000, false},
    {"three_source", 0x1f000000, 0x1b000000, false},
    {"branch", 0xfc000000, 0x14000000, false},
    {"branch_with_link", 0xfc000000, 0x94000000, false},
    {"conditional_branch", 0xfc000000, 0x54000000, false},
    {"compare_branch", 0x7e000000, 0x34000000, false},
    {"test_branch", 0x7e000000, 0x36000000, false},
    {"branch_register", 0xfe000000, 0xd6000000, false},
    {"load_literal", 0x3a000000, 0x18000000, true},
    {"load_store_pair", 0x3a000000, 0x28000000, true},
    {"load_store_single", 0x3a000000, 0x38000000, true},
    {"hint", 0xfffff01f, 0xd503201f, false},
    {"barrier", 0xfffff000, 0xd5033000, false},
    {"fp_two_source", 0xffa00c00, 0x1e200800, false},
    {"fp_select", 0xffa00c00, 0x1e200c00, false},
    {"fp_move_immediate", 0xffa01fe0, 0x1e201000, false},
    {"fp_compare", 0xffa0fc07, 0x1e202000, false},
    {"fp_one_source", 0xffa07c00, 0x1e204000, false},
    {"fp_int_convert", 0x7f20fc00, 0x1e200000, false},
    {"fp_three_source", 0xff800000, 0x1f000000, false},
    {"simd_move_immediate", 0x9ff80c00, 0x0f000400, false},
    {"system", 0xffc00000, 0xd5000000, false},
    {"simd_structures", 0xbf000000, 0x0c000000, true},
    {"scalar_fp_class", 0x5f000000, 0x1e000000, false},
};

// Register values that exercise carries, signs, shifts and the zero cases.
std::uint64_t interesting(std::mt19937_64 &random) {
  static constexpr std::uint64_t SPECIAL[] = {0, 1, 2, 0x7fffffff, 0x80000000, 0xffffffff, 0x100000000,
                                              0x7fffffffffffffff, 0x8000000000000000, 0xffffffffffffffff, 63, 64};
  switch (random() % 4) {
    case 0: return SPECIAL[random() % std::size(SPECIAL)];
    case 1: return random() % 256;
    default: return random();
  }
}

// One processor state to start from, the same for both loops.
struct start_state {
  std::uint64_t x[32];
  std::uint64_t v[32][2];
  std::uint32_t nzcv, fpsr, fpcr;
  unsigned char data[DATA_SIZE];
};

void make_state(std::mt19937_64 &random, bool memory, start_state &s) {
  for (unsigned r = 0; r < 31; ++r) {
    // For memory forms half of the registers hold addresses in the window (bases), half small indexes.
    if (memory && r % 2 == 0)
      s.x[r] = DATA_BASE + 0x1000 + random() % 0x2000;
    else
      s.x[r] = memory ? random() % 512 : interesting(random);
  }
  s.x[31] = memory ? DATA_BASE + 0x2000 + (random() % 64) * 16 : STACK;
  for (auto &v : s.v) {
    v[0] = random();
    v[1] = random();
  }
  s.nzcv = static_cast<std::uint32_t>(random() % 16);
  s.fpsr = static_cast<std::uint32_t>(random() % 2 ? 0 : random() & 0x9f);
  s.fpcr = static_cast<std::uint32_t>(random() % 2 ? 0 : random() & 0x07c00000);  // rounding, flush, default NaN
  for (auto &byte : s.data) byte = static_cast<unsigned char>(random());
}

// What an event saw: the PC, X0, NZCV and the tick it fired at.
struct moment {
  std::uint64_t pc, x0;
  std::uint32_t nzcv;
  std::int64_t time;
  bool operator==(const moment &) const = default;
};

struct end_state {
  stop how;
  std::int64_t time;  // the event queue's clock at the stop
  std::uint64_t pc;
  std::uint64_t x[32];
  std::uint64_t v[32][2];
  std::uint32_t nzcv, fpsr;
  std::vector<unsigned char> data;
  std::vector<moment> moments;
};

// A word that branches into the random bytes may run on: every run stops after a few hundred instructions.
constexpr int RUN_LIMIT = 300;
bool limit_reached = false;
void stop_at_limit(simulator_state *sd, void *) {
  limit_reached = true;
  sim_halt(sd, nullptr, nullptr, 0, SIM_STOPPED, SIMSIG_INT);
}

std::vector<moment> *moments_seen = nullptr;
void note_moment(simulator_state *sd, void *) {
  processor_state *cpu = STATE_CPU(sd, 0);
  moments_seen->push_back({cpu->pc_fetch(cpu), aarch64_gpr_read_u64(cpu, 0, AARCH64_R31_IS_ZR), aarch64_nzcv_read(cpu),
                           sim_events_time(sd)});
}

// Runs the words from the state; an event at `note_delay` ticks (when not negative) notes what it sees.
end_state run_from(simulated_cpu &sim, const start_state &s, const std::vector<std::uint32_t> &words,
                   int note_delay = -1) {
  for (unsigned r = 0; r < 32; ++r) sim.set_x(r, s.x[r]);
  for (unsigned r = 0; r < 32; ++r) aarch64_fp_write_128(sim.cpu(), r, s.v[r]);
  sim.set_nzcv(s.nzcv);
  aarch64_fpsr_write(sim.cpu(), s.fpsr);
  aarch64_fpcr_write(sim.cpu(), s.fpcr);
  sim.write_bytes(DATA_BASE, s.data, DATA_SIZE);
  sim.load_code(CODE_BASE, words);
  end_state e{};
  limit_reached = false;
  moments_seen = &e.moments;
  queued_event *limit = events_schedule_plain(sim.sd(), RUN_LIMIT, stop_at_limit, nullptr);
  queued_event *note = note_delay >= 0 ? events_schedule_plain(sim.sd(), note_delay, note_moment, nullptr) : nullptr;
  e.how = sim.run();
  e.time = sim_events_time(sim.sd());
  if (!limit_reached) sim_events_cancel(sim.sd(), limit);
  if (note != nullptr && e.moments.empty()) sim_events_cancel(sim.sd(), note);
  e.pc = sim.pc();
  for (unsigned r = 0; r < 32; ++r) e.x[r] = sim.x(r);
  for (unsigned r = 0; r < 32; ++r) aarch64_fp_read_128(sim.cpu(), r, e.v[r]);
  e.nzcv = sim.nzcv();
  e.fpsr = aarch64_fpsr_read(sim.cpu());
  e.data = sim.read_bytes(DATA_BASE, DATA_SIZE);
  return e;
}

void expect_same(const end_state &a, const end_state &b, const testing::Message &where) {
  ASSERT_EQ(a.how, b.how) << where;
  ASSERT_EQ(a.time, b.time) << where << ": the run stopped at another tick";
  ASSERT_EQ(a.pc, b.pc) << where;
  ASSERT_EQ(a.nzcv, b.nzcv) << where;
  ASSERT_EQ(a.fpsr, b.fpsr) << where << " FPSR";
  for (unsigned r = 0; r < 32; ++r) ASSERT_EQ(a.x[r], b.x[r]) << where << " X" << std::dec << r;
  for (unsigned r = 0; r < 32; ++r) {
    ASSERT_EQ(a.v[r][0], b.v[r][0]) << where << " V" << std::dec << r << " low";
    ASSERT_EQ(a.v[r][1], b.v[r][1]) << where << " V" << std::dec << r << " high";
  }
  ASSERT_TRUE(a.data == b.data) << where << ": memory differs";
  ASSERT_TRUE(a.moments == b.moments) << where << ": the event saw another processor or fired at another tick";
}

// Block n of words from the state, run by both loops with an event at note_delay ticks, leaves both alike.
void expect_both_loops_agree(two_loops &sims, const start_state &state, const std::vector<std::uint32_t> &words,
                             int note_delay, int n) {
  const end_state a = run_from(sims.decoded, state, words, note_delay);
  const end_state b = run_from(sims.word_by_word, state, words, note_delay);
  auto where = testing::Message() << "block " << n << ", event at " << note_delay << std::hex;
  for (std::uint32_t word : words) where << " 0x" << word;
  expect_same(a, b, where);
}

std::uint64_t seed_of(const char *name) {
  std::uint64_t seed = 0xcbf29ce484222325ull;
  for (const char *c = name; *c != 0; ++c) seed = (seed ^ static_cast<unsigned char>(*c)) * 0x100000001b3ull;
  return seed;
}

std::uint32_t random_word(std::mt19937_64 &random, const form &f) {
  return f.value | (static_cast<std::uint32_t>(random()) & ~f.mask);
}

std::ostream &operator<<(std::ostream &os, const form &f) { return os << f.name; }

class decoded_against_class_handlers : public testing::TestWithParam<form> {};

TEST_P(decoded_against_class_handlers, agree) {
  const form &f = GetParam();
  two_loops sims;
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  std::mt19937_64 random(seed_of(f.name));
  auto state = std::make_unique<start_state>();
  for (int n = 0; n < 500; ++n) {
    const std::uint32_t word = random_word(random, f);
    make_state(random, f.memory, *state);
    const end_state a = run_from(sims.decoded, *state, {word});
    const end_state b = run_from(sims.word_by_word, *state, {word});
    expect_same(a, b, testing::Message() << f.name << " word 0x" << std::hex << word);
  }
}

INSTANTIATE_TEST_SUITE_P(forms, decoded_against_class_handlers, testing::ValuesIn(FORMS),
                         [](const auto &info) { return std::string(info.param.name); });

// Blocks of eight random words of random forms (the class handlers' system and SIMD words among them, which end
// a block or leave one), from registers that address the data window, with an event at a random tick in or
// after them: conditional branches leave blocks in the middle or loop back into them, loads and stores run
// directly or through the memory core, flags pass between decoded handlers and the class handlers.
TEST(decoded_blocks_against_class_handlers, agree) {
  two_loops sims;
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  std::mt19937_64 random(seed_of("blocks"));
  auto state = std::make_unique<start_state>();
  for (int n = 0; n < 1500; ++n) {
    std::vector<std::uint32_t> words;
    for (int k = 0; k < 8; ++k) words.push_back(random_word(random, FORMS[random() % std::size(FORMS)]));
    make_state(random, true, *state);
    expect_both_loops_agree(sims, *state, words, static_cast<int>(random() % 12), n);
  }
}

// Compares followed by conditional branches, as compiled code has them, among other random words: CMP and CMN
// of both widths with immediates and registers, every condition, branches back into the block, to its start
// and out of it.
std::uint32_t random_compare(std::mt19937_64 &random) {
  const auto bits = static_cast<std::uint32_t>(random());
  if (random() % 2) return (0x31000000 | (bits & 0xc07fffe0)) | 0x1f;  // ADDS or SUBS (immediate), Rd = ZR
  return (0x2b000000 | (bits & 0xc0df03e0)) | 0x1f;                     // ADDS or SUBS (register), no shift
}
std::uint32_t random_conditional_branch(std::mt19937_64 &random, int index) {
  const int offset = static_cast<int>(random() % 12) - index - 2;  // in words, to the block's start and around
  return 0x54000000 | ((static_cast<std::uint32_t>(offset) & 0x7ffff) << 5) | static_cast<std::uint32_t>(random() % 16);
}

TEST(decoded_blocks_against_class_handlers, compares_then_branches) {
  two_loops sims;
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  std::mt19937_64 random(seed_of("compares then branches"));
  auto state = std::make_unique<start_state>();
  for (int n = 0; n < 1500; ++n) {
    std::vector<std::uint32_t> words;
    while (words.size() < 8) {
      if (random() % 2) {
        words.push_back(random_compare(random));
        words.push_back(random_conditional_branch(random, static_cast<int>(words.size())));
      } else {
        words.push_back(random_word(random, FORMS[random() % 14]));  // data processing
      }
    }
    make_state(random, false, *state);
    expect_both_loops_agree(sims, *state, words, static_cast<int>(random() % 24), n);
  }
}

// Blocks of random words among which B and BL go to the block's own words, before or after them, and to the
// halt after it, with RET here and there: blocks run on through the branches into words that are not the next
// ones, back into themselves and in cycles, with an event at a random tick in or after them.
TEST(decoded_blocks_against_class_handlers, short_branches_blocks_run_on_through) {
  two_loops sims;
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  std::mt19937_64 random(seed_of("short branches"));
  auto state = std::make_unique<start_state>();
  for (int n = 0; n < 1500; ++n) {
    std::vector<std::uint32_t> words;
    for (int k = 0; k < 10; ++k) {
      const auto offset = static_cast<std::uint32_t>(static_cast<int>(random() % 12) - k) & 0x3ffffff;
      switch (random() % 6) {
        case 0: words.push_back(0x14000000 | offset); break;  // b
        case 1: words.push_back(0x94000000 | offset); break;  // bl
        case 2: words.push_back(random() % 3 ? random_word(random, FORMS[random() % 14]) : 0xd65f03c0); break;  // ret
        default: words.push_back(random_word(random, FORMS[random() % std::size(FORMS)]));
      }
    }
    make_state(random, true, *state);
    state->x[30] = CODE_BASE + 4 * (random() % 11);
    expect_both_loops_agree(sims, *state, words, static_cast<int>(random() % 40), n);
  }
}

// Every condition read by decoded handlers (CSINC with each condition code into X0-X15) after each kind of
// flag setter, and the flags read back by a class handler (MRS into X16): adds and subtracts of both widths,
// of registers and of the immediates 0 and 1, with carry, logical results, conditional compares, and every NZCV
// value written by a class handler (MSR), on operands at the edges of carries and overflows (the adds of 0 and
// of the most negative value among them).
TEST(decoded_blocks_against_class_handlers, every_condition_after_every_kind_of_flag_setter) {
  constexpr std::uint32_t SETTERS[] = {
      0xeb140272, 0x6b140272,  // subs x18, x19, x20; subs w18, w19, w20
      0xab140272, 0x2b140272,  // adds x18, x19, x20; adds w18, w19, w20
      0xea140272, 0x6a140272,  // ands x18, x19, x20; ands w18, w19, w20
      0xba140272, 0x3a140272,  // adcs x18, x19, x20; adcs w18, w19, w20
      0xfa540262, 0x7a540262,  // ccmp x19, x20, #2, eq; ccmp w19, w20, #2, eq
      0xb100027f, 0x3100067f,  // cmn x19, #0; cmn w19, #1
      0x3100027f, 0x7100027f,  // cmn w19, #0; cmp w19, #0
      0xf100027f, 0x7100067f,  // cmp x19, #0; cmp w19, #1
      0xd51b4211,              // msr nzcv, x17
  };
  constexpr std::uint64_t OPERANDS[] = {0,          1,          ~std::uint64_t{0}, 0x8000000000000000, 0x7fffffffffffffff,
                                        0x80000000, 0x7fffffff, 0xffffffff,        0x100000000};
  two_loops sims;
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  for (std::uint32_t setter : SETTERS) {
    std::vector<std::uint32_t> words = {setter};
    for (std::uint32_t condition = 0; condition < 16; ++condition)
      words.push_back(0x9a9f07e0 | condition << 12 | condition);  // csinc x<condition>, xzr, xzr, <condition>
    words.push_back(0xd53b4210);                                   // mrs x16, nzcv
    for (std::uint64_t a : OPERANDS) {
      for (std::uint64_t b : OPERANDS) {
        for (std::uint32_t nzcv_in : {0u, 15u}) {
          std::uint64_t seen[2][17];
          std::uint32_t nzcv_out[2];
          for (int loop = 0; loop < 2; ++loop) {
            simulated_cpu &sim = loop == 0 ? sims.decoded : sims.word_by_word;
            sim.set_x(17, (a & 0xf) << 28);
            sim.set_x(19, a);
            sim.set_x(20, b);
            sim.set_nzcv(nzcv_in);
            sim.load_code(CODE_BASE, words);
            ASSERT_EQ(sim.run(), stopped(SIG_TRAP));
            for (unsigned r = 0; r < 17; ++r) seen[loop][r] = sim.x(r);
            nzcv_out[loop] = sim.nzcv();
          }
          const auto where = testing::Message() << std::hex << "setter 0x" << setter << ", a 0x" << a << ", b 0x" << b
                                                << ", flags in " << nzcv_in;
          for (unsigned r = 0; r < 17; ++r) ASSERT_EQ(seen[0][r], seen[1][r]) << where << ", X" << std::dec << r;
          ASSERT_EQ(nzcv_out[0], nzcv_out[1]) << where;
        }
      }
    }
  }
}

// ---- Fused pairs ------------------------------------------------------------------------------------------

// Every condition after every flag setter that fuses with the B.cond after it (adds, subtracts and ands of both
// widths, of immediates and registers, writing a register or only the flags), on operands at the edges of
// carries and overflows, in the two places a fused branch goes: back to the start of its block, and out to
// another block that it keeps (the first time taken, then kept), with the counter the setter reads stepping on
// so the condition changes while it runs. An event at a tick that moves with the case sees the same processor.
TEST(fused_pairs_against_class_handlers, every_condition_after_every_fused_flag_setter) {
  constexpr std::uint32_t SETTERS[] = {
      0xeb140272, 0x6b140272,  // subs x18, x19, x20; subs w18, w19, w20
      0xab140272, 0x2b140272,  // adds x18, x19, x20; adds w18, w19, w20
      0xea140272, 0x6a140272,  // ands x18, x19, x20; ands w18, w19, w20
      0xeb14027f, 0x2b14027f,  // cmp x19, x20; cmn w19, w20
      0xea14027f, 0x6a14027f,  // tst x19, x20; tst w19, w20
      0xf100067f, 0x3100067f,  // cmp x19, #1; cmn w19, #1
      0x717ffe7f, 0xf1000272,  // cmp w19, #4095, lsl #12; subs x18, x19, #0
      0x31000672, 0xf241067f,  // adds w18, w19, #1; tst x19, #0x8000000000000001
      0x72001e72,              // ands w18, w19, #0xff
      0x7100067f, 0x71000672,  // cmp w19, #1; subs w18, w19, #1
      0x717ffe72,              // subs w18, w19, #4095, lsl #12
  };
  constexpr std::uint64_t OPERANDS[] = {0, ~std::uint64_t{0}, 0x7ffffffffffffffe, 0x7ffffffe, 0xfffffffe};
  constexpr std::uint32_t ADD_X19_1 = 0x91000673, ADD_X1_1 = 0x91000421, MRS_X16_NZCV = 0xd53b4210;
  two_loops sims;
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  std::mt19937_64 random(seed_of("fused flag setters"));
  auto state = std::make_unique<start_state>();
  make_state(random, false, *state);
  int n = 0;
  for (std::uint32_t setter : SETTERS) {
    for (std::uint32_t condition = 0; condition < 16; ++condition) {
      const std::vector<std::uint32_t> loop = {ADD_X19_1, setter, 0x54ffffc0 | condition, MRS_X16_NZCV};
      const std::vector<std::uint32_t> out_and_back = {ADD_X19_1,  setter,     0x54000060 | condition, ADD_X0_1_WORD,
                                                       0x17fffffc, ADD_X1_1, 0x17fffffa};
      for (std::uint64_t a : OPERANDS) {
        for (std::uint64_t b : OPERANDS) {
          state->x[19] = a;
          state->x[20] = b;
          state->nzcv = condition;
          expect_both_loops_agree(sims, *state, loop, n % 7, n);
          expect_both_loops_agree(sims, *state, out_and_back, n % 11, n);
          ++n;
        }
      }
    }
  }
}

// The words that fuse in pairs, on a few registers so that the second of a pair reads what the first wrote: adds
// and subtracts of immediates (SP among the registers) and of registers (shifted left among the adds), logical
// operations of immediates and registers, bitfield moves, moves, ADR, ADRP, MOVZ and MOVN, adds and subtracts of
// extended registers (some of them refused and left to the class handlers), B over the next words (the block going
// on at its target), flag setters and conditional branches, and BR and RET to where the registers
// point (into the block, or where no block can start).
std::uint32_t random_fusing_word(std::mt19937_64 &random, int index) {
  const auto bits = static_cast<std::uint32_t>(random());
  const auto reg = [&] {
    constexpr std::uint32_t REGS[] = {0, 1, 2, 3, 31};
    return REGS[random() % std::size(REGS)];
  };
  const std::uint32_t d = reg(), n = reg() << 5, m = reg() << 16;
  switch (random() % 15) {
    case 0: return 0x11000000 | (bits & 0xc07ffc00) | n | d;            // ADD, SUB (immediate)
    case 1: return 0x0b000000 | (bits & 0xc0800000) | m | n | d;        // ADD, SUB (register), LSL or ASR by 0
    case 2: return 0x2a0003e0 | (bits & 0x80000000) | m | d;            // MOV (register)
    case 3: return 0x10000000 | (bits & 0xe0ffffe0) | d;                // ADR, ADRP
    case 4: return 0x12800000 | (bits & 0xc07fffe0) | d;                // MOVN, MOVZ (and MOVK)
    case 5: return random_compare(random);
    case 6: return random_conditional_branch(random, index);
    case 7: return 0x8b000000 | (bits & 0xfc00) | m | n | d;             // ADD (register), LSL
    case 8: return (random() % 2 ? 0xd61f0000 : 0xd65f0000) | n;         // BR, RET
    case 9: return 0x12000000 | (bits & 0xe07ffc00) | n | d;            // AND, ORR, EOR, ANDS (immediate)
    case 10: return 0x0a000000 | (bits & 0xe0c00000) | m | n | d;       // AND, ORR, EOR, ANDS (register)
    case 11: return 0x13000000 | (bits & 0xe07ffc00) | n | d;           // SBFM, BFM, UBFM
    case 12: return 0x0b200000 | (bits & 0xe000fc00) | m | n | d;       // ADD, SUB (extended register), any extension
    case 13: return 0x14000000 | (2 + random() % 3);                    // B ahead, over the next words
    default: return random_word(random, FORMS[random() % 14]);          // other data processing
  }
}

// Blocks of such words with an event at every tick in and after them, so that the run loop's slow paths run the
// entries one at a time, stopping between the two instructions of every pair.
TEST(fused_pairs_against_class_handlers, events_at_every_tick) {
  two_loops sims;
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  std::mt19937_64 random(seed_of("fused pairs"));
  auto state = std::make_unique<start_state>();
  for (int n = 0; n < 300; ++n) {
    std::vector<std::uint32_t> words;
    for (int k = 0; k < 8; ++k) words.push_back(random_fusing_word(random, k));
    make_state(random, false, *state);
    for (int k = 0; k < 4; ++k) state->x[k] = random() % 4 ? interesting(random) : CODE_BASE + 4 * (random() % 10);
    for (int note_delay = 0; note_delay <= 12; ++note_delay) expect_both_loops_agree(sims, *state, words, note_delay, n);
  }
}

// Logical operations on a shifted register (every operation, inversion and shift type, at the edges of the
// amounts, in both widths, the 32-bit ones of 32 and more refused) paired with multiplies (MUL, MADD and MSUB
// of both widths, the zero register as the addend among them) before and after them. The second instruction
// reads what the first wrote, and the zero register stands as a source and as the destination. An event at
// the first ticks stops the slow paths between the two.
TEST(fused_pairs_against_class_handlers, shifted_logical_operations_and_multiplies) {
  constexpr std::uint32_t AMOUNTS[] = {0, 1, 31, 32, 63};
  struct registers {
    std::uint32_t d, n, m;
  };
  constexpr registers REGISTERS[] = {{1, 2, 3}, {1, 1, 2}, {1, 31, 1}, {31, 1, 2}, {2, 3, 31}};
  constexpr std::uint32_t MULTIPLIES[] = {
      0x9b027c21, 0x1b027c21,  // mul x1, x1, x2; mul w1, w1, w2
      0x9b010c41, 0x1b010c41,  // madd x1, x2, x1, x3; madd w1, w2, w1, w3
      0x9b018441, 0x1b018441,  // msub x1, x2, x1, x1; msub w1, w2, w1, w1
      0x9b01fc5f,              // mneg xzr, x2, x1
  };
  two_loops sims;
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  std::mt19937_64 random(seed_of("shifted logical"));
  auto state = std::make_unique<start_state>();
  int n = 0;
  for (std::uint32_t sf = 0; sf < 2; ++sf) {
    for (std::uint32_t opc_n = 0; opc_n < 8; ++opc_n) {
      for (std::uint32_t type = 0; type < 4; ++type) {
        for (std::uint32_t amount : AMOUNTS) {
          const registers &r = REGISTERS[n % std::size(REGISTERS)];
          const std::uint32_t logical = 0x0a000000 | sf << 31 | (opc_n >> 1) << 29 | type << 22 | (opc_n & 1) << 21 |
                                        r.m << 16 | amount << 10 | r.n << 5 | r.d;
          for (std::uint32_t multiply : MULTIPLIES) {
            make_state(random, false, *state);
            ++n;
            expect_both_loops_agree(sims, *state, {logical, multiply, logical}, n % 4, n);
            expect_both_loops_agree(sims, *state, {multiply, logical, multiply}, n % 4, n);
          }
        }
      }
    }
  }
}

// Loads fused with the instructions around them. x2 is the base, x3 the index and x19 the loaded register, so
// that the partner reads what the load wrote, or writes the load's base or index before it runs.
struct load_case {
  std::uint32_t word;
  bool x_load;  // loads 64 bits, whose value a BR takes
};
constexpr load_case LOADS[] = {
    {0x39401453, false}, {0x38636853, false}, {0x38634853, false},  // ldrb w19, [x2, #5 | x3 | w3, uxtw]
    {0x38637853, false}, {0x387f6853, false},                       // ldrb w19, [x2, x3, lsl #0 | xzr]
    {0x79400c53, false}, {0x78636853, false},                       // ldrh w19, [x2, #6 | x3]
    {0xb9400853, false}, {0xb85fd053, false}, {0xb8636853, false},  // ldr w19, [x2, #8]; ldur w19, [x2, #-3]; [x2, x3]
    {0xb8637853, false}, {0xb8635853, false}, {0xb863d853, false},  // ldr w19, [x2, x3, lsl #2 | w3, uxtw #2 | sxtw #2]
    {0xf9400853, true},  {0xf9400053, true},  {0xf8636853, true},   // ldr x19, [x2, #16 | x2 | x2, x3]
    {0xf8637853, true},  {0xf94007f3, true},                        // ldr x19, [x2, x3, lsl #3]; ldr x19, [sp, #8]
    {0xb9800453, true},  {0xb8a37853, true},                        // ldrsw x19, [x2, #4 | x3, lsl #2]
    {0x38e36853, false}, {0x38401453, false},                       // ldrsb w19, [x2, x3]; ldrb w19, [x2], #1
    {0xf9400442, true},  {0xf940085f, true},                        // ldr x2, [x2, #8]; ldr xzr, [x2, #16]
    {0xfd400853, false}, {0xfc5fd053, false}, {0xfc637853, false},  // ldr d19, [x2, #16 | #-3 | x3, lsl #3]
    {0xfd400462, false}, {0xbd400453, false},  // ldr d2, [x3, #8] (V2 beside X2); ldr s19, [x2, #4] (no pair)
};
constexpr std::uint32_t MRS_X16_NZCV = 0xd53b4210;
// After the load: ALU steps, flag setters and loads that read it (the zero register as a destination among
// them), or another load beside it.
constexpr std::uint32_t AFTER_LOAD[] = {
    0x91000e74, 0x8b130063, 0x12001e75,  // add x20, x19, #3; add x3, x3, x19; and w21, w19, #0xff
    0xd37ef675, 0xaa1303e2, 0x0a14027f,  // lsl x21, x19, #2; mov x2, x19; and wzr, w19, w20
    0xca030663,                          // eor x3, x19, x3, lsl #1 (no pair)
    0x71003a7f, 0xeb14027f, 0x72001e7f,  // cmp w19, #14; cmp x19, x20; tst w19, #0xff
    0xeb140272,                          // subs x18, x19, x20
    0x39400454, 0xb8736854, 0xf9400674,  // ldrb w20, [x2, #1]; ldr w20, [x2, x19]; ldr x20, [x19, #8]
    0xf9400442,                          // ldr x2, [x2, #8]
    0xfc737854, 0xfd400454,              // ldr d20, [x2, x19, lsl #3]; ldr d20, [x2, #8]
};
// Before the load: ALU steps that make its base or index, or write the register it loads.
constexpr std::uint32_t BEFORE_LOAD[] = {
    0x10000202, 0xd2a00402, 0xaa0403e2,  // adr x2, #0x40; mov x2, #0x200000; mov x2, x4
    0x91000463, 0x92401463, 0x8b030042,  // add x3, x3, #1; and x3, x3, #0x3f; add x2, x2, x3
    0xd2dbd5a2, 0xaa0203f3,              // mov x2, #0xdead00000000; mov x19, x2
};
// CBZ and CBNZ of W19 and X19 out of the block (taken, kept, then taken kept), and back to its start.
constexpr std::uint32_t COMPARE_BRANCHES_OUT[] = {0x34000073, 0x35000073, 0xb4000073, 0xb5000073};  // to +12
constexpr std::uint32_t COMPARE_BRANCHES_BACK[] = {0x35fffff3, 0xb4fffff3};  // cbnz w19, cbz x19 to -4
constexpr std::uint32_t REGISTER_BRANCHES[] = {0xd61f0260, 0xd65f0260};     // br x19; ret x19
constexpr std::uint32_t ADD_X1_1 = 0x91000421, ADD_X3_1 = 0x91000463;

// The blocks of one load with each partner.
std::vector<std::vector<std::uint32_t>> load_pair_blocks(const load_case &load) {
  std::vector<std::vector<std::uint32_t>> blocks;
  for (std::uint32_t after : AFTER_LOAD) blocks.push_back({load.word, after, MRS_X16_NZCV});
  for (std::uint32_t before : BEFORE_LOAD) blocks.push_back({before, load.word, AFTER_LOAD[7], MRS_X16_NZCV});
  for (std::uint32_t branch : COMPARE_BRANCHES_OUT)
    blocks.push_back({load.word, branch, ADD_X0_1_WORD, 0x17fffffd, ADD_X1_1, ADD_X3_1, 0x17fffffa});
  for (std::uint32_t branch : COMPARE_BRANCHES_BACK) blocks.push_back({load.word, branch, ADD_X1_1});
  if (load.x_load)
    for (std::uint32_t branch : REGISTER_BRANCHES) blocks.push_back({load.word, branch, ADD_X0_1_WORD, ADD_X1_1});
  return blocks;
}

// Stores of x19 or w19 to x2 and x3 as the loads address them, and ALU steps after and before them that step
// the index, change the stored register or the base (ADR making it the block's own words), read back by loads
// (a fused pair).
constexpr std::uint32_t STORES[] = {
    0x39001453, 0x38236853, 0x38234853,  // strb w19, [x2, #5 | x3 | w3, uxtw]
    0x79000c53, 0xb9000853, 0xb81fd053,  // strh w19, [x2, #6]; str w19, [x2, #8]; stur w19, [x2, #-3]
    0xb8236853, 0xb8237853, 0xf9000853,  // str w19, [x2, x3 | x3, lsl #2]; str x19, [x2, #16]
    0xf8236853, 0xf8237853, 0xf90007f3,  // str x19, [x2, x3 | x3, lsl #3]; str x19, [sp, #8]
    0xb900085f, 0xb823d853, 0xf8008453,  // str wzr, [x2, #8]; str w19, [x2, w3, sxtw #2]; str x19, [x2], #8
};
// add x3, x3, #1; mov x19, x2; add x2, x2, #8; mov x2, x4
constexpr std::uint32_t AFTER_STORE[] = {ADD_X3_1, 0xaa0203f3, 0x91002042, 0xaa0403e2};
constexpr std::uint32_t BEFORE_STORE[] = {
    0x91000673, 0xaa0403e2, ADD_X3_1,    // add x19, x19, #1; mov x2, x4; add x3, x3, #1
    0x10000002, 0xd2dbd5a2, 0xd2a00402,  // adr x2, #0; mov x2, #0xdead00000000; mov x2, #0x200000
};
constexpr std::uint32_t READ_BACK[] = {0xf9400055, 0x38636856};  // ldr x21, [x2]; ldrb w22, [x2, x3]

std::vector<std::vector<std::uint32_t>> store_blocks(std::uint32_t store) {
  std::vector<std::vector<std::uint32_t>> blocks;
  for (std::uint32_t after : AFTER_STORE) blocks.push_back({store, after, READ_BACK[0], READ_BACK[1], MRS_X16_NZCV});
  for (std::uint32_t before : BEFORE_STORE) blocks.push_back({before, store, READ_BACK[0], READ_BACK[1]});
  return blocks;
}

// The region beside the flat one (the largest), reached through the direct pages or the memory core.
constexpr std::uint64_t OTHER_REGION = 0x8000000;

// Every load that fuses (LDRB, LDRH, LDR W and X, LDRSW, with an offset or the index forms of each, LDR D with an
// offset or a scaled index) and some that do not, with each kind of partner: an ALU step, flag setter or load after
// it, an ALU step before it that makes its base or index, CBZ and CBNZ out of the block and back to its start, BR
// and RET to the address it read; stores with ALU steps after and before them (stores into the block's own words
// among them), which stay apart, beside loads that fuse.
// Bases in the flat data window, in the code's page, in another region (through the memory core, then a direct page,
// and across a page), across the flat region's end and where nothing is mapped (a fault at the first or the second
// of a pair); indexes whose W half is negative. Events at the first ticks stop the slow paths between the two of
// every pair.
TEST(fused_pairs_against_class_handlers, loads_and_stores_with_the_instructions_around_them) {
  constexpr std::uint64_t BASES[] = {DATA_BASE + 0x1000, CODE_BASE,          OTHER_REGION + 0x800,
                                     OTHER_REGION + 0xffc, OTHER_REGION - 6, 0xdead00000000};
  constexpr std::uint64_t INDEXES[] = {0, 5, 0xfffffffc, 0x100000004};
  two_loops sims({"--memory-region", "0x8000000,0x2000"});
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  std::mt19937_64 random(seed_of("fused loads"));
  auto state = std::make_unique<start_state>();
  make_state(random, true, *state);
  // Every other doubleword of the data holds the address of a word of the block, for BR and RET to take.
  for (unsigned k = 0; k < DATA_SIZE / 16; ++k) {
    const std::uint64_t target = CODE_BASE + 4 * (k % 4);
    std::memcpy(state->data + 16 * k, &target, 8);
  }
  for (simulated_cpu *sim : {&sims.decoded, &sims.word_by_word})
    sim->write_bytes(OTHER_REGION, state->data, 0x2000);
  int n = 0;
  std::vector<std::vector<std::uint32_t>> blocks;
  for (const load_case &load : LOADS)
    for (auto &words : load_pair_blocks(load)) blocks.push_back(std::move(words));
  for (std::uint32_t store : STORES)
    for (auto &words : store_blocks(store)) blocks.push_back(std::move(words));
  for (const auto &words : blocks) {
    for (std::uint64_t base : BASES) {
      state->x[2] = state->x[4] = base;
      state->x[3] = INDEXES[n % std::size(INDEXES)];
      state->x[20] = random();
      // Longer blocks (the branches out and back among them) get events up to their second round, which find
      // the ends of the kept blocks.
      const int last_delay = words.size() > 4 ? 12 : 4;
      for (int note_delay = 0; note_delay <= last_delay; ++note_delay)
        expect_both_loops_agree(sims, *state, words, note_delay, n);
      ++n;
    }
  }
}

// A jump table's dispatch as compiled switches end their blocks: the MOV of x10 into the index x9 (a W move and a
// move of the base, which run apart; or none), the load of the value switched on into w4 (LDR
// W with a scaled index, LDRB with an index or an offset, from the program at x17 in the flat window, another
// region or unmapped; an LDR X and one whose value the CMP does not read, which run apart; or none), the bounds
// check of the case (CMP of w4 or x4 with an immediate and B.HI out of the block or back to its start; B.HS and a
// CMP of registers, which run apart; or none), ADR x5 of its own address, the load of the case's entry into x6 (LDRB with an X or W index, LDRSW with a scaled one) from the table at x16, the ADD of
// entry to base, one step or none between it and BR x5 (adds and moves of both widths into x2; a move into x5
// and a subtract, which run apart), and the BR. Among them, dispatches that run entry by entry: the load writing
// x5 itself, an ADD of another base, of another register or of 32 bits, a BR of another register. The
// table's entries lead to each of the dispatch's words and past the block's end; the tables are in the flat data
// window, in another region (the memory core, then a direct page, and across a page), and where nothing is
// mapped (a fault at the load); the index has bits above its W half now and then (a fault but for the W form).
// An event at every tick of the first rounds stops the slow paths between every two entries of the dispatch.
TEST(fused_pairs_against_class_handlers, jump_table_dispatch) {
  struct dispatch {
    std::uint32_t load, add;
    unsigned size;  // of an entry: a byte counts words, a word bytes
  };
  constexpr dispatch DISPATCHES[] = {
      {0x38646a06, 0x8b0608a5, 1},  // ldrb w6, [x16, x4]; add x5, x5, x6, lsl #2
      {0x38644a06, 0x8b0608a5, 1},  // ldrb w6, [x16, w4, uxtw]; add x5, x5, x6, lsl #2
      {0xb8a47a06, 0x8b0600a5, 4},  // ldrsw x6, [x16, x4, lsl #2]; add x5, x5, x6
      {0x38646a05, 0x8b0508a5, 1},  // ldrb w5, [x16, x4]; add x5, x5, x5, lsl #2 (the load overwrites the base)
      {0x38646a06, 0x8b0608e5, 1},  // ldrb w6, [x16, x4]; add x5, x7, x6, lsl #2 (another base)
      {0x38646a06, 0x0b0608a5, 1},  // ldrb w6, [x16, x4]; add w5, w5, w6, lsl #2
      {0x38646a06, 0x8b0708a5, 1},  // ldrb w6, [x16, x4]; add x5, x5, x7, lsl #2 (another register)
  };
  constexpr std::uint32_t BETWEEN[] = {
      0,           0x91000462, 0x11000462,  // none; add x2, x3, #1; add w2, w3, #1
      0xaa0303e2,  0x2a0303e2, 0xaa0303e5,  // mov x2, x3; mov w2, w3; mov x5, x3 (runs apart)
      0xd1000462,                           // sub x2, x3, #1 (runs apart)
  };
  struct bounds_check {
    std::uint32_t move, value, cmp, branch;  // the MOV before the load of the value switched on, the load, or 0
  };
  constexpr std::uint32_t LDR_W4_PROGRAM = 0xb8697a24, MOV_X9_X10 = 0xaa0a03e9;  // ldr w4, [x17, x9, lsl #2]
  constexpr bounds_check CHECKS[] = {
      {0, 0, 0, 0},                                // none
      {0, 0, 0x7100249f, 0x54000108},              // cmp w4, #9; b.hi out, past the block's end
      {0, 0, 0xf100249f, 0x54000108},              // cmp x4, #9; b.hi out
      {0, 0, 0x7100249f, 0x54ffffa8},              // cmp w4, #9; b.hi back to the block's start
      {0, 0, 0x7100249f, 0x54000102},              // cmp w4, #9; b.hs out (apart)
      {0, 0, 0x6b07009f, 0x54000108},              // cmp w4, w7; b.hi out (apart)
      {0, LDR_W4_PROGRAM, 0x7100249f, 0x54000108},  // the value loaded into w4 and checked
      {0, 0x38696a24, 0x7100249f, 0x54000108},      // ldrb w4, [x17, x9]
      {0, 0x39400e24, 0x7100249f, 0x54ffff88},      // ldrb w4, [x17, #3]; back to the block's start
      {0, LDR_W4_PROGRAM, 0x710024ff, 0x54000108},  // cmp w7, #9 (the load apart)
      {0, 0xf8697a24, 0x7100249f, 0x54000108},      // ldr x4, [x17, x9, lsl #3] (apart)
      {MOV_X9_X10, LDR_W4_PROGRAM, 0x7100249f, 0x54000108},  // the load's index moved into place
      {MOV_X9_X10, 0x38696a24, 0x7100249f, 0x54ffff68},      // ldrb w4, [x17, x9]; back to the block's start
      {MOV_X9_X10, 0x39400e24, 0x7100249f, 0x54000108},      // ldrb w4, [x17, #3] (the move apart)
      {0x2a0a03e9, LDR_W4_PROGRAM, 0x7100249f, 0x54000108},  // mov w9, w10 (apart)
      {0xaa0a03f1, LDR_W4_PROGRAM, 0x7100249f, 0x54000108},  // mov x17, x10: the base (apart)
  };
  constexpr std::uint32_t ADR_X5_START = 0x10000005, BR_X5 = 0xd61f00a0, BR_X7 = 0xd61f00e0;
  constexpr std::uint64_t TABLES[] = {DATA_BASE + 0x800, OTHER_REGION + 0x100, OTHER_REGION + 0x1000 - 8,
                                      0xdead00000000};
  two_loops sims({"--memory-region", "0x8000000,0x2000"});
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  std::mt19937_64 random(seed_of("jump table dispatch"));
  auto state = std::make_unique<start_state>();
  int n = 0;
  unsigned blocks = 0;
  for (const dispatch &d : DISPATCHES) {
    for (const bounds_check &check : CHECKS) {
      for (std::uint32_t branch : {BR_X5, BR_X7}) {
        const std::uint32_t between = BETWEEN[blocks++ % std::size(BETWEEN)];
        // Two words before the dispatch (the second steps the table's index), the dispatch, and one after it.
        std::vector<std::uint32_t> words = {ADD_X0_1_WORD, 0x91000484};
        if (check.move != 0) words.push_back(check.move);
        if (check.value != 0) words.push_back(check.value);
        if (check.cmp != 0) words.insert(words.end(), {check.cmp, check.branch});
        words.insert(words.end(), {ADR_X5_START, d.load, d.add});
        if (between != 0) words.push_back(between);
        words.push_back(branch);
        words.push_back(ADD_X0_1_WORD);
        make_state(random, false, *state);
        // Entries of 0-8 words from the ADR: its own word, the dispatch's, and past the block's end.
        for (unsigned k = 0; k < 16; ++k) {
          const auto words_on = static_cast<std::uint32_t>(random() % 9);
          const std::uint32_t entry = d.size == 1 ? words_on : 4 * words_on;
          std::memcpy(state->data + 0x800 + k * d.size, &entry, d.size);
        }
        // The program the value is loaded from: words of 0-14, past the check's bound among them.
        for (unsigned k = 0; k < 16; ++k) {
          const auto code = static_cast<std::uint32_t>(random() % 15);
          std::memcpy(state->data + 0x900 + 4 * k, &code, 4);
        }
        for (simulated_cpu *sim : {&sims.decoded, &sims.word_by_word}) {
          sim->write_bytes(OTHER_REGION + 0x100, state->data + 0x800, 16 * d.size);
          sim->write_bytes(OTHER_REGION + 0x1000 - 8, state->data + 0x800, 16 * d.size);
        }
        state->x[7] = CODE_BASE + 4 * (random() % 8);
        state->x[3] = random() % 2 ? interesting(random) : CODE_BASE + 4 * (random() % 8);
        for (std::uint64_t table : TABLES) {
          state->x[16] = table;
          state->x[17] = random() % 4 ? DATA_BASE + 0x900 : table == TABLES[0] ? OTHER_REGION : 0xdead00000000;
          state->x[9] = random() % 8;
          state->x[10] = random() % 16;
          state->x[4] = random() % 15 + (random() % 4 == 0 ? 0x100000000 : 0);  // stepped once before the load
          for (int note_delay = 0; note_delay <= 16; ++note_delay)
            expect_both_loops_agree(sims, *state, words, note_delay, n);
          ++n;
        }
      }
    }
  }
}

// An interpreter's loop: a dispatch of byte codes from the program at x17 (words 0-9: a step of the byte-code index
// x10 by an immediate or a register, the MOV of it into x9, the load of the byte code into w4, its check against
// 70, the ADR, the load of the case's entry, the ADD, a step and the BR) to seven cases of two words, each a B back
// to word 0, so that the case's block runs on into a dispatch of its own. The byte codes 0-6 and 64-70 lead to the
// cases (those 64 apart to different ones); 71 ends the run. Cases rewrite the table's entry for byte code 2 (so
// that it leads elsewhere from then on), rewrite case 0's first word (its block dropped), and read the byte code.
// The entries are bytes counting words or words counting bytes; the byte code is loaded before the check, or before
// a step between the load and the check (the entry's load then takes the index from the register file). Programs of
// random byte codes run with an event at every tick of the first rounds and at random ticks later, so that a
// dispatch goes to a case's block it has kept, to one it has not, to one whose block the countdown does not
// cover, to one kept for another byte code 64 apart, to one whose entry changed and to one dropped since.
TEST(fused_pairs_against_class_handlers, interpreter_loop_of_jump_table_dispatches) {
  const auto b = [](int from, int to) { return 0x14000000 | (static_cast<std::uint32_t>(to - from) & 0x3ffffff); };
  const auto b_hi = [](int from, int to) { return 0x54000008 | (static_cast<std::uint32_t>(to - from) & 0x7ffff) << 5; };
  constexpr std::uint32_t CASES[] = {
      0x91000694,  // add x20, x20, #1 (rewritten into add x20, x20, #5)
      0x91000eb5,  // add x21, x21, #3
      0xca0a02d6,  // eor x22, x22, x10
      0x39000a07,  // strb w7, [x16, #2]: byte code 2 leads elsewhere (or: str w7, [x16, #8])
      0xb9000248,  // str w8, [x18]: case 0's first word rewritten
      0xd37ffaf7,  // lsl x23, x23, #1
      0x8b040318,  // add x24, x24, x4
  };
  constexpr std::uint32_t STR_W7_X16_8 = 0xb9000a07, ADD_X20_5 = 0x91001694;
  struct dispatch {
    std::uint32_t step, load_value, check_step, entry_load, add;
    unsigned size;  // of an entry: a byte counts words, a word bytes
  };
  constexpr dispatch DISPATCHES[] = {
      // add x10, x10, #1; ldr w4, [x17, x9, lsl #2]; ldrb w6, [x16, x4]; add x5, x5, x6, lsl #2
      {0x9100054a, 0xb8697a24, 0, 0x38646a06, 0x8b0608a5, 1},
      // add x10, x10, x12; ldrsw x6, [x16, x4, lsl #2]; add x5, x5, x6
      {0x8b0c014a, 0xb8697a24, 0, 0xb8a47a06, 0x8b0600a5, 4},
      // add x1, x1, #1 between the load and the check
      {0x9100054a, 0xb8697a24, 0x91000421, 0x38646a06, 0x8b0608a5, 1},
  };
  constexpr std::uint32_t MOV_X9_X10 = 0xaa0a03e9, CMP_W4_70 = 0x7101189f, ADR_X5 = 0x10000005;
  constexpr std::uint32_t ADD_X2_X3_1 = 0x91000462, BR_X5 = 0xd61f00a0;
  two_loops sims;
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  std::mt19937_64 random(seed_of("interpreter loop of dispatches"));
  auto state = std::make_unique<start_state>();
  int n = 0;
  for (const dispatch &d : DISPATCHES) {
    std::vector<std::uint32_t> words = {d.step, MOV_X9_X10, d.load_value};
    if (d.check_step != 0) words.push_back(d.check_step);
    words.insert(words.end(), {CMP_W4_70, 0, ADR_X5, d.entry_load, d.add, ADD_X2_X3_1, BR_X5});
    const int adr = static_cast<int>(words.size()) - 5, first_case = static_cast<int>(words.size());
    words[adr - 1] = b_hi(adr - 1, first_case + 2 * static_cast<int>(std::size(CASES)));
    for (std::uint32_t op : CASES) {
      words.push_back(op == CASES[3] && d.size == 4 ? STR_W7_X16_8 : op);
      words.push_back(b(static_cast<int>(words.size()), 0));
    }
    for (int program = 0; program < 8; ++program) {
      make_state(random, false, *state);
      // The entries: byte codes k and 64 + k lead to cases k and 6 - k, in words from the ADR.
      const auto entry_of = [&](unsigned c) { return (first_case + 2 * c - adr) * (d.size == 1 ? 1 : 4); };
      for (unsigned k = 0; k < std::size(CASES); ++k) {
        const std::uint32_t low = entry_of(k), high = entry_of(std::size(CASES) - 1 - k);
        std::memcpy(state->data + 0x800 + k * d.size, &low, d.size);
        std::memcpy(state->data + 0x800 + (64 + k) * d.size, &high, d.size);
      }
      // The program: case 1's dispatch goes to case 0 twice, case 0 is rewritten, case 1's dispatch goes to it
      // again; then random byte codes, cases 3 and 4 rare; then the end.
      constexpr std::uint32_t REWRITTEN_CASE[] = {1, 0, 1, 0, 4, 1, 0};
      for (unsigned k = 0; k < 16; ++k) {
        std::uint32_t code = static_cast<std::uint32_t>(random() % 7);
        if (k < std::size(REWRITTEN_CASE)) {
          std::memcpy(state->data + 0x900 + 4 * k, &REWRITTEN_CASE[k], 4);
          continue;
        }
        if ((code == 3 || code == 4) && random() % 3 != 0) code = 0;
        if (random() % 2 != 0) code += 64;
        std::memcpy(state->data + 0x900 + 4 * k, &code, 4);
      }
      const std::uint32_t end = 71;
      std::memcpy(state->data + 0x900 + 4 * 16, &end, 4);
      state->x[7] = entry_of(random() % std::size(CASES));
      state->x[8] = ADD_X20_5;
      state->x[10] = static_cast<std::uint64_t>(-1);
      state->x[12] = 1;
      state->x[16] = DATA_BASE + 0x800;
      state->x[17] = DATA_BASE + 0x900;
      state->x[18] = CODE_BASE + 4 * first_case;
      for (int note_delay = -1; note_delay <= 40; ++note_delay)
        expect_both_loops_agree(sims, *state, words, note_delay < 30 ? note_delay : random() % 250, n);
      ++n;
    }
  }
}

// A PC watchpoint on the second word of a load pair stops the run there, after the first, as in the
// word-by-word loop.
TEST(fused_pairs_against_class_handlers, pc_watchpoint_between_a_load_and_its_partner) {
  two_loops sims;
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  std::mt19937_64 random(seed_of("fused loads watched"));
  auto state = std::make_unique<start_state>();
  make_state(random, true, *state);
  int n = 0;
  for (const auto &words : load_pair_blocks(LOADS[10])) {
    for (simulated_cpu *sim : {&sims.decoded, &sims.word_by_word})
      sim_command_printf(sim->sd(), "watch-pc-int 0x%llx", static_cast<unsigned long long>(CODE_BASE + 4));
    expect_both_loops_agree(sims, *state, words, -1, n++);
    for (simulated_cpu *sim : {&sims.decoded, &sims.word_by_word}) sim_command_printf(sim->sd(), "watch-delete all");
  }
}

// ALU steps before the branches they fuse with and beside flag setters: B to the block's own start and words
// (which ends the block) and beyond it (which runs on, into a block not yet built or the halt), B.cond on flags
// set earlier, CBZ and CBNZ of both widths on registers the steps write, taken and not, into the block, to its
// start and out of it, among the words that fuse in pairs. An event at every tick in and after them stops the
// slow paths between the two instructions of every pair; the branches that loop keep their targets.
std::uint32_t random_branching_word(std::mt19937_64 &random, int index) {
  const auto bits = static_cast<std::uint32_t>(random());
  const auto reg = [&] { return static_cast<std::uint32_t>(random() % 4); };
  const int offset = static_cast<int>(random() % 14) - index - 1;  // in words: the block's start, its words, beyond
  switch (random() % 8) {
    case 0: return 0x14000000 | (static_cast<std::uint32_t>(offset) & 0x3ffffff);  // B
    case 1:                                                                          // CBZ, CBNZ
      return 0x34000000 | (bits & 0x81000000) | ((static_cast<std::uint32_t>(offset) & 0x7ffff) << 5) | reg();
    case 2: return 0x4a400000 | (bits & 0xfc00) | reg() << 16 | reg() << 5 | reg();  // EOR (32-bit), LSR
    default: return random_fusing_word(random, index);
  }
}

TEST(fused_pairs_against_class_handlers, alu_steps_then_branches_at_every_tick) {
  two_loops sims;
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  std::mt19937_64 random(seed_of("alu steps then branches"));
  auto state = std::make_unique<start_state>();
  for (int n = 0; n < 400; ++n) {
    std::vector<std::uint32_t> words;
    for (int k = 0; k < 10; ++k) words.push_back(random_branching_word(random, k));
    make_state(random, false, *state);
    for (int k = 0; k < 4; ++k) {
      const auto pick = random() % 4;
      state->x[k] = pick == 0 ? 0 : pick == 1 ? CODE_BASE + 4 * (random() % 12) : interesting(random);
    }
    for (int note_delay = 0; note_delay <= 16; ++note_delay) expect_both_loops_agree(sims, *state, words, note_delay, n);
  }
}

// A pair of an ALU step and its branch that has kept its target block, and the block then dropped by a store
// into its first word (or the store into data instead, the block kept): B.cond on the flags of a compare a
// round earlier, CBZ and CBNZ of both widths on what the step shifts up (zero in its low half, not above it,
// for even x0), and B back to the start of its own block, the pair run on through a B before it. An event at each tick of the first rounds.
TEST(fused_pairs_against_class_handlers, kept_targets_dropped_by_a_store) {
  constexpr std::uint32_t ADD_X1_1 = 0x91000421, ADD_X1_2 = 0x91000821, LSL_X7_X0_31 = 0xd3618007;
  constexpr std::uint32_t CMP_X0_3 = 0xf1000c1f, STR_W5_X6 = 0xb90000c5, ADD_X2_1 = 0x91000442;
  constexpr std::uint32_t BNE_2 = 0x54000041;
  const auto b = [](int words) { return 0x14000000 | (static_cast<std::uint32_t>(words) & 0x3ffffff); };
  // The pair at words 4-5 branches to the target at word 8, which word 3 rewrites once (when x0 becomes 3).
  const auto to_target = [&](std::uint32_t branch) {
    return std::vector<std::uint32_t>{ADD_X0_1_WORD, CMP_X0_3, BNE_2,    STR_W5_X6, LSL_X7_X0_31,
                                      branch,        ADD_X2_1, ADD_X2_1, ADD_X1_1,  b(-9)};
  };
  constexpr std::uint32_t TO_TARGET = 3 << 5;  // the offset field of B.cond, CBZ and CBNZ
  struct program {
    std::vector<std::uint32_t> words;
    unsigned stored_word;
  };
  const program PROGRAMS[] = {
      {to_target(0x54000000 | TO_TARGET), 8},  // b.eq
      {to_target(0x54000001 | TO_TARGET), 8},  // b.ne
      {to_target(0x5400000b | TO_TARGET), 8},  // b.lt
      {to_target(0x54000002 | TO_TARGET), 8},  // b.hs
      {to_target(0xb4000007 | TO_TARGET), 8},  // cbz x7
      {to_target(0xb5000007 | TO_TARGET), 8},  // cbnz x7
      {to_target(0x34000007 | TO_TARGET), 8},  // cbz w7
      {to_target(0x35000007 | TO_TARGET), 8},  // cbnz w7
      {to_target(b(3)), 8},                    // b, which runs on into the target's words
      // Word 0 is the target: the block from word 4 runs on through the B into words 0-3 and ends at the B's
      // second entry, which goes back to word 0 as the B of the block at word 0 does.
      {{ADD_X1_1, CMP_X0_3, BNE_2, STR_W5_X6, ADD_X0_1_WORD, b(-5)}, 0},
  };
  two_loops sims;
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  std::mt19937_64 random(seed_of("kept targets dropped"));
  auto state = std::make_unique<start_state>();
  make_state(random, false, *state);
  int n = 0;
  for (const program &p : PROGRAMS) {
    for (bool store_into_code : {true, false}) {
      for (std::uint64_t x0 : {0, 2}) {
        state->x[0] = x0;
        state->x[5] = ADD_X1_2;
        state->x[6] = store_into_code ? CODE_BASE + 4 * p.stored_word : DATA_BASE;
        for (int note_delay = 0; note_delay <= 30; ++note_delay)
          expect_both_loops_agree(sims, *state, p.words, note_delay, n);
        ++n;
      }
    }
  }
}

// Where pairs can be chosen more than one way, the block gets the fewest dispatches and, among choices as few,
// the flag setter with its B.cond (the cheapest pair): "add; add; add; cmp; b.ne" pairs the first two adds and
// the compare with the branch, not the third add with the compare as pairing from the left would; a compare
// whose B.cond loops to the block's start does not fuse with it and pairs with the add before it instead. The
// runs agree with the word-by-word loop, and the entries that start a pair are the expected ones.
TEST(fused_pairs_against_class_handlers, pairs_chosen_for_the_fewest_dispatches) {
  constexpr std::uint32_t MOV_X1_X2 = 0xaa0203e1, CMP_X1_3 = 0xf1000c3f, CMP_X0_5 = 0xf100141f;
  constexpr std::uint32_t ADD_X1_1 = 0x91000421, ADD_X2_1 = 0x91000442, EOR_W1_LSR = 0x4a430c41;
  constexpr std::uint32_t CMP_X0_1 = 0xf100041f;
  struct choice {
    std::vector<std::uint32_t> words;
    unsigned pairs;  // a bit for each entry that starts a pair
  };
  const choice CHOICES[] = {
      {{MOV_X1_X2, CMP_X1_3, 0x54000061, ADD_X0_1_WORD, ADD_X2_1}, 0b01010},  // b.ne out
      {{ADD_X0_1_WORD, ADD_X1_1, ADD_X2_1, CMP_X1_3, 0x54000021}, 0b01001},  // b.ne out
      {{ADD_X0_1_WORD, CMP_X0_5, 0x54ffffc1}, 0b001},                         // b.ne to the start
      {{CMP_X0_1, EOR_W1_LSR, 0x54000040, ADD_X2_1}, 0b0001},                 // b.eq out
      {{EOR_W1_LSR, 0x35000041, ADD_X2_1, ADD_X1_1}, 0b0101},                 // cbnz w1 out
      {{ADD_X0_1_WORD, 0x14000002, ADD_X2_1, ADD_X1_1}, 0b001},               // b runs on
  };
  two_loops sims;
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  std::mt19937_64 random(seed_of("fewest dispatches"));
  auto state = std::make_unique<start_state>();
  int n = 0;
  for (const choice &c : CHOICES) {
    make_state(random, false, *state);
    state->x[0] = 0;
    expect_both_loops_agree(sims, *state, c.words, -1, n++);
    const aarch64_run_cache &cache = *sims.decoded.cpu()->run_cache;
    const aarch64_block &block = *aarch64_block_slot(cache.blocks, CODE_BASE);
    ASSERT_EQ(block.pc, CODE_BASE);
    for (unsigned k = 0; k < block.length; ++k) {
      const aarch64_decoded &entry = block.first[k];
      if (aarch64_bits(entry.word, 28, 26) == 0b101) continue;  // a branch, which may have kept its target
      aarch64_decoded alone{};
      aarch64_decode(alone, entry.word, entry.pc, cache.mode);
      EXPECT_EQ(entry.exec != alone.exec, ((c.pairs >> k) & 1) != 0)
          << "block " << n - 1 << " entry " << k << std::hex << " word 0x" << entry.word;
    }
  }
}

// Register branches to the one PC a decoded handler cannot answer (the mark of an instruction left to the class
// handlers), and to other addresses no block can start at, stop as the word-by-word loop stops, with the same
// PC and link, the add before them (fused with BR and RET) run once, or the load of the target before them
// (fused with BR and RET too) not made again from the address it loaded.
TEST(decoded_blocks_against_class_handlers, register_branches_to_addresses_no_block_starts_at) {
  constexpr std::uint32_t BRANCHES[] = {0xd61f0020, 0xd63f0020, 0xd65f0020};  // br x1; blr x1; ret x1
  constexpr std::uint64_t TARGETS[] = {AARCH64_RUN_GENERIC, AARCH64_RUN_GENERIC + 2, CODE_BASE + 2, 0x7fffffe};
  constexpr std::uint32_t BEFORE[] = {ADD_X0_1_WORD, 0xf9400021};  // add x0, x0, #1; ldr x1, [x1]
  two_loops sims;
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  for (std::uint32_t branch : BRANCHES) {
    for (std::uint64_t target : TARGETS) {
      for (std::uint32_t before : BEFORE) {
        stop how[2];
        std::uint64_t pc[2], link[2], x0[2];
        for (int loop = 0; loop < 2; ++loop) {
          simulated_cpu &sim = loop == 0 ? sims.decoded : sims.word_by_word;
          sim.set_x(0, 0);
          sim.set_x(1, before == ADD_X0_1_WORD ? target : DATA_BASE);
          sim.write_u64(DATA_BASE, target);
          sim.set_x(30, 0x1234);
          sim.load_code(CODE_BASE, {before, branch});
          how[loop] = sim.run();
          pc[loop] = sim.pc();
          link[loop] = sim.x(30);
          x0[loop] = sim.x(0);
        }
        const auto where = testing::Message() << std::hex << "0x" << before << ", branch 0x" << branch << " to 0x"
                                              << target;
        EXPECT_EQ(how[0], how[1]) << where;
        EXPECT_EQ(pc[0], pc[1]) << where;
        EXPECT_EQ(link[0], link[1]) << where;
        EXPECT_EQ(x0[0], x0[1]) << where;
      }
    }
  }
}

// ---- Vector register operands ---------------------------------------------------------------------------------

// The decoded handlers that name vector registers, one word of each with its vector register fields zero: where
// those fields sit, and the general registers the word names. The data window is reached through X2 (a base)
// and X3 (a small index); the moves and conversions take X5 and write X7.
constexpr unsigned VD = 0, VN = 5, VM = 16, VA = 10;  // also Vt and Vt2
constexpr std::uint32_t BASE = 2u << 5, INDEX = 3u << 16;
struct vector_operand_form {
  const char *name;
  std::uint32_t word;
  std::vector<unsigned> fields;
  bool pair_load = false;  // left to the class handlers when its two data registers are one
};
const vector_operand_form VECTOR_OPERAND_FORMS[] = {
    {"fadd_s", 0x1e202800, {VD, VN, VM}},
    {"fadd_d", 0x1e602800, {VD, VN, VM}},
    {"fmov_d", 0x1e604000, {VD, VN}},
    {"fsqrt_s", 0x1e21c000, {VD, VN}},
    {"fcvt_d_s", 0x1e22c000, {VD, VN}},
    {"fcvt_s_d", 0x1e624000, {VD, VN}},
    {"fmadd_d", 0x1f400000, {VD, VN, VM, VA}},
    {"fnmsub_s", 0x1f208000, {VD, VN, VM, VA}},
    {"fcmp_d", 0x1e602000, {VN, VM}},
    {"fcmp_s_zero", 0x1e202008, {VN}},
    {"fcsel_d_ge", 0x1e60ac00, {VD, VN, VM}},
    {"fcsel_s_eq", 0x1e200c00, {VD, VN, VM}},
    {"fmov_d_immediate", 0x1e6f1000, {VD}},
    {"fmov_s_from_w", 0x1e270000 | 5u << 5, {VD}},
    {"fmov_d_from_x", 0x9e670000 | 5u << 5, {VD}},
    {"fmov_w_from_s", 0x1e260000 | 7u, {VN}},
    {"fmov_x_from_d", 0x9e660000 | 7u, {VN}},
    {"scvtf_d_x", 0x9e620000 | 5u << 5, {VD}},
    {"ucvtf_s_w", 0x1e230000 | 5u << 5, {VD}},
    {"fcvtzs_w_d", 0x1e780000 | 7u, {VN}},
    {"fcvtzu_x_s", 0x9e390000 | 7u, {VN}},
    {"movi_2d", 0x6f05e540, {VD}},
    {"movi_8b", 0x0f02e740, {VD}},
    {"ldr_s_offset", 0xbd400800 | BASE, {VD}},
    {"ldr_d_offset", 0xfd400800 | BASE, {VD}},
    {"ldr_q_offset", 0x3dc00800 | BASE, {VD}},
    {"str_s_offset", 0xbd000800 | BASE, {VD}},
    {"str_d_offset", 0xfd000800 | BASE, {VD}},
    {"str_q_offset", 0x3d800800 | BASE, {VD}},
    {"ldur_d", 0xfc5f8000 | BASE, {VD}},
    {"ldr_d_pre_index", 0xfc408c00 | BASE, {VD}},
    {"ldr_q_post_index", 0x3cc10400 | BASE, {VD}},
    {"str_d_pre_index", 0xfc1f8c00 | BASE, {VD}},
    {"str_s_post_index", 0xbc004400 | BASE, {VD}},
    {"ldr_d_index_lsl", 0xfc607800 | BASE | INDEX, {VD}},
    {"ldr_s_index_sxtw", 0xbc60d800 | BASE | INDEX, {VD}},
    {"ldr_q_index_uxtw", 0x3ce04800 | BASE | INDEX, {VD}},
    {"str_d_index_lsl", 0xfc207800 | BASE | INDEX, {VD}},
    {"str_d_index_sxtw", 0xfc20d800 | BASE | INDEX, {VD}},
    {"str_q_index", 0x3ca06800 | BASE | INDEX, {VD}},
    {"ldp_d_offset", 0x6d410000 | BASE, {VD, VA}, true},
    {"ldp_s_post_index", 0x2cc10000 | BASE, {VD, VA}, true},
    {"ldp_q_pre_index", 0xadc10000 | BASE, {VD, VA}, true},
    {"stp_d_offset", 0x6d010000 | BASE, {VD, VA}},
    {"stp_q_pre_index", 0xadbf0000 | BASE, {VD, VA}},
    {"stp_s_post_index", 0x2c810000 | BASE, {VD, VA}},
};

// The register a field holds while another field takes every register: distinct in every field.
unsigned resting_register(unsigned field) { return field == VD ? 4 : field == VN ? 9 : field == VM ? 17 : 26; }

// Every register 0-31 in each vector register field of each form, the others resting, run from a random state
// (every vector register holding its own bits) by both loops: a field read or written as another register, or
// at another place in the register file, leaves another processor or memory.
TEST(decoded_vector_operands_against_class_handlers, every_register_in_every_field) {
  two_loops sims;
  ASSERT_TRUE(sims.decoded.ok() && sims.word_by_word.ok());
  std::mt19937_64 random(seed_of("vector operands"));
  auto state = std::make_unique<start_state>();
  for (const vector_operand_form &f : VECTOR_OPERAND_FORMS) {
    for (unsigned field : f.fields) {
      for (unsigned r = 0; r < 32; ++r) {
        std::uint32_t word = f.word;
        for (unsigned other : f.fields) word |= (other == field ? r : resting_register(other)) << other;
        const bool one_data_register = f.pair_load && ((word >> VD) & 31) == ((word >> VA) & 31);
        aarch64_decoded insn{};
        aarch64_decode(insn, word, CODE_BASE);
        ASSERT_EQ(insn.exec == aarch64_exec_generic, one_data_register)
            << f.name << " 0x" << std::hex << word << ": decoded otherwise than expected";
        make_state(random, true, *state);
        const end_state a = run_from(sims.decoded, *state, {word});
        const end_state b = run_from(sims.word_by_word, *state, {word});
        expect_same(a, b, testing::Message() << f.name << ", field at bit " << field << " register " << r << " (0x"
                                             << std::hex << word << ")");
      }
    }
  }
}

// ---- Traced runs ---------------------------------------------------------------------------------------------

// The trace kinds a run of blocks prints as the word-by-word loop does, alone and together.
struct trace_set {
  const char *name;
  std::vector<int> kinds;
};
const trace_set TRACE_SETS[] = {
    {"insn", {TRACE_INSN_IDX}},
    {"disasm", {TRACE_DISASM_IDX}},
    {"memory", {TRACE_MEMORY_IDX}},
    {"branch", {TRACE_BRANCH_IDX}},
    {"registers", {TRACE_REGISTER_IDX}},
    {"all_together",
     {TRACE_LINENUM_IDX, TRACE_INSN_IDX, TRACE_DISASM_IDX, TRACE_MEMORY_IDX, TRACE_BRANCH_IDX, TRACE_SYSCALL_IDX,
      TRACE_ALU_IDX}},
};
std::ostream &operator<<(std::ostream &os, const trace_set &t) { return os << t.name; }

void note_in_the_trace(simulator_state *sd, void *) {
  sim_io_error_printf(sd, "event at %lld\n", static_cast<long long>(sim_events_time(sd)));
}

// What a run printed, with the run's end state; the call trace's depth starts at 0 for each run.
struct traced_run {
  end_state state;
  std::string lines;
};
traced_run run_traced(simulated_cpu &sim, const start_state &s, const std::vector<std::uint32_t> &words,
                      int note_delay) {
  aarch64_call_depth = 0;
  testing::internal::CaptureStderr();
  queued_event *note = events_schedule_plain(sim.sd(), note_delay, note_in_the_trace, nullptr);
  traced_run r{run_from(sim, s, words), ""};
  r.lines = testing::internal::GetCapturedStderr();
  if (sim_events_time(sim.sd()) < note_delay) sim_events_cancel(sim.sd(), note);
  return r;
}

// The first line where two traces differ, with the lines before it.
std::string first_difference(const std::string &a, const std::string &b) {
  std::size_t line_start = 0, i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) {
    if (a[i] == '\n') line_start = i + 1;
    ++i;
  }
  if (i == a.size() && i == b.size()) return "";
  const std::size_t context = a.rfind('\n', line_start >= 2 ? line_start - 2 : 0);
  const std::size_t from = context == std::string::npos ? 0 : context + 1;
  const auto line_of = [&](const std::string &s) { return s.substr(line_start, s.find('\n', line_start) - line_start); };
  return "after:\n" + a.substr(from, line_start - from) + "decoded:      " + line_of(a) + "\nword by word: " + line_of(b);
}

class traced_blocks_against_word_by_word : public testing::TestWithParam<trace_set> {};

// Blocks of random words run traced by the decoded loop and by the word-by-word loop print the same lines in
// the same order, an event's line among them at the same place, and leave the same processor.
TEST_P(traced_blocks_against_word_by_word, print_the_same_lines) {
  simulated_cpu decoded, word_by_word;
  ASSERT_TRUE(decoded.ok() && word_by_word.ok());
  word_by_word.keep_word_by_word();
  for (int kind : GetParam().kinds) {
    decoded.trace(kind);
    word_by_word.trace(kind);
  }
  std::mt19937_64 random(seed_of(GetParam().name));
  auto state = std::make_unique<start_state>();
  for (int n = 0; n < 300; ++n) {
    std::vector<std::uint32_t> words;
    for (int k = 0; k < 8; ++k) words.push_back(random_word(random, FORMS[random() % std::size(FORMS)]));
    make_state(random, true, *state);
    const int note_delay = static_cast<int>(random() % 12);
    const traced_run a = run_traced(decoded, *state, words, note_delay);
    ASSERT_TRUE(aarch64_run_cache_holds(*decoded.cpu()->run_cache, CODE_BASE)) << "the run was not decoded";
    const traced_run b = run_traced(word_by_word, *state, words, note_delay);
    auto where = testing::Message() << "block " << n << ", event at " << note_delay << std::hex;
    for (std::uint32_t word : words) where << " 0x" << word;
    expect_same(a.state, b.state, where);
    ASSERT_EQ(first_difference(a.lines, b.lines), "") << where;
  }
}

INSTANTIATE_TEST_SUITE_P(traces, traced_blocks_against_word_by_word, testing::ValuesIn(TRACE_SETS),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace aarch64_test
