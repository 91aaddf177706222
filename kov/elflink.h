// The ELF linker's link table and entries, and the operations the ELF back ends and the ELF target vectors share.
#pragma once

#include "kov/elf-write.h"
#include "kov/kov-link.h"
#include "kov/kov-target.h"
#include "kov/stabs.h"

#include <cstdlib>
#include <memory>

struct kov_merge_group;
struct kov_flag_request;
struct eh_frame_header_info;

// The table kind of an ELF link table (the generic table is 0).
inline constexpr uint32_t ELF_LINK_TABLE_KIND = 1;

// Values of an entry's symbol_index besides real indices.
inline constexpr int32_t ELF_SYMBOL_INDEX_NONE = -1;
inline constexpr int32_t ELF_SYMBOL_INDEX_NEEDED_BY_RELOC = -2;
inline constexpr int32_t ELF_SYMBOL_INDEX_DISCARDED = -3;

// Library classes of a shared library (four bits of its elf_file_data).
inline constexpr unsigned DYNLIB_AS_NEEDED = 1;
inline constexpr unsigned DYNLIB_BY_DT_NEEDED = 2;
inline constexpr unsigned DYNLIB_NO_ADD_NEEDED = 4;
inline constexpr unsigned DYNLIB_NO_NEEDED = 8;

// version_kind of an entry: what its name says about a version.
inline constexpr unsigned ELF_VERSION_UNDECIDED = 0;
inline constexpr unsigned ELF_VERSION_NONE = 1;
inline constexpr unsigned ELF_VERSION_DEFAULT = 2;  // name@@VERSION, or a default version
inline constexpr unsigned ELF_VERSION_HIDDEN = 3;   // name@VERSION

// Actions passed to the note_as_needed_library hook.
inline constexpr int ELF_AS_NEEDED_ADDING = 0;
inline constexpr int ELF_AS_NEEDED_UNUSED = 1;
inline constexpr int ELF_AS_NEEDED_USED = 2;

// Dynamic relocations counted against one symbol in one input section.
struct elf_dynamic_reloc_count {
  elf_dynamic_reloc_count* next;
  kov_section* section;
  uint64_t count;
  uint64_t pc_relative_count;
};

// A DT_NEEDED or run-path name met in a shared library's .dynamic.
struct elf_needed_entry {
  elf_needed_entry* next;
  kov_file* owner;
  const char* name;
};

// A local symbol of an input that goes into .dynsym.
struct elf_local_dynamic_symbol {
  elf_local_dynamic_symbol* next;
  kov_file* input_file;
  int32_t input_index;
  int32_t dynamic_index;
  elf_symbol_record symbol;
};

struct elf_loaded_library {
  elf_loaded_library* next;
  kov_file* file;
};

struct elf_link_entry {
  kov_link_symbol_entry base;
  int32_t symbol_index;
  int32_t dynamic_index;
  // A reference count or an offset, by link phase (see the table's got_start); -1 means none.
  int64_t got;
  int64_t plt;
  uint64_t size;
  elf_dynamic_reloc_count* dynamic_relocs;
  uint8_t type;
  uint8_t other;
  uint8_t target_internal;
  unsigned referenced_by_object : 1;
  unsigned defined_by_object : 1;
  unsigned referenced_by_shared : 1;
  unsigned defined_by_shared : 1;
  unsigned strong_object_reference : 1;
  unsigned strong_plugin_reference : 1;
  unsigned dynamic_settled : 1;
  unsigned needs_copy_reloc : 1;
  unsigned needs_plt_entry : 1;
  unsigned seen_outside_elf : 1;
  unsigned version_kind : 2;
  unsigned forced_local : 1;
  unsigned export_requested : 1;
  unsigned gc_marked : 1;
  unsigned non_got_reference : 1;
  unsigned has_shared_definition : 1;
  unsigned strong_shared_reference : 1;
  unsigned pointer_equality : 1;
  unsigned unique_binding : 1;
  unsigned protected_shared_definition : 1;
  unsigned section_bound_symbol : 1;
  unsigned weak_alias : 1;
  // The string number of the name in the table's dynamic strings; its byte offset once they are final.
  uint32_t dynamic_string_index;
  // While shared libraries are added, the ring of aliases of a weak definition (or a library's chain of pending
  // weak definitions); while the hash sections are built, the name's SysV hash.
  union {
    elf_link_entry* alias;
    uint64_t hash_value;
  };
  // A symbol defined by a shared library (and not by an object) has the library's definition; one defined in the
  // output its version-script node. Both share the word: a null test reads either.
  union {
    elf_version_def* def;
    kov_version_node* node;
  } version;
  // A start/stop symbol's section; otherwise the virtual-table data of section collection.
  union {
    kov_section* bound_section;
    void* vtable;
  };
};

