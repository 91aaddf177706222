// Positioned I/O of kov_file records (archive members read through their container), callback and in-memory streams.
#include "kov/kov.h"
#include "kov/kov-internal.h"

#include "support/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

// Reads, writes and seeks on a record go through the table of stream operations of whichever file
// holds the bytes. Each public call resolves its file to that container and a summed origin, calls
// the container's operation, and keeps the container's position field in step; stream operations
// work in container coordinates, while callers see offsets relative to the member. Two tables at
// the end supply the operations for callback-backed and heap-buffer streams. A member that owns
// its own memory buffer, the case tested here, is its own container even when it sits inside an
// archive.
bool kov_io_owns_memory(const kov_file* file) {
  return (file->flags & KOV_FILE_IN_MEMORY) != 0 && file->io == &kov_memory_io_ops && file->stream != nullptr;
}

// Climbs the archive links and sums origins on the way: a member at origin 100 in an archive that
// itself starts at 40 gives 140. The climb stops below a thin archive, whose members are read
// through their own stream, and at a file that owns its memory.
kov_io_container kov_io_find_container(kov_file* file) {
  uint64_t origin = file->origin;
  kov_file* container = file;
  while (container->archive != nullptr && !container->archive->thin_archive && !kov_io_owns_memory(container)) {
    container = container->archive;
    origin += container->origin;
  }
  return {container, origin};
}

namespace {

// The member's data size from its archive header record, or null when the file is not an archive member.
const kov_ar_member_info* member_info(const kov_file* file) {
  return static_cast<const kov_ar_member_info*>(file->member_data);
}

}  // namespace

int64_t kov_io_read(void* buffer, uint64_t count, kov_file* file) {
  kov_io_container c = kov_io_find_container(file);
  if (const kov_ar_member_info* info = member_info(file); info != nullptr && !kov_io_owns_memory(file)) {
    // The limits are in container coordinates. With origin 68 and size 100 the end is 168, so a
    // read of 50 at position 150 is cut to 18. Starting at or past the end is an error, not an
    // empty read, and the end < origin test catches a sum that wrapped.
    uint64_t position = c.file->position;
    uint64_t end = c.origin + info->parsed_size;
    if (position < c.origin || position >= end || end < c.origin) {
      kov_set_error(KOV_ERR_INVALID_OPERATION);
      return -1;
    }
    if (count > end - position) count = end - position;
  }
  if (c.file->io == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return -1;
  }
  // The stream operation takes a signed count, so a larger request must be capped or it would turn
  // negative.
  if (count > static_cast<uint64_t>(INT64_MAX)) count = INT64_MAX;
  int64_t n = c.file->io->read(c.file, buffer, static_cast<int64_t>(count));
  // The shared position is advanced here and not in the stream's read, so memory_read must leave
  // it alone.
  if (n != -1) c.file->position += static_cast<uint64_t>(n);
  return n;
}

int64_t kov_io_write(const void* buffer, uint64_t count, kov_file* file) {
  kov_io_container c = kov_io_find_container(file);
  if (c.file->io == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return -1;
  }
  int64_t n = c.file->io->write(c.file, buffer, static_cast<int64_t>(count));
  if (n != -1) c.file->position += static_cast<uint64_t>(n);
  // A short write counts as a failure too: the error is set, yet the number of bytes actually
  // written is still returned, so callers compare it with their count.
  if (n != static_cast<int64_t>(count)) {
    errno = ENOSPC;
    kov_set_error(KOV_ERR_SYSTEM_CALL);
  }
  return n;
}

// Asks the stream for its real position and refreshes the cached one from it, then subtracts the
// origin to give a member-relative offset.
int64_t kov_io_tell(kov_file* file) {
  kov_io_container c = kov_io_find_container(file);
  if (c.file->io == nullptr) return 0;
  int64_t position = c.file->io->tell(c.file);
  c.file->position = static_cast<uint64_t>(position);
  return position - static_cast<int64_t>(c.origin);
}

