// The common Native Client file layout, shared by the NaCl variants of the ELF back ends.
#pragma once

#include "kov/elf.h"

// The adjust_segment_map step: page-fill sections after code, the headers in the first read-only data segment.
bool nacl_adjust_segment_map(kov_file* file, kov_link_info* info);
// The adjust_file_headers step: the program headers back in ascending p_vaddr order, then the generic one.
bool nacl_adjust_file_headers(kov_file* file, kov_link_info* info);
// The after_write step: the page-fill sections written with code fill, then the generic checks.
bool nacl_after_write(kov_file* file);
