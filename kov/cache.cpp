// The open-file cache: at most ten host streams stay open, the least recently used is closed and reopened by name on
// demand; what was read of a file opened by name for reading is kept, so that it is neither read nor reopened again.
#include "kov/kov.h"
#include "kov/kov-internal.h"

#include "support/alloc.h"
#include "support/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned CACHE_LIMIT = 10;
constexpr uint64_t READ_PIECE = 0x800000;

// Flags of kov_cache_lookup_worker.
constexpr int CACHE_NO_OPEN = 1;
constexpr int CACHE_NO_SEEK = 2;
constexpr int CACHE_NO_SEEK_ERROR = 4;

struct file_cache {
  kov_file* head = nullptr;
  unsigned open_count = 0;
  unsigned limit = 0;
};
file_cache cache;

std::FILE* stream_of(kov_file* file) { return static_cast<std::FILE*>(file->stream); }

void link_before_head(kov_file* file) {
  if (cache.head == nullptr) {
    file->lru_next = file;
    file->lru_prev = file;
  } else {
    file->lru_next = cache.head;
    file->lru_prev = cache.head->lru_prev;
    file->lru_prev->lru_next = file;
    cache.head->lru_prev = file;
  }
  cache.head = file;
}

void unlink_from_ring(kov_file* file) {
  if (file->lru_next == file) {
    cache.head = nullptr;
  } else {
    file->lru_prev->lru_next = file->lru_next;
    file->lru_next->lru_prev = file->lru_prev;
    if (cache.head == file) cache.head = file->lru_next;
  }
  file->lru_next = nullptr;
  file->lru_prev = nullptr;
}

bool make_room() {
  if (cache.limit == 0) cache.limit = CACHE_LIMIT;
  if (cache.open_count >= cache.limit) return kov_cache_close_oldest();
  return true;
}

// The stream of a cached file, moved to the front of the ring; the head needs no lookup.
std::FILE* cached_stream(kov_file* file, int flags) {
  if (file == cache.head && file->stream != nullptr) return stream_of(file);
  return kov_cache_lookup_worker(file, flags);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Kept bytes
//
// A link comes back to each input again and again (its symbols when it is added, its relocations when they are
// scanned, collected and applied, its contents when it is written), and visits more inputs in between than the
// cache keeps streams for. So the bytes of a file opened by name for reading are kept as they are read, in
// blocks of KEPT_BLOCK bytes each mapped from the host file (read-only, its pages brought in at once) the first
// time a read touches it: every later read of them is a copy, and the file is reopened only for a block not
// mapped yet. A mapping shares the host's cached pages of the file, so that keeping an input costs neither a copy
// of it nor memory of the link's own; a block the host cannot map is read into memory of the link instead. The
// positioned operations keep the file's position as always; the host stream's own position does not matter for
// such a file. A file larger than KEPT_LIMIT (or not a regular file) is read from its stream as it comes.

struct kov_kept_bytes {
  uint64_t size;  // the file's size when it was first read
  uint64_t block_count;
  uint8_t** blocks;  // null where nothing was read yet
  bool* read_in;     // a block read into the link's memory rather than mapped
};

namespace {

constexpr uint64_t KEPT_BLOCK = uint64_t{1} << 20;
constexpr uint64_t KEPT_LIMIT = uint64_t{1} << 32;

bool keeps_bytes(const kov_file* file) {
  return file->cacheable && (file->direction & KOV_DIR_WRITE) == 0 && (file->flags & KOV_FILE_IN_MEMORY) == 0 &&
         !file->not_kept;
}

// The kept bytes of a file, made at its first read; null for a file read from its stream.
kov_kept_bytes* kept_bytes_of(kov_file* file) {
  if (file->kept_bytes != nullptr || !keeps_bytes(file)) return file->kept_bytes;
  std::FILE* stream = cached_stream(file, 0);
  struct stat st;
  if (stream == nullptr || fstat(fileno(stream), &st) != 0) return nullptr;
  if (!S_ISREG(st.st_mode) || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > KEPT_LIMIT) {
    file->not_kept = true;
    return nullptr;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const uint64_t blocks = (size + KEPT_BLOCK - 1) / KEPT_BLOCK;
  auto* kept = static_cast<kov_kept_bytes*>(std::calloc(1, sizeof(kov_kept_bytes)));
  auto** table = static_cast<uint8_t**>(std::calloc(blocks == 0 ? 1 : blocks, sizeof(uint8_t*)));
  auto* read_in = static_cast<bool*>(std::calloc(blocks == 0 ? 1 : blocks, sizeof(bool)));
  if (kept == nullptr || table == nullptr || read_in == nullptr) {
    // Without room for the table the file is read from its stream.
    std::free(kept);
    std::free(table);
    std::free(read_in);
    return nullptr;
  }
  *kept = {size, blocks, table, read_in};
  file->kept_bytes = kept;
  return kept;
}

uint64_t block_length(const kov_kept_bytes* kept, uint64_t block) {
  const uint64_t start = block * KEPT_BLOCK;
  return kept->size - start < KEPT_BLOCK ? kept->size - start : KEPT_BLOCK;
}

// A block mapped from the host file, or null when the host does not map it (the block is read instead).
uint8_t* map_block(int fd, uint64_t start, uint64_t length) {
  void* at = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, static_cast<off_t>(start));
  return at != MAP_FAILED ? static_cast<uint8_t*>(at) : nullptr;
}

// A block read into memory of the link; null with the error set when it cannot be read whole.
uint8_t* read_block(int fd, uint64_t start, uint64_t length) {
  auto* bytes = static_cast<uint8_t*>(kov_heap_alloc(length));
  if (bytes == nullptr) return nullptr;
  for (uint64_t done = 0; done < length;) {
    ssize_t n = pread(fd, bytes + done, length - done, static_cast<off_t>(start + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      kov_set_error(n < 0 ? KOV_ERR_SYSTEM_CALL : KOV_ERR_TRUNCATED);
      std::free(bytes);
      return nullptr;
    }
    done += static_cast<uint64_t>(n);
  }
  return bytes;
}

// One block kept whole from the host file (without moving its stream); false with the error set when the file
// no longer has those bytes or cannot be read.
bool load_block(kov_file* file, kov_kept_bytes* kept, uint64_t block) {
  if (kept->blocks[block] != nullptr) return true;
  std::FILE* stream = cached_stream(file, CACHE_NO_SEEK);
  if (stream == nullptr) return false;
  const int fd = fileno(stream);
  const uint64_t start = block * KEPT_BLOCK;
  const uint64_t length = block_length(kept, block);
  // A file that shrank since it was first read has lost the bytes the link was told it has (and a mapping of
  // them could not be read).
  struct stat st;
  if (fstat(fd, &st) != 0) {
    kov_set_error(KOV_ERR_SYSTEM_CALL);
    return false;
  }
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) < start + length) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return false;
  }
  uint8_t* bytes = map_block(fd, start, length);
  kept->read_in[block] = bytes == nullptr;
  if (bytes == nullptr) bytes = read_block(fd, start, length);
  if (bytes == nullptr) return false;
  kept->blocks[block] = bytes;
  return true;
}

