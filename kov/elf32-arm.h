// The 32-bit ARM ELF back end: its per-file and per-section data and the routines other files call.
#pragma once

#include "kov/elflink.h"

// How the code at a symbol is entered, kept in the low two bits of the symbol's back-end byte.
enum arm_branch_type : uint8_t { BRANCH_KIND_ARM = 0, BRANCH_KIND_THUMB = 1, BRANCH_KIND_LONG = 2, BRANCH_KIND_UNKNOWN = 3 };

// EI_OSABI of an FDPIC file.
inline constexpr uint8_t ELFOSABI_ARM_FDPIC = 65;

inline constexpr uint8_t STT_ARM_TFUNC = 13;
inline constexpr uint8_t STT_ARM_16BIT = 15;

// e_flags of the ARM ELF ABI.
namespace arm_flags {
inline constexpr uint32_t EABI_MASK = 0xff000000;
inline constexpr uint32_t RELEXEC = 0x1;
inline constexpr uint32_t INTERWORK = 0x4;  // EABI version 0
inline constexpr uint32_t SORTED = 0x4;     // versions 1 and 2
inline constexpr uint32_t APCS_26 = 0x8;
inline constexpr uint32_t DYNSYMS_USE_SEGIDX = 0x8;
inline constexpr uint32_t APCS_FLOAT = 0x10;
inline constexpr uint32_t MAPSYMS_FIRST = 0x10;
inline constexpr uint32_t PIC = 0x20;
inline constexpr uint32_t NEW_ABI = 0x80;
inline constexpr uint32_t OLD_ABI = 0x100;
inline constexpr uint32_t SOFT_FLOAT = 0x200;
inline constexpr uint32_t ABI_FLOAT_SOFT = 0x200;
inline constexpr uint32_t VFP_FLOAT = 0x400;
inline constexpr uint32_t ABI_FLOAT_HARD = 0x400;
inline constexpr uint32_t MAVERICK_FLOAT = 0x800;
inline constexpr uint32_t LE8 = 0x400000;
inline constexpr uint32_t BE8 = 0x800000;
}  // namespace arm_flags

struct arm_local_ifunc_plt;
struct fdpic_local_counts;
struct unwind_edit;

// The ARM form of the ELF per-file data (made for every file the ARM vectors probe). The local-symbol arrays of a
// link (with the GOT uses of elf_file_data's local_got) are made together; an index is valid only below their
// common length, which stays 0 until all of them exist.
struct elf32_arm_file_data {
  elf_file_data elf;
  int quiet_enum_size_mismatch;
  int quiet_wchar_size_mismatch;
  uint64_t local_symbol_count;  // how many local symbols the arrays below cover
  uint8_t* local_tls_kinds;     // arm_got_kind bits
  uint64_t* local_tlsdesc_got;  // TLS descriptor offsets in ".got.plt"
  arm_local_ifunc_plt** local_iplt;
  fdpic_local_counts* local_fdpic_counts;
};

struct arm_map_entry {
  uint64_t offset;
  char kind;  // 'a', 't' or 'd'
};

// The ARM form of the ELF section data (mapping symbols, erratum lists, unwind links).
struct elf32_arm_section_data {
  elf_section_private elf;
  uint32_t map_count;
  uint32_t map_capacity;
  arm_map_entry* map;
  uint32_t vfp11_erratum_count;
  void* vfp11_errata;
  uint32_t stm32l4xx_erratum_count;
  void* stm32l4xx_errata;
  uint32_t extra_reloc_count;  // relocations the unwind table edits add
  // A code section's ".ARM.exidx"; an ".ARM.exidx" section's edit list. They are apart so that a section that is
  // both (a corrupt input may say so) never has its edit list taken for a section.
  kov_section* exidx_section;
  unwind_edit* unwind_edits;
  unwind_edit* unwind_edits_tail;
};

// The ARM data of a file, or null when the file is not an ELF file made by an ARM vector.
elf32_arm_file_data* elf32_arm_data(const kov_file* file);

// Relocation descriptions.
const kov_howto* elf32_arm_howto_for_type(uint64_t type);
bool elf32_arm_howto_for_reloc(kov_file* file, kov_reloc_entry* entry, const elf_reloc_record* record);
const kov_howto* elf32_arm_howto_for_code(kov_file* file, kov_reloc_code code);
const kov_howto* elf32_arm_howto_for_name(kov_file* file, const char* name);

