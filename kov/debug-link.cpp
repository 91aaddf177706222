// Separate debug files: reading link sections and build ids, searching candidates safely, and writing a debug link.
#include "kov/debug-link.h"

#include "kov/kov-target.h"
#include "support/paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t CRC_POLYNOMIAL = 0xedb88320u;
constexpr unsigned CRC_BLOCK = 8192;

struct crc_table_t {
  uint32_t entries[256];
};

// Each entry is the state left after one byte value has been shifted eight times. For n = 128,
// seven shifts bring the value down to 1, and the eighth finds the low bit set and leaves
// CRC_POLYNOMIAL itself.
constexpr crc_table_t make_crc_table() {
  crc_table_t t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? CRC_POLYNOMIAL ^ (c >> 1) : c >> 1;
    t.entries[n] = c;
  }
  return t;
}

constexpr crc_table_t CRC_TABLE = make_crc_table();

char* heap_text(const std::string& text) {
  auto* out = static_cast<char*>(kov_heap_alloc(text.size() + 1));
  if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// A section read whole when it is at least min_size bytes and smaller than the file; null otherwise.
uint8_t* read_link_section(kov_file* file, const char* name, uint64_t min_size, uint64_t* size) {
  kov_section* s = kov_find_section_by_name(file, name);
  if (s == nullptr || s->size < min_size) return nullptr;
  uint64_t file_size = kov_io_size(file);
  // A zero from kov_io_size turns this bound off. Otherwise a section that claims to be as large
  // as the file, or larger, is refused before its contents are read.
  if (file_size != 0 && s->size >= file_size) return nullptr;
  uint8_t* contents = nullptr;
  if (!kov_read_whole_section(file, s, &contents)) {
    std::free(contents);
    return nullptr;
  }
  *size = s->size;
  return contents;
}

// A name taken from a file is used only as a plain base name: no directory part, no ".." and never absolute, so
// that a hostile link cannot make the search open a path outside the search directories.
bool is_plain_base_name(const char* name) {
  if (name[0] == 0) return false;
  if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr) return false;
  if (std::strcmp(name, "..") == 0 || std::strcmp(name, ".") == 0) return false;
  if (name[1] == ':') return false;  // a drive letter
  return true;
}

// Opens a path for reading only when it names a regular file; the check is made on the opened descriptor, and
// the open does not block on a FIFO or a device.
int open_regular(const char* path) {
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  // Non-blocking mode was needed for the open alone, so it is cleared before the caller gets the
  // descriptor, which the caller must close.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// This struct and the two data structs below carry state from a name callback to its check
// callback. The search calls the name callback once, before any check, so a check can rely on what
// was stored.
struct link_data {
  uint32_t crc;
};

char* link_name(kov_file* file, void* data) {
  return kov_debuglink_name(file, &static_cast<link_data*>(data)->crc);
}

bool link_check(const char* path, void* data) {
  return kov_debug_file_crc_matches(path, static_cast<link_data*>(data)->crc);
}

struct alt_data {
  uint8_t* build_id;
  uint64_t build_id_length;
};

char* alt_name(kov_file* file, void* data) {
  auto* d = static_cast<alt_data*>(data);
  // The old id is freed and the pointer cleared because kov_debugaltlink_info leaves its outputs
  // alone on failure. A stale pointer would be freed a second time in kov_find_alt_debug_file.
  std::free(d->build_id);
  d->build_id = nullptr;
  return kov_debugaltlink_info(file, &d->build_id_length, &d->build_id);
}

bool alt_check(const char* path, void* data) {
  auto* d = static_cast<alt_data*>(data);
  if (d->build_id == nullptr || d->build_id_length == 0) return false;
  auto* wanted = static_cast<kov_build_id_record*>(kov_heap_alloc(sizeof(kov_build_id_record) + d->build_id_length));
  if (wanted == nullptr) return false;
  wanted->size = d->build_id_length;
  std::memcpy(wanted->data, d->build_id, d->build_id_length);
  bool ok = kov_debug_file_build_id_matches(path, wanted);
  std::free(wanted);
  return ok;
}

struct build_id_data {
  kov_build_id_record* record;
};

char* build_id_name(kov_file* file, void* data) {
  return kov_build_id_debug_path(file, &static_cast<build_id_data*>(data)->record);
}

bool build_id_check(const char* path, void* data) {
  return kov_debug_file_build_id_matches(path, static_cast<build_id_data*>(data)->record);
}

// The separator is kept, so a name can be appended directly: "bin/app" gives "bin/". A bare "app"
// gives an empty string, which makes the joined path relative to the current directory.
std::string directory_of(const char* path) {
  const char* cut = nullptr;
  for (const char* p = path; *p != 0; ++p)
    if (*p == '/' || *p == '\\') cut = p;
  return cut == nullptr ? std::string() : std::string(path, static_cast<size_t>(cut - path + 1));
}

}  // namespace

