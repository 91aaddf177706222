// The system-call dispatcher against the same calls made natively in a temporary directory: results and target
// errno values, the stat layout, read and write pieces, path and buffer bounds, and the sysroot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "sim/common/sim-base.h"
#include "sim/common/sim-syscall.h"

namespace {

namespace fs = std::filesystem;

// The target numbers of the calls that the default map does not carry.
constexpr int TARGET_LSTAT = 30, TARGET_RENAME = 31, TARGET_TRUNCATE = 32, TARGET_FTRUNCATE = 33, TARGET_PIPE = 34;

// The default map with rows for the rest of the calls the dispatcher carries out.
const host_value_map full_syscall_map[] = {
    {"argc", 24, 22},       {"argn", 26, 24},        {"argnlen", 25, 23},
    {"argv", 13, 13},       {"argvlen", 12, 12},     {"chdir", 14, 14},
    {"chmod", 16, 16},      {"close", 3, 3},         {"exit", 1, 1},
    {"fstat", 10, 10},      {"getpid", 8, 8},        {"kill", 9, 9},
    {"lseek", 6, 6},        {"open", 2, 2},          {"read", 4, 4},
    {"stat", 15, 15},       {"time", 18, 18},        {"unlink", 7, 7},
    {"utime", 17, 17},      {"write", 5, 5},         {"lstat", 19, TARGET_LSTAT},
    {"rename", 20, TARGET_RENAME}, {"truncate", 21, TARGET_TRUNCATE}, {"ftruncate", 22, TARGET_FTRUNCATE},
    {"pipe", 23, TARGET_PIPE}, {nullptr, -1, -1},
};

// Every field of a target stat record, 4 bytes each, with two the interface does not know (filled with zeros).
constexpr const char *STAT_LAYOUT =
    "st_dev,4:st_ino,4:st_mode,4:st_nlink,4:st_uid,4:st_gid,4:st_rdev,4:st_size,4:st_blksize,4:st_atime,4:"
    "st_mtime,4:st_ctime,4:st_spare,8";
constexpr int STAT_SIZE = 13 * 4 + 8;

// The simulated memory of the requests: 64 KiB at address 0; a transfer stops at its end.
constexpr std::uint32_t MEMORY_SIZE = 0x10000;

struct simulated_memory {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(MEMORY_SIZE, 0);
  long reads = 0;
  int largest_request = 0;

  int moved(std::uint32_t address, int count) {
    largest_request = std::max(largest_request, count);
    if (address >= MEMORY_SIZE || count <= 0) return 0;
    return static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(count), MEMORY_SIZE - address));
  }
};

simulated_memory *memory_of(host_syscall_request *req) { return static_cast<simulated_memory *>(req->p1); }

int read_memory(host_interface *, host_syscall_request *req, std::uint32_t address, void *buffer, int count) {
  simulated_memory &m = *memory_of(req);
  ++m.reads;
  const int n = m.moved(address, count);
  std::memcpy(buffer, m.bytes.data() + (n > 0 ? address : 0), static_cast<std::size_t>(n));
  return n;
}

int write_memory(host_interface *, host_syscall_request *req, std::uint32_t address, const void *buffer, int count) {
  simulated_memory &m = *memory_of(req);
  const int n = m.moved(address, count);
  std::memcpy(m.bytes.data() + (n > 0 ? address : 0), buffer, static_cast<std::size_t>(n));
  return n;
}

struct answer {
  int result;
  int errcode;
  bool operator==(const answer &) const = default;
};

std::ostream &operator<<(std::ostream &os, const answer &a) {
  return os << "{" << a.result << ", " << a.errcode << "}";
}

class dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    hi = default_host_interface;
    hi.initialize(&hi);
    hi.syscall_map = full_syscall_map;
    hi.target_byte_order = 1;
    dir = fs::path(::testing::TempDir()) /
          ("syscall_" + std::to_string(getpid()) + "_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    hi.shutdown(&hi);
    sim_sysroot = empty_sysroot;
    fs::remove_all(dir);
  }

  answer call(int number, std::uint32_t a1 = 0, std::uint32_t a2 = 0, std::int32_t a3 = 0) {
    host_syscall_request req{};
    req.call = number;
    req.arg1 = a1;
    req.arg2 = a2;
    req.arg3 = a3;
    req.result = 12345;
    req.errcode = 12345;
    req.p1 = &memory;
    req.read_mem = read_memory;
    req.write_mem = write_memory;
    req.magic = HOST_SYSCALL_MAGIC;
    EXPECT_EQ(host_syscall_dispatch(&hi, &req), 0);
    return {req.result, req.errcode};
  }

  // Puts a NUL-terminated text into simulated memory; answers its address.
  std::uint32_t put_text(std::uint32_t address, const std::string &text) {
    std::memcpy(memory.bytes.data() + address, text.c_str(), text.size() + 1);
    return address;
  }
  std::uint32_t put_path(const fs::path &path, std::uint32_t address = 0x100) {
    return put_text(address, path.string());
  }

  // The target's answer for a native failure: -1 and the mapped errno.
  answer native_failure(int host_errno) { return {-1, host_errno_host_to_target(&hi, host_errno)}; }
  // A native call's answer as the target sees it.
  answer native(int result) { return result < 0 ? native_failure(errno) : answer{result, 0}; }

  std::uint32_t stat_field(std::uint32_t base, int index) const {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const unsigned char byte = memory.bytes[base + index * 4 + k];
      v |= hi.target_byte_order == 0 ? std::uint32_t{byte} << (8 * (3 - k)) : std::uint32_t{byte} << (8 * k);
    }
    return v;
  }

  void expect_stat_matches(std::uint32_t base, const struct stat &st) {
    const std::uint32_t expected[] = {
        static_cast<std::uint32_t>(st.st_dev),  static_cast<std::uint32_t>(st.st_ino),
        static_cast<std::uint32_t>(st.st_mode), static_cast<std::uint32_t>(st.st_nlink),
        static_cast<std::uint32_t>(st.st_uid),  static_cast<std::uint32_t>(st.st_gid),
        static_cast<std::uint32_t>(st.st_rdev), static_cast<std::uint32_t>(st.st_size),
        0,                                      static_cast<std::uint32_t>(st.st_atime),
        static_cast<std::uint32_t>(st.st_mtime), static_cast<std::uint32_t>(st.st_ctime),
        0,                                      0,
    };
    for (int i = 0; i < 14; ++i) EXPECT_EQ(stat_field(base, i), expected[i]) << "field " << i;
  }

  static inline char empty_sysroot[] = "";
  host_interface hi{};
  simulated_memory memory;
  fs::path dir;
};

