// Locale-free character tables, argument vectors with @-file expansion, and string concatenation.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

// Class bits of char_class_table.
inline constexpr std::uint16_t CHAR_CLASS_BLANK = 0x001;
inline constexpr std::uint16_t CHAR_CLASS_CONTROL = 0x002;
inline constexpr std::uint16_t CHAR_CLASS_DIGIT = 0x004;
inline constexpr std::uint16_t CHAR_CLASS_LOWER = 0x008;
inline constexpr std::uint16_t CHAR_CLASS_PRINT = 0x010;
inline constexpr std::uint16_t CHAR_CLASS_PUNCT = 0x020;
inline constexpr std::uint16_t CHAR_CLASS_SPACE = 0x040;
inline constexpr std::uint16_t CHAR_CLASS_UPPER = 0x080;
inline constexpr std::uint16_t CHAR_CLASS_XDIGIT = 0x100;
inline constexpr std::uint16_t CHAR_CLASS_IDENT_START = 0x200;
inline constexpr std::uint16_t CHAR_CLASS_LINE_BREAK = 0x400;
inline constexpr std::uint16_t CHAR_CLASS_NONBREAK_SPACE = 0x800;
inline constexpr std::uint16_t CHAR_CLASS_ALPHA = CHAR_CLASS_LOWER | CHAR_CLASS_UPPER;
inline constexpr std::uint16_t CHAR_CLASS_ALNUM = CHAR_CLASS_ALPHA | CHAR_CLASS_DIGIT;
inline constexpr std::uint16_t CHAR_CLASS_GRAPH = CHAR_CLASS_ALNUM | CHAR_CLASS_PUNCT;
inline constexpr std::uint16_t CHAR_CLASS_IDENT = CHAR_CLASS_IDENT_START | CHAR_CLASS_DIGIT;

namespace char_table_detail {
constexpr std::uint16_t class_of(unsigned c) {
  std::uint16_t m = 0;
  const bool lower = c >= 'a' && c <= 'z';
  const bool upper = c >= 'A' && c <= 'Z';
  const bool digit = c >= '0' && c <= '9';
  if (c == '\t' || c == ' ') m |= CHAR_CLASS_BLANK;
  if (c < 0x20 || c == 0x7F) m |= CHAR_CLASS_CONTROL;
  if (digit) m |= CHAR_CLASS_DIGIT;
  if (lower) m |= CHAR_CLASS_LOWER;
  if (c >= 0x20 && c <= 0x7E) m |= CHAR_CLASS_PRINT;
  if (c > 0x20 && c <= 0x7E && !lower && !upper && !digit) m |= CHAR_CLASS_PUNCT;
  if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ') m |= CHAR_CLASS_SPACE;
  if (upper) m |= CHAR_CLASS_UPPER;
  if (digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) m |= CHAR_CLASS_XDIGIT;
  if (lower || upper || c == '_') m |= CHAR_CLASS_IDENT_START;
  if (c == '\n' || c == '\r') m |= CHAR_CLASS_LINE_BREAK;
  if (c == 0 || c == '\t' || c == '\v' || c == '\f' || c == ' ') m |= CHAR_CLASS_NONBREAK_SPACE;
  return m;
}
constexpr unsigned char hex_of(unsigned c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
  return 99;
}
template <typename T, typename F>
constexpr std::array<T, 256> build(F f) {
  std::array<T, 256> table{};
  for (unsigned c = 0; c < 256; ++c) table[c] = static_cast<T>(f(c));
  return table;
}
}  // namespace char_table_detail

// Tables indexed by an unsigned byte; bytes 0x80-0xFF have no class, map to themselves
// and are not hexadecimal digits.
inline constexpr std::array<std::uint16_t, 256> char_class_table =
    char_table_detail::build<std::uint16_t>(char_table_detail::class_of);
inline constexpr std::array<unsigned char, 256> char_lower_table = char_table_detail::build<unsigned char>(
    [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; });
inline constexpr std::array<unsigned char, 256> char_upper_table = char_table_detail::build<unsigned char>(
    [](unsigned c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; });
// Value 0-15 of a hexadecimal digit, HEX_VALUE_BAD (99) for every other byte.
inline constexpr unsigned char HEX_VALUE_BAD = 99;
inline constexpr std::array<unsigned char, 256> hex_value_table =
    char_table_detail::build<unsigned char>(char_table_detail::hex_of);
// The same table under the name the object-file formats use.
inline constexpr const std::array<unsigned char, 256>& hex_digit_values = hex_value_table;

