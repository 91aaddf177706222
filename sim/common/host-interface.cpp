// The default host interface: host files and console, target descriptors with rings and pipes, value maps.
#include "sim/common/host-interface.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "support/alloc.h"

#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_EXEC
#define O_EXEC 0
#endif
#ifndef O_SEARCH
#define O_SEARCH 0
#endif

// ---------------------------------------------------------------------------
// Value maps.
const host_value_map host_default_syscall_map[] = {
    {"argc", 24, 22},   {"argn", 26, 24},   {"argnlen", 25, 23}, {"argv", 13, 13},  {"argvlen", 12, 12},
    {"chdir", 14, 14},  {"chmod", 16, 16},  {"close", 3, 3},     {"exit", 1, 1},    {"fstat", 10, 10},
    {"getpid", 8, 8},   {"kill", 9, 9},     {"lseek", 6, 6},     {"open", 2, 2},    {"read", 4, 4},
    {"stat", 15, 15},   {"time", 18, 18},   {"unlink", 7, 7},    {"utime", 17, 17}, {"write", 5, 5},
    {nullptr, -1, -1},
};

#define ERRNO_ROW(name, target) {#name, name, target}
const host_value_map host_default_errno_map[] = {
    ERRNO_ROW(E2BIG, 7),          ERRNO_ROW(EACCES, 13),        ERRNO_ROW(EADDRINUSE, 112),
    ERRNO_ROW(EADDRNOTAVAIL, 125), ERRNO_ROW(EAFNOSUPPORT, 106), ERRNO_ROW(EAGAIN, 11),
    ERRNO_ROW(EALREADY, 120),     ERRNO_ROW(EBADF, 9),          ERRNO_ROW(EBADMSG, 77),
    ERRNO_ROW(EBUSY, 16),         ERRNO_ROW(ECANCELED, 140),    ERRNO_ROW(ECHILD, 10),
    ERRNO_ROW(ECONNABORTED, 113), ERRNO_ROW(ECONNREFUSED, 111), ERRNO_ROW(ECONNRESET, 104),
    ERRNO_ROW(EDEADLK, 45),       ERRNO_ROW(EDESTADDRREQ, 121), ERRNO_ROW(EDOM, 33),
    ERRNO_ROW(EDQUOT, 132),       ERRNO_ROW(EEXIST, 17),        ERRNO_ROW(EFAULT, 14),
    ERRNO_ROW(EFBIG, 27),         ERRNO_ROW(EHOSTDOWN, 117),    ERRNO_ROW(EHOSTUNREACH, 118),
    ERRNO_ROW(EIDRM, 36),         ERRNO_ROW(EILSEQ, 138),       ERRNO_ROW(EINPROGRESS, 119),
    ERRNO_ROW(EINTR, 4),          ERRNO_ROW(EINVAL, 22),        ERRNO_ROW(EIO, 5),
    ERRNO_ROW(EISCONN, 127),      ERRNO_ROW(EISDIR, 21),        ERRNO_ROW(ELOOP, 92),
    ERRNO_ROW(EMFILE, 24),        ERRNO_ROW(EMLINK, 31),        ERRNO_ROW(EMSGSIZE, 122),
    ERRNO_ROW(EMULTIHOP, 74),     ERRNO_ROW(ENAMETOOLONG, 91),  ERRNO_ROW(ENETDOWN, 115),
    ERRNO_ROW(ENETRESET, 126),    ERRNO_ROW(ENETUNREACH, 114),  ERRNO_ROW(ENFILE, 23),
    ERRNO_ROW(ENOBUFS, 105),      ERRNO_ROW(ENODATA, 61),       ERRNO_ROW(ENODEV, 19),
    ERRNO_ROW(ENOENT, 2),         ERRNO_ROW(ENOEXEC, 8),        ERRNO_ROW(ENOLCK, 46),
    ERRNO_ROW(ENOLINK, 67),       ERRNO_ROW(ENOMEM, 12),        ERRNO_ROW(ENOMSG, 35),
    ERRNO_ROW(ENOPROTOOPT, 109),  ERRNO_ROW(ENOSPC, 28),        ERRNO_ROW(ENOSR, 63),
    ERRNO_ROW(ENOSTR, 60),        ERRNO_ROW(ENOSYS, 88),        ERRNO_ROW(ENOTCONN, 128),
    ERRNO_ROW(ENOTDIR, 20),       ERRNO_ROW(ENOTEMPTY, 90),     ERRNO_ROW(ENOTRECOVERABLE, 141),
    ERRNO_ROW(ENOTSOCK, 108),     ERRNO_ROW(ENOTSUP, 134),      ERRNO_ROW(ENOTTY, 25),
    ERRNO_ROW(ENXIO, 6),          ERRNO_ROW(EOPNOTSUPP, 95),    ERRNO_ROW(EOVERFLOW, 139),
    ERRNO_ROW(EOWNERDEAD, 142),   ERRNO_ROW(EPERM, 1),          ERRNO_ROW(EPFNOSUPPORT, 96),
    ERRNO_ROW(EPIPE, 32),         ERRNO_ROW(EPROTO, 71),        ERRNO_ROW(EPROTONOSUPPORT, 123),
    ERRNO_ROW(EPROTOTYPE, 107),   ERRNO_ROW(ERANGE, 34),        ERRNO_ROW(EROFS, 30),
    ERRNO_ROW(ESPIPE, 29),        ERRNO_ROW(ESRCH, 3),          ERRNO_ROW(ESTALE, 133),
    ERRNO_ROW(ETIME, 62),         ERRNO_ROW(ETIMEDOUT, 116),    ERRNO_ROW(ETOOMANYREFS, 129),
    ERRNO_ROW(ETXTBSY, 26),       ERRNO_ROW(EWOULDBLOCK, 11),   ERRNO_ROW(EXDEV, 18),
    {nullptr, -1, -1},
};
#undef ERRNO_ROW

