// i386 relocation of input sections with the instruction rewrites of TLS model transitions, the i386 PLT layouts,
// the filling of each dynamic symbol's PLT, GOT and dynamic relocations, the PLT header, the classes of dynamic
// relocations, and the "@plt" synthetic symbols of a linked file.
#include "kov/elfxx-x86-finish.h"
#include "kov/elfxx-x86-relocate.h"

#include "kov/elf-backend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using namespace i386_reloc;
using namespace elf_x86_relocate;
using namespace elf_x86_finish;

constexpr const char* SOURCE = "elf32-i386";
constexpr uint64_t GOT_ENTRY_SIZE = 4;

// ---------------------------------------------------------------------------------------------------------------
// PLT layouts

// pushl GOT+4; jmp *GOT+8 (the PIC forms address both relative to %ebx, which holds the GOT base).
constexpr uint8_t lazy_header[12] = {0xff, 0x35, 0, 0, 0, 0, 0xff, 0x25, 0, 0, 0, 0};
constexpr uint8_t lazy_pic_header[12] = {0xff, 0xb3, 4, 0, 0, 0, 0xff, 0xa3, 8, 0, 0, 0};
// jmp *slot; pushl relocation offset; jmp header.
constexpr uint8_t lazy_entry[16] = {0xff, 0x25, 0, 0, 0, 0, 0x68, 0, 0, 0, 0, 0xe9, 0, 0, 0, 0};
constexpr uint8_t lazy_pic_entry[16] = {0xff, 0xa3, 0, 0, 0, 0, 0x68, 0, 0, 0, 0, 0xe9, 0, 0, 0, 0};
constexpr uint8_t lazy_ibt_header[16] = {0xff, 0x35, 0, 0, 0, 0, 0xff, 0x25, 0, 0, 0, 0, 0x0f, 0x1f, 0x40, 0};
constexpr uint8_t lazy_ibt_pic_header[16] = {0xff, 0xb3, 4, 0, 0, 0, 0xff, 0xa3, 8, 0, 0, 0, 0x0f, 0x1f, 0x40, 0};
// endbr32; pushl relocation offset; jmp header: the GOT jump is in the second PLT.
constexpr uint8_t lazy_ibt_entry[16] = {0xf3, 0x0f, 0x1e, 0xfb, 0x68, 0, 0, 0, 0, 0xe9, 0, 0, 0, 0, 0x66, 0x90};
constexpr uint8_t eager_entry[8] = {0xff, 0x25, 0, 0, 0, 0, 0x66, 0x90};
constexpr uint8_t eager_pic_entry[8] = {0xff, 0xa3, 0, 0, 0, 0, 0x66, 0x90};
constexpr uint8_t eager_ibt_entry[16] = {0xf3, 0x0f, 0x1e, 0xfb, 0xff, 0x25, 0, 0, 0, 0, 0x66, 0x0f, 0x1f, 0x44, 0, 0};
constexpr uint8_t eager_ibt_pic_entry[16] = {0xf3, 0x0f, 0x1e, 0xfb, 0xff, 0xa3, 0, 0, 0, 0,
                                             0x66, 0x0f, 0x1f, 0x44, 0, 0};

// The unwind information of a PLT: a CIE (zR, data alignment -4, return address r8, CFA esp+4) and an FDE whose
// PC begin and range the link fills; in the lazy form the CFA follows the entry's and the header's pushes.
#define I386_PLT_CIE 0x14, 0, 0, 0, 0, 0, 0, 0, 1, 'z', 'R', 0, 1, 0x7c, 8, 1, 0x1b, 0x0c, 4, 4, 0x88, 1, 0, 0
#define I386_LAZY_FDE(lit)                                                                                         \
  0x24, 0, 0, 0, 0x1c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0e, 8, 0x46, 0x0e, 12, 0x4a, 0x0f, 11, 0x74, 4, 0x78, \
      0, 0x3f, 0x1a, lit, 0x2a, 0x32, 0x24, 0x22, 0, 0, 0, 0
constexpr uint8_t lazy_unwind[64] = {I386_PLT_CIE, I386_LAZY_FDE(0x3b)};
constexpr uint8_t lazy_ibt_unwind[64] = {I386_PLT_CIE, I386_LAZY_FDE(0x39)};
constexpr uint8_t eager_unwind[44] = {I386_PLT_CIE, 0x10, 0, 0, 0, 0x1c, 0, 0, 0};
#undef I386_LAZY_FDE
#undef I386_PLT_CIE

bool is_pic(const kov_link_info* info) { return elf_output_is_pic(info); }
uint64_t address(const kov_section* s) { return elf_x86_output_address(s); }

// ---------------------------------------------------------------------------------------------------------------
// relocate_section

bool store_rel(relocate_pass& p, kov_section* s, uint64_t offset, uint64_t symbol, uint32_t type) {
  if (s == nullptr) return false;
  elf_reloc_record out{offset, elf32_x86_make_reloc_info(symbol, type), 0};
  return elf_store_next_rel(p.output, s, &out);
}

void report_relative(relocate_pass& p, elf_link_entry* h, const elf_symbol_record* local, const char* name,
                     kov_section* s, uint64_t offset, uint32_t type) {
  if (!elf_x86_options(p.table).report_relative) return;
  elf_reloc_record out{offset, elf32_x86_make_reloc_info(0, type), 0};
  elf_x86_report_dynamic_reloc(p.info, s, h, local, name, &out);
}

void put32(relocate_pass& p, uint8_t* at, uint64_t value) { p.output->target->store_data_32(value, at); }

uint64_t tpoff(relocate_pass& p, uint64_t address) {
  elf_link_table* t = &p.table->elf;
  if (t->tls_section == nullptr) return 0;
  const uint64_t align = elf_hooks(p.output)->static_tls_align > 1 ? elf_hooks(p.output)->static_tls_align : 1;
  const uint64_t static_size = (t->tls_size + align - 1) / align * align;
  return static_size + t->tls_section->vma - address;
}

uint64_t dtpoff(relocate_pass& p, uint64_t address) { return address - elf_x86_tls_base_address(p.info); }

// The implicit addend of a REL relocation against a section symbol of a merged section is moved to the merged
// contents (in a relocatable link, by the section's output offset).
bool adjust_section_symbol_addend(relocate_pass& p, const elf_reloc_record& r, const kov_howto* howto, symbol_ref& sym) {
  kov_section* sec = sym.section;
  if (elf::st_type(sym.local->st_info) != elf::STT_SECTION ||
      !((sec->flags & KOV_SEC_MERGE) != 0 || (elf_output_is_relocatable(p.info) && sec->output_offset != 0)))
    return true;
  const unsigned size = kov_get_reloc_size(howto);
  if (size != 1 && size != 2 && size != 4) return true;
  if (!field_fits(p, r.r_offset, size)) return false;
  uint8_t* where = p.contents + r.r_offset;
  uint64_t addend = elf_load_data_word(p.input, where, size);
  const uint64_t sign = uint64_t{1} << (8 * size - 1);
  if (howto->pc_relative) addend = (addend ^ sign) - sign + size;
  if (elf_output_is_relocatable(p.info)) {
    addend += sec->output_offset;
  } else {
    kov_section* merged = sec;
    addend = elf_merged_symbol_value(p.output, sym.local, &merged, addend);
    addend += address(merged) - sym.value;
  }
  if (howto->pc_relative) addend -= size;
  elf_store_data_word(p.input, where, size, addend);
  return true;
}

