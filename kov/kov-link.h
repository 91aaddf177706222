// Link control records: the link settings and callbacks, link symbol tables and entries, link orders, kept groups.
#pragma once

#include "kov/kov.h"

struct kov_link_symbol_entry;
struct elf_strtab;

enum kov_link_symbol_state : uint8_t {
  LINK_SYM_NEW = 0,
  LINK_SYM_UNDEFINED = 1,
  LINK_SYM_UNDEFINED_WEAK = 2,
  LINK_SYM_DEFINED = 3,
  LINK_SYM_DEFINED_WEAK = 4,
  LINK_SYM_COMMON = 5,
  LINK_SYM_INDIRECT = 6,
  LINK_SYM_WARNING = 7,
};

// Alignment and section of a common symbol (on the table's pool).
struct kov_link_common_info {
  uint32_t alignment_power;
  kov_section* section;
};

// The base of every link table entry.
struct kov_link_symbol_entry {
  kov_hash_entry root;
  kov_link_symbol_state state;
  unsigned referenced_regular : 1;
  unsigned referenced_dynamic : 1;
  unsigned linker_defined : 1;
  unsigned script_defined : 1;
  unsigned absolute_to_relative : 1;
  kov_link_symbol_entry* undefined_next;
  union {
    struct {
      kov_file* file;
    } undefined;
    struct {
      kov_section* section;
      uint64_t value;
    } defined;
    struct {
      kov_link_common_info* info;
      uint64_t size;
    } common;
    struct {
      kov_link_symbol_entry* target;
      const char* warning;
    } indirect;
  } u;
};

// The entry of the generic linker's table.
struct kov_generic_link_entry {
  kov_link_symbol_entry root;
  bool written;
  kov_symbol* output_symbol;
};

// The base of every link symbol table.
struct kov_link_symbol_table {
  kov_hash_table table;
  kov_link_symbol_entry* undefined_head;
  kov_link_symbol_entry* undefined_tail;
  void (*free_table)(kov_file* output);
  uint32_t kind;
};

enum kov_link_order_kind : uint32_t {
  LINK_ORDER_NONE = 0,
  LINK_ORDER_INPUT_SECTION = 1,
  LINK_ORDER_DATA = 2,
  LINK_ORDER_SECTION_RELOC = 3,
  LINK_ORDER_SYMBOL_RELOC = 4,
};

struct kov_link_order_reloc {
  kov_reloc_code code;
  union {
    kov_section* section;
    const char* name;
  } target;
  uint64_t addend;
};

struct kov_link_order_entry {
  kov_link_order_entry* next;
  kov_link_order_kind kind;
  uint64_t offset;
  uint64_t size;
  union {
    struct {
      kov_section* section;
    } indirect;
    struct {
      uint32_t size;
      uint8_t* contents;
    } data;
    struct {
      kov_link_order_reloc* p;
    } reloc;
  } u;
};

struct kov_link_callbacks {
  bool (*on_archive_member)(kov_link_info* info, kov_file* member, const char* name, kov_file** substitute);
  void (*on_duplicate_definition)(kov_link_info* info, kov_link_symbol_entry* entry, kov_file* file,
                                  kov_section* section, uint64_t value);
  void (*on_duplicate_common)(kov_link_info* info, kov_link_symbol_entry* entry, kov_file* file,
                              kov_link_symbol_state kind, uint64_t size);
  void (*on_set_element)(kov_link_info* info, kov_link_symbol_entry* entry, kov_reloc_code code, kov_file* file,
                         kov_section* section, uint64_t value);
  void (*on_constructor)(kov_link_info* info, bool constructor, const char* name, kov_file* file,
                         kov_section* section, uint64_t value);
  void (*on_warning)(kov_link_info* info, const char* warning, const char* name, kov_file* file, kov_section* section,
                     uint64_t address);
  void (*on_undefined_symbol)(kov_link_info* info, const char* name, kov_file* file, kov_section* section,
                              uint64_t address, bool is_error);
  void (*on_reloc_overflow)(kov_link_info* info, kov_link_symbol_entry* entry, const char* name,
                            const char* reloc_name, uint64_t addend, kov_file* file, kov_section* section,
                            uint64_t address);
  void (*on_reloc_dangerous)(kov_link_info* info, const char* message, kov_file* file, kov_section* section,
                             uint64_t address);
  void (*on_unattached_reloc)(kov_link_info* info, const char* name, kov_file* file, kov_section* section,
                              uint64_t address);
  bool (*on_notice)(kov_link_info* info, kov_link_symbol_entry* entry, kov_link_symbol_entry* indirect,
                    kov_file* file, kov_section* section, uint64_t value, kov_symbol_flags flags);
  void (*report_message)(const char* format, ...);
  void (*report_info)(const char* format, ...);
  void (*report_map_info)(const char* format, ...);
  bool (*choose_new_segment)(kov_link_info* info, kov_file* output, kov_section* section, kov_section* previous,
                             bool proposed);
  void (*inspect_dynamic_strings)(elf_strtab* strings);  // the finished .dynstr of an ELF link
  void (*ctf_new_symbol)(int index, void* symbol);
  void (*ctf_new_dynsym)(int index, void* symbol);
  void (*emit_ctf)();
  // Relaxation deleted count bytes at offset of an input section: the bytes from there to end moved down by count
  // (end is the section's size before, or the place a property record kept still). Optional: a link map shows it.
  void (*on_bytes_deleted)(kov_link_info* info, kov_section* section, uint64_t offset, uint64_t count, uint64_t end);
};

