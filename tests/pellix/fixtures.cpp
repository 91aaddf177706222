// Test fixtures over the real file system: scratch directories, working-directory changes, call outcomes.
#include "fixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

scratch_directory::scratch_directory() {
  const char* temporary = std::getenv("TMPDIR");
  std::string pattern = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
                        "/pellix-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // The name by which the working directory is reported, so that names can be compared with getcwd's.
  path_ = std::filesystem::canonical(pattern).string();
}

namespace {

// Removes everything inside the open directory, through descriptors so that deep trees cost no more than
// shallow ones. Read-only directories made by a test are made writable first.
void remove_contents(int directory) {
  ::fchmod(directory, 0755);
  DIR* stream = ::fdopendir(directory);
  if (stream == nullptr) {
    ::close(directory);
    return;
  }
  while (const dirent* entry = ::readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (::unlinkat(::dirfd(stream), name.c_str(), 0) == 0) continue;
    const int inner = ::openat(::dirfd(stream), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (inner < 0) continue;
    remove_contents(inner);
    ::unlinkat(::dirfd(stream), name.c_str(), AT_REMOVEDIR);
  }
  ::closedir(stream);
}

}  // namespace

scratch_directory::~scratch_directory() {
  const int directory = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
  if (directory >= 0) remove_contents(directory);
  ::rmdir(path_.c_str());
}

std::string scratch_directory::file(const std::string& name, const std::string& contents) const {
  const std::string full = *this / name;
  std::ofstream(full, std::ios::binary) << contents;
  return full;
}

std::string scratch_directory::directory(const std::string& name) const {
  const std::string full = *this / name;
  std::filesystem::create_directories(full);
  return full;
}

working_directory::working_directory(const std::string& path) : previous_(native_getcwd()) {
  if (::chdir(path.c_str()) != 0) throw std::runtime_error("chdir failed: " + path);
}

working_directory::~working_directory() {
  if (::chdir(previous_.c_str()) != 0) std::abort();
}

std::string native_getcwd() {
  char buffer[8192];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}
