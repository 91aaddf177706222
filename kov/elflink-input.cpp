// One ELF input file of the final link: its local symbols, its sections relocated and written, its relocations
// rewritten for the output; and the relocations a link asks for explicitly (relocation link orders).
#include "kov/elflink.h"
#include "kov/elf-eh-frame.h"
#include "kov/elf-write.h"
#include "kov/merge.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// How the output packs r_info: the symbol index lies above shift, the type under type_mask.
// address_size is the width in bytes of one address.
struct reloc_field {
  unsigned shift;
  uint64_t type_mask;
  unsigned address_size;
};

// With 64-bit records r_info 0x500000002 means symbol 5, type 2; with 32-bit records the same pair
// is 0x502.
reloc_field field_of(const kov_file* file) {
  return elf_size(file)->elf_class == 2 ? reloc_field{32, 0xffffffff, 8} : reloc_field{8, 0xff, 4};
}

unsigned octets(const kov_file* file) {
  // Zero is taken as one, so that offsets multiplied by this do not collapse to zero.
  unsigned o = elf_octets_per_byte(file);
  return o == 0 ? 1 : o;
}

// The local symbols of an input and where its globals start (a bad symbol table counts every symbol as local).
struct symbol_counts {
  uint64_t locals;
  uint64_t first_global;
  uint64_t total;
};

// With a bad symbol table first_global is 0 and total equals locals, so global_of accepts any
// index in the table. Whether an entry is local is then told by its slot in local_sections, which
// is null for a global.
symbol_counts counts_of(kov_file* in) {
  elf_file_data* d = elf_data(in);
  uint64_t size = elf_size(in)->symbol_size;
  uint64_t total = size != 0 ? d->symtab_header.sh_size / size : 0;
  uint64_t locals = elf_link_local_symbol_count(in);
  if (d->bad_symtab) return {locals, 0, locals};
  // The globals start where the file says, whatever could be read of its locals.
  uint64_t first = d->symtab_header.sh_info < total ? d->symtab_header.sh_info : total;
  return {locals, first, total};
}

// The entry array begins at the first global: with first_global 5, symbol 7 is entries[2]. Links
// are followed, so the caller gets the entry that finally stands for the name. An index out of
// range or an empty slot gives null, which callers must test.
elf_link_entry* global_of(kov_file* in, const symbol_counts& c, uint64_t index) {
  elf_link_entry** entries = elf_data(in)->symbol_entries;
  if (entries == nullptr || index < c.first_global || index >= c.total) return nullptr;
  elf_link_entry* e = entries[index - c.first_global];
  return e != nullptr ? elf_follow_links(e) : nullptr;
}

const char* base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// The value and section of a local symbol placed into the output: address, TLS offset and output section index.
bool place_local(elf_final_link_state* st, kov_section* s, elf_symbol_record* sym) {
  kov_file* output = st->output;
  sym->st_shndx = elf_section_index_of(output, s->output_section);
  if (sym->st_shndx == SHN_NO_INDEX) return false;
  sym->st_value += s->output_offset;
  // A relocatable output keeps section-relative values, a final one holds addresses. Value 0x10 in
  // an input placed at 0x200 becomes 0x210, and 0x401210 once an output vma of 0x401000 is added.
  if (!elf_output_is_relocatable(st->info)) {
    sym->st_value += s->output_section->vma;
    // A thread-local value is an offset from the start of the TLS area, so that section's address
    // is taken off again. If the output has no such section, the symbol loses its type and keeps
    // the plain address.
    if ((sym->st_info & 0xf) == elf::STT_TLS) {
      elf_link_table* table = elf_link_table_of(st->info);
      if (table->tls_section != nullptr)
        sym->st_value -= table->tls_section->vma;
      else
        sym->st_info = static_cast<uint8_t>((sym->st_info & 0xf0) | elf::STT_NOTYPE);
    }
  }
  return true;
}

// Inputs may still point at an output section that has been taken off the file's list, so presence
// in the list is tested and not the pointer alone.
bool section_gone_from_output(kov_file* output, const kov_section* out) {
  for (kov_section* s = output->first_section; s != nullptr; s = s->next)
    if (s == out) return false;
  return true;
}

// What the steps for one input share. write_local_symbols sets symbols; the relocation steps read
// it together with local_sections and local_indices in st. Those arrays are filled from slot 0 for
// each input with locals, so their contents belong to the current pass.
struct input_pass {
  elf_final_link_state* st;
  kov_file* in;
  symbol_counts counts;
  elf_symbol_record* symbols;
  bool has_file_symbol;
};

// Supplies a file symbol when an input's first written local has none before it; otherwise its
// locals would appear to belong to the previous file in the symbol table. A linker-created input
// gets one without a name.
bool write_file_symbol(input_pass& p) {
  elf_symbol_record file_symbol{};
  file_symbol.st_info = elf::STB_LOCAL << 4 | elf::STT_FILE;
  file_symbol.st_shndx = elf::SHN_ABS;
  const char* name = (p.in->flags & KOV_FILE_LINKER_CREATED) != 0 ? nullptr : base_name(p.in->name);
  if (elf_link_output_symbol(p.st, name, &file_symbol, &kov_absolute_section, nullptr) == 0) return false;
  p.st->file_symbol_count++;
  p.has_file_symbol = true;
  return true;
}

