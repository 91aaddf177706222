// The Linux implementation of the host services: the path helpers' file services, and the Windows runtime and
// Windows calls of the portability layer emulated with the behaviour that the layer reacts to.
#include "pellix/import/services.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The full path with every symbolic link resolved; the file must exist.
std::size_t linux_full_path_name(const char* name, char* buffer, std::size_t size) {
  char resolved[PATH_MAX];
  if (name == nullptr || *name == '\0' || ::realpath(name, resolved) == nullptr) return 0;
  // A return above size means that the name did not fit: buffer is untouched and the value is the
  // room needed with the NUL. "/tmp" gives 5 for a size of 4, and 4 for a size of 5. 0 is left for
  // failure.
  const std::size_t length = std::strlen(resolved);
  if (length >= size) return length + 1;
  std::memcpy(buffer, resolved, length + 1);
  return length;
}

// Changes ASCII capitals alone and works by length, not up to a NUL; the bytes of other UTF-8
// characters stay as they are.
void linux_lower_case_buffer(char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
}

int linux_access(const char* name, int mode) {
  // Every mode other than PELLIX_ACCESS_EXECUTE asks just whether the name exists.
  return ::access(name, mode == PELLIX_ACCESS_EXECUTE ? X_OK : F_OK) == 0 ? 0 : -1;
}

int linux_file_status(const char* name, pellix_file_status* status) {
  struct stat st;
  if (::stat(name, &st) != 0) return -1;
  // stat follows symbolic links, so a link gets the kind of its target.
  status->kind = S_ISREG(st.st_mode)   ? PELLIX_FILE_REGULAR
                 : S_ISDIR(st.st_mode) ? PELLIX_FILE_DIRECTORY
                                       : PELLIX_FILE_OTHER;
  status->size = static_cast<std::uint64_t>(st.st_size);
  status->modification_time = st.st_mtime;
  return 0;
}

int linux_unlink(const char* name) { return ::unlink(name) == 0 ? 0 : -1; }

// ---- The Windows C runtime ----

pellix_invalid_parameter_handler installed_handler = nullptr;
// Set by failing calls of the Windows half and not cleared by a success, so it has a meaning only
// straight after a reported failure. The runtime half reports through errno instead.
pellix_dword windows_last_error = 0;

// The runtime's reaction to a bad argument: the installed handler, else the end of the process.
void invalid_parameter() {
  // A handler that returns lets the failed call go on to its error return. Callers therefore set
  // errno after this call, where the handler's own work can no longer change it.
  if (installed_handler == nullptr) std::abort();
  installed_handler(nullptr, nullptr, nullptr, 0, 0);
}

// Handles are the descriptors' own numbers; a number that is no descriptor becomes -1, which every Linux call
// refuses with EBADF.
int descriptor_of(pellix_handle handle) { return handle < 0 || handle > INT_MAX ? -1 : static_cast<int>(handle); }

// F_GETFD changes nothing and fails for a number that is not open, which makes it a plain test.
bool descriptor_is_open(int descriptor) { return descriptor >= 0 && ::fcntl(descriptor, F_GETFD) != -1; }

// A checked call's descriptor test: false, with the handler called and EBADF, for a bad descriptor.
bool checked_descriptor(int descriptor) {
  if (descriptor_is_open(descriptor)) return true;
  invalid_parameter();
  errno = EBADF;
  return false;
}

int linux_open_flags(int flags) {
  // The access bits pass through unchanged; the other flags are translated one by one, and a flag
  // not named below is dropped.
  int linux_flags = flags & PELLIX_O_ACCMODE;
  if (flags & PELLIX_O_APPEND) linux_flags |= O_APPEND;
  if (flags & PELLIX_O_CREAT) linux_flags |= O_CREAT;
  if (flags & PELLIX_O_TRUNC) linux_flags |= O_TRUNC;
  if (flags & PELLIX_O_EXCL) linux_flags |= O_EXCL;
  if (flags & PELLIX_O_NOINHERIT) linux_flags |= O_CLOEXEC;
  return linux_flags;
}

