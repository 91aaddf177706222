// The default host interface: descriptor rings, opens, pipes, value maps and the stat layout.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "sim/common/host-interface.h"

namespace {

// Every test works on its own copy of the default interface, so a changed field such as `stat_map`
// or `target_byte_order` ends with the test. SetUp replaces `pipe_drained` with a recorder, and
// TearDown shuts down whatever the test leaves open.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hi = default_host_interface;
    hi.pipe_drained = [](host_interface *, int r, int w) { drained.push_back({r, w}); };
    hi.initialize(&hi);
    drained.clear();
  }
  void TearDown() override { hi.shutdown(&hi); }
  host_interface hi{};
  // Static because the recorder is a lambda without captures, which has no way to reach the
  // fixture. SetUp empties it, since it outlives each test.
  static inline std::vector<std::pair<int, int>> drained;
};

}  // namespace

TEST_F(HostTest, ClosingAStandardDescriptorKeepsTheHostOneOpen) {
  EXPECT_EQ(hi.close(&hi, 1), 0);
  EXPECT_EQ(hi.write(&hi, 1, "x", 1), -1);
  EXPECT_EQ(hi.last_errno, EBADF);
  // The check on the real descriptor comes after the shutdown, so it covers both the close and the
  // shutdown. The host is then initialized again because TearDown shuts it down once more.
  hi.shutdown(&hi);
  EXPECT_NE(fcntl(1, F_GETFD), -1);  // host descriptor 1 is still open
  hi.initialize(&hi);
}

