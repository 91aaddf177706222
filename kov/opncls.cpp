// Creating, opening and closing kov_file records, their in-memory forms, and the library's heap and pool helpers.
#include "kov/kov.h"
#include "kov/kov-internal.h"

#include "support/objpool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates, opens, converts and closes kov_file records, and supplies the heap and pool allocation
// they rest on. Each opener starts from kov_file_new, which gives the record its id, pool and
// section table, then attaches target, name and stream; a step that fails undoes the earlier ones
// and returns null. For a written file kov_close_file runs the target's finish routine, then hands
// over to kov_close_without_writing, which releases the target's data, closes the stream and
// deletes the record. The name normally lives in the pool, so code that drops the pool must first
// rescue it.
uint32_t next_file_id = 0;
uint32_t reserved_id_count = 0;
uint32_t reserved_id_next = 0;

// A size that wrapped below zero, such as 8 - 16 in unsigned arithmetic, has this bit set and is
// refused before it reaches the allocator.
constexpr uint64_t TOP_BIT = uint64_t{1} << 63;

// Reserved ids go first and count down: with a count of 2 and a next of 10 the calls give 9, then
// 8, then go on with next_file_id.
uint32_t take_file_id() {
  if (reserved_id_count > 0) {
    --reserved_id_count;
    return --reserved_id_next;
  }
  return next_file_id++;
}

// Only the first letter and a '+' anywhere count: "rb" reads, "r+b" does both, "wb" writes. An
// unknown first letter is taken as writing.
kov_open_direction direction_of_mode(const char* mode) {
  switch (mode[0]) {
    case 'r':
      return std::strchr(mode, '+') != nullptr ? KOV_DIR_BOTH : KOV_DIR_READ;
    case 'w':
    case 'a':
      return std::strchr(mode, '+') != nullptr ? KOV_DIR_BOTH : KOV_DIR_WRITE;
    default:
      return KOV_DIR_WRITE;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Memory helpers

void* kov_heap_alloc(uint64_t size) {
  if ((size & TOP_BIT) != 0) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return nullptr;
  }
  // malloc(0) may return null, so a zero size asks for one byte; null then means failure and
  // nothing else.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) kov_set_error(KOV_ERR_NO_MEMORY);
  return block;
}

void* kov_heap_zalloc(uint64_t size) {
  if ((size & TOP_BIT) != 0) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return nullptr;
  }
  void* block = std::calloc(1, size == 0 ? 1 : size);
  if (block == nullptr) kov_set_error(KOV_ERR_NO_MEMORY);
  return block;
}

// On failure the old block is still valid and still the caller's, unlike in
// kov_heap_realloc_or_free.
void* kov_heap_realloc(void* block, uint64_t size) {
  if ((size & TOP_BIT) != 0) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return nullptr;
  }
  if (block == nullptr) return kov_heap_alloc(size);
  void* grown = std::realloc(block, size == 0 ? 1 : size);
  if (grown == nullptr) kov_set_error(KOV_ERR_NO_MEMORY);
  return grown;
}

// Whenever this returns null the old block is gone. For a zero size that is the normal result and
// no error is set.
void* kov_heap_realloc_or_free(void* block, uint64_t size) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  // An oversized request becomes a null result here, so it shares the path below that frees the
  // old block.
  void* grown = (size & TOP_BIT) != 0 ? nullptr : (block == nullptr ? std::malloc(size) : std::realloc(block, size));
  if (grown == nullptr) {
    std::free(block);
    kov_set_error(KOV_ERR_NO_MEMORY);
  }
  return grown;
}

void* kov_pool_alloc(kov_file* file, uint64_t size) {
  // The size is narrowed to 32 bits below, and the limit leaves room for rounding up. The pool is
  // null after kov_free_cached_data.
  if (size >= (uint64_t{1} << 31) || file->pool == nullptr) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return nullptr;
  }
  // Blocks come in multiples of 8: 13 bytes take 16, and 0 bytes take 8.
  uint32_t rounded = size == 0 ? 8 : static_cast<uint32_t>((size + 7) & ~uint64_t{7});
  void* block = object_pool_alloc(file->pool, rounded);
  if (block == nullptr) kov_set_error(KOV_ERR_NO_MEMORY);
  return block;
}