// Windows names the null device "NUL" and opens no directory as a file.
int linux_open_descriptor(const char* path, int flags, int mode) {
  if (std::strcmp(path, "NUL") == 0) path = "/dev/null";
  struct stat st;
  // A failing stat is no error here: the file may be about to be created, and open reports
  // whatever else is wrong.
  if (::stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EACCES;
    return -1;
  }
  // Matters only when open creates the file: 0666 with PELLIX_S_IWRITE, 0444 without it, both less
  // the umask.
  const mode_t permissions = (mode & PELLIX_S_IWRITE) != 0 ? 0666 : 0444;
  return ::open(path, linux_open_flags(flags), permissions);
}

int linux_close_descriptor(int descriptor) {
  if (!checked_descriptor(descriptor)) return -1;
  return ::close(descriptor);
}

int linux_duplicate_descriptor_onto(int descriptor, int wanted) {
  if (!checked_descriptor(descriptor)) return -1;
  // The wanted number need not be open, so it is tested for its sign alone; dup2 closes whatever
  // it held before.
  if (wanted < 0) {
    invalid_parameter();
    errno = EBADF;
    return -1;
  }
  // dup2 answers with the new number, which becomes plain success here: duplicating onto 5 gives
  // 0, not 5.
  return ::dup2(descriptor, wanted) == -1 ? -1 : 0;
}

pellix_handle linux_descriptor_handle(int descriptor) {
  if (!checked_descriptor(descriptor)) return PELLIX_INVALID_HANDLE_VALUE;
  return descriptor;
}

int linux_descriptor_from_handle(pellix_handle handle, int) {
  // The same number comes back rather than a new descriptor, so closing either the handle or the
  // descriptor ends both. A bad handle gives EBADF without a call to the handler.
  const int descriptor = descriptor_of(handle);
  if (!descriptor_is_open(descriptor)) {
    errno = EBADF;
    return -1;
  }
  return descriptor;
}

pellix_invalid_parameter_handler linux_set_invalid_parameter_handler(pellix_invalid_parameter_handler handler) {
  // Passing null brings back the default, where a bad argument aborts; the returned handler lets a
  // caller restore the earlier one.
  const pellix_invalid_parameter_handler previous = installed_handler;
  installed_handler = handler;
  return previous;
}

// Linux translates no line ends: every descriptor is binary.
int linux_set_descriptor_mode(int descriptor, int mode) {
  if (!checked_descriptor(descriptor)) return -1;
  // Text mode is accepted but has no effect, and the answer, the mode before the call, is
  // therefore binary each time.
  if (mode != PELLIX_O_TEXT && mode != PELLIX_O_BINARY) {
    invalid_parameter();
    errno = EINVAL;
    return -1;
  }
  return PELLIX_O_BINARY;
}

// The runtime's stream limit starts at its default of 512 and may rise to what the process may open.
int stream_limit_now = 512;

int linux_stream_limit() { return stream_limit_now; }

int linux_set_stream_limit(int limit) {
  struct rlimit files;
  const bool known = ::getrlimit(RLIMIT_NOFILE, &files) == 0;
  // Bounded by the soft limit on open files: where that is 1024, a request for 1025 is refused. An
  // accepted number is just remembered for linux_stream_limit; no Linux limit changes.
  if (!known || limit < PELLIX_STREAM_LIMIT_MINIMUM ||
      (files.rlim_cur != RLIM_INFINITY && static_cast<rlim_t>(limit) > files.rlim_cur)) {
    invalid_parameter();
    errno = EINVAL;
    return -1;
  }
  stream_limit_now = limit;
  return limit;
}

// Block devices and sockets have no type bits here and give 0.
std::uint16_t windows_type_bits(mode_t mode) {
  if (S_ISDIR(mode)) return PELLIX_S_IFDIR;
  if (S_ISREG(mode)) return PELLIX_S_IFREG;
  if (S_ISFIFO(mode)) return PELLIX_S_IFIFO;
  if (S_ISCHR(mode)) return PELLIX_S_IFCHR;
  return 0;
}

