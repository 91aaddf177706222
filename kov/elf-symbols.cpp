// ELF string tables and symbols: strings by offset, raw symbol records, names, the symbol tables as kov symbols.
#include "kov/elf.h"
#include "kov/elf-write.h"
#include "kov/kov-link.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Lets unique_ptr give heap blocks back with std::free, so every early return below releases its
// temporary buffers.
struct heap_deleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using heap_ptr = std::unique_ptr<T, heap_deleter>;

// Reads exactly size bytes at an absolute file offset; a short read counts as failure. The bound
// comes first because an offset above INT64_MAX would turn negative in the cast to the signed seek
// position. No error code is set here.
bool seek_read(kov_file* file, uint64_t offset, void* buffer, uint64_t size) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
  if (kov_io_seek(file, static_cast<int64_t>(offset), SEEK_SET) != 0) return false;
  return kov_io_read(buffer, size, file) == static_cast<int64_t>(size);
}

// Overflow-safe a * b; false when it does not fit 64 bits.
bool checked_mul(uint64_t a, uint64_t b, uint64_t* out) { return !__builtin_mul_overflow(a, b, out); }

// The extension table (SHT_SYMTAB_SHNDX) that belongs to a symbol table header.
const elf_section_header* extension_table_for(const elf_file_data* d, const elf_section_header* symtab) {
  const elf_shndx_entry* list = d->symtab_shndx_list;
  if (list == nullptr) return nullptr;
  // An extension table names its symbol table through sh_link. The match is by pointer or, when
  // the caller holds its own copy of the header, by equal offset, size and type. Links past the
  // section count are passed over.
  for (const elf_shndx_entry* e = list; e != nullptr; e = e->next) {
    if (e->header.sh_link >= d->section_count) continue;
    const elf_section_header* linked = d->section_headers[e->header.sh_link];
    if (linked == symtab || (linked->sh_offset == symtab->sh_offset && linked->sh_size == symtab->sh_size &&
                             linked->sh_type == symtab->sh_type))
      return &e->header;
  }
  // The file's main symbol table falls back to the first extension table when no link matched; any
  // other table then has none.
  if (symtab == &d->symtab_header) return &list->header;
  return nullptr;
}

// Maps a raw section index to a kov section. It touches *value only for a common symbol, whose kov
// value is its size, while st_value (the alignment) stays reachable through the ELF record.
kov_section* section_of_symbol(kov_file* file, const elf_symbol_record& r, uint64_t* value) {
  switch (r.st_shndx) {
    case elf::SHN_UNDEF:
      return &kov_undefined_section;
    case elf::SHN_ABS:
      return &kov_absolute_section;
    case elf::SHN_COMMON:
      *value = r.st_size;
      // A plugin file gets a "COMMON" section of its own, found by name or made on first use. If
      // making it fails, the shared common section serves instead.
      if ((file->flags & KOV_FILE_PLUGIN) != 0) {
        kov_section* s = kov_find_section_by_name(file, "COMMON");
        if (s == nullptr) s = kov_add_new_section_flags(file, "COMMON", 0x209001);
        if (s != nullptr) return s;
      }
      return &kov_common_section;
    default: {
      kov_section* s = elf_section_for_index(file, r.st_shndx);
      // An index with no section behind it makes the symbol absolute, so the caller can use the
      // result without a null test.
      return s != nullptr ? s : &kov_absolute_section;
    }
  }
}

