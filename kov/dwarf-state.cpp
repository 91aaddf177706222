// DWARF reader state: the debug section names, loading sections once per file, placing relocatable sections, release.
#include "kov/dwarf.h"

#include "kov/debug-link.h"

#include <cstdlib>
#include <cstring>

// Finds a file's DWARF sections by name, loads them into pool buffers and keeps the result in a
// per-file state that later calls reuse. kov_dwarf2_load_state drives the work: it records section
// addresses, picks the file that holds the info sections, optionally places sections that all sit
// at address 0, then reads the info sections into one buffer. The recorded addresses decide on the
// next call whether the state still holds or must be released and rebuilt. Placement has to come
// before reading, because relocated contents depend on the section addresses. Row positions in the
// name tables matter, since code picks a row by index.
const kov_debug_section_name kov_debug_section_names[26] = {
    {".debug_abbrev", ".zdebug_abbrev"},
    {".debug_aranges", ".zdebug_aranges"},
    {".debug_frame", ".zdebug_frame"},
    {".debug_info", ".zdebug_info"},
    {".debug_info", ".zdebug_info"},
    {".debug_line", ".zdebug_line"},
    {".debug_loc", ".zdebug_loc"},
    {".debug_macinfo", ".zdebug_macinfo"},
    {".debug_macro", ".zdebug_macro"},
    {".debug_pubnames", ".zdebug_pubnames"},
    {".debug_pubtypes", ".zdebug_pubtypes"},
    {".debug_ranges", ".zdebug_ranges"},
    // The older ".zdebug" spelling of a compressed section is the plain name with "z" after the dot, for the
    // range lists too (as llvm-objcopy writes it).
    {".debug_rnglists", ".zdebug_rnglists"},
    {".debug_static_func", ".zdebug_static_func"},
    {".debug_static_vars", ".zdebug_static_vars"},
    {".debug_str", ".zdebug_str"},
    {".debug_str", ".zdebug_str"},
    {".debug_line_str", ".zdebug_line_str"},
    {".debug_types", ".zdebug_types"},
    {".debug_sfnames", ".zdebug_sfnames"},
    {".debug_srcinfo", ".zebug_srcinfo"},
    {".debug_funcnames", ".zdebug_funcnames"},
    {".debug_typenames", ".zdebug_typenames"},
    {".debug_varnames", ".zdebug_varnames"},
    {".debug_weaknames", ".zdebug_weaknames"},
    {nullptr, nullptr},
};

// Same row shape as the main table, so dwarf_read_section can take these rows directly.
const kov_debug_section_name dwarf_index_section_names[2] = {
    {".debug_str_offsets", ".zdebug_str_offsets"},
    {".debug_addr", ".zdebug_addr"},
};