// Absolute offsets are moved by the origin before they reach the stream; relative ones need no
// shift, since both ends lie in the same container. The cached position changes here only after
// the stream reports success.
int kov_io_seek(kov_file* file, int64_t offset, int whence) {
  kov_io_container c = kov_io_find_container(file);
  if (c.file->io == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return -1;
  }
  int result;
  uint64_t target;
  if (whence == SEEK_CUR) {
    if (offset == 0) return 0;
    result = c.file->io->seek(c.file, offset, SEEK_CUR);
    target = c.file->position + static_cast<uint64_t>(offset);
  } else {
    if (whence != SEEK_SET) kov_assertion_failed(__FILE__, __LINE__);
    target = static_cast<uint64_t>(offset) + c.origin;
    // Already there, so the stream call is skipped. This relies on the cached position matching
    // the stream.
    if (whence == SEEK_SET && target == c.file->position) return 0;
    result = c.file->io->seek(c.file, static_cast<int64_t>(target), SEEK_SET);
  }
  if (result != 0) {
    // EINVAL means the target lies outside the data, which is how memory_seek reports it, so it
    // becomes a truncation error.
    kov_set_error(errno == EINVAL ? KOV_ERR_TRUNCATED : KOV_ERR_SYSTEM_CALL);
    return result;
  }
  c.file->position = target;
  return 0;
}

int kov_io_flush(kov_file* file) {
  kov_io_container c = kov_io_find_container(file);
  if (c.file->io == nullptr) return 0;
  return c.file->io->flush(c.file);
}

int kov_io_stat(kov_file* file, struct stat* st) {
  kov_io_container c = kov_io_find_container(file);
  if (c.file->io == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return -1;
  }
  int result = c.file->io->stat(c.file, st);
  if (result < 0) kov_set_error(KOV_ERR_SYSTEM_CALL);
  return result;
}

// A time already marked as set wins over the stream's; a failed stat yields 0.
int64_t kov_io_mtime(kov_file* file) {
  if (file->mtime_set) return file->mtime;
  struct stat st;
  if (kov_io_stat(file, &st) != 0) return 0;
  file->mtime = static_cast<int32_t>(st.st_mtime);
  return file->mtime;
}

// A stored size of 1 marks a stat that failed or gave nothing, so later read-only calls return 0
// without asking again. A file open for writing can still grow, so its size is queried on every
// call.
uint64_t kov_io_size(kov_file* file) {
  bool writing = (file->direction & KOV_DIR_WRITE) != 0;
  if (!writing) {
    if (file->size > 1) return file->size;
    if (file->size == 1) return 0;
  }
  struct stat st;
  if (kov_io_stat(file, &st) != 0 || st.st_size <= 0) {
    file->size = 1;
    return 0;
  }
  file->size = static_cast<uint64_t>(st.st_size);
  return file->size;
}

uint64_t kov_io_file_size(kov_file* file) {
  const kov_ar_member_info* info = member_info(file);
  if (file->archive != nullptr && !file->archive->thin_archive && info != nullptr) {
    uint64_t size = info->parsed_size;
    // A header ending in these two bytes returns the recorded size without comparing it to the
    // archive.
    if (info->header != nullptr && info->header[58] == 'Z' && info->header[59] == '\n') return size;
    uint64_t archive_size = kov_io_size(file->archive);
    // The recorded size is capped by the archive's: a member claiming 500 bytes in a 300-byte
    // archive gives 300. An archive size of 0 means unknown and imposes no cap.
    return archive_size != 0 && archive_size < size ? archive_size : size;
  }
  return kov_io_size(file);
}

// The offset is member-relative and is shifted by the origin before mapping. Failure is the
// pointer value -1, not null, and both stream tables below always return it.
void* kov_io_map(kov_file* file, void* address, uint64_t length, int protection, int flags, int64_t offset,
                 void** mapped_address, uint64_t* mapped_length) {
  kov_io_container c = kov_io_find_container(file);
  if (c.file->io == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return reinterpret_cast<void*>(-1);
  }
  return c.file->io->map(c.file, address, length, protection, flags, offset + static_cast<int64_t>(c.origin),
                         mapped_address, mapped_length);
}

