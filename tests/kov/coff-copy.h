// Copying a COFF object or PE image through the library, for the tests: sections, contents, symbols and
// relocations, with the PE per-file and per-section data (optional header, DOS stub, flags, virtual sizes) carried
// across by the copy itself.
#pragma once

#include "kov/coff.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace cofftest {

struct heap_free {
  void operator()(void* p) const { std::free(p); }
};

struct copy_state {
  kov_file* in = nullptr;
  kov_file* out = nullptr;
  bool rewrite_resources = false;
  bool time_stamp_given = false;
  int32_t time_stamp = 0;
  kov_symbol** symbols = nullptr;
  uint32_t symbol_count = 0;
  std::vector<std::vector<kov_reloc_entry*>> relocs;
};

// The symbol array lives as long as the input: the relocations read against it keep pointers into it.
inline bool read_symbols(copy_state& c) {
  c.symbol_count = 0;
  c.symbols = static_cast<kov_symbol**>(kov_pool_zalloc(c.in, sizeof(kov_symbol*)));
  if (c.symbols == nullptr) return false;
  if ((c.in->flags & KOV_FILE_HAS_SYMS) == 0) return true;
  int64_t bound = kov_symbol_table_bound(c.in);
  if (bound < 0) return false;
  c.symbols = static_cast<kov_symbol**>(kov_pool_zalloc(c.in, static_cast<uint64_t>(bound) + sizeof(kov_symbol*)));
  if (c.symbols == nullptr) return false;
  int64_t count = kov_read_symbol_table(c.in, c.symbols);
  if (count < 0) return false;
  c.symbol_count = static_cast<uint32_t>(count);
  return true;
}

// What a PE file keeps beyond its sections: the optional header, the DOS stub, the DLL and large-address flags.
inline void copy_pe_file_data(copy_state& c) {
  if (coff_data(c.in)->is_pe == 0) return;
  pe_file_data* from = pe_data(c.in);
  pe_file_data* to = pe_data(c.out);
  to->pe_header = from->pe_header;
  to->is_dll = from->is_dll;
  std::memcpy(to->dos_stub, from->dos_stub, sizeof to->dos_stub);
  to->header_flags_read |= from->header_flags_read & PE_F_LARGE_ADDRESS_AWARE;
  // An image that was not marked as stripped of relocations stays so, with or without a ".reloc" section.
  if (kov_find_section_by_name(c.in, ".reloc") == nullptr && (from->header_flags_read & COFF_F_RELFLG) == 0)
    to->keep_reloc_flag = 1;
  to->time_stamp_setting = c.time_stamp_given ? c.time_stamp : static_cast<int32_t>(from->coff.file_time_stamp);
}

inline bool setup_sections(copy_state& c) {
  for (kov_section* s = c.in->first_section; s != nullptr; s = s->next) {
    kov_section* o = kov_add_section_anyhow_flags(c.out, s->name, s->flags);
    if (o == nullptr) return false;
    o->size = s->size;
    o->vma = s->vma;
    o->lma = s->lma;
    o->alignment_power = s->alignment_power;
    s->output_section = o;
    s->output_offset = 0;
    coff_section_extra* extra = coff_extra(s);
    if (extra != nullptr && extra->pe != nullptr) {
      coff_section_extra* copy = coff_ensure_extra(c.out, o);
      if (copy == nullptr) return false;
      copy->pe = static_cast<pe_section_extra*>(kov_pool_zalloc(c.out, sizeof(pe_section_extra)));
      if (copy->pe == nullptr) return false;
      *copy->pe = *extra->pe;
    }
  }
  return true;
}

inline bool copy_relocations(copy_state& c) {
  for (kov_section* s = c.in->first_section; s != nullptr; s = s->next) {
    kov_section* o = s->output_section;
    if ((s->flags & KOV_SEC_RELOC) == 0 || s->reloc_count == 0) continue;
    int64_t bound = kov_section_reloc_bound(c.in, s);
    if (bound < 0) return false;
    std::vector<kov_reloc_entry*>& list = c.relocs.emplace_back(static_cast<size_t>(bound) / sizeof(void*) + 1);
    int64_t count = kov_read_section_relocs(c.in, s, list.data(), c.symbols);
    if (count < 0) return false;
    c.out->target->store_relocs(c.out, o, list.data(), static_cast<unsigned>(count));
  }
  return true;
}