void write_file(const fs::path &path, const std::string &text) {
  std::FILE *f = std::fopen(path.c_str(), "w");
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// ---------------------------------------------------------------------------
// Calls against their native counterparts.

TEST_F(dispatcher, file_calls_answer_as_the_native_calls_do) {
  const fs::path file = dir / "file.txt", native_file = dir / "native.txt";
  // Open with create and read-write (target flags 0x202).
  const answer opened = call(2, put_path(file), 0x202);
  const int native_fd = ::open(native_file.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(native_fd, 0);
  ASSERT_EQ(opened, (answer{3, 0}));
  const int fd = opened.result;
  // Write ten bytes of simulated memory, seek back and read them into another place.
  put_text(0x1000, "0123456789");
  EXPECT_EQ(call(5, fd, 0x1000, 10), native(static_cast<int>(::write(native_fd, "0123456789", 10))));
  EXPECT_EQ(call(6, fd, 0, SEEK_SET), native(static_cast<int>(::lseek(native_fd, 0, SEEK_SET))));
  char native_bytes[10];
  EXPECT_EQ(call(4, fd, 0x2000, 10), native(static_cast<int>(::read(native_fd, native_bytes, 10))));
  EXPECT_EQ(std::memcmp(memory.bytes.data() + 0x2000, native_bytes, 10), 0);
  EXPECT_EQ(call(6, fd, -3, SEEK_END), native(static_cast<int>(::lseek(native_fd, -3, SEEK_END))));
  EXPECT_EQ(call(6, fd, -30, SEEK_SET), native(static_cast<int>(::lseek(native_fd, -30, SEEK_SET))));
  EXPECT_EQ(call(3, fd), native(::close(native_fd)));
  EXPECT_EQ(call(3, fd), native(::close(native_fd)));  // closed twice: EBADF
  EXPECT_EQ(call(3, fd).errcode, 9);
  EXPECT_EQ(call(7, put_path(file)), native(::unlink(native_file.c_str())));
  EXPECT_EQ(call(7, put_path(file)), native(::unlink(native_file.c_str())));  // gone: ENOENT
  EXPECT_EQ(call(7, put_path(file)).errcode, 2);
  // Opens that fail: a missing file, a directory for writing, an exclusive create of an existing file.
  errno = 0;
  EXPECT_EQ(call(2, put_path(dir / "missing"), 0), native(::open((dir / "missing").c_str(), O_RDONLY)));
  EXPECT_EQ(call(2, put_path(dir), 1), native(::open(dir.c_str(), O_WRONLY)));
  EXPECT_EQ(call(2, put_path(dir), 1).errcode, 21);
  write_file(file, "x");
  EXPECT_EQ(call(2, put_path(file), 0xa02), native(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644)));
  // Descriptors the interface does not hold.
  EXPECT_EQ(call(5, 7, 0x1000, 1), native_failure(EBADF));
  EXPECT_EQ(call(4, 12, 0x1000, 1), native_failure(EBADF));
  EXPECT_EQ(call(6, static_cast<std::uint32_t>(-1), 0, SEEK_SET), native_failure(EBADF));
}

TEST_F(dispatcher, stat_records_are_written_in_the_target_layout) {
  hi.stat_map = STAT_LAYOUT;
  const fs::path file = dir / "stat.txt";
  write_file(file, "twelve bytes");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  std::fill(memory.bytes.begin() + 0x3000, memory.bytes.begin() + 0x3000 + STAT_SIZE, 0xee);
  EXPECT_EQ(call(15, put_path(file), 0x3000), (answer{0, 0}));
  expect_stat_matches(0x3000, st);
  EXPECT_EQ(memory.bytes[0x3000 + STAT_SIZE], 0u);  // nothing written beyond the record

  // lstat takes the same record (the interface's lstat does not treat symbolic links apart).
  const fs::path link = dir / "link";
  fs::create_symlink(file, link);
  EXPECT_EQ(call(TARGET_LSTAT, put_path(link), 0x3100), (answer{0, 0}));
  expect_stat_matches(0x3100, st);

  // fstat of an open descriptor, in big-endian order.
  hi.target_byte_order = 0;
  const int fd = call(2, put_path(file), 0).result;
  ASSERT_GE(fd, 3);
  EXPECT_EQ(call(10, fd, 0x3200), (answer{0, 0}));
  expect_stat_matches(0x3200, st);
  EXPECT_EQ(memory.bytes[0x3200 + 7 * 4 + 3], 12u);  // the size's low byte last

  // Failures: a missing path and a closed descriptor, as natively.
  struct stat unused {};
  EXPECT_EQ(call(15, put_path(dir / "missing"), 0x3000), native(::stat((dir / "missing").c_str(), &unused)));
  EXPECT_EQ(call(10, 9, 0x3000), native_failure(EBADF));
  // A record that does not fit in simulated memory.
  EXPECT_EQ(call(15, put_path(file), MEMORY_SIZE - 4), native_failure(EINVAL));
  // Without a layout nothing is written.
  hi.stat_map = nullptr;
  memory.bytes[0x4000] = 0xaa;
  EXPECT_EQ(call(15, put_path(file), 0x4000), (answer{0, 0}));
  EXPECT_EQ(memory.bytes[0x4000], 0xaa);
}

TEST_F(dispatcher, rename_and_truncate_as_natively) {
  const fs::path old_path = dir / "old", new_path = dir / "new";
  write_file(old_path, "some bytes");
  EXPECT_EQ(call(TARGET_RENAME, put_path(old_path, 0x100), put_path(new_path, 0x800)), (answer{0, 0}));
  EXPECT_TRUE(fs::exists(new_path));
  EXPECT_EQ(call(TARGET_RENAME, put_path(old_path, 0x100), put_path(new_path, 0x800)),
            native(::rename(old_path.c_str(), new_path.c_str())));
  EXPECT_EQ(call(TARGET_TRUNCATE, put_path(new_path), 4), (answer{0, 0}));
  EXPECT_EQ(fs::file_size(new_path), 4u);
  EXPECT_EQ(call(TARGET_TRUNCATE, put_path(new_path), static_cast<std::uint32_t>(-1)),
            native(::truncate(new_path.c_str(), -1)));
  const int fd = call(2, put_path(new_path), 2).result;
  EXPECT_EQ(call(TARGET_FTRUNCATE, fd, 1), (answer{0, 0}));
  EXPECT_EQ(fs::file_size(new_path), 1u);
  EXPECT_EQ(call(TARGET_FTRUNCATE, 9, 1), native_failure(EBADF));
  // These calls answer EFAULT for any path they cannot read.
  EXPECT_EQ(call(TARGET_RENAME, MEMORY_SIZE, put_path(new_path, 0x800)), native_failure(EFAULT));
  EXPECT_EQ(call(TARGET_RENAME, put_path(new_path), MEMORY_SIZE), native_failure(EFAULT));
  std::fill(memory.bytes.begin(), memory.bytes.begin() + 2048, 'a');
  EXPECT_EQ(call(TARGET_TRUNCATE, 0, 1), native_failure(EFAULT));
}

TEST_F(dispatcher, pipes_hand_both_ends_to_the_program) {
  EXPECT_EQ(call(TARGET_PIPE, 0x500), (answer{0, 0}));
  const std::uint32_t reader = stat_field(0x500, 0), writer = stat_field(0x500, 1);
  EXPECT_EQ(reader, 3u);
  EXPECT_EQ(writer, 4u);
  put_text(0x600, "through the pipe");
  EXPECT_EQ(call(5, writer, 0x600, 16), (answer{16, 0}));
  EXPECT_EQ(call(4, reader, 0x700, 100), (answer{16, 0}));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(memory.bytes.data() + 0x700), 16), "through the pipe");
  EXPECT_EQ(call(4, writer, 0x700, 1), native_failure(EBADF));
  // Ends that cannot be written out are closed again: the next pipe gets the same descriptors.
  EXPECT_EQ(call(TARGET_PIPE, MEMORY_SIZE - 4), native_failure(EFAULT));
  EXPECT_EQ(call(TARGET_PIPE, 0x500), (answer{0, 0}));
  EXPECT_EQ(stat_field(0x500, 0), 5u);
  EXPECT_EQ(stat_field(0x500, 1), 6u);
}

