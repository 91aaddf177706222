// Signal names and descriptions from the system's own table.
#include "support/signals.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the lookups between signal numbers, names and descriptions, and the line printed to
// standard error. Numbers inside the table without an entry get a made-up "Signal N" text, numbers
// outside it give null, and an unknown name gives 0. The made-up texts live in shared buffers, so
// a caller must copy one before asking for the next.
TEST(Signals, NamesAndDescriptions) {
  EXPECT_STREQ(zul::strsignal(2), "Interrupt");
  EXPECT_STREQ(zul::strsignal(22), "Aborted");
  EXPECT_STREQ(zul::strsignal(8), "Arithmetic exception");
  EXPECT_STREQ(zul::strsignal(1), "Signal 1");
  EXPECT_EQ(zul::strsignal(23), nullptr);
  EXPECT_EQ(zul::strsignal(-1), nullptr);
  EXPECT_STREQ(signal_name(15), "SIGTERM");
  EXPECT_STREQ(signal_name(0), "Signal 0");
  EXPECT_EQ(signal_name(23), nullptr);
  EXPECT_EQ(signal_number_from_name("SIGFPE"), 8);
  EXPECT_EQ(signal_number_from_name("sigfpe"), 0);
  EXPECT_EQ(signal_number_from_name(nullptr), 0);
  EXPECT_EQ(signal_max_number(), 22);
}

TEST(Signals, FallbackTextIsOverwrittenByTheNextCall) {
  const char* first = zul::strsignal(3);
  // Both calls fill the same buffer, so the first pointer later reads "Signal 5".
  EXPECT_STREQ(first, "Signal 3");
  zul::strsignal(5);
  EXPECT_STREQ(first, "Signal 5");
  // Names use a buffer of their own.
  const char* name = signal_name(1);
  zul::strsignal(6);
  EXPECT_STREQ(name, "Signal 1");
}

TEST(Signals, Psignal) {
  struct row {
    int number;
    const char* expected;
  };
  // Number 0 prints as unknown here, although signal_name gives it a made-up name.
  const row rows[] = {
      {11, "crash: Segmentation fault\n"},
      {3, "crash: Signal 3\n"},
      {0, "crash: unknown signal\n"},
      {23, "crash: unknown signal\n"},
  };
  for (const row& r : rows) {
    testing::internal::CaptureStderr();
    zul::psignal(r.number, "crash");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.expected);
  }
}

}  // namespace
