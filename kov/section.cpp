// Sections of a file: the four static sections, creation, lookup by name, walks, and reading and writing contents.
#include "kov/kov.h"
#include "kov/kov-internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Creates a file's sections, finds them by name, walks them in creation order and moves their
// contents in and out. Ordinary sections are embedded in entries of the file's hash table and are
// also linked into a list by kov_section_finish_new, so a name lookup and a walk reach the same
// objects. An entry whose section has a null name counts as unused. Four static sections are
// shared between files and stay outside the table and the list. The first successful write sets
// output_begun, after which creating or resizing sections is refused. Content requests are checked
// here before the file's target carries them out.
constexpr uint32_t FIRST_SECTION_ID = 16;
// The id the next new section receives. It is shared by all files, so ids differ across files
// while indexes restart at 0 in each. Starting at 16 keeps it clear of the static sections, which
// use 0 to 3.
uint32_t section_id_counter = FIRST_SECTION_ID;

kov_symbol static_symbol(const char* name, kov_section* section) {
  kov_symbol s{};
  s.name = name;
  s.flags = KOV_SYM_SECTION_SYM;
  s.section = section;
  return s;
}

// Sections and symbols point at each other, so the symbols are declared ahead of the sections. The
// initializers take addresses and read nothing through them, which makes it harmless that the
// symbols are filled in later.
extern kov_symbol common_symbol, undefined_symbol, absolute_symbol, indirect_symbol;

kov_section static_section(const char* name, uint32_t id, kov_section_flags flags, kov_section* self, kov_symbol* symbol) {
  kov_section s{};
  s.name = name;
  s.id = id;
  s.flags = flags;
  s.gc_mark = 1;
  // A static section is its own output section, so code that follows output_section from a
  // symbol's section finds a non-null target here too.
  s.output_section = self;
  s.symbol = symbol;
  // Points into the final object, not into the local s, whose address would mean nothing after the
  // return.
  s.symbol_ptr = &self->symbol;
  return s;
}

}  // namespace

kov_section kov_common_section = static_section("*COM*", 0, KOV_SEC_IS_COMMON, &kov_common_section, &common_symbol);
kov_section kov_undefined_section = static_section("*UND*", 1, 0, &kov_undefined_section, &undefined_symbol);
kov_section kov_absolute_section = static_section("*ABS*", 2, 0, &kov_absolute_section, &absolute_symbol);
kov_section kov_indirect_section = static_section("*IND*", 3, 0, &kov_indirect_section, &indirect_symbol);

namespace {

kov_symbol common_symbol = static_symbol("*COM*", &kov_common_section);
kov_symbol undefined_symbol = static_symbol("*UND*", &kov_undefined_section);
kov_symbol absolute_symbol = static_symbol("*ABS*", &kov_absolute_section);
kov_symbol indirect_symbol = static_symbol("*IND*", &kov_indirect_section);

// The name must not be null, since it goes straight to strcmp. A null result means an ordinary
// name.
kov_section* static_section_named(const char* name) {
  if (std::strcmp(name, KOV_COMMON_SECTION_NAME) == 0) return &kov_common_section;
  if (std::strcmp(name, KOV_UNDEFINED_SECTION_NAME) == 0) return &kov_undefined_section;
  if (std::strcmp(name, KOV_ABSOLUTE_SECTION_NAME) == 0) return &kov_absolute_section;
  if (std::strcmp(name, KOV_INDIRECT_SECTION_NAME) == 0) return &kov_indirect_section;
  return nullptr;
}

// Steps back from the embedded section to the hash entry around it. This holds for sections that
// live in a section table; the static sections have no entry around them and must not be passed.
kov_section_entry* entry_of(kov_section* section) {
  return reinterpret_cast<kov_section_entry*>(reinterpret_cast<char*>(section) - offsetof(kov_section_entry, section));
}

// With create set, an unknown name yields a fresh entry whose section is zeroed. Callers tell it
// from an existing one by its null section name and have to set the name themselves.
kov_section_entry* lookup_entry(kov_file* file, const char* name, bool create) {
  return reinterpret_cast<kov_section_entry*>(kov_hash_find(&file->sections_table, name, create, false));
}

// The limit of reads: the size before relaxation or decompression changed it, unless the file is being written.
uint64_t read_limit(const kov_file* file, const kov_section* section) {
  // Tests for the pure write direction, so a file open both ways still uses raw_size. With
  // raw_size 100 and size 60, a file being read allows 100 bytes and one being written allows 60.
  if (file->direction == KOV_DIR_WRITE) return section->size;
  return section->raw_size != 0 ? section->raw_size : section->size;
}

}  // namespace

