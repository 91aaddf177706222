// Generic ELF support shared by every ELF target: internal records, back-end records, per-file and per-section data.
#pragma once

#include "kov/elf-defs.h"
#include "kov/kov.h"

#include <cstdint>

struct elf_link_entry;
struct elf_link_table;
struct elf_reloc_cookie;
struct elf_strtab;
struct elf_segment_plan;
struct elf_note;
struct elf_property;
struct elf_property_node;
struct elf_backend_hooks;
struct dwarf_debug_state;

// ---------------------------------------------------------------------------------------------------------------
// Class-independent internal forms of the ELF records

struct elf_file_header {
  uint8_t e_ident[elf::EI_NIDENT];
  uint64_t e_entry;
  uint64_t e_phoff;
  uint64_t e_shoff;
  uint32_t e_version;
  uint32_t e_flags;
  uint16_t e_type;
  uint16_t e_machine;
  uint32_t e_ehsize;
  uint32_t e_phentsize;
  uint32_t e_phnum;
  uint32_t e_shentsize;
  uint32_t e_shnum;
  uint32_t e_shstrndx;
};

struct elf_section_header {
  uint32_t sh_name;
  uint32_t sh_type;
  uint64_t sh_flags;
  uint64_t sh_addr;
  uint64_t sh_offset;
  uint64_t sh_size;
  uint32_t sh_link;
  uint32_t sh_info;
  uint64_t sh_addralign;
  uint64_t sh_entsize;
  // Not in the file: the section made from the header, and the header's contents once loaded.
  kov_section* section;
  uint8_t* contents;
};

struct elf_segment_header {
  uint32_t p_type;
  uint32_t p_flags;
  uint64_t p_offset;
  uint64_t p_vaddr;
  uint64_t p_paddr;
  uint64_t p_filesz;
  uint64_t p_memsz;
  uint64_t p_align;
};

struct elf_symbol_record {
  uint64_t st_value;
  uint64_t st_size;
  uint32_t st_name;
  uint8_t st_info;
  uint8_t st_other;
  uint8_t st_target_internal;  // free for the back end
  uint32_t st_shndx;
};

struct elf_reloc_record {
  uint64_t r_offset;
  uint64_t r_info;
  int64_t r_addend;
};

struct elf_dyn_record {
  uint64_t d_tag;
  uint64_t d_val;
};

// ---------------------------------------------------------------------------------------------------------------
// The ELF-class record: external sizes and the converters of one class

struct elf_size_ops {
  uint8_t file_header_size;
  uint8_t segment_header_size;
  uint8_t section_header_size;
  uint8_t rel_size;
  uint8_t rela_size;
  uint8_t symbol_size;
  uint8_t dyn_size;
  uint8_t note_header_size;
  uint8_t hash_entry_size;
  uint8_t relocs_per_external_reloc;
  uint8_t address_bits;
  uint8_t log2_file_align;
  uint8_t elf_class;
  uint8_t elf_version;

  // The writing operations of the class (elf-write.h): 0 or -1; true on success; true; failed flag (bool*).
  int (*write_segment_headers)(kov_file* file, const elf_segment_header* headers, unsigned count);
  bool (*write_headers)(kov_file* file);
  bool (*feed_checksum)(kov_file* file, bool (*consumer)(const void* bytes, uint64_t length, void* argument),
                        void* argument);
  void (*write_relocs)(kov_file* file, kov_section* section, void* failed);
  bool (*decode_symbol)(const kov_file* file, const void* bytes, const void* shndx, elf_symbol_record* out);
  void (*encode_symbol)(const kov_file* file, const elf_symbol_record* record, void* bytes, void* shndx);
  // Caches the relocations in the section; their symbol pointers point into `symbols`, which must outlive them.
  bool (*read_reloc_table)(kov_file* file, kov_section* section, kov_symbol** symbols, bool dynamic);
  int64_t (*load_symbol_table)(kov_file* file, kov_symbol** symbols, bool dynamic);
  void (*decode_dyn)(const kov_file* file, const void* bytes, elf_dyn_record* out);
  void (*encode_dyn)(const kov_file* file, const elf_dyn_record* record, void* bytes);
  void (*decode_rel)(const kov_file* file, const void* bytes, elf_reloc_record* out);
  void (*encode_rel)(const kov_file* file, const elf_reloc_record* record, void* bytes);
  void (*decode_rela)(const kov_file* file, const void* bytes, elf_reloc_record* out);
  void (*encode_rela)(const kov_file* file, const elf_reloc_record* record, void* bytes);
};

extern const elf_size_ops elf64_size_ops;
extern const elf_size_ops elf32_size_ops;

// ---------------------------------------------------------------------------------------------------------------
// Back-end records

enum elf_os_variant : uint32_t { ELF_OS_GENERIC = 0, ELF_OS_SOLARIS = 1, ELF_OS_VXWORKS = 2, ELF_OS_NACL = 3 };

enum elf_private_layout_id : uint32_t {
  ELF_LAYOUT_AARCH64 = 1,
  ELF_LAYOUT_ARM = 4,
  ELF_LAYOUT_AVR = 5,
  ELF_LAYOUT_I386 = 12,
  ELF_LAYOUT_X86_64 = 33,
  ELF_LAYOUT_XTENSA = 34,
  ELF_LAYOUT_RISCV = 37,
  ELF_LAYOUT_GENERIC = 38,
  ELF_LAYOUT_WASM = 0x4157,
};

// One row of a special-section table: names that give new sections an ELF type and flags.
struct elf_special_section_rule {
  const char* name;
  uint32_t prefix_length;
  int32_t suffix_length;
  uint32_t sh_type;
  uint64_t sh_flags;
};

enum elf_property_kind : uint32_t {
  ELF_PROPERTY_UNKNOWN = 0,
  ELF_PROPERTY_IGNORED = 1,
  ELF_PROPERTY_CORRUPT = 2,
  ELF_PROPERTY_REMOVE = 3,
  ELF_PROPERTY_NUMBER = 4,
};

