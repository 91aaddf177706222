// The 32-bit ARM dynamic sections and their sizing: the GOT group, ".plt", ".rofixup" and the VxWorks PLT
// relocations made per variant, PLT entries, GOT slots, FDPIC descriptors and fixup words reserved from the counts
// of the relocation scan, and the two primitives that reserve and append dynamic relocations.
#include "kov/elf-backend.h"
#include "kov/elf32-arm.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* SOURCE = "elf32-arm-dynamic";
using namespace arm_reloc;

void assertion(int line) { kov_assertion_failed(SOURCE, line); }

uint32_t reloc_type(uint64_t r_info) { return static_cast<uint32_t>(r_info & 0xff); }

}  // namespace

bool arm_make_got_sections(kov_file* dynamic_object, kov_link_info* info) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr || !elf_link_make_got_sections(dynamic_object, info)) return false;
  if (table->fdpic == 0 || table->rofixup_section != nullptr) return true;
  constexpr kov_section_flags flags = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_READONLY | KOV_SEC_HAS_CONTENTS |
                                      KOV_SEC_IN_MEMORY | KOV_SEC_LINKER_CREATED;
  table->rofixup_section = kov_add_section_anyhow_flags(dynamic_object, ".rofixup", flags);
  if (table->rofixup_section == nullptr) return false;
  table->rofixup_section->alignment_power = 2;
  return true;
}

bool elf32_arm_create_dynamic_sections(kov_file* dynamic_object, kov_link_info* info) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return false;
  elf_link_table* t = &table->root;
  if (t->got_section == nullptr && !arm_make_got_sections(dynamic_object, info)) return false;
  if (!elf_link_make_plt_dynbss_sections(dynamic_object, info)) return false;
  if (t->target_os == ELF_OS_VXWORKS) {
    // The VxWorks loader finds the executable's PLT relocations in a section of their own.
    if (!elf_vxworks_make_dynamic_sections(dynamic_object, info, &table->plt_unloaded_relocs)) return false;
    table->plt0_size = elf_output_is_pic(info) ? 0 : 16;
    table->plt_slot_size = 24;
    if (elf_data(dynamic_object) != nullptr) elf_data(dynamic_object)->header.e_ident[elf::EI_CLASS] = elf::ELFCLASS32;
  } else if (t->target_os != ELF_OS_NACL && table->fdpic == 0) {
    // A Thumb-only output has Thumb PLT entries.
    if (arm_is_thumb_only(dynamic_object)) table->plt0_size = table->plt_slot_size = 16;
  }
  if (table->fdpic != 0) {
    table->plt0_size = 0;
    table->plt_slot_size = (info->flags & elf::DF_BIND_NOW) != 0 ? 20 : 40;
  }
  if (t->plt_section == nullptr || t->plt_reloc_section == nullptr || t->dynbss_section == nullptr ||
      (!elf_output_is_pic(info) && t->dynbss_reloc_section == nullptr)) {
    kov_report_error("%pB: the dynamic sections of the link could not be made", dynamic_object);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  return true;
}

bool arm_presize_dynamic_sections(kov_file* output, kov_link_info* info) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return false;
  if (elf_output_is_relocatable(info)) return true;
  if (!elf_link_define_tls_module_base(info)) return false;
  // An FDPIC program has no MMU to grow its stack: the loader sizes it from this symbol.
  return table->fdpic == 0 || elf_link_set_stack_size_symbol(output, info, "__stacksize", 0x8000);
}

void elf32_arm_allocate_dynrelocs(kov_link_info* info, kov_section* section, uint64_t count) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return;
  // No input of the output's own vector made the dynamic sections (plain objects in an FDPIC link, say): the
  // relocations would have no ".dynamic" to be found by. Reported once; the sizing fails.
  if (!table->root.dynamic_sections_made) {
    if (!table->dynamic_relocs_without_sections)
      kov_report_error("%pB: error: the link needs dynamic relocations, but made no dynamic sections",
                       table->output_file);
    table->dynamic_relocs_without_sections = true;
    return;
  }
  if (section == nullptr) {
    assertion(__LINE__);
    return;
  }
  section->size += count * (table->uses_rel ? 8 : 12);
}

