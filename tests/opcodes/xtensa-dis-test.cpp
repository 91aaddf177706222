// The Xtensa disassembler: texts of narrow and 24-bit instructions and of both FLIX formats, worked out from the
// published instruction layouts; branch and call targets, literal loads, the per-instruction results; sections
// whose property tables (written by the library's own ELF writer) mark literals and data; reads cut short; and a
// random-bytes sweep.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kov/elf32-xtensa.h"
#include "opcodes/dis-asm.h"
#include "tests/kov/elf-test-util.h"
#include "tests/kov/xtensa-test-util.h"
#include "tests/opcodes/dis-test-util.h"

namespace {

constexpr uint32_t ARCH_XTENSA = 75;

// Instruction words from their fields, as the published formats lay them out.
constexpr uint32_t rrr(uint32_t op2, uint32_t op1, uint32_t r, uint32_t s, uint32_t t, uint32_t op0) {
  return op2 << 20 | op1 << 16 | r << 12 | s << 8 | t << 4 | op0;
}
constexpr uint32_t rri8(uint32_t imm8, uint32_t r, uint32_t s, uint32_t t, uint32_t op0) {
  return imm8 << 16 | r << 12 | s << 8 | t << 4 | op0;
}
constexpr uint32_t narrow(uint32_t r, uint32_t s, uint32_t t, uint32_t op0) { return r << 12 | s << 8 | t << 4 | op0; }

std::vector<uint8_t> bytes_of(uint64_t value, int count) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return bytes;
}
std::vector<uint8_t> w24(uint32_t word) { return bytes_of(word, 3); }
std::vector<uint8_t> w16(uint32_t word) { return bytes_of(word, 2); }
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> pieces) {
  std::vector<uint8_t> all;
  for (const std::vector<uint8_t>& p : pieces) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// The two FLIX formats: xt_format1 with slots 0 (bits 4-27), 1 (28-47) and 2 (48-63), xt_format2 with slots 0
// and 3 (28-62).
std::vector<uint8_t> format1(uint64_t s0, uint64_t s1, uint64_t s2) { return bytes_of(0xe | s0 << 4 | s1 << 28 | s2 << 48, 8); }
std::vector<uint8_t> format2(uint64_t s0, uint64_t s3) { return bytes_of(0xf | s0 << 4 | s3 << 28, 8); }

// No-ops of the FLIX slots.
constexpr uint64_t F0_NOP = 0x00020f, F1_NOP = 0xa3040, F2_NOP = 0xc090, F3_NOP = 0x0c8000000;

struct dis_case {
  const char* name;
  std::vector<uint8_t> bytes;
  uint64_t pc;
  const char* text;
  int length;
  int kind;         // insn_kind after the call
  uint64_t target;  // insn_target after the call
};

// Targets are printed by the default address printer: sixteen hexadecimal digits.
const dis_case CASES[] = {
    // Narrow forms
    {"AddN", w16(narrow(3, 4, 5, 0xa)), 0, "add.n\ta3, a4, a5", 2, 1, 0},
    {"AddiNMinusOne", w16(narrow(2, 3, 0, 0xb)), 0, "addi.n\ta2, a3, -1", 2, 1, 0},
    {"L32iN", w16(narrow(1, 1, 3, 8)), 0, "l32i.n\ta3, a1, 4", 2, 1, 0},
    {"S32iN", w16(narrow(15, 1, 0, 9)), 0, "s32i.n\ta0, a1, 60", 2, 1, 0},
    {"MovN", w16(narrow(0, 0, 3, 0xd)), 0, "mov.n\ta3, a0", 2, 1, 0},
    {"MoviNNegative", w16(narrow(0, 5, 6, 0xc)), 0, "movi.n\ta5, -32", 2, 1, 0},
    {"MoviNLargest", w16(narrow(15, 5, 5, 0xc)), 0, "movi.n\ta5, 95", 2, 1, 0},
    {"BeqzN", w16(narrow(5, 2, 0xa, 0xc)), 0x2000, "beqz.n\ta2, 0x0000000000002029", 2, 3, 0x2029},
    {"BnezN", w16(narrow(5, 2, 0xe, 0xc)), 0x2000, "bnez.n\ta2, 0x0000000000002029", 2, 3, 0x2029},
    {"RetN", w16(0xf00d), 0, "ret.n", 2, 2, 0},
    {"RetwN", w16(0xf01d), 0, "retw.n", 2, 2, 0},
    {"BreakN", w16(0xf12d), 0, "break.n\t1", 2, 1, 0},
    {"IllN", w16(0xf06d), 0, "ill.n", 2, 1, 0},
    {"NopN", w16(0xf03d), 0, "nop.n", 2, 1, 0},
    // 24-bit forms
    {"Addi", w24(rri8(0xe0, 0xc, 1, 1, 2)), 0, "addi\ta1, a1, -32", 3, 1, 0},
    {"MoviAsHex", w24(rri8(0, 0xa, 1, 2, 2)), 0, "movi\ta2, 0x100", 3, 1, 0},
    {"Movi255", w24(rri8(0xff, 0xa, 0, 2, 2)), 0, "movi\ta2, 255", 3, 1, 0},
    {"MoviMinus255", w24(rri8(0x01, 0xa, 0xf, 2, 2)), 0, "movi\ta2, -255", 3, 1, 0},
    {"MoviMinus256", w24(rri8(0x00, 0xa, 0xf, 2, 2)), 0, "movi\ta2, 0xffffff00", 3, 1, 0},
    {"Add", w24(rrr(8, 0, 3, 4, 5, 0)), 0, "add\ta3, a4, a5", 3, 1, 0},
    {"L32i", w24(rri8(4, 2, 1, 3, 2)), 0, "l32i\ta3, a1, 16", 3, 1, 0},
    {"S32i", w24(rri8(4, 6, 1, 3, 2)), 0, "s32i\ta3, a1, 16", 3, 1, 0},
    {"Extui", w24(rrr(3, 4, 2, 5, 3, 0)), 0, "extui\ta2, a3, 5, 4", 3, 1, 0},
    {"Slli", w24(rrr(1, 1, 2, 3, 0xb, 0)), 0, "slli\ta2, a3, 5", 3, 1, 0},
    {"Srai", w24(rrr(3, 1, 2, 1, 3, 0)), 0, "srai\ta2, a3, 17", 3, 1, 0},
    {"Ssai", w24(rrr(4, 0, 4, 3, 0, 0)), 0, "ssai\t3", 3, 1, 0},
    {"Entry", w24(0x004136), 0, "entry\ta1, 32", 3, 1, 0},
    {"Retw", w24(0x000090), 0, "retw", 3, 2, 0},
    {"Ret", w24(0x000080), 0, "ret", 3, 2, 0},
    {"Jx", w24(0x0002a0), 0, "jx\ta2", 3, 2, 0},
    {"Callx4", w24(0x0003d0), 0, "callx4\ta3", 3, 4, 0},
    {"Call0", w24(1 << 6 | 0x05), 0x1000, "call0\t0x0000000000001008", 3, 4, 0x1008},
    {"Call8FromAnUnalignedPc", w24(1 << 6 | 0x25), 0x1003, "call8\t0x0000000000001008", 3, 4, 0x1008},
    {"JumpBack", w24(0x3fffbu << 6 | 0x06), 0x1000, "j\t0x0000000000000fff", 3, 2, 0xfff},
    {"Beqz", w24(0x010 << 12 | 2 << 8 | 0x16), 0x1000, "beqz\ta2, 0x0000000000001014", 3, 3, 0x1014},
    {"Beqi", w24(rri8(0x08, 9, 3, 2, 6)), 0x1000, "beqi\ta3, 10, 0x000000000000100c", 3, 3, 0x100c},
    {"BgeuiLargeConstant", w24(rri8(0xfc, 0, 3, 0xf, 6)), 0x1000, "bgeui\ta3, 0x8000, 0x0000000000001000", 3, 3,
     0x1000},
    {"Bbci", w24(rri8(0, 7, 4, 0xf, 7)), 0x1000, "bbci\ta4, 31, 0x0000000000001004", 3, 3, 0x1004},
    {"Bne", w24(rri8(0x10, 9, 2, 3, 7)), 0x1000, "bne\ta2, a3, 0x0000000000001014", 3, 3, 0x1014},
    {"LoopKeepsTheKind", w24(rri8(0x10, 8, 2, 7, 6)), 0x1000, "loop\ta2, 0x0000000000001014", 3, 1, 0x1014},
    {"Bf", w24(rri8(0x10, 0, 2, 7, 6)), 0x1000, "bf\tb2, 0x0000000000001014", 3, 3, 0x1014},
    {"RsrSar", w24(0x030320), 0, "rsr.sar\ta2", 3, 1, 0},
    {"WsrPs", w24(0x13e630), 0, "wsr.ps\ta3", 3, 1, 0},
    {"RurThreadptr", w24(0xe35e70), 0, "rur.threadptr\ta5", 3, 1, 0},
    {"Any4ShowsItsGroup", w24(0x008410), 0, "any4\tb1, b4:b5:b6:b7", 3, 1, 0},
    {"All8", w24(0x00b800), 0, "all8\tb0, b8:b9:b10:b11:b12:b13:b14:b15", 3, 1, 0},
    {"Movf", w24(rrr(0xc, 3, 2, 3, 4, 0)), 0, "movf\ta2, a3, b4", 3, 1, 0},
    {"MulAaHl", w24(0x750234), 0, "mul.aa.hl\ta2, a3", 3, 1, 0},
    {"MulDaLl", w24(0x644034), 0, "mul.da.ll\tm1, a3", 3, 1, 0},
    {"MulaDdLhLddec", w24(0x1a1244), 0, "mula.dd.lh.lddec\tm1, a2, m0, m3", 3, 1, 0},
    {"AddS", w24(0x0a1230), 0, "add.s\tf1, f2, f3", 3, 1, 0},
    {"FloatS", w24(0xca1230), 0, "float.s\tf1, a2, 3", 3, 1, 0},
    {"UnS", w24(0x1b1230), 0, "un.s\tb1, f2, f3", 3, 1, 0},
    {"MovS", w24(0xfa1200), 0, "mov.s\tf1, f2", 3, 1, 0},
    {"Lsi", w24(rri8(2, 0, 2, 1, 3)), 0, "lsi\tf1, a2, 8", 3, 1, 0},
    {"L32e", w24(0x090210), 0, "l32e\ta1, a2, -64", 3, 1, 0},
    {"Rotw", w24(0x4080e0), 0, "rotw\t-2", 3, 1, 0},
    {"Rsil", w24(0x006320), 0, "rsil\ta2, 3", 3, 1, 0},
    {"Rfi", w24(0x003310), 0, "rfi\t3", 3, 2, 0},
    {"Break", w24(0x004120), 0, "break\t1, 2", 3, 1, 0},
    {"Excw", w24(0x002080), 0, "excw", 3, 1, 0},
    {"Nop", w24(0x0020f0), 0, "nop", 3, 1, 0},
    {"Ill", w24(0x000000), 0, "ill", 3, 1, 0},
    {"NoOpcodeIsOneDataByte", w24(0x002090), 0, ".byte 0x90", 1, 0, 0},
    // FLIX bundles: every operand is relative to the bundle's own address.
    {"Format1", format1(0x200c00 | 4 << 12 | 1 << 4 | 1, F1_NOP, F2_NOP), 0, "{ addi\ta1, a1, 4; nop; nop }", 8, 1, 0},
    {"Format1AllSlots", format1(0x080123, 0xa3405, 0xc60c), 0, "{ add\ta1, a2, a3; mov.n\ta5, a4; movi.n\ta6, 12 }", 8,
     1, 0},
    {"Format1JumpInSlot1", format1(F0_NOP, 0xc0000 | 0x3fffb, F2_NOP), 0x400, "{ nop; j\t0x00000000000003ff; nop }",
     8, 2, 0x3ff},
    {"Format2WideBranch", format2(F0_NOP, 0x0a8001030), 0x300, "{ nop; beqz.w18\ta3, 0x0000000000000314 }", 8, 3,
     0x314},
    {"Format2LastBranchSetsTheResults", format2(0x100000 | 0xffff0 | 2, 0x00c00205f), 0x300,
     "{ l32r\ta2, 0x00000000000002fc; bbci.w18\ta5, 31, 0x0000000000000324 }", 8, 3, 0x324},
    {"Format2Nops", format2(F0_NOP, F3_NOP), 0, "{ nop; nop }", 8, 1, 0},
    {"Format2WithBit63HasNoFormat", {0x0f, 0, 0, 0, 0, 0, 0, 0x80}, 0, ".byte 0xf", 1, 0, 0},
};

std::string case_name(const testing::TestParamInfo<dis_case>& info) { return info.param.name; }
void PrintTo(const dis_case& c, std::ostream* os) { *os << c.name; }

struct xtensa_context {
  bounded_memory memory;
  text_capture out;
  disassembler_context ctx{};

  xtensa_context(std::vector<uint8_t> bytes, uint64_t base) {
    memory.bytes = std::move(bytes);
    memory.bytes.shrink_to_fit();
    memory.base = base;
    init_bounded_context(&ctx, &out, &memory, ARCH_XTENSA, 0, nullptr);
    ctx.byte_order = DIS_BYTE_ORDER_LITTLE;
  }

  int print(uint64_t address) {
    out.text.clear();
    return xtensa_print_instruction(address, &ctx);
  }
};

class XtensaText : public testing::TestWithParam<dis_case> {
 protected:
  void TearDown() override { xtensa_disassembler_reset_state(); }
};

TEST_P(XtensaText, TextLengthAndResults) {
  const dis_case& c = GetParam();
  xtensa_context x(c.bytes, c.pc);
  EXPECT_EQ(x.print(c.pc), c.length);
  EXPECT_EQ(x.out.text, c.text);
  EXPECT_EQ(x.ctx.insn_kind, c.kind);
  EXPECT_EQ(x.ctx.target, c.target);
  EXPECT_EQ(x.ctx.bytes_per_line, 8);
  if (c.kind != 0) {
    EXPECT_EQ(x.ctx.insn_info_valid, 1);
    EXPECT_EQ(x.ctx.bytes_per_chunk, c.length);
    EXPECT_EQ(x.ctx.display_byte_order, DIS_BYTE_ORDER_LITTLE);
  }
  EXPECT_EQ(x.memory.reported, 0);
}

INSTANTIATE_TEST_SUITE_P(Xtensa, XtensaText, testing::ValuesIn(CASES), case_name);

TEST(XtensaDisassembler, TheSelectorAnswersItForEveryByteOrderAndMachine) {
  EXPECT_EQ(disassembler_for_architecture(ARCH_XTENSA, false, 0, nullptr), xtensa_print_instruction);
  EXPECT_EQ(disassembler_for_architecture(ARCH_XTENSA, true, 1, nullptr), xtensa_print_instruction);
}

// l32r shows the word it loads, in the data byte order, unless the instruction carries a relocation.
TEST(XtensaDisassembler, LiteralLoads) {
  std::vector<uint8_t> bytes = {0x78, 0x56, 0x34, 0x12};
  std::vector<uint8_t> l32r = w24(0xffff21);  // at 0x1004: the word at 0x1000
  bytes.insert(bytes.end(), l32r.begin(), l32r.end());
  xtensa_context x(bytes, 0x1000);
  EXPECT_EQ(x.print(0x1004), 3);
  EXPECT_EQ(x.out.text, "l32r\ta2, 0x0000000000001000 (0x0000000012345678)");
  EXPECT_EQ(x.ctx.target, 0x1000u);
  x.ctx.byte_order = DIS_BYTE_ORDER_BIG;
  x.print(0x1004);
  EXPECT_EQ(x.out.text, "l32r\ta2, 0x0000000000001000 (0x0000000078563412)");
  x.ctx.flags |= DIS_FLAG_HAS_RELOC;
  x.print(0x1004);
  EXPECT_EQ(x.out.text, "l32r\ta2, 0x0000000000001000");
  // A literal outside memory shows nothing more and reports nothing.
  x.ctx.flags = 0;
  xtensa_context far(l32r, 0x1004);
  EXPECT_EQ(far.print(0x1004), 3);
  EXPECT_EQ(far.out.text, "l32r\ta2, 0x0000000000001000");
  EXPECT_EQ(far.memory.reported, 0);
  xtensa_disassembler_reset_state();
}

// ---------------------------------------------------------------------------------------------------------------
// Reads cut short

struct reported_read {
  int count = 0;
  int status = 0;
  uint64_t address = 0;
};

reported_read last_report;
void note_report(int status, uint64_t address, disassembler_context*) {
  ++last_report.count;
  last_report.status = status;
  last_report.address = address;
}

struct short_case {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* text;
  int length;
};

// The memory holds just these bytes at 0x100: an instruction cut off by their end is data, shown as its first
// byte, and nothing is read past the end; a narrow instruction in the last two bytes is shown.
const short_case SHORT_READS[] = {
    {"NarrowInTheLastTwoBytes", w16(0xf03d), "nop.n", 2},
    {"WideInTheLastTwoBytes", w16(0x4136), ".byte 0x36", 1},
    {"BundleCutShort", {0x0e, 0, 0, 0, 0, 0, 0}, ".byte 0xe", 1},
    {"OneByteOfAnInstruction", {0x36}, ".byte 0x36", 1},
    {"FirstByteOfABundle", {0x0f}, ".byte 0xf", 1},
};

TEST(XtensaDisassembler, ReadsCutShort) {
  for (const short_case& c : SHORT_READS) {
    SCOPED_TRACE(c.name);
    xtensa_context x(c.bytes, 0x100);
    x.ctx.report_read_error = note_report;
    last_report = {};
    EXPECT_EQ(x.print(0x100), c.length);
    EXPECT_EQ(x.out.text, c.text);
    EXPECT_EQ(last_report.count, 0);
  }
  // No byte at all: one report at the address.
  xtensa_context none({}, 0x100);
  none.ctx.report_read_error = note_report;
  last_report = {};
  EXPECT_EQ(none.print(0x100), -1);
  EXPECT_EQ(last_report.count, 1);
  EXPECT_EQ(last_report.address, 0x100u);
  EXPECT_EQ(none.out.text, "");
  xtensa_disassembler_reset_state();
}

// A 7-byte section that ends in the first two bytes of an entry instruction (36 41): nop, nop.n, then each of the
// two bytes as data, and no read error.
TEST(XtensaDisassembler, SectionEndingInAPartialInstruction) {
  xtensa_context x(concat({w24(0x0020f0), w16(0xf03d), {0x36, 0x41}}), 0x100);
  x.ctx.report_read_error = note_report;
  last_report = {};
  std::vector<std::pair<int, std::string>> listed;
  for (uint64_t pc = 0x100; pc < 0x107;) {
    int n = x.print(pc);
    listed.emplace_back(n, x.out.text);
    pc += n > 0 ? static_cast<uint64_t>(n) : 1;
  }
  const std::vector<std::pair<int, std::string>> expected = {
      {3, "nop"}, {2, "nop.n"}, {1, ".byte 0x36"}, {1, ".byte 0x41"}};
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(last_report.count, 0);
  xtensa_disassembler_reset_state();
}

// Where no byte can be read, the error reported is that of the last read, the one of a single byte.
int status_by_length(uint64_t, uint8_t*, uint32_t length, disassembler_context*) { return 100 + static_cast<int>(length); }

TEST(XtensaDisassembler, UnreadableAddressReportsTheOneByteRead) {
  xtensa_context x({}, 0x100);
  x.ctx.read_bytes = status_by_length;
  x.ctx.report_read_error = note_report;
  last_report = {};
  EXPECT_EQ(x.print(0x200), -1);
  EXPECT_EQ(last_report.count, 1);
  EXPECT_EQ(last_report.status, 101);
  EXPECT_EQ(last_report.address, 0x200u);
  xtensa_disassembler_reset_state();
}

// Random bytes in memory of exactly their size: every call consumes 1 to 8 bytes inside the memory or reports one
// read error, and nothing reads outside (the sanitizer build runs this too).
TEST(XtensaDisassembler, RandomBytesSweep) {
  std::mt19937 random(1234);
  int printed = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bytes(1 + random() % 64);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    xtensa_context x(bytes, 0x4000 + random() % 8);
    uint64_t end = x.memory.base + x.memory.bytes.size();
    for (uint64_t pc = x.memory.base; pc < end;) {
      x.memory.reported = 0;
      int n = x.print(pc);
      ASSERT_TRUE(n == -1 || (n >= 1 && n <= 8 && pc + static_cast<uint64_t>(n) <= end)) << n;
      ASSERT_EQ(x.memory.reported, n < 0 ? 1 : 0);
      pc += n > 0 ? static_cast<uint64_t>(n) : 1;
      ++printed;
    }
  }
  EXPECT_GT(printed, 4000);
  xtensa_disassembler_reset_state();
}

