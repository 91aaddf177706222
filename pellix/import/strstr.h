// Linear-time substring search (Two-Way algorithm) that never reads past the haystack's NUL.
#pragma once

#include <cstddef>

namespace zul {
const char* strstr(const char* haystack, const char* needle);
inline char* strstr(char* haystack, const char* needle) {
  return const_cast<char*>(strstr(static_cast<const char*>(haystack), needle));
}
}  // namespace zul

// Index where the needle's right half begins; stores the period of that half.
std::size_t two_way_critical_factorization(const unsigned char* needle, std::size_t length,
                                           std::size_t* period);
// Search with the shift table for needles of 32 bytes or more; available is the length known present.
const char* two_way_long_needle(const unsigned char* haystack, std::size_t available,
                                const unsigned char* needle, std::size_t needle_length);
