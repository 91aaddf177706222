// The dynamic sections of an ELF link: their creation in the dynamic object, .dynamic entries, linker-defined
// section symbols, copy-relocated symbols, and the choices of index sections and compatible relocations.
#include "kov/elflink.h"

#include <cstring>

namespace {

const elf_backend_hooks* bed_of(const kov_file* file) { return elf_hooks(file); }

// One option selects the .rela or .rel form for the PLT, GOT and copy relocation sections and also
// for the dynamic tags, which keeps section names and tags in agreement.
bool rela_for_plt(const elf_backend_hooks* bed) {
  return (bed->option_bits & elf_option::RELA_FOR_PLT_AND_COPIES) != 0;
}

// A new linker-made section of the dynamic object (always new: a name may stand twice in an input).
kov_section* make_section(kov_file* file, const char* name, kov_section_flags flags, int alignment_power) {
  // A negative alignment_power leaves the alignment the new section came with.
  kov_section* s = kov_add_section_anyhow_flags(file, name, flags);
  if (s != nullptr && alignment_power >= 0) s->alignment_power = static_cast<uint32_t>(alignment_power);
  return s;
}

// This is an exponent, as make_section expects: 3 stands for 8-byte alignment.
int file_alignment(const elf_backend_hooks* bed) { return bed->size_ops->log2_file_align; }

elf_link_table* table_or_null(kov_link_info* info) { return elf_link_table_of(info); }

bool is_plugin_input(const kov_file* file) { return file != nullptr && (file->flags & KOV_FILE_PLUGIN) != 0; }

}  // namespace

// Searches linker-made sections only, because the input chosen as dynamic object may have a
// section of the same name of its own. Null means no ELF table, no dynamic object yet, or no such
// section.
kov_section* elf_dynamic_object_section(kov_link_info* info, const char* name) {
  elf_link_table* table = table_or_null(info);
  if (table == nullptr || table->dynamic_object == nullptr) return nullptr;
  return kov_find_linker_made_section(table->dynamic_object, name);
}

kov_section_flags elf_plt_section_flags(const elf_backend_hooks* bed) {
  kov_section_flags flags = bed->dynamic_section_flags;
  // A PLT the loader fills in occupies memory only; any other holds code.
  if ((bed->option_bits & elf_option::PLT_WITHOUT_CONTENTS) != 0)
    flags &= ~(KOV_SEC_CODE | KOV_SEC_LOAD | KOV_SEC_HAS_CONTENTS);
  else
    flags |= KOV_SEC_ALLOC | KOV_SEC_LOAD | KOV_SEC_CODE;
  if ((bed->option_bits & elf_option::PLT_NOT_WRITABLE) != 0) flags |= KOV_SEC_READONLY;
  return flags;
}

// Tells whether linker-made sections may be attached to this file. It has to be a regular ELF
// input with private data whose layout id matches the low six bits of the table's target id.
bool elf_link_can_hold_dynamic_sections(const kov_file* file, const elf_link_table* table) {
  if (elf_is_shared_library(file) || (file->flags & KOV_FILE_LINKER_CREATED) != 0 || is_plugin_input(file))
    return false;
  if (!elf_is_elf_file(file) || elf_data(file) == nullptr ||
      elf_data(file)->private_layout_id != (table->target_id & 0x3f))
    return false;
  // A file read for its symbols alone is recognised by the mark on its first section. A file
  // without sections qualifies.
  return file->first_section == nullptr || file->first_section->info_type != KOV_SEC_INFO_JUST_SYMS;
}

namespace {

// Goes by link order, so the answer does not depend on which file asks.
kov_file* first_holder(const kov_link_info* info, const elf_link_table* table) {
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next)
    if (elf_link_can_hold_dynamic_sections(f, table)) return f;
  return nullptr;
}

}  // namespace

// Settles dynamic_object once; later calls keep the first choice. When no input can hold the
// sections, the asking file is taken even if it is a library, and elf_link_want_dynamic_sections
// looks for a holder beforehand to avoid that.
bool elf_link_choose_dynamic_object(kov_file* file, kov_link_info* info) {
  elf_link_table* table = table_or_null(info);
  if (table == nullptr) return false;
  if (table->dynamic_object == nullptr) {
    kov_file* chosen = file;
    // The linker-made sections go into a regular object of the link when the one asking cannot hold them.
    if (elf_is_shared_library(file) || is_plugin_input(file)) {
      if (kov_file* holder = first_holder(info, table); holder != nullptr) chosen = holder;
    }
    table->dynamic_object = chosen;
  }
  // Tested apart from dynamic_object, since elf_link_count_dynamic_reloc can set that field
  // without making a string table.
  if (table->dynamic_strings == nullptr) table->dynamic_strings = elf_strtab_create();
  return table->dynamic_strings != nullptr;
}

