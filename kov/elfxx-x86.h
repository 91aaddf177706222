// The x86 ELF back ends (x86-64 and i386): their shared per-file data, link table and entries, PLT layouts, and
// the routines the two back ends share and call in each other.
#pragma once

#include "kov/elf.h"
#include "kov/elflink.h"

struct open_hash_table;
struct object_pool;

// How a symbol's thread-local storage is reached through the GOT; the values are bit patterns (bit 2 marks every
// initial-exec kind).
enum x86_tls_access_kind : uint8_t {
  X86_TLS_UNKNOWN = 0,
  X86_TLS_NORMAL = 1,
  X86_TLS_GD = 2,
  X86_TLS_IE = 4,
  X86_TLS_IE_POS = 5,
  X86_TLS_IE_NEG = 6,
  X86_TLS_IE_BOTH = 7,
  X86_TLS_GDESC = 8,
  X86_TLS_GOT_ABS = 9,
  X86_TLS_GD_AND_GDESC = 10,
};

// General dynamic (two GOT slots), alone or beside a descriptor; a descriptor, alone or beside general dynamic.
constexpr bool x86_tls_is_gd(unsigned kind) { return kind == X86_TLS_GD || kind == X86_TLS_GD_AND_GDESC; }
constexpr bool x86_tls_is_gdesc(unsigned kind) { return kind == X86_TLS_GDESC || kind == X86_TLS_GD_AND_GDESC; }
constexpr bool x86_tls_is_any_gd(unsigned kind) { return x86_tls_is_gd(kind) || x86_tls_is_gdesc(kind); }
constexpr bool x86_tls_is_ie(unsigned kind) { return (kind & X86_TLS_IE) != 0; }

// The x86 form of the ELF per-file data: two arrays over the file's local symbols, made when the relocation scan
// first meets a GOT reference to a local symbol.
struct elf_x86_file_data {
  elf_file_data elf;
  uint8_t* local_tls_kinds;         // one x86_tls_access_kind per local symbol
  uint64_t* local_tlsdesc_got;      // one TLS-descriptor GOT offset per local symbol (-1 none)
};

// Every x86 vector's start_object: the zero-filled record, tagged with the back end's layout id (33 or 12).
bool elf_x86_new_file_data(kov_file* file);
// The x86 data of a file, or null when the file is not an ELF file made by an x86 vector.
elf_x86_file_data* elf_x86_data(const kov_file* file);

// An offset that is not there (a GOT, PLT or descriptor offset of a symbol that has none).
inline constexpr uint64_t X86_NO_OFFSET = ~uint64_t{0};

// ---------------------------------------------------------------------------------------------------------------
// The link table and its entries

// One global symbol of an x86 link.
struct elf_x86_link_entry {
  elf_link_entry elf;
  uint8_t tls_access_kind;  // x86_tls_access_kind
  // Bit 0: no GOT or PLT relocation yet; bit 1: non-GOT, non-PLT relocations in code. An undefined weak symbol
  // resolves to 0 while the state is above 0.
  unsigned undefweak_zero_state : 2;
  unsigned skip_finish_symbol : 1;   // relocation filled its GOT entry: finishing must not be asked for
  unsigned is_tls_get_addr_symbol : 1;
  unsigned protected_definition : 1;
  unsigned refs_local_cache : 2;     // 0 unknown, 1 references are not local, 2 they are
  unsigned linker_defined : 1;
  unsigned gotoff_referenced : 1;    // i386
  unsigned wants_copy_reloc : 1;     // x86-64
  // During the scan a count of GOT-and-PLT uses that one ".plt.got" entry can serve; after sizing that entry's
  // offset in ".plt.got"; -1 for none.
  int64_t got_plt_entry;
  uint64_t second_plt_offset;   // the entry in ".plt.sec", or X86_NO_OFFSET
  uint64_t tlsdesc_got_offset;  // the descriptor's GOT pair from the end of the jump table, or X86_NO_OFFSET
};

inline elf_x86_link_entry* elf_x86_entry(elf_link_entry* e) { return reinterpret_cast<elf_x86_link_entry*>(e); }

