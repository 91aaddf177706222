// What the demangler tests share: heap answers as strings and tables of names with their expected texts.
#pragma once

#include <cstdlib>
#include <string>

namespace demangletest {

// The text a demangler answered, freed; REFUSED stands for a null answer.
inline constexpr const char* REFUSED = "<refused>";

inline std::string take(char* text) {
  if (text == nullptr) return REFUSED;
  std::string s(text);
  std::free(text);
  return s;
}

struct name_case {
  const char* mangled;
  const char* expected;  // REFUSED when the demangler must answer null
};

// A name of the given length made of one repeated letter, as an identifier "_Z<n><letters>" would need it.
inline std::string letters(std::size_t n, char c = 'a') { return std::string(n, c); }

}  // namespace demangletest
