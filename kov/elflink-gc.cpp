// Section garbage collection of the ELF linker: sections the output needs are marked from the roots through
// relocations, groups and linked-to sections, and every unmarked input section is excluded; virtual-table
// relocations let unused slots go; GOT offsets for back ends that count references while collecting.
#include "kov/elflink.h"
#include "kov/elf-eh-frame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A file without sections counts too, so callers that pass this test may read first_section
// without a null check.
bool symbols_only(const kov_file* f) {
  return f->first_section == nullptr || f->first_section->info_type == KOV_SEC_INFO_JUST_SYMS;
}

// The inputs collection looks at: ELF objects of the link's back end whose relocations the output understands.
bool collected_input(kov_file* f, kov_link_info* info, elf_link_table* table) {
  // Both the root search and the sweep use this test, so a file that fails it offers no roots and
  // also loses no sections. The two must stay in step: sweeping a file whose roots were not tried
  // would exclude sections the output needs.
  if (!elf_is_elf_file(f) || elf_data(f) == nullptr || symbols_only(f)) return false;
  if (elf_data(f)->private_layout_id != (table->target_id & 0x3f)) return false;
  const elf_backend_hooks* bed = elf_hooks(f);
  return bed->reloc_targets_compatible == nullptr ||
         bed->reloc_targets_compatible(f->target, info->output_file->target);
}

bool is_debugging(const kov_section* s) { return (s->flags & KOV_SEC_DEBUGGING) != 0; }

// A section without format_data has no ELF part to read, so it is treated as belonging to no
// group.
kov_section* next_in_group(const kov_section* s) {
  return s->format_data != nullptr ? elf_section_data(s)->next_in_group : nullptr;
}

// The marking work of one call: sections marked but not yet followed.
struct mark_work {
  kov_link_info* info;
  elf_gc_mark_hook mark;
  std::vector<kov_section*> pending;
};

// The flag is set before the section is queued, so a section enters the list at most once and
// cycles of references end. Code that sets gc_mark directly therefore also stops the section from
// being followed through this path.
void mark(mark_work& w, kov_section* s) {
  if (s->gc_mark) return;
  s->gc_mark = 1;
  w.pending.push_back(s);
}

bool mark_and_follow(mark_work& w, kov_section* s);

// Marks what one relocation reaches, with the later same-name sections of a start/stop symbol's section.
bool follow_reloc(mark_work& w, kov_section* s, elf_reloc_cookie* cookie) {
  bool start_stop = false;
  kov_section* target = elf_gc_reloc_section(w.info, s, w.mark, cookie, &start_stop);
  // An ordinary target is handled once and the loop ends. For a start/stop symbol the loop goes on
  // through the sections of the same name, because the symbol bounds all of them together.
  for (; target != nullptr; target = start_stop ? kov_next_section_same_name(target->owner, target) : nullptr) {
    if (target->gc_mark) continue;
    kov_file* owner = target->owner;
    // Sections with no owner, from other formats or from shared libraries are marked but not
    // queued, since follow reads the owner's ELF data and relocations.
    if (owner == nullptr || !elf_is_elf_file(owner) || elf_is_shared_library(owner))
      target->gc_mark = 1;
    else
      mark(w, target);
  }
  return true;
}

// Handles everything one marked section keeps alive: its group, its relocation targets, what its
// FDEs name and its .eh_frame_entry section. False means that a cookie could not be made or the
// FDE marking failed, and it aborts the collection.
bool follow(mark_work& w, kov_section* s) {
  // Marking just the next member is enough, because the members form a ring. With A, B and C,
  // following A queues B, B queues C, and C finds A already marked.
  kov_section* next = next_in_group(s);
  if (next != nullptr) mark(w, next);
  kov_file* f = s->owner;
  // The file's .eh_frame is left out because its relocations name all the code it describes;
  // following them would keep every such function. Its entries are handled per kept section below.
  if ((s->flags & KOV_SEC_RELOC) != 0 && s->reloc_count != 0 && s != elf_data(f)->eh_frame_section) {
    // The file's local symbols are read at its first section and kept for the others.
    elf_reloc_cookie cookie{};
    if (!elf_reloc_cookie_init_keeping(&cookie, w.info, s, false)) return false;
    bool ok = true;
    for (cookie.current_reloc = cookie.first_reloc; ok && cookie.current_reloc < cookie.reloc_end;
         cookie.current_reloc++)
      ok = follow_reloc(w, s, &cookie);
    elf_reloc_cookie_release(&cookie, s);
    if (!ok) return false;
  }
  // The FDEs of a kept section keep what they name (its LSDA, its CIE's personality routine).
  kov_section* eh_frame = elf_data(f)->eh_frame_section;
  if (eh_frame != nullptr && elf_section_data(s)->fde_list != nullptr) {
    // The .eh_frame's relocations were kept when it was parsed: each kept section's FDEs read the same array.
    elf_reloc_cookie cookie{};
    if (!elf_reloc_cookie_init_keeping(&cookie, w.info, eh_frame, true)) return false;
    bool ok = elf_eh_frame_mark_fdes(w.info, s, eh_frame, w.mark, &cookie);
    elf_reloc_cookie_release(&cookie, eh_frame);
    if (!ok) return false;
  }
  kov_section* entry = elf_section_data(s)->eh_frame_entry;
  if (entry != nullptr) mark(w, entry);
  return true;
}