// Makes the sections now or records that they are wanted. A true result therefore does not prove
// that .dynamic exists; dynamic_sections_made does.
bool elf_link_want_dynamic_sections(kov_file* library, kov_link_info* info) {
  elf_link_table* table = table_or_null(info);
  if (table == nullptr) return false;
  if (table->dynamic_sections_made) return true;
  // No section of a shared library reaches the output, so a library named before every object cannot hold
  // the sections: the object that comes first makes them.
  if (table->dynamic_object == nullptr && first_holder(info, table) == nullptr) {
    table->dynamic_sections_wanted = true;
    if (table->dynamic_strings == nullptr) table->dynamic_strings = elf_strtab_create();
    return table->dynamic_strings != nullptr;
  }
  return elf_link_ensure_dynamic_sections(library, info);
}

// Makes the dynamic sections in the chosen object. dynamic_sections_made is set last, after the
// back end's hook has succeeded, and elf_link_add_standard_dynamic_tags relies on it. A back end
// without that hook makes the call fail.
bool elf_link_ensure_dynamic_sections(kov_file* file, kov_link_info* info) {
  elf_link_table* table = table_or_null(info);
  if (table == nullptr) return false;
  if (table->dynamic_sections_made) return true;
  if (!elf_link_choose_dynamic_object(file, info)) return false;
  kov_file* dyn = table->dynamic_object;
  const elf_backend_hooks* bed = bed_of(dyn);
  const kov_section_flags flags = bed->dynamic_section_flags;
  const kov_section_flags ro = flags | KOV_SEC_READONLY;
  const int align = file_alignment(bed);

  // A program interpreter is named only in an executable, and nointerp turns even that off. The -1
  // keeps the section's default alignment.
  if (elf_output_is_executable(info) && !info->nointerp && make_section(dyn, ".interp", ro, -1) == nullptr)
    return false;
  if (make_section(dyn, ".zul.version_d", ro, align) == nullptr) return false;
  // Exponent 1 means 2-byte alignment, unlike the file alignment given to the neighbouring tables.
  if (make_section(dyn, ".zul.version", ro, 1) == nullptr) return false;
  if (make_section(dyn, ".zul.version_r", ro, align) == nullptr) return false;
  if ((table->dynsym_section = make_section(dyn, ".dynsym", ro, align)) == nullptr) return false;
  if (make_section(dyn, ".dynstr", ro, -1) == nullptr) return false;
  // Made without adding KOV_SEC_READONLY, since the dynamic linker may store into entries such as
  // DT_DEBUG at run time.
  kov_section* dynamic = make_section(dyn, ".dynamic", flags, align);
  if (dynamic == nullptr) return false;
  if (info->emit_hash) {
    kov_section* s = make_section(dyn, ".hash", ro, align);
    if (s == nullptr) return false;
    elf_section_data(s)->header.sh_entsize = bed->size_ops->hash_entry_size;
  }
  // A back end that records alternative hash symbols through its own hook gets no section here.
  if (info->emit_zul_hash && bed->record_alternative_hash_symbol == nullptr) {
    kov_section* s = make_section(dyn, ".zul.hash", ro, align);
    if (s == nullptr) return false;
    // The 64-bit form mixes 32-bit words and 64-bit Bloom words: no one entry size fits.
    elf_section_data(s)->header.sh_entsize = bed->size_ops->elf_class == elf::ELFCLASS64 ? 0 : 4;
  }
  // Has to follow the creation of .dynamic, because the symbol is placed at offset 0 of that
  // section.
  table->dynamic_symbol = elf_link_define_section_symbol(dyn, info, dynamic, "_DYNAMIC");
  if (table->dynamic_symbol == nullptr) return false;
  if (bed->create_dynamic_sections == nullptr || !bed->create_dynamic_sections(dyn, info)) return false;
  table->dynamic_sections_made = true;
  return true;
}

