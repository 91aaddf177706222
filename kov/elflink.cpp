// The ELF link table and its entries, the symbol predicates, and making symbols dynamic, local or indirect.
#include "kov/elf-eh-frame.h"
#include "kov/elflink.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// No chain of indirect links is longer than the table: a longer walk is going round a cycle.
constexpr unsigned LINK_CHAIN_LIMIT = 1u << 24;

elf_link_table* table_of_hash(kov_hash_table* table) { return reinterpret_cast<elf_link_table*>(table); }

// The back end of the link's dynamic object (the output's while there is none).
const elf_backend_hooks* dynamic_object_hooks(const kov_link_info* info) {
  const elf_link_table* t = elf_link_table_of(info);
  if (t != nullptr && t->dynamic_object != nullptr && elf_is_elf_file(t->dynamic_object))
    return elf_hooks(t->dynamic_object);
  return elf_output_hooks(info);
}

bool is_function_for(const elf_backend_hooks* hooks, unsigned type) {
  if (hooks != nullptr && hooks->type_is_function != nullptr) return hooks->type_is_function(type);
  return elf_type_is_function(type);
}


kov_file* owner_of_entry_section(const elf_link_entry* e) {
  kov_section* s = elf_entry_section(e);
  return s != nullptr ? s->owner : nullptr;
}

// Adds a name to the dynamic strings without its version: "name@V" and "name@@V" go in as "name". The text is
// copied: an entry's name may live on the table's pool, which an unneeded library's addition gives back, while the
// string table keeps every name it was given.
bool add_dynamic_name(elf_link_table* table, elf_link_entry* entry) {
  const char* name = elf_entry_name(entry);
  const char* at = std::strchr(name, '@');
  std::string base(name, at != nullptr ? static_cast<size_t>(at - name) : std::strlen(name));
  uint64_t number = elf_strtab_add_string(table->dynamic_strings, base.c_str(), true);
  if (number == ELF_STRTAB_FAILED) return false;
  entry->dynamic_string_index = static_cast<uint32_t>(number);
  return true;
}

bool make_dynamic_strings(elf_link_table* table) {
  if (table->dynamic_strings == nullptr) table->dynamic_strings = elf_strtab_create();
  return table->dynamic_strings != nullptr;
}

}  // namespace

// -------------------------------------------------------------------------------------------------------------
// Small shared helpers

elf_link_entry* elf_follow_links(elf_link_entry* entry) {
  for (unsigned steps = 0; entry != nullptr && steps < LINK_CHAIN_LIMIT; ++steps) {
    if (entry->base.state != LINK_SYM_INDIRECT && entry->base.state != LINK_SYM_WARNING) return entry;
    entry = elf_entry(entry->base.u.indirect.target);
  }
  return entry;
}

elf_link_entry* elf_reloc_global_entry(kov_link_info* info, kov_file* input, const kov_section* section,
                                       uint64_t index, uint64_t local_count, uint64_t symbol_count) {
  elf_link_entry** entries = elf_data(input)->symbol_entries;
  if (entries == nullptr || index < local_count || index >= symbol_count) return nullptr;
  elf_link_entry* h = entries[index - local_count];
  if (h == nullptr) return nullptr;
  if (info->wrap_hash != nullptr && (section->flags & KOV_SEC_DEBUGGING) != 0)
    h = elf_entry(kov_link_lookup_unwrapped(info, input, &h->base));
  return elf_follow_links(h);
}

elf_link_entry* elf_strong_alias_of(elf_link_entry* entry) {
  for (unsigned steps = 0; entry != nullptr && entry->weak_alias && steps < LINK_CHAIN_LIMIT; ++steps)
    entry = entry->alias;
  return entry;
}

kov_section* elf_entry_section(const elf_link_entry* entry) {
  switch (entry->base.state) {
    case LINK_SYM_DEFINED:
    case LINK_SYM_DEFINED_WEAK: return entry->base.u.defined.section;
    case LINK_SYM_COMMON:
      return entry->base.u.common.info != nullptr ? entry->base.u.common.info->section : nullptr;
    default: return nullptr;
  }
}

