// Translation of Windows error codes into errno values, one table per call that reports them.
#pragma once

#include <span>

#include "pellix/import/services.h"

namespace zul {

struct windows_error_mapping {
  pellix_dword error;
  int number;
};

// The errno value that the table gives error, or otherwise when the table does not name it.
inline int errno_of_windows_error(std::span<const windows_error_mapping> table, pellix_dword error, int otherwise) {
  for (const windows_error_mapping& row : table)
    if (row.error == error) return row.number;
  return otherwise;
}

}  // namespace zul
