// Two-Way substring search against the C library's strstr, including a haystack at the end of readable memory.
#include "pellix/import/strstr.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// Compares the pointers that a substring search returns, so a result has to be the first match
// itself and not just equal text. Fixed cases state their offsets, while the random, periodic and
// page-boundary tests take the C library's answer for the same strings as the expected one. The
// random generators have constant seeds, so a failing pair comes up again on the next run.
const char* host_strstr(const char* haystack, const char* needle) { return ::strstr(haystack, needle); }

TEST(Strstr, DocumentedCases) {
  const char* hay = "hello world";
  EXPECT_EQ(zul::strstr(hay, ""), hay);
  EXPECT_EQ(zul::strstr("", "a"), nullptr);
  const char* empty = "";
  EXPECT_EQ(zul::strstr(empty, ""), empty);
  EXPECT_EQ(zul::strstr(hay, "hello world!"), nullptr);
  EXPECT_EQ(zul::strstr(hay, "world"), hay + 6);
  EXPECT_EQ(zul::strstr(hay, "o"), hay + 4);
  EXPECT_EQ(zul::strstr(hay, "hello"), hay);
  const std::string run(100, 'a');
  EXPECT_EQ(zul::strstr(run.c_str(), "aaaaaaaaaa"), run.c_str());
  const std::string tail = std::string(50, 'b') + std::string(40, 'a');
  const std::string needle31(31, 'a');
  const std::string needle32(32, 'a');
  EXPECT_EQ(zul::strstr(tail.c_str(), needle31.c_str()), tail.c_str() + 50);
  EXPECT_EQ(zul::strstr(tail.c_str(), needle32.c_str()), tail.c_str() + 50);
  // The prefix "ab" matches at offset 0 but then c meets d, so the search has to go on to offset
  // 3.
  char writable[] = "abcabd";
  char* found = zul::strstr(writable, "abd");
  EXPECT_EQ(found, writable + 3);
}

// Haystacks and needles over tiny alphabets give many partial matches and periodic needles.
std::string random_text(std::mt19937& random, std::size_t max_length, int letters) {
  // The length runs from 0 to max_length inclusive, so empty strings occur too.
  std::string s(random() % (max_length + 1), 'a');
  for (char& c : s) c = static_cast<char>('a' + random() % letters);
  return s;
}

TEST(Strstr, AgreesWithTheCLibrary) {
  std::mt19937 random(23);
  for (int i = 0; i < 40000; ++i) {
    const int letters = 1 + static_cast<int>(random() % 3);
    const std::string hay = random_text(random, 200, letters);
    std::string needle = random_text(random, i % 2 ? 8 : 60, letters);
    // Often take the needle from the haystack so that matches happen.
    if (random() % 2 && !hay.empty()) {
      const std::size_t at = random() % hay.size();
      // Because at is below the size, substr cannot throw, and it cuts the length at the end of
      // hay. A drawn length of 0 gives the empty needle.
      needle = hay.substr(at, random() % 70);
    }
    ASSERT_EQ(zul::strstr(hay.c_str(), needle.c_str()), host_strstr(hay.c_str(), needle.c_str()))
        << "haystack \"" << hay << "\" needle \"" << needle << "\"";
  }
}

TEST(Strstr, PeriodicNeedles) {
  const std::string unit[] = {"ab", "aab", "abcabcab", "aaaaaaaaaaaaaaaaaaab", "abaababaab"};
  for (const std::string& u : unit) {
    for (int repeats = 1; repeats < 12; ++repeats) {
      std::string needle;
      for (int r = 0; r < repeats; ++r) needle += u;
      std::string hay;
      for (int r = 0; r < 3 * repeats + 2; ++r) hay += u;
      // With "ab" and one repeat, ababababab becomes ababazabab. The stretch before the z is still
      // at least as long as the needle, so the first match is at offset 0 and later ones must not
      // be returned.
      hay[hay.size() / 2] = 'z';
      hay += needle;
      EXPECT_EQ(zul::strstr(hay.c_str(), needle.c_str()), host_strstr(hay.c_str(), needle.c_str()))
          << needle;
      const std::string shorter = needle.substr(0, needle.size() - 1);
      EXPECT_EQ(zul::strstr(hay.c_str(), shorter.c_str()), host_strstr(hay.c_str(), shorter.c_str()));
    }
  }
}

// The haystack's NUL is the last readable byte: reading one byte further faults.
TEST(Strstr, NeverReadsPastTheHaystack) {
  const long page = sysconf(_SC_PAGESIZE);
  void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto* base = static_cast<char*>(map);
  ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
  std::mt19937 random(29);
  for (std::size_t length : {0u, 1u, 5u, 31u, 32u, 33u, 100u, 1000u}) {
    // Puts the NUL at base + page - 1: for length 5, hay starts at base + page - 6 and hay[5] is
    // the last readable byte.
    char* hay = base + page - length - 1;
    for (std::size_t i = 0; i < length; ++i) hay[i] = static_cast<char>('a' + random() % 2);
    hay[length] = '\0';
    for (std::size_t n : {1u, 2u, 7u, 31u, 32u, 40u, 2000u}) {
      std::string needle(n, 'a');
      for (char& c : needle) c = static_cast<char>('a' + random() % 2);
      // A needle that the haystack almost ends with forces windows up to the last byte.
      if (length >= n) needle = std::string(hay + length - n, n - 1) + "c";
      EXPECT_EQ(zul::strstr(hay, needle.c_str()), host_strstr(hay, needle.c_str()));
      if (length >= n) {
        // This needle is the haystack's own tail and shares its NUL, so reading past the end of
        // the needle would fault as well.
        EXPECT_EQ(zul::strstr(hay, hay + length - n), host_strstr(hay, hay + length - n));
      }
    }
  }
  munmap(map, 2 * page);
}

TEST(Strstr, CriticalFactorization) {
  std::size_t period = 0;
  // The split falls before b, at index 1. The period of 1 fits that right part, since "ab" as a
  // whole has period 2.
  EXPECT_EQ(two_way_critical_factorization(reinterpret_cast<const unsigned char*>("ab"), 2, &period), 1u);
  EXPECT_EQ(period, 1u);
  const auto* needle = reinterpret_cast<const unsigned char*>("abaabaa");
  const std::size_t split = two_way_critical_factorization(needle, 7, &period);
  EXPECT_LT(split, 7u);
  EXPECT_GE(period, 1u);
}

}  // namespace