struct elf_link_table {
  kov_link_symbol_table base;
  uint32_t target_id;
  bool dynamic_sections_made;
  // A shared library asked for the dynamic sections before any input that can hold them was added: the first
  // such input to come makes them.
  bool dynamic_sections_wanted;
  bool has_dynamic_relocs;
  bool relocatable_executable;
  bool has_ifunc_resolvers;
  bool pltgot_tag_required;
  bool jmprel_tag_required;
  kov_file* dynamic_object;
  int64_t got_start;
  int64_t plt_start;
  int64_t got_no_offset;
  int64_t plt_no_offset;
  uint64_t dynamic_symbol_count;
  uint64_t local_dynamic_symbol_count;
  elf_strtab* dynamic_strings;
  uint64_t output_symbol_count;
  uint64_t output_symbol_capacity;
  void* output_symbol_buffer;
  uint64_t bucket_count;
  elf_needed_entry* needed_list;
  kov_section* text_index_section;
  kov_section* data_index_section;
  elf_link_entry* got_symbol;
  elf_link_entry* plt_symbol;
  elf_link_entry* dynamic_symbol;
  kov_merge_group* merge_info;
  kov_stabs_link_info stabs_info;
  eh_frame_header_info* eh_frame_header;
  elf_local_dynamic_symbol* local_dynamic_symbols;
  elf_needed_entry* runpath_list;
  kov_section* tls_section;
  uint64_t tls_size;
  uint64_t tlsdesc_plt;
  uint64_t tlsdesc_got;
  elf_os_variant target_os;
  elf_loaded_library* loaded_libraries;
  elf_reloc_symbol_cache local_symbol_cache;
  kov_section* got_section;
  kov_section* got_plt_section;
  kov_section* got_reloc_section;
  kov_section* plt_section;
  kov_section* plt_reloc_section;
  kov_section* dynbss_section;
  kov_section* dynbss_reloc_section;
  kov_section* dynrelro_section;
  kov_section* dynrelro_reloc_section;
  kov_section* ifunc_got_plt_section;
  kov_section* ifunc_plt_section;
  kov_section* ifunc_plt_reloc_section;
  kov_section* ifunc_reloc_section;
  kov_section* dynsym_section;
};

// What the ELF link-table walkers carry: the link and whether a step failed (which stops the walk).
struct elf_link_walk {
  kov_link_info* info;
  bool failed;
};

// The cursor over one input section's relocations, with the symbols of its file.
struct elf_reloc_cookie {
  elf_reloc_record* first_reloc;
  elf_reloc_record* current_reloc;
  elf_reloc_record* reloc_end;
  elf_symbol_record* local_symbols;
  kov_file* owner;
  uint64_t local_symbol_count;
  uint64_t first_global_index;
  elf_link_entry** global_symbols;
  uint32_t symbol_shift;
  bool bad_symbol_table;
  // How many entries global_symbols has: a relocation's symbol index is checked against it.
  uint64_t global_symbol_count;
};

// ---------------------------------------------------------------------------------------------------------------
// Small accessors

inline bool elf_is_link_table(const kov_link_symbol_table* table) {
  return table != nullptr && table->kind == ELF_LINK_TABLE_KIND;
}
inline elf_link_table* elf_link_table_of(const kov_link_info* info) {
  return elf_is_link_table(info->hash) ? reinterpret_cast<elf_link_table*>(info->hash) : nullptr;
}
inline elf_link_entry* elf_entry(kov_link_symbol_entry* entry) { return reinterpret_cast<elf_link_entry*>(entry); }
inline const char* elf_entry_name(const elf_link_entry* entry) { return entry->base.root.key; }
inline unsigned elf_entry_visibility(const elf_link_entry* entry) { return entry->other & 3u; }
inline bool elf_is_shared_library(const kov_file* file) { return (file->flags & KOV_FILE_DYNAMIC) != 0; }
inline bool elf_output_is_relocatable(const kov_link_info* info) {
  return info->output_kind == KOV_LINK_OUTPUT_RELOCATABLE;
}
inline bool elf_output_is_executable(const kov_link_info* info) {
  return info->output_kind == KOV_LINK_OUTPUT_PDE || info->output_kind == KOV_LINK_OUTPUT_PIE;
}
inline bool elf_output_is_pic(const kov_link_info* info) {
  return info->output_kind == KOV_LINK_OUTPUT_PIE || info->output_kind == KOV_LINK_OUTPUT_SHARED;
}
inline bool elf_output_is_shared(const kov_link_info* info) { return info->output_kind == KOV_LINK_OUTPUT_SHARED; }
inline bool elf_entry_is_defined(const elf_link_entry* e) {
  return e->base.state == LINK_SYM_DEFINED || e->base.state == LINK_SYM_DEFINED_WEAK;
}
inline bool elf_entry_is_undefined(const elf_link_entry* e) {
  return e->base.state == LINK_SYM_UNDEFINED || e->base.state == LINK_SYM_UNDEFINED_WEAK;
}
// A common symbol that the linker allocated: defined, by neither side.
inline bool elf_entry_is_common_definition(const elf_link_entry* e) {
  return e->base.state == LINK_SYM_DEFINED && !e->defined_by_object && !e->defined_by_shared;
}
inline bool elf_entry_is_referenced_or_defined_by_object(const elf_link_entry* e) {
  return e->referenced_by_object || e->defined_by_object;
}
inline bool elf_entry_is_referenced_or_defined_by_shared(const elf_link_entry* e) {
  return e->referenced_by_shared || e->defined_by_shared;
}
// Heap blocks the linker frees when it is done with them.
struct elf_heap_free {
  void operator()(void* block) const { std::free(block); }
};
template <typename T>
using elf_heap_ptr = std::unique_ptr<T, elf_heap_free>;

