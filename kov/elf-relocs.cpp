// ELF relocation reading (section and dynamic relocations, secondary relocations) and the generic special function.
#include "kov/elf-write.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct heap_deleter {
  void operator()(void* p) const { std::free(p); }
};

bool is_rela_size(const kov_file* file, uint64_t entsize) { return entsize == elf_size(file)->rela_size; }
bool is_rel_size(const kov_file* file, uint64_t entsize) { return entsize == elf_size(file)->rel_size; }

uint64_t symbol_index_of(const kov_file* file, uint64_t info) {
  return elf_size(file)->address_bits == 64 ? elf64_reloc_symbol_index(info) : elf32_reloc_symbol_index(info);
}

// Reads a table of relocation records into a heap buffer after checking that it lies within the file.
std::unique_ptr<uint8_t, heap_deleter> read_table(kov_file* file, const elf_section_header* h) {
  if (!elf_range_within_file(h->sh_offset, h->sh_size, kov_io_file_size(file))) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return nullptr;
  }
  if (h->sh_offset > static_cast<uint64_t>(INT64_MAX) ||
      kov_io_seek(file, static_cast<int64_t>(h->sh_offset), SEEK_SET) != 0)
    return nullptr;
  std::unique_ptr<uint8_t, heap_deleter> buffer(static_cast<uint8_t*>(kov_heap_alloc(h->sh_size == 0 ? 1 : h->sh_size)));
  if (buffer == nullptr) return nullptr;
  if (kov_io_read(buffer.get(), h->sh_size, file) != static_cast<int64_t>(h->sh_size)) return nullptr;
  return buffer;
}

bool lookup_howto(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record, bool rela) {
  const elf_backend_hooks* hooks = elf_hooks(file);
  bool ok;
  if (rela && hooks->rela_howto_lookup != nullptr)
    ok = hooks->rela_howto_lookup(file, entry, record);
  else if (hooks->rel_howto_lookup != nullptr)
    ok = hooks->rel_howto_lookup(file, entry, record);
  else
    ok = hooks->rela_howto_lookup(file, entry, record);
  return ok && entry->howto != nullptr;
}

// The internal form of relocation record p of a REL or RELA table.
elf_reloc_record decode_reloc_record(kov_file* file, const elf_size_ops* ops, const uint8_t* p, bool rela) {
  elf_reloc_record r{};
  if (rela)
    ops->decode_rela(file, p, &r);
  else
    ops->decode_rel(file, p, &r);
  return r;
}

// Points relocation i at symbol index sym (0: none, so the absolute symbol). An index past the table is
// reported and answered with the absolute symbol; returns false then.
bool resolve_reloc_symbol(kov_file* file, kov_section* section, uint64_t i, uint64_t sym, uint64_t limit,
                          kov_symbol** symbols, kov_reloc_entry* e) {
  if (sym == 0) {
    e->symbol = kov_absolute_section.symbol_ptr;
  } else if (sym > limit || symbols == nullptr) {
    kov_report_error("%pB(%pA): relocation %d has invalid symbol index %ld", file, section, static_cast<int>(i),
                     static_cast<long>(sym));
    kov_set_error(KOV_ERR_BAD_VALUE);
    e->symbol = kov_absolute_section.symbol_ptr;
    return false;
  } else {
    e->symbol = &symbols[sym - 1];
  }
  return true;
}