// Appends one dynamic relocation at the section's next slot. A section that has no room left (the sizing reserved
// fewer than the link writes) takes nothing: the relocation is reported, not written past the section's end.
bool elf32_arm_add_dynreloc(kov_file* output, kov_link_info* info, kov_section* section, const elf_reloc_record* r) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return false;
  elf_link_table* t = &table->root;
  if (!t->dynamic_sections_made && reloc_type(r->r_info) == IRELATIVE) section = t->ifunc_plt_reloc_section;
  const uint64_t size = table->uses_rel ? 8 : 12;
  if (section == nullptr || section->contents == nullptr || (uint64_t{section->reloc_count} + 1) * size > section->size) {
    kov_report_error("%pB: no room for a dynamic relocation in `%pA'", output,
                     section != nullptr ? section : &kov_absolute_section);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  uint8_t* at = section->contents + uint64_t{section->reloc_count} * size;
  if (table->uses_rel) elf32_encode_rel(output, r, at);
  else elf32_encode_rela(output, r, at);
  section->reloc_count += 1;
  return true;
}

void arm_update_blx_allowed(elf32_arm_link_table* table) {
  if (table->output_file == nullptr || elf_data(table->output_file) == nullptr) return;
  const uint32_t arch = elf_attr_get_int(table->output_file, ELF_ATTR_PROC, ARM_TAG_CPU_ARCH);
  const bool allowed = table->arm1176_fix != 0 ? arch == 8 || arch > 9 : arch > 2;
  if (allowed) table->blx_allowed = 1;
}

namespace {

uint64_t dynamic_reloc_size(const elf32_arm_link_table* table) { return table->uses_rel ? 8 : 12; }

bool undefined_weak(const elf_link_entry* h) { return h->base.state == LINK_SYM_UNDEFINED_WEAK; }

bool make_dynamic_if_weak(kov_link_info* info, elf_link_table* t, elf_link_entry* h) {
  if (t->dynamic_sections_made && h->dynamic_index == -1 && !h->forced_local && undefined_weak(h))
    return elf_link_make_symbol_dynamic(info, h);
  return true;
}

// A symbol that its descriptor or GOT slot refers to through the dynamic symbol table gets an entry there.
bool make_dynamic_if_needed(kov_link_info* info, elf_link_table* t, elf_link_entry* h) {
  if (t->dynamic_sections_made && h->dynamic_index == -1 && !h->forced_local) return elf_link_make_symbol_dynamic(info, h);
  return true;
}

// Every ".rofixup" word is reserved in the section that an FDPIC link makes with its GOT.
void add_rofixups(elf32_arm_link_table* table, uint64_t count) {
  if (table->rofixup_section != nullptr) table->rofixup_section->size += 4 * count;
}

// The GOT words of one TLS or normal entry, at the GOT's end; answers the offset of the first.
int64_t reserve_got_words(elf32_arm_link_table* table, uint8_t kind, uint64_t* tlsdesc_offset) {
  elf_link_table* t = &table->root;
  int64_t offset = static_cast<int64_t>(t->got_section->size);
  if (kind == ARM_GOT_NORMAL) {
    t->got_section->size += 4;
    return offset;
  }
  if ((kind & ARM_GOT_TLS_GDESC) != 0 && t->got_plt_section != nullptr) {
    *tlsdesc_offset = t->got_plt_section->size - 4 * table->tls_desc_next_slot;
    t->got_plt_section->size += 8;
    offset = -2;
    table->tls_desc_count += 1;
  }
  if ((kind & ARM_GOT_TLS_GD) != 0) {
    offset = static_cast<int64_t>(t->got_section->size);
    t->got_section->size += 8;
  }
  if ((kind & ARM_GOT_TLS_IE) != 0) {
    if (offset == -2) offset = static_cast<int64_t>(t->got_section->size);
    t->got_section->size += 4;
  }
  return offset;
}

// An FDPIC function descriptor in the GOT (two words: entry and GOT base), once per symbol; a position-independent
// output relocates it at load time, an executable through two ".rofixup" words.
void reserve_function_descriptor(elf32_arm_link_table* table, kov_link_info* info, int32_t* offset) {
  elf_link_table* t = &table->root;
  if (*offset != -1 || t->got_section == nullptr) return;
  *offset = static_cast<int32_t>(t->got_section->size);
  t->got_section->size += 8;
  if (elf_output_is_pic(info)) elf32_arm_allocate_dynrelocs(info, t->got_reloc_section, 1);
  else add_rofixups(table, 2);
}

bool size_fdpic_descriptors(elf32_arm_link_table* table, kov_link_info* info, elf_link_entry* h) {
  elf_link_table* t = &table->root;
  fdpic_symbol_counts& c = arm_entry(h)->fdpic_counts;
  const bool pic = elf_output_is_pic(info);
  if (c.gotofffuncdesc_refs > 0) {
    // A descriptor addressed by its GOT offset is made here; a dynamic symbol's would be the loader's.
    if (h->dynamic_index != -1) kov_internal_abort(SOURCE, __LINE__, "allocate_dynrelocs_for_symbol");
    reserve_function_descriptor(table, info, &c.funcdesc_offset);
  }
  if (c.gotfuncdesc_refs > 0) {
    if (!make_dynamic_if_needed(info, t, h)) return false;
    if (h->dynamic_index == -1) reserve_function_descriptor(table, info, &c.funcdesc_offset);
    if (t->got_section != nullptr) {
      c.gotfuncdesc_offset = static_cast<int32_t>(t->got_section->size);
      t->got_section->size += 4;
    }
    if (h->dynamic_index == -1 && !pic) add_rofixups(table, 1);
    else elf32_arm_allocate_dynrelocs(info, t->got_reloc_section, 1);
  }
  if (c.funcdesc_refs > 0) {
    if (!make_dynamic_if_needed(info, t, h)) return false;
    if (h->dynamic_index == -1) reserve_function_descriptor(table, info, &c.funcdesc_offset);
    if (h->dynamic_index == -1 && !pic) add_rofixups(table, c.funcdesc_refs);
    else elf32_arm_allocate_dynrelocs(info, t->got_reloc_section, c.funcdesc_refs);
  }
  return true;
}

void arm_allocate_ifunc_relocs(kov_link_info* info, kov_section* section, uint64_t count) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  elf_link_table* t = &table->root;
  if (!t->dynamic_sections_made) section = t->ifunc_plt_reloc_section;
  else if (section == nullptr) assertion(__LINE__);
  if (section != nullptr) section->size += count * dynamic_reloc_size(table);
}