// Option bits of a back-end record.
namespace elf_option {
inline constexpr uint32_t COLLECT_CONSTRUCTORS = 1u << 0;
inline constexpr uint32_t ALLOW_TYPE_CHANGE = 1u << 1;
inline constexpr uint32_t REL_ALLOWED = 1u << 2;
inline constexpr uint32_t RELA_ALLOWED = 1u << 3;
inline constexpr uint32_t RELA_BY_DEFAULT = 1u << 4;
inline constexpr uint32_t RELA_FOR_PLT_AND_COPIES = 1u << 5;
inline constexpr uint32_t RELOCATABLE_ADJUSTS_ADDENDS = 1u << 6;
inline constexpr uint32_t DTRELSZ_WITHOUT_PLT = 1u << 7;
inline constexpr uint32_t SIGN_EXTEND_ADDRESSES = 1u << 8;
inline constexpr uint32_t USES_GOT_PLT = 1u << 9;
inline constexpr uint32_t PLT_NOT_WRITABLE = 1u << 10;
inline constexpr uint32_t DEFINES_PLT_SYMBOL = 1u << 11;
inline constexpr uint32_t PLT_WITHOUT_CONTENTS = 1u << 12;
inline constexpr uint32_t PLT_ALIGN_SHIFT = 13;
inline constexpr uint32_t SUPPORTS_GC = 1u << 17;
inline constexpr uint32_t SUPPORTS_GC_REFCOUNT = 1u << 18;
inline constexpr uint32_t DEFINES_GOT_SYMBOL = 1u << 19;
inline constexpr uint32_t USES_DYNBSS = 1u << 20;
inline constexpr uint32_t USES_DYNRELRO = 1u << 21;
inline constexpr uint32_t ZERO_PHYSICAL_ADDRESSES = 1u << 22;
inline constexpr uint32_t AVOID_PAGE_ALIAS = 1u << 23;
inline constexpr uint32_t EXEC_STACK_DEFAULT = 1u << 24;
inline constexpr uint32_t KEEPS_RAW_SIZE = 1u << 25;
inline constexpr uint32_t PROTECTED_DATA_EXTERNAL = 1u << 26;
inline constexpr uint32_t RENUMBER_DYNAMIC_SYMBOLS = 1u << 27;
inline constexpr uint32_t CORE_PSINFO32_UID16 = 1u << 28;
inline constexpr uint32_t CORE_PSINFO64_UID16 = 1u << 29;
}  // namespace elf_option

using elf_memory_reader_fn = int (*)(uint64_t address, uint8_t* buffer, uint64_t length);
// Hooks of the exception-frame editing have this placeholder type until that layer is built; every record of this
// system leaves them null.
using elf_link_time_hook = void (*)();
struct elf_final_link_state;
struct elf_reloc_part;
// The section a relocation keeps alive in section collection (an entry for a global symbol, else a local symbol).
using elf_gc_mark_hook = kov_section* (*)(kov_section* section, kov_link_info* info, const elf_reloc_record* reloc,
                                          elf_link_entry* entry, const elf_symbol_record* symbol);
// The writer of one output symbol: 0 failure, 1 written, another answer of the back end's on_output_symbol.
using elf_output_symbol_fn = int (*)(elf_final_link_state* state, const char* name, elf_symbol_record* symbol,
                                     kov_section* section, elf_link_entry* entry);

// The constant record of one ELF back end. Hook numbers follow the fixed order of the hook list.
struct elf_backend_hooks {
  kov_arch_number architecture;
  uint32_t private_layout_id;
  elf_os_variant os_variant;
  int32_t machine_number;
  int32_t required_os_abi;
  uint64_t max_page_size;
  uint64_t min_page_size;
  uint64_t common_page_size;
  uint64_t relro_page_size;
  kov_section_flags dynamic_section_flags;
  const void* arch_private_data;

