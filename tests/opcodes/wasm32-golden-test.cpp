// The WebAssembly printer: immediates of every operand class, the name options, the symbol filter of call
// operands, and malformed or cut-short immediates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/opcodes/printer-test-util.h"

namespace {

// Checks the text and length that the WebAssembly printer gives for chosen bytes, and its rule for
// which symbols may be shown. Table cases each go through a fresh byte_printer, which carries the
// options from its construction. Separate tests look at the context that setup leaves behind, at
// the symbol filter while an operand is being printed, and at a reader that never runs out of
// bytes.
constexpr uint32_t ARCH_WASM32 = 84;

struct wasm_case {
  const char* name;
  const char* options;
  std::vector<uint8_t> bytes;
  // Includes what was printed before a failure: the mnemonic, and any operands already read, stay
  // in the text.
  const char* text;
  // Bytes consumed, opcode included, or -1 when an immediate is malformed or cut short.
  int length;
};

// Immediates carry seven bits per byte, lowest group first: 0x80 0x02 is 2 << 7 = 256, and 0x85
// 0x01 is 5 + 128 = 0x85. In LongSignedConstant nine empty groups put the last byte at bit 63,
// giving the smallest 64-bit value; a last byte of 0x02 would need bit 64 and fails.
// BranchDepthBeyond32Bits reaches 0x10 << 28 = 2^32, one past the 32-bit range. A branch table of
// count 2 has three targets, the last being the default, so BranchTable takes five bytes and
// BranchTableCutShort lacks its fourth target.
const wasm_case CASES[] = {
    {"SignedConstant", nullptr, {0x41, 0x7f}, "\ti32.const -1", 2},
    {"LongSignedConstant", nullptr, {0x42, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7f},
     "\ti64.const -9223372036854775808", 11},
    {"OverlongConstantOverflows", nullptr, {0x41, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02},
     "\ti32.const", -1},
    {"ConstantCutShort", nullptr, {0x41, 0x80}, "\ti32.const", -1},
    {"EmptyBlockType", nullptr, {0x02, 0x40}, "\tblock[]", 2},
    {"ValueBlockTypes", nullptr, {0x03, 0x7c}, "\tloop[d]", 2},
    {"IfBlockType", nullptr, {0x04, 0x7e}, "\tif[l]", 2},
    {"UnknownBlockType", nullptr, {0x02, 0x00}, "\tblock", -1},
    {"BranchTable", nullptr, {0x0e, 0x02, 0x00, 0x01, 0x02}, "\tbr_table 2 0 1 2", 5},
    {"BranchTableCountTooLarge", nullptr, {0x0e, 0xff, 0xff, 0xff, 0xff, 0x0f}, "\tbr_table", -1},
    {"BranchTableCutShort", nullptr, {0x0e, 0x03, 0x00, 0x01}, "\tbr_table 3 0 1", -1},
    {"BranchDepthBeyond32Bits", nullptr, {0x0c, 0x80, 0x80, 0x80, 0x80, 0x10}, "\tbr", -1},
    {"Branch", nullptr, {0x0d, 0x03}, "\tbr_if 3", 2},
    {"Call", nullptr, {0x10, 0x85, 0x01}, "\tcall 0x0000000000000085", 3},
    {"CallIndirect", nullptr, {0x11, 0x02, 0x00}, "\tcall_indirect 2 0", 3},
    {"LocalWithRegisterName", "registers", {0x20, 0x08}, "\tget_local 8 <$sp>", 2},
    {"LastRegisterName", "registers", {0x22, 0x1e}, "\ttee_local 30 <$f7>", 2},
    {"NoRegisterNameBeyondTheTable", "registers", {0x21, 0x1f}, "\tset_local 31", 2},
    {"LocalWithoutTheOption", "globals", {0x20, 0x08}, "\tget_local 8", 2},
    {"GlobalWithName", "globals", {0x23, 0x00}, "\tget_global 0 <$got>", 2},
    {"NoGlobalNameBeyondTheTable", "registers,globals", {0x24, 0x03}, "\tset_global 3", 2},
    {"Load", nullptr, {0x28, 0x02, 0x10}, "\ti32.load a=2 16", 3},
    {"StoreWithLongOffset", nullptr, {0x3e, 0x02, 0x80, 0x02}, "\ti64.store32 a=2 256", 4},
    {"SingleFloat", nullptr, {0x43, 0x00, 0x00, 0xc0, 0x3f}, "\tf32.const 1.5", 5},
    {"DoubleFloat", nullptr, {0x44, 0x18, 0x2d, 0x44, 0x54, 0xfb, 0x21, 0x09, 0x40},
     "\tf64.const 3.1415926535897931", 9},
    {"FloatCutShort", nullptr, {0x43, 0x00, 0x00}, "\tf32.const", -1},
    {"MemorySize", nullptr, {0x3f, 0x00}, "\tcurrent_memory 0", 2},
    {"MemoryGrow", nullptr, {0x40, 0x00}, "\tgrow_memory 0", 2},
    {"Conversion", nullptr, {0xa8}, "\ti32.trunc_s/f32", 1},
    {"SignatureShadowedByCompare", nullptr, {0x60}, "\tf32.ge", 1},
    {"Plain", nullptr, {0x0b}, "\tend", 1},
    {"DataByte", nullptr, {0xff}, "\t.byte 0xff\n", 1},
};

std::string case_name(const testing::TestParamInfo<wasm_case>& info) { return info.param.name; }
// gtest finds this overload by the argument's type, so reports show the name instead of the
// vector's contents.
void PrintTo(const wasm_case& c, std::ostream* os) { *os << c.name; }

class WasmText : public testing::TestWithParam<wasm_case> {};

TEST_P(WasmText, PrintsTheInstruction) {
  const wasm_case& c = GetParam();
  byte_printer p(ARCH_WASM32, 0, c.options);
  int length = 0;
  // This call also fills length, so the length check has to follow it.
  EXPECT_EQ(p.print(c.bytes, 0, &length), c.text);
  EXPECT_EQ(length, c.length);
}

INSTANTIATE_TEST_SUITE_P(Instructions, WasmText, testing::ValuesIn(CASES), case_name);

TEST(WasmPrinter, SetupReadsTheOptionsOnce) {
  byte_printer p(ARCH_WASM32, 0, "registers,globals");
  // Setup has taken the option text in and cleared the pointer; the names printed below come from
  // what it recorded.
  EXPECT_EQ(p.ctx.options_text, nullptr);
  EXPECT_NE(p.ctx.target_private, nullptr);
  EXPECT_EQ(p.ctx.accept_symbol, wasm_accept_symbol);
  EXPECT_EQ(p.print({0x20, 0x00}), "\tget_local 0 <$dpc>");
  EXPECT_EQ(p.print({0x23, 0x02}), "\tget_global 2 <$gpo>");
  // A later setup without a record of its own starts the shared one again.
  byte_printer later(ARCH_WASM32);
  EXPECT_EQ(later.print({0x20, 0x00}), "\tget_local 0");
}

TEST(WasmPrinter, EmptyBufferGivesMinusOneAndNoText) {
  byte_printer p(ARCH_WASM32);
  int length = 0;
  EXPECT_EQ(p.print({}, 0, &length), "");
  EXPECT_EQ(length, -1);
}

struct symbol_probe {
  // First the answer for the function symbol, then the one for the data symbol.
  std::vector<bool> accepted;
};

kov_section function_space{};
kov_section data_section{};
kov_section absolute{};

// A listing's address printer: which symbols may name the address.
void probe_symbols(uint64_t, disassembler_context* context) {
  auto* probe = static_cast<symbol_probe*>(context->client_data);
  kov_symbol f{}, d{};
  f.section = &function_space;
  d.section = &data_section;
  // The filter is asked here, while the call operand is being printed, because it answers
  // differently once the instruction is done.
  probe->accepted = {context->accept_symbol(&f, context), context->accept_symbol(&d, context)};
}

TEST(WasmPrinter, OnlyFunctionSymbolsNameACallOperand) {
  function_space.name = ".space.function_index";
  data_section.name = ".data";
  absolute.name = "*ABS*";
  byte_printer p(ARCH_WASM32);
  symbol_probe probe;
  p.ctx.client_data = &probe;
  // Replaces the address output, so the probe runs at the moment the printer reaches the operand
  // of call 3.
  p.ctx.print_target_address = probe_symbols;
  p.print({0x10, 0x03});
  EXPECT_EQ(probe.accepted, (std::vector<bool>{true, false}));
  // Outside a call operand every symbol but the absolute ones may be shown.
  kov_symbol d{}, a{};
  d.section = &data_section;
  a.section = &absolute;
  // The same data symbol that was refused inside the call operand is accepted now.
  EXPECT_TRUE(wasm_accept_symbol(&d, &p.ctx));
  EXPECT_FALSE(wasm_accept_symbol(&a, &p.ctx));
  EXPECT_FALSE(wasm_accept_symbol(nullptr, &p.ctx));
}

// A reader that never fails and answers continuation bytes for ever: the value ends at the longest encoding a
// 64-bit value has, instead of reading without end.
TEST(WasmPrinter, ContinuationBytesWithoutEndAreBounded) {
  struct endless {
    int reads = 0;
  } source;
  // Declared without an initialiser, so the init call below has to come before any field is used.
  disassembler_context ctx;
  text_capture out;
  disassembler_context_init(&ctx, &out, capture_printf);
  ctx.architecture = ARCH_WASM32;
  disassembler_target_setup(&ctx);
  ctx.client_data = &source;
  ctx.read_bytes = [](uint64_t address, uint8_t* destination, uint32_t length, disassembler_context* c) {
    ++static_cast<endless*>(c->client_data)->reads;
    // Address 0 gives the i32.const opcode; each later byte says that another follows and adds no
    // value bits.
    for (uint32_t i = 0; i < length; ++i) destination[i] = address + i == 0 ? 0x41 : 0x80;
    return 0;
  };
  EXPECT_EQ(wasm_print_instruction(0, &ctx), -1);
  // One read for the opcode and up to ten for the value, since ten groups of seven bits cover 64
  // bits.
  EXPECT_LE(source.reads, 1 + 10);
}

TEST(WasmPrinter, OptionsHelp) {
  EXPECT_EQ(stream_text(wasm_print_options_help),
            "The following WebAssembly-specific disassembler options are supported for use\n"
            "with the -M switch:\n"
            "  registers  Disassemble \"register\" names\n"
            "  globals    Name well-known globals\n");
}

TEST(WasmPrinter, SelectorGivesThePrinter) {
  EXPECT_EQ(disassembler_for_architecture(ARCH_WASM32, false, 0, nullptr), wasm_print_instruction);
}

}  // namespace
