// What the x86-64 and i386 relocation scans share: the record of one section's scan, the symbol a relocation
// names, the count of the dynamic relocations a section will need, and the walk over one section's relocations.
#pragma once

#include "kov/elfxx-x86.h"

#include "kov/elf-backend.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace elf_x86_scan {

// What the scan of one section works with.
struct scan_pass {
  kov_file* input;
  kov_link_info* info;
  kov_section* section;
  uint8_t* contents;
  elf_x86_link_table* table;
  const elf_section_header* symtab;
  elf_link_entry** entries;
  uint64_t symbol_count;
};

// The name a message gives a relocation's symbol.
inline const char* symbol_name(kov_file* input, elf_link_entry* h, const elf_symbol_record* local) {
  if (h != nullptr) return elf_entry_name(h);
  const char* n = local != nullptr ? elf_symbol_name_of(input, &elf_data(input)->symtab_header, local, nullptr) : nullptr;
  return n != nullptr ? n : "";
}

// A section whose scan failed is not relocated either.
inline bool fail_section(kov_section* s) {
  elf_x86_mark_check_failed(s);
  return false;
}

// What the lookup of a relocation's symbol found.
enum class symbol_lookup {
  found,  // *h (a global entry, or a local indirect function's) and *local as the relocation names them
  none,   // a global symbol without entry: the relocation needs nothing
  fail,   // an error, reported where it has a message
};

// The symbol of a relocation: the local symbol (with an entry of its own for a local indirect function, which is
// reached through a PLT entry like a global one) or the global entry behind any indirection.
inline symbol_lookup find_symbol(scan_pass& p, elf_reloc_record* r, uint64_t index, elf_link_entry** h,
                                 const elf_symbol_record** local) {
  *h = nullptr;
  *local = nullptr;
  if (p.symtab->sh_entsize == 0 || index >= p.symbol_count) {
    kov_report_error("%pB: bad symbol index: %d", p.input, static_cast<int>(index));
    return symbol_lookup::fail;
  }
  if (index >= p.symtab->sh_info) {
    if (p.entries == nullptr) return symbol_lookup::none;
    *h = elf_follow_links(p.entries[index - p.symtab->sh_info]);
    return *h != nullptr ? symbol_lookup::found : symbol_lookup::none;
  }
  *local = elf_cached_reloc_symbol(&p.table->elf.local_symbol_cache, p.input, index);
  if (*local == nullptr) return symbol_lookup::fail;
  if (elf::st_type((*local)->st_info) != elf::STT_ZUL_IFUNC) return symbol_lookup::found;
  elf_link_entry* e = elf_x86_local_ifunc_entry(p.table, p.input, r, true);
  if (e == nullptr) return symbol_lookup::fail;
  const char* name = elf_symbol_name_of(p.input, p.symtab, *local, nullptr);
  e->base.root.key = name != nullptr ? name : "";
  e->type = elf::STT_ZUL_IFUNC;
  e->defined_by_object = 1;
  e->referenced_by_object = 1;
  e->forced_local = 1;
  e->base.state = LINK_SYM_DEFINED;
  *h = e;
  return symbol_lookup::found;
}

