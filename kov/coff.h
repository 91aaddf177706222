// COFF and PE: host forms of the on-disk records, the per-family back-end record, the COFF/PE private data, and the
// interfaces of the writers, the relocate-section routine, resource trees and the private-header dump.
#pragma once

#include "kov/kov-link.h"
#include "kov/kov-target.h"
#include "kov/kov.h"

#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <unordered_set>

struct dwarf_debug_state;
struct kov_stab_find_info;
struct coff_raw_entry;
struct coff_canonical_symbol;
struct coff_file_data;
struct coff_comdat_index;

// ---------------------------------------------------------------------------------------------------------------
// Record sizes and values of the format

inline constexpr unsigned COFF_FILE_HEADER_SIZE = 20;
inline constexpr unsigned COFF_BIGOBJ_FILE_HEADER_SIZE = 56;
inline constexpr unsigned PE_IMAGE_FILE_HEADER_SIZE = 152;  // DOS header 64, stub 64, signature 4, COFF header 20
inline constexpr unsigned COFF_AOUT_HEADER_SIZE = 28;
inline constexpr unsigned PE32_OPTIONAL_HEADER_SIZE = 224;
inline constexpr unsigned PE32PLUS_OPTIONAL_HEADER_SIZE = 240;
inline constexpr unsigned COFF_SECTION_HEADER_SIZE = 40;
inline constexpr unsigned COFF_SYMBOL_SIZE = 18;
inline constexpr unsigned COFF_BIGOBJ_SYMBOL_SIZE = 20;
inline constexpr unsigned COFF_RELOC_SIZE = 10;
inline constexpr unsigned COFF_LINE_SIZE = 6;
inline constexpr unsigned PE_DATA_DIRECTORY_COUNT = 16;
inline constexpr unsigned PE_DEBUG_ENTRY_SIZE = 28;

// File header flags.
inline constexpr uint16_t COFF_F_RELFLG = 0x0001;   // relocations stripped
inline constexpr uint16_t COFF_F_EXEC = 0x0002;     // executable
inline constexpr uint16_t COFF_F_LNNO = 0x0004;     // line numbers stripped
inline constexpr uint16_t COFF_F_LSYMS = 0x0008;    // local symbols stripped
inline constexpr uint16_t PE_F_LARGE_ADDRESS_AWARE = 0x0020;
inline constexpr uint16_t COFF_F_AR32WR = 0x0100;   // 32-bit machine
inline constexpr uint16_t PE_F_DEBUG_STRIPPED = 0x0200;
inline constexpr uint16_t PE_F_DLL = 0x2000;

// Machine values.
inline constexpr uint16_t COFF_MACHINE_AMD64 = 0x8664;
inline constexpr uint16_t COFF_MACHINE_I386 = 0x14c;

// Storage classes the reader tells apart.
inline constexpr uint8_t C_EXT = 2, C_STAT = 3, C_LABEL = 6, C_BLOCK = 100, C_FCN = 101, C_FILE = 103,
                         C_SECTION = 104, C_NT_WEAK = 105, C_HIDDEN = 106, C_EFCN = 255, C_STRTAG = 10,
                         C_UNTAG = 12, C_ENTAG = 15, C_LINE = 113, C_ALIAS = 112, C_WEAKEXT = 127, C_THUMBEXT = 23,
                         C_AUTOARG = 111;

inline constexpr int32_t COFF_N_UNDEF = 0, COFF_N_ABS = -1, COFF_N_DEBUG = -2;

// Section header flags (STYP_* and IMAGE_SCN_*).
inline constexpr uint32_t STYP_NOLOAD = 0x2, STYP_PAD = 0x8, STYP_TEXT = 0x20, STYP_DATA = 0x40, STYP_BSS = 0x80,
                          STYP_INFO = 0x200, STYP_LIT = 0x8000;
inline constexpr uint32_t IMAGE_SCN_LNK_REMOVE = 0x800, IMAGE_SCN_LNK_COMDAT = 0x1000,
                          IMAGE_SCN_LNK_NRELOC_OVFL = 0x01000000, IMAGE_SCN_MEM_DISCARDABLE = 0x2000000,
                          IMAGE_SCN_MEM_SHARED = 0x10000000, IMAGE_SCN_MEM_EXECUTE = 0x20000000,
                          IMAGE_SCN_MEM_READ = 0x40000000, IMAGE_SCN_MEM_WRITE = 0x80000000;

// COMDAT selections of a section's aux entry.
inline constexpr uint8_t COMDAT_NODUPLICATES = 1, COMDAT_ANY = 2, COMDAT_SAME_SIZE = 3, COMDAT_EXACT_MATCH = 4,
                         COMDAT_ASSOCIATIVE = 5;

// Type: the derived part 0x20 marks a function.
inline bool coff_is_function_type(uint16_t type) { return (type & 0x30) == 0x20; }

// ---------------------------------------------------------------------------------------------------------------
// Host forms of the records

struct coff_internal_file_header {
  // Image part: the 30 DOS header words, the new-header offset, the DOS stub and the PE signature.
  uint16_t dos_words[30];
  uint32_t e_lfanew;
  uint32_t dos_stub[16];
  uint32_t pe_signature;
  // COFF part.
  uint16_t machine;
  uint32_t section_count;
  uint32_t time_stamp;
  uint64_t symbol_table_pos;
  uint32_t symbol_count;
  uint16_t optional_header_size;
  uint16_t flags;
};

struct pe_data_directory {
  uint64_t virtual_address;
  uint32_t size;
};

// The PE part of the optional header (PE32 and PE32+), RVAs as the file has them.
struct pe_optional_header {
  uint16_t magic;
  uint8_t major_linker_version;
  uint8_t minor_linker_version;
  uint64_t size_of_code, size_of_initialized_data, size_of_uninitialized_data;
  uint64_t address_of_entry_point, base_of_code, base_of_data;
  uint64_t image_base;
  uint32_t section_alignment, file_alignment;
  uint16_t major_os_version, minor_os_version, major_image_version, minor_image_version;
  uint16_t major_subsystem_version, minor_subsystem_version;
  uint32_t win32_version, size_of_image, size_of_headers, checksum;
  uint16_t subsystem, dll_characteristics;
  uint64_t size_of_stack_reserve, size_of_stack_commit, size_of_heap_reserve, size_of_heap_commit;
  uint32_t loader_flags, number_of_rva_and_sizes;
  pe_data_directory data_directory[PE_DATA_DIRECTORY_COUNT];
};