// Defines name at offset 0 of section as a linker-defined object symbol that is forced local. An
// entry the inputs already made under that name is reused, and its earlier definition gives way.
// Null means failure.
elf_link_entry* elf_link_define_section_symbol(kov_file* file, kov_link_info* info, kov_section* section,
                                               const char* name) {
  kov_link_symbol_entry* e = kov_link_lookup_symbol(info->hash, name, false, false, false);
  // Resetting the state lets the add below treat the name as new; a definition left by an input
  // could otherwise clash with this one.
  if (e != nullptr) e->state = LINK_SYM_NEW;
  bool collect = (bed_of(file)->option_bits & elf_option::COLLECT_CONSTRUCTORS) != 0;
  if (!_kov_generic_link_add_one_symbol(info, file, name, KOV_SYM_GLOBAL, section, 0, nullptr, false, collect, &e))
    return nullptr;
  if (e == nullptr) {
    kov_assertion_failed(__FILE__, __LINE__);
    return nullptr;
  }
  elf_link_entry* h = elf_entry(e);
  h->defined_by_object = 1;
  h->seen_outside_elf = 0;
  h->base.linker_defined = 1;
  h->type = elf::STT_OBJECT;
  // The low two bits of other are the visibility: 0x60 becomes 0x62. STV_INTERNAL is stricter than
  // hidden and is kept, and the upper bits pass through unchanged.
  if (elf_entry_visibility(h) != elf::STV_INTERNAL) h->other = static_cast<uint8_t>((h->other & ~3u) | elf::STV_HIDDEN);
  elf_link_make_local(info, h, true);
  return h;
}

// The early return matters because elf_link_make_plt_dynbss_sections calls this too: a second pass
// would make duplicate sections and reserve the header twice.
bool elf_link_make_got_sections(kov_file* file, kov_link_info* info) {
  elf_link_table* table = table_or_null(info);
  if (table == nullptr) return false;
  if (table->got_section != nullptr) return true;
  const elf_backend_hooks* bed = bed_of(file);
  const kov_section_flags flags = bed->dynamic_section_flags;
  const int align = file_alignment(bed);
  table->got_reloc_section =
      make_section(file, rela_for_plt(bed) ? ".rela.got" : ".rel.got", flags | KOV_SEC_READONLY, align);
  if (table->got_reloc_section == nullptr) return false;
  table->got_section = make_section(file, ".got", flags, align);
  if (table->got_section == nullptr) return false;
  // last ends up as the section that receives the header and the symbol: .got.plt where the back
  // end uses one, otherwise .got.
  kov_section* last = table->got_section;
  if ((bed->option_bits & elf_option::USES_GOT_PLT) != 0) {
    table->got_plt_section = make_section(file, ".got.plt", flags, align);
    if (table->got_plt_section == nullptr) return false;
    last = table->got_plt_section;
  }
  // The GOT header the back end reserves sits in the section the dynamic linker finds by _GLOBAL_OFFSET_TABLE_.
  last->size += bed->got_reserved_size;
  if ((bed->option_bits & elf_option::DEFINES_GOT_SYMBOL) != 0) {
    table->got_symbol = elf_link_define_section_symbol(file, info, last, "_GLOBAL_OFFSET_TABLE_");
    return table->got_symbol != nullptr;
  }
  return true;
}

// Makes the PLT, the GOT through elf_link_make_got_sections, and the sections that receive copied
// data. Call it once per link: unlike the GOT part, it does not look for sections made earlier.
bool elf_link_make_plt_dynbss_sections(kov_file* file, kov_link_info* info) {
  elf_link_table* table = table_or_null(info);
  if (table == nullptr) return false;
  const elf_backend_hooks* bed = bed_of(file);
  const kov_section_flags flags = bed->dynamic_section_flags;
  const kov_section_flags ro = flags | KOV_SEC_READONLY;
  const int align = file_alignment(bed);
  const bool rela = rela_for_plt(bed);
  const uint32_t options = bed->option_bits;

  // The four option bits from PLT_ALIGN_SHIFT upward are the alignment exponent; a 4 there aligns
  // the PLT to 16 bytes.
  table->plt_section = make_section(file, ".plt", elf_plt_section_flags(bed), (options >> elf_option::PLT_ALIGN_SHIFT) & 0xf);
  if (table->plt_section == nullptr) return false;
  if ((options & elf_option::DEFINES_PLT_SYMBOL) != 0) {
    table->plt_symbol = elf_link_define_section_symbol(file, info, table->plt_section, "_PROCEDURE_LINKAGE_TABLE_");
    if (table->plt_symbol == nullptr) return false;
  }
  table->plt_reloc_section = make_section(file, rela ? ".rela.plt" : ".rel.plt", ro, align);
  if (table->plt_reloc_section == nullptr) return false;
  if (!elf_link_make_got_sections(file, info)) return false;
  // Without .dynbss there is no place for copied data, so the copy relocation sections are left
  // out as well.
  if ((options & elf_option::USES_DYNBSS) == 0) return true;

  // The flags include neither load nor contents: the section only reserves memory, which copy
  // relocations fill at run time.
  table->dynbss_section = make_section(file, ".dynbss", KOV_SEC_ALLOC | KOV_SEC_LINKER_CREATED, -1);
  if (table->dynbss_section == nullptr) return false;
  bool relro = (options & elf_option::USES_DYNRELRO) != 0;
  if (relro && (table->dynrelro_section = make_section(file, ".data.rel.ro", flags, -1)) == nullptr) return false;
  // Copy relocations exist only in executables.
  if (!elf_output_is_executable(info)) return true;
  table->dynbss_reloc_section = make_section(file, rela ? ".rela.bss" : ".rel.bss", ro, align);
  if (table->dynbss_reloc_section == nullptr) return false;
  if (relro) {
    table->dynrelro_reloc_section = make_section(file, rela ? ".rela.data.rel.ro" : ".rel.data.rel.ro", ro, align);
    if (table->dynrelro_reloc_section == nullptr) return false;
  }
  return true;
}

