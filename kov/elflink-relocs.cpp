// Reading input relocations for a link, relocation cookies, the relocation scan, and the dynamic relocation
// sections the back ends fill: naming, finding, creating, copying into and storing the next entry.
#include "kov/elflink.h"

#include <cstring>

namespace {

uint64_t entries_of(const elf_section_header* h) { return h != nullptr && h->sh_entsize != 0 ? h->sh_size / h->sh_entsize : 0; }

bool header_within_file(kov_file* file, const elf_section_header* h) {
  if (h == nullptr) return true;
  if (elf_range_within_file(h->sh_offset, h->sh_size, kov_io_file_size(file))) return true;
  kov_set_error(KOV_ERR_TRUNCATED);
  return false;
}

bool reports_through_link(kov_link_info* info) {
  return info != nullptr && info->callbacks != nullptr && info->callbacks->report_message != nullptr;
}

// Stores one entry at the section's next free slot, refusing one that would not fit.
bool store_next(kov_file* output, kov_section* section, const elf_reloc_record* record, bool rela) {
  const elf_size_ops* ops = elf_size(output);
  const uint64_t size = rela ? ops->rela_size : ops->rel_size;
  const uint64_t slot = section->reloc_count;
  if (section->contents == nullptr || slot >= section->size / size) {
    // The section was sized for fewer entries than are stored into it: writing on would run past its contents.
    kov_assertion_failed(__FILE__, __LINE__);
    kov_report_error("%pB: no room for relocation %llu in section `%pA' of %llu bytes", output,
                     static_cast<unsigned long long>(slot), section, static_cast<unsigned long long>(section->size));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  ++section->reloc_count;
  uint8_t* at = section->contents + slot * size;
  if (rela) ops->encode_rela(output, record, at);
  else ops->encode_rel(output, record, at);
  return true;
}

}  // namespace

elf_reloc_record* elf_link_load_relocs(kov_file* file, kov_section* section, void* external,
                                       elf_reloc_record* internal, bool keep) {
  elf_section_private* sp = elf_section_data(section);
  if (sp == nullptr) return nullptr;
  if (sp->cached_relocs != nullptr) return static_cast<elf_reloc_record*>(sp->cached_relocs);
  if (section->reloc_count == 0) return nullptr;
  const elf_section_header* rel = sp->rel.header;
  const elf_section_header* rela = sp->rela.header;
  const elf_size_ops* ops = elf_size(file);
  // Nothing is sized from the headers before they are known to lie within the file.
  if (!header_within_file(file, rel) || !header_within_file(file, rela)) return nullptr;
  uint64_t needed = (entries_of(rel) + entries_of(rela)) * ops->relocs_per_external_reloc;
  if (needed > section->reloc_count) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return nullptr;
  }

  elf_reloc_record* array = internal;
  void* pool_block = nullptr;
  if (array == nullptr) {
    uint64_t bytes = uint64_t{section->reloc_count} * sizeof(elf_reloc_record);
    if (keep) {
      array = static_cast<elf_reloc_record*>(kov_pool_alloc(file, bytes));
      pool_block = array;
    } else {
      array = static_cast<elf_reloc_record*>(kov_heap_alloc(bytes));
    }
    if (array == nullptr) return nullptr;
  }
  auto give_back = [&]() {
    if (internal != nullptr) return;
    if (pool_block != nullptr) kov_pool_release_to(file, pool_block);
    else std::free(array);
  };
  elf_heap_ptr<uint8_t> own_external;
  auto* ext = static_cast<uint8_t*>(external);
  if (ext == nullptr) {
    uint64_t bytes = (rel != nullptr ? rel->sh_size : 0) + (rela != nullptr ? rela->sh_size : 0);
    own_external.reset(static_cast<uint8_t*>(kov_heap_alloc(bytes == 0 ? 1 : bytes)));
    ext = own_external.get();
    if (ext == nullptr) {
      give_back();
      return nullptr;
    }
  }
  elf_reloc_record* next = array;
  if (rel != nullptr) {
    if (!elf_link_convert_reloc_section(file, section, rel, ext, next)) {
      give_back();
      return nullptr;
    }
    ext += rel->sh_size;
    next += entries_of(rel) * ops->relocs_per_external_reloc;
  }
  if (rela != nullptr && !elf_link_convert_reloc_section(file, section, rela, ext, next)) {
    give_back();
    return nullptr;
  }
  if (keep) sp->cached_relocs = array;
  return array;
}

