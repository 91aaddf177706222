// The Rust demangler: legacy names (an Itanium nested name ending in a hash) and v0 names ("_R...", with
// Punycode identifiers).
#include "support/demangle.h"

#include "support/strings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Paths, types and constants nested deeper than this are refused rather than recursed into.
constexpr int RUST_DEPTH_LIMIT = 256;
// Back references can describe an exponentially long text in a short name; these bound the work and output.
constexpr std::uint64_t RUST_STEP_LIMIT = std::uint64_t{1} << 18;
constexpr std::uint64_t RUST_OUTPUT_LIMIT = std::uint64_t{1} << 20;
// The highest Unicode code point, and the UTF-16 surrogates, which are no characters.
constexpr std::uint32_t UNICODE_MAX = 0x10FFFF;
constexpr std::uint32_t SURROGATE_FIRST = 0xD800;
constexpr std::uint32_t SURROGATE_LAST = 0xDFFF;

// Both parts point into the symbol, are not NUL-terminated and live only as long as it does. A
// null ascii means no plain characters and a null punycode means a plain identifier; when both are
// null the identifier is empty.
struct rust_identifier {
  const char* ascii;
  std::size_t ascii_length;
  const char* punycode;
  std::size_t punycode_length;
};

// One cursor moves over the symbol while text is printed as soon as it is recognised. Failure is
// the sticky error flag rather than a return value: once it is set print does nothing, and the
// loops and the recursive routines test it to stop.
struct rust_demangler_state {
  const char* symbol;  // after "_R" or "_ZN"
  std::size_t symbol_length;
  void* callback_data;
  demangle_callback callback;
  std::size_t position;
  bool error;
  // Parsing goes on while this is set, so the cursor still passes over parts that must not appear
  // in the output.
  bool skip_printing;
  bool verbose;
  int version;  // -1 legacy, 0 v0
  // The number of for<...> lifetimes in force at the cursor. Function and dyn types restore it
  // when they end.
  std::uint64_t bound_lifetime_depth;
  int depth;
  std::uint64_t steps;
  std::uint64_t printed;
};

using state = rust_demangler_state;

// The end reads as '\0', which cannot occur inside the symbol because its length comes from
// strlen. demangle_legacy shortens symbol_length, and the text it cuts off then counts as past the
// end.
char peek(const state& r) { return r.position < r.symbol_length ? r.symbol[r.position] : '\0'; }

// Running out of text is an error here, while eat just answers false. Use next where a character
// must follow and eat where it is optional.
char next(state& r) {
  char c = peek(r);
  if (c == '\0') {
    r.error = true;
  } else {
    ++r.position;
  }
  return c;
}

bool eat(state& r, char c) {
  if (peek(r) != c) return false;
  ++r.position;
  return true;
}

// Hands text to the callback NUL-terminated, in pieces of at most 255 bytes.
void print(state& r, const char* text, std::size_t length) {
  if (r.error || r.skip_printing) return;
  // The whole length is counted before anything is sent, so the text that crosses the limit is
  // dropped entirely. Pieces sent earlier cannot be recalled, and a caller must discard them when
  // the demangling fails.
  r.printed += length;
  if (r.printed > RUST_OUTPUT_LIMIT) {
    r.error = true;
    return;
  }
  char piece[256];
  while (length > 0) {
    std::size_t n = length < 255 ? length : 255;
    std::memcpy(piece, text, n);
    piece[n] = '\0';
    r.callback(piece, n, r.callback_data);
    text += n;
    length -= n;
  }
}

void print(state& r, const char* text) { print(r, text, std::strlen(text)); }

void print_decimal(state& r, std::uint64_t value) {
  char digits[24];
  int n = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
  print(r, digits, static_cast<std::size_t>(n));
}

void print_hex(state& r, std::uint64_t value) {
  char digits[24];
  int n = std::snprintf(digits, sizeof digits, "%llx", static_cast<unsigned long long>(value));
  print(r, digits, static_cast<std::size_t>(n));
}

// Counts one level of nesting (and one step of work) for the life of a routine.
class nesting {
 public:
  // Reaching a limit only sets the error, so every routine that creates one of these must test
  // r.error right after it. The depth falls again when the routine returns, but steps only grows
  // and so bounds the work of the whole name.
  explicit nesting(state& r) : r_(r) {
    ++r_.depth;
    if (r_.depth > RUST_DEPTH_LIMIT || ++r_.steps > RUST_STEP_LIMIT) r_.error = true;
  }
  ~nesting() { --r_.depth; }
  nesting(const nesting&) = delete;
  nesting& operator=(const nesting&) = delete;