// ---------------------------------------------------------------------------------------------------------------
// Sections with property tables

using xttest::CODE;
using xttest::object_spec;
using xttest::table_bytes;
using xttest::TABLE;

std::string work_dir() {
  static std::string dir = elftest::make_work_dir("xtensa-dis");
  return dir;
}

// A listing of a section: every item from its start, as (address, bytes consumed, text).
struct listed {
  uint64_t address;
  int length;
  std::string text;
  bool operator==(const listed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const listed& l) {
  return os << std::hex << "{0x" << l.address << ", " << std::dec << l.length << ", \"" << l.text << "\"}";
}

struct section_listing {
  elftest::opened_file file;
  kov_section* section;
  std::vector<uint8_t> contents;
  text_capture out;
  disassembler_context ctx{};

  section_listing(const std::string& path, const char* name) : file(path) {
    section = file.recognized ? file.section(name) : nullptr;
    if (section == nullptr) return;
    contents.resize(section->size);
    kov_read_section_contents(file.file, section, contents.data(), 0, section->size);
    disassembler_context_init(&ctx, &out, capture_printf);
    ctx.architecture = ARCH_XTENSA;
    ctx.section = section;
    ctx.byte_order = DIS_BYTE_ORDER_LITTLE;
    ctx.buffer = contents.data();
    ctx.buffer_address = section->vma;
    ctx.buffer_length = contents.size();
  }