kov_section* section_of_local(kov_file* in, elf_symbol_record* sym) {
  uint32_t shndx = sym->st_shndx;
  kov_section* s;
  if (shndx == elf::SHN_UNDEF)
    s = &kov_undefined_section;
  else if (shndx == elf::SHN_ABS)
    s = &kov_absolute_section;
  else if (shndx == elf::SHN_COMMON)
    s = &kov_common_section;
  else {
    s = shndx < elf::SHN_LORESERVE ? elf_section_for_index(in, shndx) : nullptr;
    // An index that leads to no section is treated as undefined, so callers get a section in every
    // case.
    if (s == nullptr) s = &kov_undefined_section;
  }
  // Merging can move a string or constant, so the symbol's value is translated to the new place.
  // The record is changed in place, and s may be replaced as well. Section symbols are left out
  // because they name the section as a whole.
  if (s->info_type == KOV_SEC_INFO_MERGE && (sym->st_info & 0xf) != elf::STT_SECTION && s->format_data != nullptr) {
    auto* member = static_cast<kov_merge_member*>(elf_section_data(s)->info);
    if (member != nullptr) sym->st_value = _kov_merged_section_offset(in, &s, member, sym->st_value);
  }
  return s;
}

// Decides whether a local goes into the output symbol table on its own account. One refused here
// can still be written later by write_local_for_reloc if a relocation of the output needs it.
bool local_is_written(input_pass& p, const elf_symbol_record& sym, kov_section* s, const char* name) {
  kov_link_info* info = p.st->info;
  if (kov_is_undefined_section(s) || (sym.st_info & 0xf) == elf::STT_SECTION) return false;
  if (info->strip == KOV_STRIP_ALL || info->discard == KOV_DISCARD_ALL) return false;
  // The symbol lies in an ordinary section that was given no place in the output, so it has no
  // address to show.
  if (sym.st_shndx != 0 && sym.st_shndx < elf::SHN_LORESERVE && s->output_section == nullptr) {
    if (info->non_contiguous_regions && info->non_contiguous_regions_warnings)
      info->callbacks->report_message(
          "warning: --enable-non-contiguous-regions discards section `%s' from '%s'\n", s->name, p.in->name);
    return false;
  }
  if (s->output_section != nullptr && !kov_is_absolute_section(s) && s->output_section->owner == p.st->output &&
      section_gone_from_output(p.st->output, s->output_section))
    return false;
  // With partial stripping a name survives if it is in the keep table; without a table no name
  // does.
  if (info->strip == KOV_STRIP_SOME &&
      (info->keep_hash == nullptr || kov_hash_find(info->keep_hash, name, false, false) == nullptr))
    return false;
  // Compiler-made labels are dropped everywhere under one setting. Under the other they go just
  // from merge sections of a final link, where the pieces they marked may have been joined.
  if (p.in->target->is_local_label(p.in, name)) {
    if (info->discard == KOV_DISCARD_L) return false;
    if (info->discard == KOV_DISCARD_SEC_MERGE && (s->flags & KOV_SEC_MERGE) != 0 &&
        !elf_output_is_relocatable(info))
      return false;
  }
  return true;
}

// Fills local_sections and local_indices for the locals, written or not, because relocations look
// up both; -1 means not yet in the output. It must run before any section is relocated. With no
// locals, symbols stays null, and later code sends every index to global_of.
bool write_local_symbols(input_pass& p) {
  elf_final_link_state* st = p.st;
  kov_file* in = p.in;
  elf_file_data* d = elf_data(in);
  uint64_t n = p.counts.locals;
  if (n == 0) return true;
  if (d->symtab_header.contents != nullptr) {
    // The local symbols a reader of the link kept with the file (read through a cookie, or moved by .eh_frame
    // editing) are held decoded, as records: they are copied, not decoded again.
    std::memcpy(st->internal_symbols_buffer, d->symtab_header.contents, n * sizeof(elf_symbol_record));
    p.symbols = st->internal_symbols_buffer;
  } else {
    p.symbols = kov_elf_get_elf_syms(in, &d->symtab_header, n, 0, st->internal_symbols_buffer,
                                     st->external_symbols_buffer, st->extended_index_buffer);
    if (p.symbols == nullptr) return false;
  }
  for (uint64_t i = 0; i < n; i++) {
    st->local_indices[i] = -1;
    elf_symbol_record sym = p.symbols[i];
    // In a bad table globals sit among the locals. The null section is the sign by which
    // relocation code knows to look such an index up through global_of.
    if (d->bad_symtab && (sym.st_info >> 4) != elf::STB_LOCAL) {
      st->local_sections[i] = nullptr;
      continue;
    }
    // The record in the table is passed, not the copy, so that a merged value is seen by the
    // relocation code too. The copy is then taken again, and place_local below changes just the
    // copy: the table must keep input-relative values.
    kov_section* s = section_of_local(in, &p.symbols[i]);
    sym = p.symbols[i];
    st->local_sections[i] = s;
    const char* name = i == 0 ? "" : elf_get_section_string(in, d->symtab_header.sh_link, sym.st_name);
    if (name == nullptr) return false;
    if (i == 0 || !local_is_written(p, sym, s, name)) continue;
    // The input brings its own file symbol, so none needs to be made up for the locals that
    // follow.
    if ((sym.st_info & 0xf) == elf::STT_FILE) {
      if ((in->flags & KOV_FILE_LINKER_CREATED) != 0) continue;
      st->file_symbol_count++;
      p.has_file_symbol = true;
    } else if (!p.has_file_symbol && !write_file_symbol(p)) {
      return false;
    }
    if (s->output_section != nullptr && !place_local(st, s, &sym)) return false;
    // The new symbol lands at the current end of the table, so the count is read before the call.
    // An answer other than 0 or 1 leaves the slot at -1, as the symbol was not written.
    int32_t index = static_cast<int32_t>(st->output->symbol_count);
    int answer = elf_link_output_symbol(st, name, &sym, s, nullptr);
    if (answer == 0) return false;
    if (answer == 1) st->local_indices[i] = index;
  }
  return true;
}

