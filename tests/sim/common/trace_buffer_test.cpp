// The structured instruction trace: lines of inputs and results of each kind with their alignment, the buffer's
// bounds, and the instruction prefix with and without source positions (against llvm-addr2line).
#include <unistd.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "sim/common/sim-fpu.h"
#include "sim/common/sim-trace-buffer.h"
#include "sim/common/sim-trace.h"
#include "tests/sim/common/test-model.h"

namespace {

// Drives the instruction trace by hand and compares what it prints, which arrives in captured_err,
// with literal lines. Note calls store inputs in the processor's trace buffer, an emit call adds
// results and prints the line, and sim_trace_prefix begins the next instruction, finishing a line
// still pending. The fixture gives each test a fresh simulator, and printed() takes the text so
// far and empties it. The last test instead checks prefixes for a whole program, with addr2line
// supplying the positions and expected_prefix laying them out.
std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

class trace_buffer : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_framework_globals();
    sd = open_sim({"zulsim", "-E", "little"});
    // A failure here skips the test body but still runs TearDown, hence the null test there.
    ASSERT_NE(sd, nullptr) << captured_err;
    cpu = sd->cpu;
    // Drops anything printed while opening, so that the first printed() holds trace text only.
    captured_err.clear();
  }
  void TearDown() override {
    if (sd != nullptr) close_sim(sd);
  }
  // What the trace printed since the last call.
  std::string printed() {
    std::string text = captured_err;
    captured_err.clear();
    return text;
  }
  simulator_state *sd = nullptr;
  processor_state *cpu = nullptr;
};