const host_value_map host_default_open_map[] = {
    {"O_ACCMODE", O_ACCMODE, 3},       {"O_APPEND", O_APPEND, 8},          {"O_CLOEXEC", O_CLOEXEC, 0x40000},
    {"O_CREAT", O_CREAT, 0x200},       {"O_DIRECT", O_DIRECT, 0x80000},    {"O_DIRECTORY", O_DIRECTORY, 0x200000},
    {"O_EXCL", O_EXCL, 0x800},         {"O_EXEC", O_EXEC, 0x400000},       {"O_NOCTTY", O_NOCTTY, 0x8000},
    {"O_NOFOLLOW", O_NOFOLLOW, 0x100000}, {"O_NONBLOCK", O_NONBLOCK, 0x4000}, {"O_RDONLY", O_RDONLY, 0},
    {"O_RDWR", O_RDWR, 2},             {"O_SEARCH", O_SEARCH, 0x400000},   {"O_SYNC", O_SYNC, 0x2000},
    {"O_TRUNC", O_TRUNC, 0x400},       {"O_WRONLY", O_WRONLY, 1},          {nullptr, -1, -1},
};

const host_value_map host_default_signal_map[] = {
    {"SIGABRT", SIGABRT, 6}, {"SIGFPE", SIGFPE, 8},   {"SIGILL", SIGILL, 4},   {"SIGINT", SIGINT, 2},
    {"SIGSEGV", SIGSEGV, 11}, {"SIGTERM", SIGTERM, 15}, {nullptr, -1, -1},
};

// The static record starts with descriptor 0 free and every other ring entry
// pointing at it, so the first shut-down dismantles everything and closes nothing.
host_interface default_host_interface = {
    host_close, host_target_errno, host_isatty, host_lseek, host_open, host_read, host_read_console,
    host_rename, host_system, host_time, host_unlink, host_write, host_write_console, host_flush_console,
    host_write_error_console, host_flush_error_console, host_stat, host_fstat, host_lstat, host_ftruncate,
    host_truncate, host_getpid, host_kill, host_pipe, host_pipe_drained, host_pipe_filled, nullptr,
    host_shut_down, host_initialize, host_console_printf, host_console_vprintf, host_error_vprintf,
    host_fatal_error,
    0,
    {0},
    {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0},
    {},
    nullptr, nullptr, nullptr, nullptr,
    nullptr,
    2,
    4,
    HOST_INTERFACE_MAGIC,
};

// ---------------------------------------------------------------------------
// Descriptors.
static bool fd_valid(host_interface *hi, int fd) { return fd >= 0 && fd < HOST_MAX_FDS && hi->fd_buddy[fd] >= 0; }

static int fail_badf(host_interface *hi) {
  hi->last_errno = EBADF;
  return -1;
}

