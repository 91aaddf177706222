// File names compared and split by the host's rules, canonical paths and the relocated install prefix.
#include "support/paths.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "pellix/import/services.h"
#include "support/alloc.h"
#include "support/strings.h"

namespace {
// Every comparison, split and PATH search below reads its rules through this one pointer, so a
// switch takes effect at the next call. The pointer is not owned.
const path_rules* rules_in_force = &PATH_RULES_LINUX;

// The byte as the host compares it: folded to lower case and with '/' spelt '\\' where both separate.
unsigned char fold_for_compare(unsigned char c) {
  // Both steps map two spellings to one byte: under the Windows rules "A/b" and "a\B" both become
  // "a\b" and compare equal.
  const path_rules& rules = *rules_in_force;
  if (rules.fold_case) c = char_lower_table[c];
  if (rules.backslash_separator && c == '/') c = '\\';
  return c;
}

bool starts_with_drive(const char* path) {
  return rules_in_force->drive_letters && char_is_alpha(path[0]) && path[1] == ':';
}
}  // namespace

const path_rules& path_host_rules() { return *rules_in_force; }

// Only the address is stored, so a temporary must not be passed. Hashes from file_name_hash depend
// on the rules as well, and values computed before a switch do not match those computed after it.
const path_rules& path_set_host_rules(const path_rules& rules) {
  const path_rules& previous = *rules_in_force;
  rules_in_force = &rules;
  return previous;
}

bool path_is_separator(int c) { return c == '/' || (rules_in_force->backslash_separator && c == '\\'); }

// Orders by the folded bytes as unsigned values. The test for the terminator comes after the test
// for a difference, so one check covers both texts and neither is read past its end, even with the
// count of UINT64_MAX that file_name_compare passes.
int file_name_compare_prefix(const char* a, const char* b, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) {
    const int c1 = fold_for_compare(static_cast<unsigned char>(a[i]));
    const int c2 = fold_for_compare(static_cast<unsigned char>(b[i]));
    if (c1 != c2) return c1 - c2;
    if (c1 == 0) return 0;
  }
  return 0;
}

int file_name_compare(const char* a, const char* b) { return file_name_compare_prefix(a, b, UINT64_MAX); }

int file_name_equal(const char* a, const char* b) { return file_name_compare(a, b) == 0 ? 1 : 0; }

int file_name_equal_canonical(const char* a, const char* b) {
  char* ca = path_canonical_copy(a);
  char* cb = path_canonical_copy(b);
  // Without room for the canonical forms the names themselves are compared.
  const int equal = file_name_equal(ca != nullptr ? ca : a, cb != nullptr ? cb : b);
  std::free(ca);
  std::free(cb);
  return equal;
}

// Names that file_name_compare calls equal must hash alike, so this folds the same differences. It
// turns '\\' into '/' where the comparison goes the other way, which groups the names identically.
// The arithmetic wraps modulo 2^32: "a" gives 97 - 113 = 0xFFFFFFF0.
std::uint32_t file_name_hash(const char* name) {
  const path_rules& rules = *rules_in_force;
  std::uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
    unsigned char c = *p;
    if (rules.backslash_separator && c == '\\') c = '/';
    if (rules.fold_case) c = char_lower_table[c];
    h = h * 67 + c - 113;
  }
  return h;
}

const char* path_base_name(const char* path) {
  // The ':' is no separator, so the drive is stepped over first: under drive rules "c:x.h" has the
  // base name "x.h". A path that ends in a separator has an empty base name.
  if (starts_with_drive(path)) path += 2;
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (path_is_separator(*p)) base = p + 1;
  return base;
}

char* path_base_name(char* path) { return const_cast<char*>(path_base_name(static_cast<const char*>(path))); }

