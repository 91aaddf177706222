// The relocation engine: field access by size code, overflow rules, applying howtos, and relocated section contents.
#include "kov/kov.h"
#include "kov/kov-link.h"

#include <cstdlib>
#include <cstring>
#include <vector>

const kov_howto kov_ctor32_howto = {0, 2, 32, 0, 0, OVERFLOW_NONE, 0, 0, 0, 1, 0xffffffff, 0xffffffff, nullptr, "VRT32"};
const kov_howto kov_empty_howto = {0, 0, 0, 0, 0, OVERFLOW_NONE, 0, 0, 0, 0, 0, 0, nullptr, "unused"};

namespace {

// All ones in the low n bits, n from 0 to 64.
constexpr uint64_t low_mask(unsigned n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

unsigned field_size(const kov_howto* howto, const char* who) {
  switch (howto->size_code) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 3: return 0;
    case 4: return 8;
    case 5: return 3;
    default: kov_internal_abort(__FILE__, __LINE__, who);
  }
}

bool is_elf(const kov_file* file) { return file->target != nullptr && file->target->flavour == KOV_FLAVOUR_ELF; }

// The address of the output section a section goes to; a section read on its own has none and stays in place.
uint64_t output_vma(const kov_section* section) {
  return section->output_section != nullptr ? section->output_section->vma : 0;
}

}  // namespace

unsigned kov_get_reloc_size(const kov_howto* howto) { return field_size(howto, "kov_get_reloc_size"); }

kov_reloc_status kov_check_overflow_sized(kov_overflow_rule rule, unsigned bit_size, unsigned right_shift,
                                          unsigned address_bits, uint64_t value) {
  uint64_t field = low_mask(bit_size);
  uint64_t sign = ~field;
  uint64_t address = low_mask(address_bits) | (field << right_shift);
  uint64_t a = (value & address) >> right_shift;
  switch (rule) {
    case OVERFLOW_NONE:
      return RELOC_STATUS_OK;
    case OVERFLOW_UNSIGNED:
      return (a & sign) != 0 ? RELOC_STATUS_OVERFLOW : RELOC_STATUS_OK;
    case OVERFLOW_SIGNED:
      sign = ~(field >> 1);
      [[fallthrough]];
    case OVERFLOW_BITFIELD: {
      uint64_t s = a & sign;
      if (s != 0 && s != ((address >> right_shift) & sign)) return RELOC_STATUS_OVERFLOW;
      return RELOC_STATUS_OK;
    }
    default:
      kov_internal_abort(__FILE__, __LINE__, "kov_check_overflow");
  }
}

kov_reloc_status kov_check_overflow(kov_overflow_rule rule, unsigned bit_size, unsigned right_shift,
                                    unsigned address_bits, uint64_t value) {
  if (bit_size == 0) return RELOC_STATUS_OK;
  return kov_check_overflow_sized(rule, bit_size, right_shift, address_bits, value);
}

bool kov_reloc_offset_within_section(const kov_howto* howto, const kov_file* file, const kov_section* section,
                                     uint64_t octet_offset) {
  uint64_t limit = kov_reloc_section_limit(file, section);
  uint64_t size = kov_get_reloc_size(howto);
  return octet_offset <= limit && size <= limit - octet_offset;
}

uint64_t read_reloc(const kov_file* file, const uint8_t* location, const kov_howto* howto) {
  const kov_target_vector* t = file->target;
  switch (field_size(howto, "read_reloc")) {
    case 1: return *location;
    case 2: return t->load_data_u16(location);
    case 3: return t->data_order == KOV_BIG_ENDIAN ? kov_load_be24(location) : kov_load_le24(location);
    case 4: return t->load_data_u32(location);
    case 8: return t->load_data_u64(location);
    default: return 0;
  }
}

