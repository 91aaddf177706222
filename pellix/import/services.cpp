// The Linux implementation of the host file services used by the path helpers.
#include "pellix/import/services.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The full path with every symbolic link resolved; the file must exist.
std::size_t linux_full_path_name(const char* name, char* buffer, std::size_t size) {
  char resolved[PATH_MAX];
  if (name == nullptr || *name == '\0' || ::realpath(name, resolved) == nullptr) return 0;
  const std::size_t length = std::strlen(resolved);
  if (length >= size) return length + 1;
  std::memcpy(buffer, resolved, length + 1);
  return length;
}

void linux_lower_case_buffer(char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
}

char* linux_current_directory(char* buffer, std::size_t size) { return ::getcwd(buffer, size); }

int linux_access(const char* name, int mode) {
  return ::access(name, mode == PELLIX_ACCESS_EXECUTE ? X_OK : F_OK) == 0 ? 0 : -1;
}

int linux_file_status(const char* name, pellix_file_status* status) {
  struct stat st;
  if (::stat(name, &st) != 0) return -1;
  status->kind = S_ISREG(st.st_mode)   ? PELLIX_FILE_REGULAR
                 : S_ISDIR(st.st_mode) ? PELLIX_FILE_DIRECTORY
                                       : PELLIX_FILE_OTHER;
  status->size = static_cast<std::uint64_t>(st.st_size);
  status->modification_time = st.st_mtime;
  return 0;
}

int linux_unlink(const char* name) { return ::unlink(name) == 0 ? 0 : -1; }

const pellix_host_services* services_in_force = &pellix_linux_services;

}  // namespace

const pellix_host_services pellix_linux_services{
    "linux",          linux_full_path_name, linux_lower_case_buffer, linux_current_directory,
    linux_access,     linux_file_status,    linux_unlink,
};

const pellix_host_services& pellix_services() { return *services_in_force; }

const pellix_host_services& pellix_set_services(const pellix_host_services& services) {
  const pellix_host_services& previous = *services_in_force;
  services_in_force = &services;
  return previous;
}
