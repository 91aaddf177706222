// Names and descriptions of host signal numbers, independent of the C library's own texts.
#pragma once

struct signal_table_row {
  int number;
  const char* name;
  const char* description;
};

// Ends with the row {0, nullptr, nullptr}.
extern const signal_table_row signal_table[];

void signal_tables_init();
// "SIGINT" etc.; "Signal N" for a number in range without a name; null outside the range.
const char* signal_name(int number);
// Exact name comparison; 0 for null or an unknown name.
int signal_number_from_name(const char* name);
int signal_max_number();

namespace zul {
// The description; "Signal N" for a number in range without one; null outside the range.
const char* strsignal(int number);
// Writes "message: description\n" to standard error.
void psignal(int number, const char* message);
}  // namespace zul
