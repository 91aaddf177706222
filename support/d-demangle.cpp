// The D demangler: "_D" names with length-prefixed identifiers, 'Q' back references, template instances and
// one-letter type codes.
#include "support/demangle.h"

#include "support/alloc.h"
#include "support/strings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Longer names are refused: they are no compiler's output and only make work.
constexpr std::size_t D_LENGTH_LIMIT = std::size_t{1} << 16;
// Types, symbols and values nested deeper than this are refused. Together with the step budget this also
// bounds the retries of template symbol arguments, each of which parses the symbol again.
constexpr int D_DEPTH_LIMIT = 128;
// Spent over one whole demangling and not given back when a routine returns, so a name that runs
// out of steps fails in whatever it tries next.
constexpr std::uint64_t D_STEP_LIMIT = std::uint64_t{1} << 18;
// Back-referenced types can describe an exponentially long text; no buffer grows beyond this.
constexpr std::size_t D_OUTPUT_LIMIT = std::size_t{1} << 20;

// A growing byte buffer, NUL-terminated only when released.
class dsym_buffer {
 public:
  dsym_buffer() = default;
  ~dsym_buffer() { std::free(start_); }
  dsym_buffer(const dsym_buffer&) = delete;
  dsym_buffer& operator=(const dsym_buffer&) = delete;

  std::size_t length() const { return static_cast<std::size_t>(end_ - start_); }
  std::string_view text() const { return {start_, length()}; }

  // Makes room for n more bytes. The first block has at least 32 bytes; later growth doubles what
  // is needed, so 30 bytes in use and 10 more wanted give a capacity of 80. Growth may move the
  // block, which invalidates views taken earlier from text().
  void reserve(std::size_t n) {
    if (start_ == nullptr) {
      start_ = static_cast<char*>(malloc_or_die(n > 32 ? n : 32));
      end_ = start_;
      capacity_end_ = start_ + (n > 32 ? n : 32);
      return;
    }
    if (static_cast<std::size_t>(capacity_end_ - end_) >= n) return;
    std::size_t used = length();
    std::size_t capacity = 2 * (used + n);
    start_ = static_cast<char*>(realloc_or_die(start_, capacity));
    end_ = start_ + used;
    capacity_end_ = start_ + capacity;
  }

  // The bytes must not lie in this same buffer, because reserve may move the block before they are
  // copied.
  void append(const char* bytes, std::size_t n) {
    if (n == 0) return;
    reserve(n);
    std::memcpy(end_, bytes, n);
    end_ += n;
  }
  void append(std::string_view text) { append(text.data(), text.size()); }

  void prepend(std::string_view text) {
    if (text.empty()) return;
    reserve(text.size());
    // The regions overlap whenever the old text is longer than the new prefix, hence memmove.
    std::memmove(start_ + text.size(), start_, length());
    std::memcpy(start_, text.data(), text.size());
    end_ += text.size();
  }

  void truncate(std::size_t n) {
    if (n < length()) end_ = start_ + n;
  }

  char* release() {
    // Appends the NUL of the empty literal as a real byte. This also allocates a block when
    // nothing was written, so the result is not null.
    append("", 1);
    char* text = start_;
    // The caller now owns the block and releases it with free; clearing the pointers keeps the
    // destructor from freeing it as well.
    start_ = end_ = capacity_end_ = nullptr;
    return text;
  }

 private:
  char* start_ = nullptr;
  char* end_ = nullptr;
  char* capacity_end_ = nullptr;
};

// State shared by the whole recursive parse of one name. start and end bound the name and stay
// fixed; the other members change as routines call each other.
struct dsym_context {
  const char* start;
  const char* end;
  std::size_t last_backref;  // position of the last type back reference followed
  int depth;
  std::uint64_t steps;
};

// Counts one level of nesting and one step of work for the life of a routine.
class nesting {
 public:
  explicit nesting(dsym_context& ctx) : ctx_(ctx) { ++ctx_.depth; }
  ~nesting() { --ctx_.depth; }
  nesting(const nesting&) = delete;
  nesting& operator=(const nesting&) = delete;
  // Charges a step as a side effect, so a routine calls it once per level. A level that is already
  // too deep is refused without being charged.
  bool too_much() const { return ctx_.depth > D_DEPTH_LIMIT || ++ctx_.steps > D_STEP_LIMIT; }

 private:
  dsym_context& ctx_;
};

std::size_t remaining(const dsym_context& ctx, const char* p) { return static_cast<std::size_t>(ctx.end - p); }

bool starts_template(const char* p) { return p[0] == '_' && p[1] == '_' && (p[2] == 'T' || p[2] == 'U'); }

bool is_call_convention(char c) { return c == 'F' || c == 'U' || c == 'W' || c == 'V' || c == 'R' || c == 'Y'; }