// The marking under way: a relocation followed from inside it (the FDE marking calls back) joins its work list
// instead of starting a nested one, so that the stack stays flat however the sections chain.
mark_work* active_work = nullptr;

bool drain(mark_work& w) {
  // The previous list is saved and put back, so a nested run with another hook does not lose the
  // outer one. It is restored on failure as well, otherwise active_work would point at a list that
  // has gone out of scope.
  mark_work* outer = active_work;
  active_work = &w;
  bool ok = true;
  while (ok && !w.pending.empty()) {
    kov_section* next = w.pending.back();
    w.pending.pop_back();
    ok = follow(w, next);
  }
  active_work = outer;
  return ok;
}

// An explicit work list instead of recursion: a long chain of references must not exhaust the stack.
bool mark_and_follow(mark_work& w, kov_section* s) {
  mark(w, s);
  return drain(w);
}

// Roots are the sections kept without anything referring to them. A note that belongs to a group
// or is linked to another section is not one, as it should live and die with that group or
// section. The init, fini and preinit arrays count here just for relocatable output; otherwise
// they need the keep flag.
bool is_root(kov_section* s, kov_file* f, kov_link_info* info) {
  const elf_section_header& h = elf_section_data(s)->header;
  if ((s->flags & KOV_SEC_KEEP) != 0) return true;
  if (elf_output_is_relocatable(info) &&
      (h.sh_type == elf::SHT_INIT_ARRAY || h.sh_type == elf::SHT_FINI_ARRAY || h.sh_type == elf::SHT_PREINIT_ARRAY))
    return true;
  if (h.sh_type == elf::SHT_NOTE && elf_section_data(s)->group_section == nullptr &&
      elf_section_data(s)->linked_section == nullptr)
    return true;
  // The retain bit of the section header is honoured only if the file's own data says that it uses
  // that meaning.
  return (elf_data(f)->zul_osabi_uses & ELF_OSABI_USES_RETAIN) != 0 && (h.sh_flags & elf::SHF_ZUL_RETAIN) != 0;
}

void sweep(kov_link_info* info, elf_link_table* table) {
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (!collected_input(f, info, table)) continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      // A group section is not reached by relocations, so it takes the mark of its first member.
      // This is sound only once marking has finished, when the whole ring shares one state.
      if ((s->flags & KOV_SEC_GROUP) != 0 && next_in_group(s) != nullptr) s->gc_mark = next_in_group(s)->gc_mark;
      if (s->gc_mark || (s->flags & KOV_SEC_EXCLUDE) != 0) continue;
      s->flags |= KOV_SEC_EXCLUDE;
      if (info->print_gc_sections && s->size != 0)
        kov_report_error("removing unused section '%pA' in file '%pB'", s, f);
    }
  }
}

// Records what is known of one virtual table. A null parent means no inheritance record was seen,
// which differs from NO_MERGEABLE_PARENT, where a record was seen but named no parent. The table's
// relocations are trimmed in the second case and left alone in the first.
struct vtable_info {
  uint64_t size;
  // Points one byte into its allocation, so used[-1] is the done flag and used[0] the first slot.
  // Copying or measuring the map has to start from used - 1.
  uint8_t* used;   // one byte per slot, after the done flag
  elf_link_entry* parent;
};

elf_link_entry* const NO_MERGEABLE_PARENT = reinterpret_cast<elf_link_entry*>(~uintptr_t{0});

vtable_info* vtable_of(elf_link_entry* e) {
  return e->section_bound_symbol ? nullptr : static_cast<vtable_info*>(e->vtable);
}

vtable_info* make_vtable(kov_file* file, elf_link_entry* e) {
  if (e->vtable == nullptr) e->vtable = kov_pool_zalloc(file, sizeof(vtable_info));
  return static_cast<vtable_info*>(e->vtable);
}

// The size in bytes of one table slot: an alignment power of 3 gives 8, and a power of 2 gives 4.
uint64_t slot_unit(const kov_file* f) { return uint64_t{1} << elf_size(f)->log2_file_align; }

// Merges the uses of all ancestors into this table, parents first, because a call through a base
// class may land in a derived table. With 8-byte slots, a parent of 24 bytes using slots 0 and 2
// and a child of 40 bytes using slot 4 leave the child with slots 0, 2 and 4.
bool propagate(elf_link_entry* e, unsigned depth) {
  vtable_info* v = vtable_of(e);
  if (v == nullptr || v->parent == nullptr || v->parent == NO_MERGEABLE_PARENT) return true;
  // The done flag is set only after the parent has been handled. It therefore saves repeated work
  // on finished tables but does not stop a cycle; the depth limit does that.
  if (v->used != nullptr && v->used[-1] != 0) return true;
  // A hostile inheritance cycle would recurse for ever.
  if (depth > 4096) return false;
  vtable_info* p = vtable_of(v->parent);
  if (!propagate(v->parent, depth + 1)) return false;
  if (p == nullptr) return true;
  // A table without uses of its own shares its parent's map instead of copying it. From here on
  // the two records point at the same bytes, so a write through one shows in the other.
  if (v->used == nullptr) {
    v->used = p->used;
    v->size = p->size;
    return true;
  }
  v->used[-1] = 1;
  kov_section* s = elf_entry_section(e);
  uint64_t unit = s != nullptr && s->owner != nullptr ? slot_unit(s->owner) : 8;
  // Both sizes bound the loop: a derived table is normally at least as long as its parent, but the
  // input may say otherwise and neither map may be overrun.
  for (uint64_t i = 0; p->used != nullptr && i < p->size / unit && i < v->size / unit; i++)
    if (p->used[i] != 0) v->used[i] = 1;
  return true;
}

