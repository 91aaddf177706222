// x86 program properties at link time: parsing and merging the processor-specific properties of the inputs'
// property notes, and the link set-up that adds the properties the link asks for, reports inputs that lack them,
// chooses the PLT form of the output and makes the GOT, PLT and unwind sections.
#include "kov/elfxx-x86.h"

#include "kov/elf-backend.h"

namespace {

constexpr const char* SOURCE = "elfxx-x86";

// Both bounds count as inside the range.
bool in_range(uint32_t type, uint32_t lo, uint32_t hi) { return type >= lo && type <= hi; }

// The three predicates sort the types by how two inputs combine. This class ORs the values but
// survives only when both sides have the property; if either side lacks it, the output does not
// carry it.
bool is_or_and_type(uint32_t type) {
  return type == ZUL_PROPERTY_X86_COMPAT_ISA_1_USED ||
         in_range(type, ZUL_PROPERTY_X86_UINT32_OR_AND_LO, ZUL_PROPERTY_X86_UINT32_OR_AND_HI);
}
// Values of this class are ORed, and a side without the property counts as 0, so one input's need
// is enough to reach the output.
bool is_or_type(uint32_t type) {
  return type == ZUL_PROPERTY_X86_COMPAT_ISA_1_NEEDED ||
         in_range(type, ZUL_PROPERTY_X86_UINT32_OR_LO, ZUL_PROPERTY_X86_UINT32_OR_HI);
}
// Values of this class are ANDed, and a side without the property counts as 0, so one input
// lacking it clears every bit the options do not force.
bool is_and_type(uint32_t type) {
  return in_range(type, ZUL_PROPERTY_X86_UINT32_AND_LO, ZUL_PROPERTY_X86_UINT32_AND_HI);
}

// The ISA_1_NEEDED bit of an ISA level: levels 1 and 2 are bits 0 and 1, levels 3 and 4 bits 2 and 3.
constexpr uint32_t isa_level_bits[] = {0, 1, 2, 4, 8};

// Level 3 gives 4, which is bit 2; level 0 asks for nothing and gives 0. A level beyond the table
// also gives 0 here, so the link set-up checks the range itself and aborts on such a level.
uint32_t isa_bit(const elf_x86_link_options& o) { return o.isa_level < std::size(isa_level_bits) ? isa_level_bits[o.isa_level] : 0; }

// The features of FEATURE_1_AND the options mark the output with.
uint32_t requested_features(const elf_x86_link_options& o) {
  uint32_t f = 0;
  if (o.mark_ibt) f |= ZUL_PROPERTY_X86_FEATURE_1_IBT;
  if (o.mark_shstk) f |= ZUL_PROPERTY_X86_FEATURE_1_SHSTK;
  // A U48 request marks U57 as well, and the else makes the U57 option matter only when U48 is not
  // asked for.
  if (o.mark_lam_u48) f |= ZUL_PROPERTY_X86_FEATURE_1_LAM_U48 | ZUL_PROPERTY_X86_FEATURE_1_LAM_U57;
  else if (o.mark_lam_u57) f |= ZUL_PROPERTY_X86_FEATURE_1_LAM_U57;
  return f;
}

void report(kov_link_info* info, const char* format, kov_file* file, const char* what) {
  if (info->callbacks != nullptr && info->callbacks->report_message != nullptr)
    info->callbacks->report_message(format, file, what);
}

// Control comes back to the caller when the callback returns or when there is none, so the callers
// follow this with a failure return of their own.
void fatal(kov_link_info* info, const char* message) {
  if (info->callbacks != nullptr && info->callbacks->report_message != nullptr) info->callbacks->report_message(message);
}

// The value of FEATURE_1_AND in a file's sorted property list, 0 when it has none.
bool feature_value(const kov_file* file, uint32_t* value) {
  for (const elf_property_node* p = elf_data(file)->properties; p != nullptr; p = p->next) {
    if (p->property.pr_type == ZUL_PROPERTY_X86_FEATURE_1_AND) {
      *value = static_cast<uint32_t>(p->property.value);
      return true;
    }
    // The list is ordered by type, so once a larger type appears the wanted one cannot follow.
    if (p->property.pr_type > ZUL_PROPERTY_X86_FEATURE_1_AND) break;
  }
  *value = 0;
  return false;
}

// Shared libraries, plugin files and files the linker made itself are left out. The format data
// must exist because callers go on to read the file's ELF data.
bool is_regular_elf_input(const kov_file* f) {
  return elf_is_elf_file(f) && f->format_data != nullptr &&
         (f->flags & (KOV_FILE_DYNAMIC | KOV_FILE_PLUGIN | KOV_FILE_LINKER_CREATED)) == 0;
}

// Inputs without the IBT, SHSTK or LAM properties the link reports on.
void report_missing_features(kov_link_info* info, uint32_t cet_report, uint32_t lam_u48_report,
                             uint32_t lam_u57_report) {
  constexpr const char* warning = "%P: %pB: warning: missing %s\n";
  constexpr const char* error = "%X%P: %pB: error: missing %s\n";
  // The warning bit travels in the same word as the feature bits. A report word without it selects
  // the error text, whose %X makes the link fail at its end while further inputs are still
  // reported.
  auto message = [&](uint32_t bits) { return (bits & X86_REPORT_WARNING) != 0 ? warning : error; };
  const bool check_ibt = (cet_report & X86_REPORT_IBT) != 0, check_shstk = (cet_report & X86_REPORT_SHSTK) != 0;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (!is_regular_elf_input(f)) continue;
    uint32_t features;
    // The result is ignored on purpose: a file with no such property yields 0, which counts as
    // lacking every feature.
    feature_value(f, &features);
    const bool ibt = check_ibt && (features & ZUL_PROPERTY_X86_FEATURE_1_IBT) == 0;
    const bool shstk = check_shstk && (features & ZUL_PROPERTY_X86_FEATURE_1_SHSTK) == 0;
    // An input lacking both checked features gets one message naming both instead of two messages.
    if (ibt || shstk)
      report(info, message(cet_report), f,
             ibt && shstk ? "IBT and SHSTK properties" : ibt ? "IBT property" : "SHSTK property");
    if (lam_u48_report != 0 && (features & ZUL_PROPERTY_X86_FEATURE_1_LAM_U48) == 0)
      report(info, message(lam_u48_report), f, "LAM_U48 property");
    if (lam_u57_report != 0 && (features & ZUL_PROPERTY_X86_FEATURE_1_LAM_U57) == 0)
      report(info, message(lam_u57_report), f, "LAM_U57 property");
  }
}

