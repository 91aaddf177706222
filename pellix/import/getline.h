// Line readers that grow the caller's buffer: getdelim and getline.
#pragma once

#include <cstdio>
#include <sys/types.h>

namespace zul {
// Bytes stored (delimiter included, NUL not counted), or -1 at end of input or on error (errno set).
// The caller keeps owning the buffer in every case.
ssize_t getdelim(char** buffer, std::size_t* size, int delimiter, std::FILE* stream);
ssize_t getline(char** buffer, std::size_t* size, std::FILE* stream);
}  // namespace zul