const elf_backend_hooks* elf_output_hooks(const kov_link_info* info) {
  return info != nullptr && elf_is_elf_file(info->output_file) ? elf_hooks(info->output_file) : nullptr;
}

bool elf_file_type_is_function(const kov_file* file, unsigned type) {
  return is_function_for(elf_is_elf_file(file) ? elf_hooks(file) : nullptr, type);
}

void elf_link_make_local(kov_link_info* info, elf_link_entry* entry, bool force) {
  const elf_backend_hooks* hooks = elf_output_hooks(info);
  if (hooks != nullptr && hooks->make_symbol_local != nullptr) hooks->make_symbol_local(info, entry, force);
  else elf_link_force_symbol_local(info, entry, force);
}

void elf_link_copy_indirect(kov_link_info* info, elf_link_entry* target, elf_link_entry* indirect) {
  const elf_backend_hooks* hooks = elf_output_hooks(info);
  if (hooks != nullptr && hooks->copy_indirect_link != nullptr) hooks->copy_indirect_link(info, target, indirect);
  else elf_link_fold_indirect_symbol(info, target, indirect);
}

// -------------------------------------------------------------------------------------------------------------
// Table and entry life

bool elf_link_hash_table_setup(elf_link_table* table, kov_file* output, kov_hash_constructor_fn constructor,
                               uint32_t entry_size, uint32_t target_id) {
  const elf_backend_hooks* hooks = elf_hooks(output);
  // Reference-counting collection counts GOT and PLT uses from 0; other back ends start from "none".
  int64_t start = (hooks->option_bits & elf_option::SUPPORTS_GC_REFCOUNT) != 0 ? 0 : -1;
  table->got_start = table->plt_start = start;
  table->got_no_offset = table->plt_no_offset = -1;
  table->dynamic_symbol_count = 1;
  bool ok = kov_setup_link_hash_table(&table->base, output, constructor, entry_size);
  table->base.kind = ELF_LINK_TABLE_KIND;
  table->target_id = target_id;
  table->target_os = hooks->os_variant;
  return ok;
}

kov_link_symbol_table* elf_link_hash_table_create(kov_file* output) {
  auto* table = static_cast<elf_link_table*>(kov_heap_zalloc(sizeof(elf_link_table)));
  if (table == nullptr) return nullptr;
  if (!elf_link_hash_table_setup(table, output, elf_link_hash_entry_create, sizeof(elf_link_entry),
                                 ELF_LAYOUT_GENERIC)) {
    std::free(table);
    return nullptr;
  }
  table->base.free_table = elf_link_hash_table_destroy;
  return &table->base;
}

kov_hash_entry* elf_link_hash_entry_create(kov_hash_entry* entry, kov_hash_table* table, const char* name) {
  if (entry == nullptr) {
    uint32_t size = table->entry_size > sizeof(elf_link_entry) ? table->entry_size : sizeof(elf_link_entry);
    entry = static_cast<kov_hash_entry*>(kov_hash_pool_alloc(table, size));
    if (entry == nullptr) return nullptr;
  }
  entry = kov_new_link_hash_entry(entry, table, name);
  if (entry == nullptr) return nullptr;
  elf_link_table* t = table_of_hash(table);
  auto* e = reinterpret_cast<elf_link_entry*>(entry);
  std::memset(reinterpret_cast<char*>(e) + sizeof(kov_link_symbol_entry), 0,
              sizeof(elf_link_entry) - sizeof(kov_link_symbol_entry));
  e->symbol_index = ELF_SYMBOL_INDEX_NONE;
  e->dynamic_index = -1;
  e->got = t->got_start;
  e->plt = t->plt_start;
  // Until an ELF input names the symbol, only another format (or the linker itself) knows it.
  e->seen_outside_elf = 1;
  return entry;
}

