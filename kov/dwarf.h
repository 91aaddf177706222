// DWARF 2-5 reader: per-file debug state, units, line tables, function and variable records, and source lookups.
#pragma once

#include "kov/kov.h"

#include <cstdint>

struct dwarf_comp_unit;
struct dwarf_debug_state;
struct dwarf_function_record;
struct dwarf_line_table;
struct dwarf_unit_index;

// One row per role under which the reader asks for a section: {plain name, compressed name}; a null row ends it.
struct kov_debug_section_name {
  const char* plain;
  const char* compressed;
};
extern const kov_debug_section_name kov_debug_section_names[26];

// Rows of kov_debug_section_names the reader uses.
enum dwarf_section_role : unsigned {
  DWARF_ROW_ABBREV = 0,
  DWARF_ROW_INFO = 3,
  DWARF_ROW_ALT_INFO = 4,
  DWARF_ROW_LINE = 5,
  DWARF_ROW_RANGES = 11,
  DWARF_ROW_RNGLISTS = 12,
  DWARF_ROW_STR = 15,
  DWARF_ROW_ALT_STR = 16,
  DWARF_ROW_LINE_STR = 17,
};

// The index tables of DWARF 5 (string offsets and addresses) are read under names of their own.
enum dwarf_index_role : unsigned { DWARF_INDEX_STR_OFFSETS = 0, DWARF_INDEX_ADDR = 1 };
extern const kov_debug_section_name dwarf_index_section_names[2];

struct dwarf_buffer {
  uint8_t* data;
  uint64_t size;
};

struct dwarf_arange {
  dwarf_arange* next;
  uint64_t low;
  uint64_t high;
};

struct dwarf_attr_spec {
  uint32_t name;
  uint32_t form;
  int64_t implicit_const;
};

struct dwarf_abbrev {
  uint32_t number;
  uint32_t tag;
  bool has_children;
  uint32_t attr_count;
  dwarf_attr_spec* attrs;
  dwarf_abbrev* next;
};

inline constexpr unsigned DWARF_ABBREV_BUCKETS = 121;

inline constexpr unsigned DWARF_ABBREV_CACHE_BUCKETS = 61;

// The abbreviation tables read so far, by .debug_abbrev offset (pool memory, chained per bucket).
struct dwarf_abbrev_cache_entry {
  uint64_t offset;
  dwarf_abbrev** abbrevs;
  dwarf_abbrev_cache_entry* next;
};

struct dwarf_block {
  uint64_t size;
  const uint8_t* data;
};

struct dwarf_attribute {
  uint32_t name;
  uint32_t form;
  union {
    uint64_t u;
    int64_t s;
    const char* str;
    dwarf_block* block;
  } val;
};

struct dwarf_debug_file {
  kov_file* file;
  kov_symbol** symbols;
  const uint8_t* info_cursor;
  uint8_t* info_buffer;
  uint64_t info_size;
  dwarf_buffer abbrev;
  dwarf_buffer line;
  dwarf_buffer str;
  dwarf_buffer line_str;
  dwarf_buffer ranges;
  dwarf_buffer rnglists;
  dwarf_buffer str_offsets;
  dwarf_buffer addr;
  dwarf_comp_unit* units;
  dwarf_comp_unit* oldest_unit;
  // The address ranges of the units read so far, sorted for bisection (heap, built by the address lookup), and
  // the units whose ranges are new or grew since it last looked (through `next_changed`).
  dwarf_unit_index* unit_index;
  dwarf_comp_unit* changed_units;
  dwarf_line_table* shared_line_table;
  dwarf_abbrev_cache_entry** abbrev_cache;
  // Work left for unit headers and abbreviation tables, in attribute and byte reads: hostile files cannot make
  // every unit re-read huge tables.
  uint64_t work_left;
  bool work_set;
};

struct dwarf_adjusted_section {
  kov_section* section;
  uint64_t vma;
};