// A PLT whose GOT entries are bound on their first call. Offsets are byte offsets into the template named; an
// "end" is the offset of the end of the PC-relative instruction whose displacement lies there.
struct elf_x86_lazy_plt_desc {
  const uint8_t* header_template;
  uint32_t header_size;
  const uint8_t* entry_template;
  uint32_t entry_size;
  const uint8_t* tlsdesc_template;
  uint32_t tlsdesc_size;
  uint32_t tlsdesc_slot1_pos;
  uint32_t tlsdesc_slot2_pos;
  uint32_t tlsdesc_slot1_end;
  uint32_t tlsdesc_slot2_end;
  uint32_t header_slot1_pos;
  uint32_t header_slot2_pos;
  uint32_t header_slot2_end;
  uint32_t entry_got_pos;
  uint32_t entry_index_pos;
  uint32_t entry_back_jump_pos;
  uint32_t entry_got_insn_len;
  uint32_t entry_back_jump_end;
  uint32_t entry_resume_pos;
  const uint8_t* pic_header_template;
  const uint8_t* pic_entry_template;
  const uint8_t* eh_frame_template;
  uint64_t eh_frame_size;
};

// A PLT whose GOT entries are filled at load time.
struct elf_x86_eager_plt_desc {
  const uint8_t* entry_template;
  const uint8_t* pic_entry_template;
  uint32_t entry_size;
  uint32_t entry_got_pos;
  uint32_t entry_got_insn_len;
  const uint8_t* eh_frame_template;
  uint64_t eh_frame_size;
};

// The PLT layout chosen for the output.
struct elf_x86_plt_in_use {
  const uint8_t* header_template;
  const uint8_t* entry_template;
  uint32_t entry_size;
  uint32_t has_header;
  uint32_t got_pos;
  uint32_t got_insn_len;
  uint32_t iplt_alignment;
  const uint8_t* eh_frame_template;
  uint64_t eh_frame_size;
};

using elf_x86_make_reloc_info_fn = uint64_t (*)(uint64_t symbol, uint64_t type);
using elf_x86_reloc_symbol_index_fn = uint64_t (*)(uint64_t info);

// What a back end hands to the property setup: its PLT forms and how it builds and reads r_info.
struct elf_x86_plt_choice {
  const elf_x86_lazy_plt_desc* lazy;
  const elf_x86_eager_plt_desc* eager;
  const elf_x86_lazy_plt_desc* lazy_ibt;
  const elf_x86_eager_plt_desc* eager_ibt;
  uint8_t plt_header_pad;
  elf_x86_make_reloc_info_fn make_reloc_info;
  elf_x86_reloc_symbol_index_fn reloc_symbol_index;
};

// What the link editor asks of an x86 link (set through elf_x86_set_link_options).
struct elf_x86_link_options {
  unsigned bnd_plt : 1;
  unsigned ibt_plt : 1;
  unsigned mark_ibt : 1;
  unsigned mark_shstk : 1;
  unsigned mark_lam_u48 : 1;
  unsigned mark_lam_u57 : 1;
  unsigned skip_overflow_check : 1;
  unsigned call_nop_after : 1;
  unsigned static_first : 1;
  unsigned has_interpreter_option : 1;
  unsigned report_relative : 1;
  uint32_t isa_level;
  uint32_t cet_report;
  uint32_t lam_u48_report;
  uint32_t lam_u57_report;
  uint8_t call_nop_byte;
};

// Bits of the report fields of elf_x86_link_options.
inline constexpr uint32_t X86_REPORT_WARNING = 1;
inline constexpr uint32_t X86_REPORT_ERROR = 2;
inline constexpr uint32_t X86_REPORT_IBT = 4;
inline constexpr uint32_t X86_REPORT_SHSTK = 8;

