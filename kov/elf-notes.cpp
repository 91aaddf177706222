// ELF notes: walking a run of notes, the project's own notes (build id, properties), probe markers, note segments.
#include "kov/elf-write.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The alignment a must be a power of two, since the mask relies on it; align_up(17, 4) is 20 and
// align_up(16, 4) stays 16.
uint64_t align_up(uint64_t v, uint64_t a) { return (v + a - 1) & ~(a - 1); }

// The size counts the terminating NUL, so "ZUL" is asked for with 4. Sizes are compared first,
// which keeps memcmp inside the name.
bool name_is(const elf_note* note, const char* owner, uint32_t size) {
  return note->name_size == size && std::memcmp(note->name_bytes, owner, size) == 0;
}

// The descriptor is copied behind the record into pool memory because the note buffer is freed
// after the walk. Each marker goes to the front of the list, so the list runs in reverse note
// order.
bool keep_probe_marker(kov_file* file, const elf_note* note) {
  auto* marker = static_cast<elf_sdt_note*>(kov_pool_alloc(file, sizeof(elf_sdt_note) + note->desc_size));
  if (marker == nullptr) return false;
  marker->size = note->desc_size;
  std::memcpy(marker->data, note->desc_bytes, note->desc_size);
  elf_file_data* d = elf_data(file);
  marker->next = d->sdt_notes;
  d->sdt_notes = marker;
  return true;
}

bool read_object_note(kov_file* file, elf_note* note) {
  if (name_is(note, "ZUL", 4)) return elf_read_zul_note(file, note);
  if (name_is(note, "stapsdt", 8) && note->type == elf::NT_STAPSDT) return keep_probe_marker(file, note);
  return true;
}

// The readers of core notes by owner, tried in order; an owner matches by prefix, the empty one matches all.
struct core_owner_row {
  const char* owner;
  uint32_t length;
  bool (*reader)(kov_file* file, elf_note* note);
};

// The first matching row wins, so the empty owner has to stay last: placed earlier it would hide
// the rows after it. The lengths leave out the NUL, so a name that merely begins with "SPU/"
// matches.
constexpr core_owner_row CORE_OWNERS[] = {
    {"ZUL", 3, elf_read_zul_note},
    {"SPU/", 4, elf_read_spu_core_note},
    {"QNX", 3, elf_read_qnx_core_note},
    {"OpenBSD", 7, elf_read_openbsd_core_note},
    {"NetBSD-CORE", 11, elf_read_netbsd_core_note},
    {"FreeBSD", 7, elf_read_freebsd_core_note},
    {"", 0, elf_read_core_note},
};

bool read_core_note_by_owner(kov_file* file, elf_note* note) {
  for (const core_owner_row& row : CORE_OWNERS)
    if (note->name_size >= row.length && std::memcmp(note->name_bytes, row.owner, row.length) == 0)
      return row.reader(file, note);
  return true;
}

}  // namespace

bool elf_walk_notes(kov_file* file, const uint8_t* buffer, uint64_t size, uint64_t file_position, uint64_t alignment) {
  // Alignments 0 to 4 all mean 4, and 8 is kept; any other value, such as 16, is refused.
  if (alignment > 4 && alignment != 8) return false;
  if (alignment < 4) alignment = 4;
  if (size == 0) return true;
  if (size < 12) return false;
  const kov_target_vector* t = file->target;
  uint64_t at = 0;  // 64-bit offsets into the buffer throughout
  // At the top of each round at least 12 bytes, one note header, remain at this offset. The checks
  // before the loop and at its end ensure this, so remaining - 12 cannot wrap.
  for (;;) {
    const uint8_t* p = buffer + at;
    uint64_t remaining = size - at;
    elf_note note{};
    note.type = static_cast<uint32_t>(t->load_header_u32(p + 8));
    note.name_size = static_cast<uint32_t>(t->load_header_u32(p));
    if (remaining - 12 < note.name_size) return false;
    note.desc_size = static_cast<uint32_t>(t->load_header_u32(p + 4));
    // The offset counts from the start of the note: a 5-byte name ends at 17, so the descriptor
    // starts at 20 with alignment 4 and at 24 with alignment 8.
    uint64_t desc_offset = align_up(12 + uint64_t{note.name_size}, alignment);
    // The start is tested before the subtraction, which would otherwise wrap for a descriptor that
    // starts past the end.
    if (note.desc_size != 0 && (desc_offset >= remaining || remaining - desc_offset < note.desc_size)) return false;
    note.name_bytes = p + 12;
    // A note with an empty descriptor may end before its aligned descriptor start; it is never read then.
    note.desc_bytes = desc_offset <= remaining ? p + desc_offset : p + remaining;
    note.desc_position = file_position + at + desc_offset;
    switch (file->format) {
      case KOV_FORMAT_OBJECT:
        if (!read_object_note(file, &note)) return false;
        break;
      case KOV_FORMAT_CORE:
        if (!read_core_note_by_owner(file, &note)) return false;
        break;
      default:
        return true;
    }
    // With a descriptor at 16 of 20 bytes and alignment 8, the step is 40. The last note may lack
    // its trailing padding: a step that reaches or passes the end finishes the walk successfully.
    uint64_t step = align_up(desc_offset + note.desc_size, alignment);
    if (step >= remaining) return true;
    at += step;
    if (size - at < 12) return false;
  }
}