// Recognition and description.
bool elf32_arm_make_object(kov_file* file);
bool elf32_arm_after_probe(kov_file* file);
uint32_t elf32_arm_machine_from_attributes(kov_file* file);
bool elf32_arm_symbol_in(const kov_file* file, const void* bytes, const void* shndx, elf_symbol_record* out);
void elf32_arm_symbol_out(const kov_file* file, const elf_symbol_record* record, void* bytes, void* shndx);
unsigned elf32_arm_symbol_type_of(const elf_symbol_record* symbol, unsigned type);
void elf32_arm_process_symbol(kov_file* file, kov_symbol* symbol);
bool elf32_arm_is_special_symbol(kov_file* file, kov_symbol* symbol);
uint64_t elf32_arm_function_symbol_size(const kov_symbol* symbol, const kov_section* section, uint64_t* start);
uint64_t elf32_arm_section_flag_by_name(const char* name);
bool elf32_arm_set_private_flags(kov_file* file, uint32_t flags);
bool elf32_arm_copy_private_flags(kov_file* input, kov_file* output);
bool elf32_arm_print_private_flags(kov_file* file, std::FILE* stream);
bool elf32_arm_fill_section_header(kov_file* file, elf_section_header* header, kov_section* section);
bool elf32_arm_fill_file_header(kov_file* file, kov_link_info* info);
bool elf32_arm_after_write(kov_file* file);
bool elf32_arm_copy_special_header_links(kov_file* input, kov_file* output, const elf_section_header* in,
                                         elf_section_header* out);
char* elf32_arm_make_core_note(kov_file* file, char* buffer, int* length, int note_type, ...);
bool elf32_arm_read_core_status(kov_file* file, elf_note* note);
bool elf32_arm_read_core_process_info(kov_file* file, elf_note* note);
unsigned elf32_arm_attr_tag_kind(unsigned tag);

extern const elf_size_ops elf32_arm_size_ops;
extern const kov_target_vector kov_vec_elf32_littlearm_vxworks;
extern const kov_target_vector kov_vec_elf32_bigarm_vxworks;
extern const kov_target_vector kov_vec_elf32_littlearm_nacl;
extern const kov_target_vector kov_vec_elf32_bigarm_nacl;

// ---------------------------------------------------------------------------------------------------------------
// Build attributes (elf32-arm-attrs)

// Tag_CPU_arch of the "aeabi" vendor: what the link asks of the output's architecture.
inline constexpr unsigned ARM_TAG_CPU_ARCH = 6;

unsigned elf32_arm_attr_write_order(unsigned position);
bool elf32_arm_attr_unknown_tag(kov_file* file, unsigned tag);
bool elf32_arm_merge_file_private(kov_file* input, kov_link_info* info);
int arm_combine_cpu_arch(kov_file* input, int out, int* secondary_out, int in, int secondary_in);
bool arm_uses_thumb2(kov_file* file);
bool arm_is_thumb_only(kov_file* file);

// ---------------------------------------------------------------------------------------------------------------
// The link back end (elf32-arm-link, elf32-arm-relocate)