// A PLT entry of a symbol: its offset in ".plt" (or ".iplt"), its GOT-PLT slot and the relocation that fills it.
void arm_allocate_plt_entry(kov_link_info* info, bool in_iplt, int64_t* plt_use, arm_plt_usage* usage) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  elf_link_table* t = &table->root;
  kov_section* plt;
  kov_section* gotplt;
  if (in_iplt) {
    plt = t->ifunc_plt_section;
    gotplt = t->ifunc_got_plt_section;
    if (t->target_os == ELF_OS_NACL && plt->size == 0) plt->size += table->plt0_size;
    arm_allocate_ifunc_relocs(info, t->ifunc_plt_reloc_section, 1);
  } else {
    plt = t->plt_section;
    gotplt = t->got_plt_section;
    const bool bind_now = (info->flags & elf::DF_BIND_NOW) != 0;
    elf32_arm_allocate_dynrelocs(info, table->fdpic != 0 && bind_now ? t->got_reloc_section : t->plt_reloc_section, 1);
    if (plt->size == 0) plt->size += table->plt0_size;
    table->tls_desc_next_slot += 1;
  }
  if (arm_plt_needs_thumb_stub(info, usage)) plt->size += 4;
  *plt_use = static_cast<int64_t>(plt->size);
  plt->size += table->plt_slot_size;
  usage->got_slot_offset = static_cast<int64_t>(gotplt->size);
  if (gotplt == t->got_plt_section) usage->got_slot_offset -= static_cast<int64_t>(8 * table->tls_desc_count);
  gotplt->size += table->fdpic != 0 ? 8 : 4;
}