bool elf_link_convert_reloc_section(kov_file* file, kov_section* section, const elf_section_header* header,
                                    void* external, elf_reloc_record* internal) {
  if (!elf_link_read_at(file, header->sh_offset, external, header->sh_size)) return false;
  const elf_file_data* d = elf_data(file);
  const elf_size_ops* ops = elf_size(file);
  uint64_t symbol_count = d->symtab_header.sh_entsize != 0 ? d->symtab_header.sh_size / d->symtab_header.sh_entsize : 0;
  void (*decode)(const kov_file*, const void*, elf_reloc_record*);
  if (header->sh_entsize == ops->rel_size) decode = ops->decode_rel;
  else if (header->sh_entsize == ops->rela_size) decode = ops->decode_rela;
  else {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return false;
  }
  const unsigned shift = ops->address_bits == 64 ? 32 : 8;
  const auto* bytes = static_cast<const uint8_t*>(external);
  const uint64_t entsize = header->sh_entsize;
  for (uint64_t at = 0; header->sh_size >= entsize && at <= header->sh_size - entsize; at += entsize) {
    decode(file, bytes + at, internal);
    uint64_t index = internal->r_info >> shift;
    if (symbol_count > 0 && index >= symbol_count) {
      kov_report_error("%pB: bad reloc symbol index (%#llx >= %#lx) for offset %#llx in section `%pA'", file,
                       static_cast<unsigned long long>(index), static_cast<unsigned long>(symbol_count),
                       static_cast<unsigned long long>(internal->r_offset), section);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    if (symbol_count == 0 && index != 0) {
      kov_report_error("%pB: non-zero symbol index (%#llx) for offset %#llx in section `%pA' when the object file "
                       "has no symbol table",
                       file, static_cast<unsigned long long>(index),
                       static_cast<unsigned long long>(internal->r_offset), section);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    internal += ops->relocs_per_external_reloc;
  }
  return true;
}

namespace {

// The cookie's symbols; with keep, the local symbols read are kept with the file (on its pool), where every later
// cookie and the final link take them.
bool init_symbols(elf_reloc_cookie* cookie, kov_link_info* info, kov_file* file, bool keep) {
  elf_file_data* d = elf_data(file);
  const elf_size_ops* ops = elf_size(file);
  elf_section_header* symtab = &d->symtab_header;
  cookie->owner = file;
  cookie->global_symbols = d->symbol_entries;
  cookie->bad_symbol_table = d->bad_symtab != 0;
  uint64_t symbols = symtab->sh_size / ops->symbol_size;
  if (cookie->bad_symbol_table) {
    cookie->local_symbol_count = symbols;
    cookie->first_global_index = 0;
  } else {
    cookie->local_symbol_count = cookie->first_global_index = symtab->sh_info;
  }
  if (cookie->local_symbol_count > symbols) cookie->local_symbol_count = symbols;
  // A shared library's entries follow its dynamic symbols, not the symbol table a cookie reads.
  bool entries_of_symtab = !(elf_is_shared_library(file) && d->dynsym_index != 0);
  cookie->global_symbol_count = d->symbol_entries != nullptr && entries_of_symtab && symbols > cookie->first_global_index
                                    ? symbols - cookie->first_global_index
                                    : 0;
  cookie->symbol_shift = ops->address_bits == 32 ? 8 : 32;
  cookie->local_symbols = reinterpret_cast<elf_symbol_record*>(symtab->contents);
  if (cookie->local_symbols != nullptr || cookie->local_symbol_count == 0) return true;
  elf_symbol_record* read =
      kov_elf_get_elf_syms(file, symtab, cookie->local_symbol_count, 0, nullptr, nullptr, nullptr);
  if (read == nullptr) {
    if (reports_through_link(info)) info->callbacks->report_message("%P%X: can not read symbols: %E\n");
    return false;
  }
  if (keep) {
    // Kept with the file: the cached copy lives on its pool.
    uint64_t bytes = cookie->local_symbol_count * sizeof(elf_symbol_record);
    auto* kept = static_cast<elf_symbol_record*>(kov_pool_alloc(file, bytes));
    if (kept != nullptr) {
      std::memcpy(kept, read, bytes);
      std::free(read);
      read = kept;
      symtab->contents = reinterpret_cast<uint8_t*>(kept);
    }
  }
  cookie->local_symbols = read;
  return true;
}

bool init_for_section(elf_reloc_cookie* cookie, kov_link_info* info, kov_section* section, bool keep_symbols,
                      bool keep_relocs) {
  if (!init_symbols(cookie, info, section->owner, keep_symbols)) return false;
  cookie->first_reloc = cookie->current_reloc = cookie->reloc_end = nullptr;
  if (section->reloc_count == 0) return true;
  elf_reloc_record* relocs = elf_link_load_relocs(section->owner, section, nullptr, nullptr, keep_relocs);
  if (relocs == nullptr) {
    if (cookie->local_symbols != reinterpret_cast<elf_symbol_record*>(elf_data(section->owner)->symtab_header.contents))
      std::free(cookie->local_symbols);
    cookie->local_symbols = nullptr;
    return false;
  }
  cookie->first_reloc = cookie->current_reloc = relocs;
  cookie->reloc_end = relocs + section->reloc_count;
  return true;
}

bool keeps_memory(const kov_link_info* info) { return info != nullptr && info->keep_memory; }

}  // namespace

bool elf_reloc_cookie_init_symbols(elf_reloc_cookie* cookie, kov_link_info* info, kov_file* file) {
  return init_symbols(cookie, info, file, keeps_memory(info));
}

bool elf_reloc_cookie_init_for_section(elf_reloc_cookie* cookie, kov_link_info* info, kov_section* section) {
  return init_for_section(cookie, info, section, keeps_memory(info), keeps_memory(info));
}

bool elf_reloc_cookie_init_keeping(elf_reloc_cookie* cookie, kov_link_info* info, kov_section* section,
                                   bool keep_relocs) {
  return init_for_section(cookie, info, section, true, keep_relocs || keeps_memory(info));
}

void elf_reloc_cookie_release(elf_reloc_cookie* cookie, kov_section* section) {
  if (cookie->first_reloc != nullptr &&
      (section == nullptr || cookie->first_reloc != elf_section_data(section)->cached_relocs))
    std::free(cookie->first_reloc);
  if (cookie->local_symbols != nullptr &&
      cookie->local_symbols != reinterpret_cast<elf_symbol_record*>(elf_data(cookie->owner)->symtab_header.contents))
    std::free(cookie->local_symbols);
  cookie->first_reloc = cookie->current_reloc = cookie->reloc_end = nullptr;
  cookie->local_symbols = nullptr;
}

bool elf_reloc_cookie_target_discarded(uint64_t offset, void* data) {
  auto* cookie = static_cast<elf_reloc_cookie*>(data);
  if (cookie->bad_symbol_table) cookie->current_reloc = cookie->first_reloc;
  for (; cookie->current_reloc != nullptr && cookie->current_reloc < cookie->reloc_end; ++cookie->current_reloc) {
    const elf_reloc_record* r = cookie->current_reloc;
    // Relocations are in offset order unless the symbol table is out of order too.
    if (!cookie->bad_symbol_table && r->r_offset > offset) return false;
    if (r->r_offset != offset) continue;
    uint64_t index = r->r_info >> cookie->symbol_shift;
    if (index == 0) return true;
    kov_section* section;
    bool local = index < cookie->local_symbol_count && cookie->local_symbols != nullptr &&
                 elf::st_bind(cookie->local_symbols[index].st_info) == elf::STB_LOCAL;
    if (!local) {
      if (index < cookie->first_global_index || index - cookie->first_global_index >= cookie->global_symbol_count)
        return false;
      elf_link_entry* h = cookie->global_symbols[index - cookie->first_global_index];
      h = elf_follow_links(h);
      if (h == nullptr || !elf_entry_is_defined(h)) return false;
      section = h->base.u.defined.section;
      if (section == nullptr) return false;
      if (section->owner != cookie->owner) return true;
    } else {
      section = elf_section_for_index(cookie->owner, cookie->local_symbols[index].st_shndx);
      if (section == nullptr) return false;
    }
    return section->kept_section != nullptr || kov_is_discarded_section(section);
  }
  return false;
}

bool elf_link_accepts_input(kov_file* file, kov_link_info* info) {
  const elf_link_table* table = elf_link_table_of(info);
  constexpr kov_file_flags own_kinds = KOV_FILE_PLUGIN | KOV_FILE_LINKER_CREATED;
  if (table == nullptr || elf_is_shared_library(file) || (file->flags & own_kinds) != 0) return true;
  // Raw bytes (a linker's binary input format) bring one data section and nothing else to read.
  if (std::strcmp(file->target->name, "binary") == 0) return true;
  // Its sections, symbols and relocations are read through the back end's own records: a file of another format,
  // or ELF made for another machine, has none of them.
  if (elf_is_elf_file(file) && elf_data(file) != nullptr &&
      elf_data(file)->private_layout_id == (table->target_id & 0x3f))
    return true;
  const char* output = info->output_file != nullptr ? info->output_file->target->name : "ELF";
  kov_report_error("%pB: %s input is incompatible with %s output", file, file->target->name, output);
  kov_set_error(KOV_ERR_WRONG_FORMAT);
  return false;
}

bool elf_link_scan_object_relocs(kov_file* file, kov_link_info* info) {
  if (!elf_link_accepts_input(file, info)) return false;
  if (elf_is_shared_library(file)) return true;
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr || !elf_is_elf_file(file) || elf_data(file) == nullptr) return true;
  const elf_backend_hooks* bed = elf_hooks(file);
  if (bed->check_relocs == nullptr) return true;
  if (elf_data(file)->private_layout_id != (table->target_id & 0x3f)) return true;
  if (info->output_file == nullptr || bed->reloc_targets_compatible == nullptr ||
      !bed->reloc_targets_compatible(file->target, info->output_file->target))
    return true;
  const bool strip_debug = info->strip == KOV_STRIP_ALL || info->strip == KOV_STRIP_DEBUGGER;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    constexpr kov_section_flags wanted = KOV_SEC_ALLOC | KOV_SEC_RELOC;
    if ((s->flags & (wanted | KOV_SEC_EXCLUDE)) != wanted || s->reloc_count == 0) continue;
    if (strip_debug && (s->flags & KOV_SEC_DEBUGGING) != 0) continue;
    if (s->output_section != nullptr && kov_is_absolute_section(s->output_section)) continue;
    elf_reloc_record* relocs = elf_link_load_relocs(file, s, nullptr, nullptr, info->keep_memory);
    if (relocs == nullptr) return false;
    bool ok = bed->check_relocs(file, info, s, relocs);
    if (relocs != elf_section_data(s)->cached_relocs) std::free(relocs);
    if (!ok) return false;
  }
  return true;
}