// Adds one entry at the end of .dynamic. elf_link_ensure_dynamic_sections has to come first;
// without the section the call reports an assertion and fails. Adding DT_RELA or DT_REL also
// records in the table that dynamic relocations exist.
bool elf_link_append_dynamic_entry(kov_link_info* info, uint64_t tag, uint64_t value) {
  elf_link_table* table = table_or_null(info);
  if (table == nullptr) return false;
  if (tag == elf::DT_RELA || tag == elf::DT_REL) table->has_dynamic_relocs = true;
  kov_section* s = elf_dynamic_object_section(info, ".dynamic");
  if (s == nullptr) {
    kov_assertion_failed(__FILE__, __LINE__);
    return false;
  }
  kov_file* dyn = table->dynamic_object;
  const elf_size_ops* ops = elf_size(dyn);
  // With 16-byte entries a 32-byte section grows to 48 bytes and the new record is encoded at
  // offset 32. The old contents are copied to a new block on each call, so a pointer into them
  // must not be kept across an append.
  uint64_t new_size = s->size + ops->dyn_size;
  // The contents live on the dynamic object's pool, as long as the section itself.
  auto* grown = static_cast<uint8_t*>(kov_pool_alloc(dyn, new_size));
  if (grown == nullptr) return false;
  if (s->contents != nullptr && s->size != 0) std::memcpy(grown, s->contents, s->size);
  elf_dyn_record record{tag, value};
  ops->encode_dyn(dyn, &record, grown + s->size);
  // Contents and size change only after the allocation has succeeded, so that failure leaves the
  // section as it was.
  s->contents = grown;
  s->size = new_size;
  return true;
}

// Returns 0 when a DT_NEEDED entry was added, 1 when one for the same name already stood in
// .dynamic, and -1 on failure. The library's dt_name is preferred to its file name.
int elf_link_add_needed_tag(kov_file* library, kov_link_info* info) {
  if (!elf_link_choose_dynamic_object(library, info)) return -1;
  elf_link_table* table = table_or_null(info);
  const char* name = elf_data(library)->dt_name != nullptr ? elf_data(library)->dt_name : library->name;
  uint64_t number = elf_strtab_add_string(table->dynamic_strings, name, false);
  if (number == ELF_STRTAB_FAILED) return -1;
  // A count of 1 means the string is new to the table, so no entry can refer to it and the scan is
  // skipped. A higher count proves nothing by itself, as the string may serve another purpose;
  // only a DT_NEEDED entry with this number does.
  if (elf_strtab_ref_count(table->dynamic_strings, number) != 1) {
    if (kov_section* s = elf_dynamic_object_section(info, ".dynamic"); s != nullptr && s->contents != nullptr) {
      const elf_size_ops* ops = elf_size(table->dynamic_object);
      for (uint64_t at = 0; at + ops->dyn_size <= s->size; at += ops->dyn_size) {
        elf_dyn_record dyn{};
        ops->decode_dyn(table->dynamic_object, s->contents + at, &dyn);
        if (dyn.d_tag == elf::DT_NEEDED && dyn.d_val == number) {
          // Gives back the reference taken above, since no new entry will use it.
          elf_strtab_unref(table->dynamic_strings, number);
          return 1;
        }
      }
    }
  }
  // The append below needs .dynamic, and the first library to get here may find it not yet made.
  if (!elf_link_ensure_dynamic_sections(library, info)) return -1;
  if (!elf_link_append_dynamic_entry(info, elf::DT_NEEDED, number)) return -1;
  return 0;
}

