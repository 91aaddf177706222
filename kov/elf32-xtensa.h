// The Xtensa ELF back end: its per-file and per-section data and the routines other files call.
#pragma once

#include "kov/elf.h"

struct elf_reloc_cookie;

// e_flags: the machine field and the kinds of property tables the object carries.
inline constexpr uint32_t EF_XTENSA_MACH = 0xf;
inline constexpr uint32_t EF_XTENSA_XT_INSN = 0x100;
inline constexpr uint32_t EF_XTENSA_XT_LIT = 0x200;

// How a symbol's thread-local storage is reached (bit set).
enum xtensa_tls_kind : uint8_t { XTENSA_GOT_UNKNOWN = 0, XTENSA_GOT_NORMAL = 1, XTENSA_GOT_TLS_GD = 2, XTENSA_GOT_TLS_IE = 4 };

// The Xtensa form of the ELF per-file data: two arrays over the local symbols, made on first need by the link.
struct elf_xtensa_file_data {
  elf_file_data elf;
  xtensa_tls_kind* local_tls_kinds;
  int64_t* local_tlsfunc_refcounts;
};

// The Xtensa form of the ELF section data: the section's relaxation state.
struct xtensa_section_data {
  elf_section_private elf;
  uint8_t relaxable_literals;  // an L32R elsewhere loads a literal from here
  uint8_t relaxable_code;      // holds relocations that relaxation may act on
  uint32_t pass_count;
  void* source_relocs;
  uint32_t source_reloc_capacity;
  uint32_t source_reloc_count;
  void* removed_literals_head;
  void* removed_literals_tail;
  void* removed_literals_sorted;
  uint32_t removed_literal_count;
  uint32_t text_action_count;
  void* text_actions;
  void* text_action_offsets;
  uint32_t text_action_offset_count;
  void* fixes_head;
  void* fixes_sorted;
  uint32_t fix_count;
  void* relax_relocs;
  uint32_t relax_reloc_count;
  uint32_t relax_reloc_capacity;
};

bool elf_xtensa_new_file_data(kov_file* file);
elf_xtensa_file_data* elf_xtensa_data(const kov_file* file);
bool elf_xtensa_init_section_data(kov_file* file, kov_section* section);
bool elf_xtensa_set_howto(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);
const kov_howto* elf_xtensa_howto_by_code(kov_file* file, kov_reloc_code code);
const kov_howto* elf_xtensa_howto_by_name(kov_file* file, const char* name);
kov_reloc_status elf_xtensa_reloc_special(kov_file* file, kov_reloc_entry* entry, kov_symbol* symbol, void* contents,
                                          kov_section* input_section, kov_file* output_file, char** message);
bool elf_xtensa_set_header_flags(kov_file* file, uint32_t flags);
bool elf_xtensa_merge_header_flags(kov_file* input, kov_link_info* info);
bool elf_xtensa_print_header(kov_file* file, std::FILE* stream);
bool elf_xtensa_check_machine(kov_file* file);
bool elf_xtensa_store_machine(kov_file* file);
bool elf_xtensa_core_status(kov_file* file, elf_note* note);
bool elf_xtensa_core_process_info(kov_file* file, elf_note* note);

// ---------------------------------------------------------------------------------------------------------------
// Property tables: side tables that say which ranges of a code or data section hold instructions, literals or
// fill, and what may be done to them. ".xt.prop" tables have 12-byte entries (address, size, flags); ".xt.insn"
// and ".xt.lit" tables 8-byte entries (address, size) whose flags are implied.

inline constexpr uint32_t XTENSA_PROP_LITERAL = 0x1;
inline constexpr uint32_t XTENSA_PROP_INSN = 0x2;
inline constexpr uint32_t XTENSA_PROP_DATA = 0x4;         // kept apart from its neighbours by nothing here
inline constexpr uint32_t XTENSA_PROP_UNREACHABLE = 0x8;  // fill that may be removed or grown for an alignment
inline constexpr uint32_t XTENSA_PROP_BLOCK_START = 0x10;  // never merged into the range before it
inline constexpr uint32_t XTENSA_PROP_BRANCH_TARGET = 0x20;
inline constexpr uint32_t XTENSA_PROP_NO_DENSITY = 0x40;  // its instructions may not be narrowed
inline constexpr uint32_t XTENSA_PROP_NO_REORDER = 0x80;  // set in the implied flags of 8-byte tables
inline constexpr uint32_t XTENSA_PROP_NO_TRANSFORM = 0x100;
inline constexpr uint32_t XTENSA_PROP_ALIGN = 0x800;       // the end is aligned to 2^power, power in bits 12-16
inline constexpr unsigned XTENSA_PROP_ALIGN_SHIFT = 12;
inline constexpr uint32_t XTENSA_PROP_ALIGN_MASK = 0x1f000;

// Flags implied by the 8-byte tables: instructions (or literals), 0x80, no transform.
inline constexpr uint32_t XTENSA_INSN_TABLE_FLAGS = 0x182;
inline constexpr uint32_t XTENSA_LIT_TABLE_FLAGS = 0x181;

using xtensa_property_flags = uint32_t;

struct xtensa_property_entry {
  uint64_t address;
  uint64_t size;
  xtensa_property_flags flags;
};

// The base names of the three kinds of table.
inline constexpr const char* XTENSA_PROP_SECTION_NAME = ".xt.prop";
inline constexpr const char* XTENSA_INSN_SECTION_NAME = ".xt.insn";
inline constexpr const char* XTENSA_LIT_SECTION_NAME = ".xt.lit";

// Whether new tables are named after their section (".xt.prop.text.init") rather than by the base name alone.
extern bool xtensa_per_section_property_tables;

// The name of the table of a section outside any section group (a new heap text the caller frees).
char* xtensa_property_section_name(const kov_section* section, const char* base_name, bool per_section);
bool xtensa_is_literal_table_name(const char* name);
bool xtensa_is_prop_table_name(const char* name);
bool xtensa_names_property_section(const kov_section* section);
// The entries of the section's table of that kind, sorted, in a new heap array (freed by the caller): the count,
// 0 with a null table when there is none, or -1 after "invalid property table".
int xtensa_read_property_entries(kov_file* file, kov_section* section, xtensa_property_entry** table,
                                 const char* base_name, bool output_addresses);
// The same for an allocated, non-debugging section; anything else (also a null section) has no table.
int xtensa_section_property_table(kov_file* file, kov_section* section, xtensa_property_entry** table,
                                  const char* base_name, bool output_addresses);
// Bisection comparison: 0 when the two ranges overlap (a key of size 1 finds the entry holding its address).
int xtensa_property_entry_contains(const xtensa_property_entry* key, const xtensa_property_entry* entry);
int xtensa_property_entry_order(const xtensa_property_entry* a, const xtensa_property_entry* b);
// The bytes an unreachable entry may give up: its size and the padding that aligns its end.
uint32_t xtensa_property_fill_size(const xtensa_property_entry* entry);
// The table of a section, made (empty) when it does not exist yet; null only when making it fails.
kov_section* xtensa_find_property_section(kov_section* section, const char* base_name);
// The final link's discard step: drops the entries that describe discarded sections.
bool elf_xtensa_compact_property_tables(kov_file* file, elf_reloc_cookie* cookie, kov_link_info* info);
// The section's contents: the cached copy, else read whole (and cached when `keep` is set); null when empty.
uint8_t* xtensa_section_contents(kov_file* file, kov_section* section, bool keep);