void write_reloc(const kov_file* file, uint64_t value, uint8_t* location, const kov_howto* howto) {
  const kov_target_vector* t = file->target;
  switch (field_size(howto, "write_reloc")) {
    case 1: *location = static_cast<uint8_t>(value); break;
    case 2: t->store_data_16(value, location); break;
    case 3:
      if (t->data_order == KOV_BIG_ENDIAN) kov_store_be24(value, location);
      else kov_store_le24(value, location);
      break;
    case 4: t->store_data_32(value, location); break;
    case 8: t->store_data_64(value, location); break;
    default: break;
  }
}

void kov_reloc_apply_field(const kov_file* file, uint8_t* location, const kov_howto* howto, uint64_t value) {
  uint64_t x = read_reloc(file, location, howto);
  if (howto->negate) value = 0 - value;
  x = (x & ~howto->destination_mask) | (((x & howto->source_mask) + value) & howto->destination_mask);
  write_reloc(file, x, location, howto);
}

kov_reloc_status _kov_relocate_contents(const kov_howto* howto, kov_file* file, uint64_t value, uint8_t* location) {
  uint64_t v = howto->negate ? 0 - value : value;
  uint64_t x = read_reloc(file, location, howto);
  kov_reloc_status status = RELOC_STATUS_OK;
  if (howto->overflow_rule != OVERFLOW_NONE) {
    uint64_t field = low_mask(howto->bit_size);
    uint64_t sign = ~field;
    uint64_t address = low_mask(kov_file_address_bits(file)) | (field << howto->right_shift);
    uint64_t a = (v & address) >> howto->right_shift;
    uint64_t b = (x & howto->source_mask & address) >> howto->bit_position;
    address >>= howto->right_shift;
    switch (howto->overflow_rule) {
      case OVERFLOW_UNSIGNED: {
        uint64_t sum = (a + b) & address;
        if (((a | b | sum) & sign) != 0) status = RELOC_STATUS_OVERFLOW;
        break;
      }
      case OVERFLOW_SIGNED:
        sign = ~(field >> 1);
        [[fallthrough]];
      case OVERFLOW_BITFIELD: {
        uint64_t s = a & sign;
        if (s != 0 && s != (address & sign)) status = RELOC_STATUS_OVERFLOW;
        uint64_t t = ((~howto->source_mask) >> 1 & howto->source_mask) >> howto->bit_position;
        b = (b ^ t) - t;
        uint64_t sum = a + b;
        if ((~(a ^ b) & (a ^ sum) & sign & address) != 0) status = RELOC_STATUS_OVERFLOW;
        break;
      }
      default:
        kov_internal_abort(__FILE__, __LINE__, "_kov_relocate_contents");
    }
  }
  v = (v >> howto->right_shift) << howto->bit_position;
  x = (x & ~howto->destination_mask) | (((x & howto->source_mask) + v) & howto->destination_mask);
  write_reloc(file, x, location, howto);
  return status;
}