void elf_link_hash_table_destroy(kov_file* output) {
  auto* table = reinterpret_cast<elf_link_table*>(kov_link_table_of(output));
  if (table == nullptr) return;
  if (table->dynamic_strings != nullptr) elf_strtab_destroy(table->dynamic_strings);
  table->dynamic_strings = nullptr;
  elf_link_release_merge_info(table);
  elf_eh_frame_header_release(table);
  kov_release_link_hash_table(output);
  std::free(table);
}

// -------------------------------------------------------------------------------------------------------------
// Queries on files and the table

void elf_set_needed_name(kov_file* file, const char* name) {
  if (elf_is_elf_file(file) && file->format == KOV_FORMAT_OBJECT && elf_data(file) != nullptr)
    elf_data(file)->dt_name = name;
}

unsigned elf_get_library_class(const kov_file* file) {
  if (!elf_is_elf_file(file) || file->format != KOV_FORMAT_OBJECT || elf_data(file) == nullptr) return 0;
  return elf_data(file)->dyn_lib_class;
}

void elf_set_library_class(kov_file* file, unsigned library_class) {
  if (elf_is_elf_file(file) && file->format == KOV_FORMAT_OBJECT && elf_data(file) != nullptr)
    elf_data(file)->dyn_lib_class = library_class & 0xf;
}

elf_needed_entry* elf_link_needed_list(kov_file*, kov_link_info* info) {
  elf_link_table* t = elf_link_table_of(info);
  return t != nullptr ? t->needed_list : nullptr;
}

elf_needed_entry* elf_link_runpath_list(kov_file*, kov_link_info* info) {
  elf_link_table* t = elf_link_table_of(info);
  return t != nullptr ? t->runpath_list : nullptr;
}

const char* elf_object_soname(const kov_file* file) {
  if (!elf_is_elf_file(file) || file->format != KOV_FORMAT_OBJECT || elf_data(file) == nullptr) return nullptr;
  return elf_data(file)->dt_name;
}

bool elf_file_needed_list(kov_file* file, elf_needed_entry** list) {
  *list = nullptr;
  if (!elf_is_elf_file(file) || file->format != KOV_FORMAT_OBJECT || elf_data(file) == nullptr) return true;
  kov_section* s = kov_find_section_by_name(file, ".dynamic");
  if (s == nullptr || s->size == 0) return true;
  uint8_t* contents = nullptr;
  if (!kov_read_whole_section(file, s, &contents)) {
    std::free(contents);
    return false;
  }
  elf_file_data* d = elf_data(file);
  int32_t index = elf_section_data(s)->index;
  if (index <= 0 || static_cast<uint32_t>(index) >= d->section_count) {
    std::free(contents);
    return false;
  }
  unsigned strings = d->section_headers[index]->sh_link;
  const elf_size_ops* ops = elf_size(file);
  for (uint64_t at = 0; at + ops->dyn_size <= s->size; at += ops->dyn_size) {
    elf_dyn_record dyn{};
    ops->decode_dyn(file, contents + at, &dyn);
    if (dyn.d_tag == elf::DT_NULL) break;
    if (dyn.d_tag != elf::DT_NEEDED) continue;
    const char* name = dyn.d_val <= UINT32_MAX
                           ? elf_get_section_string(file, strings, static_cast<uint32_t>(dyn.d_val))
                           : nullptr;
    auto* entry = name != nullptr ? static_cast<elf_needed_entry*>(kov_pool_alloc(file, sizeof(elf_needed_entry)))
                                  : nullptr;
    if (entry == nullptr) {
      std::free(contents);
      return false;
    }
    entry->owner = file;
    entry->name = name;
    entry->next = *list;
    *list = entry;
  }
  std::free(contents);
  return true;
}

bool elf_sections_match_by_type(kov_file* a, const kov_section* section_a, kov_file* b,
                                const kov_section* section_b) {
  if (section_a == nullptr || section_b == nullptr || !elf_is_elf_file(a) || !elf_is_elf_file(b)) return true;
  const elf_section_private* pa = elf_section_data(section_a);
  const elf_section_private* pb = elf_section_data(section_b);
  if (pa == nullptr || pb == nullptr) return true;
  return pa->header.sh_type == pb->header.sh_type;
}