// An empty build id fails the walk, while unknown types are accepted and skipped. A second build
// id note replaces the record of the first.
bool elf_read_zul_note(kov_file* file, elf_note* note) {
  switch (note->type) {
    case elf::NT_ZUL_BUILD_ID: {
      if (note->desc_size == 0) return false;
      auto* id = static_cast<kov_build_id_record*>(kov_pool_alloc(file, sizeof(kov_build_id_record) + note->desc_size));
      if (id == nullptr) return false;
      id->size = note->desc_size;
      std::memcpy(id->data, note->desc_bytes, note->desc_size);
      file->build_id = id;
      return true;
    }
    case elf::NT_ZUL_PROPERTY_TYPE_0:
      return elf_read_property_note(file, note);
    default:
      return true;
  }
}

bool elf_load_notes_at(kov_file* file, uint64_t file_position, uint64_t size, uint64_t alignment) {
  // Refusing UINT64_MAX here also keeps size + 1 below from wrapping to 0.
  if (size == 0 || size == UINT64_MAX) return true;
  if (file_position > static_cast<uint64_t>(INT64_MAX) ||
      kov_io_seek(file, static_cast<int64_t>(file_position), SEEK_SET) != 0)
    return false;
  // The range is checked before the allocation, so a bad size in a header is reported as
  // truncation and no buffer of that size is requested.
  if (!elf_range_within_file(file_position, size, kov_io_file_size(file))) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return false;
  }
  struct deleter {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, deleter> buffer(static_cast<uint8_t*>(kov_heap_alloc(size + 1)));
  if (buffer == nullptr) return false;
  if (kov_io_read(buffer.get(), size, file) != static_cast<int64_t>(size)) return false;
  // The extra zero byte ends a string that runs up to the last byte of the notes.
  buffer.get()[size] = 0;
  return elf_walk_notes(file, buffer.get(), size, file_position, alignment);
}

bool elf_sections_from_segment(kov_file* file, const elf_segment_header* ph, unsigned index) {
  const elf_backend_hooks* hooks = elf_hooks(file);
  const char* word;
  switch (ph->p_type) {
    case elf::PT_NULL: word = "null"; break;
    case elf::PT_LOAD: {
      if (!hooks->section_from_segment(file, ph, index, "load")) return false;
      // Load segments of a core file are tried one after another until one of them yields a build
      // id; a failed try does not fail the segment.
      if (file->format == KOV_FORMAT_CORE && file->build_id == nullptr && hooks->core_build_id != nullptr)
        hooks->core_build_id(file, ph->p_offset);
      return true;
    }
    case elf::PT_DYNAMIC: word = "dynamic"; break;
    case elf::PT_INTERP: word = "interp"; break;
    case elf::PT_NOTE:
      if (!hooks->section_from_segment(file, ph, index, "note")) return false;
      return elf_load_notes_at(file, ph->p_offset, ph->p_filesz, ph->p_align);
    case elf::PT_SHLIB: word = "shlib"; break;
    case elf::PT_PHDR: word = "phdr"; break;
    case elf::PT_ZUL_EH_FRAME: word = "eh_frame_hdr"; break;
    case elf::PT_ZUL_STACK: word = "stack"; break;
    case elf::PT_ZUL_RELRO: word = "relro"; break;
    default: return hooks->section_from_segment(file, ph, index, "proc");
  }
  return hooks->section_from_segment(file, ph, index, word);
}
