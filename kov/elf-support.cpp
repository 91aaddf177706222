// Small ELF support hooks of the write and link side: relocation classes, values of local symbols, output
// offsets in edited sections, objects read from memory and the checks after an output is written.
#include "kov/elf-eh-frame.h"
#include "kov/elf-write.h"
#include "kov/merge.h"

int elf_default_reloc_class(kov_link_info*, const kov_section*, const kov_reloc_entry*) { return 0; }

namespace {

// The merge record of a section whose contents the merger holds; null for any other section.
kov_merge_member* merge_member_of(const kov_section* s) {
  if (s == nullptr || s->info_type != KOV_SEC_INFO_MERGE || s->format_data == nullptr) return nullptr;
  return static_cast<kov_merge_member*>(elf_section_data(s)->info);
}

uint64_t output_base(const kov_section* s) {
  return (s->output_section != nullptr ? s->output_section->vma : 0) + s->output_offset;
}

}  // namespace

// The address a relocation against a local symbol resolves to in the output. A section symbol's addend counts in
// the input's bytes of a merged section: it is moved to the byte's place in the merged contents (possibly another
// input's copy), so that the value plus the new addend lands on it.
uint64_t elf_local_symbol_reloc_value(kov_file* output, const elf_symbol_record* symbol, kov_section** section,
                                      elf_reloc_record* reloc) {
  kov_section* s = *section;
  const uint64_t value = output_base(s) + symbol->st_value;
  kov_merge_member* member = merge_member_of(s);
  if (reloc == nullptr || member == nullptr || elf::st_type(symbol->st_info) != elf::STT_SECTION) return value;
  uint64_t offset = _kov_merged_section_offset(output, section, member,
                                               symbol->st_value + static_cast<uint64_t>(reloc->r_addend));
  kov_section* holder = *section;
  // A section whose every entity was kept elsewhere leaves the output: emitted relocations follow the holder.
  if (holder != s && (s->flags & KOV_SEC_EXCLUDE) != 0) s->kept_section = holder;
  reloc->r_addend = static_cast<int64_t>(offset - value + output_base(holder));
  return value;
}

// The offset a REL-form addend against a section symbol reaches in the merged contents. A named local's value was
// moved into the merged contents when the final link read its file's symbols, so only section symbols map here.
uint64_t elf_merged_symbol_value(kov_file* output, const elf_symbol_record* symbol, kov_section** section,
                                 uint64_t addend) {
  kov_merge_member* member = section != nullptr ? merge_member_of(*section) : nullptr;
  if (member == nullptr || elf::st_type(symbol->st_info) != elf::STT_SECTION) return symbol->st_value + addend;
  return _kov_merged_section_offset(output, section, member, symbol->st_value + addend);
}

uint64_t elf_output_offset_in_section(kov_file* output, kov_link_info* info, const kov_section* section,
                                      uint64_t offset) {
  if (section->info_type == KOV_SEC_INFO_EH_FRAME)
    return elf_eh_frame_output_offset(output, info, const_cast<kov_section*>(section), offset);
  // A section copied in reverse word order (".ctors" into ".init_array") counts its offsets from the other end.
  if ((section->flags & KOV_SEC_ELF_REVERSE_COPY) != 0 && section->info_type == KOV_SEC_INFO_NONE) {
    unsigned opb = elf_octets_per_byte(output);
    if (opb == 0) opb = 1;
    uint64_t word = elf_size(output)->address_bits / 8;
    return (section->size - word) / opb - offset;
  }
  return offset;
}

kov_file* elf_object_from_memory(kov_file* templ, uint64_t address, uint64_t size, uint64_t* load_base,
                                 elf_memory_reader_fn reader) {
  const elf_backend_hooks* hooks = elf_hooks(templ);
  if (hooks->object_from_memory == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return nullptr;
  }
  return hooks->object_from_memory(templ, address, size, load_base, reader);
}

// Features only some systems load need their OS ABI in the file header; without a choice the project's is taken.
bool elf_after_write_checks(kov_file* file) {
  elf_file_data* d = elf_data(file);
  uint8_t& osabi = d->header.e_ident[elf::EI_OSABI];
  unsigned uses = d->zul_osabi_uses;
  if (osabi == 0) {
    osabi = static_cast<uint8_t>(elf_hooks(file)->required_os_abi);
    if (osabi == 0 && uses != 0) osabi = elf::ELFOSABI_ZUL;
  }
  if (uses == 0 || osabi == elf::ELFOSABI_ZUL || osabi == elf::ELFOSABI_FREEBSD) return true;
  struct feature_row {
    unsigned bit;
    const char* message;
  };
  static constexpr feature_row FEATURES[] = {
      {ELF_OSABI_USES_MBIND, "ZUL_MBIND section is supported only by ZUL and FreeBSD targets"},
      {ELF_OSABI_USES_IFUNC, "symbol type STT_ZUL_IFUNC is supported only by ZUL and FreeBSD targets"},
      {ELF_OSABI_USES_UNIQUE, "symbol binding STB_ZUL_UNIQUE is supported only by ZUL and FreeBSD targets"},
      {ELF_OSABI_USES_RETAIN, "ZUL_RETAIN section is supported only by ZUL and FreeBSD targets"},
  };
  for (const feature_row& f : FEATURES)
    if ((uses & f.bit) != 0) kov_report_error(f.message);
  kov_set_error(KOV_ERR_CANNOT_HANDLE);
  return false;
}