struct coff_internal_optional_header {
  uint16_t magic;
  uint16_t version_stamp;
  uint64_t text_size, data_size, bss_size, entry, text_start, data_start;  // absolute addresses
  pe_optional_header pe;
};

struct coff_internal_section_header {
  char name[8];
  uint64_t physical_address;  // the virtual size in PE files
  uint64_t virtual_address;
  uint64_t size;
  uint64_t raw_data_pos;
  uint64_t reloc_pos;
  uint64_t line_pos;
  uint32_t reloc_count;
  uint32_t line_count;
  uint32_t flags;
};

struct coff_internal_symbol {
  char short_name[8];      // an inline name, NUL-padded; the first byte is 0 for a name in the string table
  uint64_t name_offset;    // string-table offset of a name whose first byte is 0
  uint64_t value;
  int32_t section_number;
  uint16_t flags;          // only for symbols built in memory
  uint16_t type;
  uint8_t storage_class;
  uint8_t aux_count;
  bool name_in_strings() const { return short_name[0] == 0; }
};

// One auxiliary entry; which member holds depends on the owning symbol's class and type.
struct coff_internal_aux_entry {
  struct {
    char name[20];         // inline file name bytes (14, 18 or 20 used)
    uint32_t offset;       // string-table offset when the name's first byte is 0
  } file;
  struct {
    uint32_t length;
    uint16_t reloc_count;
    uint16_t line_count;
    uint32_t checksum;
    uint16_t associated;
    uint8_t selection;
  } section;
  struct {
    uint32_t tag_index;
    uint32_t total_size;   // functions
    uint16_t line;         // blocks, tags and others
    uint16_t size;
    uint64_t line_pointer;
    uint32_t end_index;
    uint16_t dimensions[4];
    uint16_t tv_index;
  } symbol;
  bool file_name_inline() const { return file.name[0] != 0; }
};

struct coff_internal_reloc {
  uint64_t address;
  int32_t symbol_index;
  uint16_t type;
};

struct coff_internal_line_number {
  uint64_t address;  // the symbol index of a function start (line 0)
  uint32_t line;
};

// ---------------------------------------------------------------------------------------------------------------
// In-memory symbol tables

enum coff_symbol_kind : uint32_t {
  COFF_KIND_GLOBAL = 0,
  COFF_KIND_COMMON = 1,
  COFF_KIND_UNDEFINED = 2,
  COFF_KIND_LOCAL = 3,
  COFF_KIND_SECTION = 4,
};

// Fix flags of a raw entry: which fields refer to other entries.
inline constexpr uint8_t COFF_FIX_VALUE = 0x1, COFF_FIX_TAG = 0x2, COFF_FIX_END = 0x4, COFF_FIX_SCNLEN = 0x8,
                         COFF_FIX_LINE = 0x10;

// One entry of the raw symbol table, a symbol or one of its aux entries.
struct coff_raw_entry {
  uint32_t entry_index;  // position in a written table
  uint8_t fix_flags;
  bool is_symbol;
  union {
    coff_internal_symbol symbol;
    coff_internal_aux_entry aux;
  };
  // Resolved forms: a symbol's name and canonical record, an aux entry's tag and end references, and the entry a
  // symbol's value or an aux entry's section length refers to (COFF_FIX_VALUE, COFF_FIX_SCNLEN).
  const char* name;
  coff_canonical_symbol* canonical;
  coff_raw_entry* tag_entry;
  coff_raw_entry* end_entry;
  coff_raw_entry* value_entry;
};

// One line-number entry: a function start (line 0) names its symbol, the others the code's offset in the section.
struct coff_line_entry {
  uint32_t line;
  union {
    coff_canonical_symbol* function;
    uint64_t offset;
  };
};

struct coff_canonical_symbol {
  kov_symbol symbol;
  coff_raw_entry* raw;
  coff_line_entry* lines;
  bool lines_done;
};

struct coff_comdat_record {
  const char* name;
  uint32_t symbol_index;
};

struct pe_section_extra {
  uint64_t virtual_size;
  uint32_t characteristics;
};

// The COFF data of a section, made when first needed.
struct coff_section_extra {
  coff_internal_reloc* relocs;
  bool bias_computed;
  int64_t bias;
  uint64_t line_cache_offset;
  int32_t line_cache_index;
  const char* line_cache_function;
  uint32_t line_cache_base;
  uint64_t line_cache_function_start;  // the start of the function the cached walk was in, 0 for none
  coff_comdat_record* comdat;
  pe_section_extra* pe;
  int32_t symbol_index;  // the section symbol's index in a built import member
};

// The per-file data of every COFF and PE file (a PE file's pe_file_data begins with it).
struct coff_file_data {
  coff_canonical_symbol* symbols;
  uint32_t* index_map;
  int32_t index_map_size;
  uint64_t symbol_table_pos;
  coff_raw_entry* raw_symbols;
  uint32_t raw_symbol_count;
  uint32_t reloc_base;
  uint32_t base_type_mask, base_type_shift, derived_type_mask, derived_type_shift;
  uint32_t symbol_entry_size, aux_entry_size, line_entry_size;
  uint8_t* external_symbols;
  bool keep_external_symbols;
  char* string_table;
  uint64_t string_table_size;
  bool keep_string_table;
  bool strings_written;
  uint32_t is_pe;
  void** link_entries;
  kov_link_info* link_control;
  kov_stab_find_info* stabs_line_state;
  dwarf_debug_state* dwarf_line_state;
  uint32_t file_time_stamp;
  coff_comdat_index* comdat_index;  // the external symbols by section number, while the COMDAT reading needs them
};

struct pe_file_data {
  coff_file_data coff;
  pe_optional_header pe_header;
  uint32_t is_dll;
  uint32_t reloc_section_seen;
  uint32_t keep_reloc_flag;
  uint32_t dos_stub[16];
  int32_t time_stamp_setting;  // -1: the current time
  bool (*base_reloc_test)(const kov_howto* howto);
  uint32_t header_flags_read;
  void (*before_write_hook)(kov_file* file);
};

// ---------------------------------------------------------------------------------------------------------------
// The back-end record of a COFF family

