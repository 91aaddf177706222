// Indirect functions at link time: their own PLT, GOT and relocation sections, and the entries one symbol needs;
// and the special function of the virtual-table relocations.
#include "kov/elflink.h"

namespace {

// Reserves the space that STT_ZUL_IFUNC symbols need in a link. elf_make_ifunc_sections creates
// either one relocation section, for position-independent output, or a PLT, its relocation section
// and its GOT. _kov_elf_allocate_ifunc_dyn_relocs then handles one symbol per call: it turns the
// reference counts in the symbol's plt and got fields into section offsets, or -1, and grows the
// sections to match. It writes no contents; the results are section sizes, relocation counts and
// fields of the shared elf_link_table. The last function stands apart and is a relocation handler
// that changes nothing.
bool rela_for_plt(const elf_backend_hooks* bed) {
  return (bed->option_bits & elf_option::RELA_FOR_PLT_AND_COPIES) != 0;
}

// Sizes a relocation section for count more records. reloc_count moves along only when the caller
// asks for it, while the size grows in either case.
void add_records(kov_section* s, uint64_t count, uint64_t record_size, bool count_records) {
  s->size += count * record_size;
  if (count_records) s->reloc_count += static_cast<uint32_t>(count);
}

}  // namespace

bool elf_make_ifunc_sections(kov_file* dynamic_object, kov_link_info* info) {
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr) return false;
  // Either section being present means an earlier call has done the work, so repeated calls keep
  // the first set and succeed.
  if (table->ifunc_reloc_section != nullptr || table->ifunc_plt_section != nullptr) return true;
  const elf_backend_hooks* bed = elf_hooks(dynamic_object);
  const kov_section_flags flags = bed->dynamic_section_flags;
  const uint32_t options = bed->option_bits;
  const kov_section_flags plt_flags = elf_plt_section_flags(bed);
  const uint32_t align = bed->size_ops->log2_file_align;
  const bool rela = rela_for_plt(bed);
  auto make = [&](const char* name, kov_section_flags f, uint32_t power) {
    kov_section* s = kov_add_new_section_flags(dynamic_object, name, f);
    if (s != nullptr) s->alignment_power = power;
    return s;
  };
  if (elf_output_is_pic(info)) {
    // A position-independent output resolves its indirect functions through ordinary dynamic relocations.
    table->ifunc_reloc_section = make(rela ? ".rela.ifunc" : ".rel.ifunc", flags | KOV_SEC_READONLY, align);
    return table->ifunc_reloc_section != nullptr;
  }
  // The PLT's alignment is a power of two packed into four bits of the back end's option word, so
  // it lies between 0 and 15.
  table->ifunc_plt_section = make(".iplt", plt_flags, (options >> elf_option::PLT_ALIGN_SHIFT) & 0xf);
  if (table->ifunc_plt_section == nullptr) return false;
  table->ifunc_plt_reloc_section = make(rela ? ".rela.iplt" : ".rel.iplt", flags | KOV_SEC_READONLY, align);
  if (table->ifunc_plt_reloc_section == nullptr) return false;
  table->ifunc_got_plt_section =
      make((options & elf_option::USES_GOT_PLT) != 0 ? ".igot.plt" : ".igot", flags, align);
  return table->ifunc_got_plt_section != nullptr;
}

