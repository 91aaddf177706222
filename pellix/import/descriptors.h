// POSIX descriptor semantics over the Windows C runtime: open, close, dup2, fcntl, getdtablesize, close-on-exec.
#pragma once

#include "pellix/import/services.h"

// fcntl commands and the descriptor flag that the layer understands.
inline constexpr int PELLIX_F_DUPFD = 1;
inline constexpr int PELLIX_F_GETFD = 2;
inline constexpr int PELLIX_F_DUPFD_CLOEXEC = 0x40000000;
inline constexpr int PELLIX_FD_CLOEXEC = 1;

namespace zul {

// The runtime's open with PELLIX_O_* flags (and a PELLIX_S_* mode after PELLIX_O_CREAT), which also opens
// "/dev/null" and, read-only, directories (as a null-device descriptor that fchdir and fstat know).
int open(const char* path, int flags, ...);
// Closes through the descriptor hooks; a successful close forgets the descriptor's directory.
int close(int descriptor);
// wanted as a copy of descriptor, directory included; EBADF for a bad or negative number.
int dup2(int descriptor, int wanted);
// PELLIX_F_DUPFD and PELLIX_F_DUPFD_CLOEXEC with an int bound, or PELLIX_F_GETFD; EINVAL for others.
int fcntl(int descriptor, int command, ...);
// The number of descriptors that the runtime supports, found once.
int getdtablesize();
// 0 for an open descriptor, -1 with EBADF otherwise: inheritance is settled when a descriptor is made here.
int set_close_on_exec(int descriptor, bool close_on_exec);
int dup_close_on_exec(int descriptor);
// The descriptor's Windows handle, or PELLIX_INVALID_HANDLE_VALUE with EBADF.
pellix_handle descriptor_to_handle(int descriptor);

// Makes the runtime answer bad descriptors with error results instead of ending the process; once per process.
void invalid_parameter_handler_ensure();
void invalid_parameter_ignore(const wchar_t* expression, const wchar_t* function, const wchar_t* file,
                              unsigned line, std::uintptr_t reserved);

}  // namespace zul
