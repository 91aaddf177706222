// The x86 ELF back ends (x86-64 and i386): their shared per-file data and the routines other files call.
#pragma once

#include "kov/elf.h"

// How a symbol's thread-local storage is reached through the GOT; the values are bit patterns (bit 2 marks every
// initial-exec kind).
enum x86_tls_access_kind : uint8_t {
  X86_TLS_UNKNOWN = 0,
  X86_TLS_NORMAL = 1,
  X86_TLS_GD = 2,
  X86_TLS_IE = 4,
  X86_TLS_IE_POS = 5,
  X86_TLS_IE_NEG = 6,
  X86_TLS_IE_BOTH = 7,
  X86_TLS_GDESC = 8,
  X86_TLS_GOT_ABS = 9,
  X86_TLS_GD_AND_GDESC = 10,
};

// The x86 form of the ELF per-file data: two arrays over the file's local symbols, made when the relocation scan
// first meets a GOT reference to a local symbol.
struct elf_x86_file_data {
  elf_file_data elf;
  uint8_t* local_tls_kinds;         // one x86_tls_access_kind per local symbol
  uint64_t* local_tlsdesc_got;      // one TLS-descriptor GOT offset per local symbol (-1 none)
};

// Every x86 vector's start_object: the zero-filled record, tagged with the back end's layout id (33 or 12).
bool elf_x86_new_file_data(kov_file* file);
// The x86 data of a file, or null when the file is not an ELF file made by an x86 vector.
elf_x86_file_data* elf_x86_data(const kov_file* file);

// x86-64 (LP64, x32, L1OM, K1OM): relocation descriptions and the read-side hooks.
const kov_howto* elf_x86_64_howto_for_type(kov_file* file, uint64_t type);
const kov_howto* elf_x86_64_howto_for_code(kov_file* file, kov_reloc_code code);
const kov_howto* elf_x86_64_howto_for_name(kov_file* file, const char* name);
bool elf_x86_64_rela_to_howto(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);
void elf_x86_64_read_symbol_hook(kov_file* file, kov_symbol* symbol);
bool elf_x86_64_read_core_prstatus(kov_file* file, elf_note* note);
bool elf_x86_64_read_core_psinfo(kov_file* file, elf_note* note);
// The one section of large common symbols (st_shndx SHN_X86_64_LCOMMON), like "*COM*" for the normal ones.
extern kov_section elf_x86_64_large_common_section;

// i386 and the Intel MCU: relocation descriptions and the read-side hooks.
const kov_howto* elf_i386_howto_for_type(uint64_t type);
const kov_howto* elf_i386_howto_for_code(kov_file* file, kov_reloc_code code);
const kov_howto* elf_i386_howto_for_name(kov_file* file, const char* name);
bool elf_i386_howto_for_reloc(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);
bool elf_i386_local_label_test(kov_file* file, const char* name);

extern const kov_target_vector kov_vec_elf64_x86_64_sol2;
extern const kov_target_vector kov_vec_elf64_x86_64_freebsd;
extern const kov_target_vector kov_vec_elf64_x86_64_cloudabi;
extern const kov_target_vector kov_vec_elf64_l1om_freebsd;
extern const kov_target_vector kov_vec_elf64_k1om_freebsd;
extern const kov_target_vector kov_vec_elf32_i386_sol2;
extern const kov_target_vector kov_vec_elf32_i386_freebsd;
extern const kov_target_vector kov_vec_elf32_i386_vxworks;