// -------------------------------------------------------------------------------------------------------------
// Symbol predicates

bool elf_symbolic_binding_applies(const elf_link_entry* e, const kov_link_info* info) {
  return !e->unique_binding &&
         (info->symbolic || e->section_bound_symbol || (info->dynamic && !e->export_requested));
}

bool elf_symbol_is_preemptible(elf_link_entry* entry, kov_link_info* info, bool protected_is_local) {
  if (entry == nullptr) return false;
  entry = elf_follow_links(entry);
  if (entry->dynamic_index == -1 || entry->forced_local) return false;
  bool stays_local = elf_output_is_executable(info) || elf_symbolic_binding_applies(entry, info);
  switch (elf_entry_visibility(entry)) {
    case elf::STV_INTERNAL:
    case elf::STV_HIDDEN: return false;
    case elf::STV_PROTECTED:
      if (elf_link_table_of(info) == nullptr) return false;
      if (!protected_is_local || !is_function_for(dynamic_object_hooks(info), entry->type)) stays_local = true;
      break;
    default: break;
  }
  // An undefined symbol, or one only a shared library defines, is found at run time.
  if (!entry->defined_by_object && !elf_entry_is_common_definition(entry)) return true;
  return !stays_local;
}

bool elf_symbol_binds_locally(elf_link_entry* entry, kov_link_info* info, bool protected_result) {
  if (entry == nullptr) return true;
  unsigned visibility = elf_entry_visibility(entry);
  if (visibility == elf::STV_HIDDEN || visibility == elf::STV_INTERNAL || entry->forced_local) return true;
  if (!elf_entry_is_common_definition(entry) && !entry->defined_by_object) return false;
  if (entry->dynamic_index == -1 || elf_output_is_executable(info) || elf_symbolic_binding_applies(entry, info)) return true;
  if (visibility == elf::STV_DEFAULT) return false;
  // Protected: functions bind locally; data does only when the back end does not reach protected data of shared
  // objects from outside (through copy relocations).
  if (elf_link_table_of(info) == nullptr) return true;
  const elf_backend_hooks* hooks = dynamic_object_hooks(info);
  bool data_external = hooks != nullptr && (hooks->option_bits & elf_option::PROTECTED_DATA_EXTERNAL) != 0;
  if ((info->extern_protected_data == 0 || (info->extern_protected_data < 0 && !data_external)) &&
      !is_function_for(hooks, entry->type))
    return true;
  return protected_result;
}

bool elf_symbol_wants_hash_entry(elf_link_entry* entry) {
  if (entry->forced_local || elf_entry_is_undefined(entry)) return false;
  if (elf_entry_is_defined(entry) &&
      (entry->base.u.defined.section == nullptr || entry->base.u.defined.section->output_section == nullptr))
    return false;
  return true;
}

kov_section* elf_symbol_first_readonly_dynreloc(elf_link_entry* entry) {
  for (elf_dynamic_reloc_count* p = entry->dynamic_relocs; p != nullptr; p = p->next) {
    kov_section* out = p->section != nullptr ? p->section->output_section : nullptr;
    if (out != nullptr && (out->flags & KOV_SEC_READONLY) != 0) return p->section;
  }
  return nullptr;
}

// -------------------------------------------------------------------------------------------------------------
// Dynamic symbols and local forcing