void* kov_pool_zalloc(kov_file* file, uint64_t size) {
  void* block = kov_pool_alloc(file, size);
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}

void kov_pool_release_to(kov_file* file, void* block) { object_pool_free_after(file->pool, block); }

// The copy belongs to the file's pool. If it cannot be made, file->name keeps its former value.
const char* kov_store_filename(kov_file* file, const char* name) {
  size_t length = std::strlen(name);
  char* copy = static_cast<char*>(kov_pool_alloc(file, length + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, name, length + 1);
  file->name = copy;
  return copy;
}

// ---------------------------------------------------------------------------------------------------------------
// Allocation and deletion

kov_file* kov_file_new() {
  auto* file = static_cast<kov_file*>(kov_heap_zalloc(sizeof(kov_file)));
  if (file == nullptr) return nullptr;
  file->id = take_file_id();
  file->pool = object_pool_create();
  if (file->pool == nullptr) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    std::free(file);
    return nullptr;
  }
  file->arch = &kov_unknown_arch;
  // The undoing is spelled out here because kov_file_delete would release a section table that was
  // never set up.
  if (!kov_section_table_init(file, 13)) {
    object_pool_free(file->pool);
    std::free(file);
    return nullptr;
  }
  return file;
}

kov_file* kov_archive_member_new(kov_file* archive) {
  kov_file* member = kov_file_new();
  if (member == nullptr) return nullptr;
  member->target = archive->target;
  member->io = archive->io;
  if (archive->io == &kov_callback_stream_io_ops) member->stream = archive->stream;
  member->archive = archive;
  member->direction = KOV_DIR_READ;
  member->target_defaulted = archive->target_defaulted;
  member->no_export = archive->no_export;
  member->plugin_output = archive->plugin_output;
  return member;
}

// A null pool tells that kov_free_cached_data has run: the name is then a heap block to be freed
// by itself, otherwise it goes with the pool.
void kov_file_delete(kov_file* file) {
  kov_cache_forget_kept_bytes(file);
  if (file->pool != nullptr) {
    kov_hash_table_release(&file->sections_table);
    object_pool_free(file->pool);
  } else {
    std::free(const_cast<char*>(file->name));
  }
  std::free(file->member_data);
  std::free(file);
}

// ---------------------------------------------------------------------------------------------------------------
// Opening

namespace {

// A fresh file record with its target vector and a copy of its name, or null (error set) when either fails.
kov_file* new_named_file(const char* name, const char* target) {
  kov_file* file = kov_file_new();
  if (file == nullptr) return nullptr;
  if (kov_resolve_target(target, file) == nullptr || kov_store_filename(file, name) == nullptr) {
    kov_file_delete(file);
    return nullptr;
  }
  return file;
}

}  // namespace

// Takes over the descriptor, where -1 means open by name: every failing path closes it, directly
// or through the stream made from it.
kov_file* kov_open_with_mode(const char* name, const char* target, const char* mode, int descriptor) {
  kov_file* file = kov_file_new();
  if (file == nullptr) {
    if (descriptor != -1) close(descriptor);
    return nullptr;
  }
  if (kov_resolve_target(target, file) == nullptr) {
    if (descriptor != -1) close(descriptor);
    kov_file_delete(file);
    return nullptr;
  }
  std::FILE* stream = descriptor == -1 ? kov_open_host_file(name, mode) : fdopen(descriptor, mode);
  if (stream == nullptr) {
    // close and the deletion may change errno, so the value left by the failed open is kept and
    // put back for whoever sees the system-call error.
    int saved = errno;
    if (descriptor != -1) close(descriptor);
    kov_file_delete(file);
    errno = saved;
    kov_set_error(KOV_ERR_SYSTEM_CALL);
    return nullptr;
  }
  file->stream = stream;
  file->direction = direction_of_mode(mode);
  if (kov_store_filename(file, name) == nullptr || !kov_cache_insert(file)) {
    std::fclose(stream);
    // The stream was just closed, so the record lets go of it before it is deleted.
    file->stream = nullptr;
    file->io = nullptr;
    kov_file_delete(file);
    return nullptr;
  }
  file->opened_once = 1;
  if (descriptor == -1) {
    file->cacheable = 1;
    kov_record_host_identity(file, stream);
  }
  return file;
}

