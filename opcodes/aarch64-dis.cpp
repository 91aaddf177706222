// The AArch64 disassembler front end: options, feature set, code/data choice, reading and printing one item.
#include <cstring>

#include "kov/elf.h"
#include "kov/kov-target.h"
#include "kov/kov.h"
#include "opcodes/aarch64-opc.h"
#include "opcodes/dis-asm.h"
#include "opcodes/dis-mapping.h"
#include "opcodes/dis-report.h"

// Prints one item of AArch64 code or data per call, choosing between the two from section flags
// and mapping symbols. A call takes in pending options, fixes the feature set if none is chosen
// yet, sizes the item, reads its bytes through the context's callback, joins them into one value
// and prints that as a directive or a decoded instruction. Option flags, feature set, symbol
// position and sequence state are globals shared by all contexts, so output depends on earlier
// calls. The reset function returns them to their starting values, which separate runs need if
// they are not to influence each other.
uint64_t aarch64_feature_set = 0;

namespace {

// Process-wide state: options given to any context stay in force for all later ones.
int aarch64_no_aliases = 0;
// Notes start switched off. The reset function repeats this starting value, so the two must change
// together.
int aarch64_no_notes = 1;
bool feature_set_chosen = false;
// Symbol table index of the last mapping symbol found, negative for none. choose_item lets the
// search reuse it only while the stop offset kept beside it equals the context's.
int aarch64_last_mapping_symbol = -1;
uint64_t aarch64_last_stop_offset = 0;
aarch64_insn_sequence aarch64_insn_sequence_state{};

// The Armv8-R profile's feature set, chosen for machine 1.
constexpr uint64_t ARMV8R_FEATURES = 0x800010e5bf1861ull;
// The one bit left out of the feature set for other machines. The profile set above contains it:
// its low digits 0x1861 include 0x1000.
constexpr uint64_t ARMV8R_BIT = 0x1000;
constexpr uint32_t MACH_ARMV8R = 1;

enum aarch64_mapping_type { MAP_INSN = 0, MAP_DATA = 1 };
constexpr uint8_t STT_FUNC = 2;

// Empty entries, as in "notes,,aliases", are skipped, and a later entry overrides an earlier one.
// An unknown entry is reported and the walk goes on after the next comma.
void parse_options(disassembler_context* context) {
  const char* text = context->options_text;
  const char* p = text;
  while (*p != '\0') {
    if (*p == ',') {
      ++p;
      continue;
    }
    // This compares a prefix because p points into the whole list, where an entry ends at a comma
    // rather than a terminator.
    auto starts = [p](const char* name) { return std::strncmp(p, name, std::strlen(name)) == 0; };
    if (starts("no-aliases")) aarch64_no_aliases = 1;
    else if (starts("aliases")) aarch64_no_aliases = 0;
    else if (starts("no-notes")) aarch64_no_notes = 1;
    else if (starts("notes")) aarch64_no_notes = 0;
    else kov_report_error("unrecognised disassembler option: %s", p);
    while (*p != '\0' && *p != ',') ++p;
  }
  // Clearing the pointer marks the text as consumed; otherwise it would be parsed again for every
  // item printed from this context.
  context->options_text = nullptr;
}

// This must hold before elf_symbol_of is applied to a symbol. The null tests run from owner to
// target, so a symbol without either simply answers false.
bool is_elf_symbol(const kov_symbol* symbol) {
  return !(symbol->flags & KOV_SYM_SYNTHETIC) && symbol->owner != nullptr && symbol->owner->target != nullptr &&
         symbol->owner->target->flavour == KOV_FLAVOUR_ELF;
}

// $x or $d, alone or followed by a full stop and anything: answers the letter, or 0.
char mapping_symbol_letter(const char* name) {
  if (name == nullptr || name[0] != '$' || (name[1] != 'x' && name[1] != 'd')) return 0;
  if (name[2] != '\0' && name[2] != '.') return 0;
  return name[1];
}

// A function symbol marks code; $x and $d mark code and data. The index adds the section.
bool mapping_symbol(const kov_symbol* symbol, int* type) {
  if (!is_elf_symbol(symbol)) return false;
  // In ELF the low four bits of st_info are the symbol type and the high four its binding, so
  // 0x12, a global function, gives 2.
  if ((elf_symbol_of(symbol)->elf.st_info & 0xf) == STT_FUNC) {
    *type = MAP_INSN;
    return true;
  }
  switch (mapping_symbol_letter(symbol->name)) {
    case 'x': *type = MAP_INSN; return true;
    case 'd': *type = MAP_DATA; return true;
    default: return false;
  }
}

mapping_symbol_index the_symbol_index(mapping_symbol);

// A data item runs up to the next word boundary, cut at the next symbol (of any section) after the mapping symbol.
uint32_t data_item_size(uint64_t address, const disassembler_context* context, int found) {
  // At 0x1001 the word boundary is 4 - 1 = 3 bytes away; at 0x1000 the full 4 remain.
  uint32_t size = 4 - static_cast<uint32_t>(address & 3);
  // The search starts just past the mapping symbol in force, or at the head of the table when none
  // was found.
  int32_t next = the_symbol_index.next_symbol_above(found < 0 ? 0 : found + 1, address, context, nullptr);
  if (next >= 0) {
    uint64_t at = mapping_symbol_address(context->symbol_table[next]);
    if (at - address < size) size = static_cast<uint32_t>(at - address);
  }
  // No directive covers three bytes. From 0x1001 one byte is taken, and the following call can
  // take two at 0x1002; an even address takes two first.
  if (size == 3) size = (address & 1) ? 1 : 2;
  return size;
}

// Decides from the section and the mapping symbols whether the address holds code or data, and how many bytes:
// the last mapping symbol of the section at or below the address, searched forward from the caller's position
// (or the one remembered from the last search, before it), else backward down to the section's start.
void choose_item(uint64_t address, disassembler_context* context, aarch64_mapping_type* type, uint32_t* size) {
  *type = (context->section != nullptr && !(context->section->flags & KOV_SEC_CODE)) ? MAP_DATA : MAP_INSN;
  *size = 4;
  // Without ELF symbols the section flags alone decide and the size stays 4. The first symbol
  // stands for the whole table here.
  if (context->symbol_table_size <= 0 || context->symbol_table == nullptr ||
      !is_elf_symbol(context->symbol_table[0]))
    return;
  if (address == 0) aarch64_last_mapping_symbol = -1;
  bool cache = aarch64_last_mapping_symbol >= 0 && context->stop_offset == aarch64_last_stop_offset;
  // The section's default goes in with the search and comes back as the answer, replaced or not.
  int kind = *type;
  int32_t found = the_symbol_index.find(address, context, aarch64_last_mapping_symbol, cache, &kind);
  *type = static_cast<aarch64_mapping_type>(kind);
  // A failed search is remembered too: a negative index turns the cache off for the next call.
  aarch64_last_mapping_symbol = found;
  aarch64_last_stop_offset = context->stop_offset;
  if (*type == MAP_DATA) *size = data_item_size(address, context, found);
}

void print_data(uint32_t value, disassembler_context* context) {
  switch (context->bytes_per_chunk) {
    case 1: context->print_text(context->output_stream, ".byte\t0x%02x", value); break;
    case 2: context->print_text(context->output_stream, ".short\t0x%04x", value); break;
    default: context->print_text(context->output_stream, ".word\t0x%08x", value); break;
  }
}

// The stem of a conditional opcode's name, the part before the ".".
void condition_stem(const char* name, char* stem) {
  // The assertion keeps the stem to seven characters, which with the terminator just fills the
  // caller's eight-byte buffer.
  const char* dot = std::strchr(name, '.');
  dis_assert(dot != nullptr && dot - name < 8);
  std::memcpy(stem, name, static_cast<size_t>(dot - name));
  stem[dot - name] = '\0';
}

void print_decoded(const aarch64_decoded_insn* inst, uint64_t pc, disassembler_context* context,
                   aarch64_operand_error_detail* detail) {
  const aarch64_opcode_entry* opcode = inst->opcode;
  char stem[8] = "";
  bool conditional = (opcode->flags & OPC_COND) != 0;
  if (conditional) {
    condition_stem(opcode->name, stem);
    context->print_text(context->output_stream, "%s.%s", stem, inst->cond->names[0]);
  } else {
    context->print_text(context->output_stream, "%s", opcode->name);
  }
  const char* note = nullptr;
  bool first = true;
  for (int i = 0; i < 6; ++i) {
    // Either list may end the operands: the opcode's own, or a decoded operand whose type was
    // cleared.
    if (opcode->operands[i] == AARCH64_OPND_NIL || inst->operands[i].type == AARCH64_OPND_NIL) break;
    char text[128];
    int pcrel = 0;
    aarch64_format_operand(text, sizeof text, pc, opcode, inst->operands, i, &pcrel, &context->target, &note,
                           aarch64_feature_set);
    // An operand that formats to nothing gets no separator, so the first visible one still follows
    // a tab.
    if (text[0] != '\0') {
      context->print_text(context->output_stream, "%s", first ? "\t" : ", ");
      first = false;
    }
    if (pcrel) context->print_target_address(context->target, context);
    else context->print_text(context->output_stream, "%s", text);
  }
  // names[0] was already printed in the mnemonic, so this lists the remaining spellings. With stem
  // "b" and further names "hs" and "nlast" it adds "  // b.hs, b.nlast".
  auto condition_comment = [&] {
    if (!conditional) return;
    for (int k = 1; k < 4 && inst->cond->names[k] != nullptr; ++k)
      context->print_text(context->output_stream, "%s %s.%s", k == 1 ? "  //" : ",", stem, inst->cond->names[k]);
  };
  if (note != nullptr && aarch64_no_notes == 0) {
    context->print_text(context->output_stream, "  // note: %s", note);
    condition_comment();
    return;
  }
  condition_comment();
  int result = aarch64_check_sequence_constraints(inst, inst->value, pc, false, detail, &aarch64_insn_sequence_state);
  if (result == ERR_VFI) {
    if (aarch64_no_notes == 0) {
      context->print_text(context->output_stream, "  // note: %s", detail->error);
      // The index counts from 0 and the message from 1. It starts at -1, meaning no particular
      // operand.
      if (detail->index >= 0) context->print_text(context->output_stream, " at operand %d", detail->index + 1);
    }
  } else {
    dis_assert(result == ERR_OK);
  }
}

void decode_and_print_word(uint64_t address, uint32_t word, disassembler_context* context,
                           aarch64_operand_error_detail* detail) {
  context->insn_info_valid = 1;
  context->branch_delay_insns = 0;
  context->data_size = 0;
  context->target = 0;
  context->target2 = 0;
  // With relocations present, PC-relative operands are worked out from 0 instead of the item's
  // address.
  uint64_t pc = (context->flags & DIS_FLAG_HAS_RELOC) ? 0 : address;
  if (((word >> 21) & 0x3ff) == 1) {
    context->print_text(context->output_stream, ".inst\t0x%08x ; %s", word, "NYI");
    return;
  }
  // The candidates are tried in table order; the first that decodes is taken.
  aarch64_decoded_insn inst;
  bool decoded = aarch64_decode_word(word, &inst, aarch64_no_aliases != 0, detail) == 0;
  if (!decoded) {
    context->insn_kind = 0;
    context->print_text(context->output_stream, ".inst\t0x%08x ; %s", word, "undefined");
    return;
  }
  // Test-and-branch names a bit number; below 32 the register is shown as its W form.
  if (inst.opcode->iclass == AARCH64_CLASS_TESTBRANCH && inst.operands[1].imm.value <= 31)
    inst.operands[0].qualifier = AARCH64_OPND_QLF_W;
  print_decoded(&inst, pc, context, detail);
}

}  // namespace