bool size_plt_entry(elf32_arm_link_table* table, kov_link_info* info, elf_link_entry* h) {
  elf_link_table* t = &table->root;
  elf32_arm_link_entry* e = arm_entry(h);
  const bool pic = elf_output_is_pic(info);
  const bool ifunc = h->type == elf::STT_ZUL_IFUNC;
  if (!(t->dynamic_sections_made || ifunc) || h->plt <= 0) {
    h->plt = -1;
    h->needs_plt_entry = 0;
    return true;
  }
  if (h->dynamic_index == -1 && !h->forced_local && undefined_weak(h) && !elf_link_make_symbol_dynamic(info, h))
    return false;
  if (ifunc && elf_symbol_binds_locally(h, info, true)) {
    e->in_iplt = true;
    if (e->plt_usage.non_call_ref_count == 0 && elf_symbol_binds_locally(h, info, false)) h->got = 0;
  }
  if ((e->in_iplt && t->ifunc_plt_section != nullptr) ||
      (!e->in_iplt && t->plt_section != nullptr && (pic || (!h->forced_local && h->dynamic_index != -1)))) {
    arm_allocate_plt_entry(info, e->in_iplt, &h->plt, &e->plt_usage);
    if (!pic) {
      // A function only a shared library defines is addressed by its PLT entry in a fixed-position program.
      if (!h->defined_by_object && !e->in_iplt) {
        h->base.u.defined.section = t->plt_section;
        h->base.u.defined.value = static_cast<uint64_t>(h->plt);
        h->target_internal = static_cast<uint8_t>((h->target_internal & ~3u) | BRANCH_KIND_ARM);
      }
      if (t->target_os == ELF_OS_VXWORKS && table->plt_unloaded_relocs != nullptr && !e->in_iplt) {
        if (static_cast<uint64_t>(h->plt) == table->plt0_size)
          table->plt_unloaded_relocs->size += dynamic_reloc_size(table);
        table->plt_unloaded_relocs->size += 2 * dynamic_reloc_size(table);
      }
    }
    return true;
  }
  h->plt = -1;
  h->needs_plt_entry = 0;
  return true;
}

// An exported Thumb function of an output without BLX: callers from ARM code in other modules enter it through
// ARM-to-Thumb glue, which the dynamic symbol names; "__real_" keeps the Thumb entry for the output's own calls.
bool export_thumb_glue(elf32_arm_link_table* table, kov_link_info* info, elf_link_entry* h) {
  // Without a glue owner (a driver that asked for no glue) the export stays as it is.
  if (table->glue_owner == nullptr || table->blx_allowed != 0 || h->dynamic_index == -1 || !h->defined_by_object ||
      (h->target_internal & 3) != BRANCH_KIND_THUMB || elf_entry_visibility(h) != elf::STV_DEFAULT ||
      !elf_entry_is_defined(h))
    return true;
  kov_section* section = h->base.u.defined.section;
  if (section == nullptr || section->owner == nullptr) return true;
  const char* name = elf_entry_name(h);
  const size_t length = std::strlen(name) + sizeof "__real_";
  auto* real_name = static_cast<char*>(kov_pool_alloc(section->owner, length));
  if (real_name == nullptr) return false;
  std::snprintf(real_name, length, "__real_%s", name);
  kov_link_symbol_entry* added = nullptr;
  if (!_kov_generic_link_add_one_symbol(info, section->owner, real_name, KOV_SYM_GLOBAL, section,
                                        h->base.u.defined.value, nullptr, true, false, &added) ||
      added == nullptr)
    return false;
  elf_link_entry* real = elf_entry(added);
  real->type = elf::STT_FUNC;
  real->forced_local = 1;
  real->target_internal = static_cast<uint8_t>((real->target_internal & ~3u) | BRANCH_KIND_THUMB);
  arm_entry(h)->thumb_export_stub = real;
  elf_link_entry* glue = arm_add_arm_to_thumb_glue(info, h);
  if (glue == nullptr) return false;
  h->type = elf::STT_FUNC;
  h->target_internal = static_cast<uint8_t>((h->target_internal & ~3u) | BRANCH_KIND_ARM);
  h->base.u.defined.section = glue->base.u.defined.section;
  h->base.u.defined.value = glue->base.u.defined.value & ~uint64_t{1};
  return true;
}