// Relocation types the link back end names (numbers of the ARM ELF ABI).
namespace arm_reloc {
inline constexpr uint32_t NONE = 0, PC24 = 1, ABS32 = 2, REL32 = 3, LDR_PC_G0 = 4, ABS16 = 5, ABS12 = 6,
                          THM_ABS5 = 7, ABS8 = 8, SBREL32 = 9, THM_CALL = 10, THM_PC8 = 11, TLS_DESC = 13,
                          XPC25 = 15, THM_XPC22 = 16, TLS_DTPMOD32 = 17, TLS_DTPOFF32 = 18, TLS_TPOFF32 = 19,
                          COPY = 20, GLOB_DAT = 21, JUMP_SLOT = 22, RELATIVE = 23, GOTOFF32 = 24, GOTPC = 25, GOT32 = 26,
                          PLT32 = 27, CALL = 28, JUMP24 = 29, THM_JUMP24 = 30, BASE_PREL = 25,
                          ALU_PCREL_7_0 = 32, ALU_PCREL_15_8 = 33, ALU_PCREL_23_15 = 34, TARGET1 = 38, V4BX = 40,
                          TARGET2 = 41, PREL31 = 42, MOVW_ABS_NC = 43, MOVT_ABS = 44, MOVW_PREL_NC = 45,
                          MOVT_PREL = 46, THM_MOVW_ABS_NC = 47, THM_MOVT_ABS = 48, THM_MOVW_PREL_NC = 49,
                          THM_MOVT_PREL = 50, THM_JUMP19 = 51, THM_JUMP6 = 52, THM_ALU_PREL_11_0 = 53, THM_PC12 = 54,
                          ABS32_NOI = 55, REL32_NOI = 56, ALU_PC_G0_NC = 57, LDC_SB_G2 = 83, MOVW_BREL_NC = 84,
                          MOVT_BREL = 85, MOVW_BREL = 86, THM_MOVW_BREL_NC = 87, THM_MOVT_BREL = 88,
                          THM_MOVW_BREL = 89, TLS_GOTDESC = 90, TLS_CALL = 91, TLS_DESCSEQ = 92, THM_TLS_CALL = 93,
                          GOT_PREL = 96, GOT_BREL = 26, ZUL_VTENTRY = 100, ZUL_VTINHERIT = 101, THM_JUMP11 = 102,
                          THM_JUMP8 = 103, TLS_GD32 = 104, TLS_LDM32 = 105, TLS_LDO32 = 106, TLS_IE32 = 107,
                          TLS_LE32 = 108, THM_TLS_DESCSEQ = 129, THM_ALU_ABS_G0_NC = 132, THM_ALU_ABS_G3_NC = 135,
                          THM_BF16 = 136, THM_BF12 = 137, THM_BF18 = 138, IRELATIVE = 160, GOTFUNCDESC = 161,
                          GOTOFFFUNCDESC = 162, FUNCDESC = 163, FUNCDESC_VALUE = 164, TLS_GD32_FDPIC = 165,
                          TLS_LDM32_FDPIC = 166, TLS_IE32_FDPIC = 167;
}  // namespace arm_reloc

// What a symbol uses of the GOT (bits); GD and GDESC are both general dynamic.
enum arm_got_kind : uint8_t {
  ARM_GOT_UNKNOWN = 0,
  ARM_GOT_NORMAL = 1,
  ARM_GOT_TLS_GD = 2,
  ARM_GOT_TLS_IE = 4,
  ARM_GOT_TLS_GDESC = 8,
};

// PLT bookkeeping of a symbol: the Thumb calls that need a Thumb entry stub in front of the ARM entry.
struct arm_plt_usage {
  int64_t thumb_call_count;        // R_ARM_THM_JUMP24 and R_ARM_THM_JUMP19
  int64_t maybe_thumb_call_count;  // R_ARM_THM_CALL: a stub only without BLX
  uint32_t non_call_ref_count;
  int64_t got_slot_offset;  // the ".got.plt" or ".igot.plt" slot; bit 0 ignored
};

struct fdpic_symbol_counts {
  uint32_t gotofffuncdesc_refs;
  uint32_t gotfuncdesc_refs;
  uint32_t funcdesc_refs;
  int32_t funcdesc_offset;     // GOT offset of the function descriptor, -1 none; bit 0: filled
  int32_t gotfuncdesc_offset;  // GOT offset of the slot holding the descriptor's address, -1 none; bit 0: filled
};

struct fdpic_local_counts {
  uint32_t funcdesc_refs;
  uint32_t gotofffuncdesc_refs;
  int32_t funcdesc_offset;
};

// A local indirect function that needs a PLT entry in ".iplt".
struct arm_local_ifunc_plt {
  int64_t plt_use;  // reference count while scanning, then the offset in ".iplt" (-1 none)
  arm_plt_usage usage;
  elf_dynamic_reloc_count* dynamic_relocs;
};

enum arm_stub_type : uint32_t {
  ARM_STUB_NONE = 0,
  ARM_STUB_LDR_PC_ABS,
  ARM_STUB_V4T_ARM_BX_ABS,
  ARM_STUB_THUMB1_ABS,
  ARM_STUB_V4T_THUMB_BX_ABS,
  ARM_STUB_V4T_THUMB_LDR_PC_ABS,
  ARM_STUB_V4T_THUMB_SHORT_B,
  ARM_STUB_PIC_ADD_PC,
  ARM_STUB_PIC_BX,
  ARM_STUB_V4T_THUMB_PIC_BX,
  ARM_STUB_V4T_ARM_PIC_BX,
  ARM_STUB_V4T_THUMB_PIC_ADD_PC,
  ARM_STUB_THUMB1_PIC,
  ARM_STUB_TLS_PIC,
  ARM_STUB_V4T_THUMB_TLS_PIC,
  ARM_STUB_NACL_ABS,
  ARM_STUB_NACL_PIC,
  ARM_STUB_CMSE_SG,
  ARM_STUB_A8_BCOND,
  ARM_STUB_A8_B,
  ARM_STUB_A8_BL,
  ARM_STUB_A8_BLX,
  ARM_STUB_THUMB2_LDR_PC_ABS,
  ARM_STUB_THUMB2_MOVW_MOVT,
};