// Names of functions or variables of the units read so far, for lookups by symbol once they are frequent (pool
// memory; each name's list holds its records newest first).
inline constexpr unsigned DWARF_NAME_BUCKETS = 4093;
struct dwarf_name_node {
  dwarf_name_node* next;
  void* record;
};
struct dwarf_name_entry {
  dwarf_name_entry* next;
  const char* name;
  uint32_t hash;
  dwarf_name_node* records;
};
struct dwarf_name_table {
  dwarf_name_entry* buckets[DWARF_NAME_BUCKETS];
};

struct dwarf_debug_state {
  const kov_debug_section_name* section_names;
  dwarf_debug_file main_file;
  dwarf_debug_file alt;
  kov_file* owner;
  dwarf_function_record* inliner_chain;
  uint64_t* saved_vmas;
  uint32_t saved_vma_count;
  int32_t adjusted_count;
  dwarf_adjusted_section* adjusted_sections;
  int32_t lookup_count;
  dwarf_name_table* function_names;
  dwarf_name_table* variable_names;
  dwarf_comp_unit* hashed_units_head;
  int32_t name_table_status;  // 0 off, 1 on, 2 disabled
  bool close_main_on_release;
  bool alt_tried;
};

struct dwarf_line_file {
  const char* name;
  uint32_t dir;
  uint32_t time;
  uint32_t size;
};

struct dwarf_line_row {
  uint64_t address;
  const char* file_name;
  uint32_t line;
  uint32_t column;
  uint32_t discriminator;
  uint8_t op_index;
  uint8_t end_sequence;
};

struct dwarf_line_sequence {
  uint64_t low;
  uint64_t high;  // address of the last row, normally the end-of-sequence row
  dwarf_line_row* rows;
  uint64_t row_count;
  uint64_t position;  // place in decoding order, for a stable sort
};

struct dwarf_line_table {
  kov_file* file;
  uint32_t file_count;
  uint32_t dir_count;
  uint32_t sequence_count;
  bool zero_based;  // DWARF 5: file and directory numbers count from entry 0
  const char* comp_dir;
  const char** dirs;
  dwarf_line_file* files;
  uint32_t dir_capacity;
  uint32_t file_capacity;
  dwarf_line_sequence* sequences;
  uint32_t sequence_capacity;
};

struct dwarf_function_record {
  dwarf_function_record* prev;
  dwarf_function_record* caller;
  const char* call_file;
  const char* file;
  int32_t call_line;
  int32_t line;
  int32_t tag;
  bool is_linkage;
  const char* name;
  dwarf_arange ranges;
  kov_section* section;
  uint64_t entry_offset;
};

struct dwarf_variable_record {
  dwarf_variable_record* prev;
  uint64_t entry_offset;
  const char* file;
  int32_t line;
  int32_t tag;
  const char* name;
  uint64_t address;
  kov_section* section;
  bool on_stack;
};

struct dwarf_function_range_entry {
  dwarf_function_record* record;
  uint64_t low;
  uint64_t high;
  uint32_t position;
};

struct dwarf_comp_unit {
  dwarf_comp_unit* older;
  dwarf_comp_unit* newer;
  uint64_t number;  // place in reading order within its debug file, oldest 0
  dwarf_comp_unit* next_changed;
  bool ranges_changed;  // on its debug file's list of units whose ranges the unit index has yet to take
  kov_file* file;
  dwarf_arange ranges;
  const char* name;
  dwarf_abbrev** abbrevs;
  int32_t language;
  int32_t error;
  const char* comp_dir;
  int32_t has_line_program;
  uint32_t line_offset;
  const uint8_t* unit_start;
  const uint8_t* first_child;
  const uint8_t* unit_end;
  dwarf_line_table* line_table;
  dwarf_function_record* functions;
  dwarf_function_range_entry* function_index;
  uint32_t function_count;
  dwarf_variable_record* variables;
  dwarf_debug_state* state;
  dwarf_debug_file* debug_file;
  int32_t version;
  uint8_t address_size;
  uint8_t offset_size;
  uint64_t base_address;
  bool names_hashed;
  // DWARF 5 index bases from the unit entry; until they are known, index forms are not resolved.
  bool bases_known;
  uint64_t str_offsets_base;
  uint64_t addr_base;
  uint64_t rnglists_base;
};

