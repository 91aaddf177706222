// Keeps the error number of a failure across the clean-up that follows it.
#pragma once

#include <cerrno>

namespace zul {

// Restores errno, as it was when the guard was made, when the guard goes out of scope.
struct errno_guard {
  int saved = errno;
  errno_guard() = default;
  errno_guard(const errno_guard&) = delete;
  errno_guard& operator=(const errno_guard&) = delete;
  ~errno_guard() { errno = saved; }
};

}  // namespace zul