// The link table of both x86 back ends.
struct elf_x86_link_table {
  elf_link_table elf;
  kov_section* interp_section;
  kov_section* plt_eh_frame;
  kov_section* second_plt;           // ".plt.sec": the IBT or BND second PLT, or null
  kov_section* second_plt_eh_frame;
  // ".plt.got", the PLT of calls through GOT entries (not the generic table's got_plt_section, ".got.plt").
  kov_section* got_plt_section;
  kov_section* got_plt_eh_frame;
  elf_x86_plt_in_use plt_in_use;
  const elf_x86_lazy_plt_desc* lazy_plt;
  const elf_x86_eager_plt_desc* eager_plt;
  int64_t tls_ld_got;  // the local-dynamic pair: a count during the scan, its GOT offset after sizing, -1 none
  uint64_t jump_table_size;
  elf_link_entry* tls_module_base;
  open_hash_table* local_ifunc_table;
  object_pool* local_ifunc_pool;
  uint64_t next_jump_slot_index;
  uint64_t next_irelative_index;
  kov_section* vxworks_plt_relocs;
  uint64_t next_tlsdesc_index;
  uint8_t plt_header_pad;
  unsigned got_referenced : 1;
  unsigned pc_relative_plt : 1;
  elf_x86_make_reloc_info_fn make_reloc_info;
  elf_x86_reloc_symbol_index_fn reloc_symbol_index;
  bool (*is_dyn_reloc_section)(const char* name);
  uint32_t dyn_reloc_size;
  uint32_t got_slot_size;
  uint32_t pointer_reloc_type;
  uint32_t interpreter_size;
  const char* interpreter;
  const char* tls_get_addr_name;
  const elf_x86_link_options* options;
};

// The x86 table of a link whose output back end has the layout (33 or 12), or null.
elf_x86_link_table* elf_x86_table_of(const kov_link_info* info, uint32_t layout_id);
// The x86 table of a link of either x86 back end, or null.
elf_x86_link_table* elf_x86_any_table_of(const kov_link_info* info);

kov_hash_entry* elf_x86_link_entry_create(kov_hash_entry* entry, kov_hash_table* table, const char* name);
kov_link_symbol_table* elf_x86_create_link_table(kov_file* output);
bool elf_x86_scan_object_relocs(kov_file* file, kov_link_info* info);
void elf_x86_set_link_options(kov_link_info* info, const elf_x86_link_options* options);
// The options in force: the link editor's, or the defaults of a link that gave none.
const elf_x86_link_options& elf_x86_options(const elf_x86_link_table* table);

uint64_t elf64_x86_make_reloc_info(uint64_t symbol, uint64_t type);
uint64_t elf64_x86_reloc_symbol_index(uint64_t info);
uint64_t elf32_x86_make_reloc_info(uint64_t symbol, uint64_t type);
uint64_t elf32_x86_reloc_symbol_index(uint64_t info);

bool elf_x86_is_rela_section_name(const char* name);
bool elf_x86_is_rel_section_name(const char* name);

// The local symbols of an input and the arrays the scan keeps over them (GOT counts or offsets, descriptor offsets,
// TLS kinds), made on first need; null when memory runs out or the file has no symbol table.
uint64_t elf_x86_local_symbol_count(const kov_file* file);
uint64_t elf_x86_symbol_count(const kov_file* file);
bool elf_x86_make_local_arrays(kov_file* file);
inline int64_t* elf_x86_local_got(const kov_file* file) { return static_cast<int64_t*>(elf_data(file)->local_got); }

bool _kov_elf_x86_valid_reloc_p(kov_section* section, kov_link_info* info, elf_x86_link_table* table,
                                const elf_reloc_record* reloc, elf_link_entry* entry, const elf_symbol_record* symbol,
                                const elf_section_header* symtab, bool* no_dynreloc);
elf_link_entry* elf_x86_local_ifunc_entry(elf_x86_link_table* table, kov_file* input, const elf_reloc_record* reloc,
                                          bool create);
bool elf_x86_symbol_refs_local(kov_link_info* info, elf_link_entry* entry);
// An undefined weak symbol that the output resolves to 0.
bool elf_x86_resolved_to_zero(kov_link_info* info, elf_link_entry* entry);
// Defined in "*ABS*" by an input (not by a script, not turned relative).
bool elf_x86_is_absolute_entry(const elf_link_entry* entry);
void elf_x86_plt_as_symbol_value(kov_link_info* info, elf_x86_link_table* table, elf_link_entry* entry,
                                 elf_symbol_record* symbol);
void elf_x86_report_dynamic_reloc(kov_link_info* info, kov_section* section, elf_link_entry* entry,
                                  const elf_symbol_record* local, const char* name, const elf_reloc_record* reloc);
void elf_x86_set_tls_module_base_value(kov_link_info* info);
uint64_t elf_x86_tls_base_address(kov_link_info* info);