struct coff_backend_hooks {
  void (*aux_in)(kov_file* file, const uint8_t* ext, uint16_t type, uint8_t storage_class, unsigned index,
                 unsigned aux_count, coff_internal_aux_entry* in);
  void (*symbol_in)(kov_file* file, const uint8_t* ext, coff_internal_symbol* in);
  void (*line_in)(kov_file* file, const uint8_t* ext, coff_internal_line_number* in);
  unsigned (*aux_out)(kov_file* file, const coff_internal_aux_entry* in, uint16_t type, uint8_t storage_class,
                      unsigned index, unsigned aux_count, uint8_t* ext);
  unsigned (*symbol_out)(kov_file* file, coff_internal_symbol* in, uint8_t* ext);
  unsigned (*line_out)(kov_file* file, const coff_internal_line_number* in, uint8_t* ext);
  unsigned (*reloc_out)(kov_file* file, const coff_internal_reloc* in, uint8_t* ext);
  unsigned (*file_header_out)(kov_file* file, coff_internal_file_header* in, uint8_t* ext);
  unsigned (*optional_header_out)(kov_file* file, coff_internal_optional_header* in, uint8_t* ext);
  unsigned (*section_header_out)(kov_file* file, coff_internal_section_header* in, uint8_t* ext);
  uint32_t file_header_size;
  uint32_t optional_header_size;
  uint32_t section_header_size;
  uint32_t symbol_size;
  uint32_t aux_size;
  uint32_t reloc_size;
  uint32_t line_size;
  uint32_t file_name_length;
  uint8_t long_file_names;
  uint8_t long_section_names;
  bool (*set_long_section_names)(kov_file* file, int enable);
  uint32_t default_alignment_power;
  uint32_t names_always_in_strings;
  uint32_t debug_name_prefix_length;
  uint32_t max_sections;
  void (*file_header_in)(kov_file* file, const uint8_t* ext, coff_internal_file_header* in);
  void (*optional_header_in)(kov_file* file, const uint8_t* ext, coff_internal_optional_header* in);
  void (*section_header_in)(kov_file* file, const uint8_t* ext, coff_internal_section_header* in);
  void (*reloc_in)(kov_file* file, const uint8_t* ext, coff_internal_reloc* in);
  bool (*check_magic)(kov_file* file, const coff_internal_file_header* header);
  bool (*arch_from_header)(kov_file* file, const coff_internal_file_header* header);
  coff_file_data* (*make_file_data)(kov_file* file, const coff_internal_file_header* header,
                                    const coff_internal_optional_header* optional);
  bool (*section_flags_from_header)(kov_file* file, const coff_internal_section_header* header, const char* name,
                                    kov_section* section, kov_section_flags* flags);
  void (*set_section_alignment)(kov_file* file, kov_section* section, coff_internal_section_header* header);
  bool (*read_symbol_table)(kov_file* file);
  bool (*symbol_name_in_debug)(kov_file* file, const coff_internal_symbol* symbol);
  bool (*resolve_aux)(kov_file* file, coff_raw_entry* table, coff_raw_entry* symbol, unsigned index,
                      coff_raw_entry* aux);
  bool (*print_aux)(kov_file* file, std::FILE* stream, coff_raw_entry* table, coff_raw_entry* symbol,
                    coff_raw_entry* aux, unsigned index);
  void (*reloc16_extra_cases)(kov_file* file, kov_link_info* info);
  int (*reloc16_estimate)(kov_file* file, kov_section* section);
  coff_symbol_kind (*classify_symbol)(kov_file* file, coff_internal_symbol* symbol);
  // The writer and linker hooks.
  bool (*layout_sections)(kov_file* file);
  bool (*start_final_link)(kov_file* output, kov_link_info* info);
  bool (*relocate_section)(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                           uint8_t* contents, coff_internal_reloc* relocs, coff_internal_symbol* symbols,
                           kov_section** sections);
  const kov_howto* (*howto_for_type)(kov_file* file, kov_section* section, coff_internal_reloc* reloc,
                                     kov_link_symbol_entry* entry, coff_internal_symbol* symbol, int64_t* addend);
  bool (*adjust_symbol_index)(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                              coff_internal_reloc* reloc, bool* adjusted);
  bool (*add_one_link_symbol)(kov_link_info* info, kov_file* file, const char* name, kov_symbol_flags flags,
                              kov_section* section, uint64_t value, const char* string, bool copy, bool collect,
                              kov_link_symbol_entry** entry);
  bool (*output_has_begun)(kov_file* file);
  bool (*final_link_postscript)(kov_file* output, kov_link_info* info);
  bool (*print_pdata)(kov_file* file, std::FILE* stream);
};

// The record of a file's vector.
inline coff_backend_hooks* coff_hooks(const kov_file* file) {
  return static_cast<coff_backend_hooks*>(const_cast<void*>(file->target->backend_data));
}
inline coff_file_data* coff_data(const kov_file* file) { return static_cast<coff_file_data*>(file->format_data); }
inline pe_file_data* pe_data(const kov_file* file) { return static_cast<pe_file_data*>(file->format_data); }
inline bool coff_is_coff_file(const kov_file* file) {
  return file->target != nullptr &&
         (file->target->flavour == KOV_FLAVOUR_COFF || file->target->flavour == KOV_FLAVOUR_XCOFF);
}
inline coff_section_extra* coff_extra(const kov_section* section) {
  return static_cast<coff_section_extra*>(section->format_data);
}
inline coff_canonical_symbol* coff_canonical(kov_symbol* symbol) {
  return reinterpret_cast<coff_canonical_symbol*>(symbol);
}
// A symbol of a COFF file, so that its record is a coff_canonical_symbol.
inline coff_canonical_symbol* coff_symbol_of(kov_symbol* symbol) {
  if (symbol == nullptr || symbol->owner == nullptr || !coff_is_coff_file(symbol->owner) ||
      symbol->owner->format_data == nullptr)
    return nullptr;
  return coff_canonical(symbol);
}

// ---------------------------------------------------------------------------------------------------------------
// External record conversions (coffcode.cpp)

