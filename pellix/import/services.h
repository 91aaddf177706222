// Host services behind the portability layer and the path helpers: the Windows C runtime and Windows calls that
// the layer makes, with stand-ins for their types and constants, and the table that carries them.
#pragma once

#include <cstddef>
#include <cstdint>

enum pellix_file_kind : int {
  PELLIX_FILE_OTHER = 0,
  PELLIX_FILE_REGULAR = 1,
  PELLIX_FILE_DIRECTORY = 2,
};

struct pellix_file_status {
  pellix_file_kind kind;
  std::uint64_t size;
  std::int64_t modification_time;
};

inline constexpr int PELLIX_ACCESS_EXISTS = 0;
inline constexpr int PELLIX_ACCESS_EXECUTE = 1;

// Windows types. A handle is an integer wide enough for a pointer; -1 is the invalid handle.
using pellix_handle = std::intptr_t;
using pellix_dword = std::uint32_t;
inline constexpr pellix_handle PELLIX_INVALID_HANDLE_VALUE = -1;

// 100-nanosecond intervals since 1601-01-01 UTC, in two 32-bit halves.
struct pellix_filetime {
  pellix_dword low;
  pellix_dword high;
};

// What GetFileInformationByHandle reports about an open file.
struct pellix_by_handle_file_information {
  pellix_dword attributes;
  pellix_filetime creation_time;
  pellix_filetime last_access_time;
  pellix_filetime last_write_time;
  pellix_dword volume_serial_number;
  pellix_dword size_high;
  pellix_dword size_low;
  pellix_dword link_count;
  pellix_dword index_high;
  pellix_dword index_low;
};

// The C runtime's status record with 64-bit times. Device and inode are wide enough for the build host's file
// identities (the Windows runtime leaves both 0), so that directories can be told apart by them.
struct pellix_stat {
  std::uint32_t device;
  std::uint64_t inode;
  std::uint16_t mode;
  std::int16_t link_count;
  std::int16_t user;
  std::int16_t group;
  std::uint32_t special_device;
  std::int64_t size;
  std::int64_t access_time;
  std::int64_t modification_time;
  std::int64_t change_time;
};

// The runtime's invalid-parameter handler: expression, function, file, line, reserved.
using pellix_invalid_parameter_handler = void (*)(const wchar_t*, const wchar_t*, const wchar_t*, unsigned,
                                                  std::uintptr_t);

// A directory stream of the runtime; only the services look inside.
struct pellix_directory_stream;

// Open flags of the Windows C runtime.
inline constexpr int PELLIX_O_RDONLY = 0;
inline constexpr int PELLIX_O_WRONLY = 1;
inline constexpr int PELLIX_O_RDWR = 2;
inline constexpr int PELLIX_O_ACCMODE = 3;
inline constexpr int PELLIX_O_APPEND = 0x8;
inline constexpr int PELLIX_O_NOINHERIT = 0x80;
inline constexpr int PELLIX_O_CREAT = 0x100;
inline constexpr int PELLIX_O_TRUNC = 0x200;
inline constexpr int PELLIX_O_EXCL = 0x400;
inline constexpr int PELLIX_O_TEXT = 0x4000;
inline constexpr int PELLIX_O_BINARY = 0x8000;
// Permission modes of a created file.
inline constexpr int PELLIX_S_IWRITE = 0x80;
inline constexpr int PELLIX_S_IREAD = 0x100;

// File types and permission bits of a status record.
inline constexpr std::uint16_t PELLIX_S_IFMT = 0xF000;
inline constexpr std::uint16_t PELLIX_S_IFDIR = 0x4000;
inline constexpr std::uint16_t PELLIX_S_IFREG = 0x8000;
inline constexpr std::uint16_t PELLIX_S_IFIFO = 0x1000;
inline constexpr std::uint16_t PELLIX_S_IFCHR = 0x2000;
inline constexpr std::uint16_t PELLIX_S_READ_ALL = 0444;
inline constexpr std::uint16_t PELLIX_S_WRITE_ALL = 0222;
inline constexpr std::uint16_t PELLIX_S_EXECUTE_ALL = 0111;

// The Windows runtime's limit below which no stream limit is accepted.
inline constexpr int PELLIX_STREAM_LIMIT_MINIMUM = 20;
// MAX_PATH, the classic bound of a Windows path with its NUL.
inline constexpr std::size_t PELLIX_MAX_PATH = 260;

