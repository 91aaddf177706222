// The ELF linker's exception-frame editing: .eh_frame parsing and editing, .eh_frame_hdr and compact unwind tables.
#pragma once

#include "kov/elflink.h"

#include <cstdint>

struct open_hash_table;

// ---------------------------------------------------------------------------------------------------------------
// Pointer encodings of the exception-handling ABI (DW_EH_PE_*)

namespace eh_pe {
inline constexpr uint8_t ABSPTR = 0x00;
inline constexpr uint8_t ULEB128 = 0x01;
inline constexpr uint8_t UDATA2 = 0x02;
inline constexpr uint8_t UDATA4 = 0x03;
inline constexpr uint8_t UDATA8 = 0x04;
inline constexpr uint8_t SIGNED = 0x08;
inline constexpr uint8_t SDATA4 = 0x0b;
inline constexpr uint8_t PCREL = 0x10;
inline constexpr uint8_t TEXTREL = 0x20;
inline constexpr uint8_t DATAREL = 0x30;
inline constexpr uint8_t FUNCREL = 0x40;
inline constexpr uint8_t ALIGNED = 0x50;
inline constexpr uint8_t APPLICATION_MASK = 0x70;
inline constexpr uint8_t OMIT = 0xff;
}  // namespace eh_pe

// ---------------------------------------------------------------------------------------------------------------
// The parse of one input .eh_frame

struct eh_frame_cie_key;

// One CIE, FDE or terminator of a parsed input .eh_frame.
struct eh_frame_entry_info {
  // FDE: the CIE entry it uses (null: the FDE is dropped). CIE: its key while removed and not merged, the entry
  // it was merged with once merged, and the input section that holds it once kept.
  union {
    eh_frame_entry_info* cie;
    eh_frame_cie_key* key;
    eh_frame_entry_info* merged_with;
    kov_section* section;
  } link;
  // FDE: the next FDE that describes the same text section.
  eh_frame_entry_info* next_for_section;
  // CIE bits.
  unsigned personality_offset : 8;  // offset of the personality pointer from the version byte
  unsigned aug_str_len : 5;         // augmentation string length with its NUL (at most 20)
  unsigned aug_data_len : 5;        // bytes from after the string to the initial instructions
  unsigned gc_mark : 1;
  unsigned make_lsda_relative : 1;
  unsigned make_per_encoding_relative : 1;
  unsigned per_encoding_relative : 1;
  unsigned per_encoding_aligned8 : 1;
  unsigned add_fde_encoding : 1;
  unsigned merged : 1;
  uint32_t reloc_index;  // the first relocation at or after the entry
  uint32_t size;         // 4 + length, less trailing padding instructions
  uint32_t offset;       // in the input section
  uint32_t new_offset;   // in the edited section
  uint8_t fde_encoding;
  uint8_t lsda_encoding;
  uint8_t lsda_offset;  // FDE: offset of the LSDA pointer from the initial-location field
  unsigned is_cie : 1;
  unsigned removed : 1;
  unsigned add_augmentation_size : 1;
  unsigned make_relative : 1;
  // Null, or a heap array: the count of DW_CFA_set_loc operations, then each operand's offset from the
  // initial-location field.
  uint32_t* set_loc;
};

// The parsed form of a CIE with which identical CIEs are merged.
struct eh_frame_cie_key {
  uint32_t length;  // the CIE's length field, less trimmed padding
  uint32_t hash;
  uint8_t version;
  uint8_t local_personality;
  char augmentation[20];
  uint64_t code_align;
  int64_t data_align;
  uint64_t ra_column;
  uint64_t augmentation_size;
  // While parsing: the index of the personality relocation. Resolved: the link entry of a global personality
  // routine, or the input file's id and the local symbol's index.
  union {
    uint64_t reloc_index;
    elf_link_entry* entry;
    struct {
      uint32_t file_id;
      uint32_t symbol_index;
    } local;
    uint8_t bytes[8];
  } personality;
  eh_frame_entry_info* cie_entry;
  uint8_t per_encoding;
  uint8_t lsda_encoding;
  uint8_t fde_encoding;
  uint8_t initial_insn_length;
  uint8_t can_make_lsda_relative;
  // The first bytes of the initial instructions.
  uint8_t initial_instructions[50];
};

// The edit information hung on a parsed input .eh_frame (info_type KOV_SEC_INFO_EH_FRAME, in the info field of its
// elf_section_private).
struct eh_frame_section_info {
  uint32_t count;
  eh_frame_cie_key* cies;  // null in a relocatable link, and once the discard step is done
  eh_frame_entry_info* entries;
};

// One row of the .eh_frame_hdr search table.
struct eh_frame_search_row {
  uint64_t initial_location;
  uint64_t range;
  uint64_t fde_address;
};

