// The i386 relocation scan: what each relocation of an input section will need (GOT and PLT entries, TLS access
// kinds, copy-relocation hints and dynamic relocations), with the rewriting of GOT loads (R_386_GOT32X) that can
// do without the GOT and the TLS model transitions, checked against the instructions around them.
#include "kov/elfxx-x86-scan.h"

#include <cstring>

namespace {

using namespace i386_reloc;
using namespace elf_x86_scan;

constexpr const char* SOURCE = "elf32-i386";

const char* howto_name(uint32_t type) {
  const kov_howto* h = elf_i386_howto_for_type(type);
  return h != nullptr ? h->name : "(unknown)";
}

// ---------------------------------------------------------------------------------------------------------------
// GOT-load conversion

// Rewrites a load or branch through a GOT entry (R_386_GOT32X) that the link can resolve itself: mov becomes mov
// $imm or lea foo@GOTOFF, a call or jump through the GOT a direct one, test and the binary operations take an
// immediate. The relocation gets its new type.
bool convert_load(scan_pass& p, elf_reloc_record* r, elf_link_entry* h, const elf_symbol_record* local,
                  uint32_t* type, bool* converted) {
  kov_file* input = p.input;
  kov_link_info* info = p.info;
  uint8_t* c = p.contents;
  const uint64_t roff = r->r_offset;
  // Every byte the rewrite reads or writes, from the opcode to the end of the field (and the filler after it),
  // lies inside the section; a relocation placed otherwise is left unconverted.
  if (roff < 2 || roff > p.section->size || p.section->size - roff < 4) return true;
  // The implicit addend of a GOT load is 0.
  if (input->target->load_data_u32(c + roff) != 0) return true;
  const bool pic = elf_output_is_pic(info);
  uint8_t modrm = c[roff - 1];
  const bool baseless = (modrm & 0xc7) == 0x05;
  if (baseless && pic) {
    // Without a base register the GOT's address is in the instruction, which position-independent code cannot
    // know.
    kov_report_error("%pB: direct GOT relocation R_386_GOT32X against `%s' without base register can not be used "
                     "when making a shared object",
                     input, symbol_name(input, h, local));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  uint8_t opcode = c[roff - 2];
  bool to_r32 = !pic || baseless;
  bool local_ref = true, absolute = false;
  elf_x86_link_entry* eh = h != nullptr ? elf_x86_entry(h) : nullptr;
  const uint64_t symbol_index = elf32_reloc_symbol_index(r->r_info);
  bool convert = false;
  if (h == nullptr) {
    absolute = local->st_shndx == elf::SHN_ABS;
    convert = true;
  } else {
    absolute = elf_x86_is_absolute_entry(h);
    local_ref = elf_x86_symbol_refs_local(info, h);
    if (h->base.state == LINK_SYM_UNDEFINED_WEAK && !eh->linker_defined && local_ref) {
      // Resolved to 0: a direct branch to 0 only at a fixed address; a load takes the immediate 0.
      if (opcode == 0xff) {
        if (pic) return true;
      } else {
        to_r32 = true;
      }
      convert = true;
    } else if (opcode == 0xff) {
      convert = elf_entry_is_defined(h) && local_ref;
    } else if (h != p.table->elf.dynamic_symbol) {
      // The loader may use the link-time address of _DYNAMIC: loads of it stay.
      convert = h->section_bound_symbol || eh->linker_defined ||
                ((h->defined_by_object || elf_entry_is_defined(h)) && local_ref);
    }
  }
  if (!convert) return true;

  const elf_x86_link_options& o = elf_x86_options(p.table);
  uint32_t new_type;
  if (opcode == 0xff) {
    uint8_t nop;
    uint64_t nop_offset;
    if (modrm == 0x15 || (modrm & 0xf8) == 0x90) {
      // call *foo@GOT(%reg) becomes a direct call with a filler byte.
      modrm = 0xe8;
      if (eh != nullptr && eh->is_tls_get_addr_symbol) {
        // The TLS get-address call keeps the address-size prefix its TLS transitions expect.
        nop = 0x67;
        nop_offset = roff - 2;
      } else {
        nop = o.call_nop_byte;
        if (o.call_nop_after) {
          nop_offset = roff + 3;
          r->r_offset -= 1;
        } else {
          nop_offset = roff - 2;
        }
      }
    } else {
      // jmp *foo@GOT(%reg) becomes jmp foo; nop.
      modrm = 0xe9;
      nop = 0x90;
      nop_offset = roff + 3;
      r->r_offset -= 1;
    }
    c[nop_offset] = nop;
    c[r->r_offset - 1] = modrm;
    // A PC-relative field counts from its end.
    input->target->store_data_32(static_cast<uint64_t>(-4), c + r->r_offset);
    new_type = PC32;
  } else {
    if (opcode == 0x8b) {
      if (absolute && local_ref) to_r32 = true;
      if (to_r32) {
        opcode = 0xc7;
        modrm = static_cast<uint8_t>(0xc0 | (modrm & 0x38) >> 3);
        c[roff - 1] = modrm;
        new_type = R32;
      } else {
        // The GOT entry's address relative to the GOT base becomes the symbol's.
        opcode = 0x8d;
        new_type = GOTOFF;
      }
    } else {
      if (!to_r32) return true;
      if (opcode == 0x85) {
        modrm = static_cast<uint8_t>(0xc0 | (modrm & 0x38) >> 3);
        opcode = 0xf7;
      } else {
        modrm = static_cast<uint8_t>(0xc0 | (modrm & 0x38) >> 3 | (opcode & 0x3c));
        opcode = 0x81;
      }
      c[roff - 1] = modrm;
      new_type = R32;
    }
    c[roff - 2] = opcode;
  }
  r->r_info = elf32_make_reloc_info(static_cast<uint32_t>(symbol_index), new_type);
  *type = new_type;
  *converted = true;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// TLS transitions

bool check_tls_transition(kov_section* section, const uint8_t* contents, const elf_section_header* symtab,
                          elf_link_entry** entries, uint32_t r_type, const elf_reloc_record* rel,
                          const elf_reloc_record* end) {
  const uint64_t offset = rel->r_offset, size = section->size;
  switch (r_type) {
    case TLS_GD:
    case TLS_LDM: {
      if (offset < 2 || rel + 1 >= end || offset > size) return false;
      const uint8_t m = contents[offset - 1], o = contents[offset - 2];
      const uint8_t* call = contents + offset + 4;
      bool indirect = false;
      // %eax passes the argument of the get-address function: it cannot be the GOT base register.
      auto register_ok = [m] {
        const unsigned reg = m & 7;
        return (m & 0xf8) == 0x80 && reg != 4 && reg != 0;
      };
      if (r_type == TLS_GD) {
        // leal foo@tlsgd(,%ebx,1), %eax; call ___tls_get_addr@PLT, or leal foo@tlsgd(%ebx), %eax with a direct
        // call and a nop, or leal foo@tlsgd(%reg), %eax with a call through the GOT (or its address-size form).
        if (size - offset < 10 || (o != 0x8d && o != 0x04)) return false;
        if (o == 0x04) {
          if (offset < 3 || contents[offset - 3] != 0x8d || m != 0x1d || call[0] != 0xe8) return false;
        } else {
          if (!register_ok()) return false;
          indirect = call[0] == 0xff;
          if (!((m & 7) == 3 && call[0] == 0xe8 && call[5] == 0x90) && !(call[0] == 0x67 && call[1] == 0xe8) &&
              !(indirect && (call[1] & 0xf8) == 0x90 && (call[1] & 7) == (m & 7)))
            return false;
        }
      } else {
        // leal foo@tlsldm(%ebx), %eax with a direct call, or leal foo@tlsldm(%reg), %eax with one through the GOT.
        if (o != 0x8d || size - offset < 9 || !register_ok()) return false;
        indirect = call[0] == 0xff;
        if (!((m & 7) == 3 && call[0] == 0xe8) && !(call[0] == 0x67 && call[1] == 0xe8) &&
            !(indirect && (call[1] & 0xf8) == 0x90 && (call[1] & 7) == (m & 7)))
          return false;
      }
      const uint64_t index = elf32_reloc_symbol_index(rel[1].r_info);
      const uint64_t count = symtab->sh_entsize != 0 ? symtab->sh_size / symtab->sh_entsize : 0;
      if (index < symtab->sh_info || index >= count || entries == nullptr) return false;
      elf_link_entry* h = entries[index - symtab->sh_info];
      if (h == nullptr || !elf_x86_entry(h)->is_tls_get_addr_symbol) return false;
      const uint32_t next = elf32_reloc_type(rel[1].r_info);
      if (indirect) return next == GOT32X;
      return next == PC32 || next == PLT32;
    }
    case TLS_IE: {
      // movl foo@indntpoff, %eax (opcode 0xa1), or movl or addl foo@indntpoff, %reg.
      if (offset < 1 || offset > size || size - offset < 4) return false;
      const uint8_t m = contents[offset - 1];
      if (m == 0xa1) return true;
      if (offset < 2) return false;
      const uint8_t o = contents[offset - 2];
      return (o == 0x8b || o == 0x03) && (m & 0xc7) == 0x05;
    }
    case TLS_GOTIE:
    case TLS_IE_32: {
      // subl, movl or addl foo@gotntpoff(%reg1), %reg2.
      if (offset < 2 || offset > size || size - offset < 4) return false;
      const uint8_t m = contents[offset - 1];
      if ((m & 0xc0) != 0x80 || (m & 7) == 4) return false;
      const uint8_t o = contents[offset - 2];
      return o == 0x8b || o == 0x2b || o == 0x03;
    }
    case TLS_GOTDESC:
      // leal x@tlsdesc(%ebx), %reg.
      if (offset < 2 || offset > size || size - offset < 4) return false;
      if (contents[offset - 2] != 0x8d) return false;
      return (contents[offset - 1] & 0xc7) == 0x83;
    case TLS_DESC_CALL:
      // call *x@tlsdesc(%eax).
      if (offset > size || size - offset < 2) return false;
      return contents[offset] == 0xff && contents[offset + 1] == 0x10;
    default: kov_internal_abort(SOURCE, __LINE__, "elf_i386_check_tls_transition");
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Recording what a relocation needs

// The report of a symbol that relocations reach both as a plain and as a thread-local one.
constexpr const char* TLS_CONFLICT = "%pB: `%s' accessed both as normal and thread local symbol";

bool needs_got_entry(scan_pass& p, elf_link_entry* h, uint64_t index, const elf_symbol_record* local, uint32_t type,
                     uint32_t read_type) {
  unsigned kind = X86_TLS_NORMAL;
  switch (type) {
    case TLS_GD: kind = X86_TLS_GD; break;
    case TLS_GOTDESC:
    case TLS_DESC_CALL: kind = X86_TLS_GDESC; break;
    // Read as such, the negative offset; transformed from general dynamic, either slot form will do.
    case TLS_IE_32: kind = read_type == TLS_IE_32 ? X86_TLS_IE_NEG : X86_TLS_IE; break;
    case TLS_IE:
    case TLS_GOTIE: kind = X86_TLS_IE_POS; break;
    default: break;
  }
  return needs_got_entry_of_kind(p, h, index, local, kind, TLS_CONFLICT);
}

bool needs_dynamic_reloc(scan_pass& p, elf_link_entry* h, uint32_t type) {
  kov_link_info* info = p.info;
  if (elf_output_is_pic(info)) {
    if (type != PC32) return true;
    if (h == nullptr) return false;
    if (h->base.state == LINK_SYM_DEFINED_WEAK || !h->defined_by_object) return true;
    return elf_output_is_shared(info) && !elf_symbolic_binding_applies(h, info);
  }
  if (h == nullptr) return false;
  if (h->base.state == LINK_SYM_DEFINED_WEAK || !h->defined_by_object) return true;
  return h->type == elf::STT_ZUL_IFUNC && type == R32 && (p.section->flags & KOV_SEC_CODE) == 0;
}

// Pointer and PC-relative references from an executable, or to an indirect function.
bool note_pointer_reference(scan_pass& p, elf_link_entry* h, uint32_t type) {
  if (h == nullptr || (!elf_output_is_executable(p.info) && h->type != elf::STT_ZUL_IFUNC)) return true;
  kov_section* s = p.section;
  bool function_pointer = false;
  if (type == PC32) {
    // ".long foo - ." may serve as a pointer.
    if ((s->flags & KOV_SEC_CODE) == 0) {
      h->pointer_equality = 1;
    } else if (h->type == elf::STT_ZUL_IFUNC && elf_output_is_pic(p.info)) {
      kov_report_error("%pB: unsupported non-PIC call to IFUNC `%s'", p.input, elf_entry_name(h));
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
  } else {
    h->pointer_equality = 1;
    // The loader resolves a writable R_386_32: a function pointer needs no PLT entry.
    function_pointer = type == R32 && (s->flags & KOV_SEC_READONLY) == 0;
  }
  if (!function_pointer) {
    h->non_got_reference = 1;
    if (!h->defined_by_object || (s->flags & (KOV_SEC_CODE | KOV_SEC_READONLY)) != 0) h->plt = 1;
  }
  return true;
}

bool scan_one(scan_pass& p, elf_reloc_record* r, const elf_reloc_record* end, bool* converted) {
  kov_file* input = p.input;
  kov_link_info* info = p.info;
  elf_x86_link_table* table = p.table;
  const uint64_t index = elf32_reloc_symbol_index(r->r_info);
  const uint32_t read_type = elf32_reloc_type(r->r_info);
  uint32_t type = read_type;
  if (type == NONE) return true;
  elf_link_entry* h;
  const elf_symbol_record* local;
  const symbol_lookup found = find_symbol(p, r, index, &h, &local);
  if (found != symbol_lookup::found) return found == symbol_lookup::none;
  elf_x86_link_entry* eh = h != nullptr ? elf_x86_entry(h) : nullptr;
  if (h != nullptr) {
    if (type == GOTOFF) eh->gotoff_referenced = 1;
    h->referenced_by_object = 1;
  }
  if (type == GOT32X && (h == nullptr || h->type != elf::STT_ZUL_IFUNC)) {
    if (!convert_load(p, r, h, local, &type, converted)) return false;
  }
  bool no_dynreloc = false;
  if (!_kov_elf_x86_valid_reloc_p(p.section, info, table, r, h, local, p.symtab, &no_dynreloc)) return false;
  if (!elf_i386_choose_tls_transition(info, input, p.section, p.contents, p.symtab, p.entries, &type, X86_TLS_UNKNOWN,
                                      r, end, h, index, false))
    return false;
  if (h != nullptr && h == table->elf.got_symbol) table->got_referenced = 1;

  bool size_reloc = false;
  bool pointer_handling = false;
  switch (type) {
    case TLS_LDM:
      table->tls_ld_got = 1;
      if (eh != nullptr) eh->undefweak_zero_state &= 2;
      return true;
    case PLT32:
      // A local function is called directly.
      if (h == nullptr) return true;
      eh->undefweak_zero_state &= 2;
      h->needs_plt_entry = 1;
      h->plt = 1;
      return true;
    case SIZE32: size_reloc = true; break;
    case TLS_IE_32:
    case TLS_IE:
    case TLS_GOTIE:
      if (!elf_output_is_executable(info)) info->flags |= elf::DF_STATIC_TLS;
      [[fallthrough]];
    case GOT32:
    case GOT32X:
    case TLS_GD:
    case TLS_GOTDESC:
    case TLS_DESC_CALL:
      if (!needs_got_entry(p, h, index, local, type, read_type)) return false;
      if (type != TLS_IE) {
        if (eh != nullptr) eh->undefweak_zero_state &= 2;
        return true;
      }
      // The absolute form of initial exec is a pointer-sized field like local exec's.
      if (eh != nullptr) eh->undefweak_zero_state &= 2;
      if (elf_output_is_executable(info)) return true;
      info->flags |= elf::DF_STATIC_TLS;
      pointer_handling = true;
      break;
    case GOTOFF:
    case GOTPC:
      if (eh != nullptr) {
        eh->undefweak_zero_state &= 2;
        // An undefined weak symbol resolves to 0 through the GOT base.
        if (type == GOTOFF && h->base.state == LINK_SYM_UNDEFINED_WEAK && elf_output_is_executable(info))
          table->got_referenced = 1;
      }
      return true;
    case TLS_LE_32:
    case TLS_LE:
      if (eh != nullptr) eh->undefweak_zero_state &= 2;
      if (elf_output_is_executable(info)) return true;
      info->flags |= elf::DF_STATIC_TLS;
      pointer_handling = true;
      break;
    case R32:
    case PC32:
      if (eh != nullptr && (p.section->flags & KOV_SEC_CODE) != 0) eh->undefweak_zero_state |= 2;
      pointer_handling = true;
      break;
    case VTINHERIT: return elf_gc_note_vtinherit(input, p.section, h, r->r_offset);
    case VTENTRY: return elf_gc_note_vtentry(input, p.section, h, r->r_offset);
    default: return true;
  }
  if (pointer_handling && !note_pointer_reference(p, h, type)) return false;
  if (no_dynreloc || !needs_dynamic_reloc(p, h, type)) return true;
  return count_dynamic_reloc(p, h, index, type == PC32 || size_reloc, {2, false});
}

}  // namespace

bool elf_i386_choose_tls_transition(kov_link_info* info, kov_file* input, kov_section* section,
                                    const uint8_t* contents, const elf_section_header* symtab,
                                    elf_link_entry** entries, uint32_t* type, unsigned tls_kind,
                                    const elf_reloc_record* reloc, const elf_reloc_record* end, elf_link_entry* h,
                                    uint64_t symbol_index, bool from_relocate) {
  const uint32_t from = *type;
  uint32_t to = from;
  bool check = true;
  if (h != nullptr && (h->type == elf::STT_FUNC || h->type == elf::STT_ZUL_IFUNC)) return true;
  switch (from) {
    case TLS_GD:
    case TLS_GOTDESC:
    case TLS_DESC_CALL:
    case TLS_IE_32:
    case TLS_IE:
    case TLS_GOTIE:
      if (elf_output_is_executable(info)) {
        if (h == nullptr) to = TLS_LE_32;
        else if (from != TLS_IE && from != TLS_GOTIE) to = TLS_IE_32;
      }
      if (from_relocate) {
        uint32_t now = to;
        if (elf_output_is_executable(info) && h != nullptr && h->dynamic_index == -1 && x86_tls_is_ie(tls_kind))
          now = TLS_LE_32;
        if (to == TLS_GD || to == TLS_GOTDESC || to == TLS_DESC_CALL) {
          if (tls_kind == X86_TLS_IE_POS) now = TLS_GOTIE;
          else if (x86_tls_is_ie(tls_kind)) now = TLS_IE_32;
        }
        // The scan checked the first transition; only a new one is checked now.
        check = now != to && from == to;
        to = now;
      }
      break;
    case TLS_LDM:
      if (elf_output_is_executable(info)) to = TLS_LE_32;
      break;
    default: return true;
  }
  if (from == to) return true;
  if (check && !check_tls_transition(section, contents, symtab, entries, from, reloc, end)) {
    const char* name = "*unknown*";
    if (h != nullptr) {
      name = elf_entry_name(h);
    } else if (elf_x86_link_table* t = elf_x86_table_of(info, ELF_LAYOUT_I386); t != nullptr) {
      const elf_symbol_record* sym = elf_cached_reloc_symbol(&t->elf.local_symbol_cache, input, symbol_index);
      const char* n = sym != nullptr ? elf_symbol_name_of(input, symtab, sym, nullptr) : nullptr;
      if (n != nullptr) name = n;
    }
    kov_report_error("%pB: TLS transition from %s to %s against `%s' at %#llx in section `%pA' failed", input,
                     howto_name(from), howto_name(to), name, static_cast<unsigned long long>(reloc->r_offset),
                     section);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  *type = to;
  return true;
}

bool elf_i386_scan_input_relocs(kov_file* input, kov_link_info* info, kov_section* section,
                                const elf_reloc_record* relocs) {
  return scan_section(input, info, section, relocs, ELF_LAYOUT_I386, SOURCE, scan_one);
}