// Translates binding and type independently of each other; values not listed in either switch add
// no flag.
kov_symbol_flags flags_of_symbol(const elf_symbol_record& r) {
  kov_symbol_flags f = 0;
  switch (elf::st_bind(r.st_info)) {
    case elf::STB_LOCAL: f |= KOV_SYM_LOCAL; break;
    case elf::STB_GLOBAL:
      // An undefined or common global gets no KOV_SYM_GLOBAL: its section already says so, and
      // elf_symbol_is_global tests for those two sections. A weak symbol keeps its flag even when
      // undefined, which info_of needs to write it back as weak.
      if (r.st_shndx != elf::SHN_UNDEF && r.st_shndx != elf::SHN_COMMON) f |= KOV_SYM_GLOBAL;
      break;
    case elf::STB_WEAK: f |= KOV_SYM_WEAK; break;
    case elf::STB_ZUL_UNIQUE: f |= KOV_SYM_UNIQUE; break;
    default: break;
  }
  switch (elf::st_type(r.st_info)) {
    case elf::STT_OBJECT: f |= KOV_SYM_OBJECT; break;
    case elf::STT_FUNC: f |= KOV_SYM_FUNCTION; break;
    case elf::STT_SECTION: f |= KOV_SYM_SECTION_SYM | KOV_SYM_DEBUGGING | 0x1000000; break;
    case elf::STT_FILE: f |= KOV_SYM_FILE | KOV_SYM_DEBUGGING; break;
    case elf::STT_COMMON: f |= KOV_SYM_OBJECT | KOV_SYM_ELF_COMMON; break;
    case elf::STT_TLS: f |= KOV_SYM_THREAD_LOCAL; break;
    case elf::STT_RELOC_EXPR: f |= KOV_SYM_RELC; break;
    case elf::STT_SIGNED_RELOC_EXPR: f |= KOV_SYM_SRELC; break;
    case elf::STT_ZUL_IFUNC: f |= KOV_SYM_INDIRECT_FUNCTION; break;
    default: break;
  }
  return f;
}

// Reads the static or dynamic symbol table into pool-allocated elf_symbol objects that live as
// long as the file's pool. Returns the number of symbols without the null entry 0, or -1 on
// failure. When out is given it must have room for that number plus a closing null pointer.
int64_t load_symbols(kov_file* file, kov_symbol** out, bool dynamic) {
  elf_file_data* d = elf_data(file);
  const elf_backend_hooks* hooks = elf_hooks(file);
  const elf_size_ops* ops = hooks->size_ops;
  const elf_section_header* table = dynamic ? &d->dynsym_header : &d->symtab_header;
  const elf_section_header* versym = nullptr;
  if (dynamic) {
    if (d->versym_index != 0) versym = &d->versym_header;
    // Version definitions and needs are loaded once, and only if the file has such a section whose
    // records are not there yet; elf_symbol_version_text reads them later.
    bool defs_missing = d->verdef_index != 0 && d->version_defs == nullptr;
    bool needs_missing = d->verneed_index != 0 && d->version_needs == nullptr;
    if ((defs_missing || needs_missing) && !elf_load_version_records(file, false)) return -1;
  }
  uint64_t count = table->sh_size / ops->symbol_size;
  elf_symbol* made = nullptr;
  uint64_t made_count = 0;
  // An empty table skips the read, since kov_elf_get_elf_syms returns its null out pointer for a
  // count of 0 and that would look like a failure here.
  if (count != 0) {
    heap_ptr<elf_symbol_record> raw(kov_elf_get_elf_syms(file, table, count, 0, nullptr, nullptr, nullptr));
    if (raw == nullptr) return -1;
    uint64_t bytes;
    if (!checked_mul(count, sizeof(elf_symbol), &bytes)) {
      kov_set_error(KOV_ERR_TOO_BIG);
      return -1;
    }
    made = static_cast<elf_symbol*>(kov_pool_zalloc(file, bytes));
    if (made == nullptr) return -1;

    heap_ptr<uint8_t> versions;
    if (versym != nullptr) {
      // The version table holds one 2-byte entry per symbol, entry 0 included, so 10 symbols need
      // 20 bytes. On a mismatch the symbols are still loaded, just without versions; this also
      // keeps the i * 2 index below within the buffer.
      if (versym->sh_size / 2 != count) {
        kov_report_error("%pB: version count (%lld) does not match symbol count (%ld)", file,
                         static_cast<long long>(versym->sh_size / 2), static_cast<long>(count));
        versym = nullptr;
      } else {
        if (!elf_range_within_file(versym->sh_offset, versym->sh_size, kov_io_file_size(file))) {
          kov_set_error(KOV_ERR_TRUNCATED);
          return -1;
        }
        versions.reset(static_cast<uint8_t*>(kov_heap_alloc(versym->sh_size)));
        if (versions == nullptr || !seek_read(file, versym->sh_offset, versions.get(), versym->sh_size)) return -1;
      }
    }
    bool linked_image = elf_is_linked_image(file);
    // Starts at 1 because ELF entry 0 is the null symbol. Symbol i of the file therefore ends up
    // in made[i - 1], while its version is still found at entry i.
    for (uint64_t i = 1; i < count; i++) {
      const elf_symbol_record& r = raw.get()[i];
      elf_symbol* es = &made[made_count++];
      kov_symbol* s = &es->symbol;
      // The raw record is kept beside the kov symbol: printing, version lookup and the symbol
      // table writer take size, visibility and the original section index from it.
      es->elf = r;
      s->owner = file;
      s->name = elf_symbol_name_of(file, table, &r, nullptr);
      uint64_t value = r.st_value;
      s->section = section_of_symbol(file, r, &value);
      // In a linked image st_value is an address, but a kov symbol's value counts from its
      // section. With a section at 0x1000, st_value 0x1028 becomes 0x28. Shared sections such as
      // the undefined one do not belong to the file and are left alone.
      if (linked_image && s->section->owner == file) value -= s->section->vma;
      s->value = value;
      s->flags = flags_of_symbol(r);
      if (dynamic) s->flags |= KOV_SYM_DYNAMIC;
      if (versym != nullptr) es->version = static_cast<uint16_t>(file->target->load_header_u16(versions.get() + i * 2));
      // The hook runs last so that it sees the finished symbol and can still adjust it.
      if (hooks->process_symbol != nullptr) hooks->process_symbol(file, s);
    }
  }
  if (hooks->process_symbol_table != nullptr) hooks->process_symbol_table(file, made, static_cast<unsigned>(count));
  if (out != nullptr) {
    for (uint64_t i = 0; i < made_count; i++) out[i] = &made[i].symbol;
    out[made_count] = nullptr;
  }
  return static_cast<int64_t>(made_count);
}

}  // namespace