bool elf_link_make_symbol_dynamic(kov_link_info* info, elf_link_entry* entry) {
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr) return false;
  if (entry->dynamic_index != -1) return true;
  // A linker plug-in's intermediate file is replaced by real objects later: its symbols never reach .dynsym.
  if (elf_entry_is_defined(entry) && entry->base.u.defined.section != nullptr &&
      entry->base.u.defined.section->owner != nullptr &&
      (entry->base.u.defined.section->owner->flags & KOV_FILE_PLUGIN) != 0)
    return true;
  unsigned visibility = elf_entry_visibility(entry);
  if ((visibility == elf::STV_INTERNAL || visibility == elf::STV_HIDDEN) && !elf_entry_is_undefined(entry)) {
    entry->forced_local = 1;
    // A relocatable executable still exports what its own files may export.
    bool keep_going = table->relocatable_executable;
    if (keep_going && (elf_entry_is_defined(entry) || entry->base.state == LINK_SYM_COMMON)) {
      kov_file* owner = owner_of_entry_section(entry);
      keep_going = owner == nullptr || !owner->no_export;
    }
    if (!keep_going) return true;
  }
  entry->dynamic_index = static_cast<int32_t>(table->dynamic_symbol_count++);
  if (!make_dynamic_strings(table)) return false;
  return add_dynamic_name(table, entry);
}

int elf_link_add_local_dynamic_symbol(kov_link_info* info, kov_file* input, int64_t index) {
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr || index < 0 || !elf_is_elf_file(input)) return 0;
  for (elf_local_dynamic_symbol* p = table->local_dynamic_symbols; p != nullptr; p = p->next)
    if (p->input_file == input && p->input_index == index) return 1;
  auto* record = static_cast<elf_local_dynamic_symbol*>(kov_pool_zalloc(input, sizeof(elf_local_dynamic_symbol)));
  if (record == nullptr) return 0;
  elf_file_data* d = elf_data(input);
  if (kov_elf_get_elf_syms(input, &d->symtab_header, 1, static_cast<uint64_t>(index), &record->symbol, nullptr,
                           nullptr) == nullptr) {
    kov_pool_release_to(input, record);
    return 0;
  }
  uint32_t shndx = record->symbol.st_shndx;
  if (shndx != elf::SHN_UNDEF && shndx < elf::SHN_LORESERVE) {
    kov_section* s = elf_section_for_index(input, shndx);
    if (s == nullptr || (s->output_section != nullptr && kov_is_absolute_section(s->output_section))) {
      kov_pool_release_to(input, record);
      return 2;
    }
  }
  const char* name = elf_get_section_string(input, d->symtab_header.sh_link, record->symbol.st_name);
  if (name == nullptr || !make_dynamic_strings(table)) {
    kov_pool_release_to(input, record);
    return 0;
  }
  uint64_t number = elf_strtab_add_string(table->dynamic_strings, name, false);
  if (number == ELF_STRTAB_FAILED) {
    kov_pool_release_to(input, record);
    return 0;
  }
  record->symbol.st_name = static_cast<uint32_t>(number);
  record->input_file = input;
  record->input_index = static_cast<int32_t>(index);
  record->dynamic_index = -1;
  record->next = table->local_dynamic_symbols;
  table->local_dynamic_symbols = record;
  ++table->dynamic_symbol_count;
  record->symbol.st_info = static_cast<uint8_t>((elf::STB_LOCAL << 4) | elf::st_type(record->symbol.st_info));
  return 1;
}

int64_t elf_link_local_dynamic_index(kov_link_info* info, kov_file* input, int64_t index) {
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr) return -1;
  for (elf_local_dynamic_symbol* p = table->local_dynamic_symbols; p != nullptr; p = p->next)
    if (p->input_file == input && p->input_index == index) return p->dynamic_index;
  return -1;
}

bool elf_link_export_pie_undefined_weak(kov_link_info* info, elf_link_entry* entry) {
  if (info->output_kind != KOV_LINK_OUTPUT_PIE || entry->base.state != LINK_SYM_UNDEFINED_WEAK ||
      entry->dynamic_index != -1)
    return true;
  return elf_link_make_symbol_dynamic(info, entry);
}

