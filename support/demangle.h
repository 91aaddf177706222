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

// Collects callback pieces in one NUL-terminated heap text that doubles as it grows. After a failed
// allocation the buffer is released, the text is null and every further piece is dropped.
struct growing_string {
  char* buffer;
  std::uint64_t length;
  std::uint64_t capacity;
  std::int32_t allocation_failed;
};

// A demangle_callback whose data is a growing_string.
void growing_string_append(const char* text, std::size_t length, void* data);

// Every demangler below answers new heap text that the caller releases with free, or null when it does not
// accept the name; none prints anything.

// Tries the demanglers that the style bits of the request (or, without any, the current style) select.
char* demangle_symbol(const char* mangled, demangle_flags options);

// Itanium C++ ABI names ("_Z..."), global constructor and destructor keys, and bare types on request.
char* demangle_itanium(const char* mangled, demangle_flags options);
bool demangle_itanium_callback(const char* mangled, demangle_flags options, demangle_callback callback,
                               void* data);
// The Itanium demangler with the Java forms of output (return type after the parameters, no pointer stars).
char* demangle_java(const char* mangled);
bool demangle_java_callback(const char* mangled, demangle_callback callback, void* data);
// Constructor kinds 1-5 (C1-C5) and destructor kinds 1-5 (D0, D1, D2, D4, D5) of a mangled name, or 0.
bool itanium_ctor_dtor_kind(const char* mangled, int* ctor_kind, int* dtor_kind);
int itanium_ctor_kind(const char* mangled);
int itanium_dtor_kind(const char* mangled);

// Rust legacy ("_ZN...17h<hash>E") and v0 ("_R...") symbols; reads only DEMANGLE_VERBOSE_OUTPUT.
char* demangle_rust(const char* mangled, demangle_flags options);
int demangle_rust_callback(const char* mangled, demangle_flags options, demangle_callback callback, void* data);

// D symbols ("_D..."); the option word is not read.
char* demangle_d(const char* mangled, demangle_flags options);

// Ada link names; never null: a name it cannot decode comes back in angle brackets.
char* demangle_ada(const char* mangled, demangle_flags options);
