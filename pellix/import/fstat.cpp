// File status from Windows handles: disk files from their by-handle information, devices and pipes by type.
#include "pellix/import/fstat.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "pellix/import/descriptors.h"
#include "pellix/import/fchdir.h"
#include "pellix/import/windows-errors.h"

namespace zul {

namespace {

constexpr windows_error_mapping INFORMATION_ERRORS[] = {
    {PELLIX_ERROR_ACCESS_DENIED, EACCES}, {PELLIX_ERROR_SHARING_VIOLATION, EACCES},
    {PELLIX_ERROR_OUTOFMEMORY, ENOMEM},   {PELLIX_ERROR_WRITE_FAULT, EIO},
    {PELLIX_ERROR_READ_FAULT, EIO},       {PELLIX_ERROR_GEN_FAILURE, EIO},
};

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01, and in a second.
constexpr std::uint64_t FILETIME_UNIX_EPOCH = 116444736000000000;
constexpr std::uint64_t FILETIME_TICKS_PER_SECOND = 10000000;

// The link count field is a signed 16-bit number.
constexpr pellix_dword LINK_COUNT_LIMIT = 32767;

char lower_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower_case(a[i]) != lower_case(b[i])) return false;
  return true;
}

// Windows runs a file by its suffix alone.
bool has_program_suffix(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) return false;
  const std::string_view suffix(dot + 1);
  for (std::string_view program : {"exe", "bat", "cmd", "com"})
    if (equal_ignoring_case(suffix, program)) return true;
  return false;
}

// Whether the file behind handle is a program by its name, or by the name the handle was opened with; a file
// whose name cannot be had counts as one, since refusing to run a program is the worse mistake.
bool is_program(pellix_handle handle, const char* name) {
  if (name != nullptr) return has_program_suffix(name);
  const auto final_path_name = pellix_services().final_path_name;
  if (final_path_name == nullptr) return true;
  char path[PELLIX_MAX_PATH];
  const pellix_dword length = final_path_name(handle, path, sizeof path, PELLIX_VOLUME_NAME_NONE);
  if (length == 0 || length >= sizeof path) return true;
  return has_program_suffix(path);
}

std::uint16_t disk_file_mode(const pellix_by_handle_file_information& information, pellix_handle handle,
                             const char* name) {
  const bool read_only = (information.attributes & PELLIX_FILE_ATTRIBUTE_READONLY) != 0;
  const std::uint16_t writable = read_only ? 0 : PELLIX_S_WRITE_ALL;
  if ((information.attributes & PELLIX_FILE_ATTRIBUTE_DIRECTORY) != 0)
    return PELLIX_S_IFDIR | PELLIX_S_READ_ALL | PELLIX_S_EXECUTE_ALL | writable;
  std::uint16_t mode = PELLIX_S_IFREG | PELLIX_S_READ_ALL | writable;
  // An empty file runs nothing, whatever its name.
  const bool empty = information.size_high == 0 && information.size_low == 0;
  if (!empty && is_program(handle, name)) mode |= PELLIX_S_EXECUTE_ALL;
  return mode;
}

int disk_file_status(pellix_handle handle, const char* name, pellix_stat* status) {
  const pellix_host_services& host = pellix_services();
  pellix_by_handle_file_information information;
  if (!host.file_information(handle, &information)) {
    errno = errno_of_windows_error(INFORMATION_ERRORS, host.last_error(), EINVAL);
    return -1;
  }
  *status = {};
  status->mode = disk_file_mode(information, handle, name);
  const pellix_dword links = information.link_count < LINK_COUNT_LIMIT ? information.link_count : LINK_COUNT_LIMIT;
  status->link_count = static_cast<std::int16_t>(links);
  status->size = static_cast<std::int64_t>(std::uint64_t{information.size_high} << 32 | information.size_low);
  status->access_time = filetime_to_posix_seconds(&information.last_access_time);
  status->modification_time = filetime_to_posix_seconds(&information.last_write_time);
  status->change_time = filetime_to_posix_seconds(&information.creation_time);
  return 0;
}

// Devices and pipes have no times and no permissions; a pipe's size is what waits in it.
int stream_status(std::uint16_t type, std::int64_t size, pellix_stat* status) {
  *status = {};
  status->mode = type;
  status->link_count = 1;
  status->size = size;
  return 0;
}

std::int64_t bytes_waiting(pellix_handle handle) {
  pellix_dword available = 0;
  return pellix_services().peek_pipe(handle, &available) ? available : 0;
}

}  // namespace

int fstat(int descriptor, pellix_stat* status) {
  if (const char* name = directory_name_of_descriptor(descriptor)) return pellix_services().path_status(name, status);
  const pellix_handle handle = descriptor_to_handle(descriptor);
  if (handle == PELLIX_INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  return stat_by_handle(handle, nullptr, status);
}

int stat_by_handle(pellix_handle handle, const char* name, pellix_stat* status) {
  switch (pellix_services().file_type(handle)) {
    case PELLIX_FILE_TYPE_DISK: return disk_file_status(handle, name, status);
    case PELLIX_FILE_TYPE_CHAR: return stream_status(PELLIX_S_IFCHR, 0, status);
    case PELLIX_FILE_TYPE_PIPE: return stream_status(PELLIX_S_IFIFO, bytes_waiting(handle), status);
    default: errno = ENOENT; return -1;
  }
}

std::int64_t filetime_to_posix_seconds(const pellix_filetime* time) {
  const std::uint64_t ticks = std::uint64_t{time->high} << 32 | time->low;
  if (ticks == 0) return 0;
  if (ticks >= FILETIME_UNIX_EPOCH)
    return static_cast<std::int64_t>((ticks - FILETIME_UNIX_EPOCH) / FILETIME_TICKS_PER_SECOND);
  // Before 1970: round down, as POSIX times do, so that a time half a second before 1970 is -1.
  const std::uint64_t before = FILETIME_UNIX_EPOCH - ticks;
  return -static_cast<std::int64_t>((before + FILETIME_TICKS_PER_SECOND - 1) / FILETIME_TICKS_PER_SECOND);
}

}  // namespace zul