static int fail_with(host_interface *hi, int err) {
  hi->last_errno = err;
  return -1;
}

int host_close(host_interface *hi, int fd) {
  if (!fd_valid(hi, fd)) return fail_badf(hi);
  // Find the predecessor in the descriptor's ring.
  int pred = fd;
  while (hi->fd_buddy[pred] != fd) pred = hi->fd_buddy[pred];
  if (pred != fd) {
    // Others share the host descriptor: unlink this one only.
    hi->fd_buddy[pred] = hi->fd_buddy[fd];
    hi->fd_buddy[fd] = -1;
    return 0;
  }
  int other = hi->ispipe[fd];
  if (other == 0) {
    int result = ::close(hi->fdmap[fd]);
    hi->last_errno = errno;
    hi->fd_buddy[fd] = -1;
    return result;
  }
  // A lone pipe end; an end whose partner is gone points to itself.
  bool is_reader = other > 0;
  int reader = is_reader ? fd : (-other == fd ? -1 : -other);
  int writer = is_reader ? (other == fd ? -1 : other) : fd;
  if (reader >= 0 && writer >= 0 && hi->pipe_buffer[writer].buffer != nullptr) {
    hi->pipe_drained(hi, reader, writer);
    std::free(hi->pipe_buffer[writer].buffer);
    hi->pipe_buffer[writer] = {0, nullptr};
  }
  std::free(hi->pipe_buffer[fd].buffer);
  hi->pipe_buffer[fd] = {0, nullptr};
  hi->ispipe[fd] = 0;
  if (is_reader && writer >= 0) hi->ispipe[writer] = static_cast<std::int16_t>(-writer);
  if (!is_reader && reader >= 0) hi->ispipe[reader] = static_cast<std::int16_t>(reader);
  hi->fd_buddy[fd] = -1;
  return 0;
}

static int translate_host_to_target(const host_value_map *map, int host, int unmapped) {
  for (const host_value_map *row = map; row != nullptr && row->name != nullptr; ++row)
    if (row->host_value == host) return row->target_value;
  return unmapped;
}

static int translate_target_to_host(const host_value_map *map, int target, int unmapped) {
  for (const host_value_map *row = map; row != nullptr && row->name != nullptr; ++row)
    if (row->target_value == target) return row->host_value;
  return unmapped;
}

static const char *name_of_host(const host_value_map *map, int host) {
  for (const host_value_map *row = map; row != nullptr && row->name != nullptr; ++row)
    if (row->host_value == host) return row->name;
  return nullptr;
}

static const char *name_of_target(const host_value_map *map, int target) {
  for (const host_value_map *row = map; row != nullptr && row->name != nullptr; ++row)
    if (row->target_value == target) return row->name;
  return nullptr;
}

int host_target_errno(host_interface *hi) { return translate_host_to_target(hi->errno_map, hi->last_errno, 0); }

int host_isatty(host_interface *hi, int fd) {
  if (!fd_valid(hi, fd)) return fail_badf(hi);
  int result = ::isatty(hi->fdmap[fd]);
  hi->last_errno = errno;
  return result;
}

std::int64_t host_lseek(host_interface *hi, int fd, std::int32_t offset, int whence) {
  if (!fd_valid(hi, fd)) return fail_badf(hi);
  std::int64_t result = ::lseek(hi->fdmap[fd], offset, whence);
  hi->last_errno = errno;
  return result;
}

int host_open_flags_target_to_host(host_interface *hi, int target_flags) {
  int host_flags = 0;
  for (const host_value_map *row = hi->open_map; row != nullptr && row->name != nullptr; ++row) {
    int t = row->target_value;
    if (t == 0 || t == 1 || t == 2) {
      if ((target_flags & 3) == t) host_flags |= row->host_value;
      host_flags |= O_BINARY;
    } else if ((target_flags & t) == t) {
      host_flags |= row->host_value;
    }
  }
  return host_flags;
}

int host_open(host_interface *hi, const char *path, int target_flags) {
  int fd = 0;
  while (fd < HOST_MAX_FDS && hi->fd_buddy[fd] >= 0) ++fd;
  if (fd == HOST_MAX_FDS) return fail_with(hi, EMFILE);
  int host_flags = host_open_flags_target_to_host(hi, target_flags);
  int result = ::open(path, host_flags, 0644);
  if (result < 0) {
    hi->last_errno = errno;
    return result;
  }
  hi->fd_buddy[fd] = static_cast<std::int16_t>(fd);
  hi->fdmap[fd] = result;
  hi->ispipe[fd] = 0;
  return fd;
}

