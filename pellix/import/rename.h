// rename and rmdir with POSIX results on the Windows host.
#pragma once

namespace zul {

// Moves from onto to, replacing a file or an empty directory there; 0, or -1 with errno.
int rename(const char* from, const char* to);
// Removes an empty directory; EINVAL for a path that ends in ".", ENOTDIR for a file; 0, or -1 with errno.
int rmdir(const char* path);

}  // namespace zul
