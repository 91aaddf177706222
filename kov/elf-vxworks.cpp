// VxWorks at link time: the loader's GOTT symbols, the relocation section of the unloaded PLT, section-relative
// output relocations against shared definitions and the dynamic tags of thread-local data.
#include "kov/elflink.h"

#include <cstring>

namespace {

constexpr uint64_t DT_VX_WRS_TLS_DATA_START = 0x60000010;
constexpr uint64_t DT_VX_WRS_TLS_DATA_SIZE = 0x60000011;
constexpr uint64_t DT_VX_WRS_TLS_VARS_START = 0x60000012;
constexpr uint64_t DT_VX_WRS_TLS_VARS_SIZE = 0x60000013;
constexpr uint64_t DT_VX_WRS_TLS_DATA_ALIGN = 0x60000015;

constexpr kov_section_flags UNLOADED_PLT_FLAGS =
    KOV_SEC_HAS_CONTENTS | KOV_SEC_IN_MEMORY | KOV_SEC_READONLY | KOV_SEC_LINKER_CREATED;

uint8_t with_binding(uint8_t info, uint8_t binding) { return static_cast<uint8_t>((binding << 4) | (info & 0xf)); }

}  // namespace

bool elf_vxworks_is_gott_symbol(const kov_target_vector* target, const char* name) {
  char leading = target != nullptr ? target->leading_char : 0;
  if (leading != 0) {
    if (name[0] != leading) return false;
    ++name;
  }
  return std::strcmp(name, "__GOTT_BASE__") == 0 || std::strcmp(name, "__GOTT_INDEX__") == 0;
}

bool elf_vxworks_weaken_gott_symbols(kov_file* file, kov_link_info* info, elf_symbol_record* symbol,
                                     const char** name, kov_symbol_flags* flags, kov_section**, uint64_t*) {
  // The loader defines these for shared code: a shared object or a position-independent output only refers to them.
  if ((elf_output_is_pic(info) || elf_is_shared_library(file)) && elf_vxworks_is_gott_symbol(file->target, *name)) {
    symbol->st_info = with_binding(symbol->st_info, elf::STB_WEAK);
    *flags |= KOV_SYM_WEAK;
  }
  return true;
}

bool elf_vxworks_make_dynamic_sections(kov_file* dynamic_object, kov_link_info* info,
                                       kov_section** unloaded_plt_relocs) {
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr) return false;
  const elf_backend_hooks* bed = elf_hooks(dynamic_object);
  if (!elf_output_is_pic(info)) {
    const char* name =
        (bed->option_bits & elf_option::RELA_BY_DEFAULT) != 0 ? ".rela.plt.unloaded" : ".rel.plt.unloaded";
    kov_section* s = kov_add_section_anyhow_flags(dynamic_object, name, UNLOADED_PLT_FLAGS);
    if (s == nullptr) return false;
    s->alignment_power = bed->size_ops->log2_file_align;
    *unloaded_plt_relocs = s;
  }
  if (elf_link_entry* got = table->got_symbol; got != nullptr) {
    got->symbol_index = ELF_SYMBOL_INDEX_NEEDED_BY_RELOC;
    got->other = static_cast<uint8_t>(got->other & ~3u);
    got->forced_local = 0;
    if (!elf_link_make_symbol_dynamic(info, got)) return false;
  }
  if (elf_link_entry* plt = table->plt_symbol; plt != nullptr) {
    plt->symbol_index = ELF_SYMBOL_INDEX_NEEDED_BY_RELOC;
    plt->type = elf::STT_FUNC;
  }
  return true;
}

int elf_vxworks_output_symbol(kov_link_info*, const char* name, elf_symbol_record* symbol, kov_section*,
                              elf_link_entry* entry) {
  if (entry != nullptr && name != nullptr && entry->base.state == LINK_SYM_UNDEFINED_WEAK &&
      entry->base.u.undefined.file != nullptr &&
      elf_vxworks_is_gott_symbol(entry->base.u.undefined.file->target, name))
    symbol->st_info = with_binding(symbol->st_info, elf::STB_GLOBAL);
  return 1;
}

