// What the x86-64 and i386 finishing of dynamic symbols shares: where a symbol's PLT entry and GOT slot lie, the
// order of its finishing steps, the walks that finish the symbols outside the dynamic symbol table, and the small
// checks and addresses they all use.
#pragma once

#include "kov/elfxx-x86.h"

#include "kov/elf-backend.h"
#include "support/hashtab.h"

#include <cstdint>
#include <cstring>

namespace elf_x86_finish {

inline uint64_t defined_address(const elf_link_entry* h) {
  const kov_section* s = h->base.u.defined.section;
  return h->base.u.defined.value + (s != nullptr && !kov_is_absolute_section(s) ? elf_x86_output_address(s) : 0);
}

// Whether size bytes at offset lie inside the section's contents.
inline bool fits(const kov_section* s, uint64_t offset, uint64_t size) {
  return s != nullptr && s->contents != nullptr && offset <= s->size && size <= s->size - offset;
}

inline void note_local_ifunc(kov_link_info* info, elf_link_entry* h) {
  kov_section* s = h->base.u.defined.section;
  if (info->callbacks->report_map_info != nullptr)
    info->callbacks->report_map_info("Local IFUNC function `%s' in %pB\n", elf_entry_name(h),
                                     s != nullptr ? s->owner : nullptr);
}

inline bool starts_with(const uint8_t* contents, const uint8_t* bytes, size_t n) {
  return std::memcmp(contents, bytes, n) == 0;
}

// Where a symbol's lazy PLT entry (or the ".iplt" entry of a static executable) lies, with its GOT slot and the
// section of its PLT relocation.
struct plt_entry_place {
  kov_section* plt;
  kov_section* gotplt;
  kov_section* relplt;
  uint64_t plt_offset;
  uint64_t got_offset;
  kov_section* jump;  // the entry with the GOT jump: with a second PLT its entry there, else the lazy one
  uint64_t jump_offset;
};

// Places the symbol's PLT entry and copies its templates in (with a second PLT the lazy entry only pushes the
// index, and the GOT jump is in the second one's entry); false when the sizing left no room for them.
inline bool place_plt_entry(kov_link_info* info, elf_x86_link_table* t, elf_link_entry* h, bool local_undefweak,
                            plt_entry_place* e) {
  const bool in_plt = t->elf.plt_section != nullptr;
  e->plt = in_plt ? t->elf.plt_section : t->elf.ifunc_plt_section;
  e->gotplt = in_plt ? t->elf.got_plt_section : t->elf.ifunc_got_plt_section;
  e->relplt = in_plt ? t->elf.plt_reloc_section : t->elf.ifunc_plt_reloc_section;
  const bool local_ifunc = (h->forced_local || elf_output_is_executable(info)) && h->defined_by_object &&
                           h->type == elf::STT_ZUL_IFUNC;
  if ((h->dynamic_index == -1 && !local_undefweak && !local_ifunc) || e->plt == nullptr || e->gotplt == nullptr ||
      e->relplt == nullptr)
    return false;
  const elf_x86_plt_in_use& use = t->plt_in_use;
  e->plt_offset = static_cast<uint64_t>(h->plt);
  if (use.entry_size == 0 || !fits(e->plt, e->plt_offset, use.entry_size)) return false;
  // ".got.plt" starts with three reserved words; ".igot.plt" has none, and ".iplt" no header.
  const uint64_t index = e->plt_offset / use.entry_size - (in_plt ? use.has_header : 0);
  e->got_offset = (in_plt ? index + 3 : index) * t->got_slot_size;
  std::memcpy(e->plt->contents + e->plt_offset, use.entry_template, use.entry_size);
  e->jump = e->plt;
  e->jump_offset = e->plt_offset;
  if (in_plt && t->second_plt != nullptr && t->eager_plt != nullptr) {
    e->jump = t->second_plt;
    e->jump_offset = elf_x86_entry(h)->second_plt_offset;
    if (!fits(e->jump, e->jump_offset, t->eager_plt->entry_size)) return false;
    const uint8_t* entry =
        elf_output_is_pic(info) ? t->eager_plt->pic_entry_template : t->eager_plt->entry_template;
    std::memcpy(e->jump->contents + e->jump_offset, entry, t->eager_plt->entry_size);
  }
  return true;
}

// Whether the PLT relocation of a symbol is an IRELATIVE one: an indirect function defined here is resolved by
// the loader calling it.
inline bool plt_slot_is_irelative(kov_link_info* info, const elf_link_entry* h) {
  return h->dynamic_index == -1 ||
         ((elf_output_is_executable(info) || elf_entry_visibility(h) != elf::STV_DEFAULT) && h->defined_by_object &&
          h->type == elf::STT_ZUL_IFUNC);
}

// The PLT entry whose address stands for an indirect function where pointers must compare equal.
inline kov_section* pointer_plt_entry(elf_x86_link_table* t, elf_link_entry* h, uint64_t* offset) {
  if (t->second_plt != nullptr) {
    *offset = elf_x86_entry(h)->second_plt_offset;
    return t->second_plt;
  }
  *offset = static_cast<uint64_t>(h->plt);
  return t->elf.plt_section != nullptr ? t->elf.plt_section : t->elf.ifunc_plt_section;
}

// A back end's finishing of each part of a dynamic symbol.
struct symbol_steps {
  bool (*inconsistent)(int line);
  bool (*plt_entry)(kov_file* output, kov_link_info* info, elf_x86_link_table* t, elf_link_entry* h,
                    bool local_undefweak);
  bool (*plt_got_entry)(kov_file* output, kov_link_info* info, elf_x86_link_table* t, elf_link_entry* h);
  // *done: nothing more is to be done for the symbol.
  bool (*got_entry)(kov_file* output, kov_link_info* info, elf_x86_link_table* t, elf_link_entry* h, bool* done);
  bool (*copy_reloc)(kov_file* output, elf_x86_link_table* t, elf_link_entry* h);
};

// The finishing of one dynamic symbol: its PLT entry (lazy, or in ".plt.got"), its symbol-table value, its GOT
// entry and its copy relocation.
inline bool finish_dynamic_symbol(kov_file* output, kov_link_info* info, elf_x86_link_table* t, elf_link_entry* h,
                                  elf_symbol_record* sym, const symbol_steps& steps) {
  elf_x86_link_entry* eh = elf_x86_entry(h);
  // The relocation of the inputs made this symbol's relative GOT relocation itself.
  if (eh->skip_finish_symbol) return steps.inconsistent(__LINE__);
  // PLT and GOT entries of a weak symbol the executable resolves to 0 stay, without dynamic relocations, so that
  // references read 0 at run time.
  const bool local_undefweak = elf_x86_resolved_to_zero(info, h);
  if (h->plt != -1) {
    if (!steps.plt_entry(output, info, t, h, local_undefweak)) return false;
  } else if (eh->got_plt_entry != -1) {
    if (!steps.plt_got_entry(output, info, t, h)) return false;
  }
  if (sym != nullptr && !local_undefweak && !h->defined_by_object && (h->plt != -1 || eh->got_plt_entry != -1)) {
    // Undefined in the output rather than defined in ".plt"; the value stays when pointers must compare equal
    // (the loader then uses the PLT entry as the function's address).
    sym->st_shndx = elf::SHN_UNDEF;
    if (!h->pointer_equality) sym->st_value = 0;
  }
  elf_x86_plt_as_symbol_value(info, t, h, sym);
  // The GOT entries of TLS accesses by general dynamic and initial exec were filled by the relocation.
  const unsigned kind = eh->tls_access_kind;
  if (h->got != -1 && !x86_tls_is_any_gd(kind) && !x86_tls_is_ie(kind) && !local_undefweak) {
    bool done = false;
    if (!steps.got_entry(output, info, t, h, &done)) return false;
    if (done) return true;
  }
  if (h->needs_copy_reloc && !steps.copy_reloc(output, t, h)) return false;
  return true;
}

using finish_symbol_fn = bool (*)(kov_file* output, kov_link_info* info, elf_link_entry* h, elf_symbol_record* sym);

// A local indirect function has no dynamic symbol: its PLT and GOT entries are finished from the table of them.
template <finish_symbol_fn finish>
int finish_local_ifunc(void** slot, void* data) {
  auto* info = static_cast<kov_link_info*>(data);
  (void)finish(info->output_file, info, static_cast<elf_link_entry*>(*slot), nullptr);
  return 1;
}

// A PIE fills the PLT and GOT entries of its undefined weak symbols that have no dynamic index too.
template <finish_symbol_fn finish>
bool finish_pie_undefweak(kov_link_symbol_entry* e, void* data) {
  auto* walk = static_cast<elf_link_walk*>(data);
  elf_link_entry* h = elf_entry(e);
  if (h->base.state != LINK_SYM_UNDEFINED_WEAK || h->dynamic_index != -1) return true;
  if (!finish(walk->info->output_file, walk->info, h, nullptr)) walk->failed = true;
  return !walk->failed;
}

// The finishing of a PIE's undefined weak symbols without dynamic index, after the dynamic sections.
template <finish_symbol_fn finish>
bool finish_pie_undefweak_symbols(kov_link_info* info, elf_x86_link_table* t) {
  if (info->output_kind != KOV_LINK_OUTPUT_PIE) return true;
  elf_link_walk walk{info, false};
  kov_link_walk_symbols(&t->elf.base, finish_pie_undefweak<finish>, &walk);
  return !walk.failed;
}

// The finishing of the local indirect functions of a layout's link, when the local symbols are written.
template <finish_symbol_fn finish>
bool finish_local_ifunc_symbols(kov_link_info* info, uint32_t layout) {
  elf_x86_link_table* t = elf_x86_table_of(info, layout);
  if (t == nullptr) return false;
  open_hash_traverse(t->local_ifunc_table, finish_local_ifunc<finish>, info);
  return true;
}

}  // namespace elf_x86_finish
