// The RISC-V printer: texts of chosen words, the address comments, the result fields, options, CSR names by
// privileged-spec version, and reads cut short.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kov/elf.h"
#include "tests/opcodes/printer-test-util.h"

namespace {

constexpr uint32_t ARCH_RISCV = 65;
// A machine number sets the register width the printer assumes. One row of CASES passes 0 instead,
// which gives no width, so a row tied to one width cannot match and the word prints as a number.
constexpr uint32_t RV64 = 164, RV32 = 132;

// One word and what printing it must give. The buffer starts at pc, so pc affects only texts that
// contain an address, and length is the printer's return value, which counts bytes even when the
// text is just a number.
struct riscv_case {
  const char* name;
  uint32_t machine;
  const char* options;
  std::vector<uint8_t> bytes;
  uint64_t pc;
  const char* text;
  int length;
};

// Branch and jump rows show the target, not the offset: 0x00b50863 encodes +16, so at pc 0x1000 it
// prints 0x1010, and 0xbff5 encodes -4, so at 0x100 it prints 0xfc. The same -4 jump at pc 0 gives
// 0xfffffffc on RV32 and sixteen digits on RV64. Rows with and without "no-aliases" come in pairs
// to pin both spellings of one word.
const riscv_case CASES[] = {
    {"Nop", RV64, nullptr, le32(0x00000013), 0, "nop", 4},
    {"NopWithoutAliases", RV64, "no-aliases", le32(0x00000013), 0, "addi\tzero,zero,0", 4},
    {"CompressedNop", RV64, nullptr, le16(0x0001), 0, "nop", 2},
    {"CompressedNopWithoutAliases", RV64, "no-aliases", le16(0x0001), 0, "c.addi\tzero,0", 2},
    {"CompressedNopHint", RV64, nullptr, le16(0x0005), 0, "c.nop\t1", 2},
    {"CompressedRet", RV64, nullptr, le16(0x8082), 0, "ret", 2},
    {"CompressedRetWithoutAliases", RV64, "no-aliases", le16(0x8082), 0, "c.jr\tra", 2},
    {"CompressedAddiUnderItsPlainName", RV64, nullptr, le16(0x0505), 0, "addi\ta0,a0,1", 2},
    {"CompressedLuiUpperImmediate", RV64, nullptr, le16(0x757d), 0, "lui\ta0,0xfffff", 2},
    {"CompressedLoadWord", RV64, "no-aliases", le16(0x41c8), 0, "c.lw\ta0,4(a1)", 2},
    {"CompressedAddi4spn", RV64, "no-aliases", le16(0x0808), 0, "c.addi4spn\ta0,sp,16", 2},
    {"CompressedLdsp", RV64, nullptr, le16(0x60a2), 0, "ld\tra,8(sp)", 2},
    {"CompressedSwsp", RV64, "no-aliases", le16(0xc62a), 0, "c.swsp\ta0,12(sp)", 2},
    {"CompressedJumpBack", RV64, nullptr, le16(0xbff5), 0x100, "j\t0x00000000000000fc", 2},
    {"CompressedBranch", RV64, nullptr, le16(0xc501), 0x100, "beqz\ta0,0x0000000000000108", 2},
    {"CompressedJalOnRv32Only", RV32, nullptr, le16(0x2001), 0, "jal\t0x0000000000000000", 2},
    {"CompressedAddiwRdZeroIsReserved", RV64, nullptr, le16(0x2001), 0, "0x2001", 2},
    {"ShiftAmountInHex", RV64, nullptr, le32(0x00351513), 0, "slli\ta0,a0,0x3", 4},
    {"Store", RV64, nullptr, le32(0x00113423), 0, "sd\tra,8(sp)", 4},
    {"AtomicWithOrdering", RV64, nullptr, le32(0x06b6252f), 0, "amoadd.w.aqrl\ta0,a1,(a2)", 4},
    {"LoadReserved", RV64, nullptr, le32(0x1005b52f), 0, "lr.d\ta0,(a1)", 4},
    {"RoundingModeShown", RV64, nullptr, le32(0x00c59553), 0, "fadd.s\tfa0,fa1,fa2,rtz", 4},
    {"DynamicRoundingModeLeftOut", RV64, nullptr, le32(0x00c5f553), 0, "fadd.s\tfa0,fa1,fa2", 4},
    {"ConversionRoundingMode", RV64, nullptr, le32(0xc2059553), 0, "fcvt.w.d\ta0,fa1,rtz", 4},
    {"SignInjectionAlias", RV64, nullptr, le32(0x22b58553), 0, "fmv.d\tfa0,fa1", 4},
    {"SignInjectionWithoutAliases", RV64, "no-aliases", le32(0x22b58553), 0, "fsgnj.d\tfa0,fa1,fa1", 4},
    {"FullFence", RV64, nullptr, le32(0x0ff0000f), 0, "fence", 4},
    {"FenceSets", RV64, nullptr, le32(0x0330000f), 0, "fence\trw,rw", 4},
    {"EmptyFenceSet", RV64, nullptr, le32(0x0030000f), 0, "fence\tunknown,rw", 4},
    {"CsrByName", RV64, nullptr, le32(0x30002573), 0, "csrr\ta0,mstatus", 4},
    {"CsrWithoutName", RV64, nullptr, le32(0x7c002573), 0, "csrr\ta0,0x7c0", 4},
    {"NumberedCsrRun", RV64, nullptr, le32(0xb9f02573), 0, "csrr\ta0,mhpmcounter31h", 4},
    {"NumericRegisterNames", RV64, "numeric", le32(0x00c58533), 0, "add\tx10,x11,x12", 4},
    {"BranchTarget", RV64, nullptr, le32(0x00b50863), 0x1000, "beq\ta0,a1,0x0000000000001010", 4},
    {"Rv32TargetsWrapAt32Bits", RV32, nullptr, le32(0xffdff06f), 0, "j\t0x00000000fffffffc", 4},
    {"Rv64TargetsDoNot", RV64, nullptr, le32(0xffdff06f), 0, "j\t0xfffffffffffffffc", 4},
    {"JumpThroughZeroShowsItsTarget", RV64, nullptr, le32(0x008000e7), 0, "jalr\t8(zero) # 0x0000000000000008", 4},
    {"WidthSpecificRowsNeedAWidth", 0, nullptr, le32(0x0005b503), 0, "0x5b503", 4},
    {"Rv64OnlyRow", RV64, nullptr, le32(0x0005b503), 0, "ld\ta0,0(a1)", 4},
    {"UnknownWord", RV64, nullptr, le32(0x0000007b), 0, "0x7b", 4},
    {"FortyEightBitFormConsumesSixBytes", RV64, nullptr, {0x1f, 0, 0, 0, 0, 0}, 0, "0x1f", 6},
    {"LongerFormsCountTwoBytes", RV64, nullptr, le32(0xffffffff), 0, "0xffff", 2},
};

// GoogleTest appends this to the test name, so each name in CASES must be unique and made of
// letters, digits and underscores only.
std::string case_name(const testing::TestParamInfo<riscv_case>& info) { return info.param.name; }
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// riscv_case. Without it a failure would show the parameter as raw bytes.
void PrintTo(const riscv_case& c, std::ostream* os) { *os << c.name; }

class RiscvText : public testing::TestWithParam<riscv_case> {
 protected:
  // Options and the chosen privileged spec live outside the context and survive it. Without this
  // reset, the "no-aliases" of one row would still hold for the next row with null options, and a
  // plain nop would print as an addi.
  void TearDown() override { riscv_disassembler_reset_state(); }
};

TEST_P(RiscvText, PrintsTheWord) {
  const riscv_case& c = GetParam();
  byte_printer p(ARCH_RISCV, c.machine, c.options);
  int length = 0;
  // The call also fills length, so the length check has to come after it.
  EXPECT_EQ(p.print(c.bytes, c.pc, &length), c.text);
  EXPECT_EQ(length, c.length);
}

INSTANTIATE_TEST_SUITE_P(Words, RiscvText, testing::ValuesIn(CASES), case_name);

class RiscvPrinter : public testing::Test {
 protected:
  // The printers are locals of the test body, so they have already released their contexts when
  // the shared state is reset here.
  void TearDown() override { riscv_disassembler_reset_state(); }
};

// The auipc at 0x1000 leaves 0x1000 + (1 << 12) = 0x2000 for a0, and the addi adds 16 to reach
// 0x2010. Both words must go through the same printer, because the tracked upper part belongs to
// its context.
TEST_F(RiscvPrinter, AuipcAndAddiFormAnAddress) {
  byte_printer p(ARCH_RISCV, RV64);
  EXPECT_EQ(p.print(le32(0x00001517), 0x1000), "auipc\ta0,0x1");
  EXPECT_EQ(p.print(le32(0x01050513), 0x1004), "addi\ta0,a0,16 # 0x0000000000002010");
  // The computed address is also handed to the caller as a field, not only as text in the comment.
  EXPECT_EQ(p.ctx.target, 0x2010u);
  // The upper part is used once.
  EXPECT_EQ(p.print(le32(0x01050513), 0x1008), "addi\ta0,a0,16");
}

// A 64-bit lui would sign-extend 0x80000000 and fill the upper half with ones. With the RV32
// machine the sum stays within 32 bits, 0x80000010.
TEST_F(RiscvPrinter, Rv32AddressesWrapAt32Bits) {
  byte_printer p(ARCH_RISCV, RV32);
  EXPECT_EQ(p.print(le32(0x80000537), 0), "lui\ta0,0x80000");
  EXPECT_EQ(p.print(le32(0x01050513), 4), "addi\ta0,a0,16 # 0x0000000080000010");
}

// The comment is the symbol's value plus the load offset, 0x11800 + 8 = 0x11808. The table is
// attached after the context is set up but before the first print, and the symbols are declared
// before the printer so that they outlive it.
TEST_F(RiscvPrinter, GlobalPointerRelativeAccess) {
  kov_symbol gp{};
  gp.name = "__global_pointer$";
  gp.value = 0x11800;
  kov_symbol other{};
  other.name = "main";
  // The wanted symbol comes second, so a lookup that looked only at the first entry would fail
  // here.
  kov_symbol* table[] = {&other, &gp};
  byte_printer p(ARCH_RISCV, RV64);
  p.ctx.symbol_table = table;
  p.ctx.symbol_table_size = 2;
  EXPECT_EQ(p.print(le32(0x0081a503)), "lw\ta0,8(gp) # 0x0000000000011808");
}

TEST_F(RiscvPrinter, ResultFieldsDescribeTheInstruction) {
  struct kind_case {
    std::vector<uint8_t> bytes;
    int insn_kind;
    int data_size;
    int chunk;
  };
  // The words for j and jal differ only in the destination register, zero against ra, and that
  // alone turns kind 2 into kind 4. The data size is nonzero just for the two loads, and the chunk
  // equals the instruction's own length.
  const kind_case kinds[] = {
      {le32(0x00c58533), 1, 0, 4},  // add
      {le32(0x00b50863), 3, 0, 4},  // beq
      {le32(0x0100006f), 2, 0, 4},  // j
      {le32(0x010000ef), 4, 0, 4},  // jal
      {le32(0x0081a503), 6, 4, 4},  // lw
      {le16(0x60a2), 6, 8, 2},      // c.ldsp
      {le32(0x0000007b), 0, 0, 4},  // no instruction
  };
  // One context serves all the words, so fields left from an earlier word would show: after c.ldsp
  // sets 6, 8 and 2, the unknown word must bring them back to 0, 0 and 4.
  byte_printer p(ARCH_RISCV, RV64);
  for (const kind_case& k : kinds) {
    p.print(k.bytes);
    EXPECT_EQ(p.ctx.insn_kind, k.insn_kind) << p.out.text;
    EXPECT_EQ(p.ctx.data_size, k.data_size) << p.out.text;
    EXPECT_EQ(p.ctx.bytes_per_chunk, k.chunk) << p.out.text;
    EXPECT_EQ(p.ctx.insn_info_valid, 1);
    EXPECT_EQ(p.ctx.bytes_per_line, 8);
    EXPECT_EQ(p.ctx.code_byte_order, DIS_BYTE_ORDER_LITTLE);
  }
}

// The CSR number is the top twelve bits of the word, so 0x32002573 reads CSR 0x320. That number is
// mcountinhibit by default, mucounteren under 1.9.1 and nameless under 1.10, where it prints as a
// number. Each block ends its printer and resets the shared state, since a spec once settled would
// otherwise carry over into the next block.
TEST_F(RiscvPrinter, CsrNamesFollowThePrivilegedSpec) {
  {
    byte_printer p(ARCH_RISCV, RV64);
    EXPECT_EQ(p.print(le32(0x18002573)), "csrr\ta0,satp");
    EXPECT_EQ(p.print(le32(0x32002573)), "csrr\ta0,mcountinhibit");
  }
  riscv_disassembler_reset_state();
  {
    byte_printer p(ARCH_RISCV, RV64, "priv-spec=1.9.1");
    EXPECT_EQ(p.print(le32(0x18002573)), "csrr\ta0,sptbr");
    EXPECT_EQ(p.print(le32(0x32002573)), "csrr\ta0,mucounteren");
    EXPECT_EQ(p.print(le32(0x20002573)), "csrr\ta0,hstatus");
  }
  riscv_disassembler_reset_state();
  {
    byte_printer p(ARCH_RISCV, RV64, "priv-spec=1.10");
    EXPECT_EQ(p.print(le32(0x32002573)), "csrr\ta0,0x320");
    EXPECT_EQ(p.print(le32(0x3bf02573)), "csrr\ta0,pmpaddr15");
  }
}

TEST_F(RiscvPrinter, AHeldSpecIsKeptAgainstAnOption) {
  byte_printer first(ARCH_RISCV, RV64);
  EXPECT_EQ(first.print(le32(0x18002573)), "csrr\ta0,satp");  // settles on 1.11
  // Installed only after the first print, so the list holds just what the second printer causes.
  reported_messages reported;
  byte_printer second(ARCH_RISCV, RV64, "priv-spec=1.10");
  EXPECT_EQ(second.print(le32(0x04302573)), "csrr\ta0,utval");
  // An assertion rather than an expectation, because the next line indexes the list and must not
  // run when it is empty.
  ASSERT_EQ(reported.messages().size(), 1u);
  EXPECT_EQ(reported.messages()[0], "mis-matched privilege spec set by priv-spec=1.10, the elf privilege attribute is 1.11");
}

// Bad words of each kind are mixed in: an unknown name, an empty name before '=', an empty value,
// an unknown name with a value, and an unknown version. The valid word stands last, so parsing has
// to continue past all of them for the addi spelling to appear.
TEST_F(RiscvPrinter, BadOptionWordsAreReportedAndTheOthersCount) {
  reported_messages reported;
  byte_printer p(ARCH_RISCV, RV64, "bogus,=x,priv-spec=,colour=red,priv-spec=2.0,no-aliases");
  EXPECT_EQ(p.print(le32(0x00000013)), "addi\tzero,zero,0");
  // The text is cleared once it has been parsed, so a second print does not parse it and report
  // the same words again.
  EXPECT_EQ(p.ctx.options_text, nullptr);
  const std::vector<std::string> expected = {
      "unrecognized disassembler option: bogus",
      "unrecognized disassembler option with '=': =x",
      "unrecognized disassembler option with '=': priv-spec=",
      "unrecognized disassembler option: colour",
      "unknown privileged spec set by priv-spec=2.0",
  };
  // Comparing whole lists checks the order of the messages and that none is missing, repeated or
  // added.
  EXPECT_EQ(reported.messages(), expected);
}

TEST_F(RiscvPrinter, OptionsStayForLaterContextsWithoutOptions) {
  {
    byte_printer p(ARCH_RISCV, RV64, "numeric,no-aliases");
    EXPECT_EQ(p.print(le32(0x00000013)), "addi\tx0,x0,0");
  }
  byte_printer later(ARCH_RISCV, RV64);
  EXPECT_EQ(later.print(le32(0x00000013)), "addi\tx0,x0,0");
  // A context with options starts again from the defaults.
  byte_printer reset(ARCH_RISCV, RV64, "numeric");
  // The new text names only "numeric", so the earlier "no-aliases" is dropped and the alias
  // returns. The alias has no operands, which is why no register name shows here.
  EXPECT_EQ(reset.print(le32(0x00000013)), "nop");
}

TEST_F(RiscvPrinter, AnEmptyBufferIsAReadError) {
  byte_printer p(ARCH_RISCV, RV64);
  int length = 0;
  // The error message goes through the same print callback as instruction text, so it lands in the
  // captured string while -1 tells the caller that nothing was consumed.
  EXPECT_EQ(p.print({}, 0x400123, &length), "Address 0x0000000000400123 is out of bounds.\n");
  EXPECT_EQ(length, -1);
}

// Only the first halfword of a 32-bit instruction is readable: the word is not guessed from half its bits.
TEST_F(RiscvPrinter, AWordCutShortIsAReadError) {
  byte_printer p(ARCH_RISCV, RV64);
  int length = 0;
  // The low two bits of 0x13 are both set, which marks a form longer than two bytes, so a second
  // halfword is needed at 0x1002. The message names that address, not the start of the
  // instruction.
  EXPECT_EQ(p.print({0x13, 0x05}, 0x1000, &length), "Address 0x0000000000001002 is out of bounds.\n");
  EXPECT_EQ(length, -1);
  // A compressed instruction needs only its own two bytes.
  EXPECT_EQ(p.print({0x05, 0x05}, 0x1000, &length), "addi\ta0,a0,1");
  EXPECT_EQ(length, 2);
}

TEST_F(RiscvPrinter, ReleaseFreesTheAddressTracking) {
  byte_printer p(ARCH_RISCV, RV64);
  p.print(le32(0x00000013));
  EXPECT_NE(p.ctx.target_private, nullptr);
  // The printer's destructor releases the same context again, so a release must accept a context
  // whose private data is already gone.
  disassembler_target_release(&p.ctx);
  EXPECT_EQ(p.ctx.target_private, nullptr);
}

TEST_F(RiscvPrinter, SelectorAndSymbolFilter) {
  EXPECT_EQ(disassembler_for_architecture(ARCH_RISCV, false, 0, nullptr), riscv_print_instruction);
  // With no file there are no attributes to read, and the selector still has to return the
  // printer.
  EXPECT_EQ(riscv_disassembler_for_file(nullptr), riscv_print_instruction);
  byte_printer p(ARCH_RISCV, RV64);
  EXPECT_EQ(p.ctx.accept_symbol, riscv_accept_symbol);
  // The two names differ only by the trailing space. The filter turns down the name with the space
  // and accepts the other, so it must compare the whole name; a null symbol is turned down too.
  kov_symbol label{};
  label.name = ".L0 ";
  kov_symbol named{};
  named.name = ".L0";
  EXPECT_FALSE(riscv_accept_symbol(nullptr, &p.ctx));
  EXPECT_FALSE(riscv_accept_symbol(&label, &p.ctx));
  EXPECT_TRUE(riscv_accept_symbol(&named, &p.ctx));
}

// A RISC-V object made by yaml2obj whose .riscv.attributes section holds the privileged-spec version in the
// processor attributes 8, 10 and 12 (one "riscv" subsection, one file-wide group), or one without the section;
// "" without the tool.
std::string attribute_object(const std::string& name, bool with_attribute_section, uint32_t major, uint32_t minor,
                             uint32_t revision) {
  // The process id keeps test processes that run at the same time from writing each other's files.
  std::string base = testing::TempDir() + "riscv-" + name + "-" + std::to_string(getpid());
  // The text is 22 bytes in hexadecimal, 44 digits and a terminator, so 64 is enough. The
  // subsection length 21 leaves out the leading 'A', and the group length 11 is the tag, its four
  // length bytes and three pairs. The first literal ends halfway through a byte, so the pieces
  // only make sense joined. Adding a pair means raising both lengths by two.
  char content[64];
  // 'A', subsection length 21, "riscv", file tag 1 with group length 11, then tag/value pairs (values below 128).
  std::snprintf(content, sizeof content, "41150000007269736376000" "10b000000" "08%02x0a%02x0c%02x", major & 0x7f,
                minor & 0x7f, revision & 0x7f);
  // The stream is a temporary that closes at the end of this statement, so the file is fully
  // written before the tool reads it.
  std::ofstream(base + ".yaml") << "--- !ELF\nFileHeader:\n  Class: ELFCLASS64\n  Data: ELFDATA2LSB\n"
                                   "  Type: ET_REL\n  Machine: EM_RISCV\nSections:\n"
                                   "  - Name: .text\n    Type: SHT_PROGBITS\n    Flags: [ SHF_ALLOC, SHF_EXECINSTR ]\n"
                                << (with_attribute_section ? "  - Name: .riscv.attributes\n    Type: 0x70000003\n"
                                                             "    Content: " + std::string(content) + "\n"
                                                           : std::string());
  std::string command = "yaml2obj '" + base + ".yaml' -o '" + base + ".o' 2>/dev/null";
  // Any nonzero exit status gives the empty string, so a rejected description looks the same to
  // the caller as a missing tool.
  return std::system(command.c_str()) == 0 ? base + ".o" : "";
}

// The CSR names follow the privileged-spec version in a file's processor attributes 8, 10 and 12, read only when
// the file has its attribute section.
TEST_F(RiscvPrinter, FileAttributesChooseThePrivilegedSpec) {
  struct spec_case {
    const char* name;
    bool with_attribute_section;
    uint32_t major, minor, revision;
    // The expected texts for CSRs 0x180 and 0x320; it takes both to tell 1.9.1, 1.10 and the
    // newest spec apart. In the case without a section the version numbers never reach the file,
    // so its texts are the defaults.
    const char* csr_0x180;
    const char* csr_0x320;
  };
  // An unknown version leaves the spec unset, so the first CSR printed settles on the newest one.
  const spec_case cases[] = {
      {"v1-9-1", true, 1, 9, 1, "csrr\ta0,sptbr", "csrr\ta0,mucounteren"},
      {"v1-10", true, 1, 10, 0, "csrr\ta0,satp", "csrr\ta0,0x320"},
      {"unknown-version", true, 2, 0, 0, "csrr\ta0,satp", "csrr\ta0,mcountinhibit"},
      {"no-section", false, 1, 9, 1, "csrr\ta0,satp", "csrr\ta0,mcountinhibit"},
  };
  for (const spec_case& c : cases) {
    std::string path = attribute_object(c.name, c.with_attribute_section, c.major, c.minor, c.revision);
    if (path.empty()) GTEST_SKIP() << "yaml2obj not found";
    kov_file* file = kov_open_for_reading(path.c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(kov_recognize_format(file, KOV_FORMAT_OBJECT));
    ASSERT_STREQ(file->target->name, "elf64-littleriscv");
    // Selecting with the file is what takes the version from its attributes into the shared state,
    // so it must come before the first CSR is printed. The printer below selects again with a null
    // file, which leaves that choice in place.
    EXPECT_EQ(disassembler_for_architecture(ARCH_RISCV, false, RV64, file), riscv_print_instruction);
    byte_printer p(ARCH_RISCV, RV64);
    EXPECT_EQ(p.print(le32(0x18002573)), c.csr_0x180) << c.name;
    EXPECT_EQ(p.print(le32(0x32002573)), c.csr_0x320) << c.name;
    kov_close_file(file);
    std::remove(path.c_str());
    // TearDown runs once for the whole test, so without this the spec of one case would still hold
    // in the next.
    riscv_disassembler_reset_state();
  }
}

TEST_F(RiscvPrinter, OptionsHelp) {
  EXPECT_EQ(stream_text(riscv_print_options_help),
            "\nThe following RISC-V-specific disassembler options are supported for use\n"
            "with the -M switch (multiple options should be separated by commas):\n"
            "\n  numeric         Print numeric register names, rather than ABI names.\n"
            "\n  no-aliases      Disassemble only into canonical instructions, rather\n"
            "                  than into pseudoinstructions.\n"
            "\n  priv-spec=PRIV  Print the CSR according to the chosen privilege spec\n"
            "                  (1.9, 1.9.1, 1.10, 1.11).\n"
            "\n");
}

// The library's help gathers each disassembler's own, in its order: AArch64, ARM, RISC-V, x86, WebAssembly last.
TEST(DisassemblerHelp, GathersThePrintersInOrder) {
  std::string all = stream_text(disassembler_print_options_help);
  std::string parts[] = {stream_text(aarch64_print_options_help), stream_text(arm_print_options_help),
                         stream_text(riscv_print_options_help),
                         stream_text(x86_print_options_help), stream_text(wasm_print_options_help)};
  size_t at = 0;
  for (const std::string& part : parts) {
    // Each search starts where the previous part ended, so parts in another order are not found.
    size_t found = all.find(part, at);
    ASSERT_NE(found, std::string::npos) << part.substr(0, 60);
    at = found + part.size();
  }
  // Nothing may follow the last part, which catches a help text added at the end but not listed
  // here.
  EXPECT_EQ(at, all.size());
}

}  // namespace