int linux_path_status(const char* path, pellix_stat* status) {
  struct stat st;
  // errno stays as stat set it. rename and free_name_beside in rename.cpp depend on that: ENOENT
  // tells them that the name is free, any other value that the check failed.
  if (::stat(path, &st) != 0) return -1;
  *status = {};
  status->device = static_cast<std::uint32_t>(st.st_dev);
  status->inode = st.st_ino;
  // Keeps the nine permission bits and drops set-user-ID, set-group-ID and sticky: a regular file
  // of mode 04755 becomes PELLIX_S_IFREG with 0755.
  status->mode = static_cast<std::uint16_t>(windows_type_bits(st.st_mode) | (st.st_mode & 0777));
  // Clamped, since a plain cast of a large count would turn negative: 40000 links are reported as
  // 32767.
  status->link_count = static_cast<std::int16_t>(st.st_nlink > INT16_MAX ? INT16_MAX : st.st_nlink);
  status->special_device = static_cast<std::uint32_t>(st.st_rdev);
  status->size = st.st_size;
  status->access_time = st.st_atime;
  status->modification_time = st.st_mtime;
  status->change_time = st.st_ctime;
  return 0;
}

int linux_change_directory(const char* path) { return ::chdir(path); }

// Windows reports a file that is not a directory as an invalid argument of _rmdir.
int linux_remove_directory(const char* path) {
  if (::rmdir(path) == 0) return 0;
  // zul::rmdir in rename.cpp turns this EINVAL back into ENOTDIR, so both places must change
  // together.
  if (errno == ENOTDIR) errno = EINVAL;
  return -1;
}

char* linux_current_directory(char* buffer, std::size_t size) {
  // A null buffer passes even with size 0: glibc's getcwd then allocates a block as long as the
  // name needs, which the caller must free.
  if (buffer != nullptr && size == 0) {
    invalid_parameter();
    errno = EINVAL;
    return nullptr;
  }
  return ::getcwd(buffer, size);
}

pellix_directory_stream* linux_open_directory(const char* path) {
  // The stream is a DIR under another type; the read, rewind and close services cast it back, so
  // they accept only pointers that came from here.
  return reinterpret_cast<pellix_directory_stream*>(::opendir(path));
}

const char* linux_read_directory(pellix_directory_stream* stream) {
  // The name lives in the stream's storage and may be gone after the next read or the close, so
  // copy it to keep it. Null stands for the end and for a failure alike; to tell them apart, clear
  // errno before the call.
  const dirent* entry = ::readdir(reinterpret_cast<DIR*>(stream));
  return entry != nullptr ? entry->d_name : nullptr;
}

void linux_rewind_directory(pellix_directory_stream* stream) { ::rewinddir(reinterpret_cast<DIR*>(stream)); }

int linux_close_directory(pellix_directory_stream* stream) { return ::closedir(reinterpret_cast<DIR*>(stream)); }

const char* linux_error_text(int number) { return ::strerror(number); }

// ---- Windows ----

bool fail_with(pellix_dword error) {
  windows_last_error = error;
  return false;
}

// The Windows error of a failed Linux call, for the calls that the layer maps back.
pellix_dword windows_error_of(int number) {
  // Several numbers share one Windows error, so the way back loses detail: ENOTEMPTY becomes
  // access denied, which MOVE_ERRORS in rename.cpp turns into EACCES. EXDEV survives the round
  // trip.
  switch (number) {
    case ENOENT: return PELLIX_ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return PELLIX_ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY: return PELLIX_ERROR_ACCESS_DENIED;
    case EBADF: return PELLIX_ERROR_INVALID_HANDLE;
    case EMFILE: return PELLIX_ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return PELLIX_ERROR_OUTOFMEMORY;
    case EBUSY: return PELLIX_ERROR_CURRENT_DIRECTORY;
    case EXDEV: return PELLIX_ERROR_NOT_SAME_DEVICE;
    case EROFS: return PELLIX_ERROR_WRITE_PROTECT;
    case EIO: return PELLIX_ERROR_GEN_FAILURE;
    case ENOSPC: return PELLIX_ERROR_DISK_FULL;
    case EEXIST: return PELLIX_ERROR_ALREADY_EXISTS;
    case ENAMETOOLONG: return PELLIX_ERROR_FILENAME_EXCED_RANGE;
    case EFBIG: return PELLIX_ERROR_FILE_TOO_LARGE;
    default: return PELLIX_ERROR_INVALID_PARAMETER;
  }
}

// False, with the Windows error of errno.
bool fail_with_errno() { return fail_with(windows_error_of(errno)); }

// A handle outside the range of int becomes -1, so fstat fails with EBADF and the caller reports
// an invalid handle.
bool handle_status(pellix_handle handle, struct stat* st) { return ::fstat(descriptor_of(handle), st) == 0; }