// Decimal digits as an unsigned 32-bit number; a number that overflows or ends the name fails.
const char* dsym_read_number(const char* p, std::uint32_t* value) {
  // Accepts null so that calls can be chained without a test between them; the value is left
  // untouched on failure.
  if (p == nullptr || !char_is_digit(*p)) return nullptr;
  std::uint64_t v = 0;
  while (char_is_digit(*p)) {
    v = v * 10 + static_cast<unsigned>(*p++ - '0');
    if (v > UINT32_MAX) return nullptr;
  }
  // A length or count must be followed by what it describes, so a number at the very end of the
  // name is malformed.
  if (*p == '\0') return nullptr;
  *value = static_cast<std::uint32_t>(v);
  return p;
}

// Base 26: upper-case letters are leading digits, a lower-case letter the last one.
const char* dsym_read_backref_number(const char* p, std::int64_t* value) {
  // "Bc" reads as 1 * 26 + 2 = 28, and "b" alone as 1. A lone "a" would be 0, a reference to the
  // 'Q' itself, and is refused.
  if (p == nullptr || !char_is_alpha(*p)) return nullptr;
  std::uint64_t v = 0;
  while (char_is_alpha(*p)) {
    if (v > 165191048) return nullptr;
    v *= 26;
    if (char_is_lower(*p)) {
      v += static_cast<unsigned>(*p - 'a');
      if (v < 1 || v > INT32_MAX) return nullptr;
      *value = static_cast<std::int64_t>(v);
      return p + 1;
    }
    v += static_cast<unsigned>(*p++ - 'A');
  }
  // Reached when the letters ran out without a lower-case one to close the number.
  return nullptr;
}

// 'Q' and a number that many bytes back from the 'Q'; *target receives the referenced position.
const char* dsym_backref(const dsym_context& ctx, const char* p, const char** target) {
  if (*p != 'Q') return nullptr;
  std::int64_t back = 0;
  const char* after = dsym_read_backref_number(p + 1, &back);
  // The distance is measured from the 'Q', not from the end of its number, and must not reach
  // before the start of the name.
  if (after == nullptr || back > p - ctx.start) return nullptr;
  *target = p - back;
  return after;
}

// 'Q' can stand for a type as well as for an identifier. It counts as a name when it points at a
// digit, the start of a length prefix; otherwise the caller treats what follows as a type.
bool dsym_starts_symbol_name(const dsym_context& ctx, const char* p) {
  if (char_is_digit(*p) || starts_template(p)) return true;
  const char* target = nullptr;
  return *p == 'Q' && dsym_backref(ctx, p, &target) != nullptr && char_is_digit(*target);
}

const char* dsym_mangled_name(dsym_buffer& out, const char* p, dsym_context& ctx);
const char* dsym_qualified_name(dsym_buffer& out, const char* p, dsym_context& ctx, bool suffix_modifiers);
const char* dsym_symbol_name(dsym_buffer& out, const char* p, dsym_context& ctx);
const char* dsym_type(dsym_buffer& out, const char* p, dsym_context& ctx);
const char* dsym_function_type(dsym_buffer& out, const char* p, dsym_context& ctx);
const char* dsym_value(dsym_buffer& out, const char* p, std::string_view type_name, char type, dsym_context& ctx);

// Identifiers the compiler makes; those that describe a whole symbol go in front of what is printed so far.
struct generated_identifier {
  const char* mangled;
  std::size_t length;  // the declared length
  const char* printed;
  // Bytes taken from the name. For "__initZ" the 'Z' is left for dsym_mangled_name, which expects
  // it as the end; for "__postblitMFZ" the function letters are swallowed too.
  std::size_t consumed;
  bool in_front;
};
constexpr generated_identifier generated_identifiers[] = {
    {"__ctor", 6, "this", 6, false},
    {"__dtor", 6, "~this", 6, false},
    {"__initZ", 6, "initializer for ", 6, true},
    {"__vtblZ", 6, "vtable for ", 6, true},
    {"__ClassZ", 7, "ClassInfo for ", 7, true},
    {"__postblitMFZ", 10, "this(this)", 13, false},
    {"__InterfaceZ", 11, "Interface for ", 11, true},
    {"__ModuleInfoZ", 12, "ModuleInfo for ", 12, true},
};

// Appends one identifier and returns the position behind it. The caller has checked that length
// bytes remain. For "_D3foo6__initZ" out holds "foo." on entry to the second identifier and
// "initializer for foo" afterwards.
const char* dsym_identifier(dsym_buffer& out, const char* p, std::size_t length) {
  for (const generated_identifier& g : generated_identifiers) {
    if (g.length != length || std::strncmp(p, g.mangled, std::strlen(g.mangled)) != 0) continue;
    if (g.in_front) {
      out.prepend(g.printed);
      out.truncate(out.length() - 1);  // the '.' before this identifier
    } else {
      out.append(g.printed);
    }
    return p + g.consumed;
  }
  out.append(p, length);
  return p + length;
}