bool elf_vxworks_write_output_relocs(kov_file* output, kov_section* input_section, elf_section_header* header,
                                     elf_reloc_record* relocs, elf_link_entry** entries) {
  if ((output->flags & (KOV_FILE_DYNAMIC | KOV_FILE_EXEC_P)) != 0 && entries != nullptr) {
    const uint64_t per = elf_size(output)->relocs_per_external_reloc;
    const uint64_t count = header->sh_entsize != 0 ? header->sh_size / header->sh_entsize : 0;
    for (uint64_t i = 0; i < count; ++i) {
      elf_link_entry* e = entries[i];
      if (e == nullptr || !e->defined_by_shared || e->defined_by_object || !elf_entry_is_defined(e)) continue;
      kov_section* s = e->base.u.defined.section;
      if (s == nullptr || s->output_section == nullptr) continue;
      // The loader relocates against the output section that holds the copy, not against the shared symbol.
      for (uint64_t k = 0; k < per; ++k) {
        elf_reloc_record& r = relocs[i * per + k];
        r.r_info = (uint64_t{static_cast<uint32_t>(s->output_section->target_index)} << 8) | (r.r_info & 0xff);
        r.r_addend += static_cast<int64_t>(e->base.u.defined.value + s->output_offset);
      }
      entries[i] = nullptr;
    }
  }
  return elf_link_copy_input_relocs(output, input_section, header, relocs, entries);
}

bool elf_vxworks_after_write(kov_file* file) {
  kov_section* s = kov_find_section_by_name(file, ".rel.plt.unloaded");
  if (s == nullptr) s = kov_find_section_by_name(file, ".rela.plt.unloaded");
  if (s != nullptr && elf_section_data(s) != nullptr) {
    elf_section_header& h = elf_section_data(s)->header;
    h.sh_link = elf_data(file)->symtab_index;
    if (kov_section* plt = kov_find_section_by_name(file, ".plt"); plt != nullptr && elf_section_data(plt) != nullptr)
      h.sh_info = static_cast<uint32_t>(elf_section_data(plt)->index);
  }
  return elf_after_write_checks(file);
}

bool elf_vxworks_add_dynamic_tags(kov_file* output, kov_link_info* info) {
  auto add = [&](uint64_t tag) { return elf_link_append_dynamic_entry(info, tag, 0); };
  if (kov_find_section_by_name(output, ".tls_data") != nullptr &&
      (!add(DT_VX_WRS_TLS_DATA_START) || !add(DT_VX_WRS_TLS_DATA_SIZE) || !add(DT_VX_WRS_TLS_DATA_ALIGN)))
    return false;
  if (kov_find_section_by_name(output, ".tls_vars") != nullptr &&
      (!add(DT_VX_WRS_TLS_VARS_START) || !add(DT_VX_WRS_TLS_VARS_SIZE)))
    return false;
  return true;
}

bool elf_add_dynamic_tags_vxworks(kov_file* output, kov_link_info* info, bool relocations_needed) {
  if (!elf_link_add_standard_dynamic_tags(output, info, relocations_needed)) return false;
  elf_link_table* table = elf_link_table_of(info);
  if (table != nullptr && table->dynamic_sections_made && table->target_os == ELF_OS_VXWORKS)
    return elf_vxworks_add_dynamic_tags(output, info);
  return true;
}

bool elf_vxworks_fill_dynamic_tag(kov_file* output, elf_dyn_record* entry) {
  const char* name;
  switch (entry->d_tag) {
    case DT_VX_WRS_TLS_DATA_START:
    case DT_VX_WRS_TLS_DATA_SIZE:
    case DT_VX_WRS_TLS_DATA_ALIGN: name = ".tls_data"; break;
    case DT_VX_WRS_TLS_VARS_START:
    case DT_VX_WRS_TLS_VARS_SIZE: name = ".tls_vars"; break;
    default: return false;
  }
  kov_section* s = kov_find_section_by_name(output, name);
  if (s == nullptr) {
    entry->d_val = 0;
    return true;
  }
  switch (entry->d_tag) {
    case DT_VX_WRS_TLS_DATA_START:
    case DT_VX_WRS_TLS_VARS_START: entry->d_val = s->vma; break;
    case DT_VX_WRS_TLS_DATA_ALIGN: entry->d_val = uint64_t{1} << (s->alignment_power & 63); break;
    default: entry->d_val = s->size; break;
  }
  return true;
}
