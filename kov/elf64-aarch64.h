// The AArch64 ELF back end (LP64 and ILP32): its per-file and per-section data and the routines other files call.
#pragma once

#include "kov/elf-write.h"

enum aarch64_plt_kind : uint32_t { AARCH64_PLT_PLAIN = 0, AARCH64_PLT_BTI = 1, AARCH64_PLT_PAC = 2, AARCH64_PLT_BTI_PAC = 3 };

inline constexpr uint32_t AARCH64_FEATURE_PROPERTY = 0xc0000000;
inline constexpr uint32_t AARCH64_FEATURE_BTI = 1;
inline constexpr uint32_t AARCH64_FEATURE_PAC = 2;

struct elf_aarch64_file_data {
  elf_file_data elf;
  void* local_link_data;
  int quiet_enum_size_mismatch;
  int quiet_wchar_size_mismatch;
  uint32_t feature_and_bits;
  int quiet_forced_bti;
  aarch64_plt_kind plt_kind;
  // Set once a probe accepted the file: from then on its sections are kept in the process-wide section list.
  bool sections_listed;
};

struct aarch64_map_entry {
  uint64_t address;
  char kind;
};

struct elf_aarch64_section_data {
  elf_section_private elf;
  uint32_t map_count;
  uint32_t map_capacity;
  aarch64_map_entry* map;
};

// The AArch64 data of a file, or null when the file is not an ELF file probed by an AArch64 vector.
elf_aarch64_file_data* elf_aarch64_data(const kov_file* file);

// Relocation descriptions (both data models).
const kov_howto* elf64_aarch64_howto_for_internal_code(kov_reloc_code code);
const kov_howto* elf32_aarch64_howto_for_internal_code(kov_reloc_code code);
const kov_howto* elf64_aarch64_howto_for_code(kov_file* file, kov_reloc_code code);
const kov_howto* elf32_aarch64_howto_for_code(kov_file* file, kov_reloc_code code);
kov_reloc_code elf64_aarch64_code_for_type(kov_file* file, uint32_t type);
kov_reloc_code elf32_aarch64_code_for_type(kov_file* file, uint32_t type);
bool elf64_aarch64_howto_for_reloc(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);
bool elf32_aarch64_howto_for_reloc(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);
const kov_howto* elf64_aarch64_howto_for_name(kov_file* file, const char* name);
const kov_howto* elf32_aarch64_howto_for_name(kov_file* file, const char* name);

// Property and core notes (shared by both data models).
elf_property_kind aarch64_elf_parse_property(kov_file* file, uint32_t type, const uint8_t* data, uint32_t size);
bool aarch64_elf_read_core_status(kov_file* file, elf_note* note);
bool aarch64_elf_read_core_process_info(kov_file* file, elf_note* note);
char* aarch64_elf_make_core_note(kov_file* file, char* buffer, int* length, int note_type, ...);
bool elf64_aarch64_merge_property(kov_link_info* info, kov_file* first, kov_file* other, elf_property* a,
                                  elf_property* b);
bool elf32_aarch64_merge_property(kov_link_info* info, kov_file* first, kov_file* other, elf_property* a,
                                  elf_property* b);
kov_file* elf64_aarch64_link_setup_properties(kov_link_info* info);
kov_file* elf32_aarch64_link_setup_properties(kov_link_info* info);
void aarch64_elf_fixup_property_list(kov_link_info* info, elf_property_node** list);
bool elf64_aarch64_fill_file_header(kov_file* file, kov_link_info* info);

// Recognition and description.
bool elf64_aarch64_make_object(kov_file* file);
bool elf64_aarch64_after_probe(kov_file* file);
bool elf32_aarch64_after_probe(kov_file* file);
void elf64_aarch64_process_symbol(kov_file* file, kov_symbol* symbol);
uint64_t elf64_aarch64_function_symbol_size(const kov_symbol* symbol, const kov_section* section, uint64_t* start);
uint64_t elf64_aarch64_plt_entry_address(uint64_t index, const kov_section* plt, const kov_reloc_entry* reloc);
bool elf64_aarch64_set_private_flags(kov_file* file, uint32_t flags);
bool elf64_aarch64_print_private_flags(kov_file* file, std::FILE* stream);
// Number of sections currently listed for one copy of the back end (ILP32 when `ilp32`).
unsigned aarch64_section_list_size(bool ilp32);

extern const elf_backend_hooks elf64_aarch64_hooks;
extern const elf_backend_hooks elf32_aarch64_hooks;
extern const elf_backend_hooks elf64_aarch64_cloudabi_hooks;
extern const elf_backend_hooks elf32_aarch64_cloudabi_hooks;
extern const kov_target_vector kov_vec_elf64_littleaarch64_cloudabi;
extern const kov_target_vector kov_vec_elf64_bigaarch64_cloudabi;
extern const kov_target_vector kov_vec_elf32_littleaarch64_cloudabi;
extern const kov_target_vector kov_vec_elf32_bigaarch64_cloudabi;