// 'F' is D's own convention and prints nothing. A null result tells the caller that no function
// type starts here.
const char* dsym_call_convention(dsym_buffer& out, const char* p) {
  switch (*p) {
    case 'F': return p + 1;
    case 'R': out.append("extern(C++) "); return p + 1;
    case 'U': out.append("extern(C) "); return p + 1;
    case 'V': out.append("extern(Pascal) "); return p + 1;
    case 'W': out.append("extern(Windows) "); return p + 1;
    case 'Y': out.append("extern(Objective-C) "); return p + 1;
    default: return nullptr;
  }
}

const char* dsym_attributes(dsym_buffer& out, const char* p) {
  // Each attribute is a two-letter code starting with 'N' and prints with a trailing blank, so
  // several can follow one another without separators.
  while (*p == 'N') {
    const char* text;
    switch (p[1]) {
      case 'a': text = "pure "; break;
      case 'b': text = "nothrow "; break;
      case 'c': text = "ref "; break;
      case 'd': text = "@property "; break;
      case 'e': text = "@trusted "; break;
      case 'f': text = "@safe "; break;
      case 'i': text = "@nogc "; break;
      case 'j': text = "return "; break;
      case 'l': text = "scope "; break;
      case 'm': text = "@live "; break;
      // These codes also start with 'N' but belong to the first parameter, so p stays on them for
      // dsym_parameter_list to read.
      case 'g': case 'h': case 'k': return p;  // inout, vector and return parameters: the list begins
      default: return nullptr;
    }
    out.append(text);
    p += 2;
  }
  return p;
}

// Parameters run until 'X', 'Y' or 'Z' closes the list: "iKkZ" prints "int, ref uint". If the name
// ends first, p comes back pointing at the NUL, and callers reject that when they look at what
// follows the list.
const char* dsym_parameter_list(dsym_buffer& out, const char* p, dsym_context& ctx) {
  for (int n = 0; *p != '\0'; ++n) {
    switch (*p) {
      // 'X' makes the last parameter itself variadic, so the dots join its type; 'Y' is a C-style
      // variadic list and gets a separate ", ...".
      case 'X': out.append("..."); return p + 1;
      case 'Y': out.append(n > 0 ? ", ..." : "..."); return p + 1;
      case 'Z': return p + 1;
      default: break;
    }
    if (n > 0) out.append(", ");
    // Storage classes have a fixed order: scope, then return, then one of in, out, ref and lazy.
    // 'I' alone may be followed by 'K', which gives "in ref".
    if (*p == 'M') {
      out.append("scope ");
      ++p;
    }
    if (p[0] == 'N' && p[1] == 'k') {
      out.append("return ");
      p += 2;
    }
    switch (*p) {
      case 'I':
        out.append("in ");
        if (*++p == 'K') {
          out.append("ref ");
          ++p;
        }
        break;
      case 'J': out.append("out "); ++p; break;
      case 'K': out.append("ref "); ++p; break;
      case 'L': out.append("lazy "); ++p; break;
      default: break;
    }
    p = dsym_type(out, p, ctx);
    if (p == nullptr) return nullptr;
  }
  return p;
}

// Calling convention, attributes and the parameter list in parentheses, each to its own buffer (null: dropped).
const char* dsym_function_parameters(dsym_buffer& parameters, dsym_buffer* convention, dsym_buffer* attributes,
                                     const char* p, dsym_context& ctx) {
  dsym_buffer dropped;
  p = dsym_call_convention(convention != nullptr ? *convention : dropped, p);
  if (p != nullptr) p = dsym_attributes(attributes != nullptr ? *attributes : dropped, p);
  // The parentheses are written even after a failure, since the callers drop or truncate the text
  // when the result is null.
  parameters.append("(");
  if (p != nullptr) p = dsym_parameter_list(parameters, p, ctx);
  parameters.append(")");
  return p;
}

// Printed as return type, parameters, a blank and the attributes, after the calling convention.
const char* dsym_function_type(dsym_buffer& out, const char* p, dsym_context& ctx) {
  dsym_buffer attributes;
  dsym_buffer parameters;
  dsym_buffer return_type;
  p = dsym_function_parameters(parameters, &out, &attributes, p, ctx);
  if (p == nullptr) return nullptr;
  p = dsym_type(return_type, p, ctx);
  if (p == nullptr) return nullptr;
  out.append(return_type.text());
  out.append(parameters.text());
  out.append(" ");
  out.append(attributes.text());
  return p;
}

