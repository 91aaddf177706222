// x86-64 relocation of input sections: each relocation's value, the instruction rewrites of TLS model transitions,
// the GOT entries the link fills itself, the dynamic relocations the sizing reserved, and the application of the
// value with its error reports.
#include "kov/elfxx-x86-relocate.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace x86_64_reloc;
using namespace elf_x86_relocate;

constexpr const char* SOURCE = "elf64-x86-64";

// The ELF class tells LP64 from x32. Both run the same instruction set here but differ in pointer
// size, so this test selects instruction lengths, the field treated as a pointer, and the relative
// relocation to emit.
bool is64(const kov_file* f) { return elf_size(f)->elf_class == elf::ELFCLASS64; }
// Holds just the plain PC-relative types. The PLT and GOT forms are also relative to the place,
// but they are resolved to an entry of the output and do not go through relocate_direct, the place
// where this test matters.
bool is_pc_relative(uint32_t t) { return t == PC8 || t == PC16 || t == PC32 || t == PC32_BND || t == PC64; }
bool is_size(uint32_t t) { return t == SIZE32 || t == SIZE64; }

uint64_t address(const kov_section* s) { return elf_x86_output_address(s); }

bool store_rela(relocate_pass& p, kov_section* s, uint64_t offset, uint64_t symbol, uint32_t type, uint64_t addend) {
  // A null section means that nothing was reserved for the record. Callers turn the false result
  // into a failure of the link.
  if (s == nullptr) return false;
  elf_reloc_record out{offset, p.table->make_reloc_info(symbol, type), static_cast<int64_t>(addend)};
  return elf_store_next_rela(p.output, s, &out);
}

void report_relative(relocate_pass& p, elf_link_entry* h, const elf_symbol_record* local, const char* name,
                     kov_section* s, uint64_t offset, uint32_t type, uint64_t addend) {
  // Purely informational: the record built here is passed to the report and not stored, so the
  // caller still has to write the real one.
  if (!elf_x86_options(p.table).report_relative) return;
  elf_reloc_record out{offset, p.table->make_reloc_info(0, type), static_cast<int64_t>(addend)};
  elf_x86_report_dynamic_reloc(p.info, s, h, local, name, &out);
}

// ---------------------------------------------------------------------------------------------------------------
// Symbols

// Resolves the relocation's symbol; false for a symbol index outside the file's table.
bool resolve_symbol(relocate_pass& p, elf_reloc_record& r, uint64_t index, symbol_ref* sym) {
  // ELF places local symbols first, and sh_info of the symbol table is the index of the first
  // global one. Anything below it is looked up in the local arrays, the rest by resolve_global.
  if (index < p.symtab->sh_info) {
    // The index comes from the input file, so it is checked against local_count before it is used
    // as a subscript. The main loop reports the false result and stops.
    if (index >= p.local_count || p.local_symbols == nullptr) return false;
    sym->local = &p.local_symbols[index];
    kov_section* sec = p.local_sections != nullptr ? p.local_sections[index] : nullptr;
    // With no section recorded, the symbol gets one of the two special sections, so that later
    // tests such as kov_is_absolute_section have a section to look at.
    if (sec == nullptr) sec = sym->local->st_shndx == elf::SHN_ABS ? &kov_absolute_section : &kov_undefined_section;
    sym->section = sec;
    // A section symbol into merged contents has its addend moved to where the bytes went.
    sym->value = elf_local_symbol_reloc_value(p.output, sym->local, &sym->section,
                                              elf_output_is_relocatable(p.info) ? nullptr : &r);
    sym->size = sym->local->st_size;
    return true;
  }
  return resolve_global(p, r, index, sym);
}

// ---------------------------------------------------------------------------------------------------------------
// Indirect functions defined in the output