// The per-link state of .eh_frame_hdr (the eh_frame_header field of elf_link_table).
struct eh_frame_header_info {
  kov_section* header_section;  // the ".eh_frame_hdr" the link driver made, null when none or stripped
  uint32_t array_count;         // search table: rows filled; compact: entry sections recorded
  bool is_compact;
  // Search-table form.
  open_hash_table* cie_table;
  uint32_t fde_count;
  bool table_wanted;
  eh_frame_search_row* array;
  // Compact form.
  uint32_t allocated_entries;
  kov_section** entries;
};

// The link's header state, made on first use; null for a link table that is not an ELF one, or when memory ran out.
eh_frame_header_info* elf_eh_frame_header_of(kov_link_info* info);
// Frees the header state of a link table (at the table's release).
void elf_eh_frame_header_release(elf_link_table* table);

// ---------------------------------------------------------------------------------------------------------------
// Parsing (the format as read) and garbage-collection marking of FDEs

void elf_eh_frame_parse(kov_file* file, kov_link_info* info, kov_section* section, elf_reloc_cookie* cookie);
// Marks what the FDEs of a kept text section (and their CIEs) reference. In elf-eh-frame-gc.cpp, which section
// collection links with.
bool elf_eh_frame_mark_fdes(kov_link_info* info, kov_section* text, kov_section* eh_frame, elf_gc_mark_hook hook,
                            elf_reloc_cookie* cookie);
bool elf_eh_frame_mark_entry(kov_link_info* info, kov_section* eh_frame, eh_frame_entry_info* entry,
                             elf_gc_mark_hook hook, elf_reloc_cookie* cookie);

// The byte width of a pointer encoding; 0 for one that is not supported.
unsigned elf_eh_pointer_width(unsigned encoding, unsigned pointer_size);
// Steps over one call-frame instruction; false when it cannot be skipped or runs past the end.
bool elf_eh_skip_cfa_op(const uint8_t** cursor, const uint8_t* end, unsigned pointer_width);
bool elf_eh_read_uleb128(const uint8_t** cursor, const uint8_t* end, uint64_t* value);
bool elf_eh_read_sleb128(const uint8_t** cursor, const uint8_t* end, int64_t* value);

// Value helpers in the file's byte order; widths 2, 4 and 8.
uint64_t elf_eh_read_value(kov_file* file, const uint8_t* bytes, unsigned width, bool is_signed);
void elf_eh_write_value(kov_file* file, uint8_t* bytes, uint64_t value, unsigned width);

// The common exception-frame hooks of the back ends are declared in elflink.h.

// ---------------------------------------------------------------------------------------------------------------
// Editing and writing

// What elf_eh_frame_output_offset answers besides an offset.
inline constexpr uint64_t ELF_EH_FRAME_OFFSET_REMOVED = ~uint64_t{0};    // the entry was removed
inline constexpr uint64_t ELF_EH_FRAME_OFFSET_REWRITTEN = ~uint64_t{1};  // the writer rewrites the field

using elf_eh_frame_deleted_test = bool (*)(uint64_t offset, void* cookie);

bool elf_eh_frame_discard(kov_file* file, kov_link_info* info, kov_section* section, elf_eh_frame_deleted_test deleted,
                          elf_reloc_cookie* cookie);
int64_t elf_eh_frame_offset_adjust(uint64_t offset, kov_section* section);
bool elf_eh_frame_adjust_global_symbol(kov_link_symbol_entry* entry, void* unused);
uint64_t elf_eh_frame_output_offset(kov_file* output, kov_link_info* info, kov_section* section, uint64_t offset);
bool elf_eh_frame_write_section(kov_file* output, kov_link_info* info, kov_section* section, uint8_t* contents);
bool elf_eh_frame_is_present(kov_link_info* info);
uint32_t elf_eh_cie_hash(const void* key);
int elf_eh_cie_equal(const void* a, const void* b);

// ---------------------------------------------------------------------------------------------------------------
// .eh_frame_hdr and compact unwind tables

bool elf_eh_frame_size_header(kov_file* output, kov_link_info* info);
bool elf_eh_frame_keep_header(kov_link_info* info);
bool elf_eh_frame_write_header(kov_file* output, kov_link_info* info);
bool elf_parse_eh_frame_entry(kov_link_info* info, kov_section* section, elf_reloc_cookie* cookie);
kov_section* elf_section_for_symbol(elf_reloc_cookie* cookie, uint64_t index, bool discarded_only);
bool elf_eh_frame_entry_present(kov_link_info* info);
bool elf_eh_frame_end_entry_parsing(kov_link_info* info);
bool elf_eh_frame_write_entry(kov_file* output, kov_link_info* info, kov_section* section, uint8_t* contents);
bool _kov_elf_fixup_eh_frame_hdr(kov_link_info* info);