constexpr uint8_t EH_FRAME_HDR_COMPACT = 2;

// Each file's .eh_frame is parsed so that its entries follow the code they describe instead of keeping it.
void parse_eh_frames(kov_link_info* info) {
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (!elf_is_elf_file(f) || elf_data(f) == nullptr || symbols_only(f) || elf_is_shared_library(f)) continue;
    // Only this file's sections of the name: a null file keeps the search inside its section table.
    for (kov_section* s = kov_find_section_by_name(f, ".eh_frame"); s != nullptr;
         s = kov_next_section_same_name(nullptr, s)) {
      elf_reloc_cookie cookie{};
      if (!elf_reloc_cookie_init_keeping(&cookie, info, s, true)) break;
      elf_eh_frame_parse(f, info, s, &cookie);
      // follow finds a file's FDEs through eh_frame_section, so this has to be set before any
      // section is followed. Sections for which parsing left no info, and those the linker made
      // itself, are not recorded.
      if (elf_section_data(s)->info != nullptr && (s->flags & KOV_SEC_LINKER_CREATED) == 0)
        elf_data(f)->eh_frame_section = s;
      elf_reloc_cookie_release(&cookie, s);
    }
  }
}

}  // namespace

// Finds the section that the cookie's current relocation refers to, or null if it keeps nothing.
// On the way it marks the symbol entry, and it decides whether the caller must walk all sections
// of the same name. The choice of section itself is left to mark_hook.
kov_section* elf_gc_reloc_section(kov_link_info* info, kov_section* section, elf_gc_mark_hook mark_hook,
                                  elf_reloc_cookie* cookie, bool* start_stop) {
  const elf_reloc_record* r = cookie->current_reloc;
  // The symbol index sits above symbol_shift bits: with a shift of 32, an r_info of 0x500000001
  // gives index 5. Index 0 means no symbol, which is also how a relocation cleared by
  // elf_gc_clear_unused_vtable_relocs drops out.
  uint64_t index = r->r_info >> cookie->symbol_shift;
  if (index == 0) return nullptr;
  // The index alone does not settle it: a symbol within the local range may still have a non-local
  // binding, and then it must be looked up through the global entries.
  bool global = index >= cookie->local_symbol_count ||
                (cookie->local_symbols != nullptr && (cookie->local_symbols[index].st_info >> 4) != elf::STB_LOCAL);
  if (!global) return mark_hook(section, info, r, nullptr, cookie->local_symbols + index);
  // If the index lies below first_global_index, the unsigned subtraction wraps to a huge value.
  // The range check that follows then rejects it, so it is reported as corrupt instead of reading
  // outside the array.
  uint64_t slot = index - cookie->first_global_index;
  elf_link_entry* e = cookie->global_symbols != nullptr && slot < cookie->global_symbol_count
                          ? cookie->global_symbols[slot]
                          : nullptr;
  if (e == nullptr) {
    info->callbacks->report_message("%F%P: corrupt input: %pB\n", section->owner);
    return nullptr;
  }
  e = elf_follow_links(e);
  bool was_marked = e->gc_marked;
  e->gc_marked = 1;
  unsigned steps = 0;
  // Aliases of a weak definition stand for the same object, so they are marked together. The walk
  // ends on returning to the starting entry, and the step limit ends it if the chain loops without
  // passing that entry again.
  for (elf_link_entry* a = e; a->weak_alias && a->alias != nullptr && a->alias != e && steps < 4096; steps++) {
    a = a->alias;
    a->gc_marked = 1;
  }
  // Only the first reference to a start/stop symbol needs the walk over same-name sections, since
  // that walk marks them all. Later references go to the ordinary hook. With start_stop_gc set,
  // such a reference keeps no section by itself.
  if (!was_marked && e->section_bound_symbol && !e->base.script_defined) {
    if (info->start_stop_gc != 0) return nullptr;
    if (start_stop != nullptr) {
      *start_stop = true;
      return e->bound_section;
    }
  }
  return mark_hook(section, info, r, e, nullptr);
}

bool elf_gc_mark_reloc_target(kov_link_info* info, kov_section* section, elf_gc_mark_hook mark_hook,
                              elf_reloc_cookie* cookie) {
  // The running list is joined only if both the link and the hook match. A debugging pass uses a
  // hook that picks different targets, so mixing its sections into another list would follow them
  // by the wrong rule.
  if (active_work != nullptr && active_work->info == info && active_work->mark == mark_hook)
    return follow_reloc(*active_work, section, cookie);
  mark_work w{info, mark_hook, {}};
  return follow_reloc(w, section, cookie) && drain(w);
}