// Gives the smallest p with 2^p at least n, the form section alignments are stored in: 16 gives 4,
// 17 gives 5, and 0 and 1 both give 0.
unsigned log2_ceil(uint64_t n) {
  unsigned p = 0;
  while ((uint64_t{1} << p) < n) ++p;
  return p;
}

kov_section* make_section(kov_file* file, const char* name, kov_section_flags flags, unsigned alignment) {
  kov_section* s = kov_add_section_anyhow_flags(file, name, flags);
  if (s != nullptr) s->alignment_power = alignment;
  return s;
}

// The file that holds the linker's own sections: the merged-list file, else the first regular input whose
// relocations the output can take.
kov_file* choose_dynamic_object(kov_link_info* info, elf_x86_link_table* table, kov_file* merged) {
  // A choice made earlier is kept, and each choice made below is stored in the table, so sections
  // created at different times land in the same file. Null means no input qualified, and the
  // set-up then makes no sections.
  if (table->elf.dynamic_object != nullptr) return table->elf.dynamic_object;
  if (merged != nullptr) return table->elf.dynamic_object = merged;
  const elf_backend_hooks* bed = elf_hooks(info->output_file);
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next)
    if (is_regular_elf_input(f) && bed->reloc_targets_compatible != nullptr &&
        bed->reloc_targets_compatible(f->target, info->output_file->target))
      return table->elf.dynamic_object = f;
  return nullptr;
}

