// What the x86-64 and i386 relocation of input sections share: the record of one section's pass, of one
// relocation's symbol and of its rule's decision, and the reports of fields the pass cannot write.
#pragma once

#include "kov/elfxx-x86.h"

#include "kov/elf-backend.h"

#include <algorithm>
#include <cstdint>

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

// The name a report of a relocation gives its symbol: the entry's, a local's from the string table, or for a
// nameless local the section it stands for; null when a local's name lies outside the string table.
inline const char* reported_name(relocate_pass& p, const symbol_ref& sym) {
  if (sym.h != nullptr && sym.local == nullptr) return elf_entry_name(sym.h);
  const char* name = sym.local != nullptr ? elf_get_section_string(p.input, p.symtab->sh_link, sym.local->st_name) : "";
  if (name != nullptr && *name == '\0' && sym.section != nullptr && sym.section->name != nullptr) name = sym.section->name;
  return name;
}

// A field the relocation engine did not write: an overflow goes to the link's callback and the pass goes on;
// any other status is an error that fails the section's relocation.
inline bool report_unwritten(relocate_pass& p, const elf_reloc_record& r, const kov_howto* howto,
                             const symbol_ref& sym, const char* name, kov_reloc_status status) {
  if (status == RELOC_STATUS_OVERFLOW) {
    p.info->callbacks->on_reloc_overflow(p.info, sym.h != nullptr && sym.local == nullptr ? &sym.h->base : nullptr,
                                         name, howto->name, 0, p.input, p.section, r.r_offset);
    return true;
  }
  kov_report_error("%pB(%pA+%#llx): reloc against `%s': error %d", p.input, p.section,
                   static_cast<unsigned long long>(r.r_offset), name, static_cast<int>(status));
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

// Whether unresolved symbols of the link's objects are to be ignored (a shared output's choice).
inline bool ignores_unresolved_in_objects(const kov_link_info* info) {
  return info->unresolved_syms_in_objects == KOV_UNRESOLVED_IGNORE;
}

// Relocations a relocatable link dropped leave the relocation headers shorter.
inline void compact(relocate_pass& p, uint64_t deleted) {
  kov_section* out = p.section->output_section;
  elf_section_header* out_header = out != nullptr ? elf_only_reloc_header(out) : nullptr;
  if (out_header != nullptr) {
    out_header->sh_size -= std::min(out_header->sh_size, out_header->sh_entsize * deleted);
    // An empty relocation section cannot leave the output this late: one relocation (a NONE) stays.
    if (out_header->sh_size == 0) {
      out_header->sh_size = out_header->sh_entsize;
      deleted -= 1;
    }
  }
  elf_section_header* in_header = elf_only_reloc_header(p.section);
  if (in_header != nullptr) in_header->sh_size -= std::min(in_header->sh_size, in_header->sh_entsize * deleted);
  p.section->reloc_count -= static_cast<uint32_t>(std::min<uint64_t>(deleted, p.section->reloc_count));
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