  listed at(uint64_t address) {
    out.text.clear();
    int n = xtensa_print_instruction(address, &ctx);
    return {address, n, out.text};
  }

  std::vector<listed> all() {
    std::vector<listed> items;
    for (uint64_t pc = section->vma; pc < section->vma + section->size;) {
      items.push_back(at(pc));
      pc += items.back().length > 0 ? static_cast<uint64_t>(items.back().length) : 1;
    }
    return items;
  }
};

constexpr uint32_t INSN = XTENSA_PROP_INSN, LIT = XTENSA_PROP_LITERAL, DATA = XTENSA_PROP_DATA;

// Literals (two neighbouring entries, merged), code that loads one, data bytes, an entry too short for its last
// instruction, and literals that start at an address 2 modulo 4.
TEST(XtensaDisassembler, PropertyTablesTellLiteralsAndDataFromCode) {
  std::vector<uint8_t> code = concat({
      {0x78, 0x56, 0x34, 0x12, 0xef, 0xbe, 0xad, 0xde},  // 0x00: two literal words
      w24(0xfffe21),                                     // 0x08: l32r a2, the literal at 0x00
      w24(rri8(0xe0, 0xc, 1, 1, 2)),                     // 0x0b: addi a1, a1, -32
      w16(0xf03d), w16(0xf00d),                          // 0x0e: nop.n, ret.n
      {0xff, 0xff},                                      // 0x12: data
      w24(0x0020f0), {0x36},                             // 0x14: nop, then a byte the entry ends after
      {0, 0},                                            // 0x18: data
      {0x11, 0x22, 0x33, 0x44, 0x55, 0x66},              // 0x1a: literals from an address 2 modulo 4
  });
  object_spec spec;
  spec.sections = {{".text", CODE, code},
                   {".xt.prop", TABLE,
                    table_bytes({{0x00, 4, LIT}, {0x04, 4, LIT | XTENSA_PROP_NO_TRANSFORM}, {0x08, 10, INSN},
                                 {0x12, 2, DATA}, {0x14, 4, INSN}, {0x18, 2, DATA}, {0x1a, 6, LIT}},
                                true)}};
  for (int i = 0; i < 7; ++i) spec.relocs.push_back({".xt.prop", 12u * i, ".text", 0});
  std::string path = work_dir() + "/tables.o";
  ASSERT_TRUE(xttest::write_object(path, spec));
  section_listing l(path, ".text");
  ASSERT_NE(l.section, nullptr);
  std::vector<listed> expected = {
      {0x00, 4, ""},
      {0x04, 4, ""},
      {0x08, 3, "l32r\ta2, 0x0000000000000000 (0x0000000012345678)"},
      {0x0b, 3, "addi\ta1, a1, -32"},
      {0x0e, 2, "nop.n"},
      {0x10, 2, "ret.n"},
      {0x12, 1, ".byte 0xff"},
      {0x13, 1, ".byte 0xff"},
      {0x14, 3, "nop"},
      {0x17, 1, ".byte 0x36"},
      {0x18, 1, ".byte 00"},
      {0x19, 1, ".byte 00"},
      {0x1a, 1, ".byte 0x11"},
      {0x1b, 1, ".byte 0x22"},
      {0x1c, 4, ""},
  };
  EXPECT_EQ(l.all(), expected);
  // A literal chunk is shown by the caller four bytes at a time.
  l.at(0x00);
  EXPECT_EQ(l.ctx.bytes_per_chunk, 4);
  // Going back restarts the search from the first entry.
  EXPECT_EQ(l.at(0x0b), (listed{0x0b, 3, "addi\ta1, a1, -32"}));
  EXPECT_EQ(l.at(0x04), (listed{0x04, 4, ""}));
  xtensa_disassembler_reset_state();
}

// Bytes in a gap take the next entry: an instruction there must end before that entry begins.
TEST(XtensaDisassembler, GapsTakeTheNextEntry) {
  std::vector<uint8_t> code(0x30, 0);
  for (uint64_t at : {0x0cu, 0x0fu, 0x1eu}) {
    std::vector<uint8_t> nop = w24(0x0020f0);
    std::copy(nop.begin(), nop.end(), code.begin() + static_cast<long>(at));
  }
  object_spec spec;
  spec.sections = {{".text", CODE, code, 0x100},
                   {".xt.insn", TABLE, table_bytes({{0, 0x10, 0}}, false)},
                   {".data", xttest::DATA, std::vector<uint8_t>(0x20, 0x5a), 0x200},
                   {".xt.prop", TABLE, table_bytes({{0, 0x10, LIT}}, true)}};
  spec.relocs = {{".xt.insn", 0, ".text", 0x10}, {".xt.prop", 0, ".data", 0x10}};
  std::string path = work_dir() + "/gaps.o";
  ASSERT_TRUE(xttest::write_object(path, spec));
  {
    // One instruction entry [0x110, 0x120), from the ".xt.insn" table: the ".xt.prop" one describes only .data.
    section_listing l(path, ".text");
    ASSERT_NE(l.section, nullptr);
    EXPECT_EQ(l.at(0x10c), (listed{0x10c, 3, "nop"}));
    EXPECT_EQ(l.at(0x10f), (listed{0x10f, 1, ".byte 0xf0"}));
    EXPECT_EQ(l.at(0x11e), (listed{0x11e, 1, ".byte 0xf0"}));
    EXPECT_EQ(l.at(0x110), (listed{0x110, 1, ".byte 0x20"}));  // the tail of the nop at 0x10f: no instruction
  }
  {
    // One literal entry [0x210, 0x220): the gap before it is shown as literals too.
    section_listing l(path, ".data");
    ASSERT_NE(l.section, nullptr);
    EXPECT_EQ(l.at(0x200), (listed{0x200, 4, ""}));
    EXPECT_EQ(l.at(0x212), (listed{0x212, 1, ".byte 0x5a"}));
  }
  xtensa_disassembler_reset_state();
}

// A new section that comes to sit where the last one was has its own table. (The tables hold absolute addresses:
// the section record is copied into one place, and a relocated entry names the section by its own record.)
TEST(XtensaDisassembler, ANewSectionAtTheSameAddressGetsItsOwnTable) {
  object_spec literal;
  literal.sections = {{".text", CODE, w24(0x0020f0)}, {".xt.prop", TABLE, table_bytes({{0, 3, LIT}}, true)}};
  object_spec code;
  code.sections = {{".text", CODE, w24(0x0020f0)}, {".xt.insn", TABLE, table_bytes({{0, 3, 0}}, false)}};
  std::string first = work_dir() + "/first.o", second = work_dir() + "/second.o";
  ASSERT_TRUE(xttest::write_object(first, literal));
  ASSERT_TRUE(xttest::write_object(second, code));
  section_listing a(first, ".text"), b(second, ".text");
  ASSERT_TRUE(a.section != nullptr && b.section != nullptr);
  kov_section place = *a.section;
  a.ctx.section = &place;
  EXPECT_EQ(a.at(0).text, ".byte 0xf0");  // a literal entry of 3 bytes: not a whole word
  place = *b.section;
  EXPECT_EQ(a.at(0).text, "nop");
  xtensa_disassembler_reset_state();
}

}  // namespace
