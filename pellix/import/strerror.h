// strerror for the Windows host: texts for the socket, overlapped-I/O and emulated error numbers too.
#pragma once

namespace zul {

// The text of an error number, valid until the next call; "Unknown error N" (errno EINVAL) without one.
const char* strerror(int number);
// The layer's own text for a number that the runtime has none for, or null.
const char* strerror_override(int number);

}  // namespace zul
