// ARM interworking glue and BX veneers: the link parameters a driver hands the back end, the glue sections of the
// glue owner, the scan before allocation that records which glue the inputs need, and the glue's code, written
// when the relocations first use it.
#include "kov/elf-backend.h"
#include "kov/elf32-arm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* SOURCE = "elf32-arm-glue";
using namespace arm_reloc;

void assertion(int line) { kov_assertion_failed(SOURCE, line); }
uint32_t reloc_type(uint64_t r_info) { return static_cast<uint32_t>(r_info & 0xff); }
uint64_t reloc_symbol(uint64_t r_info) { return r_info >> 8; }
uint64_t output_address(const kov_section* s) {
  return s->output_section != nullptr ? s->output_section->vma + s->output_offset : 0;
}

constexpr const char* ARM2THUMB_GLUE = ".glue_7";
constexpr const char* THUMB2ARM_GLUE = ".glue_7t";
constexpr const char* VFP11_VENEERS = ".vfp11_veneer";
constexpr const char* STM32L4XX_VENEERS = ".text.stm32l4xx_veneer";
constexpr const char* BX_VENEERS = ".v4_bx";

// An ARM-to-Thumb glue entry: 16 bytes of position-independent code, 8 with BLX (LDR pc), 12 without (BX ip).
uint64_t arm_to_thumb_glue_size(const elf32_arm_link_table* table, const kov_link_info* info) {
  if (elf_output_is_pic(info) || table->root.relocatable_executable || table->pic_stubs != 0) return 16;
  return table->blx_allowed != 0 ? 8 : 12;
}

kov_section* glue_section(const elf32_arm_link_table* table, const char* name) {
  return table->glue_owner != nullptr ? kov_find_linker_made_section(table->glue_owner, name) : nullptr;
}

// Whether code of the file was built to be entered from the other state (EABI 4 and later always is).
bool interworks(const kov_file* f) {
  if (f == nullptr || !elf_is_elf_file(f) || elf_data(f) == nullptr || (f->flags & KOV_FILE_LINKER_CREATED) != 0)
    return true;
  const uint32_t flags = elf_data(f)->header.e_flags;
  return (flags >> 24) >= 4 || (flags & arm_flags::INTERWORK) != 0;
}

std::string glue_name_of(const char* symbol, const char* suffix) {
  return std::string("__") + (symbol != nullptr ? symbol : "") + suffix;
}

// A text from the output's pool, for an error message that outlives this call.
const char* pooled_text(kov_file* output, const std::string& text) {
  auto* kept = static_cast<char*>(kov_pool_alloc(output, text.size() + 1));
  if (kept == nullptr) return "unable to find glue";
  std::memcpy(kept, text.c_str(), text.size() + 1);
  return kept;
}

}  // namespace

void arm_apply_link_params(kov_file* output, kov_link_info* info, const arm_link_params* params) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return;
  table->target1_relative = params->target1_relative;
  if (table->fdpic != 0) {
    table->target2_reloc_type = GOT32;
  } else if (const char* kind = params->target2_kind != nullptr ? params->target2_kind : ""; std::strcmp(kind, "rel") == 0) {
    table->target2_reloc_type = REL32;
  } else if (std::strcmp(kind, "abs") == 0) {
    table->target2_reloc_type = ABS32;
  } else if (std::strcmp(kind, "got-rel") == 0) {
    table->target2_reloc_type = GOT_PREL;
  } else {
    kov_report_error("invalid TARGET2 relocation type '%s'", kind);
  }
  table->v4bx_mode = params->v4bx_mode;
  table->blx_allowed |= params->allow_blx;
  table->vfp11_fix_mode = params->vfp11_fix_mode;
  table->stm32l4xx_fix_mode = params->stm32l4xx_fix_mode;
  table->pic_stubs = table->fdpic != 0 ? 1 : params->pic_stubs;
  table->cortex_a8_fix = params->cortex_a8_fix;
  table->arm1176_fix = params->arm1176_fix;
  table->cmse_import_library = params->cmse_import_library;
  table->input_import_library = params->input_import_library;
  elf32_arm_file_data* d = elf32_arm_data(output);
  if (d == nullptr) {
    assertion(__LINE__);
    return;
  }
  d->quiet_enum_size_mismatch = params->quiet_enum_size_mismatch;
  d->quiet_wchar_size_mismatch = params->quiet_wchar_size_mismatch;
}

bool arm_set_glue_owner(kov_file* file, kov_link_info* info) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr || elf_output_is_relocatable(info)) return true;
  if ((file->flags & KOV_FILE_DYNAMIC) != 0) assertion(__LINE__);
  if (table->glue_owner == nullptr) table->glue_owner = file;
  return true;
}