// One global symbol: its PLT entry, GOT words, FDPIC descriptors and counted dynamic relocations.
bool allocate_dynrelocs_for_symbol(kov_link_symbol_entry* generic, void* data) {
  auto* walk = static_cast<elf_link_walk*>(data);
  kov_link_info* info = walk->info;
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  elf_link_table* t = &table->root;
  if (generic->state == LINK_SYM_INDIRECT) return true;
  elf_link_entry* h = elf_entry(generic);
  elf32_arm_link_entry* e = arm_entry(h);
  auto fail = [walk] {
    walk->failed = true;
    return false;
  };
  const bool pic = elf_output_is_pic(info);
  if (!size_plt_entry(table, info, h)) return fail();

  e->tlsdesc_got_offset = static_cast<uint64_t>(-1);
  if (h->got <= 0 || t->got_section == nullptr) {
    h->got = -1;
  } else {
    if (!make_dynamic_if_weak(info, t, h)) return fail();
    if (e->got_kind == ARM_GOT_UNKNOWN) kov_internal_abort(SOURCE, __LINE__, "allocate_dynrelocs_for_symbol");
    h->got = reserve_got_words(table, e->got_kind, &e->tlsdesc_got_offset);
    const bool gets_dynamic_symbol = (pic || !h->forced_local) && (h->dynamic_index != -1 || h->forced_local);
    const int32_t index = t->dynamic_sections_made && gets_dynamic_symbol && h->dynamic_index > 0 &&
                                  (!pic || !elf_symbol_binds_locally(h, info, false))
                              ? h->dynamic_index
                              : 0;
    const bool tls = e->got_kind != ARM_GOT_NORMAL;
    if (tls && (elf_output_is_shared(info) || index != 0) &&
        (elf_entry_visibility(h) == elf::STV_DEFAULT || !undefined_weak(h))) {
      uint64_t count = 0;
      if ((e->got_kind & ARM_GOT_TLS_IE) != 0) count += 1;
      if ((e->got_kind & ARM_GOT_TLS_GD) != 0) count += index != 0 ? 2 : 1;
      elf32_arm_allocate_dynrelocs(info, t->got_reloc_section, count);
      if ((e->got_kind & ARM_GOT_TLS_GDESC) != 0) {
        elf32_arm_allocate_dynrelocs(info, t->plt_reloc_section, 1);
        table->tls_trampoline_offset = static_cast<uint64_t>(-1);
      }
    } else if (!tls && !elf_symbol_binds_locally(h, info, false)) {
      if (t->dynamic_sections_made) elf32_arm_allocate_dynrelocs(info, t->got_reloc_section, 1);
    } else if (!tls && h->type == elf::STT_ZUL_IFUNC && e->plt_usage.non_call_ref_count == 0) {
      arm_allocate_ifunc_relocs(info, t->got_reloc_section, 1);
    } else if (!tls && pic &&
               !(undefined_weak(h) && (elf_entry_visibility(h) != elf::STV_DEFAULT || info->dynamic_undefined_weak == 0))) {
      elf32_arm_allocate_dynrelocs(info, t->got_reloc_section, 1);
    } else if (!tls && table->fdpic != 0) {
      add_rofixups(table, 1);
    }
  }
  if (table->fdpic != 0 && !size_fdpic_descriptors(table, info, h)) return fail();
  if (!export_thumb_glue(table, info, h)) return fail();

  if (h->dynamic_relocs == nullptr) return true;
  if (pic || t->relocatable_executable || table->fdpic != 0) {
    if (elf_symbol_binds_locally(h, info, true)) elf_dynamic_relocs_drop_pc_relative(&h->dynamic_relocs);
    if (t->target_os == ELF_OS_VXWORKS) {
      // The loader relocates thread-local variable tables itself.
      elf_dynamic_reloc_count** p = &h->dynamic_relocs;
      while (*p != nullptr) {
        kov_section* out = (*p)->section->output_section;
        if (out != nullptr && std::strcmp(out->name, ".tls_vars") == 0) *p = (*p)->next;
        else p = &(*p)->next;
      }
    }
    if (h->dynamic_relocs != nullptr && undefined_weak(h)) {
      if (elf_entry_visibility(h) != elf::STV_DEFAULT || info->dynamic_undefined_weak == 0) h->dynamic_relocs = nullptr;
      else if (!make_dynamic_if_weak(info, t, h)) return fail();
    } else if (h->dynamic_relocs != nullptr && t->relocatable_executable && h->dynamic_index == -1 &&
               h->base.state == LINK_SYM_NEW && !elf_link_make_symbol_dynamic(info, h)) {
      return fail();
    }
  } else {
    const bool keep = !h->non_got_reference && ((h->defined_by_shared && !h->defined_by_object) ||
                                                (t->dynamic_sections_made && elf_entry_is_undefined(h)));
    if (keep && !make_dynamic_if_weak(info, t, h)) return fail();
    if (!keep || h->dynamic_index == -1) h->dynamic_relocs = nullptr;
  }
  const bool ifunc_local = h->type == elf::STT_ZUL_IFUNC && e->plt_usage.non_call_ref_count == 0 &&
                           elf_symbol_binds_locally(h, info, false);
  for (elf_dynamic_reloc_count* p = h->dynamic_relocs; p != nullptr; p = p->next) {
    kov_section* relocs = elf_section_data(p->section)->dynamic_reloc_section;
    if (ifunc_local) arm_allocate_ifunc_relocs(info, relocs, p->count);
    else if (table->fdpic != 0 && h->dynamic_index == -1 && !pic) add_rofixups(table, p->count);
    else if (relocs != nullptr) relocs->size += p->count * dynamic_reloc_size(table);
    else assertion(__LINE__);
  }
  return true;
}

