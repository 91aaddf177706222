// The portability layer's allocation routines and their errno promise.
#include "pellix/import/alloc.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

// Exhaustion must reach the routines' null answer, not the sanitizer's report.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

TEST(PortableAllocation, FailuresSetEnomem) {
  errno = 0;
  EXPECT_EQ(zul::malloc(SIZE_MAX / 2), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  char* block = static_cast<char*>(zul::malloc(8));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "kept", 5);
  errno = 0;
  EXPECT_EQ(zul::realloc(block, SIZE_MAX / 2), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_STREQ(block, "kept");  // the old block is untouched
  block = static_cast<char*>(zul::realloc(block, 64));
  EXPECT_STREQ(block, "kept");
  // free keeps the errno of the failing call before it.
  errno = ENOMEM;
  zul::free(block);
  EXPECT_EQ(errno, ENOMEM);
  zul::free(nullptr);
  char* fresh = static_cast<char*>(zul::realloc(nullptr, 4));
  ASSERT_NE(fresh, nullptr);
  zul::free(fresh);
}

TEST(PortableAllocation, Strdup) {
  char* copy = zul::strdup("text");
  EXPECT_STREQ(copy, "text");
  zul::free(copy);
  char* empty = zul::strdup("");
  EXPECT_STREQ(empty, "");
  zul::free(empty);
}

}  // namespace