kov_file* kov_open_for_reading(const char* name, const char* target) {
  return kov_open_with_mode(name, target, "rb", -1);
}

kov_file* kov_open_descriptor_for_update(const char* name, const char* target, int descriptor) {
  return kov_open_with_mode(name, target, "r+b", descriptor);
}

kov_file* kov_open_descriptor_for_writing(const char* name, const char* target, int descriptor) {
  kov_file* file = kov_open_descriptor_for_update(name, target, descriptor);
  if (file == nullptr) return nullptr;
  if ((file->direction & KOV_DIR_WRITE) == 0) {
    kov_close_without_writing(file);
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return nullptr;
  }
  // Update mode gave both directions. kov_close_without_writing compares with KOV_DIR_WRITE
  // exactly before it sets execute permission, so the direction is narrowed here.
  file->direction = KOV_DIR_WRITE;
  return file;
}

kov_file* kov_open_stream_for_reading(const char* name, const char* target, std::FILE* stream) {
  kov_file* file = new_named_file(name, target);
  if (file == nullptr) return nullptr;
  file->stream = stream;
  file->direction = KOV_DIR_READ;
  if (!kov_cache_insert(file)) {
    // The stream came from the caller and stays the caller's on failure: it is detached, not
    // closed.
    file->stream = nullptr;
    kov_file_delete(file);
    return nullptr;
  }
  return file;
}

kov_file* kov_open_for_writing(const char* name, const char* target) {
  kov_file* file = new_named_file(name, target);
  if (file == nullptr) return nullptr;
  file->direction = KOV_DIR_WRITE;
  // The stream is opened from the record alone, so name and direction must already be in place.
  if (kov_cache_open_stream(file) == nullptr) {
    kov_set_error(KOV_ERR_SYSTEM_CALL);
    kov_file_delete(file);
    return nullptr;
  }
  return file;
}

kov_file* kov_open_with_callbacks(const char* name, const char* target, kov_callback_open_fn open_fn, void* open_argument,
                                  kov_callback_read_fn read_fn, kov_callback_close_fn close_fn,
                                  kov_callback_stat_fn stat_fn) {
  kov_file* file = new_named_file(name, target);
  if (file == nullptr) return nullptr;
  file->direction = KOV_DIR_READ;
  void* handle = open_fn(file, open_argument);
  if (handle == nullptr) {
    kov_file_delete(file);
    return nullptr;
  }
  auto* stream = static_cast<kov_callback_stream*>(kov_pool_alloc(file, sizeof(kov_callback_stream)));
  if (stream == nullptr) {
    if (close_fn != nullptr) close_fn(file, handle);
    kov_file_delete(file);
    // Set last, so that neither the close callback nor the deletion can overwrite it.
    kov_set_error(KOV_ERR_NO_MEMORY);
    return nullptr;
  }
  *stream = {handle, read_fn, close_fn, stat_fn, 0};
  file->io = &kov_callback_stream_io_ops;
  file->stream = stream;
  return file;
}

kov_file* kov_create_empty_file(const char* name, kov_file* template_file) {
  kov_file* file = kov_file_new();
  if (file == nullptr) return nullptr;
  if (kov_store_filename(file, name) == nullptr) {
    kov_file_delete(file);
    return nullptr;
  }
  if (template_file != nullptr) file->target = template_file->target;
  // This is the direction kov_make_in_memory_writable demands, so the new record can become
  // in-memory output.
  file->direction = KOV_DIR_NONE;
  kov_assign_format(file, KOV_FORMAT_OBJECT);
  return file;
}

// ---------------------------------------------------------------------------------------------------------------
// In-memory conversions

