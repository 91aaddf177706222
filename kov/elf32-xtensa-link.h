// The Xtensa link: the link table and its entries, relocation types, resolved relocation targets, the instruction
// helpers shared by relocation and relaxation, and the relaxation's bookkeeping records.
#pragma once

#include "kov/elf32-xtensa.h"
#include "kov/elflink.h"
#include "kov/xtensa-isa.h"

#include <string>

struct splay_map;

// ---------------------------------------------------------------------------------------------------------------
// Relocation types

inline constexpr uint32_t R_XTENSA_NONE = 0;
inline constexpr uint32_t R_XTENSA_32 = 1;
inline constexpr uint32_t R_XTENSA_RTLD = 2;
inline constexpr uint32_t R_XTENSA_GLOB_DAT = 3;
inline constexpr uint32_t R_XTENSA_JMP_SLOT = 4;
inline constexpr uint32_t R_XTENSA_RELATIVE = 5;
inline constexpr uint32_t R_XTENSA_PLT = 6;
inline constexpr uint32_t R_XTENSA_OP0 = 8;
inline constexpr uint32_t R_XTENSA_OP2 = 10;
inline constexpr uint32_t R_XTENSA_ASM_EXPAND = 11;
inline constexpr uint32_t R_XTENSA_ASM_SIMPLIFY = 12;
inline constexpr uint32_t R_XTENSA_32_PCREL = 14;
inline constexpr uint32_t R_XTENSA_ZUL_VTINHERIT = 15;
inline constexpr uint32_t R_XTENSA_ZUL_VTENTRY = 16;
inline constexpr uint32_t R_XTENSA_DIFF8 = 17;
inline constexpr uint32_t R_XTENSA_DIFF16 = 18;
inline constexpr uint32_t R_XTENSA_DIFF32 = 19;
inline constexpr uint32_t R_XTENSA_SLOT0_OP = 20;
inline constexpr uint32_t R_XTENSA_SLOT14_OP = 34;
inline constexpr uint32_t R_XTENSA_SLOT0_ALT = 35;
inline constexpr uint32_t R_XTENSA_SLOT14_ALT = 49;
inline constexpr uint32_t R_XTENSA_TLSDESC_FN = 50;
inline constexpr uint32_t R_XTENSA_TLSDESC_ARG = 51;
inline constexpr uint32_t R_XTENSA_TLS_DTPOFF = 52;
inline constexpr uint32_t R_XTENSA_TLS_TPOFF = 53;
inline constexpr uint32_t R_XTENSA_TLS_FUNC = 54;
inline constexpr uint32_t R_XTENSA_TLS_ARG = 55;
inline constexpr uint32_t R_XTENSA_TLS_CALL = 56;
inline constexpr uint32_t R_XTENSA_PDIFF8 = 57;
inline constexpr uint32_t R_XTENSA_PDIFF32 = 59;
inline constexpr uint32_t R_XTENSA_NDIFF8 = 60;
inline constexpr uint32_t R_XTENSA_NDIFF32 = 62;
inline constexpr uint32_t R_XTENSA_MAX = 62;

// The relocation names one operand of an instruction (of slot 0 for OP0-OP2).
constexpr bool xtensa_is_operand_reloc(uint32_t type) {
  return (type >= R_XTENSA_OP0 && type <= R_XTENSA_OP2) || (type >= R_XTENSA_SLOT0_OP && type <= R_XTENSA_SLOT14_ALT);
}
constexpr bool xtensa_is_alt_reloc(uint32_t type) { return type >= R_XTENSA_SLOT0_ALT && type <= R_XTENSA_SLOT14_ALT; }
// The slot an operand relocation names, -1 for any other type.
constexpr int xtensa_reloc_slot(uint32_t type) {
  if (type >= R_XTENSA_OP0 && type <= R_XTENSA_OP2) return 0;
  if (type >= R_XTENSA_SLOT0_OP && type <= R_XTENSA_SLOT14_OP) return static_cast<int>(type - R_XTENSA_SLOT0_OP);
  if (xtensa_is_alt_reloc(type)) return static_cast<int>(type - R_XTENSA_SLOT0_ALT);
  return -1;
}
// The difference relocations: the field holds the distance between two labels.
constexpr bool xtensa_is_diff_reloc(uint32_t type) {
  return (type >= R_XTENSA_DIFF8 && type <= R_XTENSA_DIFF32) || (type >= R_XTENSA_PDIFF8 && type <= R_XTENSA_NDIFF32);
}
constexpr bool xtensa_is_tls_reloc(uint32_t type) { return type >= R_XTENSA_TLSDESC_FN && type <= R_XTENSA_TLS_CALL; }

