// The option surface: parsing, exact messages, help and version, commands, trace, memory, model and watch options.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/common/sim-engine.h"
#include "sim/common/sim-memopt.h"
#include "sim/common/sim-model.h"
#include "sim/common/sim-options.h"
#include "sim/common/sim-trace.h"
#include "sim/common/sim-utils.h"
#include "tests/sim/common/test-model.h"

namespace {

// Each test starts from reset globals and opens its own simulator. A test may leave the pointer
// null, after a failed open or after closing early, so close_sim must accept null.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_framework_globals(); }
  void TearDown() override { close_sim(sd); }
  // Opens with -E little and the extra words; answers whether the open succeeded.
  bool open(std::vector<std::string> extra = {}) {
    std::vector<std::string> words = {"zulsim", "-E", "little"};
    words.insert(words.end(), extra.begin(), extra.end());
    sd = open_sim(words);
    return sd != nullptr;
  }
  // Both captures are emptied first, so they hold the output of this one command. The error text
  // is the answer; what the command printed as normal output is left in captured_out.
  std::string run_command(const std::string &cmd) {
    captured_out.clear();
    captured_err.clear();
    sim_run_command(sd, cmd.c_str());
    return captured_err;
  }
  simulator_state *sd = nullptr;
};

const char *const unrecognized_tail = "\nUse --help for a complete list of options.\n";

}  // namespace

TEST_F(OptionsTest, NoByteOrderFailsTheOpen) {
  // The open is called directly because the fixture's helper adds -E little, the very option that
  // must be missing here.
  sd = open_sim({"zulsim"});
  EXPECT_EQ(sd, nullptr);
  EXPECT_EQ(captured_err, "Target byte order unspecified\n");
}

TEST_F(OptionsTest, LittleEndianWithoutProgram) {
  ASSERT_TRUE(open());
  EXPECT_EQ(target_byte_order, BYTE_ORDER_LITTLE);
  // Without a program the argument list is still there but empty: a pointer to a terminating null,
  // so code can walk it without a check.
  ASSERT_NE(sd->prog_argv, nullptr);
  EXPECT_EQ(sd->prog_argv[0], nullptr);
  EXPECT_EQ(sd->environment, USER_ENVIRONMENT);
  EXPECT_EQ(alignment_mode, NONSTRICT_ALIGNMENT);
  EXPECT_EQ(stdio_mode, DO_USE_STDIO);
  EXPECT_STREQ(sd->cpu->name, "cpu0");
  EXPECT_EQ(sd->cpu->owner, sd);
  EXPECT_EQ(captured_err, "");
}

TEST_F(OptionsTest, StandardOptionValues) {
  sd = open_sim({"zulsim", "--endian=big", "--environment=operating", "--alignment=strict", "-v", "--load-vma",
                 "--target=elf64-littleaarch64", "--sysroot=/srv/root"});
  ASSERT_NE(sd, nullptr) << captured_err;
  EXPECT_EQ(target_byte_order, BYTE_ORDER_BIG);
  EXPECT_EQ(sd->environment, OPERATING_ENVIRONMENT);
  EXPECT_EQ(alignment_mode, STRICT_ALIGNMENT);
  EXPECT_EQ(sd->verbose, 1);
  // --load-vma turns off loading at the LMA, which is the default, as the second open below shows.
  EXPECT_EQ(sd->load_at_lma, 0);
  EXPECT_STREQ(sd->target, "elf64-littleaarch64");
  EXPECT_STREQ(sim_sysroot, "/srv/root");
  // The first simulator is closed and the globals reset before the pointer is reused. Byte order,
  // alignment and sysroot live outside the simulator, so they would otherwise carry over into the
  // second open.
  close_sim(sd);
  reset_framework_globals();
  sd = open_sim({"zulsim", "-E", "little", "--sysroot="});
  ASSERT_NE(sd, nullptr);
  // An empty value after the equals sign is accepted and kept as an empty string, not treated as a
  // missing argument.
  EXPECT_STREQ(sim_sysroot, "");
  EXPECT_EQ(sd->load_at_lma, 1);
}