void coff_file_header_in(kov_file* file, const uint8_t* ext, coff_internal_file_header* in);
void pe_object_file_header_in(kov_file* file, const uint8_t* ext, coff_internal_file_header* in);
unsigned coff_file_header_out(kov_file* file, coff_internal_file_header* in, uint8_t* ext);
void coff_bigobj_file_header_in(kov_file* file, const uint8_t* ext, coff_internal_file_header* in);
unsigned coff_bigobj_file_header_out(kov_file* file, coff_internal_file_header* in, uint8_t* ext);
void coff_aout_header_in(kov_file* file, const uint8_t* ext, coff_internal_optional_header* in);
unsigned coff_aout_header_out(kov_file* file, coff_internal_optional_header* in, uint8_t* ext);
void coff_section_header_in(kov_file* file, const uint8_t* ext, coff_internal_section_header* in);
void pe_object_section_header_in(kov_file* file, const uint8_t* ext, coff_internal_section_header* in);
unsigned coff_section_header_out(kov_file* file, coff_internal_section_header* in, uint8_t* ext);
void coff_symbol_in(kov_file* file, const uint8_t* ext, coff_internal_symbol* in);
unsigned coff_symbol_out(kov_file* file, coff_internal_symbol* in, uint8_t* ext);
void coff_bigobj_symbol_in(kov_file* file, const uint8_t* ext, coff_internal_symbol* in);
unsigned coff_bigobj_symbol_out(kov_file* file, coff_internal_symbol* in, uint8_t* ext);
void coff_aux_in(kov_file* file, const uint8_t* ext, uint16_t type, uint8_t storage_class, unsigned index,
                 unsigned aux_count, coff_internal_aux_entry* in);
unsigned coff_aux_out(kov_file* file, const coff_internal_aux_entry* in, uint16_t type, uint8_t storage_class,
                      unsigned index, unsigned aux_count, uint8_t* ext);
void coff_bigobj_aux_in(kov_file* file, const uint8_t* ext, uint16_t type, uint8_t storage_class, unsigned index,
                        unsigned aux_count, coff_internal_aux_entry* in);
unsigned coff_bigobj_aux_out(kov_file* file, const coff_internal_aux_entry* in, uint16_t type, uint8_t storage_class,
                             unsigned index, unsigned aux_count, uint8_t* ext);
void coff_section_aux_in(kov_file* file, const uint8_t* ext, bool pe, coff_internal_aux_entry* in);
void coff_section_aux_out(kov_file* file, const coff_internal_aux_entry* in, bool pe, uint8_t* ext);
void coff_reloc_in(kov_file* file, const uint8_t* ext, coff_internal_reloc* in);
unsigned coff_reloc_out(kov_file* file, const coff_internal_reloc* in, uint8_t* ext);
void coff_line_in(kov_file* file, const uint8_t* ext, coff_internal_line_number* in);
unsigned coff_line_out(kov_file* file, const coff_internal_line_number* in, uint8_t* ext);

// The machine checks of the two processor families.
bool pe_amd64_check_magic(kov_file* file, const coff_internal_file_header* header);
bool pe_amd64_arch_from_header(kov_file* file, const coff_internal_file_header* header);
bool coff_i386_check_magic(kov_file* file, const coff_internal_file_header* header);
bool coff_i386_arch_from_header(kov_file* file, const coff_internal_file_header* header);

// ---------------------------------------------------------------------------------------------------------------
// Reading objects (coffcode.cpp)

kov_probe_cleanup_fn coff_probe_object(kov_file* file);
kov_probe_cleanup_fn coff_probe_finish(kov_file* file, uint32_t section_count, coff_internal_file_header* header,
                                       coff_internal_optional_header* optional);
bool coff_new_file_data(kov_file* file);
coff_file_data* coff_make_file_data(kov_file* file, const coff_internal_file_header* header,
                                    const coff_internal_optional_header* optional);
coff_file_data* pe_object_make_file_data(kov_file* file, const coff_internal_file_header* header,
                                         const coff_internal_optional_header* optional);
void coff_fill_file_data(coff_file_data* data, const coff_internal_file_header* header, unsigned symbol_size,
                         unsigned aux_size, unsigned line_size);
bool coff_new_section(kov_file* file, kov_section* section);
bool pe_new_section(kov_file* file, kov_section* section);
bool pei_new_section(kov_file* file, kov_section* section);
void coff_set_alignment_hook(kov_file* file, kov_section* section, coff_internal_section_header* header);
void coff_no_section_alignment(kov_file* file, kov_section* section, coff_internal_section_header* header);
coff_section_extra* coff_ensure_extra(kov_file* file, kov_section* section);
bool pe_section_flags_from_header(kov_file* file, const coff_internal_section_header* header, const char* name,
                                  kov_section* section, kov_section_flags* flags);
bool coff_section_flags_from_header(kov_file* file, const coff_internal_section_header* header, const char* name,
                                    kov_section* section, kov_section_flags* flags);
bool pe_set_long_section_names(kov_file* file, int enable);
bool coff_no_long_section_names(kov_file* file, int enable);
bool coff_print_aux_none(kov_file* file, std::FILE* stream, coff_raw_entry* table, coff_raw_entry* symbol,
                         coff_raw_entry* aux, unsigned index);
[[noreturn]] void dummy_reloc16_extra_cases(kov_file* file, kov_link_info* info);
[[noreturn]] int dummy_reloc16_estimate(kov_file* file, kov_section* section);
bool coff_output_has_begun(kov_file* file);
bool coff_choose_arch_mach(kov_file* file, kov_arch_number arch, uint32_t mach);

// ---------------------------------------------------------------------------------------------------------------
// Symbol tables (coffgen.cpp)

bool coff_read_external_symbols(kov_file* file);
const char* coff_read_strings(kov_file* file);
const char* coff_symbol_name_of(kov_file* file, const coff_internal_symbol* symbol, char* buffer);
bool coff_release_cached_tables(kov_file* file);
// Frees the index of the external symbols by section number that the COMDAT reading builds.
void coff_free_comdat_index(coff_file_data* data);
coff_raw_entry* coff_build_raw_symbols(kov_file* file);
bool coff_build_symbol_table(kov_file* file);
bool coff_ensure_symbol_table(kov_file* file);
bool coff_name_never_in_debug(kov_file* file, const coff_internal_symbol* symbol);
coff_symbol_kind pe_classify_symbol(kov_file* file, coff_internal_symbol* symbol);
coff_symbol_kind coff_classify_raw_symbol(kov_file* file, coff_internal_symbol* symbol);
uint8_t* coff_read_table_at(kov_file* file, uint64_t position, uint64_t count, uint64_t size);
kov_section* coff_section_by_number(kov_file* file, int32_t number);
char* coff_copy_name(kov_file* file, const char* text, size_t n);
int64_t coff_symbol_table_bound(kov_file* file);
int64_t coff_canonical_symbols(kov_file* file, kov_symbol** symbols);
kov_symbol* coff_new_symbol(kov_file* file);
kov_symbol* coff_new_debug_symbol(kov_file* file);
kov_line_record* coff_symbol_lines(kov_file* file, kov_symbol* symbol);
void coff_describe_symbol(kov_file* file, kov_symbol* symbol, kov_symbol_info* info);
void coff_print_symbol_line(kov_file* file, std::FILE* stream, kov_symbol* symbol, kov_print_symbol_kind how);
bool coff_is_local_label(kov_file* file, const char* name);
bool pe_is_local_label(kov_file* file, const char* name);
bool coff_set_storage_class(kov_file* file, kov_symbol* symbol, uint8_t storage_class);