// Decides by section sizes which tags are needed, so it has to run once those are known. Most
// values go in as 0 and only take up a slot; DT_PLTREL and the relocation entry sizes get their
// real value here. A link without dynamic sections has nothing to add and succeeds.
bool elf_link_add_standard_dynamic_tags(kov_file* output, kov_link_info* info, bool relocations_needed) {
  elf_link_table* table = table_or_null(info);
  if (table == nullptr || !table->dynamic_sections_made) return true;
  const elf_backend_hooks* bed = bed_of(output);
  const bool rela = rela_for_plt(bed);
  auto add = [&](uint64_t tag, uint64_t value) { return elf_link_append_dynamic_entry(info, tag, value); };
  if (elf_output_is_executable(info) && !add(elf::DT_DEBUG, 0)) return false;
  // The required flags force their tags even when the section is empty or absent.
  if ((table->pltgot_tag_required || (table->plt_section != nullptr && table->plt_section->size != 0)) &&
      !add(elf::DT_PLTGOT, 0))
    return false;
  if (table->jmprel_tag_required || (table->plt_reloc_section != nullptr && table->plt_reloc_section->size != 0)) {
    if (!add(elf::DT_PLTRELSZ, 0) || !add(elf::DT_PLTREL, rela ? elf::DT_RELA : elf::DT_REL) ||
        !add(elf::DT_JMPREL, 0))
      return false;
  }
  if (table->tlsdesc_plt != 0 && (!add(elf::DT_TLSDESC_PLT, 0) || !add(elf::DT_TLSDESC_GOT, 0))) return false;
  if (!relocations_needed) return true;
  const elf_size_ops* ops = bed->size_ops;
  if (rela) {
    if (!add(elf::DT_RELA, 0) || !add(elf::DT_RELASZ, 0) || !add(elf::DT_RELAENT, ops->rela_size)) return false;
  } else {
    if (!add(elf::DT_REL, 0) || !add(elf::DT_RELSZ, 0) || !add(elf::DT_RELENT, ops->rel_size)) return false;
  }
  // The walk runs only while DF_TEXTREL is still unset. Its callback sets the flag in info->flags,
  // which is why the flag is tested again afterwards.
  if ((info->flags & elf::DF_TEXTREL) == 0) kov_link_walk_symbols(&table->base, elf_link_note_textrel, info);
  if ((info->flags & elf::DF_TEXTREL) != 0) {
    // A resolver runs while the dynamic linker is still relocating, when text opened for writing
    // may not be executable.
    if (table->has_ifunc_resolvers && info->callbacks->report_message != nullptr)
      info->callbacks->report_message(
          "%P: warning: ZUL indirect functions with DT_TEXTREL may result in a segfault at runtime; recompile with "
          "%s\n",
          elf_output_is_shared(info) ? "-fPIC" : "-fPIE");
    if (!add(elf::DT_TEXTREL, 0)) return false;
  }
  return true;
}

// Walk callback that sets DF_TEXTREL at the first symbol with a dynamic relocation in a read-only
// section. The result steers the walk: true goes on, and false stops it without meaning an error.
bool elf_link_note_textrel(kov_link_symbol_entry* entry, void* data) {
  auto* info = static_cast<kov_link_info*>(data);
  elf_link_entry* h = elf_entry(entry);
  // An indirect entry only forwards to another symbol, which has an entry of its own in the table.
  if (h->base.state == LINK_SYM_INDIRECT) return true;
  kov_section* s = elf_symbol_first_readonly_dynreloc(h);
  if (s == nullptr) return true;
  info->flags |= elf::DF_TEXTREL;
  if (info->callbacks->report_map_info != nullptr)
    info->callbacks->report_map_info("%pB: dynamic relocation against `%pT' in read-only section `%pA'\n", s->owner,
                                     elf_entry_name(h), s);
  // The map note does not depend on textrel_check; this warning does.
  if (info->textrel_check != 0 && info->callbacks->report_message != nullptr)
    info->callbacks->report_message("%P: %pB: warning: relocation against `%s' in read-only section `%pA'\n",
                                    s->owner, elf_entry_name(h), s);
  // One text relocation is enough to know: the walk ends here.
  return false;
}

