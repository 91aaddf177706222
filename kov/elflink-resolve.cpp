// Symbol resolution: how a new ELF symbol meets the entry of its name, and the indirections of default versions.
#include "kov/elflink.h"

#include <cstring>

namespace {

bool is_plugin_input(const kov_file* file) { return file != nullptr && (file->flags & KOV_FILE_PLUGIN) != 0; }

bool on_undefined_list(const kov_link_info* info, const elf_link_entry* e) {
  return e->base.undefined_next != nullptr || info->hash->undefined_tail == &e->base;
}

// Turns an entry back into a reference of a file (when something still refers to it) or into a new entry.
void make_reference_or_new(const kov_link_info* info, elf_link_entry* e, kov_file* file) {
  if (on_undefined_list(info, e)) {
    e->base.state = LINK_SYM_UNDEFINED;
    e->base.u.undefined.file = file;
  } else {
    e->base.state = LINK_SYM_NEW;
    e->base.u.undefined.file = nullptr;
  }
}

// The version after the last '@' of an entry's name, for an entry whose name carries one.
const char* version_of_entry(const elf_link_entry* e) {
  if (e->version_kind != ELF_VERSION_DEFAULT && e->version_kind != ELF_VERSION_HIDDEN) return nullptr;
  const char* at = std::strrchr(elf_entry_name(e), '@');
  return at != nullptr && at[1] != '\0' ? at + 1 : nullptr;
}

// One side of a TLS conflict, for its message.
struct tls_side {
  kov_file* file;
  kov_section* section;
  bool defined;
};

void report_tls_mismatch(const char* name, const tls_side& tls, const tls_side& other) {
  if (tls.defined && other.defined)
    kov_report_error("%s: TLS definition in %pB section %pA mismatches non-TLS definition in %pB section %pA", name,
                     tls.file, tls.section, other.file, other.section);
  else if (!tls.defined && !other.defined)
    kov_report_error("%s: TLS reference in %pB mismatches non-TLS reference in %pB", name, tls.file, other.file);
  else if (tls.defined)
    kov_report_error("%s: TLS definition in %pB section %pA mismatches non-TLS reference in %pB", name, tls.file,
                     tls.section, other.file);
  else
    kov_report_error("%s: TLS reference in %pB mismatches non-TLS definition in %pB section %pA", name, tls.file,
                     other.file, other.section);
  kov_set_error(KOV_ERR_BAD_VALUE);
}

// A regular object's symbol with a non-default visibility takes the name from a shared library's definition: the
// shared definition is undone before the generic table defines the regular one.
void remove_shared_definition(kov_link_info* info, kov_file* file, const elf_symbol_record* symbol,
                              elf_link_entry* h, elf_link_entry* hi) {
  bool keeps_dynamic = elf::st_visibility(symbol->st_other) == elf::STV_PROTECTED;
  auto settle = [&](elf_link_entry* e) {
    if (!keeps_dynamic) {
      elf_link_make_local(info, e, true);
      e->forced_local = 0;
      e->referenced_by_shared = 0;
    } else {
      e->referenced_by_shared = 1;
    }
    e->defined_by_shared = 0;
    e->size = 0;
    e->type = elf::STT_NOTYPE;
  };
  if (hi->base.state == LINK_SYM_INDIRECT && h->referenced_by_object) {
    // The versioned name of the library's symbol is referenced: it must come to point at the regular definition.
    hi->base.state = h->base.state;
    h->base.state = LINK_SYM_INDIRECT;
    elf_link_copy_indirect(info, hi, h);
    h->base.u.indirect.target = &hi->base;
    h->base.u.indirect.warning = nullptr;
    settle(h);
  }
  make_reference_or_new(info, hi, file);
  settle(hi);
}

// A regular definition or common replaces a shared library's definition: the library's entry becomes a reference
// of that library, for the generic table to define anew.
void undo_shared_definition(elf_link_entry* h) {
  kov_section* s = h->base.u.defined.section;
  h->base.state = LINK_SYM_UNDEFINED;
  h->base.u.undefined.file = s != nullptr ? s->owner : nullptr;
}

char* table_copy(kov_link_info* info, const char* text, size_t length) {
  auto* copy = static_cast<char*>(kov_hash_pool_alloc(&info->hash->table, length + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

bool collect_flag(const kov_file* file) {
  return elf_is_elf_file(file) && (elf_hooks(file)->option_bits & elf_option::COLLECT_CONSTRUCTORS) != 0;
}

// Adds a name as an indirect symbol to a target name; *entry starts the look-up and receives the result.
bool add_indirect(kov_link_info* info, kov_file* file, const char* name, const char* target, elf_link_entry** entry) {
  kov_link_symbol_entry* e = &(*entry)->base;
  if (!_kov_generic_link_add_one_symbol(info, file, name, KOV_SYM_INDIRECT, &kov_indirect_section, 0, target, false,
                                        collect_flag(file), &e))
    return false;
  *entry = elf_entry(e);
  return true;
}

// Whether a symbol made indirect to a versioned one should be dynamic.
void note_dynamic_wanted(kov_link_info* info, bool shared_input, const elf_link_entry* hi, bool* dynamic_wanted) {
  if (*dynamic_wanted) return;
  if (!shared_input)
    *dynamic_wanted = !elf_output_is_executable(info) || elf_entry_is_referenced_or_defined_by_shared(hi);
  else
    *dynamic_wanted = hi->referenced_by_object;
}

}  // namespace

bool elf_merge_link_symbol(kov_file* file, kov_link_info* info, const char* name, elf_symbol_record* symbol,
                           kov_section** section, uint64_t* value, elf_merge_result* result, bool want_old_weak,
                           bool want_old_alignment) {
  const elf_backend_hooks* bed = elf_hooks(file);
  result->skip = false;
  result->overriding_file = nullptr;

  // 1. The named entry, made when missing. References go through the wrapping of symbol names.
  kov_link_symbol_entry* found =
      kov_is_undefined_section(*section) ? kov_link_lookup_symbol_wrapped(file, info, name, true, false, false)
                                         : kov_link_lookup_symbol(info->hash, name, true, false, false);
  if (found == nullptr) return false;
  elf_link_entry* hi = elf_entry(found);
  result->entry = hi;

  // 2. What the new name says of its version.
  const char* new_version = nullptr;
  if (hi->version_kind != ELF_VERSION_NONE) {
    const char* at = std::strrchr(name, '@');
    if (at == nullptr) {
      hi->version_kind = ELF_VERSION_NONE;
    } else {
      if (hi->version_kind == ELF_VERSION_UNDECIDED)
        hi->version_kind = at > name && at[-1] != '@' ? ELF_VERSION_HIDDEN : ELF_VERSION_DEFAULT;
      new_version = at[1] != '\0' ? at + 1 : nullptr;
    }
  }

  // 3. The real entry, and whether the versions match.
  elf_link_entry* h = elf_follow_links(hi);
  bool matched_in = result->matched;
  if (!result->matched) {
    if (hi == h || h->base.state == LINK_SYM_NEW) {
      result->matched = true;
    } else if (h->version_kind != ELF_VERSION_HIDDEN && hi->version_kind != ELF_VERSION_HIDDEN) {
      result->matched = true;
    } else {
      const char* old_version = version_of_entry(h);
      result->matched = (old_version == nullptr && new_version == nullptr) ||
                        (old_version != nullptr && new_version != nullptr && std::strcmp(old_version, new_version) == 0);
    }
  }

  // 4. The old side.
  kov_file* old_file = nullptr;
  kov_section* old_section = nullptr;
  switch (h->base.state) {
    case LINK_SYM_UNDEFINED:
    case LINK_SYM_UNDEFINED_WEAK: old_file = h->base.u.undefined.file; break;
    case LINK_SYM_DEFINED:
    case LINK_SYM_DEFINED_WEAK:
      old_section = h->base.u.defined.section;
      old_file = old_section != nullptr ? old_section->owner : nullptr;
      break;
    case LINK_SYM_COMMON:
      old_section = h->base.u.common.info != nullptr ? h->base.u.common.info->section : nullptr;
      old_file = old_section != nullptr ? old_section->owner : nullptr;
      if (want_old_alignment && h->base.u.common.info != nullptr)
        result->old_alignment = h->base.u.common.info->alignment_power;
      break;
    default: break;
  }
  if (result->old_file == nullptr) result->old_file = old_file;
  bool old_weak = h->base.state == LINK_SYM_DEFINED_WEAK || h->base.state == LINK_SYM_UNDEFINED_WEAK;
  if (want_old_weak) result->old_weak = old_weak;
  bool old_shared = old_file != nullptr
                        ? elf_is_shared_library(old_file)
                        : old_section != nullptr && old_section->symbol != nullptr &&
                              (old_section->symbol->flags & KOV_SYM_DYNAMIC) != 0;

  // 5-6. Export marks and what a shared library says of the symbol.
  elf_link_mark_export_wanted(info, h, symbol);
  bool new_shared = elf_is_shared_library(file);
  bool new_weak = elf::st_bind(symbol->st_info) == elf::STB_WEAK;
  if (new_shared) {
    if (kov_is_undefined_section(*section)) {
      if (!new_weak) h->strong_shared_reference = hi->strong_shared_reference = 1;
    } else {
      hi->has_shared_definition = 1;
      if (result->matched) h->has_shared_definition = 1;
    }
  }

  // 7-8. Nothing to merge with, or a symbol meeting itself.
  if (h->base.state == LINK_SYM_NEW) {
    h->seen_outside_elf = 0;
    return true;
  }
  if (file == old_file && (new_weak || old_weak) && (!new_shared || !h->defined_by_object)) return true;

  // 9. A reference across the line between plug-in inputs and real ones, from a shared library or to one.
  if (old_file != nullptr && is_plugin_input(old_file) != is_plugin_input(file) && old_shared != new_shared)
    h->base.referenced_dynamic = hi->base.referenced_dynamic = 1;

  unsigned new_type = elf::st_type(symbol->st_info);
  bool new_common_section = kov_is_common_section(*section);
  bool new_def = !kov_is_undefined_section(*section) && !new_common_section;
  bool old_def = h->base.state != LINK_SYM_UNDEFINED && h->base.state != LINK_SYM_UNDEFINED_WEAK &&
                 h->base.state != LINK_SYM_COMMON;
  bool new_func = new_type != elf::STT_NOTYPE && elf_file_type_is_function(file, new_type);
  bool old_func = h->type != elf::STT_NOTYPE && elf_file_type_is_function(file, h->type);

  // 10. A function meeting data of the same name.
  if (!(new_func && old_func) && new_type != h->type && new_type != elf::STT_NOTYPE && h->type != elf::STT_NOTYPE &&
      (new_def || new_common_section) && (old_def || h->base.state == LINK_SYM_COMMON)) {
    if (new_shared && !old_shared) {
      result->skip = true;
      return true;
    }
    if (hi != h && !new_shared && old_shared) {
      // The name was an indirection to a library's versioned symbol: it becomes the regular object's own.
      elf_link_make_local(info, hi, true);
      hi->forced_local = 0;
      hi->referenced_by_shared = 0;
      hi->defined_by_shared = 0;
      hi->has_shared_definition = 0;
      make_reference_or_new(info, hi, file);
      return true;
    }
  }

  // 11. Thread-local storage cannot meet anything else.
  if (old_file != nullptr && !is_plugin_input(old_file) && !is_plugin_input(file) && new_type != h->type &&
      (new_type == elf::STT_TLS || h->type == elf::STT_TLS)) {
    tls_side old_side{old_file, old_section, old_def};
    tls_side new_side{file, *section, new_def};
    if (h->type == elf::STT_TLS) report_tls_mismatch(name, old_side, new_side);
    else report_tls_mismatch(name, new_side, old_side);
    return false;
  }

  // 12. Visibility: a shared definition cannot override a restricted symbol, nor stand against one.
  if (new_shared && elf_entry_visibility(h) != elf::STV_DEFAULT && !kov_is_undefined_section(*section)) {
    result->skip = true;
    h->referenced_by_shared = hi->referenced_by_shared = 1;
    if (elf_entry_visibility(h) == elf::STV_PROTECTED && h->dynamic_index == -1)
      return elf_link_make_symbol_dynamic(info, h);
    return true;
  }
  if (!new_shared && elf::st_visibility(symbol->st_other) != elf::STV_DEFAULT && h->defined_by_shared) {
    remove_shared_definition(info, file, symbol, h, hi);
    return true;
  }

  // 13-14. Weakness and what may change without a warning.
  if (new_def && !new_shared && (old_shared || h->base.script_defined)) new_weak = false;
  if (new_shared && old_def) old_weak = false;
  if (new_func && old_func) result->type_change_ok = true;
  if (old_weak || new_weak || (new_def && h->base.state == LINK_SYM_UNDEFINED)) result->type_change_ok = true;
  if (result->type_change_ok || h->base.state == LINK_SYM_UNDEFINED) result->size_change_ok = true;

  // 15. Variables of shared libraries in allocated sections without file contents act like commons.
  auto allocated_not_loaded = [](const kov_section* s) {
    return s != nullptr && (s->flags & KOV_SEC_ALLOC) != 0 && (s->flags & KOV_SEC_LOAD) == 0;
  };
  bool new_shared_common = new_shared && new_def && !new_weak && allocated_not_loaded(*section) &&
                           symbol->st_size > 0 && !new_func;
  bool old_shared_common = old_shared && old_def && h->base.state == LINK_SYM_DEFINED && h->defined_by_shared &&
                           allocated_not_loaded(old_section) && h->size > 0 && !old_func;

  // 16. The back end's word.
  if (bed->resolve_symbol_merge != nullptr &&
      !bed->resolve_symbol_merge(h, symbol, section, new_def, old_def, old_file, old_section))
    return false;

  // 17. Two strong definitions in regular objects.
  if (old_def && !old_shared && !old_weak && new_def && !new_shared && !new_weak && !matched_in &&
      h->defined_by_object && !(is_plugin_input(old_file) && !is_plugin_input(file))) {
    info->callbacks->on_duplicate_definition(info, &h->base, file, *section, *value);
    result->skip = true;
    return true;
  }

  // 18. Two shared commons of different sizes: the larger one.
  if (old_shared_common && new_shared_common && h->size != symbol->st_size) {
    info->callbacks->on_duplicate_common(info, &h->base, file, LINK_SYM_COMMON, symbol->st_size);
    if (symbol->st_size > h->size) h->size = symbol->st_size;
    result->size_change_ok = true;
  }

  // 19. A shared definition meeting a definition already there: it is only a reference.
  if (new_shared && new_def && (old_def || (h->base.state == LINK_SYM_COMMON && (new_weak || new_func)))) {
    result->overriding_file = file;
    new_def = false;
    new_shared_common = false;
    *section = &kov_undefined_section;
    result->size_change_ok = true;
    if (h->base.state == LINK_SYM_COMMON) result->type_change_ok = true;
  }

  // 20. A shared common meeting a common: it joins the common.
  if (new_shared_common && h->base.state == LINK_SYM_COMMON) {
    result->overriding_file = old_file;
    new_def = false;
    new_shared_common = false;
    *value = symbol->st_size;
    *section = bed->common_symbol_section != nullptr ? bed->common_symbol_section(old_section) : &kov_common_section;
    result->size_change_ok = true;
  }

  // 21. A weak definition after a definition is dropped, its visibility kept.
  if (new_def && old_def && new_weak) {
    if (!(is_plugin_input(old_file) && !is_plugin_input(file))) {
      new_def = false;
      result->skip = true;
    }
    elf_merge_symbol_other(bed, h, symbol->st_other, *section, new_def, new_shared);
    unsigned visibility = elf_entry_visibility(h);
    if (h->dynamic_index != -1 && (visibility == elf::STV_HIDDEN || visibility == elf::STV_INTERNAL))
      elf_link_make_local(info, h, true);
  }

  // 22-23. A regular definition or common replaces a shared one.
  elf_link_entry* flip = nullptr;
  if (!new_shared && (new_def || (new_common_section && (old_weak || old_func))) && old_shared && old_def &&
      h->defined_by_shared) {
    undo_shared_definition(h);
    result->size_change_ok = true;
    old_def = false;
    old_shared_common = false;
    if (new_common_section) {
      if (old_func) {
        h->defined_by_shared = 0;
        h->type = elf::STT_NOTYPE;
      }
      result->type_change_ok = true;
    }
    if (hi->base.state == LINK_SYM_INDIRECT) flip = hi;
    else h->version.def = nullptr;
  }
  if (!new_shared && new_common_section && old_shared_common) {
    info->callbacks->on_duplicate_common(info, &h->base, file, LINK_SYM_COMMON, symbol->st_size);
    if (h->size > *value) *value = h->size;
    if (!want_old_alignment) kov_assertion_failed(__FILE__, __LINE__);
    else if (h->base.u.defined.section != nullptr) result->old_alignment = h->base.u.defined.section->alignment_power;
    undo_shared_definition(h);
    result->size_change_ok = true;
    result->type_change_ok = true;
    if (hi->base.state == LINK_SYM_INDIRECT) flip = hi;
    else h->version.def = nullptr;
  }

  // 24. The library's versioned name now points at the regular definition.
  if (flip != nullptr) {
    flip->base.state = h->base.state;
    flip->base.u.undefined.file = h->base.u.undefined.file;
    h->base.state = LINK_SYM_INDIRECT;
    h->base.u.indirect.target = &flip->base;
    h->base.u.indirect.warning = nullptr;
    elf_link_copy_indirect(info, flip, h);
    if (h->defined_by_shared) {
      h->defined_by_shared = 0;
      flip->referenced_by_shared = 1;
    }
  }
  return true;
}

bool elf_add_default_version_symbol(kov_file* file, kov_link_info* info, elf_link_entry* h, const char* name,
                                    elf_symbol_record* symbol, kov_section* section, uint64_t value,
                                    kov_file** old_file, bool* dynamic_wanted) {
  // 1. Only a name with a default version (name@@V) gets the indirections.
  if (h->version_kind == ELF_VERSION_NONE || h->version_kind == ELF_VERSION_HIDDEN) return true;
  const char* at = std::strchr(name, '@');
  if (h->version_kind == ELF_VERSION_UNDECIDED) {
    if (at == nullptr) {
      h->version_kind = ELF_VERSION_NONE;
      return true;
    }
    if (at[1] != '@') {
      h->version_kind = ELF_VERSION_HIDDEN;
      return true;
    }
    h->version_kind = ELF_VERSION_DEFAULT;
  }
  if (at == nullptr) return true;
  const char* version = at + (at[1] == '@' ? 2 : 1);
  bool shared_input = elf_is_shared_library(file);
  const elf_backend_hooks* bed = elf_hooks(file);

  // 2-3. The plain name, merged as if the symbol were defined under it.
  const char* short_name = table_copy(info, name, static_cast<size_t>(at - name));
  if (short_name == nullptr) return false;
  elf_merge_result r;
  r.matched = true;
  r.old_file = *old_file;
  r.type_change_ok = (bed->option_bits & elf_option::ALLOW_TYPE_CHANGE) != 0;
  kov_section* s = section;
  uint64_t v = value;
  if (!elf_merge_link_symbol(file, info, short_name, symbol, &s, &v, &r, false, false)) return false;
  *old_file = r.old_file;
  elf_link_entry* hi = r.entry;

  bool make_plain_indirect = !r.skip;
  if (make_plain_indirect && (hi->defined_by_object || elf_entry_is_common_definition(hi))) {
    // A regular definition of the plain name keeps it, unless the script gives it this version.
    if (hi->version.node == nullptr && info->version_info != nullptr) {
      bool hide = false;
      hi->version.node = kov_version_for_symbol(info->version_info, elf_entry_name(hi), &hide);
      if (hide) {
        elf_link_make_local(info, hi, true);
        make_plain_indirect = false;
      }
    }
    if (make_plain_indirect && hi->version.node != nullptr && hi->version.node->name != nullptr &&
        std::strcmp(hi->version.node->name, version) != 0)
      make_plain_indirect = false;
  }
  if (make_plain_indirect) {
    if (r.overriding_file != nullptr) {
      // An older definition won: the versioned name points at it.
      elf_link_entry* target = elf_follow_links(hi);
      if (target != h) {
        h->base.state = LINK_SYM_INDIRECT;
        h->base.u.indirect.target = &target->base;
        h->base.u.indirect.warning = nullptr;
        if (h->defined_by_shared) {
          h->defined_by_shared = 0;
          target->referenced_by_shared = 1;
          if (elf_entry_is_referenced_or_defined_by_object(target) && target->dynamic_index == -1 &&
              !elf_link_make_symbol_dynamic(info, target))
            return false;
        }
      }
      hi = h;
    } else if (!elf_output_is_relocatable(info)) {
      if (hi->base.state == LINK_SYM_DEFINED && hi->base.u.defined.section != nullptr &&
          is_plugin_input(hi->base.u.defined.section->owner)) {
        kov_file* owner = hi->base.u.defined.section->owner;
        hi->base.state = LINK_SYM_UNDEFINED;
        hi->base.u.undefined.file = owner;
      }
      if (!add_indirect(info, file, short_name, name, &hi)) return false;
    }
    if (hi->base.state == LINK_SYM_WARNING) hi = elf_entry(hi->base.u.indirect.target);
    if (hi->base.state == LINK_SYM_INDIRECT) {
      elf_link_entry* target = elf_entry(hi->base.u.indirect.target);
      elf_link_copy_indirect(info, target, hi);
      elf_merge_symbol_other(bed, target, hi->other, nullptr, true, shared_input);
      target->strong_shared_reference |= hi->strong_shared_reference;
      hi->has_shared_definition |= target->has_shared_definition;
      note_dynamic_wanted(info, shared_input, hi, dynamic_wanted);
    }
  }

  // 5. The name@VERSION form of name@@VERSION points at it too.
  size_t length = std::strlen(name);
  size_t cut = static_cast<size_t>(at - name);
  auto* hidden_name = static_cast<char*>(kov_hash_pool_alloc(&info->hash->table, length));
  if (hidden_name == nullptr) return false;
  std::memcpy(hidden_name, name, cut);
  std::memcpy(hidden_name + cut, at + 1, length - cut);  // with the terminator
  elf_merge_result r2;
  r2.matched = r.matched;
  r2.old_file = *old_file;
  r2.type_change_ok = (bed->option_bits & elf_option::ALLOW_TYPE_CHANGE) != 0;
  s = section;
  v = value;
  if (!elf_merge_link_symbol(file, info, hidden_name, symbol, &s, &v, &r2, false, false)) return false;
  *old_file = r2.old_file;
  hi = r2.entry;
  if (r2.skip) {
    if (shared_input || h->base.state != LINK_SYM_DEFINED_WEAK || hi->base.state != LINK_SYM_DEFINED) return true;
    // A weak default-version definition meets a strong definition of the hidden-version name: the strong one wins.
    h->base.state = LINK_SYM_DEFINED;
    h->base.u.defined.section = hi->base.u.defined.section;
    h->base.u.defined.value = hi->base.u.defined.value;
    hi->base.state = LINK_SYM_INDIRECT;
    hi->base.u.indirect.target = &h->base;
    hi->base.u.indirect.warning = nullptr;
  } else if (r2.overriding_file != nullptr) {
    if (!elf_entry_is_defined(hi)) {
      kov_report_error("%pB: unexpected redefinition of indirect versioned symbol `%s'", file, hidden_name);
    }
    return true;
  } else if (!add_indirect(info, file, hidden_name, name, &hi)) {
    return false;
  }

  // 6. Fold what the hidden-version name gathered into the real entry.
  if (hi->base.state == LINK_SYM_INDIRECT) {
    elf_link_copy_indirect(info, h, hi);
    h->strong_shared_reference |= hi->strong_shared_reference;
    hi->has_shared_definition |= h->has_shared_definition;
    elf_merge_symbol_other(bed, h, hi->other, nullptr, true, shared_input);
    note_dynamic_wanted(info, shared_input, hi, dynamic_wanted);
  }
  return true;
}