void elf_link_mark_export_wanted(kov_link_info* info, elf_link_entry* entry, const elf_symbol_record* symbol) {
  if (entry->export_requested || elf_output_is_relocatable(info)) return;
  auto is_data = [](unsigned type) { return type == elf::STT_OBJECT || type == elf::STT_COMMON; };
  bool data = info->dynamic_data &&
              (is_data(entry->type) || (symbol != nullptr && is_data(elf::st_type(symbol->st_info))));
  bool listed = info->dynamic_list != nullptr && info->dynamic_list->match != nullptr && entry->seen_outside_elf &&
                info->dynamic_list->match(info->dynamic_list->list, nullptr, elf_entry_name(entry)) != nullptr;
  if (data || listed) {
    entry->export_requested = 1;
    entry->base.referenced_dynamic = 1;
  }
}

bool elf_link_record_script_assignment(kov_file*, kov_link_info* info, const char* name, bool provide, bool hidden) {
  elf_link_table* table = elf_link_table_of(info);
  if (table == nullptr) return true;
  auto* named = elf_entry(kov_link_lookup_symbol(&table->base, name, !provide, true, false));
  if (named == nullptr) return provide;
  elf_link_entry* h = named;
  if (h->base.state == LINK_SYM_WARNING) h = elf_entry(h->base.u.indirect.target);

  if (h->version_kind == ELF_VERSION_UNDECIDED && std::strchr(name, '@') != nullptr) {
    const char* at = std::strrchr(name, '@');
    h->version_kind = at > name && at[-1] != '@' ? ELF_VERSION_HIDDEN : ELF_VERSION_DEFAULT;
  }
  if (h->seen_outside_elf) {
    elf_link_mark_export_wanted(info, h, nullptr);
    h->seen_outside_elf = 0;
  }
  switch (h->base.state) {
    case LINK_SYM_UNDEFINED:
    case LINK_SYM_UNDEFINED_WEAK: {
      h->base.state = LINK_SYM_NEW;
      bool listed = h->base.undefined_next != nullptr || table->base.undefined_tail == &h->base;
      if (listed) kov_link_prune_undefined_list(&table->base);
      break;
    }
    case LINK_SYM_INDIRECT: {
      elf_link_entry* real = elf_follow_links(h);
      h->base.state = LINK_SYM_UNDEFINED;
      h->base.u.undefined.file = nullptr;
      real->base.state = LINK_SYM_INDIRECT;
      real->base.u.indirect.target = &h->base;
      real->base.u.indirect.warning = nullptr;
      elf_link_copy_indirect(info, h, real);
      break;
    }
    case LINK_SYM_WARNING:
      kov_assertion_failed(__FILE__, __LINE__);
      return false;
    default: break;
  }
  if (h->defined_by_shared && !h->defined_by_object) {
    if (provide) h->base.state = LINK_SYM_UNDEFINED;
    h->version.def = nullptr;
  }
  h->gc_marked = 1;
  h->defined_by_object = 1;
  if (hidden) {
    if (elf_entry_visibility(h) != elf::STV_INTERNAL) h->other = static_cast<uint8_t>((h->other & ~3u) | elf::STV_HIDDEN);
    elf_link_make_local(info, h, true);
  }
  unsigned visibility = elf_entry_visibility(h);
  if (!elf_output_is_relocatable(info) && h->dynamic_index != -1 &&
      (visibility == elf::STV_HIDDEN || visibility == elf::STV_INTERNAL))
    h->forced_local = 1;
  bool shared_side = elf_entry_is_referenced_or_defined_by_shared(h) || elf_output_is_shared(info) ||
                     table->relocatable_executable;
  if (shared_side && !h->forced_local && h->dynamic_index == -1) {
    if (!elf_link_make_symbol_dynamic(info, h)) return false;
    if (h->weak_alias) {
      elf_link_entry* strong = elf_strong_alias_of(h);
      if (strong != nullptr && strong->dynamic_index == -1 && !elf_link_make_symbol_dynamic(info, strong)) return false;
    }
  }
  return true;
}