// The small hooks both back ends put in their records.
void elf_x86_note_protected_definition(elf_link_entry* entry, unsigned st_other, bool definition, bool dynamic);
void elf_x86_fold_indirect_symbol(kov_link_info* info, elf_link_entry* target, elf_link_entry* indirect);
bool elf_x86_symbol_needs_hash(elf_link_entry* entry);
void elf_x86_make_symbol_local(kov_link_info* info, elf_link_entry* entry, bool force);
bool elf_x86_drop_resolved_dynamic_symbol(kov_link_info* info, elf_link_entry* entry);
kov_section* elf_x86_gc_reloc_target(kov_section* section, kov_link_info* info, const elf_reloc_record* reloc,
                                     elf_link_entry* entry, const elf_symbol_record* symbol);

// A section whose relocation scan failed: relocating it fails at once.
inline void elf_x86_mark_check_failed(kov_section* section) { section->format_flag_1 = 1; }
inline bool elf_x86_check_failed(const kov_section* section) { return section->format_flag_1 != 0; }

// Output addresses.
inline uint64_t elf_x86_output_address(const kov_section* s) {
  return s != nullptr && s->output_section != nullptr ? s->output_section->vma + s->output_offset : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Program properties and the PLT sections (elfxx-x86-properties.cpp)

inline constexpr uint32_t ZUL_PROPERTY_X86_COMPAT_ISA_1_USED = 0xc0000000;
inline constexpr uint32_t ZUL_PROPERTY_X86_COMPAT_ISA_1_NEEDED = 0xc0000001;
inline constexpr uint32_t ZUL_PROPERTY_X86_UINT32_AND_LO = 0xc0000002;
inline constexpr uint32_t ZUL_PROPERTY_X86_UINT32_AND_HI = 0xc0007fff;
inline constexpr uint32_t ZUL_PROPERTY_X86_FEATURE_1_AND = 0xc0000002;
inline constexpr uint32_t ZUL_PROPERTY_X86_UINT32_OR_LO = 0xc0008000;
inline constexpr uint32_t ZUL_PROPERTY_X86_UINT32_OR_HI = 0xc000ffff;
inline constexpr uint32_t ZUL_PROPERTY_X86_ISA_1_NEEDED = 0xc0008002;
inline constexpr uint32_t ZUL_PROPERTY_X86_UINT32_OR_AND_LO = 0xc0010000;
inline constexpr uint32_t ZUL_PROPERTY_X86_UINT32_OR_AND_HI = 0xc0017fff;
inline constexpr uint32_t ZUL_PROPERTY_X86_FEATURE_1_IBT = 1;
inline constexpr uint32_t ZUL_PROPERTY_X86_FEATURE_1_SHSTK = 2;
inline constexpr uint32_t ZUL_PROPERTY_X86_FEATURE_1_LAM_U48 = 4;
inline constexpr uint32_t ZUL_PROPERTY_X86_FEATURE_1_LAM_U57 = 8;

elf_property_kind elf_x86_parse_property(kov_file* file, uint32_t type, const uint8_t* data, uint32_t size);
bool _kov_x86_elf_merge_zul_properties(kov_link_info* info, kov_file* first, kov_file* second, elf_property* a,
                                       elf_property* b);
void elf_x86_fixup_properties(kov_link_info* info, elf_property_node** list);
kov_file* _kov_x86_elf_link_setup_zul_properties(kov_link_info* info, const elf_x86_plt_choice& choice);

// ---------------------------------------------------------------------------------------------------------------
// Dynamic symbols, sizing and finishing of the dynamic sections (elfxx-x86-dynamic.cpp)

bool elf_x86_settle_dynamic_symbol(kov_link_info* info, elf_link_entry* entry);
bool elf_x86_define_tls_module_base(kov_file* output, kov_link_info* info);
bool _kov_x86_elf_size_dynamic_sections(kov_file* output, kov_link_info* info);
elf_x86_link_table* _kov_x86_elf_finish_dynamic_sections(kov_file* output, kov_link_info* info);
bool elf_x86_reserve_dynamic_space(kov_link_symbol_entry* entry, void* walk);
int elf_x86_allocate_local_dynreloc(void** slot, void* walk);

// ---------------------------------------------------------------------------------------------------------------
// The slots both x86 back ends fill from this layer

// The link hooks of the shared x86 layer: dynamic symbols and sections, garbage collection, symbol merging and
// program properties.
constexpr void elf_x86_set_shared_link_hooks(elf_backend_hooks& h) {
  h.settle_dynamic_symbol = elf_x86_settle_dynamic_symbol;
  h.presize_dynamic_sections = elf_x86_define_tls_module_base;
  h.size_dynamic_sections = _kov_x86_elf_size_dynamic_sections;
  h.gc_reloc_target = elf_x86_gc_reloc_target;
  h.copy_indirect_link = elf_x86_fold_indirect_symbol;
  h.make_symbol_local = elf_x86_make_symbol_local;
  h.fix_symbol = elf_x86_drop_resolved_dynamic_symbol;
  h.merge_symbol_other_bits = elf_x86_note_protected_definition;
  h.symbol_needs_hash = elf_x86_symbol_needs_hash;
  h.parse_property_note = elf_x86_parse_property;
  h.merge_property_notes = _kov_x86_elf_merge_zul_properties;
  h.fixup_property_notes = elf_x86_fixup_properties;
}

// The vector slots of an x86 back end that are not its own: the x86 per-file data, link table and relocation
// scan, and the generic ELF link.
constexpr void elf_x86_set_shared_vector_slots(kov_target_vector& v) {
  v.keep_section_symbols = false;
  v.start_object = elf_x86_new_file_data;
  v.link_add_symbols = elf_link_add_file_symbols;
  v.new_link_table = elf_x86_create_link_table;
  v.link_scan_relocs = elf_x86_scan_object_relocs;
  v.copy_link_symbol_type = elf_link_copy_symbol_type;
  v.define_bounds_symbols = elf_link_define_start_stop_symbol;
  v.final_link = kov_elf_final_link;
}

// What a back end tells the synthetic-symbol builder about its PLT relocations and GOT slots.
struct elf_x86_plt_scan {
  const char* name;
  kov_section* section;
  uint8_t* contents;
  int32_t kind;  // -1 unknown, 0 eager, 1 lazy, 4 second PLT, 5 lazy with a second PLT (bit 0: lazy kinds)
  uint32_t got_pos;
  uint32_t entry_size;
  uint32_t got_insn_len;
  uint32_t count;
};
inline constexpr int32_t X86_PLT_UNKNOWN = -1;
inline constexpr int32_t X86_PLT_EAGER = 0;
inline constexpr int32_t X86_PLT_LAZY = 1;
inline constexpr int32_t X86_PLT_SECOND = 4;
inline constexpr int32_t X86_PLT_LAZY_SECOND = 5;

// Whether a section of a linked file can hold PLT entries to name: it has contents in the file, which bound its
// size (a section without contents holds no entries, whatever size it claims, and reading it would only make
// zeros of that size).
inline bool elf_x86_plt_may_hold_entries(const kov_section* s) {
  return s != nullptr && s->size != 0 && (s->flags & KOV_SEC_HAS_CONTENTS) != 0;
}

struct elf_x86_synthetic_target {
  bool (*is_plt_reloc_type)(uint32_t type);
  uint64_t (*plt_got_address)(const elf_x86_plt_scan& plt, uint64_t offset, uint64_t got_address, int32_t disp);
};
int64_t elf_x86_build_plt_synthetic_symbols(kov_file* file, uint64_t count, int64_t reloc_bound, uint64_t got_address,
                                            elf_x86_plt_scan* plts, kov_symbol** dynamic_symbols, kov_symbol** out,
                                            const elf_x86_synthetic_target& target);

// ---------------------------------------------------------------------------------------------------------------
// x86-64 (LP64, x32, L1OM, K1OM): relocation descriptions and the read-side hooks.
const kov_howto* elf_x86_64_howto_for_type(kov_file* file, uint64_t type);
const kov_howto* elf_x86_64_howto_for_code(kov_file* file, kov_reloc_code code);
const kov_howto* elf_x86_64_howto_for_name(kov_file* file, const char* name);
bool elf_x86_64_rela_to_howto(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);
void elf_x86_64_read_symbol_hook(kov_file* file, kov_symbol* symbol);
bool elf_x86_64_read_core_prstatus(kov_file* file, elf_note* note);
bool elf_x86_64_read_core_psinfo(kov_file* file, elf_note* note);
// The one section of large common symbols (st_shndx SHN_X86_64_LCOMMON), like "*COM*" for the normal ones.
extern kov_section elf_x86_64_large_common_section;
inline constexpr uint64_t SHF_X86_64_LARGE = 0x10000000;
inline constexpr uint32_t SHN_X86_64_LCOMMON = 0xffffff02;  // 0xff02 in the file

// x86-64 link hooks.
bool elf_x86_64_scan_input_relocs(kov_file* file, kov_link_info* info, kov_section* section,
                                  const elf_reloc_record* relocs);
int elf_x86_64_relocate_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                                uint8_t* contents, elf_reloc_record* relocs, elf_symbol_record* local_symbols,
                                kov_section** local_sections);