kov_reloc_status kov_apply_howto_relocation(kov_file* file, kov_reloc_entry* entry, void* contents,
                                            kov_section* input_section, kov_file* output_file, char** message) {
  kov_symbol* symbol = *entry->symbol;
  const kov_howto* howto = entry->howto;
  bool undefined = kov_is_undefined_section(symbol->section);
  kov_reloc_status status = RELOC_STATUS_OK;
  if (undefined && (symbol->flags & KOV_SYM_WEAK) == 0 && output_file == nullptr) status = RELOC_STATUS_UNDEFINED;

  if (howto == nullptr) {
    if (undefined) return RELOC_STATUS_UNDEFINED;
    if (kov_is_absolute_section(symbol->section) && output_file != nullptr) {
      entry->address += input_section->output_offset;
      return RELOC_STATUS_OK;
    }
    return RELOC_STATUS_UNDEFINED;
  }
  if (howto->special_function != nullptr) {
    kov_reloc_status r =
        howto->special_function(file, entry, symbol, contents, input_section, output_file, message);
    if (r != RELOC_STATUS_CONTINUE) return r;
  }
  if (kov_is_absolute_section(symbol->section) && output_file != nullptr) {
    entry->address += input_section->output_offset;
    return RELOC_STATUS_OK;
  }

  uint64_t octets = entry->address * kov_octets_per_unit(file, input_section);
  if (!kov_reloc_offset_within_section(howto, file, input_section, octets)) return RELOC_STATUS_OUT_OF_RANGE;

  uint64_t r = kov_is_common_section(symbol->section) ? 0 : symbol->value;
  const kov_section* symbol_section = symbol->section;
  uint64_t base = 0;
  if (!((output_file != nullptr && !howto->partial_in_place) || symbol_section->output_section == nullptr))
    base = symbol_section->output_section->vma;
  base += symbol_section->output_offset;
  if (is_elf(file) && (symbol_section->flags & KOV_SEC_ELF_OCTETS) != 0) base *= kov_octets_per_unit(file, input_section);
  r += base + entry->addend;

  if (howto->pc_relative) {
    r -= output_vma(input_section) + input_section->output_offset;
    if (howto->pc_relative_offset) r -= entry->address;
  }

  if (output_file != nullptr) {
    entry->address += input_section->output_offset;
    if (!howto->partial_in_place) {
      entry->addend = r;
      return status;
    }
    const char* name = file->target->name;
    if (file->target->flavour == KOV_FLAVOUR_COFF && std::strcmp(name, "coff-Intel-little") != 0 &&
        std::strcmp(name, "coff-Intel-big") != 0) {
      r -= entry->addend;
      entry->addend = 0;
    } else {
      entry->addend = r;
    }
  }

  if (howto->overflow_rule != OVERFLOW_NONE && status == RELOC_STATUS_OK && howto->bit_size != 0)
    status = kov_check_overflow_sized(static_cast<kov_overflow_rule>(howto->overflow_rule), howto->bit_size,
                                      howto->right_shift, kov_file_address_bits(file), r);

  kov_reloc_apply_field(file, static_cast<uint8_t*>(contents) + octets, howto,
                        (r >> howto->right_shift) << howto->bit_position);
  return status;
}

kov_reloc_status kov_store_howto_relocation(kov_file* file, kov_reloc_entry* entry, void* contents_start,
                                            uint64_t start_offset, kov_section* input_section, char** message) {
  kov_symbol* symbol = *entry->symbol;
  const kov_howto* howto = entry->howto;
  if (howto == nullptr) return RELOC_STATUS_UNDEFINED;
  if (howto->special_function != nullptr) {
    kov_reloc_status r = howto->special_function(file, entry, symbol,
                                                 static_cast<uint8_t*>(contents_start) - start_offset, input_section,
                                                 file, message);
    if (r != RELOC_STATUS_CONTINUE) return r;
  }
  if (kov_is_absolute_section(symbol->section)) {
    entry->address += input_section->output_offset;
    return RELOC_STATUS_OK;
  }
  uint64_t octets = entry->address * kov_octets_per_unit(file, input_section);
  if (!kov_reloc_offset_within_section(howto, file, input_section, octets)) return RELOC_STATUS_OUT_OF_RANGE;
  uint64_t r = kov_is_common_section(symbol->section) ? 0 : symbol->value;
  const kov_section* symbol_section = symbol->section;
  uint64_t base = howto->partial_in_place && symbol_section->output_section != nullptr
                      ? symbol_section->output_section->vma
                      : 0;
  base += symbol_section->output_offset;
  r += base + entry->addend;
  if (howto->pc_relative) {
    r -= output_vma(input_section) + input_section->output_offset;
    if (howto->pc_relative_offset && howto->partial_in_place) r -= entry->address;
  }
  entry->address += input_section->output_offset;
  if (!howto->partial_in_place) {
    entry->addend = r;
    return RELOC_STATUS_OK;
  }
  const char* name = file->target->name;
  if (file->target->flavour == KOV_FLAVOUR_COFF && std::strcmp(name, "coff-Intel-little") != 0 &&
      std::strcmp(name, "coff-Intel-big") != 0) {
    r -= entry->addend;
    if (std::strcmp(name, "coff-z8k") != 0) entry->addend = 0;
  } else {
    entry->addend = r;
  }
  kov_reloc_status status = RELOC_STATUS_OK;
  if (howto->overflow_rule != OVERFLOW_NONE)
    status = kov_check_overflow(static_cast<kov_overflow_rule>(howto->overflow_rule), howto->bit_size,
                                howto->right_shift, kov_file_address_bits(file), r);
  kov_reloc_apply_field(file, static_cast<uint8_t*>(contents_start) + octets - start_offset, howto,
                        (r >> howto->right_shift) << howto->bit_position);
  return status;
}