// When called from inside a running collection, true means only that the section is queued. Its
// references are followed later by the outer drain, which also reports any failure.
bool elf_gc_mark_section_and_refs(kov_link_info* info, kov_section* section, elf_gc_mark_hook mark_hook) {
  if (active_work != nullptr && active_work->info == info && active_work->mark == mark_hook) {
    mark(*active_work, section);
    return true;
  }
  mark_work w{info, mark_hook, {}};
  return mark_and_follow(w, section);
}

kov_section* elf_gc_reloc_target_section(kov_section* section, kov_link_info*, const elf_reloc_record*,
                                         elf_link_entry* entry, const elf_symbol_record* symbol) {
  if (entry != nullptr) {
    if (elf_entry_is_defined(entry)) return entry->base.u.defined.section;
    if (entry->base.state == LINK_SYM_COMMON) return entry->base.u.common.info->section;
    return nullptr;
  }
  // Section indices from SHN_LORESERVE up, such as SHN_ABS (0xfff1), are not positions in the
  // section table, so a local symbol with one keeps nothing.
  if (symbol == nullptr || symbol->st_shndx >= elf::SHN_LORESERVE) return nullptr;
  return elf_section_for_index(section->owner, symbol->st_shndx);
}

// A hook that lets through debugging sections only. Used for following debugging information, it
// keeps related debugging sections without bringing back code that nothing else needs.
kov_section* elf_gc_debug_target_section(kov_section* section, kov_link_info* info, const elf_reloc_record* reloc,
                                         elf_link_entry* entry, const elf_symbol_record* symbol) {
  if (entry != nullptr && !elf_entry_is_defined(entry)) return nullptr;
  kov_section* s = elf_gc_reloc_target_section(section, info, reloc, entry, symbol);
  return s != nullptr && is_debugging(s) ? s : nullptr;
}

// Must run after the roots have been followed, because its choices depend on what is already
// marked. It adds linker-created sections and those linked to kept ones, then, for files with some
// allocated section kept, the debugging and unplaced sections. A file of which only notes were
// kept does not get its debugging information back.
bool elf_gc_keep_extra_sections_default(kov_link_info* info, elf_gc_mark_hook mark_hook) {
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (!elf_is_elf_file(f) || elf_data(f) == nullptr || symbols_only(f) || elf_is_shared_library(f)) continue;
    bool some_kept = false, split_lines = false;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      const elf_section_private* sp = elf_section_data(s);
      if ((s->flags & KOV_SEC_LINKER_CREATED) != 0) {
        s->gc_mark = 1;
      } else if (s->gc_mark && (s->flags & KOV_SEC_ALLOC) != 0 && sp->header.sh_type != elf::SHT_NOTE) {
        some_kept = true;
      } else {
        // A section linked to a kept section is kept with it.
        std::vector<kov_section*> chain;
        // linker_mark serves as a temporary visited flag, so links that form a loop end the walk.
        // Chains are followed through several steps: if A links to B and B to a kept C, then A is
        // kept. The flags must be cleared again, or the next walk would stop early.
        for (kov_section* l = sp->linked_section; l != nullptr && !l->linker_mark; l = elf_section_data(l)->linked_section) {
          l->linker_mark = 1;
          chain.push_back(l);
          if (l->gc_mark) {
            if (!elf_gc_mark_section_and_refs(info, s, mark_hook)) return false;
            break;
          }
        }
        for (kov_section* l : chain) l->linker_mark = 0;
      }
      if (!split_lines && is_debugging(s) && std::strncmp(s->name, ".debug_line.", 12) == 0) {
        split_lines = true;
      } else if (std::strcmp(s->name, "__patchable_function_entries") == 0 && sp->linked_section == nullptr) {
        info->callbacks->report_message("%F%P: %pB(%pA): error: need linked-to section for --gc-sections\n", f, s);
      }
    }
    if (!some_kept) continue;
    bool debug_marked = false;
    constexpr kov_section_flags PLACED = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_RELOC;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      const elf_section_private* sp = elf_section_data(s);
      if ((s->flags & KOV_SEC_GROUP) != 0 && sp->next_in_group != nullptr) {
        bool all_debug = true, none_placed = true;
        kov_section* first = sp->next_in_group;
        unsigned steps = 0;
        for (kov_section* m = first; m != nullptr && steps < 65536; steps++) {
          all_debug &= is_debugging(m);
          none_placed &= (m->flags & PLACED) == 0;
          m = elf_section_data(m)->next_in_group;
          if (m == first) break;
        }
        // A group is kept here only if all its members are debugging sections or none is placed.
        // One that holds code together with its debugging sections is left alone, so its debugging
        // part stays only if the code was reached.
        if (all_debug || none_placed) {
          steps = 0;
          for (kov_section* m = first; m != nullptr && steps < 65536; steps++) {
            m->gc_mark = 1;
            debug_marked |= is_debugging(m);
            m = elf_section_data(m)->next_in_group;
            if (m == first) break;
          }
        }
      } else if ((is_debugging(s) || (s->flags & PLACED) == 0) && sp->group_section == nullptr &&
                 sp->linked_section == nullptr) {
        s->gc_mark = 1;
        debug_marked |= is_debugging(s);
      }
    }
    if (split_lines) {
      // Line tables split by function follow their code by name: ".debug_line.text.foo" ends in
      // ".text.foo", so it is unmarked when that code section is not kept. This has to come before
      // the debugging references are followed, or a dropped table would still keep its targets.
      // The pass compares pairs of sections, which is why it runs only if split tables were seen.
      for (kov_section* code = f->first_section; code != nullptr; code = code->next) {
        if ((code->flags & KOV_SEC_CODE) == 0 || code->gc_mark) continue;
        size_t n = std::strlen(code->name);
        for (kov_section* d = f->first_section; d != nullptr; d = d->next) {
          size_t m = std::strlen(d->name);
          if (d->gc_mark && is_debugging(d) && m > n && std::strcmp(d->name + m - n, code->name) == 0) d->gc_mark = 0;
        }
      }
    }
    if (!debug_marked) continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      if (!s->gc_mark || !is_debugging(s) || (s->flags & KOV_SEC_RELOC) == 0 || s->reloc_count == 0) continue;
      // Debugging sections reached only from debugging sections stay; code they name does not come back.
      mark_work w{info, elf_gc_debug_target_section, {}};
      // These sections already carry gc_mark, so mark would return without queueing them. The
      // section is therefore followed directly, and drain then handles what it added.
      if (!follow(w, s) || !drain(w)) return false;
    }
  }
  return true;
}