  bool (*rela_howto_lookup)(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);  // 1
  bool (*rel_howto_lookup)(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);   // 2
  bool (*symbol_is_global)(kov_file* file, const kov_symbol* symbol);                                 // 3
  bool (*after_probe)(kov_file* file);                                                                // 4
  void (*process_symbol)(kov_file* file, kov_symbol* symbol);                                         // 5
  void (*process_symbol_table)(kov_file* file, void* first, unsigned count);                          // 6
  unsigned (*symbol_type_of)(const elf_symbol_record* record, unsigned type);                          // 7
  kov_link_symbol_entry* (*archive_member_symbol_lookup)(kov_file* file, kov_link_info* info, const char* name);  // 8
  bool (*name_section_symbols)(kov_file* file);                                                       // 9
  bool (*process_section)(kov_file* file, elf_section_header* header);                                // 10
  bool (*section_from_header)(kov_file* file, elf_section_header* header, const char* name, unsigned index);  // 11
  bool (*section_flags_from_header)(const elf_section_header* header);                                // 12
  const elf_special_section_rule* (*special_section_lookup)(kov_file* file, kov_section* section);     // 13
  bool (*section_from_segment)(kov_file* file, const elf_segment_header* header, unsigned index,
                               const char* type_word);                                                // 14
  bool (*fill_section_header)(kov_file* file, elf_section_header* header, kov_section* section);      // 15
  bool (*section_index_of)(kov_file* file, const kov_section* section, uint32_t* index);              // 16
  bool (*on_add_symbol)(kov_file* file, kov_link_info* info, elf_symbol_record* symbol, const char** name,
                        kov_symbol_flags* flags, kov_section** section, uint64_t* value);             // 17
  int (*on_output_symbol)(kov_link_info* info, const char* name, elf_symbol_record* symbol, kov_section* section,
                          elf_link_entry* entry);                                                     // 18
  bool (*create_dynamic_sections)(kov_file* file, kov_link_info* info);                               // 19
  bool (*skip_section_dynamic_symbol)(kov_file* output, kov_link_info* info, kov_section* section);   // 20
  bool (*reloc_targets_compatible)(const kov_target_vector* input, const kov_target_vector* output);  // 21
  bool (*check_relocs)(kov_file* file, kov_link_info* info, kov_section* section,
                       const elf_reloc_record* relocs);                                               // 22
  bool (*check_link_directives)(kov_file* file, kov_link_info* info);                                 // 23
  bool (*note_as_needed_library)(kov_file* file, kov_link_info* info, int action);                    // 24
  bool (*settle_dynamic_symbol)(kov_link_info* info, elf_link_entry* entry);                          // 25
  bool (*presize_dynamic_sections)(kov_file* output, kov_link_info* info);                            // 26
  bool (*size_dynamic_sections)(kov_file* output, kov_link_info* info);                               // 27
  bool (*strip_empty_dynamic_sections)(kov_link_info* info);                                          // 28
  void (*choose_index_section)(kov_file* output, kov_link_info* info);                                // 29
  // 0 failure, 1 success, 2 success and the relocations go to the output as well.
  int (*relocate_section)(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                          uint8_t* contents, elf_reloc_record* relocs, elf_symbol_record* local_symbols,
                          kov_section** local_sections);                                              // 30
  bool (*finish_dynamic_symbol)(kov_file* output, kov_link_info* info, elf_link_entry* entry,
                                elf_symbol_record* symbol);                                           // 31
  bool (*finish_dynamic_sections)(kov_file* output, kov_link_info* info);                             // 32
  void (*before_write)(kov_file* file, kov_link_info* info);                                          // 33
  bool (*after_write)(kov_file* file);                                                                // 34
  int (*extra_segment_count)(kov_file* file, kov_link_info* info);                                    // 35
  bool (*adjust_segment_map)(kov_file* file, kov_link_info* info);                                    // 36
  bool (*adjust_file_headers)(kov_file* file, kov_link_info* info);                                   // 37
  bool (*allow_non_load_segment)(kov_file* file, const elf_segment_header* headers, unsigned count);  // 38
  void (*gc_roots)(kov_link_info* info);                                                              // 39
  bool (*gc_keep_dynamic_refs)(kov_link_symbol_entry* entry, void* info);                             // 40
  elf_gc_mark_hook gc_reloc_target;                                                                   // 41
  bool (*gc_mark_extra)(kov_link_info* info, elf_gc_mark_hook mark);                                  // 42
  bool (*fill_file_header)(kov_file* file, kov_link_info* info);                                      // 43
  const char* (*print_symbol_extra)(kov_file* file, std::FILE* stream, kov_symbol* symbol);          // 44
  bool (*write_local_arch_symbols)(kov_file* output, kov_link_info* info, elf_final_link_state* state,
                                   elf_output_symbol_fn write);                                       // 45
  bool (*write_arch_symbols)(kov_file* output, kov_link_info* info, elf_final_link_state* state,
                             elf_output_symbol_fn write);                                             // 46
  uint64_t (*filter_import_library_symbols)(kov_file* output, kov_link_info* info, kov_symbol** symbols,
                                            uint64_t count);                                          // 47
  void (*copy_indirect_link)(kov_link_info* info, elf_link_entry* target, elf_link_entry* indirect);  // 48
  void (*make_symbol_local)(kov_link_info* info, elf_link_entry* entry, bool force);                  // 49
  bool (*fix_symbol)(kov_link_info* info, elf_link_entry* entry);                                     // 50
  void (*merge_symbol_other_bits)(elf_link_entry* entry, unsigned st_other, bool definition, bool dynamic);  // 51
  const char* (*dynamic_tag_name)(uint64_t tag);                                                      // 52
  bool (*ignore_undefined_symbol)(elf_link_entry* entry);                                             // 53
  bool (*write_output_relocs)(kov_file* output, kov_section* input_section, elf_section_header* header,
                              elf_reloc_record* relocs, elf_link_entry** entries);                    // 54
  void (*update_relocs)(kov_section* section, elf_reloc_part* part);                                  // 55
  uint32_t (*count_output_relocs)(kov_link_info* info, kov_section* section);                         // 56
  uint32_t (*count_extra_relocs)(kov_section* section);                                               // 57
  bool (*sort_relocs_wanted)(kov_section* section);                                                   // 58
  bool (*read_core_status)(kov_file* file, elf_note* note);                                           // 59
  bool (*read_core_process_info)(kov_file* file, elf_note* note);                                     // 60
  bool (*read_freebsd_core_status)(kov_file* file, elf_note* note);                                   // 61
  char* (*make_core_note)(kov_file* file, char* buffer, int* length, int note_type, ...);             // 62
  uint32_t (*section_flag_by_name)(const char* name);                                                 // 63
  int (*classify_dynamic_reloc)(kov_link_info* info, const kov_section* section,
                                const elf_reloc_record* reloc);                                       // 64
  bool (*discard_debug_info)(kov_file* file, elf_reloc_cookie* cookie, kov_link_info* info);          // 65
  bool (*skip_discarded_reloc_check)(kov_section* section);                                           // 66
  unsigned (*discarded_section_action)(kov_section* section);                                         // 67
  unsigned (*eh_frame_addr_size)(kov_file* file, kov_section* section);                               // 68
  bool (*eh_frame_relative_ok)(kov_file* file, kov_link_info* info, kov_section* section);            // 69
  bool (*eh_frame_lsda_relative_ok)(kov_file* file, kov_link_info* info, kov_section* section);       // 70
  unsigned (*encode_eh_frame_address)(kov_file* output, kov_link_info* info, kov_section* output_section,
                                      uint64_t offset, kov_section* location_section, uint64_t location_offset,
                                      uint64_t* value);                                              // 71
  bool (*write_section)(kov_file* output, kov_link_info* info, kov_section* section, uint8_t* contents);  // 72
  bool (*local_symbol_is_section)(kov_file* output);                                                  // 73
  elf_link_time_hook spare_hooks_74_to_76[3];                                                         // 74-76
  kov_file* (*object_from_memory)(kov_file* templ, uint64_t address, uint64_t size, uint64_t* load_base,
                                  elf_memory_reader_fn reader);                                       // 77
  bool (*core_build_id)(kov_file* file, uint64_t offset);                                             // 78
  uint64_t (*plt_entry_address)(uint64_t index, const kov_section* plt, const kov_reloc_entry* reloc);  // 79
  bool (*is_common_definition)(const elf_symbol_record* symbol);                                      // 80
  uint32_t (*common_symbol_index)(kov_section* section);                                              // 81
  kov_section* (*common_symbol_section)(kov_section* section);                                        // 82
  bool (*resolve_symbol_merge)(elf_link_entry* entry, const elf_symbol_record* symbol, kov_section** section,
                               bool new_definition, bool old_definition, kov_file* old_file,
                               kov_section* old_section);                                             // 83
  bool (*symbol_needs_hash)(elf_link_entry* entry);                                                   // 84
  void (*record_alternative_hash_symbol)(elf_link_entry* entry, uint64_t offset);                     // 85
  bool (*type_is_function)(unsigned type);                                                            // 86
  uint64_t (*function_symbol_size)(const kov_symbol* symbol, const kov_section* section, uint64_t* start);  // 87
  kov_section* (*reloc_section_for)(kov_file* file, const char* name);                                // 88
  bool (*copy_special_header_links)(kov_file* input, kov_file* output, const elf_section_header* in,
                                    elf_section_header* out);                                         // 89
  void (*error_reporter)(const char* format, ...);                                                    // 90
  const char* plt_reloc_section_name;
  int32_t alt_machine_code_1;
  int32_t alt_machine_code_2;
  const elf_size_ops* size_ops;
  const elf_special_section_rule* special_section_table;
  uint64_t got_reserved_size;
  uint64_t (*got_entry_size)(kov_file* output, kov_link_info* info, elf_link_entry* entry, kov_file* input,
                             uint64_t index);                                                         // 91
  const char* attr_vendor_name;
  const char* attr_section_name;
  unsigned (*attr_tag_kind)(unsigned tag);                                                            // 92
  uint32_t attr_section_type;
  unsigned (*attr_write_order)(unsigned position);                                                    // 93
  bool (*attr_unknown_tag)(kov_file* file, unsigned tag);                                             // 94
  elf_property_kind (*parse_property_note)(kov_file* file, uint32_t type, const uint8_t* data,
                                           uint32_t size);                                            // 95
  bool (*merge_property_notes)(kov_link_info* info, kov_file* first, kov_file* other, elf_property* a,
                               elf_property* b);                                                      // 96
  kov_file* (*setup_property_notes)(kov_link_info* info);                                             // 97
  void (*fixup_property_notes)(kov_link_info* info, elf_property_node** list);                        // 98
  unsigned (*compact_unwind_encoding)(kov_link_info* info);                                           // 99
  uint32_t (*no_unwind_opcode)(kov_link_info* info);                                                  // 100
  uint32_t (*output_symbol_section_index)(kov_file* file, const elf_symbol_record* record, uint32_t index);  // 101
  bool (*init_secondary_relocs)(kov_file* file, elf_section_header* header, const char* name,
                                unsigned index);                                                      // 102
  bool (*read_secondary_relocs)(kov_file* file, kov_section* section, kov_symbol** symbols, bool dynamic);  // 103
  bool (*write_secondary_relocs)(kov_file* file, kov_section* section);                               // 104
  uint32_t static_tls_align;
  uint32_t stack_segment_align;
  uint32_t string_section_flags;
  uint32_t option_bits;
};