// const and immutable end the sequence, whereas shared and inout may be followed by another
// modifier: "Ox" prints " shared const". A letter that is no modifier ends it without an error.
const char* dsym_type_modifiers(dsym_buffer& out, const char* p) {
  for (;;) {
    switch (*p) {
      case '\0': return nullptr;
      case 'x': out.append(" const"); return p + 1;
      case 'y': out.append(" immutable"); return p + 1;
      case 'O': out.append(" shared"); ++p; break;
      case 'N':
        if (p[1] != 'g') return nullptr;
        out.append(" inout");
        p += 2;
        break;
      default: return p;
    }
  }
}

// A back-referenced type is followed only before the last one followed, which rules out loops.
const char* dsym_backref_type(dsym_buffer& out, const char* p, dsym_context& ctx, bool function) {
  std::size_t at = static_cast<std::size_t>(p - ctx.start);
  // While a reference is being followed, a nested one must lie at a smaller position, so the chain
  // shrinks with each hop and has to end.
  if (at >= ctx.last_backref) return nullptr;
  std::size_t outer = ctx.last_backref;
  ctx.last_backref = at;
  const char* target = nullptr;
  const char* after = dsym_backref(ctx, p, &target);
  const char* parsed = nullptr;
  if (after != nullptr) parsed = function ? dsym_function_type(out, target, ctx) : dsym_type(out, target, ctx);
  // Restored so that later types beside this one may hold references of their own at higher
  // positions.
  ctx.last_backref = outer;
  // Parsing goes on behind the 'Q' number; the place where the referenced type ended is of no
  // interest.
  return parsed != nullptr ? after : nullptr;
}

// Modifiers come first in the name but print last: "DxFZv" becomes "void() delegate const".
const char* dsym_delegate(dsym_buffer& out, const char* p, dsym_context& ctx) {
  dsym_buffer modifiers;
  p = dsym_type_modifiers(modifiers, p);
  if (p == nullptr) return nullptr;
  // The reference has to be read as a bare function type. Read as an ordinary type, it would add
  // the word "function" before "delegate".
  p = *p == 'Q' ? dsym_backref_type(out, p, ctx, true) : dsym_function_type(out, p, ctx);
  if (p == nullptr) return nullptr;
  out.append("delegate");
  out.append(modifiers.text());
  return p;
}

// Null makes dsym_type_body refuse the letter. 'x', 'y' and 'z' are missing because that routine
// handles them itself, as prefixes or as the first of two letters.
const char* basic_type(char c) {
  switch (c) {
    case 'a': return "char";
    case 'b': return "bool";
    case 'c': return "creal";
    case 'd': return "double";
    case 'e': return "real";
    case 'f': return "float";
    case 'g': return "byte";
    case 'h': return "ubyte";
    case 'i': return "int";
    case 'j': return "ireal";
    case 'k': return "uint";
    case 'l': return "long";
    case 'm': return "ulong";
    case 'n': return "none";
    case 'o': return "ifloat";
    case 'p': return "idouble";
    case 'q': return "cfloat";
    case 'r': return "cdouble";
    case 's': return "short";
    case 't': return "ushort";
    case 'u': return "wchar";
    case 'v': return "void";
    case 'w': return "dchar";
    default: return nullptr;
  }
}

// The type in parentheses after a word: const(T), immutable(T), shared(T), inout(T), __vector(T).
const char* dsym_wrapped_type(dsym_buffer& out, const char* word, const char* p, dsym_context& ctx) {
  out.append(word);
  out.append("(");
  p = dsym_type(out, p, ctx);
  out.append(")");
  return p;
}

