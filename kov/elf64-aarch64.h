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

// ---------------------------------------------------------------------------------------------------------------
// The link back end (elfnn-aarch64, built once per data model). Each entry exists as elf64_aarch64_* (LP64) and
// elf32_aarch64_* (ILP32).

struct elf_aarch64_link_table;
struct elf_aarch64_link_entry;
using aarch64_make_stub_section_fn = kov_section* (*)(const char* name, kov_section* link_section);
using aarch64_layout_again_fn = void (*)();

kov_link_symbol_table* elf64_aarch64_link_table_create(kov_file* output);
elf_link_entry* elf64_aarch64_local_ifunc_entry(kov_link_info* info, kov_file* input, const elf_reloc_record* reloc,
                                       bool create);
bool elf64_aarch64_check_relocs(kov_file* input, kov_link_info* info, kov_section* section,
                       const elf_reloc_record* relocs);
bool elf64_aarch64_settle_dynamic_symbol(kov_link_info* info, elf_link_entry* entry);
void elf64_aarch64_copy_indirect_link(kov_link_info* info, elf_link_entry* direct, elf_link_entry* indirect);
void elf64_aarch64_merge_symbol_other_bits(elf_link_entry* entry, unsigned st_other, bool definition, bool dynamic);
bool elf64_aarch64_symbol_needs_hash(elf_link_entry* entry);
void elf64_aarch64_choose_plt_templates(kov_link_info* info, aarch64_plt_kind kind);
bool elf64_aarch64_make_got_section(kov_file* dynamic_object, kov_link_info* info);
bool elf64_aarch64_create_dynamic_sections(kov_file* dynamic_object, kov_link_info* info);
bool elf64_aarch64_presize_dynamic_sections(kov_file* output, kov_link_info* info);
bool elf64_aarch64_size_dynamic_sections(kov_file* output, kov_link_info* info);
bool elf64_aarch64_finish_dynamic_symbol(kov_file* output, kov_link_info* info, elf_link_entry* entry,
                                elf_symbol_record* symbol);
bool elf64_aarch64_finish_dynamic_sections(kov_file* output, kov_link_info* info);
int elf64_aarch64_classify_dynamic_reloc(kov_link_info* info, const kov_section* section, const elf_reloc_record* reloc);
int elf64_aarch64_relocate_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                          uint8_t* contents, elf_reloc_record* relocs, elf_symbol_record* local_symbols,
                          kov_section** local_sections);
void elf64_aarch64_set_options(kov_file* output, kov_link_info* info, int quiet_enum_size_mismatch,
                      int quiet_wchar_size_mismatch, int pic_stubs, int erratum_835769_fix,
                      int erratum_843419_fix, int skip_dynamic_reloc_apply, uint64_t plt_setting);
int elf64_aarch64_setup_section_lists(kov_file* output, kov_link_info* info);
void elf64_aarch64_next_input_section(kov_link_info* info, kov_section* section);
bool elf64_aarch64_size_stubs(kov_file* output, kov_file* stub_file, kov_link_info* info, int64_t group_size,
                     aarch64_make_stub_section_fn make_stub_section, aarch64_layout_again_fn layout_again);
bool elf64_aarch64_build_stubs(kov_link_info* info);
void elf64_aarch64_init_section_maps(kov_file* input);
bool elf64_aarch64_write_section(kov_file* output, kov_link_info* info, kov_section* section, uint8_t* contents);
bool elf64_aarch64_erratum_patch_failed(kov_link_info* info);
bool elf64_aarch64_write_local_arch_symbols(kov_file* output, kov_link_info* info, elf_final_link_state* state,
                                            elf_output_symbol_fn write);


kov_link_symbol_table* elf32_aarch64_link_table_create(kov_file* output);
elf_link_entry* elf32_aarch64_local_ifunc_entry(kov_link_info* info, kov_file* input, const elf_reloc_record* reloc,
                                       bool create);
bool elf32_aarch64_check_relocs(kov_file* input, kov_link_info* info, kov_section* section,
                       const elf_reloc_record* relocs);
bool elf32_aarch64_settle_dynamic_symbol(kov_link_info* info, elf_link_entry* entry);
void elf32_aarch64_copy_indirect_link(kov_link_info* info, elf_link_entry* direct, elf_link_entry* indirect);
void elf32_aarch64_merge_symbol_other_bits(elf_link_entry* entry, unsigned st_other, bool definition, bool dynamic);
bool elf32_aarch64_symbol_needs_hash(elf_link_entry* entry);
void elf32_aarch64_choose_plt_templates(kov_link_info* info, aarch64_plt_kind kind);
bool elf32_aarch64_make_got_section(kov_file* dynamic_object, kov_link_info* info);
bool elf32_aarch64_create_dynamic_sections(kov_file* dynamic_object, kov_link_info* info);
bool elf32_aarch64_presize_dynamic_sections(kov_file* output, kov_link_info* info);
bool elf32_aarch64_size_dynamic_sections(kov_file* output, kov_link_info* info);
bool elf32_aarch64_finish_dynamic_symbol(kov_file* output, kov_link_info* info, elf_link_entry* entry,
                                elf_symbol_record* symbol);
bool elf32_aarch64_finish_dynamic_sections(kov_file* output, kov_link_info* info);
int elf32_aarch64_classify_dynamic_reloc(kov_link_info* info, const kov_section* section, const elf_reloc_record* reloc);
int elf32_aarch64_relocate_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                          uint8_t* contents, elf_reloc_record* relocs, elf_symbol_record* local_symbols,
                          kov_section** local_sections);
void elf32_aarch64_set_options(kov_file* output, kov_link_info* info, int quiet_enum_size_mismatch,
                      int quiet_wchar_size_mismatch, int pic_stubs, int erratum_835769_fix,
                      int erratum_843419_fix, int skip_dynamic_reloc_apply, uint64_t plt_setting);
int elf32_aarch64_setup_section_lists(kov_file* output, kov_link_info* info);
void elf32_aarch64_next_input_section(kov_link_info* info, kov_section* section);
bool elf32_aarch64_size_stubs(kov_file* output, kov_file* stub_file, kov_link_info* info, int64_t group_size,
                     aarch64_make_stub_section_fn make_stub_section, aarch64_layout_again_fn layout_again);
bool elf32_aarch64_build_stubs(kov_link_info* info);
void elf32_aarch64_init_section_maps(kov_file* input);
bool elf32_aarch64_write_section(kov_file* output, kov_link_info* info, kov_section* section, uint8_t* contents);
bool elf32_aarch64_erratum_patch_failed(kov_link_info* info);
bool elf32_aarch64_write_local_arch_symbols(kov_file* output, kov_link_info* info, elf_final_link_state* state,
                                            elf_output_symbol_fn write);

extern const elf_backend_hooks elf64_aarch64_hooks;
extern const elf_backend_hooks elf32_aarch64_hooks;
extern const elf_backend_hooks elf64_aarch64_cloudabi_hooks;
extern const elf_backend_hooks elf32_aarch64_cloudabi_hooks;
extern const kov_target_vector kov_vec_elf64_littleaarch64_cloudabi;
extern const kov_target_vector kov_vec_elf64_bigaarch64_cloudabi;
extern const kov_target_vector kov_vec_elf32_littleaarch64_cloudabi;
extern const kov_target_vector kov_vec_elf32_bigaarch64_cloudabi;
