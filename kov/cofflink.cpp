// The COFF linker: the generic routine that relocates one input section of a final link, and the PE families' hook
// in front of it.
#include "kov/coff.h"
#include "kov/kov-link.h"

#include <cstring>

namespace {

// The address a defined entry stands for in the output.
uint64_t defined_address(const kov_link_symbol_entry& entry) {
  kov_section* s = entry.u.defined.section;
  return coff_output_section_of(s)->vma + s->output_offset + entry.u.defined.value;
}

bool is_defined(const kov_link_symbol_entry* entry) {
  return entry->state == LINK_SYM_DEFINED || entry->state == LINK_SYM_DEFINED_WEAK;
}

// A PE weak external names its default in its aux entry: the default's address when it is defined, else 0.
uint64_t weak_external_value(const coff_link_entry* entry) {
  if (entry->storage_class != C_NT_WEAK || entry->aux_count != 1 || entry->aux_file == nullptr ||
      entry->aux_entries == nullptr || !coff_is_coff_file(entry->aux_file) || entry->aux_file->format_data == nullptr)
    return 0;
  const coff_file_data* data = coff_data(entry->aux_file);
  uint32_t index = entry->aux_entries[0].symbol.tag_index;
  if (data->link_entries == nullptr || index >= data->raw_symbol_count) return 0;
  const auto* fallback = static_cast<coff_link_entry*>(data->link_entries[index]);
  if (fallback == nullptr || !is_defined(&fallback->root)) return 0;
  return defined_address(fallback->root);
}

// An undefined PE weak external reached through a 32-bit PC-relative field of a call overflows by design: it is
// left at 0.
bool is_unresolved_weak_call(kov_file* output, kov_file* input, uint64_t value, int64_t addend,
                             coff_internal_symbol* symbol) {
  if (value != 0 || addend != -4 || symbol == nullptr || symbol->storage_class != C_NT_WEAK) return false;
  coff_backend_hooks* r = coff_hooks(output);
  if (r->classify_symbol == nullptr) return false;
  coff_internal_symbol copy = *symbol;
  kov_error_handler_fn previous = kov_replace_error_handler(coff_silent_error_handler);
  coff_symbol_kind kind = r->classify_symbol(input, &copy);
  kov_replace_error_handler(previous);
  return kind == COFF_KIND_UNDEFINED;
}

// The place of a relocation that the image needs a base relocation for, written to the link's base-relocation
// file.
bool record_base_relocation(kov_file* output, kov_link_info* info, kov_section* section, const kov_howto* howto,
                            const coff_internal_reloc* reloc) {
  if (info->base_reloc_file == nullptr || !coff_is_coff_file(output) || output->format_data == nullptr ||
      coff_data(output)->is_pe == 0)
    return true;
  pe_file_data* pe = pe_data(output);
  if (pe->base_reloc_test == nullptr || !pe->base_reloc_test(howto)) return true;
  uint64_t place = coff_output_section_of(section)->vma + section->output_offset + reloc->address - section->vma -
                   pe->pe_header.image_base;
  if (std::fwrite(&place, sizeof place, 1, info->base_reloc_file) != 1) {
    kov_set_error(KOV_ERR_SYSTEM_CALL);
    return false;
  }
  return true;
}

}  // namespace

