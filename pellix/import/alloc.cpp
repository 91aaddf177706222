// Allocation with the POSIX errno promise on top of the C runtime's allocator.
#include "pellix/import/alloc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zul {

void* malloc(std::size_t size) {
  void* block = std::malloc(size);
  if (block == nullptr) errno = ENOMEM;
  return block;
}

void* realloc(void* block, std::size_t size) {
  void* moved = block == nullptr ? std::malloc(size) : std::realloc(block, size);
  if (moved == nullptr) errno = ENOMEM;
  return moved;
}

void free(void* block) {
  const int saved = errno;
  std::free(block);
  errno = saved;
}

char* strdup(const char* text) {
  const std::size_t length = std::strlen(text);
  char* copy = static_cast<char*>(zul::malloc(length + 1));
  if (copy != nullptr) std::memcpy(copy, text, length + 1);
  return copy;
}

}  // namespace zul