TEST_F(dispatcher, process_calls_and_calls_not_carried_out) {
  EXPECT_EQ(call(1, 3), (answer{0, 0}));  // exit: the caller ends the program
  EXPECT_EQ(call(8), (answer{static_cast<int>(::getpid()), 0}));
  const std::time_t before = std::time(nullptr);
  const answer now = call(18);
  EXPECT_GE(now.result, static_cast<int>(before));
  EXPECT_LE(now.result, static_cast<int>(std::time(nullptr)));
  // Calls the dispatcher does not carry out, and numbers no row maps.
  for (int number : {22, 23, 24, 12, 13, 14, 16, 17, 19, 20, 21, 0, 99, -1})
    EXPECT_EQ(call(number), (answer{-1, 88})) << number;
}

// A signal to the simulator's own process is the caller's to deliver; any other goes to the kill slot, whose own
// recorded error is reported (the default slot refuses every signal).
TEST_F(dispatcher, kill_reports_the_kill_slots_error) {
  EXPECT_EQ(call(9, static_cast<std::uint32_t>(::getpid()), 2), (answer{-1, 88}));
  errno = EPERM;  // a stale errno must not become the answer
  EXPECT_EQ(call(9, 1, 2), (answer{-1, 88}));
  static int killed_pid, killed_signal;
  hi.kill = [](host_interface *, int pid, int signal) {
    killed_pid = pid;
    killed_signal = signal;
    return 0;
  };
  EXPECT_EQ(call(9, 4242, 15), (answer{0, 0}));
  EXPECT_EQ(killed_pid, 4242);
  EXPECT_EQ(killed_signal, SIGTERM);
}