bool resolve_symbol(relocate_pass& p, const elf_reloc_record& r, uint64_t index, symbol_ref* sym) {
  if (index < p.symtab->sh_info) {
    if (index >= p.local_count || p.local_symbols == nullptr) return false;
    sym->local = &p.local_symbols[index];
    kov_section* sec = p.local_sections != nullptr ? p.local_sections[index] : nullptr;
    if (sec == nullptr) sec = sym->local->st_shndx == elf::SHN_ABS ? &kov_absolute_section : &kov_undefined_section;
    sym->section = sec;
    sym->value = (kov_is_absolute_section(sec) ? 0 : address(sec)) + sym->local->st_value;
    sym->size = sym->local->st_size;
    return true;
  }
  return resolve_global(p, r, index, sym);
}

// Whether the instruction of a GOT relocation has no base register (a plain address, not lea).
bool baseless_got_access(const relocate_pass& p, const elf_reloc_record& r) {
  return r.r_offset > 1 && r.r_offset <= p.section->size && (p.contents[r.r_offset - 1] & 0xc7) == 0x05 &&
         p.contents[r.r_offset - 2] != 0x8d;
}

outcome disallow_baseless(relocate_pass& p, const kov_howto* howto, const symbol_ref& sym) {
  kov_report_error("%pB: direct GOT relocation %s against `%s' without base register can not be used when making a "
                   "shared object",
                   p.input, howto->name, name_of(p, sym));
  kov_set_error(KOV_ERR_BAD_VALUE);
  return outcome::fail;
}

// Indirect functions defined in the output.
outcome relocate_ifunc(relocate_pass& p, elf_reloc_record& r, uint32_t type, const kov_howto* howto, symbol_ref& sym,
                       bool* handled) {
  elf_x86_link_table* t = p.table;
  elf_link_entry* h = sym.h;
  elf_x86_link_entry* eh = elf_x86_entry(h);
  *handled = true;
  if ((p.section->flags & KOV_SEC_ALLOC) == 0) return ifunc_outside_memory(p, r, howto, handled);
  kov_section* plt;
  kov_section* gotplt;
  uint64_t plt_offset;
  if (t->elf.plt_section != nullptr) {
    plt = t->second_plt != nullptr ? t->second_plt : t->elf.plt_section;
    plt_offset = t->second_plt != nullptr ? eh->second_plt_offset : static_cast<uint64_t>(h->plt);
    gotplt = t->elf.got_plt_section;
  } else {
    plt = t->elf.ifunc_plt_section;
    plt_offset = static_cast<uint64_t>(h->plt);
    gotplt = t->elf.ifunc_got_plt_section;
  }
  if (type == GOT32 || type == GOT32X) {
    kov_section* base = t->elf.got_section;
    if (base == nullptr || gotplt == nullptr) return refuse(p, r, howto, "a GOT");
    uint64_t off;
    if (ifunc_got_slot(p, r, howto, sym, &base, &off) == outcome::fail) return outcome::fail;
    // The PLT entry's slot counts from the start of its own section.
    sym.value = h->got == -1 ? off : address(base) + off - address(gotplt);
    if (baseless_got_access(p, r)) {
      if (is_pic(p.info)) return disallow_baseless(p, howto, sym);
      sym.value += address(gotplt);
    } else if (t->elf.plt_section == nullptr) {
      // A static executable's ".igot.plt" counts from its output section's start.
      sym.value += gotplt->output_offset;
    }
    return outcome::apply;
  }
  auto pointer = [&]() {
    // A dynamic relocation gives the function's real address.
    uint64_t offset = elf_output_offset_in_section(p.output, p.info, p.section, r.r_offset);
    if (offset == static_cast<uint64_t>(-1) || offset == static_cast<uint64_t>(-2))
      return refuse(p, r, howto, "a place for its dynamic relocation");
    kov_section* relocs = is_pic(p.info)                   ? t->elf.ifunc_reloc_section
                          : t->elf.plt_section != nullptr ? t->elf.got_reloc_section
                                                          : t->elf.ifunc_plt_reloc_section;
    const uint64_t at = offset + address(p.section);
    bool stored;
    if (h->dynamic_index == -1 || h->forced_local || elf_output_is_executable(p.info)) {
      kov_section* ds = h->base.u.defined.section;
      if (p.info->callbacks->report_map_info != nullptr)
        p.info->callbacks->report_map_info("Local IFUNC function `%s' in %pB\n", elf_entry_name(h),
                                           ds != nullptr ? ds->owner : nullptr);
      report_relative(p, h, sym.local, "R_386_IRELATIVE", p.section, at, IRELATIVE);
      if (!field_fits(p, offset, 4)) return refuse(p, r, howto, "room in its section");
      put32(p, p.contents + offset, h->base.u.defined.value + address(ds));
      stored = store_rel(p, relocs, at, 0, IRELATIVE);
    } else {
      stored = store_rel(p, relocs, at, static_cast<uint64_t>(h->dynamic_index), type);
    }
    return stored ? outcome::done : refuse(p, r, howto, "room for its dynamic relocation");
  };
  auto unsupported = [&]() {
    kov_report_error("%pB: relocation %s against STT_ZUL_IFUNC symbol `%s' isn't supported", p.input, howto->name,
                     name_of(p, sym));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return outcome::fail;
  };
  if (h->plt == -1) {
    if (type == R32 && (p.section->flags & KOV_SEC_CODE) == 0) return pointer();
    return unsupported();
  }
  sym.value = address(plt) + plt_offset;
  switch (type) {
    case R32:
      if ((is_pic(p.info) && h->non_got_reference) || h->plt == -1) return pointer();
      return outcome::apply;
    case PC32:
    case PLT32: return outcome::apply;
    case GOTOFF:
      // From the GOT base (_GLOBAL_OFFSET_TABLE_), which is ".got.plt" even when the entry's slot is in the
      // ".igot.plt" of a static executable.
      sym.value -= address(t->elf.got_plt_section);
      return outcome::apply;
    default: return unsupported();
  }
}

outcome relocate_got(relocate_pass& p, elf_reloc_record& r, const kov_howto* howto, symbol_ref& sym, uint64_t index) {
  elf_x86_link_table* t = p.table;
  kov_section* got = t->elf.got_section;
  if (got == nullptr) return refuse(p, r, howto, "a GOT");
  elf_link_entry* h = sym.h;
  const bool pic = is_pic(p.info);
  bool relative = false;
  uint64_t off;
  if (h != nullptr) {
    off = static_cast<uint64_t>(h->got);
    if (global_got_entry(p, r, howto, sym, got, &off, &relative) == outcome::fail) return outcome::fail;
  } else {
    int64_t* local_got = elf_x86_local_got(p.input);
    if (local_got == nullptr || index >= elf_x86_local_symbol_count(p.input)) return refuse(p, r, howto, "a GOT entry");
    off = static_cast<uint64_t>(local_got[index]);
    bool filled;
    if (fill_got_entry(p, r, howto, got, sym.value, &off, &filled) == outcome::fail) return outcome::fail;
    if (filled) {
      local_got[index] |= 1;
      if (pic) relative = true;
    }
  }
  if (relative) {
    const uint64_t at = address(got) + off;
    report_relative(p, h, sym.local, "R_386_RELATIVE", p.section, at, RELATIVE);
    if (!store_rel(p, t->elf.got_reloc_section, at, 0, RELATIVE)) return refuse(p, r, howto, "room for a GOT relocation");
  }
  if (off >= static_cast<uint64_t>(-2)) return refuse(p, r, howto, "a GOT entry");
  sym.value = address(got) + off;
  if (baseless_got_access(p, r)) {
    // Without a base register the GOT entry's own address is the field (not possible in PIC).
    if (pic) return disallow_baseless(p, howto, sym);
  } else {
    sym.value -= address(t->elf.got_plt_section);
  }
  return outcome::apply;
}