// ---------------------------------------------------------------------------------------------------------------
// Symbol versions

struct elf_version_def_aux {
  uint32_t vda_name;
  uint32_t vda_next;
  const char* name;
  elf_version_def_aux* next;
};

struct elf_version_def {
  uint16_t vd_version;
  uint16_t vd_flags;
  uint16_t vd_ndx;
  uint16_t vd_cnt;
  uint32_t vd_hash;
  uint32_t vd_aux;
  uint32_t vd_next;
  kov_file* file;
  const char* name;
  elf_version_def* next;
  elf_version_def_aux* aux;
  void* export_info;
  // The version number a link that refers to this definition gives it (the output's need entry has it plus 1).
  uint32_t expected_reference;
};

struct elf_version_need_aux {
  uint32_t vna_hash;
  uint16_t vna_flags;
  uint16_t vna_other;
  uint32_t vna_name;
  uint32_t vna_next;
  const char* name;
  elf_version_need_aux* next;
};

struct elf_version_need {
  uint16_t vn_version;
  uint16_t vn_cnt;
  uint32_t vn_file;
  uint32_t vn_aux;
  uint32_t vn_next;
  kov_file* file;
  const char* file_name;
  elf_version_need_aux* aux;
  elf_version_need* next;
};

// ---------------------------------------------------------------------------------------------------------------
// Object attributes and program properties

enum elf_attr_vendor : unsigned { ELF_ATTR_PROC = 0, ELF_ATTR_ZUL = 1 };
inline constexpr unsigned ELF_ATTR_ARRAY_TAGS = 71;
inline constexpr unsigned ELF_ATTR_TYPE_INT = 1;
inline constexpr unsigned ELF_ATTR_TYPE_STR = 2;
inline constexpr unsigned ELF_ATTR_TYPE_NO_DEFAULT = 4;
inline constexpr unsigned ELF_ATTR_TYPE_ERROR = 8;
inline constexpr unsigned ELF_TAG_FILE = 1;
inline constexpr unsigned ELF_TAG_COMPATIBILITY = 32;

