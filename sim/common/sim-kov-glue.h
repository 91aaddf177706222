// The framework's few calls into the object-file library, kept in one place.
#pragma once

#include "sim/common/sim-base.h"

// Data byte order of the file's format: 0 big, 1 little, 2 unknown.
int sim_kov_file_byte_order(kov_file *file);
const kov_arch_info *sim_kov_arch_from_name(const char *name);
// A heap vector of names, null-terminated; the caller frees the vector only.
const char **sim_kov_arch_printable_names();
const char *sim_kov_arch_printable_name(const kov_arch_info *arch);
std::uint32_t sim_kov_file_arch(kov_file *file);
std::uint32_t sim_kov_file_machine(kov_file *file);