// -------------------------------------------------------------------------------------------------------------
// String tables

char* elf_load_string_section(kov_file* file, unsigned index) {
  // Loads a string section once and keeps it in the header's contents, so later calls return the
  // same pool buffer. The caller must not free it.
  elf_file_data* d = elf_data(file);
  if (d->section_headers == nullptr || index >= d->section_count) return nullptr;
  elf_section_header* h = d->section_headers[index];
  if (h == nullptr) return nullptr;
  if (h->contents != nullptr) return reinterpret_cast<char*>(h->contents);
  // A failed load sets the size to 0, so that a later attempt stops at the size test instead of
  // reading the file again.
  auto fail = [&]() -> char* {
    h->sh_size = 0;
    h->contents = nullptr;
    return nullptr;
  };
  // UINT64_MAX is refused because the allocation below adds 1, which would wrap to 0.
  if (h->sh_size == 0 || h->sh_size == UINT64_MAX) return fail();
  if (!elf_range_within_file(h->sh_offset, h->sh_size, kov_io_file_size(file))) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return fail();
  }
  // The extra byte takes a zero after the contents, which ends a last string that has no
  // terminator of its own.
  auto* buffer = static_cast<uint8_t*>(kov_pool_alloc(file, h->sh_size + 1));
  if (buffer == nullptr) return fail();
  if (!seek_read(file, h->sh_offset, buffer, h->sh_size)) {
    kov_pool_release_to(file, buffer);
    return fail();
  }
  buffer[h->sh_size] = 0;
  h->contents = buffer;
  return reinterpret_cast<char*>(buffer);
}