pellix_dword linux_file_type(pellix_handle handle) {
  struct stat st;
  if (!handle_status(handle, &st)) {
    fail_with_errno();
    return PELLIX_FILE_TYPE_UNKNOWN;
  }
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode)) return PELLIX_FILE_TYPE_DISK;
  if (S_ISCHR(st.st_mode)) return PELLIX_FILE_TYPE_CHAR;
  // Windows counts sockets among the pipes as well.
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return PELLIX_FILE_TYPE_PIPE;
  return PELLIX_FILE_TYPE_UNKNOWN;
}

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t FILETIME_UNIX_EPOCH = 116444736000000000;

pellix_filetime filetime_of(const timespec& time) {
  // Seconds and nanoseconds both become 100-nanosecond ticks: 1 second and 500 nanoseconds after
  // 1970 is 10000000 + 5 ticks past the epoch, 116444736010000005 in all.
  std::int64_t ticks = static_cast<std::int64_t>(time.tv_sec) * 10000000 + time.tv_nsec / 100 + FILETIME_UNIX_EPOCH;
  if (ticks < 1) ticks = 1;  // before 1601: the earliest time Windows can name
  const auto value = static_cast<std::uint64_t>(ticks);
  return {static_cast<pellix_dword>(value), static_cast<pellix_dword>(value >> 32)};
}

bool linux_file_information(pellix_handle handle, pellix_by_handle_file_information* information) {
  struct stat st;
  if (!handle_status(handle, &st)) return fail_with_errno();
  *information = {};
  if (S_ISDIR(st.st_mode)) information->attributes |= PELLIX_FILE_ATTRIBUTE_DIRECTORY;
  // The owner's write bit alone decides; permissions of the group and of others play no part.
  if ((st.st_mode & S_IWUSR) == 0) information->attributes |= PELLIX_FILE_ATTRIBUTE_READONLY;
  // Linux keeps no creation time in its status; the status-change time stands in for it.
  information->creation_time = filetime_of(st.st_ctim);
  information->last_access_time = filetime_of(st.st_atim);
  information->last_write_time = filetime_of(st.st_mtim);
  information->volume_serial_number = static_cast<pellix_dword>(st.st_dev);
  // Split into two 32-bit halves: 5368709120 bytes (5 GiB) gives a high half of 1 and a low half
  // of 1073741824.
  const auto size = static_cast<std::uint64_t>(st.st_size);
  information->size_high = static_cast<pellix_dword>(size >> 32);
  information->size_low = static_cast<pellix_dword>(size);
  information->link_count = static_cast<pellix_dword>(st.st_nlink);
  // Two handles on one file get equal index halves and serial numbers, by which a caller can
  // recognize the file.
  information->index_high = static_cast<pellix_dword>(st.st_ino >> 32);
  information->index_low = static_cast<pellix_dword>(st.st_ino);
  return true;
}

bool linux_handle_information(pellix_handle handle, pellix_dword* flags) {
  // The two systems state this the opposite way round: a set close-on-exec flag means not
  // inheritable.
  const int descriptor_flags = ::fcntl(descriptor_of(handle), F_GETFD);
  if (descriptor_flags == -1) return fail_with_errno();
  *flags = (descriptor_flags & FD_CLOEXEC) != 0 ? 0 : PELLIX_HANDLE_FLAG_INHERIT;
  return true;
}

bool linux_duplicate_handle(pellix_handle handle, bool inheritable, pellix_handle* duplicate) {
  // The copy is born with close-on-exec, so a program started by another thread cannot inherit it
  // in between; the flag is cleared afterwards when inheriting is wanted.
  const int copy = ::fcntl(descriptor_of(handle), F_DUPFD_CLOEXEC, 0);
  if (copy == -1) return fail_with_errno();
  if (inheritable) ::fcntl(copy, F_SETFD, 0);
  *duplicate = copy;
  return true;
}

bool linux_close_handle(pellix_handle handle) {
  // Handle and descriptor are one number, so this closes the descriptor too; closing both could
  // hit a file opened meanwhile under the same number.
  return ::close(descriptor_of(handle)) == 0 || fail_with_errno();
}