// A local symbol a relocation of the output needs is written when it was not yet.
bool write_local_for_reloc(input_pass& p, uint64_t index, int32_t* out) {
  elf_final_link_state* st = p.st;
  // The index is remembered, so several relocations against one local add a single symbol.
  if (st->local_indices[index] == -1) {
    // With all symbols stripped there is nothing a relocation could name, so the link fails here.
    if (st->info->strip == KOV_STRIP_ALL) {
      kov_set_error(KOV_ERR_INVALID_OPERATION);
      return false;
    }
    elf_symbol_record sym = p.symbols[index];
    kov_section* s = st->local_sections[index];
    elf_file_data* d = elf_data(p.in);
    const char* name = elf_get_section_string(p.in, d->symtab_header.sh_link, sym.st_name);
    if (name == nullptr || s == nullptr) return false;
    if (s->output_section != nullptr && !place_local(st, s, &sym)) return false;
    // A symbol whose section has no place in the output is written as undefined.
    if (s->output_section == nullptr) sym.st_shndx = elf::SHN_UNDEF;
    int32_t at = static_cast<int32_t>(st->output->symbol_count);
    int answer = elf_link_output_symbol(st, name, &sym, s, nullptr);
    if (answer == 0) return false;
    // The relocation needs a real index, so an answer that the symbol was left out cannot be
    // accepted.
    if (answer != 1) kov_internal_abort(__FILE__, __LINE__, "elf_link_input_kov");
    st->local_indices[index] = at;
  }
  *out = st->local_indices[index];
  return true;
}

// The group's signature symbol in a relocatable link: a global's final index comes later, through its entry.
bool settle_group_signature(input_pass& p, kov_section* s) {
  elf_final_link_state* st = p.st;
  if (st->info->resolve_section_groups || (s->flags & KOV_SEC_GROUP) == 0 || (s->flags & KOV_SEC_LINKER_CREATED) != 0)
    return true;
  if (!elf_output_is_relocatable(st->info) || s->output_section == nullptr) return true;
  elf_section_header& out = elf_section_data(s->output_section)->header;
  uint64_t index = elf_section_data(s)->header.sh_info;
  // The marker in the entry requests an index for the symbol, and the same marker in sh_info holds
  // the place until it is known. If no entry is found, sh_info stays as it was.
  if (index >= p.counts.locals || st->local_sections[index] == nullptr) {
    elf_link_entry* e = global_of(p.in, p.counts, index);
    if (e == nullptr) return true;
    e->symbol_index = ELF_SYMBOL_INDEX_NEEDED_BY_RELOC;
    out.sh_info = static_cast<uint32_t>(ELF_SYMBOL_INDEX_NEEDED_BY_RELOC);
    return true;
  }
  elf_symbol_record& sym = p.symbols[index];
  // Section symbols of the inputs are not copied, so the signature becomes the index of the output
  // section's own symbol, or 0 without an output section.
  if ((sym.st_info & 0xf) == elf::STT_SECTION) {
    kov_section* target = st->local_sections[index];
    out.sh_info = target->output_section != nullptr ? static_cast<uint32_t>(target->output_section->target_index) : 0;
    return true;
  }
  int32_t written;
  if (!write_local_for_reloc(p, index, &written)) return false;
  out.sh_info = static_cast<uint32_t>(written);
  return true;
}

// Recognises old constructor tables placed into the newer arrays. The name must end or go on with
// a dot after six characters: .ctors and .ctors.100 match, .ctorsx does not. A table of one
// address or less needs no reversal.
bool is_array_from_ctors(kov_section* s, const reloc_field& f) {
  if (s->size <= f.address_size || s->output_section == nullptr) return false;
  auto from = [&](const char* prefix, const char* array) {
    return std::strncmp(s->name, prefix, 6) == 0 && (s->name[6] == '\0' || s->name[6] == '.') &&
           std::strcmp(s->output_section->name, array) == 0;
  };
  return from(".ctors", ".init_array") || from(".dtors", ".fini_array");
}