bool kov_make_in_memory_writable(kov_file* file) {
  if (file->direction != KOV_DIR_NONE) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  auto* buffer = static_cast<kov_memory_buffer*>(kov_heap_zalloc(sizeof(kov_memory_buffer)));
  if (buffer == nullptr) return false;
  file->stream = buffer;
  file->flags |= KOV_FILE_IN_MEMORY;
  file->io = &kov_memory_io_ops;
  file->origin = 0;
  file->direction = KOV_DIR_WRITE;
  file->position = 0;
  return true;
}

namespace {

bool (*finish_slot(const kov_file* file))(kov_file*) {
  switch (file->format) {
    case KOV_FORMAT_OBJECT: return file->target->finish_object;
    case KOV_FORMAT_ARCHIVE: return file->target->finish_archive;
    case KOV_FORMAT_CORE: return file->target->finish_core;
    default: return file->target->finish_unknown;
  }
}

}  // namespace

bool kov_reopen_in_memory_for_reading(kov_file* file) {
  if (file->direction != KOV_DIR_WRITE || (file->flags & KOV_FILE_IN_MEMORY) == 0) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  if (file->target == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  // Finishing must come before the release: it still needs the target's data, which
  // close_and_release gives up.
  if (!finish_slot(file)(file)) return false;
  if (!file->target->close_and_release(file)) return false;
  file->arch = &kov_unknown_arch;
  file->position = 0;
  file->format = KOV_FORMAT_UNKNOWN;
  file->archive = nullptr;
  file->origin = 0;
  file->opened_once = 0;
  file->output_begun = 0;
  file->cacheable = 0;
  file->mtime_set = 0;
  file->target_defaulted = 1;
  file->direction = KOV_DIR_READ;
  kov_sections_reset(file);
  file->user_data = nullptr;
  file->format_data = nullptr;
  file->output_symbols = nullptr;
  file->symbol_count = 0;
  kov_recognize_format(file, KOV_FORMAT_OBJECT);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Closing

bool kov_close_file(kov_file* file) {
  if ((file->direction & KOV_DIR_WRITE) != 0 && file->target != nullptr) {
    // When finishing or the target's release fails, the record is neither closed nor deleted and
    // stays with the caller.
    if (!finish_slot(file)(file)) return false;
  }
  return kov_close_without_writing(file);
}

bool kov_close_without_writing(kov_file* file) {
  if (file->target != nullptr && !file->target->close_and_release(file)) return false;
  bool closed = true;
  // A member of an ordinary archive reads through its archive's stream and must not close it.
  bool borrows_stream = file->archive != nullptr && !file->archive->thin_archive && !kov_io_owns_memory(file);
  // A failing close is remembered for the result, but the record is deleted all the same.
  if (file->io != nullptr && !borrows_stream) closed = file->io->close(file) == 0;
  if (closed && file->direction == KOV_DIR_WRITE && (file->flags & (KOV_FILE_EXEC_P | KOV_FILE_DYNAMIC)) != 0) {
    struct stat st;
    if (stat(file->name, &st) == 0 && S_ISREG(st.st_mode)) {
      // The mask can only be read by setting it, hence the two calls. With mask 022 a mode of 0644
      // becomes 0755; with mask 077 it becomes 0744.
      mode_t mask = umask(0);
      umask(mask);
      chmod(file->name, (st.st_mode | (0111 & ~mask)) & 0777);
    }
  }
  kov_file_delete(file);
  return closed;
}

// Drops everything in the pool but keeps the record usable by name. The name lies in the pool, so
// it is copied to the heap before the pool goes. A second call finds no pool and returns at once.
bool kov_free_cached_data(kov_file* file) {
  if (file->pool == nullptr) return true;
  size_t length = std::strlen(file->name);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) {
    kov_set_error(KOV_ERR_NO_MEMORY);
    return false;
  }
  std::memcpy(copy, file->name, length + 1);
  file->name = copy;
  kov_hash_table_release(&file->sections_table);
  object_pool_free(file->pool);
  file->pool = nullptr;
  file->first_section = nullptr;
  file->last_section = nullptr;
  file->output_symbols = nullptr;
  file->format_data = nullptr;
  file->user_data = nullptr;
  return true;
}
