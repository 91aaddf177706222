// Generic COFF code: symbol and string tables and line-number tables as read and as written, relocation readers,
// source lines, link-once groups and close.
#include "kov/coff.h"
#include "kov/dwarf.h"
#include "kov/kov-internal.h"
#include "kov/kov-link.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>


namespace {

// Stands in for a name whose offset lies past the end of the string table. The name functions
// below return it where a null would make coff_build_raw_symbols fail, so one damaged name does
// not cost the reader the whole symbol table.
constexpr const char* CORRUPT_NAME = "<corrupt>";

// The result is compared as a signed number, so an error return below zero and a short read both
// count as failure. Callers can then treat the buffer as completely filled whenever this gives
// true.
bool read_exactly(kov_file* file, void* buffer, uint64_t count) {
  return kov_io_read(buffer, count, file) == static_cast<int64_t>(count);
}

// Such a symbol's aux entry holds the length and counts of a section, not tag and end indexes.
// resolve_aux_references depends on this test to keep from reading those counts as symbol indexes.
bool is_section_definition(const coff_internal_symbol& s) {
  return (s.storage_class == C_STAT || s.storage_class == C_HIDDEN || s.storage_class == C_LINE) && s.type == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// External symbols and strings

bool coff_read_external_symbols(kov_file* file) {
  // The raw bytes are read once and kept in a heap block that the file data owns.
  // coff_build_raw_symbols frees it after conversion and coff_release_cached_tables at close, both
  // only while keep_external_symbols is clear.
  coff_file_data* data = coff_data(file);
  if (data->external_symbols != nullptr) return true;
  // The entry size is widened to 64 bits before the multiplication. With 18-byte entries, a count
  // of 300,000,000 gives 5,400,000,000 bytes, which would wrap in 32 bits and pass the check
  // against the file with a much smaller size.
  uint64_t size = uint64_t{coff_hooks(file)->symbol_size} * data->raw_symbol_count;
  // A file without symbols succeeds with external_symbols still null. That is harmless for
  // coff_build_raw_symbols, whose loop does not run when the count is 0.
  if (size == 0) return true;
  if (kov_io_seek(file, static_cast<int64_t>(data->symbol_table_pos), SEEK_SET) != 0) return false;
  // The range is checked before the allocation, so a damaged count in the header fails here
  // instead of asking the heap for memory that the file could never fill.
  if (!coff_bytes_in_file(file, data->symbol_table_pos, size)) return false;
  auto* table = static_cast<uint8_t*>(kov_heap_alloc(size));
  if (table == nullptr) return false;
  if (!read_exactly(file, table, size)) {
    std::free(table);
    return false;
  }
  data->external_symbols = table;
  return true;
}

// The string table starts right behind the last symbol entry, so its position follows from the
// symbol count. The block is cached in the file data, and the symbol names that plain_symbol_name
// and file_symbol_name return can point straight into it: whoever frees it must be done with those
// names.
const char* coff_read_strings(kov_file* file) {
  coff_file_data* data = coff_data(file);
  if (data->string_table != nullptr) return data->string_table;
  if (data->symbol_table_pos == 0) {
    kov_set_error(KOV_ERR_NO_SYMBOLS);
    return nullptr;
  }
  uint64_t position = data->symbol_table_pos + uint64_t{coff_hooks(file)->symbol_size} * data->raw_symbol_count;
  if (kov_io_seek(file, static_cast<int64_t>(position), SEEK_SET) != 0) return nullptr;
  uint8_t word[4];
  uint64_t size = 4;
  int64_t n = kov_io_read(word, 4, file);
  if (n == 4) {
    // The size word counts its own four bytes, so 4 means a table without strings and a smaller
    // number cannot be right.
    size = kov_load_le32(word);
    if (size < 4) {
      kov_report_error("%pB: bad string table size %llu", file, static_cast<unsigned long long>(size));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return nullptr;
    }
  } else if (n < 0 && kov_last_error() != KOV_ERR_TRUNCATED) {
    return nullptr;
  }
  // When the file size is known, the table must fit in what is left behind the symbols. The
  // position is compared first, so that the subtraction cannot wrap. When the size is unknown,
  // KOV_MAX_UNSIZED_ALLOCATION is the one limit on what a damaged size word can request.
  uint64_t file_size = kov_io_file_size(file);
  if (file_size != 0 && (position > file_size || size > file_size - position)) {
    kov_report_error("%pB: bad string table size %llu", file, static_cast<unsigned long long>(size));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return nullptr;
  }
  if (file_size == 0 && size > KOV_MAX_UNSIZED_ALLOCATION) {
    kov_set_error(KOV_ERR_TOO_BIG);
    return nullptr;
  }
  // The extra byte takes a closing zero, so a last string that lacks its own terminator still ends
  // inside the block.
  auto* table = static_cast<char*>(kov_heap_alloc(size + 1));
  if (table == nullptr) return nullptr;
  // The four bytes of the size word are kept as zeros, not as the size. Offsets still count from
  // the start of the word, and an offset of 0 to 3 reads as an empty string instead of as the
  // bytes of a number.
  std::memset(table, 0, 4);
  if (size > 4 && !read_exactly(file, table + 4, size - 4)) {
    std::free(table);
    return nullptr;
  }
  table[size] = '\0';
  data->string_table = table;
  data->string_table_size = size;
  return table;
}

// The caller's buffer must hold nine bytes: an inline name may fill all eight of its own without a
// terminator. The result points either into that buffer or into the cached string table, so it
// lasts no longer than the shorter-lived of the two. Null means that the name could not be found.
const char* coff_symbol_name_of(kov_file* file, const coff_internal_symbol* symbol, char* buffer) {
  if (symbol->name_in_strings() && symbol->name_offset != 0) {
    // The first four bytes of the table hold its size: an offset into them is a damaged name, not a string.
    if (symbol->name_offset < 4) return nullptr;
    const char* strings = coff_read_strings(file);
    if (strings == nullptr) return nullptr;
    if (symbol->name_offset >= coff_data(file)->string_table_size) return nullptr;
    return strings + symbol->name_offset;
  }
  std::memcpy(buffer, symbol->short_name, 8);
  buffer[8] = '\0';
  return buffer;
}

// Frees the heap tables that the keep flags do not hold back. The pointers are cleared, so a later
// reader loads the tables again, and the string table's size goes with it because the range checks
// on name offsets compare against that size. False comes back just for a file that is not COFF or
// has no format data.
bool coff_release_cached_tables(kov_file* file) {
  if (!coff_is_coff_file(file) || file->format_data == nullptr) return false;
  coff_file_data* data = coff_data(file);
  coff_free_comdat_index(data);
  if (!data->keep_external_symbols) {
    std::free(data->external_symbols);
    data->external_symbols = nullptr;
  }
  if (!data->keep_string_table) {
    std::free(data->string_table);
    data->string_table = nullptr;
    data->string_table_size = 0;
  }
  return true;
}

// Reads a table of count entries of the given size into the file's pool, so the caller does not
// free it. Both the line-number and the relocation reader get their raw entries this way.
uint8_t* coff_read_table_at(kov_file* file, uint64_t position, uint64_t count, uint64_t size) {
  if (size != 0 && count > UINT64_MAX / size) {
    kov_set_error(KOV_ERR_TOO_BIG);
    return nullptr;
  }
  // Callers cast signed file positions to unsigned before passing them in. A stored position of -1
  // arrives as the largest 64-bit number and is refused here, before it can turn back into a
  // negative seek.
  if (position > static_cast<uint64_t>(INT64_MAX) || kov_io_seek(file, static_cast<int64_t>(position), SEEK_SET) != 0)
    return nullptr;
  uint64_t bytes = count * size;
  if (!coff_bytes_in_file(file, position, bytes)) return nullptr;
  // An empty table asks for one byte rather than none, so that a null result can be read as
  // failure.
  auto* table = static_cast<uint8_t*>(kov_pool_alloc(file, bytes == 0 ? 1 : bytes));
  if (table == nullptr) return nullptr;
  if (!read_exactly(file, table, bytes)) {
    kov_pool_release_to(file, table);
    return nullptr;
  }
  return table;
}

// Looks a section up by the number the file gave it, its target_index, and answers with a section
// for any number at all: callers may use the result without a null test. When two sections share a
// number, the first in the list wins.
kov_section* coff_section_by_number(kov_file* file, int32_t number) {
  if (number == COFF_N_ABS || number == COFF_N_DEBUG) return &kov_absolute_section;
  if (number == COFF_N_UNDEF) return &kov_undefined_section;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next)
    if (s->target_index == number) return s;
  // A number that no section carries is treated as undefined, so a symbol with a damaged section
  // number still gets a usable section pointer.
  return &kov_undefined_section;
}

// Unlike coff_section_by_number, this counts places in the section list from 1 and ignores
// target_index. The two agree only while the list is in target order without gaps. A number
// outside the list gives null.
kov_section* coff_section_numbered(kov_file* file, int32_t number) {
  if (number <= 0) return nullptr;
  int32_t n = 1;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next, ++n)
    if (n == number) return s;
  return nullptr;
}

