// The library's error state, its message handler with its own printf engine (%pA, %pB, positional arguments), assertions and aborts.
#include "kov/kov.h"
#include "kov/kov-internal.h"

#include "support/alloc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Keeps the library's last error, turns it into text and prints messages through a handler that
// can be replaced. Setters store a code in a shared record, and kov_error_text builds the wording
// only when asked. A reported message goes to the current handler; the default one scans the
// format to learn the class of each argument, fetches them in order and then prints to stderr
// piece by piece. Assertions and aborts take the same path, and an abort then ends the process.
// The error record, the handlers and the program name are process-wide variables.
constexpr const char* error_texts[] = {
    "no error",
    "system call error",
    "invalid kov target",
    "file in wrong format",
    "archive object file in wrong format",
    "invalid operation",
    "memory exhausted",
    "no symbols",
    "archive has no index; run ranlib to add one",
    "no more archived files",
    "malformed archive",
    "DSO missing from command line",
    "file format not recognized",
    "file format is ambiguous",
    "section has no contents",
    "nonrepresentable section on output",
    "symbol needs debug section which does not exist",
    "bad value",
    "file truncated",
    "file too big",
    "sorry, cannot handle this file",
    "error reading %s: %s",
    "#<invalid error code>",
};
// Codes index the table directly, so a new code needs its text at the same position. The check
// catches a missing or an extra entry, but not two that have changed places.
static_assert(std::size(error_texts) == KOV_ERR_INVALID_CODE + 1);

// The last two fields count only while code is KOV_ERR_ON_INPUT. kov_set_error doesn't clear them,
// so don't read them without checking code.
struct error_state {
  kov_error_code code = KOV_ERR_NONE;
  kov_file* input_file = nullptr;
  kov_error_code inner = KOV_ERR_NONE;
};
error_state errors;

// Only the pointer is kept, so the string given to kov_store_program_name must stay valid for as
// long as messages may be printed.
const char* program_name = nullptr;
kov_error_handler_fn message_handler = error_handler_internal;
kov_assert_handler_fn assert_handler = kov_assert_to_error_handler;
uintptr_t deprecation_mask = 0;

// The text of an input error stays reachable until the next one replaces it.
char* input_error_text = nullptr;

}  // namespace

kov_error_code kov_last_error() { return errors.code; }

void kov_set_error(kov_error_code code) {
  if (code > KOV_ERR_CANNOT_HANDLE) kov_internal_abort(__FILE__, __LINE__, "kov_set_error");
  errors.code = code;
}

void kov_set_input_error(kov_file* file, kov_error_code inner) {
  // The limit also keeps an input error from being its own inner error, which would make
  // kov_error_text call itself without end.
  if (inner > KOV_ERR_CANNOT_HANDLE) kov_internal_abort(__FILE__, __LINE__, "kov_set_input_error");
  errors.code = KOV_ERR_ON_INPUT;
  // The file is remembered by pointer and its name is read only when the text is built, so it must
  // stay open until then.
  errors.input_file = file;
  errors.inner = inner;
}

const char* kov_error_text(kov_error_code code) {
  if (code == KOV_ERR_ON_INPUT) {
    const char* inner = kov_error_text(errors.inner);
    const char* name = errors.input_file != nullptr && errors.input_file->name != nullptr ? errors.input_file->name : "";
    // The sizeof counts the fixed characters and the closing null, 17 bytes in all. For "a.o" and
    // "bad value" that makes 3 + 9 + 17 = 29, which just holds the 28 characters of "error reading
    // a.o: bad value" and its null.
    size_t length = std::strlen(name) + std::strlen(inner) + sizeof "error reading : ";
    char* text = static_cast<char*>(std::malloc(length));
    if (text == nullptr) return inner;
    std::snprintf(text, length, "error reading %s: %s", name, inner);
    // The old text goes only after the new one is complete. A pointer returned for an earlier
    // input error is invalid from here on, so callers that keep the text must copy it.
    std::free(input_error_text);
    input_error_text = text;
    return text;
  }
  // Uses errno as it stands now, not as it was when the code was set, so a call in between may
  // change the message.
  if (code == KOV_ERR_SYSTEM_CALL) return error_number_text(errno);
  if (code > KOV_ERR_INVALID_CODE) return error_texts[KOV_ERR_INVALID_CODE];
  return error_texts[code];
}

void kov_print_error(const char* prefix) {
  // Flushing stdout first keeps normal output and the error in the order they were made when both
  // go to the same place.
  std::fflush(stdout);
  if (prefix == nullptr || *prefix == '\0')
    std::fprintf(stderr, "%s\n", kov_error_text(kov_last_error()));
  else
    std::fprintf(stderr, "%s: %s\n", prefix, kov_error_text(kov_last_error()));
  std::fflush(stderr);
}