bool kov_write_be32_to_file(kov_file* file, uint32_t value) {
  uint8_t bytes[4];
  kov_store_be32(value, bytes);
  return kov_io_write(bytes, 4, file) == 4;
}

// Object files named relative to the working directory are opened by their absolute name, so that a stream the
// cache closed can be reopened even after the process changed directory.
std::FILE* kov_open_host_file(const char* path, const char* mode) {
  std::string full;
  bool relative = path[0] != '/';
  // The match is on a substring anywhere in the path, so "a.out" qualifies too: from /w it is
  // opened as /w/a.out. If the working directory is unknown, the relative path is used as given.
  if (relative && std::strstr(path, ".o") != nullptr) {
    if (const char* cwd = current_directory_cached(); cwd != nullptr) {
      full = cwd;
      if (full.empty() || full.back() != '/') full += '/';
      full += path;
      // The path now points into the string, which is declared outside this block so that it lives
      // until fopen.
      path = full.c_str();
    }
  }
  std::string host_mode = mode;
  host_mode += 'e';  // close-on-exec: a program the simulator starts inherits no object-file streams
  return std::fopen(path, host_mode.c_str());
}

// ---------------------------------------------------------------------------------------------------------------
// Callback streams

namespace {

kov_callback_stream* callback_of(kov_file* file) { return static_cast<kov_callback_stream*>(file->stream); }

// The callback is handed an explicit position, so the stream keeps its own offset and advances it
// only when the result is not negative.
int64_t callback_read(kov_file* file, void* buffer, int64_t count) {
  kov_callback_stream* s = callback_of(file);
  int64_t n = s->read(file, s->handle, buffer, count, s->position);
  if (n >= 0) s->position += n;
  return n;
}

int64_t callback_write(kov_file*, const void*, int64_t) { return -1; }
int64_t callback_tell(kov_file* file) { return callback_of(file)->position; }

int callback_seek(kov_file* file, int64_t offset, int whence) {
  kov_callback_stream* s = callback_of(file);
  if (whence == SEEK_SET) s->position = offset;
  else if (whence == SEEK_CUR) s->position += offset;
  else return -1;
  return 0;
}

// Clearing the stream pointer makes a second close harmless, because the null test then skips the
// callback. The stream record itself is not freed here.
int callback_close(kov_file* file) {
  kov_callback_stream* s = callback_of(file);
  int result = 0;
  if (s != nullptr && s->close != nullptr) result = s->close(file, s->handle);
  file->stream = nullptr;
  return result;
}

int callback_flush(kov_file*) { return 0; }

int callback_stat(kov_file* file, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  kov_callback_stream* s = callback_of(file);
  // Without a stat callback the call succeeds with a zeroed record, which kov_io_size treats as no
  // known size.
  return s->stat != nullptr ? s->stat(file, s->handle, st) : 0;
}

void* no_map(kov_file*, void*, uint64_t, int, int, int64_t, void**, uint64_t*) { return reinterpret_cast<void*>(-1); }

// ---------------------------------------------------------------------------------------------------------------
// In-memory files

kov_memory_buffer* memory_of(kov_file* file) { return static_cast<kov_memory_buffer*>(file->stream); }

// Rounds up to a multiple of 128: 1 gives 128, 128 stays, 129 gives 256. Capacity is never stored
// but recomputed from the size, so a buffer must always be allocated at its rounded size.
constexpr uint64_t round_capacity(uint64_t size) { return (size + 127) & ~uint64_t{127}; }

// Grows the buffer to hold new_size bytes; the bytes from zero_from up to the new capacity are cleared.
bool memory_grow(kov_memory_buffer* m, uint64_t new_size, uint64_t zero_from) {
  uint64_t old_capacity = round_capacity(m->size);
  uint64_t new_capacity = round_capacity(new_size);
  // Rounding a size near the top of the range wraps to a small number, which this detects.
  if (new_capacity < new_size) return false;
  if (new_capacity > old_capacity || m->buffer == nullptr) {
    auto* grown = static_cast<uint8_t*>(kov_heap_realloc_or_free(m->buffer, new_capacity));
    m->buffer = grown;
    if (grown == nullptr) {
      // The size must drop to 0 along with the lost buffer, or later reads would copy from null.
      m->size = 0;
      return false;
    }
    if (zero_from < new_capacity) std::memset(grown + zero_from, 0, new_capacity - zero_from);
  }
  m->size = new_size;
  return true;
}

int64_t memory_read(kov_file* file, void* buffer, int64_t count) {
  kov_memory_buffer* m = memory_of(file);
  uint64_t position = file->position;
  uint64_t n = static_cast<uint64_t>(count);
  if (position > m->size || n > m->size - position) {
    kov_set_error(KOV_ERR_TRUNCATED);
    // The error is set, but what remains is still delivered: 5 bytes asked at position 8 of 10
    // returns 2.
    n = position > m->size ? 0 : m->size - position;
  }
  if (n != 0) std::memcpy(buffer, m->buffer + position, n);
  return static_cast<int64_t>(n);
}

int64_t memory_write(kov_file* file, const void* buffer, int64_t count) {
  kov_memory_buffer* m = memory_of(file);
  uint64_t position = file->position;
  uint64_t n = static_cast<uint64_t>(count);
  if (position + n < position) return 0;
  if (position + n > m->size) {
    uint64_t old_size = m->size;
    // Clearing from the old size fills any gap before the write: with size 100, 50 bytes at 120
    // grow the capacity from 128 to 256 and leave 100 to 119 as zeros. Failure returns 0, which
    // kov_io_write reports as a short write.
    if (!memory_grow(m, position + n, old_size)) return 0;
  }
  if (n != 0) std::memcpy(m->buffer + position, buffer, n);
  return count;
}

int64_t memory_tell(kov_file* file) { return static_cast<int64_t>(file->position); }

// On success the position is left untouched, since kov_io_seek stores it afterwards. A target past
// the end extends a writable file, but for a read-only one parks the position at the end and
// fails.
int memory_seek(kov_file* file, int64_t offset, int whence) {
  kov_memory_buffer* m = memory_of(file);
  int64_t target = whence == SEEK_SET ? offset : static_cast<int64_t>(file->position) + offset;
  if (target < 0) {
    file->position = 0;
    errno = EINVAL;
    return -1;
  }
  if (static_cast<uint64_t>(target) > m->size) {
    if ((file->direction & KOV_DIR_WRITE) != 0) {
      if (!memory_grow(m, static_cast<uint64_t>(target), round_capacity(m->size))) {
        errno = EINVAL;
        return -1;
      }
      return 0;
    }
    file->position = m->size;
    errno = EINVAL;
    kov_set_error(KOV_ERR_TRUNCATED);
    return -1;
  }
  return 0;
}

// Both the bytes and their descriptor are released with free, so both must come from the malloc
// family.
int memory_close(kov_file* file) {
  kov_memory_buffer* m = memory_of(file);
  if (m != nullptr) {
    std::free(m->buffer);
    std::free(m);
  }
  file->stream = nullptr;
  return 0;
}

int memory_flush(kov_file*) { return 0; }

int memory_stat(kov_file* file, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  st->st_size = static_cast<off_t>(memory_of(file)->size);
  return 0;
}

}  // namespace

// The initialisers are positional, so their order must match the fields of kov_io_ops.
const kov_io_ops kov_callback_stream_io_ops = {callback_read,  callback_write, callback_tell, callback_seek,
                                               callback_close, callback_flush, callback_stat, no_map};

// The address of this table identifies in-memory streams in kov_io_owns_memory, so a file using a
// copy of it would not be recognised.
const kov_io_ops kov_memory_io_ops = {memory_read,  memory_write, memory_tell, memory_seek,
                                      memory_close, memory_flush, memory_stat, no_map};
