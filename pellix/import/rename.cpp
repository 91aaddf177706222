// rename and rmdir over MoveFileEx and the runtime's _rmdir, with the checks that POSIX makes and Windows
// does not: directories and files never replace each other, and a directory never moves into itself.
#include "pellix/import/rename.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pellix/import/alloc.h"
#include "pellix/import/errno-guard.h"
#include "pellix/import/getcwd.h"
#include "pellix/import/path-pieces.h"
#include "pellix/import/services.h"
#include "pellix/import/windows-errors.h"

namespace zul {

namespace {

constexpr windows_error_mapping MOVE_ERRORS[] = {
    {PELLIX_ERROR_FILE_NOT_FOUND, ENOENT},
    {PELLIX_ERROR_PATH_NOT_FOUND, ENOENT},
    {PELLIX_ERROR_BAD_PATHNAME, ENOENT},
    {PELLIX_ERROR_DIRECTORY, ENOENT},
    {PELLIX_ERROR_ACCESS_DENIED, EACCES},
    {PELLIX_ERROR_SHARING_VIOLATION, EACCES},
    {PELLIX_ERROR_OUTOFMEMORY, ENOMEM},
    {PELLIX_ERROR_CURRENT_DIRECTORY, EBUSY},
    {PELLIX_ERROR_NOT_SAME_DEVICE, EXDEV},
    {PELLIX_ERROR_WRITE_PROTECT, EROFS},
    {PELLIX_ERROR_WRITE_FAULT, EIO},
    {PELLIX_ERROR_READ_FAULT, EIO},
    {PELLIX_ERROR_GEN_FAILURE, EIO},
    {PELLIX_ERROR_HANDLE_DISK_FULL, ENOSPC},
    {PELLIX_ERROR_DISK_FULL, ENOSPC},
    {PELLIX_ERROR_DISK_TOO_FRAGMENTED, ENOSPC},
    {PELLIX_ERROR_FILE_EXISTS, EEXIST},
    {PELLIX_ERROR_ALREADY_EXISTS, EEXIST},
    {PELLIX_ERROR_BUFFER_OVERFLOW, ENAMETOOLONG},
    {PELLIX_ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {PELLIX_ERROR_INVALID_NAME, EPERM},
    {PELLIX_ERROR_DELETE_PENDING, EPERM},
    {PELLIX_ERROR_FILE_TOO_LARGE, EFBIG},
};

// Free names tried beside a directory that is set aside.
constexpr unsigned ASIDE_NAMES = 1000;

struct heap_free {
  void operator()(char* text) const { zul::free(text); }
};
using heap_text = std::unique_ptr<char, heap_free>;

int fail(int number) {
  errno = number;
  return -1;
}

bool is_directory(const pellix_stat& status) { return (status.mode & PELLIX_S_IFMT) == PELLIX_S_IFDIR; }

bool ends_with_separator(const char* path) {
  const std::size_t length = std::strlen(path);
  return length != 0 && path_is_windows_separator(path[length - 1]);
}

// "." and ".." name a directory through another one; POSIX forbids moving or replacing them.
bool names_dot_entry(const char* path) {
  const std::string_view base = path_last_base(path);
  return base == "." || base == "..";
}

// MoveFileEx, told to replace only once a plain move has found the destination taken; -1 with errno.
int move(const char* from, const char* to) {
  const pellix_host_services& host = pellix_services();
  if (host.move_file(from, to, 0)) return 0;
  pellix_dword error = host.last_error();
  if (error == PELLIX_ERROR_FILE_EXISTS || error == PELLIX_ERROR_ALREADY_EXISTS) {
    if (host.move_file(from, to, PELLIX_MOVEFILE_REPLACE_EXISTING)) return 0;
    error = host.last_error();
  }
  return fail(errno_of_windows_error(MOVE_ERRORS, error, EINVAL));
}

enum class directory_relation { unknown, apart, same, inside, contains };

// The absolute name of directory, read after changing into it from home; null with the failing call's errno.
char* absolute_name_of(const char* directory, const char* home) {
  const pellix_host_services& host = pellix_services();
  if (!path_is_absolute(directory) && host.change_directory(home) != 0) return nullptr;
  if (host.change_directory(directory) != 0) return nullptr;
  return zul::getcwd(nullptr, 0);
}

// True when the absolute name below continues the absolute name above after a separator.
bool names_a_directory_below(const char* above, const char* below) {
  const std::size_t length = std::strlen(above);
  return std::strncmp(above, below, length) == 0 && path_is_windows_separator(below[length]);
}

// How the directories from and to lie: the same one, to inside from, from inside to, or apart. Their names are
// read in them, since a relative name, "..", a drive or a link may all say the same directory differently.
directory_relation relate_directories(const char* from, const char* to) {
  const heap_text home(zul::getcwd(nullptr, 0));
  if (home == nullptr) return directory_relation::unknown;
  const heap_text from_name(absolute_name_of(from, home.get()));
  const heap_text to_name(from_name != nullptr ? absolute_name_of(to, home.get()) : nullptr);
  {
    const errno_guard keep;
    // Going on elsewhere would give every relative name of the program another meaning.
    if (pellix_services().change_directory(home.get()) != 0) std::abort();
  }
  if (from_name == nullptr || to_name == nullptr) return directory_relation::unknown;
  if (std::strcmp(from_name.get(), to_name.get()) == 0) return directory_relation::same;
  if (names_a_directory_below(from_name.get(), to_name.get())) return directory_relation::inside;
  if (names_a_directory_below(to_name.get(), from_name.get())) return directory_relation::contains;
  return directory_relation::apart;
}

// A name beside path (its trailing separators dropped) that nothing has yet; null with errno.
char* free_name_beside(const char* path) {
  const std::string_view base = path_last_base(path);
  const auto length = static_cast<std::size_t>(base.data() + base.size() - path);
  constexpr std::size_t SUFFIX_ROOM = sizeof ".rename-aside-4294967295";
  if (length > SIZE_MAX - SUFFIX_ROOM) {
    errno = ENOMEM;
    return nullptr;
  }
  heap_text name(static_cast<char*>(zul::malloc(length + SUFFIX_ROOM)));
  if (name == nullptr) return nullptr;
  std::memcpy(name.get(), path, length);
  for (unsigned n = 0; n < ASIDE_NAMES; ++n) {
    std::snprintf(name.get() + length, SUFFIX_ROOM, ".rename-aside-%u", n);
    pellix_stat status;
    if (pellix_services().path_status(name.get(), &status) != 0) return errno == ENOENT ? name.release() : nullptr;
  }
  errno = EEXIST;
  return nullptr;
}

// Moves the directory from onto the directory to, which must be empty. Windows moves nothing onto a
// directory, so to is set aside and removed only once the move has succeeded; a failure puts both back. When
// putting back fails as well, that failure is the answer: the tree is no longer as it was, and the caller must
// not take the first failure for the whole story.
int replace_directory(const char* from, const char* to) {
  const heap_text aside(free_name_beside(to));
  if (aside == nullptr || move(to, aside.get()) != 0) return -1;
  if (move(from, to) != 0) {
    const int error = errno;
    if (move(aside.get(), to) != 0) return -1;
    return fail(error);
  }
  if (zul::rmdir(aside.get()) != 0) {
    const int error = errno;
    if (move(to, from) != 0 || move(aside.get(), to) != 0) return -1;
    return fail(error);
  }
  return 0;
}

int rename_directory_onto_directory(const char* from, const char* to) {
  switch (relate_directories(from, to)) {
    case directory_relation::unknown: return -1;
    case directory_relation::same: return 0;
    case directory_relation::inside: return fail(EINVAL);
    // The destination holds the source, so it is not empty: removing it would fail before anything moved.
    case directory_relation::contains: return fail(ENOTEMPTY);
    case directory_relation::apart: break;
  }
  return replace_directory(from, to);
}

}  // namespace

int rename(const char* from, const char* to) {
  if (*from == '\0' || *to == '\0') return fail(ENOENT);
  if (names_dot_entry(from) || names_dot_entry(to)) return fail(EINVAL);
  const pellix_host_services& host = pellix_services();
  pellix_stat source;
  if (host.path_status(from, &source) != 0) return -1;
  pellix_stat target;
  if (host.path_status(to, &target) == 0) {
    if (is_directory(source) != is_directory(target)) return fail(is_directory(target) ? EISDIR : ENOTDIR);
    if (is_directory(source)) return rename_directory_onto_directory(from, to);
  } else {
    if (errno != ENOENT) return -1;
    // A trailing separator promises a directory, which a file cannot become.
    if (ends_with_separator(to) && !is_directory(source)) return fail(ENOENT);
  }
  return move(from, to);
}

int rmdir(const char* path) {
  // A directory named through itself: Windows would remove it from under the name.
  if (path_last_base(path) == ".") return fail(EINVAL);
  if (pellix_services().remove_directory(path) == 0) return 0;
  // Windows calls a file given to _rmdir an invalid argument.
  if (errno == EINVAL) errno = ENOTDIR;
  return -1;
}

}  // namespace zul