// Copies a fixed-width field that need not be terminated. For the eight-byte field ".textbss" the
// length is 8 and nine bytes are allocated, the last for the zero. The copy lives in the file's
// pool.
char* coff_copy_name(kov_file* file, const char* text, size_t n) {
  size_t length = strnlen(text, n);
  auto* copy = static_cast<char*>(kov_pool_alloc(file, length + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// ---------------------------------------------------------------------------------------------------------------
// The raw symbol table

namespace {

// Aux entries that refer to other entries by index get pointers to them, when the index lies in the table.
void resolve_aux_references(coff_raw_entry* table, uint32_t count, const coff_internal_symbol& symbol,
                            coff_raw_entry* aux) {
  // In these classes the aux entry has another layout, so its bytes must not be taken for indexes.
  // Setting a fix flag on one would later make coff_resolve_entry_pointers overwrite real data.
  if (is_section_definition(symbol) || symbol.storage_class == C_FILE || symbol.storage_class == C_ALIAS) return;
  bool has_end = coff_is_function_type(symbol.type) || symbol.storage_class == C_STRTAG ||
                 symbol.storage_class == C_UNTAG || symbol.storage_class == C_ENTAG ||
                 symbol.storage_class == C_BLOCK || symbol.storage_class == C_FCN;
  uint32_t end = aux->aux.symbol.end_index;
  // An end index of 0 means that there is none, and one equal to the count names the place behind
  // the last entry. Both stay plain numbers without a flag. In a table of 10 entries, 9 becomes a
  // pointer and 10 does not.
  if (has_end && end > 0 && end < count) {
    aux->end_entry = &table[end];
    aux->fix_flags |= COFF_FIX_END;
  }
  uint32_t tag = aux->aux.symbol.tag_index;
  // Here 0 is accepted, unlike for the end index, and points at the first entry. The pointer
  // matters when symbols are written in a new order: the flag tells coff_resolve_entry_pointers to
  // put the target's new index in place of the old one.
  if (tag < count) {
    aux->tag_entry = &table[tag];
    aux->fix_flags |= COFF_FIX_TAG;
  }
}

// The name of a file symbol: inline in its aux entries (a PE file name may span them all) or in the strings.
const char* file_symbol_name(kov_file* file, const coff_raw_entry* symbol, const char* strings) {
  // The caller has made sure that the symbol has at least one aux entry, since symbol[1] is read
  // without a further check.
  coff_backend_hooks* r = coff_hooks(file);
  coff_file_data* data = coff_data(file);
  const coff_internal_aux_entry& first = symbol[1].aux;
  if (first.file_name_inline()) {
    // A name spread over several entries uses the full entry width, while a single entry has only
    // file_name_length bytes for it. With 18-byte entries, a name of 40 characters is joined from
    // 18, 18 and 4, and the short third piece ends the loop.
    unsigned entries = data->is_pe != 0 && symbol->symbol.aux_count > 1 ? symbol->symbol.aux_count : 1;
    unsigned per_entry = entries > 1 ? r->symbol_size : r->file_name_length;
    // The width comes from the target's hooks, so it is held to the size of the in-memory field
    // before the bytes are scanned.
    if (per_entry > sizeof first.file.name) per_entry = sizeof first.file.name;
    std::vector<char> joined;
    for (unsigned i = 0; i < entries; ++i) {
      const char* bytes = symbol[1 + i].aux.file.name;
      size_t n = strnlen(bytes, per_entry);
      joined.insert(joined.end(), bytes, bytes + n);
      if (n < per_entry) break;
    }
    return coff_copy_name(file, joined.data(), joined.size());
  }
  if (strings == nullptr) strings = coff_read_strings(file);
  if (strings == nullptr) return nullptr;
  if (first.file.offset >= data->string_table_size) return CORRUPT_NAME;
  return strings + first.file.offset;
}

// The name of an ordinary symbol: inline, empty, or from the string table.
const char* plain_symbol_name(kov_file* file, const coff_internal_symbol& symbol) {
  // The inline name is copied for two reasons: an eight-character name has no terminator, and
  // place_symbol_name clears this very field before it writes the name back. A name that pointed
  // into the field would be erased there.
  if (!symbol.name_in_strings()) return coff_copy_name(file, symbol.short_name, 8);
  if (symbol.name_offset == 0) return "";
  if (coff_hooks(file)->symbol_name_in_debug(file, &symbol)) return CORRUPT_NAME;
  const char* strings = coff_read_strings(file);
  if (strings == nullptr) return nullptr;
  if (symbol.name_offset >= coff_data(file)->string_table_size) return CORRUPT_NAME;
  return strings + symbol.name_offset;
}

// Walks from symbol to symbol, stepping over aux entries by each symbol's aux count. It runs once
// the whole table is converted, because a file symbol's name may lie in the aux entries behind it.
// A null name fails the build, while a corrupt one is kept.
bool name_raw_symbols(kov_file* file, coff_raw_entry* table, uint32_t count) {
  for (uint32_t i = 0; i < count; i += 1 + table[i].symbol.aux_count) {
    coff_raw_entry* e = &table[i];
    if (!e->is_symbol) {
      kov_assertion_failed("coffgen", 1855);
      continue;
    }
    const char* name;
    // A file symbol without aux entries has nowhere else to keep a name, so its own name field is
    // used like that of an ordinary symbol.
    if (e->symbol.storage_class == C_FILE && e->symbol.aux_count > 0) {
      if (e[1].is_symbol) kov_assertion_failed("coffgen", 1864);
      name = file_symbol_name(file, e, nullptr);
    } else {
      name = plain_symbol_name(file, e->symbol);
    }
    if (name == nullptr) return false;
    e->name = name;
  }
  return true;
}

}  // namespace

// Converts the raw bytes into one coff_raw_entry per table slot, aux entries included. Because no
// slot is left out, the index of an entry here equals its index in the file, which is what
// relocations, line numbers and tag indexes refer to.
coff_raw_entry* coff_build_raw_symbols(kov_file* file) {
  coff_file_data* data = coff_data(file);
  if (data->raw_symbols != nullptr) return data->raw_symbols;
  coff_backend_hooks* r = coff_hooks(file);
  if (!coff_read_external_symbols(file)) return nullptr;
  uint32_t count = data->raw_symbol_count;
  // The extra byte keeps the request from being empty when there are no symbols, since a null
  // table means failure to the callers.
  auto* table = static_cast<coff_raw_entry*>(kov_pool_zalloc(file, uint64_t{count} * sizeof(coff_raw_entry) + 1));
  if (table == nullptr) return nullptr;
  const uint32_t sections_before = file->section_count;
  const uint8_t* ext = data->external_symbols;
  for (uint32_t i = 0; i < count;) {
    coff_raw_entry* symbol = &table[i];
    r->symbol_in(file, ext + uint64_t{i} * r->symbol_size, &symbol->symbol);
    symbol->is_symbol = true;
    unsigned aux_count = symbol->symbol.aux_count;
    // The test is written as a subtraction so that a large aux count cannot wrap past the end.
    // With 10 entries and a symbol at 8, one aux entry fits, and a count of 2 is refused because 2
    // is more than 10 - 8 - 1.
    if (aux_count > count - i - 1) {
      // A section that a section symbol made lies behind the table on the pool, and outlives this failure.
      if (file->section_count == sections_before) kov_pool_release_to(file, table);
      return nullptr;
    }
    for (unsigned j = 0; j < aux_count; ++j) {
      coff_raw_entry* aux = &table[i + 1 + j];
      r->aux_in(file, ext + uint64_t{i + 1 + j} * r->symbol_size, symbol->symbol.type, symbol->symbol.storage_class,
                j, aux_count, &aux->aux);
      aux->is_symbol = false;
      // A target may settle an aux entry itself. When its hook returns true, the generic lookup of
      // tags and ends is skipped for that entry.
      if (r->resolve_aux != nullptr && r->resolve_aux(file, table, symbol, j, aux)) continue;
      resolve_aux_references(table, count, symbol->symbol, aux);
    }
    i += 1 + aux_count;
  }
  if (!data->keep_external_symbols) {
    std::free(data->external_symbols);
    data->external_symbols = nullptr;
  }
  if (!name_raw_symbols(file, table, count)) return nullptr;
  // The table is published only after every name was found, so a failed attempt is not mistaken
  // for a finished table by the cache test at the top.
  data->raw_symbols = table;
  return table;
}

// ---------------------------------------------------------------------------------------------------------------
// Classification

namespace {

// Without a section, an external symbol's value tells the two remaining cases apart. Section 0
// with value 64 is a common symbol that asks for 64 bytes, and section 0 with value 0 is a plain
// reference to something defined elsewhere.
coff_symbol_kind external_kind(const coff_internal_symbol* s) {
  if (s->section_number != 0) return COFF_KIND_GLOBAL;
  return s->value != 0 ? COFF_KIND_COMMON : COFF_KIND_UNDEFINED;
}

// Any other class is local; without a section that is worth a warning.
coff_symbol_kind local_kind(kov_file* file, coff_internal_symbol* s) {
  // The name is looked up just for the warning, and a name that cannot be read becomes an empty
  // one. The kind is local either way, so the warning does not change the result.
  // coff_write_symbol_table silences it by swapping the error handler.
  if (s->section_number == 0) {
    char buffer[9];
    const char* name = coff_symbol_name_of(file, s, buffer);
    kov_report_error("warning: %pB: local symbol `%s' has no section", file, name != nullptr ? name : "");
  }
  return COFF_KIND_LOCAL;
}

}  // namespace

// Besides sorting the symbol into a kind, this can change it: a section symbol loses its value.
// Callers that need the stored value of a C_SECTION symbol must read it before they classify.
coff_symbol_kind pe_classify_symbol(kov_file* file, coff_internal_symbol* s) {
  switch (s->storage_class) {
    case C_EXT:
    case C_THUMBEXT:
    case C_NT_WEAK:
    case C_WEAKEXT: return external_kind(s);
    // Static symbols are taken as local without a look at the section number, so one without a
    // section draws no warning here. In coff_classify_raw_symbol the same class falls to
    // local_kind, which does warn.
    case C_STAT: return COFF_KIND_LOCAL;
    case C_SECTION:
      s->value = 0;
      return s->section_number != 0 ? COFF_KIND_SECTION : COFF_KIND_UNDEFINED;
    default: return local_kind(file, s);
  }
}

coff_symbol_kind coff_classify_raw_symbol(kov_file* file, coff_internal_symbol* s) {
  switch (s->storage_class) {
    case C_EXT:
    case C_THUMBEXT:
    case C_WEAKEXT: return external_kind(s);
    default: return local_kind(file, s);
  }
}

// Serves as the symbol_name_in_debug hook for a target that has no names in a debug section. With
// this answer, reading and writing go to the string table for names that are not inline.
bool coff_name_never_in_debug(kov_file*, const coff_internal_symbol*) { return false; }

// ---------------------------------------------------------------------------------------------------------------
// The canonical symbol table

namespace {

// Sections by their target index, so that a file of many sections and symbols is read in linear time.
struct section_index {
  // Slot n holds the section whose target index is n, and null marks a number that no section has.
  // Slot 0 stays empty, since real section numbers start at 1.
  std::vector<kov_section*> by_number;
  explicit section_index(kov_file* file) {
    for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
      // Holding the index to the section count plus one bounds the vector. Without this test, a
      // single section with a huge number would make the resize below allocate a slot for each
      // number up to it.
      if (s->target_index <= 0 || static_cast<uint32_t>(s->target_index) > file->section_count + 1) continue;
      size_t n = static_cast<size_t>(s->target_index);
      if (by_number.size() <= n) by_number.resize(n + 1, nullptr);
      // The first section with a number keeps the slot, which matches the order of preference in
      // coff_section_by_number.
      if (by_number[n] == nullptr) by_number[n] = s;
    }
  }
  kov_section* find(kov_file* file, int32_t number) const {
    if (number > 0 && static_cast<size_t>(number) < by_number.size() && by_number[number] != nullptr)
      return by_number[number];
    // A number past the last slot is answered at once. Falling through would walk the whole
    // section list for each symbol with a bad number, which is the cost that this index exists to
    // avoid. Zero, negative numbers and gaps do go to the slower function, which knows the special
    // numbers.
    if (number > 0 && static_cast<size_t>(number) >= by_number.size()) return &kov_undefined_section;
    return coff_section_by_number(file, number);
  }
};

// The family is told by the identity of one hook function, not by a flag. A new target that
// installs coff_no_long_section_names is therefore also treated as plain COFF when its symbol
// values are read in set_symbol_from_class.
bool is_plain_family(kov_file* file) { return coff_hooks(file)->set_long_section_names == coff_no_long_section_names; }

// Flags, section and value of one canonical symbol from its storage class; false for a class the reader does not
// know.
bool set_symbol_from_class(kov_file* file, coff_raw_entry* raw, kov_symbol* s) {
  // The caller must have filled in the name and the section already: the section's address goes
  // into the value, and the name is compared with ".bf" below.
  coff_internal_symbol& x = raw->symbol;
  bool pe = !is_plain_family(file);
  uint64_t section_vma = s->section != nullptr ? s->section->vma : 0;
  // Plain COFF stores addresses, so the section's own address comes off to leave an offset. PE
  // stores offsets already. With a section at 0x1000, a plain value of 0x1010 becomes 0x10, and a
  // PE value of 0x10 stays as it is.
  auto relative = [&](uint64_t value) { return pe ? value : value - section_vma; };
  switch (x.storage_class) {
    // Class 0 passes only as an entry whose type, value and section are zero as well. With
    // anything else set, it is reported as an unknown class.
    case 0:
      if (x.type == 0 && x.value == 0 && x.section_number == 0) {
        s->flags = 0;
        s->value = 0;
        return true;
      }
      return false;
    // For these classes the value is passed on unchanged, since it need not be an address and
    // taking off the section's address could spoil it.
    case 1: case 4: case 8: case 9: case 10: case 11: case 12: case 13: case 15: case 16: case 17: case 18:
    case 102: case C_FILE: case C_HIDDEN:
      s->flags = KOV_SYM_DEBUGGING;
      s->value = x.value;
      return true;
    case C_SECTION:
    case C_NT_WEAK:
      if (!pe) return false;
      [[fallthrough]];
    case C_EXT:
    case C_THUMBEXT:
    case C_WEAKEXT: {
      bool function = coff_is_function_type(x.type);
      // The hook receives the raw symbol itself and may alter it, as pe_classify_symbol does with
      // section symbols. The raw value is therefore read after this call, in the cases below.
      switch (coff_hooks(file)->classify_symbol(file, &x)) {
        case COFF_KIND_GLOBAL:
          // The extra flag makes kept_in_front true for functions, so that a later write leaves
          // them in the first group, in their original order among one another.
          s->flags = function ? KOV_SYM_GLOBAL | KOV_SYM_FUNCTION | KOV_SYM_NOT_AT_END : KOV_SYM_GLOBAL;
          s->value = relative(x.value);
          break;
        case COFF_KIND_COMMON:
          // The section found by number is replaced by the shared common section, and the value is
          // the size wanted. The flags stay at the zero they were allocated with, unless the weak
          // flag is added below.
          s->section = &kov_common_section;
          s->value = x.value;
          break;
        case COFF_KIND_UNDEFINED:
          s->section = &kov_undefined_section;
          s->value = 0;
          break;
        case COFF_KIND_LOCAL:
          s->flags = function ? KOV_SYM_LOCAL | KOV_SYM_FUNCTION | KOV_SYM_NOT_AT_END : KOV_SYM_LOCAL;
          s->value = relative(x.value);
          break;
        case COFF_KIND_SECTION:
          s->flags |= KOV_SYM_GLOBAL | KOV_SYM_SECTION_SYM;
          s->value = 0;
          break;
      }
      if (x.storage_class == C_NT_WEAK || x.storage_class == C_WEAKEXT) s->flags |= KOV_SYM_WEAK;
      // This assignment has to come after the switch, because it replaces the global and section
      // flags set there. A section symbol with a real section number ends up as a plain local
      // symbol.
      if (x.storage_class == C_SECTION && x.section_number > 0) s->flags = KOV_SYM_LOCAL;
      return true;
    }
    case C_STAT:
    case C_LABEL:
      s->flags = x.section_number == COFF_N_DEBUG ? KOV_SYM_DEBUGGING : KOV_SYM_LOCAL;
      s->value = relative(x.value);
      return true;
    case 20:
      s->flags = KOV_SYM_GLOBAL;
      s->value = x.value;
      return true;
    case C_BLOCK:
    case C_FCN:
    case C_EFCN:
      if (pe) {
        s->flags = KOV_SYM_DEBUGGING;
        // The extra flag marks a debugging symbol whose value is an address after all.
        // place_raw_value looks for it and then places the symbol in its output section instead of
        // copying the value unchanged.
        if (std::strcmp(s->name, ".bf") == 0) s->flags |= KOV_SYM_DEBUGGING_RELOC;
        s->value = x.value;
      } else {
        s->flags = KOV_SYM_LOCAL;
        s->value = x.value - section_vma;
      }
      return true;
    default: return false;
  }
}

bool read_section_lines(kov_file* file, kov_section* section);

}  // namespace

// Makes one canonical symbol per raw symbol, leaving out aux entries, and links the two in both
// directions. The array is sized by the raw count, which is the most it can need, and
// file->symbol_count becomes the number really used.
bool coff_build_symbol_table(kov_file* file) {
  coff_file_data* data = coff_data(file);
  coff_raw_entry* raw = coff_build_raw_symbols(file);
  if (raw == nullptr) return false;
  uint32_t count = data->raw_symbol_count;
  auto* symbols = static_cast<coff_canonical_symbol*>(kov_pool_zalloc(file, uint64_t{count} * sizeof(coff_canonical_symbol) + 1));
  auto* index_map = static_cast<uint32_t*>(kov_pool_zalloc(file, uint64_t{count} * sizeof(uint32_t) + 1));
  if (symbols == nullptr || index_map == nullptr) return false;
  section_index sections(file);
  bool ok = true;
  uint32_t k = 0;
  for (uint32_t i = 0; i < count; i += 1 + raw[i].symbol.aux_count, ++k) {
    coff_raw_entry* e = &raw[i];
    coff_canonical_symbol* c = &symbols[k];
    // Relocations name raw indexes, but callers hold tables in canonical order, and this map leads
    // from one to the other. If raw symbol 0 has one aux entry and the next symbol sits at 2, the
    // map gives 0 for 0 and 1 for 2.
    index_map[i] = k;
    c->symbol.owner = file;
    c->symbol.name = e->name;
    // The section must be set before set_symbol_from_class runs, which subtracts its address from
    // plain COFF values.
    c->symbol.section = sections.find(file, e->symbol.section_number);
    c->raw = e;
    e->canonical = c;
    // An unknown class does not end the loop: the symbol is kept as a debugging symbol with its
    // raw value, and the others are still converted, so that each bad one is reported. The
    // function returns false in the end.
    if (!set_symbol_from_class(file, e, &c->symbol)) {
      kov_report_error("%pB: unrecognized storage class %d for %s symbol `%s'", file, e->symbol.storage_class,
                       c->symbol.section->name, c->symbol.name);
      // The read fails with a reason, as every failing read does.
      kov_set_error(KOV_ERR_BAD_VALUE);
      ok = false;
      c->symbol.flags = KOV_SYM_DEBUGGING;
      c->symbol.value = e->symbol.value;
    }
  }
  // These fields must be in place before the line tables are read. read_section_lines tests each
  // function pointer against data->symbols and file->symbol_count, and would reject them all if
  // the loop below ran earlier.
  data->symbols = symbols;
  data->index_map = index_map;
  data->index_map_size = static_cast<int32_t>(count);
  file->symbol_count = k;
  for (kov_section* s = file->first_section; s != nullptr && ok; s = s->next) ok = read_section_lines(file, s);
  return ok;
}

bool coff_ensure_symbol_table(kov_file* file) {
  if (coff_data(file)->symbols != nullptr) return true;
  return coff_build_symbol_table(file);
}

// ---------------------------------------------------------------------------------------------------------------
// Line-number tables

namespace {

// Rebuilds a line array whose functions are out of order: each function start, by its symbol's value, followed
// by its own line entries.
bool sort_line_array(kov_file* file, kov_section* section, coff_line_entry* lines, uint32_t kept, uint32_t functions) {
  struct block {
    uint32_t start, end;
  };
  std::vector<block> blocks;
  for (uint32_t i = 0; i < kept; ++i) {
    if (lines[i].line != 0) continue;
    uint32_t j = i + 1;
    while (j < kept && lines[j].line != 0) ++j;
    blocks.push_back({i, j});
  }
  if (blocks.size() != functions) kov_assertion_failed("coffcode", 4496);
  // Whole blocks are moved rather than single entries, since a line entry has meaning only behind
  // its function's start. The sort is stable, so functions with equal values keep the order they
  // had in the file.
  std::stable_sort(blocks.begin(), blocks.end(), [&](const block& a, const block& b) {
    const coff_canonical_symbol* fa = lines[a.start].function;
    const coff_canonical_symbol* fb = lines[b.start].function;
    if (fa == nullptr || fb == nullptr) return false;
    return fa->symbol.value < fb->symbol.value;
  });
  auto* sorted = static_cast<coff_line_entry*>(kov_pool_zalloc(file, (uint64_t{kept} + 1) * sizeof(coff_line_entry)));
  if (sorted == nullptr) return false;
  uint32_t n = 0;
  for (const block& b : blocks) {
    // Each function points at its own start entry. That pointer has to follow the block into the
    // new array, so that it agrees with the array the section now uses.
    if (lines[b.start].function != nullptr) lines[b.start].function->lines = &sorted[n];
    for (uint32_t i = b.start; i < b.end; ++i) sorted[n++] = lines[i];
  }
  sorted[n] = {};
  section->line_numbers = sorted;
  section->line_count = n;
  return true;
}

bool read_section_lines(kov_file* file, kov_section* section) {
  uint32_t count = section->line_count;
  if (count == 0) return true;
  if (section->line_numbers != nullptr) kov_assertion_failed("coffcode", 4353);
  // A section with more line entries than bytes is refused before its table is read, which catches
  // a damaged count early.
  if (section->size < count) {
    kov_report_error("%pB: warning: line number count (%#lx) exceeds section size (%#lx)", file,
                     static_cast<unsigned long>(count), static_cast<unsigned long>(section->size));
    return false;
  }
  coff_backend_hooks* r = coff_hooks(file);
  coff_file_data* data = coff_data(file);
  uint8_t* ext = coff_read_table_at(file, static_cast<uint64_t>(section->line_file_pos), count, r->line_size);
  if (ext == nullptr) {
    kov_report_error("%pB: warning: line number table read failed", file);
    return false;
  }
  // One entry more than the count is allocated, so that there is room for the closing zero entry
  // even when no entry is dropped.
  auto* lines = static_cast<coff_line_entry*>(kov_pool_zalloc(file, (uint64_t{count} + 1) * sizeof(coff_line_entry)));
  if (lines == nullptr) return false;
  bool ok = true, in_function = false, unsorted = false;
  uint64_t previous_value = 0;
  uint32_t kept = 0, functions = 0;
  for (uint32_t i = 0; i < count; ++i) {
    coff_internal_line_number in{};
    r->line_in(file, ext + uint64_t{i} * r->line_size, &in);
    if (in.line != 0) {
      // Lines that come before a valid function start are dropped. in_function is cleared as soon
      // as a new start is seen, so when that start is refused, its lines do not end up with the
      // function before it.
      if (in_function) {
        lines[kept].line = in.line;
        lines[kept++].offset = in.address - section->vma;
      }
      continue;
    }
    uint64_t index = in.address;
    in_function = false;
    // The index must name a symbol and not an aux entry, because only symbols have a canonical
    // record to attach the lines to.
    if (index >= data->raw_symbol_count || !data->raw_symbols[index].is_symbol) {
      kov_report_error("%pB: warning: illegal symbol index 0x%lx in line number entry %d", file,
                       static_cast<unsigned long>(index), static_cast<int>(i));
      ok = false;
      continue;
    }
    coff_canonical_symbol* function = data->raw_symbols[index].canonical;
    if (function == nullptr || function < data->symbols || function >= data->symbols + file->symbol_count) {
      kov_report_error("%pB: warning: illegal symbol in line number entry %d", file, static_cast<int>(i));
      ok = false;
      continue;
    }
    // A second table for the same function draws a warning but does not fail the read. The later
    // one replaces the earlier in the symbol.
    if (function->lines != nullptr)
      kov_report_error("%pB: warning: duplicate line number information for `%s'", file, function->symbol.name);
    function->lines = &lines[kept];
    // Sorting is needed only if some function starts below the one before it. Files already in
    // order skip the copy, and coff_line_lookup, which stops at the first function past its
    // offset, depends on the order.
    if (functions > 0 && function->symbol.value < previous_value) unsorted = true;
    previous_value = function->symbol.value;
    lines[kept].line = 0;
    lines[kept++].function = function;
    ++functions;
    in_function = true;
  }
  lines[kept] = {};
  section->line_numbers = lines;
  // The count shrinks to the entries that were kept. Five entries of which one line had no
  // function leave a count of 4, with the zero entry behind them not counted.
  section->line_count = kept;
  if (unsorted && !sort_line_array(file, section, lines, kept, functions)) return false;
  return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Symbol slots

int64_t coff_symbol_table_bound(kov_file* file) {
  // Gives the size in bytes of the array that coff_canonical_symbols fills, including the closing
  // null. Three symbols need four pointers. Reading the table first is necessary because
  // file->symbol_count is known only after that.
  if (!coff_hooks(file)->read_symbol_table(file)) return -1;
  return (int64_t{file->symbol_count} + 1) * static_cast<int64_t>(sizeof(kov_symbol*));
}

int64_t coff_canonical_symbols(kov_file* file, kov_symbol** out) {
  if (!coff_hooks(file)->read_symbol_table(file)) return -1;
  coff_canonical_symbol* symbols = coff_data(file)->symbols;
  // The pointers lead to the symbols embedded in the canonical records, not to copies. Changes
  // made through them are seen by the writer, and coff_symbol_of can get back from the symbol to
  // its record.
  for (uint32_t i = 0; i < file->symbol_count; ++i) out[i] = &symbols[i].symbol;
  out[file->symbol_count] = nullptr;
  return file->symbol_count;
}

// The zeroed record has neither a raw entry nor lines. Unless coff_set_storage_class gives it a
// raw entry, the writer sends it through coff_emit_foreign_symbol, which builds one from the
// flags.
kov_symbol* coff_new_symbol(kov_file* file) {
  auto* c = static_cast<coff_canonical_symbol*>(kov_pool_zalloc(file, sizeof(coff_canonical_symbol)));
  if (c == nullptr) return nullptr;
  c->symbol.owner = file;
  return &c->symbol;
}

kov_symbol* coff_new_debug_symbol(kov_file* file) {
  auto* c = static_cast<coff_canonical_symbol*>(kov_pool_zalloc(file, sizeof(coff_canonical_symbol)));
  if (c == nullptr) return nullptr;
  // The first of the ten entries is the symbol itself, which leaves room for nine aux entries
  // directly behind it. The writer reaches aux entries by adding to the raw pointer, so they must
  // lie in the same block.
  c->raw = static_cast<coff_raw_entry*>(kov_pool_zalloc(file, 10 * sizeof(coff_raw_entry)));
  if (c->raw == nullptr) return nullptr;
  c->raw->is_symbol = true;
  c->raw->canonical = c;
  c->symbol.owner = file;
  c->symbol.section = &kov_absolute_section;
  c->symbol.flags = KOV_SYM_DEBUGGING;
  return &c->symbol;
}

kov_line_record* coff_symbol_lines(kov_file*, kov_symbol* symbol) {
  return reinterpret_cast<kov_line_record*>(coff_canonical(symbol)->lines);
}

void coff_describe_symbol(kov_file* file, kov_symbol* symbol, kov_symbol_info* info) {
  kov_fill_symbol_info(symbol, info);
  coff_canonical_symbol* c = coff_symbol_of(symbol);
  if (c == nullptr || c->raw == nullptr || (c->raw->fix_flags & COFF_FIX_VALUE) == 0) return;
  coff_raw_entry* table = coff_data(file)->raw_symbols;
  if (table != nullptr && c->raw->symbol.value < coff_data(file)->raw_symbol_count)
    info->value = c->raw->symbol.value * sizeof(coff_raw_entry);
}

namespace {

long entry_number(const coff_raw_entry* table, const coff_raw_entry* e) { return e != nullptr ? e - table : 0; }

void print_aux_entry(kov_file* file, std::FILE* stream, coff_raw_entry* table, coff_raw_entry* symbol,
                     coff_raw_entry* aux, unsigned index) {
  std::fprintf(stream, "\n");
  // The target prints its own kinds of aux entry first. When it returns true, the generic formats
  // below are skipped.
  if (coff_hooks(file)->print_aux(file, stream, table, symbol, aux, index)) return;
  const coff_internal_symbol& s = symbol->symbol;
  const auto& a = aux->aux;
  switch (s.storage_class) {
    case C_FILE: std::fprintf(stream, "File "); return;
    case C_STAT:
      if (s.type == 0) {
        std::fprintf(stream, "AUX scnlen 0x%lx nreloc %d nlnno %d", static_cast<unsigned long>(a.section.length),
                     a.section.reloc_count, a.section.line_count);
        if (a.section.checksum != 0 || a.section.associated != 0 || a.section.selection != 0)
          std::fprintf(stream, " checksum 0x%lx assoc %d comdat %d", static_cast<unsigned long>(a.section.checksum),
                       a.section.associated, a.section.selection);
        return;
      }
      [[fallthrough]];
    case C_EXT:
    case C_AUTOARG:
      if (coff_is_function_type(s.type)) {
        // An index that was turned into a pointer is turned back by its distance from the start of
        // the table, so a pointer to the thirteenth entry prints as 12. Without the fix flag, the
        // number stored in the file is printed.
        long next = (aux->fix_flags & COFF_FIX_END) != 0 ? entry_number(table, aux->end_entry) : a.symbol.end_index;
        long tag = (aux->fix_flags & COFF_FIX_TAG) != 0 ? entry_number(table, aux->tag_entry) : a.symbol.tag_index;
        std::fprintf(stream, "AUX tagndx %ld ttlsiz 0x%lx lnnos %ld next %ld", tag,
                     static_cast<unsigned long>(a.symbol.total_size), static_cast<long>(a.symbol.line_pointer), next);
        return;
      }
      break;
    case C_ALIAS:
      std::fprintf(stream, "AUX scnlen 0x%lx nreloc %ld", static_cast<unsigned long>(a.section.length),
                   static_cast<long>(a.section.reloc_count));
      return;
    default: break;
  }
  long tag = (aux->fix_flags & COFF_FIX_TAG) != 0 ? entry_number(table, aux->tag_entry) : a.symbol.tag_index;
  std::fprintf(stream, "AUX lnno %d size 0x%x tagndx %ld", a.symbol.line, a.symbol.size, tag);
  if ((aux->fix_flags & COFF_FIX_END) != 0) std::fprintf(stream, " endndx %ld", entry_number(table, aux->end_entry));
}

}  // namespace

void coff_print_symbol_line(kov_file* file, std::FILE* stream, kov_symbol* symbol, kov_print_symbol_kind how) {
  coff_canonical_symbol* c = coff_symbol_of(symbol);
  switch (how) {
    case KOV_PRINT_SYMBOL_NAME: std::fprintf(stream, "%s", symbol->name); return;
    case KOV_PRINT_SYMBOL_MORE:
      // The letter "n" marks a symbol that has a raw COFF entry and "g" one that has none. An "l"
      // follows when the symbol carries line numbers.
      std::fprintf(stream, "coff %s %s", c != nullptr && c->raw != nullptr ? "n" : "g",
                   c != nullptr && c->lines != nullptr ? "l" : " ");
      return;
    case KOV_PRINT_SYMBOL_ALL: break;
  }
  coff_file_data* data = coff_data(file);
  if (c == nullptr || c->raw == nullptr) {
    kov_print_symbol_value_flags(file, stream, symbol);
    std::fprintf(stream, " %-5s %s %s %s", symbol->section != nullptr ? symbol->section->name : "", "g",
                 c != nullptr && c->lines != nullptr ? "l" : " ", symbol->name);
    return;
  }
  coff_raw_entry* table = data->raw_symbols;
  // The entry number is a pointer difference, which makes sense only inside the file's own table.
  // Raw entries made by coff_new_debug_symbol or coff_set_storage_class are separate allocations,
  // and their symbols take this branch.
  if (table == nullptr || c->raw < table || c->raw >= table + data->raw_symbol_count) {
    std::fprintf(stream, "<corrupt info> %s", symbol->name);
    return;
  }
  const coff_internal_symbol& s = c->raw->symbol;
  std::fprintf(stream, "[%3ld]", static_cast<long>(c->raw - table));
  std::fprintf(stream, "(sec %2d)(fl 0x%02x)(ty %3x)(scl %3d) (nx %d) 0x", s.section_number, s.flags, s.type,
               s.storage_class, s.aux_count);
  kov_print_address(file, stream, s.value);
  std::fprintf(stream, " %s", symbol->name);
  // The second condition stops at the end of the table even if the aux count was changed after
  // reading.
  for (unsigned i = 0; i < s.aux_count && c->raw + 1 + i < table + data->raw_symbol_count; ++i)
    print_aux_entry(file, stream, table, c->raw, c->raw + 1 + i, i);
  if (c->lines != nullptr) {
    std::fprintf(stream, "\n%s :", symbol->name);
    uint64_t vma = symbol->section != nullptr ? symbol->section->vma : 0;
    for (const coff_line_entry* l = c->lines + 1; l->line != 0; ++l) {
      std::fprintf(stream, "\n%4d : ", l->line);
      kov_print_address(file, stream, l->offset + vma);
    }
  }
}

// The second character is read only after the first was found to be a dot, so an empty name is
// handled.
bool coff_is_local_label(kov_file*, const char* name) { return name[0] == '.' && name[1] == 'L'; }

// PE takes in every name that begins with a capital L as well, so "LC0" and ".LC0" are both local
// here, while the plain COFF rule accepts only the second. An ordinary symbol named "Length"
// counts as a local label too.
bool pe_is_local_label(kov_file* file, const char* name) { return name[0] == 'L' || coff_is_local_label(file, name); }

bool coff_set_storage_class(kov_file* file, kov_symbol* symbol, uint8_t storage_class) {
  coff_canonical_symbol* c = coff_symbol_of(symbol);
  if (c == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  // With a raw entry present, only its class changes. Otherwise one is built below, and from then
  // on the symbol is written by coff_emit_symbol from that entry and no longer from its flags
  // alone.
  if (c->raw != nullptr) {
    c->raw->symbol.storage_class = storage_class;
    return true;
  }
  auto* raw = static_cast<coff_raw_entry*>(kov_pool_zalloc(file, 10 * sizeof(coff_raw_entry)));
  if (raw == nullptr) return false;
  raw->is_symbol = true;
  raw->canonical = c;
  raw->symbol.storage_class = storage_class;
  kov_section* s = symbol->section;
  if (s == nullptr || kov_is_undefined_section(s) || kov_is_common_section(s)) {
    raw->symbol.section_number = 0;
    raw->symbol.value = symbol->value;
  } else {
    // Before a link, a section has no output section and stands for itself, so the same steps
    // serve for copying and for linking.
    kov_section* out = s->output_section != nullptr ? s->output_section : s;
    raw->symbol.section_number = out->target_index;
    raw->symbol.value = symbol->value + s->output_offset;
    // Plain COFF wants an address, PE an offset in the output section. For a symbol at 0x10 in a
    // section placed 0x200 into an output section at 0x1000, plain COFF stores 0x1210 and PE
    // stores 0x210.
    if (coff_data(symbol->owner)->is_pe == 0) raw->symbol.value += out->vma;
    raw->symbol.flags = static_cast<uint16_t>(symbol->owner->flags);
  }
  c->raw = raw;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Relocations

int64_t coff_reloc_table_bound(kov_file* file, kov_section* section) {
  if (file->format != KOV_FORMAT_OBJECT) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return -1;
  }
  // At this limit the relocations and the closing null take 0x0fffffff pointers, which is
  // 0x7ffffff8 bytes with eight-byte pointers and still fits a signed 32-bit number.
  if (section->reloc_count > 0x0ffffffe) {
    kov_set_error(KOV_ERR_TOO_BIG);
    return -1;
  }
  // Relocations still to be read must be there in the file before the caller allocates room for them.
  if (section->relocs == nullptr && section->reloc_count != 0 && section->reloc_file_pos >= 0 &&
      !coff_bytes_in_file(file, static_cast<uint64_t>(section->reloc_file_pos),
                          uint64_t{section->reloc_count} * coff_hooks(file)->reloc_size))
    return -1;
  return (int64_t{section->reloc_count} + 1) * static_cast<int64_t>(sizeof(kov_reloc_entry*));
}

namespace {

// The caller's array needs one slot more than the relocation count, as coff_reloc_table_bound
// reports. The pointers lead into the section's single array, so a change made by one caller is
// seen by the next.
void hand_out_relocs(kov_section* section, kov_reloc_entry** out) {
  auto* entries = static_cast<kov_reloc_entry*>(section->relocs);
  for (uint32_t i = 0; i < section->reloc_count; ++i) out[i] = &entries[i];
  out[section->reloc_count] = nullptr;
}

// The addend of a relocation whose symbol is in the caller's table: the symbol's own value taken out again, since
// COFF keeps the addend in the section contents.
uint64_t symbol_addend(kov_file* file, kov_symbol** slot, kov_symbol** symbols) {
  kov_symbol* symbol = *slot;
  if (symbol == nullptr) return 0;
  if (symbol->owner == file) {
    coff_canonical_symbol* c = coff_symbol_of(symbol);
    // With section number 0, the raw value is what went into the contents. For a common symbol of
    // size 64 it is taken out again as -64, and for an undefined one with value 0 nothing changes.
    if (c != nullptr && c->raw != nullptr && c->raw->symbol.section_number == 0) return -c->raw->symbol.value;
    // For a defined symbol, the full address is taken out. A value of 0x10 in a section at 0x1000
    // gives an addend of -0x1010, held as a wrapped unsigned number.
    if (symbol->section != nullptr) return -(symbol->value + symbol->section->vma);
    return 0;
  }
  // A symbol of another file stands in for this file's own record at the same place.
  uint64_t k = static_cast<uint64_t>(slot - symbols);
  coff_file_data* data = coff_data(file);
  // The place in the caller's table is used as an index into this file's symbols. That works as
  // long as the table keeps the order in which coff_canonical_symbols filled it.
  if (data->symbols == nullptr || k >= file->symbol_count) return 0;
  coff_raw_entry* raw = data->symbols[k].raw;
  if (raw != nullptr && raw->symbol.section_number == 0) return -raw->symbol.value;
  return 0;
}

}  // namespace

// Fills out with pointers to the section's relocations and a closing null, and returns their
// number, or -1 on failure. The converted array is kept in the section, so a second call only
// hands out the same entries and does not look at the symbols argument again.
int64_t coff_read_relocs(kov_file* file, kov_section* section, kov_reloc_entry** out, kov_symbol** symbols) {
  if ((section->flags & KOV_SEC_CONSTRUCTOR) != 0) {
    // A constructor section's relocations are its chain, as long as its count says and the chain goes.
    uint32_t n = 0;
    for (auto* c = static_cast<kov_reloc_chain*>(section->constructor_chain); c != nullptr && n < section->reloc_count;
         c = c->next)
      out[n++] = &c->entry;
    out[n] = nullptr;
    return n;
  }
  if (section->relocs != nullptr) {
    hand_out_relocs(section, out);
    return section->reloc_count;
  }
  if ((section->flags & KOV_SEC_RELOC) == 0 || section->reloc_count == 0) {
    out[0] = nullptr;
    return 0;
  }
  coff_backend_hooks* r = coff_hooks(file);
  coff_file_data* data = coff_data(file);
  // The index map that leads from raw to canonical symbols exists only once the symbol table was
  // built, so that has to happen before the first relocation is converted.
  if (data->symbols == nullptr && !coff_build_symbol_table(file)) return -1;
  uint32_t count = section->reloc_count;
  uint8_t* ext = coff_read_table_at(file, static_cast<uint64_t>(section->reloc_file_pos), count, r->reloc_size);
  if (ext == nullptr) return -1;
  auto* entries = static_cast<kov_reloc_entry*>(kov_pool_zalloc(file, uint64_t{count} * sizeof(kov_reloc_entry)));
  if (entries == nullptr) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    coff_internal_reloc in{};
    r->reloc_in(file, ext + uint64_t{i} * r->reloc_size, &in);
    kov_reloc_entry* e = &entries[i];
    // An index of -1 stands for a relocation without a symbol. It is tied to the absolute
    // section's symbol, so that code using the entry finds a symbol to follow.
    if (in.symbol_index == -1 || symbols == nullptr) {
      e->symbol = kov_absolute_section.symbol_ptr;
      e->addend = 0;
    } else if (in.symbol_index < 0 || in.symbol_index >= data->index_map_size) {
      // A bad symbol index is only warned about and treated like a missing symbol. A type without
      // a howto row fails the whole read further down.
      kov_report_error("%pB: warning: illegal symbol index %ld in relocs", file, static_cast<long>(in.symbol_index));
      e->symbol = kov_absolute_section.symbol_ptr;
      e->addend = 0;
    } else {
      // The entry points at the caller's slot, not at the symbol, so replacing the symbol in that
      // table redirects the relocation too. The raw index is mapped first, because aux entries
      // have no slot.
      e->symbol = &symbols[data->index_map[in.symbol_index]];
      e->addend = symbol_addend(file, e->symbol, symbols);
      const kov_howto* h = coff_howto_row(file, in.type);
      // For a pc-relative type, the section's address is added back. With the section at 0x1000
      // and a symbol in it at 0x10, the addend goes from -0x1010 to -0x10.
      if (h != nullptr && h->pc_relative) e->addend += section->vma;
    }
    e->address = in.address - section->vma;
    e->howto = coff_howto_row(file, in.type);
    if (e->howto == nullptr) {
      kov_report_error("%pB: illegal relocation type %d at address %#llx", file, in.type,
                       static_cast<unsigned long long>(in.address));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return -1;
    }
  }
  // The array is attached to the section only when each entry has been converted. A failure
  // halfway leaves relocs null, and a later call starts afresh.
  section->relocs = entries;
  hand_out_relocs(section, out);
  return count;
}

// The result may be the caller's buffer, the section's cache or a new heap block, and only the
// last is the caller's to free. A caller that passes no buffer can tell them apart by comparing
// the result with the cache pointer in the section's extra data, as mark_reached does.
coff_internal_reloc* coff_load_internal_relocs(kov_file* file, kov_section* section, bool cache, uint8_t* external,
                                               bool copy, coff_internal_reloc* internal) {
  uint32_t count = section->reloc_count;
  // With no relocations, the argument comes straight back and may be null, so null means failure
  // only when the count is not 0.
  if (count == 0) return internal;
  coff_section_extra* extra = coff_extra(section);
  if (extra != nullptr && extra->relocs != nullptr) {
    // The cache is copied only when the caller asks for it and supplies a buffer. Otherwise the
    // shared array itself is returned, and changes to it reach later users.
    if (copy && internal != nullptr) {
      std::memcpy(internal, extra->relocs, uint64_t{count} * sizeof(coff_internal_reloc));
      return internal;
    }
    return extra->relocs;
  }
  coff_backend_hooks* r = coff_hooks(file);
  uint64_t bytes = uint64_t{count} * r->reloc_size;
  if (section->reloc_file_pos < 0 || !coff_bytes_in_file(file, static_cast<uint64_t>(section->reloc_file_pos), bytes))
    return nullptr;
  uint8_t* own_external = nullptr;
  // A caller may lend a buffer for the raw bytes, which must hold the relocation count times the
  // entry size. When it does not, a heap block is used and freed before return. Freeing
  // own_external is right in both cases, since it stays null when the buffer is borrowed.
  if (external == nullptr) {
    own_external = static_cast<uint8_t*>(kov_heap_alloc(bytes));
    if (own_external == nullptr) return nullptr;
    external = own_external;
  }
  if (kov_io_seek(file, section->reloc_file_pos, SEEK_SET) != 0 || !read_exactly(file, external, bytes)) {
    std::free(own_external);
    return nullptr;
  }
  coff_internal_reloc* own_internal = nullptr;
  if (internal == nullptr) {
    own_internal = static_cast<coff_internal_reloc*>(kov_heap_alloc(uint64_t{count} * sizeof(coff_internal_reloc)));
    if (own_internal == nullptr) {
      std::free(own_external);
      return nullptr;
    }
    internal = own_internal;
  }
  for (uint32_t i = 0; i < count; ++i) r->reloc_in(file, external + uint64_t{i} * r->reloc_size, &internal[i]);
  std::free(own_external);
  if (cache) {
    extra = coff_ensure_extra(file, section);
    if (extra == nullptr) {
      std::free(own_internal);
      return nullptr;
    }
    // Only an array allocated here goes into the cache. Relocations converted into the caller's
    // buffer are returned as they are, and the cache stays empty even though it was asked for.
    if (own_internal != nullptr) {
      // The cache lives as long as the file: keep it in the file's pool.
      auto* kept = static_cast<coff_internal_reloc*>(kov_pool_alloc(file, uint64_t{count} * sizeof(coff_internal_reloc)));
      if (kept == nullptr) {
        std::free(own_internal);
        return nullptr;
      }
      std::memcpy(kept, own_internal, uint64_t{count} * sizeof(coff_internal_reloc));
      std::free(own_internal);
      extra->relocs = kept;
      return kept;
    }
  }
  return internal;
}

// ---------------------------------------------------------------------------------------------------------------
// Source lines

namespace {

// The file name of the address: the file symbol whose first symbol in the section lies nearest below it.
const char* coff_file_name_for(kov_file* file, kov_section* section, uint64_t offset) {
  coff_file_data* data = coff_data(file);
  coff_raw_entry* table = data->raw_symbols;
  uint32_t count = data->raw_symbol_count;
  uint32_t i = 0;
  // Finds the first file symbol, since the chain of file symbols has no other starting point.
  // Without one there is no name to give.
  while (i < count && !(table[i].is_symbol && table[i].symbol.storage_class == C_FILE)) {
    if (!table[i].is_symbol) {
      kov_assertion_failed("coffgen", 2328);
      ++i;
      continue;
    }
    i += 1 + table[i].symbol.aux_count;
  }
  if (i >= count) return nullptr;
  const char* name = table[i].name;
  uint64_t best = UINT64_MAX;
  uint64_t place = offset + section->vma;
  for (;;) {
    coff_raw_entry* f = &table[i];
    // Only the first symbol that a source file has in the section is compared, because the loop
    // leaves after it. It therefore marks where that source file's part of the section begins.
    for (uint32_t j = i + 1 + f->symbol.aux_count; j < count;) {
      coff_raw_entry* c = &table[j];
      if (!c->is_symbol) {
        kov_assertion_failed("coffgen", 2352);
        ++j;
        continue;
      }
      if (c->symbol.storage_class == C_FILE) break;
      if (c->symbol.section_number > 0 && c->symbol.section_number == section->target_index) {
        kov_section* home = c->canonical != nullptr ? c->canonical->symbol.section : nullptr;
        uint64_t at = c->symbol.value + (home != nullptr ? home->vma : 0);
        // Say two files begin at 0 and 0x40 in a section at address 0. Offset 0x50 lies 0x50 past
        // the first and 0x10 past the second, so the second name wins. With equal distances the
        // later file wins, because the test allows equality.
        if (place >= at && place - at <= best) {
          name = f->name;
          best = place - at;
        }
        break;
      }
      j += 1 + c->symbol.aux_count;
    }
    // A file symbol's value is the index of the next file symbol.
    uint64_t next = f->symbol.value;
    // The next index must be larger than the current one, so a damaged chain that points back
    // cannot loop for ever. It must also name a file symbol, or the chain ends here.
    if (next >= count || next <= i || !table[next].is_symbol || table[next].symbol.storage_class != C_FILE) break;
    i = static_cast<uint32_t>(next);
  }
  return name;
}

// The first line of a function: the line field of the aux entry of the ".bf" symbol that follows it.
bool function_base_line(kov_file* file, const coff_canonical_symbol* function, uint32_t* base) {
  coff_file_data* data = coff_data(file);
  coff_raw_entry* table = data->raw_symbols;
  coff_raw_entry* end = table + data->raw_symbol_count;
  coff_raw_entry* r = function->raw;
  if (r == nullptr || r < table || r >= end) return false;
  if (!r->is_symbol) {
    kov_assertion_failed("coffgen", 2441);
    return false;
  }
  // Steps over the function and its aux entries, then over one symbol in the debug section if
  // there is one. What follows must have an aux entry inside the table, otherwise no base line is
  // reported and the caller's value is left alone.
  coff_raw_entry* t = r + 1 + r->symbol.aux_count;
  if (t < end && t->is_symbol && t->symbol.section_number == COFF_N_DEBUG) t += 1 + t->symbol.aux_count;
  if (t >= end || !t->is_symbol || t->symbol.aux_count == 0 || t + 1 >= end) return false;
  *base = t[1].aux.symbol.line;
  return true;
}

bool coff_line_lookup(kov_file* file, kov_section* section, uint64_t offset, const char** function_name,
                      unsigned* line) {
  auto* lines = static_cast<coff_line_entry*>(section->line_numbers);
  uint32_t count = section->line_count;
  // A section without line numbers counts as a successful lookup. The results stay as
  // coff_find_source_line preset them, so only the file name may be known.
  if (count == 0 || lines == nullptr) return true;
  coff_section_extra* extra = coff_extra(section);
  uint32_t start = 0, base = 0;
  uint64_t last_function = 0;
  // A walk resumed from the cache carries the function it resumes in, so that it answers as a walk from the start.
  if (extra != nullptr && extra->line_cache_index > 0 && offset >= extra->line_cache_offset &&
      static_cast<uint32_t>(extra->line_cache_index) < count) {
    start = static_cast<uint32_t>(extra->line_cache_index);
    *function_name = extra->line_cache_function;
    base = extra->line_cache_base;
    last_function = extra->line_cache_function_start;
  }
  // A last function that starts at 0 does not set this flag, so the distance test after the loop
  // is left out for it.
  bool passed_function = last_function != 0;
  uint32_t i = start;
  for (; i < count; ++i) {
    const coff_line_entry& l = lines[i];
    if (l.line != 0) {
      if (offset < l.offset) break;
      *line = base + l.line - 1;
      continue;
    }
    const coff_canonical_symbol* s = l.function;
    if (s == nullptr) continue;
    // The next function starts past the offset, so the current one is the answer. This is why
    // read_section_lines sorts tables that are out of order.
    if (s->symbol.value > offset) break;
    *function_name = s->symbol.name;
    last_function = s->symbol.value;
    if (last_function != 0) passed_function = true;
    if (function_base_line(file, s, &base)) *line = base;
  }
  // Past the last line of the last function, an address far beyond its start belongs to no known function.
  if (i == count && passed_function && offset - last_function > 0x100) {
    *function_name = nullptr;
    *line = 0;
  }
  if (extra == nullptr && section->owner == file) extra = coff_ensure_extra(file, section);
  if (extra != nullptr) {
    extra->line_cache_offset = offset;
    // The cached index is that of the last entry consumed, not of the one that stopped the walk. A
    // resumed walk reads it again and so sets the line anew, which the cache does not store. If
    // nothing was consumed, -1 keeps the cache from being used.
    extra->line_cache_index = i == 0 ? -1 : static_cast<int32_t>(i - 1);
    extra->line_cache_function = *function_name;
    extra->line_cache_base = base;
    extra->line_cache_function_start = last_function;
  }
  return true;
}

bool coff_find_source_line(kov_file* file, kov_symbol** symbols, kov_section* section, uint64_t offset,
                           const char** file_name, const char** function_name, unsigned* line,
                           const kov_debug_section_name* names) {
  // Three sources are tried in turn: stabs, then DWARF, then COFF's own file symbols and line
  // table. The first to find the address decides. A false result from the stabs reader ends the
  // search, whereas a mere miss goes on.
  coff_file_data* data = coff_is_coff_file(file) ? coff_data(file) : nullptr;
  if (data == nullptr) return false;
  bool found = false;
  if (!kov_stabs_find_source_line(file, symbols, section, offset, &found, file_name, function_name, line,
                                  &data->stabs_line_state))
    return false;
  if (found) return true;
  if (kov_dwarf2_lookup_source_position(file, symbols, nullptr, section, offset, file_name, function_name, line,
                                        nullptr, names, &data->dwarf_line_state) != 0)
    return true;
  // A miss in DWARF may mean that its addresses are shifted against the symbols. The shift is
  // worked out from the symbols, kept per section so that it is computed once, and tried a second
  // time only if it is not zero.
  if (data->dwarf_line_state != nullptr) {
    coff_section_extra* extra = coff_extra(section);
    if (extra == nullptr && section->owner == file) extra = coff_ensure_extra(file, section);
    int64_t bias = 0;
    if (extra != nullptr && extra->bias_computed) {
      bias = extra->bias;
    } else if (symbols != nullptr) {
      bias = kov_dwarf2_symbol_bias(symbols, &data->dwarf_line_state);
      if (extra != nullptr) {
        extra->bias = bias;
        extra->bias_computed = true;
      }
    }
    if (bias != 0 &&
        kov_dwarf2_lookup_source_position(file, symbols, nullptr, section, offset + static_cast<uint64_t>(bias),
                                          file_name, function_name, line, nullptr, names,
                                          &data->dwarf_line_state) != 0)
      return true;
  }
  *file_name = nullptr;
  *function_name = nullptr;
  *line = 0;
  // The COFF tables are used only if the symbols were read already. The lookup does not read them
  // itself and reports failure instead.
  if (data->raw_symbols == nullptr) return false;
  *file_name = coff_file_name_for(file, section, offset);
  return coff_line_lookup(file, section, offset, function_name, line);
}

}  // namespace

bool coff_nearest_source_line(kov_file* file, kov_symbol** symbols, kov_section* section, uint64_t offset,
                              const char** file_name, const char** function_name, unsigned* line,
                              unsigned* discriminator) {
  // No discriminator is looked up here, so the caller gets 0 instead of whatever the variable
  // held.
  if (discriminator != nullptr) *discriminator = 0;
  return coff_find_source_line(file, symbols, section, offset, file_name, function_name, line,
                               kov_debug_section_names);
}

bool coff_inlined_caller(kov_file* file, const char** file_name, const char** function_name, unsigned* line) {
  // Works on the DWARF state that coff_find_source_line uses, so it is meant to follow a lookup in
  // the same file.
  if (file->format_data == nullptr) return false;
  return kov_dwarf2_next_inliner(file, file_name, function_name, line, &coff_data(file)->dwarf_line_state);
}

// ---------------------------------------------------------------------------------------------------------------
// Link-once groups

namespace {

// Link-once sections can come from files of other formats. The flavour is checked first, because
// the extra data of such a section has another layout and must not be read as COFF's.
const coff_comdat_record* comdat_of(const kov_section* section) {
  if (section->owner == nullptr || section->owner->target == nullptr ||
      section->owner->target->flavour != KOV_FLAVOUR_COFF)
    return nullptr;
  const coff_section_extra* extra = coff_extra(section);
  return extra != nullptr ? extra->comdat : nullptr;
}

constexpr const char LINKONCE_PREFIX[] = ".zul.linkonce.";

// The key under which duplicates are found: the COMDAT name, the text after a link-once name's further '.', or
// the section name.
const char* link_once_key(const kov_section* section) {
  // The name ".zul.linkonce.t.foo" gives the key "foo", and so does ".zul.linkonce.d.foo". The
  // name ".zul.linkonce.foo" has no further dot behind the prefix and is its own key in full. A
  // COMDAT name goes before either rule.
  if (const coff_comdat_record* comdat = comdat_of(section); comdat != nullptr) return comdat->name;
  constexpr size_t prefix = sizeof LINKONCE_PREFIX - 1;
  if (std::strncmp(section->name, LINKONCE_PREFIX, prefix) == 0) {
    const char* dot = std::strchr(section->name + prefix, '.');
    if (dot != nullptr) return dot + 1;
  }
  return section->name;
}

}  // namespace

// Returns true when the section is to be left out in favour of one met earlier. The first section
// under a key is entered in the kept table and stays, so the order in which sections are passed in
// decides which copy survives.
bool coff_link_once_check(kov_file*, kov_section* section, kov_link_info* info) {
  if (section->output_section != nullptr && kov_is_absolute_section(section->output_section)) return false;
  if ((section->flags & KOV_SEC_LINK_ONCE) == 0 || (section->flags & KOV_SEC_GROUP) != 0) return false;
  kov_kept_group_entry* group = kov_kept_group_table_init() ? kov_kept_group_lookup(link_once_key(section)) : nullptr;
  if (group != nullptr) {
    bool own_comdat = comdat_of(section) != nullptr;
    for (kov_kept_section_node* l = group->sections; l != nullptr; l = l->next) {
      bool kept_comdat = comdat_of(l->section) != nullptr;
      bool plugin = (l->section->owner != nullptr && (l->section->owner->flags & KOV_FILE_PLUGIN) != 0) ||
                    (section->owner != nullptr && (section->owner->flags & KOV_FILE_PLUGIN) != 0);
      // Sharing a key is not enough, since the code and data sections of one function have the
      // same key. The section names must match too, and both or neither must have a COMDAT record.
      // A plugin file on either side matches without these tests.
      if ((own_comdat == kept_comdat && std::strcmp(l->section->name, section->name) == 0) || plugin)
        return _kov_handle_already_linked(section, l, info);
    }
  }
  // Reached when no kept section matched. The message is for the case that the table could not be
  // set up or extended, and the section is then kept as well.
  if ((group == nullptr || !kov_kept_group_add(group, section)) && info != nullptr && info->callbacks != nullptr &&
      info->callbacks->report_message != nullptr)
    info->callbacks->report_message("%F%P: already_linked_table: %E\n");
  return false;
}

const char* coff_group_signature(kov_file* file, const kov_section* section) {
  if (file->target->flavour != KOV_FLAVOUR_COFF) return nullptr;
  const coff_comdat_record* comdat = comdat_of(section);
  return comdat != nullptr ? comdat->name : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Section collection

namespace {

// Only the beginning of the name is compared, so ".ctors" also covers a name such as ".ctors.100".
bool starts_with_any(const char* name, std::initializer_list<const char*> prefixes) {
  for (const char* p : prefixes)
    if (std::strncmp(name, p, std::strlen(p)) == 0) return true;
  return false;
}

bool is_defined_entry(const kov_link_symbol_entry* e) {
  return e->state == LINK_SYM_DEFINED || e->state == LINK_SYM_DEFINED_WEAK;
}

kov_link_symbol_entry* real_entry(kov_link_symbol_entry* e) {
  // Follows indirect and warning entries to the symbol they stand for. The step limit ends the
  // walk if the entries form a ring, and null then tells the caller that there is no real symbol.
  for (unsigned steps = 0; e != nullptr && (e->state == LINK_SYM_INDIRECT || e->state == LINK_SYM_WARNING); ++steps) {
    if (steps > (1u << 24)) return nullptr;
    e = e->u.indirect.target;
  }
  return e;
}

// The section a symbol's own section number names in its file.
kov_section* section_of_raw_symbol(kov_file* file, uint64_t index) {
  coff_file_data* data = coff_data(file);
  if (data->raw_symbols == nullptr || index >= data->raw_symbol_count || !data->raw_symbols[index].is_symbol)
    return nullptr;
  return coff_section_by_number(file, data->raw_symbols[index].symbol.section_number);
}

// Marks what the relocations of the sections on the work list reach, until nothing new is reached. A list, not
// recursion: a chain of sections each reaching the next is as long as the input makes it.
bool mark_reached(kov_link_info* info, std::vector<kov_section*>& work) {
  while (!work.empty()) {
    kov_section* section = work.back();
    work.pop_back();
    kov_file* owner = section->owner;
    coff_hooks(owner)->read_symbol_table(owner);
    if (section->reloc_count == 0) continue;
    // The relocations are read without caching, so memory is held for one section at a time. The
    // block is freed at the end of the round unless it turns out to be the section's cache.
    coff_internal_reloc* relocs = coff_load_internal_relocs(owner, section, false, nullptr, false, nullptr);
    if (relocs == nullptr) return false;
    coff_file_data* data = coff_data(owner);
    bool coff_table = info->hash != nullptr && info->hash->kind == COFF_LINK_TABLE_KIND;
    for (uint32_t k = 0; k < section->reloc_count; ++k) {
      int32_t index = relocs[k].symbol_index;
      // An index outside the symbol table names no symbol: such a relocation reaches nothing.
      if (index < 0 || static_cast<uint64_t>(index) >= data->raw_symbol_count) continue;
      kov_section* target = nullptr;
      // A symbol with a link entry is followed through the linker's table, since its definition
      // may lie in another file. One without an entry, such as a local symbol, is found through
      // the section number in its own file.
      kov_link_symbol_entry* e =
          data->link_entries != nullptr ? static_cast<kov_link_symbol_entry*>(data->link_entries[index]) : nullptr;
      if (e != nullptr && coff_table) {
        e = real_entry(e);
        if (e != nullptr)
          target = coff_gc_target_section(section, info, &relocs[k], reinterpret_cast<coff_link_entry*>(e), nullptr);
      } else {
        target = section_of_raw_symbol(owner, static_cast<uint64_t>(index));
      }
      if (target == nullptr || target->gc_mark) continue;
      // The mark is set when a section is found, not when it is taken off the list. A section thus
      // enters the list at most once from here, and sections that refer to one another in a ring
      // come to an end.
      target->gc_mark = 1;
      // A section without relocations, or from a file that is not COFF, is marked as reached but
      // not walked, since this code could read nothing further from it.
      if (target->owner != nullptr && coff_is_coff_file(target->owner) && target->owner->format_data != nullptr &&
          (target->flags & KOV_SEC_RELOC) != 0 && target->reloc_count != 0)
        work.push_back(target);
    }
    if (coff_extra(section) == nullptr || relocs != coff_extra(section)->relocs) std::free(relocs);
  }
  return true;
}

}  // namespace

// With no link entry, the symbol's section number decides. With one, its state does: defined and
// common symbols lead to a section, and others lead to none, except for a weak external with a
// default.
kov_section* coff_gc_target_section(kov_section* section, kov_link_info*, const coff_internal_reloc*,
                                    coff_link_entry* entry, const coff_internal_symbol* symbol) {
  if (entry == nullptr)
    return symbol != nullptr ? coff_section_by_number(section->owner, symbol->section_number) : nullptr;
  switch (entry->root.state) {
    case LINK_SYM_DEFINED:
    case LINK_SYM_DEFINED_WEAK: return entry->root.u.defined.section;
    case LINK_SYM_COMMON:
      return entry->root.u.common.info != nullptr ? entry->root.u.common.info->section : nullptr;
    case LINK_SYM_UNDEFINED_WEAK: {
      // A PE weak external reaches its default, named by its aux entry.
      if (entry->storage_class != C_NT_WEAK || entry->aux_count != 1 || entry->aux_entries == nullptr ||
          entry->aux_file == nullptr || !coff_is_coff_file(entry->aux_file) || entry->aux_file->format_data == nullptr)
        return nullptr;
      coff_file_data* data = coff_data(entry->aux_file);
      uint32_t index = entry->aux_entries[0].symbol.tag_index;
      // The tag index comes from the file that supplied the aux entry, so it is checked against
      // that file's symbol count and looked up in that file's entries.
      if (data->link_entries == nullptr || index >= data->raw_symbol_count) return nullptr;
      auto* fallback = static_cast<kov_link_symbol_entry*>(data->link_entries[index]);
      // A default in any other state than defined reaches nothing.
      return fallback != nullptr && is_defined_entry(fallback) ? fallback->u.defined.section : nullptr;
    }
    default: return nullptr;
  }
}

bool coff_gc_mark_section(kov_link_info* info, kov_section* section) {
  // The section itself gets no mark at the start, only what it reaches. A caller that wants to
  // keep it must set its mark separately.
  std::vector<kov_section*> work{section};
  return mark_reached(info, work);
}

// Serves as a callback for the walk over the link table and returns true in each case, so the walk
// goes on to the end. A defined symbol whose section was not marked is moved to the undefined
// section and hidden.
bool coff_gc_hide_unmarked_symbol(kov_link_symbol_entry* entry, void*) {
  if (entry->state == LINK_SYM_WARNING) entry = entry->u.indirect.target;
  if (entry == nullptr || !is_defined_entry(entry)) return true;
  kov_section* s = entry->u.defined.section;
  // Symbols from dynamic files are left alone, since their sections are not marked by the
  // collection and the missing mark says nothing about them.
  if (s == nullptr || s->gc_mark || (s->owner != nullptr && (s->owner->flags & KOV_FILE_DYNAMIC) != 0)) return true;
  entry->u.defined.section = &kov_undefined_section;
  reinterpret_cast<coff_link_entry*>(entry)->storage_class = C_HIDDEN;
  return true;
}

bool coff_collect_unused_sections(kov_file*, kov_link_info* info) {
  // Both bits are masked and compared with KEEP alone, so a section that is kept and excluded at
  // once does not count as a root.
  constexpr kov_section_flags keep_without_exclude = KOV_SEC_KEEP | KOV_SEC_EXCLUDE;
  try {
    // Roots by name: the sections of the link's root symbols.
    if (auto** names = static_cast<const char**>(info->gc_sym_list); names != nullptr)
      for (; *names != nullptr; ++names) {
        // The three false arguments go with a plain lookup: a name that is not defined is skipped
        // by the test below and does not become a root.
        kov_link_symbol_entry* e = kov_link_lookup_symbol(info->hash, *names, false, false, false);
        if (e != nullptr && is_defined_entry(e) && e->u.defined.section != nullptr &&
            !kov_is_absolute_section(e->u.defined.section))
          e->u.defined.section->flags |= KOV_SEC_KEEP;
      }
    // Roots by section: kept sections and the constructor and vector tables.
    std::vector<kov_section*> work;
    for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
      if (f->target->flavour != KOV_FLAVOUR_COFF || f->format_data == nullptr) continue;
      for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
        if (!((s->flags & keep_without_exclude) == KOV_SEC_KEEP || starts_with_any(s->name, {".vectors", ".ctors", ".dtors"})) ||
            s->gc_mark)
          continue;
        // The root is marked before its relocations are followed, so a section that refers back to
        // it does not queue it again. mark_reached empties the list each time, which lets the next
        // root use the same vector.
        s->gc_mark = 1;
        if ((s->flags & KOV_SEC_RELOC) != 0 && s->reloc_count != 0) {
          work.push_back(s);
          if (!mark_reached(info, work)) return false;
        }
      }
    }
    // A file any of whose sections is reached keeps its debugging and other unloaded sections; the linker's own
    // sections are always kept.
    for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
      if (f->target->flavour != KOV_FLAVOUR_COFF || f->first_section == nullptr) continue;
      bool some_marked = false;
      for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
        // The linker's own sections do not count as reached. A file with no other marked section
        // therefore keeps no debugging sections on their account.
        if ((s->flags & KOV_SEC_LINKER_CREATED) != 0) s->gc_mark = 1;
        else if (s->gc_mark) some_marked = true;
      }
      if (!some_marked) continue;
      for (kov_section* s = f->first_section; s != nullptr; s = s->next)
        if ((s->flags & KOV_SEC_DEBUGGING) != 0 || (s->flags & (KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_RELOC)) == 0)
          s->gc_mark = 1;
    }
    // Sweep: import, exception and resource data is never collected.
    for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
      if (f->target->flavour != KOV_FLAVOUR_COFF) continue;
      for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
        if ((s->flags & (KOV_SEC_DEBUGGING | KOV_SEC_LINKER_CREATED)) != 0 ||
            (s->flags & (KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_RELOC)) == 0 ||
            starts_with_any(s->name, {".idata", ".pdata", ".xdata", ".rsrc"}))
          s->gc_mark = 1;
        // From here on, an unmarked section is out of the link by way of its exclude flag.
        // Sections that were excluded before are passed over, so they are not reported as removed.
        if (s->gc_mark || (s->flags & KOV_SEC_EXCLUDE) != 0) continue;
        s->flags |= KOV_SEC_EXCLUDE;
        if (info->print_gc_sections && s->size != 0)
          kov_report_error("removing unused section '%pA' in file '%pB'", s, f);
      }
    }
  } catch (const std::bad_alloc&) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  // This comes after the sweep because it judges symbols by the final marks. The callback casts
  // entries to coff_link_entry, which is valid only in a COFF link table, hence the check of the
  // kind.
  if (info->hash != nullptr && info->hash->kind == COFF_LINK_TABLE_KIND)
    kov_link_walk_symbols(info->hash, coff_gc_hide_unmarked_symbol, nullptr);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Close

