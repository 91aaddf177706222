// Tests of the disassembler context: selector, defaults, the default buffer reader and the option helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "opcodes/dis-asm.h"
#include "tests/opcodes/dis-test-util.h"

// Calls the library's context helpers directly and compares return values, captured text and
// callback pointers. Tests that build a context by hand start with disassembler_context_init, then
// set the fields they exercise; printed text collects in a text_capture. The buffer tests pin down
// which ranges may be read, with 0 for success and 5 for out of bounds. The last test joins the
// parts: a failed read inside the AArch64 printer must give both the error text and the result -1.
TEST(DisassemblerSelector, KnowsAarch64AndNothingBelowTheLibrarysArchitectures) {
  EXPECT_EQ(disassembler_for_architecture(81, false, 0, nullptr), aarch64_print_instruction);
  EXPECT_EQ(disassembler_for_architecture(81, true, 1, nullptr), aarch64_print_instruction);
  for (uint32_t arch : {0u, 1u, 7u, 12u, 200u}) EXPECT_EQ(disassembler_for_architecture(arch, false, 0, nullptr), nullptr);
}

TEST(DisassemblerContext, InitSetsDefaultsAndClearsEverythingElse) {
  disassembler_context ctx;
  // Fills the context with a nonzero pattern first, so a field that init leaves unwritten shows up
  // in the checks below instead of passing as zero by luck.
  std::memset(&ctx, 0xa5, sizeof ctx);
  text_capture out;
  disassembler_context_init(&ctx, &out, capture_printf);
  EXPECT_EQ(ctx.print_text, capture_printf);
  EXPECT_EQ(ctx.output_stream, &out);
  EXPECT_EQ(ctx.client_data, nullptr);
  EXPECT_EQ(ctx.byte_order, DIS_BYTE_ORDER_UNKNOWN);
  EXPECT_EQ(ctx.code_byte_order, DIS_BYTE_ORDER_UNKNOWN);
  EXPECT_EQ(ctx.display_byte_order, DIS_BYTE_ORDER_UNKNOWN);
  EXPECT_EQ(ctx.octets_per_byte, 1u);
  EXPECT_EQ(ctx.read_bytes, context_buffer_read_bytes);
  EXPECT_EQ(ctx.report_read_error, context_report_read_error);
  EXPECT_EQ(ctx.print_target_address, context_print_address_hex);
  EXPECT_EQ(ctx.has_symbol_at, context_no_symbol_at);
  EXPECT_EQ(ctx.accept_symbol, context_accept_any_symbol);
  EXPECT_EQ(ctx.flags, 0u);
  EXPECT_EQ(ctx.options_text, nullptr);
  EXPECT_EQ(ctx.stop_address, 0u);
  EXPECT_EQ(ctx.architecture, 0u);
  EXPECT_EQ(ctx.needs_relocs, 0);
}

TEST(DisassemblerContext, TargetSetupForAarch64) {
  disassembler_context ctx;
  text_capture out;
  disassembler_context_init(&ctx, &out, capture_printf);
  // Set before the setup call, which chooses its target-specific fields by architecture.
  ctx.architecture = 81;
  disassembler_target_setup(&ctx);
  EXPECT_EQ(ctx.needs_relocs, 1);
  EXPECT_EQ(ctx.accept_symbol, aarch64_accept_symbol);
  // Only the first printed instruction sets the code byte order.
  EXPECT_EQ(ctx.code_byte_order, DIS_BYTE_ORDER_UNKNOWN);
  // A null context must be accepted without a crash.
  disassembler_target_setup(nullptr);
}

TEST(DisassemblerContext, BufferReaderBounds) {
  uint8_t buffer[16];
  for (int i = 0; i < 16; ++i) buffer[i] = static_cast<uint8_t>(i);
  disassembler_context ctx;
  text_capture out;
  disassembler_context_init(&ctx, &out, capture_printf);
  ctx.buffer = buffer;
  ctx.buffer_address = 0x1000;
  ctx.buffer_length = 16;
  uint8_t dest[8] = {};
  // The buffer covers 0x1000 to 0x100f, so four bytes from 0x100c end exactly at its end and are
  // allowed; starting one byte later is refused.
  EXPECT_EQ(context_buffer_read_bytes(0x100c, dest, 4, &ctx), 0);
  EXPECT_EQ(dest[0], 12);
  EXPECT_EQ(context_buffer_read_bytes(0x100d, dest, 4, &ctx), 5);
  EXPECT_EQ(context_buffer_read_bytes(0xfff, dest, 4, &ctx), 5);
  // Even a read of no bytes is refused when its address lies past the end, 0x1010.
  EXPECT_EQ(context_buffer_read_bytes(0x1011, dest, 0, &ctx), 5);
  // A nonzero stop address narrows the range further. Four bytes from 0x1006 would run to 0x100a
  // and fail, while four from 0x1004 end exactly at 0x1008 and pass.
  ctx.stop_address = 0x1008;
  EXPECT_EQ(context_buffer_read_bytes(0x1006, dest, 4, &ctx), 5);
  EXPECT_EQ(context_buffer_read_bytes(0x1008, dest, 4, &ctx), 5);
  EXPECT_EQ(context_buffer_read_bytes(0x1004, dest, 4, &ctx), 0);
}

