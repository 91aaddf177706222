// What the kov fuzz targets share: fuzz bytes as an open file, vectors with the generic archive and link slots,
// link callbacks that accept everything, and references to an archive's map names.
#pragma once

#include "kov/kov-link.h"
#include "kov/kov-target.h"
#include "kov/kov.h"

#include <cstdint>
#include <cstring>

namespace kovfuzz {

struct input {
  const uint8_t* data;
  size_t size;
};

inline void* open_input(kov_file*, void* argument) { return argument; }

inline int64_t read_input(kov_file*, void* handle, void* buffer, int64_t count, int64_t position) {
  auto* in = static_cast<input*>(handle);
  if (position < 0 || static_cast<uint64_t>(position) >= in->size) return 0;
  uint64_t n = in->size - static_cast<uint64_t>(position);
  if (static_cast<uint64_t>(count) < n) n = static_cast<uint64_t>(count);
  if (n == 0) return 0;
  std::memcpy(buffer, in->data + position, n);
  return static_cast<int64_t>(n);
}

inline int stat_input(kov_file*, void* handle, struct stat* st) {
  st->st_size = static_cast<off_t>(static_cast<input*>(handle)->size);
  return 0;
}

// Opens the bytes as a file named "fuzz-input" of no named target.
inline kov_file* open_bytes(input* in) {
  return kov_open_with_callbacks("fuzz-input", nullptr, open_input, in, read_input, nullptr, stat_input);
}

// A vector that reads archives with the generic archive routines and adds symbols with the generic linker.
inline kov_target_vector with_generic_archive_and_link(const kov_target_vector& v) {
  kov_target_vector a = v;
  a.probe_archive = kov_archive_recognize;
  a.read_archive_map = kov_archive_read_symbol_map;
  a.read_long_name_table = kov_archive_read_long_names;
  a.read_member_header = kov_archive_read_member_header;
  a.next_member = kov_archive_generic_next_member;
  a.member_at_index = kov_archive_member_by_map_index;
  a.stat_member = kov_archive_member_stat;
  a.link_add_symbols = kov_link_add_file_symbols_generic;
  return a;
}

inline void ignore_message(const char*, ...) {}

// Callbacks that accept every conflict and every member, so that a link goes as far as the input lets it.
inline kov_link_callbacks accepting_callbacks() {
  kov_link_callbacks c{};
  c.on_archive_member = [](kov_link_info*, kov_file*, const char*, kov_file**) { return true; };
  c.on_duplicate_definition = [](kov_link_info*, kov_link_symbol_entry*, kov_file*, kov_section*, uint64_t) {};
  c.on_duplicate_common = [](kov_link_info*, kov_link_symbol_entry*, kov_file*, kov_link_symbol_state, uint64_t) {};
  c.on_set_element = [](kov_link_info*, kov_link_symbol_entry*, kov_reloc_code, kov_file*, kov_section*, uint64_t) {};
  c.on_constructor = [](kov_link_info*, bool, const char*, kov_file*, kov_section*, uint64_t) {};
  c.on_warning = [](kov_link_info*, const char*, const char*, kov_file*, kov_section*, uint64_t) {};
  c.on_undefined_symbol = [](kov_link_info*, const char*, kov_file*, kov_section*, uint64_t, bool) {};
  c.on_reloc_overflow = [](kov_link_info*, kov_link_symbol_entry*, const char*, const char*, uint64_t, kov_file*,
                           kov_section*, uint64_t) {};
  c.on_reloc_dangerous = [](kov_link_info*, const char*, kov_file*, kov_section*, uint64_t) {};
  c.on_unattached_reloc = [](kov_link_info*, const char*, kov_file*, kov_section*, uint64_t) {};
  c.on_notice = [](kov_link_info*, kov_link_symbol_entry*, kov_link_symbol_entry*, kov_file*, kov_section*, uint64_t,
                   kov_symbol_flags) { return true; };
  c.report_message = ignore_message;
  c.report_info = ignore_message;
  c.report_map_info = ignore_message;
  return c;
}

// The linker itself references the first names of the archive's map, so that the map search pulls members (and
// their references pull more).
inline void reference_map_names(kov_link_info* info, kov_file* output, kov_file* archive, int limit = 16) {
  const kov_ar_map_entry* entry = nullptr;
  int entries = 0;
  for (uint32_t i = kov_archive_next_map_entry(archive, KOV_AR_MAP_END, &entry); i != KOV_AR_MAP_END && entries < limit;
       i = kov_archive_next_map_entry(archive, i, &entry), ++entries)
    if (entry->name != nullptr)
      _kov_generic_link_add_one_symbol(info, output, entry->name, KOV_SYM_NO_FLAGS, &kov_undefined_section, 0, nullptr,
                                       true, false, nullptr);
}

}  // namespace kovfuzz