// Returns the number of bytes consumed, by which the caller can advance, or -1 after reporting a
// failed read.
int aarch64_print_instruction(uint64_t address, disassembler_context* context) {
  if (context->options_text != nullptr) parse_options(context);
  if (!feature_set_chosen) {
    // The machine is looked at once; the choice then holds for later contexts until the reset
    // function clears the flag.
    aarch64_feature_set = context->machine == MACH_ARMV8R ? ARMV8R_FEATURES : ~ARMV8R_BIT;
    feature_set_chosen = true;
  }
  context->code_byte_order = DIS_BYTE_ORDER_LITTLE;
  aarch64_mapping_type type;
  uint32_t size;
  choose_item(address, context, &type, &size);
  bool as_data = type == MAP_DATA && !(context->flags & DIS_FLAG_DATA_AS_CODE);
  if (as_data) {
    context->bytes_per_chunk = static_cast<int32_t>(size);
    context->display_byte_order = context->byte_order;
  } else {
    // Code is read as a full word even where the mapping symbols gave a shorter data size, as
    // happens when the flag forces data to be shown as code.
    size = 4;
    context->bytes_per_chunk = 4;
    context->display_byte_order = context->code_byte_order;
  }
  uint8_t bytes[4] = {};
  int error = context->read_bytes(address, bytes, size, context);
  if (error != 0) {
    context->report_read_error(error, address, context);
    return -1;
  }
  uint32_t value = 0;
  bool big = context->display_byte_order == DIS_BYTE_ORDER_BIG;
  for (uint32_t i = 0; i < size; ++i) {
    // Bytes are taken most significant first. Little-endian 78 56 34 12 is read from the last byte
    // back and gives 0x12345678.
    uint32_t b = bytes[big ? i : size - 1 - i];
    value = (value << 8) | b;
  }
  aarch64_operand_error_detail detail{};
  detail.index = -1;
  if (as_data) print_data(value, context);
  else decode_and_print_word(address, value, context, &detail);
  return static_cast<int>(size);
}