bool arm_make_glue_sections(kov_file* file, kov_link_info* info) {
  if (elf_output_is_relocatable(info)) return true;
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  constexpr kov_section_flags flags = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS | KOV_SEC_IN_MEMORY |
                                      KOV_SEC_CODE | KOV_SEC_READONLY | KOV_SEC_LINKER_CREATED;
  for (const char* name : {ARM2THUMB_GLUE, THUMB2ARM_GLUE, VFP11_VENEERS, STM32L4XX_VENEERS, BX_VENEERS}) {
    if (name == STM32L4XX_VENEERS && (table == nullptr || table->stm32l4xx_fix_mode == ARM_STM32L4XX_NONE)) continue;
    if (kov_find_linker_made_section(file, name) != nullptr) continue;
    kov_section* s = kov_add_section_anyhow_flags(file, name, flags);
    if (s == nullptr) return false;
    s->alignment_power = 2;
    s->gc_mark = 1;  // the glue survives section collection
  }
  return true;
}

elf_link_entry* arm_add_arm_to_thumb_glue(kov_link_info* info, elf_link_entry* entry) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  kov_section* glue = table != nullptr ? glue_section(table, ARM2THUMB_GLUE) : nullptr;
  if (glue == nullptr) {
    assertion(__LINE__);
    return nullptr;
  }
  const std::string name = glue_name_of(elf_entry_name(entry), "_from_arm");
  kov_link_symbol_entry* found = kov_link_lookup_symbol(info->hash, name.c_str(), false, false, true);
  if (found != nullptr) return elf_entry(found);
  // Bit 0 of the value: the glue is not written yet.
  kov_link_symbol_entry* made = nullptr;
  if (!_kov_generic_link_add_one_symbol(info, table->glue_owner, name.c_str(), KOV_SYM_GLOBAL, glue,
                                        table->arm_to_thumb_glue_size + 1, nullptr, true, false, &made) ||
      made == nullptr)
    return nullptr;
  elf_link_entry* g = elf_entry(made);
  g->type = elf::STT_FUNC;
  g->defined_by_object = 1;
  elf_link_force_symbol_local(info, g, true);
  const uint64_t size = arm_to_thumb_glue_size(table, info);
  glue->size += size;
  table->arm_to_thumb_glue_size += size;
  return g;
}

bool kov_elf32_arm_process_before_allocation(kov_file* input, kov_link_info* info) {
  if (elf_output_is_relocatable(info)) return true;
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) {
    assertion(__LINE__);
    return true;
  }
  arm_update_blx_allowed(table);
  if (table->swap_code_bytes != 0 && input->target->data_order != KOV_BIG_ENDIAN) {
    kov_report_error("%pB: BE8 images only valid in big-endian mode", input);
    return false;
  }
  if (table->glue_owner == nullptr || elf32_arm_data(input) == nullptr) return true;
  const uint64_t local_count = elf_data(input)->symtab_header.sh_info;
  for (kov_section* s = input->first_section; s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_RELOC) == 0 || s->reloc_count == 0 || (s->flags & KOV_SEC_EXCLUDE) != 0) continue;
    elf_reloc_record* relocs = elf_link_load_relocs(input, s, nullptr, nullptr, info->keep_memory);
    if (relocs == nullptr) return false;
    elf_heap_ptr<elf_reloc_record> owned_relocs(relocs != elf_section_data(s)->cached_relocs ? relocs : nullptr);
    uint8_t* read = nullptr;
    elf_heap_ptr<uint8_t> owned_contents;
    for (uint32_t k = 0; k < s->reloc_count; ++k) {
      const elf_reloc_record& r = relocs[k];
      const uint32_t type = reloc_type(r.r_info);
      if (type == V4BX && table->v4bx_mode >= 2) {
        const uint8_t* contents = s->contents;
        if (contents == nullptr) {
          if (read == nullptr) {
            if (!kov_read_whole_section(input, s, &read)) return false;
            owned_contents.reset(read);
          }
          contents = read;
        }
        if (r.r_offset + 4 > s->size) continue;
        const unsigned reg = static_cast<unsigned>(input->target->load_data_u32(contents + r.r_offset) & 0xf);
        if (reg == 15 || (table->bx_veneer_offsets[reg] & 2) != 0) continue;
        kov_section* veneers = glue_section(table, BX_VENEERS);
        if (veneers == nullptr) {
          assertion(__LINE__);
          continue;
        }
        char name[16];
        std::snprintf(name, sizeof name, "__bx_r%u", reg);
        if (kov_link_lookup_symbol(info->hash, name, false, false, false) != nullptr) assertion(__LINE__);
        kov_link_symbol_entry* made = nullptr;
        if (!_kov_generic_link_add_one_symbol(info, table->glue_owner, name, KOV_SYM_LOCAL | KOV_SYM_FUNCTION, veneers,
                                              table->bx_veneer_size, nullptr, true, false, &made) ||
            made == nullptr)
          return false;
        elf_entry(made)->type = elf::STT_FUNC;
        elf_entry(made)->defined_by_object = 1;
        elf_link_force_symbol_local(info, elf_entry(made), true);
        table->bx_veneer_offsets[reg] = table->bx_veneer_size | 2;
        veneers->size += 12;
        table->bx_veneer_size += 12;
      } else if (type == PC24) {
        // An old-style ARM branch to a Thumb function goes through glue, unless it goes through the PLT.
        const uint64_t index = reloc_symbol(r.r_info);
        elf_link_entry** entries = elf_data(input)->symbol_entries;
        if (index < local_count || entries == nullptr) continue;
        const elf_section_header& symtab = elf_data(input)->symtab_header;
        const uint64_t count = symtab.sh_entsize != 0 ? symtab.sh_size / symtab.sh_entsize : 0;
        if (index >= count) continue;
        elf_link_entry* h = elf_follow_links(entries[index - local_count]);
        if (h == nullptr) continue;
        if (table->root.plt_section != nullptr && h->plt != -1) continue;
        if ((h->target_internal & 3) != BRANCH_KIND_THUMB) continue;
        if (arm_add_arm_to_thumb_glue(info, h) == nullptr) return false;
      }
    }
  }
  return true;
}

