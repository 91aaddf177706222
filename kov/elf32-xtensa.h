// The Xtensa ELF back end: its per-file and per-section data and the routines other files call.
#pragma once

#include "kov/elf.h"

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
