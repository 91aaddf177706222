// Shell wildcard matching: '*', '?', bracket expressions and backslash quoting.
#pragma once

inline constexpr int FNMATCH_PATHNAME = 1;     // '/' is matched only by a literal '/'
inline constexpr int FNMATCH_NOESCAPE = 2;     // backslash is an ordinary character
inline constexpr int FNMATCH_PERIOD = 4;       // a leading '.' needs a literal '.'
inline constexpr int FNMATCH_LEADING_DIR = 8;  // the pattern may stop before "/anything"
inline constexpr int FNMATCH_CASEFOLD = 16;
inline constexpr int FNMATCH_NOMATCH = 1;

namespace zul {
// 0 on a match, FNMATCH_NOMATCH otherwise.
int fnmatch(const char* pattern, const char* text, int flags);
}  // namespace zul