struct elf_attribute_value {
  uint32_t kind;
  uint32_t integer;
  const char* string;
};

struct elf_attribute_node {
  elf_attribute_node* next;
  uint32_t tag;
  elf_attribute_value value;
};

struct elf_property {
  uint32_t pr_type;
  uint32_t pr_datasz;
  uint64_t value;
  elf_property_kind kind;
};

struct elf_property_node {
  elf_property_node* next;
  elf_property property;
};

inline constexpr uint32_t ZUL_PROPERTY_STACK_SIZE = 1;
inline constexpr uint32_t ZUL_PROPERTY_NO_COPY_ON_PROTECTED = 2;
inline constexpr uint32_t ZUL_PROPERTY_UINT32_AND_LO = 0xb0000000;
inline constexpr uint32_t ZUL_PROPERTY_UINT32_AND_HI = 0xb0007fff;
inline constexpr uint32_t ZUL_PROPERTY_UINT32_OR_LO = 0xb0008000;
inline constexpr uint32_t ZUL_PROPERTY_UINT32_OR_HI = 0xb000ffff;
inline constexpr uint32_t ZUL_PROPERTY_LOPROC = 0xc0000000;
inline constexpr uint32_t ZUL_PROPERTY_HIPROC = 0xdfffffff;

// ---------------------------------------------------------------------------------------------------------------
// Notes

struct elf_note {
  uint32_t name_size;
  uint32_t desc_size;
  uint32_t type;
  const uint8_t* name_bytes;
  const uint8_t* desc_bytes;
  uint64_t desc_position;
};

struct elf_sdt_note {
  elf_sdt_note* next;
  uint64_t size;
  uint8_t data[1];
};

// ---------------------------------------------------------------------------------------------------------------
// Per-file data

struct elf_shndx_entry {
  elf_section_header header;
  uint32_t index;
  elf_shndx_entry* next;
};

struct elf_core_data {
  int32_t signal;
  int32_t pid;
  int32_t lwpid;
  const char* program;
  const char* command;
};

// The output part of a file opened for writing; the writer fills it.
struct elf_output_state {
  elf_segment_plan* segment_map;
  elf_strtab* section_names;
  // The symbol names while the symbol table is built and until ".strtab" is written.
  elf_strtab* symbol_names;
  // The link that writes this file, when a link does (null for a copy).
  kov_link_info* link_info;
  kov_symbol** section_symbols;
  kov_section* eh_frame_hdr_section;
  bool (*build_id_writer)(kov_file* file);
  const char* build_id_style;
  kov_section* build_id_section;
  uint64_t program_header_size;
  uint64_t next_file_offset;
  uint32_t section_symbol_count;
  uint32_t section_name_table_index;
  uint32_t string_table_index;
  uint32_t stack_flags;
  uint8_t flags_initialised;
};

struct elf_file_data {
  elf_file_header header;
  elf_section_header** section_headers;
  elf_segment_header* segment_headers;
  elf_section_header symtab_header;
  elf_section_header shstrtab_header;
  elf_section_header strtab_header;
  elf_section_header dynsym_header;
  elf_section_header dynstr_header;
  elf_section_header versym_header;
  elf_section_header verneed_header;
  elf_section_header verdef_header;
  elf_shndx_entry* symtab_shndx_list;
  uint64_t gp_value;
  uint32_t gp_size;
  uint32_t section_count;
  uint8_t* being_built;
  elf_link_entry** symbol_entries;
  void* local_got;
  const char* dt_name;
  const char* dt_audit;
  void* stabs_line_info;
  void* dwarf1_state;
  dwarf_debug_state* dwarf_state;
  void* function_cache;
  uint32_t version_def_count;
  uint32_t version_need_count;
  elf_version_def* version_defs;
  elf_version_need* version_needs;
  kov_section* eh_frame_section;
  void* symbol_buffer;
  elf_property_node* properties;
  elf_attribute_value attributes[2][ELF_ATTR_ARRAY_TAGS];
  elf_attribute_node* other_attributes[2];
  elf_sdt_note* sdt_notes;
  elf_section_header** group_headers;
  uint32_t group_count;
  uint32_t group_search_start;
  uint32_t symtab_index;
  uint32_t dynsym_index;
  uint32_t versym_index;
  uint32_t verdef_index;
  uint32_t verneed_index;
  unsigned private_layout_id : 6;
  unsigned dyn_lib_class : 4;
  unsigned zul_osabi_uses : 4;
  unsigned no_copy_on_protected : 1;
  unsigned bad_symtab : 1;
  unsigned is_pie : 1;  // a shared library's DT_FLAGS_1 has DF_1_PIE
  elf_core_data* core;
  elf_output_state* output;
  // Per-file state of the QNX core-note reader (the thread id of the status note last read).
  int32_t qnx_thread_id;
};

inline constexpr uint32_t ELF_GROUP_COUNT_NONE = 0xffffffff;
inline constexpr unsigned ELF_OSABI_USES_MBIND = 1;
inline constexpr unsigned ELF_OSABI_USES_IFUNC = 2;
inline constexpr unsigned ELF_OSABI_USES_UNIQUE = 4;
inline constexpr unsigned ELF_OSABI_USES_RETAIN = 8;

// ---------------------------------------------------------------------------------------------------------------
// Per-section data

struct elf_reloc_part {
  elf_section_header* header;
  uint32_t count;
  int32_t index;
  elf_link_entry** entry_owners;
};

