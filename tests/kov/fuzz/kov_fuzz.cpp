// Fuzz target: any bytes opened as a file, detected as object and archive, their sections, symbols and members walked,
// and their symbols entered into a link table (archive members pulled through the map).
#include "kov/kov-link.h"
#include "kov/kov-target.h"
#include "kov/kov.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct input {
  const uint8_t* data;
  size_t size;
};

void* open_input(kov_file*, void* argument) { return argument; }

int64_t read_input(kov_file*, void* handle, void* buffer, int64_t count, int64_t position) {
  auto* in = static_cast<input*>(handle);
  if (position < 0 || static_cast<uint64_t>(position) >= in->size) return 0;
  uint64_t n = in->size - static_cast<uint64_t>(position);
  if (static_cast<uint64_t>(count) < n) n = static_cast<uint64_t>(count);
  if (n == 0) return 0;
  std::memcpy(buffer, in->data + position, n);
  return static_cast<int64_t>(n);
}

int stat_input(kov_file*, void* handle, struct stat* st) {
  st->st_size = static_cast<off_t>(static_cast<input*>(handle)->size);
  return 0;
}

// A small format of the fuzzer's own, so that section reading and decompression are reached even without the
// object formats: "KFZ" and a count, then entries of name byte, flags, offset and size (2 bytes each).
kov_probe_cleanup_fn probe_fuzz_format(kov_file* file) {
  uint8_t head[4];
  if (kov_io_read(head, 4, file) != 4 || std::memcmp(head, "KFZ", 3) != 0) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return nullptr;
  }
  for (unsigned i = 0; i < head[3] && i < 16; ++i) {
    uint8_t e[7];
    if (kov_io_read(e, 7, file) != 7) break;
    char* name = static_cast<char*>(kov_pool_alloc(file, 12));
    if (name == nullptr) return nullptr;
    std::memcpy(name, e[0] & 1 ? ".debug_info" : ".zdebug_str", 12);
    kov_section* s = kov_add_section_anyhow_flags(file, name, kov_load_le16(e + 1) | KOV_SEC_HAS_CONTENTS);
    if (s == nullptr) return nullptr;
    s->file_pos = static_cast<int64_t>(kov_load_le16(e + 3));
    s->size = kov_load_le16(e + 5);
  }
  return kov_no_cleanup;
}

const kov_target_vector fuzz_vector = [] {
  kov_target_vector v = kov_generic_vector("fuzz-format", KOV_FLAVOUR_UNKNOWN, KOV_LITTLE_ENDIAN, KOV_LITTLE_ENDIAN);
  v.match_priority = 1;
  v.probe_object = probe_fuzz_format;
  return v;
}();

std::vector<const kov_target_vector*> object_list;
// For archives: the same vectors, each reading archives with the generic archive routines.
std::vector<kov_target_vector> archive_vectors;
std::vector<const kov_target_vector*> archive_list;

