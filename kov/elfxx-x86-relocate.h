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

// A relocation whose field does not lie inside its section is refused before its rule runs, as applying it would
// be: the rule may leave the field to a dynamic relocation, which the loader would write outside the section.
inline bool field_inside_section(relocate_pass& p, const elf_reloc_record& r, const kov_howto* howto,
                                 const symbol_ref& sym) {
  if (kov_reloc_offset_within_section(howto, p.input, p.section, r.r_offset)) return true;
  report_unwritten(p, r, howto, sym, name_of(p, sym), RELOC_STATUS_OUT_OF_RANGE);
  return false;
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

// The bad-symbol-index report of a relocation whose symbol index lies outside the file's table.
// A GOT-relative reference (R_386_GOTOFF, R_X86_64_GOTOFF64) that a shared object cannot hold: against a symbol
// no object defines, or against protected code or data another module may preempt. Answers whether it refused;
// each back end decides when the check applies.
inline bool refuses_gotoff(relocate_pass& p, elf_link_entry* h, const char* reloc_name, bool check_protected) {
  if (!h->defined_by_object) {
    const unsigned v = elf_entry_visibility(h);
    kov_report_error("%pB: relocation %s against undefined %s `%s' can not be used when making a shared object",
                     p.input, reloc_name,
                     v == elf::STV_HIDDEN      ? "hidden symbol"
                     : v == elf::STV_INTERNAL  ? "internal symbol"
                     : v == elf::STV_PROTECTED ? "protected symbol"
                                               : "symbol",
                     elf_entry_name(h));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return true;
  }
  if (check_protected && !elf_x86_symbol_refs_local(p.info, h) &&
      (h->type == elf::STT_FUNC || h->type == elf::STT_OBJECT) && elf_entry_visibility(h) == elf::STV_PROTECTED) {
    kov_report_error("%pB: relocation %s against protected %s `%s' can not be used when making a shared object",
                     p.input, reloc_name, h->type == elf::STT_FUNC ? "function" : "data", elf_entry_name(h));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return true;
  }
  return false;
}

inline void report_bad_symbol_index(relocate_pass& p, uint64_t index) {
  kov_report_error("%pB: bad symbol index: %d", p.input, static_cast<int>(index));
  kov_set_error(KOV_ERR_BAD_VALUE);
}

// A relocation's global symbol (its index past the locals): its value when the output defines it, unresolved when
// only a shared object does, 0 for an undefined weak symbol or one the link lets stand; any other undefined one is
// reported. False for an index outside the file's table.
inline bool resolve_global(relocate_pass& p, const elf_reloc_record& r, uint64_t index, symbol_ref* sym) {
  elf_link_entry* h = elf_reloc_global_entry(p.info, p.input, p.section, index, p.symtab->sh_info, p.symbol_count);
  if (h == nullptr) return false;
  sym->h = h;
  sym->size = h->size;
  if (elf_entry_is_defined(h)) {
    kov_section* s = h->base.u.defined.section;
    sym->section = s;
    if (s != nullptr && kov_is_absolute_section(s)) sym->value = h->base.u.defined.value;
    else if (s != nullptr && s->output_section != nullptr) sym->value = h->base.u.defined.value + elf_x86_output_address(s);
    else sym->unresolved = true;  // defined in a shared object: something else must resolve it
  } else if (h->base.state == LINK_SYM_UNDEFINED_WEAK) {
    sym->value = 0;
  } else if (ignores_unresolved_in_objects(p.info) && elf_entry_visibility(h) == elf::STV_DEFAULT) {
    sym->value = 0;
  } else if (!elf_output_is_relocatable(p.info)) {
    const bool error = !p.info->warn_unresolved_syms || elf_entry_visibility(h) != elf::STV_DEFAULT;
    p.info->callbacks->on_undefined_symbol(p.info, elf_entry_name(h), p.input, p.section, r.r_offset, error);
  }
  return true;
}

// A local indirect function has an entry of its own, made by the scan, which relocation binds to the symbol.
inline bool bind_local_ifunc(relocate_pass& p, const elf_reloc_record* r, const kov_howto* howto, symbol_ref& sym) {
  sym.h = elf_x86_local_ifunc_entry(p.table, p.input, r, false);
  if (sym.h == nullptr) {
    refuse(p, *r, howto, "an indirect function entry");
    return false;
  }
  sym.h->base.u.defined.value = sym.local->st_value;
  sym.h->base.u.defined.section = sym.section;
  return true;
}

// A relocation against an indirect function in a section outside the program's memory: a note treats the symbol
// as a function (*handled false, the normal rules apply); the loader never relocates debugging sections.
inline outcome ifunc_outside_memory(relocate_pass& p, const elf_reloc_record& r, const kov_howto* howto,
                                    bool* handled) {
  if (elf_section_data(p.section)->header.sh_type == elf::SHT_NOTE) {
    *handled = false;
    return outcome::apply;
  }
  if ((p.section->flags & KOV_SEC_DEBUGGING) != 0) return outcome::done;
  return refuse(p, r, howto, "an indirect function entry");
}

// A GOT word of the linker's sections, or null when the sizing left no room for it there.
inline uint8_t* got_word(const relocate_pass& p, kov_section* got, uint64_t offset) {
  const uint64_t width = p.table->got_slot_size;
  if (got == nullptr || got->contents == nullptr || offset > got->size || got->size - offset < width) return nullptr;
  return got->contents + offset;
}

inline void store_got_word(relocate_pass& p, uint8_t* slot, uint64_t value) {
  if (p.table->got_slot_size == 8) p.output->target->store_data_64(value, slot);
  else p.output->target->store_data_32(value, slot);
}

// The GOT slot of a GOT reference to an indirect function defined in the output, from the GOT base *base: its
// own GOT entry, or the slot its PLT entry jumps through (in ".got.plt", or in ".igot.plt" of a static
// executable), which the link fills with the function's address when it binds the symbol itself (finishing the
// dynamic symbol makes the relocation that fills it otherwise).
inline outcome ifunc_got_slot(relocate_pass& p, const elf_reloc_record& r, const kov_howto* howto,
                              const symbol_ref& sym, kov_section** base, uint64_t* off) {
  elf_x86_link_table* t = p.table;
  elf_link_entry* h = sym.h;
  *off = static_cast<uint64_t>(h->got);
  if (h->got != -1) return outcome::apply;
  const uint64_t entry_size = t->plt_in_use.entry_size;
  if (h->plt == -1 || entry_size == 0) return refuse(p, r, howto, "a PLT entry");
  const uint64_t plt_index = static_cast<uint64_t>(h->plt) / entry_size;
  if (t->elf.plt_section != nullptr) {
    *off = (plt_index - t->plt_in_use.has_header + 3) * t->got_slot_size;
    *base = t->elf.got_plt_section;
  } else {
    *off = plt_index * t->got_slot_size;
    *base = t->elf.ifunc_got_plt_section;
  }
  if (h->dynamic_index == -1 || h->forced_local || p.info->symbolic) {
    uint8_t* slot = got_word(p, *base, *off);
    if (slot == nullptr) return refuse(p, r, howto, "a GOT entry");
    store_got_word(p, slot, sym.value);
  }
  return outcome::apply;
}

// A GOT entry the link fills itself, at *off in base: the first relocation that reaches it writes the value, and
// the low bit of its recorded offset (which the caller sets when *filled) marks it written; *off is left without
// the bit.
inline outcome fill_got_entry(relocate_pass& p, const elf_reloc_record& r, const kov_howto* howto, kov_section* base,
                              uint64_t value, uint64_t* off, bool* filled) {
  *filled = false;
  if (*off >= static_cast<uint64_t>(-2)) return refuse(p, r, howto, "a GOT entry");
  if ((*off & 1) != 0) {
    *off &= ~uint64_t{1};
    return outcome::apply;
  }
  uint8_t* slot = got_word(p, base, *off);
  if (slot == nullptr) return refuse(p, r, howto, "a GOT entry");
  store_got_word(p, slot, value);
  *filled = true;
  return outcome::apply;
}

// The GOT entry at *off in base of a global symbol: written here when the link resolves the symbol itself (and
// *relative when position-independent output needs a relative relocation for it, which the caller makes), else
// left to the dynamic linker, whose relocation the finishing of the dynamic symbol makes.
inline outcome global_got_entry(relocate_pass& p, const elf_reloc_record& r, const kov_howto* howto, symbol_ref& sym,
                                kov_section* base, uint64_t* off, bool* relative) {
  elf_link_entry* h = sym.h;
  elf_x86_link_table* t = p.table;
  const bool pic = elf_output_is_pic(p.info);
  const bool will_finish = t->elf.dynamic_sections_made && (pic || !h->forced_local) &&
                           (h->dynamic_index != -1 || h->forced_local);
  const bool resolved_locally = !will_finish || (pic && elf_x86_symbol_refs_local(p.info, h)) ||
                                (elf_entry_visibility(h) != elf::STV_DEFAULT && h->base.state == LINK_SYM_UNDEFINED_WEAK);
  if (!resolved_locally) {
    sym.unresolved = false;
    return outcome::apply;
  }
  bool filled;
  if (fill_got_entry(p, r, howto, base, sym.value, off, &filled) == outcome::fail) return outcome::fail;
  if (!filled) return outcome::apply;
  h->got |= 1;
  // Not dynamic in position-independent output: the relative relocation of the slot is made by the link.
  if (pic && h->dynamic_index == -1 && !h->forced_local && h->base.state != LINK_SYM_UNDEFINED_WEAK &&
      !elf_x86_is_absolute_entry(h)) {
    elf_x86_entry(h)->skip_finish_symbol = 1;
    *relative = true;
  }
  return outcome::apply;
}

// The link's local-dynamic GOT pair (the module's index, which the caller's relocation fills, and a zero offset),
// written by the first relocation that reaches it: *filled then, and the caller sets the low bit of the table's
// offset once it has made the relocation. *off: the pair's offset in the GOT.
inline outcome local_dynamic_pair(relocate_pass& p, const elf_reloc_record& r, const kov_howto* howto, uint64_t* off,
                                  bool* filled) {
  elf_x86_link_table* t = p.table;
  kov_section* got = t->elf.got_section;
  *filled = false;
  if (got == nullptr || t->tls_ld_got < 0) return refuse(p, r, howto, "a local-dynamic GOT pair");
  *off = static_cast<uint64_t>(t->tls_ld_got);
  if ((*off & 1) != 0) {
    *off &= ~uint64_t{1};
    return outcome::apply;
  }
  uint8_t* w0 = got_word(p, got, *off);
  uint8_t* w1 = got_word(p, got, *off + t->got_slot_size);
  if (w0 == nullptr || w1 == nullptr) return refuse(p, r, howto, "a local-dynamic GOT pair");
  store_got_word(p, w0, 0);
  store_got_word(p, w1, 0);
  *filled = true;
  return outcome::apply;
}

// What relocation knows of a TLS access's symbol: its access kind and where its GOT entry and TLS-descriptor
// GOT offset are kept (a local symbol's in the file's local arrays, which it may lack: then got is null).
struct tls_entry {
  unsigned kind = X86_TLS_UNKNOWN;
  int64_t* got = nullptr;  // the GOT offset, its low bit set once the entry is filled
  uint64_t descriptor_offset = X86_NO_OFFSET;
};

inline tls_entry tls_entry_of(relocate_pass& p, elf_link_entry* h, uint64_t index) {
  tls_entry e;
  if (h != nullptr) {
    e.kind = elf_x86_entry(h)->tls_access_kind;
    e.got = &h->got;
    e.descriptor_offset = elf_x86_entry(h)->tlsdesc_got_offset;
    return e;
  }
  elf_x86_file_data* fd = elf_x86_data(p.input);
  if (elf_x86_local_got(p.input) == nullptr || fd == nullptr || index >= elf_x86_local_symbol_count(p.input))
    return e;
  e.kind = fd->local_tls_kinds[index];
  e.got = &elf_x86_local_got(p.input)[index];
  e.descriptor_offset = fd->local_tlsdesc_got[index];
  return e;
}

// A symbol of a dropped section: the field is cleared and the relocation made harmless; a relocatable link drops
// it from a debugging section. w is the place the relocation keeps in the compacted array.
inline void clear_discarded(relocate_pass& p, const elf_reloc_record* r, elf_reloc_record*& w,
                            const kov_howto* howto) {
  if (field_fits(p, r->r_offset, kov_get_reloc_size(howto)))
    kov_reloc_clear_field(howto, p.input, p.section, p.contents, r->r_offset);
  w->r_offset = r->r_offset;
  w->r_info = 0;
  w->r_addend = 0;
  if (elf_output_is_relocatable(p.info) && (p.section->flags & KOV_SEC_DEBUGGING) != 0) --w;
}

// The relocation keeps its place in the compacted array.
inline void keep(elf_reloc_record* r, elf_reloc_record* w) {
  if (w != r) *w = *r;
}

// A rewritten TLS sequence keeps its relocation and the call's after it, which the rewrite consumed too.
inline void keep_sequence(elf_reloc_record*& r, elf_reloc_record*& w, const elf_reloc_record* end) {
  keep(r, w);
  if (r + 1 < end) {
    ++r;
    ++w;
    keep(r, w);
  }
}

// Whether a relocation the normal rules let through still names a symbol only a shared object defines, at a
// place the output keeps: nothing in the output can resolve it (a debugging section's reference may stand).
inline bool stays_unresolvable(relocate_pass& p, const elf_reloc_record& r, const symbol_ref& sym, bool handled) {
  return !handled && sym.unresolved && sym.h != nullptr &&
         !((p.section->flags & KOV_SEC_DEBUGGING) != 0 && sym.h->defined_by_shared) &&
         elf_output_offset_in_section(p.output, p.info, p.section, r.r_offset) != static_cast<uint64_t>(-1);
}

inline void report_unresolvable(relocate_pass& p, const elf_reloc_record& r, const kov_howto* howto,
                                elf_link_entry* h) {
  kov_report_error("%pB(%pA+%#llx): unresolvable %s relocation against symbol `%s'", p.input, p.section,
                   static_cast<unsigned long long>(r.r_offset), howto->name, elf_entry_name(h));
  kov_set_error(KOV_ERR_BAD_VALUE);
}

}  // namespace elf_x86_relocate