bool coff_close_and_release(kov_file* file) {
  // The string and symbol tables are freed first, and a failure there stops the close. The DWARF
  // state hangs from the format data, so it is released before the general cleanup gets the file.
  // Core files have that state released too, but not the symbol tables.
  if (file->format_data != nullptr && file->format == KOV_FORMAT_OBJECT) {
    if (coff_is_coff_file(file) && !coff_release_cached_tables(file)) return false;
  }
  if (file->format_data != nullptr && (file->format == KOV_FORMAT_OBJECT || file->format == KOV_FORMAT_CORE))
    kov_dwarf2_release(file, &coff_data(file)->dwarf_line_state);
  return kov_archive_cleanup_on_close(file);
}

uint64_t coff_output_image_base(const kov_file* output) {
  // Files that are not PE have no image base and give 0, so callers can subtract the result
  // without asking for the format.
  if (output == nullptr || output->target->flavour != KOV_FLAVOUR_COFF || output->format_data == nullptr ||
      coff_data(output)->is_pe == 0)
    return 0;
  return pe_data(output)->pe_header.image_base;
}

kov_file* coff_output_file_of(const kov_section* section) {
  return section->output_section != nullptr ? section->output_section->owner : nullptr;
}

kov_reloc_status coff_add_into_reloc_field(kov_file* file, kov_reloc_entry* entry, void* contents,
                                           kov_section* section, int64_t diff) {
  // The result lets the generic relocation code carry on: this function only adds a correction to
  // the addend stored in the section contents. With no difference, the contents are not touched
  // and the range is not checked.
  if (diff == 0) return RELOC_STATUS_CONTINUE;
  const kov_howto* howto = entry->howto;
  if (!kov_reloc_offset_within_section(howto, file, section, entry->address)) return RELOC_STATUS_OUT_OF_RANGE;
  uint8_t* field = static_cast<uint8_t*>(contents) + entry->address;
  const kov_target_vector* t = file->target;
  auto merge = [&](uint64_t x) {
    // Bits outside the destination mask survive. With both masks 0xffff, a field of 0x12340010 and
    // a difference of 0x20 give 0x12340030. A carry out of the field is lost, so 0xffff plus 1
    // becomes 0 without an error.
    return (x & ~howto->destination_mask) | (((x & howto->source_mask) + diff) & howto->destination_mask);
  };
  switch (kov_get_reloc_size(howto)) {
    case 1: *field = static_cast<uint8_t>(merge(*field)); break;
    case 2: t->store_data_16(merge(t->load_data_u16(field)), field); break;
    case 4: t->store_data_32(merge(t->load_data_u32(field)), field); break;
    case 8: t->store_data_64(merge(t->load_data_u64(field)), field); break;
    default: kov_set_error(KOV_ERR_BAD_VALUE); return RELOC_STATUS_NOT_SUPPORTED;
  }
  return RELOC_STATUS_CONTINUE;
}