outcome relocate_data(relocate_pass& p, elf_reloc_record& r, uint32_t type, symbol_ref& sym) {
  if ((p.section->flags & KOV_SEC_ALLOC) == 0 || p.vxworks_tls) return outcome::apply;
  kov_link_info* info = p.info;
  elf_link_entry* h = sym.local == nullptr ? sym.h : nullptr;
  const bool resolved_to_zero = h != nullptr && elf_x86_resolved_to_zero(info, h);
  bool dynamic;
  if (is_pic(info)) {
    const bool absolute_local = sym.section != nullptr && kov_is_absolute_section(sym.section) &&
                                (h == nullptr || elf_symbol_binds_locally(h, info, false));
    const bool zero_weak = h != nullptr && h->base.state == LINK_SYM_UNDEFINED_WEAK &&
                           (elf_entry_visibility(h) != elf::STV_DEFAULT || (resolved_to_zero && type != PC32));
    dynamic = !absolute_local && !zero_weak && (type == R32 || !elf_symbol_binds_locally(h, info, true));
  } else {
    dynamic = h != nullptr && h->dynamic_index != -1 &&
              (!h->non_got_reference || (h->base.state == LINK_SYM_UNDEFINED_WEAK && !resolved_to_zero)) &&
              ((h->defined_by_shared && !h->defined_by_object) || h->base.state == LINK_SYM_UNDEFINED);
  }
  if (!dynamic) return outcome::apply;
  uint64_t offset = elf_output_offset_in_section(p.output, info, p.section, r.r_offset);
  bool skip = false, apply = false;
  if (offset == static_cast<uint64_t>(-1)) skip = true;
  else if (offset == static_cast<uint64_t>(-2)) skip = apply = true;
  elf_reloc_record out{};
  if (!skip) {
    out.r_offset = offset + address(p.section);
    const bool own = h != nullptr && h->dynamic_index != -1 &&
                     (type == PC32 || !(elf_output_is_executable(info) || elf_symbolic_binding_applies(h, info)) ||
                      !h->defined_by_object);
    if (own) {
      out.r_info = elf32_x86_make_reloc_info(static_cast<uint64_t>(h->dynamic_index), type);
    } else {
      // Local, or made local: the loader adds the load address to the field's value.
      apply = true;
      out.r_info = elf32_x86_make_reloc_info(0, RELATIVE);
      report_relative(p, h, sym.local, "R_386_RELATIVE", p.section, out.r_offset, RELATIVE);
    }
  }
  kov_section* relocs = elf_section_data(p.section)->dynamic_reloc_section;
  if (relocs == nullptr || relocs->contents == nullptr) {
    report_unwritten(p, r, nullptr, sym, name_of(p, sym), RELOC_STATUS_NOT_SUPPORTED);
    return outcome::fail;
  }
  if (!elf_store_next_rel(p.output, relocs, &out)) return outcome::fail;
  return apply ? outcome::apply : outcome::done;
}

// The local-exec form of a TLS access; every rewrite is checked against the section first.
outcome rewrite_to_local_exec(relocate_pass& p, elf_reloc_record& r, uint32_t type, const symbol_ref& sym) {
  uint8_t* c = p.contents;
  const uint64_t roff = r.r_offset, size = p.section->size;
  const uint64_t off = tpoff(p, sym.value);
  switch (type) {
    case TLS_GD: {
      // movl %gs:0, %eax; subl $foo@tpoff, %eax, from the lea (the SIB form starts a byte earlier).
      if (roff < 2 || roff > size) return corrupt_input(p);
      const uint64_t start = c[roff - 2] == 0x04 ? roff - 3 : roff - 2;
      if (c[roff - 2] == 0x04 && roff < 3) return corrupt_input(p);
      if (start + 12 > size) return corrupt_input(p);
      std::memcpy(c + start, "\x65\xa1\0\0\0\0\x81\xe8\0\0\0\0", 12);
      put32(p, c + start + 8, off);
      return outcome::skip_next;
    }
    case TLS_GOTDESC:
      // leal x@tlsdesc(%ebx), %reg becomes leal x@ntpoff, %reg.
      if (roff < 1 || roff + 4 > size) return corrupt_input(p);
      c[roff - 1] ^= 0x86;
      put32(p, c + roff, -off);
      return outcome::done;
    case TLS_DESC_CALL:
      if (roff + 2 > size) return corrupt_input(p);
      std::memcpy(c + roff, "\x66\x90", 2);
      return outcome::done;
    case TLS_IE: {
      // movl foo, %eax becomes movl $foo, %eax; movl and addl foo, %reg take the immediate.
      if (roff < 1 || roff + 4 > size) return corrupt_input(p);
      const uint8_t m = c[roff - 1];
      if (m == 0xa1) {
        c[roff - 1] = 0xb8;
      } else {
        if (roff < 2) return corrupt_input(p);
        const uint8_t o = c[roff - 2];
        if (o == 0x8b || o == 0x03) {
          c[roff - 2] = o == 0x8b ? 0xc7 : 0x81;
          c[roff - 1] = static_cast<uint8_t>(0xc0 | ((m >> 3) & 7));
        } else {
          kov_assertion_failed(SOURCE, __LINE__);
        }
      }
      put32(p, c + roff, -off);
      return outcome::done;
    }
    default: {
      // GOTIE and IE_32: subl, movl or addl foo(%reg1), %reg2 take the immediate.
      if (roff < 2 || roff + 4 > size) return corrupt_input(p);
      const uint8_t o = c[roff - 2], m = c[roff - 1];
      const uint8_t reg = static_cast<uint8_t>((m >> 3) & 7);
      if (o == 0x8b) {
        c[roff - 2] = 0xc7;
        c[roff - 1] = static_cast<uint8_t>(0xc0 | reg);
      } else if (o == 0x2b) {
        c[roff - 2] = 0x81;
        c[roff - 1] = static_cast<uint8_t>(0xe8 | reg);
      } else if (o == 0x03) {
        c[roff - 2] = 0x81;
        c[roff - 1] = static_cast<uint8_t>(0xc0 | reg);
      } else {
        kov_assertion_failed(SOURCE, __LINE__);
      }
      put32(p, c + roff, type == TLS_GOTIE ? -off : off);
      return outcome::done;
    }
  }
}

