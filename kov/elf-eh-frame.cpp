// .eh_frame parsing, editing and writing at link time, .eh_frame_hdr and the compact unwind tables.
#include "kov/elf-eh-frame.h"

unsigned elf_eh_frame_address_size_default(kov_file* file, kov_section*) {
  return elf_data(file)->header.e_ident[elf::EI_CLASS] == elf::ELFCLASS64 ? 8 : 4;
}

bool elf_eh_frame_relative_allowed(kov_file*, kov_link_info*, kov_section*) { return true; }

unsigned elf_eh_frame_pc_relative_encoding(kov_file*, kov_link_info*, kov_section* output_section, uint64_t offset,
                                           kov_section* location_section, uint64_t location_offset,
                                           uint64_t* value) {
  *value = output_section->vma + offset -
           (location_section->output_section->vma + location_section->output_offset + location_offset);
  return eh_pe::PCREL | eh_pe::SDATA4;
}