bool load_relocs_from_section(kov_file* file, kov_section* section, const elf_section_header* h, uint64_t count,
                              kov_reloc_entry* out, kov_symbol** symbols, bool dynamic) {
  auto buffer = read_table(file, h);
  if (buffer == nullptr) return false;
  const elf_size_ops* ops = elf_size(file);
  bool rela = is_rela_size(file, h->sh_entsize);
  if (!rela && !is_rel_size(file, h->sh_entsize)) kov_assertion_failed(__FILE__, __LINE__);
  uint64_t entsize = h->sh_entsize;
  // The caller derived the count from sh_size / sh_entsize, so every entry lies inside the buffer.
  if (entsize == 0 || count > h->sh_size / entsize) return false;
  uint64_t limit = dynamic ? file->dynamic_symbol_count : file->symbol_count;
  bool linked_image = elf_is_linked_image(file);
  for (uint64_t i = 0; i < count; i++) {
    elf_reloc_record r = decode_reloc_record(file, ops, buffer.get() + i * entsize, rela);
    kov_reloc_entry* e = &out[i];
    e->address = r.r_offset;
    if (linked_image && !dynamic) e->address -= section->vma;
    // A bad symbol index is reported but leaves the rest of the table usable.
    resolve_reloc_symbol(file, section, i, symbol_index_of(file, r.r_info), limit, symbols, e);
    e->addend = static_cast<uint64_t>(r.r_addend);
    if (!lookup_howto(file, e, &r, rela)) return false;
  }
  return true;
}

uint64_t entries_of(const elf_section_header* h) {
  if (h == nullptr || h->sh_entsize == 0) return 0;
  return h->sh_size / h->sh_entsize;
}

bool load_reloc_table(kov_file* file, kov_section* section, kov_symbol** symbols, bool dynamic) {
  if (section->relocs != nullptr) return true;
  elf_section_private* sp = elf_section_data(section);
  if (sp == nullptr) return true;
  const elf_section_header* rel;
  const elf_section_header* rela;
  uint64_t rel_count, rela_count;
  if (!dynamic) {
    if ((section->flags & KOV_SEC_RELOC) == 0 || section->reloc_count == 0) return true;
    rel = sp->rel.header;
    rela = sp->rela.header;
    rel_count = entries_of(rel);
    rela_count = entries_of(rela);
    if (rel_count + rela_count != section->reloc_count) return false;
    bool position_ok = (rel != nullptr && section->reloc_file_pos == static_cast<int64_t>(rel->sh_offset)) ||
                       (rela != nullptr && section->reloc_file_pos == static_cast<int64_t>(rela->sh_offset));
    if (!position_ok) kov_assertion_failed(__FILE__, __LINE__);
  } else {
    if (section->size == 0) return true;
    rel = &sp->header;
    rela = nullptr;
    rel_count = entries_of(rel);
    rela_count = 0;
    uint64_t bytes;
    if (__builtin_mul_overflow(rel_count, uint64_t{32}, &bytes)) {
      kov_set_error(KOV_ERR_TOO_BIG);
      return false;
    }
  }
  uint64_t total = rel_count + rela_count;
  // Both tables were checked to lie in the file when read below; bound the array by their sizes first.
  uint64_t file_size = kov_io_file_size(file);
  if ((rel != nullptr && !elf_range_within_file(rel->sh_offset, rel->sh_size, file_size)) ||
      (rela != nullptr && !elf_range_within_file(rela->sh_offset, rela->sh_size, file_size))) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return false;
  }
  auto* entries = static_cast<kov_reloc_entry*>(kov_pool_zalloc(file, (total == 0 ? 1 : total) * sizeof(kov_reloc_entry)));
  if (entries == nullptr) return false;
  if (rel_count != 0 && !load_relocs_from_section(file, section, rel, rel_count, entries, symbols, dynamic)) return false;
  if (rela_count != 0 &&
      !load_relocs_from_section(file, section, rela, rela_count, entries + rel_count, symbols, dynamic))
    return false;
  if (!elf_hooks(file)->read_secondary_relocs(file, section, symbols, dynamic)) return false;
  section->relocs = entries;
  return true;
}

bool is_dynamic_reloc_section(const elf_file_data* d, const kov_section* s) {
  const elf_section_private* sp = elf_section_data(s);
  if (sp == nullptr) return false;
  const elf_section_header& h = sp->header;
  return (h.sh_type == elf::SHT_REL || h.sh_type == elf::SHT_RELA) && h.sh_link == d->dynsym_index;
}

}  // namespace

bool elf64_load_reloc_table(kov_file* file, kov_section* section, kov_symbol** symbols, bool dynamic) {
  return load_reloc_table(file, section, symbols, dynamic);
}
bool elf32_load_reloc_table(kov_file* file, kov_section* section, kov_symbol** symbols, bool dynamic) {
  return load_reloc_table(file, section, symbols, dynamic);
}