// A data word of 1, 2, 4 or 8 bytes in the file's data byte order (any other width is an internal error).
inline uint64_t elf_load_data_word(const kov_file* file, const uint8_t* bytes, unsigned width) {
  switch (width) {
    case 1: return *bytes;
    case 2: return file->target->load_data_u16(bytes);
    case 4: return file->target->load_data_u32(bytes);
    case 8: return file->target->load_data_u64(bytes);
    default: kov_internal_abort(__FILE__, __LINE__, "elf_load_data_word");
  }
}
inline void elf_store_data_word(const kov_file* file, uint8_t* bytes, unsigned width, uint64_t value) {
  switch (width) {
    case 1: *bytes = static_cast<uint8_t>(value); break;
    case 2: file->target->store_data_16(value, bytes); break;
    case 4: file->target->store_data_32(value, bytes); break;
    case 8: file->target->store_data_64(value, bytes); break;
    default: kov_internal_abort(__FILE__, __LINE__, "elf_store_data_word");
  }
}

// Reads bytes at a file offset; false on a failed seek or a short read.
bool elf_link_read_at(kov_file* file, uint64_t offset, void* buffer, uint64_t size);

// Follows indirect and warning links to the entry at the end of the chain.
elf_link_entry* elf_follow_links(elf_link_entry* entry);
// The entry a relocation of the input section names by a symbol index past the input's locals: the unwrapped
// entry in a debugging section of a link with wrapped names, followed through indirect and warning links; null
// when the index names nothing.
elf_link_entry* elf_reloc_global_entry(kov_link_info* info, kov_file* input, const kov_section* section,
                                       uint64_t index, uint64_t local_count, uint64_t symbol_count);
// The strong definition at the head of a weak alias's ring.
elf_link_entry* elf_strong_alias_of(elf_link_entry* entry);
// The section a defined entry is in, or a common entry's section; null otherwise.
kov_section* elf_entry_section(const elf_link_entry* entry);

// ---------------------------------------------------------------------------------------------------------------
// Table and entries, predicates, making symbols dynamic or local (elflink.cpp)

bool elf_link_hash_table_setup(elf_link_table* table, kov_file* output, kov_hash_constructor_fn constructor,
                               uint32_t entry_size, uint32_t target_id);
kov_link_symbol_table* elf_link_hash_table_create(kov_file* output);
kov_hash_entry* elf_link_hash_entry_create(kov_hash_entry* entry, kov_hash_table* table, const char* name);
void elf_link_hash_table_destroy(kov_file* output);

void elf_set_needed_name(kov_file* file, const char* name);
unsigned elf_get_library_class(const kov_file* file);
void elf_set_library_class(kov_file* file, unsigned library_class);
elf_needed_entry* elf_link_needed_list(kov_file* output, kov_link_info* info);
elf_needed_entry* elf_link_runpath_list(kov_file* output, kov_link_info* info);
const char* elf_object_soname(const kov_file* file);
bool elf_file_needed_list(kov_file* file, elf_needed_entry** list);
bool elf_sections_match_by_type(kov_file* a, const kov_section* section_a, kov_file* b, const kov_section* section_b);

// Symbolic binding applies: the symbol binds inside the output whatever the output kind.
bool elf_symbolic_binding_applies(const elf_link_entry* entry, const kov_link_info* info);
bool elf_symbol_is_preemptible(elf_link_entry* entry, kov_link_info* info, bool protected_is_local);
bool elf_symbol_binds_locally(elf_link_entry* entry, kov_link_info* info, bool protected_result);
bool elf_symbol_wants_hash_entry(elf_link_entry* entry);
kov_section* elf_symbol_first_readonly_dynreloc(elf_link_entry* entry);

bool elf_link_make_symbol_dynamic(kov_link_info* info, elf_link_entry* entry);
int elf_link_add_local_dynamic_symbol(kov_link_info* info, kov_file* input, int64_t index);
int64_t elf_link_local_dynamic_index(kov_link_info* info, kov_file* input, int64_t index);
bool elf_link_export_pie_undefined_weak(kov_link_info* info, elf_link_entry* entry);
void elf_link_mark_export_wanted(kov_link_info* info, elf_link_entry* entry, const elf_symbol_record* symbol);
bool elf_link_record_script_assignment(kov_file* output, kov_link_info* info, const char* name, bool provide,
                                       bool hidden);
void elf_link_force_symbol_local(kov_link_info* info, elf_link_entry* entry, bool force);
void elf_link_hide_symbol_in_output(kov_file* output, kov_link_info* info, kov_link_symbol_entry* entry);
void elf_link_fold_indirect_symbol(kov_link_info* info, elf_link_entry* target, elf_link_entry* indirect);

void elf_merge_symbol_other(const elf_backend_hooks* hooks, elf_link_entry* entry, unsigned st_other,
                            const kov_section* section, bool definition, bool dynamic);
void elf_link_copy_symbol_type(kov_file* file, kov_link_symbol_entry* to, kov_link_symbol_entry* from);
kov_link_symbol_entry* elf_link_define_start_stop_symbol(kov_link_info* info, const char* name, kov_section* section);
kov_section* elf_link_setup_tls_section(kov_file* output, kov_link_info* info);

