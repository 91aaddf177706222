// The AVR ELF back end: its section data and the routines other files call.
#pragma once

#include "kov/elf.h"

// Bit 0x80 of e_flags marks an object prepared for link-time relaxation; the low 7 bits hold the machine.
inline constexpr uint32_t EF_AVR_MACH = 0x7f;
inline constexpr uint32_t EF_AVR_LINKRELAX_PREPARED = 0x80;

struct avr_property_record;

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