// Version-script records.
struct kov_version_pattern {
  kov_version_pattern* next;
  const char* pattern;
  unsigned literal : 1;
  unsigned already_versioned : 1;
  unsigned used_by_script : 1;
};

struct kov_version_node;
using kov_version_match_fn = kov_version_pattern* (*)(kov_version_pattern* list, kov_version_pattern* after,
                                                      const char* name);

struct kov_version_patterns {
  kov_version_pattern* list;
  kov_version_match_fn match;
};

// A version a node depends on (the node it names, or none).
struct kov_version_dependency {
  kov_version_dependency* next;
  kov_version_node* node;
};

struct kov_version_node {
  kov_version_node* next;
  const char* name;
  uint32_t number;  // 0 only for the anonymous node, which stands first or last
  kov_version_patterns globals;
  kov_version_patterns locals;
  // Read and set by the ELF linker: the versions this one depends on, its name's number in the dynamic strings
  // (-1 until it has one), and whether a symbol uses it.
  kov_version_dependency* dependencies = nullptr;
  int64_t name_string = -1;
  bool used = false;
};

// Output kinds in the control word's low bits.
inline constexpr uint32_t KOV_LINK_OUTPUT_PDE = 0;
inline constexpr uint32_t KOV_LINK_OUTPUT_PIE = 1;
inline constexpr uint32_t KOV_LINK_OUTPUT_RELOCATABLE = 2;
inline constexpr uint32_t KOV_LINK_OUTPUT_SHARED = 3;

// Values of kov_link_info::unresolved_syms_in_objects.
inline constexpr uint8_t KOV_UNRESOLVED_IGNORE = 1;
inline constexpr uint8_t KOV_UNRESOLVED_DIAGNOSE = 2;

