// The RISC-V ELF back end (ELF32 and ELF64 from one body): per-file data, relocation table and the routines other
// files call.
#pragma once

#include "kov/elf.h"
#include "kov/elflink.h"

// e_flags of the RISC-V ELF psABI.
inline constexpr uint32_t EF_RISCV_RVC = 0x1;
inline constexpr uint32_t EF_RISCV_FLOAT_ABI = 0x6;
inline constexpr uint32_t EF_RISCV_RVE = 0x8;

// How a symbol's GOT entry is used (one byte per symbol).
enum riscv_got_kind : uint8_t {
  RISCV_GOT_UNKNOWN = 0,
  RISCV_GOT_NORMAL = 1,
  RISCV_GOT_TLS_GD = 2,
  RISCV_GOT_TLS_IE = 4,
  RISCV_GOT_TLS_LE = 8,
};

// The RISC-V form of the ELF per-file data: the TLS GOT kinds of the file's local symbols, made with the local GOT
// counters when a link first counts a GOT reference to a local symbol.
struct riscv_file_data {
  elf_file_data elf;
  riscv_got_kind* local_got_kinds;
};

// Shared by both builds: the relocation table and its lookups, the ADD/SUB special function.
const kov_howto* riscv_howto_of_type(kov_file* file, uint64_t type);
bool riscv_rela_howto_lookup(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);
const kov_howto* riscv_howto_for_code(kov_file* file, kov_reloc_code code);
const kov_howto* riscv_howto_for_name(kov_file* file, const char* name);
kov_reloc_status riscv_elf_add_sub_reloc(kov_file* file, kov_reloc_entry* entry, kov_symbol* symbol, void* contents,
                                         kov_section* input_section, kov_file* output_file, char** message);

// The per-file data, the machine and the small hooks.
bool riscv_new_file_data(kov_file* file);
riscv_file_data* riscv_data(const kov_file* file);
bool riscv_machine_from_vector(kov_file* file);
bool riscv_symbol_is_special(kov_file* file, kov_symbol* symbol);
uint64_t riscv_plt_slot_address(uint64_t index, const kov_section* plt, const kov_reloc_entry* reloc);
unsigned riscv_attr_tag_kind(unsigned tag);
bool riscv_core_prstatus_in(kov_file* file, elf_note* note);
bool riscv_core_psinfo_in(kov_file* file, elf_note* note);
char* riscv_core_note_writer(kov_file* file, char* buffer, int* length, int note_type, ...);
// The section of a local symbol that a relocation of `relocated` names: the relocated section itself for index 0,
// else the section of that index; null for an index the file has no section for (reserved ones included).
kov_section* riscv_local_symbol_section(kov_file* file, const elf_symbol_record& symbol, kov_section* relocated);

// ---------------------------------------------------------------------------------------------------------------
// ISA strings (Tag_RISCV_arch): "rv64i2p0_m2p0_zicsr2p0" parsed into an ordered extension list and written back.

// A version part that the string did not give.
inline constexpr int RISCV_NO_VERSION = -1;

// One extension of a list; entries and names are heap blocks that riscv_free_subsets releases.
struct riscv_ext_entry {
  char* name;
  int major;
  int minor;
  riscv_ext_entry* next;
};

// The extensions of one ISA string in canonical order; an empty list has both ends null. The tail is the entry the
// parse appended last (implied extensions are inserted where they sort, without moving it).
struct riscv_ext_list {
  riscv_ext_entry* head;
  riscv_ext_entry* tail;
};

// How one parse runs: the list it fills, where its messages go and where the XLEN is stored; an optional source of
// versions for extensions written without one; and whether unknown prefixed extensions are refused.
struct riscv_isa_parse_ctl {
  riscv_ext_list* list;
  void (*report)(const char* format, ...);
  unsigned* xlen;
  void (*default_version)(const char* name, int* major, int* minor);
  bool check_unknown_prefixed;
};

bool riscv_isa_parse(riscv_isa_parse_ctl* ctl, const char* isa);
int riscv_subset_order(const char* a, const char* b);
bool riscv_find_subset(const riscv_ext_list* list, const char* name, riscv_ext_entry** out);
void riscv_append_subset(riscv_ext_list* list, const char* name, int major, int minor);
void riscv_add_parsed_subset(riscv_isa_parse_ctl* ctl, const char* name, int major, int minor, bool implicit);
void riscv_free_subsets(riscv_ext_list* list);
char* riscv_build_arch_text(unsigned xlen, const riscv_ext_list* list);
uint64_t riscv_arch_text_bound(const riscv_ext_entry* first);
const char* riscv_scan_version(riscv_isa_parse_ctl* ctl, const char* isa, const char* p, int* major, int* minor,
                               bool standard, const char* name);
