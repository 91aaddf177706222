// Helpers both AArch64 link back ends (LP64 and ILP32) share: relocation arithmetic and field encoding, ADR/ADRP
// immediates, and the instruction decoders of the Cortex-A53 erratum scans.
#pragma once

#include "kov/elf64-aarch64.h"
#include "kov/elflink.h"
#include "kov/kov.h"

#include <cstdint>

// Sets bits n..63 when bit n - 1 is set; other values come back unchanged.
uint64_t aarch64_sign_extend_from(uint64_t value, unsigned n);
// The 21-bit immediate of ADR/ADRP: immhi (bits 5-23) as bits 2-20, immlo (bits 29-30) as bits 0-1.
uint32_t aarch64_get_adr_immediate(uint32_t insn);
uint32_t aarch64_set_adr_immediate(uint32_t insn, uint32_t imm);

// The value a relocation kind asks for, from the symbol value S, the addend A and the place P.
uint64_t aarch64_compute_reloc_value(kov_file* input, kov_reloc_code code, uint64_t place, uint64_t value,
                                     uint64_t addend, bool weak_undefined);
// Checks the value against the howto and writes it into the field (instructions always little-endian).
kov_reloc_status aarch64_place_reloc_value(kov_file* file, uint8_t* field, kov_reloc_code code, const kov_howto* howto,
                                           int64_t value);

// A64 words are stored little-endian whatever the data byte order.
inline uint32_t aarch64_read_insn(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void aarch64_write_insn(uint8_t* p, uint32_t insn) {
  p[0] = static_cast<uint8_t>(insn);
  p[1] = static_cast<uint8_t>(insn >> 8);
  p[2] = static_cast<uint8_t>(insn >> 16);
  p[3] = static_cast<uint8_t>(insn >> 24);
}

// Whether the word is a memory access; its transfer registers, whether it is a pair and whether it loads.
bool aarch64_decode_mem_op(uint32_t insn, unsigned* rt, unsigned* rt2, bool* pair, bool* load);
// Erratum 835769: a 64-bit multiply-accumulate after a memory access that may forward into it.
bool aarch64_835769_sequence(uint32_t insn1, uint32_t insn2);
// Erratum 843419: ADRP, a memory access that is not a pair load, then an unsigned-offset access based on the ADRP's
// register.
bool aarch64_843419_sequence(uint32_t adrp, uint32_t insn2, uint32_t insn3);

// ---------------------------------------------------------------------------------------------------------------
// Link-time records of the AArch64 back ends (one layout serves both data models).

struct open_hash_table;
struct object_pool;

// Bits of a symbol's GOT use.
inline constexpr uint32_t AARCH64_GOT_UNKNOWN = 0;
inline constexpr uint32_t AARCH64_GOT_NORMAL = 1;
inline constexpr uint32_t AARCH64_GOT_TLS_GD = 2;
inline constexpr uint32_t AARCH64_GOT_TLS_IE = 4;
inline constexpr uint32_t AARCH64_GOT_TLSDESC_GD = 8;
inline constexpr uint32_t AARCH64_GOT_GD_ANY = AARCH64_GOT_TLS_GD | AARCH64_GOT_TLSDESC_GD;

enum aarch64_stub_type : uint32_t {
  AARCH64_STUB_NONE = 0,
  AARCH64_STUB_ADRP_BRANCH = 1,
  AARCH64_STUB_LONG_BRANCH = 2,
  AARCH64_STUB_ERRATUM_835769 = 3,
  AARCH64_STUB_ERRATUM_843419 = 4,
};

// Modes of the erratum-843419 fix.
inline constexpr int AARCH64_843419_NONE = 1;
inline constexpr int AARCH64_843419_ADR = 2;
inline constexpr int AARCH64_843419_ADRP = 4;

struct elf_aarch64_link_entry {
  elf_link_entry root;
  int64_t gotplt_slot_offset;
  uint32_t got_kind;
  struct aarch64_stub_entry* last_stub_found;
  uint64_t tlsdesc_got_offset;
};

struct aarch64_stub_entry {
  kov_hash_entry root;
  kov_section* stub_section;
  uint64_t stub_position;
  uint64_t dest_value;
  kov_section* dest_section;
  aarch64_stub_type kind;
  elf_aarch64_link_entry* symbol;
  uint8_t symbol_type;
  kov_section* group_section;
  const char* emitted_name;
  uint32_t patched_insn;
  uint64_t adrp_site_offset;
};

struct aarch64_stub_group {
  kov_section* link_section;
  kov_section* stub_section;
};

struct aarch64_local_symbol {
  uint32_t got_kind;
  int64_t got_refcount;
  uint64_t got_offset;
  uint64_t tlsdesc_got_offset;
};


struct elf_aarch64_link_table {
  elf_link_table root;
  int pic_stubs;
  int erratum_835769_fix;
  int erratum_843419_fix;
  int skip_dynamic_reloc_apply;
  uint64_t plt0_size;
  const uint32_t* plt0_template;
  uint64_t plt_slot_size;
  const uint32_t* plt_entry_template;
  kov_file* output_file;
  uint64_t gotplt_jump_table_size;
  kov_hash_table stub_table;
  kov_file* stub_file;
  aarch64_make_stub_section_fn make_stub_section;
  aarch64_layout_again_fn layout_again;
  aarch64_stub_group* stub_groups;
  uint32_t stub_group_count;
  uint32_t input_file_count;
  uint32_t top_output_index;
  kov_section** input_lists;
  int variant_pcs;
  uint64_t tlsdesc_plt_entry_size;
  open_hash_table* local_ifunc_table;
  object_pool* local_ifunc_pool;
  // An erratum veneer was out of branch reach when its section was written: the link has failed.
  bool erratum_patch_failed;
  // The erratum stubs of the stub table ordered by the section of their site, each section's in the order a walk
  // of the table meets them: writing a section finds its sites without walking every stub of the link. Made when
  // first asked for, and again when stubs were added since (erratum_sites_count is the table's count then).
  aarch64_stub_entry** erratum_sites;
  uint64_t erratum_site_total;
  uint64_t erratum_sites_count;
  bool erratum_sites_made;
};

// The AArch64 link table of a link, or null when the link has another table.
inline elf_aarch64_link_table* elf_aarch64_link_table_of(const kov_link_info* info) {
  elf_link_table* t = elf_link_table_of(info);
  return t != nullptr && t->target_id == ELF_LAYOUT_AARCH64 ? reinterpret_cast<elf_aarch64_link_table*>(t) : nullptr;
}

// The absolute section stands for "no list" in the per-output-section input lists of stub grouping.
inline kov_section* aarch64_no_stub_list() { return &kov_absolute_section; }
