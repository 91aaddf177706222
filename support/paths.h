// File-name comparison, base names, canonical paths, path splitting and the relocated install prefix.
#pragma once

#include <cstdint>

// How the host spells and compares file names. The program runs with PATH_RULES_LINUX;
// PATH_RULES_WINDOWS keeps the Windows spelling available (case folding, '\\', drives).
struct path_rules {
  const char* name;
  bool fold_case;             // letters compare without regard to case
  bool backslash_separator;   // '\\' separates components as well as '/'
  bool drive_letters;         // a leading letter and ':' name a drive
  bool lower_case_canonical;  // canonical paths are lower-cased
  char path_list_separator;   // between the entries of PATH
  const char* executable_suffix;  // tried after the bare name in a PATH search, or null
  unsigned full_path_room;    // bytes of the buffer that receives a full path
};

inline constexpr path_rules PATH_RULES_LINUX{"linux", false, false, false, false, ':', nullptr, 4096};
inline constexpr path_rules PATH_RULES_WINDOWS{"windows", true, true, true, true, ';', ".exe", 260};

// The rules in force (PATH_RULES_LINUX unless changed).
const path_rules& path_host_rules();
// Switches the rules (which must outlive their use); answers the previous ones.
const path_rules& path_set_host_rules(const path_rules& rules);

int file_name_compare(const char* a, const char* b);
int file_name_compare_prefix(const char* a, const char* b, std::uint64_t count);
int file_name_equal(const char* a, const char* b);
int file_name_equal_canonical(const char* a, const char* b);
std::uint32_t file_name_hash(const char* name);
bool path_is_separator(int c);

// Pointer into path after its last separator (after a leading drive under drive rules).
const char* path_base_name(const char* path);
char* path_base_name(char* path);
const char* path_base_name_forward_slash(const char* path);
char* path_base_name_forward_slash(char* path);

// New heap text: the host's full path (lower-cased under those rules), or a plain copy.
char* path_canonical_copy(const char* path);
// New null-terminated list of new texts, each component with its separators; null for "" or exhaustion.
char** path_split_components(const char* path, int* count);
// Frees a list made by path_split_components.
void path_components_free(char** components);

// The prefix reached from where the running program really is, when it was moved from
// binary_directory; null when nothing applies. The caller frees the result.
char* relocated_prefix(const char* program, const char* binary_directory, const char* prefix);
char* relocated_prefix_keep_links(const char* program, const char* binary_directory, const char* prefix);

// The current directory, read once and kept; null (and retried later) when the host cannot give it.
const char* current_directory_cached();
// Removes path only when it is a regular file; 1 (nothing removed) otherwise.
int unlink_regular_file(const char* path);
