// POSIX descriptor semantics over the Windows C runtime's descriptors and Windows handles.
#include "pellix/import/descriptors.h"

#include <bitset>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "pellix/import/errno-guard.h"
#include "pellix/import/fchdir.h"
#include "pellix/import/fd-hook.h"
#include "pellix/import/windows-errors.h"

namespace zul {

namespace {

// Whether the runtime accepts the no-inherit open flag: 0 not known yet, 1 it does, -1 it does not.
int close_on_exec_support = 0;

// Descriptors taken while looking for one at or above a bound; the runtime hands out no more than these.
constexpr int DESCRIPTOR_NUMBERS = 65536;

constexpr windows_error_mapping DUPLICATION_ERRORS[] = {
    {PELLIX_ERROR_TOO_MANY_OPEN_FILES, EMFILE},    {PELLIX_ERROR_INVALID_HANDLE, EBADF},
    {PELLIX_ERROR_INVALID_TARGET_HANDLE, EBADF},   {PELLIX_ERROR_DIRECT_ACCESS_HANDLE, EBADF},
    {PELLIX_ERROR_INVALID_PARAMETER, EINVAL},      {PELLIX_ERROR_INVALID_FUNCTION, EINVAL},
    {PELLIX_ERROR_INVALID_ACCESS, EINVAL},
};

int fail(int number) {
  errno = number;
  return -1;
}

int close_without_abort(int descriptor) {
  invalid_parameter_handler_ensure();
  return pellix_services().close_descriptor(descriptor);
}

bool is_directory(const char* path) {
  pellix_stat status;
  return pellix_services().path_status(path, &status) == 0 && (status.mode & PELLIX_S_IFMT) == PELLIX_S_IFDIR;
}

// The runtime's open, asking for close-on-exec only while the runtime is not known to refuse the flag.
int runtime_open(const char* path, int flags, int mode) {
  const pellix_host_services& host = pellix_services();
  const bool close_on_exec = (flags & PELLIX_O_NOINHERIT) != 0;
  if (close_on_exec_support < 0) flags &= ~PELLIX_O_NOINHERIT;
  int descriptor = host.open_descriptor(path, flags, mode);
  if (close_on_exec && close_on_exec_support == 0) {
    if (descriptor >= 0) {
      close_on_exec_support = 1;
    } else if (errno == EINVAL) {
      descriptor = host.open_descriptor(path, flags & ~PELLIX_O_NOINHERIT, mode);
      close_on_exec_support = -1;
    }
  }
  if (close_on_exec && close_on_exec_support < 0 && descriptor >= 0) set_close_on_exec(descriptor, true);
  return descriptor;
}

// The runtime cannot open a directory; a descriptor on the null device stands for it, with its name recorded.
int open_directory_record(const char* path, int flags, int mode) {
  const int descriptor = zul::open("/dev/null", flags, mode);
  if (descriptor < 0) return -1;
  return directory_table_register(descriptor, path);
}

int open_descriptor(const char* path, int flags, int mode) {
  // POSIX programs name the null device "/dev/null"; Windows calls it "NUL".
  const int descriptor = runtime_open(std::strcmp(path, "/dev/null") == 0 ? "NUL" : path, flags, mode);
  if (descriptor >= 0 || errno != EACCES || (flags & PELLIX_O_ACCMODE) != PELLIX_O_RDONLY) return descriptor;
  {
    const errno_guard keep;
    if (!is_directory(path)) return -1;
  }
  return open_directory_record(path, flags, mode);
}

// The open flags that a copy of descriptor needs for the runtime to treat it alike: its translation mode,
// read by setting binary mode and putting the old one back. -1 when the descriptor is not open.
int copy_flags(int descriptor) {
  const pellix_host_services& host = pellix_services();
  const int mode = host.set_descriptor_mode(descriptor, PELLIX_O_BINARY);
  if (mode < 0) return -1;
  host.set_descriptor_mode(descriptor, mode);
  return mode;
}

// A new descriptor for a copy of handle; -1 with errno when the system or the runtime refuses.
int new_descriptor(pellix_handle handle, int flags, bool inheritable) {
  const pellix_host_services& host = pellix_services();
  pellix_handle copy;
  if (!host.duplicate_handle(handle, inheritable, &copy))
    return fail(errno_of_windows_error(DUPLICATION_ERRORS, host.last_error(), EACCES));
  const int number = host.descriptor_from_handle(copy, flags);
  if (number < 0) {
    const errno_guard keep;
    host.close_handle(copy);
  }
  return number;
}

using descriptor_set = std::bitset<DESCRIPTOR_NUMBERS>;

// The first new descriptor at or above bound: the runtime gives the lowest free numbers first, so the ones
// below the bound are taken (and noted in below) until the bound is reached.
int new_descriptor_at_least(pellix_handle handle, int flags, bool inheritable, int bound, descriptor_set& below) {
  for (;;) {
    const int number = new_descriptor(handle, flags, inheritable);
    if (number < 0 || number >= bound) return number;
    if (number >= DESCRIPTOR_NUMBERS) std::abort();
    below.set(static_cast<std::size_t>(number));
  }
}

void hand_back(const descriptor_set& taken, int bound) {
  const errno_guard keep;
  for (int number = 0; number < bound; ++number)
    if (taken.test(static_cast<std::size_t>(number))) close_without_abort(number);
}

int duplicate_descriptor_at_least(int descriptor, int bound, bool close_on_exec) {
  if (bound < 0 || bound >= zul::getdtablesize()) return fail(EINVAL);
  const pellix_handle handle = descriptor_to_handle(descriptor);
  const int mode = handle == PELLIX_INVALID_HANDLE_VALUE ? -1 : copy_flags(descriptor);
  if (mode < 0) return fail(EBADF);
  const int flags = mode | (close_on_exec ? PELLIX_O_NOINHERIT : 0);
  descriptor_set taken;
  const int copy = new_descriptor_at_least(handle, flags, !close_on_exec, bound, taken);
  hand_back(taken, bound);
  return copy < 0 ? -1 : directory_table_register_dup(descriptor, copy);
}

int descriptor_flags(int descriptor) {
  const pellix_handle handle = descriptor_to_handle(descriptor);
  pellix_dword flags = 0;
  if (handle == PELLIX_INVALID_HANDLE_VALUE || !pellix_services().handle_information(handle, &flags))
    return fail(EBADF);
  return (flags & PELLIX_HANDLE_FLAG_INHERIT) != 0 ? 0 : PELLIX_FD_CLOEXEC;
}

// The largest stream limit from 65536 down, by halves, that the runtime accepts, with the limit in force
// put back; the limit in force when the runtime accepts none.
int probe_descriptor_table_size() {
  const pellix_host_services& host = pellix_services();
  invalid_parameter_handler_ensure();
  const int in_force = host.stream_limit();
  int accepted = in_force;
  for (int limit = DESCRIPTOR_NUMBERS; limit > 0; limit /= 2) {
    if (host.set_stream_limit(limit) != -1) {
      accepted = limit;
      break;
    }
  }
  host.set_stream_limit(in_force);
  return accepted;
}

}  // namespace

void invalid_parameter_ignore(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, std::uintptr_t) {}

void invalid_parameter_handler_ensure() {
  static bool installed = false;
  if (installed) return;
  pellix_services().set_invalid_parameter_handler(invalid_parameter_ignore);
  installed = true;
}

int open(const char* path, int flags, ...) {
  int mode = 0;
  if ((flags & PELLIX_O_CREAT) != 0) {
    std::va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, int);
    va_end(arguments);
  }
  return open_descriptor(path, flags, mode);
}