// The PLT form of every entry: eager when the link has no lazy ".plt" to put them behind, else lazy.
void choose_plt_form(kov_link_info* info, elf_x86_link_table* table, bool lazy) {
  const bool pic = elf_output_is_pic(info);
  elf_x86_plt_in_use& use = table->plt_in_use;
  // Only this branch reads the eager description. The caller passes lazy as true whenever that
  // description is null, so the two must be decided together. The header template is not set here,
  // since the eager form has no header code.
  if (!lazy) {
    const elf_x86_eager_plt_desc* e = table->eager_plt;
    use.entry_template = pic ? e->pic_entry_template : e->entry_template;
    use.entry_size = e->entry_size;
    use.got_pos = e->entry_got_pos;
    use.got_insn_len = e->entry_got_insn_len;
    use.eh_frame_template = e->eh_frame_template;
    use.eh_frame_size = e->eh_frame_size;
    return;
  }
  const elf_x86_lazy_plt_desc* l = table->lazy_plt;
  use.header_template = pic ? l->pic_header_template : l->header_template;
  use.entry_template = pic ? l->pic_entry_template : l->entry_template;
  use.entry_size = l->entry_size;
  use.got_pos = l->entry_got_pos;
  use.got_insn_len = l->entry_got_insn_len;
  use.eh_frame_template = l->eh_frame_template;
  use.eh_frame_size = l->eh_frame_size;
}

// The PLT sections beside ".plt" and their unwind sections; false after a fatal report.
bool make_plt_sections(kov_link_info* info, elf_x86_link_table* table, kov_file* dyn, bool lazy, bool ibt_plt) {
  // Runs only when ".plt" exists and after the PLT form is chosen, because the alignment comes
  // from the chosen entry size: 16-byte entries give a power of 4.
  kov_section* plt = table->elf.plt_section;
  const elf_backend_hooks* bed = elf_hooks(dyn);
  const bool is64 = elf_size(info->output_file)->elf_class == elf::ELFCLASS64;
  const unsigned plt_alignment = log2_ceil(table->plt_in_use.entry_size);
  if (elf_output_is_executable(info) && !info->nointerp) {
    kov_section* interp = kov_find_linker_made_section(dyn, ".interp");
    if (interp == nullptr) kov_internal_abort(SOURCE, __LINE__, "_kov_x86_elf_link_setup_zul_properties");
    interp->size = table->interpreter_size;
    // The section points at the table's own interpreter string and not at a copy, so that string
    // must live as long as the section's contents are used.
    interp->contents = reinterpret_cast<uint8_t*>(const_cast<char*>(table->interpreter));
    table->interp_section = interp;
  }
  // For the other systems the set-up leaves the eager description null, so the reads of it below
  // depend on this test.
  if (table->elf.target_os == ELF_OS_GENERIC) {
    const kov_section_flags flags =
        bed->dynamic_section_flags | KOV_SEC_ALLOC | KOV_SEC_CODE | KOV_SEC_LOAD | KOV_SEC_READONLY;
    const unsigned eager_alignment = log2_ceil(table->eager_plt->entry_size);
    plt->alignment_power = plt_alignment;
    // Two fields have nearly the same name: this one is ".plt.got", code made of eager entries,
    // while the one inside the table's elf part is ".got.plt", the data slots that lazy entries
    // jump through. Swapping them would put code in the wrong section.
    table->got_plt_section = make_section(dyn, ".plt.got", flags, eager_alignment);
    if (table->got_plt_section == nullptr) {
      fatal(info, "%F%P: failed to create GOT PLT section\n");
      return false;
    }
    // A second PLT exists only beside a lazy one: the lazy entry pushes the index, and the
    // ".plt.sec" entry, copied from the eager template, holds the GOT jump. The finishing of
    // symbols takes a non-null second_plt as the sign of this split. The IBT form wins over the
    // BND form, which is for 64-bit output only.
    if (lazy) {
      if (ibt_plt) {
        table->second_plt = make_section(dyn, ".plt.sec", flags, plt_alignment);
        if (table->second_plt == nullptr) {
          fatal(info, "%F%P: failed to create IBT-enabled PLT section\n");
          return false;
        }
      } else if (elf_x86_options(table).bnd_plt && elf_size(dyn)->elf_class == elf::ELFCLASS64) {
        table->second_plt = make_section(dyn, ".plt.sec", flags, eager_alignment);
        if (table->second_plt == nullptr) {
          fatal(info, "%F%P: failed to create BND PLT section\n");
          return false;
        }
      }
    }
  }
  // Unwinders step through a PLT entry by the linker's own frame description, unless the link refuses any.
  if (info->no_linker_made_unwind_info) return true;
  constexpr kov_section_flags unwind_flags = KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_READONLY | KOV_SEC_HAS_CONTENTS |
                                             KOV_SEC_IN_MEMORY | KOV_SEC_LINKER_CREATED;
  struct unwind_row {
    kov_section* plt;
    kov_section** unwind;
    const char* failure;
  };
  // The rows copy the section pointers as they stand now, so they must be built after the sections
  // above are made. A PLT that was not created is null and gets no unwind section.
  const unwind_row rows[] = {
      {plt, &table->plt_eh_frame, "%F%P: failed to create PLT .eh_frame section\n"},
      {table->got_plt_section, &table->got_plt_eh_frame, "%F%P: failed to create GOT PLT .eh_frame section\n"},
      {table->second_plt, &table->second_plt_eh_frame, "%F%P: failed to create the second PLT .eh_frame section\n"},
  };
  for (const unwind_row& r : rows) {
    if (r.plt == nullptr) continue;
    *r.unwind = make_section(dyn, ".eh_frame", unwind_flags, is64 ? 3 : 2);
    if (*r.unwind == nullptr) {
      fatal(info, r.failure);
      return false;
    }
  }
  return true;
}

}  // namespace

