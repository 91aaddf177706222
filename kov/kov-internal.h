// Declarations shared by the library's own files only: stream records, the section entry constructor, detection state.
#pragma once

#include "kov/kov.h"

#include <cstdio>

// The stream of a file opened with kov_open_with_callbacks (on the file's pool).
struct kov_callback_stream {
  void* handle;
  kov_callback_read_fn read;
  kov_callback_close_fn close;
  kov_callback_stat_fn stat;
  int64_t position;
};

// The container whose stream holds a file's bytes (the outermost non-thin archive) and the file's offset in it.
struct kov_io_container {
  kov_file* file;
  uint64_t origin;
};
kov_io_container kov_io_find_container(kov_file* file);
// True for a file whose bytes are its own in-memory buffer, also when it was an archive member (an import member
// built into an object replaces its bytes so).
bool kov_io_owns_memory(const kov_file* file);

// Records the device, inode, size and modification time of a file's open host stream.
void kov_record_host_identity(kov_file* file, std::FILE* stream);
// Frees what the stream cache kept of a file's bytes; the next read reads them again.
void kov_cache_forget_kept_bytes(kov_file* file);
// True when the reopened stream is the file first opened under that name.
bool kov_host_identity_matches(const kov_file* file, std::FILE* stream);

kov_hash_entry* kov_section_entry_new(kov_hash_entry* entry, kov_hash_table* table, const char* key);

// Upper bound of memory a single read of untrusted sizes may allocate when the file size is unknown.
inline constexpr uint64_t KOV_MAX_UNSIZED_ALLOCATION = uint64_t{1} << 32;

// The fields of an archive member header behind its 16-byte name: offsets and widths.
namespace kov_ar_field {
inline constexpr unsigned MTIME_AT = 16, MTIME_WIDTH = 12;
inline constexpr unsigned OWNER_AT = 28, OWNER_WIDTH = 6;
inline constexpr unsigned GROUP_AT = 34, GROUP_WIDTH = 6;
inline constexpr unsigned PERM_AT = 40, PERM_WIDTH = 8;
inline constexpr unsigned LENGTH_AT = 48, LENGTH_WIDTH = 10;
inline constexpr unsigned TERMINATOR_AT = 58;
}  // namespace kov_ar_field
