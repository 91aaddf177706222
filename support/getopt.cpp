// Option scanner with permutation, three ordering modes, long options with abbreviations and the W form.
#include "support/getopt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace zul {
int optind = 1;
char* optarg = nullptr;
int opterr = 1;
int optopt = '?';
}  // namespace zul

namespace {

enum class ordering { permute, require_order, return_in_order };

// Scanner state carried between calls.
struct scanner_state {
  char* next_char = nullptr;  // inside the element being scanned, or null
  int first_nonoption = 1;
  int last_nonoption = 1;
  ordering mode = ordering::permute;
  bool posixly_correct = false;
  bool initialized = false;
};

scanner_state state;

bool is_nonoption(const char* element) { return element[0] != '-' || element[1] == '\0'; }

// Trades the skipped non-options [first, last) with the options [last, optind) in place.
void exchange(char** argv) {
  int bottom = state.first_nonoption;
  const int middle = state.last_nonoption;
  int top = zul::optind;
  while (top > middle && middle > bottom) {
    if (top - middle > middle - bottom) {
      const int length = middle - bottom;
      for (int i = 0; i < length; ++i) std::swap(argv[bottom + i], argv[top - length + i]);
      top -= length;
    } else {
      const int length = top - middle;
      for (int i = 0; i < length; ++i) std::swap(argv[bottom + i], argv[middle + i]);
      bottom += length;
    }
  }
  state.first_nonoption += zul::optind - state.last_nonoption;
  state.last_nonoption = zul::optind;
}

// Answers the option string without its mode prefix.
const char* initialize(const char* option_string) {
  if (zul::optind == 0) zul::optind = 1;
  state.first_nonoption = state.last_nonoption = zul::optind;
  state.next_char = nullptr;
  if (!state.initialized) state.posixly_correct = std::getenv("POSIXLY_CORRECT") != nullptr;
  if (option_string[0] == '-') state.mode = ordering::return_in_order;
  else if (option_string[0] == '+') state.mode = ordering::require_order;
  else state.mode = state.posixly_correct ? ordering::require_order : ordering::permute;
  state.initialized = true;
  return option_string;
}

const char* strip_mode_prefix(const char* option_string) {
  return option_string[0] == '-' || option_string[0] == '+' ? option_string + 1 : option_string;
}

void message(const char* format, const char* a, const char* b) {
  if (zul::opterr) std::fprintf(stderr, format, a, b);
}

struct long_match {
  const long_option* entry = nullptr;
  int index = -1;
  bool ambiguous = false;
};

// Finds the entry that name_length characters of name exactly match or uniquely abbreviate.
long_match find_long(const long_option* table, const char* name, std::size_t name_length) {
  long_match found;
  for (int i = 0; table[i].name != nullptr; ++i) {
    if (std::strncmp(table[i].name, name, name_length) != 0) continue;
    if (std::strlen(table[i].name) == name_length) {
      found.entry = &table[i];
      found.index = i;
      found.ambiguous = false;
      return found;
    }
    if (found.entry == nullptr) {
      found.entry = &table[i];
      found.index = i;
    } else {
      found.ambiguous = true;
    }
  }
  return found;
}

int finish_long_match(const long_match& match, int* long_index) {
  state.next_char += std::strlen(state.next_char);
  if (long_index != nullptr) *long_index = match.index;
  if (match.entry->flag != nullptr) {
    *match.entry->flag = match.entry->value;
    return 0;
  }
  return match.entry->value;
}

int scan_long(int argc, char** argv, const char* options, const long_option* table, int* long_index,
              bool long_only) {
  char* element = argv[zul::optind];
  char* name_end = state.next_char;
  while (*name_end != '\0' && *name_end != '=') ++name_end;
  const long_match match = find_long(table, state.next_char, static_cast<std::size_t>(name_end - state.next_char));
  const bool double_dash = element[1] == '-';
  const char missing = options[0] == ':' ? ':' : '?';
  if (match.ambiguous) {
    message("%s: option `%s' is ambiguous\n", argv[0], element);
    state.next_char += std::strlen(state.next_char);
    ++zul::optind;
    zul::optopt = 0;
    return '?';
  }
  if (match.entry != nullptr) {
    ++zul::optind;
    if (*name_end == '=') {
      if (match.entry->has_arg != LONG_OPTION_NO_ARGUMENT) {
        zul::optarg = name_end + 1;
      } else {
        if (double_dash) {
          message("%s: option `--%s' doesn't allow an argument\n", argv[0], match.entry->name);
        } else if (zul::opterr) {
          std::fprintf(stderr, "%s: option `%c%s' doesn't allow an argument\n", argv[0], element[0],
                       match.entry->name);
        }
        state.next_char += std::strlen(state.next_char);
        zul::optopt = match.entry->value;
        return '?';
      }
    } else if (match.entry->has_arg == LONG_OPTION_REQUIRED_ARGUMENT) {
      if (zul::optind < argc) {
        zul::optarg = argv[zul::optind++];
      } else {
        message("%s: option `%s' requires an argument\n", argv[0], argv[zul::optind - 1]);
        state.next_char += std::strlen(state.next_char);
        zul::optopt = match.entry->value;
        return missing;
      }
    }
    return finish_long_match(match, long_index);
  }
  // Unknown: a single-dash element of the long-only form may still be short options.
  if (long_only && !double_dash && std::strchr(options, *state.next_char) != nullptr) return -2;
  if (zul::opterr) {
    if (double_dash)
      std::fprintf(stderr, "%s: unrecognized option `--%s'\n", argv[0], state.next_char);
    else
      std::fprintf(stderr, "%s: unrecognized option `%c%s'\n", argv[0], element[0], state.next_char);
  }
  state.next_char = const_cast<char*>("");
  ++zul::optind;
  zul::optopt = 0;
  return '?';
}

// "-W name" names a long option; answers the option's code.
int scan_w_form(int argc, char** argv, const char* options, const long_option* table, int* long_index) {
  const char missing = options[0] == ':' ? ':' : '?';
  if (*state.next_char != '\0') {
    zul::optarg = state.next_char;
    ++zul::optind;
  } else if (zul::optind == argc) {
    if (zul::opterr) std::fprintf(stderr, "%s: option requires an argument -- %c\n", argv[0], 'W');
    zul::optopt = 'W';
    return missing;
  } else {
    zul::optarg = argv[zul::optind++];
  }
  char* name = zul::optarg;
  const char* holder = argv[zul::optind - 1];
  char* name_end = name;
  while (*name_end != '\0' && *name_end != '=') ++name_end;
  state.next_char = name;
  const long_match match = find_long(table, name, static_cast<std::size_t>(name_end - name));
  if (match.ambiguous) {
    message("%s: option `-W %s' is ambiguous\n", argv[0], name);
    state.next_char += std::strlen(state.next_char);
    return '?';
  }
  if (match.entry != nullptr) {
    if (*name_end == '=') {
      if (match.entry->has_arg != LONG_OPTION_NO_ARGUMENT) {
        zul::optarg = name_end + 1;
      } else {
        message("%s: option `-W %s' doesn't allow an argument\n", argv[0], match.entry->name);
        state.next_char += std::strlen(state.next_char);
        return '?';
      }
    } else if (match.entry->has_arg == LONG_OPTION_REQUIRED_ARGUMENT) {
      if (zul::optind < argc) {
        zul::optarg = argv[zul::optind++];
      } else {
        message("%s: option `%s' requires an argument\n", argv[0], holder);
        state.next_char += std::strlen(state.next_char);
        return missing;
      }
    } else {
      zul::optarg = nullptr;
    }
    return finish_long_match(match, long_index);
  }
  state.next_char = nullptr;
  return 'W';
}

int scan_short(int argc, char** argv, const char* options, const long_option* table, int* long_index) {
  const char c = *state.next_char++;
  const char* declared = c != '\0' ? std::strchr(options, c) : nullptr;
  if (*state.next_char == '\0') ++zul::optind;
  if (declared == nullptr || c == ':') {
    if (zul::opterr)
      std::fprintf(stderr, state.posixly_correct ? "%s: illegal option -- %c\n" : "%s: invalid option -- %c\n",
                   argv[0], c);
    zul::optopt = c;
    return '?';
  }
  // Without a long-option table "W;" is an ordinary option letter.
  if (declared[0] == 'W' && declared[1] == ';' && table != nullptr) {
    return scan_w_form(argc, argv, options, table, long_index);
  }
  if (declared[1] != ':') return c;
  const char missing = options[0] == ':' ? ':' : '?';
  if (declared[2] == ':') {
    if (*state.next_char != '\0') {
      zul::optarg = state.next_char;
      ++zul::optind;
    }
  } else if (*state.next_char != '\0') {
    zul::optarg = state.next_char;
    ++zul::optind;
  } else if (zul::optind == argc) {
    if (zul::opterr) std::fprintf(stderr, "%s: option requires an argument -- %c\n", argv[0], c);
    zul::optopt = c;
    state.next_char = nullptr;
    return missing;
  } else {
    zul::optarg = argv[zul::optind++];
  }
  state.next_char = nullptr;
  return c;
}

// Takes the next element when none is being scanned; answers -1 or 1 when the scan answers at once, else 0.
int take_element(int argc, char** argv, const long_option* table) {
  if (state.last_nonoption > zul::optind) state.last_nonoption = zul::optind;
  if (state.first_nonoption > zul::optind) state.first_nonoption = zul::optind;
  if (state.mode == ordering::permute) {
    if (state.first_nonoption != state.last_nonoption && state.last_nonoption != zul::optind)
      exchange(argv);
    else if (state.last_nonoption != zul::optind)
      state.first_nonoption = zul::optind;
    while (zul::optind < argc && is_nonoption(argv[zul::optind])) ++zul::optind;
    state.last_nonoption = zul::optind;
  }
  if (zul::optind != argc && std::strcmp(argv[zul::optind], "--") == 0) {
    ++zul::optind;
    if (state.first_nonoption != state.last_nonoption && state.last_nonoption != zul::optind)
      exchange(argv);
    else if (state.first_nonoption == state.last_nonoption)
      state.first_nonoption = zul::optind;
    state.last_nonoption = argc;
    zul::optind = argc;
  }
  if (zul::optind == argc) {
    if (state.first_nonoption != state.last_nonoption) zul::optind = state.first_nonoption;
    return -1;
  }
  if (is_nonoption(argv[zul::optind])) {
    if (state.mode == ordering::require_order) return -1;
    zul::optarg = argv[zul::optind++];
    return 1;
  }
  const char* element = argv[zul::optind];
  state.next_char = argv[zul::optind] + 1 + (table != nullptr && element[1] == '-' ? 1 : 0);
  return 0;
}

int scan(int argc, char** argv, const char* option_string, const long_option* table, int* long_index,
         bool long_only) {
  zul::optarg = nullptr;
  if (zul::optind == 0 || !state.initialized) initialize(option_string);
  const char* options = strip_mode_prefix(option_string);
  if (state.next_char == nullptr || *state.next_char == '\0') {
    const int answer = take_element(argc, argv, table);
    if (answer != 0) return answer;
    // Only a fresh element can be a long option; the rest of a cluster is short options.
    const char* element = argv[zul::optind];
    if (table != nullptr &&
        (element[1] == '-' ||
         (long_only && (element[2] != '\0' || std::strchr(options, element[1]) == nullptr)))) {
      const int long_answer = scan_long(argc, argv, options, table, long_index, long_only);
      if (long_answer != -2) return long_answer;
    }
  }
  return scan_short(argc, argv, options, table, long_index);
}

}  // namespace

namespace zul {

int getopt(int argc, char** argv, const char* option_string) {
  return scan(argc, argv, option_string, nullptr, nullptr, false);
}

int getopt_long(int argc, char** argv, const char* option_string, const long_option* long_options,
                int* long_index) {
  return scan(argc, argv, option_string, long_options, long_index, false);
}

int getopt_long_only(int argc, char** argv, const char* option_string, const long_option* long_options,
                     int* long_index) {
  return scan(argc, argv, option_string, long_options, long_index, true);
}

}  // namespace zul