// Run for each symbol before the roots are searched: it only sets the keep flag on the defining
// section, and is_root picks that up later. It returns true in every case so that the walk covers
// the whole table.
bool elf_gc_mark_dynamic_referenced_symbol(kov_link_symbol_entry* base, void* data) {
  auto* info = static_cast<kov_link_info*>(data);
  elf_link_entry* e = elf_entry(base);
  if (!elf_entry_is_defined(e)) return true;
  if (e->section_bound_symbol && !e->base.script_defined && info->start_stop_gc != 0) return true;
  unsigned visibility = elf_entry_visibility(e);
  // For an executable, being defined and visible is not enough; the link must also ask for exports
  // or match the symbol in its dynamic list. A symbol that a shared library refers to is kept
  // through the other half of the final test, unless it was forced local.
  bool exported = (e->defined_by_object || elf_entry_is_common_definition(e)) && visibility != elf::STV_INTERNAL &&
                  visibility != elf::STV_HIDDEN &&
                  (!elf_output_is_executable(info) || info->gc_keep_exported || info->export_dynamic ||
                   (e->export_requested && info->dynamic_list != nullptr &&
                    info->dynamic_list->match(info->dynamic_list->list, nullptr, elf_entry_name(e)) != nullptr)) &&
                  (e->version_kind == ELF_VERSION_DEFAULT || e->version_kind == ELF_VERSION_HIDDEN ||
                   !kov_symbol_hidden_by_version(info->version_info, elf_entry_name(e)));
  if ((e->referenced_by_shared && !e->forced_local) || exported) e->base.u.defined.section->flags |= KOV_SEC_KEEP;
  return true;
}

void elf_gc_keep_listed_symbols(kov_link_info* info) {
  // The root names come from the link as a null-terminated array of texts.
  auto** names = static_cast<const char**>(info->gc_sym_list);
  for (unsigned i = 0; names != nullptr && names[i] != nullptr; i++) {
    kov_link_symbol_entry* e = kov_link_lookup_symbol(info->hash, names[i], false, false, false);
    if (e == nullptr || (e->state != LINK_SYM_DEFINED && e->state != LINK_SYM_DEFINED_WEAK)) continue;
    kov_section* s = e->u.defined.section;
    // Absolute and undefined symbols belong to placeholder sections and not to input contents, so
    // there is nothing to keep for them.
    if (!kov_is_absolute_section(s) && !kov_is_undefined_section(s)) s->flags |= KOV_SEC_KEEP;
  }
}

// The order of steps matters. Unused virtual-table relocations are cleared before marking,
// otherwise they would keep the functions they name; the keep flags are set before roots are
// searched; and sweeping comes last. If the back end has no support, a warning is given and true
// is returned, so the link goes on with all sections.
bool elf_link_collect_garbage_sections(kov_file* output, kov_link_info* info) {
  elf_link_table* table = elf_link_table_of(info);
  const elf_backend_hooks* bed = elf_hooks(output);
  if (!elf_has_option(output, elf_option::SUPPORTS_GC) || table == nullptr) {
    kov_report_error("warning: gc-sections option ignored");
    return true;
  }
  if (bed->gc_roots != nullptr) bed->gc_roots(info);
  if (info->eh_frame_hdr_type != EH_FRAME_HDR_COMPACT) parse_eh_frames(info);
  bool ok = true;
  // The two walks cannot be merged: clearing a table needs the uses of all its ancestors, which
  // are complete only after propagation. The outcome is read from ok, which the callbacks set to
  // false on failure.
  kov_link_walk_symbols(info->hash, elf_gc_propagate_vtable_use, &ok);
  if (ok) kov_link_walk_symbols(info->hash, elf_gc_clear_unused_vtable_relocs, &ok);
  if (!ok) return false;
  if ((table->dynamic_sections_made || info->gc_keep_exported) && bed->gc_keep_dynamic_refs != nullptr)
    kov_link_walk_symbols(info->hash, bed->gc_keep_dynamic_refs, info);
  elf_gc_mark_hook mark_hook = bed->gc_reloc_target != nullptr ? bed->gc_reloc_target : elf_gc_reloc_target_section;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (!collected_input(f, info, table)) continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      if (s->gc_mark || (s->flags & KOV_SEC_EXCLUDE) != 0 || !is_root(s, f, info)) continue;
      if (!elf_gc_mark_section_and_refs(info, s, mark_hook)) return false;
    }
  }
  if (bed->gc_mark_extra != nullptr && !bed->gc_mark_extra(info, mark_hook)) return false;
  sweep(info, table);
  return true;
}

