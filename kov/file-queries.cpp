// File-level queries that dispatch to the file's target: core files, relocations, flags, addresses and their printing.
#include "kov/kov.h"
#include "kov/kov-link.h"
#include "kov/elf-write.h"

#include "support/paths.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* kov_core_command(kov_file* file) {
  if (file->format != KOV_FORMAT_CORE) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return nullptr;
  }
  return file->target->core_command(file);
}

int kov_core_signal(kov_file* file) {
  if (file->format != KOV_FORMAT_CORE) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return 0;
  }
  return file->target->core_signal(file);
}

int kov_core_process_id(kov_file* file) {
  if (file->format != KOV_FORMAT_CORE) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return 0;
  }
  return file->target->core_process_id(file);
}

bool kov_core_matches_program(kov_file* core, kov_file* program) {
  if (core->format != KOV_FORMAT_CORE || program->format != KOV_FORMAT_OBJECT) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return false;
  }
  return core->target->core_matches_program(core, program);
}

bool kov_generic_core_matches_program(kov_file* core, kov_file* program) {
  if (core == nullptr || program == nullptr) return true;
  if (core->format != KOV_FORMAT_CORE) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return true;
  }
  const char* command = kov_core_command(core);
  if (command == nullptr || program->name == nullptr) return true;
  const char* a = std::strrchr(command, '/');
  const char* b = std::strrchr(program->name, '/');
  return file_name_compare(a != nullptr ? a + 1 : command, b != nullptr ? b + 1 : program->name) == 0;
}

int64_t kov_section_reloc_bound(kov_file* file, kov_section* section) {
  if (file->format != KOV_FORMAT_OBJECT) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return -1;
  }
  return file->target->reloc_table_bound(file, section);
}

int64_t kov_read_section_relocs(kov_file* file, kov_section* section, kov_reloc_entry** relocs, kov_symbol** symbols) {
  if (file->format != KOV_FORMAT_OBJECT) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return -1;
  }
  return file->target->read_relocs(file, section, relocs, symbols);
}

bool kov_store_file_flags(kov_file* file, kov_file_flags flags) {
  if (file->format != KOV_FORMAT_OBJECT) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return false;
  }
  if ((file->direction & KOV_DIR_READ) != 0) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  file->flags = flags;
  if ((flags & ~file->target->object_flags) != 0) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  return true;
}

bool kov_store_start_address(kov_file* file, uint64_t address) {
  file->start_address = address;
  return true;
}

namespace {

bool is_elf(const kov_file* file) { return file->target != nullptr && file->target->flavour == KOV_FLAVOUR_ELF; }

bool narrow_addresses(kov_file* file) {
  if (is_elf(file)) return kov_arch_word_size(file) == 32;
  return kov_file_address_bits(file) <= 32;
}

}  // namespace

unsigned kov_arch_word_size(kov_file* file) {
  if (is_elf(file) && kov_elf_hooks != nullptr) return kov_elf_hooks->class_bits(file);
  return kov_file_address_bits(file) > 32 ? 64 : 32;
}

int kov_sign_extends_addresses(kov_file* file) {
  if (is_elf(file) && kov_elf_hooks != nullptr) return kov_elf_hooks->sign_extends_addresses(file);
  const char* name = file->target->name;
  constexpr const char* sign_extending[] = {"pe-i386",     "pei-i386",    "pe-x86-64",      "pei-x86-64",
                                            "pe-arm-wince-little", "pei-arm-wince-little", "aixcoff-rs6000",
                                            "aix5coff64-rs6000"};
  if (std::strncmp(name, "coff-go32", 9) == 0 || std::strncmp(name, "mach-o", 6) == 0) return 1;
  for (const char* n : sign_extending)
    if (std::strcmp(name, n) == 0) return 1;
  kov_set_error(KOV_ERR_WRONG_FORMAT);
  return -1;
}

void kov_format_address(kov_file* file, char* buffer, uint64_t value) {
  if (narrow_addresses(file))
    std::sprintf(buffer, "%08" PRIx32, static_cast<uint32_t>(value));
  else
    std::sprintf(buffer, "%016" PRIx64, value);
}

void kov_print_address(kov_file* file, std::FILE* stream, uint64_t value) {
  char text[24];
  kov_format_address(file, text, value);
  std::fputs(text, stream);
}

uint64_t kov_parse_address(const char* text, char** end, int base) { return std::strtoull(text, end, base); }

