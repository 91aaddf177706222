// Sizing the dynamic sections: exported symbols, symbol versions with their definition and requirement sections, the
// back end's placing of dynamic symbols, the stack flags and the .dynamic entries that name tables and strings.
#include "kov/elf-eh-frame.h"
#include "kov/elflink.h"

#include "support/paths.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Settles what the dynamic sections hold and how large they are. elf_link_size_dynamic_sections
// runs the stages in a fixed order, and the walkers near the end of the file do the work for one
// symbol at a time. Symbols are exported, tied to script versions and swept before library
// requirements are gathered, since requirement numbers go on where the definitions stop. The
// stages share the link table, the version list in info, the dynamic strings and the counts in the
// output's file data. A walker reports trouble through the failed flag of its walk record.
constexpr uint32_t VERDEF_SIZE = 20;
// One of these per name: a version has one for itself and one for each version it depends on.
constexpr uint32_t VERDAUX_SIZE = 8;
// A requirement is one such record for the library, followed by one VERNAUX_SIZE record per
// version used from it.
constexpr uint32_t VERNEED_SIZE = 16;
constexpr uint32_t VERNAUX_SIZE = 16;

// Callers pass 0 where the value is an address or size not known yet; the entry must take its room
// in .dynamic now, while sizes are settled.
bool append(kov_link_info* info, uint64_t tag, uint64_t value) { return elf_link_append_dynamic_entry(info, tag, value); }

// A string of the dynamic string table, copied in; its number.
bool add_string(elf_link_table* table, const char* text, bool copy, uint64_t* number) {
  *number = elf_strtab_add_string(table->dynamic_strings, text, copy);
  // On failure *number holds ELF_STRTAB_FAILED, so callers must test the result before they use
  // the number.
  return *number != ELF_STRTAB_FAILED;
}

bool collect_flag(const kov_file* file) {
  return (elf_hooks(file)->option_bits & elf_option::COLLECT_CONSTRUCTORS) != 0;
}

// The version text of a versioned name: after "@@" or "@".
const char* version_text_of(const char* name) {
  // foo@V1 and foo@@V1 both give V1, as a pointer into the name. A name without a marker gives
  // null, and foo@ gives an empty text, which callers test for separately.
  const char* at = std::strchr(name, '@');
  if (at == nullptr) return nullptr;
  return at + (at[1] == '@' ? 2 : 1);
}

// The nodes of the version script that define versions: an anonymous first node defines none.
kov_version_node* first_version_node(kov_link_info* info) {
  // Null when there is no script or the script has just an anonymous node.
  kov_version_node* n = info->version_info;
  if (n != nullptr && n->number == 0) n = n->next;
  return n;
}

unsigned dependency_count(const kov_version_node* n) {
  unsigned count = 0;
  for (const kov_version_dependency* d = n->dependencies; d != nullptr; d = d->next) ++count;
  return count;
}

// A version's name as a global absolute symbol of the dynamic object, made dynamic.
elf_link_entry* define_version_symbol(kov_link_info* info, kov_file* dyn, const char* name, kov_version_node* node) {
  kov_link_symbol_entry* e = nullptr;
  if (!_kov_generic_link_add_one_symbol(info, dyn, name, KOV_SYM_GLOBAL, &kov_absolute_section, 0, nullptr, false,
                                        collect_flag(dyn), &e) ||
      e == nullptr)
    return nullptr;
  elf_link_entry* h = elf_entry(e);
  // The entry is marked as defined by an object of the link with no non-ELF history, so
  // elf_link_fix_symbol_flags leaves these flags alone.
  h->seen_outside_elf = 0;
  h->defined_by_object = 1;
  h->type = elf::STT_OBJECT;
  h->version.node = node;
  // Being dynamic gives the name a place among the dynamic strings, which
  // build_version_definitions reads back through dynamic_string_index.
  return elf_link_make_symbol_dynamic(info, h) ? h : nullptr;
}

// Literal global patterns of the script that a definition already gives a version to (name@V or name@@V).
bool mark_versioned_patterns(kov_file* output, kov_link_info* info) {
  // A target may put a character before symbol names; the link table holds names with it, while
  // script patterns are written without.
  char leading = output->target != nullptr ? output->target->leading_char : 0;
  for (kov_version_node* node = info->version_info; node != nullptr; node = node->next) {
    for (kov_version_pattern* p = node->globals.list; p != nullptr; p = p->next) {
      // Wildcards name no single symbol to look up, and an unnamed node has no version to append.
      if (!p->literal || p->already_versioned || p->pattern == nullptr || node->name == nullptr) continue;
      std::string name;
      if (leading != 0) name += leading;
      name += p->pattern;
      name += '@';
      // Remembers the place right after the marker. For pattern foo in node V1 the first lookup is
      // foo@V1; inserting at position 4 makes foo@@V1 for the second.
      size_t at = name.size();
      name += node->name;
      auto* e = elf_entry(kov_link_lookup_symbol(info->hash, name.c_str(), false, false, false));
      if (e == nullptr || !elf_entry_is_defined(e)) {
        name.insert(at, "@");
        e = elf_entry(kov_link_lookup_symbol(info->hash, name.c_str(), false, false, false));
      }
      // A definition that a shared library takes part in does not count, as the script speaks
      // about the output's own symbols.
      if (e != nullptr && elf_entry_is_defined(e) && !e->defined_by_shared) p->already_versioned = 1;
    }
  }
  return true;
}

// Names all unmatched literal patterns before it fails, so one link shows the whole list. It reads
// the marks mark_versioned_patterns sets and must run after it.
bool report_undefined_versions(kov_link_info* info) {
  if (info->allow_undefined_version) return true;
  bool any = false;
  for (kov_version_node* node = info->version_info; node != nullptr; node = node->next)
    for (kov_version_pattern* p = node->globals.list; p != nullptr; p = p->next)
      if (p->literal && !p->already_versioned && !p->used_by_script) {
        kov_report_error("%s: undefined version: %s", p->pattern, node->name != nullptr ? node->name : "");
        any = true;
      }
  if (!any) return true;
  kov_set_error(KOV_ERR_BAD_VALUE);
  return false;
}