namespace {

constexpr const char* LINKONCE_INFO_PREFIX = ".zul.linkonce.wi.";

bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool is_info_name(const kov_debug_section_name* names, const char* name) {
  return std::strcmp(name, names[DWARF_ROW_INFO].plain) == 0 ||
         std::strcmp(name, names[DWARF_ROW_INFO].compressed) == 0 || starts_with(name, LINKONCE_INFO_PREFIX);
}

// On a file being read, a nonzero raw_size wins over size; a file being written has only size
// consulted. Buffer sizes and placement both use this, so the two agree on how long a section is.
uint64_t readable_size(const kov_file* file, const kov_section* s) {
  if (file->direction == KOV_DIR_WRITE) return s->size;
  return s->raw_size != 0 ? s->raw_size : s->size;
}

// The plain name wins when a file has both spellings. A row may leave the compressed name null.
kov_section* find_by_row(kov_file* file, const kov_debug_section_name& row) {
  kov_section* s = kov_find_section_by_name(file, row.plain);
  if (s == nullptr && row.compressed != nullptr) s = kov_find_section_by_name(file, row.compressed);
  return s;
}

// A compressed debug section is switched to decompression on read, so the reader only ever sees DWARF bytes.
bool prepare_decompression(kov_file* file, kov_section* s) {
  // A section that already has a compression status, loaded contents or a raw size is left alone,
  // so repeated calls do no harm. False comes back only when a compressed section could not be
  // switched.
  if (s->compress_status != KOV_COMPRESS_STATUS_NONE || s->contents != nullptr || s->raw_size != 0) return true;
  if (!kov_section_is_compressed(file, s)) return true;
  return kov_init_section_decompress_status(file, s);
}

// Bytes the section occupies in the file: the compressed size when it is decompressed on read.
uint64_t stored_size(const kov_file* file, const kov_section* s) {
  if (s->compress_status == KOV_COMPRESS_STATUS_DECOMPRESS_ON_READ) return s->compressed_size;
  return readable_size(file, s);
}

// Whole contents of a section, decompressed, in a pool block with one zero byte behind them.
// With symbols, the contents of a relocatable object's section come relocated against its placed sections.
uint8_t* load_contents(kov_file* file, kov_section* s, uint64_t size, kov_symbol** symbols) {
  uint8_t* contents = nullptr;
  if (symbols != nullptr) {
    contents = kov_relocate_section_standalone(file, s, nullptr, symbols);
    if (contents == nullptr) return nullptr;
  } else if (!kov_read_whole_section(file, s, &contents)) {
    std::free(contents);
    return nullptr;
  }
  auto* buffer = static_cast<uint8_t*>(kov_pool_alloc(file, size + 1));
  if (buffer == nullptr) {
    std::free(contents);
    return nullptr;
  }
  if (size != 0 && contents != nullptr) std::memcpy(buffer, contents, size);
  buffer[size] = 0;
  std::free(contents);
  return buffer;
}

// Everything the reader builds lives in the pool of the file it describes and goes with that file, except the unit
// index; a rebuild after the sections moved frees that and drops the references.
void release_debug_file(dwarf_debug_file* d) {
  dwarf_free_unit_index(d);
  kov_file* file = d->file;
  *d = dwarf_debug_file{};
  d->file = file;
}

// Zero-filled, so each bucket starts out as an empty chain.
dwarf_abbrev_cache_entry** new_abbrev_cache(kov_file* file) {
  return static_cast<dwarf_abbrev_cache_entry**>(
      kov_pool_zalloc(file, DWARF_ABBREV_CACHE_BUCKETS * sizeof(dwarf_abbrev_cache_entry*)));
}

// True while every section of the owner still sits where it sat when the state was built.
bool addresses_unchanged(kov_file* file, const dwarf_debug_state* state) {
  // The count is compared first, so an added or removed section is noticed without reading past
  // the saved array.
  if (state->owner != file || file->section_count != state->saved_vma_count) return false;
  uint32_t i = 0;
  for (kov_section* s = file->first_section; s != nullptr && i < state->saved_vma_count; s = s->next, ++i)
    if (dwarf_section_address(s) != state->saved_vmas[i]) return false;
  return true;
}

// Has to run while sections are unplaced, as the saved values are later compared with unplaced
// addresses. The extra byte keeps the request above zero for a file with no sections, and the
// count is set only once the array is filled.
bool save_addresses(kov_file* file, dwarf_debug_state* state) {
  uint32_t count = file->section_count;
  state->saved_vmas = static_cast<uint64_t*>(kov_pool_zalloc(file, uint64_t{count} * sizeof(uint64_t) + 1));
  if (state->saved_vmas == nullptr) return false;
  uint32_t i = 0;
  for (kov_section* s = file->first_section; s != nullptr && i < count; s = s->next, ++i)
    state->saved_vmas[i] = dwarf_section_address(s);
  state->saved_vma_count = count;
  return true;
}

// Concatenates every info section of the main debug file into one buffer.
bool read_info_sections(dwarf_debug_state* state) {
  dwarf_debug_file* d = &state->main_file;
  kov_section* first = dwarf_find_info_section(d->file, state->section_names, nullptr);
  if (first == nullptr) return false;
  if (dwarf_find_info_section(d->file, state->section_names, first) == nullptr) {
    dwarf_buffer b{};
    if (!dwarf_read_section(d->file, state->section_names[DWARF_ROW_INFO], d->symbols, 0, &b)) {
      // A linkonce-only file has no section under the plain or compressed name.
      if (!starts_with(first->name, LINKONCE_INFO_PREFIX)) return false;
    } else {
      d->info_buffer = b.data;
      d->info_size = b.size;
      d->info_cursor = d->info_buffer;
      return true;
    }
  }
  uint64_t total = 0;
  uint64_t file_size = kov_io_file_size(d->file);
  for (kov_section* s = first; s != nullptr; s = dwarf_find_info_section(d->file, state->section_names, s)) {
    // Must come before the size is taken, because the switch to decompression is what gives the
    // size of the contents.
    if (!prepare_decompression(d->file, s)) return false;
    uint64_t size = readable_size(d->file, s);
    // Rejects a sum that wraps around 64 bits, and a section whose stored bytes could not fit in
    // the file. A file size of 0 is taken as unknown here and skips the second test.
    if (total + size < total || (file_size != 0 && stored_size(d->file, s) >= file_size)) {
      kov_set_error(KOV_ERR_NO_MEMORY);
      return false;
    }
    total += size;
  }
  auto* buffer = static_cast<uint8_t*>(kov_pool_alloc(d->file, total + 1));
  if (buffer == nullptr) return false;
  uint64_t at = 0;
  for (kov_section* s = first; s != nullptr; s = dwarf_find_info_section(d->file, state->section_names, s)) {
    uint64_t size = readable_size(d->file, s);
    if (size == 0) continue;
    // Relocated against the current section addresses, which is why placement has already happened
    // by now.
    uint8_t* contents = load_contents(d->file, s, size, d->symbols);
    if (contents == nullptr) return false;
    std::memcpy(buffer + at, contents, size);
    at += size;
  }
  buffer[total] = 0;
  d->info_buffer = buffer;
  d->info_size = total;
  d->info_cursor = buffer;
  return true;
}

// The separate debug file named by the program's build id or debug link, opened and with its symbols read.
kov_file* open_separate_debug_file(kov_file* file, const kov_debug_section_name* names, kov_symbol*** symbols) {
  char* path = kov_find_debug_file_by_build_id(file, KOV_GLOBAL_DEBUG_DIRECTORY);
  if (path == nullptr) path = kov_find_debug_file_by_link(file, KOV_GLOBAL_DEBUG_DIRECTORY);
  if (path == nullptr) return nullptr;
  kov_file* debug = kov_open_for_reading(path, nullptr);
  std::free(path);
  if (debug == nullptr) return nullptr;
  // Set before the format is recognized, so it is already in force when the sections are set up.
  debug->flags |= KOV_FILE_DECOMPRESS;
  if (!kov_recognize_format(debug, KOV_FORMAT_OBJECT) || dwarf_find_info_section(debug, names, nullptr) == nullptr) {
    kov_close_file(debug);
    return nullptr;
  }
  *symbols = nullptr;
  int64_t bound = kov_symbol_table_bound(debug);
  // A bound of zero or less leaves the symbols null and the file is still used; its sections are
  // then read without relocation. A table that exists but cannot be read rejects the file.
  if (bound > 0) {
    auto** table = static_cast<kov_symbol**>(kov_pool_alloc(debug, static_cast<uint64_t>(bound)));
    if (table == nullptr || kov_read_symbol_table(debug, table) < 0) {
      kov_close_file(debug);
      return nullptr;
    }
    *symbols = table;
  }
  return debug;
}

}  // namespace

