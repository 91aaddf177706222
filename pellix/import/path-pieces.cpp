// Path pieces with Windows separators and drives.
#include "pellix/import/path-pieces.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "pellix/import/alloc.h"

namespace zul {

namespace {

constexpr auto is_separator = path_is_windows_separator;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The letter test comes first, so path[1] is read only when path[0] is not the NUL. "c:x" gives 2,
// "/c:" gives 0.
std::size_t drive_prefix_length(const char* path) { return is_ascii_letter(path[0]) && path[1] == ':' ? 2 : 0; }

}  // namespace

bool path_is_absolute(const char* path) { return is_separator(path[drive_prefix_length(path)]); }

// The component moves only when a name follows a separator: "c:/a/b//" starts at "a", moves to "b"
// and stays there, giving "b//". For "c:" the result is the empty text after the drive.
const char* path_last_component(const char* path) {
  const char* p = path + drive_prefix_length(path);
  while (is_separator(*p)) ++p;
  const char* component = p;
  bool after_separator = false;
  for (; *p != '\0'; ++p) {
    if (is_separator(*p)) {
      after_separator = true;
    } else if (after_separator) {
      component = p;
      after_separator = false;
    }
  }
  return component;
}

std::size_t path_base_length(const char* component) {
  const std::size_t full = std::strlen(component);
  std::size_t length = full;
  while (length > 1 && is_separator(component[length - 1])) --length;
  // "//" may name a network root of its own, and "c:/" is the root of a drive where "c:" is its current
  // directory: both keep their separators.
  if (length == 1 && full == 2 && is_separator(component[0]) && is_separator(component[1])) return 2;
  const std::size_t drive = drive_prefix_length(component);
  if (drive != 0 && length == drive && is_separator(component[drive])) return drive + 1;
  return length;
}

std::string_view path_last_base(const char* path) {
  const char* component = path_last_component(path);
  return {component, path_base_length(component)};
}

char* path_concat_dir_base(const char* directory, const char* name, char** name_in_result) {
  const char* base = path_last_component(directory);
  const std::size_t base_length = path_base_length(base);
  // Trailing separators of the directory are left out: "a/b//" counts as 3, so joining it with "c"
  // gives "a/b/c".
  const std::size_t directory_length = static_cast<std::size_t>(base - directory) + base_length;
  char joiner = '\0';
  // An empty base means a root, a bare drive or an empty directory. No '/' is added then, so "c:"
  // with "x" stays the drive-relative "c:x".
  if (base_length != 0) {
    if (!is_separator(directory[directory_length - 1]) && !is_separator(name[0])) joiner = '/';
  } else if (is_separator(name[0])) {
    joiner = '.';  // a root and a name that starts with a separator would make "//", a network root
  }
  const std::size_t name_length = std::strlen(name);
  const std::size_t joiner_length = joiner != '\0' ? 1 : 0;
  // Compared by subtraction, since the sum itself could wrap and lead to a block that is too
  // small.
  if (name_length > SIZE_MAX - directory_length - joiner_length - 1) {
    errno = ENOMEM;
    return nullptr;
  }
  char* result = static_cast<char*>(zul::malloc(directory_length + joiner_length + name_length + 1));
  if (result == nullptr) return nullptr;
  std::memcpy(result, directory, directory_length);
  char* p = result + directory_length;
  if (joiner != '\0') *p++ = joiner;
  // Points into result, past the joiner, so it lives no longer than result does.
  if (name_in_result != nullptr) *name_in_result = p;
  std::memcpy(p, name, name_length + 1);
  return result;
}

}  // namespace zul