outcome relocate_tls(relocate_pass& p, elf_reloc_record& r, const elf_reloc_record* end, uint32_t type,
                     const kov_howto* howto, symbol_ref& sym, uint64_t index) {
  elf_x86_link_table* t = p.table;
  kov_link_info* info = p.info;
  elf_link_entry* h = sym.local == nullptr ? sym.h : nullptr;
  if (type == TLS_IE && !elf_output_is_executable(info)) {
    // The absolute GOT address in the instruction moves with the load address.
    kov_section* relocs = elf_section_data(p.section)->dynamic_reloc_section;
    const uint64_t at = r.r_offset + address(p.section);
    report_relative(p, h, sym.local, "R_386_RELATIVE", p.section, at, RELATIVE);
    if (!store_rel(p, relocs, at, 0, RELATIVE)) return refuse(p, r, howto, "room for its dynamic relocation");
  }
  const tls_entry tls = tls_entry_of(p, h, index);
  unsigned kind = tls.kind;
  if (kind == X86_TLS_IE) kind = X86_TLS_IE_NEG;
  uint32_t to = type;
  if (!elf_i386_choose_tls_transition(info, p.input, p.section, p.contents, p.symtab, p.entries, &to, kind, &r, end, h,
                                      index, true))
    return outcome::fail;
  if (to == TLS_LE_32) {
    if (sym.unresolved) kov_assertion_failed(SOURCE, __LINE__);
    return rewrite_to_local_exec(p, r, type, sym);
  }
  kov_section* got = t->elf.got_section;
  kov_section* gotplt = t->elf.got_plt_section;
  if (got == nullptr) return refuse(p, r, howto, "a GOT");
  if (tls.got == nullptr) return refuse(p, r, howto, "a TLS GOT entry");
  int64_t* off_slot = tls.got;
  const uint64_t offplt = tls.descriptor_offset;
  // The low bit marks an entry already filled; a descriptor-only entry (-2) filled reads -1.
  const uint64_t slot = static_cast<uint64_t>(*off_slot), off = slot & ~uint64_t{1};
  const bool descriptor_only = off == static_cast<uint64_t>(-2);
  const bool stays_descriptor = to == TLS_GOTDESC || to == TLS_DESC_CALL;
  if (kind == X86_TLS_UNKNOWN || (descriptor_only && (!x86_tls_is_gdesc(kind) || !stays_descriptor)) ||
      (x86_tls_is_gdesc(kind) && offplt == X86_NO_OFFSET))
    return refuse(p, r, howto, "a TLS GOT entry");
  if ((slot & 1) == 0) {
    kov_section* relgot = t->elf.got_reloc_section;
    if (relgot == nullptr) return refuse(p, r, howto, "a GOT relocation section");
    const uint64_t dyn = h != nullptr && h->dynamic_index != -1 ? static_cast<uint64_t>(h->dynamic_index) : 0;
    if (x86_tls_is_gdesc(kind)) {
      kov_section* relplt = t->elf.plt_reloc_section;
      const uint64_t pair = offplt + t->jump_table_size;
      if (gotplt == nullptr || relplt == nullptr || relplt->contents == nullptr || offplt == X86_NO_OFFSET ||
          pair + 8 > gotplt->size || gotplt->contents == nullptr || (t->next_tlsdesc_index + 1) * 8 > relplt->size)
        return refuse(p, r, howto, "a TLS descriptor");
      elf_reloc_record out{address(gotplt) + pair, elf32_x86_make_reloc_info(dyn, TLS_DESC), 0};
      elf32_encode_rel(p.output, &out, relplt->contents + t->next_tlsdesc_index++ * 8);
      if (dyn == 0 && sym.unresolved) kov_assertion_failed(SOURCE, __LINE__);
      put32(p, gotplt->contents + pair + 4, dyn == 0 ? dtpoff(p, sym.value) : 0);
    }
    const uint64_t at = address(got) + off;
    if (x86_tls_is_gd(kind)) {
      uint8_t* w0 = got_word(p, got, off);
      uint8_t* w1 = got_word(p, got, off + 4);
      if (w0 == nullptr || w1 == nullptr) return refuse(p, r, howto, "a TLS GOT entry");
      put32(p, w0, 0);
      if (!store_rel(p, relgot, at, dyn, TLS_DTPMOD32)) return refuse(p, r, howto, "room for a GOT relocation");
      if (dyn == 0) {
        put32(p, w1, dtpoff(p, sym.value));
      } else {
        put32(p, w1, 0);
        if (!store_rel(p, relgot, at + 4, dyn, TLS_DTPOFF32)) return refuse(p, r, howto, "room for a GOT relocation");
      }
    } else if (!x86_tls_is_gdesc(kind)) {
      // The positive form holds the offset from the TLS block, the negative one its negation.
      uint8_t* w0 = got_word(p, got, off);
      if (w0 == nullptr) return refuse(p, r, howto, "a TLS GOT entry");
      const bool positive = kind == X86_TLS_IE_POS;
      put32(p, w0, dyn != 0 ? 0 : positive ? dtpoff(p, sym.value) : -dtpoff(p, sym.value));
      if (!store_rel(p, relgot, at, dyn, positive ? TLS_TPOFF : TLS_TPOFF32))
        return refuse(p, r, howto, "room for a GOT relocation");
      if (kind == X86_TLS_IE_BOTH) {
        uint8_t* w1 = got_word(p, got, off + 4);
        if (w1 == nullptr) return refuse(p, r, howto, "a TLS GOT entry");
        put32(p, w1, dyn == 0 ? dtpoff(p, sym.value) : 0);
        if (!store_rel(p, relgot, at + 4, dyn, TLS_TPOFF)) return refuse(p, r, howto, "room for a GOT relocation");
      }
    }
    *off_slot |= 1;
  }
  const uint64_t got_base = address(gotplt);
  if (to == TLS_GOTDESC || to == TLS_DESC_CALL) {
    sym.value = t->jump_table_size + offplt;
    sym.unresolved = false;
    return outcome::apply;
  }
  if (to == type) {
    sym.value = address(got) + off - got_base;
    if ((type == TLS_IE || type == TLS_GOTIE) && kind == X86_TLS_IE_BOTH) sym.value += 4;
    if (type == TLS_IE) sym.value += got_base;
    sym.unresolved = false;
    return outcome::apply;
  }
  uint8_t* c = p.contents;
  const uint64_t roff = r.r_offset, size = p.section->size;
  switch (type) {
    case TLS_GD: {
      // movl %gs:0, %eax; subl foo@gottpoff(%reg), %eax (addl foo@gotntpoff for the positive form).
      if (roff < 2 || roff > size) return corrupt_input(p);
      const bool sib = c[roff - 2] == 0x04;
      if (sib && roff < 3) return corrupt_input(p);
      uint8_t val = c[roff - 1];
      if (sib) val = static_cast<uint8_t>(val >> 3);
      const uint64_t start = sib ? roff - 3 : roff - 2;
      if (start + 12 > size) return corrupt_input(p);
      std::memcpy(c + start, "\x65\xa1\0\0\0\0\x2b\x80\0\0\0\0", 12);
      c[start + 7] = static_cast<uint8_t>(0x80 | (val & 7));
      if (kind == X86_TLS_IE_POS) c[start + 6] = 0x03;
      put32(p, c + start + 8, address(got) + off - got_base);
      return outcome::skip_next;
    }
    case TLS_GOTDESC: {
      // The lea of the descriptor becomes a mov of the offset from its GOT entry.
      if (roff < 2 || roff + 4 > size) return corrupt_input(p);
      c[roff - 2] = 0x8b;
      const uint64_t entry = off + (kind == X86_TLS_IE_BOTH ? 4 : 0);
      put32(p, c + roff, address(got) + entry - got_base);
      return outcome::done;
    }
    case TLS_DESC_CALL:
      // A negative offset is negated; the positive one needs nothing.
      if (roff + 2 > size) return corrupt_input(p);
      std::memcpy(c + roff, kind == X86_TLS_IE_NEG ? "\xf7\xd8" : "\x66\x90", 2);
      return outcome::done;
    default: kov_assertion_failed(SOURCE, __LINE__); return outcome::apply;
  }
}