// The dynamic relocations counted on an input's sections for its local symbols, its local FDPIC descriptors and
// IFUNC entries, and its local GOT entries.
bool size_local_entries(elf32_arm_link_table* table, kov_link_info* info, kov_file* input) {
  elf_link_table* t = &table->root;
  const bool pic = elf_output_is_pic(info);
  for (kov_section* s = input->first_section; s != nullptr; s = s->next) {
    for (auto* p = static_cast<elf_dynamic_reloc_count*>(elf_section_data(s)->local_dynamic_relocs); p != nullptr;
         p = p->next) {
      kov_section* target = p->section;
      if (kov_is_discarded_section(target) || p->count == 0) continue;
      kov_section* out = target->output_section;
      if (t->target_os == ELF_OS_VXWORKS && out != nullptr && std::strcmp(out->name, ".tls_vars") == 0) continue;
      kov_section* relocs = elf_section_data(target)->dynamic_reloc_section;
      if (table->fdpic != 0 && !pic) add_rofixups(table, p->count);
      else if (relocs != nullptr) relocs->size += p->count * dynamic_reloc_size(table);
      if (out != nullptr && (out->flags & KOV_SEC_READONLY) != 0) info->flags |= elf::DF_TEXTREL;
    }
  }
  elf32_arm_file_data* d = elf32_arm_data(input);
  auto* uses = static_cast<int64_t*>(elf_data(input)->local_got);
  if (d == nullptr || uses == nullptr) return true;
  for (uint64_t i = 0; i < d->local_symbol_count; ++i) {
    d->local_tlsdesc_got[i] = static_cast<uint64_t>(-1);
    if (table->fdpic != 0) {
      fdpic_local_counts& c = d->local_fdpic_counts[i];
      if (c.gotofffuncdesc_refs > 0) reserve_function_descriptor(table, info, &c.funcdesc_offset);
      if (c.funcdesc_refs > 0) {
        reserve_function_descriptor(table, info, &c.funcdesc_offset);
        if (pic) elf32_arm_allocate_dynrelocs(info, t->got_reloc_section, c.funcdesc_refs);
        else add_rofixups(table, c.funcdesc_refs);
      }
    }
    arm_local_ifunc_plt* iplt = d->local_iplt[i];
    if (iplt != nullptr) {
      if (iplt->plt_use > 0 && t->ifunc_plt_section != nullptr) {
        arm_allocate_plt_entry(info, true, &iplt->plt_use, &iplt->usage);
        if (iplt->usage.non_call_ref_count == 0) uses[i] = 0;
      } else {
        if (iplt->usage.non_call_ref_count != 0) assertion(__LINE__);
        iplt->plt_use = -1;
      }
      for (elf_dynamic_reloc_count* p = iplt->dynamic_relocs; p != nullptr; p = p->next) {
        kov_section* relocs = elf_section_data(p->section)->dynamic_reloc_section;
        if (iplt->usage.non_call_ref_count == 0) arm_allocate_ifunc_relocs(info, relocs, p->count);
        else elf32_arm_allocate_dynrelocs(info, relocs, p->count);
      }
    }
    if (uses[i] <= 0 || t->got_section == nullptr) {
      uses[i] = -1;
      continue;
    }
    const uint8_t kind = d->local_tls_kinds[i] != ARM_GOT_UNKNOWN ? d->local_tls_kinds[i] : uint8_t{ARM_GOT_NORMAL};
    uses[i] = reserve_got_words(table, kind, &d->local_tlsdesc_got[i]);
    const elf_symbol_record* sym = elf_cached_reloc_symbol(&t->local_symbol_cache, input, i);
    if (sym == nullptr) return false;
    if (elf::st_type(sym->st_info) == elf::STT_ZUL_IFUNC &&
        (iplt == nullptr || iplt->usage.non_call_ref_count == 0)) {
      arm_allocate_ifunc_relocs(info, t->got_reloc_section, 1);
      continue;
    }
    if (pic && (kind & ARM_GOT_TLS_GDESC) == 0) elf32_arm_allocate_dynrelocs(info, t->got_reloc_section, 1);
    else if (table->fdpic != 0 && (kind & ARM_GOT_NORMAL) != 0) add_rofixups(table, 1);
    if ((pic || table->fdpic != 0) && (kind & ARM_GOT_TLS_GDESC) != 0) {
      elf32_arm_allocate_dynrelocs(info, t->plt_reloc_section, 1);
      table->tls_trampoline_offset = static_cast<uint64_t>(-1);
    }
  }
  return true;
}