TEST_F(OptionsTest, BadValuesFailWithTheirMessage) {
  struct row {
    std::vector<std::string> words;
    std::string message;
  };
  // Values are matched with their exact case, so LITTLE and ON are refused. The fill value 256 is
  // one above the largest byte. A missing argument, an argument to an option that takes none and a
  // shortened name that is not accepted all get the same "unrecognized option" text, so the rows
  // pin that wording too.
  const std::vector<row> rows = {
      {{"--endian=LITTLE"}, "Invalid endian specification `LITTLE'\n"},
      {{"--environment=kernel"}, "Invalid environment specification `kernel'\n"},
      {{"--alignment=loose"}, "Invalid alignment specification `loose'\n"},
      {{"--architecture=vax"}, "Architecture `vax' unknown\n"},
      {{"--trace=maybe"}, "Argument `maybe' for `--trace' invalid, one of `on', `off', `yes', `no' expected\n"},
      {{"--trace-semantics=maybe"},
       "Argument `maybe' for `--trace-semantics' invalid, one of `on', `off', `yes', `no' expected\n"},
      {{"--trace-insn=ON"}, "Argument `ON' for `--trace-insn' invalid, one of `on', `off', `yes', `no' expected\n"},
      {{"--trace-file=/nonexistent-dir/trace.txt"}, "Unable to open trace output file `/nonexistent-dir/trace.txt'\n"},
      {{"--memory-region=0x10000000"}, "Missing size for memory-region\n"},
      {{"--memory-alias=0x10000000"}, "Missing size for memory-region\n"},
      {{"--memory-fill=256"}, "Missing fill value between 0 and 255\n"},
      {{"--memory-delete=0x1234"}, "Memory at 0x1234 not found, not deleted\n"},
      {{"--model=fast"}, "unknown model `fast'\n"},
      {{"--watch-delete=7"}, "Watchpoint 7 not found\n"},
      {{"--watch-delete=bogus"}, "Unknown watchpoint type `bogus'\n"},
      {{"--watch-delete=clock"}, "No CLOCK watchpoints found\n"},
      {{"--watch-delete=pc"}, "No PC watchpoints found\n"},
      {{"--watch-delete=cycles"}, "No CYCLES watchpoints found\n"},
      {{"--bogus"}, std::string("zulsim: unrecognized option '--bogus'") + unrecognized_tail},
      {{"-q"}, std::string("zulsim: unrecognized option '-q'") + unrecognized_tail},
      {{"--verbose=1"}, std::string("zulsim: unrecognized option '--verbose=1'") + unrecognized_tail},
      {{"--endian"}, std::string("zulsim: unrecognized option '--endian'") + unrecognized_tail},
      {{"--trace-f=x"}, std::string("zulsim: unrecognized option '--trace-f=x'") + unrecognized_tail},
  };
  for (const row &r : rows) {
    // Each row needs fresh globals, as the open before it may have changed them before failing,
    // and the error text must hold this row's message alone.
    reset_framework_globals();
    // All rows share the same expectations, so the failing option is added to the report.
    SCOPED_TRACE(r.words[0]);
    std::vector<std::string> words = {"zulsim", "-E", "little"};
    words.insert(words.end(), r.words.begin(), r.words.end());
    simulator_state *s = open_sim(words);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(captured_err, r.message);
    // The pointer is null when the row behaves as expected; the call matters when an open succeeds
    // against expectation, so that its simulator is not leaked.
    close_sim(s);
  }
}

TEST_F(OptionsTest, AbbreviationsAndShortForms) {
  // A long name may be cut short, and its value may follow an equals sign or stand as the next
  // word: --end=little and --env virtual show both forms.
  sd = open_sim({"zulsim", "--end=little", "--env", "virtual", "--verb"});
  ASSERT_NE(sd, nullptr) << captured_err;
  EXPECT_EQ(sd->environment, VIRTUAL_ENVIRONMENT);
  EXPECT_EQ(sd->verbose, 1);
}

TEST_F(OptionsTest, ProgramArgumentsEndTheOptions) {
  ASSERT_TRUE(open());
  // The first word that is not an option starts the program's arguments. A "--" ends the options
  // as well and is itself dropped.
  const std::vector<std::vector<const char *>> lines = {
      {"zulsim", "prog", "a", "b"}, {"zulsim", "--", "prog", "a", "b"}, {"zulsim", "-v", "prog", "--verbose", "b"}};
  const std::vector<std::vector<std::string>> expected = {
      {"prog", "a", "b"}, {"prog", "a", "b"}, {"prog", "--verbose", "b"}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The parser takes an argv as main would get it: pointers to char, ended by a null. The array
    // is built anew for each line, so changes to it cannot reach the next.
    std::vector<char *> argv;
    for (const char *w : lines[i]) argv.push_back(const_cast<char *>(w));
    argv.push_back(nullptr);
    // Cleared for each line, so the check after the loop sees the effect of the last line alone.
    sd->verbose = 0;
    ASSERT_EQ(sim_parse_command_line(sd, argv.data()), 1);
    std::vector<std::string> got;
    for (char **p = sd->prog_argv; *p != nullptr; ++p) got.emplace_back(*p);
    EXPECT_EQ(got, expected[i]);
  }
  EXPECT_EQ(sd->verbose, 1);  // the -v before prog; the --verbose after it went to the program
}