const kov_howto* coff_howto_row(kov_file* file, unsigned type) {
  coff_backend_hooks* r = coff_hooks(file);
  // The machine is recognised by the identity of hook functions and tables. Any table that is not
  // AMD64 gets i386 rows, so support for another machine needs its own branch here.
  // coff_read_relocs takes a null row as an illegal type.
  if (r->check_magic == pe_amd64_check_magic) return coff_amd64_howto_row(type);
  return coff_i386_howto_row(type, r != &coff_i386_hooks);
}

// ---------------------------------------------------------------------------------------------------------------
// Writing symbols, strings and line numbers

namespace {

// These four are shared by all files and belong to none of them. Their line counts and file
// positions must not be changed for one output, which is what the callers use this test for.
bool is_static_section(const kov_section* s) {
  return s == &kov_absolute_section || s == &kov_undefined_section || s == &kov_common_section ||
         s == &kov_indirect_section;
}

// A symbol whose section a link sent to the absolute section is dropped, unless the link keeps such symbols.
bool dropped_with_its_section(kov_file* file, const kov_symbol* symbol) {
  const kov_section* s = symbol->section;
  if (s == nullptr || kov_is_absolute_section(s) || s->output_section == nullptr ||
      !kov_is_absolute_section(s->output_section))
    return false;
  const kov_link_info* link = coff_data(file)->link_control;
  return link == nullptr || link->strip_discarded;
}

// A function's line entries: its start and the lines that follow up to the next start or the end.
uint64_t line_entry_count(const coff_canonical_symbol* c) {
  // Counting starts at 1 for the function's own start entry, so a function with three lines gives
  // 4. The loop relies on the zero entry that closes the array or on the start of the next
  // function.
  uint64_t n = 1;
  while (c->lines[n].line != 0) ++n;
  return n;
}

// The canonical record of a symbol that carries COFF line numbers, or null.
coff_canonical_symbol* with_lines(kov_symbol* symbol) {
  coff_canonical_symbol* c = coff_symbol_of(symbol);
  if (c == nullptr || c->lines == nullptr || symbol->section == nullptr) return nullptr;
  return c;
}

// The entries a symbol without a raw entry is written as: a file symbol outside the undefined and common sections
// takes an aux entry for its name; debugging symbols other than file symbols and symbols of dropped sections are not
// written.
unsigned foreign_entry_count(kov_file* file, const kov_symbol* symbol) {
  // coff_order_and_number_symbols reserves indices by this number, and coff_emit_foreign_symbol
  // has to write just as many entries. If the two disagree, the index of each later symbol is off.
  // The undefined and common test comes before the file test because such a file symbol is written
  // without an aux entry.
  const kov_section* s = symbol->section;
  if (dropped_with_its_section(file, symbol)) return 0;
  if (s != nullptr && (kov_is_undefined_section(s) || kov_is_common_section(s))) return 1;
  if ((symbol->flags & KOV_SYM_FILE) != 0) return 2;
  return (symbol->flags & KOV_SYM_DEBUGGING) != 0 ? 0 : 1;
}

bool write_bytes(kov_file* file, const void* bytes, uint64_t count) {
  return kov_io_write(bytes, count, file) == static_cast<int64_t>(count);
}

// The first pass of the three: what stays where it is, defined functions and defined symbols that are neither
// global nor weak.
bool kept_in_front(const kov_symbol* s) {
  if ((s->flags & KOV_SYM_NOT_AT_END) != 0) return true;
  bool defined = s->section == nullptr || (!kov_is_undefined_section(s->section) && !kov_is_common_section(s->section));
  // A defined weak function stays in front because of its function flag, while a weak or global
  // data symbol moves to the second group.
  return defined && ((s->flags & KOV_SYM_FUNCTION) != 0 || (s->flags & (KOV_SYM_GLOBAL | KOV_SYM_WEAK)) == 0);
}

bool is_undefined_symbol(const kov_symbol* s) { return s->section != nullptr && kov_is_undefined_section(s->section); }

// The value and section number of a symbol's raw entry as the output places it.
void place_raw_value(kov_file* file, kov_symbol* symbol, coff_internal_symbol* x) {
  kov_section* s = symbol->section;
  // A plain debugging symbol's value is not an address and is stored as it stands. One with the
  // relocation flag, such as ".bf", is placed in its output section like a normal symbol.
  bool plain_debugging = (symbol->flags & KOV_SYM_DEBUGGING) != 0 && (symbol->flags & KOV_SYM_DEBUGGING_RELOC) == 0;
  if (s == nullptr) {
    if (!plain_debugging) {
      kov_assertion_failed("coffgen", 673);
      x->section_number = COFF_N_ABS;
    }
    x->value = symbol->value;
  } else if (kov_is_common_section(s)) {
    x->section_number = COFF_N_UNDEF;
    x->value = symbol->value;
  } else if (plain_debugging) {
    x->value = symbol->value;
  } else if (kov_is_undefined_section(s)) {
    x->section_number = COFF_N_UNDEF;
    x->value = 0;
  } else {
    kov_section* out = coff_output_section_of(s);
    x->section_number = out->target_index;
    x->value = symbol->value + s->output_offset;
    // PE values stay relative to the output section. In plain COFF an address is added: the load
    // address for storage class 20 and the run address for the others.
    if (coff_data(file)->is_pe == 0) x->value += x->storage_class == 20 ? out->lma : out->vma;
  }
}

}  // namespace

