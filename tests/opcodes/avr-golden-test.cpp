// The AVR printer: texts of chosen words (operand forms, comments, the rows that shadow others), the reduced
// core's forms, the comment prefix and reads cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/opcodes/printer-test-util.h"

namespace {

// Checks the AVR printer against exact texts and lengths. A table of cases runs through one
// parameterised test that builds a new byte_printer for each case, while a second fixture covers
// the comment prefix, short reads and the selector. The printer keeps state between calls, so both
// fixtures reset it after each test; otherwise a result could depend on which test ran first.
constexpr uint32_t ARCH_AVR = 60;
constexpr uint32_t MACH_AVRTINY = 100;

struct avr_case {
  // Becomes part of the gtest test name, so it must be unique in the table and use only letters,
  // digits and underscores.
  const char* name;
  uint32_t machine;
  std::vector<uint8_t> bytes;
  // Address the instruction is printed at; it decides the target shown for relative branches.
  uint64_t pc;
  const char* text;
  int length;
};

// Joins two 16-bit words into one four-byte instruction, first word first.
std::vector<uint8_t> words(uint32_t first, uint32_t second) {
  std::vector<uint8_t> b = le16(first);
  std::vector<uint8_t> s = le16(second);
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

// Texts are compared exactly, tabs and padding included. Absolute jumps and calls count 16-bit
// words, so 0x1234 prints doubled as 0x2468. Relative ones count from the next instruction: 0xcfff
// at 0x10 goes one word back from 0x12, giving target 0x10. Data addresses appear in the comment
// with 0x800000 added. The word 0xa000 is listed twice because the machine number decides how it
// reads.
const avr_case CASES[] = {
    {"NopNotTheIsrMarker", 0, le16(0x0000), 0, "nop", 2},
    {"EorNotClr", 0, le16(0x2411), 0, "eor\tr1, r1", 2},
    {"AddNotLsl", 0, le16(0x0f88), 0, "add\tr24, r24", 2},
    {"LddWithoutDisplacementIsLd", 0, le16(0x8000), 0, "ld\tr0, Z", 2},
    {"LddYWithoutDisplacement", 0, le16(0x8008), 0, "ld\tr0, Y", 2},
    {"StdWithoutDisplacementIsSt", 0, le16(0x8200), 0, "st\tZ, r0", 2},
    {"LddWithDisplacement", 0, le16(0x805b), 0, "ldd\tr5, Y+3\t; 0x03", 2},
    {"StdLargestDisplacement", 0, le16(0xaff7), 0, "std\tZ+63, r31\t; 0x3f", 2},
    {"Call", 0, words(0x940e, 0x1234), 0, "call\t0x2468\t;  0x0000000000002468", 4},
    {"JumpToZero", 0, words(0x940c, 0x0000), 0, "jmp\t0\t;  0x0000000000000000", 4},
    {"RelativeJumpBack", 0, le16(0xcfff), 0x10, "rjmp\t.-2      \t;  0x0000000000000010", 2},
    {"BranchOnFlagHasItsName", 0, le16(0xf007), 0, "brie\t.+0      \t;  0x0000000000000002", 2},
    {"BranchCarryClear", 0, le16(0xf408), 0x20, "brcc\t.+2      \t;  0x0000000000000024", 2},
    {"FlagSetHasItsName", 0, le16(0x9468), 0, "set", 2},
    {"FlagClearHasItsName", 0, le16(0x94d8), 0, "clh", 2},
    {"WordImmediate", 0, le16(0x96cf), 0, "adiw\tr24, 0x3f\t; 63", 2},
    {"WordImmediateR30", 0, le16(0x9731), 0, "sbiw\tr30, 0x01\t; 1", 2},
    {"ByteImmediate", 0, le16(0xe085), 0, "ldi\tr24, 0x05\t; 5", 2},
    {"RegisterPair", 0, le16(0x01fc), 0, "movw\tr30, r24", 2},
    {"UpperRegisters", 0, le16(0x020f), 0, "muls\tr16, r31", 2},
    {"FractionalMultiply", 0, le16(0x03f8), 0, "fmulsu\tr23, r16", 2},
    {"IoBit", 0, le16(0x9aff), 0, "sbi\t0x1f, 7\t; 31", 2},
    {"IoIn", 0, le16(0xb60f), 0, "in\tr0, 0x3f\t; 63", 2},
    {"IoOut", 0, le16(0xbfff), 0, "out\t0x3f, r31\t; 63", 2},
    {"RegisterBit", 0, le16(0xf9f7), 0, "bld\tr31, 7", 2},
    {"SkipOnBit", 0, le16(0xfe03), 0, "sbrs\tr0, 3", 2},
    {"PreDecrementStore", 0, le16(0x925a), 0, "st\t-Y, r5", 2},
    {"PostIncrementLoadOfPointerHalf", 0, le16(0x91ad), 0, "ld\tr26, X+\t; undefined", 2},
    {"ProgramMemoryLoad", 0, le16(0x9185), 0, "lpm\tr24, Z+", 2},
    {"ProgramMemoryLoadIntoPointer", 0, le16(0x91f5), 0, "lpm\tr31, Z+\t; undefined", 2},
    {"ProgramMemoryLoadWithoutOperands", 0, le16(0x95c8), 0, "lpm", 2},
    {"StoreProgramMemoryIncrement", 0, le16(0x95f8), 0, "spm\tZ+", 2},
    {"LoadDirect", 0, words(0x9180, 0x0100), 0, "lds\tr24, 0x0100\t;  0x0000000000800100", 4},
    {"StoreDirect", 0, words(0x9380, 0x0100), 0, "sts\t0x0100, r24\t;  0x0000000000800100", 4},
    {"Des", 0, le16(0x943b), 0, "des\t3", 2},
    {"ReducedCoreLoad", MACH_AVRTINY, le16(0xa000), 0, "lds\tr16, 0x80\t;  0x0000000000800080", 2},
    {"ReducedCoreStore", MACH_AVRTINY, le16(0xafff), 0, "sts\t0x7f, r31\t;  0x000000000080007f", 2},
    {"ReducedFormsOnlyOnThatCore", 0, le16(0xa000), 0, "ldd\tr0, Z+32\t; 0x20", 2},
    {"ReservedPointerForm", 0, le16(0x9003), 0, ".word\t0x9003\t; ????", 2},
    {"NoInstruction", 0, le16(0xffff), 0, ".word\t0xffff\t; ????", 2},
};

std::string case_name(const testing::TestParamInfo<avr_case>& info) { return info.param.name; }
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of avr_case;
// failures then show the case name instead of raw bytes.
void PrintTo(const avr_case& c, std::ostream* os) { *os << c.name; }

class AvrText : public testing::TestWithParam<avr_case> {
 protected:
  // Runs even after a failed expectation, so the next case starts from reset state.
  void TearDown() override { avr_disassembler_reset_state(); }
};

TEST_P(AvrText, PrintsTheWords) {
  const avr_case& c = GetParam();
  byte_printer p(ARCH_AVR, c.machine);
  int length = 0;
  // This call also fills length, so it has to come before the length check.
  EXPECT_EQ(p.print(c.bytes, c.pc, &length), c.text);
  EXPECT_EQ(length, c.length);
}

// A new row in CASES becomes a test without further registration.
INSTANTIATE_TEST_SUITE_P(Words, AvrText, testing::ValuesIn(CASES), case_name);

class AvrPrinter : public testing::Test {
 protected:
  void TearDown() override { avr_disassembler_reset_state(); }
};

// With symbols the prefix stays "0x", for a listing whose address printer leaves it out; it is chosen once.
TEST_F(AvrPrinter, CommentPrefixIsChosenOnTheFirstCall) {
  kov_symbol s{};
  kov_symbol* table[] = {&s};
  {
    byte_printer p(ARCH_AVR);
    // The symbol table must be in place before the first print, since that call fixes the prefix.
    // The default address printer writes its own "0x" after it, hence the doubled "0x0x" in the
    // expected text.
    p.ctx.symbol_table = table;
    p.ctx.symbol_table_size = 1;
    EXPECT_EQ(p.print(words(0x940e, 0x1234)), "call\t0x2468\t; 0x0x0000000000002468");
  }
  // This printer has no symbols, yet keeps the prefix chosen above: the choice outlives the first
  // printer and its context.
  byte_printer later(ARCH_AVR);
  EXPECT_EQ(later.print(words(0x940e, 0x1234)), "call\t0x2468\t; 0x0x0000000000002468");
}

TEST_F(AvrPrinter, ReadErrorsOfEitherWord) {
  byte_printer p(ARCH_AVR);
  int length = 0;
  EXPECT_EQ(p.print({}, 0x200, &length), "Address 0x0000000000000200 is out of bounds.\n");
  EXPECT_EQ(length, -1);
  // One byte is not enough for the first word, and the error names the start of that word, as it
  // does for empty input.
  EXPECT_EQ(p.print({0x0e}, 0x200, &length), "Address 0x0000000000000200 is out of bounds.\n");
  EXPECT_EQ(length, -1);
  // The first word is complete but needs a second; the error names the second word's address,
  // 0x200 + 2.
  EXPECT_EQ(p.print(le16(0x940e), 0x200, &length), "Address 0x0000000000000202 is out of bounds.\n");
  EXPECT_EQ(length, -1);
}

TEST_F(AvrPrinter, SelectorGivesThePrinter) {
  EXPECT_EQ(disassembler_for_architecture(ARCH_AVR, false, 0, nullptr), avr_print_instruction);
}

}  // namespace
