// Stabs section linking: merged string tables, header-file exclusion, dropping discarded functions, and writing.
#include "kov/stabs.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A record of an entry the writer changes: its value becomes the header's character sum and its type the one
// given (include begin, or include excluded when the header's entries were dropped).
struct kov_stabs_exclusion {
  // Byte offset of the entry in the input section, before any entries are removed.
  uint64_t offset;
  uint64_t value;
  uint8_t type;
  kov_stabs_exclusion* next;
};

namespace {

constexpr uint64_t STAB_SIZE = 12;
constexpr unsigned STRING_AT = 0, TYPE_AT = 4, DESC_AT = 6, VALUE_AT = 8;

// Entry types.
constexpr uint8_t N_UNDF = 0x00;  // header of a compilation unit's strings
constexpr uint8_t N_FUN = 0x24;
constexpr uint8_t N_STSYM = 0x26;
constexpr uint8_t N_LCSYM = 0x28;
constexpr uint8_t N_BINCL = 0x82;
constexpr uint8_t N_EINCL = 0xa2;
constexpr uint8_t N_EXCL = 0xc2;

constexpr uint64_t NO_END = ~uint64_t{0};

// One copy of a header file's stabs, told apart by the characters of its strings.
struct include_variant {
  // Sum of the collected characters as unsigned bytes. It is also the value written into the
  // include's begin entry.
  uint64_t sum;
  uint64_t count;
  char* chars;
  include_variant* next;
};

// The root must stay the first member, because the code casts between pointers to it and to the
// whole entry.
struct include_entry {
  kov_hash_entry root;
  include_variant* variants;
};

kov_hash_entry* include_entry_new(kov_hash_entry* entry, kov_hash_table* table, const char* key) {
  if (entry == nullptr) entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, sizeof(include_entry)));
  if (entry == nullptr) return nullptr;
  entry = kov_hash_new_entry(entry, table, key);
  reinterpret_cast<include_entry*>(entry)->variants = nullptr;
  return entry;
}

// The entries of one ".stab" section and the strings they name.
struct stab_view {
  const kov_target_vector* t;
  uint8_t* entries;
  uint64_t count;
  const char* strings;
  uint64_t strings_size;
  uint8_t type(uint64_t i) const { return entries[i * STAB_SIZE + TYPE_AT]; }
  uint64_t string_index(uint64_t i) const { return t->load_data_u32(entries + i * STAB_SIZE + STRING_AT); }
  uint64_t value(uint64_t i) const { return t->load_data_u32(entries + i * STAB_SIZE + VALUE_AT); }
  // The string at an index; the section need not end it with a NUL.
  std::string string_at(uint64_t index) const {
    return std::string(strings + index, strnlen(strings + index, strings_size - index));
  }
};

// For every include begin, the index of its include end, found once for the section: the ends close the
// innermost open begin, and a compilation unit's header closes whatever is open.
std::vector<uint64_t> matching_ends(const stab_view& v) {
  // One pass with a stack: begins at 2 and 5 with ends at 7 and 9 give ends[5] = 7 and ends[2] =
  // 9. A begin that is never closed keeps NO_END.
  std::vector<uint64_t> ends(v.count, NO_END);
  std::vector<uint64_t> open;
  for (uint64_t i = 0; i < v.count; ++i) {
    switch (v.type(i)) {
      case N_UNDF: open.clear(); break;
      case N_BINCL: open.push_back(i); break;
      case N_EINCL:
        // An end with no open begin is ignored.
        if (!open.empty()) {
          ends[open.back()] = i;
          open.pop_back();
        }
        break;
      default: break;
    }
  }
  return ends;
}

// The entries of an include at its own level: from behind its begin up to its end, the includes nested inside
// skipped whole, excluded entries passed over; a compilation unit's header stops the walk.
template <typename F>
void walk_include(const stab_view& v, const std::vector<uint64_t>& ends, uint64_t begin, F&& visit_own_entry,
                  uint64_t* end) {
  *end = NO_END;
  for (uint64_t j = begin + 1; j < v.count; ++j) {
    uint8_t type = v.type(j);
    if (type == N_UNDF) return;
    if (type == N_EXCL) continue;
    if (type == N_EINCL) {
      *end = j;
      return;
    }
    if (type == N_BINCL) {
      // Without its end the nested include cannot be skipped, so the walk stops and the caller
      // sees NO_END.
      if (ends[j] == NO_END) return;
      // Lands on the nested end, and the loop's increment then steps past it.
      j = ends[j];
      continue;
    }
    visit_own_entry(j);
  }
}