// Null is accepted because callers pass the result of a section lookup straight in.
void exclude(kov_section* s) {
  if (s != nullptr) s->flags |= KOV_SEC_EXCLUDE;
}

// .zul.version_d: the base version (the output's own name), an optional default version, one record per version of
// the script with the names of the versions it depends on.
bool build_version_definitions(kov_file* output, kov_link_info* info, elf_link_table* table, const char* soname,
                               uint64_t soname_number) {
  kov_section* section = elf_dynamic_object_section(info, ".zul.version_d");
  kov_version_node* nodes = first_version_node(info);
  const bool with_default = info->create_default_symbol_version;
  // With neither script versions nor a default version, not even a base record is written, and the
  // section is dropped from the output.
  if (nodes == nullptr && !with_default) {
    exclude(section);
    return true;
  }
  if (section == nullptr) {
    kov_assertion_failed(__FILE__, __LINE__);
    return false;
  }
  // Base record and name take 28 bytes and a default version 20 more. The loop adds, for a version
  // with two dependencies, 20 + 8 * 3 = 44. The total must equal what the encoding below steps
  // over, since the buffer has exactly this size.
  uint64_t size = VERDEF_SIZE + VERDAUX_SIZE + (with_default ? VERDEF_SIZE : 0);
  uint32_t count = 1 + (with_default ? 1 : 0);
  for (kov_version_node* n = nodes; n != nullptr; n = n->next) {
    if (n->number == 0) continue;
    size += VERDEF_SIZE + VERDAUX_SIZE * (1 + uint64_t{dependency_count(n)});
    ++count;
  }
  auto* contents = static_cast<uint8_t*>(kov_pool_zalloc(output, size));
  if (contents == nullptr) return false;
  section->contents = contents;
  section->size = size;

  const char* base_name;
  uint64_t base_number;
  if (soname != nullptr) {
    base_name = soname;
    base_number = soname_number;
    // DT_SONAME already added this string, so a second use is counted instead of adding it again.
    elf_strtab_ref(table->dynamic_strings, base_number);
  } else {
    // Without a soname, the output's file name without its directories serves as the base version.
    base_name = path_base_name(output->name);
    if (!add_string(table, base_name, false, &base_number)) return false;
  }
  uint32_t base_hash = elf_sysv_hash(base_name);
  kov_file* dyn = table->dynamic_object;

  uint8_t* at = contents;
  elf_version_def def{};
  def.vd_version = 1;
  def.vd_flags = elf::VER_FLG_BASE;
  def.vd_ndx = 1;
  def.vd_cnt = 1;
  def.vd_hash = base_hash;
  // With a default version, the base record and the default record share the one auxiliary record after both.
  def.vd_aux = with_default ? 2 * VERDEF_SIZE : VERDEF_SIZE;
  def.vd_next = with_default ? VERDEF_SIZE : VERDEF_SIZE + VERDAUX_SIZE;
  elf_encode_verdef(output, &def, at);
  at += VERDEF_SIZE;
  if (with_default) {
    if (define_version_symbol(info, dyn, base_name, nullptr) == nullptr) return false;
    elf_version_def d2{};
    d2.vd_version = 1;
    d2.vd_ndx = 2;
    d2.vd_cnt = 1;
    d2.vd_hash = base_hash;
    // Offsets count from the start of their own record. The shared auxiliary record lies at 40:
    // the base record at 0 reaches it with 40, this one at 20 with 20.
    d2.vd_aux = VERDEF_SIZE;
    // Zero ends the list. Otherwise 28 steps over this record and the shared auxiliary record to
    // the first script version.
    d2.vd_next = nodes != nullptr ? VERDEF_SIZE + VERDAUX_SIZE : 0;
    elf_encode_verdef(output, &d2, at);
    at += VERDEF_SIZE;
  }
  elf_version_def_aux aux{};
  aux.vda_name = static_cast<uint32_t>(base_number);
  elf_encode_verdaux(output, &aux, at);
  at += VERDAUX_SIZE;

  for (kov_version_node* n = nodes; n != nullptr; n = n->next) {
    if (n->number == 0) continue;
    // Makes the version's name a dynamic symbol, so the record below can name itself by that
    // symbol's string.
    elf_link_entry* h = define_version_symbol(info, dyn, n->name, n);
    if (h == nullptr) return false;
    unsigned deps = dependency_count(n);
    kov_version_node* next = n->next;
    if (next != nullptr && next->number == 0 && next->next != nullptr) kov_assertion_failed(__FILE__, __LINE__);
    // vd_next must be 0 on the last record, so it depends on whether another numbered node comes
    // after this one.
    bool follows = next != nullptr && next->number != 0;
    elf_version_def v{};
    v.vd_version = 1;
    // A version without patterns that no symbol uses is marked weak. The used flag is set while
    // symbols are given versions, so that walk must come before this.
    v.vd_flags = n->globals.list == nullptr && n->locals.list == nullptr && !n->used ? elf::VER_FLG_WEAK : 0;
    // Index 1 is the base and 2 the default version if there is one, so node 1 becomes 2 or 3.
    // hash_and_version_entries computes the same number for each symbol's version entry.
    v.vd_ndx = static_cast<uint16_t>(n->number + (with_default ? 2 : 1));
    v.vd_cnt = static_cast<uint16_t>(deps + 1);
    v.vd_hash = elf_sysv_hash(n->name);
    v.vd_aux = VERDEF_SIZE;
    // Skips this record and all its names: with two dependencies 20 + 8 * 3 = 44 bytes to the next
    // version.
    v.vd_next = follows ? VERDEF_SIZE + VERDAUX_SIZE * (deps + 1) : 0;
    elf_encode_verdef(output, &v, at);
    at += VERDEF_SIZE;
    elf_version_def_aux a{};
    a.vda_name = h->dynamic_string_index;
    // The record is a further user of the string besides the symbol itself, so it takes its own
    // reference.
    elf_strtab_ref(table->dynamic_strings, a.vda_name);
    a.vda_next = deps != 0 ? VERDAUX_SIZE : 0;
    // Kept so that a later version depending on this one can name it without another string
    // lookup.
    n->name_string = a.vda_name;
    elf_encode_verdaux(output, &a, at);
    at += VERDAUX_SIZE;
    for (kov_version_dependency* d = n->dependencies; d != nullptr; d = d->next) {
      elf_version_def_aux da{};
      if (d->node != nullptr && d->node->name_string > 0) {
        da.vda_name = static_cast<uint32_t>(d->node->name_string);
        elf_strtab_ref(table->dynamic_strings, da.vda_name);
      }
      da.vda_next = d->next != nullptr ? VERDAUX_SIZE : 0;
      elf_encode_verdaux(output, &da, at);
      at += VERDAUX_SIZE;
    }
  }
  // This count goes into DT_VERDEFNUM and is also where build_version_requirements starts its
  // numbering.
  elf_data(output)->version_def_count = count;
  return true;
}