outcome relocate_tls_ldm(relocate_pass& p, elf_reloc_record& r, const elf_reloc_record* end, const kov_howto* howto,
                         symbol_ref& sym, uint64_t index) {
  elf_x86_link_table* t = p.table;
  uint32_t to = TLS_LDM;
  elf_link_entry* h = sym.local == nullptr ? sym.h : nullptr;
  if (!elf_i386_choose_tls_transition(p.info, p.input, p.section, p.contents, p.symtab, p.entries, &to,
                                      X86_TLS_UNKNOWN, &r, end, h, index, true))
    return outcome::fail;
  uint8_t* c = p.contents;
  const uint64_t roff = r.r_offset, size = p.section->size;
  if (to != TLS_LDM) {
    if (to != TLS_LE_32) kov_assertion_failed(SOURCE, __LINE__);
    // movl %gs:0, %eax and a nop to the length of the lea and the call.
    if (roff < 2 || roff + 5 > size) return corrupt_input(p);
    if (c[roff + 4] == 0xff || c[roff + 4] == 0x67) {
      if (roff - 2 + 12 > size) return corrupt_input(p);
      std::memcpy(c + roff - 2, "\x65\xa1\0\0\0\0\x8d\xb6\0\0\0\0", 12);
    } else {
      if (roff - 2 + 11 > size) return corrupt_input(p);
      std::memcpy(c + roff - 2, "\x65\xa1\0\0\0\0\x90\x8d\x74\x26\0", 11);
    }
    return outcome::skip_next;
  }
  // The pair is not written without its relocation's section.
  if ((t->tls_ld_got & 1) == 0 && t->elf.got_reloc_section == nullptr)
    return refuse(p, r, howto, "a local-dynamic GOT pair");
  uint64_t off = 0;
  bool filled;
  if (local_dynamic_pair(p, r, howto, &off, &filled) == outcome::fail) return outcome::fail;
  kov_section* got = t->elf.got_section;
  if (filled) {
    if (!store_rel(p, t->elf.got_reloc_section, address(got) + off, 0, TLS_DTPMOD32))
      return refuse(p, r, howto, "room for a GOT relocation");
    t->tls_ld_got |= 1;
  }
  sym.value = address(got) + off - address(t->elf.got_plt_section);
  sym.unresolved = false;
  return outcome::apply;
}

outcome relocate_by_type(relocate_pass& p, elf_reloc_record& r, const elf_reloc_record* end, uint32_t type,
                         const kov_howto* howto, symbol_ref& sym, uint64_t index) {
  elf_x86_link_table* t = p.table;
  kov_link_info* info = p.info;
  elf_link_entry* h = sym.local == nullptr ? sym.h : nullptr;
  switch (type) {
    case GOT32:
    case GOT32X: return relocate_got(p, r, howto, sym, index);
    case GOTOFF:
      if (!elf_output_is_executable(info) && h != nullptr && refuses_gotoff(p, h, "R_386_GOTOFF", true))
        return outcome::fail;
      sym.value -= address(t->elf.got_plt_section);
      return outcome::apply;
    case GOTPC:
      sym.value = address(t->elf.got_plt_section);
      sym.unresolved = false;
      return outcome::apply;
    case PLT32: {
      if (h == nullptr || t->elf.plt_section == nullptr || (h->plt == -1 && elf_x86_entry(h)->got_plt_entry == -1))
        return outcome::apply;
      kov_section* plt;
      uint64_t offset;
      if (h->plt != -1) {
        plt = t->second_plt != nullptr ? t->second_plt : t->elf.plt_section;
        offset = t->second_plt != nullptr ? elf_x86_entry(h)->second_plt_offset : static_cast<uint64_t>(h->plt);
      } else {
        plt = t->got_plt_section;
        offset = static_cast<uint64_t>(elf_x86_entry(h)->got_plt_entry);
      }
      sym.value = address(plt) + offset;
      sym.unresolved = false;
      return outcome::apply;
    }
    case SIZE32:
      sym.value = sym.size;
      [[fallthrough]];
    case R32:
    case PC32: return relocate_data(p, r, type, sym);
    case TLS_LE_32:
    case TLS_LE: {
      if (elf_output_is_executable(info)) {
        sym.value = type == TLS_LE_32 ? tpoff(p, sym.value) : -tpoff(p, sym.value);
        return outcome::apply;
      }
      const uint64_t dyn = h != nullptr && h->dynamic_index != -1 ? static_cast<uint64_t>(h->dynamic_index) : 0;
      kov_section* relocs = elf_section_data(p.section)->dynamic_reloc_section;
      if (!store_rel(p, relocs, r.r_offset + address(p.section), dyn, type == TLS_LE_32 ? TLS_TPOFF32 : TLS_TPOFF))
        return refuse(p, r, howto, "room for its dynamic relocation");
      if (dyn != 0) return outcome::done;
      sym.value = type == TLS_LE_32 ? -dtpoff(p, sym.value) : dtpoff(p, sym.value);
      return outcome::apply;
    }
    case TLS_LDO_32:
      if (!elf_output_is_executable(info) || (p.section->flags & KOV_SEC_CODE) == 0) sym.value = dtpoff(p, sym.value);
      else sym.value = -tpoff(p, sym.value);
      return outcome::apply;
    case TLS_IE:
    case TLS_GD:
    case TLS_GOTDESC:
    case TLS_DESC_CALL:
    case TLS_IE_32:
    case TLS_GOTIE: return relocate_tls(p, r, end, type, howto, sym, index);
    case TLS_LDM: return relocate_tls_ldm(p, r, end, howto, sym, index);
    default: return outcome::apply;
  }
}

bool apply_value(relocate_pass& p, const elf_reloc_record& r, const kov_howto* howto, const symbol_ref& sym) {
  // The addend is the field's own value: the relocation engine reads it in place.
  kov_reloc_status status =
      kov_link_apply_relocation(howto, p.input, p.section, p.contents, r.r_offset, sym.value, 0);
  if (status == RELOC_STATUS_OK) return true;
  const char* name = reported_name(p, sym);
  if (name == nullptr) return false;
  return report_unwritten(p, r, howto, sym, name, status);
}

// ---------------------------------------------------------------------------------------------------------------
// Finishing

elf_x86_link_table* table_of(kov_link_info* info) { return elf_x86_table_of(info, ELF_LAYOUT_I386); }

