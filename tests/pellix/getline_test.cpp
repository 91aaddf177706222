// Line reading into a buffer that grows as needed.
#include "pellix/import/getline.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// A stream over the given bytes, closed on scope exit.
struct memory_stream {
  std::string data;
  std::FILE* stream;
  // An empty text reads as the empty device, since a memory stream needs at least one byte.
  explicit memory_stream(std::string text) : data(std::move(text)) {
    stream = data.empty() ? std::fopen("/dev/null", "r") : fmemopen(data.data(), data.size(), "r");
  }
  ~memory_stream() { std::fclose(stream); }
};

TEST(Getline, GrowsFrom120Bytes) {
  const std::string line(199, 'x');
  memory_stream in(line + "\nlast");
  char* buffer = nullptr;
  std::size_t size = 0;
  EXPECT_EQ(zul::getline(&buffer, &size, in.stream), 200);
  EXPECT_EQ(size, 241u);
  EXPECT_EQ(std::string(buffer), line + "\n");
  EXPECT_EQ(zul::getline(&buffer, &size, in.stream), 4);
  EXPECT_STREQ(buffer, "last");
  EXPECT_EQ(zul::getline(&buffer, &size, in.stream), -1);
  std::free(buffer);
}

TEST(Getline, FirstAllocationIs120Bytes) {
  memory_stream in("short\n");
  char* buffer = nullptr;
  std::size_t size = 0;
  EXPECT_EQ(zul::getline(&buffer, &size, in.stream), 6);
  EXPECT_EQ(size, 120u);
  std::free(buffer);
}

TEST(Getline, EmptyInputLeavesOnlyTheNul) {
  memory_stream in("");
  char* buffer = nullptr;
  std::size_t size = 0;
  EXPECT_EQ(zul::getline(&buffer, &size, in.stream), -1);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer[0], '\0');
  std::free(buffer);
}

TEST(Getdelim, OtherDelimitersAndBadArguments) {
  memory_stream in("a,bc,");
  char* buffer = static_cast<char*>(std::malloc(2));
  std::size_t size = 2;
  EXPECT_EQ(zul::getdelim(&buffer, &size, ',', in.stream), 2);
  EXPECT_STREQ(buffer, "a,");
  EXPECT_EQ(zul::getdelim(&buffer, &size, ',', in.stream), 3);
  EXPECT_STREQ(buffer, "bc,");
  EXPECT_EQ(size, 5u);
  errno = 0;
  EXPECT_EQ(zul::getdelim(nullptr, &size, ',', in.stream), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(zul::getdelim(&buffer, nullptr, ',', in.stream), -1);
  EXPECT_EQ(zul::getdelim(&buffer, &size, ',', nullptr), -1);
  std::free(buffer);
}

}  // namespace