 private:
  state& r_;
};

// Base 62 with digits, lower-case and upper-case letters, ended by '_'; "_" alone is 0, otherwise number + 1.
std::uint64_t parse_integer_62(state& r) {
  // "_" gives 0, "0_" gives 1, "Z_" gives 62 and "10_" gives 63.
  if (eat(r, '_')) return 0;
  std::uint64_t x = 0;
  for (;;) {
    char c = next(r);
    if (c == '_') break;
    unsigned d;
    if (char_is_digit(c)) {
      d = static_cast<unsigned>(c - '0');
    } else if (char_is_lower(c)) {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (char_is_upper(c)) {
      d = static_cast<unsigned>(c - 'A' + 36);
    } else {
      r.error = true;
      return 0;
    }
    // Tests before multiplying that x * 62 + d still fits in 64 bits.
    if (x > (UINT64_MAX - d) / 62) {
      r.error = true;
      return 0;
    }
    x = x * 62 + d;
  }
  // Adding 1 would wrap to 0, which is the value of a plain "_".
  if (x == UINT64_MAX) {
    r.error = true;
    return 0;
  }
  return x + 1;
}

// Absent (0) unless the tag follows; then 1 + a base-62 number.
std::uint64_t parse_optional_integer_62(state& r, char tag) {
  // The extra 1 keeps a missing tag apart from the smallest number: nothing gives 0, "s_" gives 1
  // and "s0_" gives 2.
  if (!eat(r, tag)) return 0;
  std::uint64_t x = parse_integer_62(r);
  if (x == UINT64_MAX) {
    r.error = true;
    return 0;
  }
  return x + 1;
}

std::uint64_t parse_disambiguator(state& r) { return parse_optional_integer_62(r, 's'); }

// [u] <decimal length> [_] <bytes>; the 'u' (Punycode) and the separator exist only in v0 names.
rust_identifier parse_identifier(state& r) {
  rust_identifier id{};
  bool punycode = r.version == 0 && eat(r, 'u');
  char c = next(r);
  if (!char_is_digit(c)) {
    r.error = true;
    return id;
  }
  std::size_t length = static_cast<std::size_t>(c - '0');
  // A leading zero is the whole length, so digits after it belong to whatever follows the empty
  // identifier.
  if (c != '0') {
    while (char_is_digit(peek(r))) {
      // Leaves room for the next step, length * 10 + 9 at most.
      if (length > (SIZE_MAX - 9) / 10) {
        r.error = true;
        return id;
      }
      length = length * 10 + static_cast<std::size_t>(next(r) - '0');
    }
  }
  // The separator is there when the bytes themselves begin with a digit or '_', which would
  // otherwise run into the length.
  if (r.version == 0) eat(r, '_');
  // The position never exceeds symbol_length, so the subtraction cannot wrap, whereas adding the
  // length to the position could.
  if (length > r.symbol_length - r.position) {
    r.error = true;
    return id;
  }
  const char* start = r.symbol + r.position;
  r.position += length;
  if (!punycode) {
    if (length > 0) id = {start, length, nullptr, 0};
    return id;
  }
  // The last '_' separates the ASCII characters from the Punycode deltas.
  const char* separator = nullptr;
  // The search runs from the end because the plain characters may contain '_' themselves. In
  // "u8gdel_5qa" the eight bytes split into the ASCII part "gdel" and the deltas "5qa".
  for (std::size_t i = length; i > 0; --i) {
    if (start[i - 1] == '_') {
      separator = start + i - 1;
      break;
    }
  }
  if (separator != nullptr) {
    id.ascii_length = static_cast<std::size_t>(separator - start);
    id.ascii = id.ascii_length > 0 ? start : nullptr;
    id.punycode = separator + 1;
    id.punycode_length = length - id.ascii_length - 1;
  } else {
    id.punycode = start;
    id.punycode_length = length;
  }
  // The 'u' promises at least one delta, so "abc_" with nothing after the separator is refused.
  if (id.punycode_length == 0) r.error = true;
  return id;
}

bool has_text(const rust_identifier& id) { return id.ascii != nullptr || id.punycode != nullptr; }

// Legacy escapes: $C$ ',' $SP$ '@' $BP$ '*' $RF$ '&' $LT$ '<' $GT$ '>' $LP$ '(' $RP$ ')' and $uXX$.
struct legacy_escape {
  const char* code;
  char c;
};
constexpr legacy_escape legacy_escapes[] = {
    {"C", ','}, {"SP", '@'}, {"BP", '*'}, {"RF", '&'}, {"LT", '<'}, {"GT", '>'}, {"LP", '('}, {"RP", ')'},
};

// The character of the escape between two '$', or 0.
char legacy_escape_char(const char* code, std::size_t length) {
  for (const legacy_escape& e : legacy_escapes)
    if (std::strlen(e.code) == length && std::memcmp(e.code, code, length) == 0) return e.c;
  // Two lower-case hexadecimal digits name a printable ASCII character, space or 0x7F: "u20" is a
  // space and "u7e" is '~'. Any other value counts as no escape.
  if (length == 3 && code[0] == 'u' && char_is_xdigit(code[1]) && char_is_xdigit(code[2]) &&
      !char_is_upper(code[1]) && !char_is_upper(code[2])) {
    unsigned value = hex_value_table[static_cast<unsigned char>(code[1])] * 16u +
                     hex_value_table[static_cast<unsigned char>(code[2])];
    if (value >= 0x20 && value <= 0x7F) return static_cast<char>(value);
  }
  return '\0';
}

void print_legacy_identifier(state& r, const rust_identifier& id) {
  const char* s = id.ascii;
  std::size_t n = id.ascii_length;
  // An identifier that starts with an escape carries an extra '_' in front, which is not part of
  // the name: "_$LT$T" prints as "<T".
  if (n >= 2 && s[0] == '_' && s[1] == '$') {
    ++s;
    --n;
  }
  while (n > 0) {
    // Two dots stand for "::", while a single one prints as itself.
    if (s[0] == '.') {
      bool pair = n >= 2 && s[1] == '.';
      print(r, pair ? "::" : ".");
      s += pair ? 2 : 1;
      n -= pair ? 2 : 1;
    } else if (s[0] == '$') {
      // The search starts after the opening '$' and stays within the n bytes left, since the
      // identifier has no terminator of its own.
      const char* end = n > 1 ? static_cast<const char*>(std::memchr(s + 1, '$', n - 1)) : nullptr;
      char c = end != nullptr ? legacy_escape_char(s + 1, static_cast<std::size_t>(end - s - 1)) : '\0';
      if (c == '\0') {
        print(r, s, n);  // not an escape: the rest as it stands
        return;
      }
      print(r, &c, 1);
      n -= static_cast<std::size_t>(end + 1 - s);
      s = end + 1;
    } else {
      std::size_t run = 1;
      while (run < n && s[run] != '.' && s[run] != '$') ++run;
      print(r, s, run);
      s += run;
      n -= run;
    }
  }
}

struct free_deleter {
  void operator()(void* p) const { std::free(p); }
};

// Code points decoded so far, in a heap array that starts with room for 4 and doubles.
class code_points {
 public:
  // Inserts before index at, which must not exceed the size; at equal to the size appends. False
  // means that memory ran out, and the contents are then unchanged.
  bool push(std::size_t at, std::uint32_t c) {
    if (count_ == capacity_ && !grow()) return false;
    std::memmove(points_.get() + at + 1, points_.get() + at, (count_ - at) * sizeof(std::uint32_t));
    points_[at] = c;
    ++count_;
    return true;
  }
  std::size_t size() const { return count_; }
  std::uint32_t operator[](std::size_t i) const { return points_[i]; }

 private:
  bool grow() {
    std::size_t capacity = capacity_ == 0 ? 4 : capacity_ * 2;
    if (capacity > SIZE_MAX / sizeof(std::uint32_t)) return false;
    void* grown = std::realloc(points_.get(), capacity * sizeof(std::uint32_t));
    if (grown == nullptr) return false;
    // After a successful realloc the old pointer is no longer valid, so it is released without
    // being freed. After a failure the old block is still owned and the destructor frees it.
    points_.release();
    points_.reset(static_cast<std::uint32_t*>(grown));
    capacity_ = capacity;
    return true;
  }

  std::unique_ptr<std::uint32_t[], free_deleter> points_;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
};

// Bias adaptation of RFC 3492 (base 36, t_min 1, t_max 26, skew 38, damp 700).
std::uint32_t adapt_bias(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / 700 : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((36 - 1) * 26) / 2) {
    delta /= 36 - 1;
    k += 36;
  }
  return k + (36 - 1 + 1) * delta / (delta + 38);
}