// Each kind of item, and the separator that puts the results in one column after one to three inputs.
TEST_F(trace_buffer, prints_inputs_and_results_as_one_aligned_line) {
  struct row {
    const char *name;
    std::function<void(simulator_state *, processor_state *)> trace;
    const char *expected;
  };
  // Some rows capture these by reference, so they have to outlive the loop over the rows.
  soft_float_value two, minus_half;
  soft_float_from_double(&two, 2.0);
  soft_float_from_double(&minus_half, -0.5);
  const row rows[] = {
      {"two words, one result",
       [](simulator_state *s, processor_state *c) {
         // The kind takes 11 columns and a word with its blank another 11. Two words reach column
         // 33, and 11 blanks stand in for the third, so the results begin after 44 columns as they
         // do with three words.
         trace_note_words_2(s, c, TRACE_ALU_IDX, 1, 2);
         trace_emit_words_1(s, c, TRACE_ALU_IDX, 3);
       },
       "alu:       0x00000001 0x00000002            :: 0x00000003\n"},
      {"one word, two results",
       [](simulator_state *s, processor_state *c) {
         trace_note_words_1(s, c, TRACE_ALU_IDX, 0xdeadbeef);
         trace_emit_words_2(s, c, TRACE_ALU_IDX, 0, 0xffffffff);
       },
       "alu:       0xdeadbeef                       :: 0x00000000 0xffffffff\n"},
      {"three words, four results",
       [](simulator_state *s, processor_state *c) {
         trace_note_words_3(s, c, TRACE_ALU_IDX, 1, 2, 3);
         trace_emit_words_4(s, c, TRACE_ALU_IDX, 4, 5, 6, 7);
       },
       "alu:       0x00000001 0x00000002 0x00000003 :: 0x00000004 0x00000005 0x00000006 0x00000007\n"},
      {"four words push the results right",
       [](simulator_state *s, processor_state *c) {
         // The separator has no fill left to give up after three inputs, so a fourth word moves
         // the results 11 columns to the right.
         trace_note_words_4(s, c, TRACE_ALU_IDX, 1, 2, 3, 4);
         trace_emit_words_1(s, c, TRACE_ALU_IDX, 5);
       },
       "alu:       0x00000001 0x00000002 0x00000003 0x00000004 :: 0x00000005\n"},
      {"nothing noted: kind 0 and the widest separator",
       [](simulator_state *s, processor_state *c) { trace_emit_words_1(s, c, TRACE_ALU_IDX, 7); },
       "?0?                                   :: 0x00000007\n"},
      {"an address and a word with text",
       [](simulator_state *s, processor_state *c) {
         trace_note_address(s, c, TRACE_MEMORY_IDX, 0x1000);
         trace_emit_word_text(s, c, TRACE_MEMORY_IDX, 0xff, "loaded");
       },
       "memory:    0x00001000                       :: 0x000000ff loaded  \n"},
      {"flags",
       [](simulator_state *s, processor_state *c) {
         // The fill depends on the number of inputs and not on their width: a flag takes 9 columns
         // where a word takes 11, so the results start two columns further left than after one
         // word.
         trace_note_flag(s, c, TRACE_BRANCH_IDX, 1);
         trace_emit_flag(s, c, TRACE_BRANCH_IDX, 0);
       },
       "branch:    true                           :: false   \n"},
      {"an emitted address",
       [](simulator_state *s, processor_state *c) {
         // Sets the kind without storing an input, which gives a named line whose input columns
         // are blank.
         trace_note_kind(s, c, TRACE_CORE_IDX);
         trace_emit_address(s, c, TRACE_CORE_IDX, 0x80000);
       },
       "core:                                       :: 0x00080000\n"},
      // Until the next instruction's prefix the items stay: a second line shows the first's result as an input.
      {"a second line of one instruction",
       [](simulator_state *s, processor_state *c) {
         trace_note_kind(s, c, TRACE_CORE_IDX);
         trace_emit_address(s, c, TRACE_CORE_IDX, 0x80000);
         trace_note_kind(s, c, TRACE_CORE_IDX);
         trace_emit_text(s, c, TRACE_CORE_IDX, "a text longer than eight");
       },
       "core:                                       :: 0x00080000\n"
       "core:      0x00080000                       :: a text longer than eight\n"},
      {"double-precision patterns",
       [](simulator_state *s, processor_state *c) {
         // A pattern takes 30 columns, yet two of them are followed by the same 11 blanks of fill
         // as two words, so these results do not line up with those of the three-pattern row.
         trace_note_float_2(s, c, TRACE_FPU_IDX, bits_of(1.5), bits_of(-0.25));
         trace_emit_float_1(s, c, TRACE_FPU_IDX, bits_of(1e100));
       },
       "fpu:            1.5 (0x3ff8000000000000)    -0.25 (0xbfd0000000000000)            ::   1e+100 "
       "(0x54b249ad2594c37d)\n"},
      {"three patterns, two results, and NaN and infinity",
       [](simulator_state *s, processor_state *c) {
         // The patterns 0x7ff8000000000000 and 0x7ff0000000000001 are a quiet and a signalling
         // NaN. Both print as nan, and the hexadecimal part shows that the bits came through
         // unchanged.
         trace_note_float_3(s, c, TRACE_FPU_IDX, bits_of(0.0), 0x7ff8000000000000, 0xfff0000000000000);
         trace_emit_float_2(s, c, TRACE_FPU_IDX, 0x7ff0000000000001, bits_of(-1.0));
       },
       "fpu:              0 (0x0000000000000000)      nan (0x7ff8000000000000)     -inf (0xfff0000000000000) :: "
       "     nan (0x7ff0000000000001)       -1 (0xbff0000000000000)\n"},
      {"software floating-point values",
       [&](simulator_state *s, processor_state *c) {
         trace_note_fpu_2(s, c, TRACE_FPU_IDX, &two, &minus_half);
         trace_emit_fpu(s, c, TRACE_FPU_IDX, &two);
       },
       "fpu:              2 (0x4000000000000000)     -0.5 (0xbfe0000000000000)            ::        2 "
       "(0x4000000000000000)\n"},
      {"no results",
       [&](simulator_state *s, processor_state *c) {
         // Without results the line ends right after the last input, with no "::".
         trace_note_fpu_3(s, c, TRACE_VPU_IDX, &two, &two, &minus_half);
         trace_emit_none(s, c, TRACE_VPU_IDX);
       },
       "vpu:              2 (0x4000000000000000)        2 (0x4000000000000000)     -0.5 (0xbfe0000000000000)\n"},
  };
  for (const row &r : rows) {
    // Items of the row before would otherwise print as inputs of this one. The kind is not reset
    // here: the row with nothing noted expects kind 0 although the row before it used the ALU
    // kind, so a finished line must clear it.
    cpu->trace.trace_input_idx = 0;  // what each instruction's prefix does
    r.trace(sd, cpu);
    EXPECT_EQ(printed(), r.expected) << r.name;
  }
}

