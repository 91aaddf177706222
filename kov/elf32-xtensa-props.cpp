// Xtensa property tables: their section names, the reader that every user goes through, their order and fill
// rules, and the final link's removal of entries that describe discarded sections.
#include "kov/elf32-xtensa.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "kov/elf32-xtensa-link.h"
#include "kov/elflink.h"
#include "kov/kov-link.h"
#include "support/strings.h"

bool xtensa_per_section_property_tables = false;

namespace {

constexpr const char* LINKONCE_PREFIX = ".zul.linkonce.";

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The ELF record of a section, or null for a section of a file of another format (a disassembler may be handed
// one), whose per-section data is not an ELF record.
elf_section_private* elf_record_of(const kov_section* section) {
  return elf_is_elf_file(section->owner) ? elf_section_data(section) : nullptr;
}

// The section group a section belongs to, or null; a group section itself belongs to none.
const char* group_of(const kov_section* section) {
  const elf_section_private* sp = elf_record_of(section);
  if (sp == nullptr || (section->flags & KOV_SEC_GROUP) != 0) return nullptr;
  return sp->group_name;
}

bool same_group(kov_file*, kov_section* candidate, void* data) {
  const char* wanted = static_cast<const char*>(data);
  const char* group = group_of(candidate);
  if (group == wanted) return true;
  return group != nullptr && wanted != nullptr && std::strcmp(group, wanted) == 0;
}

// A grouped section's table is named by the base name and the part of the section's name from its last '.' on.
char* grouped_table_name(const kov_section* section, const char* base_name) {
  const char* dot = std::strrchr(section->name, '.');
  return concat_strings(base_name, dot == nullptr || dot == section->name ? "" : dot);
}

// The first name the table of a section may have: in a group, or else named after the section.
char* first_table_name(const kov_section* section, const char* base_name) {
  if (group_of(section) != nullptr) return grouped_table_name(section, base_name);
  return xtensa_property_section_name(section, base_name, true);
}

kov_section* find_table(kov_section* section, const char* base_name) {
  kov_file* file = section->owner;
  void* group = const_cast<char*>(group_of(section));
  char* name = first_table_name(section, base_name);
  kov_section* table = kov_find_section_by_name_if(file, name, same_group, group);
  std::free(name);
  if (table == nullptr && group_of(section) == nullptr) {
    name = xtensa_property_section_name(section, base_name, false);
    table = kov_find_section_by_name_if(file, name, same_group, group);
    std::free(name);
  }
  return table;
}

// The entry size and the flags every entry of a table implies (0: each entry has its own).
struct table_kind {
  uint32_t entry_size;
  uint32_t implied_flags;
};

table_kind kind_of_table(const char* name) {
  if (xtensa_is_literal_table_name(name)) return {8, XTENSA_LIT_TABLE_FLAGS};
  if (xtensa_is_prop_table_name(name)) return {12, 0};
  return {8, XTENSA_INSN_TABLE_FLAGS};
}

uint64_t section_octets(kov_file* file, const kov_section* section) {
  bool writing = file->direction == KOV_DIR_WRITE;
  uint64_t size = writing && section->raw_size != 0 ? section->raw_size : section->size;
  return size * kov_octets_per_unit(file, section);
}

// The table's relocations in offset order (kept with the table, as its cached copy), or none for a linker-made
// table or a table without any.
struct table_relocs {
  elf_reloc_record* relocs = nullptr;
  uint64_t count = 0;
};

// A table relocated in its own kept copy holds final addresses: its relocations are applied already, as are those
// a linked image keeps (linked with its relocations emitted). A table of a file of another format (a disassembler
// may be handed one) has no ELF relocations to read.
bool load_table_relocs(kov_file* file, kov_section* table, table_relocs* out) {
  if (!elf_is_elf_file(file) || elf_is_linked_image(file) || (table->flags & KOV_SEC_LINKER_CREATED) != 0 ||
      table->reloc_count == 0 || xtensa_section_relocated(table))
    return true;
  out->relocs = elf_link_load_relocs(file, table, nullptr, nullptr, true);
  if (out->relocs == nullptr) return false;
  out->count = table->reloc_count;
  std::stable_sort(out->relocs, out->relocs + out->count,
                   [](const elf_reloc_record& a, const elf_reloc_record& b) { return a.r_offset < b.r_offset; });
  return true;
}

void report_invalid(kov_file* file, kov_section* section) {
  kov_report_error("%pB(%pA): invalid property table", file, section);
  kov_set_error(KOV_ERR_BAD_VALUE);
}

uint32_t load_word(kov_file* file, const uint8_t* bytes) { return file->target->load_data_u32(bytes); }

uint32_t alignment_power(uint32_t flags) { return (flags & XTENSA_PROP_ALIGN_MASK) >> XTENSA_PROP_ALIGN_SHIFT; }

// What a walk over a table's entries needs: the entries and where their relocations are.
struct table_walk {
  kov_file* file;
  kov_section* section;  // the section the table describes
  uint64_t base;         // the address its offset 0 has
  uint64_t length;       // its size in octets
  const uint8_t* contents;
  table_kind kind;
  table_relocs relocs;
};

enum class entry_result { TAKEN, OTHER_SECTION, INVALID };

// The entry at table offset `offset`, when it describes the walk's section. An entry names its section through an
// R_XTENSA_32 relocation against the section's symbol, whose value is 0; any other relocation of an address word,
// or a section symbol with a value, makes the table invalid.
entry_result take_entry(table_walk& walk, uint64_t offset, uint64_t& next_reloc, elf_reloc_symbol_cache& symbols,
                        xtensa_property_entry* entry) {
  uint64_t address = load_word(walk.file, walk.contents + offset);
  while (next_reloc < walk.relocs.count && walk.relocs.relocs[next_reloc].r_offset < offset) ++next_reloc;
  const elf_reloc_record* reloc = nullptr;
  for (uint64_t r = next_reloc; r < walk.relocs.count && walk.relocs.relocs[r].r_offset == offset; ++r)
    if (elf32_reloc_type(walk.relocs.relocs[r].r_info) != R_XTENSA_NONE) {
      reloc = &walk.relocs.relocs[r];
      break;
    }
  if (reloc != nullptr) {
    if (elf32_reloc_type(reloc->r_info) != R_XTENSA_32) return entry_result::INVALID;
    const elf_symbol_record* symbol =
        elf_cached_reloc_symbol(&symbols, walk.file, elf32_reloc_symbol_index(reloc->r_info));
    if (symbol == nullptr || elf_section_for_index(walk.file, symbol->st_shndx) != walk.section)
      return entry_result::OTHER_SECTION;
    if (symbol->st_value != 0) return entry_result::INVALID;
    address += walk.base + static_cast<uint64_t>(reloc->r_addend);
  } else if (address < walk.base || address - walk.base >= walk.length) {
    return entry_result::OTHER_SECTION;
  }
  uint32_t flags = walk.kind.implied_flags != 0 ? walk.kind.implied_flags : load_word(walk.file, walk.contents + offset + 8);
  *entry = {address, load_word(walk.file, walk.contents + offset + 4), flags};
  return entry_result::TAKEN;
}

// Two sized entries may not start at one address.
bool entries_overlap(const xtensa_property_entry* entries, int count) {
  for (int i = 0; i + 1 < count; ++i)
    if (entries[i + 1].address == entries[i].address && entries[i].size != 0) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Names

char* xtensa_property_section_name(const kov_section* section, const char* base_name, bool per_section) {
  const char* name = section->name;
  if (!starts_with(name, LINKONCE_PREFIX)) return per_section ? concat_strings(base_name, name) : concat_strings(base_name);
  const char* kind = nullptr;
  if (std::strcmp(base_name, XTENSA_INSN_SECTION_NAME) == 0) kind = "x.";
  else if (std::strcmp(base_name, XTENSA_LIT_SECTION_NAME) == 0) kind = "p.";
  else if (std::strcmp(base_name, XTENSA_PROP_SECTION_NAME) == 0) kind = "prop.";
  else kov_internal_abort(__FILE__, __LINE__, "xtensa_property_section_name");
  const char* rest = name + std::strlen(LINKONCE_PREFIX);
  // .zul.linkonce.t.foo has the tables .zul.linkonce.x.foo and .zul.linkonce.p.foo, but .zul.linkonce.prop.t.foo.
  if (kind[1] == '.' && starts_with(rest, "t.")) rest += 2;
  return concat_strings(LINKONCE_PREFIX, kind, rest);
}

bool xtensa_is_literal_table_name(const char* name) {
  return name != nullptr && (starts_with(name, XTENSA_LIT_SECTION_NAME) || starts_with(name, ".zul.linkonce.p."));
}

bool xtensa_is_prop_table_name(const char* name) {
  return name != nullptr && (starts_with(name, XTENSA_PROP_SECTION_NAME) || starts_with(name, ".zul.linkonce.prop."));
}

bool xtensa_names_property_section(const kov_section* section) {
  const char* name = section->name;
  return name != nullptr && (starts_with(name, XTENSA_INSN_SECTION_NAME) || starts_with(name, ".zul.linkonce.x.") ||
                             xtensa_is_literal_table_name(name) || xtensa_is_prop_table_name(name));
}

// ---------------------------------------------------------------------------------------------------------------
// Reading a table

namespace {

// A copy on the file's pool, which the file frees when it closes; the heap block is freed.
template <typename T>
T* keep_with_file(kov_file* file, T* block, uint64_t bytes) {
  auto* kept = static_cast<T*>(kov_pool_alloc(file, bytes));
  if (kept != nullptr) std::memcpy(kept, block, bytes);
  std::free(block);
  return kept;
}

uint64_t contents_size(const kov_file* file, const kov_section* section) {
  if (file->direction == KOV_DIR_WRITE) return section->size;
  return section->raw_size != 0 ? section->raw_size : section->size;
}

}  // namespace

// A kept copy lives on the file's pool, so that it goes with the file.
uint8_t* xtensa_section_contents(kov_file* file, kov_section* section, bool keep) {
  if (section->contents != nullptr && (section->flags & KOV_SEC_IN_MEMORY) != 0) return section->contents;
  uint8_t* contents = nullptr;
  if (!kov_get_full_section_contents(file, section, &contents)) {
    std::free(contents);
    return nullptr;
  }
  if (contents == nullptr || !keep) return contents;
  contents = keep_with_file(file, contents, contents_size(file, section));
  if (contents != nullptr) kov_section_set_cached_contents(section, contents);
  return contents;
}

// A table is read whole and checked once: a size that is no whole number of entries, or more entries than a count
// can hold, is refused before any entry is read.
int xtensa_read_property_entries(kov_file* file, kov_section* section, xtensa_property_entry** table,
                                 const char* base_name, bool output_addresses) {
  *table = nullptr;
  kov_section* source = find_table(section, base_name);
  if (source == nullptr || source->size == 0) return 0;
  table_kind kind = kind_of_table(source->name);
  uint64_t table_size = source->size;
  if (table_size % kind.entry_size != 0 || table_size / kind.entry_size > static_cast<uint64_t>(INT_MAX)) {
    report_invalid(file, section);
    return -1;
  }
  uint8_t* contents = xtensa_section_contents(file, source, true);
  if (contents == nullptr) return -1;
  table_size = std::min(table_size, contents_size(file, source));
  uint64_t count = table_size / kind.entry_size;
  auto* entries = static_cast<xtensa_property_entry*>(kov_heap_alloc(count * sizeof(xtensa_property_entry)));
  if (entries == nullptr) return -1;

  uint64_t base = section->vma;
  if (output_addresses && section->output_section != nullptr) base = section->output_section->vma + section->output_offset;
  table_walk walk{file, section, base, section_octets(file, section), contents, kind, {}};
  if (!load_table_relocs(file, source, &walk.relocs)) {
    std::free(entries);
    return -1;
  }
  elf_reloc_symbol_cache symbols{};
  uint64_t next_reloc = 0;
  int taken = 0;
  for (uint64_t offset = 0; offset + kind.entry_size <= table_size; offset += kind.entry_size) {
    entry_result result = take_entry(walk, offset, next_reloc, symbols, &entries[taken]);
    if (result == entry_result::INVALID) {
      report_invalid(file, section);
      std::free(entries);
      return -1;
    }
    if (result == entry_result::TAKEN) ++taken;
  }

  std::sort(entries, entries + taken, [](const xtensa_property_entry& a, const xtensa_property_entry& b) {
    return xtensa_property_entry_order(&a, &b) < 0;
  });
  if (entries_overlap(entries, taken)) {
    report_invalid(file, section);
    std::free(entries);
    return -1;
  }
  *table = entries;
  return taken;
}

int xtensa_section_property_table(kov_file* file, kov_section* section, xtensa_property_entry** table,
                                  const char* base_name, bool output_addresses) {
  *table = nullptr;
  if (section == nullptr || (section->flags & KOV_SEC_ALLOC) == 0 || (section->flags & KOV_SEC_DEBUGGING) != 0)
    return 0;
  return xtensa_read_property_entries(file, section, table, base_name, output_addresses);
}

// ---------------------------------------------------------------------------------------------------------------
// Order and fill

int xtensa_property_entry_contains(const xtensa_property_entry* key, const xtensa_property_entry* entry) {
  if (entry->address >= key->address) {
    if (entry->address < key->address + key->size) return 0;
    if (entry->address == key->address && entry->size != 0) return 0;
  } else if (key->address < entry->address + entry->size) {
    return 0;
  }
  return key->address < entry->address ? -1 : key->address > entry->address ? 1 : 0;
}

// By address, then size; an aligned entry before an unaligned one and the smaller alignment first; an unreachable
// entry before a reachable one; then by the flags word.
int xtensa_property_entry_order(const xtensa_property_entry* a, const xtensa_property_entry* b) {
  auto sign = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (a->address != b->address) return sign(a->address, b->address);
  if (a->size != b->size) return sign(a->size, b->size);
  bool a_aligned = (a->flags & XTENSA_PROP_ALIGN) != 0, b_aligned = (b->flags & XTENSA_PROP_ALIGN) != 0;
  if (a_aligned != b_aligned) return a_aligned ? -1 : 1;
  if (a_aligned && alignment_power(a->flags) != alignment_power(b->flags))
    return sign(alignment_power(a->flags), alignment_power(b->flags));
  bool a_fill = (a->flags & XTENSA_PROP_UNREACHABLE) != 0, b_fill = (b->flags & XTENSA_PROP_UNREACHABLE) != 0;
  if (a_fill != b_fill) return a_fill ? -1 : 1;
  return sign(a->flags, b->flags);
}

uint32_t xtensa_property_fill_size(const xtensa_property_entry* entry) {
  if (entry == nullptr || (entry->flags & XTENSA_PROP_UNREACHABLE) == 0) return 0;
  uint32_t fill = static_cast<uint32_t>(entry->size);
  if ((entry->flags & XTENSA_PROP_ALIGN) != 0) {
    uint64_t alignment = uint64_t{1} << alignment_power(entry->flags);
    uint64_t end = entry->address + entry->size;
    fill += static_cast<uint32_t>((alignment - end % alignment) % alignment);
  }
  return fill;
}

// ---------------------------------------------------------------------------------------------------------------
// Making a table

kov_section* xtensa_find_property_section(kov_section* section, const char* base_name) {
  kov_section* table = find_table(section, base_name);
  if (table != nullptr) return table;
  const char* group = group_of(section);
  char* name = group != nullptr ? grouped_table_name(section, base_name)
                                : xtensa_property_section_name(section, base_name, xtensa_per_section_property_tables);
  kov_file* file = section->owner;
  // The section keeps the name: a copy on the file's pool lives as long as the section.
  size_t length = std::strlen(name) + 1;
  auto* kept = static_cast<char*>(kov_pool_alloc(file, length));
  if (kept != nullptr) std::memcpy(kept, name, length);
  std::free(name);
  if (kept == nullptr) return nullptr;
  constexpr kov_section_flags TABLE_FLAGS = KOV_SEC_RELOC | KOV_SEC_READONLY | KOV_SEC_HAS_CONTENTS;
  kov_section_flags flags = TABLE_FLAGS | (section->flags & (KOV_SEC_LINK_ONCE | KOV_SEC_LINK_DUPLICATES));
  table = kov_add_section_anyhow_flags(file, kept, flags);
  if (table == nullptr) return nullptr;
  if (elf_section_private* sp = elf_record_of(table); sp != nullptr && group != nullptr) sp->group_name = group;
  return table;
}

// ---------------------------------------------------------------------------------------------------------------
// The final link's compaction

namespace {

// The section of one 8-byte entry per literal-table entry of the output; it shrinks with the literal tables.
kov_section* got_loc_section(kov_link_info* info) {
  elf_xtensa_link_table* table = elf_xtensa_link_table_of(info);
  return table != nullptr ? table->got_loc : nullptr;
}

// Removes the entries whose relocation targets a discarded section, moving the later entries and relocations
// down; answers the bytes removed.
uint64_t compact_table(kov_section* table, uint8_t* contents, elf_reloc_record* relocs, uint64_t reloc_count,
                       uint32_t entry_size, elf_reloc_cookie* cookie) {
  std::stable_sort(relocs, relocs + reloc_count,
                   [](const elf_reloc_record& a, const elf_reloc_record& b) { return a.r_offset < b.r_offset; });
  cookie->first_reloc = cookie->current_reloc = relocs;
  cookie->reloc_end = relocs + reloc_count;
  auto moved_down = [](uint64_t offset, uint64_t removed) { return offset >= removed ? offset - removed : 0; };
  const uint64_t size = table->size;
  uint64_t removed = 0;
  uint64_t r = 0;
  for (uint64_t original = 0; original + entry_size <= size; original += entry_size) {
    for (; r < reloc_count && relocs[r].r_offset < original; ++r) relocs[r].r_offset = moved_down(relocs[r].r_offset, removed);
    bool discard = false;
    for (uint64_t k = r; k < reloc_count && relocs[k].r_offset == original; ++k) {
      if (elf32_reloc_type(relocs[k].r_info) == R_XTENSA_NONE) continue;
      cookie->current_reloc = &relocs[k];
      if (!elf_reloc_cookie_target_discarded(original, cookie)) continue;
      discard = true;
      relocs[k].r_info = 0;
    }
    if (discard) {
      uint64_t at = original - removed, end = size - removed;
      if (at + entry_size < end) std::memmove(contents + at, contents + at + entry_size, end - at - entry_size);
      removed += entry_size;
    }
    for (; r < reloc_count && relocs[r].r_offset == original; ++r) relocs[r].r_offset = moved_down(original, removed);
  }
  if (removed == 0) return 0;
  for (; r < reloc_count; ++r) relocs[r].r_offset = moved_down(relocs[r].r_offset, removed);
  std::memset(contents + size - removed, 0, removed);
  return removed;
}

}  // namespace

bool elf_xtensa_compact_property_tables(kov_file* file, elf_reloc_cookie* cookie, kov_link_info* info) {
  bool changed = false;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if (!xtensa_names_property_section(s) || s->output_section == nullptr || kov_is_absolute_section(s->output_section))
      continue;
    uint32_t entry_size = xtensa_is_prop_table_name(s->name) ? 12 : 8;
    if (s->size == 0 || s->size % entry_size != 0 || contents_size(file, s) < s->size) continue;
    bool had_contents = s->contents != nullptr && (s->flags & KOV_SEC_IN_MEMORY) != 0;
    uint8_t* contents = xtensa_section_contents(file, s, info->keep_memory);
    if (contents == nullptr) continue;
    elf_section_private* sp = elf_section_data(s);
    bool had_relocs = sp != nullptr && sp->cached_relocs != nullptr;
    elf_reloc_record* relocs = (s->flags & KOV_SEC_LINKER_CREATED) != 0
                                   ? nullptr
                                   : elf_link_load_relocs(file, s, nullptr, nullptr, info->keep_memory);
    uint64_t removed = relocs == nullptr ? 0 : compact_table(s, contents, relocs, s->reloc_count, entry_size, cookie);
    // The relocations stay the table's: the cookie's release must not free them.
    cookie->first_reloc = cookie->current_reloc = cookie->reloc_end = nullptr;
    if (removed > 0) {
      // The shrunk table and its relocations become the section's own copies.
      if (!had_contents && !info->keep_memory) {
        contents = keep_with_file(file, contents, contents_size(file, s));
        if (contents == nullptr) return false;
        kov_section_set_cached_contents(s, contents);
      }
      if (sp != nullptr && !had_relocs && !info->keep_memory) {
        relocs = keep_with_file(file, relocs, uint64_t{s->reloc_count} * sizeof(elf_reloc_record));
        if (relocs == nullptr) return false;
        sp->cached_relocs = relocs;
      }
      if (s->raw_size == 0) s->raw_size = s->size;
      s->size -= removed;
      if (xtensa_is_literal_table_name(s->name))
        if (kov_section* got_loc = got_loc_section(info); got_loc != nullptr && got_loc->size >= removed)
          got_loc->size -= removed;
      changed = true;
      continue;
    }
    if (!had_contents && !info->keep_memory) std::free(contents);
    if (relocs != nullptr && !had_relocs && !info->keep_memory) std::free(relocs);
  }
  return changed;
}