bool elf_is_common_symbol_default(const elf_symbol_record* symbol);
uint32_t elf_common_section_index_default(kov_section* section);
kov_section* elf_common_section_default(kov_section* section);
uint64_t elf_got_entry_size_default(kov_file* output, kov_link_info* info, elf_link_entry* entry, kov_file* input,
                                    uint64_t index);

// The output back end's make_symbol_local hook (forced or not), or the default one.
void elf_link_make_local(kov_link_info* info, elf_link_entry* entry, bool force);
// The output back end's copy_indirect_link hook, or the default one.
void elf_link_copy_indirect(kov_link_info* info, elf_link_entry* target, elf_link_entry* indirect);
// The back end of the link's output file.
const elf_backend_hooks* elf_output_hooks(const kov_link_info* info);
// Whether the back end of a file calls an ELF symbol type a function type.
bool elf_file_type_is_function(const kov_file* file, unsigned type);

// ---------------------------------------------------------------------------------------------------------------
// Adding symbols (elflink-add.cpp), symbol resolution (elflink-resolve.cpp)

bool elf_link_add_file_symbols(kov_file* file, kov_link_info* info);
bool elf_link_add_object_symbols(kov_file* file, kov_link_info* info);
bool elf_on_needed_list(const char* name, elf_needed_entry* list, elf_needed_entry* stop);

// What the merge of a new symbol with an existing entry hands back to the caller.
struct elf_merge_result {
  elf_link_entry* entry = nullptr;       // the named entry (hi)
  kov_file* old_file = nullptr;          // set only when the caller's was null
  bool old_weak = false;
  uint32_t old_alignment = 0;
  bool skip = false;                     // the new symbol is not added
  kov_file* overriding_file = nullptr;   // the new symbol is added as if it came from this file
  bool type_change_ok = false;
  bool size_change_ok = false;
  bool matched = false;                  // in: true forces a version match; out: whether versions matched
};

bool elf_merge_link_symbol(kov_file* file, kov_link_info* info, const char* name, elf_symbol_record* symbol,
                           kov_section** section, uint64_t* value, elf_merge_result* result, bool want_old_weak,
                           bool want_old_alignment);
bool elf_add_default_version_symbol(kov_file* file, kov_link_info* info, elf_link_entry* entry, const char* name,
                                    elf_symbol_record* symbol, kov_section* section, uint64_t value,
                                    kov_file** old_file, bool* dynamic_wanted);

// ---------------------------------------------------------------------------------------------------------------
// Dynamic sections (elflink-dynamic.cpp)

bool elf_link_ensure_dynamic_sections(kov_file* file, kov_link_info* info);
bool elf_link_choose_dynamic_object(kov_file* file, kov_link_info* info);
// Whether a file can hold the link's own sections: a regular ELF input of the link's back end (no shared library,
// plug-in input, linker-made file or symbols-only input).
bool elf_link_can_hold_dynamic_sections(const kov_file* file, const elf_link_table* table);
// A shared library needs the dynamic sections: they are made now in the first input that can hold them, or, while
// no such input has been added, by the first one to come (elf_link_add_object_symbols).
bool elf_link_want_dynamic_sections(kov_file* library, kov_link_info* info);
elf_link_entry* elf_link_define_section_symbol(kov_file* file, kov_link_info* info, kov_section* section,
                                               const char* name);
bool elf_link_make_got_sections(kov_file* file, kov_link_info* info);
bool elf_link_make_plt_dynbss_sections(kov_file* file, kov_link_info* info);
bool elf_link_append_dynamic_entry(kov_link_info* info, uint64_t tag, uint64_t value);
int elf_link_add_needed_tag(kov_file* library, kov_link_info* info);
bool elf_link_add_standard_dynamic_tags(kov_file* output, kov_link_info* info, bool relocations_needed);
bool elf_link_note_textrel(kov_link_symbol_entry* entry, void* data);
bool elf_link_strip_empty_dynamic_sections(kov_link_info* info);
bool elf_link_place_copy_reloc_symbol(kov_link_info* info, elf_link_entry* entry, kov_section* section);
// Counts one dynamic relocation of an input section on a list (a symbol's, or a local section's), made in the
// section's dynamic relocation section of the dynamic object (the input becomes that object when there is none).
bool elf_link_count_dynamic_reloc(kov_link_info* info, kov_file* input, kov_section* section,
                                  elf_dynamic_reloc_count** list, unsigned alignment_power, bool rela,
                                  bool pc_relative);