// Always returns false, so that a caller can report and fail in one statement.
bool invalid_index(kov_file* file, kov_section* stab, uint64_t entry) {
  kov_report_error("%pB(%pA+%#lx): stabs entry has invalid string index", file, stab,
                   static_cast<unsigned long>(entry * STAB_SIZE));
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

// State for merging one section. Nothing is changed in the entries here: the outcome is recorded
// in the info's string offsets and exclusions, which the writer applies later.
struct merge_walk {
  kov_file* file;
  kov_stabs_link_info* link;
  kov_section* stab;
  kov_stabs_section_info* info;
  stab_view view;
  std::vector<uint64_t> ends;
  uint64_t dropped = 0;

  void drop(uint64_t i) {
    // An entry may be counted only once, since the section's new size is computed from this count.
    if (info->string_offsets[i] == KOV_STAB_DROPPED) return;
    info->string_offsets[i] = KOV_STAB_DROPPED;
    ++dropped;
  }

  bool add_exclusion(uint64_t entry, uint64_t sum, uint8_t type) {
    auto* e = static_cast<kov_stabs_exclusion*>(kov_pool_alloc(file, sizeof(kov_stabs_exclusion)));
    if (e == nullptr) return false;
    *e = {entry * STAB_SIZE, sum, type, info->exclusions};
    info->exclusions = e;
    return true;
  }

  // A header file included again with the same stabs is not repeated: its own entries go, and its begin entry
  // becomes an exclusion entry carrying the characters' sum by which a debugger finds the first copy.
  bool handle_include(uint64_t begin, uint64_t base) {
    uint64_t sum = 0;
    std::string chars;
    bool valid = true;
    uint64_t end;
    walk_include(view, ends, begin, [&](uint64_t j) {
      uint64_t index = base + view.string_index(j);
      // The return leaves only the lambda, so the flag carries the failure out of the walk.
      if (index >= view.strings_size) {
        valid = false;
        return;
      }
      std::string s = view.string_at(index);
      for (size_t k = 0; k < s.size(); ++k) {
        chars += s[k];
        sum += static_cast<unsigned char>(s[k]);
        // A type reference's file number differs between compilation units: it is left out.
        if (s[k] == '(')
          while (k + 1 < s.size() && s[k + 1] >= '0' && s[k + 1] <= '9') ++k;
      }
    }, &end);
    if (!valid) return invalid_index(file, stab, begin);
    std::string name = view.string_at(base + view.string_index(begin));
    auto* entry = reinterpret_cast<include_entry*>(kov_hash_find(&link->includes, name.c_str(), true, true));
    if (entry == nullptr) return false;
    for (include_variant* v = entry->variants; v != nullptr; v = v->next) {
      // Sum and length are quick filters, but the characters decide, because "ab" and "ba" have
      // the same sum.
      if (v->sum != sum || v->count != chars.size() || std::memcmp(v->chars, chars.data(), chars.size()) != 0) continue;
      // Drops only entries at this include's own level. Nested includes stay and are judged by
      // themselves when run reaches them.
      walk_include(view, ends, begin, [&](uint64_t j) { drop(j); }, &end);
      // The end goes too, since the begin is turned into a single exclusion entry. An include that
      // was never closed has no end to drop.
      if (end != NO_END) drop(end);
      return add_exclusion(begin, sum, N_EXCL);
    }
    // First time these contents are seen under this name. The record comes from the include
    // table's pool, so that later sections can be compared with it.
    auto* v = static_cast<include_variant*>(kov_hash_pool_alloc(&link->includes, sizeof(include_variant)));
    auto* copy = static_cast<char*>(kov_hash_pool_alloc(&link->includes, chars.size() + 1));
    if (v == nullptr || copy == nullptr) return false;
    std::memcpy(copy, chars.data(), chars.size());
    *v = {sum, chars.size(), copy, entry->variants};
    entry->variants = v;
    // The begin keeps its type but gets the sum as its value, the same sum a later exclusion entry
    // for these contents will carry.
    return add_exclusion(begin, sum, N_BINCL);
  }

  bool run(bool first, uint64_t* string_offset) {
    uint64_t base = 0;
    // Continues where the previous call stopped when the caller passes a running offset, so
    // several stab sections can share one string section.
    uint64_t next_base = string_offset != nullptr ? *string_offset : 0;
    for (uint64_t i = 0; i < view.count; ++i) {
      // Already dropped by an include handled earlier in this loop.
      if (info->string_offsets[i] == KOV_STAB_DROPPED) continue;
      uint8_t type = view.type(i);
      if (type == N_UNDF) {
        // Each compilation unit's strings follow the previous unit's; only the first header survives.
        base = next_base;
        next_base += view.value(i);
        if (string_offset != nullptr) *string_offset = next_base;
        if (!first) {
          drop(i);
          continue;
        }
      }
      uint64_t index = base + view.string_index(i);
      if (index >= view.strings_size) return invalid_index(file, stab, i);
      int64_t offset = kov_strtab_add(link->strings, view.string_at(index).c_str(), true, true);
      if (offset < 0) return false;
      info->string_offsets[i] = static_cast<uint64_t>(offset);
      // Runs before the loop gets to the include's entries, so the strings of dropped ones are not
      // added to the merged table on their account.
      if (type == N_BINCL && !handle_include(i, base)) return false;
    }
    return true;
  }
};

// Per entry, the bytes of the entries dropped before it.
bool build_skips(kov_file* file, kov_stabs_section_info* info) {
  // The array is reused when kov_stabs_drop_discarded calls this again after more entries were
  // dropped.
  if (info->cumulative_skip == nullptr) {
    info->cumulative_skip = static_cast<uint64_t*>(kov_pool_alloc(file, info->entry_count * sizeof(uint64_t)));
    if (info->cumulative_skip == nullptr) return false;
  }
  uint64_t skip = 0;
  for (uint64_t i = 0; i < info->entry_count; ++i) {
    // Stored before the entry itself is counted: with entries 1 and 2 of five dropped, the values
    // are 0, 0, 12, 24, 24.
    info->cumulative_skip[i] = skip;
    if (info->string_offsets[i] == KOV_STAB_DROPPED) skip += STAB_SIZE;
  }
  // Callers come here only after dropping something, so a total of zero means that the marks and
  // the count disagree.
  if (skip == 0) kov_assertion_failed(__FILE__, __LINE__);
  return true;
}

void shrink(kov_section* stab, uint64_t entries_left) {
  stab->size = entries_left * STAB_SIZE;
  if (stab->size == 0) stab->flags |= KOV_SEC_EXCLUDE | KOV_SEC_KEEP;
}

// A section assigned to the absolute output section counts as discarded; one with no output
// section yet does not.
bool discarded(const kov_section* s) { return s->output_section != nullptr && kov_is_absolute_section(s->output_section); }

bool start_link(kov_file* file, kov_stabs_link_info* link) {
  link->strings = kov_strtab_create();
  if (link->strings == nullptr) return false;
  if (kov_strtab_add(link->strings, "", true, true) < 0 ||
      !kov_hash_table_setup(&link->includes, include_entry_new, sizeof(include_entry)))
    return false;
  constexpr kov_section_flags flags = KOV_SEC_HAS_CONTENTS | KOV_SEC_READONLY | KOV_SEC_DEBUGGING | KOV_SEC_LINKER_CREATED;
  link->stabstr = kov_add_section_anyhow_flags(file, ".stabstr", flags);
  return link->stabstr != nullptr;
}

}  // namespace