bool elf_x86_64_finish_dynamic_symbol(kov_file* output, kov_link_info* info, elf_link_entry* entry,
                                      elf_symbol_record* symbol);
bool elf_x86_64_complete_dynamic_sections(kov_file* output, kov_link_info* info);
bool elf_x86_64_write_local_ifunc_symbols(kov_file* output, kov_link_info* info, elf_final_link_state* state,
                                          elf_output_symbol_fn write);
kov_file* elf_x86_64_link_setup_zul_properties(kov_link_info* info);
int64_t elf_x86_64_synthetic_symbols(kov_file* file, int64_t symbol_count, kov_symbol** symbols,
                                     int64_t dynamic_count, kov_symbol** dynamic_symbols, kov_symbol** out);
int elf_x86_64_reloc_type_class(kov_link_info* info, const kov_section* section, const elf_reloc_record* reloc);
// The thread-pointer offset of an address (0 without a TLS section).
uint64_t elf_x86_64_tp_offset(kov_link_info* info, uint64_t address);
// The TLS transition of a relocation, shared by the scan and relocation: true with *type rewritten to its target.
bool elf_x86_64_choose_tls_transition(kov_link_info* info, kov_file* input, kov_section* section,
                                      const uint8_t* contents, const elf_section_header* symtab,
                                      elf_link_entry** entries, uint32_t* type, unsigned tls_kind,
                                      const elf_reloc_record* reloc, const elf_reloc_record* end,
                                      elf_link_entry* entry, uint64_t symbol_index, bool from_relocate);