int host_read(host_interface *hi, int fd, char *buf, int len) {
  if (!fd_valid(hi, fd)) return fail_badf(hi);
  int other = hi->ispipe[fd];
  if (other == 0) {
    int result = static_cast<int>(::read(hi->fdmap[fd], buf, static_cast<std::size_t>(len)));
    hi->last_errno = errno;
    return result;
  }
  if (other < 0) return fail_badf(hi);  // a writing end
  if (other == fd) return 0;             // the writer has been closed
  host_pipe_buffer &data = hi->pipe_buffer[other];
  host_pipe_buffer &position = hi->pipe_buffer[fd];
  if (data.size == 0 || data.buffer == nullptr) return 0;
  int available = data.size - position.size;
  int count = len < available ? len : available;
  if (count < 0) count = 0;
  std::memcpy(buf, data.buffer + position.size, static_cast<std::size_t>(count));
  position.size += count;
  if (position.size >= data.size) {
    std::free(data.buffer);
    data = {0, nullptr};
    position.size = 0;
    hi->pipe_drained(hi, fd, other);
  }
  return count;
}

int host_read_console(host_interface *hi, char *buf, int len) {
  int result = static_cast<int>(::read(0, buf, static_cast<std::size_t>(len)));
  hi->last_errno = errno;
  return result;
}

int host_rename(host_interface *hi, const char *old_path, const char *new_path) {
  int result = std::rename(old_path, new_path);
  hi->last_errno = errno;
  return result;
}

// Nothing reaches this slot; it refuses rather than run a command line that
// a simulated program could control.
int host_system(host_interface *hi, const char *) { return fail_with(hi, ENOSYS); }

std::int64_t host_time(host_interface *hi) {
  std::int64_t result = static_cast<std::int64_t>(std::time(nullptr));
  hi->last_errno = errno;
  return result;
}

int host_unlink(host_interface *hi, const char *path) {
  int result = ::unlink(path);
  hi->last_errno = errno;
  return result;
}

int host_write(host_interface *hi, int fd, const char *buf, int len) {
  if (!fd_valid(hi, fd)) return fail_badf(hi);
  int other = hi->ispipe[fd];
  if (other == 0) {
    int host_fd = hi->fdmap[fd];
    if (host_fd == 1) return hi->write_console(hi, buf, len);
    if (host_fd == 2) return hi->write_error_console(hi, buf, len);
    int result = static_cast<int>(::write(host_fd, buf, static_cast<std::size_t>(len)));
    hi->last_errno = errno;
    return result;
  }
  if (other > 0) return fail_badf(hi);          // a reading end
  if (-other == fd) return fail_with(hi, EPIPE);  // the reader has been closed
  host_pipe_buffer &data = hi->pipe_buffer[fd];
  if (len < 0 || data.size + len > HOST_PIPE_LIMIT) return fail_with(hi, EFBIG);
  data.buffer = static_cast<char *>(realloc_or_die(data.buffer, static_cast<std::uint64_t>(data.size + len) + 1));
  std::memcpy(data.buffer + data.size, buf, static_cast<std::size_t>(len));
  data.size += len;
  hi->pipe_filled(hi, -other, fd);
  return len;
}

int host_write_console(host_interface *, const char *buf, int len) {
  return static_cast<int>(std::fwrite(buf, 1, static_cast<std::size_t>(len), stdout));
}
void host_flush_console(host_interface *) { std::fflush(stdout); }
int host_write_error_console(host_interface *, const char *buf, int len) {
  return static_cast<int>(std::fwrite(buf, 1, static_cast<std::size_t>(len), stderr));
}
void host_flush_error_console(host_interface *) { std::fflush(stderr); }

int host_stat(host_interface *hi, const char *path, struct stat *buf) {
  int result = ::stat(path, buf);
  hi->last_errno = errno;
  return result;
}

int host_lstat(host_interface *hi, const char *path, struct stat *buf) {
  int result = ::stat(path, buf);
  hi->last_errno = errno;
  return result;
}

