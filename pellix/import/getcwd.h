// getcwd for the Windows host: the runtime's answer, or the name found by climbing to the root.
#pragma once

#include <cstddef>

namespace zul {

// The working directory's absolute name in buffer, or in a new heap block when buffer is null (of size bytes,
// or as long as needed when size is 0); null with errno (ERANGE when the name does not fit in size bytes).
char* getcwd(char* buffer, std::size_t size);

}  // namespace zul