// A placed section is addressed through its output section: an output vma of 0x1000 and an offset
// of 0x20 give 0x1020, whatever its own vma says.
uint64_t dwarf_section_address(const kov_section* section) {
  if (section->output_section != nullptr) return section->output_section->vma + section->output_offset;
  return section->vma;
}

// Works as an iterator: pass null for the first section, then the previous result until null comes
// back. The first call prefers the plain name, then the compressed one, then a linkonce section;
// later calls accept any of the three, in section order after the given one.
kov_section* dwarf_find_info_section(kov_file* file, const kov_debug_section_name* names, kov_section* after) {
  if (after == nullptr) {
    if (kov_section* s = kov_find_section_by_name(file, names[DWARF_ROW_INFO].plain)) return s;
    if (kov_section* s = kov_find_section_by_name(file, names[DWARF_ROW_INFO].compressed)) return s;
    for (kov_section* s = file->first_section; s != nullptr; s = s->next)
      if (starts_with(s->name, LINKONCE_INFO_PREFIX)) return s;
    return nullptr;
  }
  for (kov_section* s = after->next; s != nullptr; s = s->next)
    if (is_info_name(names, s->name)) return s;
  return nullptr;
}

// The buffer must start zeroed: null data means not loaded yet, and later calls reuse the loaded
// bytes and only check the offset. On failure an error is set and a buffer that was not loaded
// stays that way.
bool dwarf_read_section(kov_file* file, const kov_debug_section_name& row, kov_symbol** symbols, uint64_t offset,
                        dwarf_buffer* buffer) {
  if (buffer->data == nullptr) {
    kov_section* s = find_by_row(file, row);
    if (s == nullptr) {
      kov_report_error("DWARF error: can't find %s section.", row.plain);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    if (!prepare_decompression(file, s)) return false;
    uint64_t size = readable_size(file, s);
    uint64_t file_size = kov_io_file_size(file);
    // The bytes in the file are what must fit; a decompressed size may well exceed the file's.
    uint64_t stored = stored_size(file, s);
    if (stored >= file_size) {
      kov_report_error("DWARF error: section %s is larger than its filesize! (0x%lx vs 0x%lx)", s->name,
                       static_cast<unsigned long>(stored), static_cast<unsigned long>(file_size));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    uint8_t* data = load_contents(file, s, size, symbols);
    if (data == nullptr) return false;
    buffer->data = data;
    buffer->size = size;
  }
  // Offset 0 is accepted even for an empty section. With a size of 0x20, offset 0x1f passes and
  // 0x20 is refused.
  if (offset != 0 && offset >= buffer->size) {
    kov_report_error("DWARF error: offset (%llu) greater than or equal to %s size (%llu)",
                     static_cast<unsigned long long>(offset), row.plain,
                     static_cast<unsigned long long>(buffer->size));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  return true;
}

// Gives sections of a relocatable object distinct addresses, which otherwise all start at 0 and
// cannot be told apart. In adjusted_count, 0 means undecided, -1 means nothing to place, and a
// positive count means the saved addresses are simply applied again. The main debug file must be
// set before the call.
bool dwarf_place_sections(kov_file* owner, dwarf_debug_state* state) {
  if (state->adjusted_count > 0) {
    for (int32_t i = 0; i < state->adjusted_count; ++i)
      state->adjusted_sections[i].section->vma = state->adjusted_sections[i].vma;
    return true;
  }
  if (state->adjusted_count == -1) return true;
  kov_file* debug = state->main_file.file;
  // Only sections at address 0 qualify, which lets dwarf_unplace_sections undo the work by writing
  // 0. Info sections count in either file, allocated sections only in the owner. A section placed
  // into another output section is left out unless it is a debugging one.
  auto candidate = [&](kov_file* f, kov_section* s) {
    if (s->output_section != nullptr && s->output_section != s && (s->flags & KOV_SEC_DEBUGGING) == 0) return false;
    if (s->vma != 0) return false;
    bool info = std::strcmp(s->name, state->section_names[DWARF_ROW_INFO].plain) == 0 ||
                starts_with(s->name, LINKONCE_INFO_PREFIX);
    return info || ((s->flags & KOV_SEC_ALLOC) != 0 && f == owner);
  };
  int64_t count = 0;
  kov_file* files[2] = {owner, debug != owner ? debug : nullptr};
  for (kov_file* f : files) {
    if (f == nullptr) continue;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next)
      if (candidate(f, s)) ++count;
  }
  // A lone section cannot overlap another, so nothing is moved, and -1 spares later calls the
  // scan.
  if (count <= 1 || count > INT32_MAX) {
    state->adjusted_count = -1;
    return true;
  }
  state->adjusted_sections =
      static_cast<dwarf_adjusted_section*>(kov_pool_alloc(owner, static_cast<uint64_t>(count) * sizeof(dwarf_adjusted_section)));
  if (state->adjusted_sections == nullptr) return false;
  uint64_t debug_offset = 0, address = 0;
  int32_t n = 0;
  for (kov_file* f : files) {
    if (f == nullptr) continue;
    for (kov_section* s = f->first_section; s != nullptr && n < count; s = s->next) {
      if (!candidate(f, s)) continue;
      bool info = std::strcmp(s->name, state->section_names[DWARF_ROW_INFO].plain) == 0 ||
                  starts_with(s->name, LINKONCE_INFO_PREFIX);
      // A compressed section is placed with the size and alignment of its contents, which only the switch to
      // decompression gives; a section that cannot be switched is refused later, when it is read.
      prepare_decompression(f, s);
      if (info) {
        // Info sections follow one another in the concatenated info buffer, whatever alignment they declare.
        s->vma = debug_offset;
        debug_offset += readable_size(f, s);
      } else {
        // The cap at 63 keeps the shift within a 64-bit value.
        unsigned power = s->alignment_power < 63 ? s->alignment_power : 63;
        uint64_t align = uint64_t{1} << power;
        // Rounds up to the alignment: after a section of 0x13 bytes at 0, one aligned to 8 goes to
        // (0x13 + 7) & ~7 = 0x18.
        address = (address + align - 1) & ~(align - 1);
        s->vma = address;
        address += readable_size(f, s);
      }
      state->adjusted_sections[n++] = dwarf_adjusted_section{s, s->vma};
    }
  }
  state->adjusted_count = n;
  if (debug != owner) {
    kov_section* d = debug->first_section;
    // Copies the owner's placement to the matching sections of a separate debug file, so both give
    // the same addresses. The lists are walked in step and paired by position, with the name as a
    // check; the walk ends at the first debugging section.
    for (kov_section* o = owner->first_section; o != nullptr && d != nullptr; o = o->next, d = d->next) {
      if ((d->flags & KOV_SEC_DEBUGGING) != 0) break;
      if (std::strcmp(o->name, d->name) != 0) continue;
      d->output_section = o->output_section;
      d->output_offset = o->output_offset;
      d->vma = o->vma;
    }
  }
  return true;
}

// Call this after using placed addresses and before the next load: the saved addresses were taken
// unplaced, so a section left placed would look moved and force a rebuild. A count of -1 or 0
// makes the loop do nothing. The chosen addresses stay in the state for the next placement.
void dwarf_unplace_sections(dwarf_debug_state* state) {
  for (int32_t i = 0; i < state->adjusted_count; ++i) state->adjusted_sections[i].section->vma = 0;
}

bool kov_dwarf2_load_state(kov_file* file, kov_file* debug_file, const kov_debug_section_name* names,
                           kov_symbol** symbols, dwarf_debug_state** slot, bool place) {
  dwarf_debug_state* state = *slot;
  if (state != nullptr) {
    if (addresses_unchanged(file, state)) {
      // A null file records that an earlier attempt found no usable debug info, so the search is
      // not repeated while the addresses stay the same.
      if (state->main_file.file == nullptr) return false;
      if (place) return dwarf_place_sections(file, state);
      return true;
    }
    // The state block itself is kept and cleared for reuse, so the pointer in the slot stays valid
    // through the rebuild.
    kov_dwarf2_release(file, slot);
    std::memset(state, 0, sizeof *state);
  } else {
    state = static_cast<dwarf_debug_state*>(kov_pool_zalloc(file, sizeof(dwarf_debug_state)));
    if (state == nullptr) return false;
  }
  state->owner = file;
  state->section_names = names;
  state->main_file.symbols = symbols;
  if (!save_addresses(file, state)) return false;
  state->main_file.abbrev_cache = new_abbrev_cache(file);
  state->alt.abbrev_cache = new_abbrev_cache(file);
  if (state->main_file.abbrev_cache == nullptr || state->alt.abbrev_cache == nullptr) return false;
  *slot = state;

  kov_file* holder = debug_file != nullptr ? debug_file : file;
  // A debug file chosen by the caller is final: without info sections the load fails and no other
  // file is looked for. Only a file opened here is marked for closing on release; the caller's own
  // stays open.
  if (dwarf_find_info_section(holder, names, nullptr) == nullptr) {
    if (debug_file != nullptr) return false;
    holder = open_separate_debug_file(file, names, &state->main_file.symbols);
    if (holder == nullptr) return false;
    state->close_main_on_release = true;
  }
  state->main_file.file = holder;
  // Placing first lets the info sections be relocated against distinct addresses; read earlier,
  // their contents would refer to sections that all start at 0.
  if (place && !dwarf_place_sections(file, state)) return false;
  if (!read_info_sections(state)) {
    state->main_file.file = nullptr;
    return false;
  }
  return true;
}

// Accepts a null file, slot or state. The state block stays in the file's pool and in the slot;
// with the saved count at 0, the next load of a file that has sections finds a mismatch and
// rebuilds.
void kov_dwarf2_release(kov_file* file, dwarf_debug_state** slot) {
  if (file == nullptr || slot == nullptr || *slot == nullptr) return;
  dwarf_debug_state* state = *slot;
  if (state->close_main_on_release && state->main_file.file != nullptr) kov_close_file(state->main_file.file);
  if (state->alt.file != nullptr) kov_close_file(state->alt.file);
  release_debug_file(&state->main_file);
  release_debug_file(&state->alt);
  state->main_file.file = state->alt.file = nullptr;
  state->close_main_on_release = false;
  state->saved_vmas = nullptr;
  state->saved_vma_count = 0;
  state->adjusted_sections = nullptr;
  state->adjusted_count = 0;
  state->inliner_chain = nullptr;
  state->function_names = state->variable_names = nullptr;
  state->hashed_units_head = nullptr;
  state->name_table_status = 0;
}