int64_t elf_reloc_table_bound(kov_file* file, kov_section* section) {
  if (section->reloc_count != 0 && file->direction != KOV_DIR_WRITE) {
    uint64_t file_size = kov_io_file_size(file);
    elf_section_private* sp = elf_section_data(section);
    if (sp != nullptr && file_size != 0) {
      // The caller allocates what this answers: the relocation tables themselves must lie within the file.
      bool truncated = file_size < sp->header.sh_size;
      for (const elf_section_header* h : {sp->rel.header, sp->rela.header})
        if (h != nullptr && !elf_range_within_file(h->sh_offset, h->sh_size, file_size)) truncated = true;
      if (truncated) {
        kov_set_error(KOV_ERR_TRUNCATED);
        return -1;
      }
    }
  }
  if (section->reloc_count >= 0xfffffff) {
    kov_set_error(KOV_ERR_TOO_BIG);
    return -1;
  }
  return (int64_t{section->reloc_count} + 1) * 8;
}

int64_t elf_read_relocs(kov_file* file, kov_section* section, kov_reloc_entry** out, kov_symbol** symbols) {
  if (!elf_size(file)->read_reloc_table(file, section, symbols, false)) return -1;
  auto* entries = static_cast<kov_reloc_entry*>(section->relocs);
  for (uint32_t i = 0; i < section->reloc_count; i++) out[i] = &entries[i];
  out[section->reloc_count] = nullptr;
  return section->reloc_count;
}

int64_t elf_dynamic_reloc_table_bound(kov_file* file) {
  elf_file_data* d = elf_data(file);
  if (d->dynsym_index == 0) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return -1;
  }
  uint64_t bytes = 0, count = 1;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if (!is_dynamic_reloc_section(d, s)) continue;
    const elf_section_header& h = elf_section_data(s)->header;
    if (__builtin_add_overflow(bytes, s->size, &bytes)) {
      kov_set_error(KOV_ERR_TRUNCATED);
      return -1;
    }
    count += entries_of(&h);
    if (count > 0xfffffff) {
      kov_set_error(KOV_ERR_TOO_BIG);
      return -1;
    }
  }
  uint64_t file_size = kov_io_file_size(file);
  if (count > 1 && file->direction != KOV_DIR_WRITE && file_size != 0 && file_size < bytes) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return -1;
  }
  return static_cast<int64_t>(count * 8);
}

int64_t elf_read_dynamic_relocs(kov_file* file, kov_reloc_entry** out, kov_symbol** symbols) {
  elf_file_data* d = elf_data(file);
  if (d->dynsym_index == 0) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return -1;
  }
  int64_t total = 0;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if (!is_dynamic_reloc_section(d, s)) continue;
    if (!elf_size(file)->read_reloc_table(file, s, symbols, true)) return -1;
    uint64_t n = entries_of(&elf_section_data(s)->header);
    auto* entries = static_cast<kov_reloc_entry*>(s->relocs);
    for (uint64_t i = 0; i < n && entries != nullptr; i++) out[total++] = &entries[i];
  }
  out[total] = nullptr;
  return total;
}

kov_reloc_status elf_generic_reloc(kov_file*, kov_reloc_entry* entry, kov_symbol* symbol, void*,
                                   kov_section* input_section, kov_file* output_file, char**) {
  if (output_file != nullptr) {
    if ((symbol->flags & KOV_SYM_SECTION_SYM) == 0 && (!entry->howto->partial_in_place || entry->addend == 0)) {
      entry->address += input_section->output_offset;
      return RELOC_STATUS_OK;
    }
    return RELOC_STATUS_CONTINUE;
  }
  if (!entry->howto->pc_relative && symbol->section != nullptr &&
      (symbol->section->flags & KOV_SEC_DEBUGGING) != 0 && (input_section->flags & KOV_SEC_DEBUGGING) != 0 &&
      symbol->section->output_section != nullptr)
    entry->addend -= symbol->section->output_section->vma;
  return RELOC_STATUS_CONTINUE;
}