bool kov_stabs_merge_section(kov_file* file, kov_stabs_link_info* link, kov_section* stab, kov_section* stabstr,
                             kov_stabs_section_info** info_out, uint64_t* string_offset) {
  // A section that cannot be merged is no error: it returns true and leaves *info_out untouched.
  // The functions below take a null info to mean that the section keeps its layout.
  if (stab->size == 0 || stabstr->size == 0 || stab->size % STAB_SIZE != 0 || (stabstr->flags & KOV_SEC_RELOC) != 0 ||
      discarded(stab) || discarded(stabstr))
    return true;
  // Must be read before start_link creates the string table. run needs to know whether this is the
  // section that started the link.
  bool first = link->strings == nullptr;
  if (first && !start_link(file, link)) return false;
  uint64_t count = stab->size / STAB_SIZE;
  auto* info = static_cast<kov_stabs_section_info*>(kov_pool_zalloc(file, sizeof(kov_stabs_section_info)));
  if (info == nullptr) return false;
  info->string_offsets = static_cast<uint64_t*>(kov_pool_zalloc(file, count * sizeof(uint64_t)));
  if (info->string_offsets == nullptr) return false;
  info->entry_count = count;
  // Keeps the input size before shrink reduces stab->size. The writer and the offset mapping still
  // work in input offsets.
  stab->raw_size = stab->size;
  uint8_t* entries = nullptr;
  uint8_t* strings = nullptr;
  if (!kov_read_whole_section(file, stab, &entries) || !kov_read_whole_section(file, stabstr, &strings)) {
    std::free(entries);
    std::free(strings);
    return false;
  }
  merge_walk walk{file, link, stab, info,
                  stab_view{file->target, entries, count, reinterpret_cast<const char*>(strings), stabstr->size}, {}};
  // Filled in after construction because it is computed from the walk's own view.
  walk.ends = matching_ends(walk.view);
  bool ok = walk.run(first, string_offset);
  // The buffers can go now, because the include records hold copies of the characters and not
  // pointers into them.
  std::free(entries);
  std::free(strings);
  if (!ok) return false;
  shrink(stab, count - walk.dropped);
  // The input strings now live in the merged table.
  stabstr->flags |= KOV_SEC_EXCLUDE | KOV_SEC_KEEP;
  link->stabstr->size = kov_strtab_size(link->strings);
  // With nothing dropped cumulative_skip stays null, and kov_stabs_output_offset returns offsets
  // below the section's end unchanged.
  if (walk.dropped != 0 && !build_skips(file, info)) return false;
  *info_out = info;
  return true;
}

