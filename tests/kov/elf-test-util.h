// Helpers shared by the ELF test files: a fixture folder per process, tool lookup and capture of reported messages.
#pragma once

#include "kov/kov.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// Sends the library's messages to `messages` while it lives (a test fixture's member), and gives the handler that was
// there back at the end.
class collecting_messages {
 public:
  collecting_messages() : previous_(kov_replace_error_handler(collect)) { messages.clear(); }
  ~collecting_messages() { kov_replace_error_handler(previous_); }
  collecting_messages(const collecting_messages&) = delete;
  collecting_messages& operator=(const collecting_messages&) = delete;

 private:
  kov_error_handler_fn previous_;
};

inline bool reported(const std::string& needle) {
  for (const std::string& m : messages)
    if (m.find(needle) != std::string::npos) return true;
  return false;
}

// Runs yaml2obj on a description in the directory; answers the path of the made file, or "" when the tool is
// missing or failed.
inline std::string yaml_object(const std::string& dir, const std::string& name, const std::string& yaml) {
  std::string base = dir + "/" + name;
  std::ofstream(base + ".yaml") << yaml;
  std::string cmd = "yaml2obj '" + base + ".yaml' -o '" + base + ".elf' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return "";
  return base + ".elf";
}

inline std::string yaml_header(const std::string& cls, const std::string& data, const std::string& type,
                               const std::string& machine, const std::string& extra = "") {
  return "--- !ELF\nFileHeader:\n  Class: " + cls + "\n  Data: " + data + "\n  Type: " + type +
         "\n  Machine: " + machine + "\n" + extra;
}

// A file opened for reading and recognised (or not) as the given kind; closed at the end of the scope.
struct opened_file {
  kov_file* file = nullptr;
  bool recognized = false;
  explicit opened_file(const std::string& path, const char* target = nullptr,
                       kov_file_format kind = KOV_FORMAT_OBJECT) {
    messages.clear();
    file = kov_open_for_reading(path.c_str(), target);
    recognized = file != nullptr && kov_recognize_format(file, kind);
  }
  ~opened_file() {
    if (file != nullptr) kov_close_file(file);
  }
  opened_file(const opened_file&) = delete;
  opened_file& operator=(const opened_file&) = delete;
  kov_section* section(const char* name) const { return kov_find_section_by_name(file, name); }
};

}  // namespace elftest
