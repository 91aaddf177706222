// The plug-in target: files that only a compiler's plug-in can read, turned into symbol-only objects.
// This header is also what a plug-in builds against: the transfer table, the input-file and symbol records.
#pragma once

#include "kov/kov.h"

#include <cstdint>

// Result codes of the callbacks a plug-in calls.
enum kov_plugin_status : int { KOV_PLUGIN_OK = 0, KOV_PLUGIN_ERROR = 3 };

// Tags of the transfer table handed to a plug-in's "onload" entry.
enum kov_plugin_tag : uint32_t {
  KOV_PLUGIN_TAG_END = 0,
  KOV_PLUGIN_TAG_REGISTER_CLAIM_HOOK = 5,
  KOV_PLUGIN_TAG_ADD_SYMBOLS = 8,
  KOV_PLUGIN_TAG_MESSAGE = 11,
  KOV_PLUGIN_TAG_ADD_SYMBOLS_V2 = 33,
};

struct kov_plugin_transfer {
  uint32_t tag;
  union {
    void* pointer;
    uintptr_t value;
  } u;
};

// The file offered to a plug-in's claim hook: where its bytes are, through an open descriptor.
struct kov_plugin_input_file {
  const char* name;
  int32_t fd;
  uint64_t offset;
  uint64_t filesize;
  void* handle;  // the kov_file
};

enum kov_plugin_definition : uint8_t {
  KOV_PLUGIN_DEF = 0,
  KOV_PLUGIN_WEAK_DEF = 1,
  KOV_PLUGIN_UNDEF = 2,
  KOV_PLUGIN_WEAK_UNDEF = 3,
  KOV_PLUGIN_COMMON = 4,
};
enum kov_plugin_symbol_type : uint8_t { KOV_PLUGIN_TYPE_UNKNOWN = 0, KOV_PLUGIN_TYPE_FUNCTION = 1, KOV_PLUGIN_TYPE_VARIABLE = 2 };
enum kov_plugin_section_kind : uint8_t { KOV_PLUGIN_SECTION_DEFAULT = 0, KOV_PLUGIN_SECTION_BSS = 1 };

// A symbol a plug-in reports; the array stays the plug-in's.
struct kov_plugin_symbol {
  const char* name;
  const char* version;
  uint8_t definition;    // kov_plugin_definition
  uint8_t symbol_type;   // kov_plugin_symbol_type
  uint8_t section_kind;  // kov_plugin_section_kind
  uint8_t reserved;
  int32_t visibility;
  uint64_t size;
  const char* comdat_key;
  int32_t resolution;
};

using kov_plugin_claim_hook = int (*)(const kov_plugin_input_file* file, int* claimed);
using kov_plugin_message_fn = int (*)(int level, const char* format, ...);
using kov_plugin_register_claim_hook_fn = int (*)(kov_plugin_claim_hook hook);
using kov_plugin_add_symbols_fn = int (*)(void* handle, int count, const kov_plugin_symbol* symbols);
using kov_plugin_onload_fn = int (*)(const kov_plugin_transfer* table);

// The probe of the plug-in vector; answers no match unless a linker set it up.
kov_probe_cleanup_fn kov_plugin_recognize(kov_file* file);
// Loads one plug-in (by name, or the entry's) and offers it the file; 1 when it claimed the file. With
// list_only the plug-in is only recorded in the list.
int kov_plugin_load(const char* name, struct kov_plugin_entry* entry, kov_file* file, bool list_only);
bool kov_plugin_offer_file(kov_file* file, kov_plugin_input_file* out);
int64_t kov_plugin_read_symbols(kov_file* file, kov_symbol** symbols);

// Callbacks for plug-ins.
int kov_plugin_message(int level, const char* format, ...);
int kov_plugin_register_claim_hook(kov_plugin_claim_hook hook);
int kov_plugin_add_symbols(void* handle, int count, const kov_plugin_symbol* symbols);
int kov_plugin_add_symbols_v2(void* handle, int count, const kov_plugin_symbol* symbols);

// Settings and queries for a linker.
void kov_plugin_set_program_name(const char* name);
void kov_plugin_choose_plugin(const char* file_name);
void kov_plugin_set_linker_recognizer(kov_probe_cleanup_fn (*recognizer)(kov_file* file, bool flag));
// The directories searched for plug-ins (null-terminated list; null restores the configured ones). Only regular
// "*.so" files of directories that neither the group nor others may write are loaded.
void kov_plugin_set_search_directories(const char* const* directories);
bool kov_plugin_any_loaded();
bool kov_is_plugin_target(const kov_target_vector* vector);
bool kov_plugin_ask_linker_recognizer(kov_file* file);