// The last function symbol found for an address in an ELF file (the file's function cache).
struct elf_function_cache {
  kov_section* section;
  kov_symbol* function;
  const char* file_name;
  uint64_t function_size;
};

// Forms, tags and attributes the reader gives meaning to.
namespace dwarf {
inline constexpr uint32_t FORM_addr = 0x01, FORM_block2 = 0x03, FORM_block4 = 0x04, FORM_data2 = 0x05,
                          FORM_data4 = 0x06, FORM_data8 = 0x07, FORM_string = 0x08, FORM_block = 0x09,
                          FORM_block1 = 0x0a, FORM_data1 = 0x0b, FORM_flag = 0x0c, FORM_sdata = 0x0d,
                          FORM_strp = 0x0e, FORM_udata = 0x0f, FORM_ref_addr = 0x10, FORM_ref1 = 0x11,
                          FORM_ref2 = 0x12, FORM_ref4 = 0x13, FORM_ref8 = 0x14, FORM_ref_udata = 0x15,
                          FORM_indirect = 0x16, FORM_sec_offset = 0x17, FORM_exprloc = 0x18,
                          FORM_flag_present = 0x19, FORM_strx = 0x1a, FORM_addrx = 0x1b, FORM_ref_sup4 = 0x1c,
                          FORM_strp_sup = 0x1d, FORM_data16 = 0x1e, FORM_line_strp = 0x1f, FORM_ref_sig8 = 0x20,
                          FORM_implicit_const = 0x21, FORM_loclistx = 0x22, FORM_rnglistx = 0x23,
                          FORM_ref_sup8 = 0x24, FORM_strx1 = 0x25, FORM_strx2 = 0x26, FORM_strx3 = 0x27,
                          FORM_strx4 = 0x28, FORM_addrx1 = 0x29, FORM_addrx2 = 0x2a, FORM_addrx3 = 0x2b,
                          FORM_addrx4 = 0x2c, FORM_ZUL_ref_alt = 0x1f20, FORM_ZUL_strp_alt = 0x1f21;
inline constexpr uint32_t TAG_entry_point = 0x03, TAG_member = 0x0d, TAG_compile_unit = 0x11,
                          TAG_inlined_subroutine = 0x1d, TAG_subprogram = 0x2e, TAG_variable = 0x34,
                          TAG_skeleton_unit = 0x4a;
inline constexpr uint32_t AT_location = 0x02, AT_name = 0x03, AT_stmt_list = 0x10, AT_low_pc = 0x11,
                          AT_high_pc = 0x12, AT_language = 0x13, AT_comp_dir = 0x1b, AT_abstract_origin = 0x31,
                          AT_decl_file = 0x3a, AT_decl_line = 0x3b, AT_external = 0x3f, AT_specification = 0x47,
                          AT_ranges = 0x55, AT_call_file = 0x58, AT_call_line = 0x59, AT_linkage_name = 0x6e,
                          AT_str_offsets_base = 0x72, AT_addr_base = 0x73, AT_rnglists_base = 0x74,
                          AT_MIPS_linkage_name = 0x2007;
}  // namespace dwarf

// Entry points (the ELF target operations and the COFF reader call these).
// The state keeps the `symbols` array of the call that built it (sections read later are relocated against it, and
// their relocations stay cached with pointers into it): the array must stay valid and unchanged until the state is
// released.
bool kov_dwarf2_load_state(kov_file* file, kov_file* debug_file, const kov_debug_section_name* names,
                           kov_symbol** symbols, dwarf_debug_state** slot, bool place);
void kov_dwarf2_release(kov_file* file, dwarf_debug_state** slot);
int kov_dwarf2_lookup_source_position(kov_file* file, kov_symbol** symbols, kov_symbol* symbol, kov_section* section,
                                      uint64_t offset, const char** file_name, const char** function_name,
                                      unsigned* line, unsigned* discriminator, const kov_debug_section_name* names,
                                      dwarf_debug_state** slot);