struct elf_section_private {
  elf_section_header header;
  void* input_flag_info;
  elf_reloc_part rel;
  elf_reloc_part rela;
  int32_t index;
  int32_t dynamic_symbol_index;
  kov_section* linked_section;
  void* cached_relocs;
  void* local_dynamic_relocs;
  kov_section* dynamic_reloc_section;
  // For a member the group's name; for a group section the symbol that names the group (set by a copy).
  union {
    const char* group_name;
    kov_symbol* group_symbol;
  };
  kov_section* group_section;
  kov_section* next_in_group;
  void* fde_list;
  kov_section* eh_frame_entry;
  uint8_t has_secondary_relocs;
  void* info;
};

// The record every ELF kov_symbol lives in.
struct elf_symbol {
  kov_symbol symbol;
  elf_symbol_record elf;
  uint64_t backend_word;
  uint16_t version;
};

struct elf_reloc_symbol_cache {
  kov_file* file;
  uint32_t indices[32];
  elf_symbol_record symbols[32];
};

// ---------------------------------------------------------------------------------------------------------------
// Accessors

inline elf_file_data* elf_data(const kov_file* file) { return static_cast<elf_file_data*>(file->format_data); }
inline const elf_backend_hooks* elf_hooks(const kov_file* file) {
  return static_cast<const elf_backend_hooks*>(file->target->backend_data);
}
inline const elf_size_ops* elf_size(const kov_file* file) { return elf_hooks(file)->size_ops; }
inline elf_section_private* elf_section_data(const kov_section* section) {
  return static_cast<elf_section_private*>(section->format_data);
}
inline elf_symbol* elf_symbol_of(kov_symbol* symbol) { return reinterpret_cast<elf_symbol*>(symbol); }
inline const elf_symbol* elf_symbol_of(const kov_symbol* symbol) { return reinterpret_cast<const elf_symbol*>(symbol); }
// The ELF record around a symbol, or null for a synthetic symbol (the @plt entries): those are plain kov_symbols
// made by the library, with no ELF record behind them to read.
inline const elf_symbol* elf_symbol_record_or_null(const kov_symbol* symbol) {
  return (symbol->flags & KOV_SYM_SYNTHETIC) != 0 ? nullptr : elf_symbol_of(symbol);
}
inline bool elf_is_elf_file(const kov_file* file) {
  return file != nullptr && file->target != nullptr && file->target->flavour == KOV_FLAVOUR_ELF;
}
inline bool elf_has_option(const kov_file* file, uint32_t bit) { return (elf_hooks(file)->option_bits & bit) != 0; }
inline unsigned elf_octets_per_byte(const kov_file* file) {
  return kov_arch_octets_per_unit(kov_file_arch(file), kov_file_machine(file));
}
// Whether the file is an executable or a shared object (whose symbol values and relocation offsets are addresses).
inline bool elf_is_linked_image(const kov_file* file) {
  return (file->flags & (KOV_FILE_EXEC_P | KOV_FILE_DYNAMIC)) != 0;
}

// Overflow-safe test that [offset, offset + size) lies within a file of the given size (0 = unknown passes).
inline bool elf_range_within_file(uint64_t offset, uint64_t size, uint64_t file_size) {
  if (file_size == 0) return true;
  return offset <= file_size && size <= file_size - offset;
}

// ---------------------------------------------------------------------------------------------------------------
// Record conversion

void elf64_decode_file_header(const kov_file* file, const void* bytes, elf_file_header* out);
void elf64_encode_file_header(const kov_file* file, const elf_file_header* header, void* bytes);
void elf32_decode_file_header(const kov_file* file, const void* bytes, elf_file_header* out);
void elf32_encode_file_header(const kov_file* file, const elf_file_header* header, void* bytes);
void elf64_decode_section_header(kov_file* file, const void* bytes, elf_section_header* out);
void elf64_encode_section_header(const kov_file* file, const elf_section_header* header, void* bytes);
void elf32_decode_section_header(kov_file* file, const void* bytes, elf_section_header* out);
void elf32_encode_section_header(const kov_file* file, const elf_section_header* header, void* bytes);
void elf64_decode_segment_header(const kov_file* file, const void* bytes, elf_segment_header* out);
void elf64_encode_segment_header(const kov_file* file, const elf_segment_header* header, void* bytes);
void elf32_decode_segment_header(const kov_file* file, const void* bytes, elf_segment_header* out);
void elf32_encode_segment_header(const kov_file* file, const elf_segment_header* header, void* bytes);
bool elf64_decode_symbol(const kov_file* file, const void* bytes, const void* shndx, elf_symbol_record* out);
void kov_elf64_swap_symbol_out(const kov_file* file, const elf_symbol_record* record, void* bytes, void* shndx);
bool elf32_decode_symbol(const kov_file* file, const void* bytes, const void* shndx, elf_symbol_record* out);
void kov_elf32_swap_symbol_out(const kov_file* file, const elf_symbol_record* record, void* bytes, void* shndx);
void elf64_decode_rel(const kov_file* file, const void* bytes, elf_reloc_record* out);
void elf64_decode_rela(const kov_file* file, const void* bytes, elf_reloc_record* out);
void elf64_encode_rel(const kov_file* file, const elf_reloc_record* record, void* bytes);
void elf64_encode_rela(const kov_file* file, const elf_reloc_record* record, void* bytes);
void elf32_decode_rel(const kov_file* file, const void* bytes, elf_reloc_record* out);
void elf32_decode_rela(const kov_file* file, const void* bytes, elf_reloc_record* out);
void elf32_encode_rel(const kov_file* file, const elf_reloc_record* record, void* bytes);
void elf32_encode_rela(const kov_file* file, const elf_reloc_record* record, void* bytes);
void elf64_decode_dyn(const kov_file* file, const void* bytes, elf_dyn_record* out);
void elf64_encode_dyn(const kov_file* file, const elf_dyn_record* record, void* bytes);
void elf32_decode_dyn(const kov_file* file, const void* bytes, elf_dyn_record* out);
void elf32_encode_dyn(const kov_file* file, const elf_dyn_record* record, void* bytes);