// -------------------------------------------------------------------------------------------------------------
// Secondary relocations

bool elf_init_secondary_relocs(kov_file* file, elf_section_header* header, const char* name, unsigned index) {
  if (header->sh_type != elf::SHT_RELA) return false;
  header->sh_type = elf::SHT_SECONDARY_RELOC;
  return elf_build_section_from_header(file, header, name, index);
}

bool elf_load_secondary_relocs(kov_file* file, kov_section* section, kov_symbol** symbols, bool dynamic) {
  elf_section_private* target = elf_section_data(section);
  if (target == nullptr || !target->has_secondary_relocs) return true;
  const elf_backend_hooks* hooks = elf_hooks(file);
  const elf_size_ops* ops = hooks->size_ops;
  bool result = true;
  uint64_t limit = dynamic ? file->dynamic_symbol_count : file->symbol_count;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    elf_section_private* sp = elf_section_data(s);
    if (sp == nullptr) continue;
    const elf_section_header& h = sp->header;
    if (h.sh_type != elf::SHT_SECONDARY_RELOC || h.sh_info != static_cast<uint32_t>(target->index)) continue;
    bool rela = h.sh_entsize == ops->rela_size;
    if (!rela && h.sh_entsize != ops->rel_size) continue;
    if (hooks->rela_howto_lookup == nullptr) return false;
    auto buffer = read_table(file, &h);
    if (buffer == nullptr) {
      result = false;
      continue;
    }
    uint64_t count = h.sh_size / h.sh_entsize;
    auto* entries = static_cast<kov_reloc_entry*>(kov_pool_zalloc(file, (count == 0 ? 1 : count) * sizeof(kov_reloc_entry)));
    if (entries == nullptr) {
      result = false;
      continue;
    }
    for (uint64_t i = 0; i < count; i++) {
      elf_reloc_record r = decode_reloc_record(file, ops, buffer.get() + i * h.sh_entsize, rela);
      kov_reloc_entry* e = &entries[i];
      e->address = elf_is_linked_image(file) ? r.r_offset - section->vma : r.r_offset;
      uint64_t sym = symbol_index_of(file, r.r_info);
      if (!resolve_reloc_symbol(file, section, i, sym, limit, symbols, e))
        result = false;
      else if (sym != 0)
        symbols[sym - 1]->flags |= KOV_SYM_KEEP;
      e->addend = static_cast<uint64_t>(r.r_addend);
      if (!hooks->rela_howto_lookup(file, e, &r) || e->howto == nullptr) result = false;
    }
    sp->info = entries;
  }
  return result;
}

