// The AVR ELF back end: its section data and the routines other files call.
#pragma once

#include "kov/elf.h"
#include "kov/elflink.h"

// Bit 0x80 of e_flags marks an object prepared for link-time relaxation; the low 7 bits hold the machine.
inline constexpr uint32_t EF_AVR_MACH = 0x7f;
inline constexpr uint32_t EF_AVR_LINKRELAX_PREPARED = 0x80;

// One ".avr.prop" record: a place in a section that relaxation must not move (ORG) or must keep aligned (ALIGN),
// with the bytes that fill what deletions leave before it.
enum avr_property_type : uint8_t { AVR_PROP_ORG = 0, AVR_PROP_ORG_FILL = 1, AVR_PROP_ALIGN = 2, AVR_PROP_ALIGN_FILL = 3 };

struct avr_property_record {
  kov_section* section;
  uint64_t offset;
  avr_property_type type;
  uint32_t fill;             // ORG+FILL and ALIGN+FILL
  uint32_t alignment_power;  // ALIGN and ALIGN+FILL
  uint32_t deleted_before;   // ALIGN and ALIGN+FILL: bytes deleted before the record so far
};

// The records of one ".avr.prop" section, in one heap block with its header.
struct avr_property_record_list {
  uint8_t version;
  uint8_t flags;
  kov_section* section;
  uint32_t record_count;
  avr_property_record* records;
};

// The AVR form of the ELF section data: the section's ".avr.prop" records, gathered for relaxation.
struct avr_section_data {
  elf_section_private elf;
  uint32_t relax_count;
  uint32_t relax_capacity;
  avr_property_record* relax_records;
};

uint32_t avr_machine_of_flags_value(uint32_t machine_field);
bool avr_machine_from_flags(kov_file* file);
bool avr_flags_from_machine(kov_file* file);
bool avr_new_section_data(kov_file* file, kov_section* section);
bool avr_howto_for_reloc(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);
const kov_howto* avr_howto_for_code(kov_file* file, kov_reloc_code code);
const kov_howto* avr_howto_for_name(kov_file* file, const char* name);
kov_reloc_status avr_diff_reloc_special(kov_file* file, kov_reloc_entry* entry, kov_symbol* symbol, void* contents,
                                        kov_section* input_section, kov_file* output_file, char** message);

// ---------------------------------------------------------------------------------------------------------------
// Links: the link table with its jump stubs, relocation, relaxation and property records

// A 4-byte jmp in the stub section through which a 16-bit program-memory pointer reaches a far target.
struct avr_stub_entry {
  kov_hash_entry root;
  uint64_t stub_offset;
  uint64_t target_value;
  bool is_actually_needed;
};

struct elf_avr_link_table {
  elf_link_table elf;
  kov_hash_table stub_hash;
  bool no_stubs;
  kov_file* stub_file;
  kov_section* stub_section;
  // The start of the stub section's output section: 16-bit program-memory pointers reach 128 KiB from there.
  uint64_t vector_base;
  uint32_t input_file_count;
  uint32_t top_output_index;
  kov_section** input_list;
  elf_symbol_record** local_symbols;  // per input file, while stubs are sized
  // The address mapping table: each written stub's offset and destination.
  uint32_t amt_entry_count;
  uint32_t amt_capacity;
  uint64_t* amt_stub_offsets;
  uint64_t* amt_destinations;
  // The inputs' property records were gathered onto their sections (once per link).
  bool property_records_loaded;
};

elf_avr_link_table* avr_link_table_of(const kov_link_info* info);
kov_link_symbol_table* avr_create_link_table(kov_file* output);
void avr_set_link_params(kov_link_info* info, kov_file* stub_file, kov_section* stub_section, bool no_stubs,
                         bool debug_stubs, bool debug_relax, uint64_t pc_wrap_around, bool call_ret_replacement);
int avr_relocate_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                         uint8_t* contents, elf_reloc_record* relocs, elf_symbol_record* local_symbols,
                         kov_section** local_sections);
uint8_t* avr_relocated_section_contents(kov_file* output, kov_link_info* info, kov_link_order_entry* link_order,
                                        uint8_t* buffer, bool relocatable, kov_symbol** symbols);
bool elf32_avr_relax_section(kov_file* input, kov_section* section, kov_link_info* info, bool* again);
bool avr_delete_bytes(kov_file* file, kov_section* section, uint64_t offset, uint64_t count, bool shrinks_instruction);
avr_property_record_list* avr_read_property_records(kov_file* file, kov_section* section);
avr_property_record_list* avr_file_property_records(kov_file* file);
const char* avr_property_record_name(const avr_property_record* record);
int avr_prepare_stub_section_lists(kov_file* output, kov_link_info* info);
bool avr_size_stubs(kov_file* output, kov_link_info* info, bool pre_allocation);
bool avr_build_stubs(kov_link_info* info);