struct elf32_arm_link_entry;

// A long-branch or interworking stub, keyed by its name in the link table's stub table.
struct arm_stub_entry {
  kov_hash_entry root;
  kov_section* stub_section;
  int64_t stub_position;  // -1 until placed
  uint64_t dest_value;
  kov_section* dest_section;
  uint64_t site_offset;
  uint32_t veneered_insn;
  arm_stub_type kind;
  int32_t size_in_bytes;
  const void* template_entries;
  int32_t template_count;  // -1 until sized
  elf32_arm_link_entry* symbol_entry;
  arm_branch_type dest_branch_type;
  kov_section* group_section;
  const char* emitted_name;
};

// Per input section: the section that names its stub group, and the group's stub section.
struct arm_stub_group {
  kov_section* group_section;
  kov_section* stub_section;
};

struct elf32_arm_link_entry {
  elf_link_entry root;  // got and plt: use counts while scanning, offsets after sizing
  arm_plt_usage plt_usage;
  uint8_t got_kind;  // arm_got_kind bits
  bool in_iplt;
  uint64_t tlsdesc_got_offset;  // counted from the end of the jump table; -1 none
  elf_link_entry* thumb_export_stub;
  arm_stub_entry* last_stub_found;
  fdpic_symbol_counts fdpic_counts;
};

using arm_make_stub_section_fn = kov_section* (*)(const char* name, kov_section* output_section,
                                                  kov_section* group_section, unsigned alignment_power);
using arm_layout_again_fn = void (*)();

enum arm_vfp11_fix : uint32_t { ARM_VFP11_DEFAULT = 0, ARM_VFP11_NONE = 1, ARM_VFP11_SCALAR = 2, ARM_VFP11_VECTOR = 3 };
enum arm_stm32l4xx_fix : uint32_t { ARM_STM32L4XX_NONE = 0, ARM_STM32L4XX_DEFAULT = 1, ARM_STM32L4XX_ALL = 2 };

struct elf32_arm_link_table {
  elf_link_table root;
  uint64_t thumb_to_arm_glue_size;
  uint64_t arm_to_thumb_glue_size;
  uint64_t bx_veneer_size;
  uint64_t bx_veneer_offsets[15];  // per register: bit 1 veneer present, bit 0 written
  uint64_t vfp11_veneer_size;
  uint64_t stm32l4xx_veneer_size;
  void* cortex_a8_fixes;
  uint32_t cortex_a8_fix_count;
  kov_file* glue_owner;
  int32_t swap_code_bytes;
  int32_t target1_relative;
  int32_t target2_reloc_type;
  int32_t v4bx_mode;
  int32_t cortex_a8_fix;
  int32_t arm1176_fix;
  int32_t blx_allowed;
  arm_vfp11_fix vfp11_fix_mode;
  int32_t vfp11_fix_count;
  arm_stm32l4xx_fix stm32l4xx_fix_mode;
  int32_t stm32l4xx_fix_count;
  int32_t pic_stubs;
  uint64_t plt0_size;
  uint64_t plt_slot_size;
  bool uses_rel;
  int32_t cmse_import_library;
  kov_file* input_import_library;
  uint64_t tls_desc_next_slot;
  uint64_t tls_desc_count;
  kov_section* plt_unloaded_relocs;
  uint64_t tls_trampoline_offset;  // -1 while only requested
  uint64_t tls_ldm_got_offset;     // a count before sizing, then an offset (-1 none); bit 0: filled
  kov_file* output_file;
  uint64_t gotplt_jump_table_size;
  kov_hash_table stub_table;
  kov_file* stub_file;
  arm_make_stub_section_fn make_stub_section;
  arm_layout_again_fn layout_again;
  arm_stub_group* stub_groups;
  kov_section* cmse_stub_section;
  uint64_t cmse_new_veneers_start;
  uint32_t top_section_id;
  uint32_t input_file_count;
  uint32_t top_output_index;
  kov_section** input_lists;
  int32_t fdpic;
  kov_section* rofixup_section;
  bool erratum_patch_failed;  // a branch could not be sent to its erratum veneer: the final link fails
  bool unwind_write_failed;   // an edited unwind table could not be written: the final link fails
  // Dynamic relocations were reserved in a link that made no dynamic sections: the sizing fails.
  bool dynamic_relocs_without_sections;
  uint64_t rofixups_dropped;  // ".rofixup" words that found no reserved room (the final link fails)
};