bool linux_peek_pipe(pellix_handle handle, pellix_dword* available) {
  int waiting = 0;
  // FIONREAD counts the bytes waiting without consuming them; an empty pipe succeeds with 0.
  if (::ioctl(descriptor_of(handle), FIONREAD, &waiting) != 0) return fail_with_errno();
  *available = static_cast<pellix_dword>(waiting);
  return true;
}

// The path that the descriptor was opened by, as the kernel keeps it.
pellix_dword linux_final_path_name(pellix_handle handle, char* buffer, pellix_dword size, pellix_dword) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor_of(handle));
  char path[PATH_MAX];
  const ssize_t length = ::readlink(link, path, sizeof path);
  // readlink writes no NUL and cuts a long name silently, so a result that fills the whole array
  // is refused as possibly cut.
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof path) {
    fail_with(PELLIX_ERROR_INVALID_HANDLE);
    return 0;
  }
  // needed includes the NUL, the answer on success does not: "/tmp/a" gives 7 for a size of 6, and
  // 6 for a size of 7.
  const auto needed = static_cast<pellix_dword>(length + 1);
  if (needed > size) return needed;
  std::memcpy(buffer, path, static_cast<std::size_t>(length));
  buffer[length] = '\0';
  return needed - 1;
}

bool is_directory(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// A move never lands on a directory on Windows, even an empty one; without the replace flag it lands on
// nothing that exists.
bool linux_move_file(const char* from, const char* to, pellix_dword flags) {
  // Tested before either call, since Linux's rename would replace an empty directory.
  // replace_directory in rename.cpp handles this refusal by moving the destination aside first.
  if (is_directory(to)) return fail_with(PELLIX_ERROR_ACCESS_DENIED);
  const bool replace = (flags & PELLIX_MOVEFILE_REPLACE_EXISTING) != 0;
  // RENAME_NOREPLACE makes the test and the move one step. A taken name fails with EEXIST,
  // reported as PELLIX_ERROR_ALREADY_EXISTS, on which move in rename.cpp tries again with the
  // replace flag.
  const int moved = replace ? ::rename(from, to) : ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
  return moved == 0 || fail_with_errno();
}

pellix_dword linux_last_error() { return windows_last_error; }

const pellix_host_services* services_in_force = &pellix_linux_services;

}  // namespace

// Designated initializers must follow the order in which pellix_host_services declares its
// members, so a new service has to take the same place in both.
const pellix_host_services pellix_linux_services{
    .name = "linux",
    .full_path_name = linux_full_path_name,
    .lower_case_buffer = linux_lower_case_buffer,
    .current_directory = linux_current_directory,
    .access = linux_access,
    .file_status = linux_file_status,
    .unlink = linux_unlink,
    .open_descriptor = linux_open_descriptor,
    .close_descriptor = linux_close_descriptor,
    .duplicate_descriptor_onto = linux_duplicate_descriptor_onto,
    .descriptor_handle = linux_descriptor_handle,
    .descriptor_from_handle = linux_descriptor_from_handle,
    .set_invalid_parameter_handler = linux_set_invalid_parameter_handler,
    .set_descriptor_mode = linux_set_descriptor_mode,
    .stream_limit = linux_stream_limit,
    .set_stream_limit = linux_set_stream_limit,
    .path_status = linux_path_status,
    .change_directory = linux_change_directory,
    .remove_directory = linux_remove_directory,
    .open_directory = linux_open_directory,
    .read_directory = linux_read_directory,
    .rewind_directory = linux_rewind_directory,
    .close_directory = linux_close_directory,
    .error_text = linux_error_text,
    .file_type = linux_file_type,
    .file_information = linux_file_information,
    .handle_information = linux_handle_information,
    .duplicate_handle = linux_duplicate_handle,
    .close_handle = linux_close_handle,
    .peek_pipe = linux_peek_pipe,
    .final_path_name = linux_final_path_name,
    .move_file = linux_move_file,
    .last_error = linux_last_error,
};

const pellix_host_services& pellix_services() { return *services_in_force; }

const pellix_host_services& pellix_set_services(const pellix_host_services& services) {
  // Only the address is kept, so services must outlive its use here. The returned table lets the
  // caller put the earlier one back; references taken from pellix_services before the change still
  // lead to the old table.
  const pellix_host_services& previous = *services_in_force;
  services_in_force = &services;
  return previous;
}
