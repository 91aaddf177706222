// Helpers of the simple-format tests: images read through the library, clang-built programs, captured messages.
#pragma once

#include "kov/kov.h"
#include "kov-test-util.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace formattest {

// n bytes counting up from first.
inline std::vector<uint8_t> counting_bytes(size_t n, uint8_t first = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

// The bytes a file places in memory: runs of contiguous bytes by address, and the start address.
struct image {
  std::map<uint64_t, std::vector<uint8_t>> runs;
  uint64_t start = 0;
  bool read = false;
  bool operator==(const image& o) const { return runs == o.runs && start == o.start; }
};

// Adds bytes at an address, joining them to the run they continue.
inline void add_bytes(image& im, uint64_t address, const uint8_t* bytes, size_t count) {
  if (count == 0) return;
  auto after = im.runs.upper_bound(address);
  if (after != im.runs.begin()) {
    auto before = std::prev(after);
    if (before->first + before->second.size() == address) {
      before->second.insert(before->second.end(), bytes, bytes + count);
      if (after != im.runs.end() && after->first == address + count) {
        before->second.insert(before->second.end(), after->second.begin(), after->second.end());
        im.runs.erase(after);
      }
      return;
    }
  }
  std::vector<uint8_t> run(bytes, bytes + count);
  if (after != im.runs.end() && after->first == address + count) {
    run.insert(run.end(), after->second.begin(), after->second.end());
    im.runs.erase(after);
  }
  im.runs[address] = std::move(run);
}

// The loadable sections' bytes at their load addresses, as the library reads the file.
inline image read_image(const std::string& path, const char* target = nullptr) {
  image im;
  kov_file* f = kov_open_for_reading(path.c_str(), target);
  if (f == nullptr) return im;
  if (kov_recognize_format(f, KOV_FORMAT_OBJECT)) {
    im.read = true;
    im.start = f->start_address;
    std::vector<uint8_t> buffer;
    for (kov_section* s = f->first_section; s != nullptr; s = s->next) {
      if ((s->flags & (KOV_SEC_ALLOC | KOV_SEC_HAS_CONTENTS)) != (KOV_SEC_ALLOC | KOV_SEC_HAS_CONTENTS)) continue;
      buffer.resize(s->size);
      if (!kov_read_section_contents(f, s, buffer.data(), 0, s->size)) {
        im.read = false;
        break;
      }
      add_bytes(im, s->lma, buffer.data(), buffer.size());
    }
  }
  kov_close_file(f);
  return im;
}

// The raw bytes of an image laid out from its lowest address, gaps zero-filled (what a binary file holds).
inline std::vector<uint8_t> flatten(const image& im) {
  std::vector<uint8_t> out;
  if (im.runs.empty()) return out;
  uint64_t low = im.runs.begin()->first;
  for (const auto& [address, bytes] : im.runs) {
    if (out.size() < address - low + bytes.size()) out.resize(address - low + bytes.size());
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(address - low));
  }
  return out;
}

// A small freestanding program with code, read-only data, data and zero-initialised data.
inline constexpr const char* PROGRAM_SOURCE = R"(
static const char message[] = "kov copy test";
const unsigned table[8] = {1, 2, 3, 5, 8, 13, 21, 34};
int counter = 7;
int zeros[16];
int use(int i) { return message[i & 7] + table[i & 7] + counter + zeros[i & 15]; }
void _start(void) { counter = use(counter); for (;;) {} }
)";

// The processors the program is built for, and their test names.
struct program_case {
  const char* name;
  const char* clang_target;
};

inline constexpr program_case program_cases[] = {
    {"AArch64", "aarch64-none-elf"},
    {"ARM", "armv7a-none-eabi"},
    {"X86_64", "x86_64-linux"},
};

inline std::string program_case_name(const testing::TestParamInfo<program_case>& info) { return info.param.name; }

// Builds the program for a clang target into dir; answers its path, or an empty text without the tools.
inline std::string build_program(const kovtest::scratch_dir& dir, const std::string& clang_target) {
  if (!kovtest::tool_exists("clang") || !kovtest::tool_exists("ld.lld")) return "";
  std::string source = dir.file("program.c");
  kovtest::write_file(source, std::string(PROGRAM_SOURCE));
  std::string out = dir.file(clang_target + ".elf");
  std::string command = "clang --target=" + clang_target +
                        " -O1 -nostdlib -ffreestanding -fno-pic -static -fuse-ld=lld -Wl,--build-id=none '" + source +
                        "' -o '" + out + "'";
  return kovtest::run(command) ? out : "";
}

// Messages the library reports, captured while an object of this type lives: the format and the text made from
// it by the C library (a file or section argument prints as its address).
class captured_messages {
 public:
  captured_messages() { previous_ = kov_replace_error_handler(collect); }
  ~captured_messages() {
    kov_replace_error_handler(previous_);
    formats().clear();
    texts().clear();
  }
  captured_messages(const captured_messages&) = delete;
  captured_messages& operator=(const captured_messages&) = delete;
  static std::vector<std::string>& formats() {
    static std::vector<std::string> f;
    return f;
  }
  static std::vector<std::string>& texts() {
    static std::vector<std::string> t;
    return t;
  }
  // True when a message of that format was reported and its text holds the fragment.
  bool saw(const std::string& format, const std::string& fragment = "") const {
    for (size_t i = 0; i < formats().size(); ++i)
      if (formats()[i] == format && texts()[i].find(fragment) != std::string::npos) return true;
    return false;
  }
  size_t count() const { return formats().size(); }

 private:
  static void collect(const char* format, va_list args) {
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    formats().emplace_back(format);
    texts().emplace_back(buffer);
  }
  kov_error_handler_fn previous_;
};

// Bytes read through a callback stream that a test may change behind the library's back.
struct changing_bytes {
  std::string bytes;
};

inline kov_file* open_changing(const char* name, const char* target, changing_bytes* stream) {
  auto open = [](kov_file*, void* argument) { return argument; };
  auto read = [](kov_file*, void* handle, void* buffer, int64_t count, int64_t position) -> int64_t {
    const std::string& b = static_cast<changing_bytes*>(handle)->bytes;
    if (position < 0 || static_cast<uint64_t>(position) >= b.size()) return 0;
    uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), b.size() - static_cast<uint64_t>(position));
    std::memcpy(buffer, b.data() + position, n);
    return static_cast<int64_t>(n);
  };
  return kov_open_with_callbacks(name, target, open, stream, read, nullptr, nullptr);
}

// The section of a file by name, or null.
inline kov_section* section_named(kov_file* f, const char* name) { return kov_find_section_by_name(f, name); }

inline std::string read_text(const std::string& path) {
  std::vector<uint8_t> bytes = kovtest::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace formattest