// A read at the file's position, from its kept blocks: short at the end of the file, as a stream's would be.
int64_t kept_read(kov_file* file, kov_kept_bytes* kept, void* buffer, uint64_t count) {
  if (count == 0) return 0;
  const uint64_t at = file->position;
  if (at >= kept->size) {
    kov_set_error(KOV_ERR_TRUNCATED);
    return 0;
  }
  const uint64_t available = kept->size - at < count ? kept->size - at : count;
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t done = 0;
  while (done < available) {
    const uint64_t block = (at + done) / KEPT_BLOCK;
    if (!load_block(file, kept, block)) return static_cast<int64_t>(done);
    const uint64_t offset = (at + done) % KEPT_BLOCK;
    const uint64_t piece = available - done < KEPT_BLOCK - offset ? available - done : KEPT_BLOCK - offset;
    std::memcpy(out + done, kept->blocks[block] + offset, piece);
    done += piece;
  }
  if (available < count) kov_set_error(KOV_ERR_TRUNCATED);
  return static_cast<int64_t>(available);
}

}  // namespace

void kov_cache_forget_kept_bytes(kov_file* file) {
  kov_kept_bytes* kept = file->kept_bytes;
  if (kept == nullptr) return;
  for (uint64_t i = 0; i < kept->block_count; ++i) {
    if (kept->blocks[i] == nullptr) continue;
    if (kept->read_in[i])
      std::free(kept->blocks[i]);
    else
      munmap(kept->blocks[i], block_length(kept, i));
  }
  std::free(kept->blocks);
  std::free(kept->read_in);
  std::free(kept);
  file->kept_bytes = nullptr;
}

unsigned kov_cache_open_count() { return cache.open_count; }

// ---------------------------------------------------------------------------------------------------------------
// Host identity of a cached file

