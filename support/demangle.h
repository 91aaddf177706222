// Option word, styles and output callback shared by every demangler.
#pragma once

#include <cstddef>
#include <cstdint>

using demangle_flags = std::uint32_t;

inline constexpr demangle_flags DEMANGLE_NO_OPTIONS = 0;
inline constexpr demangle_flags DEMANGLE_WITH_PARAMETERS = 0x1;
inline constexpr demangle_flags DEMANGLE_STYLE_JAVA = 0x4;
inline constexpr demangle_flags DEMANGLE_VERBOSE_OUTPUT = 0x8;
inline constexpr demangle_flags DEMANGLE_ACCEPT_TYPES = 0x10;
inline constexpr demangle_flags DEMANGLE_RETURN_TYPE_AFTER = 0x20;
inline constexpr demangle_flags DEMANGLE_OMIT_RETURN_TYPE = 0x40;
inline constexpr demangle_flags DEMANGLE_STYLE_AUTO = 0x100;
inline constexpr demangle_flags DEMANGLE_STYLE_ITANIUM = 0x4000;
inline constexpr demangle_flags DEMANGLE_STYLE_ADA = 0x8000;
inline constexpr demangle_flags DEMANGLE_STYLE_D = 0x10000;
inline constexpr demangle_flags DEMANGLE_STYLE_RUST = 0x20000;
inline constexpr demangle_flags DEMANGLE_UNLIMITED_LENGTH = 0x40000;
inline constexpr demangle_flags DEMANGLE_STYLE_MASK = 0x3C104;

// One of the style bits, DEMANGLE_STYLE_NONE, or 0 for "no style matched".
using demangle_style = std::int32_t;
inline constexpr demangle_style DEMANGLE_STYLE_NONE = -1;

struct demangle_style_entry {
  const char* keyword;
  demangle_style value;
  const char* description;
};

// Seven styles, then an entry with a null keyword and value 0.
extern const demangle_style_entry demangle_style_table[8];
extern demangle_style current_demangle_style;

// Makes the style current and answers it, or answers 0 (unchanged) for a value not in the table.
demangle_style demangle_style_set(demangle_style style);
// The style of an exact keyword, or 0.
demangle_style demangle_style_by_name(const char* keyword);

// Receives the demangled output in pieces; text is also NUL-terminated at length.
using demangle_callback = void (*)(const char* text, std::size_t length, void* data);