TEST_F(OptionsTest, DoCommandStartingWithADashDoesNotRestartTheScan) {
  // The command runs while the command line is still being read. The options after it must take
  // effect: without -E the open would fail, and the environment would keep its default.
  sd = open_sim({"zulsim", "--do-command=-v", "-E", "little", "--environment=virtual"});
  ASSERT_NE(sd, nullptr) << captured_err;
  EXPECT_EQ(target_byte_order, BYTE_ORDER_LITTLE);
  EXPECT_EQ(sd->environment, VIRTUAL_ENVIRONMENT);
}

TEST_F(OptionsTest, CommandArgumentCounts) {
  ASSERT_TRUE(open());
  EXPECT_EQ(run_command("verbose extra"), "Command `verbose' takes no arguments\n");
  // A command refused for its argument count must have no effect.
  EXPECT_EQ(sd->verbose, 0);
  EXPECT_EQ(run_command("memory-size"), "Command `memory-size' requires an argument\n");
  EXPECT_EQ(run_command("memory-size 1 2"), "Command `memory-size' requires only one argument\n");
  // An option whose argument is optional takes none or one, so its message differs from the one
  // for a required argument.
  EXPECT_EQ(run_command("trace on off"), "Command `trace' requires no more than one argument\n");
  EXPECT_EQ(run_command("bogus thing"), "Unknown sim command: \"bogus thing\".  Try \"sim help\".\n");
  EXPECT_EQ(run_command("verbose"), "");
  EXPECT_EQ(sd->verbose, 1);
  // Option names split into words; the processor's name may lead.
  EXPECT_EQ(run_command("memory region 0x10000000,0x1000"), "");
  EXPECT_EQ(run_command("memory-region 0x20000000,0x1000"), "");
  // A leading processor name selects the processor's own tables, which this model has none of.
  EXPECT_EQ(run_command("cpu0 trace-insn"), "Unknown sim command: \"cpu0 trace-insn\".  Try \"sim help\".\n");
  // The listing shows that both spellings of the command added their region, after the default
  // memory that the open itself set up.
  run_command("memory-info");
  EXPECT_EQ(captured_out,
            "Memory maps:\n"
            " memory region 0x00000000,0x8000000\n"
            " memory region 0x10000000,0x1000\n"
            " memory region 0x20000000,0x1000\n");
}

TEST_F(OptionsTest, HelpListing) {
  ASSERT_TRUE(open());
  captured_out.clear();
  sim_options_print_help(sd, 0);
  // This is a reference and not a copy, so it follows the capture. The checks on the help text
  // must come before the capture is cleared for the version text.
  const std::string &help = captured_out;
  EXPECT_EQ(help.find("Usage: zulsim [options] program [program args]\nOptions:\n"), 0u);
  // An entry whose option text is too wide for its column puts the description on a line of its
  // own, as with --endian; --verbose fits and stays on one line. Other names for the same option
  // are listed beside it.
  for (const char *line : {
           "  -v, --verbose               Verbose output\n",
           "  -E big|little, --endian big|little\n                              Set endianness\n",
           "  --architecture-info, --info-architecture\n                              List supported architectures\n",
           "  --load-{lma,vma}            Use VMA or LMA addresses when loading image\n"
           "                              (default LMA)\n",
           "  -t[on|off], --trace[=on|off]\n                              Trace useful things\n",
           "  --memory-delete ADDRESS|all, --delete-memory ADDRESS\n",
           "  --watch-cycles-ACTION [+]COUNT\n"
           "                              Watch the simulator, take ACTION in COUNT cycles\n",
           "  --do-command COMMAND        \n",
           "  --hw-info, --info-hw        List configurable hw regions\n",
           "  --hw-trace[=on|off], --trace-hw\n                              Trace all hardware devices\n",
           "  --hw-device DEVICE          Add the specified device\n",
           "  --hw-list                   List the device tree\n",
           "  --hw-file FILE              Add the devices listed in the file\n",
       })
    EXPECT_NE(help.find(line), std::string::npos) << line;
  // The two load options share one entry, so the second must not also appear under its own name.
  EXPECT_EQ(help.find("--load-vma"), std::string::npos);
  EXPECT_EQ(help.find("--watch-pc-int"), std::string::npos);
  EXPECT_TRUE(help.ends_with("\nNote: Depending on the simulator configuration some options\n"
                             "      may not be applicable\n\n"
                             "program args    Arguments to pass to simulated program.\n"
                             "                Note: Very few simulators support this.\n"));
  captured_out.clear();
  sim_print_version(sd, 1);
  EXPECT_EQ(captured_out.find("ZUL simulator (SIM) 11.1\n"), 0u);
  EXPECT_NE(captured_out.find("This SIM was configured as:\nWITH_TARGET_BYTE_ORDER = UNKNOWN_ENDIAN\n"),
            std::string::npos);
  EXPECT_NE(captured_out.find("WITH_PROFILE = -1\n"), std::string::npos);
}

