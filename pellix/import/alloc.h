// Allocation routines that keep the POSIX promise about errno, and strdup built on them.
#pragma once

#include <cstddef>

namespace zul {
// Null with errno ENOMEM on failure.
void* malloc(std::size_t size);
// Null with errno ENOMEM on failure, the old block untouched.
void* realloc(void* block, std::size_t size);
// Leaves errno as it was before the call.
void free(void* block);
char* strdup(const char* text);
}  // namespace zul
