// The x86 dynamic sections: settling each dynamic symbol (PLT entry, copy relocation or nothing), reserving the
// GOT, PLT and dynamic relocations of every symbol, sizing and filling the linker's sections, finishing the GOT
// header, ".dynamic" and the PLT unwind information, and the "@plt" synthetic symbols of a linked file.
#include "kov/elfxx-x86.h"

#include "kov/elf-backend.h"
#include "kov/elf-eh-frame.h"
#include "support/hashtab.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr const char* SOURCE = "elfxx-x86";

// Where the FDE of a PLT unwind template keeps its PC begin and its PC range.
constexpr uint64_t PLT_FDE_START_OFFSET = 32;
constexpr uint64_t PLT_FDE_LENGTH_OFFSET = 36;

bool undefined_weak(const elf_link_entry* h) { return h->base.state == LINK_SYM_UNDEFINED_WEAK; }

// Drops the PC-relative counts of a symbol's dynamic relocations; records left with none go.
void drop_pc_relative(elf_dynamic_reloc_count** list) {
  for (elf_dynamic_reloc_count** p = list; *p != nullptr;) {
    (*p)->count -= (*p)->pc_relative_count;
    (*p)->pc_relative_count = 0;
    if ((*p)->count == 0) *p = (*p)->next;
    else p = &(*p)->next;
  }
}

bool make_dynamic(kov_link_info* info, elf_link_entry* h) { return elf_link_make_symbol_dynamic(info, h); }

// The bytes of ".got.plt" the jump slots take.
uint64_t jump_table_size(const elf_x86_link_table* t) {
  return t->elf.plt_reloc_section != nullptr ? uint64_t{t->elf.plt_reloc_section->reloc_count} * t->got_slot_size : 0;
}

// The PLT entry a symbol gets when the link has dynamic sections and something calls it through the PLT.
bool reserve_plt_entry(kov_link_info* info, elf_x86_link_table* t, elf_link_entry* h, bool resolved_to_zero) {
  elf_x86_link_entry* eh = elf_x86_entry(h);
  const bool use_plt_got = eh->got_plt_entry > 0;
  if (h->dynamic_index == -1 && !h->forced_local && !resolved_to_zero && undefined_weak(h) && !make_dynamic(info, h))
    return false;
  if (!elf_output_is_pic(info) && (h->forced_local || h->dynamic_index == -1)) {
    eh->got_plt_entry = -1;
    h->plt = -1;
    h->needs_plt_entry = 0;
    return true;
  }
  kov_section* plt = t->elf.plt_section;
  kov_section* second = t->second_plt;
  kov_section* plt_got = t->got_plt_section;
  const uint64_t P = t->plt_in_use.entry_size;
  const uint64_t Q = t->eager_plt != nullptr ? t->eager_plt->entry_size : P;
  if (plt == nullptr || (use_plt_got && plt_got == nullptr)) kov_internal_abort(SOURCE, __LINE__, "elf_x86_reserve_dynamic_space");
  // The first entry makes room for the header, which the loader's lazy binding and prelink use.
  if (plt->size == 0) plt->size = t->plt_in_use.has_header * P;
  if (use_plt_got) {
    eh->got_plt_entry = static_cast<int64_t>(plt_got->size);
  } else {
    h->plt = static_cast<int64_t>(plt->size);
    if (second != nullptr) eh->second_plt_offset = second->size;
  }
  // A function defined only in a library gets its PLT entry as its address in an executable, so that pointers to
  // it compare equal there and in the library (for a PC-relative PLT, in a PIE too).
  const bool entry_is_address = !h->defined_by_object && (t->pc_relative_plt ? !elf_output_is_shared(info)
                                                                             : info->output_kind == KOV_LINK_OUTPUT_PDE);
  if (entry_is_address) {
    if (use_plt_got) {
      h->base.u.defined.section = plt_got;
      h->base.u.defined.value = static_cast<uint64_t>(eh->got_plt_entry);
    } else if (second != nullptr) {
      h->base.u.defined.section = second;
      h->base.u.defined.value = eh->second_plt_offset;
    } else {
      h->base.u.defined.section = plt;
      h->base.u.defined.value = static_cast<uint64_t>(h->plt);
    }
  }
  if (use_plt_got) {
    plt_got->size += Q;
  } else {
    plt->size += P;
    if (second != nullptr) second->size += Q;
    t->elf.got_plt_section->size += t->got_slot_size;
    // A weak reference the executable resolves to 0 needs no PLT relocation.
    if (!resolved_to_zero && t->elf.plt_reloc_section != nullptr) {
      t->elf.plt_reloc_section->size += t->dyn_reloc_size;
      t->elf.plt_reloc_section->reloc_count += 1;
    }
  }
  if (t->elf.target_os == ELF_OS_VXWORKS && !elf_output_is_pic(info) && t->vxworks_plt_relocs != nullptr) {
    // The kernel loader relocates each entry's GOT field and GOT slot, and the header's two fields.
    if (h->plt == static_cast<int64_t>(P)) t->vxworks_plt_relocs->size += 2 * t->dyn_reloc_size;
    t->vxworks_plt_relocs->size += 2 * t->dyn_reloc_size;
  }
  return true;
}