constexpr uint64_t elf64_make_reloc_info(uint64_t symbol, uint64_t type) { return (symbol << 32) + type; }
constexpr uint64_t elf64_reloc_symbol_index(uint64_t info) { return info >> 32; }
constexpr uint64_t elf64_reloc_type(uint64_t info) { return info & 0xffffffff; }
constexpr uint32_t elf32_make_reloc_info(uint32_t symbol, uint32_t type) { return (symbol << 8) | (type & 0xff); }
constexpr uint32_t elf32_reloc_symbol_index(uint64_t info) { return static_cast<uint32_t>(info) >> 8; }
constexpr uint32_t elf32_reloc_type(uint64_t info) { return info & 0xff; }

// ---------------------------------------------------------------------------------------------------------------
// Probe and per-file data

bool elf_allocate_file_data(kov_file* file, uint64_t size, uint32_t layout_id);
bool elf_start_object(kov_file* file);
bool elf_start_core(kov_file* file);
kov_probe_cleanup_fn elf64_probe_object(kov_file* file);
kov_probe_cleanup_fn elf32_probe_object(kov_file* file);
kov_probe_cleanup_fn elf64_probe_core(kov_file* file);
kov_probe_cleanup_fn elf32_probe_core(kov_file* file);
const char* elf_core_failing_command(kov_file* file);
int elf_core_failing_signal(kov_file* file);
int elf_core_pid(kov_file* file);
bool elf_core_matches_program(kov_file* core, kov_file* program);
bool elf64_core_build_id(kov_file* file, uint64_t offset);
bool elf32_core_build_id(kov_file* file, uint64_t offset);
// The object_from_memory hooks: a new in-memory file of the image a target loaded at address (size: the image's
// size when the caller knows it, else 0), whose format the caller then detects.
kov_file* elf64_object_from_memory(kov_file* templ, uint64_t address, uint64_t size, uint64_t* load_base,
                                   elf_memory_reader_fn reader);
kov_file* elf32_object_from_memory(kov_file* templ, uint64_t address, uint64_t size, uint64_t* load_base,
                                   elf_memory_reader_fn reader);

// ---------------------------------------------------------------------------------------------------------------
// Sections

bool elf_process_section_header(kov_file* file, unsigned index);
bool elf_build_section_from_header(kov_file* file, elf_section_header* header, const char* name, unsigned index);
bool elf_finish_section_setup(kov_file* file);
bool elf_is_group_member(kov_file* file, const kov_section* section);
const char* elf_group_name_of(kov_file* file, const kov_section* section);
const elf_special_section_rule* elf_match_special_section(const char* name, const elf_special_section_rule* table,
                                                          bool use_rela);
const elf_special_section_rule* elf_special_section_lookup(kov_file* file, kov_section* section);
bool elf_init_new_section(kov_file* file, kov_section* section);
bool elf_section_from_segment(kov_file* file, const elf_segment_header* header, unsigned index, const char* type_word);
elf_section_header* elf_only_reloc_header(kov_section* section);
uint32_t elf_default_section_type(kov_section_flags flags);
kov_section* elf_reloc_section_for(kov_file* file, const char* name);
kov_section* elf_section_for_index(kov_file* file, unsigned index);

// ---------------------------------------------------------------------------------------------------------------
// Strings and symbols

char* elf_load_string_section(kov_file* file, unsigned index);
const char* elf_lookup_section_string(kov_file* file, unsigned index, uint32_t offset);
const char* elf_get_section_string(kov_file* file, unsigned index, uint32_t offset);
elf_symbol_record* kov_elf_get_elf_syms(kov_file* file, const elf_section_header* symtab, uint64_t count, uint64_t first,
                                        elf_symbol_record* out, void* external, void* shndx_buffer);
const char* elf_symbol_name_of(kov_file* file, const elf_section_header* symtab, const elf_symbol_record* record,
                               kov_section* section);
const elf_symbol_record* elf_cached_reloc_symbol(elf_reloc_symbol_cache* cache, kov_file* file, uint64_t index);
int64_t elf64_load_symbols(kov_file* file, kov_symbol** symbols, bool dynamic);
int64_t elf32_load_symbols(kov_file* file, kov_symbol** symbols, bool dynamic);
const char* elf_symbol_version_text(kov_file* file, kov_symbol* symbol, bool base, bool* hidden);
void elf_show_symbol(kov_file* file, std::FILE* stream, kov_symbol* symbol, kov_print_symbol_kind how);
bool elf_local_label_name_p(kov_file* file, const char* name);
// The symbols an import library keeps of a link's output: the global ones the link's objects define (defined or
// weak in the link table, not made by the linker or a script); compacted in place, null after them.
uint64_t elf_filter_import_library_symbols(kov_file* file, kov_link_info* info, kov_symbol** symbols, uint64_t count);

// ---------------------------------------------------------------------------------------------------------------
// Relocations

bool elf64_load_reloc_table(kov_file* file, kov_section* section, kov_symbol** symbols, bool dynamic);
bool elf32_load_reloc_table(kov_file* file, kov_section* section, kov_symbol** symbols, bool dynamic);
int64_t elf_reloc_table_bound(kov_file* file, kov_section* section);
int64_t elf_read_relocs(kov_file* file, kov_section* section, kov_reloc_entry** relocs, kov_symbol** symbols);
int64_t elf_dynamic_reloc_table_bound(kov_file* file);
int64_t elf_read_dynamic_relocs(kov_file* file, kov_reloc_entry** relocs, kov_symbol** symbols);
kov_reloc_status elf_generic_reloc(kov_file* file, kov_reloc_entry* entry, kov_symbol* symbol, void* contents,
                                   kov_section* input_section, kov_file* output_file, char** message);

// ---------------------------------------------------------------------------------------------------------------
// Versions and hashes