bool elf_gc_note_vtinherit(kov_file* file, kov_section* section, elf_link_entry* parent, uint64_t offset) {
  elf_file_data* d = elf_data(file);
  const elf_size_ops* ops = elf_size(file);
  uint64_t total = ops->symbol_size != 0 ? d->symtab_header.sh_size / ops->symbol_size : 0;
  // The header's sh_info normally counts the local symbols, so a table of 240 bytes with 24-byte
  // symbols and sh_info 4 has 6 global entries. With bad_symtab the two kinds are mixed and all 10
  // are searched.
  uint64_t globals = d->bad_symtab ? total : (total > d->symtab_header.sh_info ? total - d->symtab_header.sh_info : 0);
  elf_link_entry* child = nullptr;
  for (uint64_t i = 0; d->symbol_entries != nullptr && i < globals && child == nullptr; i++) {
    elf_link_entry* e = d->symbol_entries[i];
    // The relocation names the parent, while the child is known only by its place, so the entry
    // defined at exactly this section and offset is taken as the child table.
    if (e != nullptr && elf_entry_is_defined(e) && e->base.u.defined.section == section &&
        e->base.u.defined.value == offset)
      child = e;
  }
  if (child == nullptr) {
    kov_report_error("%pB: %pA+%#llx: no symbol found for INHERIT", file, section,
                     static_cast<unsigned long long>(offset));
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  vtable_info* v = make_vtable(file, child);
  if (v == nullptr) return false;
  v->parent = parent != nullptr ? parent : NO_MERGEABLE_PARENT;
  return true;
}

// Notes that the slot at byte offset addend is used, growing the map when needed. All calls must
// come before propagation, since after that a child may share its parent's map and a new use would
// be written to both.
bool elf_gc_note_vtentry(kov_file* file, kov_section* section, elf_link_entry* entry, uint64_t addend) {
  auto corrupt = [&] {
    kov_report_error("%pB: section '%pA': corrupt VTENTRY entry", file, section);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  };
  // A table beyond any real address space is a corrupt input, not a reason to allocate; so is a slot before the
  // table's start (a negative addend), which would wrap the size computed from it.
  constexpr uint64_t MAX_SLOTS = uint64_t{1} << 24;
  uint64_t unit = slot_unit(file);
  if (entry == nullptr || addend / unit >= MAX_SLOTS) return corrupt();
  vtable_info* v = make_vtable(file, entry);
  if (v == nullptr) return false;
  if (addend >= v->size) {
    // For an undefined table the size is not known yet, so the map covers just up to this slot.
    // With 8-byte slots, addend 16 gives size 24, a map of 4 bytes counting the done flag, and
    // used[2] set.
    uint64_t size = elf_entry_is_undefined(entry) ? addend + unit : entry->size;
    // A symbol may state a size that is zero or too small. Raising it here makes the new size
    // exceed addend, and so also the old size, which is what lets the old map fit in the new one.
    if (addend >= size) size = addend + unit;
    if (size / unit >= MAX_SLOTS) return corrupt();
    size = (size + unit - 1) & ~(unit - 1);
    uint64_t bytes = size / unit + 1;
    uint64_t old_bytes = v->used != nullptr ? v->size / unit + 1 : 0;
    // The map lives on the file's pool with the record; a grown map copies the old one.
    auto* grown = static_cast<uint8_t*>(kov_pool_zalloc(file, bytes));
    if (grown == nullptr) return false;
    if (old_bytes != 0) std::memcpy(grown, v->used - 1, old_bytes);
    v->used = grown + 1;
    v->size = size;
  }
  v->used[addend / unit] = 1;
  return true;
}

// The error must be stored through data as well as returned, because the caller looks at that flag
// and not at the result of the walk.
bool elf_gc_propagate_vtable_use(kov_link_symbol_entry* base, void* data) {
  if (!propagate(elf_entry(base), 0)) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    *static_cast<bool*>(data) = false;
    return false;
  }
  return true;
}