bool elf_x86_64_report_needs_pic(kov_link_info* info, kov_file* input, kov_section* section, elf_link_entry* entry,
                                 const elf_section_header* symtab, const elf_symbol_record* local,
                                 const kov_howto* howto);
// The x86-64 PLT forms (lazy: plain, BND, IBT of ELF64 and of x32; eager likewise).
extern const elf_x86_lazy_plt_desc elf_x86_64_lazy_plt, elf_x86_64_lazy_bnd_plt, elf_x86_64_lazy_ibt_plt,
    elf_x32_lazy_ibt_plt;
extern const elf_x86_eager_plt_desc elf_x86_64_eager_plt, elf_x86_64_eager_bnd_plt, elf_x86_64_eager_ibt_plt,
    elf_x32_eager_ibt_plt;

// x86-64 relocation types the link writes or tests.
namespace x86_64_reloc {
inline constexpr uint32_t NONE = 0, R64 = 1, PC32 = 2, GOT32 = 3, PLT32 = 4, COPY = 5, GLOB_DAT = 6, JUMP_SLOT = 7,
                          RELATIVE = 8, GOTPCREL = 9, R32 = 10, R32S = 11, R16 = 12, PC16 = 13, R8 = 14, PC8 = 15,
                          DTPMOD64 = 16, DTPOFF64 = 17, TPOFF64 = 18, TLSGD = 19, TLSLD = 20, DTPOFF32 = 21,
                          GOTTPOFF = 22, TPOFF32 = 23, PC64 = 24, GOTOFF64 = 25, GOTPC32 = 26, GOT64 = 27,
                          GOTPCREL64 = 28, GOTPC64 = 29, GOTPLT64 = 30, PLTOFF64 = 31, SIZE32 = 32, SIZE64 = 33,
                          GOTPC32_TLSDESC = 34, TLSDESC_CALL = 35, TLSDESC = 36, IRELATIVE = 37, RELATIVE64 = 38,
                          PC32_BND = 39, PLT32_BND = 40, GOTPCRELX = 41, REX_GOTPCRELX = 42, VTINHERIT = 250,
                          VTENTRY = 251;
// The bit a relocation whose instruction the scan rewrote carries in its type.
inline constexpr uint32_t CONVERTED = 0x80;
}  // namespace x86_64_reloc