struct kov_link_info {
  unsigned output_kind : 2;
  unsigned notice_all : 1;
  unsigned lto_plugin_active : 1;
  unsigned big_endian_output : 1;
  unsigned strip : 2;
  unsigned discard : 2;
  char wrap_char;
  const kov_link_callbacks* callbacks;
  kov_link_symbol_table* hash;
  kov_hash_table* keep_hash;
  kov_hash_table* notice_hash;
  kov_hash_table* wrap_hash;
  kov_hash_table* ignore_hash;
  kov_file* output_file;
  kov_file* output_extra;
  kov_file* input_files;
  kov_file** input_files_tail;
  kov_section* create_object_symbols_section;
  // Settings read only by the ELF linker.
  bool symbolic;
  bool export_dynamic;
  bool dynamic;
  bool dynamic_data;
  kov_version_patterns* dynamic_list;  // names whose symbols are exported (a match over the name)
  bool create_default_symbol_version;
  bool default_imported_symbol_version;
  bool allow_undefined_version;
  bool gc_sections;
  bool gc_keep_exported;
  bool print_gc_sections;
  bool warn_alternate_em;
  bool inhibit_common_definition;
  bool traditional_format;
  bool task_link;  // defined globals become statics, so that only undefined symbols stay global
  bool new_dtags;
  bool execstack;
  bool noexecstack;
  bool optimize;
  bool nointerp;
  // No linker-made unwind information: the back ends make no ".eh_frame" of their own for the sections they
  // create (the x86 PLTs).
  bool no_linker_made_unwind_info;
  bool emit_hash;
  bool emit_zul_hash;
  uint8_t textrel_check;
  bool keep_memory;
  bool reduce_memory_overheads;
  bool emit_relocs;
  bool unique_section_names;
  bool unique_local_names;  // local symbols of one name are written as name.0, name.1, ...
  bool combreloc;
  bool resolve_section_groups;
  uint8_t elf_stt_common;
  uint8_t unresolved_syms_in_shared_libs;
  // Undefined symbols referenced from objects: KOV_UNRESOLVED_IGNORE lets references of default visibility stand
  // (a shared library's, which the loader resolves); KOV_UNRESOLVED_DIAGNOSE, and 0, report each one, as an error
  // unless warn_unresolved_syms makes it a warning.
  uint8_t unresolved_syms_in_objects;
  bool warn_unresolved_syms;
  bool strip_discarded;
  bool non_contiguous_regions;
  bool non_contiguous_regions_warnings;
  bool plugin_active;
  bool all_plugin_symbols_read;
  int32_t start_stop_gc;
  uint32_t start_stop_visibility;
  uint8_t eh_frame_hdr_type;
  int64_t stacksize;
  int32_t extern_protected_data;
  int32_t dynamic_undefined_weak;
  uint32_t spare_dynamic_tags;
  uint64_t flags;
  uint64_t flags_1;
  uint64_t zul_flags_1;
  const char* init_function;
  const char* fini_function;
  void* gc_sym_list;
  kov_version_node* version_info;
  kov_file* out_implib;
  int32_t pei386_auto_import;
  // Settings read by the back ends' scans and relaxation: no copy relocations in an executable (its references
  // to a library's data get dynamic relocations instead), the link editor's relaxation pass, and the level at
  // which target-specific optimisations are turned off (2 and above keeps relaxation to what correctness needs, and
  // the x86 back ends then convert no GOT load that could overflow).
  bool no_copy_relocations;
  int32_t relax_pass;
  int32_t disable_target_specific_optimizations;
  // Settings read by the ELF writer's segment map and layout.
  uint64_t max_page_size;     // 0: the back end's
  uint64_t common_page_size;  // 0: the back end's
  bool separate_code;         // code gets pages of its own
  bool load_program_headers;  // the program headers go into the first load segment
  bool relro;                 // a read-only-after-relocation region [relro_start, relro_end) is wanted
  uint64_t relro_start;
  uint64_t relro_end;
  bool compress_debug_sections;
  bool map_file;  // the link writes a map file
  // A PE link writes the 64-bit address of every place that needs a base relocation here, when it is set.
  std::FILE* base_reloc_file;
  // Set by elf_build_segment_map: the segment map was the caller's own.
  bool user_segment_map;
};

bool kov_setup_link_hash_table(kov_link_symbol_table* table, kov_file* output, kov_hash_constructor_fn constructor,
                               uint32_t entry_size);
kov_hash_entry* kov_new_link_hash_entry(kov_hash_entry* entry, kov_hash_table* table, const char* name);
kov_link_symbol_table* kov_create_generic_link_table(kov_file* output);
void kov_release_link_hash_table(kov_file* output);
kov_link_symbol_table* kov_link_table_of(const kov_file* output);
kov_link_symbol_entry* kov_link_lookup_symbol(kov_link_symbol_table* table, const char* name, bool create, bool copy,
                                              bool follow);
kov_link_symbol_entry* kov_link_lookup_symbol_wrapped(kov_file* file, kov_link_info* info, const char* name,
                                                      bool create, bool copy, bool follow);
kov_link_symbol_entry* kov_link_lookup_unwrapped(kov_link_info* info, kov_file* file, kov_link_symbol_entry* entry);
void kov_link_walk_symbols(kov_link_symbol_table* table, bool (*function)(kov_link_symbol_entry*, void*), void* data);
void kov_link_add_undefined(kov_link_symbol_table* table, kov_link_symbol_entry* entry);
void kov_link_prune_undefined_list(kov_link_symbol_table* table);
kov_link_order_entry* kov_append_link_order(kov_file* file, kov_section* section);
unsigned kov_count_reloc_link_orders(const kov_link_order_entry* first);
bool kov_link_scan_file_relocs(kov_file* file, kov_link_info* info);

// Kept link-once sections and groups (one process-wide table).
struct kov_kept_section_node {
  kov_kept_section_node* next;
  kov_section* section;
};
struct kov_kept_group_entry {
  kov_hash_entry root;
  kov_kept_section_node* sections;
};
bool kov_kept_group_table_init();
kov_kept_group_entry* kov_kept_group_lookup(const char* name);
bool kov_kept_group_add(kov_kept_group_entry* entry, kov_section* section);
void kov_kept_group_walk(bool (*function)(kov_kept_group_entry*, void*), void* data);
void kov_kept_group_table_free();

kov_version_node* kov_version_for_symbol(kov_version_node* first, const char* name, bool* hide);
bool kov_symbol_hidden_by_version(kov_version_node* first, const char* name);

// ---------------------------------------------------------------------------------------------------------------
// Generic linking: entering input symbols into a link table (generic-link-add.cpp)