// Source lines, link-once groups and close.
bool coff_nearest_source_line(kov_file* file, kov_symbol** symbols, kov_section* section, uint64_t offset,
                              const char** file_name, const char** function_name, unsigned* line,
                              unsigned* discriminator);
bool coff_inlined_caller(kov_file* file, const char** file_name, const char** function_name, unsigned* line);
bool coff_link_once_check(kov_file* file, kov_section* section, kov_link_info* info);
const char* coff_group_signature(kov_file* file, const kov_section* section);
bool coff_close_and_release(kov_file* file);

// ---------------------------------------------------------------------------------------------------------------
// Relocations (coffgen.cpp; the howto tables in coff-x86_64.cpp and coff-i386.cpp)

int64_t coff_reloc_table_bound(kov_file* file, kov_section* section);
int64_t coff_read_relocs(kov_file* file, kov_section* section, kov_reloc_entry** relocs, kov_symbol** symbols);
coff_internal_reloc* coff_load_internal_relocs(kov_file* file, kov_section* section, bool cache, uint8_t* external,
                                               bool copy, coff_internal_reloc* internal);
// The highest relocation type of the howto tables; each family's table has a row for every type up to it.
inline constexpr unsigned COFF_MAX_RELOC_TYPE = 20;
// The family's howto row for a relocation type (null above the table).
const kov_howto* coff_howto_row(kov_file* file, unsigned type);
const kov_howto* coff_amd64_howto_row(unsigned type);
const kov_howto* coff_i386_howto_row(unsigned type, bool pe);
// Whether count bytes from position lie inside the file or member (error 18 when not; error 19 when the file's size
// is unknown and the count exceeds what an unsized read may allocate).
bool coff_bytes_in_file(kov_file* file, uint64_t position, uint64_t count);
const kov_howto* coff_amd64_howto_for_code(kov_file* file, kov_reloc_code code);
const kov_howto* coff_i386_howto_for_code(kov_file* file, kov_reloc_code code);
const kov_howto* coff_amd64_howto_for_name(kov_file* file, const char* name);
const kov_howto* coff_i386_howto_for_name(kov_file* file, const char* name);
const kov_howto* coff_amd64_howto_for_type(kov_file* file, kov_section* section, coff_internal_reloc* reloc,
                                           kov_link_symbol_entry* entry, coff_internal_symbol* symbol,
                                           int64_t* addend);
const kov_howto* pe_i386_howto_for_type(kov_file* file, kov_section* section, coff_internal_reloc* reloc,
                                        kov_link_symbol_entry* entry, coff_internal_symbol* symbol, int64_t* addend);
const kov_howto* coff_i386_howto_for_type(kov_file* file, kov_section* section, coff_internal_reloc* reloc,
                                          kov_link_symbol_entry* entry, coff_internal_symbol* symbol,
                                          int64_t* addend);
// The VMA of the output section a SECREL relocation is measured from (false, error 17, for a section number
// beyond the file's sections).
bool coff_secrel_section_vma(kov_file* file, kov_link_symbol_entry* entry, coff_internal_symbol* symbol,
                             uint64_t* vma);
// The image base of a PE output file (0 for any other), and the output file of an input section.
uint64_t coff_output_image_base(const kov_file* output);
kov_file* coff_output_file_of(const kov_section* section);
// The howto special functions' last step: adds the difference into the relocation's field (1, 2, 4 or 8 bytes)
// and leaves the rest to the generic code; out of range outside the section, not supported for another size.
kov_reloc_status coff_add_into_reloc_field(kov_file* file, kov_reloc_entry* entry, void* contents,
                                           kov_section* section, int64_t diff);
bool coff_amd64_base_reloc_test(const kov_howto* howto);
bool coff_i386_base_reloc_test(const kov_howto* howto);
// The section numbered by a symbol's section number (1 = the first in list order), or null beyond the sections.
kov_section* coff_section_numbered(kov_file* file, int32_t number);

// ---------------------------------------------------------------------------------------------------------------
// PE images, import members and PE header records (peicode.cpp, peXXigen.cpp)

bool pe_new_file_data(kov_file* file);
kov_probe_cleanup_fn pe_image_probe(kov_file* file);
coff_file_data* pe_image_make_file_data(kov_file* file, const coff_internal_file_header* header,
                                        const coff_internal_optional_header* optional);
void pe_image_file_header_in(kov_file* file, const uint8_t* ext, coff_internal_file_header* in);
void pe_image_section_header_in(kov_file* file, const uint8_t* ext, coff_internal_section_header* in);
kov_probe_cleanup_fn pe_ILF_read_member(kov_file* file);
extern const uint32_t pe_default_dos_stub[16];
// The family's base-relocation test, chosen by the file's processor.
bool pe_image_read_build_id(kov_file* file);

void pe32_optional_header_in(kov_file* file, const uint8_t* ext, coff_internal_optional_header* in);
void pe32plus_optional_header_in(kov_file* file, const uint8_t* ext, coff_internal_optional_header* in);
unsigned pe32_optional_header_out(kov_file* file, coff_internal_optional_header* in, uint8_t* ext);
unsigned pe32plus_optional_header_out(kov_file* file, coff_internal_optional_header* in, uint8_t* ext);
unsigned pe_image_file_header_out(kov_file* file, coff_internal_file_header* in, uint8_t* ext);
unsigned pe_object_file_header_out(kov_file* file, coff_internal_file_header* in, uint8_t* ext);
unsigned pe_section_header_out(kov_file* file, coff_internal_section_header* in, uint8_t* ext);
void pe_symbol_in(kov_file* file, const uint8_t* ext, coff_internal_symbol* in);
unsigned pe_symbol_out(kov_file* file, coff_internal_symbol* in, uint8_t* ext);
void pe_aux_in(kov_file* file, const uint8_t* ext, uint16_t type, uint8_t storage_class, unsigned index,
               unsigned aux_count, coff_internal_aux_entry* in);