// The ARM link table of a link, or null when the link's table is not one.
elf32_arm_link_table* elf32_arm_link_table_of(const kov_link_info* info);
inline elf32_arm_link_entry* arm_entry(elf_link_entry* e) { return reinterpret_cast<elf32_arm_link_entry*>(e); }

// Table creators of the four kinds of ARM vector.
kov_link_symbol_table* arm_link_table_create(kov_file* output);
kov_link_symbol_table* arm_fdpic_link_table_create(kov_file* output);
kov_link_symbol_table* arm_vxworks_link_table_create(kov_file* output);
kov_link_symbol_table* arm_nacl_link_table_create(kov_file* output);
// Link tables made from now on use 16-byte PLT entries (the long-PLT link option; the switch is for the process).
void arm_select_long_plt();

bool arm_alloc_local_symbol_tables(kov_file* input);
arm_local_ifunc_plt* arm_local_ifunc_plt_get(kov_file* input, uint64_t index);
// The relocation scan of one input; an FDPIC link makes its GOT and ".rofixup" with the first object.
bool elf32_arm_scan_object_relocs(kov_file* input, kov_link_info* info);
bool elf32_arm_check_relocs(kov_file* input, kov_link_info* info, kov_section* section, const elf_reloc_record* relocs);
bool arm_settle_dynamic_symbol(kov_link_info* info, elf_link_entry* entry);
void arm_copy_indirect_symbol(kov_link_info* info, elf_link_entry* direct, elf_link_entry* indirect);
kov_section* arm_gc_reloc_target(kov_section* section, kov_link_info* info, const elf_reloc_record* reloc,
                                 elf_link_entry* entry, const elf_symbol_record* symbol);

// Dynamic sections: the GOT group, and the sizing the relocation scan's counts become offsets in.
bool arm_make_got_sections(kov_file* dynamic_object, kov_link_info* info);
bool elf32_arm_create_dynamic_sections(kov_file* dynamic_object, kov_link_info* info);
bool arm_presize_dynamic_sections(kov_file* output, kov_link_info* info);
bool arm_size_dynamic_sections(kov_file* output, kov_link_info* info);
void elf32_arm_allocate_dynrelocs(kov_link_info* info, kov_section* section, uint64_t count);
bool elf32_arm_add_dynreloc(kov_file* output, kov_link_info* info, kov_section* section, const elf_reloc_record* reloc);
void arm_update_blx_allowed(elf32_arm_link_table* table);
// Whether a PLT entry starts with a Thumb stub (bx pc) for Thumb callers that cannot switch state by BLX.
bool arm_plt_needs_thumb_stub(kov_link_info* info, const arm_plt_usage* usage);

// PLT entries and dynamic contents (elf32-arm-plt). A dynamic index of -1 fills an ".iplt" entry of an indirect
// function that the output resolves itself, whose slot starts as the given value.
bool arm_fill_plt_entry(kov_file* output, kov_link_info* info, uint64_t plt_offset, arm_plt_usage* usage,
                        int64_t dynamic_index, uint64_t symbol_value);
bool arm_finish_dynamic_symbol(kov_file* output, kov_link_info* info, elf_link_entry* entry, elf_symbol_record* symbol);
bool arm_finish_dynamic_sections(kov_file* output, kov_link_info* info);
int arm_classify_dynamic_reloc(kov_link_info* info, const kov_section* section, const elf_reloc_record* reloc);
// The "@plt" symbols of a linked file, plain or FDPIC: one per PLT relocation, at its entry; -1 when the PLT cannot
// be read.
int64_t arm_make_plt_synthetic_symbols(kov_file* file, int64_t symbol_count, kov_symbol** symbols,
                                       int64_t dynamic_count, kov_symbol** dynamic_symbols, kov_symbol** out);
// Appends one FDPIC ".rofixup" word (an address the loader relocates).
void arm_append_rofixup(kov_link_info* info, kov_file* output, uint64_t address);

