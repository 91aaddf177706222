// The directory table: the absolute name of the directory behind each descriptor that stands for one.
#include "pellix/import/fchdir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pellix/import/alloc.h"
#include "pellix/import/descriptors.h"
#include "pellix/import/errno-guard.h"
#include "pellix/import/getcwd.h"
#include "pellix/import/path-pieces.h"
#include "pellix/import/services.h"

namespace zul {

namespace {

// Names indexed by descriptor; null where a descriptor stands for no directory.
struct directory_name_table {
  char** names = nullptr;
  std::size_t size = 0;
  const char* name_of(int descriptor) const {
    return descriptor >= 0 && static_cast<std::size_t>(descriptor) < size ? names[descriptor] : nullptr;
  }
};

directory_name_table table;

// A broken promise of a caller inside the layer: the runtime's assertion report, then the end of the process.
void check(bool holds, const char* condition, unsigned line = __builtin_LINE()) {
  if (holds) return;
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %u\n", condition, "pellix/import/fchdir", line);
  std::abort();
}

// Room for descriptor's entry, which is left empty; false (errno set) when the table cannot grow.
bool directory_table_ensure_slot(int descriptor) {
  const auto slot = static_cast<std::size_t>(descriptor);
  if (slot < table.size) {
    zul::free(table.names[slot]);
    table.names[slot] = nullptr;
    return true;
  }
  const std::size_t grown = table.size * 2 + 1 > slot + 1 ? table.size * 2 + 1 : slot + 1;
  auto* names = static_cast<char**>(zul::realloc(table.names, grown * sizeof(char*)));
  if (names == nullptr) return false;
  for (std::size_t i = table.size; i < grown; ++i) names[i] = nullptr;
  table.names = names;
  table.size = grown;
  return true;
}

// A new heap text naming the directory from the root; null with errno on failure.
char* absolute_directory_name(const char* name) {
  if (path_is_absolute(name)) return zul::strdup(name);
  char* current = zul::getcwd(nullptr, 0);
  if (current == nullptr || std::strcmp(name, ".") == 0) return current;
  char* joined = path_concat_dir_base(current, name, nullptr);
  zul::free(current);
  return joined;
}

// Closes descriptor after a failure, keeping the failure's error number; answers -1.
int close_after_failure(int descriptor) {
  const errno_guard keep;
  zul::close(descriptor);
  return -1;
}

}  // namespace

int directory_table_register(int descriptor, const char* name) {
  check(0 <= descriptor, "0 <= fd");
  char* absolute = directory_table_ensure_slot(descriptor) ? absolute_directory_name(name) : nullptr;
  if (absolute == nullptr) return close_after_failure(descriptor);
  table.names[descriptor] = absolute;
  return descriptor;
}

int directory_table_register_dup(int old_descriptor, int new_descriptor) {
  check(0 <= old_descriptor && 0 <= new_descriptor && old_descriptor != new_descriptor,
        "0 <= oldfd && 0 <= newfd && oldfd != newfd");
  const char* name = table.name_of(old_descriptor);
  if (name != nullptr) {
    char* copy = directory_table_ensure_slot(new_descriptor) ? zul::strdup(name) : nullptr;
    if (copy == nullptr) return close_after_failure(new_descriptor);
    table.names[new_descriptor] = copy;
  } else {
    directory_table_forget(new_descriptor);
  }
  return new_descriptor;
}

void directory_table_forget(int descriptor) {
  if (table.name_of(descriptor) == nullptr) return;
  zul::free(table.names[descriptor]);
  table.names[descriptor] = nullptr;
}

const char* directory_name_of_descriptor(int descriptor) {
  if (const char* name = table.name_of(descriptor)) return name;
  if (descriptor < 0)
    errno = EBADF;
  else if (zul::dup2(descriptor, descriptor) == descriptor)
    errno = ENOTDIR;  // open, and not a directory; otherwise dup2 has said EBADF
  return nullptr;
}

int fchdir(int descriptor) {
  const char* name = directory_name_of_descriptor(descriptor);
  if (name == nullptr) return -1;
  return pellix_services().change_directory(name);
}

}  // namespace zul
