// The RISC-V ELF back end (ELF32 and ELF64 from one body): per-file data, relocation table and the routines other
// files call.
#pragma once

#include "kov/elf.h"

// e_flags of the RISC-V ELF psABI.
inline constexpr uint32_t EF_RISCV_RVC = 0x1;
inline constexpr uint32_t EF_RISCV_FLOAT_ABI = 0x6;
inline constexpr uint32_t EF_RISCV_RVE = 0x8;

// How a symbol's GOT entry is used (one byte per symbol).
enum riscv_got_kind : uint8_t {
  RISCV_GOT_UNKNOWN = 0,
  RISCV_GOT_NORMAL = 1,
  RISCV_GOT_TLS_GD = 2,
  RISCV_GOT_TLS_IE = 4,
  RISCV_GOT_TLS_LE = 8,
};

// The RISC-V form of the ELF per-file data: the TLS GOT kinds of the file's local symbols, made with the local GOT
// counters when a link first counts a GOT reference to a local symbol.
struct riscv_file_data {
  elf_file_data elf;
  riscv_got_kind* local_got_kinds;
};

// Shared by both builds: the relocation table and its lookups, the ADD/SUB special function.
const kov_howto* riscv_howto_of_type(kov_file* file, uint64_t type);
bool riscv_rela_howto_lookup(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);
const kov_howto* riscv_howto_for_code(kov_file* file, kov_reloc_code code);
const kov_howto* riscv_howto_for_name(kov_file* file, const char* name);
kov_reloc_status riscv_elf_add_sub_reloc(kov_file* file, kov_reloc_entry* entry, kov_symbol* symbol, void* contents,
                                         kov_section* input_section, kov_file* output_file, char** message);

// The per-file data, the machine and the small hooks.
bool riscv_new_file_data(kov_file* file);
riscv_file_data* riscv_data(const kov_file* file);
bool riscv_machine_from_vector(kov_file* file);
bool riscv_symbol_is_special(kov_file* file, kov_symbol* symbol);
uint64_t riscv_plt_slot_address(uint64_t index, const kov_section* plt, const kov_reloc_entry* reloc);
unsigned riscv_attr_tag_kind(unsigned tag);
bool riscv_core_prstatus_in(kov_file* file, elf_note* note);
bool riscv_core_psinfo_in(kov_file* file, elf_note* note);
char* riscv_core_note_writer(kov_file* file, char* buffer, int* length, int note_type, ...);
// The section of a local symbol that a relocation of `relocated` names: the relocated section itself for index 0,
// else the section of that index; null (after an assertion report) for an index the file has no section for.
kov_section* riscv_local_symbol_section(kov_file* file, const elf_symbol_record& symbol, kov_section* relocated);
