// The target system-call dispatcher: translates the call, reads paths and data out of simulated memory, carries
// the call out through the host interface and reports the result and the target errno value.
#include "sim/common/sim-syscall.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include "sim/common/sim-base.h"
#include "support/alloc.h"

namespace {

using request_t = host_syscall_request;

struct free_deleter {
  void operator()(char *p) const { std::free(p); }
};
using host_path = std::unique_ptr<char, free_deleter>;

// ---------------------------------------------------------------------------
// Finishing a call.

void succeed(request_t *req, std::int64_t result) {
  req->result = static_cast<std::int32_t>(result);
  req->errcode = 0;
}

// A host operation failed: its result, and the error it recorded in the interface.
void host_failed(host_interface *hi, request_t *req, std::int64_t result) {
  req->result = static_cast<std::int32_t>(result);
  req->errcode = hi->target_errno(hi);
}

// The dispatcher itself refuses the call with a host errno value.
void refuse(host_interface *hi, request_t *req, int host_errno) {
  req->result = -1;
  req->errcode = host_errno_host_to_target(hi, host_errno);
}

// The result of a host operation that answers a negative value on failure.
void finish(host_interface *hi, request_t *req, std::int64_t result) {
  if (result < 0)
    host_failed(hi, req, result);
  else
    succeed(req, result);
}

// ---------------------------------------------------------------------------
// Simulated memory. The callbacks are never asked for more than the buffer given, and a transfer that moves
// fewer bytes than asked ends the call, so that no unread byte reaches the host.

bool read_memory(host_interface *hi, request_t *req, std::uint32_t address, void *buffer, int bytes) {
  return req->read_mem(hi, req, address, buffer, bytes) == bytes;
}

bool write_memory(host_interface *hi, request_t *req, std::uint32_t address, const void *buffer, int bytes) {
  return req->write_mem(hi, req, address, buffer, bytes) == bytes;
}

// Reads the path at the address; on failure the request is finished with `failure_errno`, or with the reader's
// own error when that is 0.
host_path path_argument(host_interface *hi, request_t *req, std::uint32_t address, int failure_errno = 0) {
  char *path = nullptr;
  if (const int error = host_syscall_read_path(hi, req, address, &path); error != 0) {
    refuse(hi, req, failure_errno != 0 ? failure_errno : error);
    return nullptr;
  }
  return host_path(path);
}

int descriptor(const request_t *req) { return static_cast<int>(req->arg1); }

// The host stat record in the target's layout, written to the second argument.
void write_stat(host_interface *hi, request_t *req, int result, const struct stat &host) {
  if (result < 0) {
    host_failed(hi, req, result);
    return;
  }
  const int size = host_stat_to_target(hi, nullptr, nullptr);
  if (size > 0) {
    std::vector<unsigned char> target(static_cast<std::size_t>(size));
    if (host_stat_to_target(hi, &host, target.data()) != size) return refuse(hi, req, ENOSYS);
    if (!write_memory(hi, req, req->arg2, target.data(), size)) return refuse(hi, req, EINVAL);
  }
  succeed(req, result);
}

// ---------------------------------------------------------------------------
// The calls, one per system-call number.

void sys_exit(host_interface *, request_t *req) { succeed(req, 0); }  // the caller ends the program

void sys_open(host_interface *hi, request_t *req) {
  if (host_path path = path_argument(hi, req, req->arg1))
    finish(hi, req, hi->open(hi, path.get(), static_cast<int>(req->arg2)));
}

void sys_close(host_interface *hi, request_t *req) { finish(hi, req, hi->close(hi, descriptor(req))); }

// In pieces of at most HOST_SYSCALL_PIECE bytes, each written to simulated memory; a short piece ends the read.
void sys_read(host_interface *hi, request_t *req) {
  if (req->arg3 < 0) return refuse(hi, req, EINVAL);
  const int fd = descriptor(req);
  const bool from_console = host_fd_is_stdin(hi, fd);
  char piece[HOST_SYSCALL_PIECE];
  std::uint32_t address = req->arg2;
  std::int32_t left = req->arg3, total = 0;
  int got;
  do {
    const int wanted = std::min(left, HOST_SYSCALL_PIECE);
    got = from_console ? hi->read_console(hi, piece, wanted) : hi->read(hi, fd, piece, wanted);
    if (got < 0) return host_failed(hi, req, got);
    if (got == 0) break;
    got = std::min(got, wanted);
    if (!write_memory(hi, req, address, piece, got)) return refuse(hi, req, EINVAL);
    total += got;
    left -= got;
    address += static_cast<std::uint32_t>(got);
  } while (got == HOST_SYSCALL_PIECE && left > 0);
  succeed(req, total);
}

// One piece to the console, the error console (each flushed) or the descriptor; answers the bytes written.
int write_piece(host_interface *hi, int fd, const char *piece, int count) {
  if (host_fd_is_stdout(hi, fd)) {
    const int written = hi->write_console(hi, piece, count);
    hi->flush_console(hi);
    return written;
  }
  if (host_fd_is_stderr(hi, fd)) {
    const int written = hi->write_error_console(hi, piece, count);
    hi->flush_error_console(hi);
    return written;
  }
  return hi->write(hi, fd, piece, count);
}

void sys_write(host_interface *hi, request_t *req) {
  if (req->arg3 < 0) return refuse(hi, req, EINVAL);
  const int fd = descriptor(req);
  char piece[HOST_SYSCALL_PIECE];
  std::uint32_t address = req->arg2;
  std::int32_t left = req->arg3, total = 0;
  while (left > 0) {
    const int count = std::min(left, HOST_SYSCALL_PIECE);
    if (!read_memory(hi, req, address, piece, count)) return refuse(hi, req, EFAULT);
    const int written = write_piece(hi, fd, piece, count);
    if (written < 0) return host_failed(hi, req, written);
    if (written == 0) break;  // no progress: what was written so far is the answer
    const int taken = std::min(written, count);
    total += taken;
    left -= taken;
    address += static_cast<std::uint32_t>(taken);
  }
  succeed(req, total);
}

void sys_lseek(host_interface *hi, request_t *req) {
  finish(hi, req, hi->lseek(hi, descriptor(req), static_cast<std::int32_t>(req->arg2), req->arg3));
}

void sys_unlink(host_interface *hi, request_t *req) {
  if (host_path path = path_argument(hi, req, req->arg1)) finish(hi, req, hi->unlink(hi, path.get()));
}

void sys_getpid(host_interface *hi, request_t *req) { succeed(req, hi->getpid(hi)); }

// A signal to the simulator's own process is the caller's to deliver. Any other goes to the kill slot, whose
// own recorded error is reported.
void sys_kill(host_interface *hi, request_t *req) {
  const int pid = static_cast<int>(req->arg1);
  if (pid == hi->getpid(hi)) return refuse(hi, req, ENOSYS);
  finish(hi, req, hi->kill(hi, pid, host_signal_target_to_host(hi, static_cast<int>(req->arg2))));
}

void sys_fstat(host_interface *hi, request_t *req) {
  struct stat host {};
  write_stat(hi, req, hi->fstat(hi, descriptor(req), &host), host);
}

void sys_stat(host_interface *hi, request_t *req) {
  struct stat host {};
  if (host_path path = path_argument(hi, req, req->arg1)) write_stat(hi, req, hi->stat(hi, path.get(), &host), host);
}

void sys_lstat(host_interface *hi, request_t *req) {
  struct stat host {};
  if (host_path path = path_argument(hi, req, req->arg1)) write_stat(hi, req, hi->lstat(hi, path.get(), &host), host);
}

void sys_time(host_interface *hi, request_t *req) { succeed(req, hi->time(hi)); }

void sys_rename(host_interface *hi, request_t *req) {
  host_path old_path = path_argument(hi, req, req->arg1, EFAULT);
  if (!old_path) return;
  if (host_path new_path = path_argument(hi, req, req->arg2, EFAULT))
    finish(hi, req, hi->rename(hi, old_path.get(), new_path.get()));
}

void sys_truncate(host_interface *hi, request_t *req) {
  if (host_path path = path_argument(hi, req, req->arg1, EFAULT))
    finish(hi, req, hi->truncate(hi, path.get(), static_cast<std::int32_t>(req->arg2)));
}

void sys_ftruncate(host_interface *hi, request_t *req) {
  finish(hi, req, hi->ftruncate(hi, descriptor(req), static_cast<std::int32_t>(req->arg2)));
}

// The two descriptors as target ints at the first argument; a pipe whose ends cannot be handed over is closed.
void sys_pipe(host_interface *hi, request_t *req) {
  int fds[2];
  if (const int result = hi->pipe(hi, fds); result < 0) return host_failed(hi, req, result);
  const int size = hi->target_sizeof_int;
  std::vector<unsigned char> ends(static_cast<std::size_t>(2 * size));
  host_store_target_word(hi, ends.data(), size, fds[0]);
  host_store_target_word(hi, ends.data() + size, size, fds[1]);
  if (!write_memory(hi, req, req->arg1, ends.data(), 2 * size)) {
    hi->close(hi, fds[0]);
    hi->close(hi, fds[1]);
    return refuse(hi, req, EFAULT);
  }
  succeed(req, 0);
}

struct syscall_row {
  int number;  // host_syscall_number
  void (*carry_out)(host_interface *, request_t *);
};

// Every other number, argc, argn, argnlen, argv, argvlen, chdir, chmod and utime included, is not carried out.
constexpr syscall_row SYSCALLS[] = {
    {HOST_SYS_EXIT, sys_exit},       {HOST_SYS_OPEN, sys_open},         {HOST_SYS_CLOSE, sys_close},
    {HOST_SYS_READ, sys_read},       {HOST_SYS_WRITE, sys_write},       {HOST_SYS_LSEEK, sys_lseek},
    {HOST_SYS_UNLINK, sys_unlink},   {HOST_SYS_GETPID, sys_getpid},     {HOST_SYS_KILL, sys_kill},
    {HOST_SYS_FSTAT, sys_fstat},     {HOST_SYS_STAT, sys_stat},         {HOST_SYS_TIME, sys_time},
    {HOST_SYS_LSTAT, sys_lstat},     {HOST_SYS_RENAME, sys_rename},     {HOST_SYS_TRUNCATE, sys_truncate},
    {HOST_SYS_FTRUNCATE, sys_ftruncate}, {HOST_SYS_PIPE, sys_pipe},
};

const syscall_row *find_call(int number) {
  for (const syscall_row &row : SYSCALLS)
    if (row.number == number) return &row;
  return nullptr;
}

}  // namespace

