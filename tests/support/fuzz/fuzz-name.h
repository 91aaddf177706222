// What the demangler fuzz targets share: the name and option bits in the fuzz bytes, and output checks.
#pragma once

#include "support/demangle.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace demanglefuzz {

// The first byte selects options, the rest is the name (cut at an embedded NUL, as a C string would be).
struct fuzz_name {
  std::uint8_t options;
  std::string text;
};

inline fuzz_name split(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {0, {}};
  return {data[0], std::string(reinterpret_cast<const char*>(data + 1), size - 1)};
}

// Pieces handed to a callback are NUL-terminated at their length.
inline void check_piece(const char* text, std::size_t length, void*) {
  if (text[length] != '\0') __builtin_trap();
}

// A demangler's answer is a NUL-terminated heap text or null.
inline void check_and_free(char* text) {
  if (text != nullptr) (void)std::strlen(text);
  std::free(text);
}

}  // namespace demanglefuzz
