// A scripted stand-in for the host services: every call is counted and reaches the entry in `script`, which is
// the Linux services' own until a test replaces it. The fake is in force while it lives.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "pellix/import/services.h"

// One row of a table that maps a Windows error to the errno value a call reports for it.
struct windows_error_case {
  const char* name;
  pellix_dword error;
  int number;
};

class fake_services {
 public:
  fake_services();
  ~fake_services();
  fake_services(const fake_services&) = delete;
  fake_services& operator=(const fake_services&) = delete;

  // The fake in force, for the scripted entries (which cannot capture) to reach their data.
  static fake_services& active();

  // The entries that the counted calls reach.
  pellix_host_services script = pellix_linux_services;
  // The table in force; a test may clear an entry to stand for a call that the system lacks.
  pellix_host_services installed;

  // Data for scripted entries: a Windows error, a number, a text.
  pellix_dword windows_error = 0;
  long value = 0;
  std::string text;

  // Scripts last_error to answer error.
  void answer_windows_error(pellix_dword error);

  // Calls made to an entry since the fake was installed.
  template <typename Entry>
  int calls(Entry pellix_host_services::*entry) const {
    return counts_[slot(entry)];
  }
  template <typename Entry>
  void count(Entry pellix_host_services::*entry) {
    ++counts_[slot(entry)];
  }

 private:
  template <typename Entry>
  static std::size_t slot(Entry pellix_host_services::*entry) {
    static const pellix_host_services probe{};
    const auto offset = reinterpret_cast<const char*>(&(probe.*entry)) - reinterpret_cast<const char*>(&probe);
    return static_cast<std::size_t>(offset) / sizeof(void*);
  }

  std::array<int, sizeof(pellix_host_services) / sizeof(void*) + 1> counts_{};
  const pellix_host_services* previous_;
};