// The GOT entries of a symbol with a GOT count, by its TLS access kind.
bool reserve_got_entries(kov_link_info* info, elf_x86_link_table* t, elf_link_entry* h, bool resolved_to_zero) {
  elf_x86_link_entry* eh = elf_x86_entry(h);
  const unsigned kind = eh->tls_access_kind;
  const uint64_t E = t->got_slot_size, R = t->dyn_reloc_size;
  // An initial-exec access in an executable to a symbol that stays in it becomes local exec: no entry.
  if (elf_output_is_executable(info) && h->dynamic_index == -1 && x86_tls_is_ie(kind)) {
    h->got = -1;
    return true;
  }
  if (h->dynamic_index == -1 && !h->forced_local && !resolved_to_zero && undefined_weak(h) && !make_dynamic(info, h))
    return false;
  kov_section* got = t->elf.got_section;
  kov_section* gotplt = t->elf.got_plt_section;
  kov_section* relgot = t->elf.got_reloc_section;
  if (got == nullptr || relgot == nullptr || (x86_tls_is_gdesc(kind) && (gotplt == nullptr || t->elf.plt_reloc_section == nullptr)))
    kov_internal_abort(SOURCE, __LINE__, "elf_x86_reserve_dynamic_space");
  if (x86_tls_is_gdesc(kind)) {
    eh->tlsdesc_got_offset = gotplt->size - jump_table_size(t);
    gotplt->size += 2 * E;
    h->got = -2;
  }
  if (!x86_tls_is_gdesc(kind) || x86_tls_is_gd(kind)) {
    h->got = static_cast<int64_t>(got->size);
    got->size += E;
    if (x86_tls_is_gd(kind) || kind == X86_TLS_IE_BOTH) got->size += E;
  }
  const bool dyn = t->elf.dynamic_sections_made;
  if (kind == X86_TLS_IE_BOTH) {
    relgot->size += 2 * R;
  } else if ((x86_tls_is_gd(kind) && h->dynamic_index == -1) || x86_tls_is_ie(kind)) {
    relgot->size += R;
  } else if (x86_tls_is_gd(kind)) {
    relgot->size += 2 * R;
  } else if (!x86_tls_is_gdesc(kind) &&
             ((elf_entry_visibility(h) == elf::STV_DEFAULT && !resolved_to_zero) || !undefined_weak(h)) &&
             ((elf_output_is_pic(info) && !(h->dynamic_index == -1 && elf_x86_is_absolute_entry(h))) ||
              (dyn && !h->forced_local && h->dynamic_index != -1))) {
    relgot->size += R;
  }
  if (x86_tls_is_gdesc(kind)) {
    t->elf.plt_reloc_section->size += R;
    if (t->elf.target_id == ELF_LAYOUT_X86_64) t->elf.tlsdesc_plt = static_cast<uint64_t>(-1);
  }
  return true;
}

// Which of a symbol's dynamic relocations survive, now that the output and the symbol are settled.
bool settle_dynamic_relocs(kov_link_info* info, elf_x86_link_table* t, elf_link_entry* h, bool resolved_to_zero) {
  elf_x86_link_entry* eh = elf_x86_entry(h);
  if (elf_output_is_pic(info)) {
    // Calls to a symbol that binds locally need no dynamic relocation.
    if (elf_symbol_binds_locally(h, info, true)) drop_pc_relative(&h->dynamic_relocs);
    if (t->elf.target_os == ELF_OS_VXWORKS)
      for (elf_dynamic_reloc_count** p = &h->dynamic_relocs; *p != nullptr;) {
        kov_section* out = (*p)->section->output_section;
        if (out != nullptr && out->name != nullptr && std::strcmp(out->name, ".tls_vars") == 0) *p = (*p)->next;
        else p = &(*p)->next;
      }
    if (h->dynamic_relocs == nullptr) return true;
    if (undefined_weak(h)) {
      if (elf_entry_visibility(h) != elf::STV_DEFAULT || resolved_to_zero) {
        if (t->elf.target_id == ELF_LAYOUT_I386 && h->non_got_reference) {
          // Keep the PC-relative ones: a branch reaches 0 without a PLT entry.
          for (elf_dynamic_reloc_count** p = &h->dynamic_relocs; *p != nullptr;) {
            if ((*p)->pc_relative_count == 0) {
              *p = (*p)->next;
            } else {
              (*p)->count = (*p)->pc_relative_count;
              p = &(*p)->next;
            }
          }
          if (h->dynamic_relocs != nullptr && !make_dynamic(info, h)) return false;
        } else {
          h->dynamic_relocs = nullptr;
        }
      } else if (h->dynamic_index == -1 && !h->forced_local && !make_dynamic(info, h)) {
        return false;
      }
    } else if (elf_output_is_executable(info) && (h->needs_copy_reloc || eh->wants_copy_reloc) &&
               h->defined_by_shared && !h->defined_by_object) {
      // A PIE that copies the symbol reaches it PC-relatively in its own copy.
      for (elf_dynamic_reloc_count** p = &h->dynamic_relocs; *p != nullptr;) {
        if ((*p)->pc_relative_count != 0) *p = (*p)->next;
        else p = &(*p)->next;
      }
    }
    return true;
  }
  // Fixed-address output keeps relocations only for symbols the loader resolves (function pointers initialised at
  // run time); those of symbols that got copy relocations or stay in the output go.
  const bool keep = (!h->non_got_reference || (undefined_weak(h) && !resolved_to_zero)) &&
                    ((h->defined_by_shared && !h->defined_by_object) ||
                     (t->elf.dynamic_sections_made && elf_entry_is_undefined(h)));
  if (keep) {
    if (h->dynamic_index == -1 && !h->forced_local && !resolved_to_zero && undefined_weak(h) && !make_dynamic(info, h))
      return false;
    if (h->dynamic_index != -1) return true;
  }
  h->dynamic_relocs = nullptr;
  return true;
}