// Returns a pointer into the loaded table, loading it on first use, or null when the section or
// the offset is bad. The string stays owned by the file.
const char* elf_lookup_section_string(kov_file* file, unsigned index, uint32_t offset) {
  elf_file_data* d = elf_data(file);
  if (d->section_headers == nullptr || index >= d->section_count) return nullptr;
  elf_section_header* h = d->section_headers[index];
  if (h->contents == nullptr) {
    // Types below SHT_LOOS have a fixed meaning, so only SHT_STRTAB is accepted there; types from
    // SHT_LOOS up are tried as string tables.
    if (h->sh_type != elf::SHT_STRTAB && h->sh_type < elf::SHT_LOOS) {
      kov_report_error("%pB: attempt to load strings from a non-string section (number %d)", file,
                       static_cast<int>(index));
      return nullptr;
    }
    if (elf_load_string_section(file, index) == nullptr) return nullptr;
  } else if (h->sh_size == 0 || h->contents[h->sh_size - 1] != 0) {
    return nullptr;
  }
  if (offset >= h->sh_size) {
    const char* table_name;
    // Stops the recursion below. Looking up a section's name can fail in the section name table
    // too, which then asks for that table's own name; if even that offset is out of range, the
    // literal is used instead of calling once more.
    if (index == d->header.e_shstrndx && offset == h->sh_name)
      table_name = ".shstrtab";
    else if (h->sh_name == 0)
      table_name = "";
    else {
      table_name = elf_lookup_section_string(file, d->header.e_shstrndx, h->sh_name);
      if (table_name == nullptr) table_name = "";
    }
    kov_report_error("%pB: invalid string offset %u >= %llu for section `%s'", file, offset,
                     static_cast<unsigned long long>(h->sh_size), table_name);
    return nullptr;
  }
  return reinterpret_cast<const char*>(h->contents) + offset;
}

const char* elf_get_section_string(kov_file* file, unsigned index, uint32_t offset) {
  // Offset 0 means the empty string without any look at the table, so it works even when the index
  // is invalid or the table cannot be loaded.
  if (offset == 0) return "";
  return elf_lookup_section_string(file, index, offset);
}

// -------------------------------------------------------------------------------------------------------------
// Raw symbols