// Descriptors 0 to 2 are taken from the start, so seven opens fill 3 to 9 and the eighth fails.
// The process id in the path keeps test processes that run side by side off each other's file.
TEST_F(HostTest, OpensFillTheTableThenFail) {
  std::string path = ::testing::TempDir() + "host_open_test-" + std::to_string(getpid());
  std::vector<int> fds;
  for (int i = 0; i < 7; ++i) fds.push_back(hi.open(&hi, path.c_str(), 0x202));
  EXPECT_EQ(fds, (std::vector<int>{3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(hi.open(&hi, path.c_str(), 0), -1);
  EXPECT_EQ(hi.last_errno, EMFILE);
  EXPECT_EQ(hi.target_errno(&hi), 24);
  for (int fd : fds) EXPECT_EQ(hi.close(&hi, fd), 0);
  EXPECT_EQ(hi.close(&hi, 10), -1);
  EXPECT_EQ(hi.last_errno, EBADF);
  std::remove(path.c_str());
}

TEST_F(HostTest, OpenFlagTranslation) {
  EXPECT_EQ(host_open_flags_target_to_host(&hi, 0x202), O_RDWR | O_CREAT);
  // The target's flag bits differ from the host's and are translated one by one: 0x1 is
  // write-only, 0x400 truncate and 0x8 append.
  EXPECT_EQ(host_open_flags_target_to_host(&hi, 0x1 | 0x400 | 0x8), O_WRONLY | O_TRUNC | O_APPEND);
  EXPECT_EQ(host_open_flags_target_to_host(&hi, 0), O_RDONLY);
}

TEST_F(HostTest, PipesHoldBoundedData) {
  int fds[2];
  ASSERT_EQ(hi.pipe(&hi, fds), 0);
  EXPECT_EQ(fds[0], 3);
  EXPECT_EQ(fds[1], 4);
  std::string block(HOST_PIPE_LIMIT, 'p');
  EXPECT_EQ(hi.write(&hi, fds[1], block.data(), HOST_PIPE_LIMIT), HOST_PIPE_LIMIT);
  // A full pipe refuses one more byte with an error instead of blocking, which would hang a
  // single-threaded test.
  EXPECT_EQ(hi.write(&hi, fds[1], "x", 1), -1);
  EXPECT_EQ(hi.last_errno, EFBIG);
  EXPECT_EQ(hi.read(&hi, fds[1], block.data(), 1), -1);
  EXPECT_EQ(hi.last_errno, EBADF);
  std::string half(HOST_PIPE_LIMIT / 2, '\0');
  EXPECT_EQ(hi.read(&hi, fds[0], half.data(), HOST_PIPE_LIMIT / 2), HOST_PIPE_LIMIT / 2);
  EXPECT_TRUE(drained.empty());
  // Asks for the whole limit while only half is left, so the count is short. This read empties the
  // pipe and so reports the pair (3, 4); the read before it left data and reported nothing.
  EXPECT_EQ(hi.read(&hi, fds[0], half.data(), HOST_PIPE_LIMIT), HOST_PIPE_LIMIT / 2);
  EXPECT_EQ(drained, (std::vector<std::pair<int, int>>{{3, 4}}));
  struct stat st {};
  EXPECT_EQ(hi.fstat(&hi, fds[0], &st), 0);
  EXPECT_EQ(st.st_mode, 0x1000u);
  EXPECT_EQ(hi.ftruncate(&hi, fds[1], 0), -1);
  EXPECT_EQ(hi.last_errno, EINVAL);
  // Closing the reader makes writes fail; closing the writer makes reads answer 0.
  EXPECT_EQ(hi.close(&hi, fds[0]), 0);
  EXPECT_EQ(hi.write(&hi, fds[1], "x", 1), -1);
  EXPECT_EQ(hi.last_errno, EPIPE);
  EXPECT_EQ(hi.close(&hi, fds[1]), 0);
  ASSERT_EQ(hi.pipe(&hi, fds), 0);
  EXPECT_EQ(hi.close(&hi, fds[1]), 0);
  char c;
  EXPECT_EQ(hi.read(&hi, fds[0], &c, 1), 0);
  EXPECT_EQ(hi.close(&hi, fds[0]), 0);
}

TEST_F(HostTest, ValueMapsAndRefusedOperations) {
  EXPECT_EQ(host_errno_host_to_target(&hi, ENOENT), 2);
  // Values without a mapping differ by map: an unknown errno gives 0, an unknown system call -1.
  EXPECT_EQ(host_errno_host_to_target(&hi, 12345), 0);
  EXPECT_EQ(host_syscall_target_to_host(&hi, 22), 24);
  EXPECT_EQ(host_syscall_target_to_host(&hi, 99), -1);
  EXPECT_EQ(host_signal_target_to_host(&hi, 2), SIGINT);
  EXPECT_STREQ(host_target_errno_name(&hi, 88), "ENOSYS");
  EXPECT_STREQ(host_signal_name(&hi, SIGSEGV), "SIGSEGV");
  EXPECT_EQ(hi.kill(&hi, 1, 9), -1);
  EXPECT_EQ(hi.target_errno(&hi), 88);
  EXPECT_EQ(hi.system(&hi, "true"), -1);  // never runs a command
  EXPECT_EQ(hi.last_errno, ENOSYS);
  EXPECT_TRUE(host_fd_is_stdout(&hi, 1));
  EXPECT_FALSE(host_fd_is_stdin(&hi, 10));
  EXPECT_EQ(hi.last_errno, EBADF);
}

TEST_F(HostTest, StatLayoutConversion) {
  struct stat st {};
  st.st_mode = 0x81a4;
  st.st_size = 0x12345678;
  unsigned char out[16];
  EXPECT_EQ(host_stat_to_target(&hi, &st, out), 0);  // no layout
  hi.stat_map = "st_mode,4:st_size,4:st_pad,2:st_dev,2";
  hi.target_byte_order = 0;
  // Null arguments only ask for the size: 4 + 4 + 2 + 2 = 12 bytes.
  EXPECT_EQ(host_stat_to_target(&hi, nullptr, nullptr), 12);
  ASSERT_EQ(host_stat_to_target(&hi, &st, out), 12);
  const unsigned char expected[12] = {0, 0, 0x81, 0xa4, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0};
  // Order 0 stores the high byte first, so mode 0x81a4 in four bytes is 00 00 81 a4. Only the
  // first two fields are compared here; `st_pad` starts at offset 8 and must read as zero.
  EXPECT_EQ(std::memcmp(out, expected, 8), 0);
  EXPECT_EQ(out[8], 0);
  hi.target_byte_order = 1;
  unsigned char word[8];
  host_store_target_word(&hi, word, 8, -2);
  const unsigned char le[8] = {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(std::memcmp(word, le, 8), 0);
  hi.stat_map = nullptr;
}
