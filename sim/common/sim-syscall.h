// The target system-call dispatcher: one system call of a simulated program carried out on the host through the
// host interface, with the program's memory reached through callbacks of the request.
#pragma once

#include <cstdint>

#include "sim/common/host-interface.h"

struct host_syscall_request;

// Copy between simulated memory and a host buffer; each answers the bytes it moved.
using host_syscall_read_memory = int (*)(host_interface *, host_syscall_request *, std::uint32_t address,
                                         void *buffer, int bytes);
using host_syscall_write_memory = int (*)(host_interface *, host_syscall_request *, std::uint32_t address,
                                          const void *buffer, int bytes);

inline constexpr std::uint32_t HOST_SYSCALL_MAGIC = 0x12344321;
// A path read out of simulated memory, sysroot included, holds at most this many bytes with its terminator.
inline constexpr int HOST_SYSCALL_PATH_MAX = 1024;
// Reads and writes move at most this many bytes through one host call.
inline constexpr int HOST_SYSCALL_PIECE = 4096;

// The simulator's own system-call numbers: the host values of the interface's system-call map.
enum host_syscall_number : int {
  HOST_SYS_EXIT = 1,
  HOST_SYS_OPEN = 2,
  HOST_SYS_CLOSE = 3,
  HOST_SYS_READ = 4,
  HOST_SYS_WRITE = 5,
  HOST_SYS_LSEEK = 6,
  HOST_SYS_UNLINK = 7,
  HOST_SYS_GETPID = 8,
  HOST_SYS_KILL = 9,
  HOST_SYS_FSTAT = 10,
  HOST_SYS_ARGVLEN = 12,
  HOST_SYS_ARGV = 13,
  HOST_SYS_CHDIR = 14,
  HOST_SYS_STAT = 15,
  HOST_SYS_CHMOD = 16,
  HOST_SYS_UTIME = 17,
  HOST_SYS_TIME = 18,
  HOST_SYS_LSTAT = 19,
  HOST_SYS_RENAME = 20,
  HOST_SYS_TRUNCATE = 21,
  HOST_SYS_FTRUNCATE = 22,
  HOST_SYS_PIPE = 23,
  HOST_SYS_ARGC = 24,
  HOST_SYS_ARGNLEN = 25,
  HOST_SYS_ARGN = 26,
};

// The block a processor model fills in for one call.
struct host_syscall_request {
  std::int32_t call;  // the target's call number
  std::uint32_t arg1;
  std::uint32_t arg2;
  std::int32_t arg3;
  std::int32_t result;
  std::int32_t errcode;  // the target errno value, 0 on success
  void *p1;              // working space of the memory callbacks
  void *p2;
  host_syscall_read_memory read_mem;
  host_syscall_write_memory write_mem;
  std::uint32_t magic;  // HOST_SYSCALL_MAGIC
};

// Carries out the call and fills in result and error code; always answers 0. A request without the magic
// number ends the process.
int host_syscall_dispatch(host_interface *hi, host_syscall_request *request);

// Reads a NUL-terminated path at the address into a new buffer of HOST_SYSCALL_PATH_MAX bytes (freed with
// std::free), with the sysroot put in front of an absolute path. Answers 0, or a host errno value.
int host_syscall_read_path(host_interface *hi, host_syscall_request *request, std::uint32_t address, char **path);

// Reads a NUL-terminated text of at most `limit` bytes, terminator included. Answers 0, EFAULT when the memory
// does not deliver a byte, or ENAMETOOLONG when no terminator comes within the limit.
int host_syscall_read_string(host_interface *hi, host_syscall_request *request, char *buffer, int limit,
                             std::uint32_t address);
