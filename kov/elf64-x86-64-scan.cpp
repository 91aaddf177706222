// The x86-64 relocation scan: what each relocation of an input section will need (GOT and PLT entries, TLS access
// kinds, copy-relocation hints and dynamic relocations), with the rewriting of GOT loads that can do without the
// GOT and the TLS model transitions, checked against the instructions around them.
#include "kov/elfxx-x86-scan.h"

#include <cinttypes>
#include <cstring>

namespace {

using namespace x86_64_reloc;
using namespace elf_x86_scan;

constexpr const char* SOURCE = "elf64-x86-64";
constexpr unsigned REX_W = 8, REX_R = 4;

bool is64(const kov_file* file) { return elf_size(file)->elf_class == elf::ELFCLASS64; }

const kov_howto* howto_of(kov_file* file, uint32_t type) { return elf_x86_64_howto_for_type(file, type); }
const char* howto_name(kov_file* file, uint32_t type) {
  const kov_howto* h = howto_of(file, type);
  return h != nullptr ? h->name : "(unknown)";
}

// The whole type field (8 bits in x32, 32 in ELF64): a type above 255 is no x86-64 type, not one plus high bits.
uint32_t type_of(const kov_file* file, const elf_reloc_record& r) {
  return static_cast<uint32_t>(elf_reloc_type_of(file, &r));
}

bool is_pc_relative(uint32_t type) { return type == PC8 || type == PC16 || type == PC32 || type == PC32_BND || type == PC64; }

// ---------------------------------------------------------------------------------------------------------------
// GOT-load conversion

// Rewrites a load of a GOT entry that the link can resolve itself into an instruction that uses the symbol's address
// directly (mov becomes lea or mov $imm; a call or jump through the GOT becomes a direct one; test and the binary
// operations take an immediate). The relocation gets its new type with the converted bit.
bool convert_load(scan_pass& p, elf_reloc_record* r, elf_link_entry* h, uint32_t* type, bool* converted) {
  kov_file* input = p.input;
  kov_link_info* info = p.info;
  uint8_t* contents = p.contents;
  const uint64_t roff = r->r_offset;
  uint32_t r_type = *type;
  // Every byte the rewrite reads or writes, from the REX prefix or the opcode to the end of the displacement (and
  // the filler after it), lies inside the section; a relocation placed otherwise is left unconverted.
  const uint64_t first = r_type == REX_GOTPCRELX ? 3 : 2;
  if (roff < first || roff > p.section->size || p.section->size - roff < 4) return true;
  // A 32-bit PC-relative displacement counts from the end of the instruction: anything else is not a plain load.
  if (r->r_addend != -4) return true;

  const bool pic = elf_output_is_pic(info);
  const bool relocx = r_type == GOTPCRELX || r_type == REX_GOTPCRELX;
  // --no-relax: conversions that may overflow are not made.
  const bool no_overflow = info->disable_target_specific_optimizations > 1;
  const uint64_t symbol_index = p.table->reloc_symbol_index(r->r_info);
  uint8_t opcode = contents[roff - 2];
  // mov has always been converted; the other instructions only with the relaxable types.
  if (opcode != 0x8b && !relocx) return true;
  bool to_pc32 = opcode == 0xff || !relocx || no_overflow || pic;
  bool abs_symbol = false, local_ref = true;
  uint64_t abs_value = 0;
  kov_section* target_section = nullptr;
  bool convert_now = false;

  if (h == nullptr) {
    const elf_symbol_record* sym = elf_cached_reloc_symbol(&p.table->elf.local_symbol_cache, input, symbol_index);
    if (sym == nullptr || sym->st_shndx == elf::SHN_UNDEF) return true;
    if (sym->st_shndx == elf::SHN_ABS) {
      target_section = &kov_absolute_section;
      abs_symbol = true;
      abs_value = sym->st_value;
    } else if (sym->st_shndx == elf::SHN_COMMON) {
      target_section = &kov_common_section;
    } else if (sym->st_shndx == SHN_X86_64_LCOMMON) {
      target_section = &elf_x86_64_large_common_section;
    } else {
      target_section = elf_section_for_index(input, sym->st_shndx);
      if (target_section == nullptr) return true;
    }
  } else {
    elf_x86_link_entry* eh = elf_x86_entry(h);
    abs_symbol = elf_x86_is_absolute_entry(h);
    abs_value = elf_entry_is_defined(h) ? h->base.u.defined.value : 0;
    local_ref = elf_x86_symbol_refs_local(info, h);
    const kov_link_symbol_state state = h->base.state;
    if ((relocx || opcode == 0x8b) && state == LINK_SYM_UNDEFINED_WEAK && !eh->linker_defined && local_ref) {
      // An undefined weak symbol that resolves to 0: a branch could overflow, a load takes the immediate form (which
      // needs the REX byte of the relaxable types), and a PC-relative 0 is unknown in position-independent output.
      if (opcode == 0xff) {
        if (no_overflow) return true;
      } else if (relocx) {
        to_pc32 = false;
      }
      if (to_pc32 && pic) return true;
      convert_now = true;
    } else if (h->section_bound_symbol || eh->linker_defined ||
               ((h->defined_by_object || elf_entry_is_defined(h)) && h != p.table->elf.dynamic_symbol && local_ref)) {
      // The loader may use the link-time address of _DYNAMIC: loads of it stay. Symbols the linker or a script
      // defines have no section yet.
      const bool script_assigned =
          h->defined_by_object && (state == LINK_SYM_NEW || state == LINK_SYM_UNDEFINED ||
                                   (elf_entry_is_defined(h) && kov_is_undefined_section(h->base.u.defined.section)));
      if (h->section_bound_symbol || eh->linker_defined || script_assigned) {
        if (no_overflow) return true;
        convert_now = true;
      } else {
        target_section = h->base.u.defined.section;
      }
    } else {
      return true;
    }
  }
  if (!convert_now) {
    // Large sections lie beyond the reach of 32-bit displacements.
    if (target_section != nullptr && target_section->format_data != nullptr &&
        (elf_section_data(target_section)->header.sh_flags & SHF_X86_64_LARGE) != 0)
      return true;
    if (no_overflow) return true;
  }

  const elf_x86_link_options& o = elf_x86_options(p.table);
  if (opcode == 0xff) {
    uint8_t modrm = contents[roff - 1];
    uint8_t nop;
    uint64_t nop_offset;
    if (modrm == 0x25) {
      // jmp *foo@GOTPCREL(%rip) becomes jmp foo; nop.
      modrm = 0xe9;
      nop = 0x90;
      nop_offset = r->r_offset + 3;
      std::memmove(contents + r->r_offset - 1, contents + r->r_offset, 4);
      r->r_offset -= 1;
    } else {
      modrm = 0xe8;
      // The TLS get-address call keeps the address-size prefix its TLS transitions expect.
      if (h != nullptr && elf_x86_entry(h)->is_tls_get_addr_symbol) {
        nop = 0x67;
        nop_offset = r->r_offset - 2;
      } else {
        nop = o.call_nop_byte;
        if (o.call_nop_after) {
          nop_offset = r->r_offset + 3;
          std::memmove(contents + r->r_offset - 1, contents + r->r_offset, 4);
          r->r_offset -= 1;
        } else {
          nop_offset = r->r_offset - 2;
        }
      }
    }
    contents[nop_offset] = nop;
    contents[r->r_offset - 1] = modrm;
    r_type = PC32;
  } else {
    const uint8_t rex = r_type == REX_GOTPCRELX ? contents[roff - 3] : 0;
    unsigned rex_mask = REX_R;
    uint8_t modrm = contents[roff - 1];
    if (opcode == 0x8b) {
      // An absolute symbol that stays local has no PC-relative address: it becomes an immediate.
      if (abs_symbol && local_ref && relocx) to_pc32 = false;
      if (to_pc32) {
        opcode = 0x8d;
        r_type = PC32;
      } else {
        opcode = 0xc7;
        modrm = static_cast<uint8_t>(0xc0 | (modrm & 0x38) >> 3);
        if ((rex & REX_W) != 0 && is64(info->output_file)) {
          r_type = R32S;
        } else {
          // Without REX.W the immediate is zero-extended: R_X86_64_32, and W cleared.
          r_type = R32;
          rex_mask |= REX_W;
        }
      }
    } else {
      if (to_pc32) return true;
      if (opcode == 0x85) {
        modrm = static_cast<uint8_t>(0xc0 | (modrm & 0x38) >> 3);
        opcode = 0xf7;
      } else {
        modrm = static_cast<uint8_t>(0xc0 | (modrm & 0x38) >> 3 | (opcode & 0x3c));
        opcode = 0x81;
      }
      // A 32-bit operand zero-extends; only REX.W sign-extends the immediate.
      r_type = (rex & REX_W) != 0 ? R32S : R32;
    }
    if (r_type == R32 || r_type == R32S) {
      if (abs_value != 0) {
        if (r_type == R32S ? abs_value + 0x80000000 > 0xffffffff : abs_value > 0xffffffff) return true;
      }
      contents[roff - 1] = modrm;
      if (rex != 0) contents[roff - 3] = static_cast<uint8_t>((rex & ~rex_mask) | (rex & REX_R) >> 2);
      r->r_addend = 0;
    }
    contents[roff - 2] = opcode;
  }
  *type = r_type;
  r->r_info = p.table->make_reloc_info(symbol_index, r_type | CONVERTED);
  *converted = true;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// TLS transitions

bool has_bytes(const uint8_t* at, const char* bytes, size_t n) { return std::memcmp(at, bytes, n) == 0; }

// The large-model call: movabs $__tls_get_addr@pltoff, %rax; add %rbx or %r15, %rax; call *%rax.
bool is_large_model_call(const uint8_t* call) {
  return has_bytes(call, "\x48\xb8", 2) && call[11] == 0x01 && call[13] == 0xff && call[14] == 0xd0 &&
         ((call[10] == 0x48 && call[12] == 0xd8) || (call[10] == 0x4c && call[12] == 0xf8));
}

bool check_tls_transition(kov_file* input, kov_link_info* info, kov_section* section, const uint8_t* contents,
                          const elf_section_header* symtab, elf_link_entry** entries, uint32_t r_type,
                          const elf_reloc_record* rel, const elf_reloc_record* end) {
  elf_x86_link_table* table = elf_x86_table_of(info, ELF_LAYOUT_X86_64);
  const uint64_t offset = rel->r_offset, size = section->size;
  const bool lp64 = is64(input);
  switch (r_type) {
    case TLSGD:
    case TLSLD: {
      if (rel + 1 >= end || table == nullptr) return false;
      bool large = false, indirect = false;
      if (r_type == TLSGD) {
        // data16 leaq foo@tlsgd(%rip), %rdi (x32 without the data16), then data16 data16 rex64 call, or data16 rex64
        // call through the GOT, or the address-size call it converts to.
        static constexpr char leaq[] = {0x66, 0x48, static_cast<char>(0x8d), 0x3d};
        if (offset > size || size - offset < 12) return false;
        const uint8_t* call = contents + offset + 4;
        if (call[0] != 0x66 || !((call[1] == 0x48 && call[2] == 0xff && call[3] == 0x15) ||
                                 (call[1] == 0x48 && call[2] == 0x67 && call[3] == 0xe8) ||
                                 (call[1] == 0x66 && call[2] == 0x48 && call[3] == 0xe8))) {
          if (!lp64 || size - offset < 19 || offset < 3 || !has_bytes(contents + offset - 3, leaq + 1, 3) ||
              !is_large_model_call(call))
            return false;
          large = true;
        } else if (lp64) {
          if (offset < 4 || !has_bytes(contents + offset - 4, leaq, 4)) return false;
        } else {
          if (offset < 3 || !has_bytes(contents + offset - 3, leaq + 1, 3)) return false;
        }
        indirect = call[2] == 0xff;
      } else {
        // leaq foo@tlsld(%rip), %rdi, then a direct call, one through the GOT, or the address-size call.
        if (offset < 3 || offset > size || size - offset < 9) return false;
        if (!has_bytes(contents + offset - 3, "\x48\x8d\x3d", 3)) return false;
        const uint8_t* call = contents + offset + 4;
        if (!(call[0] == 0xe8 || (call[0] == 0xff && call[1] == 0x15) || (call[0] == 0x67 && call[1] == 0xe8))) {
          if (!lp64 || size - offset < 19 || !is_large_model_call(call)) return false;
          large = true;
        }
        indirect = call[0] == 0xff;
      }
      // The following relocation is the call's, against the TLS get-address function.
      const uint64_t index = table->reloc_symbol_index(rel[1].r_info);
      const uint64_t count = symtab->sh_entsize != 0 ? symtab->sh_size / symtab->sh_entsize : 0;
      if (index < symtab->sh_info || index >= count || entries == nullptr) return false;
      elf_link_entry* h = entries[index - symtab->sh_info];
      if (h == nullptr || !elf_x86_entry(h)->is_tls_get_addr_symbol) return false;
      const uint32_t next = static_cast<uint32_t>(elf_reloc_type_of(input, &rel[1])) & ~CONVERTED;
      if (large) return next == PLTOFF64;
      if (indirect) return next == GOTPCRELX;
      return next == PC32 || next == PLT32;
    }
    case GOTTPOFF: {
      // mov or add foo@gottpoff(%rip), %reg: ELF64 code has a REX prefix, x32 code may have none.
      if (offset >= 3 && offset <= size && size - offset >= 4) {
        const uint8_t rex = contents[offset - 3];
        if (rex != 0x48 && rex != 0x4c && lp64) return false;
      } else {
        if (lp64 || offset < 2 || offset > size || size - offset < 3) return false;
      }
      const uint8_t op = contents[offset - 2];
      if (op != 0x8b && op != 0x03) return false;
      return (contents[offset - 1] & 0xc7) == 0x05;
    }
    case GOTPC32_TLSDESC: {
      // leaq x@tlsdesc(%rip), %reg (x32: rex leal).
      if (offset < 3 || offset > size || size - offset < 4) return false;
      const uint8_t rex = contents[offset - 3] & 0xfb;
      if (rex != 0x48 && (lp64 || rex != 0x40)) return false;
      if (contents[offset - 2] != 0x8d) return false;
      return (contents[offset - 1] & 0xc7) == 0x05;
    }
    case TLSDESC_CALL: {
      // call *x@tlsdesc(%rax) (x32 also with an address-size prefix).
      if (offset > size || size - offset < 2) return false;
      const uint8_t* call = contents + offset;
      unsigned prefix = 0;
      if (!lp64 && call[0] == 0x67) {
        prefix = 1;
        if (size - offset < 3) return false;
      }
      return call[prefix] == 0xff && call[1 + prefix] == 0x10;
    }
    default: kov_internal_abort(SOURCE, __LINE__, "elf_x86_64_check_tls_transition");
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Recording what a relocation needs

// The report of a symbol that relocations reach both as a plain and as a thread-local one.
constexpr const char* TLS_CONFLICT = "%pB: '%s' accessed both as normal and thread local symbol";

bool needs_got_entry(scan_pass& p, elf_link_entry* h, uint64_t index, const elf_symbol_record* local, uint32_t type) {
  unsigned kind = X86_TLS_NORMAL;
  switch (type) {
    case TLSGD: kind = X86_TLS_GD; break;
    case GOTTPOFF: kind = X86_TLS_IE; break;
    case GOTPC32_TLSDESC:
    case TLSDESC_CALL: kind = X86_TLS_GDESC; break;
    default:
      // A GOT entry of an absolute symbol needs no dynamic relocation in position-independent output.
      if (h != nullptr ? elf_x86_is_absolute_entry(h) : local->st_shndx == elf::SHN_ABS) kind = X86_TLS_GOT_ABS;
      break;
  }
  return needs_got_entry_of_kind(p, h, index, local, kind, TLS_CONFLICT);
}

// The dynamic relocation a relocation of a position-dependent kind will need in the output.
bool needs_dynamic_reloc(scan_pass& p, elf_link_entry* h, uint32_t type) {
  kov_link_info* info = p.info;
  const bool pic = elf_output_is_pic(info);
  if (pic) {
    if (!is_pc_relative(type)) return true;
    if (h == nullptr) return false;
    if (elf_output_is_shared(info) && !elf_symbolic_binding_applies(h, info)) return true;
    if (h->base.state == LINK_SYM_DEFINED_WEAK) return true;
    if (h->defined_by_object) return false;
    // A PIE reaches a library's function through its PLT entry when data takes its address.
    const bool pie_plt_function = info->output_kind == KOV_LINK_OUTPUT_PIE && h->plt > 0 &&
                                  (p.section->flags & KOV_SEC_CODE) == 0 && h->type == elf::STT_FUNC &&
                                  h->defined_by_shared;
    return !pie_plt_function;
  }
  if (h == nullptr) return false;
  if (h->base.state == LINK_SYM_DEFINED_WEAK || !h->defined_by_object) return true;
  return h->type == elf::STT_ZUL_IFUNC && type == p.table->pointer_reloc_type && (p.section->flags & KOV_SEC_CODE) == 0;
}

// Pointer and PC-relative data references: pointer equality, copy-relocation hints and PLT entries.
void note_pointer_reference(scan_pass& p, elf_link_entry* h, uint32_t type) {
  if (h == nullptr) return;
  kov_section* s = p.section;
  elf_x86_link_entry* eh = elf_x86_entry(h);
  if ((s->flags & KOV_SEC_CODE) != 0) eh->undefweak_zero_state |= 2;
  if (!elf_output_is_executable(p.info) && h->type != elf::STT_ZUL_IFUNC) return;
  bool function_pointer = false;
  if (type == PC32) {
    // ".long foo - ." may serve as a pointer: a function of a library needs its PLT entry then.
    if ((s->flags & KOV_SEC_CODE) == 0) {
      h->pointer_equality = 1;
      if (p.info->output_kind == KOV_LINK_OUTPUT_PIE && h->type == elf::STT_FUNC && !h->defined_by_object &&
          h->defined_by_shared) {
        h->needs_plt_entry = 1;
        h->plt = 1;
      }
    }
  } else if (type != PC32_BND && type != PC64) {
    h->pointer_equality = 1;
    // The loader resolves R_X86_64_64 in both data models, R_X86_64_32 and 32S only in x32.
    if ((s->flags & KOV_SEC_READONLY) == 0 &&
        (type == R64 || (!is64(p.input) && (type == R32 || type == R32S))))
      function_pointer = true;
  }
  if (!function_pointer) {
    // Whether a copy relocation is needed is known only once sections have their output: the settling decides.
    h->non_got_reference = 1;
    if (!h->defined_by_object || (s->flags & (KOV_SEC_CODE | KOV_SEC_READONLY)) != 0) h->plt = 1;
  }
}

bool is_x32_refused(uint32_t type) {
  switch (type) {
    case DTPOFF64:
    case TPOFF64:
    case PC64:
    case GOTOFF64:
    case GOT64:
    case GOTPCREL64:
    case GOTPC64:
    case GOTPLT64:
    case PLTOFF64: return true;
    default: return false;
  }
}

// One relocation of the section; false after a reported error.
bool scan_one(scan_pass& p, elf_reloc_record* r, const elf_reloc_record* end, bool* converted) {
  kov_file* input = p.input;
  kov_link_info* info = p.info;
  elf_x86_link_table* table = p.table;
  const uint64_t index = table->reloc_symbol_index(r->r_info);
  uint32_t type = type_of(input, *r);
  if (type == NONE) return true;
  elf_link_entry* h;
  const elf_symbol_record* local;
  const symbol_lookup found = find_symbol(p, r, index, &h, &local);
  if (found != symbol_lookup::found) return found == symbol_lookup::none;
  if (!is64(input) && is_x32_refused(type)) {
    kov_report_error("%pB: relocation %s against symbol `%s' isn't supported in x32 mode", input,
                     howto_name(input, type), symbol_name(input, h, local));
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  elf_x86_link_entry* eh = h != nullptr ? elf_x86_entry(h) : nullptr;
  if (h != nullptr) h->referenced_by_object = 1;

  bool converted_reloc = false;
  if ((type == GOTPCREL || type == GOTPCRELX || type == REX_GOTPCRELX) &&
      (h == nullptr || h->type != elf::STT_ZUL_IFUNC)) {
    if (!convert_load(p, r, h, &type, &converted_reloc)) return false;
    if (converted_reloc) *converted = true;
  }
  bool no_dynreloc = false;
  if (!_kov_elf_x86_valid_reloc_p(p.section, info, table, r, h, local, p.symtab, &no_dynreloc)) return false;
  if (!elf_x86_64_choose_tls_transition(info, input, p.section, p.contents, p.symtab, p.entries, &type,
                                        X86_TLS_UNKNOWN, r, end, h, index, false))
    return false;
  if (h != nullptr && h == table->elf.got_symbol) table->got_referenced = 1;

  bool size_reloc = false;
  switch (type) {
    case TLSLD:
      table->tls_ld_got = 1;
      if (eh != nullptr) eh->undefweak_zero_state &= 2;
      return true;
    case TPOFF32:
      if (!elf_output_is_executable(info) && is64(input))
        return elf_x86_64_report_needs_pic(info, input, p.section, h, p.symtab, local, howto_of(input, type));
      if (eh != nullptr) eh->undefweak_zero_state &= 2;
      return true;
    case GOTTPOFF:
      if (!elf_output_is_executable(info)) info->flags |= elf::DF_STATIC_TLS;
      [[fallthrough]];
    case GOT32:
    case GOTPCREL:
    case GOTPCRELX:
    case REX_GOTPCRELX:
    case TLSGD:
    case GOT64:
    case GOTPCREL64:
    case GOTPLT64:
    case GOTPC32_TLSDESC:
    case TLSDESC_CALL:
      if (!needs_got_entry(p, h, index, local, type)) return false;
      [[fallthrough]];
    case GOTOFF64:
    case GOTPC32:
    case GOTPC64:
      if (eh != nullptr) eh->undefweak_zero_state &= 2;
      return true;
    case PLT32:
    case PLT32_BND:
      // A local function is called directly.
      if (h == nullptr) return true;
      eh->undefweak_zero_state &= 2;
      h->needs_plt_entry = 1;
      h->plt = 1;
      return true;
    case PLTOFF64:
      // The "address" of a function relative to the GOT: a global one needs its PLT entry.
      if (h != nullptr) {
        h->needs_plt_entry = 1;
        h->plt = 1;
        eh->undefweak_zero_state &= 2;
      }
      return true;
    case SIZE32:
    case SIZE64: size_reloc = true; break;
    case R32:
      if (!is64(input)) {
        note_pointer_reference(p, h, type);
        break;
      }
      [[fallthrough]];
    case R8:
    case R16:
    case R32S:
      // Fields that a run-time relocation could overflow: position-independent output cannot use them, nor can a
      // writable reference from an executable to a symbol only a library defines.
      if (!elf_x86_options(table).skip_overflow_check && !converted_reloc &&
          (elf_output_is_pic(info) || (elf_output_is_executable(info) && h != nullptr && !h->defined_by_object &&
                                       h->defined_by_shared && (p.section->flags & KOV_SEC_READONLY) == 0)))
        return elf_x86_64_report_needs_pic(info, input, p.section, h, p.symtab, local, howto_of(input, type));
      note_pointer_reference(p, h, type);
      break;
    case PC8:
    case PC16:
    case PC32:
    case PC32_BND:
    case PC64:
    case R64: note_pointer_reference(p, h, type); break;
    case VTINHERIT: return elf_gc_note_vtinherit(input, p.section, h, r->r_offset);
    case VTENTRY: return elf_gc_note_vtentry(input, p.section, h, static_cast<uint64_t>(r->r_addend));
    default: return true;
  }
  if (no_dynreloc || !needs_dynamic_reloc(p, h, type)) return true;
  return count_dynamic_reloc(p, h, index, is_pc_relative(type) || size_reloc, {is64(input) ? 3u : 2u, true});
}

}  // namespace

bool elf_x86_64_choose_tls_transition(kov_link_info* info, kov_file* input, kov_section* section,
                                      const uint8_t* contents, const elf_section_header* symtab,
                                      elf_link_entry** entries, uint32_t* type, unsigned tls_kind,
                                      const elf_reloc_record* reloc, const elf_reloc_record* end,
                                      elf_link_entry* h, uint64_t symbol_index, bool from_relocate) {
  const uint32_t from = *type;
  uint32_t to = from;
  bool check = true;
  // Functions have no thread-local storage to reach.
  if (h != nullptr && (h->type == elf::STT_FUNC || h->type == elf::STT_ZUL_IFUNC)) return true;
  switch (from) {
    case TLSGD:
    case GOTPC32_TLSDESC:
    case TLSDESC_CALL:
    case GOTTPOFF:
      if (elf_output_is_executable(info)) to = h == nullptr ? TPOFF32 : GOTTPOFF;
      if (from_relocate) {
        // Relocation knows more: a global symbol that stays in the executable, and the kind the sizing settled.
        uint32_t now = to;
        if (elf_output_is_executable(info) && h != nullptr && h->dynamic_index == -1 && x86_tls_is_ie(tls_kind))
          now = TPOFF32;
        if ((to == TLSGD || to == GOTPC32_TLSDESC || to == TLSDESC_CALL) && tls_kind == X86_TLS_IE) now = GOTTPOFF;
        // The scan checked the first transition; only the new one is checked now.
        check = now != to && from == to;
        to = now;
      }
      break;
    case TLSLD:
      if (elf_output_is_executable(info)) to = TPOFF32;
      break;
    default: return true;
  }
  if (from == to) return true;
  if (check && !check_tls_transition(input, info, section, contents, symtab, entries, from, reloc, end)) {
    const char* name = "*unknown*";
    if (h != nullptr) {
      name = elf_entry_name(h);
    } else if (elf_x86_link_table* t = elf_x86_table_of(info, ELF_LAYOUT_X86_64); t != nullptr) {
      const elf_symbol_record* sym = elf_cached_reloc_symbol(&t->elf.local_symbol_cache, input, symbol_index);
      const char* n = sym != nullptr ? elf_symbol_name_of(input, symtab, sym, nullptr) : nullptr;
      if (n != nullptr) name = n;
    }
    kov_report_error("%pB: TLS transition from %s to %s against `%s' at %#llx in section `%pA' failed", input,
                     howto_name(input, from), howto_name(input, to), name,
                     static_cast<unsigned long long>(reloc->r_offset), section);
    kov_set_error(KOV_ERR_BAD_VALUE);
    return false;
  }
  *type = to;
  return true;
}

bool elf_x86_64_report_needs_pic(kov_link_info* info, kov_file* input, kov_section* section, elf_link_entry* h,
                                 const elf_section_header* symtab, const elf_symbol_record* local,
                                 const kov_howto* howto) {
  const char* visibility = "";
  const char* undefined = "";
  const char* advice = "";
  bool default_advice = true;
  const char* name;
  if (h != nullptr) {
    name = elf_entry_name(h);
    switch (elf_entry_visibility(h)) {
      case elf::STV_HIDDEN: visibility = "hidden symbol "; break;
      case elf::STV_INTERNAL: visibility = "internal symbol "; break;
      case elf::STV_PROTECTED: visibility = "protected symbol "; break;
      default:
        visibility = elf_x86_entry(h)->protected_definition ? "protected symbol " : "symbol ";
        default_advice = false;
        break;
    }
    const bool defined_here = h->defined_by_object || h->base.linker_defined || h->base.script_defined ||
                              elf_entry_is_common_definition(h);
    if (!defined_here && !h->defined_by_shared) undefined = "undefined ";
  } else {
    name = local != nullptr ? elf_symbol_name_of(input, symtab, local, nullptr) : "";
    if (name == nullptr) name = "";
    default_advice = false;
  }
  const char* object;
  if (elf_output_is_shared(info)) {
    object = "a shared object";
    if (!default_advice) advice = "; recompile with -fPIC";
  } else {
    object = info->output_kind == KOV_LINK_OUTPUT_PIE ? "a PIE object" : "a PDE object";
    if (!default_advice) advice = "; recompile with -fPIE";
  }
  kov_report_error("%pB: relocation %s against %s%s`%s' can not be used when making %s%s", input,
                   howto != nullptr ? howto->name : "(unknown)", undefined, visibility, name, object, advice);
  kov_set_error(KOV_ERR_BAD_VALUE);
  elf_x86_mark_check_failed(section);
  return false;
}

bool elf_x86_64_scan_input_relocs(kov_file* input, kov_link_info* info, kov_section* section,
                                  const elf_reloc_record* relocs) {
  return scan_section(input, info, section, relocs, ELF_LAYOUT_X86_64, SOURCE, scan_one);
}