// Hooks of the operating-system variants.
uint64_t arm_nacl_plt_entry_address(uint64_t index, const kov_section* plt, const kov_reloc_entry* reloc);
uint64_t arm_vxworks_plt_entry_address(uint64_t index, const kov_section* plt, const kov_reloc_entry* reloc);
bool arm_fdpic_omit_section_dynsym(kov_file* output, kov_link_info* info, kov_section* section);
bool arm_vxworks_on_add_symbol(kov_file* file, kov_link_info* info, elf_symbol_record* symbol, const char** name,
                               kov_symbol_flags* flags, kov_section** section, uint64_t* value);
bool arm_vxworks_after_write(kov_file* file);

// Stubs and glue as far as the relocation engine asks for them.
arm_stub_type arm_choose_stub_type(kov_link_info* info, kov_section* input_section, const elf_reloc_record* reloc,
                                   unsigned symbol_type, arm_branch_type* branch_type, elf32_arm_link_entry* entry,
                                   uint64_t destination, kov_section* symbol_section, kov_file* input,
                                   const char* symbol_name);
arm_stub_entry* arm_find_stub_entry(kov_section* input_section, kov_section* symbol_section,
                                    elf32_arm_link_entry* entry, const elf_reloc_record* reloc,
                                    elf32_arm_link_table* table, arm_stub_type kind);
bool arm_stub_starts_in_thumb(arm_stub_type kind);
// The stub's name in the stub table: a heap string, freed by the caller; null when memory ran out.
char* arm_build_stub_name(kov_section* input_section, kov_section* symbol_section, elf32_arm_link_entry* entry,
                          const elf_reloc_record* reloc, arm_stub_type kind, const elf32_arm_link_table* table);
// What the link driver tells the back end (its options).
struct arm_link_params {
  int target1_relative;     // R_ARM_TARGET1 is R_ARM_REL32 rather than R_ARM_ABS32
  const char* target2_kind;  // R_ARM_TARGET2: "rel", "abs" or "got-rel"
  int v4bx_mode;             // R_ARM_V4BX: 0 ignored, 1 BX made MOV pc, 2 and above a branch to a BX veneer
  int allow_blx;
  arm_vfp11_fix vfp11_fix_mode;
  arm_stm32l4xx_fix stm32l4xx_fix_mode;
  int quiet_enum_size_mismatch;
  int quiet_wchar_size_mismatch;
  int pic_stubs;
  int cortex_a8_fix;
  int arm1176_fix;
  int cmse_import_library;
  kov_file* input_import_library;
};

// Glue (elf32-arm-glue): link steps a driver calls before the layout (the glue owner, its glue sections, the
// parameters); the scan before allocation and the glue contents run with the sizing of the dynamic sections.
void arm_apply_link_params(kov_file* output, kov_link_info* info, const arm_link_params* params);
bool arm_set_glue_owner(kov_file* file, kov_link_info* info);
bool arm_make_glue_sections(kov_file* file, kov_link_info* info);
bool kov_elf32_arm_process_before_allocation(kov_file* input, kov_link_info* info);
elf_link_entry* arm_add_arm_to_thumb_glue(kov_link_info* info, elf_link_entry* entry);
bool arm_allocate_glue_contents(kov_link_info* info);
elf_link_entry* arm_create_thumb_glue(kov_link_info* info, const char* symbol_name, kov_file* input, kov_file* output,
                                      kov_section* symbol_section, uint64_t destination, kov_section* glue,
                                      const char** error_text);
bool arm_bx_veneer_address(kov_link_info* info, unsigned reg, uint64_t* address);
elf_link_entry* arm_lookup_thumb_to_arm_glue(kov_link_info* info, const char* symbol_name, const char** error_text);
// The before_write hook: the ARM-to-Thumb glue of exported Thumb functions on cores without BLX.
void arm_before_write(kov_file* output, kov_link_info* info);

// Stubs (elf32-arm-stubs): the link steps a driver calls in this order, arm_prepare_stub_grouping,
// arm_add_input_section_to_group_list for every input section, arm_stubs_size (after a first layout; it lays out
// again through the callback while stubs are added), then after the final layout arm_stubs_build.
int arm_stub_size_and_template(arm_stub_type kind, const void** insns, int* count);
// The kinds of a stub's template entries: 1 a 16-bit Thumb instruction, 2 a 32-bit one, 3 ARM, 4 a data word.
void arm_stub_template_kinds(arm_stub_type kind, uint32_t* kinds, int count);
unsigned arm_stub_required_alignment(arm_stub_type kind);
bool arm_stub_sym_claimed(arm_stub_type kind);
bool arm_dedicated_stub_output_section_required(arm_stub_type kind);
// 1 when ready, 0 when the link is not an ARM one, -1 when memory ran out.
int arm_prepare_stub_grouping(kov_file* output, kov_link_info* info);
void arm_add_input_section_to_group_list(kov_link_info* info, kov_section* section);
kov_section* arm_stub_section_for(kov_section** group_out, kov_section* section, elf32_arm_link_table* table,
                                  arm_stub_type kind);