bool is_arm_input(const kov_file* f) { return elf32_arm_data(f) != nullptr && (f->flags & KOV_FILE_DYNAMIC) == 0; }

void size_tls_ldm_slot(elf32_arm_link_table* table, kov_link_info* info) {
  elf_link_table* t = &table->root;
  if (table->tls_ldm_got_offset > 0 && table->tls_ldm_got_offset != static_cast<uint64_t>(-1) &&
      t->got_section != nullptr) {
    table->tls_ldm_got_offset = t->got_section->size;
    t->got_section->size += 8;
    if (elf_output_is_pic(info)) elf32_arm_allocate_dynrelocs(info, t->got_reloc_section, 1);
  } else {
    table->tls_ldm_got_offset = static_cast<uint64_t>(-1);
  }
}

// The TLS descriptors' call trampoline, and without bind-now their lazy trampoline with its GOT word.
void size_tls_trampolines(elf32_arm_link_table* table, kov_link_info* info) {
  elf_link_table* t = &table->root;
  if (table->tls_trampoline_offset != static_cast<uint64_t>(-1) || t->plt_section == nullptr) return;
  kov_section* plt = t->plt_section;
  if (plt->size == 0) plt->size += table->plt0_size;
  table->tls_trampoline_offset = plt->size;
  plt->size += table->plt_slot_size;
  if ((info->flags & elf::DF_BIND_NOW) != 0) {
    t->tlsdesc_plt = 0;
  } else if (t->got_section != nullptr) {
    t->tlsdesc_got = t->got_section->size;
    t->got_section->size += 4;
    t->tlsdesc_plt = plt->size;
    plt->size += 32;
  }
}

// Linker-made sections that stay empty leave the output; the others get zeroed contents to fill.
bool allocate_dynamic_contents(elf32_arm_link_table* table, kov_file* dyn, bool* relocations) {
  elf_link_table* t = &table->root;
  for (kov_section* s = dyn->first_section; s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_LINKER_CREATED) == 0) continue;
    const bool kept = s == t->plt_section || s == t->got_section || s == t->got_plt_section ||
                      s == t->ifunc_plt_section || s == t->ifunc_got_plt_section || s == t->dynbss_section ||
                      s == t->dynrelro_section || s == table->rofixup_section;
    const bool relocs = std::strncmp(s->name, ".rel", 4) == 0;
    if (!kept && !relocs) continue;
    if (relocs) {
      if (s->size != 0 && s != t->plt_reloc_section && s != table->plt_unloaded_relocs) *relocations = true;
      if (s->size != 0) s->reloc_count = 0;
    }
    if (!elf_link_fill_or_exclude(dyn, s)) return false;
  }
  return true;
}

bool set_interpreter(elf_link_table* t, kov_link_info* info) {
  if (!t->dynamic_sections_made || !elf_output_is_executable(info) || info->nointerp) return true;
  static constexpr char interpreter[] = "/usr/lib/ld.so.1";
  kov_section* interp = kov_find_linker_made_section(t->dynamic_object, ".interp");
  if (interp == nullptr) return true;
  interp->size = sizeof interpreter;
  interp->contents = static_cast<uint8_t*>(kov_pool_alloc(t->dynamic_object, interp->size));
  if (interp->contents == nullptr) return false;
  std::memcpy(interp->contents, interpreter, sizeof interpreter);
  return true;
}

}  // namespace

bool arm_plt_needs_thumb_stub(kov_link_info* info, const arm_plt_usage* usage) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr || (table->output_file != nullptr && arm_is_thumb_only(table->output_file))) return false;
  return usage->thumb_call_count != 0 || (table->blx_allowed == 0 && usage->maybe_thumb_call_count != 0);
}

