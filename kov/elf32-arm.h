// The 32-bit ARM ELF back end: its per-file and per-section data and the routines other files call.
#pragma once

#include "kov/elf.h"

// How the code at a symbol is entered, kept in the low two bits of the symbol's back-end byte.
enum arm_branch_type : uint8_t { BRANCH_KIND_ARM = 0, BRANCH_KIND_THUMB = 1, BRANCH_KIND_LONG = 2, BRANCH_KIND_UNKNOWN = 3 };

inline constexpr uint8_t STT_ARM_TFUNC = 13;
inline constexpr uint8_t STT_ARM_16BIT = 15;

// e_flags of the ARM ELF ABI.
namespace arm_flags {
inline constexpr uint32_t EABI_MASK = 0xff000000;
inline constexpr uint32_t RELEXEC = 0x1;
inline constexpr uint32_t INTERWORK = 0x4;  // EABI version 0
inline constexpr uint32_t SORTED = 0x4;     // versions 1 and 2
inline constexpr uint32_t APCS_26 = 0x8;
inline constexpr uint32_t DYNSYMS_USE_SEGIDX = 0x8;
inline constexpr uint32_t APCS_FLOAT = 0x10;
inline constexpr uint32_t MAPSYMS_FIRST = 0x10;
inline constexpr uint32_t PIC = 0x20;
inline constexpr uint32_t NEW_ABI = 0x80;
inline constexpr uint32_t OLD_ABI = 0x100;
inline constexpr uint32_t SOFT_FLOAT = 0x200;
inline constexpr uint32_t ABI_FLOAT_SOFT = 0x200;
inline constexpr uint32_t VFP_FLOAT = 0x400;
inline constexpr uint32_t ABI_FLOAT_HARD = 0x400;
inline constexpr uint32_t MAVERICK_FLOAT = 0x800;
inline constexpr uint32_t LE8 = 0x400000;
inline constexpr uint32_t BE8 = 0x800000;
}  // namespace arm_flags

// The ARM form of the ELF per-file data (made for every file the ARM vectors probe).
struct elf32_arm_file_data {
  elf_file_data elf;
  int quiet_enum_size_mismatch;
  int quiet_wchar_size_mismatch;
  uint64_t local_symbol_count;  // how many local symbols the arrays below cover
  void* local_tls_kinds;
  void* local_tlsdesc_got;
  void* local_iplt;
  void* local_fdpic_counts;
};

struct arm_map_entry {
  uint64_t offset;
  char kind;  // 'a', 't' or 'd'
};

// The ARM form of the ELF section data (mapping symbols, erratum lists, unwind links).
struct elf32_arm_section_data {
  elf_section_private elf;
  uint32_t map_count;
  uint32_t map_capacity;
  arm_map_entry* map;
  uint32_t vfp11_erratum_count;
  void* vfp11_errata;
  uint32_t stm32l4xx_erratum_count;
  void* stm32l4xx_errata;
  uint32_t additional_reloc_count;
  void* unwind_link;  // a code section's ".ARM.exidx", or the head of an ".ARM.exidx" section's edit list
  void* unwind_edit_tail;
};

// The ARM data of a file, or null when the file is not an ELF file made by an ARM vector.
elf32_arm_file_data* elf32_arm_data(const kov_file* file);

// Relocation descriptions.
const kov_howto* elf32_arm_howto_for_type(uint64_t type);
bool elf32_arm_howto_for_reloc(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);
const kov_howto* elf32_arm_howto_for_code(kov_file* file, kov_reloc_code code);
const kov_howto* elf32_arm_howto_for_name(kov_file* file, const char* name);

// Recognition and description.
bool elf32_arm_make_object(kov_file* file);
bool elf32_arm_after_probe(kov_file* file);
uint32_t elf32_arm_machine_from_attributes(kov_file* file);
bool elf32_arm_symbol_in(const kov_file* file, const void* bytes, const void* shndx, elf_symbol_record* out);
void elf32_arm_symbol_out(const kov_file* file, const elf_symbol_record* record, void* bytes, void* shndx);
unsigned elf32_arm_symbol_type_of(const elf_symbol_record* symbol, unsigned type);
void elf32_arm_process_symbol(kov_file* file, kov_symbol* symbol);
bool elf32_arm_is_special_symbol(kov_file* file, kov_symbol* symbol);
uint64_t elf32_arm_function_symbol_size(const kov_symbol* symbol, const kov_section* section, uint64_t* start);
uint64_t elf32_arm_section_flag_by_name(const char* name);
bool elf32_arm_set_private_flags(kov_file* file, uint32_t flags);
bool elf32_arm_copy_private_flags(kov_file* input, kov_file* output);
bool elf32_arm_print_private_flags(kov_file* file, std::FILE* stream);
bool elf32_arm_fill_section_header(kov_file* file, elf_section_header* header, kov_section* section);
bool elf32_arm_fill_file_header(kov_file* file, kov_link_info* info);
bool elf32_arm_after_write(kov_file* file);
bool elf32_arm_copy_special_header_links(kov_file* input, kov_file* output, const elf_section_header* in,
                                         elf_section_header* out);
char* elf32_arm_make_core_note(kov_file* file, char* buffer, int* length, int note_type, ...);
bool elf32_arm_read_core_status(kov_file* file, elf_note* note);
bool elf32_arm_read_core_process_info(kov_file* file, elf_note* note);
unsigned elf32_arm_attr_tag_kind(unsigned tag);

extern const elf_size_ops elf32_arm_size_ops;
extern const kov_target_vector kov_vec_elf32_littlearm_vxworks;
extern const kov_target_vector kov_vec_elf32_bigarm_vxworks;
extern const kov_target_vector kov_vec_elf32_littlearm_nacl;
extern const kov_target_vector kov_vec_elf32_bigarm_nacl;