// Items stored by hand: a single-precision pattern, a host double and 8-byte words.
TEST_F(trace_buffer, prints_stored_items_by_their_format_and_size) {
  const std::uint32_t single = 0x3fc00000;  // 1.5f
  const double host = 0.125;
  const std::uint64_t wide = 0x0123456789abcdef;
  trace_note_kind(sd, cpu, TRACE_FPU_IDX);
  // The size chooses the form of a pattern: four bytes are read as a single and shown with 8
  // hexadecimal digits, where the double patterns above have 16. The host double after it prints
  // its value alone.
  trace_store_item(sd, &cpu->trace, trace_fmt_fp, sizeof single, &single);
  trace_store_item(sd, &cpu->trace, trace_fmt_double, sizeof host, &host);
  trace_store_item(sd, &cpu->trace, trace_fmt_word, sizeof wide, &wide);
  // The 2 is the index of the first result: items 0 and 1 go before the "::" and item 2 after it.
  trace_print_results(sd, cpu, 2);
  EXPECT_EQ(printed(), "fpu:            1.5 (0x3fc00000)    0.125            :: 0x0123456789abcdef\n");
}

TEST_F(trace_buffer, counts_slots_and_stops_at_overflow) {
  trace_emit_text(sd, cpu, TRACE_ALU_IDX, "twenty characters...");
  EXPECT_EQ(cpu->trace.trace_input_idx, 3);  // 21 bytes in 8-byte slots; printing leaves the count
  printed();
  // The statement runs in a child process, so the parent's buffer keeps its state. Twelve words
  // take 12 slots, and 40 characters with their zero byte are 41 bytes, or 6 more slots; the 18
  // together must not fit. Status 1 is what cap_fatal_error exits with.
  EXPECT_EXIT(
      {
        cpu->trace.trace_input_idx = 0;
        for (int i = 0; i < 3; ++i) trace_note_words_4(sd, cpu, TRACE_ALU_IDX, 1, 2, 3, 4);
        trace_emit_text(sd, cpu, TRACE_ALU_IDX, "forty characters of text, six slots long");
      },
      ::testing::ExitedWithCode(1), "trace buffer overflow");
}

TEST_F(trace_buffer, a_new_instruction_finishes_the_pending_line) {
  trace_note_words_1(sd, cpu, TRACE_ALU_IDX, 5);
  // The pending input is printed before the new prefix is stored, so that line carries no address.
  sim_trace_prefix(sd, cpu, 0x2000, 0x2000, 0, nullptr, 0, "%s", "");
  EXPECT_EQ(printed(), "alu:       0x00000005                       :: (instruction incomplete)\n");
  EXPECT_EQ(cpu->trace.trace_input_idx, 0);
  EXPECT_EQ(cpu->trace.trace_idx, 0);
  // The prefix now starts every line of the instruction.
  trace_note_words_1(sd, cpu, TRACE_ALU_IDX, 1);
  // A buffered line puts a blank between the prefix and its first item; sim_trace_line adds none,
  // so its text follows the "-" directly.
  trace_emit_words_1(sd, cpu, TRACE_ALU_IDX, 2);
  sim_trace_line(sd, cpu, TRACE_REGISTER_IDX, "x0 = 1");
  EXPECT_EQ(printed(),
            "alu:      0x002000                       - 0x00000001                       :: 0x00000002\n"
            "reg:      0x002000                       -x0 = 1\n");
  // Nothing pending: a prefix prints nothing.
  sim_trace_prefix(sd, cpu, 0x2004, 0x2004, 0, nullptr, 0, "%s", "");
  EXPECT_EQ(printed(), "");
}