void coff_silent_error_handler(const char*, va_list) {}

// Without output symbols, the sections' own counts are simply added up. With them, the counts are
// built here from the symbols, so they must be zero on entry: a second call would add the same
// entries again.
uint64_t coff_count_line_entries(kov_file* file) {
  uint64_t total = 0;
  if (file->output_symbols == nullptr) {
    for (kov_section* s = file->first_section; s != nullptr; s = s->next) total += s->line_count;
    return total;
  }
  for (kov_section* s = file->first_section; s != nullptr; s = s->next)
    if (s->line_count != 0) kov_assertion_failed("coffgen", 592);
  for (uint32_t i = 0; i < file->symbol_count; ++i) {
    kov_symbol* symbol = file->output_symbols[i];
    coff_canonical_symbol* c = symbol != nullptr ? with_lines(symbol) : nullptr;
    if (c == nullptr || is_static_section(symbol->section)) continue;
    kov_section* out = coff_output_section_of(symbol->section);
    if (is_static_section(out)) continue;
    uint64_t n = line_entry_count(c);
    // The entries are counted for the output section, since several input sections can contribute
    // lines to one output table.
    out->line_count += static_cast<uint32_t>(n);
    total += n;
  }
  return total;
}

// Orders the symbols in three groups: those kept in front, then defined globals and common
// symbols, then undefined ones. An undefined u, a global variable g, a static s and a function f
// come out as s, f, g, u, and first_undefined becomes 3. Null slots vanish, so symbol_count may
// shrink.
bool coff_order_and_number_symbols(kov_file* file, uint32_t* first_undefined) {
  uint32_t count = file->symbol_count;
  kov_symbol** old = file->output_symbols;
  auto** ordered = static_cast<kov_symbol**>(kov_pool_alloc(file, (uint64_t{count} + 1) * sizeof(kov_symbol*)));
  if (ordered == nullptr) return false;
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (old[i] != nullptr && kept_in_front(old[i])) ordered[n++] = old[i];
  for (uint32_t i = 0; i < count; ++i)
    if (old[i] != nullptr && !kept_in_front(old[i]) && !is_undefined_symbol(old[i])) ordered[n++] = old[i];
  *first_undefined = n;
  for (uint32_t i = 0; i < count; ++i)
    if (old[i] != nullptr && !kept_in_front(old[i]) && is_undefined_symbol(old[i])) ordered[n++] = old[i];
  ordered[n] = nullptr;
  file->output_symbols = ordered;
  file->symbol_count = n;

  // Raw entries are numbered in that order: a symbol and its aux entries take consecutive indices.
  uint64_t index = 0;
  coff_raw_entry* last_file_symbol = nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    kov_symbol* symbol = ordered[i];
    // For now this holds the symbol's place in the new order. coff_emit_symbol later replaces it
    // with the index of the entry as written, which differs as soon as an earlier symbol has aux
    // entries.
    symbol->user_data.i = i;
    coff_canonical_symbol* c = coff_symbol_of(symbol);
    if (c == nullptr || c->raw == nullptr) {
      index += foreign_entry_count(file, symbol);
      continue;
    }
    coff_raw_entry* raw = c->raw;
    if (!raw->is_symbol) {
      kov_assertion_failed("coffgen", 756);
      index += 1;
      continue;
    }
    // File symbols form a chain: each one's value is the index of the next.
    if (raw->symbol.storage_class == C_FILE) {
      if (last_file_symbol != nullptr) last_file_symbol->symbol.value = index;
      last_file_symbol = raw;
    } else {
      place_raw_value(file, symbol, &raw->symbol);
    }
    // If the first symbol has one aux entry, it takes 0 and 1, and the next symbol starts at 2.
    // coff_resolve_entry_pointers turns pointers back into these numbers, so it must run
    // afterwards.
    for (unsigned j = 0; j <= raw->symbol.aux_count; ++j) raw[j].entry_index = static_cast<uint32_t>(index + j);
    index += 1 + raw->symbol.aux_count;
  }
  // Here the field holds the number of raw entries in the output, capped at what a signed 32-bit
  // number can hold.
  coff_data(file)->index_map_size = static_cast<int32_t>(index < INT32_MAX ? index : INT32_MAX);
  return true;
}

