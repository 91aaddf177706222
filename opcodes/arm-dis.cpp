// The ARM disassembler's driver: options, register names, machine features, mapping symbols, IT blocks and data.
#include <algorithm>
#include <cstring>

#include "kov/coff.h"
#include "kov/elf.h"
#include "kov/kov-target.h"
#include "kov/kov.h"
#include "opcodes/arm-dis.h"
#include "opcodes/dis-mapping.h"
#include "support/alloc.h"

int arm_register_name_set = 1;
bool arm_thumb_forced = false;
uint16_t arm_cde_coprocessor_mask = 0;
arm_it_block arm_it{};

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Options and register-name sets

struct arm_option_row {
  const char* name;
  const char* help;
  const char* registers[16];  // null: the row names no register set
};

constexpr arm_option_row arm_option_table[] = {
    {"reg-names-raw", "Select raw register names",
     {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"}},
    {"reg-names-tzk", "Select register names used by TZK",
     {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "sl", "fp", "ip", "sp", "lr", "pc"}},
    {"reg-names-std", "Select register names used in ARM's ISA documentation",
     {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"}},
    {"force-thumb", "Assume all insns are Thumb insns", {}},
    {"no-force-thumb", "Examine preceding label to determine an insn's type", {}},
    {"reg-names-apcs", "Select register names used in the APCS",
     {"a1", "a2", "a3", "a4", "v1", "v2", "v3", "v4", "v5", "v6", "sl", "fp", "ip", "sp", "lr", "pc"}},
    {"reg-names-atpcs", "Select register names used in the ATPCS",
     {"a1", "a2", "a3", "a4", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "IP", "SP", "LR", "PC"}},
    {"reg-names-special-atpcs", "Select special register names used in the ATPCS",
     {"a1", "a2", "a3", "a4", "v1", "v2", "v3", "WR", "v5", "SB", "SL", "FP", "IP", "SP", "LR", "PC"}},
    {"coproc<N>=(cde|generic)", "Enable CDE extensions for coprocessor N space", {}},
};
constexpr int OPTION_ROWS = static_cast<int>(std::size(arm_option_table));
constexpr int DEFAULT_REGISTER_NAME_SET = 1;

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// reg-names-...: the row whose name is the whole word.
void parse_register_name_option(const char* word) {
  for (int row = 0; row < OPTION_ROWS; ++row) {
    if (disassembler_option_equal(word, arm_option_table[row].name) == 0) {
      arm_register_name_set = row;
      return;
    }
  }
  kov_report_error("unrecognised register name set: %s", word);
}

// coprocN=(cde|generic): which coprocessor spaces hold custom-datapath instructions.
void parse_coprocessor_option(const char* word) {
  const char* p = word + std::strlen("coproc");
  if (*p < '0' || *p > '7' || (p[1] >= '0' && p[1] <= '9')) {
    kov_report_error("cde coprocessor not between 0-7: %s", word);
    return;
  }
  uint16_t bit = static_cast<uint16_t>(1u << (*p - '0'));
  if (p[1] != '=') {
    kov_report_error("coproc must have an argument: %s", word);
    return;
  }
  const char* value = p + 2;
  if (starts_with(value, "generic")) arm_cde_coprocessor_mask &= static_cast<uint16_t>(~bit);
  else if (starts_with(value, "cde") || starts_with(value, "CDE")) arm_cde_coprocessor_mask |= bit;
  else kov_report_error("coprocN argument takes options \"generic\", \"cde\", or \"CDE\": %s", word);
}

void parse_options(const char* text) {
  for (const char* word = text; *word != '\0';) {
    if (starts_with(word, "reg-names-")) parse_register_name_option(word);
    else if (starts_with(word, "force-thumb")) arm_thumb_forced = true;
    else if (starts_with(word, "no-force-thumb")) arm_thumb_forced = false;
    else if (starts_with(word, "coproc")) parse_coprocessor_option(word);
    else kov_report_error("unrecognised disassembler option: %s", word);
    const char* comma = std::strchr(word, ',');
    if (comma == nullptr) break;
    word = comma + 1;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Machine features

constexpr arm_features MACHINE_FEATURES[] = {
    {0xffffffff, 0xffcfffff, 0xffffffff},  // 0 arm_any
    {0x00000003, 0, 0xfffffff2},           // 1 armv2
    {0x00000007, 0, 0xfffffff2},           // 2 armv2a
    {0x0000000f, 0, 0xfffffff2},           // 3 armv3
    {0x0000001f, 0, 0xfffffff2},           // 4 armv3m
    {0x0000003f, 0, 0xfffffff2},           // 5 armv4
    {0x2000007f, 0, 0xfffffff2},           // 6 armv4t
    {0x000000bf, 0, 0xfffffff2},           // 7 armv5
    {0x200001ff, 0, 0xfffffff2},           // 8 armv5t
    {0x200007ff, 0, 0xfffffff2},           // 9 armv5te
    {0x200007ff, 0, 0xfffffff3},           // 10 xscale
    {0x2000007f, 0, 0xfffffff2},           // 11 ep9312
    {0x200007ff, 0, 0xfffffff7},           // 12 iwmmxt
    {0x200007ff, 0, 0xffffffff},           // 13 iwmmxt2
    {0x20000fff, 0, 0xfffffff2},           // 14 armv5tej
    {0x20001fff, 0, 0xfffffff2},           // 15 armv6
    {0x30003fff, 0, 0xfffffff2},           // 16 armv6kz
    {0x3604bfff, 0x00000010, 0xfffffff2},  // 17 armv6t2
    {0x20003fff, 0, 0xfffffff2},           // 18 armv6k
    {0xff1dbfff, 0x00000010, 0xfffffff2},  // 19 armv7
    {0x038035c0, 0, 0xfffffff2},           // 20 armv6-m
    {0x238035c0, 0, 0xfffffff2},           // 21 armv6s-m
    {0x27c9b7c0, 0x00000010, 0xfffffff2},  // 22 armv7e-m
    {0xff1dffff, 0x000b7fbb, 0xfffffff2},  // 23 armv8-a
    {0xff1dffff, 0x80000018, 0xfffffff2},  // 24 armv8-r
    {0x238135c0, 0x0000001c, 0xfffffff2},  // 25 armv8-m.base
    {0x23c9b5c0, 0x0000005c, 0xfffffff2},  // 26 armv8-m.main
    {0x23c9b5c0, 0x0030807c, 0xfffffff2},  // 27 armv8.1-m.main
};
constexpr uint32_t MACHINE_ARMV8_1M_MAIN = 27;
constexpr uint32_t MACHINE_COUNT = static_cast<uint32_t>(std::size(MACHINE_FEATURES));

// The features of the context's machine. Without a caller's choice every feature but MVE is shown; a machine number
// past the table's last row counts as unspecified rather than reading beyond it.
arm_features choose_features(disassembler_context* context) {
  if (!(context->flags & DIS_FLAG_USER_MACHINE) || context->machine >= MACHINE_COUNT) context->machine = 0;
  if (context->machine == MACHINE_ARMV8_1M_MAIN) arm_thumb_forced = true;
  return MACHINE_FEATURES[context->machine];
}

arm_disasm_private the_private{};

void attach_private(disassembler_context* context) {
  the_private.features = choose_features(context);
  the_private.last_mapping_kind = MAPPING_ARM;
  the_private.last_mapping_index = -1;
  the_private.last_stop_offset = 0;
  the_private.last_mapping_address = 0;
  context->target_private = &the_private;
}

// ---------------------------------------------------------------------------------------------------------------
// Symbols

constexpr uint8_t STT_FUNC = 2;
constexpr uint8_t STT_ZUL_IFUNC = 10;  // an indirect function
constexpr uint8_t STT_ARM_16BIT = 15;
// How the code at a symbol is entered, in the low two bits of the back end's byte of the symbol.
constexpr uint8_t BRANCH_KIND_THUMB = 1;
// The BE8 mark of ELF e_flags: code little-endian in a big-endian file.
constexpr uint32_t EF_ARM_BE8 = 0x00800000;

bool is_elf_symbol(const kov_symbol* symbol) {
  return symbol != nullptr && !(symbol->flags & KOV_SYM_SYNTHETIC) && elf_is_elf_file(symbol->owner);
}

uint8_t elf_type(const kov_symbol* symbol) { return elf_symbol_of(symbol)->elf.st_info & 0xf; }
bool enters_thumb(const kov_symbol* symbol) {
  return (elf_symbol_of(symbol)->elf.st_target_internal & 3) == BRANCH_KIND_THUMB;
}

bool in_context_section(const kov_symbol* symbol, const disassembler_context* context) {
  return context->section == nullptr || symbol->section == context->section;
}

// $a, $t or $d, alone or followed by a full stop and anything; the index adds the section.
bool mapping_symbol(const kov_symbol* symbol, int* kind) {
  const char* name = symbol->name;
  if (name == nullptr || name[0] != '$' || name[1] == '\0' || (name[2] != '\0' && name[2] != '.')) return false;
  switch (name[1]) {
    case 'a': *kind = MAPPING_ARM; return true;
    case 't': *kind = MAPPING_THUMB; return true;
    case 'd': *kind = MAPPING_DATA; return true;
    default: return false;
  }
}

// The kind of a function symbol at the caller's position, for code without mapping symbols.
bool function_symbol_kind(const disassembler_context* context, arm_mapping_kind* kind) {
  int position = context->symbol_table_position;
  if (position < 0 || position >= context->symbol_table_size) return false;
  const kov_symbol* symbol = context->symbol_table[position];
  if (!in_context_section(symbol, context) || !is_elf_symbol(symbol)) return false;
  uint8_t type = elf_type(symbol);
  if (type != STT_FUNC && type != STT_ZUL_IFUNC) return false;
  *kind = enters_thumb(symbol) ? MAPPING_THUMB : MAPPING_ARM;
  return true;
}

mapping_symbol_index the_symbol_index(mapping_symbol);

}  // namespace

// Whether the address lies in ARM code, Thumb code or data, by the last mapping symbol at or below it in the
// section (searching forward from the caller's position first, then backward), else by a typed function symbol.
bool arm_mapping_kind_at(uint64_t address, disassembler_context* context, arm_mapping_kind* kind_out) {
  arm_mapping_kind default_kind =
      context->section != nullptr && !(context->section->flags & KOV_SEC_CODE) ? MAPPING_DATA : MAPPING_ARM;
  auto* priv = static_cast<arm_disasm_private*>(context->target_private);
  if (priv == nullptr || context->symbol_table == nullptr || context->symbol_table_size <= 0 ||
      !is_elf_symbol(context->symbol_table[0]))
    return false;
  if (address <= priv->last_mapping_address) priv->last_mapping_index = -1;
  bool cache = priv->last_mapping_index >= 0 && context->stop_offset == priv->last_stop_offset;
  int kind = default_kind;
  int32_t found = the_symbol_index.find(address, context, priv->last_mapping_index, cache, &kind);
  auto mapping_kind = static_cast<arm_mapping_kind>(kind);
  bool decided = found >= 0 || function_symbol_kind(context, &mapping_kind);
  priv->last_mapping_kind = mapping_kind;
  priv->last_mapping_index = found;
  priv->last_stop_offset = context->stop_offset;
  *kind_out = mapping_kind;
  return decided;
}

// The size of a data item: up to the next word boundary, cut at the next symbol of the section after the last
// mapping symbol.
uint32_t arm_data_item_size(uint64_t address, const disassembler_context* context, int32_t last_mapping) {
  uint32_t size = 4 - static_cast<uint32_t>(address & 3);
  int32_t from = last_mapping < 0 ? 0 : last_mapping + 1;
  int32_t next = the_symbol_index.next_symbol_above(from, address, context, context->section);
  if (next >= 0) {
    uint64_t at = mapping_symbol_address(context->symbol_table[next]);
    if (at - address < size) size = static_cast<uint32_t>(at - address);
  }
  if (size == 3) size = (address & 1) ? 1 : 2;
  return size;
}

namespace {

// The storage classes of ARM COFF that mark Thumb code: external, static, label, external and static function.
bool thumb_storage_class(uint8_t storage_class) {
  return storage_class == 130 || storage_class == 131 || storage_class == 134 || storage_class == 150 ||
         storage_class == 151;
}

// The symbol the caller associates with the address may mark Thumb code by its own type. A COFF symbol decides by
// its storage class; an ELF symbol only where no mapping symbol decided.
bool caller_symbol_is_thumb(const disassembler_context* context, bool mapping_found) {
  if (context->symbols == nullptr || context->symbol_count <= 0) return false;
  kov_symbol* symbol = context->symbols[0];
  if (symbol == nullptr || (symbol->flags & KOV_SYM_SYNTHETIC)) return false;
  if (const coff_canonical_symbol* coff = coff_symbol_of(symbol); coff != nullptr)
    return coff->raw != nullptr && thumb_storage_class(coff->raw->symbol.storage_class);
  if (!is_elf_symbol(symbol) || mapping_found) return false;
  return elf_type(symbol) == STT_ARM_16BIT || enters_thumb(symbol);
}

// ---------------------------------------------------------------------------------------------------------------
// IT blocks

constexpr uint32_t IT_SEARCH_LIMIT = 8;

bool first_half_of_32bit(uint32_t halfword) { return (halfword & 0xf800) >= 0xe800; }

uint16_t assemble16(const uint8_t* bytes, bool little) {
  return static_cast<uint16_t>(little ? bytes[0] | (bytes[1] << 8) : (bytes[0] << 8) | bytes[1]);
}

// The state that an IT instruction had after `shift` advances; 0 when its block is over by then.
uint8_t advanced_it_state(uint32_t it, uint32_t shift) {
  uint32_t state = (it & 0xe0) | ((it << shift) & 0x1f);
  return (state & 0xf) == 0 ? 0 : static_cast<uint8_t>(state);
}

// Finds the IT block that an instruction reached at a fresh address belongs to, by walking back over the
// halfwords before it: an IT instruction an odd count away (the count is twice the instructions passed, odd
// right after an instruction boundary) sets the state it would have had after a straight pass.
void search_it_state(uint64_t address, disassembler_context* context, bool little) {
  arm_it.state = 0;
  arm_it.address = address;
  uint32_t count = 1;
  bool have_candidate = false;
  uint32_t candidate = 0, shift = 0;
  uint64_t at = address;
  for (;;) {
    if (at == 0 || context->has_symbol_at(at, context) != 0) {
      if (have_candidate && (count & 1)) arm_it.state = advanced_it_state(candidate, shift);
      return;
    }
    at -= 2;
    uint8_t bytes[2];
    if (context->read_bytes(at, bytes, 2, context) != 0) return;
    uint32_t halfword = assemble16(bytes, little);
    if (have_candidate && !first_half_of_32bit(halfword)) {
      if (count & 1) {
        arm_it.state = advanced_it_state(candidate, shift);
        return;
      }
      have_candidate = false;
    }
    if ((halfword & 0xff00) == 0xbf00 && (halfword & 0xf) != 0) {
      arm_mapping_kind kind;
      if (!arm_mapping_kind_at(at, context, &kind) || kind == MAPPING_THUMB) {
        have_candidate = true;
        candidate = halfword;
        shift = count / 2;
      }
    }
    count = first_half_of_32bit(halfword) ? count + 1 : (count + 2) | 1;
    if (count >= IT_SEARCH_LIMIT && !have_candidate) return;
  }
}

// The state after one more instruction of the block.
uint8_t next_it_state(uint8_t state) {
  if ((state & 0xf) == 0x8) return 0;
  return static_cast<uint8_t>((state & 0xe0) | ((state << 1) & 0x1f));
}

// ---------------------------------------------------------------------------------------------------------------
// One item

void clear_results(disassembler_context* context) {
  context->insn_info_valid = 0;
  context->branch_delay_insns = 0;
  context->data_size = 0;
  context->insn_kind = 0;
  context->target = 0;
  context->target2 = 0;
}

uint32_t assemble(const uint8_t* bytes, uint32_t size, bool little) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < size; ++i) value = (value << 8) | bytes[little ? size - 1 - i : i];
  return value;
}

void arm_print_data_word(disassembler_context* context, uint32_t value) {
  switch (context->bytes_per_chunk) {
    case 1: context->print_text(context->output_stream, ".byte\t0x%02lx", static_cast<unsigned long>(value)); break;
    case 2: context->print_text(context->output_stream, ".short\t0x%04lx", static_cast<unsigned long>(value)); break;
    case 4: context->print_text(context->output_stream, ".word\t0x%08lx", static_cast<unsigned long>(value)); break;
    default: arm_table_fault();
  }
}

// What is at the address and how it is read.
struct item_choice {
  bool thumb = false;
  bool data = false;
  uint32_t size = 4;
};

item_choice choose_item(uint64_t address, disassembler_context* context) {
  item_choice item;
  bool found = false;
  if (context->symbol_table_size != 0 && context->symbol_table != nullptr && is_elf_symbol(context->symbol_table[0])) {
    arm_mapping_kind kind;
    found = arm_mapping_kind_at(address, context, &kind);
    const auto* priv = static_cast<const arm_disasm_private*>(context->target_private);
    item.thumb = priv->last_mapping_kind == MAPPING_THUMB;
    item.data = priv->last_mapping_kind == MAPPING_DATA;
    if (item.data) item.size = arm_data_item_size(address, context, priv->last_mapping_index);
  }
  if (caller_symbol_is_thumb(context, found)) item.thumb = true;
  if (arm_thumb_forced) item.thumb = true;
  return item;
}

using instruction_printer = void (*)(uint64_t, disassembler_context*, uint32_t);

int arm_print_one(uint64_t address, disassembler_context* context, bool little_entry) {
  clear_results(context);
  if (context->options_text != nullptr) {
    parse_options(context->options_text);
    context->options_text = nullptr;
  }
  if (context->target_private == nullptr) {
    attach_private(context);
    // A new context may bring a new symbol table in the array of the last one.
    the_symbol_index.forget();
  }
  bool code_little = context->code_byte_order == DIS_BYTE_ORDER_LITTLE || little_entry;
  bool data_little = little_entry;
  item_choice item = choose_item(address, context);
  bool as_data = item.data && !(context->flags & DIS_FLAG_DATA_AS_CODE);
  context->display_byte_order = (item.data ? data_little : code_little) ? DIS_BYTE_ORDER_LITTLE : DIS_BYTE_ORDER_BIG;
  context->bytes_per_line = 4;

  uint8_t bytes[4] = {};
  int error = 0;
  uint32_t word = 0;
  uint32_t size = item.size;
  instruction_printer printer = nullptr;
  if (as_data) {
    context->bytes_per_chunk = static_cast<int32_t>(size);
    error = context->read_bytes(address, bytes, size, context);
    word = assemble(bytes, size, data_little);
  } else if (!item.thumb) {
    size = 4;
    context->bytes_per_chunk = 4;
    error = context->read_bytes(address, bytes, 4, context);
    word = assemble(bytes, 4, code_little);
    printer = arm_print_a32;
  } else {
    size = 2;
    context->bytes_per_chunk = 2;
    error = context->read_bytes(address, bytes, 2, context);
    word = assemble16(bytes, code_little);
    printer = arm_print_t16;
    if (error == 0 && first_half_of_32bit(word)) {
      error = context->read_bytes(address + 2, bytes + 2, 2, context);
      word = (word << 16) | assemble16(bytes + 2, code_little);
      printer = arm_print_t32;
      size = 4;
    }
    if (error == 0) {
      if (arm_it.address != address) search_it_state(address, context, code_little);
      // Outside a block no IT instruction is pending: only printing an IT instruction starts one.
      arm_it.next = arm_it.state != 0 ? next_it_state(arm_it.state) : 0;
    }
  }
  if (error != 0) {
    context->report_read_error(error, address, context);
    return -1;
  }
  // A relocated instruction shows its branch and literal targets as offsets.
  uint64_t shown_address = (context->flags & DIS_FLAG_HAS_RELOC) ? 0 : address;
  if (as_data) {
    arm_print_data_word(context, word);
  } else {
    printer(shown_address, context, word);
    if (item.thumb) {
      arm_it.state = arm_it.next;
      arm_it.address = address + size;
    }
  }
  return static_cast<int>(size);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Entries

const char* arm_register_name(uint32_t number) {
  return arm_option_table[arm_register_name_set].registers[number & 0xf];
}

void arm_table_fault(const char* file, unsigned line) {
  const char* slash = std::strrchr(file, '/');
  disassembler_assertion_failed(slash != nullptr ? slash + 1 : file, static_cast<int>(line));
}

int arm_print_instruction_big(uint64_t address, disassembler_context* context) {
  // BE8 images keep big-endian data but store their code little-endian.
  if (context->flavour == KOV_FLAVOUR_ELF && context->section != nullptr && elf_is_elf_file(context->section->owner) &&
      (elf_data(context->section->owner)->header.e_flags & EF_ARM_BE8) != 0)
    context->code_byte_order = DIS_BYTE_ORDER_LITTLE;
  return arm_print_one(address, context, false);
}

int arm_print_instruction_little(uint64_t address, disassembler_context* context) {
  return arm_print_one(address, context, true);
}

bool arm_accept_symbol(const kov_symbol* symbol, disassembler_context*) {
  if (symbol == nullptr || symbol->name == nullptr) return false;
  // Mapping symbols and the tag symbols of the ARM toolchain are not labels.
  return symbol->name[0] != '$' && std::strncmp(symbol->name, "__tagsym$$", 10) != 0;
}

void arm_print_options_help(FILE* stream) {
  std::fprintf(stream, "\nThe following ARM specific disassembler options are supported for use with\nthe -M switch:\n");
  int longest = 0;
  for (const arm_option_row& row : arm_option_table) longest = std::max(longest, static_cast<int>(std::strlen(row.name)));
  for (const arm_option_row& row : arm_option_table)
    std::fprintf(stream, "  %s%*c %s\n", row.name, longest + 1 - static_cast<int>(std::strlen(row.name)), ' ',
                 row.help);
}

const disassembler_options_description* arm_options_description() {
  static disassembler_options_description* description = nullptr;
  if (description == nullptr) {
    description = static_cast<disassembler_options_description*>(malloc_or_die(sizeof *description));
    auto** names = static_cast<const char**>(malloc_or_die((OPTION_ROWS + 1) * sizeof(const char*)));
    auto** helps = static_cast<const char**>(malloc_or_die((OPTION_ROWS + 1) * sizeof(const char*)));
    for (int row = 0; row < OPTION_ROWS; ++row) {
      names[row] = arm_option_table[row].name;
      helps[row] = arm_option_table[row].help;
    }
    names[OPTION_ROWS] = nullptr;
    helps[OPTION_ROWS] = nullptr;
    *description = disassembler_options_description{names, helps, nullptr, nullptr};
  }
  return description;
}

void arm_disassembler_reset_state() {
  arm_register_name_set = DEFAULT_REGISTER_NAME_SET;
  arm_thumb_forced = false;
  arm_cde_coprocessor_mask = 0;
  arm_it = arm_it_block{};
  vpt_block_state = mve_vpt_block{};
  the_private = arm_disasm_private{};
  the_symbol_index.forget();
}