TEST_F(trace_buffer, builds_prefixes_without_source_positions) {
  struct row {
    sim_address pc;
    int source_line;
    const char *file;
    int line;
    const char *text;
    const char *expected;
  };
  // Six digits are the least for a pc, and a longer one takes its extra columns from the padding,
  // so the "-" stays in place. When positions are looked up, the location fills 20 columns even if
  // blank: 8 for the pc, a blank, 20 and a blank put "sub" after 30 columns.
  const row rows[] = {
      {0x1234, 0, nullptr, 0, "", "0x001234                       -"},
      {0x1234, 0, nullptr, 0, "add", "0x001234 add                   -"},
      {0x12345678, 0, nullptr, 0, "", "0x12345678                     -"},
      {0x1234, 0, "main.c", 12, "add", "main.c:12   0x001234 add                         -"},
      {0x1234, 0, "main.c", 123456, "", "main.c:123456 0x001234                           -"},
      // No program: nothing to look the PC up in, so the location stays blank.
      {0x1234, 1, nullptr, 0, "sub", "0x001234                      sub                -"},
  };
  for (const row &r : rows) {
    sim_trace_prefix(sd, cpu, r.pc, r.pc, r.source_line, r.file, r.line, "%s", r.text);
    EXPECT_STREQ(cpu->trace.trace_prefix, r.expected) << r.pc << " " << r.text;
  }
  const std::string long_name(300, 'f');
  // The name alone is longer than a prefix may be, and the process has to end. The empty pattern
  // accepts any message.
  EXPECT_DEATH(sim_trace_prefix(sd, cpu, 0, 0, 0, long_name.c_str(), 1, "%s", ""), "");
}

// ---------------------------------------------------------------------------
// Source positions of a program built with -g, against llvm-addr2line.

#if defined(ZULSIM_HELLO_ELF)
const char *const hello = ZULSIM_HELLO_ELF;
#else
const char *const hello = nullptr;
#endif

struct position {
  std::string function;
  std::string file;
  unsigned line = 0;
};

