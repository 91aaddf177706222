// The x86-64 PLT forms with their unwind information, the filling of each dynamic symbol's PLT, GOT and dynamic
// relocations, the finishing of the PLT header and the TLS-descriptor entry, the classes of dynamic relocations,
// and the "@plt" synthetic symbols of a linked file.
#include "kov/elfxx-x86-finish.h"


#include <cstdlib>
#include <cstring>

namespace {

using namespace x86_64_reloc;
using namespace elf_x86_finish;

constexpr const char* SOURCE = "elf64-x86-64";
constexpr uint64_t GOT_ENTRY_SIZE = 8;

// ---------------------------------------------------------------------------------------------------------------
// PLT templates

// pushq GOT+8(%rip); jmpq *GOT+16(%rip), and its BND form (bnd jmpq).
constexpr uint8_t lazy_header[16] = {0xff, 0x35, 8, 0, 0, 0, 0xff, 0x25, 16, 0, 0, 0, 0x0f, 0x1f, 0x40, 0x00};
constexpr uint8_t lazy_bnd_header[16] = {0xff, 0x35, 8, 0, 0, 0, 0xf2, 0xff, 0x25, 16, 0, 0, 0, 0x0f, 0x1f, 0x00};
// jmpq *slot(%rip); pushq index; jmpq header.
constexpr uint8_t lazy_entry[16] = {0xff, 0x25, 0, 0, 0, 0, 0x68, 0, 0, 0, 0, 0xe9, 0, 0, 0, 0};
// With a second PLT the lazy entry only pushes its index and jumps to the header.
constexpr uint8_t lazy_bnd_entry[16] = {0x68, 0, 0, 0, 0, 0xf2, 0xe9, 0, 0, 0, 0, 0x0f, 0x1f, 0x44, 0, 0};
constexpr uint8_t lazy_ibt_entry[16] = {0xf3, 0x0f, 0x1e, 0xfa, 0x68, 0, 0, 0, 0, 0xf2, 0xe9, 0, 0, 0, 0, 0x90};
constexpr uint8_t lazy_x32_ibt_entry[16] = {0xf3, 0x0f, 0x1e, 0xfa, 0x68, 0, 0, 0, 0, 0xe9, 0, 0, 0, 0, 0x66, 0x90};
// The lazy resolver of TLS descriptors: endbr64; pushq GOT+8(%rip); jmpq *the descriptor GOT word(%rip).
constexpr uint8_t tlsdesc_entry[16] = {0xf3, 0x0f, 0x1e, 0xfa, 0xff, 0x35, 8, 0, 0, 0, 0xff, 0x25, 16, 0, 0, 0};

constexpr uint8_t eager_entry[8] = {0xff, 0x25, 0, 0, 0, 0, 0x66, 0x90};
constexpr uint8_t eager_bnd_entry[8] = {0xf2, 0xff, 0x25, 0, 0, 0, 0, 0x90};
constexpr uint8_t eager_ibt_entry[16] = {0xf3, 0x0f, 0x1e, 0xfa, 0xf2, 0xff, 0x25, 0, 0, 0, 0, 0x0f, 0x1f, 0x44, 0, 0};
constexpr uint8_t eager_x32_ibt_entry[16] = {0xf3, 0x0f, 0x1e, 0xfa, 0xff, 0x25, 0, 0, 0, 0, 0x66, 0x0f, 0x1f, 0x44, 0, 0};

// The unwind information of a PLT: a CIE (zR, data alignment -8, return address r16, CFA rsp+8) and an FDE whose
// PC begin (at 32) and range (at 36) the link fills. In the lazy form the CFA grows by the pushes of the entry and
// the header; the expression gives rsp+8+8 once the entry has pushed its index, which happens at the entry offset
// the DW_OP_lit of each form names.
#define X86_64_PLT_CIE 0x14, 0, 0, 0, 0, 0, 0, 0, 1, 'z', 'R', 0, 1, 0x78, 16, 1, 0x1b, 0x0c, 7, 8, 0x90, 1, 0, 0
#define X86_64_LAZY_FDE(lit)                                                                                         \
  0x24, 0, 0, 0, 0x1c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0e, 16, 0x46, 0x0e, 24, 0x4a, 0x0f, 11, 0x77, 8, 0x80, \
      0, 0x3f, 0x1a, lit, 0x2a, 0x33, 0x24, 0x22, 0, 0, 0, 0
constexpr uint8_t lazy_unwind[64] = {X86_64_PLT_CIE, X86_64_LAZY_FDE(0x3b)};
constexpr uint8_t lazy_bnd_unwind[64] = {X86_64_PLT_CIE, X86_64_LAZY_FDE(0x35)};
constexpr uint8_t lazy_ibt_unwind[64] = {X86_64_PLT_CIE, X86_64_LAZY_FDE(0x3a)};
constexpr uint8_t lazy_x32_ibt_unwind[64] = {X86_64_PLT_CIE, X86_64_LAZY_FDE(0x39)};
constexpr uint8_t eager_unwind[48] = {X86_64_PLT_CIE, 0x14, 0, 0, 0, 0x1c, 0, 0, 0};
#undef X86_64_LAZY_FDE
#undef X86_64_PLT_CIE

constexpr elf_x86_lazy_plt_desc lazy_desc(const uint8_t* header, unsigned slot2_pos, const uint8_t* entry,
                                          unsigned got_pos, unsigned index_pos, unsigned back_pos, unsigned insn_len,
                                          unsigned back_end, unsigned resume, const uint8_t* unwind) {
  return elf_x86_lazy_plt_desc{header,   16,        entry,    16,       tlsdesc_entry, 16,     6,    12, 10, 16,
                               2,        slot2_pos, slot2_pos + 4, got_pos, index_pos, back_pos, insn_len, back_end, resume,
                               header,   entry,     unwind,   64};
}

constexpr elf_x86_eager_plt_desc eager_desc(const uint8_t* entry, unsigned size, unsigned got_pos, unsigned insn_len) {
  return elf_x86_eager_plt_desc{entry, entry, size, got_pos, insn_len, eager_unwind, 48};
}

// ---------------------------------------------------------------------------------------------------------------
// Finishing one symbol

elf_x86_link_table* table_of(kov_link_info* info) { return elf_x86_table_of(info, ELF_LAYOUT_X86_64); }

uint64_t address(const kov_section* s) { return elf_x86_output_address(s); }

// An inconsistency between the sizing and the finishing: reported, and the link fails.
bool inconsistent(int line) {
  kov_assertion_failed(SOURCE, line);
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

void fatal(kov_link_info* info, const char* format, kov_file* output, const char* name) {
  if (info->callbacks->report_message != nullptr) info->callbacks->report_message(format, output, name);
  kov_set_error(KOV_ERR_BAD_VALUE);
}

bool append_rela(kov_file* output, elf_x86_link_table* t, kov_section* s, uint64_t offset, uint64_t symbol,
                 uint32_t type, uint64_t addend) {
  if (s == nullptr) return inconsistent(__LINE__);
  elf_reloc_record r{offset, t->make_reloc_info(symbol, type), static_cast<int64_t>(addend)};
  return elf_store_next_rela(output, s, &r);
}

void report_relative(kov_link_info* info, elf_x86_link_table* t, kov_section* s, elf_link_entry* h, const char* name,
                     uint64_t offset, uint32_t type, uint64_t addend) {
  if (!elf_x86_options(t).report_relative) return;
  elf_reloc_record r{offset, t->make_reloc_info(0, type), static_cast<int64_t>(addend)};
  elf_x86_report_dynamic_reloc(info, s, h, nullptr, name, &r);
}

// The lazy PLT entry (or the ".iplt" entry of a static executable), its GOT slot and its PLT relocation.
bool finish_plt_entry(kov_file* output, kov_link_info* info, elf_x86_link_table* t, elf_link_entry* h,
                      bool local_undefweak) {
  plt_entry_place place;
  if (!place_plt_entry(info, t, h, local_undefweak, &place)) return inconsistent(__LINE__);
  const auto [plt, gotplt, relplt, plt_offset, got_offset, jump, jump_offset] = place;
  const elf_x86_plt_in_use& use = t->plt_in_use;
  const uint64_t slot = address(gotplt) + got_offset;
  const uint64_t displacement = slot - (address(jump) + jump_offset + use.got_insn_len);
  if (displacement + 0x80000000 > 0xffffffff) {
    fatal(info, "%F%pB: PC-relative offset overflow in PLT entry for `%s'\n", output, elf_entry_name(h));
    return false;
  }
  output->target->store_data_32(displacement, jump->contents + jump_offset + use.got_pos);
  // A weak reference resolved to 0 keeps a zero slot and no PLT relocation.
  if (local_undefweak) return true;
  if (!fits(gotplt, got_offset, GOT_ENTRY_SIZE)) return inconsistent(__LINE__);
  if (use.has_header)
    output->target->store_data_64(address(plt) + plt_offset + t->lazy_plt->entry_resume_pos,
                                  gotplt->contents + got_offset);
  elf_reloc_record r{slot, 0, 0};
  uint64_t index;
  if (plt_slot_is_irelative(info, h)) {
    // An indirect function defined here is resolved by the loader calling it; those relocations come last.
    note_local_ifunc(info, h);
    r.r_info = t->make_reloc_info(0, IRELATIVE);
    r.r_addend = static_cast<int64_t>(defined_address(h));
    report_relative(info, t, relplt, h, "R_X86_64_IRELATIVE", r.r_offset, IRELATIVE, defined_address(h));
    index = t->next_irelative_index--;
  } else {
    r.r_info = t->make_reloc_info(static_cast<uint64_t>(h->dynamic_index), JUMP_SLOT);
    index = t->next_jump_slot_index++;
  }
  if (plt == t->elf.plt_section && use.has_header) {
    const uint64_t back_end = plt_offset + t->lazy_plt->entry_back_jump_end;
    if (back_end > 0x80000000) {
      fatal(info, "%F%pB: branch displacement overflow in PLT entry for `%s'\n", output, elf_entry_name(h));
      return false;
    }
    output->target->store_data_32(index, plt->contents + plt_offset + t->lazy_plt->entry_index_pos);
    output->target->store_data_32(-back_end, plt->contents + plt_offset + t->lazy_plt->entry_back_jump_pos);
  }
  const uint64_t rela_size = elf_size(output)->rela_size;
  if (!fits(relplt, index * rela_size, rela_size)) return inconsistent(__LINE__);
  elf_size(output)->encode_rela(output, &r, relplt->contents + index * rela_size);
  return true;
}

// The ".plt.got" entry of a function called through its GOT entry.
bool finish_plt_got_entry(kov_file* output, kov_link_info* info, elf_x86_link_table* t, elf_link_entry* h) {
  kov_section* plt = t->got_plt_section;
  kov_section* got = t->elf.got_section;
  const uint64_t plt_offset = static_cast<uint64_t>(elf_x86_entry(h)->got_plt_entry);
  if (h->got == -1 || (h->type == elf::STT_ZUL_IFUNC && h->defined_by_object) || plt == nullptr || got == nullptr ||
      t->eager_plt == nullptr || !fits(plt, plt_offset, t->eager_plt->entry_size))
    return inconsistent(__LINE__);
  std::memcpy(plt->contents + plt_offset, t->eager_plt->entry_template, t->eager_plt->entry_size);
  const auto displacement = static_cast<int64_t>(address(got) + static_cast<uint64_t>(h->got) -
                                                 (address(plt) + plt_offset + t->eager_plt->entry_got_insn_len));
  const bool got_after_plt = got->output_section->vma > plt->output_section->vma;
  if ((got_after_plt && (displacement < 0 || displacement > INT32_MAX)) ||
      (!got_after_plt && (displacement > 0 || displacement < INT32_MIN))) {
    fatal(info, "%F%pB: PC-relative offset overflow in GOT PLT entry for `%s'\n", output, elf_entry_name(h));
    return false;
  }
  output->target->store_data_32(static_cast<uint64_t>(displacement),
                                plt->contents + plt_offset + t->eager_plt->entry_got_pos);
  return true;
}

// The GOT entry of a symbol that the relocation of the inputs left to the dynamic linker or to this step.
// *done: nothing more is to be done for the symbol.
bool finish_got_entry(kov_file* output, kov_link_info* info, elf_x86_link_table* t, elf_link_entry* h, bool* done) {
  kov_section* got = t->elf.got_section;
  kov_section* relgot = t->elf.got_reloc_section;
  if (got == nullptr || relgot == nullptr) return inconsistent(__LINE__);
  const uint64_t offset = static_cast<uint64_t>(h->got) & ~uint64_t{1};
  if (!fits(got, offset, GOT_ENTRY_SIZE)) return inconsistent(__LINE__);
  const uint64_t at = address(got) + offset;
  const bool pic = elf_output_is_pic(info);
  auto glob_dat = [&]() {
    output->target->store_data_64(0, got->contents + offset);
    return append_rela(output, t, relgot, at, static_cast<uint64_t>(h->dynamic_index), GLOB_DAT, 0);
  };
  if (h->defined_by_object && h->type == elf::STT_ZUL_IFUNC) {
    if (h->plt == -1) {
      // Referenced without a PLT entry: a static executable keeps the relocation with the other IRELATIVE ones.
      if (t->elf.plt_section == nullptr) relgot = t->elf.ifunc_plt_reloc_section;
      if (elf_x86_symbol_refs_local(info, h)) {
        note_local_ifunc(info, h);
        report_relative(info, t, relgot, h, "R_X86_64_IRELATIVE", at, IRELATIVE, defined_address(h));
        return append_rela(output, t, relgot, at, 0, IRELATIVE, defined_address(h));
      }
      return glob_dat();
    }
    if (pic) return glob_dat();
    // Pointers must compare equal to the PLT entry that stands for the function: the GOT holds its address.
    if (!h->pointer_equality) return inconsistent(__LINE__);
    uint64_t plt_offset;
    kov_section* plt = pointer_plt_entry(t, h, &plt_offset);
    output->target->store_data_64(address(plt) + plt_offset, got->contents + offset);
    *done = true;
    return true;
  }
  if (pic && elf_x86_symbol_refs_local(info, h)) {
    const bool defined_here = h->defined_by_object || h->base.linker_defined || h->base.script_defined ||
                              elf_entry_is_common_definition(h);
    if (!defined_here) return false;
    if ((h->got & 1) == 0) kov_assertion_failed(SOURCE, __LINE__);
    report_relative(info, t, relgot, h, "R_X86_64_RELATIVE", at, RELATIVE, defined_address(h));
    return append_rela(output, t, relgot, at, 0, RELATIVE, defined_address(h));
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
  return append_rela(output, t, s, defined_address(h), static_cast<uint64_t>(h->dynamic_index), COPY, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Synthetic symbols

bool is_plt_reloc_type(uint32_t type) { return type == GLOB_DAT || type == JUMP_SLOT || type == IRELATIVE; }

// The RIP-relative target of an entry's GOT jump.
uint64_t plt_got_address(const elf_x86_plt_scan& plt, uint64_t offset, uint64_t, int32_t disp) {
  return plt.section->vma + offset + static_cast<uint64_t>(static_cast<int64_t>(disp)) + plt.got_insn_len;
}

}  // namespace

const elf_x86_lazy_plt_desc elf_x86_64_lazy_plt =
    lazy_desc(lazy_header, 8, lazy_entry, 2, 7, 12, 6, 16, 6, lazy_unwind);
const elf_x86_lazy_plt_desc elf_x86_64_lazy_bnd_plt =
    lazy_desc(lazy_bnd_header, 9, lazy_bnd_entry, 3, 1, 7, 7, 11, 0, lazy_bnd_unwind);
const elf_x86_lazy_plt_desc elf_x86_64_lazy_ibt_plt =
    lazy_desc(lazy_bnd_header, 9, lazy_ibt_entry, 7, 5, 11, 11, 15, 0, lazy_ibt_unwind);
const elf_x86_lazy_plt_desc elf_x32_lazy_ibt_plt =
    lazy_desc(lazy_header, 8, lazy_x32_ibt_entry, 6, 5, 10, 10, 14, 0, lazy_x32_ibt_unwind);
const elf_x86_eager_plt_desc elf_x86_64_eager_plt = eager_desc(eager_entry, 8, 2, 6);
const elf_x86_eager_plt_desc elf_x86_64_eager_bnd_plt = eager_desc(eager_bnd_entry, 8, 3, 7);
const elf_x86_eager_plt_desc elf_x86_64_eager_ibt_plt = eager_desc(eager_ibt_entry, 16, 7, 11);
const elf_x86_eager_plt_desc elf_x32_eager_ibt_plt = eager_desc(eager_x32_ibt_entry, 16, 6, 10);

bool elf_x86_64_finish_dynamic_symbol(kov_file* output, kov_link_info* info, elf_link_entry* h,
                                      elf_symbol_record* sym) {
  elf_x86_link_table* t = table_of(info);
  if (t == nullptr) return false;
  static constexpr symbol_steps steps{inconsistent, finish_plt_entry, finish_plt_got_entry, finish_got_entry,
                                      finish_copy_reloc};
  return finish_dynamic_symbol(output, info, t, h, sym, steps);
}

bool elf_x86_64_complete_dynamic_sections(kov_file* output, kov_link_info* info) {
  elf_x86_link_table* t = _kov_x86_elf_finish_dynamic_sections(output, info);
  if (t == nullptr) return false;
  if (!t->elf.dynamic_sections_made) return true;
  kov_section* plt = t->elf.plt_section;
  if (plt != nullptr && plt->size > 0) {
    if (plt->output_section == nullptr || kov_is_absolute_section(plt->output_section)) {
      if (info->callbacks->report_message != nullptr)
        info->callbacks->report_message("%F%P: discarded output section: `%pA'\n", plt);
      return false;
    }
    elf_section_data(plt->output_section)->header.sh_entsize = t->plt_in_use.entry_size;
    const uint64_t gotplt = address(t->elf.got_plt_section);
    const elf_x86_lazy_plt_desc* lazy = t->lazy_plt;
    if (t->plt_in_use.has_header && lazy != nullptr && fits(plt, 0, lazy->header_size)) {
      // pushq GOT+8(%rip) and jmpq *GOT+16(%rip).
      std::memcpy(plt->contents, t->plt_in_use.header_template, lazy->header_size);
      output->target->store_data_32(gotplt + 8 - address(plt) - 6, plt->contents + lazy->header_slot1_pos);
      output->target->store_data_32(gotplt + 16 - address(plt) - lazy->header_slot2_end,
                                    plt->contents + lazy->header_slot2_pos);
    }
    const uint64_t desc = t->elf.tlsdesc_plt;
    if (desc != 0 && lazy != nullptr && fits(plt, desc, lazy->tlsdesc_size) &&
        fits(t->elf.got_section, t->elf.tlsdesc_got, GOT_ENTRY_SIZE)) {
      output->target->store_data_64(0, t->elf.got_section->contents + t->elf.tlsdesc_got);
      std::memcpy(plt->contents + desc, lazy->tlsdesc_template, lazy->tlsdesc_size);
      const uint64_t entry = address(plt) + desc;
      output->target->store_data_32(gotplt + 8 - entry - lazy->tlsdesc_slot1_end,
                                    plt->contents + desc + lazy->tlsdesc_slot1_pos);
      output->target->store_data_32(address(t->elf.got_section) + t->elf.tlsdesc_got - entry - lazy->tlsdesc_slot2_end,
                                    plt->contents + desc + lazy->tlsdesc_slot2_pos);
    }
  }
  return finish_pie_undefweak_symbols<elf_x86_64_finish_dynamic_symbol>(info, t);
}

bool elf_x86_64_write_local_ifunc_symbols(kov_file*, kov_link_info* info, elf_final_link_state*, elf_output_symbol_fn) {
  return finish_local_ifunc_symbols<elf_x86_64_finish_dynamic_symbol>(info, ELF_LAYOUT_X86_64);
}

kov_file* elf_x86_64_link_setup_zul_properties(kov_link_info* info) {
  elf_x86_link_table* t = table_of(info);
  if (t == nullptr) kov_internal_abort(SOURCE, __LINE__, "elf_x86_64_link_setup_zul_properties");
  const bool lp64 = elf_size(info->output_file)->elf_class == elf::ELFCLASS64;
  const bool bnd = elf_x86_options(t).bnd_plt;
  elf_x86_plt_choice choice{};
  choice.lazy = bnd ? &elf_x86_64_lazy_bnd_plt : &elf_x86_64_lazy_plt;
  choice.eager = bnd ? &elf_x86_64_eager_bnd_plt : &elf_x86_64_eager_plt;
  choice.lazy_ibt = lp64 ? &elf_x86_64_lazy_ibt_plt : &elf_x32_lazy_ibt_plt;
  choice.eager_ibt = lp64 ? &elf_x86_64_eager_ibt_plt : &elf_x32_eager_ibt_plt;
  // The header is as long as an entry here: nothing pads it.
  choice.plt_header_pad = 0x90;
  choice.make_reloc_info = lp64 ? elf64_x86_make_reloc_info : elf32_x86_make_reloc_info;
  choice.reloc_symbol_index = lp64 ? elf64_x86_reloc_symbol_index : elf32_x86_reloc_symbol_index;
  return _kov_x86_elf_link_setup_zul_properties(info, choice);
}

int elf_x86_64_reloc_type_class(kov_link_info* info, const kov_section*, const elf_reloc_record* r) {
  elf_x86_link_table* t = table_of(info);
  if (t == nullptr) kov_internal_abort(SOURCE, __LINE__, "elf_x86_64_reloc_type_class");
  kov_file* output = info->output_file;
  kov_section* dynsym = t->elf.dynsym_section;
  if (dynsym != nullptr && dynsym->contents != nullptr && t->reloc_symbol_index != nullptr) {
    // Relocations against indirect functions come last: their resolvers may use the others.
    const uint64_t index = t->reloc_symbol_index(r->r_info);
    const elf_size_ops* ops = elf_size(output);
    if (index != 0 && index < dynsym->size / ops->symbol_size) {
      elf_symbol_record sym{};
      if (!ops->decode_symbol(output, dynsym->contents + index * ops->symbol_size, nullptr, &sym))
        kov_internal_abort(SOURCE, __LINE__, "elf_x86_64_reloc_type_class");
      if (elf::st_type(sym.st_info) == elf::STT_ZUL_IFUNC) return 3;
    }
  }
  switch (static_cast<uint32_t>(r->r_info & 0xff)) {
    case IRELATIVE: return 3;
    case RELATIVE:
    case RELATIVE64: return 1;
    case JUMP_SLOT: return 4;
    case COPY: return 2;
    default: return 0;
  }
}

int64_t elf_x86_64_synthetic_symbols(kov_file* file, int64_t, kov_symbol**, int64_t dynamic_count,
                                     kov_symbol** dynamic_symbols, kov_symbol** out) {
  *out = nullptr;
  if ((file->flags & (KOV_FILE_DYNAMIC | KOV_FILE_EXEC_P)) == 0 || dynamic_count <= 0) return 0;
  const int64_t bound = file->target->dynamic_reloc_table_bound(file);
  if (bound <= 0) return -1;
  const bool lp64 = elf_size(file)->elf_class == elf::ELFCLASS64;
  const elf_x86_lazy_plt_desc* lazy = &elf_x86_64_lazy_plt;
  const elf_x86_eager_plt_desc* eager = &elf_x86_64_eager_plt;
  const elf_x86_lazy_plt_desc* lazy_ibt = lp64 ? &elf_x86_64_lazy_ibt_plt : &elf_x32_lazy_ibt_plt;
  const elf_x86_eager_plt_desc* eager_ibt = lp64 ? &elf_x86_64_eager_ibt_plt : &elf_x32_eager_ibt_plt;
  elf_x86_plt_scan plts[] = {{".plt", nullptr, nullptr, X86_PLT_UNKNOWN, 0, 0, 0, 0},
                             {".plt.got", nullptr, nullptr, X86_PLT_EAGER, 0, 0, 0, 0},
                             {".plt.sec", nullptr, nullptr, X86_PLT_SECOND, 0, 0, 0, 0},
                             {".plt.bnd", nullptr, nullptr, X86_PLT_SECOND, 0, 0, 0, 0},
                             {nullptr, nullptr, nullptr, X86_PLT_EAGER, 0, 0, 0, 0}};
  uint64_t count = 0;
  for (elf_x86_plt_scan* scan = plts; scan->name != nullptr; ++scan) {
    kov_section* plt = kov_find_section_by_name(file, scan->name);
    if (!elf_x86_plt_may_hold_entries(plt)) continue;
    uint8_t* contents = nullptr;
    if (!kov_read_whole_section(file, plt, &contents)) break;
    int32_t kind = X86_PLT_UNKNOWN;
    const elf_x86_lazy_plt_desc* lazy_form = lazy;
    if (scan->kind == X86_PLT_UNKNOWN && plt->size >= 2 * uint64_t{lazy->entry_size}) {
      // The lazy header: pushq then jmpq (plain) or bnd jmpq (the BND and IBT forms).
      if (starts_with(contents, lazy->header_template, 2) && starts_with(contents + 6, lazy->header_template + 6, 2)) {
        kind = X86_PLT_LAZY;
      } else if (starts_with(contents, elf_x86_64_lazy_bnd_plt.header_template, 2) &&
                 starts_with(contents + 6, elf_x86_64_lazy_bnd_plt.header_template + 6, 3)) {
        kind = X86_PLT_LAZY_SECOND;
        lazy_form = starts_with(contents + lazy_ibt->entry_size, lazy_ibt->entry_template, lazy_ibt->entry_got_pos)
                        ? lazy_ibt
                        : &elf_x86_64_lazy_bnd_plt;
      }
    }
    if (kind == X86_PLT_UNKNOWN && plt->size >= eager->entry_size &&
        starts_with(contents, eager->entry_template, eager->entry_got_pos))
      kind = X86_PLT_EAGER;
    if (kind == X86_PLT_UNKNOWN) {
      // A second PLT, or a ".plt.got" of its form: the matched form is the eager form from now on.
      if (plt->size >= elf_x86_64_eager_bnd_plt.entry_size &&
          starts_with(contents, elf_x86_64_eager_bnd_plt.entry_template, elf_x86_64_eager_bnd_plt.entry_got_pos)) {
        kind = X86_PLT_SECOND;
        eager = &elf_x86_64_eager_bnd_plt;
      } else if (plt->size >= eager_ibt->entry_size &&
                 starts_with(contents, eager_ibt->entry_template, eager_ibt->entry_got_pos)) {
        kind = X86_PLT_SECOND;
        eager = eager_ibt;
      }
    }
    if (kind == X86_PLT_UNKNOWN) {
      std::free(contents);
      continue;
    }
    scan->section = plt;
    scan->kind = kind;
    const bool lazy_kind = (kind & X86_PLT_LAZY) != 0;
    scan->got_pos = lazy_kind ? lazy_form->entry_got_pos : eager->entry_got_pos;
    scan->got_insn_len = lazy_kind ? lazy_form->entry_got_insn_len : eager->entry_got_insn_len;
    scan->entry_size = lazy_kind ? lazy_form->entry_size : eager->entry_size;
    // A lazy PLT beside a second PLT names its symbols through the second PLT.
    if (kind == X86_PLT_LAZY_SECOND) {
      scan->count = 0;
    } else {
      const uint64_t n = plt->size / scan->entry_size;
      scan->count = static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
      count += n - (lazy_kind ? 1 : 0);
    }
    scan->contents = contents;
  }
  static constexpr elf_x86_synthetic_target target{is_plt_reloc_type, plt_got_address};
  return elf_x86_build_plt_synthetic_symbols(file, count, bound, 0, plts, dynamic_symbols, out, target);
}