// .zul.version_r: one record per needed library whose versions the output's dynamic symbols use.
bool build_version_requirements(kov_file* output, kov_link_info* info, elf_link_table* table) {
  elf_file_data* od = elf_data(output);
  // Numbering goes on after the definitions. With none it starts at 1, and the first required
  // version gets index 2; with definitions 1 to 3 it starts at 3, and the first gets index 4.
  elf_version_need_walk walk{info, false, od->version_def_count == 0 ? 1u : od->version_def_count};
  kov_link_walk_symbols(&table->base, elf_link_note_version_need, &walk);
  if (walk.failed) return false;
  kov_section* section = elf_dynamic_object_section(info, ".zul.version_r");
  // The walk fills this list, so an empty one means that no dynamic symbol needs a library's
  // version.
  if (od->version_needs == nullptr) {
    exclude(section);
    return true;
  }
  if (section == nullptr) {
    kov_assertion_failed(__FILE__, __LINE__);
    return false;
  }
  // Two libraries with one and two versions used take 2 * 16 + 3 * 16 = 80 bytes.
  uint64_t size = 0;
  uint32_t requirements = 0;
  for (elf_version_need* n = od->version_needs; n != nullptr; n = n->next) {
    ++requirements;
    size += VERNEED_SIZE;
    for (elf_version_need_aux* a = n->aux; a != nullptr; a = a->next) size += VERNAUX_SIZE;
  }
  auto* contents = static_cast<uint8_t*>(kov_pool_zalloc(output, size));
  if (contents == nullptr) return false;
  section->contents = contents;
  section->size = size;
  uint8_t* at = contents;
  for (elf_version_need* n = od->version_needs; n != nullptr; n = n->next) {
    uint16_t count = 0;
    for (elf_version_need_aux* a = n->aux; a != nullptr; a = a->next) ++count;
    // The library's dt_name goes before its file name, which is used without directories.
    const char* file_name = elf_data(n->file)->dt_name != nullptr ? elf_data(n->file)->dt_name
                                                                  : path_base_name(n->file->name);
    uint64_t number;
    if (!add_string(table, file_name, false, &number)) return false;
    n->vn_version = 1;
    n->vn_cnt = count;
    n->vn_file = static_cast<uint32_t>(number);
    n->vn_aux = VERNEED_SIZE;
    // From one library's record to the next, over its version records: two versions give 16 * 3 =
    // 48. The last library gets 0, which ends the list.
    n->vn_next = n->next != nullptr ? VERNEED_SIZE * (uint32_t{count} + 1) : 0;
    n->file_name = file_name;
    elf_encode_verneed(output, n, at);
    at += VERNEED_SIZE;
    for (elf_version_need_aux* a = n->aux; a != nullptr; a = a->next) {
      // The loader compares hashes before names, so this must be the same hash function the
      // definitions use.
      a->vna_hash = elf_sysv_hash(a->name);
      if (!add_string(table, a->name, false, &number)) return false;
      a->vna_name = static_cast<uint32_t>(number);
      a->vna_next = a->next != nullptr ? VERNAUX_SIZE : 0;
      elf_encode_vernaux(output, a, at);
      at += VERNAUX_SIZE;
    }
  }
  od->version_need_count = requirements;
  return true;
}

// The stack segment's flags: asked for, or gathered from the inputs' stack notes.
void settle_stack_flags(kov_file* output, kov_link_info* info) {
  elf_output_state* out = elf_data(output)->output;
  if (out == nullptr) return;
  // Tested before noexecstack, so it wins when both are set. In both cases the inputs are not
  // looked at.
  if (info->execstack) {
    out->stack_flags = elf::PF_R | elf::PF_W | elf::PF_X;
    return;
  }
  if (info->noexecstack) {
    out->stack_flags = elf::PF_R | elf::PF_W;
    return;
  }
  const bool default_exec = (elf_hooks(output)->option_bits & elf_option::EXEC_STACK_DEFAULT) != 0;
  kov_section* note = nullptr;
  bool executable = false;
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    // Shared libraries, executables, plugin files and files the linker made have no say about the
    // stack, and neither have inputs without sections or with symbols alone.
    if ((f->flags & (KOV_FILE_DYNAMIC | KOV_FILE_EXEC_P | KOV_FILE_PLUGIN | KOV_FILE_LINKER_CREATED)) != 0) continue;
    if (f->first_section == nullptr || f->first_section->info_type == KOV_SEC_INFO_JUST_SYMS) continue;
    if (kov_section* s = kov_find_section_by_name(f, ".note.ZUL-stack"); s != nullptr) {
      // One input that asks for an executable stack decides for the whole output; the loop does
      // not take the demand back. An input without a note counts as asking just on targets where
      // that is the default.
      if ((s->flags & KOV_SEC_CODE) != 0) executable = true;
      note = s;
    } else if (default_exec) {
      executable = true;
    }
  }
  // With no note in the inputs and no stack size given, the flags keep the value they had.
  if (note != nullptr || info->stacksize > 0)
    out->stack_flags = elf::PF_R | elf::PF_W | (executable ? elf::PF_X : 0u);
  // A relocatable output hands the demand on to the next link through the code flag of its own
  // note section.
  if (note != nullptr && executable && elf_output_is_relocatable(info) && note->output_section != nullptr &&
      !kov_is_absolute_section(note->output_section))
    note->output_section->flags |= KOV_SEC_CODE;
}