// i386 and the Intel MCU: relocation descriptions and the read-side hooks.
const kov_howto* elf_i386_howto_for_type(uint64_t type);
const kov_howto* elf_i386_howto_for_code(kov_file* file, kov_reloc_code code);
const kov_howto* elf_i386_howto_for_name(kov_file* file, const char* name);
bool elf_i386_howto_for_reloc(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);
bool elf_i386_local_label_test(kov_file* file, const char* name);

// i386 link hooks.
bool elf_i386_scan_input_relocs(kov_file* file, kov_link_info* info, kov_section* section,
                                const elf_reloc_record* relocs);
bool elf_i386_choose_tls_transition(kov_link_info* info, kov_file* input, kov_section* section,
                                    const uint8_t* contents, const elf_section_header* symtab,
                                    elf_link_entry** entries, uint32_t* type, unsigned tls_kind,
                                    const elf_reloc_record* reloc, const elf_reloc_record* end,
                                    elf_link_entry* entry, uint64_t symbol_index, bool from_relocate);
int elf_i386_relocate_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                              uint8_t* contents, elf_reloc_record* relocs, elf_symbol_record* local_symbols,
                              kov_section** local_sections);
bool elf_i386_finish_dynamic_symbol(kov_file* output, kov_link_info* info, elf_link_entry* entry,
                                    elf_symbol_record* symbol);
bool elf_i386_complete_dynamic_sections(kov_file* output, kov_link_info* info);
bool elf_i386_finish_local_ifunc_symbols(kov_file* output, kov_link_info* info, elf_final_link_state* state,
                                         elf_output_symbol_fn write);
kov_file* elf_i386_link_setup_zul_properties(kov_link_info* info);
int elf_i386_reloc_type_class(kov_link_info* info, const kov_section* section, const elf_reloc_record* reloc);
int64_t elf_i386_get_synthetic_symtab(kov_file* file, int64_t symbol_count, kov_symbol** symbols,
                                      int64_t dynamic_count, kov_symbol** dynamic_symbols, kov_symbol** out);
bool elf_i386_read_core_status(kov_file* file, elf_note* note);
bool elf_i386_read_core_process_info(kov_file* file, elf_note* note);
// The i386 PLT layouts.
extern const elf_x86_lazy_plt_desc elf_i386_lazy_plt, elf_i386_lazy_ibt_plt;
extern const elf_x86_eager_plt_desc elf_i386_eager_plt, elf_i386_eager_ibt_plt;

// i386 relocation types the link writes or tests.
namespace i386_reloc {
inline constexpr uint32_t NONE = 0, R32 = 1, PC32 = 2, GOT32 = 3, PLT32 = 4, COPY = 5, GLOB_DAT = 6, JUMP_SLOT = 7,
                          RELATIVE = 8, GOTOFF = 9, GOTPC = 10, TLS_TPOFF = 14, TLS_IE = 15, TLS_GOTIE = 16,
                          TLS_LE = 17, TLS_GD = 18, TLS_LDM = 19, R16 = 20, PC16 = 21, R8 = 22, PC8 = 23,
                          TLS_LDO_32 = 32, TLS_IE_32 = 33, TLS_LE_32 = 34, TLS_DTPMOD32 = 35, TLS_DTPOFF32 = 36,
                          TLS_TPOFF32 = 37, SIZE32 = 38, TLS_GOTDESC = 39, TLS_DESC_CALL = 40, TLS_DESC = 41,
                          IRELATIVE = 42, GOT32X = 43, VTINHERIT = 250, VTENTRY = 251;
}  // namespace i386_reloc

extern const kov_target_vector kov_vec_elf64_x86_64_sol2;
extern const kov_target_vector kov_vec_elf64_x86_64_freebsd;
extern const kov_target_vector kov_vec_elf64_x86_64_cloudabi;
extern const kov_target_vector kov_vec_elf64_l1om_freebsd;
extern const kov_target_vector kov_vec_elf64_k1om_freebsd;
extern const kov_target_vector kov_vec_elf32_i386_sol2;
extern const kov_target_vector kov_vec_elf32_i386_freebsd;
extern const kov_target_vector kov_vec_elf32_i386_vxworks;