// A new TLS access kind against the one the symbol already has: initial-exec forms of both GOT slots combine,
// once accessed by initial exec the dynamic models buy nothing, and the dynamic models combine; any other change
// is an error, reported by the back end's conflict message (a format taking the file and the symbol's name).
inline bool merge_tls_kind(scan_pass& p, elf_link_entry* h, uint64_t index, const elf_symbol_record* local,
                           unsigned kind, const char* conflict) {
  const unsigned old = h != nullptr ? elf_x86_entry(h)->tls_access_kind : elf_x86_data(p.input)->local_tls_kinds[index];
  if (x86_tls_is_ie(old) && x86_tls_is_ie(kind)) {
    kind |= old;
  } else if (old != kind && old != X86_TLS_UNKNOWN && (!x86_tls_is_any_gd(old) || !x86_tls_is_ie(kind))) {
    if (x86_tls_is_ie(old) && x86_tls_is_any_gd(kind)) {
      kind = old;
    } else if (x86_tls_is_any_gd(old) && x86_tls_is_any_gd(kind)) {
      kind |= old;
    } else {
      kov_report_error(conflict, p.input, symbol_name(p.input, h, local));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
  }
  if (old != kind) {
    if (h != nullptr) elf_x86_entry(h)->tls_access_kind = static_cast<uint8_t>(kind);
    else elf_x86_data(p.input)->local_tls_kinds[index] = static_cast<uint8_t>(kind);
  }
  return true;
}

// A relocation that needs a GOT entry of the access kind: counted for the sizing (a local one in the file's
// local arrays, made on first use).
inline bool needs_got_entry_of_kind(scan_pass& p, elf_link_entry* h, uint64_t index, const elf_symbol_record* local,
                                    unsigned kind, const char* conflict) {
  if (h != nullptr) {
    h->got = 1;
  } else {
    if (!elf_x86_make_local_arrays(p.input)) return false;
    elf_x86_local_got(p.input)[index] = 1;
  }
  return merge_tls_kind(p, h, index, local, kind, conflict);
}

// The form of the dynamic relocations of a back end's output sections.
struct dynamic_reloc_form {
  unsigned alignment_power;
  bool rela;
};

// One more dynamic relocation the section will need against the symbol (a local one counts in the section that
// defines it); pc_relative marks the ones a symbol that binds locally makes unnecessary.
inline bool count_dynamic_reloc(scan_pass& p, elf_link_entry* h, uint64_t index, bool pc_relative,
                                dynamic_reloc_form form) {
  elf_dynamic_reloc_count** head;
  if (h != nullptr) {
    head = &h->dynamic_relocs;
  } else {
    const elf_symbol_record* sym = elf_cached_reloc_symbol(&p.table->elf.local_symbol_cache, p.input, index);
    if (sym == nullptr) return false;
    kov_section* defining = sym->st_shndx != elf::SHN_UNDEF && sym->st_shndx < elf::SHN_LORESERVE
                                ? elf_section_for_index(p.input, sym->st_shndx)
                                : nullptr;
    if (defining == nullptr) defining = p.section;
    head = reinterpret_cast<elf_dynamic_reloc_count**>(&elf_section_data(defining)->local_dynamic_relocs);
  }
  return elf_link_count_dynamic_reloc(p.info, p.input, p.section, head, form.alignment_power, form.rela, pc_relative);
}

// Keeps a copy the link owns: contents and relocations the scan rewrote must reach relocation as they are now.
template <typename T>
T* keep_on_pool(kov_file* file, const T* data, uint64_t count) {
  auto* copy = static_cast<T*>(kov_pool_alloc(file, (count != 0 ? count : 1) * sizeof(T)));
  if (copy != nullptr && count != 0) std::memcpy(copy, data, count * sizeof(T));
  return copy;
}

// One relocation of the section; false after a reported error. *converted: the relocation's instruction was
// rewritten.
using scan_one_fn = bool (*)(scan_pass& p, elf_reloc_record* r, const elf_reloc_record* end, bool* converted);

// The scan of one input section's relocations by the back end's rule for one relocation.
inline bool scan_section(kov_file* input, kov_link_info* info, kov_section* section, const elf_reloc_record* relocs,
                         uint32_t layout, const char* source, scan_one_fn scan_one) {
  if (elf_output_is_relocatable(info)) return true;
  elf_x86_link_table* table = elf_x86_table_of(info, layout);
  if (table == nullptr) return fail_section(section);
  if (elf_data_of_layout(input, layout) == nullptr) {
    kov_assertion_failed(source, __LINE__);
    return true;
  }
  elf_section_private* sp = elf_section_data(section);
  uint8_t* contents = sp->header.contents;
  const bool cached = contents != nullptr;
  if (!cached && !kov_read_whole_section(input, section, &contents)) return fail_section(section);

  elf_file_data* d = elf_data(input);
  scan_pass p{input, info, section, contents, table, &d->symtab_header, d->symbol_entries, elf_x86_symbol_count(input)};
  // The conversion rewrites relocations in place: the scan works on the array the link reads them from.
  auto* rels = const_cast<elf_reloc_record*>(relocs);
  const elf_reloc_record* end = rels + (rels != nullptr ? section->reloc_count : 0);
  bool converted = false, ok = true;
  for (elf_reloc_record* r = rels; ok && r < end; ++r) ok = scan_one(p, r, end, &converted);
  if (!ok) {
    if (!cached) std::free(contents);
    return fail_section(section);
  }
  if (!cached) {
    // Rewritten contents must reach relocation; unconverted ones are cached only when the link keeps memory.
    if (converted || info->keep_memory) {
      sp->header.contents = keep_on_pool(input, contents, section->size);
      if (sp->header.contents == nullptr) ok = false;
    }
    std::free(contents);
  }
  // The rewritten types must reach relocation.
  if (ok && converted && sp->cached_relocs != relocs) {
    sp->cached_relocs = keep_on_pool(input, rels, section->reloc_count);
    if (sp->cached_relocs == nullptr) ok = false;
  }
  return ok || fail_section(section);
}

}  // namespace elf_x86_scan