bool _kov_coff_generic_relocate_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                                        uint8_t* contents, coff_internal_reloc* relocs,
                                        coff_internal_symbol* symbols, kov_section** sections) {
  coff_file_data* data = coff_data(input);
  auto** entries = reinterpret_cast<coff_link_entry**>(data->link_entries);
  bool relocatable = info->output_kind == KOV_LINK_OUTPUT_RELOCATABLE;
  bool input_is_pe = data->is_pe != 0;
  for (uint32_t i = 0; i < section->reloc_count; ++i) {
    coff_internal_reloc* reloc = &relocs[i];
    int64_t index = reloc->symbol_index;
    coff_link_entry* entry = nullptr;
    coff_internal_symbol* symbol = nullptr;
    int64_t addend = 0;
    if (index != -1) {
      if (index < -1 || index >= static_cast<int64_t>(data->raw_symbol_count)) {
        kov_report_error("%pB: illegal symbol index %ld in relocs", input, static_cast<long>(index));
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      entry = entries != nullptr ? entries[index] : nullptr;
      symbol = &symbols[index];
      // COFF keeps the addend in the contents, biased by a defined symbol's value.
      if (symbol->section_number != 0) addend = -static_cast<int64_t>(symbol->value);
    }

    const kov_howto* howto = coff_hooks(input)->howto_for_type(input, section, reloc, entry ? &entry->root : nullptr,
                                                               symbol, &addend);
    if (howto == nullptr) return false;
    if (howto->pc_relative && howto->pc_relative_offset) {
      if (relocatable) continue;
      if (symbol != nullptr && symbol->section_number != 0) addend += static_cast<int64_t>(symbol->value);
    }

    uint64_t value = 0;
    kov_section* target = nullptr;
    if (entry == nullptr) {
      if (symbol != nullptr) {
        target = sections[index];
        if (target == nullptr || kov_is_absolute_section(target)) continue;
        value = coff_output_section_of(target)->vma + target->output_offset + symbol->value;
        if (!input_is_pe) value -= target->vma;
      }
    } else if (is_defined(&entry->root)) {
      value = defined_address(entry->root);
      if (!kov_is_absolute_section(entry->root.u.defined.section)) target = entry->root.u.defined.section;
    } else if (entry->root.state == LINK_SYM_UNDEFINED_WEAK) {
      value = weak_external_value(entry);
    } else if (!relocatable) {
      if (info->callbacks != nullptr && info->callbacks->on_undefined_symbol != nullptr)
        info->callbacks->on_undefined_symbol(info, entry->root.root.key, input, section,
                                             reloc->address - section->vma, true);
      value = coff_output_section_of(section)->vma;
    }

    // A relocation against a section the link dropped leaves its field cleared.
    if (target != nullptr && kov_is_discarded_section(target)) {
      kov_reloc_clear_field(howto, input, section, contents, reloc->address - section->vma);
      continue;
    }
    if (index != -1 && !record_base_relocation(output, info, section, howto, reloc)) return false;

    kov_reloc_status status = kov_link_apply_relocation(howto, input, section, contents,
                                                        reloc->address - section->vma, value,
                                                        static_cast<uint64_t>(addend));
    switch (status) {
      case RELOC_STATUS_OK: break;
      case RELOC_STATUS_OUT_OF_RANGE:
        kov_report_error("%pB: bad reloc address %#llx in section `%pA'", input,
                         static_cast<unsigned long long>(reloc->address), section);
        return false;
      case RELOC_STATUS_OVERFLOW: {
        if (is_unresolved_weak_call(output, input, value, addend, symbol)) break;
        const char* name = "*ABS*";
        char buffer[9];
        if (entry != nullptr) {
          name = nullptr;
        } else if (symbol != nullptr) {
          name = coff_symbol_name_of(input, symbol, buffer);
          if (name == nullptr) return false;
        }
        if (info->callbacks != nullptr && info->callbacks->on_reloc_overflow != nullptr)
          info->callbacks->on_reloc_overflow(info, entry != nullptr ? &entry->root : nullptr, name, howto->name, 0,
                                             input, section, reloc->address - section->vma);
        break;
      }
      default: kov_internal_abort("cofflink", __LINE__, "_kov_coff_generic_relocate_section");
    }
  }
  return true;
}

bool coff_pe_relocate_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                              uint8_t* contents, coff_internal_reloc* relocs, coff_internal_symbol* symbols,
                              kov_section** sections) {
  // A relocatable link keeps the relocations for the final one.
  if (info->output_kind == KOV_LINK_OUTPUT_RELOCATABLE) return true;
  return _kov_coff_generic_relocate_section(output, info, input, section, contents, relocs, symbols, sections);
}