// Whether a section is one the stub sizing made (named by its group, ending in ".__stub"). A section of that name
// read from an input file is not: its size is the file's word, which nothing of the sizing bounds.
bool arm_is_stub_section(const kov_section* section);
arm_stub_entry* arm_make_stub_entry(elf32_arm_link_table* table, arm_stub_type kind, kov_section* section,
                                    const elf_reloc_record* reloc, kov_section* symbol_section,
                                    elf32_arm_link_entry* entry, const char* symbol_name, uint64_t symbol_value,
                                    arm_branch_type branch_type, bool* created);
// The group size: its absolute value in bytes (1: the default); negative puts stubs only after their branches.
bool arm_stubs_size(kov_file* output, kov_file* stub_file, kov_link_info* info, int64_t group_size,
                    arm_make_stub_section_fn add_section, arm_layout_again_fn layout_again);
bool arm_stubs_build(kov_link_info* info);
// Cortex-A8 erratum veneers: the fixes a sizing found are freed with the table; a written section's branch sites
// are sent to their veneers (false, reported, when a veneer lies where the branch cannot safely reach it).
void arm_free_a8_fixes(elf32_arm_link_table* table);
bool arm_branch_sites_to_a8_stubs(elf32_arm_link_table* table, kov_section* section, uint8_t* contents);

// Section writing (elf32-arm-write): the mapping tables of code and data, the write_section hook, BE8 code.
elf32_arm_section_data* elf32_arm_section_data_of(kov_section* section);  // null for a non-ARM section
void arm_section_map_add(kov_section* section, char kind, uint64_t offset);
int arm_compare_map_entries(const arm_map_entry& a, const arm_map_entry& b);
void arm_build_section_maps(kov_file* input);
void arm_set_code_byte_swap(kov_link_info* info, int value);
bool elf32_arm_write_section(kov_file* output, kov_link_info* info, kov_section* section, uint8_t* contents);
bool arm_write_glue_section(kov_link_info* info, kov_file* output, kov_file* owner, const char* name);
// The write_local_arch_symbols hook: mapping symbols of data-only sections and stubs, and the stubs' names.
bool arm_write_local_symbols(kov_file* output, kov_link_info* info, elf_final_link_state* state,
                             elf_output_symbol_fn write);
// One "$a", "$t" or "$d" (kind 'a', 't' or 'd') at an offset of a section, also kept in its mapping table.
bool arm_emit_mapping_symbol(kov_file* output, elf_final_link_state* state, elf_output_symbol_fn write,
                             kov_section* section, char kind, uint64_t offset);
// The mapping symbols of the PLT and the IPLT (elf32-arm-plt).
bool arm_write_plt_mapping_symbols(kov_file* output, kov_link_info* info, elf_final_link_state* state,
                                   elf_output_symbol_fn write);

// Unwind index editing (elf32-arm-exidx): after the sections are placed the link driver passes every code section
// of the output in increasing address order; the tables are edited as they are written.
bool arm_fix_unwind_index_coverage(kov_section** text_sections, unsigned count, kov_link_info* info, bool merge);
void arm_insert_cantunwind_after(kov_section* text, kov_section* index);
void arm_copy_exidx_entry(kov_file* output, uint8_t* to, const uint8_t* from, uint64_t offset);
// The output entry an input entry of an index table becomes, -1 when the editing removed it.
int64_t arm_exidx_output_entry(kov_section* index, uint64_t entry);
// The index-table branch of the write_section hook: true when the section was an index table (written here).
bool arm_write_exidx_section(kov_file* output, kov_link_info* info, kov_section* section, const uint8_t* contents);
int arm_exidx_segment_count(kov_file* file, kov_link_info* info);
bool arm_add_exidx_segment(kov_file* file, kov_link_info* info);
uint32_t arm_count_extra_relocs(kov_section* section);
void elf32_arm_update_relocs(kov_section* section, elf_reloc_part* part);