// Takes empty relocation and PLT sections out of the output, removes the PLT relocation tags if
// the PLT itself went, and rebuilds the segment map. It goes by section sizes, so these have to be
// final.
bool elf_link_strip_empty_dynamic_sections(kov_link_info* info) {
  if (elf_output_is_relocatable(info)) return true;
  elf_link_table* table = table_or_null(info);
  if (table == nullptr) return false;
  kov_section* dynamic = elf_dynamic_object_section(info, ".dynamic");
  if (table->dynamic_object == nullptr || dynamic == nullptr) return true;
  kov_file* output = info->output_file;
  kov_section* rela_dyn = kov_find_section_by_name(output, ".rela.dyn");
  kov_section* rel_dyn = kov_find_section_by_name(output, ".rel.dyn");
  kov_section* plt_out = table->plt_section != nullptr ? table->plt_section->output_section : nullptr;
  kov_section* plt_reloc_out = table->plt_reloc_section != nullptr ? table->plt_reloc_section->output_section : nullptr;
  bool removed = false;
  bool plt_removed = false;
  for (kov_section* s = output->first_section; s != nullptr;) {
    kov_section* next = s->next;
    bool listed = s == rela_dyn || s == rel_dyn || (s == plt_out && plt_out != nullptr) ||
                  (s == plt_reloc_out && plt_reloc_out != nullptr);
    // Other empty sections stay in the output; only the relocation and PLT sections found above
    // are candidates.
    if (s->size == 0 && listed) {
      if (s->prev != nullptr) s->prev->next = s->next;
      else output->first_section = s->next;
      if (s->next != nullptr) s->next->prev = s->prev;
      else output->last_section = s->prev;
      --output->section_count;
      // The input section that stood for the output section goes with it.
      kov_section* gone = s;
      if (s == rela_dyn || s == rel_dyn) {
        gone = s;
      } else if (s == plt_out) {
        gone = table->plt_section;
        plt_removed = true;
      } else {
        gone = table->plt_reloc_section;
      }
      gone->flags |= KOV_SEC_EXCLUDE;
      // Keeps output_section from pointing at a section that is no longer in the output list.
      gone->output_section = &kov_absolute_section;
      removed = true;
    }
    s = next;
  }
  if (plt_removed && dynamic->contents != nullptr) {
    // The PLT tags go; what follows moves up, and the freed slot at the end becomes DT_NULL.
    const elf_size_ops* ops = elf_size(table->dynamic_object);
    // An incomplete entry at the end is left alone: with 16-byte entries and a size of 70, end is
    // 64.
    uint64_t end = dynamic->size - dynamic->size % ops->dyn_size;
    for (uint64_t at = 0; at < end;) {
      elf_dyn_record dyn{};
      ops->decode_dyn(table->dynamic_object, dynamic->contents + at, &dyn);
      if (dyn.d_tag == elf::DT_PLTRELSZ || dyn.d_tag == elf::DT_PLTREL || dyn.d_tag == elf::DT_JMPREL) {
        // With end 80, at 16 and 16-byte entries, 48 bytes move from offset 32 to 16, end drops to
        // 64, and a null entry is written there. The section's size does not change.
        std::memmove(dynamic->contents + at, dynamic->contents + at + ops->dyn_size, end - at - ops->dyn_size);
        end -= ops->dyn_size;
        elf_dyn_record null_entry{elf::DT_NULL, 0};
        ops->encode_dyn(table->dynamic_object, &null_entry, dynamic->contents + end);
        // at stays where it is, because the entry that slid into this slot has to be tested as
        // well.
        continue;
      }
      at += ops->dyn_size;
    }
  }
  if (!removed) return true;
  // The existing map may still list the sections just removed, so it is dropped before a new one
  // is built.
  elf_data(output)->output->segment_map = nullptr;
  return elf_build_segment_map(output, info);
}

// Gives a symbol a place at the end of target, where a copy relocation can put its data at run
// time. The symbol is redefined there and target grows; the relocation itself is not made here.
bool elf_link_place_copy_reloc_symbol(kov_link_info* info, elf_link_entry* entry, kov_section* target) {
  kov_section* from = entry->base.u.defined.section;
  uint64_t value = entry->base.u.defined.value;
  // The symbol's own alignment: its section's, lowered until the value is a multiple of it.
  uint32_t power = from != nullptr ? from->alignment_power : 0;
  // Keeps the shifts below defined, as a shift by 64 would not be. With power 5 and value 0x1008,
  // neither 32 nor 16 divides the value but 8 does, so power ends at 3. A value of 0 keeps the
  // section's full alignment.
  if (power > 63) power = 63;
  while (power > 0 && (value & ((uint64_t{1} << power) - 1)) != 0) --power;
  if (power > target->alignment_power) target->alignment_power = power;
  uint64_t mask = (uint64_t{1} << power) - 1;
  // A size of 0x14 with mask 7 gives offset 0x18. Where rounding up would wrap, the offset becomes
  // UINT64_MAX, and the new size saturates the same way, so an impossible size shows up as huge
  // and not as small.
  uint64_t offset = target->size > UINT64_MAX - mask ? UINT64_MAX : (target->size + mask) & ~mask;
  entry->base.u.defined.section = target;
  entry->base.u.defined.value = offset;
  target->size = offset + entry->size < offset ? UINT64_MAX : offset + entry->size;
  const kov_file* owner = target->owner;
  bool data_external = owner != nullptr && elf_is_elf_file(owner) &&
                       (elf_hooks(owner)->option_bits & elf_option::PROTECTED_DATA_EXTERNAL) != 0;
  // extern_protected_data has three settings: 0 warns, a positive value does not, and a negative
  // one leaves it to the back end's PROTECTED_DATA_EXTERNAL bit. The library may go on using its
  // own copy of protected data, so the two can drift apart. The link continues either way.
  if (entry->protected_shared_definition &&
      (info->extern_protected_data == 0 || (info->extern_protected_data < 0 && !data_external)) &&
      info->callbacks->report_message != nullptr)
    info->callbacks->report_message("%P: copy reloc against protected `%pT' is dangerous\n", elf_entry_name(entry));
  return true;
}

