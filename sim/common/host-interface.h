// Host services table through which the simulator reaches files, console, time and processes.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <sys/stat.h>

// One row of a host<->target value translation table; a table ends with {nullptr, -1, -1}.
struct host_value_map {
  const char *name;
  std::int32_t host_value;
  std::int32_t target_value;
};

// The in-memory data held by a pipe end: the writer holds the bytes, the reader its read position.
struct host_pipe_buffer {
  std::int32_t size;
  char *buffer;
};

inline constexpr int HOST_MAX_FDS = 10;
inline constexpr std::uint32_t HOST_INTERFACE_MAGIC = 0x1261;
// A pipe holds at most this many unread bytes.
inline constexpr int HOST_PIPE_LIMIT = 5120;

struct host_interface {
  // The 33 operation slots, in their fixed order.
  int (*close)(host_interface *, int fd);
  int (*target_errno)(host_interface *);
  int (*isatty)(host_interface *, int fd);
  std::int64_t (*lseek)(host_interface *, int fd, std::int32_t offset, int whence);
  int (*open)(host_interface *, const char *path, int target_flags);
  int (*read)(host_interface *, int fd, char *buf, int len);
  int (*read_console)(host_interface *, char *buf, int len);
  int (*rename)(host_interface *, const char *old_path, const char *new_path);
  int (*system)(host_interface *, const char *command);
  std::int64_t (*time)(host_interface *);
  int (*unlink)(host_interface *, const char *path);
  int (*write)(host_interface *, int fd, const char *buf, int len);
  int (*write_console)(host_interface *, const char *buf, int len);
  void (*flush_console)(host_interface *);
  int (*write_error_console)(host_interface *, const char *buf, int len);
  void (*flush_error_console)(host_interface *);
  int (*stat)(host_interface *, const char *path, struct stat *buf);
  int (*fstat)(host_interface *, int fd, struct stat *buf);
  int (*lstat)(host_interface *, const char *path, struct stat *buf);
  int (*ftruncate)(host_interface *, int fd, std::int64_t length);
  int (*truncate)(host_interface *, const char *path, std::int64_t length);
  int (*getpid)(host_interface *);
  int (*kill)(host_interface *, int pid, int signal);
  int (*pipe)(host_interface *, int *fds);
  void (*pipe_drained)(host_interface *, int reader, int writer);
  void (*pipe_filled)(host_interface *, int reader, int writer);
  int (*poll_interrupt)(host_interface *);
  int (*shutdown)(host_interface *);
  int (*initialize)(host_interface *);
  void (*console_printf)(host_interface *, const char *fmt, ...);
  void (*console_vprintf)(host_interface *, const char *fmt, std::va_list ap);
  void (*error_vprintf)(host_interface *, const char *fmt, std::va_list ap);
  void (*fatal_error)(host_interface *, const char *fmt, ...);

  std::int32_t last_errno;
  std::int32_t fdmap[HOST_MAX_FDS];
  std::int16_t fd_buddy[HOST_MAX_FDS + 1];
  std::int16_t ispipe[HOST_MAX_FDS + 1];
  host_pipe_buffer pipe_buffer[HOST_MAX_FDS];
  const host_value_map *syscall_map;
  const host_value_map *errno_map;
  const host_value_map *open_map;
  const host_value_map *signal_map;
  const char *stat_map;
  std::int32_t target_byte_order;  // 0 big, 1 little, 2 unknown
  std::int32_t target_sizeof_int;
  std::uint32_t magic;
};

// The one static interface shared by the driver and the simulator.
extern host_interface default_host_interface;

// Default maps.
extern const host_value_map host_default_syscall_map[];
extern const host_value_map host_default_errno_map[];
extern const host_value_map host_default_open_map[];
extern const host_value_map host_default_signal_map[];

// Default slot implementations.
int host_close(host_interface *, int fd);
int host_target_errno(host_interface *);
int host_isatty(host_interface *, int fd);
std::int64_t host_lseek(host_interface *, int fd, std::int32_t offset, int whence);
int host_open(host_interface *, const char *path, int target_flags);
int host_read(host_interface *, int fd, char *buf, int len);
int host_read_console(host_interface *, char *buf, int len);
int host_rename(host_interface *, const char *old_path, const char *new_path);
int host_system(host_interface *, const char *command);
std::int64_t host_time(host_interface *);
int host_unlink(host_interface *, const char *path);
int host_write(host_interface *, int fd, const char *buf, int len);
int host_write_console(host_interface *, const char *buf, int len);
void host_flush_console(host_interface *);
int host_write_error_console(host_interface *, const char *buf, int len);
void host_flush_error_console(host_interface *);
int host_stat(host_interface *, const char *path, struct stat *buf);
int host_fstat(host_interface *, int fd, struct stat *buf);
int host_lstat(host_interface *, const char *path, struct stat *buf);
int host_ftruncate(host_interface *, int fd, std::int64_t length);
int host_truncate(host_interface *, const char *path, std::int64_t length);
int host_getpid(host_interface *);
int host_kill(host_interface *, int pid, int signal);
int host_pipe(host_interface *, int *fds);
void host_pipe_drained(host_interface *, int reader, int writer);
void host_pipe_filled(host_interface *, int reader, int writer);
int host_shut_down(host_interface *);
int host_initialize(host_interface *);
void host_console_printf(host_interface *, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void host_console_vprintf(host_interface *, const char *fmt, std::va_list ap);
void host_error_vprintf(host_interface *, const char *fmt, std::va_list ap);
[[noreturn]] void host_fatal_error(host_interface *, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Map and descriptor helpers.
int host_syscall_target_to_host(host_interface *, int target);
int host_errno_host_to_target(host_interface *, int host);
int host_open_flags_target_to_host(host_interface *, int target_flags);
int host_signal_target_to_host(host_interface *, int target);
const char *host_syscall_name(host_interface *, int host);
const char *host_errno_name(host_interface *, int host);
const char *host_signal_name(host_interface *, int host);
const char *host_target_syscall_name(host_interface *, int target);
const char *host_target_errno_name(host_interface *, int target);
const char *host_target_signal_name(host_interface *, int target);
void host_store_target_word(host_interface *, unsigned char *buf, int len, std::int32_t value);
int host_stat_to_target(host_interface *, const struct stat *host, unsigned char *target);
bool host_fd_is_stdin(host_interface *, int fd);
bool host_fd_is_stdout(host_interface *, int fd);
bool host_fd_is_stderr(host_interface *, int fd);
int host_probe_file(host_interface *, const char *path);