// An output section that input sections went into.
bool has_input(kov_file* output, const char* name) {
  kov_section* s = kov_find_section_by_name(output, name);
  return s != nullptr && s->linker_has_input;
}

bool add_array_tags(kov_file* output, kov_link_info* info) {
  if (has_input(output, ".preinit_array")) {
    // ELF allows .preinit_array in an executable alone. The loop names each ELF input that has
    // such a section once, and the link fails afterwards.
    if (!elf_output_is_executable(info)) {
      bool reported = false;
      for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
        if (!elf_is_elf_file(f)) continue;
        for (kov_section* s = f->first_section; s != nullptr; s = s->next)
          if (elf_section_data(s) != nullptr && elf_section_data(s)->header.sh_type == elf::SHT_PREINIT_ARRAY) {
            kov_report_error("%pB: .preinit_array section is not allowed in DSO", f);
            reported = true;
            break;
          }
      }
      (void)reported;
      kov_set_error(KOV_ERR_NONREPRESENTABLE);
      return false;
    }
    if (!append(info, elf::DT_PREINIT_ARRAY, 0) || !append(info, elf::DT_PREINIT_ARRAYSZ, 0)) return false;
  }
  if (has_input(output, ".init_array") &&
      (!append(info, elf::DT_INIT_ARRAY, 0) || !append(info, elf::DT_INIT_ARRAYSZ, 0)))
    return false;
  if (has_input(output, ".fini_array") &&
      (!append(info, elf::DT_FINI_ARRAY, 0) || !append(info, elf::DT_FINI_ARRAYSZ, 0)))
    return false;
  return true;
}

// The lookup creates no entry. A null or unknown name, or one that object files neither define nor
// reference, gives false, so .dynamic does not point at a function that is not there.
bool function_used(kov_link_info* info, const char* name) {
  if (name == nullptr) return false;
  elf_link_entry* e = elf_entry(kov_link_lookup_symbol(info->hash, name, false, false, false));
  return e != nullptr && elf_entry_is_referenced_or_defined_by_object(e);
}

// The .dynamic entries of a dynamic link that name strings, functions, arrays and the symbol and string tables.
bool add_dynamic_link_tags(kov_file* output, const char* run_path, const char* filter_library, const char* audit,
                           const char* dependency_audit, const char* const* auxiliary_filters, kov_link_info* info,
                           elf_link_table* table, kov_section** interpreter) {
  *interpreter = elf_dynamic_object_section(info, ".interp");
  if (*interpreter == nullptr && elf_output_is_executable(info) && !info->nointerp)
    kov_assertion_failed(__FILE__, __LINE__);
  if (info->symbolic) {
    if (!append(info, elf::DT_SYMBOLIC, 0)) return false;
    // This bit reaches the file only if add_version_and_flag_tags writes DT_FLAGS later, so the
    // older DT_SYMBOLIC entry is added as well.
    info->flags |= elf::DF_SYMBOLIC;
  }
  uint64_t number;
  if (run_path != nullptr) {
    // The same string goes under one tag or the other. The loader searches DT_RPATH before
    // LD_LIBRARY_PATH and DT_RUNPATH after it.
    if (!add_string(table, run_path, true, &number) ||
        !append(info, info->new_dtags ? elf::DT_RUNPATH : elf::DT_RPATH, number))
      return false;
  }
  if (filter_library != nullptr &&
      (!add_string(table, filter_library, true, &number) || !append(info, elf::DT_FILTER, number)))
    return false;
  // The array ends with a null pointer, and each library gets an entry of its own, in the order
  // given.
  for (const char* const* p = auxiliary_filters; p != nullptr && *p != nullptr; ++p)
    if (!add_string(table, *p, true, &number) || !append(info, elf::DT_AUXILIARY, number)) return false;
  if (audit != nullptr && (!add_string(table, audit, true, &number) || !append(info, elf::DT_AUDIT, number)))
    return false;
  if (dependency_audit != nullptr &&
      (!add_string(table, dependency_audit, true, &number) || !append(info, elf::DT_DEPAUDIT, number)))
    return false;

  // Runs before the back end sizes its sections, because settling can still make symbols dynamic
  // and decides which of them keep a PLT entry.
  elf_link_walk walk{info, false};
  kov_link_walk_symbols(&table->base, elf_link_settle_dynamic_symbol, &walk);
  if (walk.failed) return false;

  if (function_used(info, info->init_function) && !append(info, elf::DT_INIT, 0)) return false;
  if (function_used(info, info->fini_function) && !append(info, elf::DT_FINI, 0)) return false;
  if (!add_array_tags(output, info)) return false;

  kov_section* dynstr = elf_dynamic_object_section(info, ".dynstr");
  // A .dynstr sent to the absolute section was discarded, and without strings the entries for
  // hash, symbol and string tables would point at nothing.
  if (dynstr != nullptr && (dynstr->output_section == nullptr || !kov_is_absolute_section(dynstr->output_section))) {
    const elf_backend_hooks* bed = elf_hooks(output);
    if (info->emit_hash && !append(info, elf::DT_HASH, 0)) return false;
    // A back end that records hash symbols in its own way gets no standard entry here.
    if (info->emit_zul_hash && bed->record_alternative_hash_symbol == nullptr && !append(info, elf::DT_ZUL_HASH, 0))
      return false;
    if (!append(info, elf::DT_STRTAB, 0) || !append(info, elf::DT_SYMTAB, 0) ||
        !append(info, elf::DT_STRSZ, elf_strtab_count(table->dynamic_strings)) ||
        !append(info, elf::DT_SYMENT, bed->size_ops->symbol_size))
      return false;
    if (info->zul_flags_1 != 0 && !append(info, elf::DT_ZUL_FLAGS_1, info->zul_flags_1)) return false;
  }
  return true;
}