const char* path_base_name_forward_slash(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

char* path_base_name_forward_slash(char* path) {
  return const_cast<char*>(path_base_name_forward_slash(static_cast<const char*>(path)));
}

char* path_canonical_copy(const char* path) {
  const path_rules& rules = *rules_in_force;
  const pellix_host_services& host = pellix_services();
  std::string buffer(rules.full_path_room, '\0');
  const std::size_t length = host.full_path_name(path, buffer.data(), buffer.size());
  // Zero means the host gave no path, and a length that fills the buffer means it did not fit with
  // its terminator. In both cases the caller gets its own spelling back, not lower-cased.
  if (length == 0 || length >= buffer.size()) return ::strdup(path);
  if (rules.lower_case_canonical) host.lower_case_buffer(buffer.data(), length);
  return ::strdup(buffer.c_str());
}

void path_components_free(char** components) {
  if (components == nullptr) return;
  for (char** p = components; *p != nullptr; ++p) std::free(*p);
  std::free(components);
}

char** path_split_components(const char* path, int* count) {
  if (path == nullptr || *path == '\0') return nullptr;
  // A path of n bytes has at most n components.
  const std::size_t room = std::strlen(path) + 1;
  // The zero fill keeps the list null-terminated at every moment, so path_components_free can
  // release a half-built list when a later piece cannot be allocated.
  char** list = static_cast<char**>(std::calloc(room, sizeof(char*)));
  if (list == nullptr) return nullptr;
  int n = 0;
  const char* p = path;
  auto add = [&](const char* start, const char* end) {
    char* piece = static_cast<char*>(std::malloc(static_cast<std::size_t>(end - start) + 1));
    if (piece == nullptr) return false;
    std::memcpy(piece, start, static_cast<std::size_t>(end - start));
    piece[end - start] = '\0';
    list[n++] = piece;
    return true;
  };
  // A drive and the separator after it form one component, so "C:\a\b" splits into "C:\", "a\" and
  // "b".
  if (starts_with_drive(p) && path_is_separator(p[2])) {
    if (!add(p, p + 3)) return path_components_free(list), nullptr;
    p += 3;
  }
  while (*p != '\0') {
    // A run of separators stays with the name before it, and a leading one forms a component
    // alone: "/usr//lib" gives "/", "usr//" and "lib". Joining the pieces therefore restores the
    // path exactly.
    const char* start = p;
    while (*p != '\0' && !path_is_separator(*p)) ++p;
    while (path_is_separator(*p)) ++p;
    if (!add(start, p)) return path_components_free(list), nullptr;
  }
  list[n] = nullptr;
  if (count != nullptr) *count = n;
  return list;
}

namespace {

// Owns a component list for the length of a computation.
struct component_list {
  char** items = nullptr;
  int count = 0;
  explicit component_list(const char* path) { items = path_split_components(path, &count); }
  ~component_list() { path_components_free(items); }
  // A copy would free the same list twice.
  component_list(const component_list&) = delete;
  component_list& operator=(const component_list&) = delete;
};

bool is_regular_file(const char* name) {
  pellix_file_status status;
  return pellix_services().file_status(name, &status) == 0 && status.kind == PELLIX_FILE_REGULAR;
}

// The program found along PATH as a new heap text, or null when no entry holds it.
char* search_path_for(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return nullptr;
  const path_rules& rules = *rules_in_force;
  const pellix_host_services& host = pellix_services();
  // Room for the longest case, where PATH is a single entry: the entry, a "./" or '/', the
  // program, a suffix of up to five characters and the terminator. A rule set with a longer suffix
  // needs more here.
  const std::size_t room = std::strlen(path) + 2 + std::strlen(program) + 5 + 1;
  char* name = static_cast<char*>(std::malloc(room));
  if (name == nullptr) return nullptr;
  for (const char* entry = path;;) {
    const char* end = std::strchr(entry, rules.path_list_separator);
    if (end == nullptr) end = entry + std::strlen(entry);
    std::size_t length = static_cast<std::size_t>(end - entry);
    // An empty entry in PATH stands for the current directory.
    if (length == 0) {
      std::memcpy(name, "./", 2);
      length = 2;
    } else {
      std::memcpy(name, entry, length);
      if (!path_is_separator(name[length - 1])) name[length++] = '/';
    }
    std::strcpy(name + length, program);
    bool found = host.access(name, PELLIX_ACCESS_EXECUTE) == 0;
    if (!found && rules.executable_suffix != nullptr) {
      std::strcat(name, rules.executable_suffix);
      found = host.access(name, PELLIX_ACCESS_EXECUTE) == 0;
    }
    // A directory can pass the execute check too, so the kind of file is tested before the name is
    // accepted.
    if (found && is_regular_file(name)) return name;
    if (*end == '\0') break;
    entry = end + 1;
  }
  std::free(name);
  return nullptr;
}

bool same_components(char* const* a, char* const* b, int count) {
  for (int i = 0; i < count; ++i)
    if (std::strcmp(a[i], b[i]) != 0) return false;
  return true;
}

// Works on directory components. With program "/opt/t/bin/cc", binary_directory "/usr/bin/" and
// prefix "/usr/lib/", the shared part is "/usr/", one "../" climbs out of "bin/", and the result
// is "/opt/t/bin/../lib/". The components keep their separators, so "bin" and "bin/" count as
// different.
char* relocate(const char* program, const char* binary_directory, const char* prefix, bool resolve_links) {
  if (program == nullptr || binary_directory == nullptr || prefix == nullptr) return nullptr;
  // A bare name says nothing about its directory, so it is looked up along PATH. If that finds
  // nothing, the name is used as given.
  char* found = path_base_name(program) == program ? search_path_for(program) : nullptr;
  const char* located = found != nullptr ? found : program;
  char* full = resolve_links ? path_canonical_copy(located) : ::strdup(located);
  std::free(found);
  if (full == nullptr) return nullptr;
  component_list prog(full);
  std::free(full);
  component_list bin(binary_directory);
  if (prog.items == nullptr || bin.items == nullptr) return nullptr;
  // The program's own name is not part of its directory.
  std::free(prog.items[--prog.count]);
  prog.items[prog.count] = nullptr;
  // Null when the program has no directory part, or when it still sits in binary_directory and
  // nothing has moved.
  if (prog.count == 0 || (prog.count == bin.count && same_components(prog.items, bin.items, bin.count)))
    return nullptr;
  component_list pre(prefix);
  if (pre.items == nullptr) return nullptr;
  int shared = 0;
  while (shared < bin.count && shared < pre.count && std::strcmp(bin.items[shared], pre.items[shared]) == 0)
    ++shared;
  // Without a common start there is no relative way from the binary directory to the prefix.
  if (shared == 0) return nullptr;
  std::string result;
  for (int i = 0; i < prog.count; ++i) result += prog.items[i];
  for (int i = shared; i < bin.count; ++i) result += "../";
  for (int i = shared; i < pre.count; ++i) result += pre.items[i];
  return ::strdup(result.c_str());
}

}  // namespace

char* relocated_prefix(const char* program, const char* binary_directory, const char* prefix) {
  return relocate(program, binary_directory, prefix, true);
}

char* relocated_prefix_keep_links(const char* program, const char* binary_directory, const char* prefix) {
  return relocate(program, binary_directory, prefix, false);
}

// The text stays owned by this function and must not be freed. It does not follow a later change
// of directory.
const char* current_directory_cached() {
  static char* cached = nullptr;
  if (cached == nullptr) {
    const std::size_t room = rules_in_force->full_path_room + 1;
    char* buffer = static_cast<char*>(malloc_or_die(room));
    if (pellix_services().current_directory(buffer, room) == nullptr) {
      std::free(buffer);
      return nullptr;
    }
    cached = buffer;
  }
  return cached;
}

int unlink_regular_file(const char* path) {
  if (!is_regular_file(path)) return 1;
  return pellix_services().unlink(path);
}
