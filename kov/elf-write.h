// The ELF writer's entry points: string tables, segment maps, output headers, layout, symbol tables, writing,
// private-data copying, core notes, program properties and object attributes of an output file.
//
// Writing an ELF file without a link (a copy, an assembler's output) goes through the target-vector slots:
// sections are created on a file opened for writing, relocations attached with store_relocs, symbols given with
// kov_set_output_symbols, and the first kov_write_section_contents lays the whole file out once
// (elf_compute_file_layout); closing the file finishes it (elf_write_object_file). A link calls
// elf_build_segment_map and elf_compute_file_layout itself with its kov_link_info and writes its own symbols.
#pragma once

#include "kov/elf.h"

struct kov_link_info;

// ---------------------------------------------------------------------------------------------------------------
// String table builder: the strings of one output string section (".shstrtab", ".strtab", ".dynstr") with
// reference counts and tail sharing. Numbers are handed out while collecting; after elf_strtab_finalize each
// number has a byte offset, which elf_strtab_offset_of gives once per reference taken.

struct elf_strtab_entry {
  kov_hash_entry root;
  // 0 new or rolled back; open: length + 1; final: length + 1 stored whole, 0 unreferenced, -(length + 1) a tail.
  int32_t length;
  uint32_t ref_count;
  union {
    uint64_t number;          // open: the string number
    elf_strtab_entry* holder;  // while finalizing a tail: the string that holds it
    uint64_t offset;          // final: the byte offset in the section
  } position;
};

struct elf_strtab {
  kov_hash_table strings;
  uint64_t count;       // numbers handed out, counting number 0 (the empty string)
  uint64_t capacity;    // slots of entries
  uint64_t final_size;  // 0 while open
  elf_strtab_entry** entries;
};

// What elf_strtab_snapshot saves; the caller frees it with std::free.
struct elf_strtab_saved_state {
  uint64_t count;
  uint32_t ref_counts[1];  // count - 1 of them
};

inline constexpr uint64_t ELF_STRTAB_FAILED = ~uint64_t{0};

// The symbol flag that marks a section symbol an output symbol table should keep (set by the ELF reader).
inline constexpr kov_symbol_flags ELF_SYM_SECTION_IN_USE = 0x1000000;

elf_strtab* elf_strtab_create();
uint64_t elf_strtab_add_string(elf_strtab* table, const char* string, bool copy);
void elf_strtab_ref(elf_strtab* table, uint64_t number);
void elf_strtab_unref(elf_strtab* table, uint64_t number);
uint32_t elf_strtab_ref_count(elf_strtab* table, uint64_t number);
void elf_strtab_clear_refs(elf_strtab* table);
elf_strtab_saved_state* elf_strtab_snapshot(elf_strtab* table);
void elf_strtab_rollback(elf_strtab* table, const elf_strtab_saved_state* saved);
void elf_strtab_finalize(elf_strtab* table);
uint64_t elf_strtab_length(const elf_strtab* table);
uint64_t elf_strtab_count(const elf_strtab* table);
uint64_t elf_strtab_offset_of(elf_strtab* table, uint64_t number);
const char* elf_strtab_string_at(elf_strtab* table, uint64_t number, uint64_t* offset);
bool elf_strtab_write(kov_file* file, elf_strtab* table);
void elf_strtab_destroy(elf_strtab* table);

// ---------------------------------------------------------------------------------------------------------------
// Segment maps: one plan per future program header, in program-header order.

struct elf_segment_plan {
  elf_segment_plan* next;
  uint32_t p_type;
  uint32_t p_flags;      // used when flags_valid
  uint64_t p_paddr;      // octets; used when paddr_valid
  uint64_t vaddr_offset;  // added to the first section's VMA and LMA; the VMA itself without sections
  uint64_t p_align;      // used when align_valid
  uint64_t mem_size;     // octets; used when mem_size_valid
  unsigned flags_valid : 1;
  unsigned paddr_valid : 1;
  unsigned align_valid : 1;
  unsigned mem_size_valid : 1;
  unsigned includes_file_header : 1;
  unsigned includes_program_headers : 1;
  unsigned keep_map_order : 1;  // the layout does not order this segment by LMA
  int32_t index;
  uint32_t section_count;
  kov_section** sections;  // section_count entries, allocated with the plan
};

// A zero-filled plan with room for `count` sections on the file's pool, or null.
elf_segment_plan* elf_new_segment_plan(kov_file* file, uint32_t count);
uint64_t get_program_header_size(kov_file* file, kov_link_info* info);
bool elf_build_segment_map(kov_file* file, kov_link_info* info);
elf_segment_plan* elf_make_load_segment(kov_file* file, kov_section** sections, uint32_t first, uint32_t end,
                                        bool with_headers);