// Replaces the pointers between entries with the indices given by coff_order_and_number_symbols.
// Each flag is cleared once it is dealt with, so that a repeated call does not convert a value
// twice.
void coff_resolve_entry_pointers(kov_file* file) {
  coff_backend_hooks* r = coff_hooks(file);
  for (uint32_t i = 0; i < file->symbol_count; ++i) {
    kov_symbol* symbol = file->output_symbols[i];
    coff_canonical_symbol* c = symbol != nullptr ? coff_symbol_of(symbol) : nullptr;
    if (c == nullptr || c->raw == nullptr) continue;
    coff_raw_entry* raw = c->raw;
    if (!raw->is_symbol) {
      kov_assertion_failed("coffgen", 801);
      continue;
    }
    if ((raw->fix_flags & COFF_FIX_VALUE) != 0 && raw->value_entry != nullptr)
      raw->symbol.value = raw->value_entry->entry_index;
    if ((raw->fix_flags & COFF_FIX_LINE) != 0) {
      // The value counts line entries: it becomes the file position of that entry.
      kov_section* out = symbol->section != nullptr ? coff_output_section_of(symbol->section) : nullptr;
      uint64_t base = out != nullptr ? static_cast<uint64_t>(out->line_file_pos) : 0;
      // With six-byte entries and a line table at 0x400, a value of 3 becomes 0x412. The table's
      // position must be read before the next statement moves the symbol to the absolute section,
      // where coff_emit_symbol numbers a debugging symbol as COFF_N_DEBUG.
      raw->symbol.value = r->line_size * raw->symbol.value + base;
      symbol->section = &kov_absolute_section;
      if ((symbol->flags & KOV_SYM_DEBUGGING) == 0) kov_assertion_failed("coffgen", 820);
    }
    raw->fix_flags = 0;
    for (unsigned j = 1; j <= raw->symbol.aux_count; ++j) {
      coff_raw_entry* aux = &raw[j];
      if (aux->is_symbol) {
        kov_assertion_failed("coffgen", 826);
        continue;
      }
      if ((aux->fix_flags & COFF_FIX_TAG) != 0 && aux->tag_entry != nullptr)
        aux->aux.symbol.tag_index = aux->tag_entry->entry_index;
      if ((aux->fix_flags & COFF_FIX_END) != 0 && aux->end_entry != nullptr)
        aux->aux.symbol.end_index = aux->end_entry->entry_index;
      if ((aux->fix_flags & COFF_FIX_SCNLEN) != 0 && aux->value_entry != nullptr)
        aux->aux.section.length = aux->value_entry->entry_index;
      aux->fix_flags = 0;
    }
  }
}