bool is_x86_input(const kov_file* f, const elf_x86_link_table* t) {
  return elf_is_elf_file(f) && f->format_data != nullptr && (f->flags & KOV_FILE_DYNAMIC) == 0 &&
         elf_data(f)->private_layout_id == t->elf.target_id;
}

// The dynamic relocations of local symbols, recorded on the sections that define them, and their GOT entries.
void size_local_symbols(kov_link_info* info, elf_x86_link_table* t, kov_file* input) {
  const uint64_t E = t->got_slot_size, R = t->dyn_reloc_size;
  for (kov_section* s = input->first_section; s != nullptr; s = s->next) {
    for (auto* p = static_cast<elf_dynamic_reloc_count*>(elf_section_data(s)->local_dynamic_relocs); p != nullptr;
         p = p->next) {
      kov_section* target = p->section;
      // A discarded section (a later copy of a link-once section) takes its relocations with it.
      if (!kov_is_absolute_section(target) && target->output_section != nullptr &&
          kov_is_absolute_section(target->output_section))
        continue;
      kov_section* out = target->output_section;
      if (t->elf.target_os == ELF_OS_VXWORKS && out != nullptr && out->name != nullptr &&
          std::strcmp(out->name, ".tls_vars") == 0)
        continue;
      if (p->count == 0) continue;
      kov_section* relocs = elf_section_data(target)->dynamic_reloc_section;
      if (relocs == nullptr) {
        kov_assertion_failed(SOURCE, __LINE__);
        continue;
      }
      relocs->size += p->count * R;
      if (out != nullptr && (out->flags & KOV_SEC_READONLY) != 0 && (info->flags & elf::DF_TEXTREL) == 0) {
        info->flags |= elf::DF_TEXTREL;
        if (info->textrel_check != 0 && info->callbacks->report_message != nullptr)
          info->callbacks->report_message("%P: %pB: warning: relocation in read-only section `%pA'\n", target->owner,
                                          target);
      }
    }
  }
  int64_t* got = elf_x86_local_got(input);
  elf_x86_file_data* d = elf_x86_data(input);
  if (got == nullptr || d == nullptr) return;
  kov_section* sgot = t->elf.got_section;
  kov_section* relgot = t->elf.got_reloc_section;
  if (sgot == nullptr || relgot == nullptr) return;
  const uint64_t n = elf_x86_local_symbol_count(input);
  for (uint64_t i = 0; i < n; ++i) {
    d->local_tlsdesc_got[i] = X86_NO_OFFSET;
    if (got[i] <= 0) {
      got[i] = -1;
      continue;
    }
    const unsigned kind = d->local_tls_kinds[i];
    if (x86_tls_is_gdesc(kind)) {
      d->local_tlsdesc_got[i] = t->elf.got_plt_section->size - jump_table_size(t);
      t->elf.got_plt_section->size += 2 * E;
      got[i] = -2;
    }
    if (!x86_tls_is_gdesc(kind) || x86_tls_is_gd(kind)) {
      got[i] = static_cast<int64_t>(sgot->size);
      sgot->size += E;
      if (x86_tls_is_gd(kind) || kind == X86_TLS_IE_BOTH) sgot->size += E;
    }
    if ((elf_output_is_pic(info) && kind != X86_TLS_GOT_ABS) || x86_tls_is_any_gd(kind) || x86_tls_is_ie(kind)) {
      if (kind == X86_TLS_IE_BOTH) relgot->size += 2 * R;
      else if (x86_tls_is_gd(kind) || !x86_tls_is_gdesc(kind)) relgot->size += R;
      if (x86_tls_is_gdesc(kind)) {
        t->elf.plt_reloc_section->size += R;
        if (t->elf.target_id == ELF_LAYOUT_X86_64) t->elf.tlsdesc_plt = static_cast<uint64_t>(-1);
      }
    }
  }
}