int close(int descriptor) {
  const int result = descriptor_hooks_close_all(close_without_abort, descriptor);
  if (result < 0) return result;
  directory_table_forget(descriptor);
  return result;
}

int dup2(int descriptor, int wanted) {
  if (descriptor == wanted)
    return descriptor_to_handle(descriptor) == PELLIX_INVALID_HANDLE_VALUE ? fail(EBADF) : descriptor;
  if (wanted < 0) return fail(EBADF);
  invalid_parameter_handler_ensure();
  if (pellix_services().duplicate_descriptor_onto(descriptor, wanted) != 0) {
    // The runtime says EMFILE for a number beyond its table; POSIX calls that a bad descriptor.
    if (errno == EMFILE) errno = EBADF;
    return -1;
  }
  return directory_table_register_dup(descriptor, wanted);
}

int fcntl(int descriptor, int command, ...) {
  if (command == PELLIX_F_GETFD) return descriptor_flags(descriptor);
  if (command != PELLIX_F_DUPFD && command != PELLIX_F_DUPFD_CLOEXEC) return fail(EINVAL);
  std::va_list arguments;
  va_start(arguments, command);
  const int bound = va_arg(arguments, int);
  va_end(arguments);
  return duplicate_descriptor_at_least(descriptor, bound, command == PELLIX_F_DUPFD_CLOEXEC);
}

int getdtablesize() {
  static const int size = probe_descriptor_table_size();
  return size;
}

int set_close_on_exec(int descriptor, bool) {
  return descriptor_to_handle(descriptor) == PELLIX_INVALID_HANDLE_VALUE ? fail(EBADF) : 0;
}

int dup_close_on_exec(int descriptor) { return zul::fcntl(descriptor, PELLIX_F_DUPFD_CLOEXEC, 0); }

pellix_handle descriptor_to_handle(int descriptor) {
  invalid_parameter_handler_ensure();
  return pellix_services().descriptor_handle(descriptor);
}

}  // namespace zul