kov_reloc_status kov_link_apply_relocation(const kov_howto* howto, kov_file* file, kov_section* input_section,
                                           uint8_t* contents, uint64_t address, uint64_t value, uint64_t addend) {
  uint64_t octets = address * kov_octets_per_unit(file, input_section);
  if (!kov_reloc_offset_within_section(howto, file, input_section, octets)) return RELOC_STATUS_OUT_OF_RANGE;
  uint64_t r = value + addend;
  if (howto->pc_relative) {
    r -= output_vma(input_section) + input_section->output_offset;
    if (howto->pc_relative_offset) r -= address;
  }
  return _kov_relocate_contents(howto, file, r, contents + octets);
}

kov_reloc_status kov_reloc_clear_field(const kov_howto* howto, kov_file* file, kov_section* input_section,
                                       uint8_t* contents, uint64_t octet_offset) {
  if (!kov_reloc_offset_within_section(howto, file, input_section, octet_offset)) return RELOC_STATUS_OUT_OF_RANGE;
  uint8_t* location = contents + octet_offset;
  uint64_t x = read_reloc(file, location, howto) & ~howto->destination_mask;
  // A range list must not end early: a cleared start address would read as its terminator.
  if (std::strcmp(input_section->name, ".debug_ranges") == 0 && (howto->destination_mask & 1) != 0) x |= 1;
  write_reloc(file, x, location, howto);
  return RELOC_STATUS_OK;
}

const kov_howto* kov_lookup_howto_by_code(kov_file* file, kov_reloc_code code) {
  return file->target->howto_for_code(file, code);
}

const kov_howto* kov_lookup_howto_by_name(kov_file* file, const char* name) {
  return file->target->howto_for_name(file, name);
}