inline uint32_t xtensa_reloc_type(const elf_reloc_record& r) { return static_cast<uint32_t>(elf32_reloc_type(r.r_info)); }
inline uint64_t xtensa_reloc_symbol(const elf_reloc_record& r) { return elf32_reloc_symbol_index(r.r_info); }
inline uint64_t xtensa_reloc_info(uint64_t symbol, uint32_t type) { return symbol << 8 | type; }

// The row of a relocation type, null beyond the table.
const kov_howto* elf_xtensa_howto_of_type(uint32_t type);

// ---------------------------------------------------------------------------------------------------------------
// The link table

struct elf_xtensa_link_entry {
  elf_link_entry elf;
  int64_t tlsfunc_refcount;  // R_XTENSA_TLSDESC_FN uses against the symbol
  uint8_t tls_kind;          // xtensa_tls_kind bits
};

struct xtensa_literal_value_table;

// What relaxation keeps for the whole link.
struct xtensa_relax_state {
  bool analysed;
  bool relaxing;  // from the first relaxation call on, relocation consults the relocation fixes
  xtensa_literal_value_table* literal_values;
};

struct elf_xtensa_link_table {
  elf_link_table elf;
  kov_section* got_loc;
  kov_section* lit_plt;
  uint32_t plt_reloc_count;  // PLT entries, which fix the number of PLT chunks
  elf_xtensa_link_entry* tls_base;
  xtensa_relax_state relax;
};

// The link's table when it is the Xtensa one, else null.
elf_xtensa_link_table* elf_xtensa_link_table_of(const kov_link_info* info);
inline elf_xtensa_link_entry* elf_xtensa_entry(elf_link_entry* e) { return reinterpret_cast<elf_xtensa_link_entry*>(e); }

// ---------------------------------------------------------------------------------------------------------------
// Sections, symbols and targets

inline uint64_t xtensa_output_address(const kov_section* s) {
  return s->output_offset + (s->output_section != nullptr ? s->output_section->vma : 0);
}
inline uint64_t xtensa_section_octets(const kov_section* s) { return s->size; }
inline bool xtensa_is_defined_section(const kov_section* s) {
  return s != nullptr && !kov_is_absolute_section(s) && !kov_is_common_section(s) && !kov_is_undefined_section(s);
}

// The resolved target of one relocation. The target section follows from the file and the symbol index.
struct xtensa_reloc_target {
  kov_file* file;  // null: no relocation
  elf_reloc_record reloc;
  uint64_t target_offset;   // symbol value + addend (+ the word in place for a partial-in-place howto)
  uint64_t virtual_offset;  // 0 unless relaxation places literals one after another at one offset
};

// The file's local ELF symbols, read once and kept as records with the symbol table's header.
elf_symbol_record* xtensa_local_symbols(kov_file* file);
uint64_t xtensa_local_symbol_count(kov_file* file);
kov_section* xtensa_symbol_section(kov_file* file, uint64_t index);
uint64_t xtensa_symbol_offset(kov_file* file, uint64_t index);
// The global entry of a symbol index, links followed; null for a local symbol.
elf_link_entry* xtensa_global_entry(kov_file* file, uint64_t index);
void xtensa_resolve_reloc_target(xtensa_reloc_target* out, kov_file* file, const elf_reloc_record* reloc,
                                 const uint8_t* contents, uint64_t content_length);
inline kov_section* xtensa_target_section(const xtensa_reloc_target& t) {
  return t.file != nullptr ? xtensa_symbol_section(t.file, xtensa_reloc_symbol(t.reloc)) : nullptr;
}

// Relocations in offset order (then by type).
bool xtensa_reloc_order(const elf_reloc_record& a, const elf_reloc_record& b);

// The section's relocations (cached or loaded), none for a linker-made section; false when they cannot be read.
bool xtensa_section_relocs(kov_file* file, kov_section* section, bool keep, elf_reloc_record** out);
// Frees a relocation array or contents unless it is the section's own cached copy.
void xtensa_release_relocs(kov_section* section, elf_reloc_record* relocs);
void xtensa_release_contents(kov_section* section, uint8_t* contents);
// The contents relaxation works on: the pinned copy, else read whole and kept as the pinned copy when `keep`.
uint8_t* xtensa_relax_contents(kov_file* file, kov_section* section, bool keep);
// Makes the contents and relocations the section's own cached copies (on the file's pool).
bool xtensa_pin_contents(kov_file* file, kov_section* section, uint8_t* contents);
bool xtensa_pin_relocs(kov_file* file, kov_section* section, elf_reloc_record* relocs);