bool arm_allocate_glue_contents(kov_link_info* info) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return true;
  const std::pair<const char*, uint64_t> glue[] = {{ARM2THUMB_GLUE, table->arm_to_thumb_glue_size},
                                                   {THUMB2ARM_GLUE, table->thumb_to_arm_glue_size},
                                                   {VFP11_VENEERS, table->vfp11_veneer_size},
                                                   {STM32L4XX_VENEERS, table->stm32l4xx_veneer_size},
                                                   {BX_VENEERS, table->bx_veneer_size}};
  for (auto [name, size] : glue) {
    kov_section* s = glue_section(table, name);
    if (size == 0) {
      // Empty glue leaves the output.
      if (s != nullptr) s->flags |= KOV_SEC_EXCLUDE;
      continue;
    }
    if (s == nullptr || s->size != size) {
      assertion(__LINE__);
      if (s == nullptr) continue;
    }
    s->contents = static_cast<uint8_t*>(kov_pool_zalloc(table->glue_owner, s->size));
    if (s->contents == nullptr) return false;
  }
  return true;
}

elf_link_entry* arm_create_thumb_glue(kov_link_info* info, const char* symbol_name, kov_file* input, kov_file* output,
                                      kov_section* symbol_section, uint64_t destination, kov_section* glue,
                                      const char** error_text) {
  const std::string name = glue_name_of(symbol_name, "_from_arm");
  kov_link_symbol_entry* found = kov_link_lookup_symbol(info->hash, name.c_str(), false, false, true);
  if (found == nullptr) {
    *error_text = pooled_text(output, "unable to find ARM glue '" + name + "' for '" +
                                          (symbol_name != nullptr ? symbol_name : "") + "'");
    return nullptr;
  }
  elf_link_entry* g = elf_entry(found);
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr || table->glue_owner == nullptr || glue == nullptr || glue->contents == nullptr) {
    assertion(__LINE__);
    return g;
  }
  uint64_t& value = g->base.u.defined.value;
  if ((value & 1) == 0) return g;
  if (symbol_section != nullptr && !interworks(symbol_section->owner))
    kov_report_error("%pB(%s): warning: interworking not enabled; first occurrence: %pB: %s call to %s",
                     symbol_section->owner, symbol_name, input, "ARM", "Thumb");
  value &= ~uint64_t{1};
  const uint64_t o = value;
  const uint64_t size = arm_to_thumb_glue_size(table, info);
  if (o + size > table->arm_to_thumb_glue_size || o + size > glue->size) {
    assertion(__LINE__);
    return g;
  }
  uint8_t* at = glue->contents + o;
  kov_file* out = table->output_file != nullptr ? table->output_file : output;
  // Code and data words alike in the output's byte order: the glue's mapping symbols mark its code, which the BE8
  // byte swap turns little-endian when the section is written, as it does the BX veneers' and the stubs' code.
  auto word = [&](uint64_t value, uint8_t* p) { out->target->store_data_32(value & 0xffffffff, p); };
  if (size == 16) {
    word(0xe59fc004, at);      // ldr ip, [pc, #4]
    word(0xe08cc00f, at + 4);  // add ip, ip, pc
    word(0xe12fff1c, at + 8);  // bx ip
    word((destination - (output_address(glue) + o + 12)) | 1, at + 12);
  } else if (size == 8) {
    word(0xe51ff004, at);  // ldr pc, [pc, #-4]
    word(destination | 1, at + 4);
  } else {
    word(0xe59fc000, at);      // ldr ip, [pc]
    word(0xe12fff1c, at + 4);  // bx ip
    word(destination | 1, at + 8);
  }
  return g;
}

