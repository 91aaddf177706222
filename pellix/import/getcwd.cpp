// The working directory, from the runtime or, where the runtime fails, by walking up through the parents and
// finding each directory among its parent's entries by device and inode.
#include "pellix/import/getcwd.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "pellix/import/alloc.h"
#include "pellix/import/descriptors.h"
#include "pellix/import/errno-guard.h"
#include "pellix/import/services.h"

namespace zul {

namespace {

// The size that the walk works in when the caller gives none.
constexpr std::size_t DEFAULT_SIZE = PELLIX_MAX_PATH;
// Room of the climbing path before it needs the heap.
constexpr std::size_t CLIMBING_ROOM = 556;

struct identity {
  std::uint32_t device;
  std::uint64_t inode;
  bool operator==(const identity&) const = default;
};

bool is_directory(const pellix_stat& status) { return (status.mode & PELLIX_S_IFMT) == PELLIX_S_IFDIR; }

// A path of "../" once per level climbed, then the name being looked at.
class climbing_path {
 public:
  climbing_path() = default;
  climbing_path(const climbing_path&) = delete;
  climbing_path& operator=(const climbing_path&) = delete;
  ~climbing_path() {
    if (text_ != local_) zul::free(text_);
  }

  const char* text() const { return text_; }

  // The parent of the directory reached so far: one more "..".
  bool set_parent() {
    if (!reserve(prefix_ + 3)) return false;
    std::memcpy(text_ + prefix_, "..", 3);
    return true;
  }
  // An entry of that parent: "../" prefixes, "../", the name.
  bool set_entry(const char* name) {
    const std::size_t length = std::strlen(name);
    if (length > SIZE_MAX - prefix_ - 4) return fail_size();
    if (!reserve(prefix_ + 3 + length + 1)) return false;
    std::memcpy(text_ + prefix_, "../", 3);
    std::memcpy(text_ + prefix_ + 3, name, length + 1);
    return true;
  }
  // The parent becomes the directory reached so far.
  void climb() { prefix_ += 3; }

 private:
  static bool fail_size() {
    errno = ENOMEM;
    return false;
  }
  // Room for needed bytes; a grown path gets its "../" prefixes again.
  bool reserve(std::size_t needed) {
    if (needed <= size_) return true;
    if (size_ > SIZE_MAX / 2) return fail_size();
    const std::size_t grown = needed > size_ * 2 ? needed : size_ * 2;
    char* text = static_cast<char*>(zul::malloc(grown));
    if (text == nullptr) return false;
    for (std::size_t i = 0; i < prefix_; i += 3) std::memcpy(text + i, "../", 3);
    if (text_ != local_) zul::free(text_);
    text_ = text;
    size_ = grown;
    return true;
  }

  char local_[CLIMBING_ROOM];
  char* text_ = local_;
  std::size_t size_ = CLIMBING_ROOM;
  std::size_t prefix_ = 0;  // bytes of "../" prefixes
};

// A directory stream that is closed once it is done with, or at the end of the walk.
class directory_stream {
 public:
  directory_stream() = default;
  directory_stream(const directory_stream&) = delete;
  directory_stream& operator=(const directory_stream&) = delete;
  ~directory_stream() {
    const errno_guard keep;
    close();
  }
  pellix_directory_stream* get() const { return stream_; }
  bool open(const char* path) {
    if (!close()) return false;
    stream_ = pellix_services().open_directory(path);
    return stream_ != nullptr;
  }
  // False with errno when the runtime cannot close the stream.
  bool close() {
    if (stream_ == nullptr) return true;
    pellix_directory_stream* stream = stream_;
    stream_ = nullptr;
    return pellix_services().close_directory(stream) == 0;
  }

 private:
  pellix_directory_stream* stream_ = nullptr;
};

// The name being built backwards from the end of its buffer, which is the caller's or grows on the heap.
class name_builder {
 public:
  name_builder(char* buffer, std::size_t size, bool growable)
      : buffer_(buffer), size_(size), start_(size - 1), growable_(growable) {
    buffer_[start_] = '\0';
  }

  // Puts '/' and the component in front of the name built so far.
  bool prepend(const char* component) {
    const std::size_t length = std::strlen(component);
    if (length >= start_ && !grow(length + 1)) return false;
    start_ -= length + 1;
    buffer_[start_] = '/';
    std::memcpy(buffer_ + start_ + 1, component, length);
    return true;
  }

  bool empty() const { return buffer_[start_] == '\0'; }

