// The disassembler context: selector, initialiser, default buffer callbacks and option-text helpers.
#include "opcodes/dis-asm.h"

#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "kov/kov.h"
#include "opcodes/dis-report.h"

namespace {

// Architecture numbers of the object-file library that the selector knows.
constexpr uint32_t ARCH_I386 = 8;
// Also the upper end of the x86 range test in the selector, so the numbers 8 to 11 all reach the
// x86 printer. A constant added between them would be taken by that test before the switch sees
// it.
constexpr uint32_t ARCH_IAMCU = 11;
constexpr uint32_t ARCH_ARM = 32;
constexpr uint32_t ARCH_AVR = 60;
constexpr uint32_t ARCH_RISCV = 65;
constexpr uint32_t ARCH_XTENSA = 75;
constexpr uint32_t ARCH_AARCH64 = 81;
constexpr uint32_t ARCH_WASM32 = 84;

}  // namespace

// Maps an architecture number to its printer, or to null when there is none, which callers must
// test for. Byte order matters for ARM alone and the file for RISC-V alone.
disassembler_function disassembler_for_architecture(uint32_t architecture, bool big_endian,
                                                    uint32_t /*machine*/, kov_file* file) {
  // The x86 family (i386, l1om, k1om, iamcu) shares one printer, which takes its mode from the machine.
  if (architecture >= ARCH_I386 && architecture <= ARCH_IAMCU) return x86_print_instruction;
  // Architectures without a printer in this library have none.
  switch (architecture) {
    case ARCH_ARM: return big_endian ? arm_print_instruction_big : arm_print_instruction_little;
    case ARCH_AVR: return avr_print_instruction;
    // More than a lookup: this call may also set the process-wide privileged-spec class from the
    // file's attributes before it returns the printer.
    case ARCH_RISCV: return riscv_disassembler_for_file(file);
    case ARCH_XTENSA: return xtensa_print_instruction;
    case ARCH_AARCH64: return aarch64_print_instruction;
    case ARCH_WASM32: return wasm_print_instruction;
    default: return nullptr;
  }
}

// Resets the whole context before setting the defaults, so it must run before the caller fills in
// the architecture, buffer or options. A context that still owns a RISC-V block has to go through
// disassembler_target_release first, as the pointer to it is overwritten here.
void disassembler_context_init(disassembler_context* context, void* output_stream, disassembler_print_fn print_text) {
  *context = disassembler_context{};
  context->print_text = print_text;
  context->output_stream = output_stream;
  context->byte_order = DIS_BYTE_ORDER_UNKNOWN;
  context->code_byte_order = DIS_BYTE_ORDER_UNKNOWN;
  context->read_bytes = context_buffer_read_bytes;
  context->report_read_error = context_report_read_error;
  context->print_target_address = context_print_address_hex;
  context->has_symbol_at = context_no_symbol_at;
  context->accept_symbol = context_accept_any_symbol;
  context->display_byte_order = DIS_BYTE_ORDER_UNKNOWN;
  context->octets_per_byte = 1;
}

// Replaces defaults with what the architecture needs, so it belongs after
// disassembler_context_init and after the architecture is set. Other architectures keep the symbol
// filter that accepts everything.
void disassembler_target_setup(disassembler_context* context) {
  if (context == nullptr) return;
  if (context->architecture == ARCH_ARM) {
    context->needs_relocs = 1;
    context->accept_symbol = arm_accept_symbol;
  }
  if (context->architecture == ARCH_AARCH64) {
    // Listing callers mark relocated instructions so that branch targets show as offsets.
    context->needs_relocs = 1;
    context->accept_symbol = aarch64_accept_symbol;
  }
  if (context->architecture == ARCH_RISCV) context->accept_symbol = riscv_accept_symbol;
  if (context->architecture == ARCH_WASM32) wasm_disassembler_setup(context);
}

void disassembler_target_release(disassembler_context* context) {
  // Only the RISC-V printer keeps a block of its own per context (its address tracking).
  if (context != nullptr && context->architecture == ARCH_RISCV) {
    // The block comes from a calloc-style allocation in the RISC-V printer, hence free and not
    // delete. Clearing the pointer makes a second release harmless and lets a later print start a
    // new block.
    std::free(context->target_private);
    context->target_private = nullptr;
  }
}