// Letters are the values 0 to 25 and digits 26 to 35. Upper-case letters are refused.
int punycode_digit(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= '0' && c <= '9') return c - '0' + 26;
  return -1;
}

// Decodes the deltas among the ASCII characters; false for a malformed or overflowing delta, a code point
// that is no character, or exhausted memory.
bool decode_punycode(const rust_identifier& id, code_points& out) {
  for (std::size_t i = 0; i < id.ascii_length; ++i)
    if (!out.push(i, static_cast<unsigned char>(id.ascii[i]))) return false;
  // Each delta counts steps through all pairs of code point and insert position, starting at code
  // point 0x80 and position 0. For "gdel" with "5qa" the digits 31, 16 and 0 have the weights 1,
  // 35 and 1225, so i = 31 + 16 * 35 = 591. With 5 positions, n becomes 128 + 118 = 0xF6 and i
  // becomes 1, which puts U+00F6 after the 'g'.
  std::uint32_t n = 0x80;
  std::uint32_t i = 0;
  std::uint32_t bias = 72;
  const char* p = id.punycode;
  const char* end = p + id.punycode_length;
  while (p < end) {
    std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = 36;; k += 36) {
      if (p == end) return false;
      int digit = punycode_digit(*p++);
      if (digit < 0) return false;
      std::uint32_t d = static_cast<std::uint32_t>(digit);
      // The sum, the weight and the code point are each checked before they change, because a
      // wrapped value could pass for a valid one.
      if (d > (UINT32_MAX - i) / w) return false;
      i += d * w;
      // The threshold is k - bias held between 1 and 26. A digit below it is the last of its
      // delta, so no length or separator is needed between deltas.
      std::uint32_t t = k <= bias ? 1 : k >= bias + 26 ? 26 : k - bias;
      if (d < t) break;
      if (w > UINT32_MAX / (36 - t)) return false;
      w *= 36 - t;
    }
    if (out.size() >= UINT32_MAX) return false;
    std::uint32_t points = static_cast<std::uint32_t>(out.size()) + 1;
    bias = adapt_bias(i - old_i, points, old_i == 0);
    if (i / points > UINT32_MAX - n) return false;
    // The quotient says how often all positions were passed, each pass moving on by one code
    // point, and the remainder is the position to insert at.
    n += i / points;
    i %= points;
    if (n > UNICODE_MAX || (n >= SURROGATE_FIRST && n <= SURROGATE_LAST)) return false;
    if (!out.push(i, n)) return false;
    // The next delta counts from just after the inserted character.
    ++i;
  }
  return true;
}

