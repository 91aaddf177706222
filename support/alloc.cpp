// Checked allocation, the formatted-length estimator, exit with cleanup and error texts.
#include "support/alloc.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Wraps the C heap so that a failed request ends the process instead of handing the caller a null
// to check. The allocators send a failure to report_allocation_failure, which prints the
// configured name and goes on to exit_with_cleanup, where the optional hook runs before the exit.
// Formatted strings take two steps: a walk over the format estimates a buffer size, then a bounded
// print confirms it or asks for one larger buffer. The name and the hook are plain globals without
// a lock, shared by the whole process.
const char* allocation_failure_name = "";
void (*exit_cleanup_hook)() = nullptr;

void set_allocation_failure_name(const char* name) { allocation_failure_name = name; }

// The hook runs first, while the process is still fully alive; handlers registered with atexit run
// afterwards, inside std::exit.
void exit_with_cleanup(int status) {
  if (exit_cleanup_hook != nullptr) exit_cleanup_hook();
  std::exit(status);
}

void report_allocation_failure(std::uint64_t size) {
  // The setter stores whatever pointer it is given, so a null name is read as an empty one here;
  // an empty name also drops the ": " separator.
  const char* name = allocation_failure_name != nullptr ? allocation_failure_name : "";
  std::fprintf(stderr, "\n%s%sout of memory allocating %lu bytes\n", name, *name != '\0' ? ": " : "",
               static_cast<unsigned long>(size));
  exit_with_cleanup(1);
}

void* malloc_or_die(std::uint64_t size) {
  // malloc(0) may answer null without being out of memory, which the check below would take for
  // exhaustion; asking for one byte avoids that.
  if (size == 0) size = 1;
  void* block = std::malloc(size);
  if (block == nullptr) report_allocation_failure(size);
  return block;
}

void* calloc_or_die(std::uint64_t count, std::uint64_t size) {
  // A zero in either factor turns both into 1, so the caller gets one zeroed byte rather than a
  // null that would look like a failure.
  if (count == 0 || size == 0) count = size = 1;
  void* block = std::calloc(count, size);
  if (block == nullptr) report_allocation_failure(count * size);
  return block;
}

void* realloc_or_die(void* block, std::uint64_t size) {
  // Resizing to zero keeps a one-byte block, so realloc is not asked to free the block and the
  // caller still owns what comes back.
  if (size == 0) size = 1;
  void* moved = block == nullptr ? std::malloc(size) : std::realloc(block, size);
  if (moved == nullptr) report_allocation_failure(size);
  return moved;
}

char* strdup_or_die(const char* text) {
  const std::size_t length = std::strlen(text);
  char* copy = static_cast<char*>(malloc_or_die(length + 1));
  std::memcpy(copy, text, length + 1);
  return copy;
}

