// Path pieces of a Windows host, where '/' and '\\' both separate and a path may start with a drive:
// the last component, its length without trailing separators, and a directory joined with a name.
#pragma once

#include <cstddef>
#include <string_view>

namespace zul {

// Pointer into path at its last component (trailing separators included); the empty text at the end of a
// path of separators only.
const char* path_last_component(const char* path);
// The component's length less trailing separators, never below 1; "//" keeps 2 and a drive with one
// separator keeps 3.
std::size_t path_base_length(const char* component);
// The last component without its trailing separators ("" for a root).
std::string_view path_last_base(const char* path);
// True for a path from a root: a drive, ':' and a separator, or a leading separator.
bool path_is_absolute(const char* path);
// True for '/' and '\\'.
inline bool path_is_windows_separator(char c) { return c == '/' || c == '\\'; }
// A new heap text: directory, a '/' when neither side brings a separator (a '.' when directory is a root and
// name starts with one), then name; null with ENOMEM. Stores where name begins in the result when asked.
char* path_concat_dir_base(const char* directory, const char* name, char** name_in_result);

}  // namespace zul