// Takes code points up to 0x10FFFF, which decode_punycode ensures, so four bytes are enough.
// U+00F6 becomes the bytes C3 B6.
void print_utf8(state& r, std::uint32_t c) {
  char bytes[4];
  std::size_t n;
  if (c < 0x80) {
    bytes[0] = static_cast<char>(c);
    n = 1;
  } else if (c < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    n = 2;
  } else if (c < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    n = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | (c >> 18));
    bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
    n = 4;
  }
  print(r, bytes, n);
}

void print_identifier(state& r, const rust_identifier& id) {
  // Leaves before the decoding, so names in skipped paths cost no allocation.
  if (r.error || r.skip_printing) return;
  if (r.version == -1) {
    print_legacy_identifier(r, id);
    return;
  }
  if (id.punycode == nullptr) {
    print(r, id.ascii, id.ascii_length);
    return;
  }
  code_points decoded;
  if (!decode_punycode(id, decoded)) {
    r.error = true;
    return;
  }
  for (std::size_t i = 0; i < decoded.size(); ++i) print_utf8(r, decoded[i]);
}

// ---------------------------------------------------------------------------------------------------------------
// Legacy names

// 'h' and 16 lower-case hexadecimal digits using at least 5 distinct values: a hash, not a word.
bool is_legacy_hash(const rust_identifier& id) {
  if (id.ascii == nullptr || id.ascii_length != 17 || id.ascii[0] != 'h') return false;
  unsigned seen = 0;
  for (std::size_t i = 1; i < 17; ++i) {
    char c = id.ascii[i];
    if (!char_is_digit(c) && (c < 'a' || c > 'f')) return false;
    // One bit for each digit value seen. The loop below clears the lowest set bit on each turn and
    // so counts the distinct values; "h0123012301230123" has four and is refused.
    seen |= 1u << hex_value_table[static_cast<unsigned char>(c)];
  }
  int distinct = 0;
  for (; seen != 0; seen &= seen - 1) ++distinct;
  return distinct >= 5;
}

constexpr std::size_t LEGACY_HASH_SEGMENT = 19;  // "17h" and 16 digits