// GetFileType answers.
inline constexpr pellix_dword PELLIX_FILE_TYPE_UNKNOWN = 0;
inline constexpr pellix_dword PELLIX_FILE_TYPE_DISK = 1;
inline constexpr pellix_dword PELLIX_FILE_TYPE_CHAR = 2;
inline constexpr pellix_dword PELLIX_FILE_TYPE_PIPE = 3;
// File attributes.
inline constexpr pellix_dword PELLIX_FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr pellix_dword PELLIX_FILE_ATTRIBUTE_DIRECTORY = 0x10;
// GetHandleInformation flag of an inheritable handle.
inline constexpr pellix_dword PELLIX_HANDLE_FLAG_INHERIT = 0x1;
// MoveFileEx flag that lets the move replace an existing file.
inline constexpr pellix_dword PELLIX_MOVEFILE_REPLACE_EXISTING = 0x1;
// GetFinalPathNameByHandle flag: the path without its volume name.
inline constexpr pellix_dword PELLIX_VOLUME_NAME_NONE = 0x4;

// Windows error codes (GetLastError).
inline constexpr pellix_dword PELLIX_ERROR_INVALID_FUNCTION = 1;
inline constexpr pellix_dword PELLIX_ERROR_FILE_NOT_FOUND = 2;
inline constexpr pellix_dword PELLIX_ERROR_PATH_NOT_FOUND = 3;
inline constexpr pellix_dword PELLIX_ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr pellix_dword PELLIX_ERROR_ACCESS_DENIED = 5;
inline constexpr pellix_dword PELLIX_ERROR_INVALID_HANDLE = 6;
inline constexpr pellix_dword PELLIX_ERROR_INVALID_ACCESS = 12;
inline constexpr pellix_dword PELLIX_ERROR_OUTOFMEMORY = 14;
inline constexpr pellix_dword PELLIX_ERROR_CURRENT_DIRECTORY = 16;
inline constexpr pellix_dword PELLIX_ERROR_NOT_SAME_DEVICE = 17;
inline constexpr pellix_dword PELLIX_ERROR_WRITE_PROTECT = 19;
inline constexpr pellix_dword PELLIX_ERROR_WRITE_FAULT = 29;
inline constexpr pellix_dword PELLIX_ERROR_READ_FAULT = 30;
inline constexpr pellix_dword PELLIX_ERROR_GEN_FAILURE = 31;
inline constexpr pellix_dword PELLIX_ERROR_SHARING_VIOLATION = 32;
inline constexpr pellix_dword PELLIX_ERROR_HANDLE_DISK_FULL = 39;
inline constexpr pellix_dword PELLIX_ERROR_FILE_EXISTS = 80;
inline constexpr pellix_dword PELLIX_ERROR_INVALID_PARAMETER = 87;
inline constexpr pellix_dword PELLIX_ERROR_BUFFER_OVERFLOW = 111;
inline constexpr pellix_dword PELLIX_ERROR_DISK_FULL = 112;
inline constexpr pellix_dword PELLIX_ERROR_INVALID_TARGET_HANDLE = 114;
inline constexpr pellix_dword PELLIX_ERROR_INVALID_NAME = 123;
inline constexpr pellix_dword PELLIX_ERROR_DIRECT_ACCESS_HANDLE = 130;
inline constexpr pellix_dword PELLIX_ERROR_BAD_PATHNAME = 161;
inline constexpr pellix_dword PELLIX_ERROR_ALREADY_EXISTS = 183;
inline constexpr pellix_dword PELLIX_ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr pellix_dword PELLIX_ERROR_FILE_TOO_LARGE = 223;
inline constexpr pellix_dword PELLIX_ERROR_DIRECTORY = 267;
inline constexpr pellix_dword PELLIX_ERROR_DISK_TOO_FRAGMENTED = 302;
inline constexpr pellix_dword PELLIX_ERROR_DELETE_PENDING = 303;