// Without GOT or PLT entries and without references to _GLOBAL_OFFSET_TABLE_, ".got.plt" holds only its header,
// which no one reads: it goes, and the symbol with it.
void drop_unused_got_plt(elf_x86_link_table* t, kov_file* output) {
  kov_section* gotplt = t->elf.got_plt_section;
  auto empty = [](const kov_section* s) { return s == nullptr || s->size == 0; };
  if (gotplt == nullptr) return;
  if ((t->elf.got_symbol == nullptr || !t->got_referenced) && gotplt->size == elf_hooks(output)->got_reserved_size &&
      empty(t->elf.plt_section) && empty(t->elf.got_section) && empty(t->elf.ifunc_plt_section) &&
      empty(t->elf.ifunc_got_plt_section)) {
    gotplt->size = 0;
    elf_link_entry* g = t->elf.got_symbol;
    if (g != nullptr && t->elf.target_os != ELF_OS_SOLARIS) {
      kov_section* s = g->base.u.defined.section;
      g->base.state = LINK_SYM_UNDEFINED;
      g->base.u.undefined.file = s != nullptr ? s->owner : nullptr;
      g->base.linker_defined = 0;
      g->referenced_by_object = 0;
      g->defined_by_object = 0;
    }
  }
}

bool is_live(const kov_section* s) {
  return s != nullptr && s->size != 0 && !(s->output_section != nullptr && kov_is_absolute_section(s->output_section));
}

// The linker's sections: the empty ones leave the output, the others get zeroed contents to fill.
bool allocate_contents(elf_x86_link_table* t, kov_file* dyn, bool* relocations) {
  for (kov_section* s = dyn->first_section; s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_LINKER_CREATED) == 0) continue;
    bool strip = true;
    if (s == t->elf.plt_section || s == t->elf.got_section) {
      // Symbols exported from them must keep them.
      if (t->elf.plt_symbol != nullptr) strip = false;
    } else if (s == t->elf.got_plt_section || s == t->elf.ifunc_plt_section || s == t->elf.ifunc_got_plt_section ||
               s == t->second_plt || s == t->got_plt_section || s == t->plt_eh_frame || s == t->got_plt_eh_frame ||
               s == t->second_plt_eh_frame || s == t->elf.dynbss_section || s == t->elf.dynrelro_section) {
      // Stripped when empty.
    } else if (s->name != nullptr && t->is_dyn_reloc_section(s->name)) {
      if (s->size != 0 && s != t->elf.plt_reloc_section && s != t->vxworks_plt_relocs) *relocations = true;
      // The count becomes the cursor of the relocations stored into the section.
      if (s != t->elf.plt_reloc_section) s->reloc_count = 0;
    } else {
      continue;
    }
    if (s->size == 0) {
      if (strip) s->flags |= KOV_SEC_EXCLUDE;
      continue;
    }
    if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0) continue;
    if (s == t->elf.ifunc_plt_section) s->alignment_power = t->plt_in_use.iplt_alignment;
    s->contents = static_cast<uint8_t*>(kov_pool_zalloc(dyn, s->size));
    if (s->contents == nullptr) return false;
  }
  return true;
}

void fill_unwind_template(kov_file* dyn, kov_section* unwind, const uint8_t* bytes, const kov_section* plt) {
  if (unwind == nullptr || unwind->contents == nullptr || bytes == nullptr || plt == nullptr) return;
  std::memcpy(unwind->contents, bytes, unwind->size);
  if (unwind->size >= PLT_FDE_LENGTH_OFFSET + 4)
    dyn->target->store_data_32(plt->size, unwind->contents + PLT_FDE_LENGTH_OFFSET);
}

// The unwind FDE of a PLT gets its PC begin once both sections have their addresses.
bool finish_plt_unwind(kov_file* output, kov_link_info* info, kov_section* plt, kov_section* unwind) {
  if (unwind == nullptr || unwind->contents == nullptr) return true;
  if (plt != nullptr && plt->size != 0 && (plt->flags & KOV_SEC_EXCLUDE) == 0 && plt->output_section != nullptr &&
      unwind->output_section != nullptr && unwind->size >= PLT_FDE_START_OFFSET + 4) {
    const uint64_t start = unwind->output_section->vma + unwind->output_offset + PLT_FDE_START_OFFSET;
    output->target->store_data_32(plt->output_section->vma - start, unwind->contents + PLT_FDE_START_OFFSET);
  }
  if (unwind->info_type == KOV_SEC_INFO_EH_FRAME && !elf_eh_frame_write_section(output, info, unwind, unwind->contents))
    return false;
  return true;
}