// ---------------------------------------------------------------------------------------------------------------
// Instructions

// The shared instruction-set handle, prepared on first use; null when it cannot be.
xtensa_isa_tables* xtensa_isa();

// The opcodes the back end recognises by name, looked up once (-1 when the core has none).
struct xtensa_known_opcodes {
  int callx[4];  // callx0, callx4, callx8, callx12
  int call[4];   // call0, call4, call8, call12
  int l32r, const16, rsr_lend, wsr_lbeg, or_, nop, add, rur_threadptr;
};
const xtensa_known_opcodes& xtensa_opcodes();

// An instruction and a slot buffer on the stack, as long as the configured core's longest instruction needs.
struct xtensa_insn_buffers {
  static constexpr int WORDS = 8;
  xtensa_insnbuf_word insn[WORDS];
  xtensa_insnbuf_word slot[WORDS];
};

// Loads the instruction at `offset` (never reading past `length`) and decodes its format: -1 when it cannot be
// decoded or runs past the bytes that remain.
int xtensa_load_insn(xtensa_isa_tables* isa, xtensa_insn_buffers& b, const uint8_t* contents, uint64_t length,
                     uint64_t offset);
// The opcode in one slot of a loaded instruction, the slot left in b.slot; -1 when it cannot be decoded.
int xtensa_slot_opcode(xtensa_isa_tables* isa, xtensa_insn_buffers& b, int format, int slot);
// The decoded value of an operand of the instruction in b.slot; false when it cannot be read.
bool xtensa_operand_value(xtensa_isa_tables* isa, const xtensa_insn_buffers& b, int opcode, int operand, int format,
                          int slot, uint32_t* value);

// Decoding one instruction: its format, length and the opcode of slot 0; -1 when it cannot be decoded.
struct xtensa_decoded_insn {
  int format = -1;
  int length = 0;
  int slots = -1;
  int opcode = -1;  // of slot 0
};
xtensa_decoded_insn xtensa_decode_insn_at(const uint8_t* contents, uint64_t length, uint64_t offset);

int xtensa_insn_length_at(const uint8_t* contents, uint64_t length, uint64_t offset);
int xtensa_insn_slot_count_at(const uint8_t* contents, uint64_t length, uint64_t offset);
int xtensa_insn_opcode_at(const uint8_t* contents, uint64_t length, uint64_t offset);
int xtensa_longcall_size_at(const uint8_t* contents, uint64_t length, uint64_t offset);

int xtensa_expanded_call_opcode(const uint8_t* bytes, uint64_t length, bool* uses_l32r);
int xtensa_direct_call_for(int opcode);
bool xtensa_is_windowed_call(int opcode);
int xtensa_reloc_operand(int opcode, uint32_t type);
int xtensa_reloc_site_opcode(kov_file* file, kov_section* section, const uint8_t* contents,
                             const elf_reloc_record* reloc);
// Whether the operand accepts a target at `target` from an instruction at `self`.
bool xtensa_operand_reaches(int opcode, int operand, uint64_t self, uint64_t target);

// Messages built in one growing buffer: the text, then the format with its arguments.
const char* xtensa_append_message(const char* text, const char* format, ...);

kov_reloc_status xtensa_simplify_longcall(uint8_t* contents, uint64_t offset, uint64_t length, const char** message);
kov_reloc_status elf_xtensa_patch_reloc_field(const kov_howto* howto, kov_file* file, kov_section* section,
                                              uint64_t value, uint8_t* contents, uint64_t offset, bool weak_undefined,
                                              const char** message);

// ---------------------------------------------------------------------------------------------------------------
// Instruction rewrites

bool xtensa_narrow_insn(xtensa_insnbuf slot, int format, int opcode, xtensa_insnbuf out);
bool xtensa_widen_insn(xtensa_insnbuf slot, int format, int opcode, xtensa_insnbuf out);
void xtensa_build_single_slot_formats();
bool xtensa_longcall_convertible(kov_file* file, kov_section* section, const uint8_t* contents,
                                 const elf_reloc_record* reloc, kov_link_info* info, bool* reachable);
bool xtensa_branch_target_aligned(uint64_t address, int length);
bool xtensa_loop_body_aligned(const uint8_t* contents, uint64_t length, uint64_t offset, uint64_t address);