uint8_t* kov_get_relocated_contents(kov_file* output, kov_link_info* info, kov_link_order_entry* link_order,
                                    uint8_t* buffer, bool relocatable, kov_symbol** symbols) {
  const kov_target_vector* target = output->target;
  if (link_order->kind == LINK_ORDER_INPUT_SECTION && link_order->u.indirect.section != nullptr &&
      link_order->u.indirect.section->owner != nullptr)
    target = link_order->u.indirect.section->owner->target;
  return target->relocated_section_contents(output, info, link_order, buffer, relocatable, symbols);
}

// ---------------------------------------------------------------------------------------------------------------
// Small-data values and ELF target queries

namespace {

// The ELF private data of an object file, when the file has it.
elf_file_data* elf_object_data(kov_file* file) {
  if (file == nullptr || file->format != KOV_FORMAT_OBJECT || !is_elf(file)) return nullptr;
  return elf_data(file);
}

const elf_backend_hooks* elf_target_hooks(const char* target_name) {
  const kov_target_vector* v = kov_resolve_target(target_name, nullptr);
  if (v == nullptr || v->flavour != KOV_FLAVOUR_ELF || v->backend_data == nullptr) return nullptr;
  return static_cast<const elf_backend_hooks*>(v->backend_data);
}

}  // namespace

uint32_t kov_gp_section_size(kov_file* file) {
  elf_file_data* data = elf_object_data(file);
  return data != nullptr ? data->gp_size : 0;
}

void kov_store_gp_section_size(kov_file* file, uint32_t size) {
  if (elf_file_data* data = elf_object_data(file); data != nullptr) data->gp_size = size;
}

uint64_t kov_gp_value(kov_file* file) {
  elf_file_data* data = elf_object_data(file);
  return data != nullptr ? data->gp_value : 0;
}

void _kov_set_gp_value(kov_file* file, uint64_t value) {
  if (file == nullptr) kov_internal_abort(__FILE__, __LINE__, "_kov_set_gp_value");
  if (elf_file_data* data = elf_object_data(file); data != nullptr) data->gp_value = value;
}

uint64_t kov_target_max_page_size(const char* target_name) {
  const elf_backend_hooks* hooks = elf_target_hooks(target_name);
  return hooks != nullptr ? hooks->max_page_size : 0;
}

uint64_t kov_target_common_page_size(const char* target_name, bool relro) {
  const elf_backend_hooks* hooks = elf_target_hooks(target_name);
  if (hooks == nullptr) return 0;
  return relro ? hooks->relro_page_size : hooks->common_page_size;
}

bool kov_use_alternative_machine_code(kov_file* file, int which) {
  if (!is_elf(file) || file->format_data == nullptr || file->target->backend_data == nullptr) return false;
  const elf_backend_hooks* hooks = elf_hooks(file);
  int32_t code;
  switch (which) {
    case 0: code = hooks->machine_number; break;
    case 1: code = hooks->alt_machine_code_1; break;
    case 2: code = hooks->alt_machine_code_2; break;
    default: return false;
  }
  if (which != 0 && code == 0) return false;
  elf_data(file)->header.e_machine = static_cast<uint16_t>(code);
  return true;
}

bool kov_record_segment(kov_file* file, uint32_t type, bool flags_valid, uint32_t flags, bool address_valid,
                        uint64_t address, bool includes_file_header, bool includes_program_headers,
                        uint32_t section_count, kov_section** sections) {
  if (!is_elf(file) || file->format_data == nullptr || elf_data(file)->output == nullptr) return true;
  elf_segment_plan* m = elf_new_segment_plan(file, section_count);
  if (m == nullptr) return false;
  m->p_type = type;
  m->p_flags = flags;
  unsigned opb = elf_octets_per_byte(file);
  m->p_paddr = address * (opb == 0 ? 1 : opb);
  m->flags_valid = flags_valid;
  m->paddr_valid = address_valid;
  m->includes_file_header = includes_file_header;
  m->includes_program_headers = includes_program_headers;
  m->section_count = section_count;
  for (uint32_t i = 0; i < section_count; i++) m->sections[i] = sections[i];
  elf_segment_plan** tail = &elf_data(file)->output->segment_map;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = m;
  return true;
}

kov_link_info* kov_file_link_info(kov_file* file) {
  if (!is_elf(file) || file->format_data == nullptr || elf_data(file)->output == nullptr) return nullptr;
  return elf_data(file)->output->link_info;
}