unsigned riscv_decimal_digits(uint32_t n);
const char* riscv_standard_ext_order();

// The merge of an input's attributes and header flags into the output of a link.
bool riscv_merge_file_private(kov_file* input, kov_link_info* info);
const char* riscv_float_abi_string(uint32_t flags);
bool riscv_check_subset_versions(kov_file* input, const riscv_ext_entry* in, riscv_ext_entry* out);

// ---------------------------------------------------------------------------------------------------------------
// Links (elfnn-riscv.cpp): the link table, dynamic sections, relocation and relaxation.

struct object_pool;
struct open_hash_table;

// The link table of a RISC-V output: the ELF table and what the dynamic sections and relaxation keep.
struct riscv_link_table {
  elf_link_table elf;
  kov_section* sdyntdata;         // ".tdata.dyn": copy-relocated thread-local data
  int64_t max_alignment;          // the output's largest section alignment in bytes; -1 until relaxation needs it
  open_hash_table* local_entries;  // local indirect functions, by (file, symbol index)
  object_pool* local_pool;
  int64_t last_iplt_index;        // the next free slot, from the end, of the IRELATIVE relocations
  bool restart_relax;             // a relaxation step changed a section: the passes must run again
  int* data_segment_phase;        // the link editor's data-segment phase
};

struct riscv_link_entry {
  elf_link_entry elf;
  riscv_got_kind got_kind;
  // A local indirect function's key: its file (the id of the file's first section) and symbol index.
  uint32_t local_file_id;
  uint32_t local_symbol_index;
};

riscv_link_table* riscv_link_table_of(const kov_link_info* info);
kov_link_symbol_table* riscv_new_link_table(kov_file* output);
void riscv_link_table_free(kov_file* output);
kov_hash_entry* riscv_link_entry_new(kov_hash_entry* entry, kov_hash_table* table, const char* name);
riscv_link_entry* riscv_local_ifunc_entry(riscv_link_table* table, kov_file* input, const elf_reloc_record* reloc,
                                          bool create);
kov_section* riscv_gc_reloc_target(kov_section* section, kov_link_info* info, const elf_reloc_record* reloc,
                                   elf_link_entry* entry, const elf_symbol_record* symbol);
void riscv_fold_indirect_symbol(kov_link_info* info, elf_link_entry* target, elf_link_entry* indirect);
int riscv_dynamic_reloc_class(kov_link_info* info, const kov_section* section, const elf_reloc_record* reloc);
void riscv_set_data_segment_phase(kov_link_info* info, int* phase);
bool riscv_take_restart_relax(kov_link_info* info);

// Dynamic linking.
bool riscv_elf_create_dynamic_sections(kov_file* dynamic_object, kov_link_info* info);
bool riscv_make_got_sections(kov_file* dynamic_object, kov_link_info* info);
bool riscv_count_got_reference(kov_file* file, kov_link_info* info, elf_link_entry* entry, uint64_t index);
bool riscv_scan_relocs(kov_file* input, kov_link_info* info, kov_section* section, const elf_reloc_record* relocs);
bool riscv_settle_dynamic_symbol(kov_link_info* info, elf_link_entry* entry);
bool riscv_layout_dynamic_sections(kov_file* output, kov_link_info* info);
bool riscv_elf_finish_dynamic_symbol(kov_file* output, kov_link_info* info, elf_link_entry* entry,
                                     elf_symbol_record* symbol);
bool riscv_write_dynamic_sections(kov_file* output, kov_link_info* info);

// Relocation and relaxation.
int riscv_elf_relocate_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                               uint8_t* contents, elf_reloc_record* relocs, elf_symbol_record* local_symbols,
                               kov_section** local_sections);
kov_reloc_status riscv_perform_relocation(const kov_howto* howto, const elf_reloc_record* reloc, uint64_t value,
                                          kov_section* input_section, kov_file* input, uint8_t* contents);
uint64_t riscv_gp_value(kov_link_info* info);
bool riscv_relax_section_pass(kov_file* input, kov_section* section, kov_link_info* info, bool* again);
bool riscv_delete_bytes(kov_file* input, kov_section* section, uint64_t offset, uint64_t count, kov_link_info* info);
