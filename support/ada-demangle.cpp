// Ada link names decoded into Ada's dotted form: "__" separators, quoted operators and compiler suffixes.
#include "support/demangle.h"

#include "support/alloc.h"
#include "support/strings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct ada_operator {
  const char* encoded;
  const char* op;
};

// Searched in this order; no entry is a prefix of another.
constexpr ada_operator ada_operator_table[] = {
    {"Oabs", "abs"},      {"Oand", "and"},   {"Omod", "mod"},     {"Onot", "not"},    {"Oor", "or"},
    {"Orem", "rem"},      {"Oxor", "xor"},   {"Oeq", "="},        {"One", "/="},      {"Olt", "<"},
    {"Ole", "<="},        {"Ogt", ">"},      {"Oge", ">="},       {"Oadd", "+"},      {"Osubtract", "-"},
    {"Oconcat", "&"},     {"Omultiply", "*"}, {"Odivide", "/"},   {"Oexpon", "**"},
};

struct ada_suffix {
  const char* encoded;
  const char* decoded;
};

constexpr ada_suffix ada_special_suffix_table[] = {
    {"_elabb", "'Elab_Body"}, {"_elabs", "'Elab_Spec"}, {"_size", "'Size"},
    {"_alignment", "'Alignment"}, {"_assign", ".\":=\""},
};

bool starts_with(const char* p, const char* prefix) { return std::strncmp(p, prefix, std::strlen(prefix)) == 0; }

// The decoded text grows as it needs: stream attributes make it longer than the encoded name.
class ada_output {
 public:
  ~ada_output() { std::free(text_.buffer); }
  void append(const char* s, std::size_t n) {
    growing_string_append(s, n, &text_);
    if (text_.allocation_failed != 0) report_allocation_failure(text_.length + n + 1);
  }
  void append(const char* s) { append(s, std::strlen(s)); }
  void append(char c) { append(&c, 1); }
  char* release() {
    append("", 0);
    char* result = text_.buffer;
    text_.buffer = nullptr;
    return result;
  }

 private:
  growing_string text_{};
};

const char* skip_digits(const char* p) {
  while (char_is_digit(*p)) ++p;
  return p;
}

// 'X' (a nested body) with every following 'n' and 'b'.
const char* skip_body_marker(const char* p) {
  if (*p != 'X') return p;
  ++p;
  while (*p == 'n' || *p == 'b') ++p;
  return p;
}

// Decodes e into out; false when the name is not a decodable Ada name.
bool decode_ada(const char* e, ada_output& out) {
  if (!char_is_lower(*e)) return false;
  const char* p = e;
  for (;;) {
    // An entity: a lower-case identifier or an encoded operator.
    if (char_is_lower(*p)) {
      while (char_is_lower(*p) || char_is_digit(*p) ||
             (*p == '_' && (char_is_lower(p[1]) || char_is_digit(p[1]))))
        out.append(*p++);
    } else if (*p == 'O') {
      const ada_operator* found = nullptr;
      for (const ada_operator& o : ada_operator_table) {
        if (starts_with(p, o.encoded)) {
          found = &o;
          break;
        }
      }
      if (found == nullptr) return false;
      p += std::strlen(found->encoded);
      out.append('"');
      out.append(found->op);
      out.append('"');
    } else {
      return false;
    }
    // Task bodies.
    if (p[0] == 'T' && p[1] == 'K') {
      if (std::strcmp(p, "TKB") == 0) return true;
      if (!starts_with(p, "TK__")) return false;
      p += 4;
      out.append('.');
      continue;
    }
    if (std::strcmp(p, "E") == 0 || std::strcmp(p, "S") == 0) return false;  // exception, enumeration table
    if (std::strcmp(p, "P") == 0 || std::strcmp(p, "N") == 0) return true;   // protected subprogram
    p = skip_body_marker(p);
    if (p[0] == 'S' && p[1] != '\0' && (p[2] == '_' || p[2] == '\0')) {
      // Stream attributes.
      switch (p[1]) {
        case 'R': out.append("'Read"); break;
        case 'W': out.append("'Write"); break;
        case 'I': out.append("'Input"); break;
        case 'O': out.append("'Output"); break;
        default: return false;
      }
      p += 2;
    } else if (p[0] == 'D') {
      // Controlled types; whatever follows is ignored.
      if (p[1] == 'F') {
        out.append(".Finalize");
        return true;
      }
      if (p[1] == 'A') {
        out.append(".Adjust");
        return true;
      }
      return false;
    }
    if (p[0] == '_') {
      if (p[1] == '_') {
        p += 2;
        if (char_is_digit(*p)) {
          // An overloading number, which does not print.
          p = skip_digits(p);
          while (p[0] == '_' && char_is_digit(p[1])) p = skip_digits(p + 1);
          p = skip_body_marker(p);
        } else if (p[0] == '_' && p[1] != '_') {
          for (const ada_suffix& s : ada_special_suffix_table) {
            if (starts_with(p, s.encoded)) {
              out.append(s.decoded);
              return true;
            }
          }
          return false;
        } else {
          out.append('.');
          continue;
        }
      } else if (p[1] == 'B' || p[1] == 'E') {
        // Entry bodies and barrier functions.
        p = skip_digits(p + 2);
        return std::strcmp(p, "s") == 0;
      } else {
        return false;
      }
    }
    if (p[0] == '.' && char_is_digit(p[1])) p = skip_digits(p + 1);  // a nested subprogram's number
    return *p == '\0';
  }
}

}  // namespace

char* demangle_ada(const char* mangled, demangle_flags) {
  const char* e = starts_with(mangled, "_ada_") ? mangled + 5 : mangled;
  {
    ada_output out;
    if (decode_ada(e, out)) return out.release();
  }
  std::size_t length = std::strlen(e);
  if (e[0] == '<') return strdup_or_die(e);
  char* bracketed = static_cast<char*>(malloc_or_die(length + 3));
  std::snprintf(bracketed, length + 3, "<%s>", e);
  return bracketed;
}