void kov_record_host_identity(kov_file* file, std::FILE* stream) {
  struct stat st;
  if (fstat(fileno(stream), &st) != 0) return;
  file->host_device = st.st_dev;
  file->host_inode = st.st_ino;
  file->host_size = st.st_size;
  file->host_mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  file->host_identity_set = true;
}

bool kov_host_identity_matches(const kov_file* file, std::FILE* stream) {
  if (!file->host_identity_set) return true;
  struct stat st;
  if (fstat(fileno(stream), &st) != 0) return false;
  if (file->host_device != st.st_dev || file->host_inode != st.st_ino) return false;
  // A file the library writes itself changes size and time legitimately.
  if ((file->direction & KOV_DIR_WRITE) != 0) return true;
  int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return file->host_size == st.st_size && file->host_mtime_ns == mtime;
}

// ---------------------------------------------------------------------------------------------------------------
// Ring maintenance

bool kov_cache_insert(kov_file* file) {
  if (file->stream == nullptr) kov_assertion_failed(__FILE__, __LINE__);
  if (!make_room()) return false;
  file->io = &kov_cache_io_ops;
  link_before_head(file);
  ++cache.open_count;
  return true;
}

bool kov_cache_close_oldest() {
  if (cache.head == nullptr) return true;
  kov_file* candidate = cache.head->lru_prev;
  while (!candidate->cacheable) {
    if (candidate == cache.head) return true;
    candidate = candidate->lru_prev;
  }
  // A file read from kept bytes is at its own position already, whatever its stream's.
  if (candidate->kept_bytes == nullptr) {
    off_t where = ftello(stream_of(candidate));
    if (where >= 0) candidate->position = static_cast<uint64_t>(where);
  }
  return kov_cache_close_entry(candidate);
}

bool kov_cache_close_entry(kov_file* file) {
  bool ok = true;
  if (file->stream != nullptr && std::fclose(stream_of(file)) != 0) {
    kov_set_error(KOV_ERR_SYSTEM_CALL);
    ok = false;
  }
  unlink_from_ring(file);
  --cache.open_count;
  file->stream = nullptr;
  return ok;
}

std::FILE* kov_cache_open_stream(kov_file* file) {
  file->cacheable = 1;
  if (!make_room()) return nullptr;
  std::FILE* stream = nullptr;
  if ((file->direction & KOV_DIR_WRITE) == 0) {
    stream = kov_open_host_file(file->name, "rb");
  } else if (file->opened_once) {
    stream = kov_open_host_file(file->name, "r+b");
    if (stream == nullptr) stream = kov_open_host_file(file->name, "w+b");
  } else {
    struct stat st;
    if (stat(file->name, &st) == 0 && st.st_size != 0) unlink_regular_file(file->name);
    stream = kov_open_host_file(file->name, "w+b");
    file->opened_once = 1;
  }
  if (stream == nullptr) {
    kov_set_error(KOV_ERR_SYSTEM_CALL);
    return nullptr;
  }
  if (!file->host_identity_set) {
    kov_record_host_identity(file, stream);
  } else if (!kov_host_identity_matches(file, stream)) {
    // The name now leads to another file than the one first opened: reading it would mix two files.
    std::fclose(stream);
    errno = ESTALE;
    kov_set_error(KOV_ERR_SYSTEM_CALL);
    return nullptr;
  }
  file->stream = stream;
  if (!kov_cache_insert(file)) {
    std::fclose(stream);
    file->stream = nullptr;
    return nullptr;
  }
  return stream;
}

std::FILE* kov_cache_lookup_worker(kov_file* file, int flags) {
  if ((file->flags & KOV_FILE_IN_MEMORY) != 0) kov_internal_abort(__FILE__, __LINE__, "kov_cache_lookup_worker");
  if (file->archive != nullptr && !file->archive->thin_archive)
    kov_internal_abort(__FILE__, __LINE__, "kov_cache_lookup_worker");
  if (file->stream != nullptr) {
    if (file != cache.head) {
      unlink_from_ring(file);
      link_before_head(file);
    }
    return stream_of(file);
  }
  if ((flags & CACHE_NO_OPEN) != 0) return nullptr;
  std::FILE* stream = kov_cache_open_stream(file);
  bool failed = stream == nullptr;
  if (!failed && (flags & CACHE_NO_SEEK) == 0) {
    if (fseeko(stream, static_cast<off_t>(file->position), SEEK_SET) != 0 && (flags & CACHE_NO_SEEK_ERROR) == 0) {
      kov_set_error(KOV_ERR_SYSTEM_CALL);
      failed = true;
    }
  }
  if (failed) {
    kov_report_error("reopening %pB: %s\n", file, kov_error_text(kov_last_error()));
    return nullptr;
  }
  return stream;
}