unsigned pe_aux_out(kov_file* file, const coff_internal_aux_entry* in, uint16_t type, uint8_t storage_class,
                    unsigned index, unsigned aux_count, uint8_t* ext);
void pe_line_in(kov_file* file, const uint8_t* ext, coff_internal_line_number* in);
unsigned pe_line_out(kov_file* file, const coff_internal_line_number* in, uint8_t* ext);
void pe_fill_directory_entry(kov_file* file, pe_optional_header* header, unsigned index, const char* name,
                             uint64_t image_base);
bool pe_section_within_4g_of(kov_file* file, kov_section* section, void* address);
bool pe_section_holds_address(kov_file* file, kov_section* section, void* address);

// Debug directory and CodeView records.
struct pe_debug_entry {
  uint32_t characteristics;
  uint32_t time_stamp;
  uint16_t major_version;
  uint16_t minor_version;
  uint32_t type;
  uint32_t size_of_data;
  uint32_t address_of_raw_data;
  uint32_t pointer_to_raw_data;
};

struct pe_codeview_info {
  uint32_t cv_signature;
  uint8_t signature[16];
  uint32_t signature_length;
  uint32_t age;
};

inline constexpr uint32_t PE_DEBUG_TYPE_CODEVIEW = 2;
inline constexpr uint32_t CVINFO_PDB70_SIGNATURE = 0x53445352;  // "RSDS"
inline constexpr uint32_t CVINFO_PDB20_SIGNATURE = 0x3031424e;  // "NB10"

void pe_debug_entry_in(kov_file* file, const uint8_t* ext, pe_debug_entry* in);
unsigned pe_debug_entry_out(kov_file* file, const pe_debug_entry* in, uint8_t* ext);
pe_codeview_info* pe_load_codeview_info(kov_file* file, uint64_t length, pe_codeview_info* info);
pe_codeview_info* pe_load_codeview_at(kov_file* file, uint64_t position, uint64_t length, pe_codeview_info* info);
unsigned pe_emit_codeview_rsds(kov_file* file, uint64_t position, const pe_codeview_info* info);
void pe_dump_debug_directory(kov_file* file, std::FILE* stream);
const char* pe_debug_type_name(uint32_t type);
// The section holding a virtual address (VMA <= address < VMA + size), first in list order, or null.
kov_section* pe_section_holding(kov_file* file, uint64_t address);

// ---------------------------------------------------------------------------------------------------------------
// Writing objects and images (coffcode.cpp, coffgen.cpp; the image layout and checksum in peicode.cpp)

// The three forms the writer takes: plain COFF, PE objects and PE images.
enum class coff_output_form { plain, pe_object, pe_image };

bool coff_layout_file(kov_file* file);
bool pe_image_layout_sections(kov_file* file);
bool coff_write_section_contents(kov_file* file, kov_section* section, const void* buffer, uint64_t offset,
                                 uint64_t count);
int coff_headers_size(kov_file* file, kov_link_info* info);
bool pe_write_object(kov_file* file);
bool coff_write_object(kov_file* file);
bool pe_image_write_object(kov_file* file);
// Writes the laid-out file in one of the three forms: section headers, symbols, strings, line numbers, relocations,
// then the file and optional headers.
bool coff_write_file(kov_file* file, coff_output_form form);
// The image checksum: the 16-bit one's-complement-style sum of the whole file plus its length, written into the
// optional header.
bool pe_write_image_checksum(kov_file* file);
// The section-header flag words the writers make from the library's section flags.
uint32_t pe_section_flags_to_header(kov_section_flags flags, const char* name);
uint32_t pe_image_section_flags_to_header(kov_section_flags flags, const char* name);
uint32_t coff_section_flags_to_header(kov_section_flags flags, const char* name);
// True when a name is one of the debugging names the PE writers mark discardable.
bool pe_is_debugging_name(const char* name);
// Whether a file position fits the 32-bit fields of a COFF file; false with error 19 (file too big) otherwise.
bool coff_position_fits(kov_file* file, uint64_t position);
// Extends a file being written to a position by writing its last byte; false when the seek or write fails.
bool coff_extend_file_to(kov_file* file, uint64_t position);
// The section a section's contents go to: its output section, or itself when it has none.
inline kov_section* coff_output_section_of(kov_section* section) {
  return section->output_section != nullptr ? section->output_section : section;
}
// Rounds up to a power-of-two alignment; all ones when the sum overflows.
uint64_t coff_round_up(uint64_t value, uint64_t alignment);
// The alignment field of an object's section header (bits 20-23), or false after the unrepresentable-alignment
// error (a warning within a final link, which goes on).
bool coff_alignment_field(kov_file* file, kov_section* section, uint32_t* field);

// The symbol and line-number writers.
uint64_t coff_count_line_entries(kov_file* file);
bool coff_order_and_number_symbols(kov_file* file, uint32_t* first_undefined);
void coff_resolve_entry_pointers(kov_file* file);
bool coff_write_symbol_table(kov_file* file);
bool coff_write_line_numbers(kov_file* file);
void coff_silent_error_handler(const char* format, va_list args);

// What the symbol writer carries from symbol to symbol: the entries written, the string-table bytes (long section
// names first, then the symbol names in the order they were given their offsets) and the ".debug" section of names
// kept there.
struct coff_symbol_writer {
  kov_file* file;
  uint64_t written;
  std::string strings;
  kov_section* debug_section;
  uint64_t debug_size;
};
bool coff_emit_symbol(coff_symbol_writer& w, kov_symbol* symbol, coff_raw_entry* raw);
bool coff_emit_foreign_symbol(coff_symbol_writer& w, kov_symbol* symbol, coff_internal_symbol* symbol_copy,
                              coff_internal_aux_entry* aux_copy);

// ---------------------------------------------------------------------------------------------------------------
// Linking: the link entries of COFF inputs and the generic relocate-section routine (cofflink.cpp)

// A link-table entry of the COFF linker: the generic entry and what the COFF symbol that made it said.
struct coff_link_entry {
  kov_link_symbol_entry root;
  int32_t output_index;  // -1 not written, -2 wanted by a relocation, -3 only in a discarded section
  uint16_t type;
  uint8_t storage_class;
  uint8_t aux_count;
  kov_file* aux_file;
  coff_internal_aux_entry* aux_entries;
  uint32_t is_pe_section_symbol;
};