int host_fstat(host_interface *hi, int fd, struct stat *buf) {
  if (!fd_valid(hi, fd)) return fail_badf(hi);
  if (hi->ispipe[fd] != 0) {
    std::memset(buf, 0, 32 < sizeof *buf ? 32 : sizeof *buf);
    buf->st_mode = 0x1000;  // a FIFO
    std::time_t now = static_cast<std::time_t>(hi->time(hi));
    buf->st_atime = now;
    buf->st_mtime = now;
    buf->st_ctime = now;
    return 0;
  }
  int result = ::fstat(hi->fdmap[fd], buf);
  hi->last_errno = errno;
  return result;
}

int host_ftruncate(host_interface *hi, int fd, std::int64_t length) {
  if (!fd_valid(hi, fd)) return fail_badf(hi);
  if (hi->ispipe[fd] != 0) return fail_with(hi, EINVAL);
  int result = ::ftruncate(hi->fdmap[fd], length);
  hi->last_errno = errno;
  return result;
}

int host_truncate(host_interface *hi, const char *path, std::int64_t length) {
  int result = ::truncate(path, length);
  hi->last_errno = errno;
  return result;
}

int host_getpid(host_interface *hi) {
  hi->last_errno = 0;
  return static_cast<int>(::getpid());
}

int host_kill(host_interface *hi, int, int) { return fail_with(hi, ENOSYS); }

int host_pipe(host_interface *hi, int *fds) {
  for (int r = 1; r < HOST_MAX_FDS; ++r) {
    if (hi->fd_buddy[r] >= 0) continue;
    for (int w = r + 1; w < HOST_MAX_FDS; ++w) {
      if (hi->fd_buddy[w] >= 0) continue;
      hi->fd_buddy[r] = static_cast<std::int16_t>(r);
      hi->fd_buddy[w] = static_cast<std::int16_t>(w);
      hi->fdmap[r] = -1;
      hi->fdmap[w] = -1;
      hi->ispipe[r] = static_cast<std::int16_t>(w);
      hi->ispipe[w] = static_cast<std::int16_t>(-r);
      hi->pipe_buffer[r] = {0, nullptr};
      hi->pipe_buffer[w] = {0, nullptr};
      fds[0] = r;
      fds[1] = w;
      return 0;
    }
  }
  return fail_with(hi, EMFILE);
}

void host_pipe_drained(host_interface *, int, int) {}
void host_pipe_filled(host_interface *, int, int) {}

int host_shut_down(host_interface *hi) {
  for (int i = 0; i < HOST_MAX_FDS; ++i) {
    hi->ispipe[i] = 0;
    std::free(hi->pipe_buffer[i].buffer);
    hi->pipe_buffer[i] = {0, nullptr};
    if (hi->fd_buddy[i] < 0) continue;
    // Dismantle the ring; the marker entry means the host descriptor stays open.
    bool marker = false;
    bool broken = false;
    int j = i;
    do {
      int next = hi->fd_buddy[j];
      if (next < 0) {
        broken = true;
        break;
      }
      hi->fd_buddy[j] = -1;
      if (next == HOST_MAX_FDS) marker = true;
      j = next;
    } while (j != i);
    if (broken) {
      hi->fd_buddy[i] = -1;
      continue;
    }
    if (!marker) ::close(hi->fdmap[i]);
  }
  hi->fd_buddy[HOST_MAX_FDS] = -1;
  return 1;
}

int host_initialize(host_interface *hi) {
  hi->shutdown(hi);
  for (int i = 0; i < 3; ++i) hi->fdmap[i] = i;
  // One ring 0 -> 10 -> 2 -> 1 -> 0 with the marker inside.
  hi->fd_buddy[0] = HOST_MAX_FDS;
  hi->fd_buddy[HOST_MAX_FDS] = 2;
  hi->fd_buddy[2] = 1;
  hi->fd_buddy[1] = 0;
  hi->syscall_map = host_default_syscall_map;
  hi->errno_map = host_default_errno_map;
  hi->open_map = host_default_open_map;
  hi->signal_map = host_default_signal_map;
  return 1;
}

void host_console_vprintf(host_interface *, const char *fmt, std::va_list ap) { std::vprintf(fmt, ap); }

void host_console_printf(host_interface *hi, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  host_console_vprintf(hi, fmt, ap);
  va_end(ap);
}

void host_error_vprintf(host_interface *, const char *fmt, std::va_list ap) { std::vfprintf(stderr, fmt, ap); }

void host_fatal_error(host_interface *, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputs("\n", stderr);
  std::fflush(stdout);
  std::exit(1);
}