// Types outside the x86 range are ignored rather than treated as errors. The size is checked
// before the load because the load reads four bytes. Values of one type are ORed within a file
// whatever class the type has, so notes with 1 and 2 give 3; the class rules apply only between
// files.
elf_property_kind elf_x86_parse_property(kov_file* file, uint32_t type, const uint8_t* data, uint32_t size) {
  if (!in_range(type, ZUL_PROPERTY_X86_COMPAT_ISA_1_USED, ZUL_PROPERTY_X86_UINT32_OR_AND_HI)) return ELF_PROPERTY_IGNORED;
  if (size != 4) {
    kov_report_error("error: %pB: <corrupt x86 property (0x%x) size: 0x%x>", file, type, size);
    return ELF_PROPERTY_CORRUPT;
  }
  elf_property* p = _kov_elf_get_property(file, type, 4);
  // Two notes of one type in a file combine.
  p->value |= file->target->load_header_u32(data);
  p->kind = ELF_PROPERTY_NUMBER;
  return ELF_PROPERTY_NUMBER;
}

// At least one of a and b must be non-null, since the type is read from whichever is there. The
// result is built in a: true says that a changed or was marked for removal, or, when a is null,
// that b holds a value to carry over.
bool _kov_x86_elf_merge_zul_properties(kov_link_info* info, kov_file*, kov_file*, elf_property* a, elf_property* b) {
  const uint32_t type = a != nullptr ? a->pr_type : b->pr_type;
  if (is_or_and_type(type)) {
    if (a != nullptr && b != nullptr) {
      const uint64_t old = a->value;
      // With a at 1 and b at 2 the result is 3 and counts as a change; with a at 3 and b at 1 it
      // stays 3 and does not.
      a->value |= b->value;
      return a->value != old;
    }
    if (a != nullptr) {
      a->kind = ELF_PROPERTY_REMOVE;
      return true;
    }
    return false;
  }
  if (is_or_type(type)) {
    const elf_x86_link_options& o = elf_x86_options(elf_x86_any_table_of(info));
    // Only the needed-ISA property takes a bit from the options. At level 3 that bit is 4, so
    // inputs with 1 and 2 merge to 7.
    const uint32_t extra = type == ZUL_PROPERTY_X86_ISA_1_NEEDED ? isa_bit(o) : 0;
    if (a != nullptr && b != nullptr) {
      const uint64_t old = a->value;
      a->value = a->value | b->value | extra;
      if (a->value == 0) {
        a->kind = ELF_PROPERTY_REMOVE;
        return true;
      }
      return a->value != old;
    }
    if (a != nullptr) {
      a->value |= extra;
      if (a->value != 0) return false;
      a->kind = ELF_PROPERTY_REMOVE;
      return true;
    }
    b->value |= extra;
    return b->value != 0;
  }
  if (is_and_type(type)) {
    elf_x86_link_table* table = elf_x86_any_table_of(info);
    if (table == nullptr) kov_internal_abort(SOURCE, __LINE__, "_kov_x86_elf_merge_zul_properties");
    const uint32_t extra = type == ZUL_PROPERTY_X86_FEATURE_1_AND ? requested_features(elf_x86_options(table)) : 0;
    if (a != nullptr && b != nullptr) {
      const uint64_t old = a->value;
      // Requested features are put back after the AND, so an input without them cannot clear them.
      // With nothing requested, 3 and 1 leave 1, while 2 and 1 leave 0 and the property is
      // removed.
      a->value = (a->value & b->value) | extra;
      // The output has a feature only when every input has it.
      if (a->value == 0) a->kind = ELF_PROPERTY_REMOVE;
      return a->value != old;
    }
    // One side has no property, so the AND alone would be 0 and just the requested bits remain.
    // The value is therefore assigned, not ORed, which drops any other bits the present side had.
    if (extra != 0) {
      if (b != nullptr) {
        b->value = extra;
        return true;
      }
      const uint64_t old = a->value;
      a->value = extra;
      return a->value != old;
    }
    if (a != nullptr) {
      a->kind = ELF_PROPERTY_REMOVE;
      return true;
    }
    return false;
  }
  kov_internal_abort(SOURCE, __LINE__, "_kov_x86_elf_merge_zul_properties");
}