int elf_sort_sections(const void* a, const void* b);
int elf_sort_segments(const void* a, const void* b);

// ---------------------------------------------------------------------------------------------------------------
// Class write operations (the writing slots of elf_size_ops) and output helpers

void kov_elf64_write_relocs(kov_file* file, kov_section* section, void* failed);
void kov_elf32_write_relocs(kov_file* file, kov_section* section, void* failed);
bool elf64_write_headers(kov_file* file);
bool elf32_write_headers(kov_file* file);
int elf64_write_segment_headers(kov_file* file, const elf_segment_header* headers, unsigned count);
int elf32_write_segment_headers(kov_file* file, const elf_segment_header* headers, unsigned count);
using elf_checksum_consumer = bool (*)(const void* bytes, uint64_t length, void* argument);
bool elf64_feed_checksum(kov_file* file, elf_checksum_consumer consumer, void* argument);
bool elf32_feed_checksum(kov_file* file, elf_checksum_consumer consumer, void* argument);
uint64_t elf_place_section_header(elf_section_header* header, uint64_t offset, bool align);
elf_segment_header* elf_segment_of_section(kov_file* file, const kov_section* section);
elf_segment_plan* elf_make_dynamic_segment(kov_file* file, kov_section* section);
const char* elf_segment_type_name(uint32_t p_type);

// ---------------------------------------------------------------------------------------------------------------
// Output section headers

bool elf_fill_output_file_header(kov_file* file, kov_link_info* info);
bool elf_adjust_output_file_header(kov_file* file, kov_link_info* info);
// The argument of elf_make_section_header when run over every section.
struct elf_section_header_pass {
  kov_link_info* info;
  bool failed;
};
void elf_make_section_header(kov_file* file, kov_section* section, void* pass);
bool elf_make_reloc_section_header(kov_file* file, elf_section_header** place, const char* section_name, bool use_rela,
                                   bool name_later);
bool elf_name_reloc_section(kov_file* file, elf_section_header* header, const char* section_name, bool use_rela);
const char* elf_zdebug_name(kov_file* file, const char* name);
void elf_fill_group_contents(kov_file* file, kov_section* section, void* failed);
uint32_t elf_section_index_of(kov_file* file, const kov_section* section);
bool elf_init_section_private(kov_file* input, kov_section* input_section, kov_file* output,
                              kov_section* output_section, kov_link_info* info);
bool elf_copy_section_private(kov_file* input, kov_section* input_section, kov_file* output,
                              kov_section* output_section);
bool elf_shrink_group_sections(kov_file* file, kov_section* discarded);

// Internal forms of the two section indices that mark "no index" and the copy markers of absolute symbols.
inline constexpr uint32_t SHN_NO_INDEX = 0xfffffeff;
inline constexpr uint32_t SHN_MARK_SYMTAB = 0xffffff40;
inline constexpr uint32_t SHN_MARK_DYNSYM = 0xffffff41;
inline constexpr uint32_t SHN_MARK_STRTAB = 0xffffff42;
inline constexpr uint32_t SHN_MARK_SHSTRTAB = 0xffffff43;
inline constexpr uint32_t SHN_MARK_SYMTAB_SHNDX = 0xffffff44;

// ---------------------------------------------------------------------------------------------------------------
// Numbering and layout, symbol-table output, writing

bool elf_compute_file_layout(kov_file* file, kov_link_info* info);
int elf_header_size(kov_file* file, kov_link_info* info);
bool elf_is_debug_info_file(kov_file* file);

bool elf_symbol_is_global(kov_file* file, const kov_symbol* symbol);
bool elf_section_symbol_is_ignored(kov_file* file, const kov_symbol* symbol);
uint32_t elf_output_symbol_index_of(kov_file* file, kov_symbol** symbol);
bool elf_validate_reloc(kov_file* file, kov_reloc_entry* reloc);
// The layout's two table steps: order the symbols and build ".symtab"/".strtab" in memory; later place them and
// write ".strtab".
bool elf_build_symbol_table(kov_file* file);
// The fields of a string table the library writes (".strtab", ".shstrtab"); its size comes when it is final.
void elf_setup_string_table_header(kov_file* file, elf_section_header* header);
bool elf_place_and_write_symbol_tables(kov_file* file);

bool elf_write_section_contents(kov_file* file, kov_section* section, const void* data, uint64_t offset,
                                uint64_t count);
bool elf_write_object_file(kov_file* file);
bool elf_write_core_file(kov_file* file);

// ---------------------------------------------------------------------------------------------------------------
// Copying private data