// A linker-made section of the dynamic object that stays empty leaves the output (excluded); any other gets zeroed
// contents of its size to fill. False when memory ran out.
bool elf_link_fill_or_exclude(kov_file* dynamic_object, kov_section* section);
// A symbol whose calls bind inside the output needs no dynamic relocation for its PC-relative references: they
// leave its counts, and the sections left with none leave the list.
void elf_dynamic_relocs_drop_pc_relative(elf_dynamic_reloc_count** list);
// The hidden local symbol _TLS_MODULE_BASE_ at the start of the link's TLS section, when something refers to it.
bool elf_link_define_tls_module_base(kov_link_info* info);
bool elf_omit_section_dynsym_default(kov_file* output, kov_link_info* info, kov_section* section);
bool elf_omit_all_section_dynsyms(kov_file* output, kov_link_info* info, kov_section* section);
void elf_choose_text_index_section(kov_file* output, kov_link_info* info);
void elf_choose_text_and_data_index_sections(kov_file* output, kov_link_info* info);
bool elf_relocs_compatible_same_vector(const kov_target_vector* input, const kov_target_vector* output);
bool elf_relocs_compatible_default(const kov_target_vector* input, const kov_target_vector* output);
// The linker-made section of that name in the dynamic object, or null.
kov_section* elf_dynamic_object_section(kov_link_info* info, const char* name);
// The flags of a back end's PLT sections (".plt", ".iplt").
kov_section_flags elf_plt_section_flags(const elf_backend_hooks* bed);

// ---------------------------------------------------------------------------------------------------------------
// Sizing dynamic sections and symbol versions (elflink-versions.cpp)

// The walkers' record for a version-requirement walk.
struct elf_version_need_walk {
  kov_link_info* info;
  bool failed;
  uint32_t next_version;
};

bool elf_link_size_dynamic_sections(kov_file* output, const char* soname, const char* run_path,
                                    const char* filter_library, const char* audit, const char* dependency_audit,
                                    const char* const* auxiliary_filters, kov_link_info* info,
                                    kov_section** interpreter);
bool elf_link_export_symbol(kov_link_symbol_entry* entry, void* data);
bool elf_link_assign_symbol_version(kov_link_symbol_entry* entry, void* data);
bool elf_link_note_version_need(kov_link_symbol_entry* entry, void* data);
bool elf_link_sweep_gc_symbol(kov_link_symbol_entry* entry, void* data);
bool elf_link_settle_dynamic_symbol(kov_link_symbol_entry* entry, void* data);
bool elf_link_fix_symbol_flags(elf_link_entry* entry, elf_link_walk* walk);
bool elf_link_find_script_version(kov_link_info* info, elf_link_entry* entry, const char* version,
                                  kov_version_node** node, bool* hide);
bool elf_link_hide_symbol_per_version_script(kov_link_info* info, elf_link_entry* entry);
bool elf_link_size_group_sections(kov_link_info* info);
// Where .eh_frame_hdr is wanted; the exception-frame editing of the final link makes it.
bool elf_link_decide_eh_frame_header(kov_file* output, kov_link_info* info);

// ---------------------------------------------------------------------------------------------------------------
// Dynamic symbol table and hash sections (elflink-dynsym.cpp)

bool kov_elf_size_dynsym_hash_dynstr(kov_file* output, kov_link_info* info);
uint64_t elf_link_renumber_dynamic_symbols(kov_file* output, kov_link_info* info, uint64_t* section_symbol_count);
uint64_t elf_choose_bucket_count(kov_link_info* info, const uint32_t* hashes, uint64_t count, bool zul_hash);

// The Bloom filter shape of a .zul.hash section for n hashed symbols of a class of the given address width.
struct elf_zul_hash_bloom {
  uint32_t shift1;
  uint32_t bloom_shift;
  uint64_t bloom_words;
};
elf_zul_hash_bloom elf_zul_hash_bloom_shape(uint64_t hashed, unsigned address_bits);

// ---------------------------------------------------------------------------------------------------------------
// Archive members and linker-provided symbols (elflink-archive.cpp)

bool elf_link_add_archive_members(kov_file* archive, kov_link_info* info);
bool elf_archive_member_defines_symbol(kov_file* archive, const kov_ar_map_entry* entry);
// The all-ones pointer value: memory ran out during the look-up.
inline kov_link_symbol_entry* const ELF_ARCHIVE_LOOKUP_FAILED = reinterpret_cast<kov_link_symbol_entry*>(~uintptr_t{0});
kov_link_symbol_entry* elf_archive_symbol_lookup_versioned(kov_file* archive, kov_link_info* info, const char* name);
bool elf_notice_as_needed_default(kov_file* file, kov_link_info* info, int action);
bool elf_link_set_stack_size_symbol(kov_file* output, kov_link_info* info, const char* legacy_name,
                                    uint64_t default_size);

// ---------------------------------------------------------------------------------------------------------------
// As-needed snapshots and weak aliases (elflink-asneeded.cpp)

struct elf_as_needed_snapshot;
elf_as_needed_snapshot* elf_take_as_needed_snapshot(elf_link_table* table, const elf_backend_hooks* hooks,
                                                    kov_file* library, kov_link_info* info);
bool elf_restore_as_needed_snapshot(elf_link_table* table, elf_as_needed_snapshot* snapshot, kov_file* library,
                                    uint64_t global_count, kov_link_info* info);
bool elf_drop_as_needed_snapshot(elf_as_needed_snapshot* snapshot, kov_file* library, kov_link_info* info);
// Frees a snapshot on a failure path, with no notice to the back end.
void elf_free_as_needed_snapshot(elf_as_needed_snapshot* snapshot);
bool elf_link_weak_aliases(kov_link_info* info, kov_file* library, elf_link_entry* pending, uint64_t global_count);
int elf_compare_alias_candidates(const elf_link_entry* a, const elf_link_entry* b);