void elf_x86_fixup_properties(kov_link_info* info, elf_property_node** list) {
  const bool is64 = elf_size(info->output_file)->elf_class == elf::ELFCLASS64;
  // The walk holds the address of the pointer to the current node, so dropping the first node
  // needs no special case. After a drop, link stays where it is, because it already leads to the
  // next node to examine.
  for (elf_property_node** link = list; *link != nullptr;) {
    elf_property& p = (*link)->property;
    if (p.pr_type > ZUL_PROPERTY_HIPROC) break;
    // An x86 property merged to nothing says nothing about the output.
    if (p.value == 0 && (p.pr_type == ZUL_PROPERTY_X86_COMPAT_ISA_1_NEEDED || is_and_type(p.pr_type) ||
                         in_range(p.pr_type, ZUL_PROPERTY_X86_UINT32_OR_LO, ZUL_PROPERTY_X86_UINT32_OR_HI))) {
      *link = (*link)->next;
      continue;
    }
    // Linear-address masking exists only for 64-bit code.
    if (p.pr_type == ZUL_PROPERTY_X86_FEATURE_1_AND && !is64)
      p.value &= ~uint64_t{ZUL_PROPERTY_X86_FEATURE_1_LAM_U48 | ZUL_PROPERTY_X86_FEATURE_1_LAM_U57};
    link = &(*link)->next;
  }
}

