// fstat for the Windows host: status from the Windows handle, with times that ignore the time zone.
#pragma once

#include <cstdint>

#include "pellix/import/services.h"

namespace zul {

// The status of the file that descriptor stands for (directories by their recorded name); 0, or -1 with errno.
int fstat(int descriptor, pellix_stat* status);
// The status of the file behind handle; name, when given, decides whether a program's suffix makes it
// executable. 0, or -1 with errno.
int stat_by_handle(pellix_handle handle, const char* name, pellix_stat* status);
// Whole seconds since 1970-01-01 UTC, rounded down (negative before 1970); 0 for a FILETIME of 0.
std::int64_t filetime_to_posix_seconds(const pellix_filetime* time);

}  // namespace zul