// Dispatches on the first letter and recurses through dsym_type, so inner types pass the limits
// too. Several cases add their closing text even when the inner type failed; that does no harm, as
// a null result makes the callers discard the output.
const char* dsym_type_body(dsym_buffer& out, const char* p, dsym_context& ctx) {
  switch (*p) {
    case 'O': return dsym_wrapped_type(out, "shared", p + 1, ctx);
    case 'x': return dsym_wrapped_type(out, "const", p + 1, ctx);
    case 'y': return dsym_wrapped_type(out, "immutable", p + 1, ctx);
    case 'N':
      if (p[1] == 'g') return dsym_wrapped_type(out, "inout", p + 2, ctx);
      if (p[1] == 'h') return dsym_wrapped_type(out, "__vector", p + 2, ctx);
      return nullptr;
    case 'A':
      p = dsym_type(out, p + 1, ctx);
      out.append("[]");
      return p;
    case 'G': {
      // The dimension stands before the element type but prints after it, so "G4i" becomes
      // "int[4]". It is copied as text and thus has no numeric range to exceed.
      const char* digits = ++p;
      while (char_is_digit(*p)) ++p;
      std::string_view dimension(digits, static_cast<std::size_t>(p - digits));
      if (dimension.empty()) return nullptr;
      p = dsym_type(out, p, ctx);
      out.append("[");
      out.append(dimension);
      out.append("]");
      return p;
    }
    case 'H': {
      // The key type comes first in the name and prints in the brackets after the value type:
      // "HAai" becomes "int[char[]]".
      dsym_buffer key;
      p = dsym_type(key, p + 1, ctx);
      if (p == nullptr) return nullptr;
      p = dsym_type(out, p, ctx);
      out.append("[");
      out.append(key.text());
      out.append("]");
      return p;
    }
    case 'P':
      // A plain pointer gets a star. A pointer to a function drops its 'P' and is printed by the
      // function case below.
      if (!is_call_convention(p[1])) {
        p = dsym_type(out, p + 1, ctx);
        out.append("*");
        return p;
      }
      ++p;
      [[fallthrough]];
    case 'F': case 'U': case 'W': case 'V': case 'R': case 'Y':
      // Function types print no pointer star: they are function pointers already.
      p = dsym_function_type(out, p, ctx);
      out.append("function");
      return p;
    case 'C': case 'S': case 'E': case 'T':
      return dsym_qualified_name(out, p + 1, ctx, false);
    case 'D':
      return dsym_delegate(out, p + 1, ctx);
    case 'B': {
      std::uint32_t count = 0;
      p = dsym_read_number(p + 1, &count);
      if (p == nullptr) return nullptr;
      out.append("Tuple!(");
      // The count comes from the name and may be huge, but a type needs at least one letter, so
      // the loop stops with a null once the name runs out.
      for (std::uint32_t i = 0; i < count && p != nullptr; ++i) {
        if (i > 0) out.append(", ");
        p = dsym_type(out, p, ctx);
      }
      out.append(")");
      return p;
    }
    case 'Q':
      return dsym_backref_type(out, p, ctx, false);
    case 'z':
      if (p[1] == 'i') {
        out.append("cent");
        return p + 2;
      }
      if (p[1] == 'k') {
        out.append("ucent");
        return p + 2;
      }
      return nullptr;
    default:
      if (const char* basic = basic_type(*p)) {
        out.append(basic);
        return p + 1;
      }
      return nullptr;
  }
}