// The order matters: requested properties go into an input before the merge, missing ones are
// reported from the inputs' own lists, and the PLT form is chosen only after the merge, since it
// can depend on the merged IBT bit. The result is normally the file with the merged list; without
// a table of this layout it is the first input with properties, and it is null when the note
// section cannot be made.
kov_file* _kov_x86_elf_link_setup_zul_properties(kov_link_info* info, const elf_x86_plt_choice& choice) {
  // The first input with properties carries the merge; the last input (or that one) receives the ones asked for.
  kov_file* properties_file = nullptr;
  kov_file* note_file = nullptr;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (!elf_is_elf_file(f) || f->format_data == nullptr || f->first_section == nullptr) continue;
    note_file = f;
    if (elf_data(f)->properties != nullptr) {
      properties_file = f;
      break;
    }
  }
  kov_file* output = info->output_file;
  elf_x86_link_table* table = elf_x86_table_of(info, elf_hooks(output)->private_layout_id);
  if (table == nullptr) return properties_file;

  const elf_x86_link_options& o = elf_x86_options(table);
  uint32_t cet_report = o.cet_report, lam_u48_report = o.lam_u48_report, lam_u57_report = o.lam_u57_report;
  // A feature the options put on the output is not reported as missing from the inputs. This also
  // keeps the reports right after the requested bits are added to one input below, as those bits
  // are no longer checked.
  if (o.mark_ibt) cet_report &= ~X86_REPORT_IBT;
  if (o.mark_shstk) cet_report &= ~X86_REPORT_SHSTK;
  // With both features dropped, a severity bit could remain and keep the word non-zero, which
  // would start a walk over the inputs with nothing to check.
  if ((cet_report & (X86_REPORT_IBT | X86_REPORT_SHSTK)) == 0) cet_report = 0;
  if (o.mark_lam_u48) lam_u48_report = lam_u57_report = 0;
  else if (o.mark_lam_u57) lam_u57_report = 0;
  if (o.isa_level >= std::size(isa_level_bits)) kov_internal_abort(SOURCE, __LINE__, "_kov_x86_elf_link_setup_zul_properties");
  const uint32_t features = requested_features(o), isa = isa_bit(o);

  if (note_file != nullptr) {
    elf_property* added = nullptr;
    if (features != 0) {
      added = _kov_elf_get_property(note_file, ZUL_PROPERTY_X86_FEATURE_1_AND, 4);
      added->value |= features;
      added->kind = ELF_PROPERTY_NUMBER;
    }
    if (isa != 0) {
      added = _kov_elf_get_property(note_file, ZUL_PROPERTY_X86_ISA_1_NEEDED, 4);
      added->value |= isa;
      added->kind = ELF_PROPERTY_NUMBER;
    }
    // A non-null added means at least one property was requested. When an input already had
    // properties no section is made here.
    if (added != nullptr && properties_file == nullptr) {
      // No input had a note: the note file carries one for the properties the link adds.
      kov_section* s = kov_add_new_section_flags(note_file, ".note.zul.property",
                                                 KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_IN_MEMORY | KOV_SEC_READONLY |
                                                     KOV_SEC_HAS_CONTENTS | KOV_SEC_DATA);
      if (s == nullptr) {
        fatal(info, "%F%P: failed to create ZUL property section\n");
        return nullptr;
      }
      s->alignment_power = elf_size(output)->elf_class == elf::ELFCLASS64 ? 3 : 2;
      elf_section_data(s)->header.sh_type = elf::SHT_NOTE;
    }
  }
  if (cet_report != 0 || lam_u48_report != 0 || lam_u57_report != 0)
    report_missing_features(info, cet_report, lam_u48_report, lam_u57_report);

  kov_file* merged = elf_link_prepare_properties(info);
  table->make_reloc_info = choice.make_reloc_info;
  table->reloc_symbol_index = choice.reloc_symbol_index;
  // Relocatable output stops here: it has the merged properties and the relocation helpers but
  // gets no GOT, PLT or unwind sections from this set-up.
  if (elf_output_is_relocatable(info)) return merged;

  table->plt_header_pad = choice.plt_header_pad;
  uint32_t merged_features = 0;
  bool ibt_plt = o.ibt_plt || o.mark_ibt;
  // Without an option asking for it, the IBT form is used only if the bit survived the merge, so
  // one input without IBT selects the plain form.
  if (!ibt_plt && merged != nullptr && feature_value(merged, &merged_features))
    ibt_plt = (merged_features & ZUL_PROPERTY_X86_FEATURE_1_IBT) != 0;

  kov_file* dyn = choose_dynamic_object(info, table, merged);
  if (dyn == nullptr) return merged;

  // The PLT header stays even with lazy binding off: auditing and profiling loaders still use it.
  table->plt_in_use.has_header = 1;
  if (table->elf.target_os == ELF_OS_GENERIC) {
    table->lazy_plt = ibt_plt ? choice.lazy_ibt : choice.lazy;
    table->eager_plt = ibt_plt ? choice.eager_ibt : choice.eager;
  } else {
    table->lazy_plt = choice.lazy;
    table->eager_plt = nullptr;
  }
  kov_section* plt = table->elf.plt_section;
  // Eager entries are used only when an eager description exists and there is no ".plt"; the
  // entries of ".iplt" then take that form. Without an eager description the lazy form is the only
  // one available, even with no ".plt".
  const bool lazy = table->eager_plt == nullptr || plt != nullptr;
  choose_plt_form(info, table, lazy);
  if (table->elf.target_os == ELF_OS_VXWORKS && !elf_vxworks_make_dynamic_sections(dyn, info, &table->vxworks_plt_relocs)) {
    fatal(info, "%F%P: failed to create VxWorks dynamic sections\n");
    return merged;
  }
  if (table->elf.got_section == nullptr && !elf_link_make_got_sections(dyn, info)) {
    fatal(info, "%F%P: failed to create GOT sections\n");
    return merged;
  }
  // The power 3 means 8-byte slots and 2 means 4-byte slots. The test is on the layout and not on
  // the ELF class, so x86-64 output of the 32-bit class gets 8-byte alignment too.
  const unsigned got_alignment = table->elf.target_id == ELF_LAYOUT_X86_64 ? 3 : 2;
  table->elf.got_section->alignment_power = got_alignment;
  if (table->elf.got_plt_section != nullptr) table->elf.got_plt_section->alignment_power = got_alignment;
  if (!elf_make_ifunc_sections(dyn, info)) {
    fatal(info, "%F%P: failed to create ifunc sections\n");
    return merged;
  }
  if (plt != nullptr && !make_plt_sections(info, table, dyn, lazy, ibt_plt)) return merged;

  // ".iplt" gets its alignment only once it has entries: an empty section must not move what follows it.
  if (kov_section* iplt = table->elf.ifunc_plt_section; iplt != nullptr) {
    iplt->alignment_power = 0;
    // The alignment to apply later is kept here: 16-byte entries give 4. Other systems take it
    // from a four-bit field of the back end's option bits.
    table->plt_in_use.iplt_alignment = table->elf.target_os == ELF_OS_GENERIC
                                           ? log2_ceil(table->plt_in_use.entry_size)
                                           : (elf_hooks(dyn)->option_bits >> elf_option::PLT_ALIGN_SHIFT) & 0xf;
  }
  // Applies to an executable that was asked to be static and was given no interpreter option. Each
  // shared library among the inputs is reported, not just the first.
  if (elf_output_is_executable(info) && !info->nointerp && o.static_first && !o.has_interpreter_option)
    for (kov_file* f = info->input_files; f != nullptr; f = f->link_next)
      if ((f->flags & KOV_FILE_DYNAMIC) != 0) report(info, "%X%P: attempted static link of dynamic object `%pB'\n", f, nullptr);
  return merged;
}