// The resource tree written again for the same RVA, padded with zeros to the section's size.
inline bool rewritten_resources(copy_state& c, kov_section* s, std::unique_ptr<uint8_t, heap_free>* contents) {
  uint64_t rva = s->vma - pe_data(c.in)->pe_header.image_base;
  uint8_t* tree = nullptr;
  uint64_t size = 0;
  uint64_t used = coff_extra(s) != nullptr && coff_extra(s)->pe != nullptr && coff_extra(s)->pe->virtual_size != 0
                      ? coff_extra(s)->pe->virtual_size
                      : s->size;
  if (used > s->size) used = s->size;
  if (!pe_rsrc_rewrite(c.in, contents->get(), used, rva, rva, &tree, &size)) return false;
  bool fits = size <= s->size;
  if (fits) {
    std::memset(contents->get(), 0, s->size);
    std::memcpy(contents->get(), tree, size);
    coff_section_extra* extra = coff_extra(s->output_section);
    if (extra != nullptr && extra->pe != nullptr) extra->pe->virtual_size = size;
  }
  std::free(tree);
  if (!fits) {
    std::fprintf(stderr, "kov_coff_copy: the rewritten resources (%llu bytes) do not fit %llu\n",
                 static_cast<unsigned long long>(size), static_cast<unsigned long long>(s->size));
    kov_set_error(KOV_ERR_TOO_BIG);
  }
  return fits;
}

inline bool copy_contents(copy_state& c) {
  for (kov_section* s = c.in->first_section; s != nullptr; s = s->next) {
    if ((s->flags & KOV_SEC_HAS_CONTENTS) == 0 || s->size == 0) continue;
    std::unique_ptr<uint8_t, heap_free> buffer(static_cast<uint8_t*>(std::malloc(s->size)));
    if (buffer == nullptr) return false;
    if (!kov_read_section_contents(c.in, s, buffer.get(), 0, s->size)) return false;
    if (c.rewrite_resources && std::strcmp(s->name, ".rsrc") == 0 && !rewritten_resources(c, s, &buffer)) return false;
    if (!kov_write_section_contents(c.out, s->output_section, buffer.get(), 0, s->size)) return false;
  }
  return true;
}

inline bool copy(copy_state& c) {
  if (!kov_assign_format(c.out, KOV_FORMAT_OBJECT)) return false;
  kov_store_file_flags(c.out, c.in->flags & c.out->target->object_flags);
  kov_store_start_address(c.out, c.in->start_address);
  if (!c.out->target->choose_arch_mach(c.out, kov_file_arch(c.in), kov_file_machine(c.in))) return false;
  copy_pe_file_data(c);
  if (!read_symbols(c)) return false;
  if (!setup_sections(c)) return false;
  if (!copy_relocations(c)) return false;
  if (!kov_set_output_symbols(c.out, c.symbol_count != 0 ? c.symbols : nullptr, c.symbol_count)) return false;
  return copy_contents(c);
}

// Copies one file into a new file of the same vector: an empty text on success, else what failed.
inline std::string copy_file(copy_state& c, const char* input, const char* output, const char* target) {
  auto failed = [&](const std::string& what) { return what + ": " + kov_error_text(kov_last_error()); };
  c.in = kov_open_for_reading(input, target);
  if (c.in == nullptr) return failed(std::string("cannot open ") + input);
  if (!kov_recognize_format(c.in, KOV_FORMAT_OBJECT) || c.in->target->flavour != KOV_FLAVOUR_COFF) {
    std::string text = failed(std::string("not a COFF object or PE image: ") + input);
    kov_close_file(c.in);
    return text;
  }
  c.out = kov_open_for_writing(output, c.in->target->name);
  std::string text;
  if (c.out == nullptr) text = failed(std::string("cannot create ") + output);
  else if (!copy(c)) text = failed(std::string("cannot copy to ") + output);
  else if (!kov_close_file(c.out)) text = failed(std::string("cannot write ") + output);
  // A file that could not be finished stays open: it is closed without writing.
  if (c.out != nullptr && !text.empty()) kov_close_without_writing(c.out);
  kov_close_file(c.in);
  c.in = c.out = nullptr;
  return text;
}

}  // namespace cofftest