uint32_t kov_section_id_counter() { return section_id_counter; }
// Sections already numbered keep their ids, so setting the counter back makes later ids repeat
// earlier ones.
void kov_section_id_counter_set(uint32_t value) { section_id_counter = value; }

// The table's entry constructor. A null entry means that it must allocate room for the whole
// kov_section_entry, not merely the hash part; otherwise it fills the memory it was given.
kov_hash_entry* kov_section_entry_new(kov_hash_entry* entry, kov_hash_table* table, const char* key) {
  if (entry == nullptr) entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(kov_section_entry)));
  if (entry == nullptr) return nullptr;
  entry = kov_hash_new_entry(entry, table, key);
  // Clearing the section leaves its name null, which is the mark of an unused entry that the
  // lookups and creators rely on.
  std::memset(&reinterpret_cast<kov_section_entry*>(entry)->section, 0, sizeof(kov_section));
  return entry;
}

bool kov_section_table_init(kov_file* file, uint32_t buckets) {
  return kov_hash_table_init(&file->sections_table, kov_section_entry_new, sizeof(kov_section_entry), buckets);
}

// Numbers the section, lets the target accept it and appends it to the file's list. The caller has
// already set the name and any flags, so the target's hook sees them.
kov_section* kov_section_finish_new(kov_file* file, kov_section* section) {
  section->id = section_id_counter;
  section->index = file->section_count;
  section->owner = file;
  // The hook runs before the counters move and before linking, so a refused section uses up
  // neither id nor index and never shows up in a walk. For a first section with the counter at 16,
  // success gives id 16 and index 0, and leaves the counters at 17 and 1.
  if (file->target != nullptr && !file->target->on_new_section(file, section)) return nullptr;
  ++file->section_count;
  ++section_id_counter;
  section->next = nullptr;
  section->prev = file->last_section;
  // Appending at the tail keeps the walk in index order.
  if (file->last_section != nullptr) file->last_section->next = section;
  else file->first_section = section;
  file->last_section = section;
  return section;
}

bool kov_make_section_symbol(kov_file* file, kov_section* section) {
  // A target is required here, whereas kov_section_finish_new also works without one.
  kov_symbol* symbol = file->target->new_symbol(file);
  if (symbol == nullptr) return false;
  symbol->name = section->name;
  symbol->value = 0;
  symbol->section = section;
  symbol->flags = KOV_SYM_SECTION_SYM;
  section->symbol = symbol;
  // Refers to the section's own field, so whoever holds symbol_ptr sees a symbol that is replaced
  // later.
  section->symbol_ptr = &section->symbol;
  return true;
}

kov_section* kov_find_or_add_section(kov_file* file, const char* name) {
  if (file->output_begun) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return nullptr;
  }
  // Static sections are handed out without being linked or counted. The target's hook runs on each
  // such request, not just the first.
  if (kov_section* s = static_section_named(name); s != nullptr) {
    if (file->target != nullptr && !file->target->on_new_section(file, s)) return nullptr;
    return s;
  }
  kov_section_entry* entry = lookup_entry(file, name, true);
  if (entry == nullptr) return nullptr;
  // An existing section comes back as it is, and the hook does not run for it again.
  if (entry->section.name != nullptr) return &entry->section;
  // The pointer is stored, not the text, so the name must live as long as the section.
  entry->section.name = name;
  return kov_section_finish_new(file, &entry->section);
}

