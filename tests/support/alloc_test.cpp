// Checked allocation, the length estimator, the formatting allocators and error texts.
#include "support/alloc.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

// Exhaustion must reach the allocators' own report, not the sanitizer's.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Turns its variable arguments into the va_list that estimate_format_length takes, so a row of
// expected counts can call it like printf.
int estimate(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = estimate_format_length(format, args);
  va_end(args);
  return n;
}

// The attribute makes the compiler check the arguments against the format. GCC rejects it after
// the declarator of a definition, so it sits on a separate declaration.
std::string reference(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string reference(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = nullptr;
  const int n = vasprintf(&text, format, args);
  va_end(args);
  std::string result = n >= 0 ? text : "";
  std::free(text);
  return result;
}

TEST(CheckedAllocation, ZeroSizesGiveOneByteBlocks) {
  void* a = malloc_or_die(0);
  void* b = malloc_or_die(0);
  ASSERT_NE(a, nullptr);
  // Both blocks are still live, so two zero-size requests must not share one address.
  EXPECT_NE(a, b);
  void* c = calloc_or_die(0, 16);
  // Reading this byte is valid because 0 * 16 still yields a block of at least one byte, and it
  // must be zeroed.
  EXPECT_EQ(*static_cast<unsigned char*>(c), 0);
  // One byte asked for, not sixteen: the block is as big as a one-byte one (exact under the sanitizer).
  void* one = std::malloc(1);
  EXPECT_EQ(malloc_usable_size(c), malloc_usable_size(one));
  std::free(one);
  void* d = realloc_or_die(nullptr, 0);
  ASSERT_NE(d, nullptr);
  std::free(a);
  std::free(b);
  std::free(c);
  std::free(d);
}

TEST(CheckedAllocation, ReallocKeepsContents) {
  char* p = static_cast<char*>(malloc_or_die(4));
  std::memcpy(p, "abc", 4);
  p = static_cast<char*>(realloc_or_die(p, 1 << 20));
  EXPECT_STREQ(p, "abc");
  p = static_cast<char*>(realloc_or_die(p, 2));
  // Shrinking to two bytes cuts off the NUL, so the string is built with an explicit length
  // instead of being read to a terminator.
  EXPECT_EQ(std::string(p, 2), "ab");
  std::free(p);
  char* copy = strdup_or_die("text");
  EXPECT_STREQ(copy, "text");
  std::free(copy);
}

TEST(CheckedAllocationDeathTest, ExhaustionReportsTheRequestedSize) {
  // 2^62 is 4611686018427387904, the number the reports below must print.
  const std::uint64_t huge = std::uint64_t{1} << 62;
  EXPECT_EXIT(malloc_or_die(huge), testing::ExitedWithCode(1),
              "\nout of memory allocating 4611686018427387904 bytes\n$");
  // 2^31 * 2^31 is again 2^62, which fits in 64 bits, so the report shows the product and not one
  // of the factors.
  EXPECT_EXIT(calloc_or_die(std::uint64_t{1} << 31, std::uint64_t{1} << 31), testing::ExitedWithCode(1),
              "out of memory allocating 4611686018427387904 bytes");
  EXPECT_EXIT(realloc_or_die(nullptr, huge), testing::ExitedWithCode(1), "out of memory allocating");
}

TEST(CheckedAllocationDeathTest, ReportNamesTheProgramWhenSet) {
  EXPECT_EXIT(report_allocation_failure(4096), testing::ExitedWithCode(1), "^\nout of memory allocating 4096 bytes\n$");
  // The name is set inside the statement, which runs in the death test's child process, so the
  // parent and later tests keep running without a program name.
  EXPECT_EXIT(
      {
        set_allocation_failure_name("prog");
        report_allocation_failure(4096);
      },
      testing::ExitedWithCode(1), "^\nprog: out of memory allocating 4096 bytes\n$");
}

TEST(CheckedAllocationDeathTest, ExitRunsTheCleanupHook) {
  EXPECT_EXIT(
      {
        exit_cleanup_hook = [] { std::fputs("cleaned", stderr); };
        exit_with_cleanup(7);
      },
      testing::ExitedWithCode(7), "^cleaned$");
}

// The expected sums start with the format's length plus one for the NUL. Each conversion then adds
// its width, its precision and 30, or 337 for a floating one, and a string adds its length.
// "%s-%d" with "abc" gives 6 + 3 + 30 + 30 = 69. With "%.3s" the six-letter text counts as 3,
// since the precision caps it.
TEST(FormatEstimate, CountsEachConversion) {
  struct row {
    int expected;
    int actual;
  };
  const row rows[] = {
      {6 + 3 + 30 + 30, estimate("%s-%d", "abc", 5)},
      {5 + 2 + 337, estimate("%.2f", 3.14159)},
      {3 + 30, estimate("%%")},
      {1, estimate("")},
      {4 + 10 + 30, estimate("%*d", -10, 1)},
      {13 + 8 + 30 + 4 + 30, estimate("%-+ #08x%.4p", 1u, nullptr)},
      {6 + 337 + 30, estimate("%Lf%c", 1.0L, 'c')},
      {5 + 3 + 3 + 30, estimate("%.3s", "abcdef")},
  };
  for (const row& r : rows) EXPECT_EQ(r.expected, r.actual);
}

TEST(FormatEstimate, HugeWidthsSaturateInsteadOfOverflowing) {
  // The magnitude of INT_MIN is 2^31, one more than an int holds, and the second width would
  // overflow the sum again; both steps must stop at INT_MAX.
  EXPECT_EQ(estimate("%*d%*d", INT_MIN, 1, INT_MAX, 2), INT_MAX);
}

TEST(FormattingAllocation, MatchesTheRuntimeFormatter) {
  char* pi = asprintf_or_die("%.2f", 3.14159);
  EXPECT_STREQ(pi, "3.14");
  std::free(pi);
  struct row {
    std::string expected;
    char* actual;
  };
  const char unterminated[3] = {'a', 'b', 'c'};
  // Conversions the estimator cannot bound well: the formatter regrows the buffer.
  const row rows[] = {
      {reference("%Lf", LDBL_MAX), asprintf_or_die("%Lf", LDBL_MAX)},
      {reference("%zu %s", std::size_t{42}, "after"), asprintf_or_die("%zu %s", std::size_t{42}, "after")},
      {reference("%jd|%td|%lld", INTMAX_MIN, std::ptrdiff_t{-3}, LLONG_MIN),
       asprintf_or_die("%jd|%td|%lld", INTMAX_MIN, std::ptrdiff_t{-3}, LLONG_MIN)},
      {reference("%s and %s", "x", "y"), asprintf_or_die("%s and %s", "x", "y")},
      {reference("%a %e", 1.5, -2.0), asprintf_or_die("%a %e", 1.5, -2.0)},
      {"abc", asprintf_or_die("%.3s", unterminated)},  // the text is read no further than its precision
  };
  for (const row& r : rows) {
    EXPECT_EQ(r.expected, r.actual);
    std::free(r.actual);
  }
}

TEST(ErrorText, RuntimeTextOrNumberedFallback) {
  EXPECT_STREQ(error_number_text(ENOENT), std::strerror(ENOENT));
  const char* first = error_number_text(100000);
  EXPECT_STREQ(first, "undocumented error #100000");
  // The result is ignored on purpose: the call overwrites the text that first still points to, so
  // a fallback text is valid just until the next one is made.
  error_number_text(-5);
  EXPECT_STREQ(first, "undocumented error #-5");  // the static buffer is reused
}

TEST(Stpcpy, AnswersTheCopiedNul) {
  char buffer[16];
  // Filling with 'x' proves that the NUL found at buffer[0] was written by the copy.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(zul::stpcpy(buffer, ""), buffer);
  EXPECT_EQ(buffer[0], '\0');
  // Each call returns the position of its NUL, where the next copy starts: 2 + 3 characters end at
  // offset 5.
  char* end = zul::stpcpy(zul::stpcpy(buffer, "ab"), "cde");
  EXPECT_EQ(end, buffer + 5);
  EXPECT_STREQ(buffer, "abcde");
}

}  // namespace
