// Checks the runtime itself: the formatter's integer forms, bounded formatting, standard error and exit status.
#include "zrt.h"

static int failures;

// A mismatch is printed and counted but does not stop the run, so a single run shows them all.
static void expect(const char *expected, const char *actual, int line) {
  if (strcmp(expected, actual) != 0) {
    zrt_printf("line %d: expected \"%s\", got \"%s\"\n", line, expected, actual);
    failures++;
  }
}

// A macro rather than a function, so that __LINE__ is the line of the check itself. A text has to
// fit in 63 characters plus the NUL.
#define EXPECT_FORMAT(expected, ...)                           \
  do {                                                         \
    char buffer[64];                                           \
    zrt_snprintf(buffer, sizeof buffer, __VA_ARGS__);          \
    expect(expected, buffer, __LINE__);                        \
  } while (0)

int main(void) {
  EXPECT_FORMAT("0", "%d", 0);
  // The smallest int has no positive counterpart, so its magnitude can't come from a plain signed
  // negation.
  EXPECT_FORMAT("-2147483648", "%d", (int)0x80000000u);
  EXPECT_FORMAT("-9223372036854775808", "%ld", (long)0x8000000000000000ul);
  EXPECT_FORMAT("18446744073709551615", "%lu", ~0ul);
  EXPECT_FORMAT("ffffffffffffffff", "%llx", ~0ull);
  EXPECT_FORMAT("FFFFFFFF", "%X", ~0u);
  EXPECT_FORMAT("0x1f", "%#x", 0x1fu);
  EXPECT_FORMAT("0", "%#x", 0u);
  EXPECT_FORMAT("777", "%o", 0777u);
  EXPECT_FORMAT("-1 255", "%hhd %hhu", (signed char)-1, (unsigned char)255);
  EXPECT_FORMAT("-1 65535", "%hd %hu", (short)-1, (unsigned short)65535);
  EXPECT_FORMAT("[  -12]", "[%5d]", -12);
  EXPECT_FORMAT("[-12  ]", "[%-5d]", -12);
  EXPECT_FORMAT("[-0012]", "[%05d]", -12);
  // The precision first turns 12 into 012, then the width adds two spaces.
  EXPECT_FORMAT("[  012]", "[%5.3d]", 12);
  EXPECT_FORMAT("[ +12]", "[%+4d]", 12);
  EXPECT_FORMAT("[ 12]", "[% d]", 12);
  EXPECT_FORMAT("[]", "[%.0d]", 0);
  EXPECT_FORMAT("[    7]", "[%*d]", 5, 7);
  EXPECT_FORMAT("[7    ]", "[%*d]", -5, 7);
  EXPECT_FORMAT("[abc]", "[%.*s]", 3, "abcdef");
  EXPECT_FORMAT("[  ab]", "[%4s]", "ab");
  EXPECT_FORMAT("[(null)]", "[%s]", (const char *)0);
  EXPECT_FORMAT("[x ]", "[%-2c]", 'x');
  EXPECT_FORMAT("100%", "%d%%", 100);
  EXPECT_FORMAT("0x80000", "%p", (void *)0x80000);

  // A bounded buffer keeps its NUL and answers the full length.
  char small[5];
  // The text has 11 characters, of which four fit beside the NUL.
  int length = zrt_snprintf(small, sizeof small, "%s", "overflowing");
  expect("over", small, __LINE__);
  if (length != 11) {
    zrt_printf("bounded length %d\n", length);
    failures++;
  }

  // Output longer than one write buffer arrives whole and in order.
  for (int row = 0; row < 40; row++) {
    // A row takes 41 characters, so 40 rows make 1640, more than the 1024-byte output buffer.
    zrt_printf("row %02d: ", row);
    for (int column = 0; column < 16; column++) zrt_printf("%02x", (row * 16 + column) & 0xff);
    zrt_putc('\n');
  }
  zrt_eprintf("on standard error: %d failures\n", failures);
  // Success is 3 rather than 0, so a run that loses main's value and ends with 0 does not pass for
  // a good one.
  return failures == 0 ? 3 : 1;
}
