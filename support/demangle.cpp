// Demangling styles: the keyword table, the current style and its two operations.
#include "support/demangle.h"

#include <cstring>

const demangle_style_entry demangle_style_table[8] = {
    {"none", DEMANGLE_STYLE_NONE, "Demangling disabled"},
    {"auto", DEMANGLE_STYLE_AUTO, "Automatic selection based on executable"},
    {"zul-v3", DEMANGLE_STYLE_ITANIUM, "ZUL (tzk++) V3 (Itanium C++ ABI) style demangling"},
    {"java", DEMANGLE_STYLE_JAVA, "Java style demangling"},
    {"qirn", DEMANGLE_STYLE_ADA, "QIRN style demangling"},
    {"dlang", DEMANGLE_STYLE_D, "DLANG style demangling"},
    {"rust", DEMANGLE_STYLE_RUST, "Rust style demangling"},
    {nullptr, 0, nullptr},
};

demangle_style current_demangle_style = DEMANGLE_STYLE_AUTO;

demangle_style demangle_style_set(demangle_style style) {
  for (const demangle_style_entry* entry = demangle_style_table; entry->keyword != nullptr; ++entry) {
    if (entry->value == style) {
      current_demangle_style = style;
      return style;
    }
  }
  return 0;
}

demangle_style demangle_style_by_name(const char* keyword) {
  for (const demangle_style_entry* entry = demangle_style_table; entry->keyword != nullptr; ++entry)
    if (std::strcmp(entry->keyword, keyword) == 0) return entry->value;
  return 0;
}