bool elf_copy_header_private(kov_file* input, kov_file* output);
bool elf_copy_symbol_private(kov_file* input, kov_symbol* input_symbol, kov_file* output, kov_symbol* output_symbol);
bool elf_copy_special_fields(kov_file* input, kov_file* output, const elf_section_header* in, elf_section_header* out,
                             unsigned number);
unsigned elf_find_matching_header(kov_file* output, const elf_section_header* in, unsigned hint);
bool elf_section_in_segment(const elf_section_header* header, const elf_segment_header* segment, bool check_addresses);

// ---------------------------------------------------------------------------------------------------------------
// Private-header printer

bool elf_print_private_headers(kov_file* file, std::FILE* stream);

// ---------------------------------------------------------------------------------------------------------------
// Support hooks of the write side

int elf_default_reloc_class(kov_link_info* info, const kov_section* section, const kov_reloc_entry* reloc);
uint64_t elf_local_symbol_reloc_value(kov_file* output, const elf_symbol_record* symbol, kov_section** section,
                                      elf_reloc_record* reloc);
uint64_t elf_merged_symbol_value(kov_file* output, const elf_symbol_record* symbol, kov_section** section,
                                 uint64_t addend);
uint64_t elf_output_offset_in_section(kov_file* output, kov_link_info* info, const kov_section* section,
                                      uint64_t offset);
kov_file* elf_object_from_memory(kov_file* templ, uint64_t address, uint64_t size, uint64_t* load_base,
                                 elf_memory_reader_fn reader);
bool elf_after_write_checks(kov_file* file);
bool elf_write_secondary_relocs(kov_file* file, kov_section* section);

// ---------------------------------------------------------------------------------------------------------------
// Core-file notes

bool elf_read_freebsd_core_note(kov_file* file, elf_note* note);
bool elf_read_netbsd_core_note(kov_file* file, elf_note* note);
bool elf_read_openbsd_core_note(kov_file* file, elf_note* note);
bool elf_read_qnx_core_note(kov_file* file, elf_note* note);
bool elf_read_spu_core_note(kov_file* file, elf_note* note);
bool elf_qnx_register_section(kov_file* file, const elf_note* note, long thread, const char* name);

// The Linux process-information record that elf_write_linux_prpsinfo32/64 lay out.
struct elf_linux_prpsinfo {
  uint8_t pr_state, pr_sname, pr_zomb, pr_nice;
  uint32_t pr_flag;
  uint32_t pr_uid, pr_gid;
  int32_t pr_pid, pr_ppid, pr_pgrp, pr_sid;
  char pr_fname[17];
  char pr_psargs[81];
};

// Every writer appends one note to a heap buffer of `*length` bytes and returns the buffer, possibly moved.
char* elf_append_note(kov_file* file, char* buffer, int* length, const char* owner, uint32_t type,
                      const void* descriptor, uint64_t descriptor_length);
char* elf_write_core_status(kov_file* file, char* buffer, int* length, long pid, int signal,
                            const void* registers);
char* elf_write_core_process_info(kov_file* file, char* buffer, int* length, const char* program,
                                  const char* arguments);
char* elf_write_linux_prpsinfo32(kov_file* file, char* buffer, int* length, const elf_linux_prpsinfo* info);
char* elf_write_linux_prpsinfo64(kov_file* file, char* buffer, int* length, const elf_linux_prpsinfo* info);
char* elf_write_register_note(kov_file* file, char* buffer, int* length, const char* section_name, const void* bytes,
                              uint64_t count);
// One fixed register-set writer per pseudo-section (owner and type from the table of register notes).
char* elf_write_file_mapping_note(kov_file* file, char* buffer, int* length, const void* bytes, uint64_t count);

// ---------------------------------------------------------------------------------------------------------------
// Program properties: link-time merge and writing

bool elf_merge_zul_properties(kov_link_info* info, kov_file* first, kov_file* other, elf_property* a, elf_property* b);
kov_file* elf_link_prepare_properties(kov_link_info* info);
void elf_write_zul_properties(kov_file* file, uint8_t* contents, elf_property_node* list, uint64_t size,
                              unsigned alignment);
uint64_t elf_property_section_size(kov_file* input, kov_file* output);
bool elf_rewrite_property_section(kov_file* input, kov_section* input_section, kov_file* output, uint8_t** contents,
                                  uint64_t* size);

// ---------------------------------------------------------------------------------------------------------------
// Object attributes: link-time merge and writing

bool elf_attr_merge_compatibility(kov_file* input, kov_link_info* info);
bool elf_attr_merge_unknown_tag(kov_file* input, kov_file* output, unsigned tag);
bool elf_attr_merge_unknown_list(kov_file* input, kov_file* output);
uint64_t elf_attr_section_size(kov_file* file);
void kov_elf_set_obj_attr_contents(kov_file* file, uint8_t* buffer, uint64_t size);