  // The finished name, moved to the start of the buffer.
  char* finish() {
    const std::size_t used = size_ - start_;
    std::memmove(buffer_, buffer_ + start_, used);
    start_ = 0;
    size_ = used;
    return buffer_;
  }
  char* buffer() const { return buffer_; }
  std::size_t used() const { return size_ - start_; }

 private:
  // A caller's buffer does not grow: ERANGE. Otherwise the buffer grows by the larger of its size and the
  // room wanted, and the name built so far moves to the new end.
  bool grow(std::size_t wanted) {
    if (!growable_) {
      errno = ERANGE;
      return false;
    }
    const std::size_t step = wanted > size_ ? wanted : size_;
    if (size_ > SIZE_MAX - step) {
      errno = ENOMEM;
      return false;
    }
    char* grown = static_cast<char*>(zul::realloc(buffer_, size_ + step));
    if (grown == nullptr) return false;
    std::memmove(grown + start_ + step, grown + start_, size_ - start_);
    buffer_ = grown;
    size_ += step;
    start_ += step;
    return true;
  }

  char* buffer_;
  std::size_t size_;
  std::size_t start_;  // first byte of the name built so far
  bool growable_;
};

bool status_of(const char* path, pellix_stat* status) { return pellix_services().path_status(path, status) == 0; }

// The entry of the open parent that is the directory with identity wanted; null with errno when none is
// (ENOENT after a second full pass: the first may miss an entry renamed while it ran).
const char* find_entry(directory_stream& parent, climbing_path& path, const identity& wanted) {
  const pellix_host_services& host = pellix_services();
  bool rewound = false;
  for (;;) {
    errno = 0;
    const char* name = host.read_directory(parent.get());
    if (name == nullptr) {
      if (errno != 0) return nullptr;
      if (rewound) {
        errno = ENOENT;
        return nullptr;
      }
      host.rewind_directory(parent.get());
      rewound = true;
      continue;
    }
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (!path.set_entry(name)) return nullptr;
    pellix_stat status;
    if (status_of(path.text(), &status) && is_directory(status) && identity{status.device, status.inode} == wanted)
      return name;
  }
}

// The walk from the working directory up to the root, each directory's name put in front of the name so far.
bool walk_to_root(name_builder& name) {
  pellix_stat status;
  if (!status_of(".", &status)) return false;
  identity here{status.device, status.inode};
  if (!status_of("/", &status)) return false;
  const identity root{status.device, status.inode};
  climbing_path path;
  directory_stream parent;
  while (here != root) {
    if (!path.set_parent() || !status_of(path.text(), &status)) return false;
    const identity up{status.device, status.inode};
    // A directory that is its own parent without being the root (outside a changed root): no way up.
    if (up == here) {
      errno = ENOENT;
      return false;
    }
    if (!parent.open(path.text())) return false;
    const char* entry = find_entry(parent, path, here);
    if (entry == nullptr || !name.prepend(entry)) return false;
    path.climb();
    here = up;
  }
  // The root itself is "/": a separator in front of no name.
  if (name.empty() && !name.prepend("")) return false;
  return parent.close();
}

// The name by the walk in the caller's buffer, or in a heap block of working_size (grown as needed when the
// caller gave no size, and shrunk to fit afterwards).
char* getcwd_by_walking(char* buffer, std::size_t size, std::size_t working_size) {
  char* block = buffer != nullptr ? buffer : static_cast<char*>(zul::malloc(working_size));
  if (block == nullptr) return nullptr;
  name_builder name(block, working_size, buffer == nullptr && size == 0);
  if (!walk_to_root(name)) {
    const errno_guard keep;
    if (buffer == nullptr) zul::free(name.buffer());
    return nullptr;
  }
  char* result = name.finish();
  if (buffer == nullptr && size == 0) {
    char* shrunk = static_cast<char*>(zul::realloc(result, name.used()));
    if (shrunk != nullptr) result = shrunk;
  }
  return result;
}

}  // namespace

char* getcwd(char* buffer, std::size_t size) {
  const pellix_host_services& host = pellix_services();
  invalid_parameter_handler_ensure();
  if (char* name = host.current_directory(buffer, size)) return name;
  std::size_t working_size = size;
  if (size != 0) {
    if (errno == ERANGE) return nullptr;
  } else {
    if (buffer != nullptr) {
      errno = EINVAL;
      return nullptr;
    }
    // Some runtimes refuse to size the block themselves but answer into a buffer of the classic size.
    if (errno == EINVAL) {
      char local[DEFAULT_SIZE];
      if (host.current_directory(local, sizeof local) != nullptr) return zul::strdup(local);
    }
    working_size = DEFAULT_SIZE;
  }
  return getcwd_by_walking(buffer, size, working_size);
}

}  // namespace zul