bool kov_cache_drop_file(kov_file* file) {
  // A dropped file is read from its host file again: nothing of it stays in memory.
  kov_cache_forget_kept_bytes(file);
  if (file->io == &kov_cache_io_ops && file->stream != nullptr) return kov_cache_close_entry(file);
  return true;
}

bool kov_cache_shut_all() {
  bool ok = true;
  while (cache.head != nullptr) ok &= kov_cache_close_entry(cache.head);
  return ok;
}

// ---------------------------------------------------------------------------------------------------------------
// The cache's I/O operations

namespace {

int64_t cache_read(kov_file* file, void* buffer, int64_t count) {
  if (kov_kept_bytes* kept = kept_bytes_of(file); kept != nullptr)
    return kept_read(file, kept, buffer, static_cast<uint64_t>(count));
  std::FILE* stream = cached_stream(file, 0);
  if (stream == nullptr) return -1;
  uint64_t total = 0, wanted = static_cast<uint64_t>(count);
  auto* out = static_cast<uint8_t*>(buffer);
  while (total < wanted) {
    uint64_t piece = wanted - total < READ_PIECE ? wanted - total : READ_PIECE;
    size_t n = std::fread(out + total, 1, piece, stream);
    total += n;
    if (n < piece) {
      kov_set_error(std::ferror(stream) ? KOV_ERR_SYSTEM_CALL : KOV_ERR_TRUNCATED);
      break;
    }
  }
  return static_cast<int64_t>(total);
}

int64_t cache_write(kov_file* file, const void* buffer, int64_t count) {
  std::FILE* stream = cached_stream(file, 0);
  if (stream == nullptr) return 0;
  size_t n = std::fwrite(buffer, 1, static_cast<size_t>(count), stream);
  if (n < static_cast<size_t>(count) && std::ferror(stream)) {
    kov_set_error(KOV_ERR_SYSTEM_CALL);
    return -1;
  }
  return static_cast<int64_t>(n);
}

int64_t cache_tell(kov_file* file) {
  if (file->kept_bytes != nullptr) return static_cast<int64_t>(file->position);
  std::FILE* stream = cached_stream(file, CACHE_NO_OPEN);
  if (stream == nullptr) return static_cast<int64_t>(file->position);
  return ftello(stream);
}

int cache_seek(kov_file* file, int64_t offset, int whence) {
  if (const kov_kept_bytes* kept = file->kept_bytes; kept != nullptr) {
    // Only the position moves (the positioned operations set it); a place before the file's start is refused as
    // the host's seek refuses it.
    const int64_t base = whence == SEEK_CUR ? static_cast<int64_t>(file->position)
                         : whence == SEEK_END ? static_cast<int64_t>(kept->size)
                                              : 0;
    if (offset < -base) {
      errno = EINVAL;
      return -1;
    }
    return 0;
  }
  std::FILE* stream = cached_stream(file, whence == SEEK_CUR ? 0 : CACHE_NO_SEEK);
  if (stream == nullptr) return -1;
  return fseeko(stream, static_cast<off_t>(offset), whence);
}

int cache_close(kov_file* file) {
  if (file->io == &kov_cache_io_ops && file->stream != nullptr) return kov_cache_close_entry(file) ? 0 : -1;
  return 0;
}

int cache_flush(kov_file* file) {
  std::FILE* stream = cached_stream(file, CACHE_NO_OPEN);
  if (stream == nullptr) return 0;
  int result = std::fflush(stream);
  if (result < 0) kov_set_error(KOV_ERR_SYSTEM_CALL);
  return result;
}

int cache_stat(kov_file* file, struct stat* st) {
  std::FILE* stream = cached_stream(file, CACHE_NO_SEEK_ERROR);
  if (stream == nullptr) return -1;
  int result = fstat(fileno(stream), st);
  if (result < 0) kov_set_error(KOV_ERR_SYSTEM_CALL);
  return result;
}

void* cache_bmmap(kov_file* file, void*, uint64_t, int, int, int64_t, void**, uint64_t*) {
  if ((file->flags & KOV_FILE_IN_MEMORY) != 0) kov_internal_abort(__FILE__, __LINE__, "cache_bmmap");
  return reinterpret_cast<void*>(-1);
}

}  // namespace

const kov_io_ops kov_cache_io_ops = {cache_read, cache_write, cache_tell, cache_seek,
                                     cache_close, cache_flush, cache_stat, cache_bmmap};
