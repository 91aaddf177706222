// The Xtensa instruction-set library and the configured core: the queries and their error codes, the core's
// self-checks over every template and operand kind, full encode-and-decode round trips of every opcode in every
// slot, and the library's behaviour on a small description of its own (big-endian buffers, functional units,
// interfaces, missing routines, a length decoder that overstates).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kov/xtensa-isa.h"

namespace {

// The handle is prepared on the first call and shared by the tests that follow. A function-local
// static matters here: the initializer of QUERIES calls opcode("nop") before main, and the handle
// is then prepared on demand, not left to the order in which globals are set up. Preparation can
// return null, which the tests check with an assertion before they rely on it.
xtensa_isa_tables* isa() {
  static xtensa_isa_tables* handle = xtensa_isa_prepare(nullptr, nullptr);
  return handle;
}

// An unknown name gives -1 and sets the library's error state, so a mistyped mnemonic reaches
// later calls as an invalid index. Where the result indexes a table directly, the test checks it
// first.
int opcode(const char* name) { return xtensa_isa_opcode_by_name(isa(), name); }

using buffer = std::array<xtensa_insnbuf_word, 2>;

// A known failure, so that a case can tell whether it changed the error state.
void set_known_error() { EXPECT_EQ(xtensa_isa_opcode_by_name(isa(), ""), -1); }

// One call and what it must leave behind. Results that are not integers are folded into one by the
// lambda: a null pointer becomes -1, a string is compared with strcmp so that 0 means equal, and
// -2 reports that the call left the wrong value in its argument.
struct query_case {
  const char* name;
  std::function<int()> call;
  int result;
  int error;            // the error code after the call; -1: the error state must be left as it was
  const char* message;  // for a failure
};

// The error codes expected in the table start at 1, so -1 cannot be mistaken for one of them.
constexpr int UNCHANGED = -1;

// The opcode index of a mnemonic, from the opcode list's order.
constexpr int EXCW = 0, ADDI = 39, BBS_W18 = 529;

// The lambdas run inside the test, after the error state has been set to a known value. The
// expected results are evaluated earlier, while the table is initialized, including those that are
// themselves lookups, such as opcode("nop"). Numeric indexes of formats, register files, states
// and system registers follow the order of the core's description and change with it.
const query_case QUERIES[] = {
    {"OpcodeByEmptyName", [] { return xtensa_isa_opcode_by_name(isa(), ""); }, -1, 3, "invalid opcode name"},
    {"OpcodeByNullName", [] { return xtensa_isa_opcode_by_name(isa(), nullptr); }, -1, 3, "invalid opcode name"},
    {"OpcodeByNameIgnoresCase", [] { return xtensa_isa_opcode_by_name(isa(), "ADDI"); }, ADDI, UNCHANGED, nullptr},
    {"FirstOpcode", [] { return opcode("excw"); }, EXCW, UNCHANGED, nullptr},
    {"LastOpcode", [] { return opcode("bbs.w18"); }, BBS_W18, UNCHANGED, nullptr},
    {"UnknownOpcode", [] { return opcode("frobnicate"); }, -1, 3, "opcode \"frobnicate\" not recognized"},
    {"OpcodeOutOfRange", [] { return xtensa_isa_opcode_mnemonic(isa(), 530) == nullptr ? -1 : 0; }, -1, 3,
     "invalid opcode specifier"},
    {"FormatByName", [] { return xtensa_isa_format_by_name(isa(), "XT_FORMAT2"); }, 4, UNCHANGED, nullptr},
    {"FormatByEmptyName", [] { return xtensa_isa_format_by_name(isa(), ""); }, -1, 1, "invalid format name"},
    {"UnknownFormat", [] { return xtensa_isa_format_by_name(isa(), "x32"); }, -1, 1, "format \"x32\" not recognized"},
    {"FormatOutOfRange", [] { return xtensa_isa_format_byte_length(isa(), 5); }, -1, 1, "invalid format specifier"},
    {"NegativeFormat", [] { return xtensa_isa_format_slot_count(isa(), -1); }, -1, 1, "invalid format specifier"},
    {"SlotEqualToTheSlotCount",
     [] {
       // Format 0 has one slot, so slot 0 is the last valid number and 1, the count itself, must
       // already be refused.
       buffer insn{}, slot{};
       return xtensa_isa_read_slot(isa(), 0, 1, insn.data(), slot.data());
     },
     -1, 2, "invalid slot specifier"},
    {"NarrowSlotWithoutNop", [] { return xtensa_isa_slot_nop(isa(), 1, 0); }, -1, 3, "invalid opcode name"},
    {"NopOfInst", [] { return xtensa_isa_slot_nop(isa(), 0, 0); }, opcode("nop"), UNCHANGED, nullptr},
    {"NopOfInst16b", [] { return xtensa_isa_slot_nop(isa(), 2, 0); }, opcode("nop.n"), UNCHANGED, nullptr},
    {"NopOfTheWideBranchSlot", [] { return xtensa_isa_slot_nop(isa(), 4, 1); }, opcode("nop"), UNCHANGED, nullptr},
    {"OpcodeNotAllowedInSlot",
     [] {
       // Format 1 is the two-byte x16a, which has no encoding for addi. The message must name the
       // opcode, the slot and the format, so a caller can report it unchanged.
       buffer slot{};
       return xtensa_isa_opcode_to_slot(isa(), 1, 0, slot.data(), ADDI);
     },
     -1, 12, "opcode \"addi\" is not allowed in slot 0 of format \"x16a\""},
    {"OperandNotInSlot",
     [] {
       // Operand 2 of addi exists, but its field has no place in the slot of x16a. This is
       // reported with the same code as an opcode that the slot does not take.
       buffer slot{};
       uint32_t value = 0;
       return xtensa_isa_operand_field_read(isa(), ADDI, 2, 1, 0, slot.data(), &value);
     },
     -1, 12, "operand \"simm8\" does not exist in slot 0 of format \"x16a\""},
    {"OperandNumberOutOfRange", [] { return xtensa_isa_operand_name(isa(), ADDI, 3) == nullptr ? -1 : 0; }, -1, 4,
     "invalid operand number (3); opcode \"addi\" has 3 operands"},
    {"StateOperandOutOfRange", [] { return xtensa_isa_state_operand_state(isa(), ADDI, 0); }, -1, 4,
     "invalid state operand number (0); opcode \"addi\" has 0 state operands"},
    {"InterfaceOperandOutOfRange", [] { return xtensa_isa_interface_operand_interface(isa(), ADDI, 0); }, -1, 4,
     "invalid interface operand number (0); opcode \"addi\" has 0 interface operands"},
    {"FunctionalUnitUseOutOfRange", [] { return xtensa_isa_opcode_func_unit_use(isa(), EXCW, 0) == nullptr ? -1 : 0; },
     -1, 11, "invalid functional unit use number (0); opcode \"excw\" has 0"},
    {"Simm8KeepsTheLowBitsAndFailsTheCheck",
     [] {
       // 300 is 0x12c and the field keeps its low eight bits, 0x2c. That decodes to 44, not 300,
       // so the call fails, and the message shows the cut field instead of the value passed in.
       uint32_t value = 300;
       return xtensa_isa_operand_encode_value(isa(), ADDI, 2, &value);
     },
     -1, 17, "cannot encode operand value 0x0000002c"},
    {"RegisterBeyondTheField",
     [] {
       // Registers in this operand run from 0 to 15. Unlike the simm8 case, the message shows the
       // value uncut, 0x10.
       uint32_t value = 16;
       return xtensa_isa_operand_encode_value(isa(), ADDI, 1, &value);
     },
     -1, 17, "cannot encode operand value 0x00000010"},
    {"RawFieldTooWide",
     [] {
       // This operand has no conversion routine, so the only question is whether the value fits
       // its field. A value that is too wide gives 1, not -1, and leaves the error state alone; a
       // caller that tests only for a negative result would miss it.
       uint32_t value = 16;
       return xtensa_isa_operand_encode_value(isa(), opcode("srli"), 2, &value);
     },
     1, UNCHANGED, nullptr},
    {"RawFieldFits",
     [] {
       // A raw field stores the value as it is, so 15 must come back unchanged. The -2 is distinct
       // from both failure results, -1 and 1.
       uint32_t value = 15;
       int r = xtensa_isa_operand_encode_value(isa(), opcode("srli"), 2, &value);
       return value == 15 ? r : -2;
     },
     0, UNCHANGED, nullptr},
    {"ShiftAmount32IsField0",
     [] {
       // slli stores 32 minus the shift amount. A shift of 32 is therefore field 0, and the call
       // replaces the 32 in place with that 0.
       uint32_t value = 32;
       int r = xtensa_isa_operand_encode_value(isa(), opcode("slli"), 2, &value);
       return value == 0 ? r : -2;
     },
     0, UNCHANGED, nullptr},
    {"ShiftAmount0IsNotEncodable",
     [] {
       // A shift of 0 would need the field value 32, which five bits cannot hold. The field
       // becomes 0, which decodes to a shift of 32, so the value does not come back and the
       // message shows the 0.
       uint32_t value = 0;
       return xtensa_isa_operand_encode_value(isa(), opcode("slli"), 2, &value);
     },
     -1, 17, "cannot encode operand value 0x00000000"},
    {"UnsignedBranchConstant9",
     [] {
       // The unsigned branch constants are a list of sixteen values, not a range. 8 and 10 are in
       // it but 9 is not, although it would fit the four-bit field as a plain number.
       uint32_t value = 9;
       return xtensa_isa_operand_encode_value(isa(), opcode("bgeui"), 1, &value);
     },
     -1, 17, "cannot encode operand value 0x00000009"},
    {"SysregSar", [] { return xtensa_isa_sysreg_number(isa(), xtensa_isa_sysreg_by_number(isa(), 3, 0)); }, 3,
     UNCHANGED, nullptr},
    {"SysregFsrIsAUserRegister",
     [] { return std::strcmp(xtensa_isa_sysreg_name(isa(), xtensa_isa_sysreg_by_number(isa(), 233, 1)), "FSR"); }, 0,
     UNCHANGED, nullptr},
    {"SysregPastTheHighestNumber", [] { return xtensa_isa_sysreg_by_number(isa(), 248, 0); }, -1, 8,
     "sysreg not recognized"},
    {"SysregNumberWithoutRegister", [] { return xtensa_isa_sysreg_by_number(isa(), 6, 0); }, -1, 8,
     "sysreg not recognized"},
    {"NegativeSysregNumber", [] { return xtensa_isa_sysreg_by_number(isa(), -1, 1); }, -1, 8, "sysreg not recognized"},
    {"Sysreg231IsVecbase",
     [] { return std::strcmp(xtensa_isa_sysreg_name(isa(), xtensa_isa_sysreg_by_number(isa(), 231, 0)), "VECBASE"); },
     0, UNCHANGED, nullptr},
    {"UserRegister231IsThreadptr",
     [] {
       // The last argument of the lookup chooses between special registers (0) and user registers
       // (1). The two number spaces are separate: 231 is VECBASE in the first and THREADPTR in the
       // second.
       return std::strcmp(xtensa_isa_sysreg_name(isa(), xtensa_isa_sysreg_by_number(isa(), 231, 1)), "THREADPTR");
     },
     0, UNCHANGED, nullptr},
    {"SysregNamedByDigits", [] { return xtensa_isa_sysreg_number(isa(), xtensa_isa_sysreg_by_name(isa(), "176")); },
     176, UNCHANGED, nullptr},
    {"UnknownSysreg", [] { return xtensa_isa_sysreg_by_name(isa(), "foo"); }, -1, 8, "sysreg \"foo\" not recognized"},
    {"SysregOutOfRange", [] { return xtensa_isa_sysreg_is_user(isa(), 74); }, -1, 8, "invalid sysreg specifier"},
    {"ShortNameFindsTheParentFile", [] { return xtensa_isa_regfile_by_short_name(isa(), "b"); }, 2, UNCHANGED,
     nullptr},
    {"RegfileByNameIgnoresCase", [] { return xtensa_isa_regfile_by_name(isa(), "br8"); }, 6, UNCHANGED, nullptr},
    {"ViewShortName", [] { return std::strcmp(xtensa_isa_regfile_short_name(isa(), 6), "b"); }, 0, UNCHANGED,
     nullptr},
    {"ViewParent", [] { return xtensa_isa_regfile_parent(isa(), 6); }, 2, UNCHANGED, nullptr},
    {"UnknownShortName", [] { return xtensa_isa_regfile_by_short_name(isa(), "x"); }, -1, 7,
     "regfile shortname \"x\" not recognized"},
    {"EmptyShortName", [] { return xtensa_isa_regfile_by_short_name(isa(), ""); }, -1, 7, "invalid regfile shortname"},
    {"RegfileByNullName", [] { return xtensa_isa_regfile_by_name(isa(), nullptr); }, -1, 7, "invalid regfile name"},
    {"UnknownRegfile", [] { return xtensa_isa_regfile_by_name(isa(), "CR"); }, -1, 7, "regfile \"CR\" not recognized"},
    {"RegfileOutOfRange", [] { return xtensa_isa_regfile_entry_bits(isa(), 8); }, -1, 7, "invalid regfile specifier"},
    {"StateByNameIgnoresCase", [] { return xtensa_isa_state_bits(isa(), xtensa_isa_state_by_name(isa(), "windowbase")); },
     4, UNCHANGED, nullptr},
    {"UnknownState", [] { return xtensa_isa_state_by_name(isa(), "NOPE"); }, -1, 9, "state \"NOPE\" not recognized"},
    {"StateByEmptyName", [] { return xtensa_isa_state_by_name(isa(), ""); }, -1, 9, "invalid state name"},
    {"StateOutOfRange", [] { return xtensa_isa_state_attribute_bit0(isa(), 89); }, -1, 9, "invalid state specifier"},
    {"NoInterfaces", [] { return xtensa_isa_interface_by_name(isa(), "x"); }, -1, 10, "interface \"x\" not recognized"},
    {"InterfaceOutOfRange", [] { return xtensa_isa_interface_bits(isa(), 0); }, -1, 10, "invalid interface specifier"},
    {"InterfaceClassOfABadIndex", [] { return xtensa_isa_interface_class(isa(), 0); }, 0, 10,
     "invalid interface specifier"},
    {"NoFunctionalUnits", [] { return xtensa_isa_func_unit_by_name(isa(), "x"); }, -1, 11,
     "functional unit \"x\" not recognized"},
    {"FunctionalUnitOutOfRange", [] { return xtensa_isa_func_unit_copies(isa(), 0); }, -1, 11,
     "invalid functional unit specifier"},
    {"SuppressedOperandCountsAsWritten", [] { return xtensa_isa_operand_direction(isa(), opcode("entry"), 0); }, 'o',
     UNCHANGED, nullptr},
    {"SuppressedOperandIsNotShown", [] { return xtensa_isa_operand_shown(isa(), opcode("entry"), 0); }, 0, UNCHANGED,
     nullptr},
    {"InvisibleOperandIsNotShown", [] { return xtensa_isa_operand_shown(isa(), opcode("retw"), 0); }, 0, UNCHANGED,
     nullptr},
    {"InvisibleOperandStillCounts", [] { return xtensa_isa_opcode_operand_count(isa(), opcode("retw")); }, 1,
     UNCHANGED, nullptr},
    {"DirectionOfABadOperand", [] { return xtensa_isa_operand_direction(isa(), ADDI, 7); }, 0, 4,
     "invalid operand number (7); opcode \"addi\" has 3 operands"},
    {"UnknownMacRegisterIsNotKnown", [] { return xtensa_isa_operand_reg_known(isa(), opcode("mul.da.ll"), 0); }, 0,
     UNCHANGED, nullptr},
    {"BooleanGroupSpan", [] { return xtensa_isa_operand_reg_span(isa(), opcode("any4"), 1); }, 4, UNCHANGED, nullptr},
    {"NoPipelineStages", [] { return xtensa_isa_pipeline_stage_count(isa()); }, 0, UNCHANGED, nullptr},
    {"NotPcRelativeIsLeftAlone",
     [] {
       // Callers may pass any operand through relocation without asking first whether it is
       // PC-relative. For one that is not, the call succeeds and the value stays 7 whatever the PC
       // is.
       uint32_t value = 7;
       int r = xtensa_isa_operand_relocate(isa(), ADDI, 2, &value, 0x1000);
       return value == 7 ? r : -2;
     },
     0, UNCHANGED, nullptr},
    {"UndecodableSlotWord",
     [] {
       // excw is 0x002080. Setting bit 4 as well gives 0x002090, which matches no template of the
       // slot, because excw fixes those bits and has no operand there.
       buffer slot{0x002090, 0};
       return xtensa_isa_opcode_in_slot(isa(), 0, 0, slot.data());
     },
     -1, 3, "cannot decode opcode"},
    {"StoreIntoTooSmallABuffer",
     [] {
       // The word is a nop, which takes three bytes, while the call is told that only two are
       // available. The array really has three, so a store that ignored the limit would show up as
       // a changed byte instead of an overrun. Both bytes must keep 0xaa, which means the refusal
       // comes before the first write.
       buffer insn{0x0020f0, 0};
       uint8_t out[3] = {0xaa, 0xaa, 0xaa};
       int r = xtensa_isa_insn_buffer_store(isa(), insn.data(), out, 2);
       return out[0] == 0xaa && out[1] == 0xaa ? r : -2;
     },
     -1, 15, "output buffer too small for instruction"},
    {"StoreOfAnUndecodableFormat",
     [] {
       // The low nibble 15 selects an eight-byte bundle, but bit 63 is set and no format allows
       // that. A limit of 0 means that no limit is given, so the failure here comes from decoding
       // the format and not from the size.
       buffer insn{0xf, 0x80000000};
       uint8_t out[8];
       return xtensa_isa_insn_buffer_store(isa(), insn.data(), out, 0);
     },
     -1, 1, "cannot decode instruction format"},
    {"FormatOfAnUndecodableBundle",
     [] {
       // The same bundle goes straight to the format decoder, which must report the same code and
       // text as the store that depends on it.
       buffer insn{0xf, 0x80000000};
       return xtensa_isa_format_of_insn(isa(), insn.data());
     },
     -1, 1, "cannot decode instruction format"},
};

// GoogleTest builds the test names from these, so they must be unique within a table and hold only
// letters, digits and underscores.
std::string case_name(const testing::TestParamInfo<query_case>& info) { return info.param.name; }
// GoogleTest finds this overload through the argument's type. Without it a failing parameter would
// be printed as a dump of the object's bytes.
void PrintTo(const query_case& c, std::ostream* os) { *os << c.name; }

class XtensaQuery : public testing::TestWithParam<query_case> {};

// The order matters: the handle is checked, a known error is set, and only then does the call run.
// Success must not clear or replace an earlier error, and the known one left in place is how the
// test sees that.
TEST_P(XtensaQuery, ResultAndErrorState) {
  const query_case& c = GetParam();
  ASSERT_NE(isa(), nullptr);
  set_known_error();
  EXPECT_EQ(c.call(), c.result);
  // The code and the text are both compared, since a call that changed just one of them would
  // still break a caller that reads the error later.
  if (c.error == UNCHANGED) {
    EXPECT_EQ(xtensa_isa_last_error(), XTENSA_ISA_BAD_OPCODE);
    EXPECT_STREQ(xtensa_isa_last_error_text(), "invalid opcode name");
  } else {
    EXPECT_EQ(xtensa_isa_last_error(), c.error);
    EXPECT_STREQ(xtensa_isa_last_error_text(), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Isa, XtensaQuery, testing::ValuesIn(QUERIES), case_name);

// A name from the caller is cut to the message buffer, however long it is.
TEST(XtensaIsa, LongNamesAreCutToTheMessageBuffer) {
  // The name is far longer than the message can be, so the limit must come from the library's
  // buffer and not from the length of the name.
  std::string name(5000, 'q');
  EXPECT_EQ(xtensa_isa_opcode_by_name(isa(), name.c_str()), -1);
  std::string text = xtensa_isa_last_error_text();
  // 1023 characters and the terminating null fill 1024 bytes.
  EXPECT_EQ(text.size(), 1023u);
  // A search limited to position 0 is a prefix test. The start of the message survives: its first
  // 8 characters are followed by 1015 of the name's, and the closing quote and "not recognized"
  // are cut off.
  EXPECT_EQ(text.rfind("opcode \"qqq", 0), 0u);
  // State names are reported by another function, which must keep to the same limit.
  EXPECT_EQ(xtensa_isa_state_by_name(isa(), name.c_str()), -1);
  EXPECT_EQ(std::strlen(xtensa_isa_last_error_text()), 1023u);
}

// These totals pin the configured core. Other tables depend on them: with 530 opcodes the last
// index is 529, which is BBS_W18, and the out-of-range queries use the counts themselves, 530
// opcodes, 89 states, 74 system registers and 8 register files. A change to the description has to
// be carried through to those rows as well.
TEST(XtensaIsa, PreparedDescription) {
  xtensa_isa_tables* h = isa();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(xtensa_isa_insn_buffer_words(h), 2);
  EXPECT_EQ(xtensa_isa_longest_insn(h), 8);
  EXPECT_EQ(xtensa_isa_format_count(h), 5);
  EXPECT_EQ(xtensa_isa_opcode_count(h), 530);
  EXPECT_EQ(xtensa_isa_regfile_count(h), 8);
  EXPECT_EQ(xtensa_isa_state_count(h), 89);
  EXPECT_EQ(xtensa_isa_sysreg_count(h), 74);
  EXPECT_EQ(xtensa_isa_interface_count(h), 0);
  EXPECT_EQ(xtensa_isa_func_unit_count(h), 0);
  // Slots are counted over all formats: one for each of the three single-slot formats and five for
  // the two bundles.
  EXPECT_EQ(h->slot_count, 8);
  EXPECT_EQ(h->field_count, 135);
  EXPECT_EQ(h->operand_count, 188);
  EXPECT_EQ(h->iclass_count, 355);
  // The first entry is the highest special-register number and the second the highest
  // user-register number. The query for number 248 is one past the first, and FSR, user register
  // 233, sits exactly on the second.
  EXPECT_EQ(h->max_sysreg_number[0], 247);
  EXPECT_EQ(h->max_sysreg_number[1], 233);
  // Preparing again rebuilds the indexes in place.
  EXPECT_EQ(xtensa_isa_prepare(nullptr, nullptr), h);
  // The last opcode in the list is looked up after the second preparation, so the rebuilt name
  // index must still reach its final entry.
  EXPECT_EQ(opcode("bbs.w18"), BBS_W18);
}

// The length is expected even where no format matches, because it is taken from the first byte
// alone while the format needs the whole instruction.
struct format_case {
  const char* name;
  std::vector<uint8_t> bytes;
  int length;  // from the first byte
  int format;
  const char* opcode;  // in slot 0, or null when it decodes to none
};

// Bytes are in memory order with the lowest first, so f0 20 00 is the word 0x0020f0. The low
// nibble of the first byte sets the length in these rows: 0 gives three bytes, 10 and 13 give two,
// and 14 and 15 give eight. A format may be recognized although slot 0 holds no known opcode,
// which a null opcode stands for.
const format_case FORMATS[] = {
    {"ThreeZeroBytesAreIll", {0x00, 0x00, 0x00}, 3, 0, "ill"},
    {"Nop", {0xf0, 0x20, 0x00}, 3, 0, "nop"},
    {"Excw", {0x80, 0x20, 0x00}, 3, 0, "excw"},
    {"ExcwFieldsWithT9", {0x90, 0x20, 0x00}, 3, 0, nullptr},
    {"Nibble8IsX16a", {0x0a, 0x00}, 2, 1, "add.n"},
    {"Nibble13IsX16b", {0x0d, 0x00}, 2, 2, "mov.n"},
    {"NopN", {0x3d, 0xf0}, 2, 2, "nop.n"},
    {"BreakN", {0x2d, 0xf0}, 2, 2, "break.n"},
    {"Nibble14IsFormat1", {0x0e, 0, 0, 0, 0, 0, 0, 0}, 8, 3, nullptr},
    {"Nibble15IsFormat2", {0xff, 0x20, 0, 0, 0, 0x80, 0x0c, 0}, 8, 4, "nop"},
    {"Nibble15WithBit63HasNoFormat", {0x0f, 0, 0, 0, 0, 0, 0, 0x80}, 8, -1, nullptr},
};

class XtensaFormat : public testing::TestWithParam<format_case> {};

// Decoding goes in the order a disassembler needs: length from the raw bytes, load into the word
// buffer, format of the whole instruction, contents of slot 0, and last the opcode. Each step
// takes its input from the one before.
TEST_P(XtensaFormat, LengthFormatAndOpcode) {
  const format_case& c = GetParam();
  xtensa_isa_tables* h = isa();
  buffer insn{}, slot{};
  EXPECT_EQ(xtensa_isa_length_from_bytes(h, c.bytes.data()), c.length);
  xtensa_isa_insn_buffer_load(h, insn.data(), c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
  int format = xtensa_isa_format_of_insn(h, insn.data());
  ASSERT_EQ(format, c.format);
  // -1 is not a format index, so the slot and the opcode cannot be asked for after it.
  if (format < 0) return;
  EXPECT_EQ(xtensa_isa_format_byte_length(h, format), c.length);
  ASSERT_EQ(xtensa_isa_read_slot(h, format, 0, insn.data(), slot.data()), 0);
  int op = xtensa_isa_opcode_in_slot(h, format, 0, slot.data());
  if (c.opcode == nullptr)
    EXPECT_EQ(op, -1);
  else
    EXPECT_STREQ(xtensa_isa_opcode_mnemonic(h, op), c.opcode);
}

std::string format_case_name(const testing::TestParamInfo<format_case>& info) { return info.param.name; }
void PrintTo(const format_case& c, std::ostream* os) { *os << c.name; }
INSTANTIATE_TEST_SUITE_P(Isa, XtensaFormat, testing::ValuesIn(FORMATS), format_case_name);

// At most the byte count is loaded; a count of 0 lets the instruction's length (from its first byte) decide.
TEST(XtensaIsa, InsnBufferLoadCount) {
  const uint8_t bytes[8] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0};
  // The same buffer is used for all the loads, so each expected word depends on the latest load
  // alone.
  buffer insn{};
  // Two bytes are taken although the instruction has three. 0x12 lands in the lowest byte and 0x34
  // above it, giving 0x3412.
  xtensa_isa_insn_buffer_load(isa(), insn.data(), bytes, 2);
  EXPECT_EQ(insn[0], 0x3412u);
  // The first byte 0x12 has the low nibble 2, which means a three-byte instruction, so 0x56 is
  // loaded as well and 0x78 is not.
  xtensa_isa_insn_buffer_load(isa(), insn.data(), bytes, 0);
  EXPECT_EQ(insn[0], 0x563412u);
  xtensa_isa_insn_buffer_load(isa(), insn.data(), bytes, 5);  // above the instruction's 3 bytes
  EXPECT_EQ(insn[0], 0x563412u);
  // The low nibble of 0x1e is 14, so a count of 0 now loads all eight bytes. Bytes 0 to 3 fill the
  // first word and bytes 4 to 7 the second, lowest byte first in both.
  const uint8_t bundle[8] = {0x1e, 1, 2, 3, 4, 5, 6, 7};
  xtensa_isa_insn_buffer_load(isa(), insn.data(), bundle, 0);
  EXPECT_EQ(insn[0], 0x0302011eu);
  EXPECT_EQ(insn[1], 0x07060504u);
  uint8_t out[8] = {};
  // Here 0 stands for no limit on the output, so the array must have room for the longest
  // instruction. The result is the number of bytes written.
  EXPECT_EQ(xtensa_isa_insn_buffer_store(isa(), insn.data(), out, 0), 8);
  EXPECT_EQ(std::memcmp(out, bundle, 8), 0);
}

// ---------------------------------------------------------------------------------------------------------------
// The fields of the slots

struct field_case {
  // One read of an operand's raw field from a slot word, before any conversion to the operand's
  // value.
  const char* name;
  int opcode_format;  // the format whose slot 0 the operand is read in
  const char* mnemonic;
  int operand;
  buffer slot;
  uint32_t field;
};

// Many fields are split over the slot, and the rows set bits in each piece to show how they join.
// For extui, 0x010500 has 5 in bits 11..8 and a 1 in bit 16, which becomes bit 4 of the field:
// 0x15. For slli, 0x100070 has 7 in bits 7..4 and a 1 in bit 20: 0x17. For movi.n, 0x3070 has 3 in
// bits 15..12 and 7 in bits 6..4, which go on top: 0x73. The constant field gives 4 although every
// slot bit is set.
const field_case FIELD_READS[] = {
    // imm12b in Inst: field bits 11..8 from slot bits 11..8, bits 7..0 from slot bits 23..16.
    {"Imm12bOfMovi", 0, "movi", 1, {0x800100, 0}, 0x180},
    {"OffsetOfCall0", 0, "call0", 0, {0xffffc0, 0}, 0x3ffff},
    {"Imm16OfL32r", 0, "l32r", 1, {0xffff00, 0}, 0xffff},
    {"SaeOfExtui", 0, "extui", 2, {0x010500, 0}, 0x15},
    {"SalOfSlli", 0, "slli", 2, {0x100070, 0}, 0x17},
    {"Imm7OfMoviN", 2, "movi.n", 1, {0x3070, 0}, 0x73},
    {"Imm6OfBeqzN", 2, "beqz.n", 1, {0x5020, 0}, 0x25},
    {"ConstantFieldOfAr4", 0, "call4", 1, {0xffffff, 0}, 4},
};

class XtensaFieldRead : public testing::TestWithParam<field_case> {};

// The field is compared as stored. An slli field of 0x17, for example, is not yet the shift
// amount; the decoding tests cover that conversion.
TEST_P(XtensaFieldRead, ReadsThePieces) {
  const field_case& c = GetParam();
  uint32_t value = 0;
  ASSERT_EQ(xtensa_isa_operand_field_read(isa(), opcode(c.mnemonic), c.operand, c.opcode_format, 0, c.slot.data(),
                                          &value),
            0);
  EXPECT_EQ(value, c.field);
}

std::string field_case_name(const testing::TestParamInfo<field_case>& info) { return info.param.name; }
void PrintTo(const field_case& c, std::ostream* os) { *os << c.name; }
INSTANTIATE_TEST_SUITE_P(Isa, XtensaFieldRead, testing::ValuesIn(FIELD_READS), field_case_name);

TEST(XtensaIsa, FieldWritesKeepOnlyTheirBits) {
  // All 24 bits of the slot start as ones, so a write that cleared a bit outside its field would
  // be visible.
  buffer slot{0xffffff, 0};
  // The 4-bit t field of addi keeps the low 4 bits of 0x1f and no other bit changes.
  ASSERT_EQ(xtensa_isa_operand_field_write(isa(), ADDI, 0, 0, 0, slot.data(), 0x10), 0);
  // The low four bits of 0x10 are zero, so bits 7..4 are cleared. The fifth bit of the value is
  // dropped and does not spill into bit 8.
  EXPECT_EQ(slot[0], 0xffff0fu);
  ASSERT_EQ(xtensa_isa_operand_field_write(isa(), ADDI, 0, 0, 0, slot.data(), 0x1f), 0);
  EXPECT_EQ(slot[0], 0xffffffu);
  // A constant field (ar4 of call4) writes nothing.
  ASSERT_EQ(xtensa_isa_operand_field_write(isa(), opcode("call4"), 1, 0, 0, slot.data(), 0), 0);
  EXPECT_EQ(slot[0], 0xffffffu);
  // The 35-bit slot of the wide branches reaches the second word.
  buffer wide{};
  // The five bits of 0x1f go to two places. The low four land in bits 3..0 and the top one in bit
  // 26, so the word becomes 0x0400000f.
  ASSERT_EQ(xtensa_isa_operand_field_write(isa(), opcode("bbci.w18"), 1, 4, 1, wide.data(), 0x1f), 0);
  EXPECT_EQ(wide[0], 0x400000fu);  // bbi: bit 26 and bits 3..0
}

// A constant field reads its value in every slot that can hold it.
TEST(XtensaIsa, ConstantFieldsReadTheSameInEverySlot) {
  // Fields 123 to 134 close the list of 135 and are the constant ones. They have no pieces, so
  // they take no slot bits, and a write through them has nothing to change. The indexes follow the
  // order of the field list; a field added before them would shift the numbers in this test.
  xtensa_isa_tables* h = isa();
  for (int s = 0; s < h->slot_count; ++s)
    for (int field = 123; field < 135; ++field) {
      const xtensa_field_layout& layout = h->slots[s].fields[field];
      EXPECT_EQ(layout.present, 1);
      EXPECT_EQ(layout.piece_count, 0);
    }
  // Samples from three different slots show that the constant belongs to the field and not to the
  // slot.
  EXPECT_EQ(h->slots[0].fields[124].constant, 4);
  EXPECT_EQ(h->slots[7].fields[126].constant, 12);
  EXPECT_EQ(h->slots[3].fields[130].constant, 3);
}

// ---------------------------------------------------------------------------------------------------------------
// Operand kinds: the values each one encodes, with some it must refuse.

struct operand_range {
  // The name as it stands in the library's operand records, by which the row finds its encode and
  // decode routines.
  const char* operand;
  std::vector<int64_t> values;    // every value that encodes (a list, or the bounds of a range with a step)
  int64_t first, last, step;      // a range when step is not 0
  // A sample and not the full complement: mostly the values just past the bounds, or between two
  // steps of a scaled operand.
  std::vector<int64_t> refused;
};

const operand_range OPERAND_RANGES[] = {
    {"arr", {}, 0, 15, 1, {16, -1}},
    {"ars", {}, 0, 15, 1, {16}},
    {"art", {}, 0, 15, 1, {16}},
    {"*ars_invisible", {}, 0, 15, 1, {16}},
    {"ar0", {}, 0, 63, 1, {64}},
    {"ar4", {}, 0, 63, 1, {64}},
    {"ar8", {}, 0, 63, 1, {64}},
    {"ar12", {}, 0, 63, 1, {64}},
    {"ars_entry", {}, 0, 63, 1, {64}},
    {"mx", {}, 0, 3, 1, {4}},
    {"my", {2, 3}, 0, 0, 0, {0, 1, 4}},
    {"mw", {}, 0, 3, 1, {4}},
    {"mr0", {}, 0, 3, 1, {4}},
    {"mr1", {}, 0, 3, 1, {4}},
    {"mr2", {}, 0, 3, 1, {4}},
    {"mr3", {}, 0, 3, 1, {4}},
    {"bt", {}, 0, 15, 1, {16}},
    {"bs", {}, 0, 15, 1, {16}},
    {"br", {}, 0, 15, 1, {16}},
    {"bt2", {}, 0, 14, 2, {1, 16}},
    {"bs2", {}, 0, 14, 2, {3}},
    {"br2", {}, 0, 14, 2, {15}},
    {"bt4", {0, 4, 8, 12}, 0, 0, 0, {2, 16}},
    {"bs4", {0, 4, 8, 12}, 0, 0, 0, {2, 16}},
    {"br4", {0, 4, 8, 12}, 0, 0, 0, {6, 16}},
    {"bt8", {0, 8}, 0, 0, 0, {4, 16}},
    {"bs8", {0, 8}, 0, 0, 0, {4, 16}},
    {"br8", {0, 8}, 0, 0, 0, {12, 16}},
    {"bt16", {0}, 0, 0, 0, {16, 8}},
    {"bs16", {0}, 0, 0, 0, {16}},
    {"br16", {0}, 0, 0, 0, {32}},
    {"brall", {0}, 0, 0, 0, {16, 1}},
    {"frr", {}, 0, 15, 1, {16}},
    {"frs", {}, 0, 15, 1, {16}},
    {"frt", {}, 0, 15, 1, {16}},
    {"uimm12x8", {}, 0, 32760, 8, {4, 32768}},
    {"simm4", {}, -8, 7, 1, {8, -9}},
    {"immrx4", {}, -64, -4, 4, {0, -68, -6}},
    {"lsi4x4", {}, 0, 60, 4, {64, 2}},
    {"simm7", {}, -32, 95, 1, {96, -33}},
    {"ai4const", {-1, 1, 2, 3, 15}, 0, 0, 0, {0, 16, -2}},
    {"b4const", {-1, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 16, 32, 64, 128, 256}, 0, 0, 0, {0, 9, 11, 512}},
    {"b4constu", {32768, 65536, 2, 3, 4, 5, 6, 7, 8, 10, 12, 16, 32, 64, 128, 256}, 0, 0, 0, {0, 1, 9, -1}},
    {"uimm8", {}, 0, 255, 1, {256, -1}},
    {"uimm8x2", {}, 0, 510, 2, {1, 512}},
    {"uimm8x4", {}, 0, 1020, 4, {2, 1024}},
    {"cimm8x4", {}, 0, 1020, 4, {6, 1024}},
    {"uimm4x16", {}, 0, 240, 16, {8, 256}},
    {"simm8", {}, -128, 127, 1, {128, -129, 300}},
    {"simm8x256", {}, -32768, 32512, 256, {128, 32768}},
    {"simm12b", {}, -2048, 2047, 1, {2048, -2049}},
    {"msalp32", {}, 1, 32, 1, {0, 33}},
    {"op2p1", {}, 1, 16, 1, {0, 17}},
    {"tp7", {}, 7, 22, 1, {6, 23}},
    {"immt", {}, 0, 15, 1, {16}},
    {"imms", {}, 0, 15, 1, {16}},
    // PC-relative operands hold the offset before the base is added.
    {"soffsetx4", {}, -524284, 524288, 4, {2, 524292}},
    {"uimm6", {}, 4, 67, 1, {3, 68}},
    {"label8", {}, -124, 131, 1, {132, -125}},
    {"ulabel8", {}, 4, 259, 1, {3, 260}},
    {"label12", {}, -2044, 2051, 1, {2052, -2045}},
    {"soffset", {}, -131068, 131075, 1, {131076, -131069}},
    {"uimm16x4", {}, -262144, -4, 4, {0, -262148, -6}},
    {"xt_wbr15_label", {}, -16380, 16387, 1, {16388, -16381}},
    {"xt_wbr18_label", {}, -131068, 131075, 1, {131076, -131069}},
};

// A linear search by exact name over the operand records. Null means that a row names a kind the
// core does not have, which the caller asserts against before using the record.
const xtensa_operand_record* operand_kind(const char* name) {
  xtensa_isa_tables* h = isa();
  for (int i = 0; i < h->operand_count; ++i)
    if (std::strcmp(h->operands[i].name, name) == 0) return &h->operands[i];
  return nullptr;
}

// The library's rule: a value is encodable when decoding its encoding gives it back.
bool encodable(const xtensa_operand_record* kind, uint32_t value) {
  // The conversion routines overwrite their argument, so the original is kept in value for the
  // final comparison. Both routines are called without a test for null; a raw kind, which has
  // none, must be filtered out by the caller.
  uint32_t field = value;
  if (kind->encode(&field) != 0) return false;
  // Decoding works on a copy as well. The comparison at the end catches an encoder that cuts a
  // value to its field and still returns 0.
  uint32_t back = field;
  return kind->decode(&back) == 0 && back == value;
}

// Three things are checked together: the listed values survive the round trip, the refused ones do
// not, and the table names exactly the kinds that have conversion routines.
TEST(XtensaOperands, EveryKindEncodesItsRangeBackToItself) {
  std::set<std::string> tested;
  for (const operand_range& r : OPERAND_RANGES) {
    SCOPED_TRACE(r.operand);
    const xtensa_operand_record* kind = operand_kind(r.operand);
    ASSERT_NE(kind, nullptr);
    std::vector<int64_t> values = r.values;
    // A step of 0 marks a row whose list is complete; running this loop with it would not end.
    if (r.step != 0)
      for (int64_t v = r.first; v <= r.last; v += r.step) values.push_back(v);
    // The cast turns negative values into the 32-bit form that the library works on, so -1 is
    // passed as 0xffffffff.
    for (int64_t v : values) EXPECT_TRUE(encodable(kind, static_cast<uint32_t>(v))) << v;
    for (int64_t v : r.refused) EXPECT_FALSE(encodable(kind, static_cast<uint32_t>(v))) << v;
    tested.insert(r.operand);
  }
  // Every operand kind with conversion routines is in the table; the others are raw fields.
  xtensa_isa_tables* h = isa();
  // The comparison works for every record of the core, so a new kind with an encoder but no row
  // above fails here instead of going untested.
  for (int i = 0; i < h->operand_count; ++i)
    EXPECT_EQ(h->operands[i].encode != nullptr, tested.count(h->operands[i].name) != 0) << h->operands[i].name;
}

// Through an opcode, a value that does not come back is reported with the field the encoder made of it.
TEST(XtensaOperands, TheLibraryAppliesTheSameRule) {
  // The same operand kind is reached again through each opcode that uses it, which also checks
  // that opcode and operand number lead to the right record.
  xtensa_isa_tables* h = isa();
  for (int op = 0; op < h->opcode_count; ++op)
    for (int n = 0; n < xtensa_isa_opcode_operand_count(h, op); ++n) {
      const xtensa_operand_record* kind = xtensa_isa_operand_record(h, op, n);
      // Raw fields follow another rule: they are only checked for width and can give 1, so they
      // are left out.
      if (kind->encode == nullptr) continue;
      // Small numbers, powers of two and two negative numbers, -4 and -1, sit on or near the
      // limits of many kinds. Each value is accepted by some operands and refused by others, so
      // both outcomes are exercised.
      for (uint32_t value : {0u, 1u, 2u, 3u, 4u, 8u, 15u, 16u, 64u, 256u, 0xfffffffcu, 0xffffffffu}) {
        uint32_t field = value;
        int result = xtensa_isa_operand_encode_value(h, op, n, &field);
        ASSERT_EQ(result, encodable(kind, value) ? 0 : -1) << h->opcodes[op].name << " " << kind->name << " " << value;
        if (result == 0) continue;
        // The library reports what the encoder left in the argument, so the expected text is made
        // by running the encoder again. For simm8 and 256 the low eight bits are 0, and the
        // message must say 0x00000000, not 0x00000100.
        uint32_t expected = value;
        kind->encode(&expected);
        char text[64];
        std::snprintf(text, sizeof text, "cannot encode operand value 0x%08x", expected);
        EXPECT_STREQ(xtensa_isa_last_error_text(), text);
      }
    }
}

// A raw field and the signed value it must decode to, for the operand of that number in the named
// instruction.
struct decode_case {
  const char* mnemonic;
  int operand;
  uint32_t field;
  int32_t value;
};

// The rows sit where a conversion changes course. For movi.n, 0x5f is still 95, while 0x60 wraps
// to 96 - 128 = -32. For j, 0x20000 has only the sign bit of its 18 bits set, so it gives -131072
// + 4 = -131068. For l32r, field 0 is the farthest distance back and 0xffff the nearest. Table
// lookups such as those of beqi give field 0 a special meaning, here -1.
const decode_case DECODES[] = {
    {"slli", 2, 0, 32},          // msalp32
    {"bgeui", 1, 0, 32768},      // b4constu
    {"bgeui", 1, 1, 65536},
    {"beqi", 1, 0, -1},          // b4const
    {"movi.n", 1, 0x60, -32},    // simm7
    {"movi.n", 1, 0x5f, 95},
    {"call0", 0, 0x3ffff, 0},    // soffsetx4: -1 * 4 + 4
    {"l32r", 1, 0xffff, -4},     // uimm16x4
    {"l32r", 1, 0, -262144},
    {"addi.n", 2, 0, -1},        // ai4const
    {"mul.ad.ll", 1, 1, 3},      // my
    {"all8", 1, 1, 8},           // bs8
    {"j", 0, 0x20000, -131068},  // soffset
};

TEST(XtensaOperands, DecodedValues) {
  for (const decode_case& c : DECODES) {
    uint32_t value = c.field;
    ASSERT_EQ(xtensa_isa_operand_decode_value(isa(), opcode(c.mnemonic), c.operand, &value), 0) << c.mnemonic;
    // The library returns 32 unsigned bits; the cast lets the table state backward distances and
    // -1 as they are meant.
    EXPECT_EQ(static_cast<int32_t>(value), c.value) << c.mnemonic;
  }
}

// The raw field, the address of the instruction and the absolute address that the two must give.
struct pc_case {
  const char* mnemonic;
  int operand;
  uint32_t field;
  uint32_t pc;
  uint32_t target;
};

// Calls are relative to the PC with its two low bits cleared, l32r to the PC rounded up to a word, the rest to
// the PC itself.
const pc_case TARGETS[] = {
    {"call0", 0, 0x3ffff, 0x1002, 0x1000},
    {"call8", 0, 1, 0x1003, 0x1008},
    {"l32r", 1, 0xffff, 0x1001, 0x1000},
    {"l32r", 1, 0xffff, 0x1004, 0x1000},
    {"beqz", 1, 0x800, 0x2000, 0x1804},
    {"beq", 2, 0xfc, 0x2000, 0x2000},
    {"loop", 1, 0xff, 0x2000, 0x2103},
    {"j", 0, 0x3fffb, 0x2000, 0x1fff},
    {"beqz.n", 1, 0x3f, 0x2000, 0x2043},
    {"bnez.w18", 1, 0x10, 0x300, 0x314},
};

// Each row runs from field to address and back. For call8 at 0x1003, field 1 gives 1 * 4 + 4 = 8
// on the base 0x1000, so the target is 0x1008. For l32r at 0x1001 the base is 0x1004 and the
// offset -4, so the target is 0x1000. For beqz at 0x2000, field 0x800 is -2048 + 4 = -2044, which
// leads back to 0x1804.
TEST(XtensaOperands, PcRelativeTargets) {
  for (const pc_case& c : TARGETS) {
    SCOPED_TRACE(c.mnemonic);
    int op = opcode(c.mnemonic);
    uint32_t value = c.field;
    // Decoding gives only an offset. The PC has to be added in a separate step, which is why both
    // calls are needed to get an address.
    ASSERT_EQ(xtensa_isa_operand_decode_value(isa(), op, c.operand, &value), 0);
    ASSERT_EQ(xtensa_isa_operand_unrelocate(isa(), op, c.operand, &value, c.pc), 0);
    EXPECT_EQ(value, c.target);
    // Back to the field.
    ASSERT_EQ(xtensa_isa_operand_relocate(isa(), op, c.operand, &value, c.pc), 0);
    // The way back runs in reverse order: the PC is taken off first, because the encoder accepts
    // an offset and would refuse or misread an absolute address.
    ASSERT_EQ(xtensa_isa_operand_encode_value(isa(), op, c.operand, &value), 0);
    EXPECT_EQ(value, c.field);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Self-checks over the whole table

uint64_t field_bits(const xtensa_field_layout& layout) {
  // The slot bits that a field occupies. Both ends of a piece are included, so a field in bits
  // 11..8 and 16 gives 0x10f00, and a constant field, which has no pieces, gives 0. The shift is
  // done in 64 bits because a slot can be wider than 32.
  uint64_t bits = 0;
  for (int i = 0; i < layout.piece_count; ++i)
    for (int b = layout.pieces[i].low; b <= layout.pieces[i].high; ++b) bits |= uint64_t{1} << b;
  return bits;
}

// Bits the decoder ignores beyond the operands' fields.
uint64_t ignored_bits(const std::string& mnemonic, const std::string& slot) {
  // These bits are fixed by no template although no operand covers them. The test below subtracts
  // them, so a wrong entry here shows up as a mask that does not match.
  if (mnemonic == "mov.n" && slot == "xt_flix64_slot0") return 1u << 12;
  // The entries after this line hold for the 24-bit slot only; in another slot the same
  // instruction has its bits elsewhere.
  if (slot != "Inst") return 0;
  if (mnemonic == "rfdd") return 0xf00;
  // The operand of these instructions names a group of four registers and takes the values 0, 4, 8
  // and 12. The low two bits of its register number carry nothing. For the groups of eight below,
  // it is the low three.
  if (mnemonic == "any4" || mnemonic == "all4") return 0x300;
  if (mnemonic == "any8" || mnemonic == "all8") return 0x700;
  if (mnemonic == "ldpte" || mnemonic == "hwwitlba" || mnemonic == "hwwdtlba") return 0xff0;
  return 0;
}

TEST(XtensaCore, TemplatesAreTheirFixedBitsAndMasksFollowTheOperands) {
  xtensa_isa_tables* h = isa();
  for (int s = 0; s < h->slot_count; ++s) {
    const xtensa_slot_record& slot = h->slots[s];
    // Shifting a 64-bit number by 64 is undefined in C++, so a slot of full width gets its mask
    // directly. For a width of 24 the expression gives 0xffffff.
    uint64_t slot_bits = slot.width == 64 ? ~uint64_t{0} : (uint64_t{1} << slot.width) - 1;
    for (int t = 0; t < slot.template_count; ++t) {
      const xtensa_opcode_template& row = slot.templates[t];
      std::string name = h->opcodes[row.opcode].name;
      SCOPED_TRACE(name + " in " + slot.name);
      // A template bit outside the mask would never be compared when decoding, so the template
      // must be zero there.
      EXPECT_EQ(row.bits & ~row.mask, 0u);
      uint64_t operand_bits = 0;
      for (int n = 0; n < xtensa_isa_opcode_operand_count(h, row.opcode); ++n) {
        const xtensa_operand_record* operand = xtensa_isa_operand_record(h, row.opcode, n);
        const xtensa_field_layout& layout = slot.fields[operand->field];
        // Every slot that takes an opcode must have a place for each of its operands. Otherwise
        // the opcode could be selected there but not filled in.
        ASSERT_EQ(layout.present, 1) << operand->name;
        operand_bits |= field_bits(layout);
      }
      // What remains after the operands and the ignored bits must be exactly what the decoder
      // compares. call0 has its offset in bits 23..6, so of the 24 bits only 0x3f is left. A mask
      // with too many bits would refuse valid operands, and one with too few could accept a
      // different instruction.
      EXPECT_EQ(row.mask, slot_bits & ~operand_bits & ~ignored_bits(name, slot.name));
    }
  }
}

TEST(XtensaCore, NoTwoTemplatesOfASlotOverlapAndEachDecodesToItsOpcode) {
  xtensa_isa_tables* h = isa();
  for (int s = 0; s < h->slot_count; ++s) {
    const xtensa_slot_record& slot = h->slots[s];
    // Starting at a + 1 takes each pair once and does not compare a template with itself.
    for (int a = 0; a < slot.template_count; ++a)
      for (int b = a + 1; b < slot.template_count; ++b) {
        const xtensa_opcode_template& x = slot.templates[a];
        const xtensa_opcode_template& y = slot.templates[b];
        // Two templates are distinct when some bit is fixed by both and differs. excw (0x002080)
        // and nop (0x0020f0) differ in 0x70, which both fix. Without such a bit one word would
        // match both, and the result would depend on the order of the search.
        EXPECT_NE((x.bits ^ y.bits) & x.mask & y.mask, 0u)
            << slot.name << ": " << h->opcodes[x.opcode].name << " and " << h->opcodes[y.opcode].name;
      }
    // The slot record carries the name of its format and its position there, which together are
    // how the library's calls address a slot.
    int format = xtensa_isa_format_by_name(h, slot.format_name);
    for (int t = 0; t < slot.template_count; ++t) {
      // The operand fields are left at zero, which must already be enough to recognize the opcode.
      // The 64-bit pattern is split with the low word first, as the buffer holds it.
      buffer word{static_cast<uint32_t>(slot.templates[t].bits), static_cast<uint32_t>(slot.templates[t].bits >> 32)};
      EXPECT_EQ(xtensa_isa_opcode_in_slot(h, format, slot.position, word.data()), slot.templates[t].opcode);
      // The opcode record keeps the reverse link, from slot to template number. It has to agree
      // with the slot's own list, since encoding goes through one and decoding through the other.
      EXPECT_EQ(h->opcodes[slot.templates[t].opcode].slot_templates[s], t);
    }
  }
}

// Every opcode in every slot that takes it: operands with random values encode into a whole instruction, which
// is stored as bytes, loaded back and decodes to the same opcode and values.
TEST(XtensaCore, EveryOpcodeEncodesAndDecodesInEverySlot) {
  xtensa_isa_tables* h = isa();
  // A fixed seed gives the same operand values on each run, so a failure can be repeated.
  std::mt19937 random(42);
  // Counts the pairs of opcode and slot that completed the round trip. The total at the end, 688,
  // would be missed if the loops passed over a slot or an opcode without a failure.
  int encoded = 0;
  for (int format = 0; format < xtensa_isa_format_count(h); ++format)
    for (int slot = 0; slot < xtensa_isa_format_slot_count(h, format); ++slot) {
      int slot_index = h->formats[format].slots[slot];
      for (int op = 0; op < h->opcode_count; ++op) {
        // A negative template number means that this slot does not take the opcode.
        if (h->opcodes[op].slot_templates[slot_index] < 0) continue;
        SCOPED_TRACE(std::string(h->opcodes[op].name) + " in " + h->formats[format].name);
        buffer insn{}, slot_buffer{};
        ASSERT_EQ(xtensa_isa_format_init_insn(h, format, insn.data()), 0);
        // The other slots of a bundle hold their no-op.
        for (int other = 0; other < xtensa_isa_format_slot_count(h, format); ++other) {
          // The narrow format x16a has no no-op and gives -1 here. It has a single slot, which is
          // the one under test, so that -1 is not used below.
          int nop = xtensa_isa_slot_nop(h, format, other);
          ASSERT_EQ(xtensa_isa_opcode_to_slot(h, format, other, slot_buffer.data(), other == slot ? op : nop), 0);
          ASSERT_EQ(xtensa_isa_write_slot(h, format, other, insn.data(), slot_buffer.data()), 0);
        }
        // After the loop the slot buffer holds whichever slot was written last, so the tested one
        // is read out again before its operands are filled in.
        ASSERT_EQ(xtensa_isa_read_slot(h, format, slot, insn.data(), slot_buffer.data()), 0);
        std::vector<uint32_t> fields;
        for (int n = 0; n < xtensa_isa_opcode_operand_count(h, op); ++n) {
          uint32_t value = random();
          // The random number is usually wider than the field, and the write keeps what fits.
          // Reading it back gives the value to expect later; for a constant field that is the
          // constant. Working on raw fields avoids having to find a value that each operand's
          // encoder accepts.
          ASSERT_EQ(xtensa_isa_operand_field_write(h, op, n, format, slot, slot_buffer.data(), value), 0);
          ASSERT_EQ(xtensa_isa_operand_field_read(h, op, n, format, slot, slot_buffer.data(), &value), 0);
          fields.push_back(value);
        }
        // The operands so far exist only in the slot buffer and must be put back into the
        // instruction before it is stored.
        ASSERT_EQ(xtensa_isa_write_slot(h, format, slot, insn.data(), slot_buffer.data()), 0);
        uint8_t bytes[8] = {};
        int length = xtensa_isa_insn_buffer_store(h, insn.data(), bytes, 0);
        ASSERT_EQ(length, xtensa_isa_format_byte_length(h, format));
        buffer loaded{};
        // Everything from here on uses the reloaded copy, so a bit lost in storing or loading
        // cannot be hidden by the original buffer.
        xtensa_isa_insn_buffer_load(h, loaded.data(), bytes, static_cast<uint32_t>(length));
        ASSERT_EQ(xtensa_isa_format_of_insn(h, loaded.data()), format);
        ASSERT_EQ(xtensa_isa_read_slot(h, format, slot, loaded.data(), slot_buffer.data()), 0);
        ASSERT_EQ(xtensa_isa_opcode_in_slot(h, format, slot, slot_buffer.data()), op);
        for (int n = 0; n < xtensa_isa_opcode_operand_count(h, op); ++n) {
          uint32_t value = 0;
          ASSERT_EQ(xtensa_isa_operand_field_read(h, op, n, format, slot, slot_buffer.data(), &value), 0);
          // The comparison runs after all operands were written. It would also fail if a later
          // operand had overwritten bits of an earlier one.
          EXPECT_EQ(value, fields[static_cast<size_t>(n)]);
        }
        ++encoded;
      }
    }
  // 491 Inst templates, 4 + 9 narrow ones, 54 in xt_flix64_slot0 of each FLIX format, 33, 18 and 25 in the others.
  EXPECT_EQ(encoded, 491 + 4 + 9 + 2 * 54 + 33 + 18 + 25);
}

// ---------------------------------------------------------------------------------------------------------------
// The vocabulary

TEST(XtensaCore, OpcodeFlagsAndSlots) {
  xtensa_isa_tables* h = isa();
  // The library's predicates answer 1 for yes, so adding up their results counts the opcodes.
  int branches = 0, jumps = 0, loops = 0, calls = 0, in_several_slots = 0;
  std::set<std::string> without_inst;
  for (int op = 0; op < h->opcode_count; ++op) {
    branches += xtensa_isa_opcode_branches(h, op);
    jumps += xtensa_isa_opcode_jumps(h, op);
    loops += xtensa_isa_opcode_loops(h, op);
    calls += xtensa_isa_opcode_calls(h, op);
    EXPECT_EQ(xtensa_isa_opcode_func_unit_use_count(h, op), 0);
    // Counts different kinds of slot. An opcode in Inst and in both copies of the first bundle
    // slot counts two, not three.
    int slot_kinds = 0;
    for (int s = 0; s < h->slot_count; ++s)
      if (s != 4 && h->opcodes[op].slot_templates[s] >= 0) ++slot_kinds;  // slot 4 repeats slot 3
    if (slot_kinds > 1) ++in_several_slots;
    // Slot 0 is Inst. The 39 opcodes missing from it leave 530 - 39 = 491, the number of Inst
    // templates that the round-trip test counts.
    if (h->opcodes[op].slot_templates[0] < 0) without_inst.insert(h->opcodes[op].name);
  }
  EXPECT_EQ(branches, 53);
  EXPECT_EQ(jumps, 13);
  EXPECT_EQ(loops, 3);
  EXPECT_EQ(calls, 8);
  EXPECT_EQ(in_several_slots, 58);
  EXPECT_EQ(xtensa_isa_opcode_branches(h, opcode("hwwitlba")), 1);
  // The narrow opcodes, the wide branches and the two whose encodings are not published.
  EXPECT_EQ(without_inst.size(), 13u + 24u + 2u);
  for (const char* name : {"retw.n", "mov.n", "break.n", "beqz.w18", "bbs.w18", "hwwitlba", "hwwdtlba"})
    EXPECT_TRUE(without_inst.count(name) != 0) << name;
}

// The special-register opcodes carry the register numbers of the system-register table.
TEST(XtensaCore, SpecialRegisterOpcodesUseTheRegisterNumbers) {
  xtensa_isa_tables* h = isa();
  // The patterns carry the register number in their middle bits. rsr.sar, 0x030300, has 3 in bits
  // 15..8, and rsr.176 has 0xb0, which is 176. rur.threadptr has its number in bits 11..4 instead:
  // 0xe7, which is 231. The field for the general register is zero in all of them.
  struct {
    const char* mnemonic;
    uint64_t bits;
  } const rows[] = {
      {"rsr.sar", 0x030300},     {"wsr.sar", 0x130300},     {"xsr.sar", 0x610300},   {"rsr.176", 0x03b000},
      {"rsr.prid", 0x03eb00},    {"wsr.intset", 0x13e200},  {"wsr.intclear", 0x13e300},
      {"rsr.interrupt", 0x03e200}, {"rur.threadptr", 0xe30e70}, {"wur.fsr", 0xf3e900}, {"xsr.ps", 0x61e600},
  };
  for (const auto& row : rows) {
    int op = opcode(row.mnemonic);
    // The index is used directly on the opcode table in the next step, so a failed lookup has to
    // stop the test here.
    ASSERT_GE(op, 0) << row.mnemonic;
    EXPECT_EQ(h->slots[0].templates[h->opcodes[op].slot_templates[0]].bits, row.bits) << row.mnemonic;
  }
  // Adding 0x50 puts register 5 into bits 7..4. The decoder must still find wsr.sar, with the
  // special register belonging to the opcode and just one operand left.
  buffer slot{0x130300 | 0x50, 0};
  int op = xtensa_isa_opcode_in_slot(h, 0, 0, slot.data());
  EXPECT_STREQ(xtensa_isa_opcode_mnemonic(h, op), "wsr.sar");
  EXPECT_EQ(xtensa_isa_opcode_operand_count(h, op), 1);
}

// The processor states an instruction touches, with 'i' for read, 'o' for written and 'm' for
// both.
struct states_case {
  const char* mnemonic;
  std::vector<std::pair<const char*, char>> states;
};

// The order of the states counts, and so do repeats: s32c1i lists SCOMPARE1 twice and must report
// two operands. An empty list requires that the opcode has none.
const states_case STATES[] = {
    {"rfe", {{"PSRING", 'i'}, {"PSEXCM", 'm'}, {"EPC1", 'i'}}},
    {"call4", {{"PSCALLINC", 'o'}}},
    {"call0", {}},
    {"entry", {{"PSCALLINC", 'i'}, {"PSEXCM", 'i'}, {"PSWOE", 'i'}, {"WindowBase", 'm'}, {"WindowStart", 'm'}}},
    {"loopgtz", {{"LBEG", 'o'}, {"LEND", 'o'}, {"LCOUNT", 'o'}}},
    {"l32r", {{"LITBADDR", 'i'}, {"LITBEN", 'i'}}},
    {"rsr.sar", {{"SAR", 'i'}}},
    {"wsr.sar", {{"SAR", 'o'}, {"XTSYNC", 'o'}}},
    // xsr.ps exchanges the seven fields of PS, and nothing else.
    {"xsr.ps",
     {{"PSWOE", 'm'}, {"PSCALLINC", 'm'}, {"PSOWB", 'm'}, {"PSRING", 'm'}, {"PSUM", 'm'}, {"PSEXCM", 'm'},
      {"PSINTLEVEL", 'm'}}},
    {"rsr.ccount", {{"PSEXCM", 'i'}, {"PSRING", 'i'}, {"CCOUNT", 'i'}}},
    {"s32c1i", {{"SCOMPARE1", 'i'}, {"SCOMPARE1", 'i'}}},
    {"add.s", {{"RoundMode", 'i'}, {"CPENABLE", 'i'}}},
};

TEST(XtensaCore, StateArguments) {
  xtensa_isa_tables* h = isa();
  for (const states_case& c : STATES) {
    SCOPED_TRACE(c.mnemonic);
    int op = opcode(c.mnemonic);
    // The count is asserted before the names are compared, since the loop below would otherwise
    // ask for operands that do not exist.
    ASSERT_EQ(xtensa_isa_opcode_state_operand_count(h, op), static_cast<int>(c.states.size()));
    for (size_t i = 0; i < c.states.size(); ++i) {
      int n = static_cast<int>(i);
      EXPECT_STREQ(xtensa_isa_state_name(h, xtensa_isa_state_operand_state(h, op, n)), c.states[i].first);
      EXPECT_EQ(xtensa_isa_state_operand_direction(h, op, n), c.states[i].second);
    }
  }
  // The privileged special registers list PSEXCM and PSRING first.
  int privileged = 0;
  for (int op = 0; op < h->opcode_count; ++op) {
    std::string name = h->opcodes[op].name;
    bool special = name.rfind("rsr.", 0) == 0 || name.rfind("wsr.", 0) == 0 || name.rfind("xsr.", 0) == 0;
    // Instructions such as rsr.sar have a single state. Skipping them keeps the lookup of operand
    // 1 below within range.
    if (!special || xtensa_isa_opcode_state_operand_count(h, op) < 2) continue;
    // Both positions are checked, so an instruction such as xsr.ps, which lists the same two
    // states later, is not counted.
    if (std::strcmp(xtensa_isa_state_name(h, xtensa_isa_state_operand_state(h, op, 0)), "PSEXCM") == 0 &&
        std::strcmp(xtensa_isa_state_name(h, xtensa_isa_state_operand_state(h, op, 1)), "PSRING") == 0)
      ++privileged;
  }
  EXPECT_EQ(privileged, 154);
}

// ---------------------------------------------------------------------------------------------------------------
// The library on a description of its own: a big-endian core of one 4-byte format with a functional unit, an
// interface, an implicit operand and a PC-relative operand without routines.

namespace tiny {

// Two fields of eight bits, in bits 7..0 and 15..8. The width is why 0x100 is refused as an
// immediate in the test below.
constexpr xtensa_field_layout FIELDS[] = {{1, 1, 0, {{7, 0}}}, {1, 1, 0, {{15, 8}}}};
// The opcode is recognized by its top byte alone, which leaves bits 23..16 unused by both the
// template and the fields.
constexpr xtensa_opcode_template TEMPLATES[] = {{0, 0x40000000, 0xff000000}};
constexpr int32_t FORMAT_SLOTS[] = {0};
constexpr xtensa_format_record FORMATS[] = {{"f32", 4, 0, 1, FORMAT_SLOTS}};
constexpr xtensa_slot_record SLOTS[] = {{"s0", "f32", 0, 0, 32, FIELDS, TEMPLATES, 1, "op"}};
constexpr int16_t OP_SLOTS[] = {0};
// Both uses are of the same unit, in stages 3 and 1. The later stage comes first, so a library
// that looked only at the last use would get the pipeline length wrong.
constexpr xtensa_func_unit_use USES[] = {{0, 3}, {0, 1}};
constexpr xtensa_opcode_record OPCODES[] = {{"op", 0, 0, OP_SLOTS, 2, USES}};
// The numbers refer to the operand kinds below in order: the implicit one is read, the immediate
// written and the target read.
constexpr xtensa_iclass_arg OPERANDS[] = {{0, 'i'}, {1, 'o'}, {2, 'i'}};
constexpr int32_t INTERFACES[] = {0};
constexpr xtensa_iclass_record CLASSES[] = {{3, OPERANDS, 0, nullptr, 1, INTERFACES}};
// The first -1 says that the operand has no field. The other two have a field but no routines,
// which makes one a plain raw value and leaves the other, marked PC-relative, without any means of
// relocation.
constexpr xtensa_operand_record OPERAND_KINDS[] = {
    {"implicit", -1, -1, 0, 0, nullptr, nullptr, nullptr, nullptr},
    {"imm", 0, -1, 0, 0, nullptr, nullptr, nullptr, nullptr},
    {"target", 1, -1, 0, XTENSA_OPERAND_IS_PC_RELATIVE, nullptr, nullptr, nullptr, nullptr},
};
// The width is 8 bits, the attribute has bit 0 set and the value 5, and the interface class is 3;
// the test reads all four back.
constexpr xtensa_interface_record INTERFACE_RECORDS[] = {{"port", 8, 1, 5, 3}};
constexpr xtensa_func_unit_record UNITS[] = {{"alu", 2}};

// With only one format there is nothing to decide, so any word is accepted as format 0.
int decode_format(const xtensa_insnbuf_word*) { return 0; }
// Claims 12 bytes although the longest instruction has 4, to show that the load does not rely on
// this answer.
int length_overstated(const uint8_t*) { return 12; }

// The record is returned by value, but its pointers lead to arrays at namespace scope, which
// outlive every copy. The null indexes and the buffer size of 0 are placeholders that preparation
// fills in, so the tables must be prepared before they are queried. The designated initializers
// have to follow the order of the members' declaration.
xtensa_isa_tables make() {
  return {.big_endian = 1, .longest_insn = 4, .insnbuf_words = 0, .format_count = 1, .formats = FORMATS,
          .decode_format = decode_format, .length_from_bytes = length_overstated, .slot_count = 1, .slots = SLOTS,
          .field_count = 2, .operand_count = 3, .operands = OPERAND_KINDS, .iclass_count = 1, .iclasses = CLASSES,
          .opcode_count = 1, .opcodes = OPCODES, .opcode_index = nullptr, .regfile_count = 0, .regfiles = nullptr,
          .state_count = 0, .states = nullptr, .state_index = nullptr, .sysreg_count = 0, .sysregs = nullptr,
          .sysreg_index = nullptr, .max_sysreg_number = {-1, -1}, .sysreg_maps = {nullptr, nullptr},
          .interface_count = 1, .interfaces = INTERFACE_RECORDS, .interface_index = nullptr, .func_unit_count = 1,
          .func_units = UNITS, .func_unit_index = nullptr};
}

}  // namespace tiny

class XtensaTinyCore : public testing::Test {
 protected:
  // Preparation works in place and returns the same pointer on success. A failed assertion here
  // makes GoogleTest skip the test body, so no query runs on unprepared tables.
  void SetUp() override { ASSERT_EQ(xtensa_isa_prepare_tables(&tables, nullptr, nullptr), &tables); }
  // Pairs with the preparation and gives back what it attached to this copy of the tables.
  void TearDown() override { xtensa_isa_release(&tables); }
  // Each test has a fresh copy, separate from the shared handle of the configured core.
  xtensa_isa_tables tables = tiny::make();
};

// A length decoder that answers more than the longest instruction cannot make a load write past the buffer.
TEST_F(XtensaTinyCore, LoadStaysInsideTheBufferWhateverTheLengthDecoderSays) {
  // The source has 16 bytes, so even a load that believed the claimed 12 would read within it.
  // Only the destination is put to the test.
  const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(xtensa_isa_insn_buffer_words(&tables), 1);
  // The instruction needs one word. The two after it are markers, which a 12-byte load would
  // overwrite because it fills three words.
  xtensa_insnbuf_word words[3] = {0, 0xdeadbeef, 0xdeadbeef};
  xtensa_isa_insn_buffer_load(&tables, words, bytes, 0);
  // Big-endian: the first byte is the most significant.
  EXPECT_EQ(words[0], 0x01020304u);
  EXPECT_EQ(words[1], 0xdeadbeefu);
  uint8_t out[4] = {};
  // The store must use the same byte order as the load, so the most significant byte of the word
  // comes out first again.
  EXPECT_EQ(xtensa_isa_insn_buffer_store(&tables, words, out, 0), 4);
  EXPECT_EQ(std::memcmp(out, bytes, 4), 0);
}

TEST_F(XtensaTinyCore, ImplicitOperandsFunctionalUnitsAndInterfaces) {
  xtensa_insnbuf_word slot[1] = {0};
  uint32_t value = 0;
  // The operand exists but has no field, so a read fails under its own error code, not as an
  // invalid operand number. Encoding the same operand below gives a different code and text.
  EXPECT_EQ(xtensa_isa_operand_field_read(&tables, 0, 0, 0, 0, slot, &value), -1);
  EXPECT_EQ(xtensa_isa_last_error(), XTENSA_ISA_NO_FIELD);
  EXPECT_STREQ(xtensa_isa_last_error_text(), "implicit operand has no field");
  value = 5;
  EXPECT_EQ(xtensa_isa_operand_encode_value(&tables, 0, 0, &value), -1);
  EXPECT_EQ(xtensa_isa_last_error(), XTENSA_ISA_MISSING_ROUTINE);
  EXPECT_STREQ(xtensa_isa_last_error_text(), "operand has no field");
  value = 0x100;
  // 0x100 needs nine bits and the field has eight. The result is 1, the same answer for a raw
  // field that the configured core gives for srli.
  EXPECT_EQ(xtensa_isa_operand_encode_value(&tables, 0, 1, &value), 1);
  value = 0x10;
  // The operand is marked PC-relative, so it cannot be passed through unchanged like other
  // operands. Without a routine the call has to fail, and each direction names the routine it
  // lacks.
  EXPECT_EQ(xtensa_isa_operand_relocate(&tables, 0, 2, &value, 0x40), -1);
  EXPECT_STREQ(xtensa_isa_last_error_text(), "operand missing do_reloc function");
  EXPECT_EQ(xtensa_isa_operand_unrelocate(&tables, 0, 2, &value, 0x40), -1);
  EXPECT_STREQ(xtensa_isa_last_error_text(), "operand missing undo_reloc function");
  // Stages are numbered from 0. The highest one in use is 3, so the pipeline has four, although
  // only two of them appear in the uses.
  EXPECT_EQ(xtensa_isa_pipeline_stage_count(&tables), 4);
  EXPECT_EQ(xtensa_isa_opcode_func_unit_use(&tables, 0, 1)->stage, 1);
  // The units and the interface are stored in lower case and asked for in another, so these
  // lookups ignore case as those for opcodes do.
  EXPECT_EQ(xtensa_isa_func_unit_by_name(&tables, "ALU"), 0);
  EXPECT_EQ(xtensa_isa_func_unit_copies(&tables, 0), 2);
  EXPECT_EQ(xtensa_isa_interface_by_name(&tables, "Port"), 0);
  EXPECT_EQ(xtensa_isa_interface_bits(&tables, 0), 8);
  EXPECT_EQ(xtensa_isa_interface_attribute_bit0(&tables, 0), 1);
  EXPECT_EQ(xtensa_isa_interface_attribute_value(&tables, 0), 5);
  EXPECT_EQ(xtensa_isa_interface_class(&tables, 0), 3);
  EXPECT_EQ(xtensa_isa_opcode_interface_operand_count(&tables, 0), 1);
  EXPECT_EQ(xtensa_isa_interface_operand_interface(&tables, 0, 0), 0);
  // This core has no system registers and its highest number stays at -1, so even number 0 is past
  // the end and must be refused before any table is consulted.
  EXPECT_EQ(xtensa_isa_sysreg_by_number(&tables, 0, 0), -1);
}

}  // namespace