kov_target_vector with_archive_slots(const kov_target_vector& v) {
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

void ignore_message(const char*, ...) {}

// Callbacks that accept every conflict and every member, so that the link goes as far as the input lets it.
const kov_link_callbacks accepting_callbacks = [] {
  kov_link_callbacks c{};
  c.on_archive_member = [](kov_link_info*, kov_file*, const char*, kov_file**) { return true; };
  c.on_duplicate_definition = [](kov_link_info*, kov_link_symbol_entry*, kov_file*, kov_section*, uint64_t) {};
  c.on_duplicate_common = [](kov_link_info*, kov_link_symbol_entry*, kov_file*, kov_link_symbol_state, uint64_t) {};
  c.on_set_element = [](kov_link_info*, kov_link_symbol_entry*, kov_reloc_code, kov_file*, kov_section*, uint64_t) {};
  c.on_constructor = [](kov_link_info*, bool, const char*, kov_file*, kov_section*, uint64_t) {};
  c.on_warning = [](kov_link_info*, const char*, const char*, kov_file*, kov_section*, uint64_t) {};
  c.on_notice = [](kov_link_info*, kov_link_symbol_entry*, kov_link_symbol_entry*, kov_file*, kov_section*, uint64_t,
                   kov_symbol_flags) { return true; };
  c.report_message = ignore_message;
  return c;
}();

// Enters the file's symbols into the generic link table of an empty output; for an archive, the names of its
// map are referenced first so that the map search pulls members (and their references pull more).
void link_file(kov_file* file) {
  kov_file* output = kov_create_empty_file("fuzz-output", nullptr);
  if (output == nullptr) return;
  output->target = file->target;
  kov_link_info info{};
  info.callbacks = &accepting_callbacks;
  info.output_file = output;
  info.hash = kov_create_generic_link_table(output);
  if (info.hash != nullptr) {
    if (file->format == KOV_FORMAT_ARCHIVE) {
      const kov_ar_map_entry* entry = nullptr;
      int entries = 0;
      for (uint32_t i = kov_archive_next_map_entry(file, KOV_AR_MAP_END, &entry); i != KOV_AR_MAP_END && entries < 16;
           i = kov_archive_next_map_entry(file, i, &entry), ++entries)
        if (entry->name != nullptr)
          _kov_generic_link_add_one_symbol(&info, output, entry->name, KOV_SYM_NO_FLAGS, &kov_undefined_section, 0,
                                           nullptr, true, false, nullptr);
    }
    kov_link_add_file_symbols_generic(file, &info);
    info.hash->free_table(output);
  }
  kov_close_file(output);
}

void walk_sections(kov_file* file) {
  std::vector<uint8_t> buffer;
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if (s->size != 0 && s->size <= (1u << 20)) {
      buffer.resize(s->size);
      kov_read_section_contents(file, s, buffer.data(), 0, s->size);
    }
    if (std::strstr(s->name, "debug") != nullptr && kov_section_is_compressed(file, s) &&
        kov_init_section_decompress_status(file, s)) {
      uint8_t* contents = nullptr;
      if (s->size <= (1u << 24) && kov_get_full_section_contents(file, s, &contents)) std::free(contents);
    }
  }
}

void walk_symbols(kov_file* file) {
  int64_t bound = file->target->symbol_table_bound(file);
  if (bound <= 0 || bound > (1 << 24)) return;
  std::vector<kov_symbol*> symbols(static_cast<size_t>(bound) / sizeof(kov_symbol*) + 1);
  int64_t count = file->target->read_symbol_table(file, symbols.data());
  for (int64_t i = 0; i < count; ++i) {
    kov_symbol* s = symbols[static_cast<size_t>(i)];
    if (s != nullptr) (void)kov_symbol_class_letter(s);
  }
}

void walk_object(kov_file* file) {
  if (!kov_recognize_format(file, KOV_FORMAT_OBJECT)) return;
  walk_sections(file);
  walk_symbols(file);
  link_file(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("ZULTARGET");
  for (const kov_target_vector* v : kov_target_list()) object_list.push_back(v);
  object_list.push_back(&fuzz_vector);
  archive_vectors.reserve(object_list.size());
  for (const kov_target_vector* v : object_list) archive_vectors.push_back(with_archive_slots(*v));
  for (const kov_target_vector& v : archive_vectors) archive_list.push_back(&v);
  // An internal error ends the process quietly; for the fuzzer it is a crash that the input caused.
  kov_replace_error_handler([](const char* format, va_list) {
    if (std::strstr(format, "internal error") != nullptr) std::abort();
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  input in{data, size};
  for (kov_file_format format : {KOV_FORMAT_OBJECT, KOV_FORMAT_ARCHIVE}) {
    kov_install_target_list(format == KOV_FORMAT_OBJECT ? object_list : archive_list);
    kov_file* file = kov_open_with_callbacks("fuzz-input", nullptr, open_input, &in, read_input, nullptr, stat_input);
    if (file == nullptr) return 0;
    if (format == KOV_FORMAT_OBJECT) {
      walk_object(file);
    } else if (kov_recognize_format(file, KOV_FORMAT_ARCHIVE)) {
      int members = 0;
      for (kov_file* m = kov_archive_next_member(file, nullptr); m != nullptr && members < 64;
           m = kov_archive_next_member(file, m), ++members)
        walk_object(m);
      const kov_ar_map_entry* entry = nullptr;
      int entries = 0;
      for (uint32_t i = kov_archive_next_map_entry(file, KOV_AR_MAP_END, &entry); i != KOV_AR_MAP_END && entries < 64;
           i = kov_archive_next_map_entry(file, i, &entry), ++entries)
        kov_archive_member_at_offset(file, entry->position);
      link_file(file);
    }
    kov_close_file(file);
  }
  return 0;
}