// Turns away mapping symbols and nameless ones, so that "$x" or "$d.1" is not accepted as a label.
bool aarch64_accept_symbol(const kov_symbol* symbol, disassembler_context*) {
  if (symbol == nullptr || symbol->name == nullptr) return false;
  return mapping_symbol_letter(symbol->name) == 0;
}

void aarch64_print_options_help(FILE* stream) {
  std::fprintf(stream,
               "\nThe following AARCH64 specific disassembler options are supported for use\n"
               "with the -M switch (multiple options should be separated by commas):\n");
  std::fprintf(stream, "\n  no-aliases         Don't print instruction aliases.\n");
  std::fprintf(stream, "\n  aliases            Do print instruction aliases.\n");
  std::fprintf(stream, "\n  no-notes         Don't print instruction notes.\n");
  std::fprintf(stream, "\n  notes            Do print instruction notes.\n");
  std::fprintf(stream, "\n");
}

void aarch64_disassembler_reset_state() {
  aarch64_no_aliases = 0;
  aarch64_no_notes = 1;
  feature_set_chosen = false;
  aarch64_feature_set = 0;
  aarch64_last_mapping_symbol = -1;
  aarch64_last_stop_offset = 0;
  the_symbol_index.forget();
  aarch64_reset_insn_sequence(nullptr, &aarch64_insn_sequence_state);
}