// ---------------------------------------------------------------------------------------------------------------
// Relaxation bookkeeping

struct xtensa_source_reloc {
  kov_section* source_section;
  xtensa_reloc_target target;
  int32_t opcode;
  int32_t operand;
  uint8_t is_null;              // the relocation goes away: no use of the literal
  uint8_t is_absolute_literal;  // an ALT relocation on an L32R
};

enum xtensa_text_action_kind : uint8_t {
  XTENSA_ACTION_NONE = 0,  // only an alignment constraint
  XTENSA_ACTION_REMOVE_INSN = 1,
  XTENSA_ACTION_REMOVE_LONGCALL = 2,
  XTENSA_ACTION_CONVERT_LONGCALL = 3,
  XTENSA_ACTION_NARROW = 4,
  XTENSA_ACTION_WIDEN = 5,
  XTENSA_ACTION_FILL = 6,
  XTENSA_ACTION_REMOVE_LITERAL = 7,
  XTENSA_ACTION_ADD_LITERAL = 8,
};

struct xtensa_literal_value {
  xtensa_reloc_target target;  // file null for a literal without relocation
  uint32_t contents;           // only for a literal without relocation
  bool is_absolute;
};

struct xtensa_text_action {
  xtensa_text_action_kind kind;
  kov_section* section;
  uint64_t offset;
  uint64_t virtual_offset;
  int32_t removed_bytes;  // negative for added bytes
  xtensa_literal_value value;
};

struct xtensa_removal_map_entry {
  uint64_t offset;
  int64_t through;  // removed up to and including every action here
  int64_t at;       // removed before, plus the negative fills here that precede the first other action
  int64_t before;   // removed strictly before
};

struct xtensa_translation_entry {
  uint64_t start;
  uint64_t size;
  uint64_t new_start;
};

struct xtensa_text_action_list {
  uint32_t count;
  splay_map* actions;
  xtensa_removal_map_entry* removal_map;
  uint32_t removal_count;
  bool removal_built;
  xtensa_translation_entry* translation_map;
  uint32_t translation_count;
  bool translation_built;
};

struct xtensa_removed_literal {
  xtensa_reloc_target from;
  xtensa_reloc_target to;  // file null: the literal is simply dead
  xtensa_removed_literal* next;
};

struct xtensa_removed_literal_list {
  xtensa_removed_literal* head;
  xtensa_removed_literal* tail;
  xtensa_removed_literal** sorted;
  uint32_t count;
};

struct xtensa_reloc_fix {
  kov_section* source;
  uint64_t source_offset;
  uint32_t source_type;
  kov_section* target_section;
  uint64_t target_offset;
  bool translated;
  xtensa_reloc_fix* next;
};

// The relaxation state of a section, the tail of its xtensa_section_data.
struct xtensa_relax_section {
  uint8_t relaxable_literals;  // an L32R elsewhere loads a literal from here
  uint8_t relaxable_code;      // holds relocations that relaxation may act on
  uint32_t pass_count;
  xtensa_source_reloc* source_relocs;
  uint32_t source_reloc_capacity;
  uint32_t source_reloc_count;
  xtensa_removed_literal_list removed_literals;
  xtensa_text_action_list actions;
  xtensa_reloc_fix* fixes;
  xtensa_reloc_fix** sorted_fixes;
  uint32_t fix_count;
  bool fixes_sorted;
  elf_reloc_record* relax_relocs;
  uint32_t relax_reloc_count;
  uint32_t relax_reloc_capacity;
  bool initialised;
};

struct xtensa_section_data {
  elf_section_private elf;
  bool relocated_in_place;  // relocate_section ran on the pinned contents
  xtensa_relax_section relax;
};

// Gives every section of the file a fresh relaxation state (the first relaxation call does it for every input).
void xtensa_init_relaxation_state(kov_file* file);
// A section's relaxation state when relaxation initialised it, else null.
xtensa_relax_section* xtensa_relax_of(const kov_section* section);
inline bool xtensa_is_relaxable(const kov_section* s) {
  const xtensa_relax_section* r = xtensa_relax_of(s);
  return r != nullptr && (r->relaxable_literals || r->relaxable_code);
}

bool xtensa_add_text_action(kov_section* section, xtensa_text_action_kind kind, uint64_t offset, int32_t removed);
bool xtensa_insert_literal_action(kov_section* section, uint64_t offset, uint64_t virtual_offset,
                                  const xtensa_literal_value& value);