// Complex relocation symbols are evaluated and become absolute.
bool evaluate_complex_symbol(input_pass& p, kov_section* s, const elf_reloc_record& r, uint64_t index, unsigned type,
                             const char* name) {
  // The output address of the relocated place, which the expression may refer to. The symbol keeps
  // its expression type, so each relocation that names it evaluates it afresh with its own
  // address.
  uint64_t dot = r.r_offset + s->output_offset + s->output_section->vma;
  uint64_t value = 0;
  const char* text = name;
  if (!elf_eval_complex_symbol(&value, &text, p.in, p.st, dot, p.symbols, p.counts.locals,
                               type == elf::STT_SIGNED_RELOC_EXPR))
    return false;
  // The result is left in the record and in local_sections, where the back end's relocate_section
  // will find it as an ordinary absolute symbol. A global gets the same treatment through its link
  // entry below.
  if (index < p.counts.locals && p.st->local_sections[index] != nullptr && (p.symbols[index].st_info >> 4) == elf::STB_LOCAL) {
    p.symbols[index].st_shndx = elf::SHN_ABS;
    p.symbols[index].st_value = value;
    p.st->local_sections[index] = &kov_absolute_section;
    return true;
  }
  elf_link_entry* e = global_of(p.in, p.counts, index);
  if (e == nullptr) return true;
  e->base.state = LINK_SYM_DEFINED;
  e->base.u.defined.section = &kov_absolute_section;
  e->base.u.defined.value = value;
  return true;
}

// A section sent to the absolute output section counts as discarded. The absolute section itself,
// merge sections and symbols-only sections are excepted.
bool discarded_definition(const kov_section* s) {
  return s != nullptr && !kov_is_absolute_section(s) && s->output_section != nullptr &&
         kov_is_absolute_section(s->output_section) && s->info_type != KOV_SEC_INFO_MERGE &&
         s->info_type != KOV_SEC_INFO_JUST_SYMS;
}

