// Wildcard matching: the documented decisions, and agreement with the C library's fnmatch.
#include "support/fnmatch.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

namespace {

// Checks zul::fnmatch in two ways: rows written by hand with an exact result, 0 for a match and 1
// for none, and random pairs whose outcome must equal that of the host's fnmatch. FNMATCH_PATHNAME
// is covered by the rows alone, as the random test leaves it out of its flag list. The random
// patterns and texts come from one generator with a fixed seed, so a failure comes back on the
// next run.
TEST(Fnmatch, DocumentedCases) {
  struct row {
    const char* pattern;
    const char* text;
    int flags;
    int expected;
  };
  const row rows[] = {
      {"*", "", 0, 0},
      {"*", "anything/at all", 0, 0},
      {"**a", "a", 0, 0},
      {"***", "", 0, 0},
      {"?", "", 0, 1},
      {"a?", "a", 0, 1},
      {"a*c", "ab/bc", 0, 0},
      {"a?c", "a/c", FNMATCH_PATHNAME, 1},
      {"a*c", "ab/bc", FNMATCH_PATHNAME, 0},  // '*' followed by more pattern tries positions after '/'
      {"a*", "ab/cd", FNMATCH_PATHNAME, 0},   // a final '*' matches the rest
      {"a*?", "a/", FNMATCH_PATHNAME, 1},
      {"[]]", "]", 0, 0},
      {"[]a]", "a", 0, 0},
      {"[!]]", "]", 0, 1},
      {"[^a]", "b", 0, 0},
      {"[A-C]", "b", FNMATCH_CASEFOLD, 0},
      {"[A-C]", "b", 0, 1},
      {"ABC", "abc", FNMATCH_CASEFOLD, 0},
      {"*", ".hidden", FNMATCH_PERIOD, 1},
      {"?hidden", ".hidden", FNMATCH_PERIOD, 1},
      {"[.]hidden", ".hidden", FNMATCH_PERIOD, 1},
      {".*", ".hidden", FNMATCH_PERIOD, 0},
      {"*", ".hidden", 0, 0},
      {"a/*", "a/.b", FNMATCH_PERIOD | FNMATCH_PATHNAME, 1},
      {"a/*", "a/.b", FNMATCH_PERIOD, 0},
      {"[abc", "a", 0, 1},
      {"[a-", "a", 0, 1},
      {"[", "[", 0, 1},
      {"a[/]b", "a/b", FNMATCH_PATHNAME, 0},  // only a '/' after a member fails the pattern
      {"[a/]", "a", FNMATCH_PATHNAME, 1},
      {"[a/]", "a", 0, 0},
      {"\\*", "*", 0, 0},
      {"\\*", "x", 0, 1},
      {"\\*", "\\anything", FNMATCH_NOESCAPE, 0},
      {"\\*", "*", FNMATCH_NOESCAPE, 1},
      {"\\a", "\\a", FNMATCH_NOESCAPE, 0},
      {"a\\", "a", 0, 1},
      {"[\\]]", "]", 0, 0},
      {"[a\\-z]", "-", 0, 0},
      {"dir", "dir/file", FNMATCH_LEADING_DIR, 0},
      {"dir", "dir/file", 0, 1},
      {"d*", "dir/file", FNMATCH_LEADING_DIR | FNMATCH_PATHNAME, 0},
      {"*x", "abcx", 0, 0},
      {"*[x]", "abcx", 0, 0},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure; the message carries the
  // row, since all rows share this one check.
  for (const row& r : rows)
    EXPECT_EQ(zul::fnmatch(r.pattern, r.text, r.flags), r.expected)
        << "pattern \"" << r.pattern << "\" text \"" << r.text << "\" flags " << r.flags;
}

// Well-formed patterns over a small alphabet, where the two implementations share their rules.
std::string random_pattern(std::mt19937& random) {
  // Each piece is complete in itself, so joining them never leaves a bracket open or a backslash
  // at the end.
  static const char* const pieces[] = {"a", "b", "B", ".", "*", "?", "\\a", "\\*", "[ab]", "[!a]", "[a-c]",
                                       "[^b.]", "[]a]", "**", "[A-B]"};
  std::string p;
  // Zero to five pieces, so the empty pattern is drawn too.
  const int count = static_cast<int>(random() % 6);
  for (int i = 0; i < count; ++i) p += pieces[random() % std::size(pieces)];
  return p;
}

std::string random_text(std::mt19937& random) {
  // '/' occurs in no pattern piece, so within a pattern only wildcards and negated sets can match
  // it.
  static const char alphabet[] = "abAB.c*]/";
  std::string t;
  const int count = static_cast<int>(random() % 7);
  // The - 1 leaves out the array's terminating NUL, which would otherwise cut the text short at
  // c_str().
  for (int i = 0; i < count; ++i) t += alphabet[random() % (sizeof alphabet - 1)];
  return t;
}

TEST(Fnmatch, AgreesWithTheCLibraryOnRandomInputs) {
  std::mt19937 random(17);
  // Each of our flags is paired with the host's, so the test does not depend on equal numeric
  // values.
  const std::pair<int, int> flags[] = {
      {0, 0}, {FNMATCH_NOESCAPE, FNM_NOESCAPE}, {FNMATCH_CASEFOLD, FNM_CASEFOLD}, {FNMATCH_PERIOD, FNM_PERIOD},
      {FNMATCH_LEADING_DIR, FNM_LEADING_DIR}};
  for (int i = 0; i < 30000; ++i) {
    const std::string p = random_pattern(random);
    const std::string t = random_text(random);
    for (auto [ours, host] : flags) {
      // Only match against no match is compared, not the nonzero value itself.
      const bool expected = ::fnmatch(p.c_str(), t.c_str(), host) == 0;
      ASSERT_EQ(zul::fnmatch(p.c_str(), t.c_str(), ours) == 0, expected)
          << "pattern \"" << p << "\" text \"" << t << "\" flags " << ours;
    }
  }
}

}  // namespace
