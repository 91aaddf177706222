// fchdir for a runtime that cannot open directories: the table of directory names behind descriptors.
#pragma once

namespace zul {

// Changes to the directory that descriptor stands for; -1 with errno.
int fchdir(int descriptor);
// The absolute name recorded for descriptor, or null with EBADF (bad descriptor) or ENOTDIR (not a directory).
const char* directory_name_of_descriptor(int descriptor);
// Records the absolute form of name for descriptor (not negative); -1 after closing it on failure.
int directory_table_register(int descriptor, const char* name);
// Gives new_descriptor the name of old_descriptor, or none; -1 after closing new_descriptor on failure.
int directory_table_register_dup(int old_descriptor, int new_descriptor);
void directory_table_forget(int descriptor);

}  // namespace zul
