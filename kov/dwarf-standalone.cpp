// Relocated contents of a section of a relocatable object, as a link of that one file at address 0 would give them.
#include "kov/dwarf.h"

#include "kov/kov-link.h"

#include <cstdlib>
#include <cstring>

namespace {

// Diagnostics of the forged link are swallowed: a reader only wants the best contents it can get.
void quiet_duplicate_definition(kov_link_info*, kov_link_symbol_entry*, kov_file*, kov_section*, uint64_t) {}
void quiet_duplicate_common(kov_link_info*, kov_link_symbol_entry*, kov_file*, kov_link_symbol_state, uint64_t) {}
void quiet_set_element(kov_link_info*, kov_link_symbol_entry*, kov_reloc_code, kov_file*, kov_section*, uint64_t) {}
void quiet_constructor(kov_link_info*, bool, const char*, kov_file*, kov_section*, uint64_t) {}
void quiet_warning(kov_link_info*, const char*, const char*, kov_file*, kov_section*, uint64_t) {}
void quiet_undefined(kov_link_info*, const char*, kov_file*, kov_section*, uint64_t, bool) {}
void quiet_overflow(kov_link_info*, kov_link_symbol_entry*, const char*, const char*, uint64_t, kov_file*, kov_section*,
                    uint64_t) {}
void quiet_dangerous(kov_link_info*, const char*, kov_file*, kov_section*, uint64_t) {}
void quiet_unattached(kov_link_info*, const char*, kov_file*, kov_section*, uint64_t) {}
void quiet_message(const char*, ...) {}

// The lambda zeroes the whole struct before filling it, so a callback not named here stays null.
// The table has static lifetime because each forged link keeps only a pointer to it.
const kov_link_callbacks QUIET_CALLBACKS = [] {
  kov_link_callbacks c{};
  c.on_duplicate_definition = quiet_duplicate_definition;
  c.on_duplicate_common = quiet_duplicate_common;
  c.on_set_element = quiet_set_element;
  c.on_constructor = quiet_constructor;
  c.on_warning = quiet_warning;
  c.on_undefined_symbol = quiet_undefined;
  c.on_reloc_overflow = quiet_overflow;
  c.on_reloc_dangerous = quiet_dangerous;
  c.on_unattached_reloc = quiet_unattached;
  c.report_message = quiet_message;
  return c;
}();

// Placement of one section before the forged link changes it, kept in an array indexed by the
// section's index.
struct saved_placement {
  uint64_t output_offset;
  kov_section* output_section;
};

// Takes the larger of the two sizes, so the block holds the contents whichever size the relocation
// step reads by: size 0x30 with raw_size 0x40 gives 0x40.
uint64_t buffer_size(const kov_section* s) { return s->size > s->raw_size ? s->size : s->raw_size; }

}  // namespace

// Files that are not plain relocatable objects, and sections without relocations, are read as they
// are. Otherwise a one-file link is forged around the section, and the file's link chain and
// section placements are put back before returning. With a null buffer the result is a heap block
// the caller must free. Null means failure, and a buffer the caller passed in is then still the
// caller's.
uint8_t* kov_relocate_section_standalone(kov_file* file, kov_section* section, uint8_t* buffer, kov_symbol** symbols) {
  bool plain_object = (file->flags & KOV_FILE_HAS_RELOC) != 0 && (file->flags & (KOV_FILE_EXEC_P | KOV_FILE_DYNAMIC)) == 0;
  if (!plain_object || (section->flags & KOV_SEC_RELOC) == 0) {
    uint8_t* contents = buffer;
    if (!kov_get_full_section_contents(file, section, &contents)) {
      if (buffer == nullptr) std::free(contents);
      return nullptr;
    }
    return contents;
  }
  kov_link_info info{};
  info.output_file = file;
  info.input_files = file;
  info.input_files_tail = &file->link_next;
  kov_file* saved_next = file->link_next;
  // Cutting the chain makes the input list exactly this one file; the old successor is kept for
  // restore_link.
  file->link_next = nullptr;
  info.callbacks = &QUIET_CALLBACKS;
  info.hash = kov_create_generic_link_table(file);
  // Each exit from here on must run this, or the file would stay cut off from its list and keep
  // the temporary hash table.
  auto restore_link = [&] {
    if (info.hash != nullptr) {
      kov_release_link_hash_table(file);
      std::free(info.hash);
    }
    file->link_next = saved_next;
  };
  if (info.hash == nullptr) {
    restore_link();
    return nullptr;
  }
  kov_link_order_entry order{};
  order.kind = LINK_ORDER_INPUT_SECTION;
  order.size = section->size;
  order.u.indirect.section = section;
  uint8_t* allocated = nullptr;
  if (buffer == nullptr) {
    allocated = static_cast<uint8_t*>(kov_heap_alloc(buffer_size(section) + 1));
    if (allocated == nullptr) {
      restore_link();
      return nullptr;
    }
    buffer = allocated;
  }
  uint32_t count = file->section_count;
  auto* saved = static_cast<saved_placement*>(kov_heap_alloc(uint64_t{count} * sizeof(saved_placement) + 1));
  if (saved == nullptr) {
    std::free(allocated);
    restore_link();
    return nullptr;
  }
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if (s->index >= count) continue;
    saved[s->index] = saved_placement{s->output_offset, s->output_section};
    // Debugging sections and sections not yet placed become their own output at offset 0, so their
    // addresses come from their own vma. Sections already placed by a real link keep that
    // placement.
    if ((s->flags & KOV_SEC_DEBUGGING) != 0 || s->output_section == nullptr) {
      s->output_offset = 0;
      s->output_section = s;
    }
  }
  if (symbols == nullptr) {
    // The section's cached relocations point into this list, so it lives as long as the file.
    int64_t bound = kov_symbol_table_bound(file);
    if (bound > 0) {
      symbols = static_cast<kov_symbol**>(kov_pool_alloc(file, static_cast<uint64_t>(bound)));
      if (symbols != nullptr && kov_read_symbol_table(file, symbols) < 0) symbols = nullptr;
    }
  }
  // Without a symbol list no relocation is attempted and the call fails. Only a block allocated
  // here is freed on failure; allocated is null when the caller supplied the buffer.
  uint8_t* result = symbols == nullptr ? nullptr
                                       : kov_get_relocated_contents(file, &info, &order, buffer, false, symbols);
  if (result == nullptr) std::free(allocated);
  // Uses the same index test as the saving loop, so only slots that were filled are read back.
  // This runs after failure too.
  for (kov_section* s = file->first_section; s != nullptr; s = s->next) {
    if (s->index >= count) continue;
    s->output_offset = saved[s->index].output_offset;
    s->output_section = saved[s->index].output_section;
  }
  std::free(saved);
  restore_link();
  return result;
}
