// What the x86-64 and i386 relocation of input sections share: the record of one section's pass, of one
// relocation's symbol and of its rule's decision, and the reports of fields the pass cannot write.
#pragma once

#include "kov/elfxx-x86.h"

#include "kov/elf-backend.h"

namespace elf_x86_relocate {

// What relocation knows of one relocation's symbol.
struct symbol_ref {
  elf_link_entry* h = nullptr;              // a global entry, or a local indirect function's entry
  const elf_symbol_record* local = nullptr;  // the local symbol (also for a local indirect function)
  kov_section* section = nullptr;
  uint64_t value = 0;                        // S
  uint64_t size = 0;
  bool unresolved = false;
};

struct relocate_pass {
  kov_file* output;
  kov_link_info* info;
  kov_file* input;
  kov_section* section;
  uint8_t* contents;
  elf_x86_link_table* table;
  const elf_section_header* symtab;
  elf_link_entry** entries;
  elf_symbol_record* local_symbols;
  kov_section** local_sections;
  uint64_t local_count;
  uint64_t symbol_count;
  bool vxworks_tls = false;  // i386 VxWorks ".tls_vars" in position-independent output: the loader relocates them
  bool status = true;        // false once an error that lets the section go on was reported
};

// What one relocation's rule decided.
enum class outcome {
  apply,      // apply the value to the field
  done,       // the field is written (or left to a dynamic relocation); keep the relocation
  skip_next,  // a TLS sequence was rewritten: the call's relocation after it is consumed too
  fail,       // an error was reported: the section's relocation fails
};

inline const char* name_of(relocate_pass& p, const symbol_ref& sym) {
  if (sym.h != nullptr && sym.h->base.root.key != nullptr && sym.h->base.root.key[0] != '\0')
    return elf_entry_name(sym.h);
  const char* n = sym.local != nullptr ? elf_symbol_name_of(p.input, p.symtab, sym.local, sym.section) : nullptr;
  return n != nullptr ? n : "";
}

// Whether a field of the width at the offset lies inside the section.
inline bool field_fits(const relocate_pass& p, uint64_t offset, uint64_t width) {
  return offset <= p.section->size && width <= p.section->size - offset;
}

inline outcome corrupt_input(relocate_pass& p) {
  if (p.info->callbacks->report_message != nullptr)
    p.info->callbacks->report_message("%F%P: corrupt input: %pB\n", p.input);
  kov_set_error(KOV_ERR_BAD_VALUE);
  return outcome::fail;
}

// A relocation that needs an entry the sizing did not make (it lies in a section the scan did not read, or the
// input is damaged): refused with a message instead of writing outside the linker's sections.
inline outcome refuse(relocate_pass& p, const elf_reloc_record& r, const kov_howto* howto, const char* what) {
  kov_report_error("%pB(%pA+%#llx): %s relocation needs %s that the link did not make", p.input, p.section,
                   static_cast<unsigned long long>(r.r_offset), howto != nullptr ? howto->name : "", what);
  kov_set_error(KOV_ERR_BAD_VALUE);
  return outcome::fail;
}

}  // namespace elf_x86_relocate