// ---------------------------------------------------------------------------
// Map helpers.
int host_syscall_target_to_host(host_interface *hi, int target) {
  return translate_target_to_host(hi->syscall_map, target, -1);
}
int host_errno_host_to_target(host_interface *hi, int host) { return translate_host_to_target(hi->errno_map, host, 0); }
int host_signal_target_to_host(host_interface *hi, int target) {
  return translate_target_to_host(hi->signal_map, target, -1);
}
const char *host_syscall_name(host_interface *hi, int host) { return name_of_host(hi->syscall_map, host); }
const char *host_errno_name(host_interface *hi, int host) { return name_of_host(hi->errno_map, host); }
const char *host_signal_name(host_interface *hi, int host) { return name_of_host(hi->signal_map, host); }
const char *host_target_syscall_name(host_interface *hi, int target) { return name_of_target(hi->syscall_map, target); }
const char *host_target_errno_name(host_interface *hi, int target) { return name_of_target(hi->errno_map, target); }
const char *host_target_signal_name(host_interface *hi, int target) { return name_of_target(hi->signal_map, target); }

void host_store_target_word(host_interface *hi, unsigned char *buf, int len, std::int32_t value) {
  for (int k = 0; k < len; ++k) {
    unsigned char byte = k < 4 ? static_cast<unsigned char>(static_cast<std::uint32_t>(value) >> (8 * k))
                               : static_cast<unsigned char>(value < 0 ? 0xff : 0);
    if (hi->target_byte_order == 0)
      buf[len - 1 - k] = byte;
    else
      buf[k] = byte;
  }
}

int host_stat_to_target(host_interface *hi, const struct stat *host, unsigned char *target) {
  static constexpr const char *members[] = {"st_dev",  "st_ino",  "st_mode",  "st_nlink", "st_uid",  "st_gid",
                                            "st_rdev", "st_size", "st_atime", "st_mtime", "st_ctime"};
  const char *p = hi->stat_map;
  if (p == nullptr) return 0;
  int total = 0;
  for (;;) {
    const char *comma = std::strchr(p, ',');
    const char *colon = std::strchr(p, ':');
    if (comma == nullptr || (colon != nullptr && colon < comma)) return 0;
    std::size_t name_len = static_cast<std::size_t>(comma - p);
    int size = std::atoi(comma + 1);
    if (size <= 0) return 0;
    if (host != nullptr) {
      int member = -1;
      for (int m = 0; m < 11 && member < 0; ++m)
        if (std::strncmp(p, members[m], name_len) == 0 && name_len <= std::strlen(members[m])) member = m;
      std::int64_t v = 0;
      switch (member) {
        case 0: v = static_cast<std::int64_t>(host->st_dev); break;
        case 1: v = static_cast<std::int64_t>(host->st_ino); break;
        case 2: v = host->st_mode; break;
        case 3: v = static_cast<std::int64_t>(host->st_nlink); break;
        case 4: v = host->st_uid; break;
        case 5: v = host->st_gid; break;
        case 6: v = static_cast<std::int64_t>(host->st_rdev); break;
        case 7: v = host->st_size; break;
        case 8: v = host->st_atime; break;
        case 9: v = host->st_mtime; break;
        case 10: v = host->st_ctime; break;
        default: break;
      }
      if (member < 0)
        std::memset(target + total, 0, static_cast<std::size_t>(size));
      else
        host_store_target_word(hi, target + total, size, static_cast<std::int32_t>(v));
    }
    total += size;
    const char *next = std::strchr(comma, ':');
    if (next == nullptr) return total;
    p = next + 1;
  }
}

bool host_fd_is_stdin(host_interface *hi, int fd) {
  if (!fd_valid(hi, fd)) return fail_badf(hi), false;
  return hi->fdmap[fd] == 0;
}
bool host_fd_is_stdout(host_interface *hi, int fd) {
  if (!fd_valid(hi, fd)) return fail_badf(hi), false;
  return hi->fdmap[fd] == 1;
}
bool host_fd_is_stderr(host_interface *hi, int fd) {
  if (!fd_valid(hi, fd)) return fail_badf(hi), false;
  return hi->fdmap[fd] == 2;
}

int host_probe_file(host_interface *, const char *path) {
  std::FILE *f = std::fopen(path, "r");
  if (f == nullptr) return 2;
  std::fclose(f);
  return 3;
}