bool _kov_coff_generic_relocate_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                                        uint8_t* contents, coff_internal_reloc* relocs,
                                        coff_internal_symbol* symbols, kov_section** sections);
bool coff_pe_relocate_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                              uint8_t* contents, coff_internal_reloc* relocs, coff_internal_symbol* symbols,
                              kov_section** sections);

// ---------------------------------------------------------------------------------------------------------------
// PE resource trees (peXXigen.cpp)

struct pe_rsrc_table;
struct pe_rsrc_entry;

struct pe_rsrc_leaf {
  uint32_t size;
  uint32_t codepage;
  uint8_t* data;  // heap copy
};

struct pe_rsrc_entry_list {
  uint32_t count;
  pe_rsrc_entry* first;
  pe_rsrc_entry* last;
};

struct pe_rsrc_table {
  uint32_t characteristics;
  uint32_t time_stamp;
  uint32_t major;
  uint32_t minor;
  pe_rsrc_entry_list names;
  pe_rsrc_entry_list ids;
  pe_rsrc_entry* parent;
};

struct pe_rsrc_entry {
  bool is_name;
  uint32_t name_length;       // UTF-16 units of a named entry
  const uint8_t* name_units;  // into the section image that was read, which outlives the tree
  uint32_t id;
  bool is_directory;
  pe_rsrc_table* directory;
  pe_rsrc_leaf* leaf;
  pe_rsrc_entry* next;
  pe_rsrc_table* owner;
};

// The three levels of a resource tree (types, names, languages); a sub-table below them makes the image corrupt.
inline constexpr unsigned PE_RSRC_MAX_DEPTH = 3;

// One parse of a section image. Every table and leaf record is reached once: a sub-table that points back at a
// table on its path, or that another entry already reached, makes the image corrupt, and so does leaf data that
// does not lie wholly inside the image or that adds up to more than the image holds.
struct pe_rsrc_parse {
  kov_file* file;
  const uint8_t* image;
  uint64_t size;
  uint64_t rva;  // of the image's first byte
  bool corrupt;
  std::unordered_set<uint64_t> reached;  // positions of the tables and leaf records read
  uint64_t data_bytes;
};

// Read a table at a position of the image and its entries, at the given depth (1 for the root); the result is
// the highest position reached, or the image size after the parse was marked corrupt.
uint64_t pe_rsrc_read_table(pe_rsrc_parse* parse, pe_rsrc_table* table, uint64_t position, pe_rsrc_entry* parent,
                            unsigned depth);
uint64_t pe_rsrc_read_entries(pe_rsrc_parse* parse, pe_rsrc_entry_list* list, bool named, uint64_t highest,
                              uint64_t position, uint32_t count, pe_rsrc_table* owner, unsigned depth);
void pe_rsrc_free_tree(pe_rsrc_table* table);

// The totals of a measured tree: tables with their entries, names, leaf records; and the leaf data, each block
// padded to 8 bytes.
struct pe_rsrc_sizes {
  uint64_t tables;
  uint64_t names;
  uint64_t leaves;
  uint64_t data;
};
void pe_rsrc_measure_tree(const pe_rsrc_table* table, pe_rsrc_sizes* sizes);

struct pe_rsrc_writer {
  kov_file* file;
  uint8_t* start;
  uint8_t* next_table;
  uint8_t* next_leaf;
  uint8_t* next_string;
  uint8_t* next_data;
  uint64_t rva;  // of the output section: its VMA less the image base
};
void pe_rsrc_emit_table(pe_rsrc_writer* writer, const pe_rsrc_table* table);
void pe_rsrc_emit_entry(pe_rsrc_writer* writer, const pe_rsrc_entry* entry, uint8_t* slot);

// Parses a section image and writes the tree again in the written layout (tables, leaf records, names, data) for a
// section at the given RVA; false, with the error set, when the image is corrupt. The caller frees the result.
bool pe_rsrc_rewrite(kov_file* file, const uint8_t* image, uint64_t size, uint64_t rva, uint64_t new_rva,
                     uint8_t** out, uint64_t* out_size);

// What a dump of a section image has met: the first name and the first leaf data, and the tables dumped (each
// once: one reached again is corruption).
struct pe_rsrc_region {
  const uint8_t* image;
  uint64_t size;
  uint64_t first_name;  // SIZE_MAX: none yet
  uint64_t first_data;
  std::unordered_set<uint64_t> tables;
};
// The dump of a table at a position and level; the end position, or the region size + 1 for corruption.
uint64_t pe_rsrc_dump_table(std::FILE* stream, kov_file* file, unsigned level, uint64_t position,
                            pe_rsrc_region* region, uint64_t rva);
uint64_t pe_rsrc_dump_entry(std::FILE* stream, kov_file* file, unsigned level, bool named, uint64_t position,
                            pe_rsrc_region* region, uint64_t rva);

// ---------------------------------------------------------------------------------------------------------------
// The PE private-header dump (peXXigen.cpp) and the x86-64 unwind printer (coff-x86_64.cpp)

bool pe_dump_private_headers(kov_file* file, std::FILE* stream);
bool pe_print_private(kov_file* file, std::FILE* stream);
bool pe_dump_compressed_pdata(kov_file* file, std::FILE* stream);
bool pe_x64_print_pdata(kov_file* file, std::FILE* stream);
bool pe_x64_print_function_table(kov_file* file, std::FILE* stream, kov_section* table);
kov_section* pe_x64_find_unwind_section(kov_file* file, uint64_t rva, const char* name);

// ---------------------------------------------------------------------------------------------------------------
// The families' records and the COFF/PE vector builder

extern coff_backend_hooks pe_x86_64_hooks, pe_bigobj_x86_64_hooks, pei_x86_64_hooks;
extern coff_backend_hooks pe_i386_hooks, pe_bigobj_i386_hooks, pei_i386_hooks, coff_i386_hooks;
extern const kov_target_vector kov_vec_pe_bigobj_i386;

enum class coff_vector_kind { object, image, plain };