TEST(OptionsDeathTest, HelpAndVersionExitWithStatusZero) {
  reset_framework_globals();
  // Both options end the process, so each runs in a child process. The empty pattern accepts any
  // error text, since the exit status is what counts.
  EXPECT_EXIT(open_sim({"zulsim", "--help"}), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(open_sim({"zulsim", "--version"}), ::testing::ExitedWithCode(0), "");
}

TEST(OptionsDeathTest, LevelZeroRegionBelowTheDefaultMemoryEndsTheOpen) {
  reset_framework_globals();
  // The default memory covers 0x0 to 0x7ffffff, which is 0x8000000 or 134217728 bytes, so a region
  // at 0x1000 falls inside it. The default host interface is needed for the fatal error to end the
  // process with status 1.
  EXPECT_EXIT(open_sim({"zulsim", "-E", "little", "--memory-region=0x1000,0x1000"}, &default_host_interface),
              ::testing::ExitedWithCode(1),
              "memory map 0:0x0..0x7ffffff \\(134217728 bytes\\) overlaps 0:0x1000..0x1fff \\(4096 bytes\\)\n"
              "Quit Simulator \n");
}

TEST_F(OptionsTest, TraceOptions) {
  ASSERT_TRUE(open({"--trace"}));
  processor_state *cpu = sd->cpu;
  // The plain option turns on a chosen set of kinds and not every one, which the check of kind 2
  // confirms. The flags are set on the processor and on the simulator itself.
  for (int kind : {1, 5, 6, 7}) EXPECT_EQ(cpu->trace.trace_flags[kind], 1) << kind;
  EXPECT_EQ(cpu->trace.trace_flags[2], 0);
  EXPECT_EQ(sd->trace.trace_flags[6], 1);
  EXPECT_EQ(cpu->trace.trace_any_p, 1);
  // The summary flag must follow the separate flags: it drops to 0 when the last one is turned
  // off.
  run_command("trace off");
  EXPECT_EQ(cpu->trace.trace_any_p, 0);
  run_command("trace-core");
  run_command("trace-insn no");
  // Turning off one kind must not clear the summary while another, here the core trace, is still
  // on.
  EXPECT_EQ(cpu->trace.trace_any_p, 1);
  run_command("trace-linenum");
  // One option may set several flags: the line number trace sets 5 and also 1, and the semantics
  // trace below sets a group of five.
  EXPECT_EQ(cpu->trace.trace_flags[5], 1);
  EXPECT_EQ(cpu->trace.trace_flags[1], 1);
  run_command("trace-semantics");
  for (int kind : {8, 11, 12, 6, 13}) EXPECT_EQ(cpu->trace.trace_flags[kind], 1) << kind;
  // A kind that is not built in is reported and ignored.
  EXPECT_EQ(run_command("trace-debug"), "Tracing debug support not compiled in, `--trace-debug' ignored\n");
  EXPECT_EQ(run_command("debug-insn"), "Debugging not compiled in, `--debug-insn' ignored\n");
}

TEST_F(OptionsTest, TraceLinesGoToTheTraceFile) {
  std::string path = ::testing::TempDir() + "framework_trace.txt";
  ASSERT_TRUE(open({"--trace-file=" + path}));
  sim_trace_line(sd, sd->cpu, TRACE_REGISTER_IDX, "GR[%2d] changes", 3);
  // The word at 0x100 was not written by the test, so it reads as zero and is shown as a plain
  // data word.
  sim_trace_disassemble(sd, sd->cpu, 0x100);
  // The file is read back after the close, so that the text has been written out in full. The
  // pointer is then cleared, or TearDown would close the simulator a second time.
  close_sim(sd);
  sd = nullptr;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "reg:      GR[ 3] changes\ndisasm:   .word 0x00000000\n");
  // With a trace file, none of the trace may also reach the console.
  EXPECT_EQ(captured_err, "");
  std::remove(path.c_str());
}