void set_entry_size(kov_section* s, uint64_t size) {
  if (s != nullptr && s->size != 0 && s->output_section != nullptr && elf_section_data(s->output_section) != nullptr)
    elf_section_data(s->output_section)->header.sh_entsize = size;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Settling dynamic symbols

bool elf_x86_settle_dynamic_symbol(kov_link_info* info, elf_link_entry* h) {
  elf_x86_link_entry* eh = elf_x86_entry(h);
  elf_link_table* table = elf_link_table_of(info);
  if (h->type == elf::STT_ZUL_IFUNC) {
    // Every local reference to an indirect function goes through its local PLT entry.
    if (h->referenced_by_object && elf_symbol_binds_locally(h, info, true)) {
      uint64_t pc_count = 0, count = 0;
      for (elf_dynamic_reloc_count** p = &h->dynamic_relocs; *p != nullptr;) {
        pc_count += (*p)->pc_relative_count;
        (*p)->count -= (*p)->pc_relative_count;
        (*p)->pc_relative_count = 0;
        count += (*p)->count;
        if ((*p)->count == 0) *p = (*p)->next;
        else p = &(*p)->next;
      }
      if (pc_count != 0 || count != 0) {
        h->non_got_reference = 1;
        if (pc_count != 0) {
          h->needs_plt_entry = 1;
          h->plt = h->plt <= 0 ? 1 : h->plt + 1;
        }
      }
      // A GOT-relative reference needs the PLT entry as the function's address.
      if (eh->gotoff_referenced) h->plt = 1;
    }
    if (h->plt <= 0) {
      h->plt = -1;
      h->needs_plt_entry = 0;
    }
    return true;
  }
  if (h->type == elf::STT_FUNC || h->needs_plt_entry) {
    // A call that binds locally, or that a hidden weak symbol resolves to 0, is a plain PC-relative one.
    if (h->plt <= 0 || elf_symbol_binds_locally(h, info, true) ||
        (elf_entry_visibility(h) != elf::STV_DEFAULT && undefined_weak(h))) {
      h->plt = -1;
      h->needs_plt_entry = 0;
    }
    return true;
  }
  // The scan cannot tell a function from data: a PLT count of a data symbol is dropped here.
  h->plt = -1;
  if (h->weak_alias) {
    elf_link_entry* def = elf_strong_alias_of(h);
    if (def == nullptr || def->base.state != LINK_SYM_DEFINED) {
      kov_assertion_failed(SOURCE, __LINE__);
      return true;
    }
    h->base.u.defined.section = def->base.u.defined.section;
    h->base.u.defined.value = def->base.u.defined.value;
    h->non_got_reference = def->non_got_reference;
    eh->wants_copy_reloc = def->needs_copy_reloc;
    return true;
  }
  // A shared object reaches the symbol through the GOT; only an executable copies it.
  if (!elf_output_is_executable(info)) return true;
  if (!h->non_got_reference && !eh->gotoff_referenced) return true;
  kov_section* defining = elf_entry_section(h);
  if (eh->protected_definition && elf_entry_is_defined(h) && defining != nullptr && defining->owner != nullptr &&
      elf_is_elf_file(defining->owner) && elf_data(defining->owner)->no_copy_on_protected &&
      (defining->flags & KOV_SEC_CODE) == 0) {
    h->non_got_reference = 0;
    return true;
  }
  elf_x86_link_table* t = elf_x86_any_table_of(info);
  if (t == nullptr || table == nullptr) return false;
  // Dynamic relocations only in writable sections can stay; a GOT-relative reference (i386) or VxWorks, which takes
  // no dynamic data relocations in executables, needs the copy.
  if ((t->elf.target_id == ELF_LAYOUT_X86_64 || (!eh->gotoff_referenced && t->elf.target_os != ELF_OS_VXWORKS)) &&
      elf_symbol_first_readonly_dynreloc(h) == nullptr) {
    h->non_got_reference = 0;
    return true;
  }
  const bool readonly = defining != nullptr && (defining->flags & KOV_SEC_READONLY) != 0;
  kov_section* area = readonly ? table->dynrelro_section : table->dynbss_section;
  kov_section* relocs = readonly ? table->dynrelro_reloc_section : table->dynbss_reloc_section;
  if (area == nullptr || relocs == nullptr) {
    kov_assertion_failed(SOURCE, __LINE__);
    return true;
  }
  if (defining != nullptr && (defining->flags & KOV_SEC_ALLOC) != 0 && h->size != 0) {
    relocs->size += t->dyn_reloc_size;
    h->needs_copy_reloc = 1;
  }
  return elf_link_place_copy_reloc_symbol(info, h, area);
}

bool elf_x86_define_tls_module_base(kov_file* output, kov_link_info* info) {
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr || table->tls_section == nullptr || elf_output_is_relocatable(info)) return true;
  kov_link_symbol_entry* e = kov_link_lookup_symbol(info->hash, "_TLS_MODULE_BASE_", false, false, false);
  if (e == nullptr || elf_entry(e)->type != elf::STT_TLS) return true;
  elf_x86_link_table* t = elf_x86_table_of(info, elf_hooks(output)->private_layout_id);
  if (t == nullptr) return false;
  const bool collect = (elf_hooks(output)->option_bits & elf_option::COLLECT_CONSTRUCTORS) != 0;
  if (!_kov_generic_link_add_one_symbol(info, output, "_TLS_MODULE_BASE_", KOV_SYM_LOCAL, table->tls_section, 0,
                                        nullptr, false, collect, &e))
    return false;
  elf_link_entry* h = elf_entry(e);
  t->tls_module_base = h;
  h->defined_by_object = 1;
  h->other = elf::STV_HIDDEN;
  h->base.linker_defined = 1;
  elf_link_make_local(info, h, true);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Sizing

bool elf_x86_reserve_dynamic_space(kov_link_symbol_entry* generic, void* data) {
  auto* walk = static_cast<elf_link_walk*>(data);
  if (generic->state == LINK_SYM_INDIRECT) return true;
  kov_link_info* info = walk->info;
  elf_x86_link_table* t = elf_x86_table_of(info, elf_hooks(info->output_file)->private_layout_id);
  if (t == nullptr) {
    walk->failed = true;
    return false;
  }
  auto fail = [walk] {
    walk->failed = true;
    return false;
  };
  elf_link_entry* h = elf_entry(generic);
  elf_x86_link_entry* eh = elf_x86_entry(h);
  const bool resolved_to_zero = elf_x86_resolved_to_zero(info, h);

  // A symbol both called and loaded through the GOT is called through its GOT entry, unless its address must be the
  // PLT entry (pointer equality), which ".plt.got" entries cannot give.
  if (t->got_plt_section != nullptr && h->type != elf::STT_ZUL_IFUNC && !h->pointer_equality && h->plt > 0 && h->got > 0) {
    h->plt = -1;
    eh->got_plt_entry = 1;
  }
  if (h->type == elf::STT_ZUL_IFUNC && h->defined_by_object) {
    if (eh->gotoff_referenced) h->plt = 1;
    const uint64_t P = t->plt_in_use.entry_size;
    if (!_kov_elf_allocate_ifunc_dyn_relocs(info, h, &h->dynamic_relocs, P, t->plt_in_use.has_header * P,
                                            t->got_slot_size, true))
      return fail();
    if (h->plt != -1 && t->second_plt != nullptr) {
      eh->second_plt_offset = t->second_plt->size;
      t->second_plt->size += t->eager_plt != nullptr ? t->eager_plt->entry_size : P;
    }
    return true;
  }
  if (t->elf.dynamic_sections_made && (h->plt > 0 || eh->got_plt_entry > 0)) {
    if (!reserve_plt_entry(info, t, h, resolved_to_zero)) return fail();
  } else {
    eh->got_plt_entry = -1;
    h->plt = -1;
    h->needs_plt_entry = 0;
  }

  eh->tlsdesc_got_offset = X86_NO_OFFSET;
  if (h->got > 0) {
    if (!reserve_got_entries(info, t, h, resolved_to_zero)) return fail();
  } else {
    h->got = -1;
  }

  if (h->dynamic_relocs == nullptr) return true;
  if (!settle_dynamic_relocs(info, t, h, resolved_to_zero)) return fail();
  for (elf_dynamic_reloc_count* p = h->dynamic_relocs; p != nullptr; p = p->next) {
    kov_section* relocs = elf_section_data(p->section)->dynamic_reloc_section;
    if (relocs == nullptr) {
      kov_assertion_failed(SOURCE, __LINE__);
      continue;
    }
    relocs->size += p->count * t->dyn_reloc_size;
  }
  return true;
}

int elf_x86_allocate_local_dynreloc(void** slot, void* data) {
  auto* h = static_cast<elf_link_entry*>(*slot);
  if (h->type != elf::STT_ZUL_IFUNC || !h->defined_by_object || !h->referenced_by_object || !h->forced_local ||
      h->base.state != LINK_SYM_DEFINED)
    kov_internal_abort(SOURCE, __LINE__, "elf_x86_allocate_local_dynreloc");
  return elf_x86_reserve_dynamic_space(&h->base, data) ? 1 : 0;
}

bool _kov_x86_elf_size_dynamic_sections(kov_file* output, kov_link_info* info) {
  elf_x86_link_table* t = elf_x86_table_of(info, elf_hooks(output)->private_layout_id);
  if (t == nullptr) return false;
  kov_file* dyn = t->elf.dynamic_object;
  if (dyn == nullptr) kov_internal_abort(SOURCE, __LINE__, "_kov_x86_elf_size_dynamic_sections");

  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next)
    if (is_x86_input(f, t)) size_local_symbols(info, t, f);

  // The local-dynamic pair: the module of the output's own TLS block and a zero offset.
  if (t->tls_ld_got > 0 && t->elf.got_section != nullptr && t->elf.got_reloc_section != nullptr) {
    t->tls_ld_got = static_cast<int64_t>(t->elf.got_section->size);
    t->elf.got_section->size += 2 * t->got_slot_size;
    t->elf.got_reloc_section->size += t->dyn_reloc_size;
  } else {
    t->tls_ld_got = -1;
  }

  elf_link_walk walk{info, false};
  kov_link_walk_symbols(&t->elf.base, elf_x86_reserve_dynamic_space, &walk);
  if (!walk.failed) open_hash_traverse(t->local_ifunc_table, elf_x86_allocate_local_dynreloc, &walk);
  if (walk.failed) return false;

  // The jump slots come first in the PLT relocations; descriptor relocations follow them, and the IRELATIVE ones
  // are placed from the end so that they come last.
  if (kov_section* relplt = t->elf.plt_reloc_section; relplt != nullptr) {
    t->next_tlsdesc_index = relplt->reloc_count;
    t->jump_table_size = jump_table_size(t);
    t->next_irelative_index = relplt->reloc_count - 1;
  } else if (t->elf.ifunc_plt_reloc_section != nullptr) {
    t->next_irelative_index = t->elf.ifunc_plt_reloc_section->reloc_count - 1;
  }
  if (t->elf.tlsdesc_plt != 0) {
    // Lazy descriptors need a PLT entry and a GOT word for their resolver; bound-now links resolve at load time.
    if ((info->flags & elf::DF_BIND_NOW) != 0 || t->elf.plt_section == nullptr) {
      t->elf.tlsdesc_plt = 0;
    } else {
      t->elf.tlsdesc_got = t->elf.got_section->size;
      t->elf.got_section->size += t->got_slot_size;
      if (t->elf.plt_section->size == 0) t->elf.plt_section->size = t->plt_in_use.entry_size;
      t->elf.tlsdesc_plt = t->elf.plt_section->size;
      t->elf.plt_section->size += t->plt_in_use.entry_size;
    }
  }
  drop_unused_got_plt(t, output);
  if (elf_eh_frame_is_present(info)) {
    if (t->plt_eh_frame != nullptr && is_live(t->elf.plt_section)) t->plt_eh_frame->size = t->plt_in_use.eh_frame_size;
    if (t->got_plt_eh_frame != nullptr && t->eager_plt != nullptr && is_live(t->got_plt_section))
      t->got_plt_eh_frame->size = t->eager_plt->eh_frame_size;
    if (t->second_plt_eh_frame != nullptr && t->eager_plt != nullptr && is_live(t->second_plt))
      t->second_plt_eh_frame->size = t->eager_plt->eh_frame_size;
  }
  bool relocations = false;
  if (!allocate_contents(t, dyn, &relocations)) return false;
  fill_unwind_template(dyn, t->plt_eh_frame, t->plt_in_use.eh_frame_template, t->elf.plt_section);
  if (t->eager_plt != nullptr) {
    fill_unwind_template(dyn, t->got_plt_eh_frame, t->eager_plt->eh_frame_template, t->got_plt_section);
    fill_unwind_template(dyn, t->second_plt_eh_frame, t->eager_plt->eh_frame_template, t->second_plt);
  }
  return elf_add_dynamic_tags_vxworks(output, info, relocations);
}