bool kov_dwarf2_next_inliner(kov_file* file, const char** file_name, const char** function_name, unsigned* line,
                             dwarf_debug_state** slot);
// The difference between the debugging information's function addresses and the symbol table's (0 when no
// function is named by both).
int64_t kov_dwarf2_symbol_bias(kov_symbol** symbols, dwarf_debug_state** slot);
kov_symbol* kov_dwarf2_elf_function_for_address(kov_file* file, kov_symbol** symbols, kov_section* section,
                                                uint64_t offset, const char** file_name, const char** function_name);

// The contents of a relocatable object's section relocated as a link of that file alone at its section addresses;
// other files' sections come back as they are. A null buffer gives a new heap buffer the caller frees.
uint8_t* kov_relocate_section_standalone(kov_file* file, kov_section* section, uint8_t* buffer, kov_symbol** symbols);

// Shared between the reader's own files.
bool dwarf_read_section(kov_file* file, const kov_debug_section_name& row, kov_symbol** symbols, uint64_t offset,
                        dwarf_buffer* buffer);
kov_section* dwarf_find_info_section(kov_file* file, const kov_debug_section_name* names, kov_section* after);
bool dwarf_place_sections(kov_file* owner, dwarf_debug_state* state);
void dwarf_unplace_sections(dwarf_debug_state* state);
uint64_t dwarf_section_address(const kov_section* section);

dwarf_comp_unit* dwarf_read_next_unit(dwarf_debug_state* state, dwarf_debug_file* debug_file);
// Opens the alternate debug file the unit's file links to, once per state; false when there is none.
bool dwarf_open_alternate_file(dwarf_comp_unit* unit);
dwarf_abbrev** dwarf_read_abbrevs(kov_file* file, uint64_t offset, dwarf_debug_state* state,
                                  dwarf_debug_file* debug_file);
const dwarf_abbrev* dwarf_lookup_abbrev(dwarf_abbrev** table, uint32_t number);
const uint8_t* dwarf_read_attribute(dwarf_attribute* attribute, uint32_t form, int64_t implicit_const,
                                    dwarf_comp_unit* unit, const uint8_t* cursor, const uint8_t* end);
bool dwarf_is_string_form(uint32_t form);
bool dwarf_spend_work(dwarf_debug_file* debug_file, uint64_t amount);
uint64_t dwarf_read_address(kov_file* file, unsigned size, const uint8_t** cursor, const uint8_t* end);
uint64_t dwarf_read_fixed(kov_file* file, unsigned size, const uint8_t** cursor, const uint8_t* end);
uint64_t dwarf_indexed_address(dwarf_comp_unit* unit, uint64_t index);
bool dwarf_read_range_list(dwarf_comp_unit* unit, dwarf_arange* first, uint64_t offset);
bool dwarf_read_ranges_attribute(dwarf_comp_unit* unit, const dwarf_attribute& a, dwarf_arange* first);
bool dwarf_add_range(dwarf_comp_unit* unit, dwarf_arange* first, uint64_t low, uint64_t high);
bool dwarf_ranges_contain(const dwarf_arange* first, uint64_t address);
// A unit was read or its line program added ranges: the unit index takes its ranges again at the next lookup.
void dwarf_note_unit_ranges(dwarf_comp_unit* unit);
void dwarf_free_unit_index(dwarf_debug_file* debug_file);

bool dwarf_unit_decode(dwarf_comp_unit* unit);
dwarf_line_table* dwarf_decode_line_program(dwarf_comp_unit* unit);
const char* dwarf_line_file_name(const dwarf_line_table* table, uint64_t number);
uint64_t dwarf_line_table_lookup(dwarf_line_table* table, uint64_t address, const char** file_name, unsigned* line,
                                 unsigned* discriminator);
void dwarf_line_table_free(dwarf_line_table* table);

bool scan_unit_for_symbols(dwarf_comp_unit* unit);