// Without a trace file each line reaches the error console whole, in one write; a line longer than the gathering
// buffer still arrives intact and in order, and a line without its newline is written when the simulator closes.
TEST_F(OptionsTest, ConsoleTraceLinesAreWrittenWhole) {
  ASSERT_TRUE(open());
  captured_err.clear();
  captured_err_writes = 0;
  sim_trace_line(sd, sd->cpu, TRACE_REGISTER_IDX, "GR[%2d] changes", 3);
  sim_trace_disassemble(sd, sd->cpu, 0x100);
  EXPECT_EQ(captured_err, "reg:      GR[ 3] changes\ndisasm:   .word 0x00000000\n");
  // Two trace lines make two writes, although each line is put together from a prefix, its text
  // and a newline.
  EXPECT_EQ(captured_err_writes, 2);
  captured_err.clear();
  std::string long_text(3000, 'x');
  sim_trace_line(sd, sd->cpu, TRACE_REGISTER_IDX, "%s", long_text.c_str());
  EXPECT_EQ(captured_err, "reg:      " + long_text + "\n");
  captured_err.clear();
  trace_output_printf(sd, sd->cpu, "partial");
  // Text without a newline is held back, so nothing is visible yet. It appears when the simulator
  // closes, so the close must flush before it lets go of the console.
  EXPECT_EQ(captured_err, "");
  close_sim(sd);
  sd = nullptr;
  EXPECT_EQ(captured_err, "partial");
}

TEST_F(OptionsTest, TraceKindPrefixes) {
  EXPECT_STREQ(trace_kind_prefix(15), "reg:     ");
  EXPECT_STREQ(trace_kind_prefix(9), "core:    ");
  // A kind without a prefix is written into one static buffer, so the text lasts until the next
  // such call. The pointer is kept here on purpose: asking for kind 20 changes what it shows.
  const char *first = trace_kind_prefix(0);
  EXPECT_STREQ(first, "?0?");
  EXPECT_EQ(trace_kind_prefix(20), first);  // the same static buffer
  EXPECT_STREQ(first, "?20?");
  EXPECT_STREQ(trace_kind_prefix(5), "?5?");
  EXPECT_STREQ(trace_kind_prefix(7), "?7?");
}