void elf_link_force_symbol_local(kov_link_info* info, elf_link_entry* entry, bool force) {
  if (entry->type != elf::STT_ZUL_IFUNC) {
    const elf_link_table* table = elf_link_table_of(info);
    entry->plt = table != nullptr ? table->plt_no_offset : -1;
    entry->needs_plt_entry = 0;
  }
  if (!force) return;
  entry->forced_local = 1;
  if (entry->dynamic_index != -1) {
    elf_link_table* table = elf_link_table_of(info);
    if (table != nullptr && table->dynamic_strings != nullptr)
      elf_strtab_unref(table->dynamic_strings, entry->dynamic_string_index);
    entry->dynamic_index = -1;
    entry->dynamic_string_index = 0;
  }
}

void elf_link_hide_symbol_in_output(kov_file*, kov_link_info* info, kov_link_symbol_entry* generic) {
  if (elf_link_table_of(info) == nullptr) return;
  elf_link_entry* entry = elf_entry(generic);
  elf_link_make_local(info, entry, true);
  entry->referenced_by_shared = 0;
  entry->defined_by_shared = 0;
  entry->has_shared_definition = 0;
}

void elf_link_fold_indirect_symbol(kov_link_info* info, elf_link_entry* target, elf_link_entry* indirect) {
  if (indirect->dynamic_relocs != nullptr) {
    // Counts for one input section go into one node; the rest of the indirect list goes in front.
    elf_dynamic_reloc_count** link = &indirect->dynamic_relocs;
    while (*link != nullptr) {
      elf_dynamic_reloc_count* node = *link;
      elf_dynamic_reloc_count* same = nullptr;
      for (elf_dynamic_reloc_count* q = target->dynamic_relocs; q != nullptr; q = q->next)
        if (q->section == node->section) {
          same = q;
          break;
        }
      if (same != nullptr) {
        same->count += node->count;
        same->pc_relative_count += node->pc_relative_count;
        *link = node->next;
      } else {
        link = &node->next;
      }
    }
    *link = target->dynamic_relocs;
    target->dynamic_relocs = indirect->dynamic_relocs;
    indirect->dynamic_relocs = nullptr;
  }
  if (target->version_kind != ELF_VERSION_HIDDEN) target->referenced_by_shared |= indirect->referenced_by_shared;
  target->referenced_by_object |= indirect->referenced_by_object;
  target->strong_object_reference |= indirect->strong_object_reference;
  target->non_got_reference |= indirect->non_got_reference;
  target->needs_plt_entry |= indirect->needs_plt_entry;
  target->pointer_equality |= indirect->pointer_equality;
  if (indirect->base.state != LINK_SYM_INDIRECT) return;

  elf_link_table* table = elf_link_table_of(info);
  int64_t got_start = table != nullptr ? table->got_start : -1;
  int64_t plt_start = table != nullptr ? table->plt_start : -1;
  if (indirect->got > got_start) {
    if (target->got < 0) target->got = 0;
    target->got += indirect->got;
    indirect->got = got_start;
  }
  if (indirect->plt > plt_start) {
    if (target->plt < 0) target->plt = 0;
    target->plt += indirect->plt;
    indirect->plt = plt_start;
  }
  if (indirect->dynamic_index != -1) {
    if (target->dynamic_index != -1 && table != nullptr && table->dynamic_strings != nullptr)
      elf_strtab_unref(table->dynamic_strings, target->dynamic_string_index);
    target->dynamic_index = indirect->dynamic_index;
    target->dynamic_string_index = indirect->dynamic_string_index;
    indirect->dynamic_index = -1;
    indirect->dynamic_string_index = 0;
  }
}

// -------------------------------------------------------------------------------------------------------------
// Symbol attributes

void elf_merge_symbol_other(const elf_backend_hooks* hooks, elf_link_entry* entry, unsigned st_other,
                            const kov_section* section, bool definition, bool dynamic) {
  if (hooks != nullptr && hooks->merge_symbol_other_bits != nullptr)
    hooks->merge_symbol_other_bits(entry, st_other, definition, dynamic);
  unsigned visibility = st_other & 3u;
  if (!dynamic) {
    // Internal beats hidden beats protected beats default: the smaller (visibility - 1), taken unsigned, wins.
    unsigned old_visibility = elf_entry_visibility(entry);
    if (visibility - 1u < old_visibility - 1u)
      entry->other = static_cast<uint8_t>((entry->other & ~3u) | visibility);
  } else if (definition && visibility != elf::STV_DEFAULT && section != nullptr &&
             (section->flags & KOV_SEC_READONLY) == 0) {
    entry->protected_shared_definition = 1;
  }
}