bool inconsistent(int line) {
  kov_assertion_failed(SOURCE, line);
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

bool append_rel(kov_file* output, kov_section* s, uint64_t offset, uint64_t symbol, uint32_t type) {
  if (s == nullptr) return inconsistent(__LINE__);
  elf_reloc_record r{offset, elf32_x86_make_reloc_info(symbol, type), 0};
  return elf_store_next_rel(output, s, &r);
}

void report_finish_relative(kov_link_info* info, elf_x86_link_table* t, kov_section* s, elf_link_entry* h,
                            const char* name, uint64_t offset, uint32_t type) {
  if (!elf_x86_options(t).report_relative) return;
  elf_reloc_record r{offset, elf32_x86_make_reloc_info(0, type), 0};
  elf_x86_report_dynamic_reloc(info, s, h, nullptr, name, &r);
}

bool finish_plt_entry(kov_file* output, kov_link_info* info, elf_x86_link_table* t, elf_link_entry* h,
                      bool local_undefweak) {
  plt_entry_place place;
  if (!place_plt_entry(info, t, h, local_undefweak, &place)) return inconsistent(__LINE__);
  const auto [plt, gotplt, relplt, plt_offset, got_offset, jump, jump_offset] = place;
  const elf_x86_plt_in_use& use = t->plt_in_use;
  const bool pic = is_pic(info);
  // The GOT slot's address, or (PIC) its offset from the GOT base in %ebx.
  output->target->store_data_32(pic ? got_offset : address(gotplt) + got_offset,
                                jump->contents + jump_offset + use.got_pos);
  if (t->elf.target_os == ELF_OS_VXWORKS && !pic && t->vxworks_plt_relocs != nullptr && t->elf.got_symbol != nullptr &&
      t->elf.plt_symbol != nullptr) {
    // The kernel loader relocates the entry's GOT field and the GOT slot.
    const uint64_t slot_index = (plt_offset - use.entry_size) / use.entry_size;
    const uint64_t at = (2 + slot_index * 2) * 8;
    kov_section* relocs = t->vxworks_plt_relocs;
    if (!fits(relocs, at, 16)) return inconsistent(__LINE__);
    elf_reloc_record a{address(plt) + plt_offset + 2,
                       elf32_x86_make_reloc_info(static_cast<uint64_t>(t->elf.got_symbol->symbol_index), R32), 0};
    elf_reloc_record b{address(gotplt) + got_offset,
                       elf32_x86_make_reloc_info(static_cast<uint64_t>(t->elf.plt_symbol->symbol_index), R32), 0};
    elf32_encode_rel(output, &a, relocs->contents + at);
    elf32_encode_rel(output, &b, relocs->contents + at + 8);
  }
  if (local_undefweak) return true;
  if (!fits(gotplt, got_offset, GOT_ENTRY_SIZE)) return inconsistent(__LINE__);
  if (use.has_header && t->lazy_plt != nullptr)
    output->target->store_data_32(address(plt) + plt_offset + t->lazy_plt->entry_resume_pos,
                                  gotplt->contents + got_offset);
  elf_reloc_record r{address(gotplt) + got_offset, 0, 0};
  uint64_t rel_index;
  if (plt_slot_is_irelative(info, h)) {
    // The resolver's address goes into the slot for the loader, which calls it.
    note_local_ifunc(info, h);
    output->target->store_data_32(defined_address(h), gotplt->contents + got_offset);
    r.r_info = elf32_x86_make_reloc_info(0, IRELATIVE);
    report_finish_relative(info, t, relplt, h, "R_386_IRELATIVE", r.r_offset, IRELATIVE);
    rel_index = t->next_irelative_index--;
  } else {
    r.r_info = elf32_x86_make_reloc_info(static_cast<uint64_t>(h->dynamic_index), JUMP_SLOT);
    rel_index = t->next_jump_slot_index++;
  }
  if (!fits(relplt, rel_index * 8, 8)) return inconsistent(__LINE__);
  elf32_encode_rel(output, &r, relplt->contents + rel_index * 8);
  if (plt == t->elf.plt_section && use.has_header && t->lazy_plt != nullptr) {
    const elf_x86_lazy_plt_desc* l = t->lazy_plt;
    output->target->store_data_32(rel_index * 8, plt->contents + plt_offset + l->entry_index_pos);
    output->target->store_data_32(-(plt_offset + l->entry_back_jump_pos + 4),
                                  plt->contents + plt_offset + l->entry_back_jump_pos);
  }
  return true;
}

bool finish_plt_got_entry(kov_file* output, kov_link_info* info, elf_x86_link_table* t, elf_link_entry* h) {
  kov_section* plt = t->got_plt_section;
  kov_section* got = t->elf.got_section;
  kov_section* gotplt = t->elf.got_plt_section;
  const uint64_t plt_offset = static_cast<uint64_t>(elf_x86_entry(h)->got_plt_entry);
  if (h->got == -1 || plt == nullptr || got == nullptr || gotplt == nullptr || t->eager_plt == nullptr ||
      !fits(plt, plt_offset, t->eager_plt->entry_size))
    return inconsistent(__LINE__);
  const bool pic = is_pic(info);
  std::memcpy(plt->contents + plt_offset, pic ? t->eager_plt->pic_entry_template : t->eager_plt->entry_template,
              t->eager_plt->entry_size);
  uint64_t value = static_cast<uint64_t>(h->got) + address(got);
  if (pic) value -= address(gotplt);
  output->target->store_data_32(value, plt->contents + plt_offset + t->eager_plt->entry_got_pos);
  return true;
}

bool finish_got_entry(kov_file* output, kov_link_info* info, elf_x86_link_table* t, elf_link_entry* h, bool* done) {
  kov_section* got = t->elf.got_section;
  kov_section* relgot = t->elf.got_reloc_section;
  if (got == nullptr || relgot == nullptr) return inconsistent(__LINE__);
  const uint64_t offset = static_cast<uint64_t>(h->got) & ~uint64_t{1};
  if (!fits(got, offset, GOT_ENTRY_SIZE)) return inconsistent(__LINE__);
  const uint64_t at = address(got) + offset;
  const bool pic = is_pic(info);
  auto glob_dat = [&]() {
    output->target->store_data_32(0, got->contents + offset);
    return append_rel(output, relgot, at, static_cast<uint64_t>(h->dynamic_index), GLOB_DAT);
  };
  if (h->defined_by_object && h->type == elf::STT_ZUL_IFUNC) {
    if (h->plt == -1) {
      if (t->elf.plt_section == nullptr) relgot = t->elf.ifunc_plt_reloc_section;
      if (elf_x86_symbol_refs_local(info, h)) {
        note_local_ifunc(info, h);
        output->target->store_data_32(defined_address(h), got->contents + offset);
        report_finish_relative(info, t, relgot, h, "R_386_IRELATIVE", at, IRELATIVE);
        return append_rel(output, relgot, at, 0, IRELATIVE);
      }
      return glob_dat();
    }
    if (pic) return glob_dat();
    if (!h->pointer_equality) return inconsistent(__LINE__);
    uint64_t plt_offset;
    kov_section* plt = pointer_plt_entry(t, h, &plt_offset);
    output->target->store_data_32(address(plt) + plt_offset, got->contents + offset);
    *done = true;
    return true;
  }
  if (pic && elf_x86_symbol_refs_local(info, h)) {
    if ((h->got & 1) == 0) kov_assertion_failed(SOURCE, __LINE__);
    report_finish_relative(info, t, relgot, h, "R_386_RELATIVE", at, RELATIVE);
    return append_rel(output, relgot, at, 0, RELATIVE);
  }
  if ((h->got & 1) != 0) kov_assertion_failed(SOURCE, __LINE__);
  return glob_dat();
}

bool finish_copy_reloc(kov_file* output, elf_x86_link_table* t, elf_link_entry* h) {
  if (h->dynamic_index == -1 || !elf_entry_is_defined(h) || t->elf.dynbss_reloc_section == nullptr ||
      t->elf.dynrelro_reloc_section == nullptr)
    return inconsistent(__LINE__);
  kov_section* s = h->base.u.defined.section == t->elf.dynrelro_section ? t->elf.dynrelro_reloc_section
                                                                       : t->elf.dynbss_reloc_section;
  return append_rel(output, s, defined_address(h), static_cast<uint64_t>(h->dynamic_index), COPY);
}

// ---------------------------------------------------------------------------------------------------------------
// Synthetic symbols

bool is_plt_reloc_type(uint32_t type) { return type == GLOB_DAT || type == JUMP_SLOT || type == IRELATIVE; }

uint64_t plt_got_address(const elf_x86_plt_scan&, uint64_t, uint64_t got_address, int32_t disp) {
  return got_address + static_cast<uint64_t>(static_cast<int64_t>(disp));
}

}  // namespace

const elf_x86_lazy_plt_desc elf_i386_lazy_plt{lazy_header, 12, lazy_entry, 16, nullptr, 0, 0, 0, 0, 0,
                                              2, 8, 12, 2, 7, 12, 6, 16, 6,
                                              lazy_pic_header, lazy_pic_entry, lazy_unwind, 64};
const elf_x86_lazy_plt_desc elf_i386_lazy_ibt_plt{lazy_ibt_header, 16, lazy_ibt_entry, 16, nullptr, 0, 0, 0, 0, 0,
                                                  2, 8, 12, 6, 5, 10, 10, 14, 0,
                                                  lazy_ibt_pic_header, lazy_ibt_entry, lazy_ibt_unwind, 64};
const elf_x86_eager_plt_desc elf_i386_eager_plt{eager_entry, eager_pic_entry, 8, 2, 6, eager_unwind, 44};
const elf_x86_eager_plt_desc elf_i386_eager_ibt_plt{eager_ibt_entry, eager_ibt_pic_entry, 16, 6, 10, eager_unwind, 44};