// ---------------------------------------------------------------------------------------------------------------
// Finishing

elf_x86_link_table* _kov_x86_elf_finish_dynamic_sections(kov_file* output, kov_link_info* info) {
  elf_x86_link_table* t = elf_x86_table_of(info, elf_hooks(output)->private_layout_id);
  if (t == nullptr) return nullptr;
  kov_section* dynamic = elf_dynamic_object_section(info, ".dynamic");
  const uint64_t E = t->got_slot_size;
  kov_section* gotplt = t->elf.got_plt_section;
  // The GOT header: the address of .dynamic, then two words the loader fills.
  if (gotplt != nullptr && gotplt->size > 0) {
    if (gotplt->output_section == nullptr || kov_is_absolute_section(gotplt->output_section)) {
      kov_report_error("discarded output section: `%pA'", gotplt);
      return nullptr;
    }
    elf_section_data(gotplt->output_section)->header.sh_entsize = E;
    if (gotplt->contents != nullptr && gotplt->size >= 3 * E) {
      const uint64_t address = dynamic != nullptr ? elf_x86_output_address(dynamic) : 0;
      elf_store_data_word(output, gotplt->contents, static_cast<unsigned>(E), address);
      elf_store_data_word(output, gotplt->contents + E, static_cast<unsigned>(E), 0);
      elf_store_data_word(output, gotplt->contents + 2 * E, static_cast<unsigned>(E), 0);
    }
  }
  if (!t->elf.dynamic_sections_made) return t;
  if (dynamic == nullptr || t->elf.got_section == nullptr)
    kov_internal_abort(SOURCE, __LINE__, "_kov_x86_elf_finish_dynamic_sections");

  const elf_size_ops* ops = elf_size(output);
  for (uint64_t at = 0; dynamic->contents != nullptr && at + ops->dyn_size <= dynamic->size; at += ops->dyn_size) {
    elf_dyn_record d{};
    ops->decode_dyn(output, dynamic->contents + at, &d);
    switch (d.d_tag) {
      case elf::DT_PLTGOT: d.d_val = elf_x86_output_address(gotplt); break;
      case elf::DT_JMPREL:
        d.d_val = t->elf.plt_reloc_section != nullptr && t->elf.plt_reloc_section->output_section != nullptr
                      ? t->elf.plt_reloc_section->output_section->vma
                      : 0;
        break;
      case elf::DT_PLTRELSZ:
        d.d_val = t->elf.plt_reloc_section != nullptr && t->elf.plt_reloc_section->output_section != nullptr
                      ? t->elf.plt_reloc_section->output_section->size
                      : 0;
        break;
      case elf::DT_TLSDESC_PLT: d.d_val = elf_x86_output_address(t->elf.plt_section) + t->elf.tlsdesc_plt; break;
      case elf::DT_TLSDESC_GOT: d.d_val = elf_x86_output_address(t->elf.got_section) + t->elf.tlsdesc_got; break;
      default:
        if (t->elf.target_os == ELF_OS_VXWORKS && elf_vxworks_fill_dynamic_tag(output, &d)) break;
        continue;
    }
    ops->encode_dyn(output, &d, dynamic->contents + at);
  }
  if (t->eager_plt != nullptr) {
    set_entry_size(t->got_plt_section, t->eager_plt->entry_size);
    set_entry_size(t->second_plt, t->eager_plt->entry_size);
  }
  if (!finish_plt_unwind(output, info, t->elf.plt_section, t->plt_eh_frame) ||
      !finish_plt_unwind(output, info, t->got_plt_section, t->got_plt_eh_frame) ||
      !finish_plt_unwind(output, info, t->second_plt, t->second_plt_eh_frame))
    return nullptr;
  set_entry_size(t->elf.got_section, E);
  return t;
}