elf_symbol_record* kov_elf_get_elf_syms(kov_file* file, const elf_section_header* symtab, uint64_t count, uint64_t first,
                                        elf_symbol_record* out, void* external, void* shndx_buffer) {
  // Decodes count records starting at record number first. With a null out the result is a heap
  // block the caller must free; otherwise out is filled and returned. The optional external and
  // shndx_buffer are scratch space and must hold count * symbol_size and count * 4 bytes. On
  // failure the result is null, and a caller's out may be partly filled.
  if (!elf_is_elf_file(file)) kov_internal_abort(__FILE__, __LINE__, "kov_elf_get_elf_syms");
  if (count == 0) return out;
  elf_file_data* d = elf_data(file);
  const elf_size_ops* ops = elf_size(file);
  const elf_section_header* ext = extension_table_for(d, symtab);
  uint64_t file_size = kov_io_file_size(file);

  uint64_t bytes, start, records_bytes;
  // Every product and the final sum are checked before use, since the sizes come from the file.
  // With 24-byte records and first = 100, start is sh_offset + 2400.
  if (!checked_mul(count, ops->symbol_size, &bytes) || !checked_mul(first, ops->symbol_size, &start) ||
      !checked_mul(count, sizeof(elf_symbol_record), &records_bytes) ||
      __builtin_add_overflow(symtab->sh_offset, start, &start)) {
    kov_set_error(KOV_ERR_TOO_BIG);
    return nullptr;
  }
  // The range is compared with the file size before anything is allocated, so a huge count in a
  // damaged header fails here and not in the allocator.
  if (!elf_range_within_file(start, bytes, file_size)) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return nullptr;
  }
  heap_ptr<uint8_t> own_external;
  auto* ext_bytes = static_cast<uint8_t*>(external);
  if (ext_bytes == nullptr) {
    own_external.reset(static_cast<uint8_t*>(kov_heap_alloc(bytes)));
    ext_bytes = own_external.get();
    if (ext_bytes == nullptr) return nullptr;
  }
  if (!seek_read(file, start, ext_bytes, bytes)) return nullptr;

  heap_ptr<uint8_t> own_shndx;
  auto* shndx = static_cast<uint8_t*>(shndx_buffer);
  bool have_shndx = ext != nullptr && ext->sh_size != 0;
  // The extension table runs parallel to the symbol table with 4 bytes per symbol, so the same
  // first and count select its entries.
  if (have_shndx) {
    uint64_t sbytes, sstart;
    if (!checked_mul(count, 4, &sbytes) || !checked_mul(first, 4, &sstart) ||
        __builtin_add_overflow(ext->sh_offset, sstart, &sstart)) {
      kov_set_error(KOV_ERR_TOO_BIG);
      return nullptr;
    }
    if (!elf_range_within_file(sstart, sbytes, file_size)) {
      kov_set_error(KOV_ERR_TRUNCATED);
      return nullptr;
    }
    if (shndx == nullptr) {
      own_shndx.reset(static_cast<uint8_t*>(kov_heap_alloc(sbytes)));
      shndx = own_shndx.get();
      if (shndx == nullptr) return nullptr;
    }
    if (!seek_read(file, sstart, shndx, sbytes)) return nullptr;
  }

  elf_symbol_record* records = out;
  heap_ptr<elf_symbol_record> own_records;
  if (records == nullptr) {
    own_records.reset(static_cast<elf_symbol_record*>(kov_heap_alloc(records_bytes)));
    records = own_records.get();
    if (records == nullptr) return nullptr;
  }
  for (uint64_t i = 0; i < count; i++) {
    const void* sx = have_shndx ? shndx + i * 4 : nullptr;
    // Decoding fails when a record needs the extension table and sx is null. The number reported
    // is the index in the whole table, first + i, not the position in this batch.
    if (!ops->decode_symbol(file, ext_bytes + i * ops->symbol_size, sx, &records[i])) {
      kov_report_error("%pB symbol number %lu references nonexistent SHT_SYMTAB_SHNDX section", file,
                       static_cast<unsigned long>(first + i));
      return nullptr;
    }
  }
  // Ownership passes to the caller only after every record decoded; until then an early return
  // frees the block. With a caller's out there is nothing to release.
  own_records.release();
  return records;
}

const char* elf_symbol_name_of(kov_file* file, const elf_section_header* symtab, const elf_symbol_record* r,
                               kov_section* section) {
  elf_file_data* d = elf_data(file);
  uint32_t table = symtab->sh_link;
  uint32_t offset = r->st_name;
  // A section symbol usually has no name of its own, so the name of its section is looked up in
  // the section name table instead of the symbol table's linked strings.
  if (r->st_name == 0 && elf::st_type(r->st_info) == elf::STT_SECTION && r->st_shndx < d->section_count) {
    table = d->header.e_shstrndx;
    offset = d->section_headers[r->st_shndx]->sh_name;
  }
  const char* name;
  if (offset == 0) {
    name = "";
  } else {
    name = elf_lookup_section_string(file, table, offset);
    // A failed lookup gives "(null)" rather than a null pointer, so callers can print or compare
    // the name directly. As it is not empty, it also keeps the section name from being substituted
    // below.
    if (name == nullptr) name = "(null)";
  }
  if (section != nullptr && name[0] == '\0') return section->name;
  return name;
}