// ---------------------------------------------------------------------------------------------------------------
// Reading relocations and relocation cookies (elflink-relocs.cpp)

elf_reloc_record* elf_link_load_relocs(kov_file* file, kov_section* section, void* external,
                                       elf_reloc_record* internal, bool keep);
bool elf_link_convert_reloc_section(kov_file* file, kov_section* section, const elf_section_header* header,
                                    void* external, elf_reloc_record* internal);
bool elf_reloc_cookie_init_symbols(elf_reloc_cookie* cookie, kov_link_info* info, kov_file* file);
bool elf_reloc_cookie_init_for_section(elf_reloc_cookie* cookie, kov_link_info* info, kov_section* section);
// As elf_reloc_cookie_init_for_section, for a pass that visits many sections of each file: the file's local symbols
// are read once and kept with it, as a link that keeps memory keeps them, and with keep_relocs so are the
// section's relocations (for a section the pass visits again and again, such as .eh_frame).
bool elf_reloc_cookie_init_keeping(elf_reloc_cookie* cookie, kov_link_info* info, kov_section* section,
                                   bool keep_relocs);
// Frees what the cookie owns: the relocations unless cached on the section, the local symbols unless cached. The
// section is null for a cookie set up with elf_reloc_cookie_init_symbols alone.
void elf_reloc_cookie_release(elf_reloc_cookie* cookie, kov_section* section);
bool elf_reloc_cookie_target_discarded(uint64_t offset, void* cookie);
bool elf_link_scan_object_relocs(kov_file* file, kov_link_info* info);
// Whether an input can join the ELF link: an ELF file of the link's back end, a shared library (checked as it is
// added), a linker plug-in's input, a file the link made itself or raw binary data. Any other input is reported
// by name (KOV_ERR_WRONG_FORMAT) and the answer is false.
bool elf_link_accepts_input(kov_file* file, kov_link_info* info);
bool elf_link_copy_input_relocs(kov_file* output, kov_section* input_section, elf_section_header* input_header,
                                elf_reloc_record* relocs, elf_link_entry** entries);
char* elf_dynamic_reloc_section_name(kov_file* file, const char* section_name, bool rela);
kov_section* elf_find_dynamic_reloc_section(kov_file* file, kov_section* section, bool rela);
kov_section* elf_create_dynamic_reloc_section(kov_section* section, kov_file* dynamic_object, unsigned alignment_power,
                                              kov_file* name_file, bool rela);
bool elf_store_next_rela(kov_file* output, kov_section* section, const elf_reloc_record* record);
bool elf_store_next_rel(kov_file* output, kov_section* section, const elf_reloc_record* record);

// ---------------------------------------------------------------------------------------------------------------
// Indirect functions (elf-ifunc.cpp) and VxWorks (elf-vxworks.cpp)

bool elf_make_ifunc_sections(kov_file* dynamic_object, kov_link_info* info);
bool _kov_elf_allocate_ifunc_dyn_relocs(kov_link_info* info, elf_link_entry* entry,
                                        elf_dynamic_reloc_count** dynamic_relocs, uint64_t plt_entry_size,
                                        uint64_t plt_header_size, uint64_t got_entry_size, bool avoid_plt);
kov_reloc_status elf_vtable_reloc_ok(kov_file* file, kov_reloc_entry* entry, kov_symbol* symbol, void* contents,
                                     kov_section* input_section, kov_file* output_file, char** message);

bool elf_vxworks_is_gott_symbol(const kov_target_vector* target, const char* name);
bool elf_vxworks_weaken_gott_symbols(kov_file* file, kov_link_info* info, elf_symbol_record* symbol,
                                     const char** name, kov_symbol_flags* flags, kov_section** section,
                                     uint64_t* value);
bool elf_vxworks_make_dynamic_sections(kov_file* dynamic_object, kov_link_info* info, kov_section** unloaded_plt_relocs);
int elf_vxworks_output_symbol(kov_link_info* info, const char* name, elf_symbol_record* symbol, kov_section* section,
                              elf_link_entry* entry);
bool elf_vxworks_write_output_relocs(kov_file* output, kov_section* input_section, elf_section_header* header,
                                     elf_reloc_record* relocs, elf_link_entry** entries);
bool elf_vxworks_after_write(kov_file* file);
bool elf_vxworks_add_dynamic_tags(kov_file* output, kov_link_info* info);
bool elf_add_dynamic_tags_vxworks(kov_file* output, kov_link_info* info, bool relocations_needed);
bool elf_vxworks_fill_dynamic_tag(kov_file* output, elf_dyn_record* entry);

// Releases the mergeable-section and stabs bookkeeping a link table still holds.
void elf_link_release_merge_info(elf_link_table* table);

// The common exception-frame hooks (elf-eh-frame.cpp).
unsigned elf_eh_frame_address_size_default(kov_file* file, kov_section* section);
bool elf_eh_frame_relative_allowed(kov_file* file, kov_link_info* info, kov_section* section);
unsigned elf_eh_frame_pc_relative_encoding(kov_file* output, kov_link_info* info, kov_section* output_section,
                                           uint64_t offset, kov_section* location_section, uint64_t location_offset,
                                           uint64_t* value);

