// Error texts: the layer's own table, the runtime's texts copied into the layer's buffer, and the numbers that
// the runtime has no text for.
#include "pellix/import/strerror.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fake_services.h"
#include "fixtures.h"

namespace {

TEST(Strerror, OverridesForWhatTheRuntimeCannotName) {
  EXPECT_STREQ(zul::strerror(995), "Overlapped operation aborted");
  EXPECT_STREQ(zul::strerror(2004), "Multihop attempted");
  EXPECT_STREQ(zul::strerror(11004), "Valid name, no data record of requested type");
  EXPECT_STREQ(zul::strerror(10102), zul::strerror(10110));
  EXPECT_STREQ(zul::strerror(10103), "Call was canceled");
  EXPECT_STREQ(zul::strerror(10111), "Call was canceled");
  // Overrides are constant texts, not the shared buffer.
  EXPECT_EQ(zul::strerror(995), zul::strerror_override(995));
  int overridden = 0;
  for (int number = 0; number < 12000; ++number) overridden += zul::strerror_override(number) != nullptr;
  EXPECT_EQ(overridden, 33);
}

TEST(Strerror, OtherNumbersAreTheRuntimesTextInTheLayersBuffer) {
  for (int number : {ENOENT, EACCES, 10045, 0}) {
    const std::string runtime = std::strerror(number);
    const char* text = zul::strerror(number);
    EXPECT_EQ(text, runtime) << number;
    EXPECT_NE(text, std::strerror(number));
  }
  // The buffer is shared: the next call overwrites the text.
  const char* first = zul::strerror(ENOENT);
  const char* second = zul::strerror(EACCES);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, std::strerror(EACCES));
}

struct missing_text {
  const char* name;
  const char* (*runtime)(int);
};

class RuntimeWithoutText : public testing::TestWithParam<missing_text> {};

TEST_P(RuntimeWithoutText, GivesUnknownError) {
  fake_services fake;
  fake.script.error_text = GetParam().runtime;
  errno = 0;
  EXPECT_STREQ(zul::strerror(12345), "Unknown error 12345");
  EXPECT_EQ(errno, EINVAL);
  EXPECT_STREQ(zul::strerror(-7), "Unknown error -7");
  // An override needs no runtime.
  EXPECT_STREQ(zul::strerror(10064), "Host is down");
  EXPECT_EQ(fake.calls(&pellix_host_services::error_text), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, RuntimeWithoutText,
                         testing::Values(missing_text{"Null", [](int) -> const char* { return nullptr; }},
                                         missing_text{"Empty", [](int) { return ""; }}),
                         case_name());

TEST(Strerror, ATextTooLongForTheBufferIsCutShort) {
  fake_services fake;
  fake.text = std::string(300, 'e');
  fake.script.error_text = [](int) { return fake_services::active().text.c_str(); };
  const char* text = zul::strerror(5);
  EXPECT_EQ(std::string(text), std::string(255, 'e'));
}

}  // namespace