void kov_report_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  message_handler(format, args);
  va_end(args);
}

// Returns the handler it displaces so that a caller can put it back later. The new one must not be
// null, because kov_report_error calls it without a test.
kov_error_handler_fn kov_replace_error_handler(kov_error_handler_fn handler) {
  kov_error_handler_fn previous = message_handler;
  message_handler = handler;
  return previous;
}

void kov_store_program_name(const char* name) { program_name = name; }

kov_assert_handler_fn kov_replace_assert_handler(kov_assert_handler_fn handler) {
  kov_assert_handler_fn previous = assert_handler;
  assert_handler = handler;
  return previous;
}

void kov_assert_to_error_handler(const char* format, const char* version, const char* file, int line) {
  kov_report_error(format, version, file, line);
}

void kov_assertion_failed(const char* file, int line) {
  assert_handler("KOV %s assertion fail %s:%d", KOV_VERSION_TEXT, file, line);
}

void kov_internal_abort(const char* file, int line, const char* function) {
  if (function != nullptr)
    kov_report_error("KOV %s internal error, aborting at %s:%d in %s\n", KOV_VERSION_TEXT, file, line, function);
  else
    kov_report_error("KOV %s internal error, aborting at %s:%d\n", KOV_VERSION_TEXT, file, line);
  kov_report_error("Please report this bug.\n");
  std::fflush(stderr);
  // _exit skips exit handlers and doesn't flush stdio buffers, which is why stderr is flushed just
  // before.
  _exit(1);
}

void kov_report_deprecated(const char* what, const char* file, int line, const char* function) {
  // The mask collects the inverted bits of the function-name pointers reported so far, and a call
  // whose inverted bits are all present is silent. In four bits, address 1010 inverts to 0101;
  // once that is in the mask, the same address leaves 0101 & ~0101 = 0 and returns. The pointer is
  // the key, not the text of the name.
  uintptr_t complement = ~reinterpret_cast<uintptr_t>(function);
  if ((complement & ~deprecation_mask) == 0) return;
  std::fflush(stdout);
  if (function != nullptr)
    std::fprintf(stderr, "Deprecated %s called at %s line %d in %s\n", what, file, line, function);
  else
    std::fprintf(stderr, "Deprecated %s called\n", what);
  std::fflush(stderr);
  deprecation_mask |= complement;
}

// ---------------------------------------------------------------------------------------------------------------
// The message handler's printf engine

kov_section_decoration_fn kov_section_group_name_hook = nullptr;

namespace {

// Nine is also the highest position that read_position can parse, as it accepts a single digit
// before the '$'.
constexpr int MAX_ARGUMENTS = 9;

// ARG_UNSET is zero so that a fresh printf_arguments marks all its entries as not yet described.
enum argument_class : int { ARG_UNSET = 0, ARG_INT, ARG_INT64, ARG_DOUBLE, ARG_LONG_DOUBLE, ARG_POINTER };

union argument_value {
  int i;
  long long ll;
  double d;
  long double ld;
  void* p;
};

struct printf_arguments {
  argument_class type[MAX_ARGUMENTS]{};
  argument_value value[MAX_ARGUMENTS]{};
};

// One conversion as read from the format.
struct conversion {
  int position = -1;  // explicit argument index, or -1
  std::string flags;
  bool width_star = false;
  int width_position = -1;
  std::string width_digits;
  // Kept apart from the digits because a dot without digits is valid: "%.f" means precision zero,
  // while "%f" means the default of six.
  bool has_precision = false;
  bool precision_star = false;
  int precision_position = -1;
  std::string precision_digits;
  bool short_length = false;
  int long_count = 0;
  char letter = 0;
  char extension = 0;  // the letter after 'p' in %pA / %pB
  const char* end = nullptr;
};

// Moves the pointer only on a match, so in "%5d" the 5 is left to be read as a width. In "%2$s" it
// returns index 1, counting from zero, and skips both characters.
int read_position(const char*& p) {
  if (p[0] >= '1' && p[0] <= '9' && p[1] == '$') {
    int index = p[0] - '1';
    p += 2;
    return index;
  }
  return -1;
}

// Parses the conversion that starts after '%'.
conversion parse_conversion(const char* p, const char* who) {
  conversion c;
  c.position = read_position(p);
  while (*p != '\0' && std::strchr("-+ #0'I", *p) != nullptr) c.flags += *p++;
  if (*p == '*') {
    ++p;
    c.width_star = true;
    c.width_position = read_position(p);
  } else {
    while (*p >= '0' && *p <= '9') c.width_digits += *p++;
  }
  if (*p == '.') {
    ++p;
    c.has_precision = true;
    if (*p == '*') {
      ++p;
      c.precision_star = true;
      c.precision_position = read_position(p);
    } else {
      while (*p >= '0' && *p <= '9') c.precision_digits += *p++;
    }
  }
  while (*p == 'h' || *p == 'l' || *p == 'L') {
    if (*p == 'h') c.short_length = true;
    else if (*p == 'l') ++c.long_count;
    else c.long_count = 2;
    ++p;
  }
  c.letter = *p;
  if (*p != '\0') ++p;
  // An A or B right after "%p" is taken as part of the conversion, so a plain pointer can't be
  // followed directly by either letter as text.
  if (c.letter == 'p' && (*p == 'A' || *p == 'B')) c.extension = *p++;
  if (c.letter == '\0') kov_internal_abort(__FILE__, __LINE__, who);
  c.end = p;
  return c;
}

// On this host a long is 64 bits wide, so one 'l' already asks for a 64-bit value.
argument_class class_of(const conversion& c, const char* who) {
  switch (c.letter) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c':
      return c.long_count >= 1 ? ARG_INT64 : ARG_INT;
    case 'e': case 'E': case 'f': case 'g': case 'G':
      return c.long_count >= 1 ? ARG_LONG_DOUBLE : ARG_DOUBLE;
    case 's': case 'p':
      return ARG_POINTER;
    default:
      kov_internal_abort(__FILE__, __LINE__, who);
  }
}