// The entries that follow the back end's sizing: versions and flags.
bool add_version_and_flag_tags(kov_file* output, kov_link_info* info) {
  elf_file_data* od = elf_data(output);
  if (od->version_def_count != 0 &&
      (!append(info, elf::DT_VERDEF, 0) || !append(info, elf::DT_VERDEFNUM, od->version_def_count)))
    return false;
  // DF_STATIC_TLS has no older entry of its own, so it forces DT_FLAGS even without new_dtags.
  // Immediate binding does have one, DT_BIND_NOW, used when DT_FLAGS is not written.
  if ((info->new_dtags && info->flags != 0) || (info->flags & elf::DF_STATIC_TLS) != 0) {
    if (!append(info, elf::DT_FLAGS, info->flags)) return false;
  } else if ((info->flags & elf::DF_BIND_NOW) != 0) {
    if (!append(info, elf::DT_BIND_NOW, 0)) return false;
  }
  if (info->flags_1 != 0) {
    // These ask things of a library's loading that an executable cannot be asked.
    if (elf_output_is_executable(info)) info->flags_1 &= ~(elf::DF_1_NODELETE | elf::DF_1_INITFIRST | elf::DF_1_NOOPEN);
    if (!append(info, elf::DT_FLAGS_1, info->flags_1)) return false;
  }
  if (od->version_need_count != 0 &&
      (!append(info, elf::DT_VERNEED, 0) || !append(info, elf::DT_VERNEEDNUM, od->version_need_count)))
    return false;
  // The version table makes sense only beside definitions or requirements. Without either, the
  // renumbering is not run from here; with them, a result of at most 1 means there is no real
  // dynamic symbol to version.
  if ((od->version_def_count == 0 && od->version_need_count == 0) ||
      elf_link_renumber_dynamic_symbols(output, info, nullptr) <= 1)
    exclude(elf_dynamic_object_section(info, ".zul.version"));
  return true;
}

}  // namespace

// A null link table is no error: nothing is sized and the result is true. A link without a dynamic
// object still goes through the sweep, the back end's presizing, the stack flags and the choice of
// the exception header.
bool elf_link_size_dynamic_sections(kov_file* output, const char* soname, const char* run_path,
                                    const char* filter_library, const char* audit, const char* dependency_audit,
                                    const char* const* auxiliary_filters, kov_link_info* info,
                                    kov_section** interpreter) {
  *interpreter = nullptr;
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr) return true;
  if (!elf_is_elf_file(output) || elf_data(output) == nullptr) {
    kov_set_error(KOV_ERR_INVALID_OPERATION);
    return false;
  }
  // The dynamic object can exist before its sections are made, so both are tested; the version and
  // tag stages need the sections.
  const bool dynamic_link = table->dynamic_object != nullptr && table->dynamic_sections_made;
  const elf_backend_hooks* bed = elf_hooks(output);

  if (dynamic_link) {
    elf_link_walk walk{info, false};
    // An executable of a dynamic link is walked even without export_dynamic, because single
    // symbols may carry export_requested.
    if (info->export_dynamic || (elf_output_is_executable(info) && info->dynamic)) {
      kov_link_walk_symbols(&table->base, elf_link_export_symbol, &walk);
      if (walk.failed) return false;
    }
    // Kept beyond the DT_SONAME entry, since the base version record refers to the same string.
    uint64_t soname_number = 0;
    if (soname != nullptr &&
        (!add_string(table, soname, true, &soname_number) || !append(info, elf::DT_SONAME, soname_number)))
      return false;
    if (!mark_versioned_patterns(output, info)) return false;
    // May append nodes to the version list and marks nodes as used, so the definitions can be
    // sized and written only after this walk.
    kov_link_walk_symbols(&table->base, elf_link_assign_symbol_version, &walk);
    if (walk.failed) return false;
    if (!report_undefined_versions(info)) return false;
    if (!build_version_definitions(output, info, table, soname, soname_number)) return false;
  }
  // Swept before the requirements are gathered, so those are based on the flags the sweep leaves
  // behind.
  if (info->gc_sections && (bed->option_bits & elf_option::SUPPORTS_GC) != 0) {
    elf_link_walk walk{info, false};
    kov_link_walk_symbols(&table->base, elf_link_sweep_gc_symbol, &walk);
  }
  // Needs version_def_count, which build_version_definitions has set, to number the required
  // versions.
  if (dynamic_link && !build_version_requirements(output, info, table)) return false;

  // From here on a new entry has no GOT or PLT offset, rather than a count.
  table->got_start = table->got_no_offset;
  table->plt_start = table->plt_no_offset;

  if (elf_output_is_relocatable(info) && !elf_link_size_group_sections(info)) return false;
  if (bed->presize_dynamic_sections != nullptr && !bed->presize_dynamic_sections(output, info)) return false;
  settle_stack_flags(output, info);
  if (table->dynamic_object == nullptr) return elf_link_decide_eh_frame_header(output, info);

  if (dynamic_link && !add_dynamic_link_tags(output, run_path, filter_library, audit, dependency_audit,
                                             auxiliary_filters, info, table, interpreter))
    return false;
  if (!elf_link_decide_eh_frame_header(output, info)) return false;
  // The back end may still add flags and entries while it sizes, so versions and flags are put
  // into .dynamic after it.
  if (bed->size_dynamic_sections != nullptr && !bed->size_dynamic_sections(output, info)) return false;
  if (dynamic_link && !add_version_and_flag_tags(output, info)) return false;
  return true;
}

// -------------------------------------------------------------------------------------------------------------
// Link-table walkers

bool elf_link_export_symbol(kov_link_symbol_entry* entry, void* data) {
  auto* walk = static_cast<elf_link_walk*>(data);
  elf_link_entry* h = elf_entry(entry);
  // The entry an indirect one leads to is in the same table and is reached by the walk itself.
  if (h->base.state == LINK_SYM_INDIRECT) return true;
  kov_link_info* info = walk->info;
  if (!info->export_dynamic && !h->export_requested) return true;
  // A symbol the version script keeps local is passed over without a message; just a failure to
  // make one dynamic ends the walk.
  if (h->dynamic_index == -1 && elf_entry_is_referenced_or_defined_by_object(h) &&
      !kov_symbol_hidden_by_version(info->version_info, elf_entry_name(h)) &&
      !elf_link_make_symbol_dynamic(info, h)) {
    walk->failed = true;
    return false;
  }
  return true;
}