void elf_decode_verdef(const kov_file* file, const void* src, elf_version_def* dst);
void elf_encode_verdef(const kov_file* file, const elf_version_def* src, void* dst);
void elf_decode_verdaux(const kov_file* file, const void* src, elf_version_def_aux* dst);
void elf_encode_verdaux(const kov_file* file, const elf_version_def_aux* src, void* dst);
void elf_decode_verneed(const kov_file* file, const void* src, elf_version_need* dst);
void elf_encode_verneed(const kov_file* file, const elf_version_need* src, void* dst);
void elf_decode_vernaux(const kov_file* file, const void* src, elf_version_need_aux* dst);
void elf_encode_vernaux(const kov_file* file, const elf_version_need_aux* src, void* dst);
void elf_decode_versym(const kov_file* file, const void* src, uint16_t* dst);
void elf_encode_versym(const kov_file* file, const uint16_t* src, void* dst);
bool elf_load_version_records(kov_file* file, bool default_imported_version);
uint32_t elf_sysv_hash(const char* name);
uint32_t elf_zul_hash(const char* name);

// ---------------------------------------------------------------------------------------------------------------
// Target operations

int64_t elf_symbol_table_bound(kov_file* file);
int64_t elf_dynamic_symbol_table_bound(kov_file* file);
int64_t elf_read_symbol_table(kov_file* file, kov_symbol** symbols);
int64_t elf_read_dynamic_symbols(kov_file* file, kov_symbol** symbols);
kov_symbol* elf_new_symbol_record(kov_file* file);
void elf_describe_symbol(kov_file* file, kov_symbol* symbol, kov_symbol_info* info);
kov_line_record* _kov_elf_get_lineno(kov_file* file, kov_symbol* symbol);
bool elf_choose_arch_mach(kov_file* file, kov_arch_number arch, uint32_t mach);
bool elf_nearest_source_line(kov_file* file, kov_symbol** symbols, kov_section* section, uint64_t offset,
                             const char** file_name, const char** function_name, unsigned* line,
                             unsigned* discriminator);
bool elf_source_line_of_symbol(kov_file* file, kov_symbol** symbols, kov_symbol* symbol, const char** file_name,
                               unsigned* line);
bool elf_inlined_caller(kov_file* file, const char** file_name, const char** function_name, unsigned* line);
bool elf_copy_file_private(kov_file* input, kov_file* output);
bool elf_release_on_close(kov_file* file);
bool elf_free_cached_data(kov_file* file);
bool elf64_generic_rela_howto(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);
bool elf64_generic_rel_howto(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);
bool elf32_generic_rela_howto(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);
bool elf32_generic_rel_howto(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);
bool elf64_generic_add_symbols(kov_file* file, kov_link_info* info);
bool elf32_generic_add_symbols(kov_file* file, kov_link_info* info);

extern const elf_backend_hooks elf64_generic_hooks;
extern const elf_backend_hooks elf32_generic_hooks;

// ---------------------------------------------------------------------------------------------------------------
// Support hooks (read side)

int64_t elf_program_header_bound(kov_file* file);
int64_t elf_get_program_headers(kov_file* file, elf_segment_header* buffer);
bool elf_type_is_function(unsigned type);
uint64_t elf_function_symbol_size(const kov_symbol* symbol, const kov_section* section, uint64_t* start);
int64_t elf_make_plt_synthetic_symbols(kov_file* file, int64_t symbol_count, kov_symbol** symbols,
                                       int64_t dynamic_count, kov_symbol** dynamic_symbols, kov_symbol** out);
bool elf_init_secondary_relocs(kov_file* file, elf_section_header* header, const char* name, unsigned index);
bool elf_load_secondary_relocs(kov_file* file, kov_section* section, kov_symbol** symbols, bool dynamic);
bool elf_copy_special_header_links(kov_file* input, kov_file* output, const elf_section_header* in,
                                   elf_section_header* out);
[[noreturn]] bool _kov_elf_no_info_to_howto(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);

// ---------------------------------------------------------------------------------------------------------------
// Notes, properties, attributes

bool elf_walk_notes(kov_file* file, const uint8_t* buffer, uint64_t size, uint64_t file_position, uint64_t alignment);
bool elf_read_zul_note(kov_file* file, elf_note* note);
bool elf_load_notes_at(kov_file* file, uint64_t file_position, uint64_t size, uint64_t alignment);
bool elf_sections_from_segment(kov_file* file, const elf_segment_header* header, unsigned index);
bool elf_core_note_section(kov_file* file, const char* name, uint64_t size, uint64_t file_position);
char* elf_copy_note_text(kov_file* file, const uint8_t* text, uint64_t length);
bool elf_read_core_note(kov_file* file, elf_note* note);

elf_property* _kov_elf_get_property(kov_file* file, uint32_t type, uint32_t data_size);
bool elf_read_property_note(kov_file* file, elf_note* note);

void _kov_elf_parse_attributes(kov_file* file, const elf_section_header* header);
uint32_t elf_attr_get_int(kov_file* file, unsigned vendor, unsigned tag);
const char* elf_attr_get_string(kov_file* file, unsigned vendor, unsigned tag);
elf_attribute_value* elf_attr_add_int(kov_file* file, unsigned vendor, unsigned tag, uint32_t integer);
elf_attribute_value* elf_attr_add_string(kov_file* file, unsigned vendor, unsigned tag, const char* string);
elf_attribute_value* elf_attr_add_int_string(kov_file* file, unsigned vendor, unsigned tag, uint32_t integer,
                                             const char* string);
elf_attribute_value* elf_attr_new_listed(kov_file* file, unsigned vendor, unsigned tag);
unsigned _kov_elf_obj_attrs_arg_type(kov_file* file, unsigned vendor, unsigned tag);
char* elf_attr_strdup(kov_file* file, const char* string);
char* elf_attr_strdup_bounded(kov_file* file, const char* string, const char* end);
void _kov_elf_copy_obj_attributes(kov_file* input, kov_file* output);