bool arm_bx_veneer_address(kov_link_info* info, unsigned reg, uint64_t* address) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr || reg > 14 || (table->bx_veneer_offsets[reg] & 2) == 0) {
    assertion(__LINE__);
    return false;
  }
  kov_section* veneers = glue_section(table, BX_VENEERS);
  if (veneers == nullptr || veneers->output_section == nullptr || veneers->contents == nullptr) {
    assertion(__LINE__);
    return false;
  }
  const uint64_t offset = table->bx_veneer_offsets[reg] & ~uint64_t{3};
  if (offset + 12 > veneers->size) {
    assertion(__LINE__);
    return false;
  }
  if ((table->bx_veneer_offsets[reg] & 1) == 0) {
    // TST rN, #1; MOVEQ pc, rN; BX rN: an ARM target is entered without BX, which v4 cores lack.
    uint8_t* at = veneers->contents + offset;
    kov_file* out = table->output_file;
    out->target->store_data_32(0xe3100001 | reg << 16, at);
    out->target->store_data_32(0x01a0f000 | reg, at + 4);
    out->target->store_data_32(0xe12fff10 | reg, at + 8);
    table->bx_veneer_offsets[reg] |= 1;
  }
  *address = output_address(veneers) + offset;
  return true;
}

// Thumb-to-ARM glue: the entry of "__name_from_thumb", or null with the text of the failed look-up.
elf_link_entry* arm_lookup_thumb_to_arm_glue(kov_link_info* info, const char* symbol_name, const char** error_text) {
  const std::string name = glue_name_of(symbol_name, "_from_thumb");
  kov_link_symbol_entry* found = kov_link_lookup_symbol(info->hash, name.c_str(), false, false, true);
  if (found != nullptr) return elf_entry(found);
  if (error_text != nullptr)
    *error_text = pooled_text(info->output_file, "unable to find Thumb glue '" + name + "' for '" +
                                                     (symbol_name != nullptr ? symbol_name : "") + "'");
  return nullptr;
}

namespace {

struct export_glue_walk {
  kov_link_info* info;
  elf32_arm_link_table* table;
  kov_section* glue;
};

// An exported Thumb function's ARM entry: its glue, aimed at the Thumb code its "__real_" symbol keeps.
bool write_export_glue(kov_link_symbol_entry* generic, void* data) {
  auto* w = static_cast<export_glue_walk*>(data);
  if (generic->state == LINK_SYM_INDIRECT || generic->state == LINK_SYM_WARNING) return true;
  elf_link_entry* h = elf_entry(generic);
  elf_link_entry* real = arm_entry(h)->thumb_export_stub;
  if (real == nullptr) return true;
  kov_section* s = real->base.u.defined.section;
  if (s == nullptr || s->output_section == nullptr) {
    assertion(__LINE__);
    return true;
  }
  const uint64_t destination = real->base.u.defined.value + output_address(s);
  const char* error = nullptr;
  if (arm_create_thumb_glue(w->info, elf_entry_name(h), s->owner, w->table->output_file, s, destination, w->glue,
                            &error) == nullptr)
    assertion(__LINE__);
  return true;
}

}  // namespace

void arm_before_write(kov_file*, kov_link_info* info) {
  if (info == nullptr) return;
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr || table->blx_allowed != 0) return;
  kov_section* glue = glue_section(table, ARM2THUMB_GLUE);
  export_glue_walk w{info, table, glue};
  bool any = false;
  kov_link_walk_symbols(
      &table->root.base,
      [](kov_link_symbol_entry* e, void* data) {
        if (e->state != LINK_SYM_INDIRECT && e->state != LINK_SYM_WARNING &&
            arm_entry(elf_entry(e))->thumb_export_stub != nullptr)
          *static_cast<bool*>(data) = true;
        return true;
      },
      &any);
  if (!any) return;
  if (table->glue_owner == nullptr || glue == nullptr || glue->contents == nullptr || glue->output_section == nullptr) {
    assertion(__LINE__);
    return;
  }
  kov_link_walk_symbols(&table->root.base, write_export_glue, &w);
}