// Unlike kov_find_or_add_section, this insists on a new name: a static name or one already in the
// file gives null.
kov_section* kov_add_new_section_flags(kov_file* file, const char* name, kov_section_flags flags) {
  if (file == nullptr || name == nullptr || file->output_begun) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return nullptr;
  }
  // Tested ahead of the lookup so that no table entry is created for a static name.
  if (static_section_named(name) != nullptr) return nullptr;
  kov_section_entry* entry = lookup_entry(file, name, true);
  if (entry == nullptr || entry->section.name != nullptr) return nullptr;
  entry->section.name = name;
  entry->section.flags = flags;
  return kov_section_finish_new(file, &entry->section);
}

kov_section* kov_add_new_section(kov_file* file, const char* name) { return kov_add_new_section_flags(file, name, 0); }

// Always makes a new section, even when the name is taken. Static names get no special treatment,
// so "*ABS*" becomes an ordinary section of this file.
kov_section* kov_add_section_anyhow_flags(kov_file* file, const char* name, kov_section_flags flags) {
  if (file == nullptr || name == nullptr || file->output_begun) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return nullptr;
  }
  kov_section_entry* entry = lookup_entry(file, name, true);
  if (entry == nullptr) return nullptr;
  if (entry->section.name != nullptr) {
    // A further section of a name already present goes into the chain right behind the first one of that name.
    kov_hash_table* table = &file->sections_table;
    // The constructor is called directly because a lookup would keep answering the entry that
    // already has this key.
    auto* extra = reinterpret_cast<kov_section_entry*>(table->constructor(nullptr, table, name));
    if (extra == nullptr) return nullptr;
    extra->root.key = entry->root.key;
    extra->root.hash = entry->root.hash;
    // The old successor must be taken over before the first entry is redirected, or the rest of
    // the bucket chain is lost. Adding A, B and C under one name leaves the chain as A, C, B,
    // while the file's list keeps A, B, C.
    extra->root.next = entry->root.next;
    entry->root.next = &extra->root;
    entry = extra;
  }
  entry->section.flags = flags;
  entry->section.name = name;
  return kov_section_finish_new(file, &entry->section);
}

kov_section* kov_add_section_anyhow(kov_file* file, const char* name) {
  return kov_add_section_anyhow_flags(file, name, 0);
}

// Answers the first section of the name; kov_next_section_same_name leads to the others.
kov_section* kov_find_section_by_name(kov_file* file, const char* name) {
  if (name == nullptr) return nullptr;
  kov_section_entry* entry = lookup_entry(file, name, false);
  return entry != nullptr && entry->section.name != nullptr ? &entry->section : nullptr;
}

// Continues in the bucket chain behind the section, then in the files linked after this one. The
// file passed must be the one that holds the section: with an earlier file, the search through
// link_next would start over and could return the same section again. A null file confines the
// search to the chain.
kov_section* kov_next_section_same_name(kov_file* file, kov_section* section) {
  kov_section_entry* entry = entry_of(section);
  for (kov_hash_entry* e = entry->root.next; e != nullptr; e = e->next) {
    // Different names can share a bucket, so the hash serves as a quick filter and the string
    // comparison decides.
    if (e->hash == entry->root.hash && std::strcmp(e->key, section->name) == 0) {
      auto* s = &reinterpret_cast<kov_section_entry*>(e)->section;
      if (s->name != nullptr) return s;
    }
  }
  if (file == nullptr) return nullptr;
  for (kov_file* f = file->link_next; f != nullptr; f = f->link_next)
    if (kov_section* s = kov_find_section_by_name(f, section->name); s != nullptr) return s;
  return nullptr;
}

kov_section* kov_find_section_by_name_if(kov_file* file, const char* name,
                                         bool (*predicate)(kov_file*, kov_section*, void*), void* argument) {
  if (name == nullptr) return nullptr;
  kov_section_entry* entry = lookup_entry(file, name, false);
  if (entry == nullptr) return nullptr;
  uint32_t hash = entry->root.hash;
  // Starts at the first entry itself, so the predicate is asked about every section of this name
  // in the file until it accepts one.
  for (kov_hash_entry* e = &entry->root; e != nullptr; e = e->next) {
    if (e->hash != hash || std::strcmp(e->key, name) != 0) continue;
    kov_section* s = &reinterpret_cast<kov_section_entry*>(e)->section;
    if (s->name != nullptr && predicate(file, s, argument)) return s;
  }
  return nullptr;
}