TEST_F(OptionsTest, MemoryRegionsAliasesAndMaps) {
  ASSERT_TRUE(open());
  // The region at 0x10000000 gets two more addresses over the same memory, so a byte written at
  // 0x20000010 is read back at 0x30000010, the same offset of 0x10.
  run_command("memory-alias 0x10000000,0x1000,0x20000000,0x30000000");
  unsigned char v = 0x42, back = 0;
  sim_write_memory(sd, 0x20000010, &v, 1);
  // The read answers how many bytes it got, so 1 is success here, and 0 after the region is
  // deleted.
  EXPECT_EQ(sim_read_memory(sd, 0x30000010, &back, 1), 1u);
  EXPECT_EQ(back, 0x42);
  run_command("memory-region 0x40000000,16k%0x1000");
  // The modulo may follow a percent sign or a comma; both are listed with the percent sign. The
  // sizes are listed in hexadecimal, 16k as 0x4000 and 2Mb as 0x200000.
  run_command("memory-region 0x50000000,2Mb,0x100000");
  run_command("info-memory");
  EXPECT_EQ(captured_out,
            "Memory maps:\n"
            " memory region 0x00000000,0x8000000\n"
            " memory alias 0x10000000,0x1000,0x20000000,0x30000000\n"
            " memory region 0x40000000,0x4000%0x1000\n"
            " memory region 0x50000000,0x200000%0x100000\n");
  run_command("map-info");
  EXPECT_NE(captured_out.find("read maps:\n map 0x00000000,0x8000000\n map 0x10000000,0x1000\n"), std::string::npos);
  EXPECT_NE(captured_out.find(" map 0x40000000,0x4000%0x1000\n"), std::string::npos);
  EXPECT_NE(captured_out.find("exec maps:\n"), std::string::npos);
  // A map without entries is left out of the listing, heading included.
  EXPECT_EQ(captured_out.find("io maps:\n"), std::string::npos);
  EXPECT_EQ(run_command("delete-memory 0x10000000"), "");
  // Deleting the region by its first address removes its aliases with it, so neither of the other
  // two addresses can be read.
  EXPECT_EQ(sim_read_memory(sd, 0x30000010, &back, 1), 0u);
  EXPECT_EQ(sim_read_memory(sd, 0x20000010, &back, 1), 0u);
  // The fill value applies to regions made after it, so it has to be set before the region is
  // added. The last byte of the 0x10 is read to show that the fill reaches the end.
  run_command("memory-fill 0xff");
  run_command("memory-region 0x60000000,0x10");
  sim_read_memory(sd, 0x6000000f, &back, 1);
  EXPECT_EQ(back, 0xff);
  run_command("memory-delete ALL");
  // Deleting everything includes the default memory, so both the option's own list and the read
  // map end up empty.
  EXPECT_EQ(sd->memopt, nullptr);
  EXPECT_EQ(sd->core.heads[READ_MAP], nullptr);
}

TEST_F(OptionsTest, ExtentAndLocationSyntax) {
  struct row {
    const char *text;
    std::uint32_t size, modulo;
  };
  // Sizes are kept in 32 bits. 4g is 4 * 2^30 = 2^32, whose low 32 bits are 0, while a plain
  // number too large for 32 bits stops at 0xffffffff.
  for (const row &r : std::vector<row>{{"0x8000000", 0x8000000, 0}, {"2Mb", 0x200000, 0}, {"16k%4k", 0x4000, 4},
                                       {"4g", 0, 0}, {"1G%0x10", 0x40000000, 0x10}, {"99999999999", 0xffffffff, 0}}) {
    std::uint32_t size = 0, modulo = 0;
    // The parser takes a pointer to writable text, so each row's literal is copied into a string
    // first.
    std::string text = r.text;
    memopt_parse_extent(text.data(), &size, &modulo);
    EXPECT_EQ(size, r.size) << r.text;
    EXPECT_EQ(modulo, r.modulo) << r.text;
  }
  std::uint32_t level = 0, space = 0;
  sim_address addr = 0;
  // The parts are the space before the colon, the address, and the level after the at sign. The
  // result points at the first character that was not used, so the caller can go on from the
  // comma.
  std::string loc = "3:0x1000@2,rest";
  char *rest = memopt_parse_location(loc.data(), &level, &space, &addr);
  EXPECT_EQ(space, 3u);
  EXPECT_EQ(addr, 0x1000u);
  EXPECT_EQ(level, 2u);
  EXPECT_STREQ(rest, ",rest");
}

TEST_F(OptionsTest, ModelOptionsWithoutMachines) {
  ASSERT_TRUE(open());
  EXPECT_EQ(run_command("model fast"), "unknown model `fast'\n");
  EXPECT_EQ(sd->model.model_name, nullptr);
  run_command("info-model");
  EXPECT_EQ(captured_out, "This target does not support any models\n");
  reset_framework_globals();
  simulator_state *s = open_sim({"zulsim", "-E", "little", "--model-info"});
  // Listing the models while the command line is read ends the open without a simulator, although
  // the same request works as a command in an open one.
  EXPECT_EQ(s, nullptr);
}

namespace {
std::vector<std::string> model_calls;
// Declared ahead because the records point at each other: each model names its machine, and the
// machine holds the list of models.
extern const machine_record test_machine;
// The entry of nulls ends the list, which carries no count; a new model must go before it.
const model_record test_models[] = {
    {"fast", &test_machine, [](processor_state *) { model_calls.push_back("fast"); }},
    {"slow", &test_machine, [](processor_state *) { model_calls.push_back("slow"); }},
    {nullptr, nullptr, nullptr},
};
const machine_record test_machine = {"m1", "aarch64", test_models,
                                     [](processor_state *) { model_calls.push_back("machine"); }};
// The list of machines ends with a null pointer in the same way.
const machine_record *const test_machines[] = {&test_machine, nullptr};
}  // namespace