void disassembler_print_options_help(FILE* stream) {
  aarch64_print_options_help(stream);
  arm_print_options_help(stream);
  riscv_print_options_help(stream);
  x86_print_options_help(stream);
  wasm_print_options_help(stream);
}

// Rewrites the list in place and returns the same pointer, or null when no option is left. For
// example " a, b ," is trimmed to " a, b", becomes ",a,,b" and ends as "a,b".
char* disassembler_options_normalise(char* text) {
  if (text == nullptr) return nullptr;
  auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  size_t length = std::strlen(text);
  while (length > 0 && (is_space(text[length - 1]) || text[length - 1] == ',')) text[--length] = '\0';
  if (length == 0) return nullptr;
  for (size_t i = 0; i < length; ++i)
    if (is_space(text[i])) text[i] = ',';
  // Drop leading commas and squeeze every run of commas to one.
  size_t out = 0;
  for (size_t in = 0; in < length; ++in) {
    // The test looks at the last character kept, not the last one read, so a run of any length
    // shrinks to one comma. Since out never passes in, no unread character is overwritten.
    if (text[in] == ',' && (out == 0 || text[out - 1] == ',')) continue;
    text[out++] = text[in];
  }
  text[out] = '\0';
  return out == 0 ? nullptr : text;
}

// Compares two options where either may be followed by more of a list: a comma ends the word just
// as the terminator does. So "numeric,no-aliases" equals "numeric" and gives 0; otherwise the sign
// orders them as strcmp would.
int disassembler_option_equal(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = (*a == ',') ? 0 : static_cast<unsigned char>(*a);
    unsigned char cb = (*b == ',') ? 0 : static_cast<unsigned char>(*b);
    if (ca != cb || ca == 0) return ca - cb;
  }
}

void disassembler_assertion_failed(const char* file, int line) {
  kov_report_error("assertion fail %s:%d", file, line);
  kov_report_error("Please report this bug");
  std::abort();
}

// Copies octets from the context's buffer. Addresses count units of octets_per_byte octets while
// length and buffer_length count octets, so the range checks are made in units first and in octets
// at the end.
int context_buffer_read_bytes(uint64_t address, uint8_t* destination, uint32_t length, disassembler_context* context) {
  uint32_t opb = context->octets_per_byte == 0 ? 1 : context->octets_per_byte;
  uint64_t units = length / opb;
  uint64_t limit = context->buffer_length / opb;
  if (address < context->buffer_address) return DIS_READ_OUT_OF_BOUNDS;
  uint64_t offset = address - context->buffer_address;
  // Written as a subtraction because offset + units could wrap round for a huge address; the first
  // test ensures that limit - offset does not go below zero.
  if (offset > limit || units > limit - offset) return DIS_READ_OUT_OF_BOUNDS;
  // A stop address of 0 means that there is no stop. Otherwise the read must end at or before it,
  // even when the buffer holds more.
  if (context->stop_address != 0 && (address >= context->stop_address || units > context->stop_address - address))
    return DIS_READ_OUT_OF_BOUNDS;
  // The octets copied must lie inside the buffer, also when the length is not a whole number of units.
  uint64_t first = offset * opb;
  // With 2 octets per unit, a buffer of 8 and a read of 5 at offset 2, the unit test passes (2
  // units of 2 left), but first is 4 and only 4 octets remain, so the read is refused.
  if (length > context->buffer_length - first) return DIS_READ_OUT_OF_BOUNDS;
  if (context->buffer == nullptr) return DIS_READ_OUT_OF_BOUNDS;
  std::memcpy(destination, context->buffer + first, length);
  return 0;
}

// Receives the status that read_bytes returned. Printers call it before giving up, so the message
// appears in the listing at the place of the instruction.
void context_report_read_error(int error, uint64_t address, disassembler_context* context) {
  if (error == DIS_READ_OUT_OF_BOUNDS)
    context->print_text(context->output_stream, "Address 0x%s is out of bounds.\n",
                        dis_hex16(address).text);
  else
    context->print_text(context->output_stream, "Unknown error %d\n", error);
}

void context_print_address_hex(uint64_t address, disassembler_context* context) {
  context->print_text(context->output_stream, "0x%s", dis_hex16(address).text);
}

int context_no_symbol_at(uint64_t, disassembler_context*) { return 0; }

bool context_accept_any_symbol(const kov_symbol*, disassembler_context*) { return true; }