// Runs over the name twice: the first pass only checks, the second prints. An Itanium name without
// a Rust hash is thus refused before the callback has received anything. "3foo3bar", the hash
// segment and 'E' print as "foo::bar", with the hash added as a last part in verbose mode.
bool demangle_legacy(state& r) {
  if (r.symbol_length == 0 || r.symbol[r.symbol_length - 1] != 'E') return false;
  --r.symbol_length;
  // Strictly longer, so that at least one identifier stands before the hash. The subtraction in
  // the comparison also relies on this.
  if (r.symbol_length <= LEGACY_HASH_SEGMENT ||
      std::memcmp(r.symbol + r.symbol_length - LEGACY_HASH_SEGMENT, "17h", 3) != 0)
    return false;
  rust_identifier last{};
  while (r.position < r.symbol_length) {
    last = parse_identifier(r);
    if (r.error || last.ascii == nullptr) return false;
  }
  // The test for "17h" looked only at bytes near the end, which may lie inside a longer
  // identifier. In "22abc17h..." the last identifier has 22 characters and is no hash.
  if (!is_legacy_hash(last)) return false;
  r.position = 0;
  // With the segment cut off, the printing loop simply ends before the hash.
  if (!r.verbose) r.symbol_length -= LEGACY_HASH_SEGMENT;
  for (int i = 0; !r.error && r.position < r.symbol_length; ++i) {
    if (i > 0) print(r, "::");
    print_identifier(r, parse_identifier(r));
  }
  return !r.error;
}

// ---------------------------------------------------------------------------------------------------------------
// v0 names

void demangle_path(state& r, bool in_value);
void demangle_type(state& r);
void demangle_const(state& r);
void demangle_generic_arg(state& r);

// Index 0 is the erased lifetime and prints as '_. Other indexes count outwards from the innermost
// bound lifetime: with two bound, 2 prints 'a and 1 prints 'b. From the 27th on they are numbered,
// starting with '_26.
void print_lifetime(state& r, std::uint64_t index) {
  print(r, "'");
  if (index == 0) {
    print(r, "_");
    return;
  }
  if (index > r.bound_lifetime_depth) {
    r.error = true;  // names no lifetime bound around it
    return;
  }
  std::uint64_t depth = r.bound_lifetime_depth - index;
  if (depth < 26) {
    char c = static_cast<char>('a' + depth);
    print(r, &c, 1);
  } else {
    print(r, "_");
    print_decimal(r, depth);
  }
}

// for<'a, 'b> around a function or trait object type.
void demangle_binder(state& r) {
  if (r.error) return;
  std::uint64_t bound = parse_optional_integer_62(r, 'G');
  if (bound == 0) return;
  if (bound > r.symbol_length) {
    r.error = true;  // more lifetimes than the name could ever use
    return;
  }
  print(r, "for<");
  for (std::uint64_t i = 0; i < bound && !r.error; ++i) {
    if (i > 0) print(r, ", ");
    // The depth rises before the printing, so index 1 always names the lifetime just bound.
    ++r.bound_lifetime_depth;
    print_lifetime(r, 1);
  }
  print(r, "> ");
}

// Parses what a back reference points to, which must lie strictly before the 'B'; only when output is wanted,
// so that skipped paths cost one scan however many references they hold.
template <class Parse>
void follow_backref(state& r, Parse parse) {
  // The caller has already taken the 'B', so its offset is one back. Targets are offsets from the
  // same origin, the first character after "_R".
  std::size_t tag = r.position - 1;
  std::uint64_t target = parse_integer_62(r);
  if (r.error || r.skip_printing) return;
  // An earlier target can still have this reference inside its own text. The recursion that
  // follows is ended by the limits in nesting.
  if (target >= tag) {
    r.error = true;
    return;
  }
  std::size_t saved = r.position;
  r.position = static_cast<std::size_t>(target);
  parse();
  // Parsing goes on after the reference, not after the text it points to.
  r.position = saved;
}

void demangle_generic_args(state& r) {
  for (int i = 0; !r.error && !eat(r, 'E'); ++i) {
    if (i > 0) print(r, ", ");
    demangle_generic_arg(r);
  }
}