// On entry h->plt and h->got hold reference counts; on a successful return they hold offsets into
// their sections, or the table's start values or -1 when no entry is made. A second call for the
// same symbol would therefore read offsets as counts. *dynamic_relocs is cleared when the symbol's
// recorded relocations need no space.
bool _kov_elf_allocate_ifunc_dyn_relocs(kov_link_info* info, elf_link_entry* h,
                                        elf_dynamic_reloc_count** dynamic_relocs, uint64_t plt_entry_size,
                                        uint64_t plt_header_size, uint64_t got_entry_size, bool avoid_plt) {
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr) return false;
  const bool pic = elf_output_is_pic(info);
  // avoid_plt takes effect only for a symbol without counted PLT references; one counted call is
  // enough to keep the PLT entry.
  bool use_plt = !(avoid_plt && h->plt <= 0);
  bool need_dynreloc = false;
  auto discard = [&]() {
    h->got = table->got_start;
    h->plt = table->plt_start;
    *dynamic_relocs = nullptr;
    return true;
  };
  // References are counted while objects are scanned, so a positive count on a symbol that no
  // object references is a contradiction and aborts the link.
  auto counted_but_unreferenced = [&]() {
    if (h->plt > 0 || h->got > 0) kov_internal_abort(__FILE__, __LINE__, "_kov_elf_allocate_ifunc_dyn_relocs");
  };

  if (!pic && use_plt) {
    // The pointer-equality test is skipped for a position-dependent executable that defines the
    // symbol itself, and for one where the symbol stays out of the dynamic table and
    // export_dynamic is off.
    bool check = true;
    if (info->output_kind == KOV_LINK_OUTPUT_PDE && h->defined_by_object) check = false;
    if ((info->output_kind == KOV_LINK_OUTPUT_PDE || info->output_kind == KOV_LINK_OUTPUT_RELOCATABLE) &&
        h->dynamic_index == -1 && !info->export_dynamic)
      check = false;
    if (check && h->pointer_equality) {
      // Its address would be the PLT entry in one place and the resolved function in another.
      kov_section* s = elf_entry_section(h);
      if (info->callbacks->report_message != nullptr)
        info->callbacks->report_message(
            "%F%P: dynamic STT_ZUL_IFUNC symbol `%s' with pointer equality in `%pB' can not be used when making an "
            "executable; recompile with -fPIE and relink with -pie\n",
            elf_entry_name(h), s != nullptr ? s->owner : nullptr);
      kov_set_error(KOV_ERR_BAD_VALUE);
      return false;
    }
    if (h->plt <= 0 && h->got <= 0) return discard();
    if (!h->referenced_by_object) counted_but_unreferenced();
    need_dynreloc = false;
    use_plt = true;
  } else {
    // This branch serves position-independent output and symbols that can do without a PLT entry.
    // The recorded relocations decide: a PC-relative one forces the PLT and ends the scan, any
    // other asks for a dynamic relocation.
    if (!h->referenced_by_object) {
      counted_but_unreferenced();
      return discard();
    }
    bool pc_relative = false;
    for (elf_dynamic_reloc_count* p = *dynamic_relocs; p != nullptr; p = p->next) {
      if (p->count == 0) continue;
      h->non_got_reference = 1;
      if (p->pc_relative_count != 0) {
        // A PC-relative reference needs a fixed address: the PLT entry's.
        need_dynreloc = pic;
        use_plt = true;
        pc_relative = true;
        break;
      }
      need_dynreloc = true;
    }
    // No recorded relocation forced anything, but a counted PLT or GOT reference still has to be
    // resolved at run time; with neither, the symbol gets no space at all.
    if (!pc_relative && !need_dynreloc) {
      if (h->plt > 0 || h->got > 0) need_dynreloc = true;
      else return discard();
    }
  }

  const elf_backend_hooks* bed = elf_output_hooks(info);
  const uint64_t reloc_size = rela_for_plt(bed) ? bed->size_ops->rela_size : bed->size_ops->rel_size;
  kov_section* plt;
  kov_section* got_plt;
  kov_section* plt_relocs;
  if (table->plt_section != nullptr) {
    plt = table->plt_section;
    got_plt = table->got_plt_section;
    plt_relocs = table->plt_reloc_section;
    // The ordinary PLT starts with a header, reserved when its first entry arrives. With a 16-byte
    // header and 16-byte entries the first symbol gets offset 16 and the section grows to 32. The
    // separate ifunc PLT below gets no header.
    if (plt->size == 0 && use_plt) plt->size = plt_header_size;
  } else {
    plt = table->ifunc_plt_section;
    got_plt = table->ifunc_got_plt_section;
    plt_relocs = table->ifunc_plt_reloc_section;
  }
  if (use_plt) {
    if (plt == nullptr || got_plt == nullptr || plt_relocs == nullptr) {
      kov_assertion_failed(__FILE__, __LINE__);
      return false;
    }
    h->plt = static_cast<int64_t>(plt->size);
    plt->size += plt_entry_size;
    got_plt->size += got_entry_size;
    add_records(plt_relocs, 1, reloc_size, true);
  }

  // Space for the recorded relocations is reserved only if all three conditions hold. Otherwise
  // the caller's list is dropped, so that no later step emits records without room.
  if (need_dynreloc && h->non_got_reference && *dynamic_relocs != nullptr) {
    uint64_t count = 0;
    for (elf_dynamic_reloc_count* p = *dynamic_relocs; p != nullptr; p = p->next) count += p->count;
    table->has_ifunc_resolvers = count != 0;
    kov_section* target = pic ? table->ifunc_reloc_section : table->plt_section != nullptr ? table->got_reloc_section
                                                                                          : plt_relocs;
    if (target == nullptr) {
      kov_assertion_failed(__FILE__, __LINE__);
      return false;
    }
    add_records(target, count, reloc_size, !pic && table->plt_section == nullptr);
  } else {
    *dynamic_relocs = nullptr;
  }

  // The GOT slot: the GOT-PLT slot serves unless something compares the function's address.
  if (use_plt && (h->got <= 0 || (pic && (h->dynamic_index == -1 || h->forced_local)) ||
                  info->output_kind == KOV_LINK_OUTPUT_PIE || (!pic && !h->pointer_equality) ||
                  table->got_section == nullptr)) {
    h->got = -1;
    return true;
  }
  if (!use_plt) h->plt = -1;
  if (h->got <= 0) {
    h->got = -1;
    return true;
  }
  if (table->got_section == nullptr) {
    kov_assertion_failed(__FILE__, __LINE__);
    return false;
  }
  // The symbol needs a GOT slot of its own: its offset is the section's size before growth, and
  // one relocation is reserved to fill it when need_dynreloc is set.
  h->got = static_cast<int64_t>(table->got_section->size);
  table->got_section->size += got_entry_size;
  if (need_dynreloc) {
    kov_section* target = table->plt_section != nullptr ? table->got_reloc_section : plt_relocs;
    if (target == nullptr) {
      kov_assertion_failed(__FILE__, __LINE__);
      return false;
    }
    add_records(target, 1, reloc_size, true);
  }
  return true;
}

// Reports success without touching the contents, so relocations routed here leave the section's
// bytes as they are.
kov_reloc_status elf_vtable_reloc_ok(kov_file*, kov_reloc_entry*, kov_symbol*, void*, kov_section*, kov_file*, char**) {
  return RELOC_STATUS_OK;
}