// ---------------------------------------------------------------------------
// Pieces and bounds.

TEST_F(dispatcher, writes_and_reads_go_in_pieces) {
  static std::vector<int> pieces;
  static int flushes;
  pieces.clear();
  flushes = 0;
  hi.write_console = [](host_interface *, const char *, int count) {
    pieces.push_back(count);
    return count;
  };
  hi.flush_console = [](host_interface *) { ++flushes; };
  EXPECT_EQ(call(5, 1, 0x1000, 10000), (answer{10000, 0}));
  EXPECT_EQ(pieces, (std::vector<int>{4096, 4096, 1808}));
  EXPECT_EQ(flushes, 3);
  EXPECT_EQ(call(5, 1, 0x1000, 0), (answer{0, 0}));
  EXPECT_EQ(pieces.size(), 3u);

  const fs::path file = dir / "five-thousand";
  write_file(file, std::string(5000, 'r'));
  const int fd = call(2, put_path(file), 0).result;
  pieces.clear();
  hi.read = [](host_interface *h, int d, char *buffer, int count) {
    const int got = host_read(h, d, buffer, count);
    pieces.push_back(got);
    return got;
  };
  EXPECT_EQ(call(4, fd, 0x1000, 10000), (answer{5000, 0}));
  EXPECT_EQ(pieces, (std::vector<int>{4096, 904}));
  EXPECT_EQ(memory.bytes[0x1000 + 4999], 'r');
  EXPECT_LE(memory.largest_request, HOST_SYSCALL_PIECE);
}

TEST_F(dispatcher, buffers_outside_simulated_memory_are_refused) {
  const fs::path file = dir / "target";
  const int fd = call(2, put_path(file), 0x202).result;
  ASSERT_EQ(fd, 3);
  // A buffer that runs past the end of memory: nothing of it reaches the file.
  EXPECT_EQ(call(5, fd, MEMORY_SIZE - 100, 200), native_failure(EFAULT));
  EXPECT_EQ(call(5, fd, MEMORY_SIZE + 8, 1), native_failure(EFAULT));
  EXPECT_EQ(fs::file_size(file), 0u);
  // Negative counts.
  EXPECT_EQ(call(5, fd, 0x1000, -1), native_failure(EINVAL));
  EXPECT_EQ(call(4, fd, 0x1000, -5), native_failure(EINVAL));
  // Read data that does not fit in simulated memory.
  write_file(file, "0123456789");
  EXPECT_EQ(call(4, fd, MEMORY_SIZE - 4, 10), native_failure(EINVAL));
  // A write slot that makes no progress ends the call with what was written.
  hi.write = [](host_interface *, int, const char *, int) { return 0; };
  EXPECT_EQ(call(5, fd, 0x1000, 100), (answer{0, 0}));
}

TEST_F(dispatcher, paths_are_bounded_by_their_buffer_and_memory) {
  // No terminator within 1024 bytes.
  std::fill(memory.bytes.begin(), memory.bytes.begin() + 2048, 'a');
  EXPECT_EQ(call(2, 0, 0), native_failure(ENAMETOOLONG));
  EXPECT_EQ(call(2, 0, 0).errcode, 91);
  // 1023 characters and the terminator fit exactly.
  memory.bytes[1023] = '\0';
  EXPECT_EQ(call(2, 0, 0), native_failure(ENAMETOOLONG));  // the host refuses a name component that long
  // A path that runs to the end of memory, and one that starts beyond it.
  std::fill(memory.bytes.end() - 10, memory.bytes.end(), 'b');
  EXPECT_EQ(call(2, MEMORY_SIZE - 10, 0), native_failure(EFAULT));
  EXPECT_EQ(call(7, MEMORY_SIZE + 100), native_failure(EFAULT));
  EXPECT_EQ(call(7, MEMORY_SIZE + 100).errcode, 14);
  char *path = nullptr;
  host_syscall_request req{};
  req.p1 = &memory;
  req.read_mem = read_memory;
  put_text(0x40, "/a/b");
  ASSERT_EQ(host_syscall_read_path(&hi, &req, 0x40, &path), 0);
  EXPECT_STREQ(path, "/a/b");
  std::free(path);
}