// Returns true only if this call dropped entries. False covers nothing to do as well as a failed
// read.
bool kov_stabs_drop_discarded(kov_file* file, kov_section* stab, kov_stabs_section_info* info,
                              kov_stabs_deleted_fn deleted, void* cookie) {
  if (info == nullptr || stab->raw_size == 0 || stab->raw_size % STAB_SIZE != 0 || discarded(stab)) return false;
  uint8_t* entries = nullptr;
  if (!kov_read_whole_section(file, stab, &entries)) return false;
  // The view has no strings, so string_at must not be called on it; types, string indexes and
  // values are enough here.
  stab_view view{file->target, entries, info->entry_count, nullptr, 0};
  enum { OUTSIDE_FUNCTION, IN_KEPT_FUNCTION, IN_DELETED_FUNCTION } state = OUTSIDE_FUNCTION;
  uint64_t dropped = 0;
  auto drop = [&](uint64_t i) {
    info->string_offsets[i] = KOV_STAB_DROPPED;
    ++dropped;
  };
  for (uint64_t i = 0; i < view.count; ++i) {
    // Skipping entries the merge already dropped keeps them from being subtracted from the size
    // twice.
    if (info->string_offsets[i] == KOV_STAB_DROPPED) continue;
    uint8_t type = view.type(i);
    // The callback gets the offset of the value field within the input section, so entry 2 is
    // asked about as 2 * 12 + 8 = 32.
    uint64_t value_offset = i * STAB_SIZE + VALUE_AT;
    if (type == N_FUN) {
      // A function entry without a name ends the function.
      if (view.string_index(i) == 0) {
        // The end goes with its deleted function, and so does an end that closes no function.
        if (state != IN_KEPT_FUNCTION) drop(i);
        state = OUTSIDE_FUNCTION;
        continue;
      }
      state = deleted(value_offset, cookie) ? IN_DELETED_FUNCTION : IN_KEPT_FUNCTION;
    }
    // Everything from the deleted function's N_FUN up to the next N_FUN goes without asking again.
    // Outside functions only static variable entries are asked about, one by one.
    if (state == IN_DELETED_FUNCTION) drop(i);
    else if (state == OUTSIDE_FUNCTION && (type == N_STSYM || type == N_LCSYM) && deleted(value_offset, cookie)) drop(i);
  }
  std::free(entries);
  if (dropped == 0) return false;
  // Subtracts from the current size, which the merge may already have reduced, and not from
  // raw_size.
  shrink(stab, stab->size / STAB_SIZE - dropped);
  build_skips(file, info);
  return true;
}