namespace {

// Size letters of a conversion, which decide how wide its argument slot is.
struct size_letters {
  // Counts 'l', and also 'L' and 'q', so that "%lld" reaches 2 and is read as long long.
  int longs = 0;
  bool long_double = false;
  bool wide = false;  // z, j, t: a 64-bit integer
};

int read_decimal(const char*& p) {
  long long value = 0;
  while (*p >= '0' && *p <= '9') {
    // Once the value has reached INT_MAX further digits are consumed but not added. The last
    // multiplication starts below INT_MAX, so it stays far inside long long.
    if (value < INT_MAX) value = value * 10 + (*p - '0');
    ++p;
  }
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// A negative '*' width means left-justified with the same width, so its magnitude is what counts.
// Widening to long long first lets even INT_MIN be negated.
long long take_star(std::va_list& args) {
  const long long value = va_arg(args, int);
  return value < 0 ? -value : value;
}

// Reads one argument with the type that was passed, since a wrong type would shift the arguments
// read after it. 'h' and 'hh' values arrive promoted to int and need no case of their own.
void take_integer(std::va_list& args, const size_letters& size) {
  if (size.longs >= 2) (void)va_arg(args, long long);
  else if (size.longs == 1 || size.wide) (void)va_arg(args, long);
  else (void)va_arg(args, int);
}

void take_floating(std::va_list& args, const size_letters& size) {
  if (size.long_double) (void)va_arg(args, long double);
  else (void)va_arg(args, double);
}

}  // namespace

// Adds up the format's own length, widths, precisions and a flat allowance per conversion. For
// "%5d" that is 3 + 1 for the text and its NUL, 5 for the width and 30 for the integer, 39 in
// total.
int estimate_format_length(const char* format, std::va_list caller_args) {
  std::va_list args;
  va_copy(args, caller_args);
  // Summed wide and held at INT_MAX, so that huge widths cannot overflow the int result.
  long long total = static_cast<long long>(std::strlen(format)) + 1;
  for (const char* p = format; *p != '\0' && total < INT_MAX;) {
    // Ordinary characters add nothing here because strlen counted the whole format at the start.
    if (*p++ != '%') continue;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
    if (*p == '*') {
      ++p;
      total += take_star(args);
    } else {
      total += read_decimal(p);
    }
    // -1 stands for no precision, which the 's' case needs to tell apart from an explicit
    // precision of 0.
    long long precision = -1;
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++p;
        precision = take_star(args);
      } else {
        precision = read_decimal(p);
      }
      total += precision;
    }
    size_letters size;
    for (;; ++p) {
      if (*p == 'h') continue;
      if (*p == 'l') ++size.longs;
      else if (*p == 'L' || *p == 'q') size.long_double = true, ++size.longs;
      else if (*p == 'z' || *p == 'j' || *p == 't') size.wide = true;
      else break;
    }
    const char conversion = *p;
    // A format that ends in the middle of a conversion stops the walk before p can step past the
    // NUL.
    if (conversion == '\0') break;
    ++p;
    switch (conversion) {
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c':
        take_integer(args, size);
        total += 30;
        break;
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        take_floating(args, size);
        total += 337;
        break;
      case 's': {
        // With a precision the text need not end within reach: measure no further than it.
        const char* text = va_arg(args, const char*);
        const std::size_t limit = precision >= 0 ? static_cast<std::size_t>(precision) : SIZE_MAX;
        // A null string is counted as 6 characters, the length of the "(null)" that the GNU C
        // library prints for it.
        total += static_cast<long long>(text != nullptr ? strnlen(text, limit) : 6) + 30;
        break;
      }
      case 'p': case 'n':
        (void)va_arg(args, void*);
        total += 30;
        break;
      default:
        total += 30;
        break;
    }
  }
  va_end(args);
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

char* vasprintf_or_die(const char* format, std::va_list args) {
  // The estimate sizes the first buffer; a bounded format then tells whether it was enough,
  // since conversions such as %Lf can need more than the estimator allows for.
  std::va_list again;
  // The first vsnprintf uses up args, so a second print needs its own copy, taken before anything
  // is read.
  va_copy(again, args);
  std::uint64_t room = static_cast<std::uint64_t>(static_cast<std::int64_t>(estimate_format_length(format, args)));
  char* text = static_cast<char*>(malloc_or_die(room));
  const int needed = std::vsnprintf(text, room, format, args);
  // vsnprintf answers the full length without the NUL, so a result equal to room already means a
  // cut text: with room 39 and needed 39, the block grows to 40 and the text is printed again.
  if (needed >= 0 && static_cast<std::uint64_t>(needed) >= room) {
    room = static_cast<std::uint64_t>(needed) + 1;
    text = static_cast<char*>(realloc_or_die(text, room));
    std::vsnprintf(text, room, format, again);
  }
  va_end(again);
  return text;
}

char* asprintf_or_die(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  char* text = vasprintf_or_die(format, args);
  va_end(args);
  return text;
}

const char* error_number_text(int error_number) {
  // The description table answers null for numbers it does not know, unlike strerror.
  const char* text = strerrordesc_np(error_number);
  if (text != nullptr) return text;
  // The literal's size, 21, already includes the NUL. The 12 extra bytes cover the longest int,
  // "-2147483648", which has 11 characters.
  static char buffer[sizeof "undocumented error #" + 12];
  std::snprintf(buffer, sizeof buffer, "undocumented error #%d", error_number);
  return buffer;
}

namespace zul {
char* stpcpy(char* destination, const char* source) {
  const std::size_t length = std::strlen(source);
  std::memcpy(destination, source, length + 1);
  return destination + length;
}
}  // namespace zul