// The value is inverted on entry and again on exit, so a caller starts with 0 and passes each
// result into the next call to cover a file in blocks. A count of 0 returns crc unchanged.
uint32_t kov_crc32(uint32_t crc, const uint8_t* bytes, uint64_t count) {
  crc = ~crc;
  for (uint64_t i = 0; i < count; ++i) crc = CRC_TABLE.entries[(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

// The section holds a null-terminated name, padding up to a multiple of four, and a 32-bit CRC.
// The returned string is the section buffer itself, which the caller frees; crc is written only on
// success.
char* kov_debuglink_name(kov_file* file, uint32_t* crc) {
  if (file == nullptr || crc == nullptr) {
    kov_assertion_failed(__FILE__, __LINE__);
    return nullptr;
  }
  uint64_t size = 0;
  uint8_t* contents = read_link_section(file, KOV_DEBUGLINK_SECTION, 8, &size);
  if (contents == nullptr) return nullptr;
  const void* zero = std::memchr(contents, 0, size);
  uint64_t length = zero != nullptr ? static_cast<uint64_t>(static_cast<const uint8_t*>(zero) - contents) : size;
  // This rounds up past the name and its null. A 9-character name gives (9 + 4) & ~3 = 12, so the
  // CRC fills bytes 12 to 15 and the section needs at least 16 bytes.
  uint64_t crc_offset = (length + 4) & ~uint64_t{3};
  if (zero == nullptr || crc_offset + 4 > size) {
    std::free(contents);
    return nullptr;
  }
  *crc = static_cast<uint32_t>(file->target->load_data_u32(contents + crc_offset));
  return reinterpret_cast<char*>(contents);
}

char* kov_debuglink_info(kov_file* file, uint32_t* crc) { return kov_debuglink_name(file, crc); }

// After the null-terminated name, all remaining bytes are the build id, and at least one is
// required. On success the caller owns two buffers, the name and *build_id; on failure neither
// output is written.
char* kov_debugaltlink_info(kov_file* file, uint64_t* build_id_length, uint8_t** build_id) {
  if (file == nullptr || build_id_length == nullptr || build_id == nullptr) {
    kov_assertion_failed(__FILE__, __LINE__);
    return nullptr;
  }
  uint64_t size = 0;
  uint8_t* contents = read_link_section(file, KOV_DEBUGALTLINK_SECTION, 8, &size);
  if (contents == nullptr) return nullptr;
  const void* zero = std::memchr(contents, 0, size);
  uint64_t length = zero != nullptr ? static_cast<uint64_t>(static_cast<const uint8_t*>(zero) - contents) : size;
  if (zero == nullptr || length + 1 >= size) {
    std::free(contents);
    return nullptr;
  }
  // A 26-byte section with a 5-character name leaves 26 - 5 - 1 = 20 bytes of id.
  uint64_t id_length = size - length - 1;
  auto* id = static_cast<uint8_t*>(kov_heap_alloc(id_length));
  if (id == nullptr) {
    std::free(contents);
    kov_set_error(KOV_ERR_NO_MEMORY);
    return nullptr;
  }
  std::memcpy(id, contents + length + 1, id_length);
  *build_id = id;
  *build_id_length = id_length;
  return reinterpret_cast<char*>(contents);
}

char* kov_debugaltlink_name(kov_file* file) {
  uint64_t length = 0;
  uint8_t* id = nullptr;
  char* name = kov_debugaltlink_info(file, &length, &id);
  std::free(id);
  return name;
}

// The first successful read is kept in file->build_id, and later calls return that same record. It
// is allocated from the file's pool, so callers must not free it or use it after closing the file.
kov_build_id_record* kov_build_id_of(kov_file* file) {
  if (file->build_id != nullptr && file->build_id->size != 0) return file->build_id;
  kov_section* s = kov_find_section_by_name(file, KOV_BUILD_ID_SECTION);
  if (s == nullptr) {
    kov_set_error(KOV_ERR_NO_DEBUG_SECTION);
    return nullptr;
  }
  // With 36 bytes, the three header words, the 4-byte name at offset 12 and 20 bytes of id from
  // offset 16 are all present, so the fixed reads below stay inside the buffer.
  if (s->size < 36) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return nullptr;
  }
  uint8_t* contents = nullptr;
  if (!kov_read_whole_section(file, s, &contents)) {
    std::free(contents);
    return nullptr;
  }
  const kov_target_vector* t = file->target;
  uint64_t name_size = t->load_header_u32(contents);
  uint64_t desc_size = t->load_header_u32(contents + 4);
  uint64_t type = t->load_header_u32(contents + 8);
  kov_build_id_record* record = nullptr;
  if (type == 3 && desc_size != 0 && desc_size <= 0x7ffffffe && name_size == 4 &&
      std::memcmp(contents + 12, "ZUL", 4) == 0 && 16 + desc_size <= s->size) {
    record = static_cast<kov_build_id_record*>(kov_pool_alloc(file, sizeof(kov_build_id_record) + desc_size));
    if (record != nullptr) {
      record->size = desc_size;
      std::memcpy(record->data, contents + 16, desc_size);
      file->build_id = record;
    }
  } else {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
  }
  std::free(contents);
  return record;
}

// The first id byte names a directory and the rest name the file: bytes ab cd ef give
// ".build-id/ab/cdef.debug". The caller frees the returned path but not the record in *out, which
// belongs to the file.
char* kov_build_id_debug_path(kov_file* file, kov_build_id_record** out) {
  if (file == nullptr || file->name == nullptr || out == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return nullptr;
  }
  kov_build_id_record* record = kov_build_id_of(file);
  if (record == nullptr) return nullptr;
  std::string path = ".build-id/";
  char hex[3];
  for (uint64_t i = 0; i < record->size; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", record->data[i]);
    path += hex;
    if (i == 0) path += '/';
  }
  path += ".debug";
  *out = record;
  char* text = heap_text(path);
  if (text == nullptr) kov_set_error(KOV_ERR_NO_MEMORY);
  return text;
}

// Five places are tried in a fixed order, and the first path that check_function accepts is
// returned as a heap copy for the caller to free. With use_directories the places follow the
// file's own directory; without it the name is already a relative path with its own subdirectory.
char* kov_search_debug_file(kov_file* file, const char* debug_directory, bool use_directories,
                            kov_debug_name_fn name_function, kov_debug_check_fn check_function, void* data) {
  if (file == nullptr || file->name == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return nullptr;
  }
  char* base = name_function(file, data);
  if (base == nullptr) return nullptr;
  std::string name = base;
  std::free(base);
  if (name.empty()) {
    kov_set_error(KOV_ERR_NO_DEBUG_SECTION);
    return nullptr;
  }
  // A build-id path is made here ("build-id/xx/yyyy.debug"); a link name comes from the file and must be plain.
  if (use_directories && !is_plain_base_name(name.c_str())) return nullptr;
  std::string dir = use_directories ? directory_of(file->name) : std::string();
  std::string canonical;
  if (char* full = path_canonical_copy(file->name)) {
    canonical = directory_of(full);
    std::free(full);
  }
  std::string debug_dir = debug_directory != nullptr ? debug_directory : ".";
  std::string middle = use_directories ? canonical : "/";
  std::string last = debug_dir;
  // A slash is added only where the canonical directory does not bring one: "/dbg" and "/opt/bin/"
  // already join correctly, while "/dbg" followed by a build-id path needs the separator.
  if (debug_dir.size() > 1 && debug_dir.back() != '/' && !(use_directories && !canonical.empty() && canonical[0] == '/'))
    last += '/';
  if (use_directories) last += canonical;
  last += name;
  if (!middle.empty() && middle[0] != '/') middle = "/" + middle;
  // For "bin/app" opened from /opt, link name "app.debug" and debug directory "/dbg", the last
  // three are /usr/lib/debug/opt/bin/app.debug, /usr/lib/debug/usr/opt/bin/app.debug and
  // /dbg/opt/bin/app.debug.
  const std::string candidates[] = {
      dir + name,
      dir + ".debug/" + name,
      "/usr/lib/debug" + middle + name,
      "/usr/lib/debug/usr" + middle + name,
      last,
  };
  for (const std::string& c : candidates)
    if (check_function(c.c_str(), data)) return heap_text(c);
  return nullptr;
}

char* kov_find_debug_file_by_link(kov_file* file, const char* debug_directory) {
  link_data data{0};
  return kov_search_debug_file(file, debug_directory, true, link_name, link_check, &data);
}

char* kov_find_alt_debug_file(kov_file* file, const char* debug_directory) {
  alt_data data{nullptr, 0};
  char* path = kov_search_debug_file(file, debug_directory, true, alt_name, alt_check, &data);
  std::free(data.build_id);
  return path;
}

// The directories are switched off because the name built from an id contains slashes, which the
// plain-name test would refuse.
char* kov_find_debug_file_by_build_id(kov_file* file, const char* debug_directory) {
  build_id_data data{nullptr};
  return kov_search_debug_file(file, debug_directory, false, build_id_name, build_id_check, &data);
}

bool kov_file_exists(const char* path) {
  int fd = open_regular(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool kov_is_regular_file(const char* path) { return kov_file_exists(path); }

// The CRC covers the whole file. Short reads do no harm, since just the n bytes received are added
// to the running value. A read error counts as no match.
bool kov_debug_file_crc_matches(const char* path, uint32_t crc) {
  int fd = open_regular(path);
  if (fd < 0) return false;
  uint8_t buffer[CRC_BLOCK];
  uint32_t running = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    running = kov_crc32(running, buffer, static_cast<uint64_t>(n));
  }
  ::close(fd);
  return running == crc;
}

bool kov_debug_file_build_id_matches(const char* path, const kov_build_id_record* wanted) {
  if (wanted == nullptr || !kov_file_exists(path)) return false;
  kov_file* f = kov_open_for_reading(path, nullptr);
  if (f == nullptr) return false;
  bool ok = false;
  if (kov_recognize_format(f, KOV_FORMAT_OBJECT)) {
    const kov_build_id_record* id = kov_build_id_of(f);
    // Comparing the sizes first keeps memcmp inside both records. The id belongs to f, so the
    // result must be settled before f is closed.
    ok = id != nullptr && id->size == wanted->size && std::memcmp(id->data, wanted->data, id->size) == 0;
  }
  kov_close_file(f);
  return ok;
}

// This creates and sizes the section but writes no contents; kov_fill_debuglink_section does that
// afterwards. A file that already has a link section is refused.
kov_section* kov_add_debuglink_section(kov_file* file, const char* debug_file_name) {
  if (file == nullptr || debug_file_name == nullptr || kov_find_section_by_name(file, KOV_DEBUGLINK_SECTION) != nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return nullptr;
  }
  kov_section* s = kov_add_new_section_flags(file, KOV_DEBUGLINK_SECTION,
                                             KOV_SEC_HAS_CONTENTS | KOV_SEC_READONLY | KOV_SEC_DEBUGGING);
  if (s == nullptr) return nullptr;
  const char* base = path_base_name_forward_slash(debug_file_name);
  uint64_t length = std::strlen(base);
  // The size matches the layout that kov_debuglink_name reads: a 9-character name gives 8 + 8 = 16
  // bytes, which is the CRC offset 12 plus 4.
  if (!kov_resize_section(s, (length & ~uint64_t{3}) + 8)) return nullptr;
  s->alignment_power = 2;
  return s;
}

// The debug file must be in its final state by now, because the CRC is taken over its bytes and a
// later change would make link_check turn it down.
bool kov_fill_debuglink_section(kov_file* file, kov_section* section, const char* debug_file_name) {
  if (file == nullptr || section == nullptr || debug_file_name == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  int fd = open_regular(debug_file_name);
  if (fd < 0) {
    kov_set_error(KOV_ERR_SYSTEM_CALL);
    return false;
  }
  uint8_t block[CRC_BLOCK];
  uint32_t crc = 0;
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n <= 0) break;
    crc = kov_crc32(crc, block, static_cast<uint64_t>(n));
  }
  ::close(fd);
  const char* base = path_base_name_forward_slash(debug_file_name);
  uint64_t length = std::strlen(base);
  uint64_t size = section->size;
  uint64_t crc_offset = (length + 4) & ~uint64_t{3};
  if (crc_offset + 4 > size) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  // Zeroed memory supplies the null after the name and the padding before the CRC, since the copy
  // below takes only the name's characters.
  auto* contents = static_cast<uint8_t*>(kov_heap_zalloc(size));
  if (contents == nullptr) return false;
  std::memcpy(contents, base, length);
  // The CRC goes out in the target's data order because the reader loads it with the target's
  // load_data_u32.
  if (file->target->data_order == KOV_BIG_ENDIAN)
    kov_store_be32(crc, contents + crc_offset);
  else
    kov_store_le32(crc, contents + crc_offset);
  bool ok = kov_write_section_contents(file, section, contents, 0, size);
  std::free(contents);
  return ok;
}