namespace {

bool secondary_error(const char* format, kov_file* file, kov_section* section) {
  kov_report_error(format, file, section);
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

}  // namespace

// A secondary relocation section of a copy takes the input's relocations and links to the output's tables.
bool elf_copy_special_header_links(kov_file* input, kov_file* output, const elf_section_header* in,
                                   elf_section_header* out) {
  if (in == nullptr) return false;
  if (in->sh_type != elf::SHT_SECONDARY_RELOC) return true;
  if (in->section == nullptr || out->section == nullptr) return false;
  kov_section* os = out->section;
  elf_section_private* op = elf_section_data(os);
  if (op->info != nullptr) kov_assertion_failed(__FILE__, __LINE__);
  op->info = elf_section_data(in->section)->info;
  out->sh_type = elf::SHT_RELA;
  out->sh_link = elf_data(output)->symtab_index;
  if (out->sh_link == 0)
    return secondary_error("%pB(%pA): link section cannot be set because the output file does not have a symbol table",
                           output, os);
  elf_file_data* d = elf_data(input);
  if (in->sh_info == 0 || in->sh_info >= d->section_count)
    return secondary_error("%pB(%pA): info section index is invalid", output, os);
  kov_section* target = d->section_headers[in->sh_info]->section;
  if (target == nullptr || target->output_section == nullptr)
    return secondary_error("%pB(%pA): info section index cannot be set because the section is not in the output",
                           output, os);
  out->sh_info = static_cast<uint32_t>(elf_section_data(target->output_section)->index);
  elf_section_data(target->output_section)->has_secondary_relocs = 1;
  return true;
}

bool elf_write_secondary_relocs(kov_file* file, kov_section* section) {
  if (section == nullptr) return false;
  const elf_size_ops* ops = elf_size(file);
  uint64_t base = elf_is_linked_image(file) ? section->vma : 0;
  bool result = true;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    elf_section_private* sp = elf_section_data(s);
    elf_section_header& h = sp->header;
    if (h.sh_type != elf::SHT_RELA || h.sh_info != static_cast<uint32_t>(elf_section_data(section)->index)) continue;
    if (sp->info == nullptr && h.contents == nullptr) continue;  // an ordinary relocation section
    auto fail = [&](const char* format) { result = secondary_error(format, file, s); };
    if (h.contents != nullptr) {
      fail("%pB(%pA): error: secondary reloc section processed twice");
      continue;
    }
    if (h.sh_entsize == 0) {
      fail("%pB(%pA): error: secondary reloc section has zero sized entries");
      continue;
    }
    if (h.sh_entsize != ops->rel_size && h.sh_entsize != ops->rela_size) {
      fail("%pB(%pA): error: secondary reloc section has non-standard sized entries");
      continue;
    }
    uint64_t count = h.sh_size / h.sh_entsize;
    if (count == 0) {
      fail("%pB(%pA): error: secondary reloc section is empty!");
      continue;
    }
    h.contents = static_cast<uint8_t*>(kov_pool_alloc(file, h.sh_size));
    if (h.contents == nullptr) continue;
    auto* relocs = static_cast<kov_reloc_entry*>(sp->info);
    if (relocs == nullptr) {
      fail("%pB(%pA): error: internal relocs missing for secondary reloc section");
      continue;
    }
    bool rela = h.sh_entsize == ops->rela_size;
    const kov_symbol* last = nullptr;
    uint64_t last_index = 0;
    for (uint64_t n = 0; n < count; n++) {
      kov_reloc_entry* r = &relocs[n];
      kov_symbol* symbol = *r->symbol;
      uint64_t index = last_index;
      if (symbol != last) {
        uint32_t found = elf_output_symbol_index_of(file, r->symbol);
        if (found == UINT32_MAX) {
          kov_report_error("%pB(%pA): error: secondary reloc %u references a missing symbol", file, s,
                           static_cast<unsigned>(n));
          kov_set_error(KOV_ERR_BAD_VALUE);
          result = false;
          found = 0;
        }
        index = found;
        last = symbol;
        last_index = index;
      }
      if (symbol->owner != nullptr && symbol->owner->target != file->target && !elf_validate_reloc(file, r)) {
        kov_report_error("%pB(%pA): error: secondary reloc %u references a deleted symbol", file, s,
                         static_cast<unsigned>(n));
        kov_set_error(KOV_ERR_BAD_VALUE);
        result = false;
        index = 0;
      }
      elf_reloc_record record{base + r->address, 0, static_cast<int64_t>(r->addend)};
      if (r->howto == nullptr) {
        kov_report_error("%pB(%pA): error: secondary reloc %u is of an unknown type", file, s, static_cast<unsigned>(n));
        kov_set_error(KOV_ERR_BAD_VALUE);
        result = false;
      } else {
        record.r_info = ops->address_bits == 64 ? elf64_make_reloc_info(index, r->howto->type)
                                                : elf32_make_reloc_info(static_cast<uint32_t>(index), r->howto->type);
      }
      uint8_t* out = h.contents + n * h.sh_entsize;
      if (rela)
        ops->encode_rela(file, &record, out);
      else
        ops->encode_rel(file, &record, out);
    }
  }
  return result;
}

bool _kov_elf_no_info_to_howto(kov_file*, kov_reloc_entry*, const elf_reloc_record*) {
  kov_internal_abort(__FILE__, __LINE__, "_kov_elf_no_info_to_howto");
}