void elf_link_copy_symbol_type(kov_file* file, kov_link_symbol_entry* to, kov_link_symbol_entry* from) {
  elf_link_entry* dest = elf_entry(to);
  elf_link_entry* source = elf_entry(from);
  dest->type = source->type;
  dest->target_internal = source->target_internal;
  elf_merge_symbol_other(elf_is_elf_file(file) ? elf_hooks(file) : nullptr, dest, source->other, nullptr, true,
                         false);
}

kov_link_symbol_entry* elf_link_define_start_stop_symbol(kov_link_info* info, const char* name,
                                                         kov_section* section) {
  if (elf_link_table_of(info) == nullptr) return kov_generic_define_section_bound_symbol(info, name, section);
  elf_link_entry* h = elf_entry(kov_link_lookup_symbol(info->hash, name, false, false, true));
  if (h == nullptr || h->base.script_defined) return nullptr;
  bool referenced = (h->referenced_by_object || h->defined_by_shared) && !h->defined_by_object &&
                    h->base.state != LINK_SYM_COMMON;
  if (!elf_entry_is_undefined(h) && !referenced) return nullptr;
  bool used_by_shared = elf_entry_is_referenced_or_defined_by_shared(h);
  h->version.def = nullptr;
  h->base.state = LINK_SYM_DEFINED;
  h->base.u.defined.section = section;
  h->base.u.defined.value = 0;
  h->defined_by_object = 1;
  h->defined_by_shared = 0;
  h->section_bound_symbol = 1;
  h->bound_section = section;
  if (name[0] == '.') {
    // Names of sections that begin with a dot cannot be C identifiers: nothing outside the output refers to them.
    elf_link_make_local(info, h, true);
  } else {
    if (elf_entry_visibility(h) == elf::STV_DEFAULT)
      h->other = static_cast<uint8_t>((h->other & ~3u) | (info->start_stop_visibility & 3u));
    if (used_by_shared && !elf_link_make_symbol_dynamic(info, h)) return nullptr;
  }
  return &h->base;
}

kov_section* elf_link_setup_tls_section(kov_file* output, kov_link_info* info) {
  elf_link_table* table = elf_link_table_of(info);
  kov_section* first = nullptr;
  for (kov_section* s = output->first_section; s != nullptr; s = s->next)
    if ((s->flags & KOV_SEC_THREAD_LOCAL) != 0) {
      first = s;
      break;
    }
  if (first != nullptr) {
    uint32_t power = first->alignment_power;
    for (kov_section* s = first->next; s != nullptr && (s->flags & KOV_SEC_THREAD_LOCAL) != 0; s = s->next)
      if (s->alignment_power > power) power = s->alignment_power;
    first->alignment_power = power;
  }
  if (table != nullptr) table->tls_section = first;
  return first;
}

// -------------------------------------------------------------------------------------------------------------
// Default hooks

bool elf_is_common_symbol_default(const elf_symbol_record* symbol) { return symbol->st_shndx == elf::SHN_COMMON; }

uint32_t elf_common_section_index_default(kov_section*) { return elf::SHN_COMMON; }

kov_section* elf_common_section_default(kov_section*) { return &kov_common_section; }

uint64_t elf_got_entry_size_default(kov_file* output, kov_link_info*, elf_link_entry*, kov_file*, uint64_t) {
  return elf_size(output)->address_bits / 8u;
}

bool elf_link_read_at(kov_file* file, uint64_t offset, void* buffer, uint64_t size) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
  if (kov_io_seek(file, static_cast<int64_t>(offset), SEEK_SET) != 0) return false;
  return kov_io_read(buffer, size, file) == static_cast<int64_t>(size);
}