// Prints the outer parts first, in the order they are parsed. in_value is true for a path that
// names a value, whose generic arguments print as "f::<u8>"; in a type they print as "T<u8>".
void demangle_path(state& r, bool in_value) {
  nesting level(r);
  if (r.error) return;
  char tag = next(r);
  switch (tag) {
    case 'C': {  // crate root
      std::uint64_t disambiguator = parse_disambiguator(r);
      print_identifier(r, parse_identifier(r));
      if (r.verbose) {
        print(r, "[");
        print_hex(r, disambiguator);
        print(r, "]");
      }
      return;
    }
    case 'N': {  // nested path in a namespace
      char ns = next(r);
      if (!char_is_lower(ns) && !char_is_upper(ns)) {
        r.error = true;
        return;
      }
      demangle_path(r, in_value);
      std::uint64_t disambiguator = parse_disambiguator(r);
      rust_identifier name = parse_identifier(r);
      // Upper-case namespaces hold items without an ordinary name, so they print in braces with
      // their number: "NCNvC1a1b0" gives "a::b::{closure#0}". Lower-case ones print only the name,
      // and nothing when it is empty.
      if (char_is_upper(ns)) {
        print(r, "::{");
        if (ns == 'C') {
          print(r, "closure");
        } else if (ns == 'S') {
          print(r, "shim");
        } else {
          print(r, &ns, 1);
        }
        if (has_text(name)) {
          print(r, ":");
          print_identifier(r, name);
        }
        print(r, "#");
        print_decimal(r, disambiguator);
        print(r, "}");
      } else if (has_text(name)) {
        print(r, "::");
        print_identifier(r, name);
      }
      return;
    }
    case 'M':
    case 'X':
    case 'Y': {  // impl blocks: the impl's own path never prints
      if (tag != 'Y') {
        parse_disambiguator(r);
        // The flag is saved rather than cleared afterwards, because this path may itself lie
        // inside a skipped one.
        bool skipping = r.skip_printing;
        r.skip_printing = true;
        demangle_path(r, in_value);
        r.skip_printing = skipping;
      }
      print(r, "<");
      demangle_type(r);
      // 'M' is an inherent impl and prints as "<T>". 'X' and 'Y' also carry a trait and print as
      // "<T as Trait>".
      if (tag != 'M') {
        print(r, " as ");
        demangle_path(r, false);
      }
      print(r, ">");
      return;
    }
    case 'I':  // generic arguments
      demangle_path(r, in_value);
      if (in_value) print(r, "::");
      print(r, "<");
      demangle_generic_args(r);
      print(r, ">");
      return;
    case 'B':
      follow_backref(r, [&] { demangle_path(r, in_value); });
      return;
    default:
      r.error = true;
      return;
  }
}

void demangle_generic_arg(state& r) {
  if (eat(r, 'L')) {
    print_lifetime(r, parse_integer_62(r));
  } else if (eat(r, 'K')) {
    demangle_const(r);
  } else {
    demangle_type(r);
  }
}

// The basic type of a tag, or null.
const char* basic_type(char tag) {
  switch (tag) {
    case 'a': return "i8";
    case 'b': return "bool";
    case 'c': return "char";
    case 'd': return "f64";
    case 'e': return "str";
    case 'f': return "f32";
    case 'h': return "u8";
    case 'i': return "isize";
    case 'j': return "usize";
    case 'l': return "i32";
    case 'm': return "u32";
    case 'n': return "i128";
    case 'o': return "u128";
    case 'p': return "_";
    case 's': return "i16";
    case 't': return "u16";
    case 'u': return "()";
    case 'v': return "...";
    case 'x': return "i64";
    case 'y': return "u64";
    case 'z': return "!";
    default: return nullptr;
  }
}

// A trait path that may open generic arguments, left open for associated-type bindings.
bool demangle_path_maybe_open_generics(state& r) {
  nesting level(r);
  if (r.error) return false;
  bool open = false;
  if (eat(r, 'B')) {
    follow_backref(r, [&] { open = demangle_path_maybe_open_generics(r); });
  } else if (eat(r, 'I')) {
    demangle_path(r, false);
    print(r, "<");
    open = true;
    demangle_generic_args(r);
  } else {
    demangle_path(r, false);
  }
  return open;
}

// Bindings share one pair of brackets with the generic arguments, as in "Trait<u8, Item = u16>".
// Without arguments the first binding opens the bracket itself.
void demangle_dyn_trait(state& r) {
  bool open = demangle_path_maybe_open_generics(r);
  while (!r.error && eat(r, 'p')) {
    print(r, open ? ", " : "<");
    open = true;
    print_identifier(r, parse_identifier(r));
    print(r, " = ");
    demangle_type(r);
  }
  if (open) print(r, ">");
}