// Resolves one new symbol against the table's entry of the same name. The string is the target's name of an
// indirect symbol and the text of a warning symbol. When *entry holds an entry it is used instead of a lookup;
// on return it holds the resulting entry (null on failure).
bool _kov_generic_link_add_one_symbol(kov_link_info* info, kov_file* file, const char* name, kov_symbol_flags flags,
                                      kov_section* section, uint64_t value, const char* string, bool copy,
                                      bool collect, kov_link_symbol_entry** entry);
// The link_add_symbols slot of the simple formats: an object's global symbols, or the needed archive members.
bool kov_link_add_file_symbols_generic(kov_file* file, kov_link_info* info);

// Decides whether an archive member is needed for the undefined entry named name; adds its symbols when it is.
using kov_archive_member_test = bool (*)(kov_file* member, kov_link_info* info, kov_link_symbol_entry* entry,
                                         const char* name, bool* needed);
bool kov_link_search_archive_map(kov_file* archive, kov_link_info* info, kov_archive_member_test test);
// As kov_link_search_archive_map; an archive without a map succeeds when it is empty and otherwise fails (no index).
bool kov_link_search_archive(kov_file* archive, kov_link_info* info, kov_archive_member_test test);
bool kov_generic_check_archive_member(kov_file* member, kov_link_info* info, kov_link_symbol_entry* entry,
                                      const char* name, bool* needed);

// Reads a file's symbols once into its output-symbol list and count.
bool kov_link_load_file_symbols(kov_file* file);
bool kov_generic_link_symbols_ready(kov_file* file);

// Generic fillers of link slots.
void kov_generic_link_symbols_only(kov_section* section, kov_link_info* info);
bool kov_generic_place_common(kov_file* output, kov_link_info* info, kov_link_symbol_entry* entry);
kov_link_symbol_entry* kov_generic_define_section_bound_symbol(kov_link_info* info, const char* name,
                                                               kov_section* section);
bool kov_link_check_byte_order(kov_file* input, kov_link_info* info);

// ---------------------------------------------------------------------------------------------------------------
// Generic final link: output symbols, output relocations and section contents (generic-link-final.cpp)

// Strip settings of the link control word: which symbols go to the output at all.
inline constexpr unsigned KOV_STRIP_NONE = 0;
inline constexpr unsigned KOV_STRIP_DEBUGGER = 1;
inline constexpr unsigned KOV_STRIP_SOME = 2;  // only the names in the keep table
inline constexpr unsigned KOV_STRIP_ALL = 3;
// Discard settings: which local symbols are dropped.
inline constexpr unsigned KOV_DISCARD_SEC_MERGE = 0;  // local labels of mergeable sections in a final link
inline constexpr unsigned KOV_DISCARD_NONE = 1;
inline constexpr unsigned KOV_DISCARD_L = 2;  // local labels
inline constexpr unsigned KOV_DISCARD_ALL = 3;

bool kov_generic_link_finish(kov_file* output, kov_link_info* info);
bool _kov_generic_link_output_symbols(kov_file* output, kov_file* input, kov_link_info* info, size_t* allocated);
// The walker of the link table that writes the globals no input wrote; data is a kov_global_symbol_writer.
struct kov_global_symbol_writer {
  kov_link_info* info;
  kov_file* output;
  size_t* allocated;
  bool failed;  // a symbol could not be made: the walk stopped and the link fails
};
bool _kov_generic_link_write_global_symbol(kov_link_symbol_entry* entry, void* data);
void set_symbol_from_hash(kov_symbol* symbol, kov_link_symbol_entry* entry);
// Appends to the output file's output-symbol list; a null symbol is stored as the terminator without counting.
bool kov_add_output_symbol(kov_file* output, size_t* allocated, kov_symbol* symbol);
bool _kov_default_link_order(kov_file* output, kov_link_info* info, kov_section* output_section,
                             kov_link_order_entry* entry);
bool kov_write_input_section(kov_file* output, kov_link_info* info, kov_section* output_section,
                             kov_link_order_entry* entry, bool generic);
bool _kov_generic_reloc_link_order(kov_file* output, kov_link_info* info, kov_section* output_section,
                                   kov_link_order_entry* entry);
bool kov_generic_check_kept_group(kov_file* file, kov_section* section, kov_link_info* info);
bool _kov_handle_already_linked(kov_section* section, kov_kept_section_node* kept, kov_link_info* info);
kov_section* kov_link_replacement_section(kov_file* output, kov_section* excluded, uint64_t address);
void kov_link_move_excluded_section_symbols(kov_file* output, kov_link_info* info);