bool kov_report_unrecognized_reloc_type(kov_file* file, kov_section* section, uint32_t type) {
  kov_report_error("%pB: unrecognized relocation type %#x in section `%pA'", file, type, section);
  kov_report_error("is this version of the linker - %s - out of date ?", KOV_VERSION_TEXT);
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Generic slot fillers of the link operations

bool kov_generic_relax_noop(kov_file*, kov_section*, kov_link_info* info, bool* again) {
  if (info != nullptr && info->output_kind == KOV_LINK_OUTPUT_RELOCATABLE && info->callbacks != nullptr &&
      info->callbacks->report_message != nullptr)
    info->callbacks->report_message("%P%F: --relax and -r may not be used together\n");
  *again = false;
  return true;
}

bool kov_generic_section_flag_filter(kov_link_info*, const kov_flag_request* request, kov_section*) {
  if (request == nullptr) return true;
  kov_report_error("INPUT_SECTION_FLAGS are not supported");
  return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Section contents with their relocations applied

uint8_t* kov_generic_read_relocated_section(kov_file* output_file, kov_link_info* info, kov_link_order_entry* link_order,
                                            uint8_t* buffer, bool relocatable, kov_symbol** symbols) {
  kov_section* input_section = link_order->u.indirect.section;
  kov_file* input = input_section->owner;
  int64_t bound = kov_section_reloc_bound(input, input_section);
  if (bound < 0) return nullptr;
  uint8_t* contents = buffer;
  if (!kov_get_full_section_contents(input, input_section, &contents) || contents == nullptr) return nullptr;
  bool allocated = buffer == nullptr;
  auto fail = [&]() -> uint8_t* {
    if (allocated) std::free(contents);
    return nullptr;
  };
  if (bound == 0) return contents;
  std::vector<kov_reloc_entry*> relocs(static_cast<size_t>(bound) / sizeof(kov_reloc_entry*) + 1);
  int64_t count = kov_read_section_relocs(input, input_section, relocs.data(), symbols);
  if (count < 0) return fail();
  const kov_link_callbacks* cb = info->callbacks;
  for (int64_t i = 0; i < count; ++i) {
    kov_reloc_entry* entry = relocs[static_cast<size_t>(i)];
    if (entry->symbol == nullptr || *entry->symbol == nullptr) {
      if (cb->report_message != nullptr)
        cb->report_message("%X%P: %pB(%pA): error: relocation for offset %V has no value\n", input, input_section,
                           entry->address);
      return fail();
    }
    kov_symbol* symbol = *entry->symbol;
    kov_section* symbol_section = symbol->section;
    bool discarded = kov_is_discarded_section(symbol_section);
    bool standalone_debug = kov_is_undefined_section(symbol_section) &&
                            (input_section->flags & KOV_SEC_DEBUGGING) != 0 && info->input_files == output_file;
    kov_reloc_status status;
    char* message = nullptr;
    if (discarded || standalone_debug) {
      if (entry->howto != nullptr)
        kov_reloc_clear_field(entry->howto, input, input_section, contents,
                              entry->address * kov_octets_per_unit(input, input_section));
      entry->symbol = kov_absolute_section.symbol_ptr;
      entry->addend = 0;
      entry->howto = &kov_empty_howto;
      status = RELOC_STATUS_OK;
    } else {
      status = kov_apply_howto_relocation(input, entry, contents, input_section, relocatable ? output_file : nullptr,
                                          &message);
    }
    if (relocatable) {
      kov_section* out = input_section->output_section;
      auto** list = static_cast<kov_reloc_entry**>(out->output_relocs);
      if (list != nullptr) list[out->reloc_count++] = entry;
    }
    switch (status) {
      case RELOC_STATUS_OK:
        break;
      case RELOC_STATUS_OVERFLOW:
        if (cb->on_reloc_overflow != nullptr)
          cb->on_reloc_overflow(info, nullptr, symbol->name, entry->howto->name, entry->addend, input, input_section,
                                entry->address);
        break;
      case RELOC_STATUS_UNDEFINED:
        if (cb->on_undefined_symbol != nullptr)
          cb->on_undefined_symbol(info, symbol->name, input, input_section, entry->address, true);
        break;
      case RELOC_STATUS_DANGEROUS:
        if (message == nullptr) kov_assertion_failed(__FILE__, __LINE__);
        if (cb->on_reloc_dangerous != nullptr)
          cb->on_reloc_dangerous(info, message, input, input_section, entry->address);
        break;
      case RELOC_STATUS_OUT_OF_RANGE:
        if (cb->report_message != nullptr)
          cb->report_message("%X%P: %pB(%pA): relocation \"%pR\" goes out of range\n", input, input_section, entry);
        return fail();
      case RELOC_STATUS_NOT_SUPPORTED:
        if (cb->report_message != nullptr)
          cb->report_message("%X%P: %pB(%pA): relocation \"%pR\" is not supported\n", input, input_section, entry);
        return fail();
      default:
        if (cb->report_message != nullptr)
          cb->report_message("%X%P: %pB(%pA): relocation \"%pR\" returns an unrecognized value %x\n", input,
                             input_section, entry, status);
        break;
    }
  }
  return contents;
}