// Counts one dynamic relocation against section and makes sure that a relocation section exists
// for it. pc_relative_count is a share of count, not an addition to it.
bool elf_link_count_dynamic_reloc(kov_link_info* info, kov_file* input, kov_section* section,
                                  elf_dynamic_reloc_count** list, unsigned alignment_power, bool rela,
                                  bool pc_relative) {
  elf_link_table* table = table_or_null(info);
  if (table == nullptr) return false;
  // The first input that needs a dynamic relocation becomes the dynamic object if none has been
  // chosen yet.
  if (table->dynamic_object == nullptr) table->dynamic_object = input;
  if (elf_create_dynamic_reloc_section(section, table->dynamic_object, alignment_power, input, rela) == nullptr)
    return false;
  elf_dynamic_reloc_count* node = *list;
  // Only the head of the list is compared, which is enough while a section's relocations are
  // counted in one run. A section that comes back later gets a second node, and the totals still
  // add up.
  if (node == nullptr || node->section != section) {
    node = static_cast<elf_dynamic_reloc_count*>(kov_pool_zalloc(table->dynamic_object, sizeof *node));
    if (node == nullptr) return false;
    node->section = section;
    node->next = *list;
    *list = node;
  }
  node->count += 1;
  if (pc_relative) node->pc_relative_count += 1;
  return true;
}

// Gives a sized section zeroed contents, or excludes it when nothing was reserved in it. The
// buffer is exactly as long as the section, so the size has to be final. Slots that nobody fills
// later stay zero.
bool elf_link_fill_or_exclude(kov_file* dynamic_object, kov_section* section) {
  if (section->size == 0) {
    section->flags |= KOV_SEC_EXCLUDE;
    return true;
  }
  // Sections such as .dynbss occupy memory only and need no buffer.
  if ((section->flags & KOV_SEC_HAS_CONTENTS) == 0) return true;
  section->contents = static_cast<uint8_t*>(kov_pool_zalloc(dynamic_object, section->size));
  return section->contents != nullptr;
}

// Takes the pc-relative share off each count and unlinks nodes with nothing left: 5 with 2
// pc-relative becomes 3, while 2 with 2 leaves the list. p points at the link itself, so the head
// needs no special case. The subtraction cannot wrap, since elf_link_count_dynamic_reloc raises
// the share only together with the count.
void elf_dynamic_relocs_drop_pc_relative(elf_dynamic_reloc_count** list) {
  for (elf_dynamic_reloc_count** p = list; *p != nullptr;) {
    (*p)->count -= (*p)->pc_relative_count;
    (*p)->pc_relative_count = 0;
    if ((*p)->count == 0) *p = (*p)->next;
    else p = &(*p)->next;
  }
}

// Places _TLS_MODULE_BASE_ at offset 0 of the TLS section as a hidden STT_TLS symbol that is
// forced local. Relocatable output and links without a TLS section need none and succeed.
bool elf_link_define_tls_module_base(kov_link_info* info) {
  elf_link_table* table = table_or_null(info);
  if (table == nullptr || elf_output_is_relocatable(info) || table->tls_section == nullptr) return true;
  kov_link_symbol_entry* e = kov_link_lookup_symbol(info->hash, "_TLS_MODULE_BASE_", true, true, false);
  if (e == nullptr) return true;
  kov_section* tls = table->tls_section;
  const bool collect = (elf_output_hooks(info)->option_bits & elf_option::COLLECT_CONSTRUCTORS) != 0;
  if (!_kov_generic_link_add_one_symbol(info, tls->owner, "_TLS_MODULE_BASE_", KOV_SYM_LOCAL, tls, 0, nullptr, false,
                                        collect, &e))
    return false;
  elf_link_entry* h = elf_entry(e);
  h->type = elf::STT_TLS;
  h->defined_by_object = 1;
  h->other = static_cast<uint8_t>((h->other & ~3u) | elf::STV_HIDDEN);
  elf_link_make_local(info, h, true);
  return true;
}