// Finding no node is not a failure: the result is true and *found stays null. *hide is set here
// but not cleared, so the caller must start it at false.
bool elf_link_find_script_version(kov_link_info* info, elf_link_entry* entry, const char* version,
                                  kov_version_node** found, bool* hide) {
  *found = nullptr;
  for (kov_version_node* node = info->version_info; node != nullptr; node = node->next) {
    if (node->name == nullptr || std::strcmp(node->name, version) != 0) continue;
    const char* name = elf_entry_name(entry);
    const char* at = std::strchr(name, '@');
    // Script patterns are written without versions, so foo@V1 is matched as foo.
    std::string base(name, at != nullptr ? static_cast<size_t>(at - name) : std::strlen(name));
    entry->version.node = node;
    node->used = true;
    *found = node;
    // A global pattern wins over a local one of the same node, so local patterns are tried just
    // when no global one matches.
    bool global = node->globals.list != nullptr && node->globals.match != nullptr &&
                  node->globals.match(node->globals.list, nullptr, base.c_str()) != nullptr;
    bool local = !global && node->locals.list != nullptr && node->locals.match != nullptr &&
                 node->locals.match(node->locals.list, nullptr, base.c_str()) != nullptr;
    // A symbol that is not dynamic needs no hiding, and export_dynamic overrides the script's
    // local patterns here.
    if (local && entry->dynamic_index != -1 && !info->export_dynamic) *hide = true;
    return true;
  }
  return true;
}

bool elf_link_assign_symbol_version(kov_link_symbol_entry* entry, void* data) {
  auto* walk = static_cast<elf_link_walk*>(data);
  kov_link_info* info = walk->info;
  elf_link_entry* h = elf_entry(entry);
  // Puts defined_by_object right first; the next test and the choice of a version depend on it.
  if (!elf_link_fix_symbol_flags(h, walk)) return false;
  if (!h->defined_by_object && !elf_entry_is_common_definition(h)) {
    // Defined in a section the link dropped: nothing outside the output may see it.
    if (elf_entry_is_defined(h) && h->base.u.defined.section != nullptr &&
        kov_is_discarded_section(h->base.u.defined.section))
      elf_link_make_local(info, h, true);
    return true;
  }
  bool hide = false;
  const char* name = elf_entry_name(h);
  // A marker in the name picks the node of that name. Without one, the script's patterns decide
  // further down.
  if (std::strchr(name, '@') != nullptr && h->version.node == nullptr) {
    const char* version = version_text_of(name);
    if (version == nullptr || *version == '\0') return true;
    kov_version_node* node = nullptr;
    if (!elf_link_find_script_version(info, h, version, &node, &hide)) {
      walk->failed = true;
      return false;
    }
    if (hide) elf_link_make_local(info, h, true);
    if (node == nullptr) {
      // A shared library must declare its versions in the script, so an unknown one is an error
      // there.
      if (!elf_output_is_executable(info)) {
        kov_report_error("%pB: version node not found for symbol %s", info->output_file, name);
        kov_set_error(KOV_ERR_BAD_VALUE);
        walk->failed = true;
        return false;
      }
      // A version node matters just for symbols that get into .dynsym.
      if (h->dynamic_index == -1) return true;
      // An executable may define versions no script names: each becomes a node of its own.
      auto* made = static_cast<kov_version_node*>(kov_pool_zalloc(info->output_file, sizeof(kov_version_node)));
      if (made == nullptr) {
        walk->failed = true;
        return false;
      }
      // Points into the symbol's own name without a copy, so it relies on the entry's name staying
      // in place.
      made->name = version;
      // No string yet; build_version_definitions fills this in when it writes the node.
      made->name_string = -1;
      made->used = true;
      uint32_t existing = 0;
      kov_version_node** link = &info->version_info;
      for (kov_version_node* n = info->version_info; n != nullptr; n = n->next) {
        // Counts the nodes without an anonymous first one, so a list of an anonymous node and
        // versions 1 and 2 gives the new node number 3. The walk leaves link at the final next
        // pointer, and appending there keeps the list in number order.
        if (!(n == info->version_info && n->number == 0)) ++existing;
        link = &n->next;
      }
      made->number = existing + 1;
      *link = made;
      h->version.node = made;
      return true;
    }
  }
  // A symbol hidden just above is not looked up again, and neither is one that already has its
  // node.
  if (!hide && h->version.node == nullptr && info->version_info != nullptr) {
    h->version.node = kov_version_for_symbol(info->version_info, name, &hide);
    if (hide) elf_link_make_local(info, h, true);
  }
  return true;
}

// True means the symbol needs no further version treatment: it was made local here, or the output
// does not define it. False leaves it visible, perhaps with a node set.
bool elf_link_hide_symbol_per_version_script(kov_link_info* info, elf_link_entry* h) {
  if (!h->defined_by_object && !elf_entry_is_common_definition(h)) return true;
  bool hide = false;
  const char* name = elf_entry_name(h);
  if (std::strchr(name, '@') != nullptr && h->version.node == nullptr) {
    const char* version = version_text_of(name);
    if (version != nullptr && *version != '\0') {
      kov_version_node* node = nullptr;
      // A node that does not hide the symbol has still been stored in the entry, so the pattern
      // lookup below is skipped. A version no node names is no error here and falls through to the
      // patterns.
      if (elf_link_find_script_version(info, h, version, &node, &hide) && hide) {
        elf_link_make_local(info, h, true);
        return true;
      }
    }
  }
  if (h->version.node == nullptr && info->version_info != nullptr) {
    h->version.node = kov_version_for_symbol(info->version_info, name, &hide);
    if (hide) {
      elf_link_make_local(info, h, true);
      return true;
    }
  }
  return false;
}