void demangle_function_type(state& r) {
  // Lifetimes bound by this type are visible in its arguments and result only, so the depth is put
  // back at the end.
  std::uint64_t outer_depth = r.bound_lifetime_depth;
  demangle_binder(r);
  if (eat(r, 'U')) print(r, "unsafe ");
  if (eat(r, 'K')) {
    // "KC" is the short form for the C ABI. Other ABIs are written as a plain identifier, so an
    // empty or Punycode one is refused.
    if (eat(r, 'C')) {
      print(r, "extern \"C\" ");
    } else {
      rust_identifier abi = parse_identifier(r);
      if (r.error || abi.ascii == nullptr || abi.punycode != nullptr) {
        r.error = true;
        return;
      }
      print(r, "extern \"");
      // The ABI's '-' is mangled as '_'.
      for (std::size_t i = 0; i < abi.ascii_length; ++i) print(r, abi.ascii[i] == '_' ? "-" : &abi.ascii[i], 1);
      print(r, "\" ");
    }
  }
  print(r, "fn(");
  for (int i = 0; !r.error && !eat(r, 'E'); ++i) {
    if (i > 0) print(r, ", ");
    demangle_type(r);
  }
  print(r, ")");
  if (!eat(r, 'u')) {  // a unit return type does not print
    print(r, " -> ");
    demangle_type(r);
  }
  r.bound_lifetime_depth = outer_depth;
}

void demangle_dyn_type(state& r) {
  print(r, "dyn ");
  std::uint64_t outer_depth = r.bound_lifetime_depth;
  demangle_binder(r);
  for (int i = 0; !r.error && !eat(r, 'E'); ++i) {
    if (i > 0) print(r, " + ");
    demangle_dyn_trait(r);
  }
  // The lifetime after the 'E' lies outside the for<...>, so the depth is restored before it is
  // read.
  r.bound_lifetime_depth = outer_depth;
  if (!eat(r, 'L')) {
    r.error = true;
    return;
  }
  std::uint64_t lifetime = parse_integer_62(r);
  // The 'L' is required, but an erased lifetime does not print.
  if (lifetime != 0) {
    print(r, " + ");
    print_lifetime(r, lifetime);
  }
}

void demangle_type(state& r) {
  nesting level(r);
  if (r.error) return;
  char tag = next(r);
  if (const char* basic = basic_type(tag)) {
    print(r, basic);
    return;
  }
  switch (tag) {
    case 'R':
    case 'Q':
      print(r, "&");
      if (eat(r, 'L')) {
        std::uint64_t lifetime = parse_integer_62(r);
        if (lifetime != 0) {
          print_lifetime(r, lifetime);
          print(r, " ");
        }
      }
      if (tag == 'Q') print(r, "mut ");
      demangle_type(r);
      return;
    case 'P':
    case 'O':
      print(r, tag == 'P' ? "*const " : "*mut ");
      demangle_type(r);
      return;
    case 'A':
    case 'S':
      print(r, "[");
      demangle_type(r);
      if (tag == 'A') {
        print(r, "; ");
        demangle_const(r);
      }
      print(r, "]");
      return;
    case 'T': {
      print(r, "(");
      int count = 0;
      for (; !r.error && !eat(r, 'E'); ++count) {
        if (count > 0) print(r, ", ");
        demangle_type(r);
      }
      // A tuple of one element keeps a comma, "(u8,)", to differ from a type in parentheses.
      if (count == 1) print(r, ",");
      print(r, ")");
      return;
    }
    case 'F':
      demangle_function_type(r);
      return;
    case 'D':
      demangle_dyn_type(r);
      return;
    case 'B':
      follow_backref(r, [&] { demangle_type(r); });
      return;
    default:
      // demangle_path reads the tag itself, so it is given back. If the text had ended, next took
      // nothing but set the error, and demangle_path returns at once.
      --r.position;  // a path in type context
      demangle_path(r, false);
      return;
  }
}

// Hexadecimal digits up to '_'; at least one.
std::uint64_t parse_hex_digits(state& r, std::size_t* count) {
  std::uint64_t value = 0;
  *count = 0;
  while (!r.error && !eat(r, '_')) {
    char c = next(r);
    if (char_is_digit(c) || (c >= 'a' && c <= 'f')) {
      // Beyond 16 digits the upper ones are shifted out, so callers must look at the count before
      // they use the value.
      value = (value << 4) | hex_value_table[static_cast<unsigned char>(c)];
      ++*count;
    } else {
      r.error = true;
    }
  }
  if (*count == 0) r.error = true;
  return value;
}

void demangle_const_uint(state& r) {
  std::size_t start = r.position;
  std::size_t count = 0;
  std::uint64_t value = parse_hex_digits(r, &count);
  if (r.error) return;
  // More than 16 digits do not fit the 64-bit value, so they are copied from the symbol behind
  // "0x". Shorter ones print in decimal: "ff_" gives 255.
  if (count > 16) {
    print(r, "0x");
    print(r, r.symbol + start, count);
  } else {
    print_decimal(r, value);
  }
}