bool elf_gc_clear_unused_vtable_relocs(kov_link_symbol_entry* base, void* data) {
  elf_link_entry* e = elf_entry(base);
  vtable_info* v = vtable_of(e);
  // Without an inheritance record it is not known whether this is a complete virtual table, so its
  // relocations are left untouched.
  if (v == nullptr || v->parent == nullptr) return true;
  if (!elf_entry_is_defined(e)) return true;
  kov_section* s = e->base.u.defined.section;
  if (s->owner == nullptr || !elf_is_elf_file(s->owner) || s->reloc_count == 0) return true;
  elf_reloc_record* relocs = elf_link_load_relocs(s->owner, s, nullptr, nullptr, true);
  if (relocs == nullptr) {
    *static_cast<bool*>(data) = false;
    return false;
  }
  uint64_t unit = slot_unit(s->owner);
  uint64_t start = e->base.u.defined.value, end = start + e->size;
  for (uint32_t i = 0; i < s->reloc_count; i++) {
    elf_reloc_record& r = relocs[i];
    if (r.r_offset < start || r.r_offset >= end) continue;
    uint64_t slot = (r.r_offset - start) / unit;
    // The size check comes before the map is read because the symbol may be larger than the map.
    // Slots beyond the map have no recorded use and are cleared. For a table at 0x20 with 8-byte
    // slots, a relocation at 0x30 belongs to slot 2.
    if (r.r_offset - start < v->size && v->used != nullptr && v->used[slot] != 0) continue;
    r = {0, 0, 0};
  }
  // An array held as the section's cache belongs to the section, so only a separate one is freed
  // here.
  if (relocs != elf_section_data(s)->cached_relocs) std::free(relocs);
  return true;
}

// Turns the reference counts into GOT offsets in the same fields, local symbols first and then
// global ones. With 24 reserved bytes and 8-byte entries, local counts 2, 0 and 1 become 24, -1
// and 32. It must run once only, as a second pass would read the offsets as counts.
bool elf_gc_assign_got_offsets(kov_file* output, kov_link_info* info) {
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr || info->output_file != output) return false;
  const elf_backend_hooks* bed = elf_hooks(output);
  int64_t offset = elf_has_option(output, elf_option::USES_GOT_PLT) ? 0 : static_cast<int64_t>(bed->got_reserved_size);
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (!elf_is_elf_file(f) || elf_data(f) == nullptr || elf_data(f)->local_got == nullptr) continue;
    auto* counts = static_cast<int64_t*>(elf_data(f)->local_got);
    elf_file_data* d = elf_data(f);
    uint64_t total = elf_size(f)->symbol_size != 0 ? d->symtab_header.sh_size / elf_size(f)->symbol_size : 0;
    uint64_t locals = d->bad_symtab ? total : d->symtab_header.sh_info;
    for (uint64_t j = 0; j < locals; j++) {
      if (counts[j] > 0) {
        counts[j] = offset;
        offset += static_cast<int64_t>(bed->got_entry_size(output, info, nullptr, f, j));
      } else {
        // The mark for no entry is -1, since 0 is a real offset when nothing is reserved at the
        // start.
        counts[j] = -1;
      }
    }
  }
  struct walk {
    kov_file* output;
    kov_link_info* info;
    int64_t offset;
  } w{output, info, offset};
  kov_link_walk_symbols(
      info->hash,
      [](kov_link_symbol_entry* base, void* data) {
        auto* w = static_cast<walk*>(data);
        elf_link_entry* e = elf_entry(base);
        if (e->got > 0) {
          e->got = w->offset;
          w->offset += static_cast<int64_t>(elf_hooks(w->output)->got_entry_size(w->output, w->info, e, nullptr, 0));
        } else {
          e->got = -1;
        }
        return true;
      },
      &w);
  return true;
}

bool elf_gc_final_link_with_got(kov_file* output, kov_link_info* info) {
  // The offsets must be in place before the final link, which is not started if assigning them
  // fails.
  return elf_gc_assign_got_offsets(output, info) && kov_elf_final_link(output, info);
}

bool elf_parse_eh_frame_entries(kov_file*, kov_link_info* info) {
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (!elf_is_elf_file(f) || elf_data(f) == nullptr || symbols_only(f) || elf_is_shared_library(f)) continue;
    elf_reloc_cookie cookie{};
    // The symbols are loaded once per file and shared by its sections, while the relocation range
    // in the cookie is replaced for each one.
    if (!elf_reloc_cookie_init_symbols(&cookie, info, f)) return false;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      if (std::strncmp(s->name, ".eh_frame_entry", 15) != 0) continue;
      // Clears the previous section's range, so a section without relocations is parsed with an
      // empty one.
      cookie.first_reloc = cookie.current_reloc = cookie.reloc_end = nullptr;
      if (s->reloc_count != 0) {
        elf_reloc_record* relocs = elf_link_load_relocs(f, s, nullptr, nullptr, info->keep_memory);
        if (relocs == nullptr) continue;
        cookie.first_reloc = cookie.current_reloc = relocs;
        cookie.reloc_end = relocs + s->reloc_count;
      }
      (void)elf_parse_eh_frame_entry(info, s, &cookie);
      if (cookie.first_reloc != nullptr && cookie.first_reloc != elf_section_data(s)->cached_relocs)
        std::free(cookie.first_reloc);
      // The array may just have been freed, so the cookie must not carry the pointer into the
      // release after the loop.
      cookie.first_reloc = nullptr;
    }
    elf_reloc_cookie_release(&cookie, nullptr);
  }
  return true;
}