// Where a relocation against an indirect function goes: its GOT slot, its PLT entry or a dynamic relocation that
// runs its resolver. `handled` false: the normal rules apply.
outcome relocate_ifunc(relocate_pass& p, elf_reloc_record& r, uint32_t type, const kov_howto* howto, symbol_ref& sym,
                       bool* handled) {
  // The outcome steers the main loop: apply writes sym.value plus the addend into the field, done
  // means the field needs nothing more, and fail ends the section. Whatever is returned here,
  // relocate_by_type still runs if *handled ends up false.
  elf_x86_link_table* t = p.table;
  elf_link_entry* h = sym.h;
  elf_x86_link_entry* eh = elf_x86_entry(h);
  *handled = true;
  if ((p.section->flags & KOV_SEC_ALLOC) == 0) return ifunc_outside_memory(p, r, howto, handled);
  auto unsupported = [&]() {
    kov_report_error("%pB: relocation %s against STT_ZUL_IFUNC symbol `%s' isn't supported", p.input, howto->name,
                     name_of(p, sym));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return outcome::fail;
  };
  // GOT loads want the slot and not the function, so they are settled before the PLT is looked at.
  // The base section is passed by address, and the final address is computed from the section it
  // names after the call.
  if (type == GOTPCREL || type == GOTPCRELX || type == REX_GOTPCRELX || type == GOTPCREL64) {
    kov_section* base = t->elf.got_section;
    if (base == nullptr) return refuse(p, r, howto, "a GOT");
    uint64_t off;
    if (ifunc_got_slot(p, r, howto, sym, &base, &off) == outcome::fail) return outcome::fail;
    sym.value = address(base) + off;
    return outcome::apply;
  }
  auto pointer = [&]() {
    // A dynamic relocation that runs the resolver yields the address of the function itself, with
    // no place for an offset added to it. A pointer to the function plus 8, for example, is
    // refused here.
    if (r.r_addend != 0) {
      kov_report_error("%pB: relocation %s against STT_ZUL_IFUNC symbol `%s' has non-zero addend: %lld", p.input,
                       howto->name, name_of(p, sym), static_cast<long long>(r.r_addend));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return outcome::fail;
    }
    // A dynamic relocation gives the function's real address: for a non-GOT reference of position-independent
    // output, or when there is no PLT entry to stand for it.
    if (!((elf_output_is_pic(p.info) && h->non_got_reference) || h->plt == -1)) return outcome::apply;
    // The two highest values are not offsets but marks that this place has no position in the
    // output. Since the dynamic relocation is the only thing that could fill the pointer, there is
    // no fallback and the link fails.
    uint64_t offset = elf_output_offset_in_section(p.output, p.info, p.section, r.r_offset);
    if (offset == static_cast<uint64_t>(-1) || offset == static_cast<uint64_t>(-2))
      return refuse(p, r, howto, "a place for its dynamic relocation");
    offset += address(p.section);
    // The section chosen here must be the one in which room was reserved for this kind of output:
    // position-independent output, output with a regular PLT, and output without one each use a
    // different section.
    kov_section* relocs = elf_output_is_pic(p.info)           ? t->elf.ifunc_reloc_section
                          : t->elf.plt_section != nullptr ? t->elf.got_reloc_section
                                                          : t->elf.ifunc_plt_reloc_section;
    bool stored;
    // When the symbol cannot be looked up by name at run time, or the output is an executable, the
    // record names no symbol and carries the address of the resolver as its addend. Otherwise the
    // original type is kept against the dynamic symbol, and the dynamic linker finds the function.
    if (h->dynamic_index == -1 || h->forced_local || elf_output_is_executable(p.info)) {
      kov_section* ds = h->base.u.defined.section;
      if (p.info->callbacks->report_map_info != nullptr)
        p.info->callbacks->report_map_info("Local IFUNC function `%s' in %pB\n", elf_entry_name(h),
                                           ds != nullptr ? ds->owner : nullptr);
      const uint64_t resolver = h->base.u.defined.value + address(ds);
      report_relative(p, h, sym.local, "R_X86_64_IRELATIVE", p.section, offset, IRELATIVE, resolver);
      stored = store_rela(p, relocs, offset, 0, IRELATIVE, resolver);
    } else {
      stored = store_rela(p, relocs, offset, static_cast<uint64_t>(h->dynamic_index), type, 0);
    }
    return stored ? outcome::done : refuse(p, r, howto, "room for its dynamic relocation");
  };
  // Without a PLT entry there is no fixed address to put into an instruction. What remains
  // possible is a pointer-sized field outside code, which a dynamic relocation can fill at load
  // time.
  if (h->plt == -1) {
    if (type == t->pointer_reloc_type && (p.section->flags & KOV_SEC_CODE) == 0) return pointer();
    return unsupported();
  }
  kov_section* plt;
  uint64_t plt_offset;
  // If a second PLT exists, its entry is the one to use, with the offset from second_plt_offset,
  // as h->plt counts within the first PLT. The section and the offset have to be switched
  // together. Output without a regular PLT uses the separate PLT for indirect functions.
  if (t->elf.plt_section != nullptr) {
    plt = t->second_plt != nullptr ? t->second_plt : t->elf.plt_section;
    plt_offset = t->second_plt != nullptr ? eh->second_plt_offset : static_cast<uint64_t>(h->plt);
  } else {
    plt = t->elf.ifunc_plt_section;
    plt_offset = static_cast<uint64_t>(h->plt);
  }
  // From here on the PLT entry stands for the function. pointer() may still replace this value
  // with a dynamic relocation.
  sym.value = address(plt) + plt_offset;
  switch (type) {
    // A sign-extended 32-bit field cannot hold an address that is known only at load time, so it
    // is accepted only in output with a fixed position.
    case R32S:
      if (elf_output_is_pic(p.info)) return unsupported();
      return outcome::apply;
    case R32:
      // In LP64 output a 32-bit field is no pointer and simply takes the PLT address. In x32
      // output it is the pointer, so it falls through to the same handling as R64.
      if (is64(p.output)) return outcome::apply;
      [[fallthrough]];
    case R64: return pointer();
    case PC32:
    case PC32_BND:
    case PC64:
    case PLT32:
    case PLT32_BND: return outcome::apply;
    default: return unsupported();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The GOT

// The GOT entry of a relocation of the GOT family: filled here when the link resolves the symbol itself.
outcome relocate_got(relocate_pass& p, elf_reloc_record& r, uint32_t type, const kov_howto* howto, symbol_ref& sym,
                     uint64_t index) {
  elf_x86_link_table* t = p.table;
  kov_section* base = t->elf.got_section;
  if (base == nullptr) return refuse(p, r, howto, "a GOT");
  bool relative = false;
  uint64_t off;
  elf_link_entry* h = sym.h;
  const bool pic = elf_output_is_pic(p.info);
  if (h != nullptr) {
    off = static_cast<uint64_t>(h->got);
    if (h->needs_plt_entry && h->plt != -1 && h->got == -1 && t->plt_in_use.entry_size != 0) {
      // A function with a PLT entry and no GOT entry of its own is loaded from its ".got.plt" slot.
      const uint64_t plt_index = static_cast<uint64_t>(h->plt) / t->plt_in_use.entry_size - t->plt_in_use.has_header;
      // The first three slots of ".got.plt" are reserved, and each slot has eight bytes. With
      // 16-byte entries and has_header equal to 1, a PLT offset of 32 gives index 32 / 16 - 1 = 1
      // and the slot offset (1 + 3) * 8 = 32.
      off = (plt_index + 3) * 8;
      base = t->elf.got_plt_section;
    }
    if (global_got_entry(p, r, howto, sym, base, &off, &relative) == outcome::fail) return outcome::fail;
  } else {
    int64_t* local_got = elf_x86_local_got(p.input);
    // Local entries are found by symbol index in an array of the input file, so both the array and
    // the bound are checked before reading it.
    if (local_got == nullptr || index >= elf_x86_local_symbol_count(p.input)) return refuse(p, r, howto, "a GOT entry");
    off = static_cast<uint64_t>(local_got[index]);
    bool filled;
    if (fill_got_entry(p, r, howto, base, sym.value, &off, &filled) == outcome::fail) return outcome::fail;
    if (filled) {
      // The low bit of the stored offset records that the entry is filled. Later relocations
      // against the same symbol then reuse the entry, and no second relative relocation is stored
      // for it.
      local_got[index] |= 1;
      // A GOT load of a local absolute symbol keeps its value as it stands.
      const bool absolute_load = sym.local->st_shndx == elf::SHN_ABS &&
                                 (type == GOTPCREL || type == GOTPCRELX || type == REX_GOTPCRELX);
      // The value just written is a link-time address, so position-independent output needs a
      // relative relocation to add the load address. An absolute symbol does not move with the
      // output and must not get one.
      if (pic && !absolute_load) relative = true;
    }
  }
  if (relative) {
    const uint64_t at = address(base) + off;
    report_relative(p, h, sym.local, "R_X86_64_RELATIVE", p.section, at, RELATIVE, sym.value);
    if (!store_rela(p, t->elf.got_reloc_section, at, 0, RELATIVE, sym.value))
      return refuse(p, r, howto, "room for a GOT relocation");
  }
  // Offsets -1 and -2 stand for the lack of an ordinary entry. Adding either to the section
  // address would produce a plausible but wrong address just below the GOT.
  if (off >= static_cast<uint64_t>(-2)) return refuse(p, r, howto, "a GOT entry");
  sym.value = address(base) + off;
  // The GOTPCREL family needs the address of the entry, from which the place is subtracted later.
  // The other types handled here are offsets from the GOT base, which on x86-64 is the start of
  // ".got.plt".
  if (type != GOTPCREL && type != GOTPCRELX && type != REX_GOTPCRELX && type != GOTPCREL64)
    sym.value -= address(t->elf.got_plt_section);
  return outcome::apply;
}

// ---------------------------------------------------------------------------------------------------------------
// Direct relocations and the dynamic relocations they need

// PC-relative data references from read-only sections: what position-independent code cannot reach.
outcome check_pc_relative(relocate_pass& p, const kov_howto* howto, symbol_ref& sym, bool* use_plt) {
  *use_plt = false;
  elf_link_entry* h = sym.h;
  if (h == nullptr || sym.local != nullptr) return outcome::apply;
  kov_link_info* info = p.info;
  elf_x86_link_entry* eh = elf_x86_entry(h);
  kov_section* def = elf_entry_is_defined(h) ? h->base.u.defined.section : nullptr;
  // True for a protected definition whose file says that it must not be copied into the
  // executable. A direct reference to such data cannot be satisfied by a copy relocation.
  const bool no_copy_reloc = !h->base.linker_defined && !h->base.script_defined && eh->protected_definition &&
                             def != nullptr && def->owner != nullptr && elf_is_elf_file(def->owner) &&
                             elf_data(def->owner)->no_copy_on_protected;
  const bool defined_here = h->defined_by_object || h->base.linker_defined || h->base.script_defined ||
                            elf_entry_is_common_definition(h);
  const bool pie = info->output_kind == KOV_LINK_OUTPUT_PIE;
  const bool readonly_alloc = (p.section->flags & (KOV_SEC_ALLOC | KOV_SEC_READONLY)) == (KOV_SEC_ALLOC | KOV_SEC_READONLY);
  // Read-only memory cannot be patched at load time without making it writable, so references from
  // it need an answer at link time. The test selects the symbols whose final address may lie
  // outside the output: every one in a shared library, and three particular cases in an
  // executable.
  const bool applies =
      readonly_alloc && ((elf_output_is_executable(info) &&
                          ((h->base.state == LINK_SYM_UNDEFINED_WEAK && !elf_x86_resolved_to_zero(info, h)) ||
                           (pie && !defined_here && h->defined_by_shared) ||
                           (no_copy_reloc && h->defined_by_shared && def != nullptr && (def->flags & KOV_SEC_CODE) == 0))) ||
                         elf_output_is_shared(info));
  if (applies) {
    bool fail = false;
    // A symbol that must bind inside the output but is not defined there can never be reached. In
    // the remaining cases the reference fails when another module may supply the address that the
    // program ends up using.
    if (elf_x86_symbol_refs_local(info, h)) fail = !defined_here;
    else if (pie) fail = h->type == elf::STT_FUNC && def != nullptr && (def->flags & KOV_SEC_CODE) != 0;
    else if (no_copy_reloc || elf_output_is_shared(info))
      fail = elf_entry_visibility(h) == elf::STV_DEFAULT || elf_entry_visibility(h) == elf::STV_PROTECTED;
    if (fail) {
      elf_x86_64_report_needs_pic(info, p.input, p.section, h, nullptr, nullptr, howto);
      return outcome::fail;
    }
    return outcome::apply;
  }
  // A PIE takes the address of a library's function from its PLT entry, which is PC-relative.
  if ((p.section->flags & KOV_SEC_CODE) == 0 && pie && h->type == elf::STT_FUNC && !h->defined_by_object &&
      h->defined_by_shared)
    *use_plt = true;
  return outcome::apply;
}

outcome relocate_direct(relocate_pass& p, elf_reloc_record& r, uint32_t type, const kov_howto* howto, symbol_ref& sym) {
  // Sections that are not loaded, such as debugging information, are not seen by the dynamic
  // linker, so the link-time value is final there.
  if ((p.section->flags & KOV_SEC_ALLOC) == 0) return outcome::apply;
  kov_link_info* info = p.info;
  elf_x86_link_table* t = p.table;
  elf_link_entry* h = sym.local == nullptr ? sym.h : nullptr;
  elf_x86_link_entry* eh = h != nullptr ? elf_x86_entry(h) : nullptr;
  const bool pic = elf_output_is_pic(info);
  const bool resolved_to_zero = h != nullptr && elf_x86_resolved_to_zero(info, h);
  const bool pc_or_size = is_pc_relative(type) || is_size(type);
  // If a PIE holds its own copy of the data, the distance to it is fixed at link time, and so is
  // its size. Neither then depends on the load address.
  const bool copy_in_pie = info->output_kind == KOV_LINK_OUTPUT_PIE && h != nullptr &&
                           (h->needs_copy_reloc || eh->wants_copy_reloc || h->base.state == LINK_SYM_UNDEFINED) &&
                           pc_or_size;
  // An absolute value does not move with the output. A relative relocation would add the load
  // address to it and spoil it.
  const bool absolute_local = sym.section != nullptr && kov_is_absolute_section(sym.section) &&
                              (h == nullptr || elf_symbol_binds_locally(h, info, false));
  bool dynamic;
  if (pic) {
    // Position-independent output needs a run-time fix for any address, but for a distance or a
    // size only when the symbol may bind elsewhere. An undefined weak symbol that is hidden or
    // resolved to zero simply stays zero.
    dynamic = !absolute_local && !copy_in_pie &&
              (h == nullptr || !(h->base.state == LINK_SYM_UNDEFINED_WEAK &&
                                 (elf_entry_visibility(h) != elf::STV_DEFAULT || resolved_to_zero))) &&
              (!pc_or_size || !elf_symbol_binds_locally(h, info, true));
  } else {
    // In output with a fixed position, only symbols that come from elsewhere qualify, and of those
    // the ones whose reference was not already met by other means, which non_got_reference tells.
    dynamic = h != nullptr && h->dynamic_index != -1 &&
              (!h->non_got_reference || (h->base.state == LINK_SYM_UNDEFINED_WEAK && !resolved_to_zero)) &&
              ((h->defined_by_shared && !h->defined_by_object) || h->base.state == LINK_SYM_UNDEFINED);
  }
  if (!dynamic) return outcome::apply;

  // The pair decides what happens besides the record: skip leaves the dynamic relocation zeroed,
  // and apply also writes the link-time value into the field.
  bool skip = false, apply = false;
  elf_reloc_record out{};
  uint64_t offset = elf_output_offset_in_section(p.output, info, p.section, r.r_offset);
  // With -1 the place is gone, so a zeroed record is stored and the field is left alone. With -2
  // the record is zeroed as well, but the field still receives its value. A zeroed record has type
  // R_X86_64_NONE, which the dynamic linker ignores.
  if (offset == static_cast<uint64_t>(-1)) skip = true;
  else if (offset == static_cast<uint64_t>(-2)) skip = apply = true;
  const char* relative_name = nullptr;
  if (!skip) {
    out.r_offset = offset + address(p.section);
    const bool copy_against_symbol =
        h != nullptr && h->dynamic_index != -1 &&
        (is_pc_relative(type) || !(elf_output_is_executable(info) || elf_symbolic_binding_applies(h, info)) ||
         !h->defined_by_object);
    // The symbol has to be named when another module may define it. The record then takes over the
    // type and addend of the input, and since apply stays false the field itself is not written.
    if (copy_against_symbol) {
      out.r_info = t->make_reloc_info(static_cast<uint64_t>(h->dynamic_index), type);
      out.r_addend = r.r_addend;
    } else if (type == t->pointer_reloc_type || (type == R32 && elf_x86_options(t).skip_overflow_check)) {
      apply = true;
      out.r_info = t->make_reloc_info(0, RELATIVE);
      out.r_addend = static_cast<int64_t>(sym.value + static_cast<uint64_t>(r.r_addend));
      relative_name = "R_X86_64_RELATIVE";
    } else if (type == R64 && !is64(p.output)) {
      apply = true;
      out.r_info = t->make_reloc_info(0, RELATIVE64);
      out.r_addend = static_cast<int64_t>(sym.value + static_cast<uint64_t>(r.r_addend));
      relative_name = "R_X86_64_RELATIVE64";
      // The 64-bit field of x32 holds a 32-bit address, so a sum that changes bit 31 against the
      // addend is rejected. A value of 0x7ffffff8 with an addend of 0x10 gives 0x80000008: bit 31
      // is clear in the addend but set in the sum.
      if ((out.r_addend & 0x80000000) != (r.r_addend & 0x80000000)) {
        const int addend = static_cast<int>(r.r_addend);
        kov_report_error("%pB: addend %s%#x in relocation %s against symbol `%s' at %#llx in section `%pA' is out "
                         "of range",
                         p.input, addend < 0 ? "-" : "", static_cast<unsigned>(addend), howto->name, name_of(p, sym),
                         static_cast<unsigned long long>(r.r_offset), p.section);
        kov_set_error(KOV_ERR_BAD_VALUE);
        return outcome::fail;
      }
    } else {
      // Against the section symbol of the output section the symbol lives in.
      uint64_t section_index;
      // Symbol index 0 stands for no symbol, which suits an absolute value because nothing has to
      // be added to it at load time.
      if (sym.section != nullptr && kov_is_absolute_section(sym.section)) {
        section_index = 0;
      } else if (sym.section == nullptr || sym.section->owner == nullptr || sym.section->output_section == nullptr) {
        kov_set_error(KOV_ERR_BAD_VALUE);
        return outcome::fail;
      } else {
        int32_t d = elf_section_data(sym.section->output_section)->dynamic_symbol_index;
        // Not every output section has a dynamic symbol of its own, and an index of 0 shows that.
        // The section in text_index_section then lends its symbol.
        if (d == 0 && t->elf.text_index_section != nullptr)
          d = elf_section_data(t->elf.text_index_section)->dynamic_symbol_index;
        if (d == 0) kov_assertion_failed(SOURCE, __LINE__);
        section_index = static_cast<uint64_t>(d);
      }
      out.r_info = t->make_reloc_info(section_index, type);
      out.r_addend = static_cast<int64_t>(sym.value + static_cast<uint64_t>(r.r_addend));
    }
  }
  kov_section* relocs = elf_section_data(p.section)->dynamic_reloc_section;
  if (relocs == nullptr || relocs->contents == nullptr) {
    kov_report_error("%pB(%pA+%#llx): reloc against `%s': error %d", p.input, p.section,
                     static_cast<unsigned long long>(r.r_offset), name_of(p, sym), static_cast<int>(RELOC_STATUS_NOT_SUPPORTED));
    kov_set_error(KOV_ERR_NO_MEMORY);
    return outcome::fail;
  }
  if (relative_name != nullptr)
    report_relative(p, h, sym.local, relative_name, p.section, out.r_offset, static_cast<uint32_t>(out.r_info & 0xff),
                    static_cast<uint64_t>(out.r_addend));
  // Skipped places are stored as well. The records go one after another into space counted
  // beforehand, so each reserved slot is used up even if its content is zero.
  if (!elf_store_next_rela(p.output, relocs, &out)) return outcome::fail;
  return apply ? outcome::apply : outcome::done;
}

// ---------------------------------------------------------------------------------------------------------------
// Thread-local storage

uint64_t dtpoff_base(relocate_pass& p) { return elf_x86_tls_base_address(p.info); }

// A general-dynamic sequence (data16 leaq foo@tlsgd(%rip), %rdi and its call; x32 without the data16; the large
// model's movabs and add before the call) becomes the thread pointer's load and the given instruction with a
// 32-bit field after it (lea of the offset, or add of its GOT entry), padded with a nop to the same length. False
// when the sequence does not lie in the section.
bool rewrite_gd_sequence(relocate_pass& p, uint64_t roff, const char* insn, unsigned* large) {
  uint8_t* c = p.contents;
  const uint64_t size = p.section->size;
  uint8_t bytes[22];
  uint64_t back = 3, length = 15;  // where the sequence starts before the field, and its length
  if (is64(p.output)) {
    // The byte at roff + 5 tells the two LP64 forms apart. The instruction after the lea starts at
    // roff + 4, and in the large model it is a movabs to %rax, whose opcode 0xb8 follows the REX
    // prefix.
    if (roff + 5 >= size) return false;
    *large = c[roff + 5] == 0xb8 ? 1 : 0;
    // Layout of the LP64 replacement: bytes 0 to 8 load the thread pointer, 9 to 11 are the given
    // instruction, and 12 to 15 are its field, left zero for the caller. Bytes 16 to 21 are a
    // six-byte nop that is copied only in the large model.
    std::memcpy(bytes, "\x64\x48\x8b\x04\x25\0\0\0\0", 9);
    std::memcpy(bytes + 9, insn, 3);
    std::memset(bytes + 12, 0, 4);
    std::memcpy(bytes + 16, "\x66\x0f\x1f\x44\0\0", 6);
    length = *large ? 22 : 16;
    if (*large == 0) back = 4;
  } else {
    // For x32 the load needs no REX prefix and takes eight bytes. The given instruction is at
    // bytes 8 to 10 and its field at 11 to 14, which makes 15 in all.
    std::memcpy(bytes, "\x64\x8b\x04\x25\0\0\0\0", 8);
    std::memcpy(bytes + 8, insn, 3);
    std::memset(bytes + 11, 0, 4);
  }
  // The first test keeps roff - back from wrapping around. Nothing is written until the whole
  // replacement is known to fit.
  if (roff < back || roff - back + length > size) return false;
  std::memcpy(c + roff - back, bytes, length);
  return true;
}

// The sequence of a TLS access in local-exec form (the thread pointer plus the symbol's offset).
outcome rewrite_to_local_exec(relocate_pass& p, elf_reloc_record& r, uint32_t type, const symbol_ref& sym) {
  uint8_t* c = p.contents;
  const uint64_t roff = r.r_offset, size = p.section->size;
  // This also covers the read of c[roff] in the descriptor call case, which happens before that
  // case checks its own length.
  if (roff >= size) return corrupt_input(p);
  const uint32_t tpoff = static_cast<uint32_t>(elf_x86_64_tp_offset(p.info, sym.value));
  auto put32 = [&](uint64_t at, uint32_t v) { p.output->target->store_data_32(v, c + at); };
  switch (type) {
    case TLSGD: {
      // The call to the get-address function becomes movq %fs:0, %rax; leaq foo@tpoff(%rax), %rax.
      unsigned large = 0;
      // The new field is not where the old one was. With roff 0x104 the small LP64 sequence starts
      // at 0x100 and its field is at 0x100 + 12 = 0x10c, that is roff + 8. The large form starts
      // one byte later relative to roff, hence the added `large`.
      if (!rewrite_gd_sequence(p, roff, "\x48\x8d\x80", &large) || roff + 8 + large + 4 > size) return corrupt_input(p);
      put32(roff + 8 + large, tpoff);
      // The call was overwritten together with the lea, so the relocation of the call must not be
      // applied to the new bytes. The main loop steps over it.
      return outcome::skip_next;
    }
    case GOTPC32_TLSDESC: {
      // leaq x@tlsdesc(%rip), %reg becomes movq $x@tpoff, %reg.
      if (roff < 3 || roff + 4 > size) return corrupt_input(p);
      // The register moves from the reg field of ModRM to the rm field, so its high bit moves from
      // REX.R to REX.B. For %r8 the bytes 4c 8d 05 become 49 c7 c0; for %rax 48 8d 05 become 48 c7
      // c0.
      const uint8_t rex = c[roff - 3], modrm = c[roff - 1];
      c[roff - 3] = static_cast<uint8_t>((rex & 0x48) | ((rex >> 2) & 1));
      c[roff - 2] = 0xc7;
      c[roff - 1] = static_cast<uint8_t>(0xc0 | ((modrm >> 3) & 7));
      put32(roff, tpoff);
      return outcome::done;
    }
    case TLSDESC_CALL: {
      // The descriptor call becomes a two-byte nop (x32 with the address-size prefix: a three-byte one).
      const bool prefixed = !is64(p.input) && c[roff] == 0x67;
      if (roff + (prefixed ? 3 : 2) > size) return corrupt_input(p);
      if (prefixed) std::memcpy(c + roff, "\x0f\x1f\x00", 3);
      else std::memcpy(c + roff, "\x66\x90", 2);
      return outcome::done;
    }
    case GOTTPOFF: {
      // movq foo@gottpoff(%rip), %reg becomes movq $foo, %reg; addq becomes addq $foo or leaq foo(%reg), %reg.
      uint8_t rex = 0;
      // At offset 2 there are opcode and ModRM but no byte before them. rex then stays 0, which
      // matches none of the prefixes below, so set_rex does not write in front of the section.
      if (roff >= 3) rex = c[roff - 3];
      else if (roff < 2) return corrupt_input(p);
      if (roff + 4 > size) return corrupt_input(p);
      const uint8_t op = c[roff - 2];
      // ModRM of a %rip-relative operand has zero mode bits, so the shift leaves just the three
      // register bits. The fourth bit, for %r8 to %r15, is in the prefix.
      const uint8_t reg = static_cast<uint8_t>(c[roff - 1] >> 3);
      const bool x32 = !is64(p.output);
      auto set_rex = [&](uint8_t from, uint8_t to) {
        if (rex == from) c[roff - 3] = to;
      };
      if (op == 0x8b || reg == 4) {
        // mov, and add to %rsp or %r12 (which need a SIB byte as a base).
        set_rex(0x4c, 0x49);
        if (x32) set_rex(0x44, 0x41);
        // Opcode 0xc7 moves a 32-bit immediate and 0x81 with a zero reg field adds one. For
        // example, 4c 8b 05 (load into %r8) becomes 49 c7 c0.
        c[roff - 2] = op == 0x8b ? 0xc7 : 0x81;
        c[roff - 1] = static_cast<uint8_t>(0xc0 | reg);
      } else {
        set_rex(0x4c, 0x4d);
        if (x32) set_rex(0x44, 0x45);
        c[roff - 2] = 0x8d;
        // The register is both base and destination, with a 32-bit displacement, so its number
        // appears twice and, for the high registers, the prefix has both R and B set. With %rbx,
        // number 3, 48 03 1d becomes 48 8d 9b.
        c[roff - 1] = static_cast<uint8_t>(0x80 | reg | (reg << 3));
      }
      put32(roff, tpoff);
      return outcome::done;
    }
    default: kov_assertion_failed(SOURCE, __LINE__); return outcome::apply;
  }
}

// The initial-exec form of a general-dynamic or descriptor sequence, loading the offset from the GOT entry.
outcome rewrite_to_initial_exec(relocate_pass& p, elf_reloc_record& r, uint32_t type, uint64_t got_entry) {
  uint8_t* c = p.contents;
  const uint64_t roff = r.r_offset, size = p.section->size;
  const uint64_t here = address(p.section);
  switch (type) {
    case TLSGD: {
      // movq %fs:0, %rax; addq foo@gottpoff(%rip), %rax.
      unsigned large = 0;
      if (!rewrite_gd_sequence(p, roff, "\x48\x03\x05", &large) || roff + 8 + large + 4 > size) return corrupt_input(p);
      // The displacement counts from the end of the add, twelve bytes after roff in the small
      // form. With the section at 0x1000, roff 0x10 and the entry at 0x3000 it is 0x1fe4, and the
      // end of the instruction, 0x101c, plus 0x1fe4 gives 0x3000.
      p.output->target->store_data_32(got_entry - roff - large - here - 12, c + roff + 8 + large);
      return outcome::skip_next;
    }
    case GOTPC32_TLSDESC:
      // The lea of the descriptor becomes a mov of the offset from the GOT.
      if (roff < 2 || roff + 4 > size) return corrupt_input(p);
      // Only the opcode changes. The prefix, the register and the %rip-relative mode mean the same
      // for lea and mov, and the field stays in place, its end four bytes after roff.
      c[roff - 2] = 0x8b;
      p.output->target->store_data_32(got_entry - (here + roff) - 4, c + roff);
      return outcome::done;
    case TLSDESC_CALL: {
      const bool prefixed = !is64(p.input) && roff < size && c[roff] == 0x67;
      if (roff + (prefixed ? 3 : 2) > size) return corrupt_input(p);
      if (prefixed) std::memcpy(c + roff, "\x0f\x1f\x00", 3);
      else std::memcpy(c + roff, "\x66\x90", 2);
      return outcome::done;
    }
    default: kov_assertion_failed(SOURCE, __LINE__); return outcome::apply;
  }
}

outcome relocate_tls(relocate_pass& p, elf_reloc_record& r, const elf_reloc_record* end, uint32_t type,
                     const kov_howto* howto, symbol_ref& sym, uint64_t index) {
  elf_x86_link_table* t = p.table;
  elf_link_entry* h = sym.local == nullptr ? sym.h : nullptr;
  const tls_entry tls = tls_entry_of(p, h, index);
  const unsigned kind = tls.kind;
  // `type` remains what the input contains and `to` becomes the model that is used. Both are
  // needed later: `type` says which bytes are there to be rewritten, `to` says what they should
  // become.
  uint32_t to = type;
  if (!elf_x86_64_choose_tls_transition(p.info, p.input, p.section, p.contents, p.symtab, p.entries, &to, kind, &r,
                                        end, h, index, true))
    return outcome::fail;
  // Local exec needs only an offset known at link time, so this returns before anything is asked
  // of the GOT.
  if (to == TPOFF32) {
    if (sym.unresolved) kov_assertion_failed(SOURCE, __LINE__);
    return rewrite_to_local_exec(p, r, type, sym);
  }
  kov_section* got = t->elf.got_section;
  if (got == nullptr) return refuse(p, r, howto, "a GOT");
  if (tls.got == nullptr) return refuse(p, r, howto, "a TLS GOT entry");
  int64_t* off_slot = tls.got;
  const uint64_t offplt = tls.descriptor_offset;
  // The low bit marks an entry already filled; a descriptor-only entry (-2) filled reads -1.
  const uint64_t slot = static_cast<uint64_t>(*off_slot), off = slot & ~uint64_t{1};
  const bool descriptor_only = off == static_cast<uint64_t>(-2);
  // An entry with only a descriptor has no word in the GOT. It can serve a descriptor access that
  // keeps its form, but not one turned into initial exec, which would load from that missing word.
  if (kind == X86_TLS_UNKNOWN || (descriptor_only && (!x86_tls_is_gdesc(kind) || to != type)) ||
      (x86_tls_is_gdesc(kind) && offplt == X86_NO_OFFSET))
    return refuse(p, r, howto, "a TLS GOT entry");
  // Several relocations may share one entry. The first to arrive writes its words and dynamic
  // relocations, and the low bit then keeps the others from storing them again.
  if ((slot & 1) == 0) {
    kov_section* relgot = t->elf.got_reloc_section;
    if (relgot == nullptr) return refuse(p, r, howto, "a GOT relocation section");
    // Zero means that the symbol is not dynamic. The records below then refer to this module
    // itself, and the offset in its TLS block has to be supplied by the link.
    const uint64_t dyn = h != nullptr && h->dynamic_index != -1 ? static_cast<uint64_t>(h->dynamic_index) : 0;
    const uint64_t tls_offset = sym.value - dtpoff_base(p);
    if (x86_tls_is_gdesc(kind)) {
      // The descriptor pair lies behind the jump slots of ".got.plt".
      kov_section* gotplt = t->elf.got_plt_section;
      // A descriptor takes two 8-byte words, so 16 bytes must be left in the section. Its offset
      // counts from the end of the jump slots, and jump_table_size is therefore added wherever the
      // address is formed.
      if (gotplt == nullptr || offplt == X86_NO_OFFSET || t->jump_table_size + offplt + 16 > gotplt->size)
        return refuse(p, r, howto, "a TLS descriptor");
      if (!store_rela(p, t->elf.plt_reloc_section, address(gotplt) + offplt + t->jump_table_size, dyn, TLSDESC,
                      dyn == 0 ? tls_offset : 0))
        return refuse(p, r, howto, "room for a TLS descriptor relocation");
    }
    const uint64_t at = address(got) + off;
    // This is not an alternative to the descriptor above: a symbol whose kind includes both models
    // gets the descriptor and the pair of module and offset.
    if (x86_tls_is_gd(kind)) {
      uint8_t* w0 = got_word(p, got, off);
      uint8_t* w1 = got_word(p, got, off + 8);
      if (w0 == nullptr || w1 == nullptr) return refuse(p, r, howto, "a TLS GOT entry");
      p.output->target->store_data_64(0, w0);
      if (!store_rela(p, relgot, at, dyn, DTPMOD64, 0)) return refuse(p, r, howto, "room for a GOT relocation");
      // The module number is known only at run time, but the offset of a symbol without dynamic
      // index is known now and goes straight into the second word. That saves one relocation;
      // otherwise the dynamic linker fills both words.
      if (dyn == 0) {
        if (sym.unresolved) kov_assertion_failed(SOURCE, __LINE__);
        p.output->target->store_data_64(tls_offset, w1);
      } else {
        p.output->target->store_data_64(0, w1);
        if (!store_rela(p, relgot, at + 8, dyn, DTPOFF64, 0)) return refuse(p, r, howto, "room for a GOT relocation");
      }
    } else if (!x86_tls_is_gdesc(kind)) {
      // An initial-exec entry is one word, the offset from the thread pointer. The link cannot
      // know it for a module loaded later, so the word is zero and TPOFF64 computes it, from the
      // block offset in the addend when there is no dynamic symbol.
      uint8_t* w = got_word(p, got, off);
      if (w == nullptr) return refuse(p, r, howto, "a TLS GOT entry");
      p.output->target->store_data_64(0, w);
      if (!store_rela(p, relgot, at, dyn, TPOFF64, dyn == 0 ? tls_offset : 0))
        return refuse(p, r, howto, "room for a GOT relocation");
    }
    *off_slot |= 1;
  }
  if (to == type) {
    if (type == GOTPC32_TLSDESC || type == TLSDESC_CALL)
      sym.value = address(t->elf.got_plt_section) + offplt + t->jump_table_size;
    else
      sym.value = address(got) + off;
    // The field now refers to an entry in this output, so it no longer matters whether the symbol
    // itself has an address.
    sym.unresolved = false;
    return outcome::apply;
  }
  return rewrite_to_initial_exec(p, r, type, address(got) + off);
}

outcome relocate_tls_ld(relocate_pass& p, elf_reloc_record& r, const elf_reloc_record* end, const kov_howto* howto,
                        symbol_ref& sym, uint64_t index) {
  elf_x86_link_table* t = p.table;
  uint32_t to = TLSLD;
  elf_link_entry* h = sym.local == nullptr ? sym.h : nullptr;
  if (!elf_x86_64_choose_tls_transition(p.info, p.input, p.section, p.contents, p.symtab, p.entries, &to,
                                        X86_TLS_UNKNOWN, &r, end, h, index, true))
    return outcome::fail;
  uint8_t* c = p.contents;
  const uint64_t roff = r.r_offset, size = p.section->size;
  if (to != TLSLD) {
    // The call for the module's TLS block becomes a load of the thread pointer, padded to the same length.
    if (is64(p.output)) {
      if (roff + 5 >= size) return corrupt_input(p);
      // The lea starts at roff - 3 and has seven bytes, so what follows it at roff + 4 shows the
      // form. A movabs, add and indirect call make 7 + 10 + 3 + 2 = 22 bytes, a call through
      // memory 7 + 6 = 13, and a direct call 7 + 5 = 12.
      if (c[roff + 5] == 0xb8) {
        if (roff < 3 || roff - 3 + 22 > size) return corrupt_input(p);
        std::memcpy(c + roff - 3, "\x66\x66\x66\x66\x2e\x0f\x1f\x84\0\0\0\0\0\x64\x48\x8b\x04\x25\0\0\0\0", 22);
      } else if (c[roff + 4] == 0xff || c[roff + 4] == 0x67) {
        if (roff < 3 || roff - 3 + 13 > size) return corrupt_input(p);
        std::memcpy(c + roff - 3, "\x66\x66\x66\x66\x64\x48\x8b\x04\x25\0\0\0\0", 13);
      } else {
        if (roff < 3 || roff - 3 + 12 > size) return corrupt_input(p);
        std::memcpy(c + roff - 3, "\x66\x66\x66\x64\x48\x8b\x04\x25\0\0\0\0", 12);
      }
    } else {
      if (roff + 4 >= size) return corrupt_input(p);
      // In x32 the load of the thread pointer is one byte shorter, as it has no REX prefix, so the
      // nop in front is longer by that much. The total must still equal the length of the replaced
      // lea and call.
      if (c[roff + 4] == 0xff) {
        if (roff < 3 || roff - 3 + 13 > size) return corrupt_input(p);
        std::memcpy(c + roff - 3, "\x66\x0f\x1f\x40\x00\x64\x8b\x04\x25\0\0\0\0", 13);
      } else {
        if (roff < 3 || roff - 3 + 12 > size) return corrupt_input(p);
        std::memcpy(c + roff - 3, "\x0f\x1f\x40\x00\x64\x8b\x04\x25\0\0\0\0", 12);
      }
    }
    return outcome::skip_next;
  }
  uint64_t off = 0;
  bool filled;
  if (local_dynamic_pair(p, r, howto, &off, &filled) == outcome::fail) return outcome::fail;
  kov_section* got = t->elf.got_section;
  if (filled) {
    // Symbol 0 makes the dynamic linker store the number of this module. One pair serves every
    // local-dynamic access of the link, and the low bit of tls_ld_got marks it as done.
    if (!store_rela(p, t->elf.got_reloc_section, address(got) + off, 0, DTPMOD64, 0))
      return refuse(p, r, howto, "room for a GOT relocation");
    t->tls_ld_got |= 1;
  }
  sym.value = address(got) + off;
  sym.unresolved = false;
  return outcome::apply;
}

// ---------------------------------------------------------------------------------------------------------------
// The rules by type

kov_section* plt_of(relocate_pass& p, elf_link_entry* h, uint64_t* offset) {
  // The caller must have checked that h->plt or got_plt_entry is not -1. With neither set, the
  // offset returned would be -1 converted to unsigned.
  elf_x86_link_table* t = p.table;
  elf_x86_link_entry* eh = elf_x86_entry(h);
  if (h->plt != -1) {
    if (t->second_plt != nullptr) {
      *offset = eh->second_plt_offset;
      return t->second_plt;
    }
    *offset = static_cast<uint64_t>(h->plt);
    return t->elf.plt_section;
  }
  *offset = static_cast<uint64_t>(eh->got_plt_entry);
  return t->got_plt_section;
}

outcome relocate_by_type(relocate_pass& p, elf_reloc_record& r, const elf_reloc_record* end, uint32_t type,
                         const kov_howto* howto, symbol_ref& sym, uint64_t index) {
  elf_x86_link_table* t = p.table;
  kov_link_info* info = p.info;
  // Local symbols are treated as having no link entry, so the tests for a null h below send them
  // to the plain symbol value.
  elf_link_entry* h = sym.local == nullptr ? sym.h : nullptr;
  switch (type) {
    case GOT32:
    case GOT64:
    case GOTPCREL:
    case GOTPCRELX:
    case REX_GOTPCRELX:
    case GOTPCREL64:
    case GOTPLT64: return relocate_got(p, r, type, howto, sym, index);
    case GOTOFF64:
      // A GOT-relative address must stay inside the output.
      if (elf_output_is_pic(info) && h != nullptr &&
          refuses_gotoff(p, h, "R_X86_64_GOTOFF64", !elf_output_is_executable(info)))
        return outcome::fail;
      sym.value -= address(t->elf.got_plt_section);
      return outcome::apply;
    case GOTPC32:
    case GOTPC64:
      // The value is the GOT base itself and the symbol plays no part in it, so the symbol being
      // unresolved is no error.
      sym.value = address(t->elf.got_plt_section);
      sym.unresolved = false;
      return outcome::apply;
    case PLTOFF64:
      // The PLT entry relative to the GOT; a local symbol (or one without entry) is itself.
      if (h != nullptr && (h->plt != -1 || elf_x86_entry(h)->got_plt_entry != -1) && t->elf.plt_section != nullptr) {
        uint64_t offset = static_cast<uint64_t>(elf_x86_entry(h)->got_plt_entry);
        // Here the entry in the GOT PLT goes first, while plt_of prefers h->plt. The offset is
        // therefore set beforehand, and plt_of overwrites it only when that entry does not exist.
        kov_section* plt = elf_x86_entry(h)->got_plt_entry != -1 ? t->got_plt_section : plt_of(p, h, &offset);
        sym.value = address(plt) + offset;
        sym.unresolved = false;
      }
      sym.value -= address(t->elf.got_plt_section);
      return outcome::apply;
    case PLT32:
    case PLT32_BND: {
      // A call to a symbol without PLT entry (a local function, a static link of position-independent code, a
      // symbolic binding) goes to the symbol itself.
      if (h == nullptr || (h->plt == -1 && elf_x86_entry(h)->got_plt_entry == -1) || t->elf.plt_section == nullptr)
        return outcome::apply;
      uint64_t offset;
      kov_section* plt = plt_of(p, h, &offset);
      sym.value = address(plt) + offset;
      sym.unresolved = false;
      return outcome::apply;
    }
    case SIZE32:
    case SIZE64:
      // The size takes the place of the address, and the addend is still added to it. A size may
      // also need a dynamic relocation if another module can define the symbol.
      sym.value = sym.size;
      return relocate_direct(p, r, type, howto, sym);
    case PC8:
    case PC16:
    case PC32:
    case PC32_BND: {
      bool use_plt;
      outcome o = check_pc_relative(p, howto, sym, &use_plt);
      if (o != outcome::apply) return o;
      if (use_plt && h != nullptr && (h->plt != -1 || elf_x86_entry(h)->got_plt_entry != -1) &&
          t->elf.plt_section != nullptr) {
        uint64_t offset;
        kov_section* plt = plt_of(p, h, &offset);
        sym.value = address(plt) + offset;
        sym.unresolved = false;
        // The PLT entry moves together with the code that refers to it, so no dynamic relocation
        // is needed and relocate_direct is passed over.
        return outcome::apply;
      }
      return relocate_direct(p, r, type, howto, sym);
    }
    case R8:
    case R16:
    case R32:
    case PC64:
    case R64: return relocate_direct(p, r, type, howto, sym);
    case TLSGD:
    case GOTPC32_TLSDESC:
    case TLSDESC_CALL:
    case GOTTPOFF: return relocate_tls(p, r, end, type, howto, sym, index);
    case TLSLD: return relocate_tls_ld(p, r, end, howto, sym, index);
    case DTPOFF32:
    case DTPOFF64:
      // An executable's local-dynamic accesses become local exec, so the offsets its code adds (the 32-bit one
      // of a lea, the 64-bit one of a movabs) are from the thread pointer; ld.lld writes both so. Data and
      // debugging sections keep the offset in the module's block.
      if (!elf_output_is_executable(info) || (p.section->flags & KOV_SEC_CODE) == 0) sym.value -= dtpoff_base(p);
      else sym.value = elf_x86_64_tp_offset(info, sym.value);
      return outcome::apply;
    case TPOFF32:
    case TPOFF64:
      // An offset from the thread pointer is a link-time constant only for the TLS block of the
      // executable. Elsewhere it depends on what else is loaded.
      if (!elf_output_is_executable(info)) kov_assertion_failed(SOURCE, __LINE__);
      sym.value = elf_x86_64_tp_offset(info, sym.value);
      return outcome::apply;
    default: return outcome::apply;
  }
}

// The value goes into the field; a failure is reported by its kind.
bool apply_value(relocate_pass& p, const elf_reloc_record& r, const kov_howto* howto, const symbol_ref& sym,
                 bool converted) {
  kov_reloc_status status = kov_link_apply_relocation(howto, p.input, p.section, p.contents, r.r_offset, sym.value,
                                                      static_cast<uint64_t>(r.r_addend));
  if (status == RELOC_STATUS_OK) return true;
  const char* name = reported_name(p, sym);
  if (name == nullptr) return false;
  if (status == RELOC_STATUS_OVERFLOW && converted) {
    // The load was converted assuming the address fits in 32 bits: it does not.
    if (p.info->callbacks->report_message != nullptr) {
      p.info->callbacks->report_message("%X%H:", p.input, p.section, r.r_offset);
      p.info->callbacks->report_message(
          " failed to convert GOTPCREL relocation against '%s'; relink with --no-relax\n", name);
    }
    // The result true lets the loop go on, so that further conversions that failed are reported in
    // the same run. The cleared status makes the section fail at the end.
    p.status = false;
    return true;
  }
  return report_unwritten(p, r, howto, sym, name, status);
}

}  // namespace

uint64_t elf_x86_64_tp_offset(kov_link_info* info, uint64_t address) {
  elf_link_table* t = elf_link_table_of(info);
  // Without a TLS section there is no block to measure from, so the result is a plain zero.
  if (t == nullptr || t->tls_section == nullptr) return 0;
  const elf_backend_hooks* bed = elf_output_hooks(info);
  // An alignment of 1 leaves the size as it is and also keeps the division below from dividing by
  // zero.
  const uint64_t align = bed != nullptr && bed->static_tls_align > 1 ? bed->static_tls_align : 1;
  // The TLS block of the executable ends at the thread pointer.
  const uint64_t static_size = (t->tls_size + align - 1) / align * align;
  // The result is negative for symbols inside the block, as unsigned wraparound. With the block at
  // 0x4000, a size of 0x14 and an alignment of 16, the static size is 0x20, and a symbol at 0x4004
  // gives 0x4004 - 0x20 - 0x4000 = -0x1c.
  return address - static_size - t->tls_section->vma;
}

int elf_x86_64_relocate_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                                uint8_t* contents, elf_reloc_record* relocs, elf_symbol_record* local_symbols,
                                kov_section** local_sections) {
  if (elf_x86_check_failed(section)) return 0;
  elf_x86_link_table* table = elf_x86_table_of(info, ELF_LAYOUT_X86_64);
  if (table == nullptr || elf_data_of_layout(input, ELF_LAYOUT_X86_64) == nullptr) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return 0;
  }
  elf_x86_set_tls_module_base_value(info);
  if (relocs == nullptr) return 1;
  elf_file_data* d = elf_data(input);
  // The local symbol count is the smaller of two counts, so that an accepted local index lies
  // inside the symbol array as well as the per-symbol arrays of the x86 code.
  relocate_pass p{output,        info,           input,           section, contents, table, &d->symtab_header,
                  d->symbol_entries, local_symbols, local_sections, std::min(elf_link_local_symbol_count(input), elf_x86_local_symbol_count(input)),
                  elf_x86_symbol_count(input)};
  elf_reloc_record* end = relocs + section->reloc_count;
  elf_reloc_record* w = relocs;
  // `r` reads and `w` writes in the same array. They advance together until a record is dropped,
  // after which `w` lags behind and the kept records move down.
  for (elf_reloc_record* r = relocs; r < end; ++r, ++w) {
    uint32_t type = static_cast<uint32_t>(elf_reloc_type_of(input, r));
    // The vtable records change no bytes. They are kept before the test for the CONVERTED bit, so
    // their type is not altered by it.
    if (type == VTINHERIT || type == VTENTRY) {
      keep(r, w);
      continue;
    }
    const uint64_t index = table->reloc_symbol_index(r->r_info);
    const bool converted = (type & CONVERTED) != 0 && type < 0x100;
    if (converted) {
      type &= ~CONVERTED;
      // The mark is internal to the link, so the record gets its real type back before it is kept.
      // The fact itself survives in `converted` for the overflow message.
      r->r_info = table->make_reloc_info(index, type);
    }
    const kov_howto* howto = elf_x86_64_howto_for_type(input, type);
    if (howto == nullptr) return kov_report_unrecognized_reloc_type(input, section, type) ? 1 : 0;

    symbol_ref sym;
    if (!resolve_symbol(p, *r, index, &sym)) {
      report_bad_symbol_index(p, index);
      return 0;
    }
    if (sym.local != nullptr && !elf_output_is_relocatable(info) && elf::st_type(sym.local->st_info) == elf::STT_ZUL_IFUNC &&
        !bind_local_ifunc(p, r, howto, sym))
      return 0;
    if (sym.section != nullptr && kov_is_discarded_section(sym.section)) {
      clear_discarded(p, r, w, howto);
      continue;
    }
    // A relocatable link only carries the records over; the field is left for the final link. This
    // comes after the discarded sections, which have to be cleared in both cases.
    if (elf_output_is_relocatable(info)) {
      keep(r, w);
      continue;
    }
    // The check must precede the x32 change below. It sees the howto of the 8-byte field, and the
    // memset then relies on the upper four bytes being inside the section.
    if (!field_inside_section(p, *r, howto, sym)) return 0;
    // x32 takes R_X86_64_64 and R_X86_64_SIZE64 with a zero addend as their 32-bit forms, zero-extended.
    if (r->r_addend == 0 && !is64(output) && (type == R64 || type == SIZE64)) {
      type = type == R64 ? R32 : SIZE32;
      howto = elf_x86_64_howto_for_type(input, type);
      std::memset(contents + r->r_offset + 4, 0, 4);
    }

    outcome o = outcome::apply;
    bool handled = false;
    if (sym.h != nullptr && sym.h->type == elf::STT_ZUL_IFUNC && sym.h->defined_by_object)
      o = relocate_ifunc(p, *r, type, howto, sym, &handled);
    // `handled` stays false for ordinary symbols and for indirect functions that relocate_ifunc
    // left to the normal rules. In the second case its outcome is replaced.
    if (!handled) o = relocate_by_type(p, *r, end, type, howto, sym, index);
    if (o == outcome::fail) return 0;
    if (o == outcome::skip_next) {
      // The TLS rewrite consumed the following relocation too, so both pointers are handed over
      // for the records of the sequence to be dealt with together.
      keep_sequence(r, w, end);
      continue;
    }
    if (o == outcome::apply) {
      // Asked only when a value is about to be written. Cases settled by a dynamic relocation or a
      // rewrite have already left with another outcome.
      if (stays_unresolvable(p, *r, sym, handled)) {
        elf_link_entry* h = sym.h;
        kov_section* def = elf_entry_is_defined(h) ? h->base.u.defined.section : nullptr;
        const bool no_copy = elf_x86_entry(h)->protected_definition && def != nullptr && def->owner != nullptr &&
                             elf_is_elf_file(def->owner) && elf_data(def->owner)->no_copy_on_protected;
        // A 32-bit absolute reference to protected data that must not be copied gets the message
        // about position-independent code, which tells the user more than the general one.
        if (type == R32S && no_copy && def != nullptr && (def->flags & KOV_SEC_CODE) == 0) {
          elf_x86_64_report_needs_pic(info, input, section, h, nullptr, nullptr, howto);
          return 0;
        }
        report_unresolvable(p, *r, howto, h);
        return 0;
      }
      if (!apply_value(p, *r, howto, sym, converted)) return 0;
    }
    keep(r, w);
  }
  // The distance between the two pointers is the number of records dropped on the way, and the
  // array is shortened by that many.
  if (w != end) compact(p, static_cast<uint64_t>(end - w));
  return p.status ? 1 : 0;
}
