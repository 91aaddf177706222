// Checked allocation that ends the process on exhaustion, exit with cleanup, error texts and stpcpy.
#pragma once

#include <cstdarg>
#include <cstdint>

// Name printed in front of the out-of-memory report ("" by default; not owned).
extern const char* allocation_failure_name;

// Routine run by exit_with_cleanup before the process ends, or null.
extern void (*exit_cleanup_hook)();

// Allocators that never answer null: on exhaustion they report and exit with status 1.
// Every block comes from the C heap and is released with the ordinary free.
void* malloc_or_die(std::uint64_t size);
void* calloc_or_die(std::uint64_t count, std::uint64_t size);
void* realloc_or_die(void* block, std::uint64_t size);
char* strdup_or_die(const char* text);
char* asprintf_or_die(const char* format, ...) __attribute__((format(printf, 1, 2)));
char* vasprintf_or_die(const char* format, std::va_list args) __attribute__((format(printf, 1, 0)));

// Writes "\n<name>: out of memory allocating <size> bytes\n" to standard error and exits with status 1.
[[noreturn]] void report_allocation_failure(std::uint64_t size);
void set_allocation_failure_name(const char* name);

// Runs exit_cleanup_hook when set, then ends the process through exit(status).
[[noreturn]] void exit_with_cleanup(int status);

// The C runtime's text for an error number, or "undocumented error #N" in a static buffer
// (overwritten by the next such call).
const char* error_number_text(int error_number);

// Upper bound of the formatted length of format with args, terminating NUL included.
// Works on a private copy of args, so the caller's list stays usable.
int estimate_format_length(const char* format, std::va_list args);

namespace zul {
// Copies source with its NUL and answers the address of the copied NUL in destination.
char* stpcpy(char* destination, const char* source);
}  // namespace zul