void record_type(printf_arguments& args, int index, argument_class type) {
  if (index < 0 || index >= MAX_ARGUMENTS) kov_internal_abort(__FILE__, __LINE__, "_kov_doprnt_scan");
  args.type[index] = type;
}

// First pass: the class of every argument, then every argument fetched once, in index order.
void _kov_doprnt_scan(const char* format, va_list ap, printf_arguments& args) {
  int running = 0;
  for (const char* p = format; *p != '\0';) {
    if (*p != '%') {
      ++p;
      continue;
    }
    if (p[1] == '%') {
      p += 2;
      continue;
    }
    conversion c = parse_conversion(p + 1, "_kov_doprnt_scan");
    // Width, precision and value take their arguments in this order, as in C: "%*.*f" uses index 0
    // for the width, 1 for the precision and 2 for the number.
    if (c.width_star) {
      record_type(args, c.width_position >= 0 ? c.width_position : running, ARG_INT);
      ++running;
    }
    if (c.precision_star) {
      record_type(args, c.precision_position >= 0 ? c.precision_position : running, ARG_INT);
      ++running;
    }
    record_type(args, c.position >= 0 ? c.position : running, class_of(c, "_kov_doprnt_scan"));
    ++running;
    p = c.end;
  }
  // Positions may repeat, so the count can pass the limit although each index was in range;
  // without this test the loop would read beyond the array.
  if (running > MAX_ARGUMENTS) kov_internal_abort(__FILE__, __LINE__, "_kov_doprnt_scan");
  // A va_list can only be read forwards and with the right types, so positional arguments must all
  // be known before the first fetch. "%2$s %1$d" records a pointer at 1 and an int at 0, then
  // fetches the int first. Using one position twice leaves a later index unset, which ends in the
  // abort below.
  for (int i = 0; i < running; ++i) {
    switch (args.type[i]) {
      case ARG_INT: args.value[i].i = va_arg(ap, int); break;
      case ARG_INT64: args.value[i].ll = va_arg(ap, long long); break;
      case ARG_DOUBLE: args.value[i].d = va_arg(ap, double); break;
      case ARG_LONG_DOUBLE: args.value[i].ld = va_arg(ap, long double); break;
      case ARG_POINTER: args.value[i].p = va_arg(ap, void*); break;
      default: kov_internal_abort(__FILE__, __LINE__, "error_handler_internal");
    }
  }
}

// Section and file names come from files: control characters are shown escaped so that a hostile name cannot
// drive the terminal.
int print_escaped(const char* text) {
  if (text == nullptr) text = "(null)";
  int total = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p) {
    // An escape byte, 1B, appears as the four characters \x1b. Bytes from 80 up pass through
    // unchanged, so UTF-8 names stay readable.
    int n = (*p < 0x20 || *p == 0x7f) ? std::fprintf(stderr, "\\x%02x", *p) : std::fprintf(stderr, "%c", *p);
    if (n < 0) return -1;
    total += n;
  }
  return total;
}

int print_section_name(const kov_section* section) {
  if (section == nullptr) kov_internal_abort(__FILE__, __LINE__, "_kov_doprnt");
  const char* group = nullptr;
  if (kov_section_group_name_hook != nullptr && section->owner != nullptr) group = kov_section_group_name_hook(section);
  int n = print_escaped(section->name);
  if (n < 0 || group == nullptr) return n;
  if (std::fputc('[', stderr) == EOF || print_escaped(group) < 0 || std::fputc(']', stderr) == EOF) return -1;
  return n;
}

