// Error texts: the layer's own for the numbers the Windows runtime cannot name, the runtime's for the rest.
#include "pellix/import/strerror.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pellix/import/services.h"

namespace zul {

namespace {

struct error_text {
  int number;
  const char* text;
};

// Overlapped I/O (995-997), an emulated POSIX number (2004), Windows sockets (10044-10112) and name
// resolution (11001-11004).
constexpr error_text OVERRIDES[] = {
    {995, "Overlapped operation aborted"},
    {996, "Overlapped I/O event object not in signaled state"},
    {997, "Overlapped operations will complete later"},
    {2004, "Multihop attempted"},
    {10044, "Socket type not supported"},
    {10046, "Protocol family not supported"},
    {10058, "Cannot send after transport endpoint shutdown"},
    {10059, "Too many references: cannot splice"},
    {10064, "Host is down"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disk quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Object is remote"},
    {10091, "Network subsystem is unavailable"},
    {10092, "Winsock.dll version out of range"},
    {10093, "Successful WSAStartup not yet performed"},
    {10101, "Graceful shutdown in progress"},
    {10102, "No more results"},
    {10103, "Call was canceled"},
    {10104, "Procedure call table is invalid"},
    {10105, "Service provider is invalid"},
    {10106, "Service provider failed to initialize"},
    {10107, "System call failure"},
    {10108, "Service not found"},
    {10109, "Class type not found"},
    {10110, "No more results"},
    {10111, "Call was canceled"},
    {10112, "Database query was refused"},
    {11001, "Host not found"},
    {11002, "Nonauthoritative host not found"},
    {11003, "Nonrecoverable error"},
    {11004, "Valid name, no data record of requested type"},
};

// Holds the texts that come from the runtime or are formatted here, until the next call.
char text_buffer[256];

}  // namespace

const char* strerror_override(int number) {
  for (const error_text& row : OVERRIDES)
    if (row.number == number) return row.text;
  return nullptr;
}

const char* strerror(int number) {
  if (const char* text = strerror_override(number)) return text;
  const char* text = pellix_services().error_text(number);
  if (text == nullptr || *text == '\0') {
    std::snprintf(text_buffer, sizeof text_buffer, "Unknown error %d", number);
    errno = EINVAL;
    return text_buffer;
  }
  // A text too long for the buffer is cut short rather than taking the program down with it.
  std::snprintf(text_buffer, sizeof text_buffer, "%s", text);
  return text_buffer;
}

}  // namespace zul