// ---------------------------------------------------------------------------------------------------------------
// The final link (elflink-final.cpp), its input files (elflink-input.cpp), output symbols (elflink-symbols.cpp),
// output relocations (elflink-outrelocs.cpp) and complex relocations (elflink-complex.cpp)

// The marker of output_extended_indices: an extended-index table is needed but not yet allocated.
inline uint32_t* const ELF_EXTENDED_INDICES_PENDING = reinterpret_cast<uint32_t*>(~uintptr_t{0});

// What the steps of one final link share; it lives on the driver's stack for one call.
struct elf_final_link_state {
  kov_link_info* info;
  kov_file* output;
  elf_strtab* symbol_strings;        // becomes .strtab
  kov_section* hash_section;         // the dynamic object's .hash, or null
  kov_section* versym_section;       // the dynamic object's .zul.version, or null
  // Buffers sized for the largest input, reused for every input section and file.
  uint8_t* contents_buffer;
  uint8_t* external_relocs_buffer;
  elf_reloc_record* internal_relocs_buffer;
  uint8_t* external_symbols_buffer;
  uint8_t* extended_index_buffer;
  elf_symbol_record* internal_symbols_buffer;
  int32_t* local_indices;            // output index of each local symbol of the current input, -1 not written
  kov_section** local_sections;      // the section of each local symbol of the current input
  uint32_t* output_extended_indices;  // .symtab_shndx contents, ELF_EXTENDED_INDICES_PENDING, or null
  uint32_t file_symbol_count;
  kov_hash_table* local_name_table;  // only when unique local names are asked for
};

// One buffered output symbol; st_name holds the name's number in symbol_strings (~0 for none) until the flush.
struct elf_output_symbol_slot {
  elf_symbol_record symbol;
  uint32_t symtab_index;
  uint32_t shndx_index;
};

// An entry of the local-name table: how long the base name is and how many locals of that name were written.
struct elf_local_name_entry {
  kov_hash_entry root;
  uint64_t length;
  uint32_t counter;
};

// The argument of one walk of the link table with elf_link_output_extsym.
struct elf_output_pass {
  bool failed;
  bool local_pass;
  bool file_symbol_written;
  elf_final_link_state* state;
};

// Bits of what a relocation against a symbol of a discarded section does.
inline constexpr unsigned ELF_DISCARDED_COMPLAIN = 1;
inline constexpr unsigned ELF_DISCARDED_PRETEND = 2;

bool kov_elf_final_link(kov_file* output, kov_link_info* info);
// The local symbols of an input the final link reads (all of a bad symbol table; none of one outside the file).
uint64_t elf_link_local_symbol_count(kov_file* file);
// How many relocations an output relocation part has room for.
uint64_t part_capacity(const elf_reloc_part& part);
bool elf_link_size_reloc_section(kov_file* output, elf_reloc_part* part);
bool elf_link_merge_symbol_values(kov_link_symbol_entry* entry, void* output);
void elf_final_link_release(kov_file* output, elf_final_link_state* state);

bool elf_link_input_kov(elf_final_link_state* state, kov_file* input);
bool elf_reloc_link_order(kov_file* output, kov_link_info* info, kov_section* output_section,
                          kov_link_order_entry* order);

int elf_link_output_symbol(elf_final_link_state* state, const char* name, elf_symbol_record* symbol,
                           kov_section* section, elf_link_entry* entry);
bool elf_link_flush_symbols(elf_final_link_state* state);
bool elf_link_output_extsym(kov_link_symbol_entry* entry, void* pass);
bool elf_link_check_versioned_symbol(kov_link_info* info, const elf_backend_hooks* hooks, elf_link_entry* entry);
// Writes the link's import library (info->out_implib, an object opened for writing): the output's symbols the
// back end's filter keeps, made absolute at their addresses. The file is closed (written only on success) and the
// field cleared, whatever the answer; a link that fails before this step leaves the file to its caller.
bool elf_link_write_import_library(kov_file* output, kov_link_info* info);
kov_hash_entry* elf_local_name_entry_new(kov_hash_entry* entry, kov_hash_table* table, const char* name);

bool elf_link_adjust_relocs(kov_file* output, kov_section* section, elf_reloc_part* part, bool sort,
                            kov_link_info* info);
uint64_t elf_link_sort_dynamic_relocs(kov_file* output, kov_link_info* info, kov_section** sorted);
uint64_t elf_reloc_offset_le32(const uint8_t* reloc);
uint64_t elf_reloc_offset_be32(const uint8_t* reloc);
uint64_t elf_reloc_offset_le64(const uint8_t* reloc);
uint64_t elf_reloc_offset_be64(const uint8_t* reloc);

bool elf_eval_complex_symbol(uint64_t* value, const char** text, kov_file* input, elf_final_link_state* state,
                             uint64_t dot, elf_symbol_record* local_symbols, uint64_t local_count, bool is_signed);
bool elf_complex_resolve_symbol(const char* name, kov_file* input, elf_final_link_state* state, uint64_t* value,
                                elf_symbol_record* local_symbols, uint64_t local_count);
