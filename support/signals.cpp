// Signal names and descriptions from one constant table, indexed by number on first use.
#include "support/signals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const signal_table_row signal_table[] = {
    {2, "SIGINT", "Interrupt"},
    {4, "SIGILL", "Illegal instruction"},
    {22, "SIGABRT", "Aborted"},
    {8, "SIGFPE", "Arithmetic exception"},
    {11, "SIGSEGV", "Segmentation fault"},
    {15, "SIGTERM", "Terminated"},
    {0, nullptr, nullptr},
};

namespace {
int name_count = 0;
const char** names = nullptr;
const char** descriptions = nullptr;
int description_count = 0;
char name_buffer[sizeof "Signal " + 12];
char description_buffer[sizeof "Signal " + 12];

void ensure_tables() {
  if (names == nullptr) signal_tables_init();
}
}  // namespace

void signal_tables_init() {
  if (name_count == 0) {
    int largest = 0;
    for (const signal_table_row* row = signal_table; row->name != nullptr; ++row)
      if (row->number > largest) largest = row->number;
    name_count = largest + 1;
  }
  if (names == nullptr) {
    names = static_cast<const char**>(std::calloc(static_cast<std::size_t>(name_count), sizeof(char*)));
    if (names != nullptr)
      for (const signal_table_row* row = signal_table; row->name != nullptr; ++row) names[row->number] = row->name;
  }
  if (descriptions == nullptr) {
    descriptions = static_cast<const char**>(std::calloc(static_cast<std::size_t>(name_count), sizeof(char*)));
    if (descriptions != nullptr) {
      description_count = name_count;
      for (const signal_table_row* row = signal_table; row->name != nullptr; ++row)
        descriptions[row->number] = row->description;
    }
  }
}

const char* signal_name(int number) {
  ensure_tables();
  if (names == nullptr || number < 0 || number >= name_count) return nullptr;
  if (names[number] != nullptr) return names[number];
  std::snprintf(name_buffer, sizeof name_buffer, "Signal %d", number);
  return name_buffer;
}

int signal_number_from_name(const char* name) {
  ensure_tables();
  if (name == nullptr || names == nullptr) return 0;
  for (int number = 0; number < name_count; ++number)
    if (names[number] != nullptr && std::strcmp(names[number], name) == 0) return number;
  return 0;
}

int signal_max_number() {
  ensure_tables();
  return (name_count > description_count ? name_count : description_count) - 1;
}

namespace zul {

const char* strsignal(int number) {
  ensure_tables();
  if (descriptions == nullptr || number < 0 || number >= description_count) return nullptr;
  if (descriptions[number] != nullptr) return descriptions[number];
  std::snprintf(description_buffer, sizeof description_buffer, "Signal %d", number);
  return description_buffer;
}

void psignal(int number, const char* message) {
  ensure_tables();
  // A number inside the range without a description of its own is shown as "Signal N".
  if (descriptions == nullptr || number < 1 || number >= description_count)
    std::fprintf(stderr, "%s: unknown signal\n", message);
  else
    std::fprintf(stderr, "%s: %s\n", message, zul::strsignal(number));
}

}  // namespace zul