// The counts of the relocation scan become PLT entries, GOT offsets, descriptors, fixup words and reserved dynamic
// relocations; the linker-made sections then get their contents.
bool arm_size_dynamic_sections(kov_file* output, kov_link_info* info) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return false;
  elf_link_table* t = &table->root;
  kov_file* dyn = t->dynamic_object;
  if (dyn == nullptr) {
    assertion(__LINE__);
    return true;
  }
  arm_update_blx_allowed(table);
  if (!set_interpreter(t, info)) return false;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next)
    if (is_arm_input(f) && !size_local_entries(table, info, f)) return false;
  size_tls_ldm_slot(table, info);
  // The last fixup word holds the GOT's own address. The relocation scan of an FDPIC link makes the GOT and
  // ".rofixup" with its first object; a link without one (whose inputs are no objects of the link) has neither.
  if (table->fdpic != 0 && table->rofixup_section == nullptr) {
    kov_report_error("%pB: error: the FDPIC link made no GOT, nor the \".rofixup\" word of its address: no input "
                     "is an object of the link",
                     output);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  if (table->fdpic != 0) add_rofixups(table, 1);
  elf_link_walk walk{info, false};
  kov_link_walk_symbols(&t->base, allocate_dynrelocs_for_symbol, &walk);
  if (walk.failed || table->dynamic_relocs_without_sections) return false;
  // A VFP11 fix mode still unsettled takes its default for the output's architecture.
  if (table->vfp11_fix_mode == ARM_VFP11_DEFAULT) arm_settle_vfp11_fix(output, info);
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (!is_arm_input(f)) continue;
    // The mapping tables tell code from data for the erratum scans and the byte swap of BE8 code.
    arm_build_section_maps(f);
    if (!kov_elf32_arm_process_before_allocation(f, info))
      kov_report_error("errors encountered processing file %pB", f);
    if (!arm_vfp11_erratum_scan(f, info) || !arm_stm32l4xx_erratum_scan(f, info)) return false;
  }
  if (!arm_allocate_glue_contents(info)) return false;
  if (t->plt_reloc_section != nullptr) table->gotplt_jump_table_size = 4 * table->tls_desc_next_slot;
  size_tls_trampolines(table, info);
  bool relocations = false;
  if (!allocate_dynamic_contents(table, dyn, &relocations)) return false;
  if (!t->dynamic_sections_made) return true;
  return elf_add_dynamic_tags_vxworks(output, info, relocations);
}

// ---------------------------------------------------------------------------------------------------------------
// Hooks of the operating-system variants

// The NaCl PLT layout: a 64-byte first entry, then 16 bytes per entry.
uint64_t arm_nacl_plt_entry_address(uint64_t index, const kov_section* plt, const kov_reloc_entry*) {
  return plt->vma + 64 + 16 * index;
}

// The VxWorks PLT layout: 24 bytes per entry, after a 16-byte first entry in an executable; a position-independent
// file has no first entry.
uint64_t arm_vxworks_plt_entry_address(uint64_t index, const kov_section* plt, const kov_reloc_entry*) {
  const elf_file_data* d = plt->owner != nullptr ? elf_data(plt->owner) : nullptr;
  const uint64_t first = d != nullptr && d->header.e_type == elf::ET_EXEC ? 16 : 0;
  return plt->vma + first + 24 * index;
}

// An FDPIC loader resolves section symbols of code and data only.
bool arm_fdpic_omit_section_dynsym(kov_file*, kov_link_info*, kov_section* section) {
  const elf_section_private* d = elf_section_data(section);
  if (d == nullptr) return true;
  const uint32_t type = d->header.sh_type;
  return !(type == elf::SHT_NULL || type == elf::SHT_PROGBITS || type == elf::SHT_NOBITS);
}

bool arm_vxworks_on_add_symbol(kov_file* file, kov_link_info* info, elf_symbol_record* symbol, const char** name,
                               kov_symbol_flags* flags, kov_section** section, uint64_t* value) {
  elf32_arm_link_table* table = elf32_arm_link_table_of(info);
  if (table == nullptr) return false;
  if (table->root.target_os == ELF_OS_VXWORKS)
    return elf_vxworks_weaken_gott_symbols(file, info, symbol, name, flags, section, value);
  return true;
}

bool arm_vxworks_after_write(kov_file* file) {
  kov_arm_refresh_arch_note(file, ".note.zul.arm.ident");
  return elf_vxworks_after_write(file);
}