bool elf_link_note_version_need(kov_link_symbol_entry* entry, void* data) {
  auto* walk = static_cast<elf_version_need_walk*>(data);
  elf_link_entry* h = elf_entry(entry);
  // Only a dynamic symbol that comes from a library alone, with a version there, creates a
  // requirement; a definition in an object file makes the library's version irrelevant.
  if (!h->defined_by_shared || h->defined_by_object || h->dynamic_index == -1 || h->version.def == nullptr)
    return true;
  elf_version_def* def = h->version.def;
  kov_file* library = def->file;
  if (library == nullptr || !elf_is_elf_file(library)) return true;
  // hash_and_version_entries makes the same test and gives symbols of these libraries index 1, so
  // no record may be expected for them.
  if ((elf_data(library)->dyn_lib_class & (DYNLIB_AS_NEEDED | DYNLIB_BY_DT_NEEDED | DYNLIB_NO_NEEDED)) != 0)
    return true;
  kov_file* output = walk->info->output_file;
  elf_file_data* od = elf_data(output);
  elf_version_need* need = nullptr;
  for (elf_version_need* n = od->version_needs; n != nullptr; n = n->next)
    if (n->file == library) {
      need = n;
      break;
    }
  // The names are compared by address, which finds the repeats that matter: symbols of one version
  // share its definition record and thus its name pointer.
  if (need != nullptr)
    for (elf_version_need_aux* a = need->aux; a != nullptr; a = a->next)
      if (a->name == def->name) return true;
  if (need == nullptr) {
    need = static_cast<elf_version_need*>(kov_pool_zalloc(output, sizeof(elf_version_need)));
    if (need == nullptr) {
      walk->failed = true;
      return false;
    }
    need->file = library;
    // New libraries go in front, so the records come out in the reverse of the order in which the
    // walk met them.
    need->next = od->version_needs;
    od->version_needs = need;
  }
  auto* a = static_cast<elf_version_need_aux*>(kov_pool_zalloc(output, sizeof(elf_version_need_aux)));
  if (a == nullptr) {
    walk->failed = true;
    return false;
  }
  a->name = def->name;
  a->vna_flags = def->vd_flags;
  a->next = need->aux;
  need->aux = a;
  // Numbers are given in the order versions are first met. Starting at 1, the first gets
  // expected_reference 1 and vna_other 2, and its symbols' version entries hold the same 2.
  def->expected_reference = walk->next_version++;
  a->vna_other = static_cast<uint16_t>(def->expected_reference + 1);
  return true;
}

bool elf_link_sweep_gc_symbol(kov_link_symbol_entry* entry, void* data) {
  auto* walk = static_cast<elf_link_walk*>(data);
  elf_link_entry* h = elf_entry(entry);
  if (h->gc_marked) return true;
  bool sweep = elf_entry_is_undefined(h);
  if (elf_entry_is_defined(h)) {
    kov_section* s = h->base.u.defined.section;
    // A definition survives if it belongs to this link and its section was marked. One that a
    // library alone provides, on an unmarked entry, is swept.
    bool kept = (h->defined_by_object || elf_entry_is_common_definition(h)) && s != nullptr && s->gc_mark;
    sweep = !kept;
  }
  if (!sweep) return true;
  elf_link_make_local(walk->info, h, true);
  // With these flags cleared, later stages no longer see a use by object files, and is_stripped
  // drops the name if a shared library knows it.
  h->defined_by_object = 0;
  h->referenced_by_object = 0;
  h->strong_object_reference = 0;
  return true;
}

bool elf_link_fix_symbol_flags(elf_link_entry* h, elf_link_walk* walk) {
  kov_link_info* info = walk->info;
  if (h->seen_outside_elf) {
    elf_link_entry* real = h;
    // The step limit keeps a ring of indirect entries from hanging the link.
    for (unsigned steps = 0; real->base.state == LINK_SYM_INDIRECT && steps < (1u << 24); ++steps)
      real = elf_entry(real->base.u.indirect.target);
    kov_section* s = elf_entry_is_defined(real) ? real->base.u.defined.section : nullptr;
    // If the entry is undefined, or an ELF file defines it, the non-ELF input must have been
    // referring to it, which counts as a strong reference. Otherwise that input holds the
    // definition.
    if (!elf_entry_is_defined(real) || (s != nullptr && elf_is_elf_file(s->owner))) {
      real->referenced_by_object = 1;
      real->strong_object_reference = 1;
    } else {
      real->defined_by_object = 1;
    }
    // A shared library also defines or uses the name, so it has to be visible to the loader.
    if (real->dynamic_index == -1 && elf_entry_is_referenced_or_defined_by_shared(real) &&
        !elf_link_make_symbol_dynamic(info, real)) {
      walk->failed = true;
      return false;
    }
  } else if (elf_entry_is_defined(h) && !h->defined_by_object) {
    // Defined by another format's input, or by the link itself in the absolute section: a regular definition.
    kov_section* s = h->base.u.defined.section;
    if (s != nullptr && (s->owner != nullptr ? !elf_is_elf_file(s->owner)
                                             : kov_is_absolute_section(s) && !h->defined_by_shared))
      h->defined_by_object = 1;
  }
  elf_link_table* table = elf_link_table_of(info);
  const elf_backend_hooks* dyn_bed =
      table != nullptr && table->dynamic_object != nullptr ? elf_hooks(table->dynamic_object) : elf_output_hooks(info);
  if (dyn_bed != nullptr && dyn_bed->fix_symbol != nullptr && !dyn_bed->fix_symbol(info, h)) return false;

  // A common the linker allocated is a regular definition.
  if (h->base.state == LINK_SYM_DEFINED && h->referenced_by_object && !h->defined_by_object && !h->defined_by_shared) {
    kov_section* s = h->base.u.defined.section;
    kov_file* owner = s != nullptr ? s->owner : nullptr;
    if (owner != nullptr && (owner->flags & (KOV_FILE_DYNAMIC | KOV_FILE_PLUGIN)) == 0) h->defined_by_object = 1;
  }

  unsigned visibility = elf_entry_visibility(h);
  // The first matching case decides, so at most one of these makes the symbol local.
  if (h->base.state == LINK_SYM_UNDEFINED && h->symbol_index == ELF_SYMBOL_INDEX_DISCARDED) {
    elf_link_make_local(info, h, true);
  } else if (h->base.state == LINK_SYM_UNDEFINED_WEAK && visibility != elf::STV_DEFAULT) {
    elf_link_make_local(info, h, true);
  } else if (elf_output_is_executable(info) && h->version_kind == ELF_VERSION_HIDDEN && h->defined_by_object &&
             !h->referenced_by_shared && !h->export_requested && !info->export_dynamic) {
    // An executable's hidden version that no library references and nobody asked to export gains
    // nothing from being dynamic.
    elf_link_make_local(info, h, true);
  } else if (h->needs_plt_entry && elf_output_is_pic(info) && table != nullptr &&
             (elf_symbolic_binding_applies(h, info) || visibility != elf::STV_DEFAULT) && h->defined_by_object) {
    // Calls bind inside the output here, so the PLT entry is not needed. The last argument is true
    // for hidden and internal symbols alone, since protected or symbolically bound ones must stay
    // visible to other modules.
    elf_link_make_local(info, h, visibility == elf::STV_HIDDEN || visibility == elf::STV_INTERNAL);
  }

  if (h->weak_alias) {
    elf_link_entry* strong = elf_strong_alias_of(h);
    // The alias relation matters only while the strong name is still defined by a library;
    // otherwise the two may have different addresses.
    if (strong != nullptr && (strong->defined_by_object || strong->base.state != LINK_SYM_DEFINED)) {
      // The strong definition is a regular one now: the weak names are no longer its aliases.
      elf_link_entry* member = strong->alias;
      // The alias pointers form a ring that starts and ends at the strong entry. Each weak member
      // loses its mark, not just h.
      for (unsigned steps = 0; member != nullptr && member != strong && steps < (1u << 24); ++steps) {
        member->weak_alias = 0;
        member = member->alias;
      }
      h->weak_alias = 0;
    } else if (strong != nullptr) {
      elf_link_entry* weak = h;
      for (unsigned steps = 0; weak->base.state == LINK_SYM_INDIRECT && steps < (1u << 24); ++steps)
        weak = elf_entry(weak->base.u.indirect.target);
      if (!elf_entry_is_defined(weak) || !strong->defined_by_shared) kov_assertion_failed(__FILE__, __LINE__);
      // Both names stand for one address in the library, so what is known about the weak name is
      // passed to the strong one before either is placed.
      elf_link_copy_indirect(info, strong, weak);
    }
  }
  return true;
}

