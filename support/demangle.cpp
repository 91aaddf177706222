// Demangling styles with their keywords, the dispatcher that picks the demangler of a style, and the growing
// text that the demanglers collect their output in.
#include "support/demangle.h"

#include "support/alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Maps style keywords to style values, keeps one current style for the whole program, and tries
// the demanglers in a fixed order that the style bits narrow. demangle_symbol falls back on the
// current style, set through demangle_style_set, when a request brings no style bit of its own.
// Separately, growing_string_append is the callback that gathers output pieces into one heap text.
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
  // The walk ends at the null keyword, so the closing entry's value 0 never matches and 0 stays
  // free to mean failure.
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

void growing_string_append(const char* text, std::size_t length, void* data) {
  auto* s = static_cast<growing_string*>(data);
  if (s->allocation_failed != 0) return;
  // The extra 1 is for the NUL. A first piece of 5 characters needs 6 bytes, so the capacity goes
  // from 2 through 4 to 8.
  std::uint64_t need = s->length + length + 1;
  if (need > s->capacity) {
    std::uint64_t capacity = s->capacity != 0 ? s->capacity : 2;
    while (capacity < need && capacity <= UINT64_MAX / 2) capacity *= 2;
    // Doubling stops before it could overflow 64 bits. A capacity still below need, or too large
    // for size_t, is handled like a failed realloc.
    void* grown = capacity >= need && capacity <= SIZE_MAX ? std::realloc(s->buffer, static_cast<std::size_t>(capacity))
                                                            : nullptr;
    if (grown == nullptr) {
      // A failed realloc leaves the old block allocated, so it is freed before the reset drops its
      // pointer.
      std::free(s->buffer);
      *s = growing_string{nullptr, 0, 0, 1};
      return;
    }
    s->buffer = static_cast<char*>(grown);
    s->capacity = capacity;
  }
  std::memcpy(s->buffer + s->length, text, length);
  s->length += length;
  s->buffer[s->length] = '\0';
}

// Rust before Itanium under "auto": legacy Rust names are Itanium names too, but only the Rust demangler
// drops their hash. Java, Ada and D run only when asked for by their style bit.
char* demangle_symbol(const char* mangled, demangle_flags options) {
  // NONE wins even over style bits in the request. It has to be caught before the merge below,
  // because -1 has all bits set and would select every style.
  if (current_demangle_style == DEMANGLE_STYLE_NONE) return strdup_or_die(mangled);
  if ((options & DEMANGLE_STYLE_MASK) == 0)
    options |= static_cast<demangle_flags>(current_demangle_style) & DEMANGLE_STYLE_MASK;
  if ((options & (DEMANGLE_STYLE_RUST | DEMANGLE_STYLE_AUTO)) != 0) {
    char* text = demangle_rust(mangled, options);
    // With the Rust bit a refusal is final; under auto alone, null lets the Itanium demangler try.
    if (text != nullptr || (options & DEMANGLE_STYLE_RUST) != 0) return text;
  }
  if ((options & (DEMANGLE_STYLE_ITANIUM | DEMANGLE_STYLE_AUTO)) != 0) {
    char* text = demangle_itanium(mangled, options);
    if (text != nullptr || (options & DEMANGLE_STYLE_ITANIUM) != 0) return text;
  }
  if ((options & DEMANGLE_STYLE_JAVA) != 0) {
    char* text = demangle_java(mangled);
    if (text != nullptr) return text;
  }
  if ((options & DEMANGLE_STYLE_ADA) != 0) return demangle_ada(mangled, options);
  if ((options & DEMANGLE_STYLE_D) != 0) return demangle_d(mangled, options);
  return nullptr;
}