// -------------------------------------------------------------------------------------------------------------
// Index sections and compatible relocations

bool elf_omit_section_dynsym_default(kov_file*, kov_link_info* info, kov_section* section) {
  const elf_section_private* sp = elf_section_data(section);
  uint32_t type = sp != nullptr ? sp->header.sh_type : elf::SHT_NULL;
  // A true result means that the section gets no dynamic section symbol. Types such as string or
  // relocation tables are turned away here, while SHT_NULL passes because the type may not be set
  // yet.
  if (type != elf::SHT_NULL && type != elf::SHT_PROGBITS && type != elf::SHT_NOBITS) return true;
  elf_link_table* table = table_or_null(info);
  if (table == nullptr) return true;
  // Once an index section is chosen, the answer depends only on whether section is one of the
  // chosen ones.
  if (table->text_index_section != nullptr)
    return section != table->text_index_section && section != table->data_index_section;
  if (table->dynamic_object == nullptr || section->name == nullptr) return true;
  kov_section* made = kov_find_linker_made_section(table->dynamic_object, section->name);
  return made == nullptr || made->output_section != section;
}

// Takes the same arguments as elf_omit_section_dynsym_default, so either can stand in for the
// other.
bool elf_omit_all_section_dynsyms(kov_file*, kov_link_info*, kov_section*) { return true; }

namespace {

// The first section a filter takes that is not thread-local; the last thread-local one when all are.
template <typename Filter>
kov_section* first_not_thread_local(kov_file* output, Filter take) {
  kov_section* last_tls = nullptr;
  for (kov_section* s = output->first_section; s != nullptr; s = s->next) {
    if (!take(s)) continue;
    if ((s->flags & KOV_SEC_THREAD_LOCAL) == 0) return s;
    last_tls = s;
  }
  return last_tls;
}

bool allocated_kept(const kov_section* s) { return (s->flags & KOV_SEC_ALLOC) != 0 && (s->flags & KOV_SEC_EXCLUDE) == 0; }

}  // namespace

void elf_choose_text_index_section(kov_file* output, kov_link_info* info) {
  elf_link_table* table = table_or_null(info);
  if (table == nullptr) return;
  kov_section* chosen = first_not_thread_local(output, [&](kov_section* s) {
    return allocated_kept(s) && !elf_omit_section_dynsym_default(output, info, s);
  });
  // Stored only after the search, because elf_omit_section_dynsym_default changes its rule as soon
  // as text_index_section is set.
  table->text_index_section = chosen;
}

void elf_choose_text_and_data_index_sections(kov_file* output, kov_link_info* info) {
  elf_link_table* table = table_or_null(info);
  if (table == nullptr) return;
  kov_section* data = first_not_thread_local(output, [&](kov_section* s) {
    return allocated_kept(s) && (s->flags & KOV_SEC_READONLY) == 0 &&
           !elf_omit_section_dynsym_default(output, info, s);
  });
  // Storing this before the text search does not disturb it: the filter's rule changes with
  // text_index_section, which is still to be set.
  table->data_index_section = data;
  kov_section* text = nullptr;
  for (kov_section* s = output->first_section; s != nullptr && text == nullptr; s = s->next)
    if (allocated_kept(s) && (s->flags & KOV_SEC_READONLY) != 0 && !elf_omit_section_dynsym_default(output, info, s))
      text = s;
  // Without a read-only candidate both fields name the same section, so relocations against text
  // still have a section symbol to refer to if a writable one was found.
  table->text_index_section = text != nullptr ? text : data;
}

// The strictest rule: the two vectors have to be the same object, not merely alike.
bool elf_relocs_compatible_same_vector(const kov_target_vector* input, const kov_target_vector* output) {
  return input == output;
}

// Two different ELF vectors match when their back ends share the architecture and the same
// reloc_targets_compatible function. A back end that installs another function thus matches only
// those that install it too.
bool elf_relocs_compatible_default(const kov_target_vector* input, const kov_target_vector* output) {
  if (input == output) return true;
  // The flavour is tested before the casts below, because only an ELF vector's backend_data can be
  // read as elf_backend_hooks.
  if (input == nullptr || output == nullptr || input->flavour != KOV_FLAVOUR_ELF || output->flavour != KOV_FLAVOUR_ELF ||
      input->backend_data == nullptr || output->backend_data == nullptr)
    return false;
  const auto* a = static_cast<const elf_backend_hooks*>(input->backend_data);
  const auto* b = static_cast<const elf_backend_hooks*>(output->backend_data);
  return a->architecture == b->architecture && a->reloc_targets_compatible == b->reloc_targets_compatible;
}