// Expects the contents in the input layout and edits them in place: first the changed include
// entries, then the removal of dropped ones, then the write of stab->size bytes.
bool kov_stabs_write_section(kov_file* output, kov_stabs_link_info* link, kov_section* stab,
                             kov_stabs_section_info* info, uint8_t* contents) {
  if (info == nullptr)
    return kov_write_section_contents(output, stab->output_section, contents, stab->output_offset, stab->size);
  const kov_target_vector* t = output->target;
  // Has to run before the entries are moved together, because the recorded offsets refer to the
  // input layout.
  for (const kov_stabs_exclusion* e = info->exclusions; e != nullptr; e = e->next) {
    if (e->offset + STAB_SIZE > stab->raw_size) {
      kov_assertion_failed(__FILE__, __LINE__);
      continue;
    }
    t->store_data_32(e->value, contents + e->offset + VALUE_AT);
    contents[e->offset + TYPE_AT] = e->type;
  }
  uint8_t* out = contents;
  for (uint64_t i = 0; i < info->entry_count; ++i) {
    if (info->string_offsets[i] == KOV_STAB_DROPPED) continue;
    // The target is never ahead of the source, so moving front to back overwrites no entry that is
    // still to be read.
    if (out != contents + i * STAB_SIZE) std::memmove(out, contents + i * STAB_SIZE, STAB_SIZE);
    t->store_data_32(info->string_offsets[i], out + STRING_AT);
    if (out[TYPE_AT] == N_UNDF) {
      // The one surviving header describes the merged strings and every entry of the output.
      if (out != contents) kov_assertion_failed(__FILE__, __LINE__);
      t->store_data_32(kov_strtab_size(link->strings), out + VALUE_AT);
      // The header does not count itself: an output section of 1200 bytes holds 100 entries and
      // gets 99.
      t->store_data_16(stab->output_section->size / STAB_SIZE - 1, out + DESC_AT);
    }
    out += STAB_SIZE;
  }
  // The bytes kept must match the size that shrink computed from the drop counts.
  if (static_cast<uint64_t>(out - contents) != stab->size) kov_assertion_failed(__FILE__, __LINE__);
  return kov_write_section_contents(output, stab->output_section, contents, stab->output_offset, stab->size);
}

bool kov_stabs_write_strings(kov_file* output, kov_stabs_link_info* link) {
  // Null when no section was merged, or when the strings were already written and released.
  if (link->strings == nullptr) return true;
  kov_section* stabstr = link->stabstr;
  bool ok = true;
  if (stabstr != nullptr && stabstr->output_section != nullptr && !kov_is_discarded_section(stabstr) &&
      !kov_is_absolute_section(stabstr->output_section)) {
    kov_section* out = stabstr->output_section;
    uint64_t size = kov_strtab_size(link->strings);
    if (stabstr->output_offset + size > out->size) kov_assertion_failed(__FILE__, __LINE__);
    ok = kov_io_seek(output, out->file_pos + static_cast<int64_t>(stabstr->output_offset), SEEK_SET) == 0 &&
         kov_strtab_emit(output, link->strings);
  }
  // Released even if the write failed or was skipped. Clearing the pointer makes a second call
  // return at once.
  kov_strtab_free(link->strings);
  link->strings = nullptr;
  kov_hash_table_release(&link->includes);
  return ok;
}

uint64_t kov_stabs_output_offset(kov_section* stab, kov_stabs_section_info* info, uint64_t offset) {
  if (info == nullptr) return offset;
  // Offsets at or past the input's end keep their distance from the end: with 120 bytes shrunk to
  // 96, offset 124 becomes 100.
  if (offset >= stab->raw_size) return offset - stab->raw_size + stab->size;
  if (info->cumulative_skip != nullptr) {
    uint64_t i = offset / STAB_SIZE;
    if (info->string_offsets[i] == KOV_STAB_DROPPED) return KOV_STAB_DROPPED;
    // With two entries dropped before entry 3, its value field at 44 moves to 44 - 24 = 20.
    return offset - info->cumulative_skip[i];
  }
  return offset;
}