// The entry point for nested types, where the limits are applied. The output length is checked
// after each type, so references that multiply the text are stopped while it grows and not just at
// the end.
const char* dsym_type(dsym_buffer& out, const char* p, dsym_context& ctx) {
  nesting level(ctx);
  if (p == nullptr || level.too_much()) return nullptr;
  p = dsym_type_body(out, p, ctx);
  return p != nullptr && out.length() <= D_OUTPUT_LIMIT ? p : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Values of template arguments

void append_hex(dsym_buffer& out, std::uint32_t value, int width) {
  // Eight digits hold any 32-bit value. They are produced from the lowest upwards and written out
  // in reverse after the zero padding: 10 with width 4 gives "000a".
  char digits[8];
  int n = 0;
  for (; value > 0; value /= 16) digits[n++] = "0123456789abcdef"[value % 16];
  for (int i = n; i < width; ++i) out.append("0");
  while (n > 0) out.append(&digits[--n], 1);
}

const char* dsym_integer_value(dsym_buffer& out, const char* p, char type) {
  if (type == 'a' || type == 'u' || type == 'w') {
    std::uint32_t value = 0;
    p = dsym_read_number(p, &value);
    if (p == nullptr) return nullptr;
    out.append("'");
    if (type == 'a' && value >= 0x20 && value < 0x7F) {
      char c = static_cast<char>(value);
      out.append(&c, 1);
    } else {
      out.append(type == 'a' ? "\\x" : type == 'u' ? "\\u" : "\\U");
      append_hex(out, value, type == 'a' ? 2 : type == 'u' ? 4 : 8);
    }
    out.append("'");
    return p;
  }
  if (type == 'b') {
    std::uint32_t value = 0;
    p = dsym_read_number(p, &value);
    if (p == nullptr) return nullptr;
    out.append(value != 0 ? "true" : "false");
    return p;
  }
  // Other integers are copied digit by digit without conversion, so their size is not limited
  // here.
  const char* digits = p;
  while (char_is_digit(*p)) ++p;
  if (p == digits) return nullptr;
  out.append(digits, static_cast<std::size_t>(p - digits));
  switch (type) {
    case 'h': case 't': case 'k': out.append("u"); break;
    case 'l': out.append("L"); break;
    case 'm': out.append("uL"); break;
    default: break;
  }
  return p;
}

// Reals are hexadecimal floating point: a leading digit, more digits, 'P' and a decimal exponent.
const char* dsym_real_value(dsym_buffer& out, const char* p) {
  // The special words are tested before the sign, because 'N' also means minus and the 'A' of
  // "NAN" would pass as a hexadecimal digit.
  if (std::strncmp(p, "NAN", 3) == 0) {
    out.append("NaN");
    return p + 3;
  }
  if (std::strncmp(p, "INF", 3) == 0) {
    out.append("Inf");
    return p + 3;
  }
  if (std::strncmp(p, "NINF", 4) == 0) {
    out.append("-Inf");
    return p + 4;
  }
  if (*p == 'N') {
    out.append("-");
    ++p;
  }
  // The digits carry no point of their own; it goes after the first one. "N18PN2" prints as
  // "-0x1.8p-2".
  if (!char_is_xdigit(*p)) return nullptr;
  out.append("0x");
  out.append(p++, 1);
  out.append(".");
  while (char_is_xdigit(*p)) out.append(p++, 1);
  if (*p != 'P') return nullptr;
  out.append("p");
  if (*++p == 'N') {
    out.append("-");
    ++p;
  }
  while (char_is_digit(*p)) out.append(p++, 1);
  return p;
}

// The letter gives the character width, then come a byte count, '_' and two hexadecimal digits per
// byte: "a3_616263" prints "abc" in quotes. 'w' and 'd' are repeated after the closing quote as
// D's literal suffix.
const char* dsym_string_value(dsym_buffer& out, const char* p) {
  char kind = *p++;
  std::uint32_t count = 0;
  p = dsym_read_number(p, &count);
  if (p == nullptr || *p != '_') return nullptr;
  ++p;
  out.append("\"");
  for (std::uint32_t i = 0; i < count; ++i, p += 2) {
    // The NUL is no hexadecimal digit, so a count larger than the remaining text fails here before
    // p can leave the name.
    if (!char_is_xdigit(p[0]) || !char_is_xdigit(p[1])) return nullptr;
    unsigned char c = static_cast<unsigned char>(hex_value_table[static_cast<unsigned char>(p[0])] * 16 +
                                                 hex_value_table[static_cast<unsigned char>(p[1])]);
    switch (c) {
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\v': out.append("\\v"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:
        if (c >= 0x20 && c <= 0x7E) {
          out.append(reinterpret_cast<const char*>(&c), 1);
        } else {
          out.append("\\x");
          out.append(p, 2);
        }
        break;
    }
  }
  out.append("\"");
  if (kind != 'a') out.append(&kind, 1);
  return p;
}

// n values separated by ", ", or n key:value pairs for an associative array.
const char* dsym_value_list(dsym_buffer& out, const char* p, bool pairs, dsym_context& ctx) {
  std::uint32_t count = 0;
  p = dsym_read_number(p, &count);
  for (std::uint32_t i = 0; i < count && p != nullptr; ++i) {
    if (i > 0) out.append(", ");
    // Elements carry no type of their own, so they print without a suffix and characters appear as
    // numbers: the list "2i1i2" gives "1, 2".
    p = dsym_value(out, p, {}, '\0', ctx);
    if (pairs && p != nullptr) {
      out.append(":");
      p = dsym_value(out, p, {}, '\0', ctx);
    }
  }
  return p;
}

// The first letter of the text tells what kind of value follows, while type, the first letter of
// the declared type, affects how it prints. A null p is accepted, so the result of dsym_type can
// be passed straight in.
const char* dsym_value(dsym_buffer& out, const char* p, std::string_view type_name, char type, dsym_context& ctx) {
  nesting level(ctx);
  if (p == nullptr || level.too_much()) return nullptr;
  switch (*p) {
    case 'n':
      out.append("null");
      return p + 1;
    case 'N':
      out.append("-");
      return dsym_integer_value(out, p + 1, type);
    case 'i':
      return dsym_integer_value(out, p + 1, type);
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      return dsym_integer_value(out, p, type);
    case 'e':
      return dsym_real_value(out, p + 1);
    case 'c':
      // A complex value is two reals, each introduced by 'c'; the second prints as the imaginary
      // part, with "+" before and "i" after it.
      p = dsym_real_value(out, p + 1);
      if (p == nullptr || *p != 'c') return nullptr;
      out.append("+");
      p = dsym_real_value(out, p + 1);
      out.append("i");
      return p;
    case 'a': case 'w': case 'd':
      return dsym_string_value(out, p);
    case 'A':
      out.append("[");
      // Arrays and associative arrays share the letter 'A', so the declared type decides whether
      // the entries are read as key and value pairs.
      p = dsym_value_list(out, p + 1, type == 'H', ctx);
      out.append("]");
      return p;
    case 'S':
      out.append(type_name);
      out.append("(");
      p = dsym_value_list(out, p + 1, false, ctx);
      out.append(")");
      return p;
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Symbols, template instances and qualified names

// A symbol argument's length may run into the symbol's own length prefix ("S213foo..." could be 21 + "3foo"
// or 2 + "13foo"): shorter lengths are tried from the right, and last the whole number without a length check.
const char* dsym_template_symbol_argument(dsym_buffer& out, const char* p, dsym_context& ctx) {
  // A symbol with its own "_D", or a back reference, has no outer length in front of it, so the
  // search over split digits below is not needed.
  if (p[0] == '_' && p[1] == 'D' && dsym_starts_symbol_name(ctx, p + 2)) return dsym_mangled_name(out, p, ctx);
  if (*p == 'Q') return dsym_qualified_name(out, p, ctx, false);
  std::uint32_t length = 0;
  const char* digits_end = dsym_read_number(p, &length);
  if (digits_end == nullptr || length == 0) return nullptr;
  // A failed attempt may have written part of a name; truncating to this length before the next
  // one removes it.
  std::size_t saved = out.length();
  std::uint32_t size = length;
  const char* at = digits_end;
  for (;;) {
    bool last = size == 0;
    if (last) {
      size = length;
      at = digits_end;
    }
    const char* end = nullptr;
    if (dsym_starts_symbol_name(ctx, at)) {
      end = dsym_qualified_name(out, at, ctx, false);
    } else if (at[0] == '_' && at[1] == 'D' && dsym_starts_symbol_name(ctx, at + 2)) {
      end = dsym_mangled_name(out, at, ctx);
    }
    // An attempt counts when the symbol fills its length exactly. The last attempt drops this
    // test, which accepts names whose length does not match.
    if (end != nullptr && (last || static_cast<std::size_t>(end - at) == size)) return end;
    out.truncate(saved);
    // Each round parses the symbol afresh, so the search also ends once the step budget is gone.
    if (last || ctx.steps > D_STEP_LIMIT) return nullptr;
    // Moves one digit from the outer length to the symbol: "213" followed by "foo" is next tried
    // as 21 with "3foo", then as 2 with "13foo". At 0 no digits are left to move and the final
    // attempt begins.
    size /= 10;
    --at;
  }
}

const char* dsym_template_arguments(dsym_buffer& out, const char* p, dsym_context& ctx) {
  for (int n = 0; *p != '\0'; ++n) {
    if (*p == 'Z') return p + 1;
    if (n > 0) out.append(", ");
    // A leading 'H' is passed over and leaves no mark in the output.
    if (*p == 'H') ++p;
    switch (*p) {
      case 'S':
        p = dsym_template_symbol_argument(out, p + 1, ctx);
        break;
      case 'T':
        p = dsym_type(out, p + 1, ctx);
        break;
      case 'V': {
        ++p;
        char type = *p;
        const char* target = nullptr;
        // A referenced type would give 'Q' as its letter, which says nothing about notation, so
        // the letter at the target is used instead.
        if (type == 'Q') {
          if (dsym_backref(ctx, p, &target) == nullptr) return nullptr;
          type = *target;
        }
        // The type prints only as the name of a struct literal.
        dsym_buffer type_name;
        // The type has to be parsed even when it does not print, since that is how the start of
        // the value is found. "Vki5" reads type 'k', then the value 5, and prints "5u".
        p = dsym_type(type_name, p, ctx);
        p = dsym_value(out, p, type_name.text(), type, ctx);
        break;
      }
      case 'X': {
        std::uint32_t length = 0;
        p = dsym_read_number(p + 1, &length);
        // The text is copied unchanged, so the length is checked against what is left of the name
        // first.
        if (p == nullptr || remaining(ctx, p) < length) return nullptr;
        out.append(p, length);
        p += length;
        break;
      }
      default:
        return nullptr;
    }
    if (p == nullptr) return nullptr;
  }
  return p;
}

// __T or __U, the template's name, then its arguments up to 'Z'; with a declared length (or -1 for none) the
// instance must end exactly there.
const char* dsym_template_instance(dsym_buffer& out, const char* p, dsym_context& ctx, std::int64_t declared) {
  const char* start = p;
  p += 3;
  // Zeros stand for anonymous symbols, which dsym_qualified_name skips, but a template needs a
  // real name.
  if (*p == '0' || !dsym_starts_symbol_name(ctx, p)) return nullptr;
  p = dsym_symbol_name(out, p, ctx);
  if (p == nullptr) return nullptr;
  // A separate buffer, because some generated identifiers put text in front of the whole buffer;
  // within an argument this must not reach the enclosing name.
  dsym_buffer arguments;
  p = dsym_template_arguments(arguments, p, ctx);
  if (p == nullptr) return nullptr;
  out.append("!(");
  out.append(arguments.text());
  out.append(")");
  // Counted from the "__T", so "10__T3fooTiZ" has to end 10 characters after its length prefix. It
  // prints "foo!(int)".
  if (declared >= 0 && p - start != declared) return nullptr;
  return p;
}

// Reads one component of a dotted name: a back reference, a bare template instance, or a length
// prefix followed by an instance or an identifier. Being on the path of nested instances, it also
// counts the nesting depth.
const char* dsym_symbol_name(dsym_buffer& out, const char* p, dsym_context& ctx) {
  nesting level(ctx);
  if (level.too_much()) return nullptr;
  if (*p == 'Q') {
    // A back reference to a length-prefixed identifier.
    const char* target = nullptr;
    const char* after = dsym_backref(ctx, p, &target);
    if (after == nullptr) return nullptr;
    std::uint32_t length = 0;
    const char* name = dsym_read_number(target, &length);
    if (name == nullptr || remaining(ctx, name) < length) return nullptr;
    // The identifier is read at the target, but parsing resumes behind the reference.
    return dsym_identifier(out, name, length) != nullptr ? after : nullptr;
  }
  if (starts_template(p)) return dsym_template_instance(out, p, ctx, -1);
  std::uint32_t length = 0;
  const char* name = dsym_read_number(p, &length);
  if (name == nullptr || length == 0 || remaining(ctx, name) < length) return nullptr;
  if (length > 4 && starts_template(name)) return dsym_template_instance(out, name, ctx, length);
  return dsym_identifier(out, name, length);
}

// Joins components with dots while another name starts. "_D3Foo3barMxFZv" prints "Foo.bar() const"
// when suffix_modifiers is set; names inside types and template arguments pass false and leave out
// the " const".
const char* dsym_qualified_name(dsym_buffer& out, const char* p, dsym_context& ctx, bool suffix_modifiers) {
  for (;;) {
    while (*p == '0') ++p;  // anonymous symbols
    p = dsym_symbol_name(out, p, ctx);
    if (p == nullptr) return nullptr;
    if (*p == 'M' || is_call_convention(*p)) {
      // A nested function: its parameters print, its calling convention and attributes do not. When what
      // follows is no function type after all, the name goes on as if there were none.
      std::size_t saved = out.length();
      dsym_buffer modifiers;
      // The attempt runs on q and leaves p at the function letters, so they can still be read as
      // the symbol's type if the attempt fails.
      const char* q = p;
      if (*q == 'M') q = dsym_type_modifiers(modifiers, q + 1);
      if (q != nullptr) q = dsym_function_parameters(out, nullptr, nullptr, q, ctx);
      if (q != nullptr && suffix_modifiers) out.append(modifiers.text());
      // A function must be followed by a return type or by a further name, so reaching the end
      // here also means that this was no nested function.
      if (q == nullptr || *q == '\0') {
        out.truncate(saved);
      } else {
        p = q;
      }
    }
    if (!dsym_starts_symbol_name(ctx, p)) return p;
    out.append(".");
  }
}

// "_D", the qualified name, then 'Z' or the symbol's type, which does not print.
const char* dsym_mangled_name(dsym_buffer& out, const char* p, dsym_context& ctx) {
  nesting level(ctx);
  if (level.too_much() || std::strncmp(p, "_D", 2) != 0) return nullptr;
  p = dsym_qualified_name(out, p + 2, ctx, true);
  if (p == nullptr) return nullptr;
  if (*p == 'Z') return p + 1;
  // The type is parsed into a buffer that is thrown away, to check it and to find where the symbol
  // ends. Callers compare that end with the end of the name or with a declared length.
  dsym_buffer type;
  return dsym_type(type, p, ctx);
}

}  // namespace

// Answers a block to be released with free, or null when the name is not a complete D symbol. The
// work descends from dsym_mangled_name through qualified names to identifiers, template instances
// and types, each routine returning the position behind what it read or null. "_D3fooFiZv" yields
// "foo(int)": the parameters print with the name, and the return type is read but dropped.
char* demangle_d(const char* mangled, demangle_flags) {
  if (std::strncmp(mangled, "_D", 2) != 0) return nullptr;
  // The program's entry point has no length prefix, so the general parser would refuse it.
  if (std::strcmp(mangled, "_Dmain") == 0) return strdup_or_die("D main");
  std::size_t length = std::strlen(mangled);
  if (length > D_LENGTH_LIMIT) return nullptr;
  // last_backref starts at the length of the name, beyond any position inside it, so the first
  // type reference is allowed wherever it stands.
  dsym_context ctx{mangled, mangled + length, length, 0, 0};
  dsym_buffer out;
  const char* end = dsym_mangled_name(out, mangled, ctx);
  // A parse that stops early is a failure too: the whole name must be used up, otherwise text
  // behind the symbol would be lost silently.
  if (end == nullptr || *end != '\0' || out.length() == 0 || out.length() > D_OUTPUT_LIMIT) return nullptr;
  return out.release();
}