int print_file_name(const kov_file* file) {
  if (file == nullptr) kov_internal_abort(__FILE__, __LINE__, "_kov_doprnt");
  // A member of an ordinary archive appears as "archive(member)". A thin archive only refers to
  // separate files, so there the member's own name is enough to find it.
  if (file->archive != nullptr && !file->archive->thin_archive) {
    if (print_escaped(file->archive->name) < 0 || std::fputc('(', stderr) == EOF || print_escaped(file->name) < 0 ||
        std::fputc(')', stderr) == EOF)
      return -1;
    return 0;
  }
  return print_escaped(file->name);
}

int argument_int(const printf_arguments& args, int index) {
  if (index < 0 || index >= MAX_ARGUMENTS || args.type[index] != ARG_INT)
    kov_internal_abort(__FILE__, __LINE__, "_kov_doprnt");
  return args.value[index].i;
}

// Second pass: plain text copied, each conversion printed on its own with a rebuilt one-conversion format.
void _kov_doprnt(const char* format, const printf_arguments& args) {
  // Has to advance exactly as in _kov_doprnt_scan, stars included, or the values no longer match
  // their conversions.
  int running = 0;
  const char* p = format;
  while (*p != '\0') {
    const char* percent = std::strchr(p, '%');
    if (percent == nullptr) {
      if (std::fputs(p, stderr) == EOF) return;
      break;
    }
    if (percent > p && std::fprintf(stderr, "%.*s", static_cast<int>(percent - p), p) < 0) return;
    if (percent[1] == '%') {
      if (std::fputc('%', stderr) == EOF) return;
      p = percent + 2;
      continue;
    }
    conversion c = parse_conversion(percent + 1, "_kov_doprnt");
    // The rebuilt format leaves out the position, since fprintf gets just one value: "%2$-8lx"
    // becomes "%-8llx" and prints the value stored at index 1.
    std::string one = "%" + c.flags;
    if (c.width_star) {
      int w = argument_int(args, c.width_position >= 0 ? c.width_position : running);
      ++running;
      one += std::to_string(w < 0 ? -static_cast<long long>(w) : static_cast<long long>(w));
    } else {
      one += c.width_digits;
    }
    if (c.has_precision) {
      one += '.';
      if (c.precision_star) {
        int w = argument_int(args, c.precision_position >= 0 ? c.precision_position : running);
        ++running;
        one += std::to_string(w < 0 ? -static_cast<long long>(w) : static_cast<long long>(w));
      } else {
        one += c.precision_digits;
      }
    }
    int index = c.position >= 0 ? c.position : running;
    ++running;
    if (index >= MAX_ARGUMENTS) kov_internal_abort(__FILE__, __LINE__, "_kov_doprnt");
    const argument_value& v = args.value[index];
    int result = 0;
    switch (c.letter) {
      case 'e': case 'E': case 'f': case 'g': case 'G':
        if (c.long_count >= 1) result = std::fprintf(stderr, (one + "L" + c.letter).c_str(), v.ld);
        else result = std::fprintf(stderr, (one + c.letter).c_str(), v.d);
        break;
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c':
        // The length letters come from the fetched class and not from the original text, so they
        // match the union member that was filled.
        if (c.long_count >= 1) result = std::fprintf(stderr, (one + "ll" + c.letter).c_str(), v.ll);
        else result = std::fprintf(stderr, (one + (c.short_length ? "h" : "") + c.letter).c_str(), v.i);
        break;
      case 's':
        result = std::fprintf(stderr, (one + 's').c_str(), v.p != nullptr ? static_cast<const char*>(v.p) : "(null)");
        break;
      case 'p':
        if (c.extension == 'A') result = print_section_name(static_cast<const kov_section*>(v.p));
        else if (c.extension == 'B') result = print_file_name(static_cast<const kov_file*>(v.p));
        else result = std::fprintf(stderr, (one + 'p').c_str(), v.p);
        break;
      default:
        kov_internal_abort(__FILE__, __LINE__, "_kov_doprnt");
    }
    if (result < 0) return;
    p = c.end;
  }
}

}  // namespace

void error_handler_internal(const char* format, va_list ap) {
  printf_arguments args;
  va_list copy;
  // The scan uses up a copy, so the caller's own list is left where it was. It runs before any
  // output, so a malformed format aborts before part of its message is printed.
  va_copy(copy, ap);
  _kov_doprnt_scan(format, copy, args);
  va_end(copy);
  std::fflush(stdout);
  if (program_name != nullptr)
    std::fprintf(stderr, "%s: ", program_name);
  else
    std::fputs("KOV: ", stderr);
  _kov_doprnt(format, args);
  // The handler ends the line itself, so a message format doesn't need a newline of its own.
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