// ---------------------------------------------------------------------------------------------------------------
// Synthetic "@plt" symbols

int64_t elf_x86_build_plt_synthetic_symbols(kov_file* file, uint64_t count, int64_t reloc_bound, uint64_t got_address,
                                            elf_x86_plt_scan* plts, kov_symbol** dynamic_symbols, kov_symbol** out,
                                            const elf_x86_synthetic_target& target) {
  *out = nullptr;
  auto release = [plts] {
    for (elf_x86_plt_scan* p = plts; p->name != nullptr; ++p) {
      std::free(p->contents);
      p->contents = nullptr;
    }
  };
  if (count == 0 || reloc_bound <= 0) {
    release();
    return -1;
  }
  std::vector<kov_reloc_entry*> relocs(static_cast<size_t>(reloc_bound / 8) + 1, nullptr);
  const int64_t reloc_count = file->target->read_dynamic_relocs(file, relocs.data(), dynamic_symbols);
  if (reloc_count <= 0) {
    release();
    return -1;
  }
  relocs.resize(static_cast<size_t>(reloc_count));
  std::stable_sort(relocs.begin(), relocs.end(),
                   [](const kov_reloc_entry* a, const kov_reloc_entry* b) { return a->address < b->address; });

  const bool is64 = elf_size(file)->elf_class == elf::ELFCLASS64;
  auto symbol_of = [](const kov_reloc_entry* r) -> const kov_symbol* {
    return r->symbol != nullptr && *r->symbol != nullptr ? *r->symbol : nullptr;
  };
  uint64_t block = count * sizeof(kov_symbol);
  for (const kov_reloc_entry* r : relocs) {
    const kov_symbol* s = symbol_of(r);
    block += (s != nullptr && s->name != nullptr ? std::strlen(s->name) : 0) + 5;
    if (r->addend != 0) block += is64 ? 19 : 11;
  }
  auto* mem = static_cast<uint8_t*>(kov_heap_zalloc(block));
  if (mem == nullptr) {
    release();
    return -1;
  }
  auto* syms = reinterpret_cast<kov_symbol*>(mem);
  char* names = reinterpret_cast<char*>(mem + count * sizeof(kov_symbol));
  char* names_end = reinterpret_cast<char*>(mem + block);
  // One relocation names at most one entry, whatever a damaged PLT points at.
  std::vector<bool> used(relocs.size(), false);
  uint64_t made = 0;
  for (elf_x86_plt_scan* plt = plts; plt->name != nullptr; ++plt) {
    if (plt->contents == nullptr || plt->entry_size == 0) continue;
    const bool lazy = (plt->kind & X86_PLT_LAZY) != 0;
    uint64_t offset = lazy ? plt->entry_size : 0;
    for (uint64_t k = lazy ? 1 : 0; k < plt->count && made < count; ++k, offset += plt->entry_size) {
      if (offset + plt->got_pos + 4 > plt->section->size) break;
      const auto disp = static_cast<int32_t>(file->target->load_data_u32(plt->contents + offset + plt->got_pos));
      const uint64_t slot = target.plt_got_address(*plt, offset, got_address, disp);
      auto it = std::lower_bound(relocs.begin(), relocs.end(), slot,
                                 [](const kov_reloc_entry* r, uint64_t a) { return r->address < a; });
      // The first relocation of the slot's address that is a PLT relocation and names no entry yet.
      size_t at = static_cast<size_t>(it - relocs.begin());
      for (; at < relocs.size() && relocs[at]->address == slot; ++at)
        if (!used[at] && relocs[at]->howto != nullptr && symbol_of(relocs[at]) != nullptr &&
            target.is_plt_reloc_type(relocs[at]->howto->type))
          break;
      if (at == relocs.size() || relocs[at]->address != slot) continue;
      used[at] = true;
      const kov_reloc_entry* r = relocs[at];
      const kov_symbol* target_symbol = symbol_of(r);
      kov_symbol* s = &syms[made++];
      *s = *target_symbol;
      if ((s->flags & KOV_SYM_LOCAL) == 0) s->flags |= KOV_SYM_GLOBAL;
      s->flags |= KOV_SYM_SYNTHETIC;
      s->flags &= ~KOV_SYM_SECTION_SYM;
      s->section = plt->section;
      s->owner = plt->section->owner;
      s->value = offset;
      s->user_data.p = nullptr;
      s->name = names;
      const char* base = target_symbol->name != nullptr ? target_symbol->name : "";
      int n;
      if (r->addend != 0) {
        char digits[32];
        kov_format_address(file, digits, r->addend);
        const char* a = digits;
        while (*a == '0' && a[1] != '\0') ++a;
        n = std::snprintf(names, static_cast<size_t>(names_end - names), "%s+0x%s@plt", base, a);
      } else {
        n = std::snprintf(names, static_cast<size_t>(names_end - names), "%s@plt", base);
      }
      if (n < 0 || names + n >= names_end) break;
      names += n + 1;
    }
  }
  release();
  if (made == 0) {
    std::free(mem);
    return -1;
  }
  *out = syms;
  return static_cast<int64_t>(made);
}
