// Examining, loading, disassembling and reading the symbols of a real AArch64 program.
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "kov/kov.h"
#include "sim/common/sim-hload.h"
#include "sim/common/sim-options.h"
#include "sim/common/sim-trace.h"
#include "sim/common/sim-utils.h"
#include "tests/sim/common/test-model.h"

namespace {

#if defined(ZULSIM_HELLO_ELF)
const char *const hello = ZULSIM_HELLO_ELF;
#else
// With no program path the fixture skips its tests, so none of them passes a null path to
// open_sim.
const char *const hello = nullptr;
#endif

// The simulator a test stores in sd is closed by TearDown, which also runs after a skip or a
// failed assertion; sd is then still null if nothing was opened.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_framework_globals();
    if (hello == nullptr) GTEST_SKIP() << "no AArch64 test program in this build";
  }
  void TearDown() override { close_sim(sd); }
  simulator_state *sd = nullptr;
};

}  // namespace

TEST_F(ProgramTest, ExaminingTakesByteOrderArchitectureAndText) {
  sd = open_sim({"zulsim", hello, "arg"});
  ASSERT_NE(sd, nullptr) << captured_err;
  EXPECT_EQ(captured_err, "");
  EXPECT_EQ(target_byte_order, BYTE_ORDER_LITTLE);
  ASSERT_NE(sd->prog_kov, nullptr);
  ASSERT_NE(sd->architecture, nullptr);
  EXPECT_EQ(sd->architecture->arch, KOV_ARCH_AARCH64);
  EXPECT_NE(sd->text_section, nullptr);
  EXPECT_LT(sd->text_start, sd->text_end);
  EXPECT_EQ(sd->start_addr, sd->prog_kov->start_address);
  // The program's arguments start after the simulator's own name: "arg" is at index 2 of the list
  // given to open_sim but at index 1 here.
  EXPECT_STREQ(sd->prog_argv[1], "arg");
}

TEST_F(ProgramTest, ConflictingByteOrderKeepsTheConfiguredOne) {
  // The conflict is reported but does not fail the open: the option's big-endian order stays in
  // force although the same file gives little-endian when no option is set.
  sd = open_sim({"zulsim", "--endian", "big", hello});
  ASSERT_NE(sd, nullptr);
  EXPECT_EQ(captured_err, "Target (BIG_ENDIAN) and specified (LITTLE_ENDIAN) byte order in conflict\n");
  EXPECT_EQ(target_byte_order, BYTE_ORDER_BIG);
}

TEST_F(ProgramTest, UnopenableAndForeignFilesFailTheOpen) {
  // The result is not kept in sd, as a refused open leaves nothing for TearDown to close.
  EXPECT_EQ(open_sim({"zulsim", "/nonexistent/program"}), nullptr);
  EXPECT_EQ(captured_err, "zulsim: can't open \"/nonexistent/program\": No such file or directory\n");
  // The process id keeps test processes that run at the same time from sharing the file.
  std::string text = ::testing::TempDir() + "framework_not_an_object-" + std::to_string(getpid()) + ".txt";
  std::FILE *f = std::fopen(text.c_str(), "w");
  std::fputs("plain text\n", f);
  std::fclose(f);
  captured_err.clear();
  EXPECT_EQ(open_sim({"zulsim", text.c_str()}), nullptr);
  EXPECT_EQ(captured_err, "zulsim: \"" + text + "\" is not an object file: file format not recognized\n");
  std::remove(text.c_str());
}

TEST_F(ProgramTest, LoadedProgramDisassemblesAndHasSymbols) {
  sd = open_sim({"zulsim", hello});
  ASSERT_NE(sd, nullptr);
  ASSERT_EQ(sim_load_program(sd, hello, sd->prog_kov, 0), 1) << captured_err;
  // Output of the load must go first, since the checks below look at the very start of the text
  // and count its lines.
  captured_err.clear();
  sim_trace_disassemble(sd, sd->cpu, static_cast<sim_address>(sd->start_addr));
  void *prepared = sd->cpu->trace.dis_info;
  // AArch64 instructions are 4 bytes long, so this is the one after the start address.
  sim_trace_disassemble(sd, sd->cpu, static_cast<sim_address>(sd->start_addr) + 4);
  EXPECT_EQ(sd->cpu->trace.dis_info, prepared);  // prepared once per program file
  // Searching backwards from position 0 can match only there, which makes this a prefix test.
  EXPECT_EQ(captured_err.rfind("disasm:   ", 0), 0u) << captured_err;
  EXPECT_EQ(captured_err.find(".word"), std::string::npos) << captured_err;
  EXPECT_EQ(std::count(captured_err.begin(), captured_err.end(), '\n'), 2);
  // Unmapped bytes still give a line.
  captured_err.clear();
  sim_trace_disassemble(sd, sd->cpu, 0x90000000u);
  EXPECT_EQ(captured_err.rfind("disasm:   ", 0), 0u);
  EXPECT_GE(sim_program_symbol_value(sd, "main"), 0);
  EXPECT_EQ(sim_program_symbol_value(sd, "no_such_symbol_here"), -1);
  EXPECT_EQ(sim_program_symbols_loaded(sd), 1);
}

TEST_F(ProgramTest, ArchitectureOptions) {
  sd = open_sim({"zulsim", "--architecture=aarch64", hello});
  ASSERT_NE(sd, nullptr) << captured_err;
  EXPECT_STREQ(sd->architecture->printable_name, "aarch64");
  captured_out.clear();
  sim_run_command(sd, "architecture-info");
  EXPECT_EQ(captured_out.find("Possible architectures: i386 "), 0u);
  // The spaces on both sides keep a longer name that merely contains aarch64 from matching.
  EXPECT_NE(captured_out.find(" aarch64 "), std::string::npos);
}
