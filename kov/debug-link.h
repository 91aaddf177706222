// Separate debug files: debug links, alternate links, build ids, the candidate search and writing a debug link.
#pragma once

#include "kov/kov.h"

#include <cstdint>

// Reading and writing share these names, so a section made by kov_add_debuglink_section is the one
// kov_debuglink_name looks up.
inline constexpr const char* KOV_DEBUGLINK_SECTION = ".zul_debuglink";
inline constexpr const char* KOV_DEBUGALTLINK_SECTION = ".zul_debugaltlink";
inline constexpr const char* KOV_BUILD_ID_SECTION = ".note.zul.build-id";

// The library's global debug directory (the last place searched); null means the current directory.
inline constexpr const char* KOV_GLOBAL_DEBUG_DIRECTORY = nullptr;

uint32_t kov_crc32(uint32_t crc, const uint8_t* bytes, uint64_t count);

// Strings returned by the functions below are heap memory that the caller frees; the build-id
// record stays with its file.
char* kov_debuglink_name(kov_file* file, uint32_t* crc);
char* kov_debuglink_info(kov_file* file, uint32_t* crc);
char* kov_debugaltlink_info(kov_file* file, uint64_t* build_id_length, uint8_t** build_id);
char* kov_debugaltlink_name(kov_file* file);
kov_build_id_record* kov_build_id_of(kov_file* file);
char* kov_build_id_debug_path(kov_file* file, kov_build_id_record** record);

using kov_debug_name_fn = char* (*)(kov_file* file, void* data);
using kov_debug_check_fn = bool (*)(const char* path, void* data);
// The name callback runs once and returns a heap string, which the search frees. The check
// callback then runs per candidate path until it returns true. Both get the same data pointer.
char* kov_search_debug_file(kov_file* file, const char* debug_directory, bool use_directories,
                            kov_debug_name_fn name_function, kov_debug_check_fn check_function, void* data);
char* kov_find_debug_file_by_link(kov_file* file, const char* debug_directory);
char* kov_find_alt_debug_file(kov_file* file, const char* debug_directory);
char* kov_find_debug_file_by_build_id(kov_file* file, const char* debug_directory);

bool kov_file_exists(const char* path);
bool kov_is_regular_file(const char* path);
bool kov_debug_file_crc_matches(const char* path, uint32_t crc);
bool kov_debug_file_build_id_matches(const char* path, const kov_build_id_record* wanted);

// Call the add function first and the fill function once the debug file is complete, with the same
// name, since the section size is fixed from its length.
kov_section* kov_add_debuglink_section(kov_file* file, const char* debug_file_name);
bool kov_fill_debuglink_section(kov_file* file, kov_section* section, const char* debug_file_name);