// The NaCl variant (elf-nacl): its segment layout, program headers and final write.
bool arm_nacl_adjust_segment_map(kov_file* file, kov_link_info* info);
bool arm_nacl_adjust_file_headers(kov_file* file, kov_link_info* info);
bool arm_nacl_after_write(kov_file* file);

// One call of the relocation engine: the relocation, its symbol and what the engine may change.
struct arm_reloc_call {
  const kov_howto* howto;
  kov_file* input;
  kov_file* output;
  kov_section* section;
  uint8_t* contents;
  const elf_reloc_record* reloc;
  uint64_t value;  // S, the Thumb bit removed
  kov_link_info* info;
  kov_section* symbol_section;
  const char* symbol_name;
  unsigned symbol_type;
  arm_branch_type* branch_type;
  elf32_arm_link_entry* entry;  // null for a local symbol
  bool* unresolved;
  const char** error_text;  // the message of a RELOC_STATUS_DANGEROUS result
};

// The status of a relocation whose local symbol index lies outside the file's local symbols: no kov_reloc_status,
// so that relocate_section reports it as an unknown error.
inline constexpr kov_reloc_status ARM_RELOC_BAD_LOCAL_INDEX = static_cast<kov_reloc_status>(0);

kov_reloc_status elf32_arm_final_link_relocate(const arm_reloc_call& call);
int arm_relocate_section(kov_file* output, kov_link_info* info, kov_file* input, kov_section* section,
                         uint8_t* contents, elf_reloc_record* relocs, elf_symbol_record* local_symbols,
                         kov_section** local_sections);
// The final link of the ARM vectors.
bool elf32_arm_final_link(kov_file* output, kov_link_info* info);

// VFP11 and STM32L4XX erratum veneers (elf32-arm-errata). The fix-mode steps run after the output's attributes
// are merged, the scans with the sizing of the dynamic sections, the location steps once addresses are final;
// the sites and veneers are written with their sections.
enum vfp11_pipe { VFP11_FMAC = 0, VFP11_LS = 1, VFP11_DS = 2, VFP11_BAD = 3 };

// A branch site (the replaced instruction) or a veneer (its number), linked to each other; address is the output
// address of the veneer or of the site's return point, all ones until the location step.
struct arm_erratum_site {
  arm_erratum_site* next;
  uint64_t address;
  arm_erratum_site* link;
  uint32_t insn_or_id;
  uint32_t kind;
};

void arm_settle_cortex_a8_fix(kov_file* output, kov_link_info* info);
void arm_settle_vfp11_fix(kov_file* output, kov_link_info* info);
void arm_check_stm32l4xx_fix(kov_file* output, kov_link_info* info);
vfp11_pipe kov_arm_vfp11_insn_decode(uint32_t insn, uint32_t* write_mask, int* regs, int* count);
bool arm_vfp11_antidependency(uint32_t write_mask, const int* regs, int count);
bool arm_vfp11_erratum_scan(kov_file* input, kov_link_info* info);
bool arm_stm32l4xx_erratum_scan(kov_file* input, kov_link_info* info);
void kov_elf32_arm_vfp11_fix_veneer_locations(kov_file* input, kov_link_info* info);
void kov_elf32_arm_stm32l4xx_fix_veneer_locations(kov_file* input, kov_link_info* info);
// The branches and veneers of a section written into its contents; false (reported) when one cannot be made.
bool arm_write_erratum_veneers(kov_file* output, kov_section* section, uint8_t* contents);

// Secure-gateway veneers (elf32-arm-cmse): the scan of an input for secure entry functions and the agreement with
// an earlier link's import library, both run by arm_stubs_size on its first pass (true in *created when veneers
// were made); the output section kept; the import library's symbols; the sections collection keeps.
bool arm_cmse_scan(elf32_arm_link_table* table, kov_link_info* info, kov_file* input, bool* created);
bool arm_cmse_reconcile_import_library(elf32_arm_link_table* table, kov_link_info* info, bool* created);
bool arm_print_unplaced_cmse_stub(kov_hash_entry* entry, void* argument);
void arm_keep_veneer_output_section(kov_link_info* info);
uint64_t arm_filter_import_library_symbols(kov_file* output, kov_link_info* info, kov_symbol** symbols,
                                           uint64_t count);
bool arm_gc_mark_extra(kov_link_info* info, elf_gc_mark_hook mark);