int host_syscall_dispatch(host_interface *hi, host_syscall_request *request) {
  if (request->magic != HOST_SYSCALL_MAGIC) std::abort();
  if (const syscall_row *row = find_call(host_syscall_target_to_host(hi, request->call)))
    row->carry_out(hi, request);
  else
    refuse(hi, request, ENOSYS);
  return 0;
}

int host_syscall_read_string(host_interface *hi, host_syscall_request *request, char *buffer, int limit,
                             std::uint32_t address) {
  for (int i = 0; i < limit; ++i) {
    if (!read_memory(hi, request, address + static_cast<std::uint32_t>(i), buffer + i, 1)) return EFAULT;
    if (buffer[i] == '\0') return 0;
  }
  return ENAMETOOLONG;
}

int host_syscall_read_path(host_interface *hi, host_syscall_request *request, std::uint32_t address, char **path) {
  const std::size_t root = std::strlen(sim_sysroot);
  // A sysroot that fills the whole buffer leaves no room for any path.
  if (root >= static_cast<std::size_t>(HOST_SYSCALL_PATH_MAX)) return ENAMETOOLONG;
  host_path buffer(static_cast<char *>(malloc_or_die(HOST_SYSCALL_PATH_MAX)));
  const int limit = HOST_SYSCALL_PATH_MAX - static_cast<int>(root);
  if (const int error = host_syscall_read_string(hi, request, buffer.get(), limit, address); error != 0) return error;
  // An absolute target path is a path below the sysroot.
  if (root != 0 && buffer.get()[0] == '/') {
    std::memmove(buffer.get() + root, buffer.get(), std::strlen(buffer.get()) + 1);
    std::memcpy(buffer.get(), sim_sysroot, root);
  }
  *path = buffer.release();
  return 0;
}