const elf_symbol_record* elf_cached_reloc_symbol(elf_reloc_symbol_cache* cache, kov_file* file, uint64_t index) {
  // A direct-mapped cache of 32 slots: indices 5 and 37 both use slot 5, so reading one evicts the
  // other. The returned pointer refers to the slot, and its record changes when a later miss lands
  // there.
  unsigned slot = static_cast<unsigned>(index % 32);
  if (cache->file == file && cache->indices[slot] == index) return &cache->symbols[slot];
  elf_file_data* d = elf_data(file);
  // Bounded by the symbol count: an index past the table is not read at all.
  uint64_t count = d->symtab_header.sh_size / elf_size(file)->symbol_size;
  // The second test keeps UINT32_MAX out of the cache, because that value marks an empty slot.
  if (index >= count || index > UINT32_MAX - 1) return nullptr;
  uint8_t external[24];
  uint8_t shndx[4];
  // The record is read into a local first, so a failed read leaves the cache as it was.
  elf_symbol_record record{};
  if (kov_elf_get_elf_syms(file, &d->symtab_header, 1, index, &record, external, shndx) == nullptr) return nullptr;
  // A different file makes all slots stale, so they are marked empty before the new owner is set.
  if (cache->file != file) {
    for (uint32_t& i : cache->indices) i = UINT32_MAX;
    cache->file = file;
  }
  cache->indices[slot] = static_cast<uint32_t>(index);
  cache->symbols[slot] = record;
  return &cache->symbols[slot];
}

int64_t elf64_load_symbols(kov_file* file, kov_symbol** symbols, bool dynamic) {
  return load_symbols(file, symbols, dynamic);
}
int64_t elf32_load_symbols(kov_file* file, kov_symbol** symbols, bool dynamic) {
  return load_symbols(file, symbols, dynamic);
}

// -------------------------------------------------------------------------------------------------------------
// Version texts, printing, local labels

const char* elf_symbol_version_text(kov_file* file, kov_symbol* symbol, bool base, bool* hidden) {
  elf_file_data* d = elf_data(file);
  // Null means there is no version information at all, whereas "" means the symbol has a version
  // entry with nothing to show. *hidden is written only once a version entry is known to exist, so
  // callers should preset it.
  if (d->versym_index == 0 || (d->verdef_index == 0 && d->verneed_index == 0)) return nullptr;
  const elf_symbol* es = elf_symbol_record_or_null(symbol);
  if (es == nullptr) return nullptr;  // a synthetic symbol has no version-table entry
  if (hidden != nullptr) *hidden = (es->version & elf::VERSYM_HIDDEN) != 0;
  // The hidden flag shares the 16-bit entry with the index, so it is masked off before the
  // comparisons.
  unsigned index = es->version & elf::VERSYM_VERSION;
  if (index == 0) return "";
  // Index 1 is the file's base version, unless the first definition exists and is not flagged as
  // base; then it is an ordinary definition and handled below.
  if (index == 1 && (d->version_defs == nullptr || (d->version_defs[0].vd_flags & elf::VER_FLG_BASE) != 0))
    return base ? "Base" : "";
  if (index <= d->version_def_count && d->version_defs != nullptr) {
    const char* name = d->version_defs[index - 1].name;
    if (name == nullptr) name = "";
    // The symbol that stands for a version itself carries the version's name; without base the
    // repeated text is dropped.
    if (!base && std::strcmp(name, symbol->name) == 0) return "";
    return name;
  }
  const char* found = nullptr;
  // Indices beyond the file's definitions belong to versions needed from other files, matched by
  // vna_other.
  for (elf_version_need* n = d->version_needs; n != nullptr; n = n->next) {
    for (elf_version_need_aux* a = n->aux; a != nullptr; a = a->next)
      if (a->vna_other == index) {
        found = a->name;
        break;
      }
  }
  return found != nullptr ? found : "<corrupt>";
}