int elf_i386_relocate_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                              uint8_t* contents, elf_reloc_record* relocs, elf_symbol_record* local_symbols,
                              kov_section** local_sections) {
  if (elf_x86_check_failed(section)) return 0;
  elf_x86_link_table* table = table_of(info);
  if (table == nullptr) return 0;
  if (elf_data_of_layout(input, ELF_LAYOUT_I386) == nullptr) {
    kov_set_error(KOV_ERR_WRONG_FORMAT);
    return 0;
  }
  elf_x86_set_tls_module_base_value(info);
  if (relocs == nullptr) return 1;
  elf_file_data* d = elf_data(input);
  kov_section* out = section->output_section;
  const bool vxworks_tls = table->elf.target_os == ELF_OS_VXWORKS && is_pic(info) && out != nullptr &&
                           out->name != nullptr && std::strcmp(out->name, ".tls_vars") == 0;
  relocate_pass p{output,
                  info,
                  input,
                  section,
                  contents,
                  table,
                  &d->symtab_header,
                  d->symbol_entries,
                  local_symbols,
                  local_sections,
                  std::min(elf_link_local_symbol_count(input), elf_x86_local_symbol_count(input)),
                  elf_x86_symbol_count(input),
                  vxworks_tls};
  elf_reloc_record* end = relocs + section->reloc_count;
  elf_reloc_record* w = relocs;
  for (elf_reloc_record* r = relocs; r < end; ++r, ++w) {
    const uint32_t type = elf32_reloc_type(r->r_info);
    if (type == VTINHERIT || type == VTENTRY) {
      keep(r, w);
      continue;
    }
    const kov_howto* howto = elf_i386_howto_for_type(type);
    if (howto == nullptr) return kov_report_unrecognized_reloc_type(input, section, type) ? 1 : 0;
    const uint64_t index = elf32_reloc_symbol_index(r->r_info);
    symbol_ref sym;
    if (!resolve_symbol(p, *r, index, &sym)) {
      report_bad_symbol_index(p, index);
      return 0;
    }
    if (sym.local != nullptr) {
      if (!adjust_section_symbol_addend(p, *r, howto, sym)) {
        report_unwritten(p, *r, howto, sym, name_of(p, sym), RELOC_STATUS_OUT_OF_RANGE);
        return 0;
      }
      if (!elf_output_is_relocatable(info) && elf::st_type(sym.local->st_info) == elf::STT_ZUL_IFUNC &&
          !bind_local_ifunc(p, r, howto, sym))
        return 0;
    }
    if (sym.section != nullptr && kov_is_discarded_section(sym.section)) {
      clear_discarded(p, r, w, howto);
      continue;
    }
    if (elf_output_is_relocatable(info)) {
      keep(r, w);
      continue;
    }
    if (!field_inside_section(p, *r, howto, sym)) return 0;
    outcome o = outcome::apply;
    bool handled = false;
    if (sym.h != nullptr && sym.h->type == elf::STT_ZUL_IFUNC && sym.h->defined_by_object)
      o = relocate_ifunc(p, *r, type, howto, sym, &handled);
    if (!handled) o = relocate_by_type(p, *r, end, type, howto, sym, index);
    if (o == outcome::fail) return 0;
    if (o == outcome::skip_next) {
      keep_sequence(r, w, end);
      continue;
    }
    if (o == outcome::apply) {
      if (stays_unresolvable(p, *r, sym, handled)) {
        report_unresolvable(p, *r, howto, sym.h);
        return 0;
      }
      if (!apply_value(p, *r, howto, sym)) return 0;
    }
    keep(r, w);
  }
  if (w != end) compact(p, static_cast<uint64_t>(end - w));
  return 1;
}

bool elf_i386_finish_dynamic_symbol(kov_file* output, kov_link_info* info, elf_link_entry* h,
                                    elf_symbol_record* sym) {
  elf_x86_link_table* t = table_of(info);
  if (t == nullptr) return false;
  static constexpr symbol_steps steps{inconsistent, finish_plt_entry, finish_plt_got_entry, finish_got_entry,
                                      finish_copy_reloc};
  return finish_dynamic_symbol(output, info, t, h, sym, steps);
}

bool elf_i386_complete_dynamic_sections(kov_file* output, kov_link_info* info) {
  elf_x86_link_table* t = _kov_x86_elf_finish_dynamic_sections(output, info);
  if (t == nullptr) return false;
  if (!t->elf.dynamic_sections_made) return true;
  kov_section* plt = t->elf.plt_section;
  const elf_x86_lazy_plt_desc* lazy = t->lazy_plt;
  if (plt != nullptr && plt->size > 0 && plt->output_section != nullptr) {
    elf_section_data(plt->output_section)->header.sh_entsize = 4;
    const uint64_t P = t->plt_in_use.entry_size;
    if (t->plt_in_use.has_header && lazy != nullptr && fits(plt, 0, P) && lazy->header_size <= P) {
      // The header, its tail filled; outside position-independent code its fields are the GOT's addresses.
      std::memcpy(plt->contents, t->plt_in_use.header_template, lazy->header_size);
      std::memset(plt->contents + lazy->header_size, t->plt_header_pad, P - lazy->header_size);
      if (!is_pic(info)) {
        const uint64_t got_base = address(t->elf.got_plt_section);
        output->target->store_data_32(got_base + 4, plt->contents + lazy->header_slot1_pos);
        output->target->store_data_32(got_base + 8, plt->contents + lazy->header_slot2_pos);
        kov_section* relocs = t->vxworks_plt_relocs;
        if (t->elf.target_os == ELF_OS_VXWORKS && relocs != nullptr && relocs->contents != nullptr &&
            t->elf.got_symbol != nullptr && t->elf.plt_symbol != nullptr) {
          // The kernel loader relocates the header's two GOT fields and every entry's pair.
          const uint64_t got_index = static_cast<uint64_t>(t->elf.got_symbol->symbol_index);
          const uint64_t plt_index = static_cast<uint64_t>(t->elf.plt_symbol->symbol_index);
          elf_reloc_record a{address(plt) + lazy->header_slot1_pos, elf32_x86_make_reloc_info(got_index, R32), 0};
          elf_reloc_record b{address(plt) + lazy->header_slot2_pos, elf32_x86_make_reloc_info(got_index, R32), 0};
          if (relocs->size >= 16) {
            elf32_encode_rel(output, &a, relocs->contents);
            elf32_encode_rel(output, &b, relocs->contents + 8);
          }
          for (uint64_t at = 16; at + 16 <= relocs->size; at += 16) {
            elf_reloc_record x{}, y{};
            elf32_decode_rel(output, relocs->contents + at, &x);
            elf32_decode_rel(output, relocs->contents + at + 8, &y);
            x.r_info = elf32_x86_make_reloc_info(got_index, R32);
            y.r_info = elf32_x86_make_reloc_info(plt_index, R32);
            elf32_encode_rel(output, &x, relocs->contents + at);
            elf32_encode_rel(output, &y, relocs->contents + at + 8);
          }
        }
      }
    }
  }
  return finish_pie_undefweak_symbols<elf_i386_finish_dynamic_symbol>(info, t);
}

bool elf_i386_finish_local_ifunc_symbols(kov_file*, kov_link_info* info, elf_final_link_state*, elf_output_symbol_fn) {
  return finish_local_ifunc_symbols<elf_i386_finish_dynamic_symbol>(info, ELF_LAYOUT_I386);
}

