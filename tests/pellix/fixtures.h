// Test fixtures over the real file system: a scratch directory of its own per test, a working-directory change
// that is undone at scope exit, and the outcome of a call for comparing the layer with the C library.
#pragma once

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

// A fresh directory under the system's temporary directory, removed with everything in it at scope exit.
class scratch_directory {
 public:
  scratch_directory();
  ~scratch_directory();
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;

  const std::string& path() const { return path_; }
  // The absolute name of an entry.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Makes a file (with contents) or a directory below the scratch directory; name may hold '/'.
  std::string file(const std::string& name, const std::string& contents = "") const;
  std::string directory(const std::string& name) const;

 private:
  std::string path_;
};

// Changes the working directory, and back to the one before at scope exit.
class working_directory {
 public:
  explicit working_directory(const std::string& path);
  ~working_directory();
  working_directory(const working_directory&) = delete;
  working_directory& operator=(const working_directory&) = delete;

 private:
  std::string previous_;
};

// The process's working directory, as the C library reports it.
std::string native_getcwd();

// What a call answered, and its errno when it answered -1.
struct outcome {
  long result;
  int error;
  bool operator==(const outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const outcome& o) {
  out << o.result;
  if (o.result == -1) out << " (" << std::strerror(o.error) << ")";
  return out;
}

template <typename Call>
outcome outcome_of(Call call) {
  errno = 0;
  const long result = static_cast<long>(call());
  return {result, result == -1 ? errno : 0};
}

// Names parameterised cases by the name field of their row.
struct case_name {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};