bool elf_complex_resolve_section(const char* name, kov_section* first, uint64_t* value, kov_file* input);
kov_reloc_status elf_perform_complex_relocation(kov_file* input, kov_section* section, uint8_t* contents,
                                                const elf_reloc_record* reloc, uint64_t value);

// ---------------------------------------------------------------------------------------------------------------
// Section collection (elflink-gc.cpp), link-once and group sections (elflink-groups.cpp), mergeable sections and
// section flags (elflink-merge.cpp)

bool elf_link_collect_garbage_sections(kov_file* output, kov_link_info* info);
bool elf_gc_mark_section_and_refs(kov_link_info* info, kov_section* section, elf_gc_mark_hook mark);
bool elf_gc_mark_reloc_target(kov_link_info* info, kov_section* section, elf_gc_mark_hook mark,
                              elf_reloc_cookie* cookie);
kov_section* elf_gc_reloc_section(kov_link_info* info, kov_section* section, elf_gc_mark_hook mark,
                                  elf_reloc_cookie* cookie, bool* start_stop);
kov_section* elf_gc_reloc_target_section(kov_section* section, kov_link_info* info, const elf_reloc_record* reloc,
                                         elf_link_entry* entry, const elf_symbol_record* symbol);
kov_section* elf_gc_debug_target_section(kov_section* section, kov_link_info* info, const elf_reloc_record* reloc,
                                         elf_link_entry* entry, const elf_symbol_record* symbol);
bool elf_gc_keep_extra_sections_default(kov_link_info* info, elf_gc_mark_hook mark);
bool elf_gc_mark_dynamic_referenced_symbol(kov_link_symbol_entry* entry, void* info);
void elf_gc_keep_listed_symbols(kov_link_info* info);
bool elf_gc_note_vtinherit(kov_file* file, kov_section* section, elf_link_entry* parent, uint64_t offset);
bool elf_gc_note_vtentry(kov_file* file, kov_section* section, elf_link_entry* entry, uint64_t addend);
bool elf_gc_propagate_vtable_use(kov_link_symbol_entry* entry, void* ok);
bool elf_gc_clear_unused_vtable_relocs(kov_link_symbol_entry* entry, void* ok);
bool elf_gc_assign_got_offsets(kov_file* output, kov_link_info* info);
bool elf_gc_final_link_with_got(kov_file* output, kov_link_info* info);
bool elf_parse_eh_frame_entries(kov_file* output, kov_link_info* info);
int elf_discard_unneeded_info(kov_file* output, kov_link_info* info);

bool elf_link_note_already_linked(kov_file* file, kov_section* section, kov_link_info* info);
kov_section* elf_match_kept_section(kov_section* section, kov_link_info* info);
bool elf_sections_match_symbols(kov_section* first, kov_section* second, kov_link_info* info);

// The required and forbidden ELF section flags of one input-section selection (the request of
// match_section_flags), with the names they were given by.
struct elf_section_flag_name {
  elf_section_flag_name* next;
  const char* name;
  bool forbidden;
  bool valid;
};
struct elf_section_flag_filter {
  uint32_t required;
  uint32_t forbidden;
  elf_section_flag_name* names;
  bool resolved;
};

bool elf_link_merge_mergeable_sections(kov_file* output, kov_link_info* info);
void elf_merge_remove_hook(kov_file* file, kov_section* section);
bool elf_lookup_input_section_flags(kov_link_info* info, const kov_flag_request* request, kov_section* section);
unsigned elf_discarded_reloc_action_default(kov_section* section);

// ---------------------------------------------------------------------------------------------------------------
// The hooks every back-end record fills with the ELF linker's generic routines; a back end sets its own after.
constexpr void elf_set_generic_link_hooks(elf_backend_hooks& h) {
  h.archive_member_symbol_lookup = elf_archive_symbol_lookup_versioned;
  h.skip_section_dynamic_symbol = elf_omit_section_dynsym_default;
  h.reloc_targets_compatible = elf_relocs_compatible_default;
  h.note_as_needed_library = elf_notice_as_needed_default;
  h.choose_index_section = elf_choose_text_index_section;
  h.copy_indirect_link = elf_link_fold_indirect_symbol;
  h.make_symbol_local = elf_link_force_symbol_local;
  h.write_output_relocs = elf_link_copy_input_relocs;
  h.is_common_definition = elf_is_common_symbol_default;
  h.common_symbol_index = elf_common_section_index_default;
  h.common_symbol_section = elf_common_section_default;
  h.symbol_needs_hash = elf_symbol_wants_hash_entry;
  h.got_entry_size = elf_got_entry_size_default;
  h.eh_frame_addr_size = elf_eh_frame_address_size_default;
  h.eh_frame_relative_ok = elf_eh_frame_relative_allowed;
  h.eh_frame_lsda_relative_ok = elf_eh_frame_relative_allowed;
  h.encode_eh_frame_address = elf_eh_frame_pc_relative_encoding;
  h.gc_roots = elf_gc_keep_listed_symbols;
  h.gc_keep_dynamic_refs = elf_gc_mark_dynamic_referenced_symbol;
  h.gc_reloc_target = elf_gc_reloc_target_section;
  h.gc_mark_extra = elf_gc_keep_extra_sections_default;
  h.discarded_section_action = elf_discarded_reloc_action_default;
}