namespace {

// Removes the entries of one input section that describe discarded code; -1 when its cookie cannot be made.
int discard_entries(kov_link_info* info, kov_section* s, bool stabs) {
  elf_reloc_cookie cookie{};
  if (!elf_reloc_cookie_init_for_section(&cookie, info, s)) return -1;
  bool changed;
  if (stabs) {
    changed = kov_stabs_drop_discarded(s->owner, s, static_cast<kov_stabs_section_info*>(elf_section_data(s)->info),
                                       elf_reloc_cookie_target_discarded, &cookie);
  } else {
    elf_eh_frame_parse(s->owner, info, s, &cookie);
    changed = elf_eh_frame_discard(s->owner, info, s, elf_reloc_cookie_target_discarded, &cookie);
  }
  elf_reloc_cookie_release(&cookie, s);
  return changed ? 1 : 0;
}

}  // namespace

// Returns -1 on failure, 1 if something changed that affects the layout or contents, and 0
// otherwise. It works on the input sections already attached to the output sections.
int elf_discard_unneeded_info(kov_file* output, kov_link_info* info) {
  elf_link_table* table = elf_link_table_of(info);
  if (info->traditional_format || table == nullptr) return 0;
  int result = 0;
  if (kov_section* stab = kov_find_section_by_name(output, ".stab"); stab != nullptr) {
    for (auto* p = static_cast<kov_link_order_entry*>(stab->map_head); p != nullptr; p = p->next) {
      if (p->kind != LINK_ORDER_INPUT_SECTION) continue;
      kov_section* s = p->u.indirect.section;
      if (s->size == 0 || s->reloc_count == 0 || s->info_type != KOV_SEC_INFO_STABS || !elf_is_elf_file(s->owner))
        continue;
      int r = discard_entries(info, s, true);
      if (r < 0) return -1;
      if (r > 0) result = 1;
    }
  }
  kov_section* eh = info->eh_frame_hdr_type != EH_FRAME_HDR_COMPACT ? kov_find_section_by_name(output, ".eh_frame")
                                                                     : nullptr;
  if (eh != nullptr) {
    bool eh_changed = false;
    std::vector<kov_section*> inputs;
    for (auto* p = static_cast<kov_link_order_entry*>(eh->map_head); p != nullptr; p = p->next) {
      if (p->kind != LINK_ORDER_INPUT_SECTION) continue;
      kov_section* s = p->u.indirect.section;
      inputs.push_back(s);
      if (s->size == 0 || !elf_is_elf_file(s->owner)) continue;
      int r = discard_entries(info, s, false);
      if (r < 0) return -1;
      // Entries can change without the section shrinking. Symbols then still need adjusting, but
      // the result is raised only if the size differs from the raw size.
      if (r > 0) {
        eh_changed = true;
        if (s->size != s->raw_size) result = 1;
      }
    }
    // Every piece but the last is padded to the output's alignment, so the pieces stay where the header expects.
    unsigned o = elf_octets_per_byte(output) == 0 ? 1 : elf_octets_per_byte(output);
    uint64_t alignment = (uint64_t{1} << std::min<uint32_t>(eh->alignment_power, 32)) * o;
    bool last_seen = false;
    // Walking backwards finds the last non-empty piece first. With alignment 8, sizes 20, 0, 28
    // and 4 become 24, excluded, 32 and 4.
    for (size_t i = inputs.size(); i-- > 0;) {
      kov_section* s = inputs[i];
      if (s->size == 0) {
        s->flags |= KOV_SEC_EXCLUDE;
        continue;
      }
      // The last piece needs no padding; a lone terminator of 4 bytes is never padded either.
      if (!last_seen || s->size == 4) {
        last_seen = true;
        continue;
      }
      uint64_t padded = (s->size + alignment - 1) / alignment * alignment;
      if (padded != s->size) {
        s->size = padded;
        result = 1;
        eh_changed = true;
      }
    }
    // Done after both discarding and padding, since each of them can move the places that symbols
    // in .eh_frame refer to.
    if (eh_changed) kov_link_walk_symbols(info->hash, elf_eh_frame_adjust_global_symbol, nullptr);
  }
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (!elf_is_elf_file(f) || elf_data(f) == nullptr || symbols_only(f)) continue;
    const elf_backend_hooks* bed = elf_hooks(f);
    if (bed->discard_debug_info == nullptr) continue;
    elf_reloc_cookie cookie{};
    if (!elf_reloc_cookie_init_symbols(&cookie, info, f)) return -1;
    if (bed->discard_debug_info(f, &cookie, info)) result = 1;
    elf_reloc_cookie_release(&cookie, nullptr);
  }
  if (info->eh_frame_hdr_type == EH_FRAME_HDR_COMPACT) (void)elf_eh_frame_end_entry_parsing(info);
  // The header is sized last, when the entries it depends on have been discarded or, in the
  // compact form, their parsing has ended.
  if (info->eh_frame_hdr_type != 0 && !elf_output_is_relocatable(info) && elf_eh_frame_size_header(output, info))
    result = 1;
  return result;
}