// One COFF/PE vector: the generic vector with the COFF family's slots.
constexpr kov_target_vector coff_vector(const char* name, char leading_char, coff_vector_kind kind,
                                        const kov_howto* (*howto_for_code)(kov_file*, kov_reloc_code),
                                        const kov_howto* (*howto_for_name)(kov_file*, const char*),
                                        const coff_backend_hooks* hooks) {
  kov_target_vector v = kov_generic_vector(name, KOV_FLAVOUR_COFF, KOV_LITTLE_ENDIAN, KOV_LITTLE_ENDIAN);
  bool pe = kind != coff_vector_kind::plain;
  v.object_flags = 0xc1bf;
  v.section_flags = pe ? 0xea13f : 0x8137;
  v.leading_char = leading_char;
  v.match_priority = 0;
  v.probe_object = kind == coff_vector_kind::image ? pe_image_probe : coff_probe_object;
  v.probe_core = v.probe_object;
  v.start_object = pe ? pe_new_file_data : coff_new_file_data;
  v.finish_object = kind == coff_vector_kind::image ? pe_image_write_object : pe ? pe_write_object : coff_write_object;
  v.close_and_release = coff_close_and_release;
  v.on_new_section = kind == coff_vector_kind::image ? pei_new_section : pe ? pe_new_section : coff_new_section;
  v.symbol_table_bound = coff_symbol_table_bound;
  v.read_symbol_table = coff_canonical_symbols;
  v.new_symbol = coff_new_symbol;
  v.print_symbol_info = coff_print_symbol_line;
  v.describe_symbol = coff_describe_symbol;
  v.is_local_label = pe ? pe_is_local_label : coff_is_local_label;
  v.get_lineno = coff_symbol_lines;
  v.nearest_source_line = coff_nearest_source_line;
  v.inlined_caller = coff_inlined_caller;
  v.new_debug_symbol = coff_new_debug_symbol;
  v.reloc_table_bound = coff_reloc_table_bound;
  v.read_relocs = coff_read_relocs;
  v.store_relocs = kov_generic_attach_relocs;
  v.howto_for_code = howto_for_code;
  v.howto_for_name = howto_for_name;
  v.choose_arch_mach = coff_choose_arch_mach;
  v.write_section_contents = coff_write_section_contents;
  v.headers_size = coff_headers_size;
  if (pe) v.print_private = pe_print_private;
  v.link_once_check = coff_link_once_check;
  v.group_signature = coff_group_signature;
  v.backend_data = hooks;
  return v;
}

// The record of a PE family (objects, big objects and images of one processor): the image forms, the big-object
// forms and the processor's hooks take the places that differ.
struct pe_family_parts {
  bool (*check_magic)(kov_file*, const coff_internal_file_header*);
  bool (*arch_from_header)(kov_file*, const coff_internal_file_header*);
  const kov_howto* (*howto_for_type)(kov_file*, kov_section*, coff_internal_reloc*, kov_link_symbol_entry*,
                                     coff_internal_symbol*, int64_t*);
  void (*optional_header_in)(kov_file*, const uint8_t*, coff_internal_optional_header*);
  unsigned (*optional_header_out)(kov_file*, coff_internal_optional_header*, uint8_t*);
  uint32_t optional_header_size;
  bool (*print_pdata)(kov_file*, std::FILE*);
};

enum class pe_record_kind { object, bigobj, image };

constexpr coff_backend_hooks pe_record(const pe_family_parts& family, pe_record_kind kind) {
  bool bigobj = kind == pe_record_kind::bigobj;
  bool image = kind == pe_record_kind::image;
  coff_backend_hooks r{};
  r.aux_in = bigobj ? coff_bigobj_aux_in : pe_aux_in;
  r.symbol_in = bigobj ? coff_bigobj_symbol_in : pe_symbol_in;
  r.line_in = pe_line_in;
  r.aux_out = bigobj ? coff_bigobj_aux_out : pe_aux_out;
  r.symbol_out = bigobj ? coff_bigobj_symbol_out : pe_symbol_out;
  r.line_out = pe_line_out;
  r.reloc_out = coff_reloc_out;
  r.file_header_out = bigobj ? coff_bigobj_file_header_out : image ? pe_image_file_header_out : pe_object_file_header_out;
  r.optional_header_out = family.optional_header_out;
  r.section_header_out = pe_section_header_out;
  r.file_header_size = bigobj ? COFF_BIGOBJ_FILE_HEADER_SIZE : image ? PE_IMAGE_FILE_HEADER_SIZE : COFF_FILE_HEADER_SIZE;
  r.optional_header_size = family.optional_header_size;
  r.section_header_size = COFF_SECTION_HEADER_SIZE;
  r.symbol_size = bigobj ? COFF_BIGOBJ_SYMBOL_SIZE : COFF_SYMBOL_SIZE;
  r.aux_size = r.symbol_size;
  r.reloc_size = COFF_RELOC_SIZE;
  r.line_size = COFF_LINE_SIZE;
  r.file_name_length = r.symbol_size;
  r.long_file_names = 1;
  r.long_section_names = image ? 0 : 1;
  r.set_long_section_names = pe_set_long_section_names;
  r.default_alignment_power = 2;
  r.names_always_in_strings = 0;
  r.debug_name_prefix_length = 2;
  r.max_sections = bigobj ? 2147483648u : 32768;
  r.file_header_in = bigobj ? coff_bigobj_file_header_in : image ? pe_image_file_header_in : pe_object_file_header_in;
  r.optional_header_in = family.optional_header_in;
  r.section_header_in = image ? pe_image_section_header_in : pe_object_section_header_in;
  r.reloc_in = coff_reloc_in;
  r.check_magic = family.check_magic;
  r.arch_from_header = family.arch_from_header;
  r.make_file_data = image ? pe_image_make_file_data : pe_object_make_file_data;
  r.section_flags_from_header = pe_section_flags_from_header;
  r.set_section_alignment = coff_set_alignment_hook;
  r.read_symbol_table = coff_ensure_symbol_table;
  r.symbol_name_in_debug = coff_name_never_in_debug;
  r.resolve_aux = nullptr;
  r.print_aux = coff_print_aux_none;
  r.reloc16_extra_cases = dummy_reloc16_extra_cases;
  r.reloc16_estimate = dummy_reloc16_estimate;
  r.classify_symbol = pe_classify_symbol;
  r.layout_sections = image ? pe_image_layout_sections : coff_layout_file;
  r.relocate_section = coff_pe_relocate_section;
  r.howto_for_type = family.howto_for_type;
  r.add_one_link_symbol = _kov_generic_link_add_one_symbol;
  r.output_has_begun = coff_output_has_begun;
  r.print_pdata = family.print_pdata;
  return r;
}