void demangle_const_char(state& r) {
  std::size_t count = 0;
  std::uint64_t value = parse_hex_digits(r, &count);
  if (r.error) return;
  if (count > 8) {
    r.error = true;
    return;
  }
  print(r, "'");
  if (value == '\t') {
    print(r, "\\t");
  } else if (value == '\r') {
    print(r, "\\r");
  } else if (value == '\n') {
    print(r, "\\n");
  } else if (value > ' ' && value < '~') {
    char c = static_cast<char>(value);
    print(r, &c, 1);
  } else {
    print(r, "\\u{");
    print_hex(r, value);
    print(r, "}");
  }
  print(r, "'");
}

void demangle_const(state& r) {
  nesting level(r);
  if (r.error) return;
  if (eat(r, 'B')) {
    follow_backref(r, [&] { demangle_const(r); });
    return;
  }
  char type = next(r);
  switch (type) {
    // Returns at once, so a placeholder gets no type suffix even in verbose mode.
    case 'p':
      print(r, "_");  // a placeholder
      return;
    case 'h': case 't': case 'm': case 'y': case 'o': case 'j':
      demangle_const_uint(r);
      break;
    case 'a': case 's': case 'l': case 'x': case 'n': case 'i':
      // The digits hold the magnitude and the sign stands apart: "an80_" prints -128.
      if (eat(r, 'n')) print(r, "-");
      demangle_const_uint(r);
      break;
    case 'b': {
      std::size_t count = 0;
      std::uint64_t value = parse_hex_digits(r, &count);
      // Exactly one digit, 0 or 1; "01_" is refused.
      if (r.error || count != 1 || value > 1) {
        r.error = true;
        return;
      }
      print(r, value != 0 ? "true" : "false");
      break;
    }
    case 'c':
      demangle_const_char(r);
      break;
    default:
      r.error = true;
      return;
  }
  // "h2a_" prints 42, or "42: u8" in verbose mode.
  if (!r.error && r.verbose) {
    print(r, ": ");
    print(r, basic_type(type));
  }
}

// The path may be followed by a second one, which is parsed without printing. The cursor must then
// stand exactly at the end, so a name with anything left over is refused.
bool demangle_v0(state& r) {
  demangle_path(r, true);
  if (!r.error && r.position < r.symbol_length) {
    // The instantiating crate does not print.
    r.skip_printing = true;
    demangle_path(r, false);
  }
  return !r.error && r.position == r.symbol_length;
}

// Letters, digits and '_'; legacy names also use '$', '.' and ':'.
bool has_only_symbol_characters(const char* s, bool legacy) {
  for (; *s != '\0'; ++s) {
    char c = *s;
    if (char_is_alnum(c) || c == '_') continue;
    if (legacy && (c == '$' || c == '.' || c == ':')) continue;
    return false;
  }
  return true;
}

}  // namespace

// Answers 1 when the whole name was understood and 0 otherwise. A v0 name prints while it is being
// parsed, so the callback may already have received text when the answer is 0.
int demangle_rust_callback(const char* mangled, demangle_flags options, demangle_callback callback, void* data) {
  state r{};
  r.callback = callback;
  r.callback_data = data;
  r.verbose = (options & DEMANGLE_VERBOSE_OUTPUT) != 0;
  if (std::strncmp(mangled, "_R", 2) == 0) {
    r.symbol = mangled + 2;
    r.version = 0;
    // Every path tag is an upper-case letter, so this turns away other names that merely begin
    // with "_R".
    if (!char_is_upper(r.symbol[0])) return 0;
  } else if (std::strncmp(mangled, "_ZN", 3) == 0) {
    r.symbol = mangled + 3;
    r.version = -1;
  } else {
    return 0;
  }
  // Checked up front, so the parsers meet only these characters. A v0 name with a '.' suffix is
  // refused here.
  if (!has_only_symbol_characters(r.symbol, r.version == -1)) return 0;
  r.symbol_length = std::strlen(r.symbol);
  return (r.version == -1 ? demangle_legacy(r) : demangle_v0(r)) ? 1 : 0;
}

char* demangle_rust(const char* mangled, demangle_flags options) {
  growing_string text{};
  if (demangle_rust_callback(mangled, options, growing_string_append, &text) == 0) {
    // A failed run may have left partial text in the buffer. On success the buffer passes to the
    // caller.
    std::free(text.buffer);
    return nullptr;
  }
  growing_string_append("", 0, &text);  // an empty result is still a text
  return text.buffer;
}