namespace {

// Places a symbol's name: inline when it fits the eight bytes, else in the string table (or, for a record that
// keeps names there, in the ".debug" section).
void place_symbol_name(coff_symbol_writer& w, coff_internal_symbol* x, const char* name) {
  kov_file* file = w.file;
  coff_backend_hooks* r = coff_hooks(file);
  size_t length = std::strlen(name);
  std::memset(x->short_name, 0, sizeof x->short_name);
  x->name_offset = 0;
  // A name of exactly eight characters still fits, since the field needs no terminator. From nine
  // characters on it goes elsewhere, and some targets keep even short names in the string table.
  if (length <= 8 && r->names_always_in_strings == 0) {
    std::memcpy(x->short_name, name, length);
    return;
  }
  if (!r->symbol_name_in_debug(file, x)) {
    // Offsets count the size word at the front, which w.strings does not contain. The first string
    // therefore has offset 4.
    x->name_offset = w.strings.size() + 4;
    w.strings.append(name, length + 1);
    return;
  }
  if (w.debug_section == nullptr) w.debug_section = kov_find_section_by_name(file, ".debug");
  // A record in the debug section is a length of two or four bytes, then the name with its zero.
  // The length counts the zero, and the stored offset points behind the length. With a two-byte
  // prefix, the first name has offset 2.
  unsigned prefix = r->debug_name_prefix_length == 4 ? 4 : 2;
  std::vector<uint8_t> record(prefix + length + 1);
  if (prefix == 4) file->target->store_data_32(length + 1, record.data());
  else file->target->store_data_16(length + 1, record.data());
  std::memcpy(record.data() + prefix, name, length + 1);
  // Writing into the section moves the file position, but the symbol entries are written one after
  // another without a seek. The position is saved and put back, or the next entry would land
  // behind the debug data.
  int64_t here = kov_io_tell(file);
  if (w.debug_section == nullptr ||
      !kov_write_section_contents(file, w.debug_section, record.data(), w.debug_size, record.size()))
    kov_internal_abort("coffgen", 952, "coff_fix_symbol_name");
  if (here < 0 || kov_io_seek(file, here, SEEK_SET) != 0) kov_internal_abort("coffgen", 954, "coff_fix_symbol_name");
  x->name_offset = w.debug_size + prefix;
  w.debug_size += record.size();
}

// A file symbol's own name field holds ".file"; the file name goes into its first aux entry.
void place_file_name(coff_symbol_writer& w, kov_symbol* symbol, coff_raw_entry* raw, const char* name) {
  coff_backend_hooks* r = coff_hooks(w.file);
  coff_internal_symbol* x = &raw->symbol;
  std::memset(x->short_name, 0, sizeof x->short_name);
  x->name_offset = 0;
  if (r->names_always_in_strings != 0) {
    x->name_offset = w.strings.size() + 4;
    w.strings.append(".file", 6);
  } else {
    std::memcpy(x->short_name, ".file", 5);
  }
  if (raw[1].is_symbol) {
    kov_assertion_failed("coffgen", 886);
    return;
  }
  coff_internal_aux_entry* a = &raw[1].aux;
  std::memset(a->file.name, 0, sizeof a->file.name);
  a->file.offset = 0;
  size_t length = std::strlen(name);
  size_t room = r->file_name_length < sizeof a->file.name ? r->file_name_length : sizeof a->file.name;
  // A PE file name spread over several aux entries is written across them again, as PE readers expect it.
  unsigned entries = x->aux_count;
  size_t per_entry = r->aux_size < sizeof a->file.name ? r->aux_size : sizeof a->file.name;
  // With 18-byte entries and three of them, a name of 40 characters is cut into 18, 18 and 4,
  // which file_symbol_name joins again. A name that fits the first entry, or is too long for all
  // of them together, takes the paths below.
  if (coff_data(w.file)->is_pe != 0 && entries > 1 && length > room && length <= per_entry * entries) {
    for (unsigned j = 0; j < entries; ++j) {
      if (raw[1 + j].is_symbol) continue;
      coff_internal_aux_entry* part = &raw[1 + j].aux;
      std::memset(part->file.name, 0, sizeof part->file.name);
      part->file.offset = 0;
      if (j * per_entry < length)
        std::memcpy(part->file.name, name + j * per_entry, std::min(per_entry, length - j * per_entry));
    }
    return;
  }
  // The aux entry holds the string offset and a cleared name field, so the offset stands in place
  // of an inline name.
  if (r->long_file_names != 0 && length > room) {
    a->file.offset = static_cast<uint32_t>(w.strings.size() + 4);
    w.strings.append(name, length + 1);
    return;
  }
  std::memcpy(a->file.name, name, length < room ? length : room);
  if (length > room) {
    // Without long file names the name is cut to what the aux entry holds, in the symbol as well: the cut name
    // lives as long as the symbol's own file.
    char* cut = coff_copy_name(symbol->owner != nullptr ? symbol->owner : w.file, name, room);
    if (cut != nullptr) symbol->name = cut;
  }
}

}  // namespace

