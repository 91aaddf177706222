// The Xtensa disassembler: one instruction or FLIX bundle per call, decoded through the instruction-set library,
// with literals and data told from code by the property table of the section being shown.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kov/elf32-xtensa.h"
#include "kov/kov-target.h"
#include "kov/xtensa-isa.h"
#include "opcodes/dis-asm.h"
#include "support/alloc.h"

namespace {

// The disassembler's process-wide state, kept between calls.
struct xtensa_print_state {
  uint8_t* bytes;                    // the bytes read at the address
  const kov_section* section;        // whose property table is loaded
  uint32_t section_id;               // its id: a new section may come to sit where a closed one was
  xtensa_property_entry* table;      // merged, in address order; freed with free
  int count;
  uint64_t last_address;             // of the last successful lookup
  int last_index;                    // found by that lookup
};

xtensa_print_state print_state{};
xtensa_insnbuf insn_buffer = nullptr;
xtensa_insnbuf slot_buffer = nullptr;

int read_width(const xtensa_isa_tables* isa) { return isa != nullptr && isa->longest_insn > 4 ? isa->longest_insn : 4; }

// The description and the buffers, made on the first call; false when memory ran out for them.
bool prepare_decoder() {
  if (xtensa_active_isa == nullptr) xtensa_active_isa = xtensa_isa_prepare(nullptr, nullptr);
  if (xtensa_active_isa == nullptr) return false;
  if (insn_buffer == nullptr) {
    insn_buffer = xtensa_isa_new_insn_buffer(xtensa_active_isa);
    slot_buffer = xtensa_isa_new_insn_buffer(xtensa_active_isa);
  }
  return insn_buffer != nullptr && slot_buffer != nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Property tables

// Neighbours whose flags agree but for 0x4 and 0x100 and that follow each other (across an unreachable entry's
// fill) become one entry.
int merge_entries(xtensa_property_entry* table, int count) {
  constexpr uint32_t IGNORED = XTENSA_PROP_DATA | XTENSA_PROP_NO_TRANSFORM;
  int out = 0;
  for (int i = 0; i < count; ++out) {
    table[out] = table[i++];
    xtensa_property_entry& merged = table[out];
    for (; i < count; ++i) {
      uint32_t fill = xtensa_property_fill_size(&merged);
      const xtensa_property_entry& next = table[i];
      if (next.address != merged.address + merged.size + fill || (next.flags & ~IGNORED) != (merged.flags & ~IGNORED))
        break;
      merged.size += fill + next.size;
    }
  }
  return out;
}

// The ".xt.prop" table of a newly named section, else its ".xt.insn" table; an invalid table counts as none.
void load_property_table(kov_section* section) {
  if (print_state.section != nullptr) {
    print_state.count = 0;
    std::free(print_state.table);
    print_state.table = nullptr;
  }
  print_state.section = section;
  print_state.section_id = section->id;
  int count = xtensa_section_property_table(section->owner, section, &print_state.table, XTENSA_PROP_SECTION_NAME, false);
  if (count == 0) {
    std::free(print_state.table);
    count = xtensa_section_property_table(section->owner, section, &print_state.table, XTENSA_INSN_SECTION_NAME, false);
  }
  print_state.last_index = 0;
  print_state.count = count > 0 ? merge_entries(print_state.table, count) : 0;
}

// The entry that holds the address or, in a gap, the next one; the search resumes from the last hit unless the
// address went back.
const xtensa_property_entry* find_entry(uint64_t address) {
  if (print_state.table == nullptr) return nullptr;
  if (address < print_state.last_address) print_state.last_index = 0;
  for (int i = print_state.last_index; i < print_state.count; ++i) {
    const xtensa_property_entry& e = print_state.table[i];
    if (e.size == 0 || e.address + e.size <= address) continue;
    print_state.last_index = i;
    print_state.last_address = address;
    return &e;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Reading, data and instructions

struct bytes_read {
  int count;       // bytes read at the address, 0 when none could be
  int last_error;  // of the narrowest read that failed, 0 when none did
};

// As many bytes as can be read at the address, up to the widest instruction. When not even one byte can be read,
// the error to report is that of the one-byte read.
bytes_read read_bytes(uint64_t address, disassembler_context* context, int width) {
  std::memset(print_state.bytes, 0, static_cast<size_t>(width));
  int last_error = 0;
  for (int n = width; n > 0; --n) {
    int status = context->read_bytes(address, print_state.bytes, static_cast<uint32_t>(n), context);
    if (status == 0) return {n, last_error};
    last_error = status;
  }
  return {0, last_error};
}

// A 4-byte literal word at a word-aligned literal address is left to the caller to show; anything else is one byte.
int print_data(uint64_t address, const bytes_read& read, uint32_t flags, disassembler_context* context) {
  if ((flags & XTENSA_PROP_LITERAL) != 0 && address % 4 == 0 && read.count >= 4) {
    context->bytes_per_chunk = 4;
    return 4;
  }
  context->print_text(context->output_stream, ".byte %#02x", print_state.bytes[0]);
  return 1;
}

enum class decode_result { DECODED, NOT_AN_INSTRUCTION };

struct decoded {
  int format;
  int length;
};

// An instruction must lie within the bytes read (one cut off by the end of the readable bytes is data) and end
// within its property entry or before the next entry.
decode_result decode(uint64_t address, const bytes_read& read, const xtensa_property_entry* entry, decoded* out) {
  xtensa_isa_tables* isa = xtensa_active_isa;
  xtensa_isa_insn_buffer_load(isa, insn_buffer, print_state.bytes, static_cast<uint32_t>(read.count));
  int format = xtensa_isa_format_of_insn(isa, insn_buffer);
  if (format < 0) return decode_result::NOT_AN_INSTRUCTION;
  int length = xtensa_isa_format_byte_length(isa, format);
  if (length > read.count) return decode_result::NOT_AN_INSTRUCTION;
  if (entry != nullptr && length > 0) {
    uint32_t at = static_cast<uint32_t>(address);
    uint32_t end = static_cast<uint32_t>(address >= entry->address ? entry->address + entry->size : entry->address);
    if (static_cast<uint32_t>(length) > end - at) return decode_result::NOT_AN_INSTRUCTION;
  }
  int slots = xtensa_isa_format_slot_count(isa, format);
  for (int slot = 0; slot < slots; ++slot) {
    if (xtensa_isa_read_slot(isa, format, slot, insn_buffer, slot_buffer) != 0) return decode_result::NOT_AN_INSTRUCTION;
    if (xtensa_isa_opcode_in_slot(isa, format, slot, slot_buffer) < 0) return decode_result::NOT_AN_INSTRUCTION;
  }
  *out = {format, length};
  return decode_result::DECODED;
}

// An l32r without a relocation shows the literal it loads, when that can be read.
void print_literal(uint32_t target, disassembler_context* context) {
  uint8_t word[4];
  if (context->read_bytes(target, word, 4, context) != 0) return;
  context->print_text(context->output_stream, " (");
  context->print_target_address(kov_get_bits(word, 32, context->byte_order == DIS_BYTE_ORDER_BIG), context);
  context->print_text(context->output_stream, ")");
}

void print_operand(int opcode, int n, int format, int slot, uint64_t address, disassembler_context* context) {
  xtensa_isa_tables* isa = xtensa_active_isa;
  uint32_t value = 0;
  xtensa_isa_operand_field_read(isa, opcode, n, format, slot, slot_buffer, &value);
  xtensa_isa_operand_decode_value(isa, opcode, n, &value);
  if (xtensa_isa_operand_is_reg(isa, opcode, n) == 1) {
    const char* prefix = xtensa_isa_regfile_short_name(isa, xtensa_isa_operand_regfile_id(isa, opcode, n));
    if (prefix == nullptr) prefix = "";
    context->print_text(context->output_stream, "%s%u", prefix, value);
    // A group of registers shows every register of it: b4:b5:b6:b7.
    for (int i = 1; i < xtensa_isa_operand_reg_span(isa, opcode, n); ++i)
      context->print_text(context->output_stream, ":%s%u", prefix, value + static_cast<uint32_t>(i));
    return;
  }
  if (xtensa_isa_operand_pc_relative(isa, opcode, n) == 1) {
    xtensa_isa_operand_unrelocate(isa, opcode, n, &value, static_cast<uint32_t>(address));
    context->target = value;
    context->print_target_address(value, context);
    if ((context->flags & DIS_FLAG_HAS_RELOC) == 0 && std::strcmp(xtensa_isa_opcode_mnemonic(isa, opcode), "l32r") == 0)
      print_literal(value, context);
    return;
  }
  auto number = static_cast<int32_t>(value);
  if (number >= -255 && number <= 255)
    context->print_text(context->output_stream, "%d", number);
  else
    context->print_text(context->output_stream, "0x%x", value);
}

// The last flagged slot of a bundle sets the kind: a conditional branch, else a jump, else a call.
void note_kind(int opcode, disassembler_context* context) {
  xtensa_isa_tables* isa = xtensa_active_isa;
  if (xtensa_isa_opcode_branches(isa, opcode) == 1) context->insn_kind = 3;
  else if (xtensa_isa_opcode_jumps(isa, opcode) == 1) context->insn_kind = 2;
  else if (xtensa_isa_opcode_calls(isa, opcode) == 1) context->insn_kind = 4;
}

int print_insn(uint64_t address, const decoded& insn, disassembler_context* context) {
  xtensa_isa_tables* isa = xtensa_active_isa;
  int slots = xtensa_isa_format_slot_count(isa, insn.format);
  if (slots > 1) context->print_text(context->output_stream, "{ ");
  context->insn_kind = 1;
  context->insn_info_valid = 1;
  for (int slot = 0; slot < slots; ++slot) {
    if (slot > 0) context->print_text(context->output_stream, "; ");
    xtensa_isa_read_slot(isa, insn.format, slot, insn_buffer, slot_buffer);
    int opcode = xtensa_isa_opcode_in_slot(isa, insn.format, slot, slot_buffer);
    context->print_text(context->output_stream, "%s", xtensa_isa_opcode_mnemonic(isa, opcode));
    note_kind(opcode, context);
    bool first = true;
    for (int n = 0; n < xtensa_isa_opcode_operand_count(isa, opcode); ++n) {
      if (xtensa_isa_operand_shown(isa, opcode, n) != 1) continue;
      context->print_text(context->output_stream, first ? "\t" : ", ");
      first = false;
      print_operand(opcode, n, insn.format, slot, address, context);
    }
  }
  if (slots > 1) context->print_text(context->output_stream, " }");
  context->bytes_per_chunk = insn.length;
  context->display_byte_order = context->byte_order;
  return insn.length;
}

}  // namespace

// Reads what it can at the address (a read error when not even one byte can be read), then prints data where the
// property table marks it, else the instruction or bundle, else the first byte as data.
int xtensa_print_instruction(uint64_t address, disassembler_context* context) {
  bool ready = prepare_decoder();
  int width = read_width(xtensa_active_isa);
  context->target = 0;
  context->bytes_per_line = width;
  if (print_state.bytes == nullptr) print_state.bytes = static_cast<uint8_t*>(malloc_or_die(static_cast<uint64_t>(width)));
  context->target_private = &print_state;
  if (context->section != nullptr &&
      (context->section != print_state.section || context->section->id != print_state.section_id))
    load_property_table(context->section);

  bytes_read read = read_bytes(address, context, width);
  if (read.count == 0) {
    context->report_read_error(read.last_error, address, context);
    return -1;
  }
  const xtensa_property_entry* entry = find_entry(address);
  if (entry != nullptr && (entry->flags & XTENSA_PROP_INSN) == 0) return print_data(address, read, entry->flags, context);
  decoded insn{};
  decode_result result = ready ? decode(address, read, entry, &insn) : decode_result::NOT_AN_INSTRUCTION;
  if (result == decode_result::NOT_AN_INSTRUCTION)
    return print_data(address, read, entry != nullptr ? entry->flags : 0, context);
  return print_insn(address, insn, context);
}

void xtensa_disassembler_reset_state() {
  std::free(print_state.table);
  std::free(print_state.bytes);
  print_state = {};
}