void elf_show_symbol(kov_file* file, std::FILE* stream, kov_symbol* symbol, kov_print_symbol_kind how) {
  switch (how) {
    case KOV_PRINT_SYMBOL_NAME:
      std::fprintf(stream, "%s", symbol->name);
      return;
    case KOV_PRINT_SYMBOL_MORE:
      std::fprintf(stream, "elf %016llx %x", static_cast<unsigned long long>(symbol->value), symbol->flags);
      return;
    case KOV_PRINT_SYMBOL_ALL: {
      const char* section_name = symbol->section != nullptr ? symbol->section->name : "(*none*)";
      const char* name = nullptr;
      const elf_backend_hooks* hooks = elf_hooks(file);
      // A hook that returns a name has already printed the value and flags itself; on null the
      // generic form is printed.
      if (hooks->print_symbol_extra != nullptr) name = hooks->print_symbol_extra(file, stream, symbol);
      if (name == nullptr) {
        name = symbol->name;
        kov_print_symbol_value_flags(file, stream, symbol);
      }
      // A synthetic symbol has no ELF record: no size, version or visibility to print.
      const elf_symbol* es = elf_symbol_record_or_null(symbol);
      std::fprintf(stream, " %s\t", section_name);
      bool common = symbol->section != nullptr && (symbol->section->flags & KOV_SEC_IS_COMMON) != 0;
      // A common symbol's value already holds its size, so this column shows st_value, its
      // alignment, instead.
      uint64_t v = es == nullptr ? 0 : common ? es->elf.st_value : es->elf.st_size;
      if (elf_size(file)->address_bits == 64)
        std::fprintf(stream, "%016llx", static_cast<unsigned long long>(v));
      else
        std::fprintf(stream, "%08llx", static_cast<unsigned long long>(v));
      bool hidden = false;
      const char* version = elf_symbol_version_text(file, symbol, true, &hidden);
      if (version != nullptr) {
        if (hidden) {
          size_t len = std::strlen(version);
          std::fprintf(stream, " (%s)", version);
          // Pads a hidden version so that both forms fill 13 columns: " (", ")" and 10 for the
          // text here, two spaces and 11 for the text below. Longer names push the rest of the
          // line to the right.
          for (size_t i = len; i < 10; i++) std::fputc(' ', stream);
        } else {
          std::fprintf(stream, "  %-11s", version);
        }
      }
      // With no ELF record the switch sees 0 and prints nothing, so the default case dereferences
      // es only when it is not null.
      switch (es != nullptr ? es->elf.st_other : 0) {
        case 0: break;
        case elf::STV_INTERNAL: std::fprintf(stream, " .internal"); break;
        case elf::STV_HIDDEN: std::fprintf(stream, " .hidden"); break;
        case elf::STV_PROTECTED: std::fprintf(stream, " .protected"); break;
        default: std::fprintf(stream, " 0x%02x", es->elf.st_other); break;
      }
      std::fprintf(stream, " %s", name);
      return;
    }
  }
}

// Names the assembler makes up for its own use: ".L" or ".." at the start, "_.L_" at the start, or
// "L", a digit and a byte of value 1. The tests run left to right, so a short name stops at its
// terminator.
bool elf_local_label_name_p(kov_file*, const char* name) {
  if (name[0] == '.' && (name[1] == 'L' || name[1] == '.')) return true;
  if (std::strncmp(name, "_.L_", 4) == 0) return true;
  return name[0] == 'L' && name[1] >= '0' && name[1] <= '9' && name[2] == 1;
}

uint64_t elf_filter_import_library_symbols(kov_file* file, kov_link_info* info, kov_symbol** symbols,
                                           uint64_t count) {
  // Compacts the array in place, keeping the order: kept never passes i, so no unread entry is
  // overwritten. The closing null needs a slot at index count when every symbol is kept.
  uint64_t kept = 0;
  for (uint64_t i = 0; i < count; ++i) {
    kov_symbol* s = symbols[i];
    if (s == nullptr || !elf_symbol_is_global(file, s)) continue;
    const kov_link_symbol_entry* e = kov_link_lookup_symbol(info->hash, s->name, false, false, true);
    // Only symbols the link really defined stay, strong or weak. Those the linker or its script
    // supplied are dropped on the next line.
    if (e == nullptr || (e->state != LINK_SYM_DEFINED && e->state != LINK_SYM_DEFINED_WEAK)) continue;
    if (e->linker_defined || e->script_defined) continue;
    symbols[kept++] = s;
  }
  symbols[kept] = nullptr;
  return kept;
}