kov_section* kov_find_linker_made_section(kov_file* file, const char* name) {
  return kov_find_section_by_name_if(
      file, name, [](kov_file*, kov_section* s, void*) { return (s->flags & KOV_SEC_LINKER_CREATED) != 0; }, nullptr);
}

// The returned text is a separate heap allocation that passes to the caller. The name is not
// reserved: until a section is created with it, another call can produce it again.
char* kov_get_unique_section_name(kov_file* file, const char* name, int* counter) {
  size_t length = std::strlen(name);
  // Eight extra bytes hold the dot, up to six digits and the terminator, which is why the loop
  // stops the program above 999999.
  char* text = static_cast<char*>(kov_heap_alloc(length + 8));
  if (text == nullptr) return nullptr;
  int n = counter != nullptr ? *counter : 1;
  do {
    if (n > 999999) kov_internal_abort(__FILE__, __LINE__, "kov_get_unique_section_name");
    std::snprintf(text, length + 8, "%s.%d", name, n++);
  } while (lookup_entry(file, text, false) != nullptr);
  // Stores the number after the one used, so the next call need not retry taken names. With
  // ".text.1" present and a counter of 1, the result is ".text.2" and the counter becomes 3.
  if (counter != nullptr) *counter = n;
  return text;
}

void kov_map_over_sections(kov_file* file, void (*function)(kov_file*, kov_section*, void*), void* argument) {
  uint32_t visited = 0;
  // The next pointer is read after the callback returns. The callback may therefore append
  // sections, which are visited too and keep the count in agreement, but it must not unlink or
  // free the current one.
  for (kov_section* s = file->first_section; s != nullptr; s = s->next, ++visited) function(file, s, argument);
  if (visited != file->section_count) kov_internal_abort(__FILE__, __LINE__, "kov_map_over_sections");
}

kov_section* kov_first_section_where(kov_file* file, bool (*predicate)(kov_file*, kov_section*, void*), void* argument) {
  for (kov_section* s = file->first_section; s != nullptr; s = s->next)
    if (predicate(file, s, argument)) return s;
  return nullptr;
}

// Detaches all sections without freeing them. List and table have to be emptied together, or
// lookups would still find sections that walks no longer reach. The id counter is not turned back.
void kov_sections_reset(kov_file* file) {
  file->first_section = nullptr;
  file->last_section = nullptr;
  file->section_count = 0;
  kov_hash_table& table = file->sections_table;
  if (table.buckets != nullptr) std::memset(table.buckets, 0, table.size * sizeof(kov_hash_entry*));
  table.count = 0;
}

bool kov_section_store_flags(kov_section* section, kov_section_flags flags) {
  section->flags = flags;
  return true;
}

void kov_section_rename(kov_section* section, const char* new_name) {
  section->name = new_name;
  // The entry must move to the bucket of the new name, or lookups would miss it. A section without
  // an owner has no entry to move and just changes its name.
  if (section->owner != nullptr) kov_hash_rename(&section->owner->sections_table, new_name, &entry_of(section)->root);
}