// llvm-addr2line -f for each address; "??" stays as printed.
std::map<sim_address, position> addr2line(const std::string &program, const std::vector<sim_address> &addresses) {
  // The process number keeps test processes that run at the same time from sharing a list.
  const std::string list = ::testing::TempDir() + "trace_buffer_addresses-" + std::to_string(getpid()) + ".txt";
  // Failures are not reported here: without the list or the tool the map comes back short, and the
  // caller's comparison of sizes catches it.
  if (std::FILE *f = std::fopen(list.c_str(), "w")) {
    for (sim_address a : addresses) std::fprintf(f, "0x%x\n", a);
    std::fclose(f);
  }
  std::string out;
  if (std::FILE *p = popen(("llvm-addr2line -f -e '" + program + "' < '" + list + "' 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  std::remove(list.c_str());
  std::map<sim_address, position> positions;
  std::istringstream in(out);
  for (sim_address a : addresses) {
    position p;
    std::string place;
    // The tool answers in input order with two lines for each address, the function and then
    // "file:line". Output that ends early leaves the remaining addresses out of the map.
    if (!std::getline(in, p.function) || !std::getline(in, place)) break;
    // Cuts a suffix such as " (discriminator 2)", which would otherwise end up in the number;
    // without one, find gives npos and the whole text stays.
    place = place.substr(0, place.find(" (discriminator"));
    // The last colon is the one before the number, as a path may hold others: "/src/a.c:12" gives
    // "/src/a.c" and 12.
    const std::size_t colon = place.rfind(':');
    p.file = place.substr(0, colon);
    p.line = colon == std::string::npos ? 0 : static_cast<unsigned>(std::stoul(place.substr(colon + 1)));
    positions[a] = p;
  }
  return positions;
}

// The prefix that a position gives: "#LINE FUNCTION " (or "---" without a line) cut to 20 characters.
std::string expected_prefix(sim_address pc, const position &p) {
  std::string location;
  // With neither a function nor a file the location stays empty and prints as 20 blanks. With only
  // a file, its name without directories takes the function's place.
  if (p.function != "??" || p.file != "??") {
    char line[16];
    if (p.line != 0)
      std::snprintf(line, sizeof line, "#%-4u ", p.line);
    else
      std::snprintf(line, sizeof line, "%-5s ", "---");
    location = line;
    if (p.function != "??")
      location += p.function + " ";
    else
      location += p.file.substr(p.file.rfind('/') + 1) + " ";
  }
  char prefix[256];
  std::snprintf(prefix, sizeof prefix, "0x%06x %-20.20s ", pc, location.c_str());
  std::string text = prefix;
  // The pc and location make 30 columns when the pc has up to six digits; the rest is the room for
  // the instruction text, which is empty in this test.
  text.resize(48, ' ');
  return text + " -";
}

TEST_F(trace_buffer, source_line_prefixes_match_llvm_addr2line) {
  if (hello == nullptr) GTEST_SKIP() << "no AArch64 test program in this build";
  if (std::system("command -v llvm-addr2line >/dev/null 2>&1") != 0) GTEST_SKIP() << "llvm-addr2line is needed";
  // The fixture's simulator was opened without a program, so it is replaced; cpu has to be fetched
  // again because the old pointer belonged to the closed one.
  close_sim(sd);
  sd = open_sim({"zulsim", hello});
  ASSERT_NE(sd, nullptr) << captured_err;
  cpu = sd->cpu;
  ASSERT_NE(sd->text_section, nullptr);
  std::vector<sim_address> addresses;
  // AArch64 instructions are four bytes long. The 64-bit counter cannot wrap around when the
  // section ends near the top of the 32-bit range.
  for (std::uint64_t a = sd->text_start; a < sd->text_end; a += 4) addresses.push_back(static_cast<sim_address>(a));
  const auto positions = addr2line(hello, addresses);
  // Equal sizes mean that each address got an answer, so at() below finds its entry.
  ASSERT_EQ(positions.size(), addresses.size());
  int with_line = 0, unnamed = 0;
  for (sim_address pc : addresses) {
    sim_trace_prefix(sd, cpu, pc, pc, 1, nullptr, 0, "%s", "");
    position p = positions.at(pc);
    // Code without a debugging record of its function (the assembly start-up) is named by the nearest symbol
    // before it, which llvm-addr2line does not look for: take the name from the prefix, check the rest.
    if (p.function == "??" && p.line != 0) {
      const std::string prefix = cpu->trace.trace_prefix;
      // The name starts at column 15: "0x%06x " takes 9 and "#12   " takes 6. This holds for a pc
      // of up to six digits and a line number of up to four. A long name comes back cut to 14
      // characters, which expected_prefix reproduces.
      p.function = prefix.substr(15, prefix.find(' ', 15) - 15);
      EXPECT_FALSE(p.function.empty()) << prefix;
      ++unnamed;
    }
    ASSERT_EQ(cpu->trace.trace_prefix, expected_prefix(pc, p)) << p.function << " " << p.file << ":" << p.line;
    with_line += p.line != 0;
  }
  // Keeps the comparison from passing emptily: a program without line records would match with
  // blank locations, and names taken from the prefix itself prove nothing about the name.
  EXPECT_GT(with_line, static_cast<int>(addresses.size()) / 2);
  EXPECT_LT(unnamed, static_cast<int>(addresses.size()) / 10);
  // Outside the text section the location stays blank.
  sim_trace_prefix(sd, cpu, 0, static_cast<sim_address>(sd->text_end), 1, nullptr, 0, "%s", "");
  EXPECT_EQ(cpu->trace.trace_prefix, expected_prefix(static_cast<sim_address>(sd->text_end), {"??", "??", 0}));
  EXPECT_EQ(printed(), "");
}

}  // namespace
