// Host file services behind the path helpers: full path, case mapping, working directory, access, status, unlink.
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

struct pellix_host_services {
  const char* name;
  // Writes the full form of name with its NUL into buffer; answers its length, 0 on failure,
  // or the length needed (at least size) when the buffer is too small.
  std::size_t (*full_path_name)(const char* name, char* buffer, std::size_t size);
  // Lower-cases length bytes in place by the host's rules.
  void (*lower_case_buffer)(char* text, std::size_t length);
  // Fills buffer with the working directory; null on failure.
  char* (*current_directory)(char* buffer, std::size_t size);
  // 0 when the file exists with the PELLIX_ACCESS_* permission, -1 otherwise.
  int (*access)(const char* name, int mode);
  // 0 after filling status, -1 on failure.
  int (*file_status)(const char* name, pellix_file_status* status);
  // 0 after removing the file, -1 on failure.
  int (*unlink)(const char* name);
};

extern const pellix_host_services pellix_linux_services;

// The services in force (the Linux ones unless replaced).
const pellix_host_services& pellix_services();
// Replaces the services (which must outlive their use); answers the previous ones.
const pellix_host_services& pellix_set_services(const pellix_host_services& services);
