// Helpers of the kov tests: scratch directories, running the LLVM tools, file bytes, and probing test vectors.
#pragma once

#include "kov/kov.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <algorithm>
#include <vector>

namespace kovtest {

// A fresh directory under the system's temporary directory, removed with its contents at the end.
class scratch_dir {
 public:
  scratch_dir() {
    char pattern[] = "/tmp/kovtest-XXXXXX";
    char* made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "/tmp";
  }
  ~scratch_dir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline bool tool_exists(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; true when it exited with 0.
inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The command that rewrites a file's debug sections in the older ".zdebug" compressed form (tests/kov/zdebug.py).
inline std::string zdebug_command(const std::string& in, const std::string& out) {
  return std::string("python3 '") + KOV_TEST_SOURCE_DIR + "/zdebug.py' '" + in + "' '" + out + "'";
}

// Runs a shell command and answers its standard output.
inline std::string run_output(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// The symbols of a file as llvm-readelf -s lists them, by name: "VALUE SIZE TYPE BIND VISIBILITY NDX"
// (the unnamed entry 0 left out).
inline std::map<std::string, std::string> symbol_rows(const std::string& path) {
  std::map<std::string, std::string> rows;
  std::istringstream in(kovtest::run_output("llvm-readelf -s --wide '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string number, value, size, type, bind, visibility, index, symbol;
    if (!(words >> number >> value >> size >> type >> bind >> visibility >> index >> symbol) || number.back() != ':' ||
        number == "Num:")
      continue;
    rows[symbol] = value + " " + size + " " + type + " " + bind + " " + visibility + " " + index;
  }
  return rows;
}

// What a shell command (a program run, with its output redirected as the command says) printed and its exit
// status; -1 when the command did not report one.
struct run_result {
  std::string output;
  int status = -1;
};

inline run_result run_program(const std::string& command) {
  run_result r;
  std::string out = run_output(command + "; echo \"[status $?]\"");
  size_t at = out.rfind("[status ");
  if (at == std::string::npos) return r;
  r.status = std::atoi(out.c_str() + at + 8);
  r.output = out.substr(0, at);
  return r;
}

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Installs a target list for the life of the object and restores the built one afterwards.
class installed_targets {
 public:
  explicit installed_targets(std::vector<const kov_target_vector*> list) : list_(std::move(list)) {
    kov_install_target_list(list_);
  }
  ~installed_targets() { kov_install_target_list({}); }

 private:
  std::vector<const kov_target_vector*> list_;
};

// A symbol of a file, as a reader would have made it.
inline kov_symbol* make_symbol(kov_file* file, const char* name, kov_symbol_flags flags, kov_section* section,
                               uint64_t value = 0) {
  kov_symbol* p = kov_generic_new_symbol(file);
  p->name = name;
  p->flags = flags;
  p->section = section;
  p->value = value;
  return p;
}

// Gives a file its symbol list (null-terminated, on the file's pool) as reading its symbols for a link leaves it.
inline void set_symbol_list(kov_file* file, const std::vector<kov_symbol*>& list) {
  auto** array = static_cast<kov_symbol**>(kov_pool_zalloc(file, (list.size() + 1) * sizeof(kov_symbol*)));
  std::copy(list.begin(), list.end(), array);
  file->output_symbols = array;
  file->symbol_count = static_cast<uint32_t>(list.size());
}

}  // namespace kovtest
