// Option scanner: POSIX short options, long options with abbreviations, permutation and the W form.
#pragma once

// Argument kinds of a long option.
inline constexpr int LONG_OPTION_NO_ARGUMENT = 0;
inline constexpr int LONG_OPTION_REQUIRED_ARGUMENT = 1;
inline constexpr int LONG_OPTION_OPTIONAL_ARGUMENT = 2;  // only after '=' in the same element

// One entry of a long-option table; the table ends with an entry whose name is null.
struct long_option {
  const char* name;   // without the dashes
  int has_arg;        // one of the LONG_OPTION_* kinds
  int* flag;          // when set, a match stores value here and the scanner answers 0
  int value;          // answered (or stored) on a match; optopt of errors about this option
};

namespace zul {
using ::long_option;

extern int optind;    // next element to scan; 0 asks for a fresh initialisation
extern char* optarg;  // argument of the option just answered
extern int opterr;    // messages go to standard error only while nonzero
extern int optopt;    // the option concerned by the last error

// Each answers the next option code, '?' or ':' on errors, 1 for an in-order non-option, -1 at the end.
// The vector is permuted in place (pointers only).
int getopt(int argc, char** argv, const char* option_string);
int getopt_long(int argc, char** argv, const char* option_string, const long_option* long_options,
                int* long_index);
int getopt_long_only(int argc, char** argv, const char* option_string, const long_option* long_options,
                     int* long_index);
}  // namespace zul