// The hex table is constant; kept for callers that prepare it before use.
void hex_digits_init();

inline bool char_has_class(int c, std::uint16_t mask) {
  return (char_class_table[static_cast<unsigned char>(c)] & mask) != 0;
}
inline bool char_is_space(int c) { return char_has_class(c, CHAR_CLASS_SPACE); }
inline bool char_is_blank(int c) { return char_has_class(c, CHAR_CLASS_BLANK); }
inline bool char_is_digit(int c) { return char_has_class(c, CHAR_CLASS_DIGIT); }
inline bool char_is_xdigit(int c) { return char_has_class(c, CHAR_CLASS_XDIGIT); }
inline bool char_is_alpha(int c) { return char_has_class(c, CHAR_CLASS_ALPHA); }
inline bool char_is_alnum(int c) { return char_has_class(c, CHAR_CLASS_ALNUM); }
inline bool char_is_upper(int c) { return char_has_class(c, CHAR_CLASS_UPPER); }
inline bool char_is_lower(int c) { return char_has_class(c, CHAR_CLASS_LOWER); }
inline bool char_is_print(int c) { return char_has_class(c, CHAR_CLASS_PRINT); }
inline bool char_is_graph(int c) { return char_has_class(c, CHAR_CLASS_GRAPH); }
inline bool char_is_punct(int c) { return char_has_class(c, CHAR_CLASS_PUNCT); }
inline bool char_is_ident_start(int c) { return char_has_class(c, CHAR_CLASS_IDENT_START); }
inline bool char_is_ident(int c) { return char_has_class(c, CHAR_CLASS_IDENT); }
inline int char_to_lower(int c) { return char_lower_table[static_cast<unsigned char>(c)]; }
inline int char_to_upper(int c) { return char_upper_table[static_cast<unsigned char>(c)]; }
inline int hex_value(int c) { return hex_value_table[static_cast<unsigned char>(c)]; }

// Argument vectors: heap arrays of heap texts ending with a null pointer.
int argv_count(char* const* vector);
char** argv_duplicate(char* const* vector);
void argv_free(char** vector);
// Splits text into words with shell-like quoting and backslash escapes; null gives null.
char** argv_from_string(const char* text);
// Writes one word per line with escapes; 0 on success, 1 on a null stream or a failed write.
int argv_write(char* const* vector, std::FILE* stream);
// Replaces each "@file" argument (after argument 0) by the words of that file. The caller's own
// vector is never changed: a new one replaces it when anything is expanded.
void argv_expand_at_files(int* count, char*** vector);

// Concatenation of a null-terminated list of texts; call as concat_strings(a, b, nullptr).
char* concat_strings_list(const char* const* pieces);
char* concat_strings_free_first_list(char* earlier, const char* const* pieces);
unsigned long concat_total_length_list(const char* const* pieces);
char* concat_copy_into_list(char* buffer, const char* const* pieces);

// Caller-provided buffer that concat_copy_global writes into.
extern char* concat_buffer;

namespace concat_detail {
template <typename... Pieces>
struct piece_list {
  // The extra null terminates the list even when a caller forgot its own.
  const char* items[sizeof...(Pieces) + 1];
  explicit piece_list(Pieces... pieces) : items{static_cast<const char*>(pieces)..., nullptr} {}
};
}  // namespace concat_detail

// The texts joined into one new block from malloc_or_die; no texts gives a new empty text.
template <typename... Pieces>
char* concat_strings(Pieces... pieces) {
  concat_detail::piece_list<Pieces...> list(pieces...);
  return concat_strings_list(list.items);
}
// Joins the texts, then frees earlier (which may itself be one of the pieces).
template <typename... Pieces>
char* concat_strings_free_first(char* earlier, Pieces... pieces) {
  concat_detail::piece_list<Pieces...> list(pieces...);
  return concat_strings_free_first_list(earlier, list.items);
}
template <typename... Pieces>
unsigned long concat_total_length(Pieces... pieces) {
  concat_detail::piece_list<Pieces...> list(pieces...);
  return concat_total_length_list(list.items);
}
// Copies the texts into buffer (which must be large enough) with a NUL; answers buffer.
template <typename... Pieces>
char* concat_copy_into(char* buffer, Pieces... pieces) {
  concat_detail::piece_list<Pieces...> list(pieces...);
  return concat_copy_into_list(buffer, list.items);
}
template <typename... Pieces>
char* concat_copy_global(Pieces... pieces) {
  concat_detail::piece_list<Pieces...> list(pieces...);
  return concat_copy_into_list(concat_buffer, list.items);
}
