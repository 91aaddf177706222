// Shell wildcard matching with the path-name, no-escape, period, leading-directory and case-fold flags.
#include "support/fnmatch.h"

#include "support/strings.h"

namespace {

struct matcher {
  int flags;
  const unsigned char* text_start;

  bool has(int flag) const { return (flags & flag) != 0; }
  unsigned char fold(unsigned char c) const { return has(FNMATCH_CASEFOLD) ? char_lower_table[c] : c; }

  // A leading '.' that only a literal '.' may match.
  bool period_rule(const unsigned char* n) const {
    return has(FNMATCH_PERIOD) && *n == '.' &&
           (n == text_start || (has(FNMATCH_PATHNAME) && n[-1] == '/'));
  }

  int match(const unsigned char* p, const unsigned char* n) const;
  int match_star(const unsigned char* p, const unsigned char* n) const;
  // Matches the bracket expression after '['; answers the pattern after its ']' or null.
  const unsigned char* match_bracket(const unsigned char* p, unsigned char text_char) const;
};

int matcher::match_star(const unsigned char* p, const unsigned char* n) const {
  if (period_rule(n)) return FNMATCH_NOMATCH;
  unsigned char c = *p++;
  for (; c == '?' || c == '*'; c = *p++) {
    if (c == '?') {
      if (*n == '\0' || (has(FNMATCH_PATHNAME) && *n == '/')) return FNMATCH_NOMATCH;
      ++n;
    }
  }
  if (c == '\0') return 0;
  const unsigned char stands_for = fold(!has(FNMATCH_NOESCAPE) && c == '\\' ? *p : c);
  --p;
  // The rest is tried with the period rule off: the leading period was already settled.
  const matcher rest{flags & ~FNMATCH_PERIOD, text_start};
  for (; *n != '\0'; ++n)
    if ((c == '[' || fold(*n) == stands_for) && rest.match(p, n) == 0) return 0;
  return FNMATCH_NOMATCH;
}

const unsigned char* matcher::match_bracket(const unsigned char* p, unsigned char text_char) const {
  const bool escapes = !has(FNMATCH_NOESCAPE);
  const bool negated = *p == '!' || *p == '^';
  if (negated) ++p;
  const unsigned char folded_text = fold(text_char);
  unsigned char c = *p++;
  for (;;) {
    if (c == '\0') return nullptr;
    unsigned char first = c;
    if (escapes && c == '\\') {
      if (*p == '\0') return nullptr;
      first = *p++;
    }
    first = fold(first);
    unsigned char last = first;
    c = fold(*p++);
    if (has(FNMATCH_PATHNAME) && c == '/') return nullptr;
    if (c == '-' && *p != ']') {
      unsigned char end = *p++;
      if (escapes && end == '\\') end = *p++;
      if (end == '\0') return nullptr;
      last = fold(end);
      c = *p++;
    }
    if (folded_text >= first && folded_text <= last) break;
    if (c == ']') return negated ? p : nullptr;
  }
  // Matched: skip the rest of the set up to its closing ']'.
  while (c != ']') {
    if (c == '\0') return nullptr;
    c = *p++;
    if (escapes && c == '\\') {
      if (*p == '\0') return nullptr;
      ++p;
    }
  }
  return negated ? nullptr : p;
}

int matcher::match(const unsigned char* p, const unsigned char* n) const {
  for (unsigned char c; (c = *p++) != '\0'; ++n) {
    switch (c) {
      case '?':
        if (*n == '\0' || (has(FNMATCH_PATHNAME) && *n == '/') || period_rule(n)) return FNMATCH_NOMATCH;
        break;
      case '\\':
        if (!has(FNMATCH_NOESCAPE)) {
          // A backslash at the very end quotes nothing and matches nothing.
          if (*p == '\0') return FNMATCH_NOMATCH;
          c = *p++;
        }
        if (fold(c) != fold(*n)) return FNMATCH_NOMATCH;
        break;
      case '*':
        return match_star(p, n);
      case '[':
        if (*n == '\0' || period_rule(n)) return FNMATCH_NOMATCH;
        p = match_bracket(p, *n);
        if (p == nullptr) return FNMATCH_NOMATCH;
        break;
      default:
        if (fold(c) != fold(*n)) return FNMATCH_NOMATCH;
        break;
    }
  }
  if (*n == '\0' || (has(FNMATCH_LEADING_DIR) && *n == '/')) return 0;
  return FNMATCH_NOMATCH;
}

}  // namespace

namespace zul {
int fnmatch(const char* pattern, const char* text, int flags) {
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  return matcher{flags, t}.match(reinterpret_cast<const unsigned char*>(pattern), t);
}
}  // namespace zul