// Runs over the relocations before the back end applies them: it rejects references to missing
// globals, evaluates complex symbols and deals with references into discarded sections. An action
// of ~0u switches off just the last of these.
bool scan_relocs(input_pass& p, kov_section* s, elf_reloc_record* relocs, unsigned action) {
  elf_final_link_state* st = p.st;
  kov_link_info* info = st->info;
  reloc_field f = field_of(st->output);
  const elf_size_ops* ops = elf_size(p.in);
  uint64_t count = uint64_t{s->reloc_count} * ops->relocs_per_external_reloc;
  elf_file_data* d = elf_data(p.in);
  for (uint64_t k = 0; k < count; k++) {
    const elf_reloc_record& r = relocs[k];
    uint64_t index = r.r_info >> f.shift;
    if (index == 0) continue;
    unsigned type;
    // Points at the slot that holds the symbol's section, in the link entry or in local_sections.
    // Changing it redirects later uses of the symbol as well, not just this relocation.
    kov_section** section_ref = nullptr;
    const char* name;
    elf_link_entry* e = nullptr;
    if (index >= p.counts.locals || st->local_sections[index] == nullptr) {
      e = global_of(p.in, p.counts, index);
      if (e == nullptr) {
        kov_report_error("error: %pB contains a reloc (%#llx) for section %pA that references a non-existent global symbol",
                         p.in, static_cast<unsigned long long>(r.r_info), s);
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      type = e->type;
      // The symbol is still defined in a file claimed by a plugin although ordinary code refers to
      // it. It is put back to undefined so that the relocation does not use that definition.
      if (elf_entry_is_defined(e) && (e->referenced_by_object || e->base.referenced_regular) &&
          (e->base.u.defined.section->flags & KOV_SEC_LINKER_CREATED) == 0 &&
          e->base.u.defined.section->owner != nullptr &&
          (e->base.u.defined.section->owner->flags & KOV_FILE_PLUGIN) != 0) {
        kov_file* claimed = e->base.u.defined.section->owner;
        e->base.state = LINK_SYM_UNDEFINED;
        e->base.u.undefined.file = claimed;
      }
      if (elf_entry_is_defined(e)) section_ref = &e->base.u.defined.section;
      name = elf_entry_name(e);
    } else {
      type = p.symbols[index].st_info & 0xf;
      section_ref = &st->local_sections[index];
      name = elf_symbol_name_of(p.in, &d->symtab_header, &p.symbols[index], *section_ref);
      if (name == nullptr) name = "";
    }
    if ((type == elf::STT_RELOC_EXPR || type == elf::STT_SIGNED_RELOC_EXPR) && !elf_output_is_relocatable(info)) {
      if (!evaluate_complex_symbol(p, s, r, index, type, name)) return false;
      continue;
    }
    if (action == ~0u || section_ref == nullptr || !discarded_definition(*section_ref)) continue;
    kov_section* gone = *section_ref;
    // Complaining and redirecting are separate bits, so a section may ask for both, one or
    // neither.
    if ((action & ELF_DISCARDED_COMPLAIN) != 0)
      info->callbacks->report_message(
          "%X`%s' referenced in section `%pA' of %pB: defined in discarded section `%pA' of %pB\n", name, s, p.in,
          gone, gone->owner);
    // If no kept copy matches in symbols and size, the reference stays with the discarded section.
    if ((action & ELF_DISCARDED_PRETEND) != 0) {
      kov_section* kept = elf_match_kept_section(gone, info);
      if (kept != nullptr) *section_ref = kept;
    }
  }
  return true;
}

// The relocations of an input section, rewritten against the output's offsets and symbol indices.
bool rewrite_relocs(input_pass& p, kov_section* s, elf_reloc_record* relocs) {
  // Rewrites the records in place, REL ones first and RELA ones after them, then hands each part
  // to the back end. Alongside, each output relocation gets an owner slot: the link entry for a
  // global, whose index is filled in later, or null when the index is already settled.
  elf_final_link_state* st = p.st;
  kov_file* output = st->output;
  kov_link_info* info = st->info;
  kov_section* out = s->output_section;
  elf_section_private* osp = elf_section_data(out);
  elf_section_private* isp = elf_section_data(s);
  const elf_backend_hooks* bed = elf_hooks(output);
  const elf_size_ops* ops = elf_size(output);
  reloc_field f = field_of(output);
  const unsigned per = ops->relocs_per_external_reloc;
  bool relocatable = elf_output_is_relocatable(info);

  uint64_t rel_count = isp->rel.header != nullptr && isp->rel.header->sh_entsize != 0
                           ? isp->rel.header->sh_size / isp->rel.header->sh_entsize
                           : 0;
  uint64_t rela_count = isp->rela.header != nullptr && isp->rela.header->sh_entsize != 0
                            ? isp->rela.header->sh_size / isp->rela.header->sh_entsize
                            : 0;
  // Checked before any owner slot is written, as nothing below tests the bounds again. With room
  // for 10, 8 used and 3 to add, 11 exceeds 10 and the link fails.
  if ((rel_count != 0 && osp->rel.header == nullptr) || (rela_count != 0 && osp->rela.header == nullptr) ||
      (rel_count != 0 && (osp->rel.entry_owners == nullptr ||
                          uint64_t{osp->rel.count} + rel_count > part_capacity(osp->rel))) ||
      (rela_count != 0 && (osp->rela.entry_owners == nullptr ||
                           uint64_t{osp->rela.count} + rela_count > part_capacity(osp->rela)))) {
    kov_report_error("%pB: %llu relocations of %pB section %pA do not fit in output section %pA", output,
                     static_cast<unsigned long long>(rel_count + rela_count), p.in, s, out);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  // One external relocation may be held as several internal records, so positions in relocs count
  // in steps of per, while owner moves one slot for each step.
  uint64_t rela_start = rel_count * per;
  uint64_t total = (rel_count + rela_count) * per;
  elf_link_entry** owner = rel_count != 0 ? osp->rel.entry_owners + osp->rel.count : nullptr;
  bool adjust_addends = false;
  // Offsets in a relocatable output are relative to the output section; otherwise relocations
  // carry addresses.
  uint64_t base = s->output_offset + (relocatable ? 0 : out->vma);
  uint64_t last_offset = base;
  for (uint64_t k = 0; k < total; k += per) {
    // The RELA part begins here, at once if there are no REL records. Its owners lie in another
    // array, and just these records have an addend field to adjust.
    if (k == rela_start) {
      owner = rela_count != 0 ? osp->rela.entry_owners + osp->rela.count : nullptr;
      adjust_addends = elf_has_option(output, elf_option::RELOCATABLE_ADJUSTS_ADDENDS);
    }
    elf_reloc_record* r = &relocs[k];
    uint64_t offset = elf_output_offset_in_section(output, info, s, r->r_offset);
    // The relocated place was removed by section editing. The record stays, since its slot is
    // already counted, but becomes empty, and it takes the last good offset so that the offsets do
    // not jump backwards.
    if (offset == ~uint64_t{0} || offset == ~uint64_t{1}) {
      for (unsigned j = 0; j < per; j++) r[j] = {last_offset, 0, 0};
      *owner++ = nullptr;
      continue;
    }
    for (unsigned j = 0; j < per; j++) r[j].r_offset = offset + base;
    last_offset = offset + base;
    uint64_t index = r->r_info >> f.shift;
    if (index == 0) {
      *owner++ = nullptr;
      continue;
    }
    if (index >= p.counts.locals || st->local_sections[index] == nullptr) {
      elf_link_entry* e = global_of(p.in, p.counts, index);
      if (e == nullptr) {
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      // Several relocations may name one symbol; its final index is written by the relocation adjustment.
      e->symbol_index = ELF_SYMBOL_INDEX_NEEDED_BY_RELOC;
      *owner++ = e;
      continue;
    }
    *owner++ = nullptr;
    int32_t new_index;
    const elf_symbol_record& sym = p.symbols[index];
    // Section symbols of the inputs are not copied to the output, so the relocation is turned to
    // the output section's symbol and the addend makes up the difference.
    if ((sym.st_info & 0xf) == elf::STT_SECTION) {
      kov_section* sec = st->local_sections[index];
      if (sec != nullptr && kov_is_absolute_section(sec)) {
        new_index = 0;
      } else {
        if (sec == nullptr || sec->owner == nullptr || sec->output_section == nullptr) {
          kov_set_error(KOV_ERR_BAD_VALUE);
          return false;
        }
        kov_section* target = sec->output_section;
        // The section was discarded but a copy was kept, so the relocation follows the output
        // section of that copy.
        if (kov_is_absolute_section(target) && sec->kept_section != nullptr &&
            sec->kept_section->output_section != nullptr) {
          target = sec->kept_section->output_section;
          r->r_addend -= static_cast<int64_t>(target->vma);
        }
        new_index = 0;
        if (!kov_is_absolute_section(target)) {
          new_index = target->target_index;
          // This output section has no section symbol, so a replacement section is used and the
          // addend takes up the distance: going from vma 0x1000 to 0xf00 adds 0x100.
          if (new_index == 0) {
            r->r_addend += static_cast<int64_t>(target->vma);
            target = kov_link_replacement_section(output, target, target->vma);
            r->r_addend -= static_cast<int64_t>(target->vma);
            new_index = target->target_index;
          }
          // The symbol now means the start of the output section and not of this input's part. For
          // an input placed at 0x40, addend 8 becomes 0x48.
          if (adjust_addends) r->r_addend += static_cast<int64_t>(sec->output_offset);
        }
      }
    } else if (!write_local_for_reloc(p, index, &new_index)) {
      return false;
    }
    // Just the symbol index changes; the type bits are carried over.
    r->r_info = (static_cast<uint64_t>(new_index) << f.shift) | (r->r_info & f.type_mask);
  }
  // Comes after the loop, so a bad symbol in any record fails before the relocations of this
  // section are handed over.
  if (rel_count != 0 && !bed->write_output_relocs(output, s, isp->rel.header, relocs, osp->rel.entry_owners))
    return false;
  if (rela_count != 0 &&
      !bed->write_output_relocs(output, s, isp->rela.header, relocs + rela_start, osp->rela.entry_owners))
    return false;
  return true;
}

bool write_contents(input_pass& p, kov_section* s, uint8_t* contents) {
  elf_final_link_state* st = p.st;
  kov_file* output = st->output;
  const elf_backend_hooks* bed = elf_hooks(output);
  // The back end has the first say; true means it has written the section itself. Next come the
  // section kinds that were edited or merged and need their own writer, and last the plain copy.
  if (bed->write_section != nullptr && bed->write_section(output, st->info, s, contents)) return true;
  elf_link_table* table = elf_link_table_of(st->info);
  switch (s->info_type) {
    case KOV_SEC_INFO_STABS:
      return kov_stabs_write_section(output, &table->stabs_info, s,
                                     static_cast<kov_stabs_section_info*>(elf_section_data(s)->info), contents);
    case KOV_SEC_INFO_EH_FRAME: return elf_eh_frame_write_section(output, st->info, s, contents);
    case KOV_SEC_INFO_EH_FRAME_ENTRY: return elf_eh_frame_write_entry(output, st->info, s, contents);
    case KOV_SEC_INFO_MERGE:
      return _kov_write_merged_section(output, s, static_cast<kov_merge_member*>(elf_section_data(s)->info));
    default: break;
  }
  if ((s->flags & KOV_SEC_EXCLUDE) != 0) return true;
  uint64_t at = s->output_offset * octets(output);
  if ((s->flags & KOV_SEC_ELF_REVERSE_COPY) == 0)
    return kov_write_section_contents(output, s->output_section, contents, at, s->size);
  // Constructor tables run from the last entry to the first, the newer arrays from first to last,
  // so the words are written in reverse. A 24-byte table of 8-byte words is taken from offsets 16,
  // 8 and 0, while the output position rises.
  uint64_t word = field_of(output).address_size;
  for (uint64_t from = s->size; from >= word; from -= word, at += word)
    if (!kov_write_section_contents(output, s->output_section, contents + from - word, at, word)) return false;
  return true;
}

// The order matters: the relocations are scanned first, since that settles symbols the back end
// will use; the back end then patches the contents; the records are rewritten for the output after
// that, because the back end needs the input's indices; the contents go out last.
bool relocate_and_write(input_pass& p, kov_section* s) {
  elf_final_link_state* st = p.st;
  kov_file* output = st->output;
  kov_link_info* info = st->info;
  const elf_backend_hooks* bed = elf_hooks(output);
  uint8_t* contents;
  if (elf_section_data(s)->header.contents != nullptr) {
    contents = elf_section_data(s)->header.contents;
    if (elf_has_option(output, elf_option::KEEPS_RAW_SIZE) && s->raw_size != 0 && s->raw_size < s->size) {
      std::memcpy(st->contents_buffer, contents, s->raw_size);
      contents = st->contents_buffer;
    }
  } else {
    // An edited section (.eh_frame, .stab) is read whole: its relocations and its writer work on the raw bytes.
    contents = st->contents_buffer;
    uint64_t raw = s->raw_size != 0 ? s->raw_size : s->size;
    if (raw != 0 && !kov_read_section_contents(p.in, s, contents, 0, raw)) return false;
    // A section that has grown beyond its bytes in the file gets a zeroed tail: raw 0x20 and size
    // 0x28 leave 8 zero bytes.
    if (s->size > raw) std::memset(contents + raw, 0, s->size - raw);
  }
  if ((s->flags & KOV_SEC_RELOC) != 0 && s->reloc_count != 0) {
    elf_reloc_record* relocs = elf_link_load_relocs(p.in, s, st->external_relocs_buffer, st->internal_relocs_buffer,
                                                    false);
    if (relocs == nullptr) return false;
    reloc_field f = field_of(output);
    if (is_array_from_ctors(s, f)) {
      // Reversal moves whole addresses, so the section must hold exactly one address for each
      // relocation: three relocations with 8-byte addresses need 24 bytes.
      if (s->size * elf_size(p.in)->relocs_per_external_reloc != uint64_t{s->reloc_count} * f.address_size) {
        kov_report_error("error: %pB: size of section %pA is not multiple of address size", p.in, s);
        kov_set_error(KOV_ERR_BAD_VALUE);
        return false;
      }
      // Acted on by write_contents. The relocations are still applied at their input positions,
      // before the words change places.
      s->flags |= KOV_SEC_ELF_REVERSE_COPY;
    }
    unsigned action;
    const elf_backend_hooks* in_bed = elf_hooks(p.in);
    // For these kinds, and where the input's back end asks for it, the scan leaves references to
    // discarded sections alone.
    if (s->info_type == KOV_SEC_INFO_STABS || s->info_type == KOV_SEC_INFO_EH_FRAME ||
        s->info_type == KOV_SEC_INFO_EH_FRAME_ENTRY ||
        (in_bed->skip_discarded_reloc_check != nullptr && in_bed->skip_discarded_reloc_check(s)))
      action = ~0u;
    else
      action = bed->discarded_section_action != nullptr ? bed->discarded_section_action(s) : 0;
    if (!scan_relocs(p, s, relocs, action)) return false;
    if (bed->relocate_section == nullptr) {
      kov_report_error("%pB: the output's back end cannot relocate section %pA", p.in, s);
      kov_set_error(KOV_ERR_INVALID_OPERATION);
      return false;
    }
    int answer = bed->relocate_section(output, info, p.in, s, contents, relocs, p.symbols, st->local_sections);
    if (answer == 0) return false;
    // An answer of 2 asks for the relocations to be put out even when neither a relocatable output
    // nor emit_relocs calls for it.
    if ((answer == 2 || elf_output_is_relocatable(info) || info->emit_relocs) && !rewrite_relocs(p, s, relocs))
      return false;
  }
  return write_contents(p, s, contents);
}

}  // namespace

// How many relocations the output section has room for: sh_size 0x48 with entries of 0x18 gives 3.
// A missing header or a zero entry size gives 0, so callers find no room and do not write.
uint64_t part_capacity(const elf_reloc_part& part) {
  const elf_section_header* h = part.header;
  return h != nullptr && h->sh_entsize != 0 ? h->sh_size / h->sh_entsize : 0;
}

// Handles one input from start to end. Locals come first because relocating any section needs
// their sections and indices; the sections follow in file order, and the first failure stops the
// link. A shared library contributes no sections or locals here.
bool elf_link_input_kov(elf_final_link_state* st, kov_file* in) {
  if (elf_is_shared_library(in)) return true;
  kov_file* output = st->output;
  int32_t abi = elf_hooks(output)->required_os_abi;
  if (abi == 0 || abi == 3 || abi == 9) {
    unsigned uses = elf_data(in)->zul_osabi_uses;
    // The retain bit is passed on just to a relocatable output; the other bits add up over the
    // inputs.
    if (!elf_output_is_relocatable(st->info)) uses &= ~ELF_OSABI_USES_RETAIN;
    elf_data(output)->zul_osabi_uses |= uses;
  }
  input_pass p{st, in, counts_of(in), nullptr, false};
  if (!write_local_symbols(p)) return false;
  for (kov_section* s = in->first_section; s != nullptr; s = s->next) {
    if (!s->linker_mark) continue;
    // Done ahead of the tests below, which would skip a group section without contents and leave
    // its signature unsettled.
    if (!settle_group_signature(p, s)) return false;
    if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0 || (s->flags & KOV_SEC_LINKER_CREATED) != 0) continue;
    // An empty section is skipped unless it has relocations, which must still be checked and
    // perhaps written.
    if (s->size == 0 && ((s->flags & KOV_SEC_RELOC) == 0 || s->reloc_count == 0)) continue;
    if (!relocate_and_write(p, s)) return false;
  }
  return true;
}

// Writes one relocation requested by the link itself, not read from an input. It picks the next
// free slot, settles the symbol, stores the addend in the contents or the record, and encodes the
// record.
bool elf_reloc_link_order(kov_file* output, kov_link_info* info, kov_section* out, kov_link_order_entry* order) {
  kov_link_order_reloc* lr = order->u.reloc.p;
  const kov_howto* howto = kov_lookup_howto_by_code(output, lr->code);
  if (howto == nullptr) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  uint64_t addend = lr->addend;
  elf_section_private* osp = elf_section_data(out);
  // The REL part is taken if the output section has one, otherwise the RELA part. The fill count
  // must still be below the capacity, since both the owner slot and the record are written at that
  // position.
  elf_reloc_part* part = osp->rel.header != nullptr ? &osp->rel : osp->rela.header != nullptr ? &osp->rela : nullptr;
  if (part == nullptr || part->entry_owners == nullptr || part->count >= part_capacity(*part)) {
    kov_report_error("%pB: relocation link order of %pA has no room in its relocation section", output, out);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  elf_link_entry** owner = part->entry_owners + part->count;
  // Index 0 with a null owner stands for no symbol, and it remains so if the name is not found
  // below.
  uint64_t index = 0;
  *owner = nullptr;
  if (order->kind == LINK_ORDER_SECTION_RELOC) {
    // The output section's index doubles as the index of its section symbol, so 0 means there is
    // no symbol to name.
    index = static_cast<uint64_t>(lr->target.section->target_index);
    if (index == 0) {
      kov_report_error("%pB: relocation against section %pA that has no section symbol", output, lr->target.section);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
  } else {
    auto* e = elf_entry(kov_link_lookup_symbol_wrapped(output, info, lr->target.name, false, false, true));
    // A symbol defined in the link is replaced by the section symbol of its output section, and
    // the section's place moves into the addend: vma 0x1000 with output_offset 0x20 adds 0x1020.
    if (e != nullptr && elf_entry_is_defined(e)) {
      kov_section* s = e->base.u.defined.section;
      index = s->output_section != nullptr ? static_cast<uint64_t>(s->output_section->target_index) : 0;
      if (s->output_section != nullptr) addend += s->output_section->vma + s->output_offset;
    } else if (e != nullptr) {
      // Not defined here, so the relocation must name the symbol itself. The marker requests an
      // index, and the owner slot lets it be filled in later.
      e->symbol_index = ELF_SYMBOL_INDEX_NEEDED_BY_RELOC;
      *owner = e;
    } else {
      info->callbacks->on_unattached_reloc(info, lr->target.name, nullptr, nullptr, 0);
    }
  }
  // This type keeps its addend in the section's bytes, so those are built in a zeroed buffer and
  // written at the relocated place. With a zero addend nothing is written.
  if (howto->partial_in_place && addend != 0) {
    unsigned size = kov_get_reloc_size(howto);
    std::vector<uint8_t> buffer(size == 0 ? 1 : size, 0);
    kov_reloc_status status = _kov_relocate_contents(howto, output, addend, buffer.data());
    // An overflow is reported through the callback and the relocation is still written. Any other
    // failure cannot be handled and aborts.
    if (status == RELOC_STATUS_OVERFLOW) {
      const char* name = order->kind == LINK_ORDER_SECTION_RELOC ? lr->target.section->name : lr->target.name;
      info->callbacks->on_reloc_overflow(info, nullptr, name, howto->name, addend, nullptr, nullptr, 0);
    } else if (status != RELOC_STATUS_OK) {
      kov_internal_abort(__FILE__, __LINE__, "elf_reloc_link_order");
    }
    if (!kov_write_section_contents(output, out, buffer.data(), order->offset * octets(output), size)) return false;
  }
  const elf_size_ops* ops = elf_size(output);
  uint64_t offset = order->offset + (elf_output_is_relocatable(info) ? 0 : out->vma);
  elf_reloc_record records[3] = {};
  // All internal records that make up one external relocation get the offset; the first carries
  // symbol, type and addend, and the others keep zeros there.
  for (unsigned j = 0; j < ops->relocs_per_external_reloc && j < 3; j++) records[j].r_offset = offset;
  records[0].r_info = ops->elf_class == 2 ? elf64_make_reloc_info(index, howto->type)
                                          : elf32_make_reloc_info(static_cast<uint32_t>(index), howto->type);
  elf_section_header* h = part->header;
  // A REL record has no addend field, so the addend is stored just for RELA. The slot is the fill
  // count times the record size: with 24-byte records the third one starts at byte 48.
  if (h->sh_type == elf::SHT_REL) {
    ops->encode_rel(output, records, h->contents + uint64_t{part->count} * ops->rel_size);
  } else {
    records[0].r_addend = static_cast<int64_t>(addend);
    ops->encode_rela(output, records, h->contents + uint64_t{part->count} * ops->rela_size);
  }
  // Raised last, so a request that failed earlier has not used up a slot.
  part->count++;
  return true;
}