TEST_F(OptionsTest, ModelSelectionWithAMachineList) {
  ASSERT_TRUE(open());
  // The list is put in after the open, since the test model has no machines of its own.
  sd->model.machs = test_machines;
  run_command("model-info");
  EXPECT_EQ(captured_out, "Models for architecture `m1':\n fast slow\n");
  model_calls.clear();
  run_command("model slow");
  // Choosing a model first runs the machine's function and then the model's, so a model can rely
  // on its machine being set up.
  EXPECT_EQ(model_calls, (std::vector<std::string>{"machine", "slow"}));
  EXPECT_STREQ(sd->model.model_name, "slow");
  EXPECT_EQ(sd->cpu->model, &test_models[1]);
  EXPECT_EQ(model_find_by_name(sd, "fast"), &test_models[0]);
  // A machine has two names: "m1" is the one the listing shows, "aarch64" the architecture's. Each
  // has its own lookup.
  EXPECT_EQ(machine_find_by_arch_name(sd, "aarch64"), &test_machine);
  EXPECT_EQ(machine_find_by_name(sd, "m2"), nullptr);
}

TEST_F(OptionsTest, WatchpointListingAndDeletion) {
  ASSERT_TRUE(open({"--watch-pc-breakpoint=0x400000,0x400010", "--watch-cycles-int=+500"}));
  run_command("watch-clock-breakpoint 100");
  run_command("watch-info");
  // Watchpoints are numbered from 1 in the order they were made, whether by an option or a
  // command. Numbers are listed in hexadecimal, so 500 shows as 0x1f4 and 100 as 0x64, and the
  // plus sign of a relative count is kept.
  EXPECT_EQ(captured_out,
            "Watchpoints:\n"
            "  1: watch pc breakpoint 0x400000,0x400010\n"
            "  2: watch cycles int +0x1f4\n"
            "  3: watch clock breakpoint 0x64\n");
  // The argument may be a type, in either case of letters, a number, or "all".
  EXPECT_EQ(run_command("watch-delete PC"), "");
  EXPECT_EQ(run_command("watch-delete 2"), "");
  run_command("watch-info");
  // The remaining watchpoint keeps its number 3, so a number a user has seen stays good after
  // other deletions.
  EXPECT_EQ(captured_out, "Watchpoints:\n  3: watch clock breakpoint 0x64\n");
  EXPECT_EQ(run_command("watch-delete all"), "");
  // Deleting all from an empty list is silent, unlike deleting by a type that has no watchpoints,
  // which is an error.
  EXPECT_EQ(run_command("watch-delete all"), "");
  EXPECT_EQ(sd->watchpoints.points, nullptr);
}

TEST_F(OptionsTest, ArchitectureListing) {
  ASSERT_TRUE(open());
  run_command("architecture-info");
  EXPECT_EQ(captured_out.find("Possible architectures:"), 0u);
  EXPECT_TRUE(captured_out.ends_with("\n"));
}

TEST(SimUtils, SmallHelpers) {
  char buf[16];
  EXPECT_STREQ(sim_format_with_commas(buf, sizeof buf, 1234567), "1,234,567");
  EXPECT_STREQ(sim_format_with_commas(buf, sizeof buf, 0), "0");
  char tiny[4];
  EXPECT_STREQ(sim_format_with_commas(tiny, sizeof tiny, 1234567), "67");  // bounded by the buffer
  EXPECT_STREQ(sim_core_map_name(2), "exec");
  // Names for unknown map numbers share one static buffer, so such a result must be used before
  // the next call. The call with 9 answers the same pointer.
  const char *seven = sim_core_map_name(7);
  EXPECT_STREQ(seven, "(7)");
  EXPECT_EQ(sim_core_map_name(9), seven);
  // The access value is a set of bits: 13 is 8 + 4 + 1, for io, exec and read. 16 lies outside the
  // four bits and prints as a number.
  EXPECT_STREQ(sim_access_name(13), "read_exec_io");
  EXPECT_STREQ(sim_access_name(16), "(16)");
  EXPECT_STREQ(sim_transfer_name(1), "write");
  EXPECT_STREQ(sim_transfer_name(2), "(error)");
  std::uint32_t start = sim_elapsed_start();
  EXPECT_NE(start, 0u);
  EXPECT_LE(sim_elapsed_ms_since(start), 1000u);
}