xtensa_text_action* xtensa_find_action(kov_section* section, uint64_t offset, xtensa_text_action_kind kind);
xtensa_text_action* xtensa_first_action(kov_section* section);
xtensa_text_action* xtensa_next_action(kov_section* section, const xtensa_text_action* action);
int xtensa_text_action_order(const xtensa_text_action* a, const xtensa_text_action* b);
int64_t xtensa_removed_bytes_at(kov_section* section, uint64_t offset, bool before_fill);
uint64_t xtensa_offset_after_removal(kov_section* section, uint64_t offset);
uint64_t xtensa_translate_offset(kov_section* section, uint64_t offset);
void xtensa_build_translation_map(kov_section* section);
int64_t xtensa_fill_action_delta(const xtensa_text_action* fill, const kov_section* section, uint64_t offset,
                                 int64_t change, int64_t removable);
bool xtensa_add_removed_literal(kov_section* section, const xtensa_reloc_target& removed,
                                const xtensa_reloc_target* replacement);
xtensa_removed_literal* xtensa_find_removed_literal(kov_section* section, uint64_t offset);
bool xtensa_add_reloc_fix(kov_section* source, uint64_t offset, uint32_t type, kov_section* target,
                          uint64_t target_offset, bool translated);
xtensa_reloc_fix* xtensa_find_reloc_fix(kov_section* source, uint64_t offset, uint32_t type);
void xtensa_translate_reloc_fix(xtensa_reloc_fix* fix);

// The planning and applying visits, and the last visit: the section's symbols follow the bytes removed before
// them.
void xtensa_relax_symbols(kov_file* file, kov_section* section);
bool xtensa_plan_text_actions(kov_file* file, kov_section* section, kov_link_info* info);
bool xtensa_plan_literal_actions(kov_file* file, kov_section* section, kov_link_info* info,
                                 xtensa_literal_value_table* values);
bool xtensa_apply_relaxation(kov_file* file, kov_section* section, kov_link_info* info);
bool xtensa_relax_property_section(kov_file* file, kov_section* section, kov_link_info* info);

// One proposal of the text-action planning (the relocation-fit check is shared with the literal planning).
enum xtensa_ebb_align : uint8_t { XTENSA_EBB_NO_ALIGN = 0, XTENSA_EBB_DESIRE_ALIGN = 1, XTENSA_EBB_REQUIRE_ALIGN = 2,
                                  XTENSA_EBB_REQUIRE_LOOP_ALIGN = 3 };
struct xtensa_ebb_proposal {
  xtensa_ebb_align align;
  xtensa_text_action_kind kind;
  uint64_t offset;
  int32_t removed_bytes;
  bool do_it;
};
bool xtensa_ebb_relocs_fit(kov_file* file, kov_section* section, const uint8_t* contents,
                           const elf_reloc_record* relocs, uint64_t count, const xtensa_ebb_proposal* proposals,
                           uint64_t proposal_count);

// Literal values: the table, its hash and lookups.
xtensa_literal_value_table* xtensa_new_literal_value_table();
void xtensa_free_literal_value_table(xtensa_literal_value_table* table);

// The literal uses of a section, one call per L32R relocation.
using xtensa_literal_use_fn = bool (*)(kov_section* section, uint64_t offset, kov_section* target,
                                       uint64_t target_offset, void* data);
bool xtensa_walk_literal_uses(kov_file* file, kov_section* section, kov_link_info* info, xtensa_literal_use_fn use,
                              void* data);

// Dynamic relocations of a removed literal.
void elf_xtensa_drop_dynamic_reloc(kov_link_info* info, kov_file* file, kov_section* section,
                                   const elf_reloc_record* reloc);

// The process-wide settings nothing in this system changes: the call ABI, size optimisation, literal movement.
extern int xtensa_abi;
int xtensa_abi_setting();
extern int xtensa_size_opt_setting;
extern int xtensa_literal_movement_off;

// The name of PLT chunk k's section from a base name (".plt" or ".got.plt"): the base itself for chunk 0, else
// the base, a dot and k in decimal; on the file's pool.
const char* xtensa_plt_chunk_name(kov_file* file, const char* base, uint32_t chunk);
kov_section* xtensa_plt_chunk_section(kov_link_info* info, uint32_t chunk);
kov_section* xtensa_got_plt_chunk_section(kov_link_info* info, uint32_t chunk);
inline constexpr uint32_t XTENSA_PLT_ENTRIES_PER_CHUNK = 254;
