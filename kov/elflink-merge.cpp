// Link-time services of the ELF vectors: merging mergeable input sections, selecting input sections by their ELF
// flags, and what relocations against a discarded section's symbols do by default.
#include "kov/elflink.h"
#include "kov/merge.h"

#include <cstring>

namespace {

struct section_flag_name_row {
  const char* name;
  uint32_t value;
};

constexpr section_flag_name_row elf_section_flag_names[] = {
    {"SHF_WRITE", 0x1},         {"SHF_ALLOC", 0x2},       {"SHF_EXECINSTR", 0x4},
    {"SHF_MERGE", 0x10},        {"SHF_STRINGS", 0x20},    {"SHF_INFO_LINK", 0x40},
    {"SHF_LINK_ORDER", 0x80},   {"SHF_OS_NONCONFORMING", 0x100}, {"SHF_GROUP", 0x200},
    {"SHF_TLS", 0x400},         {"SHF_MASKOS", 0x0ff00000}, {"SHF_EXCLUDE", 0x80000000},
};

uint32_t flag_value(const elf_backend_hooks* bed, const char* name) {
  if (bed != nullptr && bed->section_flag_by_name != nullptr) {
    uint32_t v = bed->section_flag_by_name(name);
    if (v != 0) return v;
  }
  for (const section_flag_name_row& row : elf_section_flag_names)
    if (std::strcmp(row.name, name) == 0) return row.value;
  return 0;
}

}  // namespace

bool elf_link_merge_mergeable_sections(kov_file* output, kov_link_info* info) {
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr) return false;
  const unsigned output_class = elf_size(output)->elf_class;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (elf_is_shared_library(f) || !elf_is_elf_file(f) || elf_data(f) == nullptr ||
        elf_size(f)->elf_class != output_class)
      continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      if ((s->flags & KOV_SEC_MERGE) == 0 || s->output_section == nullptr || kov_is_absolute_section(s->output_section))
        continue;
      auto** member = reinterpret_cast<kov_merge_member**>(&elf_section_data(s)->info);
      if (!_kov_add_merge_section(f, &table->merge_info, s, member)) return false;
      if (*member != nullptr) s->info_type = KOV_SEC_INFO_MERGE;
    }
  }
  if (table->merge_info != nullptr && !kov_run_section_merge(output, info, table->merge_info, elf_merge_remove_hook))
    return false;
  return true;
}

void elf_merge_remove_hook(kov_file*, kov_section* section) {
  if (section->info_type != KOV_SEC_INFO_MERGE) kov_assertion_failed(__FILE__, __LINE__);
  section->info_type = KOV_SEC_INFO_NONE;
}

bool elf_lookup_input_section_flags(kov_link_info* info, const kov_flag_request* request, kov_section* section) {
  // The ELF vectors' requests are ELF flag filters.
  auto* filter = const_cast<elf_section_flag_filter*>(reinterpret_cast<const elf_section_flag_filter*>(request));
  if (filter == nullptr) return true;
  if (!filter->resolved) {
    const elf_backend_hooks* bed = info != nullptr && info->output_file != nullptr ? elf_hooks(info->output_file) : nullptr;
    uint32_t required = 0, forbidden = 0;
    for (elf_section_flag_name* n = filter->names; n != nullptr; n = n->next) {
      uint32_t v = flag_value(bed, n->name);
      n->valid = v != 0;
      if (!n->valid) {
        if (info != nullptr && info->callbacks != nullptr && info->callbacks->report_message != nullptr)
          info->callbacks->report_message("unrecognized INPUT_SECTION_FLAG %s\n", n->name);
        return false;
      }
      (n->forbidden ? forbidden : required) |= v;
    }
    filter->required |= required;
    filter->forbidden |= forbidden;
    filter->resolved = true;
  }
  uint64_t flags = elf_section_data(section)->header.sh_flags;
  return (flags & filter->required) == filter->required && (flags & filter->forbidden) == 0;
}

unsigned elf_discarded_reloc_action_default(kov_section* section) {
  if ((section->flags & KOV_SEC_DEBUGGING) != 0) return ELF_DISCARDED_PRETEND;
  // Their editors deal with references to discarded code.
  if (std::strcmp(section->name, ".eh_frame") == 0 || std::strcmp(section->name, ".tzk_except_table") == 0) return 0;
  return ELF_DISCARDED_COMPLAIN | ELF_DISCARDED_PRETEND;
}