TEST_F(dispatcher, absolute_paths_lie_below_the_sysroot) {
  const fs::path root = dir / "root";
  fs::create_directories(root / "etc");
  write_file(root / "etc" / "x", "inside");
  std::string root_text = root.string();
  sim_sysroot = root_text.data();
  const int fd = call(2, put_text(0x100, "/etc/x"), 0).result;
  ASSERT_EQ(fd, 3);
  EXPECT_EQ(call(4, fd, 0x1000, 6), (answer{6, 0}));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(memory.bytes.data() + 0x1000), 6), "inside");
  // A relative path is used unchanged.
  char *path = nullptr;
  host_syscall_request req{};
  req.p1 = &memory;
  req.read_mem = read_memory;
  ASSERT_EQ(host_syscall_read_path(&hi, &req, put_text(0x200, "etc/x"), &path), 0);
  EXPECT_STREQ(path, "etc/x");
  std::free(path);
  ASSERT_EQ(host_syscall_read_path(&hi, &req, put_text(0x200, "/etc/x"), &path), 0);
  EXPECT_EQ(path, root_text + "/etc/x");
  std::free(path);
  // The sysroot leaves 1024 minus its length for the path, terminator included.
  std::string long_root(1020, 'r');
  sim_sysroot = long_root.data();
  ASSERT_EQ(host_syscall_read_path(&hi, &req, put_text(0x200, "/ab"), &path), 0);
  EXPECT_EQ(std::strlen(path), 1023u);
  std::free(path);
  path = nullptr;
  EXPECT_EQ(host_syscall_read_path(&hi, &req, put_text(0x200, "/abc"), &path), ENAMETOOLONG);
  EXPECT_EQ(path, nullptr);
}

// A sysroot of 1024 characters or more leaves no room for a path: the request is refused before anything is read.
TEST_F(dispatcher, a_sysroot_without_room_refuses_every_path) {
  for (std::size_t length : {1024u, 1025u, 5000u}) {
    std::string root(length, 'r');
    sim_sysroot = root.data();
    memory.reads = 0;
    EXPECT_EQ(call(2, put_text(0x100, "/etc/x"), 0), native_failure(ENAMETOOLONG)) << length;
    EXPECT_EQ(call(7, put_text(0x100, "relative")), native_failure(ENAMETOOLONG)) << length;
    EXPECT_EQ(memory.reads, 0);
  }
}

// No simulated program runs a host command: the system slot refuses, and no call number reaches it.
TEST_F(dispatcher, never_runs_a_host_command) {
  const fs::path marker = dir / "ran";
  EXPECT_EQ(host_system(&hi, ("touch '" + marker.string() + "'").c_str()), -1);
  EXPECT_EQ(hi.last_errno, ENOSYS);
  EXPECT_FALSE(fs::exists(marker));
  static int system_calls;
  system_calls = 0;
  hi.system = [](host_interface *, const char *) {
    ++system_calls;
    return 0;
  };
  put_text(0, "");
  for (int number = -2; number <= 64; ++number) call(number, 0, 0, 0);
  EXPECT_EQ(system_calls, 0);
}

TEST(dispatcher_request, without_its_magic_number_ends_the_process) {
  host_interface hi = default_host_interface;
  host_syscall_request req{};
  req.call = 8;
  req.magic = 0x12345678;
  EXPECT_DEATH(host_syscall_dispatch(&hi, &req), "");
}

}  // namespace