bool elf_link_settle_dynamic_symbol(kov_link_symbol_entry* entry, void* data) {
  auto* walk = static_cast<elf_link_walk*>(data);
  kov_link_info* info = walk->info;
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr) return false;
  elf_link_entry* h = elf_entry(entry);
  if (h->base.state == LINK_SYM_INDIRECT) return true;
  if (!elf_link_fix_symbol_flags(h, walk)) return false;
  if (h->base.state == LINK_SYM_UNDEFINED_WEAK) {
    // Zero makes undefined weak symbols local, a positive setting makes those that objects
    // reference dynamic, and a negative one leaves them as they are.
    if (info->dynamic_undefined_weak == 0) {
      elf_link_make_local(info, h, true);
    } else if (info->dynamic_undefined_weak > 0 && h->referenced_by_object &&
               elf_entry_visibility(h) == elf::STV_DEFAULT &&
               !kov_symbol_hidden_by_version(info->version_info, elf_entry_name(h)) && h->dynamic_index == -1 &&
               !elf_link_make_symbol_dynamic(info, h)) {
      walk->failed = true;
      return false;
    }
  }
  if (!h->needs_plt_entry && h->type != elf::STT_ZUL_IFUNC) {
    elf_link_entry* strong = h->weak_alias ? elf_strong_alias_of(h) : nullptr;
    bool alias_dynamic = strong != nullptr && strong->dynamic_index != -1;
    // Nothing has to be placed for a symbol the output defines, one no library defines, or one no
    // object file uses, unless it is a weak alias whose strong name is dynamic. Its PLT field then
    // changes from a count to no offset.
    if (h->defined_by_object || !h->defined_by_shared || (!h->referenced_by_object && !alias_dynamic)) {
      h->plt = table->plt_no_offset;
      return true;
    }
  }
  // Tested after the early return above, which leaves the mark unset: an entry passed over there
  // can be settled later, once a weak alias has marked it as referenced. Setting it before the
  // recursion keeps an entry from being settled twice.
  if (h->dynamic_settled) return true;
  h->dynamic_settled = 1;
  if (h->weak_alias) {
    // The strong definition is placed first: the weak alias goes wherever it goes.
    elf_link_entry* strong = elf_strong_alias_of(h);
    if (strong != nullptr && strong != h) {
      // The reference to the weak name is really one to the strong definition; without this mark
      // the strong entry could leave through the early return and never be placed.
      strong->referenced_by_object = 1;
      if (!elf_link_settle_dynamic_symbol(&strong->base, data)) return false;
    }
  }
  // This is a warning alone; the back end is still asked to place the symbol, although a size of 0
  // tells it nothing about the data.
  if (h->size == 0 && h->type == elf::STT_NOTYPE && !h->needs_plt_entry)
    kov_report_error("warning: type and size of dynamic symbol `%s' are not defined", elf_entry_name(h));
  const elf_backend_hooks* dyn_bed =
      table->dynamic_object != nullptr ? elf_hooks(table->dynamic_object) : elf_output_hooks(info);
  // The back end chooses how references reach the symbol. By this time its flags are final and a
  // strong alias has already been placed.
  if (dyn_bed != nullptr && dyn_bed->settle_dynamic_symbol != nullptr && !dyn_bed->settle_dynamic_symbol(info, h)) {
    walk->failed = true;
    return false;
  }
  return true;
}

// Called for relocatable output, where section groups are kept and must shrink with their members.
// Inputs that are not ELF, have no sections or bring just symbols are passed over.
bool elf_link_size_group_sections(kov_link_info* info) {
  for (kov_file* f = info->input_files; f != nullptr; f = f->link_next) {
    if (!elf_is_elf_file(f) || f->first_section == nullptr || f->first_section->info_type == KOV_SEC_INFO_JUST_SYMS)
      continue;
    if (!elf_shrink_group_sections(f, &kov_absolute_section)) return false;
  }
  return true;
}

// The decision rests on info alone, so the output parameter has no name. It is made for links
// without a dynamic object too.
bool elf_link_decide_eh_frame_header(kov_file*, kov_link_info* info) { return elf_eh_frame_keep_header(info); }