bool elf_link_copy_input_relocs(kov_file* output, kov_section* input_section, elf_section_header* input_header,
                                elf_reloc_record* relocs, elf_link_entry**) {
  kov_section* out = input_section->output_section;
  elf_section_private* osp = out != nullptr ? elf_section_data(out) : nullptr;
  const elf_size_ops* ops = elf_size(output);
  const uint64_t entsize = input_header->sh_entsize;
  elf_reloc_part* part = nullptr;
  void (*encode)(const kov_file*, const elf_reloc_record*, void*) = nullptr;
  if (osp != nullptr && osp->rel.header != nullptr && osp->rel.header->sh_entsize == entsize) {
    part = &osp->rel;
    encode = ops->encode_rel;
  } else if (osp != nullptr && osp->rela.header != nullptr && osp->rela.header->sh_entsize == entsize) {
    part = &osp->rela;
    encode = ops->encode_rela;
  } else {
    kov_report_error("%pB: relocation size mismatch in %pB section %pA", output, input_section->owner, input_section);
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return false;
  }
  const uint64_t count = entsize != 0 ? input_header->sh_size / entsize : 0;
  elf_section_header* header = part->header;
  // The output part was sized for every relocation the link copies into it; more would run past its contents.
  if (count != 0 && (header->contents == nullptr || entsize == 0 || part->count > header->sh_size / entsize ||
                     count > header->sh_size / entsize - part->count)) {
    kov_report_error("%pB: %llu relocations of %pB section %pA do not fit in output section %pA", output,
                     static_cast<unsigned long long>(count), input_section->owner, input_section, out);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  uint8_t* at = header->contents != nullptr ? header->contents + uint64_t{part->count} * entsize : nullptr;
  const elf_reloc_record* next = relocs;
  for (uint64_t k = 0; k < count; ++k) {
    encode(output, next, at);
    next += ops->relocs_per_external_reloc;
    at += entsize;
  }
  part->count += static_cast<uint32_t>(count);
  return true;
}

char* elf_dynamic_reloc_section_name(kov_file* file, const char* section_name, bool rela) {
  if (section_name == nullptr) return nullptr;
  const char* prefix = rela ? ".rela" : ".rel";
  size_t p = std::strlen(prefix), n = std::strlen(section_name);
  auto* name = static_cast<char*>(kov_pool_alloc(file, p + n + 1));
  if (name == nullptr) return nullptr;
  std::memcpy(name, prefix, p);
  std::memcpy(name + p, section_name, n + 1);
  return name;
}

kov_section* elf_find_dynamic_reloc_section(kov_file* file, kov_section* section, bool rela) {
  elf_section_private* sp = elf_section_data(section);
  if (sp->dynamic_reloc_section != nullptr) return sp->dynamic_reloc_section;
  char* name = elf_dynamic_reloc_section_name(file, section->name, rela);
  if (name == nullptr) return nullptr;
  kov_section* found = kov_find_linker_made_section(file, name);
  if (found != nullptr) sp->dynamic_reloc_section = found;
  return found;
}

kov_section* elf_create_dynamic_reloc_section(kov_section* section, kov_file* dynamic_object, unsigned alignment_power,
                                              kov_file* name_file, bool rela) {
  elf_section_private* sp = elf_section_data(section);
  if (sp->dynamic_reloc_section != nullptr) return sp->dynamic_reloc_section;
  char* name = elf_dynamic_reloc_section_name(name_file, section->name, rela);
  if (name == nullptr) return nullptr;
  kov_section* s = kov_find_linker_made_section(dynamic_object, name);
  if (s == nullptr) {
    kov_section_flags flags = KOV_SEC_HAS_CONTENTS | KOV_SEC_READONLY | KOV_SEC_IN_MEMORY | KOV_SEC_LINKER_CREATED;
    if ((section->flags & KOV_SEC_ALLOC) != 0) flags |= KOV_SEC_ALLOC | KOV_SEC_LOAD;
    s = kov_add_section_anyhow_flags(dynamic_object, name, flags);
    if (s != nullptr) {
      // The name may look like either form (".relauto" is a REL section): the caller's flag decides.
      elf_section_data(s)->header.sh_type = rela ? elf::SHT_RELA : elf::SHT_REL;
      s->alignment_power = alignment_power;
    }
  }
  sp->dynamic_reloc_section = s;
  return s;
}

bool elf_store_next_rela(kov_file* output, kov_section* section, const elf_reloc_record* record) {
  return store_next(output, section, record, true);
}

bool elf_store_next_rel(kov_file* output, kov_section* section, const elf_reloc_record* record) {
  return store_next(output, section, record, false);
}