kov_file* elf_i386_link_setup_zul_properties(kov_link_info* info) {
  elf_x86_plt_choice choice{};
  switch (elf_hooks(info->output_file)->os_variant) {
    case ELF_OS_GENERIC:
    case ELF_OS_SOLARIS:
      choice = {&elf_i386_lazy_plt, &elf_i386_eager_plt, &elf_i386_lazy_ibt_plt, &elf_i386_eager_ibt_plt, 0,
                elf32_x86_make_reloc_info, elf32_x86_reloc_symbol_index};
      break;
    case ELF_OS_VXWORKS:
      choice = {&elf_i386_lazy_plt, nullptr, nullptr, nullptr, 0x90, elf32_x86_make_reloc_info,
                elf32_x86_reloc_symbol_index};
      break;
    default: kov_internal_abort(SOURCE, __LINE__, "elf_i386_link_setup_zul_properties");
  }
  return _kov_x86_elf_link_setup_zul_properties(info, choice);
}

int elf_i386_reloc_type_class(kov_link_info* info, const kov_section*, const elf_reloc_record* r) {
  elf_x86_link_table* t = table_of(info);
  kov_file* output = info->output_file;
  kov_section* dynsym = t != nullptr ? t->elf.dynsym_section : nullptr;
  if (dynsym != nullptr && dynsym->contents != nullptr) {
    const uint64_t index = elf32_reloc_symbol_index(r->r_info);
    const elf_size_ops* ops = elf_size(output);
    if (index != 0 && index < dynsym->size / ops->symbol_size) {
      elf_symbol_record sym{};
      if (!elf32_decode_symbol(output, dynsym->contents + index * ops->symbol_size, nullptr, &sym))
        kov_internal_abort(SOURCE, __LINE__, "elf_i386_reloc_type_class");
      if (elf::st_type(sym.st_info) == elf::STT_ZUL_IFUNC) return 3;
    }
  }
  switch (elf32_reloc_type(r->r_info)) {
    case RELATIVE: return 1;
    case IRELATIVE: return 3;
    case COPY: return 2;
    case JUMP_SLOT: return 4;
    default: return 0;
  }
}

int64_t elf_i386_get_synthetic_symtab(kov_file* file, int64_t, kov_symbol**, int64_t dynamic_count,
                                      kov_symbol** dynamic_symbols, kov_symbol** out) {
  *out = nullptr;
  if ((file->flags & (KOV_FILE_EXEC_P | KOV_FILE_DYNAMIC)) == 0 || dynamic_count <= 0) return 0;
  const int64_t bound = file->target->dynamic_reloc_table_bound(file);
  if (bound <= 0) return -1;
  const elf_x86_lazy_plt_desc* lazy = &elf_i386_lazy_plt;
  const elf_x86_eager_plt_desc* eager = nullptr;
  const elf_x86_lazy_plt_desc* lazy_ibt = nullptr;
  const elf_x86_eager_plt_desc* eager_ibt = nullptr;
  switch (elf_hooks(file)->os_variant) {
    case ELF_OS_GENERIC:
    case ELF_OS_SOLARIS:
      eager = &elf_i386_eager_plt;
      lazy_ibt = &elf_i386_lazy_ibt_plt;
      eager_ibt = &elf_i386_eager_ibt_plt;
      break;
    case ELF_OS_VXWORKS: break;
    default: kov_internal_abort(SOURCE, __LINE__, "elf_i386_get_synthetic_symtab");
  }
  constexpr int32_t PIC = 8;
  elf_x86_plt_scan plts[] = {{".plt", nullptr, nullptr, X86_PLT_UNKNOWN, 0, 0, 0, 0},
                             {".plt.got", nullptr, nullptr, X86_PLT_EAGER, 0, 0, 0, 0},
                             {".plt.sec", nullptr, nullptr, X86_PLT_SECOND, 0, 0, 0, 0},
                             {nullptr, nullptr, nullptr, X86_PLT_EAGER, 0, 0, 0, 0}};
  uint64_t count = 0, got_address = 0;
  for (elf_x86_plt_scan* scan = plts; scan->name != nullptr; ++scan) {
    kov_section* plt = kov_find_section_by_name(file, scan->name);
    if (!elf_x86_plt_may_hold_entries(plt)) continue;
    uint8_t* contents = nullptr;
    if (!kov_read_whole_section(file, plt, &contents)) break;
    int32_t kind = X86_PLT_UNKNOWN;
    if (scan->kind == X86_PLT_UNKNOWN && plt->size >= uint64_t{lazy->header_size} + lazy->entry_size) {
      // The lazy header (pushl GOT+4, or its %ebx-relative form); an IBT PLT has its entries after a 16-byte header.
      const bool plain = starts_with(contents, lazy->header_template, 2);
      const bool pic = !plain && starts_with(contents, lazy->pic_header_template, 2);
      if (plain || pic) {
        kind = X86_PLT_LAZY | (pic ? PIC : 0);
        if (lazy_ibt != nullptr && plt->size >= uint64_t{lazy_ibt->header_size} + lazy_ibt->entry_got_pos &&
            starts_with(contents + lazy_ibt->header_size, pic ? lazy_ibt->pic_entry_template : lazy_ibt->entry_template,
                        lazy_ibt->entry_got_pos))
          kind |= X86_PLT_SECOND;
      }
    }
    if (eager != nullptr && kind == X86_PLT_UNKNOWN && plt->size >= eager->entry_size) {
      if (starts_with(contents, eager->entry_template, eager->entry_got_pos)) kind = X86_PLT_EAGER;
      else if (starts_with(contents, eager->pic_entry_template, eager->entry_got_pos)) kind = PIC;
    }
    if (eager_ibt != nullptr && kind == X86_PLT_UNKNOWN && plt->size >= eager_ibt->entry_size) {
      if (starts_with(contents, eager_ibt->entry_template, eager_ibt->entry_got_pos)) {
        kind = X86_PLT_SECOND;
        eager = eager_ibt;
      } else if (starts_with(contents, eager_ibt->pic_entry_template, eager_ibt->entry_got_pos)) {
        kind = X86_PLT_SECOND | PIC;
        eager = eager_ibt;
      }
    }
    if (kind == X86_PLT_UNKNOWN || (eager == nullptr && (kind & X86_PLT_LAZY) == 0)) {
      std::free(contents);
      continue;
    }
    scan->section = plt;
    scan->kind = kind & ~PIC;
    const bool lazy_kind = (kind & X86_PLT_LAZY) != 0;
    scan->got_pos = lazy_kind ? lazy->entry_got_pos : eager->entry_got_pos;
    scan->got_insn_len = lazy_kind ? lazy->entry_got_insn_len : eager->entry_got_insn_len;
    scan->entry_size = lazy_kind ? lazy->entry_size : eager->entry_size;
    if ((kind & (X86_PLT_LAZY | X86_PLT_SECOND)) == (X86_PLT_LAZY | X86_PLT_SECOND)) {
      scan->count = 0;
    } else {
      const uint64_t n = plt->size / scan->entry_size;
      scan->count = static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
      count += n - (lazy_kind ? 1 : 0);
    }
    scan->contents = contents;
    // A position-independent entry addresses its slot from the GOT base.
    if ((kind & PIC) != 0) got_address = ~uint64_t{0};
  }
  if (got_address != 0) {
    kov_section* s = kov_find_section_by_name(file, ".got.plt");
    if (s == nullptr) s = kov_find_section_by_name(file, ".got");
    if (s == nullptr) {
      for (elf_x86_plt_scan* scan = plts; scan->name != nullptr; ++scan) std::free(scan->contents);
      return -1;
    }
    got_address = s->vma;
  }
  static constexpr elf_x86_synthetic_target target{is_plt_reloc_type, plt_got_address};
  return elf_x86_build_plt_synthetic_symbols(file, count, bound, got_address, plts, dynamic_symbols, out, target);
}