bool coff_emit_symbol(coff_symbol_writer& w, kov_symbol* symbol, coff_raw_entry* raw) {
  kov_file* file = w.file;
  coff_backend_hooks* r = coff_hooks(file);
  if (!raw->is_symbol) {
    kov_assertion_failed("coffgen", 989);
    return true;
  }
  coff_internal_symbol* x = &raw->symbol;
  // The flag must be set before the section number is worked out, because an absolute symbol gets
  // COFF_N_DEBUG with it and COFF_N_ABS without.
  if (x->storage_class == C_FILE) symbol->flags |= KOV_SYM_DEBUGGING;
  kov_section* s = symbol->section != nullptr ? symbol->section : &kov_absolute_section;
  int32_t number = kov_is_undefined_section(s) ? COFF_N_UNDEF : coff_output_section_of(s)->target_index;
  if (kov_is_absolute_section(s)) number = (symbol->flags & KOV_SYM_DEBUGGING) != 0 ? COFF_N_DEBUG : COFF_N_ABS;
  x->section_number = number;
  // A nameless symbol is given a visible name, so that the code below need not handle null or
  // empty names.
  if (symbol->name == nullptr || symbol->name[0] == '\0') symbol->name = "strange";
  if (x->storage_class == C_FILE && x->aux_count > 0) place_file_name(w, symbol, raw, symbol->name);
  else place_symbol_name(w, x, symbol->name);

  // The buffer has the size of the larger symbol form, and only as many bytes as the target's
  // entry size are written from it.
  uint8_t ext[COFF_BIGOBJ_SYMBOL_SIZE] = {};
  r->symbol_out(file, x, ext);
  if (!write_bytes(file, ext, r->symbol_size)) return false;
  for (unsigned j = 0; j < x->aux_count; ++j) {
    coff_raw_entry* aux = &raw[1 + j];
    if (aux->is_symbol) kov_assertion_failed("coffgen", 1031);
    // Clearing the buffer keeps bytes of the previous record out of fields that the target's
    // function does not fill in.
    std::memset(ext, 0, sizeof ext);
    r->aux_out(file, &aux->aux, x->type, x->storage_class, j, x->aux_count, ext);
    if (!write_bytes(file, ext, r->aux_size)) return false;
  }
  // From here on, the symbol carries the index of its raw entry in the output.
  // coff_write_line_numbers stores this number in each function start, so the symbols must be
  // written before the line numbers.
  symbol->user_data.i = w.written;
  w.written += 1 + x->aux_count;
  return true;
}

// Writes a symbol that has no raw COFF entry by building one from its section and flags. On
// request the caller receives copies of the entries, which are zeroed when nothing was written. A
// skipped symbol is a success, not an error.
bool coff_emit_foreign_symbol(coff_symbol_writer& w, kov_symbol* symbol, coff_internal_symbol* symbol_copy,
                              coff_internal_aux_entry* aux_copy) {
  kov_file* file = w.file;
  auto not_written = [&] {
    symbol->name = "";
    if (symbol_copy != nullptr) *symbol_copy = {};
    if (aux_copy != nullptr) *aux_copy = {};
    return true;
  };
  if (foreign_entry_count(file, symbol) == 0) return not_written();
  // Two entries are enough: the symbol and one aux entry for a file name. They live on the stack
  // and are not attached to the symbol, which stays without a raw entry.
  coff_raw_entry native[2] = {};
  native[0].is_symbol = true;
  coff_internal_symbol* x = &native[0].symbol;
  kov_section* s = symbol->section != nullptr ? symbol->section : &kov_absolute_section;
  bool file_symbol = (symbol->flags & KOV_SYM_FILE) != 0;
  if (kov_is_undefined_section(s) || kov_is_common_section(s)) {
    x->section_number = COFF_N_UNDEF;
    x->value = symbol->value;
    if (file_symbol) x->storage_class = C_FILE;
  } else {
    kov_section* out = coff_output_section_of(s);
    x->section_number = out->target_index;
    x->value = s->output_offset + symbol->value + (coff_data(file)->is_pe != 0 ? 0 : out->vma);
    if (file_symbol) {
      x->section_number = COFF_N_DEBUG;
      x->storage_class = C_FILE;
      x->aux_count = 1;
    }
  }
  if (x->storage_class != C_FILE) {
    // The order of the tests matters: a symbol flagged both local and weak is written as static.
    // Symbols with neither flag become external.
    if ((symbol->flags & KOV_SYM_LOCAL) != 0) x->storage_class = C_STAT;
    else if ((symbol->flags & KOV_SYM_WEAK) != 0) x->storage_class = coff_data(file)->is_pe != 0 ? C_NT_WEAK : C_WEAKEXT;
    else x->storage_class = C_EXT;
  }
  if (!coff_emit_symbol(w, symbol, native)) return false;
  if (symbol_copy != nullptr) *symbol_copy = *x;
  if (aux_copy != nullptr && x->aux_count != 0) *aux_copy = native[1].aux;
  return true;
}

bool coff_write_symbol_table(kov_file* file) {
  coff_backend_hooks* r = coff_hooks(file);
  coff_file_data* data = coff_data(file);
  // The writer counts entries from 0 and gathers strings as symbols go out. The string table can
  // follow the last entry only once its full content is known.
  coff_symbol_writer w{file, 0, {}, nullptr, 0};
  try {
    // Names of more than eight characters open the string table in section order, before any
    // symbol name. The first has offset 4, and if it has ten characters the next one has offset
    // 15. Offsets in the section headers can only match if this order is kept.
    if (r->long_section_names != 0)
      for (kov_section* s = file->first_section; s != nullptr; s = s->next)
        if (std::strlen(s->name) > 8) w.strings.append(s->name, std::strlen(s->name) + 1);
    if (data->symbol_table_pos > static_cast<uint64_t>(INT64_MAX) ||
        kov_io_seek(file, static_cast<int64_t>(data->symbol_table_pos), SEEK_SET) != 0)
      return false;
    for (uint32_t i = 0; i < file->symbol_count && file->output_symbols != nullptr; ++i) {
      kov_symbol* symbol = file->output_symbols[i];
      if (symbol == nullptr) continue;
      coff_canonical_symbol* c = coff_symbol_of(symbol);
      if (c == nullptr || c->raw == nullptr) {
        if (!coff_emit_foreign_symbol(w, symbol, nullptr, nullptr)) return false;
        continue;
      }
      coff_raw_entry* raw = c->raw;
      if (!raw->is_symbol) {
        kov_assertion_failed("coffgen", 1282);
        continue;
      }
      coff_internal_symbol* x = &raw->symbol;
      coff_symbol_kind kind = COFF_KIND_GLOBAL;
      if (r->classify_symbol != nullptr) {
        // The names looked at are those of the symbol's own file; what classification would warn of is not news.
        kov_error_handler_fn previous = kov_replace_error_handler(coff_silent_error_handler);
        kind = r->classify_symbol(symbol->owner, x);
        kov_replace_error_handler(previous);
      }
      // The flags may have changed since the file was read, so the storage class is brought into
      // line with them. Weak is tested first, then local, then global, and a class that already
      // agrees is left as it is.
      if ((symbol->flags & KOV_SYM_WEAK) != 0) x->storage_class = data->is_pe != 0 ? C_NT_WEAK : C_WEAKEXT;
      else if ((symbol->flags & KOV_SYM_LOCAL) != 0 && kind != COFF_KIND_LOCAL) x->storage_class = C_STAT;
      else if ((symbol->flags & KOV_SYM_GLOBAL) != 0 && (kind != COFF_KIND_GLOBAL || x->storage_class == C_WEAKEXT))
        x->storage_class = C_EXT;
      if (dropped_with_its_section(file, symbol)) {
        symbol->name = "";
        continue;
      }
      if (with_lines(symbol) != nullptr && symbol->section->owner != nullptr) {
        // The aux entry points at the function's line entries, written in symbol order into its output section.
        kov_section* out = coff_output_section_of(symbol->section);
        if (x->aux_count > 0 && !raw[1].is_symbol)
          raw[1].aux.symbol.line_pointer = static_cast<uint64_t>(out->moving_line_file_pos);
        c->lines_done = true;
        // The position moves on by this function's entries, so the next function in the same
        // section points behind them. coff_write_line_numbers must go through the symbols in the
        // same order, or the pointers would miss their entries.
        if (!is_static_section(out))
          out->moving_line_file_pos += static_cast<int64_t>(line_entry_count(c) * r->line_size);
      }
      if (!coff_emit_symbol(w, symbol, raw)) return false;
    }
  } catch (const std::bad_alloc&) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  // The count now covers the entries really written, aux entries included.
  data->raw_symbol_count = static_cast<uint32_t>(w.written);
  uint8_t size[4];
  // The size word counts itself, so even a file without long names gets four bytes holding 4. It
  // is written without a seek, because the string table must follow the last symbol entry
  // directly.
  file->target->store_header_32(w.strings.size() + 4, size);
  if (!write_bytes(file, size, 4) || !write_bytes(file, w.strings.data(), w.strings.size())) return false;
  if (w.debug_section != nullptr) {
    uint64_t alignment = w.debug_section->alignment_power < 64 ? uint64_t{1} << w.debug_section->alignment_power : 1;
    // The section's size was fixed before this pass, so the total of the name records, rounded up
    // to the section's alignment, has to come out the same.
    if (w.debug_section->size != coff_round_up(w.debug_size, alignment)) kov_assertion_failed("coffgen", 1428);
  }
  return true;
}

// Writes one output section at a time and goes through all symbols for each. Within a section, the
// functions appear in symbol order, which is what the line pointers set by coff_write_symbol_table
// rely on.
bool coff_write_line_numbers(kov_file* file) {
  coff_backend_hooks* r = coff_hooks(file);
  uint8_t ext[COFF_LINE_SIZE + 2];
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if (s->line_count == 0) continue;
    if (s->line_file_pos < 0 || kov_io_seek(file, s->line_file_pos, SEEK_SET) != 0) return false;
    for (uint32_t i = 0; i < file->symbol_count && file->output_symbols != nullptr; ++i) {
      kov_symbol* symbol = file->output_symbols[i];
      coff_canonical_symbol* c = symbol != nullptr ? with_lines(symbol) : nullptr;
      if (c == nullptr || coff_output_section_of(symbol->section) != s) continue;
      // The function start names its symbol; each line gives its code's place in the output section.
      coff_internal_line_number start{symbol->user_data.i, 0};
      r->line_out(file, &start, ext);
      if (!write_bytes(file, ext, r->line_size)) return false;
      // Line offsets are relative to the input section. An offset of 4 in a section placed 0x200
      // into an output section at 0x1000 is written as 0x1204.
      uint64_t bias = symbol->section->output_offset + s->vma;
      for (const coff_line_entry* l = c->lines + 1; l->line != 0; ++l) {
        coff_internal_line_number line{l->offset + bias, l->line};
        r->line_out(file, &line, ext);
        if (!write_bytes(file, ext, r->line_size)) return false;
      }
    }
  }
  return true;
}