TEST(DisassemblerContext, BufferReaderCountsUnitsAndChecksOctets) {
  uint8_t buffer[8];
  for (int i = 0; i < 8; ++i) buffer[i] = static_cast<uint8_t>(0x10 + i);
  disassembler_context ctx;
  text_capture out;
  disassembler_context_init(&ctx, &out, capture_printf);
  ctx.buffer = buffer;
  ctx.buffer_address = 0x100;
  ctx.buffer_length = 8;
  // Addresses now count two-octet units while buffer_length stays in octets: the 8 octets cover
  // addresses 0x100 to 0x103, and address 0x102 starts at octet 4, value 0x14.
  ctx.octets_per_byte = 2;
  uint8_t dest[4] = {};
  // Four octets are two address units, copied from buffer + 2 x (address - buffer_address).
  EXPECT_EQ(context_buffer_read_bytes(0x102, dest, 4, &ctx), 0);
  EXPECT_EQ(dest[0], 0x14);
  EXPECT_EQ(dest[3], 0x17);
  // Three octets are one whole unit; the third octet would lie past the buffer's end.
  EXPECT_EQ(context_buffer_read_bytes(0x103, dest, 3, &ctx), 5);
}

TEST(DisassemblerContext, ReadErrorAndAddressTexts) {
  disassembler_context ctx;
  text_capture out;
  disassembler_context_init(&ctx, &out, capture_printf);
  context_report_read_error(5, 0x400123, &ctx);
  EXPECT_EQ(out.text, "Address 0x0000000000400123 is out of bounds.\n");
  // The capture appends, so it is emptied before each new text is compared.
  out.text.clear();
  context_report_read_error(7, 0, &ctx);
  EXPECT_EQ(out.text, "Unknown error 7\n");
  out.text.clear();
  context_print_address_hex(0xabc, &ctx);
  EXPECT_EQ(out.text, "0x0000000000000abc");
  EXPECT_EQ(context_no_symbol_at(0, &ctx), 0);
  EXPECT_TRUE(context_accept_any_symbol(nullptr, &ctx));
}

TEST(DisassemblerOptions, Normalise) {
  struct normalise_case {
    const char* in;
    const char* out;
  };
  // Blanks separate options just as commas do, and a run of either becomes one comma. A null
  // result is expected when no option remains.
  const normalise_case cases[] = {
      {",,a  b,", "a,b"},
      {"  no-aliases ,, notes  ", "no-aliases,notes"},
      {" , ,", nullptr},
      {"notes", "notes"},
  };
  for (const normalise_case& c : cases) {
    char buf[64];
    // The helper takes a writable string, so each literal is copied into a local buffer first.
    std::strcpy(buf, c.in);
    char* result = disassembler_options_normalise(buf);
    if (c.out == nullptr) EXPECT_EQ(result, nullptr) << c.in;
    else EXPECT_STREQ(result, c.out) << c.in;
  }
  EXPECT_EQ(disassembler_options_normalise(nullptr), nullptr);
}

TEST(DisassemblerOptions, Equal) {
  // A comma ends an option just as the terminator does, on either side, so text after it does not
  // affect the result.
  EXPECT_EQ(disassembler_option_equal("notes", "notes,x"), 0);
  EXPECT_EQ(disassembler_option_equal("notes,a", "notes"), 0);
  // Unequal options order as in strcmp: a shorter prefix sorts first.
  EXPECT_LT(disassembler_option_equal("note", "notes"), 0);
  EXPECT_GT(disassembler_option_equal("notes", "note"), 0);
}

TEST(DisassemblerContext, FailedReadReportsAndAnswersMinusOne) {
  // Clears printer state that earlier tests may have left.
  aarch64_disassembler_reset_state();
  aarch64_test_context t;
  t.ctx.buffer_address = 0x2000;
  // The buffer holds 0x2000 to 0x2003, so a four-byte instruction at 0x2002 runs past its end.
  t.ctx.buffer_length = 4;
  t.out.text.clear();
  EXPECT_EQ(aarch64_print_instruction(0x2002, &t.ctx), -1);
  EXPECT_EQ(t.out.text, "Address 0x0000000000002002 is out of bounds.\n");
}
