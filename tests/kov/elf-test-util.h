// Helpers shared by the ELF test files: a fixture folder per process, tool lookup and capture of reported messages.
#pragma once

#include "kov/kov.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace elftest {

// CTest runs every test as its own process, in parallel: each process makes its fixtures in a folder of its own
// (prefix names the test file) so that two tests never rewrite one another's files.
inline std::string make_work_dir(const std::string& prefix) {
  std::string d = std::string(ELF_TEST_WORK_DIR) + "/" + prefix + std::to_string(getpid());
  std::string cmd = "mkdir -p '" + d + "'";
  if (std::system(cmd.c_str()) != 0) return std::string("/tmp");
  return d;
}

inline bool have_tool(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Messages reported through the library's error handler while a test runs.
inline std::vector<std::string> messages;
inline void collect(const char* format, va_list args) {
  char buffer[1024];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  messages.emplace_back(buffer);
}

inline bool reported(const std::string& needle) {
  for (const std::string& m : messages)
    if (m.find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace elftest