bool kov_resize_section(kov_section* section, uint64_t size) {
  if (section->owner == nullptr || section->owner->output_begun) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  section->size = size;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Contents

bool kov_read_section_contents(kov_file* file, kov_section* section, void* buffer, uint64_t offset, uint64_t count) {
  // These sections read as zeros for any range, ahead of the limit check.
  if ((section->flags & KOV_SEC_CONSTRUCTOR) != 0) {
    std::memset(buffer, 0, count);
    return true;
  }
  uint64_t limit = read_limit(file, section);
  // Subtracting after the first test avoids a sum that could wrap. With a limit of 100 and offset
  // 90, a count of 20 exceeds the remaining 10 and fails, while offset 100 with count 0 passes.
  if (offset > limit || count > limit - offset) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  if (count == 0) return true;
  // A section without stored contents still has a size, and its bytes read as zeros within the
  // limit.
  if ((section->flags & KOV_SEC_HAS_CONTENTS) == 0) {
    std::memset(buffer, 0, count);
    return true;
  }
  if ((section->flags & KOV_SEC_IN_MEMORY) != 0) {
    if (section->contents == nullptr) {
      // With the flag gone, a later read goes to the target instead of failing here again.
      section->flags &= ~KOV_SEC_IN_MEMORY;
      kov_set_error(KOV_ERR_INVALID_OPERATION);
      return false;
    }
    std::memmove(buffer, section->contents + offset, count);
    return true;
  }
  return file->target->read_section_contents(file, section, buffer, offset, count);
}

bool kov_write_section_contents(kov_file* file, kov_section* section, const void* buffer, uint64_t offset,
                                uint64_t count) {
  if ((section->flags & KOV_SEC_HAS_CONTENTS) == 0) {
    kov_set_error(KOV_ERR_NO_CONTENTS);
    return false;
  }
  // Writes are bounded by the current size; raw_size plays no part.
  if (offset > section->size || count > section->size - offset) {
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  if ((file->direction & KOV_DIR_WRITE) == 0) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  // Keeps the in-memory copy in step with the file. When the caller passes that very memory as the
  // buffer, there is nothing to copy.
  if (section->contents != nullptr && section->contents + offset != buffer && count != 0)
    std::memmove(section->contents + offset, buffer, count);
  bool ok = file->target->write_section_contents(file, section, buffer, offset, count);
  // From here on the file's layout is fixed. Any successful call counts, including one with a
  // count of 0.
  if (ok) file->output_begun = 1;
  return ok;
}

bool kov_read_whole_section(kov_file* file, kov_section* section, uint8_t** out) {
  *out = nullptr;
  return kov_get_full_section_contents(file, section, out);
}

bool kov_generic_read_section_contents(kov_file* file, kov_section* section, void* buffer, uint64_t offset,
                                       uint64_t count) {
  if (count == 0) return true;
  // The stored bytes are not the ones the caller asked for when the section is compressed, so they
  // are not handed out raw.
  if (section->compress_status != KOV_COMPRESS_STATUS_NONE) {
    kov_report_error("%pB: unable to get decompressed section %pA", file, section);
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  uint64_t limit = read_limit(file, section);
  // The first comparison catches a sum that wrapped around, which could otherwise look small
  // enough to pass.
  if (offset + count < offset || offset + count > limit) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  if (section->file_pos < 0) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  uint64_t start = static_cast<uint64_t>(section->file_pos) + offset;
  if (start < offset) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  // A member stored inside an archive must not be read past its own end into what follows. With a
  // member size of 500 and start 480, a count of 30 exceeds the remaining 20 and fails. Members of
  // thin archives skip this test because they are files of their own.
  if (file->archive != nullptr && !file->archive->thin_archive && file->member_data != nullptr) {
    uint64_t member_size = static_cast<const kov_ar_member_info*>(file->member_data)->parsed_size;
    if (start > member_size || count > member_size - start) {
      kov_set_error(KOV_ERR_INVALID_OPERATION);
      return false;
    }
  }
  if (start > static_cast<uint64_t>(INT64_MAX) || kov_io_seek(file, static_cast<int64_t>(start), SEEK_SET) != 0)
    return false;
  // A short read counts as failure, though part of the buffer may already be filled.
  return kov_io_read(buffer, count, file) == static_cast<int64_t>(count);
}

bool kov_generic_write_section_contents(kov_file* file, kov_section* section, const void* buffer, uint64_t offset,
                                        uint64_t count) {
  if (count == 0) return true;
  if (kov_io_seek(file, section->file_pos + static_cast<int64_t>(offset), SEEK_SET) != 0) return false;
  return kov_io_write(buffer, count, file) == static_cast<int64_t>(count);
}