struct pellix_host_services {
  const char* name;
  // Writes the full form of name with its NUL into buffer; answers its length, 0 on failure,
  // or the length needed (at least size) when the buffer is too small.
  std::size_t (*full_path_name)(const char* name, char* buffer, std::size_t size);
  // Lower-cases length bytes in place by the host's rules.
  void (*lower_case_buffer)(char* text, std::size_t length);
  // _getcwd: fills buffer with the working directory, or answers a new heap block when buffer is null;
  // null with errno on failure (ERANGE when it does not fit).
  char* (*current_directory)(char* buffer, std::size_t size);
  // 0 when the file exists with the PELLIX_ACCESS_* permission, -1 otherwise.
  int (*access)(const char* name, int mode);
  // 0 after filling status, -1 on failure.
  int (*file_status)(const char* name, pellix_file_status* status);
  // 0 after removing the file, -1 on failure.
  int (*unlink)(const char* name);

  // The C runtime's descriptors; failures are -1 with errno. The calls marked "checked" call the installed
  // invalid-parameter handler on a bad descriptor, and end the process when there is none.
  // _open with PELLIX_O_* flags and, when creating, PELLIX_S_* mode.
  int (*open_descriptor)(const char* path, int flags, int mode);
  // _close (checked).
  int (*close_descriptor)(int descriptor);
  // _dup2 (checked): 0 once wanted is a copy of descriptor.
  int (*duplicate_descriptor_onto)(int descriptor, int wanted);
  // _get_osfhandle (checked): the descriptor's handle, or PELLIX_INVALID_HANDLE_VALUE with EBADF.
  pellix_handle (*descriptor_handle)(int descriptor);
  // _open_osfhandle: a descriptor that owns handle from now on.
  int (*descriptor_from_handle)(pellix_handle handle, int flags);
  // _set_invalid_parameter_handler: installs handler, answers the previous one.
  pellix_invalid_parameter_handler (*set_invalid_parameter_handler)(pellix_invalid_parameter_handler handler);
  // _setmode (checked): sets PELLIX_O_TEXT or PELLIX_O_BINARY, answers the previous mode.
  int (*set_descriptor_mode)(int descriptor, int mode);
  // _getmaxstdio and _setmaxstdio (checked: a limit out of range is an invalid parameter).
  int (*stream_limit)();
  int (*set_stream_limit)(int limit);
  // _stat64.
  int (*path_status)(const char* path, pellix_stat* status);
  // _chdir and _rmdir.
  int (*change_directory)(const char* path);
  int (*remove_directory)(const char* path);
  // Directory streams: open (null with errno), next entry name (null at the end, or with errno set on an
  // error), back to the first entry, close (-1 with errno).
  pellix_directory_stream* (*open_directory)(const char* path);
  const char* (*read_directory)(pellix_directory_stream* stream);
  void (*rewind_directory)(pellix_directory_stream* stream);
  int (*close_directory)(pellix_directory_stream* stream);
  // The runtime's strerror: its text for number, possibly null or empty.
  const char* (*error_text)(int number);

  // Windows calls; a false or 0 answer leaves the reason for last_error.
  pellix_dword (*file_type)(pellix_handle handle);
  bool (*file_information)(pellix_handle handle, pellix_by_handle_file_information* information);
  // GetHandleInformation: the PELLIX_HANDLE_FLAG_* flags.
  bool (*handle_information)(pellix_handle handle, pellix_dword* flags);
  // DuplicateHandle within this process with the same access.
  bool (*duplicate_handle)(pellix_handle handle, bool inheritable, pellix_handle* duplicate);
  bool (*close_handle)(pellix_handle handle);
  // PeekNamedPipe: the bytes waiting to be read.
  bool (*peek_pipe)(pellix_handle handle, pellix_dword* available);
  // GetFinalPathNameByHandleA, null when the system lacks it: the length written without the NUL, the size
  // needed with the NUL when the buffer is too small, 0 on failure.
  pellix_dword (*final_path_name)(pellix_handle handle, char* buffer, pellix_dword size, pellix_dword flags);
  // MoveFileExA with PELLIX_MOVEFILE_* flags.
  bool (*move_file)(const char* from, const char* to, pellix_dword flags);
  // GetLastError.
  pellix_dword (*last_error)();
};

extern const pellix_host_services pellix_linux_services;

// The services in force (the Linux ones unless replaced).
const pellix_host_services& pellix_services();
// Replaces the services (which must outlive their use); answers the previous ones.
const pellix_host_services& pellix_set_services(const pellix_host_services& services);
